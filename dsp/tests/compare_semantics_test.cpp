// Trace registers, selective max/min, the division step, compares, two-half
// max/min with trace and the codebook search.
#include <gtest/gtest.h>

#include "dsp/tests/cpu_fixture.h"

namespace DspCore {
namespace compare_semantics_test {
namespace {

using F = CpuFixture;

TEST(CompareSemantics, TraceMaxMinDivideCompare) {
    RunCases({
        {"vtrmov packs both high bytes",
         {0xD383},
         [](F& f) {
             f.regs.vtr0 = 0x12AB;
             f.regs.vtr1 = 0xCD34;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0xCD12u); }},
        {"vtrmov0 zero-extends",
         {0xD29B},
         [](F& f) { f.regs.vtr0 = 0x8000; },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0x8000u);
             EXPECT_EQ(f.regs.fm, 0);
         }},
        {"vtrshr shifts the carries in",
         {0xD781},
         [](F& f) {
             f.regs.fc0 = 1;
             f.regs.vtr0 = 0x0001;
             f.regs.vtr1 = 0x8000;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.vtr0, 0x8000);
             EXPECT_EQ(f.regs.vtr1, 0x4000);
         }},
        {"max_ge takes an equal partner",
         {0x8468},
         [](F& f) {
             f.A0() = f.A1() = 7;
             f.regs.r[0] = 0x30;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.fm, 1);
             EXPECT_EQ(f.regs.mixp, 0x30);
             EXPECT_EQ(f.regs.r[0], 0x31);
         }},
        {"max_gt leaves an equal partner",
         {0x8668},
         [](F& f) {
             f.A0() = f.A1() = 7;
             f.regs.fm = 1;
             f.regs.r[0] = 0x30;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.fm, 0);
             EXPECT_EQ(f.regs.mixp, 0);
             EXPECT_EQ(f.regs.r[0], 0x31);
         }},
        {"min_le_r0 takes a smaller word",
         {0x47A1},
         [](F& f) { f.Mem(0) = 0x8000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFFFFFF8000);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"max_ge_r0 keeps a larger accumulator",
         {0x8068},
         [](F& f) { f.Mem(0) = 0x8000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0u);
             EXPECT_EQ(f.regs.fm, 0);
         }},
        {"divs: no subtraction",
         {0x0E20},
         [](F& f) {
             f.A0() = 0x1000;
             f.Mem(0x20) = 2;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0x2000u); }},
        {"divs: subtraction and a quotient bit",
         {0x0E20},
         [](F& f) {
             f.A0() = 0x10000;
             f.Mem(0x20) = 1;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0x10001u); }},
        {"divs into the sign bit leaves fv, fc0, flm",
         {0x0E20},
         [](F& f) { f.A0() = 0x4000000000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFF8000000001);
             EXPECT_EQ(f.regs.fv, 0);
             EXPECT_EQ(f.regs.fc0, 0);
             EXPECT_EQ(f.regs.flm, 0);
         }},
        {"cmp b0 - a0 borrows",
         {0x4D8C},
         [](F& f) { f.A0() = 1; },
         [](F& f) {
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fm, 1);
             EXPECT_EQ(f.regs.fz, 0);
             EXPECT_EQ(f.A0(), 1u);
         }},
        {"cmp b1 - b0 overflows",
         {0xD483},
         [](F& f) { f.B0() = 0xFFFFFF8000000000; },
         [](F& f) {
             EXPECT_EQ(f.regs.fv, 1);
             EXPECT_EQ(f.regs.fvl, 1);
         }},
        {"cmp a0 - shifted p1",
         {0x8B63},
         [](F& f) {
             f.A0() = 4;
             f.regs.p[1] = 2;
             f.regs.ps[1] = 2;
         },
         [](F& f) { EXPECT_EQ(f.regs.fz, 1); }},
    });
}

// With br0 set and m0 clear the word is read at the reversed old r0 while r0
// itself steps linearly.
TEST(CompareSemantics, SelectionAgainstBitReversedMemory) {
    CpuFixture f;
    f.regs.br[0] = 1;
    f.regs.r[0] = 0x0100; // reversed: 0x0080
    f.Mem(0x0080) = 5;
    f.Exec({0x8068});
    EXPECT_EQ(f.A0(), 5u);
    EXPECT_EQ(f.regs.fm, 1);
    EXPECT_EQ(f.regs.mixp, 0x0100);
    EXPECT_EQ(f.regs.r[0], 0x0101);
}

TEST(CompareSemantics, TwoHalfMaxMinAndCodebook) {
    RunCases({
        {"max2_vtr keeps both parts",
         {0x5E21},
         [](F& f) {
             f.A0() = 0x0000050003;
             f.A1() = 0x000004FFFF;
             f.regs.vtr0 = f.regs.vtr1 = 0xFFFF;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x0000050003u);
             EXPECT_EQ(f.regs.fc0, 0);
             EXPECT_EQ(f.regs.fc1, 0);
             EXPECT_EQ(f.regs.vtr0, 0x7FFF);
             EXPECT_EQ(f.regs.vtr1, 0x7FFF);
         }},
        {"max2_vtr with equal values takes the partner's",
         {0x5E21},
         [](F& f) { f.A0() = f.A1() = 0x10002; },
         [](F& f) {
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fc1, 1);
             EXPECT_EQ(f.regs.vtr0, 0x8000);
         }},
        {"min2_vtr_movh stores the paired accumulator limited",
         {0x4A04},
         [](F& f) {
             f.A1() = 0x0100000000;
             f.B0() = 0x10000;
             f.A0() = 0x20000;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x10000u);
             EXPECT_EQ(f.Mem(0), 0x7FFF);
             EXPECT_EQ(f.regs.flm, 0);
         }},
        {"max2_vtr_movl with b first writes into b and stores the other b",
         {0x4A60},
         [](F& f) {
             f.B0() = 1;
             f.A0() = 5;
             f.B1() = 0x1234;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), 5u);
             EXPECT_EQ(f.Mem(0), 0x1234);
         }},
        {"max2_vtr_movji with one word: the high half is written last",
         {0x45A0},
         [](F& f) {
             f.regs.arprnj[0] = 0;
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x10;
             f.A1() = 0x12345678;
         },
         [](F& f) { EXPECT_EQ(f.Mem(0x10), 0x1234); }},
    });
}

TEST(CompareSemantics, TraceClearsAndProductClears) {
    RunCases({
        {"vtrclr0",
         {0x5F45},
         [](F& f) { f.regs.vtr0 = 0x1111, f.regs.vtr1 = 0x2222; },
         [](F& f) {
             EXPECT_EQ(f.regs.vtr0, 0);
             EXPECT_EQ(f.regs.vtr1, 0x2222);
         }},
        {"vtrclr1",
         {0x5F46},
         [](F& f) { f.regs.vtr0 = 0x1111, f.regs.vtr1 = 0x2222; },
         [](F& f) {
             EXPECT_EQ(f.regs.vtr0, 0x1111);
             EXPECT_EQ(f.regs.vtr1, 0);
         }},
        {"vtrclr",
         {0x5F47},
         [](F& f) { f.regs.vtr0 = 0x1111, f.regs.vtr1 = 0x2222; },
         [](F& f) {
             EXPECT_EQ(f.regs.vtr0, 0);
             EXPECT_EQ(f.regs.vtr1, 0);
         }},
        {"vtrmov1 into a1, zero-extended",
         {0xD69B},
         [](F& f) { f.regs.vtr1 = 0x8001; },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0x8001u);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 0, 0}));
         }},
        {"clrp1 keeps p0",
         {0x5DFD},
         [](F& f) {
             f.regs.p[0] = 5, f.regs.pe[0] = 1;
             f.regs.p[1] = 6, f.regs.pe[1] = 1;
             f.regs.ps[1] = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 5u);
             EXPECT_EQ(f.regs.pe[0], 1);
             EXPECT_EQ(f.regs.p[1], 0u);
             EXPECT_EQ(f.regs.pe[1], 0);
             EXPECT_EQ(f.regs.ps[1], 2);
         }},
        {"clrp clears both",
         {0x5DFF},
         [](F& f) {
             f.regs.p[0] = 5, f.regs.pe[0] = 1;
             f.regs.p[1] = 6, f.regs.pe[1] = 1;
         },
         [](F& f) { EXPECT_EQ(f.regs.p[0] | f.regs.p[1] | f.regs.pe[0] | f.regs.pe[1], 0u); }},
    });
}

TEST(CompareSemantics, SelectionAndCompareForms) {
    RunCases({
        {"min_le takes the smaller partner",
         {0x8868},
         [](F& f) {
             f.A0() = 5;
             f.A1() = ~0ull - 2;
             f.regs.r[0] = 0x10;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), ~0ull - 2);
             EXPECT_EQ(f.regs.fm, 1);
             EXPECT_EQ(f.regs.mixp, 0x10);
             EXPECT_EQ(f.regs.r[0], 0x11);
         }},
        {"min_lt leaves an equal partner",
         {0x8A68},
         [](F& f) {
             f.A0() = f.A1() = 5;
             f.regs.fm = 1;
             f.regs.r[0] = 0x10;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 5u);
             EXPECT_EQ(f.regs.fm, 0);
             EXPECT_EQ(f.regs.mixp, 0);
             EXPECT_EQ(f.regs.r[0], 0x11);
         }},
        {"max_gt_r0 takes a greater memory word into a1",
         {0x8368},
         [](F& f) {
             f.A1() = 5;
             f.regs.r[0] = 0x10;
             f.Mem(0x10) = 6;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 6u);
             EXPECT_EQ(f.regs.fm, 1);
             EXPECT_EQ(f.regs.mixp, 0x10);
             EXPECT_EQ(f.regs.r[0], 0x11);
         }},
        {"min_lt_r0 sign-extends the memory word",
         {0x47A5},
         [](F& f) {
             f.regs.r[0] = 0x10;
             f.Mem(0x10) = 0x8000;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFFFFFF8000);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"cmp_b1_b0: b0 - b1",
         {0xD583},
         [](F& f) {
             f.B0() = 1;
             f.B1() = 2;
         },
         [](F& f) {
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 0, 0}));
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.B0(), 1u);
             EXPECT_EQ(f.B1(), 2u);
         }},
        {"cmp a1 with b0: a1 - b0",
         {0xDA9B},
         [](F& f) {
             f.A1() = 3;
             f.B0() = 4;
         },
         [](F& f) {
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 0, 0}));
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.A1(), 3u);
         }},
    });
}

// Two-half max/min from one state: a0 = 0x10005 (high 1, low 5) against
// b0 = 0x20003 (high 2, low 3), and the paired accumulators that the store
// forms write out: a1 = 0x12345678, b1 = 0x1234ABCD.
TEST(CompareSemantics, TwoHalfMaxMinEveryForm) {
    auto state = [](F& f) {
        f.A0() = 0x10005;
        f.B0() = 0x20003;
        f.A1() = 0x12345678;
        f.B1() = 0x1234ABCD;
        f.regs.r[0] = 0x40;
        f.regs.r[4] = 0x50;
    };
    RunCases({
        {"max2_vtr a0, b0",
         {0xD784},
         state,
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x20005u);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fc1, 0);
             EXPECT_EQ(f.regs.vtr0, 0x8000);
             EXPECT_EQ(f.regs.vtr1, 0);
         }},
        {"min2_vtr a0 with its pair",
         {0x43C2},
         [](F& f) {
             f.A0() = 0x10005;
             f.A1() = 0xFFFF;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFu) << "high 0, low -1";
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fc1, 1);
             EXPECT_EQ(f.regs.vtr0, 0x8000);
             EXPECT_EQ(f.regs.vtr1, 0x8000);
         }},
        {"min2_vtr a1, b1",
         {0xD5BB},
         [](F& f) {
             f.A1() = 0x10005;
             f.B1() = 0x20003;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0x10003u);
             EXPECT_EQ(f.regs.fc0, 0);
             EXPECT_EQ(f.regs.fc1, 1);
         }},
        {"max2_vtr_movl stores the low half of a1",
         {0x4A40},
         state,
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x20005u);
             EXPECT_EQ(f.Mem(0x40), 0x5678);
             EXPECT_EQ(f.regs.r[0], 0x41);
         }},
        {"max2_vtr_movh stores the high half of a1, limited without flm",
         {0x4A44},
         [](F& f) {
             f.A0() = 0x10005;
             f.B0() = 0x20003;
             f.A1() = 0x0100000000;
             f.regs.r[0] = 0x40;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x40), 0x7FFF);
             EXPECT_EQ(f.regs.flm, 0);
         }},
        {"max2_vtr_movh into b0 stores the high half of b1",
         {0x4A64},
         state,
         [](F& f) {
             EXPECT_EQ(f.B0(), 0x20005u);
             EXPECT_EQ(f.A0(), 0x10005u);
             EXPECT_EQ(f.regs.fc0, 0);
             EXPECT_EQ(f.regs.fc1, 1);
             EXPECT_EQ(f.Mem(0x40), 0x1234);
         }},
        {"min2_vtr_movl",
         {0x4A00},
         state,
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x10003u);
             EXPECT_EQ(f.Mem(0x40), 0x5678);
         }},
        {"min2_vtr_movl into b0 stores the low half of b1",
         {0x4A20},
         state,
         [](F& f) {
             EXPECT_EQ(f.B0(), 0x10003u);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fc1, 0);
             EXPECT_EQ(f.Mem(0x40), 0xABCD);
         }},
        {"min2_vtr_movh into b0 stores the high half of b1",
         {0x4A24},
         state,
         [](F& f) {
             EXPECT_EQ(f.B0(), 0x10003u);
             EXPECT_EQ(f.Mem(0x40), 0x1234);
         }},
        {"max2_vtr_movij: high half at i, low half at j",
         {0xD590},
         state,
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x20005u);
             EXPECT_EQ(f.Mem(0x40), 0x1234);
             EXPECT_EQ(f.Mem(0x50), 0x5678);
             EXPECT_EQ(f.regs.r[0], 0x41);
             EXPECT_EQ(f.regs.r[4], 0x51);
         }},
        {"min2_vtr_movij",
         {0xD2B8},
         state,
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x10003u);
             EXPECT_EQ(f.Mem(0x40), 0x1234);
             EXPECT_EQ(f.Mem(0x50), 0x5678);
         }},
        {"min2_vtr_movji: low half at i, high half at j",
         {0x45E0},
         state,
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x10003u);
             EXPECT_EQ(f.Mem(0x40), 0x5678);
             EXPECT_EQ(f.Mem(0x50), 0x1234);
         }},
    });
}

// The register forms of the codebook search: u and v from the high halves
// of the named accumulators, r0 as the index.
TEST(CompareSemantics, CodebookSearchRegisterForms) {
    RunCases({
        {"cbs a0h with its pair, greater or equal holds",
         {0x9068},
         [](F& f) {
             f.A0() = 0x0003000000;
             f.A1() = 0x00050000;
             f.regs.r[0] = 0x77;
             f.regs.p[0] = 10;
             f.regs.p[1] = 4;
             f.regs.y[1] = 7;
             f.regs.p0h_cbs = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.x[0], 7);
             EXPECT_EQ(f.regs.x[1], 2);
             EXPECT_EQ(f.regs.mixp, 0x77);
             EXPECT_EQ(f.regs.y[0], 9) << "high half of 0x300 squared";
             EXPECT_EQ(f.regs.p0h_cbs, 9);
             EXPECT_EQ(f.regs.y[1], 5);
             EXPECT_EQ(f.regs.p[0], 63u);
             EXPECT_EQ(f.regs.p[1], 10u);
         }},
        {"cbs a0h, b1h, greater fails on equal products",
         {0xD4BF},
         [](F& f) {
             f.A0() = 0x0003000000;
             f.B1() = 0x00060000;
             f.regs.p[0] = 4;
             f.regs.p[1] = 4;
             f.regs.x[0] = 11;
             f.regs.x[1] = 13;
             f.regs.mixp = 0x1234;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.x[0], 11);
             EXPECT_EQ(f.regs.x[1], 13);
             EXPECT_EQ(f.regs.mixp, 0x1234);
             EXPECT_EQ(f.regs.y[0], 9);
             EXPECT_EQ(f.regs.y[1], 6);
             EXPECT_EQ(f.regs.p[0], 99u);
             EXPECT_EQ(f.regs.p[1], 78u);
         }},
    });
}

TEST(CompareSemantics, CodebookSearchMemoryForm) {
    CpuFixture f;
    f.regs.br[0] = 1;
    f.regs.r[0] = 0x0100; // word read at 0x0080, r stays the unreversed 0x0100
    f.regs.r[4] = 0x20;
    f.Mem(0x0080) = 3;
    f.Mem(0x20) = 9;
    f.regs.p[0] = 5; // p0 - p1 >= 0: the condition holds
    f.regs.y[1] = 0x77;
    f.regs.p0h_cbs = 0x66;
    f.Exec({0xD5C0});
    EXPECT_EQ(f.regs.mixp, 0x0100);
    EXPECT_EQ(f.regs.x[0], 0x77);
    EXPECT_EQ(f.regs.x[1], 0x66);
    EXPECT_EQ(f.regs.y[1], 9);
    EXPECT_EQ(f.regs.y[0], 0) << "3 * 3 = 9 has a zero high half";
    EXPECT_EQ(f.regs.p[0], 0u);
    EXPECT_EQ(f.regs.p[1], 0x66u * 9);
}

} // namespace
} // namespace compare_semantics_test
} // namespace DspCore
