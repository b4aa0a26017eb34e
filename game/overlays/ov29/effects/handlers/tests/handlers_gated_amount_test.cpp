// The fixed-amount handlers behind the definition-byte gate: the gate's
// refusal message, the second gate of condition 55 that the user's
// condition 83 lifts, both gates evaluated before the refusal, the amounts
// from the literal pools (a signed halfword read as negative) and the
// eleventh word. DefByteTargetGate, EntityTest55 and ApplyAmountOutcomeFull
// run for real, and so does the matchup test over a planted class table;
// the shared fixed-amount routine behind them (no translation) answers by its contract.
#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"
#include "game/overlays/ov29/tests/matchup_classes.h"

namespace handlers_gated_amount_test {
namespace {
using namespace direct_handler_fixture;

constexpr u32 kMatchup = MatchupClass_routine.address, kTest55 = EntityHasTrait55_routine.address,
              kGate = MatchupAllowed_routine.address, kCondition = EntityHasCondition_routine.address;

class GatedAmountTest : public DirectHandlerFixture {
protected:
    void SetUp() override {
        DirectHandlerFixture::SetUp();
        EffectId(kId);
        DefByte(kId, 2, 4);
        DefByte(kId, 3, 6);
        // The real MatchupClass(user, target, i, definition byte) over a class
        // table whose row for the definition byte gives every type byte the
        // test's class.
        Ov29Through(kMatchup, &MatchupClass, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            EXPECT_EQ(r[1], target);
            EXPECT_LT(r[2], 2u) << "a type byte index";
            EXPECT_EQ(r[3], 4u) << "the effect's definition byte +2";
        });
        SetMatchup(2);
        Fill(d + kDataKindBytes, 2, 0); // the target has no kind bytes
        SetMs8(kMsByte12AFC, 0);        // the mode's once-only flag, which the trait test reads
        Ov29Through(kGate, &MatchupAllowed);
        Ov29Through(kTest55, &EntityHasTrait55);
        Plant32(0x023284B8, 40);
        Plant32(0x02328C70, 30);
        for (u32 pool : {0x023284B4u, 0x02328C6Cu}) Plant32(pool, pool & 0xFFFF);
    }
    // The target as a kind-1 actor with trait 55 active.
    void Trait55() {
        Plant32(target + kEntKind, kKindActor);
        Put8(d + kDataTraits, 55);
    }
    void ExpectOutcome(u32 amount, u32 eleventh) {
        const auto out = TakeOutcomes();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].attacker, user);
        EXPECT_EQ(out[0].victim, target);
        EXPECT_EQ(out[0].amount, amount);
        EXPECT_EQ(out[0].flag, 1u);
        EXPECT_EQ(out[0].k2, 4u);
        EXPECT_EQ(out[0].k3, 6u);
        EXPECT_EQ(out[0].id, OutcomeIdFor(0x51));
        EXPECT_EQ(out[0].ninth, 0u);
        EXPECT_EQ(out[0].tenth, 1u);
        EXPECT_EQ(out[0].eleventh, eleventh);
    }
    void SetMatchup(u32 cls) {
        matchup_classes::PlantClassTable(*this, [cls](u32, u32 type) { return type == 4 ? cls : 0; });
    }
    // MatchupAllowed(acting, target, type number): asked once, with the
    // definition's type byte.
    void ExpectGateAsked() {
        const auto gate = CallsTo(kGate);
        ASSERT_EQ(gate.size(), 1u);
        ExpectCallsTo(kGate, {{user, target, 4}});
    }
    // Handle, under a watch: the amount goes to the outcome alone, neither
    // data block nor the entry changes.
    u32 HandleAlone(const fen::Routine& handler, u32 passThrough) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Handle(handler, passThrough);
        ExpectBlocks(watch, {});
        watch.ExpectChangesWithin({{kEntry, kEntry + 8}}, {});
        return result;
    }
    static constexpr u32 kId = 150;
};

TEST_F(GatedAmountTest, DefinitionGateRefusesOrLetsTheAmountThrough) {
    EXPECT_EQ(HandleAlone(EffectHandler150_routine, 0x51), 1u);
    ExpectOutcome(30, 0);
    ExpectGateAsked();
    EXPECT_TRUE(Texts().empty());
    SetMatchup(0);
    EXPECT_EQ(HandleAlone(EffectHandler150_routine, 0x51), 0u);
    EXPECT_TRUE(TakeOutcomes().empty());
    EXPECT_EQ(Texts(), std::vector<u32>{0x8C6C});
    ExpectLoggedForTarget(std::vector<u32>{0x8C6C});
    // The outcome's no-effect byte decides.
    SetMatchup(2);
    noEffect = 1;
    EXPECT_EQ(HandleAlone(EffectHandler150_routine, 0x51), 0u);
    ExpectOutcome(30, 0);
}

TEST_F(GatedAmountTest, ConditionGateLiftedByTheUsersCondition83) {
    const struct {
        bool matches, trait55, user83;
        bool applied;
        u32 test55Calls;
    } cases[] = {
        {true, false, false, true, 1},
        {true, true, false, false, 1},   // only the condition gate refuses: the same message
        {true, true, true, true, 0},     // condition 83 skips the test
        {false, false, false, false, 1}, // both gates run before the refusal
        {false, true, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.matches << c.trait55 << c.user83);
        SetMatchup(c.matches ? 2 : 0);
        Plant32(target + kEntKind, kKindSpecial);
        Put8(d + kDataTraits, 0);
        if (c.trait55) Trait55();
        held.clear();
        if (c.user83) held[user] = {83};
        EXPECT_EQ(HandleAlone(EffectHandler131_routine, 0x51), c.applied ? 1u : 0u);
        EXPECT_EQ(CallsTo(kTest55).size(), c.test55Calls);
        // EntityHasCondition(entity, condition number): the user's 83, asked once.
        ExpectCallsTo(kCondition, {{user, 83}});
        ExpectGateAsked();
        if (c.applied) {
            ExpectOutcome(40, 1);
            EXPECT_TRUE(Texts().empty());
        } else {
            EXPECT_TRUE(TakeOutcomes().empty());
            EXPECT_EQ(Texts(), std::vector<u32>{0x84B4});
            ExpectLoggedForTarget(std::vector<u32>{0x84B4});
        }
    }
}

TEST_F(GatedAmountTest, UngatedAmountIsTheSignedHalfword) {
    SetMatchup(0); // no gate is asked
    PlantVariable(0x02328DE0, 0xFEF0);
    EXPECT_EQ(HandleAlone(EffectHandler152_routine, 0x51), 1u);
    ExpectOutcome(0xFFFFFEF0, 0);
    EXPECT_TRUE(CallsTo(kGate).empty());
    PlantVariable(0x02328DE0, 25);
    noEffect = 3;
    EXPECT_EQ(HandleAlone(EffectHandler152_routine, 0x51), 0u);
    ExpectOutcome(25, 0);
}

} // namespace
} // namespace handlers_gated_amount_test
