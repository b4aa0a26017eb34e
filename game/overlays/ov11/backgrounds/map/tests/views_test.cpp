// Map views against hand-worked tables: the view modes with their planes,
// wrap flags, limits and redraw cells; positions in pixels, tiles, metatiles
// and scroll values; clamping and wrapping; the extent and attribute queries.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace views_test {
namespace {

using namespace maptest;

constexpr u32 kDefaultRecord = 0x02180000;
constexpr s32 kDefaultX = 48, kDefaultY = 72;
constexpr u32 kAttr = 0x02200000;
// The redraw cells of the mode setter and the routine address planted in each.
enum Cell : u32 {
    None = 0x022EE8AC,
    Kept = 0x022EE8B0,
    PlainTwo = 0x022EE8B8,
    Wrap = 0x022EE8BC,
    One = 0x022EE8C0,
    TwoWrap = 0x022EE8C4,
    Two = 0x022EE8C8,
    Unchanged = 0
};
u32 RoutineIn(u32 cell) { return 0x02300000 + (cell & 0xFF); }

class ViewsTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        for (u32 cell : {None, Kept, PlainTwo, Wrap, One, TwoWrap, Two}) Plant32(cell, RoutineIn(cell));
        Plant32(0x022EE8B4, kDefaultRecord);
        Plant32(kDefaultRecord + 36, kDefaultX);
        Plant32(kDefaultRecord + 40, kDefaultY);
    }
    u32 View(u32 i) { return kLayer + kLayerView0 + i * kViewSize; }
    // A loaded 144 x 160 tile map (sizes past 0x7F: bytes are unsigned) of
    // `planes` planes with buffers for both; every other byte poisoned.
    void MakeLayer(u32 kind, u32 planes) {
        Poison(kLayer, 0x300);
        Put16(kLayer + kLayerKind, kind);
        Put16(kLayer + kLayerPlaneCount, planes);
        Put8(kLayer + kLayerWidth, 0x90);
        Put8(kLayer + kLayerHeight, 0xA0);
        Put8(kLayer + kLayerGridColumns, 0x8E);
        Put8(kLayer + kLayerGridRows, 0x8A);
        for (u32 p = 0; p < 2; p++) {
            Plant32(kLayer + kLayerMetatiles + 4 * p, 0x02210000 + p);
            Plant32(kLayer + kLayerGrids + 4 * p, 0x02220000 + p);
            Plant32(kLayer + kLayerCells + 4 * p, 0x02230000 + p);
        }
        Plant32(View(0) + kViewRedraw, 0xDEAD0);
        Plant32(View(1) + kViewRedraw, 0xDEAD1);
    }
    // The fields MapViewInit and MapViewSetPosition give view i of the layer
    // MakeLayer made (metatile map, both at the default position); `redraw`
    // 0 leaves the redraw word out (it must keep its value).
    std::vector<ChangedBytes> ViewFields(u32 i, u32 first, u32 planes, u32 wrap, u32 redraw, s32 x = kDefaultX,
                                         s32 y = kDefaultY) {
        const u32 v = View(i);
        std::vector<ChangedBytes> out = {
            At16(v + kViewKind, 1),
            At16(v + kViewFirst, first),
            At16(v + kViewPlanes, planes),
            At8(v + kViewWrap, wrap),
            At32(v + kViewColumns, 0x8E),
            At32(v + kViewRows, 0x8A),
            At32(v + kViewLimitX, wrap ? 0x90 * 8 : 0x90 * 8 - 256),
            At32(v + kViewLimitY, wrap ? 0xA0 * 8 : 0xA0 * 8 - 192),
            At32(v + kViewX, static_cast<u32>(x)),
            At32(v + kViewY, static_cast<u32>(y)),
            At32(v + kViewTileX, static_cast<u32>(x / 8)),
            At32(v + kViewTileY, static_cast<u32>(y / 8)),
            At32(v + kViewMetaX, static_cast<u32>(x / 24)),
            At32(v + kViewMetaY, static_cast<u32>(y / 24)),
            At32(v + kViewScrollX, static_cast<u32>(x % 24 + 16)),
            At32(v + kViewScrollY, static_cast<u32>(y % 24)),
        };
        if (redraw != 0) out.push_back(At32(v + kViewRedraw, redraw));
        for (u32 j = 0; j < 2; j++) {
            const u32 plane = first + j;
            const bool drawn = j < planes;
            out.push_back(At32(v + kViewMetatiles + 4 * j, drawn ? 0x02210000 + plane : 0));
            out.push_back(At32(v + kViewGrids + 4 * j, drawn ? 0x02220000 + plane : 0));
            out.push_back(At32(v + kViewCells + 4 * j, drawn ? 0x02230000 + plane : 0));
        }
        return out;
    }
};

TEST_F(ViewsTest, ViewModesSetPlanesWrapLimitsRoutinesAndPositions) {
    struct Case {
        s32 mode;
        u32 planes, count, planes0, wrap0;
        Cell cell0;
        u32 planes1, wrap1;
        Cell cell1;
    };
    // clang-format off
    const Case cases[] = {
        {0, 2, 0, 0, 0, None, 0, 0, Unchanged},
        {1, 2, 1, 2, 0, Two, 0, 0, Unchanged},
        {1, 1, 1, 1, 0, One, 0, 0, Unchanged},
        {2, 2, 1, 2, 1, TwoWrap, 0, 0, Unchanged},
        {2, 1, 1, 1, 1, Wrap, 0, 0, Unchanged},
        {4, 2, 2, 1, 0, One, 1, 0, One},
        {5, 2, 2, 1, 0, One, 1, 1, Wrap},
        {5, 1, 2, 1, 0, One, 0, 1, Wrap},
        {6, 2, 2, 1, 1, Wrap, 1, 1, Wrap},
        {7, 2, 1, 2, 0, Two, 0, 0, Unchanged},
        {-1, 1, 1, 1, 0, One, 0, 0, Unchanged},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.planes << " planes");
        MakeLayer(1, c.planes);
        MemoryWatch diff = WatchMemory();
        Call(MapLayerSetViewMode_routine, {kLayer, static_cast<u32>(c.mode)});
        std::vector<ChangedBytes> want = {At32(kLayer + kLayerViewCount, c.count)};
        const u32 planes[2] = {c.planes0, c.planes1}, wraps[2] = {c.wrap0, c.wrap1};
        const Cell cells[2] = {c.cell0, c.cell1};
        for (u32 i = 0; i < 2; i++) {
            const std::vector<ChangedBytes> view = ViewFields(i, i < c.count ? i : 0, planes[i], wraps[i],
                                                              cells[i] == Unchanged ? 0 : RoutineIn(cells[i]));
            want.insert(want.end(), view.begin(), view.end());
            want.push_back(At32(kLayer + kLayerViewPos + 8 * i, kDefaultX));
            want.push_back(At32(kLayer + kLayerViewPos + 8 * i + 4, kDefaultY));
        }
        diff.ExpectChanges(want);
    }
}

// Mode 3 keeps the layer's position for view 0; plain maps take the plain cells.
TEST_F(ViewsTest, KeptPositionAndPlainMaps) {
    MakeLayer(1, 2);
    Plant32(kLayer + kLayerViewPos, 100);
    Plant32(kLayer + kLayerViewPos + 4, 60);
    MemoryWatch diff = WatchMemory();
    Call(MapLayerSetViewMode_routine, {kLayer, 3});
    // View 1 unused but set up over position 0 too; only its own position takes the default.
    diff.ExpectChanges(std::vector<ChangedBytes>{At32(kLayer + kLayerViewCount, 1)} +
                       ViewFields(0, 0, 2, 0, RoutineIn(Kept), 100, 60) + ViewFields(1, 0, 0, 0, 0, 100, 60) +
                       std::vector<ChangedBytes>{At32(kLayer + kLayerViewPos + 8, kDefaultX),
                                                 At32(kLayer + kLayerViewPos + 12, kDefaultY)});

    for (u32 planes : {1u, 2u}) {
        MakeLayer(0, planes);
        Call(MapLayerSetViewMode_routine, {kLayer, 1});
        EXPECT_EQ(Peek32(View(0) + kViewRedraw), RoutineIn(planes == 2 ? PlainTwo : Kept)) << planes;
        EXPECT_EQ(PeekS32(View(0) + kViewScrollX), 0);
    }
}

TEST_F(ViewsTest, PositionsRoundTowardZeroAndScrollByTheRemainder) {
    struct Case {
        s32 x, y, tileX, tileY, metaX, metaY, scrollX, scrollY;
    };
    // clang-format off
    const Case cases[] = {
        {-1, -1, 0, 0, 0, 0, 15, -1},
        {100, 50, 12, 6, 4, 2, 20, 2},
        {-50, -30, -6, -3, -2, -1, 14, -6},
        {INT32_MAX, INT32_MIN, 268435455, -268435456, 89478485, -89478485, 23, -8},
    };
    // clang-format on
    const u32 v = View(0), pair = 0x02120000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Plant32(pair, static_cast<u32>(c.x));
        Plant32(pair + 4, static_cast<u32>(c.y));
        // Kind 2 is neither map kind: it keeps its metatile and scroll fields.
        for (u32 kind : {0u, 1u, 2u, 0xFFFFu}) {
            SCOPED_TRACE(kind);
            Poison(v, kViewSize);
            Put16(v + kViewKind, kind);
            MemoryWatch diff = WatchMemory();
            Call(MapViewSetPosition_routine, {v, pair});
            std::vector<ChangedBytes> want = {At32(v + kViewX, c.x), At32(v + kViewY, c.y),
                                              At32(v + kViewTileX, c.tileX), At32(v + kViewTileY, c.tileY)};
            if (kind == 0 || kind == 1) {
                const bool meta = kind == 1;
                want.push_back(At32(v + kViewMetaX, meta ? c.metaX : 0));
                want.push_back(At32(v + kViewMetaY, meta ? c.metaY : 0));
                want.push_back(At32(v + kViewScrollX, meta ? c.scrollX : 0));
                want.push_back(At32(v + kViewScrollY, meta ? c.scrollY : 0));
            }
            diff.ExpectChanges(want);
        }
    }
}

TEST_F(ViewsTest, ClampPinsOrWrapsWithTheViewsLimits) {
    struct Case {
        s32 limitX, limitY;
        u8 wrap;
        s32 x, y, wantX, wantY;
    };
    // clang-format off
    const Case cases[] = {
        {64, 48, 0, 64, 48, 63, 47},
        {64, 48, 0, 100, -1, 63, 0},
        {64, 48, 0, -5, 10, 0, 10},
        {320, 240, 1, -5, -245, 315, 235},
        {320, 240, 1, 650, 240, 10, 0},
        {320, 240, 1, 319, 0, 319, 0},
        {0, -96, 0, 5, -5, 0, 0},
        {-96, 0, 0, -5, 1000, 0, 0},
    };
    // clang-format on
    const u32 pair = 0x02120000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " wrap " << int(c.wrap));
        Plant32(View(1) + kViewLimitX, static_cast<u32>(c.limitX));
        Plant32(View(1) + kViewLimitY, static_cast<u32>(c.limitY));
        Put8(View(1) + kViewWrap, c.wrap);
        Plant32(pair, static_cast<u32>(c.x));
        Plant32(pair + 4, static_cast<u32>(c.y));
        // View 0 holds other limits and the other wrap flag: only view 1's count.
        Plant32(View(0) + kViewLimitX, 10);
        Plant32(View(0) + kViewLimitY, 10);
        Put8(View(0) + kViewWrap, c.wrap ^ 1);
        MemoryWatch diff = WatchMemory();
        Call(MapLayerClampViewPos_routine, {kLayer, 1, pair});
        diff.ExpectChanges({At32(pair, c.wantX), At32(pair + 4, c.wantY)});
    }
}

// Every moved view is clamped with view 1's limits, not its own.
TEST_F(ViewsTest, MoveViewsClampsEachViewWithViewOnesLimits) {
    constexpr u32 kSource = 0x02110000, kStep = 0x02120000;
    for (u32 count : {2u, 1u, 0u}) {
        SCOPED_TRACE(count);
        Poison(kLayer, 0x300);
        Put8(View(1) + kViewWrap, 0);
        Plant32(kLayer + kLayerViewCount, count);
        Plant32(View(0) + kViewLimitX, 1000);
        Plant32(View(0) + kViewLimitY, 1000);
        Plant32(View(1) + kViewLimitX, 64);
        Plant32(View(1) + kViewLimitY, 48);
        Plant32(kLayer + kLayerViewPos + 8, 0x777);
        Plant32(kSource + kLayerViewPos, 60);
        Plant32(kSource + kLayerViewPos + 4, 40);
        Plant32(kSource + kLayerViewPos + 8, 10);
        Plant32(kSource + kLayerViewPos + 12, static_cast<u32>(-20));
        Plant32(kStep, 10);
        Plant32(kStep + 4, 5);
        MemoryWatch diff = WatchMemory();
        Call(MapLayerMoveViews_routine, {kLayer, kSource, kStep});
        std::vector<ChangedBytes> want;
        if (count >= 1) want = {At32(kLayer + kLayerViewPos, 63), At32(kLayer + kLayerViewPos + 4, 45)};
        if (count == 2)
            want.push_back(At32(kLayer + kLayerViewPos + 8, 20)),
                want.push_back(At32(kLayer + kLayerViewPos + 12, 0));
        diff.ExpectChanges(want);
    }
    // Whole words: a position past a halfword plus a step below 0 lands inside the limits, where either half
    // alone would lie outside them.
    Plant32(kLayer + kLayerViewCount, 1);
    Plant32(kSource + kLayerViewPos, 0x10020), Plant32(kSource + kLayerViewPos + 4, 0x20014);
    Plant32(kStep, 0xFFFF0010), Plant32(kStep + 4, 0xFFFE0004);
    MemoryWatch diff = WatchMemory();
    Call(MapLayerMoveViews_routine, {kLayer, kSource, kStep});
    diff.ExpectChanges({At32(kLayer + kLayerViewPos, 0x30), At32(kLayer + kLayerViewPos + 4, 0x18)});
}

TEST_F(ViewsTest, SetViewPosAndExtentStoreTheirPairs) {
    const u32 pair = 0x02120000, lo = 0x02120010, hi = 0x02120018;
    Poison(kLayer, 0x300);
    Plant32(pair, static_cast<u32>(-7));
    Plant32(pair + 4, 900);
    {
        MemoryWatch diff = WatchMemory();
        Call(MapLayerSetViewPos_routine, {kLayer, 1, pair});
        diff.ExpectChanges(
            {At32(kLayer + kLayerViewPos + 8, static_cast<u32>(-7)), At32(kLayer + kLayerViewPos + 12, 900)});
    }
    // Width and height are bytes: 255 is not -1, 0x90 not -0x70.
    Put8(kLayer + kLayerWidth, 0x90);
    Put8(kLayer + kLayerHeight, 255);
    Poison(lo, 16);
    MemoryWatch diff = WatchMemory();
    Call(Ov11LayerCellPair_routine, {kLayer, lo, hi});
    diff.ExpectChanges({At32(lo, 0), At32(lo + 4, 0), At32(hi, 0x90u * 2048), At32(hi + 4, 255u * 2048)});
}

TEST_F(ViewsTest, AttributeRectangleNeedsEveryMaskBitInEveryCell) {
    Fill(kAttr, 0x1800, 0x03);
    Put8(kAttr + 0x405 + 3 * 256 + 5, 0x01); // cell (5, 3) lacks bit 1
    struct Case {
        u32 attr, mask;
        s32 x, y, w, h;
        u32 want;
    };
    // clang-format off
    const Case cases[] = {
        {kAttr, 3, 0, 0, 5, 3, 1},
        {kAttr, 3, 4, 2, 2, 2, 0},
        {kAttr, 3, 5, 3, 1, 1, 0},
        {kAttr, 1, 4, 2, 2, 2, 1},
        {kAttr, 0x103, 0, 0, 1, 1, 0},
        {kAttr, 3, 5, 3, 0, 4, 1},
        {kAttr, 3, 5, 3, 4, -1, 1},
        {0, 0, 0, 0, 0, 0, 0},
    };
    // clang-format on
    const u32 pos = 0x02120000, size = 0x02120008;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " mask " << c.mask);
        Plant32(kLayer + kLayerAttr, c.attr);
        Plant32(pos, static_cast<u32>(c.x));
        Plant32(pos + 4, static_cast<u32>(c.y));
        Plant32(size, static_cast<u32>(c.w));
        Plant32(size + 4, static_cast<u32>(c.h));
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(MapLayerAttrRectTest_routine, {kLayer, c.mask, pos, size}).r0, c.want);
        diff.ExpectUnchanged();
    }
}

} // namespace
} // namespace views_test
