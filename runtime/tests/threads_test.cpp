#include <gtest/gtest.h>

#include "test_console.h"

namespace threads_test {
namespace {

using namespace fentest;

class ThreadsTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
        fiber_ = new RecompFiber;
        RecompMaps().all.push_back(fiber_);
        recomp.currentFiber = fiber_;
    }
    RecompFiber* fiber_;
};

// The context-switch hook parks the saving context under the guest's resume
// point, replacing any older frame of that point.
TEST_F(ThreadsTest, PushReturnFrameReadsTheSavedStackPointerAndReplacesOlderResumeFrames) {
    nds->Poke32(0x02100038, 0x02345670);
    fiber_->returnFrames = {{0x01FFFF00, 0x02300000}, {0x02079D4C, 0x02200000}, {0x02079D4C, 0x02210000}};
    RecompPushReturnFrame(0x02100002); // the low bits of the record address are ignored
    EXPECT_EQ(fiber_->returnFrames, (std::vector<ReturnFrame>{{0x01FFFF00, 0x02300000}, {0x02079D4C, 0x02345670}}));
}

TEST_F(ThreadsTest, EnterIrqFromHookMovesOnlyAWaitInProgress) {
    EXPECT_EQ(RecompEnterIrqFromHook(), 0); // nothing halted
    recomp.haltReturnAddress = 0x02001000;
    EXPECT_EQ(RecompEnterIrqFromHook(), 0); // halted state 0
    nds->arm9.halted = 2;
    recomp.N = 1;
    nds->arm9.CPSR = 0x1F;
    EXPECT_EQ(RecompEnterIrqFromHook(), 1);
    EXPECT_EQ(nds->arm9.halted, 1);
    EXPECT_EQ(nds->arm9.CPSR >> 31, 1u); // flags merged before the jump
    if (CoreInterprets()) {
        EXPECT_EQ(RecompCurrentPc(nds->arm9.R, nds->arm9.CPSR), 0x02001004u);
    }
}

TEST_F(ThreadsTest, NativeHaltWaitGivesUpSlicesUntilAnInterruptIsPending) {
    nds->arm9.halted = 1;
    nds->arm9.CPSR = 0x9F; // IRQs masked: the wait ends without entering the handler
    nds->IME[0] = 1;
    nds->IE[0] = 4;
    nds->arm9Target = 64;
    int waits = 0;
    GameFiberRunner game([&] {
        while (nds->arm9.halted) {
            RecompHaltWait(true);
            waits++;
        }
    });
    game.Run([&](int n) {
        nds->arm9Target += 64;
        if (n == 5) nds->IF[0] = 4;
    });
    EXPECT_TRUE(game.done());
    EXPECT_EQ(waits, 6);
    EXPECT_EQ(recomp.counters.irqsFromNative, 0u);
    // Halt state 2 only pauses the rest of a slice.
    nds->arm9.halted = 2;
    RecompHaltWait(true);
    EXPECT_EQ(nds->arm9.halted, 0);
}

} // namespace
} // namespace threads_test
