// The behaviour step: the skip flag, the mode gates, the pending message,
// the override, the fixed mode and the two decision orders with their
// announcement. The mode class, the behaviour override step, the +0x10C
// update with the real sight test, the status block test, the +0xC4 clear
// with its mask rebuild, the kind-1 leader test over the real condition test,
// the behaviour record setters with the kind flag, the seeded random stream,
// the naming down to the creature names and the message routines are the
// real ones (the watched ones recorded, so that the path shows), and so are
// the effect-target check and the held record's flag test; the item choice
// and the two ITCM decision routines are doubled by their contracts.
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_step_fixture.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace behaviour_step_test {
namespace {
using namespace entity_step_fixture;
using ov29generator::WithGenerator;

constexpr u32 kClearC4 = ClearStatusC4_routine.address, kBlock = EntityStatusBlockTest_routine.address,
              kPick = ChooseItemAction_routine.address, kOverride = BehaviourOverrideStep_routine.address,
              kUpdate10C = UpdateEntityByte10C_routine.address, kHasCondB = EntityHasConditionB_routine.address,
              kMove = EntityDecideMove_routine.address, kSkill = EntityDecideSkill_routine.address,
              kName = FormatEntityName_routine.address, kLog = LogMessageIfSeen_routine.address,
              kSees = EntityCanSeeEntity_routine.address;
constexpr u32 kPendingText = 0x4A1, kStillText = 0x4A2, kOverrideD2Text = 0x4B3;
constexpr u32 kKind = 300;

constexpr u32 kTargetState = 7;

class BehaviourStepTest : public EntityStepFixture,
                          public ov29generator::WithGenerator<BehaviourStepTest>,
                          public ov29conditions::WithConditions<BehaviourStepTest>,
                          public fentest::ClibFormat<BehaviourStepTest>,
                          public ov29services::MainServices<BehaviourStepTest> {
protected:
    static constexpr u32 kMaskTables = 0x02244000, kC4SixText = 0x4C6;

    void SetUp() override {
        EntityStepFixture::SetUp();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        UseGenerator();
        UseTextsById();
        UseCreatureNames();
        KindName(1);
        UseConditionTest();
        // The real effect-target check (asked with 0): status +0xD2 of a
        // listed state keeps the entity from acting.
        UseEffectTargetStates({kTargetState});
        Ov29Through(EffectTargetCheck_routine.address, &EffectTargetCheck, [](u32* r) { EXPECT_EQ(r[1], 0u); });
        // The mask rebuild's tables: every value without markers.
        ov29status::PlantMaskTables([this](u32 a, u32 v) { Plant32(a, v); }, kMaskTables, 0, 256, 999,
                                    ov29status::NoBits);
        Plant32(0x023063D0, kC4SixText);
        Plant32(0x023085D4, kPendingText);
        Plant32(0x023085D8, kStillText);
        e = Stand(6, 12, 9);
        d = ActorData(6);
        Put16(d + kDataId, kKind);
        // The bytes after +0xC4 and +0xD0 (its counter), past a byte's sign:
        // no part of the statuses read.
        Put8(d + kDataStatusC4 + 1, 0x91);
        Put8(d + kDataCounterD1, 0x83);
        Ov29Through(kClearC4, &ClearStatusC4);
        Ov29Through(kBlock, &EntityStatusBlockTest);
        // ChooseItemAction: (entity); may fill the behaviour record.
        Ov29Fake(kPick, [this](u32*) {
            if (picked) Put16(d + kDataAction, picked);
        });
        Ov29Through(kOverride, &BehaviourOverrideStep);
        Plant32(0x022FF3F0, kOverrideD2Text);
        Ov29Through(kUpdate10C, &UpdateEntityByte10C);
        // A watcher in status +0xD8 = 2 in the entity's room, so that the
        // entity sees it: the real update notes 1 in +0x10C.
        Ov29Through(kSees, &EntityCanSeeEntity);
        Put16(Ms(0xEEE8) + 6, 40);
        Put16(Ms(0xEEE8) + 8, 30);
        watcher = Stand(7, 30, 20);
        Put8(ActorData(7) + kDataByteD8, 2);
        Third(0, watcher);
        SetMs8(kMsByte3E38, 1);
        Ov29Through(kHasCondB, &EntityHasConditionB);
        Fake(kMove, [this](u32*) {
            if (moveSets) Put16(d + kDataAction, moveSets);
        });
        Fake(kSkill, [this](u32*) {
            if (skillSets) Put16(d + kDataAction, skillSets);
        });
        Ov29Through(kName, &FormatEntityName);
        Ov29Through(kLog, &LogMessageIfSeen);
        Put16(d + kDataAction, 0x7777); // stale, both bytes set
        Put8(d + kDataStatus49, 0x5C);  // the byte before it: no part of the action number
        // Translated since the fixture doubled them: the real ones answer.
        UseRealLookups();
        RemoveRow(EntityFlags62_routine.address);
    }
    void KindFlag(bool on) { Put8(KindEntry(kKind) + 0x1A, on ? 0x10 : 0); }
    void Step() { Call(EntityBehaviourStep_routine, {e}); }
    // The name message slot `slot` holds.
    std::string SlotName(u32 slot) {
        const u32 text = Peek32(kSecondState + kSsParams + 0x38 + 4 * slot);
        return text != 0 ? String(text) : std::string();
    }
    // Status +0xC4 at 3 holds the entity in place: the block test answers 1.
    void Blocked(bool on) { Put8(d + kDataStatusC4, on ? 3 : 0); }
    // The routines the step called, in order, among the watched ones; every
    // one handed the entity, the status end (entity, entity, 1) and the
    // large decision (entity, 1) their other arguments too.
    std::vector<u32> Path() {
        std::vector<u32> out;
        for (const fentest::Call& c : fentest::callLog.calls)
            for (u32 a : {kClearC4, kBlock, kPick, kOverride, kUpdate10C, kMove, kSkill, kLog})
                if (c.address == a) {
                    EXPECT_EQ(c.r0, e) << std::hex << a;
                    if (a == kClearC4) {
                        EXPECT_EQ(c.r1, e);
                        EXPECT_EQ(c.r2, 1u);
                    }
                    if (a == kMove) {
                        EXPECT_EQ(c.r1, 1u) << "the large decision's flag";
                    }
                    out.push_back(a);
                }
        return out;
    }
    u32 e = 0, d = 0, watcher = 0, picked = 0, moveSets = 0, skillSets = 0;
};

TEST_F(BehaviourStepTest, SkipFlagOnlyEndsStatusC4Six) {
    Put16(d + kDataFlags, 0x8000);
    Put8(d + kDataWatched, 9);
    for (u32 c4 : {6u, 5u, 0u}) {
        ForgetCalls();
        Put8(d + kDataStatusC4, c4);
        Step();
        EXPECT_EQ(Path(), c4 == 6 ? std::vector<u32>{kClearC4} : std::vector<u32>{}) << c4;
        EXPECT_EQ(Peek8(d + kDataStatusC4), c4 == 6 ? 0u : c4) << "the entity's own +0xC4 ended";
        if (c4 == 6) {
            // ClearStatusC4: (user, target, log flag).
            EXPECT_EQ(CallsTo(kClearC4)[0].r0, e);
            EXPECT_EQ(CallsTo(kClearC4)[0].r1, e);
            EXPECT_EQ(CallsTo(kClearC4)[0].r2, 1u);
            ExpectCallsTo(kClearC4, {{e, e, 1}});
            EXPECT_EQ(SlotName(0), "B78:K1:189") << "the entity named for the end's message";
        }
        EXPECT_EQ(Peek8(d + kDataWatched), 9u) << "untouched";
        EXPECT_EQ(Peek16(d + kDataAction), 0x7777u);
    }
}

TEST_F(BehaviourStepTest, ModesOutsideTheClassStopTheStep) {
    Put8(d + kDataWatched, 9);
    // The class check, recorded: asked for every mode from 7 up.
    Ov29Through(DataByteBCCheck_routine.address, &DataByteBCCheck);
    for (u32 mode : {8u, 16u, 21u, 255u}) {
        ForgetCalls();
        Put8(d + kDataByteBC, mode);
        Step();
        ExpectCallsTo(DataByteBCCheck_routine, {{e}});
        EXPECT_TRUE(Path().empty()) << mode;
        EXPECT_EQ(Peek8(d + kDataWatched), 0u);
    }
    // Mode 6, the last below 7: never asked.
    ForgetCalls();
    Put8(d + kDataByteBC, 6);
    Step();
    ExpectCallsTo(DataByteBCCheck_routine, {});
}

TEST_F(BehaviourStepTest, FixedModeFacesARandomWayTowardTheTileAbove) {
    Ov29Through(DataByteBCCheck_routine.address, &DataByteBCCheck);
    for (bool flag : {false, true}) {
        ForgetCalls();
        KindFlag(flag);
        PlantDraws({{8, 5}});
        Put8(d + kDataByteBC, 7);
        Put8(d + kDataByteBC + 1, 0x6D); // the mode is the byte alone
        Put8(d + kDataByte109, 1);       // no pending message in this mode
        Put16(d + kDataAction, 0x7777);  // stale, both bytes set
        Put8(d + kDataWatched, 0);
        Put8(d + kDataDirection + 1, 0x6D); // the direction's halfword partner, not its
        Put8(d + kDataWatched + 1, 0x6D);   // and the watched byte's
        // A front from before, both bytes set, so that a narrow store shows.
        Put16(d + kDataFrontX, 0x5A5A);
        Put16(d + kDataFrontY, 0x5A5A);
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        EXPECT_EQ(Path(), (std::vector<u32>{kOverride, kUpdate10C})) << flag;
        ExpectCallsTo(DataByteBCCheck_routine, {{e}}); // mode 7 is the first the class check is asked of
        EXPECT_EQ(DrawsTaken(), 1u);
        // In the data block: the fresh record of the mode's action, the
        // direction drawn, the tile above it as the front, the entity noted
        // as watched after the override; the pending byte as it was.
        watch.ExpectChangesWithin({{d, d + kDataBytes}},
                                  {fentest::At16(d + kDataAction, flag ? 2 : 1), fentest::At8(d + kDataRef0, 0),
                                   fentest::At8(d + kDataRef1, 0), fentest::At8(d + kDataDirection, 5),
                                   fentest::At16(d + kDataFrontX, 12), fentest::At16(d + kDataFrontY, 8),
                                   fentest::At8(d + kDataWatched, 1)});
    }
    // The tile above row 0 is row -1.
    Put16(e + kEntTileY, 0);
    Step();
    EXPECT_EQ(Peek16(d + kDataFrontY), 0xFFFFu);
    // Off the grid the tile is copied whole: x -3, the row above 0x100.
    Put16(e + kEntTileX, 0xFFFD);
    Put16(e + kEntTileY, 0x100);
    Step();
    EXPECT_EQ(Peek16(d + kDataFrontX), 0xFFFDu);
    EXPECT_EQ(Peek16(d + kDataFrontY), 0xFFu);
}

TEST_F(BehaviourStepTest, PendingMessageIsLoggedOnlyWhenBlocked) {
    // Held in place by +0xC4, or kept from acting by the effect-target check.
    for (u32 how : {0u, 1u}) {
        SCOPED_TRACE(how);
        ForgetCalls();
        Fill(kSecondState + kSsParams + 0x38, 4, 0);
        Put8(d + kDataByte109, 1);
        Put8(d + kDataByte109 - 1, 0x6B); // the byte sharing its halfword, not the flag's
        Blocked(how == 0);
        Put8(d + kDataStatusD2, how ? kTargetState : 0);
        Step();
        EXPECT_EQ(Path(), (std::vector<u32>{kBlock, kLog}));
        EXPECT_EQ(Peek8(d + kDataByte109), 0u);
        EXPECT_EQ(Peek8(d + kDataByte109 - 1), 0x6Bu);
        EXPECT_EQ(CallsTo(kName)[0].r0, 0u);
        EXPECT_EQ(CallsTo(kName)[0].r1, e);
        EXPECT_EQ(CallsTo(kName)[0].r2, 0u);
        EXPECT_EQ(SlotName(0), "B78:K1:189") << "the real naming formats the creature";
        EXPECT_EQ(CallsTo(kLog)[0].r0, e);
        EXPECT_EQ(CallsTo(kLog)[0].r1, kPendingText);
        ExpectCallsTo(kName, {{0, e, 0}}); // (slot, entity, style)
        ExpectCallsTo(kLog, {{e, kPendingText}});
    }

    ForgetCalls();
    Put8(d + kDataByte109, 1);
    Blocked(false);
    Put8(d + kDataStatusD2, 0);
    picked = 0x900; // a behaviour whose low byte is 0 ends the step too
    Step();
    EXPECT_EQ(Path(), (std::vector<u32>{kBlock, kPick}));
    EXPECT_EQ(Peek8(d + kDataByte109), 1u) << "the flag stays";
    EXPECT_EQ(Peek16(d + kDataAction), 0x900u);
}

TEST_F(BehaviourStepTest, OverrideEndsTheStepBeforeTheRecordIsCleared) {
    // Status +0xD2 = 1 settles the turn: the override's message and its
    // kind-1 record stand, nothing is noted in +0x10C.
    Put8(d + kDataWatched, 9);
    Put8(d + kDataStatusD2, 1);
    picked = 4;
    Step();
    EXPECT_EQ(Path(), (std::vector<u32>{kOverride, kLog}));
    EXPECT_EQ(CallsTo(kLog)[0].r0, e);
    EXPECT_EQ(CallsTo(kLog)[0].r1, kOverrideD2Text);
    EXPECT_EQ(Peek16(d + kDataAction), 1u);
    EXPECT_EQ(Peek8(d + kDataWatched), 0u);
    Put8(d + kDataStatusD2, 0);
    ForgetCalls();
    picked = 0x400; // its low byte 0: not 0 all the same
    Step();
    EXPECT_EQ(Path(), (std::vector<u32>{kOverride, kUpdate10C, kPick}));
    EXPECT_EQ(Peek8(d + kDataWatched), 1u);
    EXPECT_EQ(Peek16(d + kDataAction), 0x400u);
}

TEST_F(BehaviourStepTest, DecisionOrderAndAnnouncement) {
    const u32 c21 = 1u << 21, c23 = 1u << 23;
    struct Case {
        u32 conditions, d0, flag, side, moveSets, skillSets;
        std::vector<u32> path;
        u32 action;
        bool cleared;
        bool asks23; // condition 23 asked, after 21, before announcing
    };
    const std::vector<Case> cases = {
        // Condition 21: the move decision first, for kinds with the flag.
        {c21, 0, 1, 1, 3, 0, {kMove}, 3, false, false},
        {c21, 0, 1, 1, 2, 0, {kMove}, 2, false, false},
        {c21, 0, 1, 1, 1, 0, {kMove, kSkill}, 1, false, true},
        {c21 | c23, 0, 1, 1, 1, 0, {kMove, kSkill, kLog}, 1, false, true},
        {c21 | c23, 0, 1, 1, 0, 2, {kMove, kSkill}, 2, true, true},
        {c21 | c23, 0, 1, 0, 0, 0, {kMove, kSkill}, 0, false, false},
        {c21 | c23, 0, 0, 1, 0, 0, {kSkill}, 0, false, false},
        {c21, 0, 0, 1, 0, 5, {kSkill}, 5, true, false},
        {c21 | c23, 2, 1, 1, 3, 3, {}, 2, false, false},
        // Otherwise the skill decision first; a record it leaves ends the step.
        {c23, 0, 1, 1, 0, 4, {kSkill}, 4, false, false},
        {c23, 2, 1, 1, 3, 0, {kSkill}, 2, false, false},
        {c23, 2, 0, 1, 3, 0, {kSkill}, 1, false, false},
        {c23, 0, 1, 1, 1, 0, {kSkill, kMove, kLog}, 1, false, true},
        {c23, 0, 1, 1, 2, 0, {kSkill, kMove}, 2, false, true},
        {0, 0, 1, 1, 1, 0, {kSkill, kMove}, 1, false, true},
        {c23, 0, 1, 0, 1, 0, {kSkill, kMove}, 1, false, false},
        {c23, 0, 0, 1, 0, 0, {kSkill}, 0, false, false},
        // The behaviour is the whole unsigned halfword: 0x100 is 2 or more
        // (and not 0), and so is 0x8002.
        {c21, 0, 1, 1, 0x100, 0, {kMove}, 0x100, false, false},
        {c21 | c23, 0, 1, 1, 0x8002, 0, {kMove}, 0x8002, false, false},
        {c21 | c23, 0, 1, 1, 0, 0x100, {kMove, kSkill}, 0x100, true, true},
        {c21 | c23, 0, 1, 1, 0, 0x8002, {kMove, kSkill}, 0x8002, true, true},
        {c23, 0, 1, 1, 0, 0x100, {kSkill}, 0x100, false, false},
        {c23, 0, 1, 1, 0x100, 0, {kSkill, kMove}, 0x100, false, true},
        {c23, 0, 1, 1, 0x8002, 0, {kSkill, kMove}, 0x8002, false, true},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(d + kDataCondEffective, c.conditions);
        Put8(d + kDataStatusD0, c.d0);
        KindFlag(c.flag);
        Put8(d + kDataSide, c.side);
        Put8(d + kDataLeader, c.side == 0 ? 1 : 0); // a party side's leader: the side byte alone counts
        moveSets = c.moveSets;
        skillSets = c.skillSets;
        Put8(d + kDataByte7D, 1);
        Put8(d + kDataByte14E, 1);
        Put8(d + kDataRefused, 1);
        // The other bytes of those bytes' halfwords, not theirs.
        const u32 partners[] = {d + kDataByte7D - 1, d + kDataByte14E + 1, d + kDataRefused - 1};
        for (u32 p : partners) Put8(p, 0x6C);
        Step();
        std::vector<u32> want = {kOverride, kUpdate10C, kPick};
        want.insert(want.end(), c.path.begin(), c.path.end());
        const auto trace = testing::Message()
                           << "conditions " << std::hex << c.conditions << std::dec << " d0 " << c.d0 << " flag "
                           << c.flag << " side " << c.side << " move " << c.moveSets << " skill " << c.skillSets;
        EXPECT_EQ(Path(), want) << trace;
        EXPECT_EQ(Peek16(d + kDataAction), c.action) << trace;
        const u32 kept = c.cleared ? 0 : 1;
        EXPECT_EQ(Peek8(d + kDataByte7D), kept) << trace;
        EXPECT_EQ(Peek8(d + kDataByte14E), kept) << trace;
        EXPECT_EQ(Peek8(d + kDataRefused), kept) << trace;
        for (u32 p : partners) EXPECT_EQ(Peek8(p), 0x6Cu) << trace;
        EXPECT_EQ(Peek8(d + kDataWatched), 1u) << trace;
        // The override names the entity each time, the announcement once more.
        EXPECT_EQ(CallsTo(kName).size(), 1 + CallsTo(kLog).size()) << trace;
        for (const auto& m : CallsTo(kMove)) {
            EXPECT_EQ(m.r0, e);
            EXPECT_EQ(m.r1, 1u);
        }
        for (const auto& s : CallsTo(kSkill)) EXPECT_EQ(s.r0, e);
        for (const auto& l : CallsTo(kLog)) EXPECT_EQ(l.r1, kStillText);
        for (const auto& h : CallsTo(kHasCondB)) EXPECT_TRUE(h.r1 == 21 || h.r1 == 23) << h.r1;
        std::vector<fentest::ArgList> conditionRows = {{e, 21}};
        if (c.asks23) conditionRows.push_back({e, 23});
        ExpectCallsTo(kHasCondB, conditionRows);
        std::vector<fentest::ArgList> moves, skills, logs;
        for (u32 a : c.path) {
            if (a == kMove) moves.push_back({e, 1});
            if (a == kSkill) skills.push_back({e});
            if (a == kLog) logs.push_back({e, kStillText});
        }
        ExpectCallsTo(kMove, moves);
        ExpectCallsTo(kSkill, skills);
        ExpectCallsTo(kLog, logs);
    }
}

} // namespace
} // namespace behaviour_step_test
