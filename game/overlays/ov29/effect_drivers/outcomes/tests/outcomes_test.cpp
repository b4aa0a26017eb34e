// The hit roll over its real conditions, ambient index and bit-set tests
// with the stage multipliers of a test table; the outcome wrappers on the
// real roll, checks, names, log, presence test, guarded condition and
// outcome id (the ids of the value classes behind their words), the
// resolution and the application of the outcome answering by their
// contracts (not translated); the adjacency and turning routines on the real
// direction table.
#include <tuple>

#include "game/overlays/ov29/effect_drivers/tests/effect_drivers_fixture.h"

namespace outcomes_test {
namespace {
using namespace effect_drivers_fixture;

constexpr u32 kLarge = ResolveOutcomeLarge_routine.address, kSmall = FixedCountOutcome_routine.address,
              kApply = ApplyEffectRecord_routine.address, kRoll = EffectHitRoll_routine.address,
              kKindRoutine = 0x0229E000, kValueClass = 0x0229E010, kSetAnim = SetEntityAnimation_routine.address;
constexpr u32 kStageTables = 0x0229F000, kBitTable = 0x0229F400;

class OutcomesTest : public EffectDriversFixture {
protected:
    void SetUp() override {
        EffectDriversFixture::SetUp();
        // TA and TB: two rows of 21 multipliers (in 1/256), row 1 doubling.
        const u32 ta = kStageTables, tb = kStageTables + 0x200;
        Plant32(0x02324028, ta);
        Plant32(0x0232402C, tb);
        for (u32 row = 0; row < 2; row++)
            for (u32 s = 0; s < 21; s++) {
                Plant32(ta + 168 * row + 4 * s, (s == 10 ? 256 : s * 20) * (row + 1));
                Plant32(tb + 168 * row + 4 * s, s == 10 ? 256 : 300 - s * 10);
            }
        Plant32(0x02324024, kBitTable);
        Fill(kBitTable, 16, 0);
        Plant32(0x02324010, 600);
        Plant32(0x0232401C, 601);
        Plant32(0x02324020, 999);
        Put32At(0x02324014, 5);
        Put32At(0x02324018, 7);
        Plant32(0x02054768, kKindRoutine); // ForwardKindA's routine: class by id
        Fake(kKindRoutine, [](u32* r) { return r[0] == 500 ? 2u : 0u; });
        x = Healthy(1);
        y = Healthy(2); // a side-0 target: its bit set counts
        for (u32 e : {x, y}) {
            Put16(Data(e) + 0x2C, 10);
            Put16(Data(e) + 0x2E, 10);
            Plain(e);
        }
        SetMs8(kMsEventByteCD38, 0);   // ambient index 0: no modifier of its own
        SetMs8(kMsAreaProperty012, 0); // an area that hides no condition of the party
        I = kRecords;
        PutInst(I, 30);
        Forget();
    }
    // Of id 0 (class 0, plain terrain), under no status that settles a roll,
    // moves a stage or a step, no record carried, no condition or bit of the
    // ambient table set.
    void Plain(u32 e) {
        PlantZero(Data(e) + kDataId, 2);
        for (u32 field : {kDataStatusEC, kDataStatusD0, kDataByteF1, kDataStatusF7, kDataHidden, kDataFlagFE})
            PlantZero(Data(e) + field, 1);
        PlantZero(Data(e) + kDataHeldItem + kGameRecFlags, 1);
        PlantZero(Data(e) + kDataStatsBits, 16);
        PlantZero(Data(e) + kDataCondEffective, 12);
    }
    void Put32At(u32 pool, u32 value) { Plant32(PlantPool(pool, 4), value); }
    u32 Roll(u32 base, u32 roll, u32 same = 0, u32 target = 0) {
        Def(Peek16(I + kEeEffectId), {{10 + 1, base}});
        PlantDraws({Draw{100, roll}});
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r = Call(EffectHitRoll_routine, {x, target ? target : y, I, 1}, {same}).r0;
        EXPECT_EQ(DrawsTaken(), 1u) << "one roll on every call";
        // A roll changes nothing of the mode's block or its entities (the
        // draw moves the generator's own state only).
        watch.ExpectChangesWithin({{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}, {I, I + 8}}, {});
        return r;
    }
    u32 x = 0, y = 0, I = 0;
};

TEST_F(OutcomesTest, TheRollIsTheBaseScaledByTheTwoStageMultipliers) {
    EXPECT_EQ(Roll(75, 74), 1u) << "neutral stages: the base";
    EXPECT_EQ(Roll(75, 75), 0u);
    EXPECT_EQ(Roll(0, 0), 0u) << "base 0 never hits";
    EXPECT_EQ(Roll(101, 99), 1u) << "above 100: sure";
    Put16(Data(x) + 0x2C, 5); // TA 100: 75 x 100 / 256 = 29
    EXPECT_EQ(Roll(75, 28), 1u);
    EXPECT_EQ(Roll(75, 29), 0u);
    // At a low stage 100 is scaled like any base (to 39), 101 is still sure.
    EXPECT_EQ(Roll(100, 38), 1u);
    EXPECT_EQ(Roll(100, 39), 0u);
    EXPECT_EQ(Roll(101, 99), 1u);
    Put16(Data(x) + 0x2C, 0xFFF0); // below 0: entry 0 (multiplier 0)
    EXPECT_EQ(Roll(75, 0), 0u);
    Put16(Data(x) + 0x2C, 30); // above 20: entry 20 (400); TB 256: 117
    EXPECT_EQ(Roll(75, 99), 1u);
    Put16(Data(x) + 0x2C, 0x105); // its low byte 5 would give 29
    EXPECT_EQ(Roll(75, 99), 1u);
    // The table's words clamped whole: one below 0 (its low half 256) and one
    // above 25600 (its low half 256 too).
    Plant32(kStageTables + 4 * 7, 0xFFFF0100);
    Plant32(kStageTables + 4 * 8, 0x00010100);
    Put16(Data(x) + 0x2C, 7);
    EXPECT_EQ(Roll(75, 0), 0u) << "multiplier 0";
    Put16(Data(x) + 0x2C, 8); // 25600: 75 x 100 = 7500
    EXPECT_EQ(Roll(75, 99), 1u);
    Put16(Data(x) + 0x2C, 10);
    Plant32(kStageTables + 0x200 + 4 * 7, 0xFFFF0100); // the target's table alike
    Put16(Data(y) + 0x2E, 7);
    EXPECT_EQ(Roll(75, 0), 0u);
    Put16(Data(y) + 0x2E, 10);
    Put16(Data(y) + kDataId, 500); // class 1 for the target's row
    Put16(Data(y) + 0x2E, 12);     // TB row 1 entry 12: 180: 75 x 180 / 256 = 52
    EXPECT_EQ(Roll(75, 51), 1u);
    EXPECT_EQ(Roll(75, 52), 0u);
    Put16(Data(y) + 0x2E, 0x105); // entry 20: 100: 75 x 100 / 256 = 29
    EXPECT_EQ(Roll(75, 28), 1u);
    EXPECT_EQ(Roll(75, 29), 0u);
    Put16(Data(y) + 0x2E, 0xFFF0); // below 0: entry 0 (300): 75 x 300 / 256 = 87
    EXPECT_EQ(Roll(75, 86), 1u);
    EXPECT_EQ(Roll(75, 87), 0u);
    Put16(Data(y) + 0x2E, 12);
    Put8(Data(y) + kDataFlagFE, 1);
    EXPECT_EQ(Roll(75, 74), 1u) << "+0xFE puts the target at stage 10";
}

TEST_F(OutcomesTest, TheEarlyAnswersComeInTheirOrder) {
    EXPECT_EQ(Roll(0, 99, 1, x), 1u) << "the same entity with the flag";
    EXPECT_EQ(Roll(0, 99, 0, x), 0u) << "without the flag it rolls";
    Put8(Data(x) + kDataStatusEC, 2);
    EXPECT_EQ(Roll(200, 0), 0u) << "+0xEC 2 before the base";
    Put8(Data(x) + kDataStatusEC, 1);
    EXPECT_EQ(Roll(0, 99), 1u);
    Put8(Data(x) + kDataStatusEC, 0);
    PutInst(I, 600);
    ConditionB(x, 4);
    EXPECT_EQ(Roll(0, 99), 1u) << "the sure id under condition 4";
    PutInst(I, 64);
    SetMs8(kMsEventByteCD38, 4);
    EXPECT_EQ(Roll(0, 99), 1u) << "id 64 under ambient index 4";
    PutInst(I, 601);
    SetMs8(kMsEventByteCD38, 5);
    EXPECT_EQ(Roll(0, 99), 1u);
    // The word's id past a signed halfword: the entry's id is its halfword.
    Plant32(0x0232401C, 0x8123);
    PutInst(I, 0x8123);
    EXPECT_EQ(Roll(0, 99), 1u) << "id 0x8123 under ambient index 5";
    PutInst(I, 0x8124);
    EXPECT_EQ(Roll(0, 99), 0u) << "another id rolls";
}

TEST_F(OutcomesTest, TheModifiersMoveTheStagesAndCondition106Neutralises) {
    conditions[x] = {51};         // +2: TA entry 12, 240
    EXPECT_EQ(Roll(100, 92), 1u); // 100 x 240 / 256 = 93
    EXPECT_EQ(Roll(100, 93), 0u);
    conditions[x] = {51, 106};
    EXPECT_EQ(Roll(100, 99), 1u) << "both stages at 10";
    conditions.clear();
    // The target's carried record 42 and condition 5 lower the base.
    Put8(Data(y) + kDataHeldItem + kGameRecFlags, 1);
    Put16(Data(y) + kDataHeldItem + kGameRecId, 42);
    ConditionB(y, 5);
    EXPECT_EQ(Roll(100, 87), 1u) << "100 - 5 - 7";
    EXPECT_EQ(Roll(100, 88), 0u);
    // Both are whole signed words: a negative one raises the base, one past
    // a halfword takes it far below 0.
    Put32At(0x02324014, 0xFFFFFFFB);
    EXPECT_EQ(Roll(100, 97), 1u) << "100 + 5 - 7";
    EXPECT_EQ(Roll(100, 98), 0u);
    Put32At(0x02324014, 5);
    Put32At(0x02324018, 0x10007);
    EXPECT_EQ(Roll(100, 0), 0u) << "100 - 5 - 0x10007";
    Put32At(0x02324018, 7);
    Put16(Data(y) + 0x2E, 0); // TB 300
    EXPECT_EQ(Roll(10, 0), 0u) << "10 - 5 - 7: a chance below 0 misses even the roll 0";
    Put16(Data(y) + 0x2E, 10);
    // A bit of the ambient index's table on the target: its stage +1 (TB 190).
    Put8(Data(y) + kDataHeldItem + kGameRecFlags, 0);
    ConditionB(y, 5, false);
    Put8(kBitTable + 0, 83);
    Plant32(Data(y) + kDataStatsBits + 8, 1u << 19);
    EXPECT_EQ(Roll(100, 73), 1u); // 100 x 190 / 256 = 74
    EXPECT_EQ(Roll(100, 74), 0u);
    // The table's bit numbers are unsigned bytes: 144 is bit 16 of the bit set's fifth word.
    Put8(kBitTable + 0, 144);
    Plant32(Data(y) + kDataStatsBits + 8, 0);
    Plant32(Data(y) + kDataStatsBits + 16, 1u << 16);
    EXPECT_EQ(Roll(100, 73), 1u);
    EXPECT_EQ(Roll(100, 74), 0u);
}

// The target's stage modifiers one by one, on base 100 between neutral
// stages (TB entry 10, 256): each row's chance is 100 x TB / 256.
TEST_F(OutcomesTest, TheTargetsStageModifiers) {
    const u32 dy = Data(y);
    const auto chance = [&](u32 want, const char* what) {
        if (want > 0) {
            EXPECT_EQ(Roll(100, want - 1), 1u) << what << ": below " << want;
        }
        if (want < 100) {
            EXPECT_EQ(Roll(100, want), 0u) << what << ": at " << want;
        }
    };
    const auto plainAgain = [&] {
        conditions.clear();
        Plain(x);
        Plain(y);
        SetMs8(kMsEventByteCD38, 0);
        PutInst(I, 30);
    };
    // X's plain condition 48 raises it by 2 (TB 180) unless the id's byte 3 is set.
    conditions[x] = {48};
    chance(70, "X's condition 48");
    Def(30, {{3, 1}});
    chance(100, "byte 3 set");
    Def(30, {{3, 0}});
    // The whole id is asked: 0x11E's byte 3 set, its low byte's clear.
    PutInst(I, 0x11E);
    Def(0x11E, {{3, 1}});
    Def(0x1E, {{3, 0}});
    chance(100, "byte 3 of id 0x11E");
    // One past a signed halfword is asked as its halfword.
    PutInst(I, 0x811E);
    Def(0x811E, {{3, 1}});
    chance(100, "byte 3 of id 0x811E");
    Def(0x811E, {{3, 0}});
    chance(70, "byte 3 of id 0x811E clear");
    plainAgain();
    // Y's condition 63 with points at most a quarter of its maximum (40): +2.
    ConditionB(y, 63);
    for (auto [points, want] : {std::pair{10u, 70u}, {11u, 100u}, {0xFFFFu, 70u}}) {
        Put16(dy + kDataPoints, points);
        chance(want, "condition 63");
    }
    // A base maximum past 0x7F: 50 is a quarter of 200. One past a byte: 100 is a quarter of 400, 101 is not.
    const u32 base = Peek16(dy + kDataBaseMax), bonus = Peek16(dy + kDataBonusMax);
    Put16(dy + kDataBaseMax, 200), Put16(dy + kDataBonusMax, 0), Put16(dy + kDataPoints, 50);
    chance(70, "condition 63, base maximum 200");
    Put16(dy + kDataBaseMax, 400);
    for (auto [points, want] : {std::pair{100u, 70u}, {101u, 100u}}) {
        Put16(dy + kDataPoints, points);
        chance(want, "condition 63, base maximum 400");
    }
    // Maximum and bonus signed (a negative bonus +0x16 lowers the maximum) and
    // whole past a byte; points past 0x7F.
    for (auto [baseMax, bonusMax, points, want] : {std::tuple{500u, 0xFF9Cu, 100u, 70u},
                                                   {500u, 0xFF9Cu, 101u, 100u},
                                                   {0xFF9Cu, 500u, 100u, 70u},
                                                   {0xFF9Cu, 500u, 101u, 100u},
                                                   {200u, 0x120u, 122u, 70u},
                                                   {200u, 0x120u, 123u, 100u},
                                                   {800u, 0u, 200u, 70u},
                                                   {800u, 0u, 201u, 100u}}) {
        Put16(dy + kDataBaseMax, baseMax), Put16(dy + kDataBonusMax, bonusMax), Put16(dy + kDataPoints, points);
        chance(want, "condition 63, base and bonus maximum");
    }
    Put16(dy + kDataBaseMax, base), Put16(dy + kDataBonusMax, bonus);
    Put16(dy + kDataPoints, 40);
    plainAgain();
    // Y's condition 98 under +0xD0 2 or +0xF1 2: +3 (TB 170).
    conditions[y] = {98};
    for (auto [field, value, want] :
         {std::tuple{kDataStatusD0, 2u, 66u}, {kDataByteF1, 2u, 66u}, {kDataStatusD0, 1u, 100u}}) {
        Put8(dy + field, value);
        chance(want, "condition 98");
        Put8(dy + field, 0);
    }
    plainAgain();
    // Y's guarding condition 29 under ambient index 2 alone: +2.
    conditions[y] = {29};
    for (auto [ambient, want] : {std::pair{2u, 70u}, {1u, 100u}, {3u, 100u}}) {
        SetMs8(kMsEventByteCD38, ambient);
        chance(want, "condition 29");
    }
    // Y carrying record 52 sees index 0; X (kind 1) under condition 83
    // guards Y's condition (the guard's flag asked on).
    SetMs8(kMsEventByteCD38, 2);
    Put16(dy + kDataHeldItem + kGameRecId, 52);
    Put8(dy + kDataHeldItem + kGameRecFlags, 1);
    chance(100, "condition 29, Y carrying record 52");
    Put8(dy + kDataHeldItem + kGameRecFlags, 0);
    conditions[x] = {83};
    chance(100, "condition 29, X under condition 83");
    plainAgain();
    // Y's condition 119 under ambient index 5 or 7: +2.
    conditions[y] = {119};
    for (auto [ambient, want] : {std::pair{5u, 70u}, {7u, 70u}, {6u, 100u}}) {
        SetMs8(kMsEventByteCD38, ambient);
        chance(want, "condition 119");
    }
    plainAgain();
    // Y's condition 106 puts both stages at 10, X's lowered one too.
    Put16(Data(x) + 0x2C, 5); // TA 100: chance 39
    chance(39, "X's stage 5");
    conditions[y] = {106};
    chance(100, "Y's condition 106");
    Put16(Data(x) + 0x2C, 10);
    plainAgain();
    // Id 64 under ambient index 1 lowers X by 2 (TA 160).
    PutInst(I, 64);
    SetMs8(kMsEventByteCD38, 1);
    chance(62, "id 64, ambient 1");
}

class OutcomeWrappersTest : public OutcomesTest {
protected:
    void SetUp() override {
        OutcomesTest::SetUp();
        PlantTexts({0x02332F14});
        Plant32(0x02332F04, 31);
        Plant32(0x02332F0C, 0x1234);
        Plant32(0x02332F10, 0); // the ally messages' argument: nothing to show
        Plant32(0x022E5798, 0x3F00);
        Plant32(0x022E579C, 0x3F00);
        Ov29Fake(kLarge, [this](u32* r) {
            Plant32(fen::StackArg(1), 77);
            Put8(fen::StackArg(1) + kOrBlocked, 0);
            large = {r[2], r[3], fen::StackArg(0), fen::StackArg(2), fen::StackArg(3), fen::StackArg(4)};
        });
        Ov29Fake(kSmall, [this](u32* r) {
            Plant32(fen::StackArg(1), 66);
            Put8(fen::StackArg(1) + kOrBlocked, 0);
            small = {r[2], r[3], fen::StackArg(0)};
        });
        Ov29Fake(kApply, [this](u32* r) {
            applied = {r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), fen::StackArg(3)};
            if (blockOnApply) Put8(r[2] + kOrBlocked, 1);
        });
        // The outcome id of a value: value 3 of class 9 takes the id word
        // 0x0200CA84, the others that of 0x0200CA88.
        Plant32(0x0200CAF8, kValueClass);
        Fake(kValueClass, [](u32* r) { return r[0] == 3 ? 9u : 0u; });
        Plant32(0x0200CA84, 0x103);
        Plant32(0x0200CA88, 0x104);
        Ov29Through(kRoll, &EffectHitRoll);
        Def(30, {{11, 200}}); // a sure hit
        // As the floor starts them; no run flag to pass on while the log waits.
        SetMs32(kMsHalf1D8, 0xFFFFFFFF);
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsByte78C, 0);
        Forget();
    }
    std::vector<u32> large, small, applied;
    bool blockOnApply = false;
};

TEST_F(OutcomeWrappersTest, AHitAppliesTheOutcomeAndReturnsItsWord) {
    Put8(Data(x) + 0x166, 1);
    Put8(Data(x) + kDataRefusedNote, 1); // both refusal bytes set: a hit clears them
    // The existence test before the mark recorded: an entity a byte off reads the same kind word.
    Ov29Through(EntityExists_at_0232E840_routine.address, &EntityExists);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ResolveOutcomeAndFinishA_routine, {x, y, I, 9}, {4, 3, 0x7FFF}).r0, 77u);
    ExpectCallsTo(EntityExists_at_0232E840_routine.address, {{y}});
    // On the mode's block and its entities a hit only clears the user's two
    // miss bytes and marks the target (the log's words as they were).
    watch.ExpectChangesWithin(
        {{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}},
        {fentest::At8(Data(x) + kDataRefusedUse, 0), fentest::At8(Data(x) + kDataRefusedNote, 0),
         fentest::At8(Data(y) + kDataKindRequest, 1), fentest::At32(kModeStateBlock + kMsHalf1D8, 0xFFFFFFFF),
         fentest::At8(kModeStateBlock + kMsByte78B, 0), fentest::At8(kModeStateBlock + kMsByte78C, 0)});
    // The check value (the instance's addend 0 + definition halfword 1) and h.
    Put16(kDefRecords + 26 * 30, 1);
    Put8(I + kEeBonus, 0);
    // The stacked byte past 0x7F reaches the outcome unsigned.
    Call(ResolveOutcomeAndFinishA_routine, {x, y, I, 9}, {4, 0xC8, 0x7FFF});
    EXPECT_EQ(large, (std::vector<u32>{0xC8, 0xFFFF8000, 0, 9, 30, 1})) << "h + c truncated to -32768";
    EXPECT_EQ(applied, (std::vector<u32>{0, 1, 0x104, 1, 0})) << "the outcome id of w's class";
    ExpectCallsTo(kRoll, {{x, y, I, 1, 0}, {x, y, I, 1, 0}}); // base byte 1, not the same entity
    // The same hit, whole: the resolution and the application on the user,
    // the target and the wrapper's own record (the outcome id and the finish
    // recorded on their way).
    Ov29Through(EffectOutcomeId_routine.address, &EffectOutcomeId);
    Ov29Through(EffectOutcomeFinish_routine.address, &EffectOutcomeFinish);
    Forget();
    Call(ResolveOutcomeAndFinishA_routine, {x, y, I, 9}, {4, 0xC8, 0x7FFF});
    ASSERT_EQ(CallsTo(kLarge).size(), 1u);
    const u32 record = CallsTo(kLarge)[0].stack[1];
    // In the wrapper's frame, below its three stacked arguments.
    EXPECT_LE(record + 20, kStackTop - 3 * 4);
    EXPECT_GE(record, kStackTop - 0x100);
    ExpectCallsTo(kLarge, {{x, y, 0xC8, 0xFFFF8000, 0, record, 9, 30, 1}});
    ExpectCallsTo(kApply, {{x, y, record, 0, 1, 0x104, 1, 0}});
    // The outcome id of the entry under w (stack 0), then the finish on the
    // record with it (user, target, entry, record; id).
    ExpectCallsTo(EffectOutcomeId_routine.address, {{I, 4}});
    ExpectCallsTo(EffectOutcomeFinish_routine.address, {{x, y, I, record, 0x104}});
    EXPECT_EQ(Peek8(Data(x) + 0x166), 0u);
    EXPECT_EQ(Peek8(Data(y) + 0x164), 1u);
    // An id past a signed halfword is handed on as its halfword.
    PutInst(I, 0x8123);
    Put8(I + kEeBonus, 0);
    Def(0x8123, {{11, 200}, {15, 0}});
    Put16(kDefRecords + 26 * 0x8123, 1);
    Forget();
    Call(ResolveOutcomeAndFinishA_routine, {x, y, I, 9}, {4, 0xC8, 0x7FFF});
    ExpectCallsTo(kLarge, {{x, y, 0xC8, 0xFFFF8000, 0, record, 9, 0x8123, 1}});
    PutInst(I, 30);
    Put8(I + kEeBonus, 0);
    // The grid kind's id gives k = 1 (the id halfword alone, whatever the
    // uses byte beside it holds); the guarded condition marks the target.
    PutInst(I, 31, 1, 5);
    Def(31, {{11, 200}});
    conditions[y].insert(46); // the guarded condition, the user without condition 83
    Put16(y + kEntSerial, 0xABCD);
    {
        fentest::MemoryWatch markWatch = WatchMemory();
        Call(ResolveOutcomeAndFinishB_routine, {x, y, I, 8}, {6, 2});
        // The hit's bytes and the guarded condition's mark of the target.
        markWatch.ExpectChangesWithin(
            {{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}},
            {fentest::At8(Data(x) + kDataRefusedUse, 0), fentest::At8(Data(x) + kDataRefusedNote, 0),
             fentest::At8(Data(y) + kDataKindRequest, 1), fentest::At32(kModeStateBlock + kMsHalf1D8, 0xFFFFFFFF),
             fentest::At8(kModeStateBlock + kMsByte78B, 0), fentest::At8(kModeStateBlock + kMsByte78C, 0),
             fentest::At16(Ms(kMsHalf782), 0x1234), fentest::At32(Ms(kMsWord19908), y),
             fentest::At32(Ms(kMsWord19910), 0xABCD)});
    }
    EXPECT_EQ(applied[0], 1u);
    const u32 checkB = large[0];
    EXPECT_EQ(checkB, Call(ActionDefByte2_routine, {x, I}).r0) << "B: the action's class byte first";
    EXPECT_EQ(large[1], 8u) << "B: q in the fourth place";
    EXPECT_EQ(large[3], 6u);
    // C: the same hit with p first; every byte it writes planted apart.
    const std::vector<u32> appliedB = applied;
    Put8(Data(x) + kDataRefusedUse, 0x5A);
    Put8(Data(x) + kDataRefusedNote, 0x5C);
    Put8(Data(y) + kDataKindRequest, 0x5B);
    SetMs16(kMsHalf782, 0x5A5B);
    SetMs32(kMsWord19908, 0x5A5B5C5D);
    SetMs32(kMsWord19910, 0x5A5B5C5D);
    {
        fentest::MemoryWatch watchC = WatchMemory();
        EXPECT_EQ(Call(ResolveOutcomeAndFinishC_routine, {x, y, 5, I}, {6, 2}).r0, 77u);
        watchC.ExpectChangesWithin(
            {{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}},
            {fentest::At8(Data(x) + kDataRefusedUse, 0), fentest::At8(Data(x) + kDataRefusedNote, 0),
             fentest::At8(Data(y) + kDataKindRequest, 1), fentest::At16(Ms(kMsHalf782), 0x1234),
             fentest::At32(Ms(kMsWord19908), y), fentest::At32(Ms(kMsWord19910), 0xABCD)});
    }
    EXPECT_EQ(large[0], 5u) << "C: p first";
    EXPECT_EQ((std::vector<u32>{large[3], large[4], large[5]}), (std::vector<u32>{6, 31, 1})) << "v, the id, 1";
    EXPECT_EQ(applied, appliedB) << "w's value as B's";
}

TEST_F(OutcomeWrappersTest, TheFinishCalledDirectlyRollsAppliesAndReturnsTheRecordsWord) {
    // (U, T, I, record; stack x as a signed halfword): on a hit the outcome
    // applied with (U, T, record, k = 0; 1, x, 1, 0), the user's two miss
    // bytes cleared, the target marked, the record's word +0 returned.
    const u32 rec = kRecords + 0x100;
    const auto plant = [&] {
        PlantDistinct(rec, 20, 81);
        Plant32(rec, 0x00012345); // past 16 bits
        Put8(rec + kOrBlocked, 0);
        Put8(Data(x) + kDataRefusedUse, 1);
        Put8(Data(x) + kDataRefusedNote, 1);
        PlantZero(Data(y) + kDataKindRequest, 1);
        applied.clear();
        Forget();
    };
    // Of both entities, their data, the record and the mode's block, only these bytes change.
    const std::vector<std::pair<u32, u32>> within = {{x, x + kGridEntityBytes},
                                                     {y, y + kGridEntityBytes},
                                                     {Data(x), Data(x) + kDataBytes},
                                                     {Data(y), Data(y) + kDataBytes},
                                                     {rec, rec + 20},
                                                     {kModeStateBlock, kModeStateBlock + kModeStateMinBytes}};
    plant();
    fentest::MemoryWatch hit = WatchMemory();
    EXPECT_EQ(Call(EffectOutcomeFinish_routine, {x, y, I, rec}, {0x7A8005}).r0, 0x00012345u);
    hit.ExpectChangesWithin(within,
                            {fentest::At8(Data(x) + kDataRefusedUse, 0), fentest::At8(Data(x) + kDataRefusedNote, 0),
                             fentest::At8(Data(y) + kDataKindRequest, 1)});
    // The two refusal bytes are cleared one after the other: a clear too
    // wide of the first is covered by the second.
    hit.ExpectFieldWidths([this](u32 at) -> u32 {
        return at == Data(x) + kDataRefusedUse || at == Data(x) + kDataRefusedNote ? 1 : 0;
    });
    EXPECT_EQ(applied, (std::vector<u32>{0, 1, 0xFFFF8005, 1, 0})) << "x from the stack word's low half, signed";
    ExpectCallsTo(kRoll, {{x, y, I, 1, 0}});
    ASSERT_EQ(CallsTo(kApply).size(), 1u);
    ExpectCallsTo(kApply, {{x, y, rec}});
    EXPECT_EQ(Peek8(Data(x) + kDataRefusedUse), 0u);
    EXPECT_EQ(Peek8(Data(x) + kDataRefusedNote), 0u);
    EXPECT_EQ(Peek8(Data(y) + kDataKindRequest), 1u);
    // The application leaves the flag set: 0, and the target unmarked.
    plant();
    blockOnApply = true;
    EXPECT_EQ(Call(EffectOutcomeFinish_routine, {x, y, I, rec}, {5}).r0, 0u);
    EXPECT_EQ(Peek8(Data(y) + kDataKindRequest), 0u);
    blockOnApply = false;
    // A miss: nothing applied, the record's flag set, 0.
    plant();
    Def(30, {{11, 0}});
    Put8(Data(x) + kDataRefusedUse, 0); // so that the miss's mark shows
    fentest::MemoryWatch miss = WatchMemory();
    EXPECT_EQ(Call(EffectOutcomeFinish_routine, {x, y, I, rec}, {5}).r0, 0u);
    // The mode's three words are the hit's alone (the message leaves bytes
    // of its own in the mode's block).
    std::vector<std::pair<u32, u32>> missWithin(within.begin(), within.end() - 1);
    missWithin.insert(missWithin.end(), {{Ms(kMsHalf782), Ms(kMsHalf782) + 2},
                                         {Ms(kMsWord19908), Ms(kMsWord19908) + 4},
                                         {Ms(kMsWord19910), Ms(kMsWord19910) + 4}});
    miss.ExpectChangesWithin(missWithin,
                             {fentest::At8(rec + kOrBlocked, 1), fentest::At8(Data(x) + kDataRefusedUse, 1)});
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(Peek8(rec + kOrBlocked), 1u);
    EXPECT_EQ(Peek32(rec), 0x00012345u);
    EXPECT_EQ(Peek8(Data(y) + kDataKindRequest), 0u);
}

TEST_F(OutcomeWrappersTest, AMissReturnsZeroWithItsMessage) {
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    Def(30, {{11, 0}});
    Put8(Data(x) + 0x166, 0);
    PlantZero(Data(y) + 0x164, 1); // not marked, and a miss does not mark it
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ResolveOutcomeAndFinishA_routine, {x, y, I, 9}, {4, 3, 0}).r0, 0u) << "whatever the word";
    watch.ExpectChangesWithin(
        {{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}},
        {fentest::At8(Data(x) + kDataRefusedUse, 1), fentest::At32(kModeStateBlock + kMsHalf1D8, 0xFFFFFFFF),
         fentest::At8(kModeStateBlock + kMsByte78B, 0), fentest::At8(kModeStateBlock + kMsByte78C, 0)});
    EXPECT_TRUE(applied.empty());
    ExpectCallsTo(kRoll, {{x, y, I, 1, 0}}); // (user, target, inst, 1; stack word 0: the same-entity flag clear)
    EXPECT_EQ(Peek8(Data(x) + 0x166), 1u);
    EXPECT_EQ(Peek8(Data(y) + 0x164), 0u);
    EXPECT_EQ(LoggedIds(), std::vector<u32>{Id(0x02332F14)});
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), (std::pair<u32, u32>{1, Data(y)}));
    // Id 355 keeps +0x166; unseen entities log through the other routine.
    PutInst(I, 355);
    Put8(Data(x) + 0x166, 0);
    hidden[x] = true;
    hidden[y] = true;
    EXPECT_EQ(Call(ResolveOutcomeAndFinishA_routine, {x, y, I, 9}, {4, 3, 0}).r0, 0u);
    EXPECT_EQ(Peek8(Data(x) + 0x166), 0u);
    EXPECT_TRUE(LoggedIds().empty()) << "nobody seen";
    ExpectCallsTo(LogMessageIfSeen2_routine.address, {{x, y, Id(0x02332F14)}});
}

TEST_F(OutcomeWrappersTest, TheSmallOutcomeAndAFlagOrAGoneTargetAfterwards) {
    Ov29Through(EffectOutcomeId_routine.address, &EffectOutcomeId);
    Def(30, {{3, 9}});
    Put8(Data(y) + kDataKindRequest, 0x5B);
    Put8(Data(x) + kDataRefusedUse, 0x5A);
    Put8(Data(x) + kDataRefusedNote, 0x5C);
    // The target marked; the user's miss bytes are the hit roll's, not here.
    const std::vector<std::pair<u32, u32>> block{{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}};
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ResolveOutcomeSmallAndFinish_routine, {x, y, I, 12}, {3}).r0, 66u);
    watch.ExpectChangesWithin(block, {fentest::At8(Data(y) + kDataKindRequest, 1)});
    EXPECT_EQ(small, (std::vector<u32>{0, 9, 12})) << "check value, definition byte 3, v";
    EXPECT_EQ(applied, (std::vector<u32>{0, 1, 0x103, 1, 0})) << "the outcome id of class 9";
    EXPECT_TRUE(CallsTo(kRoll).empty()) << "no hit roll";
    // Whole: the small resolution and the application on the user, the
    // target and the wrapper's own record, below its stacked word.
    ASSERT_EQ(CallsTo(kSmall).size(), 1u);
    const u32 record = CallsTo(kSmall)[0].stack[1];
    EXPECT_LE(record + 20, kStackTop - 4);
    EXPECT_GE(record, kStackTop - 0x100);
    ExpectCallsTo(kSmall, {{x, y, 0, 9, 12, record}});
    ExpectCallsTo(kApply, {{x, y, record, 0, 1, 0x103, 1, 0}});
    ExpectCallsTo(EffectOutcomeId_routine.address, {{I, 3}}); // (inst, the stacked value)
    // The whole id names the definition: 0x11E's byte 3, not its low byte's.
    PutInst(I, 0x11E);
    Def(0x11E, {{3, 7}});
    Def(0x1E, {{3, 9}});
    Put8(Data(y) + kDataKindRequest, 0x5B);
    Call(ResolveOutcomeSmallAndFinish_routine, {x, y, I, 12}, {3});
    EXPECT_EQ(small, (std::vector<u32>{0, 7, 12})) << "id 0x11E";
    // One past a signed halfword names its own definition too.
    PutInst(I, 0x811E);
    Def(0x811E, {{2, 0}, {3, 5}});
    Put8(Data(y) + kDataKindRequest, 0x5B);
    Call(ResolveOutcomeSmallAndFinish_routine, {x, y, I, 12}, {3});
    EXPECT_EQ(small, (std::vector<u32>{0, 5, 12})) << "id 0x811E";
    PutInst(I, 30);
    blockOnApply = true;
    Put8(Data(y) + kDataKindRequest, 0x5B);
    fentest::MemoryWatch blocked = WatchMemory();
    EXPECT_EQ(Call(ResolveOutcomeSmallAndFinish_routine, {x, y, I, 12}, {3}).r0, 0u);
    blocked.ExpectChangesWithin(block, {});
    blockOnApply = false;
    Put8(Data(y) + 0x164, 0);
    Free(y);
    fentest::MemoryWatch gone = WatchMemory();
    EXPECT_EQ(Call(ResolveOutcomeSmallAndFinish_routine, {x, y, I, 12}, {3}).r0, 66u);
    gone.ExpectChangesWithin(block, {});
    EXPECT_EQ(Peek8(Data(y) + 0x164), 0u) << "a gone target is not marked";
}

TEST_F(OutcomesTest, AdjacencyAndTurning) {
    UseRealStepTests();
    OpenGrid();
    const u32 a = Stand(3, 10, 10), b = Stand(7, 11, 11), c = Stand(8, 12, 10);
    for (u32 e : {a, b, c}) Plain(e);
    EXPECT_EQ(CallChanging(EntityAdjacentReach_routine, {a, a}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityAdjacentReach_routine, {a, b}, {}), 1u);
    ExpectCallsTo(NeighbourTileTestB_routine, {{b, 5}}); // (entity, direction): from b toward a
    EXPECT_EQ(CallChanging(EntityAdjacentReach_routine, {a, c}, {}), 0u) << "two columns away";
    const u32 below = Stand(9, 11, 12), above = Stand(10, 9, 8);
    for (u32 e : {below, above}) Plain(e);
    EXPECT_EQ(CallChanging(EntityAdjacentReach_routine, {a, below}, {}), 0u) << "a column over, two rows down";
    EXPECT_EQ(CallChanging(EntityAdjacentReach_routine, {a, above}, {}), 0u) << "a column over, two rows up";
    Put16(Tile(10, 10) + kTrFlags, 1 | kTerrainClosed);
    EXPECT_EQ(CallChanging(EntityAdjacentReach_routine, {a, b}, {}), 0u) << "b may not step onto a's closed tile";
    Ov29Through(kSetAnim, &SetEntityAnimation);
    // The facing stored, the animation's start leaving its own bytes.
    for (const auto& [mover, toward, direction] : {std::tuple{a, c, 2u}, std::tuple{b, a, 5u}}) {
        Put8(Data(mover) + kDataDirection, 0x87);
        fentest::MemoryWatch watch = WatchMemory();
        Call(TurnEntityToward_routine, {mover, toward});
        watch.ExpectChanges(
            std::vector<fentest::ChangedBytes>{fentest::At8(Data(mover) + kDataDirection, direction)} +
            watch.AsLeftWithin({{mover, mover + kGridEntityBytes}}));
    }
    ExpectCallsTo(kSetAnim, {{a, 2}, {b, 5}}); // (mover, its new direction)
}

} // namespace
} // namespace outcomes_test
