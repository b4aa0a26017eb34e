// The handlers that set a status or change a value without the hit: each
// calls its routine with the user, the target and its own arguments (the
// translated setters, stage routines, points change and warp run for real;
// SetStatusC4_A, SetStatusBF_A, SetStatusBF_D and the two stage lowerings
// answer by their contracts) and reports 1 whatever that routine did; the
// computed amounts of 165 and 173, the counter gate of 160, the refusal of
// 185 on the user itself and the turns of 232 by the target's side.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace handlers_setters_values_test {
namespace {
using namespace effect_fixture;

constexpr u32 kAsReceived = 0xFFFFFFFF;

class SettersValuesTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        for (auto [routine, native] : std::initializer_list<std::pair<fen::Routine, void (*)()>>{
                 {SetStatusD0_D_routine, &SetStatusD0_D},
                 {SetStatusD0To5_routine, &SetStatusD0To5},
                 {SetStatusD5To12_routine, &SetStatusD5To12},
                 {SetStatusD5To6_routine, &SetStatusD5To6},
                 {RaiseTargetHalfword24_routine, &RaiseTargetHalfword24},
                 {RaiseTargetHalfword28_routine, &RaiseTargetHalfword28},
                 {RaiseTargetHalfword2C_routine, &RaiseTargetHalfword2C},
                 {AdjustEntityPoints_routine, &AdjustEntityPoints},
                 {WarpEntityToRandomTile_routine, &WarpEntityToRandomTile},
                 {StepCounter11E_routine, &StepCounter11E},
                 {StreamRandChance_routine, &StreamRandChance},
                 {StreamRandPercent_routine, &StreamRandPercent},
                 {SetStatusBD_D_routine, &SetStatusBD_D}})
            Real(routine, native);
        // SetStatusC4_A (user, target, test-only flag), SetStatusBF_A and
        // SetStatusBF_D (user, target, report / block value, test-only flag),
        // AdjustTargetHalfword24 and 28 (user, target, index, amount; check
        // flag, check argument): results nobody here uses.
        for (u32 a : {SetStatusC4_A_routine.address, SetStatusBF_A_routine.address, SetStatusBF_D_routine.address,
                      AdjustTargetHalfword24_routine.address, AdjustTargetHalfword28_routine.address})
            Ov29Returns(a, 0);
        // The stage indices the handlers read from the game's data.
        PlantVariable(0x023290C4, 0);
        PlantVariable(0x023290C8, 1);
        PlantVariable(0x02329254, 1);
        PlantVariable(0x02329550, 1);
        PlantVariable(0x023296D0, 0);
        PlantVariable(0x023296D4, 1);
        PlantVariable(0x023296F4, 0);
        PlantVariable(0x0232A074, 1);
        PlantVariable(0x0232A144, 0); // 217's, apart from its amount 1
        PlantVariable(0x0232A2A8, 0);
        PlantTexts({0x023296CC, 0x023210E8});
        ForgetCalls();
    }
    s32 Stage(u32 offset) { return S16(t + offset); }
};

struct Forward {
    const char* name;
    fen::Routine handler, callee;
    u32 r2, r3;             // kAsReceived: the dispatcher's entry or value still in place
    std::vector<u32> stack; // the callee's stacked arguments
};
const Forward kForwards[] = {
    {"13", EffectHandler13_routine, SetStatusD0_D_routine, 1, 0, {}},
    {"169", EffectHandler169_routine, RaiseTargetHalfword2C_routine, 1, kAsReceived, {}},
    {"172", EffectHandler172_routine, SetStatusD0To5_routine, 0, kAsReceived, {}},
    {"181", EffectHandler181_routine, RaiseTargetHalfword24_routine, 1, 2, {}},
    {"184", EffectHandler184_routine, SetStatusD5To12_routine, kAsReceived, kAsReceived, {}},
    {"186", EffectHandler186_routine, RaiseTargetHalfword28_routine, 0, 2, {}},
    {"187", EffectHandler187_routine, WarpEntityToRandomTile_routine, 0, 0, {}},
    {"194", EffectHandler194_routine, SetStatusC4_A_routine, 0, kAsReceived, {}},
    {"196", EffectHandler196_routine, SetStatusBF_A_routine, 1, 0, {}},
    {"197", EffectHandler197_routine, SetStatusBF_D_routine, 1, 0, {}},
    {"215", EffectHandler215_routine, RaiseTargetHalfword28_routine, 1, 2, {}},
    {"217", EffectHandler217_routine, AdjustTargetHalfword24_routine, 0, 1, {1, 1}},
    {"122", EffectHandler122_routine, AdjustTargetHalfword28_routine, 0, 1, {1, 1}},
    {"225", EffectHandler225_routine, SetStatusD5To6_routine, kAsReceived, kAsReceived, {}},
};

TEST_F(SettersValuesTest, EachForwarderCallsItsRoutineOnceWithItsArgumentsAndReports1) {
    for (const Forward& row : kForwards) {
        SCOPED_TRACE(row.name);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(row.handler), 1u);
        watch.ExpectStores({}); // a forwarder's only stores are its routine's
        std::vector<u32> want{user, target, row.r2 == kAsReceived ? kEntry : row.r2,
                              row.r3 == kAsReceived ? kPassKeepsId : row.r3};
        want.insert(want.end(), row.stack.begin(), row.stack.end());
        ExpectCallsTo(row.callee, std::vector<std::vector<u32>>{want});
    }
}

TEST_F(SettersValuesTest, TheRealSettersAndStageRoutinesDidTheirWork) {
    struct Case {
        const char* name;
        fen::Routine handler;
        u32 field, before, after; // a byte, or (stage fields) an s16
        bool stage;
        u32 count; // the rolled count's byte after the status (2), or 0
    } cases[] = {
        {"13: +0xD0 value 2", EffectHandler13_routine, kDataStatusD0, 0, 2, false, kDataStatusD0 + 1},
        {"172: +0xD0 value 5", EffectHandler172_routine, kDataStatusD0, 0, 5, false, kDataStatusD0 + 1},
        {"184: +0xD5 value 12", EffectHandler184_routine, kDataStatusD5, 0, 12, false, kDataStatusD5 + 1},
        {"225: +0xD5 value 6", EffectHandler225_routine, kDataStatusD5, 0, 6, false, kDataStatusD5 + 1},
        {"169: stage +0x2E up 1", EffectHandler169_routine, 0x2E, 10, 11, true, 0},
        {"181: stage +0x26 up 2", EffectHandler181_routine, 0x26, 10, 12, true, 0},
        {"186: stage +0x28 up 2", EffectHandler186_routine, 0x28, 19, 20, true, 0},
        {"215: stage +0x2A up 2", EffectHandler215_routine, 0x2A, 10, 12, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stage)
            Put16(t + c.field, c.before);
        else
            Put8(t + c.field, c.before);
        if (c.count) Put8(t + c.count, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(c.handler), 1u);
        // Nothing else of either block but the status mask the real setters
        // rebuild (their tests see it): the user's least of all.
        std::vector<fentest::ChangedBytes> rows{c.stage ? fentest::At16(t + c.field, c.after)
                                                        : fentest::At8(t + c.field, c.after)};
        if (c.count) rows.push_back(fentest::At8(t + c.count, 2));
        watch.ExpectChangesWithin(BlocksButMasks({t}, {u}), rows);
        EXPECT_FALSE(Texts().empty()) << "the routine's own message";
    }
}

TEST_F(SettersValuesTest, AWarpTheTargetRefusesStillCounts) {
    Condition(target, 14); // protected: the warp logs its refusal
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(EffectHandler187_routine), 1u);
    watch.ExpectChangesWithin(BlocksButMasks({t}, {u}), {});
    EXPECT_EQ(Texts(), std::vector<u32>{TextOf(0x023210E8)});
    ExpectLoggedForTarget(std::vector<u32>{TextOf(0x023210E8)});
}

TEST_F(SettersValuesTest, TheCounterGateDecidesTheTwoStageRaises) {
    Put8(t + kDataFlag11E, 3); // at its top: StepCounter11E refuses with 0
    fentest::MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Run(EffectHandler160_routine), 1u);
    refused.ExpectChangesWithin(BlocksButMasks({t}, {u}), {});
    ExpectCallsTo(StepCounter11E_routine, {{user, target}});
    EXPECT_TRUE(CallsTo(RaiseTargetHalfword28_routine.address).empty());

    Put8(t + kDataFlag11E, 0);
    Put16(t + 0x28, 10);
    Put16(t + 0x2A, 10);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(EffectHandler160_routine), 1u);
    // The counter stepped and both stages of the pair raised, nothing else.
    watch.ExpectChangesWithin(BlocksButMasks({t}, {u}), {fentest::At8(t + kDataFlag11E, 1),
                                                         fentest::At16(t + 0x28, 11), fentest::At16(t + 0x2A, 11)});
    ExpectCallsTo(RaiseTargetHalfword28_routine.address,
                  std::vector<std::vector<u32>>{{user, target, 0, 1}, {user, target, 1, 1}});
    EXPECT_EQ(Stage(0x28), 11);
    EXPECT_EQ(Stage(0x2A), 11);
}

TEST_F(SettersValuesTest, AQuarterOfTheCappedMaximumTruncatedTowardZero) {
    const struct {
        s32 bonus, base, cap, amount;
    } cases[] = {
        {-8, 5, 999, 0},     // -3 / 4
        {3, 4, 999, 1},      // 7 / 4
        {-7, 0, 999, -1},    // -7 / 4 toward zero
        {100, 100, 120, 30}, // the cap, then a quarter
        {60, 60, 120, 30},   // a sum at the cap is the cap
        {0x7FFF, 0x7FFF, 0x7FFFFFFF, 0x3FFF},
        {20, -8, 999, 3},     // a signed base: 12 / 4
        {300, -200, 999, 25}, // below -0x80: 100 / 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bonus);
        Put16(t + kDataBonusMax, static_cast<u32>(c.bonus));
        Put16(t + kDataBaseMax, static_cast<u32>(c.base));
        Plant32(0x02329238, static_cast<u32>(c.cap));
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler165_routine), 1u);
        watch.ExpectStores({});
        ExpectCallsTo(AdjustEntityPoints_routine.address,
                      std::vector<std::vector<u32>>{{user, target, static_cast<u32>(c.amount), 0, 1}});
    }
}

TEST_F(SettersValuesTest, PointsByTheUsersActionTile) {
    constexpr u32 kTable = 0x02252000;
    Plant32(0x02329434, kTable);
    const s32 amounts[] = {5, -12, 0x140, 0}; // a signed halfword, past a byte
    for (u32 i = 0; i < 4; i++) Put16(kTable + 2 * i, static_cast<u32>(amounts[i]));
    for (u32 k : {0u, 1u, 2u}) {
        SCOPED_TRACE(k);
        // AmbientIndexFor(entity) -> the action tile byte.
        Ov29Fake(AmbientIndexFor_routine.address, [k](u32*) { return k; });
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler173_routine), 1u);
        watch.ExpectStores({});
        ASSERT_EQ(Args(AmbientIndexFor_routine).size(), 1u);
        ExpectCallsTo(AmbientIndexFor_routine.address, {{user}});
        ExpectCallsTo(AdjustEntityPoints_routine.address,
                      std::vector<std::vector<u32>>{{user, target, static_cast<u32>(amounts[k]), 0, 1}});
    }
}

TEST_F(SettersValuesTest, TwoStagesRaisedButNotOnTheUserItself) {
    EXPECT_EQ(RunAs(EffectHandler185_routine, user, user), 0u);
    EXPECT_EQ(Texts(), std::vector<u32>{TextOf(0x023296CC)});
    ExpectLoggedForTarget(std::vector<u32>{TextOf(0x023296CC)}, user);
    EXPECT_TRUE(CallsTo(RaiseTargetHalfword24_routine.address).empty());

    Put16(t + 0x24, 10);
    Put16(t + 0x26, 10);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(EffectHandler185_routine), 1u);
    watch.ExpectChangesWithin(BlocksButMasks({t}, {u}), {fentest::At16(t + 0x24, 11), fentest::At16(t + 0x26, 11)});
    ExpectCallsTo(RaiseTargetHalfword24_routine.address,
                  std::vector<std::vector<u32>>{{user, target, 0, 1}, {user, target, 1, 1}});
    EXPECT_EQ(Stage(0x24), 11);
    EXPECT_EQ(Stage(0x26), 11);
}

TEST_F(SettersValuesTest, TurnsRolledForAPartySideTargetTossedForAnother) {
    constexpr u32 kRate = 0x02252100;
    Plant32(0x0232A47C, kRate);
    Put16(kRate, 4);
    Put16(kRate + 2, 4);
    // A party-side target: the rate record's count, no coin toss.
    Put8(t + kDataSide, 0);
    Put8(t + kDataByteD8, 2); // named as the fixture names party-side actors
    EXPECT_EQ(Run(EffectHandler232_routine), 1u);
    // Both take three arguments; r3 is the caller's leftover.
    ExpectCallsTo(StreamRandChance_routine, {{target, kRate, 0}});
    EXPECT_TRUE(CallsTo(StreamRandPercent_routine.address).empty());
    ExpectCallsTo(SetStatusBD_D_routine, {{user, target, 4}});

    // Another side: one turn when the 50 % toss passes, two when it fails.
    Put8(t + kDataSide, 1);
    for (auto [draw, turns] : {std::pair<u32, u32>{10, 1}, {70, 2}}) {
        SCOPED_TRACE(draw);
        PlantDraws({{100, draw}});
        Put8(t + kDataStatusBD, 0);
        Put8(t + kDataStatusBE, 0x5A);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler232_routine), 1u);
        // Value 5 for its turns, nothing else.
        watch.ExpectChangesWithin(BlocksButMasks({t}, {u}),
                                  {fentest::At8(t + kDataStatusBD, 5), fentest::At8(t + kDataStatusBE, turns)});
        EXPECT_TRUE(CallsTo(StreamRandChance_routine.address).empty());
        EXPECT_EQ(Args(StreamRandPercent_routine)[0][0], 50u);
        EXPECT_EQ(Args(SetStatusBD_D_routine)[0][2], turns);
        EXPECT_EQ(Peek8(t + kDataStatusBD), 5u) << "value 5 for its turns";
        EXPECT_EQ(Peek8(t + kDataStatusBE), turns);
    }
}

} // namespace
} // namespace handlers_setters_values_test
