// Gathering distant objects on the planted grid: the grid kind's refusal, the
// choice of objects beyond two tiles on open terrain, at most 25, the
// destinations from the offset table (each entry once, only free open tiles),
// the 60-frame flight and the landing, with the work block from the game's
// heap. The heap, the validity copy, the pixel setters, the sine, the frame
// wait, the message log, the grid kind's flag, the objects' removal from
// their tiles, their placement and the sprite queue are the real routines;
// the ROM's roster routine behind the records' call answers by its contract.
#include <cmath>
#include <functional>
#include <utility>

#include "game/overlays/ov29/tests/move_fixture.h"

#include "game/overlays/ov29/tests/sprite_queue.h"

namespace gather_objects_test {
namespace {
using namespace move_fixture;

constexpr u32 kOffsets = 0x02242000, kClassTable = 0x02242400, kStateCell = 0x02242800, kState = 0x02242900,
              kItems = 0x02242C00, kRecsRoutine = 0x02242F00;
constexpr u32 kNone = 1101, kGathered = 1102, kRefused = 0xBD0, kSound = 0x130, kBlockBytes = 0x1400;
// The two text pool words hold their id with a high halfword the text lookup
// leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 Sent(u32 text) { return text == kNone || text == kGathered ? kIdHigh | text : text; }
constexpr u32 kKindFlag = FixedKindFlagC_routine.address, kTakeOff = TileEntityPairOp_routine.address,
              kSetDown = TileEntityPairOpB_routine.address, kQueue = TileGraphicsQueue_routine.address,
              kLeaderEvents = LeaderEventSequence_routine.address;
using Tile2 = std::pair<s32, s32>;

class GatherObjectsTest : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        const u32 words[][2] = {{0x0231FBE4, kModeStatePointerWord},
                                {0x0231FBE8, kBlockBytes},
                                {0x0231FBEC, kIdHigh | kNone},
                                {0x0231FBF0, kOffsets},
                                {0x0231FBF4, kSound},
                                {0x0231FBF8, kIdHigh | kGathered}};
        for (const auto& w : words) Plant32(w[0], w[1]);
        // A grid kind past 0x7F, still one the table answers for (1 to 164).
        SetMs8(kMsGridKind, 140);
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        PlantZero(Ms(kMsViewFields), 0x3C); // the view at the origin, no display flag set but a test's
        UseFixedKindTable(1);
        Ov29Through(kKindFlag, &FixedKindFlagC, [](u32* r) { EXPECT_EQ(r[0], 140u) << "the grid kind"; });
        // TileEntityPairOp (pair, 1) for real: the object off its tile and
        // freed; the positions recorded.
        Ov29Through(kTakeOff, &TileEntityPairOp, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            takenOff.push_back({S16(r[0]), S16(r[0] + 2)});
        });
        // TileEntityPairOpB (pair, 6-byte record, 1) for real: a new object
        // there (no grid kind of the class table checks the tile first); the
        // positions and ids recorded.
        Plant32(0x022E03AC, kClassTable);
        Fill(kClassTable, 0x400, 0);
        // Its call through GameRecsCall's word goes to the ROM's roster
        // routine (the game state's current array, 50 records), recorded.
        Plant32(0x0200D30C, kStateCell);
        Plant32(kStateCell, kState);
        Plant32(kState + 900, kItems);
        Plant32(0x0200F38C, kRecsRoutine);
        Spy(kRecsRoutine, [](u32* r) {
            EXPECT_EQ(r[0], kItems);
            EXPECT_EQ(r[1], 50u);
        });
        Ov29Through(kSetDown, &TileEntityPairOpB, [this](u32* r) {
            EXPECT_EQ(r[2], 1u);
            setDown.push_back({{S16(r[0]), S16(r[0] + 2)}, Peek16(r[1] + 4)});
        });
        // TileGraphicsQueue (record, display byte, 0, turning; stacked 0) for
        // real over its words (the view at ModeState +0x1A224, the template,
        // the look tables, the mask and a queue emptied whenever it fills),
        // its calls checked and seen by `onQueue`.
        UseSpriteQueue();
        Ov29Through(kQueue, &TileGraphicsQueue, [this](u32* r) {
            EXPECT_EQ(r[1], 0xA5u) << "the display byte unsigned";
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            EXPECT_LT(r[3], 8u);
            if (Peek32(kSpriteQueue + kQueueCount) >= kQueueCapacity) EmptyQueue();
            if (onQueue) onQueue(r);
        });
        SetMs8(kMsRestoreByte1A245, 0xA5);
        Ov29Through(kLeaderEvents, &LeaderEventSequence);
        Ov29Through(DrawGridTiles_routine.address, &DrawGridTiles);
        // The offset table: dx -157 (0xFF63, ending in the end mark's byte;
        // off the grid, on the closed default tile), the eight neighbours,
        // then the end.
        Put16(kOffsets, 0xFF63), Put16(kOffsets + 2, 0);
        for (u32 d = 0; d < 8; d++) {
            Put16(kOffsets + 4 + 4 * d, static_cast<u32>(kMoveStepX[d]));
            Put16(kOffsets + 4 + 4 * d + 2, static_cast<u32>(kMoveStepY[d]));
        }
        Put16(kOffsets + 36, 99);
        gatherer = Stand(6, 20, 10);
        SetMs16(kMsKind3Count, 0);
        Forget();
    }
    // Kind-3 object j of the list on (x, y), its record id `id`.
    u32 Object(u32 j, s32 x, s32 y, u32 id) {
        const u32 o = Kind3(j);
        Plant32(Ms(kMsPoolTableA) + 4 * j, o);
        Plant32(o + kEntKind, kKindObject3);
        Put16(o + kEntTileX, static_cast<u32>(x));
        Put16(o + kEntTileY, static_cast<u32>(y));
        Plant32(o + kEntPixelX, static_cast<u32>(x * 6144 + 1024));
        Plant32(o + kEntPixelY, static_cast<u32>(y * 6144 + 1024));
        Put16(Ms(kMsKind3Data) + 6 * j + 4, id);
        Plant32(Tile(x, y) + kTrObject, o);
        if (static_cast<s32>(j) >= S16(Ms(kMsKind3Count))) SetMs16(kMsKind3Count, j + 1);
        return o;
    }
    void Gather() { Call(GatherDistantObjects_routine, {gatherer}); }
    // Each text logged handed whole to the log, about the gatherer.
    void ExpectLogArgs(const std::vector<u32>& texts) {
        std::vector<fentest::ArgList> rows;
        for (u32 t : texts) rows.push_back({gatherer, Sent(t)});
        ExpectCallsTo(LogMessageIfSeen_routine.address, rows);
    }

    // TileGraphicsQueue's words over an empty queue of kQueueCapacity sprites.
    static constexpr u32 kTemplate = 0x02243000, kFlips = 0x02243010, kLooks = 0x02243020, kQueueCell = 0x02243030,
                         kSpriteQueue = 0x02243100, kHeads = 0x02243200, kEntries = 0x02243600;
    static constexpr u32 kQueueOam = 32, kQueueCount = 64, kQueueLevels = 320, kQueueCapacity = 128;
    void UseSpriteQueue() {
        ov29test::PlantSpriteQueue(
            *nds, {kMsViewX, kTemplate, kFlips, kLooks, 0xFFFF000F, kQueueCell, kSpriteQueue, kHeads, kEntries});
    }
    void EmptyQueue() {
        Plant32(kSpriteQueue + kQueueCount, 0);
        Plant32(kSpriteQueue + kQueueOam + 8, 0);
        Fill(kHeads, 2 * kQueueLevels, 0xFF);
    }
    std::function<void(u32*)> onQueue;

    u32 gatherer = 0;
    std::vector<Tile2> takenOff;
    std::vector<std::pair<Tile2, u32>> setDown;
};

TEST_F(GatherObjectsTest, DistantObjectsFlyToTheFirstFreeTiles) {
    Object(0, 22, 12, 501); // Chebyshev distance 2: stays
    Object(1, 23, 10, 502); // distance 3: gathered
    Object(2, 5, 30, 503);  // gathered
    Object(3, 40, 4, 504);  // on terrain 0: stays
    Terrain(40, 4, 0);
    Plant32(Kind3(4) + kEntKind, kKindFree); // a free record in the list
    Plant32(Ms(kMsPoolTableA) + 16, Kind3(4));
    SetMs16(kMsKind3Count, 5);
    // Direction 0's tile below the gatherer holds an object, direction 1's is
    // marked 0x200, direction 2's is terrain 2: the first free one is 3's.
    Plant32(Tile(20, 11) + kTrObject, 0x0223F100);
    Terrain(21, 11, kTerrainOpen | 0x200);
    Terrain(21, 10, 2);
    // The view around the gatherer, so that the flights end on screen.
    SetMs16(kMsViewX, 400);
    SetMs16(kMsViewY, 150);
    // The gathered records' other fields: flags, no owner, values whose low
    // bytes are not 0 (read as the owner, they would send the record away).
    for (u32 j : {1u, 2u}) {
        const u32 rec = Ms(kMsKind3Data) + 6 * j;
        Put8(rec + kGameRecFlags, 0x60 + j);
        Put8(rec + kGameRecOwner, 0);
        Put16(rec + kGameRecValue, 0x0120 + j);
    }
    Through(GameRecRemoveMatchNoPack_routine.address, &GameRecRemoveMatchNoPack);
    fentest::MemoryWatch watch = WatchMemory();
    Gather();
    // On the grid only the two gathered objects' tiles and their two landings.
    watch.ExpectChangesWithin({{Tile(0, 0), Tile(0, kGridRows)}},
                              {fentest::At32(Tile(23, 10) + kTrObject, 0), fentest::At32(Tile(5, 30) + kTrObject, 0),
                               fentest::At32(Tile(21, 9) + kTrObject, Peek32(Tile(21, 9) + kTrObject)),
                               fentest::At32(Tile(20, 9) + kTrObject, Peek32(Tile(20, 9) + kTrObject))});
    EXPECT_EQ(takenOff, (std::vector<Tile2>{{23, 10}, {5, 30}}));
    EXPECT_EQ(setDown, (std::vector<std::pair<Tile2, u32>>{{{21, 9}, 502}, {{20, 9}, 503}}));
    // (column, row): each tile left, then each tile landed on.
    ExpectCallsTo(DrawGridTiles_routine, {{23, 10}, {5, 30}, {21, 9}, {20, 9}});
    for (const auto& [at, id] : setDown) {
        const u32 o = Peek32(Tile(at.first, at.second) + kTrObject);
        ASSERT_NE(o, 0u) << "landed";
        EXPECT_EQ(Peek32(o + kEntKind), kKindObject3);
        EXPECT_EQ(Peek16(Peek32(o + kEntData) + 4), id);
        EXPECT_EQ(Peek16(Peek32(o + kEntData) + kGameRecValue), 0x0120 + id - 501) << "the record's own value";
    }
    EXPECT_TRUE(CallsTo(GameRecRemoveMatchNoPack_routine.address).empty()) << "no owner to leave";
    EXPECT_EQ(FrameTags(), Repeat(0x13, 60));
    EXPECT_EQ(CallsTo(kQueue).size(), 120u);
    EXPECT_GT(Peek32(kSpriteQueue + kQueueCount), 0u) << "the flights' sprites in the queue";
    EXPECT_EQ(Logged(), (std::vector<u32>{kGathered}));
    ExpectLogArgs({kGathered});
    EXPECT_EQ(Sounds(), (std::vector<u32>{kSound}));
    ASSERT_EQ(CallsTo(kLeaderEvents).size(), 1u);
    EXPECT_EQ(CallsTo(kLeaderEvents)[0].r0, 1u);
    EXPECT_EQ(Peek32(Tile(22, 12) + kTrObject), Kind3(0));
}

// From column 0 the first free tile, direction 0's below, is on column 0 too: a landing there.
TEST_F(GatherObjectsTest, ALandingOnColumnZero) {
    Plant32(Tile(20, 10) + kTrOccupant, 0);
    gatherer = Stand(6, 0, 10);
    Object(1, 23, 10, 502);
    Gather();
    EXPECT_EQ(takenOff, (std::vector<Tile2>{{23, 10}}));
    EXPECT_EQ(setDown, (std::vector<std::pair<Tile2, u32>>{{{0, 11}, 502}}));
    EXPECT_EQ(Logged(), (std::vector<u32>{kGathered}));
}

TEST_F(GatherObjectsTest, TheFlightTurnsEveryFourthFrameAndEndsAtTheDestination) {
    Object(0, 30, 10, 501);
    std::vector<u32> turning, heights;
    onQueue = [&](u32* r) {
        turning.push_back(r[3]);
        heights.push_back(RecompRead32(r[0] + kEntHeight));
        // The last frame's record stands at the destination's corner point.
        if (turning.size() == 60) {
            EXPECT_EQ(static_cast<s32>(RecompRead32(r[0] + kEntPixelX)),
                      30 * 6144 + 1024 + 60 * ((20 * 6144 - 30 * 6144) / 60));
            EXPECT_EQ(static_cast<s32>(RecompRead32(r[0] + kEntPixelY)), 10 * 6144 + 1024 + 60 * (6144 / 60));
        }
    };
    Gather();
    ASSERT_EQ(turning.size(), 60u);
    for (u32 f = 0; f < 60; f++) EXPECT_EQ(turning[f], ((f + 3) / 4) & 7) << f;
    // The arc's rising quarter (34 f below 1024): Sin4096(34 f) x 12 on frame f.
    for (u32 f = 0; 34 * f < 1024; f++)
        EXPECT_EQ(heights[f], static_cast<u32>(12 * std::lround(4096 * std::sin(2 * M_PI * 34 * f / 4096)))) << f;
    EXPECT_EQ(setDown, (std::vector<std::pair<Tile2, u32>>{{{20, 11}, 501}}));
}

TEST_F(GatherObjectsTest, AtMostTwentyFiveAndEachDestinationOnce) {
    // 27 distant objects on row 30; the offset table has 8 entries: eight fly.
    for (u32 j = 0; j < 27; j++) Object(j, static_cast<s32>(j + 1), 30, 600 + j);
    Gather();
    EXPECT_EQ(takenOff.size(), 8u);
    ASSERT_EQ(setDown.size(), 8u);
    for (u32 i = 0; i < 8; i++) {
        EXPECT_EQ(setDown[i].first, Tile2(20 + kMoveStepX[i], 10 + kMoveStepY[i])) << i;
        EXPECT_EQ(setDown[i].second, 600 + i) << i;
    }
    // The 26th and 27th objects were never taken.
    EXPECT_EQ(Peek32(Tile(26, 30) + kTrObject), Kind3(25));
    EXPECT_EQ(Peek32(Tile(27, 30) + kTrObject), Kind3(26));
    EXPECT_EQ(Logged(), (std::vector<u32>{kGathered}));
    ExpectLogArgs({kGathered});
}

TEST_F(GatherObjectsTest, NothingToGatherOrNowhereToLand) {
    struct Case {
        const char* what;
        u32 allows;
        bool object, blocked;
        std::vector<u32> texts;
        size_t frames;
        bool above = false;    // the only object a row above a gatherer on the top row
        bool negative = false; // a list count past 0x7FFF: below zero, no entry
    } cases[] = {
        {"forbidding grid kind", 0, true, false, {kRefused}, 0},
        {"no distant object", 1, false, false, {kNone}, 0},
        {"no free destination", 1, true, true, {kNone}, 60},
        {"a tile y of -1 is near row 0", 1, false, false, {kNone}, 0, true},
        {"a list count of -32768", 1, true, false, {kNone}, 0, false, true},
    };
    for (const auto& c : cases) {
        Forget();
        takenOff.clear();
        setDown.clear();
        FixedKind(140, kFixedFlagC, c.allows);
        SetMs16(kMsKind3Count, 0);
        if (c.object) Object(0, 40, 20, 501);
        if (c.negative) SetMs16(kMsKind3Count, 0x8000);
        AllTerrain(c.blocked ? 2 : kTerrainOpen);
        Terrain(40, 20, kTerrainOpen);
        Put16(gatherer + kEntTileY, c.above ? 0 : 10);
        if (c.above) {
            // Off the grid, so on no tile; the tile lookup's default tile passable.
            const u32 o = Kind3(0);
            Plant32(Ms(kMsPoolTableA), o);
            Plant32(o + kEntKind, kKindObject3);
            Put16(o + kEntTileX, 21);
            Put16(o + kEntTileY, 0xFFFF);
            Put16(Ms(kMsKind3Data) + 4, 501);
            SetMs16(kMsKind3Count, 1);
            Put16(kDefaultTile + kTrFlags, kTerrainOpen);
        }
        fentest::MemoryWatch watch = WatchMemory();
        Gather();
        // Not a tile, object record or object datum changed.
        watch.ExpectChangesWithin({{Tile(0, 0), Tile(0, kGridRows)},
                                   {Kind3(0), Kind3(kPoolRecords)},
                                   {Ms(kMsKind3Data), Ms(kMsKind3Data) + 6 * kPoolRecords},
                                   {Ms(kMsKind3Count), Ms(kMsKind3Count) + 2}},
                                  {});
        EXPECT_TRUE(LiveBlocks().empty()) << c.what << ": the work block given back";
        EXPECT_EQ(Logged(), c.texts) << c.what;
        ExpectLogArgs(c.texts);
        EXPECT_EQ(FrameTags().size(), c.frames) << c.what;
        EXPECT_TRUE(takenOff.empty()) << c.what;
        EXPECT_TRUE(setDown.empty()) << c.what;
    }
}

TEST_F(GatherObjectsTest, ARefusedWorkBlockGathersNothing) {
    // The heap behind MemAlloc refuses the block: MemAlloc gives 0, and
    // nothing is written through it.
    Fake(HeapAlloc_routine.address, [](u32*) { return 0u; });
    Object(0, 40, 20, 501);
    Gather();
    ExpectCallsTo(HeapAlloc_routine, {{0, kBlockBytes, 15}}); // the block's size from its word, kind 15
    EXPECT_TRUE(takenOff.empty());
    EXPECT_TRUE(setDown.empty());
    EXPECT_TRUE(FrameTags().empty());
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(Peek32(Tile(40, 20) + kTrObject), Kind3(0));
}

} // namespace
} // namespace gather_objects_test
