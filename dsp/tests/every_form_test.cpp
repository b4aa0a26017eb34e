// Every instruction form runs: each row once from a resting state, and the
// forms no family table reaches otherwise, worked by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "dsp/decoder.h"
#include "dsp/tests/cpu_fixture.h"

namespace DspCore {
namespace every_form_test {
namespace {

// The forms that leave pc elsewhere than after the instruction from the
// resting state: taken branches, calls and returns.
const std::set<std::string> kMovesPc = {"br",   "brr",  "call",  "calla", "callr",  "ret",
                                        "retd", "reti", "retic", "rets",  "mov_pc", "movpdw"};
// Forms that stop the DSP by design.
const std::map<std::string, std::string> kStops = {{"trap", "trap"},           {"retid", "UNREACHABLE"},
                                                   {"retidc", "UNREACHABLE"},  {"break_", "regs.lp"},
                                                   {"mov_dvm", "UNREACHABLE"}, {"mov_dvm_to", "UNREACHABLE"}};

// A resting state: addresses in r0-r7 well inside data bank 0, a stack, the
// condition "true" where a field is 0.
void Rest(CpuFixture& f) {
    for (unsigned k = 0; k < 8; ++k) f.regs.r[k] = static_cast<u16>(0x0100 + 0x10 * k);
    f.regs.sp = 0x0400;
    f.regs.pc = 0x0010;
}

TEST(EveryForm, EachRowRunsOnceFromARestingState) {
    const std::vector<Matcher>& list = MatcherList();
    std::map<std::string, int> ran;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Matcher& m = list[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " " << m.name << std::hex << " word " << m.expected);
        // Fields 0 is a word of the row, except where an exclusion refuses it.
        u16 word = m.expected;
        for (unsigned b = 0; b < 16 && !m.Matches(word); ++b)
            if (!(m.mask >> b & 1)) word = static_cast<u16>(m.expected | 1u << b);
        ASSERT_TRUE(m.Matches(word));
        CpuFixture f;
        Rest(f);
        f.program[0x10] = word;
        f.program[0x11] = 0x0000; // expansion word (a nop where retd runs it)
        const auto stop = kStops.find(m.name);
        if (stop != kStops.end()) {
            try {
                f.cpu.Run(1);
                ADD_FAILURE() << "did not stop";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), stop->second);
            }
            ++ran[m.name];
            continue;
        }
        EXPECT_NO_THROW(f.cpu.Run(1));
        if (!kMovesPc.count(m.name)) {
            EXPECT_EQ(f.regs.pc, 0x10u + (m.expanded ? 2 : 1));
        }
        ++ran[m.name];
    }
    EXPECT_EQ(ran.size(), 216u) << "mnemonics";
}

// Calls relative to pc, and the interrupt return that restores the context
// entry saved, worked by hand.
TEST(EveryForm, RelativeCallsAndContextReturn) {
    RunCases({
        {"callr +5 pushes the return address, high word first with cpc 1",
         {0x1050},
         [](CpuFixture& f) { f.regs.sp = 0x0400; },
         [](CpuFixture& f) {
             EXPECT_EQ(f.regs.pc, 6u);
             EXPECT_EQ(f.regs.sp, 0x03FE);
             EXPECT_EQ(f.Mem(0x03FF), 0x0000);
             EXPECT_EQ(f.Mem(0x03FE), 0x0001);
         }},
        {"callr backwards (-2)",
         {0x0000, 0x0000, 0x17E0},
         [](CpuFixture& f) {
             f.regs.sp = 0x0400;
             f.regs.pc = 2;
         },
         [](CpuFixture& f) {
             EXPECT_EQ(f.regs.pc, 1u);
             EXPECT_EQ(f.Mem(0x03FE), 0x0003);
         }},
        {"callr on a failed condition (eq, fz 0) leaves sp and memory",
         {0x1051},
         [](CpuFixture& f) { f.regs.sp = 0x0400; },
         [](CpuFixture& f) {
             EXPECT_EQ(f.regs.pc, 1u);
             EXPECT_EQ(f.regs.sp, 0x0400);
             EXPECT_EQ(f.Mem(0x03FF), 0);
         }},
        // Interrupt 0 with its context switch: entry pushes pc, swaps the
        // shadowed registers and, with ccnta 1, a1 and b1; retic at the
        // vector undoes all of it and enables interrupts again.
        {"interrupt entry with context switch, then retic",
         {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x45D0},
         [](CpuFixture& f) {
             f.regs.sp = 0x0400;
             f.regs.ie = 1;
             f.regs.im[0] = 1;
             f.regs.ic[0] = 1;
             f.regs.ccnta = 1;
             f.regs.page = 3;
             f.A1() = 5;
             f.B1() = 7;
             f.cpu.SignalInterrupt(0);
         },
         [](CpuFixture& f) {
             EXPECT_EQ(f.regs.pc, 1u);
             EXPECT_EQ(f.regs.ie, 1);
             EXPECT_EQ(f.regs.sp, 0x0400);
             EXPECT_EQ(f.regs.page, 3);
             EXPECT_EQ(f.A1(), 5u);
             EXPECT_EQ(f.B1(), 7u);
         },
         2},
        {"the same entry seen before retic",
         {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x45D0},
         [](CpuFixture& f) {
             f.regs.sp = 0x0400;
             f.regs.ie = 1;
             f.regs.im[0] = 1;
             f.regs.ic[0] = 1;
             f.regs.ccnta = 1;
             f.regs.page = 3;
             f.A1() = 5;
             f.B1() = 7;
             f.cpu.SignalInterrupt(0);
         },
         [](CpuFixture& f) {
             EXPECT_EQ(f.regs.pc, 6u);
             EXPECT_EQ(f.regs.ie, 0);
             EXPECT_EQ(f.regs.sp, 0x03FE);
             EXPECT_EQ(f.Mem(0x03FE), 0x0001) << "return address";
             EXPECT_EQ(f.regs.page, 0) << "shadowed";
             EXPECT_EQ(f.A1(), 7u);
             EXPECT_EQ(f.B1(), 5u);
             EXPECT_EQ(f.regs.fz, 0) << "flags of the new a1";
         }},
    });
}

// repc is only loaded and stored by these moves: no repeat starts.
TEST(EveryForm, RepeatCounterMoves) {
    RunCases({
        {"mov_repc imm16",
         {0x0001, 0x1234},
         nullptr,
         [](CpuFixture& f) {
             EXPECT_EQ(f.regs.repc, 0x1234);
             EXPECT_EQ(f.regs.rep, 0);
             EXPECT_EQ(f.regs.pc, 2u);
         }},
        {"mov_repc a0l",
         {0x9066},
         [](CpuFixture& f) { f.A0() = 0x12345678; },
         [](CpuFixture& f) { EXPECT_EQ(f.regs.repc, 0x5678); }},
        {"mov_repc (ar0), r0 stepped",
         {0xD7D4},
         [](CpuFixture& f) {
             f.regs.r[0] = 0x0200;
             f.Mem(0x0200) = 0x0042;
         },
         [](CpuFixture& f) {
             EXPECT_EQ(f.regs.repc, 0x0042);
             EXPECT_EQ(f.regs.r[0], 0x0201);
         }},
        {"mov_repc (r7 + imm16)",
         {0xD2DC, 0x0010},
         [](CpuFixture& f) {
             f.regs.r[7] = 0x0300;
             f.Mem(0x0310) = 0x0077;
         },
         [](CpuFixture& f) { EXPECT_EQ(f.regs.repc, 0x0077); }},
        {"mov_repc_to a1: sign-extended, with flags",
         {0xD4F0},
         [](CpuFixture& f) { f.regs.repc = 0x8001; },
         [](CpuFixture& f) {
             EXPECT_EQ(f.A1(), 0xFFFFFFFFFFFF8001ull);
             EXPECT_EQ(f.regs.fm, 1);
         }},
        {"mov_repc_to b1l",
         {0xD6D9},
         [](CpuFixture& f) {
             f.regs.repc = 0x00AB;
             f.B1() = 0x0011110000ull;
         },
         [](CpuFixture& f) { EXPECT_EQ(f.B1(), 0x00000000ABull) << "a register write of b1l"; }},
        {"mov_repc_to (ar1)",
         {0xD7D2},
         [](CpuFixture& f) {
             f.regs.repc = 0x0099;
             f.regs.r[4] = 0x0250;
         },
         [](CpuFixture& f) { EXPECT_EQ(f.Mem(0x0250), 0x0099); }},
        {"mov_repc_to (r7 + imm16)",
         {0xD3C8, 0x0004},
         [](CpuFixture& f) {
             f.regs.repc = 0x0055;
             f.regs.r[7] = 0x0300;
         },
         [](CpuFixture& f) { EXPECT_EQ(f.Mem(0x0304), 0x0055); }},
    });
}

// Adding p0 and subtracting p1 combines the two steps' carries with XOR:
// b0 = -1 + 1 carries out of bit 39, then 0 - 2 borrows, so fc0 = 0 where
// OR would give 1.
TEST(EveryForm, MixedProductSumCarry) {
    RunCases({
        {"app b0 = b0 + p0 - p1",
         {0x906C},
         [](CpuFixture& f) {
             f.B0() = ~0ull;
             f.regs.p[0] = 1;
             f.regs.p[1] = 2;
         },
         [](CpuFixture& f) {
             EXPECT_EQ(f.B0(), 0xFFFFFFFFFFFFFFFEull);
             EXPECT_EQ(f.regs.fc0, 0);
             EXPECT_EQ(f.regs.fv, 0);
             EXPECT_EQ(FlagsOf(f.regs), (AccFlags{0, 1, 0, 0}));
         }},
    });
}

// mov_eu keeps the extension bits and never saturates, even with
// saturation on.
TEST(EveryForm, MoveKeepingTheExtension) {
    RunCases({
        {"mov_eu a1h",
         {0x7540},
         [](CpuFixture& f) {
             f.regs.sata = 0;
             f.A1() = 0xFFFFFFFF12345678ull;
             f.Mem(0x0040) = 0x0001;
         },
         [](CpuFixture& f) {
             EXPECT_EQ(f.A1(), 0xFFFFFFFF00010000ull);
             EXPECT_EQ(f.regs.fe, 1);
             EXPECT_EQ(f.regs.fm, 1);
             EXPECT_EQ(f.regs.flm, 0);
         }},
    });
}

// A block whose last word is the last program word loops back like any
// other (the loop compares the address after the block, 0x40000). Its final
// pass would leave pc past the program space, so the DSP stops before that
// pass: pc stays on the last word and the block stays open, a state the
// program could have reached. The fixture's program words from 0x20000 are
// its data words.
TEST(EveryForm, BlockRepeatEndingAtTheLastProgramWord) {
    CpuFixture f;
    f.data[0x1FFFC] = 0x5C01; // bkrep 1 (two passes), end 0xFFFF
    f.data[0x1FFFD] = 0xFFFF;
    f.data[0x1FFFE] = 0xC601; // a0 += 1
    f.data[0x1FFFF] = 0xC601; // a0 += 1
    f.regs.pc = 0x3FFFC;
    try {
        f.cpu.Run(5);
        ADD_FAILURE() << "ran past the last program word";
    } catch (const InvariantBroken& e) {
        EXPECT_STREQ(e.what(), "new_pc < 0x40000");
    }
    EXPECT_EQ(f.A0(), 3u) << "first pass, then the second but its last word";
    EXPECT_EQ(f.regs.pc, 0x3FFFFu);
    EXPECT_EQ(f.regs.lp, 1);
    EXPECT_EQ(f.regs.bcn, 1);
    EXPECT_EQ(f.regs.bkrep_stack[0].lc, 0);
}

// Falling through the last program word stops the DSP before the word runs:
// pc never holds 0x40000, and the word's effect does not happen. A repeated
// last word runs its passes that rewind pc, and stops before the last.
TEST(EveryForm, FallingThroughTheLastProgramWord) {
    struct LastWordCase {
        const char* name;
        u16 repc;
        bool repeating;
        u64 a0;
    };
    for (const LastWordCase& c :
         {LastWordCase{"plain", 0, false, 0}, LastWordCase{"repeated 3 more times", 3, true, 3}}) {
        SCOPED_TRACE(c.name);
        CpuFixture f;
        f.data[0x1FFFF] = 0xC601; // a0 += 1
        f.regs.pc = 0x3FFFF;
        f.regs.rep = c.repeating;
        f.regs.repc = c.repc;
        try {
            f.cpu.Run(10);
            ADD_FAILURE() << "ran past the last program word";
        } catch (const InvariantBroken& e) {
            EXPECT_STREQ(e.what(), "new_pc < 0x40000");
        }
        EXPECT_EQ(f.A0(), c.a0);
        EXPECT_EQ(f.regs.pc, 0x3FFFFu);
        EXPECT_EQ(f.regs.repc, 0);
    }
    // retd runs its two words inline; the second may not fall through either.
    CpuFixture f;
    f.data[0x1FFFD] = 0xD780; // retd
    f.data[0x1FFFE] = 0xC601; // a0 += 1
    f.data[0x1FFFF] = 0xC601; // a0 += 1
    f.regs.pc = 0x3FFFD;
    f.regs.sp = 0x0400;
    EXPECT_THROW(f.cpu.Run(1), InvariantBroken);
    EXPECT_EQ(f.A0(), 1u);
    EXPECT_EQ(f.regs.pc, 0x3FFFFu);
}

} // namespace
} // namespace every_form_test
} // namespace DspCore
