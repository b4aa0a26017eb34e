// An owner thread on the translated kernel opens a connection and waits for
// data, while the start-up thread plays the receive thread and feeds the
// peer's segments through the real TCP input: each wake-up reaches the
// sleeping owner, which goes on where it slept.
#include <gtest/gtest.h>

#include "game/main/base/tests/guest_threads_test.h"
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_open_thread_test {
namespace {
using namespace basetest;
using namespace ov00;
using iptest::Bytes_;

constexpr u32 kState = 0x02120000, kConn = 0x02120400, kRx = 0x02120800, kOwner = 0x02122000,
              kOwnerStackTop = 0x02124000, kOwnerEntry = 0x02200500, kCount = 0x02125000, kSeg = 0x02126000,
              kMacAt = 0x02127000;
constexpr u32 kOwn = iptest::kOwn, kPeer = 0xC0A80177, kPort = 3000, kPeerPort = 443;
constexpr u32 kIsn = 0x00ABCDEF, kPeerIsn = 0x10000000;

class IpOpenThreadTest : public GuestThreadsTest {
protected:
    u32 opened = ~0u, got = 0, count = 0;
    Bytes_ data;
    struct Out {
        u32 flags, seq, ack, data, length, connection;
    };
    std::vector<Out> outs;

    void SetUp() override {
        GuestThreadsTest::SetUp();
        const OverlaySignatureRow& row = kOverlaySignatures[0];
        for (int i = 0; i < row.count; i++)
            Wr(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
        for (u32 a = 0; a < 0x800; a += 4) Wr(kState + a, 0);
        for (u32 a = 0; a < 0x200; a += 4) Wr(kOwner + a, 0);
        for (u32 pool : {kIpStatePoolInput, 0x022CB328u}) Wr(pool, kState);
        Wr(kIpThreadInfoPool, kInfo);
        Wr(kIpReceiveThreadPool, kMainThread);
        Wr(0x022C9F68, TcpSendControl_routine.address);
        Wr(0x022C9F7C, TcpSendControl_routine.address);
        Wr(kState + kIpOwnAddr, kOwn);
        Wr(kState + kIpNetMask, iptest::kMask);
        Wr(kState + kIpRandMul, 1);
        Wr(kState + kIpRandAdd + 4, kIsn);
        Wr(kConn + kIcRxCapacity, 64);
        Wr(kConn + kIcRxBuffer, kRx);
        Fake(ArpLookup_routine.address, [](u32*) { return kMacAt; });
        Fake(SysTickGet_routine.address, [](u32* r) {
            r[0] = r[1] = 0;
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        // TcpOutput(data, length, connection, flags): the segment from the
        // record's sndNext, which it advances (by 1 for SYN and FIN).
        Fake(TcpOutput_routine.address, [this](u32* r) {
            const u32 seq = Rd(r[2] + kIcSndNext);
            outs.push_back({r[3], seq, Rd(r[2] + kIcRcvNext), r[0], r[1], r[2]});
            Wr(r[2] + kIcSndNext, seq + r[1] + ((r[3] & 3) != 0 ? 1 : 0));
        });
        // The owner: selects and sets up its record, opens it, waits for data.
        Fake(kOwnerEntry, [this](u32*) {
            Call(IpConnSelect_routine.address, {kConn});
            Call(IpConnReset_routine.address, {});
            Call(IpConnSetEndpoints_routine.address, {kPort, kPeerPort, kPeer});
            opened = Call(IpConnOpen_routine.address, {});
            got = Call(IpConnWaitReadable_routine.address, {kCount});
            count = Rd(kCount);
            for (u32 i = 0; i < count; i++) data.push_back(nds->ARM9Read8(got + i));
            for (;;) Call(SysThreadSleepOn_routine.address, {0});
        });
    }
    // A segment from the peer through TCP input, on this thread.
    void FromPeer(u32 seq, u32 ack, u32 flags, const Bytes_& payload) {
        const Bytes_ d = iptest::TcpDatagram({kPeer, kOwn, kPeerPort, kPort, seq, ack, flags, 8192, {}, payload});
        nds->Load(kSeg, d);
        Call(TcpInput_routine.address, {kSeg, kSeg + 20, static_cast<u32>(d.size() - 20)});
    }
};

TEST_F(IpOpenThreadTest, TheOwnerSleepsThroughTheOpenAndTheWaitAndIsWokenByInput) {
    Start([&] {
        RecompWrite32(recomp.regs[13] - 8, 0x800);
        RecompWrite32(recomp.regs[13] - 4, 5);
        recomp.regs[13] -= 8;
        Call(SysThreadCreate_routine.address, {kOwner, kOwnerEntry, 0, kOwnerStackTop});
        recomp.regs[13] += 8;
        Call(SysThreadWakeupDirect_routine.address, {kOwner});

        // The owner sent its SYN and sleeps for the answer.
        ASSERT_EQ(outs.size(), 1u);
        EXPECT_EQ(outs[0].flags, kTcpSyn);
        EXPECT_EQ(outs[0].seq, kIsn);
        EXPECT_EQ(Rd(kConn + kIcOwner), kOwner);
        EXPECT_EQ(nds->ARM9Read8(kConn + kIcState), kIcSynSent);
        EXPECT_EQ(Rd(kConn + kIcWaitReason), kIcWaitOpen);
        EXPECT_EQ(Rd(kOwner + kThreadState), 0u);

        // The SYN+ACK: established, acknowledged; the owner opens and waits
        // for data.
        FromPeer(kPeerIsn, kIsn + 1, kTcpSyn | kTcpAckFlag, {});
        EXPECT_EQ(opened, 0u);
        ASSERT_EQ(outs.size(), 2u);
        EXPECT_EQ(outs[1].flags, kTcpAckFlag);
        EXPECT_EQ(outs[1].ack, kPeerIsn + 1);
        EXPECT_EQ(Rd(kConn + kIcWaitReason), kIcWaitData);
        EXPECT_EQ(Rd(kOwner + kThreadState), 0u);
        EXPECT_EQ(got, 0u);

        // Data: the owner takes it at once.
        FromPeer(kPeerIsn + 1, kIsn + 1, kTcpAckFlag | kTcpPsh, {'h', 'e', 'l', 'l', 'o'});
        EXPECT_EQ(count, 5u);
        EXPECT_EQ(got, kRx);
        EXPECT_EQ(Rd(kConn + kIcWaitReason), 0u);
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(data, (Bytes_{'h', 'e', 'l', 'l', 'o'}));
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[2].flags, kTcpAckFlag);
    EXPECT_EQ(outs[2].ack, kPeerIsn + 6);
    // Control segments only: no payload, all on the owner's record.
    for (const Out& o : outs) {
        EXPECT_EQ(o.length, 0u);
        EXPECT_EQ(o.connection, kConn);
    }
}

} // namespace
} // namespace ip_open_thread_test
