// Tile objects on the fixture's grid with the real object creator and kind
// picker: the layout's objects, placing with its terrain tests and the reuse
// of an object already there, the queued creation, removal and reveal.
#include <cstring>

#include "game/overlays/ov29/tests/tile_object_fixture.h"
#include "game/overlays/ov29/tests/message_state.h"

namespace tile_objects_test {
namespace {
using namespace tile_object_fixture;

constexpr u32 kPendingOffset = 0x12AAA, kPlacedText = 0x0C41, kNotPlacedText = 0x0C42;
constexpr u32 kHideRecordVar = 0x021BFD00, kHideRecord = 0x021BFD40;

class TileObjectsTest : public TileObjectFixture {
protected:
    static constexpr u32 kPos = kScratch + 0x100; // a position pair the tests pass
    void SetUp() override {
        TileObjectFixture::SetUp();
        Plant32(0x022EDC2C, kPendingOffset);
        Plant32(0x022EDE70, kPendingOffset);
        Plant32(0x022EDE74, kPlacedText);
        Plant32(0x022EDE78, kNotPlacedText);
        Plant32(0x022EDF58, kHideRecordVar);
        Plant32(kHideRecordVar, kHideRecord);
        Fill(kHideRecord, 0x20, 0);
        UseMessageLog();
        SetMs8(kMsByte12AA8, 0); // no creation queued
        SetMs32(kMsFollowed, 0);
    }
    void Position(s32 x, s32 y) {
        Put16(kPos, static_cast<u32>(x));
        Put16(kPos + 2, static_cast<u32>(y));
    }
    u32 ObjectAt(u32 x, u32 y) { return Peek32(Tile(x, y) + kTrObject); }
    u32 Data(u32 object, u32 field) { return Peek8(Peek32(object + kEntData) + field); }
    // The whole effect of a kind-2 object made in pool slot `slot` on tile
    // (x, y) and linked to it: the record by the creation, its data bytes,
    // the tile's object word and the revealed byte.
    // The real message log's own bytes: its holder and block, the text
    // printer's, the mode's bytes it keeps.
    static std::vector<std::pair<u32, u32>> LogState() {
        std::vector<std::pair<u32, u32>> ranges = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& range : ov29services::TextScratchRanges()) ranges.push_back(range);
        return ranges;
    }
    std::vector<fentest::ChangedBytes> ObjectMade(u32 slot, u32 x, u32 y, u32 kind, u32 owner, u32 extra,
                                                  u32 revealed) {
        const u32 o = Kind2(slot), data = Ms(kMsKind2Data) + slot * kKind2DataBytes;
        return {fentest::At32(o + kEntKind, kKindObject2), fentest::At32(o + kEntData, data),
                fentest::At8(data + kTodKind, kind),       fentest::At8(data + kTodOwner, owner),
                fentest::At8(data + kTodExtra, extra),     fentest::At32(o + kEntHeight, 0),
                fentest::At8(o + kEntByte22, 0),           fentest::At16(o + kEntTileX, x),
                fentest::At16(o + kEntTileY, y),           fentest::At16(o + kEntSerial, 0),
                fentest::At32(Tile(x, y) + kTrObject, o),  fentest::At8(o + kEntActive, revealed)};
    }
};

TEST_F(TileObjectsTest, LinkStoresObjectAndRevealedByteOnlyForAnObject) {
    const u32 o = Kind2(3);
    Plant32(Tile(1, 1) + kTrObject, 0x5A5A5A5A);
    CallChanging(TileObjectLink_routine, {Tile(1, 1), 0, 1}, {}); // no object: nothing stored
    // The object word, and the low byte of the revealed value.
    CallChanging(TileObjectLink_routine, {Tile(1, 1), o, 0x301},
                 {fentest::At32(Tile(1, 1) + kTrObject, o), fentest::At8(o + kEntActive, 1)});
}

TEST_F(TileObjectsTest, LayoutObjectsByTheLayoutFlags) {
    KindWeights({0, 0, 0, 0, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000});
    Put16(Tile(3, 2) + kTrDisplay, 0x0004);
    Put16(Tile(10, 4) + kTrDisplay, 0x0044); // kind 6, no draw
    Put16(Tile(55, 31) + kTrDisplay, 0x0004);
    Put16(Tile(20, 5) + kTrDisplay, 0x0040); // not asked for
    PlantDraws({{1000, 7}, {1000, 900}});
    {
        // Three objects in the walk's order (rows, then columns through the
        // last tile), nothing else but the draws' own state.
        fentest::MemoryWatch watch = WatchMemory();
        Call(PlaceLayoutTileObjects_routine, {});
        watch.ExpectChanges(ObjectMade(0, 3, 2, 5, 0, 0, 0) + ObjectMade(1, 10, 4, 6, 0, 0, 0) +
                            ObjectMade(2, 55, 31, 17, 2, 0, 1) + watch.AsLeftWithin({{kRandState, kRandStreams}}));
    }
    EXPECT_EQ(DrawsMade(), 2u) << "one draw per random kind";
    struct Want {
        u32 x, y, kind, owner, revealed;
    };
    for (const Want& w : {Want{3, 2, 5, 0, 0}, Want{10, 4, 6, 0, 0}, Want{55, 31, 17, 2, 1}}) {
        const u32 o = ObjectAt(w.x, w.y);
        ASSERT_NE(o, 0u) << w.x;
        EXPECT_EQ(Peek32(o + kEntKind), kKindObject2);
        EXPECT_EQ(Peek16(o + kEntTileX), w.x);
        EXPECT_EQ(Peek16(o + kEntTileY), w.y);
        EXPECT_EQ(Data(o, kTodKind), w.kind);
        EXPECT_EQ(Data(o, kTodOwner), w.owner);
        EXPECT_EQ(Data(o, kTodExtra), 0u);
        EXPECT_EQ(Peek8(o + kEntActive), w.revealed);
    }
    EXPECT_EQ(ObjectAt(20, 5), 0u);
}

TEST_F(TileObjectsTest, LayoutWalkGoesOnWhenTheSlotsRunOut) {
    UseObjectSlots(1);
    OnlyKind(9);
    Put16(Tile(1, 0) + kTrDisplay, 0x0004);
    Put16(Tile(2, 0) + kTrDisplay, 0x0004);
    Put16(Tile(0, 1) + kTrDisplay, 0x0004);
    Call(PlaceLayoutTileObjects_routine, {});
    EXPECT_EQ(ObjectAt(1, 0), Kind2(63));
    EXPECT_EQ(ObjectAt(2, 0), 0u);
    EXPECT_EQ(ObjectAt(0, 1), 0u);
    EXPECT_EQ(DrawsMade(), 3u) << "every marked tile still draws its kind";
}

TEST_F(TileObjectsTest, PlaceAtGivesTheTileOrZero) {
    // Owner 0, the low bytes of the extra and revealed values.
    fentest::MemoryWatch watch = WatchMemory();
    const u32 tile = Call(PlaceTileObjectAt_routine, {12, 7, 9, 0x1C3}, {0x101}).r0;
    watch.ExpectChanges(ObjectMade(0, 7, 9, 12, 0, 0xC3, 1));
    EXPECT_EQ(tile, Tile(7, 9));

    UseObjectSlots(0);
    fentest::MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(PlaceTileObjectAt_routine, {12, 8, 9, 0}, {1}).r0, 0u);
    none.ExpectUnchanged(); // no free slot: nothing made
}

TEST_F(TileObjectsTest, AcceptanceByTerrainAndWhatLiesThere) {
    Ov29Through(kCellLookup, &GridCellLookup);
    const u32 other = Kind3(0);
    Plant32(other + kEntKind, kKindObject3);
    struct Case {
        u32 terrain, room, object;
        u32 want;
    };
    const u32 obj = Kind2(0);
    // clang-format off
    const Case cases[] = {
        {1, 0, 0, 1},
        {1 | 0x0200, 0, 0, 0},   // bit 9
        {1, 0xFF, 0, 0},         // byte +7 refuses
        {1 | 0x0008, 0, 0, 0},   // bit 3
        {1 | 0x0020, 0, 0, 0},   // bit 5
        {0, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, obj, 0},
        {1 | 0xFD04, 3, 0, 1},   // other bits do not matter
        {1, 0, obj, 1},          // a tile object may be replaced
        {1, 0, other, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Open(4, 4, c.terrain);
        Put8(Tile(4, 4) + 7, c.room);
        if (c.object == obj) Plant32(obj + kEntKind, kKindObject2);
        Plant32(Tile(4, 4) + kTrObject, c.object);
        Position(4, 4);
        EXPECT_EQ(CallChanging(TileAcceptsObject_routine, {kPos}, {}), c.want)
            << std::hex << c.terrain << " " << c.room;
    }
    const auto looked = CallsTo(kCellLookup);
    ASSERT_FALSE(looked.empty());
    EXPECT_EQ(looked.back().r0, 4u);
    EXPECT_EQ(looked.back().r1, 4u);
    // Off the grid the default tile (a wall) refuses; the position is looked
    // up as signed halfwords, not as (4, 4) or (0xFFFF, 4).
    Open(4, 4, 1);
    Plant32(Tile(4, 4) + kTrObject, 0);
    const u32 minus1 = 0xFFFFFFFF;
    for (const auto& [x, y] : {std::pair<u32, u32>{0x104, 4}, {4, 0x104}, {minus1, 4}, {4, minus1}}) {
        ForgetCalls();
        Position(static_cast<s32>(x), static_cast<s32>(y));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TileAcceptsObject_routine, {kPos}).r0, 0u) << x << "," << y;
        watch.ExpectChanges(watch.AsLeftWithin({{kDefaultCopy, kDefaultCopy + kTileBytes}}));
        ExpectCallsTo(kCellLookup, {{x, y}});
    }
}

TEST_F(TileObjectsTest, SetCreatesOrReusesAndNeverTakesAnotherKind) {
    Open(5, 6);
    Position(5, 6);
    EXPECT_EQ(CallChanging(SetTileObject_routine, {kPos, 11, 2, 1}, ObjectMade(0, 5, 6, 11, 2, 0, 1)), 1u);
    const u32 o = ObjectAt(5, 6);
    EXPECT_EQ(DrawsMade(), 0u);

    // Reused: kind, owner and revealed byte change, the extra byte stays.
    Put8(Peek32(o + kEntData) + kTodExtra, 0x5A);
    EXPECT_EQ(CallChanging(SetTileObject_routine, {kPos, 4, 1, 0},
                           {fentest::At8(Peek32(o + kEntData) + kTodKind, 4),
                            fentest::At8(Peek32(o + kEntData) + kTodOwner, 1), fentest::At8(o + kEntActive, 0)}),
              1u);

    // A floor item is never overwritten; a refusing terrain changes nothing;
    // nor does a full pool.
    Open(8, 8);
    const u32 item = Kind3(2);
    Plant32(item + kEntKind, kKindObject3);
    Plant32(Tile(8, 8) + kTrObject, item);
    Position(8, 8);
    EXPECT_EQ(CallChanging(SetTileObject_routine, {kPos, 4, 0, 1}, {}), 0u);
    Open(9, 8, 1 | 0x0020);
    Position(9, 8);
    EXPECT_EQ(CallChanging(SetTileObject_routine, {kPos, 4, 0, 1}, {}), 0u);

    UseObjectSlots(0);
    Open(10, 8);
    Position(10, 8);
    EXPECT_EQ(CallChanging(SetTileObject_routine, {kPos, 4, 0, 1}, {}), 0u);

    // Off the grid the position is looked up as signed halfwords.
    Ov29Through(kCellLookup, &GridCellLookup);
    const u32 minus1 = 0xFFFFFFFF;
    for (const auto& [x, y] : {std::pair<u32, u32>{0x105, 6}, {5, 0x106}, {minus1, 6}, {5, minus1}}) {
        ForgetCalls();
        Position(static_cast<s32>(x), static_cast<s32>(y));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SetTileObject_routine, {kPos, 4, 0, 1}).r0, 0u) << x << "," << y;
        watch.ExpectChanges(watch.AsLeftWithin({{kDefaultCopy, kDefaultCopy + kTileBytes}}));
        ExpectCallsTo(kCellLookup, {{x, y}});
    }
}

TEST_F(TileObjectsTest, SetDrawsAKindOtherThan17ForKindsAbove24) {
    KindWeights({0, 0, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000});
    struct Case {
        u32 kind;
        std::vector<Draw> script;
        u32 want, drawsMade;
    };
    // Draws of 301 and above give kind 17.
    const std::vector<Draw> all17(30, Draw{1000, 301, 999});
    const Case cases[] = {
        {25, {{1000, 500}, {1000, 600}, {1000, 100}}, 3, 3},
        {0xFFFFFFFF, {{1000, 5}}, 3, 1},
        {0x80000000, all17, 16, 30},
        {24, {}, 24, 0},
    };
    u32 x = 0;
    for (const Case& c : cases) {
        Open(++x, 1);
        Position(x, 1);
        PlantDraws(c.script);
        EXPECT_EQ(Call(SetTileObject_routine, {kPos, c.kind, 0, 0}).r0, 1u);
        EXPECT_EQ(Data(ObjectAt(x, 1), kTodKind), c.want) << std::hex << c.kind;
        EXPECT_EQ(DrawsMade(), c.drawsMade);
    }
}

TEST_F(TileObjectsTest, QueuedCreationIsAppliedOnceWithItsMessage) {
    const u32 e = PutActor(0);
    EXPECT_EQ(CallChanging(ApplyQueuedTileObject_routine, {e}, {}), 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no message, no redraw";
    EXPECT_TRUE(TakeLogged().empty());
    // The entity out of sight, the position near the view's centre.
    ViewAt(30, 12);

    Open(30, 12);
    Position(30, 12);
    // The position at the pool word's offset, the kind and owner bytes, the
    // queued byte.
    CallChanging(QueueTileObjectCreation_routine, {kPos, 21, 1},
                 {fentest::At8(Ms(kMsByte12AA8), 1), fentest::At16(Ms(kPendingOffset), 30),
                  fentest::At16(Ms(kPendingOffset + 2), 12), fentest::At8(Ms(0x12AAE), 21),
                  fentest::At8(Ms(0x12AAF), 1)});

    {
        // The queued byte cleared, the object made and revealed; the log's
        // line its own.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ApplyQueuedTileObject_routine, {e}).r0, 1u);
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At8(Ms(kMsByte12AA8), 0)} +
                            ObjectMade(0, 30, 12, 21, 1, 0, 1) + watch.AsLeftWithin(LogState()));
    }
    const u32 o = ObjectAt(30, 12);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(Data(o, kTodKind), 21u);
    EXPECT_EQ(Data(o, kTodOwner), 1u);
    EXPECT_EQ(Peek8(o + kEntActive), 1u);
    EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{e, "T3137"}})) << "the placed message about the entity";
    EXPECT_EQ(CallOrder().back(), kDrawView);

    // A refused tile: the failure message, still a redraw.
    ForgetCalls();
    Open(31, 12, 2);
    Position(31, 12);
    Call(QueueTileObjectCreation_routine, {kPos, 3, 0});
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ApplyQueuedTileObject_routine, {e}).r0, 0u);
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At8(Ms(kMsByte12AA8), 0)} +
                            watch.AsLeftWithin(LogState()));
    }
    EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{e, "T3138"}}));
    EXPECT_EQ(CallsTo(kDrawView).size(), 1u);

    // Neither the entity nor the pending position in sight: placed, untold.
    ForgetCalls();
    ViewAt(0, 0);
    Open(45, 20);
    Position(45, 20);
    Call(QueueTileObjectCreation_routine, {kPos, 3, 0});
    EXPECT_EQ(Call(ApplyQueuedTileObject_routine, {e}).r0, 1u);
    EXPECT_NE(ObjectAt(45, 20), 0u);
    EXPECT_TRUE(TakeLogged().empty());
    // The entity in sight: told wherever the position is.
    shown = {e};
    Open(46, 20);
    Position(46, 20);
    Call(QueueTileObjectCreation_routine, {kPos, 3, 0});
    EXPECT_EQ(Call(ApplyQueuedTileObject_routine, {e}).r0, 1u);
    EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{e, "T3137"}}));
}

TEST_F(TileObjectsTest, RemoveOnlyTakesTileObjects) {
    const u32 o = PutObject(4, 2, 3, 7);
    Position(2, 3);
    // The record freed and the tile's word cleared, nothing else.
    const std::vector<fentest::ChangedBytes> removed = {fentest::At32(o + kEntKind, kKindFree),
                                                        fentest::At32(Tile(2, 3) + kTrObject, 0)};
    EXPECT_EQ(CallChanging(RemoveTileObject_routine, {kPos, 0}, removed), 1u);
    EXPECT_TRUE(CallsTo(kDrawView).empty());
    EXPECT_EQ(CallChanging(RemoveTileObject_routine, {kPos, 1}, {}), 0u) << "nothing left";
    EXPECT_TRUE(CallsTo(kDrawView).empty());

    PutObject(4, 2, 3, 7);
    EXPECT_EQ(CallChanging(RemoveTileObject_routine, {kPos, 1}, removed), 1u);
    EXPECT_EQ(CallsTo(kDrawView).size(), 1u);

    const u32 item = Kind3(0);
    Plant32(item + kEntKind, kKindObject3);
    Plant32(Tile(2, 3) + kTrObject, item);
    EXPECT_EQ(CallChanging(RemoveTileObject_routine, {kPos, 1}, {}), 0u);
    EXPECT_EQ(Peek32(item + kEntKind), kKindObject3);
    EXPECT_EQ(ObjectAt(2, 3), item);

    // Off the grid the lookup gives a fresh copy of the default tile, whose
    // object goes: (0x102, 3) is not (2, 3), and the position is looked up
    // as signed halfwords.
    Ov29Through(kCellLookup, &GridCellLookup);
    const u32 outside = Kind2(2);
    Plant32(kDefaultTile + kTrObject, outside);
    const u32 minus1 = 0xFFFFFFFF, minus3 = 0xFFFFFFFD;
    for (const auto& [x, y] : {std::pair<u32, u32>{0x102, 3}, {2, 0x103}, {minus1, 3}, {2, minus3}}) {
        ForgetCalls();
        Plant32(outside + kEntKind, kKindObject2);
        Position(static_cast<s32>(x), static_cast<s32>(y));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RemoveTileObject_routine, {kPos, 0}).r0, 1u) << x << "," << y;
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(outside + kEntKind, kKindFree)} +
                            watch.AsLeftWithin({{kDefaultCopy, kDefaultCopy + kTileBytes}}));
        EXPECT_EQ(Peek32(kDefaultCopy + kTrObject), 0u) << "taken off the copy";
        ExpectCallsTo(kCellLookup, {{x, y}});
        EXPECT_EQ(ObjectAt(2, 3), item);
    }
}

TEST_F(TileObjectsTest, RevealUnlessTheRecordHoldsItHidden) {
    Ov29Through(kTilePtr, &GetTilePtr);
    struct Case {
        u32 held, redraw;
        u32 revealed, tileDraws, viewDraws;
    };
    for (const Case& c : {Case{0, 0, 1, 1, 0}, Case{0, 1, 1, 1, 1}, Case{1, 1, 0, 0, 1}, Case{1, 0, 0, 0, 0}}) {
        ForgetCalls();
        const u32 o = PutObject(0, 40, 20, 3);
        Put8(kHideRecord + 0x13, c.held);
        Position(40, 20);
        // The revealed byte alone (planted 0), or nothing while held hidden.
        EXPECT_EQ(CallChanging(RevealTileObject_routine, {kPos, c.redraw},
                               c.revealed ? std::vector<fentest::ChangedBytes>{fentest::At8(o + kEntActive, 1)}
                                          : std::vector<fentest::ChangedBytes>{}),
                  1u);
        const auto tiles = CallsTo(kDrawTiles);
        ASSERT_EQ(tiles.size(), c.tileDraws);
        if (c.tileDraws) {
            EXPECT_EQ(tiles[0].r0, 40u);
            EXPECT_EQ(tiles[0].r1, 20u);
        }
        EXPECT_EQ(CallsTo(kDrawView).size(), c.viewDraws);
        const auto looked = CallsTo(kTilePtr);
        ASSERT_EQ(looked.size(), 1u);
        EXPECT_EQ(looked[0].r0, 40u);
        EXPECT_EQ(looked[0].r1, 20u);
    }
    ForgetCalls();
    Position(41, 20);
    EXPECT_EQ(CallChanging(RevealTileObject_routine, {kPos, 1}, {}), 0u);
    EXPECT_TRUE(CallsTo(kDrawView).empty());
    // Positions are whole halfwords: (0x128, 20) and (40, 0x100) are off the
    // grid, not the objects at (40, 20) and (40, 0) their low bytes name.
    Put8(kHideRecord + 0x13, 0);
    PutObject(0, 40, 20, 3);
    PutObject(1, 40, 0, 3);
    for (const auto& [x, y] : {std::pair<u32, u32>{0x128, 20}, {40, 0x100}}) {
        ForgetCalls();
        Position(static_cast<s32>(x), static_cast<s32>(y));
        EXPECT_EQ(CallChanging(RevealTileObject_routine, {kPos, 1}, {}), 0u) << x << "," << y;
        ExpectCallsTo(kTilePtr, {{x, y}});
        EXPECT_TRUE(CallsTo(kDrawTiles).empty());
    }
    // With an object on the default tile every position off the grid
    // reveals it: the lookup and the redraw take the position as signed
    // halfwords, past a byte and below 0 alike.
    const u32 outside = Kind2(2);
    Plant32(outside + kEntKind, kKindObject2);
    Plant32(kDefaultTile + kTrObject, outside);
    const u32 minus1 = 0xFFFFFFFF, minus3 = 0xFFFFFFFD;
    for (const auto& [x, y] : {std::pair<u32, u32>{0x128, 20}, {40, 0x100}, {minus1, 20}, {40, minus3}}) {
        ForgetCalls();
        Put8(outside + kEntActive, 0);
        Position(static_cast<s32>(x), static_cast<s32>(y));
        EXPECT_EQ(CallChanging(RevealTileObject_routine, {kPos, 0}, {fentest::At8(outside + kEntActive, 1)}), 1u)
            << x << "," << y;
        ExpectCallsTo(kTilePtr, {{x, y}});
        ExpectCallsTo(kDrawTiles, {{x, y}});
    }
}

TEST_F(TileObjectsTest, SmallRoutines) {
    // The kind name: text 13505 + kind in 16 bits, by the real text lookup
    // and string copy.
    constexpr u32 kBuffer = 0x021BFB00;
    UseTextsById();
    Plant32(0x02089754, 0xFEFEFEFF), Plant32(0x02089758, 0x80808080); // the string copy's zero-byte test
    ov29services::texts[13505] = "Snare", ov29services::texts[13512] = "Pit", ov29services::texts[0] = "Wrapped";
    const std::pair<u32, const char*> names[] = {{0u, "Snare"}, {7u, "Pit"}, {0xCB3Fu, "Wrapped"}};
    for (const auto& [kind, name] : names) {
        PlantString(kBuffer, "xxxxxxxx");
        // The name and its terminator, nothing past them; the text printer's
        // own slot.
        std::vector<u8> copied(name, name + std::strlen(name) + 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(CopyKindNameText_routine, {kBuffer, kind});
        watch.ExpectChanges(watch.AsLeftWithin(ov29services::TextScratchRanges()) +
                            std::vector<fentest::ChangedBytes>{fentest::ChangedBytes{kBuffer, copied}});
        EXPECT_EQ(String(kBuffer), name) << kind;
    }

    // Slot words 16 bytes into the block; the message argument in the
    // SecondState's number words.
    constexpr u32 kBlock = 0x021BFA00;
    Fill(kBlock, 0x40, 0);
    CallChanging(SetSlotWord_routine, {kBlock, 2, 0xDEADBEEF}, {fentest::At32(kBlock + 16 + 8, 0xDEADBEEF)});
    CallChanging(SetMessageArgWord_routine, {1, 0xBEEFCAFE}, {fentest::At32(kSecond + kSsWordsCAC + 4, 0xBEEFCAFE)});
    EXPECT_EQ(NumberWord(1), 0xBEEFCAFEu);

    // The grid kind goes to the routine the literal names, r1-r3 untouched.
    constexpr u32 kTarget = 0x021BF900;
    Plant32(0x022ED884, kTarget);
    SetMs8(kMsGridKind, 0x9C);
    Fake(kTarget, [](u32* r) { return r[0] + r[1] + r[2] + r[3]; });
    SetMs8(kMsGridKind + 1, 0x5A); // the kind is its byte alone
    ForgetCalls();
    EXPECT_EQ(CallChanging(GridKindDispatchB_routine, {0x55, 1, 2, 3}, {}), 0x9Cu + 6);
    ExpectCallsTo(kTarget, {{0x9C, 1, 2, 3}});

    // The copies at their own addresses answer as their originals.
    const u32 o = PutObject(0, 1, 1, 2);
    EXPECT_EQ(Call(EntityExists_at_022EE348_routine, {o}).r0, 1u);
    Position(1, 1);
    Call(RemoveTileObject_routine, {kPos, 0});
    EXPECT_EQ(Call(EntityExists_at_022EE348_routine, {o}).r0, 0u);
    EXPECT_EQ(Call(EntityExists_at_022EE348_routine, {0}).r0, 0u);
}

} // namespace
} // namespace tile_objects_test
