// Compressed 4x4 texels and the translucent blend; the per-pixel shading
// and the other texture formats are inline in soft_renderer_3d_shade.h.
#include <algorithm>
#include <cstring>

#include "core/gpu/gpu.h"
#include "core/gpu/gpu3d.h"
#include "core/gpu/soft_renderer_3d.h"
#include "core/gpu/soft_renderer_3d_shade.h"

namespace Tessarin {

namespace {

// Per-channel mix of two 15-bit colours: (wa * a + wb * b) >> shift.
inline u16 MixColour(u16 a, u16 b, u32 wa, u32 wb, u32 shift) {
    u32 out = 0;
    for (u32 s = 0; s < 15; s += 5) out |= ((wa * Tex3dChannel(a, s) + wb * Tex3dChannel(b, s)) >> shift) << s;
    return u16(out);
}

} // namespace

Texel SoftRender3dFetchCompressed(const GPU& gpu, u32 base, u32 widthShift, u32 palBase, s32 S, s32 T) {
    u32 block = base + (u32(S) & 0x3FC) + ((u32(T) & 0x3FC) << (widthShift + 1));
    // Each block's palette word lives in the second texture slot, the half for
    // slot 2 blocks 64 KB further on.
    u32 wordAddr = ((block >> 1) & 0xFFFE) + 0x20000;
    if ((block & 0x7FFFC) >= 0x40000) wordAddr += 0x10000;
    u16 word = Tex3dRead16(gpu, wordAddr);
    if ((block & 0x60000) == 0x20000)
        return {Tex3dReadPalette(gpu, (palBase * 16 + (word & 0x3FFF) * 4) & 0x1FFFC), 31};

    u8 row = Tex3dRead8(gpu, (block & 0x7FFFC) | (u32(T) & 3));
    u32 k = (row >> ((u32(S) & 3) * 2)) & 3;
    u32 offset = palBase * 16 + (word & 0x3FFF) * 4;
    u32 mode = word >> 14;
    u32 slot = offset & 0x1FFFC;
    u16 c0 = Tex3dReadPalette(gpu, slot);
    u16 c1 = Tex3dReadPalette(gpu, slot + 2);
    if (k == 0) return {c0, 31};
    if (k == 1) return {c1, 31};
    switch (mode) {
    case 0: return k == 2 ? Texel{Tex3dReadPalette(gpu, slot + 4), 31} : Texel{0, 0};
    case 1: return k == 2 ? Texel{MixColour(c0, c1, 1, 1, 1), 31} : Texel{0, 0};
    case 2: return k == 2 ? Texel{Tex3dReadPalette(gpu, slot + 4), 31} : Texel{Tex3dReadPalette(gpu, offset + 6), 31};
    default: return k == 2 ? Texel{MixColour(c0, c1, 5, 3, 3), 31} : Texel{MixColour(c0, c1, 3, 5, 3), 31};
    }
}

u32 SoftRender3dBlendOver(u32 disp3dcnt, u32 colour, u32 plane, u32 alpha) {
    u32 planeAlpha = (plane >> 24) & 31;
    if (planeAlpha == 0) return colour;
    u32 outAlpha = std::max(alpha, planeAlpha);
    if (!(disp3dcnt & (1u << 3))) return (colour & 0x3F3F3F) | outAlpha << 24;
    u32 out = 0;
    for (u32 shift = 0; shift < 24; shift += 8) {
        u32 c = (colour >> shift) & 0x3F, p = (plane >> shift) & 0x3F;
        out |= ((c * (alpha + 1) + p * (31 - alpha)) >> 5) << shift;
    }
    return out | outAlpha << 24;
}

} // namespace Tessarin
