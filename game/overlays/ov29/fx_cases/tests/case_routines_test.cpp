// The record application's case routines on the real log, names and
// status clears, with the callees of other parts standing in by their
// contracts: the +0xBF clears by value, the slot counter raise, damage to the
// target, the two adjuster pairs, the random one of five, the warp with its
// message, the refill for two ids, the once-only byte, the gauge pair.
#include <algorithm>

#include "game/overlays/ov29/tests/fx_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace case_routines_test {
namespace {
using namespace fx_fixture;
using ov29generator::Draw;

constexpr u32 kClearBF = ClearStatusBF_routine.address, kClearC4 = ClearStatusC4_routine.address,
              kGauge = RaiseEntityGauge_routine.address, kRefill = RefillDefInstCounts_routine.address,
              kWarp = WarpEntityToRandomTile_routine.address, kAdj24 = AdjustTargetHalfword24_routine.address,
              kAdj28 = AdjustTargetHalfword28_routine.address, kWithArg = RaiseTargetHalfword24_routine.address,
              kBFA = SetStatusBF_A_routine.address, kBFB = SetStatusBF_B_routine.address,
              kBFC = SetStatusBF_C_routine.address, kC4A = SetStatusC4_A_routine.address,
              kDamage = ApplyAmountOutcomeCat3_routine.address, kGet40C8 = GetModeByte40C8_routine.address,
              kSet40C8 = SetModeByte40C8_routine.address, kArgCAC = SetSecondWordCAC_routine.address,
              kWaits = ModeWaitFrames_routine.address;
constexpr u32 kDefObject = 0x021A7000, kDefs = 0x021A7100;
// The routine GridKindDispatch continues at: a test address.
constexpr u32 kGridKindRoutine = 0x02311400;

class CaseRoutinesTest : public ov29generator::WithGenerator<FxFixture> {
protected:
    void SetUp() override {
        WithGenerator::SetUp();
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
        // RaiseEntityGauge (user, target, amount, raise; stacked message flag).
        Ov29Fake(kGauge, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            EXPECT_EQ(r[1], target);
            EXPECT_EQ(fen::StackArg(0), 1u) << "messages on";
        });
        // RefillDefInstCounts (user, target, amount, quiet).
        Ov29Double(kRefill);
        // WarpEntityToRandomTile (user, target, mode, 0).
        Ov29Fake(kWarp, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            EXPECT_EQ(r[1], target);
            EXPECT_EQ(r[3], 0u);
        });
        // The adjusters (user, target, index 0 or 1, amount; stacked two byte flags).
        for (u32 a : {kAdj24, kAdj28})
            Ov29Fake(a, [this](u32* r) {
                EXPECT_EQ(r[0], user);
                EXPECT_EQ(r[1], target);
                EXPECT_LE(r[2], 1u);
                EXPECT_EQ(fen::StackArg(0) & 0xFF, 1u);
                EXPECT_EQ(fen::StackArg(1) & 0xFF, 1u);
            });
        for (u32 a : {kWithArg, kBFA, kBFB, kBFC, kC4A, kDamage}) Ov29Double(a);
        // The mode's byte +0x40C8 behind its accessors.
        Ov29Fake(kGet40C8, [this](u32*) { return Ms8(kMsByte40C8); });
        Ov29Fake(kSet40C8, [this](u32* r) { SetMs8(kMsByte40C8, r[0]); });
        user = Healthy(1);
        target = Healthy(6);
        t = Data(target);
        Forget();
    }
    void Run(const fen::Routine& routine, std::initializer_list<u32> more = {}) {
        Forget();
        std::vector<u32> args = {user, target};
        args.insert(args.end(), more);
        CallWith(routine.address, args);
    }
    // The order in which the given doubles were called.
    std::vector<u32> Calls(std::initializer_list<u32> addresses) { return OrderOf(addresses); }
    u32 gridKindAnswer = 0;
    u32 user = 0, target = 0, t = 0;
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
            EXPECT_EQ(CallsTo(kClearBF).size(), clears ? 1u : 0u) << row;
            if (clears) {
                EXPECT_EQ(Peek8(t + 0xBF), 0u) << row;
            } else {
                EXPECT_EQ(Logged(), std::vector<u32>{c.text}) << row;
                EXPECT_EQ(names.size(), c.named ? 1u : 0u) << row;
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
        const std::string row = std::to_string(c.roll) + " " + std::to_string(c.counter);
        EXPECT_EQ(Peek8((c.firstFlags & 1) ? slot0 + 7 : slot1 + 7), c.after) << row;
        EXPECT_EQ(Peek8(slot1 + 7), 4u) << row << ": one slot at most";
        EXPECT_EQ(Logged(), c.texts) << row;
        if (c.texts[0] == 0xBF0) {
            ASSERT_EQ(CallsTo(kArgCAC).size(), 1u) << row;
            EXPECT_EQ(CallsTo(kArgCAC)[0].r1, c.firstId) << row;
        }
        EXPECT_EQ(CallsTo(kWaits).size(), c.texts.size() == 2 ? 1u : 0u) << row;
    }
}

TEST_F(CaseRoutinesTest, DamageOnTheTargetByTheGridKindsAmountAfterEndingItsHold) {
    PlantS16(0x0231D0A8, 30);
    PlantS16(0x0231D0AC, 0xFFF0);
    Plant32(0x0231D0B0, 0x77);
    for (u32 answer : {1u, 0u}) {
        gridKindAnswer = answer;
        Put8(t + 0xC4, 1);
        Run(ApplyToTargetOrFrontEntity_routine, {1});
        EXPECT_EQ(Calls({kClearC4, kDamage}), (std::vector<u32>{kClearC4, kDamage}));
        EXPECT_EQ(CallsTo(kClearC4)[0].r2, 1u);
        const auto d = CallsTo(kDamage);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].r0, user);
        EXPECT_EQ(d[0].r1, target);
        EXPECT_EQ(d[0].r2, answer ? 30u : 0xFFFFFFF0u);
        EXPECT_EQ(d[0].r3, 1u);
        // Stacked: a frame word's address, byte 0, the pool value (then three 0s).
        EXPECT_LT(d[0].stack[0], kStackTop);
        EXPECT_GT(d[0].stack[0], kStackTop - 0x100);
        EXPECT_EQ(d[0].stack[1], 0u);
        EXPECT_EQ(d[0].stack[2], 0x77u);
    }
    Put8(t + 0xC4, 2);
    Run(ApplyToTargetOrFrontEntity_routine, {1});
    EXPECT_TRUE(CallsTo(kClearC4).empty()) << "only hold 1 is ended";
}

TEST_F(CaseRoutinesTest, ThePair28TakesTheTargetsPositiveValuesElseTheDefaults) {
    const u32 defaults = PlantPool(0x0231CE10, 4);
    Put16(defaults, 6);
    Put16(defaults + 2, 7);
    Plant32(PlantPool(0x0231CE14, 4), 0);
    Plant32(PlantPool(0x0231CE18, 4), 1);
    const struct {
        u32 own28, own2A, first, second;
    } cases[] = {{3, 4, 3, 4}, {0, 0xFFFF, 6, 7}, {0x7FFF, 0, 0x7FFF, 7}};
    for (const auto& c : cases) {
        Put16(t + 0x28, c.own28);
        Put16(t + 0x2A, c.own2A);
        Run(AdjustTargetHalfword28Pair_routine);
        const auto calls = CallsTo(kAdj28);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ((std::vector<u32>{calls[0].r2, calls[0].r3, calls[1].r2, calls[1].r3}),
                  (std::vector<u32>{0, c.first, 1, c.second}));
    }
}

TEST_F(CaseRoutinesTest, ThePair24AmountsAre20LessTheValuesReadJustBeforeEachCall) {
    Plant32(PlantPool(0x0231CE60, 4), 0x11);
    Plant32(PlantPool(0x0231CE64, 4), 0x22);
    Put16(t + 0x24, 5);
    Put16(t + 0x26, 0xFFFE);
    // The first call changes +0x26, which the second amount then shows.
    Ov29Fake(kWithArg, [this](u32*) { Put16(t + 0x26, 30); });
    Run(StatusSetterWithArgAPair_routine);
    const auto calls = CallsTo(kWithArg);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
              (std::vector<u32>{user, target, 0x11, 15}));
    EXPECT_EQ(calls[1].r2, 0x22u);
    EXPECT_EQ(calls[1].r3, static_cast<u32>(-10));
}

TEST_F(CaseRoutinesTest, OneOfFiveEffectsAfterTheGaugeUnlessTheTargetResists) {
    PlantS16(0x0231D674, 40);
    Plant32(PlantPool(0x0231D678, 4), 0);
    Plant32(PlantPool(0x0231D67C, 4), 1);
    const std::vector<u32> each[] = {{kBFA}, {kC4A}, {kBFB}, {kBFC}, {kAdj24, kAdj24}};
    for (u32 k = 0; k < 5; k++) {
        PlantDraws({Draw{5, k}});
        Run(ApplyRandomOfFiveEffects_routine);
        EXPECT_EQ(Calls({kGauge, kBFA, kC4A, kBFB, kBFC, kAdj24}).front(), kGauge);
        std::vector<u32> want = {kGauge};
        want.insert(want.end(), each[k].begin(), each[k].end());
        EXPECT_EQ(Calls({kGauge, kBFA, kC4A, kBFB, kBFC, kAdj24}), want) << k;
        const auto g = CallsTo(kGauge);
        EXPECT_EQ((std::vector<u32>{g[0].r2, g[0].r3}), (std::vector<u32>{30, 0}));
    }
    EXPECT_EQ((std::vector<u32>{CallsTo(kAdj24)[0].r2, CallsTo(kAdj24)[0].r3, CallsTo(kAdj24)[1].r2}),
              (std::vector<u32>{0, 3, 1}));
    PlantDraws({Draw{5, 0}});
    Run(ApplyRandomOfFiveEffects_routine);
    const auto a = CallsTo(kBFA);
    EXPECT_EQ((std::vector<u32>{a[0].r0, a[0].r1, a[0].r2, a[0].r3}), (std::vector<u32>{user, target, 1, 0}));
    PlantDraws({Draw{5, 2}});
    Run(ApplyRandomOfFiveEffects_routine);
    const auto b = CallsTo(kBFB);
    EXPECT_EQ((std::vector<u32>{b[0].r2, b[0].r3, b[0].stack[0]}), (std::vector<u32>{1, 1, 0}));

    // Condition 89 resists below the chance: nothing after the gauge.
    conditions[target] = {89};
    PlantDraws({Draw{100, 39}});
    Run(ApplyRandomOfFiveEffects_routine);
    EXPECT_EQ(Calls({kGauge, kBFA, kC4A, kBFB, kBFC, kAdj24}), std::vector<u32>{kGauge});
    PlantDraws({Draw{100, 40}, Draw{5, 3}});
    Run(ApplyRandomOfFiveEffects_routine);
    EXPECT_EQ(Calls({kGauge, kBFA, kC4A, kBFB, kBFC, kAdj24}), (std::vector<u32>{kGauge, kBFC}));
}

TEST_F(CaseRoutinesTest, AnUnseenTargetIsWarpedAfterItsLoggedMessage) {
    hidden[target] = true;
    hidden[user] = true;
    Put8(t + 0xBF, 0);
    Run(WarpTargetWithMessage_routine);
    EXPECT_EQ(names.at(0), (std::pair<u32, u32>{0, t}));
    ASSERT_EQ(CallsTo(kWarp).size(), 1u);
    EXPECT_EQ(CallsTo(kWarp)[0].r2, 0u) << "mode 0";
    EXPECT_TRUE(lines.empty()) << "neither entity is shown";
}

TEST_F(CaseRoutinesTest, CountsAreRefilledOnlyForIds292And892) {
    Plant32(0x0231D6D8, 2);
    const struct {
        u32 id;
        bool refilled;
    } cases[] = {{292, true}, {892, true}, {291, false}, {0xFEDC, false}};
    for (const auto& c : cases) {
        Put16(t + kDataId, c.id);
        Run(ApplyIfId292Or892_routine);
        const auto calls = CallsTo(kRefill);
        ASSERT_EQ(calls.size(), c.refilled ? 1u : 0u) << c.id;
        if (c.refilled) {
            EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
                      (std::vector<u32>{user, target, 2, 0}));
            EXPECT_TRUE(lines.empty());
        } else {
            EXPECT_EQ(Logged(), std::vector<u32>{Id(0x0231D6DC)}) << c.id;
        }
        EXPECT_EQ(names.size(), 1u);
    }
}

TEST_F(CaseRoutinesTest, TheOnceOnlyByteIsSetForASideZeroTargetOnce) {
    const u32 party = Healthy(2);
    target = party;
    Run(SetModeByte40C8ForSideZero_routine);
    EXPECT_EQ(Ms8(kMsByte40C8), 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x0231D744)});
    Run(SetModeByte40C8ForSideZero_routine);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x0231D748)});
    SetMs8(kMsByte40C8, 0);
    target = Healthy(6);
    Run(SetModeByte40C8ForSideZero_routine);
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
    const struct {
        u32 id;
        bool raised;
    } cases[] = {{480, true}, {185, true}, {186, false}};
    for (const auto& c : cases) {
        Put16(t + kDataId, c.id);
        Put16(t + 0x0E, 10);
        Run(PointsChangeWithIdFollowUp_routine);
        const auto g = CallsTo(kGauge);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ((std::vector<u32>{g[0].r2, g[0].r3}), (std::vector<u32>{12, 0xFFFFFFFD}));
        const auto v = CallsTo(AddToValue0E_routine.address);
        ASSERT_EQ(v.size(), c.raised ? 1u : 0u) << c.id;
        if (!c.raised) continue;
        EXPECT_EQ((std::vector<u32>{v[0].r0, v[0].r1, v[0].r2}), (std::vector<u32>{target, 4, 0}));
        EXPECT_EQ(Peek16(t + 0x0E), 14u);
    }
}

TEST_F(CaseRoutinesTest, AnUnseenTargetOfTheReloadTakesItsStatusWithoutTheScreens) {
    PlantTexts({0x0231D9B8});
    PlantRate(0x0231940C, 3);
    PlantTexts({0x02319410, 0x02319414});
    hidden[target] = true;
    Run(ReloadGridAppearance_routine);
    EXPECT_EQ(Peek8(t + 0xD5), 9u) << "the +0xD5 setter ran";
    // The text is logged without the visibility test, then the setter's own.
    EXPECT_EQ(Logged(), (std::vector<u32>{Id(0x0231D9B8), Id(0x02319410)}));
    EXPECT_TRUE(CallsTo(ScreenSequenceA_routine.address).empty());
}

} // namespace
} // namespace case_routines_test
