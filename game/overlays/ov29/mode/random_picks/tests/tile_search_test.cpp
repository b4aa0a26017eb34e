// The random tile searches over a planted grid, with the mode's real
// generator (its draws counted by the main sequence's counter and foreseen by
// a host model of it), the real party leader lookup, IntAbs, heap and tile
// lookup, whose calls are recorded.
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace tile_search_test {
namespace {
using namespace ov29test;
using fentest::At16, fentest::ChangedBytes, fentest::MemoryWatch;
using Xy = std::pair<s32, s32>;

constexpr u32 kTiles = 0x02250000, kDefaultTile = kTiles + kGridColumns * kGridRows * kTileBytes;
constexpr u32 kLeader = 0x0225A000, kLeaderCache = 0x0225A100, kRandState = 0x0225A200, kTables = 0x0225A300;
constexpr u32 kOut = 0x0225A800, kBigTable = 0x0225B000;
constexpr u32 kMultiplier = 0x41C64E6D;
constexpr u32 kBitExcluded = 0x800;

// The main sequence as the mode's generator steps it.
struct Generator {
    u32 seed;
    u32 Below(u32 n) {
        seed = seed * kMultiplier + 1;
        return ((seed >> 16) * n) >> 16;
    }
};

class TileSearchTest : public ModeStateTest,
                       public fentest::ClibFormat<TileSearchTest>,
                       public ov29services::MainServices<TileSearchTest> {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        UseGameHeap();
        // The real lookup over the planted grid, each lookup recorded.
        PlantTileLookups(kTiles, kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
        Ov29Through(GetTilePtr_routine.address, &GetTilePtr, [this](u32* r) {
            looked.push_back({static_cast<fen::s16>(r[0]), static_cast<fen::s16>(r[1])});
            if (onLookup) onLookup();
        });
        // The leader, found through its cache word.
        Plant32(0x022E95EC, kLeaderCache);
        Plant32(kLeaderCache, kLeader);
        // The generator's main sequence.
        Plant32(0x022EAA88, kRandState);
        Plant32(0x022EAA8C, kMultiplier);
        Reset();
    }
    // Every tile a wall, the leader at (10, 10), a fresh seed, no output.
    void Reset() {
        Fill(kTiles, kGridColumns * kGridRows * kTileBytes + kTileBytes, 0);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) Put16(Tile(x, y), 2);
        Put16(kDefaultTile, 2);
        LeaderAt(10, 10);
        Fill(kRandState, 32, 0);
        Seed(12345);
        Plant32(kOut, 0xBEEFBEEF);
        looked.clear();
    }
    static u32 Tile(u32 x, u32 y) { return kTiles + (y * kGridColumns + x) * kTileBytes; }
    void LeaderAt(s32 x, s32 y) {
        Put16(kLeader + kEntTileX, static_cast<u32>(x));
        Put16(kLeader + kEntTileY, static_cast<u32>(y));
    }
    // A free tile: open terrain, no occupant, no object; in region `region`.
    void Open(u32 x, u32 y, u32 region = 0, u32 terrain = 1) {
        Put16(Tile(x, y), terrain);
        Put8(Tile(x, y) + 7, region);
    }
    void Seed(u32 s) {
        Plant32(kRandState + 12, s);
        Plant32(kRandState + 4, 0);
        gen = {s};
    }
    u32 Draws() { return Peek32(kRandState + 4); }
    // Runs `search` under a watch: its whole effect is `tile` in the output's
    // two halfwords (nothing there without one), the generator's draws and
    // the heap's records and blocks as left (their tests check them).
    u32 Searched(const std::function<u32()>& search, std::optional<Xy> tile) {
        MemoryWatch watch = WatchMemory();
        const u32 found = search();
        std::vector<ChangedBytes> rows =
            watch.AsLeftWithin({{kRandState, kRandState + 32},
                                {ov29services::kHeapRegion, ov29services::kHeapRegion + ov29services::kHeapBytes}});
        if (tile) {
            rows.push_back(At16(kOut, static_cast<u32>(tile->first)));
            rows.push_back(At16(kOut + 2, static_cast<u32>(tile->second)));
        }
        ov29services::ExpectChangesWithHeap(watch, rows);
        return found;
    }
    u32 Candidate(u32 flag, std::optional<Xy> tile) {
        return Searched([&] { return Call(PickRandomCandidateTile_routine, {kOut, flag}).r0; }, tile);
    }

    std::vector<std::pair<s32, s32>> looked;
    std::function<void()> onLookup;
    Generator gen{0};
};

TEST_F(TileSearchTest, WithNoFreeTileEveryAttemptDrawsItsStartAndNothingIsWritten) {
    Open(3, 3, 0, 1 | kBitExcluded); // free but excluded
    Open(4, 4);
    Plant32(Tile(4, 4) + 12, 0x02100000); // occupied
    Open(5, 5);
    Plant32(Tile(5, 5) + 16, 0x02100000); // holds an object
    EXPECT_EQ(Candidate(1, std::nullopt), 0u);
    EXPECT_EQ(Draws(), 6u) << "a column and a row for each of the three attempts";
    EXPECT_EQ(looked.size(), 3u * 56 * 32) << "the whole grid, three times";
}

// One free tile and where it lies: the attempt that takes it, so the draws
// made (two per attempt, then the pick).
TEST_F(TileSearchTest, TheTestIsRelaxedTwiceUntilATileQualifies) {
    struct Case {
        const char* what;
        u32 x, y, region, terrain, flag;
        bool found;
        u32 draws;
    } cases[] = {
        {"far along x", 16, 10, 0, 1, 0, true, 3},
        {"far along y only", 10, 16, 3, 1, 0, true, 3},
        {"five tiles off on both axes", 15, 15, 0, 1, 0, true, 5},
        {"next to the leader", 11, 9, 0, 1, 0, true, 5},
        {"in no region", 40, 30, 255, 1, 0, true, 7},
        {"terrain class 3 is not open", 40, 30, 0, 3, 0, false, 6},
        {"bit 11 without the flag", 40, 30, 0, 1 | kBitExcluded, 0, true, 3},
        {"bit 11 with the flag", 40, 30, 0, 1 | kBitExcluded, 1, false, 6},
        // A flag word whose low halfword is 0 is still set.
        {"bit 11 with flag 0x10000", 40, 30, 0, 1 | kBitExcluded, 0x10000, false, 6},
    };
    MainThrough(IntAbs_routine.address, &IntAbs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Open(c.x, c.y, c.region, c.terrain);
        const auto tile = c.found ? std::optional<Xy>(Xy(c.x, c.y)) : std::nullopt;
        ForgetCalls();
        EXPECT_EQ(Candidate(c.flag, tile), c.found ? 1u : 0u);
        EXPECT_EQ(Draws(), c.draws);
        // The first attempt weighs a free tile in a region as leader minus
        // tile, x then y; the other order gives the same absolute values.
        const bool weighed =
            c.region != 255 && (c.terrain & 3) == 1 && !(c.flag != 0 && (c.terrain & kBitExcluded) != 0);
        ExpectCallsTo(IntAbs_routine, weighed ? std::vector<fentest::ArgList>{{10 - c.x}, {10 - c.y}}
                                              : std::vector<fentest::ArgList>{});
    }
}

// The leader's tile is signed and taken whole: one past the grid's corner is
// next to (0, 0); one far off the grid along x or y is far from (54, 30),
// though its low byte would put it beside it.
TEST_F(TileSearchTest, TheLeadersDistanceIsTakenFromItsSignedTile) {
    const struct {
        s32 lx, ly;
        u32 x, y, draws;
    } cases[] = {{-1, -1, 0, 0, 5}, {-200, 30, 54, 30, 3}, {54, -224, 54, 30, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lx);
        Reset();
        Open(c.x, c.y);
        LeaderAt(c.lx, c.ly);
        EXPECT_EQ(Candidate(0, Xy(c.x, c.y)), 1u);
        EXPECT_EQ(Draws(), c.draws);
    }
}

TEST_F(TileSearchTest, AnExcludedTileIsPassedOverAndTheColumnGoesOn) {
    Open(30, 20, 0, 1 | kBitExcluded);
    Open(30, 21);
    // The flag is the whole word: one only in its upper half excludes too.
    for (u32 flag : {1u, 0x00010000u}) {
        SCOPED_TRACE(flag);
        Seed(12345);
        Plant32(kOut, 0xBEEFBEEF);
        EXPECT_EQ(Candidate(flag, Xy(30, 21)), 1u);
        EXPECT_EQ(Draws(), 3u);
    }
}

// Every tile qualifies: the buffer fills to the grid's 1,792 tiles in scan
// order from the random start, and the pick indexes it.
TEST_F(TileSearchTest, AFullGridIsCollectedInScanOrderAndPickedUniformly) {
    for (u32 seed : {1u, 777u, 0xDEADBEEFu}) {
        SCOPED_TRACE(seed);
        Reset();
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) Open(x, y);
        LeaderAt(-100, -100);
        Seed(seed);
        const u32 cx = gen.Below(56), cy = gen.Below(32), k = gen.Below(56 * 32);
        EXPECT_EQ(Candidate(0, Xy((cx + k / 32) % 56, (cy + k % 32) % 32)), 1u);
        EXPECT_EQ(Draws(), 3u);
    }
}

TEST_F(TileSearchTest, ThreeCandidatesArePickedInTheOrderTheScanMetThem) {
    // Scan order from (cx, cy): columns cx, cx+1, ... each from row cy down, wrapping.
    const std::vector<std::pair<u32, u32>> tiles = {{2, 5}, {2, 30}, {50, 1}};
    for (u32 seed : {3u, 99u, 4242u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        Reset();
        for (auto [x, y] : tiles) Open(x, y);
        LeaderAt(-100, -100);
        Seed(seed);
        const u32 cx = gen.Below(56), cy = gen.Below(32);
        std::vector<std::pair<u32, u32>> order = tiles;
        auto rank = [&](std::pair<u32, u32> t) {
            return ((t.first + 56 - cx) % 56) * 32 + (t.second + 32 - cy) % 32;
        };
        std::sort(order.begin(), order.end(), [&](auto a, auto b) { return rank(a) < rank(b); });
        const auto want = order[gen.Below(3)];
        EXPECT_EQ(Candidate(0, Xy(want.first, want.second)), 1u);
    }
}

// The offset tables: {dx, dy} pairs, dx 99 ends a table.
class NearbyTileTest : public TileSearchTest {
protected:
    u32 Table(const std::vector<std::pair<s32, s32>>& entries, u32 at = kTables) {
        for (u32 i = 0; i < entries.size(); i++) {
            Put16(at + 4 * i, static_cast<u32>(entries[i].first));
            Put16(at + 4 * i + 2, static_cast<u32>(entries[i].second));
        }
        return at;
    }
    u32 Centre(s32 x, s32 y) {
        constexpr u32 kCentre = kTables + 0x400;
        Put16(kCentre, static_cast<u32>(x));
        Put16(kCentre + 2, static_cast<u32>(y));
        return kCentre;
    }
    void Excluded(s32 x, s32 y) {
        Plant32(0x022E99EC, kModeStatePointerWord);
        SetMs16(0xCCE4, static_cast<u32>(x));
        SetMs16(0xCCE6, static_cast<u32>(y));
    }
    u32 Nearby(u32 table, u32 n, u32 centre, u32 strict) {
        return Call(PickNearbyTile_routine, {kOut, centre, table, n}, {strict}).r0;
    }
    // The same, whose whole effect is `tile` in the output.
    u32 Nearby(u32 table, u32 n, u32 centre, u32 strict, std::optional<Xy> tile) {
        return Searched([&] { return Nearby(table, n, centre, strict); }, tile);
    }
    // The order the strict search tries the entries in, as the generator shuffles them.
    std::vector<u32> Shuffled(u32 n) {
        std::vector<u32> idx(n);
        for (u32 i = 0; i < n; i++) idx[i] = i;
        const u32 passes = gen.Below(4) + 1;
        for (u32 p = 0; p < passes; p++)
            for (u32 i = 0; i + 1 < n; i++) std::swap(idx[i], idx[gen.Below(n)]);
        return idx;
    }
};

TEST_F(NearbyTileTest, WithoutTheStrictFlagTheFirstFreeTileInTableOrderIsTakenAndNothingDrawn) {
    // dx -157 (0xFF63) ends in the end mark's byte: an offset like any other, off the grid.
    const u32 table = Table({{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-157, 0}, {99, 0}, {2, 2}});
    Open(21, 20);
    Plant32(Tile(21, 20) + 12, 0x02100000); // occupied
    Open(20, 21, 255);                      // in no region: fine here
    Open(19, 20);
    Excluded(20, 21); // the excluded point counts only with the flag
    // While it searches, the index array is the one block it holds.
    onLookup = [this] {
        const auto live = LiveBlocks();
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(live[0].size, 2u * 7 + 2);
        EXPECT_EQ(live[0].tag, 0u);
        // Unshuffled, the indices 0 to 6 in table order; the block's last
        // halfword (past the n entries) is left as the heap gave it.
        for (u32 i = 0; i < 7; i++) EXPECT_EQ(Peek16(live[0].address + 2 * i), i) << i;
        EXPECT_NE(Peek16(live[0].address + 2 * 7), 7u) << "no eighth index";
    };
    EXPECT_EQ(Nearby(table, 7, Centre(20, 20), 0, Xy(20, 21)), 1u);
    EXPECT_EQ(looked, (std::vector<std::pair<s32, s32>>{{21, 20}, {20, 21}}));
    EXPECT_EQ(Draws(), 0u);
    onLookup = nullptr;
    EXPECT_TRUE(LiveBlocks().empty()) << "the index array is given back";

    // A 99 entry ends the search before the free tile behind it.
    ForgetCalls();
    looked.clear();
    Plant32(kOut, 0xBEEFBEEF);
    Open(20, 21, 0, 2);
    Open(19, 20, 0, 2);
    Open(22, 22);
    EXPECT_EQ(Nearby(table, 7, Centre(20, 20), 0, std::nullopt), 0u);
    EXPECT_EQ(looked.size(), 5u);
    EXPECT_EQ(looked.back(), (std::pair<s32, s32>{-137, 20}));
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_TRUE(ov29services::strayFrees.empty());

    // The n entries and no more: a free tile behind the last is never looked at.
    looked.clear();
    Plant32(kOut, 0xBEEFBEEF);
    const u32 two = Table({{1, 1}, {-1, -1}, {2, 0}}, kTables + 0x200);
    Open(22, 20);
    EXPECT_EQ(Nearby(two, 2, Centre(20, 20), 0, std::nullopt), 0u);
    EXPECT_EQ(looked, (std::vector<std::pair<s32, s32>>{{21, 21}, {19, 19}}));

    // A centre just off the grid's left or top edge is signed: one step in
    // lands on column or row 0.
    const u32 in = Table({{1, 1}}, kTables + 0x300);
    for (const auto& [cx, cy] : std::vector<std::pair<s32, s32>>{{-1, 5}, {5, -1}}) {
        SCOPED_TRACE(cx);
        looked.clear();
        Plant32(kOut, 0xBEEFBEEF);
        Open(cx + 1, cy + 1);
        EXPECT_EQ(Nearby(in, 1, Centre(cx, cy), 0, Xy(cx + 1, cy + 1)), 1u);
        EXPECT_EQ(looked, (std::vector<std::pair<s32, s32>>{{cx + 1, cy + 1}}));
    }
}

TEST_F(NearbyTileTest, TheStrictSearchShufflesAndRejectsTilesOutsideRegionsAndTheExcludedPoint) {
    const u32 table = Table({{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}});
    Open(21, 20, 255);          // in no region
    Open(20, 21);               // the excluded point
    Open(19, 20, 0, 1 | 0x800); // bit 11
    Open(21, 21);               // the one tile that passes
    Excluded(20, 21);
    for (u32 seed : {1u, 2u, 3u, 1000u}) {
        SCOPED_TRACE(seed);
        Seed(seed);
        looked.clear();
        const std::vector<u32> order = Shuffled(5);
        EXPECT_EQ(Nearby(table, 5, Centre(20, 20), 1, Xy(21, 21)), 1u);
        const std::pair<s32, s32> offsets[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}};
        std::vector<std::pair<s32, s32>> want;
        for (u32 i : order) {
            want.push_back({20 + offsets[i].first, 20 + offsets[i].second});
            if (i == 4) break;
        }
        EXPECT_EQ(looked, want) << "the shuffled order, up to the tile taken";
        EXPECT_EQ(Peek32(kRandState + 12), gen.seed) << "the shuffle drew as the model did";
    }
    EXPECT_TRUE(LiveBlocks().empty());
    // No entries: the pass count is drawn, nothing is swapped or looked at.
    Seed(7);
    looked.clear();
    Shuffled(0);
    EXPECT_EQ(Nearby(table, 0, Centre(20, 20), 1, std::nullopt), 0u);
    EXPECT_TRUE(looked.empty());
    EXPECT_EQ(Peek32(kRandState + 12), gen.seed);

    // The excluded point is signed: one tile off the grid's left or top edge
    // (the open default tile there) is excluded by itself and not by the tile
    // one further off.
    Put16(kDefaultTile, 1);
    Put8(kDefaultTile + 7, 0);
    const struct {
        s32 dx, dy, ex, ey;
        bool taken;
    } edges[] = {{-1, 0, -1, 0, false}, {-1, 0, -2, 0, true}, {0, -1, 0, -1, false}, {0, -1, 0, -2, true}};
    for (const auto& e : edges) {
        SCOPED_TRACE(testing::Message() << e.ex << "," << e.ey);
        const u32 edge = Table({{e.dx, e.dy}}, kTables + 0x200);
        Excluded(e.ex, e.ey);
        Plant32(kOut, 0xBEEFBEEF);
        EXPECT_EQ(Nearby(edge, 1, Centre(0, 0), 1, e.taken ? std::optional<Xy>(Xy(e.dx, e.dy)) : std::nullopt),
                  e.taken ? 1u : 0u);
    }
}

// More than 256 entries: each index is a halfword, so entry 280 (the one free
// tile) is not entry 24; in table order, then shuffled.
TEST_F(NearbyTileTest, IndicesPastAByteNameTheirOwnEntries) {
    constexpr u32 kN = 300, kFree = 280;
    std::vector<std::pair<s32, s32>> entries;
    for (u32 i = 0; i < kN; i++) entries.push_back({static_cast<s32>(i % 40) - 20, static_cast<s32>(i / 40) - 4});
    const u32 table = Table(entries, kBigTable);
    const auto at = [&](u32 i) { return Xy(25 + entries[i].first, 12 + entries[i].second); };
    Open(at(kFree).first, at(kFree).second);
    // Table order: every entry up to the free one looked at.
    EXPECT_EQ(Nearby(table, kN, Centre(25, 12), 0, at(kFree)), 1u);
    ASSERT_EQ(looked.size(), kFree + 1);
    EXPECT_EQ(looked.back(), at(kFree));
    // Shuffled: the model's order up to the free entry.
    Excluded(-50, -50);
    for (u32 seed : {5u, 77u}) {
        SCOPED_TRACE(seed);
        Seed(seed);
        looked.clear();
        Plant32(kOut, 0xBEEFBEEF);
        const std::vector<u32> order = Shuffled(kN);
        std::vector<Xy> want;
        for (u32 i : order) {
            want.push_back(at(i));
            if (i == kFree) break;
        }
        EXPECT_EQ(Nearby(table, kN, Centre(25, 12), 1, at(kFree)), 1u);
        EXPECT_EQ(looked, want);
        EXPECT_EQ(Peek32(kRandState + 12), gen.seed);
    }
    EXPECT_TRUE(LiveBlocks().empty());
}

TEST_F(NearbyTileTest, AnEndEntryTheShuffleBringsForwardEndsTheStrictSearch) {
    const u32 table = Table({{1, 0}, {99, 0}, {0, 1}, {-1, 0}});
    Open(21, 20);
    Open(20, 21);
    Open(19, 20);
    // A seed whose shuffle puts the end entry first, and one that does not.
    u32 first = 0, later = 0;
    for (u32 s = 1; (!first || !later) && s < 1000; s++) {
        gen = {s};
        const std::vector<u32> order = Shuffled(4);
        (order[0] == 1 ? first : later) = s;
    }
    ASSERT_TRUE(first && later);
    Seed(first);
    EXPECT_EQ(Nearby(table, 4, Centre(20, 20), 1, std::nullopt), 0u);
    EXPECT_TRUE(looked.empty());
    Seed(later);
    EXPECT_EQ(Nearby(table, 4, Centre(20, 20), 1), 1u);
}

TEST_F(NearbyTileTest, EachFixedTableVariantSearchesItsOwn25Entries) {
    struct Case {
        const fen::Routine* routine;
        u32 pool;
        s32 dx;
    } cases[] = {{&PickNearbyTileA_routine, 0x022E9A08, 1},
                 {&PickNearbyTileB_routine, 0x022E9A24, 2},
                 {&PickNearbyTileC_routine, 0x022E9A40, 3}};
    for (u32 i = 0; i < 3; i++) {
        // Table i: 24 walls, then the free tile at (dx, 0) as entry 24.
        std::vector<std::pair<s32, s32>> entries(24, {0, 5});
        entries.push_back({cases[i].dx, 0});
        Plant32(cases[i].pool, Table(entries, kTables + 0x100 * i));
    }
    Open(31, 10);
    Open(32, 10);
    Open(33, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        looked.clear();
        const u32 centre = Centre(30, 10);
        EXPECT_EQ(Searched([&] { return Call(*c.routine, {kOut, centre, 0}).r0; }, Xy(30 + c.dx, 10)), 1u);
        EXPECT_EQ(looked.size(), 25u);
        EXPECT_EQ(Draws(), 0u);
    }
    // The strict flag passes through as the stack word: the order is drawn.
    Call(PickNearbyTileB_routine, {kOut, Centre(30, 10), 1});
    EXPECT_GT(Draws(), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
}

} // namespace
} // namespace tile_search_test
