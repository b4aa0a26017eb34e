// State 5: the request head byte for byte (methods, targets through a proxy,
// the Host header's two forms, the default header an extra header replaces,
// the body's length and type) as the peer receives it over the upper
// library's real socket wrappers, sent over several steps, and as records.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

// The head's texts behind their words, as both rigs plant them.
constexpr std::pair<u32, const char*> kHeadTexts[] = {
    {kUpHttpsMethodBodyPool, "POST "},
    {kUpHttpsMethodModeThreePool, "HEAD "},
    {kUpHttpsMethodPool, "GET "},
    {kUpHttpsRequestLineTailPool, " HTTP/1.1\r\n"},
    {kUpHttpsHostNamePool, "Host"},
    {kUpHttpsHostPrefixPool, "Host: "},
    {kUpHttpsHeadLineEndPool, "\r\n"},
    {kUpHttpsDefaultHeaderNamePool, "User-Agent"},
    {kUpHttpsDefaultHeaderValuePool, "Fen"},
    {kUpHttpsFixedHeaderNamePool, "Connection"},
    {kUpHttpsFixedHeaderFirstPool, "keep-alive"},
    {kUpHttpsFixedHeaderSecondPool, "close"},
    {kUpHttpsLengthFormatPool, "%d"},
    {kUpHttpsLengthNamePool, "Content-Length"},
    {kUpHttpsTypeNamePool, "Content-Type"},
    {kUpHttpsContentTypeFormPool, "application/x-www-form-urlencoded"},
};

class UpHeadTest : public UpClientIpTest {
protected:
    static constexpr u32 kTexts = 0x0210B000, kProxyRecord = 0x0210C800, kSet = 0x0210C900, kFormatter = 0x02050000,
                         kProgress = 0x02081000, kWriteHook = 0x02070008;
    static constexpr const char* kPlainHead =
        "GET /p HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Fen\r\nConnection: close\r\n\r\n";
    u32 req = 0, textAt = kTexts, sock = 0;
    std::vector<u32> notified;

    u32 Text(const std::string& s) {
        const u32 at = textAt;
        PlantText(at, s);
        textAt += (static_cast<u32>(s.size()) + 4) & ~3u;
        return at;
    }
    void SetUp() override {
        UpClientIpTest::SetUp();
        for (const auto& [pool, text] : kHeadTexts) Wr(pool, Text(text));
        Wr(kUpHttpsHeadProxyPool, kProxyRecord);
        Wr(kProxyRecord, 0);
        // The formatted output behind the formatter (a ROM word): "%d" only.
        Wr(0x02079118, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            EXPECT_EQ(TextAt(r[2]), "%d");
            const std::string text = std::to_string(static_cast<s32>(Rd(r[3])));
            PlantText(r[0], text);
            return static_cast<u32>(text.size());
        });
        // The request's progress callback: (request, state).
        Fake(kProgress, [this](u32* r) { notified.push_back(r[1]); });
    }
    // Inside Start: the non-blocking socket the connect step leaves (its open
    // answered unless `answered` is false) and a request on it in state 5.
    void Open(bool answered = true) {
        sock = Connected(false);
        Call(ULibSockSetNonBlocking_routine.address, {sock, 0});
        if (answered) Receive();
        req = Create();
        Wr(req + kUhrSocket, sock);
        Wr(req + kUhrProgressCallback, kProgress);
        Wr(req + kUhrState, 5);
        Wr(req + kUhrUrl, OwnedText("http://a.example:8080/p"));
        Wr(req + kUhrHost, OwnedText("a.example"));
        Wr(req + kUhrPath, OwnedText("/p"));
        Wr(req + kUhrHostPort, 80);
    }
    // Inside Start: the request on its socket with record protection on, its
    // write hook the SSL rig's own.
    void OpenSecure() {
        Open(false);
        Wr(kUpBufRecordLimitPool, 16384);
        Wr(req + kUhrSslMode, 1);
        Wr(req + kUhrSslCipherOn, 1);
        Wr(req + kUhrSslWriteHook, kWriteHook);
    }
    // The write hook: each byte plus `add` into the output, its room taken from
    // the free cell; `answer`, while it is not 1, fails the write with it.
    void FakeWriteHook(u8 add, const u32* answer = nullptr) {
        Fake(kWriteHook, [this, add, answer](u32* r) {
            if (answer != nullptr && *answer != 1) return *answer;
            const u32 out = fen::StackArg(0), freeCell = fen::StackArg(1);
            for (u32 i = 0; i < r[3]; i++) nds->ARM9Write8(out + i, static_cast<u8>(Rd8(r[2] + i) + add));
            Wr(freeCell, Rd(freeCell) - r[3]);
            return 1u;
        });
    }
    // One step of state 5, then what the peer is sent arrives.
    void Head() {
        Call(UpHttpsStateSendHead_routine.address, {req});
        Receive();
    }
    std::string Sent() { return std::string(received.begin(), received.end()); }
};

TEST_F(UpHeadTest, HeadsAreComposedFromTheRequestsFields) {
    struct Case {
        const char* what;
        u32 port, mode, body, bodyDone, proxy, globalProxy, headerSelect;
        const char* extra;
        const char* head;
        u32 next;
    } cases[] = {
        {"a plain GET", 80, 0, 0, 0, 0, 0, 0, nullptr,
         "GET /p HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Fen\r\nConnection: close\r\n\r\n", 7},
        {"a form POST through the request's proxy, on another port, with the default header replaced", 8080, 0, 1, 0,
         1, 0, 1, "User-Agent: X\r\n",
         "POST http://a.example:8080/p HTTP/1.1\r\nHost: a.example:8080\r\nConnection: keep-alive\r\n"
         "Content-Length: 65543\r\nContent-Type: application/x-www-form-urlencoded\r\nUser-Agent: X\r\n\r\n",
         6},
        {"the global proxy and a port past the halfword's sign", 44300, 0, 0, 0, 0, 1, 0, "X-Agent: user-agent\r\n",
         "GET http://a.example:8080/p HTTP/1.1\r\nHost: a.example:44300\r\nUser-Agent: Fen\r\nConnection: close\r\n"
         "X-Agent: user-agent\r\n\r\n",
         7},
        {"a repeat after the body was sent, mode 3", 80, 3, 1, 1, 0, 0, 0, nullptr,
         "HEAD /p HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Fen\r\nConnection: close\r\n\r\n", 7},
        {"mode 4, and port 336 with 80 in its low byte", 336, 4, 0, 0, 0, 0, 0, nullptr,
         "GET /p HTTP/1.1\r\nHost: a.example:336\r\nUser-Agent: Fen\r\nConnection: close\r\n\r\n", 7},
    };
    std::vector<std::string> heads;
    std::vector<std::vector<u32>> after; // state, the notices' states, the queue's length
    Start([&] {
        Open();
        for (const Case& c : cases) {
            const size_t start = received.size();
            notified.clear();
            Wr(req + kUhrState, 5);
            nds->ARM9Write16(req + kUhrHostPort, static_cast<u16>(c.port));
            nds->ARM9Write16(req + kUhrHostPort + 2, 0xA55A); // beside the port, not of it
            Wr(req + kUhrMode, c.mode);
            for (u32 i = 0; i < 28; i += 4) Wr(kSet + i, 0);
            Wr(req + kUhrBodySet, c.body ? kSet : 0);
            Wr(req + kUhrBodyLength, 65543); // a length past 16 bits
            Wr(req + kUhrBodyDone, c.bodyDone);
            Wr(req + kUhrProxyHost, c.proxy ? Text("proxy") : 0);
            Wr(kProxyRecord, c.globalProxy ? Text("proxy") : 0);
            Wr(req + kUhrHeaderSelect, c.headerSelect);
            Wr(req + kUhrExtraHeaders, c.extra ? Text(c.extra) : 0);
            {
                // Of the request, the next state; the send buffer's own
                // fields as left (the head itself is read off the link).
                fentest::MemoryWatch watch = WatchMemory();
                Call(UpHttpsStateSendHead_routine.address, {req});
                watch.ExpectChangesWithin(
                    {{req, req + kUpHttpsRequestBytes}},
                    watch.AsLeftWithin({{req + kUhrSendBuf, req + kUhrSendBuf + kUpBufBytes}}) +
                        std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrState, c.next)});
            }
            Receive();
            heads.push_back(Sent().substr(start));
            after.push_back({Rd(req + kUhrState), Buf(req, kUhrSendBuf, kUbLength)});
            for (u32 n : notified) after.back().push_back(n);
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(heads.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(heads[i], cases[i].head);
        EXPECT_EQ(after[i], (std::vector<u32>{cases[i].next, 0, cases[i].next})) << "cleared once sent, one notice";
    }
}

// The head outgrows the socket's 256-byte ring: the flush goes on while the
// socket is writable, the peer's acknowledgements making room.
TEST_F(UpHeadTest, AHeadLargerThanTheSocketsRingGoesOutInOneStep) {
    const std::string extra = "X-Pad: " + std::string(200, 'p') + "\r\n"; // a 281-byte head
    const std::string head = std::string(kPlainHead, std::string(kPlainHead).size() - 2) + extra + "\r\n";
    std::vector<u32> got;
    Start([&] {
        Open();
        Wr(req + kUhrExtraHeaders, Text(extra));
        Head();
        got = {Rd(req + kUhrState), Buf(req, kUhrSendBuf, kUbLength)};
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{7, 0}));
    EXPECT_EQ(Sent(), head);
    EXPECT_EQ(notified, std::vector<u32>{7});
}

// A refused open: the flush fails on the poll's error condition and the state stays.
TEST_F(UpHeadTest, AFailedFlushLeavesTheState) {
    refuse = true;
    std::vector<u32> got;
    Start([&] {
        stream.blocking = 1;
        StartLayer();
        sock = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
        Call(ULibSockConnect_routine.address, {sock, kPeerAt, 8});
        req = Create();
        Wr(req + kUhrSocket, sock);
        Wr(req + kUhrState, 5);
        Wr(req + kUhrUrl, OwnedText("http://a.example:8080/p"));
        Wr(req + kUhrHost, OwnedText("a.example"));
        Wr(req + kUhrPath, OwnedText("/p"));
        Wr(req + kUhrHostPort, 80);
        Head();
        got = {Rd(req + kUhrState), Rd(req + kUhrError), Rd(req + kUhrSocketError), Rd(req + kUhrFinished)};
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{5, 5, 0, 1}));
    EXPECT_TRUE(received.empty());
}

// The open is still under way, so nothing goes out and the records stay queued.
TEST_F(UpHeadTest, ASecureHeadIsComposedAsPlaintextAndQueuedAsRecords) {
    u32 answer = 1;
    std::string queued;
    std::vector<u32> got;
    FakeWriteHook(1, &answer); // each byte plus one
    Start([&] {
        OpenSecure();
        Call(UpHttpsStateSendHead_routine.address, {req});
        queued = TextAt(Buf(req, kUhrSendBuf, kUbData), Buf(req, kUhrSendBuf, kUbLength));
        got = {Buf(req, kUhrSendBuf, kUbLength), Buf(req, kUhrPlainSendBuf, kUbLength), Rd(req + kUhrState)};
        // Record protection failing ends the request with the SSL error.
        Call(UpBufClear_routine.address, {req + kUhrSendBuf});
        answer = 3;
        Call(UpHttpsStateSendHead_routine.address, {req});
        got.push_back(Rd(req + kUhrError));
        got.push_back(Rd(req + kUhrFinished));
    });
    ASSERT_TRUE(ended);
    std::string records;
    for (const char ch : std::string(kPlainHead)) records += static_cast<char>(ch + 1);
    EXPECT_EQ(queued, records);
    EXPECT_EQ(got, (std::vector<u32>{static_cast<u32>(records.size()), 0, 5, kUpHttpsErrorSsl, 1}));
    EXPECT_TRUE(received.empty());
}

// A head of 64 KiB and more goes to the record layer whole, its length taken as a word.
TEST_F(UpHeadTest, ASecureHeadPast64KiBIsQueuedWhole) {
    constexpr u32 kLongText = 0x023A0000; // past the request heap: the long header outgrows the text area
    const std::string extra = "X-Pad: " + std::string(0x10000, 'p') + "\r\n";
    const std::string head = std::string(kPlainHead, std::string(kPlainHead).size() - 2) + extra + "\r\n";
    FakeWriteHook(0);
    std::vector<u32> got;
    std::string queued;
    Start([&] {
        OpenSecure();
        PlantText(kLongText, extra);
        Wr(req + kUhrExtraHeaders, kLongText);
        // Room for the whole head at once: the rig's heap never reuses what growth frees.
        for (u32 buf : {kUhrPlainSendBuf, kUhrSendBuf})
            Call(UpBufInit_routine.address, {req, req + buf, 0x10200, 0x1000});
        Call(UpHttpsStateSendHead_routine.address, {req});
        queued = TextAt(Buf(req, kUhrSendBuf, kUbData), Buf(req, kUhrSendBuf, kUbLength));
        got = {Buf(req, kUhrPlainSendBuf, kUbLength), Rd(req + kUhrState), Rd(req + kUhrFinished)};
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(queued.size(), head.size());
    EXPECT_TRUE(queued == head) << "the records hold the head byte for byte";
    EXPECT_EQ(got, (std::vector<u32>{0, 5, 0}));
}

// A socket that takes a set number of bytes a step and then reports itself
// not writable: the real layer's peer acknowledges at once (held back, the
// stack resends to its limit and drops the connection), so this pacing is
// played with the wrappers doubled.
class UpHeadPacedTest : public UpClientTest {
protected:
    static constexpr u32 kTexts = 0x0210A000, kProxyRecord = 0x0210A800, kSet = 0x0210A900, kFormatter = 0x02050000,
                         kProgress = 0x02081000, kWriteHook = 0x02070008, kSocket = 0x02150000;
    u32 req = 0, textAt = kTexts;
    u32 perFlush = 0x7FFFFFFF; // bytes the socket takes per step
    std::vector<u32> notified;

    u32 Text(const std::string& s) {
        const u32 at = textAt;
        PlantString(at, s);
        textAt += (static_cast<u32>(s.size()) + 4) & ~3u;
        return at;
    }
    void SetUp() override {
        UpClientTest::SetUp();
        for (const auto& [pool, text] : kHeadTexts) Plant32(pool, Text(text));
        Plant32(kUpHttpsHeadProxyPool, kProxyRecord);
        Plant32(kProxyRecord, 0);
        Plant32(0x02079118, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            EXPECT_EQ(String(r[2]), "%d");
            const std::string text = std::to_string(static_cast<s32>(RecompRead32(r[3])));
            PlantString(r[0], text);
            return static_cast<u32>(text.size());
        });
        // The socket takes perFlush bytes a step, then reports itself not writable.
        Fake(ULibSockPoll_routine.address, [this](u32* r) {
            if (pollFails) return ~0u;
            if (r[2]) Plant32(r[2], budget > 0 ? 1 : 0);
            if (r[3]) Plant32(r[3], 0);
            return budget > 0 ? 1u : 0u;
        });
        Fake(ULibSockSend_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            const u32 n = std::min(budget, r[2]);
            sent += String(r[1], n);
            budget -= n;
            return n;
        });
        SetSocketError(static_cast<u32>(-40));
        Fake(kProgress, [this](u32* r) { notified.push_back(r[1]); });
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrProgressCallback, kProgress);
        Plant32(req + kUhrState, 5);
        Plant32(req + kUhrUrl, OwnedText("http://a.example:8080/p"));
        Plant32(req + kUhrHost, OwnedText("a.example"));
        Plant32(req + kUhrPath, OwnedText("/p"));
        Plant32(req + kUhrHostPort, 80);
    }
    std::string sent; // what the socket took
    u32 budget = 0, pollFails = 0;
    void Head() {
        budget = perFlush;
        Call(UpHttpsStateSendHead_routine, {req});
    }
};

TEST_F(UpHeadPacedTest, AHeadTheSocketTakesInPiecesIsComposedOnceAndSentOverSteps) {
    perFlush = 30;
    const std::string head = "GET /p HTTP/1.1\r\nHost: a.example\r\nUser-Agent: Fen\r\nConnection: close\r\n\r\n";
    int steps = 0;
    while (Peek32(req + kUhrState) == 5 && steps < 10) Head(), steps++;
    EXPECT_EQ(steps, static_cast<int>((head.size() + 29) / 30));
    EXPECT_EQ(sent, head);
    EXPECT_EQ(Peek32(req + kUhrState), 7u);
    pollFails = 1;
    Plant32(req + kUhrState, 5);
    // A failed flush leaves the state and the buffer, and ends the request
    // with the layer's code; even with the send position at the length the
    // failure returns first.
    for (bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd);
        if (atEnd) Plant32(req + kUhrSendBuf + kUbReadPos, Peek32(req + kUhrSendBuf + kUbLength));
        Plant32(req + kUhrError, 0xA5A5A5A5);
        Plant32(req + kUhrSocketError, 0x5A5A5A5A);
        Plant32(req + kUhrFinished, 0xA5A55A5A);
        budget = perFlush;
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsStateSendHead_routine, {req});
        watch.ExpectChangesWithin(
            {{req, req + kUpHttpsRequestBytes}},
            watch.AsLeftWithin({{req + kUhrSendBuf, req + kUhrSendBuf + kUpBufBytes}}) +
                std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrError, kUpHttpsErrorSocket),
                                                   fentest::At32(req + kUhrSocketError, static_cast<u32>(-40)),
                                                   fentest::At32(req + kUhrFinished, 1)});
    }
    EXPECT_NE(Peek32(req + kUhrSendBuf + kUbLength), 0u) << "not cleared";
}

} // namespace
} // namespace upclient_test
