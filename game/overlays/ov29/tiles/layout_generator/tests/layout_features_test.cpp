// Room corners and terrain features on the real grid and stream: four
// trimming attempts worked out by hand with and without a corridor near, the
// features of each draw on rooms of the sizes that matter, and the corridor
// test beside a tile.
#include <algorithm>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_features_test {
namespace {
using namespace layout_fixture;
using Rand = ov29generator::Draw;

class LayoutFeaturesTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        Walls();
    }
    void RoomCell(u32 x0, u32 y0, u32 x1, u32 y1, u32 room = 2) {
        PutCell(0, 0, x0, y0, x1, y1);
        SetC8(0, 0, kLcConnected, 1);
        Floor(x0, y0, x1, y1, room);
    }
    std::vector<std::pair<u32, u32>> Walled(u32 x0, u32 y0, u32 x1, u32 y1) {
        std::vector<std::pair<u32, u32>> out;
        for (u32 y = y0; y < y1; y++)
            for (u32 x = x0; x < x1; x++)
                if (Kind(x, y) != 1) out.push_back({x, y});
        return out;
    }
};

class TrimTest : public LayoutFeaturesTest {
protected:
    void SetUp() override {
        LayoutFeaturesTest::SetUp();
        // Each corner's own pattern of floor neighbours (+y, +x, -y, -x).
        const u8 rows[4][4] = {{1, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 0}};
        for (u32 c = 0; c < 4; c++)
            for (u32 e = 0; e < 4; e++) Put8(kCornerPatterns + 8 * c + 2 * e, rows[c][e]);
        RoomCell(10, 10, 15, 14);
        SetC8(0, 0, kLcCornerTrim, 1);
    }
    void Trim() {
        SeeingLayoutWidths([&] { Run(TrimRoomCorners_routine, {kCells, 1, 1}); });
    }
    // The trim under a watch: the walled tiles' terrain kind 0 (their room
    // and other bits kept), every other tile as it was, the stream's own bytes.
    void TrimChanging(const std::vector<std::pair<u32, u32>>& walled) {
        fentest::MemoryWatch watch = WatchMemory();
        Trim();
        watch.ExpectChanges(
            StreamAsLeft(watch) +
            TileRows(
                watch,
                [&](u32 x, u32 y) {
                    const bool eaten = std::find(walled.begin(), walled.end(), std::pair{x, y}) != walled.end();
                    return eaten ? 0u : watch.Before(Tile(x, y) + kTrFlags) & 3u;
                },
                [&](u32 x, u32 y) { return static_cast<u32>(watch.Before(Tile(x, y) + kTrRoom)); }));
        ExpectLayoutWidths(watch);
    }
    // The pass draw at the lowest that trims, then four corners: 0, 0, 1, 1.
    void PlantCorners() { PlantDraws({Rand{100, 60}, Rand{4, 0}, Rand{4, 0}, Rand{4, 1}, Rand{4, 1}}); }
};

TEST_F(TrimTest, FourAttemptsEatIntoTwoCornersAlongTheirEdges) {
    PlantCorners();
    TrimChanging({{10, 10}, {11, 10}, {14, 10}, {14, 11}});
    using P = std::pair<u32, u32>;
    EXPECT_EQ(Walled(10, 10, 15, 14), (std::vector<P>{{10, 10}, {11, 10}, {14, 10}, {14, 11}}));
    EXPECT_EQ(Room(10, 10), 2u) << "a trimmed tile keeps its room";
    EXPECT_EQ(DrawsTaken(), 5u);
}

TEST_F(TrimTest, ACorridorWithinTwoTilesSparesTheCorner) {
    // A corridor tile two tiles off (10, 10): up-left, or straight below it
    // (the far row of the neighbours' squares).
    for (const auto& [cx, cy] : {std::pair{8u, 8u}, std::pair{10u, 12u}}) {
        SCOPED_TRACE(cy);
        Walls();
        RoomCell(10, 10, 15, 14);
        SetC8(0, 0, kLcCornerTrim, 1);
        Floor(cx, cy, cx + 1, cy + 1);
        PlantCorners();
        TrimChanging({{14, 10}, {14, 11}});
        using P = std::pair<u32, u32>;
        EXPECT_EQ(Walled(10, 10, 15, 14), (std::vector<P>{{14, 10}, {14, 11}}));
    }
}

// A corner's column that is wall over the room's whole height: the walk ends
// at the room's bottom edge, not at the matching floor below it.
TEST_F(TrimTest, AWalkEndsAtTheRoomsEdge) {
    for (u32 y = 10; y < 14; y++) SetFlags(10, y, Flags(10, y) & ~3u);
    Floor(10, 14, 12, 16, 2); // (10, 14) matches corner 0's pattern
    PlantDraws({Rand{100, 60, 99}, Rand{4, 0}, Rand{4, 0}, Rand{4, 0}, Rand{4, 0}});
    TrimChanging({{11, 10}, {12, 10}});
    EXPECT_EQ(Kind(10, 14), 1u);
    EXPECT_EQ(DrawsTaken(), 5u);
}

TEST_F(TrimTest, OnlyChosenRoomsDrawAndOnlyOnceBelowSixty) {
    SetC8(0, 0, kLcCornerTrim, 0);
    TrimChanging({});
    EXPECT_EQ(DrawsTaken(), 0u);
    SetC8(0, 0, kLcCornerTrim, 1);
    PlantDraws({Rand{100, 59}}); // the highest that skips
    TrimChanging({});
    EXPECT_EQ(DrawsTaken(), 1u);
    EXPECT_TRUE(Walled(10, 10, 15, 14).empty());
    // Patterns that never match: the draws are made, nothing changes.
    Fill(kCornerPatterns, 32, 2);
    PlantCorners();
    TrimChanging({});
    EXPECT_EQ(DrawsTaken(), 5u);
    EXPECT_TRUE(Walled(10, 10, 15, 14).empty());
}

class FeatureTest : public LayoutFeaturesTest {
protected:
    void Feature(u32 x0, u32 y0, u32 x1, u32 y1, std::vector<Rand> draws, u32 left = 3) {
        Walls();
        RoomCell(x0, y0, x1, y1);
        SetC8(0, 0, kLcTerrainFeature, 1);
        SetGen32(kLgsFeaturesLeft, left);
        SetGen8(kLgsMazeMade, 0);
        PlantDraws(draws);
        SeeingLayoutWidths([&] { Run(AddRoomTerrainFeatures_routine, {kCells, 1, 1}); });
    }
    std::vector<std::pair<u32, u32>> Secondary() {
        std::vector<std::pair<u32, u32>> out;
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 56; x++)
                if (Kind(x, y) == 2) out.push_back({x, y});
        return out;
    }
    u32 MarkedRoomTiles(u32 bits) {
        u32 n = 0;
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 56; x++)
                if ((Marks(x, y) & bits) == bits) n++;
        return n;
    }
};
using P = std::pair<u32, u32>;

TEST_F(FeatureTest, WithNoUnitLeftEveryRoomStillDraws) {
    const Rand any{1, 0};
    Feature(10, 10, 17, 17, {Rand{6, 3}, any, any, any, any}, 0);
    EXPECT_EQ(DrawsTaken(), 5u);
    EXPECT_TRUE(Secondary().empty());
    EXPECT_EQ(C8(0, 0, kLcFeaturePlaced), 0u);
    EXPECT_EQ(MarkedRoomTiles(kSmFeatureRoom), 0u);
    // Every other kind drawn: that draw alone, nothing placed or marked.
    for (u32 kind : {0u, 1u, 2u, 4u, 5u}) {
        SCOPED_TRACE(kind);
        Feature(10, 10, 17, 17, {Rand{6, kind}}, 0);
        EXPECT_TRUE(Secondary().empty());
        EXPECT_EQ(C8(0, 0, kLcFeaturePlaced), 0u);
        EXPECT_EQ(MarkedRoomTiles(kSmFeatureRoom), 0u);
        EXPECT_EQ(Gen32(kLgsFeaturesLeft), 0);
        EXPECT_EQ(DrawsTaken(), 1u);
    }
}

TEST_F(FeatureTest, TheCentreIsAPlusASingleTileOrAMaze) {
    // 8 x 6: a plus; odd sides in both directions make a maze instead.
    Feature(10, 10, 18, 16, {Rand{6, 1}});
    EXPECT_EQ(Secondary(), (std::vector<P>{{14, 12}, {13, 13}, {14, 13}, {15, 13}, {14, 14}}));
    EXPECT_EQ(C8(0, 0, kLcFeaturePlaced), 1u);
    EXPECT_EQ(Gen32(kLgsFeaturesLeft), 2);
    EXPECT_EQ(MarkedRoomTiles(kSmFeatureRoom), 0u);
    EXPECT_EQ(DrawsTaken(), 1u);

    Feature(10, 10, 14, 17, {Rand{6, 1}});
    EXPECT_EQ(Secondary(), (std::vector<P>{{12, 13}}));

    Feature(10, 10, 15, 17, {Rand{6, 1}});
    EXPECT_EQ(Gen8(kLgsMazeMade), 1u);
    EXPECT_EQ(C8(0, 0, kLcMaze), 1u);
    EXPECT_EQ(MarkedRoomTiles(kSmFeatureRoom), 35u);
    EXPECT_FALSE(Secondary().empty());
    for (const auto& [x, y] : Secondary()) EXPECT_TRUE((x - 10) % 2 == 1 || (y - 10) % 2 == 1) << x << "," << y;
}

TEST_F(FeatureTest, TheRingAroundAMarkedCore) {
    Feature(10, 5, 19, 12, {Rand{6, 4}});
    std::vector<P> ring;
    for (u32 y = 6; y <= 9; y++)
        for (u32 x = 12; x <= 15; x++)
            if (!(x >= 13 && x <= 14 && y >= 7 && y <= 8)) ring.push_back({x, y});
    EXPECT_EQ(Secondary(), ring);
    for (const auto& [x, y] : ring) EXPECT_EQ(Flags(x, y), 0x0006u) << x << "," << y;
    EXPECT_EQ(Marks(13, 7), 0x0074u);
    for (const P& t : {P{14, 7}, P{13, 8}, P{14, 8}}) EXPECT_EQ(Marks(t.first, t.second), 0x0032u);
    EXPECT_EQ(Marks(10, 5), 0x0020u);
    EXPECT_EQ(C8(0, 0, kLcFeaturePlaced), 1u);
    EXPECT_EQ(DrawsTaken(), 1u);
    EXPECT_EQ(Gen32(kLgsFeaturesLeft), 2) << "one unit taken";
    // Without a unit left, no ring.
    Feature(10, 5, 19, 12, {Rand{6, 4}}, 0);
    EXPECT_TRUE(Secondary().empty());
    EXPECT_EQ(C8(0, 0, kLcFeaturePlaced), 0u);
}

TEST_F(FeatureTest, TheDividingLineAndTheCorridorThatForbidsIt) {
    // The orientation is a draw below 2: a raw value of 0x5556..0x7FFF gives
    // 0 there but not below 3.
    Feature(10, 10, 17, 17, {Rand{6, 5}, Rand{0x10000, 0x5556, 0x7FFF}});
    std::vector<P> line;
    for (u32 x = 10; x < 17; x++) line.push_back({x, 13});
    EXPECT_EQ(Secondary(), line);
    for (u32 x = 10; x < 17; x++)
        for (u32 y = 10; y < 17; y++) EXPECT_EQ(Flags(x, y) & kTfDividedHalf, y < 13 ? kTfDividedHalf : 0u);
    EXPECT_EQ(C8(0, 0, kLcFeaturePlaced), 1u);

    // The vertical line, the part left of it flagged.
    Feature(10, 10, 17, 17, {Rand{6, 5}, Rand{2, 1}});
    line.clear();
    for (u32 y = 10; y < 17; y++) line.push_back({13, y});
    std::sort(line.begin(), line.end(), [](const P& a, const P& b) { return a.second < b.second; });
    EXPECT_EQ(Secondary(), line);
    EXPECT_EQ(Flags(12, 16) & kTfDividedHalf, kTfDividedHalf);
    EXPECT_EQ(Flags(14, 10) & kTfDividedHalf, 0u);

    // A corridor beside the middle row: no line, the unit and the marks spent.
    Walls();
    RoomCell(10, 10, 17, 17);
    Floor(9, 13, 10, 14);
    SetC8(0, 0, kLcTerrainFeature, 1);
    SetGen32(kLgsFeaturesLeft, 3);
    PlantDraws({Rand{6, 5}, Rand{2, 0}});
    SeeingLayoutWidths([&] { Run(AddRoomTerrainFeatures_routine, {kCells, 1, 1}); });
    EXPECT_TRUE(Secondary().empty());
    EXPECT_EQ(Gen32(kLgsFeaturesLeft), 2);
    EXPECT_EQ(MarkedRoomTiles(kSmFeatureRoom), 49u);
    EXPECT_EQ(C8(0, 0, kLcFeaturePlaced), 0u);
}

TEST_F(FeatureTest, TheScatterAndTheRectangleAndTheRoomsThatGetNothing) {
    const Rand any{1, 0};
    std::vector<Rand> draws{Rand{6, 2}};
    for (int i = 0; i < 128; i++) draws.push_back(Rand{7, 0, 6});
    Feature(10, 10, 17, 17, draws);
    EXPECT_EQ(DrawsTaken(), 129u);
    EXPECT_FALSE(Secondary().empty());
    for (const auto& [x, y] : Secondary()) EXPECT_EQ((x - 10 + y - 10) % 2, 1u) << x << "," << y;

    // Width 5, height 7: the rectangle's x bounds are one column, no draw.
    Feature(10, 10, 15, 17, {Rand{6, 3}, any, any});
    EXPECT_EQ(DrawsTaken(), 3u);
    for (const auto& [x, y] : Secondary()) EXPECT_EQ(x, 12u);
    EXPECT_FALSE(Secondary().empty());

    // Marked rooms and rooms chosen for trimming make no draw; a ring needs
    // six by six.
    for (u32 field : {kLcMarkedRoom, kLcCornerTrim}) {
        Walls();
        RoomCell(10, 10, 17, 17);
        SetC8(0, 0, kLcTerrainFeature, 1);
        SetC8(0, 0, field, 1);
        PlantSeed(1);
        SeeingLayoutWidths([&] { Run(AddRoomTerrainFeatures_routine, {kCells, 1, 1}); });
        EXPECT_EQ(DrawsTaken(), 0u);
    }
    Feature(10, 10, 15, 17, {Rand{6, 4}});
    EXPECT_TRUE(Secondary().empty());
    EXPECT_EQ(Gen32(kLgsFeaturesLeft), 3);
}

TEST_F(LayoutFeaturesTest, ATileIsNearACorridorByItselfOrAnOrthogonalNeighbour) {
    Floor(20, 10, 21, 11);    // a corridor tile
    Floor(30, 10, 31, 11, 4); // a room tile
    Floor(55, 20, 56, 21);    // corridors on the last column and the last row
    Floor(40, 31, 41, 32);
    struct Case {
        u32 x, y, near;
    };
    for (const Case& c : {Case{20, 10, 1}, Case{21, 10, 1}, Case{20, 9, 1}, Case{21, 11, 0}, Case{22, 10, 0},
                          Case{31, 10, 0}, Case{55, 5, 0}, Case{55, 20, 1}, Case{54, 20, 1}, Case{55, 21, 1},
                          Case{40, 31, 1}, Case{40, 30, 1}, Case{41, 31, 1}, Case{53, 20, 0}})
        EXPECT_EQ(RunPure(IsNearCorridorTile_routine, {c.x, c.y}), c.near) << c.x << "," << c.y;
    // The default tile a corridor: outside the grid is never looked at.
    Put16(kDefaultTile + kTrFlags, 1);
    Put8(kDefaultTile + kTrRoom, kTrNoRoom);
    EXPECT_EQ(RunPure(IsNearCorridorTile_routine, {55, 5}), 0u);
    EXPECT_EQ(RunPure(IsNearCorridorTile_routine, {0, 0}), 0u);
}

TEST_F(LayoutFeaturesTest, TheFeatureRoomMarkCoversTheRectangle) {
    PutCell(0, 0, 3, 4, 6, 6);
    SetMarks(3, 4, 0x0001);
    // The rectangle's marks halfwords alone, bit 5 added.
    std::vector<fentest::ChangedBytes> rows;
    for (u32 x = 3; x < 6; x++)
        for (u32 y = 4; y < 6; y++) rows.push_back(fentest::At16(Tile(x, y) + kTrSpawnMarks, Marks(x, y) | 0x0020));
    fentest::MemoryWatch watch = WatchMemory();
    Run(MarkFeatureRoomTiles_routine, {Cell(0, 0)});
    watch.ExpectChanges(rows);
    ExpectLayoutWidths(watch);
    for (u32 x = 2; x < 7; x++)
        for (u32 y = 3; y < 7; y++) {
            const bool in = x >= 3 && x < 6 && y >= 4 && y < 6;
            EXPECT_EQ(Marks(x, y), in ? (x == 3 && y == 4 ? 0x0021u : 0x0020u) : 0u) << x << "," << y;
        }
}

} // namespace
} // namespace layout_features_test
