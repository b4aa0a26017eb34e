// Response bodies: chunked coding decoded however the bytes are split over
// receives (RFC 7230), delivery by mode, and state 10's receive loop with its
// time budget, and, over the real socket wrappers, announced lengths and the
// peer's close.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

class UpBodyRecvTest : public UpClientTest {
protected:
    static constexpr u32 kProgress = 0x02081000, kFormat = 0x0210B000, kIn = 0x0210C000, kSocket = 0x02150000;
    u32 req = 0;
    std::vector<std::pair<u32, u32>> notices; // (a, b) of each progress call

    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectRequestStoreWidths(watch, req); }
    void SetUp() override {
        UpClientTest::SetUp();
        // The formatted input's white space set.
        Plant32(0x02085384, 0x1F | 1u << 23);
        PlantString(kFormat, "%x");
        Plant32(kUpHttpsChunkSizeFormatPool, kFormat);
        Fake(kProgress, [this](u32* r) { notices.push_back({r[2], r[3]}); });
        req = NewRequest();
    }
    u32 NewRequest() {
        const u32 q = Create();
        Plant32(q + kUhrSocket, kSocket);
        Plant32(q + kUhrProgressCallback, kProgress);
        EXPECT_EQ(Call(UpBufInit_routine, {q, q + kUhrBodyBuf, 2048, 2048}).r0, 1u);
        return q;
    }
    // One receive's bytes, terminated as the receive leaves them.
    u32 Consume(const std::string& bytes) {
        PlantString(kIn, bytes);
        return CallOnRequest(UpHttpsConsumeBody_routine, req, {req, kIn, static_cast<u32>(bytes.size())});
    }
    std::string Body() { return String(Buf(req, kUhrBodyBuf, kUbData)); }
};

TEST_F(UpBodyRecvTest, ChunkedBodiesDecodeWhereverTheReceivesSplitThem) {
    const std::string coded = "4\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\n\r\n";
    for (size_t split = 0; split <= coded.size(); split++) {
        SCOPED_TRACE(split);
        req = NewRequest();
        Plant32(req + kUhrChunked, 1);
        u32 go = 1;
        if (split > 0) go = Consume(coded.substr(0, split));
        if (split < coded.size()) go = Consume(coded.substr(split));
        EXPECT_EQ(go, 1u);
        EXPECT_EQ(Body(), "Wikipedia in\r\n\r\nchunks.");
        EXPECT_EQ(Peek32(req + kUhrBodyReceived), 23u);
        EXPECT_EQ(Peek32(req + kUhrFinished), 1u);
        EXPECT_EQ(Peek32(req + kUhrError), 0u);
        Call(UpHttpsRequestRelease_routine, {req});
    }
}

TEST_F(UpBodyRecvTest, TheChunkSizeIsTheLinesHexNumberOrMinusOne) {
    const std::pair<const char*, u32> cases[] = {
        {"1a2b3c", 0x1A2B3C}, {"0", 0}, {"7fffffff", 0x7FFFFFFF}, {"8000;ext", 0x8000}, {"zz", ~0u}, {"", ~0u},
    };
    for (const auto& [line, size] : cases) {
        PlantString(req + kUhrChunkLine, line);
        EXPECT_EQ(CallChanging(UpHttpsChunkSizeParse_routine, {req}, {}), size) << line;
    }
}

// A full line or nothing to add leaves the line, its length and its end as they were.
TEST_F(UpBodyRecvTest, SizeLineAppendOfNothingOrToAFullLineChangesNothing) {
    const struct { u32 length, count; } cases[] = {{10, 5}, {10, 0}, {3, 0}};
    PlantString(kIn, "abcde");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.count);
        PlantDistinct(req + kUhrChunkLine, 12, 0x31);
        Plant32(req + kUhrChunkLineLength, c.length);
        CallChanging(UpHttpsChunkLineAppend_routine, {req, kIn, c.count}, {});
    }
}

TEST_F(UpBodyRecvTest, SizeLinesKeepTenCharactersAndTheLastChunkWaitsForMoreBytes) {
    using fentest::At32;
    Plant32(req + kUhrChunked, 1);
    // The line's first 10 characters and its end, the size, the data phase.
    PlantDistinct(req + kUhrChunkLine, 12, 0x31);
    Plant32(req + kUhrChunkRemaining, 0xA5A5A5A5);
    const std::string line = "1A;name=a-long-extension\r\n";
    PlantString(kIn, line);
    EXPECT_EQ(CallChanging(UpHttpsConsumeBody_routine, {req, kIn, static_cast<u32>(line.size())},
                           {{req + kUhrChunkLine, {'1', 'A', ';', 'n', 'a', 'm', 'e', '=', 'a', '-', 0}},
                            At32(req + kUhrChunkLineLength, 10),
                            At32(req + kUhrChunkRemaining, 26),
                            At32(req + kUhrChunkPhase, 1)}),
              1u);
    EXPECT_EQ(Consume(std::string(26, 'x') + "\r\n0\r\n"), 1u);
    EXPECT_EQ(Peek32(req + kUhrFinished), 0u) << "nothing after the last chunk yet";
    EXPECT_EQ(Peek32(req + kUhrChunkPhase), 3u);
    PlantString(kIn, "\r\n");
    EXPECT_EQ(CallChanging(UpHttpsConsumeBody_routine, {req, kIn, 2}, {At32(req + kUhrFinished, 1)}), 1u);
    EXPECT_EQ(Body(), std::string(26, 'x'));
    // A size line without a number is a bad response.
    req = NewRequest();
    Plant32(req + kUhrChunked, 1);
    PlantDistinct(req + kUhrChunkLine, 12, 0x41);
    Plant32(req + kUhrChunkRemaining, 0xA5A5A5A5);
    PlantString(kIn, "zz\r\nabc");
    EXPECT_EQ(CallChanging(UpHttpsConsumeBody_routine, {req, kIn, 7},
                           {{req + kUhrChunkLine, {'z', 'z', '\r', 0}},
                            At32(req + kUhrChunkLineLength, 3),
                            At32(req + kUhrChunkRemaining, ~0u),
                            At32(req + kUhrFinished, 1),
                            At32(req + kUhrError, kUpHttpsErrorBadResponse)}),
              0u);
    EXPECT_EQ(Peek32(req + kUhrBodyReceived), 0u);
    // A size with its top bit set is the larger by a signed compare: all of it goes over at once.
    req = NewRequest();
    notices.clear();
    Plant32(req + kUhrChunked, 1);
    Plant32(req + kUhrMode, 2);
    Plant32(req + kUhrChunkPhase, 1);
    Plant32(req + kUhrChunkRemaining, 0x80000000);
    PlantString(kIn, "abc");
    EXPECT_EQ(Call(UpHttpsConsumeBody_routine, {req, kIn, 3}).r0, 1u);
    EXPECT_EQ(notices, (std::vector<std::pair<u32, u32>>{{kIn, 0x80000000}}));
    EXPECT_EQ(Peek32(req + kUhrChunkRemaining), 0u);
    EXPECT_EQ(Peek32(req + kUhrChunkPhase), 2u);
}

TEST_F(UpBodyRecvTest, DeliveryCountsTheBytesAndHandsThemOverByMode) {
    PlantString(kIn, "abcdef");
    struct Case {
        u32 mode, length, result, error;
        std::vector<std::pair<u32, u32>> notices;
    } cases[] = {
        {1, 3, 0, kUpHttpsErrorBodyNotAllowed, {}},
        {1, 0, 1, 0, {{kIn, 0}}},
        {2, 3, 1, 0, {{kIn, 3}}},
        {3, 3, 1, 0, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        req = NewRequest();
        notices.clear();
        Plant32(req + kUhrMode, c.mode);
        // Counts a body short of its length, the error and the end planted
        // so that a dropped store shows.
        constexpr u32 kReceived = 0x01020304;
        Plant32(req + kUhrBodyReceived, kReceived);
        Plant32(req + kUhrContentLength, 0x7F000000);
        Plant32(req + kUhrError, 0xA5A5A5A5);
        Plant32(req + kUhrFinished, 0x5A5A5A5A);
        std::vector<fentest::ChangedBytes> rows{fentest::At32(req + kUhrBodyReceived, kReceived + c.length)};
        if (c.error != 0)
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrFinished, 1),
                                                             fentest::At32(req + kUhrError, c.error)};
        EXPECT_EQ(CallChanging(UpHttpsDeliverBody_routine, {req, kIn, c.length}, rows), c.result);
        // The progress callback: (handle, state, a, b; received, length, argument).
        std::vector<std::vector<u32>> calls;
        for (const auto& [a, b] : c.notices)
            calls.push_back({Peek32(req + kUhrHandle), Peek32(req + kUhrState), a, b, kReceived + c.length,
                             0x7F000000, Peek32(req + kUhrCallbackArg)});
        ExpectCallsTo(kProgress, calls);
        fentest::callLog.calls.clear();
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(Buf(req, kUhrBodyBuf, kUbLength), 0u);
    }
    // Mode 0 collects and reports the whole body so far; the announced length ends it.
    req = NewRequest();
    notices.clear();
    Plant32(req + kUhrContentLength, 6);
    Call(UpHttpsDeliverBody_routine, {req, kIn, 2});
    EXPECT_EQ(Peek32(req + kUhrFinished), 0u);
    {
        // The last bytes: the count, the end, and the body buffer's own fields.
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpHttpsDeliverBody_routine, {req, kIn + 2, 4});
        const u32 data = Buf(req, kUhrBodyBuf, kUbData);
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}, {data, data + 2048}},
                                  watch.AsLeftWithin({{req + kUhrBodyBuf, req + kUhrBodyKept}}) +
                                      std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrBodyReceived, 6),
                                                                         fentest::At32(req + kUhrFinished, 1),
                                                                         {data + 2, {'c', 'd', 'e', 'f', 0}}});
        ExpectRequestStoreWidths(watch, req);
    }
    const u32 data = Buf(req, kUhrBodyBuf, kUbData);
    EXPECT_EQ(notices, (std::vector<std::pair<u32, u32>>{{data, 2}, {data, 6}}));
    EXPECT_EQ(Body(), "abcdef");
    EXPECT_EQ(Peek32(req + kUhrFinished), 1u);
    // Mode 0 whose append fails (the buffer cannot grow): 0, counted, nothing reported.
    req = NewRequest();
    notices.clear();
    failAt = allocations + 1;
    EXPECT_EQ(Call(UpHttpsDeliverBody_routine, {req, kIn, 3000}).r0, 0u);
    failAt = 0;
    EXPECT_EQ(Peek32(req + kUhrBodyReceived), 3000u);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Buf(req, kUhrBodyBuf, kUbLength), 0u);
    // The announced length is a whole word: only the count that reaches all of it ends the body.
    struct End {
        u32 received, length, contentLength, finished;
    } ends[] = {{0x10002, 4, 0x10006, 1}, {2, 4, 0x10006, 0}, {0xFFFE, 8, 0x10006, 1}, {0x10001, 4, 0x10006, 0}};
    for (const End& e : ends) {
        SCOPED_TRACE(e.received);
        req = NewRequest();
        notices.clear();
        Plant32(req + kUhrMode, 2);
        Plant32(req + kUhrBodyReceived, e.received);
        Plant32(req + kUhrContentLength, e.contentLength);
        Plant32(req + kUhrFinished, 0);
        std::vector<fentest::ChangedBytes> rows{fentest::At32(req + kUhrBodyReceived, e.received + e.length)};
        if (e.finished) rows.push_back(fentest::At32(req + kUhrFinished, 1));
        EXPECT_EQ(CallChanging(UpHttpsDeliverBody_routine, {req, kIn, e.length}, rows), 1u);
        EXPECT_EQ(notices, (std::vector<std::pair<u32, u32>>{{kIn, e.length}}));
    }
    // Bytes delivered after the peer closed end the body too.
    req = NewRequest();
    Plant32(req + kUhrPeerClosed, 1);
    Call(UpHttpsDeliverBody_routine, {req, kIn, 1});
    EXPECT_EQ(Peek32(req + kUhrFinished), 1u);
    // A chunk's data refused: the consume stops there, the chunk neither shortened nor ended.
    req = NewRequest();
    Plant32(req + kUhrChunked, 1);
    Plant32(req + kUhrMode, 1);
    EXPECT_EQ(Consume("3\r\nabc\r\n"), 0u);
    EXPECT_EQ(Peek32(req + kUhrChunkRemaining), 3u);
    EXPECT_EQ(Peek32(req + kUhrChunkPhase), 1u);
    EXPECT_EQ(Peek32(req + kUhrError), kUpHttpsErrorBodyNotAllowed);
}

// Receives paced one text each, which the real layer (a receive takes all
// that has arrived) cannot give: the step's time budget, and the area the
// receive is given. The socket's receive doubled.
class UpStateBodyTest : public UpBodyRecvTest {
protected:
    std::vector<std::string> arriving; // one per receive; then nothing (1), or the peer closes
    bool closeAtEnd = false;
    u32 clock = 0xFFFFFE00, tick = 100; // the clock wraps during the steps
    void SetUp() override {
        UpBodyRecvTest::SetUp();
        Plant32(req + kUhrState, 10);
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return clock += tick; });
        // The socket: one arriving text per receive, then nothing now (-6) or the peer's close.
        SetSocketError(static_cast<u32>(-6));
        Fake(ULibSockRecv_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            EXPECT_EQ(r[2], 8191u) << "the area's size less the terminator's byte";
            EXPECT_EQ(Size(r[1]), 8192u) << "the area from the allocator";
            if (arriving.empty()) return closeAtEnd ? 0u : ~0u;
            PlantString(r[1], arriving.front());
            const u32 n = static_cast<u32>(arriving.front().size());
            arriving.erase(arriving.begin());
            return n;
        });
    }
    void Step() { CallOnRequest(UpHttpsStateBody_routine, req, {req}); }
};

TEST_F(UpStateBodyTest, AStepReceivesOnlyWithinItsBudget) {
    tick = 300; // the budget is 500 ms: two receives, then the step ends
    arriving = {"a", "b", "c"};
    {
        // Of the request, the count and the body buffer's own fields; the
        // receive area is the heap's, given back.
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}},
                                  watch.AsLeftWithin({{req + kUhrBodyBuf, req + kUhrBodyKept}}) +
                                      std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrBodyReceived, 2)});
        ExpectRequestStoreWidths(watch, req);
    }
    EXPECT_EQ(Body(), "ab");
    Step();
    EXPECT_EQ(Body(), "abc");
    // At exactly 500 ms the budget is spent.
    tick = 250;
    arriving = {"d", "e", "f"};
    Step();
    EXPECT_EQ(Body(), "abcde");
    // The budget is compared unsigned: one past the signed maximum is a long budget, not none.
    Plant32(req + kUhrRecvBudgetMs, 0x80000000);
    arriving = {"+"};
    Step();
    EXPECT_EQ(Body(), "abcde+");
    EXPECT_TRUE(arriving.empty());
    // A budget past 16 bits: 300 ms are well within it.
    Plant32(req + kUhrRecvBudgetMs, 0x10100);
    tick = 300;
    arriving = {"1", "2"};
    Step();
    EXPECT_EQ(Body(), "abcde+12");
    EXPECT_TRUE(arriving.empty());
    Plant32(req + kUhrRecvBudgetMs, 500);
    failAt = allocations + 1;
    CallChanging(UpHttpsStateBody_routine, {req},
                 {fentest::At32(req + kUhrError, kUpBufErrorNoMemory), fentest::At32(req + kUhrFinished, 1)});
    // A consume that stops unfinished (a chunk phase it does not know) ends the
    // step at once: no second receive, no clock read after it, the request as it was.
    Plant32(req + kUhrFinished, 0), Plant32(req + kUhrError, 0);
    Plant32(req + kUhrChunked, 1), Plant32(req + kUhrChunkPhase, 7);
    arriving = {"g", "h"};
    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}}, {});
        ExpectRequestStoreWidths(watch, req);
    }
    EXPECT_EQ(arriving, std::vector<std::string>{"h"});
    EXPECT_EQ(CallsTo(ULibMilliseconds_routine.address).size(), 1u) << "the step's start only";

    // A secure body likewise: each block decoded and consumed, then the next received within the budget.
    constexpr u32 kReadHook = 0x0207000C;
    // The read hook's contract: consumes what is there, produces its plaintext (upper case).
    Fake(kReadHook, [](u32* r) {
        const u32 avail = RecompRead32(r[3]), out = fen::StackArg(0), freeCell = fen::StackArg(1);
        for (u32 i = 0; i < avail; i++) RecompWrite8(out + i, static_cast<u8>(RecompRead8(r[2] + i) - 32));
        RecompWrite32(freeCell, avail);
        return 1u;
    });
    Plant32(req + kUhrChunked, 0);
    Plant32(req + kUhrSslMode, 1), Plant32(req + kUhrSslReadHook, kReadHook);
    const std::string before = Body();
    arriving = {"x", "y", "z"};
    Step();
    EXPECT_EQ(Body(), before + "XY") << "two blocks within the 500 ms";
    EXPECT_EQ(arriving, std::vector<std::string>{"z"});
}

// The peer's close ends the body; it is short only below the whole announced length.
TEST_F(UpStateBodyTest, ThePeersCloseIsShortOnlyBelowTheWholeLength) {
    closeAtEnd = true;
    struct Case {
        u32 received, contentLength;
        bool shortBody;
    } cases[] = {{0x10000, 0x10000, false}, {0xFFFF, 0x10000, true}, {0x10000, 0x10001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        Plant32(req + kUhrBodyReceived, c.received);
        Plant32(req + kUhrContentLength, c.contentLength);
        Plant32(req + kUhrFinished, 0);
        Plant32(req + kUhrPeerClosed, 0);
        Plant32(req + kUhrError, 0xA5A50000); // a stored code shows whole
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        std::vector<fentest::ChangedBytes> rows{fentest::At32(req + kUhrFinished, 1),
                                                fentest::At32(req + kUhrPeerClosed, 1)};
        if (c.shortBody) rows.push_back(fentest::At32(req + kUhrError, kUpHttpsErrorShortBody));
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}}, rows);
        ExpectRequestStoreWidths(watch, req);
    }
}

// State 10 over the upper library's real socket wrappers and the peer.
class UpStateBodyIpTest : public UpClientIpTest {
protected:
    static constexpr u32 kProgress = 0x02081000, kFormat = 0x0210B000, kIn = 0x0210C000, kReadHook = 0x0207000C;
    u32 req = 0, clock = 0, port = 1023, seq = 0;

    void SetUp() override {
        UpClientIpTest::SetUp();
        Wr(0x02085384, 0x1F | 1u << 23); // the formatted input's white-space set
        PlantText(kFormat, "%x");
        Wr(kUpHttpsChunkSizeFormatPool, kFormat);
        // The request's progress callback: (request, state, a, b).
        Fake(kProgress, [](u32*) {});
        // ULibMilliseconds is not translated: () -> the clock, 100 ms a call.
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return clock += 100; });
    }
    // Inside Start: a new established non-blocking connection (the stack's
    // next local port) and a request on it in state 10.
    void Open() {
        if (port == 1023) StartLayer();
        const u32 s = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
        Call(ULibSockSetNonBlocking_routine.address, {s, 0});
        Call(ULibSockConnect_routine.address, {s, kPeerAt, 8});
        Receive();
        port++, seq = kPeerIsn + 1;
        req = Create();
        Wr(req + kUhrSocket, s);
        Wr(req + kUhrProgressCallback, kProgress);
        Wr(req + kUhrState, 10);
        EXPECT_EQ(Call(UpBufInit_routine.address, {req, req + kUhrBodyBuf, 2048, 2048}), 1u);
    }
    // The peer sends on this connection (nothing of the console's to acknowledge).
    void Peer(const std::string& data, u32 flags = kTcpPsh | kTcpAckFlag) {
        PeerSends(80, port, seq, kIsn + 1, flags, Text(data));
        seq += static_cast<u32>(data.size()) + ((flags & kTcpFin) ? 1 : 0);
        Receive();
    }
    void Step() { Call(UpHttpsStateBody_routine.address, {req}); }
    std::string Body() { return TextAt(Buf(req, kUhrBodyBuf, kUbData)); }
};

TEST_F(UpStateBodyIpTest, TheBodyEndsAtItsLengthOrWhenThePeerCloses) {
    struct Case {
        const char* what;
        s32 length;
        bool close;
        u32 finished, error;
    } cases[] = {
        {"the announced length", 10, false, 1, 0},
        {"closed before the length", 20, true, 1, kUpHttpsErrorShortBody},
        {"no length: the close ends it", -1, true, 1, 0},
        {"no length, still open", -1, false, 0, 0},
    };
    std::vector<std::string> bodies;
    std::vector<std::vector<u32>> got; // finished, error, blocks before and after
    Start([&] {
        for (const Case& c : cases) {
            Open();
            Wr(req + kUhrContentLength, static_cast<u32>(c.length));
            Peer("hello");
            Peer("world");
            if (c.close) Peer("", kTcpFin | kTcpAckFlag);
            const u32 blocks = static_cast<u32>(live.size());
            Step();
            bodies.push_back(Body());
            got.push_back({Rd(req + kUhrFinished), Rd(req + kUhrError), blocks, static_cast<u32>(live.size())});
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(bodies[i], "helloworld");
        EXPECT_EQ(got[i][0], cases[i].finished);
        EXPECT_EQ(got[i][1], cases[i].error);
        EXPECT_EQ(got[i][3], got[i][2]) << "the receive area is freed";
    }
}

TEST_F(UpStateBodyIpTest, ASecureBodyIsDecodedFromItsRecordsFirst) {
    u32 answer = 1;
    // The read hook's contract: consumes what is there, produces its plaintext (upper case).
    Fake(kReadHook, [this, &answer](u32* r) {
        if (answer != 1) return answer;
        const u32 avail = Rd(r[3]), out = fen::StackArg(0), freeCell = fen::StackArg(1);
        for (u32 i = 0; i < avail; i++) nds->ARM9Write8(out + i, static_cast<u8>(Rd8(r[2] + i) - 32));
        nds->ARM9Write8(out + avail, 0);
        Wr(freeCell, avail);
        return 1u;
    });
    std::vector<std::string> bodies;
    std::vector<u32> kept;
    u32 error = 0;
    PlantText(kIn, "HTTP/1.1 200 OK\r\n\r\n");
    Start([&] {
        Open();
        Wr(req + kUhrSslMode, 1);
        Wr(req + kUhrSslReadHook, kReadHook);
        // Headers were read up to here: the body's text starts at the read position.
        Call(UpBufAppend_routine.address, {req + kUhrRecvBuf, kIn, 0});
        Wr(req + kUhrRecvBuf + kUbReadPos, Buf(req, kUhrRecvBuf, kUbLength));
        for (const char* part : {"secret", "body"}) {
            Peer(part);
            Step();
            bodies.push_back(Body());
            kept.push_back(Buf(req, kUhrRecvBuf, kUbLength) - Buf(req, kUhrRecvBuf, kUbReadPos));
        }
        answer = 3;
        Peer("x");
        Step();
        error = Rd(req + kUhrError);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(bodies, (std::vector<std::string>{"SECRET", "SECRETBODY"}));
    EXPECT_EQ(kept, (std::vector<u32>{6, 4})) << "only the last plaintext is kept past the read position";
    EXPECT_EQ(error, kUpHttpsErrorSsl);
}

} // namespace
} // namespace upclient_test

namespace upclient_test {
namespace {

class UpStatusLineTest : public UpBodyRecvTest {
protected:
    static constexpr u32 kClasses = 0x0210D000;
    void SetUp() override {
        UpBodyRecvTest::SetUp();
        PlantString(kFormat + 16, "HTTP/%d.%d %d%n");
        Plant32(kUpHttpsStatusLineFormatPool, kFormat + 16);
        for (u32 c = 0; c < 128; c++) Put16(kClasses + 2 * c, c == ' ' || (c >= 9 && c <= 13) ? kClibClassSpace : 0);
        Plant32(kClibCharClassTablePool, kClasses);
    }
};

TEST_F(UpStatusLineTest, StatusLinesGiveVersionCodeAndReasonOrAreMalformed) {
    struct Case {
        const char* line;
        u32 result, major, minor, status, reason;
    } cases[] = {
        {"HTTP/1.1 200 OK", 1, 1, 1, 200, 13},
        {"HTTP/1.0 404 \t Not Found", 1, 1, 0, 404, 15},
        {"HTTP/1.1 100 Continue", 1, 1, 1, 100, 13},
        {"HTTP/1.1 599", 1, 1, 1, 599, 12},
        {"HTTP/2.0 302 Found", 1, 2, 0, 302, 13},
        {"HTTP/0.9 200 OK", 0, 0, 0, 0, 0},
        {"HTTP/1.1 99 Low", 0, 0, 0, 0, 0},
        {"HTTP/1.1 600 High", 0, 0, 0, 0, 0},
        {"HTTP/1.1 OK", 0, 0, 0, 0, 0},
        {"ICY 200 OK", 0, 0, 0, 0, 0},
        {"HTTP/-1.1 200 OK", 0, 0, 0, 0, 0}, // the major version is signed
        {"HTTP/1.1 -200 OK", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        req = NewRequest();
        Call(UpBufClear_routine, {req + kUhrRecvBuf});
        PlantString(kIn, c.line);
        Call(UpBufAppend_routine, {req + kUhrRecvBuf, kIn, 0});
        // Every field it may write planted, so that a dropped store shows;
        // a malformed line leaves the parsed fields and ends the request.
        using fentest::At32;
        for (u32 field : {kUhrVersionMajor, kUhrVersionMinor, kUhrStatus, kUhrReasonOffset, kUhrError, kUhrFinished})
            Plant32(req + field, 0xA5A5A5A5);
        EXPECT_EQ(
            CallChanging(UpHttpsParseStatusLine_routine, {req},
                         c.result == 1
                             ? std::vector<fentest::ChangedBytes>{At32(req + kUhrVersionMajor, c.major),
                                                                  At32(req + kUhrVersionMinor, c.minor),
                                                                  At32(req + kUhrStatus, c.status),
                                                                  At32(req + kUhrReasonOffset, c.reason)}
                             : std::vector<fentest::ChangedBytes>{At32(req + kUhrError, kUpHttpsErrorBadResponse),
                                                                  At32(req + kUhrFinished, 1)}),
            c.result);
    }
}

} // namespace
} // namespace upclient_test
