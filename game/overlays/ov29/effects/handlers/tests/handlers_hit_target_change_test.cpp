// The handlers that hit and then, behind a chance test on the target, change
// it: each through the real shared hit and chance test, for a miss and both
// rolls, the real +0xD0 setters doing their work and the setters without a
// translation checked against their contracts; the +0xC4 clear before the
// hit, the +0xD2 state of id 100, and the dispatcher's stacked stage, amount
// and percent of EffectHitThenAdjust28.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"
#include "game/tests/fixture/guest_string.h"

namespace handlers_hit_target_change_test {
namespace {
using namespace hit_followup_fixture;
using C = Change;

class HitTargetChangeTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        PlantVariable(0x023282C4, 0); // EffectHandler127's stage index, apart from its amount 1
    }
};

struct Member {
    const char* name;
    fen::Routine handler;
    u32 percentPool;
    C change;
};
const Member kMembers[] = {
    {"101", EffectHandler101_routine, 0x02327B58, C::kC4Set},
    {"107", EffectHandler107_routine, 0x02327C70, C::kD0Value2},
    {"120", EffectHandler120_routine, 0x023281D4, C::kBFValue4},
    {"127", EffectHandler127_routine, 0x023282C0, C::kStage28Down},
    {"129", EffectHandler129_routine, 0x02328390, C::kBFValue4},
    {"133", EffectHandler133_routine, 0x02328524, C::kD0Value1},
    {"139", EffectHandler139_routine, 0x0232892C, C::kD0Value1},
    {"147", EffectHandler147_routine, 0x02328ADC, C::kBFValue2},
    {"149", EffectHandler149_routine, 0x02328B84, C::kBFValue1},
};

TEST_F(HitTargetChangeTest, EachMemberReportsTheHitAndChangesOnlyBehindItsOwnChance) {
    u32 percent = 12;
    for (const Member& m : kMembers) PlantVariable16(m.percentPool, static_cast<s32>(percent += 8));
    percent = 12;
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        const u32 p = percent += 8;
        const struct {
            bool hit;
            u32 draw, result;
            bool changes;
        } cases[] = {{false, 0, 0, false}, {true, p - 1, 1, true}, {true, p, 1, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "hit " << c.hit << " draw " << c.draw);
            ClearChanges();
            PlantHitMarks();
            hit = c.hit;
            ChanceDraw(c.draw);
            const auto rows =
                HitMarks(c.hit) + (c.changes ? ChangeRows(m.change) : std::vector<fentest::ChangedBytes>{});
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Handle(m.handler, 0x9), c.result);
            ExpectBlocks(watch, rows);
            ASSERT_EQ(resolves.size(), 1u);
            EXPECT_EQ(resolves[0].power, 0x100u);
            ASSERT_EQ(applies.size(), 1u);
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther) << "the pass-through value went to the hit";
            EXPECT_EQ(ChanceDraws() != 0, c.hit);
            EXPECT_EQ(Changed(m.change), c.changes);
        }
    }
}

TEST_F(HitTargetChangeTest, Id149EndsC4Value1WithItsRegistersAsReceivedEvenOnAMiss) {
    PlantVariable16(0x02328B84, 100);
    const u32 t = Data(target);
    for (bool landed : {false, true}) {
        hit = landed;
        Put8(t + kDataStatusC4, 1);
        EXPECT_EQ(Handle(EffectHandler149_routine, 0x77), landed ? 1u : 0u);
        EXPECT_EQ(Peek8(t + kDataStatusC4), 0u);
        ExpectCallsTo(ClearStatusC4One_routine.address, std::vector<std::vector<u32>>{{user, target, entry, 0x77}});
        const auto order = CallOrder();
        EXPECT_LT(std::find(order.begin(), order.end(), ClearStatusC4One_routine.address) - order.begin(),
                  std::find(order.begin(), order.end(), kResolve) - order.begin());
        EXPECT_EQ(Count(kBFB), landed ? 1u : 0u);
    }
}

TEST_F(HitTargetChangeTest, Id100HitsWithTheUsersD2StateInPlaceAndSetsItOtherwise) {
    PlantVariable(0x02327AE8, 0x180);
    PlantVariable16(0x02327AEC, 100);
    Plant32(0x02327AF0, 0x7AF0);
    const u32 u = Data(user);
    Ov29Through(EffectHandlerCommon_routine.address, &EffectHandlerCommon);
    // In place: the game's power, +0xD0 value 1 behind the chance, the state
    // ended after a hit and after a miss alike.
    for (bool landed : {true, false}) {
        SCOPED_TRACE(landed);
        hit = landed;
        ClearChanges();
        Put8(u + kDataStatusD2, 3);
        PlantD2Companions(u);
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler100_routine, 0x4), landed ? 1u : 0u);
        ExpectBlocks(watch, HitMarks(landed) + D2EndedRows(u) +
                                (landed ? ChangeRows(C::kD0Value1) : std::vector<fentest::ChangedBytes>{}));
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, 0x180u);
        // The shared hit: (user, target, entry, power; the pass-through value).
        ExpectCallsTo(EffectHandlerCommon_routine, {{user, target, entry, 0x180, 0x4}});
        EXPECT_EQ(Changed(C::kD0Value1), landed);
        ExpectCallsTo(ClearStatusD2_routine.address, {{user}});
        EXPECT_EQ(Peek8(u + kDataStatusD2), 0u);
        EXPECT_EQ(Count(SetStatusD2_routine.address), 0u);
        const auto order = CallOrder();
        EXPECT_GT(std::find(order.begin(), order.end(), ClearStatusD2_routine.address) - order.begin(),
                  std::find(order.begin(), order.end(), kApply) - order.begin())
            << "after the hit";
    }
    // Missing: state 3 on the user with the game's text, no hit, no clear.
    Put8(u + kDataStatusD2, 0);
    PlantD2Companions(u);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler100_routine, 0x4), 1u);
    ExpectBlocks(watch, D2SetRows(u, 3));
    EXPECT_TRUE(resolves.empty());
    ExpectCallsTo(EffectHandlerCommon_routine, {});
    ExpectCallsTo(kStateTest, {{user}}); // the user's state
    const auto set = Args(SetStatusD2_routine.address, 1);
    ASSERT_EQ(set.size(), 1u);
    ExpectCallsTo(SetStatusD2_routine, {{user, user, 3, entry, set[0][4]}});
    EXPECT_EQ(fentest::GuestString(set[0][4]), "T31472") << "the text of id 0x7AF0";
    EXPECT_EQ(Peek8(u + kDataStatusD2), 3u);
    EXPECT_EQ(Peek8(Data(target) + kDataStatusD2), 0u);
    EXPECT_EQ(Count(ClearStatusD2_routine.address), 0u);
}

TEST_F(HitTargetChangeTest, HitThenAdjust28TakesItsStageFromR3AndAmountAndPercentAsSignedHalves) {
    const struct {
        u32 stage, amountWord, percentWord;
        bool hit;
        u32 draw, result;
        bool lowers;
        u32 amount;
    } cases[] = {
        {1, 2, 50, true, 49, 1, true, 2},
        {0, 1, 50, true, 50, 1, false, 0},
        {1, 0x0001FFFF, 0x00010032, true, 49, 1, true, 0xFFFFFFFF}, // -1, and percent 50
        {1, 2, 0xFFFF0064, true, 99, 1, true, 2},                   // percent 100
        {1, 2, 0x0000FFFF, true, 0, 1, false, 0},                   // percent -1
        {1, 2, 100, false, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.amountWord << " " << c.percentWord << " " << c.draw);
        hit = c.hit;
        ChanceDraw(c.draw);
        losses.clear();
        Forget();
        resolves.clear();
        applies.clear();
        PlantHitMarks();
        const u32 stage = t + 0x28 + 2 * c.stage;
        Put16(stage, 0x0105);
        std::vector<fentest::ChangedBytes> rows = HitMarks(c.hit);
        // The lowering's contract: signed, never below 0.
        if (c.lowers) rows.push_back(fentest::At16(stage, static_cast<u32>(0x0105 - static_cast<s32>(c.amount))));
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = CallWith(EffectHitThenAdjust28_routine.address, {user, target, entry, c.stage},
                                    {c.amountWord, c.percentWord, 0x5})
                               .r0;
        ExpectBlocks(watch, rows);
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, 0x100u);
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther) << "the third stacked word is the pass-through value";
        // The chance asked of the pair at the second stacked word's signed halfword, after a hit.
        const u32 percent = static_cast<u32>(static_cast<s32>(static_cast<s16>(c.percentWord)));
        ExpectCallsTo(EffectChanceOnTarget_routine, c.hit ? std::vector<fentest::ArgList>{{user, target, percent}}
                                                          : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kLower28, c.lowers ? std::vector<fentest::ArgList>{{user, target, c.stage, c.amount, 1, 0}}
                                         : std::vector<fentest::ArgList>{});
    }
}

} // namespace
} // namespace handlers_hit_target_change_test
