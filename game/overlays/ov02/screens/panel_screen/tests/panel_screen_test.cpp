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
        Put8(kEdit + kWorkSlot, 1), Put16(kEdit, 0x4242);
        SetLoc(c.loc);
        Run(0x02345968);
        const std::vector<u32> order = CallOrder();
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.front(), DrvStatusWord_routine.address) << "the station block goes first";
        EXPECT_EQ(Peek32(kWlGlobalA), 0u) << "block A freed";
        ExpectCallsTo(Ov2NoticeShow_routine, {{0x31, 0xFFFFFFFF, 0}}); // (message, no digit, digit value)
        ExpectCallsTo(Ov2CopyNamedA_routine, c.copied ? std::vector<ArgList>{{}} : std::vector<ArgList>{});
        EXPECT_EQ(Peek16(Slot(1)), c.built ? 0x4242u : 0u) << "the edit copy written back into its slot";
        EXPECT_EQ(!written.empty(), c.built) << "and committed";
        if (c.built) {
            EXPECT_LT(std::find(order.begin(), order.end(), Ov2CopyNamedA_routine.address),
                      std::find(order.begin(), order.end(), SvcAuxSettingsWriteMarked_routine.address));
        }
        EXPECT_EQ(Named(), Marker(0x023459BC));
    }
}

TEST_F(Ov2PanelScreenTest, PanelOpensWithTheHandOversMessageOnceBothFadesAreDone) {
    Run(0x02345A2C);
    EXPECT_EQ(Started(1), (std::vector<u32>{2, 8, 0x01}));
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x14}));
    ResetNamed(), ForgetCalls();
    Run(0x02345A80);
    EXPECT_EQ(Named(), kNoStep);
    for (u32 loc : {0u, 1u, 2u}) {
        ForgetCalls();
        SetBusy(1, false), SetBusy(0, false), SetLoc(loc);
        Run(0x02345A80);
        EXPECT_EQ(PanelOpened(), (std::vector<u32>{40 + loc, 1, 1}));
        EXPECT_EQ(Named(), Marker(0x02345B04));
    }
}

TEST_F(Ov2PanelScreenTest, SlotClearWaitAndCloseKeepTheSubDisplay) {
    PlantOpenPanel(-2);
    Run(0x02345B08);
    EXPECT_EQ(Named(), kNoStep);
    EXPECT_FALSE(PanelClosing());
    Answer(0);
    Run(0x02345B08);
    EXPECT_EQ(Cues(), (std::vector<u32>{6, 6}));
    EXPECT_TRUE(PanelClosing());
    EXPECT_EQ(Named(), Marker(0x02345B40));

    Run(0x02345B4C);
    EXPECT_EQ(Started(0), std::vector<u32>{});
    PanelGone();
    Run(0x02345B4C);
    EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x14}));
    EXPECT_EQ(Started(1), std::vector<u32>{});
    EXPECT_EQ(Named(), Marker(0x02345B7C));

    Run(0x02345B80);
    EXPECT_EQ(Named(), Marker(0x02345B7C));
    SetBusy(0, false);
    Run(0x02345B80);
    EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{0, 0x14}}));
    EXPECT_EQ(PairA(), (std::vector<u32>{0, 1}));
    EXPECT_EQ(Named(), Marker(0x02345BB8));
}

TEST_F(Ov2PanelScreenTest, LoadRoutineNamesItsResourcesAndRaisesItsPlanes) {
    ExpectLoadRoutine(0x023459C0, {0x02345A1C}, 0x02345A24, 0x02345A28, false);
}

} // namespace
} // namespace panel_screen_test
