// The exchange thread as a real guest thread: the start-up thread begins a
// session, builds its request and joins the exchange, while a scripted HTTP
// peer answers at the IP stack's current-connection interface.
#include <deque>

#include "game/main/base/tests/guest_threads_test.h"
#include "game/overlays/ov00/svcclient/tests/client_fixture.h"

namespace svcq_exchange_test {
namespace {
using namespace svcctest;
using basetest::kInfo;
using basetest::kThreadExit;

constexpr u32 kSession = 0x02122000, kParams = 0x02121000, kUrlText = 0x02121100, kChunk = 0x02126000,
              kIpState = 0x02127000, kFlagWord = 0x02127200, kUsableWord = 0x02127204, kRoots = 0x02127300;
constexpr u32 kResolver = 0x02201100;
constexpr u32 kSessionSize = 7192, kServer = 0x0A00000B, kDefaultIdle = 1000, kPriority = 15;

class SvcqExchangeTest : public SvcqFixture<basetest::GuestThreadsTest> {
protected:
    // The peer: the reply in the chunks it hands over, then the end
    // (a negative pending count) or silence.
    std::deque<std::string> chunks;
    bool closes = true;
    u32 openResult = 0, writeResult = ~0u, resolved = kServer;
    std::string written;
    std::vector<u32> reads, sleeps, order;
    fen::u64 ticks = 0;
    std::function<void()> onWrite;

    void SetUp() override {
        SvcqFixture::SetUp();
        chunks.clear();
        closes = true;
        openResult = 0, writeResult = ~0u, resolved = kServer;
        written.clear(), reads.clear(), sleeps.clear(), order.clear();
        ticks = 0;
        onWrite = nullptr;
        // The kernel's exit path: the exchange thread's entry returns into it.
        for (u32 pool : {0x02079678u, 0x020796D0u, 0x0207970Cu, 0x02079768u}) W32(pool, basetest::kSystem);
        Fake(kThreadExit, [this](u32*) { Call(SysThreadExit_routine.address, {}); });
        for (u32 a = kSession; a < kSession + kSessionSize; a += 4) W32(a, 0);
        W32(0x022DD1E4, kSessionSize);
        W32(0x022DD940, kSessionSize);
        for (u32 pool : {0x022DD1E8u, 0x022DD1F0u, 0x022DD938u, 0x022DD93Cu}) W32(pool, pool);
        W32(0x022DD1EC, 0x600);
        W32(0x022DD1F4, 0x300);
        PoolText(0x022DD9FC, "POST /%s HTTP/1.1\r\nHost: %s\r\n\r\n");
        PoolText(0x022DDAD8, "%s: %s\r\n");
        PoolText(0x022DDADC, "\r\n\r\n");
        PoolText(0x022DDBE4, "%s=");
        PoolText(0x022DDBE8, "&%s=");
        PoolText(0x022DD27C, "Connection");
        PoolText(0x022DD280, "close");
        PoolText(0x022DD284, "\r\n\r\n");
        PoolText(0x022DD288, "%d");
        PoolText(0x022DD28C, "Content-Length");
        PoolText(kSvcqPlainSchemePool, "http://");
        PoolText(kSvcqSecureSchemePool, "https://");
        PoolText(kSvcqPortSeparatorPool, ":");
        PoolText(kSvcqPathSeparatorPool, "/");
        // The exchange's own words.
        W32(0x022DD344, kFlagWord);
        W32(0x022DD348, SvcqExchangeThread_routine.address);
        W32(0x022DD470, 0x5A0);
        W32(0x022DD474, 0x2A0);
        W32(0x022DD488, kResolver);
        PoolText(0x022DD568, "\r\n\r\n");
        PoolText(0x022DD56C, "Content-Length: ");
        PoolText(0x022DD570, "\r\n");
        W32(0x022DD87C, kDefaultIdle);
        W32(0x022DD880, 0xC0FFEE);
        W32(0x022DD884, kRoots);
        W32(0x022DD888, kUsableWord);
        W32(0x022DD88C, 64); // ticks x 64 / 64: the idle time in ticks
        W32(kUsableWord, 1);
        // The IP stack's connection selection, its records and its port allocator are the real ones.
        W32(kIpThreadInfoPool, kInfo);
        W32(kIpStatePoolInput, kIpState);
        for (u32 a = kIpState; a < kIpState + 0x100; a += 4) W32(a, 0);
        W32(kIpPortLimitPool, 5000);
        W32(kIpEndpointsOwnAddrPool, 0xFFFFFFFF);

        // (host text) -> the server's address, 0 when the name is unknown.
        Fake(kResolver, [this](u32* r) {
            EXPECT_EQ(Text(r[0]), "example.com");
            return resolved;
        });
        Fake(SysTickGet_routine.address,
             [this](u32* r) { r[0] = static_cast<u32>(ticks), r[1] = static_cast<u32>(ticks >> 32); });
        Fake(SysThreadSleep_routine.address, [this](u32* r) {
            sleeps.push_back(r[0]);
            ticks += r[0];
        });
        // The current connection's operations, as the peer plays them; each
        // acts on the calling thread's selected connection.
        auto current = [this] { return R32(R32(kInfo + 4) + kThreadSelectedConn); };
        Fake(IpConnOpen_routine.address, [this, current](u32*) {
            EXPECT_EQ(current(), kSession + kSqsConn);
            order.push_back(IpConnOpen_routine.address);
            return openResult;
        });
        Fake(IpConnWrite_routine.address, [this, current](u32* r) {
            EXPECT_EQ(current(), kSession + kSqsConn);
            written = Raw(r[0], r[1]);
            if (onWrite) onWrite();
            return writeResult == ~0u ? r[1] : writeResult;
        });
        Fake(IpConnWriteDirect_routine.address, [this](u32* r) { EXPECT_EQ(r[0], written.size()); });
        Fake(IpConnPending_routine.address, [this](u32*) {
            if (!chunks.empty()) return static_cast<u32>(chunks.front().size());
            return closes ? ~0u : 0u;
        });
        Fake(IpConnWaitReadable_routine.address, [this](u32* r) {
            if (chunks.empty()) return 0u;
            PutText(kChunk, chunks.front());
            W32(r[0], static_cast<u32>(chunks.front().size()));
            return kChunk;
        });
        Fake(IpConnRead_routine.address, [this](u32* r) {
            reads.push_back(r[0]);
            EXPECT_EQ(r[0], chunks.front().size()) << "the whole chunk is consumed";
            chunks.pop_front();
        });
        Fake(IpConnClose_routine.address, [this](u32*) { order.push_back(IpConnClose_routine.address); });
        Fake(IpConnWaitIdle_routine.address, [this](u32*) { order.push_back(IpConnWaitIdle_routine.address); });
        Url("http://example.com/auth", 4096, 0);
    }
    void Url(const std::string& url, u32 receiveSize, u32 idle) {
        PutText(kUrlText, url);
        const u32 words[7] = {kUrlText, 0, receiveSize, kAlloc, kRelease, 1, idle};
        for (u32 i = 0; i < 7; i++) W32(kParams + 4 * i, words[i]);
    }
    // Begins the session with one field, starts the exchange and joins it.
    u32 Exchange() {
        u32 status = ~0u;
        Start([&] {
            EXPECT_EQ(Call(SvcqSessionBegin_routine.address, {kSession, kParams}), 0u);
            PutText(kChunk, "v");
            PutText(kChunk + 16, "k");
            EXPECT_EQ(Call(SvcqRequestField_routine.address, {kSession, kChunk + 16, kChunk, 1}), 0u);
            EXPECT_EQ(Call(SvcqRequestFinish_routine.address, {kSession}), 0u);
            Call(SvcqExchangeStart_routine.address, {kSession, kPriority});
            Call(SysThreadJoin_routine.address, {kSession + kSqsThread});
            status = R32(kSession + kSqsStatus);
        });
        EXPECT_TRUE(ended);
        return status;
    }
    std::string Reply() { return Text(R32(kSession + kSqsReceive + kSqbBase)); }
    s32 Announced() { return static_cast<s32>(R32(kSession + kSqsAnnounced)); }
    s32 Received() { return static_cast<s32>(R32(kSession + kSqsReceived)); }
};

TEST_F(SvcqExchangeTest, AReplyWithItsLengthCompletesTheExchange) {
    chunks = {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n", "\r\na=1", "&b=2"};
    closes = false; // the announced length ends it, not the peer
    EXPECT_EQ(Exchange(), kSvcqComplete);
    EXPECT_EQ(written, "POST /auth HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\nContent-Length: 6\r\n\r\n"
                       "k=dg**");
    EXPECT_EQ(Reply(), "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\na=1&b=2");
    EXPECT_EQ(Announced(), 7);
    EXPECT_EQ(Received(), 7);
    EXPECT_EQ(reads, (std::vector<u32>{36, 5, 4}));
    EXPECT_EQ(order, (std::vector<u32>{IpConnOpen_routine.address, IpConnClose_routine.address,
                                       IpConnWaitIdle_routine.address}));
    const u32 conn = kSession + kSqsConn;
    EXPECT_EQ(R16(conn + kIcRemotePort), 80u);
    EXPECT_EQ(R32(conn + kIcRemoteAddr), kServer);
    EXPECT_EQ(R32(kSession + kSqsServer), kServer);
    EXPECT_EQ(R32(conn + kIcRxCapacity), 0x5A0u);
    EXPECT_EQ(R32(conn + kIcRxBuffer), R32(kSession + kSqsWorkA));
    EXPECT_EQ(R32(conn + kIcTxCapacity), 0x2A0u);
    EXPECT_EQ(R32(conn + kIcTxBuffer), R32(kSession + kSqsWorkB));
    EXPECT_EQ(R32(conn + kIcOwner), 0u) << "the head cleared";
    EXPECT_EQ(R32(conn + kIcSslSession), 0u) << "a plain exchange";
    EXPECT_EQ(R32(kFlagWord), 1u) << "params word 5 was 1";
    EXPECT_EQ(R32(R32(kInfo + 4) + kThreadSelectedConn), 0u);
}

TEST_F(SvcqExchangeTest, HowRepliesEnd) {
    struct Case {
        const char* what;
        std::deque<std::string> chunks;
        bool closes;
        u32 receiveSize;
        std::string reply;
        s32 announced;
    } cases[] = {
        {"length 0: done at the end of the headers",
         {"HTTP/1.1 204 No\r\nContent-Length: 0\r\n\r\n"},
         false,
         4096,
         "HTTP/1.1 204 No\r\nContent-Length: 0\r\n\r\n",
         0},
        {"no length: the peer's close ends it",
         {"HTTP/1.1 200 OK\r\n\r\nabc", "def"},
         true,
         4096,
         "HTTP/1.1 200 OK\r\n\r\nabcdef",
         -1},
        {"larger than the buffer: size - 1 kept",
         {"HTTP/1.1 200 OK\r\n\r\n0123456789abcdefghij"},
         false,
         32,
         "HTTP/1.1 200 OK\r\n\r\n0123456789ab",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        chunks = c.chunks;
        closes = c.closes;
        Url("http://example.com/auth", c.receiveSize, 0);
        EXPECT_EQ(Exchange(), kSvcqComplete);
        EXPECT_EQ(Reply(), c.reply);
        EXPECT_EQ(Announced(), c.announced);
    }
}

TEST_F(SvcqExchangeTest, FailuresLeaveTheirStatus) {
    struct Case {
        const char* what;
        u32 resolved, open, write, usable;
        u32 status;
        bool opened, closed;
    } cases[] = {
        {"host not resolved", 0, 0, ~0u, 1, kSvcqUnresolved, false, false},
        {"connection not opened", kServer, 1, ~0u, 1, kSvcqNotOpened, true, false},
        {"nothing sent", kServer, 0, 0, 1, kSvcqSendFailed, true, true},
        {"network lost", kServer, 0, ~0u, 0, kSvcqSendFailed, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        resolved = c.resolved, openResult = c.open, writeResult = c.write;
        W32(kUsableWord, c.usable);
        chunks = {"HTTP/1.1 200 OK\r\n\r\n"};
        EXPECT_EQ(Exchange(), c.status);
        EXPECT_EQ(std::count(order.begin(), order.end(), IpConnOpen_routine.address), c.opened ? 1 : 0);
        EXPECT_EQ(std::count(order.begin(), order.end(), IpConnClose_routine.address), c.closed ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(R32(kSession + kSqsConn + kIcOwner), 0u) << "the head cleared";
            EXPECT_EQ(R32(R32(kInfo + 4) + kThreadSelectedConn), 0u) << "deselected";
        }
    }
}

TEST_F(SvcqExchangeTest, ASilentPeerTimesOutAfterTheIdleLimit) {
    Url("http://example.com/auth", 4096, 95);
    chunks = {"HTTP/1.1 200 OK\r\n"};
    closes = false;
    EXPECT_EQ(Exchange(), kSvcqIdle);
    // One sleep after the send, then one per idle pass while 0, 10, .. 90
    // ticks have passed since the data; at 100 the limit of 95 ends it.
    EXPECT_EQ(sleeps, std::vector<u32>(11, 10));
    EXPECT_EQ(Reply(), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(order.back(), IpConnWaitIdle_routine.address) << "closed after the status";
}

TEST_F(SvcqExchangeTest, AStopAskedDuringTheSendEndsAfterIt) {
    onWrite = [this] { W32(kSession + kSqsStop, 1); };
    chunks = {"HTTP/1.1 200 OK\r\n\r\n"};
    EXPECT_EQ(Exchange(), kSvcqStopped);
    EXPECT_FALSE(written.empty()) << "the send finished";
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(SvcqExchangeTest, SecureExchangesUseTheSslContextAndFeedEntropy) {
    Url("https://example.com/auth", 4096, 0);
    std::vector<std::pair<u32, u32>> entropy, roots;
    std::vector<u32> ssl;
    Fake(SslRandomAddEntropy_routine.address, [&](u32* r) { entropy.push_back({r[0], r[1]}); });
    Fake(IpConnSetSslRoots_routine.address, [&](u32* r) { roots.push_back({r[0], r[1]}); });
    Fake(IpConnSetSsl_routine.address, [&](u32* r) { ssl.push_back(r[0]); });
    chunks = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "ok"};
    EXPECT_EQ(Exchange(), kSvcqComplete);
    const u32 ctx = kSession + kSqsSsl;
    EXPECT_EQ(R32(kSession + kSqsConn + kIcSslSession), ctx);
    EXPECT_EQ(R32(ctx + kSslHostName), R32(kSession + kSqsHost));
    EXPECT_EQ(R32(ctx + kSslVerifyCallback), 0xC0FFEEu);
    EXPECT_EQ(roots, (std::vector<std::pair<u32, u32>>{{kRoots, 12}}));
    EXPECT_EQ(ssl, std::vector<u32>{1});
    EXPECT_EQ(R16(kSession + kSqsConn + kIcRemotePort), 443u);
    ASSERT_FALSE(entropy.empty());
    for (auto [buffer, length] : entropy) {
        EXPECT_EQ(buffer, kSession + kSqsEntropy);
        EXPECT_EQ(length, 32u);
    }
    EXPECT_EQ(entropy.size(), 2u) << "after the send and on the one idle pass";
}

TEST_F(SvcqExchangeTest, StopSubRequestAsksTheStopAndWaitsForTheThread) {
    chunks = {"HTTP/1.1 200 OK\r\n"};
    closes = false;
    u32 status = ~0u;
    Start([&] {
        EXPECT_EQ(Call(SvcqSessionBegin_routine.address, {kSession, kParams}), 0u);
        EXPECT_EQ(Call(SvcqRequestFinish_routine.address, {kSession}), 0u);
        Call(SvcqExchangeStart_routine.address, {kSession, kPriority});
        EXPECT_TRUE(written.empty()) << "the exchange thread waits for its turn";
        Call(SvcqStopSubRequest_routine.address, {kSession});
        status = R32(kSession + kSqsStatus);
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(status, kSvcqStopped) << "ended before the stop returned";
    EXPECT_FALSE(written.empty());
}

TEST_F(SvcqExchangeTest, StopSubRequestLeavesAnUnbegunSessionAlone) {
    Start([&] { Call(SvcqStopSubRequest_routine.address, {kSession}); });
    EXPECT_TRUE(ended);
    EXPECT_EQ(R32(kSession + kSqsStop), 0u);
}

} // namespace
} // namespace svcq_exchange_test
