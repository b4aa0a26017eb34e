// The CPU classes: reset, jumps and the pipeline, bank switching, exception
// entries, the execute loops with halt and interrupts, and cycle accounting.
#include <gtest/gtest.h>

#include "core/savestate.h"
#include "core/tests/arm_machine.h"

namespace ArmTest {
namespace arm_cpu_test {
namespace {

TEST(ArmCpu, ResetStateOfBothCpus) {
    auto con = MakeConsole();
    for (int num : {0, 1}) {
        ARM& cpu = Cpu(*con, num);
        EXPECT_EQ(cpu.CPSR, 0xD3u);
        EXPECT_EQ(cpu.exceptionBase, num == 0 ? 0xFFFF0000u : 0u);
        EXPECT_EQ(cpu.R[15], cpu.exceptionBase + 4);
        EXPECT_EQ(cpu.R_SVC[2], 0x10u);
        EXPECT_EQ(cpu.R_FIQ[7], 0x10u);
        EXPECT_EQ(cpu.halted, 0);
    }
}

TEST(ArmCpu, JumpToSelectsStateByBitZero) {
    struct Case {
        u32 target;
        u32 r15;
        bool thumb;
    };
    // clang-format off
    const Case cases[] = {
        {kCode, kCode + 4, false},
        {kCode + 2, kCode + 4, false},      // ARM targets align to 4
        {kCode + 1, kCode + 2, true},       // odd: Thumb, R15 = address + 1
        {kCode + 3, kCode + 4, true},
    };
    // clang-format on
    for (int num : {0, 1}) {
        for (const Case& c : cases) {
            Machine m(num);
            m.Jump(c.target);
            EXPECT_EQ(m.cpu.R[15], c.r15) << std::hex << c.target;
            EXPECT_EQ(bool(m.cpu.CPSR & kCpsrThumb), c.thumb) << std::hex << c.target;
        }
    }
}

TEST(ArmCpu, ThumbJumpToSecondHalfwordFetchesThePrecedingWord) {
    Machine m(0);
    m.con->Put16(kCode, {0x1111, 0x2222, 0x3333, 0x4444});
    m.Jump(kCode + 2 + 1);
    EXPECT_EQ(m.cpu.nextInstr[0], 0x2222u);
    EXPECT_EQ(m.cpu.nextInstr[1], 0x44443333u);
    m.Jump(kCode + 1);
    EXPECT_EQ(m.cpu.nextInstr[0] & 0xFFFF, 0x1111u);
    EXPECT_EQ(m.cpu.nextInstr[1], 0x2222u);
}

TEST(ArmCpu, ThumbStepsSeeEachHalfwordInOrder) {
    Machine m(0);
    m.Thumb({0x2001, 0x2102, 0x2203, 0x2304, 0x2405}); // MOV r0..r4, #1..#5
    m.Run(5);
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(m.cpu.R[i], i + 1);
    EXPECT_EQ(m.cpu.R[15], kCode + 8 + 4);
}

TEST(ArmCpu, UpdateModeBanks) {
    Machine m(0, Mode_SYS);
    for (u32 i = 8; i < 15; i++) m.cpu.R[i] = 0x100 + i;
    // User and system share one register set.
    SetMode(m.cpu, Mode_USR);
    EXPECT_EQ(m.cpu.R[13], 0x10Du);
    // FIQ swaps R8-R14; leaving it restores them.
    SetMode(m.cpu, Mode_FIQ);
    for (u32 i = 8; i < 15; i++) m.cpu.R[i] = 0xF00 + i;
    SetMode(m.cpu, Mode_SYS);
    for (u32 i = 8; i < 15; i++) EXPECT_EQ(m.cpu.R[i], 0x100 + i);
    SetMode(m.cpu, Mode_FIQ);
    EXPECT_EQ(m.cpu.R[8], 0xF08u);
    // IRQ, SVC, ABT and UND swap only R13 and R14.
    for (u32 mode : {Mode_IRQ, Mode_SVC, Mode_ABT, Mode_UND}) {
        Machine k(1, Mode_SYS);
        k.cpu.R[12] = 12;
        k.cpu.R[13] = 13;
        SetMode(k.cpu, mode);
        k.cpu.R[13] = 0xAA;
        EXPECT_EQ(k.cpu.R[12], 12u);
        SetMode(k.cpu, Mode_SYS);
        EXPECT_EQ(k.cpu.R[13], 13u) << mode;
        SetMode(k.cpu, mode);
        EXPECT_EQ(k.cpu.R[13], 0xAAu) << mode;
    }
}

TEST(ArmCpu, TriggerIrqEntersIrqModeUnlessMasked) {
    for (int num : {0, 1}) {
        Machine m(num, Mode_SYS);
        m.Arm({0xE1A00000});
        u32 cpsr = m.cpu.CPSR | kCpsrIrqDisable;
        m.cpu.CPSR = cpsr;
        m.cpu.TriggerIrq();
        EXPECT_EQ(m.cpu.CPSR, cpsr);

        m.cpu.CPSR = (cpsr & ~kCpsrIrqDisable) | kCpsrC;
        m.cpu.R[13] = 0x1300;
        m.cpu.R[14] = 0x1400;
        u32 old = m.cpu.CPSR, pc = m.cpu.R[15];
        m.cpu.TriggerIrq();
        EXPECT_EQ(m.cpu.CPSR & 0xFF, 0xD2u);
        EXPECT_EQ(m.cpu.CPSR & kCpsrC, kCpsrC);
        EXPECT_EQ(m.cpu.R_IRQ[2], old);
        EXPECT_EQ(m.cpu.R_IRQ[0], 0x1300u);
        EXPECT_EQ(m.cpu.R_IRQ[1], 0x1400u);
        EXPECT_EQ(m.cpu.R[14], pc);
        EXPECT_EQ(m.cpu.R[15], m.cpu.exceptionBase + 0x18 + 4);
    }
}

TEST(ArmCpu, IrqFromThumbReturnsPastTheInterruptedInstruction) {
    Machine m(1, Mode_SYS);
    m.cpu.CPSR &= ~kCpsrIrqDisable;
    m.Thumb({0x2001, 0x2102});
    m.cpu.irqLine = 1;
    m.Run(); // MOV r0, #1 then the interrupt
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_IRQ));
    EXPECT_TRUE(m.cpu.R_IRQ[2] & kCpsrThumb);
    // SUBS PC, LR, #4 returns to the next halfword.
    EXPECT_EQ(m.cpu.R[14] - 4, kCode + 2);
}

TEST(ArmCpu, RestoreCpsrUnderUserModeKeepsTheCpsr) {
    Machine m(0, Mode_USR);
    u32 cpsr = m.cpu.CPSR;
    m.cpu.RestoreCpsr();
    EXPECT_EQ(m.cpu.CPSR, cpsr | 0x10);
    SetMode(m.cpu, Mode_SYS);
    m.cpu.CPSR = 0x0F; // no SPSR here either; bit 4 is forced on
    m.cpu.RestoreCpsr();
    EXPECT_EQ(m.cpu.CPSR, 0x1Fu);
}

TEST(ArmCpu, ExceptionReturnRestoresModeAndState) {
    Machine m(0, Mode_SVC);
    m.cpu.R_SVC[2] = 0x3F | 0x20000000; // SYS, Thumb, C
    m.cpu.R[14] = kData + 1;
    m.Arm({0xE1B0F00E}); // MOVS PC, LR
    m.Run();
    EXPECT_EQ(m.cpu.CPSR, 0x2000003Fu);
    EXPECT_EQ(m.cpu.R[15], kData + 2);
}

TEST(ArmCpu, ExecuteOneNeverStopsAtTheTargetAndAddsItsCycles) {
    Machine m(0);
    for (auto& e : m.con->arm9MemTimings) std::memset(e, 2, sizeof(e));
    m.con->arm9.UpdateRegionTimings(0, kPageCount);
    m.Arm({0xE1A00000, 0xE1A00000, 0xE1A00000});
    m.con->arm9Target = 0;
    m.con->arm9Timestamp = 100;
    m.Run(2);
    EXPECT_EQ(m.cpu.R[15], kCode + 12);
    EXPECT_EQ(m.con->arm9Timestamp, 100u + 2 * 4); // 2 << clock shift each
    EXPECT_EQ(m.cpu.cycles, 0);
}

TEST(ArmCpu, ConditionFifteenBlxImmediateOnlyOnArm9) {
    // 0xFB000000: BLX with H = 1, offset 0: A + 8 + 2 in Thumb state.
    Machine nine(0);
    nine.Arm({0xFB000000});
    nine.Run();
    EXPECT_EQ(NextPc(nine.cpu), kCode + 10);
    EXPECT_TRUE(nine.cpu.CPSR & kCpsrThumb);
    EXPECT_EQ(nine.cpu.R[14], kCode + 4);

    Machine seven(1);
    seven.Arm({0xFA000000, 0xE1A00000});
    seven.Run();
    EXPECT_EQ(NextPc(seven.cpu), kCode + 4);
    EXPECT_FALSE(seven.cpu.CPSR & kCpsrThumb);
}

TEST(ArmCpu, ConditionAlwaysIgnoresFlagsAndNeverIsSkipped) {
    Machine m(1);
    m.SetFlags(0);
    m.Arm({0xE3A00001, 0xF3A01001, 0x03A02001}); // MOV r0, #1; MOVNV r1, #1; MOVEQ r2, #1
    m.Run(3);
    EXPECT_EQ(m.cpu.R[0], 1u);
    EXPECT_EQ(m.cpu.R[1], 0u);
    EXPECT_EQ(m.cpu.R[2], 0u);
}

TEST(ArmCpu, HaltedArm9WaitsForAPendingInterrupt) {
    Machine m(0, Mode_SYS);
    m.cpu.CPSR &= ~kCpsrIrqDisable;
    m.Arm({0xE1A00000});
    m.cpu.halted = 1;
    m.con->arm9Timestamp = 10;
    m.con->arm9Target = 500;
    m.con->arm9.Execute();
    EXPECT_EQ(m.con->arm9Timestamp, 500u);
    EXPECT_EQ(m.cpu.halted, 1);

    m.con->IME[0] = 1;
    m.con->IE[0] = m.con->IF[0] = 1;
    m.con->arm9Target = 501;
    m.con->arm9.Execute();
    EXPECT_EQ(m.cpu.halted, 0);
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_IRQ));
}

// A halted ARM7 wakes on an enabled request whatever IME says, and takes the
// interrupt only when IME allows it.
TEST(ArmCpu, HaltedArm7WakesWithoutImeButTakesNoInterrupt) {
    Machine m(1, Mode_SYS);
    m.cpu.CPSR &= ~kCpsrIrqDisable;
    m.Arm({0xE3A00001});
    m.cpu.halted = 1;
    m.con->IME[1] = 0;
    m.con->IE[1] = m.con->IF[1] = 1u << 16;
    m.con->arm7Target = m.con->arm7Timestamp + 1;
    m.con->arm7.Execute();
    EXPECT_EQ(m.cpu.halted, 0);
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_SYS));
    EXPECT_EQ(m.cpu.R[0], 1u);
}

TEST(ArmCpu, FillPipelineRefetchesForTheCurrentPc) {
    for (int num : {0, 1}) {
        Machine m(num);
        m.Arm({0x11111111, 0x22222222});
        m.con->Put32(kCode, {0x33333333, 0x44444444});
        m.cpu.FillPipeline();
        EXPECT_EQ(m.cpu.nextInstr[0], 0x33333333u) << num;
        EXPECT_EQ(m.cpu.nextInstr[1], 0x44444444u) << num;
        m.con->Put16(kCode, {0x2001, 0x2102, 0x2203});
        m.Jump(kCode + 2 + 1);
        m.con->Put16(kCode, {0x2004, 0x2105, 0x2206});
        m.cpu.FillPipeline();
        EXPECT_EQ(m.cpu.nextInstr[0] & 0xFFFF, 0x2105u) << num;
        EXPECT_EQ(m.cpu.nextInstr[1] & 0xFFFF, 0x2206u) << num;
    }
}

TEST(ArmCpu, WaitForInterruptLeavesTheSliceAtTheTarget) {
    Machine m(0);
    m.Arm({0xEE070F90, 0xE3A00001}); // MCR p15, 0, r0, c7, c0, 4; MOV r0, #1
    m.cpu.R[0] = 0;
    m.con->arm9Timestamp = 0;
    m.con->arm9Target = 1000;
    m.con->arm9.Execute();
    EXPECT_EQ(m.cpu.halted, 1);
    EXPECT_EQ(m.con->arm9Timestamp, 1000u);
    EXPECT_EQ(m.cpu.R[0], 0u);
}

TEST(ArmCpu, PausedStateIsClearedByTheNextExecute) {
    Machine m(1);
    m.Arm({0xE3A00001});
    m.cpu.halted = 2;
    m.con->arm7Target = m.con->arm7Timestamp + 1;
    m.con->arm7.Execute();
    EXPECT_EQ(m.cpu.halted, 0);
    EXPECT_EQ(m.cpu.R[0], 1u);
}

// Every ARM9 page at N 9 and S 2 for 32-bit accesses (18 and 4 at the
// doubled clock).
void Arm9SlowBus(Machine& m) {
    for (auto& e : m.con->arm9MemTimings) {
        const u8 t[8] = {8, 1, 9, 2, 8, 1, 9, 2};
        std::memcpy(e, t, 8);
    }
    m.con->arm9.UpdateRegionTimings(0, kPageCount);
}

// ARM9: c = code cycles of the fetch, d = data cycles; loads and stores cost
// max(c, d, c + d - 6).
TEST(ArmCpu, Arm9CycleAccounting) {
    Machine m(0);
    Arm9SlowBus(m);
    m.cpu.R[1] = kData;
    m.cpu.R[2] = 3;
    // ADD; ADD by register; LDR; STR; MUL; MULS.
    m.Arm({0xE2800001, 0xE0800211, 0xE5910000, 0xE5810000, 0xE0000291, 0xE0100291});
    u32 c = 9 << 1, d = 9 << 1;
    EXPECT_EQ(m.Cost(), c);
    EXPECT_EQ(m.Cost(), c + 1);
    EXPECT_EQ(m.Cost(), std::max(c + d - 6, d));
    EXPECT_EQ(m.Cost(), std::max(c + d - 6, d));
    EXPECT_EQ(m.Cost(), c + 1);
    EXPECT_EQ(m.Cost(), c + 3);
}

// A load of PC charges its data with the code of where it lands: a Thumb
// target at a word's start sits in that word's free second halfword.
TEST(ArmCpu, Arm9LoadOfPcChargesTheCodeWhereItLands) {
    const struct {
        const char* name;
        bool thumb;
        u32 target;
        u64 cost;
    } cases[] = {
        // c = d = 18; one fetch per word of the jump, then max(c, d, c + d - 6).
        {"LDM to ARM", false, kCode + 0x40, 2 * 18 + 30},
        {"LDM to Thumb at a word", false, kCode + 0x41, 18 + 18},
        {"LDM to Thumb mid-word", false, kCode + 0x43, 2 * 18 + 30},
        {"POP to ARM", true, kCode + 0x40, 2 * 18 + 30},
        {"POP to Thumb at a word", true, kCode + 0x41, 18 + 18},
        {"POP to Thumb mid-word", true, kCode + 0x43, 2 * 18 + 30},
    };
    for (const auto& c : cases) {
        Machine m(0);
        Arm9SlowBus(m);
        m.con->Put32(kData, {c.target});
        m.cpu.R[1] = m.cpu.R[13] = kData;
        if (c.thumb)
            m.Thumb({0xBD00}); // POP {pc}
        else
            m.Arm({0xE8918000}); // LDMIA r1, {pc}
        EXPECT_EQ(m.Cost(), c.cost) << c.name;
        EXPECT_EQ(NextPc(m.cpu), c.target & ~1u) << c.name;
    }
}

// A write of PC that is no jump (MUL here) leaves R15 as written: in ARM
// state bit 1 may be set. Every instruction after it still fetches, and pays
// for, a whole word; for free, the ARM9 ran for ever without its clock moving.
TEST(ArmCpu, Arm9UnalignedArmPcStillPaysForWholeWords) {
    Machine m(0);
    m.cpu.R[1] = kCode + 0x12;
    m.cpu.R[2] = 1;
    m.Arm({0xE00F0291});                                  // MUL pc, r1, r2
    m.con->Put32(kCode + 0x14, {0xE3A03001, 0xE3A04002}); // MOV r3, #1; MOV r4, #2
    m.Run();
    ASSERT_EQ(m.cpu.R[15], kCode + 0x12);
    ASSERT_FALSE(m.cpu.CPSR & kCpsrThumb);
    // Two words already in the pipeline, then the two fetched after the MUL.
    for (int i = 0; i < 4; i++) EXPECT_EQ(m.Cost(), 2u) << i; // one bus cycle at the doubled clock
    EXPECT_EQ(m.cpu.R[3], 1u);
    EXPECT_EQ(m.cpu.R[4], 2u);
}

TEST(ArmCpu, Arm7CycleAccounting) {
    Machine m(1);
    // Code and data in main RAM (region 2): 16-bit N 8, S 1; 32-bit N 9, S 2.
    for (u32 b = kRamBase >> 15; b < (kRamBase + kRamSize) >> 15; b++) {
        const u8 t[4] = {8, 1, 9, 2};
        std::memcpy(m.con->arm7MemTimings[b], t, 4);
    }
    m.cpu.R[1] = kData;
    m.cpu.R[2] = 0xFFFFFF80; // signed 8-bit multiplier
    m.cpu.R[3] = 0x100;
    // ADD; LDR; STR; MUL by r2; MUL by r3; UMULL by r2.
    m.Arm({0xE2800001, 0xE5910000, 0xE5810000, 0xE0000291, 0xE0000391, 0xE0854291});
    EXPECT_EQ(m.Cost(), 2u);      // sequential 32-bit code
    EXPECT_EQ(m.Cost(), 9u + 9u); // both in main RAM: c + d
    EXPECT_EQ(m.Cost(), 9u + 9u);
    EXPECT_EQ(m.Cost(), 9u + 1u); // one internal cycle
    EXPECT_EQ(m.Cost(), 9u + 2u);
    EXPECT_EQ(m.Cost(), 9u + 5u); // unsigned test: 0xFFFFFF80 is large
}

TEST(ArmCpu, DataAbortEntersAbortModeAndSkipsTheLoad) {
    Machine m(0, Mode_SYS);
    m.con->arm9.Cp15Write(0x502, 0x0); // no data access in region 0
    m.con->arm9.Cp15Write(0x503, 0x3);
    m.con->arm9.Cp15Write(0x600, 0x3F); // region 0: everything
    m.con->arm9.Cp15Write(0x100, m.con->arm9.cp15Control | 1);
    m.cpu.R[0] = 0x1234;
    m.cpu.R[1] = kData;
    m.Arm({0xE5910000}); // LDR r0, [r1]
    u32 old = m.cpu.CPSR;
    m.Run();
    EXPECT_EQ(m.cpu.R[0], 0x1234u);
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_ABT));
    EXPECT_EQ(m.cpu.R_ABT[2], old);
    EXPECT_EQ(m.cpu.R[14], kCode + 8);
    EXPECT_EQ(m.cpu.R[15], m.cpu.exceptionBase + 0x10 + 4);
}

TEST(ArmCpu, PrefetchAbortIntoANonExecutableVectorStopsTheConsole) {
    Machine m(0, Mode_SYS);
    m.con->running = true;
    m.con->arm9.Cp15Write(0x502, 0x3);
    m.con->arm9.Cp15Write(0x503, 0x0); // nothing executable
    m.con->arm9.Cp15Write(0x600, 0x3F);
    m.con->arm9.Cp15Write(0x100, m.con->arm9.cp15Control | 1);
    m.cpu.JumpTo(kCode);
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_ABT));
    EXPECT_FALSE(m.con->running);
}

TEST(ArmCpu, PrefetchAbortTakesTheVectorWhenItIsExecutable) {
    Machine m(0, Mode_SYS);
    m.con->arm9.Cp15Write(0x502, 0x33);
    m.con->arm9.Cp15Write(0x503, 0x30); // region 1 executable only
    m.con->arm9.Cp15Write(0x600, 0x3F);
    m.con->arm9.Cp15Write(0x610, 0xFFFF0000 | (15 << 1) | 1); // 64 KiB at the vectors
    m.con->arm9.Cp15Write(0x100, m.con->arm9.cp15Control | 1);
    m.cpu.JumpTo(kCode);
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_ABT));
    EXPECT_EQ(m.cpu.R[15], 0xFFFF000Cu + 4);
}

// BLX into a page that may not execute: the link belongs to the calling mode
// and the abort's R14 to the abort.
TEST(ArmCpu, AbortedBranchWithLinkKeepsBothLinkRegisters) {
    Machine m(0, Mode_SVC);
    m.con->arm9.Cp15Write(0x502, 0x333);
    m.con->arm9.Cp15Write(0x503, 0x330); // regions 1 and 2 executable
    m.con->arm9.Cp15Write(0x600, 0x3F);
    m.con->arm9.Cp15Write(0x610, 0xFFFF0000 | (15 << 1) | 1);
    m.con->arm9.Cp15Write(0x620, kCode | (11 << 1) | 1);
    m.con->arm9.Cp15Write(0x100, m.con->arm9.cp15Control | 1);
    m.cpu.R[0] = kData;
    m.Arm({0xE12FFF30}); // BLX r0
    m.Run();
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_ABT));
    EXPECT_EQ(m.cpu.R[14], kData + 4);
    EXPECT_EQ(m.cpu.R_SVC[1], kCode + 4);
}

TEST(ArmCpu, SavestateRoundTripRebuildsTheDerivedState) {
    Machine m(0, Mode_USR);
    ARMv5& a9 = m.con->arm9;
    a9.Cp15Write(0x910, 0x027C000A);
    a9.Cp15Write(0x100, a9.cp15Control | (1u << 16));
    m.cpu.DataWrite32(0x027C0010, 0xDA7A);
    a9.Cp15Write(0x502, 0x36);
    a9.Cp15Write(0x503, 0x33);
    a9.Cp15Write(0x600, 0x3F);
    a9.Cp15Write(0x610, kRamBase | (21 << 1) | 1);
    a9.Cp15Write(0x100, a9.cp15Control | 1);
    m.Jump(kCode);
    for (u32 i = 0; i < 15; i++) m.cpu.R[i] = 0x100 + i;
    m.cpu.R_IRQ[2] = 0x1F;
    m.cpu.CPSR |= 0xF0000000;
    m.con->arm7.JumpTo(kCode + 1);
    ASSERT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_USR));

    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 1 << 20));
    m.con->arm9.DoSavestate(&save);
    m.con->arm7.DoSavestate(&save);
    SavestateFinish(&save);
    ASSERT_FALSE(save.error);
    std::vector<u8> image(save.buffer, save.buffer + save.position);
    SavestateDestroy(&save);

    Machine k(0);
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, image.data(), u32(image.size()), false));
    k.con->arm9.DoSavestate(&load);
    k.con->arm7.DoSavestate(&load);
    ASSERT_FALSE(load.error);
    ARMv5& b9 = k.con->arm9;
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(b9.R[i], m.cpu.R[i]) << i;
    EXPECT_EQ(b9.CPSR, m.cpu.CPSR);
    EXPECT_EQ(b9.R_IRQ[2], 0x1Fu);
    EXPECT_EQ(b9.nextInstr[0], a9.nextInstr[0]);
    EXPECT_EQ(b9.dtcmBase, 0x027C0000u);
    u32 v = 0;
    b9.DataRead32(0x027C0010, &v);
    EXPECT_EQ(v, 0xDA7Au);
    EXPECT_EQ(b9.currentMap, b9.userMap.get()); // user mode
    EXPECT_EQ(b9.userMap[kRamBase >> 12], a9.userMap[kRamBase >> 12]);
    EXPECT_EQ(b9.privilegedMap[0], a9.privilegedMap[0]);
    EXPECT_EQ(b9.codeMem, k.con->ram.data());
    EXPECT_EQ(k.con->arm7.codeRegion, kCode >> 24);
    EXPECT_EQ(k.con->arm7.codeCycles, s32(kCode >> 15));
    EXPECT_TRUE(k.con->arm7.CPSR & kCpsrThumb);
}

// A state holds the running cycle count as the CPU had it mid-slice; a
// damaged one whose count would overflow on the next instruction (or is
// negative) is refused.
TEST(ArmCpu, SavedCycleCountLoadsOnlyInRange) {
    struct Case {
        s32 count;
        bool loads;
    } const cases[] = {
        {0, true},           {1234, true}, {ARM::kMaxSavedCycles, true}, {ARM::kMaxSavedCycles + 1, false},
        {0x7FFFFFF9, false}, {-1, false}};
    for (int num : {0, 1}) {
        for (const Case& c : cases) {
            auto con = MakeConsole();
            ARM& cpu = Cpu(*con, num);
            cpu.cycles = c.count;
            Savestate saved;
            ASSERT_TRUE(SavestateCreate(&saved, 4096));
            cpu.DoSavestate(&saved);
            SavestateFinish(&saved);
            cpu.cycles = 7;
            Savestate load;
            ASSERT_TRUE(SavestateOpen(&load, saved.buffer, saved.position, false));
            cpu.DoSavestate(&load);
            EXPECT_EQ(!load.error, c.loads) << "CPU " << num << ", count " << c.count;
            if (c.loads) {
                EXPECT_EQ(cpu.cycles, c.count) << "CPU " << num;
            }
            SavestateDestroy(&saved);
        }
    }
}

} // namespace
} // namespace arm_cpu_test
} // namespace ArmTest
