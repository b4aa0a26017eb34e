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
