// Data-moving instructions: address-register steps and configuration loads,
// bit tests, shifts and exponent, register/immediate/memory moves, special
// registers, products and word pairs, program memory, paired moves,
// exchanges, rounding moves and limit.
#include <gtest/gtest.h>

#include "dsp/tests/cpu_fixture.h"

namespace DspCore {
namespace move_semantics_test {
namespace {

using F = CpuFixture;

void ModuloWindowOnR1(F& f) {
    f.regs.modi = 0xF;
    f.regs.m[1] = 1;
    f.regs.r[1] = 0x2F;
}

// Modulo windows for r0 (0x100-0x103) and r4 (0x200-0x203), both at the
// window's last word.
void ArpWindows(F& f) {
    f.regs.modi = f.regs.modj = 3;
    f.regs.m[0] = f.regs.m[4] = 1;
    f.regs.r[0] = 0x103;
    f.regs.r[4] = 0x203;
}

TEST(MoveSemantics, AddressUnit) {
    RunCases({
        {"modr r3 with epi clears it",
         {0x008B},
         [](F& f) {
             f.regs.epi = 1;
             f.regs.r[3] = 0x40;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.r[3], 0);
             EXPECT_EQ(f.regs.fr, 1);
         }},
        {"modr_i2 is not cleared by epi",
         {0x4993},
         [](F& f) {
             f.regs.epi = 1;
             f.regs.r[3] = 0x40;
         },
         [](F& f) { EXPECT_EQ(f.regs.r[3], 0x42); }},
        {"modr wraps in the window", {0x0089}, ModuloWindowOnR1, [](F& f) { EXPECT_EQ(f.regs.r[1], 0x20); }},
        {"modr_dmod steps past it", {0x00A9}, ModuloWindowOnR1, [](F& f) { EXPECT_EQ(f.regs.r[1], 0x30); }},
        {"modr_i2_dmod wraps at 16 bits",
         {0x4998},
         [](F& f) { f.regs.r[0] = 0xFFFE; },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 0);
             EXPECT_EQ(f.regs.fr, 1);
         }},
        {"modr_edmod: i with modulo, j linear",
         {0x0DAA},
         [](F& f) {
             f.regs.arprni[1] = 2;
             f.regs.arprnj[1] = 1;
             f.regs.arpstepi[1] = f.regs.arpstepj[1] = 1;
             f.regs.modi = f.regs.modj = 0xF;
             f.regs.m[2] = f.regs.m[5] = 1;
             f.regs.r[2] = f.regs.r[5] = 0x2F;
             f.regs.fr = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.r[2], 0x20);
             EXPECT_EQ(f.regs.r[5], 0x30);
             EXPECT_EQ(f.regs.fr, 1);
         }},
        {"bitrev", {0x5EB8}, [](F& f) { f.regs.r[0] = 1; }, [](F& f) { EXPECT_EQ(f.regs.r[0], 0x8000); }},
        {"bitrev_ebrv then bitrev_dbrv",
         {0xD7E0, 0xD7E8},
         [](F& f) { f.regs.r[0] = 1; },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 1);
             EXPECT_EQ(f.regs.br[0], 0);
         },
         2},
        {"load_stepi stores the raw field", {0xDBFF}, nullptr, [](F& f) { EXPECT_EQ(f.regs.stepi, 0x7F); }},
        {"load_ps01",
         {0x001B},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.ps[0], 3);
             EXPECT_EQ(f.regs.ps[1], 2);
         }},
        {"mov_a0h_stepi0 limits without sat",
         {0xD49B},
         [](F& f) { f.A0() = 0x0080000000; },
         [](F& f) {
             EXPECT_EQ(f.regs.stepi0, 0x7FFF);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"mov_a0h_stepi0 with sat",
         {0xD49B},
         [](F& f) {
             f.A0() = 0x0080000000;
             f.regs.sat = 1;
         },
         [](F& f) { EXPECT_EQ(f.regs.stepi0, 0x8000); }},
        {"mov_stepi0_a0h",
         {0xD482},
         [](F& f) { f.regs.stepi0 = 0x8000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFF80000000);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 1, 0}));
         }},
        {"mov_prpage from a0l keeps 4 bits",
         {0x9166},
         [](F& f) { f.A0() = 0x0012345678; },
         [](F& f) { EXPECT_EQ(f.regs.prpage, 8); }},
        {"mov_prpage_to a0l zero-extends",
         {0x5EB2},
         [](F& f) { f.A0() = 0xFFFFFFFF80000000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0u);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{1, 0, 1, 0}));
         }},
        {"modr_d2 wraps backwards in the window",
         {0x5DA1},
         [](F& f) {
             f.regs.modi = 3;
             f.regs.m[1] = 1;
             f.regs.r[1] = 0x10;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.r[1], 0x13);
             EXPECT_EQ(f.regs.fr, 0);
         }},
        {"modr_d2_dmod steps linearly to zero",
         {0x5DA9},
         [](F& f) {
             f.regs.modi = 3;
             f.regs.m[1] = 1;
             f.regs.r[1] = 2;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.r[1], 0);
             EXPECT_EQ(f.regs.fr, 1);
         }},
        // The paired steps of arp slot 0 (r0 and r4, +1 each) in windows
        // 0x100-0x103 and 0x200-0x203: e wraps, d goes on linearly.
        {"modr_eemod",
         {0xD294},
         [](F& f) { ArpWindows(f); },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 0x100);
             EXPECT_EQ(f.regs.r[4], 0x200);
         }},
        {"modr_demod",
         {0x8464},
         [](F& f) { ArpWindows(f); },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 0x104);
             EXPECT_EQ(f.regs.r[4], 0x200);
         }},
        {"modr_ddmod",
         {0x0D81},
         [](F& f) { ArpWindows(f); },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 0x104);
             EXPECT_EQ(f.regs.r[4], 0x204);
         }},
        {"load_ps", {0x4D82}, nullptr, [](F& f) { EXPECT_EQ(f.regs.ps[0], 2); }},
        {"load_stepj stores the raw field", {0xDFFF}, nullptr, [](F& f) { EXPECT_EQ(f.regs.stepj, 0x7F); }},
        {"load_modi", {0x03FF}, nullptr, [](F& f) { EXPECT_EQ(f.regs.modi, 0x1FF); }},
        {"load_modj", {0x0B23}, nullptr, [](F& f) { EXPECT_EQ(f.regs.modj, 0x123); }},
        {"load_movpd ignores bit 0", {0xD7DF}, nullptr, [](F& f) { EXPECT_EQ(f.regs.movpd, 3); }},
        {"mov_stepi0 and mov_stepj0 from expansion words",
         {0x8971, 0x1234, 0x8979, 0xABCD},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.stepi0, 0x1234);
             EXPECT_EQ(f.regs.stepj0, 0xABCD);
         },
         2},
        {"mov_a0h_stepj0",
         {0xD59B},
         [](F& f) { f.A0() = 0x0012345678; },
         [](F& f) { EXPECT_EQ(f.regs.stepj0, 0x1234); }},
        {"mov_stepj0_a0h",
         {0xD582},
         [](F& f) { f.regs.stepj0 = 0x4000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x40000000u);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 1, 0}));
         }},
        {"mov_prpage from an immediate", {0x5DD9}, nullptr, [](F& f) { EXPECT_EQ(f.regs.prpage, 9); }},
        {"bankr of every slot",
         {0x8CDF},
         [](F& f) {
             f.regs.bank_shadow[0] = 3;
             f.regs.bank_shadow[12 + 3 * 6] = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.arrn[0], 3);
             EXPECT_EQ(f.regs.bank_shadow[0], 0);
             EXPECT_EQ(f.regs.arprni[3], 1);
             EXPECT_EQ(f.regs.bank_shadow[12 + 3 * 6], 3);
         }},
        {"bankr of ar1 and arp2 only",
         {0x8CD6},
         [](F& f) {
             f.regs.bank_shadow[0] = 5;
             f.regs.bank_shadow[6] = 7;
             f.regs.bank_shadow[24] = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.arrn[0], 0);
             EXPECT_EQ(f.regs.bank_shadow[0], 5);
             EXPECT_EQ(f.regs.arrn[2], 7);
             EXPECT_EQ(f.regs.bank_shadow[6], 2);
             EXPECT_EQ(f.regs.arprni[2], 1);
             EXPECT_EQ(f.regs.bank_shadow[24], 2);
         }},
        {"bankr of an arp slot twice restores it",
         {0x8CDA, 0x8CDA},
         [](F& f) { f.regs.bank_shadow[12 + 12] = 3; },
         [](F& f) {
             EXPECT_EQ(f.regs.arprni[2], 2);
             EXPECT_EQ(f.regs.bank_shadow[24], 3);
         },
         2},
    });
}

TEST(MoveSemantics, BitTestsShiftsExponent) {
    RunCases({
        {"tstb on mod0 uses five bits of the bit number",
         {0x002C, 0x0021},
         nullptr,
         [](F& f) { EXPECT_EQ(f.regs.fz, 1) << "bit 1 of mod0 = sata"; }},
        {"tstb bit numbers 16-31 test nothing",
         {0x002C, 0x0010},
         [](F& f) { f.regs.fz = 1; },
         [](F& f) { EXPECT_EQ(f.regs.fz, 0); }},
        {"tstb on register field 24 tests r6",
         {0x9318},
         [](F& f) { f.regs.r[6] = 0x8; },
         [](F& f) { EXPECT_EQ(f.regs.fz, 1); }},
        {"tst4b takes the bit number from a0",
         {0x80C1},
         [](F& f) {
             f.A0() = 0x13;
             f.Mem(0) = 0x0008;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.fz, 1);
             EXPECT_EQ(f.regs.fc0, 1);
         }},
        {"tst4b with a shift keeps the old bit number and flags",
         {0x4780},
         [](F& f) {
             f.A0() = 0x13;
             f.regs.sv = 1;
             f.regs.fm = 1;
             f.Mem(0) = 0x0000;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x26u);
             EXPECT_EQ(f.regs.fm, 1);
             EXPECT_EQ(f.regs.fc1, 0);
             EXPECT_EQ(f.regs.fz, 0);
             EXPECT_EQ(f.regs.fc0, 0);
         }},
        {"shfc with a failed condition",
         {0xDAC1},
         [](F& f) {
             f.A0() = 3;
             f.regs.sv = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 3u);
             EXPECT_EQ(f.regs.fz, 0);
         }},
        {"shfi field 0x20 shifts right 32",
         {0x9BE0},
         [](F& f) { f.A0() = 0x1200000000; },
         [](F& f) { EXPECT_EQ(f.A1(), 0x12u); }},
        {"shfi field 0x1F shifts left 31",
         {0x9BDF},
         [](F& f) {
             f.A0() = 1;
             f.regs.s = 1;
         },
         [](F& f) { EXPECT_EQ(f.A1(), 0x80000000u); }},
        {"movs sign-extends the word first",
         {0x7320},
         [](F& f) {
             f.Mem(0x20) = 0x8000;
             f.regs.sv = 1;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0xFFFFFFFFFFFF0000); }},
        {"movsi field 0x10 shifts right 16",
         {0x40D0},
         [](F& f) { f.regs.r[0] = 0x8000; },
         [](F& f) { EXPECT_EQ(f.A0(), ~0ull); }},
        {"exp of the whole a0",
         {0x9458},
         [](F& f) { f.A0() = 0x4000000000; },
         [](F& f) { EXPECT_EQ(f.regs.sv, static_cast<u16>(-8)); }},
        {"exp of a0l places the word in bits 16-31",
         {0x945A},
         [](F& f) { f.A0() = 0x4000000000; },
         [](F& f) { EXPECT_EQ(f.regs.sv, 31); }},
        {"exp into an accumulator, flags untouched",
         {0x9160},
         [](F& f) {
             f.B0() = 0x4000000000;
             f.regs.fz = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0xFFFFFFFFFFFFFFF8);
             EXPECT_EQ(f.regs.fz, 1);
         }},
        {"and of two held values",
         {0x777A},
         [](F& f) { f.A0() = 0xFFFFFF8000000000; },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0xFFFFFF8000000000);
             EXPECT_EQ(f.regs.fm, 1);
             EXPECT_EQ(f.regs.fe, 1);
         }},
    });
}

TEST(MoveSemantics, RegistersImmediatesMemory) {
    RunCases({
        {"imm8 into a0l is positive", {0x2180}, nullptr, [](F& f) { EXPECT_EQ(f.A0(), 0x80u); }},
        {"imm8s into a0h is negative",
         {0x2580},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFFFF800000);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"a0h to memory limited",
         {0x3A20},
         [](F& f) { f.A0() = 0x0100000000; },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x20), 0x7FFF);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"a0l to memory limited",
         {0x3820},
         [](F& f) { f.A0() = 0x0100000000; },
         [](F& f) { EXPECT_EQ(f.Mem(0x20), 0xFFFF); }},
        {"storing the register being stepped stores its old value",
         {0x184A},
         [](F& f) { f.regs.r[2] = 0x100; },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x100), 0x100);
             EXPECT_EQ(f.regs.r[2], 0x101);
         }},
        {"p into the r7 field goes to a0",
         {0x58CB},
         [](F& f) {
             f.regs.p[0] = 0x1234;
             f.regs.r[7] = 9;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x1234u);
             EXPECT_EQ(f.regs.r[7], 9);
         }},
        {"p into the y0 field goes to a1",
         {0x58EB},
         [](F& f) { f.regs.p[0] = 0x1234; },
         [](F& f) { EXPECT_EQ(f.A1(), 0x1234u); }},
        {"p into b0, shifted and saturated",
         {0x5ECB},
         [](F& f) {
             f.regs.p[0] = 0x40000000;
             f.regs.ps[0] = 2;
             f.regs.sata = 0;
         },
         [](F& f) {
             EXPECT_EQ(f.B0(), 0x7FFFFFFFu);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"accumulator to accumulator saturates",
         {0xD6D0},
         [](F& f) {
             f.B1() = 0x0100000000;
             f.regs.sata = 0;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x7FFFFFFFu);
             EXPECT_EQ(f.regs.flm, 1);
             EXPECT_EQ(f.regs.fe, 1);
         }},
        {"mov_eu keeps the extension bits",
         {0x7520},
         [](F& f) {
             f.A1() = 0xFFFFFFFF12345678;
             f.Mem(0x20) = 0x0001;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0xFFFFFFFF00010000);
             EXPECT_EQ(f.regs.fe, 1);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"r7-relative with a negative offset",
         {0xD8FF},
         [](F& f) {
             f.regs.r[7] = 0x10;
             f.Mem(0x0F) = 0x0042;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0x42u); }},
    });
}

TEST(MoveSemantics, ProgramCounterAsASource) {
    CpuFixture f;
    f.program[0x12344] = 0x5B0C; // mov pc, a0
    f.program[0x12345] = 0x580C; // mov pc, r0
    f.regs.pc = 0x12344;
    f.cpu.Run(2);
    EXPECT_EQ(f.A0(), 0x12345u);
    EXPECT_EQ(f.regs.r[0], 0x2346);
}

TEST(MoveSemantics, SpecialRegisters) {
    RunCases({
        {"icr bit 4 abandons block repeats",
         {0x4F9F, 0xD4D2},
         [](F& f) {
             for (auto& frame : f.regs.bkrep_stack) frame.end = 0x1000;
             f.regs.bcn = 2;
             f.regs.lp = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.bcn, 0);
             EXPECT_EQ(f.regs.lp, 0);
             EXPECT_EQ(f.A0(), 0x000Fu);
         },
         2},
        {"icr shows the block repeats",
         {0xD4D2},
         [](F& f) {
             for (auto& frame : f.regs.bkrep_stack) frame.end = 0x1000;
             f.regs.bcn = 2;
             f.regs.lp = 1;
             f.regs.nimc = 1;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0x0051u); }},
        {"mov_x0 from a0l limits",
         {0xDAD8},
         [](F& f) { f.A0() = 0x0100000000; },
         [](F& f) {
             EXPECT_EQ(f.regs.x[0], 0xFFFF);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"mov_x0_to a0 sign-extends",
         {0xD4D3},
         [](F& f) { f.regs.x[0] = 0x8000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFFFFFF8000);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"mov_ext2 sign-extends", {0x3980}, nullptr, [](F& f) { EXPECT_EQ(f.regs.ext[2], 0xFF80); }},
        {"r6 stored through (r6)+ is the old value",
         {0x1B0E},
         [](F& f) { f.regs.r[6] = 0x200; },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x200), 0x200);
             EXPECT_EQ(f.regs.r[6], 0x201);
         }},
        {"mov_p0 limits the accumulator",
         {0x8FD6},
         [](F& f) { f.A0() = 0xFFFFFF8000000000; },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 0x80000000u);
             EXPECT_EQ(f.regs.pe[0], 1);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"mov2 p0: low word to the offset address",
         {0x88D0},
         [](F& f) {
             f.regs.p[0] = 0x12345678;
             f.regs.aroffset[0] = 1;
             f.regs.r[0] = 0x100;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x101), 0x5678);
             EXPECT_EQ(f.Mem(0x100), 0x1234);
             EXPECT_EQ(f.regs.r[0], 0x101);
         }},
        {"mova a1 to memory limits",
         {0x4DF0},
         [](F& f) {
             f.A1() = 0xFFFFFFFF00000000;
             f.regs.aroffset[0] = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(1), 0x0000);
             EXPECT_EQ(f.Mem(0), 0x8000);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"movp reads bits 0-17 of a0 as the program address",
         {0x0D40},
         [](F& f) {
             f.A0() = 0x0000045678;
             f.program[0x05678] = 0xBEEF;
         },
         [](F& f) { EXPECT_EQ(f.regs.r[0], 0xBEEF); }},
        {"movd writes program memory on the movpd page",
         {0x5FA8},
         [](F& f) {
             f.regs.movpd = 1;
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x20;
             f.Mem(0x10) = 0xCAFE;
         },
         [](F& f) {
             EXPECT_EQ(f.program[0x10020], 0xCAFE);
             EXPECT_EQ(f.regs.r[0], 0x11);
             EXPECT_EQ(f.regs.r[4], 0x21);
         }},
    });
}

TEST(MoveSemantics, ProductHighHalfFollowsTheShift) {
    const u16 expected[4] = {0x0001, 0x0000, 0x0003, 0x0006};
    for (u16 ps = 0; ps < 4; ++ps) {
        CpuFixture f;
        f.regs.p[0] = 0x00018000;
        f.regs.ps[0] = ps;
        f.Exec({0xD3C2});
        EXPECT_EQ(f.regs.r[6], expected[ps]) << "ps0 " << ps;
    }
}

void ArpSlot0(F& f) {
    f.regs.r[0] = 0x10;
    f.regs.r[4] = 0x20;
}

TEST(MoveSemantics, PairedMovesExchangesRounding) {
    RunCases({
        {"y0 then the accumulator half to one word",
         {0x4390},
         [](F& f) {
             f.regs.y[0] = 0x1111;
             f.A0() = 0x22220000;
         },
         [](F& f) { EXPECT_EQ(f.Mem(0), 0x2222); }},
        {"mov2_ax_mij limits without sat, keeps flm",
         {0x43B0},
         [](F& f) {
             ArpSlot0(f);
             f.A0() = 0x0123456789;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x10), 0x7FFF);
             EXPECT_EQ(f.Mem(0x20), 0xFFFF);
             EXPECT_EQ(f.regs.flm, 0);
         }},
        {"mov2_ax_mij with sat",
         {0x43B0},
         [](F& f) {
             ArpSlot0(f);
             f.A0() = 0x0123456789;
             f.regs.sat = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x10), 0x2345);
             EXPECT_EQ(f.Mem(0x20), 0x6789);
         }},
        {"mov2_mij_ax stores directly",
         {0x88C4},
         [](F& f) {
             ArpSlot0(f);
             f.Mem(0x10) = 0x8000;
             f.Mem(0x20) = 0x0001;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFF80000001);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 0, 0}));
         }},
        {"exchange_riaj rounds the loaded half",
         {0x7F80},
         [](F& f) {
             ArpSlot0(f);
             f.A0() = 0x55550000;
             f.Mem(0x10) = 0x7FFF;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x7FFF8000u);
             EXPECT_EQ(f.Mem(0x20), 0x5555);
         }},
        {"exchange_iaj",
         {0x8C60},
         [](F& f) {
             ArpSlot0(f);
             f.Mem(0x10) = 0xFFFF;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0xFFFFFFFFFFFF0000); }},
        {"movr of a 16-bit word stays 16 bits",
         {0x9CE0},
         [](F& f) { f.Mem(0) = 0x9000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x1000u);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fm, 0);
         }},
        {"movr of 0x7FFF",
         {0x9CE0},
         [](F& f) { f.Mem(0) = 0x7FFF; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFu);
             EXPECT_EQ(f.regs.fc0, 0);
         }},
        {"movr of b0 overflows",
         {0x5DF4},
         [](F& f) { f.B0() = 0x7FFFFFFFFF; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFF8000007FFF);
             EXPECT_EQ(f.regs.fv, 1);
             EXPECT_EQ(f.regs.fvl, 1);
             EXPECT_EQ(f.regs.fc0, 0);
         }},
        {"movr from an ar address into a high half",
         {0x8A64},
         [](F& f) { f.Mem(0) = 0x1234; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x12348000u);
             EXPECT_EQ(f.regs.fc0, 0);
         }},
        {"lim ignores sat and sata",
         {0x49D0},
         [](F& f) {
             f.A0() = 0x00FFFFFFFF;
             f.regs.sat = f.regs.sata = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0x7FFFFFFFu);
             EXPECT_EQ(f.regs.flm, 1);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 1, 0}));
         }},
        {"an ar slot naming r3 with epi: old value addressed, r3 cleared",
         {0x8A64},
         [](F& f) {
             f.regs.arrn[0] = 3;
             f.regs.epi = 1;
             f.regs.r[3] = 0x30;
             f.Mem(0x30) = 0x0001;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x18000u);
             EXPECT_EQ(f.regs.r[3], 0);
         }},
    });
}

// The register and memory moves not worked above, one case each.
TEST(MoveSemantics, GeneralMovesEveryForm) {
    RunCases({
        {"a1l to r7 + the expansion word",
         {0xD59C, 0x0010},
         [](F& f) { f.regs.r[7] = 0x100, f.A1() = 0x12345678; },
         [](F& f) { EXPECT_EQ(f.Mem(0x110), 0x5678); }},
        {"a0l to r7 - 1, limited without sat",
         {0xDCFF},
         [](F& f) { f.regs.r[7] = 0x100, f.A0() = 0x0100000000; },
         [](F& f) {
             EXPECT_EQ(f.Mem(0xFF), 0xFFFF);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"a direct word into a1, sign-extended",
         {0xD5B8, 0x0020},
         [](F& f) { f.Mem(0x20) = 0x8000; },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0xFFFFFFFFFFFF8000);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"a data-page word into b1h",
         {0x6E30},
         [](F& f) { f.Mem(0x30) = 0x0001; },
         [](F& f) { EXPECT_EQ(f.B1(), 0x10000u); }},
        {"a data-page word into r7",
         {0x7831},
         [](F& f) { f.regs.page = 2, f.Mem(0x231) = 0x4444; },
         [](F& f) { EXPECT_EQ(f.regs.r[7], 0x4444); }},
        {"an immediate into b0, sign-extended",
         {0x5E20, 0x8001},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.B0(), 0xFFFFFFFFFFFF8001);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"a signed 8-bit immediate into y0", {0x3F80}, nullptr, [](F& f) { EXPECT_EQ(f.regs.y[0], 0xFF80); }},
        {"r7 + the expansion word into a0",
         {0xD498, 0x0003},
         [](F& f) { f.regs.r[7] = 0x100, f.Mem(0x103) = 7; },
         [](F& f) { EXPECT_EQ(f.A0(), 7u); }},
        {"(r3)- into b1",
         {0x99D3},
         [](F& f) { f.regs.r[3] = 0x40, f.Mem(0x40) = 2; },
         [](F& f) {
             EXPECT_EQ(f.B1(), 2u);
             EXPECT_EQ(f.regs.r[3], 0x3F);
         }},
        {"(r0)+ into lc, the outermost frame's while no block runs",
         {0x1FC8},
         [](F& f) { f.regs.r[0] = 0x50, f.Mem(0x50) = 9; },
         [](F& f) {
             EXPECT_EQ(f.regs.bkrep_stack[0].lc, 9);
             EXPECT_EQ(f.regs.r[0], 0x51);
         }},
        {"an immediate into arp0",
         {0x000A, 0x6C63},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.arpstepi[0], 3);
             EXPECT_EQ(f.regs.arpstepj[0], 3);
             EXPECT_EQ(f.regs.arprni[0], 3);
             EXPECT_EQ(f.regs.arprnj[0], 3);
         }},
        {"a0l into ar1",
         {0x9551},
         [](F& f) { f.A0() = 0x102C; },
         [](F& f) {
             EXPECT_EQ(f.regs.arrn[2], 0);
             EXPECT_EQ(f.regs.arrn[3], 4);
             EXPECT_EQ(f.regs.arstep[3], 4);
             EXPECT_EQ(f.regs.aroffset[3], 1);
         }},
        {"a1l into mod2",
         {0x9C7E},
         [](F& f) { f.A1() = 0x0101; },
         [](F& f) {
             EXPECT_EQ(f.regs.m[0], 1);
             EXPECT_EQ(f.regs.br[0], 1);
         }},
        {"arp3 into b0l, zero-extended", {0x9565}, nullptr, [](F& f) { EXPECT_EQ(f.B0(), 0x6C63u); }},
        {"mod0 into b1l", {0xD6FC}, nullptr, [](F& f) { EXPECT_EQ(f.B1(), 0x0006u); }},
        {"ar0 to (r4)+ through ar slot 1",
         {0xD588},
         [](F& f) { f.regs.r[4] = 0x60; },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x60), 0x102C);
             EXPECT_EQ(f.regs.r[4], 0x61);
         }},
        {"mod3 to (r0) stepped by ar slot 1's +2",
         {0x49AF},
         [](F& f) { f.regs.r[0] = 0x70; },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x70), 0xE000);
             EXPECT_EQ(f.regs.r[0], 0x72);
         }},
        {"(r0)+ into arp1",
         {0x8362},
         [](F& f) { f.regs.r[0] = 0x80, f.Mem(0x80) = 0x4AB5; },
         [](F& f) {
             EXPECT_EQ(f.regs.arprni[1], 2);
             EXPECT_EQ(f.regs.arpstepj[1], 5);
             EXPECT_EQ(f.regs.arpoffseti[1], 2);
         }},
        {"(r0)+ into stt1",
         {0x8163},
         [](F& f) { f.regs.r[0] = 0x90, f.Mem(0x90) = 0x0010; },
         [](F& f) { EXPECT_EQ(f.regs.fr, 1); }},
        {"mod2 to r7 + the expansion word",
         {0x5F5E, 0x0004},
         [](F& f) { f.regs.r[7] = 0x100, f.regs.m[1] = 1; },
         [](F& f) { EXPECT_EQ(f.Mem(0x104), 0x0002); }},
        {"r7 + the expansion word into stt0",
         {0x4D98, 0x0004},
         [](F& f) { f.regs.r[7] = 0x100, f.Mem(0x104) = 0x00C1; },
         [](F& f) {
             EXPECT_EQ(f.regs.flm, 1);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{1, 1, 0, 0}));
         }},
    });
}

TEST(MoveSemantics, SpecialRegisterMovesEveryForm) {
    RunCases({
        {"mov_x1 from a0l",
         {0xD396},
         [](F& f) { f.A0() = 0x12345678; },
         [](F& f) { EXPECT_EQ(f.regs.x[1], 0x5678); }},
        {"mov_y1 from a1l, limited without sat",
         {0xD387},
         [](F& f) { f.A1() = 0x0100000000; },
         [](F& f) {
             EXPECT_EQ(f.regs.y[1], 0xFFFF);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"mov_sv from the data page",
         {0x6D40},
         [](F& f) { f.regs.page = 1, f.Mem(0x140) = 0x1234; },
         [](F& f) { EXPECT_EQ(f.regs.sv, 0x1234); }},
        {"mov_sv of a signed immediate", {0x0580}, nullptr, [](F& f) { EXPECT_EQ(f.regs.sv, 0xFF80); }},
        {"mov_sv_to the data page",
         {0x7D10},
         [](F& f) { f.regs.page = 1, f.regs.sv = 0x4321; },
         [](F& f) { EXPECT_EQ(f.Mem(0x110), 0x4321); }},
        {"mov_ext0, mov_ext1, mov_ext3",
         {0x2980, 0x2D7F, 0x3D01},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.ext[0], 0xFF80);
             EXPECT_EQ(f.regs.ext[1], 0x007F);
             EXPECT_EQ(f.regs.ext[3], 0x0001);
         },
         3},
        {"mov_mixp_to a0h",
         {0x47DC},
         [](F& f) { f.regs.mixp = 0x8000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFF80000000);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 1, 0}));
         }},
        {"mov_mixp_to b1", {0x8A7B}, [](F& f) { f.regs.mixp = 5; }, [](F& f) { EXPECT_EQ(f.B1(), 5u); }},
        {"mov_mixp from r7",
         {0x5E86},
         [](F& f) { f.regs.r[7] = 0x7777; },
         [](F& f) { EXPECT_EQ(f.regs.mixp, 0x7777); }},
        {"mov_mixp_r6 and mov_r6_mixp",
         {0x4381},
         [](F& f) { f.regs.mixp = 0x1357; },
         [](F& f) { EXPECT_EQ(f.regs.r[6], 0x1357); }},
        {"mov_r6_mixp", {0x43C1}, [](F& f) { f.regs.r[6] = 0x2468; }, [](F& f) { EXPECT_EQ(f.regs.mixp, 0x2468); }},
        {"mov_icr from r1 ends the block repeats",
         {0x4FC1},
         [](F& f) {
             f.regs.r[1] = 0x001F;
             f.regs.bcn = 2;
             f.regs.lp = 1;
             for (auto& frame : f.regs.bkrep_stack) frame.end = 0x1000;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.nimc, 1);
             EXPECT_EQ(f.regs.ic[0] & f.regs.ic[1] & f.regs.ic[2], 1);
             EXPECT_EQ(f.regs.bcn, 0);
             EXPECT_EQ(f.regs.lp, 0);
         }},
        {"mov_x1_to a0",
         {0x49E1},
         [](F& f) { f.regs.x[1] = 0x8000; },
         [](F& f) { EXPECT_EQ(f.A0(), 0xFFFFFFFFFFFF8000); }},
        {"mov_y1_to b1", {0xD699}, [](F& f) { f.regs.y[1] = 0x0042; }, [](F& f) { EXPECT_EQ(f.B1(), 0x42u); }},
        {"mov_r6 from an immediate", {0x0023, 0xABCD}, nullptr, [](F& f) { EXPECT_EQ(f.regs.r[6], 0xABCD); }},
        {"mov_r6 from b1h",
         {0x5F71},
         [](F& f) { f.B1() = 0x12345678; },
         [](F& f) { EXPECT_EQ(f.regs.r[6], 0x1234); }},
        {"mov_r6 from (r1)+",
         {0x1B29},
         [](F& f) { f.regs.r[1] = 0x30, f.Mem(0x30) = 0x5555; },
         [](F& f) {
             EXPECT_EQ(f.regs.r[6], 0x5555);
             EXPECT_EQ(f.regs.r[1], 0x31);
         }},
        {"mov_r6_to b0",
         {0xD481},
         [](F& f) { f.regs.r[6] = 0xFFFE; },
         [](F& f) { EXPECT_EQ(f.B0(), 0xFFFFFFFFFFFFFFFE); }},
        {"mov_r6_to sv", {0x5F1F}, [](F& f) { f.regs.r[6] = 0x0003; }, [](F& f) { EXPECT_EQ(f.regs.sv, 3); }},
        {"mov_memsp_r6 leaves sp",
         {0xD29C},
         [](F& f) { f.regs.sp = 0x300, f.Mem(0x300) = 0x6666; },
         [](F& f) {
             EXPECT_EQ(f.regs.r[6], 0x6666);
             EXPECT_EQ(f.regs.sp, 0x300);
         }},
        {"mov_pc from b1", {0x8963}, [](F& f) { f.B1() = 0x12345; }, [](F& f) { EXPECT_EQ(f.regs.pc, 0x12345u); }},
    });
}

TEST(MoveSemantics, ProductPairAndProgramMovesEveryForm) {
    RunCases({
        {"mov_p0h_to b0",
         {0x4382},
         [](F& f) { f.regs.p[0] = 0x80010000, f.regs.pe[0] = 1; },
         [](F& f) { EXPECT_EQ(f.B0(), 0xFFFFFFFFFFFF8001); }},
        {"mov_p0h_to r3 after the shift",
         {0x4B63},
         [](F& f) { f.regs.p[0] = 0x00018000, f.regs.ps[0] = 3; },
         [](F& f) { EXPECT_EQ(f.regs.r[3], 0x0006); }},
        {"mov_p1_to a1",
         {0x8FDB},
         [](F& f) {
             f.regs.p[1] = 0xFFFFFFFF;
             f.regs.pe[1] = 1;
             f.regs.ps[1] = 1;
         },
         [](F& f) { EXPECT_EQ(f.A1(), ~0ull); }},
        {"mov2s: the shifted p1, low word at the offset address",
         {0x88D3},
         [](F& f) {
             f.regs.p[1] = 0x00012345;
             f.regs.ps[1] = 2;
             f.regs.aroffset[0] = 1;
             f.regs.r[0] = 0x60;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x61), 0x468A);
             EXPECT_EQ(f.Mem(0x60), 0x0002);
             EXPECT_EQ(f.regs.r[0], 0x61);
         }},
        {"mov2 from memory into p1",
         {0xD293},
         [](F& f) {
             f.regs.aroffset[0] = 1;
             f.regs.r[0] = 0x60;
             f.Mem(0x60) = 0x8001;
             f.Mem(0x61) = 0x2345;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.p[1], 0x80012345u);
             EXPECT_EQ(f.regs.pe[1], 1);
         }},
        {"mova from memory into a1",
         {0x4BF0},
         [](F& f) {
             f.regs.aroffset[0] = 1;
             f.regs.r[0] = 0x60;
             f.Mem(0x60) = 0x8001;
             f.Mem(0x61) = 0x2345;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0xFFFFFFFF80012345);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"movp from a0l's program address into r0",
         {0x0040},
         [](F& f) {
             f.A0() = 0x0123;
             f.program[0x0123] = 0xCAFE;
         },
         [](F& f) { EXPECT_EQ(f.regs.r[0], 0xCAFE); }},
        {"movp from (r1)+ in program memory to (r2)+",
         {0x06C9},
         [](F& f) {
             f.regs.r[1] = 0x0200;
             f.program[0x0200] = 0xBEEF;
             f.regs.r[2] = 0x30;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x30), 0xBEEF);
             EXPECT_EQ(f.regs.r[1], 0x201);
             EXPECT_EQ(f.regs.r[2], 0x31);
         }},
        {"mov2_ax_mji: high half at j first",
         {0x43F0},
         [](F& f) {
             f.A0() = 0x12345678;
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x20;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x20), 0x1234);
             EXPECT_EQ(f.Mem(0x10), 0x5678);
         }},
        {"mov2_mji_ax: low from i, high from j, no flags",
         {0xD4CC},
         [](F& f) {
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x20;
             f.Mem(0x10) = 0x0001;
             f.Mem(0x20) = 0x8000;
         },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0xFFFFFFFF80000001);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 0, 0}));
         }},
        {"mov2_abh_m: b1h at the offset address, then a0h",
         {0x9D64},
         [](F& f) {
             f.A0() = 0x11112222;
             f.B1() = 0x33334444;
             f.regs.aroffset[0] = 1;
             f.regs.r[0] = 0x10;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x11), 0x3333);
             EXPECT_EQ(f.Mem(0x10), 0x1111);
         }},
        {"exchange_jai",
         {0x4900},
         [](F& f) {
             f.A0() = 0x12345678;
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x20;
             f.Mem(0x20) = 0x8000;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x10), 0x1234);
             EXPECT_EQ(f.A0(), 0xFFFFFFFF80000000);
         }},
        {"exchange_rjai rounds",
         {0x4800},
         [](F& f) {
             f.A0() = 0x12345678;
             f.regs.r[0] = 0x10;
             f.regs.r[4] = 0x20;
             f.Mem(0x20) = 0x8000;
         },
         [](F& f) { EXPECT_EQ(f.A0(), 0xFFFFFFFF80008000); }},
        {"movr from r4",
         {0x9CC4},
         [](F& f) { f.regs.r[4] = 0x9000; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x1000u);
             EXPECT_EQ(f.regs.fc0, 1);
             EXPECT_EQ(f.regs.fv, 0);
         }},
        {"movr from the whole a1 overflows",
         {0x9CD9},
         [](F& f) { f.A1() = 0x7FFFFFFFFF; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFF8000007FFF);
             EXPECT_EQ(f.regs.fv, 1);
             EXPECT_EQ(f.regs.fvl, 1);
             EXPECT_EQ(f.regs.fc0, 0);
         }},
        {"movr_r6_to a1",
         {0x8969},
         [](F& f) { f.regs.r[6] = 0x7FFF; },
         [](F& f) {
             EXPECT_EQ(f.A1(), 0xFFFFu);
             EXPECT_EQ(f.regs.fc0, 0);
         }},
    });
}

TEST(MoveSemantics, BitTestsShiftingLoadsAndExponentForms) {
    RunCases({
        {"tstb of a data-page word",
         {0xF320},
         [](F& f) { f.Mem(0x20) = 0x0008; },
         [](F& f) { EXPECT_EQ(f.regs.fz, 1); }},
        {"tstb of (r1)+",
         {0x9F29},
         [](F& f) { f.regs.r[1] = 0x30, f.Mem(0x30) = 0x8000; },
         [](F& f) {
             EXPECT_EQ(f.regs.fz, 1);
             EXPECT_EQ(f.regs.r[1], 0x31);
         }},
        {"tstb of b1h", {0x9011}, [](F& f) { f.B1() = 0x00010000; }, [](F& f) { EXPECT_EQ(f.regs.fz, 1); }},
        {"movs of (r0)+ shifted by sv",
         {0x01C8},
         [](F& f) { f.regs.r[0] = 0x10, f.Mem(0x10) = 0x8000, f.regs.sv = 1; },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFFFFFF0000);
             EXPECT_EQ(f.regs.r[0], 0x11);
         }},
        {"movs of r7 shifted right by 4",
         {0x0166},
         [](F& f) { f.regs.r[7] = 0x100, f.regs.sv = 0xFFFC; },
         [](F& f) { EXPECT_EQ(f.A1(), 0x10u); }},
        {"movs_r6_to a1",
         {0x5F43},
         [](F& f) { f.regs.r[6] = 3, f.regs.sv = 2; },
         [](F& f) { EXPECT_EQ(f.A1(), 12u); }},
        {"exp of b1", {0x9461}, [](F& f) { f.B1() = 0x4000; }, [](F& f) { EXPECT_EQ(f.regs.sv, 16); }},
        {"exp of (r2)+ in the high half",
         {0x9C4A},
         [](F& f) { f.regs.r[2] = 0x40, f.Mem(0x40) = 1; },
         [](F& f) {
             EXPECT_EQ(f.regs.sv, 14);
             EXPECT_EQ(f.regs.r[2], 0x41);
         }},
        {"exp of (r2)+ into a1 too",
         {0x994A},
         [](F& f) { f.regs.r[2] = 0x40, f.Mem(0x40) = 1; },
         [](F& f) { EXPECT_EQ(f.A1(), 14u); }},
        {"exp of the whole a1 into a0",
         {0x9059},
         [](F& f) { f.A1() = ~0ull, f.regs.fz = 1; },
         [](F& f) {
             EXPECT_EQ(f.regs.sv, 31);
             EXPECT_EQ(f.A0(), 31u);
             EXPECT_EQ(f.regs.fz, 1) << "no flags";
         }},
        {"exp_r6", {0xD7C1}, [](F& f) { f.regs.r[6] = 0x4000; }, [](F& f) { EXPECT_EQ(f.regs.sv, 0); }},
        {"exp_r6 into a1",
         {0xD392},
         [](F& f) { f.regs.r[6] = 0xFFFF; },
         [](F& f) {
             EXPECT_EQ(f.regs.sv, 15);
             EXPECT_EQ(f.A1(), 15u);
         }},
    });
}

// The moves to and from dvm are not modelled: they stop the DSP first.
TEST(MoveSemantics, DvmMovesStop) {
    for (u16 word : {u16{0xD298}, u16{0xD491}}) {
        CpuFixture f;
        f.A0() = 5;
        try {
            f.Exec({word});
            ADD_FAILURE() << "did not stop";
        } catch (const InvariantBroken& e) {
            EXPECT_STREQ(e.what(), "UNREACHABLE");
        }
        EXPECT_EQ(f.A0(), 5u);
    }
}

} // namespace
} // namespace move_semantics_test
} // namespace DspCore
