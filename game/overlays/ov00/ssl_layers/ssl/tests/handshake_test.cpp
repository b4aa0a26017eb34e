// The client handshake end to end over the real IP stack, against a server
// the test plays with a second context and the layer's own routines on a
// guest thread of its own: each side has an established connection to the
// peer at the link level, which acknowledges what either side sends and
// passes it on to the other as TCP data. A full handshake, then a resumed
// one from the session cache; the record layer's edges on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "game/overlays/ov00/tests/last_stores.h"
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/ssl_fixture.h"

namespace {
using namespace ssltest;
using socktest::kPeerAddr;

// The socket layer's fixture over the real IP stack, with the planting
// helpers the SSL fixture builds on.
class SslRig : public socktest::SockIpTest {
protected:
    using SockIpTest::Call;
    u32 Call(const fen::Routine& routine, std::initializer_list<u32> args) { return Call(routine.address, args); }
    void PlantOverlaySignature(int overlay) {
        const OverlaySignatureRow& row = kOverlaySignatures[overlay];
        for (int i = 0; i < row.count; i++)
            Wr(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
    }
    void PlantStringWordTest() {
        for (u32 pool : {0x02089754u, 0x02089938u}) {
            Wr(pool, 0xFEFEFEFF);
            Wr(pool + 4, 0x80808080);
        }
    }
    void Plant32(u32 a, u32 v) { Wr(a, v); }
    u32 Peek32(u32 a) { return Rd(a); }
    u32 Peek8(u32 a) { return Rd8(a); }
    void Put16(u32 a, u32 v) { nds->ARM9Write16(a, static_cast<u16>(v)); }
    void Put8(u32 a, u32 v) { nds->ARM9Write8(a, static_cast<u8>(v)); }
    void PlantBytes(u32 a, const Bytes_& bytes) { nds->Load(a, bytes); }
    void Fill(u32 a, u32 n, u8 v) {
        for (u32 i = 0; i < n; i++) Put8(a + i, v);
    }
    void PlantString(u32 a, const std::string& t) {
        for (u32 i = 0; i < t.size(); i++) Put8(a + i, static_cast<u8>(t[i]));
        Put8(a + static_cast<u32>(t.size()), 0);
    }
};

class SslHandshakeTest : public SslChainOn<SslRig> {
protected:
    static constexpr u32 kServerCtx = 0x02146000, kConn = 0x02148000, kServerConn = 0x02148100,
                         kCountSlot = 0x02148200, kRandomPool = 0x02148C00, kCache = 0x02148E00, kSuites = 0x02149200,
                         kNoCert = 0x02149210, kMaxRecord = 0x02149220, kHost = 0x02149300, kClientRx = 0x0214A000,
                         kServerRx = 0x0214B000, kRxBytes = 0x1000, kServerThreads = 0x0214C000,
                         kServerStacks = 0x0214E000;
    static constexpr u32 kServerEntry = 0x02200500;
    static constexpr u32 kClientPort = 1500, kServerPort = 44443, kServerPriority = 10;

    void SetUp() override {
        SslChainOn::SetUp();
        // The client's connection and the server's, each with its context.
        Fill(kConn, 0x100, 0), Fill(kServerConn, 0x100, 0), Fill(kServerCtx, 0x830, 0);
        Plant32(kConn + kIcSslSession, kCtx);
        Plant32(kServerConn + kIcSslSession, kServerCtx);
        PlantString(kHost, "www.example.test");
        Plant32(kCtx + kSslHostName, kHost);
        // The image's data: offered suites, the no-certificate record, the
        // maximum record, the random pool (seeded), the session cache.
        Put16(kSuites, 4), Put16(kSuites + 2, 5);
        Plant32(kSslHelloSuitesPool, kSuites);
        Plant32(kSslPreferredSuitesPool, kSuites);
        PlantBytes(kNoCert, {21, 3, 0, 0, 2, 1, 41});
        Plant32(kSslNoCertRecordPool, kNoCert);
        Plant32(kMaxRecord, 16384 + 2048);
        for (u32 pool : {kSslReadMaxRecordPool, kSslAssemblyMaxRecordPool}) Plant32(pool, kMaxRecord);
        for (u32 pool : {kSslPoolPool, kSslPoolMixPool}) Plant32(pool, kRandomPool);
        Plant32(kSslPoolLastPool, kRandomPool + 19);
        for (u32 pool : {kSslSeededReadPool, kSslSeededWritePool}) Plant32(pool, kRandomPool + 20);
        for (u32 i = 0; i < 20; i++) Put8(kRandomPool + i, 0x31 + 7 * i);
        Put8(kRandomPool + 20, 1);
        Fill(kCache, 4 * kSslSessionEntryBytes, 0);
        for (u32 pool : {kSslSessionCachePoolFindById, kSslSessionCachePoolFindByPeer, kSslSessionCachePoolStore,
                         kSslSessionCachePoolRemove})
            Plant32(pool, kCache);
        // The clock behind SslTimeNow (only the day count is not translated)
        // and the tick behind the session cache.
        Fake(SysRtcGetTime_routine.address, [this](u32* r) -> u32 {
            Plant32(r[0], 12), Plant32(r[0] + 4, 0), Plant32(r[0] + 8, 0);
            return 0;
        });
        Fake(SysRtcDateToDays_routine.address, [](u32*) -> u32 { return 10000; });
        Plant32(kSslTimeBasePool, 0);
        Fill(0x02149400, 0x200, 0);
        Plant32(0x0207AED8, 0x02149400), Plant32(0x0207AEE0, 0x02149580), Plant32(0x0207AEDC, 0x0000FFFF);
        // The peer: every data segment acknowledged and passed on to the
        // other side (once a server runs). The pre-master secret lies at the
        // client's context while its key exchange goes out: the server takes
        // it from there instead of an RSA decryption.
        onSegment = [this](const Segment& s) {
            if (s.data.empty()) return;
            const bool fromClient = s.connection == kConn;
            EXPECT_TRUE(fromClient || s.connection == kServerConn);
            Answer(s, kTcpAckFlag);
            Bytes_ data = s.data;
            if (fromClient) {
                sent.push_back(data);
                if (data.size() > 5 && data[0] == 22 && data[5] == 16) premaster = Read(kCtx + kSslSecret, 48);
                if (serverUp) Pass(kServerConn, toServerSeq, data);
            } else {
                if (damageFinished && data[0] == 20) data.back() ^= 1;
                Pass(kConn, toClientSeq, data);
            }
        };
        Fake(kServerEntry, [this](u32*) {
            if (serverScript) serverScript();
        });
    }
    // Data to `to` as the peer's next bytes on that connection.
    void Pass(u32 to, u32& seq, const Bytes_& data) {
        PeerSends(Rd16(to + kIcRemotePort), Rd16(to + kIcLocalPort), seq, Rd(to + kIcSndNext), kTcpPsh | kTcpAckFlag,
                  data);
        seq += static_cast<u32>(data.size());
    }
    // Bytes the client receives from the server's side, taken in at once.
    void Arrive(const Bytes_& data) {
        Pass(kConn, toClientSeq, data);
        Receive();
    }
    // The client's connection, established, selected by the calling thread
    // and owned by it; call inside Start's body after the receive thread.
    void Connect() {
        Established(kConn, kClientPort, kServerPort);
        Wr(kConn + kIcRxBuffer, kClientRx);
        Wr(kConn + kIcRxCapacity, kRxBytes);
        Wr(kConn + kIcOwner, CurrentThread());
        Wr(CurrentThread() + kThreadSelectedConn, kConn);
    }
    // The server's thread (its n-th) on its connection, running `script`.
    u32 StartServer(u32 n, std::function<void()> script) {
        const u32 thread = kServerThreads + 0x100 * n;
        serverScript = std::move(script);
        serverUp = true;
        RecompWrite32(recomp.regs[13] - 8, 0x800);
        RecompWrite32(recomp.regs[13] - 4, kServerPriority);
        recomp.regs[13] -= 8;
        Call(SysThreadCreate_routine.address, {thread, kServerEntry, 0, kServerStacks + 0x800 * (n + 1)});
        recomp.regs[13] += 8;
        if (n == 0) {
            Established(kServerConn, kServerPort, kClientPort);
            Wr(kServerConn + kIcRxBuffer, kServerRx);
            Wr(kServerConn + kIcRxCapacity, kRxBytes);
        }
        Wr(kServerConn + kIcOwner, thread);
        Wr(thread + kThreadSelectedConn, kServerConn);
        Call(SysThreadWakeupDirect_routine.address, {thread});
        return thread;
    }
    // A handshake run by the client while the server's thread plays `script`.
    u32 Handshake(u32 n, std::function<void()> script) {
        Open(kCtx, 0), Open(kServerCtx, 1);
        const u32 thread = StartServer(n, std::move(script));
        const u32 result = Call(SslHandshakeRun_routine.address, {kConn});
        Call(SysThreadJoin_routine.address, {thread});
        return result;
    }
    // What the IP stack's SSL open does to a context: state, role and read
    // secret reset, both running hashes started.
    void Open(u32 ctx, u32 role) {
        Put8(ctx + kSslState, 0);
        Put8(ctx + kSslRole, role);
        Plant32(ctx + kSslReadMacSecret, 0);
        Call(SslSha1Init_routine, {ctx + kSslHandshakeSha1});
        Call(SslMd5Init_routine, {ctx + kSslHandshakeMd5});
    }
    // The server's next whole record from its connection, into a guest
    // buffer: it waits for data, and lets more in while a record is partial.
    u32 NextRecord() {
        u32 total = 0;
        for (u32 tries = 0;; tries++) {
            const u32 n = Rd(kServerConn + kIcRxCount);
            total = n >= 5 ? (Rd8(kServerRx + 3) << 8 | Rd8(kServerRx + 4)) + 5 : ~0u;
            if (n >= total) break;
            if (tries == 100) {
                ADD_FAILURE() << "no whole record reached the server";
                return heapNext;
            }
            fentest::GuestCall(IpConnWaitData_routine.address, {kCountSlot, kServerConn});
            if (n != 0 && Rd(kServerConn + kIcRxCount) == n) fentest::GuestCall(SysThreadSleep_routine.address, {1});
        }
        const u32 at = heapNext;
        heapNext += (total + 7) & ~7u;
        live.push_back(at); // as a read would have allocated it
        PlantBytes(at, Bytes(kServerRx, total));
        fentest::GuestCall(IpConnReadCopy_routine.address, {total, kServerConn});
        return at;
    }
    // Hashes a handshake message into the server's running hashes and
    // returns it.
    Bytes_ Message(u8 type, const Bytes_& body) {
        Bytes_ m = {type, static_cast<u8>(body.size() >> 16), static_cast<u8>(body.size() >> 8),
                    static_cast<u8>(body.size())};
        m.insert(m.end(), body.begin(), body.end());
        PlantBytes(heapNext, m);
        fentest::GuestCall(SslHandshakeHash_routine.address, {kServerCtx, heapNext, static_cast<u32>(m.size())});
        return m;
    }
    // A record from the server, sent whole on its connection.
    void SendToClient(u8 type, const Bytes_& body) {
        Bytes_ record = {type, 3, 0, static_cast<u8>(body.size() >> 8), static_cast<u8>(body.size())};
        record.insert(record.end(), body.begin(), body.end());
        PlantBytes(heapNext, record);
        const u32 n = static_cast<u32>(record.size());
        EXPECT_EQ(fentest::GuestCall(IpConnTransmit_routine.address, {heapNext, n, 0, 0}, {kServerConn}), n);
        heapNext += (n + 7) & ~7u;
    }
    // The server's answer to a ClientHello: its hello (a fresh session id, or
    // the client's when it offers one and `resume`), and either a record with
    // the certificate and hello-done or, resuming, its ChangeCipherSpec and Finished.
    void ServerHello(bool resume) {
        const u32 hello = NextRecord();
        const u32 length = Peek8(hello + 6) << 16 | Peek8(hello + 7) << 8 | Peek8(hello + 8);
        PlantBytes(heapNext, Read(hello + 5, length + 4));
        fentest::GuestCall(SslHandshakeHash_routine.address, {kServerCtx, heapNext, length + 4});
        heapNext += 0x100;
        PlantBytes(kServerCtx + kSslClientRandom, Read(hello + 11, 32));
        const bool offered = Peek8(hello + 43) == 32;
        const Bytes_ id = resume && offered ? Read(hello + 44, 32) : Bytes_(32, 0x5E);
        Bytes_ random(32);
        for (u32 i = 0; i < 32; i++) random[i] = static_cast<u8>(0xA0 ^ i ^ (resume ? 0x0F : 0));
        PlantBytes(kServerCtx + kSslServerRandom, random);
        Put16(kServerCtx + kSslSuite, 5);
        Bytes_ body = {3, 0};
        body.insert(body.end(), random.begin(), random.end());
        body.push_back(32);
        body.insert(body.end(), id.begin(), id.end());
        body.insert(body.end(), {0x00, 0x05, 0x00});
        Bytes_ record = Message(2, body);
        if (resume && offered) {
            SendToClient(22, record);
            fentest::GuestCall(SslDeriveKeys_routine.address, {kServerCtx});
            fentest::GuestCall(SslSendFinished_routine.address, {kServerConn});
            return;
        }
        const u32 n = static_cast<u32>(certdata::kDirectDer.size());
        Bytes_ certs = {0, static_cast<u8>((n + 3) >> 8), static_cast<u8>(n + 3),
                        0, static_cast<u8>(n >> 8),       static_cast<u8>(n)};
        certs.insert(certs.end(), certdata::kDirectDer.begin(), certdata::kDirectDer.end());
        // The hello in a record of its own: the client reads on to the hello done.
        SendToClient(22, record);
        Bytes_ rest = Message(11, certs);
        const Bytes_ done = Message(14, {});
        rest.insert(rest.end(), done.begin(), done.end());
        SendToClient(22, rest);
    }
    // The server takes the client's key exchange, ChangeCipherSpec and
    // Finished (checked by its own record layer), then sends its own.
    void ServerFinish(bool resumed) {
        if (!resumed) {
            const u32 exchange = NextRecord();
            keyExchange = Read(exchange, 5 + (Peek8(exchange + 3) << 8 | Peek8(exchange + 4)));
            const u32 length = Peek8(exchange + 6) << 16 | Peek8(exchange + 7) << 8 | Peek8(exchange + 8);
            fentest::GuestCall(SslHandshakeHash_routine.address, {kServerCtx, exchange + 5, length + 4});
            PlantBytes(kServerCtx + kSslSecret, premaster);
            fentest::GuestCall(SslComputeMasterSecret_routine.address, {kServerCtx});
            fentest::GuestCall(SslDeriveKeys_routine.address, {kServerCtx});
        }
        fentest::GuestCall(SslProcessRecord_routine.address, {kServerCtx, NextRecord()});
        EXPECT_EQ(Peek8(kServerCtx + kSslState), 7u) << "the client's ChangeCipherSpec";
        fentest::GuestCall(SslProcessRecord_routine.address, {kServerCtx, NextRecord()});
        EXPECT_EQ(Peek8(kServerCtx + kSslState), 6u) << "the client's Finished verifies";
        if (!resumed) fentest::GuestCall(SslSendFinished_routine.address, {kServerConn});
    }

    std::vector<Bytes_> sent; // the client's data, segment by segment
    Bytes_ premaster, keyExchange;
    std::function<void()> serverScript;
    bool serverUp = false, damageFinished = false;
    u32 toClientSeq = kPeerIsn + 1, toServerSeq = kPeerIsn + 1;
};

TEST_F(SslHandshakeTest, FullHandshakeThenAResumedOne) {
    u32 full = ~0u, resumed = ~0u;
    Bytes_ master;
    std::vector<Bytes_> again;
    u32 resumedFlag = 0, stateAfter = 0;
    Start(
        [&] {
            StartReceiveThread();
            Connect();
            full = Handshake(0, [&] {
                ServerHello(false);
                ServerFinish(false);
            });
            master = Read(kCtx + kSslSecret, 48);
            std::swap(again, sent);
            // Again: the cached session is offered and the server takes it up;
            // the client's Finished is checked once it has gone out.
            resumed = Handshake(1, [&] {
                ServerHello(true);
                ServerFinish(true);
            });
            resumedFlag = Peek8(kCtx + kSslResumed);
            stateAfter = Peek8(kCtx + kSslState);
        },
        2'000'000);
    ASSERT_TRUE(ended);
    std::swap(again, sent);
    EXPECT_EQ(full, 0u);
    // ClientHello (no cached session), the key exchange, ChangeCipherSpec
    // with the protected Finished.
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_EQ(sent[0].size(), 52u);
    EXPECT_EQ(Bytes_(sent[0].begin(), sent[0].begin() + 11), (Bytes_{22, 3, 0, 0, 47, 1, 0, 0, 43, 3, 0}));
    EXPECT_EQ(sent[0][43], 0) << "no session id";
    EXPECT_EQ(Bytes_(sent[0].begin() + 44, sent[0].end()), (Bytes_{0, 4, 0, 4, 0, 5, 1, 0}));
    EXPECT_EQ(Bytes_(sent[0].begin() + 11, sent[0].begin() + 15), (Bytes_{0x33, 0x80, 0x40, 0xC0}))
        << "10000 days and 12 hours in seconds, most significant first";
    ASSERT_EQ(keyExchange.size(), 137u);
    EXPECT_EQ(Bytes_(keyExchange.begin(), keyExchange.begin() + 9), (Bytes_{22, 3, 0, 0, 132, 16, 0, 0, 128}));
    EXPECT_EQ(sent[1], keyExchange) << "the server got the record as sent";
    EXPECT_EQ(Bytes_(premaster.begin(), premaster.begin() + 2), (Bytes_{3, 0}));
    ASSERT_EQ(sent[2].size(), 6u + 5 + 40 + 20);
    EXPECT_EQ(Bytes_(sent[2].begin(), sent[2].begin() + 9), (Bytes_{20, 3, 0, 0, 1, 1, 22, 3, 0}));
    // Both sides hold the same master secret; the session is cached under
    // the connection's peer.
    EXPECT_EQ(master, Read(kCache + kSscSecret, 48));
    EXPECT_EQ(Peek32(kCache + kSscAddress), kPeerAddr);
    EXPECT_EQ(Rd16(kCache + kSscPort), kServerPort) << "a port past the halfword's sign, found again below";
    EXPECT_EQ(Read(kCache + kSscId, 32), Bytes_(32, 0x5E));

    // Each hello's block is asked for at its full size, whatever it ends up writing.
    u32 helloBlocks = 0;
    for (const fentest::Call& k : CallsTo(kAllocFn)) helloBlocks += k.r0 == kSslHelloBytes;
    EXPECT_EQ(helloBlocks, 2u);
    EXPECT_EQ(resumed, 0u);
    EXPECT_EQ(resumedFlag, 1u);
    ASSERT_EQ(again.size(), 2u) << "hello, then ChangeCipherSpec and Finished: no key exchange";
    ASSERT_EQ(again[0].size(), 84u);
    EXPECT_EQ(again[0][43], 32);
    EXPECT_EQ(Bytes_(again[0].begin() + 44, again[0].begin() + 76), Bytes_(32, 0x5E));
    EXPECT_EQ(Read(kCtx + kSslSecret, 48), master);
    EXPECT_EQ(Read(kServerCtx + kSslSecret, 48), master);
    EXPECT_EQ(stateAfter, 8u);
    // Every byte either side sent was taken in by the other.
    EXPECT_EQ(Rd(kConn + kIcRxCount), 0u);
    EXPECT_EQ(Rd(kServerConn + kIcRxCount), 0u);
}

TEST_F(SslHandshakeTest, AWrongServerFinishedFailsTheHandshake) {
    damageFinished = true; // the Finished record's last byte (part of its MAC)
    u32 result = ~0u;
    Start(
        [&] {
            StartReceiveThread();
            Connect();
            Open(kCtx, 0), Open(kServerCtx, 1);
            const u32 thread = StartServer(0, [&] {
                ServerHello(false);
                ServerFinish(false);
            });
            {
                // Of the client's context, the failed state; what the
                // handshake worked out before is its steps' (seen above).
                fentest::MemoryWatch watch = WatchMemory();
                result = Call(SslHandshakeRun_routine.address, {kConn});
                watch.ExpectChangesWithin(
                    {{kCtx, kCtx + 0x830}},
                    watch.AsLeftWithin({{kCtx, kCtx + kSslState}, {kCtx + kSslState + 1, kCtx + 0x830}}) +
                        std::vector<fentest::ChangedBytes>{fentest::At8(kCtx + kSslState, kSslStateFailed)});
            }
            Call(SysThreadJoin_routine.address, {thread});
        },
        2'000'000);
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 1u);
}

// A peer whose first record is not its ChangeCipherSpec fails the wait at
// once: the record behind it (the ChangeCipherSpec itself) stays unread.
TEST_F(SslHandshakeTest, APeerFinishedWithoutItsChangeCipherSpecFailsAfterOneRecord) {
    const Bytes_ changeCipherSpec = {20, 3, 0, 0, 1, 1};
    const Bytes_ firsts[] = {
        {21, 3, 0, 0, 2, 1, 0},        // a warning alert: the state stays 0
        {22, 3, 0, 0, 4, 14, 0, 0, 0}, // a hello done: state 4
        {21, 3, 0, 0, 2, 2, 40},       // a fatal alert: failed
    };
    std::vector<u32> results, held;
    Start([&] {
        StartReceiveThread();
        Connect();
        for (const Bytes_& first : firsts) {
            Open(kCtx, 0);
            Bytes_ both = first;
            both.insert(both.end(), changeCipherSpec.begin(), changeCipherSpec.end());
            Arrive(both);
            results.push_back(Call(SslAwaitPeerFinished_routine.address, {kConn}));
            held.push_back(Rd(kConn + kIcRxCount));
            Call(IpConnReadCopy_routine.address, {Rd(kConn + kIcRxCount), kConn});
        }
    });
    ASSERT_TRUE(ended) << "a second read waits for a record that never comes";
    EXPECT_EQ(results, (std::vector<u32>{1, 1, 1}));
    EXPECT_EQ(held, (std::vector<u32>{6, 6, 6})) << "one record read, the next left";
}

TEST_F(SslHandshakeTest, AKeyTooShortForThePaddingFailsTheKeyExchange) {
    u32 state = 0;
    Start([&] {
        Open(kCtx, 0);
        Plant32(kCtx + kSslServerModulusBytes, 58);
        // Of the context: the pre-master secret drawn (its version, then
        // random bytes) and the failed state; nothing hashed or sent.
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslSendClientKeyExchange_routine.address, {kConn});
        watch.ExpectChangesWithin(
            {{kCtx, kCtx + 0x830}},
            watch.AsLeftWithin({{kCtx + kSslSecret + 2, kCtx + kSslSecret + 48}}) +
                std::vector<fentest::ChangedBytes>{{kCtx + kSslSecret, {3, 0}},
                                                   fentest::At8(kCtx + kSslState, kSslStateFailed)});
        state = Peek8(kCtx + kSslState);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(state, kSslStateFailed);
    EXPECT_EQ(Read(kCtx + kSslSecret, 2), (Bytes_{3, 0})) << "the pre-master secret's version";
}

// A refused allocation fails the sender with nothing sent; what it took
// before is given back, the numbers before the block.
TEST_F(SslHandshakeTest, ARefusedAllocationFailsTheSenderAndGivesBackWhatItHeld) {
    struct Case {
        const char* what;
        const fen::Routine* sender;
        u32 refuse;
        bool drawsSecret;
        std::vector<u32> givenBack; // offsets from the first block the sender took
        bool exponentiates = false; // refused after the arithmetic
        bool padded = false;        // the padded block built before the refusal
    };
    const Case cases[] = {
        {"hello", &SslSendClientHello_routine, kSslHelloBytes, false, {}},
        {"finished", &SslSendFinished_routine, kSslFinishedBytes, false, {}},
        {"key exchange's padded secret", &SslSendClientKeyExchange_routine, 128, true, {}},
        {"key exchange's numbers", &SslSendClientKeyExchange_routine, 8 * 128, true, {0}, false, true},
        {"key exchange's record", &SslSendClientKeyExchange_routine, 128 + 73, true, {128, 0}, true},
    };
    // The arithmetic runs at a settings priority below 32, and the thread's
    // old priority is handed back after it.
    constexpr u32 kOldPriority = 0x13, kRaised = 20;
    Returns(SysThreadGetPriority_routine.address, kOldPriority);
    Returns(SysThreadSetPriority_routine.address, 1);
    Through(BnFromBytes_routine.address, &BnFromBytes);
    Through(BnModExp_routine.address, &BnModExp);
    Start(
        [&] {
            StartReceiveThread();
            Connect();
            Plant32(kSettings + kSslSettingsPriority, kRaised);
            const u32 thread = Rd(Rd(kSslThreadInfoPool) + kThreadInfoCurrent);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                const size_t from = fentest::callLog.calls.size();
                Open(kCtx, 0);
                PlantBytes(kCtx + kSslServerModulus, certdata::kRootModulus);
                Plant32(kCtx + kSslServerModulusBytes, 128);
                PlantBytes(kCtx + kSslServerExponent, {1, 0, 1});
                Plant32(kCtx + kSslServerExponentBytes, 3);
                Fill(kCtx + kSslWriteSeq, kSslSeqBytes, 0x5A); // a Finished would clear it first
                refuseSize = c.refuse;
                released.clear(), sent.clear();
                const u32 first = heapNext;
                const Bytes_ pastBlock = Read(first + 128, 4);
                fentest::MemoryWatch watch = WatchMemory();
                Call(c.sender->address, {kConn});
                if (c.padded) {
                    // 0, 2, nonzero padding, 0, then the 48-byte secret in the block's last bytes.
                    const Bytes_ block = Read(first, 128);
                    EXPECT_EQ(Bytes_(block.begin(), block.begin() + 2), (Bytes_{0, 2}));
                    EXPECT_EQ(std::count(block.begin() + 2, block.begin() + 79, 0), 0) << "no zero in the padding";
                    EXPECT_EQ(block[79], 0);
                    EXPECT_EQ(Bytes_(block.begin() + 80, block.end()), Read(kCtx + kSslSecret, 48));
                    EXPECT_EQ(Read(first + 128, 4), pastBlock) << "nothing past the block";
                }
                std::vector<fentest::ChangedBytes> rows{fentest::At8(kCtx + kSslState, kSslStateFailed)};
                if (c.drawsSecret)
                    rows = rows + watch.AsLeftWithin({{kCtx + kSslSecret + 2, kCtx + kSslSecret + 48}}) +
                           std::vector<fentest::ChangedBytes>{{kCtx + kSslSecret, {3, 0}}};
                watch.ExpectChangesWithin({{kCtx, kCtx + 0x830}}, rows);
                std::vector<u32> want;
                for (u32 offset : c.givenBack) want.push_back(first + offset);
                const size_t last = std::min(released.size(), want.size());
                EXPECT_EQ(std::vector<u32>(released.end() - last, released.end()), want);
                EXPECT_TRUE(live.empty()) << "every block the sender took is given back";
                EXPECT_TRUE(sent.empty()) << "nothing sent";
                // SysThreadSetPriority(thread, priority).
                ExpectCallsTo(SysThreadSetPriority_routine,
                              c.exponentiates
                                  ? std::vector<fentest::ArgList>{{thread, kRaised}, {thread, kOldPriority}}
                                  : std::vector<fentest::ArgList>{},
                              from);
                // The four numbers of k = 128 digits each (R, M, E, N) follow the block: M from the
                // padded block, E from the exponent's 3 bytes, N from the modulus; then R = M^E mod N.
                const u32 numbers = first + 128, m = numbers + 256, e = numbers + 512, n = numbers + 768;
                ExpectCallsTo(BnFromBytes_routine,
                              c.exponentiates ? std::vector<fentest::ArgList>{{m, first, 128, 128},
                                                                              {e, kCtx + kSslServerExponent, 3, 128},
                                                                              {n, kCtx + kSslServerModulus, 128, 128}}
                                              : std::vector<fentest::ArgList>{},
                              from);
                ExpectCallsTo(BnModExp_routine,
                              c.exponentiates ? std::vector<fentest::ArgList>{{numbers, m, e, 128, n}}
                                              : std::vector<fentest::ArgList>{},
                              from);
            }
            refuseSize = ~0u;
        },
        2'000'000);
    ASSERT_TRUE(ended);
}

TEST_F(SslHandshakeTest, RecordLayerEdges) {
    struct Case {
        Bytes_ record;
        u32 state;
        u32 role = 0, from = 0; // the context's role, and its state before the record
    };
    // A server hello choosing `suite`, with no session id.
    const auto serverHello = [](u32 suite) {
        Bytes_ r = {22, 3, 0, 0, 42, 2, 0, 0, 38, 3, 0};
        for (u8 i = 0; i < 32; i++) r.push_back(static_cast<u8>(0x40 + i));
        r.insert(r.end(), {0, static_cast<u8>(suite >> 8), static_cast<u8>(suite), 0});
        return r;
    };
    // A certificate request of `n` bytes (below 0x100), then a hello done.
    const auto certRequest = [](u8 n) {
        Bytes_ r = {22, 3, 0, 0, static_cast<u8>(n + 8), 13, 0, 0, n};
        for (u8 i = 0; i < n; i++) r.push_back(static_cast<u8>(0x90 + i));
        r.insert(r.end(), {14, 0, 0, 0});
        return r;
    };
    // A Finished whose length field and body are `n` bytes.
    const auto finished = [](u8 n) {
        Bytes_ r = {22, 3, 0, 0, static_cast<u8>(n + 4), 20, 0, 0, n};
        for (u8 i = 0; i < n; i++) r.push_back(static_cast<u8>(0xA0 + i));
        return r;
    };
    const Case cases[] = {
        // Only alert level 2 is fatal.
        {{21, 3, 0, 0, 2, 3, 40}, 0},
        // A handshake record shorter than a message header, a message one byte
        // past the record and one that fills it exactly.
        {{22, 3, 0, 0, 3, 14, 0, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 5, 14, 0, 0, 2, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 5, 14, 0, 0, 1, 0}, 4},
        // Message kinds beside the known ones, and a content type below them.
        {{22, 3, 0, 0, 4, 3, 0, 0, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 4, 10, 0, 0, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 4, 12, 0, 0, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 4, 15, 0, 0, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 4, 17, 0, 0, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 4, 19, 0, 0, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 4, 21, 0, 0, 0}, kSslStateFailed},
        {{19, 3, 0, 0, 1, 0}, kSslStateFailed},
        // A Finished one byte either side of 36.
        {finished(35), kSslStateFailed},
        {finished(37), kSslStateFailed},
        // Alerts: a warning is ignored, a fatal one fails; a ChangeCipherSpec
        // before the keys fails.
        {{21, 3, 0, 0, 2, 1, 0}, 0},
        {{21, 3, 0, 0, 2, 2, 40}, kSslStateFailed},
        {{20, 3, 0, 0, 1, 1}, kSslStateFailed},
        {{24, 3, 0, 0, 1, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 4, 0, 0, 0, 0}, kSslStateFailed},              // hello request
        {{22, 3, 0, 0, 4, 14, 0, 0, 9}, kSslStateFailed},             // a message running past the record
        {{22, 3, 0, 0, 8, 13, 0, 0, 0, 14, 0, 0, 0}, 4},              // certificate request, then hello done
        {certRequest(0x85), 4},                                       // a message length past a byte's sign
        {{22, 3, 0, 0, 4, 1, 0, 0, 0}, 0},                            // a client hello is the server role's alone
        {{22, 3, 0, 0, 4, 1, 0, 0, 0}, 0, 1},                         // the server's first: its body handed on
        {{22, 3, 0, 0, 4, 1, 0, 0, 0}, 4, 1, 4},                      // the server's, past its first state
        {{22, 3, 0, 0, 8, 20, 0, 0, 4, 1, 2, 3, 4}, kSslStateFailed}, // a Finished of 4 bytes, not 36
        // A client key exchange: the server role's key steps, then state 5.
        {{22, 3, 0, 0, 8, 16, 0, 0, 4, 0xC1, 0xC2, 0xC3, 0xC4}, 5},
        // Of the suites only the two with a MAC and key sizes go on.
        {serverHello(4), 2},
        {serverHello(0x0105), kSslStateFailed},
        {serverHello(6), kSslStateFailed},
    };
    // The client key exchange's steps stand in for the secret's arithmetic;
    // no row here has a client hello or a Finished for their checks to take.
    for (const fen::Routine* step :
         {&SslRsaDecryptPremaster_routine, &SslComputeMasterSecret_routine, &SslSessionStore_routine,
          &SslDeriveKeys_routine, &SslProcessClientHello_routine, &SslProcessFinished_routine})
        Spy(step->address);
    constexpr u32 kPrivateKey = 0x02345670;
    std::vector<u32> records;
    u32 cutState = 0, cutBlock = 0, cutLeft = ~0u, pieceWaits = 0, pieceState = ~0u, pieceLeft = ~0u;
    long cutLive = -1;
    std::vector<u32> cutReleased;
    Bytes_ cut, cutCopied;
    std::vector<u32> refused, held, states, left, v2States, v2Suites, v2Freed, recordAllocs, keyPending;
    u32 certPart = 0;
    Start([&] {
        StartReceiveThread();
        Connect();
        Open(kCtx, 0);
        // A header over the maximum is refused and nothing is consumed; the
        // SSLv2 form is refused in the client role, untouched.
        Plant32(kMaxRecord, 100);
        for (const Bytes_& header : {Bytes_{23, 3, 0, 0, 96}, Bytes_{0x80, 3, 1, 3, 0}}) {
            Open(kCtx, 0);
            Arrive(header);
            {
                // Of the context, the failed state alone.
                fentest::MemoryWatch watch = WatchMemory();
                refused.push_back(Call(SslReadRecord_routine.address, {kConn}));
                watch.ExpectChangesWithin({{kCtx, kCtx + 0x830}}, {fentest::At8(kCtx + kSslState, kSslStateFailed)});
            }
            held.push_back(Rd(kConn + kIcRxCount));
            Call(IpConnReadCopy_routine.address, {5, kConn});
        }
        Plant32(kMaxRecord, 16384 + 2048);
        for (const Case& c : cases) {
            Open(kCtx, c.role);
            Put8(kCtx + kSslState, c.from);
            Put8(kCtx + kSslCertKeyPending, 0xA5); // beside the name-part flag a request sets a byte wide
            Plant32(kCtx + kSslPrivateKey, kPrivateKey);
            records.push_back(heapNext); // the first block the read takes: the record's
            Arrive(c.record);
            const size_t mark = fentest::callLog.calls.size();
            states.push_back(Call(SslReadRecord_routine.address, {kConn}));
            const std::vector<fentest::Call> taken = CallsTo(kAllocFn, mark);
            recordAllocs.push_back(taken.empty() ? 0 : taken[0].r0);
            left.push_back(Rd(kConn + kIcRxCount));
            keyPending.push_back(Peek8(kCtx + kSslCertKeyPending));
        }
        certPart = Peek8(kCtx + kSslCertNamePart);
        // The SSLv2 form in the server role: a ClientHello goes on with its suite, another message fails.
        // Either way the whole body, its type byte included, goes into the handshake hashes.
        OverlayThrough(0, SslHandshakeHash_routine.address, &SslHandshakeHash);
        for (u8 type : {1, 2}) {
            Open(kCtx, 1);
            Put16(kCtx + kSslSuite, 0x7777);
            Bytes_ v2 = {0x80, 28, type, 3, 0, 0, 3, 0, 0, 0, 16, 0, 0, 4};
            for (u8 i = 0; i < 16; i++) v2.push_back(static_cast<u8>(0x90 + i));
            Arrive(v2);
            const u32 body = heapNext; // the first block the read takes: the body's
            released.clear();
            const size_t mark = fentest::callLog.calls.size();
            v2States.push_back(Call(SslReadRecord_routine.address, {kConn}));
            ExpectCallsTo(SslHandshakeHash_routine, {{kCtx, body, 28}}, mark);
            const std::vector<fentest::Call> taken = CallsTo(kAllocFn, mark);
            recordAllocs.push_back(taken.empty() ? 0 : taken[0].r0);
            v2Freed.push_back(std::count(released.begin(), released.end(), body) == 1 &&
                              std::find(live.begin(), live.end(), body) == live.end());
            v2Suites.push_back(Rd16(kCtx + kSslSuite));
            left.push_back(Rd(kConn + kIcRxCount));
        }
        // A record cut short by the peer's close: the bytes that came are
        // taken, the record's block is given back once, and only the state
        // of the context changes.
        Open(kCtx, 0);
        cut = {23, 3, 0, 0, 20};
        for (u8 i = 0; i < 10; i++) cut.push_back(static_cast<u8>(0xB0 + i));
        Arrive(cut);
        Put8(kConn + kIcState, kIcFinAnswered);
        const u32 block = cutBlock = heapNext;
        released.clear();
        {
            fentest::MemoryWatch watch = WatchMemory();
            cutState = Call(SslReadRecord_routine.address, {kConn});
            watch.ExpectChangesWithin({{kCtx, kCtx + 0x830}}, {fentest::At8(kCtx + kSslState, kSslStateFailed)});
        }
        cutReleased = released;
        cutLive = std::count(live.begin(), live.end(), block);
        cutLeft = Rd(kConn + kIcRxCount);
        cutCopied = Read(block, 15);
        // A header in two pieces: three bytes, and the rest of a warning alert
        // once the reader has looked again; the wait repeats until five are there.
        Open(kCtx, 0);
        Put8(kConn + kIcState, kIcEstablished);
        const Bytes_ alert = {21, 3, 0, 0, 2, 1, 0};
        Arrive(Bytes_(alert.begin(), alert.begin() + 3));
        OverlayThrough(0, IpConnWaitData_routine.address, &IpConnWaitData, [&](u32*) {
            if (++pieceWaits != 2) return;
            PlantBytes(kClientRx + 3, Bytes_(alert.begin() + 3, alert.end()));
            Wr(kConn + kIcRxCount, static_cast<u32>(alert.size()));
        });
        pieceState = Call(SslReadRecord_routine.address, {kConn});
        pieceLeft = Rd(kConn + kIcRxCount);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(cutState, kSslStateFailed);
    EXPECT_EQ(cutReleased, (std::vector<u32>{cutBlock}));
    EXPECT_EQ(cutLive, 0);
    EXPECT_EQ(cutLeft, 0u) << "the 15 bytes that came are consumed";
    EXPECT_EQ(cutCopied, cut);
    EXPECT_EQ(pieceState, 0u) << "a warning alert";
    EXPECT_EQ(pieceWaits, 3u) << "twice for the header, once for the record";
    EXPECT_EQ(pieceLeft, 0u);
    EXPECT_EQ(refused, (std::vector<u32>{kSslStateFailed, kSslStateFailed}));
    EXPECT_EQ(held, (std::vector<u32>{5, 5}));
    std::vector<u32> want;
    for (const Case& c : cases) want.push_back(c.state);
    EXPECT_EQ(states, want);
    // The record's block is its header and body whole; an SSLv2 hello's the body its length byte names.
    std::vector<u32> sizes;
    for (const Case& c : cases) sizes.push_back(static_cast<u32>(c.record.size()));
    sizes.push_back(28), sizes.push_back(28);
    EXPECT_EQ(recordAllocs, sizes);
    EXPECT_EQ(left, std::vector<u32>(std::size(cases) + 2, 0)) << "each record consumed whole";
    EXPECT_EQ(certPart, 1u) << "the certificate request is remembered";
    EXPECT_EQ(keyPending, std::vector<u32>(std::size(cases), 0xA5));
    const u32 exchange = records[std::size(cases) - 4];
    ExpectCallsTo(SslRsaDecryptPremaster_routine, {{kCtx, exchange + 9, kPrivateKey}});
    ExpectCallsTo(SslComputeMasterSecret_routine, {{kCtx}});
    ExpectCallsTo(SslSessionStore_routine, {{kCtx, 0, 0}});
    ExpectCallsTo(SslDeriveKeys_routine, {{kCtx}});
    const u32 clientHelloAt = records[std::size(cases) - 7];
    ExpectCallsTo(SslProcessClientHello_routine, {{kCtx, clientHelloAt + 9}});
    ExpectCallsTo(SslProcessFinished_routine, {});
    EXPECT_EQ(v2States, (std::vector<u32>{1, kSslStateFailed}));
    EXPECT_EQ(v2Suites, (std::vector<u32>{4, 0x7777}));
    EXPECT_EQ(v2Freed, (std::vector<u32>{1, 1})) << "the body's block given back once, either way";
}

// The pending-data query assembles a record from pieces as they arrive and
// never waits.
TEST_F(SslHandshakeTest, RecordsAssembleAcrossCalls) {
    // A 69-byte record in pieces of 5, 30 and 34 bytes, plain in state 0.
    Bytes_ record = {23, 3, 0, 0, 64};
    for (u32 i = 0; i < 64; i++) record.push_back(static_cast<u8>(i));
    const auto piece = [&](size_t from, size_t n) {
        return Bytes_(record.begin() + from, record.begin() + from + n);
    };
    struct Seen {
        u32 buffer, read, count;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    const auto query = [&] {
        Call(SslReadApplicationData_routine.address, {kConn});
        seen.push_back(
            {Peek32(kCtx + kSslRecordBuffer) != 0 ? 1u : 0u, Peek32(kCtx + kSslRecordRead), Rd(kConn + kIcRxCount)});
    };
    u32 ready = 0, end = 0, alertBuffer = ~0u, alertReady = ~0u;
    Bytes_ assembled;
    constexpr u32 kBigRx = 0x02240000;
    Bytes_ big = {23, 3, 0, 0xFF, 0xFF};
    for (u32 i = 0; i < 65535; i++) big.push_back(static_cast<u8>(i * 7 + (i >> 8)));
    u32 bigRead = 0, bigReady = 0, bigEnd = 0, bigLeft = ~0u;
    std::vector<u32> refusedLeft;
    Bytes_ bigAssembled;
    Start([&] {
        StartReceiveThread();
        Connect();
        Open(kCtx, 0);
        Arrive(piece(0, 4));
        {
            // 4 bytes are no header yet: nothing of the context's changes.
            fentest::MemoryWatch watch = WatchMemory();
            query();
            watch.ExpectChangesWithin({{kCtx, kCtx + 0x830}}, {});
        }
        // The record's words and its ready byte as wide as their fields, begun and completed.
        const auto fit = [&](fentest::MemoryWatch& watch) {
            ov00test::ExpectLastStoresFit(watch, {{kCtx + kSslRecordBuffer, 4},
                                                  {kCtx + kSslRecordEnd, 4},
                                                  {kCtx + kSslRecordRead, 4},
                                                  {kCtx + kSslDataReady, 1}});
        };
        Arrive(piece(4, 1));
        {
            fentest::MemoryWatch watch = WatchMemory();
            query();
            fit(watch);
        }
        Arrive(piece(5, 30));
        {
            fentest::MemoryWatch watch = WatchMemory();
            query();
            ov00test::ExpectLastStoresFit(watch, {{kCtx + kSslRecordRead, 4}}); // only the count collected moves
        }
        {
            // Nothing more has come: the record being collected stays as it is.
            fentest::MemoryWatch watch = WatchMemory();
            query();
            watch.ExpectChangesWithin({{kCtx, kCtx + 0x830}}, {});
        }
        Bytes_ last = piece(35, 34);
        last.insert(last.end(), {23, 3}); // the next record's start stays
        Arrive(last);
        {
            fentest::MemoryWatch watch = WatchMemory();
            query();
            fit(watch);
        }
        ready = Peek8(kCtx + kSslDataReady);
        end = Peek32(kCtx + kSslRecordEnd);
        assembled = Read(Peek32(kCtx + kSslRecordBuffer), 69);
        // A completed warning alert is released and the buffer field cleared.
        Call(IpConnReadCopy_routine.address, {2, kConn});
        Fill(kCtx + kSslRecordBuffer, 12, 0), Put8(kCtx + kSslDataReady, 0);
        Arrive({21, 3, 0, 0, 2, 1, 0});
        Call(SslReadApplicationData_routine.address, {kConn});
        alertBuffer = Peek32(kCtx + kSslRecordBuffer);
        alertReady = Peek8(kCtx + kSslDataReady);
        // A record of 65540 bytes under a maximum that allows it, waiting as
        // 65536 bytes and then its last 4: the count collected passes 16 bits.
        Plant32(kMaxRecord, 65540);
        Wr(kConn + kIcRxBuffer, kBigRx);
        Wr(kConn + kIcRxCapacity, 0x10010);
        PlantBytes(kBigRx, Bytes_(big.begin(), big.begin() + 65536));
        Wr(kConn + kIcRxCount, 65536);
        Call(SslReadApplicationData_routine.address, {kConn});
        bigRead = Peek32(kCtx + kSslRecordRead);
        PlantBytes(kBigRx, Bytes_(big.end() - 4, big.end()));
        Wr(kConn + kIcRxCount, 4);
        Call(SslReadApplicationData_routine.address, {kConn});
        bigReady = Peek8(kCtx + kSslDataReady);
        bigEnd = Peek32(kCtx + kSslRecordEnd);
        bigAssembled = Read(Peek32(kCtx + kSslRecordBuffer), 65540);
        bigLeft = Rd(kConn + kIcRxCount);
        // A header over the maximum, or one whose block is refused, fails
        // the context with nothing consumed and no record begun.
        struct Refusal {
            u32 maximum, refuse;
        };
        for (const Refusal& c : {Refusal{68, ~0u}, Refusal{69, 69}}) {
            Open(kCtx, 0);
            Fill(kCtx + kSslRecordBuffer, 12, 0), Put8(kCtx + kSslDataReady, 0);
            Plant32(kMaxRecord, c.maximum);
            refuseSize = c.refuse;
            Arrive(piece(0, 5));
            fentest::MemoryWatch watch = WatchMemory();
            Call(SslReadApplicationData_routine.address, {kConn});
            watch.ExpectChangesWithin({{kCtx, kCtx + 0x830}}, {fentest::At8(kCtx + kSslState, kSslStateFailed)});
            refusedLeft.push_back(Rd(kConn + kIcRxCount));
            Call(IpConnReadCopy_routine.address, {5, kConn});
        }
        refuseSize = ~0u;
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(seen, (std::vector<Seen>{{0, 0, 4}, {1, 5, 0}, {1, 35, 0}, {1, 35, 0}, {1, 5, 2}}));
    EXPECT_EQ(ready, 1u);
    EXPECT_EQ(end, 69u);
    EXPECT_EQ(assembled, record);
    EXPECT_EQ(alertBuffer, 0u);
    EXPECT_EQ(alertReady, 0u);
    EXPECT_EQ(bigRead, 65536u);
    EXPECT_EQ(bigReady, 1u);
    EXPECT_EQ(bigEnd, 65540u);
    EXPECT_TRUE(bigAssembled == big) << "the last 4 bytes behind the first 65536";
    EXPECT_EQ(bigLeft, 0u);
    EXPECT_EQ(refusedLeft, (std::vector<u32>{5, 5}));
}

} // namespace
