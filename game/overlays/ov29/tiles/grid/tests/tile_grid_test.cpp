// The tile grid on a bound ModeState: both lookups at the corners and outside
// the grid, the shared default tile against the scratch copy, the pointer
// table's build, the grid-kind tests, the terrain check by class and table
// bytes, the three tail calls and the field accessors.
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace tile_grid_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kGridKindTable = 0x021F1000, kClassTable = 0x021F2000, kGlobalRecord = 0x021F3000;
constexpr u32 kTarget = 0x021F4000;

class TileGridTest : public TileGridFixture {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        Plant32(0x02337EBC, kGridKindTable);
        Plant32(0x02337E90, kClassTable);
        Fill(kGridKindTable, 0x400, 0);
        Fill(kClassTable, 0x100, 0);
    }
    u32 TilePtr(u32 x, u32 y) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 tile = Call(GetTilePtr_routine, {x, y}).r0;
        watch.ExpectUnchanged();
        return tile;
    }
    // Inside the grid nothing is written; outside, the default tile is
    // copied word by word into the scratch tile.
    u32 Lookup(u32 x, u32 y) {
        std::vector<fentest::BusStore> copy;
        for (u32 i = 0; i < kTileBytes; i += 4) copy.push_back({kTileScratch + i, 4, Peek32(kDefaultTile + i)});
        const fentest::ChangedBytes copied{kTileScratch, Bytes(kDefaultTile, kTileBytes)};
        fentest::MemoryWatch watch = WatchMemory();
        const u32 tile = Call(GridCellLookup_routine, {x, y}).r0;
        const bool outside = tile == kTileScratch;
        watch.ExpectStores(outside ? copy : std::vector<fentest::BusStore>{});
        watch.ExpectChanges(outside ? std::vector<fentest::ChangedBytes>{copied}
                                    : std::vector<fentest::ChangedBytes>{});
        return tile;
    }
};

TEST_F(TileGridTest, LookupsFindTheTileOrTheDefault) {
    struct Case {
        u32 x, y, offset;
        bool inside;
    } cases[] = {{0, 0, 0, true},
                 {55, 0, 55 * 20, true},
                 {0, 31, 31 * 1120, true},
                 {55, 31, 31 * 1120 + 55 * 20, true},
                 {7, 3, 3 * 1120 + 7 * 20, true},
                 {~0u, 0, 0, false},
                 {0, ~0u, 0, false},
                 {56, 0, 0, false},
                 {0, 32, 0, false},
                 {0x7FFFFFFF, 0, 0, false},
                 {0, 0x80000000, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(TilePtr(c.x, c.y), c.inside ? Ms(kMsTiles) + c.offset : kDefaultTile) << c.x << "," << c.y;
        EXPECT_EQ(Lookup(c.x, c.y), c.inside ? Ms(kMsTiles) + c.offset : kTileScratch) << c.x << "," << c.y;
    }
}

TEST_F(TileGridTest, LookupsReadThePointerTable) {
    // A slot pointing elsewhere is followed by both lookups.
    Plant32(Ms(kMsTilePtrTable) + 5 * 224 + 9 * 4, 0x021F5000);
    EXPECT_EQ(TilePtr(9, 5), 0x021F5000u);
    EXPECT_EQ(Lookup(9, 5), 0x021F5000u);
}

TEST_F(TileGridTest, OutsideTheGridTheScratchIsACopyAndTheDefaultIsShared) {
    for (u32 i = 0; i < kTileBytes; i++) Put8(kDefaultTile + i, 0x30 + i);
    const std::vector<u8> original = Bytes(kDefaultTile, kTileBytes);

    const u32 first = Lookup(~0u, 4);
    EXPECT_EQ(Bytes(first, kTileBytes), original);
    Put16(first + kTrFlags, 0xBEEF);
    Plant32(first + kTrOccupant, 0x12345678);
    const u32 second = Lookup(60, 4);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Bytes(second, kTileBytes), original) << "the second lookup copies the default afresh";
    EXPECT_EQ(Bytes(kDefaultTile, kTileBytes), original);

    // A write through GetTilePtr's result outside lands in the default tile.
    Put16(TilePtr(0, 40) + kTrFlags, 0x0102);
    EXPECT_EQ(Peek16(TilePtr(100, 100) + kTrFlags), 0x0102u);
    EXPECT_EQ(Peek16(Lookup(-3u, 0) + kTrFlags), 0x0102u);
}

TEST_F(TileGridTest, InitTileTableBuildsTheTableAndClearsTheGridFields) {
    Fill(Ms(kMsTilePtrTable), 56 * 32 * 4 + 4, 0xEE);
    Fill(Ms(kMsTiles), 32 * 1120, 0x5A);
    // Neighbours that differ from what the set-up stores.
    for (u32 f :
         {kMsLayoutId, kMsLayoutId2, kMsByte12AA8, kMsByte40C8, kMsByte12B24, kMsByte12B25, kMsContinuedFloor})
        PlantDistinct(Ms(f) - 4, 12, f);
    for (u32 f : {kMsLayoutId, kMsLayoutId2}) SetMs16(f, 0x1234);
    for (u32 f : {kMsByte12AA8, kMsByte40C8, kMsByte12B24, kMsByte12B25, kMsGridKind, kMsByte40C4}) SetMs8(f, 0x77);
    SetMs32(kMsContinuedFloor, 0x11111111);
    SetMs32(kMsWord40CC, 0x22222222);
    SetMs16(kMsPairsCCEC + 12, 5);

    fentest::MemoryWatch watch = WatchMemory();
    Call(InitTileTable_routine, {});
    // Of the tiles, the other ModeState words and bytes nothing else.
    std::vector<fentest::ChangedBytes> changes;
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 56; x++)
            changes.push_back(fentest::At32(Ms(kMsTilePtrTable) + y * 224 + x * 4, Ms(kMsTiles) + y * 1120 + x * 20));
    for (u32 f : {kMsLayoutId, kMsLayoutId2}) changes.push_back(fentest::At16(Ms(f), 0));
    for (u32 f : {kMsByte12AA8, kMsByte40C8, kMsByte12B24, kMsByte12B25}) changes.push_back(fentest::At8(Ms(f), 0));
    changes.push_back(fentest::At32(Ms(kMsContinuedFloor), 0));
    for (u32 i = 0; i < 8; i++) {
        changes.push_back(fentest::At32(Ms(kMsPairsCCEC + 4 * i), 0xFFFFFFFF));
        changes.push_back(fentest::At8(Ms(kMsBytesCD0C + i), 0xFF));
    }
    watch.ExpectChanges(changes);
    // Each field stored at its own width: the adjacent bytes and halfwords
    // all end 0, which a wider store would give as well.
    watch.ExpectFieldWidths([this](u32 a) -> u32 {
        for (u32 f : {kMsLayoutId, kMsLayoutId2})
            if (a == Ms(f)) return 2;
        for (u32 f : {kMsByte12AA8, kMsByte40C8, kMsByte12B24, kMsByte12B25})
            if (a == Ms(f)) return 1;
        return a == Ms(kMsContinuedFloor) ? 4 : 0;
    });
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 56; x++)
            ASSERT_EQ(Peek32(Ms(kMsTilePtrTable) + y * 224 + x * 4), Ms(kMsTiles) + y * 1120 + x * 20)
                << x << "," << y;
    EXPECT_EQ(Peek32(Ms(kMsTilePtrTable) + 56 * 32 * 4), 0xEEEEEEEEu) << "nothing past the table";
    EXPECT_EQ(Bytes(Ms(kMsTiles) + 1234, 4), (std::vector<u8>{0x5A, 0x5A, 0x5A, 0x5A})) << "tiles untouched";
    for (u32 f : {kMsLayoutId, kMsLayoutId2}) EXPECT_EQ(Ms16(f), 0u);
    for (u32 f : {kMsByte12AA8, kMsByte40C8, kMsByte12B24, kMsByte12B25}) EXPECT_EQ(Ms8(f), 0u) << std::hex << f;
    EXPECT_EQ(Ms32(kMsContinuedFloor), 0u);
    EXPECT_EQ(Ms32(kMsWord40CC), 0x22222222u);
    EXPECT_EQ(Ms8(kMsGridKind), 0x77u);
    EXPECT_EQ(Ms16(kMsPairsCCEC + 12), 0xFFFFu) << "the position slots reset";
}

TEST_F(TileGridTest, GridKindTests) {
    struct Case {
        u32 kind, special, is112, state;
    } cases[] = {{0, 0, 0, 0},   {1, 1, 0, 0},   {111, 1, 0, 0}, {112, 1, 1, 1},
                 {113, 1, 0, 1}, {164, 1, 0, 0}, {165, 0, 0, 0}, {255, 0, 0, 0}};
    for (const Case& c : cases) {
        SetMs8(kMsGridKind, c.kind);
        EXPECT_EQ(CallChanging(GridKindSpecial_routine, {}, {}), c.special) << c.kind;
        EXPECT_EQ(CallChanging(GridKindIs112_routine, {}, {}), c.is112) << c.kind;
        EXPECT_EQ(CallChanging(GridStateCheck_routine, {}, {}), c.state) << c.kind;
    }
}

TEST_F(TileGridTest, TerrainCheckByClassTableByteAndClassByte) {
    struct Case {
        u32 cls, tableByte, classByte, allowed;
    } cases[] = {
        {0, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 0, 1}, {2, 0, 0, 0}, {2, 0, 1, 1}, {2, 0, 2, 0},
        {0, 5, 1, 1}, {1, 5, 1, 0}, {2, 5, 1, 0}, {3, 5, 1, 0}, {0, 1, 0, 1},
    };
    const u32 index = 7;
    SetMs16(kMsLayoutId, index);
    for (const Case& c : cases) {
        Put8(kGridKindTable + index * 12, c.tableByte);
        Put8(kClassTable + index, c.classByte);
        SetFlags(3, 4, 0xFFFC | c.cls);
        EXPECT_EQ(CallChanging(TileTerrainCheck_routine, {Tile(3, 4)}, {}), c.allowed)
            << "class " << c.cls << " byte " << c.tableByte << " class byte " << c.classByte;
    }
}

TEST_F(TileGridTest, TheTablesAreIndexedByTheSignedIndex) {
    // Index -1 reads the byte before each table.
    SetMs16(kMsLayoutId, 0xFFFF);
    Put8(kGridKindTable - 12, 9);
    EXPECT_EQ(CallChanging(GridKindTableByte_routine, {}, {}), 9u);
    Put8(kGridKindTable - 12, 0);
    Put8(kClassTable - 1, 1);
    SetFlags(0, 0, 2);
    EXPECT_EQ(CallChanging(TileTerrainCheck_routine, {Tile(0, 0)}, {}), 1u);
    SetMs16(kMsLayoutId, 40);
    Put8(kGridKindTable + 40 * 12, 200);
    EXPECT_EQ(CallChanging(GridKindTableByte_routine, {}, {}), 200u);
    // An index past a byte's sign is the entry it names.
    SetMs16(kMsLayoutId, 0x9C);
    Put8(kGridKindTable + 0x9C * 12, 0);
    Put8(kClassTable + 0x9C, 1);
    EXPECT_EQ(CallChanging(TileTerrainCheck_routine, {Tile(0, 0)}, {}), 1u);
}

TEST_F(TileGridTest, TailCallsPassTheirArgumentsOn) {
    struct Case {
        const fen::Routine& routine;
        u32 pool, constantPool;
    } cases[] = {{CallWithGridKindTable_routine, 0x02336220, 0},
                 {CallWithModeBytes12AFC_routine, 0x0233838C, 0},
                 {ForwardWithConstant_routine, 0x023383B4, 0x023383B8}};
    SetMs16(kMsLayoutId, 0xFFFE);
    Plant32(0x023383B8, 0xCAFE0001);
    for (const Case& c : cases) {
        Plant32(c.pool, kTarget);
        u32 seen[4] = {};
        Ov29Fake(kTarget, [&](u32* r) {
            for (int i = 0; i < 4; i++) seen[i] = r[i];
            return 0x600DF00Du;
        });
        ForgetCalls();
        EXPECT_EQ(CallChanging(c.routine, {0x10, 0x11, 0x12, 0x13}, {}), 0x600DF00Du) << "nothing stored";
        const auto calls = CallsTo(kTarget);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the caller's return address";
        if (&c.routine == &CallWithGridKindTable_routine) {
            EXPECT_EQ(seen[0], 0xFFFFFFFEu) << "the index sign-extended";
            EXPECT_EQ(seen[1], 0x11u);
            EXPECT_EQ(seen[2], 0x12u);
            EXPECT_EQ(seen[3], 0x13u);
        } else if (&c.routine == &CallWithModeBytes12AFC_routine) {
            EXPECT_EQ(seen[0], Ms(kMsByte12AFC));
            EXPECT_EQ(seen[1], 2u);
        } else {
            EXPECT_EQ(seen[0], 0x10u);
            EXPECT_EQ(seen[1], 0xCAFE0001u);
        }
    }
}

TEST_F(TileGridTest, FieldAccessors) {
    // Each setter its one field at its width.
    const struct {
        const fen::Routine& set;
        const fen::Routine& get;
        u32 value;
        fentest::BusStore store;
        u32 read;
    } setters[] = {
        {SetModeByte40C8_routine, GetModeByte40C8_routine, 0x1A5, {Ms(kMsByte40C8), 1, 0xA5}, 0xA5},
        {SetModeWord40CC_routine, GetModeWord40CC_routine, 0x89ABCDEF, {Ms(kMsWord40CC), 4, 0x89ABCDEF}, 0x89ABCDEF},
        {SetModeWord40D0_routine,
         GetModeWord40D0_routine,
         0x01020304,
         {Ms(kMsContinuedFloor), 4, 0x01020304},
         0x01020304},
    };
    for (const auto& c : setters) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(c.set, {c.value});
        watch.ExpectStores({c.store});
        EXPECT_EQ(CallChanging(c.get, {}, {}), c.read);
    }
    SetMs8(kMsByte12AFC, 0xC3);
    EXPECT_EQ(CallChanging(ModeByte12AFC_routine, {}, {}), 0xC3u);
    Plant32(0x0233645C, kGlobalRecord);
    Plant32(kGlobalRecord + 4, 0x0BADCAFE);
    EXPECT_EQ(CallChanging(GlobalRecordWord4_routine, {}, {}), 0x0BADCAFEu);
}

} // namespace
} // namespace tile_grid_test
