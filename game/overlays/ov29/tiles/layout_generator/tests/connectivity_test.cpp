// The connectivity check against a breadth-first host model of reachability
// over many random grids, in both modes; hand-worked pass counts; the start
// that is not KeyPos1; the exempt tiles; and the area border lists.
#include <deque>
#include <functional>
#include <random>

#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace connectivity_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kPassBlock = 0x021F3000;

class ConnectivityTest : public TileGridFixture {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        Plant32(0x02342174, kModeStatePointerWord);
        Plant32(0x02342178, kPassBlock);
        Fill(kPassBlock, 0x30, 0xEE);
        Plant32(0x0233FBE4, kModeStatePointerWord);
        AllTiles(0);
    }
    u32 Check(u32 x, u32 y, u32 mode) {
        SetMs16(kMsKeyPos1, x);
        SetMs16(kMsKeyPos1 + 2, y);
        return CallLong(CheckGridConnected_routine, {x, y, mode}).r0;
    }
    // Check under a watch: `rows` gives the whole effect, built after the call.
    u32 CheckChanging(u32 x, u32 y, u32 mode, const std::function<std::vector<fentest::ChangedBytes>()>& rows) {
        SetMs16(kMsKeyPos1, x);
        SetMs16(kMsKeyPos1 + 2, y);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = CallLong(CheckGridConnected_routine, {x, y, mode}).r0;
        watch.ExpectChanges(rows());
        // The count is cleared first: only the width of its last store shows
        // that store whole.
        watch.ExpectFieldWidths([this](u32 a) -> u32 {
            if (a == kPassBlock + 0x24) return 4;
            const u32 tiles = Tile(0, 0);
            return a >= tiles && a < tiles + 56 * 32 * kTileBytes && (a - tiles) % kTileBytes == kTrFlags ? 2 : 0;
        });
        return out;
    }
    // Every tile's flags, a halfword each, as `flags` gives them.
    std::vector<fentest::ChangedBytes> FlagRows(const std::function<u32(u32, u32)>& flags) {
        std::vector<fentest::ChangedBytes> rows;
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 56; x++) rows.push_back(fentest::At16(Tile(x, y) + kTrFlags, flags(x, y)));
        return rows;
    }
    u32 Passes() { return Peek32(kPassBlock + 0x24); }

    // Passable: class 1, or flag bit 2 on any class.
    bool Passable(s32 x, s32 y) {
        const u32 f = Flags(static_cast<u32>(x), static_cast<u32>(y));
        return (f & 3) == 1 || (f & 4) != 0;
    }
    // The tiles reached from the start in eight directions without cutting corners.
    std::vector<bool> Reached(s32 x0, s32 y0) {
        std::vector<bool> seen(56 * 32, false);
        std::deque<std::pair<s32, s32>> queue{{x0, y0}};
        seen[static_cast<size_t>(x0 * 32 + y0)] = true;
        while (!queue.empty()) {
            const auto [x, y] = queue.front();
            queue.pop_front();
            for (s32 dx = -1; dx <= 1; dx++)
                for (s32 dy = -1; dy <= 1; dy++) {
                    const s32 nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx > 55 || ny > 31) continue;
                    if (!Passable(nx, ny) || seen[static_cast<size_t>(nx * 32 + ny)]) continue;
                    if (dx != 0 && dy != 0 && (!Passable(nx, y) || !Passable(x, ny))) continue;
                    seen[static_cast<size_t>(nx * 32 + ny)] = true;
                    queue.push_back({nx, ny});
                }
        }
        return seen;
    }
};

TEST_F(ConnectivityTest, RandomGridsAgainstABreadthFirstModel) {
    std::mt19937 gen(83);
    u32 connectedGrids = 0;
    for (int grid = 0; grid < 60; grid++) {
        const u32 open = 40 + grid; // percent of class-1 tiles
        std::vector<std::pair<s32, s32>> starts;
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 56; x++) {
                u32 f = gen() % 100 < open ? 1 : gen() % 3 == 0 ? 2 : gen() % 2 == 0 ? 3 : 0;
                if (gen() % 40 == 0) f |= 4;     // passable whatever the class
                if (gen() % 30 == 0) f |= 0x100; // need not be reached
                if (gen() % 5 == 0) f |= 0x8000; // an old mark
                SetFlags(x, y, f);
                if ((f & 3) == 1) starts.push_back({static_cast<s32>(x), static_cast<s32>(y)});
            }
        const auto [x0, y0] = starts[gen() % starts.size()];
        const std::vector<bool> reached = Reached(x0, y0);
        bool connected = true;
        for (s32 x = 0; x < 56; x++)
            for (s32 y = 0; y < 32; y++)
                if (Passable(x, y) && !reached[static_cast<size_t>(x * 32 + y)] &&
                    (Flags(static_cast<u32>(x), static_cast<u32>(y)) & 0x100) == 0)
                    connected = false;
        connectedGrids += connected;
        const std::vector<u8> before = Bytes(Tile(0, 0), 32 * 1120);
        // The first grids under a watch: the check alone stores only its
        // pass count; the marking stores every tile's flags, bit 15 on the
        // unreached open tiles alone.
        const bool watched = grid < 3;
        const auto passes = [this] {
            return std::vector<fentest::ChangedBytes>{fentest::At32(kPassBlock + 0x24, Passes())};
        };
        const u32 answer = watched ? CheckChanging(static_cast<u32>(x0), static_cast<u32>(y0), 0, passes)
                                   : Check(static_cast<u32>(x0), static_cast<u32>(y0), 0);
        EXPECT_EQ(answer, connected ? 1u : 0u) << "grid " << grid;
        EXPECT_EQ(Bytes(Tile(0, 0), 32 * 1120), before) << "the check alone changes no tile";

        const auto marked = [&] {
            return passes() + FlagRows([&](u32 x, u32 y) {
                       const bool unreached =
                           Passable(static_cast<s32>(x), static_cast<s32>(y)) && !reached[x * 32 + y];
                       const u32 at = Tile(x, y) + kTrFlags - Tile(0, 0);
                       return ((before[at] | before[at + 1] << 8) & 0x7FFFu) | (unreached ? 0x8000u : 0u);
                   });
        };
        EXPECT_EQ(watched ? CheckChanging(static_cast<u32>(x0), static_cast<u32>(y0), 1, marked)
                          : Check(static_cast<u32>(x0), static_cast<u32>(y0), 1),
                  1u);
        for (s32 x = 0; x < 56; x++)
            for (s32 y = 0; y < 32; y++) {
                const bool unreached = Passable(x, y) && !reached[static_cast<size_t>(x * 32 + y)];
                ASSERT_EQ((Flags(static_cast<u32>(x), static_cast<u32>(y)) & 0x8000) != 0, unreached)
                    << "grid " << grid << " at " << x << "," << y;
            }
    }
    EXPECT_GT(connectedGrids, 5u);
    EXPECT_LT(connectedGrids, 55u);
}

TEST_F(ConnectivityTest, PassCountsOfHandWorkedGrids) {
    struct Case {
        const char* what;
        u32 x0, y0, x1, y1; // the open line from (x0, y0) to (x1, y1)
        u32 startX, startY, passes;
    } cases[] = {{"the start alone", 10, 10, 10, 10, 10, 10, 2},
                 {"a column from its top", 10, 5, 10, 15, 10, 5, 2},
                 {"a column from its bottom", 10, 5, 10, 15, 10, 15, 12},
                 {"a row from its left", 5, 8, 15, 8, 5, 8, 2},
                 {"a row from its right", 5, 8, 15, 8, 15, 8, 12},
                 {"a square from its lower right, the corner taken diagonally", 10, 10, 11, 11, 11, 11, 3}};
    for (const Case& c : cases) {
        AllTiles(0);
        for (u32 x = c.x0; x <= c.x1; x++)
            for (u32 y = c.y0; y <= c.y1; y++) SetFlags(x, y, 1);
        // The pass count alone, each row through the last.
        EXPECT_EQ(CheckChanging(
                      c.startX, c.startY, 0,
                      [&] { return std::vector<fentest::ChangedBytes>{fentest::At32(kPassBlock + 0x24, c.passes)}; }),
                  1u)
            << c.what;
        EXPECT_EQ(Passes(), c.passes) << c.what;
    }
}

TEST_F(ConnectivityTest, CornersAreNotCut) {
    // Two open tiles meeting at a corner with both tiles between them closed.
    SetFlags(10, 10, 1);
    SetFlags(11, 11, 1);
    EXPECT_EQ(Check(10, 10, 0), 0u);
    SetFlags(11, 10, 2 | 4); // class 2 made passable
    EXPECT_EQ(Check(10, 10, 0), 1u);
    SetFlags(11, 10, 2);
    SetFlags(10, 11, 3);
    EXPECT_EQ(Check(10, 10, 0), 0u) << "class 2 and 3 between them";
    // From the lower right with one tile between closed: round the corner.
    SetFlags(11, 10, 1);
    EXPECT_EQ(Check(11, 11, 0), 1u);
    EXPECT_EQ(Passes(), 4u) << "(11, 10) in the second pass, (10, 10) in the third";
}

TEST_F(ConnectivityTest, ExemptTilesNeedNotBeReached) {
    SetFlags(10, 10, 1);
    SetFlags(30, 20, 1 | 0x100);
    EXPECT_EQ(Check(10, 10, 0), 1u);
    EXPECT_EQ(Check(10, 10, 1), 1u);
    EXPECT_EQ(Flags(30, 20), 1u | 0x100 | 0x8000) << "marked all the same";
    EXPECT_EQ(Flags(10, 10), 1u);
    SetFlags(40, 3, 3 | 4); // passable, not exempt
    EXPECT_EQ(Check(10, 10, 0), 0u);
}

TEST_F(ConnectivityTest, StartOtherThanKeyPos1) {
    SetFlags(10, 10, 1);
    SetFlags(11, 10, 1 | 0x8000);
    SetFlags(40, 20, 1);
    SetMs16(kMsKeyPos1, 11);
    SetMs16(kMsKeyPos1 + 2, 10);
    Plant32(kPassBlock + 0x24, 77);
    {
        // Every tile's mark cleared, none set, no pass counted.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(CheckGridConnected_routine, {10, 10, 1}).r0, 0u);
        watch.ExpectChanges(FlagRows([&watch](u32 x, u32 y) {
            const u32 at = Tile(x, y) + kTrFlags;
            return (watch.Before(at) | watch.Before(at + 1) << 8) & 0x7FFFu;
        }));
    }
    EXPECT_EQ(Flags(11, 10), 1u) << "the old marks are gone";
    EXPECT_EQ(Flags(40, 20), 1u) << "and no new ones";
    EXPECT_EQ(Passes(), 77u) << "no flood fill";
}

TEST_F(ConnectivityTest, UnsetKeyPos1FillsNothing) {
    SetMs16(kMsKeyPos1, 0xFFFF);
    SetMs16(kMsKeyPos1 + 2, 0xFFFF);
    EXPECT_EQ(Call(CheckGridConnected_routine, {~0u, ~0u, 0}).r0, 1u) << "no open tile";
    SetFlags(5, 5, 1);
    EXPECT_EQ(Call(CheckGridConnected_routine, {~0u, ~0u, 0}).r0, 0u);
    EXPECT_EQ(Passes(), 1u) << "one pass that visits nothing";
}

TEST_F(ConnectivityTest, AreaBorderLists) {
    Fill(Ms(kMsAreaBorderCounts), 64, 0x33);
    const struct {
        u32 x, y, flags, area;
    } tiles[] = {{3, 9, 8, 2},  {3, 4, 8 | 1, 2}, {1, 7, 8, 0}, {50, 2, 8, 31},
                 {4, 4, 8, 32}, {6, 6, 8, 0xFF},  {7, 7, 1, 2}, {2, 2, 8, 2}};
    for (const auto& t : tiles) {
        SetFlags(t.x, t.y, t.flags);
        Put8(Tile(t.x, t.y) + kTrRoom, t.area);
    }
    Call(BuildAreaBorderLists_routine, {});
    const auto list = [this](u32 area) {
        std::vector<std::pair<u32, u32>> out;
        for (u32 n = 0; n < Ms16(kMsAreaBorderCounts + 2 * area); n++)
            out.push_back(
                {Ms16(kMsAreaBorderLists + area * 128 + 4 * n), Ms16(kMsAreaBorderLists + area * 128 + 4 * n + 2)});
        return out;
    };
    EXPECT_EQ(list(2), (std::vector<std::pair<u32, u32>>{{2, 2}, {3, 4}, {3, 9}})) << "x outer, y inner";
    EXPECT_EQ(list(0), (std::vector<std::pair<u32, u32>>{{1, 7}}));
    EXPECT_EQ(list(31), (std::vector<std::pair<u32, u32>>{{50, 2}}));
    for (u32 a : {1u, 3u, 30u}) EXPECT_EQ(Ms16(kMsAreaBorderCounts + 2 * a), 0u) << a;
}

TEST_F(ConnectivityTest, AnAreaListsAtMost32BorderTiles) {
    for (u32 i = 0; i < 33; i++) {
        const u32 x = 10 + i / 4, y = 3 + i % 4;
        SetFlags(x, y, 8);
        Put8(Tile(x, y) + kTrRoom, 5);
    }
    // Every count cleared, area 5's at 32 with its 32 entries in scan order
    // (the last (17, 6)); the 33rd, (18, 3), stored nowhere.
    std::vector<fentest::ChangedBytes> rows;
    for (u32 a = 0; a < 32; a++) rows.push_back(fentest::At16(Ms(kMsAreaBorderCounts) + 2 * a, a == 5 ? 32 : 0));
    for (u32 i = 0; i < 32; i++) {
        const u32 entry = Ms(kMsAreaBorderLists) + 5 * 128 + 4 * i;
        rows.push_back(fentest::At16(entry, 10 + i / 4));
        rows.push_back(fentest::At16(entry + 2, 3 + i % 4));
    }
    fentest::MemoryWatch watch = WatchMemory();
    Call(BuildAreaBorderLists_routine, {});
    watch.ExpectChanges(rows);
}

} // namespace
} // namespace connectivity_test
