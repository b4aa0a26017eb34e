// Interpreter behaviour that the differential tests cannot check against
// qemu: the console's own answers for unaligned accesses, PC as an operand,
// block-transfer corners, the ARM9/ARM7 differences and the exception-entry
// instructions.
#include <gtest/gtest.h>

#include "core/tests/arm_machine.h"

namespace ArmTest {
namespace arm_interp_test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// ---- Data processing -------------------------------------------------------

TEST(ArmAlu, PcAsOperandOfARegisterShift) {
    Machine m(1);
    m.cpu.R[1] = 0;
    m.cpu.R[2] = 0;
    m.Arm({0xE081021F, 0xE08F3211}); // ADD r0, r1, pc, lsl r2; ADD r3, pc, r1, lsl r2
    m.Run(2);
    EXPECT_EQ(m.cpu.R[0], kCode + 12);    // Rm: address + 12
    EXPECT_EQ(m.cpu.R[3], kCode + 4 + 8); // Rn: address + 8
}

struct ShiftCase {
    const char* name;
    u32 instr, rm, rs, carryIn;
    u32 result, carryOut;
};

// MOVS r0, r1, <shift>: values and the shifter carry at the boundaries.
TEST(ArmAlu, ShifterBoundaries) {
    const ShiftCase cases[] = {
        {"lsr #0 means 32", 0xE1B00021, 0x80000001, 0, 0, 0, 1},
        {"ror #0 is rrx", 0xE1B00061, 0x00000003, 0, 1, 0x80000001, 1},
        {"lsl by 32", 0xE1B00211, 0x00000001, 32, 0, 0, 1},
        {"lsl by 33", 0xE1B00211, 0xFFFFFFFF, 33, 1, 0, 0},
        {"lsl by 0 keeps carry", 0xE1B00211, 0x12345678, 256, 1, 0x12345678, 1},
        {"lsr by 32", 0xE1B00231, 0x80000000, 32, 0, 0, 1},
        {"asr by 40", 0xE1B00251, 0x80000000, 40, 0, 0xFFFFFFFF, 1},
        {"ror by 32", 0xE1B00271, 0x80000001, 32, 0, 0x80000001, 1},
        {"ror by 4", 0xE1B00271, 0x0000001F, 4, 0, 0xF0000001, 1},
    };
    for (const ShiftCase& c : cases) {
        Machine m(0);
        m.cpu.R[1] = c.rm;
        m.cpu.R[2] = c.rs;
        m.SetFlags(c.carryIn ? C : 0);
        m.Arm({c.instr});
        m.Run();
        EXPECT_EQ(m.cpu.R[0], c.result) << c.name;
        EXPECT_EQ((m.Flags() & C) != 0, c.carryOut != 0) << c.name;
    }
}

TEST(ArmAlu, ImmediateRotateDecidesTheCarry) {
    Machine m(0);
    m.cpu.R[1] = 0xFFFFFFFF;
    m.SetFlags(C);
    m.Arm({0xE21100FF, 0xE2110102}); // ANDS r0, r1, #0xFF; ANDS r0, r1, #0x80000000
    m.Run();
    EXPECT_EQ(m.Flags() & C, C);
    m.SetFlags(0);
    m.Run();
    EXPECT_EQ(m.cpu.R[0], 0x80000000u);
    EXPECT_EQ(m.Flags(), N | C);
}

TEST(ArmAlu, CarryArithmeticCorners) {
    Machine m(0);
    m.cpu.R[1] = 0xFFFFFFFF;
    m.cpu.R[2] = 0;
    m.SetFlags(C);
    m.Arm({0xE0B10002, 0xE0D20002}); // ADCS r0, r1, r2; SBCS r0, r2, r2
    m.Run();
    EXPECT_EQ(m.cpu.R[0], 0u);
    EXPECT_EQ(m.Flags(), Z | C);
    m.SetFlags(0);
    m.Run();
    EXPECT_EQ(m.cpu.R[0], 0xFFFFFFFFu);
    EXPECT_EQ(m.Flags(), N);
}

TEST(ArmAlu, TestOperationsIgnoreADestinationOfPc) {
    Machine m(1);
    m.cpu.R[0] = m.cpu.R[1] = 5;
    m.Arm({0xE150F001, 0xE3A02001}); // CMP r0, r1 with Rd = 15; MOV r2, #1
    m.Run(2);
    EXPECT_EQ(m.Flags(), Z | C);
    EXPECT_EQ(m.cpu.R[2], 1u);
}

TEST(ArmAlu, MovToPcStaysInArmState) {
    for (int num : {0, 1}) {
        Machine m(num);
        m.cpu.R[14] = kData + 3;
        m.Arm({0xE1A0F00E}); // MOV pc, lr
        m.Run();
        EXPECT_EQ(NextPc(m.cpu), kData) << num;
        EXPECT_FALSE(m.cpu.CPSR & kCpsrThumb);
    }
}

// The debug-message marker: MOV R12, R12, a branch over the text, the tag
// 0x6464, one more halfword, then the text. Printed through the log at the
// debug level, so the test turns verbose logging on.
struct MarkerCase {
    const char* name;
    int num;
    bool thumb;
    u32 mov, branch, tag;
    bool prints;
};

TEST(ArmAlu, DebugMessageMarker) {
    const MarkerCase cases[] = {
        {"arm9 arm", 0, false, 0xE1A0C00C, 0xEA000002, 0x00006464, true},
        {"arm7 arm", 1, false, 0xE1A0C00C, 0xEA000002, 0x00006464, true},
        {"other tag", 0, false, 0xE1A0C00C, 0xEA000002, 0x00006465, false},
        {"no branch", 1, false, 0xE1A0C00C, 0xE1A00000, 0x00006464, false},
        {"movs", 0, false, 0xE1B0C00C, 0xEA000002, 0x00006464, false},
        {"conditional", 1, false, 0x01A0C00C, 0xEA000002, 0x00006464, false},
        {"arm9 thumb", 0, true, 0x46E4, 0xE004, 0x6464, true},
        {"arm7 thumb", 1, true, 0x46E4, 0xE004, 0x6464, true},
        {"thumb other tag", 1, true, 0x46E4, 0xE004, 0x6400, false},
    };
    setenv("REF_VERBOSE", "1", 1);
    for (const MarkerCase& c : cases) {
        Machine m(c.num);
        m.SetFlags(Z); // the conditional MOV (EQ) runs, and still does not print
        m.cpu.R[0] = 0x1234;
        u32 text = c.thumb ? kCode + 8 : kCode + 12;
        if (c.thumb) {
            m.con->Put16(kCode, {u16(c.mov), u16(c.branch), u16(c.tag), 0});
        } else {
            m.con->Put32(kCode, {c.mov, c.branch, c.tag});
        }
        const char msg[] = "r0=%r0%";
        for (u32 i = 0; i < sizeof(msg); i++) m.con->Store<u8>(text + i, u8(msg[i]));
        m.Jump(kCode | c.thumb);
        ::testing::internal::CaptureStderr();
        m.Run();
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, c.prints ? "r0=00001234\n" : "") << c.name;
    }
    unsetenv("REF_VERBOSE");
}

// ---- Multiplies, saturation, CLZ ------------------------------------------

TEST(ArmMultiply, FlagsDifferBetweenTheCpus) {
    for (int num : {0, 1}) {
        Machine m(num);
        m.cpu.R[1] = 0;
        m.cpu.R[2] = 7;
        m.SetFlags(N | C | V);
        m.Arm({0xE0100291}); // MULS r0, r1, r2
        m.Run();
        EXPECT_EQ(m.Flags(), Z | V | (num == 0 ? C : 0)) << num;
    }
}

TEST(ArmMultiply, LongMultiplyIntoOneRegisterKeepsTheHighWord) {
    Machine m(0);
    m.cpu.R[1] = 0x80000000;
    m.cpu.R[2] = 4;
    m.Arm({0xE0800291}); // UMULL r0, r0, r1, r2
    m.Run();
    EXPECT_EQ(m.cpu.R[0], 2u);
}

TEST(ArmMultiply, Arm7MultiplyCyclesFollowTheMultiplier) {
    struct Case {
        u32 instr, rs;
        u64 internal;
    };
    // clang-format off
    const Case cases[] = {
        {0xE0000291, 0xFFFFFF80, 1}, {0xE0000291, 0x00000100, 2}, {0xE0000291, 0x00800000, 4},
        {0xE0000291, 0x00000080, 2},  // bit 7 set: not a signed 8-bit value
        {0xE0203291, 0xFFFF8000, 3},  // MLA: one more
        {0xE0854291, 0xFFFFFF80, 5}, {0xE0854291, 0x000000FF, 2},  // UMULL: unsigned
    };
    // clang-format on
    for (const Case& c : cases) {
        Machine m(1);
        m.cpu.R[2] = c.rs;
        m.Arm({c.instr});
        // Code cycles are 1 (nonsequential 32-bit) on the flat test console.
        EXPECT_EQ(m.Cost(), 1 + c.internal) << std::hex << c.instr << " " << c.rs;
    }
}

TEST(ArmMultiply, SaturationAndTheStickyQFlag) {
    struct Case {
        const char* name;
        u32 instr, r1, r2, r3;
        u32 result;
        bool q;
    };
    const Case cases[] = {
        {"smlabb overflows", 0xE1003281, 1, 1, 0x7FFFFFFF, 0x80000000, true},
        {"qdadd doubling saturates", 0xE1420051, 0, 0x40000000, 0, 0x7FFFFFFF, true},
        {"qsub saturates low", 0xE1220051, 0x80000000, 1, 0, 0x80000000, true},
        {"qadd fits", 0xE1020051, 1, 2, 0, 3, false},
    };
    for (const Case& c : cases) {
        Machine m(0);
        m.cpu.R[1] = c.r1;
        m.cpu.R[2] = c.r2;
        m.cpu.R[3] = c.r3;
        m.Arm({c.instr, 0xE1054051}); // then QADD r4, r1, r5 (no overflow)
        m.cpu.R[5] = 0;
        m.Run(2);
        EXPECT_EQ(m.cpu.R[0], c.result) << c.name;
        EXPECT_EQ((m.cpu.CPSR & kCpsrQ) != 0, c.q) << c.name;
    }
}

TEST(ArmMultiply, ClzCounts) {
    for (auto [value, count] : {std::pair<u32, u32>{0, 32}, {0x80000000, 0}, {1, 31}, {0x00010000, 15}}) {
        Machine m(0);
        m.cpu.R[1] = value;
        m.Arm({0xE16F0F11});
        m.Run();
        EXPECT_EQ(m.cpu.R[0], count) << value;
    }
}

TEST(ArmMultiply, Arm7IgnoresDspMultipliesAndRejectsClzAndQ) {
    for (u32 instr : {0xE1600281u, 0xE1443281u, 0xE1003281u}) { // SMULBB, SMLALBB, SMLABB
        Machine m(1);
        m.cpu.R[0] = m.cpu.R[3] = m.cpu.R[4] = 0x55;
        m.cpu.R[1] = m.cpu.R[2] = 3;
        // A one-cycle slice runs on to the MOV, which alone costs that cycle.
        m.Arm({instr, 0xE3A09001}); // ...; MOV r9, #1
        u64 cost = m.Cost();
        EXPECT_EQ(m.cpu.R[9], 1u);
        EXPECT_EQ(m.cpu.R[0], 0x55u);
        EXPECT_EQ(m.cpu.R[3], 0x55u);
        EXPECT_EQ(m.cpu.R[4], 0x55u);
        EXPECT_EQ(cost, 1u) << std::hex << instr;
    }
    for (u32 instr : {0xE16F0F11u, 0xE1020051u}) { // CLZ, QADD
        Machine m(1);
        m.Arm({instr});
        m.Run();
        EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_UND)) << std::hex << instr;
        EXPECT_EQ(m.cpu.R[14], kCode + 4);
    }
}

// ---- Single and halfword transfers ------------------------------------------

TEST(ArmTransfer, UnalignedLoadsRotateOrAlign) {
    for (int num : {0, 1}) {
        Machine m(num);
        m.con->Put32(kData, {0x44332211, 0x88776655});
        m.cpu.R[1] = kData + 1;
        m.cpu.R[5] = kData + 3;
        // LDR r0, [r1]; LDRH r2, [r1]; LDRSH r3, [r5]; SWP r4, r6, [r1]
        m.Arm({0xE5910000, 0xE1D120B0, 0xE1D530F0, 0xE1014096});
        m.cpu.R[6] = 0xAABBCCDD;
        m.Run(4);
        EXPECT_EQ(m.cpu.R[0], 0x11443322u) << num;
        EXPECT_EQ(m.cpu.R[2], 0x2211u) << num;
        EXPECT_EQ(m.cpu.R[3], 0x00004433u) << num;
        EXPECT_EQ(m.cpu.R[4], 0x11443322u) << num;
        EXPECT_EQ(m.Mem32(kData), 0xAABBCCDDu) << num;
    }
}

TEST(ArmTransfer, StoredPcValues) {
    Machine m(0);
    m.cpu.R[1] = kData;
    m.Arm({0xE581F000, 0xE5C1F004, 0xE1C1F0B8}); // STR pc, [r1]; STRB pc, [r1, #4]; STRH pc, [r1, #8]
    m.Run(3);
    EXPECT_EQ(m.Mem32(kData), kCode + 12);
    EXPECT_EQ(m.Mem32(kData + 4), (kCode + 4 + 8) & 0xFF);
    EXPECT_EQ(m.Mem32(kData + 8), (kCode + 8 + 8) & 0xFFFF);
}

TEST(ArmTransfer, LoadOfPcInterworksOnlyOnArm9) {
    for (int num : {0, 1}) {
        Machine m(num);
        m.con->Put32(kData, {kData + 0x101});
        m.cpu.R[1] = kData;
        m.Arm({0xE591F000}); // LDR pc, [r1]
        m.Run();
        EXPECT_EQ(bool(m.cpu.CPSR & kCpsrThumb), num == 0) << num;
        EXPECT_EQ(NextPc(m.cpu), num == 0 ? kData + 0x100 : kData + 0x100) << num;
    }
}

TEST(ArmTransfer, LoadedValueWinsOverWriteBack) {
    Machine m(1);
    m.con->Put32(kData, {0x11112222, 0x33334444});
    m.cpu.R[0] = kData;
    m.cpu.R[1] = kData;
    m.Arm({0xE4900004, 0xE1F110B2}); // LDR r0, [r0], #4; LDRH r1, [r1, #2]!
    m.Run(2);
    EXPECT_EQ(m.cpu.R[0], 0x11112222u);
    EXPECT_EQ(m.cpu.R[1], 0x1111u);
}

TEST(ArmTransfer, ByteAndHalfwordLoadsIntoPcAreReported) {
    Machine m(1);
    m.con->Put32(kData, {0x000000F0});
    m.cpu.R[1] = kData;
    m.Arm({0xE5D1F000}); // LDRB pc, [r1]
    CaptureStdout();
    m.Run();
    EXPECT_EQ(GetCapturedStdout(), "!! LDRB PC 000000F0\n");
    EXPECT_EQ(m.cpu.R[15], 0xF0u);
}

TEST(ArmTransfer, DoublewordWithAnOddRegister) {
    Machine m(0);
    m.con->Put32(kData, {1, 2});
    m.cpu.R[2] = kData;
    m.Arm({0xE1C210D0}); // LDRD r1, [r2]: encodes an odd register
    CaptureStdout();
    m.Run();
    EXPECT_EQ(GetCapturedStdout(), "!! MISALIGNED LDRD 1\n");
    EXPECT_EQ(m.cpu.R[0], 1u);
    EXPECT_EQ(m.cpu.R[1], 2u);

    Machine seven(1);
    seven.con->Put32(kData, {1, 2});
    seven.cpu.R[2] = kData;
    seven.cpu.R[0] = seven.cpu.R[1] = 9;
    seven.Arm({0xE1C200D0, 0xE1C200F8, 0xE3A09001}); // LDRD r0, [r2]; STRD r0, [r2, #8]; MOV r9, #1
    EXPECT_EQ(seven.Cost(), 1u);                     // the one-cycle slice runs through to the MOV
    EXPECT_EQ(seven.cpu.R[9], 1u);
    EXPECT_EQ(seven.cpu.R[0], 9u);
    EXPECT_EQ(seven.Mem32(kData + 8), 0u);
}

TEST(ArmTransfer, SwapOfOneRegister) {
    Machine m(1);
    m.con->Put32(kData, {0x1234});
    m.cpu.R[0] = 0x99;
    m.cpu.R[1] = kData;
    m.Arm({0xE1010090}); // SWP r0, r0, [r1]
    m.Run();
    EXPECT_EQ(m.cpu.R[0], 0x1234u);
    EXPECT_EQ(m.Mem32(kData), 0x99u);
}

// ---- Block transfers -------------------------------------------------------

struct BlockCase {
    const char* name;
    u32 instr;
    u32 r0, r1; // registers before
    u32 r0After9, r1After9, r0After7, r1After7;
};

TEST(ArmBlock, BaseInTheListDiffersBetweenTheCpus) {
    const BlockCase loads[] = {
        {"ldmia r0!, {r0, r1}", 0xE8B00003, kData, 0, kData + 8, 0xB1, 0xA0, 0xB1},
        {"ldmia r1!, {r0, r1}", 0xE8B10003, 0, kData, 0xA0, 0xB1, 0xA0, 0xB1},
    };
    for (const BlockCase& c : loads) {
        for (int num : {0, 1}) {
            Machine m(num);
            m.con->Put32(kData, {0xA0, 0xB1});
            m.cpu.R[0] = c.r0;
            m.cpu.R[1] = c.r1;
            m.Arm({c.instr});
            m.Run();
            EXPECT_EQ(m.cpu.R[0], num == 0 ? c.r0After9 : c.r0After7) << c.name << " on " << num;
            EXPECT_EQ(m.cpu.R[1], num == 0 ? c.r1After9 : c.r1After7) << c.name << " on " << num;
        }
    }
}

TEST(ArmBlock, StoredBaseRegister) {
    // The base register holds kData, the other 0x77; `slot` is the address
    // the base's own store lands at.
    struct Case {
        const char* name;
        u32 instr, baseReg, slot, stored9, stored7, baseAfter;
    };
    const Case cases[] = {
        {"stmia r1!, {r0, r1}", 0xE8A10003, 1, kData + 4, kData, kData + 4, kData + 8},
        {"stmdb r1!, {r0, r1}", 0xE9210003, 1, kData - 4, kData, kData - 4, kData - 8},
        {"stmia r1, {r0, r1}", 0xE8810003, 1, kData + 4, kData, kData, kData},
        {"stmib r1, {r0, r1}", 0xE9810003, 1, kData + 8, kData, kData, kData},
        {"stmdb r1, {r0, r1}", 0xE9010003, 1, kData - 4, kData, kData, kData},
        {"stmia r0!, {r0, r1}", 0xE8A00003, 0, kData, kData, kData, kData + 8},
        {"stmia r0, {r0, r1}", 0xE8800003, 0, kData, kData, kData, kData},
    };
    for (const Case& c : cases) {
        for (int num : {0, 1}) {
            Machine m(num);
            m.cpu.R[0] = 0x77;
            m.cpu.R[1] = 0x77;
            m.cpu.R[c.baseReg] = kData;
            m.Arm({c.instr});
            m.Run();
            EXPECT_EQ(m.Mem32(c.slot), num == 0 ? c.stored9 : c.stored7) << c.name << " on " << num;
            EXPECT_EQ(m.cpu.R[c.baseReg], c.baseAfter) << c.name << " on " << num;
        }
    }
}

TEST(ArmBlock, DecrementWriteBackHappensBeforeTheStores) {
    Machine m(0);
    m.cpu.R[13] = kData + 16;
    m.cpu.R[0] = 5;
    m.Arm({0xE92D0001}); // STMDB sp!, {r0}
    m.Run();
    EXPECT_EQ(m.cpu.R[13], kData + 12);
    EXPECT_EQ(m.Mem32(kData + 12), 5u);
}

TEST(ArmBlock, EmptyListsTouchNothing) {
    for (u32 instr : {0xE8B00000u, 0xE8A00000u}) { // LDMIA r0!, {}; STMIA r0!, {}
        Machine m(1);
        m.cpu.R[0] = kData;
        m.con->Put32(kData, {0x1234});
        m.Arm({instr});
        m.Run();
        EXPECT_EQ(m.cpu.R[0], kData);
        EXPECT_EQ(m.Mem32(kData), 0x1234u);
        EXPECT_EQ(NextPc(m.cpu), kCode + 4);
    }
}

TEST(ArmBlock, StoreOfPc) {
    Machine m(1);
    m.cpu.R[0] = kData;
    m.Arm({0xE8808000}); // STMIA r0, {pc}
    m.Run();
    EXPECT_EQ(m.Mem32(kData), kCode + 8);
}

TEST(ArmBlock, ExceptionReturnAndUserRegisters) {
    Machine m(0, Mode_IRQ);
    m.cpu.R_IRQ[2] = 0x3F; // SYS, Thumb
    m.cpu.R[13] = kData;
    m.con->Put32(kData, {0x42, kData + 0x41});
    m.Arm({0xE8FD8001}); // LDMFD sp!, {r0, pc}^
    m.Run();
    EXPECT_EQ(m.cpu.CPSR, 0x3Fu);
    EXPECT_EQ(m.cpu.R[0], 0x42u);
    EXPECT_EQ(NextPc(m.cpu), kData + 0x40);
    SetMode(m.cpu, Mode_IRQ);
    EXPECT_EQ(m.cpu.R[13], kData + 8);

    Machine u(1, Mode_SYS);
    u.cpu.R[13] = 0x1300;
    u.cpu.R[14] = 0x1400;
    SetMode(u.cpu, Mode_SVC);
    u.cpu.R[13] = kData;
    u.cpu.R[14] = 0xE14;
    u.cpu.R[0] = kData + 0x40;
    u.con->Put32(kData + 0x40, {0xA13, 0xA14});
    u.Arm({0xE94D2000, 0xE8D06000}); // STMDB sp, {sp}^; LDMIA r0, {sp, lr}^
    u.Run(2);
    EXPECT_EQ(u.Mem32(kData - 4), 0x1300u);
    EXPECT_EQ(u.cpu.R[13], kData);
    EXPECT_EQ(u.cpu.R[14], 0xE14u);
    SetMode(u.cpu, Mode_SYS);
    EXPECT_EQ(u.cpu.R[13], 0xA13u);
    EXPECT_EQ(u.cpu.R[14], 0xA14u);
}

TEST(ArmBlock, LoadOfPcInterworksOnlyOnArm9) {
    for (int num : {0, 1}) {
        Machine m(num);
        m.con->Put32(kData, {kData + 0x21});
        m.cpu.R[0] = kData;
        m.Arm({0xE8908000}); // LDMIA r0, {pc}
        m.Run();
        EXPECT_EQ(bool(m.cpu.CPSR & kCpsrThumb), num == 0) << num;
        EXPECT_EQ(NextPc(m.cpu), kData + 0x20) << num;
    }
}

// ---- Branches, status registers, coprocessors, SWI --------------------------

TEST(ArmBranch, LinksAndBlxRegister) {
    Machine m(0);
    m.Arm({0xEB000000}); // BL +0
    m.Run();
    EXPECT_EQ(m.cpu.R[14], kCode + 4);
    EXPECT_EQ(NextPc(m.cpu), kCode + 8);

    for (int num : {0, 1}) {
        Machine b(num);
        b.cpu.R[14] = kData;
        b.Arm({0xE12FFF3E}); // BLX lr
        b.Run();
        EXPECT_EQ(NextPc(b.cpu), kData) << num;
        EXPECT_EQ(b.cpu.R[14], kCode + 4) << num;
    }
}

TEST(ArmBranch, StatusRegisterTransfers) {
    struct Case {
        const char* name;
        u32 mode;
        u32 instr;
        u32 r0;
        u32 cpsrAfter;
    };
    const Case cases[] = {
        {"msr cpsr_c in usr is ignored", Mode_USR, 0xE321F01F, 0, 0x10},
        {"msr cpsr_c in svc enters sys", Mode_SVC, 0xE321F01F, 0, 0x1F},
        {"msr keeps the thumb bit", Mode_SVC, 0xE12FF000, 0xF000003F, 0xF000001F},
        {"msr forces mode bit 4", Mode_SVC, 0xE121F000, 0x02, 0x12},
    };
    for (const Case& c : cases) {
        Machine m(1, c.mode);
        m.cpu.CPSR = c.mode;
        m.cpu.R[0] = c.r0;
        m.Arm({c.instr});
        m.Run();
        EXPECT_EQ(m.cpu.CPSR, c.cpsrAfter) << c.name;
    }

    Machine s(0, Mode_SYS);
    s.Arm({0xE14F0000, 0xE16FF001}); // MRS r0, SPSR; MSR SPSR_fsxc, r1
    u32 cpsr = s.cpu.CPSR;
    s.Run(2);
    EXPECT_EQ(s.cpu.R[0], cpsr);
    EXPECT_EQ(s.cpu.CPSR, cpsr);
}

TEST(ArmBranch, CoprocessorAccessesThatNoCpuAccepts) {
    Machine nine(0);
    nine.Arm({0xEE000E10}); // MCR p14 on the ARM9
    nine.Run();
    EXPECT_EQ(nine.cpu.CPSR & 0x1F, u32(Mode_UND));

    Machine seven(1);
    seven.cpu.R[0] = 0x55;
    seven.Arm({0xEE000E10, 0xEE100E10}); // MCR p14, MRC p14 on the ARM7
    EXPECT_EQ(seven.Cost(), 1u + 2u);
    EXPECT_EQ(seven.Cost(), 1u + 3u);
    EXPECT_EQ(seven.cpu.R[0], 0x55u);
    EXPECT_EQ(seven.cpu.CPSR & 0x1F, u32(Mode_SVC));
}

TEST(ArmBranch, SoftwareInterrupts) {
    Machine m(0, Mode_SYS);
    u32 old = m.cpu.CPSR | kCpsrThumb;
    m.Thumb({0xDF05}); // SWI 5 in Thumb state
    m.Run();
    EXPECT_EQ(m.cpu.CPSR & 0xBF, 0x93u);
    EXPECT_EQ(m.cpu.R_SVC[2], old);
    EXPECT_EQ(m.cpu.R[14], kCode + 2);
    EXPECT_EQ(NextPc(m.cpu), 0xFFFF0008u);

    Machine a(1, Mode_SYS);
    a.Arm({0xEF000000});
    a.Run();
    EXPECT_EQ(a.cpu.R[14], kCode + 4);
    EXPECT_EQ(NextPc(a.cpu), 0x08u);
}

TEST(ArmBranch, UndefinedEncodingsOnBothCpus) {
    const u32 words[] = {
        0xE6000010, // register-offset transfer with bit 4 set
        0xE7F000F0,
        0xEC000000, // LDC / STC
        0xED900000,
        0xEE000000, // CDP
        0xE3000000, // hi 0x30
        0xE3400000, // hi 0x34
        0xE0400090, // multiply slot of hi 0x04
        0xE1200090, // multiply slot of hi 0x12
        0xE0A000B0, // halfword transfer, post-indexed with W set
        0xE1000010, // hi 0x10, lo 1
        0xEE100E10, // MRC p14: refused on the ARM9, accepted on the ARM7
    };
    for (int num : {0, 1}) {
        for (u32 w : words) {
            Machine m(num);
            m.Arm({w});
            m.Run();
            bool arm7Coprocessor14 = num == 1 && ((w >> 8) & 0xF) == 14 && (w & 0x0F000010) == 0x0E000010;
            EXPECT_EQ(m.cpu.CPSR & 0x1F, arm7Coprocessor14 ? u32(Mode_SVC) : u32(Mode_UND))
                << num << " " << std::hex << w;
        }
    }
}

// ---- Thumb -----------------------------------------------------------------

TEST(ThumbBranch, LongBranchWithLinkInTwoHalves) {
    // BL from kCode to kCode + 4 + 0x2000.
    Machine m(1);
    m.Thumb({0xF002, 0xF800});
    m.Run();
    EXPECT_EQ(m.cpu.R[14], kCode + 4 + 0x2000);
    m.Run();
    EXPECT_EQ(NextPc(m.cpu), kCode + 4 + 0x2000);
    EXPECT_EQ(m.cpu.R[14], (kCode + 4) | 1);
}

TEST(ThumbBranch, BlxSuffixOnEachCpu) {
    // Second half with bit 12 clear: BLX on the ARM9, BL on the ARM7.
    for (int num : {0, 1}) {
        Machine m(num);
        m.Thumb({0xF000, 0xE802});
        m.Run(2);
        EXPECT_EQ(bool(m.cpu.CPSR & kCpsrThumb), num == 1) << num;
        EXPECT_EQ(NextPc(m.cpu), num == 0 ? kCode + 4 + 4 : kCode + 4 + 4) << num;
    }
    Machine odd(0);
    odd.Thumb({0xF000, 0xE801});
    odd.Run(2);
    EXPECT_EQ(odd.cpu.CPSR & 0x1F, u32(Mode_UND));
}

TEST(ThumbBranch, BxPcFromAWordBoundary) {
    Machine m(0);
    m.Thumb({0x4778, 0x46C0}); // BX pc; NOP
    m.Run();
    EXPECT_FALSE(m.cpu.CPSR & kCpsrThumb);
    EXPECT_EQ(NextPc(m.cpu), kCode + 4);
}

TEST(ThumbBranch, BlxRegisterOnlyOnArm9) {
    Machine nine(0);
    nine.cpu.R[0] = kData;
    nine.Thumb({0x4780}); // BLX r0
    nine.Run();
    EXPECT_FALSE(nine.cpu.CPSR & kCpsrThumb);
    EXPECT_EQ(NextPc(nine.cpu), kData);
    EXPECT_EQ(nine.cpu.R[14], (kCode + 2) | 1);

    Machine seven(1);
    seven.cpu.R[0] = kData;
    seven.Thumb({0x4780, 0x2001}); // BLX r0; MOV r0, #1
    EXPECT_EQ(seven.Cost(), 1u);   // runs on to the MOV, which alone costs the cycle
    EXPECT_EQ(seven.cpu.R[0], 1u);
    EXPECT_EQ(NextPc(seven.cpu), kCode + 4);
    EXPECT_EQ(seven.cpu.R[14], 0u);
}

TEST(ThumbBranch, UndefinedHalfwordsOnBothCpus) {
    for (int num : {0, 1}) {
        for (u16 h : {u16(0xDE00), u16(0xBE00), u16(0xB100)}) {
            Machine m(num);
            m.Thumb({h});
            m.Run();
            EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_UND)) << num << " " << std::hex << h;
            EXPECT_EQ(m.cpu.R[14], kCode + 2);
        }
    }
}

TEST(ThumbAlu, HighRegisterWritesOfPcStayInThumb) {
    Machine m(0);
    m.cpu.R[0] = kData; // bit 0 clear
    m.Thumb({0x4687});  // MOV pc, r0
    m.Run();
    EXPECT_TRUE(m.cpu.CPSR & kCpsrThumb);
    EXPECT_EQ(NextPc(m.cpu), kData);

    Machine a(1);
    a.cpu.R[0] = 0x100;
    a.Thumb({0x4487}); // ADD pc, r0
    a.Run();
    EXPECT_TRUE(a.cpu.CPSR & kCpsrThumb);
    EXPECT_EQ(NextPc(a.cpu), kCode + 4 + 0x100);
}

TEST(ThumbAlu, FlagCorners) {
    struct Case {
        const char* name;
        u16 h;
        u32 r0, r1, flagsIn;
        u32 result, flags;
    };
    const Case cases[] = {
        {"lsr #0 means 32", 0x0808, 0, 0x80000000, 0, 0, Z | C},
        {"lsl #0 keeps carry", 0x0008, 0, 0x80000000, C | V, 0x80000000, N | C | V},
        {"neg 0", 0x4248, 9, 0, 0, 0, Z | C},
        {"neg min", 0x4248, 9, 0x80000000, 0, 0x80000000, N | V},
        {"mov #0", 0x2000, 9, 0, N | C | V, 0, Z | C | V},
    };
    for (const Case& c : cases) {
        Machine m(0);
        m.cpu.R[0] = c.r0;
        m.cpu.R[1] = c.r1;
        m.SetFlags(c.flagsIn);
        m.Thumb({c.h});
        m.Run();
        EXPECT_EQ(m.cpu.R[0], c.result) << c.name;
        EXPECT_EQ(m.Flags(), c.flags) << c.name;
    }
}

TEST(ThumbAlu, Arm7MultiplyCyclesAndCarry) {
    for (auto [rd, internal] : {std::pair<u32, u64>{0xFF, 1}, {0x100, 2}, {0xFFFFFF, 3}, {0xFFFFFFFF, 4}}) {
        Machine m(1);
        m.cpu.R[0] = rd;
        m.cpu.R[1] = 1;
        m.SetFlags(C);
        m.Thumb({0x4348}); // MUL r0, r1
        EXPECT_EQ(m.Cost(), 1 + internal) << rd;
        EXPECT_EQ(m.Flags() & C, 0u);
    }
}

TEST(ThumbAlu, AddressForms) {
    Machine m(0);
    m.con->Put16(kCode, {0x46C0, 0xA001}); // NOP; ADD r0, pc, #4 at kCode + 2
    m.Jump(kCode | 1);
    m.Run(2);
    EXPECT_EQ(m.cpu.R[0], kCode + 4 + 4);
}

TEST(ThumbTransfer, SpRelativeLoadsDoNotRotate) {
    Machine m(1);
    m.con->Put32(kData, {0x44332211});
    m.cpu.R[13] = kData + 1;
    m.cpu.R[1] = kData + 1;
    m.Thumb({0x9800, 0x680A}); // LDR r0, [sp, #0]; LDR r2, [r1, #0]
    m.Run(2);
    EXPECT_EQ(m.cpu.R[0], 0x44332211u);
    EXPECT_EQ(m.cpu.R[2], 0x11443322u);
}

TEST(ThumbTransfer, PopOfPcPerCpu) {
    for (int num : {0, 1}) {
        Machine m(num);
        m.con->Put32(kData, {kData + 0x40});
        m.cpu.R[13] = kData;
        m.Thumb({0xBD00}); // POP {pc}
        m.Run();
        EXPECT_EQ(bool(m.cpu.CPSR & kCpsrThumb), num == 1) << num;
        EXPECT_EQ(NextPc(m.cpu), kData + 0x40) << num;
        EXPECT_EQ(m.cpu.R[13], kData + 4);
    }
}

TEST(ThumbTransfer, BlockCorners) {
    Machine m(0);
    m.cpu.R[13] = kData + 0x10;
    m.cpu.R[0] = kData;
    m.con->Put32(kData, {0xA0, 0xB1});
    m.Thumb({0xB400, 0xBC00, 0xC000, 0xC803}); // PUSH {}; POP {}; STMIA r0!, {}; LDMIA r0!, {r0, r1}
    m.Run(3);
    EXPECT_EQ(m.cpu.R[13], kData + 0x10);
    EXPECT_EQ(m.cpu.R[0], kData);
    EXPECT_EQ(m.Mem32(kData), 0xA0u);
    m.Run();
    EXPECT_EQ(m.cpu.R[0], 0xA0u);
    EXPECT_EQ(m.cpu.R[1], 0xB1u);

    Machine s(1);
    s.cpu.R[0] = kData;
    s.cpu.R[1] = 0x11;
    s.Thumb({0xC003}); // STMIA r0!, {r0, r1}
    s.Run();
    EXPECT_EQ(s.Mem32(kData), kData);
    EXPECT_EQ(s.cpu.R[0], kData + 8);
}

} // namespace
} // namespace arm_interp_test
} // namespace ArmTest
