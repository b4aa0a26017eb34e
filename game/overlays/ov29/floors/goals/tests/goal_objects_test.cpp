// Object records against the floor's goal: the goal state of a record and the
// action it leads to, the second-object test, the two checks that mark the goal
// done (through the real entry fulfilment and the player's game records), the
// marked party member and its sight test, the goal event run and the veneer.
#include <algorithm>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace goal_objects_test {
namespace {
using namespace party_goal_fixture;

constexpr u32 kRecord = 0x02150000; // a 6-byte object record

class Ov29GoalObjectsTest : public PartyGoalTest {
protected:
    void Record(u32 flags, u32 half2, s32 id) {
        Put8(kRecord, flags);
        Put8(kRecord + 1, 0);
        Put16(kRecord + 2, half2);
        Put16(kRecord + 4, static_cast<u32>(id));
    }
    void Ids(s32 target, s32 second) {
        Put16(Goal() + kFgTargetId, static_cast<u32>(target));
        Put16(Goal() + kFgSecondId, static_cast<u32>(second));
    }
};

TEST_F(Ov29GoalObjectsTest, ARecordsGoalStateFollowsTheGoalTypeItsIdAndItsMark) {
    struct Case {
        u32 active, type, subtype, counts;
        s32 target, second;
        u32 flags, half2;
        s32 id;
        u32 state;
    } cases[] = {
        {1, 9, 0, 0, 42, 0, 0x80, 0, 42, 1},
        {1, 9, 0, 1, 42, 0, 0x7F, 0, 42, 0}, // unmarked: the rule of +0x17 is not reached
        {1, 9, 0, 0, 42, 0, 0x80, 0, 43, 0},
        {1, 12, 0, 0, 42, 300, 0x80, 300, 42, 3},
        {1, 12, 0, 0, 42, 300, 0x00, 300, 300, 0},
        {1, 12, 0, 0, 42, -5, 0x80, 0xFFFB, 42, 0}, // the record's halfword is unsigned
        {1, 1, 0, 1, 42, 0, 0x00, 0, 42, 2},
        {1, 1, 0, 1, 42, 0, 0x80, 0, 41, 0},
        {1, 1, 0, 0, 42, 0, 0x80, 0, 42, 0},
        {0, 9, 0, 1, 42, 0, 0x80, 0, 0, 2}, // no goal: the target id reads 0
        {0, 9, 0, 0, 42, 0, 0x80, 0, 42, 0},
        // Ids beyond a byte and below zero compared as whole signed halfwords.
        {1, 9, 0, 0, 300, 0, 0x80, 0, 300, 1},
        {1, 9, 0, 0, 300, 0, 0x80, 0, 44, 0},
        {1, 9, 0, 0, -300, 0, 0x80, 0, -300, 1},
        {1, 1, 0, 1, -300, 0, 0x00, 0, -300, 2},
        {1, 1, 0, 1, 0x1FF, 0, 0x00, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << "/" << c.type << " id " << c.id);
        SetGoal(c.active, c.type, c.subtype);
        Put8(Goal() + kFgTargetCounts, c.counts);
        Ids(c.target, c.second);
        Record(c.flags, c.half2, c.id);
        EXPECT_EQ(CallChanging(GoalObjectState_routine, {kRecord}, {}), c.state);
    }
}

TEST_F(Ov29GoalObjectsTest, TheActionForEachGoalState) {
    for (u32 a :
         {GoalObjectPrompt_routine.address, GoalTargetPrompt_routine.address, GoalObjectSoundScene_routine.address})
        Ov29Double(a);
    struct Case {
        u32 state, flags;
        u32 result, ran;
    } cases[] = {
        {1, 0x80, 1, GoalObjectPrompt_routine.address},
        {1, 0x82, 0, 0},
        {2, 0x02, 1, GoalTargetPrompt_routine.address},
        {3, 0x02, 1, GoalObjectSoundScene_routine.address},
        {0, 0x80, 0, 0},
        {4, 0x80, 0, 0},
        {0xFFFFFFFF, 0x80, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        Record(c.flags, 0, 7);
        EXPECT_EQ(CallChanging(GoalObjectAction_routine, {kRecord, c.state}, {}), c.result);
        EXPECT_EQ(CallOrder(), c.ran ? std::vector<u32>{c.ran} : std::vector<u32>{});
        // The prompt takes the record; the other two take nothing.
        if (c.ran != 0) {
            ExpectCallsTo(c.ran, c.ran == GoalObjectPrompt_routine.address ? std::vector<fentest::ArgList>{{kRecord}}
                                                                           : std::vector<fentest::ArgList>(1));
        }
    }
}

TEST_F(Ov29GoalObjectsTest, TheSecondObjectIsAMarkedRecordWithTheSecondId) {
    struct Case {
        u32 type, subtype;
        s32 second;
        u32 flags;
        s32 id;
        u32 expected;
    } cases[] = {
        {3, 1, 77, 0x80, 77, 1},
        {12, 0, 77, 0xFF, 77, 1},
        {3, 1, 77, 0x7F, 77, 0},
        {3, 1, 77, 0x80, 78, 0},
        {3, 2, 77, 0x80, 77, 0},
        {4, 0, 77, 0x80, 77, 0},
        {3, 1, 0, 0x80, 0, 0},
        {12, 0, -2, 0x80, -2, 1},
        // Ids beyond a byte: a low byte of 0 is no missing id, another high byte no match.
        {12, 0, 0x100, 0x80, 0x100, 1},
        {3, 1, 0x123, 0x80, 0x223, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype << " id " << c.id);
        SetGoal(1, c.type, c.subtype);
        Ids(1, c.second);
        Record(c.flags, 0, c.id);
        EXPECT_EQ(CallChanging(IsGoalSecondObject_routine, {kRecord}, {}), c.expected);
    }
}

// Both checks through the real entry fulfilment: the linked entry of types 4
// and 9 is fulfilled by b, the target id that the checks pass.
TEST_F(Ov29GoalObjectsTest, TheTargetHeldOrTakenMarksTheGoalAndItsEntryDone) {
    Ov29Double(GoalEntryPickKind_routine.address);
    const u32 refresh = SubScreenInState4();
    SetFloor(4, 2);
    struct Case {
        u32 type;
        s32 target;
        u32 done;          // the block's done flag before
        u32 held, recFlag; // game record with the target id (flags), or none
        u32 taken;         // the taken record's flags (its id is the target)
        u32 heldResult, takenResult;
    } cases[] = {
        {4, 300, 0, 1, 0x01, 0x00, 1, 1},
        {4, 300, 0, 0, 0, 0x00, 0, 1},
        {4, 300, 1, 1, 0x01, 0x00, 0, 0},
        {4, -300, 0, 1, 0x01, 0x00, 1, 1},
        {6, 0, 0, 1, 0x01, 0x00, 0, 0}, // no target wanted
        {9, 300, 0, 1, 0x41, 0x40, 1, 1},
        {9, 300, 0, 1, 0x01, 0x00, 0, 0},
        {9, 300, 0, 1, 0x40, 0xBF, 1, 0},
        {9, 300, 1, 1, 0x41, 0x40, 0, 0},
        {7, 300, 0, 1, 0x41, 0x40, 0, 0},
        // Done bytes and flags of 0x80 and up, a target id below zero on the type-9 path.
        {4, 300, 0x80, 1, 0x01, 0x00, 0, 0},
        {9, 300, 0x81, 1, 0x41, 0x40, 0, 0},
        {9, 300, 0, 1, 0xC1, 0xC0, 1, 1},
        {9, -300, 0, 1, 0x41, 0x40, 1, 1},
    };
    for (const Case& c : cases) {
        for (bool byRecord : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " done " << c.done << " held " << c.held
                                            << (byRecord ? " taken" : " held"));
            ForgetCalls();
            SetGoal(1, c.type, 0);
            Put8(Goal() + kFgEntryIndex, 1);
            Put8(Goal() + kFgDone, c.done);
            Ids(c.target, 0);
            PlantEntry(1, {5, c.type, 0, 4, 2, 0, 555, c.target});
            if (c.held)
                PlantGameRecs({{0x01, 17}, {c.recFlag, c.target}});
            else
                PlantGameRecs({{0x01, 17}});
            Record(c.taken, 0, c.target);
            fentest::MemoryWatch watch = WatchMemory();
            const u32 result = byRecord ? Call(GoalObjectTakenCheck_routine, {kRecord}).r0
                                        : Call(GoalTargetHeldCheck_routine, {}).r0;
            const u32 expected = byRecord ? c.takenResult : c.heldResult;
            EXPECT_EQ(result, expected);
            // The entry fulfilled first, then the block's done byte; nothing when not held.
            watch.ExpectStores(expected ? std::vector<fentest::BusStore>{{EntryAddress(1) + kEntryState, 1, 7},
                                                                         {Goal() + kFgDone, 1, 1}}
                                        : std::vector<fentest::BusStore>{});
            EXPECT_EQ(CallsTo(refresh).size(), expected);
        }
    }
    // A record of another id is not the target.
    SetGoal(1, 4, 0);
    Put8(Goal() + kFgDone, 0);
    Ids(300, 0);
    Record(0x40, 0, 301);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GoalObjectTakenCheck_routine, {kRecord}).r0, 0u);
    watch.ExpectUnchanged();
}

TEST_F(Ov29GoalObjectsTest, TheMarkedMemberIsTheLowestMarkedPartySlot) {
    const u32 e1 = PartyEntity(1, 0), e2 = PartyEntity(2), e3 = PartyEntity(3); // e1 is a free record
    EmptySlot(0);
    // Marked: out of play (+0x48 is 250, or 217 to 227), read by the real test.
    const u32 marked2 = DataOf(e2), marked3 = DataOf(e3);
    Put8(DataOf(e1) + kDataStatus, 250); // a free record is never the marked member
    Put8(marked3 + kDataStatus, 227);
    EXPECT_EQ(CallChanging(FindMarkedMember_routine, {}, {}), e3);
    Put8(marked2 + kDataStatus, 250);
    EXPECT_EQ(CallChanging(FindMarkedMember_routine, {}, {}), e2);
    Put8(marked2 + kDataStatus, 228);
    Put8(marked3 + kDataStatus, 216);
    // The first slot after the party's, marked, is no member.
    Put8(DataOf(PartyEntity(kPartySlots)) + kDataStatus, 250);
    EXPECT_EQ(CallChanging(FindMarkedMember_routine, {}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityExists_at_0234987C_routine, {e1}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityExists_at_0234987C_routine, {0}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityExists_at_0234987C_routine, {e2}, {}), 1u);
}

// The sight and status tests run for real: the viewer faces (+0xF1 4, the
// range rule) and holds nothing, the member is held by +0xBD 4 or not; the
// ROM's condition test answers "none", the real held record's flag test and
// effect-target check (no target state listed) answer 0.
class Ov29MarkedSightTest : public Ov29GoalObjectsTest, public ov29conditions::WithConditions<Ov29MarkedSightTest> {
protected:
    void SetUp() override {
        Ov29GoalObjectsTest::SetUp();
        UseConditionTest();
        UseEffectTargetStates({1});
        SetMs8(kMsDisplay1A23D, 0); // the default sight radius
        Ov29Through(EffectTargetCheck_routine.address, &EffectTargetCheck, [](u32* r) { EXPECT_EQ(r[1], 0u); });
    }
};

TEST_F(Ov29MarkedSightTest, AViewerSeesTheMarkedMemberOnlyWhenItPassesItsStatusTest) {
    // The sight tests run as translated down to the real tile lookup over a
    // grid of corridor tiles: the range rule (two tiles) decides.
    const u32 viewer = PartyEntity(0), member = PartyEntity(2);
    constexpr u32 kDefaultTile = 0x02141200;
    PlantTileLookups(kModeStateBlock + kMsTiles, kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
    for (u32 t = 0; t < kGridRows * kGridColumns; t++) Put8(kModeStateBlock + kMsTiles + t * kTileBytes + 7, 255);
    Ov29Through(TileInSight_routine.address, &TileInSight);
    Ov29Through(EntityStatusBDTest_routine.address, &EntityStatusBDTest);
    Put16(viewer + kEntTileX, 10);
    Put16(viewer + kEntTileY, 10);
    Put16(member + kEntTileY, 11);
    Put8(member + kEntActive, 1);
    Put8(DataOf(viewer) + kDataByteF1, 4);
    constexpr u32 kRangeRule = 1;
    struct Case {
        bool marked, held, sees;
        u32 result;
    } cases[] = {{false, false, true, 0}, {true, true, true, 0}, {true, false, false, 0}, {true, false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.marked << " " << c.held << " " << c.sees);
        ForgetCalls();
        Put8(DataOf(member) + kDataStatus, c.marked ? 217 : 0);
        Put8(DataOf(member) + kDataStatusBD, c.held ? 4 : 0);
        Put16(member + kEntTileX, c.sees ? 12 : 13);
        EXPECT_EQ(CallChanging(MarkedMemberInSight_routine, {viewer}, {}), c.result);
        ExpectCallsTo(EntityStatusBDTest_routine.address,
                      c.marked ? std::vector<fentest::ArgList>{{member}} : std::vector<fentest::ArgList>{});
        const auto sight = CallsTo(TileInSight_routine.address);
        ASSERT_EQ(sight.size(), c.marked && !c.held ? 1u : 0u);
        if (!sight.empty()) {
            EXPECT_EQ(std::vector<u32>({sight[0].r0, sight[0].r1, sight[0].r2}),
                      std::vector<u32>({viewer + kEntTileX, member + kEntTileX, kRangeRule}));
        }
    }
}

TEST_F(Ov29GoalObjectsTest, TheGoalEventRunsTheHandlerOfTheGoalTypeOnce) {
    for (u32 a : {GoalEventKind10_routine.address, GoalEventKind9_routine.address, GoalEventKind11_routine.address})
        Ov29Double(a);
    struct Case {
        u32 active, type, pending, event;
        u32 result, handler;
    } cases[] = {
        {1, 10, 1, 1, 1, GoalEventKind10_routine.address},
        {1, 9, 1, 2, 1, GoalEventKind9_routine.address},
        {1, 11, 4, 1, 1, GoalEventKind11_routine.address},
        {1, 7, 1, 1, 1, 0},
        {1, 10, 0, 1, 0, 0},
        {1, 10, 1, 0, 0, 0},
        {0, 10, 1, 1, 0, 0},
        {1, 10, 0x80, 0x81, 1, GoalEventKind10_routine.address}, // any non-zero bytes
    };
    Put16(Goal() + kFgKindList, 0xFEF0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << "/" << c.type << " pending " << c.pending);
        ForgetCalls();
        SetGoal(c.active, c.type, 0);
        Put8(Goal() + kFgPending, c.pending);
        Put8(Ms(kMsGoalEvent), c.event);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FloorGoalEventRun_routine, {}).r0, c.result);
        watch.ExpectStores(c.result ? std::vector<fentest::BusStore>{{Ms(kMsGoalEvent), 1, 0}}
                                    : std::vector<fentest::BusStore>{});
        EXPECT_EQ(CallOrder(), c.handler ? std::vector<u32>{c.handler} : std::vector<u32>{});
        if (c.handler) ExpectCallsTo(c.handler, {{0xFFFFFEF0u}}); // the goal's first listed kind
    }
}

TEST_F(Ov29GoalObjectsTest, TheVeneerJumpsThroughItsPoolWordWithTheCallersRegisters) {
    constexpr u32 kTarget = 0x02170000;
    Plant32(0x023491C0, kTarget);
    Fake(kTarget, [](u32* r) { return r[0] + r[1] + r[2] + r[3]; });
    EXPECT_EQ(CallChanging(Veneer3491b8_routine, {1, 20, 300, 4000}, {}), 4321u);
    ExpectCallsTo(kTarget, {{1, 20, 300, 4000}}); // the caller's registers as they came
    const auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the target returns straight to the veneer's caller";
}

} // namespace
} // namespace goal_objects_test
