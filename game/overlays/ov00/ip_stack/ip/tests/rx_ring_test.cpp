// The receive ring's reader: records planted by hand in a small ring, the
// wrap marker, the ring end that holds no record, the wait for a record with
// interrupts off, and the receive callback's wake-up of the waiting thread.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace {
using namespace iptest;

class IpRxRingTest : public IpTest {
protected:
    static constexpr u32 kRing = 0x02120000, kLenWord = 0x02121000, kWaiter = 0x02121100;
    void SetUp() override {
        IpTest::SetUp();
        Fill(kRing, 0x400, 0xCC);
        SetField(kIpRxRingBase, kRing);
    }
    void Ring(u32 size, u32 read, u32 write) {
        SetField(kIpRxRingSize, size), SetField(kIpRxRead, read), SetField(kIpRxWrite, write);
    }
};

TEST_F(IpRxRingTest, GetReturnsTheFrameOfTheRecordAtTheReadOffset) {
    struct Case {
        u32 size, read, write, marker; // marker: offset of a 0 size word, or ~0
        u32 recordAt, recordSize;
        u32 readAfter;
    };
    const Case cases[] = {
        {0x100, 0x00, 0x40, ~0u, 0x00, 42 + 2, 0x00},  // an ARP frame: 42 bytes reported
        {0x100, 0x30, 0x10, ~0u, 0x30, 0x38, 0x30},    // read behind write after a wrap
        {0x100, 0xF0, 0x40, 0xF0, 0x00, 0x22, 0x00},   // wrap marker: the record at 0
        {0x0F5, 0xF4, 0x40, ~0u, 0x00, 0x1C, 0x00},    // one byte left: no room for a size word
        {0x0F6, 0xF4, 0x40, 0xF4, 0x00, 0x1C, 0x00},   // two bytes left hold the marker
        {0x400, 0x10, 0x300, ~0u, 0x10, 0x0132, 0x10}, // a size with its high byte set
        // A ring past 64 KiB: the offsets and its size are whole words.
        {0x12000, 0x10010, 0x40, ~0u, 0x10010, 0x44, 0x10010},
        // Its end and its wrap marker past 64 KiB: the read offset goes back to 0 whole.
        {0x12000, 0x11FFF, 0x40, ~0u, 0x00, 0x1C, 0x00},
        {0x12000, 0x11F00, 0x40, 0x11F00, 0x00, 0x22, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.size << " read " << c.read);
        Fill(kRing, 0x400, 0xCC);
        Ring(c.size, c.read, c.write);
        if (c.marker != ~0u) Put16(kRing + c.marker, 0);
        Put16(kRing + c.recordAt, c.recordSize);
        Plant32(kLenWord, 0xDEAD);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RxRingGet_routine, {kLenWord}).r0, kRing + c.recordAt + 2);
        // The length and, past a wrap marker, the read offset; the write offset,
        // the waiter and the ring itself stay.
        watch.ExpectChanges(
            {fentest::At32(kLenWord, c.recordSize - 2), fentest::At32(kState + kIpRxRead, c.readAfter)});
    }
}

TEST_F(IpRxRingTest, ReleaseConsumesTheRecordAndWrapsAtTheEnd) {
    struct Case {
        u32 size, read, recordSize, readAfter;
    };
    for (const Case& c : {Case{0x100, 0x00, 0x2C, 0x2C}, Case{0x100, 0xD4, 0x2C, 0x00}, Case{0x100, 0xD0, 0x2C, 0xFC},
                          Case{0x0FD, 0xD0, 0x2C, 0xFC}, Case{0x0FC, 0xD0, 0x2E, 0x00},
                          // Sizes with their high byte set, one of them reaching the end.
                          Case{0x400, 0x10, 0x0132, 0x142}, Case{0x400, 0x2D0, 0x0130, 0x00},
                          // A ring past 64 KiB: the offsets and its size are whole words.
                          Case{0x12000, 0x10010, 0x2C, 0x1003C}, Case{0x12000, 0x11FD4, 0x2C, 0x00}}) {
        Ring(c.size, c.read, 0x40);
        Put16(kRing + c.read, c.recordSize);
        fentest::MemoryWatch watch = WatchMemory();
        Call(RxRingRelease_routine, {});
        SCOPED_TRACE(testing::Message() << std::hex << c.read);
        watch.ExpectChanges({fentest::At32(kState + kIpRxRead, c.readAfter)});
    }
}

// An empty ring: the reader names itself the waiter and sleeps with
// interrupts off until a frame has come (here put in by the sleep's double,
// as the receive callback would from the interrupt).
TEST_F(IpRxRingTest, GetSleepsWhileTheRingIsEmpty) {
    Ring(0x100, 0x40, 0x40);
    int sleeps = 0;
    Fake(SysThreadSleepOn_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], 0u) << "no queue: only a direct wake-up ends the sleep";
        EXPECT_NE(nds->arm9.CPSR & 0x80, 0u) << "interrupts off";
        EXPECT_EQ(Field(kIpRxWaiter), kThread);
        if (++sleeps == 2) {
            Put16(kRing + 0x40, 0x30);
            SetField(kIpRxWrite, 0x70);
        }
    });
    nds->arm9.CPSR &= ~0x80u;
    EXPECT_EQ(Call(RxRingGet_routine, {kLenWord}).r0, kRing + 0x42);
    EXPECT_EQ(sleeps, 2) << "a wake-up with the ring still empty sleeps again";
    EXPECT_EQ(Peek32(kLenWord), 0x2Eu);
    EXPECT_EQ(Field(kIpRxWaiter), 0u);
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u) << "interrupts restored";

    // Offsets that differ only past their low halfword: not empty, no sleep.
    sleeps = 0;
    Ring(0x12000, 0x10040, 0x40);
    Put16(kRing + 0x10040, 0x30);
    Fake(SysThreadSleepOn_routine.address, [&](u32*) {
        if (++sleeps == 1) SetField(kIpRxWrite, 0x70); // ends a wrong wait
    });
    EXPECT_EQ(Call(RxRingGet_routine, {kLenWord}).r0, kRing + 0x10042);
    EXPECT_EQ(sleeps, 0);
}

TEST_F(IpRxRingTest, IndicationQueuesTheFrameAndWakesALiveWaiter) {
    struct Case {
        u32 waiter, waiterState;
        bool woken;
    };
    for (const Case& c : {Case{0, 0, false}, Case{kWaiter, 0, true}, Case{kWaiter, 2, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.waiter << " state " << c.waiterState);
        fentest::callLog.calls.clear();
        SetField(kIpRxWaiter, c.waiter);
        Fill(kWaiter, 0xC0, 0);
        Plant32(kWaiter + 100, c.waiterState);
        Spy(RxRingPut_routine.address);
        Spy(SysThreadWakeupDirect_routine.address);
        fentest::MemoryWatch watch = WatchMemory();
        Call(RxIndication_routine, {0x02130006, 0x02130000, 0x0213002C, 0x5C});
        // It stores nothing but its callee's two stack words: the ring and the thread are the callees'.
        EXPECT_TRUE(watch.Stores().empty());
        // RxRingPut(source MAC, destination MAC, body, length, no second part), then the wake-up.
        ExpectCallsTo(RxRingPut_routine, {{0x02130006, 0x02130000, 0x0213002C, 0x5C, 0, 0}});
        ExpectCallsTo(SysThreadWakeupDirect_routine,
                      c.woken ? std::vector<std::vector<u32>>{{kWaiter}} : std::vector<std::vector<u32>>{});
    }
}

} // namespace
