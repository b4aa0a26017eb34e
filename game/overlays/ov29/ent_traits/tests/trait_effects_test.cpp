// The trait and kind-byte effects: a user's trait into the target's slot of
// trait 40 (one candidate taken, two drawn between), the one-shot kind-byte
// request served under condition 59, the kind byte an action gives, and the
// statuses of conditions 42 and 94. The condition test a user may suppress,
// the condition veneer, the +0xBD and kind-byte tests, the byte table, the
// status clears after a trait change, the id range test, the entity names and
// argument words of the messages, the seeded draw and the effect cues (down to
// the effect on an entity) are the real routines; the condition test behind
// the veneer's word, the message, status and action-record routines are
// doubled (the clears below the real one zero their byte).
#include <map>
#include <set>
#include <utility>

#include "game/overlays/ov29/tests/condition_word.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/ent_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace trait_effects_test {
namespace {
using namespace ent_grid_fixture;
using ov29generator::Draw;

constexpr u32 kTraitText = 0x0C01, kKindByteText = 0x0C02, kActionText = 0x0C03, kStartText = 0x0C04;
constexpr u32 kTileBytes = 0x02242000, kByteTable = 0x02242100, kAction = 0x02242200;
constexpr u32 kHas = EntityHasCondition_routine.address, kName = FormatEntityName_routine.address,
              kLog2 = LogMessageIfSeen2_routine.address, kLog = LogMessageIfSeen_routine.address,
              kCue = grid_services::kPlayEffect, kDefByte2 = ActionDefByte2_routine.address,
              kShows = EntityByte5EIs_routine.address, kResetPair = ResetKindBytePair_routine.address,
              kGate = StatusD5Test12_routine.address, kCode = AmbientIndexFor_routine.address,
              kArg = SetSecondWordCAC_routine.address, kSetD0 = SetStatusD0_A_routine.address,
              kSet119 = SetStatus119_routine.address, kBDIs = EntityStatusBDIs_routine.address,
              kClearBF = ClearStatusBF_routine.address;

class TraitEffectsTest : public condition_word::WithConditionTest<
                             ov29generator::WithGenerator<grid_services::WithMessageArgs<EntGridFixture>>> {
protected:
    void SetUp() override {
        WithConditionTest::SetUp();
        UseConditionTest();
        UseGenerator();
        UseMessageArgs();
        Plant32(0x022F96C0, kTraitText);
        Plant32(0x022F96C8, kKindByteText);
        Plant32(0x022F96C4, kTileBytes);
        Plant32(0x022F97EC, kActionText);
        Plant32(0x022F92D0, kStartText);
        Plant32(0x02050970, kByteTable);
        Fill(kByteTable, 0x100, 0);
        for (u32 a : {kLog2, kLog, kResetPair, kSetD0, kSet119}) Ov29Double(a);
        UseEffectCues();
        // Seen in call orders, run for real.
        Ov29Through(kName, &FormatEntityName);
        Ov29Through(kArg, &SetSecondWordCAC);
        // Below the real clears: the real +0xBD test and the group clears
        // (user, target), each zeroing its status byte of the target.
        Ov29Through(kBDIs, &EntityStatusBDIs);
        const std::pair<u32, u32> clears[] = {{kClearBF, kDataStatusBF},
                                              {ClearStatusD0_routine.address, kDataStatusD0},
                                              {ClearStatusBD_routine.address, kDataStatusBD},
                                              {ClearStatusC4_routine.address, kDataStatusC4},
                                              {ClearStatusD5_routine.address, kDataStatusD5}};
        for (auto [address, field] : clears)
            Ov29Fake(address, [field](u32* r) { RecompWrite8(RecompRead32(r[1] + kEntData) + field, 0); });
        Ov29Returns(kDefByte2, 0);
        Ov29Through(kShows, &EntityByte5EIs);
        Ov29Returns(kGate, 1);
        Ov29Returns(kCode, 2);
        user = PutActor(5, kUserKind);
        target = PutActor(6, kTargetKind);
        du = ActorData(5);
        dt = ActorData(6);
        Put16(kAction + 4, 12);
    }
    void Traits(u32 d, u32 a, u32 b) {
        Put8(d + kDataTraits, a);
        Put8(d + kDataTraits + 1, b);
    }
    void Transfer() { Call(TraitTransferEffect_routine, {user, target, kAction}); }
    static constexpr u32 kUserKind = 21, kTargetKind = 22;
    u32 user = 0, target = 0, du = 0, dt = 0;
};

TEST_F(TraitEffectsTest, TraitGoesIntoTheSlotOfTraitForty) {
    const struct {
        u32 t0, t1, u0, u1, rand;
        u32 want0, want1;
        bool moved;
    } cases[] = {
        {40, 5, 9, 0, 0, 9, 5, true},   {5, 40, 0, 9, 0, 5, 9, true},
        {40, 40, 9, 0, 0, 40, 9, true}, // both: the second slot
        {40, 5, 7, 9, 0, 7, 5, true},   {40, 5, 7, 9, 1, 9, 5, true},
        {40, 5, 0, 0, 0, 40, 5, false}, // a user without traits gives nothing
        {5, 6, 7, 9, 0, 5, 6, false},   // no slot of trait 40
    };
    // Condition 22 of the target rules out its +0xBF value 4: the clears
    // after a trait change take it away.
    condition_word::held[target] = {22};
    for (const auto& c : cases) {
        ForgetCalls();
        Traits(dt, c.t0, c.t1);
        Traits(du, c.u0, c.u1);
        Put8(dt + kDataStatusBF, 4);
        SetMs8(kMsRebuildRequest, 0);
        // Two traits of the user: one drawn below 2.
        const bool drawn = c.u0 && c.u1 && (c.t0 == 40 || c.t1 == 40);
        PlantDraws(drawn ? std::vector<Draw>{{2, c.rand}} : std::vector<Draw>{});
        Transfer();
        EXPECT_EQ(Peek8(dt + kDataTraits), c.want0) << c.t0 << "," << c.t1 << " from " << c.u0 << "," << c.u1;
        EXPECT_EQ(Peek8(dt + kDataTraits + 1), c.want1);
        EXPECT_EQ(Ms8(kMsRebuildRequest), c.moved ? 1u : 0u);
        EXPECT_EQ(DrawsTaken(), drawn ? 1u : 0u);
        ASSERT_EQ(CallsTo(kLog2).size(), c.moved ? 1u : 0u);
        if (c.moved) {
            EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, dt, 0}})) << "the target's name in slot 0";
            EXPECT_EQ(ArgWord(kSsWordsCD4, 0), NameOf(kTargetKind));
            EXPECT_EQ(CallsTo(kLog2)[0].r0, user);
            EXPECT_EQ(CallsTo(kLog2)[0].r1, target);
            EXPECT_EQ(CallsTo(kLog2)[0].r2, kTraitText);
            EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{target, 424}})) << "effect 424 on the target";
            ASSERT_EQ(CallsTo(kClearBF).size(), 1u);
            EXPECT_EQ(CallsTo(kClearBF)[0].r0, user);
            EXPECT_EQ(CallsTo(kClearBF)[0].r1, target);
        }
        EXPECT_EQ(Peek8(dt + kDataStatusBF), c.moved ? 0u : 4u) << "cleared only after a change";
    }
}

TEST_F(TraitEffectsTest, NoEffectOnItselfOrForTheF0Range) {
    Traits(dt, 40, 0);
    Traits(du, 9, 0);
    Put8(dt + kDataKindRequest, 1);
    Call(TraitTransferEffect_routine, {user, user, kAction});
    Call(KindPairFromActionEffect_routine, {user, user, kAction});
    Call(TraitTransferEffect_routine, {user, Actor(9), kAction});
    EXPECT_TRUE(CallOrder().empty());

    Put8(du + kDataByteBC, 0x12); // in the range 0x10..0x14
    Transfer();
    EXPECT_EQ(Peek8(dt + kDataTraits), 40u);
    EXPECT_EQ(Peek8(dt + kDataKindRequest), 1u) << "the request stays for later";
}

TEST_F(TraitEffectsTest, KindByteRequestUnderConditionFiftyNine) {
    const struct {
        bool cond59;
        u32 actionId, defByte, shows;
        u32 want; // the new first kind byte, 0 none
    } cases[] = {
        {true, 12, 21, 0, 21}, {true, 31, 21, 0, 0x44}, // action 31: the byte of the tile-action code
        {true, 12, 0, 0, 0},   {true, 12, 21, 1, 0},    // already shown: no change, no message
        {false, 12, 21, 0, 0},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Traits(dt, 1, 2);
        // Already shown: the byte the action gives is the second one now.
        PlantBytes(dt + kDataKindBytes, {3, static_cast<u8>(c.shows ? c.defByte : 4)});
        Put8(dt + kDataKindReplaced, 0);
        Put8(dt + kDataKindRequest, 1);
        Put8(kTileBytes + 2, 0x44);
        condition_word::held[target] = c.cond59 ? std::set<u32>{59} : std::set<u32>{};
        Put16(kAction + 4, c.actionId);
        Ov29Returns(kDefByte2, c.defByte);
        Transfer();
        EXPECT_EQ(Peek8(dt + kDataKindRequest), 0u) << "used up";
        EXPECT_EQ(Peek8(dt + kDataKindBytes), c.want ? c.want : 3u) << c.actionId << " " << c.defByte;
        EXPECT_EQ(Peek8(dt + kDataKindBytes + 1), c.want ? 0u : c.shows ? c.defByte : 4u);
        EXPECT_EQ(Peek8(dt + kDataKindReplaced), c.want ? 1u : 0u);
        if (c.cond59) {
            ASSERT_EQ(CallsTo(kDefByte2).size(), 1u);
            EXPECT_EQ(CallsTo(kDefByte2)[0].r0, user);
            EXPECT_EQ(CallsTo(kDefByte2)[0].r1, kAction);
        }
        ASSERT_EQ(CallsTo(kLog2).size(), c.want ? 1u : 0u);
        if (c.want) {
            EXPECT_EQ(CallsTo(kLog2)[0].r2, kKindByteText);
            EXPECT_EQ(ArgWord(kSsWordsCAC, 0), c.want) << "the new byte as number 0";
            EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{target, 424}}));
            EXPECT_EQ(CallsTo(kShows)[0].r0, target);
            EXPECT_EQ(CallsTo(kShows)[0].r1, c.want);
        }
    }
}

TEST_F(TraitEffectsTest, KindByteFromTheAction) {
    Put8(kByteTable + 21, 0x31);
    const struct { u32 gate, defByte, want; } cases[] = {{1, 21, 0x31}, {0, 21, 0}, {1, 22, 0}};
    for (const auto& c : cases) {
        ForgetCalls();
        PlantBytes(dt + kDataKindBytes, {3, 4});
        Ov29Returns(kGate, c.gate);
        Ov29Returns(kDefByte2, c.defByte);
        Call(KindPairFromActionEffect_routine, {user, target, kAction});
        EXPECT_EQ(Peek8(dt + kDataKindBytes), c.want ? c.want : 3u);
        EXPECT_EQ(Peek8(dt + kDataKindBytes + 1), c.want ? 0u : 4u);
        EXPECT_EQ(CallsTo(kGate)[0].r0, target);
        if (!c.want) {
            EXPECT_EQ(CallsTo(kLog2).size(), 0u);
            continue;
        }
        EXPECT_EQ(CallOrder(), (std::vector<u32>{kGate, kDefByte2, kResetPair, kCue, kName,
                                                 grid_services::kCreatureName, kArg, kLog2}));
        EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{target, 424}}));
        EXPECT_EQ(CallsTo(kResetPair)[0].r0, target);
        EXPECT_EQ(ArgWord(kSsWordsCAC, 0), 0x31u);
        EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, dt, 0}}));
        EXPECT_EQ(CallsTo(kLog2)[0].r2, kActionText);
    }
}

TEST_F(TraitEffectsTest, ConditionStatuses) {
    condition_word::held[user] = {42};
    Call(ApplyCondition42Status_routine, {target});
    EXPECT_EQ(CallsTo(kSetD0).size(), 0u);
    Call(ApplyCondition42Status_routine, {user});
    const auto d0 = CallsTo(kSetD0);
    ASSERT_EQ(d0.size(), 1u);
    EXPECT_EQ(d0[0].r0, user);
    EXPECT_EQ(d0[0].r1, user);
    EXPECT_EQ(d0[0].r2, 0u);
    EXPECT_EQ(d0[0].r3, 1u);
    EXPECT_EQ(d0[0].stack[0], 0u);
    EXPECT_EQ(d0[0].stack[1], 0u);

    ForgetCalls();
    condition_word::held[target] = {94};
    Third(0, user);
    Third(1, target);
    Third(2, Actor(9));
    Call(ApplyStartCondition94_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kHas, kHas, kName, grid_services::kCreatureName, kLog, kSet119}));
    EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{1, dt, 0}})) << "the target's name in slot 1";
    EXPECT_EQ(ArgWord(kSsWordsCD4, 1), NameOf(kTargetKind));
    EXPECT_EQ(CallsTo(kLog)[0].r1, kStartText);
    const auto s = CallsTo(kSet119)[0];
    EXPECT_EQ(s.r0, target);
    EXPECT_EQ(s.r1, target);
    EXPECT_EQ(s.r2, 1u);
    EXPECT_EQ(s.r3, 0u);
}

} // namespace
} // namespace trait_effects_test
