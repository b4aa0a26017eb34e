// The fixed-amount handlers on the real ApplyAmountOutcomeFull (its
// ApplyAmountOutcome answering by its contract: the blocked byte stored
// through its S0 is the test's): the eleven arguments, the descriptors in
// order, the outcome flag read back and overwritten with the result; the
// lift show of 170 on the real animation, lift, sound, wait and shake
// routines (the slot animations doubled by their contracts) and its absence
// for a target out of view; the type gate of 177 on the real matchup test
// (MatchupClass too, over a planted class table); the area outcome of 155 on the real strike, which
// refuses on a refusing action tile.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"
#include "game/overlays/ov29/tests/matchup_classes.h"

namespace handlers_fixed_area_anim_test {
namespace {
using namespace effect_fixture;

constexpr u32 kDef2 = DefByteAt2_routine.address, kDef3 = DefByteAt3_routine.address;
constexpr u32 kSlotMode = SetSlotAnimMode_routine.address, kSlotWait = WaitSlotAnim_routine.address;
constexpr u32 kAnimDirect = SetEntityAnimDirect_routine.address, kLift = SetKind1DataByte10B_routine.address,
              kSound = PlaySoundIfSet_routine.address, kRise = WaitState10BRise_routine.address,
              kFrames = ModeWaitFrames_routine.address, kFall = WaitState10BFall_routine.address,
              kShake = ShakeViewByIndex_routine.address, kShown = EntityIsShown_routine.address;
constexpr u32 kShakeRecord = 0x02266000;

class FixedAreaAnimTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Real(DefByteAt2_routine, &DefByteAt2);
        Real(DefByteAt3_routine, &DefByteAt3);
        Real(ApplyAmountOutcomeFull_routine, &ApplyAmountOutcomeFull);
        for (auto [routine, native] : std::initializer_list<std::pair<fen::Routine, void (*)()>>{
                 {EntityIsShown_routine, &EntityIsShown},
                 {SetEntityAnimDirect_routine, &SetEntityAnimDirect},
                 {SetKind1DataByte10B_routine, &SetKind1DataByte10B},
                 {PlaySoundIfSet_routine, &PlaySoundIfSet},
                 {WaitState10BRise_routine, &WaitState10BRise},
                 {ModeWaitFrames_routine, &ModeWaitFrames},
                 {WaitState10BFall_routine, &WaitState10BFall},
                 {ShakeViewByIndex_routine, &ShakeViewByIndex},
                 {MatchupAllowed_routine, &MatchupAllowed},
                 {PatternTileStrike_routine, &PatternTileStrike}})
            Real(routine, native);
        // SetSlotAnimMode(mode, speed, slot) and WaitSlotAnim(slot): no result.
        Ov29Double(kSlotMode);
        Ov29Double(kSlotWait);
        // The shake's flag byte and its table of offsets.
        for (u32 pool : {0x022EC8A4u, 0x022EC9A0u, 0x022EC998u}) Plant32(pool, kShakeRecord);
        Fill(kShakeRecord, 0x400, 0);
        Put8(u + kDataLevel, 7);
        PlantTexts({0x0232952C});
        Forget();
    }
    // The outcome flag's address as ApplyAmountOutcome received it.
    u32 FlagAt() { return outcomes.empty() ? 0 : outcomes.back().flagAddress; }
    // Calls of the lift show, in order: the routine and the arguments its
    // contract reads.
    std::vector<std::vector<u32>> Show() {
        const std::pair<u32, u32> kArgCounts[] = {{kAnimDirect, 3}, {kLift, 2},     {kSound, 2},
                                                  {kRise, 1},       {kFrames, 2},   {kFall, 1},
                                                  {kSlotMode, 3},   {kSlotWait, 1}, {kShake, 1}};
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : fentest::callLog.calls)
            for (auto [a, n] : kArgCounts)
                if (c.address == a) {
                    const u32 regs[3] = {c.r0, c.r1, c.r2};
                    out.push_back({a});
                    out.back().insert(out.back().end(), regs, regs + n);
                }
        return out;
    }
    // The lift show's calls, in order, each against its routine's arguments.
    static void ExpectShow(const std::vector<fentest::CallRow>& rows) {
        std::vector<fentest::Call> seen;
        for (const fentest::Call& c : fentest::callLog.calls)
            for (u32 a : {kAnimDirect, kLift, kSound, kRise, kFrames, kFall, kSlotMode, kSlotWait, kShake})
                if (c.address == a) seen.push_back(c);
        fentest::detail::CompareCalls(seen, rows, "of the lift show");
    }
};

TEST_F(FixedAreaAnimTest, TheUsersGradeAsTheAmountAndTheFlagDecides) {
    Entry(216);
    Definition(216, 3, 9);
    // A grade of 0 is an amount of 0, which has no effect whatever else holds.
    const struct { u32 grade, blocked, result; } cases[] = {{7, 0, 1}, {0, 0, 0}, {200, 1, 0}, {7, 0x80, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grade);
        Put8(u + kDataLevel, c.grade);
        noEffect = c.blocked;
        outcomes.clear();
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler216_routine), c.result);
        // The amount goes to the outcome alone.
        watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}, {kEntry, kEntry + 8}}, {});
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].Words(), (std::vector<u32>{user, target, c.grade, 1, FlagAt(), 3, 9, 216, 0, 1, 0}));
        EXPECT_LT(FlagAt(), callSp);
        EXPECT_GT(FlagAt(), callSp - 0x100) << "the flag lies in the handler's frame";
        EXPECT_EQ(Peek8(FlagAt()), c.result) << "the result written over the flag";
        EXPECT_EQ(OrderOf({kDef2, kDef3, kOutcomeId, kAmount}),
                  (std::vector<u32>{kDef2, kDef3, kOutcomeId, kAmount}));
        ASSERT_EQ(Args(EffectOutcomeId_routine).size(), 1u);
        ExpectCallsTo(kOutcomeId, {{kEntry, kPassKeepsId}});
    }
}

TEST_F(FixedAreaAnimTest, TheLiftShowRunsInOrderForATargetInView) {
    Entry(170);
    Definition(170, 5, 2);
    SetMs32(kMsFollowed, target); // the one entity in view
    Put8(t + kDataDirection, 9);  // shown in direction 1
    Plant32(0x023293C8, 0x1F3);
    // Risen at once; the frames between bring it down again.
    Plant32(t + kDataProgress, 0xC800);
    Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
        Put16(kSecond + ov29::kSsRead, Peek16(kSecond + ov29::kSsWrite));
        Plant32(t + kDataProgress, 0);
    });
    // The grade changed under the show: the amount is the one read before it.
    Ov29Fake(kSlotWait, [this](u32*) { Put8(u + kDataLevel, 99); });
    Put8(t + kDataLiftMode, 0x5A);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(EffectHandler170_routine), 1u);
    // The target turned to the shown animation, lifted and set down again;
    // the doubles' own progress word and grade as they left them.
    watch.ExpectChangesWithin({{target, target + 184}, {u, u + kDataBytes}, {t, t + kDataBytes}},
                              {fentest::At8(target + kEntAnimStep, 0), fentest::At8(target + kEntAnimRequest, 12),
                               fentest::At8(target + kEntFacingRequest, 1), fentest::At8(t + kDataLiftMode, 0),
                               fentest::At32(t + kDataProgress, 0), fentest::At8(u + kDataLevel, 99)});
    ExpectShow({{kAnimDirect, {target, 12, 1}},
                {kLift, {target, 1}},
                {kSound, {target, 0x1F3}},
                {kRise, {target}},
                {kFrames, {16, 103}},
                {kLift, {target, 0}},
                {kAnimDirect, {target, 12, 1}},
                {kFall, {target}},
                {kSound, {target, 0x210}},
                {kSlotMode, {5, 0x2000, 0}},
                {kSlotWait, {0}},
                {kSlotMode, {4, 0x400, 0}},
                {kShake, {1}},
                {kSlotWait, {0}}});
    EXPECT_EQ(Peek8(target + kEntAnimRequest), 12u);
    EXPECT_EQ(Peek8(target + kEntFacingRequest), 1u);
    EXPECT_EQ(Peek8(t + kDataLiftMode), 0u) << "lifted, then set down";
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].Words(), (std::vector<u32>{user, target, 7, 1, FlagAt(), 5, 2, 170, 0, 1, 0}));
}

TEST_F(FixedAreaAnimTest, ATargetOutOfViewTakesTheAmountWithoutTheShow) {
    Entry(170);
    SetMs32(kMsFollowed, user);
    noEffect = 1;
    EXPECT_EQ(Run(EffectHandler170_routine), 0u);
    ASSERT_EQ(Args(EntityIsShown_routine).size(), 1u);
    ExpectCallsTo(kShown, {{target}});
    EXPECT_TRUE(Show().empty());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].amount, 7u);
}

TEST_F(FixedAreaAnimTest, AFixedAmountAfterTheTypeGate) {
    Entry(177);
    Definition(177, 1, 4);
    Plant32(0x02329530, 0x1234);
    // Refused: a target whose kind byte is 14 (its second none) against
    // definition byte 1.
    Put8(t + kDataKindBytes, 14);
    Put8(t + kDataKindBytes + 1, 0);
    fentest::MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Run(EffectHandler177_routine), 0u);
    refused.ExpectStores({});
    EXPECT_EQ(Texts(), std::vector<u32>{TextOf(0x0232952C)});
    ExpectLoggedForTarget(std::vector<u32>{TextOf(0x0232952C)});
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(CallsTo(kName).empty()) << "no name formatted";
    const std::vector<u32> gate = Args(MatchupAllowed_routine).at(0);
    EXPECT_EQ((std::vector<u32>{gate[0], gate[1], gate[2]}), (std::vector<u32>{user, target, 1}));

    // Let through: the word of the pool, the three trailing words 0.
    Put8(t + kDataKindBytes, 0);
    // The real MatchupClass over a class table that gives every type byte
    // class 2 against definition byte 1.
    matchup_classes::PlantClassTable(*this, [](u32, u32 type) { return type == 1 ? 2u : 0u; });
    Ov29Through(MatchupClass_routine.address, &MatchupClass, [this](u32* r) {
        EXPECT_EQ(r[0], user);
        EXPECT_EQ(r[1], target);
        EXPECT_LT(r[2], 2u) << "a type byte index";
        EXPECT_EQ(r[3], 1u) << "the effect's definition byte";
    });
    for (u32 b : {0u, 1u}) {
        SCOPED_TRACE(b);
        noEffect = b;
        outcomes.clear();
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler177_routine), 1 - b);
        watch.ExpectStores({});
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].Words(), (std::vector<u32>{user, target, 0x1234, 1, FlagAt(), 1, 4, 177, 0, 0, 0}));
        EXPECT_EQ(CallsTo(kDef2).size(), 2u) << "the definition byte read again for the amount";
        EXPECT_EQ(OrderOf({kAmount, kName}), (std::vector<u32>{kAmount, kName}));
        const std::vector<u32> name = Args(FormatEntityName_routine).at(0);
        EXPECT_EQ((std::vector<u32>{name[0], name[1], name[2]}), (std::vector<u32>{0, target, 0}));
        EXPECT_EQ(Peek8(FlagAt()), 1 - b);
    }
}

TEST_F(FixedAreaAnimTest, TheAreaOutcomeAroundTheTargetsTileReports1) {
    Entry(155);
    Definition(155, 6, 0);
    // AmbientIndexFor(target) 4: the strike refuses with its message.
    Ov29Fake(AmbientIndexFor_routine.address, [](u32*) { return 4u; });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(EffectHandler155_routine), 1u);
    watch.ExpectStores({});
    ExpectCallsTo(PatternTileStrike_routine.address,
                  std::vector<std::vector<u32>>{{user, target, target + kEntTileX, 2, 6, 155}});
    // The definition's byte 2 of the entry, and the outcome id under the
    // pass-through value.
    ExpectCallsTo(kDef2, {{kEntry}});
    ExpectCallsTo(kOutcomeId, {{kEntry, kPassKeepsId}});
    EXPECT_EQ(Texts().size(), 1u) << "the strike's refusal";
}

} // namespace
} // namespace handlers_fixed_area_anim_test
