// The receive path on real worker threads: unread stream data copied by the
// caller (peeks leave it unread), released to the IP stack in threshold
// batches on worker 1, waits through worker 1, SSL sockets always through
// it, ended and inconsistent connections, and the datagram queue.
#include "game/overlays/ov00/socket/tests/sock_fixture.h"

namespace sock_recv_test {
namespace {
using namespace socktest;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr u32 kOut = 0x02130000, kPortOut = 0x02130100, kAddrOut = 0x02130104, kSslData = 0x02131000;
constexpr u32 kConnected = kSockFlagCreated | kSockFlagOpening | kSockFlagConnected;

class SockRecvTest : public SockTest {
protected:
    std::vector<u32> waitThreads, reads, readThreads;
    std::function<void(u32 connection)> onWait; // data arriving while worker 1 waits
    u32 record = 0;

    void SetUp() override {
        SockTest::SetUp();
        // The IP stack (built apart), on the calling thread's current
        // connection. The wait returns the receive buffer and its count, or
        // 0 when nothing arrived; the read drops bytes from the buffer's front.
        Fake(IpConnWaitReadable_routine.address, [this](u32* r) {
            const u32 c = Connection();
            waitThreads.push_back(CurrentThread());
            if (onWait) onWait(c);
            const u32 n = Rd(c + kIcRxCount);
            RecompWrite32(r[0], n);
            return n != 0 ? Rd(c + kIcRxBuffer) : 0u;
        });
        Fake(IpConnRead_routine.address, [this](u32* r) {
            const u32 c = Connection();
            reads.push_back(r[0]);
            readThreads.push_back(CurrentThread());
            if (Rd8(c + kIcSsl) != 0) return;
            const u32 buffer = Rd(c + kIcRxBuffer), count = Rd(c + kIcRxCount);
            for (u32 i = r[0]; i < count; i++) nds->ARM9Write8(buffer + i - r[0], static_cast<u8>(Rd8(buffer + i)));
            Wr(c + kIcRxCount, count - r[0]);
        });
    }
    u32 Connection() { return Rd(CurrentThread() + kThreadSelectedConn); }
    u32 W1() { return Rd(record + kSockWorkerBlock1); }
    void MakeSocket(u32 kind, u32 blocking, u32 threshold, u32 flags = kConnected) {
        PlantTemplate(kTemplates, {kind, blocking, 256, threshold, 0, 0, 0, 0, 64, {1024, 5, 4}, {0, 0, 0}});
        record = Call(SockRecordNew_routine.address, {kTemplates});
        nds->ARM9Write16(record + kSockFlags, static_cast<u16>(flags));
        Wr(W1() + kSockWorkerConnection, record);
        nds->ARM9Write8(record + kIcState, kIcEstablished);
        nds->ARM9Write16(record + kIcLocalPort, 4321);
        nds->ARM9Write16(record + kIcRemotePort, 80);
        Wr(record + kIcRemoteAddr, 0xC0A80001);
        Wr(record + kIcRxBuffer, Rd(record + kIcRxCapacity + 4));
    }
    void Arrive(const std::string& text) {
        const u32 at = Rd(record + kIcRxBuffer) + Rd(record + kIcRxCount);
        for (size_t i = 0; i < text.size(); i++) nds->ARM9Write8(at + i, static_cast<u8>(text[i]));
        Wr(record + kIcRxCount, Rd(record + kIcRxCount) + static_cast<u32>(text.size()));
    }
    u32 Recv(u32 n, u32 flags, bool from = false) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], from ? kAddrOut : 0);
        RecompWrite32(recomp.regs[13] + 4, flags);
        const u32 out = Call(SockRecvCore_routine.address, {record, kOut, n, from ? kPortOut : 0u});
        recomp.regs[13] += 8;
        return out;
    }
    std::string Got(u32 n) {
        std::string s;
        for (u32 i = 0; i < n && i < 0x100; i++) s += static_cast<char>(Rd8(kOut + i));
        return s;
    }
};

TEST_F(SockRecvTest, UnreadStreamDataIsCopiedByTheCallerAndPeeksLeaveItUnread) {
    std::vector<std::pair<u32, std::string>> got;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100);
        Arrive("ABCDEFGHIJ");
        for (const auto& [n, flags, from] :
             {std::tuple{4u, kSockCallPeek, false}, std::tuple{4u, 0u, false}, std::tuple{100u, 0u, true}}) {
            const u32 k = Recv(n, flags, from);
            got.push_back({k, Got(k)});
        }
        got.push_back({Recv(10, kSockCallNoWait), ""});
        EXPECT_EQ(Rd(W1() + kSw1Consumed), 10u);
        nds->ARM9Write8(record + kIcState, 7); // the connection ended
        got.push_back({Recv(10, kSockCallNoWait), ""});
        got.push_back({Recv(10, 0), ""});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<std::pair<u32, std::string>>{
                       {4, "ABCD"}, {4, "ABCD"}, {6, "EFGHIJ"}, {Err(-6), ""}, {0, ""}, {Err(-56), ""}}));
    EXPECT_EQ(Rd16(kPortOut), 80u);
    EXPECT_EQ(Rd(kAddrOut), 0xC0A80001u);
    EXPECT_EQ(Rd16(record + kSockLocalPort), 4321u) << "taken from the connection";
    EXPECT_EQ(Rd16(record + kSockFlags), kSockFlagCreated) << "an ended stream is no longer connected";
    EXPECT_TRUE(waitThreads.empty()) << "worker 1 was never needed";
    EXPECT_TRUE(reads.empty()) << "below the threshold nothing was released";
}

TEST_F(SockRecvTest, ReceiveFromStoresTheSenderInNetworkOrderOnlyOnSuccess) {
    const u32 from = 0x02130200, fromLen = 0x02130210;
    auto recvFrom = [&](u32 n, u32 flags, u32 to) {
        recomp.regs[13] -= 8;
        RecompWrite32(recomp.regs[13], to);
        RecompWrite32(recomp.regs[13] + 4, fromLen);
        const u32 out = Call(SockRecvFrom_routine.address, {record, kOut, n, flags});
        recomp.regs[13] += 8;
        return out;
    };
    std::vector<u32> results;
    std::vector<std::vector<u8>> addrs;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100);
        Arrive("abcdef");
        for (u32 i = 0; i < 8; i++) nds->ARM9Write8(from + i, static_cast<u8>(0xA0 + i));
        Wr(fromLen, 0x77);
        results.push_back(recvFrom(3, 0, from));
        addrs.push_back(Bytes(from, 8));
        for (u32 i = 0; i < 8; i++) nds->ARM9Write8(from + i, static_cast<u8>(0xA0 + i));
        results.push_back(recvFrom(3, 0, 0)); // no SockAddr: as a plain receive
        results.push_back(recvFrom(3, kSockCallNoWait, from));
        addrs.push_back(Bytes(from, 8));
        results.push_back(Call(SockRecv_routine.address, {record, kOut, 3, kSockCallNoWait}));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{3, 3, Err(-6), Err(-6)}));
    EXPECT_EQ(addrs[0], (std::vector<u8>{0xA0, 0xA1, 0x00, 80, 192, 168, 0, 1})) << "length and family kept";
    EXPECT_EQ(addrs[1], (std::vector<u8>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7})) << "untouched on failure";
    EXPECT_EQ(Rd(fromLen), 0x77u);
    EXPECT_EQ(Got(3), "def");
}

TEST_F(SockRecvTest, ConsumedBytesAreReleasedOnWorker1OnceTheThresholdIsReached) {
    std::vector<std::string> got;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 4);
        Arrive("ABCDEFGHIJ");
        got.push_back(Got(Recv(3, 0)));
        EXPECT_TRUE(reads.empty());
        got.push_back(Got(Recv(2, 0)));
        got.push_back(Got(Recv(100, 0)));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<std::string>{"ABC", "DE", "FGHIJ"}));
    EXPECT_EQ(reads, (std::vector<u32>{5, 5}));
    EXPECT_EQ(readThreads, (std::vector<u32>{ThreadOf(W1()), ThreadOf(W1())}));
    EXPECT_EQ(Rd(W1() + kSw1Consumed), 0u);
    EXPECT_EQ(Rd(record + kIcRxCount), 0u);
}

TEST_F(SockRecvTest, ABlockingReceiveWithNothingUnreadWaitsOnWorker1) {
    u32 n = 0;
    onWait = [this](u32 c) {
        EXPECT_EQ(c, record);
        if (Rd(c + kIcRxCount) == 0) Arrive("xyz");
    };
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100);
        n = Recv(10, 0, true);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(Got(3), "xyz");
    EXPECT_EQ(Rd16(kPortOut), 80u);
    EXPECT_EQ(waitThreads, std::vector<u32>{ThreadOf(W1())});
    EXPECT_EQ(Rd(W1() + kSw1Consumed), 3u);
}

TEST_F(SockRecvTest, AFailedSendIsReportedToTheWaitingReceiver) {
    u32 n = 0;
    onWait = [this](u32) { Arrive("late"); };
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100, kConnected | kSockFlagSendFailed);
        n = Recv(10, 0);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(n, Err(-15));
}

TEST_F(SockRecvTest, AnSslSocketIsReadThroughWorker1Only) {
    std::vector<u32> results;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindSsl, 0, 100);
        results.push_back(Recv(3, 0)); // non-blocking
        nds->ARM9Write8(record + kSockBlocking, 1);
        results.push_back(Recv(3, kSockCallNoWait));
        // Decrypted application data, as the SSL path of the wait returns it.
        nds->ARM9Write8(record + kIcSsl, 1);
        for (u32 i = 0; i < 5; i++) nds->ARM9Write8(kSslData + i, static_cast<u8>("hello"[i]));
        Wr(record + kIcRxBuffer, kSslData);
        Wr(record + kIcRxCount, 5);
        results.push_back(Recv(3, 0));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-28), Err(-28), 3}));
    EXPECT_EQ(Got(3), "hel");
    EXPECT_EQ(waitThreads, std::vector<u32>{ThreadOf(W1())});
    EXPECT_EQ(reads, std::vector<u32>{3}) << "the SSL layer is told what was taken";
    EXPECT_EQ(Rd(W1() + kSw1Consumed), 0u);
}

TEST_F(SockRecvTest, InconsistentCountsDisconnectTheSocket) {
    u32 n = 0;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindStream, 1, 100);
        Wr(W1() + kSw1Consumed, 8);
        Wr(record + kIcRxCount, 5);
        n = Recv(10, 0);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(n, Err(-28));
    EXPECT_EQ(Rd16(record + kSockFlags), kSockFlagCreated);
}

TEST_F(SockRecvTest, DatagramsLeaveTheQueueWholeEvenWhenTheBufferIsShorter) {
    std::vector<u32> results;
    u32 d1 = 0, d2 = 0;
    Start([&] {
        MakePool(4);
        MakeSocket(kSockKindDatagram, 1, 100, kSockFlagCreated | kSockFlagOpening | kSockFlagConnected);
        // Two queued datagrams from the library's allocator: 6 bytes, then none.
        d1 = Call(SockLibAlloc_routine.address, {12 + 6});
        d2 = Call(SockLibAlloc_routine.address, {12});
        const u32 w = W1();
        Wr(d1 + kSdNext, d2);
        Wr(d1 + kSdLength, 6 | 53u << 16);
        Wr(d1 + kSdAddress, 0x08080808);
        for (u32 i = 0; i < 6; i++) nds->ARM9Write8(d1 + kSdPayload + i, static_cast<u8>("dgram!"[i]));
        Wr(d2 + kSdNext, 0);
        Wr(d2 + kSdLength, 0 | 54u << 16);
        Wr(d2 + kSdAddress, 0x08080404);
        Wr(w + kSw1DatagramHead, d1);
        Wr(w + kSw1DatagramTail, d2);
        nds->ARM9Write16(w + kSw1DatagramBytes, 6);

        results.push_back(Recv(100, kSockCallPeek, true));
        results.push_back(Recv(4, 0, true));
        EXPECT_EQ(Got(4), "dgra");
        EXPECT_EQ(Rd16(kPortOut), 53u);
        EXPECT_EQ(Rd(kAddrOut), 0x08080808u);
        EXPECT_EQ(Rd(w + kSw1DatagramHead), d2);
        EXPECT_EQ(Rd16(w + kSw1DatagramBytes), 0u);
        results.push_back(Recv(4, 0, true));
        EXPECT_EQ(Rd16(kPortOut), 54u);
        EXPECT_EQ(Rd(w + kSw1DatagramHead), 0u);
        EXPECT_EQ(Rd(w + kSw1DatagramTail), 0u);
        results.push_back(Recv(4, kSockCallNoWait));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{6, 6, 0, Err(-6)}));
    EXPECT_EQ(frees, (std::vector<FreeCall>{{0, d1 - 4, 12 + 6 + 4}, {0, d2 - 4, 12 + 4}}));
}

} // namespace
} // namespace sock_recv_test
