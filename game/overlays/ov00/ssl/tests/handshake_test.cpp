// The client handshake end to end against a server the test plays with a
// second context and the layer's own routines: the IP connection's data wait,
// read and transmit stand in as byte queues (the IP stack's wait sleeps or
// yields on threads this test does not have, its read answers with a TCP
// acknowledgement and its transmit sends segments), and the server answers
// from inside the client's wait. A full handshake, then a resumed one from the session cache;
// the record layer's edges on their own.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "game/overlays/ov00/ssl/tests/ssl_fixture.h"

namespace {
using namespace ssltest;

class SslHandshakeTest : public SslChainTest {
protected:
    static constexpr u32 kServerCtx = 0x02146000, kConn = 0x02148000, kServerConn = 0x02148100, kWaiting = 0x02148200,
                         kRandomPool = 0x02148C00, kCache = 0x02148E00, kSuites = 0x02149200, kNoCert = 0x02149210,
                         kMaxRecord = 0x02149220, kHost = 0x02149300, kServerAddress = 0x0A000001, kServerPort = 443;

    void SetUp() override {
        SslChainTest::SetUp();
        // The client's connection and the server's, each with its context.
        Fill(kConn, 0x100, 0), Fill(kServerConn, 0x100, 0), Fill(kServerCtx, 0x830, 0);
        Plant32(kConn + kIcSslSession, kCtx);
        Plant32(kConn + kIcRemoteAddr, kServerAddress);
        Put16(kConn + kIcRemotePort, kServerPort);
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
        // The connections: what each side sent waits for the other.
        Fake(IpConnWaitData_routine.address, [this](u32* r) -> u32 {
            std::deque<u8>& queue = r[1] == kConn ? toClient : toServer;
            if (queue.empty() && r[1] == kConn && serverStep) serverStep();
            const u32 n = static_cast<u32>(queue.size());
            for (u32 i = 0; i < n; i++) Put8(kWaiting + i, queue[i]);
            Plant32(r[0], n);
            return kWaiting;
        });
        Fake(IpConnReadCopy_routine.address, [this](u32* r) -> u32 {
            std::deque<u8>& queue = r[1] == kConn ? toClient : toServer;
            EXPECT_LE(r[0], queue.size()) << "consumes only what waits";
            queue.erase(queue.begin(), queue.begin() + std::min<size_t>(r[0], queue.size()));
            return 0;
        });
        Fake(IpConnTransmit_routine.address, [this](u32* r) -> u32 {
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(r[3], 0u);
            const u32 conn = fen::StackArg(0);
            const Bytes_ data = Read(r[0], r[1]);
            (conn == kConn ? sent : serverSent).push_back(data);
            std::deque<u8>& queue = conn == kConn ? toServer : toClient;
            queue.insert(queue.end(), data.begin(), data.end());
            // The pre-master secret lies at the client's context while its
            // key exchange goes out: the server takes it from there instead
            // of an RSA decryption.
            if (conn == kConn && data.size() > 5 && data[0] == 22 && data[5] == 16)
                premaster = Read(kCtx + kSslSecret, 48);
            return r[1];
        });
        Open(kCtx, 0);
        Open(kServerCtx, 1);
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
    // Takes the next whole record the client sent into a guest buffer.
    u32 NextRecord() {
        EXPECT_GE(toServer.size(), 5u);
        const u32 total = (u32{toServer[3]} << 8 | toServer[4]) + 5;
        const u32 at = heapNext;
        heapNext += (total + 7) & ~7u;
        for (u32 i = 0; i < total; i++) Put8(at + i, toServer[i]);
        toServer.erase(toServer.begin(), toServer.begin() + total);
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
    void SendToClient(u8 type, const Bytes_& body) {
        toClient.insert(toClient.end(),
                        {type, 3, 0, static_cast<u8>(body.size() >> 8), static_cast<u8>(body.size())});
        toClient.insert(toClient.end(), body.begin(), body.end());
    }
    // The server's answer to a ClientHello: its hello (a fresh session id, or
    // the client's when it offers one and `resume`), and either the
    // certificate and hello-done or, resuming, its ChangeCipherSpec and Finished.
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
        const Bytes_ cert = Message(11, certs), done = Message(14, {});
        record.insert(record.end(), cert.begin(), cert.end());
        record.insert(record.end(), done.begin(), done.end());
        SendToClient(22, record);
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

    std::deque<u8> toClient, toServer;
    std::vector<Bytes_> sent, serverSent;
    Bytes_ premaster, keyExchange;
    std::function<void()> serverStep;
};

TEST_F(SslHandshakeTest, FullHandshakeThenAResumedOne) {
    int step = 0;
    serverStep = [&] {
        if (step++ == 0)
            ServerHello(false);
        else
            ServerFinish(false);
    };
    EXPECT_EQ(CallLong(SslHandshakeRun_routine, {kConn}).r0, 0u);
    EXPECT_EQ(Peek8(kCtx + kSslState), 8u);
    // ClientHello (no cached session), the key exchange, ChangeCipherSpec
    // with the protected Finished.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].size(), 52u);
    EXPECT_EQ(Bytes_(sent[0].begin(), sent[0].begin() + 11), (Bytes_{22, 3, 0, 0, 47, 1, 0, 0, 43, 3, 0}));
    EXPECT_EQ(sent[0][43], 0) << "no session id";
    EXPECT_EQ(Bytes_(sent[0].begin() + 44, sent[0].end()), (Bytes_{0, 4, 0, 4, 0, 5, 1, 0}));
    EXPECT_EQ(Bytes_(sent[0].begin() + 11, sent[0].begin() + 15), (Bytes_{0x33, 0x80, 0x40, 0xC0}))
        << "10000 days and 12 hours in seconds, most significant first";
    ASSERT_EQ(keyExchange.size(), 137u);
    EXPECT_EQ(Bytes_(keyExchange.begin(), keyExchange.begin() + 9), (Bytes_{22, 3, 0, 0, 132, 16, 0, 0, 128}));
    EXPECT_EQ(Bytes_(premaster.begin(), premaster.begin() + 2), (Bytes_{3, 0}));
    EXPECT_EQ(sent[2].size(), 6u + 5 + 40 + 20);
    EXPECT_EQ(Bytes_(sent[2].begin(), sent[2].begin() + 9), (Bytes_{20, 3, 0, 0, 1, 1, 22, 3, 0}));
    // Both sides hold the same master secret; the session is cached.
    EXPECT_EQ(Read(kCtx + kSslSecret, 48), Read(kServerCtx + kSslSecret, 48));
    EXPECT_EQ(Peek32(kCache + kSscAddress), kServerAddress);
    EXPECT_EQ(Read(kCache + kSscId, 32), Bytes_(32, 0x5E));
    EXPECT_EQ(Read(kCache + kSscSecret, 48), Read(kCtx + kSslSecret, 48));

    // Again: the cached session is offered and the server takes it up.
    const Bytes_ master = Read(kCtx + kSslSecret, 48);
    sent.clear(), serverSent.clear();
    Open(kCtx, 0), Open(kServerCtx, 1);
    step = 0;
    serverStep = [&] {
        if (step++ == 0)
            ServerHello(true);
        else
            ServerFinish(true);
    };
    EXPECT_EQ(CallLong(SslHandshakeRun_routine, {kConn}).r0, 0u);
    EXPECT_EQ(Peek8(kCtx + kSslResumed), 1u);
    ASSERT_EQ(sent.size(), 2u) << "hello, then ChangeCipherSpec and Finished: no key exchange";
    EXPECT_EQ(sent[0].size(), 84u);
    EXPECT_EQ(sent[0][43], 32);
    EXPECT_EQ(Bytes_(sent[0].begin() + 44, sent[0].begin() + 76), Bytes_(32, 0x5E));
    EXPECT_EQ(Read(kCtx + kSslSecret, 48), master);
    // The client's Finished is checked once it has gone out.
    serverStep();
    EXPECT_EQ(Peek8(kCtx + kSslState), 8u);
}

TEST_F(SslHandshakeTest, AWrongServerFinishedFailsTheHandshake) {
    int step = 0;
    serverStep = [&] {
        if (step++ == 0) {
            ServerHello(false);
        } else {
            ServerFinish(false);
            // Damage the Finished record's last byte (part of its MAC).
            toClient.back() ^= 1;
        }
    };
    EXPECT_EQ(CallLong(SslHandshakeRun_routine, {kConn}).r0, 1u);
    EXPECT_EQ(Peek8(kCtx + kSslState), kSslStateFailed);
}

TEST_F(SslHandshakeTest, RecordLayerEdges) {
    // A header over the maximum is refused and nothing is consumed.
    Plant32(kMaxRecord, 100);
    toClient = {23, 3, 0, 0, 96};
    EXPECT_EQ(Call(SslReadRecord_routine, {kConn}).r0, kSslStateFailed);
    EXPECT_EQ(toClient.size(), 5u);
    // The SSLv2 form is refused in the client role, untouched.
    Open(kCtx, 0);
    toClient = {0x80, 3, 1, 3, 0};
    EXPECT_EQ(Call(SslReadRecord_routine, {kConn}).r0, kSslStateFailed);
    EXPECT_EQ(toClient.size(), 5u);
    // Alerts: a warning is ignored, a fatal one fails; a ChangeCipherSpec
    // before the keys fails.
    struct Case {
        Bytes_ record;
        u32 state;
    };
    const Case cases[] = {
        {{21, 3, 0, 0, 2, 1, 0}, 0},
        {{21, 3, 0, 0, 2, 2, 40}, kSslStateFailed},
        {{20, 3, 0, 0, 1, 1}, kSslStateFailed},
        {{24, 3, 0, 0, 1, 0}, kSslStateFailed},
        {{22, 3, 0, 0, 4, 0, 0, 0, 0}, kSslStateFailed},  // hello request
        {{22, 3, 0, 0, 4, 14, 0, 0, 9}, kSslStateFailed}, // a message running past the record
        {{22, 3, 0, 0, 8, 13, 0, 0, 0, 14, 0, 0, 0}, 4},  // certificate request, then hello done
    };
    for (const Case& c : cases) {
        Open(kCtx, 0);
        toClient.assign(c.record.begin(), c.record.end());
        EXPECT_EQ(Call(SslReadRecord_routine, {kConn}).r0, c.state);
        EXPECT_TRUE(toClient.empty());
    }
    EXPECT_EQ(Peek8(kCtx + kSslCertNamePart), 1u) << "the certificate request is remembered";
}

// The pending-data query assembles a record from pieces and never waits.
TEST_F(SslHandshakeTest, RecordsAssembleAcrossCalls) {
    // A 69-byte record in pieces of 5, 30 and 34 bytes, plain in state 0.
    Bytes_ record = {23, 3, 0, 0, 64};
    for (u32 i = 0; i < 64; i++) record.push_back(static_cast<u8>(i));
    const auto arrive = [&](size_t from, size_t n) {
        toClient.insert(toClient.end(), record.begin() + from, record.begin() + from + n);
        Plant32(kConn + kIcRxCount, static_cast<u32>(toClient.size()));
    };
    arrive(0, 4);
    Call(SslReadApplicationData_routine, {kConn});
    EXPECT_EQ(Peek32(kCtx + kSslRecordBuffer), 0u) << "4 bytes are no header yet";
    EXPECT_EQ(toClient.size(), 4u);
    toClient.clear();
    arrive(0, 5);
    Call(SslReadApplicationData_routine, {kConn});
    EXPECT_EQ(Peek32(kCtx + kSslRecordRead), 5u);
    arrive(5, 30);
    Call(SslReadApplicationData_routine, {kConn});
    EXPECT_EQ(Peek32(kCtx + kSslRecordRead), 35u);
    arrive(35, 34);
    toClient.insert(toClient.end(), {23, 3}); // the next record's start stays
    Plant32(kConn + kIcRxCount, static_cast<u32>(toClient.size()));
    Call(SslReadApplicationData_routine, {kConn});
    EXPECT_EQ(Peek8(kCtx + kSslDataReady), 1u);
    EXPECT_EQ(Peek32(kCtx + kSslRecordEnd), 69u);
    EXPECT_EQ(Peek32(kCtx + kSslRecordRead), 5u);
    EXPECT_EQ(Read(Peek32(kCtx + kSslRecordBuffer), 69), record);
    EXPECT_EQ(toClient.size(), 2u);
    // A completed warning alert is released and the buffer field cleared.
    Fill(kCtx + kSslRecordBuffer, 12, 0), Put8(kCtx + kSslDataReady, 0);
    toClient = {21, 3, 0, 0, 2, 1, 0};
    Plant32(kConn + kIcRxCount, 7);
    Call(SslReadApplicationData_routine, {kConn});
    EXPECT_EQ(Peek32(kCtx + kSslRecordBuffer), 0u);
    EXPECT_EQ(Peek8(kCtx + kSslDataReady), 0u);
}

} // namespace
