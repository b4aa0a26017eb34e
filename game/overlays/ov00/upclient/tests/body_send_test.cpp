// State 6 over a socket the test plays: form bodies with percent-encoding,
// multipart bodies with their part headers and closing text, DIME records
// with their fill, parts resumed across steps when the socket takes little,
// stream parts that end early or run long, the expect-continue pause, and
// the SSL path through the request's write hook.
#include <deque>
#include <functional>

#include "game/overlays/ov00/upclient/tests/upclient_fixture.h"

namespace upclient_test {
namespace {

struct SendPart {
    u32 kind;
    std::string name;
    u32 w8 = 0, w12 = 0, w16 = 0, w20 = 0; // kind-specific words (texts planted by the test)
};

class UpBodySendTest : public UpClientTest {
protected:
    static constexpr u32 kSet = 0x02130000, kTexts = 0x02131000, kSocket = 0x02150000, kFormatter = 0x02081020,
                         kWriteHook = 0x02081030, kProgress = 0x02081040, kBodyProgress = 0x02081050;
    u32 textAt = kTexts, req = 0;
    u32 perSend = 1u << 20;             // bytes the socket takes per send
    u32 writable = ~0u;                 // polls that report the socket writable, then not
    std::string wire;                   // what the socket took
    std::map<u32, std::string> streams; // stream -> bytes it still delivers
    std::vector<u32> states, bodyProgress;

    void SetUp() override {
        UpClientTest::SetUp();
        Fake(UpHttpsWord4_routine.address, [this](u32* r) { return Peek32(r[0] + 4); });
        // Left to the interpreter (its stream flush has no address here): an entry of the list.
        Fake(UpHttpsBodyEntryRelease_routine.address, [this](u32* r) {
            const u32 entries = Peek32(req + kUhrBodyEntries), first = Peek32(entries + 20);
            EXPECT_EQ((r[0] - first) % kUpHttpsBodyEntryBytes, 0u);
            EXPECT_LT((r[0] - first) / kUpHttpsBodyEntryBytes, Peek32(entries));
        });
        const std::pair<u32, const char*> texts[] = {
            {kUpHttpsFormPlainCharsPool, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.*"},
            {kUpHttpsFormEscapePool, "%%%%"},
            {kUpHttpsFormHexDigitsPool, "0123456789ABCDEF"},
            {kUpHttpsFormFirstFormatPool, "%s="},
            {kUpHttpsFormNextFormatPool, "&%s="},
            {kUpHttpsPartFirstPrefixPool, "--B\r\n"},
            {kUpHttpsPartNextPrefixPool, "\r\n--B\r\n"},
            {kUpHttpsTextPartFormatPool, "%s[%s]\r\n\r\n"},
            {kUpHttpsFilePartFormatPool, "%s[%s|%s|%s]\r\n\r\n"},
            {kUpHttpsSendDimeIdPool, "cid:p1"},
            {kUpHttpsSendDimeTypePool, "http://schemas.xmlsoap.org/soap/envelope/"},
            {kUpHttpsExpectContinuePool, "<expect>"},
            {kUpHttpsClosingTextPool, "\r\n--B--\r\n"},
        };
        for (const auto& [pool, text] : texts) Plant32(pool, Text(text));
        Plant32(kUpHttpsSslChunkPool, 7);
        // The formatted output behind the formatter: %s and %d from the argument walk.
        Plant32(0x02079118, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            const std::string format = String(r[2]);
            std::string out;
            u32 arg = r[3];
            for (size_t i = 0; i < format.size(); i++) {
                if (format[i] != '%') {
                    out += format[i];
                    continue;
                }
                const char c = format[++i];
                if (c == 's') out += String(RecompRead32(arg));
                if (c == 'd') out += std::to_string(static_cast<s32>(RecompRead32(arg)));
                EXPECT_TRUE(c == 's' || c == 'd') << format;
                arg += 4;
            }
            PlantString(r[0], out);
            return static_cast<u32>(out.size());
        });
        Fake(ULibSockSend_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            const u32 n = std::min(perSend, r[2]);
            for (u32 i = 0; i < n; i++) wire += static_cast<char>(Peek8(r[1] + i));
            return n;
        });
        Fake(ULibSockPoll_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            const u32 ready = writable != 0;
            if (writable != ~0u && writable) writable--;
            if (r[1]) Plant32(r[1], 0);
            if (r[2]) Plant32(r[2], ready);
            if (r[3]) Plant32(r[3], 0);
            return ready;
        });
        // fread's contract over a host string per stream.
        Fake(StreamRead_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            EXPECT_EQ(r[2], 4096u);
            std::string& s = streams[r[3]];
            const u32 n = std::min<u32>(r[2], static_cast<u32>(s.size()));
            for (u32 i = 0; i < n; i++) Put8(r[0] + i, static_cast<u8>(s[i]));
            s.erase(0, n);
            return n;
        });
        Fake(kProgress, [this](u32* r) { states.push_back(r[1]); });
        Fake(kBodyProgress, [this](u32* r) { bodyProgress.push_back(Peek32(req + kUhrBodySent)); });
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrState, 6);
        Plant32(req + kUhrProgressCallback, kProgress);
        Plant32(req + kUhrBodyProgressCallback, kBodyProgress);
        Fill(kSet, 28, 0);
    }

public:
    u32 Text(const std::string& s) {
        const u32 at = textAt;
        PlantString(at, s);
        textAt += (static_cast<u32>(s.size()) + 4) & ~3u;
        return at;
    }
    u32 Record(const std::string& data) {
        const u32 text = Text(data), at = textAt;
        Plant32(at, text), Plant32(at + 4, static_cast<u32>(data.size()));
        textAt += 8;
        return at;
    }

protected:
    // The body set with its parts and one entry per part, progress -1.
    void Body(const std::vector<SendPart>& parts, u32 multipart, u32 headerMode, u32 dime) {
        const u32 array = NewArray(24, 0), entries = NewArray(kUpHttpsBodyEntryBytes, 0);
        for (const SendPart& p : parts) {
            const u32 i = Peek32(array);
            const u32 at = Peek32(array + 20) + i * 24, entry = Peek32(entries + 20) + i * kUpHttpsBodyEntryBytes;
            Plant32(at, p.kind), Plant32(at + 4, p.name.empty() ? 0 : Text(p.name)), Plant32(at + 8, p.w8);
            Plant32(at + 12, p.w12), Plant32(at + 16, p.w16), Plant32(at + 20, p.w20);
            Plant32(array, i + 1);
            Plant32(entry + kUbePart, at), Plant32(entry + kUbeProgress, ~0u);
            Plant32(entry + kUbeStream, p.kind == kUbpKindStream ? 0x02160000 + 16 * i : 0);
            Plant32(entry + kUbeSize, p.kind == kUbpKindStream ? p.w8 : 0);
            Plant32(entries, i + 1);
        }
        Plant32(kSet + kUbsParts, array);
        Plant32(kSet + kUbsMultipart, multipart);
        Plant32(kSet + kUbsHeaderMode, headerMode);
        Plant32(kSet + kUbsDime, dime);
        Plant32(req + kUhrBodySet, kSet);
        Plant32(req + kUhrBodyEntries, entries);
    }
    u32 Step() {
        Call(UpHttpsStateSendBody_routine, {req});
        return Peek32(req + kUhrState);
    }
    // Steps until the state leaves 6 (bounded).
    u32 Run(int steps = 100) {
        while (steps-- > 0 && Peek32(req + kUhrState) == 6 && Peek32(req + kUhrFinished) == 0) Step();
        return Peek32(req + kUhrState);
    }
    static std::string Dime(u8 flags, u8 typeFormat, const std::string& id, const std::string& type,
                            const std::string& data) {
        const auto pad = [](std::string s) { return s.append((4 - s.size() % 4) % 4, '\0'); };
        std::string h{static_cast<char>(flags),
                      static_cast<char>(typeFormat),
                      0,
                      0,
                      static_cast<char>(id.size() >> 8),
                      static_cast<char>(id.size()),
                      static_cast<char>(type.size() >> 8),
                      static_cast<char>(type.size()),
                      0,
                      static_cast<char>(data.size() >> 16),
                      static_cast<char>(data.size() >> 8),
                      static_cast<char>(data.size())};
        return h + pad(id) + pad(type) + pad(data);
    }
};

TEST_F(UpBodySendTest, AFormBodyEncodesItsValuesAndEndsTheState) {
    Body({{0, "a", Text("1 2"), 3, 0}, {0, "b", Text("x y\xE9/"), 5, 1}, {0, "c", 0, 0, 0}}, 0, 0, 0);
    EXPECT_EQ(Step(), 7u);
    EXPECT_EQ(wire, "a=1 2&b=x+y%E9%2F&c=") << "the closing text is not a form's";
    EXPECT_EQ(Peek32(req + kUhrBodyDone), 1u);
    EXPECT_EQ(Peek32(req + kUhrBodyEntries), 0u) << "released";
    EXPECT_EQ(states, std::vector<u32>{7});
    EXPECT_EQ(bodyProgress, std::vector<u32>{static_cast<u32>(wire.size())});
    EXPECT_EQ(Peek32(req + kUhrBodySent), wire.size());
}

TEST_F(UpBodySendTest, MultipartAndDimeBodiesWhateverTheSocketTakesPerStep) {
    struct Case {
        const char* what;
        std::function<std::vector<SendPart>(UpBodySendTest&)> parts;
        u32 multipart, headerMode, dime;
        std::string wire;
    } cases[] = {
        {"multipart",
         [](UpBodySendTest& t) {
             return std::vector<SendPart>{{0, "t", t.Text("hello"), 5},
                                          {2, "m", t.Text("0123456789"), 10, t.Text("f.bin"), t.Text("app/x")}};
         },
         1, 0, 0,
         "--B\r\n[t]\r\n\r\nhello" + std::string("\r\n--B\r\n[m|f.bin|app/x]\r\n\r\n") + "0123456789" +
             "\r\n--B--\r\n"},
        {"second header mode: no closing text",
         [](UpBodySendTest& t) {
             return std::vector<SendPart>{{0, "t", t.Text("v"), 1}};
         },
         0, 2, 0, "--B\r\n[t]\r\n\r\nv"},
        {"DIME: a record and a memory part",
         [](UpBodySendTest& t) {
             return std::vector<SendPart>{{3, "r", t.Record("123456789")},
                                          {2, "img", t.Text("abcdefghijkl"), 12, 0, t.Text("image/png")}};
         },
         0, 2, 1,
         Dime(0x0C, 0x20, "cid:p1", "http://schemas.xmlsoap.org/soap/envelope/", "123456789") +
             Dime(0x0A, 0x10, "img", "image/png", "abcdefghijkl")},
        {"the DIME flag needs a header mode",
         [](UpBodySendTest& t) {
             return std::vector<SendPart>{{3, "r", t.Record("xyz")}};
         },
         0, 0, 1, "r=xyz"},
    };
    for (const Case& c : cases) {
        for (u32 take : {1u << 20, 5u}) {
            SCOPED_TRACE(std::string(c.what) + (take == 5 ? ", 5 bytes per send" : ""));
            req = Create();
            Plant32(req + kUhrSocket, kSocket);
            Plant32(req + kUhrState, 6);
            Plant32(req + kUhrProgressCallback, kProgress);
            textAt = kTexts;
            Body(c.parts(*this), c.multipart, c.headerMode, c.dime);
            wire.clear();
            perSend = take;
            writable = take == 5 ? 3 : ~0u; // a few sends per step, then the socket is full
            int steps = 0;
            while (Peek32(req + kUhrState) == 6 && steps++ < 200) {
                if (take == 5) writable = 3;
                Step();
            }
            EXPECT_EQ(Peek32(req + kUhrState), 7u);
            EXPECT_EQ(wire, c.wire);
            EXPECT_EQ(Peek32(req + kUhrError), 0u);
            // Three sends of 5 bytes per step at most: the parts resumed over steps.
            if (take == 5) {
                EXPECT_GE(steps, static_cast<int>((c.wire.size() + 14) / 15));
            }
        }
    }
}

TEST_F(UpBodySendTest, StreamPartsMustDeliverExactlyTheirSize) {
    struct Case {
        const char* what;
        std::string bytes;
        u32 size, state, error;
    } cases[] = {{"exactly", std::string(5000, 's'), 5000, 7, 0},
                 {"more than announced", std::string(5000, 's'), 4999, 6, kUpHttpsErrorStreamPart},
                 {"ends early", std::string(10, 's'), 20, 6, kUpHttpsErrorStreamPart}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrState, 6);
        textAt = kTexts;
        Body({{1, "f", c.size, Text("a.txt"), Text("text/plain")}}, 0, 2, 1);
        streams[0x02160000] = c.bytes;
        wire.clear();
        Run();
        EXPECT_EQ(Peek32(req + kUhrState), c.state);
        EXPECT_EQ(Peek32(req + kUhrError), c.error);
        EXPECT_EQ(Peek32(req + kUhrFinished), c.error ? 1u : 0u);
        if (!c.error) {
            EXPECT_EQ(wire, Dime(0x0E, 0x10, "f", "text/plain", c.bytes));
        }
        EXPECT_EQ(Peek32(req + kUhrBodyEntries), 0u) << "released either way";
    }
}

TEST_F(UpBodySendTest, TheExpectContinuePauseHoldsThePartsBack) {
    Body({{0, "t", Text("v"), 1}}, 1, 1, 0);
    Plant32(req + kUhrExpectContinue, 1);
    EXPECT_EQ(Step(), 6u);
    EXPECT_EQ(wire, "<expect>");
    EXPECT_EQ(Peek32(req + kUhrExpectContinue), 0u) << "state 6 clears it";
    EXPECT_EQ(Peek32(req + kUhrBodySent), 0u) << "not body bytes";
    EXPECT_EQ(Step(), 7u);
    EXPECT_EQ(wire, "<expect>--B\r\n[t]\r\n\r\nv\r\n--B--\r\n");
    // A form body has no pause.
    req = Create();
    Plant32(req + kUhrSocket, kSocket);
    Plant32(req + kUhrState, 6);
    Body({{0, "t", Text("v"), 1}}, 0, 0, 0);
    Plant32(req + kUhrExpectContinue, 1);
    wire.clear();
    EXPECT_EQ(Step(), 7u);
    EXPECT_EQ(wire, "t=v");
}

TEST_F(UpBodySendTest, AFailedSendReleasesTheBodyAndReadsAnEarlyAnswer) {
    for (bool answered : {false, true}) {
        SCOPED_TRACE(answered);
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrState, 6);
        Plant32(req + kUhrProgressCallback, kProgress);
        Body({{2, "m", Text("data"), 4, Text("f"), Text("t")}}, 1, 0, 0);
        SetSocketError(static_cast<u32>(-40));
        Fake(ULibSockSend_routine.address, [](u32*) { return ~0u; });
        Fake(ULibSockPoll_routine.address, [answered](u32* r) {
            if (r[1]) RecompWrite32(r[1], answered);
            if (r[2]) RecompWrite32(r[2], 1);
            if (r[3]) RecompWrite32(r[3], 0);
            return 1u;
        });
        EXPECT_EQ(Step(), answered ? 8u : 6u);
        EXPECT_EQ(Peek32(req + kUhrError), kUpHttpsErrorSocket);
        EXPECT_EQ(Peek32(req + kUhrSocketError), static_cast<u32>(-40));
        EXPECT_EQ(Peek32(req + kUhrBodyEntries), 0u);
    }
}

TEST_F(UpBodySendTest, SecureBodiesGoThroughTheWriteHookInChunks) {
    Plant32(kUpBufRecordLimitPool, 16384);
    Plant32(req + kUhrSslMode, 1);
    Plant32(req + kUhrSslCipherOn, 1);
    Plant32(req + kUhrSslWriteHook, kWriteHook);
    // The write hook's contract: one record at out ('<', the data, '>'), free lowered by its size.
    Fake(kWriteHook, [this](u32* r) {
        const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
        if (RecompRead32(freeCell) < r[3] + 2) return 2u;
        Put8(out, '<');
        for (u32 i = 0; i < r[3]; i++) Put8(out + 1 + i, Peek8(r[2] + i));
        Put8(out + 1 + r[3], '>');
        nds->Poke32(freeCell, RecompRead32(freeCell) - r[3] - 2);
        return 1u;
    });
    Body({{0, "a", Text("x y"), 3, 1}, {2, "m", Text("0123456789"), 10, Text("f"), Text("t")}}, 0, 0, 0);
    EXPECT_EQ(Run(), 7u);
    // The encoded value is protected before the next part's header, so the form stays in order.
    EXPECT_EQ(wire, "<a=><x+y><&m=><0123456><789>");
    EXPECT_EQ(Buf(req, kUhrPlainSendBuf, kUbLength), 0u);
}

} // namespace
} // namespace upclient_test
