// Choosing the followed entity (the view updated before the panel values
// are hidden, the redraw only on request), the panel reset, the sight
// radius and the small view bytes, the party's condition through the real
// party search and condition test. The view update and the view's drawing
// are doubled; the third list's restart and the grid area's redraw (over an
// overview without glyphs: no tile is painted) run for real behind a
// recorder, so that the order shows.
#include <utility>
#include <vector>

#include "game/tests/fixture/grid_entities.h"

namespace view_state_test {
namespace {
using namespace entity_fixture;

constexpr u32 kUpdate = UpdateViewDisplay_routine.address,
              kRestart = RestartSlotAnimations_at_02304954_routine.address, kDraw = DrawGridView_routine.address,
              kRedraw = RedrawGridArea_routine.address, kConditionB = EntityHasConditionB_routine.address;
constexpr u32 kOverview = 0x02246000, kOverviewSwitches = 0x02246020, kGlyphDefaults = 0x02246030,
              kLayerRecord = 0x02246040, kGlobalBytes = 0x02246060;
constexpr u32 kWholeUpload = kMsGridDrawState + 0xE445, kLayerADrawn = kMsGridDrawState + 0xE447;

class ViewStateTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        Ov29Fake(kUpdate, [this](u32*) {
            followedAtUpdate = Ms32(kMsFollowed);
            panelAtUpdate = Ms16(kMsPanelValues + 4);
        });
        Ov29Through(kRestart, &RestartSlotAnimations);
        Ov29Double(kDraw);
        Ov29Through(kRedraw, &RedrawGridArea);
        // The overview record, its switches, the default glyphs, the grid-mode
        // bytes and the layer record the redraw reads: all 0.
        const std::pair<u32, u32> pools[] = {{0x023398CC, kOverview},      {0x023398D0, kOverviewSwitches},
                                             {0x023398C4, kGlyphDefaults}, {0x02339D78, kLayerRecord},
                                             {0x0204AEAC, kGlobalBytes},   {0x0204AECC, kGlobalBytes},
                                             {0x0204AEDC, kGlobalBytes},   {0x0204AF54, kGlobalBytes}};
        for (const auto& [pool, value] : pools) Plant32(pool, value);
        Fill(kOverview, 0x100, 0);
        for (u32 i = 0; i < 7; i++) SetMs16(kMsPanelValues + 2 * i, 0x100 + i);
    }
    u32 followedAtUpdate = 0, panelAtUpdate = 0;
    void ExpectPanelsHidden() {
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(Ms16(kMsPanelValues + 2 * i), 0xFFFFu) << i;
        EXPECT_EQ(Ms16(kMsPanelValues + 12), 0x106u) << "panel value 5 is left alone";
    }
};

TEST_F(ViewStateTest, PanelValuesHidden) {
    Call(ResetPanelValues_routine, {});
    ExpectPanelsHidden();
}

TEST_F(ViewStateTest, FollowingAnEntityUpdatesTheViewThenHidesThePanels) {
    const u32 leader = PutActor(0), other = PutActor(4);
    Put8(ActorData(0) + kDataLeader, 1);
    Call(SetViewEntity_routine, {leader});
    EXPECT_EQ(Ms32(kMsFollowed), leader);
    EXPECT_EQ(Ms8(kMsFollowedIsLeader), 1u);
    EXPECT_EQ(followedAtUpdate, leader);
    EXPECT_EQ(panelAtUpdate, 0x102u);
    EXPECT_EQ(fentest::callLog.To(kUpdate).at(0).r0, 0u);
    ExpectPanelsHidden();

    Call(SetViewEntity_routine, {other});
    EXPECT_EQ(Ms8(kMsFollowedIsLeader), 0u);
    Call(SetViewEntity_routine, {0});
    EXPECT_EQ(Ms32(kMsFollowed), 0u);
    EXPECT_EQ(Ms8(kMsFollowedIsLeader), 0u);
    EXPECT_EQ(fentest::callLog.Count(kUpdate), 3u);
    EXPECT_EQ(fentest::callLog.Count(kRestart), 0u);
}

TEST_F(ViewStateTest, FollowingWithRedrawOnRequest) {
    const u32 leader = PutActor(1);
    Put8(ActorData(1) + kDataLeader, 2);
    Call(SetViewEntityAndRedraw_routine, {leader, 0});
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kUpdate, kRestart}));
    EXPECT_EQ(followedAtUpdate, leader);
    EXPECT_EQ(Ms8(kMsFollowedIsLeader), 1u);
    ExpectPanelsHidden();

    EXPECT_EQ(Ms8(kWholeUpload), 0u) << "no redraw asked";

    ForgetCalls();
    Call(SetViewEntityAndRedraw_routine, {0, 1});
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kUpdate, kRestart, kDraw, kRedraw}));
    EXPECT_EQ(Ms8(kWholeUpload), 1u) << "the whole overview's upload asked for";
    EXPECT_EQ(Ms8(kLayerADrawn), 0u) << "layer A stays off";
    EXPECT_EQ(Ms32(kMsFollowed), 0u);
    EXPECT_EQ(Ms8(kMsFollowedIsLeader), 0u);
}

TEST_F(ViewStateTest, SightRadiusDefaultsToTwo) {
    for (auto [stored, want] : {std::pair<u32, u32>{0, 2}, {1, 1}, {3, 3}, {0xFF, 0xFF}}) {
        SetMs8(kMsDisplay1A23D, stored);
        EXPECT_EQ(Call(ModeStateByte1A23D_routine, {}).r0, want);
    }
}

TEST_F(ViewStateTest, PartyConditionAndViewByte) {
    // The real party search and condition test: the members in use are
    // asked (entity, condition); the third member has the effective
    // condition bit 65 when `answer` says so, the others bit 64 and 66.
    PutActor(0);
    PutActor(2);
    const u32 third = PutActor(3);
    Ov29Through(kConditionB, &EntityHasConditionB);
    for (u32 slot : {0u, 2u}) Plant32(ActorData(slot) + kDataCondEffective + 8, 0b101);
    for (u32 answer : {1u, 0u}) {
        ForgetCalls();
        Plant32(ActorData(3) + kDataCondEffective + 8, answer << 1);
        Call(UpdatePartyCondition65_routine, {});
        EXPECT_EQ(Ms8(kMsPartyCond65), answer);
        std::vector<u32> asked;
        for (const auto& c : CallsTo(kConditionB)) {
            EXPECT_EQ(c.r1, 65u);
            asked.push_back(c.r0);
        }
        EXPECT_EQ(asked, (std::vector<u32>{Actor(0), Actor(2), third})) << "the members in use, in slot order";
    }
    Call(SetViewByte30_routine, {0x301});
    EXPECT_EQ(Ms8(kMsViewByte1A24C), 1u);
}

} // namespace
} // namespace view_state_test
