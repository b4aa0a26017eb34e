// A record coming to rest near a tile on the real flight, tile objects, log
// and naming: the free tile chosen from the neighbour list (the own tile
// first or never), the vanishing tile, the kind-2 object met on the own
// tile, no free tile with the lost effect; the temporary object of a record
// set down at a position; the falling placement of the grid's set-up with
// its class rules, the own tile tried last, its 33 drawn heights and its
// message boxes.
#include "game/overlays/ov29/effect_drivers/tests/flight_fixture.h"

namespace placement_test {
namespace {
using namespace flight_fixture;

constexpr u32 kNearList = 0x022B5000, kFallList = 0x022B5100, kFallClasses = 0x022B5200, kExtra = 0x022B5300;
constexpr u32 kNearTexts[] = {0x02345D78, 0x02345D70, 0x02345D74, 0x02345D7C};
constexpr u32 kKind2Text = 0x02345D64, kNearLost = 0x02345D80, kFallPlaced = 0x02346058, kFallLost = 0x0234605C;
constexpr u32 kClosed = 0, kOpen = 1, kWater = 2, kVanish = 3;

class PlacementTest : public FlightFixture {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        Ov29Through(ModeWaitFrame_routine.address, &ModeWaitFrame); // recorded: each frame's tag
        PlantTexts({0x02345D78, 0x02345D70, 0x02345D74, 0x02345D7C, kKind2Text, kNearLost, kFallPlaced, kFallLost});
        for (u32 pool : {0x02345D6Cu, 0x02346054u}) Plant32(pool, kExtra);
        PlantExtraWords(kExtra, 0x5A5A5A51);
        // Own tile, east, south, west, north.
        OffsetList(0x02345D68, kNearList, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
        // The fall's list passes an off-grid row whose low byte is its end mark.
        OffsetList(0x02346050, kFallList, {{0, 0}, {-157, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
        Plant32(0x0234604C, kFallClasses);
        Fill(kFallClasses, 8, 0);
        SetMs16(kMsLayoutId, 3);
        actor = Named(1, 5);
        shown.insert(actor);
        rec = kScratchRecords + 0x600;
        PutRec(rec, {0x01, 0, 4, 21});
        IdRecord(21, 1, 0, 0);
        obj = Object(kScratchRecords + 0x700, kKindObject3, 10, 10, rec);
        Plant32(obj + kEntHeight, 0x5A5B5C5D); // so that the landing's store shows
        Open(8, 8, 12, 12);
        ForgetCalls();
    }
    u32 Near(u32 ownFirst, u32 offset = 0, u32 gate = 0) {
        return Call(PlaceObjectNearTile_routine, {actor, obj, rec, ownFirst}, {offset, gate}).r0;
    }
    u32 Falling(u32 offset = 0) { return Call(PlaceObjectFalling_routine, {0, obj, rec, offset}).r0; }
    // The record named as message argument 0, with its extra block.
    void ExpectRecordNamed() {
        EXPECT_EQ(ArgWord(0), 0x40000u);
        EXPECT_EQ(SlotRecord(0), GetRec(rec));
        ExpectSlotExtras(0, 0x5A5A5A51);
    }
    static constexpr s32 Centre(s32 tile) { return (tile * 24 + 12) * 256; }
    // Of the carrier and its record, the grid and the object pool: the rows
    // given, the objects made in the pool as the real pair op left them
    // (its tests see them), and each listed tile's object word as left.
    void ExpectPlacement(fentest::MemoryWatch& watch, std::initializer_list<Pos> tiles,
                         const std::vector<fentest::ChangedBytes>& rows = {},
                         std::vector<std::pair<u32, u32>> more = {}) {
        const std::pair<u32, u32> pool{Kind3(0), Kind3(kPoolRecords)};
        std::vector<fentest::ChangedBytes> all = watch.AsLeftWithin({pool});
        for (const Pos& p : tiles) all.push_back(fentest::At32(Tile(p.x, p.y) + kTrObject, ObjectOn(p.x, p.y)));
        more.insert(more.end(), {pool, {obj, obj + 0xC0}, {rec, rec + 6}, {Tile(0, 0), Tile(0, kGridRows)}});
        watch.ExpectChangesWithin(more, all + rows);
    }
    // The carrier's flight ends on its tile's corner, on the ground.
    std::vector<fentest::ChangedBytes> Landed(s32 x, s32 y) {
        return {fentest::At32(obj + kEntPixelX, static_cast<u32>((x * 24 + 4) * 256)),
                fentest::At32(obj + kEntPixelY, static_cast<u32>((y * 24 + 4) * 256)),
                fentest::At32(obj + kEntHeight, 0)};
    }
    u32 actor = 0, rec = 0, obj = 0;
};

TEST_F(PlacementTest, TheOwnTileFirstTakesAFreeOwnTileWithoutAFlight) {
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Near(1), 1u);
    ExpectPlacement(watch, {{10, 10}}, Landed(10, 10));
    ASSERT_NE(ObjectOn(10, 10), 0u);
    EXPECT_NE(ObjectOn(10, 10), obj) << "a tile object of its own";
    EXPECT_EQ(RecordOn(10, 10), (Rec{0x01, 0, 4, 21}));
    EXPECT_EQ(redrawn, (std::vector<Pos>{{10, 10}}));
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kNearTexts[kOpen])}));
    ExpectRecordNamed();
    // Already on the corner: one final sprite on the checked tile, one frame.
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].checkTile, 1u);
    EXPECT_EQ(sprites[0].look, 0xFFu);
    EXPECT_EQ(frames, 1u);
}

TEST_F(PlacementTest, WithoutTheFlagTheOwnTileIsNeverTriedAndTheObjectFlies) {
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Near(0), 1u);
    ExpectPlacement(watch, {{11, 10}}, Landed(11, 10));
    EXPECT_EQ(ObjectOn(10, 10), 0u);
    ASSERT_NE(ObjectOn(11, 10), 0u);
    EXPECT_EQ(RecordOn(11, 10).id, 21);
    EXPECT_EQ(PixelOf(obj), (Pos{(11 * 24 + 4) * 256, (10 * 24 + 4) * 256}));
    EXPECT_EQ(frames, 25u) << "24 frames of flight and the last one";
    EXPECT_EQ(redrawn, (std::vector<Pos>{{11, 10}}));
}

TEST_F(PlacementTest, ARowOffTheGridWhoseLowByteIsAnOpenColumnIsPassedOver) {
    // 256 tiles on is off the grid, though its candidate's low byte is the
    // own tile's column or row again.
    for (const Pos& row : {Pos{256, 0}, Pos{0, 256}}) {
        SCOPED_TRACE(row.x);
        OffsetList(0x02345D68, kNearList, {{0, 0}, {row.x, row.y}, {1, 0}});
        Plant32(Tile(10, 10) + kTrObject, 0), Plant32(Tile(11, 10) + kTrObject, 0);
        obj = Object(kScratchRecords + 0x700, kKindObject3, 10, 10, rec);
        Plant32(obj + kEntHeight, 0x5A5B5C5D);
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Near(0), 1u);
        ExpectPlacement(watch, {{11, 10}}, Landed(11, 10));
        EXPECT_EQ(RecordOn(11, 10).id, 21);
    }
}

TEST_F(PlacementTest, ClosedMarkedAndOccupiedTilesArePassedOver) {
    // A dx of -157 (low byte 99) is an off-grid tile to pass over, not the list's end.
    OffsetList(0x02345D68, kNearList, {{0, 0}, {1, 0}, {0, 1}, {-157, 0}, {-1, 0}, {0, -1}});
    Terrain(10, 10, kClosed);
    Terrain(11, 10, kOpen | kTerrainMarked);
    Put16(Tile(10, 11) + kTrFlags, kWater);
    const u32 other = Object(kScratchRecords + 0x800, kKindObject3, 10, 11, rec);
    Plant32(Tile(10, 11) + kTrObject, other);
    Terrain(9, 10, kWater);
    // The class's text id past a halfword: the log call takes the whole word
    // (the log's own lookup reads its halfword).
    Plant32(kNearTexts[kWater], 0x10000 | Id(kNearTexts[kWater]));
    Ov29Through(LogMessageNearView_routine.address, &LogMessageNearView);
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
    Ov29Through(TileEntityPairOpB_routine.address, &TileEntityPairOpB);
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Near(1), 1u);
    ExpectPlacement(watch, {{9, 10}}, Landed(9, 10), {{other, other + 0xC0}});
    // The own tile, then each row's tile as signed words (-147 off the grid's
    // left), the real flight's own look at the tile it leaves, then the tile
    // taken for its class.
    ExpectCallsTo(GetTilePtr_routine.address,
                  {{10, 10}, {10, 10}, {11, 10}, {10, 11}, {static_cast<u32>(-147), 10}, {9, 10}, {10, 10}, {9, 10}});
    EXPECT_NE(ObjectOn(9, 10), 0u);
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kNearTexts[kWater])})) << "the message of the tile's class";
    const auto told = CallsTo(LogMessageNearView_routine.address);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ((std::vector<u32>{told[0].r0, told[0].r2}),
              (std::vector<u32>{actor, 0x10000 | Id(kNearTexts[kWater])}));
    // B is the position of the tile taken (the routine's own frame, still
    // there), read bytewise so that an unaligned pointer shows.
    std::vector<u32> b;
    for (u32 i = 0; i < 4; i++) b.push_back(Peek8(told[0].r1 + i));
    EXPECT_EQ(b, (std::vector<u32>{9, 0, 10, 0}));
    // The record laid on the same position, flag 1.
    const auto laid = CallsTo(TileEntityPairOpB_routine.address);
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ((std::vector<u32>{laid[0].r0, laid[0].r1, laid[0].r2}), (std::vector<u32>{told[0].r1, rec, 1}));
}

TEST_F(PlacementTest, AVanishingTileEndsTheSearchWithTheRecordGone) {
    Terrain(11, 10, kVanish);
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Near(0), 1u);
    ExpectPlacement(watch, {}, Landed(11, 10));
    EXPECT_EQ(ObjectOn(11, 10), 0u) << "nothing linked";
    EXPECT_EQ(ObjectOn(10, 11), 0u) << "the search ended";
    EXPECT_EQ(redrawn, (std::vector<Pos>{{11, 10}}));
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kNearTexts[kVanish])}));
    EXPECT_TRUE(effects.empty());
}

TEST_F(PlacementTest, NoFreeTileLeavesTheRecordWithTheLostEffectAtTheOwnTile) {
    for (auto [x, y] : std::initializer_list<std::pair<s32, s32>>{{10, 10}, {11, 10}, {10, 11}, {9, 10}, {10, 9}})
        Terrain(x, y, kClosed);
    // Pixel offsets past a signed byte, one of them taking the effect off the grid's top.
    Put16(kScratchRecords + 0x900, static_cast<u32>(-0x105));
    Put16(kScratchRecords + 0x902, static_cast<u32>(-0x193));
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Near(1, kScratchRecords + 0x900), 0u);
    ExpectPlacement(watch, {}, {}, {{kScratchRecords + 0x900, kScratchRecords + 0x904}});
    EXPECT_EQ(effects, (std::vector<Pos>{{Centre(10) - 0x105 * 256, Centre(10) - 0x193 * 256}}));
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kNearLost)}));
    ExpectRecordNamed();
    EXPECT_TRUE(redrawn.empty());
    EXPECT_EQ(frames, 0u);
}

TEST_F(PlacementTest, AFullObjectPoolLosesTheRecordAtTheTileItFlewTo) {
    for (u32 k = 0; k < kPoolRecords; k++) Plant32(Kind3(k) + kEntKind, kKindObject3); // every slot taken
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Near(0), 0u);
    ExpectPlacement(watch, {}, Landed(11, 10));
    EXPECT_EQ(effects, (std::vector<Pos>{{Centre(11), Centre(10)}}));
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kNearLost)}));
}

TEST_F(PlacementTest, AKindTwoObjectOnTheOwnTileTakesARecordWithoutItsInUseBit) {
    const u32 two = Object(kScratchRecords + 0x800, kKindObject2, 10, 10, 0);
    Plant32(Tile(10, 10) + kTrObject, two);
    PutRec(rec, {0x00, 0, 4, 21});
    Put8(two + kEntActive, 0);
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Near(1), 0u);
    // The kind-2 object shown: made active (the display's store).
    ExpectPlacement(watch, {}, Landed(10, 10) + std::vector{fentest::At8(two + kEntActive, 1)}, {{two, two + 0xC0}});
    EXPECT_EQ(shownAt, (std::vector<Pos>{{10, 10}}));
    EXPECT_EQ(Peek8(two + kEntActive), 1u) << "the object shown";
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kKind2Text)}));
    EXPECT_EQ(Peek32(Tile(11, 10) + kTrObject), 0u) << "no search";
    EXPECT_TRUE(effects.empty());
    // In use: the search goes on past the taken own tile.
    PutRec(rec, {0x01, 0, 4, 21});
    shownAt.clear();
    Put8(two + kEntActive, 0);
    // The flight recorded: it rounds a tile pair one byte off down to the
    // carrier's own, and its gate flag shows only in the frames it waits.
    Ov29Through(FlyObjectToTile_routine.address, &FlyObjectToTile);
    fentest::MemoryWatch inUse = WatchMemory();
    ASSERT_EQ(Near(1), 1u);
    // Onto its own tile first, then to the free one held at the foot of the
    // frame (two stack words, nine saved registers, then 16 bytes).
    ExpectCallsTo(FlyObjectToTile_routine, {{obj, obj + kEntTileX, 0}, {obj, kStackTop - 8 - 9 * 4 - 16, 0}});
    ExpectPlacement(inUse, {{11, 10}}, Landed(11, 10) + std::vector{fentest::At8(two + kEntActive, 1)},
                    {{two, two + 0xC0}});
    EXPECT_EQ(shownAt, (std::vector<Pos>{{10, 10}}));
    EXPECT_NE(ObjectOn(11, 10), 0u);
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kKind2Text), Id(kNearTexts[kOpen])}));
    // Kind 2 only in the low half of the kind word: an object like any
    // other, neither shown nor told of.
    Plant32(two + kEntKind, 0x10000 | kKindObject2);
    Plant32(Tile(11, 10) + kTrObject, 0);
    shownAt.clear();
    ASSERT_EQ(Near(1), 1u);
    EXPECT_TRUE(shownAt.empty());
    EXPECT_NE(ObjectOn(11, 10), 0u);
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kNearTexts[kOpen])}));
}

TEST_F(PlacementTest, ARecordSetDownAtAPositionLiesThereFromATemporaryObject) {
    Put16(kScratchRecords + 0x900, 12);
    Put16(kScratchRecords + 0x902, 9);
    Ov29Through(PlaceObjectNearTile_routine.address, &PlaceObjectNearTile);
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Call(DropRecordNearPos_routine, {actor, kScratchRecords + 0x900, rec, 0}).r0, 1u);
    // The search from the temporary carrier (in the routine's own frame),
    // own tile first, no offset, the flight's gate handed on.
    // Below r4-r7 and lr, the two stacked arguments, then the 0xC0-byte object.
    constexpr u32 kCarrier = kStackTop - 5 * 4 - 0xC0;
    ExpectCallsTo(PlaceObjectNearTile_routine.address, {{actor, kCarrier, rec, 1, 0, 0}});
    // The temporary carrier is the routine's stack; the position kept.
    ExpectPlacement(watch, {{12, 9}}, {}, {{kScratchRecords + 0x900, kScratchRecords + 0x904}});
    ASSERT_NE(ObjectOn(12, 9), 0u);
    EXPECT_EQ(RecordOn(12, 9), (Rec{0x01, 0, 4, 21}));
    ASSERT_EQ(sprites.size(), 1u) << "no flight from its own corner";
    EXPECT_EQ(sprites[0].x, 12 * 24 + 4);
    EXPECT_EQ(sprites[0].y, 9 * 24 + 4);
    EXPECT_EQ(LoggedIdsAbout(actor), (std::vector<u32>{Id(kNearTexts[kOpen])}));
    // Its own tile taken: the first free row's (east is closed).
    fentest::MemoryWatch taken = WatchMemory();
    ASSERT_EQ(Call(DropRecordNearPos_routine, {actor, kScratchRecords + 0x900, rec, 0}).r0, 1u);
    ExpectPlacement(taken, {{12, 10}});
    EXPECT_NE(ObjectOn(12, 10), 0u);
}

TEST_F(PlacementTest, TheFallRefusesVanishingTilesAndWaterOnAClassOneGridAndTriesTheOwnTileLast) {
    // A layout past a byte: the class of its low byte's layout is another.
    SetMs16(kMsLayoutId, 0x203);
    Put8(kFallClasses + 0x203, 1);
    Put8(kFallClasses + 3, 0);
    Terrain(11, 10, kVanish);
    Terrain(10, 11, kWater);
    for (auto [x, y] : std::initializer_list<std::pair<s32, s32>>{{9, 10}, {10, 9}}) Terrain(x, y, kClosed);
    // The placed text's id past a halfword: the box and the log take the
    // whole word (the log's own lookup reads its halfword).
    Plant32(kFallPlaced, 0x10000 | Id(kFallPlaced));
    Ov29Through(LogTextById_routine.address, &LogTextById);
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Falling(), 1u);
    ExpectPlacement(watch, {{10, 10}}, Landed(10, 10));
    ASSERT_NE(ObjectOn(10, 10), 0u);
    EXPECT_EQ(RecordOn(10, 10).id, 21);
    EXPECT_EQ(sounds, 1u);
    EXPECT_EQ(boxes, (std::vector<u32>{0x10000 | Id(kFallPlaced)}));
    ExpectCallsTo(LogTextById_routine.address, {{0, 0x10000 | Id(kFallPlaced)}});
    EXPECT_EQ(LoggedIds(), (std::vector<u32>{Id(kFallPlaced)}));
    ExpectRecordNamed();
    // On a grid of another class water takes it: the first row after the own tile.
    Plant32(Tile(10, 10) + kTrObject, 0);
    Put8(kFallClasses + 0x203, 0);
    Put8(kFallClasses + 3, 1);
    Plant32(obj + kEntHeight, 0x5A5B5C5D);
    fentest::MemoryWatch water = WatchMemory();
    ASSERT_EQ(Falling(), 1u);
    ExpectPlacement(water, {{10, 11}}, Landed(10, 11));
    EXPECT_NE(ObjectOn(10, 11), 0u);
    // An occupied tile before the last pass is passed over: the own tile,
    // tried last, takes it.
    const u32 other = Object(kScratchRecords + 0x800, kKindObject3, 10, 11, rec);
    Plant32(Tile(10, 11) + kTrObject, other);
    Plant32(obj + kEntHeight, 0x5A5B5C5D);
    boxes.clear();
    fentest::MemoryWatch occupied = WatchMemory();
    ASSERT_EQ(Falling(), 1u);
    ExpectPlacement(occupied, {{10, 10}}, Landed(10, 10), {{other, other + 0xC0}});
    EXPECT_NE(ObjectOn(10, 10), 0u);
    EXPECT_EQ(ObjectOn(10, 11), other);
    EXPECT_EQ(boxes, (std::vector<u32>{0x10000 | Id(kFallPlaced)}));
}

TEST_F(PlacementTest, TheFallTakesTheWestAndNorthRowsBackwardsOnTheGrid) {
    // A row of -1 read short is 255 tiles the other way, off the grid.
    // An open tile marked (the flag past the flags' low byte) is passed over like a closed one.
    struct Case {
        std::vector<Pos> closed;
        Pos lands;
        std::vector<Pos> marked = {};
    };
    for (const Case& c : std::vector<Case>{{{{11, 10}, {10, 11}}, {9, 10}},
                                           {{{11, 10}, {10, 11}, {9, 10}}, {10, 9}},
                                           {{{11, 10}}, {9, 10}, {{10, 11}}}}) {
        SCOPED_TRACE(c.lands.x);
        for (s32 x = 8; x <= 12; x++)
            for (s32 y = 8; y <= 12; y++) Plant32(Tile(x, y) + kTrObject, 0);
        Open(8, 8, 12, 12);
        for (const Pos& p : c.closed) Terrain(p.x, p.y, kClosed);
        for (const Pos& p : c.marked) Terrain(p.x, p.y, kOpen | kTerrainMarked);
        Plant32(obj + kEntHeight, 0x5A5B5C5D);
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Falling(), 1u);
        ExpectPlacement(watch, {c.lands}, Landed(c.lands.x, c.lands.y));
        EXPECT_EQ(RecordOn(c.lands.x, c.lands.y).id, 21);
    }
    // A row 256 tiles on is off the grid, though a byte read of its
    // candidate is the own tile again.
    for (const Pos& row : {Pos{256, 0}, Pos{0, 256}}) {
        SCOPED_TRACE(row.y);
        OffsetList(0x02346050, kFallList, {{0, 0}, {row.x, row.y}, {1, 0}});
        Open(8, 8, 12, 12);
        for (s32 x = 8; x <= 12; x++)
            for (s32 y = 8; y <= 12; y++) Plant32(Tile(x, y) + kTrObject, 0);
        Plant32(obj + kEntHeight, 0x5A5B5C5D);
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Falling(), 1u);
        ExpectPlacement(watch, {{11, 10}}, Landed(11, 10));
        EXPECT_EQ(RecordOn(11, 10).id, 21);
    }
    // Rows 157 tiles west and north: each candidate is asked for as signed
    // words, past the grid's left and top.
    OffsetList(0x02346050, kFallList, {{0, 0}, {-157, 0}, {0, -157}, {1, 0}});
    Open(8, 8, 12, 12);
    for (s32 x = 8; x <= 12; x++)
        for (s32 y = 8; y <= 12; y++) Plant32(Tile(x, y) + kTrObject, 0);
    Plant32(obj + kEntHeight, 0x5A5B5C5D);
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
    ForgetCalls();
    ASSERT_EQ(Falling(), 1u);
    EXPECT_EQ(RecordOn(11, 10).id, 21);
    ExpectCallsTo(GetTilePtr_routine.address,
                  {{10, 10}, {static_cast<u32>(-147), 10}, {10, static_cast<u32>(-147)}, {11, 10}});
}

TEST_F(PlacementTest, TheFallingObjectIsDrawnAtThirtyThreeHeightsOneFrameEach) {
    SetMs8(kMsRestoreByte1A245, 1);
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Falling(), 1u);
    ExpectPlacement(watch, {{11, 10}}, Landed(11, 10));
    ASSERT_EQ(sprites.size(), 33u);
    for (u32 k = 0; k < 33; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sprites[k].height, static_cast<s32>(k < 32 ? 0x10000 - 0x800 * (k + 1) : 0));
        EXPECT_EQ(sprites[k].frame, k);
        EXPECT_EQ(sprites[k].x, 11 * 24 + 4) << "over the first free row's tile";
        EXPECT_EQ(sprites[k].fixedLook, 1u) << "the restore byte";
        EXPECT_EQ(sprites[k].checkTile, 0u);
        EXPECT_EQ(sprites[k].look, 0u);
        EXPECT_EQ(sprites[k].depth, 0u);
    }
    EXPECT_EQ(frames, 33u);
    ExpectCallsTo(ModeWaitFrame_routine.address, std::vector<fentest::ArgList>(33, {19})); // the hop's tag
    EXPECT_NE(ObjectOn(11, 10), 0u);
}

TEST_F(PlacementTest, AnOccupiedOwnTileInTheLastPassEndsTheFallUnplaced) {
    Terrain(11, 10, kVanish); // seen free, refused: the lost effect's tile
    for (auto [x, y] : std::initializer_list<std::pair<s32, s32>>{{10, 11}, {9, 10}, {10, 9}}) Terrain(x, y, kClosed);
    Plant32(Tile(10, 10) + kTrObject, Object(kScratchRecords + 0x800, kKindObject3, 10, 10, rec));
    Plant32(kFallLost, 0x20000 | Id(kFallLost)); // a text id past a halfword, handed on whole
    Ov29Through(LogTextById_routine.address, &LogTextById);
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Falling(), 0u);
    ExpectPlacement(watch, {}, {}, {{kScratchRecords + 0x800, kScratchRecords + 0x8C0}});
    EXPECT_EQ(effects, (std::vector<Pos>{{Centre(11), Centre(10)}}));
    EXPECT_EQ(boxes, (std::vector<u32>{0x20000 | Id(kFallLost)}));
    ExpectCallsTo(LogTextById_routine.address, {{0, 0x20000 | Id(kFallLost)}});
    EXPECT_EQ(LoggedIds(), (std::vector<u32>{Id(kFallLost)}));
    EXPECT_EQ(sounds, 0u);
    EXPECT_TRUE(sprites.empty());
    // The caller's pixel offset moves the lost effect.
    constexpr u32 kOffset = kScratchRecords + 0xA00;
    Put16(kOffset, static_cast<u32>(-5));
    Put16(kOffset + 2, 7);
    effects.clear();
    ASSERT_EQ(Falling(kOffset), 0u);
    EXPECT_EQ(effects, (std::vector<Pos>{{Centre(11) - 5 * 256, Centre(10) + 7 * 256}}));
}

} // namespace
} // namespace placement_test
