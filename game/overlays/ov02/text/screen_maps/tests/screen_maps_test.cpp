// Map entries and OBJ entries for canvases. The OBJ tests plant size tables
// shaped like the console's OBJ sizes, so that the split tiles every area, and
// check the entries against the real character numbering.
#include <gtest/gtest.h>

#include <set>

#include "game/overlays/ov02/text/character_canvas/tests/canvas_fixture.h"

namespace screen_maps_test {
namespace {
using namespace ov02test;

class Ov2ScreenMapTest : public Ov2CanvasTest {
protected:
    static constexpr u32 kMap = 0x02160000, kEntries = 0x02170000;
    static constexpr u32 kMaskA = 0xFE00FF00, kMaskB = 0x3FFF3FFF;

    void SetUp() override {
        Ov2CanvasTest::SetUp();
        // The largest OBJ of the console's sizes within each (width, height) class.
        static const u8 kSizes[4][4][2] = {{{0, 0}, {1, 0}, {2, 0}, {2, 0}},
                                           {{0, 1}, {1, 1}, {2, 1}, {2, 1}},
                                           {{0, 2}, {1, 2}, {2, 2}, {3, 2}},
                                           {{0, 2}, {1, 2}, {2, 3}, {3, 3}}};
        for (u32 h = 0; h < 4; h++)
            for (u32 w = 0; w < 4; w++)
                nds->ARM9Write16(kSizeTable + h * 8 + w * 2,
                                 static_cast<u16>(kSizes[h][w][0] | kSizes[h][w][1] << 8));
        // Shape and size bits that name the OBJ size they were chosen for.
        for (u32 i = 0; i < 16; i++) Plant32(kShapeTable + 4 * i, (i & 3) << 14 | (i >> 2) << 30);
        Plant32(kArrangeSizeTablePool, kSizeTable);
        Plant32(kArrangeMaskAPool, kMaskA), Plant32(kArrangeMaskBPool, kMaskB);
    }
    u32 Count(u32 w, u32 h) { return Call(Ov2ObjCountForArea_routine, {w, h}).r0; }
};

TEST_F(Ov2ScreenMapTest, MapRectNamesConsecutiveCharacters) {
    Fill(kMap, 0x200, 0xEE);
    MemoryWatch watch = WatchMemory();
    Call(Ov2MapScreenRect_routine, {kMap + 2 * 33, 3, 2, 32}, {0x3FE, 0x15});
    // 3 x 2 entries from (1, 1), palette 5, the characters counting on past 0x3FF.
    std::vector<ChangedBytes> want;
    for (u32 y = 1; y < 3; y++)
        for (u32 x = 1; x < 4; x++)
            want.push_back(At16(kMap + 2 * (y * 32 + x), 0x5000 | (0x3FE + (y - 1) * 3 + (x - 1))));
    watch.ExpectChanges(want);
    MemoryWatch none = WatchMemory();
    Call(Ov2MapScreenRect_routine, {kMap, 0, 2, 32}, {1, 0});
    Call(Ov2MapScreenRect_routine, {kMap, 3, 0, 32}, {1, 0});
    // Negative sizes name nothing either: the counts compare signed.
    Call(Ov2MapScreenRect_routine, {kMap, 0xFFFFFFFF, 2, 32}, {1, 0});
    Call(Ov2MapScreenRect_routine, {kMap, 3, 0xFFFFFFFE, 32}, {1, 0});
    none.ExpectUnchanged();
}

TEST_F(Ov2ScreenMapTest, MapCharsOnNarrowAndWideMaps) {
    Fill(kMap, 0x2000, 0xEE); // not zero: a wider store past a cell shows
    MemoryWatch narrow = WatchMemory();
    Call(Ov2MapScreenChars_routine, {kMap, 2, 2, 5}, {3, 32, 7, 2});
    narrow.ExpectChanges({At16(kMap + 2 * (3 * 32 + 5), 0x2007), At16(kMap + 2 * (3 * 32 + 6), 0x2008),
                          At16(kMap + 2 * (4 * 32 + 5), 0x2009), At16(kMap + 2 * (4 * 32 + 6), 0x200A)});
    // Around the centre of a 64 x 64 map: all four blocks, row by row.
    Fill(kMap, 0x2000, 0xEE);
    MemoryWatch wide = WatchMemory();
    Call(Ov2MapScreenChars_routine, {kMap, 4, 2, 30}, {31, 64, 0x100, 0x1F});
    struct Cell {
        u32 x, y, offset;
    };
    const Cell cells[] = {
        {30, 31, 31 * 64 + 60}, {31, 31, 31 * 64 + 62}, {32, 31, 0x800 + 31 * 64}, {33, 31, 0x800 + 31 * 64 + 2},
        {30, 32, 0x1000 + 60},  {31, 32, 0x1000 + 62},  {32, 32, 0x1800},          {33, 32, 0x1802}};
    std::vector<ChangedBytes> want;
    for (u32 i = 0; i < 8; i++) want.push_back(At16(kMap + cells[i].offset, 0xF000 | (0x100 + i)));
    wide.ExpectChanges(want);
    // From (-1, -1) on a wide map: row and column -1 lie before the map's first block, unclipped.
    MemoryWatch before = WatchMemory();
    Call(Ov2MapScreenChars_routine, {kMap, 2, 2, 0xFFFFFFFF}, {0xFFFFFFFF, 64, 0x100, 0x1F});
    before.ExpectChanges(
        {At16(kMap - 66, 0xF100), At16(kMap - 64, 0xF101), At16(kMap - 2, 0xF102), At16(kMap, 0xF103)});
}

TEST_F(Ov2ScreenMapTest, ObjCountsByHand) {
    struct Case {
        u32 w, h, count;
    };
    for (const Case c : {Case{8, 8, 1}, Case{5, 8, 3}, Case{16, 2, 4}, Case{1, 1, 1}, Case{3, 3, 4}, Case{32, 24, 12},
                         Case{7, 7, 9}})
        EXPECT_EQ(CallChanging(Ov2ObjCountForArea_routine, {c.w, c.h}, {}), c.count) << c.w << "x" << c.h;
}

TEST_F(Ov2ScreenMapTest, ObjArrangementTilesTheAreaInCharacterOrder) {
    const u32 x0 = 200, y0 = 100;
    for (u32 mode : {0u, 1u})
        for (u32 h = 1; h <= 12; h++)
            for (u32 w = 1; w <= 12; w++) {
                Fill(kEntries, 8 * 64, 0xA5);
                // A handful under a watch (the smallest, a ragged one, the largest): each counted entry's
                // two attribute words and third halfword (checked below), never its fourth or the next.
                const bool watched = (w == 1 && h == 1) || (w == 5 && h == 7) || (w == 12 && h == 12);
                const auto arrange = [&] {
                    return Call(Ov2ObjArrangeArea_routine, {kEntries, w, h, x0}, {y0, mode, 0x20, 0}).r0;
                };
                u32 n = 0;
                if (watched) {
                    MemoryWatch watch = WatchMemory();
                    n = arrange();
                    std::vector<ChangedBytes> rows;
                    for (u32 e = 0; e < n; e++) rows.push_back({kEntries + 8 * e, Bytes(kEntries + 8 * e, 6)});
                    watch.ExpectChanges(rows + watch.AsLeftWithin({{0x04000280, 0x040002C0}}));
                } else {
                    n = arrange();
                }
                ASSERT_EQ(n, Count(w, h)) << w << "x" << h;
                EXPECT_EQ(Peek8(kEntries + 8 * n), 0xA5u) << "only the counted entries";
                // The canvas numbering of the same area, with the same OBJ sizes.
                Canvas(w, h, 4, true, 0);
                Call(Ov2CanvasInitObj1D_routine, {kCanvas, kArea, w, h}, {4});
                std::set<std::pair<u32, u32>> covered;
                for (u32 e = 0; e < n; e++) {
                    const u32 word = Peek32(kEntries + 8 * e), attr2 = Peek16(kEntries + 8 * e + 4);
                    const u32 lw = word >> 14 & 3, lh = word >> 30, ex = word >> 16 & 0x1FF, ey = word & 0xFF;
                    SCOPED_TRACE(testing::Message() << w << "x" << h << " entry " << e);
                    EXPECT_EQ(word & kMaskA & kMaskB & ~0x2000u, 0xA5A5A5A5 & kMaskA & kMaskB & ~0x2000u);
                    EXPECT_EQ(word >> 13 & 1, mode);
                    EXPECT_EQ(attr2 & 0xFC00, 0xA400u) << "bits 10-15 kept";
                    EXPECT_EQ(Peek16(kEntries + 8 * e + 6), 0xA5A5u);
                    const u32 cx = (ex - x0) / 8, cy = (ey - y0) / 8;
                    EXPECT_EQ(attr2 & 0x3FF, 0x20 + CharNumber(cx, cy) * (mode + 1)) << "first character";
                    for (u32 j = 0; j < (1u << lh); j++)
                        for (u32 i = 0; i < (1u << lw); i++) EXPECT_TRUE(covered.insert({cx + i, cy + j}).second);
                }
                EXPECT_EQ(covered.size(), w * h) << w << "x" << h;
                if (!covered.empty()) {
                    EXPECT_LT(covered.rbegin()->first, w);
                }
            }
}

TEST_F(Ov2ScreenMapTest, ObjNamesStepByTheShift) {
    // 256 colours, shift 1: names count in pairs of characters' halves.
    const u32 n = Call(Ov2ObjArrangeArea_routine, {kEntries, 12, 8, 0}, {0, 1, 0, 1}).r0;
    ASSERT_EQ(n, 2u); // an 8x8 OBJ and a 4x8 strip
    EXPECT_EQ(Peek16(kEntries + 4) & 0x3FF, 0u);
    EXPECT_EQ(Peek16(kEntries + 12) & 0x3FF, 64u) << "64 characters of 2 units, shifted by 1";
}

} // namespace
} // namespace screen_maps_test
