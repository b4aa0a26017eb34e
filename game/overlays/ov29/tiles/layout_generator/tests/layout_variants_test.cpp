// The layout variants on the real grid and stream, every step they call run
// for real: the single hall, the two rooms from a host model of their draws,
// and the fixed grids as their own frames hold them when a step starts (read
// through the step's arguments): the central hall's merged middle column,
// the ring's links, the framed grids' junctions, rooms and links, the cross,
// and the row of five's start cell.
#include <functional>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_variants_test {
namespace {
using namespace layout_fixture;

struct Rect {
    s32 x0, y0, x1, y1;
    bool operator==(const Rect&) const = default;
};

class LayoutVariantsTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        Walls();
        Put8(Params(kFpRoomCount), static_cast<u8>(-3));
        Put8(Params(kFpLinkSteps), 12);
    }
    // A whole layout under a watch: nothing but the layout's own state changes.
    void RunLayout(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        Run(routine, args);
        watch.ExpectChanges(LayoutAsLeft(watch, {{Ms(kMsAreaIndex), Ms(kMsAreaIndex) + 1}}));
        ExpectLayoutWidths(watch);
    }
    // Runs `look` with the cell grid and the registers a step is entered with.
    void AtStep(const fen::Routine& step, void (*real)(), std::function<void(u32*)> look) {
        Ov29Through(step.address, real, [this, look](u32* r) {
            if (!looked) look(r);
            looked = true;
        });
    }
    bool looked = false;
    // The marked-room step recorded on its way: (nx, ny, chance) of each call.
    void RecordMarks() {
        Ov29Through(MarkRandomRoom_routine.address, &MarkRandomRoom, [this](u32* r) {
            marks.push_back({r[1], r[2], r[3]});
        });
    }
    std::vector<std::vector<u32>> marks;

    static u32 At(u32 cells, u32 i, u32 j) { return cells + i * kLayoutColumnBytes + j * kLayoutCellBytes; }
    Rect RectOf(u32 cells, u32 i, u32 j) {
        const u32 c = At(cells, i, j);
        return {static_cast<s16>(Peek16(c)), static_cast<s16>(Peek16(c + 2)), static_cast<s16>(Peek16(c + 4)),
                static_cast<s16>(Peek16(c + 6))};
    }
    u32 Field(u32 cells, u32 i, u32 j, u32 field) { return Peek8(At(cells, i, j) + field); }
    u32 Links(u32 cells, u32 i, u32 j) {
        return Field(cells, i, j, kLcLinkUp) << 3 | Field(cells, i, j, kLcLinkDown) << 2 |
               Field(cells, i, j, kLcLinkLeft) << 1 | Field(cells, i, j, kLcLinkRight);
    }
    u32 Floors() {
        u32 n = 0;
        for (u32 x = 0; x < 56; x++)
            for (u32 y = 0; y < 32; y++) n += Kind(x, y) == 1;
        return n;
    }
};

TEST_F(LayoutVariantsTest, TheSingleHallIsOneMarkedRoom) {
    SetMs8(kMsAreaIndex, 0xFF);
    // Of the grid, the area index and the generator's state: the hall's
    // tiles (flags 0x41, room 0), area 0 and the marked room, nothing else.
    std::vector<u8> grid = Bytes(Tile(0, 0), kGridRows * kTileRowBytes);
    for (u32 x = 2; x < 54; x++)
        for (u32 y = 2; y < 30; y++) {
            grid[y * kTileRowBytes + x * kTileBytes + kTrFlags] = 0x41;
            grid[y * kTileRowBytes + x * kTileBytes + kTrRoom] = 0;
        }
    RecordMarks();
    fentest::MemoryWatch watch = WatchMemory();
    Run(BuildSingleHallLayout_routine, {});
    watch.ExpectChanges(LayoutAsLeft(watch, {{kGenState, kGenState + 0x40}}) +
                        std::vector<fentest::ChangedBytes>{fentest::ChangedBytes{Tile(0, 0), grid},
                                                           fentest::At8(Ms(kMsAreaIndex), 0),
                                                           fentest::At8(kGenState + kLgsMarkedRoom, 1)});
    ExpectLayoutWidths(watch);
    for (u32 x = 0; x < 56; x++)
        for (u32 y = 0; y < 32; y++) {
            const bool hall = x >= 2 && x < 54 && y >= 2 && y < 30;
            EXPECT_EQ(Flags(x, y), hall ? 0x0041u : 0u) << x << "," << y;
            EXPECT_EQ(Room(x, y), hall ? 0u : 0xFFu) << x << "," << y;
        }
    EXPECT_EQ(Ms8(kMsAreaIndex), 0u);
    EXPECT_EQ(Gen8(kLgsMarkedRoom), 1u);
    EXPECT_EQ(DrawsTaken(), 1u + 128u);
    // Over its one cell, with the chance every roll passes.
    EXPECT_EQ(marks, (std::vector<std::vector<u32>>{{1, 1, 999}}));
}

TEST_F(LayoutVariantsTest, TwoRoomsFromTheirEightDrawsJoinedByCorridors) {
    Stream host = HostStream();
    Rect rooms[2];
    for (u32 i = 0; i < 2; i++) {
        const s32 w = static_cast<s32>(host.Range(10, 23)), h = static_cast<s32>(host.Range(16, 25));
        const s32 ox = static_cast<s32>(host.Below(static_cast<u32>(23 - w)));
        const s32 oy = static_cast<s32>(host.Below(static_cast<u32>(25 - h)));
        const s32 x0 = (i == 0 ? 3 : 29) + ox, y0 = 3 + oy;
        rooms[i] = {x0, y0, x0 + w, y0 + h};
    }
    u32 drawsBefore = 0;
    AtStep(CarveCellCorridors_routine, &CarveCellCorridors, [&](u32* r) {
        drawsBefore = DrawsTaken();
        EXPECT_EQ(r[1], 2u);
        EXPECT_EQ(r[2], 1u);
        EXPECT_EQ(fen::StackArg(1) & 0xFF, 0u) << "the two rooms may merge";
        for (u32 i = 0; i < 2; i++) {
            EXPECT_EQ(RectOf(r[0], i, 0), rooms[i]) << i;
            for (s32 x = rooms[i].x0; x < rooms[i].x1; x++)
                for (s32 y = rooms[i].y0; y < rooms[i].y1; y++)
                    ASSERT_EQ(Room(static_cast<u32>(x), static_cast<u32>(y)), i) << x << "," << y;
        }
        EXPECT_EQ(Links(r[0], 0, 0), 0b0001u);
        EXPECT_EQ(Links(r[0], 1, 0), 0b0010u);
        EXPECT_EQ(Peek32(r[3]), 2u);
        EXPECT_EQ(Peek32(r[3] + 8), 54u);
    });
    RecordMarks();
    RunLayout(BuildTwoRoomLayout_routine, {});
    EXPECT_EQ(drawsBefore, 8u);
    EXPECT_EQ(marks, (std::vector<std::vector<u32>>{{2, 1, 999}}))
        << "over its two cells, a chance every roll passes";
    for (u32 x = static_cast<u32>(rooms[0].x1); x < static_cast<u32>(rooms[1].x0); x++) {
        bool open = false;
        for (u32 y = 0; y < 32; y++) open |= Kind(x, y) == 1;
        EXPECT_TRUE(open) << "column " << x << " between the rooms";
    }
    EXPECT_EQ(Gen8(kLgsMarkedRoom), 1u);
}

TEST_F(LayoutVariantsTest, TwoCellsRoomsMergeIntoTheFirstsRectangleAndRoom) {
    // A = cell (1, 0), B = cell (1, dj): x from the smaller x0 to the larger
    // x1, y from A's top to B's bottom, all floor under the room index of
    // A's corner tile; A's rectangle widened, the four bytes set; B's
    // rectangle and every other byte of both cells kept.
    const struct {
        u32 dj;
        Rect a, b;
        Rect merged;
    } cases[] = {
        {2, {10, 4, 16, 9}, {8, 20, 15, 26}, {8, 4, 16, 26}},
        {1, {8, 4, 12, 9}, {10, 12, 18, 15}, {8, 4, 18, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dj);
        Walls();
        PlantDistinct(Cell(1, 0), kLayoutCellBytes, 71);
        PlantDistinct(Cell(1, c.dj), kLayoutCellBytes, 72);
        const auto rect = [this](u32 j, const Rect& q) {
            Put16(Cell(1, j) + kLcX0, static_cast<u32>(q.x0));
            Put16(Cell(1, j) + kLcY0, static_cast<u32>(q.y0));
            Put16(Cell(1, j) + kLcX1, static_cast<u32>(q.x1));
            Put16(Cell(1, j) + kLcY1, static_cast<u32>(q.y1));
        };
        rect(0, c.a);
        rect(c.dj, c.b);
        Floor(static_cast<u32>(c.a.x0), static_cast<u32>(c.a.y0), static_cast<u32>(c.a.x1), static_cast<u32>(c.a.y1),
              7);
        Floor(static_cast<u32>(c.b.x0), static_cast<u32>(c.b.y0), static_cast<u32>(c.b.x1), static_cast<u32>(c.b.y1),
              9);
        const auto inside = [&](u32 x, u32 y) {
            return static_cast<s32>(x) >= c.merged.x0 && static_cast<s32>(x) < c.merged.x1 &&
                   static_cast<s32>(y) >= c.merged.y0 && static_cast<s32>(y) < c.merged.y1;
        };
        fentest::MemoryWatch watch = WatchMemory();
        Run(MergeCellRooms_routine, {1, 0, c.dj, kCells});
        watch.ExpectChanges(
            watch.AsLeftWithin({{kTileScratch, kTileScratch + kTileBytes}}) +
            TileRows(
                watch, [&](u32 x, u32 y) { return inside(x, y) ? 1u : watch.Before(Tile(x, y) + kTrFlags) & 3u; },
                [&](u32 x, u32 y) {
                    return inside(x, y) ? 7u : static_cast<u32>(watch.Before(Tile(x, y) + kTrRoom));
                }) +
            std::vector<fentest::ChangedBytes>{
                fentest::At16(Cell(1, 0) + kLcX0, static_cast<u32>(c.merged.x0)),
                fentest::At16(Cell(1, 0) + kLcY0, static_cast<u32>(c.merged.y0)),
                fentest::At16(Cell(1, 0) + kLcX1, static_cast<u32>(c.merged.x1)),
                fentest::At16(Cell(1, 0) + kLcY1, static_cast<u32>(c.merged.y1)),
                fentest::At8(Cell(1, 0) + kLcMerged, 1), fentest::At8(Cell(1, c.dj) + kLcMerged, 1),
                fentest::At8(Cell(1, c.dj) + kLcConnected, 0), fentest::At8(Cell(1, c.dj) + kLcAbsorbed, 1)});
        ExpectLayoutWidths(watch);
        EXPECT_EQ(RectOf(kCells, 1, c.dj), c.b);
        // The cells' stores, each at its field's width, in order.
        std::vector<fentest::BusStore> cellStores;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address >= kCells && st.address < kCells + kLayoutCellGridBytes) cellStores.push_back(st);
        EXPECT_EQ(cellStores, (std::vector<fentest::BusStore>{{Cell(1, 0) + kLcX0, 2, static_cast<u32>(c.merged.x0)},
                                                              {Cell(1, 0) + kLcX1, 2, static_cast<u32>(c.merged.x1)},
                                                              {Cell(1, 0) + kLcY0, 2, static_cast<u32>(c.merged.y0)},
                                                              {Cell(1, 0) + kLcY1, 2, static_cast<u32>(c.merged.y1)},
                                                              {Cell(1, c.dj) + kLcMerged, 1, 1},
                                                              {Cell(1, 0) + kLcMerged, 1, 1},
                                                              {Cell(1, c.dj) + kLcConnected, 1, 0},
                                                              {Cell(1, c.dj) + kLcAbsorbed, 1, 1}}));
    }
}

TEST_F(LayoutVariantsTest, TheCentralHallJoinsItsMiddleColumnUnderTheTopRoomsIndex) {
    Rect middle[3];
    AtStep(MergeCellRooms_routine, &MergeCellRooms, [&](u32* r) {
        EXPECT_EQ(r[0], 1u);
        EXPECT_EQ(r[1], 0u);
        EXPECT_EQ(r[2], 1u);
        for (u32 j = 0; j < 3; j++) middle[j] = RectOf(r[3], 1, j);
        for (u32 j = 0; j < 3; j++)
            for (u32 i = 0; i < 3; i++)
                EXPECT_EQ(Room(static_cast<u32>(RectOf(r[3], i, j).x0), static_cast<u32>(RectOf(r[3], i, j).y0)),
                          3 * j + i);
    });
    bool strandedSeen = false;
    Ov29Through(ConnectStrandedRooms_routine.address, &ConnectStrandedRooms, [&](u32* r) {
        strandedSeen = true;
        const s32 left = std::min({middle[0].x0, middle[1].x0, middle[2].x0}),
                  right = std::max({middle[0].x1, middle[1].x1, middle[2].x1});
        EXPECT_EQ(RectOf(r[0], 1, 0), (Rect{left, middle[0].y0, right, middle[2].y1}));
        for (u32 j : {1u, 2u}) {
            EXPECT_EQ(Field(r[0], 1, j, kLcAbsorbed), 1u);
            EXPECT_EQ(Field(r[0], 1, j, kLcConnected), 0u);
            EXPECT_EQ(Field(r[0], 1, j, kLcMerged), 1u);
        }
        EXPECT_EQ(Field(r[0], 1, 0, kLcMerged), 1u);
        for (s32 x = left; x < right; x++)
            for (s32 y = middle[0].y0; y < middle[2].y1; y++)
                ASSERT_EQ(Room(static_cast<u32>(x), static_cast<u32>(y)), 1u) << x << "," << y;
        for (u32 j = 0; j < 3; j++) {
            EXPECT_EQ(Links(r[0], 0, j), 0b0001u);
            EXPECT_EQ(Links(r[0], 2, j), 0b0010u);
        }
    });
    RunLayout(BuildCentralHallLayout_routine, {Params(0)});
    EXPECT_TRUE(looked && strandedSeen);
}

TEST_F(LayoutVariantsTest, TheRingLinksItsOuterCellsAsMarked) {
    AtStep(CarveCellCorridors_routine, &CarveCellCorridors, [&](u32* r) {
        ASSERT_EQ(r[1], 3u);
        EXPECT_EQ(Field(r[0], 1, 1, kLcEmpty), 1u);
        const u32 links[3][3] = {{0b0100, 0b1000, 0}, {0b0011, 0, 0b0011}, {0b0100, 0b1000, 0}}; // [i][j]
        for (u32 i = 0; i < 3; i++)
            for (u32 j = 0; j < 3; j++) EXPECT_EQ(Links(r[0], i, j), links[i][j]) << i << "," << j;
    });
    RunLayout(BuildRingLayout_routine, {3, 3, Params(0)});
    EXPECT_TRUE(looked);

    // Two by two: no links at all, every room walled up again.
    Walls();
    RunLayout(BuildRingLayout_routine, {2, 2, Params(0)});
    EXPECT_EQ(Floors(), 0u);
}

TEST_F(LayoutVariantsTest, TheJunctionFrameRingsEightRoomsWithAClosedLoop) {
    // The loop's start: a column below 6, then a row below 4, the two draws
    // after the cells' 64.
    Stream host = HostStream();
    for (u32 k = 0; k < 64; k++) host.Next16();
    const u32 column = host.Below(6), row = host.Below(4);
    u32 cellsAt = 0;
    AtStep(LinkLayoutCells_routine, &LinkLayoutCells, [&](u32* r) {
        const u32 cells = r[0];
        cellsAt = cells;
        EXPECT_EQ(r[1], 6u);
        EXPECT_EQ(r[2], 4u);
        EXPECT_EQ(r[3], column);
        EXPECT_EQ(fen::StackArg(0), row);
        EXPECT_EQ(fen::StackArg(1), Params(0));
        EXPECT_EQ(DrawsTaken(), 16u * 2 + 8u * 4 + 2);
        for (u32 i = 0; i < 6; i++)
            for (u32 j = 0; j < 4; j++) {
                SCOPED_TRACE(testing::Message() << "cell " << i << "," << j);
                const Rect c = RectOf(cells, i, j);
                const bool junction = i == 0 || i == 5 || j == 0 || j == 3;
                EXPECT_EQ(Field(cells, i, j, kLcIsRoom), junction ? 0u : 1u);
                if (junction) {
                    EXPECT_EQ(c.x1 - c.x0, 1);
                    EXPECT_EQ(c.y1 - c.y0, 1);
                    EXPECT_EQ(Room(static_cast<u32>(c.x0), static_cast<u32>(c.y0)), kTrNoRoom);
                    EXPECT_EQ(Kind(static_cast<u32>(c.x0), static_cast<u32>(c.y0)), 1u);
                    EXPECT_TRUE(!(i == 0) || c.x0 == 1 || c.x0 == 2);
                    EXPECT_TRUE(!(i == 5) || c.x0 == 52 || c.x0 == 53);
                    EXPECT_TRUE(!(j == 0) || c.y0 == 3 || c.y0 == 4);
                    EXPECT_TRUE(!(j == 3) || c.y0 == 26 || c.y0 == 27);
                } else {
                    const s32 cw = i == 2 || i == 4 ? 12 : 11;
                    EXPECT_GE(c.x1 - c.x0, 5);
                    EXPECT_LE(c.x1 - c.x0, cw - 4);
                    EXPECT_GE(c.y1 - c.y0, 4);
                    EXPECT_LE(c.y1 - c.y0, 5);
                    EXPECT_EQ(Room(static_cast<u32>(c.x0), static_cast<u32>(c.y0)), 4 * (j - 1) + i - 1);
                    EXPECT_EQ(Links(cells, i, j), 0u);
                }
            }
        // The loop: along rows 0 and 3 both ways, down columns 0 and 5.
        const u32 loop[6][4] = {{0b0101, 0b1100, 0b1100, 0b1001}, {0b0011, 0, 0, 0b0011},
                                {0b0011, 0, 0, 0b0011},           {0b0011, 0, 0, 0b0011},
                                {0b0011, 0, 0, 0b0011},           {0b0110, 0b1100, 0b1100, 0b1010}};
        for (u32 i = 0; i < 6; i++)
            for (u32 j = 0; j < 4; j++) EXPECT_EQ(Links(cells, i, j), loop[i][j]) << i << "," << j;
    });
    // Its corridors over the whole 6 x 4 grid, the rooms free to merge.
    bool carved = false;
    Ov29Through(CarveCellCorridors_routine.address, &CarveCellCorridors, [&](u32* r) {
        carved = true;
        EXPECT_EQ(r[1], 6u);
        EXPECT_EQ(r[2], 4u);
        EXPECT_EQ(fen::StackArg(1) & 0xFF, 0u) << "no-merge flag";
    });
    Ov29Through(DigExtraCorridors_routine.address, &DigExtraCorridors);
    Ov29Through(TrimRoomCorners_routine.address, &TrimRoomCorners);
    RunLayout(BuildJunctionFrameLayout_routine, {Params(0)});
    EXPECT_TRUE(looked);
    EXPECT_TRUE(carved);
    // The extras over the same cells: (cells, nx, ny, the floor's extra
    // corridor count), then (cells, nx, ny).
    ExpectCallsTo(DigExtraCorridors_routine, {{cellsAt, 6, 4, Peek8(Params(kFpExtraCorridors))}});
    ExpectCallsTo(TrimRoomCorners_routine, {{cellsAt, 6, 4}});
}

TEST_F(LayoutVariantsTest, TheRoomFrameRingsSixJunctionsWithTenRoomsFourHigh) {
    AtStep(CarveCellCorridors_routine, &CarveCellCorridors, [&](u32* r) {
        const u32 cells = r[0];
        EXPECT_EQ(r[1], 5u);
        EXPECT_EQ(r[2], 4u);
        EXPECT_EQ(fen::StackArg(1) & 0xFF, 1u);
        EXPECT_EQ(DrawsTaken(), 6u * 4 + 4u * 3 + 6u * 2);
        const u32 rooms[5][4] = {{99, 3, 5, 99}, {0, 98, 98, 7}, {1, 98, 98, 8}, {2, 98, 98, 9}, {99, 4, 6, 99}};
        for (u32 i = 0; i < 5; i++)
            for (u32 j = 0; j < 4; j++) {
                SCOPED_TRACE(testing::Message() << "cell " << i << "," << j);
                if (rooms[i][j] == 99) {
                    EXPECT_EQ(Field(cells, i, j, kLcEmpty), 1u);
                    continue;
                }
                const Rect c = RectOf(cells, i, j);
                if (rooms[i][j] == 98) {
                    EXPECT_EQ(c.x1 - c.x0, 1);
                    EXPECT_EQ(Room(static_cast<u32>(c.x0), static_cast<u32>(c.y0)), kTrNoRoom);
                    continue;
                }
                EXPECT_EQ(c.y1 - c.y0, 4);
                EXPECT_EQ(c.y0, j == 0 ? 3 : j == 1 ? 11 : j == 2 ? 18 : 25);
                EXPECT_GE(c.x1 - c.x0, 5);
                EXPECT_LE(c.x1 - c.x0, i == 4 ? 8 : 7);
                EXPECT_EQ(Room(static_cast<u32>(c.x0), static_cast<u32>(c.y0)), rooms[i][j]);
            }
        const u32 links[5][4] = {{0, 0b0001, 0b0001, 0},
                                 {0b0100, 0b1111, 0b1111, 0b1000},
                                 {0b0100, 0b1111, 0b1111, 0b1000},
                                 {0b0100, 0b1111, 0b1111, 0b1000},
                                 {0, 0b0010, 0b0010, 0}};
        for (u32 i = 0; i < 5; i++)
            for (u32 j = 0; j < 4; j++) EXPECT_EQ(Links(cells, i, j), links[i][j]) << i << "," << j;
    });
    RunLayout(BuildRoomFrameLayout_routine, {Params(0)});
    EXPECT_TRUE(looked);
}

TEST_F(LayoutVariantsTest, TheCrossAndTheRowOfFive) {
    AtStep(CarveCellCorridors_routine, &CarveCellCorridors, [&](u32* r) {
        EXPECT_EQ(fen::StackArg(1) & 0xFF, 1u);
        for (u32 i = 0; i < 3; i++)
            for (u32 j = 0; j < 3; j++) {
                const bool corner = i != 1 && j != 1;
                EXPECT_EQ(Field(r[0], i, j, kLcEmpty), corner ? 1u : 0u) << i << "," << j;
                EXPECT_EQ(Field(r[0], i, j, kLcIsRoom), 1u);
            }
        EXPECT_EQ(Links(r[0], 1, 1), 0b1111u);
        EXPECT_EQ(Links(r[0], 0, 1), 0b0001u);
        EXPECT_EQ(Links(r[0], 2, 1), 0b0010u);
        EXPECT_EQ(Links(r[0], 1, 0), 0b0100u);
        EXPECT_EQ(Links(r[0], 1, 2), 0b1000u);
        EXPECT_EQ(Peek32(r[3]), 11u);
        EXPECT_EQ(Peek32(r[3] + 12), 44u);
    });
    RunLayout(BuildCrossLayout_routine, {Params(0)});
    EXPECT_TRUE(looked);

    Walls();
    looked = false;
    Ov29Through(StreamRandBelow_routine.address, &StreamRandBelow); // real, its calls seen
    AtStep(LinkLayoutCells_routine, &LinkLayoutCells, [&](u32* r) {
        EXPECT_EQ(r[1], 5u);
        EXPECT_EQ(r[2], 1u);
        EXPECT_LT(r[3], 5u);
        EXPECT_EQ(fen::StackArg(0), 0u) << "the row drawn below 1";
        // The walk's two draws, just before it: its start column below 5, its row below 1.
        const auto draws = CallsTo(StreamRandBelow_routine.address);
        ASSERT_GE(draws.size(), 2u);
        EXPECT_EQ((std::vector<u32>{draws[draws.size() - 2].r0, draws.back().r0}), (std::vector<u32>{5, 1}));
        for (u32 i = 0; i < 5; i++) {
            const Rect c = RectOf(r[0], i, 0);
            EXPECT_GE(c.y0, 5);
            EXPECT_LE(c.y1, 15);
        }
    });
    RunLayout(BuildRowOfFiveLayout_routine, {Params(0)});
    EXPECT_TRUE(looked);
}

TEST_F(LayoutVariantsTest, TheStandardLayoutKeepsTheExcludedColumnsEmptyUntilItsCorridorsAreDone) {
    SetGen8(kLgsExcludedArea, 1);
    Put8(Params(kFpRoomCount), 6);
    Put8(Params(kFpLinkSteps), 20);
    AtStep(ConnectStrandedRooms_routine, &ConnectStrandedRooms, [&](u32* r) {
        EXPECT_EQ(r[1], 4u);
        for (u32 x = 28; x < 56; x++)
            for (u32 y = 0; y < 32; y++) ASSERT_NE(Kind(x, y), 1u) << x << "," << y;
        for (u32 j = 0; j < r[2]; j++) {
            EXPECT_EQ(Field(r[0], 2, j, kLcEmpty), 1u);
            EXPECT_EQ(Field(r[0], 3, j, kLcEmpty), 1u);
        }
    });
    // The special area's chance is signed: a negative one reaches it as such.
    SetGen16(kLgsSpecialChance, 0xFFF6);
    SetGen16(kLgsMarkChance, 0x7F05);
    std::vector<std::vector<u32>> steps;
    for (const auto& [step, real] : {std::pair{PlaceSpecialArea_routine.address, &PlaceSpecialArea},
                                     std::pair{MarkRandomRoom_routine.address, &MarkRandomRoom}})
        Ov29Through(step, real, [&steps, step](u32* r) { steps.push_back({step, r[1], r[2], r[3]}); });
    // The grid steps take the frame's cells and boundary arrays, found from their SP.
    Put8(Params(kFpRoomFlags), 0x85);
    std::vector<std::vector<u32>> grid;
    for (const auto& [step, real] : {std::pair{PlaceRoomsAndJunctions_routine.address, &PlaceRoomsAndJunctions},
                                     std::pair{LinkLayoutCells_routine.address, &LinkLayoutCells},
                                     std::pair{CarveCellCorridors_routine.address, &CarveCellCorridors}})
        Ov29Through(step, real, [this, &grid, step](u32* r) {
            const u32 sp = r[fen::SP];
            const bool link = step == LinkLayoutCells_routine.address;
            grid.push_back(
                {step, r[0] - sp, r[1], r[2], link ? 0 : r[3] - sp, link ? 0 : Peek32(sp) - sp, Peek32(sp + 4)});
        });
    RunLayout(GenerateStandardLayout_routine, {4, 3, Params(0)});
    EXPECT_TRUE(looked);
    EXPECT_GT(Floors(), 30u);
    EXPECT_EQ(grid, (std::vector<std::vector<u32>>{{PlaceRoomsAndJunctions_routine.address, 136, 4, 3, 16, 76, 0x85},
                                                   {LinkLayoutCells_routine.address, 136, 4, 3, 0, 0, Params(0)},
                                                   {CarveCellCorridors_routine.address, 136, 4, 3, 16, 76, 0}}))
        << "(cells, nx, ny, Xb, Yb from SP, last stack word)";
    EXPECT_EQ(steps, (std::vector<std::vector<u32>>{{PlaceSpecialArea_routine.address, 4, 3, 0xFFFFFFF6},
                                                    {MarkRandomRoom_routine.address, 4, 3, 0x7F05}}))
        << "(cells, nx, ny, chance)";
}

} // namespace
} // namespace layout_variants_test
