// State 6: form bodies with percent-encoding, multipart bodies with their
// part headers and closing text, DIME records with their fill, the
// expect-continue pause and the SSL path through the request's write hook as
// the peer receives them over the real socket wrappers; on a socket the test
// plays, what the real layer does not give at will: parts resumed across
// steps when each send takes 5 bytes, stream parts (over the C library's
// real streams) that end early or run long, and a failed send with an early
// answer.
#include <deque>
#include <functional>
#include <optional>

#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"
#include "game/tests/fixture/clib_format.h"

namespace upclient_test {
namespace {

struct SendPart {
    u32 kind;
    std::string name;
    u32 w8 = 0, w12 = 0, w16 = 0, w20 = 0; // kind-specific words (texts planted by the test)
};

const std::pair<u32, const char*> kSendTexts[] = {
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

// A DIME record (flags, type format, id, type, data), each field filled to 4 bytes.
std::string SendDime(u8 flags, u8 typeFormat, const std::string& id, const std::string& type,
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

// A text of n characters: the prefix, then letters a to z over and over.
std::string LongText(const std::string& prefix, size_t n) {
    std::string s = prefix;
    while (s.size() < n) s.push_back(static_cast<char>('a' + s.size() % 26));
    return s;
}

// The multipart and DIME bodies both rigs send whole: the parts (made by the
// rig's `Text` and `Record`), the multipart flag, header mode, DIME flag and
// the bytes the peer must receive.
template <class Rig>
struct BodyCase {
    const char* what;
    std::function<std::vector<SendPart>(Rig&)> parts;
    u32 multipart, headerMode, dime;
    std::string wire;
};
template <class Rig>
std::vector<BodyCase<Rig>> MultipartAndDimeCases() {
    return {
        {"multipart",
         [](Rig& t) {
             return std::vector<SendPart>{{0, "t", t.Text("hello"), 5},
                                          {2, "m", t.Text("0123456789"), 10, t.Text("f.bin"), t.Text("app/x")}};
         },
         1, 0, 0,
         "--B\r\n[t]\r\n\r\nhello" + std::string("\r\n--B\r\n[m|f.bin|app/x]\r\n\r\n") + "0123456789" +
             "\r\n--B--\r\n"},
        {"second header mode: no closing text",
         [](Rig& t) {
             return std::vector<SendPart>{{0, "t", t.Text("v"), 1}};
         },
         0, 2, 0, "--B\r\n[t]\r\n\r\nv"},
        {"DIME: a record and a memory part",
         [](Rig& t) {
             return std::vector<SendPart>{{3, "r", t.Record("123456789")},
                                          {2, "img", t.Text("abcdefghijkl"), 12, 0, t.Text("image/png")}};
         },
         0, 2, 1,
         SendDime(0x0C, 0x20, "cid:p1", "http://schemas.xmlsoap.org/soap/envelope/", "123456789") +
             SendDime(0x0A, 0x10, "img", "image/png", "abcdefghijkl")},
        {"DIME: an id and a type past 255 bytes, their lengths' high bytes set",
         [](Rig& t) {
             return std::vector<SendPart>{
                 {2, LongText("urn:part:", 301), t.Text("xyz"), 3, 0, t.Text(LongText("application/", 258))}};
         },
         0, 2, 1, SendDime(0x0E, 0x10, LongText("urn:part:", 301), LongText("application/", 258), "xyz")},
        {"an empty memory part: its header alone",
         [](Rig& t) {
             return std::vector<SendPart>{{2, "m", t.Text(""), 0, t.Text("e.bin"), t.Text("app/x")},
                                          {0, "t", t.Text("v"), 1}};
         },
         1, 0, 0, "--B\r\n[m|e.bin|app/x]\r\n\r\n" + std::string("\r\n--B\r\n[t]\r\n\r\nv") + "\r\n--B--\r\n"},
        {"multipart: a data record has no part header",
         [](Rig& t) {
             return std::vector<SendPart>{{3, "r", t.Record("xyz")}, {0, "t", t.Text("v"), 1}};
         },
         1, 0, 0, "xyz" + std::string("\r\n--B\r\n[t]\r\n\r\nv") + "\r\n--B--\r\n"},
        {"the DIME flag needs a header mode",
         [](Rig& t) {
             return std::vector<SendPart>{{3, "r", t.Record("xyz")}};
         },
         0, 0, 1, "r=xyz"},
    };
}

class UpBodySendTest : public fentest::WithClibFormat<UpClientTest> {
protected:
    static constexpr u32 kSet = 0x02130000, kTexts = 0x02131000, kSocket = 0x02150000, kProgress = 0x02081040,
                         kBodyProgress = 0x02081050, kFormatClasses = 0x02132000, kNullText = 0x02132100,
                         kNullWide = 0x02132110;
    u32 textAt = kTexts, req = 0;
    u32 caseTexts = kTexts;                // past the pool's texts: a case's own start there
    u32 perSend = 1u << 20;                // bytes the socket takes per send
    u32 writable = ~0u;                    // polls that report the socket writable, then not
    u32 sends = 0, failAfter = ~0u;        // sends the socket takes before one fails
    u32 takesFrom = ~0u, takesNothing = 0; // after that many sends, that many take no byte
    std::string wire;                      // what the socket took
    std::vector<u32> states, bodyProgress;

    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectRequestStoreWidths(watch, req); }
    void SetUp() override {
        UpClientTest::SetUp();
        // Left to the interpreter (its stream flush has no address here): an entry of the list.
        Fake(UpHttpsBodyEntryRelease_routine.address, [this](u32* r) {
            const u32 entries = Peek32(req + kUhrBodyEntries), first = Peek32(entries + 20);
            EXPECT_EQ((r[0] - first) % kUpHttpsBodyEntryBytes, 0u);
            EXPECT_LT((r[0] - first) / kUpHttpsBodyEntryBytes, Peek32(entries));
        });
        for (const auto& [pool, text] : kSendTexts) Plant32(pool, Text(text));
        caseTexts = textAt;
        Plant32(kUpHttpsSslChunkPool, 7);
        // The formatted output through the C library's formatter.
        PlantClibFormat(kFormatClasses, kNullText, kNullWide);
        Fake(ULibSockSend_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            if (sends++ >= failAfter) return ~0u;
            if (sends > takesFrom && sends <= takesFrom + takesNothing) return 0u;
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
        CallOnRequest(UpHttpsStateSendBody_routine, req, {req});
        return Peek32(req + kUhrState);
    }
    // Steps until the state leaves 6 (bounded).
    u32 Run(int steps = 100) {
        while (steps-- > 0 && Peek32(req + kUhrState) == 6 && Peek32(req + kUhrFinished) == 0) Step();
        return Peek32(req + kUhrState);
    }
};

TEST_F(UpBodySendTest, MultipartAndDimeBodiesResumeWhenTheSocketTakesFiveBytesPerSend) {
    const std::vector<BodyCase<UpBodySendTest>> cases = MultipartAndDimeCases<UpBodySendTest>();
    // The set's flags are whole words: each case again with its flags in their high half alone.
    for (u32 shift : {0u, 16u})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", flags << " << shift);
            req = Create();
            Plant32(req + kUhrSocket, kSocket);
            Plant32(req + kUhrState, 6);
            Plant32(req + kUhrProgressCallback, kProgress);
            textAt = caseTexts;
            Body(c.parts(*this), c.multipart << shift, c.headerMode << shift, c.dime << shift);
            wire.clear();
            perSend = 5;
            // A count past 16 bits, and every other step finds the socket full:
            // progress is told only after a step that sent something.
            Plant32(req + kUhrBodySent, 0x10003);
            Plant32(req + kUhrBodyProgressCallback, kBodyProgress);
            bodyProgress.clear();
            std::vector<u32> told;
            int steps = 0;
            while (Peek32(req + kUhrState) == 6 && steps++ < 400) {
                writable = steps % 2 ? 3 : 0; // a few sends per step, then the socket is full
                const u32 sent = Peek32(req + kUhrBodySent);
                Step();
                if (Peek32(req + kUhrBodySent) != sent) told.push_back(Peek32(req + kUhrBodySent));
            }
            EXPECT_EQ(Peek32(req + kUhrState), 7u);
            EXPECT_EQ(wire, c.wire);
            EXPECT_EQ(bodyProgress, told);
            EXPECT_EQ(Peek32(req + kUhrBodySent), 0x10003 + c.wire.size());
            EXPECT_EQ(Peek32(req + kUhrError), 0u);
            // Three sends of 5 bytes per step at most: the parts resumed over steps.
            EXPECT_GE(steps, static_cast<int>((c.wire.size() + 14) / 15 * 2 - 1));
        }
}

// A plain memory part whose data the socket takes no byte of, or whose send
// would block: no failure, the step ends there and the next one sends it whole.
TEST_F(UpBodySendTest, AMemoryPartTheSocketTakesNothingOfWaitsForTheNextStep) {
    for (const bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "would block" : "takes nothing");
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrState, 6);
        textAt = caseTexts;
        Body({{2, "m", Text("data"), 4, Text("f"), Text("t")}}, 1, 0, 0);
        wire.clear(), sends = 0;
        // The header goes; the data's first send takes nothing, or fails as one that would block.
        if (blocks)
            failAfter = 1, SetSocketError(static_cast<u32>(kSockErrorWouldBlock));
        else
            takesFrom = 1, takesNothing = 1;
        EXPECT_EQ(Step(), 6u);
        EXPECT_EQ(wire, "--B\r\n[m|f|t]\r\n\r\n");
        const u32 entry = Peek32(Peek32(req + kUhrBodyEntries) + 20);
        EXPECT_EQ(Peek32(entry + kUbeProgress), 0u) << "nothing of the data sent";
        EXPECT_EQ(Peek32(req + kUhrBodyEntryIndex), 0u) << "the part is still the current one";
        EXPECT_EQ(Peek32(req + kUhrFinished), 0u);
        failAfter = ~0u, takesFrom = ~0u;
        EXPECT_EQ(Run(), 7u);
        EXPECT_EQ(wire, "--B\r\n[m|f|t]\r\n\r\ndata\r\n--B--\r\n");
        EXPECT_EQ(Peek32(req + kUhrError), 0u);
    }
}

// A memory part past 64 KiB is sent from its whole progress, which carries
// past 16 bits, to its whole size; the body count carries as well.
TEST_F(UpBodySendTest, AMemoryPartPastSixteenBitsIsSentFromItsWholeProgress) {
    constexpr u32 kPart = 0x02133000, kEntry = 0x02133100, kData = 0x02134000;
    struct Case {
        u32 progress, size;
    } cases[] = {{0xFFF0, 0x10008}, {0x10000, 0x10018}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        PlantDistinct(kPart, 24, 0x81);
        for (auto [at, v] : std::initializer_list<std::pair<u32, u32>>{{kUbpKind, kUbpKindMemory},
                                                                       {kUbpName, Text("m")},
                                                                       {kUbpSource, kData},
                                                                       {kUbpMemorySize, c.size},
                                                                       {kUbpMemoryFile, Text("f")},
                                                                       {kUbpMemoryType, Text("t")}})
            Plant32(kPart + at, v);
        PlantDistinct(kEntry, kUpHttpsBodyEntryBytes, 0x82);
        Plant32(kEntry + kUbePart, kPart), Plant32(kEntry + kUbeProgress, c.progress);
        Plant32(req + kUhrBodySet, kSet); // a form body: no fill
        Plant32(req + kUhrBodySent, 0x10003);
        PlantDistinct(kData + c.progress, 0x18, 0x83);
        const std::vector<u8> data = Bytes(kData + c.progress, 0x18);
        wire.clear();
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpHttpsPartWriteMemory_routine, {kEntry, req}).r0, 1u);
        watch.ExpectChanges(
            {fentest::At32(kEntry + kUbeProgress, c.size), fentest::At32(req + kUhrBodySent, 0x10003 + 0x18)});
        ExpectRequestStoreWidths(watch, req);
        EXPECT_EQ(wire, std::string(data.begin(), data.end()));
        ExpectCallsTo(ULibSockSend_routine, {{kSocket, kData + c.progress, 0x18, 0}}); // (socket, data, n, flags)
    }
}

// The expect-continue text the socket took only in part: the next step
// sends the rest and pauses there, the parts still held back.
TEST_F(UpBodySendTest, APartlySentExpectContinueTextPausesOnceItHasGone) {
    Body({{0, "t", Text("v"), 1}}, 1, 1, 0);
    Plant32(req + kUhrExpectContinue, 1);
    perSend = 3;
    writable = 1;
    std::vector<u32> after{Step(), Peek32(req + kUhrExpectContinue)};
    EXPECT_EQ(wire, "<ex");
    writable = ~0u;
    after.push_back(Step());
    after.push_back(Peek32(req + kUhrExpectContinue));
    EXPECT_EQ(wire, "<expect>") << "no part before the pause";
    EXPECT_EQ(after, (std::vector<u32>{6, 1, 6, 0})) << "the pause cleared by state 6 once the text is out";
    EXPECT_EQ(Peek32(req + kUhrBodySent), 0u) << "the text is not body bytes";
    EXPECT_EQ(Peek32(req + kUhrError), 0u);
}

TEST_F(UpBodySendTest, ASecurePartHeaderLeftPartlyUnsentResumesAtTheNextStep) {
    // The write hook's contract: one record at out ('<', the data, '>'), free lowered by its size.
    constexpr u32 kWriteHook = 0x02070008;
    // It is handed (the send buffer's owner, its SSL slot, data, n; the buffer's end, &free).
    Fake(kWriteHook, [this](u32* r) {
        const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
        EXPECT_EQ(r[0], req);
        EXPECT_EQ(r[1], req + kUhrSslSlot);
        EXPECT_EQ(out, Buf(req, kUhrSendBuf, kUbData) + Buf(req, kUhrSendBuf, kUbLength));
        if (Peek32(freeCell) < r[3] + 2) return 2u;
        Put8(out, '<');
        for (u32 i = 0; i < r[3]; i++) Put8(out + 1 + i, Peek8(r[2] + i));
        Put8(out + 1 + r[3], '>');
        Plant32(freeCell, Peek32(freeCell) - r[3] - 2);
        return 1u;
    });
    Plant32(kUpBufRecordLimitPool, 16384);
    Plant32(req + kUhrSslMode, 1), Plant32(req + kUhrSslCipherOn, 1), Plant32(req + kUhrSslWriteHook, kWriteHook);
    Body({{2, "m", Text("0123456789"), 10, Text("f"), Text("t")}}, 0, 2, 0);
    perSend = 5;
    std::vector<u32> after;
    for (int steps = 0; Peek32(req + kUhrState) == 6 && steps < 20; steps++) {
        writable = 3; // 15 bytes a step: the header's 19-byte record needs two
        after.push_back(Step());
    }
    EXPECT_EQ(wire, "<--B\r\n[m|f|t]\r\n\r\n><0123456><789>");
    EXPECT_EQ(Peek32(req + kUhrError), 0u);
    EXPECT_EQ(after.back(), 7u);
}

// Stream parts over the C library's real streams on a scripted device, as
// the body preparation's tests have them, with its read: +0 position, +4
// size of the file behind it. The stream locks answer at once, as there.
void SendDeviceRead() {
    u32* r = recomp.regs;
    constexpr u32 kFile = 0x02165000;
    const u32 pos = RecompRead32(r[0]), size = RecompRead32(r[0] + 4), want = RecompRead32(r[2]);
    const u32 n = size - pos < want ? size - pos : want;
    for (u32 i = 0; i < n; i++) RecompWrite8(r[1] + i, RecompRead8(kFile + pos + i));
    RecompWrite32(r[0], pos + n);
    RecompWrite32(r[2], n);
    r[0] = n == 0 ? 2 : 0;
    fen::ReturnToLr();
}
void SendLocked() { recomp.regs[0] = 1, fen::ReturnToLr(); }
void SendUnlocked() { fen::ReturnToLr(); }

class UpBodySendStreamTest : public UpBodySendTest {
protected:
    static constexpr u32 kStream = 0x02160000, kBuffer = 0x02160100, kDevice = 0x02160200, kFile = 0x02165000,
                         kStdStreams = 0x02163000, kErrorWord = 0x02163100, kMutexes = 0x02163200,
                         kOwners = 0x02163300, kCounts = 0x02163400, kKernel = 0x02163500, kThread = 0x02163600,
                         kProcRead = 0x02164000;
    void SetUp() override {
        UpBodySendTest::SetUp();
        Double(kProcRead, SendDeviceRead);
        // The ROM's division helper is not translated: a quotient in r0, the remainder in r1.
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        Double(SysMutexTryLock_routine.address, SendLocked);
        Double(SysMutexUnlock_routine.address, SendUnlocked);
        for (u32 pool : {0x020867ACu, 0x02086E68u, 0x02086E6Cu, 0x02086E70u, 0x0208717Cu, 0x02087180u, 0x02087184u,
                         0x020864F0u, 0x02086558u})
            Plant32(pool, kStdStreams);
        for (u32 pool : {0x02086D64u, 0x02087068u}) Plant32(pool, kErrorWord);
        for (u32 base : {0x020867B0u, 0x02086E74u, 0x02087188u}) {
            Plant32(base, kMutexes), Plant32(base + 4, kKernel), Plant32(base + 8, kOwners),
                Plant32(base + 12, kCounts);
        }
        Plant32(kKernel + 4, kThread);
        Plant32(kThread + 108, 7);
    }
    // An 8-byte-buffered stream open for reading over `content`.
    void Open(const std::string& content) {
        Fill(kStream, 76, 0);
        PlantString(kFile, content);
        Plant32(kDevice, 0);
        Plant32(kDevice + 4, static_cast<u32>(content.size()));
        Plant32(kStream + 0x00, kDevice);
        Plant32(kStream + 0x04, 0x84);
        Plant32(kStream + 0x1C, kBuffer);
        Plant32(kStream + 0x20, 8);
        Plant32(kStream + 0x3C, kProcRead);
    }
};

TEST_F(UpBodySendStreamTest, StreamPartsMustDeliverExactlyTheirSize) {
    struct Case {
        const char* what;
        std::string bytes;
        u32 size, state, error;
        u32 perSend = 1u << 20, perStep = ~0u, failAfter = ~0u;
    } cases[] = {{"exactly", std::string(5000, 's'), 5000, 7, 0},
                 {"exactly, past 64 KiB", std::string(0x10004, 's'), 0x10004, 7, 0}, // size and progress are words
                 {"more than announced", std::string(5000, 's'), 4999, 6, kUpHttpsErrorStreamPart},
                 {"ends early", std::string(10, 's'), 20, 6, kUpHttpsErrorStreamPart},
                 {"one byte", "s", 1, 7, 0},
                 {"the last read a single byte", std::string(kUpHttpsStreamAreaBytes + 1, 's'),
                  kUpHttpsStreamAreaBytes + 1, 7, 0},
                 // Three sends of 1000 bytes a step: the first 4096 bytes read do not all
                 // go, and the part resumes with its next read once they have.
                 {"exactly, resumed over steps", std::string(5000, 's'), 5000, 7, 0, 1000, 3},
                 // The header goes out, the data's send fails.
                 {"the data's send fails", std::string(10, 's'), 10, 6, kUpHttpsErrorSocket, 1u << 20, ~0u, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrState, 6);
        textAt = caseTexts;
        Body({{1, "f", c.size, Text("a.txt"), Text("text/plain")}}, 0, 2, 1);
        Open(c.bytes);
        wire.clear();
        perSend = c.perSend, sends = 0, failAfter = c.failAfter;
        SetSocketError(static_cast<u32>(-40));
        int steps = 0;
        for (; steps < 100 && Peek32(req + kUhrState) == 6 && Peek32(req + kUhrFinished) == 0; steps++) {
            writable = c.perStep;
            Step();
        }
        if (c.perStep != ~0u) {
            EXPECT_GE(steps, 2) << "resumed over steps";
        }
        EXPECT_EQ(Peek32(req + kUhrState), c.state);
        EXPECT_EQ(Peek32(req + kUhrError), c.error);
        EXPECT_EQ(Peek32(req + kUhrFinished), c.error ? 1u : 0u);
        if (!c.error) {
            EXPECT_EQ(wire, SendDime(0x0E, 0x10, "f", "text/plain", c.bytes));
        }
        if (c.failAfter != ~0u) {
            const std::string whole = SendDime(0x0E, 0x10, "f", "text/plain", c.bytes);
            EXPECT_EQ(wire, whole.substr(0, whole.size() - 12)) << "the header alone";
            EXPECT_EQ(Peek32(req + kUhrSocketError), static_cast<u32>(-40));
        }
        EXPECT_EQ(Peek32(req + kUhrBodyEntries), 0u) << "released either way";
    }
}

TEST_F(UpBodySendTest, AFailedSendReleasesTheBodyAndReadsAnEarlyAnswer) {
    // The send fails at once, or only for the memory part's data after its
    // header went out whole.
    const std::string header = "--B\r\n[m|f|t]\r\n\r\n";
    for (const auto& [answered, failFrom] : {std::pair{false, 0u}, {true, 0u}, {false, 1u}, {true, 1u}}) {
        SCOPED_TRACE(testing::Message() << answered << " " << failFrom);
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrState, 6);
        Plant32(req + kUhrProgressCallback, kProgress);
        Body({{2, "m", Text("data"), 4, Text("f"), Text("t")}}, 1, 0, 0);
        SetSocketError(static_cast<u32>(-40));
        std::vector<std::string> sends;
        Fake(ULibSockSend_routine.address, [&, failFrom](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            EXPECT_EQ(r[3], 0u) << "no send flags";
            sends.push_back(String(r[1], r[2]));
            return sends.size() > failFrom ? ~0u : r[2];
        });
        Fake(ULibSockPoll_routine.address, [answered](u32* r) {
            if (r[1]) RecompWrite32(r[1], answered);
            if (r[2]) RecompWrite32(r[2], 1);
            if (r[3]) RecompWrite32(r[3], 0);
            return 1u;
        });
        Plant32(req + kUhrError, 0xA5A5A5A5);
        Plant32(req + kUhrSocketError, 0x5A5A5A5A);
        // Of the request: the codes and the end, the entries let go, the state moved to
        // the status line only when an answer is there; the send buffer's
        // own fields and the heap as left.
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        CallOnRequest(UpHttpsStateSendBody_routine, req, {req});
        // One poll, for readability alone: (socket, a readable flag in the state's frame, none, none).
        const std::vector<fentest::Call> polls = CallsTo(ULibSockPoll_routine.address);
        ASSERT_EQ(polls.size(), 1u);
        EXPECT_GE(polls[0].r1, polls[0].sp);
        EXPECT_LE(polls[0].r1 + 4, kStackTop) << "in the state's frame";
        ExpectCallsTo(ULibSockPoll_routine, {{kSocket, polls[0].r1, 0, 0}});
        std::vector<fentest::ChangedBytes> rows =
            watch.AsLeftWithin({{req + kUhrSendBuf, req + kUhrSendBuf + kUpBufBytes}}) +
            std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrError, kUpHttpsErrorSocket),
                                               fentest::At32(req + kUhrSocketError, static_cast<u32>(-40)),
                                               fentest::At32(req + kUhrBodyEntries, 0),
                                               fentest::At32(req + kUhrFinished, 1)};
        if (answered) rows.push_back(fentest::At32(req + kUhrState, 8));
        if (failFrom != 0) rows.push_back(fentest::At32(req + kUhrBodySent, static_cast<u32>(header.size())));
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}}, rows);
        ExpectRequestStoreWidths(watch, req);
        EXPECT_EQ(Peek32(req + kUhrState), answered ? 8u : 6u);
        std::vector<std::string> expected = {header};
        if (failFrom != 0) expected.push_back("data");
        EXPECT_EQ(sends, expected);
    }
}

// State 6 over the upper library's real socket wrappers and the IP stack: the
// body as the peer receives it. The entry release stays doubled (it is not
// translated; its stream flush has no address here).
class UpBodySendIpTest : public fentest::WithClibFormat<UpClientIpTest> {
protected:
    static constexpr u32 kSet = 0x0210C900, kTexts = 0x0210B000, kWriteHook = 0x02070008, kProgress = 0x02081000,
                         kBodyProgress = 0x02081050, kFormatClasses = 0x0210F000, kNullText = 0x0210F100,
                         kNullWide = 0x0210F110;
    u32 textAt = kTexts, req = 0, sock = 0;
    std::vector<u32> states, bodyProgress;

    // The write hook's contract: one record at out ('<', the data, '>'), free lowered by its size.
    void UseWriteHook() {
        Fake(kWriteHook, [this](u32* r) {
            const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
            // (the send buffer's owner, its SSL slot, data, n; the buffer's end, &free)
            EXPECT_EQ(r[0], req);
            EXPECT_EQ(r[1], req + kUhrSslSlot);
            EXPECT_EQ(out, Rd(req + kUhrSendBuf + kUbData) + Rd(req + kUhrSendBuf + kUbLength));
            if (Rd(freeCell) < r[3] + 2) return 2u;
            nds->ARM9Write8(out, '<');
            for (u32 i = 0; i < r[3]; i++) nds->ARM9Write8(out + 1 + i, static_cast<u8>(Rd8(r[2] + i)));
            nds->ARM9Write8(out + 1 + r[3], '>');
            Wr(freeCell, Rd(freeCell) - r[3] - 2);
            return 1u;
        });
    }

    void SetUp() override {
        UpClientIpTest::SetUp();
        Fake(UpHttpsBodyEntryRelease_routine.address, [this](u32* r) {
            const u32 entries = Rd(req + kUhrBodyEntries), first = Rd(entries + 20);
            EXPECT_EQ((r[0] - first) % kUpHttpsBodyEntryBytes, 0u);
            EXPECT_LT((r[0] - first) / kUpHttpsBodyEntryBytes, Rd(entries));
        });
        for (const auto& [pool, text] : kSendTexts) Wr(pool, Text(text));
        Wr(kUpHttpsSslChunkPool, 7);
        PlantClibFormat(kFormatClasses, kNullText, kNullWide);
        Fake(kProgress, [this](u32* r) { states.push_back(r[1]); });
        Fake(kBodyProgress, [this](u32*) { bodyProgress.push_back(Rd(req + kUhrBodySent)); });
    }

public:
    u32 Text(const std::string& s) {
        const u32 at = textAt;
        PlantText(at, s);
        textAt += (static_cast<u32>(s.size()) + 4) & ~3u;
        return at;
    }
    u32 Record(const std::string& data) {
        const u32 text = Text(data), at = textAt;
        Wr(at, text), Wr(at + 4, static_cast<u32>(data.size()));
        textAt += 8;
        return at;
    }

protected:
    // Inside Start: the non-blocking socket the connect step leaves, answered.
    void Open() {
        sock = Connected(false);
        Call(ULibSockSetNonBlocking_routine.address, {sock, 0});
        Receive();
    }
    // Inside Start: a new request on the socket in state 6 with its body set.
    void NewRequest(const std::vector<SendPart>& parts, u32 multipart, u32 headerMode, u32 dime) {
        req = Request(sock);
        Wr(req + kUhrState, 6);
        Wr(req + kUhrProgressCallback, kProgress);
        Wr(req + kUhrBodyProgressCallback, kBodyProgress);
        const u32 array = Call(ULibArrayCreate_routine.address, {24, 0, 0}),
                  entries = Call(ULibArrayCreate_routine.address, {kUpHttpsBodyEntryBytes, 0, 0});
        for (const SendPart& p : parts) {
            const u32 i = Rd(array);
            const u32 at = Rd(array + 20) + i * 24, entry = Rd(entries + 20) + i * kUpHttpsBodyEntryBytes;
            Wr(at, p.kind), Wr(at + 4, p.name.empty() ? 0 : Text(p.name)), Wr(at + 8, p.w8);
            Wr(at + 12, p.w12), Wr(at + 16, p.w16), Wr(at + 20, p.w20);
            Wr(array, i + 1);
            Wr(entry + kUbePart, at), Wr(entry + kUbeProgress, ~0u);
            Wr(entry + kUbeStream, 0), Wr(entry + kUbeSize, 0);
            Wr(entries, i + 1);
        }
        for (u32 i = 0; i < 28; i += 4) Wr(kSet + i, 0);
        Wr(kSet + kUbsParts, array);
        Wr(kSet + kUbsMultipart, multipart);
        Wr(kSet + kUbsHeaderMode, headerMode);
        Wr(kSet + kUbsDime, dime);
        Wr(req + kUhrBodySet, kSet);
        Wr(req + kUhrBodyEntries, entries);
    }
    // One step of state 6, then what the peer is sent arrives.
    u32 Step() {
        Call(UpHttpsStateSendBody_routine.address, {req});
        Receive();
        return Rd(req + kUhrState);
    }
    u32 Run(int steps = 100) {
        while (steps-- > 0 && Rd(req + kUhrState) == 6 && Rd(req + kUhrFinished) == 0) Step();
        return Rd(req + kUhrState);
    }
    std::string Sent() { return std::string(received.begin(), received.end()); }
};

TEST_F(UpBodySendIpTest, AFormBodyEncodesItsValuesAndEndsTheState) {
    std::vector<u32> after;
    Start([&] {
        Open();
        // Part d's length and encode flag are whole words with only their high half set.
        NewRequest({{0, "a", Text("1 2"), 3, 0},
                    {0, "b", Text("x y\xE9/"), 5, 1},
                    {0, "c", 0, 0, 0},
                    {0, "d", Text("v w"), 0x00010000, 0x00010000}},
                   0, 0, 0);
        // The plain send buffer is an SSL request's: text in it is not this request's to send.
        Call(UpBufAppend_routine.address, {req + kUhrPlainSendBuf, Text("stale"), 0});
        Wr(req + kUhrBodyDone, 0xA5A5A5A5);
        {
            // Of the request: the next state, the body done and let go, the
            // count sent; the send buffer's own fields and the parts' entries
            // (their progress) as left. The plain send buffer stays.
            fentest::MemoryWatch watch = WatchMemory();
            Call(UpHttpsStateSendBody_routine.address, {req});
            watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}},
                                      watch.AsLeftWithin({{req + kUhrSendBuf, req + kUhrSendBuf + kUpBufBytes}}) +
                                          std::vector<fentest::ChangedBytes>{
                                              fentest::At32(req + kUhrState, 7), fentest::At32(req + kUhrBodyDone, 1),
                                              fentest::At32(req + kUhrBodyEntries, 0),
                                              fentest::At32(req + kUhrBodySent, 26),
                                              fentest::At32(req + kUhrBodyEntryIndex, 4)});
        }
        Receive();
        after = {Rd(req + kUhrState), Rd(req + kUhrBodyDone), Rd(req + kUhrBodyEntries), Rd(req + kUhrBodySent)};
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(Sent(), "a=1 2&b=x+y%E9%2F&c=&d=v+w") << "the closing text is not a form's";
    EXPECT_EQ(after, (std::vector<u32>{7, 1, 0, static_cast<u32>(received.size())})) << "released";
    EXPECT_EQ(states, std::vector<u32>{7});
    EXPECT_EQ(bodyProgress, std::vector<u32>{static_cast<u32>(received.size())});
}

TEST_F(UpBodySendIpTest, MultipartAndDimeBodiesReachThePeerWhole) {
    const std::vector<BodyCase<UpBodySendIpTest>> cases = MultipartAndDimeCases<UpBodySendIpTest>();
    std::vector<std::string> wires;
    std::vector<std::vector<u32>> after;
    Start([&] {
        Open();
        for (const auto& c : cases) {
            const size_t start = received.size();
            NewRequest(c.parts(*this), c.multipart, c.headerMode, c.dime);
            after.push_back({Run(), Rd(req + kUhrError)});
            wires.push_back(Sent().substr(start));
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(wires.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(wires[i], cases[i].wire);
        EXPECT_EQ(after[i], (std::vector<u32>{7, 0}));
    }
}

TEST_F(UpBodySendIpTest, TheExpectContinuePauseHoldsThePartsBack) {
    std::vector<u32> first, second;
    std::string paused;
    Start([&] {
        Open();
        NewRequest({{0, "t", Text("v"), 1}}, 1, 1, 0);
        Wr(req + kUhrExpectContinue, 1);
        first = {Step(), Rd(req + kUhrExpectContinue), Rd(req + kUhrBodySent)};
        paused = Sent();
        first.push_back(Step());
        // A form body has no pause.
        NewRequest({{0, "t", Text("v"), 1}}, 0, 0, 0);
        Wr(req + kUhrExpectContinue, 0x00010001); // set in both halves: dropped as a whole word
        second = {Step(), Rd(req + kUhrExpectContinue)};
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(paused, "<expect>");
    EXPECT_EQ(first, (std::vector<u32>{6, 0, 0, 7})) << "state 6 clears the pause; the text is not body bytes";
    EXPECT_EQ(second, (std::vector<u32>{7, 0})) << "a form body drops the pause";
    EXPECT_EQ(Sent(), "<expect>--B\r\n[t]\r\n\r\nv\r\n--B--\r\nt=v");
}

TEST_F(UpBodySendIpTest, SecureBodiesGoThroughTheWriteHookInChunks) {
    UseWriteHook();
    std::vector<u32> after;
    Start([&] {
        Wr(kUpBufRecordLimitPool, 16384);
        Open();
        NewRequest({{0, "a", Text("x y"), 3, 1},
                    {3, "r", Record("rec")},
                    {2, "m", Text("0123456789"), 10, Text("f"), Text("t")}},
                   0, 0, 0);
        Wr(req + kUhrSslMode, 1);
        Wr(req + kUhrSslCipherOn, 1);
        Wr(req + kUhrSslWriteHook, kWriteHook);
        after = {Run(), Buf(req, kUhrPlainSendBuf, kUbLength)};
        // Plain text still waiting after the last part is protected at the body's end, behind the parts.
        NewRequest({{2, "m", Text("0123456789"), 10, Text("f"), Text("t")}}, 0, 0, 0);
        Wr(req + kUhrSslMode, 1);
        Wr(req + kUhrSslCipherOn, 1);
        Wr(req + kUhrSslWriteHook, kWriteHook);
        Call(UpBufAppend_routine.address, {req + kUhrPlainSendBuf, Text("tail"), 0});
        for (u32 v : {Run(), Buf(req, kUhrPlainSendBuf, kUbLength)}) after.push_back(v);
    });
    ASSERT_TRUE(ended);
    // The encoded value and the record are protected before the next part's header, so the form stays
    // in order.
    EXPECT_EQ(Sent(), "<a=><x+y><&r=><rec><&m=><0123456><789>"
                      "<m=><0123456><789><tail>");
    EXPECT_EQ(after, (std::vector<u32>{7, 0, 7, 0}));
}

// A DIME record's fill on a secure request goes out protected with its data.
TEST_F(UpBodySendIpTest, SecureDimeBodiesProtectTheirFill) {
    UseWriteHook();
    std::vector<u32> after;
    Start([&] {
        Wr(kUpBufRecordLimitPool, 16384);
        Open();
        NewRequest({{3, "r", Record("123456789")}, {2, "img", Text("abcdefghijkl"), 12, 0, Text("image/png")}}, 0, 2,
                   1);
        Wr(req + kUhrSslMode, 1);
        Wr(req + kUhrSslCipherOn, 1);
        Wr(req + kUhrSslWriteHook, kWriteHook);
        after = {Run(), Buf(req, kUhrPlainSendBuf, kUbLength)};
    });
    ASSERT_TRUE(ended);
    std::string plain;
    for (char c : Sent())
        if (c != '<' && c != '>') plain += c;
    EXPECT_EQ(plain, SendDime(0x0C, 0x20, "cid:p1", "http://schemas.xmlsoap.org/soap/envelope/", "123456789") +
                         SendDime(0x0A, 0x10, "img", "image/png", "abcdefghijkl"));
    EXPECT_EQ(Sent().back(), '>') << Sent();
    EXPECT_EQ(after, (std::vector<u32>{7, 0}));
}

// On a refused connection: the early answer with a failed send stays on the
// doubled socket (the real layer takes a send after a reset no receive saw).
TEST_F(UpBodySendIpTest, AFailedSendReleasesTheBodyAndKeepsTheLayersCode) {
    std::vector<u32> got;
    Start([&] {
        refuse = true;
        Open();
        NewRequest({{2, "m", Text("data"), 4, Text("f"), Text("t")}}, 1, 0, 0);
        got = {Step(), Rd(req + kUhrError), Rd(req + kUhrBodyEntries), Rd(req + kUhrSocketError) == LastError(),
               LastError() != 0 && LastError() != ulib_test::kStale};
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{6, kUpHttpsErrorSocket, 0, 1, 1})) << "nothing to read: the state stays";
    EXPECT_TRUE(received.empty());
}

// A part's own write over doubled buffers and sends: a callee answering 0 ends the
// part with 0 and nothing after it, an empty memory part is done at once, a record
// without DIME fill writes no fill. The buffers' and sends' own effects have their tests.
class UpBodyPartWriteTest : public UpClientTest {
protected:
    static constexpr u32 kSet = 0x02130000, kPart = 0x02130100, kEntry = 0x02130200, kValue = 0x02130300,
                         kRecord = 0x02130400, kPlainData = 0x02130501, kPlainLength = 7, kFound = 0x02130601,
                         kPlainChars = 0x02130701, kRecordData = 0x02130801, kMemory = 0x02130901;
    u32 req = 0;
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectRequestStoreWidths(watch, req); }
    void SetUp() override {
        UpClientTest::SetUp();
        req = Create();
        Fill(kSet, 28, 0); // form mode, no DIME
        Plant32(req + kUhrBodySet, kSet);
        Plant32(kEntry + kUbePart, kPart), Plant32(kEntry + kUbeProgress, 0);
        PlantString(kValue, "a");
        Plant32(kPart + kUbpTextEncode, 1);
        Plant32(kUpHttpsFormPlainCharsPool, kPlainChars);
        Plant32(kUpHttpsSslChunkPool, 7);
        Plant32(req + kUhrPlainSendBuf + kUbData, kPlainData),
            Plant32(req + kUhrPlainSendBuf + kUbLength, kPlainLength);
        Plant32(kRecord, kRecordData), Plant32(kRecord + 4, 5);
    }
};

TEST_F(UpBodyPartWriteTest, AFailingCalleeEndsThePartWithNothingAfterIt) {
    const u32 send = req + kUhrSendBuf, plain = req + kUhrPlainSendBuf;
    const fentest::CallRow find{StrFindChar_routine.address, {kPlainChars, 'a'}},
        encrypt{UpBufAppendEncrypted_routine.address, {send, kPlainData, kPlainLength}},
        pending{UpHttpsSendPending_routine.address, {req}}, word4{UpHttpsWord4_routine.address, {kRecord}},
        append{UpBufAppend_routine.address, {plain, kRecordData, 5}};
    struct Case {
        const char* what;
        const fen::Routine& routine;
        u32 source;
        std::optional<u32> sizeAt; // the text length's or the memory size's word; none for a record
        u32 size;
        bool secure;
        u32 failing;  // the callee answering 0, 0 for none
        bool allSent; // the send buffer's read position at its length
        u32 result;
        std::vector<fentest::CallRow> calls;
    };
    const Case cases[] = {
        {"text, secure: the protection fails",
         UpHttpsPartWriteText_routine,
         kValue,
         kUbpTextLength,
         1,
         true,
         UpBufAppendEncrypted_routine.address,
         false,
         0,
         {find, {UpBufAppendChar_routine.address, {plain, 'a'}}, encrypt}},
        {"text, plain: the send fails",
         UpHttpsPartWriteText_routine,
         kValue,
         kUbpTextLength,
         1,
         false,
         UpHttpsSendPending_routine.address,
         true,
         0,
         {find, {UpBufAppendChar_routine.address, {send, 'a'}}, pending}},
        {"record, secure: the append fails",
         UpHttpsPartWriteRecord_routine,
         kRecord,
         std::nullopt,
         0,
         true,
         UpBufAppend_routine.address,
         false,
         0,
         {word4, append}},
        {"record, secure: the protection fails",
         UpHttpsPartWriteRecord_routine,
         kRecord,
         std::nullopt,
         0,
         true,
         UpBufAppendEncrypted_routine.address,
         false,
         0,
         {word4, append, encrypt}},
        {"record, secure: the send fails",
         UpHttpsPartWriteRecord_routine,
         kRecord,
         std::nullopt,
         0,
         true,
         UpHttpsSendPending_routine.address,
         true,
         0,
         {word4, append, encrypt, {UpBufClear_routine.address, {plain}}, pending}},
        {"record, plain, no DIME: the data alone",
         UpHttpsPartWriteRecord_routine,
         kRecord,
         std::nullopt,
         0,
         false,
         0,
         false,
         1,
         {word4, {UpHttpsWrite_routine.address, {req, kRecordData, 5}}}},
        {"memory, size 0: done", UpHttpsPartWriteMemory_routine, kMemory, kUbpMemorySize, 0, false, 0, false, 1, {}},
        {"memory, secure: the write fails",
         UpHttpsPartWriteMemory_routine,
         kMemory,
         kUbpMemorySize,
         5,
         true,
         UpHttpsWrite_routine.address,
         false,
         0,
         {{UpHttpsWrite_routine.address, {req, kMemory, 5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kPart + kUbpSource, c.source);
        if (c.sizeAt) Plant32(kPart + *c.sizeAt, c.size);
        Plant32(req + kUhrSslMode, c.secure);
        Plant32(send + kUbLength, 9), Plant32(send + kUbReadPos, c.allSent ? 9 : 3);
        Returns(StrFindChar_routine.address, kFound);
        Returns(UpHttpsWord4_routine.address, 5);
        for (u32 a : {UpBufAppendChar_routine.address, UpBufAppendEncrypted_routine.address,
                      UpHttpsSendPending_routine.address, UpBufAppend_routine.address, UpHttpsWrite_routine.address})
            Returns(a, a == c.failing ? 0 : 1);
        Returns(UpBufClear_routine.address, 0);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {kEntry, req}).r0, c.result);
        ExpectCallList(c.calls);
        watch.ExpectChanges({}); // the progress of a failed or empty part as it was
        ExpectRequestStoreWidths(watch, req);
    }
}

// One part through its header and on to its kind's writer: the header once (progress -1),
// formatted with the first or the later prefix and, for a stream, its file and type words
// as the formatter's stack arguments; a header the write only queues ends the part there;
// a part whose header went earlier goes straight to its writer.
TEST_F(UpBodyPartWriteTest, APartsHeaderGoesOnceAndItsKindPicksTheWriter) {
    constexpr u32 kName = 0x02130C01, kFile = 0x02130C11, kType = 0x02130C21, kTextFormat = 0x02130D01,
                  kFileFormat = 0x02130D11, kFirstPrefix = 0x02130D21, kNextPrefix = 0x02130D31, kLength = 0x8123;
    const u32 send = req + kUhrSendBuf;
    Plant32(kSet + kUbsMultipart, 1); // multipart: the kind decides the header
    Plant32(kUpHttpsTextPartFormatPool, kTextFormat), Plant32(kUpHttpsFilePartFormatPool, kFileFormat);
    Plant32(kUpHttpsPartFirstPrefixPool, kFirstPrefix), Plant32(kUpHttpsPartNextPrefixPool, kNextPrefix);
    Plant32(kPart + kUbpName, kName);
    struct Case {
        const char* what;
        u32 kind, progress, first, last;
        u32 writeResult; // the header write's
        u32 writer;      // the kind's writer, 0 where none is reached
        u32 result;
        std::vector<u32> formatArgs; // after the area; empty: no header
    };
    const Case cases[] = {
        {"text, first entry",
         kUbpKindText,
         ~0u,
         1,
         0,
         1,
         UpHttpsPartWriteText_routine.address,
         1,
         {kTextFormat, kFirstPrefix, kName}},
        {"stream, last entry: the later prefix, file and type on the stack",
         kUbpKindStream,
         ~0u,
         0,
         1,
         1,
         UpHttpsPartWriteFile_routine.address,
         2,
         {kFileFormat, kNextPrefix, kName, kFile, kType}},
        {"stream, the header only queued: resume later",
         kUbpKindStream,
         ~0u,
         1,
         1,
         2,
         0,
         2,
         {kFileFormat, kFirstPrefix, kName, kFile, kType}},
        {"stream, the header sent earlier",
         kUbpKindStream,
         0x80000005,
         0,
         0,
         1,
         UpHttpsPartWriteFile_routine.address,
         1,
         {}},
        {"text, the header sent earlier", kUbpKindText, 0, 1, 1, 1, UpHttpsPartWriteText_routine.address, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kPart + kUbpKind, c.kind);
        // A stream's file and type share their words with a text's length and encode flag.
        Plant32(kPart + kUbpStreamFile, c.kind == kUbpKindStream ? kFile : 1);
        Plant32(kPart + kUbpStreamType, c.kind == kUbpKindStream ? kType : 1);
        Plant32(kEntry + kUbeProgress, c.progress);
        Plant32(req + kUhrSslMode, 0);
        Returns(SysVariadicForwardA_routine.address, 0);
        Returns(StrLength_routine.address, kLength);
        Returns(UpHttpsWrite_routine.address, c.writeResult);
        Returns(UpBufClear_routine.address, 0);
        for (u32 a : {UpHttpsPartWriteText_routine.address, UpHttpsPartWriteFile_routine.address,
                      UpHttpsPartWriteRecord_routine.address, UpHttpsPartWriteMemory_routine.address})
            Returns(a, c.result);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpHttpsPartWrite_routine, {kEntry, req, c.first, c.last}).r0, c.result);
        std::vector<fentest::CallRow> calls;
        if (!c.formatArgs.empty()) {
            ASSERT_FALSE(fentest::callLog.calls.empty());
            const fentest::Call& format = fentest::callLog.calls[0];
            // The header area on the routine's own stack, clear of the formatter's stack words.
            const u32 area = format.r0;
            EXPECT_GE(area, format.sp + 8);
            EXPECT_LE(area + kUpHttpsPartHeaderBytes, kStackTop);
            fentest::ArgList args{area};
            args.insert(args.end(), c.formatArgs.begin(), c.formatArgs.end());
            calls = {{SysVariadicForwardA_routine.address, args},
                     {StrLength_routine.address, {area}},
                     {UpHttpsWrite_routine.address, {req, area, kLength}}};
            if (c.writeResult == 1) calls.push_back({UpBufClear_routine.address, {send}});
        }
        if (c.writer != 0) calls.push_back({c.writer, {kEntry, req}});
        ExpectCallList(calls);
        if (c.formatArgs.empty())
            watch.ExpectChanges({});
        else
            watch.ExpectStores({{kEntry + kUbeProgress, 4, 0}}); // the header's mark, before its write
    }
}

// The body's send step over the same doubles: a failing send of the queue, a failing
// protection of what the parts left in the plain buffer, a failing write of the
// closing text each end the step with 0 and nothing after it.
TEST_F(UpBodyPartWriteTest, AFailingSendOfTheBodyStepEndsItWithNothingAfterIt) {
    const u32 send = req + kUhrSendBuf;
    constexpr u32 kEntries = 0x02130A00, kClosing = 0x02130B01;
    Plant32(kEntries + kUlaCount, 0), Plant32(req + kUhrBodyEntries, kEntries);
    Plant32(req + kUhrBodyEntryIndex, 0), Plant32(req + kUhrExpectContinue, 0);
    Plant32(kUpHttpsClosingTextPool, kClosing);
    struct Case {
        const char* what;
        bool secure, multipart, allSent;
        u32 failing;
        std::vector<fentest::CallRow> calls;
    };
    const Case cases[] = {
        {"the queue's send fails",
         false,
         false,
         false,
         UpHttpsSendPending_routine.address,
         {{UpHttpsSendPending_routine.address, {req}}}},
        {"the plain buffer's protection fails",
         true,
         false,
         true,
         UpBufAppendEncrypted_routine.address,
         {{UpBufAppendEncrypted_routine.address, {send, kPlainData, kPlainLength}}}},
        {"the closing text's write fails",
         false,
         true,
         true,
         UpHttpsWrite_routine.address,
         {{StrLength_routine.address, {kClosing}}, {UpHttpsWrite_routine.address, {req, kClosing, 11}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(req + kUhrSslMode, c.secure);
        Plant32(kSet + kUbsMultipart, c.multipart);
        Plant32(send + kUbLength, 9), Plant32(send + kUbReadPos, c.allSent ? 9 : 3);
        Returns(StrLength_routine.address, 11);
        for (u32 a :
             {UpBufAppendEncrypted_routine.address, UpHttpsSendPending_routine.address, UpHttpsWrite_routine.address})
            Returns(a, a == c.failing ? 0 : 1);
        Returns(UpBufClear_routine.address, 0);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallOnRequest(UpHttpsBodySendStep_routine, req, {req}), 0u);
        ExpectCallList(c.calls);
        watch.ExpectChanges({});
        ExpectRequestStoreWidths(watch, req);
    }
}

} // namespace
} // namespace upclient_test
