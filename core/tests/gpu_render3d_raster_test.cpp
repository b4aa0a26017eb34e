// The rasteriser: edge slopes, fill rules, wireframe, depth tests,
// translucency and polygon IDs, shadow volumes and anti-aliasing coverage.
#include <gtest/gtest.h>

#include <functional>

#include "core/tests/gpu_render3d_fixture.h"

namespace Tessarin {
namespace gpu_render3d_raster_test {
namespace {

using testing::Alpha;
using testing::kOpaque;
using testing::PolygonId;
using testing::Vtx;

class Render3dRaster : public testing::Render3dTest {};

TEST_F(Render3dRaster, EdgeIncrements) {
    struct Case {
        s32 x0, y0, x1, y1;
        s32 increment;
        bool xMajor, negative;
    };
    // clang-format off
    const Case cases[] = {
        {10, 0, 20, 10, 0x40000, false, false},          // exact diagonal
        {10, 0, 20, 3, (0x40000 / 3) * 10, true, false},  // divide first, then scale
        {20, 0, 10, 3, (0x40000 / 3) * 10, true, true},
        {5, 0, 5, 40, 0, false, false},                   // vertical
        {0, 4, 1, 4, 0, false, false},                    // flat: no steps
        {0, 0, 1, 1, 0x40000, false, false},              // a one-pixel step is no exact diagonal
        {0, 0, 3, 8, (0x40000 / 8) * 3, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        EdgeStepper e;
        SoftRender3dSlopeSetup(e, c.x0, c.x1, c.y0, c.y1, 0x8000, 0x8000, c.y0, false);
        EXPECT_EQ(e.Increment, c.increment);
        EXPECT_EQ(e.XMajor, c.xMajor);
        EXPECT_EQ(e.Negative, c.negative);
    }
}

// Each case gives, per line, the half-open run of columns the polygon owns.
struct FillCase {
    const char* name;
    std::vector<Vtx> vertices;
    u32 disp3dcnt;
    s32 yTop, yBottom;
    std::function<std::pair<s32, s32>(s32)> columns;
};

TEST_F(Render3dRaster, SingleTriangleCoversExactlyItsFillRulePixels) {
    // Left edge (40,10)-(24,42): half a pixel per line leftwards; a leftward
    // y-major edge starts one column left of its top vertex. Right edge
    // (40,10)-(72,42): an exact diagonal, one column per line.
    auto leftX = [](s32 y) { return std::max(24, 39 - (y - 10) / 2); };
    auto rightX = [](s32 y) { return std::min(71, 40 + (y - 10)); };
    const std::vector<Vtx> triangle = {{40, 10}, {24, 42}, {72, 42}};
    // clang-format off
    const FillCase cases[] = {
        // An opaque polygon owns its left edge pixels but leaves its y-major
        // right edge to the neighbour.
        {"opaque", triangle, 0, 10, 42, [&](s32 y) { return std::make_pair(leftX(y), rightX(y)); }},
        // Edge marking needs every edge pixel, so the right edge is drawn too.
        {"edge marking", triangle, 1u << 5, 10, 42, [&](s32 y) { return std::make_pair(leftX(y), rightX(y) + 1); }},
        {"vertical edges", {{50, 20}, {50, 30}, {100, 30}, {100, 20}}, 0, 20, 30,
         [](s32) { return std::make_pair(50, 100); }},
        {"both edges at one column", {{80, 20}, {80, 30}, {80, 30}, {80, 20}}, 0, 20, 30,
         [](s32) { return std::make_pair(80, 81); }},
        {"wider than the screen", {{-50, 5}, {-50, 9}, {400, 9}, {400, 5}}, 0, 5, 9,
         [](s32) { return std::make_pair(0, 256); }},
        {"wholly off screen", {{300, 5}, {300, 9}, {340, 9}, {340, 5}}, 0, 5, 9, [](s32) { return std::make_pair(0, 0); }},
        {"one line", {{30, 50}, {10, 50}, {20, 50}}, 0, 50, 51, [](s32) { return std::make_pair(10, 30); }},
    };
    // clang-format on
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        engine().render_disp3dcnt = c.disp3dcnt;
        Add(c.vertices, kOpaque);
        Render();
        for (s32 y = 0; y < 192; y++) {
            auto [from, to] = (y >= c.yTop && y < c.yBottom) ? c.columns(y) : std::make_pair(0, 0);
            for (s32 x = 0; x < 256; x++) {
                bool covered = x >= from && x < to;
                ASSERT_EQ(AlphaOf(Pixel(x, y)) == 31, covered) << "x " << x << " y " << y;
            }
        }
    }
}

TEST_F(Render3dRaster, WireframeDrawsOnlyEdgesBetweenTopAndBottom) {
    Add({{20, 10}, {20, 30}, {60, 30}, {60, 10}}, 0); // alpha 0
    Render();
    for (s32 y = 10; y < 30; y++) {
        bool edgeLine = y == 10 || y == 29;
        for (s32 x = 20; x < 60; x++) {
            bool expected = edgeLine || x == 20 || x == 59;
            ASSERT_EQ(Pixel(x, y) != 0, expected) << x << "," << y;
        }
    }
    EXPECT_EQ(AlphaOf(Pixel(20, 15)), 31u); // wireframe pixels are opaque
}

TEST_F(Render3dRaster, DepthTestOrder) {
    const u16 red = 0x001F, blue = 0x7C00;
    struct Case {
        const char* name;
        s32 firstDepth, secondDepth;
        bool secondFrontFacing, firstFrontFacing;
        u32 secondAttr;
        bool wbuffer;
        u16 expected;
    };
    const Case cases[] = {
        {"nearer drawn second wins", 0x500000, 0x300000, true, true, 0, false, blue},
        {"farther drawn second loses", 0x300000, 0x500000, true, true, 0, false, red},
        {"equal depth over front-facing fails", 0x400000, 0x400000, true, true, 0, false, red},
        {"equal depth, front over back-facing passes", 0x400000, 0x400000, true, false, 0, false, blue},
        {"equal depth, back over back-facing fails", 0x400000, 0x400000, false, false, 0, false, red},
        {"depth equal within 0x200 (Z)", 0x400000, 0x400200, true, true, 1u << 14, false, blue},
        {"depth equal beyond 0x200 (Z)", 0x400000, 0x400201, true, true, 1u << 14, false, red},
        {"depth equal within 0xFF (W)", 0x4000, 0x40FF, true, true, 1u << 14, true, blue},
        {"depth equal beyond 0xFF (W)", 0x4000, 0x4100, true, true, 1u << 14, true, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Gpu3dPolygon& a = Rect(10, 10, 50, 50, kOpaque, red, c.firstDepth);
        a.front_facing = c.firstFrontFacing;
        Gpu3dPolygon& b = Rect(20, 20, 60, 60, kOpaque | c.secondAttr, blue, c.secondDepth);
        b.front_facing = c.secondFrontFacing;
        a.w_buffered = b.w_buffered = c.wbuffer;
        Render();
        EXPECT_EQ(Pixel(30, 30) & 0x3F3F3F, Colour15To3d(c.expected));
        EXPECT_EQ(Pixel(15, 15) & 0x3F3F3F, Colour15To3d(red));
        // The equal test fails over the far clear plane; the less test passes.
        EXPECT_EQ(Pixel(55, 55) & 0x3F3F3F, c.secondAttr ? 0 : Colour15To3d(blue));
    }
}

TEST_F(Render3dRaster, DepthInterpolatesAcrossSpansAndEdges) {
    // Z grows linearly left to right and top to bottom.
    Add({{0, 0, 0x100000}, {0, 64, 0x300000}, {128, 64, 0x500000}, {128, 0, 0x300000}}, kOpaque);
    Render();
    EXPECT_EQ(Depth(0, 0), 0x100000u);
    for (auto [x, y] : {std::pair{64, 0}, {0, 32}, {64, 32}, {100, 50}}) {
        double exact = 0x100000 + 0x200000 * (x / 128.0) + 0x200000 * (y / 64.0);
        EXPECT_NEAR(double(Depth(x, y)), exact, 0x1000) << x << "," << y;
    }
}

TEST_F(Render3dRaster, PerspectiveCorrectAlongASpan) {
    // The far (right) end has four times the W: the midpoint of the screen span
    // lies a fifth of the way along the value range.
    Add({{0, 0, 0x400000, 0x1000, 0},
         {0, 8, 0x400000, 0x1000, 0},
         {200, 8, 0x400000, 0x4000, 0x1F},
         {200, 0, 0x400000, 0x4000, 0x1F}},
        kOpaque);
    Render();
    // Red goes from 0 to 511 (63 after the shift); at x' = 100 the weight is
    // (100 * 0x1000 << 8) / (0x1000 * 100 + 0x4000 * 100) = 51.
    u32 expected = (511 * 51 >> 8) >> 3;
    EXPECT_EQ(Pixel(100, 4) & 0x3F, expected);
}

TEST_F(Render3dRaster, TranslucentOverOpaque) {
    const u16 red = 0x001F, blue = 0x7C00;
    struct Case {
        const char* name;
        u32 disp3dcnt;
        u32 expectedR, expectedB;
    };
    // Blue at alpha 15 over red: (c * 16 + plane * 16) >> 5 per channel.
    const Case cases[] = {
        {"blended", 1u << 3, (0 * 16 + 63 * 16) >> 5, (63 * 16 + 0 * 16) >> 5},
        {"without alpha blending the colour replaces", 0, 0, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        engine().render_disp3dcnt = c.disp3dcnt;
        Rect(10, 10, 50, 50, kOpaque | PolygonId(1), red, 0x500000);
        Rect(20, 20, 60, 60, Alpha(15) | PolygonId(2), blue, 0x300000);
        Render();
        u32 p = Pixel(30, 30);
        EXPECT_EQ(p & 0x3F, c.expectedR);
        EXPECT_EQ((p >> 16) & 0x3F, c.expectedB);
        EXPECT_EQ(AlphaOf(p), 31u);                               // the larger alpha stays
        EXPECT_EQ(Attr(30, 30) & 0x7F0000, 0x420000u);            // translucent ID 2
        EXPECT_EQ(Attr(30, 30) >> 24, 1u);                        // opaque ID kept
        EXPECT_EQ(Depth(30, 30), 0x500000u);                      // no depth update without bit 11
        EXPECT_EQ(Pixel(55, 55), Colour15To3d(blue) | 15u << 24); // over the clear plane: unchanged
    }
}

TEST_F(Render3dRaster, TranslucentIdBlendsOncePerPixel) {
    engine().render_disp3dcnt = 1u << 3;
    Rect(0, 0, 40, 40, kOpaque, 0x001F, 0x600000);
    Rect(0, 0, 40, 40, Alpha(15) | PolygonId(5) | (1u << 11), 0x7C00, 0x500000);
    Rect(0, 0, 40, 40, Alpha(15) | PolygonId(5), 0x7C00, 0x400000);  // same ID: skipped
    Rect(20, 0, 40, 40, Alpha(15) | PolygonId(6), 0x7C00, 0x400000); // another ID blends again
    Render();
    u32 once = Pixel(10, 10), twice = Pixel(30, 10);
    EXPECT_EQ(once & 0x3F, 31u);
    EXPECT_EQ((once >> 16) & 0x3F, 31u);
    EXPECT_EQ(twice & 0x3F, (0 * 16 + 31 * 16) >> 5);
    EXPECT_EQ(Depth(10, 10), 0x500000u); // bit 11 wrote the depth
}

TEST_F(Render3dRaster, ShadowVolumes) {
    const u16 red = 0x001F, grey = 0x4210;
    const u32 shadowMode = 3u << 4;
    engine().render_disp3dcnt = 1u << 3;
    Rect(0, 0, 100, 20, kOpaque | PolygonId(1), red, 0x300000);   // floor with ID 1
    Rect(100, 0, 200, 20, kOpaque | PolygonId(2), red, 0x300000); // floor with ID 2
    // The mask (ID 0) lies behind the floor over x 50-149: the stencil marks
    // where the floor is in front of it.
    Rect(50, 0, 150, 20, shadowMode | Alpha(15), grey, 0x500000);
    Rect(0, 0, 200, 20, shadowMode | Alpha(15) | PolygonId(2), grey, 0x100000);
    Render();
    u32 shaded = Colour15To3d(red) & 0x3F;
    EXPECT_EQ(Pixel(10, 10) & 0x3F, shaded);  // no stencil mark: unchanged
    EXPECT_NE(Pixel(75, 10) & 0x3F, shaded);  // marked, other ID: shadowed
    EXPECT_EQ(Pixel(120, 10) & 0x3F, shaded); // marked but same ID as the shadow
    EXPECT_EQ(Pixel(175, 10) & 0x3F, shaded);
    EXPECT_EQ(Pixel(75, 10) & 0x3F, (33u * 16 + 63 * 16) >> 5); // grey 33 at alpha 15 over red 63
}

TEST_F(Render3dRaster, AntiAliasedEdgesMixWithThePixelTheyCovered) {
    const u16 red = 0x001F, blue = 0x7C00;
    engine().render_disp3dcnt = 1u << 4;
    Rect(0, 0, 256, 192, kOpaque | PolygonId(1), red, 0x600000);
    // Steep edges on both sides: coverage comes from each line's x fraction.
    Add({{100, 10, 0x300000, 0x8000, blue}, {70, 90, 0x300000, 0x8000, blue}, {150, 90, 0x300000, 0x8000, blue}},
        kOpaque | PolygonId(2));
    Render();
    u32 partial = 0;
    for (s32 y = 11; y < 89; y++) {
        for (s32 x = 60; x < 160; x++) {
            u32 a = Attr(x, y);
            if ((a >> 24) != 2) continue;
            if (!(a & 3)) {
                ASSERT_EQ(Pixel(x, y) & 0x3F3F3F, Colour15To3d(blue)) << x << "," << y;
                ASSERT_EQ(a & 0x1F00, 0u); // inner middle pixels carry no coverage
                continue;
            }
            u32 k = (a >> 8) & 31;
            ASSERT_EQ(Pixel(x, y, 1) & 0x3F3F3F, Colour15To3d(red)) << x << "," << y; // pushed down
            if (k == 31) continue;
            partial++;
            u32 expectedR = k == 0 ? 63 : (63 * (31 - k)) >> 5;
            u32 expectedB = k == 0 ? 0 : (63 * (k + 1)) >> 5;
            ASSERT_EQ(Pixel(x, y) & 0x3F, expectedR) << x << "," << y << " k " << k;
            ASSERT_EQ((Pixel(x, y) >> 16) & 0x3F, expectedB) << x << "," << y << " k " << k;
        }
    }
    EXPECT_GT(partial, 40u);
}

TEST_F(Render3dRaster, XMajorRunsFadeTowardsTheOutside) {
    engine().render_disp3dcnt = 1u << 4;
    Rect(0, 0, 256, 192, kOpaque | PolygonId(1), 0x001F, 0x600000);
    // Shallow edges: each line's edge run spans several pixels.
    Add({{60, 100, 0x300000}, {20, 110, 0x300000}, {200, 110, 0x300000}}, kOpaque | PolygonId(3));
    Render();
    for (s32 y = 101; y < 109; y++) {
        s32 lastLeft = -1, lastRight = 32, leftPixels = 0, rightPixels = 0;
        for (s32 x = 0; x < 256; x++) {
            u32 a = Attr(x, y);
            if ((a >> 24) != 3) continue;
            s32 k = s32((a >> 8) & 31);
            if (a & kAttrEdgeLeft) {
                EXPECT_GE(k, lastLeft) << x << "," << y; // rising into the polygon
                lastLeft = k;
                leftPixels++;
            } else if (a & kAttrEdgeRight) {
                EXPECT_LE(k, lastRight) << x << "," << y; // falling out of it
                lastRight = k;
                rightPixels++;
            }
        }
        EXPECT_EQ(leftPixels, 4) << y;   // 40 pixels over 10 lines
        EXPECT_EQ(rightPixels, 14) << y; // 140 pixels over 10 lines
    }
}

TEST_F(Render3dRaster, SwappedLinesGiveTheirVerticalRunsNoCoverage) {
    // A back-facing rectangle walks its edges the other way round, so every
    // line is swapped: its vertical runs get coverage 0 and the final pass
    // shows the pixel they covered.
    const u16 red = 0x001F, blue = 0x7C00;
    engine().render_disp3dcnt = 1u << 4;
    Rect(0, 0, 256, 192, kOpaque | PolygonId(1), red, 0x600000);
    Rect(10, 10, 50, 50, kOpaque | PolygonId(2), blue, 0x300000).front_facing = false;
    Render();
    for (s32 y = 11; y < 49; y++) {
        EXPECT_EQ((Attr(9, y) >> 8) & 31, 0u) << y;
        EXPECT_EQ((Attr(50, y) >> 8) & 31, 0u) << y;
        EXPECT_EQ(Pixel(9, y) & 0x3F3F3F, Colour15To3d(red)) << y;
        EXPECT_EQ(Pixel(50, y) & 0x3F3F3F, Colour15To3d(red)) << y;
        EXPECT_EQ(Pixel(10, y) & 0x3F3F3F, Colour15To3d(blue)) << y;
        EXPECT_EQ(Pixel(49, y) & 0x3F3F3F, Colour15To3d(blue)) << y;
    }
}

} // namespace
} // namespace gpu_render3d_raster_test
} // namespace Tessarin
