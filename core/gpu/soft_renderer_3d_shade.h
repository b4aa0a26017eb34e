// Per-pixel shading and texel lookup of the 3D rasteriser, inline because
// the span loop calls them for every pixel it draws.
#pragma once

#include <algorithm>
#include <cstring>

#include "core/gpu/gpu.h"
#include "core/gpu/gpu3d.h"
#include "core/gpu/soft_renderer_3d.h"

namespace Tessarin {

inline u16 Tex3dReadPalette(const GPU& gpu, u32 addr) {
    u16 v;
    std::memcpy(&v, gpu.flatTexPal + (addr & 0x1FFFE), 2);
    return v;
}
inline u8 Tex3dRead8(const GPU& gpu, u32 addr) { return gpu.flatTexture[addr & 0x7FFFF]; }
inline u16 Tex3dRead16(const GPU& gpu, u32 addr) {
    u16 v;
    std::memcpy(&v, gpu.flatTexture + (addr & 0x7FFFE), 2);
    return v;
}

// Repeat (optionally mirrored on odd repetitions) or clamp one texel axis.
inline s32 Tex3dWrapAxis(s32 c, s32 size, bool repeat, bool flip) {
    if (repeat) {
        if (flip && (c & size)) return (size - 1) & ~c;
        return c & (size - 1);
    }
    return c < 0 ? 0 : (c >= size ? size - 1 : c);
}

inline u32 Tex3dChannel(u32 c, u32 shift) { return (c >> shift) & 0x1F; }

// Format 5, out of line: its lookups are long and the format is rare.
Texel SoftRender3dFetchCompressed(const GPU& gpu, u32 base, u32 widthShift, u32 palBase, s32 S, s32 T);

[[gnu::always_inline]] inline Texel SoftRender3dFetchTexel(const GPU& gpu, u32 texParam, u32 palBase, s32 s, s32 t) {
    const u32 widthShift = (texParam >> 20) & 7;
    const u32 heightShift = (texParam >> 23) & 7;
    const s32 width = 8 << widthShift;
    const s32 height = 8 << heightShift;
    s32 S = Tex3dWrapAxis(s16(s >> 4), width, texParam & (1u << 16), texParam & (1u << 18));
    s32 T = Tex3dWrapAxis(s16(t >> 4), height, texParam & (1u << 17), texParam & (1u << 19));

    const u32 base = (texParam & 0xFFFF) * 8;
    const u8 zeroAlpha = (texParam & (1u << 29)) ? 0 : 31;
    const u32 rowShift = widthShift + 3;
    const u32 texel = u32(S) + (u32(T) << rowShift);

    switch ((texParam >> 26) & 7) {
    case 1: {
        u8 v = Tex3dRead8(gpu, base + texel);
        return {Tex3dReadPalette(gpu, palBase * 16 + (v & 0x1F) * 2), u8(((v >> 5) << 2) | (v >> 6))};
    }
    case 2: {
        u8 v = Tex3dRead8(gpu, base + (texel >> 2));
        u32 index = (v >> ((u32(S) & 3) * 2)) & 3;
        return {Tex3dReadPalette(gpu, (palBase & 0x3FFF) * 8 + index * 2), index ? u8(31) : zeroAlpha};
    }
    case 3: {
        u8 v = Tex3dRead8(gpu, base + (texel >> 1));
        u32 index = (S & 1) ? v >> 4 : v & 0xF;
        return {Tex3dReadPalette(gpu, palBase * 16 + index * 2), index ? u8(31) : zeroAlpha};
    }
    case 4: {
        u8 v = Tex3dRead8(gpu, base + texel);
        return {Tex3dReadPalette(gpu, palBase * 16 + v * 2), v ? u8(31) : zeroAlpha};
    }
    case 5: return SoftRender3dFetchCompressed(gpu, base, widthShift, palBase, S, T);
    case 6: {
        u8 v = Tex3dRead8(gpu, base + texel);
        return {Tex3dReadPalette(gpu, ((palBase * 16) & 0x1FFF0) + (v & 7) * 2), u8(v >> 3)};
    }
    case 7: {
        u16 v = Tex3dRead16(gpu, (base + texel * 2) & 0x7FFFE);
        return {v, (v & 0x8000) ? u8(31) : u8(0)};
    }
    default: return {0, 0};
    }
}

[[gnu::always_inline]] inline u32 SoftRender3dShadePixel(const GPU3D& engine, const GPU& gpu,
                                                         const Gpu3dPolygon& polygon, u32 vr, u32 vg, u32 vb, s32 s,
                                                         s32 t) {
    const u32 attr = polygon.attr;
    const u32 polyAlpha = (attr >> 16) & 31;
    const u32 mode = (attr >> 4) & 3;
    const u32 disp = engine.render_disp3dcnt;
    const bool highlight = mode == 2 && (disp & 2);
    u32 r = vr, g = vg, b = vb;
    const u32 shade = mode == 2 ? Colour15To3d(engine.render_toon_table[(vr >> 1) & 31]) : 0;

    if (mode == 2) {
        if (highlight) {
            g = b = r;
        } else {
            r = shade & 0x3F;
            g = (shade >> 8) & 0x3F;
            b = (shade >> 16) & 0x3F;
        }
    }

    u32 alpha = polyAlpha;
    const u32 format = (polygon.tex_param >> 26) & 7;
    if ((disp & 1) && format != 0) {
        Texel tx = SoftRender3dFetchTexel(gpu, polygon.tex_param, polygon.tex_palette, s, t);
        u32 tc = Colour15To3d(tx.colour);
        u32 tr = tc & 0x3F, tg = (tc >> 8) & 0x3F, tb = (tc >> 16) & 0x3F;
        if (mode & 1) {
            // Decal: the texel's alpha mixes texel and vertex colour.
            if (tx.alpha == 31) {
                r = tr;
                g = tg;
                b = tb;
            } else if (tx.alpha != 0) {
                r = (tr * tx.alpha + r * (31 - tx.alpha)) >> 5;
                g = (tg * tx.alpha + g * (31 - tx.alpha)) >> 5;
                b = (tb * tx.alpha + b * (31 - tx.alpha)) >> 5;
            }
        } else {
            r = ((tr + 1) * (r + 1) - 1) >> 6;
            g = ((tg + 1) * (g + 1) - 1) >> 6;
            b = ((tb + 1) * (b + 1) - 1) >> 6;
            alpha = ((polyAlpha + 1) * (tx.alpha + 1) - 1) >> 5;
        }
    }

    if (highlight) {
        r = std::min<u32>(63, r + (shade & 0x3F));
        g = std::min<u32>(63, g + ((shade >> 8) & 0x3F));
        b = std::min<u32>(63, b + ((shade >> 16) & 0x3F));
    }
    if (polyAlpha == 0) alpha = 31; // wireframe polygons draw opaque
    return (r & 0x3F) | (g & 0x3F) << 8 | (b & 0x3F) << 16 | alpha << 24;
}

} // namespace Tessarin
