// The status panel moving to a kind-1 entity: the presentation counter's
// wait, the four-frame wait, the panel, the tile mark and the counter reset;
// nothing for the entity that has the panel or for other kinds; and the
// switch for a party-side entity out of sight. The global byte, the frame
// waits down to the plain frame step, the effects wait, the view switch, the
// party panels' refresh (over an empty party) and the sight test's veneer
// are the real routines; the scheduler's yield (each frame advancing the
// presentation counter), the sight test behind the veneer's word and the
// view and reveal routines, not translated, are doubled.
#include <vector>

#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/panel_rebuild.h"

namespace focus_view_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kGlobalRecord = 0x02242000, kControlVar = 0x02242100, kControl = 0x02242200;
constexpr u32 kPanel = SetViewEntityAndRedraw_routine.address, kReveal = RevealAreaAt_routine.address,
              kEnd = PartyPanelsRefresh_routine.address, kWait = ModeWaitFrame_routine.address,
              kWaits = ModeWaitFrames_routine.address, kView = UpdateViewDisplay_routine.address,
              kDrawView = DrawGridView_routine.address, kRedrawArea = RedrawGridArea_routine.address;
// The sight test the shown check's word leads to.
constexpr u32 kShown = 0x020F0300;

class FocusViewTest : public EntityGridFixture,
                      public ov29real::WithPanelRebuild<FocusViewTest>,
                      public ov29waits::WithEffectWaits<FocusViewTest> {
protected:
    void SetUp() override {
        EntityGridFixture::SetUp();
        // The party panels of an empty party, over the control block.
        Plant32(0x022E8CE4, kControlVar), Plant32(kControlVar, kControl);
        Fill(kControl, 0x230, 0xEE);
        UsePanelRebuild(kControlVar);
        onShown = [this] { panelsShown++; };
        LayOutTables(); // the panel set-up bound a fresh mode state
        UseEffectWaits();
        Plant32(0x0204AEFC, kGlobalRecord);
        Put8(kGlobalRecord + 5, 1);
        // UpdateViewDisplay (0) is not translated, DrawGridView () is a
        // widescreen hook's routine; the grid's repaint and the area reveal
        // run for real, recorded, on the overview map without its glyphs.
        for (u32 a : {kView, kDrawView}) Ov29Double(a);
        UseOverviewWithoutGlyphs();
        Ov29Through(kRedrawArea, &RedrawGridArea);
        Ov29Through(kReveal, &RevealAreaAt);
        // The waits, the view switch and the panels' refresh, recorded in order.
        Ov29Through(kWait, &ModeWaitFrame);
        Ov29Through(kWaits, &ModeWaitFrames);
        Ov29Through(kPanel, &SetViewEntityAndRedraw);
        Ov29Through(kEnd, &PartyPanelsRefresh);
        // Each frame advances the presentation counter by 7.
        onFrame = [this] { SetMs16(kMsFloorStart01C, Ms16(kMsFloorStart01C) + 7); };
        Plant32(0x022E2738, kShown);
        Fake(kShown, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the sight test's second argument";
            return shown;
        });
        e = PutActor(5);
    }
    u32 shown = 0, panelsShown = 0;
    void Focus(u32 entity, u32 wait, u32 mark) { Call(FocusViewOnEntity_routine, {entity, wait, mark}); }
    // The tags of the frames waited, one per frame through either wait.
    std::vector<u32> Frames() {
        std::vector<u32> tags;
        for (const fentest::Call& c : fentest::callLog.calls) {
            if (c.address == kWait) tags.push_back(c.r0);
            if (c.address == kWaits)
                for (u32 i = 0; i < c.r0; i++) tags.push_back(c.r1);
        }
        return tags;
    }
    // The routines of the switch in the order they ran.
    static std::vector<u32> Order() {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            if (a == kWaits || a == kPanel || a == kReveal || a == kEnd) out.push_back(a);
        return out;
    }
    u32 e = 0;
};

TEST_F(FocusViewTest, WaitsForThePresentationThenShowsThePanel) {
    const struct {
        u32 counter, wait, frames;
    } cases[] = {{0, 1, 9}, {59, 1, 1}, {60, 1, 0}, {200, 1, 0}, {0, 0, 0}, {0xFFF0, 1, 11}, {0x0150, 1, 0}};
    for (const auto& c : cases) {
        ForgetCalls();
        frames = 0, panelsShown = 0;
        SetMs32(kMsFollowed, 0);
        SetMs16(kMsFloorStart01C, c.counter);
        SetMs16(kMsFloorStart01C + 2, 0xA55A); // the counter's neighbour
        Focus(e, c.wait, 0);
        // The effects of group 1 waited for first.
        EXPECT_EQ(WaitedGroups(), c.wait ? std::vector<u32>{1} : std::vector<u32>{}) << c.counter;
        // c.frames single frames (tag 52) until the counter reaches 60, then four (tag 68).
        std::vector<u32> tags(c.frames, 52);
        tags.insert(tags.end(), 4, 68);
        EXPECT_EQ(Frames(), tags) << c.counter << " (signed)";
        EXPECT_EQ(frames, c.frames + 4);
        // The view follows the entity, not redrawn without the mark.
        EXPECT_EQ(Ms32(kMsFollowed), e);
        ExpectCallsTo(kPanel, {{e, 0}});
        ExpectCallsTo(kDrawView, {});
        ExpectCallsTo(kReveal, {});
        EXPECT_EQ(Ms16(kMsFloorStart01C), 0u) << "the counter reset";
        EXPECT_EQ(Ms16(kMsFloorStart01C + 2), 0xA55Au) << "as a halfword";
        // The party's panels refilled (none in use) and shown last.
        EXPECT_EQ(Order().back(), kEnd);
        EXPECT_EQ(panelsShown, 1u);
        ExpectPanelsCleared(kControl);
    }
}

TEST_F(FocusViewTest, FullTeamControlRunsTheGamesOwnCode) {
    FEN_REQUIRE_INTERPRETER();
    ForgetCalls();
    EXPECT_EQ(RunAsOwnCode(kTeamControl, FocusViewOnEntity_routine.address,
                           [&] {
                               return Call(FocusViewOnEntity_routine, {e, 1, 1}).r0;
                           }),
              kOwnCodeResult);
}

TEST_F(FocusViewTest, MarkRevealsTheTile) {
    Focus(e, 0, 1);
    ExpectCallsTo(kPanel, {{e, 1}}); // the view switch gets the entity and the mark
    ExpectCallsTo(kReveal, {{e + kEntTileX}});
    // With the mark the view is redrawn too.
    EXPECT_EQ(CallsTo(kDrawView).size(), 1u);
    EXPECT_EQ(CallsTo(kRedrawArea).size(), 1u);
    EXPECT_EQ(Order(), (std::vector<u32>{kWaits, kPanel, kReveal, kEnd}));
    EXPECT_EQ(frames, 4u);
}

TEST_F(FocusViewTest, NothingForTheFocusedEntityOrAnotherKind) {
    SetMs16(kMsFloorStart01C, 33);
    // Another kind: a word past a halfword whose low half is 1.
    Plant32(Kind3(0) + kEntKind, 0x10001);
    for (u32 followed : {e, 0u}) {
        SetMs32(kMsFollowed, followed);
        fentest::MemoryWatch watch = WatchMemory();
        if (followed != 0) {
            Focus(e, 1, 1);
        } else {
            Focus(Kind3(0), 1, 1);
            Focus(0, 1, 1);
        }
        watch.ExpectUnchanged(); // the presentation counter kept
    }
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(frames, 0u);
}

TEST_F(FocusViewTest, UnseenPartySideEntityGetsTheFocus) {
    // The party's panels refill a member's panel through overlay 10's
    // routine at 0x022C1DE0, which no translated routine covers: with a
    // party member about the refresh stays a double here.
    Ov29Double(kEnd);
    const u32 party = PutActor(1);
    Put8(ActorData(1) + kDataLeader, 1); // the byte after the side's: the side alone is read
    const struct {
        u32 entity, globalByte, shown, focus;
    } cases[] = {{party, 1, 0, 1}, {party, 1, 1, 0}, {party, 0, 0, 0}, {e, 1, 0, 0} /* side 1 */};
    for (const auto& c : cases) {
        ForgetCalls();
        SetMs32(kMsFollowed, 0);
        Put8(kGlobalRecord + 5, c.globalByte);
        shown = c.shown;
        fentest::MemoryWatch watch = WatchMemory();
        Call(FocusViewIfUnseen_routine, {c.entity});
        SCOPED_TRACE(testing::Message() << c.globalByte << c.shown);
        // Unfocused, nothing stored; focused, nothing outside the mode's
        // state, where the view's switch works (its own test sees it).
        if (c.focus)
            watch.ExpectChanges(watch.AsLeftWithin({{Ms(0), Ms(0x30000)}}));
        else
            watch.ExpectUnchanged();
        // Focused: the view switch with the mark, its tile revealed, after the wait.
        ExpectCallsTo(kPanel,
                      c.focus ? std::vector<fentest::ArgList>{{c.entity, 1}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kReveal, c.focus ? std::vector<fentest::ArgList>{{c.entity + kEntTileX}}
                                       : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Ms32(kMsFollowed), c.focus ? c.entity : 0u);
        if (c.focus) {
            EXPECT_EQ(WaitedGroups(), std::vector<u32>{1}) << "with the wait";
        }
    }
    ForgetCalls();
    Plant32(Kind3(0) + kEntKind, kKindObject3);
    CallChanging(FocusViewIfUnseen_routine, {Kind3(0)}, {});
    EXPECT_EQ(CallsTo(kShown).size(), 0u) << "no sight test for another kind";
    // A party-side record whose kind word is past a halfword, its low half 1: no actor either.
    ForgetCalls();
    Put8(kGlobalRecord + 5, 1);
    shown = 0;
    Plant32(party + kEntKind, 0x10001);
    CallChanging(FocusViewIfUnseen_routine, {party}, {});
    EXPECT_EQ(CallsTo(kShown).size(), 0u) << "no sight test for a kind word of 0x10001";
    EXPECT_TRUE(CallsTo(kPanel).empty());
    Plant32(party + kEntKind, kKindActor);
}

TEST_F(FocusViewTest, EmptyRoutineChangesNothing) {
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(CallAt(0x022F996C, {7, 8}).r0, 7u);
    watch.ExpectUnchanged();
}

} // namespace
} // namespace focus_view_test
