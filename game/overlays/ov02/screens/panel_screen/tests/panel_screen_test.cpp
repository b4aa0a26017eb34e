// The message panel screen on the screens' fixture with the real station
// block release and edit copy write-back over the fixture's driver and
// settings block.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace panel_screen_test {
namespace {
using namespace ov02test;

class Ov2PanelScreenTest : public ScreenTest {
protected:
    static constexpr u32 kMessages = 0x0210A000;

    void SetUp() override {
        ScreenTest::SetUp();
        Plant32(0x02345B00, kMessages);
        Plant32(kMessages, 40), Plant32(kMessages + 4, 41), Plant32(kMessages + 8, 42);
        PlantSuccessors({0x023459BC, 0x02345A7C, 0x02345B04, 0x02345B40, 0x02345B7C, 0x02345BB8});
        UseDriver();
        UseSettings();
    }
    void SetLoc(u32 loc) { SetPairB(7, loc); }
    // The step state, the message table and both display controls.
    static std::vector<std::pair<u32, u32>> Own() {
        return StepState(
            {{kMessages, kMessages + 12}, {kSubDisplayControl, kSubDisplayControl + 4}, {0x04000000, 0x04000004}});
    }
    ChangedBytes PlanesShown(u32 engine, u32 planes, bool shown) {
        const u32 reg = engine == 1 ? kSubDisplayControl : 0x04000000, now = nds->ARM9Read32(reg);
        return At32(reg, shown ? now | planes << 8 : now & ~(planes << 8));
    }
};

TEST_F(Ov2PanelScreenTest, LoadByTheHandOver) {
    struct Case {
        u32 loc;
        bool copied, built;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, true, true}, Case{2, false, false}}) {
        AllocBlockA();
        ForgetCalls();
        Fill(kSettings, 0x500, 0);
        Put8(kEdit + kWorkSlot, 1), Put16(kEdit, 0xC35A);
        SetLoc(c.loc);
        // The block, the loads and the settings' write-back are their own tests'.
        ExpectRun(0x02345968, Marker(0x023459BC), {}, Own());
        const std::vector<u32> order = CallOrder();
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.front(), DrvStatusWord_routine.address) << "the station block goes first";
        EXPECT_EQ(Peek32(kWlGlobalA), 0u) << "block A freed";
        ExpectCallsTo(Ov2NoticeShow_routine, {{0x31, 0xFFFFFFFF, 0}}); // (message, no digit, digit value)
        ExpectCallsTo(Ov2CopyNamedA_routine, c.copied ? std::vector<ArgList>{{}} : std::vector<ArgList>{});
        EXPECT_EQ(Peek16(Slot(1)), c.built ? 0xC35Au : 0u) << "the edit copy written back into its slot";
        EXPECT_EQ(!written.empty(), c.built) << "and committed";
        if (c.built) {
            EXPECT_LT(std::find(order.begin(), order.end(), Ov2CopyNamedA_routine.address),
                      std::find(order.begin(), order.end(), SvcAuxSettingsWriteMarked_routine.address));
        }
    }
}

TEST_F(Ov2PanelScreenTest, PanelOpensWithTheHandOversMessageOnceBothFadesAreDone) {
    ExpectRun(0x02345A2C, Marker(0x02345A7C), {PlanesShown(1, 0x01, true), PlanesShown(0, 0x14, true)}, Own());
    EXPECT_EQ(Started(1), (std::vector<u32>{2, 8, 0x01}));
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x14}));
    ForgetCalls();
    ExpectRun(0x02345A80, kNoStep); // the message table copied onto the stack only
    Recorded<Ov2MessagePanelOpen>(Ov2MessagePanelOpen_routine.address); // (message, kind, mode, digit place, digit)
    Recorded<Ov2EngineStateByte>(Ov2EngineStateByte_routine.address);
    for (u32 loc : {0u, 1u, 2u}) {
        ForgetCalls();
        SetBusy(1, false), SetBusy(0, false), SetLoc(loc);
        SCOPED_TRACE(loc);
        // The panel's open, its windows among it, is its own test's.
        ExpectRun(0x02345A80, Marker(0x02345B04), {}, StepState({{kMessages, kMessages + 12}}));
        EXPECT_EQ(PanelOpened(), (std::vector<u32>{40 + loc, 1, 1}));
        ExpectCallsTo(Ov2MessagePanelOpen_routine, {{40 + loc, 1, 1, ~0u, 0}});
        ExpectCallsTo(Ov2EngineStateByte_routine, {{1}, {0}}); // the sub engine's fade, then the main's
    }
}

TEST_F(Ov2PanelScreenTest, SlotClearWaitAndCloseKeepTheSubDisplay) {
    PlantOpenPanel(-2);
    ExpectRun(0x02345B08, kNoStep);
    EXPECT_FALSE(PanelClosing());
    Answer(0);
    ExpectRun(0x02345B08, Marker(0x02345B40), {}, Own()); // the panel's switch is its own test's
    EXPECT_EQ(Cues(), (std::vector<u32>{6, 6}));
    EXPECT_TRUE(PanelClosing());

    ExpectRun(0x02345B4C, kNoStep);
    PanelGone();
    ExpectRun(0x02345B4C, Marker(0x02345B7C), {}, Own()); // the fade is the fades' own
    EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x14}));
    EXPECT_EQ(Started(1), std::vector<u32>{});

    ExpectRun(0x02345B80, kNoStep);
    SetBusy(0, false);
    // The sub display kept: pair A (0, 1) and the main planes hidden.
    ExpectRun(
        0x02345B80, Marker(0x02345BB8),
        {At32(kStepControl + kStepPairA, 0), At32(kStepControl + kStepPairA + 4, 1), PlanesShown(0, 0x14, false)},
        Own());
    EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{0, 0x14}}));
}

TEST_F(Ov2PanelScreenTest, LoadRoutineNamesItsResourcesAndRaisesItsPlanes) {
    ExpectLoadRoutine(0x023459C0, {0x02345A1C}, 0x02345A24, 0x02345A28, false);
}

} // namespace
} // namespace panel_screen_test
