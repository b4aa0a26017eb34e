// The target condition check with its look-past rule, on the real trait
// test, and the three copies registered at their own addresses.
#include "game/overlays/ov29/tests/outcome_fixture.h"

namespace matchup_predicates_test {
namespace {
using namespace outcome_fixture;

using OutcPredicatesTest = OutcomeFixture;

TEST_F(OutcPredicatesTest, TargetConditionUnlessTheUserLooksPast) {
    const u32 user = PutActor(1), target = PutActor(6);
    Traits(6, 24);
    const struct {
        u32 userKind, userTrait, bypass, sameEntity, condition, want;
        bool asksUser, asksTarget; // condition 83 of the user, the condition of the target
    } cases[] = {
        {kKindActor, 0, 1, 0, 24, 1, true, true},   // the target's own condition
        {kKindActor, 0, 1, 0, 25, 0, true, true},   // one it lacks
        {kKindActor, 83, 1, 0, 24, 0, true, false}, // condition 83 looks past it
        {kKindActor, 83, 0, 0, 24, 1, false, true}, // only when the caller lets it
        {kKindActor, 83, 1, 1, 83, 1, false, true}, // never past the user's own
        {kKindSpecial, 83, 1, 0, 24, 1, false, true},
    };
    for (const auto& c : cases) {
        Plant32(user + kEntKind, c.userKind);
        Traits(1, c.userTrait);
        const u32 t = c.sameEntity ? user : target;
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TargetConditionCheckC_routine, {user, t, c.condition, c.bypass}).r0, c.want)
            << c.userKind << " " << c.userTrait << " " << c.bypass << " " << c.sameEntity;
        watch.ExpectUnchanged();
        std::vector<fentest::ArgList> asked;
        if (c.asksUser) asked.push_back({user, 83});
        if (c.asksTarget) asked.push_back({t, c.condition});
        ExpectCallsTo(EntityHasCondition_routine.address, asked);
    }
}

TEST_F(OutcPredicatesTest, CopiesAtTheirOwnAddresses) {
    const u32 e = PutActor(2);
    EXPECT_EQ(CallAt(0x0230A994, {e}).r0, 1u);
    EXPECT_EQ(CallAt(0x0230A994, {0}).r0, 0u);
    // Bit 93 of the derived stat bits, in its word's top byte; none for a second-list entity.
    Plant32(ActorData(2) + kDataStatsBits + 8, 1u << 29);
    EXPECT_EQ(CallAt(0x0230A9B8, {e, 93}).r0, 1u);
    EXPECT_EQ(CallAt(0x0230A9B8, {e, 92}).r0, 0u);
    EXPECT_EQ(CallAt(0x0230A9B8, {e, 69}).r0, 0u);
    Set(2, kDataSide, 1);
    EXPECT_EQ(CallAt(0x0230A9B8, {e, 93}).r0, 0u);
    // The held record's flag test, off under condition 111.
    HeldFlag(2, 41);
    EXPECT_EQ(CallAt(0x0230A9DC, {e, 41}).r0, 1u);
    Traits(2, 111);
    EXPECT_EQ(CallAt(0x0230A9DC, {e, 41}).r0, 0u);
}

} // namespace
} // namespace matchup_predicates_test
