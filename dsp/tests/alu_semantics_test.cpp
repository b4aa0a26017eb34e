// Accumulator arithmetic instructions: ALM, ALU, OR, ALB, accumulator and
// product add/subtract, product sums and the dual 16-bit forms.
#include <gtest/gtest.h>

#include "dsp/tests/cpu_fixture.h"

namespace DspCore {
namespace alu_semantics_test {
namespace {

using F = CpuFixture;

TEST(AluSemantics, AlmAndAlu) {
    RunCases({
        {"alm add, data page operand sign-extended",
         {0xA620},
         [](F& f) {
             f.regs.page = 1;
             f.Mem(0x0120) = 0xFFFF;
             f.A0() = 5;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 4u);
             EXPECT_EQ(f.regs.fc0, 1);
         }},
        {"alm sub, (r1)+",
         {0x8F89},
         [](F& f) {
             f.regs.r[1] = 0x50;
             f.Mem(0x50) = 3;
             f.A1() = 10;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 7u);
             EXPECT_EQ(f.regs.r[1], 0x51);
         }},
        {"alm add of a whole accumulator takes 40 bits",
         {0x86B9},
         [](F& f) {
             f.A1() = 0x0100000000;
             f.A0() = 1;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0x0100000001u); }},
        {"alm cmp changes flags only",
         {0xAC20},
         [](F& f) {
             f.Mem(0x0020) = 5;
             f.A0() = 5;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 5u);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{1, 0, 1, 0}));
             EXPECT_EQ(f.regs.fc0, 0);
         }},
        {"alm_r6 sqr squares r6 into p0",
         {0x5F41},
         [](F& f) {
             f.regs.r[6] = 0xFFFE;
             f.A0() = 9;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 4u);
             EXPECT_EQ(f.regs.x[0], 0xFFFE);
             EXPECT_EQ(f.A0(), 9u);
         }},
        {"alm_r6 addh adds r6 shifted up",
         {0x9465},
         [](F& f) { f.regs.r[6] = 1; },
         [](F& f) { EXPECT_EQ(f.A1(), 0x10000u); }},
        {"alm_r6 msu subtracts the product, then multiplies r6",
         {0x9462},
         [](F& f) {
             f.regs.p[0] = 0x100;
             f.A0() = 0x300;
             f.regs.r[6] = 3;
             f.regs.y[0] = 5;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x200u);
             EXPECT_EQ(f.regs.p[0], 15u);
         }},
        {"alu and with imm8 keeps bits 8-15",
         {0xC20F},
         [](F& f) { f.A0() = 0x123456789A; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x780Au);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 0, 0}));
         }},
        {"alu add imm8 is never negative", {0xC6FF}, nullptr, [](F& f) { EXPECT_EQ(f.A0(), 0xFFu); }},
        {"alu add from r7 - 1",
         {0x477F},
         [](F& f) {
             f.regs.r[7] = 0x100;
             f.Mem(0xFF) = 7;
             f.A1() = 1;
         },
         [](F& f) { EXPECT_EQ(f.A1(), 8u); }},
        {"alu sub from a 16-bit address",
         {0xD4FF, 0x0222},
         [](F& f) { f.Mem(0x0222) = 1; },
         [](F& f) {
             EXPECT_EQ(f.A0(), ~0ull);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.pc, 2u);
         }},
        {"alu cmp with imm16", {0x8CC0, 0x0010}, [](F& f) { f.A0() = 0x10; }, [](F& f) { EXPECT_EQ(f.regs.fz, 1); }},
        {"or of a negative and a positive accumulator",
         {0xD2D1},
         [](F& f) {
             f.B0() = 0xFFFFFF8000000000;
             f.A1() = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFF8000000001);
             EXPECT_EQ(f.regs.fm, 1);
         }},
    });
}

// Every ALM operation on r6. The operand is sign-extended for add, cmp and
// sub, shifted up for addh and subh, and zero-extended for the rest; tst0
// and tst1 set only fz, cmp and cmpu only flags.
TEST(AluSemantics, AlmOnR6EveryOperation) {
    struct AlmR6 {
        const char* name;
        u16 word;
        u16 r6;
        u64 before, after; // a0, or a1 for the and case
        AccFlags flags;
        u16 fc0;
    };
    const AlmR6 cases[] = {
        {"or", 0xD388, 0x8421, 0x1234F0F1, 0x1234F4F1, {0, 0, 0, 0}, 0},
        {"and into a1", 0xD399, 0x8421, 0x1234F0F1, 0x8021, {0, 0, 0, 0}, 0},
        {"xor", 0xD38A, 0x8421, 0x1234F0F1, 0x123474D0, {0, 0, 0, 0}, 0},
        {"add sign-extends and carries", 0xD38B, 0x8421, 0x1234F0F1, 0x12347512, {0, 0, 0, 0}, 1},
        {"tst0: no common bit", 0xD38C, 0x0F00, 0x1234F0F1, 0x1234F0F1, {1, 0, 0, 0}, 0},
        {"tst1: every bit of a0's low word in r6", 0xD38D, 0xF0F1, 0x1234F0F1, 0x1234F0F1, {1, 0, 0, 0}, 0},
        {"cmp borrows and keeps a0", 0xD38E, 0x0006, 5, 5, {0, 1, 0, 0}, 1},
        {"sub of -1", 0xD38F, 0xFFFF, 5, 6, {0, 0, 0, 0}, 1},
        {"addl zero-extends", 0x9466, 0xFFFF, 1, 0x10000, {0, 0, 0, 0}, 0},
        {"subh", 0x5E23, 0x0001, 0x30000, 0x20000, {0, 0, 0, 0}, 0},
        {"subl zero-extends", 0x5E22, 0xFFFF, 0x10000, 1, {0, 0, 0, 0}, 0},
        {"cmpu zero-extends", 0x8A63, 0x8000, 0x8000, 0x8000, {1, 0, 1, 0}, 0},
    };
    for (const AlmR6& c : cases) {
        SCOPED_TRACE(c.name);
        CpuFixture f;
        const unsigned slot = c.word == 0xD399 ? kA1 : kA0;
        f.regs.r[6] = c.r6;
        f.regs.acc[slot] = c.before;
        f.Exec({c.word});
        EXPECT_EQ(f.regs.acc[slot], c.after);
        EXPECT_EQ(FlagsOf(f.regs), c.flags);
        EXPECT_EQ(f.regs.fc0, c.fc0);
    }
    // sqra adds the previous product, then squares r6.
    CpuFixture f;
    f.regs.r[6] = 0xFFFD;
    f.regs.p[0] = 0x10;
    f.A0() = 1;
    f.Exec({0x9062});
    EXPECT_EQ(f.A0(), 0x11u);
    EXPECT_EQ(f.regs.p[0], 9u);
    EXPECT_EQ(f.regs.x[0], 0xFFFD);
    EXPECT_EQ(f.regs.y[0], 0xFFFD);
}

TEST(AluSemantics, AluAndOrForms) {
    RunCases({
        {"alu add from r7 + the expansion word into a1",
         {0xD5DB, 0x0010},
         [](F& f) {
             f.regs.r[7] = 0x0100;
             f.Mem(0x0110) = 2;
             f.A1() = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 3u);
             EXPECT_EQ(f.regs.r[7], 0x0100);
         }},
        {"or a1 with b1 into a0: a negative b1 makes it negative",
         {0xD5A6},
         [](F& f) {
             f.A1() = 0xF0;
             f.B1() = 0xFFFFFF8000000000;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFF80000000F0);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 0, 1}));
         }},
        {"or b0 with b1 into a1",
         {0xD3C7},
         [](F& f) {
             f.B0() = 1;
             f.B1() = 2;
         },
         [](F& f) { EXPECT_EQ(f.A1(), 3u); }},
    });
}

TEST(AluSemantics, AlmOnAWholeAccumulatorRefusesBitOps) {
    CpuFixture f;
    f.A0() = 7;
    EXPECT_THROW(f.Exec({0x88B9}), UnimplementedException);
    EXPECT_EQ(f.A0(), 7u);
}

TEST(AluSemantics, Alb) {
    RunCases({
        {"alb set on memory writes back",
         {0xE120, 0x8001},
         [](F& f) { f.Mem(0x20) = 0x0F00; },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x20), 0x8F01);
             EXPECT_EQ(f.regs.fm, 1);
             EXPECT_EQ(f.regs.fz, 0);
         }},
        {"alb tst0 reads but does not write",
         {0xE920, 0x000F},
         [](F& f) { f.Mem(0x20) = 0x00F0; },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x20), 0x00F0);
             EXPECT_EQ(f.regs.fz, 1);
         }},
        {"alb set on a0h leaves bits 32-39 and flags alone",
         {0x81FC, 0x0001},
         [](F& f) { f.A0() = 0xFFFFFF8000000000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFF8000010000);
             EXPECT_EQ(f.regs.fe, 0);
             EXPECT_EQ(f.regs.fm, 0);
         }},
        {"alb addv carries out of 16 bits",
         {0x86E0, 0x0001},
         [](F& f) {
             f.regs.r[0] = 0x40;
             f.Mem(0x40) = 0xFFFF;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x40), 0x0000);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fz, 1);
             EXPECT_EQ(f.regs.fm, 0);
         }},
        {"alb subv on r6 borrows",
         {0x47BF, 0x0002},
         [](F& f) { f.regs.r[6] = 1; },
         [](F& f) {
             EXPECT_EQ(f.regs.r[6], 0xFFFF);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"alb rst on mod0 clears sata", {0x438C, 0x0002}, nullptr, [](F& f) { EXPECT_EQ(f.regs.sata, 0); }},
        {"alb set on mod2 turns on modulo and bit reversal for r0",
         {0x43CE, 0x0101},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.m[0], 1);
             EXPECT_EQ(f.regs.br[0], 1);
             EXPECT_EQ(f.regs.fz, 0);
         }},
        {"alb chng on mod1 flips page bits",
         {0x003D, 0x0003},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.page, 3);
             EXPECT_EQ(f.regs.cmd, 1);
         }},
        {"alb tst0 on stt1 tests fr without a store",
         {0x9471, 0x0010},
         [](F& f) {
             f.regs.fr = 1;
             f.regs.fz = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.fz, 0);
             EXPECT_EQ(f.regs.fr, 1);
         }},
        {"alb tst1 on mod0: every tested bit set",
         {0x947C, 0x0002},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.fz, 1);
             EXPECT_EQ(f.regs.sata, 1);
         }},
    });
}

TEST(AluSemantics, AlbOnAWholeAccumulatorIsRefused) {
    CpuFixture f;
    EXPECT_THROW(f.Exec({0x81F8, 0x0001}), UnimplementedException);
}

TEST(AluSemantics, AddSubtractAndProductSums) {
    RunCases({
        {"add a0 into b1",
         {0xDADB},
         [](F& f) {
             f.A0() = 5;
             f.B1() = 7;
         },
         [](F& f) { EXPECT_EQ(f.B1(), 12u); }},
        {"add b0 to itself doubles it",
         {0xD2DA},
         [](F& f) { f.B0() = 0x21; },
         [](F& f) { EXPECT_EQ(f.B0(), 0x42u); }},
        {"sub b0 from a1 borrows",
         {0x8869},
         [](F& f) {
             f.B0() = 3;
             f.A1() = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), ~0ull - 1);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"add the shifted p1",
         {0xD782},
         [](F& f) {
             f.regs.p[1] = 0x10;
             f.regs.ps[1] = 2;
             f.A0() = 1;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0x21u); }},
        {"sub p0 from b1", {0x8FD1}, [](F& f) { f.regs.p[0] = 1; }, [](F& f) { EXPECT_EQ(f.B1(), ~0ull); }},
        {"add b1 to the largest a0 overflows without saturation",
         {0x5DF2},
         [](F& f) {
             f.A0() = 0x7FFFFFFFFF;
             f.B1() = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFF8000000000);
             EXPECT_EQ(f.regs.fv, 1);
             EXPECT_EQ(f.regs.fvl, 1);
             EXPECT_EQ(f.regs.fc0, 0);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 0, 1}));
         }},
        {"add the shifted p1 to b1",
         {0x5DFB},
         [](F& f) {
             f.regs.p[1] = 0x10;
             f.regs.ps[1] = 2;
             f.B1() = 5;
         },
         [](F& f) { EXPECT_EQ(f.B1(), 0x25u); }},
        {"sub a0 from b0",
         {0x8A71},
         [](F& f) {
             f.B0() = 10;
             f.A0() = 3;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), 7u);
             EXPECT_EQ(f.regs.fc0, 0);
         }},
        {"sub p1 from a1 borrows",
         {0xD5B9},
         [](F& f) { f.regs.p[1] = 1; },
         [](F& f) {
             EXPECT_EQ(f.A1(), ~0ull);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 0, 0}));
         }},
        {"app: p0 + p1 from zero",
         {0x5DC0},
         [](F& f) {
             f.B0() = 99;
             f.regs.p[0] = 3;
             f.regs.p[1] = 4;
         },
         [](F& f) { EXPECT_EQ(f.B0(), 7u); }},
        // Both steps carry out of bit 39: -1 + -1 = -2, then -2 + -1.
        {"app: acc + p0 + p1 combines carries with or",
         {0x4590},
         [](F& f) {
             f.B0() = ~0ull;
             f.regs.p[0] = 0xFFFFFFFF;
             f.regs.pe[0] = 1;
             f.regs.p[1] = 0xFFFFFFFF;
             f.regs.pe[1] = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), 0xFFFFFFFFFFFFFFFDull);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fv, 0);
         }},
        // Both steps borrow: 0 - 1 = -1, then -1 - 1.
        {"app: acc - p0 - p1 combines borrows with or",
         {0x80C6},
         [](F& f) {
             f.regs.p[0] = 1;
             f.regs.p[1] = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), 0xFFFFFFFFFFFFFFFEull);
             EXPECT_EQ(f.regs.fc0, 1);
         }},
        {"app: acc + p0 - p1 combines carries with xor",
         {0x906C},
         [](F& f) {
             f.regs.p[0] = 1;
             f.regs.p[1] = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), ~0ull);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fv, 0);
         }},
        {"app: p0 + aligned p1",
         {0x5DC5},
         [](F& f) {
             f.regs.p[0] = 0x10000;
             f.regs.p[1] = 0x20000;
         },
         [](F& f) { EXPECT_EQ(f.B1(), 0x10002u); }},
    });
}
// Every product-sum form from one state: b0 = 0x33330000 (the destination
// field 0 names), p0 = 0x30004 and p1 = 0x50006, neither shifted.
TEST(AluSemantics, ProductSumEveryForm) {
    struct App {
        u16 word;
        u64 b0;
        u16 fc0;
        AccFlags flags;
    };
    const App cases[] = {
        {0x5DC0, 0x8000A, 0, {0, 0, 0, 0}},            // p0 + p1
        {0x5DC1, 0x30009, 0, {0, 0, 0, 0}},            // p0 + p1>>16
        {0x4590, 0x333B000A, 0, {0, 0, 0, 0}},         // b0 + p0 + p1
        {0x4592, 0x33360009, 0, {0, 0, 0, 0}},         // b0 + p0 + p1>>16
        {0x4593, 0x33330008, 0, {0, 0, 0, 0}},         // b0 + p0>>16 + p1>>16
        {0x5DC2, 0xFFFFFFFFFFFDFFFE, 1, {0, 1, 0, 0}}, // p0 - p1
        {0x5DC3, 0x2FFFF, 0, {0, 0, 0, 0}},            // p0 - p1>>16
        {0x80C6, 0x332AFFF6, 0, {0, 0, 0, 0}},         // b0 - p0 - p1
        {0x82C6, 0x332FFFF7, 0, {0, 0, 0, 0}},         // b0 - p0 - p1>>16
        {0x83C6, 0x3332FFF8, 0, {0, 0, 0, 0}},         // b0 - p0>>16 - p1>>16
        {0x906C, 0x3330FFFE, 0, {0, 0, 0, 0}},         // b0 + p0 - p1
        {0x49C2, 0x33350002, 0, {0, 0, 0, 0}},         // b0 - p0 + p1
        {0x916C, 0x3335FFFF, 0, {0, 0, 0, 0}},         // b0 + p0 - p1>>16
        {0x49C3, 0x33300001, 0, {0, 0, 0, 0}},         // b0 - p0 + p1>>16
    };
    for (const App& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word " << c.word);
        CpuFixture f;
        f.B0() = 0x33330000;
        f.regs.p[0] = 0x00030004;
        f.regs.p[1] = 0x00050006;
        f.Exec({c.word});
        EXPECT_EQ(f.B0(), c.b0);
        EXPECT_EQ(f.regs.fc0, c.fc0);
        EXPECT_EQ(FlagsOf(f.regs), c.flags);
        EXPECT_EQ(f.A0(), 0u);
        EXPECT_EQ(f.regs.p[0], 0x00030004u) << "no new products";
    }
}


// arp slot 0 names r0 (i) and r4 (j), both stepping +1; the offset codes are
// set to +1 so the second words are the next ones.
void ArpSlot0(CpuFixture& f) {
    f.regs.arpoffseti[0] = 1;
    f.regs.arpoffsetj[0] = 1;
    f.regs.r[0] = 0x10;
    f.regs.r[4] = 0x20;
}

TEST(AluSemantics, DualSixteenBitForms) {
    RunCases({
        {"add_add keeps a 17-bit high sum positive",
         {0x6F90},
         [](F& f) {
             ArpSlot0(f);
             f.Mem(0x10) = 0x7000;
             f.Mem(0x20) = 0x7000;
             f.Mem(0x11) = 1;
             f.Mem(0x21) = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x00E0000003u);
             EXPECT_EQ(f.regs.r[0], 0x11);
             EXPECT_EQ(f.regs.r[4], 0x21);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 0, 0}));
         }},
        {"sub_sub of opposite signs",
         {0x6FF0},
         [](F& f) {
             ArpSlot0(f);
             f.Mem(0x20) = 0x7000;
             f.Mem(0x10) = 0x9000;
             f.Mem(0x11) = 0x1234;
             f.Mem(0x21) = 0x1234;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0x00E0000000u); }},
        {"add_sub_sv",
         {0x5DB4},
         [](F& f) {
             f.regs.aroffset[0] = 1;
             f.regs.r[0] = 0x30;
             f.Mem(0x30) = 0x0410;
             f.Mem(0x31) = 0x8411;
             f.regs.sv = 0x4321;
         },
         [](F& f) { EXPECT_EQ(f.B1(), 0x00473140F0u); }},
        {"sub_add_sv",
         {0x5DE4},
         [](F& f) {
             f.regs.aroffset[0] = 1;
             f.regs.r[0] = 0x30;
             f.Mem(0x30) = 0x0410;
             f.Mem(0x31) = 0x8411;
             f.regs.sv = 0x4321;
         },
         [](F& f) { EXPECT_EQ(f.B1(), 0xFFFFFFFFC0EFC732); }},
        {"add_sub_i_mov_j stores the old value limited, without flm",
         {0x9078},
         [](F& f) {
             ArpSlot0(f);
             f.A0() = 0x0100000000;
             f.Mem(0x10) = 1;
             f.Mem(0x11) = 5;
             f.regs.sv = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x20), 0xFFFF);
             EXPECT_EQ(f.regs.flm, 0);
             EXPECT_EQ(f.A0(), 0x0000030003u);
         }},
        {"add_sub: high sum, low difference",
         {0x6FA0},
         [](F& f) {
             ArpSlot0(f);
             f.Mem(0x10) = 0x7000;
             f.Mem(0x20) = 0x7000;
             f.Mem(0x11) = 5;
             f.Mem(0x21) = 3;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), 0x00E000FFFEu);
             EXPECT_EQ(f.regs.r[0], 0x11);
             EXPECT_EQ(f.regs.r[4], 0x21);
         }},
        {"sub_add: high difference of opposite signs, low sum",
         {0x6FC0},
         [](F& f) {
             ArpSlot0(f);
             f.Mem(0x20) = 0x7000;
             f.Mem(0x10) = 0x9000;
             f.Mem(0x11) = 5;
             f.Mem(0x21) = 3;
         },
         [](F& f) { EXPECT_EQ(f.B0(), 0x00E0000008u); }},
        {"sub_add_j_mov_i_sv uses the old sv, then loads it from i",
         {0x5D80},
         [](F& f) {
             ArpSlot0(f);
             f.Mem(0x20) = 0x0100;
             f.Mem(0x21) = 3;
             f.Mem(0x10) = 0x7000;
             f.regs.sv = 0x10;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), 0x0000F00013u);
             EXPECT_EQ(f.regs.sv, 0x7000);
         }},
        {"add_sub_j_mov_i stores the old low word at i",
         {0x5E30},
         [](F& f) {
             ArpSlot0(f);
             f.B0() = 0x12345678;
             f.Mem(0x20) = 0x0100;
             f.Mem(0x21) = 3;
             f.regs.sv = 0x10;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x10), 0x5678);
             EXPECT_EQ(f.B0(), 0x0110FFF3u);
             EXPECT_EQ(f.regs.sv, 0x10);
         }},
        {"sub_add_i_mov_j_sv uses the old sv, then loads it",
         {0x807C},
         [](F& f) {
             ArpSlot0(f);
             f.Mem(0x10) = 10;
             f.Mem(0x11) = 20;
             f.Mem(0x20) = 0x0777;
             f.regs.sv = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0x0000090015u);
             EXPECT_EQ(f.regs.sv, 0x0777);
         }},
    });
}

} // namespace
} // namespace alu_semantics_test
} // namespace DspCore
