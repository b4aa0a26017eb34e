// The candidate routines of the direction choice: the relation and extra
// tests of a target code, the weight rules in their order, the clear line
// under condition 3 and the recording of a candidate by direction. The
// relation code, the status tests, the condition tests, the definition
// accessors, ActionDefByte2 and the random stream are the real ones; the
// per-id target check, the held-record test and the matchup score answer by
// their contracts.
#include <algorithm>

#include "game/overlays/ov29/tests/direction_choice_fixture.h"

namespace candidates_test {
namespace {
using namespace direction_choice_fixture;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch, fentest::ZerosAt;

constexpr u32 kInst = 0x02232000, kDefId = 40;

class AimCandidatesTest : public DirectionChoiceFixture {
protected:
    void SetUp() override {
        DirectionChoiceFixture::SetUp();
        Inst(kInst, kDefId);
        // Off the diagonal, so that a coordinate read for the other shows.
        user = Stand(0, 10, 13);
        ally = Stand(1, 11, 13);
        foe = Stand(5, 10, 15);
        SetMs8(kMsAreaProperty012, 0);
        // The foe neither marked (+0x08) nor kept out.
        Put8(ActorData(5) + kDataByte08, 0);
        Put8(ActorData(5) + kDataKeep, 0);
        kept = Stand(6, 9, 12);
        Put8(ActorData(6) + kDataKeep, 1);
        outOfPlay = Stand(7, 12, 15);
        Put8(ActorData(7) + kDataByteBC, 7);
    }
    // The tests and the weight store nothing but the generator's state their draws move.
    u32 Qualifies(u32 code, u32 target, u32 c8) {
        MemoryWatch watch = WatchMemory();
        const u32 out = CallWith(TargetQualifies_routine.address, {code, user, target, kInst}, {c8}).r0;
        watch.ExpectChanges(Scratch(watch));
        return out;
    }
    s32 Weight(u32 code, u32 target, u32 flag = 0) {
        MemoryWatch watch = WatchMemory();
        const s32 out = static_cast<s32>(Call(TargetWeight_routine, {user, code, target, flag}).r0);
        watch.ExpectChanges(Scratch(watch));
        return out;
    }
    // Adds a candidate as slot i, the slots planted non-zero: its whole
    // effect is `rows` and the generator's state.
    u32 Add(u32 i, u32 code, u32 target, u32 c8, const std::vector<ChangedBytes>& rows) {
        PlantDistinct(kDirs, 8, 0x21);
        PlantDistinct(kWeights, 0x20, 0x22);
        PlantDistinct(kTargets, 0x20, 0x23);
        MemoryWatch watch = WatchMemory();
        const u32 out = CallWith(AddTargetCandidate_routine.address, {i, code, user, target}, {kInst, c8}).r0;
        watch.ExpectChanges(rows + Scratch(watch));
        return out;
    }
    // Slot i recorded: the direction taken, the slot's direction, weight and target.
    static std::vector<ChangedBytes> Took(u32 i, u32 dir, u32 weight, u32 target) {
        return {At8(kTaken + dir, 1), At8(kDirs + i, dir), At32(kWeights + 4 * i, weight),
                At32(kTargets + 4 * i, target)};
    }
    // The generator's state the draws move, and the condition bits the
    // condition tests' double sets as it is asked.
    std::vector<ChangedBytes> Scratch(MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> ranges{{ov29generator::kState, ov29generator::kState + 0x40}};
        for (u32 slot = 0; slot < 20; slot++)
            ranges.push_back({ActorData(slot) + kDataCondEffective, ActorData(slot) + kDataCondEffective + 12});
        return watch.AsLeftWithin(ranges);
    }
    u32 user = 0, ally = 0, foe = 0, kept = 0, outOfPlay = 0;
};

TEST_F(AimCandidatesTest, RelationSelectors) {
    const struct {
        u32 n;
        bool self, ally, foe, kept, outOfPlay;
    } cases[] = {
        {0, false, false, true, false, false},   {1, true, true, false, false, false},
        {2, true, true, true, false, false},     {3, true, true, true, true, true},
        {4, true, true, true, true, true},       {5, false, true, true, false, false},
        {6, false, true, false, false, false},   {7, false, false, false, false, false},
        {15, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Qualifies(c.n, user, 0), c.self ? 1u : 0u) << c.n << " self";
        EXPECT_EQ(Qualifies(c.n, ally, 0), c.ally ? 1u : 0u) << c.n << " ally";
        EXPECT_EQ(Qualifies(c.n, foe, 0), c.foe ? 1u : 0u) << c.n << " foe";
        EXPECT_EQ(Qualifies(c.n, kept, 0), c.kept ? 1u : 0u) << c.n << " kept out";
        EXPECT_EQ(Qualifies(c.n, outOfPlay, 0), c.outOfPlay ? 1u : 0u) << c.n << " out of play";
    }
}

TEST_F(AimCandidatesTest, ExtraTestsApplyUnderConditionEightOnly) {
    const u32 d = ActorData(5);
    // Under no status and with no action record in use: each extra test
    // fails on the foe until its case plants it.
    for (u32 field : {kDataStatusBF, kDataStatusC4, kDataStatusD0, kDataFlagFE, kDataByte106}) Put8(d + field, 0);
    PlantZero(d + kDataBytes119, 5);
    PlantZero(d + kDataObjects, 2 * 8);
    // Each extra selector with the target first failing, then passing its test.
    const struct {
        u32 extra, field, value;
    } cases[] = {
        {0x200, kDataPoints, 100}, // points at most a quarter of the bonus and base maximum
        {0x300, kDataByte106, 1},  // a status active
        {0x400, kDataStatusBD, 3}, // +0xBD 1, 3 or 5
        {0x500, kDataByte106, 1},  // a status active,
        {0x500, kDataPoints, 100}, // or points at most a quarter
        {0x600, kDataKindBytes + 1, 14},
    };
    Put16(d + kDataBaseMax, 400);
    Put16(d + kDataBonusMax, 0);
    for (const auto& c : cases) {
        Put16(d + kDataPoints, 300);
        EXPECT_EQ(Qualifies(0x03 | c.extra, foe, 0), 1u) << std::hex << c.extra << " without condition 8";
        EXPECT_EQ(Qualifies(0x03 | c.extra, foe, 1), 0u) << std::hex << c.extra;
        Put8(d + c.field, c.value);
        if (c.field == kDataPoints) Put16(d + c.field, c.value);
        EXPECT_EQ(Qualifies(0x03 | c.extra, foe, 1), 1u) << std::hex << c.extra << " +" << c.field;
        refused.insert(foe);
        EXPECT_EQ(Qualifies(0x03 | c.extra, foe, 1), 0u) << "the target check refuses first";
        refused.clear();
        if (c.field != kDataPoints) Put8(d + c.field, 0);
    }
    // The first kind byte 14 is enough, whatever kind the second names.
    Put8(d + kDataKindBytes, 14);
    Put8(d + kDataKindBytes + 1, 2);
    EXPECT_EQ(Qualifies(0x603, foe, 1), 1u) << "kinds 14, 2";
    Put8(d + kDataFlagFE, 1);
    EXPECT_EQ(Qualifies(0x603, foe, 1), 0u) << "+0xFE set";
    EXPECT_EQ(Qualifies(0x703, foe, 1), 1u);
    EXPECT_EQ(Qualifies(0xF03, foe, 1), 1u);
}

TEST_F(AimCandidatesTest, RollAgainstTheRateByte) {
    for (u32 c8 : {0u, 1u}) {
        Put8(Def(kDefId) + 12, 0);
        PlantDraws({{100, 0}});
        EXPECT_EQ(Qualifies(0x103, foe, c8), 0u) << "rate 0 never passes";
        Put8(Def(kDefId) + 12, 100);
        PlantDraws({{100, 99}});
        EXPECT_EQ(Qualifies(0x103, foe, c8), 1u) << "rate 100 always passes";
        Put8(Def(kDefId) + 12, 50);
        PlantDraws({{100, 49}, {100, 50}});
        EXPECT_EQ(Qualifies(0x103, foe, c8), 1u);
        EXPECT_EQ(Qualifies(0x103, foe, c8), 0u);
        EXPECT_EQ(DrawsTaken(), 2u);
        PlantDraws({{100, 0}});
        EXPECT_EQ(Qualifies(0x100, ally, c8), 0u) << "relation 0 refuses the own side";
        EXPECT_EQ(Qualifies(0x100, user, c8), 0u);
        refused.insert(foe);
        EXPECT_EQ(Qualifies(0x103, foe, c8), c8 ? 0u : 1u);
        refused.clear();
        EXPECT_EQ(DrawsTaken(), c8 ? 0u : 1u) << "a refused target draws nothing";
    }
}

TEST_F(AimCandidatesTest, WeightRulesInOrder) {
    const u32 d = ActorData(5);
    Put16(d + kDataId, 612);
    // The byte among set neighbours, its top bit set: the weight is all of it, unsigned.
    PlantDistinct(kKindRecord + kKindWeights, 600, 0x24);
    Put8(kKindRecord + kKindWeights + 12, 0xC7);
    Put16(d + kDataPoints, 480);
    EXPECT_EQ(Weight(0x30, foe), 1) << "no condition";
    Cond(user, 11);
    score = 7;
    ForgetCalls();
    EXPECT_EQ(Weight(0x30, foe, 5), 8);
    ExpectCallsTo(kScore, {{user, foe, 5}}); // the flag goes on to the score
    // The user's conditions asked in the rules' order (entity, condition).
    ExpectCallsTo(EntityHasConditionB_routine.address, {{user, 9}, {user, 10}, {user, 11}});
    ExpectCallsTo(EntityHasCondition_routine.address, {{foe, 111}});
    score = static_cast<u32>(-3);
    EXPECT_EQ(Weight(0x30, foe), -2);
    Cond(user, 10);
    EXPECT_EQ(Weight(0x30, foe), 20) << "500 less the target's points";
    for (s32 points : {499, 500, 700, -20}) {
        Put16(d + kDataPoints, static_cast<u32>(points));
        EXPECT_EQ(Weight(0x30, foe), std::max(1, 500 - points)) << points;
    }
    Cond(user, 9);
    EXPECT_EQ(Weight(0x30, foe), 0xC7) << "the kind byte of id 612 mod 600";
    EXPECT_EQ(Weight(0x31, foe), 1) << "a relation selector weighs 1";
    EXPECT_EQ(Weight(0x30, ally), 1) << "a party-side target weighs 1";
    Put8(d + kDataHeldItem + kGameRecFlags, 0x09);
    Put16(d + kDataHeldItem + kGameRecId, 15);
    EXPECT_EQ(Weight(0x30, foe), 0xC7) << "a marked record does not count";
    Put8(d + kDataHeldItem + kGameRecFlags, 0x01);
    EXPECT_EQ(Weight(0x31, foe), 500) << "a usable record 15";
    Cond(foe, 111);
    ForgetCalls();
    EXPECT_EQ(Weight(0x31, foe), 0);
    // Asked of the target (entity, condition), and nothing after it.
    ExpectCallsTo(EntityHasCondition_routine.address, {{foe, 111}});
    ExpectCallsTo(EntityHasConditionB_routine.address, {});
}

TEST_F(AimCandidatesTest, LineOfFireUnderConditionThree) {
    // user at (10, 13); direction 6 walks left over (9, 13), (8, 13), (7, 13).
    const u32 far = Stand(8, 7, 13), near = Stand(9, 8, 13);
    const auto clear = [&](u32 target, u32 dir, u32 limit) {
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(LineOfFireClear_routine, {user, target, dir, limit}).r0;
        watch.ExpectChanges(Scratch(watch));
        return out;
    };
    Put16(Tile(9, 13) + kTrFlags, 1);
    Put16(Tile(8, 13) + kTrFlags, 2);
    Put16(Tile(7, 13) + kTrFlags, 3);
    EXPECT_EQ(clear(far, 6, 2), 1u) << "without condition 3";
    // The distances come from the whole signed column halfwords.
    MainThrough(IntAbs_routine.address, &IntAbs);
    for (const u32 x : {0x0108u, 0xFFFEu}) {
        Put16(user + kEntTileX, x);
        ForgetCalls();
        EXPECT_EQ(clear(far, 6, 2), 1u) << x;
        ExpectCallsTo(IntAbs_routine, {{0}, {static_cast<u32>(static_cast<s16>(x) - 7)}});
    }
    Put16(user + kEntTileX, 10);
    Cond(user, 3);
    EXPECT_EQ(clear(near, 6, 2), 1u);
    EXPECT_EQ(clear(near, 6, 1), 0u) << "the walk stops at the limit";
    EXPECT_EQ(clear(far, 6, 5), 0u) << "another entity stands between";
    Plant32(Tile(8, 13) + kTileOccupant, 0);
    EXPECT_EQ(clear(far, 6, 5), 1u);
    EXPECT_EQ(clear(far, 6, 2), 0u) << "three tiles away, limit 2";
    Put16(Tile(9, 13) + kTrFlags, 0x10);
    EXPECT_EQ(clear(far, 6, 5), 0u) << "a tile without terrain bits";
    // The grid's border row and column are never walked.
    const u32 edge = Stand(10, 1, 20);
    Stand(0, 3, 20);
    Put16(Tile(2, 20) + kTrFlags, 1);
    Put16(Tile(1, 20) + kTrFlags, 1);
    EXPECT_EQ(clear(edge, 6, 5), 1u);
    Plant32(Tile(1, 20) + kTileOccupant, 0);
    Put16(Tile(0, 20) + kTrFlags, 1); // a border tile with terrain bits: the border alone refuses
    const u32 border = Stand(11, 0, 20);
    EXPECT_EQ(clear(border, 6, 5), 0u);
    // Each of the other three borders alone, with the line's last tile just
    // inside it and then on it: up (4), right (2) and down (0).
    const struct {
        s32 x, y, dx, dy;
        u32 dir;
    } sides[] = {{30, 3, 0, -1, 4}, {52, 10, 1, 0, 2}, {40, 28, 0, 1, 0}};
    u32 slot = 12;
    for (const auto& c : sides) {
        Stand(0, c.x, c.y);
        for (s32 k = 1; k <= 3; k++) Put16(Tile(c.x + k * c.dx, c.y + k * c.dy) + kTrFlags, 1);
        const u32 inside = Stand(slot++, c.x + 2 * c.dx, c.y + 2 * c.dy);
        EXPECT_EQ(clear(inside, c.dir, 5), 1u) << c.dir;
        Plant32(Tile(c.x + 2 * c.dx, c.y + 2 * c.dy) + kTileOccupant, 0);
        const u32 on = Stand(slot++, c.x + 3 * c.dx, c.y + 3 * c.dy);
        EXPECT_EQ(clear(on, c.dir, 5), 0u) << c.dir;
    }
}

TEST_F(AimCandidatesTest, CandidateTakesItsDirectionOnce) {
    Put8(ActorData(0) + kDataDirection, 6);
    Put8(Def(kDefId) + 2, 9); // the score flag ActionDefByte2 gives for this definition
    Cond(user, 11);
    score = 40;
    // The foe at (10, 15) is below the user: direction 0.
    EXPECT_EQ(Add(0, 0x00, foe, 0, Took(0, 0, 41, foe)), 1u);
    ExpectCallsTo(kScore, {{user, foe, 9}});
    // The same direction again: not recorded, not tested.
    const u32 below = Stand(12, 10, 17);
    ForgetCalls();
    EXPECT_EQ(Add(1, 0x03, below, 1, {}), 1u);
    EXPECT_EQ(CallsTo(kTargetCheck).size(), 0u);
    // Areas 0x30, 0x60 and 0x70 and a target on the user's tile take the
    // user's direction; a relation selector weighs 1.
    for (u32 area : {0x30u, 0x60u, 0x70u}) {
        SCOPED_TRACE(area);
        Fill(kTaken, 8, 0);
        EXPECT_EQ(Add(2, area | 0x03, foe, 0, Took(2, 6, 1, foe)), 3u);
    }
    Fill(kTaken, 8, 0);
    const u32 under = Stand(13, 10, 13);
    EXPECT_EQ(Add(0, 0x03, under, 0, Took(0, 6, 1, under)), 1u);
    // The same tile on a negative row is still the user's tile.
    Fill(kTaken, 8, 0);
    Put16(user + kEntTileY, 0xFFFF);
    Put16(under + kEntTileY, 0xFFFF);
    EXPECT_EQ(Add(0, 0x03, under, 0, Took(0, 6, 1, under)), 1u);
    Put16(user + kEntTileY, 13);
    Put16(under + kEntTileY, 13);
    // A target that does not qualify leaves everything as it was.
    Fill(kTaken, 8, 0);
    EXPECT_EQ(Add(4, 0x00, ally, 0, {}), 4u);
}

} // namespace
} // namespace candidates_test
