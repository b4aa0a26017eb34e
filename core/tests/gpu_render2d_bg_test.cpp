// Backgrounds of the 2D renderer: text tiles in both colour depths and the
// extended palettes, scrolled maps of every size, affine rotation, extended
// bitmap and tiled BGs, the large bitmap and mosaic, on both engines.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/tests/gpu_render2d_fixture.h"

namespace Tessarin {
namespace gpu_render2d_bg_test {
namespace {

using testing::OutPalette;
using testing::OutRgb;
using testing::DirectRgb6;

constexpr u16 kBackdrop = 0x5294;

// A palette where odd entries carry bit 15 (the extra green bit).
u16 PaletteColour(u32 k) { return u16(((k * 0x0C63 + 0x0421 * (k >> 4)) & 0x7FFF) | ((k & 1) << 15)); }
u16 ExtColour(u32 k) { return u16((k * 97 + 0x1234) & 0xFFFF); }

class Render2DBg : public testing::Render2D {
protected:
    void FillBgPalette(u32 e) {
        BgColour(e, 0, kBackdrop);
        for (u32 k = 1; k < 256; k++) BgColour(e, k, PaletteColour(k));
    }
    // An 8x8 tile at a byte offset of the engine's BG VRAM from an index function.
    void Tile16(u32 e, u32 off, const std::function<u32(u32, u32)>& index) {
        u8 bytes[32];
        for (u32 j = 0; j < 8; j++)
            for (u32 i = 0; i < 8; i += 2)
                bytes[j * 4 + i / 2] = u8((index(i, j) & 15) | (index(i + 1, j) & 15) << 4);
        BgVramBytes(e, off, bytes, 32);
    }
    void Tile256(u32 e, u32 off, const std::function<u32(u32, u32)>& index) {
        u8 bytes[64];
        for (u32 j = 0; j < 8; j++)
            for (u32 i = 0; i < 8; i++) bytes[j * 8 + i] = u8(index(i, j));
        BgVramBytes(e, off, bytes, 64);
    }
    // Writes the extended palettes of an engine (through LCDC, then mapped back).
    void WriteBgExtPalette(u32 e, u32 slot, u32 pal) {
        u32 cntAddr = e == 0 ? 0x04000244 : 0x04000248;
        u32 lcdc = e == 0 ? 0x06880000 : 0x06898000;
        W8(cntAddr, 0x80);
        for (u32 k = 0; k < 256; k++) W16(lcdc + slot * 0x2000 + pal * 512 + k * 2, ExtColour(k));
        W8(cntAddr, e == 0 ? 0x84 : 0x82);
    }
    void ExpectFrame(u32 e, const std::function<u32(u32, u32)>& expected) {
        for (u32 y = 0; y < 192; y++)
            for (u32 x = 0; x < 256; x++)
                ASSERT_EQ(Pixel(e, x, y), expected(x, y)) << "engine " << e << " x " << x << " y " << y;
    }
};

TEST_F(Render2DBg, OneTileTextBackgroundInEachColourDepth) {
    struct Case {
        u32 engine;
        bool c256;
        bool ext;
        bool altSlot;  // BG0CNT bit 13: BG0 takes extended palette slot 2
        bool windowed; // a window whose settings show everything, drawn column by column
    };
    const Case cases[] = {
        {0, false, false, false, false}, {0, true, false, false, false}, {0, true, true, false, false},
        {1, false, false, false, false}, {1, true, true, false, false},  {0, true, true, true, false},
        {0, false, false, false, true},  {1, true, true, true, true},
    };
    auto idx16 = [](u32 i, u32 j) { return (i + 3 * j) & 15; };
    auto idx256 = [](u32 i, u32 j) { return (i * 37 + j * 11) & 0xFF; };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "engine " << c.engine << " 256 " << c.c256 << " ext " << c.ext
                                          << " slot 2 " << c.altSlot << " windowed " << c.windowed);
        SetUp();
        const u32 e = c.engine;
        FillBgPalette(e);
        if (c.ext) {
            W8(0x04000248, 0x82); // bank H: engine B BG extended palettes
            W8(0x04000244, 0x84); // bank E: engine A BG extended palettes
            WriteBgExtPalette(e, c.altSlot ? 2 : 0, 3);
        }
        if (c.windowed) {
            Reg16(e, 0x48, 0x3F3F);
            Reg16(e, 0x4A, 0x3F3F);
        }
        // Tile 1 at tile base 0x4000; the map at 0: every entry tile 1, palette 3,
        // flipped horizontally in odd tile columns and vertically in odd rows.
        if (c.c256)
            Tile256(e, 0x4000 + 64, idx256);
        else
            Tile16(e, 0x4000 + 32, idx16);
        for (u32 ty = 0; ty < 32; ty++)
            for (u32 tx = 0; tx < 32; tx++)
                BgVram16(e, (ty * 32 + tx) * 2, u16(0x3001 | (tx & 1) << 10 | (ty & 1) << 11));
        Reg16(e, 0x08, u16(1 << 2 | (c.c256 ? 0x80 : 0) | (c.altSlot ? 0x2000 : 0)));
        Reg32(e, 0x00, 1u << 16 | 1u << 8 | (c.ext ? 1u << 30 : 0) | (c.windowed ? 1u << 13 : 0));
        RenderFrames();
        ExpectFrame(e, [&](u32 x, u32 y) {
            u32 i = (x / 8) & 1 ? 7 - (x & 7) : x & 7;
            u32 j = (y / 8) & 1 ? 7 - (y & 7) : y & 7;
            u32 index = c.c256 ? idx256(i, j) : idx16(i, j);
            if (index == 0) return OutPalette(kBackdrop);
            if (c.ext) return OutPalette(ExtColour(index));
            return OutPalette(PaletteColour(c.c256 ? index : 3 * 16 + index));
        });
    }
}

TEST_F(Render2DBg, ScrolledMapsOfEverySize) {
    struct Case {
        u32 size; // BGCNT bits 14-15: 256x256, 512x256, 256x512, 512x512
        u16 hofs, vofs;
    };
    const Case cases[] = {{0, 13, 21}, {1, 300, 7}, {2, 5, 400}, {3, 0x1F3, 0x1C1}, {3, 0xFFFF, 0x8001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " hofs " << c.hofs << " vofs " << c.vofs);
        SetUp();
        FillBgPalette(0);
        // Tiles 1-15 are solid in colour index = tile number.
        for (u32 t = 1; t < 16; t++) Tile16(0, 0x4000 + t * 32, [t](u32, u32) { return t; });
        // Four screen blocks at map base 0x2000 (block 4), each tile a function of
        // its block and position.
        auto tileAt = [](u32 block, u32 tx, u32 ty) { return 1 + (tx * 3 + ty * 5 + block * 7) % 15; };
        for (u32 b = 0; b < 4; b++)
            for (u32 ty = 0; ty < 32; ty++)
                for (u32 tx = 0; tx < 32; tx++)
                    BgVram16(0, 0x2000 + b * 0x800 + (ty * 32 + tx) * 2, u16(tileAt(b, tx, ty)));
        Reg16(0, 0x0A, u16(c.size << 14 | 4 << 8 | 1 << 2)); // BG1
        Reg16(0, 0x14, c.hofs);
        Reg16(0, 0x16, c.vofs);
        Reg32(0, 0x00, 1u << 16 | 1u << 9);
        RenderFrames();
        const u32 w = (c.size & 1) ? 512 : 256, h = (c.size & 2) ? 512 : 256;
        ExpectFrame(0, [&](u32 x, u32 y) {
            u32 sx = (x + c.hofs) % w, sy = (y + c.vofs) % h;
            u32 block = sx / 256 + (sy / 256) * (w / 256);
            return OutPalette(PaletteColour(tileAt(block, (sx / 8) % 32, (sy / 8) % 32)));
        });
    }
}

// Texel of the rotation scene: tile (u/8, v/8) of a 16x16 map, pixel (u%8, v%8).
u32 AffineTileAt(u32 tu, u32 tv) { return 1 + (tu + tv * 16) % 7; }
u32 AffineTexel(u32 tile, u32 i, u32 j) { return (tile * 5 + i + j * 8) % 200 + 1; }

TEST_F(Render2DBg, AffineRotationByNinetyDegrees) {
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrap" : "no wrap");
        SetUp();
        FillBgPalette(0);
        for (u32 t = 1; t < 8; t++) Tile256(0, 0x4000 + t * 64, [t](u32 i, u32 j) { return AffineTexel(t, i, j); });
        // A 128x128 map of byte entries at map base 0.
        for (u32 tv = 0; tv < 16; tv++)
            for (u32 tu = 0; tu < 16; tu += 2)
                BgVram16(0, tv * 16 + tu, u16(AffineTileAt(tu, tv) | AffineTileAt(tu + 1, tv) << 8));
        // U = y, V = 127 - x: the picture turned a quarter.
        Reg16(0, 0x20, 0);
        Reg16(0, 0x22, 0x100);
        Reg16(0, 0x24, u16(-0x100));
        Reg16(0, 0x26, 0);
        Reg32(0, 0x28, 0);
        Reg32(0, 0x2C, 127 << 8);
        Reg16(0, 0x0C, u16(1 << 2 | (wrap ? 0x2000 : 0))); // BG2, 128x128
        Reg32(0, 0x00, 1u << 16 | 1u << 10 | 2);
        RenderFrames();
        ExpectFrame(0, [&](u32 x, u32 y) {
            s32 v = 127 - s32(x);
            u32 u = y;
            if (!wrap && (u >= 128 || v < 0)) return OutPalette(kBackdrop);
            u &= 127;
            u32 vv = u32(v) & 127;
            return OutPalette(PaletteColour(AffineTexel(AffineTileAt(u / 8, vv / 8), u & 7, vv & 7)));
        });
    }
}

TEST_F(Render2DBg, ExtendedBitmapAndTiledBackgrounds) {
    enum Kind { Direct, Bitmap256, TiledExt };
    for (Kind kind : {Direct, Bitmap256, TiledExt}) {
        SCOPED_TRACE(kind);
        SetUp();
        FillBgPalette(0);
        auto direct = [](u32 px, u32 py) {
            return u16(((px * 31 + py * 1057) & 0x7FFF) | ((px + py) % 5 ? 0x8000 : 0));
        };
        auto index256 = [](u32 px, u32 py) { return (px * 3 + py * 7) & 0xFF; };
        u32 cnt = 3; // BG3 priority 3
        if (kind == Direct) {
            // 256x256 direct colour at 16 KiB unit 2.
            for (u32 py = 0; py < 256; py++)
                for (u32 px = 0; px < 256; px++) BgVram16(0, (py * 256 + px) * 2, direct(px, py));
            cnt |= 1 << 14 | 0x80 | 0x04;
        } else if (kind == Bitmap256) {
            for (u32 py = 0; py < 256; py++)
                for (u32 px = 0; px < 256; px += 2)
                    BgVram16(0, 0x8000 + py * 256 + px, u16(index256(px, py) | index256(px + 1, py) << 8));
            cnt |= 1 << 14 | 2 << 8 | 0x80;
        } else {
            // 256x256 of 16-bit entries at map base 0: tile 1 in extended palette (tx + ty) % 16, flips alternating.
            W8(0x04000244, 0x80);
            for (u32 p = 0; p < 16; p++)
                for (u32 k = 0; k < 256; k++)
                    W16(0x06880000 + 3 * 0x2000 + p * 512 + k * 2, u16(ExtColour(k) ^ p * 0x111));
            W8(0x04000244, 0x84);
            Tile256(0, 0x4000 + 64, [](u32 i, u32 j) { return (i * 37 + j * 11) & 0xFF; });
            for (u32 ty = 0; ty < 32; ty++)
                for (u32 tx = 0; tx < 32; tx++)
                    BgVram16(0, (ty * 32 + tx) * 2,
                             u16(1 | (tx & 1) << 10 | (ty & 1) << 11 | ((tx + ty) % 16) << 12));
            cnt |= 1 << 14 | 1 << 2;
        }
        // Identity with an offset: screen (x, y) shows (x + 10, y + 5); wrap off.
        Reg16(0, 0x30, 0x100);
        Reg16(0, 0x32, 0);
        Reg16(0, 0x34, 0);
        Reg16(0, 0x36, 0x100);
        Reg32(0, 0x38, 10 << 8);
        Reg32(0, 0x3C, 5 << 8);
        Reg16(0, 0x0E, u16(cnt));
        Reg32(0, 0x00, 1u << 16 | 1u << 11 | 5 | (kind == TiledExt ? 1u << 30 : 0));
        RenderFrames();
        ExpectFrame(0, [&](u32 x, u32 y) {
            u32 px = x + 10, py = y + 5;
            if (px >= 256) return OutPalette(kBackdrop);
            if (kind == Direct) {
                u16 c = direct(px, py);
                return (c & 0x8000) ? OutRgb(DirectRgb6(c)) : OutPalette(kBackdrop);
            }
            if (kind == Bitmap256) {
                u32 i = index256(px, py);
                return i ? OutPalette(PaletteColour(i)) : OutPalette(kBackdrop);
            }
            u32 tx = px / 8, ty = py / 8;
            u32 i = (tx & 1) ? 7 - (px & 7) : px & 7;
            u32 j = (ty & 1) ? 7 - (py & 7) : py & 7;
            u32 index = (i * 37 + j * 11) & 0xFF;
            if (!index) return OutPalette(kBackdrop);
            return OutPalette(u16(ExtColour(index) ^ ((tx + ty) % 16) * 0x111));
        });
    }
}

TEST_F(Render2DBg, LargeBitmapSpansTwoBanks) {
    FillBgPalette(0);
    W8(0x04000241, 0x89); // bank B: engine A BG at 128 KiB
    auto index = [](u32 px, u32 py) { return (px + py * 3) % 255 + 1; };
    // 512x512 256-colour bitmap; rows 300-491 are on screen, starting in bank B.
    for (u32 py = 300; py < 492; py++)
        for (u32 px = 0; px < 512; px += 2) BgVram16(0, py * 512 + px, u16(index(px, py) | index(px + 1, py) << 8));
    Reg16(0, 0x20, 0x100);
    Reg16(0, 0x26, 0x100);
    Reg32(0, 0x28, 200 << 8);
    Reg32(0, 0x2C, 300 << 8);
    Reg16(0, 0x0C, 3u << 14);
    Reg32(0, 0x00, 1u << 16 | 1u << 10 | 1u << 8 | 6); // BG0 enabled but mode 6 has no text BG0
    RenderFrames();
    ExpectFrame(0, [&](u32 x, u32 y) { return OutPalette(PaletteColour(index(x + 200, y + 300))); });
}

TEST_F(Render2DBg, MosaicHoldsColumnsAndLines) {
    struct Case {
        u32 mx, my;
    };
    for (Case c : {Case{3, 0}, Case{0, 2}, Case{15, 15}}) {
        SCOPED_TRACE(::testing::Message() << "mosaic " << c.mx << "x" << c.my);
        SetUp();
        FillBgPalette(0);
        // Every pixel of the map distinct enough: tile per column block, index per pixel.
        for (u32 t = 0; t < 32; t++)
            Tile256(0, 0x4000 + t * 64, [t](u32 i, u32 j) { return (t * 8 + i + j * 29) % 255 + 1; });
        for (u32 ty = 0; ty < 32; ty++)
            for (u32 tx = 0; tx < 32; tx++) BgVram16(0, (ty * 32 + tx) * 2, u16((tx + ty) % 32));
        Reg16(0, 0x4C, u16(c.mx | c.my << 4));
        Reg16(0, 0x08, 0x40 | 0x80 | 1 << 2);
        Reg32(0, 0x00, 1u << 16 | 1u << 8);
        RenderFrames();
        ExpectFrame(0, [&](u32 x, u32 y) {
            u32 sx = x - x % (c.mx + 1), sy = y - y % (c.my + 1);
            u32 t = (sx / 8 + sy / 8) % 32;
            return OutPalette(PaletteColour((t * 8 + (sx & 7) + (sy & 7) * 29) % 255 + 1));
        });
    }
}

TEST_F(Render2DBg, AffineMosaicHoldsColumns) {
    // An identity affine BG2 (256x256 map of one gradient tile per tile column)
    // with horizontal mosaic 3: columns 4k to 4k + 3 show column 4k.
    FillBgPalette(0);
    for (u32 t = 0; t < 32; t++) Tile256(0, 0x4000 + t * 64, [t](u32 i, u32 j) { return t * 8 + i + 1; });
    for (u32 ty = 0; ty < 32; ty++)
        for (u32 tx = 0; tx < 32; tx += 2) BgVram16(0, ty * 32 + tx, u16(tx | (tx + 1) << 8));
    Reg16(0, 0x20, 0x100);
    Reg16(0, 0x26, 0x100);
    Reg32(0, 0x28, 0);
    Reg32(0, 0x2C, 0);
    Reg16(0, 0x4C, 3);
    Reg16(0, 0x0C, u16(1 << 14 | 0x40 | 1 << 2));
    Reg32(0, 0x00, 1u << 16 | 1u << 10 | 2);
    RenderFrames();
    ExpectFrame(0, [&](u32 x, u32) { return OutPalette(PaletteColour((x - x % 4) % 255 + 1)); });
}

} // namespace
} // namespace gpu_render2d_bg_test
} // namespace Tessarin
