// The status panel moving to a kind-1 entity: the presentation counter's
// wait, the four-frame wait, the panel, the tile mark and the counter reset;
// nothing for the entity that has the panel or for other kinds; and the
// switch for a party-side entity out of sight. The global byte, the frame
// waits and the sight test's veneer are the real routines; the mode's frame
// steps (each advancing the presentation counter), the sight test behind the
// veneer's word, the effects wait, the panel, the reveal and the mode's end
// are doubled.
#include <vector>

#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/ent_grid_fixture.h"

namespace focus_view_test {
namespace {
using namespace ent_grid_fixture;

constexpr u32 kGlobalRecord = 0x02242000;
constexpr u32 kSync = WaitEffectsDone_routine.address, kPanel = SetViewEntityAndRedraw_routine.address,
              kReveal = RevealAreaAt_routine.address, kEnd = PartyPanelsRefresh_routine.address,
              kStep = grid_services::kStepPlain;
// The sight test the shown check's word leads to.
constexpr u32 kShown = 0x020F0300;

class FocusViewTest : public grid_services::WithMessageArgs<EntGridFixture> {
protected:
    void SetUp() override {
        WithMessageArgs::SetUp();
        UseFrameSteps();
        Plant32(0x0204AEFC, kGlobalRecord);
        Put8(kGlobalRecord + 5, 1);
        for (u32 a : {kSync, kPanel, kReveal, kEnd}) Ov29Double(a);
        // Each frame advances the presentation counter by 7.
        Ov29Fake(kStep, [this](u32*) { SetMs16(kMsFloorStart01C, Ms16(kMsFloorStart01C) + 7); });
        Plant32(0x022E2738, kShown);
        Fake(kShown, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the sight test's second argument";
            return shown;
        });
        e = PutActor(5);
    }
    u32 shown = 0;
    void Focus(u32 entity, u32 wait, u32 mark) { Call(FocusViewOnEntity_routine, {entity, wait, mark}); }
    u32 e = 0;
};

TEST_F(FocusViewTest, WaitsForThePresentationThenShowsThePanel) {
    const struct {
        u32 counter, wait, frames;
    } cases[] = {{0, 1, 9}, {59, 1, 1}, {60, 1, 0}, {200, 1, 0}, {0, 0, 0}, {0xFFF0, 1, 11}};
    for (const auto& c : cases) {
        ForgetCalls();
        SetMs32(kMsFollowed, 0);
        SetMs16(kMsFloorStart01C, c.counter);
        Focus(e, c.wait, 0);
        EXPECT_EQ(CallsTo(kSync).size(), c.wait) << c.counter;
        if (c.wait) {
            EXPECT_EQ(CallsTo(kSync)[0].r0, 1u);
        }
        // c.frames single frames (tag 52) until the counter reaches 60, then four (tag 68).
        std::vector<u32> frames(c.frames, 52);
        frames.insert(frames.end(), 4, 68);
        EXPECT_EQ(Frames(), frames) << c.counter << " (signed)";
        ASSERT_EQ(CallsTo(kPanel).size(), 1u);
        EXPECT_EQ(CallsTo(kPanel)[0].r0, e);
        EXPECT_EQ(CallsTo(kPanel)[0].r1, 0u);
        EXPECT_EQ(CallsTo(kReveal).size(), 0u);
        EXPECT_EQ(Ms16(kMsFloorStart01C), 0u) << "the counter reset";
        EXPECT_EQ(CallOrder().back(), kEnd);
    }
}

TEST_F(FocusViewTest, MarkRevealsTheTile) {
    Focus(e, 0, 1);
    ASSERT_EQ(CallsTo(kReveal).size(), 1u);
    EXPECT_EQ(CallsTo(kReveal)[0].r0, e + kEntTileX);
    EXPECT_EQ(CallsTo(kPanel)[0].r1, 1u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kStep, kStep, kStep, kStep, kPanel, kReveal, kEnd}));
}

TEST_F(FocusViewTest, NothingForTheFocusedEntityOrAnotherKind) {
    SetMs32(kMsFollowed, e);
    SetMs16(kMsFloorStart01C, 33);
    Focus(e, 1, 1);
    Plant32(Kind3(0) + kEntKind, kKindObject3);
    SetMs32(kMsFollowed, 0);
    Focus(Kind3(0), 1, 1);
    Focus(0, 1, 1);
    EXPECT_TRUE(CallOrder().empty());
    EXPECT_EQ(Ms16(kMsFloorStart01C), 33u);
}

TEST_F(FocusViewTest, UnseenPartySideEntityGetsTheFocus) {
    const u32 party = PutActor(1);
    const struct {
        u32 entity, globalByte, shown, focus;
    } cases[] = {{party, 1, 0, 1}, {party, 1, 1, 0}, {party, 0, 0, 0}, {e, 1, 0, 0} /* side 1 */};
    for (const auto& c : cases) {
        ForgetCalls();
        SetMs32(kMsFollowed, 0);
        Put8(kGlobalRecord + 5, c.globalByte);
        shown = c.shown;
        Call(FocusViewIfUnseen_routine, {c.entity});
        ASSERT_EQ(CallsTo(kPanel).size(), c.focus) << c.globalByte << c.shown;
        if (c.focus) {
            EXPECT_EQ(CallsTo(kPanel)[0].r0, c.entity);
            EXPECT_EQ(CallsTo(kPanel)[0].r1, 1u);
            EXPECT_EQ(CallsTo(kSync).size(), 1u) << "with the wait";
        }
    }
    ForgetCalls();
    Plant32(Kind3(0) + kEntKind, kKindObject3);
    Call(FocusViewIfUnseen_routine, {Kind3(0)});
    EXPECT_EQ(CallsTo(kShown).size(), 0u) << "no sight test for another kind";
}

TEST_F(FocusViewTest, EmptyRoutineChangesNothing) {
    SetMs32(kMsFollowed, 0x1234);
    EXPECT_EQ(CallAt(0x022F996C, {7, 8}).r0, 7u);
    EXPECT_EQ(Ms32(kMsFollowed), 0x1234u);
}

} // namespace
} // namespace focus_view_test
