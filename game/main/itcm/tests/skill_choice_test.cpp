// Skill choice: gates, the locked slot, the fallback skill and the weighted
// draw, with every grid-mode service a scripted double and the expected action
// worked out by hand for each scenario.
#include "game/main/itcm/tests/itcm_fixture.h"

#include <map>
#include <set>

namespace {

using namespace itcmtest;

constexpr u32 kAllowsSkills = 0x02344160, kStatusCheck = 0x02300DCC, kTileInteract = 0x023016A8,
              kSkillHold = 0x02301118, kTacticIs = 0x02301F20, kRandPercent = 0x022EAB20, kTargetCheck = 0x023245A4,
              kSetSkill = 0x022EBCBC, kEvaluate = 0x02319880, kSetFallback = 0x022EBC74, kHasCondB = 0x02301F80,
              kSlotUsable = 0x02324A74, kKindOf = 0x0230227C, kDrawWeight = 0x0201398C, kRandBelow = 0x022EAA98,
              kHasCond = 0x02301D78, kLockedTest = 0x02338350, kAttackDir = 0x0231A460, kSetAttack = 0x022EBC50,
              kFrontTile = 0x022F9144, kDefInstInit = 0x020137B8;
constexpr u32 kModeStatePtr = 0x02100000, kModeState = 0x02110000, kSkip = 0x02100010, kAttackWeights = 0x02100020;
constexpr u32 kEntity = 0x02120000, kData = 0x02121000;

struct Evaluation {
    u32 usable, direction, weight;
};

class SkillChoiceTest : public ItcmTest {
protected:
    void SetUp() override {
        ItcmTest::SetUp();
        Install<kAllowsSkills, kStatusCheck, kTileInteract, kSkillHold, kTacticIs, kRandPercent, kTargetCheck, kSetSkill,
                kEvaluate, kSetFallback, kHasCondB, kSlotUsable, kKindOf, kDrawWeight, kRandBelow, kHasCond, kLockedTest,
                kAttackDir, kSetAttack, kFrontTile, kDefInstInit>();
        Wr32(0x01FFBD14, kModeStatePtr), Wr32(kModeStatePtr, kModeState);
        Wr32(0x01FFBD18, kSkip), Wr16(kSkip, 25);
        Wr32(0x01FFBD1C, kAttackWeights);
        for (u32 n = 0; n < 5; n++) Wr16(kAttackWeights + 2 * n, 10 + n); // n choosable slots: weight 10 + n
        Wr32(kEntity + 0xB4, kData);
        Wr8(kData + 0x4C, 6);
        gates.clear(), conditions.clear(), evaluations.clear(), drawWeights.clear(), targetOk.clear();
        On(kAllowsSkills, [this](u32* r) { r[0] = !gates.count(kAllowsSkills); });
        for (u32 g : {kStatusCheck, kTileInteract, kSkillHold, kTacticIs, kRandPercent})
            On(g, [this, g](u32* r) { r[0] = gates.count(g); });
        On(kLockedTest, [this](u32* r) { r[0] = lockedTest; });
        On(kTargetCheck, [this](u32* r) { r[0] = targetOk.count(SlotIndex(r[1])); });
        On(kHasCondB, [this](u32* r) { r[0] = conditions.count(r[1]); });
        On(kHasCond, [this](u32* r) { r[0] = conditions.count(r[1]); });
        On(kSlotUsable, [](u32* r) { r[0] = 1; });
        On(kKindOf, [this](u32* r) { r[0] = kindOf; });
        On(kDrawWeight, [this](u32* r) { r[0] = drawWeights[SlotIndex(r[0])]; });
        On(kRandBelow, [this](u32* r) { drawnFrom = r[0], r[0] = draw; });
        On(kDefInstInit, [this](u32* r) { Wr16(r[0] + 4, r[1]); });
        On(kEvaluate, [this](u32* r) {
            const bool slot = r[2] >= kData + 0x124 && r[2] < kData + 0x144;
            const u32 key = slot ? SlotIndex(r[2]) : 100 + Rd16(r[2] + 4); // slot, or 100 + definition id
            const Evaluation e = evaluations.count(key) ? evaluations[key] : Evaluation{1, 3, 1};
            Wr8(r[0], e.usable), Wr8(r[0] + 1, e.direction);
            r[0] = e.weight;
        });
        On(kAttackDir, [this](u32* r) { Wr32(r[1], 0x105), r[0] = attackFound; });
    }
    static u32 SlotIndex(u32 slot) { return (slot - kData - 0x124) / 8; }
    void Slot(u32 i, u32 flags, u32 uses, u32 id = 1) {
        const u32 s = kData + 0x124 + 8 * i;
        Wr8(s, flags), Wr16(s + 4, id), Wr8(s + 6, uses);
    }
    // The action written, as (setter, r1, r2), or {0} for none.
    std::vector<u32> Decide() {
        doubles.log.clear();
        Run(EntityDecideSkill_routine.address, {kEntity});
        for (const Call& c : doubles.log) {
            if (c.address == kSetSkill || c.address == kSetFallback || c.address == kSetAttack) {
                EXPECT_EQ(c.r0, kData + 0x4A);
                EXPECT_EQ(CallsTo(kFrontTile).size(), 1u);
                return {c.address, c.r1, c.address == kSetSkill ? c.r2 : 0};
            }
        }
        EXPECT_TRUE(CallsTo(kFrontTile).empty());
        return {0};
    }
    std::set<u32> gates, conditions, targetOk;
    std::map<u32, Evaluation> evaluations;
    std::map<u32, u32> drawWeights;
    u32 draw = 0, drawnFrom = 0, kindOf = 5, lockedTest = 1, attackFound = 1;
};

TEST_F(SkillChoiceTest, GatesEndTheChoiceWithoutAnAction) {
    Slot(0, 5, 3);
    drawWeights[0] = 4;
    for (u32 gate : {kAllowsSkills, kStatusCheck, kTileInteract, kSkillHold, kTacticIs, kRandPercent}) {
        SCOPED_TRACE(gate);
        gates = {gate};
        Wr8(kData + 0xBC, gate == kSkillHold ? 3 : 0);
        Wr8(kData + 0xD0, gate == kRandPercent ? 2 : 0);
        EXPECT_EQ(Decide(), (std::vector<u32>{0}));
        EXPECT_TRUE(CallsTo(kRandBelow).empty());
    }
    // The skill hold and the skip chance only count for behaviour 3 and byte 2.
    Wr8(kData + 0xBC, 0), Wr8(kData + 0xD0, 0);
    gates = {kSkillHold, kRandPercent};
    EXPECT_NE(Decide(), (std::vector<u32>{0}));
    Wr8(kData + 0xD0, 2);
    Decide();
    ASSERT_EQ(CallsTo(kRandPercent).size(), 1u);
    EXPECT_EQ(CallsTo(kRandPercent)[0].r0, 25u);
}

TEST_F(SkillChoiceTest, LockedSlotNamesItsGroupsFirstSlotWhileItFindsATarget) {
    Slot(0, 5, 3), Slot(1, 5, 3), Slot(2, 7, 3), Slot(3, 5, 3); // slot 2 linked to slot 1
    Wr8(kData + 0xD2, 1), Wr8(kData + 0xD4, 2);
    targetOk = {2};
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetSkill, 1, 6})); // current direction byte
    EXPECT_EQ(CallsTo(kTargetCheck).size(), 3u);               // slots 0-2, then it stops
    // Its check fails: the ordinary draw (here the first slot).
    targetOk.clear();
    drawWeights = {{0, 2}, {1, 2}, {2, 2}, {3, 2}};
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetSkill, 0, 3}));
}

TEST_F(SkillChoiceTest, NoUsesLeftGivesTheFallbackSkillOrNothing) {
    Slot(0, 5, 0), Slot(1, 5, 0);
    evaluations[100 + 352] = {1, 4, 9};
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetFallback, 4, 0}));
    evaluations[100 + 352] = {0, 4, 9};
    EXPECT_EQ(Decide(), (std::vector<u32>{0})); // never the plain attack
    EXPECT_TRUE(CallsTo(kAttackDir).empty());
}

TEST_F(SkillChoiceTest, WeightedDrawPicksTheFirstEntryWhoseRunningSumReachesTheDraw) {
    // Slots 0 and 2 choosable with weights 3 and 5; slot 1 holds a skill but not choosable;
    // attack weight for 2 choosable slots = 12. Total 20.
    Slot(0, 5, 2), Slot(1, 1, 2), Slot(2, 5, 2);
    drawWeights = {{0, 3}, {1, 50}, {2, 5}};
    struct Case {
        u32 draw;
        std::vector<u32> want;
    } cases[] = {
        {0, {kSetSkill, 0, 3}}, {3, {kSetSkill, 0, 3}}, {4, {kSetSkill, 2, 3}},
        {8, {kSetSkill, 2, 3}}, {9, {kSetAttack, 5, 0}}, {19, {kSetAttack, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        draw = c.draw;
        EXPECT_EQ(Decide(), c.want);
        EXPECT_EQ(drawnFrom, 20u);
    }
    // A chosen skill the evaluator refuses falls back to the attack, or to nothing.
    draw = 4;
    evaluations[2] = {0, 1, 1};
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetAttack, 5, 0}));
    attackFound = 0;
    EXPECT_EQ(Decide(), (std::vector<u32>{0}));
}

TEST_F(SkillChoiceTest, ConditionTwentyThreeDisablesShortGroupsAndThePlainAttack) {
    // Group {0, 1} with uses 1 and 5 is disabled; slot 2 alone with 1 use stays.
    Slot(0, 5, 1), Slot(1, 7, 5), Slot(2, 5, 1);
    drawWeights = {{0, 4}, {1, 4}, {2, 6}};
    conditions = {23};
    draw = 0;
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetSkill, 2, 3}));
    EXPECT_EQ(drawnFrom, 6u);
    EXPECT_TRUE(CallsTo(kAttackDir).empty());
    evaluations[2] = {0, 0, 0};
    EXPECT_EQ(Decide(), (std::vector<u32>{0}));
}

TEST_F(SkillChoiceTest, ConditionElevenKeepsOnlyTheHeaviestChoices) {
    Slot(0, 5, 2), Slot(1, 5, 2), Slot(2, 5, 2);
    conditions = {11};
    evaluations = {{0, {1, 1, 4}}, {1, {1, 2, 7}}, {2, {1, 5, 7}}};
    draw = 7;
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetSkill, 1, 2}));
    EXPECT_EQ(drawnFrom, 14u); // attack weight 2 dropped with slot 0
    draw = 8;
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetSkill, 2, 5}));
    // A heavier attack wins alone.
    evaluations = {{0, {1, 1, 1}}, {1, {1, 2, 1}}, {2, {0, 5, 1}}};
    draw = 0;
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetAttack, 5, 0}));
    EXPECT_EQ(drawnFrom, 2u);
}

TEST_F(SkillChoiceTest, LockWeighingAndTheForcedAttack) {
    // +0xD2 = 11: skill 0x80 weighs 0, kind 5 weighs its draw weight, others 1; no plain attack.
    Slot(0, 5, 2, 0x80), Slot(1, 5, 2), Slot(2, 5, 2);
    Wr8(kData + 0xD2, 11), Wr8(kData + 0xD4, 9);
    drawWeights = {{1, 6}, {2, 6}};
    draw = 0;
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetSkill, 1, 3}));
    EXPECT_EQ(drawnFrom, 12u);
    kindOf = 2;
    Decide();
    EXPECT_EQ(drawnFrom, 2u);
    // Condition 78 without an adjacent opponent forces the attack over a chosen skill.
    Wr8(kData + 0xD2, 0);
    conditions = {78};
    lockedTest = 0;
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetAttack, 5, 0}));
    lockedTest = 1;
    EXPECT_EQ(Decide(), (std::vector<u32>{kSetSkill, 1, 3}));
}

} // namespace
