// The action-record queries over the four records (in-use bit, index order,
// kind test), the special-id and score-3 scans with the real definition
// routines, and the single mark with its redirect to the fifth record.
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace action_queries_test {
namespace {
using namespace placement_fixture;

constexpr u32 kScore = MatchupFactor_routine.address, kByte14 = DefByte14Is99_routine.address;

class ActionQueriesTest : public PlacementTest, public ov29conditions::WithConditions<ActionQueriesTest> {
protected:
    // A predicate's answer; it stores nothing.
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args) { return CallChanging(routine, args, {}); }
    void SetUp() override {
        PlacementTest::SetUp();
        RealConditionB(conditions);
        PlantZero(ActorData(5), kDataBytes); // no statuses, types or marks but the test's
        PlantZero(ActorData(6), kDataBytes);
        e = PutActor(5);
        d = Data(e);
        for (u32 i = 0; i < 4; i++) SetAction(d, i, 0, 0, 0);
        SetAction(d, 4, 0, 0, 0); // the fifth record
        // The byte after each counter set: the counter is a byte of its own.
        for (u32 i = 0; i < 5; i++) Put8(Action(d, i) + 7, 0xC7);
    }
    u32 e = 0, d = 0;
};

TEST_F(ActionQueriesTest, SearchCountAndSpecialIds) {
    SetAction(d, 0, 0x00, 40, 3); // holds the id but is not in use
    SetAction(d, 1, 0x01, 40, 0);
    SetAction(d, 2, 0x05, 40, 2);
    SetAction(d, 3, 0x01, 177, 0);
    SetAction(d, 4, 0x01, 177, 0); // the fifth record, in use: not one of the four
    EXPECT_EQ(Ask(FindActionRecordById_routine, {e, 40}), 1u);
    EXPECT_EQ(Ask(FindActionRecordById_routine, {e, 177}), 3u);
    EXPECT_EQ(static_cast<s32>(Ask(FindActionRecordById_routine, {e, 41})), -1);
    EXPECT_EQ(static_cast<s32>(Ask(FindActionRecordById_routine, {e, 40 + 0x10000})), -1);
    EXPECT_EQ(Ask(EntityHasActionId_routine, {e, 40}), 1u);
    EXPECT_EQ(Ask(CountEmptyActionRecords_routine, {e}), 2u) << "record 0's counter is not counted";
    EXPECT_EQ(Ask(EntityHasSpecialAction_routine, {e}), 1u);
    SetAction(d, 3, 0x00, 177, 0);
    EXPECT_EQ(Ask(EntityHasSpecialAction_routine, {e}), 0u) << "177 only in a record not in use";
    EXPECT_EQ(static_cast<s32>(Ask(FindActionRecordById_routine, {e, 177})), -1);
    SetAction(d, 1, 0x01, 247, 1);
    EXPECT_EQ(Ask(EntityHasSpecialAction_routine, {e}), 1u);
    // The id is the whole halfword: 0x128 in record 0 is not 40, nor 0x1B1 special.
    SetAction(d, 0, 0x01, 0x128, 3);
    SetAction(d, 1, 0x01, 0x1B1, 1);
    SetAction(d, 3, 0x01, 0x1F7, 0);
    EXPECT_EQ(Ask(FindActionRecordById_routine, {e, 40}), 2u);
    EXPECT_EQ(Ask(FindActionRecordById_routine, {e, 0x128}), 0u);
    EXPECT_EQ(Ask(EntityHasActionId_routine, {e, 0x128}), 1u) << "found at record 0";
    EXPECT_EQ(Ask(EntityHasSpecialAction_routine, {e}), 0u);
    SetAction(d, 0, 0x00, 40, 3);
    SetAction(d, 1, 0x01, 247, 1);

    SetAction(d, 3, 0x01, 177, 0);
    Plant32(e + kEntKind, kKindObject2);
    EXPECT_EQ(static_cast<s32>(Ask(FindActionRecordById_routine, {e, 40})), -1);
    EXPECT_EQ(Ask(EntityHasActionId_routine, {e, 40}), 0u);
    EXPECT_EQ(Ask(CountEmptyActionRecords_routine, {e}), 1u) << "no kind test here";
}

TEST_F(ActionQueriesTest, Scoring3WithAndWithoutTheCheck) {
    const u32 other = PutActor(6);
    // Definitions past the low byte: 0x10A and 0x10B.
    Def(0x10A, 5, 0x21);
    Def(0x10B, 5, 0x22);
    SetAction(d, 0, 0x00, 0x10A, 1);
    SetAction(d, 1, 0x01, 0x10A, 1);
    SetAction(d, 2, 0x01, 0x10B, 1);
    // Byte +14 of definition 0x10B only is 99 (the real DefByte14Is99). The
    // score is the real matchup factor: the combination table's word for the
    // two classes, which the real MatchupClass reads from its class table as
    // 1 for type 0x21 and 0 for type 0x22; word 3 for (1, 1).
    Put8(kDefRecs + gamestate::kDefRecBytes * 0x10B + 14, 99);
    Ov29Through(kByte14, &DefByte14Is99);
    Ov29Through(kScore, &MatchupFactor);
    constexpr u32 kClassTable = 0x0224F880, kClassRow = 36;
    Plant32(0x0230AD00, kClassTable);
    Fill(kClassTable, kClassRow * 0x23, 0);
    for (u32 x = 0; x < 18; x++) Put16(kClassTable + kClassRow * 0x21 + 2 * x, 1);
    constexpr u32 kCombine = 0x0224FE80;
    Plant32(0x0230AB54, kCombine);
    Fill(kCombine, 64, 0);
    Plant32(kCombine, 1);
    Plant32(kCombine + 16 + 4, 3);
    for (u32 pool : {0x0230ABECu, 0x0230AB50u}) Plant32(pool, kModeStatePointerWord);
    RealCondition(conditions);
    EXPECT_EQ(Ask(EntityHasActionScoring3_routine, {other, e, 0}), 1u);
    const auto scored = ArgsOf(kScore, 3);
    ASSERT_EQ(scored.size(), 1u);
    EXPECT_EQ(scored[0], (std::vector<u32>{e, other, 0x21})) << "the scanned entity first";
    ForgetCalls();
    EXPECT_EQ(Ask(EntityHasActionScoring3_routine, {other, e, 1}), 0u) << "only action 0x10B passes the check";
    EXPECT_EQ(ArgsOf(kScore, 3), (std::vector<std::vector<u32>>{{e, other, 0x22}}));
    ExpectCallsTo(kByte14, {{Action(d, 1)}, {Action(d, 2)}}); // records not in use are not checked
    // A scoring record in the slot after the fourth is not the entity's.
    ForgetCalls();
    SetAction(d, 1, 0x00, 0x10A, 1);
    SetAction(d, 4, 0x01, 0x10A, 1);
    EXPECT_EQ(Ask(EntityHasActionScoring3_routine, {other, e, 0}), 0u);
    EXPECT_EQ(ArgsOf(kScore, 3), (std::vector<std::vector<u32>>{{e, other, 0x22}}));
}

TEST_F(ActionQueriesTest, OneMarkRedirectedFor352) {
    // Every call writes the five flag bytes back without the mark, in order,
    // then marks one: nothing else is stored.
    const auto mark = [this](u32 record, u32 marked, u32 markedFlags) {
        std::vector<fentest::BusStore> want;
        for (u32 i = 0; i < 5; i++) want.push_back({Action(d, i), 1, Peek8(Action(d, i)) & ~0x10u});
        want.push_back({marked, 1, markedFlags});
        fentest::MemoryWatch watch = WatchMemory();
        Call(MarkActionRecord_routine, {e, record});
        watch.ExpectStores(want);
    };
    SetAction(d, 0, 0x11, 5, 1);
    SetAction(d, 1, 0x01, 352, 1);
    SetAction(d, 2, 0x13, 6, 1);
    SetAction(d, 4, 0x10, 0, 0);
    mark(Action(d, 1), Action(d, 4), 0x10); // id 352 marks the fifth record instead
    mark(Action(d, 3), Action(d, 3), 0x10); // the mark moved
    // A record outside the entity is marked as given; the entity's are cleared.
    const u32 loose = kScratch;
    PlantDistinct(loose, 8, 0x41);
    Put8(loose, 0x21);
    Put16(loose + 4, 9);
    mark(loose, loose, 0x31);
}

} // namespace
} // namespace action_queries_test
