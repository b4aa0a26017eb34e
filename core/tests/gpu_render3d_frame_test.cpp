// Whole frames: clearing, fog, edge marking, the anti-aliasing pass, line
// hand-out with scrolling, the widescreen side passes and the render thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/tests/gpu_render3d_fixture.h"

namespace Tessarin {
namespace gpu_render3d_frame_test {
namespace {

using testing::Alpha;
using testing::kOpaque;
using testing::PolygonId;
using testing::Vtx;

class Render3dFrame : public testing::Render3dTest {
protected:
    void SetFogTable(u8 (*entry)(u32)) {
        u8* d = engine().render_fog_density;
        for (u32 i = 0; i < 32; i++) d[i + 1] = entry(i);
        d[0] = d[1];
        d[33] = d[32];
    }
    std::vector<u32> Lines() {
        std::vector<u32> out;
        for (u32 y = 0; y < 192; y++) {
            const u32* line = r3d->GetLine(y);
            out.insert(out.end(), line, line + 256);
        }
        return out;
    }
};

TEST_F(Render3dFrame, FogDensityRamp) {
    SetFogTable([](u32 i) { return u8(i * 4 + 3); }); // 3 .. 127
    engine().render_fog_offset = 0x2000 * 512;
    engine().render_fog_shift = 2;
    auto exact = [&](u32 depth) {
        if (depth < engine().render_fog_offset) return 3.0;
        double pos = double(u64((depth - engine().render_fog_offset) >> 2) << 2) / 0x20000;
        if (pos >= 32) return 127.0;
        const u8* d = engine().render_fog_density;
        u32 i = u32(pos);
        return d[i] + (d[i + 1] - d[i]) * (pos - i);
    };
    u32 previous = 0;
    for (u32 depth = 0; depth <= 0xFFFFFF; depth += 0x1357) {
        u32 f = SoftRender3dFogDensity(engine(), depth);
        double e = exact(depth);
        if (e >= 127) {
            ASSERT_EQ(f, 128u) << std::hex << depth; // the last entry means full fog
        } else {
            ASSERT_EQ(f, u32(std::floor(e))) << std::hex << depth;
        }
        ASSERT_GE(f, previous);
        previous = f;
    }
    EXPECT_EQ(SoftRender3dFogDensity(engine(), engine().render_fog_offset - 1), 3u);
}

TEST_F(Render3dFrame, FogOnTheClearPlaneAndOnFogEnabledPolygons) {
    SetFogTable([](u32 i) { return u8(i * 4); });
    engine().render_disp3dcnt = 1u << 7;
    engine().render_fog_colour = 0x7C00 | 31u << 16;                        // blue, alpha 31
    engine().render_clear_attr1 = 0x001F | 10u << 16 | 0x8000 | 0x3F000000; // red, alpha 10, fog
    engine().render_clear_attr2 = 0x4000;
    Rect(0, 0, 20, 20, kOpaque, 0x03E0, 0x200000);               // green, no fog
    Rect(20, 0, 40, 20, kOpaque | (1u << 15), 0x03E0, 0x200000); // green, fog
    Render();
    auto expect = [&](u32 x, u32 y, u32 colour, u32 alpha, u32 depth) {
        u32 f = SoftRender3dFogDensity(engine(), depth);
        u32 fog = Colour15To3d(0x7C00);
        u32 p = Pixel(x, y);
        for (u32 s = 0; s < 24; s += 8)
            EXPECT_EQ((p >> s) & 0x3F, (((fog >> s) & 0x3F) * f + ((colour >> s) & 0x3F) * (128 - f)) >> 7) << x;
        EXPECT_EQ(AlphaOf(p), (31 * f + alpha * (128 - f)) >> 7) << x;
    };
    expect(100, 100, Colour15To3d(0x001F), 10, (0x4000u << 9) | 0x1FF);
    expect(30, 10, Colour15To3d(0x03E0), 31, 0x200000);
    EXPECT_EQ(Pixel(10, 10), Colour15To3d(0x03E0) | 31u << 24);

    // A frame without polygons still gets its final pass.
    Clear();
    engine().render_disp3dcnt = 1u << 7;
    Render();
    expect(100, 100, Colour15To3d(0x001F), 10, (0x4000u << 9) | 0x1FF);
    expect(10, 10, Colour15To3d(0x001F), 10, (0x4000u << 9) | 0x1FF);

    // Fog alpha only keeps the colour.
    engine().render_disp3dcnt |= 1u << 6;
    Render();
    EXPECT_EQ(Pixel(100, 100) & 0x3F3F3F, Colour15To3d(0x001F));
}

TEST_F(Render3dFrame, EdgeMarkingBetweenTwoPolygonIds) {
    engine().render_disp3dcnt = 1u << 5;
    engine().render_edge_table[1] = 0x03E0; // IDs 8-15: green
    engine().render_edge_table[2] = 0x7FE0; // IDs 16-23: cyan
    const u16 red = 0x001F, blue = 0x7C00;
    Rect(20, 20, 60, 60, kOpaque | PolygonId(8), red, 0x300000);    // A, in front
    Rect(40, 30, 100, 80, kOpaque | PolygonId(16), blue, 0x500000); // B, behind
    Render();
    auto inA = [](s32 x, s32 y) { return x >= 20 && x < 60 && y >= 20 && y < 60; };
    auto inB = [](s32 x, s32 y) { return x >= 40 && x < 100 && y >= 30 && y < 80; };
    for (s32 y = 0; y < 192; y++) {
        for (s32 x = 0; x < 256; x++) {
            u32 p = Pixel(x, y);
            // Every outline pixel of A lies in front of clear plane or B; B's
            // outline is marked only where it borders the clear plane.
            bool outlineA = inA(x, y) && (x == 20 || x == 59 || y == 20 || y == 59);
            bool outlineB = inB(x, y) && !inA(x, y) && (x == 40 || x == 99 || y == 30 || y == 79);
            u32 expected = outlineA    ? Colour15To3d(0x03E0)
                           : outlineB  ? Colour15To3d(0x7FE0)
                           : inA(x, y) ? Colour15To3d(red)
                           : inB(x, y) ? Colour15To3d(blue)
                                       : 0;
            ASSERT_EQ(p & 0x3F3F3F, expected) << x << "," << y;
        }
    }
    EXPECT_EQ(AlphaOf(Pixel(20, 30)), 31u);
}

TEST_F(Render3dFrame, AntiAliasingPass) {
    engine().render_disp3dcnt = 1u << 4;
    SoftRender3dClearPlanes(*r3d);
    struct Case {
        u32 attr;
        u32 top, under;
        u32 expected;
    };
    const u32 top = 0x3F | 31u << 24, under = 0x3F0000 | 31u << 24;
    // clang-format off
    const Case cases[] = {
        {kAttrEdgeLeft | 0u << 8, top, under, under},                       // coverage 0 shows the pixel below
        {kAttrEdgeLeft | 31u << 8, top, under, top},                        // full coverage keeps it
        {kAttrEdgeRight | 15u << 8, top, under, (63 * 16 >> 5) | (63 * 16 >> 5) << 16 | 31u << 24},
        {kAttrEdgeRight | 15u << 8, top, 0x3F0000, 0x3F | 15u << 24},       // clear pixel below: colour stays
        {15u << 8, top, under, top},                                        // not an edge pixel
    };
    // clang-format on
    for (u32 k = 0; k < std::size(cases); k++) {
        u32 i = PlaneIndex(k, 7);
        r3d->AttrPlane[i] = cases[k].attr;
        r3d->ColourPlane[i] = cases[k].top;
        r3d->ColourPlane[i + kPlaneLayer] = cases[k].under;
    }
    SoftRender3dFinishLine(*r3d, 7);
    for (u32 k = 0; k < std::size(cases); k++) EXPECT_EQ(Pixel(k, 7), cases[k].expected) << k;
}

TEST_F(Render3dFrame, RearPlaneBitmap) {
    engine().render_disp3dcnt = 1u << 14;
    engine().render_clear_attr1 = 0x05000000;
    engine().render_clear_attr2 = 0xFF << 16 | 3u << 24; // x offset 255, y offset 3
    auto colour = [](u32 r, u32 k) { return u16(((r * 7 + k * 3) & 0x7FFF) | ((k & 1) ? 0x8000 : 0)); };
    auto depth = [](u32 r, u32 k) { return u16(((r + k) * 64 & 0x7FFF) | ((r & 1) ? 0x8000 : 0)); };
    for (u32 r = 0; r < 256; r++)
        for (u32 k = 0; k < 256; k++) {
            u16 c = colour(r, k), d = depth(r, k);
            std::memcpy(gpu().flatTexture + 0x40000 + (r * 256 + k) * 2, &c, 2);
            std::memcpy(gpu().flatTexture + 0x60000 + (r * 256 + k) * 2, &d, 2);
        }
    SoftRender3dClearPlanes(*r3d);
    for (auto [x, y] : {std::pair{0u, 0u}, {1u, 0u}, {255u, 191u}, {100u, 252u % 192}}) {
        u32 r = (3 + y) & 0xFF, k = (255 + x) & 0xFF;
        u16 c = colour(r, k), d = depth(r, k);
        EXPECT_EQ(Pixel(x, y), Colour15To3d(c) | ((c & 0x8000) ? 31u << 24 : 0)) << x << "," << y;
        EXPECT_EQ(Depth(x, y), ((d & 0x7FFFu) << 9) | 0x1FF);
        EXPECT_EQ(Attr(x, y), 0x05000000u | (d & 0x8000));
    }
}

TEST_F(Render3dFrame, LineHandOutWithScroll) {
    SoftRender3dClearPlanes(*r3d);
    for (u32 x = 0; x < 256; x++) r3d->ColourPlane[PlaneIndex(x, 5)] = (x & 63) | 0x1F000000;
    auto src = [](s32 x) { return u32(x & 63) | 0x1F000000; };
    struct Case {
        u16 scroll;
        s32 shift; // output x shows source x + shift
    };
    for (Case c : {Case{1, 1}, Case{255, 255}, Case{511, -1}, Case{256, -256}, Case{300, -212}}) {
        engine().layer_x_scroll = c.scroll;
        const u32* line = r3d->GetLine(5);
        for (s32 x = 0; x < 256; x++) {
            s32 from = x + c.shift;
            ASSERT_EQ(line[x], (from >= 0 && from < 256) ? src(from) : 0u) << "scroll " << c.scroll << " x " << x;
        }
    }
    engine().layer_x_scroll = 0;
    EXPECT_EQ(r3d->GetLine(5), r3d->ColourPlane + PlaneIndex(0, 5));
    engine().vcount_touched = true;
    const u32* blank = r3d->GetLine(5);
    for (u32 x = 0; x < 256; x++) ASSERT_EQ(blank[x], 0u);
}

TEST_F(Render3dFrame, UnchangedFramesAreNotRenderedAgain) {
    r3d->RenderFrame(); // settle the flat copies
    engine().render_clear_attr1 = 0x3F00001F | 31u << 16;
    engine().render_unchanged = true;
    r3d->ColourPlane[PlaneIndex(3, 3)] = 0x12345678;
    r3d->RenderFrame();
    EXPECT_EQ(Pixel(3, 3), 0x12345678u);
    engine().render_unchanged = false;
    r3d->RenderFrame();
    EXPECT_EQ(Pixel(3, 3), Colour15To3d(0x1F) | 31u << 24);
}

TEST_F(Render3dFrame, WidescreenSidePasses) {
    engine().widen_columns = 43;
    const u16 red = 0x001F, blue = 0x7C00, green = 0x03E0;
    Rect(-30, 10, -10, 20, kOpaque, red);
    Rect(260, 10, 270, 20, kOpaque, blue);
    Rect(-5, 30, 5, 40, kOpaque, green); // straddles the left border
    r3d->RenderFrame();
    for (u32 y : {15u, 35u}) {
        for (u32 e = 0; e < 43; e++) {
            s32 x = s32(e) - 43;
            u32 left = r3d->SideStrips[0][y][e];
            u32 expected = (y == 15 && x >= -30 && x < -10) ? Colour15To3d(red) | 31u << 24
                           : (y == 35 && x >= -5)           ? Colour15To3d(green) | 31u << 24
                                                            : 0;
            ASSERT_EQ(left, expected) << "left " << e << " line " << y;
            x = 256 + s32(e);
            u32 right = r3d->SideStrips[1][y][e];
            expected = (y == 15 && x >= 260 && x < 270) ? Colour15To3d(blue) | 31u << 24 : 0;
            ASSERT_EQ(right, expected) << "right " << e << " line " << y;
        }
    }
    for (u32 x = 0; x < 256; x++) {
        ASSERT_EQ(Pixel(x, 15), 0u) << x;
        ASSERT_EQ(Pixel(x, 35), x < 5 ? Colour15To3d(green) | 31u << 24 : 0) << x;
    }
}

TEST_F(Render3dFrame, RenderThreadGivesTheSameFrame) {
    r3d->RenderFrame();
    r3d->RenderFrame(); // flat copies settled: the direct writes below stay
    for (u32 i = 0; i < 64; i++) {
        u16 c = u16(0x8000 | (i * 0x0421 + 0x1234));
        std::memcpy(gpu().flatTexture + 0x800 + i * 2, &c, 2);
    }
    SetFogTable([](u32 i) { return u8(i * 4); });
    engine().render_disp3dcnt = 1 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 7;
    engine().render_clear_attr1 = 0x3F008000 | 0x1234 | 31u << 16;
    engine().render_fog_colour = 0x7FFF | 31u << 16;
    engine().render_edge_table[0] = 0x001F;
    const u32 texParam = 0x100 | 7u << 26 | 3u << 16;
    for (u32 k = 0; k < 40; k++) {
        s32 x = s32(k * 37 % 230), y = s32(k * 53 % 170);
        u32 attr = (k % 3 == 0 ? Alpha(12) : kOpaque) | PolygonId(k % 7) | (1u << 15);
        Add({{x + 10, y, s32(0x200000 + k * 0x10000), 0x4000 + s32(k) * 0x100, u16(k * 0x0842), 0, 0},
             {x, y + 20, 0x300000, 0x6000, 0x7FFF, 0, 256},
             {x + 25, y + 18, 0x380000, 0x5000, 0x03FF, 256, 256}},
            attr, k % 4 != 0, texParam);
    }
    r3d->RenderFrame();
    std::vector<u32> single = Lines();

    r3d->SetThreaded(true); // starts the thread and renders a frame at once
    EXPECT_TRUE(r3d->ThreadRunning);
    EXPECT_EQ(Lines(), single);
    r3d->WaitFrameDone();
    r3d->RenderFrame(); // only starts the thread
    EXPECT_EQ(Lines(), single);
    r3d->WaitFrameDone();
    r3d->RestartFrame(); // resynchronises and renders again
    EXPECT_EQ(Lines(), single);
    r3d->WaitFrameDone();
    soft->PreSavestate(); // around a savestate the thread is resynchronised, then kicked
    soft->PostSavestate();
    EXPECT_EQ(Lines(), single);
    r3d->WaitFrameDone();
    r3d->Reset(); // a reset clears the planes and starts a frame
    EXPECT_EQ(Lines(), single);
    r3d->WaitFrameDone();
    r3d->SetThreaded(false);
    EXPECT_FALSE(r3d->ThreadRunning);
    EXPECT_EQ(r3d->RenderThread, nullptr);
}

} // namespace
} // namespace gpu_render3d_frame_test
} // namespace Tessarin
