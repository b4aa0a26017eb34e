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

} // namespace
} // namespace move_semantics_test
} // namespace DspCore
