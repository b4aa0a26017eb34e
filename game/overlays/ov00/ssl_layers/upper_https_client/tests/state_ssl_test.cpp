// State 4: the start hook runs once, a queued flight goes out before anything
// is read, received bytes reach the record code, and the state moves on only
// once the cipher is on; every failure of the exchange is the SSL error.
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

class UpSslStateTest : public UpClientTest {
protected:
    static constexpr u32 kStartHook = 0x02070000, kReadHook = 0x0207000C, kProgress = 0x02081000,
                         kSocket = 0x02150000;
    u32 req = 0;
    u32 startAnswer = 1, recvAnswer = 1, readAnswer = 1, perFlush = 0x7FFFFFFF, budget = 0;
    std::string arrived;      // what the peer sends next
    std::vector<u8> consumed; // what the record code was given
    std::vector<u32> notified;

    void SetUp() override {
        UpClientTest::SetUp();
        Plant32(kUpHttpsHandshakeAreaPool, 1024);
        req = Create();
        Plant32(req + kUhrState, 4);
        Plant32(req + kUhrSslMode, 1);
        Plant32(req + kUhrSslStartHook, kStartHook);
        Plant32(req + kUhrSslReadHook, kReadHook);
        Plant32(req + kUhrProgressCallback, kProgress);
        Fake(kProgress, [this](u32* r) { notified.push_back(r[1]); });
        // The start hook's contract: the context made, sslStarted set, the ClientHello queued.
        Fake(kStartHook, [this](u32* r) {
            EXPECT_EQ(r[1], req + kUhrSslSlot);
            if (startAnswer == 3) return 3u;
            Plant32(req + kUhrSslStarted, 1);
            EXPECT_EQ(fentest::GuestCall(UpBufAppend_routine.address, {req + kUhrSendBuf, kUpHttpsTablePool, 4}), 1u);
            return startAnswer;
        });
        // The socket: perFlush bytes taken a step; receives as recvAnswer says
        // (0 the arrived bytes, 1 nothing now, 2 the peer closed, 3 a failure).
        Plant32(req + kUhrSocket, kSocket);
        Fake(ULibSockPoll_routine.address, [this](u32* r) {
            if (r[2]) Plant32(r[2], budget > 0 ? 1 : 0);
            if (r[3]) Plant32(r[3], 0);
            return budget > 0 ? 1u : 0u;
        });
        Fake(ULibSockSend_routine.address, [this](u32* r) {
            const u32 n = std::min(budget, r[2]);
            budget -= n;
            return n;
        });
        Fake(ULibSockRecv_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            EXPECT_EQ(r[2], 1023u) << "the area's size less the terminator's byte";
            EXPECT_EQ(r[3], 0u) << "no flags";
            if (recvAnswer == 2) return 0u;
            if (recvAnswer != 0) {
                SetSocketError(static_cast<u32>(recvAnswer == 1 ? -6 : -40));
                return ~0u;
            }
            PlantString(r[1], arrived);
            return static_cast<u32>(arrived.size());
        });
        // The read hook takes everything; a byte 'F' is the server's Finished.
        // (request, its SSL slot, ciphertext at the receive area's read position, &avail; plaintext at the
        // end of the receive buffer, &free).
        Fake(kReadHook, [this](u32* r) {
            EXPECT_EQ(r[0], req);
            EXPECT_EQ(r[1], req + kUhrSslSlot);
            EXPECT_EQ(r[2], Buf(req, kUhrSslRecvBuf, kUbData) + Buf(req, kUhrSslRecvBuf, kUbReadPos));
            EXPECT_EQ(fen::StackArg(0), Buf(req, kUhrRecvBuf, kUbData) + Buf(req, kUhrRecvBuf, kUbLength));
            if (readAnswer != 1) return readAnswer;
            const u32 avail = RecompRead32(r[3]);
            for (u32 i = 0; i < avail; i++) consumed.push_back(Peek8(r[2] + i));
            if (avail > 0 && Peek8(r[2] + avail - 1) == 'F') Plant32(req + kUhrSslCipherOn, 1);
            nds->Poke32(fen::StackArg(1), 0);
            return 1u;
        });
    }
    void Step() {
        budget = perFlush;
        Call(UpHttpsStateSslHandshake_routine, {req});
    }
};

TEST_F(UpSslStateTest, TheHandshakeRunsOverStepsUntilTheCipherIsOn) {
    perFlush = 2;
    Step();
    ExpectCallsTo(kStartHook, {{req, req + kUhrSslSlot}}); // (request, its SSL slot)
    EXPECT_TRUE(CallsTo(ULibSockRecv_routine.address).empty()) << "half the ClientHello still queued";
    Step();
    EXPECT_EQ(CallsTo(kStartHook).size(), 1u) << "started once";
    EXPECT_EQ(Buf(req, kUhrSendBuf, kUbLength), 0u) << "sent and cleared";
    EXPECT_EQ(CallsTo(ULibSockRecv_routine.address).size(), 1u);
    recvAnswer = 0;
    arrived = "hello";
    Step();
    EXPECT_EQ(Peek32(req + kUhrState), 4u);
    arrived = "cert+F";
    Step();
    EXPECT_EQ(std::string(consumed.begin(), consumed.end()), "hellocert+F");
    EXPECT_EQ(Peek32(req + kUhrState), 5u);
    EXPECT_EQ(notified, std::vector<u32>{5});
    // The progress callback: (handle, state, a, b; received, length, argument), nothing to show yet.
    ExpectCallsTo(kProgress, {{Peek32(req + kUhrHandle), 5, 0, 0, Peek32(req + kUhrBodyReceived),
                               Peek32(req + kUhrContentLength), Peek32(req + kUhrCallbackArg)}});
    EXPECT_EQ(Peek32(req + kUhrError), 0u);
}

TEST_F(UpSslStateTest, EveryFailureOfTheExchangeIsTheSslError) {
    struct Case {
        const char* what;
        u32 start, recv, read;
    } cases[] = {{"no context", 3, 1, 1},
                 {"peer closed", 1, 2, 1},
                 {"socket failure", 1, 3, 1},
                 {"a record rejected", 1, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(req + kUhrSslStarted, 0);
        Plant32(req + kUhrError, 0);
        Plant32(req + kUhrFinished, 0);
        Plant32(req + kUhrPeerClosed, 0), Plant32(req + kUhrSocketError, 0);
        Call(UpBufClear_routine, {req + kUhrSendBuf});
        startAnswer = c.start, recvAnswer = c.recv, readAnswer = c.read;
        arrived = "x";
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        // The request's error and finished words; the state stays 4.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(req + kUhrError, kUpHttpsErrorSsl),
                                                fentest::At32(req + kUhrFinished, 1)};
        if (c.start != 3) {
            // The start hook's, and its flight sent and the queue cleared (as it was before the hook).
            rows.push_back(fentest::At32(req + kUhrSslStarted, 1));
            rows.push_back(fentest::At32(req + kUhrSendBuf + kUbLength, 0));
            rows.push_back(fentest::At32(req + kUhrSendBuf + kUbReadPos, 0));
        }
        // What the receive found: the peer gone, the socket layer's code, or the byte taken in.
        if (c.recv == 2 || c.recv == 3) rows.push_back(fentest::At32(req + kUhrPeerClosed, 1));
        if (c.recv == 3) rows.push_back(fentest::At32(req + kUhrSocketError, static_cast<u32>(-40)));
        if (c.read == 3) rows.push_back(fentest::At32(req + kUhrSslRecvBuf + kUbLength, 1));
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}}, rows);
    }
}

} // namespace
} // namespace upclient_test
