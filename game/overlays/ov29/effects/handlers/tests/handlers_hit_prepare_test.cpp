// The two-turn handlers, the counter and state powers and the record left
// where the target fell, on the real shared hit: the real +0xD2 setter and
// clear, texts by id, the message log, the preparation test over the state
// table, the terrain test and the record fill do their work; the +0xBF
// setter and the placement on the grid answer by their contracts; the
// entity test and the drop by the step pair run for real.
#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_prepare_test {
namespace {
using namespace hit_followup_fixture;

constexpr u32 kPass = 0x30;    // reported under the fixed id of its class
constexpr u32 kRisen = 0xC800; // the rise of a preparation value ends at once

class HitPrepareTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        Real(EntityExists_at_0232A3D8_routine, &EntityExists);
        Real(DropRecordNearTarget_routine, &DropRecordNearTarget);
        Plant32(Data(user) + 0x188, kRisen);
        // The state table pairs the entry's effect with each handler's own
        // preparation value only.
        Fill(kStateTable, kStateRows * 4, 0);
        stateRows = 0;
        for (u32 value : {7u, 8u, 9u}) PairState(EffectId(), value);
        // The user stands on terrain of class 2, which the grid kind keeps
        // entities off: 156 goes on.
        Put16(Tile(kUserX, kUserY) + kTrFlags, 2);
    }
};

struct Preparation {
    const char* name;
    fen::Routine handler;
    u32 value, textPool, powerPool, percentPool;
    u32 lift; // the lift mode the real +0xD2 setter gives the value
};
const Preparation kPreparations[] = {
    {"153", EffectHandler153_routine, 7, 0x02328E70, 0x02328E6C, 0, 1},
    {"156", EffectHandler156_routine, 9, 0x02328F90, 0x02328F8C, 0, 2},
    {"205", EffectHandler205_routine, 8, 0x02329B64, 0x02329B5C, 0x02329B60, 1},
};

TEST_F(HitPrepareTest, TheFirstUsePreparesTheUserAndTheSecondHitsAndEndsIt) {
    u32 power = 0x10140; // a power word past a halfword, read whole
    Through(TextByIdToScratch_routine.address, &TextByIdToScratch);
    for (const Preparation& p : kPreparations) {
        SCOPED_TRACE(p.name);
        // A text id past a halfword: the log call takes the whole word (the
        // log's own lookup reads its halfword).
        Plant32(p.textPool, 0x10000 | (p.textPool & 0xFFFF));
        PlantVariable(p.powerPool, power += 0x20);
        if (p.percentPool != 0) PlantVariable16(p.percentPool, 100);
        const u32 u = Data(user);
        for (bool landed : {true, false}) {
            SCOPED_TRACE(landed ? "hit" : "miss");
            // First use: the preparation value with its message, no hit.
            Put8(u + kDataStatusD2, 0);
            Put8(u + kDataLiftMode, 0x5A);
            Put8(u + kDataNoD2Clear, 0x5B);
            hit = landed;
            PlantHitMarks();
            fentest::MemoryWatch first = WatchMemory();
            EXPECT_EQ(RunHandler(p.handler, kPass), 1u);
            EXPECT_TRUE(resolves.empty());
            // The user prepares, not the target; the real setter's lift and +0xD2 marks with it.
            ExpectBlocks(first, {fentest::At8(u + kDataStatusD2, p.value), fentest::At8(u + kDataLiftMode, p.lift),
                                 fentest::At8(u + kDataNoD2Clear, 1)});
            EXPECT_EQ(Logged(), std::vector<u32>{p.textPool & 0xFFFF});
            ExpectLogCalls(std::vector<u32>{0x10000 | (p.textPool & 0xFFFF)});
            // The preparation's text looked up by the whole word.
            ExpectCallsTo(TextByIdToScratch_routine.address, {{0x10000 | (p.textPool & 0xFFFF)}});
            const auto set = Args(SetStatusD2_routine);
            ASSERT_EQ(set.size(), 1u);
            EXPECT_EQ((std::vector<u32>{set[0][0], set[0][1], set[0][2], set[0][3]}),
                      (std::vector<u32>{user, user, p.value, entry}));
            // Second use: the hit at the word's power, the value ended after a miss too.
            // 205's sure chance after a hit: +0xBF value 4 on the target.
            Put8(Data(target) + kDataStatusBF, 0);
            const auto status =
                landed && p.percentPool != 0 ? ChangeRows(Change::kBFValue4) : std::vector<fentest::ChangedBytes>{};
            fentest::MemoryWatch second = WatchMemory();
            EXPECT_EQ(RunHandler(p.handler, kPass), landed ? 1u : 0u);
            ExpectBlocks(second,
                         HitMarks(landed) + status +
                             std::vector{fentest::At8(u + kDataStatusD2, 0), fentest::At8(u + kDataLiftMode, 0),
                                         fentest::At8(u + kDataNoD2Clear, 0)});
            ASSERT_EQ(resolves.size(), 1u);
            EXPECT_EQ(resolves[0].power, power);
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther) << "the pass-through value went to the hit";
            ExpectCallsTo(ClearStatusD2_routine, {{user}});
            EXPECT_EQ(Count(SetStatusD2_routine), 0u);
            ExpectCallsTo(EffectChanceOnTarget_routine, landed && p.percentPool != 0
                                                            ? std::vector<fentest::ArgList>{{user, target, 100}}
                                                            : std::vector<fentest::ArgList>{});
        }
    }
}

TEST_F(HitPrepareTest, Id205SetsBFValue4BehindItsChanceAfterTheHitOnly) {
    PlantVariable(0x02329B5C, 0x100);
    const u32 percent = PlantVariable16(0x02329B60, 30);
    const struct {
        bool hit;
        s32 percent;
        u32 draw, result;
        bool status;
    } cases[] = {{true, 30, 29, 1, true},  {true, 30, 30, 1, false},   {false, 30, 0, 0, false},
                 {true, 0, 99, 1, true},   {true, 0x120, 99, 1, true}, // a signed halfword past a byte
                 {true, -226, 0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hit << " " << c.percent << " " << c.draw);
        Put8(Data(user) + kDataStatusD2, 8);
        Put8(Data(target) + kDataStatusBF, 0);
        Put16(percent, static_cast<u32>(c.percent));
        hit = c.hit;
        ChanceDraw(c.draw);
        EXPECT_EQ(RunHandler(EffectHandler205_routine, kPass), c.result);
        EXPECT_EQ(Peek8(Data(target) + kDataStatusBF), c.status ? 4u : 0u);
        ExpectCallsTo(SetStatusBF_C_routine.address, c.status ? std::vector<std::vector<u32>>{{user, target, 0, 0}}
                                                              : std::vector<std::vector<u32>>{});
        EXPECT_EQ(Peek8(Data(user) + kDataStatusD2), 0u) << "ended whatever the chance did";
        ExpectCallsTo(EffectChanceOnTarget_routine,
                      c.hit ? std::vector<fentest::ArgList>{{user, target, static_cast<u32>(c.percent)}}
                            : std::vector<fentest::ArgList>{});
    }
}

TEST_F(HitPrepareTest, Id156RefusesOnAMarkedTileBeforeAnythingElse) {
    // Text ids past a halfword, logged by their halfword.
    Plant32(0x02328F88, 0x18F88);
    Plant32(0x02328F90, 0x28F90);
    PlantVariable(0x02328F8C, 0x100);
    Put16(Tile(kUserX, kUserY) + kTrFlags, 0); // terrain an entity may stand on
    for (u32 d2 : {0u, 9u}) {
        Put8(Data(user) + kDataStatusD2, d2);
        EXPECT_EQ(RunHandler(EffectHandler156_routine, kPass), 0u) << d2;
        EXPECT_EQ(Logged(), std::vector<u32>{0x8F88});
        ExpectLoggedForTarget(std::vector<u32>{0x18F88});
        ExpectCallsTo(kTileTest, {{Tile(kUserX, kUserY)}}); // the user's tile
        EXPECT_EQ(Count(EffectTargetCheckB_routine), 0u);
        EXPECT_TRUE(resolves.empty());
        EXPECT_EQ(Peek8(Data(user) + kDataStatusD2), d2) << "neither set nor ended";
    }
    // Class 2 goes on to the preparation.
    Put16(Tile(kUserX, kUserY) + kTrFlags, 2);
    Put8(Data(user) + kDataStatusD2, 0);
    EXPECT_EQ(RunHandler(EffectHandler156_routine, kPass), 1u);
    EXPECT_EQ(Peek8(Data(user) + kDataStatusD2), 9u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x8F90});
    ExpectLogCalls(std::vector<u32>{0x28F90});
}

TEST_F(HitPrepareTest, Id210RaisesTheGameCounterAndHitsAtItsMultiple) {
    const u32 counter = PlantVariable(0x02329FB0, 0);
    const bool hits[] = {true, false, true};
    for (u32 i = 0; i < 3; i++) {
        hit = hits[i];
        EXPECT_EQ(RunHandler(EffectHandler210_routine, kPass), hits[i] ? 1u : 0u) << i;
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, 0x100u * (i + 1)) << i;
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
        EXPECT_EQ(Peek32(counter), i + 1) << "raised after a miss too, never reset";
    }
    // A word: the raise carries into the upper half.
    Plant32(counter, 0xFFFF);
    RunHandler(EffectHandler210_routine, kPass);
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0].power, 0x1000000u);
    EXPECT_EQ(Peek32(counter), 0x10000u);
    // And is read whole past it.
    Plant32(counter, 0x12345);
    RunHandler(EffectHandler210_routine, kPass);
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0].power, 0x1234600u);
    EXPECT_EQ(Peek32(counter), 0x12346u);
}

TEST_F(HitPrepareTest, Id219DoublesItsPowerOnlyAgainstTheTargetsD2Value9) {
    for (auto [d2, power] : {std::pair{8u, 0x100u}, {9u, 0x200u}, {10u, 0x100u}}) {
        Put8(Data(target) + kDataStatusD2, d2);
        Put8(Data(user) + kDataStatusD2, 9); // the user's own is not looked at
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler219_routine, kPass), 1u) << d2;
        own.ExpectStores({});
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, power) << d2;
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
    }
    hit = false;
    fentest::MemoryWatch own2 = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler219_routine, kPass), 0u);
    own2.ExpectStores({});
}

TEST_F(HitPrepareTest, Id228DropsRecord183WhereTheTargetFellOnly) {
    const u32 steps = PlantPool(0x0232A3D4, 4);
    Put16(steps, static_cast<u32>(-1));
    Put16(steps + 2, 2);
    // A miss: nothing more.
    hit = false;
    EXPECT_EQ(HandleOnlyHit(EffectHandler228_routine, kPass), 0u);
    EXPECT_EQ(Count(EffectChanceOnUser_routine), 0u);
    // A target that stands: 1, no record.
    hit = true;
    EXPECT_EQ(HandleOnlyHit(EffectHandler228_routine, kPass), 1u);
    ExpectCallsTo(EffectChanceOnUser_routine, {{user, 0}});
    ExpectCallsTo(EntityExists_at_0232A3D8_routine, {{target}});
    EXPECT_EQ(Count(CallLiteralWith0_routine), 0u);
    EXPECT_EQ(Count(DropRecordNearTarget_routine), 0u);
    // A target gone from the grid (its tile (11, 10) kept): the record
    // filled and dropped from the tile the step pair leads to.
    Plant32(target + kEntKind, 0);
    // The hit does not mark a target gone from the grid; the record lies in
    // the frame: of both blocks only the user's refusal and note, cleared.
    const auto handleGone = [this] {
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Handle(EffectHandler228_routine, kPass);
        ExpectBlocks(watch,
                     {fentest::At8(Data(user) + kDataRefusedUse, 0), fentest::At8(Data(user) + kDataRefusedNote, 0)});
        return result;
    };
    EXPECT_EQ(handleGone(), 1u);
    // The handler's frame: four saved registers, then the outgoing word at
    // +0, the step pair at +4 and the record at +8.
    const u32 frame = callSp - 16 - 16;
    ExpectCallsTo(kFill, {{frame + 8, 183, 2}});
    // The step pair is the handler's own copy in its frame: its halfwords show in the placement.
    ExpectCallsTo(DropRecordNearTarget_routine, {{user, target, frame + 8, frame + 4}});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].user, user);
    EXPECT_EQ(placed[0].record, frame + 8);
    EXPECT_EQ(placed[0].x, kUserX + 1 - 1);
    EXPECT_EQ(placed[0].y, kUserY + 2);
    EXPECT_EQ(placed[0].held, (std::vector<u8>{kRecordFill, 0, 2, 0, 183, 0}));
    // A step up the grid: the pair's halfwords taken signed and whole.
    Put16(steps, 2);
    Put16(steps + 2, static_cast<u32>(-1));
    placed.clear();
    EXPECT_EQ(handleGone(), 1u);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].x, kUserX + 1 + 2);
    EXPECT_EQ(placed[0].y, kUserY - 1);
    // A user that is gone fails its own chance: 1, no record.
    Plant32(user + kEntKind, 0);
    placed.clear();
    EXPECT_EQ(handleGone(), 1u);
    EXPECT_EQ(Count(EntityExists_at_0232A3D8_routine), 0u);
    EXPECT_TRUE(placed.empty());
}

} // namespace
} // namespace handlers_hit_prepare_test
