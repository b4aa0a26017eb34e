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
constexpr u32 kWholeUpload = kMsGridDrawState + 0xE445;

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
    static constexpr u32 kMs = kModeStateBlock;
    // The reset's stores: six panel values hidden in its order, value 5 left alone.
    static std::vector<fentest::BusStore> PanelStores() {
        std::vector<fentest::BusStore> out;
        for (u32 i : {2u, 3u, 4u, 5u, 0u, 1u}) out.push_back({kMs + kMsPanelValues + 2 * i, 2, 0xFFFF});
        return out;
    }
    // What following `entity` leaves: the entity, its leader mark, the panels hidden.
    static std::vector<fentest::ChangedBytes> Followed(u32 entity, u32 mark) {
        std::vector<fentest::ChangedBytes> out = {fentest::At32(kMs + kMsFollowed, entity),
                                                  fentest::At8(kMs + kMsFollowedIsLeader, mark)};
        for (u32 i = 0; i < 6; i++) out.push_back(fentest::At16(kMs + kMsPanelValues + 2 * i, 0xFFFF));
        return out;
    }
    // The view's fields before the call: another entity followed, its mark the opposite.
    void ViewBefore(u32 mark) {
        SetMs32(kMsFollowed, 0x0217FF00);
        SetMs8(kMsFollowedIsLeader, mark ^ 1);
    }
};

TEST_F(ViewStateTest, PanelValuesHidden) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(ResetPanelValues_routine, {});
    watch.ExpectStores(PanelStores());
}

TEST_F(ViewStateTest, FollowingAnEntityUpdatesTheViewThenHidesThePanels) {
    const u32 leader = PutActor(0), other = PutActor(4), marked = PutActor(5);
    Put8(ActorData(0) + kDataLeader, 1);
    Put8(ActorData(4) + kDataLeader, 0);
    Put8(ActorData(5) + kDataLeader, 0x80);
    struct Case {
        u32 entity, mark;
    } cases[] = {{leader, 1}, {other, 0}, {marked, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entity);
        ForgetCalls();
        ViewBefore(c.mark);
        for (u32 i = 0; i < 7; i++) SetMs16(kMsPanelValues + 2 * i, 0x100 + i);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetViewEntity_routine, {c.entity});
        watch.ExpectChanges(Followed(c.entity, c.mark));
        ExpectCallsTo(kUpdate, {{0}}); // no scroll step
        EXPECT_EQ(followedAtUpdate, c.entity) << "the view is updated for the new entity";
        EXPECT_EQ(panelAtUpdate, 0x102u) << "before the panels are hidden";
    }
    EXPECT_EQ(fentest::callLog.Count(kRestart), 0u);
}

TEST_F(ViewStateTest, FollowingWithRedrawOnRequest) {
    const u32 leader = PutActor(1);
    Put8(ActorData(1) + kDataLeader, 2);
    ViewBefore(1);
    SetMs8(kWholeUpload, 0xA5);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SetViewEntityAndRedraw_routine, {leader, 0});
        ExpectCallList({{kUpdate, {0}}, {kRestart, {}}});
        watch.ExpectChanges(Followed(leader, 1));
    }
    EXPECT_EQ(followedAtUpdate, leader);

    ForgetCalls();
    ViewBefore(0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SetViewEntityAndRedraw_routine, {0, 1});
    ExpectCallList({{kUpdate, {0}}, {kRestart, {}}, {kDraw, {}}, {kRedraw, {}}});
    std::vector<fentest::ChangedBytes> rows = Followed(0, 0);
    rows.push_back(fentest::At8(kMs + kWholeUpload, 1)); // the whole overview's upload asked for
    watch.ExpectChanges(rows);
}

TEST_F(ViewStateTest, SightRadiusDefaultsToTwo) {
    for (auto [stored, want] : {std::pair<u32, u32>{0, 2}, {1, 1}, {3, 3}, {0xFF, 0xFF}}) {
        SetMs8(kMsDisplay1A23D, stored);
        EXPECT_EQ(CallChanging(ModeStateByte1A23D_routine, {}, {}), want);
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
    PlantZero(kMs + kMsAreaProperty012, 1); // the area leaves the party's conditions in force
    for (u32 slot : {0u, 2u}) Plant32(ActorData(slot) + kDataCondEffective + 8, 0b101);
    for (u32 answer : {1u, 0u}) {
        ForgetCalls();
        Plant32(ActorData(3) + kDataCondEffective + 8, answer << 1);
        SetMs8(kMsPartyCond65, answer ^ 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpdatePartyCondition65_routine, {});
        watch.ExpectStores({{kMs + kMsPartyCond65, 1, answer}});
        std::vector<u32> asked;
        for (const auto& c : CallsTo(kConditionB)) {
            EXPECT_EQ(c.r1, 65u);
            asked.push_back(c.r0);
        }
        EXPECT_EQ(asked, (std::vector<u32>{Actor(0), Actor(2), third})) << "the members in use, in slot order";
    }
    SetMs8(kMsViewByte1A24C, 0xA5);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SetViewByte30_routine, {0x301});
    watch.ExpectStores({{kMs + kMsViewByte1A24C, 1, 1}}); // the low byte only
}

} // namespace
} // namespace view_state_test
