// The area table from the tiles' area bytes, the reveal of an area or the
// square around a position with each tile redrawn by the real overview
// painting (the map not loaded), and the display flags cleared.
#include <set>

#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace areas_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kSentinel = 1000, kPoint = 0x021F3000;
constexpr u32 kDrawTiles = DrawGridTiles_routine.address;

class AreasTest : public TileGridFixture {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        Plant32(0x02337A34, kSentinel);
        Plant32(0x023398CC, 0x021F5200); // the overview record: no glyphs loaded
        Fill(0x021F5200, 0x20, 0);
        Plant32(0x023398C4, 0x021F5220); // the default glyphs, read before that test
        Plant32(0x021F5220, 0x5678A1B2);
        Ov29Through(kDrawTiles, &DrawGridTiles);
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 56; x++) {
                Put8(Tile(x, y) + kTrRoom, 0xFF);
                Put16(Tile(x, y) + kTrDisplay, kOtherDisplayBits); // nothing revealed yet
            }
        // The view shows the grid; the reveal square of the default radius.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsDisplay1A23D, 0);
        SetMs8(kMsFollowedRangeRule, 0);
    }
    void Area(u32 x0, u32 y0, u32 x1, u32 y1, u32 area) {
        for (u32 y = y0; y <= y1; y++)
            for (u32 x = x0; x <= x1; x++) Put8(Tile(x, y) + kTrRoom, area);
    }
    u32 Rec(u32 area) { return Ms(kMsAreaRecords) + 28 * area; }
    // Display bits above the low byte, which a reveal keeps.
    static constexpr u32 kOtherDisplayBits = 0x0A00;
    std::vector<s32> Box(u32 area) {
        std::vector<s32> out;
        for (u32 f : {kArMinX, kArMinY, kArEndX, kArEndY}) out.push_back(S16(Rec(area) + f));
        for (u32 f : {kArLeft, kArTop, kArRight, kArBottom}) out.push_back(S32(Rec(area) + f));
        return out;
    }
    // The reveal from (x, y), with its whole effect: both reveal bits on
    // each tile of `tiles` (planted unrevealed), the area record's revealed
    // byte where one is marked, nothing else but, for positions off the grid,
    // the cell lookup's copy of the default tile with the bits set on it.
    // The tiles drawn.
    u32 Reveal(u32 x, u32 y, const std::set<std::pair<u32, u32>>& tiles, s32 marked = -1, bool offGrid = false) {
        Put16(kPoint, x);
        Put16(kPoint + 2, y);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(RevealAreaAt_routine, {kPoint});
        std::vector<fentest::ChangedBytes> rows;
        for (const auto& [tx, ty] : tiles)
            rows.push_back(fentest::At16(Tile(tx, ty) + kTrDisplay, kOtherDisplayBits | 3));
        if (marked >= 0) rows.push_back(fentest::At8(Rec(static_cast<u32>(marked)) + kArRevealed, 1));
        if (offGrid) {
            rows.push_back(fentest::ZerosAt(kTileScratch, kTileBytes));
            rows.push_back(fentest::At16(kTileScratch + kTrDisplay, 3));
        }
        watch.ExpectChanges(rows);
        // A display halfword or a revealed byte over the same value shows
        // only its width.
        watch.ExpectFieldWidths([this](u32 a) -> u32 {
            const u32 tiles = Tile(0, 0), records = Ms(kMsAreaRecords);
            if (a >= tiles && a < tiles + 56 * 32 * kTileBytes && (a - tiles) % kTileBytes == kTrDisplay) return 2;
            if (a >= records && a < records + 28 * 32 && (a - records) % 28 == kArRevealed) return 1;
            return 0;
        });
        return static_cast<u32>(CallsTo(kDrawTiles).size());
    }
    // The area records' fields and the count, by width.
    u32 AreaFieldWidth(u32 a) {
        if (a == Ms(kMsAreaCount)) return 1;
        const u32 records = Ms(kMsAreaRecords);
        if (a < records || a >= records + 28 * 32) return 0;
        const u32 at = (a - records) % 28;
        return at < kArMinX       ? 1
               : at < kArEndY + 2 ? (at % 2 == 0 ? 2 : 0)
               : at >= kArLeft    ? (at % 4 == 0 ? 4 : 0)
                                  : 0;
    }
    // The tiles with both reveal bits.
    std::set<std::pair<u32, u32>> Revealed() {
        std::set<std::pair<u32, u32>> out;
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 56; x++)
                if ((Peek16(Tile(x, y) + kTrDisplay) & 3) == 3) out.insert({x, y});
        return out;
    }
    static std::set<std::pair<u32, u32>> Rect(s32 x0, s32 y0, s32 x1, s32 y1) {
        std::set<std::pair<u32, u32>> out;
        for (s32 y = y0; y <= y1; y++)
            for (s32 x = x0; x <= x1; x++)
                if (x >= 0 && y >= 0 && x < 56 && y < 32) out.insert({static_cast<u32>(x), static_cast<u32>(y)});
        return out;
    }
};

TEST_F(AreasTest, BoundingBoxesAndTheCount) {
    Fill(Ms(kMsAreaRecords), 28 * 32, 0x77);
    Area(10, 5, 14, 7, 3);
    Area(0, 31, 0, 31, 0);
    Area(55, 0, 55, 0, 31); // the last record
    Area(54, 0, 54, 0, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(BuildAreaTable_routine, {});
    // Every record's bytes, box and (for the used ones) pixel edges, through
    // the last record; the count; nothing else.
    std::vector<fentest::ChangedBytes> rows = {fentest::At8(Ms(kMsAreaCount), 32)};
    for (u32 a = 0; a < 32; a++) {
        const bool used = a == 0 || a == 3 || a == 31;
        const s32 box[4] = {a == 0    ? 0
                            : a == 3  ? 10
                            : a == 31 ? 55
                                      : 1000,
                            a == 3 ? 5
                            : used ? 0
                                   : 1000,
                            a == 0    ? 55
                            : a == 3  ? 15
                            : a == 31 ? 56
                                      : -1000,
                            a == 0   ? 32
                            : a == 3 ? 8
                            : used   ? 1
                                     : -1000};
        rows = rows + std::vector<fentest::ChangedBytes>{
                          fentest::At8(Rec(a) + kArUsed, used),    fentest::At8(Rec(a) + kArRevealed, 0),
                          fentest::At16(Rec(a) + kArMinX, box[0]), fentest::At16(Rec(a) + kArMinY, box[1]),
                          fentest::At16(Rec(a) + kArEndX, box[2]), fentest::At16(Rec(a) + kArEndY, box[3])};
        if (used)
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At32(Rec(a) + kArLeft, (box[0] - 1) * 24),
                                                             fentest::At32(Rec(a) + kArTop, (box[1] - 1) * 24),
                                                             fentest::At32(Rec(a) + kArRight, (box[2] + 1) * 24),
                                                             fentest::At32(Rec(a) + kArBottom, (box[3] + 1) * 24)};
    }
    watch.ExpectChanges(rows);
    // Bytes, halfwords and words each at its own width: the zero bytes and
    // the box's halfwords over the same values show it no other way.
    watch.ExpectFieldWidths([this](u32 a) { return AreaFieldWidth(a); });
    Area(55, 0, 55, 0, 0);
    Area(54, 0, 54, 0, 0xFF);
    Fill(Ms(kMsAreaRecords), 28 * 32, 0x77);
    Call(BuildAreaTable_routine, {});
    EXPECT_EQ(Ms8(kMsAreaCount), 4u);
    EXPECT_EQ(Box(3), (std::vector<s32>{10, 5, 15, 8, 216, 96, 384, 216}));
    EXPECT_EQ(Box(0), (std::vector<s32>{0, 0, 56, 32, -24, -24, 57 * 24, 33 * 24}));
    for (u32 a : {0u, 3u}) {
        EXPECT_EQ(Peek8(Rec(a) + kArUsed), 1u) << a;
        EXPECT_EQ(Peek8(Rec(a) + kArRevealed), 0u) << a;
    }
    for (u32 a : {1u, 2u, 4u, 31u}) {
        EXPECT_EQ(Peek8(Rec(a) + kArUsed), 0u) << a;
        EXPECT_EQ(Box(a),
                  (std::vector<s32>{1000, 1000, -1000, -1000, 0x77777777, 0x77777777, 0x77777777, 0x77777777}))
            << a << ": the sentinel box, the old pixel edges";
    }
}

TEST_F(AreasTest, NoAreaTiles) {
    Call(BuildAreaTable_routine, {});
    EXPECT_EQ(Ms8(kMsAreaCount), 1u);
    for (u32 a = 0; a < 32; a++) EXPECT_EQ(Peek8(Rec(a) + kArUsed), 0u) << a;
}

TEST_F(AreasTest, AnAreaIsRevealedOnceWithATileAround) {
    Area(10, 5, 14, 7, 3);
    Call(BuildAreaTable_routine, {});
    EXPECT_EQ(Reveal(12, 6, Rect(9, 4, 15, 8), 3), 7u * 5u) << "x 9..15, y 4..8, each drawn";
    EXPECT_EQ(Revealed(), Rect(9, 4, 15, 8));
    EXPECT_EQ(Peek8(Rec(3) + kArRevealed), 1u);
    const auto first = CallsTo(kDrawTiles);
    EXPECT_EQ(std::make_pair(first.front().r0, first.front().r1), std::make_pair(9u, 4u)) << "rows outer";
    EXPECT_EQ(std::make_pair(first[1].r0, first[1].r1), std::make_pair(10u, 4u));
    EXPECT_EQ(Reveal(10, 5, {}), 0u) << "a second time: nothing";
    EXPECT_EQ(Revealed(), Rect(9, 4, 15, 8));
}

TEST_F(AreasTest, TheSquareOutsideAreasOrWithTheSwitch) {
    Area(10, 5, 14, 7, 3);
    Call(BuildAreaTable_routine, {});
    struct Case {
        const char* what;
        u32 x, y, radiusByte, squareSwitch;
        s32 radius;
    } cases[] = {{"no area, radius byte 0", 30, 20, 0, 0, 2},
                 {"no area, radius 3", 30, 20, 3, 0, 3},
                 {"inside an area with the switch", 12, 6, 1, 1, 1},
                 {"the corner", 0, 0, 0, 0, 2},
                 // The position is a pair of signed halfwords: off the grid
                 // below 0 the square still reaches its first columns or
                 // rows; past it by a byte's range it reaches none.
                 {"left of the grid", 0xFFFF, 5, 0, 1, 2},
                 {"above the grid", 12, 0xFFFF, 0, 1, 2},
                 {"right of the grid by a byte", 0x101, 5, 0, 1, 2},
                 {"below the grid by a byte", 12, 0x101, 0, 1, 2}};
    for (const Case& c : cases) {
        for (u32 y = 0; y < 32; y++)
            for (u32 x = 0; x < 56; x++) Put16(Tile(x, y) + kTrDisplay, kOtherDisplayBits);
        SetMs8(kMsDisplay1A23D, c.radiusByte);
        SetMs8(kMsFollowedRangeRule, c.squareSwitch);
        const s32 x = static_cast<s16>(c.x), y = static_cast<s16>(c.y), n = 2 * c.radius + 1;
        const bool offGrid = x - c.radius < 0 || y - c.radius < 0 || x + c.radius >= 56 || y + c.radius >= 32;
        EXPECT_EQ(Reveal(c.x, c.y, Rect(x - c.radius, y - c.radius, x + c.radius, y + c.radius), -1, offGrid),
                  static_cast<u32>(n * n))
            << c.what << ": every position drawn";
        EXPECT_EQ(Revealed(), Rect(x - c.radius, y - c.radius, x + c.radius, y + c.radius)) << c.what;
        EXPECT_EQ(Peek8(Rec(3) + kArRevealed), 0u) << c.what;
    }
    // Without the switch, row 0x106 (its low byte a row of area 3) reads
    // the default tile, of area 0 here, whose box is empty: only that area
    // marked revealed.
    SetMs8(kMsDisplay1A23D, 0);
    SetMs8(kMsFollowedRangeRule, 0);
    EXPECT_EQ(Reveal(12, 0x106, {}, 0), 0u);
}

TEST_F(AreasTest, NothingRevealedWhileTheViewSaysSo) {
    Area(10, 5, 14, 7, 3);
    Call(BuildAreaTable_routine, {});
    SetMs8(kMsDisplay1A23E, 1);
    EXPECT_EQ(Reveal(12, 6, {}), 0u);
    EXPECT_EQ(Reveal(40, 20, {}), 0u);
    EXPECT_TRUE(Revealed().empty());
    EXPECT_EQ(Peek8(Rec(3) + kArRevealed), 0u);
}

TEST_F(AreasTest, DisplayFlagsCleared) {
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 56; x++) {
            Put16(Tile(x, y) + kTrDisplay, 0xFFFF);
            SetFlags(x, y, 0x1234);
        }
    fentest::MemoryWatch watch = WatchMemory();
    Call(ClearTileDisplayFlags_routine, {});
    // Every tile's display halfword up to the last one, and nothing else.
    std::vector<fentest::ChangedBytes> cleared;
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 56; x++) cleared.push_back(fentest::At16(Tile(x, y) + kTrDisplay, 0));
    watch.ExpectChanges(cleared);
}

} // namespace
} // namespace areas_test
