// The effect resolver's entity routines: the marker byte +9, the pair
// existence test (the real existence copy) and the panel refresh through the
// real view routine.
#include <tuple>
#include <vector>

#include "game/overlays/ov29/tests/entity_step_fixture.h"

namespace resolver_entity_test {
namespace {
using namespace entity_step_fixture;

constexpr u32 kUpdate = UpdateViewDisplay_routine.address, kDraw = DrawGridView_routine.address,
              kRedraw = RedrawGridArea_routine.address;

class OutcResolverEntityTest : public EntityStepFixture {
protected:
    void SetUp() override {
        EntityStepFixture::SetUp();
        Plant32(0x0230D650, kModeStatePointerWord);
    }
};

TEST_F(OutcResolverEntityTest, MarkerByteOnlyChangesOnceSet) {
    const u32 party = PutActor(1), second = PutActor(6), target = PutActor(7);
    const struct {
        u32 acting, actingKind, before, after;
    } cases[] = {
        {party, kKindActor, 1, 3}, {second, kKindActor, 1, 2},   {second, kKindActor, 3, 2},
        {party, kKindActor, 0, 0}, {second, kKindObject2, 1, 1}, {party, kKindScratch, 5, 5},
    };
    for (const auto& c : cases) {
        Plant32(c.acting + kEntKind, c.actingKind);
        Put8(ActorData(7) + kDataKeep, c.before);
        Call(MarkByte9BySide_routine, {c.acting, target});
        EXPECT_EQ(Peek8(ActorData(7) + kDataKeep), c.after) << c.acting << " " << c.actingKind << " " << c.before;
        Plant32(c.acting + kEntKind, kKindActor);
    }
    for (const auto& [flag, before, after] : {std::tuple{0u, 1u, 3u}, {7u, 1u, 2u}, {1u, 0u, 0u}}) {
        Put8(ActorData(7) + kDataKeep, before);
        Call(MarkByte9ByFlag_routine, {target, flag});
        EXPECT_EQ(Peek8(ActorData(7) + kDataKeep), after) << flag << " " << before;
    }
}

TEST_F(OutcResolverEntityTest, EitherEntityMissing) {
    const u32 a = PutActor(1), b = PutActor(6);
    EXPECT_EQ(Call(EitherEntityMissing_routine, {a, b}).r0, 0u);
    EXPECT_EQ(Call(EitherEntityMissing_routine, {a, 0}).r0, 1u);
    EXPECT_EQ(Call(EitherEntityMissing_routine, {0, b}).r0, 1u);
    Free(b);
    EXPECT_EQ(Call(EitherEntityMissing_routine, {a, b}).r0, 1u);
}

TEST_F(OutcResolverEntityTest, PanelRefreshedOnlyForTheShownEntity) {
    const u32 shownOne = PutActor(1), other = PutActor(6);
    for (u32 a : {kUpdate, kDraw}) Ov29Double(a);
    UseOverviewWithoutGlyphs();
    Ov29Through(kRedraw, &RedrawGridArea);
    SetMs32(kMsFollowed, shownOne);
    Call(RefreshPanelIfShown_routine, {other});
    EXPECT_EQ(fentest::callLog.Count(kUpdate), 0u);
    Call(RefreshPanelIfShown_routine, {shownOne});
    EXPECT_EQ(Ms32(kMsFollowed), shownOne);
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kUpdate, kDraw, kRedraw})) << "redrawn in full";
}

} // namespace
} // namespace resolver_entity_test
