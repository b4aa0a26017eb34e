// A definition instance's value (the entity's own value for id 324, the
// definition's halfword doubled by flag 43), the gain with its four bonuses
// (each from the amount passed in, rounded by the real fixed-point multiply),
// the cap, the level-100 branch and the flag gate of condition 111. The
// definition table, the bit test, the division and the multiply are real; the
// condition, flag and status-250 tests are doubled to their contracts.
#include <map>
#include <set>

#include "game/overlays/ov29/tests/level_fixture.h"

namespace gain_bonus_test {
namespace {
using namespace level_fixture;

constexpr u32 kGated = EntityFlags62Gated_at_022FF898_routine.address,
              kStatus250 = EntityHasStatus250_routine.address, kCondB = EntityHasConditionB_routine.address,
              kCond = EntityHasCondition_routine.address, kFlags62 = EntityFlags62_routine.address;
constexpr u32 kDefDesc = 0x02230000, kDefRecords = 0x02230100, kInst = 0x02231000;
constexpr u32 kFlagHolder = 0x02231100, kFlagRecord = 0x02231200;
constexpr u32 kPercents = 0x02231300; // four s16 percentages

class GainBonusTest : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        e = PutActor(2);
        d = Data(e);
        Plant32(0x020139E8, kDefDesc);
        Plant32(kDefDesc + 8, kDefRecords);
        Plant32(0x023026B4, kFlagHolder);
        Plant32(kFlagHolder, kFlagRecord);
        Fill(kFlagRecord, 0x10, 0);
        const u32 pools[] = {0x023026B8, 0x023026BC, 0x023026C0, 0x023026C4};
        for (u32 i = 0; i < 4; i++) Plant32(pools[i], kPercents + 2 * i);
        Plant32(0x023026C8, 99999);
        // Status 250: data byte +0x48 is 250 or in 217..227.
        Fake(kStatus250, [this](u32* r) {
            EXPECT_EQ(r[0], d) << "the data block, not the entity";
            const u32 b = RecompRead8(r[0] + kDataStatus);
            return b == 250 || (b >= 217 && b <= 227) ? 1u : 0u;
        });
        Fake(kCondB, [this](u32* r) { return r[0] == e && conditionsB.count(r[1]) ? 1u : 0u; });
        Fake(kCond, [this](u32* r) { return r[0] == e && conditions.count(r[1]) ? 1u : 0u; });
        Fake(kFlags62, [this](u32* r) { return r[0] == e && flags.count(r[1]) ? 1u : 0u; });
    }
    void Percents(s32 a, s32 b, s32 c, s32 x) {
        const s32 p[] = {a, b, c, x};
        for (u32 i = 0; i < 4; i++) Put16(kPercents + 2 * i, static_cast<u32>(p[i]));
    }
    // Runs the gain; returns the change of the pending word.
    s32 Accrue(u32 total, s32 amount, u32 level = 5) {
        Plant32(d + kDataTotal, total);
        Put8(d + kDataLevel, level);
        Plant32(d + kDataPendingGain, 7);
        Put8(kFlagRecord + 0x0F, 0);
        Call(AccrueGainWithBonuses_routine, {0xDEAD, e, static_cast<u32>(amount)});
        EXPECT_EQ(Peek32(d + kDataTotal), total) << "the total itself is not written";
        return static_cast<s32>(Peek32(d + kDataPendingGain) - 7);
    }
    u32 GainFlag() { return Peek8(kFlagRecord + 0x0F); }

    std::set<u32> conditionsB, conditions, flags;
    u32 e = 0, d = 0;
};

TEST_F(GainBonusTest, DefinitionValue) {
    Put16(kDefRecords + 26 * 10, static_cast<u32>(-3));
    Put16(kDefRecords + 26 * 324, 1000); // never read for id 324
    Put16(d + kDataPairValue, static_cast<u32>(-5));
    const struct {
        u32 id, addend, doubled;
        s32 want;
    } cases[] = {
        {10, 200, 0, 197}, {10, 200, 1, 394}, {10, 0, 1, -6}, {324, 7, 0, 2}, {324, 7, 1, 2},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Put16(kInst + 4, c.id);
        Put8(kInst + 7, c.addend);
        Fake(kGated, [&](u32* r) {
            EXPECT_EQ(r[0], e);
            EXPECT_EQ(r[1], 43u);
            return c.doubled;
        });
        EXPECT_EQ(static_cast<s32>(Call(DefInstValueFor_routine, {e, kInst}).r0), c.want) << c.id << " " << c.addend;
        EXPECT_EQ(CallsTo(kGated).size(), c.id == 324 ? 0u : 1u);
    }
}

TEST_F(GainBonusTest, BonusesAddUpFromTheAmountPassedIn) {
    Percents(20, 10, 30, 50);
    // Each bonus is (amount * 256 * (p * 256 / 100) rounded >> 8) >> 8:
    // 50 at 20% gives 9, 10% 4, 30% 14, 50% 25; -50 at 20% gives -10.
    const struct {
        std::set<u32> condB, flags;
        u32 side, bit79;
        s32 amount, want;
    } cases[] = {
        {{}, {}, 0, 0, 50, 50},         {{28}, {}, 0, 0, 50, 59}, {{}, {67}, 0, 0, 50, 54},
        {{}, {66}, 0, 0, 50, 64},       {{}, {}, 0, 1, 50, 75},   {{28}, {66, 67}, 0, 1, 50, 102},
        {{28}, {66, 67}, 1, 1, 50, 77}, // no bit bonus off the player's side
        {{28}, {}, 0, 0, -50, -60},
    };
    for (const auto& c : cases) {
        conditionsB = c.condB;
        flags = c.flags;
        Put8(d + kDataSide, c.side);
        Plant32(d + kDataStatsBits + 8, c.bit79 << (79 - 64));
        EXPECT_EQ(Accrue(1000, c.amount), c.want) << c.amount << " side " << c.side;
        EXPECT_EQ(GainFlag(), 1u);
    }
    // A zero percentage adds nothing even when its test holds.
    Percents(0, 0, 0, 0);
    conditionsB = {28};
    flags = {66, 67};
    Put8(d + kDataSide, 0);
    EXPECT_EQ(Accrue(1000, 50), 50);
}

TEST_F(GainBonusTest, CapAndNoChange) {
    Percents(0, 0, 0, 0);
    Plant32(0x023026C8, 1020);
    EXPECT_EQ(Accrue(1000, 50), 20);
    EXPECT_EQ(Accrue(1100, 5), -80) << "a total above the cap lowers the pending gain";
    EXPECT_EQ(GainFlag(), 1u);
    EXPECT_EQ(Accrue(1020, 5), 0);
    EXPECT_EQ(GainFlag(), 0u) << "no difference, no flag";
    EXPECT_EQ(Accrue(1000, 0), 0);
    EXPECT_EQ(GainFlag(), 0u);
}

TEST_F(GainBonusTest, TopLevelOnlyRaisesTheFlagAndStatus250Nothing) {
    Percents(20, 20, 20, 20);
    conditionsB = {28};
    for (s32 amount : {5, 0, -5}) {
        EXPECT_EQ(Accrue(1000, amount, 100), 0);
        EXPECT_EQ(GainFlag(), amount > 0 ? 1u : 0u) << amount;
    }
    for (u32 b : {250u, 217u, 227u}) {
        Put8(d + kDataStatus, b);
        EXPECT_EQ(Accrue(1000, 50), 0) << b;
        EXPECT_EQ(GainFlag(), 0u);
    }
}

TEST_F(GainBonusTest, FlagTestHiddenByCondition111) {
    flags = {66};
    EXPECT_EQ(Call(EntityFlags62GatedD_routine, {e, 66}).r0, 1u);
    EXPECT_EQ(Call(EntityFlags62GatedD_routine, {e, 67}).r0, 0u);
    ASSERT_EQ(CallsTo(kFlags62).size(), 2u);
    EXPECT_EQ(CallsTo(kFlags62)[0].r0, e);
    EXPECT_EQ(CallsTo(kFlags62)[0].r1, 66u);
    EXPECT_EQ(CallsTo(kCond)[0].r1, 111u);
    conditions = {111};
    ForgetCalls();
    EXPECT_EQ(Call(EntityFlags62GatedD_routine, {e, 66}).r0, 0u);
    EXPECT_TRUE(CallsTo(kFlags62).empty());
}

} // namespace
} // namespace gain_bonus_test
