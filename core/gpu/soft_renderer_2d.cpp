// 2D engine line drawing: the layer lines, backgrounds of every mode, the 3D
// layer and the per-column merge with the colour special effects.
#include "core/gpu/soft_renderer_2d.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "core/gpu/gpu.h"
#include "core/gpu/soft_renderer.h"

namespace Tessarin {

namespace {

inline u32 Load16(const u8* base, u32 offset) {
    u16 v;
    std::memcpy(&v, base + offset, 2);
    return v;
}

// Each 6-bit channel of a and b weighted, rounded, shifted and clamped to 63.
inline u32 MixChannels(u32 a, u32 b, u32 wa, u32 wb, u32 round, u32 shift) {
    u32 out = 0;
    for (u32 s = 0; s < 24; s += 8) {
        u32 c = (((a >> s) & 0x3F) * wa + ((b >> s) & 0x3F) * wb + round) >> shift;
        out |= std::min<u32>(c, 63) << s;
    }
    return out | 0xFF000000;
}

// Affine BG size masks over 20.8 coordinates: 128, 256, 512 and 1024 pixels.
constexpr u32 kAffineSizeMask[4] = {0x7800, 0xF800, 0x1F800, 0x3F800};

// Extended bitmap BGs: 128x128, 256x256, 512x256, 512x512.
constexpr u32 kExtBitmapXMask[4] = {0x7FFF, 0xFFFF, 0x1FFFF, 0x1FFFF};
constexpr u32 kExtBitmapYMask[4] = {0x7FFF, 0xFFFF, 0xFFFF, 0x1FFFF};
constexpr u32 kExtBitmapRowShift[4] = {7, 8, 9, 9};

// Large bitmap BG: 512x1024, 1024x512, 512x256, 512x512.
constexpr u32 kLargeBitmapXMask[4] = {0x1FFFF, 0x3FFFF, 0x1FFFF, 0x1FFFF};
constexpr u32 kLargeBitmapYMask[4] = {0x3FFFF, 0x1FFFF, 0xFFFF, 0x1FFFF};
constexpr u32 kLargeBitmapRowShift[4] = {9, 10, 9, 9};

// What a plain (not mosaic) text BG line needs, taken out of the renderer so
// the pixel loop keeps it in registers.
struct TextSpanArgs {
    const u8* vram;
    u32 mask;
    u32 mapBase; // start of the map row
    u32 tileBase;
    u32 hofs;
    u32 keyMask; // tile columns: 31, or 63 for 512-wide maps
    u32 yRow;    // pixel row inside the tile
    u32 src;     // source byte, in place
    u32 winBit;
    const u8* extPal;   // the BG's extended palette slot, or null
    const u32* palette; // the BG palette as line pixels
    const u8* window;
};

// Pushes four pixels of colour indexes i0-i3 (0 transparent) through lane
// masks instead of a branch per pixel: where opaque, the top pixel moves
// under and the palette colour goes on top.
inline void PushPixels4(u32* top, u32* under, const u32* palette, u32 i0, u32 i1, u32 i2, u32 i3, u32 src) {
    const __m128i clear = _mm_cmpeq_epi32(_mm_set_epi32(s32(i3), s32(i2), s32(i1), s32(i0)), _mm_setzero_si128());
    const __m128i colour =
        _mm_or_si128(_mm_set_epi32(s32(palette[i3]), s32(palette[i2]), s32(palette[i1]), s32(palette[i0])),
                     _mm_set1_epi32(s32(src)));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(under),
                     _mm_or_si128(_mm_and_si128(clear, u), _mm_andnot_si128(clear, t)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(top),
                     _mm_or_si128(_mm_and_si128(clear, t), _mm_andnot_si128(clear, colour)));
}

// One tile row at a time: its pixels fetched at once, skipped whole when
// transparent. Pushing a pixel moves the top one under it.
template <bool Windowed, bool C256>
void TextBgSpans(const TextSpanArgs& args, u32* __restrict top, u32* __restrict under) {
    const TextSpanArgs a = args;
    u32 x = 0, sx = a.hofs;
    while (x < 256) {
        const u32 first = sx & 7;
        const u32 count = std::min(8 - first, 256 - x);
        const u32 key = (sx >> 3) & a.keyMask;
        const u32 entry = Load16(a.vram, (a.mapBase + (key & 31) * 2 + ((key & 32) ? 0x800 : 0)) & a.mask);
        const u32 ty = a.yRow ^ ((entry & 0x800) ? 7 : 0);
        x += count;
        sx += count;
        // Row addresses keep the alignment of their size, so masking never splits one.
        if (C256) {
            u64 row;
            std::memcpy(&row, a.vram + ((a.tileBase + (entry & 0x3FF) * 64 + ty * 8) & a.mask), 8);
            if (!row) continue;
            if (entry & 0x400) row = __builtin_bswap64(row);
            row >>= first * 8;
            const u8* ext = a.extPal ? a.extPal + (entry >> 12) * 512 : nullptr;
            if (count == 8 && !ext && !Windowed) {
                const u32 lo = u32(row), hi = u32(row >> 32);
                PushPixels4(top + x - 8, under + x - 8, a.palette, lo & 0xFF, (lo >> 8) & 0xFF, (lo >> 16) & 0xFF,
                            lo >> 24, a.src);
                PushPixels4(top + x - 4, under + x - 4, a.palette, hi & 0xFF, (hi >> 8) & 0xFF, (hi >> 16) & 0xFF,
                            hi >> 24, a.src);
                continue;
            }
            if (count == 8 && !ext) {
                u32* t = top + x - 8;
                u32* u = under + x - 8;
                const u8* win = a.window + x - 8;
                for (u32 i = 0; i < 8; i++) {
                    const u32 index = u32(row >> (i * 8)) & 0xFF;
                    if (!index || (Windowed && !(win[i] & a.winBit))) continue;
                    u[i] = t[i];
                    t[i] = a.palette[index] | a.src;
                }
                continue;
            }
            for (u32 px = x - count; px < x; px++, row >>= 8) {
                const u32 index = u32(row & 0xFF);
                if (!index || (Windowed && !(a.window[px] & a.winBit))) continue;
                const u32 colour = ext ? Colour15ToLine(Load16(ext, index * 2)) : a.palette[index];
                under[px] = top[px];
                top[px] = colour | a.src;
            }
        } else {
            u32 row;
            std::memcpy(&row, a.vram + ((a.tileBase + (entry & 0x3FF) * 32 + ty * 4) & a.mask), 4);
            if (!row) continue;
            if (entry & 0x400) {
                row = __builtin_bswap32(row);
                row = ((row & 0x0F0F0F0F) << 4) | ((row >> 4) & 0x0F0F0F0F);
            }
            row >>= first * 4;
            const u32* pal = a.palette + (entry >> 12) * 16;
            if (count == 8 && !Windowed) {
                PushPixels4(top + x - 8, under + x - 8, pal, row & 0xF, (row >> 4) & 0xF, (row >> 8) & 0xF,
                            (row >> 12) & 0xF, a.src);
                PushPixels4(top + x - 4, under + x - 4, pal, (row >> 16) & 0xF, (row >> 20) & 0xF, (row >> 24) & 0xF,
                            row >> 28, a.src);
                continue;
            }
            if (count == 8) {
                // A whole tile: a fixed trip count the compiler unrolls.
                u32* t = top + x - 8;
                u32* u = under + x - 8;
                const u8* win = a.window + x - 8;
                for (u32 i = 0; i < 8; i++) {
                    const u32 index = (row >> (i * 4)) & 0xF;
                    if (!index || (Windowed && !(win[i] & a.winBit))) continue;
                    u[i] = t[i];
                    t[i] = pal[index] | a.src;
                }
                continue;
            }
            for (u32 px = x - count; px < x; px++, row >>= 4) {
                const u32 index = row & 0xF;
                if (!index || (Windowed && !(a.window[px] & a.winBit))) continue;
                under[px] = top[px];
                top[px] = pal[index] | a.src;
            }
        }
    }
}

} // namespace

SoftRenderer2D::SoftRenderer2D(GPU2D& engine, SoftRenderer& front) : Gpu(*engine.gpu), Engine(engine), Front(front) {
    for (u32 m = 0; m < 16; m++)
        for (u32 x = 0; x < 256; x++) MosaicOffsets[m][x] = u8(x % (m + 1));
    BgMosaicRow = MosaicOffsets[0];
}

void SoftRenderer2D::Reset() {
    std::memset(LineTop, 0, sizeof(LineTop));
    std::memset(LineUnder, 0, sizeof(LineUnder));
    std::memset(LineWindow, 0, sizeof(LineWindow));
    std::memset(SpriteLine, 0, sizeof(SpriteLine));
    std::memset(SpriteWindowLine, 0, sizeof(SpriteWindowLine));
    SpritesOnLine = 0;
    SpritePriorities = 0;
    SpriteSpan[0] = SpriteSpan[1] = 0;
    SpriteWindowUsed = false;
    SpriteRowsValid = false;
    PaletteLineValid = false;
}

void SoftRenderer2D::RefreshPaletteLine() {
    const u8* pal = Gpu.palette + (Engine.number & 1) * 1024;
    if (PaletteLineValid && std::memcmp(pal, PaletteSeen, sizeof(PaletteSeen)) == 0) return;
    std::memcpy(PaletteSeen, pal, sizeof(PaletteSeen));
    for (u32 i = 0; i < 512; i++) PaletteLine[i] = Colour15ToLine(Load16(PaletteSeen, i * 2));
    PaletteLineValid = true;
}

void SoftRenderer2D::DrawScanline(u32 line) {
    u32* out = Front.engineLine[Engine.number & 1];
    if (!Engine.enabled) {
        FillLine(out, Engine.number == 0 ? 0xFF000000 : 0xFF3F3F3F);
        return;
    }
    if (Engine.forcedBlank) {
        FillLine(out, 0xFF3F3F3F);
        return;
    }
    SoftRender2dComposeLine(line, out);
}

void SoftRenderer2D::SoftRender2dComposeLine(u32 line, u32* out) {
    if (Engine.number == 0) {
        Gpu.MakeFlatBgA(Gpu.vramTrackBgA.DeriveDirty(Gpu.vramMapBgA, Gpu));
        Gpu.MakeFlatBgExtPalA(Gpu.vramTrackBgExtPalA.DeriveDirty(Gpu.vramMapBgExtPalA, Gpu));
        Gpu.MakeFlatObjExtPalA(Gpu.vramTrackObjExtPalA.DeriveDirty(&Gpu.vramMapObjExtPalA, Gpu));
    } else {
        Gpu.MakeFlatBgB(Gpu.vramTrackBgB.DeriveDirty(Gpu.vramMapBgB, Gpu));
        Gpu.MakeFlatBgExtPalB(Gpu.vramTrackBgExtPalB.DeriveDirty(Gpu.vramMapBgExtPalB, Gpu));
        Gpu.MakeFlatObjExtPalB(Gpu.vramTrackObjExtPalB.DeriveDirty(&Gpu.vramMapObjExtPalB, Gpu));
    }

    RefreshPaletteLine();
    FillLine(LineTop, PaletteLine[0] | (kSrcBackdrop << 24));
    std::memset(LineUnder, 0, sizeof(LineUnder));

    WindowUniform = true;
    if (SidePassWindow >= 0) {
        std::memset(LineWindow, u8(SidePassWindow), sizeof(LineWindow));
    } else if (Engine.DISPCNT & 0xE000) {
        Engine.CalculateWindowMask(LineWindow, SpriteWindowLine);
        EdgeWindow[0] = LineWindow[0];
        EdgeWindow[1] = LineWindow[255];
        WindowUniform = false;
    } else {
        std::memset(LineWindow, 0xFF, sizeof(LineWindow));
        EdgeWindow[0] = EdgeWindow[1] = 0xFF;
    }
    SpecialPixels = false;

    if (Engine.objMosaicSize[0] & 15) SoftRender2dSpriteMosaic();
    BgMosaicRow = MosaicOffsets[Engine.bgMosaicSize[0] & 15];

    if ((Engine.layerEnables & 0x10) && SpritesOnLine) PrepareSpriteInsert();
    DrawLayers(line);

    MergeLine(out);
}

void SoftRenderer2D::MergeLine(u32* out) {
    const u32 bldcnt = Engine.BLDCNT;
    if (!SpecialPixels) {
        // Without a blending sprite or 3D pixel, and with no effect selected
        // for any first target, every column is its top pixel.
        if (((bldcnt >> 6) & 3) == 0 || (bldcnt & 0x3F) == 0) {
            std::memcpy(out, LineTop, sizeof(LineTop));
            return;
        }
        MergeEffectsLine(out);
        return;
    }
    for (u32 x = 0; x < 256; x++) out[x] = SoftRender2dBlendPixel(x, LineTop[x], LineUnder[x]);
}

// SoftRender2dBlendPixel for a line that holds only BG, normal sprite and
// backdrop pixels (one source bit each), four columns at a time: a fade or a
// blend touches every pixel of the line.
void SoftRenderer2D::MergeEffectsLine(u32* out) {
    const u32 bldcnt = Engine.BLDCNT;
    const u32 mode = (bldcnt >> 6) & 3;
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i channels = _mm_set1_epi32(0x003F3F3F);
    const __m128i opaque = _mm_set1_epi32(s32(0xFF000000));
    const __m128i firstTargets = _mm_set1_epi32(s32(bldcnt & 0x3F));
    const __m128i secondTargets = _mm_set1_epi32(s32((bldcnt >> 8) & 0x3F));
    const __m128i effectBit = _mm_set1_epi32(0x20);
    const __m128i max = _mm_set1_epi16(63);
    const __m128i eva = _mm_set1_epi16(s16(Engine.EVA)), evb = _mm_set1_epi16(s16(Engine.EVB));
    const __m128i evy = _mm_set1_epi16(s16(Engine.EVY));

    // Per 16-bit channel lane: the effect of the mode.
    auto effect = [&](__m128i t, __m128i u) {
        if (mode == 1) {
            __m128i v = _mm_add_epi16(_mm_mullo_epi16(t, eva), _mm_mullo_epi16(u, evb));
            return _mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(8)), 4), max);
        }
        if (mode == 2)
            return _mm_add_epi16(
                t, _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(max, t), evy), _mm_set1_epi16(8)), 4));
        return _mm_sub_epi16(t, _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, evy), _mm_set1_epi16(7)), 4));
    };

    for (u32 x = 0; x < 256; x += 4) {
        const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(LineTop + x));
        const __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(LineUnder + x));
        u32 winBytes;
        std::memcpy(&winBytes, LineWindow + x, 4);
        const __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(s32(winBytes)), zero), zero);
        // A first target where the window allows effects; in mode 1 also a
        // second target underneath (an empty under pixel has no source bit).
        __m128i skip = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(_mm_srli_epi32(t, 24), firstTargets), zero),
                                    _mm_cmpeq_epi32(_mm_and_si128(w, effectBit), zero));
        if (mode == 1)
            skip = _mm_or_si128(skip, _mm_cmpeq_epi32(_mm_and_si128(_mm_srli_epi32(u, 24), secondTargets), zero));
        if (_mm_movemask_epi8(skip) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), t);
            continue;
        }
        const __m128i tc = _mm_and_si128(t, channels), uc = _mm_and_si128(u, channels);
        const __m128i lo = effect(_mm_unpacklo_epi8(tc, zero), _mm_unpacklo_epi8(uc, zero));
        const __m128i hi = effect(_mm_unpackhi_epi8(tc, zero), _mm_unpackhi_epi8(uc, zero));
        const __m128i result = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), channels), opaque);
        const __m128i apply = _mm_xor_si128(skip, ones);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_and_si128(apply, result), _mm_and_si128(skip, t)));
    }
}

void SoftRenderer2D::DrawLayers(u32 line) {
    const u32 dispcnt = Engine.DISPCNT;
    const u32 mode = dispcnt & 7;
    const bool bg0Is3D = Engine.number == 0 && (dispcnt & 8);
    const u32 enables = Engine.layerEnables;
    const bool sprites = (enables & 0x10) && SpritesOnLine != 0;
    const bool mosaicX = Engine.bgMosaicSize[0] & 15;

    // Which kind each BG is, by mode: 0 none, 1 text, 2 affine, 3 extended,
    // 4 large bitmap. Mode 6 has no text BG0; its BG0 can only be the 3D layer.
    // clang-format off
    static constexpr u8 kBgKind[8][4] = {
        {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 1, 2, 2}, {1, 1, 1, 3},
        {1, 1, 2, 3}, {1, 1, 3, 3}, {0, 0, 4, 0}, {1, 1, 0, 0},
    };
    // clang-format on

    // A layer that a uniform window shuts out everywhere is not drawn at all.
    const u32 shown = WindowUniform ? enables & LineWindow[0] : enables;

    for (s32 prio = 3; prio >= 0; prio--) {
        for (s32 bg = 3; bg >= 0; bg--) {
            if (!(shown & (1u << bg)) || (Engine.BGCNT[bg] & 3) != u32(prio)) continue;
            const bool mosaic = mosaicX && (Engine.BGCNT[bg] & 0x40);
            if (bg == 0 && bg0Is3D) {
                SoftRender2dDraw3dLayer();
                continue;
            }
            switch (kBgKind[mode][bg]) {
            case 1:
                if (mosaic)
                    SoftRender2dDrawTextBg<true>(line, bg);
                else
                    SoftRender2dDrawTextBg<false>(line, bg);
                break;
            case 2:
                if (mosaic)
                    SoftRender2dDrawAffineBg<true>(bg);
                else
                    SoftRender2dDrawAffineBg<false>(bg);
                break;
            case 3:
                if (mosaic)
                    SoftRender2dDrawExtendedBg<true>(bg);
                else
                    SoftRender2dDrawExtendedBg<false>(bg);
                break;
            case 4:
                if (mosaic)
                    SoftRender2dDrawLargeBitmapBg<true>();
                else
                    SoftRender2dDrawLargeBitmapBg<false>();
                break;
            }
        }
        if (sprites && (SpritePriorities & (1u << prio))) SoftRender2dInsertSprites(u32(prio));
    }
}

template <bool Mosaic>
void SoftRenderer2D::SoftRender2dDrawTextBg(u32 line, u32 bg) {
    if (SidePassWindow >= 0 && (SidePassBgSkip & (1u << bg))) return;
    const u32 dispcnt = Engine.DISPCNT;
    const u32 cnt = Engine.BGCNT[bg];
    u8* vram;
    u32 mask;
    Engine.GetBgVram(&vram, &mask);

    const u32 y = u16(Engine.BGYPos[bg] + ((cnt & 0x40) ? Engine.bgMosaicLine : line));
    u32 tileBase = ((cnt >> 2) & 0xF) * 0x4000;
    u32 mapBase = ((cnt >> 8) & 0x1F) * 0x800;
    if (Engine.number == 0) {
        tileBase += ((dispcnt >> 24) & 7) * 0x10000;
        mapBase += ((dispcnt >> 27) & 7) * 0x10000;
    }
    const bool wide = cnt & 0x4000;
    if (cnt & 0x8000) {
        mapBase += ((y >> 3) & 63) * 64;
        if ((y & 0x100) && wide) mapBase += 0x800;
    } else {
        mapBase += ((y >> 3) & 31) * 64;
    }

    if (SidePassWindow >= 0 && !wide) {
        // A 256-wide map repeats at the screen edge; only a uniform row (a
        // plain fill) can be continued into the margin without showing that.
        u32 first = Load16(vram, mapBase & mask);
        for (u32 i = 1; i < 32; i++)
            if (Load16(vram, (mapBase + i * 2) & mask) != first) return;
    }

    const u32 winBit = 1u << bg;
    const u32 src = (1u << bg) << 24;
    const u32 hofs = Engine.BGXPos[bg];
    const u32 keyMask = wide ? 63 : 31;
    const bool c256 = cnt & 0x80;
    const bool extPal = c256 && (dispcnt & (1u << 30));
    const u32 slot = (bg < 2 && (cnt & 0x2000)) ? bg + 2 : bg;
    const u32 yRow = y & 7;

    // Map entry of a tile column and the address of its pixel row; the row
    // address keeps the alignment of its size, so masking it never splits it.
    auto tileRow = [&](u32 key, u32* entry) {
        *entry = Load16(vram, (mapBase + (key & 31) * 2 + ((key & 32) ? 0x800 : 0)) & mask);
        u32 ty = yRow ^ ((*entry & 0x800) ? 7 : 0);
        return c256 ? (tileBase + (*entry & 0x3FF) * 64 + ty * 8) & mask
                    : (tileBase + (*entry & 0x3FF) * 32 + ty * 4) & mask;
    };

    if (Mosaic) {
        const u8* mosaicRow = BgMosaicRow;
        u32 lastKey = ~0u, rowAddr = 0, entry = 0;
        for (u32 x = 0; x < 256; x++) {
            u32 sx = (x - mosaicRow[x] + hofs) & 0xFFFF;
            u32 key = (sx >> 3) & keyMask;
            if (key != lastKey) {
                lastKey = key;
                rowAddr = tileRow(key, &entry);
            }
            if (!(LineWindow[x] & winBit)) continue;
            u32 tx = (sx & 7) ^ ((entry & 0x400) ? 7 : 0);
            u32 index;
            if (c256)
                index = vram[rowAddr + tx];
            else
                index = (vram[rowAddr + (tx >> 1)] >> ((tx & 1) * 4)) & 0xF;
            if (!index) continue;
            u32 colour = extPal ? Colour15ToLine(Load16(Engine.GetBgExtPal(slot, entry >> 12), index * 2))
                                : PaletteLine[c256 ? index : ((entry >> 12) * 16 + index)];
            SoftRender2dPushPixel(x, colour | src);
        }
        return;
    }

    TextSpanArgs args{vram,        mask,      mapBase, tileBase, hofs,
                      keyMask,     yRow,      src,     winBit,   extPal ? Engine.GetBgExtPal(slot, 0) : nullptr,
                      PaletteLine, LineWindow};
    if (c256) {
        if (WindowUniform)
            TextBgSpans<false, true>(args, LineTop, LineUnder);
        else
            TextBgSpans<true, true>(args, LineTop, LineUnder);
    } else {
        if (WindowUniform)
            TextBgSpans<false, false>(args, LineTop, LineUnder);
        else
            TextBgSpans<true, false>(args, LineTop, LineUnder);
    }
}

template <bool Mosaic>
void SoftRenderer2D::SoftRender2dDrawAffineBg(u32 bg) {
    if (SidePassWindow >= 0) return;
    const u32 cnt = Engine.BGCNT[bg];
    const u32 dispcnt = Engine.DISPCNT;
    u8* vram;
    u32 mask;
    Engine.GetBgVram(&vram, &mask);

    const u32 size = (cnt >> 14) & 3;
    const u32 sizeMask = kAffineSizeMask[size];
    const u32 outside = (cnt & 0x2000) ? 0 : (sizeMask ^ 0xFFFFF800);
    const u32 tileMask = sizeMask >> 11;
    u32 tileBase = ((cnt >> 2) & 0xF) * 0x4000;
    u32 mapBase = ((cnt >> 8) & 0x1F) * 0x800;
    if (Engine.number == 0) {
        tileBase += ((dispcnt >> 24) & 7) * 0x10000;
        mapBase += ((dispcnt >> 27) & 7) * 0x10000;
    }

    const u32 ab = bg & 1;
    const s32 pa = Engine.BGPA[ab], pc = Engine.BGPC[ab];
    // Unsigned sums: a point stepped near the ends of its range wraps
    // instead of overflowing.
    u32 refX = u32(Engine.BGXRefLine[ab]), refY = u32(Engine.BGYRefLine[ab]);
    const u32 winBit = 1u << bg;
    const u32 src = (1u << bg) << 24;

    for (u32 x = 0; x < 256; x++, refX += u32(pa), refY += u32(pc)) {
        if (!(LineWindow[x] & winBit)) continue;
        s32 sx = s32(refX), sy = s32(refY);
        if (Mosaic) {
            sx = s32(u32(sx) - u32(pa * BgMosaicRow[x]));
            sy = s32(u32(sy) - u32(pc * BgMosaicRow[x]));
        }
        if ((u32(sx) | u32(sy)) & outside) continue;
        u32 mapAddr = mapBase + (u32(sx >> 11) & tileMask) + ((u32(sy >> 11) & tileMask) << (size + 4));
        u32 tile = vram[mapAddr & mask];
        u32 index = vram[(tileBase + tile * 64 + ((sy >> 8) & 7) * 8 + ((sx >> 8) & 7)) & mask];
        if (index) SoftRender2dPushPixel(x, PaletteLine[index] | src);
    }
}

template <bool Mosaic>
void SoftRenderer2D::SoftRender2dDrawExtendedBg(u32 bg) {
    if (SidePassWindow >= 0) return;
    const u32 cnt = Engine.BGCNT[bg];
    const u32 dispcnt = Engine.DISPCNT;
    u8* vram;
    u32 mask;
    Engine.GetBgVram(&vram, &mask);

    const u32 size = (cnt >> 14) & 3;
    const bool wrap = cnt & 0x2000;
    const u32 ab = bg & 1;
    const s32 pa = Engine.BGPA[ab], pc = Engine.BGPC[ab];
    // Unsigned sums: a point stepped near the ends of its range wraps
    // instead of overflowing.
    u32 refX = u32(Engine.BGXRefLine[ab]), refY = u32(Engine.BGYRefLine[ab]);
    const u32 winBit = 1u << bg;
    const u32 src = (1u << bg) << 24;

    if (cnt & 0x80) {
        const u32 xMask = kExtBitmapXMask[size], yMask = kExtBitmapYMask[size];
        const u32 rowShift = kExtBitmapRowShift[size];
        const u32 base = ((cnt >> 8) & 0x1F) * 0x4000;
        const bool direct = cnt & 0x4;
        for (u32 x = 0; x < 256; x++, refX += u32(pa), refY += u32(pc)) {
            if (!(LineWindow[x] & winBit)) continue;
            s32 sx = s32(refX), sy = s32(refY);
            if (Mosaic) {
                sx = s32(u32(sx) - u32(pa * BgMosaicRow[x]));
                sy = s32(u32(sy) - u32(pc * BgMosaicRow[x]));
            }
            if (!wrap && ((u32(sx) & ~xMask) || (u32(sy) & ~yMask))) continue;
            u32 pixel = (((u32(sy) & yMask) >> 8) << rowShift) + ((u32(sx) & xMask) >> 8);
            if (direct) {
                u32 c = Load16(vram, (base + pixel * 2) & mask);
                if (c & 0x8000) SoftRender2dPushPixel(x, DirectColourToLine(c) | src);
            } else {
                u32 index = vram[(base + pixel) & mask];
                if (index) SoftRender2dPushPixel(x, PaletteLine[index] | src);
            }
        }
        return;
    }

    const u32 sizeMask = kAffineSizeMask[size];
    const u32 outside = wrap ? 0 : (sizeMask ^ 0xFFFFF800);
    const u32 tileMask = sizeMask >> 11;
    u32 tileBase = ((cnt >> 2) & 0xF) * 0x4000;
    u32 mapBase = ((cnt >> 8) & 0x1F) * 0x800;
    if (Engine.number == 0) {
        tileBase += ((dispcnt >> 24) & 7) * 0x10000;
        mapBase += ((dispcnt >> 27) & 7) * 0x10000;
    }
    const bool extPal = dispcnt & (1u << 30);
    for (u32 x = 0; x < 256; x++, refX += u32(pa), refY += u32(pc)) {
        if (!(LineWindow[x] & winBit)) continue;
        s32 sx = s32(refX), sy = s32(refY);
        if (Mosaic) {
            sx = s32(u32(sx) - u32(pa * BgMosaicRow[x]));
            sy = s32(u32(sy) - u32(pc * BgMosaicRow[x]));
        }
        if ((u32(sx) | u32(sy)) & outside) continue;
        u32 mapAddr =
            mapBase + (u32(sx >> 11) & tileMask) * 2 + (((u32(sy) & (sizeMask & ~0xFFu)) >> 11) << (size + 4)) * 2;
        u32 entry = Load16(vram, mapAddr & mask);
        u32 ty = ((sy >> 8) & 7) ^ ((entry & 0x800) ? 7 : 0);
        u32 tx = ((sx >> 8) & 7) ^ ((entry & 0x400) ? 7 : 0);
        u32 index = vram[(tileBase + (entry & 0x3FF) * 64 + ty * 8 + tx) & mask];
        if (!index) continue;
        u32 colour =
            extPal ? Colour15ToLine(Load16(Engine.GetBgExtPal(bg, entry >> 12), index * 2)) : PaletteLine[index];
        SoftRender2dPushPixel(x, colour | src);
    }
}

template <bool Mosaic>
void SoftRenderer2D::SoftRender2dDrawLargeBitmapBg() {
    if (SidePassWindow >= 0) return;
    const u32 cnt = Engine.BGCNT[2];
    u8* vram;
    u32 mask;
    Engine.GetBgVram(&vram, &mask);

    const u32 size = (cnt >> 14) & 3;
    const u32 xMask = kLargeBitmapXMask[size], yMask = kLargeBitmapYMask[size];
    const u32 rowShift = kLargeBitmapRowShift[size];
    const bool wrap = cnt & 0x2000;
    const s32 pa = Engine.BGPA[0], pc = Engine.BGPC[0];
    // Unsigned sums: a point stepped near the ends of its range wraps
    // instead of overflowing.
    u32 refX = u32(Engine.BGXRefLine[0]), refY = u32(Engine.BGYRefLine[0]);

    for (u32 x = 0; x < 256; x++, refX += u32(pa), refY += u32(pc)) {
        if (!(LineWindow[x] & 0x04)) continue;
        s32 sx = s32(refX), sy = s32(refY);
        if (Mosaic) {
            sx = s32(u32(sx) - u32(pa * BgMosaicRow[x]));
            sy = s32(u32(sy) - u32(pc * BgMosaicRow[x]));
        }
        if (!wrap && ((u32(sx) & ~xMask) || (u32(sy) & ~yMask))) continue;
        u32 pixel = (((u32(sy) & yMask) >> 8) << rowShift) + ((u32(sx) & xMask) >> 8);
        u32 index = vram[pixel & mask];
        if (index) SoftRender2dPushPixel(x, PaletteLine[index] | (0x04u << 24));
    }
}

void SoftRenderer2D::SoftRender2dDraw3dLayer() {
    const u32* line3D = Front.current3DLine;
    if (!line3D) return;
    for (u32 x = 0; x < 256; x++) {
        u32 p = line3D[x];
        if ((p >> 24) && (LineWindow[x] & 0x01)) {
            SoftRender2dPushPixel(x, p | (kSrc3D << 24));
            SpecialPixels = true;
        }
    }
}

u32 SoftRenderer2D::SoftRender2dBlendPixel(u32 x, u32 top, u32 under) const {
    const u32 bldcnt = Engine.BLDCNT;
    u32 secondBit;
    if (under == 0)
        secondBit = 0;
    else if (under & 0x80000000)
        secondBit = 0x1000; // a semi-transparent or bitmap sprite counts as OBJ
    else if (under & 0x40000000)
        secondBit = 0x0100; // 3D counts as BG0
    else
        secondBit = (under >> 24) << 8;
    const bool second = bldcnt & secondBit;

    if (top & 0x80000000) {
        // Semi-transparent and bitmap sprites blend whatever the mode, window or first targets say.
        if (second) {
            if (top & 0x40000000) {
                u32 a = (top >> 24) & 0x1F;
                return MixChannels(top, under, a, 16 - a, 8, 4);
            }
            return MixChannels(top, under, Engine.EVA, Engine.EVB, 8, 4);
        }
    } else if (top & 0x40000000) {
        if (second) {
            u32 alpha = (top >> 24) & 0x1F;
            if (alpha == 31) return top;
            return MixChannels(top, under, alpha + 1, 31 - alpha, 16, 5);
        }
    }

    u32 firstBit = (top & 0x80000000) ? 0x10 : (top & 0x40000000) ? 0x01 : (top >> 24);
    if (!(bldcnt & firstBit & 0x3F) || !(LineWindow[x] & 0x20)) return top;
    switch ((bldcnt >> 6) & 3) {
    case 1:
        if (second) return MixChannels(top, under, Engine.EVA, Engine.EVB, 8, 4);
        return top;
    case 2: {
        u32 evy = Engine.EVY, out = 0;
        for (u32 s = 0; s < 24; s += 8) {
            u32 c = (top >> s) & 0x3F;
            out |= (c + (((63 - c) * evy + 8) >> 4)) << s;
        }
        return out | 0xFF000000;
    }
    case 3: {
        u32 evy = Engine.EVY, out = 0;
        for (u32 s = 0; s < 24; s += 8) {
            u32 c = (top >> s) & 0x3F;
            out |= (c - ((c * evy + 7) >> 4)) << s;
        }
        return out | 0xFF000000;
    }
    }
    return top;
}

} // namespace Tessarin
