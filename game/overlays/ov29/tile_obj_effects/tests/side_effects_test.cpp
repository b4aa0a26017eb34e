// Kinds 20, 21, 23 and 24: the effect record's amount from the capped
// points and the ROM's factor (the real 24.8 routines), the status after the
// record, the random kind on the actor alone or on its whole side, and the
// group's spawn and status pass.
#include "game/overlays/ov29/tile_obj_effects/tests/tile_obj_effects_fixture.h"

namespace side_effects_test {
namespace {
using namespace tile_obj_effects_fixture;

constexpr u32 kFactorVar = 0x021BF300, kAmountVar = 0x021BF310;
constexpr u32 kListed = EntityKeyListed_routine.address;

class SideEffectsTest : public TileObjEffectsFixture {
protected:
    void SetUp() override {
        TileObjEffectsFixture::SetUp();
        Plant32(0x022EEEDC, 200);
        Plant32(0x022EEEE0, kFactorVar);
        Plant32(kFactorVar, 0x80);
        Plant32(0x022EEEE4, 0xEE4);
        Plant32(0x022EEF3C, kAmountVar);
        Put16(kAmountVar, 12);
        Plant32(0x022EF148, 0xF148);
        Plant32(0x022EF150, 0x7777ABCD);
        actor = PutActor(4);
        data = ActorData(4);
        object = PutObject(1, kX, kY, 23);
    }
    u32 actor = 0, data = 0, object = 0;
};

TEST_F(SideEffectsTest, PointsCutAmount) {
    struct Case {
        s32 a, b;
        u32 factor;
        s32 amount;
    };
    // clang-format off
    const Case cases[] = {
        {10, 0, 0x80, 5}, {6, 5, 0x80, 6},      // 5.5 rounds up
        {7, 0, 0x100, 7},                        // an exact product stays
        {150, 100, 0x80, 100},                   // the sum capped at 200
        {-3, 0, 0x80, -1},                       // -1.5 rounds up too
        {0, 0, 0x80, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        ForgetCalls();
        Put16(data + kDataBonusMax, static_cast<u32>(c.a));
        Put16(data + kDataBaseMax, static_cast<u32>(c.b));
        Plant32(kFactorVar, c.factor);
        Call(TileEffectPointsCut_routine, {stepper, actor});
        const auto rec = CallsTo(kRecord);
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(rec[0].r0, actor);
        EXPECT_EQ(static_cast<s32>(rec[0].r1), c.amount) << c.a << "+" << c.b;
        EXPECT_EQ(rec[0].r2, 22u);
        EXPECT_EQ(rec[0].r3, 0xEE4u);
    }
    // The byte compare refuses: name and message, no record.
    ForgetCalls();
    Ov29Fake(kBytes5E, [](u32* r) {
        EXPECT_EQ(r[1], 13u);
        return 1u;
    });
    Call(TileEffectPointsCut_routine, {stepper, actor});
    EXPECT_TRUE(CallsTo(kRecord).empty());
    ASSERT_EQ(CallsTo(kName).size(), 1u);
    EXPECT_EQ(CallsTo(kName)[0].r0, 0u);
    EXPECT_EQ(CallsTo(kName)[0].r1, actor);
    ASSERT_EQ(CallsTo(kLog).size(), 1u);
    EXPECT_EQ(CallsTo(kLog)[0].r0, actor);
    EXPECT_EQ(CallsTo(kLog)[0].r1, Text(0x022EEEE8));
    ForgetCalls();
    Call(TileEffectPointsCut_routine, {stepper, 0});
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(SideEffectsTest, RecordThenStatusUnlessListed) {
    Plant32(Peek32(actor + kEntData) + kDataRecordKey, 0x4B455931);
    for (u32 listed : {0u, 1u}) {
        ForgetCalls();
        if (listed) KeyListed(actor);
        Call(TileEffectRecordAndStatus_routine, {stepper, actor});
        const auto rec = CallsTo(kRecord);
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(rec[0].r0, actor);
        EXPECT_EQ(rec[0].r1, 12u);
        EXPECT_EQ(rec[0].r2, 21u);
        EXPECT_EQ(rec[0].r3, 620u);
        EXPECT_EQ(CallsTo(kListed)[0].r0, actor);
        const auto bf = CallsTo(kStatusBF);
        ASSERT_EQ(bf.size(), listed ? 0u : 1u);
        if (!listed) {
            EXPECT_EQ(bf[0].r0, stepper);
            EXPECT_EQ(bf[0].r1, actor);
            EXPECT_EQ(bf[0].r2, 1u);
            EXPECT_EQ(bf[0].r3, 0u);
        }
    }
    ForgetCalls();
    Call(TileEffectRecordAndStatus_routine, {stepper, 0});
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(SideEffectsTest, RandomKindOnTheActorAlone) {
    Call(TileEffectRandomKind_routine, {object, stepper, actor, Tile(kX, kY)}, {kPos});
    const auto anim = CallsTo(kAnim);
    ASSERT_EQ(anim.size(), 1u);
    EXPECT_EQ(anim[0].r0, stepper);
    EXPECT_EQ(anim[0].r1, kPos);
    EXPECT_EQ(anim[0].r2, 8u);
    const auto d0 = CallsTo(kStatusD0);
    ASSERT_EQ(d0.size(), 1u);
    EXPECT_EQ(d0[0].r0, stepper);
    EXPECT_EQ(d0[0].r1, actor);
    EXPECT_TRUE(CallsTo(kWait).empty());
    EXPECT_EQ(Peek32(object + kEntKind), kKindObject2) << "kind 23's object stays";

    // Kind 5 through kind 23 skips the drop's reveal sequence.
    ForgetCalls();
    OnlyKind(5);
    Ov29Double(RemoveEntityFromGrid_routine.address);
    Call(TileEffectRandomKind_routine, {object, stepper, actor, Tile(kX, kY)}, {kPos});
    EXPECT_TRUE(CallsTo(kSound).empty());
    EXPECT_EQ(ObjectKind(object), 23u);
    EXPECT_EQ(CallsTo(RemoveEntityFromGrid_routine.address).size(), 1u);

    ForgetCalls();
    Call(TileEffectRandomKind_routine, {object, stepper, 0, Tile(kX, kY)}, {kPos});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no draw without an actor";
}

TEST_F(SideEffectsTest, RandomKindOnTheWholeSide) {
    Put8(kSideTable + 8, 1);
    const u32 b = PutActor(7), c = PutActor(1), d = PutActor(9), gone = PutActor(10);
    Free(gone);
    const u32 third[] = {c, b, 0, actor, gone, d};
    for (u32 i = 0; i < 6; i++) Plant32(Ms(kMsThirdListPtrs) + 4 * i, third[i]);
    Call(TileEffectRandomKind_routine, {object, stepper, actor, Tile(kX, kY)}, {kPos});
    const std::vector<u32> want = {actor, b, d};
    const auto anim = CallsTo(kAnim), d0 = CallsTo(kStatusD0), waits = CallsTo(kWait);
    ASSERT_EQ(anim.size(), 3u);
    ASSERT_EQ(d0.size(), 3u);
    ASSERT_EQ(waits.size(), 3u);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(anim[i].r0, want[i]);
        EXPECT_EQ(anim[i].r1, want[i] + 4);
        EXPECT_EQ(anim[i].r2, 8u);
        EXPECT_EQ(d0[i].r0, stepper);
        EXPECT_EQ(d0[i].r1, want[i]);
        EXPECT_EQ(waits[i].r0, 1u);
    }
    // Each target's effect, then its wait.
    const auto order = CallOrder();
    std::vector<u32> seq;
    for (u32 a : order)
        if (a == kAnim || a == kStatusD0 || a == kWait) seq.push_back(a);
    EXPECT_EQ(seq, (std::vector<u32>{kAnim, kStatusD0, kWait, kAnim, kStatusD0, kWait, kAnim, kStatusD0, kWait}));
}

TEST_F(SideEffectsTest, GroupSpawnsAndMarksTheSecondList) {
    // Second list: slot 0 = actor (slot 4), 1 byte 9 = 1, 2 byte BC = 7, 3 has status 250, 4 accepts.
    const u32 e1 = PutActor(5), e2 = PutActor(6), e3 = PutActor(7), e4 = PutActor(8);
    Put8(ActorData(5) + kDataKeep, 1);
    Put8(ActorData(6) + kDataByteBC, 7);
    Put8(ActorData(7) + kDataStatus, 250);
    Ov29Fake(kStatusFD, [=](u32* r) { return r[0] == e4 ? 1u : 0u; });
    Ov29Returns(kId151, 1);
    Ov29Returns(kSpawn, 1);
    PlantDraws({{3, 1}});
    Call(TileEffectSpawnGroup_routine, {stepper, kPos});
    EXPECT_EQ(CallsTo(kSpawn).size(), 3u);
    ASSERT_EQ(CallsTo(kSoundNear).size(), 1u);
    EXPECT_EQ(CallsTo(kSoundNear)[0].r0, kPos);
    EXPECT_EQ(CallsTo(kSoundNear)[0].r1, 0xF148u);
    const auto fd = CallsTo(kStatusFD);
    ASSERT_EQ(fd.size(), 2u) << "the actor and the last one";
    EXPECT_EQ(fd[0].r0, actor);
    EXPECT_EQ(fd[0].r1, actor);
    EXPECT_EQ(fd[0].r2, 0u);
    EXPECT_EQ(fd[1].r0, e4);
    (void)e1, (void)e2, (void)e3;
    ASSERT_EQ(CallsTo(kLog).size(), 1u);
    EXPECT_EQ(CallsTo(kLog)[0].r1, 0xABCDu);

    // Nobody marked: 3696, also when entities were spawned; no sound without spawns.
    ForgetCalls();
    Ov29Returns(kStatusFD, 0);
    Ov29Returns(kSpawn, 0);
    Call(TileEffectSpawnGroup_routine, {stepper, kPos});
    EXPECT_TRUE(CallsTo(kSoundNear).empty());
    EXPECT_EQ(CallsTo(kLog)[0].r1, 3696u);
}

} // namespace
} // namespace side_effects_test
