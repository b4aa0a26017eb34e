// The leader's run flags, the two entity tests of the command loop, the run
// continuation check on a planted grid of open tiles with walls where a test
// puts them (the real tile-entry and step tests read them), and the direction
// markers with the sprite queue and the indicator doubled; the frame wait
// runs for real, its co-task yield being the frame.
#include <array>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "game/overlays/ov29/tests/leader_command_fixture.h"
#include "game/overlays/ov29/tests/step_services.h"

namespace leader_run_test {
namespace {
using namespace leader_command_fixture;

constexpr u32 kWait = ModeWaitFrame_routine.address;
constexpr u32 kHeldPool = 0x022F3088, kStepDxPool = 0x022F35D8, kStepDyPool = 0x022F35DC;
constexpr u32 kUp = 0x40, kRight = 0x10, kButtonR = 0x100;

class LeaderRunTest : public LeaderCommandFixture, public ov29steps::WithStepTests<LeaderRunTest> {
protected:
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        PlainScene();
        UseStepTests();
        held = PlantPool(kHeldPool, 4);
        PlantStepTable(kSteps);
        Plant32(kStepDxPool, kSteps);
        Plant32(kStepDyPool, kSteps + 2);
        // The frame waits take the plain step; its co-task yield is the frame.
        Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) Plant32(pool, kFrameFlags);
        Ov29Through(kWait, &ModeWaitFrame);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
            if (onFrame) onFrame();
        });
        // Every tile open floor, the leader free to leave its tile.
        Walls({});
        AllExits(Tile(10, 10));
    }
    // Every tile open floor but these walls (terrain code 0, which the
    // leader's class may not enter).
    void Walls(std::set<std::pair<s32, s32>> walls) {
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Put16(Tile(x, y) + kTrFlags, walls.count({x, y}) ? 0 : kTerrainOpen);
    }
    static constexpr u32 kSteps = 0x02245000, kFrameFlags = 0x02245100;
    std::function<void()> onFrame;
    u32 held = 0;
};

TEST_F(LeaderRunTest, ResetMovesTheRunFlagAndWaitsForTheRunsDirection) {
    struct Case {
        u32 run, ended, heldOnEntry, releaseAfter; // waits before the direction is let go
        u32 waits, endedAfter;
    };
    // clang-format off
    const Case cases[] = {
        {1, 0, 0, 0, 0, 1},                        // R not held: no wait
        {1, 0, kUp, 0, 0, 1},                      // a direction without R: no wait
        {1, 0, kButtonR | kUp, 1, 1, 1},           // R and Up: waits until Up goes
        {1, 0, kButtonR | kUp | kRight, 3, 3, 1},  // both directions must go
        {0, 0, kButtonR | kUp, 5, 0, 0},           // no run ended: no wait
        {0, 1, kButtonR | kUp, 2, 2, 1},           // an earlier end still waits
    };
    // clang-format on
    for (const Case& c : cases) {
        ForgetCalls();
        SetMs8(kMsByte78B, c.run);
        SetMs8(kMsByte78C, c.ended);
        SetMs16(kMsHalf1D8, 3);
        SetMs16(kMsHalf1DA, 4);
        Put16(held, c.heldOnEntry);
        u32 waits = 0;
        onFrame = [&] {
            if (++waits == c.releaseAfter)
                Put16(held, kButtonR);
            else if (waits == 1 && (c.heldOnEntry & kRight) != 0)
                Put16(held, kButtonR | kRight); // Up goes first, Right stays
        };
        fentest::MemoryWatch watch = WatchMemory();
        Call(ResetLeaderFlags_routine, {});
        EXPECT_EQ(waits, c.waits) << c.heldOnEntry << " " << c.run;
        for (const auto& w : CallsTo(kWait)) EXPECT_EQ(w.r0, 84u) << "the wait's tag";
        // In the ModeState block: the run flag moved to the ended flag, the
        // touch target emptied, nothing else.
        watch.ExpectChangesWithin({{Ms(0), Ms(kModeStateMinBytes)}},
                                  {fentest::At8(Ms(kMsByte78B), 0), fentest::At8(Ms(kMsByte78C), c.endedAfter),
                                   fentest::At16(Ms(kMsHalf1D8), 0xFFFF), fentest::At16(Ms(kMsHalf1DA), 0xFFFF)});
    }
}

TEST_F(LeaderRunTest, FoeAndFreeMovementTests) {
    const u32 d = ActorData(5);
    // The bytes after +0xBC and +0xC4 hold values of their own.
    Put8(d + kDataStatusBD, 0x40), Put8(d + kDataStatusC4 + 1, 0x41);
    struct Foe {
        u32 side, b8, b9, bc, want;
    };
    for (const Foe& c : {Foe{1, 0, 0, 0, 1}, Foe{0, 0, 0, 0, 0}, Foe{1, 1, 0, 0, 0}, Foe{1, 0, 2, 0, 0},
                         Foe{1, 0, 0, 7, 0}, Foe{2, 0, 0, 6, 1}}) {
        Put8(d + kDataSide, c.side), Put8(d + kDataByte08, c.b8), Put8(d + kDataKeep, c.b9);
        Put8(d + kDataByteBC, c.bc);
        EXPECT_EQ(CallChanging(FoeCheck_routine, {d}, {}), c.want) << c.side << c.b8 << c.b9 << c.bc;
    }
    for (u32 status = 0; status < 256; status++) {
        Put8(d + kDataStatusC4, status);
        const bool held = status >= 1 && status <= 7 && status != 6;
        EXPECT_EQ(CallChanging(FreeMovementStatusCheck_routine, {d}, {}), held ? 0u : 1u) << status;
    }
}

class RunCheckTest : public LeaderRunTest {
protected:
    void SetUp() override {
        LeaderRunTest::SetUp();
        SetMs8(kMsByte78B, 1);
        Face(LeaderData(), 2);                         // running right from (10, 10)
        Put8(LeaderData() + kDataDirection + 1, 0x6D); // the byte after the facing is not the facing's
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Put8(Tile(x, y) + kTrRoom, 1);
    }
    // Every check sees the routine's frame under its nine saved words stored
    // at its fields' widths: the probe and the three tiles behind as
    // halfword pairs, the facing a word, the leader's tile a halfword pair
    // (written and never read back, so only its stores show it).
    u32 Check() {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Call(RunContinueCheck_routine, {}).r0;
        constexpr u32 kFrame = kStackTop - 9 * 4 - 0x18;
        for (const fentest::BusStore& st : watch.StackStores()) {
            if (st.address < kFrame || st.address >= kFrame + 0x18) continue;
            const u32 off = st.address - kFrame;
            EXPECT_EQ(st.width, off >= 0x10 && off < 0x14 ? 4u : 2u)
                << "a store at the frame's +0x" << std::hex << off;
        }
        return out;
    }
};

TEST_F(RunCheckTest, OpenRoomContinuesAndTheFlagGates) {
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
    EXPECT_EQ(Check(), 1u);
    SetMs8(kMsByte78B, 0);
    ForgetCalls();
    EXPECT_EQ(Check(), 0u);
    EXPECT_TRUE(CallsTo(GetTilePtr_routine.address).empty()) << "no tile read with the run flag clear";
}

TEST_F(RunCheckTest, StopsAtTheLeadersOwnTileAndAhead) {
    // An object under the leader; the leader's tile blocked; the step refused.
    PutObject(0, 2, 10, 10);
    EXPECT_EQ(Check(), 0u);
    Plant32(Tile(10, 10) + kTrObject, 0);
    Walls({{10, 10}});
    EXPECT_EQ(Check(), 0u);
    Walls({});
    Exits(Tile(10, 10), {0, 1, 3, 4, 5, 6, 7}); // the leader's tile lets it leave anywhere but right
    EXPECT_EQ(Check(), 0u);
    AllExits(Tile(10, 10));
    // An entity or a run-stopping tile on one of the three tiles ahead.
    for (const auto& [x, y] : {std::pair{11, 9}, {11, 10}, {11, 11}}) {
        Plant32(Tile(x, y) + kTrOccupant, Actor(5));
        EXPECT_EQ(Check(), 0u) << x << "," << y;
        Plant32(Tile(x, y) + kTrOccupant, 0);
        Put16(Tile(x, y) + kTrFlags, kTerrainOpen | 0x200);
        EXPECT_EQ(Check(), 0u) << x << "," << y;
        Put16(Tile(x, y) + kTrFlags, kTerrainOpen);
    }
    Plant32(Tile(12, 10) + kTrOccupant, Actor(5)); // two tiles ahead: no matter
    EXPECT_EQ(Check(), 1u);
}

TEST_F(RunCheckTest, RoomEntranceAndExit) {
    // In a corridor, the tile ahead belonging to a room stops the run.
    Put8(Tile(10, 10) + kTrRoom, 0xFF);
    for (s32 x = 9; x <= 11; x++) Put8(Tile(x, 10) + kTrRoom, 0xFF);
    Walls({{9, 9}, {10, 9}, {11, 9}, {9, 11}, {10, 11}, {11, 11}}); // corridor walls
    EXPECT_EQ(Check(), 1u);
    Put8(Tile(11, 10) + kTrRoom, 2);
    EXPECT_EQ(Check(), 0u);
    // A corridor tile's open side neighbour in a room is no exit of a room:
    // the side line below is open all along, so the run goes on.
    Put8(Tile(11, 10) + kTrRoom, 0xFF);
    Walls({{9, 9}, {10, 9}, {11, 9}});
    Put8(Tile(10, 11) + kTrRoom, 1);
    EXPECT_EQ(Check(), 1u);
    // In a room, the entrance mark of the leader's tile stops the run.
    Walls({});
    for (s32 x = 9; x <= 11; x++) Put8(Tile(x, 10) + kTrRoom, 1);
    Put16(Tile(10, 10) + kTrFlags, kTerrainOpen | 0x8);
    EXPECT_EQ(Check(), 0u);
    Put16(Tile(10, 10) + kTrFlags, kTerrainOpen);
    // An open edge neighbour of another room stops; a blocked one does not.
    Put8(Tile(10, 11) + kTrRoom, 2);
    EXPECT_EQ(Check(), 0u);
    Walls({{10, 11}});
    EXPECT_EQ(Check(), 1u);
}

TEST_F(RunCheckTest, ObjectsAroundTheLeader) {
    struct Case {
        u32 facing;
        s32 x, y;
        u32 kind, revealed, hiddenDrawn, want;
    };
    // clang-format off
    const Case cases[] = {
        {2, 9, 10, 3, 0, 0, 1},   // kind 3 directly behind
        {2, 9, 9, 3, 0, 0, 1},    // kind 3 behind, diagonally
        {2, 10, 11, 3, 0, 0, 0},  // kind 3 beside
        {2, 10, 9, 2, 1, 0, 0},   // revealed tile object beside
        {2, 10, 9, 2, 0, 0, 1},   // an unrevealed one is passed
        {2, 10, 9, 2, 0, 1, 0},   // unless hidden objects are drawn
        {2, 9, 11, 2, 1, 0, 1},   // a corner is not looked at on a straight run
        {1, 9, 9, 2, 1, 0, 0},    // but on a diagonal one
        {2, 9, 10, 2, 1, 0, 0},   // a revealed one behind still stops
        {2, 10, 9, 4, 1, 0, 1},   // other kinds are passed
        {2, 10, 11, 0x10003, 0, 0, 1}, // the kind is a whole word: 3 in its low half alone is passed
        {2, 10, 9, 0x10002, 1, 0, 1},  // and so is 2
        // Kind 3 just outside the tiles around the leader, on each side: passed.
        {2, 10, 8, 3, 0, 0, 1},
        {2, 10, 12, 3, 0, 0, 1},
        {2, 8, 10, 3, 0, 0, 1},
        {2, 12, 10, 3, 0, 0, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        Face(LeaderData(), c.facing);
        const u32 o = PutObject(0, c.kind, c.x, c.y);
        Put8(o + kEntActive, c.revealed);
        SetMs8(kMsHiddenDrawn, c.hiddenDrawn);
        // The caller's r4 and r5, saved just above the three tiles behind,
        // name the object's tile: only those three count as behind.
        nds->arm9.R[4] = static_cast<u32>(c.x) | static_cast<u32>(c.y) << 16;
        nds->arm9.R[5] = nds->arm9.R[4];
        ExpectsConvention(fentest::Convention::TakesRegisters(), "the caller's r4 and r5 as the test set them");
        EXPECT_EQ(Check(), c.want) << c.facing << " " << c.x << "," << c.y << " kind " << c.kind;
        Plant32(Tile(c.x, c.y) + kTrObject, 0);
    }
}

TEST_F(RunCheckTest, SideOpenings) {
    struct Case {
        u32 facing;
        std::vector<std::pair<s32, s32>> walls;
        u32 want;
    };
    const std::vector<std::pair<s32, s32>> corridorH = {{9, 9}, {10, 9}, {11, 9}, {9, 11}, {10, 11}, {11, 11}};
    const std::vector<std::pair<s32, s32>> corridorV = {{9, 9}, {9, 10}, {9, 11}, {11, 9}, {11, 10}, {11, 11}};
    const Case cases[] = {
        {2, corridorH, 1},
        {2, {{9, 9}, {11, 9}, {9, 11}, {10, 11}, {11, 11}}, 0}, // gap above: middle open, an end blocked
        {2, {{9, 9}, {10, 9}, {11, 9}, {9, 11}, {11, 11}}, 0},  // gap below
        {2, {{9, 9}, {10, 9}, {11, 9}}, 1},                     // a wall on one side, open room on the other
        {6, corridorH, 1},
        {0, corridorV, 1},
        {4, {{9, 9}, {9, 11}, {11, 9}, {11, 10}, {11, 11}}, 0}, // gap left
        {1, {{9, 9}, {11, 9}, {9, 11}, {10, 11}, {11, 11}}, 1}, // a diagonal run never looks
    };
    for (const Case& c : cases) {
        Face(LeaderData(), c.facing);
        Walls({c.walls.begin(), c.walls.end()});
        EXPECT_EQ(Check(), c.want) << "facing " << c.facing << ", " << c.walls.size() << " walls";
    }
}

// Off the diagonal, where x and y differ: every tile the check reads is the
// one at the leader's position plus the step, with x and y each their own.
TEST_F(RunCheckTest, ChecksTheTilesAroundTheLeaderWhereverItStands) {
    Place(leader, 20, 7);
    AllExits(Tile(20, 7));
    struct Case {
        u32 facing;
        std::vector<std::pair<s32, s32>> walls, occupied;
        std::pair<s32, s32> kind3;
        u32 want;
        const char* what;
    };
    const std::vector<std::pair<s32, s32>> corridor = {{19, 6}, {20, 6}, {21, 6}, {19, 8}, {20, 8}, {21, 8}};
    const Case cases[] = {
        {2, {}, {}, {-1, -1}, 1, "open"},
        {2, {}, {{21, 6}}, {-1, -1}, 0, "ahead, up"},
        {2, {}, {{21, 7}}, {-1, -1}, 0, "ahead"},
        {2, {}, {{21, 8}}, {-1, -1}, 0, "ahead, down"},
        {2, {}, {{20, 8}}, {-1, -1}, 1, "beside"},
        {0, {}, {{20, 8}}, {-1, -1}, 0, "ahead facing down"},
        {0, {}, {{19, 8}}, {-1, -1}, 0, "ahead facing down, left"},
        {0, {}, {{21, 7}}, {-1, -1}, 1, "beside facing down"},
        {2, corridor, {}, {-1, -1}, 1, "corridor"},
        {2, {{19, 6}, {21, 6}, {19, 8}, {20, 8}, {21, 8}}, {}, {-1, -1}, 0, "side opening above"},
        {2, {}, {}, {20, 8}, 0, "kind 3 beside"},
        {2, {}, {}, {19, 7}, 1, "kind 3 directly behind"},
        {0, {}, {}, {20, 6}, 1, "kind 3 behind facing down"},
        {0, {}, {}, {21, 7}, 0, "kind 3 beside facing down"},
    };
    for (const Case& c : cases) {
        Face(LeaderData(), c.facing);
        Walls({c.walls.begin(), c.walls.end()});
        for (const auto& [x, y] : c.occupied) Plant32(Tile(x, y) + kTrOccupant, Actor(5));
        if (c.kind3.first >= 0) PutObject(0, 3, c.kind3.first, c.kind3.second);
        EXPECT_EQ(Check(), c.want) << c.what;
        for (const auto& [x, y] : c.occupied) Plant32(Tile(x, y) + kTrOccupant, 0);
        if (c.kind3.first >= 0) Plant32(Tile(c.kind3.first, c.kind3.second) + kTrObject, 0);
    }
}

} // namespace
} // namespace leader_run_test
