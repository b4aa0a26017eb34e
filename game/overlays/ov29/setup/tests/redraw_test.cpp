// The redraw series and the party re-setup around it: the steps in their
// order with the arguments each callee's contract names, the layer orders
// (through the real routines) on either side of the fades, and the redraw
// mark set last. The frame wait, the view byte, the control byte, the rows
// reset and the redraw flag are the real routines, recorded on the way (the
// frame steps' co-task yield and grid-map clear doubled); the other steps are
// doubles.
#include <utility>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/mode_state_test.h"

namespace redraw_test {
namespace {
using namespace ov29test;

constexpr u32 kOrderTable = 0x02250000, kControlVar = 0x02250100, kControl = 0x02250200, kFrameFlags = 0x02250300,
              kHolder = 0x02250400, kRowsBlock = 0x02251000;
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
        const auto seen = [this](u32*) {
            topOrder.push_back(Peek32(kOrderTable));
            redrawMark.push_back(Ms8(kMsTurnsOver));
        };
        for (u32 address : {kDrawFlags, kFadeSet, kFadeWait, kPalette, kCells, kControlReset, kEffects, kLayerSwitch})
            Ov29Double(address, seen);
        const std::pair<u32, void (*)()> real[] = {{kWaitFrames, &ModeWaitFrames},
                                                   {kViewByte, &SetViewByte30},
                                                   {kRows, &ResetMessageRows},
                                                   {kControlByte, &ModeControlByte1Set},
                                                   {kRedrawFlag, &ModeRedrawFlagSet}};
        for (auto [address, routine] : real) Ov29Through(address, routine, seen);
        // The control block, the frame flags (the grid on screen: redraw
        // steps), the message rows, each marked.
        Plant32(0x022E8CE4, kControlVar);
        Plant32(kControlVar, kControl);
        Fill(kControl, 16, 0xEE);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u}) Plant32(pool, kFrameFlags);
        Fill(kFrameFlags, 8, 0);
        Put8(kFrameFlags + 3, 1);
        Plant32(ov29::kHolderPool, kHolder);
        Plant32(kHolder + ov29::kHolderState, kRowsBlock);
        Fill(kRowsBlock, ov29::kSecondBytes, 0);
        Put8(kRowsBlock + ov29::kSsRowWindow, ov29::kNoWindow); // no row window open
        for (u32 i = 0; i < ov29::kRows; i++) Put8(kRowsBlock + ov29::kRowBytes * i, 0x5A);
        Ov29Double(CoTaskYield_routine.address);
        Ov29Double(OverviewFlagsClear_routine.address);
    }
    // The frames the waits took.
    static size_t Frames() { return CallsTo(CoTaskYield_routine.address).size(); }
    std::vector<Step> Steps(const std::vector<Step>& want) {
        std::vector<Step> out;
        std::vector<fentest::Call> calls; // the series' own steps, not the frame steps' calls
        for (const fentest::Call& c : fentest::callLog.calls)
            if (c.address != CoTaskYield_routine.address && c.address != OverviewFlagsClear_routine.address)
                calls.push_back(c);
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
    EXPECT_EQ(Frames(), 2u);
    EXPECT_EQ(Ms8(kMsViewByte1A24C), 1u);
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
    for (u32 i = 0; i < ov29::kRows; i++) EXPECT_EQ(Peek8(kRowsBlock + ov29::kRowBytes * i), 0u) << "row " << i;
    EXPECT_EQ(Peek8(kControl + 1), 0u);
    EXPECT_EQ(Peek8(kControl), 0xEEu);
    EXPECT_EQ(Peek8(kFrameFlags + 3), 0u) << "the redraw flag cleared last";
    EXPECT_EQ(Frames(), 2u);
}

} // namespace
} // namespace redraw_test
