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
        {"mac: x0 from (r1)+ into a1",
         {0x8A29},
         [](F& f) {
             f.regs.r[1] = 0x40;
             f.Mem(0x40) = 3;
             f.regs.y[0] = 5;
             f.regs.p[0] = 0x100;
             f.A1() = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0x101u);
             EXPECT_EQ(f.regs.x[0], 3);
             EXPECT_EQ(f.regs.p[0], 15u);
             EXPECT_EQ(f.regs.r[1], 0x41);
         }},
        {"mpysu: x0 = r6 unsigned",
         {0x5EA2},
         [](F& f) {
             f.regs.r[6] = 0xFFFF;
             f.regs.y[0] = 2;
             f.regs.p[0] = 0x100;
             f.A0() = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 0x1FFFEu);
             EXPECT_EQ(f.regs.pe[0], 0);
             EXPECT_EQ(f.A0(), 1u) << "mpysu does not accumulate";
         }},
        {"msu: y0 from (r2)+, x0 from the expansion word",
         {0x91CA, 0x0004},
         [](F& f) {
             f.A1() = 10;
             f.regs.p[0] = 3;
             f.regs.r[2] = 0x50;
             f.Mem(0x50) = 6;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 7u);
             EXPECT_EQ(f.regs.x[0], 4);
             EXPECT_EQ(f.regs.y[0], 6);
             EXPECT_EQ(f.regs.p[0], 24u);
             EXPECT_EQ(f.regs.r[2], 0x51);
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

// sqr_sqr_add3 from memory: the previous products enter the accumulator,
// then x0 = y0 and x1 = y1 come from the ar address and its second address.
TEST(MultiplySemantics, SquaresFromMemory) {
    CpuFixture f;
    f.regs.aroffset[0] = 1;
    f.regs.r[0] = 0x30;
    f.Mem(0x30) = 0xFFFD;
    f.Mem(0x31) = 4;
    f.B0() = 1;
    f.regs.p[0] = 2;
    f.regs.p[1] = 3;
    f.Exec({0x4B00});
    EXPECT_EQ(f.B0(), 6u);
    EXPECT_EQ(f.regs.p[0], 9u);
    EXPECT_EQ(f.regs.p[1], 16u);
    EXPECT_EQ(f.regs.y[0], 0xFFFD);
    EXPECT_EQ(f.regs.y[1], 4);
    EXPECT_EQ(f.regs.r[0], 0x31);
}

// Every sv load with a product sum: sv = 2 from (r0), then the sum with
// p0 = 0x30004 and p1 = 0x50006 into b0 or b1. The rows whose step field
// names ar slot 2 or 3 step r0 by slot 2's -2, the others by slot 0's +1.
TEST(MultiplySemantics, SvLoadWithProductSumEveryForm) {
    struct SvApp {
        u16 word;
        unsigned dest;
        u64 result;
        u16 fc0;
        AccFlags flags;
        u16 r0;
    };
    const SvApp cases[] = {
        {0x4B40, kB0, 0x40002, 0, {0, 0, 0, 0}, 0x41},            // (sv << 16) - p0 + p1
        {0x9960, kB0, 0x40002, 0, {0, 0, 0, 0}, 0x3E},            // the same, step from slot 2
        {0x4B42, kB0, 0x48002, 0, {0, 0, 0, 0}, 0x41},            // + 0x8000
        {0x99E0, kB0, 0x48002, 0, {0, 0, 0, 0}, 0x3E},            //
        {0x5F4C, kB0, 0xFFFFFFFFFFF9FFF6, 1, {0, 1, 0, 0}, 0x41}, // (sv << 16) - p0 - p1
        {0x8873, kB1, 0xFFFFFFFFFFF9FFF6, 1, {0, 1, 0, 0}, 0x41}, //
        {0x9860, kB0, 0xFFFFFFFFFFF9FFF6, 1, {0, 1, 0, 0}, 0x3E}, //
        {0xDE9C, kB0, 0xFFFFFFFFFFFA7FF6, 1, {0, 1, 0, 0}, 0x41}, // + 0x8000
        {0xD4B4, kB1, 0xFFFFFFFFFFFA7FF6, 1, {0, 1, 0, 0}, 0x41}, //
        {0x98E0, kB0, 0xFFFFFFFFFFFA7FF6, 1, {0, 1, 0, 0}, 0x3E}, //
    };
    for (const SvApp& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word " << c.word);
        CpuFixture f;
        f.regs.r[0] = 0x40;
        f.Mem(0x40) = 2;
        f.regs.p[0] = 0x00030004;
        f.regs.p[1] = 0x00050006;
        f.Exec({c.word});
        EXPECT_EQ(f.regs.sv, 2);
        for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(f.regs.acc[k], k == c.dest ? c.result : 0u) << "slot " << k;
        EXPECT_EQ(f.regs.fc0, c.fc0);
        EXPECT_EQ(FlagsOf(f.regs), c.flags);
        EXPECT_EQ(f.regs.r[0], c.r0);
    }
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

// Every mma form from one state. The products of the previous multiply
// (p0 = 0x30004, p1 = 0x50006) enter the destination, then the new operands
// arrive: the register forms exchange x0 and x1, the memory forms read
// x0, y0, x1, y1 at (r0), (r4), (r0 + 1), (r4 + 1) (arp slot 0, offsets +1),
// the ar forms use (r0) and (r0 + 1) (ar slot 0, offset +1). Every operand is
// negative, so each signedness shows in the new products. The destination is
// the one field value 0 names; the other accumulators keep their values.
struct MmaCase {
    u16 word;
    unsigned dest;
    u64 result;
    u16 fc0;
    AccFlags flags;
    u32 p0;
    u16 pe0;
    u32 p1;
    u16 pe1;
    u16 r0, r4;
    u16 m100, m101; // the data words at 0x100 and 0x101 afterwards
};

TEST(MultiplySemantics, MmaEveryForm) {
    const u64 kAcc[4] = {0x11110000, 0x22220000, 0x33330000, 0x44440000}; // a0, a1, b0, b1
    const MmaCase cases[] = {
        {0x4D88,
         kA0,
         0xFFFFFFFFFFFDFFFE,
         1,
         {0, 1, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma p0 - p1; ssss
        {0xD49D,
         kB0,
         0xFFFFFFFFFFFDFFFE,
         1,
         {0, 1, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma p0 - p1; ssss
        {0x5E24, kB0, 0x8000A, 0, {0, 0, 0, 0}, 0x0000004D, 0, 0x00000075, 0, 0x100, 0x200, 0xFFFE, 0xFFFB}, // mma p0
                                                                                                             // + p1;
                                                                                                             // ssss
        {0x8061,
         kB0,
         0x333B000A,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1; ssss
        {0x8071,
         kB0,
         0x33360009,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; ssss
        {0x8461,
         kB0,
         0x332AFFF6,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1; ssss
        {0x8471,
         kB0,
         0x332FFFF7,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1>>16; ssss
        {0xD484,
         kB0,
         0x33330008,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc + p0>>16 + p1>>16; ssss
        {0xD4A0,
         kB0,
         0x3330FFFE,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc + p0 - p1; ssss
        {0x4D89,
         kA0,
         0xFFFFFFFFFFFDFFFE,
         1,
         {0, 1, 0, 0},
         0x0000004D,
         0,
         0xFFF70075,
         1,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma p0 - p1; sssu
        {0xD59D,
         kB0,
         0xFFFFFFFFFFFDFFFE,
         1,
         {0, 1, 0, 0},
         0x0000004D,
         0,
         0xFFF70075,
         1,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma p0 - p1; sssu
        {0x5F24, kB0, 0x8000A, 0, {0, 0, 0, 0}, 0x0000004D, 0, 0xFFF70075, 1, 0x100, 0x200, 0xFFFE, 0xFFFB}, // mma p0
                                                                                                             // + p1;
                                                                                                             // sssu
        {0x8069,
         kB0,
         0x333B000A,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0xFFF70075,
         1,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1; sssu
        {0x8079,
         kB0,
         0x33360009,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0xFFF70075,
         1,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; sssu
        {0x8469,
         kB0,
         0x332AFFF6,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0xFFF70075,
         1,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1; sssu
        {0x8479,
         kB0,
         0x332FFFF7,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0xFFF70075,
         1,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1>>16; sssu
        {0xD584,
         kB0,
         0x33330008,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0xFFF70075,
         1,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc + p0>>16 + p1>>16; sssu
        {0xD5A0,
         kB0,
         0x3330FFFE,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0xFFF70075,
         1,
         0x100,
         0x200,
         0xFFFE,
         0xFFFB}, // mma acc + p0 - p1; sssu
        {0xCA00,
         kB0,
         0x332FFFF7,
         0,
         {0, 0, 0, 0},
         0xFFFD0006,
         1,
         0xFFFF0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1>>16; usus
        {0xCA01,
         kB0,
         0x332FFFF7,
         0,
         {0, 0, 0, 0},
         0xFFFD0006,
         1,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1>>16; ussu
        {0xCA02,
         kB0,
         0x3332FFF8,
         0,
         {0, 0, 0, 0},
         0xFFFD0006,
         1,
         0xFFFF0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0>>16 - p1>>16; usus
        {0xCA03,
         kB0,
         0x3332FFF8,
         0,
         {0, 0, 0, 0},
         0xFFFD0006,
         1,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0>>16 - p1>>16; ussu
        {0xCA04,
         kB0,
         0x33360009,
         0,
         {0, 0, 0, 0},
         0xFFFD0006,
         1,
         0xFFFF0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; usus
        {0xCA05,
         kB0,
         0x33360009,
         0,
         {0, 0, 0, 0},
         0xFFFD0006,
         1,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; ussu
        {0xCA06,
         kB0,
         0x33330008,
         0,
         {0, 0, 0, 0},
         0xFFFD0006,
         1,
         0xFFFF0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0>>16 + p1>>16; usus
        {0xCA07,
         kB0,
         0x33330008,
         0,
         {0, 0, 0, 0},
         0xFFFD0006,
         1,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0>>16 + p1>>16; ussu
        {0xCB00,
         kB0,
         0x332AFFF6,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFF0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1; ssus
        {0xCB01,
         kB0,
         0x332AFFF6,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1; sssu
        {0xCB02,
         kB0,
         0x332FFFF7,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFF0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1>>16; ssus
        {0xCB03,
         kB0,
         0x332FFFF7,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1>>16; sssu
        {0xCB04,
         kB0,
         0x333B000A,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFF0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1; ssus
        {0xCB05,
         kB0,
         0x333B000A,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1; sssu
        {0xCB06,
         kB0,
         0x33360009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFF0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; ssus
        {0xCB07,
         kB0,
         0x33360009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; sssu
        {0x0D30,
         kA0,
         0x11140009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; sssu
        {0x0D20,
         kA0,
         0x11140009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; sssu
        {0x4B50,
         kA0,
         0x11140009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0xFFFB0005,
         1,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; sssu
        {0x9861,
         kA0,
         0x1119000A,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1; ssss
        {0x9862,
         kA0,
         0x1119000A,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1; ssss
        {0x9863,
         kA0,
         0x1119000A,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1; ssss
        {0x98E1,
         kA0,
         0x11140009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; ssss
        {0x98E2,
         kA0,
         0x11140009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; ssss
        {0x98E3,
         kA0,
         0x11140009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; ssss
        {0x80C8,
         kB0,
         0x3330FFFE,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 - p1; ssss
        {0x81C8,
         kB0,
         0x3335FFFF,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 - p1>>16; ssss
        {0x82C8, kB0, 0x8000A, 0, {0, 0, 0, 0}, 0x00000006, 0, 0x00000005, 0, 0x101, 0x201, 0xFFFE, 0xFFFB}, // mma p0
                                                                                                             // + p1;
                                                                                                             // ssss
        {0x83C8,
         kB0,
         0x30009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma p0 + p1>>16; ssss
        {0x80C2,
         kB0,
         0x33360009,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1>>16; ssss
        {0x49C8,
         kB0,
         0x332FFFF7,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1>>16; ssss
        {0x00C0,
         kB0,
         0xFFFFFFFFFFFDFFFE,
         1,
         {0, 1, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma p0 - p1; ssss
        {0x00C1,
         kB0,
         0x2FFFF,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma p0 - p1>>16; ssss
        {0xD7A0,
         kA0,
         0xA000A,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma sv << 16 + p0 + p1; ssss
        {0xD7A1,
         kA0,
         0xA800A,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma (sv << 16) + 0x8000 + p0 + p1; ssss
        {0xC800,
         kB0,
         0x333B000A,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc + p0 + p1; ssss
        {0xC900,
         kB0,
         0x332AFFF6,
         0,
         {0, 0, 0, 0},
         0x00000006,
         0,
         0x00000005,
         0,
         0x101,
         0x201,
         0xFFFE,
         0xFFFB}, // mma acc - p0 - p1; ssss
        {0xD5E0,
         kA0,
         0x1108FFF6,
         0,
         {0, 0, 0, 0},
         0x0000000E,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_mx_xy acc - p0 - p1; ssss
        {0xD5E4,
         kA0,
         0x1119000A,
         0,
         {0, 0, 0, 0},
         0x0000000E,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_mx_xy acc + p0 + p1; ssss
        {0x8862,
         kA0,
         0x1108FFF6,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000012,
         0,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_xy_mx acc - p0 - p1; ssss
        {0x8A62,
         kA0,
         0x1119000A,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000012,
         0,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_xy_mx acc + p0 + p1; ssss
        {0x4DA0,
         kA0,
         0x1108FFF6,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0xFFFB0041,
         1,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc - p0 - p1; sssu
        {0x4DA1,
         kA0,
         0x110DFFF7,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0xFFFB0041,
         1,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc - p0 - p1>>16; sssu
        {0x4DA2,
         kA0,
         0x1119000A,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0xFFFB0041,
         1,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc + p0 + p1; sssu
        {0x4DA3,
         kA0,
         0x11140009,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0xFFFB0041,
         1,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc + p0 + p1>>16; sssu
        {0x94E0,
         kA0,
         0x1108FFF6,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0x00000041,
         0,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc - p0 - p1; ssss
        {0x94E1,
         kA0,
         0x1108FFF6,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0xFFF30041,
         1,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc - p0 - p1; ssus
        {0x94E2,
         kA0,
         0x110DFFF7,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0x00000041,
         0,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc - p0 - p1>>16; ssss
        {0x94E3,
         kA0,
         0x110DFFF7,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0xFFF30041,
         1,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc - p0 - p1>>16; ssus
        {0x94E4,
         kA0,
         0x1119000A,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0x00000041,
         0,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc + p0 + p1; ssss
        {0x94E5,
         kA0,
         0x1119000A,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0xFFF30041,
         1,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc + p0 + p1; ssus
        {0x94E6,
         kA0,
         0x11140009,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0x00000041,
         0,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc + p0 + p1>>16; ssss
        {0x94E7,
         kA0,
         0x11140009,
         0,
         {0, 0, 0, 0},
         0x00000016,
         0,
         0xFFF30041,
         1,
         0x101,
         0x200,
         0xFFFE,
         0xFFFB}, // mma_my_my acc + p0 + p1>>16; ssus
        {0x4FA0,
         kB0,
         0x333B000A,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0x1111,
         0x3333}, // mma_mov acc + p0 + p1; ssss
        {0xD3A0,
         kB0,
         0x3330FFFE,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0x1111,
         0x3333}, // mma_mov acc + p0 - p1; ssss
        {0x80D0,
         kA0,
         0xFFFFFFFFFFFFFFFE,
         1,
         {0, 1, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0x1111,
         0x3333}, // mma_mov sv << 16 + p0 - p1; ssss
        {0x80D1,
         kA0,
         0x7FFE,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0x1111,
         0x3333}, // mma_mov (sv << 16) + 0x8000 + p0 - p1; ssss
        {0x80D2,
         kA0,
         0xA000A,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0x1111,
         0x3333}, // mma_mov sv << 16 + p0 + p1; ssss
        {0x80D3,
         kA0,
         0xA800A,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0x1111,
         0x3333}, // mma_mov (sv << 16) + 0x8000 + p0 + p1; ssss
        {0x5818,
         kA0,
         0xFFFFFFFFFFFFFFFE,
         1,
         {0, 1, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0x1111,
         0x2222}, // mma_mov sv << 16 + p0 - p1; ssss
        {0x5838,
         kA0,
         0x7FFE,
         0,
         {0, 0, 0, 0},
         0x0000004D,
         0,
         0x00000075,
         0,
         0x101,
         0x200,
         0x1111,
         0x2222}, // mma_mov (sv << 16) + 0x8000 + p0 - p1; ssss
    };
    for (const MmaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word " << c.word);
        CpuFixture f;
        for (unsigned k = 0; k < 4; ++k) f.regs.acc[k] = kAcc[k];
        f.regs.p[0] = 0x00030004;
        f.regs.p[1] = 0x00050006;
        f.regs.sv = 2;
        f.regs.x[0] = 0xFFF7;
        f.regs.x[1] = 0xFFF9;
        f.regs.y[0] = 0xFFF5;
        f.regs.y[1] = 0xFFF3;
        f.regs.r[0] = 0x100;
        f.regs.r[4] = 0x200;
        f.regs.arpoffseti[0] = f.regs.arpoffsetj[0] = 1;
        f.regs.aroffset[0] = 1;
        f.Mem(0x100) = 0xFFFE;
        f.Mem(0x101) = 0xFFFB;
        f.Mem(0x200) = 0xFFFD;
        f.Mem(0x201) = 0xFFFF;
        f.Exec({c.word});
        for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(f.regs.acc[k], k == c.dest ? c.result : kAcc[k]) << "slot " << k;
        EXPECT_EQ(f.regs.fc0, c.fc0);
        EXPECT_EQ(FlagsOf(f.regs), c.flags);
        EXPECT_EQ(f.regs.p[0], c.p0);
        EXPECT_EQ(f.regs.pe[0], c.pe0);
        EXPECT_EQ(f.regs.p[1], c.p1);
        EXPECT_EQ(f.regs.pe[1], c.pe1);
        EXPECT_EQ(f.regs.r[0], c.r0);
        EXPECT_EQ(f.regs.r[4], c.r4);
        EXPECT_EQ(f.Mem(0x100), c.m100);
        EXPECT_EQ(f.Mem(0x101), c.m101);
    }
}

// The memory forms that switch modulo off for a unit step it, and form its
// second address, linearly; the other unit wraps in its window r + 0x100 ..
// 0x103 (modulo 3). x0 = 2 and y0 = 7 come from 0x103 and 0x203; x1 and y1
// come from the wrapped (0x100: 5, 0x200: 13) or the linear (0x104: 3,
// 0x204: 11) second address.
TEST(MultiplySemantics, MmaWithoutModuloForOneUnit) {
    struct NoModulo {
        u16 word;
        u16 r0, r4;
        u32 p1;
    };
    for (const NoModulo& c :
         {NoModulo{0xC800, 0x100, 0x200, 65}, NoModulo{0x0D20, 0x104, 0x200, 39}, NoModulo{0x0D30, 0x100, 0x204, 55},
          NoModulo{0x4B50, 0x104, 0x204, 33}, NoModulo{0x9861, 0x100, 0x204, 55}, NoModulo{0x9862, 0x104, 0x200, 39},
          NoModulo{0x9863, 0x104, 0x204, 33}}) {
        SCOPED_TRACE(testing::Message() << std::hex << "word " << c.word);
        CpuFixture f;
        f.regs.m[0] = f.regs.m[4] = 1;
        f.regs.modi = f.regs.modj = 3;
        f.regs.r[0] = 0x103;
        f.regs.r[4] = 0x203;
        f.regs.arpoffseti[0] = f.regs.arpoffsetj[0] = 1;
        f.Mem(0x103) = 2;
        f.Mem(0x203) = 7;
        f.Mem(0x100) = 5;
        f.Mem(0x200) = 13;
        f.Mem(0x104) = 3;
        f.Mem(0x204) = 11;
        f.Exec({c.word});
        EXPECT_EQ(f.regs.r[0], c.r0);
        EXPECT_EQ(f.regs.r[4], c.r4);
        EXPECT_EQ(f.regs.p[0], 14u);
        EXPECT_EQ(f.regs.p[1], c.p1);
    }
}

// The sum of mma goes through the saturating store and the products through
// their shifts.
TEST(MultiplySemantics, MmaSaturatesAndShifts) {
    RunCases({
        {"p0 + p1 beyond 32 bits with sata 0 stores the limit, flags of the sum",
         {0x5E24},
         [](F& f) {
             f.regs.sata = 0;
             f.regs.p[0] = 0x7FFFFFFF;
             f.regs.p[1] = 0x7FFFFFFF;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), 0x7FFFFFFFu);
             EXPECT_EQ(f.regs.flm, 1);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 0, 1}));
         }},
        {"p0 shifted left 1 and p1 right 1 by ps0 2 and ps1 1",
         {0x5E24},
         [](F& f) {
             f.regs.ps[0] = 2;
             f.regs.ps[1] = 1;
             f.regs.p[0] = 0x00030004;
             f.regs.p[1] = 0x00050006;
         },
         [](F& f) { EXPECT_EQ(f.B0(), 0x8800Bu); }},
    });
}

} // namespace
} // namespace multiply_semantics_test
} // namespace DspCore
