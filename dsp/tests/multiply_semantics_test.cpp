// Multiplier instructions: multiplies, msu/mac forms, MODA, clears, normalise,
// swap, the square forms, sv loads with product sums, addhp and mma.
#include <gtest/gtest.h>

#include "dsp/tests/cpu_fixture.h"

namespace DspCore {
namespace multiply_semantics_test {
namespace {

using F = CpuFixture;

TEST(MultiplySemantics, MultiplyForms) {
    RunCases({
        {"mpy: y0 from (r2), x0 from the expansion word",
         {0x8002, 0x0003},
         [](F& f) {
             f.regs.r[2] = 0x40;
             f.Mem(0x40) = 0xFFFE;
             f.A0() = 9;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 0xFFFFFFFAu);
             EXPECT_EQ(f.regs.pe[0], 1);
             EXPECT_EQ(f.A0(), 9u) << "mpy does not accumulate";
         }},
        {"mac: (r4)+ and (r0)+, previous product accumulated",
         {0xD228},
         [](F& f) {
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x20;
             f.Mem(0x10) = 7;
             f.Mem(0x20) = 6;
             f.regs.p[0] = 0x100;
             f.A0() = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x101u);
             EXPECT_EQ(f.regs.p[0], 42u);
             EXPECT_EQ(f.regs.r[0], 0x11);
             EXPECT_EQ(f.regs.r[4], 0x21);
         }},
        {"maa adds the product shifted right 16",
         {0x8440},
         [](F& f) {
             f.regs.p[0] = 0x00030000;
             f.A0() = 1;
             f.regs.r[0] = 5;
             f.regs.y[0] = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 4u);
             EXPECT_EQ(f.regs.p[0], 10u);
         }},
        {"maa saturates the accumulation",
         {0x8440},
         [](F& f) {
             f.regs.sata = 0;
             f.regs.p[0] = 0x00010000;
             f.A0() = 0x7FFFFFFF;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x7FFFFFFFu);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"mac from the data page into a1",
         {0xEA20},
         [](F& f) {
             f.Mem(0x20) = 3;
             f.regs.y[0] = 4;
             f.regs.p[0] = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 1u);
             EXPECT_EQ(f.regs.p[0], 12u);
         }},
        {"mpyi sign-extends its immediate",
         {0x0880},
         [](F& f) { f.regs.y[0] = 2; },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 0xFFFFFF00u);
             EXPECT_EQ(f.regs.pe[0], 1);
         }},
        {"msu subtracts the previous product",
         {0xD0A8},
         [](F& f) {
             f.A0() = 10;
             f.regs.p[0] = 3;
             f.Mem(0x0) = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 7u);
             EXPECT_EQ(f.regs.p[0], 4u);
             EXPECT_EQ(f.regs.r[0], 1);
             EXPECT_EQ(f.regs.r[4], 1);
         }},
        {"msusu multiplies x0 unsigned",
         {0x8264},
         [](F& f) {
             f.Mem(0) = 0xFFFF;
             f.regs.y[0] = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 0x1FFFEu);
             EXPECT_EQ(f.regs.pe[0], 0);
         }},
        {"mac_x1to0",
         {0x4D86},
         [](F& f) {
             f.regs.p[0] = 5;
             f.regs.x[1] = 3;
             f.regs.y[0] = 3;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 5u);
             EXPECT_EQ(f.regs.x[0], 3);
             EXPECT_EQ(f.regs.p[0], 9u);
         }},
        {"mac1 uses unit 1, low byte of y1 with hwm 3",
         {0x5E28},
         [](F& f) {
             f.regs.hwm = 3;
             f.regs.p[1] = 2;
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x20;
             f.Mem(0x10) = 3;
             f.Mem(0x20) = 0x0105;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 2u);
             EXPECT_EQ(f.regs.x[1], 3);
             EXPECT_EQ(f.regs.y[1], 0x0105);
             EXPECT_EQ(f.regs.p[1], 15u);
         }},
    });
}

TEST(MultiplySemantics, ModaClearNormaliseSwap) {
    RunCases({
        {"moda4 copy into a1 saturates",
         {0x77F0},
         [](F& f) {
             f.regs.sata = 0;
             f.A0() = 0x0100000000;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0x7FFFFFFFu);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"moda3 field 7 is clrr", {0x7F70}, nullptr, [](F& f) { EXPECT_EQ(f.B1(), 0x8000u); }},
        {"pacr1 rounds p1",
         {0xD7C2},
         [](F& f) { f.regs.p[1] = 0x00018000; },
         [](F& f) { EXPECT_EQ(f.A0(), 0x20000u); }},
        {"clr (a1, a0) clears a1 and b0",
         {0x8EDE},
         [](F& f) { f.A0() = f.A1() = f.B0() = f.B1() = 5; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 5u);
             EXPECT_EQ(f.A1(), 0u);
             EXPECT_EQ(f.B0(), 0u);
             EXPECT_EQ(f.B1(), 5u);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{1, 0, 1, 0}));
         }},
        {"clrr with a b first clears both b",
         {0x8DD3},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.B0(), 0x8000u);
             EXPECT_EQ(f.B1(), 0x8000u);
         }},
        {"norm shifts once and steps the register",
         {0x94C8},
         [](F& f) { f.A0() = 0x0040000000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x0080000000u);
             EXPECT_EQ(f.regs.fv, 0);
             EXPECT_EQ(f.regs.fc0, 0);
             EXPECT_EQ(f.regs.fe, 1);
             EXPECT_EQ(f.regs.fn, 0);
             EXPECT_EQ(f.regs.r[0], 1);
             EXPECT_EQ(f.regs.fr, 0);
         }},
        {"norm stops once normalised",
         {0x94C8, 0x94C8},
         [](F& f) { f.A0() = 0x0020000000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x0040000000u);
             EXPECT_EQ(f.regs.fn, 1);
             EXPECT_EQ(f.regs.r[0], 1) << "the second norm does not step either";
         },
         2},
        {"swap 4 saturates what does not fit",
         {0x4984},
         [](F& f) {
             f.regs.sata = 0;
             f.A1() = 0x0080000000;
             f.B0() = 0xFFFFFFFFFFFFFFFF;
         },
         [](F& f) {
             EXPECT_EQ(f.B1(), 0x7FFFFFFFu);
             EXPECT_EQ(f.A0(), ~0ull);
             EXPECT_EQ(f.regs.flm, 1);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 0, 0})) << "flags of the last move";
         }},
    });
}

TEST(MultiplySemantics, UndefinedSwapStops) {
    CpuFixture f;
    EXPECT_THROW(f.Exec({0x498E}), InvariantBroken);
}

TEST(MultiplySemantics, SquaresSvLoadsAndAddhp) {
    RunCases({
        {"sqr_sqr_add3 squares the old value",
         {0xD79A},
         [](F& f) {
             f.A0() = 0x00FFFF8000;
             f.regs.p[0] = 1;
             f.regs.p[1] = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x00FFFF8003u);
             EXPECT_EQ(f.regs.p[0], 1u);
             EXPECT_EQ(f.regs.p[1], 0x40000000u);
             EXPECT_EQ(f.regs.pe[1], 0);
         }},
        {"sqr_mpysu_add3a takes the low half unsigned",
         {0x49F4},
         [](F& f) { f.A1() = 0x0000018000; },
         [](F& f) {
             EXPECT_EQ(f.regs.p[1], 0x8000u);
             EXPECT_EQ(f.regs.pe[1], 0);
             EXPECT_EQ(f.regs.p[0], 1u);
         }},
        {"mov_sv_app rounds with the new sv",
         {0x4B42},
         [](F& f) { f.Mem(0) = 1; },
         [](F& f) {
             EXPECT_EQ(f.regs.sv, 1);
             EXPECT_EQ(f.B0(), 0x18000u);
         }},
        {"mov_sv_app sign-extends sv",
         {0x4B41},
         [](F& f) { f.Mem(0) = 0xFFFF; },
         [](F& f) { EXPECT_EQ(f.B1(), 0xFFFFFFFFFFFF0000); }},
        {"addhp of a negative word",
         {0x90E0},
         [](F& f) { f.Mem(0) = 0xFFFF; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFFFFFF8000);
             EXPECT_EQ(f.regs.fc0, 0);
             EXPECT_EQ(f.regs.fv, 0);
         }},
        {"addhp carries out of bit 39",
         {0x90E0},
         [](F& f) {
             f.Mem(0) = 0x8000;
             f.regs.p[0] = 0x80000000;
             f.regs.pe[0] = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFF00008000);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fv, 0);
         }},
    });
}

TEST(MultiplySemantics, Mma) {
    RunCases({
        {"register form sums, exchanges x0 and x1, multiplies",
         {0x5E24},
         [](F& f) {
             f.regs.p[0] = 3;
             f.regs.p[1] = 4;
             f.regs.x[0] = 2;
             f.regs.x[1] = 5;
             f.regs.y[0] = 7;
             f.regs.y[1] = 11;
             f.B0() = 100;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), 7u) << "base zero drops the old value";
             EXPECT_EQ(f.regs.x[0], 5);
             EXPECT_EQ(f.regs.p[0], 35u);
             EXPECT_EQ(f.regs.p[1], 22u);
         }},
        {"memory form, x0 unsigned",
         {0xCA80},
         [](F& f) {
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x20;
             f.Mem(0x10) = 0xFFFF;
             f.Mem(0x20) = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 0x1FFFEu);
             EXPECT_EQ(f.regs.pe[0], 0);
             EXPECT_EQ(f.regs.x[1], 0xFFFF) << "offset 0: the second read is the same word";
             EXPECT_EQ(f.regs.r[0], 0x11);
             EXPECT_EQ(f.regs.r[4], 0x21);
         }},
        {"memory form, x0 signed",
         {0xCB80},
         [](F& f) {
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x20;
             f.Mem(0x10) = 0xFFFF;
             f.Mem(0x20) = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 0xFFFFFFFEu);
             EXPECT_EQ(f.regs.pe[0], 1);
         }},
        {"no modulo for unit i only",
         {0x9862},
         [](F& f) {
             f.regs.modi = 0xF;
             f.regs.modj = 0xF;
             f.regs.m[0] = 1;
             f.regs.m[4] = 1;
             f.regs.r[0] = 0x2F;
             f.regs.r[4] = 0x2F;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 0x30);
             EXPECT_EQ(f.regs.r[4], 0x20);
         }},
        {"mma_mov stores the high half before accumulating",
         {0x80D0},
         [](F& f) {
             f.A0() = 0x0012345678;
             f.regs.sv = 1;
             f.regs.aroffset[0] = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0), 0x1234);
             EXPECT_EQ(f.A0(), 0x10000u);
         }},
        {"mma_mov stores are limited without flm",
         {0x80D0},
         [](F& f) { f.A0() = 0x0100000000; },
         [](F& f) {
             EXPECT_EQ(f.Mem(0), 0x7FFF);
             EXPECT_EQ(f.regs.flm, 0);
         }},
        {"mma_my_my loads x0 and x1 from the two addresses",
         {0x95E0},
         [](F& f) {
             f.regs.aroffset[0] = 1;
             f.Mem(0) = 3;
             f.Mem(1) = 4;
             f.regs.y[0] = 5;
             f.regs.y[1] = 6;
             f.regs.p[0] = 1;
             f.A1() = 10;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 9u) << "acc - p0 - p1";
             EXPECT_EQ(f.regs.p[0], 15u);
             EXPECT_EQ(f.regs.p[1], 24u);
         }},
        {"mma_mx_xy loads y0 after the exchange",
         {0xD5E0},
         [](F& f) {
             f.Mem(0) = 7;
             f.regs.x[0] = 2;
             f.regs.x[1] = 3;
             f.regs.y[1] = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.y[0], 7);
             EXPECT_EQ(f.regs.p[0], 21u);
             EXPECT_EQ(f.regs.p[1], 2u);
         }},
    });
}

} // namespace
} // namespace multiply_semantics_test
} // namespace DspCore
