// Sprites of the 2D renderer: priorities against BGs and each other, shapes,
// flips, tile and bitmap mappings, affine sprites, screen edges, the per-line
// rules of mosaic, and the layer order of equal priorities.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/tests/gpu_render2d_fixture.h"

namespace Tessarin {
namespace gpu_render2d_obj_test {
namespace {

using testing::OutPalette;
using testing::OutRgb;
using testing::DirectRgb6;

constexpr u16 kBackdrop = 0x0000;
constexpr u16 kBgColour = 0x03E0; // BG tiles: solid index 1

u16 ObjPaletteColour(u32 k) { return u16(((k * 0x0842 + 0x1111) & 0x7FFF) | ((k & 2) << 14)); }

struct SpriteImage {
    u32 width, height;
    bool c256;
    std::function<u32(u32, u32)> index; // colour index at (i, j); 0 transparent
};

class Render2DObj : public testing::Render2D {
protected:
    void SetUp() override {
        Render2D::SetUp();
        objShadow.assign(256 * 1024, 0);
        HideSprites(0);
        HideSprites(1);
        BgColour(0, 0, kBackdrop);
        BgColour(0, 1, kBgColour);
        for (u32 k = 1; k < 256; k++) ObjColour(0, k, ObjPaletteColour(k));
    }

    // A solid BG (colour index 1) on BG n of engine A at a priority, tile base
    // 0x4000 (tile 1), map base n x 2 KiB.
    void SolidBg(u32 n, u32 prio, u16 colourIndex = 1) {
        u8 tile[32];
        std::fill(std::begin(tile), std::end(tile), u8(colourIndex | colourIndex << 4));
        BgVramBytes(0, 0x4000 + colourIndex * 32, tile, 32);
        for (u32 i = 0; i < 1024; i++) BgVram16(0, n * 0x800 + i * 2, u16(colourIndex));
        Reg16(0, 0x08 + n * 2, u16(prio | 1 << 2 | n << 8));
    }

    // Lays a sprite image into OBJ VRAM the way the hardware reads it: 1D
    // mapping stores the tiles one after another from (tile << shift) x 32,
    // 2D mapping is a grid 32 tiles wide.
    void PutSprite(u32 tileNum, const SpriteImage& img, bool map1D, u32 shift) {
        const u32 tileBytes = img.c256 ? 64 : 32;
        for (u32 j = 0; j < img.height; j++) {
            for (u32 i = 0; i < img.width; i++) {
                u32 tileAddr;
                if (map1D)
                    tileAddr = (tileNum << shift) * 32 + ((j / 8) * (img.width / 8) + i / 8) * tileBytes;
                else
                    tileAddr = (tileNum + (j / 8) * 32) * 32 + (i / 8) * tileBytes;
                u32 v = img.index(i, j);
                if (img.c256) {
                    objShadow[tileAddr + (j % 8) * 8 + i % 8] = u8(v);
                } else {
                    u8& b = objShadow[tileAddr + (j % 8) * 4 + (i % 8) / 2];
                    b = (i & 1) ? u8((b & 0x0F) | (v & 15) << 4) : u8((b & 0xF0) | (v & 15));
                }
            }
        }
        FlushObj();
    }
    void FlushObj() { ObjVramBytes(0, 0, objShadow.data(), 128 * 1024); }

    std::vector<u8> objShadow;
};

SpriteImage Pattern16(u32 w, u32 h) {
    return {w, h, false, [](u32 i, u32 j) { return i % 5 == 3 ? 0u : (i + 2 * j) % 15 + 1; }};
}

TEST_F(Render2DObj, SpriteOverBackgroundAtEachPriority) {
    const SpriteImage img = Pattern16(16, 16);
    PutSprite(2, img, false, 0);
    SolidBg(0, 1);
    for (u32 prio = 0; prio < 4; prio++) {
        SCOPED_TRACE(prio);
        Oam(0, 0, 30, 40 | 1 << 14, u16(2 | prio << 10 | 4 << 12)); // 16x16, palette 4
        Reg32(0, 0x00, 1u << 16 | 1u << 8 | 1u << 12);
        RenderFrames();
        for (u32 y = 20; y < 60; y++) {
            for (u32 x = 30; x < 70; x++) {
                u32 want = OutPalette(kBgColour);
                bool inside = x >= 40 && x < 56 && y >= 30 && y < 46;
                if (inside && prio <= 1) {
                    u32 index = img.index(x - 40, y - 30);
                    if (index) want = OutPalette(ObjPaletteColour(4 * 16 + index));
                }
                ASSERT_EQ(Pixel(0, x, y), want) << x << "," << y;
            }
        }
    }
}

TEST_F(Render2DObj, OverlappingSpritesByOamOrderAndPriority) {
    // Tiles 2, 4, 6 (256 colours, 2D mapping): solid colours 10, 20, 30.
    for (u32 k = 1; k <= 3; k++) PutSprite(k * 2, {8, 8, true, [k](u32, u32) { return k * 10; }}, false, 0);
    // Sprite 0 (colour 10, prio 2) at x 0-7; sprite 1 (colour 20, prio 2) at
    // x 4-11; sprite 2 (colour 30, prio 1) at x 8-15.
    Oam(0, 0, 0x2000 | 50, 0, u16(2 | 2 << 10));
    Oam(0, 1, 0x2000 | 50, 4, u16(4 | 2 << 10));
    Oam(0, 2, 0x2000 | 50, 8, u16(6 | 1 << 10));
    Reg32(0, 0x00, 1u << 16 | 1u << 12);
    RenderFrames();
    const u32 want[16] = {10, 10, 10, 10, 10, 10, 10, 10, 30, 30, 30, 30, 30, 30, 30, 30};
    for (u32 x = 0; x < 16; x++) EXPECT_EQ(Pixel(0, x, 52), OutPalette(ObjPaletteColour(want[x]))) << x;
    EXPECT_EQ(Pixel(0, 16, 52), OutPalette(kBackdrop));
}

TEST_F(Render2DObj, ShapesFlipsAndTileMappings) {
    struct Case {
        u32 size, shape;
        bool c256, map1D;
        u32 boundary; // DISPCNT bits 20-21
        bool hflip, vflip, extPal;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, false, false, 0, false, false, false}, {1, 1, false, true, 0, true, false, false},
        {2, 2, true, false, 0, false, true, false},   {3, 0, true, true, 2, true, true, false},
        {3, 1, false, true, 3, false, true, false},   {2, 0, true, true, 1, true, false, true},
        {3, 3, false, false, 0, false, false, false},    // shape 3: 8x8 at any size
    };
    // clang-format on
    const u32 widths[4][4] = {{8, 16, 8, 8}, {16, 32, 8, 8}, {32, 32, 16, 8}, {64, 64, 32, 8}};
    const u32 heights[4][4] = {{8, 8, 16, 8}, {16, 8, 32, 8}, {32, 16, 32, 8}, {64, 32, 64, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " shape " << c.shape << " 256 " << c.c256 << " 1D "
                                          << c.map1D << " flips " << c.hflip << c.vflip << " ext " << c.extPal);
        SetUp();
        const u32 w = widths[c.size][c.shape], h = heights[c.size][c.shape];
        SpriteImage img{w, h, c.c256, [&](u32 i, u32 j) {
                            u32 v = (i * 3 + j * 5) % (c.c256 ? 255 : 15) + 1;
                            return (i + j) % 7 == 0 ? 0u : v;
                        }};
        const u32 tile = 4;
        PutSprite(tile, img, c.map1D, c.boundary);
        if (c.extPal) {
            W8(0x04000245, 0x80); // bank F through LCDC, then as engine A's OBJ extended palette
            for (u32 k = 0; k < 256; k++) W16(0x06890000 + 5 * 512 + k * 2, u16(k * 0x0111 + 7));
            W8(0x04000245, 0x85);
        }
        const u32 x0 = 100, y0 = 60;
        Oam(0, 0, u16(y0 | (c.c256 ? 0x2000 : 0) | c.shape << 14),
            u16(x0 | (c.hflip ? 0x1000 : 0) | (c.vflip ? 0x2000 : 0) | c.size << 14), u16(tile | 5 << 12));
        Reg32(0, 0x00, 1u << 16 | 1u << 12 | (c.map1D ? 0x10 : 0) | c.boundary << 20 | (c.extPal ? 1u << 31 : 0));
        RenderFrames();
        for (u32 y = y0 - 1; y < y0 + h + 1; y++) {
            for (u32 x = x0 - 1; x < x0 + w + 1; x++) {
                u32 want = OutPalette(kBackdrop);
                if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) {
                    u32 i = c.hflip ? w - 1 - (x - x0) : x - x0;
                    u32 j = c.vflip ? h - 1 - (y - y0) : y - y0;
                    u32 index = img.index(i, j);
                    if (index && c.extPal)
                        want = OutPalette(u16(index * 0x0111 + 7));
                    else if (index)
                        want = OutPalette(ObjPaletteColour(c.c256 ? index : 5 * 16 + index));
                }
                ASSERT_EQ(Pixel(0, x, y), want) << x << "," << y;
            }
        }
    }
}

TEST_F(Render2DObj, AffineSpriteTurnedAQuarterWithDoubleSize) {
    const SpriteImage img{16, 16, true, [](u32 i, u32 j) { return (i * 16 + j) % 255 + 1; }};
    PutSprite(8, img, true, 0);
    AffineGroup(0, 3, 0, 0x100, -0x100, 0);
    // 16x16, affine group 3, double size: a 32x32 box at (60, 40).
    Oam(0, 0, u16(40 | 0x100 | 0x200 | 0x2000), u16(60 | 3 << 9 | 1 << 14), 8);
    Reg32(0, 0x00, 1u << 16 | 1u << 12 | 0x10);
    RenderFrames();
    for (s32 ry = -16; ry < 16; ry++) {
        for (s32 rx = -16; rx < 16; rx++) {
            // Texture point = (PA rx + PB ry, PC rx + PD ry) + half the size.
            s32 u = ry + 8, v = -rx + 8;
            u32 want = OutPalette(kBackdrop);
            if (u >= 0 && u < 16 && v >= 0 && v < 16) want = OutPalette(ObjPaletteColour(img.index(u, v)));
            ASSERT_EQ(Pixel(0, 60 + 16 + rx, 40 + 16 + ry), want) << rx << "," << ry;
        }
    }
}

TEST_F(Render2DObj, SpritesAtTheScreenEdges) {
    const SpriteImage img{64, 64, true, [](u32 i, u32 j) { return (i + j * 3) % 250 + 1; }};
    PutSprite(0, img, true, 0);
    // Sprite 0: Y 200, 64x64: rows 56-63 on lines 0-7, X 100.
    Oam(0, 0, u16(200 | 0x2000), u16(100 | 3 << 14), 0);
    // Sprite 1: X -63 on line 100: only its last column, in column 0.
    Oam(0, 1, u16(100 | 0x2000), u16((-63 & 0x1FF) | 3 << 14), 0);
    // Sprite 2: X -64 is entirely off screen (it would show at line 170).
    Oam(0, 2, u16(170 | 0x2000), u16((-64 & 0x1FF) | 3 << 14), 0);
    Reg32(0, 0x00, 1u << 16 | 1u << 12 | 0x10);
    RenderFrames();
    for (u32 y = 0; y < 8; y++) EXPECT_EQ(Pixel(0, 110, y), OutPalette(ObjPaletteColour(img.index(10, 56 + y)))) << y;
    EXPECT_EQ(Pixel(0, 110, 8), OutPalette(kBackdrop));
    EXPECT_EQ(Pixel(0, 110, 199 - 192), OutPalette(ObjPaletteColour(img.index(10, 63))));
    for (u32 y = 100; y < 164 && y < 170; y++) {
        EXPECT_EQ(Pixel(0, 0, y), OutPalette(ObjPaletteColour(img.index(63, y - 100)))) << y;
        EXPECT_EQ(Pixel(0, 1, y), OutPalette(kBackdrop)) << y;
    }
    for (u32 y = 170; y < 192; y++) EXPECT_EQ(Pixel(0, 0, y), OutPalette(kBackdrop)) << y;

    // Moved down between frames, sprite 1 follows.
    Oam(0, 1, u16(120 | 0x2000), u16((-63 & 0x1FF) | 3 << 14), 0);
    RenderFrames(1);
    EXPECT_EQ(Pixel(0, 0, 110), OutPalette(kBackdrop));
    EXPECT_EQ(Pixel(0, 0, 125), OutPalette(ObjPaletteColour(img.index(63, 5))));
}

TEST_F(Render2DObj, BitmapSprites) {
    auto bitmap = [](u32 i, u32 j) { return u16(((i * 33 + j * 1025) & 0x7FFF) | ((i + j) % 3 ? 0x8000 : 0)); };
    struct Case {
        u32 dispcntObj; // DISPCNT bits 5-6 (and 22)
        u32 tile;
        u32 alpha;
        bool drawn;
    };
    // 8x8 bitmap sprites: 2D 128 wide, 2D 256 wide, 1D, 1D with bit 5 (not drawn), alpha 0 (not drawn).
    // clang-format off
    const Case cases[] = {
        {0x00, 0x23, 15, true}, {0x20, 0x45, 15, true}, {0x40, 12, 15, true}, {0x60, 12, 15, false}, {0x00, 0x23, 0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dispcnt " << c.dispcntObj << " alpha " << c.alpha);
        SetUp();
        u32 base, pitch;
        if (c.dispcntObj & 0x40) {
            base = c.tile << 7;
            pitch = 16;
        } else if (c.dispcntObj & 0x20) {
            base = (c.tile & 0x1F) * 16 + (c.tile >> 5) * 8 * 512;
            pitch = 512;
        } else {
            base = (c.tile & 0x0F) * 16 + (c.tile >> 4) * 8 * 256;
            pitch = 256;
        }
        for (u32 j = 0; j < 8; j++)
            for (u32 i = 0; i < 8; i++) {
                u16 px = bitmap(i, j);
                objShadow[base + j * pitch + i * 2] = u8(px);
                objShadow[base + j * pitch + i * 2 + 1] = u8(px >> 8);
            }
        FlushObj();
        Oam(0, 0, u16(20 | 3 << 10), 30, u16(c.tile | c.alpha << 12));
        Reg32(0, 0x00, 1u << 16 | 1u << 12 | c.dispcntObj);
        RenderFrames();
        for (u32 j = 0; j < 8; j++)
            for (u32 i = 0; i < 8; i++) {
                u16 px = bitmap(i, j);
                u32 want = (c.drawn && (px & 0x8000)) ? OutRgb(DirectRgb6(px)) : OutPalette(kBackdrop);
                ASSERT_EQ(Pixel(0, 30 + i, 20 + j), want) << i << "," << j;
            }
    }
}

TEST_F(Render2DObj, LayerOrderAtEqualPriority) {
    // BG1 (index 2) and BG2 (index 3), both priority 2, a sprite of priority 2
    // over part of them: BG1 covers BG2, the sprite covers both.
    BgColour(0, 2, 0x001F);
    BgColour(0, 3, 0x7C00);
    SolidBg(1, 2, 2);
    SolidBg(2, 2, 3);
    PutSprite(0, {8, 8, true, [](u32, u32) { return 9u; }}, false, 0);
    Oam(0, 0, u16(10 | 0x2000), 10, u16(2 << 10));
    Reg32(0, 0x00, 1u << 16 | 1u << 9 | 1u << 10 | 1u << 12);
    RenderFrames();
    EXPECT_EQ(Pixel(0, 5, 5), OutPalette(0x001F));
    EXPECT_EQ(Pixel(0, 12, 12), OutPalette(ObjPaletteColour(9)));
    // BG1 off: BG2 shows.
    Reg32(0, 0x00, 1u << 16 | 1u << 10 | 1u << 12);
    RenderFrames();
    EXPECT_EQ(Pixel(0, 5, 5), OutPalette(0x7C00));
}

TEST_F(Render2DObj, HorizontalSpriteMosaic) {
    // Two 8x8 mosaic sprites side by side; size 1 copies each even column
    // into the odd one unless the odd one holds a higher priority.
    PutSprite(0, {8, 8, true, [](u32 i, u32) { return i + 1; }}, false, 0);
    PutSprite(2, {8, 8, true, [](u32 i, u32) { return i + 21; }}, false, 0);
    Oam(0, 0, u16(50 | 0x2000 | 0x1000), 40, u16(0 | 1 << 10));
    Oam(0, 1, u16(58 | 0x2000 | 0x1000), 40, u16(2 | 1 << 10));
    Oam(0, 2, u16(58 | 0x2000 | 0x1000), 45, u16(2 | 0 << 10)); // priority 0 in 45-52 of lines 58-65
    Reg16(0, 0x4C, 1 << 8);
    Reg32(0, 0x00, 1u << 16 | 1u << 12);
    RenderFrames();
    for (u32 x = 40; x < 48; x++) EXPECT_EQ(Pixel(0, x, 52), OutPalette(ObjPaletteColour((x - 40) / 2 * 2 + 1))) << x;
    // Line 60: columns 40-44 from sprite 1 (priority 1), 45-52 from sprite 2
    // (priority 0); column 45 keeps its own pixel against the held priority 1.
    const u32 want[12] = {21, 21, 23, 23, 25, 21, 22, 22, 24, 24, 26, 26};
    for (u32 x = 40; x < 52; x++) EXPECT_EQ(Pixel(0, x, 60), OutPalette(ObjPaletteColour(want[x - 40]))) << x;
}

TEST_F(Render2DObj, VerticalSpriteMosaicHoldsRows) {
    // A 16x16 mosaic sprite at Y 10 with OBJ mosaic height 4: lines sample the
    // row of the block's first line (0, 4, 8, ...), and a block that starts
    // above the sprite samples its row 0.
    const SpriteImage img{16, 16, true, [](u32 i, u32 j) { return j * 16 + i + 1; }};
    PutSprite(0, img, true, 0);
    Oam(0, 0, u16(10 | 0x2000 | 0x1000), u16(50 | 1 << 14), 0);
    Oam(0, 1, u16(10 | 0x2000), u16(90 | 1 << 14), 0); // the same sprite without mosaic
    Reg16(0, 0x4C, 3 << 12);
    Reg32(0, 0x00, 1u << 16 | 1u << 12 | 0x10);
    RenderFrames();
    for (u32 y = 10; y < 26; y++) {
        u32 held = ((y - y % 4) - 10) & 0xFF;
        u32 row = held >= 16 ? 0 : held;
        EXPECT_EQ(Pixel(0, 55, y), OutPalette(ObjPaletteColour(img.index(5, row)))) << y;
        EXPECT_EQ(Pixel(0, 95, y), OutPalette(ObjPaletteColour(img.index(5, y - 10)))) << y;
    }
}

TEST_F(Render2DObj, AffineObjWindowSprite) {
    // An affine 16x16 OBJ-window sprite turned a quarter opens BG0 where its
    // pixels are set; elsewhere the outside setting hides it.
    auto shape = [](u32 i, u32 j) { return i < 12 && j < 4 ? 1u : 0u; }; // a bar along the top
    PutSprite(0, {16, 16, false, shape}, true, 0);
    AffineGroup(0, 0, 0, 0x100, -0x100, 0);
    Oam(0, 0, u16(40 | 0x100 | 2 << 10), u16(100 | 1 << 14), 0);
    SolidBg(0, 0);
    Reg16(0, 0x4A, 0x00 | 0x01 << 8); // outside nothing, OBJ window BG0
    Reg32(0, 0x00, 1u << 16 | 1u << 8 | 1u << 12 | 0x10 | 1u << 15);
    RenderFrames();
    for (s32 ry = -8; ry < 8; ry++)
        for (s32 rx = -8; rx < 8; rx++) {
            s32 u = ry + 8, v = -rx + 8;
            bool open = u >= 0 && u < 16 && v >= 0 && v < 16 && shape(u32(u), u32(v));
            ASSERT_EQ(Pixel(0, 108 + rx, 48 + ry), OutPalette(open ? kBgColour : kBackdrop)) << rx << "," << ry;
        }
}

} // namespace
} // namespace gpu_render2d_obj_test
} // namespace Tessarin
