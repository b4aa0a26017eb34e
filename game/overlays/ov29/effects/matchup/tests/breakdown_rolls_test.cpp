// The breakdown reset, the matchup permission over the real MatchupClass
// (planted classes by type number and type byte), the chance rolls on the
// mode's real generator and the word-table lookup.
#include <vector>

#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/outcome_fixture.h"

namespace breakdown_rolls_test {
namespace {
using namespace outcome_fixture;
using namespace ov29generator;

constexpr u32 kPercentA = 0x02243400, kPercentB = 0x02243410, kWords = 0x02243420;

class OutcBreakdownRollsTest : public OutcomeFixture, public ov29generator::WithGenerator<OutcBreakdownRollsTest> {
protected:
    // A roll's whole effect: its answer, the generator's state and nothing else.
    u32 Rolling(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Call(routine, args).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kState + 0x40}}));
        return out;
    }
    void SetUp() override {
        OutcomeFixture::SetUp();
        UseGenerator();
        StatePools({0x0230D614});
        Plant32(0x0230D734, kPercentA);
        Plant32(0x0230D768, kPercentB);
        user = PutActor(1);
        target = PutActor(6);
    }
    u32 user = 0, target = 0;
};

TEST_F(OutcBreakdownRollsTest, ResetLeavesNeutralStagesAndUnitStats) {
    Fill(Ms(kMsOutcomeBreakdown) - 4, kObBytes + 8, 0xA5);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ResetOutcomeBreakdown_routine, {});
    // The whole record and nothing around it: zeros but the two stages at 10
    // and the two stats at 1, each a halfword.
    std::vector<u8> want(kObBytes, 0);
    want[0x0A] = want[0x0B] = 10;
    want[0x0C] = want[0x0E] = 1;
    watch.ExpectChanges({{Ms(kMsOutcomeBreakdown), want}});
    // After the clearing, the stages as bytes and the stats as halfwords.
    const std::vector<fentest::BusStore> stores = watch.Stores();
    ASSERT_GE(stores.size(), 4u);
    const u32 ob = Ms(kMsOutcomeBreakdown);
    EXPECT_EQ(std::vector<fentest::BusStore>(stores.end() - 4, stores.end()),
              (std::vector<fentest::BusStore>{{ob + kObAttackStage, 1, 10},
                                              {ob + kObDefenseStage, 1, 10},
                                              {ob + kObAttackStat, 2, 1},
                                              {ob + kObDefenseStat, 2, 1}}));
}

TEST_F(OutcBreakdownRollsTest, MatchupAllowedUnlessAClassIsZero) {
    const struct {
        u32 byte0, byte1, fe, type, class0, class1, want;
        std::vector<u32> asked; // the type byte indices whose class is asked, in order
    } cases[] = {
        {3, 4, 0, 2, 2, 2, 1, {0, 1}},  {3, 4, 0, 2, 0, 2, 0, {0}},     {3, 4, 0, 2, 2, 0, 0, {0, 1}},
        {14, 4, 0, 1, 2, 2, 0, {}},     {4, 14, 0, 7, 2, 2, 0, {}}, // type 1 or 7 against byte 14
        {14, 4, 1, 7, 2, 2, 1, {0, 1}},                             // +0xFE lets the class decide
        {14, 4, 1, 7, 0, 2, 0, {0}},    {14, 4, 0, 3, 2, 2, 1, {0, 1}},
    };
    for (const auto& c : cases) {
        Set(6, kDataKindBytes, c.byte0);
        Set(6, kDataKindBytes + 1, c.byte1);
        Set(6, kDataFlagFE, c.fe);
        PlantMatchupClasses([c](u32 byte, u32 type) {
            return type != c.type ? 2 : byte == c.byte0 ? c.class0 : c.class1;
        });
        ForgetCalls();
        EXPECT_EQ(Rolling(MatchupAllowed_routine, {user, target, c.type}), c.want)
            << c.byte0 << " " << c.byte1 << " " << c.fe << " " << c.type << " " << c.class0 << c.class1;
        // (user, target, index, type), index 0 then 1, none after a class of 0.
        std::vector<fentest::ArgList> rows;
        for (u32 i : c.asked) rows.push_back({user, target, i, c.type});
        ExpectCallsTo(MatchupClass_routine, rows);
    }
}

TEST_F(OutcBreakdownRollsTest, RollsBelowTheirSignedPercentages) {
    const struct {
        s32 percent;
        u32 roll, want;
    } cases[] = {{30, 29, 1}, {30, 30, 0}, {0, 0, 0}, {-5, 0, 0}, {100, 99, 1}, {200, 99, 1}};
    for (const auto& c : cases) {
        Put16(kPercentA, static_cast<u32>(c.percent));
        Put16(kPercentB, static_cast<u32>(c.percent));
        PlantDraws({{100, c.roll}});
        EXPECT_EQ(Rolling(RollBelowGlobalPercentA_routine, {}), c.want) << c.percent << " " << c.roll;
        PlantDraws({{100, c.roll}});
        EXPECT_EQ(Rolling(RollBelowGlobalPercentB_routine, {user, target, 0}), c.want) << c.percent;
        EXPECT_EQ(DrawsTaken(), 1u);
    }
    Put16(kPercentB, 100);
    PlantDraws({{100, 0}});
    EXPECT_EQ(Rolling(RollBelowGlobalPercentB_routine, {user, target, 1}), 0u) << "vetoed";
    EXPECT_EQ(DrawsTaken(), 0u) << "no draw";
    // Each roll uses its own global.
    Put16(kPercentA, 0);
    PlantDraws({{100, 10}});
    EXPECT_EQ(Rolling(RollBelowGlobalPercentA_routine, {}), 0u);
}

TEST_F(OutcBreakdownRollsTest, KindPairRollForKindOneEntitiesOfDifferentClasses) {
    // Ids past a byte; the kinds of their low bytes share a class.
    Put16(ActorData(1) + kDataId, 0x128);
    Put16(ActorData(6) + kDataId, 0x129);
    Put8(KindEntry(0x28) + 18, 1);
    Put8(KindEntry(0x29) + 18, 1);
    Put16(kPercentB, 50);
    const struct {
        u32 kind0, kind1, classUser, classTarget, veto, want, draws;
    } cases[] = {
        {kKindActor, kKindActor, 1, 2, 0, 1, 1},   {kKindActor, kKindActor, 1, 1, 0, 0, 0},
        {kKindActor, kKindActor, 3, 2, 0, 0, 0},   {kKindActor, kKindActor, 1, 2, 1, 0, 0},
        {kKindActor, kKindSpecial, 1, 2, 0, 0, 0}, {kKindObject2, kKindActor, 1, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Plant32(user + kEntKind, c.kind0);
        Plant32(target + kEntKind, c.kind1);
        Put8(KindEntry(0x128) + 18, c.classUser);
        Put8(KindEntry(0x129) + 18, c.classTarget);
        PlantDraws({{100, 49}});
        EXPECT_EQ(Rolling(KindPairRoll_routine, {user, target, c.veto}), c.want)
            << c.kind0 << " " << c.kind1 << " " << c.classUser << c.classTarget << " " << c.veto;
        EXPECT_EQ(DrawsTaken(), c.draws);
    }
}

TEST_F(OutcBreakdownRollsTest, TableWordByIndex) {
    Plant32(0x0230D624, kWords);
    // Whole words, the sign bit set: a narrower or sign-extended read shows.
    for (u32 i = 0; i < 4; i++) Plant32(kWords + 4 * i, 0x80021000 + 0x01010101 * i);
    EXPECT_EQ(Rolling(TableWordByIndex_routine, {0}), 0x80021000u);
    EXPECT_EQ(Rolling(TableWordByIndex_routine, {1}), 0x81031101u);
    EXPECT_EQ(Rolling(TableWordByIndex_routine, {3}), 0x83051303u);
}

} // namespace
} // namespace breakdown_rolls_test
