// The generator's whole-grid passes on the real grid: the reset to walls with
// the border ring and its mode-state fields, the tile reset, the bounds test
// and the feature positions, the margin rows and border walls, the marks
// that do not fit their tile, the terrain kind 3 conversions, the room exits
// with the real exit table behind them, and the corridor branches.
#include <functional>
#include <tuple>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_passes_test {
namespace {
using namespace layout_fixture;

class LayoutPassesTest : public LayoutFixture {
protected:
    void Pass(const fen::Routine& routine) { Run(routine, {}); }
    // The grid as it stands, and a halfword of tile (x, y) in such a copy.
    std::vector<u8> GridNow() { return Bytes(Tile(0, 0), kGridRows * kTileRowBytes); }
    static u32 Get16(const std::vector<u8>& grid, u32 x, u32 y, u32 field) {
        return grid[y * kTileRowBytes + x * kTileBytes + field] | grid[y * kTileRowBytes + x * kTileBytes + field + 1]
                                                                      << 8;
    }
    // The grid now with every tile's flags through `flags`.
    std::vector<u8> WithFlags(const std::function<u32(u32, u32, u32)>& flags) {
        std::vector<u8> grid = GridNow();
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++)
                Set16(grid, x, y, kTrFlags, flags(x, y, Get16(grid, x, y, kTrFlags)));
        return grid;
    }
    static void Set16(std::vector<u8>& grid, u32 x, u32 y, u32 field, u32 v) {
        grid[y * kTileRowBytes + x * kTileBytes + field] = static_cast<u8>(v);
        grid[y * kTileRowBytes + x * kTileBytes + field + 1] = static_cast<u8>(v >> 8);
    }
    // A pass whose whole effect is the grid `want`.
    void PassGiving(const fen::Routine& routine, const std::vector<u8>& want) {
        fentest::MemoryWatch watch = WatchMemory();
        Pass(routine);
        watch.ExpectChanges({fentest::ChangedBytes{Tile(0, 0), want}});
        ExpectLayoutWidths(watch);
    }
};

TEST_F(LayoutPassesTest, TheGridResetLeavesWallsInNoRoomWithABorderRing) {
    Fill(Tile(0, 0), kGridRows * kTileRowBytes, 0xA5);
    Fill(Ms(kMsTemplateTileRecords), 64 * kTileBytes, 0xA5);
    SetMs16(kMsKeyPos0, 3);
    SetMs16(kMsKeyPos1, 4);
    SetMs16(kMsKeyPos1 + 2, 5);
    SetMs16(kMsKind3Count, 0x1234);
    // Each record's kind word with its upper half set too: the clear is a word.
    for (u32 k = 0; k < 64; k++) Plant32(Peek32(Ms(kMsPoolTableB) + 4 * k), 0x00030002);
    // The whole effect: every tile and template record, KeyPos1, the kind-3
    // count and the 64 object records' kinds.
    std::vector<u8> grid(kGridRows * kTileRowBytes, 0);
    for (u32 x = 0; x < 56; x++)
        for (u32 y = 0; y < 32; y++) {
            grid[y * kTileRowBytes + x * kTileBytes + kTrRoom] = 0xFF;
            if (x == 0 || y == 0 || x == 55 || y == 31) grid[y * kTileRowBytes + x * kTileBytes] = 0x10;
        }
    std::vector<fentest::ChangedBytes> rows = {
        fentest::ChangedBytes{Tile(0, 0), grid}, fentest::At16(Ms(kMsKeyPos1), 0xFFFF),
        fentest::At16(Ms(kMsKeyPos1 + 2), 0xFFFF), fentest::At16(Ms(kMsKind3Count), 0)};
    for (u32 k = 0; k < 64; k++) {
        std::vector<u8> record(kTileBytes, 0);
        record[kTrRoom] = 0xFF;
        rows.push_back(fentest::ChangedBytes{Ms(kMsTemplateTileRecords) + kTileBytes * k, record});
        rows.push_back(fentest::At32(Peek32(Ms(kMsPoolTableB) + 4 * k), 0));
    }
    fentest::MemoryWatch watch = WatchMemory();
    Pass(ResetLayoutGrid_routine);
    watch.ExpectChanges(rows);
    ExpectLayoutWidths(watch);
    for (u32 x = 0; x < 56; x++)
        for (u32 y = 0; y < 32; y++) {
            const bool ring = x == 0 || y == 0 || x == 55 || y == 31;
            std::vector<u8> want(kTileBytes, 0);
            want[0] = ring ? 0x10 : 0;
            want[kTrRoom] = 0xFF;
            ASSERT_EQ(Bytes(Tile(x, y), kTileBytes), want) << x << "," << y;
        }
    std::vector<u8> reset(kTileBytes, 0);
    reset[kTrRoom] = 0xFF;
    for (u32 k = 0; k < 64; k++)
        EXPECT_EQ(Bytes(Ms(kMsTemplateTileRecords) + kTileBytes * k, kTileBytes), reset) << k;
    EXPECT_EQ(Ms16(kMsKeyPos1), 0xFFFFu);
    EXPECT_EQ(Ms16(kMsKeyPos1 + 2), 0xFFFFu);
    EXPECT_EQ(Ms16(kMsKeyPos0), 3u) << "the extra point is the feature positions' reset's";
    EXPECT_EQ(Ms16(kMsKind3Count), 0u);
    for (u32 k = 0; k < 64; k++) EXPECT_EQ(Peek32(Peek32(Ms(kMsPoolTableB) + 4 * k)), 0u) << k;
}

TEST_F(LayoutPassesTest, TheBoundsTestTheTileResetAndTheFeaturePositions) {
    struct Case {
        s32 x, y;
        u32 outside;
    };
    for (const Case& c : {Case{55, 31, 0}, Case{56, 0, 1}, Case{0, 32, 1}, Case{-1, 5, 1}, Case{0, 0, 0},
                          Case{5, -0x7FFFFFFF - 1, 1}, Case{0x7FFFFFFF, 3, 1}})
        EXPECT_EQ(RunPure(IsOutsideGrid_routine, {static_cast<u32>(c.x), static_cast<u32>(c.y)}), c.outside)
            << c.x << "," << c.y;

    // The record's 20 bytes (room 0xFF), nothing past them.
    Fill(kScratch, 24, 0xA5);
    std::vector<u8> reset(kTileBytes, 0);
    reset[kTrRoom] = 0xFF;
    CallChanging(ResetTileRecord_routine, {kScratch}, {fentest::ChangedBytes{kScratch, reset}});

    // The three positions from +0xCCE0 unset, their neighbours kept.
    Fill(Ms(0xCCDC), 0x14, 0x11);
    CallChanging(ResetFeaturePositions_routine, {Ms(kMsByte40C4)},
                 {fentest::ChangedBytes{Ms(0xCCE0), std::vector<u8>(12, 0xFF)}});
}

TEST_F(LayoutPassesTest, MarginRowsAreResetAndTheBorderWalledUp) {
    AllTiles(0x0121);
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 56; x++) {
            Put8(Tile(x, y) + kTrRoom, 4);
            SetMarks(x, y, 0x0006);
        }
    // Rows 1 and 30 reset whole (room 0xFF), the ring's tiles of them walled.
    std::vector<u8> want = GridNow();
    for (u32 y : {1u, 30u})
        for (u32 x = 0; x < 56; x++) {
            for (u32 b = 0; b < kTileBytes; b++) want[y * kTileRowBytes + x * kTileBytes + b] = 0;
            want[y * kTileRowBytes + x * kTileBytes + kTrRoom] = 0xFF;
            Set16(want, x, y, kTrFlags, x == 0 || x == 55 ? 0x0010 : 0);
        }
    PassGiving(ResetMarginRows_routine, want);
    for (u32 x = 0; x < 56; x++)
        for (u32 y = 0; y < 32; y++) {
            const bool margin = y == 1 || y == 30;
            const u32 flags = margin ? (x == 0 || x == 55 ? 0x0010u : 0u) : 0x0121u;
            EXPECT_EQ(Flags(x, y), flags) << x << "," << y;
            EXPECT_EQ(Room(x, y), margin ? 0xFFu : 4u) << x << "," << y;
            EXPECT_EQ(Marks(x, y), margin ? 0u : 6u) << x << "," << y;
        }

    // Border tiles become walls and keep the flag; others stay.
    SetFlags(3, 3, 0x0011);
    SetFlags(4, 4, 0x0013);
    SetFlags(5, 5, 0x0001);
    SetFlags(6, 6, 0x8011);
    // Each tile with the border flag a wall, through the last; nothing else.
    PassGiving(ClearBorderTerrain_routine, WithFlags([](u32, u32, u32 f) { return f & 0x10 ? f & ~3u : f; }));
    EXPECT_EQ(Flags(3, 3), 0x0010u);
    EXPECT_EQ(Flags(4, 4), 0x0010u);
    EXPECT_EQ(Flags(5, 5), 0x0001u);
    EXPECT_EQ(Flags(6, 6), 0x8010u);
    EXPECT_EQ(Flags(0, 1), 0x0010u);
    EXPECT_EQ(Flags(0, 2), 0x0121u) << "no border flag: the grid's edge is not tested as such";
}

TEST_F(LayoutPassesTest, MarksThatDoNotFitTheirTileAreDropped) {
    struct Case {
        u32 flags, marks, flagsAfter, marksAfter;
    };
    const Case cases[] = {
        {0x0001, 0x0006, 0x0001, 0x0002}, // an object excludes the hazard
        {0x0001, 0x0005, 0x0201, 0x0001}, // a feature tile: flagged, no hazard
        {0x0001, 0x0004, 0x0001, 0x0004}, // a hazard on plain floor stays
        {0x0011, 0x0002, 0x0011, 0x0002}, // floor with the border flag keeps its object
        {0x0000, 0x000E, 0x0000, 0x000A}, // a wall keeps its object, loses the hazard
        {0x0010, 0x0002, 0x0010, 0x0000}, // a border wall loses it
        {0x0100, 0x0006, 0x0100, 0x0000}, // so does a fixed-layout wall
        {0x0002, 0x0004, 0x0002, 0x0000}, // no hazard on secondary terrain
        {0x0003, 0x0019, 0x0203, 0x0019}, // a feature off the floor
        {0x8001, 0xC106, 0x8001, 0xC102}, // bits the pass does not name stay, the top ones too
        {0x8000, 0x8006, 0x8000, 0x8002}, // a wall whose only other flag is the top bit keeps its object
    };
    Walls();
    for (u32 i = 0; i < std::size(cases); i++) {
        SetFlags(i + 2, 2, cases[i].flags);
        SetMarks(i + 2, 2, cases[i].marks);
    }
    std::vector<u8> want = GridNow();
    for (u32 i = 0; i < std::size(cases); i++) {
        Set16(want, i + 2, 2, kTrFlags, cases[i].flagsAfter);
        Set16(want, i + 2, 2, kTrSpawnMarks, cases[i].marksAfter);
    }
    PassGiving(SanitizeTileMarks_routine, want);
    for (u32 i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(Flags(i + 2, 2), cases[i].flagsAfter) << i;
        EXPECT_EQ(Marks(i + 2, 2), cases[i].marksAfter) << i;
    }
}

TEST_F(LayoutPassesTest, TerrainKindThreeFromSecondaryTerrainOrFromWalls) {
    AllTiles(0);
    const u32 kinds[4] = {0x0110, 0x0101, 0x0102, 0x0103};
    for (u32 k = 0; k < 4; k++) SetFlags(10 + k, 10, kinds[k]);
    std::vector<u8> want = GridNow();
    Set16(want, 12, 10, kTrFlags, 0x0103); // class 2 alone becomes class 3
    PassGiving(ConvertSecondaryTerrain_routine, want);
    EXPECT_EQ(Flags(10, 10), 0x0110u);
    EXPECT_EQ(Flags(11, 10), 0x0101u);
    EXPECT_EQ(Flags(12, 10), 0x0103u);
    EXPECT_EQ(Flags(13, 10), 0x0103u);
    // Every wall tile through the last one of class 3, its other bits kept.
    PassGiving(ConvertWallTerrain_routine, WithFlags([](u32, u32, u32 f) { return (f & 3) == 0 ? f | 3 : f; }));
    EXPECT_EQ(Flags(10, 10), 0x0113u);
    EXPECT_EQ(Flags(11, 10), 0x0101u);
    EXPECT_EQ(Flags(0, 0), 0x0003u);
    EXPECT_EQ(Flags(55, 31), 0x0003u);
}

TEST_F(LayoutPassesTest, RoomTilesBesideCorridorsBecomeExitsAndTheExitTableIsRebuilt) {
    Walls();
    Floor(10, 10, 15, 15, 3);
    SetFlags(14, 12, 0x0002); // secondary terrain of the room
    Floor(15, 12, 21, 13);    // a corridor from its right edge
    Floor(40, 3, 41, 6, 40);  // room 40 with a corridor under it
    Floor(40, 6, 41, 7);
    // Junction tiles: one below a corridor tile (scanned first), one left of
    // a corridor tile (scanned after it), one of wall.
    Floor(20, 4, 21, 5);
    Floor(20, 5, 21, 6, kRoomJunction);
    Floor(20, 6, 21, 7);
    Floor(30, 5, 31, 6, kRoomJunction);
    Floor(31, 5, 32, 6);
    Put8(Tile(35, 5) + kTrRoom, kRoomJunction);
    Floor(50, 30, 51, 31, 5); // room 5 above a corridor tile on the bottom row
    Floor(50, 31, 51, 32);
    for (u32 i = 0; i < 32; i++) SetMs16(kMsAreaBorderCounts + 2 * i, 7);
    // No neighbour is looked up off the grid: the default tile and the
    // lookup's scratch copy of it, in a room, stay as they are.
    for (u32 t : {kDefaultTile, kTileScratch}) Put8(t + kTrRoom, 6);
    // The whole effect: the exits' flags, the first junction's room, and
    // the table of areas 0..31 (counts and the entries listed).
    std::vector<u8> want = GridNow();
    for (auto [x, y] : {std::pair<u32, u32>{14, 12}, {40, 5}, {20, 5}, {50, 30}})
        Set16(want, x, y, kTrFlags, (Get16(want, x, y, kTrFlags) & ~3u) | 1 | kTfRoomExit);
    for (u32 x : {20u, 30u}) want[5 * kTileRowBytes + x * kTileBytes + kTrRoom] = kTrNoRoom;
    std::vector<fentest::ChangedBytes> rows{fentest::ChangedBytes{Tile(0, 0), want}};
    for (u32 i = 0; i < 32; i++)
        rows.push_back(fentest::At16(Ms(kMsAreaBorderCounts + 2 * i), i == 3 || i == 5 ? 1 : 0));
    for (auto [area, x, y] : {std::tuple<u32, u32, u32>{3, 14, 12}, {5, 50, 30}}) {
        rows.push_back(fentest::At16(Ms(kMsAreaBorderLists + 128 * area), x));
        rows.push_back(fentest::At16(Ms(kMsAreaBorderLists + 128 * area + 2), y));
    }
    fentest::MemoryWatch watch = WatchMemory();
    Pass(MarkRoomExits_routine);
    watch.ExpectChanges(rows);
    ExpectLayoutWidths(watch);
    EXPECT_EQ(Flags(50, 30) & kTfRoomExit, kTfRoomExit);
    EXPECT_EQ(Flags(14, 12), 0x0009u) << "secondary terrain beside the corridor: floor and exit";
    for (u32 y = 10; y < 15; y++) EXPECT_EQ(Flags(14, y) & kTfRoomExit, y == 12 ? kTfRoomExit : 0u) << y;
    EXPECT_EQ(Flags(15, 12) & kTfRoomExit, 0u);
    EXPECT_EQ(Flags(40, 5), 0x0009u);
    EXPECT_EQ(Room(20, 5), kTrNoRoom);
    EXPECT_EQ(Flags(20, 5), 0x0009u);
    EXPECT_EQ(Room(30, 5), kTrNoRoom);
    EXPECT_EQ(Flags(30, 5), 0x0001u);
    EXPECT_EQ(Room(35, 5), kRoomJunction);
    // The table: room 3 lists its one exit; room 40 has none listed.
    EXPECT_EQ(Ms16(kMsAreaBorderCounts + 2 * 3), 1u);
    EXPECT_EQ(Ms16(kMsAreaBorderLists + 128 * 3), 14u);
    EXPECT_EQ(Ms16(kMsAreaBorderLists + 128 * 3 + 2), 12u);
    for (u32 i : {0u, 1u, 31u}) EXPECT_EQ(Ms16(kMsAreaBorderCounts + 2 * i), 0u) << i;
}

TEST_F(LayoutPassesTest, CorridorTilesWithThreeFloorNeighboursAreBranches) {
    Walls();
    Floor(10, 10, 21, 11); // a corridor with a T at (15, 10)
    Floor(15, 11, 16, 16);
    Floor(30, 5, 31, 16); // a crossroads at (30, 10)
    Floor(25, 10, 36, 11);
    Floor(40, 20, 45, 25, 2); // a room, and a corridor from its edge
    Floor(45, 22, 48, 23);
    Floor(53, 20, 56, 21); // around column 54: its right neighbour is not looked at
    Floor(54, 19, 55, 22);
    Floor(53, 5, 56, 6);
    Floor(54, 4, 55, 5);
    for (u32 x = 0; x < 56; x++) SetFlags(x, 0, Flags(x, 0) | kTfRingMark);
    // Flag bits the pass does not name, up to the top one, stay as they were.
    SetFlags(12, 10, Flags(12, 10) | kTfRingMark | 0xC000);
    SetFlags(15, 10, Flags(15, 10) | 0x8400);
    {
        // The ring marks gone from every tile, the three branches marked; nothing else.
        const std::vector<u8> want = WithFlags([](u32 x, u32 y, u32 f) {
            const bool branch = (x == 15 && y == 10) || (x == 30 && y == 10) || (x == 54 && y == 20);
            return (f & ~kTfRingMark) | (branch ? kTfRoomExit : 0u);
        });
        fentest::MemoryWatch watch = WatchMemory();
        Run(MarkCorridorBranches_routine, {0, 0, 56, 32});
        watch.ExpectChanges({fentest::ChangedBytes{Tile(0, 0), want}});
        ExpectLayoutWidths(watch);
    }
    std::vector<std::pair<u32, u32>> branches;
    for (u32 x = 0; x < 56; x++)
        for (u32 y = 0; y < 32; y++) {
            if (Flags(x, y) & kTfRoomExit) branches.push_back({x, y});
            EXPECT_EQ(Flags(x, y) & kTfRingMark, 0u) << x << "," << y;
        }
    EXPECT_EQ(branches, (std::vector<std::pair<u32, u32>>{{15, 10}, {30, 10}, {54, 20}}));
    // Limits: only the rectangle given is visited.
    SetFlags(12, 10, Flags(12, 10) | kTfRingMark);
    const std::vector<u8> unchanged = GridNow(); // the branches marked already, no ring mark in the rectangle
    fentest::MemoryWatch watch = WatchMemory();
    Run(MarkCorridorBranches_routine, {20, 0, 56, 32});
    watch.ExpectChanges({fentest::ChangedBytes{Tile(0, 0), unchanged}});
    ExpectLayoutWidths(watch);
    EXPECT_NE(Flags(12, 10) & kTfRingMark, 0u);
}

} // namespace
} // namespace layout_passes_test
