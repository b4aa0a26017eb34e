// 2D engine sprites: OAM into the sprite line and the OBJ-window line, the
// horizontal sprite mosaic and the insertion of sprite pixels by priority.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "core/gpu/gpu.h"
#include "core/gpu/soft_renderer.h"
#include "core/gpu/soft_renderer_2d.h"

namespace Tessarin {

namespace {

inline u32 Load16(const u8* base, u32 offset) {
    u16 v;
    std::memcpy(&v, base + offset, 2);
    return v;
}

// Sprite width and height by size (attribute 1 bits 14-15) and shape
// (attribute 0 bits 14-15); shape 3 is 8x8 at every size.
constexpr u8 kSpriteWidth[4][4] = {{8, 16, 8, 8}, {16, 32, 8, 8}, {32, 32, 16, 8}, {64, 64, 32, 8}};
constexpr u8 kSpriteHeight[4][4] = {{8, 8, 16, 8}, {16, 8, 32, 8}, {32, 16, 32, 8}, {64, 32, 64, 8}};

// A byte of a 16-colour tile row as its two pixels, one per 32-bit lane
// (the low nibble is the left pixel).
struct NibblePairs {
    u64 lanes[256];
    constexpr NibblePairs() : lanes() {
        for (u32 b = 0; b < 256; b++) lanes[b] = u64(b & 0xF) | u64(b >> 4) << 32;
    }
};
constexpr NibblePairs kNibblePairs;

struct SpriteAttrs {
    u32 a0, a1, a2;
};

inline SpriteAttrs ReadAttrs(const u8* oam, u32 num) {
    const u32 at = (num & 127) * 8;
    return {Load16(oam, at), Load16(oam, at + 2), Load16(oam, at + 4)};
}

// The sprite's columns on screen: sprite column c lands in column xpos + c.
inline void SpriteColumns(s32 xpos, u32 boundW, u32* c0, u32* c1) {
    *c0 = xpos < 0 ? u32(-xpos) : 0;
    *c1 = (xpos < 0 || xpos + s32(boundW) <= 256) ? boundW : u32(256 - xpos);
}

// Start of a bitmap sprite and its row pitch in bytes, by the bitmap mapping
// in DISPCNT; false when 1D mapping asks for a 256-wide bitmap area, which
// draws nothing.
inline bool BitmapSpriteLayout(u32 dispcnt, u32 tile, u32 width, u32* base, u32* pitch) {
    if (dispcnt & 0x40) {
        if (dispcnt & 0x20) return false;
        *base = tile << (7 + ((dispcnt >> 22) & 1));
        *pitch = width * 2;
    } else if (dispcnt & 0x20) {
        *base = ((tile & 0x1F) << 4) + ((tile & 0x3E0) << 7);
        *pitch = 512;
    } else {
        *base = ((tile & 0x0F) << 4) + ((tile & 0x3F0) << 7);
        *pitch = 256;
    }
    return true;
}

// Stores four sprite pixels (colour values, 0 = transparent) by the rule of
// StoreSpritePixel, one lane per column.
inline void StoreSpritePixels4(u32* line, __m128i values, __m128i reference, __m128i transparent) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i prio = _mm_set1_epi32(0x30000);
    const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
    const __m128i clear = _mm_cmpeq_epi32(values, zero);
    const __m128i free = _mm_cmpeq_epi32(_mm_and_si128(stored, _mm_set1_epi32(kSpriteOpaque)), zero);
    const __m128i lower = _mm_cmpgt_epi32(_mm_and_si128(stored, prio), _mm_and_si128(reference, prio));
    const __m128i wins = _mm_andnot_si128(clear, _mm_or_si128(free, lower));
    const __m128i covered = _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0x1F0000), stored), transparent);
    const __m128i keep = _mm_or_si128(_mm_and_si128(free, covered), _mm_andnot_si128(free, stored));
    const __m128i entry = _mm_or_si128(reference, values);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line),
                     _mm_or_si128(_mm_and_si128(wins, entry), _mm_andnot_si128(wins, keep)));
}

} // namespace

void SoftRenderer2D::DrawSprites(u32 line) {
    if (!Engine.enabled) return;
    if (Engine.number == 0)
        Gpu.MakeFlatObjA(Gpu.vramTrackObjA.DeriveDirty(Gpu.vramMapObjA, Gpu));
    else
        Gpu.MakeFlatObjB(Gpu.vramTrackObjB.DeriveDirty(Gpu.vramMapObjB, Gpu));

    // Only the previous line's sprite columns can hold anything.
    std::memset(SpriteLine + SpriteSpan[0], 0, (SpriteSpan[1] - SpriteSpan[0]) * sizeof(u32));
    if (SpriteWindowUsed) std::memset(SpriteWindowLine, 0, sizeof(SpriteWindowLine));
    SpriteWindowUsed = false;
    SpritesOnLine = 0;
    SpritePriorities = 0;
    u32 spanLo = 256, spanHi = 0;
    if (!Engine.objEnable) {
        SpriteSpan[0] = SpriteSpan[1] = 0;
        return;
    }

    const u8* oam = Gpu.OAM + (Engine.number & 1) * 1024;
    RefreshSpriteRows(oam);
    const u64* candidates = LineSprites[line & 0xFF];
    for (u32 word = 0; word < 2; word++) {
        for (u64 bits = candidates[word]; bits; bits &= bits - 1) {
            // In OAM order: the candidates are the set bits, lowest first.
            const u32 num = word * 64 + u32(__builtin_ctzll(bits));
            const SpriteAttrs s = ReadAttrs(oam, num);
            const u32 shape = s.a0 >> 14, size = s.a1 >> 14;
            const u32 width = kSpriteWidth[size][shape], height = kSpriteHeight[size][shape];
            const bool affine = s.a0 & 0x100;
            const u32 grow = (affine && (s.a0 & 0x200)) ? 1 : 0;
            const u32 boundW = width << grow, boundH = height << grow;
            const u32 ypos = s.a0 & 0xFF;

            u32 row = (line - ypos) & 0xFF;
            if (row >= boundH) continue;
            const s32 xpos = s32(s.a1 << 23) >> 23;
            if (xpos <= -s32(boundW)) continue;
            const u32 mode = (s.a0 >> 10) & 3;
            if ((s.a0 & 0x1000) && mode != 2) {
                row = (Engine.objMosaicLine - ypos) & 0xFF;
                if (row >= boundH) row = 0;
            }

            if (affine && mode == 2)
                SoftRender2dDrawAffineSpriteWindow(num, boundW, boundH, width, height, xpos, row);
            else if (affine)
                SoftRender2dDrawAffineSprite(num, boundW, boundH, width, height, xpos, row);
            else if (mode == 2)
                SoftRender2dDrawSpriteWindow(num, boundW, boundH, width, height, xpos, row);
            else
                SoftRender2dDrawSprite(num, boundW, boundH, width, height, xpos, row);
            SpritesOnLine++;
            SpritePriorities |= 1u << ((s.a2 >> 10) & 3);
            if (mode == 2) {
                SpriteWindowUsed = true;
            } else {
                spanLo = std::min<u32>(spanLo, xpos < 0 ? 0 : u32(xpos));
                spanHi = std::max<u32>(spanHi, std::min<s32>(256, xpos + s32(boundW)));
            }
        }
    }
    SpriteSpan[0] = spanLo & ~3u;
    SpriteSpan[1] = std::min<u32>((spanHi + 3) & ~3u, 256);
    if (SpriteSpan[0] > SpriteSpan[1]) SpriteSpan[0] = SpriteSpan[1];
}

// Rebuilds, when the attributes that place sprites vertically changed, which
// sprites' bounding boxes cover each line (rows wrap at 256 like the row
// counter). Side passes rewrite only X, so they keep the table.
void SoftRenderer2D::RefreshSpriteRows(const u8* oam) {
    // Per sprite: attribute 0 whole and the size bits of attribute 1.
    const __m128i keep = _mm_set_epi16(0, 0, s16(0xC000), s16(0xFFFF), 0, 0, s16(0xC000), s16(0xFFFF));
    __m128i diff = _mm_setzero_si128();
    for (u32 i = 0; i < 64; i++) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(oam + i * 16)), keep);
        auto* seen = reinterpret_cast<__m128i*>(SpriteRowsSeen + i * 8);
        diff = _mm_or_si128(diff, _mm_xor_si128(v, _mm_load_si128(seen)));
        _mm_store_si128(seen, v);
    }
    if (SpriteRowsValid && _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF) return;
    SpriteRowsValid = true;
    std::memset(LineSprites, 0, sizeof(LineSprites));
    for (u32 num = 0; num < 128; num++) {
        const u32 a0 = SpriteRowsSeen[num * 4], a1 = SpriteRowsSeen[num * 4 + 1];
        if (((a0 >> 8) & 3) == 2) continue; // not affine and disabled
        const u32 grow = (a0 & 0x100) && (a0 & 0x200) ? 1 : 0;
        const u32 boundH = u32(kSpriteHeight[a1 >> 14][a0 >> 14]) << grow;
        for (u32 r = 0; r < boundH; r++) LineSprites[(a0 + r) & 0xFF][num >> 6] |= 1ull << (num & 63);
    }
}

inline void SoftRenderer2D::StoreSpritePixel(u32 x, u32 entry, bool opaque) {
    // Written without branches: which sprite wins a column follows the
    // overlap of sprites, which no predictor guesses.
    u32& slot = SpriteLine[x & 255];
    const u32 stored = slot;
    const bool free = !(stored & kSpriteOpaque);
    // Lower priority values win; at equal priority the first sprite in OAM stays.
    const bool wins = free || ((entry >> 16) & 3) < ((stored >> 16) & 3);
    const u32 covered = (stored & ~0x1F0000u) | (entry & (0x30000u | kSpriteMosaic)) | kSpriteCovered;
    const u32 keep = free ? covered : stored;
    slot = (opaque && wins) ? entry : keep;
}

namespace {

// The colour value of one texel of a tiled sprite (0 = transparent), as the
// sprite-line colour reference when opaque.
struct TileFetch {
    const u8* vram;
    u32 mask;
    bool c256;
    bool extPal;
    u32 palette; // attribute 2 bits 12-15

    // Byte of a 256-colour texel or the nibble of a 16-colour one.
    u32 Value(u32 addr, u32 highNibble) const {
        u32 b = vram[addr & mask];
        if (c256) return b;
        return highNibble ? b >> 4 : b & 0xF;
    }
    u32 Reference(u32 value) const {
        if (c256) return extPal ? (palette << 8 | value) : (kSpritePalette | value);
        return kSpritePalette | palette << 4 | value;
    }
};

} // namespace

void SoftRenderer2D::SoftRender2dDrawSprite(u32 num, u32 boundW, u32 boundH, u32 width, u32 height, s32 xpos,
                                            u32 row) {
    const SpriteAttrs s = ReadAttrs(Gpu.OAM + (Engine.number & 1) * 1024, num);
    u8* vram;
    u32 mask;
    Engine.GetObjVram(&vram, &mask);
    const u32 dispcnt = Engine.DISPCNT;
    const u32 mode = (s.a0 >> 10) & 3;
    const u32 tile = s.a2 & 0x3FF;
    const u32 flags = ((s.a2 >> 10) & 3) << 16 | kSpriteOpaque | kSpriteCovered | ((s.a0 >> 12) & 1) << 20;
    const u32 hflip = (s.a1 & 0x1000) ? width - 1 : 0;
    if (s.a1 & 0x2000) row = height - 1 - row;
    u32 c0, c1;
    SpriteColumns(xpos, boundW, &c0, &c1);

    if (mode == 3) {
        const u32 alpha = s.a2 >> 12;
        if (!alpha) return;
        u32 base, pitch;
        if (!BitmapSpriteLayout(dispcnt, tile, width, &base, &pitch)) return;
        const u32 rowAddr = base + row * pitch;
        const u32 src = (kSrcBitmapSprite + alpha + 1) << 24;
        for (u32 c = c0; c < c1; c++) {
            u32 px = Load16(vram, (rowAddr + (c ^ hflip) * 2) & mask);
            StoreSpritePixel(xpos + c, px | flags | src, px & 0x8000);
        }
        return;
    }

    const bool c256 = s.a0 & 0x2000;
    u32 index = (dispcnt & 0x10) ? (tile << ((dispcnt >> 20) & 3)) + (row >> 3) * (width / 8) * (c256 ? 2 : 1)
                                 : (row >> 3) * 32 + tile;
    const u32 rowAddr = index * 32 + (row & 7) * (c256 ? 8 : 4);
    const u32 src = (mode == 1 ? kSrcSemiSprite : kSrcSprite) << 24;
    const u32 transparent = flags & ~kSpriteOpaque;
    // The colour reference without its colour value: 256 colours through the
    // extended palette or the OBJ palette, 16 colours through a 16-colour row.
    const u32 palette = s.a2 >> 12;
    const u32 reference =
        (c256 ? ((dispcnt & (1u << 31)) ? palette << 8 : kSpritePalette) : (kSpritePalette | palette << 4)) | flags |
        src;

    const __m128i referenceV = _mm_set1_epi32(s32(reference));
    const __m128i transparentV = _mm_set1_epi32(s32(transparent & (0x30000u | kSpriteMosaic | kSpriteCovered)));
    // One tile row at a time (flips keep tiles whole: widths are multiples of
    // 8), four columns at once where the row allows.
    for (u32 c = c0; c < c1;) {
        const u32 end = std::min(c1, (c | 7) + 1);
        const u32 tileCol = (c ^ hflip) >> 3;
        if (c256) {
            u64 pixels;
            std::memcpy(&pixels, vram + ((rowAddr + tileCol * 64) & mask), 8);
            if (hflip) pixels = __builtin_bswap64(pixels);
            pixels >>= (c & 7) * 8;
            for (; c + 4 <= end; c += 4, pixels >>= 32) {
                __m128i v = _mm_cvtsi32_si128(s32(u32(pixels)));
                v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, _mm_setzero_si128()), _mm_setzero_si128());
                StoreSpritePixels4(SpriteLine + xpos + c, v, referenceV, transparentV);
            }
            for (; c < end; c++, pixels >>= 8) {
                u32 v = u32(pixels & 0xFF);
                StoreSpritePixel(xpos + c, v ? reference | v : transparent, v != 0);
            }
        } else {
            u32 pixels;
            std::memcpy(&pixels, vram + ((rowAddr + tileCol * 32) & mask), 4);
            if (hflip) {
                pixels = __builtin_bswap32(pixels);
                pixels = ((pixels & 0x0F0F0F0F) << 4) | ((pixels >> 4) & 0x0F0F0F0F);
            }
            pixels >>= (c & 7) * 4;
            for (; c + 4 <= end; c += 4, pixels >>= 16) {
                __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kNibblePairs.lanes[pixels & 0xFF]));
                __m128i hi =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kNibblePairs.lanes[(pixels >> 8) & 0xFF]));
                StoreSpritePixels4(SpriteLine + xpos + c, _mm_unpacklo_epi64(lo, hi), referenceV, transparentV);
            }
            for (; c < end; c++, pixels >>= 4) {
                u32 v = pixels & 0xF;
                StoreSpritePixel(xpos + c, v ? reference | v : transparent, v != 0);
            }
        }
    }
}

void SoftRenderer2D::SoftRender2dDrawSpriteWindow(u32 num, u32 boundW, u32 boundH, u32 width, u32 height, s32 xpos,
                                                  u32 row) {
    const SpriteAttrs s = ReadAttrs(Gpu.OAM + (Engine.number & 1) * 1024, num);
    u8* vram;
    u32 mask;
    Engine.GetObjVram(&vram, &mask);
    const u32 dispcnt = Engine.DISPCNT;
    const u32 tile = s.a2 & 0x3FF;
    const u32 hflip = (s.a1 & 0x1000) ? width - 1 : 0;
    if (s.a1 & 0x2000) row = height - 1 - row;
    u32 c0, c1;
    SpriteColumns(xpos, boundW, &c0, &c1);

    const TileFetch f{vram, mask, bool(s.a0 & 0x2000), false, 0};
    u32 index = (dispcnt & 0x10) ? (tile << ((dispcnt >> 20) & 3)) + (row >> 3) * (width / 8) * (f.c256 ? 2 : 1)
                                 : (row >> 3) * 32 + tile;
    const u32 rowAddr = index * 32 + (row & 7) * (f.c256 ? 8 : 4);
    for (u32 c = c0; c < c1; c++) {
        u32 sc = c ^ hflip;
        u32 v = f.c256 ? f.Value(rowAddr + (sc >> 3) * 64 + (sc & 7), 0)
                       : f.Value(rowAddr + (sc >> 3) * 32 + ((sc & 7) >> 1), sc & 1);
        if (v) SpriteWindowLine[(xpos + c) & 255] = 1;
    }
}

namespace {

// Texture walk of an affine sprite: 8.8 coordinates from the bounding box's
// centre, stepped by PA and PC per column.
struct AffineWalk {
    s32 u, v, pa, pc;
    u32 limitU, limitV;

    AffineWalk(const u8* oam, u32 a1, u32 boundW, u32 boundH, u32 width, u32 height, u32 c0, u32 row) {
        const u32 group = ((a1 >> 9) & 0x1F) * 32;
        pa = s16(Load16(oam, group + 6));
        const s32 pb = s16(Load16(oam, group + 14));
        pc = s16(Load16(oam, group + 22));
        const s32 pd = s16(Load16(oam, group + 30));
        const s32 rx = s32(c0) - s32(boundW / 2), ry = s32(row) - s32(boundH / 2);
        u = rx * pa + ry * pb + s32(width * 128);
        v = rx * pc + ry * pd + s32(height * 128);
        limitU = width << 8;
        limitV = height << 8;
    }
    bool Inside() const { return u32(u) < limitU && u32(v) < limitV; }
    void Step() {
        u += pa;
        v += pc;
    }
};

// Byte address of a tiled affine sprite's texel and whether it is the high nibble.
inline u32 AffineTexel(u32 start, u32 pitch, bool c256, u32 tu, u32 tv, u32* highNibble) {
    *highNibble = tu & 1;
    if (c256) return start + (tv >> 3) * pitch + (tu >> 3) * 64 + (tv & 7) * 8 + (tu & 7);
    return start + (tv >> 3) * pitch + (tu >> 3) * 32 + (tv & 7) * 4 + ((tu & 7) >> 1);
}

inline u32 AffineTilePitch(u32 dispcnt, u32 width, bool c256) {
    return (dispcnt & 0x10) ? (width / 8) * 32 * (c256 ? 2 : 1) : 1024;
}

inline u32 AffineTileStart(u32 dispcnt, u32 tile) {
    return ((dispcnt & 0x10) ? tile << ((dispcnt >> 20) & 3) : tile) * 32;
}

} // namespace

void SoftRenderer2D::SoftRender2dDrawAffineSprite(u32 num, u32 boundW, u32 boundH, u32 width, u32 height, s32 xpos,
                                                  u32 row) {
    const u8* oam = Gpu.OAM + (Engine.number & 1) * 1024;
    const SpriteAttrs s = ReadAttrs(oam, num);
    u8* vram;
    u32 mask;
    Engine.GetObjVram(&vram, &mask);
    const u32 dispcnt = Engine.DISPCNT;
    const u32 mode = (s.a0 >> 10) & 3;
    const u32 tile = s.a2 & 0x3FF;
    const u32 flags = ((s.a2 >> 10) & 3) << 16 | kSpriteOpaque | kSpriteCovered | ((s.a0 >> 12) & 1) << 20;
    u32 c0, c1;
    SpriteColumns(xpos, boundW, &c0, &c1);
    AffineWalk w(oam, s.a1, boundW, boundH, width, height, c0, row);

    if (mode == 3) {
        const u32 alpha = s.a2 >> 12;
        if (!alpha) return;
        u32 base, pitch;
        if (!BitmapSpriteLayout(dispcnt, tile, width, &base, &pitch)) return;
        const u32 src = (kSrcBitmapSprite + alpha + 1) << 24;
        for (u32 c = c0; c < c1; c++, w.Step()) {
            if (!w.Inside()) {
                StoreSpritePixel(xpos + c, flags, false);
                continue;
            }
            u32 px = Load16(vram, (base + (u32(w.u) >> 8) * 2 + pitch * (u32(w.v) >> 8)) & mask);
            StoreSpritePixel(xpos + c, px | flags | src, px & 0x8000);
        }
        return;
    }

    const TileFetch f{vram, mask, bool(s.a0 & 0x2000), bool(dispcnt & (1u << 31)), s.a2 >> 12};
    const u32 start = AffineTileStart(dispcnt, tile);
    const u32 pitch = AffineTilePitch(dispcnt, width, f.c256);
    const u32 src = (mode == 1 ? kSrcSemiSprite : kSrcSprite) << 24;
    for (u32 c = c0; c < c1; c++, w.Step()) {
        u32 v = 0;
        if (w.Inside()) {
            u32 high;
            u32 addr = AffineTexel(start, pitch, f.c256, u32(w.u) >> 8, u32(w.v) >> 8, &high);
            v = f.Value(addr, high);
        }
        StoreSpritePixel(xpos + c, (v ? f.Reference(v) : 0) | flags | src, v != 0);
    }
}

void SoftRenderer2D::SoftRender2dDrawAffineSpriteWindow(u32 num, u32 boundW, u32 boundH, u32 width, u32 height,
                                                        s32 xpos, u32 row) {
    const u8* oam = Gpu.OAM + (Engine.number & 1) * 1024;
    const SpriteAttrs s = ReadAttrs(oam, num);
    u8* vram;
    u32 mask;
    Engine.GetObjVram(&vram, &mask);
    const u32 dispcnt = Engine.DISPCNT;
    u32 c0, c1;
    SpriteColumns(xpos, boundW, &c0, &c1);
    AffineWalk w(oam, s.a1, boundW, boundH, width, height, c0, row);

    const TileFetch f{vram, mask, bool(s.a0 & 0x2000), false, 0};
    const u32 start = AffineTileStart(dispcnt, s.a2 & 0x3FF);
    const u32 pitch = AffineTilePitch(dispcnt, width, f.c256);
    for (u32 c = c0; c < c1; c++, w.Step()) {
        if (!w.Inside()) continue;
        u32 high;
        u32 addr = AffineTexel(start, pitch, f.c256, u32(w.u) >> 8, u32(w.v) >> 8, &high);
        if (f.Value(addr, high)) SpriteWindowLine[(xpos + c) & 255] = 1;
    }
}

void SoftRenderer2D::SoftRender2dSpriteMosaic() {
    const u32 size = Engine.objMosaicSize[0] & 15;
    u32 k = 0, held = 0;
    for (u32 x = 0; x < 256; x++) {
        u32 e = SpriteLine[x];
        if (k != 0 && (e & kSpriteMosaic) && (held & kSpriteMosaic) && ((e >> 16) & 3) >= ((held >> 16) & 3)) {
            e = held;
            SpriteLine[x] = e;
        }
        held = e;
        k = k == size ? 0 : k + 1;
    }
}

// Converts the visible opaque sprite pixels of the line once, so that each
// priority's insertion is a plain select over the layer lines. Which columns
// hold a visible pixel follows the sprites' shapes, so that part is worked
// out four columns at a time without branches.
void SoftRenderer2D::PrepareSpriteInsert() {
    const u32* objPal = PaletteLine + 256;
    const u8* extPal = Engine.GetObjExtPal();
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i opaque = _mm_set1_epi32(kSpriteOpaque);
    const __m128i kindMask = _mm_set1_epi32(kSpriteOpaque | kSpriteDirect | kSpritePalette);
    const __m128i paletted = _mm_set1_epi32(kSpriteOpaque | kSpritePalette);
    u32 special = 0;
    for (u32 x = SpriteSpan[0]; x < SpriteSpan[1]; x += 4) {
        const __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(SpriteLine + x));
        u32 winBytes;
        std::memcpy(&winBytes, LineWindow + x, 4);
        const __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(s32(winBytes)), zero), zero);
        const __m128i visible =
            _mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(_mm_srli_epi32(e, 18), _mm_srli_epi32(w, 4)), one), one);
        _mm_store_si128(reinterpret_cast<__m128i*>(SpriteInsert + x),
                        _mm_and_si128(_mm_and_si128(e, _mm_set1_epi32(0x70000)), visible));
        special |= u32(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(visible, e))));
        const __m128i isOpaque = _mm_cmpeq_epi32(_mm_and_si128(e, opaque), opaque);
        const __m128i notPaletted = _mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(e, kindMask), paletted), ones);
        const bool slow = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(isOpaque, notPaletted))) != 0;
        for (u32 i = x; i < x + 4; i++) {
            const u32 entry = SpriteLine[i];
            u32 colour = objPal[entry & 0xFF];
            if (slow && (entry & kSpriteOpaque) && (entry & (kSpriteDirect | kSpritePalette)) != kSpritePalette) {
                colour = (entry & kSpriteDirect) ? DirectColourToLine(entry)
                                                 : Colour15ToLine(Load16(extPal, (entry & 0xFFF) * 2));
            }
            SpriteColour[i] = colour | (entry & 0xFF000000);
        }
    }
    if (special) SpecialPixels = true;
}

void SoftRenderer2D::SoftRender2dInsertSprites(u32 priority) {
    const __m128i want = _mm_set1_epi32(s32((priority | 4) << 16));
    for (u32 x = SpriteSpan[0]; x < SpriteSpan[1]; x += 4) {
        const __m128i hit = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(SpriteInsert + x)), want);
        const __m128i top = _mm_load_si128(reinterpret_cast<const __m128i*>(LineTop + x));
        const __m128i under = _mm_load_si128(reinterpret_cast<const __m128i*>(LineUnder + x));
        const __m128i colour = _mm_load_si128(reinterpret_cast<const __m128i*>(SpriteColour + x));
        // The same as SoftRender2dPushPixel on every hit column.
        _mm_store_si128(reinterpret_cast<__m128i*>(LineUnder + x),
                        _mm_or_si128(_mm_and_si128(hit, top), _mm_andnot_si128(hit, under)));
        _mm_store_si128(reinterpret_cast<__m128i*>(LineTop + x),
                        _mm_or_si128(_mm_and_si128(hit, colour), _mm_andnot_si128(hit, top)));
    }
}

} // namespace Tessarin
