// Tessarin::SoftRenderer2D: draws one line of one 2D engine into the engine's
// output line of the renderer front. Per line it lays the backdrop, the
// backgrounds of the display mode (text, affine, extended bitmap and tiled,
// large bitmap, or the 3D layer on BG0) and the sprites by priority into two
// layer lines, the topmost pixel and the one under it, and merges each column
// of those two with the colour special effects.
//
// DrawSprites (line) runs first and turns OAM into the sprite line and the
// OBJ-window line; DrawScanline (line) consumes them.
//
// Both run for every line of both engines (three times with the widescreen
// margins): no allocation and no logging, and every address taken from VRAM,
// OAM or a register is masked into the flat copies and palettes it reads.
#pragma once

#include "core/gpu/renderer.h"
#include "core/types.h"

namespace Tessarin {

class GPU;
class GPU2D;
class SoftRenderer;

// Source bytes in the top byte of a layer pixel.
constexpr u32 kSrcBackdrop = 0x20;
constexpr u32 kSrcSprite = 0x10;
constexpr u32 kSrc3D = 0x40;
constexpr u32 kSrcSemiSprite = 0x80;
constexpr u32 kSrcBitmapSprite = 0xC0;

// Sprite-line entry bits.
constexpr u32 kSpriteDirect = 1u << 15;
constexpr u32 kSpritePalette = 1u << 12;
constexpr u32 kSpriteOpaque = 1u << 18;
constexpr u32 kSpriteCovered = 1u << 19;
constexpr u32 kSpriteMosaic = 1u << 20;

class SoftRenderer2D : public Renderer2D {
public:
    SoftRenderer2D(GPU2D& engine, SoftRenderer& front);

    bool Init() override { return true; }
    void Reset() override;
    void DrawScanline(u32 line) override;
    void DrawSprites(u32 line) override;

    GPU& Gpu;
    GPU2D& Engine;
    SoftRenderer& Front;
    alignas(16) u32 LineTop[256] = {};
    alignas(16) u32 LineUnder[256] = {};
    alignas(16) u8 LineWindow[256] = {}; // bits 0-3 BG0-BG3, 4 OBJ, 5 colour effects
    u32 SidePassBgSkip = 0;              // side-strip pass: bit n = BG n stays out of the margin
    s32 SidePassWindow = -1;             // -1 in normal passes, else the window byte for every column
    u8 EdgeWindow[2] = {0xFF, 0xFF};
    alignas(16) u32 SpriteLine[256] = {};
    alignas(16) u8 SpriteWindowLine[256] = {};
    u32 SpritesOnLine = 0;
    const u8* BgMosaicRow;
    u8 MosaicOffsets[16][256]; // row m, column x: x mod (m + 1)
    // The engine's BG (0-255) and OBJ (256-511) palettes as line pixels,
    // reconverted whenever palette RAM differs from the copy they came from.
    alignas(16) u32 PaletteLine[512] = {};
    alignas(16) u8 PaletteSeen[1024] = {};
    bool PaletteLineValid = false;
    u32 SpritePriorities = 0;      // bit p: a sprite of priority p lies on the line
    u32 SpriteSpan[2] = {0, 0};    // columns the line's sprites cover, widened to multiples of 4
    bool SpriteWindowUsed = false; // an OBJ-window sprite was drawn into SpriteWindowLine
    // Per line (0-255), the sprites whose bounding box covers it, built from
    // the copy of the attributes that place them vertically.
    u64 LineSprites[256][2] = {};
    alignas(16) u16 SpriteRowsSeen[512] = {};
    bool SpriteRowsValid = false;
    alignas(16) u32
        SpriteInsert[256] = {}; // per column: priority field (bits 16-18) of a visible opaque sprite pixel
    alignas(16) u32 SpriteColour[256] = {}; // its line pixel
    bool WindowUniform = true;              // every LineWindow byte is the same
    bool SpecialPixels = false;             // a blending sprite or a 3D pixel reached the layer lines

    void SoftRender2dComposeLine(u32 line, u32* out);
    void SoftRender2dPushPixel(u32 x, u32 pixel) {
        LineUnder[x] = LineTop[x];
        LineTop[x] = pixel;
    }
    u32 SoftRender2dBlendPixel(u32 x, u32 top, u32 under) const;
    // Every column of the layer lines through SoftRender2dBlendPixel into out.
    void MergeLine(u32* out);
    void SoftRender2dInsertSprites(u32 priority);
    void SoftRender2dSpriteMosaic();

    template <bool Mosaic>
    void SoftRender2dDrawTextBg(u32 line, u32 bg);
    template <bool Mosaic>
    void SoftRender2dDrawAffineBg(u32 bg);
    template <bool Mosaic>
    void SoftRender2dDrawExtendedBg(u32 bg);
    template <bool Mosaic>
    void SoftRender2dDrawLargeBitmapBg();
    void SoftRender2dDraw3dLayer();

    void SoftRender2dDrawSprite(u32 num, u32 boundW, u32 boundH, u32 width, u32 height, s32 xpos, u32 row);
    void SoftRender2dDrawAffineSprite(u32 num, u32 boundW, u32 boundH, u32 width, u32 height, s32 xpos, u32 row);
    void SoftRender2dDrawSpriteWindow(u32 num, u32 boundW, u32 boundH, u32 width, u32 height, s32 xpos, u32 row);
    void SoftRender2dDrawAffineSpriteWindow(u32 num, u32 boundW, u32 boundH, u32 width, u32 height, s32 xpos,
                                            u32 row);

private:
    void DrawLayers(u32 line);
    void RefreshPaletteLine();
    void PrepareSpriteInsert();
    void RefreshSpriteRows(const u8* oam);
    void MergeEffectsLine(u32* out);
    void StoreSpritePixel(u32 x, u32 entry, bool opaque);
};

// A 15-bit colour as a line pixel; bit 15 of a palette colour becomes the
// lowest green bit.
inline u32 Colour15ToLine(u32 c) {
    return ((c & 0x1F) << 1) | ((((c >> 4) & 0x3E) | ((c >> 15) & 1)) << 8) | (((c >> 10) & 0x1F) << 17);
}

// A direct colour (bitmap pixel) as a line pixel: bit 15 is its opacity, not colour.
inline u32 DirectColourToLine(u32 c) {
    return ((c & 0x1F) << 1) | (((c >> 5) & 0x1F) << 9) | (((c >> 10) & 0x1F) << 17);
}

} // namespace Tessarin
