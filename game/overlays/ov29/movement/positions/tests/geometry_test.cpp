// Position geometry on a small open grid: direction codes by the signs only,
// the grid distance, reach across open tiles at distance two, the rectangle
// round a tile with and without a region, and the screen window of a marker
// entry.
#include <set>
#include <utility>
#include <vector>

#include "game/tests/fixture/grid_mode_state.h"

namespace geometry_test {
namespace {
using namespace ov29test;

constexpr u32 kPosA = 0x02189000, kPosB = 0x02189004, kRect = 0x02189010, kDirTable = 0x02189100;
constexpr u32 kTiles = 0x0218A000, kDefaultTile = 0x02189F00;

class PositionGeometryTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        Plant32(0x022E9088, kDirTable);
        for (u32 i = 0; i < 9; i++) Plant32(kDirTable + 4 * i, 100 + i);
        PlantTileLookups(kTiles, kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
        Fill(kTiles, 56 * 32 * 20, 0);
        for (u32 t = 0; t < 56 * 32; t++) {
            Put16(kTiles + 20 * t, 1); // open
            Put8(kTiles + 20 * t + 7, 255);
        }
    }
    static u32 Tile(u32 x, u32 y) { return kTiles + 20 * (y * 56 + x); }
    void Pos(u32 at, s32 x, s32 y) {
        Put16(at, static_cast<u32>(x));
        Put16(at + 2, static_cast<u32>(y));
    }
    u32 Run(const fen::Routine& routine, s32 ax, s32 ay, s32 bx, s32 by) {
        Pos(kPosA, ax, ay);
        Pos(kPosB, bx, by);
        return CallChanging(routine, {kPosA, kPosB}, {}); // nothing stored
    }
};

TEST_F(PositionGeometryTest, DirectionFollowsTheSignsOfTheOffset) {
    struct Case {
        s32 dx, dy;
        u32 code;
    };
    // Row by the sign of dy, column by the sign of dx: code 100 + 3 (sy + 1) + (sx + 1).
    for (const Case& c : std::vector<Case>{{0, 0, 0},
                                           {1, 0, 105},
                                           {2, 1, 108},
                                           {1, 1, 108},
                                           {-7, -1, 100},
                                           {0, -3, 101},
                                           {-1, 20, 106},
                                           {0, 1, 107},
                                           {-300, 0, 103}}) {
        EXPECT_EQ(Run(DirectionBetween_routine, 10, 10, 10 + c.dx, 10 + c.dy), c.code) << c.dx << "," << c.dy;
    }
    // Positions below zero are signed: the one walked from, then the one walked to.
    EXPECT_EQ(Run(DirectionBetween_routine, -5, -3, -2, -1), 108u);
    EXPECT_EQ(Run(DirectionBetween_routine, -2, -1, -5, -3), 100u);
}

TEST_F(PositionGeometryTest, ChebyshevIsTheLargerAxisDistance) {
    // Each axis through IntAbs as A minus B, x first: B minus A has the same
    // absolute value, only the arguments show it.
    MainThrough(IntAbs_routine.address, &IntAbs);
    const struct {
        s32 ax, ay, bx, by;
        u32 distance;
    } cases[] = {
        {3, 4, 3, 4, 0},
        {3, 4, 10, 1, 7},
        {3, 4, 1, 13, 9},
        {5, -3, 4, 9, 12}, // a row below zero
        {-32768, 0, 32767, 0, 65535},
        {2, 3, -4, -1, 6}, // the second position below zero
        // Rows past a byte: 0x104 and -0x90 read as bytes would be 4 and 0x70.
        {3, 0x104, 1, -0x90, 0x194},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        EXPECT_EQ(Run(ChebyshevDistance_routine, c.ax, c.ay, c.bx, c.by), c.distance) << c.ax << "," << c.ay;
        ExpectCallsTo(IntAbs_routine, {{static_cast<u32>(c.ax - c.bx)}, {static_cast<u32>(c.ay - c.by)}});
    }
}

TEST_F(PositionGeometryTest, ReachAcrossOpenTilesUpToTwo) {
    // From (5, 8), off the diagonal, so that a path tile built from y for x shows.
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 5, 8), 1u);
    EXPECT_EQ(Run(ReachWithinTwo_routine, -1, -2, -1, -2), 1u) << "signed positions";
    for (auto [dx, dy] : std::vector<std::pair<s32, s32>>{{1, 0}, {1, 1}, {0, -1}, {-1, 1}}) {
        Put16(Tile(5 + dx, 8 + dy), 0); // closed tiles do not matter next door
        EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 5 + dx, 8 + dy), 1u);
        Put16(Tile(5 + dx, 8 + dy), 1);
    }
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 8, 8), 0u);
    // One column over at most, yet rows more than two away, or two away past a closed tile.
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 5, 11), 0u);
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 4, 13), 0u);
    Put16(Tile(6, 10), 0);
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 6, 10), 0u);
    Put16(Tile(6, 10), 1);
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 6, 10), 1u);
    // Halves whose low byte alone would be the same tile are 256 apart.
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 0x105, 8), 0u);
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 0x108, 5, 8), 0u);
    EXPECT_EQ(Run(ReachWithinTwo_routine, 0x105, 8, 5, 8), 0u);
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 5, 0x108), 0u);
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 7, 9), 1u);
    // Both walks off the grid, below zero and past a byte: each step's tile is
    // looked up where the signed walk stands (the open default tile answers).
    {
        Put16(kDefaultTile, 1);
        Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
        ForgetCalls();
        EXPECT_EQ(Run(ReachWithinTwo_routine, -1, 0x90, 1, 0x91), 1u);
        ExpectCallsTo(GetTilePtr_routine.address, {{0, 0x91}, {1, 0x91}, {0, 0x90}, {~0u, 0x90}});
        ForgetCalls();
        EXPECT_EQ(Run(ReachWithinTwo_routine, 0x90, -1, 0x91, 1), 1u);
        ExpectCallsTo(GetTilePtr_routine.address, {{0x91, 0}, {0x91, 1}, {0x90, 0}, {0x90, ~0u}});
    }
    // (5,8) -> (7,9): A's walk passes (6,9), B's walk (6,8); each path tile counts.
    for (auto [x, y] : std::vector<std::pair<u32, u32>>{{6, 9}, {7, 9}, {6, 8}, {5, 8}}) {
        Put16(Tile(x, y), 0x0004); // terrain class 0, other bits set
        EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 7, 9), 0u) << x << "," << y;
        Put16(Tile(x, y), 1);
    }
    Put16(Tile(6, 7), 0); // off both paths
    EXPECT_EQ(Run(ReachWithinTwo_routine, 5, 8, 7, 9), 1u);
}

TEST_F(PositionGeometryTest, RectangleIsTheRadiusSquareOrTheWidenedRegion) {
    SetMs8(kMsDisplay1A23D, 3); // the sight radius
    Plant32(0x022E9358, kModeStatePointerWord);
    constexpr u32 kRegion = kModeStateBlock + 0xEEE8 + 28 * 4;
    Put16(kRegion + 2, 10);
    Put16(kRegion + 4, 8);
    Put16(kRegion + 6, 20);
    Put16(kRegion + 8, 12);
    // The four words are the routine's whole effect.
    auto rect = [&](s32 x, s32 y, u32 square, std::vector<s32> want) {
        Pos(kPosA, x, y);
        std::vector<fentest::ChangedBytes> rows;
        for (u32 i = 0; i < 4; i++) rows.push_back(fentest::At32(kRect + 4 * i, static_cast<u32>(want[i])));
        CallChanging(ViewRectAround_routine, {kPosA, kRect, square}, rows);
    };
    rect(2, 1, 0, {-1, -2, 6, 5}); // in no region: side 2R + 1
    Put8(Tile(12, 9) + 7, 4);
    rect(12, 9, 0, {9, 7, 22, 14});
    rect(12, 9, 1, {9, 6, 16, 13});
    SetMs8(kMsDisplay1A23D, 0); // a radius of 0 reads as 2
    rect(12, 9, 1, {10, 7, 15, 12});
    rect(-1, -2, 1, {-3, -4, 2, 1}); // a position below zero
    // A region whose bounds are below zero.
    constexpr u32 kLowRegion = kModeStateBlock + 0xEEE8 + 28 * 5;
    for (u32 h = 2; h <= 8; h += 2) Put16(kLowRegion + h, static_cast<u32>(-static_cast<s32>(h)));
    Put8(Tile(30, 20) + 7, 5);
    rect(30, 20, 0, {-3, -5, -4, -6});
    // Bounds whose halves pass a byte, below zero and above.
    constexpr u32 kWideRegion = kModeStateBlock + 0xEEE8 + 28 * 6;
    Put16(kWideRegion + 2, static_cast<u32>(-300));
    Put16(kWideRegion + 4, 0x110);
    Put16(kWideRegion + 6, 0x120);
    Put16(kWideRegion + 8, 0x130);
    Put8(Tile(40, 10) + 7, 6);
    rect(40, 10, 0, {-301, 0x10F, 0x122, 0x132});
    // The square round a position off the grid whose halves pass a byte (radius 2).
    rect(261, -300, 1, {259, -302, 264, -297});
}

TEST_F(PositionGeometryTest, MarkerEntryIsPlacedOnlyInsideTheScreenWindow) {
    constexpr u32 kView = 0x02189200, kX = 0x02189300, kOffX = 0x02189400, kY = 0x02189500, kOffY = 0x02189600,
                  kRectRec = 0x02189700, kQueueVar = 0x02189800, kQueue = 0x02189900;
    Plant32(0x022E955C, kData);
    Plant32(kData, kView);
    Plant32(0x022E9560, 0x10);
    Put16(kView + 0x10, 100);
    Put16(kView + 0x12, 50);
    Plant32(0x022E9564, kX);
    Plant32(0x022E9568, kOffX);
    Plant32(0x022E956C, kY);
    Plant32(0x022E9570, kOffY);
    Plant32(0x022E9574, 0x000F);
    Plant32(0x022E9578, kQueueVar);
    Plant32(kQueueVar, kQueue);
    Plant32(0x022E957C, kRectRec);
    Plant32(kQueue + 64, 128); // a full queue takes nothing
    Put16(kOffX + 24, 3);
    Put16(kOffY + 24, static_cast<u32>(-2));
    struct Case {
        s32 x, y;
        u32 placed;
    };
    for (const Case& c : std::vector<Case>{
             {370, 50, 1}, {371, 50, 0}, {84, 34, 1}, {83, 50, 0}, {100, 33, 0}, {100, 257, 1}, {100, 258, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Put16(kX + 24, 0xFFFF);
        Put16(kY + 24, 0xFFFF);
        // The entry's two halfwords, or nothing (the full queue takes no rectangle).
        std::vector<fentest::ChangedBytes> rows;
        if (c.placed)
            rows = {fentest::At16(kX + 24, 0xFE00u | ((static_cast<u32>(c.x - 100 + 3)) & 0x1FF)),
                    fentest::At16(kY + 24, 0x000Fu | ((static_cast<u32>(c.y - 50 - 2) << 4) & 0xFFFF))};
        EXPECT_EQ(CallChanging(QueueScreenRectEntry_routine, {static_cast<u32>(c.x), static_cast<u32>(c.y), 2}, rows),
                  c.placed);
    }
    // A view origin left of and above zero: (0, 0) lies 20 right and 10 down of it.
    Put16(kView + 0x10, static_cast<u32>(-20));
    Put16(kView + 0x12, static_cast<u32>(-10));
    Put16(kX + 24, 0xFFFF);
    Put16(kY + 24, 0xFFFF);
    EXPECT_EQ(
        CallChanging(QueueScreenRectEntry_routine, {0, 0, 2},
                     {fentest::At16(kX + 24, 0xFE00u | (20 + 3)), fentest::At16(kY + 24, 0x000Fu | (10 - 2) << 4)}),
        1u);
    // An origin whose halves pass a byte: (320, -290) lies 20 right and 10 down of (300, -300).
    Put16(kView + 0x10, 300);
    Put16(kView + 0x12, static_cast<u32>(-300));
    Put16(kX + 24, 0xFFFF);
    Put16(kY + 24, 0xFFFF);
    EXPECT_EQ(
        CallChanging(QueueScreenRectEntry_routine, {320, static_cast<u32>(-290), 2},
                     {fentest::At16(kX + 24, 0xFE00u | (20 + 3)), fentest::At16(kY + 24, 0x000Fu | (10 - 2) << 4)}),
        1u);
    // Offsets past a byte, one above zero and one below: 0x123 and -0x123
    // read as bytes would be 0x23 and -0x23.
    Put16(kOffX + 24, 0x123);
    Put16(kOffY + 24, static_cast<u32>(-0x123));
    Put16(kX + 24, 0xFFFF);
    Put16(kY + 24, 0xFFFF);
    EXPECT_EQ(CallChanging(QueueScreenRectEntry_routine, {320, static_cast<u32>(-290), 2},
                           {fentest::At16(kX + 24, 0xFE00u | ((20 + 0x123) & 0x1FF)),
                            fentest::At16(kY + 24, 0x000Fu | ((static_cast<u32>(10 - 0x123) << 4) & 0xFFFF))}),
              1u);
}

TEST_F(PositionGeometryTest, PresenceAndTheLeadersDataBlock) {
    constexpr u32 kEntity = 0x02189A00;
    Plant32(kEntity, 0);
    EXPECT_EQ(Call(EntityExists_at_022E95F4_routine, {0}).r0, 0u);
    EXPECT_EQ(Call(EntityExists_at_022E95F4_routine, {kEntity}).r0, 0u);
    Plant32(kEntity, 3);
    EXPECT_EQ(Call(EntityExists_at_022E95F4_routine, {kEntity}).r0, 1u);
    Plant32(kEntity + 0xB4, 0x02189C00);
    CacheLeader(kEntity);
    EXPECT_EQ(CallChanging(LeaderDataBlock_routine, {}, {}), 0x02189C00u);
}

} // namespace
} // namespace geometry_test
