// The receive ring's wait on the translated kernel: a reader thread sleeps in
// RxRingGet on the empty ring as its waiter, a wake-up with the ring still
// empty puts it back to sleep, and the receive callback's wake-up after a
// frame has been queued hands it the frame.
#include <gtest/gtest.h>

#include "game/main/base/tests/guest_threads_test.h"
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"

namespace ip_rx_thread_test {
namespace {
using namespace basetest;
using namespace ov00;

constexpr u32 kState = 0x02120000, kRing = 0x02121000, kReader = 0x02122000, kReaderStackTop = 0x02124000;
constexpr u32 kReaderEntry = 0x02200500, kLen = 0x02125000, kReaderPriority = 5;

class IpRxThreadTest : public GuestThreadsTest {
protected:
    u32 frame = 0, length = 0, gets = 0, irqAfter = 1;
    std::vector<std::vector<u32>> puts;

    void SetUp() override {
        GuestThreadsTest::SetUp();
        const OverlaySignatureRow& row = kOverlaySignatures[0];
        for (int i = 0; i < row.count; i++)
            Wr(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
        for (u32 a = 0; a < 0x100; a += 4) Wr(kState + a, 0);
        for (u32 a = 0; a < 0x200; a += 4) Wr(kReader + a, 0);
        Wr(kIpStatePoolInput, kState);
        Wr(kIpThreadInfoPool, kInfo);
        Wr(kState + kIpRxRingBase, kRing);
        Wr(kState + kIpRxRingSize, 0x400);
        Wr(kState + kIpRxRead, 0x40);
        Wr(kState + kIpRxWrite, 0x40);
        // The reader: one RxRingGet, then it sleeps for good.
        Fake(kReaderEntry, [this](u32*) {
            frame = Call(RxRingGet_routine.address, {kLen});
            length = Rd(kLen);
            irqAfter = nds->arm9.CPSR >> 7 & 1;
            gets++;
            for (;;) Call(SysThreadSleepOn_routine.address, {0});
        });
        // RxRingPut(source MAC, destination MAC, LLC/SNAP body, its length, ...):
        // queues the frame as its record at the write offset.
        Fake(RxRingPut_routine.address, [this](u32* r) {
            puts.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1)});
            const u32 w = Rd(kState + kIpRxWrite), n = (r[3] + 9) & ~1u;
            nds->ARM9Write16(kRing + w, static_cast<u16>(n));
            Wr(kState + kIpRxWrite, w + n);
        });
    }
    void CreateReader() {
        RecompWrite32(recomp.regs[13] - 8, 0x800);
        RecompWrite32(recomp.regs[13] - 4, kReaderPriority);
        recomp.regs[13] -= 8;
        Call(SysThreadCreate_routine.address, {kReader, kReaderEntry, 0, kReaderStackTop});
        recomp.regs[13] += 8;
    }
};

TEST_F(IpRxThreadTest, TheReaderSleepsOnTheEmptyRingUntilAFrameIsQueued) {
    Start([&] {
        CreateReader();
        Call(SysThreadWakeupDirect_routine.address, {kReader});
        // The reader ran at once (higher priority) and is asleep as the waiter.
        EXPECT_EQ(gets, 0u);
        EXPECT_EQ(Rd(kState + kIpRxWaiter), kReader);
        EXPECT_EQ(Rd(kReader + kThreadState), 0u) << "waiting";

        // Woken with nothing in the ring: it looks again and sleeps again.
        Call(SysThreadWakeupDirect_routine.address, {kReader});
        EXPECT_EQ(gets, 0u);
        EXPECT_EQ(Rd(kState + kIpRxWaiter), kReader);
        EXPECT_EQ(Rd(kReader + kThreadState), 0u);

        // A 28-byte ARP packet behind its LLC/SNAP header arrives.
        Call(RxIndication_routine.address, {0x02126006, 0x02126000, 0x02126010, 8 + 28});
        EXPECT_EQ(gets, 1u) << "the receive callback woke the reader";
        // The frame as it came, with no second part.
        EXPECT_EQ(puts, (std::vector<std::vector<u32>>{{0x02126006, 0x02126000, 0x02126010, 8 + 28, 0, 0}}));
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(frame, kRing + 0x40 + 2);
    EXPECT_EQ(length, 42u) << "the Ethernet frame";
    EXPECT_EQ(irqAfter, 0u) << "interrupts back on after the wait";
    EXPECT_EQ(Rd(kState + kIpRxWaiter), 0u);
    EXPECT_EQ(Rd(kState + kIpRxRead), 0x40u) << "taken, not yet released";
}

TEST_F(IpRxThreadTest, AFrameAlreadyQueuedIsTakenWithoutSleeping) {
    nds->ARM9Write16(kRing + 0x40, 0x30);
    Wr(kState + kIpRxWrite, 0x70);
    Start([&] {
        CreateReader();
        Call(SysThreadWakeupDirect_routine.address, {kReader});
        EXPECT_EQ(gets, 1u);
        // The callback finds no waiter and wakes nobody.
        Call(RxIndication_routine.address, {0x02126006, 0x02126000, 0x02126010, 8 + 28});
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(frame, kRing + 0x42);
    EXPECT_EQ(length, 0x2Eu);
    EXPECT_EQ(Rd(kState + kIpRxWaiter), 0u);
}

} // namespace
} // namespace ip_rx_thread_test
