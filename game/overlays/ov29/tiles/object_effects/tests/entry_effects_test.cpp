// Kinds 15, 18 and 22: the entry drawn among those with a count, the floor
// items of the square or the room with its border turned into entities, and
// the held item thrown to the tile in front after the swing.
#include <algorithm>
#include <cmath>

#include "game/overlays/ov29/tiles/object_effects/tests/tile_obj_effects_fixture.h"

#include "game/overlays/ov29/tests/sprite_queue.h"

namespace entry_effects_test {
namespace {
using namespace tile_obj_effects_fixture;
using fentest::MemoryWatch;

constexpr u32 kItemData = 0x021BF300, kStepsX = 0x021BFA00, kStepsY = 0x021BFA40;
constexpr u32 kStateCell = 0x021BF500, kState = 0x021BF000, kItems = 0x021BE000, kRoster = 0x021BF540;
constexpr u32 kRecsRoutine = 0x021BF560; // behind GameRecsCall's word
constexpr u32 kThrowList = 0x021BFA80, kSine = 0x021B8000, kClassTable = 0x021B9000, kTemplate = 0x021B9400,
              kFlips = 0x021B9410, kLooks = 0x021B9420, kQueueCell = 0x021B9430, kSpriteQueue = 0x021B9500,
              kHeads = 0x021B9600, kEntries = 0x021B9A00;

class EntryEffectsTest : public TileObjEffectsFixture {
protected:
    void SetUp() override {
        TileObjEffectsFixture::SetUp();
        // The floor object's removal and the party's redraw for real,
        // recorded: the records go on to the roster routine behind
        // GameRecsCall's word (recorded). ScatterRecordsToTiles (user,
        // position, record; stacked count, offset list, gate) runs for real,
        // recorded; its flight needs UseFlight.
        Ov29Through(kPairOp, &TileEntityPairOp);
        Ov29Through(kRedrawParty, &RedrawAfterPartyChange);
        Plant32(0x0200F38C, kRecsRoutine);
        Spy(kRecsRoutine);
        Ov29Through(kScatter, &ScatterRecordsToTiles);
        UseRealSpawns();
        actor = PutActor(2);
        data = ActorData(2);
        Put16(actor + kEntTileX, kX);
        Put16(actor + kEntTileY, kY);
    }
    void Entry(u32 i, u32 flags, u32 id, u32 count) {
        const u32 e = data + kDataObjects + 8 * i;
        Put8(e, flags);
        Put16(e + 4, id);
        Put8(e + 6, count);
    }
    // The flight of a thrown record: the sine, the tile objects of every
    // grid kind's class 0, the overview map not loaded (its repaint paints
    // nothing) and the sprite queue over its words, emptied when full.
    void UseFlight() {
        Plant32(0x02001978, kSine);
        Plant32(0x0200197C, 0x3FF);
        for (u32 k = 0; k < 1024; k++)
            Put16(kSine + 2 * k,
                  static_cast<u32>(static_cast<s32>(std::lround(4096 * std::sin(2 * M_PI * k / 4096)))));
        Plant32(0x022E03AC, kClassTable);
        Fill(kClassTable, 0x400, 0);
        UseOverviewWithoutGlyphs();
        ov29test::PlantSpriteQueue(
            *nds, {kMsViewX, kTemplate, kFlips, kLooks, 0xFFFF000F, kQueueCell, kSpriteQueue, kHeads, kEntries});
        // The palette veneer's ROM routine: palette 0.
        Fake(PlantPool(0x0200D204, 4), [](u32*) { return 0u; });
    }
    u32 Count(u32 i) { return Peek8(data + kDataObjects + 8 * i + 6); }
    // A floor item in pool slot k at (x, y), its data byte 0 as given.
    void Item(u32 k, u32 x, u32 y, u32 byte0 = 0) {
        const u32 e = Kind3(k);
        Plant32(e + kEntKind, kKindObject3);
        Plant32(e + kEntData, kItemData + 8 * k);
        Put8(kItemData + 8 * k, byte0);
        Plant32(Tile(x, y) + kTrObject, e);
    }
    u32 actor = 0, data = 0;
};

TEST_F(EntryEffectsTest, ClearEntryDrawsAmongThoseWithACount) {
    PlantDistinct(data + kDataObjects, 8 * 5, 0x61); // a count's neighbours of their own
    Entry(0, 1, 0x111, 3);
    Entry(1, 0, 0x222, 5); // not in use
    Entry(2, 1, 0x333, 0); // no count
    Entry(3, 3, 0x444, 1); // joined to entry 2
    PlantDraws({{2, 1}});
    // In the actor's data block: the drawn entry's count cleared; entry 3's
    // group breaks up now that a member has no count (it no longer joins
    // entry 2): the chain message about the actor, then the clear about the
    // stepper.
    // The chain message's own group update of the entries' state halfwords
    // its tests see.
    const auto expectData = [this](MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        std::vector<std::pair<u32, u32>> states;
        for (u32 i = 0; i < 4; i++)
            states.push_back({data + kDataObjects + 8 * i + 2, data + kDataObjects + 8 * i + 4});
        watch.ExpectChangesWithin({{data, data + kDataBytes}}, rows + watch.AsLeftWithin(states));
    };
    {
        MemoryWatch watch = WatchMemory();
        Call(TileEffectClearEntry_routine, {stepper, actor});
        expectData(watch,
                   {fentest::At8(data + kDataObjects + 8 * 3 + 6, 0), fentest::At8(data + kDataObjects + 8 * 3, 1)});
    }
    EXPECT_EQ(DrawsMade(), 1u);
    EXPECT_EQ(NumberWord(0), 0x444u) << "the entry's id as message argument 0";
    EXPECT_EQ(Lines(), (std::vector<Line>{{actor, 0xA5E4}, {stepper, Text(0x022EEB10)}}));

    // A single entry keeps its group message to itself.
    Forget();
    Entry(3, 1, 0x444, 1);
    PlantDraws({{2, 0}});
    {
        MemoryWatch watch = WatchMemory();
        Call(TileEffectClearEntry_routine, {stepper, actor});
        expectData(watch, {fentest::At8(data + kDataObjects + 6, 0)});
    }
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EEB10)}}));

    // No entry with a count: the bytes past the fourth, however they look,
    // are no fifth entry.
    Forget();
    Entry(3, 1, 0x444, 0);
    Entry(4, 1, 0x555, 2);
    PlantDraws({});
    {
        MemoryWatch watch = WatchMemory();
        Call(TileEffectClearEntry_routine, {stepper, actor});
        expectData(watch, {});
    }
    EXPECT_EQ(DrawsMade(), 0u);
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EEB14)}}));

    Forget();
    Call(TileEffectClearEntry_routine, {stepper, 0});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no message without an actor";
    EXPECT_TRUE(Lines().empty());
}

TEST_F(EntryEffectsTest, ItemsOfTheSquareBecomeEntities) {
    Put8(Tile(kX, kY) + kTrRoom, kTrNoRoom);
    // The items lie on open floor, where kind 500 may stand.
    for (const auto& [x, y] : std::vector<std::pair<u32, u32>>{
             {kX - 2, kY - 2}, {kX + 2, kY + 2}, {kX + 3, kY}, {kX, kY + 1}, {kX - 1, kY}})
        Open(x, y);
    Item(0, kX - 2, kY - 2);
    Item(1, kX + 2, kY + 2);
    Item(2, kX + 3, kY);       // outside the 5 x 5 square
    Item(3, kX, kY + 1, 0x02); // protected
    Item(4, kX - 1, kY, 0xFD); // other bits do not protect
    std::vector<std::pair<u32, u32>> spawnedAt, pairs;
    Ov29Through(kSpawn, &SpawnEntityAt, [&](u32* r) {
        EXPECT_EQ(r[1], 1u);
        EXPECT_EQ(Peek16(r[0]), 500u);
        spawnedAt.push_back({Peek16(r[0] + 10), Peek16(r[0] + 12)});
    });
    Ov29Through(kPairOp, &TileEntityPairOp, [&](u32* r) {
        EXPECT_EQ(r[1], 0u);
        pairs.push_back({Peek16(r[0]), Peek16(r[0] + 2)});
    });
    // Ids from the main list, drawn below 3: 151 fails the check, then 500.
    const u32 e0 = Ms(kMsIdList), e1 = e0 + 8;
    Put16(e0 + 6, 151);
    Put16(e0 + 2, 1);
    Put16(e1 + 6, 500);
    Put16(e1 + 2, 2);
    SetMs32(kMsIdListCount, 2);
    Plant32(0x022E7E50, 3);
    PlantDraws({{3, 0}, {3, 2}, {3, 1}, {3, 2}, {3, 0}, {3, 2}});
    Call(TileEffectItemsToEntities_routine, {stepper, kPos});
    const std::vector<std::pair<u32, u32>> want = {{kX - 2, kY - 2}, {kX - 1, kY}, {kX + 2, kY + 2}};
    EXPECT_EQ(spawnedAt, want) << "row by row, left to right";
    EXPECT_EQ(Spawned(500), want) << "an entity of kind 500 on each item's tile";
    EXPECT_EQ(pairs, want);
    // The spawn record at the bottom of the routine's frame (nine saved
    // registers, then 24 bytes); the pair taken from its position field.
    const u32 record = kStackTop - 36 - 24;
    ExpectCallsTo(kSpawn, {{record, 1}, {record, 1}, {record, 1}});
    ExpectCallsTo(kPairOp, {{record + 10, 0}, {record + 10, 0}, {record + 10, 0}});
    for (const auto& [x, y] : want) EXPECT_EQ(Peek32(Tile(x, y) + kTrObject), 0u) << "the item off its tile";
    EXPECT_NE(Peek32(Tile(kX, kY + 1) + kTrObject), 0u) << "the protected item stays";
    // Each tile repainted twice: the newcomer's arrival, then the item's removal.
    std::vector<std::pair<u32, u32>> drawn, twice;
    for (const auto& c : CallsTo(kDrawTiles)) drawn.push_back({c.r0, c.r1});
    for (const auto& t : want) twice.insert(twice.end(), {t, t});
    EXPECT_EQ(drawn, twice);
    EXPECT_EQ(DrawsMade(), 6u) << "two picks per item";
    EXPECT_EQ(CallsTo(kEvenId).size(), 3u) << "one first id per item";
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EED24)}}));
}

TEST_F(EntryEffectsTest, ItemsOfTheRoomWithItsBorder) {
    Put8(Tile(kX, kY) + kTrRoom, 2);
    const u32 room = Ms(0xEEE8) + 2 * 28;
    Put16(room + 2, 20); // left
    Put16(room + 4, 3);  // top
    Put16(room + 6, 25); // right
    Put16(room + 8, 5);  // bottom
    Item(0, 19, 2);      // the border's corner
    Item(1, 26, 6);
    Item(2, 27, 6); // beyond the border
    Item(3, 21, 1);
    SetMs8(0x790, 1); // ids from the even test, not the list
    // Someone stands on both items' tiles: neither spawn takes place.
    for (const auto& [x, y] : std::vector<std::pair<u32, u32>>{{19, 2}, {26, 6}}) {
        Open(x, y);
        Plant32(Tile(x, y) + kTrOccupant, actor);
    }
    Item(0, 19, 2);
    Item(1, 26, 6);
    Call(TileEffectItemsToEntities_routine, {stepper, kPos});
    ExpectCallsTo(kDrawTiles, {{19, 2}, {26, 6}});
    EXPECT_EQ(CallsTo(kEvenId).size(), 4u) << "the first id and one try per item";
    EXPECT_EQ(CallsTo(kSpawn).size(), 2u) << "id 77 passes the check";
    EXPECT_TRUE(Spawned(77).empty());
    EXPECT_TRUE(CallsTo(kPairOp).empty()) << "nothing spawned";
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EED28)}}));
}

// Off the grid (the default tile, no room) the square's bounds are signed
// halfwords: at -1 it still reaches the first rows or columns; far off, on
// either side, it reaches none, where a byte's read of the position would.
TEST_F(EntryEffectsTest, ASquareOffTheGridReachesItsFirstRowsSigned) {
    using Tiles = std::vector<std::pair<u32, u32>>;
    struct Row {
        s16 x, y;
        Tiles spawned;
    };
    const Row rows[] = {
        {kX, -1, {{kX, 1}}}, {-1, kY, {{1, kY}}}, {kX, -0x100, {}},
        {-0x100, kY, {}},    {kX, 0x102, {}}, // past the grid's far side: a byte's read would start at 2
        {0x102, kY, {}},
    };
    Put8(kDefaultTile + kTrRoom, kTrNoRoom);
    SetMs8(0x790, 1); // ids from the even test: 77 passes the check
    // The items stay for the rows that follow: a later row that reached
    // (kX, 2) or (2, kY) would take them.
    const Tiles items = {{kX, 1}, {kX, 2}, {1, kY}, {2, kY}};
    u32 k = 1;
    for (const auto& [x, y] : items) {
        Open(x, y);
        Item(k++, x, y);
    }
    Tiles spawned;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "position " << row.x << ", " << row.y);
        Forget();
        Put16(kPos, static_cast<u16>(row.x));
        Put16(kPos + 2, static_cast<u16>(row.y));
        Call(TileEffectItemsToEntities_routine, {stepper, kPos});
        // The newcomer's arrival repaints its tile, then the item's removal.
        std::vector<fentest::ArgList> drawn;
        for (const auto& [x, y] : row.spawned) drawn.insert(drawn.end(), 2, {x, y});
        ExpectCallsTo(kDrawTiles, drawn);
        spawned.insert(spawned.end(), row.spawned.begin(), row.spawned.end());
        EXPECT_EQ(Spawned(77), spawned) << "one item's tile inside the square, the next one past it";
        for (const auto& t : items) {
            const bool taken = std::find(spawned.begin(), spawned.end(), t) != spawned.end();
            EXPECT_EQ(Peek32(Tile(t.first, t.second) + kTrObject) == 0, taken) << t.first << ", " << t.second;
        }
        EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(row.spawned.empty() ? 0x022EED28 : 0x022EED24)}}));
    }
}

TEST_F(EntryEffectsTest, ItemsStayWhenNoIdPassesOrTheGridRefuses) {
    Put8(Tile(kX, kY) + kTrRoom, kTrNoRoom);
    Item(0, kX, kY - 1);
    SetMs8(0x790, 1);
    // The even test's two ids are both 151, which the check refuses.
    Plant32(0x022F7404, 151);
    Plant32(0x022F7408, 151);
    {
        // No id passes: the items stay, the message alone.
        fentest::MemoryWatch watch = WatchMemory();
        Call(TileEffectItemsToEntities_routine, {stepper, kPos});
        watch.ExpectChanges(MessageAsLeft(watch));
    }
    EXPECT_EQ(CallsTo(kEvenId).size(), 101u) << "the first id, 100 tries";
    EXPECT_TRUE(CallsTo(kSpawn).empty());
    EXPECT_EQ(CallsTo(kDrawTiles).size(), 1u) << "redrawn all the same";
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EED28)}}));

    Forget();
    SetMs8(kMsGridKind, 0x9A); // a grid kind past a byte's sign: its own table entry
    GridByte(0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(TileEffectItemsToEntities_routine, {stepper, kPos});
    watch.ExpectChanges(MessageAsLeft(watch));
    EXPECT_TRUE(CallsTo(kEvenId).empty());
    EXPECT_EQ(Lines(), (std::vector<Line>{{stepper, Text(0x022EED20)}}));
}

TEST_F(EntryEffectsTest, ThrowHeldToTheTileInFront) {
    Plant32(0x0200D30C, kStateCell);
    Plant32(kStateCell, kState);
    Plant32(kState + 900, kItems);
    Fill(kItems, 300, 0);
    Plant32(0x020582EC, kRoster);
    Spy(kRoster);
    Plant32(0x022EEE40, 0xE40);
    Plant32(0x022EEE44, kStepsX);
    Plant32(0x022EEE48, kStepsY);
    // The throw's offset list: the target tile alone.
    Plant32(0x022EEE4C, kThrowList);
    PlantBytes(kThrowList, {0, 0, 0, 0, 99, 0, 0, 0});
    Open(kX + 3, kY - 3);
    UseFlight();
    for (u32 d = 0; d < 8; d++) {
        Put16(kStepsX + 4 * d, d);
        Put16(kStepsY + 4 * d, 0u - d);
    }
    // The held record, and the list's record of its holder 2.
    PlantBytes(data + kDataHeldItem, {0x11, 2, 0x34, 0x12, 0x2C, 0x01});
    PlantBytes(kItems + 6, {0x01, 2, 0x34, 0x12, 0x2C, 0x01});
    Put8(data + kDataDirection, 0xFB); // direction 3
    Put8(data + kDataSide, 0);         // a party member: its holder's list records go
    Put8(data + kDataLeader, 1);       // the party's leader: the side byte alone counts
    std::vector<u8> thrown;
    std::pair<s32, s32> target;
    Ov29Through(kScatter, &ScatterRecordsToTiles, [&](u32* r) {
        thrown = Bytes(r[3], 6);
        target = {static_cast<s16>(Peek16(r[2])), static_cast<s16>(Peek16(r[2] + 2))};
    });
    // The swing: animation 6, the facing kept, for 16 frames.
    std::vector<u32> during;
    onFrame = [&] { during.push_back(Peek8(actor + kEntAnimRequest)); };
    Put8(actor + kEntFacingRequest, 5);
    Call(TileEffectThrowHeld_routine, {stepper, actor});
    // 16 frames of the swing, then the record's 24-frame hop.
    ASSERT_EQ(during.size(), 16u + 24);
    EXPECT_EQ(std::vector<u32>(during.begin(), during.begin() + 16), std::vector<u32>(16, 6));
    EXPECT_EQ(Peek8(actor + kEntFacingRequest), 5u);
    EXPECT_EQ(Peek8(actor + kEntAnimRequest), 7u) << "then the animation its statuses ask for";
    EXPECT_EQ(Peek8(data + kDataHeldItem + kGameRecFlags), 0u);
    EXPECT_EQ(Peek8(kItems + 6), 0u) << "the party's list record of the holder is gone";
    // Through the roster's forward: (holder 2, 1) for the holder's record,
    // removed before the party is redrawn (the landing would find it gone).
    ExpectCallsTo(kRoster, {{2, 1}});
    const std::vector<u32> order = CallOrder();
    EXPECT_LT(std::find(order.begin(), order.end(), kRoster), std::find(order.begin(), order.end(), kRedrawParty));
    EXPECT_EQ(sounds, std::vector<u32>{0xE40});
    ExpectCallsTo(kSound, {{actor, 0xE40}}); // (the thrower, the throw's sound)
    EXPECT_EQ(CallsTo(kRedrawParty).size(), 1u);
    EXPECT_EQ(CallsTo(kRecsRoutine).size(), 2u) << "the redraw and the landing hand the records on";
    const auto scatter = CallsTo(kScatter);
    ASSERT_EQ(scatter.size(), 1u);
    EXPECT_EQ(scatter[0].r0, stepper);
    EXPECT_EQ(scatter[0].r1, actor + 4);
    EXPECT_EQ(scatter[0].stack[0], 1u);
    EXPECT_EQ(scatter[0].stack[1], kThrowList);
    EXPECT_EQ(scatter[0].stack[2], 1u);
    // The target position and the record's copy in the routine's frame, above its three stacked words.
    ExpectCallsTo(kScatter, {{stepper, actor + 4, scatter[0].sp + 12, scatter[0].sp + 16, 1, kThrowList, 1}});
    EXPECT_EQ(thrown, (std::vector<u8>{0x11, 2, 0x34, 0x12, 0x2C, 0x01})) << "the copy as it was held";
    EXPECT_EQ(target, (std::pair<s32, s32>{kX + 3, static_cast<s32>(kY) - 3}));
    const u32 landed = Peek32(Tile(kX + 3, kY - 3) + kTrObject);
    ASSERT_NE(landed, 0u) << "the record lies on the target tile";
    EXPECT_EQ(Bytes(Peek32(landed + kEntData), 6), (std::vector<u8>{0x01, 2, 0x34, 0x12, 0x2C, 0x01}));
}

TEST_F(EntryEffectsTest, ThrowStopsAfterTheSwing) {
    // Not held, or condition 44: the swing and the wait, then nothing.
    for (bool cond44 : {false, true}) {
        Forget();
        Put8(actor + kEntAnimRequest, 0);
        PlantBytes(data + kDataHeldItem, {static_cast<u8>(cond44 ? 1 : 0x10), 0, 0, 0, 5, 0});
        conditions.clear();
        if (cond44) conditions.insert({actor, 44});
        fentest::MemoryWatch watch = WatchMemory();
        Call(TileEffectThrowHeld_routine, {stepper, actor});
        // The swing's animation request put back to the statuses' one, its
        // step restarted; the record still held, nothing else.
        watch.ExpectChanges({fentest::At8(actor + kEntAnimRequest, 7), fentest::At8(actor + kEntAnimStep, 0)});
        EXPECT_EQ(frames, 16u);
        EXPECT_EQ(Peek8(actor + kEntAnimRequest), 7u);
        EXPECT_TRUE(sounds.empty());
        EXPECT_TRUE(CallsTo(kScatter).empty());
        EXPECT_NE(Peek8(data + kDataHeldItem + kGameRecFlags), 0u) << "still held";
    }
    Forget();
    CallChanging(TileEffectThrowHeld_routine, {stepper, 0}, {}); // no actor: nothing changes
    EXPECT_TRUE(fentest::callLog.calls.empty());
    EXPECT_EQ(frames, 0u);
}

} // namespace
} // namespace entry_effects_test
