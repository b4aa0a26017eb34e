// The object entity sections: the slot records each writer produces from the
// entity tables (fillers for empty slots and wrong kinds), and the entities
// each reader creates again through overlay 29's creation routines.
#include <functional>
#include <vector>

#include "game/overlays/ov30/tests/grid_record_fixture.h"

namespace object_sections_test {
namespace {
using namespace ov30test;
using ByteList = std::vector<u8>;

class ObjectSectionsTest : public GridRecordTest {
protected:
    void SetUp() override {
        GridRecordTest::SetUp();
        ReaderServicesByContract();
    }
    // A kind-3 item object in slot i with its six data bytes and tile.
    u32 PutItem(u32 i, const ByteList& data, u32 x, u32 y) {
        const u32 e = Kind3(i);
        Plant32(e + kEntKind, kKindObject3);
        Plant32(e + kEntData, Ms(kMsKind3Data) + 6 * i);
        PlantBytes(Ms(kMsKind3Data) + 6 * i, data);
        Put16(e + kEntTileX, x);
        Put16(e + kEntTileY, y);
        return e;
    }
    u32 PutObject(u32 i, const ByteList& data, u32 active, u32 x, u32 y) {
        const u32 e = Kind2(i);
        Plant32(e + kEntKind, kKindObject2);
        Plant32(e + kEntData, Ms(kMsKind2Data) + 4 * i);
        PlantBytes(Ms(kMsKind2Data) + 4 * i, data);
        Put8(e + kEntActive, active);
        Put16(e + kEntTileX, x);
        Put16(e + kEntTileY, y);
        return e;
    }
    // Writes a section, then starts over with empty tables and reads it back.
    // `fresh` plants what the fresh state must hold before the read.
    // `loaded` sees the read under a watch.
    void WriteThenFreshRead(const fen::Routine& save, const fen::Routine& load, u32 marker,
                            const std::function<void()>& fresh,
                            const std::function<void(fentest::MemoryWatch&)>& loaded = nullptr) {
        CursorAt(kBuffer);
        Section(save);
        Fill(kBuffer, kMarkerBytes, 0x13); // readers skip markers unread
        ASSERT_NE(MarkerBytes(marker), Bytes(kBuffer, kMarkerBytes));
        BindModeState();
        LayOutTables();
        fresh();
        ForgetCalls();
        CursorAt(kBuffer);
        fentest::MemoryWatch watch = WatchMemory();
        Section(load);
        if (loaded) loaded(watch);
    }
    ByteList Slot(u32 at, u32 bytes) { return Bytes(kBuffer + kMarkerBytes + at, bytes); }
};

TEST_F(ObjectSectionsTest, Kind3SlotsCarryDataAndTileFillersForTheRest) {
    PutItem(0, {0x01, 0x22, 0x44, 0x33, 0x66, 0x55}, 0x1234, 7);
    Plant32(Ms(kMsPoolTableA) + 4, 0); // slot 1: no record
    PutItem(2, {9, 9, 9, 9, 9, 9}, 5, 6);
    Plant32(Kind3(2) + kEntKind, kKindObject2);                // slot 2: not an item, whatever its data
    PutItem(63, {0x02, 0x01, 0x00, 0x01, 0xFF, 0xFF}, 55, 31); // bit 0 clear
    CursorAt(kBuffer);
    fentest::MemoryWatch watch = WatchMemory();
    Section(SaveKind3List_routine);
    ExpectWritten(watch, kBuffer, 520);
    EXPECT_EQ(Bytes(kBuffer, 8), MarkerBytes(kMarker3));
    EXPECT_EQ(Slot(0, 8), (ByteList{0x01, 0x22, 0x44, 0x33, 0x66, 0x55, 0x34, 7}));
    EXPECT_EQ(Slot(8, 8), ByteList(8, 0));
    EXPECT_EQ(Slot(16, 8), ByteList(8, 0));
    EXPECT_EQ(Slot(8 * 63, 8), (ByteList{0x02, 0x01, 0x00, 0x01, 0xFF, 0xFF, 55, 31}));
}

TEST_F(ObjectSectionsTest, Kind3ReaderCreatesOnlyMarkedItemsInSlotOrderBetweenItsTwoCalls) {
    PutItem(5, {0x03, 0x10, 0x20, 0x30, 0x40, 0x50}, 12, 3);
    PutItem(9, {0x02, 0x11, 0x21, 0x31, 0x41, 0x51}, 13, 4); // written, not created
    PutItem(40, {0x81, 0x12, 0x22, 0x32, 0x42, 0x52}, 14, 5);
    WriteThenFreshRead(
        SaveKind3List_routine, LoadKind3List_routine, kMarker3,
        [this] { PlantZero(Tile(13, 4) + kTrObject, 4); }, // no object on the skipped item's tile
        [this](fentest::MemoryWatch& watch) {
            // The skipped item's tile untouched and the cursor past all 64 slots
            // (the items are the tile routine's).
            watch.ExpectChangesWithin(
                {{kCursor, kCursor + kCursorBytes}, {Tile(13, 4), Tile(13, 4) + kTileBytes}},
                {fentest::At32(kCursor + kCursorNext, kBuffer + 520), fentest::At32(kCursor + kCursorMoved, 520)});
        });
    EXPECT_EQ(Moved(), 520u);
    const std::vector<u32> order = CallOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), kBeforeKind3);
    EXPECT_EQ(order.back(), kAfterKind3);
    // (the tile pair at SP + 8, the data bytes at SP, 0), SP below r4-r6, lr and the 16-byte frame; one call
    // per marked item.
    const u32 sp = kStackTop - 16 - 16;
    ExpectCallsTo(TileEntityPairOpB_routine, {{sp + 8, sp, 0}, {sp + 8, sp, 0}});
    // The model creates each in the first free record: slot 5's first.
    EXPECT_EQ(Bytes(Ms(kMsKind3Data), 6), (ByteList{0x03, 0x10, 0x20, 0x30, 0x40, 0x50}));
    EXPECT_EQ(Bytes(Ms(kMsKind3Data) + 6, 6), (ByteList{0x81, 0x12, 0x22, 0x32, 0x42, 0x52}));
    EXPECT_EQ(Peek32(Kind3(2) + kEntKind), kKindFree);
    EXPECT_EQ(Peek32(Tile(12, 3) + kTrObject), Kind3(0));
    EXPECT_EQ(Peek32(Tile(14, 5) + kTrObject), Kind3(1));
    EXPECT_EQ(Peek32(Tile(13, 4) + kTrObject), 0u);
}

TEST_F(ObjectSectionsTest, Kind2SlotsCarryDataActiveByteAndTileFillersForTheRest) {
    PutObject(0, {5, 6, 7, 8}, 2, 10, 20);
    Plant32(Ms(kMsPoolTableB) + 4, 0);
    Plant32(Kind2(2) + kEntKind, kKindObject3);
    PutObject(3, {0xFF, 1, 2, 3}, 1, 1, 1);
    CursorAt(kBuffer);
    fentest::MemoryWatch watch = WatchMemory();
    Section(SaveKind2List_routine);
    ExpectWritten(watch, kBuffer, 456);
    EXPECT_EQ(Bytes(kBuffer, 8), MarkerBytes(kMarker2));
    EXPECT_EQ(Slot(0, 7), (ByteList{5, 6, 7, 8, 2, 10, 20}));
    EXPECT_EQ(Slot(7, 7), ByteList(7, 0xFF));
    EXPECT_EQ(Slot(14, 7), ByteList(7, 0xFF));
    EXPECT_EQ(Slot(21, 7), (ByteList{0xFF, 1, 2, 3, 1, 1, 1}));
    EXPECT_EQ(Slot(7 * 63, 7), ByteList(7, 0xFF));
}

TEST_F(ObjectSectionsTest, Kind2ReaderCreatesUsedSlotsWithTheirActiveByteAsAFlag) {
    PutObject(4, {5, 6, 7, 8}, 2, 10, 20);
    PutObject(6, {0xFF, 1, 2, 3}, 1, 11, 21); // 255: an empty slot's byte, nothing created
    PutObject(7, {9, 0, 0, 0}, 0, 12, 22);
    // The records' data cleared and the skipped slot's tile empty.
    WriteThenFreshRead(SaveKind2List_routine, LoadKind2List_routine, kMarker2, [this] {
        PlantZero(Ms(kMsKind2Data), 4 * 2);
        PlantZero(Tile(11, 21) + kTrObject, 4);
    });
    EXPECT_EQ(Moved(), 456u);
    EXPECT_EQ(CallsTo(GridCellLookup_routine.address).size(), 2u);
    const u32 first = Kind2(0), second = Kind2(1);
    EXPECT_EQ(Peek32(first + kEntKind), kKindObject2);
    EXPECT_EQ(Bytes(Peek32(first + kEntData), 4), (ByteList{5, 6, 0, 0})) << "byte +2 is 0, +3 not carried over";
    EXPECT_EQ(Peek16(first + kEntTileX), 10u);
    EXPECT_EQ(Peek16(first + kEntTileY), 20u);
    EXPECT_EQ(Peek8(first + kEntActive), 1u) << "2 comes back as 1";
    EXPECT_EQ(Peek32(Tile(10, 20) + kTrObject), first);
    EXPECT_EQ(Bytes(Peek32(second + kEntData), 4), (ByteList{9, 0, 0, 0}));
    EXPECT_EQ(Peek8(second + kEntActive), 0u);
    EXPECT_EQ(Peek32(Tile(12, 22) + kTrObject), second);
    EXPECT_EQ(Peek32(Tile(11, 21) + kTrObject), 0u);
    EXPECT_EQ(Peek32(Kind2(2) + kEntKind), kKindFree);
}

TEST_F(ObjectSectionsTest, Kind2ObjectDroppedWhenNoRecordIsFree) {
    PutObject(0, {5, 6, 7, 8}, 1, 10, 20);
    CursorAt(kBuffer);
    Section(SaveKind2List_routine);
    for (u32 i = 0; i < kPoolRecords; i++) Plant32(Kind2(i) + kEntKind, kKindObject3); // all in use
    ForgetCalls();
    CursorAt(kBuffer);
    fentest::MemoryWatch watch = WatchMemory();
    Section(LoadKind2List_routine);
    // The section read whole, the object dropped: its tile as it was.
    watch.ExpectChanges(
        {fentest::At32(kCursor + kCursorNext, kBuffer + 456), fentest::At32(kCursor + kCursorMoved, 456)});
    EXPECT_EQ(CallsTo(GridCellLookup_routine.address).size(), 1u);
}

TEST_F(ObjectSectionsTest, Kind5EntityPresentOrAbsent) {
    struct Case {
        const char* name;
        u32 kind, active;
        ByteList bytes;
        u32 placed, activeAfter;
    } cases[] = {
        {"present", kKindSpecial, 3, {1, 3, 4, 9}, 1, 1},
        {"present, inactive", kKindSpecial, 0, {1, 0, 4, 9}, 1, 0},
        {"another kind", kKindActor, 3, {0, 0, 0, 0}, 0, 0xEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BindModeState();
        LayOutTables();
        const u32 k = Special();
        Plant32(k + kEntKind, c.kind);
        Put8(k + kEntActive, c.active);
        Put16(k + kEntTileX, 0x104);
        Put16(k + kEntTileY, 9);
        CursorAt(kBuffer);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Section(SaveKind5Entity_routine);
            ExpectWritten(watch, kBuffer, 12);
        }
        EXPECT_EQ(Bytes(kBuffer, 8), MarkerBytes(kMarker5));
        EXPECT_EQ(Bytes(kBuffer + 8, 4), c.bytes);
        Plant32(k + kEntKind, kKindFree);
        Put8(k + kEntActive, 0xEE);
        ForgetCalls();
        CursorAt(kBuffer);
        fentest::MemoryWatch loaded = WatchMemory();
        Section(LoadKind5Entity_routine);
        // The cursor past the section; a present entity placed on its tile
        // (the placement's bytes in its record and the tile, as it left
        // them) with its active byte as a flag; an absent one, nothing.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kCursor + kCursorNext, kBuffer + 12),
                                                fentest::At32(kCursor + kCursorMoved, 12)};
        if (c.placed)
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At8(k + kEntActive, c.activeAfter)} +
                   loaded.AsLeftWithin({{k, k + kGridEntityBytes}, {Tile(4, 9), Tile(4, 9) + kTileBytes}});
        loaded.ExpectChanges(rows);
        EXPECT_EQ(Moved(), 12u);
        ASSERT_EQ(CallsTo(PlaceKind5EntityOnTile_routine.address).size(), c.placed);
        if (c.placed) {
            EXPECT_EQ(Peek32(k + kEntKind), kKindSpecial);
            EXPECT_EQ(Peek32(Tile(4, 9) + kTrObject), k);
        }
        EXPECT_EQ(Peek8(k + kEntActive), c.activeAfter);
    }
}

} // namespace
} // namespace object_sections_test
