// Kinds 4, 5 and 32 and the spawner: the object shown as kind 32 while an
// actor drops and back to 5 after, the leader branch that ends the mode,
// the spawner's directions, excluded kinds and failed checks, and kind 4's
// tries and messages.
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tiles/object_effects/tests/tile_obj_effects_fixture.h"

namespace spawn_effects_test {
namespace {
using namespace tile_obj_effects_fixture;

constexpr u32 kAmountVar = 0x021BF410, kSteps = 0x021BF420;
constexpr u32 kExcluded = 1000; // the spawner's K

class SpawnEffectsTest : public TileObjEffectsFixture {
protected:
    void SetUp() override {
        TileObjEffectsFixture::SetUp();
        Plant32(0x022E0430, kModeStatePointerWord);
        Plant32(0x022EE988, kAmountVar);
        Put16(kAmountVar, 45);
        Plant32(0x022EEA28, 0xA28);
        Plant32(0x022EF148, 0xF148);
        // Direction steps: d -> (d + 1, d + 1), each onto an open tile.
        Plant32(0x022EF5D4, kSteps);
        for (u32 d = 0; d < 8; d++) {
            Put16(kSteps + 4 * d, d + 1);
            Put16(kSteps + 4 * d + 2, d + 1);
            Open(kX + d + 1, kY + d + 1);
        }
        actor = PutActor(6);
        data = ActorData(6);
        object = PutObject(3, kX, kY, 5);
        UseRealSpawns();
        UseRemoval();
    }
    // The main list: entries of ids with cumulative weights 1, 2, 3 ... in
    // column 0, drawn below 11: a draw of k + 1 (or 0 for the first) picks
    // entry k.
    void IdList(const std::vector<u32>& ids) {
        for (u32 k = 0; k < ids.size(); k++) {
            const u32 e = Ms(kMsIdList) + 8 * k;
            Put16(e + 6, ids[k]);
            Put16(e + 2, k + 1);
        }
        SetMs32(kMsIdListCount, static_cast<u32>(ids.size()));
        Plant32(0x022E7E50, 11);
    }
    u32 actor = 0, data = 0, object = 0;
};

TEST_F(SpawnEffectsTest, KindChangeRedrawsForAnyEntity) {
    // The kind byte of a kind-2 object alone (a value of every bit pattern's
    // low byte); nothing of a kind-3 record; nothing without an entity.
    CallChanging(SetTileObjectKindRedraw_routine, {Tile(kX, kY), 0x1A5},
                 {fentest::At8(Peek32(object + kEntData) + kTodKind, 0xA5)});
    EXPECT_EQ(CallsTo(kDrawView).size(), 1u);
    const u32 item = Kind3(0), itemData = kScratch + 0x300;
    Plant32(item + kEntKind, kKindObject3);
    Plant32(item + kEntData, itemData);
    Put8(itemData, 0x55);
    Plant32(Tile(1, 1) + kTrObject, item);
    CallChanging(SetTileObjectKindRedraw_routine, {Tile(1, 1), 21}, {});
    EXPECT_EQ(CallsTo(kDrawView).size(), 2u);
    CallChanging(SetTileObjectKindRedraw_routine, {Tile(2, 1), 21}, {});
    EXPECT_EQ(CallsTo(kDrawView).size(), 2u) << "nothing there";
}

TEST_F(SpawnEffectsTest, DropShowsKind32WhileTheActorLeaves) {
    struct Case {
        u32 side, flag;
        bool shown;
        u32 kindDuring;
    };
    u32 kindAtRemoval = 0; // outlives the double, which stays installed after the loop
    for (const Case& c : {Case{0, 0, true, 32}, Case{1, 0, true, 32}, Case{0, 0, false, 5}, Case{0, 1, true, 5}}) {
        Forget();
        Plant32(actor + kEntKind, kKindActor); // back after the last drop's removal
        Put8(actor + kEntActive, 1);
        hidden.clear();
        if (!c.shown) hidden.insert(actor);
        Put8(data + kDataSide, c.side);
        PutObject(3, kX, kY, 5);
        kindAtRemoval = 0;
        Ov29Through(kRemove, &RemoveEntityFromGrid, [&](u32*) { kindAtRemoval = ObjectKind(object); });
        Call(TileEffectDropEntity_routine, {stepper, actor, Tile(kX, kY), 0x100 | c.flag});
        EXPECT_EQ(kindAtRemoval, c.kindDuring) << c.side << c.flag << c.shown;
        EXPECT_EQ(ObjectKind(object), 5u) << "back to kind 5";
        // The reveal: the drop's sound and 30 frames.
        const bool sequence = c.flag == 0 && c.shown;
        EXPECT_EQ(sounds, sequence ? std::vector<u32>{776} : std::vector<u32>{});
        ExpectCallsTo(kSound,
                      sequence ? std::vector<fentest::ArgList>{{actor, 776}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(frames, sequence ? 30u : 0u);
        EXPECT_EQ(SlotName(0), ActorName(6)) << "the actor named into slot 0";
        // Said about the stepper: by id for a party actor, else when either is seen.
        EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EE990)}}));
        const auto removed = CallsTo(kRemove);
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_EQ(removed[0].r0, actor);
        EXPECT_EQ(removed[0].r1, 596u);
        EXPECT_EQ(removed[0].r2, stepper);
        EXPECT_EQ(Peek32(actor + kEntKind), kKindFree) << "taken off the grid";
    }
    // Neither seen: the other side's drop goes untold.
    Forget();
    hidden = {stepper, actor};
    Put8(data + kDataSide, 1);
    Call(TileEffectDropEntity_routine, {stepper, actor, Tile(kX, kY), 0});
    EXPECT_TRUE(Lines().empty());
    ExpectCallsTo(kRemove, {{actor, 596, stepper}}); // told or not, the same removal
}

TEST_F(SpawnEffectsTest, DropOfALeader) {
    Put8(data + kDataLeader, 1);
    // Mode check 2 (run kind 2, floors equal): only a message.
    SetMs8(kMsRunKind, 2);
    SetMs8(kMsFloor, 4);
    SetMs8(kMsFloorCompare, 4);
    Call(TileEffectDropEntity_routine, {stepper, actor, Tile(kX, kY), 0});
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EE98C)}}));
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(CallsTo(kRemove).empty());
    EXPECT_EQ(Ms8(6), 0u);
    EXPECT_EQ(ObjectKind(object), 5u);
    // Otherwise the leader's drop ends the mode, and the object stays kind 32.
    Forget();
    SetMs8(kMsRunKind, 0);
    SetMs8(kMsGridKind, 7);
    Put16(kAmountVar, 0xFED3); // the record's amount is a signed halfword, past a byte
    // The two flags beside bytes of their own: each is set as a byte.
    PlantBytes(data + 0x171, {0x61, 0, 0x62, 0, 0x63});
    {
        ov29watch::MemoryRecordWatch watch(*nds, {{data, kDataBytes}});
        Call(TileEffectDropEntity_routine, {stepper, actor, Tile(kX, kY), 0});
        watch.ExpectChanges({fentest::At8(data + 0x172, 1), fentest::At8(data + 0x174, 1)});
    }
    EXPECT_EQ(Peek8(data + 0x172), 1u);
    EXPECT_EQ(Peek8(data + 0x174), 1u);
    EXPECT_EQ(frames, 30u + 40u) << "the reveal's frames, then the leader's";
    EXPECT_EQ(applied, (std::vector<std::vector<u32>>{{actor, 0xFFFFFED3, 17, 596}})) << "-301, sign-extended";
    EXPECT_EQ(Ms8(6), 2u);
    EXPECT_EQ(ObjectKind(object), 32u);
    EXPECT_TRUE(CallsTo(kRemove).empty());
}

TEST_F(SpawnEffectsTest, DropNeedsAnActorAndAGridThatAllowsIt) {
    fentest::MemoryWatch none = WatchMemory();
    Call(TileEffectDropEntity_routine, {stepper, 0, Tile(kX, kY), 0});
    none.ExpectUnchanged(); // no actor: no call, no store
    EXPECT_TRUE(fentest::callLog.calls.empty());
    SetMs8(kMsGridKind, 0x9A); // a grid kind past a byte's sign: its own table entry
    GridByte(0);
    Call(TileEffectDropEntity_routine, {stepper, actor, Tile(kX, kY), 0});
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EE984)}}));
    EXPECT_TRUE(CallsTo(kRemove).empty());
    EXPECT_EQ(ObjectKind(object), 5u);
}

TEST_F(SpawnEffectsTest, SpawnerDirectionsAndSkippedKinds) {
    // Ids 500 (spawns), 1000 (K: excluded), 151 (the check fails), 501 (the
    // spawner refuses), 1001 (spawns); 1002, 1003 (K + 2, K + 3), 380, 460
    // and 461 (excluded).
    IdList({500, kExcluded, 151, 501, 1002, 1003, 380, 460, 461, 1001});
    std::vector<std::vector<u8>> records;
    Ov29Through(kSpawn, &SpawnEntityAt, [&](u32* r) {
        EXPECT_EQ(r[1], 1u) << "a quiet spawn";
        records.push_back(Bytes(r[0], 16));
    });
    // Someone stands where 501 would go: the spawn refuses it.
    Plant32(Tile(kX + 1, kY + 1) + kTrOccupant, actor);
    // Start direction 6; entries 0 (500), 1, 2, 3, 9 in turn.
    PlantDraws({{8, 6}, {11, 0}, {11, 2}, {11, 3}, {11, 4}, {11, 10}});
    const u32 spawned = Call(SpawnRandomEntitiesAround_routine, {0xDEAD, kPos, 5}).r0;
    EXPECT_EQ(DrawsMade(), 6u) << "the direction and one pick per try";
    EXPECT_EQ(spawned, 2u) << "500 and 1001";
    ASSERT_EQ(records.size(), 3u) << "500, 501, 1001 reach the spawner";
    auto rec = [](const std::vector<u8>& b, u32 at) {
        return static_cast<s32>(static_cast<s16>(b[at] | b[at + 1] << 8));
    };
    // 500 at direction 6; 1000 skipped without turning; 151 fails at 7; 501 at 0 (d & 7).
    EXPECT_EQ(rec(records[0], 0), 500);
    EXPECT_EQ(rec(records[0], 10), static_cast<s32>(kX) + 7);
    EXPECT_EQ(rec(records[0], 12), static_cast<s32>(kY) + 7);
    EXPECT_EQ(rec(records[1], 0), 501);
    EXPECT_EQ(rec(records[1], 10), static_cast<s32>(kX) + 1);
    EXPECT_EQ(rec(records[1], 12), static_cast<s32>(kY) + 1);
    EXPECT_EQ(rec(records[2], 0), 1001);
    EXPECT_EQ(rec(records[2], 10), static_cast<s32>(kX) + 2) << "the next direction after 501";
    using Tiles = std::vector<std::pair<u32, u32>>;
    EXPECT_EQ(Spawned(500), (Tiles{{kX + 7, kY + 7}}));
    EXPECT_EQ(Spawned(1001), (Tiles{{kX + 2, kY + 2}}));
    EXPECT_TRUE(Spawned(501).empty()) << "its tile taken";
    for (const auto& b : records) {
        EXPECT_EQ(b[2], 0u);
        EXPECT_EQ(rec(b, 4) | rec(b, 6) | rec(b, 8), 0);
        EXPECT_EQ(b[14], 0u);
    }
    // Kinds K + 2, K + 3, 380, 460 and 461 are never spawned.
    records.clear();
    PlantDraws({{8, 0}, {11, 5}, {11, 6}, {11, 7}, {11, 8}, {11, 9}});
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SpawnRandomEntitiesAround_routine, {0, kPos, 5}).r0, 0u);
        watch.ExpectChanges(MessageAsLeft(watch));
    }
    EXPECT_TRUE(records.empty());
    // No tries, or a negative number (the count is signed): only the direction draw.
    for (const u32 tries : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(tries);
        PlantDraws({});
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SpawnRandomEntitiesAround_routine, {0, kPos, tries}).r0, 0u);
            watch.ExpectChanges(MessageAsLeft(watch));
        }
        EXPECT_EQ(DrawsMade(), 1u);
    }
}

TEST_F(SpawnEffectsTest, Kind4TriesTwoToFourTimes) {
    IdList({500});
    for (u32 n : {0u, 2u}) {
        Forget();
        for (u32 slot = kPartySlots; slot < kActorSlots; slot++)
            if (slot != 6) Plant32(Actor(slot) + kEntKind, kKindFree);
        for (u32 d = 0; d < 8; d++) Open(kX + d + 1, kY + d + 1);
        PlantDraws({{3, n}});
        Call(TileEffectSpawnNear_routine, {stepper, kPos});
        EXPECT_EQ(CallsTo(kSpawn).size(), n + 2);
        EXPECT_EQ(Spawned(500).size(), n + 2) << "each on a tile of its own";
        EXPECT_EQ(sounds, std::vector<u32>{0xA28}) << "the sound at the position near the view";
        EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EEA2C)}}));
    }
    // None spawned (every tile taken): the sound still plays, the "nothing" text.
    Forget();
    for (u32 d = 0; d < 8; d++) Plant32(Tile(kX + d + 1, kY + d + 1) + kTrOccupant, actor);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(TileEffectSpawnNear_routine, {stepper, kPos});
        watch.ExpectChanges(MessageAsLeft(watch));
    }
    EXPECT_EQ(sounds, std::vector<u32>{0xA28});
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EEA24)}}));
    // Away from the view no sound is heard.
    Forget();
    ViewAt(kX + 9, kY);
    Call(TileEffectSpawnNear_routine, {stepper, kPos});
    EXPECT_TRUE(sounds.empty());
    ViewAt(kX, kY);
    // A grid kind without spawns (past a byte's sign): the draw first, then only the message.
    Forget();
    SetMs8(kMsGridKind, 0x9A);
    GridByte(0);
    PlantDraws({{3, 2}});
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(TileEffectSpawnNear_routine, {stepper, kPos});
        watch.ExpectChanges(MessageAsLeft(watch));
    }
    EXPECT_EQ(DrawsMade(), 1u) << "the count drawn below 3";
    EXPECT_TRUE(CallsTo(kSpawn).empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EEA24)}}));
}

} // namespace
} // namespace spawn_effects_test
