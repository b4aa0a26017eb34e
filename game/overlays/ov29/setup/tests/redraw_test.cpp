// The redraw series and the party re-setup around it: the steps in their
// order with the arguments each callee's contract names, the layer orders
// (through the real routines) on either side of the fades, and the redraw
// mark set last.
#include <vector>

#include "game/overlays/ov29/tests/mode_state_test.h"

namespace redraw_test {
namespace {
using namespace ov29test;

constexpr u32 kOrderTable = 0x02250000;
constexpr u32 kDrawFlags = GridDrawFlagsSet_routine.address, kFadeSet = SetSlotAnimMode_routine.address,
              kFadeWait = WaitSlotAnim_routine.address, kPalette = ClearPaletteBuffer0_routine.address,
              kCells = DisplayCellsInit_routine.address, kControlReset = ModeControlForceReset_routine.address,
              kWaitFrames = ModeWaitFrames_routine.address, kViewByte = SetViewByte30_routine.address,
              kEffects = WaitEffectsDone_routine.address, kRows = ResetMessageRows_routine.address,
              kControlByte = ModeControlByte1Set_routine.address, kLayerSwitch = OverviewLayerASwitch_routine.address,
              kRedrawFlag = ModeRedrawFlagSet_routine.address;

// A step as seen by its double; `args` counts the registers its contract names.
struct Step {
    u32 routine, args, r0 = 0, r1 = 0, r2 = 0;
    bool operator==(const Step&) const = default;
};

class RedrawTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        Plant32(0x020090BC, kOrderTable);
        for (u32 address : {kDrawFlags, kFadeSet, kFadeWait, kPalette, kCells, kControlReset, kWaitFrames, kViewByte,
                            kEffects, kRows, kControlByte, kLayerSwitch, kRedrawFlag})
            Ov29Double(address, [this](u32*) {
                topOrder.push_back(Peek32(kOrderTable));
                redrawMark.push_back(Ms8(kMsTurnsOver));
            });
    }
    std::vector<Step> Steps(const std::vector<Step>& want) {
        std::vector<Step> out;
        const auto& calls = fentest::callLog.calls;
        for (size_t i = 0; i < calls.size(); i++) {
            const u32 n = i < want.size() ? want[i].args : 3;
            out.push_back(
                {calls[i].address, n, n > 0 ? calls[i].r0 : 0, n > 1 ? calls[i].r1 : 0, n > 2 ? calls[i].r2 : 0});
        }
        return out;
    }
    std::vector<u32> topOrder; // the top screen's first layer at each step
    std::vector<u8> redrawMark;
};

const std::vector<Step> kRedrawSteps = {
    {kDrawFlags, 1, 0}, {kFadeSet, 3, 2, 0x1000, 0}, {kFadeSet, 3, 2, 0x1000, 1},
    {kFadeWait, 1, 0},  {kDrawFlags, 1, 1},          {kPalette, 0},
    {kCells, 0},        {kControlReset, 0},          {kWaitFrames, 2, 2, 79},
    {kViewByte, 1, 1},
};

TEST_F(RedrawTest, RedrawSeriesInOrder) {
    Plant32(kOrderTable, 1);
    Call(ModeRedrawSequence_routine, {});
    EXPECT_EQ(Steps(kRedrawSteps), kRedrawSteps);
    // Plain order (layer 0 first) from the fades on, swapped again after the wait.
    EXPECT_EQ(topOrder, (std::vector<u32>{1, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(redrawMark, std::vector<u8>(10, 0));
    EXPECT_EQ(Ms8(kMsTurnsOver), 1u);
    EXPECT_EQ(Peek32(kOrderTable + 4), 0u);
    EXPECT_EQ(Peek32(kOrderTable + 8), 2u);
}

TEST_F(RedrawTest, PartyResetupWrapsTheSeries) {
    Call(PartyResetupSequence_routine, {});
    std::vector<Step> want = {{kEffects, 1, 0}, {kRows, 1, 0}, {kControlByte, 1, 0}, {kLayerSwitch, 1, 0}};
    want.insert(want.end(), kRedrawSteps.begin(), kRedrawSteps.end());
    want.push_back({kRedrawFlag, 1, 0});
    EXPECT_EQ(Steps(want), want);
    // The mark is set before the series and again at its end.
    EXPECT_EQ(redrawMark.at(3), 0u);
    EXPECT_EQ(redrawMark.at(4), 1u);
    EXPECT_EQ(Ms8(kMsTurnsOver), 1u);
}

} // namespace
} // namespace redraw_test
