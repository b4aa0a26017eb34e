// States 3 and 7 to 9 over a socket the test plays (through the real receive
// and send routines): the connect with its poll, the wait for the answer,
// the status line however it arrives, and the header block with interim
// responses, redirects, body length, chunked transfer and early body bytes.
#include <deque>

#include "game/overlays/ov00/upclient/tests/upclient_fixture.h"

namespace upclient_test {
namespace {

class UpResponseTest : public UpClientTest {
protected:
    static constexpr u32 kSocket = 0x02150000, kTexts = 0x0210A000, kClasses = 0x0210D000, kProgress = 0x02081000,
                         kProxy = 0x0210E000, kConverter = 0x02081010, kFormatter = 0x02081020;
    u32 req = 0;
    std::deque<std::string> arriving; // one per receive; then nothing now, or the peer closes
    bool closeAtEnd = false;
    std::deque<u32> polls;   // per poll: result, flags (bit 0 ready, bit 1 error)
    std::vector<u32> states; // the state at each progress call

    void SetUp() override {
        UpClientTest::SetUp();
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
            PlantString(at, text);
            Plant32(pool, at);
            at += 0x40;
        }
        Plant32(0x02085384, 0x1F | 1u << 23); // the formatted input's white-space set
        for (u32 c = 0; c < 128; c++) Put16(kClasses + 2 * c, c == ' ' || (c >= 9 && c <= 13) ? kClibClassSpace : 0);
        Plant32(kClibCharClassTablePool, kClasses);
        Fake(kProgress, [this](u32* r) { states.push_back(r[1]); });
        SetSocketError(static_cast<u32>(-6));
        Fake(ULibSockRecv_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            if (arriving.empty()) return closeAtEnd ? 0u : ~0u;
            const std::string s = arriving.front();
            arriving.pop_front();
            EXPECT_LE(s.size(), r[2]);
            PlantString(r[1], s);
            return static_cast<u32>(s.size());
        });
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
        // The formatted output behind the formatter: the redirect URL's format only.
        Plant32(0x02079118, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            EXPECT_EQ(String(r[2]), "http://%s:%d%s");
            const std::string text = "http://" + String(RecompRead32(r[3])) + ":" +
                                     std::to_string(RecompRead32(r[3] + 4)) + String(RecompRead32(r[3] + 8));
            PlantString(r[0], text);
            return static_cast<u32>(text.size());
        });
        // The decimal converter StrToInt continues at (text, end 0, base 10).
        Plant32(0x0208B370, kConverter);
        Fake(kConverter, [this](u32* r) {
            EXPECT_EQ(r[2], 10u);
            return static_cast<u32>(std::atoll(String(r[0]).c_str()));
        });
        Plant32(kUpHttpsConnectProxyPool, kProxy);
        Plant32(kProxy, 0);
        req = NewRequest();
    }
    u32 NewRequest() {
        const u32 q = Create();
        Plant32(q + kUhrSocket, kSocket);
        Plant32(q + kUhrProgressCallback, kProgress);
        PlantString(kData, "example.test");
        Plant32(q + kUhrHost, kData);
        Put16(q + kUhrHostPort, 80);
        EXPECT_EQ(Call(UpBufInit_routine, {q, q + kUhrBodyBuf, 2048, 2048}).r0, 1u);
        return q;
    }
    void Run(const fen::Routine& state) { Call(state, {req}); }
    std::string Text() { return String(Buf(req, kUhrRecvBuf, kUbData)); }
    void Expect(u32 error, u32 socketError, u32 finished) {
        EXPECT_EQ(Peek32(req + kUhrError), error);
        EXPECT_EQ(Peek32(req + kUhrSocketError), socketError);
        EXPECT_EQ(Peek32(req + kUhrFinished), finished);
    }
};

TEST_F(UpResponseTest, TheConnectOpensANonBlockingSocketAndWaitsUntilWritable) {
    Plant32(req + kUhrSocket, ~0u);
    Plant32(req + kUhrHostAddress, 0x0100007F);
    Put16(req + kUhrHostPort, 443);
    Plant32(req + kUhrSslMode, 1);
    Returns(ULibSockSocket_routine.address, kSocket);
    Returns(ULibSockSetNonBlocking_routine.address, 1);
    Returns(ULibSockConnect_routine.address, ~0u); // under way: -6
    Run(UpHttpsStateConnect_routine);
    ASSERT_EQ(CallsTo(ULibSockSocket_routine.address).size(), 1u);
    const auto socket = CallsTo(ULibSockSocket_routine.address)[0];
    EXPECT_EQ(std::vector<u32>({socket.r0, socket.r1, socket.r2}), std::vector<u32>({2, 1, 0}));
    EXPECT_EQ(CallsTo(ULibSockSetNonBlocking_routine.address).at(0).r1, 0u) << "0 sets the non-blocking flag";
    EXPECT_TRUE(CallsTo(ULibForwardA_routine.address).empty()) << "no throttling";
    const auto connect = CallsTo(ULibSockConnect_routine.address).at(0);
    EXPECT_EQ(connect.r2, 8u);
    EXPECT_EQ(Peek32(req + kUhrState), 0u) << "the poll reported nothing yet";
    Expect(0, 0, 0);
    // The next step only polls, and moves on once the socket is writable.
    polls = {1, 1};
    Run(UpHttpsStateConnect_routine);
    EXPECT_EQ(CallsTo(ULibSockSocket_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(req + kUhrState), 4u);
    EXPECT_EQ(states, std::vector<u32>{4});
}

TEST_F(UpResponseTest, TheConnectAddressesTheServerOrAProxy) {
    struct Case {
        const char* what;
        u32 requestProxy, globalProxy, port;
    } cases[] = {{"the server", 0, 0, 8080}, {"the request's proxy", 1, 0, 3128}, {"the global proxy", 0, 1, 8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = NewRequest();
        Plant32(req + kUhrSocket, ~0u);
        Plant32(req + kUhrHostAddress, 0x0A00A8C0);
        Put16(req + kUhrHostPort, 8080);
        Plant32(req + kUhrProxyHost, c.requestProxy ? kData : 0);
        Put16(req + kUhrProxyPort, 3128);
        Plant32(kProxy, c.globalProxy);
        Put16(kProxy + 0x10, 8000);
        Plant32(kUpHttpsConnectProxyPortPool, kProxy + 0x10);
        Plant32(req + kUhrRecvThrottle, 1);
        Plant32(kProxy + 0x20, 777);
        Plant32(kUpHttpsConnectOptionPool, kProxy + 0x20);
        Returns(ULibForwardA_routine.address, 1);
        Returns(ULibSockSocket_routine.address, kSocket);
        Returns(ULibSockSetNonBlocking_routine.address, 1);
        Fake(ULibSockConnect_routine.address, [&](u32* r) {
            EXPECT_EQ(Bytes(r[1], 8), std::vector<u8>({0, 2, static_cast<u8>(c.port >> 8), static_cast<u8>(c.port),
                                                       0xC0, 0xA8, 0x00, 0x0A}));
            return 0u;
        });
        polls = {1, 1};
        Run(UpHttpsStateConnect_routine);
        EXPECT_EQ(Peek32(req + kUhrState), 5u) << "connected at once: still polled, then on";
        EXPECT_EQ(CallsTo(ULibForwardA_routine.address).back().r1, 777u);
    }
}

TEST_F(UpResponseTest, ConnectFailures) {
    struct Case {
        const char* what;
        u32 socket, nonBlocking, connect, connectError;
        std::deque<u32> polls;
        u32 error, socketError;
    } cases[] = {
        {"no socket", ~0u, 1, 0, 0, {}, 5, static_cast<u32>(-49)},
        {"no non-blocking switch", kSocket, 0, 0, 0, {}, 5, static_cast<u32>(-49)},
        {"the connect fails", kSocket, 1, ~0u, static_cast<u32>(-40), {}, 6, static_cast<u32>(-40)},
        {"the poll fails", kSocket, 1, ~0u, static_cast<u32>(-26), {~0u, 0}, 6, static_cast<u32>(-26)},
        {"the poll reports an error", kSocket, 1, 0, 0, {1, 3}, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = NewRequest();
        Plant32(req + kUhrSocket, ~0u);
        Returns(ULibSockSocket_routine.address, c.socket);
        Returns(ULibSockSetNonBlocking_routine.address, c.nonBlocking);
        Returns(ULibSockConnect_routine.address, c.connect);
        SetSocketError(c.connect == ~0u ? c.connectError : static_cast<u32>(-49));
        polls = c.polls;
        Run(UpHttpsStateConnect_routine);
        Expect(c.error, c.socketError, 1);
        EXPECT_EQ(Peek32(req + kUhrState), 0u);
    }
}

TEST_F(UpResponseTest, TheWaitEndsWhenTheAnswerIsReadable) {
    struct Case {
        const char* what;
        std::deque<u32> polls;
        u32 state, error, socketError;
    } cases[] = {{"nothing yet", {0, 0}, 7, 0, 0},
                 {"readable", {1, 1}, 8, 0, 0},
                 {"the poll fails", {~0u, 0}, 7, 5, static_cast<u32>(-39)},
                 {"an error condition", {1, 3}, 7, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = NewRequest();
        Plant32(req + kUhrState, 7);
        polls = c.polls, SetSocketError(static_cast<u32>(-39));
        Run(UpHttpsStateWaitResponse_routine);
        EXPECT_EQ(Peek32(req + kUhrState), c.state);
        Expect(c.error, c.socketError, c.error ? 1 : 0);
    }
    EXPECT_TRUE(CallsTo(ULibSockPoll_routine.address).back().r2 == 0) << "readability only";
}

TEST_F(UpResponseTest, TheStatusLineIsParsedOnceItsLineEndHasArrived) {
    Plant32(req + kUhrState, 8);
    arriving = {"HTTP/1.1 20", "0 OK\r\nServer: x\r\n"};
    Run(UpHttpsStateStatusLine_routine);
    EXPECT_EQ(Peek32(req + kUhrState), 8u);
    Run(UpHttpsStateStatusLine_routine);
    EXPECT_EQ(Peek32(req + kUhrState), 9u);
    EXPECT_EQ(Peek32(req + kUhrStatus), 200u);
    EXPECT_EQ(Peek32(req + kUhrHeaderOffset), 17u);
    EXPECT_EQ(Text(), "HTTP/1.1 200 OK") << "cut at the line end";
    EXPECT_EQ(states, std::vector<u32>{9});
    EXPECT_EQ(CallsTo(ULibSockRecv_routine.address).back().r2, 1023u) << "a 1024-byte area";

    struct Case {
        const char* what;
        std::string text;
        bool close;
        u32 expectContinue, state, error, socketError;
    } cases[] = {
        {"a 100 the body waits for", "HTTP/1.1 100 Continue\r\n\r\n", false, 1, 6, 0, 0},
        {"a 100 nothing waits for", "HTTP/1.1 100 Continue\r\n\r\n", false, 0, 9, 0, 0},
        {"closed before the line end", "HTTP/1.1 200 OK", true, 0, 8, 7, static_cast<u32>(-56)},
        {"nothing more yet", "HTTP/1.1 200 OK", false, 0, 8, 0, 0},
        {"malformed", "HTTP/0.9 200 OK\r\n", false, 0, 8, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = NewRequest();
        Plant32(req + kUhrState, 8);
        Plant32(req + kUhrExpectContinue, c.expectContinue);
        arriving = {c.text}, closeAtEnd = c.close, SetSocketError(static_cast<u32>(-56));
        Run(UpHttpsStateStatusLine_routine);
        if (c.close) Run(UpHttpsStateStatusLine_routine);
        closeAtEnd = false, SetSocketError(static_cast<u32>(-6));
        EXPECT_EQ(Peek32(req + kUhrState), c.state);
        Expect(c.error, c.socketError, c.error ? 1 : 0);
        if (c.state == 6) {
            EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), 0u);
            EXPECT_EQ(Peek32(req + kUhrExpectContinue), 0u);
        }
    }
}

class UpHeaderTest : public UpResponseTest {
protected:
    // The status line as state 8 leaves it, then the rest as received.
    void Answer(const std::string& statusLine, const std::vector<std::string>& rest) {
        req = NewRequest();
        Plant32(req + kUhrState, 8);
        arriving = {statusLine + "\r\n"};
        Run(UpHttpsStateStatusLine_routine);
        ASSERT_EQ(Peek32(req + kUhrState), 9u);
        arriving.assign(rest.begin(), rest.end());
        states.clear();
    }
    std::string Body() { return String(Buf(req, kUhrBodyBuf, kUbData)); }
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer("HTTP/1.1 200 OK", c.rest);
        Plant32(req + kUhrMode, c.mode);
        Plant32(req + kUhrChunkRemaining, 7);
        const size_t blocks = live.size();
        for (size_t i = 0; i < c.rest.size(); i++) Run(UpHttpsStateHeader_routine);
        EXPECT_EQ(live.size(), blocks) << "the receive area is freed";
        EXPECT_EQ(Peek32(req + kUhrState), c.state);
        EXPECT_EQ(Peek32(req + kUhrFinished), c.finished);
        EXPECT_EQ(Peek32(req + kUhrContentLength), c.contentLength);
        EXPECT_EQ(Peek32(req + kUhrChunked), c.chunked);
        if (c.chunked)
            EXPECT_EQ(Body(), "abc") << "decoded from reset chunk fields";
        else
            EXPECT_EQ(Body(), c.body);
        EXPECT_EQ(Peek32(req + kUhrError), 0u);
        // State 10 is entered without a notice: the only one is the delivery's.
        EXPECT_EQ(states, c.body.empty() && !c.chunked ? std::vector<u32>{} : std::vector<u32>{10});
    }
}

TEST_F(UpHeaderTest, IncompleteBlocksWaitOrFailAndLengthsPastTheLimitFail) {
    Answer("HTTP/1.1 200 OK", {"Server: x\r\n"});
    const size_t blocks = live.size();
    Run(UpHttpsStateHeader_routine);
    EXPECT_EQ(live.size(), blocks) << "the receive area is freed while waiting";
    EXPECT_EQ(Peek32(req + kUhrState), 9u);
    Expect(0, 0, 0);
    closeAtEnd = true, SetSocketError(static_cast<u32>(-56));
    Run(UpHttpsStateHeader_routine);
    Expect(kUpHttpsErrorBadResponse, static_cast<u32>(-56), 1);
    closeAtEnd = false;
    for (const char* value : {"4294967295", "4294967296", "12345678901"}) {
        SCOPED_TRACE(value);
        Answer("HTTP/1.1 200 OK", {std::string("Content-Length: ") + value + "\r\n\r\n"});
        Run(UpHttpsStateHeader_routine);
        Expect(kUpHttpsErrorLengthTooLarge, 0, 1);
    }
}

TEST_F(UpHeaderTest, InterimResponsesGoBackToTheStatusLine) {
    struct Case {
        const char* what;
        std::vector<std::string> rest;
        u32 expectContinue, state;
        std::string left;
    } cases[] = {{"an empty block", {"\r\nHTTP/1.1 200 OK\r\n"}, 0, 8, "HTTP/1.1 200 OK\r\n"},
                 {"a header, nothing after", {"X: 1\r\n\r\n"}, 0, 8, ""},
                 {"the body waits for it", {"\r\n"}, 1, 6, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer("HTTP/1.1 100 Continue", c.rest);
        Plant32(req + kUhrExpectContinue, c.expectContinue);
        Run(UpHttpsStateHeader_routine);
        EXPECT_EQ(Peek32(req + kUhrState), c.state);
        EXPECT_EQ(states, std::vector<u32>{c.state});
        EXPECT_EQ(Text(), c.left);
        EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), c.left.size());
        EXPECT_EQ(Peek32(req + kUhrExpectContinue), 0u);
    }
}

TEST_F(UpHeaderTest, RedirectsLeaveTheirTargetForTheRestart) {
    struct Case {
        const char* what;
        std::string header;
        u32 count;
        std::string url;
        u32 error;
    } cases[] = {{"a path on the same server", "Location: /next?a=1\r\n", 0, "http://example.test:80/next?a=1", 0},
                 {"another server", "Location:  https://other.test/x \r\n", 10, "https://other.test/x", 0},
                 {"one redirect too many", "Location: /next\r\n", 11, "", kUpHttpsErrorTooManyRedirects}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer("HTTP/1.1 302 Found", {c.header + "\r\n"});
        Plant32(req + kUhrRedirectCount, c.count);
        Run(UpHttpsStateHeader_routine);
        EXPECT_EQ(Peek32(req + kUhrState), 9u);
        const u32 url = Peek32(req + kUhrRedirectUrl);
        EXPECT_EQ(url ? String(url) : "", c.url);
        if (url && c.url[7] == 'e') {
            EXPECT_EQ(Size(url), 12u + 9 + 14) << "host, target and 14";
        }
        EXPECT_EQ(Peek32(req + kUhrError), c.error);
    }
    // A redirect status without the header is read like any other answer.
    Answer("HTTP/1.1 304 Not Modified", {"Content-Length: 0\r\n\r\n"});
    Run(UpHttpsStateHeader_routine);
    EXPECT_EQ(Peek32(req + kUhrRedirectUrl), 0u);
    EXPECT_EQ(Peek32(req + kUhrState), 10u);
    EXPECT_EQ(Peek32(req + kUhrFinished), 1u);
    // No memory for the receive area or the target: error 1.
    for (u32 nth : {1u, 2u}) {
        Answer("HTTP/1.1 302 Found", {"Location: /a\r\n\r\n"});
        failAt = allocations + nth;
        Run(UpHttpsStateHeader_routine);
        failAt = 0;
        Expect(kUpBufErrorNoMemory, 0, 1);
    }
}

} // namespace
} // namespace upclient_test
