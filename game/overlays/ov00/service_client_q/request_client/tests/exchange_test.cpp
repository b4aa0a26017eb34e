// The exchange thread as a real guest thread over the real IP stack: the
// start-up thread begins a session, builds its request and joins the
// exchange, while an HTTP server played at the link level takes the
// console's segments and answers with its own.
#include <deque>

#include "game/main/system/threads/thread_info.h"
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"

namespace svcq_exchange_test {
namespace {
using namespace svcctest;
using basetest::kInfo;
using socktest::kPeerAddr;

constexpr u32 kSession = 0x02130000, kParams = 0x02134000, kUrlText = 0x02134100, kChunk = 0x02136000,
              kFlagWord = 0x02137200, kUsableWord = 0x02137204, kRoots = 0x02137300;
constexpr u32 kResolver = 0x02201100;
constexpr u32 kSessionSize = 7192, kServer = kPeerAddr, kDefaultIdle = 1000, kPriority = 15;
constexpr u32 kConn = kSession + kSqsConn;
constexpr u32 kPollPause = 1; // the IP stack's pause, in ticks here
constexpr u32 kSslPool = 0x02137400, kSslSeeded = 0x02137420, kSha1Padding = 0x02137440;

// SHA-1 as the standard gives it.
std::vector<u8> HostSha1(std::vector<u8> m) {
    u32 h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const fen::u64 bits = fen::u64{m.size()} * 8;
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    for (int i = 7; i >= 0; i--) m.push_back(static_cast<u8>(bits >> (8 * i)));
    auto rol = [](u32 x, int n) { return x << n | x >> (32 - n); };
    for (size_t off = 0; off < m.size(); off += 64) {
        u32 w[80];
        for (int i = 0; i < 16; i++)
            w[i] = u32{m[off + 4 * i]} << 24 | u32{m[off + 4 * i + 1]} << 16 | u32{m[off + 4 * i + 2]} << 8 |
                   m[off + 4 * i + 3];
        for (int i = 16; i < 80; i++) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; i++) {
            const u32 f = i < 20   ? (b & c) | (~b & d)
                          : i < 40 ? b ^ c ^ d
                          : i < 60 ? (b & c) | (b & d) | (c & d)
                                   : b ^ c ^ d;
            const u32 k = i < 20 ? 0x5A827999 : i < 40 ? 0x6ED9EBA1 : i < 60 ? 0x8F1BBCDC : 0xCA62C1D6;
            const u32 t = rol(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rol(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::vector<u8> out;
    for (u32 v : h)
        for (int i = 3; i >= 0; i--) out.push_back(static_cast<u8>(v >> (8 * i)));
    return out;
}

class SvcqExchangeTest : public SvcqFixture<socktest::SockIpTest> {
protected:
    // The server: it answers the SYN (or resets it), acknowledges the
    // request (or resets it) and sends the reply's first chunk with that
    // acknowledgement, each further chunk once the exchange thread's read has
    // acknowledged the last, then its FIN when `closes`, or silence; it
    // answers the console's FIN with its own.
    enum class Refuse { None, Syn, Data };
    std::deque<std::string> chunks;
    bool closes = true;
    Refuse refuse = Refuse::None;
    u32 resolved = kServer;
    u32 peerSeq = kPeerIsn + 1;
    bool replying = false, peerFin = false;
    std::string request;         // the console's data, in order
    std::vector<u32> readerAcks; // reply bytes acknowledged by the exchange thread's reads
    std::vector<u32> sleeps;     // the exchange's own (the IP stack's pauses aside)
    fen::u64 ticks = 0;
    u32 pauses = 0;
    std::function<void()> onRequest;

    void SetUp() override {
        SvcqFixture::SetUp();
        nds->ARM9Write8(kSendFailed, 0); // no frame has failed to leave (TcpOutput is a double)
        // The table tests set up again on this object: everything fresh.
        chunks.clear();
        closes = true;
        refuse = Refuse::None;
        resolved = kServer;
        peerSeq = kPeerIsn + 1;
        replying = peerFin = false;
        request.clear(), readerAcks.clear(), sleeps.clear();
        segments.clear(), frames.clear(), toConsole.clear();
        ticks = 0, pauses = 0;
        onRequest = nullptr;
        for (u32 a = kSession; a < kSession + kSessionSize; a += 4) W32(a, 0);
        W32(0x022DD1E4, kSessionSize);
        W32(0x022DD940, kSessionSize);
        for (u32 pool : {0x022DD1E8u, 0x022DD1F0u, 0x022DD938u, 0x022DD93Cu}) W32(pool, pool);
        W32(0x022DD1EC, 0x600);
        W32(0x022DD1F4, 0x300);
        UseRequestTexts();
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
        W32(0x022DD88C, 64);          // ticks x 64 / 64: the idle time in ticks
        W32(kUsableWord, 0x00010000); // usable: not 0, though its low halfword is 0
        W32(kIpState + kIpPollPause, kPollPause);

        // (host text) -> the server's address, 0 when the name is unknown.
        Fake(kResolver, [this](u32* r) {
            EXPECT_EQ(Text(r[0]), "example.com");
            return resolved;
        });
        // The clock in ticks: the exchange's idle limit counts them; every
        // sleep lets the server's segments in. A wait that never ends loses
        // the link, which ends every wait of the IP stack.
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = static_cast<u32>(ticks), r[1] = static_cast<u32>(ticks >> 32);
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        Fake(SysThreadSleep_routine.address, [this](u32* r) {
            if (r[0] != kPollPause) sleeps.push_back(r[0]);
            ticks += r[0];
            if (++pauses > 5000) {
                ADD_FAILURE() << "a wait without end";
                linkUp = false;
            }
            Receive();
        });
        onSegment = [this](const Segment& s) { Serve(s); };
        Url("http://example.com/auth", 4096, 0);
    }
    void Serve(const Segment& s) {
        EXPECT_EQ(s.connection, kConn) << "the exchange's connection, found by its thread's selection";
        const u32 took = static_cast<u32>(s.data.size()) + ((s.flags & (kTcpSyn | kTcpFin)) != 0 ? 1 : 0);
        if ((s.flags & kTcpSyn) != 0) {
            if (refuse == Refuse::Syn) {
                PeerSends(s.dport, s.sport, 0, s.seq + 1, kTcpRst | kTcpAckFlag);
            } else {
                PeerSends(s.dport, s.sport, kPeerIsn, s.seq + 1, kTcpSyn | kTcpAckFlag);
            }
            return;
        }
        if (!s.data.empty()) {
            if (refuse == Refuse::Data) {
                PeerSends(s.dport, s.sport, peerSeq, s.seq, kTcpRst | kTcpAckFlag);
                return;
            }
            request.append(s.data.begin(), s.data.end());
            if (onRequest) onRequest();
            if (!replying && request.find("\r\n\r\n") != std::string::npos) {
                replying = true;
                Next(s, took);
                return;
            }
        }
        if ((s.flags & kTcpFin) != 0) {
            PeerSends(s.dport, s.sport, peerSeq, s.seq + took, peerFin ? kTcpAckFlag : kTcpFin | kTcpAckFlag);
            if (!peerFin) peerSeq++;
            peerFin = true;
            return;
        }
        if (!s.data.empty()) {
            PeerSends(s.dport, s.sport, peerSeq, s.seq + took, kTcpAckFlag);
        } else if (s.thread != kRxThread && replying && s.ack == peerSeq && !peerFin) {
            readerAcks.push_back(s.ack - (kPeerIsn + 1));
            Next(s, took);
        }
    }
    // The reply's next chunk, or the server's FIN, or nothing.
    void Next(const Segment& s, u32 took) {
        if (!chunks.empty()) {
            PeerSends(s.dport, s.sport, peerSeq, s.seq + took, kTcpPsh | kTcpAckFlag,
                      SockIpTest::Text(chunks.front()));
            peerSeq += static_cast<u32>(chunks.front().size());
            chunks.pop_front();
        } else if (closes) {
            PeerSends(s.dport, s.sport, peerSeq, s.seq + took, kTcpFin | kTcpAckFlag);
            peerSeq++;
            peerFin = true;
        }
    }
    // The console's segments that are more than an acknowledgement, by flags.
    std::vector<u32> Controls() {
        std::vector<u32> out;
        for (const Segment& s : segments) {
            if (s.flags != kTcpAckFlag) out.push_back(s.flags);
        }
        return out;
    }
    u32 Count(u32 flags) {
        const std::vector<u32> c = Controls();
        return static_cast<u32>(std::count(c.begin(), c.end(), flags));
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
            StartReceiveThread();
            EXPECT_EQ(Call(SvcqSessionBegin_routine.address, {kSession, kParams}), 0u);
            PutText(kChunk, "v");
            PutText(kChunk + 16, "k");
            EXPECT_EQ(Call(SvcqRequestField_routine.address, {kSession, kChunk + 16, kChunk, 1}), 0u);
            EXPECT_EQ(Call(SvcqRequestFinish_routine.address, {kSession}), 0u);
            // Every byte of the status word set: the exchange's status is stored whole.
            W32(kSession + kSqsStatus, 0xA5A5A5A5);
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
    EXPECT_EQ(request, "POST /auth HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\nContent-Length: 6\r\n\r\n"
                       "k=dg**");
    EXPECT_EQ(Reply(), "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\na=1&b=2");
    EXPECT_EQ(Announced(), 7);
    EXPECT_EQ(Received(), 7);
    EXPECT_EQ(readerAcks, (std::vector<u32>{36, 41, 45})) << "each chunk read whole";
    // Open, the request, then the close once the reply is complete.
    EXPECT_EQ(Controls(), (std::vector<u32>{kTcpSyn, kTcpPsh | kTcpAckFlag, kTcpFin | kTcpAckFlag}));
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].dport, 80u);
    EXPECT_EQ(R8(kConn + kIcState), kIcClosed) << "the server answered the FIN";
    EXPECT_EQ(R16(kConn + kIcRemotePort), 80u);
    EXPECT_EQ(R32(kConn + kIcRemoteAddr), kServer);
    EXPECT_EQ(R32(kSession + kSqsServer), kServer);
    EXPECT_EQ(R32(kConn + kIcRxCapacity), 0x5A0u);
    EXPECT_EQ(R32(kConn + kIcRxBuffer), R32(kSession + kSqsWorkA));
    EXPECT_EQ(R32(kConn + kIcTxCapacity), 0x2A0u);
    EXPECT_EQ(R32(kConn + kIcTxBuffer), R32(kSession + kSqsWorkB));
    EXPECT_EQ(R32(kConn + kIcOwner), 0u) << "the head cleared";
    EXPECT_EQ(R32(kConn + kIcSslSession), 0u) << "a plain exchange";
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
        // The received count is the counters mutex's: its changes lie between a lock and its unlock.
        std::vector<std::pair<bool, u32>> counters; // (locked, the count then)
        for (bool lock : {true, false})
            Through(lock ? SysMutexLock_routine.address : SysMutexUnlock_routine.address,
                    lock ? SysMutexLock : SysMutexUnlock, [&counters, lock, this](u32* r) {
                        if (r[0] == kSession + kSqsCountersMutex)
                            counters.push_back({lock, R32(kSession + kSqsReceived)});
                    });
        // Once the connection reports its end (-1: the peer's FIN in, nothing held) the pass
        // ends there: no idle time is taken and no tick runs.
        bool endSeen = false;
        u32 ticksAfterEnd = 0;
        MarkPassThrough(IpConnPending_routine.address);
        Spy(IpConnPending_routine.address, [&endSeen](u32* r) {
            IpConnPending();
            if (static_cast<s32>(r[0]) < 0) endSeen = true;
        });
        Through(SvcqExchangeTick_routine.address, SvcqExchangeTick, [&](u32*) { ticksAfterEnd += endSeen; });
        Url("http://example.com/auth", c.receiveSize, 0);
        EXPECT_EQ(Exchange(), kSvcqComplete);
        EXPECT_EQ(ticksAfterEnd, 0u);
        u32 held = 0;
        for (const auto& [lock, count] : counters) {
            EXPECT_EQ(lock, held == 0) << "locks and unlocks alternate";
            held = lock;
        }
        ASSERT_FALSE(counters.empty());
        EXPECT_EQ(counters.back().second, R32(kSession + kSqsReceived)) << "no change after the last unlock";
        EXPECT_EQ(held, 0u);
        EXPECT_EQ(Reply(), c.reply);
        EXPECT_EQ(Announced(), c.announced);
        EXPECT_EQ(R8(kConn + kIcState), kIcClosed);
        // The console's FIN answers the server's, or starts the close.
        EXPECT_EQ(Count(kTcpFin | kTcpAckFlag), 1u);
    }
}

// The URL's own port, past 0x7FFF: the connection is given the halfword as it is.
TEST_F(SvcqExchangeTest, AUrlPortPastTheSignBitReachesTheConnectionWhole) {
    Url("http://example.com:50000/auth", 4096, 0);
    Through(IpConnSetEndpoints_routine.address, &IpConnSetEndpoints);
    chunks = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "ok"};
    EXPECT_EQ(Exchange(), kSvcqComplete);
    ExpectCallsTo(IpConnSetEndpoints_routine, {{0, 50000, kServer}}); // (local port to allocate, port, address)
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].dport, 50000u);
}

TEST_F(SvcqExchangeTest, FailuresLeaveTheirStatus) {
    struct Case {
        const char* what;
        u32 resolved;
        Refuse refuse;
        u32 usable;
        u32 status;
        u32 syns;
        bool fin;
        u32 sleeps; // the one after a send
    } cases[] = {
        {"host not resolved", 0, Refuse::None, 1, kSvcqUnresolved, 0, false, 0},
        {"connection not opened: each of the three SYNs reset", kServer, Refuse::Syn, 1, kSvcqNotOpened, 3, false, 0},
        {"nothing sent: the request reset", kServer, Refuse::Data, 1, kSvcqSendFailed, 1, false, 0},
        {"network lost", kServer, Refuse::None, 0, kSvcqSendFailed, 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        resolved = c.resolved, refuse = c.refuse;
        W32(kUsableWord, c.usable);
        chunks = {"HTTP/1.1 200 OK\r\n\r\n"};
        EXPECT_EQ(Exchange(), c.status);
        EXPECT_EQ(Count(kTcpSyn), c.syns);
        EXPECT_EQ(Count(kTcpFin | kTcpAckFlag), c.fin ? 1u : 0u);
        EXPECT_EQ(sleeps.size(), c.sleeps) << "no idle pass";
        if (c.syns != 0) {
            EXPECT_EQ(R8(kConn + kIcState), kIcClosed);
            EXPECT_EQ(R32(kConn + kIcOwner), 0u) << "the head cleared";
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
    EXPECT_EQ(Controls().back(), kTcpFin | kTcpAckFlag) << "closed after the status";
    EXPECT_EQ(R8(kConn + kIcState), kIcClosed);
    // A negative limit is no limit of its own: the default's 1000 ticks apply.
    TearDown();
    SetUp();
    Url("http://example.com/auth", 4096, static_cast<u32>(-10));
    chunks = {"HTTP/1.1 200 OK\r\n"};
    closes = false;
    EXPECT_EQ(Exchange(), kSvcqIdle);
    EXPECT_EQ(sleeps, std::vector<u32>(101, 10));
}

TEST_F(SvcqExchangeTest, AStopAskedDuringTheSendEndsAfterIt) {
    onRequest = [this] { W32(kSession + kSqsStop, 1); };
    chunks = {"HTTP/1.1 200 OK\r\n\r\n"};
    EXPECT_EQ(Exchange(), kSvcqStopped);
    EXPECT_FALSE(request.empty()) << "the send finished";
    EXPECT_TRUE(readerAcks.empty()) << "nothing read";
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(Count(kTcpFin | kTcpAckFlag), 1u);
}

TEST_F(SvcqExchangeTest, SecureExchangesUseTheSslContextAndFeedEntropy) {
    Url("https://example.com/auth", 4096, 0);
    std::vector<std::pair<u32, u32>> entropy;
    std::vector<u32> ssl;
    W32(kSslThreadInfoPool, kInfo);
    // The SSL session itself is the handshake tests' matter: the session's
    // switch is doubled, so the connection runs plain TCP to port 443. The
    // random pool is stirred for real (SHA-1 with the standard's words where
    // the image keeps them); each stir is recorded on the way with the bytes
    // it was handed.
    const u32 sha1Init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (u32 i = 0; i < 5; i++) W32(kSha1InitPool + 4 * i, sha1Init[i]);
    const u32 sha1K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    for (u32 i = 0; i < 4; i++) W32(kSha1StepConstantPool + 4 * i, sha1K[i]);
    for (u32 i = 0; i < 64; i++) W8(kSha1Padding + i, i == 0 ? 0x80 : 0);
    W32(kSha1PaddingPool, kSha1Padding);
    W32(kSslPoolMixPool, kSslPool);
    W32(kSslSeededWritePool, kSslSeeded);
    std::vector<u8> pool(20);
    for (u32 i = 0; i < 20; i++) W8(kSslPool + i, pool[i] = static_cast<u8>(i * 11 + 1));
    W8(kSslSeeded, 0);
    std::vector<std::vector<u8>> stirred;
    MarkPassThrough(SslRandomAddEntropy_routine.address);
    Fake(SslRandomAddEntropy_routine.address, [&](u32* r) {
        entropy.push_back({r[0], r[1]});
        std::vector<u8> data;
        for (u32 i = 0; i < r[1]; i++) data.push_back(static_cast<u8>(R8(r[0] + i)));
        stirred.push_back(data);
        SslRandomAddEntropy();
    });
    Fake(IpConnSetSsl_routine.address, [&](u32* r) { ssl.push_back(r[0]); });
    Spy(SysByteFill_routine.address, [](u32*) { fentest::RunReal(SysByteFill); });
    chunks = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "ok"};
    EXPECT_EQ(Exchange(), kSvcqComplete);
    const u32 ctx = kSession + kSqsSsl;
    // The context is cleared whole before its fields are set.
    std::vector<std::vector<u32>> ctxFills;
    for (const fentest::Call& c : fentest::callLog.calls)
        if (c.address == SysByteFill_routine.address && c.r0 == ctx) ctxFills.push_back({c.r0, c.r1, c.r2});
    EXPECT_EQ(ctxFills, (std::vector<std::vector<u32>>{{ctx, 0, 2096}}));
    EXPECT_EQ(R32(kConn + kIcSslSession), ctx);
    EXPECT_EQ(R32(ctx + kSslHostName), R32(kSession + kSqsHost));
    EXPECT_EQ(R32(ctx + kSslVerifyCallback), 0xC0FFEEu);
    EXPECT_EQ(R32(ctx + kSslRootTable), kRoots);
    EXPECT_EQ(R32(ctx + kSslRootCount), 12u);
    EXPECT_EQ(ssl, std::vector<u32>{1});
    EXPECT_EQ(R16(kConn + kIcRemotePort), 443u);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].dport, 443u);
    ASSERT_FALSE(entropy.empty());
    for (auto [buffer, length] : entropy) {
        EXPECT_EQ(buffer, kSession + kSqsEntropy);
        EXPECT_EQ(length, 32u);
    }
    EXPECT_EQ(entropy.size(), 2u) << "after the send and on the one idle pass";
    for (const std::vector<u8>& data : stirred) {
        std::vector<u8> message = pool;
        message.insert(message.end(), data.begin(), data.end());
        pool = HostSha1(message);
    }
    std::vector<u8> got;
    for (u32 i = 0; i < 20; i++) got.push_back(static_cast<u8>(R8(kSslPool + i)));
    EXPECT_EQ(got, pool) << "the pool stirred with each gathering";
    EXPECT_EQ(R8(kSslSeeded), 1u);
}

// One pass's callees and the connection's set-up, each with the session's own fields.
TEST_F(SvcqExchangeTest, TickAndConnectionSetUpNameTheSessionsFields) {
    const u32 entropy = kSession + kSqsEntropy, stopMutex = kSession + kSqsStopMutex;
    for (u32 a : {SysEntropyGather_routine.address, SslRandomAddEntropy_routine.address, SysMutexLock_routine.address,
                  SysMutexUnlock_routine.address, SysThreadSleep_routine.address})
        Fake(a, [](u32*) {});
    struct Case {
        u32 secure, stop, result;
        std::vector<fentest::CallRow> calls;
    } cases[] = {
        {1,
         0,
         1,
         {{SysEntropyGather_routine.address, {entropy}},
          {SslRandomAddEntropy_routine.address, {entropy, 32}},
          {SysMutexLock_routine.address, {stopMutex}},
          {SysMutexUnlock_routine.address, {stopMutex}},
          {SysThreadSleep_routine.address, {10}}}},
        {0, 1, 0, {{SysMutexLock_routine.address, {stopMutex}}, {SysMutexUnlock_routine.address, {stopMutex}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secure);
        W32(kSession + kSqsSecure, c.secure), W32(kSession + kSqsStop, c.stop);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcqExchangeTick_routine.address, {kSession}), c.result);
        watch.ExpectUnchanged(); // the stop word only read; the callees' effects are their own
        ExpectCallList(c.calls);
    }
    // The record cleared whole (100 bytes) over an earlier exchange's, its two buffers and their
    // capacities set, then selected.
    Through(SysByteFill_routine.address, &SysByteFill);
    Fake(IpConnSelect_routine.address, [](u32*) {});
    PlantDistinct(kConn, kIpConnBytes, 0x33);
    W32(kSession + kSqsWorkA, 0x02138000), W32(kSession + kSqsWorkB, 0x02139000);
    std::vector<u8> conn(kIpConnBytes, 0);
    const auto put = [&conn](u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) conn[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put(kIcRxCapacity, 0x5A0), put(kIcRxBuffer, 0x02138000), put(kIcTxCapacity, 0x2A0), put(kIcTxBuffer, 0x02139000);
    fentest::callLog.calls.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(SvcqExchangeConnSetup_routine.address, {kSession});
        watch.ExpectChanges({{kConn, conn}});
        // The capacities go in as words over the cleared record: only their widths tell.
        watch.ExpectFieldWidths(
            [](u32 a) { return a == kConn + kIcRxCapacity || a == kConn + kIcTxCapacity ? 4u : 0u; });
    }
    ExpectCallList({{SysByteFill_routine.address, {kConn, 0, 100}}, {IpConnSelect_routine.address, {kConn}}});
}

TEST_F(SvcqExchangeTest, StopSubRequestAsksTheStopAndWaitsForTheThread) {
    chunks = {"HTTP/1.1 200 OK\r\n"};
    closes = false;
    u32 status = ~0u;
    Start([&] {
        StartReceiveThread();
        EXPECT_EQ(Call(SvcqSessionBegin_routine.address, {kSession, kParams}), 0u);
        EXPECT_EQ(Call(SvcqRequestFinish_routine.address, {kSession}), 0u);
        // A stop left from before, and the flag word another session's set.
        W32(kSession + kSqsStop, 0xB1B2B3B4), W32(kFlagWord, 0xC1C2C3C4);
        const std::vector<std::pair<u32, u32>> ranges{{kSession, kSession + kSessionSize},
                                                      {kFlagWord, kFlagWord + 4}};
        const std::vector<std::pair<u32, u32>> mutexes{
            {kSession + kSqsStopMutex, kSession + kSqsStopMutex + 24},
            {kSession + kSqsCountersMutex, kSession + kSqsCountersMutex + 24}};
        // Both mutexes as an earlier exchange may leave them: owned, counted, waited on.
        for (u32 i = 0; i < 4; i++)
            W32(kSession + kSqsStopMutex + 4 * i, 0xD1D2D3D4 + i),
                W32(kSession + kSqsCountersMutex + 4 * i, 0xE1E2E3E4 + i);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SvcqExchangeStart_routine.address, {kSession, kPriority});
            for (u32 i = 0; i < 4; i++) {
                EXPECT_EQ(R32(kSession + kSqsStopMutex + 4 * i), 0u) << "stop mutex word " << i;
                EXPECT_EQ(R32(kSession + kSqsCountersMutex + 4 * i), 0u) << "counters mutex word " << i;
            }
            // The thread's record and its stack (the session's first 4096 bytes) are the create's own.
            watch.ExpectChangesWithin(ranges,
                                      watch.AsLeftWithin(mutexes) +
                                          watch.AsLeftWithin({{kSession + kSqsThread, kSession + kSqsThread + 192},
                                                              {kSession, kSession + kSvcqStackBytes}}) +
                                          std::vector<fentest::ChangedBytes>{fentest::At32(kSession + kSqsStop, 0),
                                                                             fentest::At32(kFlagWord, 1)});
        }
        EXPECT_EQ(R32(kSession + kSqsThread + 112), kPriority);
        EXPECT_EQ(R32(kSession + kSqsThread + 4), kSession) << "the thread's argument";
        EXPECT_EQ(R32(kSession + kSqsThread + 148), kSession + kSvcqStackBytes);
        EXPECT_TRUE(request.empty()) << "the exchange thread waits for its turn";
        // Its thread not ended yet: a second start prepares the words again and starts none.
        W32(kSession + kSqsFlagWord, 0x00010001); // 1 in its low halfword only: not 1
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SvcqExchangeStart_routine.address, {kSession, kPriority + 1});
            watch.ExpectChangesWithin(ranges, watch.AsLeftWithin(mutexes) + std::vector<fentest::ChangedBytes>{
                                                                                fentest::At32(kSession + kSqsStop, 0),
                                                                                fentest::At32(kFlagWord, 0)});
        }
        Call(SvcqStopSubRequest_routine.address, {kSession});
        status = R32(kSession + kSqsStatus);
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(status, kSvcqStopped) << "ended before the stop returned";
    EXPECT_FALSE(request.empty());
    EXPECT_EQ(R8(kConn + kIcState), kIcClosed);
}

TEST_F(SvcqExchangeTest, StopSubRequestLeavesAnUnbegunSessionAlone) {
    W8(kSession + kSqsBegun, 0xFE); // one short of the begun marker
    W32(kSession + kSqsStop, 0xB1B2B3B4);
    W32(kSession + kSqsThread + 108, 0x12345); // a thread id: not joined all the same
    Start([&] {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqStopSubRequest_routine.address, {kSession});
        watch.ExpectUnchanged();
    });
    EXPECT_TRUE(ended);
}

// A thread id whose low halfword is 0 is an id all the same: a start finds the
// thread still running and starts none, a stop waits for it.
TEST_F(SvcqExchangeTest, AThreadIdPastAHalfwordCountsAsAThread) {
    const u32 thread = kSession + kSqsThread;
    PlantDistinct(thread, kSvcqThreadRecordBytes, 0x5D);
    W32(thread + kSvcqThreadId, 0x00010000);
    W32(thread + threadinfo::kThreadState, threadinfo::kStateReady);
    W32(kSession + kSqsFlagWord, 1), W32(kFlagWord, 0xC1C2C3C4);
    W8(kSession + kSqsBegun, kSvcqBegunMarker);
    W32(kSession + kSqsStop, 0xB1B2B3B4);
    Spy(SysThreadJoin_routine.address);
    Start([&] {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqExchangeStart_routine.address, {kSession, 9});
        // The words made ready and the mutexes set up; the thread's record untouched.
        watch.ExpectChangesWithin(
            {{kSession, kSession + kSessionSize}, {kFlagWord, kFlagWord + 4}},
            watch.AsLeftWithin({{kSession + kSqsStopMutex, kSession + kSqsStopMutex + kSvcqMutexBytes},
                                {kSession + kSqsCountersMutex, kSession + kSqsCountersMutex + kSvcqMutexBytes}}) +
                std::vector<fentest::ChangedBytes>{fentest::At32(kSession + kSqsStop, 0),
                                                   fentest::At32(kFlagWord, 1)});
        fentest::callLog.calls.clear();
        Call(SvcqStopSubRequest_routine.address, {kSession});
        ExpectCallsTo(SysThreadJoin_routine, {{thread}});
    });
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace svcq_exchange_test
