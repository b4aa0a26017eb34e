// The handlers that work out their amount on the real ApplyAmountOutcomeFull
// (ApplyAmountOutcome answering by its contract, the blocked byte per call
// the test's): the threshold walk of 328 over a hand-worked table, the game
// variable of 341 sign-extended, the constant of 392 as a whole word, the
// kind entry of 397 through the real kind table, and the two outcomes of
// 383 with their own flags.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace handlers_fixed_amount_b_test {
namespace {
using namespace effect_fixture;

constexpr u32 kTable = 0x02266000; // (s16 threshold, s16 amount) entries
constexpr u32 kDef2 = DefByteAt2_routine.address, kDef3 = DefByteAt3_routine.address,
              kKindHalf = KindDefHalf42_routine.address;

class FixedAmountBTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Real(DefByteAt2_routine, &DefByteAt2);
        Real(DefByteAt3_routine, &DefByteAt3);
        Real(KindDefHalf42_routine, &KindDefHalf42);
        Real(ApplyAmountOutcomeFull_routine, &ApplyAmountOutcomeFull);
        Plant32(0x0232BC28, kTable);
        Plant32(0x0232BC30, kTable + 2);
        Forget();
    }
    void Thresholds(std::initializer_list<std::pair<s32, s32>> rows) {
        Fill(kTable, 0x20, 0);
        u32 at = kTable;
        for (auto [threshold, amount] : rows) {
            Put16(at, static_cast<u32>(threshold));
            Put16(at + 2, static_cast<u32>(amount));
            at += 4;
        }
    }
    // Run, under a watch: the amount goes to the outcome alone, neither data
    // block nor the entry changes.
    u32 RunAlone(const fen::Routine& handler) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Run(handler);
        watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}, {kEntry, kEntry + 8}}, {});
        return result;
    }
    // One call's words as ApplyAmountOutcome saw them, the flag's address
    // taken from the call itself.
    std::vector<u32> Single(u32 amount, u32 k2, u32 k3) {
        return {user, target, amount, 1, outcomes.empty() ? 0 : outcomes[0].flagAddress, k2, k3, EffectId(), 0, 1, 0};
    }
};

TEST_F(FixedAmountBTest, TheFirstThresholdTheUsersValueStaysBelowGivesTheAmount) {
    Entry(328);
    Definition(328, 2, 7);
    const struct {
        const char* name;
        std::initializer_list<std::pair<s32, s32>> table;
        s32 count; // the table's length word
        s32 value;
        u32 amount;
    } cases[] = {
        {"below the first", {{10, 3}, {20, 4}}, 2, 5, 3},
        {"below the second", {{10, 3}, {20, 4}}, 2, 15, 4},
        {"at a threshold is not below it", {{10, 3}, {20, 4}}, 2, 10, 4},
        {"at or above every threshold", {{10, 3}, {20, 4}}, 2, 25, 1},
        {"a negative threshold ends the table", {{-1, 9}, {20, 4}}, 2, 5, 1},
        {"an empty table", {{10, 3}}, 0, 5, 1},
        {"a negative length reads nothing", {{10, 3}}, -2, 5, 1},
        {"a negative value", {{0, 6}}, 1, -4, 6},
        {"a negative amount, sign-extended", {{10, -3}}, 1, 5, 0xFFFFFFFD},
        {"both bytes of the value and the thresholds", {{0x0110, 3}, {0x0220, 0x0104}}, 2, 0x0150, 0x0104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Thresholds(c.table);
        Plant32(0x0232BC2C, static_cast<u32>(c.count));
        Put16(u + kDataValue0E, static_cast<u32>(c.value));
        outcomes.clear();
        Forget();
        EXPECT_EQ(RunAlone(EffectHandler328_routine), 1u);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].Words(), Single(c.amount, 2, 7));
    }
    noEffect = 1;
    outcomes.clear();
    EXPECT_EQ(RunAlone(EffectHandler328_routine), 0u) << "the outcome flag set";
}

TEST_F(FixedAmountBTest, AVariableAConstantAndAKindEntryAsTheAmount) {
    PlantVariable(0x0232C024, 0xFEFB); // -261 as a signed halfword
    Plant32(0x0232CE3C, 0x12345678);
    Put16(t + kDataKindId, 0x123);
    Put16(KindEntry(0x123) + 0x2A, 321);
    const struct {
        fen::Routine handler;
        u32 id, amount;
    } cases[] = {
        {EffectHandler341_routine, 341, 0xFFFFFEFB},
        {EffectHandler392_routine, 392, 0x12345678},
        {EffectHandler397_routine, 397, 321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Entry(c.id);
        Definition(c.id, 4, 8);
        for (u32 b : {0u, 1u}) {
            noEffect = b;
            outcomes.clear();
            Forget();
            EXPECT_EQ(RunAlone(c.handler), 1 - b);
            ASSERT_EQ(outcomes.size(), 1u);
            EXPECT_EQ(outcomes[0].Words(), Single(c.amount, 4, 8));
            EXPECT_EQ(Peek8(outcomes[0].flagAddress), 1 - b);
        }
    }
    // The kind entry is read first, then the descriptors.
    EXPECT_EQ(OrderOf({kKindHalf, kDef2, kDef3, kOutcomeId}),
              (std::vector<u32>{kKindHalf, kDef2, kDef3, kOutcomeId}));
    EXPECT_EQ(CallsTo(kKindHalf)[0].r0, 0x123u);
}

TEST_F(FixedAmountBTest, TheTargetDownToOnePointAndHalfTheUsersPointsOnItself) {
    Entry(383);
    Definition(383, 9, 3);
    std::vector<u32> blockedByCall;
    std::vector<std::vector<u32>> amounts;
    Ov29Fake(kAmount, [&](u32* r) {
        amounts.push_back({r[0], r[1], r[2], r[3]});
        for (u32 k = 0; k < 7; k++) amounts.back().push_back(fen::StackArg(k));
        RecompWrite8(fen::StackArg(0), blockedByCall.at(amounts.size() - 1));
    });
    const struct {
        s32 targetPoints, userPoints;
        u32 a, b;
        u32 blockedA, blockedB, result;
    } cases[] = {
        {50, 41, 49, 20, 0, 0, 1}, {1, 1, 0, 0, 1, 0, 1},
        {0, 2, 0, 1, 1, 0, 1}, // an amount of 0 has no effect
        {-3, -3, 0, 0, 1, 1, 0},   {0x7FFF, 0x7FFF, 0x7FFE, 0x3FFF, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targetPoints);
        Put16(t + kDataPoints, static_cast<u32>(c.targetPoints));
        Put16(u + kDataPoints, static_cast<u32>(c.userPoints));
        blockedByCall = {c.blockedA, c.blockedB};
        amounts.clear();
        Forget();
        EXPECT_EQ(RunAlone(EffectHandler383_routine), c.result);
        ASSERT_EQ(amounts.size(), 2u);
        const u32 flagA = amounts[0][4], flagB = amounts[1][4];
        EXPECT_EQ(amounts[0], (std::vector<u32>{user, target, c.a, 0, flagA, 0, 3, 383, 0, 0, 0}));
        EXPECT_EQ(amounts[1], (std::vector<u32>{user, user, c.b, 0, flagB, 0, 3, 383, 0, 0, 0}));
        EXPECT_NE(flagA, flagB);
        EXPECT_TRUE(CallsTo(kDef2).empty());
        ExpectCallsTo(kDef3, {{383}, {383}}); // (effect id), once a pass
        EXPECT_EQ(CallsTo(kOutcomeId).size(), 2u);
    }
    // An id past a signed halfword names its definition as its halfword.
    Entry(0x817F);
    Definition(0x817F, 9, 5);
    Put16(t + kDataPoints, 50);
    Put16(u + kDataPoints, 41);
    blockedByCall = {0, 0};
    amounts.clear();
    Forget();
    EXPECT_EQ(RunAlone(EffectHandler383_routine), 1u);
    ExpectCallsTo(kDef3, {{0x817F}, {0x817F}});
    ASSERT_EQ(amounts.size(), 2u);
    EXPECT_EQ(amounts[0][6], 5u) << "the definition's byte 3";
    EXPECT_EQ(amounts[1][6], 5u);
}

} // namespace
} // namespace handlers_fixed_amount_b_test
