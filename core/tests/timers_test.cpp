#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace timers_test {
namespace {

using test::MakeConsole;

// ARM7 timers count against the ARM7 timestamp, which the tests move by hand.
struct TimerRig {
    std::unique_ptr<NDS> n = MakeConsole();
    void At(u64 t) { n->arm7Timestamp = t; }
    u16 Counter(u32 i) { return n->ARM7IORead16(0x04000100 + 4 * i); }
    void Write32(u32 i, u32 v) { n->ARM7IOWrite32(0x04000100 + 4 * i, v); }
};

TEST(Timers, ReloadOverflowAndInterrupt) {
    TimerRig r;
    r.At(1000);
    r.Write32(0, 0x00C0FFF0); // reload 0xFFF0, prescaler 1, IRQ, start
    r.At(1008);
    EXPECT_EQ(r.Counter(0), 0xFFF8);
    EXPECT_EQ(r.n->IF[1], 0u);
    r.At(1019);
    EXPECT_EQ(r.Counter(0), 0xFFF3); // overflowed at 1016, 3 cycles past the reload
    EXPECT_EQ(r.n->IF[1], 1u << IRQ_Timer0);
}

TEST(Timers, Prescalers) {
    struct Case {
        u16 prescaler;
        u32 cycles;
        u16 expected;
    };
    const Case cases[] = {{0, 100, 100}, {1, 64 * 5 + 63, 5}, {2, 256 * 3, 3}, {3, 1023, 0}, {3, 1024 * 7, 7}};
    for (const Case& c : cases) {
        TimerRig r;
        r.Write32(1, u32(0x80 | c.prescaler) << 16);
        r.At(c.cycles);
        EXPECT_EQ(r.Counter(1), c.expected) << c.prescaler << " " << c.cycles;
    }
}

TEST(Timers, CascadeCountsOverflowsOfTheTimerBelow) {
    TimerRig r;
    r.Write32(1, 0x00C4FFFE); // running, cascade, IRQ, reload 0xFFFE
    r.Write32(0, 0x0080FF00); // overflows every 256 cycles
    r.At(256);
    EXPECT_EQ(r.Counter(1), 0xFFFF);
    EXPECT_EQ(r.n->IF[1], 0u);
    r.At(512);
    EXPECT_EQ(r.Counter(1), 0xFFFE); // overflowed and reloaded
    EXPECT_EQ(r.n->IF[1], 1u << IRQ_Timer1);
}

TEST(Timers, CascadeOnTimerZeroNeverCounts) {
    TimerRig r;
    r.Write32(0, 0x00841234);
    r.At(100000);
    EXPECT_EQ(r.Counter(0), 0x1234);
    EXPECT_EQ(r.n->timerCheckMask[1], 0);
}

TEST(Timers, RestartReloadsOnlyFromStopped) {
    TimerRig r;
    r.Write32(2, 0x00800010);
    r.At(50);
    r.n->ARM7IOWrite16(0x0400010A, 0x0080); // running again: no reload
    EXPECT_EQ(r.Counter(2), 0x10 + 50);
    r.n->ARM7IOWrite16(0x0400010A, 0x0000); // stop freezes it
    r.At(80);
    EXPECT_EQ(r.Counter(2), 0x10 + 50);
    r.n->ARM7IOWrite16(0x04000108, 0x0005); // new reload only
    EXPECT_EQ(r.Counter(2), 0x10 + 50);
    r.n->ARM7IOWrite16(0x0400010A, 0x0080);
    EXPECT_EQ(r.Counter(2), 5);
    EXPECT_EQ(r.n->ARM7IORead32(0x04000108), 0x00800005u);
}

TEST(Timers, Arm9TimersUseTheArm9Clock) {
    auto n = MakeConsole();
    n->ARM9IOWrite32(0x0400010C, 0x00800000);
    n->arm9Timestamp = 40 << 1;
    n->RunTimers(0);
    EXPECT_EQ(n->timers[3].counter >> 10, 40u);
    EXPECT_EQ(n->timerTimestamp[0], 40u);
}

TEST(Timers, LongCatchUpDoesNotWrap) {
    TimerRig r;
    r.Write32(0, 0x00800000);
    r.At(0x7FFFFF); // 8M cycles in one step at prescaler 1
    EXPECT_EQ(r.Counter(0), 0xFFFF);
}

} // namespace
} // namespace timers_test
} // namespace Tessarin
