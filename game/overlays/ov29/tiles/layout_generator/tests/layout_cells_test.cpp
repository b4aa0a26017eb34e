// The first steps of a cell layout on the real stream: the boundary sets
// worked out by hand, the cell reset with its excluded columns, the room
// choice's counts, its rescue and its draws, a room and a junction placed
// from planted draws, the feature choices, and the link walk with its
// dead-end repair.
#include <functional>
#include <string>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_cells_test {
namespace {
using namespace layout_fixture;
using Rand = ov29generator::Draw;

class LayoutCellsTest : public LayoutFixture {
protected:
    u32 Rooms(u32 nx, u32 ny) {
        u32 n = 0;
        for (u32 i = 0; i < nx; i++)
            for (u32 j = 0; j < ny; j++) n += C8(i, j, kLcIsRoom);
        return n;
    }
    void Reset(u32 nx, u32 ny, u32 mode = 0) {
        SetGen8(kLgsExcludedArea, mode);
        Run(ResetLayoutCells_routine, {kCells, nx, ny});
    }
    void Choose(u32 nx, u32 ny, s32 p) { Run(ChooseRoomCells_routine, {kCells, nx, ny, static_cast<u32>(p)}); }
    // A room map listed column by column (cell (i, j) at i * ny + j), '1' a room.
    static std::function<u32(u32, u32)> Listed(u32 ny, const char* map) {
        const std::string m = map;
        return [m, ny](u32 i, u32 j) { return m.at(i * ny + j) == '1' ? 1u : 0u; };
    }
    // The room choice under a watch: every cell's room byte as `isRoom`
    // gives it, the first pass's count, `more`, and the stream's own bytes.
    void ChooseChanging(u32 nx, u32 ny, s32 p, const std::function<u32(u32, u32)>& isRoom, s32 count,
                        const std::vector<fentest::ChangedBytes>& more = {}) {
        fentest::MemoryWatch watch = WatchMemory();
        Choose(nx, ny, p);
        watch.ExpectChanges(
            StreamAsLeft(watch) + CellBytes(nx, ny, kLcIsRoom, isRoom) +
            std::vector<fentest::ChangedBytes>{fentest::At32(kGenState + kLgsRoomCount, static_cast<u32>(count))} +
            more);
        ExpectLayoutWidths(watch);
    }
    // A link walk under a watch: the four link bytes of every cell as
    // `links` gives them (up, down, left, right as bits 3..0), the stream's
    // own bytes, nothing else.
    void LinkChanging(u32 nx, u32 ny, u32 ignored, u32 start, const std::function<u32(u32, u32)>& links) {
        fentest::MemoryWatch watch = WatchMemory();
        Run(LinkLayoutCells_routine, {kCells, nx, ny, ignored}, {start, Params(0)});
        std::vector<fentest::ChangedBytes> rows = StreamAsLeft(watch);
        const u32 fields[4] = {kLcLinkUp, kLcLinkDown, kLcLinkLeft, kLcLinkRight};
        for (u32 k = 0; k < 4; k++)
            rows = rows + CellBytes(nx, ny, fields[k], [&](u32 i, u32 j) { return links(i, j) >> (3 - k) & 1; });
        watch.ExpectChanges(rows);
        ExpectLayoutWidths(watch);
    }
    u32 Links(u32 i, u32 j) {
        return C8(i, j, kLcLinkUp) << 3 | C8(i, j, kLcLinkDown) << 2 | C8(i, j, kLcLinkLeft) << 1 |
               C8(i, j, kLcLinkRight);
    }
};

TEST_F(LayoutCellsTest, BoundariesCutTheGridIntoEqualCells) {
    struct Case {
        u32 nx, ny;
        std::vector<s32> xb, yb;
    };
    const Case cases[] = {
        {4, 3, {0, 14, 28, 42, 56}, {0, 10, 20, 30}},
        {15, 1, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45}, {0, 32}},
        {6, 4, {0, 9, 18, 27, 36, 45, 54}, {0, 8, 16, 24, 32}},
        {2, 5, {0, 28, 56}, {0, 6, 12, 18, 24, 30}},
    };
    for (const Case& c : cases) {
        Fill(kXb, 0x80, 0xEE);
        Fill(kYb, 0x80, 0xEE);
        // The nx + 1 and ny + 1 words, nothing past them.
        std::vector<fentest::ChangedBytes> rows;
        for (u32 k = 0; k < c.xb.size(); k++) rows.push_back(fentest::At32(kXb + 4 * k, static_cast<u32>(c.xb[k])));
        for (u32 k = 0; k < c.yb.size(); k++) rows.push_back(fentest::At32(kYb + 4 * k, static_cast<u32>(c.yb[k])));
        fentest::MemoryWatch watch = WatchMemory();
        Run(ComputeCellBoundaries_routine, {kXb, kYb, c.nx, c.ny});
        watch.ExpectChanges(rows);
        ExpectLayoutWidths(watch);
        for (u32 k = 0; k < c.xb.size(); k++)
            EXPECT_EQ(static_cast<s32>(Peek32(kXb + 4 * k)), c.xb[k]) << c.nx << " x" << k;
        for (u32 k = 0; k < c.yb.size(); k++)
            EXPECT_EQ(static_cast<s32>(Peek32(kYb + 4 * k)), c.yb[k]) << c.ny << " y" << k;
        EXPECT_EQ(Peek32(kXb + 4 * c.xb.size()), 0xEEEEEEEEu) << "one entry past nx";
        EXPECT_EQ(Peek32(kYb + 4 * c.yb.size()), 0xEEEEEEEEu);
    }
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(LayoutCellsTest, TheResetEmptiesTheExcludedColumnsAndClearsEveryFlag) {
    struct Case {
        u32 nx, mode;
        u32 firstEmpty; // columns from here on are empty
    };
    for (const Case& c :
         {Case{4, 0, 99}, Case{4, 1, 2}, Case{4, 2, 3}, Case{5, 1, 2}, Case{5, 2, 3}, Case{6, 2, 4}}) {
        Fill(kCells, kLayoutCellGridBytes, 0xEE);
        // Of each cell of the nx x 3, the empty and room bytes and the flags
        // after them (but +0x0D and the fixed room's floor): nothing else.
        std::vector<fentest::ChangedBytes> rows;
        for (u32 i = 0; i < c.nx; i++)
            for (u32 j = 0; j < 3; j++) {
                rows.push_back(fentest::At8(Cell(i, j) + kLcEmpty, i >= c.firstEmpty ? 1 : 0));
                for (u32 field = kLcFeaturePlaced; field <= kLcTerrainFeature; field++)
                    if (field != 0x0D && field != kLcFixedRoomFloor)
                        rows.push_back(fentest::At8(Cell(i, j) + field, field == kLcIsRoom ? 1 : 0));
            }
        SetGen8(kLgsExcludedArea, c.mode);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ResetLayoutCells_routine, {kCells, c.nx, 3});
        watch.ExpectChanges(rows);
        ExpectLayoutWidths(watch);
        for (u32 i = 0; i < c.nx; i++)
            for (u32 j = 0; j < 3; j++) {
                SCOPED_TRACE(testing::Message() << "nx " << c.nx << " mode " << c.mode << " cell " << i << "," << j);
                EXPECT_EQ(C8(i, j, kLcEmpty), i >= c.firstEmpty ? 1u : 0u);
                EXPECT_EQ(C8(i, j, kLcIsRoom), 1u);
                for (u32 field = kLcFeaturePlaced; field <= kLcTerrainFeature; field++) {
                    if (field == kLcIsRoom || field == 0x0D || field == kLcFixedRoomFloor) continue;
                    EXPECT_EQ(C8(i, j, field), 0u) << "field " << field;
                }
                EXPECT_EQ(C8(i, j, 0x0D), 0xEEu);
                EXPECT_EQ(C8(i, j, kLcFixedRoomFloor), 0xEEu);
                EXPECT_EQ(Peek16(Cell(i, j) + kLcX0), 0xEEEEu) << "the rectangle stays";
            }
        EXPECT_EQ(C8(c.nx, 0, kLcIsRoom), 0xEEu) << "no column past nx";
        EXPECT_EQ(C8(0, 3, kLcIsRoom), 0xEEu) << "no row past ny";
    }
}

TEST_F(LayoutCellsTest, ANegativeCountGivesExactlyThatManyRoomsAfterOneIgnoredDraw) {
    // The rooms each run leaves on the stream as it stands after the one
    // before (the fixture's seed), worked out once from its draws.
    struct Row {
        s32 p;
        const char* rooms;
    };
    for (const Row& row : {Row{-3, "000110000010"}, Row{-1, "100000000000"}, Row{-7, "011110001110"}}) {
        const s32 p = row.p;
        SCOPED_TRACE(testing::Message() << "p " << p);
        Reset(4, 3);
        const u32 before = DrawsTaken();
        SetGen8(kLgsMultiRoom, 1);
        // Fewer than two rooms clear the multi-room flag.
        ChooseChanging(4, 3, p, Listed(3, row.rooms), -p,
                       p == -1 ? std::vector<fentest::ChangedBytes>{fentest::At8(kGenState + kLgsMultiRoom, 0)}
                               : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(Gen32(kLgsRoomCount), -p);
        // One rescue pass happens only for fewer than two rooms.
        if (p != -1) {
            EXPECT_EQ(Rooms(4, 3), static_cast<u32>(-p));
            EXPECT_EQ(DrawsTaken() - before, 1u + 128u);
        }
    }
    // Past 32 cells (6 x 6) the indicators the shuffle reaches are all set
    // first, the ones past the rooms to 0: still exactly that many rooms.
    Reset(6, 6);
    Choose(6, 6, -2);
    EXPECT_EQ(Rooms(6, 6), 2u);
    EXPECT_EQ(Gen32(kLgsRoomCount), 2);
}

TEST_F(LayoutCellsTest, AZeroOrPositiveCountAddsTheDraw) {
    // p = 0 is not negative: the draw is the count; two or more rooms keep
    // the multi-room flag and take no rescue pass.
    // The rooms listed are those the planted seed's swaps leave.
    struct Row {
        s32 p;
        u32 draw, rooms;
        const char* map;
    };
    for (const Row& row :
         {Row{0, 2, 2, "000100000100"}, Row{1, 1, 2, "100010000000"}, Row{1, 2, 3, "000100001100"}}) {
        SCOPED_TRACE(testing::Message() << "p " << row.p << " draw " << row.draw);
        PlantDraws({Rand{3, row.draw}});
        Reset(4, 3);
        SetGen8(kLgsMultiRoom, 1);
        ChooseChanging(4, 3, row.p, Listed(3, row.map), static_cast<s32>(row.rooms));
        EXPECT_EQ(Rooms(4, 3), row.rooms);
        EXPECT_EQ(DrawsTaken(), 1u + 128u);
    }
}

TEST_F(LayoutCellsTest, ACountOfAllCellsSparesTheMiddleColumnsSecondCellAndStopsAt32) {
    // 3 x 3: every cell a room but (1, 1); the count keeps the spared cell.
    Reset(3, 3);
    ChooseChanging(
        3, 3, 20, [](u32 i, u32 j) { return i == 1 && j == 1 ? 0u : 1u; }, 9);
    for (u32 i = 0; i < 3; i++)
        for (u32 j = 0; j < 3; j++) EXPECT_EQ(C8(i, j, kLcIsRoom), i == 1 && j == 1 ? 0u : 1u) << i << "," << j;
    EXPECT_EQ(Gen32(kLgsRoomCount), 9);
    // 6 x 6, 40 rooms asked: the four cells scanned after the 32nd room stay
    // junctions (the last column's rows 2 to 5); an even nx spares nothing.
    Reset(6, 6);
    ChooseChanging(
        6, 6, 40, [](u32 i, u32 j) { return i == 5 && j >= 2 ? 0u : 1u; }, 32);
    for (u32 i = 0; i < 6; i++)
        for (u32 j = 0; j < 6; j++) EXPECT_EQ(C8(i, j, kLcIsRoom), i == 5 && j >= 2 ? 0u : 1u) << i << "," << j;
    EXPECT_EQ(Gen32(kLgsRoomCount), 32);
    // Empty cells keep what they had and take no indicator entry.
    Reset(4, 2, 1);
    ChooseChanging(
        4, 2, 20, [](u32, u32) { return 1u; }, 4);
    for (u32 j = 0; j < 2; j++) {
        EXPECT_EQ(C8(2, j, kLcIsRoom), 1u);
        EXPECT_EQ(C8(3, j, kLcIsRoom), 1u);
    }
    EXPECT_EQ(Gen32(kLgsRoomCount), 4);
}

TEST_F(LayoutCellsTest, NoRoomsSendTheLayoutThroughTheSixtyPercentPasses) {
    // p = 0 and the first draw 0: n = 0; the passes give the first cell whose
    // draw is below 60 a room, and the multi-room flag is cleared.
    PlantDraws({Rand{3, 0}});
    Stream host = HostStream();
    host.Below(3);
    for (int i = 0; i < 128; i++) host.Below(12);
    u32 chosen = 0, draws = 1 + 128;
    for (bool found = false; !found;)
        for (u32 k = 0; k < 12 && !found; k++, draws++)
            if (host.Below(100) < 60) chosen = k, found = true;
    Reset(4, 3);
    SetGen8(kLgsMultiRoom, 1);
    ChooseChanging(4, 3, 0, [&](u32 i, u32 j) { return i * 3 + j == chosen ? 1u : 0u; }, 0,
                   {fentest::At8(kGenState + kLgsMultiRoom, 0)});
    EXPECT_EQ(Rooms(4, 3), 1u);
    EXPECT_EQ(C8(chosen / 3, chosen % 3, kLcIsRoom), 1u);
    EXPECT_EQ(Gen32(kLgsRoomCount), 0);
    EXPECT_EQ(Gen8(kLgsMultiRoom), 0u);
    EXPECT_EQ(DrawsTaken(), draws);
    // Columns 0-2 empty: the passes walk on to the last column's cells (the
    // empty ones keep the reset's room byte).
    PlantDraws({Rand{3, 0}});
    host = HostStream();
    host.Below(3);
    for (int i = 0; i < 128; i++) host.Below(12);
    draws = 1 + 128;
    for (bool found = false; !found;)
        for (u32 k = 0; k < 3 && !found; k++, draws++)
            if (host.Below(100) < 60) chosen = k, found = true;
    Reset(4, 3);
    for (u32 i = 0; i < 3; i++)
        for (u32 j = 0; j < 3; j++) SetC8(i, j, kLcEmpty, 1);
    SetGen8(kLgsMultiRoom, 1);
    ChooseChanging(4, 3, 0, [&](u32 i, u32 j) { return i < 3 || j == chosen ? 1u : 0u; }, 0,
                   {fentest::At8(kGenState + kLgsMultiRoom, 0)});
    EXPECT_EQ(C8(3, chosen, kLcIsRoom), 1u);
    EXPECT_EQ(DrawsTaken(), draws);

    // A seed whose first pass draw below 64 is 60, the bound itself: that
    // cell is passed over; the next below 64 is 59, just under it, and takes
    // the room. Capped, so that a changed stream fails here instead of hanging.
    constexpr u32 kSeedCap = 1000000;
    u32 seed = 1, refused = 0;
    const auto belowSixtyFour = [](Stream& h) {
        u32 roll = h.Below(100);
        while (roll >= 64) roll = h.Below(100);
        return roll;
    };
    for (; seed < kSeedCap; seed++) {
        Stream h{seed};
        if (h.Below(3) != 0) continue;
        for (int i = 0; i < 128; i++) h.Below(12);
        if (belowSixtyFour(h) == 60 && belowSixtyFour(h) == 59) break; // at the bound, then under it
    }
    ASSERT_LT(seed, kSeedCap) << "no seed's first draws below 64 are 60 and 59";
    Stream h{seed};
    h.Below(3);
    for (int i = 0; i < 128; i++) h.Below(12);
    draws = 1 + 128;
    for (bool found = false; !found;)
        for (u32 k = 0; k < 12 && !found; k++, draws++) {
            const u32 roll = h.Below(100);
            if (roll >= 60 && roll < 64) refused++;
            if (roll < 60) chosen = k, found = true;
        }
    ASSERT_GE(refused, 1u);
    PlantSeed(seed);
    Reset(4, 3);
    SetGen8(kLgsMultiRoom, 1);
    ChooseChanging(4, 3, 0, [&](u32 i, u32 j) { return i * 3 + j == chosen ? 1u : 0u; }, 0,
                   {fentest::At8(kGenState + kLgsMultiRoom, 0)});
    EXPECT_EQ(Rooms(4, 3), 1u) << "the draw of 60 gives no room";
    EXPECT_EQ(DrawsTaken(), draws);
}

// A 14 x 10 cell (room area 10 x 7 from (2, 2)): width 9 and height 5 drawn,
// odd already, the 3:2 rule makes the width 7; offsets 1 and 0.
TEST_F(LayoutCellsTest, ARoomIsPlacedOddSizedAndClampedFromItsDraws) {
    Walls();
    Bounds(kXb, {0, 14});
    Bounds(kYb, {0, 10});
    Reset(1, 1);
    SetGen32(kLgsFeaturesLeft, 1);
    PlantDraws({Rand{5, 4}, Rand{3, 1}, Rand{3, 1}, Rand{2, 0}, Rand{100, 95}});
    fentest::MemoryWatch watch = WatchMemory();
    Run(PlaceRoomsAndJunctions_routine, {kCells, 1, 1, kXb}, {kYb, 0});
    // The room's rectangle and choices, its tiles floor of room 0, the
    // stream's own bytes; nothing else.
    const auto in = [](u32 x, u32 y) { return x >= 3 && x < 10 && y >= 2 && y < 7; };
    watch.ExpectChanges(StreamAsLeft(watch) +
                        TileRows(
                            watch, [&](u32 x, u32 y) { return in(x, y) ? 1u : 0u; },
                            [&](u32 x, u32 y) { return in(x, y) ? 0u : 0xFFu; }) +
                        std::vector<fentest::ChangedBytes>{
                            fentest::At16(Cell(0, 0) + kLcX0, 3), fentest::At16(Cell(0, 0) + kLcY0, 2),
                            fentest::At16(Cell(0, 0) + kLcX1, 10), fentest::At16(Cell(0, 0) + kLcY1, 7),
                            fentest::At8(Cell(0, 0) + kLcCornerTrim, 0),
                            fentest::At8(Cell(0, 0) + kLcTerrainFeature, 0)});
    ExpectLayoutWidths(watch);
    EXPECT_EQ(C16(0, 0, kLcX0), 3);
    EXPECT_EQ(C16(0, 0, kLcY0), 2);
    EXPECT_EQ(C16(0, 0, kLcX1), 10);
    EXPECT_EQ(C16(0, 0, kLcY1), 7);
    for (u32 x = 0; x < 16; x++)
        for (u32 y = 0; y < 12; y++) {
            const bool in = x >= 3 && x < 10 && y >= 2 && y < 7;
            EXPECT_EQ(Kind(x, y), in ? 1u : 0u) << x << "," << y;
            EXPECT_EQ(Room(x, y), in ? 0u : 0xFFu) << x << "," << y;
        }
    EXPECT_EQ(C8(0, 0, kLcCornerTrim), 0u);
    EXPECT_EQ(C8(0, 0, kLcTerrainFeature), 0u);
    EXPECT_EQ(DrawsTaken(), 5u);
}

TEST_F(LayoutCellsTest, AJunctionLiesOneTileCloserToTheGridEdgeInTheOuterCells) {
    // 2 x 2 junction cells of 28 x 16: lo and hi of each range by the cell.
    Walls();
    Bounds(kXb, {0, 28, 56});
    Bounds(kYb, {0, 16, 32});
    Reset(2, 2);
    for (u32 i = 0; i < 2; i++)
        for (u32 j = 0; j < 2; j++) SetC8(i, j, kLcIsRoom, 0);
    Stream host = HostStream();
    // Row by row: (0, 0), (1, 0), (0, 1), (1, 1); x from bx + 1 or 2 to
    // bx + aw - 4 or 2, y from by + 1 or 2 to by + ah - 4 or 2.
    s32 at[2][2][2];
    for (u32 j = 0; j < 2; j++)
        for (u32 i = 0; i < 2; i++) {
            at[i][j][0] = static_cast<s32>(host.Range(i == 0 ? 3 : 32, i == 0 ? 22 : 52));
            at[i][j][1] = static_cast<s32>(host.Range(j == 0 ? 3 : 20, j == 0 ? 11 : 29));
        }
    const auto junction = [&](u32 x, u32 y) {
        for (u32 i = 0; i < 2; i++)
            for (u32 j = 0; j < 2; j++)
                if (static_cast<s32>(x) == at[i][j][0] && static_cast<s32>(y) == at[i][j][1]) return true;
        return false;
    };
    fentest::MemoryWatch watch = WatchMemory();
    Run(PlaceRoomsAndJunctions_routine, {kCells, 2, 2, kXb}, {kYb, 4});
    // Each junction's one-tile rectangle and choices and its tile, the
    // stream's own bytes; nothing else.
    std::vector<fentest::ChangedBytes> want =
        StreamAsLeft(watch) + TileRows(
                                  watch, [&](u32 x, u32 y) { return junction(x, y) ? 1u : 0u; },
                                  [&](u32 x, u32 y) { return junction(x, y) ? kRoomJunction : 0xFFu; });
    for (u32 i = 0; i < 2; i++)
        for (u32 j = 0; j < 2; j++)
            want = want + std::vector<fentest::ChangedBytes>{
                              fentest::At16(Cell(i, j) + kLcX0, static_cast<u32>(at[i][j][0])),
                              fentest::At16(Cell(i, j) + kLcY0, static_cast<u32>(at[i][j][1])),
                              fentest::At16(Cell(i, j) + kLcX1, static_cast<u32>(at[i][j][0] + 1)),
                              fentest::At16(Cell(i, j) + kLcY1, static_cast<u32>(at[i][j][1] + 1)),
                              fentest::At8(Cell(i, j) + kLcCornerTrim, 0),
                              fentest::At8(Cell(i, j) + kLcTerrainFeature, 0)};
    watch.ExpectChanges(want);
    ExpectLayoutWidths(watch);
    EXPECT_EQ(DrawsTaken(), 8u);
    for (u32 j = 0; j < 2; j++)
        for (u32 i = 0; i < 2; i++) {
            const s32 x = at[i][j][0], y = at[i][j][1];
            EXPECT_EQ(C16(i, j, kLcX0), x);
            EXPECT_EQ(C16(i, j, kLcY0), y);
            EXPECT_EQ(C16(i, j, kLcX1), x + 1);
            EXPECT_EQ(C16(i, j, kLcY1), y + 1);
            EXPECT_EQ(Kind(static_cast<u32>(x), static_cast<u32>(y)), 1u);
            EXPECT_EQ(Room(static_cast<u32>(x), static_cast<u32>(y)), kRoomJunction);
            EXPECT_EQ(C8(i, j, kLcCornerTrim) + C8(i, j, kLcTerrainFeature), 0u);
        }
}

TEST_F(LayoutCellsTest, RoomsAreNumberedRowByRowAndGetTheirFeatureChoices) {
    Walls();
    Bounds(kXb, {0, 28, 56});
    Bounds(kYb, {0, 16, 32});
    Reset(2, 2);
    SetGen32(kLgsFeaturesLeft, 2);
    Run(PlaceRoomsAndJunctions_routine, {kCells, 2, 2, kXb}, {kYb, 0});
    const u32 expected[2][2] = {{0, 2}, {1, 3}}; // [i][j]
    for (u32 i = 0; i < 2; i++)
        for (u32 j = 0; j < 2; j++)
            EXPECT_EQ(Room(static_cast<u32>(C16(i, j, kLcX0)), static_cast<u32>(C16(i, j, kLcY0))), expected[i][j]);

    // One room, the two feature draws by case: the trimming bit of the flags,
    // features still allowed, the first draw, the second one when both were
    // possible.
    struct Case {
        u32 flags, left, first, second;
        u32 trim, feature, draws;
    };
    const Case cases[] = {
        {4, 1, 10, 10, 0, 1, 6}, {4, 1, 10, 70, 1, 0, 6}, {4, 1, 90, 0, 1, 0, 5},  {0, 1, 10, 0, 0, 1, 5},
        {4, 0, 10, 0, 1, 0, 5},  {0, 0, 50, 0, 0, 0, 5},  {0, 1, 60, 0, 0, 1, 5},  {0, 1, 79, 0, 0, 1, 5},
        {0, 1, 80, 0, 0, 0, 5},  {4, 1, 79, 49, 0, 1, 6}, {4, 1, 10, 50, 1, 0, 6},
    };
    Bounds(kXb, {0, 14});
    Bounds(kYb, {0, 10});
    for (const Case& c : cases) {
        Walls();
        Reset(1, 1);
        SetGen32(kLgsFeaturesLeft, c.left);
        std::vector<Rand> draws = {Rand{1, 0}, Rand{1, 0}, Rand{1, 0}, Rand{1, 0}, Rand{100, c.first}};
        if (c.draws == 6) draws.push_back(Rand{100, c.second});
        PlantDraws(draws);
        SeeingLayoutWidths([&] { Run(PlaceRoomsAndJunctions_routine, {kCells, 1, 1, kXb}, {kYb, c.flags}); });
        EXPECT_EQ(C8(0, 0, kLcCornerTrim), c.trim) << c.flags << " " << c.left << " " << c.first;
        EXPECT_EQ(C8(0, 0, kLcTerrainFeature), c.feature) << c.flags << " " << c.left << " " << c.first;
        EXPECT_EQ(DrawsTaken(), c.draws);
    }
}

TEST_F(LayoutCellsTest, AWalkWithoutStepsLinksNothingAndTheRepairFindsNoDeadEnd) {
    Reset(3, 3);
    for (u32 i = 0; i < 3; i++)
        for (u32 j = 0; j < 3; j++) SetC8(i, j, kLcIsRoom, 0);
    Put8(Params(kFpLinkSteps), 0);
    LinkChanging(3, 3, 1, 1, [](u32, u32) { return 0u; });
    for (u32 i = 0; i < 3; i++)
        for (u32 j = 0; j < 3; j++) EXPECT_EQ(Links(i, j), 0u);
    EXPECT_EQ(DrawsTaken(), 1u);
}

TEST_F(LayoutCellsTest, AWalkerInACornerTurnsUntilItPointsInside) {
    // From (1, 0) of 2 x 2 pointing right: a turn draw of 4 or more keeps
    // it, right and up lead out, left links; below 4 the drawn way (down) is
    // taken.
    for (u32 turn : {5u, 4u, 3u}) {
        SCOPED_TRACE(turn);
        const bool turns = turn < 4;
        Reset(2, 2);
        Put8(Params(kFpLinkSteps), 1);
        Put8(Params(kFpNoDeadEndRepair), 1);
        PlantDraws({Rand{4, 0}, Rand{8, turn}, Rand{4, 3}});
        LinkChanging(2, 2, 1, 0, [turns](u32 i, u32 j) {
            if (turns) return i == 0 ? 0u : j == 0 ? 0b0100u : 0b1000u;
            return j != 0 ? 0u : i == 1 ? 0b0010u : 0b0001u;
        });
        EXPECT_EQ(Links(1, 0), turns ? 0b0100u : 0b0010u); // down or left
        EXPECT_EQ(DrawsTaken(), 3u);
    }

    // An empty neighbour: no link and no move; the step still counts.
    Reset(2, 2);
    SetC8(0, 0, kLcEmpty, 1);
    PlantDraws({Rand{4, 0}, Rand{8, 5}, Rand{4, 3}, Rand{8, 0}, Rand{4, 3}});
    Put8(Params(kFpLinkSteps), 2);
    LinkChanging(2, 2, 1, 0, [](u32 i, u32 j) { return i == 0 ? 0u : j == 0 ? 0b0100u : 0b1000u; });
    // The second step turns down from (1, 0): (1, 1).
    EXPECT_EQ(Links(0, 0), 0u);
    EXPECT_EQ(Links(1, 0), 0b0100u);
    EXPECT_EQ(Links(1, 1), 0b1000u);
    EXPECT_EQ(DrawsTaken(), 5u);

    // A step count past 0x7F is an unsigned byte: 0x81 steps, each two
    // draws, among neighbours all empty (no link, no move).
    Reset(2, 2);
    for (const auto& [i, j] : {std::pair{0u, 0u}, std::pair{0u, 1u}, std::pair{1u, 1u}}) SetC8(i, j, kLcEmpty, 1);
    Put8(Params(kFpLinkSteps), 0x81);
    const u32 before = DrawsTaken();
    LinkChanging(2, 2, 1, 0, [](u32, u32) { return 0u; });
    EXPECT_EQ(DrawsTaken() - before, 1u + 2u * 0x81);
}

TEST_F(LayoutCellsTest, TheRepairGivesDeadEndJunctionsASecondLinkPassAfterPass) {
    // Three junctions in a row: any walk of one step from (0, 0) links it to
    // (1, 0). The repair's first pass: (0, 0) finds no unused way inside,
    // (1, 0) links right, (2, 0) then finds none; the second pass links
    // nothing: one draw per qualifying cell per pass.
    Reset(3, 1);
    for (u32 i = 0; i < 3; i++) SetC8(i, 0, kLcIsRoom, 0);
    Put8(Params(kFpLinkSteps), 1);
    LinkChanging(3, 1, 0, 0, [](u32 i, u32) { return i == 0 ? 0b0001u : i == 1 ? 0b0011u : 0b0010u; });
    EXPECT_EQ(Links(0, 0), 0b0001u);
    EXPECT_EQ(Links(1, 0), 0b0011u);
    EXPECT_EQ(Links(2, 0), 0b0010u);
    EXPECT_EQ(DrawsTaken(), 1u + 2u + 3u + 2u);

    // Rooms are never repaired; the repair off leaves the dead end.
    Reset(3, 1);
    LinkChanging(3, 1, 0, 0, [](u32 i, u32) { return i == 0 ? 0b0001u : i == 1 ? 0b0010u : 0u; });
    EXPECT_EQ(Links(1, 0), 0b0010u);
    EXPECT_EQ(Links(2, 0), 0u);
    Reset(3, 1);
    for (u32 i = 0; i < 3; i++) SetC8(i, 0, kLcIsRoom, 0);
    Put8(Params(kFpNoDeadEndRepair), 1);
    LinkChanging(3, 1, 0, 0, [](u32 i, u32) { return i == 0 ? 0b0001u : i == 1 ? 0b0010u : 0u; });
    EXPECT_EQ(Links(1, 0), 0b0010u);

    // 2 x 3, taller than wide, the left column empty but for (0, 1), linked
    // to (1, 1): (1, 1)'s draw points right, out of the grid, so it turns
    // up and links (1, 0). Every way of (0, 1) and of (1, 0) on the second
    // pass ends in an empty cell.
    Reset(2, 3);
    Put8(Params(kFpNoDeadEndRepair), 0);
    Put8(Params(kFpLinkSteps), 0);
    for (u32 j = 0; j < 3; j++) SetC8(1, j, kLcIsRoom, 0);
    SetC8(0, 1, kLcIsRoom, 0);
    SetC8(0, 0, kLcEmpty, 1);
    SetC8(0, 2, kLcEmpty, 1);
    SetC8(0, 1, kLcLinkRight, 1);
    SetC8(1, 1, kLcLinkLeft, 1);
    const Rand any{4, 0, 3};
    PlantDraws({any, any, Rand{4, 0}, any, any});
    LinkChanging(2, 3, 0, 0, [](u32 i, u32 j) {
        if (i == 0) return j == 1 ? 0b0001u : 0u;
        return j == 0 ? 0b0100u : j == 1 ? 0b1010u : 0u;
    });
    EXPECT_EQ(DrawsTaken(), 1u + 2u + 2u);
}

} // namespace
} // namespace layout_cells_test
