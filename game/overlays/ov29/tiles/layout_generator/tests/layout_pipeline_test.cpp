// Whole floors from the generator's top level down, every step translated and
// run for real on the mode's random stream: the same seed gives the same grid
// byte for byte and other seeds other grids; and over many seeds and floor
// parameters a host program reads each finished grid and checks it: the
// border and margin rows closed, room indices, marks and key positions where
// they belong, and every floor tile reachable from the stairs (KeyPos1) by a
// flood fill of its own.
#include <algorithm>
#include <deque>
#include <random>
#include <set>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_pipeline_test {
namespace {
using namespace layout_fixture;

constexpr u32 kGridBytes = kGridRows * kTileRowBytes;

struct FloorSetting {
    u8 kind, rooms, steps, occupants, special, mark, maze, noRepair, features, flags, objects, hazards, extra, walls,
        lakes, chanceRow, rollPercent, secondary, visible;
    u32 roll;
};

class LayoutPipelineTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        UseGeneratorTop();
        for (u32 i = 0; i < 9; i++) Put16(kCentreChances + 2 * i, 40 + 5 * i);
        // The connectivity check for real, the tiles passable by their ring
        // mark noted as it runs.
        Ov29Through(CheckGridConnected_routine.address, &CheckGridConnected, [this](u32*) {
            ringMarked.assign(kGridColumns * kGridRows, false);
            for (u32 x = 0; x < kGridColumns; x++)
                for (u32 y = 0; y < kGridRows; y++) ringMarked[x * kGridRows + y] = (Flags(x, y) & kTfRingMark) != 0;
        });
        Ov29Through(BuildSingleHallLayout_routine.address, &BuildSingleHallLayout, [this](u32*) { halls++; });
    }

    void Params(const FloorSetting& s) {
        Fill(Ms(kFloorParams), 0x20, 0);
        const std::pair<u32, u8> bytes[] = {
            {kFpLayoutKind, s.kind},           {kFpRoomCount, s.rooms},          {kFpLinkSteps, s.steps},
            {kFpOccupants, s.occupants},       {kFpSpecialChance, s.special},    {kFpMarkChance, s.mark},
            {kFpMazeChance, s.maze},           {kFpNoDeadEndRepair, s.noRepair}, {kFpTerrainFeatures, s.features},
            {kFpRoomFlags, s.flags},           {kFpFloorObjects, s.objects},     {kFpHazards, s.hazards},
            {kFpExtraCorridors, s.extra},      {kFpWallObjects, s.walls},        {kFpLakes, s.lakes},
            {kFpCentreChanceRow, s.chanceRow}, {kFpRollPercent, s.rollPercent},  {kFpSecondaryKind, s.secondary},
            {kFpSecondaryVisible, s.visible}};
        for (const auto& [field, value] : bytes) Put8(Ms(kFloorParams) + field, value);
        roll = s.roll;
    }
    // The main sequence and the five side streams from the seed.
    void Generate(u32 seed) {
        PlantSeed(seed);
        for (u32 k = 0; k < 5; k++) Plant32(ov29generator::kStreams + 4 * k, seed * (2 * k + 3));
        halls = 0;
        ringMarked.assign(kGridColumns * kGridRows, false);
        Run(GenerateGridLayout_routine, {});
    }
    std::vector<u8> Grid() { return Bytes(Tile(0, 0), kGridBytes); }
    std::pair<s32, s32> Pos(u32 field) { return {static_cast<s16>(Ms16(field)), static_cast<s16>(Ms16(field + 2))}; }

    // The setting of a floor of the property run, drawn by the host.
    static FloorSetting Draw(std::mt19937& gen, u32 index) {
        constexpr u8 kKinds[] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x10, 0x18};
        auto pick = [&](u32 lo, u32 hi) { return static_cast<u8>(lo + gen() % (hi - lo + 1)); };
        FloorSetting s{};
        s.kind = kKinds[index % std::size(kKinds)];
        s.rooms = gen() % 4 == 0 ? static_cast<u8>(-static_cast<s8>(pick(1, 6))) : pick(0, 8);
        s.steps = pick(0, 30);
        s.occupants = pick(0, 10);
        s.special = pick(0, 100);
        s.mark = pick(0, 100);
        s.maze = pick(0, 100);
        s.noRepair = gen() % 5 == 0 ? 1 : 0;
        s.features = pick(0, 6);
        s.flags = pick(0, 7);
        s.objects = pick(0, 8);
        s.hazards = pick(0, 12);
        s.extra = pick(0, 12);
        s.walls = pick(0, 6);
        s.lakes = pick(0, 3);
        s.chanceRow = pick(0, 1);
        s.rollPercent = pick(0, 100);
        s.secondary = gen() % 3 == 0 ? 0xFF : pick(0, 3);
        s.visible = pick(0, 100);
        s.roll = pick(0, 99);
        return s;
    }

    // What a finished floor must be; the failures name the seed.
    void CheckFloor(u32 seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (u32 x = 0; x < kGridColumns; x++)
            for (u32 y = 0; y < kGridRows; y++) {
                const u32 flags = Flags(x, y), marks = Marks(x, y), room = Room(x, y), kind = flags & 3;
                const bool edge = x == 0 || x == kGridColumns - 1 || y == 0 || y == kGridRows - 1;
                if (edge) {
                    EXPECT_NE(flags & kTfBorder, 0u) << x << "," << y;
                    EXPECT_EQ(kind, kTkWall) << x << "," << y;
                }
                if (y == 1 || y == kGridRows - 2) {
                    EXPECT_NE(kind, kTkFloor) << "margin row " << x << "," << y;
                }
                if (kind == kTkFloor) {
                    EXPECT_TRUE(room < 64 || room == kTrNoRoom) << x << "," << y << " room " << room;
                } else {
                    EXPECT_TRUE(room < 64 || room >= kRoomJunction) << x << "," << y << " room " << room;
                }
                if ((marks & kSmFeature) != 0) {
                    EXPECT_NE(flags & kTfFeatureTile, 0u) << x << "," << y;
                }
                if ((marks & kSmHazard) != 0) {
                    EXPECT_EQ(kind, kTkFloor) << "hazard off the floor " << x << "," << y;
                    EXPECT_EQ(marks & (kSmObject | kSmFeature), 0u) << x << "," << y;
                }
                if ((marks & kSmObject) != 0 && kind != kTkFloor) {
                    EXPECT_EQ(flags & (kTfBorder | kTfFixedTile), 0u) << "object in a border wall " << x << "," << y;
                }
            }
        const auto [sx, sy] = Pos(kMsKeyPos1);
        const auto [ex, ey] = Pos(kMsKeyPos0);
        ASSERT_TRUE(sx >= 0 && sx < 56 && sy >= 0 && sy < 32) << "stairs not placed";
        ASSERT_TRUE(ex >= 0 && ex < 56 && ey >= 0 && ey < 32) << "extra point not placed";
        EXPECT_EQ(Kind(sx, sy), kTkFloor);
        EXPECT_NE(Marks(sx, sy) & kSmFeature, 0u);
        EXPECT_EQ(Kind(ex, ey), kTkFloor);
        EXPECT_EQ(Marks(ex, ey) & (kSmObject | kSmHazard | kSmOccupant), 0u);
        const auto [tx, ty] = Pos(kMsKeyPos2);
        if (tx != -1 || ty != -1) {
            EXPECT_EQ(Kind(tx, ty), kTkFloor) << "secondary feature";
        }

        // Four-way flood fill over the floor and the tiles the acceptance test
        // let pass by their ring mark.
        auto passable = [&](s32 x, s32 y) {
            return Kind(x, y) == kTkFloor || ringMarked[static_cast<size_t>(x * kGridRows + y)];
        };
        std::vector<bool> seen(kGridColumns * kGridRows, false);
        std::deque<std::pair<s32, s32>> queue{{sx, sy}};
        seen[static_cast<size_t>(sx * kGridRows + sy)] = true;
        while (!queue.empty()) {
            const auto [x, y] = queue.front();
            queue.pop_front();
            const s32 dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
            for (int d = 0; d < 4; d++) {
                const s32 nx = x + dx[d], ny = y + dy[d];
                if (nx < 0 || ny < 0 || nx >= 56 || ny >= 32 || seen[static_cast<size_t>(nx * kGridRows + ny)] ||
                    !passable(nx, ny))
                    continue;
                seen[static_cast<size_t>(nx * kGridRows + ny)] = true;
                queue.push_back({nx, ny});
            }
        }
        u32 unreached = 0;
        for (u32 x = 0; x < kGridColumns; x++)
            for (u32 y = 0; y < kGridRows; y++)
                if (Kind(x, y) == kTkFloor && !seen[x * kGridRows + y]) unreached++;
        EXPECT_EQ(unreached, 0u) << "floor tiles the stairs do not reach";
    }

    std::vector<bool> ringMarked;
    u32 halls = 0;
};

FloorSetting Ordinary() {
    return FloorSetting{0, 2, 16, 4, 40, 40, 50, 0, 3, 0x05, 4, 4, 6, 3, 1, 0, 50, 0xFF, 50, 70};
}

TEST_F(LayoutPipelineTest, TheSameSeedGivesTheSameFloorByteForByte) {
    Params(Ordinary());
    Generate(0x1234567);
    const std::vector<u8> first = Grid();
    const auto stairs = Pos(kMsKeyPos1), extra = Pos(kMsKeyPos0);
    const std::vector<u8> state = Bytes(kGenState, 0x40);
    const u32 draws = DrawsTaken();
    EXPECT_GT(draws, 500u);

    // Something else in the grid and the state first: the reset clears it.
    Fill(Tile(0, 0), kGridBytes, 0x5A);
    Params(Ordinary());
    Generate(0x1234567);
    EXPECT_TRUE(Grid() == first) << "the grid differs";
    EXPECT_EQ(Pos(kMsKeyPos1), stairs);
    EXPECT_EQ(Pos(kMsKeyPos0), extra);
    const std::vector<u8> again = Bytes(kGenState, 0x40);
    for (u32 i = 0; i < 0x40; i++) EXPECT_EQ(again[i], state[i]) << "LayoutGenState +" << i;
    EXPECT_EQ(DrawsTaken(), draws);

    std::set<std::vector<u8>> others;
    for (u32 seed : {0x1234568u, 0x89ABCDEFu, 7u}) {
        Params(Ordinary());
        Generate(seed);
        EXPECT_FALSE(Grid() == first) << "seed " << seed;
        others.insert(Grid());
    }
    EXPECT_EQ(others.size(), 3u);
}

TEST_F(LayoutPipelineTest, TwoHundredFloorsOfEveryVariantHoldTogether) {
    std::mt19937 gen(83);
    u32 cellFloors = 0, halfFloors = 0;
    for (u32 i = 0; i < 200; i++) {
        const FloorSetting s = Draw(gen, i);
        const u32 seed = gen();
        Params(s);
        Generate(seed);
        CheckFloor(seed);
        if (halls == 0) cellFloors++;
        if (::testing::Test::HasFailure()) break;
        std::set<u32> rooms;
        for (u32 x = 0; x < kGridColumns; x++)
            for (u32 y = 0; y < kGridRows; y++)
                if (Kind(x, y) == kTkFloor && Room(x, y) < 64) rooms.insert(Room(x, y));
        if (rooms.size() >= 2) halfFloors++;
    }
    // Most floors are their variant's own, with several rooms.
    EXPECT_GT(cellFloors, 120u);
    EXPECT_GT(halfFloors, 120u);
}

} // namespace
} // namespace layout_pipeline_test
