// The software renderer front: display modes, master brightness, output
// format, screen assignment, double buffering and the widescreen side strips.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/gpu/soft_renderer.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace gpu_renderer_test {
namespace {

u32 Widen(u32 c6) { return (c6 << 2) | (c6 >> 4); }
u32 Output(u32 r6, u32 g6, u32 b6) { return 0xFF000000 | Widen(r6) << 16 | Widen(g6) << 8 | Widen(b6); }
u32 Bright(u32 c, u16 mb) {
    u32 f = (mb & 0x1F) > 16 ? 16 : (mb & 0x1F);
    switch (mb >> 14) {
    case 1: return c + (((63 - c) * f) >> 4);
    case 2: return c - ((c * f + 15) >> 4);
    }
    return c;
}

void SetColour(u8* palette, u32 index, u16 c) {
    palette[index * 2] = u8(c);
    palette[index * 2 + 1] = u8(c >> 8);
}

class GpuRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        nds = testing::MakeConsole();
        soft = static_cast<SoftRenderer*>(gpu().renderer.get());
        nds->POWCNT1 = 0x8203; // screens, both engines, engine A on top
        gpu().SetPowerCnt(nds->POWCNT1);
        gpu().screensEnabled = true;
        gpu().engineA.DISPCNT = 1u << 16;
        gpu().engineB.DISPCNT = 1u << 16;
        SetColour(gpu().palette, 0, 0x001F);        // engine A backdrop: red
        SetColour(gpu().palette + 1024, 0, 0x7C00); // engine B backdrop: blue
    }
    GPU& gpu() { return nds->gpu; }
    void Draw(u32 line) {
        gpu().VCount = u16(line);
        soft->DrawScanline(line);
    }
    const u32* Back(u32 screen) { return soft->framebuffers[(soft->backBuffer & 1) * 2 + screen].get(); }
    std::unique_ptr<NDS> nds;
    SoftRenderer* soft = nullptr;
};

TEST_F(GpuRenderer, MasterBrightnessMatchesItsFormulaForEveryModeAndFactor) {
    for (u32 x = 0; x < 256; x++)
        soft->engineLine[0][x] = (x & 63) | (((x * 3) & 63) << 8) | (((x * 5 + 7) & 63) << 16) | 0x20000000;
    u32 out[256];
    for (u32 mode = 0; mode < 4; mode++) {
        for (u32 f = 0; f < 32; f++) {
            u16 mb = u16(mode << 14 | f);
            gpu().MASTER_BRIGHT[0] = mb;
            soft->DrawScanlineA(0, out);
            for (u32 x = 0; x < 256; x++) {
                u32 p = soft->engineLine[0][x];
                u32 want = Bright(p & 63, mb) | Bright((p >> 8) & 63, mb) << 8 | Bright((p >> 16) & 63, mb) << 16;
                ASSERT_EQ(out[x] & 0x00FFFFFF, want) << "mode " << mode << " factor " << f << " x " << x;
            }
        }
    }
    // 0x801F is mode 2 at full strength: black.
    gpu().MASTER_BRIGHT[0] = 0x801F;
    soft->DrawScanlineA(0, out);
    for (u32 x = 0; x < 256; x++) ASSERT_EQ(out[x] & 0x00FFFFFF, 0u);
}

TEST_F(GpuRenderer, DisplayModesAndOutputFormat) {
    // Mode 2 shows a bank mapped to LCDC as BGR555; every 5-bit value appears.
    gpu().MapVramAB(Bank_B, 0x80);
    for (u32 x = 0; x < 256; x++) {
        u16 c = u16((x & 31) | (((x >> 3) & 31) << 5) | ((31 - (x & 31)) << 10));
        std::memcpy(gpu().bankBase[Bank_B] + 7 * 512 + x * 2, &c, 2);
        gpu().dispFifoLine[x] = c;
    }
    for (u32 mode : {2u, 3u}) {
        gpu().engineA.DISPCNT = (mode << 16) | (Bank_B << 18);
        Draw(7);
        for (u32 x = 0; x < 256; x++)
            ASSERT_EQ(Back(0)[7 * 256 + x], Output((x & 31) * 2, ((x >> 3) & 31) * 2, (31 - (x & 31)) * 2)) << x;
    }
    // A VRAM display bank that is not in LCDC shows black.
    gpu().MapVramAB(Bank_B, 0x81);
    gpu().engineA.DISPCNT = (2u << 16) | (Bank_B << 18);
    Draw(7);
    EXPECT_EQ(Back(0)[7 * 256], 0xFF000000);

    // Mode 0 is white and ignores master brightness.
    gpu().engineA.DISPCNT = 0;
    gpu().MASTER_BRIGHT[0] = 0x8010;
    Draw(3);
    for (u32 x = 0; x < 256; x++) ASSERT_EQ(Back(0)[3 * 256 + x], 0xFFFFFFFF);

    // Six-bit channels widen as (c << 2) | (c >> 4): 32 gives 0x82, 63 gives 0xFF.
    gpu().engineA.DISPCNT = 1u << 16;
    gpu().MASTER_BRIGHT[0] = 0;
    SetColour(gpu().palette, 0, 0x8010); // red 16, bit 15 as the low green bit
    Draw(4);
    EXPECT_EQ(Back(0)[4 * 256 + 9], 0xFF820400);
    SetColour(gpu().palette, 0, 0xFFFF);
    Draw(4);
    EXPECT_EQ(Back(0)[4 * 256], 0xFFFBFFFB);

    // Engine B without its display bit is white and takes no brightness.
    gpu().engineB.DISPCNT = 0;
    gpu().MASTER_BRIGHT[1] = 0x8010;
    Draw(5);
    EXPECT_EQ(Back(1)[5 * 256 + 100], 0xFFFFFFFF);
}

TEST_F(GpuRenderer, ScreensAssignmentPowerAndDoubleBuffering) {
    const u32 red = Output(62, 0, 0), blue = Output(0, 0, 62);
    Draw(10);
    EXPECT_EQ(Back(0)[10 * 256], red); // screen swap set: engine A on top
    EXPECT_EQ(Back(1)[10 * 256], blue);
    gpu().SetPowerCnt(0x0203);
    Draw(11);
    EXPECT_EQ(Back(0)[11 * 256], blue);
    EXPECT_EQ(Back(1)[11 * 256], red);

    // Screens off: black whatever the engines draw.
    gpu().screensEnabled = false;
    Draw(12);
    EXPECT_EQ(Back(0)[12 * 256 + 5], 0xFF000000);
    EXPECT_EQ(Back(1)[12 * 256 + 5], 0xFF000000);

    // A line counter moved past the picture shows white.
    gpu().screensEnabled = true;
    gpu().VCount = 200;
    soft->DrawScanline(13);
    EXPECT_EQ(Back(0)[13 * 256], 0xFFFFFFFF);

    // The shown pair is the one not being drawn; a swap shows the drawn one.
    const u32 *top, *bottom;
    ASSERT_TRUE(GpuGetFramebuffers(gpu(), &top, &bottom));
    EXPECT_NE(top, Back(0));
    const u32* drawnTop = Back(0);
    soft->SwapBuffers();
    GpuGetFramebuffers(gpu(), &top, &bottom);
    EXPECT_EQ(top, drawnTop);
    EXPECT_EQ(bottom[11 * 256], red);

    gpu().Stop();
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(soft->framebuffers[i][11 * 256], 0u);
}

// Records what a 2D renderer sees in each pass.
struct PassView {
    s32 sidePassWindow;
    u32 bgSkip;
    u16 hofs[4];
    u16 objX[2];
    u32 layer3D[3];
};

class Spy2D : public SoftRenderer2D {
public:
    Spy2D(GPU2D& engine, SoftRenderer& front, std::vector<PassView>* log) : SoftRenderer2D(engine, front), log(log) {}
    void DrawScanline(u32 line) override {
        SoftRenderer2D::DrawScanline(line);
        PassView v{SidePassWindow, SidePassBgSkip, {}, {}, {}};
        for (u32 n = 0; n < 4; n++) v.hofs[n] = Engine.BGXPos[n];
        const u8* oam = Gpu.OAM + Engine.number * 1024;
        for (u32 i = 0; i < 2; i++) v.objX[i] = u16((oam[i * 8 + 2] | oam[i * 8 + 3] << 8) & 0x1FF);
        for (u32 i = 0; i < 3; i++) v.layer3D[i] = Front.current3DLine ? Front.current3DLine[i] : 0xDEAD;
        log->push_back(v);
    }
    std::vector<PassView>* log;
};

TEST_F(GpuRenderer, WidescreenMarginsShiftScrollAndSprites) {
    std::vector<PassView> passes;
    soft->rend2dA = std::make_unique<Spy2D>(gpu().engineA, *soft, &passes);
    soft->extraColumns = 43;
    GPU2D& a = gpu().engineA;
    a.BGXPos[1] = 10; // scrolled layer
    a.BGYPos[2] = 5;  // scrolled vertically only: still follows the pass
    a.BGXPos[3] = 0xFFF0;
    // Sprite 0 at X 100 with other attribute bits set, sprite 1 at X 500 (-12).
    u16 attr1[2] = {u16(0xFE00 | 100), u16(0x3000 | 500)};
    for (u32 i = 0; i < 2; i++) std::memcpy(gpu().OAM + i * 8 + 2, &attr1[i], 2);
    // The normal pass leaves the outside byte (0x13) at column 0 and window 0's
    // (0x2C, X1 200, X2 0) at column 255; the side passes take those.
    a.DISPCNT |= 1u << 13;
    a.winCnt[0] = 0x2C;
    a.winCnt[2] = 0x13;
    a.win0Coords[0] = 200;
    a.win0Coords[1] = 0;
    a.win0State = 1;

    Draw(0);
    EXPECT_EQ(gpu().gpu3d.widen_columns, 43u);
    ASSERT_EQ(passes.size(), 3u);
    const PassView& normal = passes[0];
    const PassView& left = passes[1];
    const PassView& right = passes[2];
    EXPECT_EQ(normal.sidePassWindow, -1);
    EXPECT_EQ(left.sidePassWindow, 0x13);
    EXPECT_EQ(right.sidePassWindow, 0x2C);
    EXPECT_EQ(left.bgSkip, 1u); // only BG0 has both offsets 0
    EXPECT_EQ(right.bgSkip, 1u);
    EXPECT_EQ(left.hofs[1], u16(10 - 43));
    EXPECT_EQ(left.hofs[3], u16(0xFFF0 - 43));
    EXPECT_EQ(right.hofs[1], 10 + 256);
    EXPECT_EQ(right.hofs[2], 256);
    EXPECT_EQ(left.objX[0], 143);
    EXPECT_EQ(left.objX[1], (500 + 43) & 0x1FF);
    EXPECT_EQ(right.objX[0], (100 - 256) & 0x1FF);
    // Everything is put back after the passes.
    EXPECT_EQ(a.BGXPos[1], 10);
    EXPECT_EQ(a.BGXPos[0], 0);
    u16 back;
    std::memcpy(&back, gpu().OAM + 2, 2);
    EXPECT_EQ(back, attr1[0]);
    std::memcpy(&back, gpu().OAM + 10, 2);
    EXPECT_EQ(back, attr1[1]);
    EXPECT_EQ(static_cast<SoftRenderer2D&>(*soft->rend2dA).SidePassWindow, -1);

    // Strips: engine A on top (screen swap), 43 pixels per line, line y at y * 43.
    Draw(1);
    soft->SwapBuffers();
    const u32 *topLeft, *topRight, *bottomLeft, *bottomRight;
    SoftRendererGetSideStrips(*soft, 0, &topLeft, &topRight);
    SoftRendererGetSideStrips(*soft, 1, &bottomLeft, &bottomRight);
    for (u32 i = 0; i < 86; i++) {
        ASSERT_EQ(topLeft[i], Output(62, 0, 0)) << i;
        ASSERT_EQ(topRight[i], Output(62, 0, 0)) << i;
        ASSERT_EQ(bottomLeft[i], Output(0, 0, 62)) << i;
    }
    EXPECT_EQ(topLeft[86], 0u); // line 2 not drawn

    // Screens off: no margins at all.
    passes.clear();
    gpu().screensEnabled = false;
    Draw(2);
    EXPECT_EQ(passes.size(), 1u);
}

TEST_F(GpuRenderer, WidescreenThreeDLayer) {
    std::vector<PassView> passes;
    soft->rend2dA = std::make_unique<Spy2D>(gpu().engineA, *soft, &passes);
    SoftRenderer3D& r3d = soft->Soft3d();
    for (u32 side = 0; side < 2; side++)
        for (u32 i = 0; i < 64; i++) r3d.SideStrips[side][6][i] = (i % 2) ? (side + 1) | 0x1F000000 : 0;

    struct Case {
        s32 columns;
        u32 normal3D; // every pixel of the normal 3D line
        u32 widen;
        u32 leftFirst3[3];
    };
    const u32 sky = 0x1F003F00;
    // clang-format off
    const Case cases[] = {
        {43, 0, 43, {0, 1 | 0x1F000000, 0}},                     // strip pixels, no edge fill
        {43, sky, 43, {sky, 1 | 0x1F000000, sky}},               // gaps take the uniform edge
        {70, sky, 0, {sky, sky, sky}},                           // no 3D strips past 64 columns
        {70, 0x00003F00, 0, {0, 0, 0}},                          // an edge without alpha fills nothing
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        for (u32 x = 0; x < 256; x++)
            r3d.ColourPlane[PlaneIndex(x, 0)] = r3d.ColourPlane[PlaneIndex(x, 6)] = c.normal3D;
        soft->extraColumns = c.columns;
        Draw(0);
        EXPECT_EQ(gpu().gpu3d.widen_columns, c.widen);
        passes.clear();
        Draw(6);
        ASSERT_EQ(passes.size(), 3u);
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(passes[1].layer3D[i], c.leftFirst3[i]) << i;
        EXPECT_EQ(passes[0].layer3D[0], c.normal3D);
        EXPECT_EQ(soft->current3DLine, r3d.ColourPlane + PlaneIndex(0, 6));
    }
}

} // namespace
} // namespace gpu_renderer_test
} // namespace Tessarin
