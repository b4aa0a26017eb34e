// The two frame steps around a doubled co-task yield: the wait counter one
// higher for the frame while the flag is set (each side reading the flag
// anew), the redraw step's clearing after the frame, its bare yield without a
// ModeState block, and the mask wait's step kinds frame by frame.
#include <functional>
#include <vector>

#include "game/tests/fixture/grid_mode_state.h"

namespace frame_steps_test {
namespace {
using namespace ov29test;
using fentest::At32, fentest::At8, fentest::MemoryWatch, fentest::ZerosAt;

constexpr u32 kWaitRecord = 0x02250000, kCounterRecord = 0x02250040, kChoiceRecord = 0x02250080, kMask = 0x022500C0;
constexpr u32 kYield = CoTaskYield_routine.address, kByteMapClear = OverviewFlagsClear_routine.address;
constexpr u32 kCounter = kCounterRecord + 16, kFlag = kWaitRecord + 6;
constexpr u32 kDsQueued = 0xE000, kQueuedBytes = 16 * 28, kDsFlagClear = 0xE446;

class FrameStepsTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        for (u32 pool : {0x022EA368u, 0x022EA31Cu}) Plant32(pool, kWaitRecord);
        for (u32 pool : {0x022EA36Cu, 0x022EA320u}) Plant32(pool, kCounterRecord);
        Plant32(0x022EA3F4, kChoiceRecord);
        Plant32(0x022EA3F0, kMask);
        Ov29Fake(kYield, [this](u32*) {
            counterInFrame.push_back(Peek32(kCounter));
            redrawByteInFrame.push_back(Ms8(kMsRedrawFrame));
            if (duringFrame) duringFrame(static_cast<int>(counterInFrame.size()));
        });
        Ov29Through(kByteMapClear, &OverviewFlagsClear);
    }
    std::vector<u32> counterInFrame, redrawByteInFrame;
    std::function<void(int frame)> duringFrame;
};

TEST_F(FrameStepsTest, WaitCounterFollowsTheFlagOnEachSide) {
    struct Case {
        u32 flagBefore, flagInFrame;
        u32 wantInFrame, wantAfter; // from a counter of `from` in the low half
        u32 from = 50;
    };
    // The counter's upper half set, so that only a whole word read and stored shows right.
    constexpr u32 kHigh = 0x81420000;
    // clang-format off
    const Case cases[] = {
        {1, 1, 51, 50},
        {0, 0, 50, 50},
        {0, 1, 50, 49},     // set during the frame: one lower afterwards
        {1, 0, 51, 51},     // cleared during the frame: one higher
        // A carry into the upper half and a borrow out of it.
        {1, 0, 0x10000, 0x10000, 0xFFFF},
        {0, 1, 0, static_cast<u32>(-1), 0},
    };
    // clang-format on
    for (const fen::Routine* step : {&ModeFrameStepPlain_routine, &ModeFrameStepRedraw_routine})
        for (const Case& c : cases) {
            counterInFrame.clear();
            SCOPED_TRACE(::testing::Message() << std::hex << step->address << " " << c.flagBefore);
            Plant32(kCounter, kHigh + c.from);
            Put8(kFlag, c.flagBefore);
            SetMs8(kMsRedrawFrame, 1);
            SetMs8(kMsGridDrawState + kDsFlagClear, 0); // no byte map to free
            duringFrame = [&](int) { Put8(kFlag, c.flagInFrame); };
            MemoryWatch watch = WatchMemory();
            Call(*step, {});
            ASSERT_EQ(counterInFrame.size(), 1u);
            EXPECT_EQ(counterInFrame[0], kHigh + c.wantInFrame);
            const bool redraw = step == &ModeFrameStepRedraw_routine;
            watch.ExpectChanges({At32(kCounter, kHigh + c.wantAfter), At8(kFlag, c.flagInFrame),
                                 At8((kModeStateBlock + kMsRedrawFrame), redraw ? 0 : 1)});
        }
}

TEST_F(FrameStepsTest, RedrawStepClearsAfterTheFrame) {
    SetMs8(kMsRedrawFrame, 1);
    Call(ModeFrameStepPlain_routine, {});
    EXPECT_EQ(Ms8(kMsRedrawFrame), 1u) << "the plain step leaves it";
    EXPECT_TRUE(CallsTo(kByteMapClear).empty());

    // The overview's queued flags, whose whole upload was asked for, freed.
    constexpr u32 kDs = kMsGridDrawState;
    SetMs8(kDs + kDsFlagClear, 1);
    Put8(kFlag, 0);
    ForgetCalls();
    MemoryWatch watch = WatchMemory();
    Call(ModeFrameStepRedraw_routine, {});
    watch.ExpectChanges({ZerosAt((kModeStateBlock + kDs + kDsQueued), kQueuedBytes),
                         At8((kModeStateBlock + kDs + kDsFlagClear), 0), At8((kModeStateBlock + kMsRedrawFrame), 0)});
    EXPECT_EQ(redrawByteInFrame.back(), 1u) << "still set during the frame";
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kYield, kByteMapClear}));
}

TEST_F(FrameStepsTest, RedrawStepWithoutModeStateOnlyYields) {
    SetMs8(kMsRedrawFrame, 1);
    Plant32(kModeStatePointerWord, 0);
    Put8(kFlag, 1);
    Plant32(kCounter, 7);
    MemoryWatch watch = WatchMemory();
    Call(ModeFrameStepRedraw_routine, {});
    EXPECT_EQ(CallOrder(), std::vector<u32>{kYield});
    EXPECT_EQ(counterInFrame, std::vector<u32>{7});
    watch.ExpectUnchanged();
}

TEST_F(FrameStepsTest, MaskWaitStepsUntilBitsFourToSevenClear) {
    // Already clear (bits outside 4-7 do not count): exactly one step.
    Put16(kMask, 0xFF0F);
    Put8(kChoiceRecord + 3, 0); // the plain step
    // Each step counts its frame up and back down; the redraw steps clear
    // their frame byte, with no byte map to free.
    Put8(kFlag, 1);
    Plant32(kCounter, 0x41424344);
    SetMs8(kMsRedrawFrame, 1);
    SetMs8(kMsGridDrawState + kDsFlagClear, 0);
    MemoryWatch once = WatchMemory();
    Call(ModeWaitMaskClear_routine, {0x63});
    once.ExpectChanges({once.Kept(kCounter, 4)});
    EXPECT_EQ(CallOrder(), std::vector<u32>{kYield});

    // The bits clear in the third frame; the step kind follows the choice
    // flag as it stands before each step.
    ForgetCalls();
    counterInFrame.clear();
    Put16(kMask, 0x0080);
    Put8(kChoiceRecord + 3, 0);
    duringFrame = [&](int frame) {
        if (frame == 1) Put8(kChoiceRecord + 3, 1);
        if (frame == 2) Put16(kMask, 0x0010);
        if (frame == 3) Put16(kMask, 0x0100);
    };
    MemoryWatch watch = WatchMemory();
    Call(ModeWaitMaskClear_routine, {0x63});
    // The mask and the choice as the frames left them.
    watch.ExpectChanges({watch.Kept(kCounter, 4), At8(kModeStateBlock + kMsRedrawFrame, 0),
                         fentest::At16(kMask, 0x0100), At8(kChoiceRecord + 3, 1)});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kYield, kYield, kByteMapClear, kYield, kByteMapClear}));
}

} // namespace
} // namespace frame_steps_test
