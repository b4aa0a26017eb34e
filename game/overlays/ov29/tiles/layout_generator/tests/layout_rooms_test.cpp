// Rooms singled out after the corridors, on the real grid and stream: a maze
// room's lattice and its open entrance, the maze step's chance and choice,
// the special area of a 5 x 4 and a 7 x 7 room worked out by hand with its
// refusals, and the marked room.
#include <algorithm>
#include <array>
#include <deque>
#include <set>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_rooms_test {
namespace {
using namespace layout_fixture;

class LayoutRoomsTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        Walls();
    }
    // A connected room cell (i, j) with its tiles.
    void RoomCell(u32 i, u32 j, u32 x0, u32 y0, u32 x1, u32 y1, u32 room) {
        PutCell(i, j, x0, y0, x1, y1);
        SetC8(i, j, kLcConnected, 1);
        Floor(x0, y0, x1, y1, room);
    }
};

TEST_F(LayoutRoomsTest, AMazeKeepsItsLatticeOfFloorAndItsCorridorEntranceOpen) {
    // A 7 x 7 room at (10, 12), its x0 apart from its y0.
    constexpr u32 kX0 = 10, kY0 = 12, kX1 = 17, kY1 = 19;
    for (u32 mode : {0u, 1u}) {
        Walls();
        RoomCell(0, 0, kX0, kY0, kX1, kY1, 5);
        Floor(11, kY0 - 2, 12, kY0); // a corridor entering from above
        // The interior seed walled already, in the mode's kind (an isolated
        // wall, which no walk joins): only the border seeds grow here.
        SetFlags(13, kY0 + 3, (Flags(13, kY0 + 3) & ~3u) | (mode == 0 ? 0u : 2u));
        SetGen8(kLgsMazeMade, 0);
        // Every border seed but the entrance's grows a wall (recorded on its
        // way) within the room's rectangle, in the mode, for room 5.
        Ov29Through(GrowMazeWall_routine.address, &GrowMazeWall);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Run(MakeMazeRoom_routine, {Cell(0, 0), mode});
        const auto seed = [&](u32 x, u32 y) { return fentest::ArgList{x, y, kX0, kY0, kX1, kY1, mode, 5}; };
        ExpectCallsTo(GrowMazeWall_routine,
                      {seed(13, kY0 - 1), seed(15, kY0 - 1), seed(kX1, kY0 + 1), seed(kX1, kY0 + 3),
                       seed(kX1, kY0 + 5), seed(11, kY1), seed(13, kY1), seed(15, kY1), seed(kX0 - 1, kY0 + 1),
                       seed(kX0 - 1, kY0 + 3), seed(kX0 - 1, kY0 + 5)});
        // The room's terrain as the maze left it (checked below), every other
        // tile and every room byte as they were, the two marks, the stream.
        const auto inRoom = [](u32 x, u32 y) { return x >= kX0 && x < kX1 && y >= kY0 && y < kY1; };
        watch.ExpectChanges(
            StreamAsLeft(watch) +
            TileRows(
                watch,
                [&](u32 x, u32 y) { return inRoom(x, y) ? Kind(x, y) : watch.Before(Tile(x, y) + kTrFlags) & 3u; },
                [&](u32 x, u32 y) { return static_cast<u32>(watch.Before(Tile(x, y) + kTrRoom)); }) +
            std::vector<fentest::ChangedBytes>{fentest::At8(kGenState + kLgsMazeMade, 1),
                                               fentest::At8(Cell(0, 0) + kLcMaze, 1)});
        ExpectLayoutWidths(watch);
        EXPECT_EQ(Gen8(kLgsMazeMade), 1u);
        EXPECT_EQ(C8(0, 0, kLcMaze), 1u);
        u32 walls = 0;
        for (u32 x = kX0; x < kX1; x++)
            for (u32 y = kY0; y < kY1; y++) {
                const bool lattice = (x - kX0) % 2 == 0 && (y - kY0) % 2 == 0;
                if (lattice) {
                    EXPECT_EQ(Kind(x, y), 1u) << x << "," << y;
                }
                if (Kind(x, y) != 1) {
                    walls++;
                    EXPECT_EQ(Kind(x, y), mode == 0 ? 0u : 2u) << x << "," << y;
                }
                EXPECT_EQ(Room(x, y), 5u);
            }
        EXPECT_GT(walls, 6u);
        EXPECT_EQ(Kind(11, kY0 - 1), 1u) << "no seed on the entrance";
        EXPECT_EQ(Kind(11, kY0), 1u);
        // The walls grow as trees: every floor tile of the room is still
        // reached from the entrance.
        std::vector<bool> seen(56 * 32, false);
        std::deque<std::pair<u32, u32>> queue{{11, kY0 - 1}};
        seen[11 * 32 + kY0 - 1] = true;
        u32 reached = 0;
        while (!queue.empty()) {
            const auto [x, y] = queue.front();
            queue.pop_front();
            if (inRoom(x, y)) reached++;
            const std::pair<u32, u32> next[4] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& [nx, ny] : next)
                if (nx < 56 && ny < 32 && !seen[nx * 32 + ny] && Kind(nx, ny) == 1) {
                    seen[nx * 32 + ny] = true;
                    queue.push_back({nx, ny});
                }
        }
        EXPECT_EQ(reached, 49u - walls);
    }
}

TEST_F(LayoutRoomsTest, AMazeInsideOpenFloorGrowsFromItsInteriorSeedOnly) {
    // Floor all around the room: no border seeds. The one interior seed of a
    // 7 x 7 room, (x0 + 3, y0 + 3), walls itself and the tile to its left.
    Walls();
    Floor(3, 9, 12, 18);
    RoomCell(0, 0, 4, 10, 11, 17, 5);
    // The wall grown whole (recorded on its way): from the seed, within the
    // room's rectangle (x0 apart from y0), in mode 0 for room 5.
    Ov29Through(GrowMazeWall_routine.address, &GrowMazeWall);
    {
        // The tiles (seen below), the cell's maze byte and the generator's
        // maze mark, the stream's and the lookup's own bytes.
        SetGen8(kLgsMazeMade, 0);
        SetC8(0, 0, kLcMaze, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Run(MakeMazeRoom_routine, {Cell(0, 0), 0});
        ExpectCallsTo(GrowMazeWall_routine, {{7, 13, 4, 10, 11, 17, 0, 5}});
        watch.ExpectChanges(StreamAsLeft(watch) +
                            watch.AsLeftWithin({{Tile(0, 0), Tile(0, 0) + kGridRows * kTileRowBytes},
                                                {kTileScratch, kTileScratch + kTileBytes}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(kGenState + kLgsMazeMade, 1),
                                                               fentest::At8(Cell(0, 0) + kLcMaze, 1)});
        ExpectLayoutWidths(watch);
    }
    EXPECT_EQ(Kind(6, 13), 0u);
    EXPECT_EQ(Kind(7, 13), 0u);
    for (u32 x = 4; x < 11; x++)
        for (u32 y = 10; y < 17; y += 2) {
            if ((x - 4) % 2 == 0) {
                EXPECT_EQ(Kind(x, y), 1u) << x << "," << y;
            }
        }
    for (u32 x = 2; x < 13; x++)
        for (u32 y = 8; y < 19; y++)
            if (x < 4 || x >= 11 || y < 10 || y >= 17) {
                EXPECT_EQ(Kind(x, y), x >= 3 && x < 12 && y >= 9 && y < 18 ? 1u : 0u) << "outside " << x << "," << y;
            }
}

TEST_F(LayoutRoomsTest, AMazeWallTileIsWallOrTheRoomsSecondaryTerrain) {
    struct Case {
        u32 flags, room, mode, index, flagsAfter;
    };
    const Case cases[] = {
        {0x0101, 4, 0, 4, 0x0100},    {0x0101, 4, 1, 4, 0x0102},        {0x0101, 9, 1, 4, 0x0100},
        {0x0003, 0xFF, 1, 4, 0x0000}, {0x0001, 0xFF, 1, 0x1FF, 0x0002},
    };
    for (const Case& c : cases) {
        SetFlags(3, 3, c.flags);
        Put8(Tile(3, 3) + kTrRoom, c.room);
        fentest::MemoryWatch watch = WatchMemory();
        Run(MazeWallTile_routine, {Tile(3, 3), c.mode, c.index});
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.room << " " << c.mode << " " << c.index);
        watch.ExpectChanges({fentest::At16(Tile(3, 3) + kTrFlags, c.flagsAfter)});
        ExpectLayoutWidths(watch);
    }
}

TEST_F(LayoutRoomsTest, AMazeWallWalksTwoTilesAtATimeOverTheRoomsFloorOnly) {
    // Floor around and inside a 7 x 7 room (x 4..10, y 10..16): the walk may
    // not leave the rectangle onto the floor outside it. A corridor tile of
    // another room inside the rectangle stays kind 0 in mode 1. The mode is
    // a whole stack word: 0x100 is a nonzero mode.
    const struct {
        u32 mode;
        s32 startX, startY;
    } cases[] = {{0, 7, 13}, {1, 7, 13}, {0x100, 5, 11}, {1, 9, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " at " << c.startX << "," << c.startY);
        Walls();
        Floor(2, 8, 13, 19, 9);
        Floor(4, 10, 11, 17, 0x85);     // a room index past a byte's sign bit
        Put8(Tile(6, 12) + kTrRoom, 7); // a tile of another room on the lattice's wall row
        // The walk modelled from the stream, on a copy of the grid.
        Stream s = HostStream();
        std::vector<u32> kind(56 * 32), room(56 * 32);
        for (u32 x = 0; x < 56; x++)
            for (u32 y = 0; y < 32; y++) kind[x * 32 + y] = Kind(x, y), room[x * 32 + y] = Room(x, y);
        const auto wall = [&](s32 x, s32 y) {
            const u32 at = static_cast<u32>(x) * 32 + static_cast<u32>(y);
            kind[at] = c.mode != 0 && room[at] == 0x85 ? 2 : 0;
        };
        constexpr s32 kDx[4] = {1, 0, -1, 0}, kDy[4] = {0, -1, 0, 1};
        s32 x = c.startX, y = c.startY;
        u32 steps = 0;
        for (bool moved = true; moved;) {
            const u32 d = s.Below(4);
            wall(x, y);
            moved = false;
            for (u32 k = 0; k < 4 && !moved; k++) {
                const u32 e = (d + k) & 3;
                const s32 tx = x + 2 * kDx[e], ty = y + 2 * kDy[e];
                if (tx < 4 || tx >= 11 || ty < 10 || ty >= 17 ||
                    kind[static_cast<u32>(tx) * 32 + static_cast<u32>(ty)] != 1)
                    continue;
                wall(x + kDx[e], y + kDy[e]);
                x = tx, y = ty, moved = true, steps++;
            }
        }
        EXPECT_GT(steps, 1u) << "a walk of more than one step";
        Ov29Through(MazeWallTile_routine.address, &MazeWallTile);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Run(GrowMazeWall_routine, {static_cast<u32>(c.startX), static_cast<u32>(c.startY), 4, 10},
            {11, 17, c.mode, 0x85});
        watch.ExpectChanges(
            StreamAsLeft(watch) + watch.AsLeftWithin({{kTileScratch, kTileScratch + kTileBytes}}) +
            TileRows(
                watch, [&](u32 tx, u32 ty) { return kind[tx * 32 + ty]; },
                [&](u32 tx, u32 ty) { return static_cast<u32>(watch.Before(Tile(tx, ty) + kTrRoom)); }));
        ExpectLayoutWidths(watch);
        EXPECT_EQ(Peek32(ov29generator::kState + ov29generator::kMainSeed), s.seed) << "one draw per step";
        // Every wall tile is handed the mode and the whole room index.
        const auto walls = CallsTo(MazeWallTile_routine.address);
        EXPECT_EQ(walls.size(), 2 * steps + 1);
        for (const fentest::Call& call : walls) {
            EXPECT_EQ(call.r1, c.mode);
            EXPECT_EQ(call.r2, 0x85u);
        }
    }
}

TEST_F(LayoutRoomsTest, TheMazeStepDrawsItsChanceButBuildsOnlyOnNegativeAttempts) {
    RoomCell(0, 0, 4, 4, 11, 11, 0);  // 7 x 7: eligible
    RoomCell(1, 0, 18, 4, 24, 11, 1); // 6 wide: never
    RoomCell(2, 0, 32, 4, 37, 9, 2);  // 5 x 5 with the special area
    SetC8(2, 0, kLcSpecialArea, 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(TryMakeMazeRoom_routine, {kCells, 3, 1, 0});
        watch.ExpectUnchanged(); // no chance: not even a draw
        ExpectLayoutWidths(watch);
    }
    SetMs16(kMsLayoutAttempt, 0);
    Run(TryMakeMazeRoom_routine, {kCells, 3, 1, 100});
    EXPECT_EQ(DrawsTaken(), 1u);
    EXPECT_EQ(C8(0, 0, kLcMaze), 0u);
    SetMs16(kMsLayoutAttempt, 0xFFFF);
    PlantSeed(5);
    Run(TryMakeMazeRoom_routine, {kCells, 3, 1, 100});
    EXPECT_EQ(C8(0, 0, kLcMaze), 1u);
    EXPECT_EQ(C8(1, 0, kLcMaze) + C8(2, 0, kLcMaze), 0u);
    EXPECT_EQ(Gen8(kLgsMazeMade), 1u);
    for (u32 x = 18; x < 24; x++) EXPECT_EQ(Kind(x, 6), 1u);
    // Alone, the room of even width and odd height is not made a maze.
    SetGen8(kLgsMazeMade, 0);
    Run(TryMakeMazeRoom_routine, {Cell(1, 0), 1, 1, 100});
    EXPECT_EQ(C8(1, 0, kLcMaze), 0u);
    EXPECT_EQ(Gen8(kLgsMazeMade), 0u);
}

class SpecialAreaTest : public LayoutRoomsTest {
protected:
    // Outside a test's own watch, each store at its field's width; the
    // column and row orders in its frame (fifteen halfwords each, below the
    // nine saved registers and the 64-byte frame's top) as halfwords.
    void Place(u32 nx, u32 ny, u32 chance) {
        if (nds->openWatches != 0) {
            Run(PlaceSpecialArea_routine, {kCells, nx, ny, chance});
            return;
        }
        fentest::MemoryWatch watch = WatchMemory();
        Run(PlaceSpecialArea_routine, {kCells, nx, ny, chance});
        ExpectLayoutWidths(watch);
        const u32 orders = kStackTop - 9 * 4 - 64;
        for (const fentest::BusStore& s : watch.StackStores())
            if (s.address >= orders && s.address < orders + 60) {
                EXPECT_EQ(s.width, 2u) << "order entry at frame +" << s.address - orders;
            }
    }
};

TEST_F(SpecialAreaTest, TheRefusalsBeforeTheShufflesCostNoDrawButResetTheCentre) {
    RoomCell(0, 0, 10, 6, 17, 13, 0);
    struct Case {
        const char* what;
        u32 marked, runKind, chance, draws;
    };
    for (const Case& c : {Case{"marked room", 1, 0, 100, 0}, Case{"floor rule", 0, 2, 100, 0},
                          Case{"chance 0", 0, 0, 0, 0}, Case{"negative chance", 0, 0, static_cast<u32>(-5), 1}}) {
        PlantSeed(9);
        SetGen16(kLgsSpecialCentreX, 7);
        SetGen16(kLgsSpecialCentreY, 7);
        SetGen8(kLgsMarkedRoom, c.marked);
        // The flag's neighbours set: the flag is its byte alone.
        SetGen8(kLgsMultiRoom, 0x5A);
        SetGen8(kLgsFeatureRoom, 0x3C);
        SetGen8(kLgsSpecialPlaced, 0xA5);
        SetMs8(kMsRunKind, c.runKind);
        fentest::MemoryWatch watch = WatchMemory();
        Place(1, 1, c.chance);
        // The centre reset and nothing placed; the generator's own state as its tests see it.
        watch.ExpectChanges(
            std::vector<fentest::ChangedBytes>{fentest::At16(kGenState + kLgsSpecialCentreX, 0xFFFF),
                                               fentest::At16(kGenState + kLgsSpecialCentreY, 0xFFFF)} +
            watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
        ExpectLayoutWidths(watch);
        EXPECT_EQ(DrawsTaken(), c.draws) << c.what;
    }
}

// Four rooms that all qualify: the cell is the first column below nx of the
// shuffled column order, then the first row below ny of the shuffled row
// order, each order fifteen entries swapped 200 times by pairs of draws.
TEST_F(SpecialAreaTest, TheShuffledOrdersPickTheCell) {
    RoomCell(0, 0, 3, 3, 10, 10, 0);
    RoomCell(1, 0, 30, 3, 37, 10, 1);
    RoomCell(0, 1, 3, 18, 10, 25, 2);
    RoomCell(1, 1, 30, 18, 37, 25, 3);
    for (u32 seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        for (u32 i = 0; i < 2; i++)
            for (u32 j = 0; j < 2; j++) SetC8(i, j, kLcSpecialArea, 0);
        SetGen8(kLgsSpecialPlaced, 0);
        PlantSeed(seed);
        Stream host = HostStream();
        host.Below(100);
        std::vector<u32> columns, rows;
        for (u32 i = 0; i < 15; i++) columns.push_back(i), rows.push_back(i);
        for (std::vector<u32>* order : {&columns, &rows})
            for (u32 k = 0; k < 200; k++) {
                const u32 a = host.Below(15), b = host.Below(15);
                std::swap((*order)[a], (*order)[b]);
            }
        const u32 ci = *std::find_if(columns.begin(), columns.end(), [](u32 v) { return v < 2; });
        const u32 cj = *std::find_if(rows.begin(), rows.end(), [](u32 v) { return v < 2; });
        Place(2, 2, 100);
        EXPECT_EQ(DrawsTaken(), 1u + 800u);
        for (u32 i = 0; i < 2; i++)
            for (u32 j = 0; j < 2; j++)
                EXPECT_EQ(C8(i, j, kLcSpecialArea), i == ci && j == cj ? 1u : 0u) << i << "," << j;
    }
}

TEST_F(SpecialAreaTest, RoomsOfFiveByFourAndSevenBySevenWorkedOutByHand) {
    struct Case {
        u32 x0, y0, x1, y1;
        u32 ax0, ay0, ax1, ay1; // the area, half-open
        s32 cx, cy;
    };
    // Five high: the inset area is three high and keeps its bottom inset.
    for (const Case& c : {Case{10, 6, 15, 10, 11, 7, 14, 10, 12, 8}, Case{10, 6, 17, 13, 11, 7, 16, 12, 13, 9},
                          Case{10, 6, 15, 11, 11, 7, 14, 10, 12, 8}}) {
        Walls();
        PlantSeed(11);
        SetGen8(kLgsSpecialPlaced, 0);
        RoomCell(0, 0, c.x0, c.y0, c.x1, c.y1, 4);
        for (u32 x = c.x0; x < c.x1; x++)
            for (u32 y = c.y0; y < c.y1; y++) SetMarks(x, y, 0xC10F); // marks the steps do not name, too
        // The area's tiles flagged, the room's spawn marks, the cell, the
        // generator's area and centre, the mode's box (inclusive).
        std::vector<fentest::ChangedBytes> rows = {
            fentest::At8(kGenState + kLgsSpecialPlaced, 1),
            fentest::At8(Cell(0, 0) + kLcSpecialArea, 1),
            fentest::At32(kGenState + kLgsSpecialX1, c.ax0),
            fentest::At32(kGenState + kLgsSpecialY1, c.ay0),
            fentest::At32(kGenState + kLgsSpecialX2, c.ax1),
            fentest::At32(kGenState + kLgsSpecialY2, c.ay1),
            fentest::At16(kGenState + kLgsSpecialCentreX, static_cast<u32>(c.cx)),
            fentest::At16(kGenState + kLgsSpecialCentreY, static_cast<u32>(c.cy)),
            fentest::At32(Ms(kMsSpecialBox), c.ax0),
            fentest::At32(Ms(kMsSpecialBox) + 4, c.ay0),
            fentest::At32(Ms(kMsSpecialBox) + 8, c.ax1 - 1),
            fentest::At32(Ms(kMsSpecialBox) + 12, c.ay1 - 1)};
        for (u32 x = c.x0; x < c.x1; x++)
            for (u32 y = c.y0; y < c.y1; y++) {
                const bool area = x >= c.ax0 && x < c.ax1 && y >= c.ay0 && y < c.ay1;
                rows.push_back(fentest::At16(Tile(x, y) + kTrSpawnMarks, area ? 0xC116 : 0xC11F));
                if (area) rows.push_back(fentest::At16(Tile(x, y) + kTrFlags, Flags(x, y) | kTfSpecialArea));
            }
        fentest::MemoryWatch watch = WatchMemory();
        Place(1, 1, 100);
        watch.ExpectChanges(rows + watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
        ExpectLayoutWidths(watch);
        EXPECT_EQ(DrawsTaken(), 801u);
    }
}

TEST_F(SpecialAreaTest, OnlyAPlainConnectedRoomOfFiveByFourTakesTheArea) {
    struct Case {
        const char* what;
        u32 field, value, x1;
    };
    const Case cases[] = {{"merged", kLcMerged, 1, 17},
                          {"absorbed", kLcAbsorbed, 1, 17},
                          {"not connected", kLcConnected, 0, 17},
                          {"junction", kLcIsRoom, 0, 17},
                          {"feature placed", kLcFeaturePlaced, 1, 17},
                          {"maze", kLcMaze, 1, 17},
                          {"terrain feature", kLcTerrainFeature, 1, 17},
                          {"4 wide", kLcEmpty, 0, 14}};
    for (const Case& c : cases) {
        Walls();
        PlantSeed(3);
        RoomCell(0, 0, 10, 6, c.x1, 13, 4);
        SetC8(0, 0, c.field, c.value);
        Place(1, 1, 100);
        EXPECT_EQ(DrawsTaken(), 801u) << c.what;
        EXPECT_EQ(Gen8(kLgsSpecialPlaced), 0u) << c.what;
        EXPECT_EQ(Gen16(kLgsSpecialCentreX), -1) << c.what;
        EXPECT_EQ(Flags(12, 8) & kTfSpecialArea, 0u) << c.what;
    }
    // In a larger grid the one room that qualifies is found whatever the
    // shuffled order.
    Walls();
    Fill(kCells, kLayoutCellGridBytes, 0);
    for (u32 i = 0; i < 4; i++)
        for (u32 j = 0; j < 3; j++) {
            RoomCell(i, j, 14 * i + 3, 10 * j + 2, 14 * i + 10, 10 * j + 8, 3 * i + j);
            SetC8(i, j, kLcMerged, i == 3 && j == 2 ? 0 : 1);
        }
    Place(4, 3, 100);
    EXPECT_EQ(C8(3, 2, kLcSpecialArea), 1u);
    EXPECT_EQ(Gen32(kLgsSpecialX1), 46);
}

// Which of `n` candidates the stream picks: the chance draw, then 64 swaps
// of a 256-byte indicator whose 1 starts at 0, each by two draws below n.
u32 ShuffledPick(layout_fixture::LayoutFixture::Stream s, u32 n) {
    s.Below(100);
    std::array<u8, 256> ind{};
    ind[0] = 1;
    for (u32 i = 0; i < 64; i++) {
        const u32 a = s.Below(n), b = s.Below(n);
        std::swap(ind[a], ind[b]);
    }
    for (u32 k = 0; k < n; k++)
        if (ind[k]) return k;
    return n;
}

TEST_F(LayoutRoomsTest, TheMazeRoomIsTheShufflesPickOfTheEligibleRooms) {
    RoomCell(0, 0, 4, 4, 11, 11, 0);  // 7 x 7
    RoomCell(1, 0, 18, 4, 24, 11, 1); // 6 wide: never
    RoomCell(2, 0, 32, 4, 39, 11, 2); // 7 x 7
    SetMs16(kMsLayoutAttempt, 0xFFFF);
    std::set<u32> picked;
    for (u32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        for (u32 c : {0u, 2u}) SetC8(c, 0, kLcMaze, 0);
        SetGen8(kLgsMazeMade, 0);
        PlantSeed(seed);
        const u32 pick = ShuffledPick(HostStream(), 2);
        ASSERT_LT(pick, 2u);
        picked.insert(pick);
        {
            // Of the cells only the pick's maze byte; the maze's tiles, the
            // generator's state and the stream as the build leaves them.
            fentest::MemoryWatch watch = WatchMemory();
            Run(TryMakeMazeRoom_routine, {kCells, 3, 1, 100});
            watch.ExpectChanges(
                StreamAsLeft(watch) +
                watch.AsLeftWithin({{Tile(0, 0), Tile(0, 0) + kGridRows * kTileRowBytes},
                                    {kGenState, kGenState + 0x30},
                                    {kTileScratch, kTileScratch + kTileBytes}}) +
                std::vector<fentest::ChangedBytes>{fentest::At8(Cell(pick == 0 ? 0 : 2, 0) + kLcMaze, 1)});
            ExpectLayoutWidths(watch);
        }
        EXPECT_EQ(C8(0, 0, kLcMaze), pick == 0 ? 1u : 0u) << seed;
        EXPECT_EQ(C8(2, 0, kLcMaze), pick == 1 ? 1u : 0u) << seed;
    }
    EXPECT_EQ(picked.size(), 2u) << "seeds that pick either room";
}

class MarkedRoomTest : public LayoutRoomsTest {
protected:
    void Mark(u32 nx, u32 ny, u32 chance) { Run(MarkRandomRoom_routine, {kCells, nx, ny, chance}); }
    // The mark under a watch: `more` and every tile's flags, those of `room`
    // (x0, y0, x1, y1) with the marked-room bit; the stream's own bytes.
    void MarkChanging(u32 nx, u32 ny, u32 chance, std::array<u32, 4> room,
                      const std::vector<fentest::ChangedBytes>& more) {
        fentest::MemoryWatch watch = WatchMemory();
        Mark(nx, ny, chance);
        std::vector<fentest::ChangedBytes> rows = StreamAsLeft(watch);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) {
                const u32 at = Tile(x, y) + kTrFlags, flags = watch.Before(at) | watch.Before(at + 1) << 8;
                const bool in = x >= room[0] && x < room[2] && y >= room[1] && y < room[3];
                rows.push_back(fentest::At16(at, flags | (in ? kTfMarkedRoom : 0u)));
            }
        watch.ExpectChanges(rows + more);
        ExpectLayoutWidths(watch);
        // The 256 room indicators in its frame, below the nine saved registers, as bytes.
        const u32 indicators = kStackTop - 9 * 4 - 256;
        std::set<u32> stored;
        for (const fentest::BusStore& s : watch.StackStores())
            if (s.address >= indicators && s.address < indicators + 256) {
                EXPECT_EQ(s.width, 1u) << "indicator " << s.address - indicators;
                stored.insert(s.address);
            }
        // A shuffle clears all 256 first, past the rooms it draws among.
        if (!stored.empty()) {
            EXPECT_EQ(stored.size(), 256u) << "the whole indicator array cleared";
        }
    }
};

TEST_F(MarkedRoomTest, TheOneQualifyingRoomIsMarkedAfterTheChanceAndTheShuffle) {
    RoomCell(0, 0, 3, 3, 9, 8, 3); // 6 x 5
    PutCell(1, 0, 20, 5, 21, 6, false);
    SetC8(1, 0, kLcConnected, 1); // a connected junction: not counted
    RoomCell(2, 0, 30, 3, 36, 8, 4);
    SetC8(2, 0, kLcConnected, 0);
    RoomCell(3, 0, 40, 3, 46, 8, 5);
    SetC8(3, 0, kLcSpecialArea, 1);
    for (u32 x = 3; x < 9; x++) SetFlags(x, 3, Flags(x, 3) | 0x0120);
    MarkChanging(4, 1, 0, {}, {});
    EXPECT_EQ(DrawsTaken(), 0u);
    SetGen8(kLgsSpecialPlaced, 1);
    MarkChanging(4, 1, 100, {}, {});
    EXPECT_EQ(DrawsTaken(), 1u);
    SetGen8(kLgsSpecialPlaced, 0);
    SetMs8(kMsAreaIndex, 0xFF);
    SetGen8(kLgsMarkedRoom, 0);
    // Room 3's tiles marked, through its last row and column; the marks and its index.
    MarkChanging(4, 1, 999, {3, 3, 9, 8},
                 {fentest::At8(kGenState + kLgsMarkedRoom, 1), fentest::At8(Cell(0, 0) + kLcMarkedRoom, 1),
                  fentest::At8(Ms(kMsAreaIndex), 3)});
    EXPECT_EQ(DrawsTaken(), 1u + 129u);
    EXPECT_EQ(Gen8(kLgsMarkedRoom), 1u);
    EXPECT_EQ(C8(0, 0, kLcMarkedRoom), 1u);
    EXPECT_EQ(Ms8(kMsAreaIndex), 3u);
    u32 marked = 0;
    for (u32 x = 0; x < 56; x++)
        for (u32 y = 0; y < 32; y++)
            if (Flags(x, y) & kTfMarkedRoom) marked++;
    EXPECT_EQ(marked, 30u);
    EXPECT_EQ(Flags(4, 3), 0x0161u);
    EXPECT_EQ(Flags(4, 4), 0x0041u);
}

TEST_F(MarkedRoomTest, OfTwoQualifyingRoomsTheShufflesPickIsMarked) {
    RoomCell(0, 0, 3, 3, 9, 8, 3);
    RoomCell(1, 0, 30, 3, 36, 8, 4);
    std::set<u32> picked;
    for (u32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        for (u32 c : {0u, 1u}) SetC8(c, 0, kLcMarkedRoom, 0);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) SetFlags(x, y, Flags(x, y) & ~kTfMarkedRoom);
        SetGen8(kLgsMarkedRoom, 0);
        SetMs8(kMsAreaIndex, 0xFF);
        PlantSeed(seed);
        const u32 pick = ShuffledPick(HostStream(), 2);
        ASSERT_LT(pick, 2u);
        picked.insert(pick);
        SCOPED_TRACE(seed);
        MarkChanging(2, 1, 100, pick == 0 ? std::array<u32, 4>{3, 3, 9, 8} : std::array<u32, 4>{30, 3, 36, 8},
                     {fentest::At8(kGenState + kLgsMarkedRoom, 1), fentest::At8(Cell(pick, 0) + kLcMarkedRoom, 1),
                      fentest::At8(Ms(kMsAreaIndex), 3 + pick)});
    }
    EXPECT_EQ(picked.size(), 2u) << "seeds that pick either room";
}

TEST_F(MarkedRoomTest, AFloorTheModeCheckRulesOutGetsOnlyTheChanceDraw) {
    RoomCell(0, 0, 3, 3, 9, 8, 3);
    SetMs8(kMsGridKind, 5); // an ordinary fixed kind: the mode check answers 1
    MarkChanging(1, 1, 100, {}, {});
    EXPECT_EQ(DrawsTaken(), 1u);
    EXPECT_EQ(Gen8(kLgsMarkedRoom), 0u);
    EXPECT_EQ(Flags(4, 4) & kTfMarkedRoom, 0u);
}

TEST_F(MarkedRoomTest, AGoalWithACreatureKindListGetsOnlyTheChanceDraw) {
    RoomCell(0, 0, 3, 3, 9, 8, 3);
    Ov29Through(StreamRandBelow_routine.address, &StreamRandBelow);
    Ov29Through(FloorGoalIs10Sub7_routine.address, &FloorGoalIs10Sub7);
    Ov29Through(ModeGridModeCheck_routine.address, &ModeGridModeCheck);
    Ov29Fake(ModeDataSub760Op_routine.address, [](u32* r) { r[0] = 1; });
    MarkChanging(1, 1, 100, {}, {});
    EXPECT_EQ(DrawsTaken(), 1u);
    // The chance first, then the two floor checks; the grid mode is never asked.
    ExpectCallList({{StreamRandBelow_routine.address, {100}},
                    {FloorGoalIs10Sub7_routine.address, {}},
                    {ModeDataSub760Op_routine.address, {}}});
}

} // namespace
} // namespace layout_rooms_test
