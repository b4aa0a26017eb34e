// The handlers that hit and then, behind a chance test on the target, set a
// status of it or lower a stage: each through the real shared hit and the
// real chance test, for a miss and both rolls; the real +0xD0 setter does
// its work, the +0xBF and +0xC4 setters and the stage lowering answer by
// their contracts. The power doubled on +0xD2 values 7 and 8, the game
// flag and count that let id 164's status follow a miss, and id 207's draw
// of one of three setters.
#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_status_b_test {
namespace {
using namespace hit_followup_fixture;

constexpr u32 kPass = 0x30; // reported under the fixed id of its class
constexpr u32 kStageIndex = 1;

enum class Change { kD0Value1, kBF2, kBF3, kBF4, kStage2CDown };

class HitStatusBTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        for (u32 pool : {0x02329070u, 0x0232A048u}) PlantVariable(pool, kStageIndex);
        Reset();
    }
    void Reset() {
        const u32 t = Data(target);
        Put8(t + kDataStatusD0, 0);
        Put8(t + kDataStatusBF, 0);
        Put8(t + kDataStatusC4, 0);
        Put16(t + 0x2C + 2 * kStageIndex, 5);
        Put16(t + 0x2C, 5);
    }
    bool Changed(Change c) {
        const u32 t = Data(target);
        switch (c) {
        case Change::kD0Value1: return Peek8(t + kDataStatusD0) == 1;
        case Change::kBF2: return Peek8(t + kDataStatusBF) == 2;
        case Change::kBF3: return Peek8(t + kDataStatusBF) == 3;
        case Change::kBF4: return Peek8(t + kDataStatusBF) == 4;
        case Change::kStage2CDown: return Peek16(t + 0x2C + 2 * kStageIndex) == 4 && Peek16(t + 0x2C) == 5;
        }
        return false;
    }
    bool AnyChange() {
        const u32 t = Data(target);
        return Peek8(t + kDataStatusD0) != 0 || Peek8(t + kDataStatusBF) != 0 || Peek8(t + kDataStatusC4) != 0 ||
               Peek16(t + 0x2C + 2 * kStageIndex) != 5;
    }
};

struct Member {
    const char* name;
    fen::Routine handler;
    u32 percentPool; // 0: a percent of 0
    Change change;
    fen::Routine setter;
};
using C = Change;
const Member kMembers[] = {
    {"158", EffectHandler158_routine, 0x02328FFC, C::kD0Value1, SetStatusD0_C_routine},
    {"159", EffectHandler159_routine, 0x0232906C, C::kStage2CDown, LowerTargetHalfword2C_routine},
    {"162", EffectHandler162_routine, 0x02329158, C::kD0Value1, SetStatusD0_C_routine},
    {"188", EffectHandler188_routine, 0x02329778, C::kBF4, SetStatusBF_C_routine},
    {"193", EffectHandler193_routine, 0, C::kBF4, SetStatusBF_C_routine},
    {"198", EffectHandler198_routine, 0x02329900, C::kBF3, SetStatusBF_D_routine},
    {"200", EffectHandler200_routine, 0x0232996C, C::kBF2, SetStatusBF_A_routine},
    {"213", EffectHandler213_routine, 0, C::kStage2CDown, LowerTargetHalfword2C_routine},
    {"226", EffectHandler226_routine, 0x0232A324, C::kD0Value1, SetStatusD0_C_routine},
};

TEST_F(HitStatusBTest, EachMemberReportsTheHitAndChangesTheTargetOnlyBehindItsOwnChance) {
    // Each member its own percent, so that one reading another's word fails a roll.
    s32 percent = 20;
    std::vector<s32> percents;
    for (const Member& m : kMembers) {
        percents.push_back(m.percentPool != 0 ? (percent += 7) : 0);
        if (m.percentPool != 0) PlantVariable16(m.percentPool, percents.back());
    }
    for (size_t i = 0; i < std::size(kMembers); i++) {
        const Member& m = kMembers[i];
        const s32 p = percents[i];
        SCOPED_TRACE(m.name);
        struct Case {
            bool hit;
            u32 draw, result;
            bool changes;
        };
        std::vector<Case> cases = {{false, 0, 0, false}, {true, p == 0 ? 99u : static_cast<u32>(p - 1), 1, true}};
        if (p != 0) cases.push_back({true, static_cast<u32>(p), 1, false});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "hit " << c.hit << " draw " << c.draw);
            Reset();
            hit = c.hit;
            ChanceDraw(c.draw);
            fentest::MemoryWatch own = WatchMemory();
            EXPECT_EQ(RunHandler(m.handler, kPass), c.result);
            own.ExpectStores({});
            // A member without a percent word reads none (a wrong pool reads 0 there).
            ExpectNoUnplantedPointer(own);
            ASSERT_EQ(resolves.size(), 1u);
            EXPECT_EQ(resolves[0].power, 0x100u);
            ASSERT_EQ(applies.size(), 1u);
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther) << "the pass-through value went to the hit";
            // No chance after a miss.
            ExpectCallsTo(EffectChanceOnTarget_routine,
                          c.hit ? std::vector<fentest::ArgList>{{user, target, static_cast<u32>(p)}}
                                : std::vector<fentest::ArgList>{});
            EXPECT_EQ(Changed(m.change), c.changes);
            if (!c.changes) {
                EXPECT_FALSE(AnyChange());
            }
            const u32 third = m.change == C::kStage2CDown ? kStageIndex : 0;
            ExpectCallsTo(m.setter, c.changes ? std::vector<fentest::ArgList>{{user, target, third, 0}}
                                              : std::vector<fentest::ArgList>{});
        }
    }
}

TEST_F(HitStatusBTest, Id162DoublesItsPowerOnlyAgainstD2Values7And8) {
    PlantVariable16(0x02329158, 0);
    for (auto [d2, power] : {std::pair{6u, 0x100u}, {7u, 0x200u}, {8u, 0x200u}, {9u, 0x100u}, {0u, 0x100u}}) {
        Put8(Data(target) + kDataStatusD2, d2);
        Put8(Data(user) + kDataStatusD2, 7); // the user's own is not looked at
        Reset();
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler162_routine, kPassKeepsId), 1u);
        own.ExpectStores({});
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, power) << d2;
        EXPECT_EQ(applies[0].result, 10u * power / 0x100) << "the amount at that power";
    }
}

TEST_F(HitStatusBTest, Id164FollowsTheGameFlagAndCountAfterAMissToo) {
    const u32 flag = PlantPool(0x023291E8, 4), count = PlantPool(0x023291EC, 4);
    PlantVariable16(0x023291F0, 40);
    const struct {
        const char* what;
        bool hit;
        u32 flagBefore, count, draw, result, flagAfter;
        bool chance, status;
    } cases[] = {
        {"hit, count 2", true, 0, 2, 39, 1, 1, true, true},
        {"hit, failed roll", true, 0, 2, 40, 1, 1, true, false},
        {"hit, count 1", true, 0, 1, 0, 1, 1, false, false},
        {"hit, count 3", true, 1, 3, 0, 1, 1, false, false},
        {"hit, count 2 past a halfword", true, 1, 0x00010002, 0, 1, 1, false, false},
        {"miss, flag up", false, 1, 2, 0, 0, 1, true, true},
        {"miss, flag down", false, 0, 2, 0, 0, 0, false, false},
        {"miss, flag up, count 0", false, 1, 0, 0, 0, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        hit = c.hit;
        Put8(flag, c.flagBefore);
        Plant32(count, c.count);
        ChanceDraw(c.draw);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler164_routine, kPass), c.result);
        // The flag's byte alone of the two globals, the count kept.
        watch.ExpectChangesWithin({{flag, flag + 4}, {count, count + 4}}, {fentest::At8(flag, c.flagAfter)});
        ASSERT_EQ(resolves.size(), 1u);
        EXPECT_EQ(resolves[0].power, 0x100u);
        EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther);
        EXPECT_EQ(Peek8(flag), c.flagAfter) << "raised by a hit, never cleared";
        ExpectCallsTo(EffectChanceOnTarget_routine,
                      c.chance ? std::vector<fentest::ArgList>{{user, target, 40}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek8(Data(target) + kDataStatusBF), c.status ? 2u : 0u);
        if (c.status) {
            ExpectCallsTo(SetStatusBF_A_routine.address, std::vector<std::vector<u32>>{{user, target, 0, 0}});
        }
    }
}

TEST_F(HitStatusBTest, Id207DrawsOneOfThreeSettersAfterAPassedChance) {
    PlantVariable16(0x02329D4C, 50);
    const struct {
        u32 pick;
        fen::Routine setter;
        std::vector<u32> args;
        u32 field, value;
    } cases[] = {
        {0, SetStatusBF_C_routine, {0, 0}, kDataStatusBF, 4},
        {1, SetStatusBF_B_routine, {0, 0, 0}, kDataStatusBF, 1},
        {2, SetStatusC4_C_routine, {0}, kDataStatusC4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick);
        Reset();
        PlantDraws({kHitRollDraw, {100, 49}, {3, c.pick}});
        PlantHitMarks();
        const hit_followup_fixture::Change change = c.pick == 0   ? hit_followup_fixture::Change::kBFValue4
                                                    : c.pick == 1 ? hit_followup_fixture::Change::kBFValue1
                                                                  : hit_followup_fixture::Change::kC4Set;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler207_routine, kPass), 1u);
        ExpectBlocks(watch, HitMarks(true) + ChangeRows(change));
        EXPECT_EQ(ChanceDraws(), 2u) << "the chance and one pick";
        EXPECT_EQ(Peek8(Data(target) + c.field), c.value);
        u32 setters = 0;
        for (const fen::Routine& s : {SetStatusBF_C_routine, SetStatusBF_B_routine, SetStatusC4_C_routine})
            setters += Count(s);
        EXPECT_EQ(setters, 1u) << "one setter only";
        const auto set = Args(c.setter, 1);
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0][0], user);
        EXPECT_EQ(set[0][1], target);
        for (size_t i = 0; i < c.args.size(); i++) EXPECT_EQ(set[0][2 + i], c.args[i]) << "argument " << 3 + i;
    }
    // A failed chance draws no pick; a miss draws nothing.
    Reset();
    PlantDraws({kHitRollDraw, {100, 50}});
    PlantHitMarks();
    fentest::MemoryWatch failed = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler207_routine, kPass), 1u);
    ExpectBlocks(failed, HitMarks(true));
    EXPECT_EQ(ChanceDraws(), 1u);
    EXPECT_FALSE(AnyChange());
    hit = false;
    PlantDraws({{100, 0}});
    PlantHitMarks();
    fentest::MemoryWatch missed = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler207_routine, kPass), 0u);
    ExpectBlocks(missed, HitMarks(false));
    EXPECT_EQ(ChanceDraws(), 0u);
    EXPECT_FALSE(AnyChange());
}

TEST_F(HitStatusBTest, AnOutcomeOfNothingEndsItAndARefusedSetterLeavesTheResultAt1) {
    // The outcome applied but dealt nothing: the handler reports no effect.
    amount = 0;
    PlantVariable16(0x02328FFC, 100);
    fentest::MemoryWatch own = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler158_routine, kPass), 0u);
    own.ExpectStores({});
    EXPECT_FALSE(AnyChange());
    // A target the setter refuses: the hit alone decides.
    amount = 10;
    Condition(target, 31);
    ChanceDraw(0);
    fentest::MemoryWatch own2 = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler158_routine, kPass), 1u);
    own2.ExpectStores({});
    EXPECT_EQ(Count(SetStatusD0_C_routine), 1u);
    EXPECT_EQ(Peek8(Data(target) + kDataStatusD0), 0u) << "refused by its condition 31";
}

} // namespace
} // namespace handlers_hit_status_b_test
