// The target condition check with its look-past rule, on the real trait
// test, the three copies registered at their own addresses, and the chance
// strike on the real generator with PatternTileStrike doubled by its contract
// (actor, centre, centre position, pattern index; parameters A and B).
#include <vector>

#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/outc_fixture.h"

namespace outc_predicates_test {
namespace {
using namespace outc_fixture;
using namespace ov29generator;

constexpr u32 kStrike = PatternTileStrike_routine.address, kChance = 0x02243000, kSpared = 0x7A;

class OutcPredicatesTest : public WithGenerator<OutcFixture> {
protected:
    void SetUp() override {
        WithGenerator<OutcFixture>::SetUp();
        UseGenerator();
    }
};

TEST_F(OutcPredicatesTest, TargetConditionUnlessTheUserLooksPast) {
    const u32 user = PutActor(1), target = PutActor(6);
    Traits(6, 24);
    const struct {
        u32 userKind, userTrait, bypass, sameEntity, condition, want;
    } cases[] = {
        {kKindActor, 0, 1, 0, 24, 1},  // the target's own condition
        {kKindActor, 0, 1, 0, 25, 0},  // one it lacks
        {kKindActor, 83, 1, 0, 24, 0}, // condition 83 looks past it
        {kKindActor, 83, 0, 0, 24, 1}, // only when the caller lets it
        {kKindActor, 83, 1, 1, 83, 1}, // never past the user's own
        {kKindSpecial, 83, 1, 0, 24, 1},
    };
    for (const auto& c : cases) {
        Plant32(user + kEntKind, c.userKind);
        Traits(1, c.userTrait);
        const u32 t = c.sameEntity ? user : target;
        EXPECT_EQ(Call(TargetConditionCheckC_routine, {user, t, c.condition, c.bypass}).r0, c.want)
            << c.userKind << " " << c.userTrait << " " << c.bypass << " " << c.sameEntity;
    }
}

TEST_F(OutcPredicatesTest, CopiesAtTheirOwnAddresses) {
    const u32 e = PutActor(2);
    EXPECT_EQ(CallAt(0x0230A994, {e}).r0, 1u);
    EXPECT_EQ(CallAt(0x0230A994, {0}).r0, 0u);
    // Bit 69 of the derived stat bits; none for a second-list entity.
    Plant32(ActorData(2) + kDataStatsBits + 8, 1u << 5);
    EXPECT_EQ(CallAt(0x0230A9B8, {e, 69}).r0, 1u);
    EXPECT_EQ(CallAt(0x0230A9B8, {e, 70}).r0, 0u);
    Set(2, kDataSide, 1);
    EXPECT_EQ(CallAt(0x0230A9B8, {e, 69}).r0, 0u);
    // The held record's flag test, off under condition 111.
    HeldFlag(2, 41);
    EXPECT_EQ(CallAt(0x0230A9DC, {e, 41}).r0, 1u);
    Traits(2, 111);
    EXPECT_EQ(CallAt(0x0230A9DC, {e, 41}).r0, 0u);
}

TEST_F(OutcPredicatesTest, ChanceStrikeAroundATargetWithCondition118) {
    const u32 user = PutActor(1), target = PutActor(6);
    Plant32(0x0230AA84, kChance);
    Put16(kChance, 40);
    Plant32(0x0230AA88, kSpared);
    Ov29Double(kStrike);
    const struct {
        u32 trait, userTrait, roll, value, want, draws;
    } cases[] = {
        {118, 0, 39, 5, 1, 1},      {118, 0, 40, 5, 0, 1}, // the chance
        {0, 0, 0, 5, 0, 0},         {118, 83, 0, 5, 0, 0}, // no condition, no draw
        {118, 0, 0, kSpared, 0, 1},                        // the sparing value itself
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Traits(6, c.trait);
        Traits(1, c.userTrait);
        PlantDraws({{100, c.roll}});
        EXPECT_EQ(Call(ChanceDisplace118_routine, {user, target, c.value}).r0, c.want)
            << c.trait << " " << c.userTrait << " " << c.roll << " " << c.value;
        EXPECT_EQ(DrawsTaken(), c.draws);
        ASSERT_EQ(CallsTo(kStrike).size(), c.want);
        if (c.want == 0) continue;
        const fentest::Call s = CallsTo(kStrike)[0];
        EXPECT_EQ((std::vector<u32>{s.r0, s.r1, s.r2, s.r3, s.stack[0], s.stack[1]}),
                  (std::vector<u32>{user, target, target + kEntTileX, 1, 0, kSpared}))
            << "pattern 1 at the target's tile, A 0, B the sparing value";
    }
}

} // namespace
} // namespace outc_predicates_test
