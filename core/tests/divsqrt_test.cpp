#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace divsqrt_test {
namespace {

using test::MakeConsole;

struct DivCase {
    u16 mode;
    u64 num, den;
    u64 quot, rem;
    bool divByZero;
};

TEST(Divider, Results) {
    const u64 keep = 0x5555555555555555ull; // remainder before the division
    const DivCase cases[] = {
        {0, 7, u64(-2), u64(-3), 1, false},
        {0, u64(-7), 2, u64(-3), u64(-1), false},
        {0, u64(-7), 0, 0xFFFFFFFF00000001ull, 0xFFFFFFFFFFFFFFF9ull, true},
        {0, 7, 0, 0x00000000FFFFFFFFull, 7, true},
        {0, 0x80000000, 0xFFFFFFFF, 0x0000000080000000ull, keep, false},
        // Mode 0 reads only the low words.
        {0, 0xFFFFFFFF00000010ull, 0x0000000100000004ull, 4, 0, false},
        {1, u64(-100), 7, u64(-14), u64(-2), false},
        {1, 0x123456789ull, 0x100000000ull, u64(-1), 0x123456789ull, false},
        {1, u64(-5), 0x100000000ull, 1, u64(-5), false},
        {1, 0x8000000000000000ull, u64(-1), 0x8000000000000000ull, 0, false},
        {3, 1000, 0, u64(-1), 1000, true},
        {2, 0x123456789ull, 0x100000000ull, 1, 0x23456789, false},
        {2, 0x8000000000000000ull, u64(-1), 0x8000000000000000ull, 0, false},
        {2, u64(-9), 0, 1, u64(-9), true},
    };
    for (const DivCase& c : cases) {
        auto n = MakeConsole();
        n->divRemainder = keep;
        n->DIVCNT = c.mode;
        n->divNumerator = c.num;
        n->divDenominator = c.den;
        n->DivDone();
        EXPECT_EQ(n->divQuotient, c.quot) << c.mode << " " << std::hex << c.num << " / " << c.den;
        EXPECT_EQ(n->divRemainder, c.rem) << c.mode << " " << std::hex << c.num << " / " << c.den;
        EXPECT_EQ((n->DIVCNT & 0x4000) != 0, c.divByZero) << c.mode << " " << std::hex << c.num << " / " << c.den;
        EXPECT_EQ(n->DIVCNT & 0x8000, 0);
    }
}

TEST(Divider, ResultAppearsOnlyWhenTheEventFires) {
    struct Case {
        u32 mode;
        u32 delay;
    };
    for (const Case& c : {Case{0, 18}, Case{1, 34}, Case{2, 34}}) {
        auto n = MakeConsole();
        n->currentCpu = 0;
        n->arm9Timestamp = 1000 << 1;
        n->arm9Target = 5000 << 1;
        n->divQuotient = 0xAAAA;
        n->ARM9IOWrite16(0x04000280, u16(c.mode));
        n->ARM9IOWrite32(0x04000290, 100);
        n->ARM9IOWrite32(0x04000298, 10);
        EXPECT_EQ(n->ARM9IORead16(0x04000280) & 0x8000, 0x8000);
        EXPECT_EQ(n->ARM9IORead32(0x040002A0), 0xAAAAu);
        EXPECT_TRUE(n->armedEvents & (1u << Event_Div));
        EXPECT_EQ(n->events[Event_Div].due, 1000u + c.delay);
        EXPECT_EQ(n->arm9Target, u64(1000 + c.delay) << 1); // the slice ends at the result

        // A later write moves the due time instead of being refused.
        n->arm9Timestamp = 1005 << 1;
        n->ARM9IOWrite32(0x04000298, 20);
        EXPECT_EQ(n->events[Event_Div].due, 1005u + c.delay);

        DivDoneEvent(n.get(), 0);
        EXPECT_EQ(n->ARM9IORead32(0x040002A0), 5u);
        EXPECT_EQ(n->ARM9IORead16(0x04000280) & 0x8000, 0);
    }
}

TEST(SquareRoot, Results) {
    struct Case {
        u16 mode;
        u64 value;
        u32 root;
    };
    const Case cases[] = {
        {0, 0xFFFFFFFF, 0xFFFF},
        {1, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF},
        {0, 15, 3},
        {0, 16, 4},
        {0, 0, 0},
        {0, 0x1234567800000010ull, 4}, // mode 0 takes the low word only
        {1, 0x1000000000000ull, 0x1000000},
        {1, 1000000000000ull, 1000000},
    };
    for (const Case& c : cases) {
        auto n = MakeConsole();
        n->SQRTCNT = c.mode;
        n->sqrtVal = c.value;
        n->SqrtDone();
        EXPECT_EQ(n->sqrtRes, c.root) << c.mode << " " << std::hex << c.value;
    }
}

TEST(SquareRoot, BusyForThirteenCycles) {
    auto n = MakeConsole();
    n->arm7Timestamp = 400;
    n->arm7Target = 1000;
    n->ARM9IOWrite32(0x040002B8, 81);
    EXPECT_EQ(n->SQRTCNT & 0x8000, 0x8000);
    EXPECT_EQ(n->events[Event_Sqrt].due, 413u);
    EXPECT_EQ(n->arm7Target, 413u);
    SqrtDoneEvent(n.get(), 0);
    EXPECT_EQ(n->ARM9IORead32(0x040002B4), 9u);
    EXPECT_EQ(n->SQRTCNT & 0x8000, 0);
}

} // namespace
} // namespace divsqrt_test
} // namespace Tessarin

namespace Tessarin {
namespace divsqrt_test {
namespace {

TEST(Divider, SchedulerDeliversTheResult) {
    auto n = test::MakeConsole();
    n->currentCpu = 1;
    n->arm7Timestamp = 100;
    n->arm7Target = 1000;
    n->ARM9IOWrite32(0x04000290, 0xFFFFFFF9); // -7
    n->ARM9IOWrite32(0x04000298, 2);
    n->RunSystem(117);
    EXPECT_EQ(n->DIVCNT & 0x8000, 0x8000);
    n->RunSystem(118);
    EXPECT_EQ(n->DIVCNT & 0x8000, 0);
    EXPECT_EQ(n->divQuotient, u64(-3));
    EXPECT_EQ(n->divRemainder, u64(-1));
}

} // namespace
} // namespace divsqrt_test
} // namespace Tessarin
