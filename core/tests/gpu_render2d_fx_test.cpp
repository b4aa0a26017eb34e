// Windows, colour special effects and the 3D layer of the 2D renderer, the
// engines' blank states and the widescreen margins as the 2D side draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/tests/gpu_render2d_fixture.h"

namespace Tessarin {
namespace gpu_render2d_fx_test {
namespace {

using testing::Out6;
using testing::OutPalette;
using testing::PaletteRgb6;
using testing::Rgb6;

constexpr u16 kBackdrop = 0x4210;
constexpr u16 kColourA = 0x7C1F; // BG0
constexpr u16 kColourB = 0x83E0; // BG1 (bit 15: green 63)
constexpr u16 kColourC = 0x2D6B; // BG2

u32 Clamp63(u32 v) { return std::min<u32>(v, 63); }

u32 Blend(Rgb6 a, Rgb6 b, u32 eva, u32 evb) {
    return Out6(Clamp63((a.r * eva + b.r * evb + 8) >> 4), Clamp63((a.g * eva + b.g * evb + 8) >> 4),
                Clamp63((a.b * eva + b.b * evb + 8) >> 4));
}

class Render2DFx : public testing::Render2D {
protected:
    void SetUp() override {
        Render2D::SetUp();
        HideSprites(0);
        BgColour(0, 0, kBackdrop);
        BgColour(0, 1, kColourA);
        BgColour(0, 2, kColourB);
        BgColour(0, 3, kColourC);
    }
    // BG n of engine A solid in colour index n + 1, at priority n.
    void SolidBg(u32 n) {
        u8 tile[32];
        std::fill(std::begin(tile), std::end(tile), u8((n + 1) * 0x11));
        BgVramBytes(0, 0x4000 + (n + 1) * 32, tile, 32);
        for (u32 i = 0; i < 1024; i++) BgVram16(0, n * 0x800 + i * 2, u16(n + 1));
        Reg16(0, 0x08 + n * 2, u16(n | 1 << 2 | n << 8));
    }
};

TEST_F(Render2DFx, WindowsCutTheLayers) {
    SolidBg(0);
    SolidBg(1);
    SolidBg(2);
    // OBJ window sprite: 16x16 at (20, 120), holes where (i + j) % 4 == 0.
    auto objWin = [](u32 i, u32 j) { return (i + j) % 4 != 0; };
    std::vector<u8> obj(32 * 64, 0);
    for (u32 j = 0; j < 16; j++)
        for (u32 i = 0; i < 16; i++)
            if (objWin(i, j)) obj[((j / 8) * 32 + i / 8) * 32 + (j % 8) * 4 + (i % 8) / 2] |= u8(1 << ((i & 1) * 4));
    ObjVramBytes(0, 0, obj.data(), u32(obj.size()));
    Oam(0, 0, u16(120 | 2 << 10), u16(20 | 1 << 14), 0);

    Reg16(0, 0x40, 64 << 8 | 128); // window 0: x 64-127, y 32-95
    Reg16(0, 0x44, 32 << 8 | 96);
    Reg16(0, 0x42, 100 << 8 | 200); // window 1: x 100-199, y 60-149
    Reg16(0, 0x46, 60 << 8 | 150);
    Reg16(0, 0x48, 0x02 | 0x01 << 8); // window 0 shows BG1, window 1 BG0
    Reg16(0, 0x4A, 0x00 | 0x04 << 8); // outside nothing, OBJ window BG2
    Reg32(0, 0x00, 1u << 16 | 7u << 8 | 1u << 12 | 7u << 13);
    RenderFrames();
    for (u32 y = 0; y < 192; y++) {
        for (u32 x = 0; x < 256; x++) {
            u16 want = kBackdrop;
            if (x >= 64 && x < 128 && y >= 32 && y < 96)
                want = kColourB;
            else if (x >= 100 && x < 200 && y >= 60 && y < 150)
                want = kColourA;
            else if (x >= 20 && x < 36 && y >= 120 && y < 136 && objWin(x - 20, y - 120))
                want = kColourC;
            ASSERT_EQ(Pixel(0, x, y), OutPalette(want)) << x << "," << y;
        }
    }
}

TEST_F(Render2DFx, AlphaBlendOfTwoLayers) {
    struct Case {
        u16 bldalpha;
        u32 eva, evb;
    };
    const Case cases[] = {{0x0010, 16, 0}, {0x0808, 8, 8}, {0x0C04, 4, 12}, {0x1010, 16, 16}, {0x051F, 16, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bldalpha);
        SetUp();
        SolidBg(0);
        SolidBg(1);
        // Window 0 over x 0-127 without the effect bit; outside with it.
        Reg16(0, 0x40, 0 << 8 | 128);
        Reg16(0, 0x44, 0 << 8 | 192);
        Reg16(0, 0x48, 0x03);
        Reg16(0, 0x4A, 0x23);
        Reg16(0, 0x50, 0x01 | 0x40 | 0x0200); // BG0 first, BG1 second, alpha
        Reg16(0, 0x52, c.bldalpha);
        Reg32(0, 0x00, 1u << 16 | 3u << 8 | 1u << 13);
        RenderFrames();
        const u32 blended = Blend(PaletteRgb6(kColourA), PaletteRgb6(kColourB), c.eva, c.evb);
        for (u32 y = 0; y < 192; y += 37) {
            EXPECT_EQ(Pixel(0, 10, y), OutPalette(kColourA)) << y;
            EXPECT_EQ(Pixel(0, 200, y), blended) << y;
        }
        // BG1 alone (a first target that is not BG0) is not blended.
        Reg32(0, 0x00, 1u << 16 | 2u << 8 | 1u << 13);
        RenderFrames();
        EXPECT_EQ(Pixel(0, 200, 50), OutPalette(kColourB));
    }
}

TEST_F(Render2DFx, BrightnessFade) {
    for (u32 mode : {2u, 3u}) {
        for (u32 evy : {0u, 4u, 9u, 16u}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " evy " << evy);
            SetUp();
            SolidBg(0);
            // BG0 on the left half only: the backdrop (also a first target) on the right.
            for (u32 ty = 0; ty < 32; ty++)
                for (u32 tx = 16; tx < 32; tx++) BgVram16(0, (ty * 32 + tx) * 2, 0);
            Reg16(0, 0x50, u16(0x01 | 0x20 | mode << 6));
            Reg16(0, 0x54, u16(evy));
            Reg32(0, 0x00, 1u << 16 | 1u << 8);
            RenderFrames();
            auto fade = [&](u16 colour) {
                Rgb6 c = PaletteRgb6(colour);
                auto ch = [&](u32 v) {
                    return mode == 2 ? v + (((63 - v) * evy + 8) >> 4) : v - ((v * evy + 7) >> 4);
                };
                return Out6(ch(c.r), ch(c.g), ch(c.b));
            };
            EXPECT_EQ(Pixel(0, 50, 100), fade(kColourA));
            EXPECT_EQ(Pixel(0, 200, 100), fade(kBackdrop));
            if (evy == 16) {
                EXPECT_EQ(Pixel(0, 50, 100), mode == 2 ? 0xFFFFFFFFu : 0xFF000000u);
            }
        }
    }
}

TEST_F(Render2DFx, SemiTransparentAndBitmapSpritesBlendWhateverTheEffectSays) {
    SolidBg(1);
    const u16 objColour = 0x0C63;
    ObjColour(0, 5, objColour);
    // Semi-transparent 8x8 256-colour sprite, colour 5, at (10, 10) over the
    // backdrop; a bitmap sprite (alpha 7) at (40, 10) over BG1 on the right of x 32.
    for (u32 i = 0; i < 64; i += 2) ObjVram16(0, i, 0x0505);
    for (u32 j = 0; j < 8; j++)
        for (u32 i = 0; i < 8; i++) ObjVram16(0, 0x100 * 0 + 16 * 4 + j * 256 + i * 2, 0x801F);
    for (u32 ty = 0; ty < 32; ty++)
        for (u32 tx = 0; tx < 4; tx++) BgVram16(0, 0x800 + (ty * 32 + tx) * 2, 0);
    Oam(0, 0, u16(10 | 0x2000 | 1 << 10), 10, 0);
    Oam(0, 1, u16(10 | 3 << 10), 40, u16(4 | 7 << 12));
    // Brightness mode, OBJ not a first target, and a window that turns effects off.
    Reg16(0, 0x50, u16(0x02 | 0x80 | 0x2000 | 0x0200));
    Reg16(0, 0x52, 0x060A);
    Reg16(0, 0x54, 16);
    Reg16(0, 0x4A, 0x1F);
    Reg32(0, 0x00, 1u << 16 | 2u << 8 | 1u << 12 | 1u << 13);
    RenderFrames();
    EXPECT_EQ(Pixel(0, 12, 12), Blend(PaletteRgb6(objColour), PaletteRgb6(kBackdrop), 10, 6));
    EXPECT_EQ(Pixel(0, 42, 12), Blend(testing::DirectRgb6(0x801F), PaletteRgb6(kColourB), 8, 8));
    // Without their second target underneath both are drawn as they are.
    Reg16(0, 0x50, u16(0x02 | 0x80));
    RenderFrames();
    EXPECT_EQ(Pixel(0, 12, 12), OutPalette(objColour));
    EXPECT_EQ(Pixel(0, 42, 12), Out6(62, 0, 0));
}

// Hands out fixed 3D lines in place of rendered ones.
class FixedLines3D : public Renderer3D {
public:
    bool Init() override { return true; }
    void Reset() override {}
    void RenderFrame() override {}
    void WaitFrameDone() override {}
    void RestartFrame() override {}
    const u32* GetLine(u32 line) override { return Lines[line < 192 ? line : 191]; }
    u32 Lines[192][256] = {};
};

TEST_F(Render2DFx, ThreeDLayerOnBg0) {
    SolidBg(1);
    // Fixed 3D lines: alpha 31, 15 and 0 in runs of 8.
    const u32 p3d = 0x00203010; // red 16, green 48, blue 32
    auto fixed = std::make_unique<FixedLines3D>();
    FixedLines3D& r3d = *fixed;
    soft->rend3d = std::move(fixed);
    auto alphaAt = [](u32 x) { return (x / 8) % 3 == 0 ? 31u : (x / 8) % 3 == 1 ? 15u : 0u; };
    for (u32 y = 0; y < 192; y++)
        for (u32 x = 0; x < 256; x++) r3d.Lines[y][x] = p3d | alphaAt(x) << 24;
    Reg16(0, 0x50, 0x0200); // BG1 second target
    Reg32(0, 0x00, 1u << 16 | 3u << 8 | 1u << 3);
    RenderFrames();
    const Rgb6 u = PaletteRgb6(kColourB);
    for (u32 x = 0; x < 48; x++) {
        u32 a = alphaAt(x), want;
        if (a == 31)
            want = Out6(16, 48, 32);
        else if (a == 0)
            want = OutPalette(kColourB);
        else
            want = Out6(Clamp63((16 * 16 + u.r * 16 + 16) >> 5), Clamp63((48 * 16 + u.g * 16 + 16) >> 5),
                        Clamp63((32 * 16 + u.b * 16 + 16) >> 5));
        EXPECT_EQ(Pixel(0, x, 90), want) << x;
    }
}

TEST_F(Render2DFx, EngineBlankStates) {
    struct Case {
        u16 powcnt;
        u32 dispcntA, dispcntB;
        u32 wantA, wantB;
    };
    const u32 backdrop = OutPalette(kBackdrop);
    // clang-format off
    const Case cases[] = {
        {0x8203 & ~2, 1u << 16, 1u << 16, 0xFF000000, OutPalette(0x001F)},    // engine A off: black
        {0x8203 & ~0x200, 1u << 16, 1u << 16, backdrop, 0xFFFFFFFF},     // engine B off: white
        {0x8203, 1u << 16 | 0x80, 1u << 16 | 0x80, 0xFFFFFFFF, 0xFFFFFFFF},  // forced blank: white
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.powcnt);
        SetUp();
        BgColour(1, 0, 0x001F);
        W16(0x04000304, c.powcnt);
        Reg32(0, 0x00, c.dispcntA);
        Reg32(1, 0x00, c.dispcntB);
        RenderFrames();
        EXPECT_EQ(Pixel(0, 128, 100), c.wantA);
        EXPECT_EQ(Pixel(1, 128, 100), c.wantB);
    }
}

TEST_F(Render2DFx, WidescreenMarginsContinueScrolledLayers) {
    soft->extraColumns = 43;
    // BG0: a fixed HUD (both offsets 0), solid. BG1: 512 wide, scrolled, tiles
    // solid in colour 2 on even tile columns and transparent on odd ones.
    // BG2: 256 wide with a non-uniform row, scrolled: left out of the margins.
    SolidBg(0);
    SolidBg(2);
    for (u32 i = 0; i < 1024; i++) BgVram16(0, 0x1000 + i * 2, u16(i % 3 ? 3 : 0));
    u8 tile[32];
    std::fill(std::begin(tile), std::end(tile), u8(0x22));
    BgVramBytes(0, 0x4000 + 2 * 32, tile, 32);
    for (u32 b = 0; b < 2; b++)
        for (u32 i = 0; i < 1024; i++) BgVram16(0, 0x2000 + b * 0x800 + i * 2, u16((i % 32) % 2 ? 0 : 2));
    Reg16(0, 0x0A, u16(1 | 1 << 2 | 4 << 8 | 1 << 14));
    const u16 hofs = 5;
    Reg16(0, 0x14, hofs);
    Reg16(0, 0x18, 3);
    Reg32(0, 0x00, 1u << 16 | 7u << 8);
    RenderFrames();
    const u32 *left, *right;
    SoftRendererGetSideStrips(*soft, 0, &left, &right);
    for (u32 y : {0u, 77u, 191u}) {
        EXPECT_EQ(Pixel(0, 100, y), OutPalette(kColourA));
        for (u32 i = 0; i < 43; i++) {
            u32 sxl = u32(s32(i) - 43 + hofs) & 511, sxr = (256 + i + hofs) & 511;
            EXPECT_EQ(left[y * 43 + i], OutPalette((sxl / 8) % 2 ? kBackdrop : kColourB)) << i;
            EXPECT_EQ(right[y * 43 + i], OutPalette((sxr / 8) % 2 ? kBackdrop : kColourB)) << i;
        }
    }
}

TEST_F(Render2DFx, WholeLineMergeMatchesTheColumnRule) {
    // The line merge of lines without blending sprites or 3D pixels, against
    // the per-column rule, over random lines, targets, windows and factors.
    SoftRenderer2D& r = soft->Soft2d(0);
    GPU2D& e = nds->gpu.engineA;
    u32 seed = 12345;
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
    const u32 sources[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
    for (u32 round = 0; round < 200; round++) {
        for (u32 x = 0; x < 256; x++) {
            r.LineTop[x] = (next() & 0x3F3F3F) | sources[next() % 6] << 24;
            r.LineUnder[x] = next() % 5 == 0 ? 0 : (next() & 0x3F3F3F) | sources[next() % 6] << 24;
            r.LineWindow[x] = u8(next());
        }
        e.BLDCNT = u16(next() & 0x3FFF);
        e.EVA = u8(next() % 17);
        e.EVB = u8(next() % 17);
        e.EVY = u8(next() % 17);
        r.SpecialPixels = false;
        u32 out[256];
        r.MergeLine(out);
        for (u32 x = 0; x < 256; x++)
            ASSERT_EQ(out[x], r.SoftRender2dBlendPixel(x, r.LineTop[x], r.LineUnder[x]))
                << "round " << round << " x " << x << " bldcnt " << e.BLDCNT;
    }
}

} // namespace
} // namespace gpu_render2d_fx_test
} // namespace Tessarin
