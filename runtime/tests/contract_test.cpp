#include <gtest/gtest.h>

#include <array>

#include "runtime/kit.h"
#include "test_console.h"

namespace contract_test {
namespace {

using namespace fentest;

TEST(RecompFlags, MergeAndSplitMoveTheFourWordsToBits28To31) {
    // clang-format off
    struct Case {
        u32 n, z, c, v, cpsrBefore, cpsrAfter;
    } cases[] = {
        {0, 0, 0, 0, 0xF00000D3, 0x000000D3},
        {1, 0, 0, 0, 0x0000001F, 0x8000001F},
        {0, 1, 0, 0, 0x00000010, 0x40000010},
        {0, 0, 1, 0, 0x00000010, 0x20000010},
        {0, 0, 0, 1, 0x00000010, 0x10000010},
        {1, 1, 1, 1, 0x0F0000FF, 0xFF0000FF},
    };
    // clang-format on
    for (const Case& c : cases) {
        recomp.N = c.n, recomp.Z = c.z, recomp.C = c.c, recomp.V = c.v;
        u32 cpsr = c.cpsrBefore;
        RecompMergeFlags(cpsr);
        EXPECT_EQ(cpsr, c.cpsrAfter);
        recomp.N = recomp.Z = recomp.C = recomp.V = 7;
        RecompSplitFlags(cpsr);
        EXPECT_EQ((std::array<u32, 4>{recomp.N, recomp.Z, recomp.C, recomp.V}),
                  (std::array<u32, 4>{c.n, c.z, c.c, c.v}));
    }
}

TEST(RecompSaturating, ClampsToTheSigned32BitRange) {
    struct Case {
        u32 (*fn)(u32, u32);
        u32 a, b, expected;
    } cases[] = {
        {RecompQAdd, 0x7FFFFFFF, 1, 0x7FFFFFFF},
        {RecompQAdd, 0x80000000, 0xFFFFFFFF, 0x80000000},
        {RecompQAdd, 5, 0xFFFFFFFE, 3},
        {RecompQSub, 0x80000000, 1, 0x80000000},
        {RecompQSub, 0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF},
        {RecompQSub, 3, 5, 0xFFFFFFFE},
        {RecompQDAdd, 0, 0x40000000, 0x7FFFFFFF},
        {RecompQDAdd, 1, 0x10, 0x21},
        {RecompQDAdd, 0xFFFFFFFF, 0xC0000000, 0x80000000},
        // 2b saturates to 0x7FFFFFFF before the subtraction.
        {RecompQDSub, 0, 0x40000000, 0x80000001},
        {RecompQDSub, 0, 0xC0000000, 0x7FFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(RecompMlaAdd(0xFFFFFFFF, 2), 1u);
}

class ContractTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
    }
};

TEST_F(ContractTest, AccessorsAlignAndLoadsRotateOrSignExtend) {
    nds->Poke32(0x02000100, 0x8899AABB);
    nds->Poke32(0x02000104, 0x11223344);
    EXPECT_EQ(RecompRead8(0x02000101), 0xAAu);
    EXPECT_EQ(RecompRead16(0x02000103), 0x8899u); // bit 0 ignored
    EXPECT_EQ(RecompRead32(0x02000107), 0x11223344u);
    EXPECT_EQ(fen::Ld32(0x02000101), 0xBB8899AAu); // LDR rotates the aligned word
    EXPECT_EQ(fen::Ld32(0x02000103), 0x99AABB88u);
    EXPECT_EQ(fen::LdS8(0x02000103), 0xFFFFFF88u);
    EXPECT_EQ(fen::LdS16(0x02000102), 0xFFFF8899u);
    EXPECT_EQ(fen::LdS16(0x02000104), 0x3344u);

    RecompWrite32(0x02000203, 0xCAFEF00D);
    EXPECT_EQ(nds->Peek32(0x02000200), 0xCAFEF00Du);
    RecompWrite16(0x02000301, 0x12345678);
    EXPECT_EQ(nds->Peek32(0x02000300), 0x5678u);
    RecompWrite8(0x02000403, 0x1FF);
    EXPECT_EQ(nds->Peek32(0x02000400), 0xFF000000u);
}

TEST_F(ContractTest, ReadPsrMergesFlagsAndPicksTheSpsrOfTheMode) {
    ARMv5& cpu = nds->arm9;
    cpu.R_IRQ[2] = 0x600000D3;
    cpu.R_SVC[2] = 0x2000001F;
    cpu.R_FIQ[7] = 0x11;
    struct Case {
        u32 mode, expectedSpsr;
    } cases[] = {{0x12, 0x600000D3}, {0x13, 0x2000001F}, {0x11, 0x11}, {0x1F, 0}, {0x10, 0}};
    for (const Case& c : cases) {
        cpu.CPSR = 0xF0000000 | c.mode;
        recomp.N = 1, recomp.Z = 0, recomp.C = 1, recomp.V = 0;
        EXPECT_EQ(RecompReadPsr(0), 0xA0000000 | c.mode);
        // In user and system mode the SPSR read gives the CPSR.
        EXPECT_EQ(RecompReadPsr(1), c.expectedSpsr ? c.expectedSpsr : (0xA0000000 | c.mode));
    }
}

TEST_F(ContractTest, WritePsrHonoursFieldsAndUserModeKeepsControlBits) {
    ARMv5& cpu = nds->arm9;
    struct Case {
        u32 cpsr, fields, value, expectedCpsr;
    } cases[] = {
        {0x00000010, 0x9, 0xF00000D3, 0xF0000010}, // user: control field ignored
        {0x0000001F, 0x8, 0x50000000, 0x5000001F},
        {0x0000001F, 0x1, 0x000000DF, 0x000000DF}, // I and F set, same mode
        {0x0000001F, 0x6, 0x00FFFF00, 0x00FFFF1F},
    };
    for (const Case& c : cases) {
        cpu.CPSR = c.cpsr;
        recomp.N = recomp.Z = recomp.C = recomp.V = 0;
        RecompWritePsr(0, c.fields, c.value);
        EXPECT_EQ(cpu.CPSR, c.expectedCpsr);
        EXPECT_EQ(recomp.N, c.expectedCpsr >> 31);
        EXPECT_EQ(recomp.Z, (c.expectedCpsr >> 30) & 1);
    }
    // SPSR writes only land in modes that have one.
    cpu.CPSR = 0x1F;
    cpu.R_IRQ[2] = cpu.R_SVC[2] = 0;
    RecompWritePsr(1, 0xF, 0xFFFFFFFF);
    EXPECT_EQ(cpu.R_IRQ[2] | cpu.R_SVC[2], 0u);
    cpu.CPSR = 0x12;
    RecompWritePsr(1, 0x8, 0xF00000FF);
    EXPECT_EQ(cpu.R_IRQ[2], 0xF0000000u);
}

TEST_F(ContractTest, WritePsrChangingTheModeSwapsBanksBeforeSplitting) {
    FEN_REQUIRE_INTERPRETER();
    ARMv5& cpu = nds->arm9;
    cpu.CPSR = 0x1F;
    cpu.R[13] = 0x02300000;
    cpu.R_IRQ[0] = 0x02100000;
    recomp.N = 1;
    RecompWritePsr(0, 0x9, 0x400000D2);
    EXPECT_EQ(cpu.CPSR, 0x400000D2u);
    EXPECT_EQ(cpu.R[13], 0x02100000u);
    EXPECT_EQ(cpu.R_IRQ[0], 0x02300000u);
    EXPECT_EQ(recomp.N, 0u);
    EXPECT_EQ(recomp.Z, 1u);
}

TEST_F(ContractTest, OtherCoprocessorsHaveNoEffect) {
    const u32 controlBefore = nds->arm9.cp15Control, cpsrBefore = nds->arm9.CPSR;
    EXPECT_EQ(RecompCoprocRead(14, 0, 7, 0, 4), 0u);
    RecompCoprocWrite(14, 0, 7, 0, 4, 0);
    RecompCoprocWrite(0, 0, 1, 0, 0, 0xFFFFFFFF);
    EXPECT_EQ(nds->arm9.halted, 0);
    EXPECT_EQ(nds->arm9.cp15Control, controlBefore);
    EXPECT_EQ(nds->arm9.CPSR, cpsrBefore);
}

TEST_F(ContractTest, BlockThatReachesTheTargetExactlyYields) {
    nds->arm9Timestamp = 90;
    nds->arm9Target = 100;
    nds->arm9.CPSR = 0x1F;
    std::vector<u64> seenAt;
    GameFiberRunner game([&] {
        fen::Cycles(9); // 99: no yield
        seenAt.push_back(nds->arm9Timestamp);
        fen::Cycles(1); // exactly the target: yields
        seenAt.push_back(nds->arm9Timestamp);
    });
    int slices = game.Run([&](int) { nds->arm9Target += 64; });
    EXPECT_EQ(slices, 1);
    EXPECT_EQ(seenAt, (std::vector<u64>{99, 100}));
}

TEST_F(ContractTest, RaisedLineWithIrqsMaskedDoesNotSwitchFibers) {
    nds->arm9Timestamp = 0;
    nds->arm9Target = 100;
    nds->arm9.CPSR = 0x9F; // IRQs masked
    nds->arm9.irqLine = 1;
    int yieldsReturned = 0;
    GameFiberRunner game([&] {
        for (int i = 0; i < 30; i++) {
            fen::Cycles(5); // every block calls RecompYield, which returns at once
            yieldsReturned++;
        }
    });
    int slices = game.Run([&](int) { nds->arm9Target += 100; });
    EXPECT_EQ(yieldsReturned, 30);
    EXPECT_EQ(slices, 1); // only the target (150 >= 100) gave up the slice
}

// The wait for interrupt inside RecompCoprocWrite gives up whole slices until
// an interrupt is pending.
// True once the core's CP15 halts the ARM9 on a wait for interrupt.
bool CoreHaltsOnWaitForInterrupt() {
    auto probe = std::make_unique<TestConsole>();
    probe->arm9.Cp15Write(0x704, 0);
    return probe->arm9.halted == 1;
}

TEST_F(ContractTest, WaitForInterruptWithIrqsMaskedEndsWithoutEnteringTheHandler) {
    if (!CoreHaltsOnWaitForInterrupt()) GTEST_SKIP() << "the core's CP15 is not in this build";
    nds->arm9.CPSR = 0x9F;
    nds->IME[0] = 1;
    nds->IE[0] = 1;
    nds->arm9Timestamp = 0;
    nds->arm9Target = 64;
    recomp.coprocAddress = 0x02000A00;
    u32 haltAddressSeen = 0;
    GameFiberRunner game([&] { RecompCoprocWrite(15, 0, 7, 0, 4, 0); });
    int slices = game.Run([&](int n) {
        haltAddressSeen = recomp.haltReturnAddress;
        EXPECT_EQ(nds->arm9Timestamp, nds->arm9Target); // the slice is given up whole
        nds->arm9Target += 64;
        if (n == 3) nds->IF[0] = 1;
    });
    EXPECT_TRUE(game.done());
    EXPECT_EQ(slices, 3);
    EXPECT_EQ(haltAddressSeen, 0x02000A00u);
    EXPECT_EQ(recomp.haltReturnAddress, 0u);
    EXPECT_EQ(nds->arm9.halted, 0);
    EXPECT_EQ(nds->arm9.CPSR, 0x9Fu);
}

TEST_F(ContractTest, WaitForInterruptWithImeClearKeepsWaiting) {
    if (!CoreHaltsOnWaitForInterrupt()) GTEST_SKIP() << "the core's CP15 is not in this build";
    nds->IME[0] = 0;
    nds->IE[0] = 1;
    nds->IF[0] = 1;
    if (nds->IrqPending(0)) GTEST_SKIP() << "the core's interrupt unit is not in this build";
    nds->arm9.CPSR = 0x1F;
    nds->arm9Target = 64;
    GameFiberRunner game([&] { RecompCoprocWrite(15, 0, 7, 0, 4, 0); });
    int slices = game.Run([&](int) { nds->arm9Target += 64; }, 50);
    EXPECT_FALSE(game.done());
    EXPECT_EQ(slices, 50);
}

TEST_F(ContractTest, WriteWatchIsInactiveUntilARangeIsSet) {
    testing::internal::CaptureStderr();
    RecompWrite32(0x00000001, 1);
    RecompWrite32(0x02000000, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    RecompSetWriteWatch(0x02000000, 0x02000010);
    nds->arm9.R[14] = 0x02001234;
    testing::internal::CaptureStderr();
    RecompWrite16(0x02000002, 0xBEEF);
    RecompWrite32(0x02000010, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "W 02000002=0000BEEF lr=02001234 ring: 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
              "00000000\n");
}

} // namespace
} // namespace contract_test
