// States 3 and 7 to 9 over the upper library's real socket wrappers and a
// peer on the link: the connect with its poll, the wait for the answer, the
// status line however it arrives, and the header block with interim
// responses, redirects, body length, chunked transfer and early body bytes.
#include <deque>
#include <string>
#include <vector>

#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

class UpResponseTest : public UpClientIpTest {
protected:
    static constexpr u32 kTexts = 0x0210B000, kClasses = 0x0210D000, kProgress = 0x02081000, kProxy = 0x0210E000,
                         kConverter = 0x02081010, kFormatter = 0x02081020;
    u32 req = 0, sock = 0;
    std::vector<u32> states; // the state at each progress call

    void SetUp() override {
        UpClientIpTest::SetUp();
        // Texts, the status line's scan, the white-space classes.
        const std::pair<u32, const char*> texts[] = {{kUpHttpsStatusLineEndPool, "\r\n"},
                                                     {kUpHttpsInterimEndPool, "\r\n"},
                                                     {kUpHttpsBlankLinePool, "\n\n"},
                                                     {kUpHttpsHeaderEndPool, "\r\n\r\n"},
                                                     {kUpHttpsRedirectHeaderPool, "Location:"},
                                                     {kUpHttpsRedirectFormatPool, "http://%s:%d%s"},
                                                     {kUpHttpsLengthHeaderPool, "Content-Length: "},
                                                     {kUpHttpsLengthLimitPool, "4294967295"},
                                                     {kUpHttpsChunkedHeaderPool, "Transfer-Encoding: chunked"},
                                                     {kUpHttpsStatusLineFormatPool, "HTTP/%d.%d %d%n"},
                                                     {kUpHttpsChunkSizeFormatPool, "%x"}};
        u32 at = kTexts;
        for (const auto& [pool, text] : texts) {
            PlantText(at, text);
            Wr(pool, at);
            at += 0x40;
        }
        Wr(0x02085384, 0x1F | 1u << 23); // the formatted input's white-space set
        for (u32 c = 0; c < 128; c++)
            nds->ARM9Write16(kClasses + 2 * c, c == ' ' || (c >= 9 && c <= 13) ? kClibClassSpace : 0);
        Wr(kClibCharClassTablePool, kClasses);
        // The request's progress callback: (request, state).
        Fake(kProgress, [this](u32* r) { states.push_back(r[1]); });
        // The formatted output behind the formatter (a ROM word): the
        // redirect URL's format only.
        Wr(0x02079118, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            EXPECT_EQ(TextAt(r[2]), "http://%s:%d%s");
            const std::string text =
                "http://" + TextAt(Rd(r[3])) + ":" + std::to_string(Rd(r[3] + 4)) + TextAt(Rd(r[3] + 8));
            PlantText(r[0], text);
            return static_cast<u32>(text.size());
        });
        // The decimal converter StrToInt continues at (a ROM word): (text, end 0, base 10).
        Wr(0x0208B370, kConverter);
        Fake(kConverter, [this](u32* r) {
            EXPECT_EQ(r[2], 10u);
            return static_cast<u32>(std::atoll(TextAt(r[0]).c_str()));
        });
        // ULibForwardA is not translated: (socket, option) -> 1.
        Fake(ULibForwardA_routine.address, [](u32*) { return 1u; });
        Wr(kUpHttpsConnectProxyPool, kProxy);
        Wr(kProxy, 0);
    }
    // Inside Start: the non-blocking socket the connect step leaves, established.
    void Open() {
        sock = Connected(false);
        Call(ULibSockSetNonBlocking_routine.address, {sock, 0});
        Receive();
    }
    // Inside Start: a request on the socket (~0: none yet).
    u32 NewRequest(u32 s) {
        const u32 q = Create();
        Wr(q + kUhrSocket, s);
        Wr(q + kUhrProgressCallback, kProgress);
        PlantText(kData, "example.test");
        Wr(q + kUhrHost, kData);
        nds->ARM9Write16(q + kUhrHostPort, 80);
        Wr(q + kUhrHostAddress, kPeerHostAddress);
        EXPECT_EQ(Call(UpBufInit_routine.address, {q, q + kUhrBodyBuf, 2048, 2048}), 1u);
        return q;
    }
    void Run(const fen::Routine& state) { Call(state.address, {req}); }
    std::string Text() { return TextAt(Buf(req, kUhrRecvBuf, kUbData)); }
    // error, socket error, finished
    std::vector<u32> Outcome() { return {Rd(req + kUhrError), Rd(req + kUhrSocketError), Rd(req + kUhrFinished)}; }
    std::vector<u32> SynPorts() {
        std::vector<u32> ports;
        for (const Segment& seg : segments) {
            if (seg.flags == kTcpSyn) ports.push_back(seg.dport);
        }
        return ports;
    }
};

TEST_F(UpResponseTest, TheConnectOpensANonBlockingSocketAndWaitsUntilWritable) {
    std::vector<u32> first, second;
    u32 blocking = 1;
    Start([&] {
        StartLayer();
        req = NewRequest(~0u);
        nds->ARM9Write16(req + kUhrHostPort, 443);
        Wr(req + kUhrSslMode, 1);
        Run(UpHttpsStateConnect_routine);
        sock = Rd(req + kUhrSocket);
        blocking = Rd8(sock + kSockBlocking);
        first = Outcome();
        first.push_back(Rd(req + kUhrState));
        // The peer's SYN+ACK arrives; the next step only polls, and moves on.
        Receive();
        Run(UpHttpsStateConnect_routine);
        second = Outcome();
        second.push_back(Rd(req + kUhrState));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(first, (std::vector<u32>{0, 0, 0, 0})) << "under way: the poll reported nothing yet";
    EXPECT_EQ(second, (std::vector<u32>{0, 0, 0, 4})) << "writable, secure: on to the handshake";
    EXPECT_EQ(blocking, 0u) << "0 sets the non-blocking flag";
    EXPECT_EQ(states, std::vector<u32>{4});
    EXPECT_EQ(SynPorts(), std::vector<u32>{443}) << "one socket, one open";
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].connection, sock);
    EXPECT_EQ(Rd(sock + kIcRemoteAddr), kPeerAddr);
    EXPECT_TRUE(CallsTo(ULibForwardA_routine.address).empty()) << "no throttling";
}

TEST_F(UpResponseTest, TheConnectAddressesTheServerOrAProxy) {
    struct Case {
        const char* what;
        u32 requestProxy, globalProxy, port;
    } cases[] = {{"the server", 0, 0, 8080},
                 {"the request's proxy", 1, 0, 3128},
                 {"the global proxy", 0, 1, 8000},
                 {"the global proxy's word set in its high half alone", 0, 0x02120000, 8000}};
    std::vector<u32> got;
    std::vector<fentest::ArgList> throttled;
    Start([&] {
        StartLayer();
        for (const Case& c : cases) {
            req = NewRequest(~0u);
            nds->ARM9Write16(req + kUhrHostPort, 8080);
            Wr(req + kUhrProxyHost, c.requestProxy ? kData : 0);
            nds->ARM9Write16(req + kUhrProxyPort, 3128);
            Wr(kProxy, c.globalProxy);
            nds->ARM9Write16(kProxy + 0x10, 8000);
            Wr(kUpHttpsConnectProxyPortPool, kProxy + 0x10);
            Wr(req + kUhrRecvThrottle, 1);
            Wr(kProxy + 0x20, 777);
            Wr(kUpHttpsConnectOptionPool, kProxy + 0x20);
            Run(UpHttpsStateConnect_routine);
            throttled.push_back({Rd(req + kUhrSocket), 777});
            Receive();
            Run(UpHttpsStateConnect_routine);
            got.push_back(Rd(req + kUhrState));
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{5, 5, 5, 5}));
    EXPECT_EQ(SynPorts(), (std::vector<u32>{8080, 3128, 8000, 8000}));
    const auto options = CallsTo(ULibForwardA_routine.address);
    ASSERT_EQ(options.size(), 4u);
    for (const auto& call : options) {
        EXPECT_EQ(call.r1, 777u);
    }
    ExpectCallsTo(ULibForwardA_routine, throttled); // (the request's socket, the option word)
}

TEST_F(UpResponseTest, ConnectFailuresFromTheLayerAndThePeer) {
    std::vector<std::vector<u32>> got;
    Start([&] {
        StartLayer();
        // No record for the socket: -49 from the create.
        createResult = Err(-49);
        req = NewRequest(~0u);
        Run(UpHttpsStateConnect_routine);
        got.push_back(Outcome());
        got.back().push_back(Rd(req + kUhrState));
        createResult = 0;
        // The peer refuses: once the open has failed, the poll reports an error.
        refuse = true;
        req = NewRequest(~0u);
        Run(UpHttpsStateConnect_routine);
        for (int i = 0; i < 8 && Rd(req + kUhrFinished) == 0; i++) {
            Receive();
            Run(UpHttpsStateConnect_routine);
        }
        got.push_back(Outcome());
        got.back().push_back(Rd(req + kUhrState));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<std::vector<u32>>{{5, Err(-49), 1, 0}, {6, 0, 1, 0}}));
}

// Failures no socket on the real layer gives here: the non-blocking switch
// refused, a connect failing outright, a poll failing. The wrappers doubled.
class UpConnectDoubledTest : public UpClientTest {
protected:
    static constexpr u32 kSocket = 0x02150000, kProxy = 0x0210E000;
    std::deque<u32> polls; // per poll: result, flags (bit 0 ready, bit 1 error)

    void SetUp() override {
        UpClientTest::SetUp();
        Fake(ULibSockPoll_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            if (polls.size() < 2) return 0u;
            const u32 result = polls.front();
            polls.pop_front();
            const u32 flags = polls.front();
            polls.pop_front();
            for (u32 flag : {r[1], r[2]})
                if (flag) Plant32(flag, result == 1 ? flags & 1 : 0);
            if (r[3]) Plant32(r[3], result == 1 ? flags >> 1 : 0);
            return result;
        });
        Plant32(kUpHttpsConnectProxyPool, kProxy);
        Plant32(kProxy, 0);
    }
    // The one poll a step makes: (socket, readable flag, writable flag, error
    // flag) with the flag it waits for and the error flag two apart words of
    // the step's own frame, the other flag not asked for.
    void ExpectOnePoll(bool forReading) {
        const std::vector<fentest::Call> calls = CallsTo(ULibSockPoll_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        const u32 wanted = forReading ? calls[0].r1 : calls[0].r2, error = calls[0].r3;
        for (u32 flag : {wanted, error}) {
            EXPECT_GE(flag, calls[0].sp);
            EXPECT_LE(flag + 4, kStackTop) << "in the step's frame";
        }
        EXPECT_TRUE(wanted + 4 <= error || error + 4 <= wanted) << "two flags apart";
        ExpectCallsTo(ULibSockPoll_routine, {{kSocket, forReading ? wanted : 0, forReading ? 0 : wanted, error}});
    }
};

TEST_F(UpConnectDoubledTest, ConnectFailures) {
    struct Case {
        const char* what;
        u32 nonBlocking, connect, connectError;
        std::deque<u32> polls;
        u32 error, socketError;
    } cases[] = {
        {"no non-blocking switch", 0, 0, 0, {}, 5, Err(-49)},
        {"the connect fails", 1, ~0u, Err(-40), {}, 6, Err(-40)},
        {"the poll fails", 1, ~0u, Err(-26), {~0u, 0}, 6, Err(-26)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 req = Create();
        Plant32(req + kUhrSocket, ~0u);
        Returns(ULibSockSocket_routine.address, kSocket);
        Returns(ULibSockSetNonBlocking_routine.address, c.nonBlocking);
        Returns(ULibSockConnect_routine.address, c.connect);
        SetSocketError(c.connect == ~0u ? c.connectError : Err(-49));
        polls = c.polls;
        Plant32(req + kUhrError, 0xA5A5A5A5);
        Plant32(req + kUhrSocketError, 0x5A5A5A5A);
        Plant32(req + kUhrFinished, 0xA5A55A5A);
        fentest::callLog.calls.clear();
        // The socket kept, the step ended with both codes; the state stays.
        CallChanging(UpHttpsStateConnect_routine, {req},
                     {fentest::At32(req + kUhrSocket, kSocket), fentest::At32(req + kUhrFinished, 1),
                      fentest::At32(req + kUhrError, c.error), fentest::At32(req + kUhrSocketError, c.socketError)});
        // (domain, type, protocol), then (socket, 0 = non-blocking).
        ExpectCallsTo(ULibSockSocket_routine, {{2, 1, 0}});
        ExpectCallsTo(ULibSockSetNonBlocking_routine, {{kSocket, 0}});
        if (!c.polls.empty()) ExpectOnePoll(false); // the connect waits to write
    }
}

TEST_F(UpConnectDoubledTest, AFailingPollEndsTheWait) {
    const u32 req = Create();
    Plant32(req + kUhrSocket, kSocket);
    Plant32(req + kUhrState, 7);
    polls = {~0u, 0}, SetSocketError(Err(-39));
    Plant32(req + kUhrError, 0xA5A5A5A5);
    Plant32(req + kUhrSocketError, 0x5A5A5A5A);
    Plant32(req + kUhrFinished, 0xA5A55A5A);
    // The state stays; the step ends with the layer's code.
    CallChanging(UpHttpsStateWaitResponse_routine, {req},
                 {fentest::At32(req + kUhrError, 5), fentest::At32(req + kUhrSocketError, Err(-39)),
                  fentest::At32(req + kUhrFinished, 1)});
    ExpectOnePoll(true); // readability only
}

// The status line's receive on doubles: nothing yet and a failed socket
// leave the step at once; a secure request's bytes go to its record buffer,
// a record that does not decrypt ends the request before any search, and
// bytes the record buffer refuses leave before the record layer is asked.
TEST_F(UpConnectDoubledTest, TheStatusLineStepLeavesOnNothingAFailureOrABadRecord) {
    struct Case {
        const char* what;
        u32 recv;
        bool sealed; // the record buffer refuses the append
    } cases[] = {{"nothing now", 1, false},
                 {"the socket failed", 3, false},
                 {"a record that does not decrypt", 0, false},
                 {"the record buffer refuses the bytes", 0, true}};
    const std::string bytes = "HTTP/1.1 2";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrState, 8);
        Plant32(req + kUhrSslMode, 1);
        if (c.sealed) Plant32(req + kUhrSslRecvBuf + kUbSealed, 1);
        // (request, area, length word) -> 0 bytes in, 1 nothing now, 2 closed, 3 failed.
        Fake(UpHttpsRecv_routine.address, [&](u32* r) {
            EXPECT_EQ(r[1], r[2] + 4) << "the area follows its length word";
            EXPECT_EQ(Peek32(r[2]), kUpHttpsStatusAreaBytes);
            if (c.recv == 0) {
                PlantString(r[1], bytes);
                Plant32(r[2], static_cast<u32>(bytes.size()));
            }
            return c.recv;
        });
        Returns(UpHttpsSslReceive_routine.address, 0);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        CallOnRequest(UpHttpsStateStatusLine_routine, req, {req});
        std::vector<fentest::ChangedBytes> rows;
        if (c.recv == 0 && !c.sealed)
            rows = watch.AsLeftWithin({{req + kUhrSslRecvBuf, req + kUhrSslRecvBuf + 36}}) +
                   std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrFinished, 1),
                                                      fentest::At32(req + kUhrError, kUpHttpsErrorSsl)};
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}}, rows);
        ExpectRequestStoreWidths(watch, req);
        std::vector<fentest::CallRow> calls{{UpHttpsRecv_routine.address, {req}}};
        if (c.recv == 0 && !c.sealed) {
            calls.push_back({UpHttpsSslReceive_routine.address, {req}});
            const u32 data = Peek32(req + kUhrSslRecvBuf + kUbData);
            EXPECT_EQ(Peek32(req + kUhrSslRecvBuf + kUbLength), bytes.size());
            const std::vector<u8> got = Bytes(data, 10);
            EXPECT_EQ(std::string(got.begin(), got.end()), bytes);
            EXPECT_EQ(Peek32(req + kUhrRecvBuf + kUbLength), 0u) << "no plaintext taken";
        }
        ExpectCallList(calls);
    }
}

TEST_F(UpResponseTest, TheWaitEndsWhenTheAnswerIsReadable) {
    std::vector<std::vector<u32>> got; // state, error, socket error, finished
    constexpr u32 kState7 = 0x5A5A0007;
    auto wait = [&](u32 s) {
        req = NewRequest(s);
        // Both words planted past 16 bits: what the wait stores goes in whole.
        Wr(req + kUhrState, kState7);
        Wr(req + kUhrSocketError, 0x5A5A5A5A);
        Run(UpHttpsStateWaitResponse_routine);
        got.push_back({Rd(req + kUhrState), Rd(req + kUhrError), Rd(req + kUhrSocketError), Rd(req + kUhrFinished)});
    };
    Start([&] {
        Open();
        wait(sock); // nothing yet
        PeerData("HTTP");
        wait(sock);       // readable
        wait(0x0210F000); // no socket: the poll counts it, with neither flag set
        // A refused open: the poll's error condition.
        refuse = true;
        const u32 refused = Call(ULibSockSocket_routine.address, {2, kSockTypeStream, 0});
        Call(ULibSockConnect_routine.address, {refused, kPeerAt, 8});
        wait(refused);
        for (int i = 0; i < 8 && got.back()[3] == 0; i++) {
            Receive();
            got.pop_back();
            wait(refused);
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(
        got,
        (std::vector<std::vector<u32>>{
            {kState7, 0, 0x5A5A5A5A, 0}, {8, 0, 0x5A5A5A5A, 0}, {kState7, 0, 0x5A5A5A5A, 0}, {kState7, 5, 0, 1}}));
}

TEST_F(UpResponseTest, TheStatusLineIsParsedOnceItsLineEndHasArrived) {
    std::vector<u32> first;
    std::string firstText;
    struct Case {
        const char* what;
        std::string text;
        u32 expectContinue, state, error, socketError;
    } cases[] = {
        {"a 100 the body waits for", "HTTP/1.1 100 Continue\r\n\r\n", 0x10001, 6, 0, 0}, // any nonzero flag
        {"a 100 nothing waits for", "HTTP/1.1 100 Continue\r\n\r\n", 0, 9, 0, 0},
        {"malformed", "HTTP/0.9 200 OK\r\n", 0, 8, 7, 0},
        {"nothing more yet", "HTTP/1.1 200 OK", 0, 8, 0, 0},
    };
    std::vector<std::vector<u32>> got; // state, error, socket error, finished, receive length, expect-continue
    std::vector<u32> closed;
    // The state planted past 16 bits: a step's new state is stored whole.
    constexpr u32 kState8 = 0x5A5A0008;
    Start([&] {
        Open();
        req = NewRequest(sock);
        Wr(req + kUhrState, kState8);
        PeerData("HTTP/1.1 20");
        Run(UpHttpsStateStatusLine_routine);
        first.push_back(Rd(req + kUhrState));
        PeerData("0 OK\r\nServer: x\r\n");
        Wr(req + kUhrHeaderOffset, 0x5A5A0000); // an earlier answer's offset: the new one is stored whole
        Run(UpHttpsStateStatusLine_routine);
        for (u32 v : {Rd(req + kUhrState), Rd(req + kUhrStatus), Rd(req + kUhrHeaderOffset)}) first.push_back(v);
        firstText = Text();
        for (const Case& c : cases) {
            req = NewRequest(sock);
            Wr(req + kUhrState, kState8);
            Wr(req + kUhrExpectContinue, c.expectContinue);
            PeerData(c.text);
            {
                // Of the request, the state, the outcome and what the parse
                // reads off; the receive buffer's own fields as left.
                fentest::MemoryWatch watch = WatchMemory();
                Run(UpHttpsStateStatusLine_routine);
                std::vector<fentest::ChangedBytes> rows =
                    watch.AsLeftWithin(
                        {{req + kUhrRecvBuf, req + kUhrRecvBuf + 36}, {req + kUhrVersionMajor, req + kUhrFinished}}) +
                    std::vector<fentest::ChangedBytes>{
                        fentest::At32(req + kUhrState, c.state == 8 ? kState8 : c.state)};
                if (c.error != 0)
                    rows =
                        rows + std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrError, c.error),
                                                                  fentest::At32(req + kUhrSocketError, c.socketError),
                                                                  fentest::At32(req + kUhrFinished, 1)};
                if (c.state == 6) rows.push_back(fentest::At32(req + kUhrExpectContinue, 0));
                watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}}, rows);
            }
            got.push_back({Rd(req + kUhrState), Rd(req + kUhrError), Rd(req + kUhrSocketError),
                           Rd(req + kUhrFinished), Buf(req, kUhrRecvBuf, kUbLength), Rd(req + kUhrExpectContinue)});
        }
        // The last request has "HTTP/1.1 200 OK" and waits for its line end;
        // the peer closes instead. A close leaves no code of its own: the
        // word's stale value is what the request records.
        Wr(kULibState + kUssLastError, ulib_test::kStale);
        PeerData("", kTcpFin | kTcpAckFlag);
        Run(UpHttpsStateStatusLine_routine);
        closed = Outcome();
        closed.push_back(Rd(req + kUhrState));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(first, (std::vector<u32>{kState8, 9, 200, 17}));
    EXPECT_EQ(firstText, "HTTP/1.1 200 OK") << "cut at the line end";
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(got[i][0], c.state == 8 ? kState8 : c.state);
        EXPECT_EQ((std::vector<u32>{got[i][1], got[i][2], got[i][3]}),
                  (std::vector<u32>{c.error, c.socketError, c.error ? 1u : 0u}));
        if (c.state == 6) {
            EXPECT_EQ(got[i][4], 0u);
            EXPECT_EQ(got[i][5], 0u);
        }
    }
    EXPECT_EQ(closed, (std::vector<u32>{7, ulib_test::kStale, 1, kState8}));
}

class UpHeaderTest : public UpResponseTest {
protected:
    // Inside Start, on the open socket: the status line as state 8 leaves it.
    void Answer(const std::string& statusLine) {
        req = NewRequest(sock);
        Wr(req + kUhrState, 8);
        PeerData(statusLine + "\r\n");
        Run(UpHttpsStateStatusLine_routine);
        EXPECT_EQ(Rd(req + kUhrState), 9u);
        states.clear();
    }
    // Each part arrives, then the header step runs.
    void Header(const std::vector<std::string>& rest) {
        for (const std::string& part : rest) {
            PeerData(part);
            Run(UpHttpsStateHeader_routine);
        }
    }
    std::string Body() { return TextAt(Buf(req, kUhrBodyBuf, kUbData)); }
};

TEST_F(UpHeaderTest, TheHeaderBlockSetsLengthAndCodingAndPassesEarlyBodyBytesOn) {
    struct Case {
        const char* what;
        std::vector<std::string> rest;
        u32 mode, state, finished, contentLength, chunked;
        std::string body;
    } cases[] = {
        {"a length and the body with it", {"Content-Length: 5\r\n\r\nhel", "lo"}, 0, 10, 0, 5, 0, "hel"},
        {"in two receives", {"Server: x\r\nContent-", "Length: 3\r\n\r\n"}, 0, 10, 0, 3, 0, ""},
        {"a length of 0", {"Content-Length: 0\r\n\r\n"}, 0, 10, 1, 0, 0, ""},
        {"chunked", {"Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"}, 0, 10, 0, ~0u, 1, "abc"},
        {"no body expected", {"Content-Length: 5\r\n\r\n"}, 3, 9, 1, 5, 0, ""},
        {"the longest length accepted", {"Content-Length: 999999999\r\n\r\n"}, 0, 10, 0, 999999999, 0, ""},
        {"a bare LF blank line, odd text", {"\nContent-Length: 3\n\n"}, 0, 10, 0, 3, 0, ""},
    };
    Start([&] {
        Open();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Answer("HTTP/1.1 200 OK");
            Wr(req + kUhrMode, c.mode);
            Wr(req + kUhrChunkRemaining, 7);
            // The decoder's phase left over in both halves: a chunked head resets it whole.
            Wr(req + kUhrChunkPhase, 0x00020002);
            const size_t blocks = live.size();
            Header(std::vector<std::string>(c.rest.begin(), c.rest.end() - 1));
            PeerData(c.rest.back());
            {
                // Of the request, the state, the length and coding and the
                // end read off the block; the buffers', the chunk decoder's
                // and the count's own fields as left.
                fentest::MemoryWatch watch = WatchMemory();
                Run(UpHttpsStateHeader_routine);
                std::vector<fentest::ChangedBytes> rows =
                    watch.AsLeftWithin({{req + kUhrRecvBuf, req + kUhrBodyKept},
                                        {req + kUhrBodyReceived, req + kUhrContentLength},
                                        {req + kUhrChunkLine, req + kUhrStepBusy}}) +
                    std::vector<fentest::ChangedBytes>{fentest::At32(req + kUhrState, c.state),
                                                       fentest::At32(req + kUhrContentLength, c.contentLength),
                                                       fentest::At32(req + kUhrChunked, c.chunked)};
                if (c.finished != 0) rows.push_back(fentest::At32(req + kUhrFinished, 1));
                watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}}, rows);
            }
            EXPECT_EQ(live.size(), blocks) << "the receive area is freed";
            EXPECT_EQ(Rd(req + kUhrState), c.state);
            EXPECT_EQ(Rd(req + kUhrFinished), c.finished);
            EXPECT_EQ(Rd(req + kUhrContentLength), c.contentLength);
            EXPECT_EQ(Rd(req + kUhrChunked), c.chunked);
            if (c.chunked) {
                EXPECT_EQ(Body(), "abc") << "decoded from reset chunk fields";
            } else {
                EXPECT_EQ(Body(), c.body);
            }
            EXPECT_EQ(Rd(req + kUhrError), 0u);
            // State 10 is entered without a notice: the only one is the delivery's.
            EXPECT_EQ(states, c.body.empty() && !c.chunked ? std::vector<u32>{} : std::vector<u32>{10});
        }
    });
    ASSERT_TRUE(ended);
}

TEST_F(UpHeaderTest, IncompleteBlocksWaitOrFailAndLengthsPastTheLimitFail) {
    std::vector<std::vector<u32>> tooLarge, belowLimit;
    std::vector<u32> waiting, closed;
    size_t blocks = 0, blocksWaiting = 0;
    Start([&] {
        Open();
        for (const char* value : {"4294967295", "4294967296", "12345678901"}) {
            Answer("HTTP/1.1 200 OK");
            Wr(req + kUhrChunked, 0xA5A5A5A5); // a refused length ends the header there: left as it was
            Header({std::string("Content-Length: ") + value + "\r\n\r\n"});
            tooLarge.push_back(Outcome());
            tooLarge.back().push_back(Rd(req + kUhrChunked));
        }
        // Ten digits below the limit's: the digit comparison says less, so the length is taken.
        for (const char* value : {"4294967294", "1999999999"}) {
            Answer("HTTP/1.1 200 OK");
            Header({std::string("Content-Length: ") + value + "\r\n\r\n"});
            belowLimit.push_back(Outcome());
            belowLimit.back().push_back(Rd(req + kUhrContentLength));
        }
        Answer("HTTP/1.1 200 OK");
        blocks = live.size();
        Header({"Server: x\r\n"});
        blocksWaiting = live.size();
        waiting = Outcome();
        waiting.push_back(Rd(req + kUhrState));
        // The peer closes mid-block; a close leaves no code of its own, so
        // the word's stale value is what the request records.
        Wr(kULibState + kUssLastError, ulib_test::kStale);
        PeerData("", kTcpFin | kTcpAckFlag);
        Run(UpHttpsStateHeader_routine);
        closed = Outcome();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(tooLarge, (std::vector<std::vector<u32>>(3, {kUpHttpsErrorLengthTooLarge, 0, 1, 0xA5A5A5A5})));
    EXPECT_EQ(belowLimit, (std::vector<std::vector<u32>>{{0, 0, 0, 0xFFFFFFFE}, {0, 0, 0, 1999999999}}));
    EXPECT_EQ(blocksWaiting, blocks) << "the receive area is freed while waiting";
    EXPECT_EQ(waiting, (std::vector<u32>{0, 0, 0, 9}));
    EXPECT_EQ(closed, (std::vector<u32>{kUpHttpsErrorBadResponse, ulib_test::kStale, 1}));
}

TEST_F(UpHeaderTest, InterimResponsesGoBackToTheStatusLine) {
    struct Case {
        const char* what;
        std::string rest;
        u32 expectContinue, state;
        std::string left;
        u32 readPos; // the cut's when bytes follow it; an emptied buffer's 0
    } cases[] = {{"an empty block", "\r\nHTTP/1.1 200 OK\r\n", 0, 8, "HTTP/1.1 200 OK\r\n", 24},
                 {"four bytes after", "\r\nABCD", 1, 6, "ABCD", 24},
                 {"a header, nothing after", "X: 1\r\n\r\n", 0, 8, "", 0},
                 {"the body waits for it", "\r\n", 1, 6, "", 0}};
    Start([&] {
        Open();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Answer("HTTP/1.1 100 Continue");
            Wr(req + kUhrExpectContinue, c.expectContinue);
            Header({c.rest});
            EXPECT_EQ(Rd(req + kUhrState), c.state);
            EXPECT_EQ(states, std::vector<u32>{c.state});
            EXPECT_EQ(Text(), c.left);
            EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), c.left.size());
            EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbReadPos), c.readPos);
            EXPECT_EQ(Rd(req + kUhrExpectContinue), 0u);
        }
    });
    ASSERT_TRUE(ended);
}

TEST_F(UpHeaderTest, RedirectsLeaveTheirTargetForTheRestart) {
    struct Case {
        const char* what;
        std::string header;
        u32 count;
        std::string url;
        u32 error;
        u32 port = 80, size = 0; // the allocation for a path on the same server: host, target and 14
    } cases[] = {{"a path on the same server", "Location: /next?a=1\r\n", 0, "http://example.test:80/next?a=1", 0, 80,
                  12 + 9 + 14},
                 {"another server", "Location:  https://other.test/x \r\n", 10, "https://other.test/x", 0},
                 {"one redirect too many", "Location: /next\r\n", 11, "", kUpHttpsErrorTooManyRedirects},
                 // The target starts right after the colon; the port is a whole halfword.
                 {"a path with no space before it, on port 8080", "Location:/b\r\n", 0, "http://example.test:8080/b",
                  0, 8080, 12 + 2 + 14}};
    Start([&] {
        Open();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Answer("HTTP/1.1 302 Found");
            Wr(req + kUhrRedirectCount, c.count);
            nds->ARM9Write16(req + kUhrHostPort, static_cast<u16>(c.port));
            Header({c.header + "\r\n"});
            EXPECT_EQ(Rd(req + kUhrState), 9u);
            const u32 url = Rd(req + kUhrRedirectUrl);
            EXPECT_EQ(url ? TextAt(url) : "", c.url);
            if (url && c.size != 0) {
                EXPECT_EQ(Size(url), c.size) << "host, target and 14";
            }
            EXPECT_EQ(Rd(req + kUhrError), c.error);
        }
        nds->ARM9Write16(req + kUhrHostPort, 80);
        // A redirect status without the header is read like any other answer.
        Answer("HTTP/1.1 304 Not Modified");
        Header({"Content-Length: 0\r\n\r\n"});
        EXPECT_EQ(Rd(req + kUhrRedirectUrl), 0u);
        EXPECT_EQ(Rd(req + kUhrState), 10u);
        EXPECT_EQ(Rd(req + kUhrFinished), 1u);
        // Nor is a Location header under a status outside 300 to 399.
        Answer("HTTP/1.1 200 OK");
        Header({"Location: /a\r\nContent-Length: 0\r\n\r\n"});
        EXPECT_EQ(Rd(req + kUhrRedirectUrl), 0u);
        EXPECT_EQ(Rd(req + kUhrState), 10u);
        // No memory for the receive area or the target: error 1.
        for (u32 nth : {1u, 2u}) {
            Answer("HTTP/1.1 302 Found");
            failAt = allocations + static_cast<int>(nth);
            Header({"Location: /a\r\n\r\n"});
            failAt = 0;
            EXPECT_EQ(Outcome(), (std::vector<u32>{kUpBufErrorNoMemory, 0, 1}));
            // What the failed step left unread goes, for the next answer.
            Call(ULibSockRecv_routine.address, {sock, kData + 0x100, 0x100, 0});
        }
    });
    ASSERT_TRUE(ended);
}

} // namespace
} // namespace upclient_test
