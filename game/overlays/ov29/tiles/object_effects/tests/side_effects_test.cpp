// Kinds 20, 21, 23 and 24: the effect record's amount from the capped
// points and the ROM's factor (the real 24.8 routines), the status after the
// record, the random kind on the actor alone or on its whole side, and the
// group's spawn and status pass.
#include "game/overlays/ov29/tiles/object_effects/tests/tile_obj_effects_fixture.h"

namespace side_effects_test {
namespace {
using namespace tile_obj_effects_fixture;

constexpr u32 kFactorVar = 0x021BF300, kAmountVar = 0x021BF310, kSteps = 0x021BF420;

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
        UseRealSpawns();
        UseRemoval();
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
        {0x100, -0xA0, 0x80, 48},                // both halfwords whole and signed
        {1, 0, 0x10080, 257},                    // a factor past a halfword: 256.5, rounded up
    };
    // clang-format on
    for (const Case& c : cases) {
        Forget();
        Put16(data + kDataBonusMax, static_cast<u32>(c.a));
        Put16(data + kDataBaseMax, static_cast<u32>(c.b));
        Plant32(kFactorVar, c.factor);
        // The record is applied by a double: nothing stored here.
        CallChanging(TileEffectPointsCut_routine, {stepper, actor}, {});
        // The record of kind 22 with the ROM's action word, on the actor.
        EXPECT_EQ(applied, (std::vector<std::vector<u32>>{{actor, static_cast<u32>(c.amount), 22, 0xEE4}}))
            << c.a << "+" << c.b;
    }
    // A cap past a halfword is compared whole: 250 stays, halved to 125.
    Forget();
    Plant32(0x022EEEDC, 0x10000);
    Put16(data + kDataBonusMax, 150);
    Put16(data + kDataBaseMax, 100);
    Plant32(kFactorVar, 0x80);
    CallChanging(TileEffectPointsCut_routine, {stepper, actor}, {});
    EXPECT_EQ(applied, (std::vector<std::vector<u32>>{{actor, 125, 22, 0xEE4}}));
    // The actor's kind byte 13 refuses: its name and the message, no record.
    Forget();
    Put8(data + kDataKindBytes + 1, 13);
    Call(TileEffectPointsCut_routine, {stepper, actor});
    EXPECT_TRUE(applied.empty());
    ExpectCallsTo(EntityBytes5ECompare_routine, {{actor, 13}}); // (the actor, the refusing byte)
    EXPECT_EQ(SlotName(0), ActorName(4)) << "the actor named into slot 0";
    EXPECT_EQ(Lines(), (std::vector<Line>{{actor, Text(0x022EEEE8)}}));
    Forget();
    CallChanging(TileEffectPointsCut_routine, {stepper, 0}, {}); // no actor: nothing changes
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(SideEffectsTest, RecordThenStatusUnlessListed) {
    Plant32(Peek32(actor + kEntData) + kDataRecordKey, 0x4B455931);
    Put16(kAmountVar, 0xFF10); // the amount is a signed halfword: -240, its high byte no sign of the low
    for (u32 listed : {0u, 1u}) {
        Forget();
        if (listed) KeyListed(actor);
        // The record and the status are applied by doubles: nothing stored here.
        CallChanging(TileEffectRecordAndStatus_routine, {stepper, actor}, {});
        EXPECT_EQ(applied, (std::vector<std::vector<u32>>{{actor, 0xFFFFFF10, 21, 620}}));
        const auto bf = CallsTo(kStatusBF);
        ASSERT_EQ(bf.size(), listed ? 0u : 1u);
        if (!listed) {
            EXPECT_EQ(bf[0].r0, stepper);
            EXPECT_EQ(bf[0].r1, actor);
            EXPECT_EQ(bf[0].r2, 1u);
            EXPECT_EQ(bf[0].r3, 0u);
        }
    }
    Forget();
    CallChanging(TileEffectRecordAndStatus_routine, {stepper, 0}, {}); // no actor: nothing changes
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(SideEffectsTest, RandomKindOnTheActorAlone) {
    SetMs32(kMsWord1A238, 12);
    Put8(ActorData(0) + kDataDirection, 0);
    Call(TileEffectRandomKind_routine, {object, stepper, actor, Tile(kX, kY)}, {kPos});
    // Kind 8's effect shown at the position, turning the stepper once; then
    // its status on the actor alone, without a wait.
    EXPECT_EQ(tileEffects, (std::vector<std::vector<u32>>{{8, kX * 24 + 12, kY * 24 + 16}}));
    EXPECT_EQ(Peek8(ActorData(0) + kDataDirection), 7u);
    EXPECT_EQ(Peek8(data + kDataStatusD0), 2u);
    EXPECT_EQ(Ms32(kMsWord1A238), 12u) << "no wait for the effects";
    EXPECT_EQ(Peek32(object + kEntKind), kKindObject2) << "kind 23's object stays";

    // Kind 5 through kind 23 skips the drop's reveal sequence.
    Forget();
    OnlyKind(5);
    Call(TileEffectRandomKind_routine, {object, stepper, actor, Tile(kX, kY)}, {kPos});
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(ObjectKind(object), 23u);
    EXPECT_EQ(CallsTo(kRemove).size(), 1u);

    Forget();
    PlantDraws({});
    fentest::MemoryWatch watch = WatchMemory();
    Call(TileEffectRandomKind_routine, {object, stepper, 0, Tile(kX, kY)}, {kPos});
    watch.ExpectUnchanged();
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no draw without an actor";
    EXPECT_EQ(DrawsMade(), 0u);
}

TEST_F(SideEffectsTest, RandomKindOnTheWholeSide) {
    Put8(kSideTable + 8, 1);
    const u32 b = PutActor(7), c = PutActor(1), d = PutActor(9), gone = PutActor(10);
    Free(gone);
    const u32 third[] = {c, b, 0, actor, gone};
    for (u32 i = 0; i < 5; i++) Plant32(Ms(kMsThirdListPtrs) + 4 * i, third[i]);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 19, d); // the list's last slot
    Put8(ActorData(4) + kDataSide + 1, 1);     // the byte past the side is not the side
    const std::vector<u32> want = {actor, b, d};
    for (u32 i = 0; i < 3; i++) {
        Put16(want[i] + kEntTileX, kX + i);
        Put16(want[i] + kEntTileY, kY);
    }
    // Each target's effect, then its wait: at the i-th wait the first i + 1
    // targets have the status, the others not yet.
    std::vector<std::vector<u32>> atWait;
    Ov29Fake(kSettle, [&](u32*) {
        std::vector<u32> statuses;
        for (u32 e : want) statuses.push_back(Peek8(Peek32(e + kEntData) + kDataStatusD0));
        atWait.push_back(statuses);
    });
    Ov29Through(TileObjectEffect_routine.address, &TileObjectEffect); // recorded: each target's call record
    Call(TileEffectRandomKind_routine, {object, stepper, actor, Tile(kX, kY)}, {kPos});
    // (object, stepper, target, tile; position, kind, from kind 23)
    ExpectCallsTo(TileObjectEffect_routine, {{object, stepper, actor, Tile(kX, kY), kPos, 8, 1},
                                             {object, stepper, b, Tile(kX, kY), kPos, 8, 1},
                                             {object, stepper, d, Tile(kX, kY), kPos, 8, 1}});
    std::vector<std::vector<u32>> shownAt;
    for (u32 i = 0; i < 3; i++) shownAt.push_back({8, (kX + i) * 24 + 12, kY * 24 + 16});
    EXPECT_EQ(tileEffects, shownAt) << "the kind shown at each target of the stepper's side";
    EXPECT_EQ(atWait, (std::vector<std::vector<u32>>{{2, 0, 0}, {2, 2, 0}, {2, 2, 2}}));
    EXPECT_EQ(Peek8(ActorData(1) + kDataStatusD0), 0u) << "the other side is spared";
    EXPECT_EQ(Peek8(ActorData(0) + kDataStatusD0), 0u) << "and so is the stepper";
}

TEST_F(SideEffectsTest, GroupSpawnsAndMarksTheSecondList) {
    // Second list: slot 0 = actor (slot 4, +0xFD set already), 1 byte 9 = 1,
    // 2 byte BC = 7, 3 has status 250, 4 accepts.
    const u32 e4 = PutActor(19); // the second list's last slot accepts
    PutActor(5), PutActor(6), PutActor(7);
    Put8(ActorData(5) + kDataKeep, 1);
    Put8(ActorData(6) + kDataByteBC, 7);
    Put8(ActorData(7) + kDataStatus, 250);
    Put8(data + kDataFlagFD, 1);
    // The spawns: kind 500 from the main list, direction d one step of
    // (d + 1, d + 1) away onto an open tile.
    Put16(Ms(kMsIdList) + 6, 500);
    Put16(Ms(kMsIdList) + 2, 1);
    SetMs32(kMsIdListCount, 1);
    Plant32(0x022E7E50, 1);
    Plant32(0x022EF5D4, kSteps);
    for (u32 d = 0; d < 8; d++) {
        Put16(kSteps + 4 * d, d + 1);
        Put16(kSteps + 4 * d + 2, d + 1);
        Open(kX + d + 1, kY + d + 1);
    }
    PlantDraws({{3, 1}});
    Call(TileEffectSpawnGroup_routine, {stepper, kPos});
    EXPECT_EQ(CallsTo(kSpawn).size(), 3u);
    EXPECT_EQ(Spawned(500).size(), 3u);
    EXPECT_EQ(sounds, std::vector<u32>{0xF148}) << "the sound at the position near the view";
    for (u32 slot : {5u, 6u, 7u}) EXPECT_EQ(Peek8(ActorData(slot) + kDataFlagFD), 0u) << slot;
    EXPECT_EQ(Peek8(Peek32(e4 + kEntData) + kDataFlagFD), 1u);
    u32 newcomers = 0;
    for (u32 slot = 8; slot < kActorSlots; slot++)
        if (Actor(slot) != e4 && Peek32(Actor(slot) + kEntKind) == kKindActor) {
            newcomers++;
            EXPECT_EQ(Peek8(ActorData(slot) + kDataFlagFD), 1u) << "the spawned are marked too: " << slot;
        }
    EXPECT_EQ(newcomers, 3u);
    EXPECT_EQ(Lines().back(), (Line{stepper, 0xABCD}));

    // Nobody marked: 3696, also when entities were spawned; no sound without
    // spawns (every tile taken).
    Forget();
    for (u32 d = 0; d < 8; d++) Plant32(Tile(kX + d + 1, kY + d + 1) + kTrOccupant, actor);
    // The word after the second list, the third list's first, names one that
    // would accept: the second list's sixteen slots alone are marked.
    const u32 third = PutActor(3);
    Put8(ActorData(3) + kDataFlagFD, 0);
    Plant32(Ms(kMsThirdListPtrs), third);
    fentest::MemoryWatch watch = WatchMemory();
    Call(TileEffectSpawnGroup_routine, {stepper, kPos});
    {
        // Nothing spawned, nobody left to mark: the message alone.
        watch.ExpectChanges(MessageAsLeft(watch));
    }
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, 3696}}));
}

} // namespace
} // namespace side_effects_test
