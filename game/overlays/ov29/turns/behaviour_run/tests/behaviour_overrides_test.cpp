// The status overrides of a turn: which status settles it and with which
// message in each routine, the random step and its target tile, the leader
// test's paths, and the action record chosen through +0xD4 with its chain
// walked back. The behaviour-record presets, the leader test (over the
// condition veneer and the held-record test), the step test over the grid,
// the status-D2 clear, the records' effect-target test over a state table,
// the entity names, the message log and the seeded draws are the real ones.
#include <vector>

#include "game/overlays/ov29/tests/move_fixture.h"

namespace behaviour_overrides_test {
namespace {
using namespace move_fixture;
using ov29generator::Draw;

constexpr u32 kLeaderTest = EntityKind1LeaderTest_routine.address, kSkill = EntityDecideSkill_routine.address,
              kTargetCheck = EffectTargetCheckB_routine.address;
constexpr u32 kStepTexts = 0x022FF3DC, kSlotTexts = 0x022FF60C;
// The text ids behind the two routines' pool words: a row each.
constexpr u32 kStepText0 = 0x0A00, kSlotText0 = 0x0B00;
constexpr u32 StepText(u32 i) { return kStepText0 + i; }
constexpr u32 SlotText(u32 i) { return kSlotText0 + i; }
constexpr s32 kX = 8, kY = 3;

class BehaviourOverridesTest : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        Ov29Double(kSkill);
        for (u32 i = 0; i < 6; i++) Plant32(kStepTexts + 4 * i, StepText(i));
        for (u32 i = 0; i < 8; i++) Plant32(kSlotTexts + 4 * i, SlotText(i));
        // EffectTargetCheckB (entity, record) over the state table behind its
        // word (Targetable).
        Plant32(0x02324618, kStateTable);
        Targetable(0);
        Ov29Through(kTargetCheck, &EffectTargetCheckB, [this](u32* r) { EXPECT_EQ(r[0], e); });
        Ov29Through(PresetAction20_routine.address, &PresetAction20);
        PlantStepTest(0x02300F24, 0x02300F28, 0x02300F2C);
        e = Stand(6, kX, kY);
        d = Data(e);
        Put16(d + kDataId, 33);
        OpenExits(kX, kY);
        Led(true);
        // Only the entity itself is seen: a line logged for anyone else is lost.
        seen = [this](u32 entity) { return entity == e; };
        Forget();
    }
    struct Status {
        u32 bd, c4, d0, d2;
    };
    void Set(Status s) {
        Put8(d + kDataStatusBD, s.bd);
        Put8(d + kDataStatusC4, s.c4);
        Put8(d + kDataStatusD0, s.d0);
        Put8(d + kDataStatusD2, s.d2);
        // The bytes after the statuses (their counters), set past a byte's
        // sign: no part of the statuses read.
        Put8(d + kDataStatusC4 + 1, 0x91);
        Put8(d + kDataCounterD1, 0x83);
        Put8(d + kDataCounterD3, 0x85);
        Put8(d + kDataD8Side, 0x81);
        Put16(d + kDataAction, 0x7777); // stale, both bytes set
        Forget();
    }
    // The leader test (entity, 1) passed by holding record 14, as a follower does.
    void Led(bool on) {
        Put8(d + kDataHeldItem + kGameRecFlags, on ? 1 : 0);
        Put16(d + kDataHeldItem + kGameRecId, 14);
    }
    // Every step from the entity's tile open, or each neighbour closed.
    void StepsOpen(bool on) {
        for (u32 dir = 0; dir < 8; dir++)
            Terrain(kX + kMoveStepX[dir], kY + kMoveStepY[dir], on ? kTerrainOpen : kTerrainClosed);
    }
    // The text logged, 0 when none.
    u32 Text() {
        const std::vector<u32> logged = Logged();
        EXPECT_LE(logged.size(), 1u);
        return logged.empty() ? 0 : logged[0];
    }
    static constexpr u32 Action(u32 data, u32 i) { return data + kDataObjects + 8 * i; }
    void SetAction(u32 data, u32 i, u32 flags, u32 id, u32 counter) {
        Put8(Action(data, i), flags);
        Put16(Action(data, i) + 4, id);
        Put8(Action(data, i) + 6, counter);
    }

    // The state table's rows (effect id, +0xD2 state): the ids 10 + i of the
    // records i in `mask` with state 3.
    void Targetable(u32 mask) {
        u32 at = kStateTable;
        for (u32 i = 0; i < 4; i++)
            if (mask >> i & 1) {
                Put16(at, 10 + i);
                Put8(at + 2, 3);
                at += 4;
            }
        Put16(at, 0);
    }
    static constexpr u32 kStateTable = 0x02241B00;
    u32 e = 0, d = 0;
};

TEST_F(BehaviourOverridesTest, StatusesThatSettleTheTurn) {
    const struct {
        Status s;
        u32 stepResult, stepText, slotResult, slotText;
    } cases[] = {
        {{3, 0, 0, 0}, 1, 0, 1, SlotText(0)},
        {{1, 0, 0, 0}, 1, 0, 1, SlotText(0)},
        {{5, 0, 0, 0}, 1, 0, 1, SlotText(0)},
        {{2, 0, 0, 0}, 1, 0, 0, 0}, // +0xBD 2 and 4 settle nothing
        {{4, 0, 0, 0}, 1, 0, 0, 0},
        {{0, 3, 0, 0}, 1, StepText(1), 1, SlotText(2)},
        {{0, 1, 0, 0}, 1, StepText(0), 1, SlotText(1)},
        {{0, 4, 0, 0}, 1, StepText(2), 1, SlotText(3)},
        {{0, 6, 0, 0}, 1, 0, 1, 0},
        {{0, 0, 7, 0}, 1, StepText(4), 1, SlotText(5)},
        {{0, 0, 0, 1}, 1, StepText(5), 1, SlotText(6)},
        {{0, 5, 0, 0}, 1, 0, 0, 0}, // goes on: the step settles by its open tile; no record for the slot
        {{0, 0, 2, 0}, 1, 0, 0, 0},
        {{0, 0, 2, 4}, 1, 0, 0, SlotText(7)},
    };
    // Every record in use and a target, record 1 chosen: a status that
    // settles the slot leaves them unlooked at, where going on would take one.
    for (u32 i = 0; i < 4; i++) SetAction(d, i, 0x01, 10 + i, 1);
    Targetable(0xF);
    Put8(d + kDataChosenRecord, 1);
    for (const auto& c : cases) {
        Set(c.s);
        EXPECT_EQ(Call(BehaviourOverrideStep_routine, {e}).r0, c.stepResult) << c.s.bd << c.s.c4 << c.s.d0 << c.s.d2;
        EXPECT_EQ(Text(), c.stepText) << c.s.bd << c.s.c4 << c.s.d0 << c.s.d2;
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names[0], (std::pair<u32, u32>{0, d})) << "the entity's name in slot 0";
        EXPECT_EQ(Named(0), PlainKindName(1));
        Set(c.s);
        EXPECT_EQ(Call(ChooseSlotBehaviour_routine, {e}).r0, c.slotResult) << c.s.bd << c.s.c4 << c.s.d0 << c.s.d2;
        EXPECT_EQ(Text(), c.slotText) << c.s.bd << c.s.c4 << c.s.d0 << c.s.d2;
        EXPECT_EQ(Peek16(d + kDataAction), c.slotResult && c.slotText == 0 && c.s.c4 != 6 ? 20u : 1u);
        EXPECT_EQ(Peek8(d + kDataStatusD2), c.s.d0 == 2 ? 0u : c.s.d2) << "cleared by the status-D0 2 override";
        ExpectCallsTo(kTargetCheck, {});
    }
}

TEST_F(BehaviourOverridesTest, RandomStepPaths) {
    // +0xD8 = 2: a random direction and the tile above, whatever the direction.
    Set({0, 0, 0, 0});
    Put8(d + kDataByteD8, 2);
    PlantDraws({{8, 5}});
    {
        // In the data block: a fresh idle record (action 1, no references),
        // the direction drawn and the front tile, each at its width.
        Put16(d + kDataAction, 0x7777); // stale, both bytes set
        // An old front tile past a byte; the direction's halfword partner and
        // the halfword after the front, not theirs.
        Put16(d + kDataFrontX, 0x5A5A);
        Put16(d + kDataFrontY, 0x5A5A);
        Put8(d + kDataDirection + 1, 0x6D);
        Put16(d + kDataFrontY + 2, 0x3C5A);
        Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
        Ov29Through(InitActionRecord_routine.address, &InitActionRecord);
        Ov29Through(InitActionRecordForKind_routine.address, &InitActionRecordForKind);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(BehaviourOverrideStep_routine, {e}).r0, 1u);
        // The entity named into slot 0 (slot, entity, flag); its record set
        // idle (record, action 1), then fresh for its kind (record, kind).
        ExpectCallsTo(FormatEntityName_routine, {{0, e, 0}});
        ExpectCallsTo(InitActionRecord_routine, {{d + kDataAction, 1}});
        ExpectCallsTo(InitActionRecordForKind_routine, {{d + kDataAction, 33}});
        watch.ExpectChangesWithin({{d, d + kDataBytes}},
                                  {fentest::At16(d + kDataAction, 1), fentest::At8(d + kDataRef0, 0),
                                   fentest::At8(d + kDataRef1, 0), fentest::At8(d + kDataDirection, 5),
                                   fentest::At16(d + kDataFrontX, 8), fentest::At16(d + kDataFrontY, 2)});
    }
    EXPECT_EQ(DrawsTaken(), 1u);
    {
        // Off the grid the tile is copied whole: x -3, the row above 0x100.
        const u32 x = Peek16(e + kEntTileX), y = Peek16(e + kEntTileY);
        Put16(e + kEntTileX, 0xFFFD);
        Put16(e + kEntTileY, 0x100);
        PlantDraws({{8, 5}});
        EXPECT_EQ(Call(BehaviourOverrideStep_routine, {e}).r0, 1u);
        EXPECT_EQ(Peek16(d + kDataFrontX), 0xFFFDu);
        EXPECT_EQ(Peek16(d + kDataFrontY), 0xFFu);
        Put16(e + kEntTileX, x);
        Put16(e + kEntTileY, y);
    }
    Put8(d + kDataByteD8, 0);

    const struct {
        u32 leader, f1, open, coin;
        u32 result;
        std::vector<u32> draws;
        bool skill;
    } cases[] = {
        {0, 0, 1, 1, 0, {}, false},     // not the leader kind, +0xF1 not 2
        {0, 2, 1, 1, 1, {8}, false},    // +0xF1 = 2: a random direction
        {1, 0, 1, 1, 1, {}, false},     // the step is open
        {1, 0, 0, 0, 1, {2}, true},     // blocked, heads: the skill routine
        {1, 0, 0, 1, 1, {2, 8}, false}, // blocked, tails: a random direction
    };
    Ov29Through(NeighbourTileTestF_routine.address, &NeighbourTileTestF);
    Ov29Through(kLeaderTest, &EntityKind1LeaderTest);
    for (const auto& c : cases) {
        Set({0, 0, 0, 0});
        Led(c.leader != 0);
        StepsOpen(c.open != 0);
        // A coin below 2, a direction below 8 (5).
        std::vector<Draw> script;
        for (u32 bound : c.draws) script.push_back({bound, bound == 2 ? c.coin : 5});
        PlantDraws(script);
        Put8(d + kDataDirection, 3);
        Put8(d + kDataDirection + 1, 0x6D);
        Put8(d + kDataByteF1, c.f1);
        EXPECT_EQ(Call(BehaviourOverrideStep_routine, {e}).r0, c.result) << c.leader << c.f1 << c.open << c.coin;
        // The leader test (entity, 1), then for the leader's kind the step
        // toward its facing (entity, direction).
        ExpectCallsTo(kLeaderTest, {{e, 1}});
        ExpectCallsTo(NeighbourTileTestF_routine,
                      c.leader ? std::vector<fentest::ArgList>{{e, 3}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(DrawsTaken(), c.draws.size()) << c.leader << c.f1 << c.open << c.coin;
        if (!c.draws.empty() && c.draws.back() == 8) {
            EXPECT_EQ(Peek8(d + kDataDirection), 5u) << "the direction drawn";
        }
        EXPECT_EQ(Peek8(d + kDataDirection + 1), 0x6Du) << "a byte store";
        ExpectCallsTo(kSkill, c.skill ? std::vector<fentest::ArgList>{{e}} : std::vector<fentest::ArgList>{});
    }
    // +0x09 = 1 settles the turn before the leader test (here recorded), where
    // going on would give 0: not led, +0xF1 not 2. No draw; of the data
    // block only the idle record the start leaves.
    Set({0, 0, 0, 0});
    Led(false);
    Put8(d + kDataByteF1, 0);
    Put8(d + kDataKeep, 1);
    Ov29Through(kLeaderTest, &EntityKind1LeaderTest);
    PlantDraws({});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(BehaviourOverrideStep_routine, {e}).r0, 1u) << "+0x09 = 1";
    watch.ExpectChangesWithin(
        {{d, d + kDataBytes}},
        {fentest::At16(d + kDataAction, 1), fentest::At8(d + kDataRef0, 0), fentest::At8(d + kDataRef1, 0)});
    EXPECT_TRUE(CallsTo(kLeaderTest).empty());
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(BehaviourOverridesTest, SlotChosenByD4WithItsChain) {
    const struct {
        u32 chained[4];
        u32 chosen, want;
    } cases[] = {{{0, 2, 2, 2}, 3, 0}, {{0, 0, 0, 2}, 3, 2}, {{0, 0, 0, 0}, 1, 1}, {{0, 2, 0, 0}, 1, 0}};
    for (const auto& c : cases) {
        for (u32 i = 0; i < 4; i++) SetAction(d, i, 0x01 | c.chained[i], 10 + i, 1);
        Targetable(0xF);
        Set({0, 0, 0, 3});
        Put8(d + kDataChosenRecord, c.chosen);
        Put8(d + kDataChosenRecord + 1, 0x5A); // status D5 beside the index: the index is its byte alone
        Put8(d + kDataRef0 + 1, 0xA7);         // the byte after the first reference code: no part of it
        const u32 ref0 = Peek8(d + kDataRef0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ChooseSlotBehaviour_routine, {e}).r0, 1u);
        // Each record up to the chosen one asked about (entity, record), the
        // walk ending there.
        std::vector<fentest::ArgList> asked;
        for (u32 i = 0; i <= c.chosen; i++) asked.push_back({e, Action(d, i)});
        ExpectCallsTo(kTargetCheck, asked);
        // PresetAction20: (record, first reference code, second reference code).
        ExpectCallsTo(PresetAction20_routine, {{d + kDataAction, 0, c.want}});
        // In the data block: action 20 on the chosen record (its first
        // reference kept), nothing else.
        watch.ExpectChangesWithin({{d, d + kDataBytes}},
                                  {fentest::At16(d + kDataAction, 20), fentest::At8(d + kDataRef0, ref0),
                                   fentest::At8(d + kDataRef1, c.want)});
    }
    // A record that is not in use, or not a target, is never chosen.
    for (u32 flags : {0x00u, 0x01u}) {
        SetAction(d, 2, flags, 12, 1);
        Targetable(flags ? 0xB : 0xF);
        Set({0, 0, 0, 3});
        Put8(d + kDataChosenRecord, 2);
        EXPECT_EQ(Call(ChooseSlotBehaviour_routine, {e}).r0, 0u) << flags;
        // Only records in use are asked about, and the walk runs to the last.
        ExpectCallsTo(kTargetCheck,
                      flags ? std::vector<fentest::ArgList>{{e, Action(d, 0)},
                                                            {e, Action(d, 1)},
                                                            {e, Action(d, 2)},
                                                            {e, Action(d, 3)}}
                            : std::vector<fentest::ArgList>{{e, Action(d, 0)}, {e, Action(d, 1)}, {e, Action(d, 3)}});
        EXPECT_EQ(Peek8(d + kDataStatusD2), 0u) << "its status D2 cleared";
    }
}

} // namespace
} // namespace behaviour_overrides_test
