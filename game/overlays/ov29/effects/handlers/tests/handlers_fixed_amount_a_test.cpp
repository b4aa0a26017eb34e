// The handlers that work out their own amount: half the target's points
// (with the refusal of nothing to take), the threshold table over the
// user's value, the points lead with the turn-back of status +0xD5 value 11,
// and the capped double of the user's counter. ApplyAmountOutcomeFull runs
// for real; the shared fixed-amount routine behind it (no translation)
// records what it receives and answers with its no-effect byte.
#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"

namespace handlers_fixed_amount_a_test {
namespace {
using namespace direct_handler_fixture;

class FixedAmountTest : public DirectHandlerFixture {
protected:
    void SetUp() override {
        DirectHandlerFixture::SetUp();
        EffectId(kId);
        DefByte(kId, 2, 5);
        DefByte(kId, 3, 9);
    }
    void Points(u32 entity, s32 points) { Put16(Data(entity) + kDataPoints, static_cast<u32>(points)); }
    // The one outcome of the last handler: (attacker, victim, amount, r3) and
    // the seven stacked words after narrowing.
    void ExpectOutcome(u32 victim, u32 amount, u32 r3, u32 id) {
        const auto out = TakeOutcomes();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].attacker, user);
        EXPECT_EQ(out[0].victim, victim);
        EXPECT_EQ(out[0].amount, amount);
        EXPECT_EQ(out[0].flag, r3);
        EXPECT_GT(out[0].flagAddress, kStackTop - 0x100) << "the flag byte in the handler's frame";
        EXPECT_LT(out[0].flagAddress, kStackTop);
        EXPECT_EQ(out[0].k2, 5u) << "definition byte +2";
        EXPECT_EQ(out[0].k3, 9u) << "definition byte +3 of the effect id";
        EXPECT_EQ(out[0].id, id);
        EXPECT_EQ(out[0].ninth, 0u);
        EXPECT_EQ(out[0].tenth, 1u);
        EXPECT_EQ(out[0].eleventh, 0u);
    }
    // Handle, under a watch: the amount goes to the outcome alone, neither
    // data block nor the entry changes.
    u32 HandleAlone(const fen::Routine& handler, u32 passThrough = 0) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Handle(handler, passThrough);
        ExpectBlocks(watch, {});
        watch.ExpectChangesWithin({{kEntry, kEntry + 8}}, {});
        return result;
    }
    static constexpr u32 kId = 20;
};

TEST_F(FixedAmountTest, HalfTheTargetsPoints) {
    Plant32(0x02326318, 0x6318);
    const struct { s32 points, amount; } cases[] = {{3, 1}, {7, 3}, {100, 50}, {-3, -1}, {0x1235, 0x91A}};
    for (const auto& c : cases) {
        Points(target, c.points);
        EXPECT_EQ(HandleAlone(EffectHandler20_routine, 0x41), 1u) << c.points;
        ExpectOutcome(target, static_cast<u32>(c.amount), 1, OutcomeIdFor(0x41));
        EXPECT_TRUE(Texts().empty());
    }
    // Nothing to take (rounded toward zero): the message, no outcome.
    for (s32 points : {1, 0, -1}) {
        Points(target, points);
        EXPECT_EQ(HandleAlone(EffectHandler20_routine), 0u) << points;
        EXPECT_TRUE(TakeOutcomes().empty());
        EXPECT_EQ(Texts(), std::vector<u32>{0x6318});
        ExpectLoggedForTarget(std::vector<u32>{0x6318});
    }
    // A pass-through value of 0x10000 is no value: the entry's own id.
    Points(target, 10);
    EXPECT_EQ(HandleAlone(EffectHandler20_routine, 0x10000), 1u);
    ExpectOutcome(target, 5, 1, kId);
    // The outcome's no-effect byte decides.
    noEffect = 1;
    EXPECT_EQ(HandleAlone(EffectHandler20_routine), 0u);
    ExpectOutcome(target, 5, 1, kId);
}

TEST_F(FixedAmountTest, AmountOfTheFirstThresholdAboveTheUsersValue) {
    const u32 thresholds = kVias + 0x400, amounts = kVias + 0x500;
    Plant32(0x02326C98, thresholds);
    Plant32(0x02326CA0, amounts);
    // The amounts signed halfwords, past a byte and below 0.
    constexpr u32 kAmounts[] = {0x190, 0xFFFFFF38, 33};
    const auto table = [&](std::initializer_list<s32> t) {
        u32 i = 0;
        for (s32 v : t) {
            Put16(thresholds + 4 * i, static_cast<u32>(v));
            Put16(amounts + 4 * i, kAmounts[i]);
            i++;
        }
        Plant32(0x02326C9C, i);
    };
    const struct {
        std::initializer_list<s32> thresholds;
        s32 value;
        u32 amount;
    } cases[] = {
        {{5, 10, 20}, 3, kAmounts[0]},
        {{5, 10, 20}, 5, kAmounts[1]},
        {{5, 10, 20}, 19, kAmounts[2]},
        {{5, 10, 20}, 20, 1}, // at or above every threshold
        {{-1, 10, 20}, 3, 1}, // a negative threshold ends the table first
        {{5, -1, 20}, 7, 1},
        {{}, 3, 1},                      // no rows
        {{5, 10, 20}, -40, kAmounts[0]}, // the user's value compared signed
        // Both bytes of the value and of the thresholds count.
        {{200, 400}, 300, kAmounts[1]},
        {{0x1234, 0x5678}, 0x2345, kAmounts[1]},
        {{0x1234, 0x5678}, 0x1233, kAmounts[0]},
    };
    for (const auto& c : cases) {
        table(c.thresholds);
        Put16(u + kDataValue0E, static_cast<u32>(c.value));
        EXPECT_EQ(HandleAlone(EffectHandler48_routine), 1u);
        ExpectOutcome(target, c.amount, 1, kId);
    }
    // A length read as negative walks no row.
    table({5});
    Plant32(0x02326C9C, 0xFFFFFFFF);
    Put16(u + kDataValue0E, 0);
    HandleAlone(EffectHandler48_routine);
    ExpectOutcome(target, 1, 1, kId);
}

TEST_F(FixedAmountTest, PointsLeadOnTheTargetOrTurnedBack) {
    const struct {
        s32 targetPoints, userPoints;
        u32 d5;
        bool userIsVictim;
        u32 amount;
    } cases[] = {
        {50, 20, 0, false, 30}, {20, 50, 0, false, 0},
        {20, 20, 0, false, 0},  {50, 20, 11, true, 30},             // +0xD5 value 11 turns it back on the user
        {-5, 20, 0, false, 0},  {0x1234, 0x0120, 0, false, 0x1114}, // both bytes of each
        {20, -5, 0, false, 25}, {20, -200, 0, false, 220},          // the user's points signed too
    };
    for (const auto& c : cases) {
        Points(target, c.targetPoints);
        Points(user, c.userPoints);
        Put8(d + kDataStatusD5, c.d5);
        EXPECT_EQ(HandleAlone(EffectHandler66_routine, 0x42), c.amount != 0 ? 1u : 0u);
        ExpectOutcome(c.userIsVictim ? user : target, c.amount, 0, OutcomeIdFor(0x42));
    }
}

TEST_F(FixedAmountTest, CappedDoubleOfTheUsersCounterWithItsOwnOutcomeId) {
    Plant32(0x02327030, 0x1F4);
    const struct {
        u32 counter, cap, amount;
    } cases[] = {{0, 100, 0},
                 {7, 100, 14},
                 {60, 100, 100},
                 {50, 100, 100},
                 {0x40000001, 100, 0x80000002}}; // the doubled counter wraps negative: below the cap
    for (const auto& c : cases) {
        Plant32(u + 0xB8, c.counter);
        Plant32(0x0232702C, c.cap);
        EXPECT_EQ(HandleAlone(EffectHandler357_routine, 0x43), c.amount != 0 ? 1u : 0u) << c.counter;
        ExpectOutcome(target, c.amount, 1, 0x1F4);
        EXPECT_TRUE(classified.empty()) << "no outcome id of the pass-through value";
    }
}

} // namespace
} // namespace handlers_fixed_amount_a_test
