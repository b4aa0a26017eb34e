// Secondary terrain on the real grid and stream: the single-tile rule, the
// floor flag that switches it off, a walk that ends on its first tile, the
// clean-up's floor and edge rules, a lake inside its box, and whole runs that
// leave rooms, corridors, the border and the protected tiles alone.
#include <functional>
#include <iterator>
#include <set>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_terrain_test {
namespace {
using namespace layout_fixture;
using Rand = ov29generator::Draw;

class LayoutTerrainTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        Walls();
        Fill(Ms(kFloorParams), 0x20, 0);
        Put8(Params(kFpRoomFlags), kFpRoomFlagSecondaryTerrain);
    }
    // The pass under a watch: only the tiles' terrain kinds (checked by the
    // tests' pictures), the stream and the lookup's scratch copy change; the
    // rooms and the flags' other bits stay.
    void Terrain(u32 mask = 1) {
        fentest::MemoryWatch watch = WatchMemory();
        Run(AddSecondaryTerrain_routine, {mask, Params(0)});
        watch.ExpectChanges(
            StreamAsLeft(watch) + watch.AsLeftWithin({{kTileScratch, kTileScratch + kTileBytes}}) +
            TileRows(
                watch, [this](u32 x, u32 y) { return Kind(x, y); },
                [&watch](u32 x, u32 y) { return static_cast<u32>(watch.Before(Tile(x, y) + kTrRoom)); }));
        ExpectLayoutWidths(watch);
    }
    std::vector<u8> Grid() { return Bytes(Tile(0, 0), kGridRows * kTileRowBytes); }
};

TEST_F(LayoutTerrainTest, OnlyAWallWithoutTheBorderFlagBecomesSecondaryTerrain) {
    struct Case {
        u32 flags, after;
    };
    for (const Case& c : {Case{0x0000, 0x0002}, Case{0x0120, 0x0122}, Case{0x0010, 0x0010}, Case{0x0001, 0x0001},
                          Case{0x0003, 0x0003}, Case{0x0002, 0x0002}}) {
        Put16(kScratch, c.flags);
        fentest::MemoryWatch watch = WatchMemory();
        Run(MakeSecondaryTerrain_routine, {kScratch});
        watch.ExpectChanges({fentest::At16(kScratch, c.after)}); // the flags halfword alone
        ExpectLayoutWidths(watch);
    }
}

TEST_F(LayoutTerrainTest, TheFloorsFlagAndTheMaskMustMeet) {
    const std::vector<u8> before = Grid();
    Put8(Params(kFpRoomFlags), 0x04);
    Terrain(1);
    Put8(Params(kFpRoomFlags), 0x01);
    Terrain(0);
    Terrain(2);
    EXPECT_TRUE(Grid() == before);
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(LayoutTerrainTest, AWalkWhoseFirstTileIsSecondaryTerrainEndsAfterItsFourDraws) {
    // One walk (table entry 1) at x = 22 on secondary terrain: from the top
    // for a side draw of 50, from the bottom row for 49.
    for (const auto& [side, y] : {std::pair{50u, 0u}, std::pair{49u, kGridRows - 1}}) {
        SCOPED_TRACE(side);
        const u32 flags = Flags(22, y);
        SetFlags(22, y, 0x0002);
        PlantDraws({Rand{8, 1}, Rand{100, side}, Rand{50, 0, 49}, Rand{52, 20}, Rand{6, 0, 5}});
        std::vector<u8> want = Grid();
        // The clean-up walls it: that tile's flags; nothing else.
        want[y * kTileRowBytes + 22 * kTileBytes + kTrFlags] = 0;
        Terrain();
        EXPECT_EQ(DrawsTaken(), 5u);
        EXPECT_TRUE(Grid() == want);
        SetFlags(22, y, flags);
    }
}

// A walk at x = 22 from the top (or the bottom): two tiles, a turn right
// for two, then on along its column one row at a time (the step put back
// after the turn) until it meets a secondary tile. The clean-up walls rows
// 0, 1 and 31.
TEST_F(LayoutTerrainTest, AWalkGoesOnAlongItsColumnAfterItsTurnOneRowAtATime) {
    struct Case {
        Rand side;
        u32 end;                              // the row of the secondary tile in column 24
        std::set<std::pair<u32, u32>> walked; // the last one the secondary tile it meets
    };
    const Case cases[] = {{Rand{100, 50, 99}, 4, {{22, 2}, {23, 2}, {24, 2}, {24, 3}, {24, 4}}},
                          {Rand{100, 0, 49}, 27, {{22, 30}, {22, 29}, {23, 29}, {24, 29}, {24, 28}, {24, 27}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side.value);
        const u32 flags = Flags(24, c.end);
        SetFlags(24, c.end, 0x0002);
        PlantDraws({Rand{8, 1}, c.side, Rand{50, 30, 49}, Rand{52, 20}, Rand{6, 0}, Rand{100, 50, 99}, Rand{6, 0},
                    Rand{6, 0}, Rand{100, 0, 99}, Rand{6, 0, 5}});
        const std::vector<u8> before = Grid();
        Terrain();
        EXPECT_EQ(DrawsTaken(), 10u);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++)
                EXPECT_EQ(Kind(x, y), c.walked.count({x, y}) ? 2u : 0u) << x << "," << y;
        PlantBytes(Tile(0, 0), before);
        SetFlags(24, c.end, flags);
    }
}

// A walk from the top at x = 3 turns left into column 1, where its blob
// fires at (1, 8); the blob's first try at (0, 8), beside the walk, is off
// the blob's bounds. A protected tile there would be floor once converted.
TEST_F(LayoutTerrainTest, ABlobKeepsOffTheTwoEdgeColumns) {
    SetFlags(0, 8, kTfFixedTile);
    PlantDraws({Rand{8, 1}, Rand{100, 50, 99}, Rand{50, 0}, Rand{52, 1}, Rand{6, 5}, Rand{100, 0, 49}, Rand{6, 0},
                Rand{6, 5}, Rand{7, 2}, Rand{7, 3}});
    Terrain();
    EXPECT_EQ(Kind(0, 8), 0u) << "left a wall";
    EXPECT_EQ(Kind(2, 7), 2u) << "the walk's turn";
    EXPECT_EQ(Kind(3, 6), 2u);
    EXPECT_GE(DrawsTaken(), 10u + 2 * 63) << "the blob's tries";
}

TEST_F(LayoutTerrainTest, TheCleanUpGivesProtectedTilesToTheFloorAndClearsTheEdges) {
    struct Case {
        u32 x, y, flags, marks, kind;
    };
    const Case cases[] = {
        {10, 10, 0x0022, 0, 1}, {11, 10, 0x0042, 0, 1}, {12, 10, 0x0102, 0, 1}, {13, 10, 0x0002, 1, 1},
        {14, 10, 0x0002, 2, 2}, {0, 5, 0x0002, 0, 0},   {1, 5, 0x0002, 0, 0},   {55, 5, 0x0002, 0, 0},
        {54, 5, 0x0002, 0, 2},  {5, 0, 0x0002, 0, 0},   {5, 1, 0x0002, 0, 0},   {5, 31, 0x0002, 0, 0},
        {5, 30, 0x0002, 0, 2},  {54, 30, 0x0002, 0, 2}, {2, 2, 0x0012, 0, 2},
    };
    for (const Case& c : cases) {
        SetFlags(c.x, c.y, c.flags);
        SetMarks(c.x, c.y, c.marks);
    }
    PlantDraws({Rand{8, 0}}); // no walk
    // Each case's class and nothing else of the grid.
    std::vector<u8> want = Grid();
    for (const Case& c : cases) {
        const u32 at = c.y * kTileRowBytes + c.x * kTileBytes + kTrFlags, flags = (c.flags & ~3u) | c.kind;
        want[at] = static_cast<u8>(flags);
        want[at + 1] = static_cast<u8>(flags >> 8);
    }
    Terrain();
    EXPECT_EQ(DrawsTaken(), 1u);
    for (const Case& c : cases) {
        EXPECT_EQ(Kind(c.x, c.y), c.kind) << c.x << "," << c.y;
        EXPECT_EQ(Flags(c.x, c.y) & ~3u, c.flags & ~3u) << c.x << "," << c.y;
    }
    EXPECT_TRUE(Grid() == want);
}

TEST_F(LayoutTerrainTest, ALakeStaysInsideItsBoxAndTurnsOnlyWallsWithoutTheBorder) {
    Put8(Params(kFpLakes), 1);
    for (u32 i = 0; i < 8; i++) Plant32(kWalkCounts + 4 * i, 0);
    const auto inBox = [](s32 x, s32 y) { return x >= 1 && x <= 54 && y >= 1 && y <= 30; };
    // The default seed, then seeds whose lake centre is on each side of its box.
    const std::function<bool(s32, s32)> where[] = {
        nullptr, [](s32 x, s32) { return x == 1; }, [](s32, s32 y) { return y == 1; },
        [](s32 x, s32) { return x == 54; }, [](s32, s32 y) { return y == 30; }};
    const u32 defaultSeed = Peek32(ov29generator::kState + ov29generator::kMainSeed);
    for (u32 k = 0; k < std::size(where); k++) {
        SCOPED_TRACE(k);
        s32 x = 0, y = 0;
        u32 tries = 0;
        Stream host{0};
        for (u32 seed = k == 0 ? defaultSeed : 1;; seed++) {
            ASSERT_LT(seed, defaultSeed + 100000u);
            PlantSeed(seed);
            host = HostStream();
            host.Below(8); // no walk
            tries = 0;
            do {
                x = static_cast<s32>(host.Range(0, 56));
                y = static_cast<s32>(host.Range(0, 32));
                tries++;
            } while (!inBox(x, y) && tries < 200);
            if (inBox(x, y) && (k == 0 || where[k](x, y))) break;
        }
        Walls();
        // A floor tile and a border wall at the lake's heart stay as they are.
        Floor(static_cast<u32>(x), static_cast<u32>(y), static_cast<u32>(x + 1), static_cast<u32>(y + 1));
        SetFlags(static_cast<u32>(x - 1), static_cast<u32>(y), kTfBorder);
        // The lake's 10 x 10 mask: its rim set, then 80 drawn inner cells set
        // when any of their four neighbours is; the clear cells are the lake.
        u8 mask[10][10] = {};
        for (u32 i = 0; i < 10; i++) mask[i][0] = mask[i][9] = mask[0][i] = mask[9][i] = 1;
        for (u32 e = 0; e < 80; e++) {
            const u32 i = host.Below(8) + 1, j = host.Below(8) + 1;
            if (mask[i - 1][j] || mask[i + 1][j] || mask[i][j - 1] || mask[i][j + 1]) mask[i][j] = 1;
        }
        std::set<std::pair<s32, s32>> want, lake;
        for (s32 i = 1; i < 9; i++)
            for (s32 j = 1; j < 9; j++) {
                const s32 tx = x + i - 5, ty = y + j - 5;
                const bool heart = ty == y && (tx == x || tx == x - 1),
                           edge = tx <= 1 || tx >= 55 || ty <= 1 || ty >= 31;
                if (mask[i][j] == 0 && !heart && !edge) want.insert({tx, ty});
            }
        Terrain();
        EXPECT_EQ(DrawsTaken(), 1u + 2u * tries + 160u) << x << "," << y;
        for (s32 tx = 0; tx < 56; tx++)
            for (s32 ty = 0; ty < 32; ty++)
                if (Kind(static_cast<u32>(tx), static_cast<u32>(ty)) == 2) lake.insert({tx, ty});
        EXPECT_EQ(lake, want) << x << "," << y;
        EXPECT_GT(lake.size(), 0u);
        EXPECT_EQ(Kind(static_cast<u32>(x), static_cast<u32>(y)), 1u);
        EXPECT_EQ(Flags(static_cast<u32>(x - 1), static_cast<u32>(y)), kTfBorder);
    }
}

TEST_F(LayoutTerrainTest, WalksAndLakesLeaveRoomsCorridorsAndTheEdgesAlone) {
    for (u32 seed = 1; seed <= 12; seed++) {
        Walls();
        for (u32 x = 0; x < 56; x++)
            for (u32 y = 0; y < 32; y++)
                if (x == 0 || y == 0 || x == 55 || y == 31) SetFlags(x, y, kTfBorder);
        Floor(10, 8, 20, 16, 0);
        Floor(20, 12, 40, 13);
        Floor(40, 6, 48, 20, 1);
        for (u32 x = 30; x < 36; x++) SetFlags(x, 20, kTfSpecialArea);
        Put8(Params(kFpLakes), 3);
        for (u32 i = 0; i < 8; i++) Plant32(kWalkCounts + 4 * i, 3);
        PlantSeed(seed * 7919);
        Terrain();
        u32 secondary = 0;
        for (u32 x = 0; x < 56; x++)
            for (u32 y = 0; y < 32; y++) {
                const bool floor = (x >= 10 && x < 20 && y >= 8 && y < 16) || (x >= 20 && x < 40 && y == 12) ||
                                   (x >= 40 && x < 48 && y >= 6 && y < 20);
                if (floor) {
                    ASSERT_EQ(Kind(x, y), 1u) << seed << ": " << x << "," << y;
                }
                if (Kind(x, y) != 2) continue;
                secondary++;
                EXPECT_TRUE(x >= 2 && x <= 54 && y >= 2 && y <= 30) << seed << ": " << x << "," << y;
                EXPECT_EQ(Flags(x, y) & (kTfBorder | kTfSpecialArea), 0u) << seed << ": " << x << "," << y;
            }
        EXPECT_GT(secondary, 0u) << seed;
    }
}

} // namespace
} // namespace layout_terrain_test
