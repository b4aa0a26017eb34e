// Corridors on the real grid and stream: three-leg corridors worked out by
// hand, the corridor between two linked cells, rooms merged across a gap,
// stranded rooms joined or walled up, and the extra corridors' refusals.
#include <deque>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_corridors_test {
namespace {
using namespace layout_fixture;
using Rand = ov29generator::Draw;
using Tiles = std::vector<std::pair<u32, u32>>;

class LayoutCorridorsTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        Walls();
    }
    // Cells 0 and 1 of a 2 x 1 grid: rooms (3,4)-(9,9) and (17,2)-(24,12), floored with their indexes 7 and 9.
    void TwoRoomsSideBySide() {
        Walls();
        Bounds(kXb, {0, 14, 28});
        Bounds(kYb, {0, 14});
        PutCell(0, 0, 3, 4, 9, 9);
        PutCell(1, 0, 17, 2, 24, 12);
        Floor(3, 4, 9, 9, 7);
        Floor(17, 2, 24, 12, 9);
    }
    void Corridor(u32 xa, u32 ya, u32 xb, u32 yb, u32 order, u32 bendX, u32 bendY) {
        Run(CarveCorridor_routine, {xa, ya, xb, yb}, {order, bendX, bendY});
    }
    // A corridor under a watch over walls: floor on `tiles`, every other
    // tile and the rooms as they were, nothing else.
    void CorridorChanging(u32 xa, u32 ya, u32 xb, u32 yb, u32 order, u32 bendX, u32 bendY, const Tiles& tiles) {
        fentest::MemoryWatch watch = WatchMemory();
        Corridor(xa, ya, xb, yb, order, bendX, bendY);
        watch.ExpectChanges(TileRows(
            watch,
            [&](u32 x, u32 y) {
                return std::find(tiles.begin(), tiles.end(), std::pair{x, y}) != tiles.end() ? 1u : 0u;
            },
            [](u32, u32) { return kTrNoRoom; }));
        ExpectLayoutWidths(watch);
    }
    // Every cell's corridors due cleared and its links (up, down, left,
    // right as bits 3..0) as given: those out of the grid dropped.
    std::vector<fentest::ChangedBytes> DueAndLinks(const std::vector<std::vector<u32>>& links) {
        const u32 nx = static_cast<u32>(links[0].size()), ny = static_cast<u32>(links.size());
        std::vector<fentest::ChangedBytes> rows;
        for (u32 due = kLcDueUp; due <= kLcDueRight; due++)
            rows = rows + CellBytes(nx, ny, due, [](u32, u32) { return 0u; });
        const u32 fields[4] = {kLcLinkUp, kLcLinkDown, kLcLinkLeft, kLcLinkRight};
        for (u32 k = 0; k < 4; k++)
            rows = rows + CellBytes(nx, ny, fields[k], [&](u32 i, u32 j) { return links[j][i] >> (3 - k) & 1; });
        return rows;
    }
    // The floor tiles of the grid, column by column.
    Tiles FloorTiles() {
        Tiles out;
        for (u32 x = 0; x < kGridColumns; x++)
            for (u32 y = 0; y < kGridRows; y++)
                if (Kind(x, y) == 1) out.push_back({x, y});
        return out;
    }
    static Tiles Line(u32 x0, u32 y0, u32 x1, u32 y1) {
        Tiles out;
        for (u32 x = x0; x <= x1; x++)
            for (u32 y = y0; y <= y1; y++) out.push_back({x, y});
        return out;
    }
    static Tiles Sorted(Tiles t) {
        std::sort(t.begin(), t.end());
        t.erase(std::unique(t.begin(), t.end()), t.end());
        return t;
    }
    // Whether floor leads from one tile to the other.
    bool Joined(u32 ax, u32 ay, u32 bx, u32 by) {
        std::vector<bool> seen(kGridColumns * kGridRows, false);
        std::deque<std::pair<u32, u32>> queue{{ax, ay}};
        seen[ax * kGridRows + ay] = true;
        while (!queue.empty()) {
            const auto [x, y] = queue.front();
            queue.pop_front();
            if (x == bx && y == by) return true;
            const std::pair<u32, u32> next[4] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& [nx, ny] : next)
                if (nx < kGridColumns && ny < kGridRows && !seen[nx * kGridRows + ny] && Kind(nx, ny) == 1) {
                    seen[nx * kGridRows + ny] = true;
                    queue.push_back({nx, ny});
                }
        }
        return false;
    }
};

TEST_F(LayoutCorridorsTest, ThreeLegsWithTheirBendsAndNeverTheEndTile) {
    struct Case {
        u32 xa, ya, xb, yb, order, bendX, bendY;
        Tiles tiles;
    };
    auto join = [](std::initializer_list<Tiles> parts) {
        Tiles out;
        for (const Tiles& p : parts) out.insert(out.end(), p.begin(), p.end());
        return Sorted(out);
    };
    const Case cases[] = {
        // x first: x to the bend column, y to yb, x to xb.
        {5, 5, 15, 10, 0, 10, 0, join({Line(5, 5, 9, 5), Line(10, 5, 10, 9), Line(10, 10, 14, 10)})},
        // y first: y to the bend row, x to xb, y to yb.
        {20, 3, 25, 12, 1, 0, 8, join({Line(20, 3, 20, 7), Line(20, 8, 24, 8), Line(25, 8, 25, 11)})},
        // Going left and up; a leg already at its target visits nothing.
        {30, 20, 22, 14, 0, 30, 0, join({Line(30, 15, 30, 20), Line(23, 14, 30, 14)})},
    };
    for (const Case& c : cases) {
        Walls();
        CorridorChanging(c.xa, c.ya, c.xb, c.yb, c.order, c.bendX, c.bendY, c.tiles);
        EXPECT_EQ(FloorTiles(), c.tiles) << c.xa << "," << c.ya << " to " << c.xb << "," << c.yb;
        EXPECT_EQ(Room(c.xb, c.yb), kTrNoRoom);
    }
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(LayoutCorridorsTest, ACorridorStopsAtTheFirstFloorButLeavesFromFloor) {
    // The start is floor (a room's tile), the fourth tile along is floor.
    Floor(5, 5, 6, 6, 3);
    Floor(9, 5, 12, 8, 4);
    SetFlags(6, 5, 0x0102); // secondary terrain with other bits: floor, bits kept
    SetFlags(7, 5, 0x0003);
    Corridor(5, 5, 20, 20, 0, 15, 0);
    EXPECT_EQ(Flags(6, 5), 0x0101u);
    EXPECT_EQ(Flags(7, 5), 0x0001u);
    EXPECT_EQ(Kind(8, 5), 1u);
    EXPECT_EQ(Room(8, 5), kTrNoRoom);
    EXPECT_EQ(Kind(12, 5), 0u) << "past the floor it met";
    EXPECT_EQ(FloorTiles().size(), 1u + 3u + 9u);

    // A leg of more than 56 tiles stops the whole corridor after 56.
    Walls();
    CorridorChanging(0, 5, 50, 9, 0, 80, 0, Line(0, 5, 55, 5));
    EXPECT_EQ(FloorTiles(), Line(0, 5, 55, 5));
}

// Two junction cells linked right and left: the corridor from the left
// junction's tile to the right one's, bending on the left cell's last column.
TEST_F(LayoutCorridorsTest, TheCorridorBetweenTwoLinkedJunctions) {
    Bounds(kXb, {0, 14, 28});
    Bounds(kYb, {0, 10});
    PutCell(0, 0, 5, 4, 6, 5, false);
    PutCell(1, 0, 20, 7, 21, 8, false);
    Floor(5, 4, 6, 5, kRoomJunction);
    Floor(20, 7, 21, 8, kRoomJunction);
    SetC8(0, 0, kLcLinkRight, 1);
    SetC8(1, 0, kLcLinkLeft, 1);
    SetC8(0, 0, kLcLinkUp, 1); // out of the grid: dropped
    const Tiles corridor = Sorted([&] {
        Tiles t = Line(5, 4, 12, 4);
        for (const Tiles& part : {Line(13, 4, 13, 6), Line(13, 7, 19, 7), Line(20, 7, 20, 7)})
            t.insert(t.end(), part.begin(), part.end());
        return t;
    }());
    fentest::MemoryWatch watch = WatchMemory();
    Run(CarveCellCorridors_routine, {kCells, 2, 1, kXb}, {kYb, 1});
    // The corridor's floor (the junctions keep their index), the dropped
    // link, both cells connected; nothing else.
    watch.ExpectChanges(
        TileRows(
            watch,
            [&](u32 x, u32 y) {
                return std::find(corridor.begin(), corridor.end(), std::pair{x, y}) != corridor.end() ? 1u : 0u;
            },
            [](u32 x, u32 y) { return (x == 5 && y == 4) || (x == 20 && y == 7) ? kRoomJunction : kTrNoRoom; }) +
        CellBytes(2, 1, kLcConnected, [](u32, u32) { return 1u; }) + DueAndLinks({{0b0001, 0b0010}}));
    ExpectLayoutWidths(watch);
    EXPECT_EQ(FloorTiles(), corridor);
    EXPECT_EQ(C8(0, 0, kLcLinkUp), 0u);
    for (u32 i = 0; i < 2; i++) {
        EXPECT_EQ(C8(i, 0, kLcConnected), 1u);
        for (u32 due = kLcDueUp; due <= kLcDueRight; due++) EXPECT_EQ(C8(i, 0, due), 0u) << i << " " << due;
    }
    EXPECT_EQ(DrawsTaken(), 0u);

    // With the merging phase one draw per cell; junctions never merge.
    Walls();
    PutCell(0, 0, 5, 4, 6, 5, false);
    PutCell(1, 0, 20, 7, 21, 8, false);
    Run(CarveCellCorridors_routine, {kCells, 2, 1, kXb}, {kYb, 0x100});
    EXPECT_EQ(DrawsTaken(), 2u);
    EXPECT_EQ(C8(0, 0, kLcMerged) + C8(1, 0, kLcMerged), 0u);
}

TEST_F(LayoutCorridorsTest, ARoomToRoomCorridorEndsAtTheRightRoomsEdge) {
    Bounds(kXb, {0, 14, 28});
    Bounds(kYb, {0, 12});
    PutCell(0, 0, 3, 3, 10, 9);
    PutCell(1, 0, 18, 2, 25, 10);
    Floor(3, 3, 10, 9, 0);
    Floor(18, 2, 25, 10, 1);
    SetC8(0, 0, kLcLinkRight, 1);
    SetC8(1, 0, kLcLinkLeft, 1);
    Stream host = HostStream();
    host.Range(4, 9);                // start x in the left room
    const u32 ys = host.Range(4, 8); // start y
    const u32 yb = host.Range(3, 9); // end y in the right room
    Run(CarveCellCorridors_routine, {kCells, 2, 1, kXb}, {kYb, 1});
    // From (9, ys) along x to column 13, along y to yb, along x to 17.
    for (u32 x = 10; x <= 13; x++) EXPECT_EQ(Kind(x, ys), 1u) << x;
    for (u32 x = 13; x <= 17; x++) EXPECT_EQ(Kind(x, yb), 1u) << x;
    EXPECT_TRUE(Joined(5, 5, 20, 5));
    for (u32 x = 18; x < 25; x++)
        for (u32 y = 2; y < 10; y++) EXPECT_EQ(Room(x, y), 1u) << "the room keeps its tiles";
    EXPECT_EQ(DrawsTaken(), 5u); // both rooms' start points and the end y
}

// The same down a column: the corridor's end x is drawn inside the lower
// room, a tile in from both its sides, as each start point is in its own.
TEST_F(LayoutCorridorsTest, ARoomToRoomCorridorDownEndsInsideTheLowerRoom) {
    Bounds(kXb, {0, 28});
    Bounds(kYb, {0, 14, 30});
    PutCell(0, 0, 3, 3, 10, 9);
    PutCell(0, 1, 12, 18, 20, 26);
    Floor(3, 3, 10, 9, 0);
    Floor(12, 18, 20, 26, 1);
    SetC8(0, 0, kLcLinkDown, 1);
    SetC8(0, 1, kLcLinkUp, 1);
    Ov29Through(StreamRandRange_routine.address, &StreamRandRange); // real, its calls seen
    Run(CarveCellCorridors_routine, {kCells, 1, 2, kXb}, {kYb, 1});
    // (low, high): the upper room's start x and y, the lower room's end x,
    // then the lower room's own start x and y.
    ExpectCallsTo(StreamRandRange_routine, {{4, 9}, {4, 8}, {13, 19}, {13, 19}, {19, 25}});
    EXPECT_TRUE(Joined(5, 5, 15, 20));
}

TEST_F(LayoutCorridorsTest, TwoRoomsMergeIntoTheirUnionUnderTheScanningCellsIndex) {
    struct Case {
        std::vector<Rand> draws;
        u32 keeper, absorbed; // column of the cell keeping the room, of the absorbed one
    };
    // Five draws of the corridors (start points, end y), then the merge
    // draws at the bound: cell 0 merges right at 4; or cell 0 passes at 5 and
    // cell 1 merges left at 4.
    const Rand any{1, 0};
    const Case cases[] = {
        {{any, any, any, any, any, Rand{100, 4}, Rand{4, 2}, any}, 0, 1},
        {{any, any, any, any, any, Rand{100, 5}, Rand{100, 4}, Rand{4, 0}}, 0, 1},
    };
    for (u32 n = 0; n < 2; n++) {
        const Case& c = cases[n];
        TwoRoomsSideBySide();
        SetC8(0, 0, kLcLinkRight, 1);
        SetC8(1, 0, kLcLinkLeft, 1);
        PlantDraws(c.draws);
        SeeingLayoutWidths([&] { Run(CarveCellCorridors_routine, {kCells, 2, 1, kXb}, {kYb, 0}); });
        // The union, corners between the rooms included, with the index of
        // the cell whose draw merged (7 from the left, 9 from the right).
        const u32 index = n == 0 ? 7 : 9;
        for (u32 x = 3; x < 24; x++)
            for (u32 y = 2; y < 12; y++) {
                EXPECT_EQ(Kind(x, y), 1u) << x << "," << y;
                EXPECT_EQ(Room(x, y), index) << x << "," << y;
            }
        EXPECT_EQ(C16(c.keeper, 0, kLcX0), 3);
        EXPECT_EQ(C16(c.keeper, 0, kLcY0), 2);
        EXPECT_EQ(C16(c.keeper, 0, kLcX1), 24);
        EXPECT_EQ(C16(c.keeper, 0, kLcY1), 12);
        EXPECT_EQ(C16(c.absorbed, 0, kLcX0), 17) << "the absorbed cell keeps its rectangle";
        EXPECT_EQ(C8(c.absorbed, 0, kLcConnected), 0u);
        EXPECT_EQ(C8(c.absorbed, 0, kLcAbsorbed), 1u);
        EXPECT_EQ(C8(c.keeper, 0, kLcConnected), 1u);
        EXPECT_EQ(C8(0, 0, kLcMerged) + C8(1, 0, kLcMerged), 2u);
        EXPECT_EQ(C8(0, 0, kLcLinkRight) + C8(1, 0, kLcLinkLeft), 2u) << "links stay";
        EXPECT_EQ(DrawsTaken(), c.draws.size());
    }
}

// Two unlinked connected rooms side by side, one of them spoilt for a merge
// by a single byte: a merge draw of 0 on the spoilt scanning cell costs no
// direction draw; on the good one it draws right and finds its neighbour
// spoilt. Either way no merge, and nothing but the stream and the cells'
// links and corridor-due flags is stored.
TEST_F(LayoutCorridorsTest, ACellThatCannotMergeTakesPartInNoMerge) {
    struct Case {
        const char* what;
        u32 field, value;
    } cases[] = {{"empty", kLcEmpty, 1},
                 {"not connected", kLcConnected, 0},
                 {"merged already", kLcMerged, 1},
                 {"a terrain feature", kLcFeaturePlaced, 1},
                 {"a junction", kLcIsRoom, 0}};
    for (const Case& c : cases)
        for (u32 spoilt = 0; spoilt < 2; spoilt++) {
            SCOPED_TRACE(testing::Message() << c.what << " in cell " << spoilt);
            TwoRoomsSideBySide();
            for (u32 i = 0; i < 2; i++) SetC8(i, 0, kLcConnected, 1);
            SetC8(spoilt, 0, c.field, c.value);
            // A room's start point (two draws) for the corridors, though none is due.
            std::vector<Rand> draws;
            for (u32 i = 0; i < 2; i++)
                if (C8(i, 0, kLcEmpty) == 0 && C8(i, 0, kLcIsRoom) != 0) draws.insert(draws.end(), 2, Rand{1, 0});
            draws.push_back(Rand{100, 0});
            if (spoilt == 1) draws.push_back(Rand{4, 2});
            draws.push_back(Rand{100, 99});
            PlantDraws(draws);
            fentest::MemoryWatch watch = WatchMemory();
            Run(CarveCellCorridors_routine, {kCells, 2, 1, kXb}, {kYb, 0});
            watch.ExpectChanges(StreamAsLeft(watch) + DueAndLinks({{0, 0}}));
            ExpectLayoutWidths(watch);
            EXPECT_EQ(DrawsTaken(), draws.size());
        }
}

class StrandedTest : public LayoutCorridorsTest {
protected:
    void SetUp() override {
        LayoutCorridorsTest::SetUp();
        Bounds(kXb, {0, 14, 28});
        Bounds(kYb, {0, 10, 20, 30});
    }
    void Connect(u32 nx, u32 ny) {
        SeeingLayoutWidths([&] { Run(ConnectStrandedRooms_routine, {kCells, nx, ny, kXb}, {kYb}); });
    }
    // A room cell (i, j) with its tiles in room `room`.
    void RoomCell(u32 i, u32 j, u32 room, bool connected) {
        const u32 x0 = 14 * i + 3, y0 = 10 * j + 2;
        PutCell(i, j, x0, y0, x0 + 7, y0 + 5);
        Floor(x0, y0, x0 + 7, y0 + 5, room);
        SetC8(i, j, kLcConnected, connected ? 1 : 0);
    }
};

TEST_F(StrandedTest, ConnectedCellsCostNothing) {
    RoomCell(0, 0, 0, true);
    RoomCell(1, 0, 1, true);
    fentest::MemoryWatch watch = WatchMemory();
    Connect(2, 1);
    watch.ExpectUnchanged();
    ExpectLayoutWidths(watch);
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(StrandedTest, ARoomWithoutAConnectedNeighbourIsWalledUpAfterTwoDraws) {
    RoomCell(0, 0, 0, false);
    RoomCell(1, 0, 1, false);
    SetC8(1, 0, kLcExcluded, 1); // stays as it is
    for (u32 y = 2; y < 7; y++) {
        SetMarks(3, y, 0x5AFF); // marks of the high byte kept
        SetFlags(3, y, 0x0121);
    }
    Connect(2, 1);
    for (u32 x = 3; x < 10; x++)
        for (u32 y = 2; y < 7; y++) {
            EXPECT_EQ(Kind(x, y), 0u);
            EXPECT_EQ(Room(x, y), kTrNoRoom);
        }
    EXPECT_EQ(Marks(3, 2), 0x5AF8u);
    EXPECT_EQ(Flags(3, 2), 0x0120u);
    EXPECT_EQ(Room(17, 2), 1u);
    EXPECT_EQ(Kind(17, 2), 1u);
    EXPECT_EQ(DrawsTaken(), 4u); // two for each unconnected room
    EXPECT_EQ(C8(0, 0, kLcConnected), 0u);
}

TEST_F(StrandedTest, AnUnconnectedJunctionLosesItsTile) {
    PutCell(0, 0, 6, 4, 7, 5, false);
    Floor(6, 4, 7, 5, kRoomJunction);
    SetMarks(6, 4, 0x5A17);
    PutCell(1, 0, 20, 4, 21, 5, false);
    SetC8(1, 0, kLcAbsorbed, 1); // skipped by both passes
    Floor(20, 4, 21, 5, kRoomJunction);
    Connect(2, 1);
    EXPECT_EQ(Kind(6, 4), 0u);
    EXPECT_EQ(Room(6, 4), kTrNoRoom);
    EXPECT_EQ(Marks(6, 4), 0x5A10u);
    EXPECT_EQ(Kind(20, 4), 1u);
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(StrandedTest, NorthWinsOverSouthAndARepairedRoomServesTheNextCell) {
    // Column 0: a connected junction on top, a stranded room, a connected
    // room below: the stranded room takes the north (two draws, no more for a
    // junction neighbour).
    PutCell(0, 0, 6, 4, 7, 5, false);
    Floor(6, 4, 7, 5, kRoomJunction);
    SetC8(0, 0, kLcConnected, 1);
    RoomCell(0, 1, 1, false);
    RoomCell(0, 2, 2, true);
    // The bytes beside the links set: each link is stored as its byte alone.
    for (u32 y = 0; y < 2; y++) SetC8(0, y, kLcMerged, 0), SetC8(0, y, kLcLinkLeft, 1);
    Connect(1, 3);
    EXPECT_EQ(DrawsTaken(), 2u);
    EXPECT_EQ(C8(0, 1, kLcLinkUp), 1u);
    EXPECT_EQ(C8(0, 0, kLcLinkDown), 1u);
    for (u32 y = 0; y < 2; y++) EXPECT_EQ(C8(0, y, kLcLinkLeft) * 2 + C8(0, y, kLcMerged), 2u) << y;
    EXPECT_EQ(C8(0, 1, kLcLinkDown) + C8(0, 2, kLcLinkUp), 0u);
    EXPECT_EQ(C8(0, 1, kLcConnected), 1u);
    EXPECT_TRUE(Joined(6, 4, 5, 14));

    // Two stranded rooms in a column, only the upper one beside a connected
    // cell (to its east): the upper one is joined first, then serves the
    // lower one from the north. Room neighbours cost two draws each.
    Walls();
    PlantSeed(0x2468ACE1);
    RoomCell(0, 0, 0, false);
    RoomCell(0, 1, 1, false);
    RoomCell(1, 0, 2, true);
    SetC8(1, 1, kLcEmpty, 1);
    Connect(2, 2);
    EXPECT_EQ(C8(0, 0, kLcLinkRight) + C8(1, 0, kLcLinkLeft), 2u);
    EXPECT_EQ(C8(0, 1, kLcLinkUp) + C8(0, 0, kLcLinkDown), 2u);
    EXPECT_EQ(C8(0, 0, kLcConnected) + C8(0, 1, kLcConnected), 2u);
    EXPECT_TRUE(Joined(5, 4, 19, 4));
    EXPECT_TRUE(Joined(5, 14, 5, 4));
    EXPECT_EQ(DrawsTaken(), 4u + 4u);
}

// A stranded room beside one connected neighbour, in each of the four
// directions: both cells get their link toward the other, each a byte of its
// own, and the two are joined (two draws for each room).
TEST_F(StrandedTest, EachDirectionLinksBothCellsByTheirOwnByte) {
    struct Case {
        const char* what;
        u32 nx, ny, si, sj, ni, nj, sLink, nLink;
    };
    const Case cases[] = {
        {"north", 1, 2, 0, 1, 0, 0, kLcLinkUp, kLcLinkDown},
        {"south", 1, 2, 0, 0, 0, 1, kLcLinkDown, kLcLinkUp},
        {"west", 2, 1, 1, 0, 0, 0, kLcLinkLeft, kLcLinkRight},
        {"east", 2, 1, 0, 0, 1, 0, kLcLinkRight, kLcLinkLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walls();
        RoomCell(c.si, c.sj, 0, false);
        RoomCell(c.ni, c.nj, 1, true);
        // The byte after each link set is another link or a corridor still
        // due: set, it stays.
        SetC8(c.si, c.sj, c.sLink + 1, 1);
        SetC8(c.ni, c.nj, c.nLink + 1, 1);
        const u32 before = DrawsTaken();
        Connect(c.nx, c.ny);
        EXPECT_EQ(DrawsTaken() - before, 4u);
        EXPECT_EQ((std::vector<u32>{C8(c.si, c.sj, c.sLink), C8(c.si, c.sj, c.sLink + 1), C8(c.ni, c.nj, c.nLink),
                                    C8(c.ni, c.nj, c.nLink + 1), C8(c.si, c.sj, kLcConnected)}),
                  (std::vector<u32>{1, 1, 1, 1, 1}));
        EXPECT_TRUE(Joined(14 * c.si + 3, 10 * c.sj + 2, 14 * c.ni + 3, 10 * c.nj + 2));
    }
}

class ExtraCorridorsTest : public LayoutCorridorsTest {
protected:
    void SetUp() override {
        LayoutCorridorsTest::SetUp();
        PutCell(0, 0, 20, 5, 26, 11);
        SetC8(0, 0, kLcConnected, 1);
        Floor(20, 5, 26, 11, 0);
    }
    void Dig(u32 tries) {
        SeeingLayoutWidths([&] { Run(DigExtraCorridors_routine, {kCells, 1, 1, tries}); });
    }
    std::vector<u8> Grid() { return Bytes(Tile(0, 0), kGridRows * kTileRowBytes); }
};

TEST_F(ExtraCorridorsTest, NoTriesNoDrawsAndACellThatDoesNotQualifyCostsTwo) {
    fentest::MemoryWatch watch = WatchMemory();
    Dig(0);
    watch.ExpectUnchanged();
    ExpectLayoutWidths(watch);
    EXPECT_EQ(DrawsTaken(), 0u);
    SetC8(0, 0, kLcMaze, 1);
    const std::vector<u8> before = Grid();
    Dig(3);
    EXPECT_EQ(DrawsTaken(), 6u);
    EXPECT_TRUE(Grid() == before);
}

// In a 1 x 1 grid every direction ends as 0 (+y): the walk leaves the room
// downward from the drawn column.
TEST_F(ExtraCorridorsTest, ATryLeavesTheRoomDownwardAndIsRefusedBySecondaryTerrainOrAPassageBeside) {
    Stream host = HostStream();
    host.Below(1);
    host.Below(1);
    const u32 px = host.Range(20, 26);

    // Secondary terrain where the walk leaves the room: nothing dug.
    for (u32 x = 20; x < 26; x++) SetFlags(x, 11, 2);
    std::vector<u8> before = Grid();
    Dig(1);
    EXPECT_TRUE(Grid() == before);
    EXPECT_EQ(DrawsTaken(), 5u);

    // A passage beside the exit tile: refused before digging.
    const u32 seed = 0x2468ACE1;
    for (u32 x = 20; x < 26; x++) SetFlags(x, 11, 0);
    Floor(px + 1, 11, px + 2, 12);
    before = Grid();
    PlantSeed(seed);
    Dig(1);
    EXPECT_TRUE(Grid() == before);
    EXPECT_EQ(DrawsTaken(), 5u);

    // Nothing in the way: the first dug tile lies below the room's tile.
    Walls();
    Floor(20, 5, 26, 11, 0);
    PlantSeed(seed);
    Dig(1);
    EXPECT_EQ(Kind(px, 11), 1u);
    EXPECT_EQ(Room(px, 11), kTrNoRoom);
    EXPECT_GE(DrawsTaken(), 6u);
}

// Down from (22, 7) for a leg of three, then the turn: to +x when the draw
// of 100 is below 50, else to -x. Floor two tiles off either way ends the try
// one tile after the turn.
TEST_F(ExtraCorridorsTest, ALegTurnsToPlusXBelowHalfAndToMinusXFromHalfUp) {
    struct Case {
        Rand turn;
        u32 dug, kept;
    };
    const Case cases[] = {
        {Rand{100, 0, 49}, 23, 21}, {Rand{100, 50, 99}, 21, 23}, {Rand{100, 49}, 23, 21}, {Rand{100, 50}, 21, 23}};
    Ov29Through(StreamRandBelow_routine.address, &StreamRandBelow); // real, its calls seen
    for (const Case& c : cases) {
        Walls();
        Floor(20, 5, 26, 11, 0);
        Floor(20, 13, 21, 14);
        Floor(24, 13, 25, 14);
        PlantDraws({Rand{1, 0}, Rand{1, 0}, Rand{6, 2}, Rand{6, 2}, Rand{4, 0}, Rand{3, 0}, Rand{3, 0}, c.turn});
        ForgetCalls();
        Dig(1);
        // The cell over nx and ny, the direction over 4, both legs over 3,
        // then the turn over 100.
        ExpectCallsTo(StreamRandBelow_routine, {{1}, {1}, {4}, {3}, {3}, {100}});
        for (u32 y = 11; y <= 13; y++) EXPECT_EQ(Kind(22, y), 1u) << y;
        EXPECT_EQ(Kind(c.dug, 13), 1u) << c.turn.value;
        EXPECT_EQ(Kind(c.kept, 13), 0u) << c.turn.value;
        EXPECT_EQ(DrawsTaken(), 8u);
    }
}

// With the generator's excluded area on the right (mode 1 from column 32,
// mode 2 from column 48) a leg that would turn to +x there stops instead.
TEST_F(ExtraCorridorsTest, AnExcludedAreaStopsALegTurningIntoIt) {
    const struct {
        u32 x, mode;
        bool dug;
    } cases[] = {{32, 1, false}, {31, 1, true}, {32, 0, true}, {32, 2, true}, {48, 2, false}, {47, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " mode " << c.mode);
        Walls();
        PutCell(0, 0, c.x - 2, 5, c.x + 4, 11);
        SetC8(0, 0, kLcConnected, 1);
        Floor(c.x - 2, 5, c.x + 4, 11, 0);
        Floor(c.x - 2, 13, c.x - 1, 14);
        Floor(c.x + 2, 13, c.x + 3, 14);
        SetGen8(kLgsExcludedArea, c.mode);
        PlantDraws(
            {Rand{1, 0}, Rand{1, 0}, Rand{6, 2}, Rand{6, 2}, Rand{4, 0}, Rand{3, 0}, Rand{3, 0}, Rand{100, 0}});
        Dig(1);
        EXPECT_EQ(Kind(c.x, 13), 1u);
        EXPECT_EQ(Kind(c.x + 1, 13), c.dug ? 1u : 0u);
        EXPECT_EQ(DrawsTaken(), 8u);
    }
}

// The start cell is drawn below nx, then below ny. In a 2 x 1 grid the
// first cell is not the last column: direction 2 (+x)
// stays, and the walk leaves the room rightward along its row.
TEST_F(ExtraCorridorsTest, TheCellIsDrawnOverBothBoundsAndPlusXStaysBeforeTheLastColumn) {
    Floor(28, 8, 29, 9); // floor below the leg's third tile ends the try there
    PlantDraws({Rand{2, 0}, Rand{1, 0}, Rand{6, 2}, Rand{6, 2}, Rand{4, 1}, Rand{3, 0}});
    const std::vector<u8> before = Grid();
    Run(DigExtraCorridors_routine, {kCells, 2, 1, 1});
    std::vector<u8> want = before;
    for (u32 x = 26; x <= 28; x++) want[7 * kTileRowBytes + x * kTileBytes + kTrFlags] = 1;
    EXPECT_TRUE(Grid() == want) << "row 7 dug from column 26 to 28 alone";
    EXPECT_EQ(DrawsTaken(), 6u) << "the column below 2, the row below 1";

    // In a 1 x 2 grid the row is drawn below 2: the walk starts in the
    // second cell's room (the first is a maze, which no try takes) and, the
    // second row being the last, heads up out of it.
    Walls();
    SetC8(0, 0, kLcMaze, 1);
    PutCell(0, 1, 20, 15, 26, 21);
    SetC8(0, 1, kLcConnected, 1);
    Floor(20, 15, 26, 21, 1);
    PlantDraws({Rand{1, 0}, Rand{2, 1}, Rand{6, 2}, Rand{6, 2}, Rand{4, 1}});
    Run(DigExtraCorridors_routine, {kCells, 1, 2, 1});
    EXPECT_EQ(Kind(22, 14), 1u) << "the tile above the room's column 22";
    EXPECT_GT(DrawsTaken(), 5u);
}

// A leg of five heading down from a room near the bottom digs rows 28 to
// 30 and stops at row 31, the grid's last, with leg left to dig.
TEST_F(ExtraCorridorsTest, ALegStopsAtTheLastRow) {
    Walls();
    PutCell(0, 0, 20, 24, 26, 28);
    SetC8(0, 0, kLcConnected, 1);
    Floor(20, 24, 26, 28, 0);
    PlantDraws({Rand{1, 0}, Rand{1, 0}, Rand{6, 2}, Rand{4, 1}, Rand{4, 0}, Rand{3, 2}});
    std::vector<u8> want = Grid();
    for (u32 y = 28; y <= 30; y++) want[y * kTileRowBytes + 22 * kTileBytes + kTrFlags] = 1;
    Dig(1);
    EXPECT_TRUE(Grid() == want) << "column 22 dug from row 28 to 30 alone";
    EXPECT_EQ(Kind(22, 31), 0u) << "the last row stays wall";
    EXPECT_EQ(DrawsTaken(), 6u) << "the leg ends without a turn";
}

TEST_F(ExtraCorridorsTest, AStartWithinTwoTilesOfTheEdgeDigsNothing) {
    Walls();
    PutCell(0, 0, 1, 27, 5, 30);
    SetC8(0, 0, kLcConnected, 1);
    Floor(1, 27, 5, 30, 0);
    const std::vector<u8> before = Grid();
    Dig(4);
    EXPECT_TRUE(Grid() == before);
    EXPECT_EQ(DrawsTaken(), 4u * 5u);
}

} // namespace
} // namespace layout_corridors_test
