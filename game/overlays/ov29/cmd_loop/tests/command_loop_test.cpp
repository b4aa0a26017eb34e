// Scenarios of the leader's command loop on the leader fixture, the other
// subsystems' routines doubled and the pad scripted frame by frame: the skip
// check, a menu from page 0, a D-pad step and run, a rest with A and B.
#include <vector>

#include "game/overlays/ov29/tests/leader_command_fixture.h"

namespace command_loop_test {
namespace {
using namespace leader_command_fixture;

constexpr u32 kSkip = ChooseSlotBehaviour_routine.address, kWaits = ModeWaitFrames_routine.address,
              kWait = ModeWaitFrame_routine.address, kMenu = GridMenuDriver_routine.address,
              kStepAllowed = NeighbourTileTestF_routine.address, kNum = Num1000Ceil_routine.address;
constexpr u32 kInput = 0x0224A000, kTouch = 0x0224A010, kPad = 0x0224A020, kSteps = 0x0224A040;

class CommandLoopTest : public LeaderCommandFixture {
protected:
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        Fill(kInput, 8, 0), Fill(kTouch, 4, 0), Fill(kPad, 8, 0);
        PlantStepTable(kSteps);
        Plant32(0x022F1DE0, kSteps), Plant32(0x022F1DE4, kInput), Plant32(0x022F1DE8, 0x300);
        Plant32(0x022F1DEC, kTouch), Plant32(0x022F1DF0, kPad), Plant32(0x022F1E00, 1000);
        Plant32(0x022F2FC0, kInput);
        SetMs32(kMsWord614, ~0u);
        SetMs16(kMsHalf1D8, 0xFFFF);
        Ov29Fake(kSkip, [this](u32*) { return skip; });
        Ov29Fake(kWait, [this](u32*) {
            if (frame < script.size()) Put16(kPad, script[frame].first), Put16(kPad + 2, script[frame].second);
            frame++;
            if (frame > 50) SetMs32(kMsWord614, 0); // a runaway loop ends in the menu
        });
        Ov29Fake(kStepAllowed, [](u32* r) { return r[1] < 8 ? 1u : 0u; });
        Fake(kNum, [](u32* r) { return r[0] != 0 ? 1u : 0u; });
        Returns(GlobalByte7Get_routine.address, 0);
        Ov29Fake(kMenu, [this](u32*) { SetMs8(kMsTurnsBlocked, 1); });
        Ov29Returns(CheckLeaderStateChange_routine.address, 0);
        Ov29Returns(ActionIsQuiet_routine.address, 1);
        Ov29Returns(TouchLatchGet_routine.address, 0);
        Ov29Returns(EffectTargetCheck_routine.address, 0);
        Ov29Returns(EntityStatus104Notice_routine.address, 0);
        for (u32 a :
             {kWaits, FocusViewOnEntity_routine.address, UpdateEntityByte10C_routine.address,
              OverviewByte1Clear_routine.address, ChooseThirdListTargets_routine.address,
              TurnNonLeadersTowardFrontTile_routine.address, LeaderDirectionMarkers_routine.address,
              ClearHighlightLayer_routine.address, GameRecsClearBit2_routine.address,
              GridDrawFlagsSet_routine.address, SetScreenMode_routine.address, TouchReset_routine.address,
              HoldCountersSet_routine.address, PickEntityAnimation_routine.address,
              SetEntityAnimDirect_routine.address, TouchLatchSet_routine.address, MaskRecordStep_routine.address})
            Ov29Double(a);
        Spy(SndPlayFromIdTable_routine.address);
    }
    void Loop() {
        frame = 0;
        ForgetCalls();
        Call(ProcessActionLarge_routine, {});
    }
    u32 Action() { return Peek16(LeaderData() + kDataAction); }
    u32 skip = 0, frame = 0;
    std::vector<std::pair<u32, u32>> script; // (held, pressed) after each frame wait
};

TEST_F(CommandLoopTest, SkipCheckWaitsAndReturns) {
    skip = 1;
    Put16(LeaderData() + kDataAction, 9);
    Loop();
    const auto waits = CallsTo(kWaits);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].r0, 60u);
    EXPECT_EQ(waits[0].r1, 16u);
    EXPECT_EQ(Action(), 9u) << "the action record is not touched";
}

TEST_F(CommandLoopTest, MenuFromPageZero) {
    SetMs32(kMsWord614, 0);
    Loop();
    const auto menu = CallsTo(kMenu);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].r0, 1u);
    EXPECT_EQ(menu[0].r1, 0u);
    EXPECT_EQ(menu[0].r2, 0u);
    EXPECT_EQ(CallsTo(kWait).size(), 2u) << "before the menu, and after it with no action";
}

TEST_F(CommandLoopTest, DpadStepAndRun) {
    // Nothing held for a frame, then Right: a single step right.
    Put16(kPad, 0);
    script = {{0x10, 0x10}};
    Loop();
    EXPECT_EQ(Action(), 2u);
    EXPECT_EQ(Peek8(LeaderData() + kDataDirection), 2u);
    EXPECT_EQ(Peek8(LeaderData() + kDataRef0), 1u) << "one step";
    EXPECT_EQ(Ms8(kMsByte78B), 0u);
    // With B held and a packed number: a run.
    Put16(LeaderData() + kDataHalf146, 1);
    Put16(kPad, 0), Put16(kPad + 2, 0);
    script = {{0x12, 0x10}};
    Loop();
    EXPECT_EQ(Action(), 2u);
    EXPECT_EQ(Peek8(LeaderData() + kDataRef0), 0u);
    EXPECT_EQ(Ms8(kMsByte78B), 1u);
}

TEST_F(CommandLoopTest, RestWithAAndB) {
    Put16(kPad, 0x3);
    Put16(LeaderData() + kDataHalf148, 2);
    Loop();
    EXPECT_EQ(Action(), 1u);
    EXPECT_EQ(Ms8(kMsTurnUsed), 1u);
}

} // namespace
} // namespace command_loop_test
