// The run loop, calls and jumps by address, the interpreter fallback, SWI and
// IRQ entry from native code, halts and the restart addresses, through the
// execute hook on a console whose ARM9 interprets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_console.h"

extern const unsigned char kGuest_e2e_bios[];
extern const std::size_t kGuest_e2e_bios_size;

namespace dispatch_test {
namespace {

using namespace fentest;

constexpr u32 kStart = 0x02000100; // where the ARM9 starts: the test's native
constexpr u32 kPark = 0x02000F00;  // a native that gives up its slices for ever
constexpr u32 kCounter = 0x02003000;

std::function<void()> testBody;
void StartNative() { testBody(); }
void ParkNative() {
    for (;;) {
        *recomp.timestamp = *recomp.target;
        RecompYield();
    }
}

class DispatchTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        nds->Reset();
        nds->Load(0xFFFF0000, {kGuest_e2e_bios, kGuest_e2e_bios_size});
        nds->Poke32(0x027FFFFC, 0x02001200); // IRQ handler: count and acknowledge
        Assemble(0x02001200, {
                                 0xE59F101C, // ldr r1, [pc, #0x1C]  (kCounter)
                                 0xE5910000, // ldr r0, [r1]
                                 0xE2800001, // add r0, r0, #1
                                 0xE5810000, // str r0, [r1]
                                 0xE59F1008, // ldr r1, [pc, #0x08]  (IF)
                                 0xE3A00001, // mov r0, #1
                                 0xE5810000, // str r0, [r1]
                                 0xE12FFF1E, // bx lr
                                 0x04000214, // pool: IF
                                 kCounter,   // pool
                             });
        nds->arm9.R_IRQ[0] = 0x023F0000;
        nds->arm9.R_SVC[0] = 0x023F1000;
        nds->arm9.R[13] = 0x02300000;
        nds->arm9.CPSR = 0x1F;
        nds->arm9.JumpTo(kStart, false);
    }
    void Assemble(u32 at, std::initializer_list<u32> words) {
        for (u32 w : words) nds->Poke32(at, w), at += 4;
    }
    void Bind(std::function<void()> body, std::vector<RegistryEntry> extra = {}) {
        testBody = std::move(body);
        rows_ = {{kStart, 0, kMainProgram, 0, 0, StartNative}, {kPark, 0, kMainProgram, 0, 0, ParkNative}};
        rows_.insert(rows_.end(), extra.begin(), extra.end());
        RecompUseRegistryTable(rows_);
        RecompBind(nds.get());
    }
    void RunSlices(
        int n, const std::function<void(int)>& between = [](int) {}) {
        for (int i = 1; i <= n; i++) {
            nds->arm9Target = nds->arm9Timestamp + 64;
            nds->arm9.Execute();
            between(i);
        }
    }
    std::vector<RegistryEntry> rows_;
};

TEST_F(DispatchTest, InterpCallReturnsToTheLrItWasCalledWithIncludingTheThumbBit) {
    FEN_REQUIRE_INTERPRETER();
    Assemble(0x02001000, {0xE2800001, 0xE12FFF1E}); // add r0, r0, #1; bx lr
    u32 nextPc = 0;
    Bind([&] {
        recomp.regs[0] = 41;
        recomp.regs[14] = 0x02000201; // a Thumb caller
        RecompInterpCall(0x02001000);
        nextPc = recomp.nextPc;
        recomp.nextPc = kPark;
    });
    RunSlices(200);
    EXPECT_EQ(nextPc, 0x02000201u);
    EXPECT_EQ(nds->arm9.R[0], 42u);
    EXPECT_EQ(recomp.counters.fallbacks, 1u);
    EXPECT_EQ(recomp.counters.guestUnwinds, 0u);
}

TEST_F(DispatchTest, OneUnwindFrameNeverUnwindsEvenWhenSpPassesIt) {
    FEN_REQUIRE_INTERPRETER();
    // add sp, sp, #16; sub sp, sp, #16; bx lr
    Assemble(0x02001100, {0xE28DD010, 0xE24DD010, 0xE12FFF1E});
    Bind([&] {
        recomp.regs[14] = 0x02000400;
        RecompInterpCall(0x02001100);
        recomp.nextPc = kPark;
    });
    RunSlices(200);
    EXPECT_EQ(recomp.counters.fallbacks, 1u);
    EXPECT_EQ(recomp.counters.guestUnwinds, 0u);
    EXPECT_EQ(nds->arm9.R[13], 0x02300000u);
}

TEST_F(DispatchTest, SwiFromNativeRunsTheBiosHandlerAndReturnsInTheCallersMode) {
    FEN_REQUIRE_INTERPRETER();
    nds->arm9.CPSR = 0x10;
    u32 cpsrAfter = 0;
    size_t framesAfter = 99;
    Bind([&] {
        recomp.regs[0] = 100;
        recomp.regs[1] = 7;
        RecompSwi(9); // unsigned division in the test BIOS
        cpsrAfter = recomp.arm9->CPSR;
        framesAfter = recomp.currentFiber->returnFrames.size();
        recomp.nextPc = kPark;
    });
    RunSlices(200);
    EXPECT_EQ(nds->Peek32(0x01FFFEFC), 0xEF090000u);
    EXPECT_EQ(cpsrAfter & 0x1F, 0x10u);
    EXPECT_EQ(framesAfter, 0u);
    EXPECT_EQ(nds->arm9.R[0], 14u);
    EXPECT_EQ(nds->arm9.R[1], 2u);
    EXPECT_EQ(recomp.swiCount, 1u);
    EXPECT_EQ(recomp.swiRing[0].number, 9u);
}

TEST_F(DispatchTest, SwiThreeWritesItsInstructionWord) {
    FEN_REQUIRE_INTERPRETER();
    Bind([&] {
        recomp.regs[0] = 5;
        RecompSwi(3);
        recomp.nextPc = kPark;
    });
    RunSlices(200);
    EXPECT_EQ(nds->Peek32(0x01FFFEFC), 0xEF030000u);
    EXPECT_EQ(nds->arm9.CPSR & 0x1F, 0x1Fu);
}

TEST_F(DispatchTest, IrqFromNativeCodeRunsTheHandlerAndResumesAfterTheYield) {
    FEN_REQUIRE_INTERPRETER();
    nds->IME[0] = 1;
    nds->IE[0] = 1;
    std::vector<u32> trace;
    Bind([&] {
        recomp.N = 1; // live flags survive the handler
        RecompWrite32(0x04000FF0, 1);
        trace.push_back(*recomp.irq);
        if (*recomp.timestamp >= *recomp.target || *recomp.irq) RecompYield();
        trace.push_back(RecompRead32(kCounter));
        trace.push_back(static_cast<u32>(recomp.currentFiber->returnFrames.size()));
        trace.push_back(recomp.N);
        recomp.nextPc = kPark;
    });
    RunSlices(200);
    EXPECT_EQ(trace, (std::vector<u32>{1, 1, 0, 1}));
    EXPECT_EQ(recomp.counters.irqsFromNative, 1u);
    EXPECT_EQ(nds->arm9.CPSR & 0xFF, 0x1Fu);
}

TEST_F(DispatchTest, InterpretedWaitForInterruptEndsWhenOneIsPendingAndEntersIt) {
    FEN_REQUIRE_INTERPRETER();
    nds->IME[0] = 1;
    nds->IE[0] = 1;
    // mcr p15, 0, r0, c7, c0, 4; add r5, r5, #1; b .
    Assemble(0x02001300, {0xEE070F90, 0xE2855001, 0xEAFFFFFE});
    Bind([&] {
        recomp.regs[14] = 0x02000400;
        RecompJumpAddress(0x02001300);
    });
    RunSlices(200, [&](int n) {
        if (n == 2) {
            EXPECT_EQ(nds->arm9.halted, 1);
            EXPECT_EQ(nds->arm9.R[5], 0u);
            nds->ARM9Write32(0x04000FF0, 1);
        }
    });
    EXPECT_EQ(nds->Peek32(kCounter), 1u);
    EXPECT_EQ(nds->arm9.R[5], 1u);
    EXPECT_TRUE(recomp.currentFiber->returnFrames.empty());
}

TEST_F(DispatchTest, ProgramEntryDispatchesOnceThenRestartsTheGame) {
    FEN_REQUIRE_INTERPRETER();
    Assemble(0x02000800, {0xE2844001, 0xEAFFFFFD}); // add r4, r4, #1; b 0x02000800
    Bind([&] { RecompJumpAddress(0x02000800); });
    testing::internal::CaptureStderr();
    RunSlices(20);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[recomp] soft reset -> restarting game code at 02000800 (cpsr 0000001F, 0 parked fibers)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[recomp] fresh fiber running after reset (1 old fibers retired)\n"), std::string::npos);
    EXPECT_GE(recomp.counters.resets, 1u);
    EXPECT_LE(nds->arm9.R[4], 1u); // every second arrival restarts with R4 cleared
}

TEST_F(DispatchTest, ThumbFormOfTheBiosResetEntryWaitsForTheArm7AndRestarts) {
    FEN_REQUIRE_INTERPRETER();
    nds->Poke32(0x027FFE24, 0x02000800);
    Assemble(0x02000900, {0xEAFFFFFE}); // b .
    Bind([&] { RecompCallAddress(0xFFFF06FD); });
    testing::internal::CaptureStderr();
    RunSlices(4, [&](int n) {
        if (n == 2) nds->Poke32(0x027FFE24, 0x02000900);
    });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[recomp] ARM9 parked in BIOS reset; waiting for ARM7 (entry slot 02000800)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[recomp] ARM7 finished reboot after 2 slices, entry 02000900\n"), std::string::npos);
    EXPECT_NE(log.find("restarting game code at 02000900"), std::string::npos);
    EXPECT_EQ(RecompCurrentPc(nds->arm9.R, nds->arm9.CPSR), 0x02000900u);
}

TEST_F(DispatchTest, NativeReturnBelowTheCodeAreaIsFatalButNotAThumbAddressAboveIt) {
    FEN_REQUIRE_INTERPRETER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Bind([] { recomp.nextPc = 0x00FFFFFF; });
            RunSlices(1);
        },
        "\\[recomp\\] native 02000100 returned to 00FFFFFF \\(sp=02300000 cpsr=0000001F\\)");
    Bind([] { recomp.nextPc = 0x01000001; });
    RunSlices(1);
    EXPECT_EQ(nds->arm9.CPSR & 0x20, 0x20u);
}

// An outer interpreter run waits for (P, S); a native inside it diverts so that
// the inner run starts exactly there. Without an interpreted step in between
// the same unwind repeats; after 64 repeats unwinding is switched off.
constexpr u32 kWaitPoint = 0x02001400, kInner = 0x02001500, kOuterSp = 0x02300000;
void DivertToWaitPoint() {
    recomp.nextPc = kWaitPoint;
    recomp.regs[13] = kOuterSp;
    RecompDivert(0x02001600, kOuterSp - 0x100);
}

TEST_F(DispatchTest, RepeatedUnwindAtOnePlaceSwitchesUnwindingOff) {
    FEN_REQUIRE_INTERPRETER();
    int calls = 0;
    Bind(
        [&] {
            for (; calls < 70 && !recomp.unwind.disabled; calls++) {
                recomp.regs[13] = kOuterSp;
                recomp.regs[14] = kWaitPoint;
                RecompInterpCall(kInner);
            }
            recomp.nextPc = kPark;
        },
        {{kInner, 0, kMainProgram, 0, 0, DivertToWaitPoint}, {kWaitPoint, 0, kMainProgram, 0, 0, ParkNative}});
    testing::internal::CaptureStderr();
    RunSlices(3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(recomp.unwind.disabled);
    EXPECT_EQ(recomp.counters.guestUnwinds, 65u);
    EXPECT_EQ(calls, 65);
    EXPECT_NE(log.find("[recomp] unwind loop at 02001400 sp 02300000: unwinding disabled\n"), std::string::npos)
        << log;
}

TEST(ExceptionReturn, OnlyInstructionsThatRestoreTheCpsrFromTheSpsrCount) {
    struct Case {
        u32 instruction;
        bool isReturn;
    } cases[] = {
        {0xE1B0F00E, true},  // movs pc, lr
        {0xE25EF004, true},  // subs pc, lr, #4
        {0xE8FD9FFF, true},  // ldmfd sp!, {r0-r12, pc}^
        {0xE12FFF1E, false}, // bx lr
        {0xE1A0F00E, false}, // mov pc, lr
        {0xE8BD8000, false}, // ldmfd sp!, {pc}
        {0xE8DD4000, false}, // ldmfd sp, {lr}^ (user registers, no PC)
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecompIsExceptionReturn(c.instruction), c.isReturn) << std::hex << c.instruction;
}

} // namespace
} // namespace dispatch_test
