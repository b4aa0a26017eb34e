// The layout data file's record on the real heap, the kinds of a fixed
// layout listed through the real file load and release, kind-entry routines,
// id map and value tables (the file layer's read of the ROM file and the
// cell decoder, not translated, answer by their contracts), the pending tile
// with the real reset of the hidden feature, the feature-code pass through
// the real tile codes, and the byte +0x77E.
#include <map>

#include "game/main/objects/tests/objects_fixture.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace layout_data_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kLayoutWord = 0x021F3000, kCellIds = 0x021F3800, kDescriptors = 0x021F3C00, kValueTable = 0x021F3E00,
              kList = 0x021F4000;
constexpr u32 kHalfTables[3] = {0x021F4200, 0x021F4300, 0x021F4400},
              kHalfTablePools[3] = {0x0204F8A4, 0x0204F8C0, 0x0204F8DC};
constexpr u32 kPendingEnable = 0x021F4500, kPendingRecord = 0x021F4600, kHiddenFlag = 0x021F4700, kPath = 0x021F4710;
constexpr u32 kMask = 0x0FFF, kExcludedA = 77, kExcludedB = 78, kPlainId = 79, kDivisor = 600;
// MapSpawnKindId's special id (the other ids map to themselves): it maps to none.
constexpr u32 kSpawnQ = 0x1F0, kLayoutKind = 9;
constexpr u32 kLoad = LoadFixedLayoutFile_routine.address, kRelease = FreeFixedLayoutFile_routine.address,
              kDecode = DecodeRunLengthGrid_routine.address, kHidden = ResetHiddenFeature_routine.address,
              kApply = ApplyTileCode_routine.address;

class LayoutDataTest : public TileGridFixture,
                       public fentest::ClibFormat<LayoutDataTest>,
                       public ov29services::MainServices<LayoutDataTest> {
protected:
    // The tiles' flags and display are halfwords, their code and room bytes.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        const u32 tiles = Tile(0, 0);
        watch.ExpectFieldWidths([tiles](u32 a) -> u32 {
            if (a < tiles || a >= tiles + kGridRows * kTileRowBytes) return 0;
            const u32 o = (a - tiles) % kTileBytes;
            return o < kTrFeatureCode ? 2 : o < kTrOccupant ? 1 : 4;
        });
    }
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGameHeap();
        Plant32(0x02344084, kLayoutWord);
        Plant32(kLayoutWord, 0);
        Plant32(0x02344038, kMask);
        Plant32(0x0234403C, kCellIds);
        Plant32(0x02344040, kExcludedA);
        Plant32(0x02344044, kExcludedB);
        Plant32(0x0234404C, kPlainId);
        Plant32(0x02344050, kValueTable);
        Plant32(0x0205449C, kDivisor);
        for (u32 i = 0; i < 3; i++) {
            Plant32(kHalfTablePools[i], kHalfTables[i]);
            Put16(kHalfTables[i] + 2, 0x41 + i); // the halfword of group 1
        }
        SetMs8(kMsAreaId, 200); // an id past the group tables: group 1
        Fill(kValueTable, 12 * 8, 0);
        for (u32 i = 0; i < 8; i++) Put16(kValueTable + 12 * i, 0x30 + i);
        // The LayoutDataFile word as the file's load, release and table read
        // reach it; the file's path.
        for (u32 pool : {0x02343DBCu, 0x02343E1Cu, 0x02343DD4u}) Plant32(pool, kLayoutWord);
        Plant32(0x02343DC0, kPath);
        PlantString(kPath, "LAYOUTS.BIN");
        // FileLoadToBuffer(buffer, path, kind): the whole file in a new block.
        Fake(FileLoadToBuffer_routine.address, [this](u32* r) {
            EXPECT_EQ(String(r[1]), "LAYOUTS.BIN");
            EXPECT_EQ(r[2], 0u);
            const u32 block = ov29services::GuestCall(MemAlloc_routine.address, {static_cast<u32>(file.size()), 0});
            PlantBytes(block, file);
            Plant32(r[0] + 0, block);
            Plant32(r[0] + 4, static_cast<u32>(file.size()));
        });
        Ov29Through(kLoad, &LoadFixedLayoutFile);
        Ov29Through(kRelease, &FreeFixedLayoutFile);
        // DecodeRunLengthGrid(record): a new heap block of width x height cells.
        Ov29Fake(kDecode, [this](u32* r) {
            const u32 table = Peek32(Peek32(kLayoutWord) + 8);
            EXPECT_EQ(r[0], Peek32(table + 4 * kLayoutKind)) << "the kind's record";
            const u32 n = Peek16(r[0]) * Peek16(r[0] + 2);
            const u32 block = ov29services::GuestCall(MemAlloc_routine.address, {n * 2, 0});
            for (u32 i = 0; i < n; i++) Put16(block + 2 * i, i < cells.size() ? cells[i] : 0);
            return block;
        });
        Plant32(0x023442A4, kSpawnQ);
        // The pending tile's record is the generator's state (its hidden
        // feature at +0x1C); the hidden flag.
        Plant32(0x0233AE6C, kPendingRecord);
        Plant32(0x02342F2C, kHiddenFlag);
        Ov29Through(kHidden, &ResetHiddenFeature);
        // The tile codes: codes from 16 up past the highest object code make
        // plain floor.
        Plant32(0x02343928, 0x0FFF);
        Plant32(0x02343934, 15);
        Ov29Through(kApply, &ApplyTileCode);
        Call(LayoutDataAlloc_routine, {});
        ForgetCalls();
    }
    // Cell value c (16 up) names descriptor d: id, value index, value source.
    void Descriptor(u32 cell, u32 id, u32 valueIndex, u32 source) {
        const u32 d = kDescriptors + 4 * (cell - 16);
        Plant32(kCellIds + 12 * (cell - 16) + 4, d);
        Put16(d, id);
        Put8(d + 2, valueIndex);
        Put8(d + 3, source);
    }
    // The data file: a container whose table has kind 9's record (width,
    // height); the cells its decoder gives.
    void Layout(u32 width, u32 height, std::vector<u32> values) {
        objtest::ContainerBuilder b;
        const u32 record = b.Here();
        b.U16(width), b.U16(height), b.U16(0);
        b.Align();
        const u32 table = b.Here();
        for (u32 k = 0; k <= kLayoutKind; k++) k == kLayoutKind ? b.Ptr(record) : b.U32(0);
        file = b.Build(table);
        cells = std::move(values);
    }
    std::vector<u8> file;
    struct Entry {
        u32 value, id;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> Listed(u32 n) {
        std::vector<Entry> out;
        for (u32 i = 0; i < n; i++) out.push_back({u32(Peek16(kList + 8 * i) >> 9), Peek16(kList + 8 * i + 6)});
        return out;
    }

    std::vector<u32> cells;
};

TEST_F(LayoutDataTest, RecordAllocatedEmptyAndFreed) {
    const u32 block = Peek32(kLayoutWord);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(Bytes(block, 12), std::vector<u8>(12, 0));
    ASSERT_EQ(LiveBlocks().size(), 1u);
    EXPECT_EQ(LiveBlocks()[0].address, block);
    {
        // The block given back and the word cleared, the heap's records apart.
        fentest::MemoryWatch watch = WatchMemory();
        Call(LayoutDataFree_routine, {});
        ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kLayoutWord, 0)});
    }
    EXPECT_TRUE(LiveBlocks().empty());
    // Allocated again over poison: a block of kind 0, all of it zeroed, its
    // address in the word.
    const u32 size = 12;
    fentest::MemoryWatch watch = WatchMemory();
    Call(LayoutDataAlloc_routine, {});
    const u32 again = Peek32(kLayoutWord);
    EXPECT_EQ(LiveBlocks(), (std::vector<ov29services::Block>{{again, size, 0}}));
    ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kLayoutWord, again), fentest::ZerosAt(again, size)});
}

TEST_F(LayoutDataTest, KindZeroListsNothing) {
    EXPECT_EQ(CallChanging(ListFixedLayoutKinds_routine, {kList, 16, 0, 5}, {}), 0u);
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(LayoutDataTest, KindsOfTheLayoutWithTheirValues) {
    Descriptor(20, 100, 3, 0);      // value table entry 3
    Descriptor(21, 101, 0, 0);      // no value index: the default
    Descriptor(22, kPlainId, 2, 0); // the plain id: the default
    Descriptor(23, 103, 0, 1);      // value sources 1, 4, 5
    Descriptor(24, 104, 0, 4);
    Descriptor(25, 105, 0, 5);
    Descriptor(26, 0, 1, 0);          // no id
    Descriptor(27, kExcludedA, 1, 0); // excluded
    Descriptor(28, kExcludedB, 1, 0);
    Descriptor(29, kSpawnQ, 1, 0); // mapped to none
    Descriptor(0x1FF, 110, 1, 0);
    // A value index past 0x7F, beside a source byte of 2 (neither 1, 4 nor 5):
    // the index is its byte alone, unsigned.
    Descriptor(30, 106, 0xA8, 2);
    Put16(kValueTable + 12 * 0xA8, 0x3C);
    Layout(4, 4, {20, 0xF015, 21, 22, 23, 24, 25, 26, 27, 28, 29, 15, 0x200, 0x1FF, 30, 0});
    Fill(kList, 8 * 16, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ListFixedLayoutKinds_routine, {kList, 16, kLayoutKind, 0x2A}).r0, 8u);
    {
        // Eight entries, each copied whole from its staging record (the
        // middle is the staging's own): the value and the id; the loaded
        // file and cells as freed on the heap.
        const Entry listed[8] = {{0x33, 100}, {0x2A, 101}, {0x2A, kPlainId}, {0x41, 103},
                                 {0x42, 104}, {0x43, 105}, {0x31, 110},      {0x3C, 106}};
        std::vector<fentest::ChangedBytes> rows =
            watch.AsLeftWithin({{ov29services::kHeapRegion, ov29services::kHeapRegion + ov29services::kHeapBytes}});
        for (u32 i = 0; i < 8; i++)
            rows = rows + watch.AsLeftWithin({{kList + 8 * i + 2, kList + 8 * i + 6}}) +
                   std::vector<fentest::ChangedBytes>{fentest::At16(kList + 8 * i, listed[i].value << 9),
                                                      fentest::At16(kList + 8 * i + 6, listed[i].id)};
        ov29services::ExpectChangesWithHeap(watch, rows);
    }
    EXPECT_EQ(Listed(9), (std::vector<Entry>{{0x33, 100},
                                             {0x2A, 101}, // 0xF015 masked is 21; the second 21 adds nothing
                                             {0x2A, kPlainId},
                                             {0x41, 103},
                                             {0x42, 104},
                                             {0x43, 105},
                                             {0x31, 110}, // 0x1FF, the last cell value taken; 0x200 is past it
                                             {0x3C, 106},
                                             {0, 0}}));
    EXPECT_EQ(CallsTo(kLoad).size(), 1u);
    EXPECT_EQ(CallsTo(kRelease).size(), 1u);
    EXPECT_EQ(LiveBlocks().size(), 1u) << "the file and the cells freed";
    EXPECT_EQ(Peek32(Peek32(kLayoutWord) + 0), 0u);
    EXPECT_EQ(Peek32(Peek32(kLayoutWord) + 8), 0u);
}

TEST_F(LayoutDataTest, RepeatedKindsAndTheCapacity) {
    Descriptor(20, 300, 0, 0);
    Descriptor(21, 700, 0, 0);
    Descriptor(22, 301, 0, 0);
    // 700 is listed as 700, whose remainder by 600 is 100: found again never.
    Layout(3, 2, {20, 21, 20, 21, 22, 21});
    struct Case {
        u32 capacity, added;
    } cases[] = {{16, 5}, {3, 3}, {1, 1}, {0, 0}, {~0u, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        Fill(kList, 8 * 16, 0);
        EXPECT_EQ(Call(ListFixedLayoutKinds_routine, {kList, c.capacity, kLayoutKind, 7}).r0, c.added) << c.capacity;
        const std::vector<Entry> all = {{7, 300}, {7, 700}, {7, 700}, {7, 301}, {7, 700}};
        EXPECT_EQ(Listed(c.added), std::vector<Entry>(all.begin(), all.begin() + c.added)) << c.capacity;
        EXPECT_EQ(CallsTo(kLoad).size(), 1u) << "loaded even for no room";
        EXPECT_EQ(CallsTo(kRelease).size(), 1u);
        EXPECT_EQ(LiveBlocks().size(), 1u) << c.capacity;
    }
}

TEST_F(LayoutDataTest, PendingTileOpened) {
    Plant32(0x0233AF04, kPendingEnable);
    Plant32(0x0233AF08, kPendingRecord);
    struct Case {
        const char* what;
        u32 enable, x, y;
        u32 opened; // the tile made open, 0 for none
        bool reset;
    } cases[] = {{"enabled", 1, 12, 7, Tile(12, 7), true},
                 {"x unset", 1, 0xFFFF, 7, 0, true},
                 {"y unset", 1, 12, 0xFFFF, 0, true},
                 // Halves past a byte are off the grid: the lookup's scratch copy of
                 // the default tile, not (12, 7).
                 {"y 0x107", 1, 12, 0x0107, kTileScratch, true},
                 {"y 0xFF07", 1, 12, 0xFF07, kTileScratch, true},
                 {"x 0x10C", 1, 0x010C, 7, kTileScratch, true},
                 {"not enabled", 0, 12, 7, 0, false}};
    for (const Case& c : cases) {
        ForgetCalls();
        SetFlags(12, 7, 0x0F3E);
        Put16(Tile(12, 7) + kTrDisplay, 0x00FF);
        Put16(kDefaultTile + kTrFlags, 0x0F3E);
        Put16(kDefaultTile + kTrDisplay, 0x00FF);
        Put8(kPendingEnable, c.enable);
        Put16(kPendingRecord + 0x1C, c.x);
        Put16(kPendingRecord + 0x1E, c.y);
        Put8(kHiddenFlag, 1);
        // The tile opened to plain floor with no display bits, the hidden
        // feature's position unset and its flag cleared: nothing else.
        std::vector<fentest::ChangedBytes> rows;
        if (c.opened == kTileScratch) {
            // The second lookup copies the default tile again over the first one's stores,
            // so only the terrain class shows.
            for (u32 i = 0; i < kTileBytes; i++)
                if (i != kTrFlags && i != kTrFlags + 1)
                    rows.push_back(fentest::At8(c.opened + i, Peek8(kDefaultTile + i)));
            rows.push_back(fentest::At16(c.opened + kTrFlags, 0x0F3D));
        } else if (c.opened) {
            for (const auto& row : {fentest::At16(c.opened + kTrFlags, 1), fentest::At16(c.opened + kTrDisplay, 0)})
                rows.push_back(row);
        }
        if (c.reset)
            for (const auto& row : {fentest::At16(kPendingRecord + 0x1C, 0xFFFF),
                                    fentest::At16(kPendingRecord + 0x1E, 0xFFFF), fentest::At8(kHiddenFlag, 0)})
                rows.push_back(row);
        CallChanging(ApplyPendingTile_routine, {}, rows);
        EXPECT_EQ(CallsTo(kHidden).size(), c.reset ? 1u : 0u) << c.what;
    }
}

TEST_F(LayoutDataTest, FeatureCodesFrom16Applied) {
    for (u32 y = 0; y < kGridRows; y++)
        for (u32 x = 0; x < kGridColumns; x++) Put8(Tile(x, y) + kTrFeatureCode, 0); // no code but these
    SetFlags(3, 0, 0);
    Put8(Tile(3, 0) + kTrFeatureCode, 15);
    Put8(Tile(4, 0) + kTrFeatureCode, 16);
    Put8(Tile(1, 2) + kTrFeatureCode, 0xC8);
    Put8(Tile(55, 31) + kTrFeatureCode, 0xFF);
    // Each applied code past the highest object code makes its tile floor:
    // the three tiles' flags alone.
    std::vector<fentest::ChangedBytes> rows;
    for (auto [x, y] : {std::pair<u32, u32>{4, 0}, {1, 2}, {55, 31}})
        rows.push_back(fentest::At16(Tile(x, y) + kTrFlags, (Flags(x, y) & ~3u) | 1));
    fentest::MemoryWatch watch = WatchMemory();
    Call(FeatureCodeTilePass_routine, {});
    watch.ExpectChanges(rows);
    CheckStoreWidths(watch);
    const auto calls = CallsTo(kApply);
    ASSERT_EQ(calls.size(), 3u);
    const u32 want[3][4] = {{Tile(4, 0), 16, 4, 0}, {Tile(1, 2), 0xC8, 1, 2}, {Tile(55, 31), 0xFF, 55, 31}};
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(std::vector<u32>({calls[i].r0, calls[i].r1, calls[i].r2, calls[i].r3}),
                  std::vector<u32>(want[i], want[i] + 4))
            << i << ": rows outer, columns inner";
        EXPECT_EQ(calls[i].stack[0], 0u) << "the set-up's flag";
    }
    EXPECT_EQ(Flags(4, 0) & 3, 1u) << "each made floor";
    EXPECT_EQ(Flags(55, 31) & 3, 1u);
    EXPECT_EQ(Flags(3, 0) & 3, 0u) << "code 15 is left";
}

TEST_F(LayoutDataTest, ModeByte77EResetAndKind112) {
    Ov29Through(TurnThirdListEntities_routine.address, &TurnThirdListEntities);
    for (u32 kind : {111u, 112u}) {
        ForgetCalls();
        SetMs8(kMsByte77E, 0x5A);
        SetMs8(kMsByte77E + 1, 0x5B);
        SetMs8(kMsGridKind, kind);
        CallChanging(ResetModeByte77E_routine, {}, {fentest::At8(Ms(kMsByte77E), 0)}); // the byte alone
        const auto turns = CallsTo(TurnThirdListEntities_routine.address);
        ASSERT_EQ(turns.size(), kind == 112 ? 1u : 0u) << kind;
        if (!turns.empty()) {
            EXPECT_EQ(turns[0].r0, 0u);
        }
    }
}

} // namespace
} // namespace layout_data_test
