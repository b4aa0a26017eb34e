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
