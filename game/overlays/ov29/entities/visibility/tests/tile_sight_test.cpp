// The two tile sight tests over hand-worked tables: the room rectangle
// (from x0 - 1 to x1, y0 - 1 to y1) seen from inside a room, the range
// elsewhere, and the near test's one and two steps. Every tile of the planted
// grid is in the room or in a corridor as the case says; the tile lookup, the
// two-step path test, the sight radius and IntAbs are the real routines.
#include "game/tests/fixture/grid_mode_state.h"

namespace tile_sight_test {
namespace {
using namespace ov29test;

constexpr u32 kA = 0x02200000, kB = 0x02200004, kTiles = 0x02201000, kDefaultTile = 0x0220A000;
constexpr u32 kRoom = 3;
constexpr u32 kPath = ReachWithinTwo_routine.address;

// Pairs one step apart (in sight and near) unless a half is 0x100 off
// (neither): below zero read unsigned, or past a byte read as a signed byte,
// the answer turns.
struct SignedPair {
    s32 ax, ay, bx, by;
    u32 near;
};
constexpr SignedPair kSignedPairs[] = {{-3, 5, -2, 6, 1},   {5, -2, 6, -1, 1},   {0x103, 5, 3, 6, 0},
                                       {3, 5, 0x103, 6, 0}, {5, 0x106, 6, 6, 0}, {5, 6, 6, 0x106, 0}};

class TileSightTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        PlantTileLookups(kTiles, kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
        Fill(kTiles, kGridRows * kTileRowBytes, 0);
        SetRoom(true);
        // Room 3: x 10..15, y 20..24 as the layout stores it.
        const u32 rec = kModeStateBlock + 0xEEE8 + 28 * kRoom;
        Put16(rec + 2, 10);
        Put16(rec + 4, 20);
        Put16(rec + 6, 15);
        Put16(rec + 8, 24);
        Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
        Ov29Through(kPath, &ReachWithinTwo);
    }
    // Every tile in room 3 or in a corridor, with the terrain class `open`.
    void SetRoom(bool room, u32 open = 0) {
        for (u32 t = 0; t < kGridRows * kGridColumns; t++) {
            Put16(kTiles + t * kTileBytes, open);
            // The room byte's neighbours hold other values: a read one off shows.
            Put8(kTiles + t * kTileBytes + 6, 0xA6);
            Put8(kTiles + t * kTileBytes + 7, room ? kRoom : 255);
            Put8(kTiles + t * kTileBytes + 8, 0x5C);
        }
    }
    u32 Test(const fen::Routine& routine, s32 ax, s32 ay, s32 bx, s32 by, u32 flag = 0) {
        Put16(kA, ax);
        Put16(kA + 2, ay);
        Put16(kB, bx);
        Put16(kB + 2, by);
        // Nothing stored but the tile lookup's copy of the default tile off the grid.
        fentest::MemoryWatch watch = WatchMemory();
        const u32 seen = Call(routine, {kA, kB, flag}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{kDefaultTile + 0x60, kDefaultTile + 0x60 + kTileBytes}}));
        return seen;
    }
};

TEST_F(TileSightTest, FromARoomTheRoomRectangleDecides) {
    const struct {
        s32 bx, by;
        u32 want;
    } cases[] = {
        {9, 19, 1},
        {15, 24, 1},
        {12, 22, 1},
        {8, 22, 0},
        {16, 22, 0},
        {12, 18, 0},
        {12, 25, 0},
        {9, 24, 1},
        {15, 19, 1},
        {40, 22, 0},
        // Whole halfwords: the low bytes alone (12, 22) would fall inside.
        {0x010C, 22, 0},
        {12, 0x0116, 0},
    };
    for (const auto& c : cases) {
        // A at the room's far corner: the range (2) would refuse most of these.
        EXPECT_EQ(Test(TileInSight_routine, 14, 23, c.bx, c.by), c.want) << c.bx << "," << c.by;
        const auto tile = fentest::callLog.calls.back();
        EXPECT_EQ(tile.r0, 14u);
        EXPECT_EQ(tile.r1, 23u);
    }
    // A room against the grid's edge: its rectangle starts at -1, and B's
    // coordinates compare signed.
    const u32 rec = kModeStateBlock + 0xEEE8 + 28 * kRoom;
    Put16(rec + 2, 0);
    Put16(rec + 4, 0);
    Put16(rec + 6, 5);
    Put16(rec + 8, 4);
    EXPECT_EQ(Test(TileInSight_routine, 2, 2, -1, -1), 1u);
    EXPECT_EQ(Test(TileInSight_routine, 2, 2, -2, 0), 0u);
    EXPECT_EQ(Test(TileInSight_routine, 2, 2, 0, -2), 0u);
}

TEST_F(TileSightTest, RangeOutsideRoomsOrWithTheFlag) {
    const struct {
        bool room;
        u32 flag, radius;
        s32 dx, dy;
        u32 want;
    } cases[] = {
        {false, 0, 0, 2, -2, 1}, {false, 0, 0, 3, 0, 0}, {false, 0, 0, 0, -3, 0}, // radius 0 stands for 2
        {false, 1, 1, 1, 1, 1},  {false, 0, 1, 2, 0, 0}, {true, 1, 3, -3, 3, 1},
        {true, 1, 3, 4, 0, 0},   {true, 1, 2, 1, 1, 1}, // in the room, with the flag: range, not room
    };
    for (const auto& c : cases) {
        SetRoom(c.room);
        SetMs8(kMsDisplay1A23D, c.radius);
        EXPECT_EQ(Test(TileInSight_routine, 30, 5, 30 + c.dx, 5 + c.dy, c.flag), c.want)
            << c.room << " " << c.flag << " " << c.dx << "," << c.dy;
    }
    // The differences are signed: B one column left of the grid is in range.
    SetRoom(false);
    SetMs8(kMsDisplay1A23D, 0);
    EXPECT_EQ(Test(TileInSight_routine, 1, 5, -1, 4), 1u);
    EXPECT_EQ(Test(TileInSight_routine, 1, 5, 4, 5), 0u);
    // With the flag, B inside the room rectangle but out of range is not seen.
    SetRoom(true);
    EXPECT_EQ(Test(TileInSight_routine, 10, 20, 15, 24, 1), 0u);
    // Positions below zero and past a byte, each half of both (radius 2).
    SetRoom(false);
    for (const SignedPair& c : kSignedPairs) {
        ForgetCalls();
        EXPECT_EQ(Test(TileInSight_routine, c.ax, c.ay, c.bx, c.by, 1), c.near)
            << c.ax << "," << c.ay << " -> " << c.bx << "," << c.by;
        ExpectCallsTo(GetTilePtr_routine, {{static_cast<u32>(c.ax), static_cast<u32>(c.ay)}}); // A's tile
    }
}

TEST_F(TileSightTest, NearSightStepsAndTheRoom) {
    const struct {
        bool room;
        u32 flag;
        s32 ax, ay, bx, by;
        u32 open, want, paths; // open: the terrain class of every tile on the path
    } cases[] = {
        {true, 0, 14, 23, 9, 19, 0, 1, 0},  // in the rectangle, far away
        {true, 0, 15, 24, 16, 25, 0, 1, 0}, // outside it, one step diagonally
        {true, 0, 14, 23, 16, 25, 0, 0, 1}, // outside it, two steps, path closed
        {true, 0, 14, 23, 16, 25, 3, 1, 1}, // the same, path open
        {true, 1, 14, 23, 9, 19, 7, 0, 0},  // the flag skips the room
        {false, 0, 30, 5, 30, 5, 0, 1, 0},  // same tile
        {false, 0, 30, 5, 28, 6, 1, 1, 1},  // two columns away
        {false, 0, 30, 5, 30, 8, 1, 0, 0},  // three rows away
        {false, 0, 30, 5, 27, 5, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SetRoom(c.room, c.open);
        ForgetCalls();
        EXPECT_EQ(Test(TileInNearSight_routine, c.ax, c.ay, c.bx, c.by, c.flag), c.want)
            << c.ax << "," << c.ay << " -> " << c.bx << "," << c.by;
        const auto paths = fentest::callLog.To(kPath);
        ASSERT_EQ(paths.size(), c.paths);
        if (c.paths) {
            EXPECT_EQ(paths[0].r0, kA);
            EXPECT_EQ(paths[0].r1, kB);
        }
    }
    SetRoom(false, 1);
    for (const SignedPair& c : kSignedPairs) {
        ForgetCalls();
        EXPECT_EQ(Test(TileInNearSight_routine, c.ax, c.ay, c.bx, c.by, 1), c.near)
            << c.ax << "," << c.ay << " -> " << c.bx << "," << c.by;
        ExpectCallsTo(GetTilePtr_routine, {{static_cast<u32>(c.ax), static_cast<u32>(c.ay)}}); // A's tile
        EXPECT_TRUE(CallsTo(kPath).empty());
    }
}

} // namespace
} // namespace tile_sight_test
