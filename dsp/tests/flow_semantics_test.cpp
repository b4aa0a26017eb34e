// Program flow and the execution loop: branches, calls and returns, the
// delayed return, repeats and block repeats, frames on the stack, bank
// exchange, context switching, the stack instructions, interrupt entry and
// idle skipping.
#include <gtest/gtest.h>

#include <stdexcept>

#include "dsp/tests/cpu_fixture.h"
#include "dsp/timer.h"

namespace DspCore {
namespace flow_semantics_test {
namespace {

using F = CpuFixture;

TEST(FlowSemantics, BranchesAndReturns) {
    RunCases({
        {"br to an 18-bit address", {0x4190, 0x2345}, nullptr, [](F& f) { EXPECT_EQ(f.regs.pc, 0x12345u); }},
        {"brr to itself waits idle",
         {0x57F0},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.pc, 0u);
             EXPECT_TRUE(f.cpu.idle);
         }},
        {"brr with a failed condition",
         {0x57F1},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.pc, 1u);
             EXPECT_FALSE(f.cpu.idle);
         }},
        {"call with a failed condition leaves the stack",
         {0x41C1, 0x2000},
         [](F& f) { f.regs.sp = 0x100; },
         [](F& f) {
             EXPECT_EQ(f.regs.sp, 0x100);
             EXPECT_EQ(f.Mem(0xFF), 0);
             EXPECT_EQ(f.regs.pc, 2u);
         }},
        {"calla a0l: a 16-bit target",
         {0xD480},
         [](F& f) {
             f.A0() = 0x123456;
             f.regs.sp = 0x100;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.pc, 0x3456u);
             EXPECT_EQ(f.Mem(0xFE), 1) << "return address";
         }},
        {"calla a0: 18 bits of the accumulator",
         {0xD381},
         [](F& f) { f.A0() = 0x123456; },
         [](F& f) { EXPECT_EQ(f.regs.pc, 0x23456u); }},
        {"rets discards argument words",
         {0x0903},
         [](F& f) {
             f.regs.sp = 0x100;
             f.Mem(0x100) = 0x0010;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.pc, 0x10u);
             EXPECT_EQ(f.regs.sp, 0x105);
         }},
        {"retd runs two instructions, then returns",
         {0xD780, 0x0088, 0x0088},
         [](F& f) {
             f.regs.sp = 0x100;
             f.Mem(0x100) = 0x50;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 2);
             EXPECT_EQ(f.regs.pc, 0x50u);
             EXPECT_EQ(f.regs.sp, 0x102);
         }},
        {"retd: a branch only moves the second fetch",
         {0xD780, 0x5030, 0x0088, 0, 0, 0x0089},
         [](F& f) {
             f.regs.sp = 0x100;
             f.Mem(0x100) = 0x50;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 0);
             EXPECT_EQ(f.regs.r[1], 1);
             EXPECT_EQ(f.regs.pc, 0x50u);
         }},
        {"movpdw jumps to a program word pair",
         {0xD499},
         [](F& f) {
             f.A0() = 0x100;
             f.program[0x100] = 0x0001;
             f.program[0x101] = 0x2345;
         },
         [](F& f) { EXPECT_EQ(f.regs.pc, 0x12345u); }},
        {"reti enables interrupts",
         {0x45C0},
         [](F& f) {
             f.regs.sp = 0x100;
             f.Mem(0x100) = 0x40;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.pc, 0x40u);
             EXPECT_EQ(f.regs.ie, 1);
         }},
    });
}

TEST(FlowSemantics, CallPushOrderFollowsCpc) {
    for (u16 cpc : {0, 1}) {
        SCOPED_TRACE(cpc);
        CpuFixture f;
        f.regs.cpc = cpc;
        f.regs.sp = 0x100;
        f.program[0x1232] = 0x41C0; // call 0x2000
        f.program[0x1233] = 0x2000;
        f.program[0x2000] = 0x4580; // ret
        f.regs.pc = 0x1232;
        f.cpu.Run(1);
        EXPECT_EQ(f.regs.pc, 0x2000u);
        EXPECT_EQ(f.regs.sp, 0xFE);
        EXPECT_EQ(f.Mem(0xFF), cpc ? 0x0000 : 0x1234);
        EXPECT_EQ(f.Mem(0xFE), cpc ? 0x1234 : 0x0000);
        f.cpu.Run(1);
        EXPECT_EQ(f.regs.pc, 0x1234u);
        EXPECT_EQ(f.regs.sp, 0x100);
    }
}

TEST(FlowSemantics, ProgramCounterPastEighteenBitsStops) {
    CpuFixture f;
    f.A0() = 0x40000;
    EXPECT_THROW(f.Exec({0x886B}), InvariantBroken);
    EXPECT_EQ(f.regs.pc, 1u);
    f.A0() = 0x3FFFF;
    f.Exec({0x886B});
    EXPECT_EQ(f.regs.pc, 0x3FFFFu);
}

TEST(FlowSemantics, RepeatsAndBlockRepeats) {
    RunCases({
        {"rep runs the next instruction count + 1 times",
         {0x0C02, 0x0088, 0x0089},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 3);
             EXPECT_EQ(f.regs.r[1], 1);
             EXPECT_FALSE(f.regs.rep);
         },
         5},
        {"bkrep runs its body lc + 1 times",
         {0x5C02, 0x0002, 0x0088, 0x0089},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 3);
             EXPECT_EQ(f.regs.r[1], 1);
             EXPECT_EQ(f.regs.bcn, 0);
             EXPECT_EQ(f.regs.lp, 0);
         },
         5},
        {"a two-word last instruction ends the block at its expansion word",
         {0x5C01, 0x0003, 0x86C0, 0x0001, 0x0089},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.A0(), 2u);
             EXPECT_EQ(f.regs.r[1], 1);
         },
         4},
        // The repeat rewinds pc by one word: after the first pass the
        // expansion word (here a nop) is the instruction repeated.
        {"a repeated two-word instruction goes on at its expansion word",
         {0x0C02, 0x5F40, 0x0000, 0x0088},
         [](F& f) { f.regs.sp = 0x0400; },
         [](F& f) {
             EXPECT_EQ(f.regs.sp, 0x03FF) << "pushed once";
             EXPECT_EQ(f.regs.pc, 3u);
             EXPECT_EQ(f.regs.repc, 0);
             EXPECT_FALSE(f.regs.rep);
             EXPECT_EQ(f.regs.r[0], 0) << "the word after the expansion word not reached";
         },
         4},
        {"a block of one instruction runs lc + 1 passes",
         {0x5C05, 0x0002, 0x0088, 0x0089},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 6);
             EXPECT_EQ(f.regs.r[1], 1);
             EXPECT_EQ(f.regs.lp, 0);
             EXPECT_EQ(f.regs.bcn, 0);
         },
         8},
        {"a repeat at the end of a block finishes before the block loops",
         {0x5C01, 0x0003, 0x0C01, 0x0088, 0x0089},
         nullptr,
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 4);
             EXPECT_EQ(f.regs.r[1], 1);
         },
         8},
        {"break leaves the innermost block",
         {0xD3C0},
         [](F& f) {
             f.regs.bkrep_stack[1].end = 0x1000;
             f.regs.bcn = 2;
             f.regs.lp = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.bcn, 1);
             EXPECT_EQ(f.regs.lp, 1);
         }},
        {"break of the last block",
         {0xD3C0},
         [](F& f) {
             f.regs.bkrep_stack[0].end = 0x1000;
             f.regs.bcn = 1;
             f.regs.lp = 1;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.bcn, 0);
             EXPECT_EQ(f.regs.lp, 0);
         }},
        {"frames spilled to and refilled from the stack",
         {0x9468, 0x5F48},
         [](F& f) {
             f.regs.bkrep_stack[0] = BlockRepeatFrame{0x10100, 0x20200, 7};
             f.regs.bcn = 1;
             f.regs.lp = 1;
             f.regs.sp = 0x400;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x3FF), 7);
             EXPECT_EQ(f.Mem(0x3FE), 0x0100);
             EXPECT_EQ(f.Mem(0x3FD), 0x0200);
             EXPECT_EQ(f.Mem(0x3FC), 0x8201);
             EXPECT_EQ(f.regs.sp, 0x400);
             EXPECT_EQ(f.regs.bcn, 1);
             EXPECT_EQ(f.regs.lp, 1);
             EXPECT_EQ(f.regs.bkrep_stack[0].start, 0x10100u);
             EXPECT_EQ(f.regs.bkrep_stack[0].end, 0x20200u);
         },
         2},
        {"an inactive frame is spilled and refilled inactive",
         {0xDADC, 0xDA9C},
         [](F& f) {
             f.regs.bkrep_stack[0] = BlockRepeatFrame{0x100, 0x200, 3};
             f.regs.r[0] = 0x500;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x4FC), 0x0000) << "bit 15 clear";
             EXPECT_EQ(f.regs.r[0], 0x500);
             EXPECT_EQ(f.regs.lp, 0);
             EXPECT_EQ(f.regs.bkrep_stack[0].lc, 3);
         },
         2},
    });
}

TEST(FlowSemantics, BlockRepeatOnAnUpperPage) {
    CpuFixture f;
    // Program word 0x2000E lies in the data range of the callbacks' byte space.
    f.data[0x0E] = 0x5C05;
    f.data[0x0F] = 0x0120;
    f.regs.pc = 0x2000E;
    f.cpu.Run(1);
    EXPECT_EQ(f.regs.bkrep_stack[0].start, 0x20010u);
    EXPECT_EQ(f.regs.bkrep_stack[0].end, 0x20120u);
    EXPECT_EQ(f.regs.bkrep_stack[0].lc, 5);
    EXPECT_EQ(f.regs.lp, 1);
}

TEST(FlowSemantics, BreakAndFifthBlockStop) {
    CpuFixture f;
    EXPECT_THROW(f.Exec({0xD3C0}), InvariantBroken);
    CpuFixture g;
    g.regs.bcn = 4;
    g.regs.lp = 1;
    for (auto& frame : g.regs.bkrep_stack) frame.end = 0x1000;
    EXPECT_THROW(g.Exec({0x5C02, 0x0002}), InvariantBroken);
    EXPECT_EQ(g.regs.bcn, 4);
}

TEST(FlowSemantics, BankExchange) {
    CpuFixture f;
    f.regs.stepi = 1;
    f.regs.stepib = 2;
    f.regs.modj = 3;
    f.regs.modjb = 4;
    f.regs.stepi0 = 5;
    f.regs.stepi0b = 6;
    f.regs.r[0] = 7;
    f.Exec({0x4BA1});
    EXPECT_EQ(f.regs.stepi, 2);
    EXPECT_EQ(f.regs.modj, 4);
    EXPECT_EQ(f.regs.stepi0, 5) << "16-bit steps stay without stp16";
    EXPECT_EQ(f.regs.r[0], 7);

    CpuFixture g;
    g.regs.bank_shadow[6] = 1;  // arrn[2]
    g.regs.bank_shadow[0] = 3;  // arrn[0]
    g.regs.bank_shadow[12] = 2; // arprni[0]
    g.Exec({0x8CDD});
    EXPECT_EQ(g.regs.arrn[2], 1);
    EXPECT_EQ(g.regs.bank_shadow[6], 2) << "old arrn[2]";
    EXPECT_EQ(g.regs.arrn[0], 0) << "ar0 slots untouched";
    EXPECT_EQ(g.regs.arprni[0], 0) << "arp slots untouched";
}

TEST(FlowSemantics, ContextSaveAndRestore) {
    for (u16 ccnta : {0, 1}) {
        SCOPED_TRACE(ccnta);
        CpuFixture f;
        f.regs.ccnta = ccnta;
        f.regs.crep = 0;
        f.A1() = 5;
        f.B1() = 0xFFFFFF8000000000;
        f.regs.repc = 7;
        f.regs.fz = 1;
        f.regs.flm = 1;
        f.regs.page = 0x12;
        f.regs.arrn[1] = 3;
        f.Load({0xD380, 0xD390});
        f.cpu.Run(1);
        if (ccnta) {
            EXPECT_EQ(f.A1(), 0xFFFFFF8000000000) << "a1 and b1 exchanged";
            EXPECT_EQ(f.regs.fm, 1) << "flags of the new a1";
        } else {
            EXPECT_EQ(f.regs.a1s, 5u);
        }
        EXPECT_EQ(f.regs.page, 0) << "modes swapped with their shadows";
        EXPECT_EQ(f.regs.arrn[1], 0) << "ar fields swapped with their bank";
        f.A1() = 1;
        f.B1() = 2;
        f.regs.repc = 0;
        f.regs.fz = 0;
        f.cpu.Run(1);
        if (!ccnta) {
            EXPECT_EQ(f.A1(), 5u);
            EXPECT_EQ(f.B1(), 0xFFFFFF8000000000);
        }
        EXPECT_EQ(f.regs.repc, 7);
        EXPECT_EQ(f.regs.fz, 1);
        EXPECT_EQ(f.regs.flm, 1);
        EXPECT_EQ(f.regs.page, 0x12);
        EXPECT_EQ(f.regs.arrn[1], 3);
    }
}

TEST(FlowSemantics, Stack) {
    RunCases({
        {"push a0e limits without sat",
         {0xD7CC},
         [](F& f) {
             f.A0() = 0x0123456789;
             f.regs.sp = 0x100;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0xFF), 0x0000);
             EXPECT_EQ(f.regs.flm, 1);
         }},
        {"push a0e with sat",
         {0xD7CC},
         [](F& f) {
             f.A0() = 0x0123456789;
             f.regs.sat = 1;
             f.regs.sp = 0x100;
         },
         [](F& f) { EXPECT_EQ(f.Mem(0xFF), 0x0001); }},
        {"pop a0e takes 8 bits and sign-extends",
         {0x47B6},
         [](F& f) {
             f.A0() = 0x12345678;
             f.regs.sp = 0x100;
             f.Mem(0x100) = 0x1280;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFF8012345678);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 0, 1}));
             EXPECT_EQ(f.regs.sp, 0x101);
         }},
        {"popa: high word first",
         {0x47B2},
         [](F& f) {
             f.regs.sp = 0x100;
             f.Mem(0x100) = 0x4000;
             f.Mem(0x101) = 0x0000;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x40000000u);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 0, 1, 0}));
         }},
        {"pusha then popa limits a large value",
         {0x4384, 0x47B2},
         [](F& f) {
             f.A0() = 0x0123456789;
             f.regs.sp = 0x100;
         },
         [](F& f) {
             EXPECT_EQ(f.A0(), 0x7FFFFFFFu);
             EXPECT_EQ(f.regs.sp, 0x100);
         },
         2},
        {"push p0 shifted, low word first",
         {0xD78C},
         [](F& f) {
             f.regs.p[0] = 0x80000000;
             f.regs.pe[0] = 1;
             f.regs.ps[0] = 1;
             f.regs.sp = 0x100;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0xFF), 0x0000);
             EXPECT_EQ(f.Mem(0xFE), 0xC000);
         }},
        {"pop p0: bit 15 of the high word is pe0",
         {0xD496},
         [](F& f) {
             f.regs.sp = 0x100;
             f.Mem(0x100) = 0x8000;
             f.Mem(0x101) = 0x1234;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.p[0], 0x80001234u);
             EXPECT_EQ(f.regs.pe[0], 1);
         }},
        {"push sp pushes the value before the push",
         {0x5E4D},
         [](F& f) { f.regs.sp = 0x100; },
         [](F& f) { EXPECT_EQ(f.Mem(0xFF), 0x100); }},
        {"mov from the stack top leaves sp",
         {0x47E0},
         [](F& f) {
             f.regs.sp = 0x100;
             f.Mem(0x100) = 0x4321;
         },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 0x4321);
             EXPECT_EQ(f.regs.sp, 0x100);
         }},
    });
}

// ---- Interrupt entry ----

// Every push and pop form, from sp = 0x400 (pushes) or 0x3FE (pops).
TEST(FlowSemantics, StackEveryForm) {
    auto pushes = [](F& f) { f.regs.sp = 0x400; };
    auto pops = [](F& f) {
        f.regs.sp = 0x3FE;
        f.Mem(0x3FE) = 0xABCD;
        f.Mem(0x3FF) = 0x2005;
    };
    RunCases({
        {"push an immediate",
         {0x5F40, 0xBEEF},
         pushes,
         [](F& f) {
             EXPECT_EQ(f.Mem(0x3FF), 0xBEEF);
             EXPECT_EQ(f.regs.sp, 0x3FF);
             EXPECT_EQ(f.regs.pc, 2u);
         }},
        {"push ar1", {0xD3D1}, pushes, [](F& f) { EXPECT_EQ(f.Mem(0x3FF), 0x5AA3); }},
        {"push_r6",
         {0xD4D7},
         [](F& f) { f.regs.sp = 0x400, f.regs.r[6] = 0x1234; },
         [](F& f) { EXPECT_EQ(f.Mem(0x3FF), 0x1234); }},
        {"push_repc",
         {0xD7F8},
         [](F& f) { f.regs.sp = 0x400, f.regs.repc = 0x4321; },
         [](F& f) { EXPECT_EQ(f.Mem(0x3FF), 0x4321); }},
        {"push_x0",
         {0xD4D4},
         [](F& f) { f.regs.sp = 0x400, f.regs.x[0] = 0x1111; },
         [](F& f) { EXPECT_EQ(f.Mem(0x3FF), 0x1111); }},
        {"push_x1",
         {0xD4D5},
         [](F& f) { f.regs.sp = 0x400, f.regs.x[1] = 0x2222; },
         [](F& f) { EXPECT_EQ(f.Mem(0x3FF), 0x2222); }},
        {"push_y1",
         {0xD4D6},
         [](F& f) { f.regs.sp = 0x400, f.regs.y[1] = 0x3333; },
         [](F& f) { EXPECT_EQ(f.Mem(0x3FF), 0x3333); }},
        {"pusha b1: low word first",
         {0xD78A},
         [](F& f) {
             f.regs.sp = 0x400;
             f.B1() = 0x12345678;
         },
         [](F& f) {
             EXPECT_EQ(f.Mem(0x3FF), 0x5678);
             EXPECT_EQ(f.Mem(0x3FE), 0x1234);
             EXPECT_EQ(f.regs.sp, 0x3FE);
         }},
        {"pop r4",
         {0x5E64},
         pops,
         [](F& f) {
             EXPECT_EQ(f.regs.r[4], 0xABCD);
             EXPECT_EQ(f.regs.sp, 0x3FF);
         }},
        {"pop a0h through the register bus sets flags",
         {0x5E7C},
         pops,
         [](F& f) {
             EXPECT_EQ(f.A0(), 0xFFFFFFFFABCD0000);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 1, 0})) << "bits 31 and 30 differ";
         }},
        {"pop mod1",
         {0x8DC7},
         [](F& f) { f.regs.sp = 0x3FF, f.Mem(0x3FF) = 0x2005; },
         [](F& f) {
             EXPECT_EQ(f.regs.page, 5);
             EXPECT_EQ(f.regs.cmd, 1);
         }},
        {"pop b1 sign-extends",
         {0x0026},
         [](F& f) { f.regs.sp = 0x3FF, f.Mem(0x3FF) = 0x8000; },
         [](F& f) {
             EXPECT_EQ(f.B1(), 0xFFFFFFFFFFFF8000);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"pop_r6", {0x0024}, pops, [](F& f) { EXPECT_EQ(f.regs.r[6], 0xABCD); }},
        {"pop_repc",
         {0xD7F0},
         pops,
         [](F& f) {
             EXPECT_EQ(f.regs.repc, 0xABCD);
             EXPECT_FALSE(f.regs.rep);
         }},
        {"pop_x0", {0xD494}, pops, [](F& f) { EXPECT_EQ(f.regs.x[0], 0xABCD); }},
        {"pop_x1", {0xD495}, pops, [](F& f) { EXPECT_EQ(f.regs.x[1], 0xABCD); }},
        {"pop_y1", {0x0004}, pops, [](F& f) { EXPECT_EQ(f.regs.y[1], 0xABCD); }},
    });
}

// With program page 1 the fixture's fetches read its data words, so the
// instruction sits in data word 0 and the stack well above it.
TEST(FlowSemantics, ProgramPageOnTheStack) {
    CpuFixture f;
    f.data[0] = 0xD7FC; // push_prpage
    f.regs.prpage = 1;
    f.regs.sp = 0x400;
    f.cpu.Run(1);
    EXPECT_EQ(f.Mem(0x3FF), 1);
    CpuFixture g;
    g.data[0] = 0xD7F4; // pop_prpage: all 16 bits
    g.regs.prpage = 1;
    g.regs.sp = 0x3FF;
    g.Mem(0x3FF) = 0xABCD;
    g.cpu.Run(1);
    EXPECT_EQ(g.regs.prpage, 0xABCD);
    EXPECT_EQ(g.regs.sp, 0x400);
}

TEST(FlowSemantics, RepeatAndBlockRepeatFromRegisters) {
    RunCases({
        {"rep r1",
         {0x0D01, 0x0088},
         [](F& f) { f.regs.r[1] = 2; },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 3);
             EXPECT_FALSE(f.regs.rep);
         },
         4},
        {"rep_r6",
         {0x0002, 0x0088},
         [](F& f) { f.regs.r[6] = 1; },
         [](F& f) {
             EXPECT_EQ(f.regs.r[0], 2);
             EXPECT_FALSE(f.regs.rep);
         },
         3},
        {"bkrep r1 with an 18-bit end",
         {0x5D21, 0x0005},
         [](F& f) { f.regs.r[1] = 3; },
         [](F& f) {
             EXPECT_EQ(f.regs.bkrep_stack[0].start, 2u);
             EXPECT_EQ(f.regs.bkrep_stack[0].end, 0x10005u);
             EXPECT_EQ(f.regs.bkrep_stack[0].lc, 3);
             EXPECT_EQ(f.regs.bcn, 1);
             EXPECT_EQ(f.regs.lp, 1);
         }},
        {"bkrep_r6",
         {0x8FDE, 0x1234},
         [](F& f) { f.regs.r[6] = 7; },
         [](F& f) {
             EXPECT_EQ(f.regs.bkrep_stack[0].start, 2u);
             EXPECT_EQ(f.regs.bkrep_stack[0].end, 0x21234u);
             EXPECT_EQ(f.regs.bkrep_stack[0].lc, 7);
         }},
        {"dint keeps pending requests",
         {0x43C0},
         [](F& f) { f.regs.ie = 1, f.regs.ip[1] = 1; },
         [](F& f) {
             EXPECT_EQ(f.regs.ie, 0);
             EXPECT_EQ(f.regs.ip[1], 1);
         }},
    });
}

// The delayed interrupt returns are not modelled: they stop the DSP before
// touching the stack.
TEST(FlowSemantics, DelayedInterruptReturnsStop) {
    for (u16 word : {u16{0xD7C0}, u16{0xD3C3}}) {
        CpuFixture f;
        f.regs.sp = 0x3FE;
        f.regs.ie = 0;
        try {
            f.Exec({word});
            ADD_FAILURE() << "did not stop";
        } catch (const InvariantBroken& e) {
            EXPECT_STREQ(e.what(), "UNREACHABLE");
        }
        EXPECT_EQ(f.regs.sp, 0x3FE);
        EXPECT_EQ(f.regs.ie, 0);
    }
}

TEST(Interrupts, InputZeroWinsAndInputOneWaits) {
    CpuFixture f;
    f.regs.ie = 1;
    f.regs.im[0] = f.regs.im[1] = 1;
    f.regs.sp = 0x100;
    f.program[0x0006] = 0x4380; // eint in the input 0 handler
    f.cpu.SignalInterrupt(1);
    f.cpu.SignalInterrupt(0);
    f.cpu.Run(1);
    EXPECT_EQ(f.regs.pc, 0x0006u);
    EXPECT_EQ(f.regs.ie, 0);
    EXPECT_EQ(f.regs.ip[1], 1);
    EXPECT_EQ(f.Mem(0xFE), 1) << "pushed return address";
    f.cpu.Run(1);
    EXPECT_EQ(f.regs.pc, 0x000Eu) << "input 1 is taken once the handler enables interrupts";
}

TEST(Interrupts, NotTakenDuringARepeat) {
    CpuFixture f;
    f.regs.ie = 1;
    f.regs.im[2] = 1;
    f.Load({0x0C03, 0x0088});
    f.cpu.Run(1);
    f.cpu.SignalInterrupt(2);
    f.cpu.Run(3);
    EXPECT_EQ(f.regs.r[0], 3);
    EXPECT_NE(f.regs.pc, 0x16u);
    f.cpu.Run(1);
    EXPECT_EQ(f.regs.r[0], 4);
    EXPECT_EQ(f.regs.pc, 0x16u) << "entered right after the last repetition";
}

// A block of one instruction is interrupted between its passes like any
// other block; the return resumes the passes where they stopped.
TEST(Interrupts, TakenBetweenThePassesOfAOneInstructionBlock) {
    CpuFixture f;
    f.regs.ie = 1;
    f.regs.im[0] = 1;
    f.regs.sp = 0x0100;
    f.Load({0x5C05, 0x0002, 0x0088, 0x57F0}); // bkrep 5, end 2: modr r0+1; wait
    f.program[0x0006] = 0x45C0;               // reti
    f.cpu.Run(2);
    EXPECT_EQ(f.regs.r[0], 1);
    f.cpu.SignalInterrupt(0);
    f.cpu.Run(1);
    EXPECT_EQ(f.regs.r[0], 2);
    EXPECT_EQ(f.regs.bkrep_stack[0].lc, 3);
    EXPECT_EQ(f.regs.pc, 0x0006u);
    EXPECT_EQ(f.Mem(0x00FF), 0x0000);
    EXPECT_EQ(f.Mem(0x00FE), 0x0002) << "returns to the block's instruction";
    f.cpu.Run(1);
    EXPECT_EQ(f.regs.pc, 2u);
    EXPECT_EQ(f.regs.ie, 1);
    f.cpu.Run(20);
    EXPECT_EQ(f.regs.r[0], 6) << "six passes in all";
    EXPECT_EQ(f.regs.lp, 0);
}

TEST(Interrupts, VectoredEntryWithAndWithoutContextSwitch) {
    for (bool context : {false, true}) {
        CpuFixture f;
        f.regs.ie = 1;
        f.regs.imv = 1;
        f.regs.fz = 1;
        f.cpu.SignalVectoredInterrupt(0x12000, context);
        f.cpu.Run(1);
        EXPECT_EQ(f.regs.pc, 0x12000u);
        EXPECT_EQ(f.regs.ipv, 0);
        EXPECT_EQ(f.regs.flag_shadow[8], context ? 1 : 0) << "fz saved only with a context switch";
    }
}

TEST(Interrupts, PushedProgramCounterHalves) {
    CpuFixture f;
    f.regs.pc = 0x12345;
    f.regs.sp = 0x100;
    f.cpu.PushProgramCounter();
    EXPECT_EQ(f.Mem(0xFF), 0x0001);
    EXPECT_EQ(f.Mem(0xFE), 0x2345);
    EXPECT_EQ(f.regs.sp, 0xFE);
}

// ---- Idle skipping and cycle ticks ----

// A timed unit that records every tick and allows a fixed skip.
struct CountingUnit : CoreTiming::Callbacks {
    u64 ticks = 0, on_ticks = 0, skippable;
    explicit CountingUnit(u64 skippable_ticks) : skippable(skippable_ticks) {}
    void OnTick() override {
        ++ticks;
        ++on_ticks;
    }
    u64 SkippableTicks() override { return skippable; }
    void SkipTicks(u64 n) override { ticks += n; }
};

TEST(IdleSkip, ABranchToItselfSkipsToTheEndOfTheRun) {
    CpuFixture f;
    CountingUnit unit(~0ull);
    f.timing.RegisterCallbacks(&unit);
    f.Load({0x0088, 0x0088, 0x57F0}); // two steps, then wait
    f.cpu.Run(100);
    EXPECT_EQ(unit.ticks, 100u);
    EXPECT_EQ(f.regs.r[0], 2);
    EXPECT_EQ(f.regs.pc, 2u);
    EXPECT_LE(unit.on_ticks, 4u) << "the wait was skipped, not run";
}

// Each pass of a repeat or of a one-instruction block is one cycle, however
// the run is cut into stretches: a unit that needs a real tick every 7
// cycles cuts them short. Checked on the count the passes leave (modr
// r0+1, modr r1+1 after it) and on the ticks the unit received.
TEST(CycleTicks, EveryPassIsOneCycle) {
    struct Loop {
        const char* name;
        std::vector<u16> code;
    };
    const Loop loops[] = {
        {"block of one instruction", {0x5C63, 0x0002, 0x0088, 0x0089}}, // bkrep 99, end 2
        {"repeat", {0x0C63, 0x0088, 0x0089}},                           // rep 99
        {"repeated nop", {0x0C63, 0x0000, 0x0088}},                     // rep 99
    };
    for (const Loop& loop : loops) {
        for (u64 skippable : {~0ull, 6ull}) {
            SCOPED_TRACE(testing::Message() << loop.name << ", skippable " << skippable);
            CpuFixture f;
            CountingUnit unit(skippable);
            f.timing.RegisterCallbacks(&unit);
            for (std::size_t k = 0; k < loop.code.size(); ++k) f.program[k] = loop.code[k];
            f.cpu.Run(1 + 40);
            const bool nop = loop.code[1] == 0x0000;
            EXPECT_EQ(f.regs.r[0], nop ? 0 : 40);
            EXPECT_EQ(unit.ticks, 41u);
            f.cpu.Run(60 + 1);
            EXPECT_EQ(f.regs.r[0], nop ? 1 : 100) << "the last pass and the word after it";
            EXPECT_EQ(f.regs.r[1], nop ? 0 : 1);
            EXPECT_EQ(unit.ticks, 102u);
        }
    }
}

// The multiply-accumulate forms run the passes of a repeat or of a block of
// one instruction in a loop of their own. Ten passes must leave what ten
// copies of the instruction leave, in every mode the operation looks at.
TEST(TightPasses, LeaveWhatTheCopiesLeave) {
    struct Mode {
        const char* name;
        std::function<void(F&)> set;
    };
    const Mode modes[] = {
        {"plain", [](F&) {}},
        {"saturating stores", [](F& f) { f.regs.sata = 0; }},
        {"high byte of y, product shifted left", [](F& f) { f.regs.hwm = 1, f.regs.ps[0] = 2, f.regs.ps[1] = 3; }},
        {"r0 modulo 8", [](F& f) { f.regs.m[0] = 1, f.regs.modi = 7; }},
        {"r0 bit-reversed", [](F& f) { f.regs.br[0] = 1; }},
    };
    const u16 words[] = {
        0x8240, // mac x0 = r0, a0 += p0
        0x8C44, // maa x0 = r4, a1 += p0 >> 16
        0x825C, // mac x0 = a0h, a0 += p0: reads what it writes
        0x5E24, // mma b0
        0xD228, // mac y0 = (r4)+, x0 = (r0)+, a0 += p0
    };
    auto prepare = [](F& f, const Mode& mode) {
        for (u32 k = 0; k < 0x100; ++k) f.Mem(static_cast<u16>(k)) = static_cast<u16>(k * 0x3F1B + 0x6000);
        f.regs.r[0] = 3, f.regs.r[4] = 0x40;
        f.regs.x[0] = 0x7FF0, f.regs.y[0] = 0x7F00, f.regs.x[1] = 0x8123, f.regs.y[1] = 0x4567;
        f.regs.p[0] = 0x3FFF0000, f.regs.p[1] = 0xC0000000, f.regs.pe[1] = 1;
        f.A0() = 0x7F00000000, f.B0() = 0x0012345678;
        mode.set(f);
    };
    for (const Mode& mode : modes) {
        for (u16 word : words) {
            SCOPED_TRACE(testing::Message() << mode.name << ", word " << std::hex << word);
            // Between the two runs of a cut loop the modes change, from the
            // usual ones or back to them: the next passes must follow.
            auto flip = [](F& f) {
                const bool usual = f.regs.sata != 0 && f.regs.hwm == 0 && f.regs.ps[0] == 0 && f.regs.ps[1] == 0;
                f.regs.sata = usual ? 0 : 1, f.regs.hwm = usual ? 2 : 0;
                f.regs.ps[0] = usual ? 1 : 0, f.regs.ps[1] = 0;
            };
            F whole_copies, cut_copies;
            for (F* copies : {&whole_copies, &cut_copies}) {
                prepare(*copies, mode);
                for (u32 k = 0; k < 10; ++k) copies->program[k] = word;
            }
            whole_copies.cpu.Run(10);
            cut_copies.cpu.Run(4);
            flip(cut_copies);
            cut_copies.cpu.Run(6);
            const std::vector<std::vector<u16>> loops = {
                {0x0C09, word},         // rep 9
                {0x5C09, 0x0002, word}, // bkrep 9, block end 2
            };
            // Whole, and cut in two runs in the middle of the passes.
            for (const std::vector<u16>& loop : loops)
                for (u64 first : {11u, 5u}) {
                    F f;
                    prepare(f, mode);
                    for (std::size_t k = 0; k < loop.size(); ++k) f.program[k] = loop[k];
                    f.cpu.Run(first);
                    if (first < 11) {
                        flip(f);
                        f.cpu.Run(11 - first);
                    }
                    const F& copies = first < 11 ? cut_copies : whole_copies;
                    EXPECT_EQ(f.regs.pc, loop.size());
                    EXPECT_EQ(f.regs.rep | f.regs.lp, 0);
                    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(f.regs.acc[k], copies.regs.acc[k]) << k;
                    for (unsigned k = 0; k < 2; ++k) {
                        EXPECT_EQ(f.regs.p[k], copies.regs.p[k]);
                        EXPECT_EQ(f.regs.pe[k], copies.regs.pe[k]);
                        EXPECT_EQ(f.regs.x[k], copies.regs.x[k]);
                        EXPECT_EQ(f.regs.y[k], copies.regs.y[k]);
                    }
                    for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(f.regs.r[k], copies.regs.r[k]) << k;
                    EXPECT_EQ(FlagsOf(f.regs), FlagsOf(copies.regs));
                    EXPECT_EQ(f.regs.fc0, copies.regs.fc0);
                    EXPECT_EQ(f.regs.fv, copies.regs.fv);
                    EXPECT_EQ(f.regs.fvl, copies.regs.fvl);
                    EXPECT_EQ(f.regs.flm, copies.regs.flm);
                }
        }
    }
}

// A host read that throws in the middle of the passes leaves what the copies
// leave at that access: the pass counted and its addresses stepped, the y it
// read in place, nothing of its arithmetic.
TEST(TightPasses, AHostThrowLeavesWhatTheCopiesLeave) {
    const u16 word = 0xD228; // mac y0 = (r4)+, x0 = (r0)+, a0 += p0
    auto prepare = [](F& f) {
        for (u32 k = 0; k < 0x100; ++k) f.Mem(static_cast<u16>(k)) = static_cast<u16>(k * 0x3F1B + 0x6000);
        f.regs.r[0] = 3, f.regs.r[4] = 0x40;
        f.regs.p[0] = 0x3FFF0000, f.A0() = 0x7F00000000;
        // x of the seventh pass
        f.callbacks.read16 = [&f](u32 a) {
            if (a == 0x40000 + 2 * 9) throw std::runtime_error("host");
            return a >= 0x40000 ? f.data[(a - 0x40000) >> 1] : f.program[a >> 1];
        };
    };
    F copies;
    prepare(copies);
    for (u32 k = 0; k < 12; ++k) copies.program[k] = word;
    EXPECT_THROW(copies.cpu.Run(12), std::runtime_error);
    const std::vector<std::vector<u16>> loops = {
        {0x0C0B, word},         // rep 11
        {0x5C0B, 0x0002, word}, // bkrep 11, block end 2
    };
    for (const std::vector<u16>& loop : loops) {
        SCOPED_TRACE(loop.size() == 2 ? "repeat" : "block");
        F f;
        prepare(f);
        for (std::size_t k = 0; k < loop.size(); ++k) f.program[k] = loop[k];
        EXPECT_THROW(f.cpu.Run(13), std::runtime_error);
        EXPECT_EQ(loop.size() == 2 ? f.regs.repc : f.regs.bkrep_stack[0].lc, 11 - 7);
        EXPECT_EQ(f.regs.r[0], copies.regs.r[0]);
        EXPECT_EQ(f.regs.r[4], copies.regs.r[4]);
        EXPECT_EQ(f.regs.x[0], copies.regs.x[0]);
        EXPECT_EQ(f.regs.y[0], copies.regs.y[0]);
        EXPECT_EQ(f.regs.p[0], copies.regs.p[0]);
        EXPECT_EQ(f.regs.pe[0], copies.regs.pe[0]);
        EXPECT_EQ(f.A0(), copies.A0());
        EXPECT_EQ(FlagsOf(f.regs), FlagsOf(copies.regs));
        EXPECT_EQ(f.regs.fc0, copies.regs.fc0);
        EXPECT_EQ(f.regs.fv, copies.regs.fv);
        EXPECT_EQ(f.regs.fvl, copies.regs.fvl);
    }
}

// The passes of a block of one instruction see lc drop before each, as the
// block-repeat step does; a form that reads lc must not run them from a
// count settled afterwards.
TEST(TightPasses, ABlockOfOneSeesLcDrop) {
    F f;
    f.Load({0x5C03, 0x0002, 0x825E}); // bkrep 3, block end 2: mac x0 = lc, a0 += p0
    f.regs.y[0] = 1;
    f.cpu.Run(1 + 4);
    EXPECT_EQ(f.regs.pc, 3u);
    EXPECT_EQ(f.A0(), 2u + 1u + 0u) << "the passes saw lc 2, 1, 0 and then 0 with the block closed";
    EXPECT_EQ(f.regs.x[0], 0);
}

TEST(IdleSkip, AUnitLimitsTheSkip) {
    CpuFixture f;
    CountingUnit unit(10);
    f.timing.RegisterCallbacks(&unit);
    f.Load({0x57F0});
    f.cpu.Run(100);
    EXPECT_EQ(unit.ticks, 100u);
    f.cpu.Run(0);
    EXPECT_EQ(unit.ticks, 100u);
}

// Counting ticks in bulk must raise a timer's line at exactly the cycle a
// tick-by-tick run raises it.
TEST(CycleTicks, BulkTicksRaiseTimerLinesOnTheSameCycles) {
    for (u32 reload : {0u, 1u, 5u, 37u}) {
        SCOPED_TRACE(reload);
        CoreTiming bulk_timing, exact_timing;
        Timer bulk(bulk_timing, 0), exact(exact_timing, 1);
        std::vector<u64> bulk_lines, exact_lines;
        u64 cycle = 0;
        bulk.SetInterruptHandler([&] { bulk_lines.push_back(cycle); });
        exact.SetInterruptHandler([&] { exact_lines.push_back(cycle); });
        for (Timer* t : {&bulk, &exact}) {
            t->count_mode = Timer::CountMode::CountRepeat;
            t->reload_low = static_cast<u16>(reload);
            t->Reload();
        }
        for (cycle = 0; cycle < 500; ++cycle) {
            bulk_timing.Tick();
            exact.OnTick();
            if (cycle == 250) bulk_timing.Sync();
        }
        bulk_timing.Sync();
        EXPECT_EQ(bulk_lines, exact_lines);
        EXPECT_EQ(bulk.counter, exact.counter);
    }
}

} // namespace
} // namespace flow_semantics_test
} // namespace DspCore
