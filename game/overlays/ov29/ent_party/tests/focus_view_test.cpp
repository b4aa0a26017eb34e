// The status panel moving to a kind-1 entity: the presentation counter's
// wait, the four-frame wait, the panel, the tile mark and the counter reset;
// nothing for the entity that has the panel or for other kinds; and the
// switch for a party-side entity out of sight. The global byte is the real
// routine; the mode's frame steps, the effects wait, the panel, the reveal,
// the mode's end and the sight test are doubled.
#include "game/overlays/ov29/tests/ent_grid_fixture.h"

namespace focus_view_test {
namespace {
using namespace ent_grid_fixture;

constexpr u32 kGlobalRecord = 0x02242000;
constexpr u32 kSync = WaitEffectsDone_routine.address, kFrame = ModeWaitFrame_routine.address,
              kFrames = ModeWaitFrames_routine.address, kPanel = SetViewEntityAndRedraw_routine.address,
              kReveal = RevealAreaAt_routine.address, kEnd = PartyPanelsRefresh_routine.address,
              kShown = EntityShownCheck_routine.address;

class FocusViewTest : public EntGridFixture {
protected:
    void SetUp() override {
        EntGridFixture::SetUp();
        Plant32(0x0204AEFC, kGlobalRecord);
        Put8(kGlobalRecord + 5, 1);
        for (u32 a : {kSync, kFrames, kPanel, kReveal, kEnd}) Ov29Double(a);
        // Each frame step advances the presentation counter by 7.
        Ov29Fake(kFrame, [this](u32*) { SetMs16(kMsFloorStart01C, Ms16(kMsFloorStart01C) + 7); });
        Ov29Returns(kShown, 0);
        e = PutActor(5);
    }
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
        ASSERT_EQ(CallsTo(kFrame).size(), c.frames) << c.counter << " (signed)";
        if (c.frames) {
            EXPECT_EQ(CallsTo(kFrame)[0].r0, 52u);
        }
        ASSERT_EQ(CallsTo(kFrames).size(), 1u);
        EXPECT_EQ(CallsTo(kFrames)[0].r0, 4u);
        EXPECT_EQ(CallsTo(kFrames)[0].r1, 68u);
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
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kFrames, kPanel, kReveal, kEnd}));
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
        Ov29Returns(kShown, c.shown);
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
