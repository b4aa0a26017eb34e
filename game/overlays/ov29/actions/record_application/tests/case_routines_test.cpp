// The record application's case routines on the real log, names, status
// clears, gauge, stage raise, count refill and damage entry, with the
// untranslated callees standing in by their contracts: the +0xBF clears by
// value, the slot counter raise, damage to the target, the two adjuster
// pairs, the random one of five, the refill for two ids, the once-only byte,
// the gauge pair, the id change with its message and the reload of the
// grid's look around an unseen and a shown target.
#include <algorithm>
#include <memory>

#include "game/overlays/ov29/tests/status_effect_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace case_routines_test {
namespace {
using namespace status_effect_fixture;
using ov29generator::Draw;

constexpr u32 kClearBF = ClearStatusBF_routine.address, kClearC4 = ClearStatusC4_routine.address,
              kGauge = RaiseEntityGauge_routine.address, kAdj24 = AdjustTargetHalfword24_routine.address,
              kAdj28 = AdjustTargetHalfword28_routine.address, kWithArg = RaiseTargetHalfword24_routine.address,
              kBFA = SetStatusBF_A_routine.address, kBFB = SetStatusBF_B_routine.address,
              kBFC = SetStatusBF_C_routine.address, kC4A = SetStatusC4_A_routine.address,
              kDamage = ApplyAmountOutcome_routine.address, kGet40C8 = GetModeByte40C8_routine.address,
              kSet40C8 = SetModeByte40C8_routine.address, kArgCAC = SetSecondWordCAC_routine.address,
              kWaits = ModeWaitFrames_routine.address;
constexpr u32 kDefObject = 0x021A7000, kDefs = 0x021A7100;
// The routine GridKindDispatch continues at: a test address.
constexpr u32 kGridKindRoutine = 0x02311400;

class CaseRoutinesTest : public StatusEffectFixture, public ov29generator::WithGenerator<CaseRoutinesTest> {
protected:
    void SetUp() override {
        StatusEffectFixture::SetUp();
        UseGenerator();
        PlantTexts({0x0231CC14, 0x0231CC48, 0x0231CC90, 0x0231CF7C, 0x0231CF80, 0x0231D0B4, 0x0231D7B8, 0x0231D7BC,
                    0x0231D6DC, 0x0231D744, 0x0231D748});
        // The definitions behind DefInstHalf0 and DefInstByte14.
        Plant32(0x020139E8, kDefObject);
        Plant32(kDefObject + 8, kDefs);
        Fill(kDefs, 26 * 16, 0);
        Plant32(0x022E089C, kGridKindRoutine);
        // The player holds both buttons: a wait for the message box ends at
        // once; in each frame the row display shows every row and goes idle.
        Put16(PlantPool(0x0234BABC, 4), 3);
        Ov29Fake(kYield, [](u32*) {
            RecompWrite16(kSecond + kSsRead, RecompRead16(kSecond + kSsWrite));
            RecompWrite32(kSecond + kSsRowState, kRowsIdle);
        });
        Ov29Fake(kGridKindRoutine, [this](u32*) { return gridKindAnswer; });
        Ov29Through(kClearBF, &ClearStatusBF);
        Ov29Through(kClearC4, &ClearStatusC4);
        Ov29Through(kArgCAC, &SetSecondWordCAC);
        Ov29Through(kWaits, &ModeWaitFrames);
        // The gauge raised for real, its calls kept in order with the
        // others': the target's gauge 10 of 100, no boost, the limit 999.
        Ov29Through(kGauge, &RaiseEntityGauge);
        Plant32(0x02317108, 999);
        // The adjusters (user, target, index 0 or 1, amount; stacked two byte flags).
        for (u32 a : {kAdj24, kAdj28})
            Ov29Fake(a, [this](u32* r) {
                EXPECT_EQ(r[0], user);
                EXPECT_EQ(r[1], target);
                EXPECT_LE(r[2], 1u);
                EXPECT_EQ(fen::StackArg(0) & 0xFF, 1u);
                EXPECT_EQ(fen::StackArg(1) & 0xFF, 1u);
            });
        for (u32 a : {kBFA, kBFB, kBFC, kC4A}) Ov29Double(a);
        // ApplyAmountOutcome (acting, affected, amount, award flag; stacked
        // out-byte address, type byte, category, s16 action id, effect kind,
        // after-effects and display flags): nothing blocks.
        Ov29Fake(kDamage, [this](u32* r) {
            EXPECT_NE(r[1], 0u) << "an affected entity";
            EXPECT_LT(fen::StackArg(1), 0x100u) << "a type byte";
            EXPECT_LT(fen::StackArg(2), 0x100u) << "a category byte";
            damage.push_back({r[0], r[1], r[2], r[3]});
            for (u32 i = 0; i < 7; i++) damage.back().push_back(fen::StackArg(i));
            if (fen::StackArg(0) != 0) RecompWrite8(fen::StackArg(0), 0);
            return 0u;
        });
        // The mode's byte +0x40C8 behind its accessors.
        Ov29Through(kGet40C8, &GetModeByte40C8);
        Ov29Through(kSet40C8, &SetModeByte40C8);
        user = Healthy(1);
        target = Healthy(6);
        t = Data(target);
        // The target under no status or condition but those a test gives:
        // a rebuilt status mask shows none.
        PlantZero(t + kDataByteBC, kDataBytes119 - kDataByteBC);
        PlantZero(t + kDataCondEffective, 12);
        Gauge(10, 100);
        // The message display's flags: no floor being restored.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        // As the floor starts them; no run flag to pass on while the log waits.
        SetMs32(kMsHalf1D8, 0xFFFFFFFF);
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsByte78C, 0);
        Forget();
    }
    // The target's gauge and its maximum, whole units.
    void Gauge(u32 gauge, u32 max) {
        Put16(t + 0x146, gauge);
        Put16(t + 0x148, 0);
        Put16(t + 0x14A, max);
        Put16(t + 0x14C, 0);
    }
    void Run(const fen::Routine& routine, std::initializer_list<u32> more = {}) {
        Forget();
        std::vector<u32> args = {user, target};
        args.insert(args.end(), more);
        watch = std::make_unique<fentest::MemoryWatch>(*nds);
        CallWith(routine.address, args);
    }
    // The last run's whole effect on the mode's block and its entities: these
    // rows, and the words the log's naming and wait store, as they were.
    void ExpectChanged(std::vector<fentest::ChangedBytes> rows) {
        rows.push_back(fentest::At32(kModeStateBlock + kMsHalf1D8, 0xFFFFFFFF));
        rows.push_back(fentest::At8(kModeStateBlock + kMsByte78B, 0));
        rows.push_back(fentest::At8(kModeStateBlock + kMsByte78C, 0));
        watch->ExpectChangesWithin({{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}}, rows);
    }
    std::unique_ptr<fentest::MemoryWatch> watch;
    // The order in which the given doubles were called.
    std::vector<u32> Calls(std::initializer_list<u32> addresses) { return OrderOf(addresses); }
    u32 gridKindAnswer = 0;
    u32 user = 0, target = 0, t = 0;
    std::vector<std::vector<u32>> damage; // ApplyAmountOutcome's r0..r3 and S0..S6
};

TEST_F(CaseRoutinesTest, TheBFClearsEndOnlyTheirValuesAndOtherwiseSaySo) {
    const struct {
        const fen::Routine* routine;
        std::vector<u32> clears;
        u32 text;
        bool named;
    } cases[] = {{&ClearStatusBFIfValue4_routine, {4}, Id(0x0231CC14), false},
                 {&ClearStatusBFIfValue2Or3_routine, {2, 3}, Id(0x0231CC48), false},
                 {&ClearStatusBFIfValue1_routine, {1}, Id(0x0231CC90), true}};
    for (const auto& c : cases)
        for (u32 value : {0u, 1u, 2u, 3u, 4u, 5u, 0xFEu}) {
            const std::string row = Hex(c.routine->address) + " " + std::to_string(value);
            const bool clears = std::find(c.clears.begin(), c.clears.end(), value) != c.clears.end();
            Put8(t + 0xBF, value);
            Run(*c.routine);
            // A clear rebuilds the status mask: no status shows any more.
            ExpectChanged(clears ? std::vector<fentest::ChangedBytes>{fentest::At8(t + kDataStatusBF, 0),
                                                                      fentest::ZerosAt(t + kDataStatusMask, 8)}
                                 : std::vector<fentest::ChangedBytes>{});
            SCOPED_TRACE(row);
            ExpectCallsTo(kClearBF,
                          clears ? std::vector<fentest::ArgList>{{user, target}} : std::vector<fentest::ArgList>{});
            if (clears) {
                EXPECT_EQ(Peek8(t + 0xBF), 0u) << row;
            } else {
                EXPECT_EQ(Logged(), std::vector<u32>{c.text}) << row;
                using Names = std::vector<std::pair<u32, u32>>;
                EXPECT_EQ(names, (c.named ? Names{{0, t}} : Names{})) << row << ": the target in slot 0";
                EXPECT_EQ(Peek8(t + 0xBF), value) << row;
            }
        }
}

TEST_F(CaseRoutinesTest, TheFirstSlotInUseHasItsCounterRaisedToItsCeiling) {
    PlantS16(0x0231CF78, 20); // the chance of the step of 3
    // Definition 3: kind halfword 1, ceiling 9; definition 4: kind halfword 0.
    Put16(kDefs + 26 * 3, 1);
    Put8(kDefs + 26 * 3 + 14, 9);
    Put8(kDefs + 26 * 4 + 14, 9);
    // Definition 5: kind halfword 1, a ceiling of 200 (a byte with its top bit set).
    Put16(kDefs + 26 * 5, 1);
    Put8(kDefs + 26 * 5 + 14, 200);
    // Definition 0x8003 (an id with bit 15 set): kind halfword 1, ceiling 9.
    Put16(kDefs + 26 * 0x8003, 1);
    Put8(kDefs + 26 * 0x8003 + 14, 9);
    const u32 slot0 = t + 0x124, slot1 = t + 0x12C;
    const struct {
        u32 roll, firstFlags, firstId, counter, after;
        std::vector<u32> texts;
    } cases[] = {
        {50, 1, 3, 4, 5, {0xBF0}},                 // step 1
        {19, 1, 3, 4, 7, {0xBF0, Id(0x0231CF7C)}}, // step 3, a wait and the second text
        {19, 1, 3, 8, 9, {0xBF0, Id(0x0231CF7C)}}, // cut to the ceiling
        {50, 1, 3, 9, 9, {Id(0x0231CF80)}},        // at the ceiling
        {50, 1, 3, 12, 9, {0xBF0}},                // above it: set down, a change
        {50, 1, 4, 4, 4, {Id(0x0231CF80)}},        // kind halfword 0
        {50, 0, 3, 4, 4, {Id(0x0231CF80)}},        // slot 0 unused: slot 1 (definition 4) taken
        {50, 1, 5, 200, 200, {Id(0x0231CF80)}},    // at a ceiling of 200: unchanged
        {50, 1, 5, 199, 200, {0xBF0}},             // raised to it
        {50, 1, 0x8003, 4, 5, {0xBF0}},            // an id named zero-extended
    };
    for (const auto& c : cases) {
        Put8(slot0, c.firstFlags);
        Put16(slot0 + 4, c.firstId);
        Put8(slot0 + 7, c.counter);
        Put8(slot1, 1);
        Put16(slot1 + 4, 4);
        Put8(slot1 + 7, 4);
        PlantDraws({Draw{100, c.roll}});
        Run(RaiseDataEntryByte7_routine);
        ExpectChanged({fentest::At8((c.firstFlags & 1) ? slot0 + 7 : slot1 + 7, c.after)});
        const std::string row = std::to_string(c.roll) + " " + std::to_string(c.counter);
        EXPECT_EQ(Peek8((c.firstFlags & 1) ? slot0 + 7 : slot1 + 7), c.after) << row;
        EXPECT_EQ(Peek8(slot1 + 7), 4u) << row << ": one slot at most";
        EXPECT_EQ(Logged(), c.texts) << row;
        if (c.texts[0] == 0xBF0) {
            ExpectCallsTo(kArgCAC, {{0, c.firstId}}); // the entry's id as message argument 0
        }
        SCOPED_TRACE(row);
        ExpectCallsTo(kWaits, c.texts.size() == 2 ? std::vector<fentest::ArgList>{{10, 0x40}}
                                                  : std::vector<fentest::ArgList>{});
    }
    // The four slots unused, the fifth action record after them in use: no
    // slot is raised, the unchanged text.
    for (u32 i = 0; i < 4; i++) Put8(slot0 + 8 * i, 0);
    const u32 fifth = slot0 + 32;
    Put8(fifth, 1), Put16(fifth + 4, 3), Put8(fifth + 7, 4);
    PlantDraws({Draw{100, 50}});
    Run(RaiseDataEntryByte7_routine);
    ExpectChanged({});
    EXPECT_EQ(Peek8(fifth + 7), 4u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x0231CF80)});
    ExpectCallsTo(kArgCAC, {});
}

TEST_F(CaseRoutinesTest, DamageOnTheTargetByTheGridKindsAmountAfterEndingItsHold) {
    PlantS16(0x0231D0A8, 30);
    PlantS16(0x0231D0AC, 0xFFF0);
    Plant32(0x0231D0B0, 0x77);
    for (u32 answer : {1u, 0u}) {
        gridKindAnswer = answer;
        Put8(t + 0xC4, 1);
        Put8(t + 0xC5, 0x5A); // the byte after the hold, not its
        damage.clear();
        Run(ApplyToTargetOrFrontEntity_routine, {1});
        EXPECT_EQ(Calls({kClearC4, kDamage}), (std::vector<u32>{kClearC4, kDamage}));
        ExpectCallsTo(kClearC4, {{user, target, 1}});
        EXPECT_EQ(Peek8(t + 0xC4), 0u) << "the hold ended";
        ASSERT_EQ(damage.size(), 1u);
        const auto& d = damage[0];
        EXPECT_EQ((std::vector<u32>{d[0], d[1], d[2], d[3]}),
                  (std::vector<u32>{user, target, answer ? 30u : 0xFFFFFFF0u, 1}));
        // Stacked: a frame word's address, type byte 0, the entry's category
        // 3, the pool value as the action id, then three 0s.
        EXPECT_LT(d[4], kStackTop);
        EXPECT_GT(d[4], kStackTop - 0x100);
        EXPECT_EQ((std::vector<u32>{d[5], d[6], d[7], d[8], d[9], d[10]}), (std::vector<u32>{0, 3, 0x77, 0, 0, 0}));
    }
    Put8(t + 0xC4, 2);
    Run(ApplyToTargetOrFrontEntity_routine, {1});
    EXPECT_TRUE(CallsTo(kClearC4).empty()) << "only hold 1 is ended";
}

TEST_F(CaseRoutinesTest, ThePair28TakesTheTargetsPositiveValuesElseTheDefaults) {
    // The defaults past a byte, so that a narrow read of one shows.
    const u32 defaults = PlantPool(0x0231CE10, 4);
    Put16(defaults, 0x106);
    Put16(defaults + 2, 0x107);
    Plant32(PlantPool(0x0231CE14, 4), 0);
    Plant32(PlantPool(0x0231CE18, 4), 1);
    const struct {
        u32 own, own2A, first, second;
    } cases[] = {{3, 4, 3, 4}, {0, 0xFFFF, 0x106, 0x107}, {0x7FFF, 0, 0x7FFF, 0x107}};
    for (const auto& c : cases) {
        Put16(t + 0x28, c.own);
        Put16(t + 0x2A, c.own2A);
        Run(AdjustTargetHalfword28Pair_routine);
        // (user, target, the pool word's index, the amount; stacked 1, 1).
        ExpectCallsTo(kAdj28, {{user, target, 0, c.first, 1, 1}, {user, target, 1, c.second, 1, 1}});
    }
}

TEST_F(CaseRoutinesTest, ThePair24AmountsAre20LessTheValuesReadJustBeforeEachCall) {
    // Stage 1 first, then stage 0: the second amount is 20 less +0x26 as the
    // first raise left it.
    Plant32(PlantPool(0x0231CE60, 4), 1);
    Plant32(PlantPool(0x0231CE64, 4), 0);
    Put16(t + 0x24, 5);
    Put16(t + 0x26, 0xFFFE);
    Run(StatusSetterWithArgAPair_routine);
    EXPECT_EQ(S16(t + 0x26), 13) << "-2 raised by 20 - 5";
    EXPECT_EQ(S16(t + 0x24), 12) << "5 raised by 20 - 13, not by 20 - (-2)";
}

TEST_F(CaseRoutinesTest, OneOfFiveEffectsAfterTheGaugeUnlessTheTargetResists) {
    PlantS16(0x0231D674, 40);
    Plant32(PlantPool(0x0231D678, 4), 0);
    Plant32(PlantPool(0x0231D67C, 4), 1);
    const std::vector<u32> each[] = {{kBFA}, {kC4A}, {kBFB}, {kBFC}, {kAdj24, kAdj24}};
    for (u32 k = 0; k < 5; k++) {
        PlantDraws({Draw{5, k}});
        Gauge(10, 100);
        Run(ApplyRandomOfFiveEffects_routine);
        EXPECT_EQ(Calls({kGauge, kBFA, kC4A, kBFB, kBFC, kAdj24}).front(), kGauge);
        std::vector<u32> want = {kGauge};
        want.insert(want.end(), each[k].begin(), each[k].end());
        EXPECT_EQ(Calls({kGauge, kBFA, kC4A, kBFB, kBFC, kAdj24}), want) << k;
        EXPECT_EQ(S16(t + 0x146), 40) << "the gauge refilled by 30";
        EXPECT_EQ(S16(t + 0x14A), 100) << "its maximum kept";
    }
    // Both indexes of the pool words, amount 3, the two stacked flags set.
    ExpectCallsTo(kAdj24, {{user, target, 0, 3, 1, 1}, {user, target, 1, 3, 1, 1}});
    PlantDraws({Draw{5, 0}});
    Run(ApplyRandomOfFiveEffects_routine);
    ExpectCallsTo(kBFA, {{user, target, 1, 0}});
    PlantDraws({Draw{5, 2}});
    Run(ApplyRandomOfFiveEffects_routine);
    ExpectCallsTo(kBFB, {{user, target, 1, 1, 0}});
    PlantDraws({Draw{5, 1}});
    Run(ApplyRandomOfFiveEffects_routine);
    ExpectCallsTo(kC4A, {{user, target, 0}});
    PlantDraws({Draw{5, 3}});
    Run(ApplyRandomOfFiveEffects_routine);
    ExpectCallsTo(kBFC, {{user, target, 1, 0}});

    // Condition 37 (the bit array's test) or 89 (the veneer's) resists below
    // the chance: nothing after the gauge.
    for (u32 cond : {37u, 89u}) {
        SCOPED_TRACE(cond);
        Plant32(t + kDataCondEffective + 37 / 32 * 4, cond == 37 ? 1u << (37 % 32) : 0u);
        conditions[target] = {};
        if (cond == 89) conditions[target] = {89};
        PlantDraws({Draw{100, 39}});
        Run(ApplyRandomOfFiveEffects_routine);
        EXPECT_EQ(Calls({kGauge, kBFA, kC4A, kBFB, kBFC, kAdj24}), std::vector<u32>{kGauge});
        PlantDraws({Draw{100, 40}, Draw{5, 3}});
        Run(ApplyRandomOfFiveEffects_routine);
        EXPECT_EQ(Calls({kGauge, kBFA, kC4A, kBFB, kBFC, kAdj24}), (std::vector<u32>{kGauge, kBFC}));
    }
}

TEST_F(CaseRoutinesTest, CountsAreRefilledOnlyForIds292And892) {
    Plant32(0x0231D6D8, 2);
    PlantTexts({0x02317D50, 0x02317D54});
    // DefInstCount's definitions: slot 0 holds definition 5 of base count 6.
    Plant32(0x02013AC0, kDefObject);
    for (u32 i = 0; i < 3; i++) Put16(PlantPool(0x02013AC4 + 4 * i, 4), 0);
    Put8(kDefs + 26 * 5 + 8, 6);
    const u32 slot = t + kDataObjects;
    PlantZero(slot + 8, 3 * 8); // the other slots unused
    const struct {
        u32 id;
        bool refilled;
    } cases[] = {{292, true}, {892, true}, {291, false}, {0xFEDC, false}};
    for (const auto& c : cases) {
        Put16(t + kDataId, c.id);
        Put8(slot, 1);
        Put16(slot + 4, 5);
        Put8(slot + 6, 3);
        Run(ApplyIfId292Or892_routine);
        ExpectChanged(c.refilled ? std::vector<fentest::ChangedBytes>{fentest::At8(slot + 6, 5),
                                                                      fentest::ZerosAt(t + kDataStatusMask, 8)}
                                 : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(Peek8(slot + 6), c.refilled ? 5u : 3u) << c.id << ": the count raised by 2, below 6";
        EXPECT_EQ(Logged(), std::vector<u32>{c.refilled ? Id(0x02317D50) : Id(0x0231D6DC)}) << c.id;
        EXPECT_EQ(Named(0), PlainKindName(1)) << "the target named";
    }
}

TEST_F(CaseRoutinesTest, TheOnceOnlyByteIsSetForASideZeroTargetOnce) {
    const u32 party = Healthy(2);
    target = party;
    SetMs8(kMsByte40C8, 0);
    Run(SetModeByte40C8ForSideZero_routine);
    ExpectChanged({fentest::At8(kModeStateBlock + kMsByte40C8, 1)});
    EXPECT_EQ(Ms8(kMsByte40C8), 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x0231D744)});
    Run(SetModeByte40C8ForSideZero_routine);
    ExpectChanged({});
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x0231D748)});
    SetMs8(kMsByte40C8, 0);
    target = Healthy(6);
    Run(SetModeByte40C8ForSideZero_routine);
    ExpectChanged({});
    EXPECT_EQ(Ms8(kMsByte40C8), 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x0231D748)});
}

TEST_F(CaseRoutinesTest, TheGaugePairAndForTwoBaseKindsTheValue0E) {
    const u32 pair = PlantPool(0x0231D830, 4);
    Put16(pair, 12);
    Put16(pair + 2, 0xFFFD);
    PlantS16(0x0231D834, 4);
    PlantTexts({0x022FA1D0, 0x022FA1D4});
    Plant32(0x022FA1CC, 99);
    Plant32(0x020527C0, kKindPointer);
    Plant32(0x023021FC, kGridKindRoutine);
    Ov29Through(AddToValue0E_routine.address, &AddToValue0E);
    // 1080 is the second form of 480, the pair complete: its base form counts.
    Put8(kKinds + kKindEntryBytes * 1080 + 18, 2);
    Put8(kKinds + kKindEntryBytes * 480 + 18, 1);
    const struct {
        u32 id;
        bool raised;
    } cases[] = {{480, true}, {185, true}, {186, false}, {1080, true}};
    for (const auto& c : cases) {
        Put16(t + kDataId, c.id);
        Put16(t + 0x0E, 10);
        Gauge(10, 100);
        Run(PointsChangeWithIdFollowUp_routine);
        // (user, target, the pair's two s16 values; message flag 1).
        ExpectCallsTo(kGauge, {{user, target, 12, static_cast<u32>(-3), 1}});
        EXPECT_EQ(S16(t + 0x146), 22) << "below its maximum the gauge takes the first value";
        EXPECT_EQ(S16(t + 0x14A), 100);
        ExpectCallsTo(AddToValue0E_routine,
                      c.raised ? std::vector<fentest::ArgList>{{target, 4, 0}} : std::vector<fentest::ArgList>{});
        if (!c.raised) continue;
        EXPECT_EQ(Peek16(t + 0x0E), 14u);
    }
}

TEST_F(CaseRoutinesTest, AnUnseenTargetOfTheReloadTakesItsStatusWithoutTheScreens) {
    // The logged text's word with its high halfword set, read whole.
    Plant32(0x0231D9B8, 0x00010000 | Id(0x0231D9B8));
    PlantRate(0x0231940C, 3);
    PlantTexts({0x02319410, 0x02319414});
    hidden[target] = true;
    Ov29Through(WaitMessageBoxFree_routine.address, &WaitMessageBoxFree);
    Ov29Through(LogMessageById_routine.address, &LogMessageById);
    Run(ReloadGridAppearance_routine);
    EXPECT_EQ(Peek8(t + 0xD5), 9u) << "the +0xD5 setter ran";
    ExpectCallsTo(WaitMessageBoxFree_routine.address, {{10}}); // after the log, frame step 10
    // The text is logged without the visibility test, then the setter's own.
    EXPECT_EQ(Logged(), (std::vector<u32>{Id(0x0231D9B8), Id(0x02319410)}));
    ExpectCallsTo(LogMessageById_routine.address, {{target, 0x00010000 | Id(0x0231D9B8)}});
    EXPECT_TRUE(CallsTo(ScreenSequenceA_routine.address).empty());
}

TEST_F(CaseRoutinesTest, TheIdChangeWhenTheGameAllowsItWithTheTextOfItsOutcome) {
    UseIdChangeServices();
    PlantTexts({0x0231DA70, 0x0231DA74, 0x0231DA78, 0x0231DA7C});
    // The user is member 0 with the extra display step, for the panel refresh.
    Put16(Data(user) + kDataMember, 0);
    Put8(Data(user) + kDataNoExtraStep, 0);
    // Game variable 0x4E (halfwords at +0x200 of the global area): its
    // element 26 allows the change; the game's mode byte 0.
    constexpr u32 kVarTable = 0x023D7000, kVarArea = 0x023D8000, kModeRecord = 0x023D8800;
    for (u32 pool : {0x0204B4E0u, 0x0204B494u, 0x0204B42Cu, 0x0204B2FCu}) Plant32(pool, kVarTable);
    for (u32 pool : {0x0204B4E4u, 0x0204B2F8u}) Plant32(pool, kVarArea);
    for (u32 pool : {0x0204AFCCu, 0x0204B024u, 0x0204AFF4u, 0x0204B014u}) Plant32(pool, kModeRecord);
    Fill(kModeRecord, 16, 0);
    Fill(kVarArea, 0x400, 0);
    const u32 descriptor = kVarTable + 16 * 0x4E;
    Put16(descriptor, 5);
    Put16(descriptor + 4, 0x200);
    Put16(descriptor + 8, 32);
    const struct {
        const char* what;
        u32 allowed, id, c4;
        u32 text, after;
    } cases[] = {
        {"not allowed", 0, kPairFirst, 0, Id(0x0231DA7C), kPairFirst},
        {"not of the pair", 1, 7, 0, Id(0x0231DA7C), 7},
        {"the second id already", 1, kPairSecond, 0, Id(0x0231DA74), kPairSecond},
        {"held back by +0xC4 value 1", 1, kPairFirst, 1, Id(0x0231DA78), kPairFirst},
        {"changed", 1, kPairFirst, 0, Id(0x0231DA70), kPairSecond},
    };
    Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen); // recorded
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(kVarArea + 0x200 + 2 * 26, c.allowed);
        EXPECT_EQ(Call(GameVarQuery8_routine, {26}).r0, c.allowed) << "the variable as the game reads it";
        Put16(t + kDataId, c.id);
        Put16(t + kDataKindId, c.id);
        Put8(t + 0xC4, c.c4);
        Put8(t + kDataDirection, 0);
        Run(EntityIdChangeWithMessage_routine);
        EXPECT_EQ(Peek16(t + kDataId), c.after);
        EXPECT_EQ(Logged(), std::vector<u32>{c.text});
        ExpectCallsTo(LogMessageIfSeen_routine, {{target, c.text}}); // about the target
        EXPECT_EQ(Named(0), PlainKindName(c.after)) << "the target named after the change";
    }
    // The change refreshed the party panels: the user, a party member, on the first.
    EXPECT_TRUE(PanelUsed(0));
    EXPECT_EQ(PanelName(0), "Ally0");
    EXPECT_FALSE(PanelUsed(1));
}

// The shown target's reload: the screens around it, the pack's colour table
// faded in over 64 frames, the status, the grid's own colours faded back and
// everything given back. The screens (the message box's, whose allocation
// and print have no translation), the pack entry (the game's pack file) and
// the overview's arrangement stand in by their contracts.
TEST_F(CaseRoutinesTest, AShownTargetOfTheReloadSeesTheGridFadedAndBack) {
    UseIdChangeServices();
    PlantTexts({0x0231D9B8});
    PlantRate(0x0231940C, 3);
    PlantTexts({0x02319410, 0x02319414});
    constexpr u32 kDisplayCell = 0x023D9000, kDisplay = 0x023D9010, kRecords = 0x023DA000, kOverlayCell = 0x023DB000,
                  kIcons = 0x023DB010, kTracks = 0x023DB800;
    constexpr u32 kScreens[] = {ScreenSequenceA_routine.address, ScreenSequenceD_routine.address,
                                ScreenSequenceC_routine.address, ScreenSequenceB_routine.address};
    for (u32 a : kScreens) Ov29Double(a);
    // OverviewArrangeBoth (flag) stays a double: it numbers the overview's
    // blocks into the cells of the map layers, which this test does not
    // plant; the grid's repaint runs for real on the overview map without its
    // glyphs.
    Ov29Double(OverviewArrangeBoth_routine.address);
    UseOverviewWithoutGlyphs();
    Ov29Through(RedrawGridArea_routine.address, &RedrawGridArea);
    // The mode's colours 0x10 in every channel; the pack's table 0x50; the
    // grid's own (the record of class 0) 0x30.
    Plant32(0x022F0980, kDisplayCell);
    Plant32(kDisplayCell, kDisplay);
    Fill(kDisplay + 0x1E0, 1024, 0x10);
    Plant32(kShown + 72, kRecords);
    Fill(kRecords, 1024, 0x30);
    Plant32(0x0231D9B0, 77);   // the pack entry
    Plant32(0x0231D9B4, 0x5D); // the screen sequence's value
    std::vector<u32> contentAtFade;
    // PackLoadEntry(pack, entry, FileBuffer, allocation kind): a heap block of
    // the entry's 1024 bytes at buffer +0, its size at +4.
    Fake(PackLoadEntry_routine.address, [](u32* r) {
        EXPECT_EQ(r[0], 4u) << "pack 4";
        EXPECT_EQ(r[1], 77u) << "the pool word's entry";
        EXPECT_EQ(r[3], 0u) << "allocation kind";
        const u32 block = ov29services::GuestCall(MemAlloc_routine.address, {1024, r[3]});
        for (u32 i = 0; i < 1024; i++) RecompWrite8(block + i, 0x50);
        RecompWrite32(r[2], block);
        RecompWrite32(r[2] + 4, 1024);
    });
    Plant32(0x022DD838, kOverlayCell);
    Plant32(kOverlayCell, kIcons);
    Fill(kIcons, 0x700, 0);
    Put8(kIcons + 1768, 1);
    // The grid's track table: entry of layout 9 a plain track 0x123.
    SetMs16(kMsLayoutId2, 9);
    Plant32(0x022EAD5C, kTracks);
    Plant32(0x022EAD60, 0xFFFF);
    Put16(kTracks + 2 * 9, 0x123);
    Plant32(0x022EAE3C, 0x800);
    SetMs8(kMsByte792, 5);
    SetMs8(kMsEventByteCD38, 0);
    const auto before = LiveBlocks();
    Put8(target + kEntAllocIndex, 2);
    Ov29Through(ModeByte792Set_routine.address, &ModeByte792Set);
    Ov29Through(WaitMessageBoxFree_routine.address, &WaitMessageBoxFree);
    Forget();
    // Two fades of 64 frames over 256 colours: more than a routine's usual time.
    nds->arm9.R[13] = kStackTop;
    const auto out = CallOnGame(ReloadGridAppearance_routine.address, {user, target}, {}, {}, 100000);
    ASSERT_TRUE(out.returned);
    EXPECT_EQ(out.nextPc, fentest::kTestReturn);
    EXPECT_EQ(OrderOf({kScreens[0], kScreens[1], kScreens[2], kScreens[3]}),
              std::vector<u32>(std::begin(kScreens), std::end(kScreens)));
    ExpectCallsTo(kScreens[0], {{1}});
    ExpectCallsTo(kScreens[1], {{0x5D}});
    ExpectCallsTo(kScreens[2], {{}});
    ExpectCallsTo(kScreens[3], {{0}});
    ExpectCallsTo(WaitMessageBoxFree_routine.address, {{10}}); // after the logged pair
    ExpectCallsTo(OverviewArrangeBoth_routine, {{1}});
    // The entry loaded into the routine's own FileBuffer, freed at the end after ten frames.
    ASSERT_EQ(CallsTo(PackLoadEntry_routine.address).size(), 1u);
    const auto load = CallsTo(PackLoadEntry_routine.address)[0];
    EXPECT_GE(load.r2, load.sp);
    EXPECT_LT(load.r2, kStackTop);
    ExpectCallsTo(PackLoadEntry_routine, {{4, 77, load.r2, 0}});
    ExpectCallsTo(ModeWaitFrames_routine, {{10, 10}});
    EXPECT_EQ(Peek8(t + 0xD5), 9u) << "the +0xD5 setter ran";
    EXPECT_EQ(Logged(), (std::vector<u32>{Id(0x0231D9B8), Id(0x02319410)}))
        << "the text for the pair, then the setter's";
    EXPECT_EQ(Ms8(kMsByte792), 5u) << "the mode byte back";
    ExpectCallsTo(ModeByte792Set_routine, {{3}, {5}}); // 3 while the grid reloads
    EXPECT_EQ(Ms16(0x800), 0x123u) << "the grid's track picked again";
    // The last fade leaves (snapshot + 63 target) / 64 of the grid's own 0x30.
    EXPECT_EQ(Peek8(kDisplay + 0x1E0), (0x50 + 63 * 0x30) / 64);
    EXPECT_EQ(Peek8(kShown + 81 + 2), 0u) << "the shown byte of the target's slot set and cleared";
    EXPECT_EQ(Peek8(kShown + 80), 1u) << "both levels applied again";
    EXPECT_EQ(Peek8(kIcons + 1768), 1u) << "the icons shown again";
    EXPECT_EQ(Peek8(t + kDataByte171), 0u);
    EXPECT_EQ(CallsTo(kMarkerRelease).size(), 1u);
    EXPECT_EQ(LiveBlocks(), before) << "the pack entry and the snapshots given back";
}

} // namespace
} // namespace case_routines_test
