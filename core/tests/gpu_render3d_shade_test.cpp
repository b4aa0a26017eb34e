// Pixel shading and texture lookup: every texture format texel by texel,
// repeat, flip and clamp, and the modulation, decal, toon and highlight modes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/tests/gpu_render3d_fixture.h"

namespace Tessarin {
namespace gpu_render3d_shade_test {
namespace {

using testing::Alpha;
using testing::kOpaque;
using testing::Vtx;

constexpr u32 kTexBase = 0x800; // TEXIMAGE_PARAM address 0x100, in 8-byte units
constexpr u32 kPalBase = 2;     // PLTT_BASE: 16-byte units (8 for 4-colour textures)

u16 PaletteColour(u32 i) { return u16((i * 0x0C63 + 0x1234) & 0x7FFF); }

class Render3dShade : public testing::Render3dTest {
protected:
    void Tex8(u32 offset, u8 v) { gpu().flatTexture[(kTexBase + offset) & 0x7FFFF] = v; }
    void Tex16(u32 addr, u16 v) { std::memcpy(gpu().flatTexture + addr, &v, 2); }
    void Pal16(u32 addr, u16 v) { std::memcpy(gpu().flatTexPal + addr, &v, 2); }
    void FillPalette(u32 base, u32 count) {
        for (u32 i = 0; i < count; i++) Pal16(base + i * 2, PaletteColour(i));
    }
    // An 8x8 quad whose pixel (x, y) samples texel (x, y).
    void TexturedQuad(u32 texParam, u32 attr = kOpaque) {
        Add({{0, 0, 0x400000, 0x8000, 0x7FFF, 0, 0},
             {0, 8, 0x400000, 0x8000, 0x7FFF, 0, 128},
             {8, 8, 0x400000, 0x8000, 0x7FFF, 128, 128},
             {8, 0, 0x400000, 0x8000, 0x7FFF, 128, 0}},
            attr, true, texParam, kPalBase);
    }
};

TEST_F(Render3dShade, EveryTextureFormatTexelExact) {
    auto a3i5 = [](u32 x, u32 y) { return u8((((x + y) & 7) << 5) | ((x + 4 * y) & 0x1F)); };
    auto a5i3 = [](u32 x, u32 y) { return u8(((((x + 4 * y) * 2) & 31) << 3) | ((x * 3 + y) & 7)); };
    struct Case {
        const char* name;
        u32 format;
        bool zeroTransparent;
        std::function<void()> write;
        std::function<Texel(u32, u32)> expected;
    };
    const Case cases[] = {
        {"A3I5", 1, false,
         [&] {
             FillPalette(kPalBase * 16, 32);
             for (u32 y = 0; y < 4; y++)
                 for (u32 x = 0; x < 4; x++) Tex8(y * 8 + x, a3i5(x, y));
         },
         [&](u32 x, u32 y) {
             u8 v = a3i5(x, y);
             u32 a3 = v >> 5;
             return Texel{PaletteColour(v & 0x1F), u8((a3 << 2) | (a3 >> 1))};
         }},
        {"4 colours", 2, true,
         [&] {
             FillPalette(kPalBase * 8, 4);
             for (u32 y = 0; y < 4; y++) {
                 u8 row = 0;
                 for (u32 x = 0; x < 4; x++) row |= u8(((x + y) & 3) << (x * 2));
                 Tex8(y * 2, row);
             }
         },
         [](u32 x, u32 y) {
             u32 i = (x + y) & 3;
             return Texel{PaletteColour(i), u8(i ? 31 : 0)};
         }},
        {"16 colours", 3, false,
         [&] {
             FillPalette(kPalBase * 16, 16);
             for (u32 y = 0; y < 4; y++)
                 for (u32 x = 0; x < 4; x += 2)
                     Tex8(y * 4 + x / 2, u8(((x + 4 * y) & 15) | (((x + 1 + 4 * y) & 15) << 4)));
         },
         [](u32 x, u32 y) {
             return Texel{PaletteColour((x + 4 * y) & 15), 31};
         }},
        {"256 colours", 4, true,
         [&] {
             FillPalette(kPalBase * 16, 256);
             for (u32 y = 0; y < 4; y++)
                 for (u32 x = 0; x < 4; x++) Tex8(y * 8 + x, u8(x * 61 + y * 17));
         },
         [](u32 x, u32 y) {
             u8 i = u8(x * 61 + y * 17);
             return Texel{PaletteColour(i), u8(i ? 31 : 0)};
         }},
        {"compressed 4x4, mode 1", 5, false,
         [&] {
             FillPalette(kPalBase * 16, 16);
             // Block 0 at the texture base; its palette word sits in slot 1.
             Tex16(0x20000 + ((kTexBase >> 1) & 0xFFFE), u16((1u << 14) | 2)); // mode 1, colours 4 and 5
             for (u32 y = 0; y < 4; y++) {
                 u8 row = 0;
                 for (u32 x = 0; x < 4; x++) row |= u8(((x + y) & 3) << (x * 2));
                 Tex8(y, row);
             }
         },
         [](u32 x, u32 y) {
             u16 c0 = PaletteColour(4), c1 = PaletteColour(5);
             switch ((x + y) & 3) {
             case 0: return Texel{c0, 31};
             case 1: return Texel{c1, 31};
             case 2: {
                 u16 avg = 0;
                 for (u32 s = 0; s < 15; s += 5) avg |= u16(((((c0 >> s) & 31) + ((c1 >> s) & 31)) / 2) << s);
                 return Texel{avg, 31};
             }
             default: return Texel{0, 0};
             }
         }},
        {"A5I3", 6, false,
         [&] {
             FillPalette(kPalBase * 16, 8);
             for (u32 y = 0; y < 4; y++)
                 for (u32 x = 0; x < 4; x++) Tex8(y * 8 + x, a5i3(x, y));
         },
         [&](u32 x, u32 y) {
             u8 v = a5i3(x, y);
             return Texel{PaletteColour(v & 7), u8(v >> 3)};
         }},
        {"direct colour", 7, false,
         [&] {
             for (u32 y = 0; y < 4; y++)
                 for (u32 x = 0; x < 4; x++)
                     Tex16(kTexBase + (y * 8 + x) * 2, u16(PaletteColour(x + 4 * y) | (((x ^ y) & 1) ? 0 : 0x8000)));
         },
         [](u32 x, u32 y) {
             return Texel{PaletteColour(x + 4 * y), u8(((x ^ y) & 1) ? 0 : 31)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        std::memset(gpu().flatTexture, 0, sizeof(gpu().flatTexture));
        std::memset(gpu().flatTexPal, 0, sizeof(gpu().flatTexPal));
        engine().render_disp3dcnt = 1; // texture mapping
        c.write();
        TexturedQuad((kTexBase >> 3) | c.format << 26 | (c.zeroTransparent ? 1u << 29 : 0));
        Render();
        for (u32 y = 0; y < 4; y++) {
            for (u32 x = 0; x < 4; x++) {
                Texel t = c.expected(x, y);
                // White modulation keeps the texel; alpha 0 texels fail the alpha test.
                u32 expected = t.alpha ? Colour15To3d(t.colour) | u32(t.alpha) << 24 : 0;
                EXPECT_EQ(Pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST_F(Render3dShade, RepeatFlipAndClamp) {
    // Direct colour 8x8 texture whose texel holds its own coordinates.
    for (u32 y = 0; y < 8; y++)
        for (u32 x = 0; x < 8; x++) Tex16(kTexBase + (y * 8 + x) * 2, u16(x | y << 5 | 0x8000));
    const u32 repeatS = 1u << 16, repeatT = 1u << 17, flipS = 1u << 18, flipT = 1u << 19;
    struct Case {
        s32 s, t; // texels
        u32 flags;
        u32 S, T;
    };
    // clang-format off
    const Case cases[] = {
        {-1, 3, 0, 0, 3},                             // clamp below
        {9, 20, 0, 7, 7},                             // clamp above
        {9, 3, repeatS, 1, 3},                        // repeat
        {-1, 3, repeatS, 7, 3},
        {8, 3, repeatS | flipS, 7, 3},                // odd repetition mirrors
        {9, 3, repeatS | flipS, 6, 3},
        {17, 3, repeatS | flipS, 1, 3},               // even repetition does not
        {2, -1, repeatT | flipT, 2, 0},
        {2, 12, repeatT, 2, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.s << "," << c.t << " flags " << std::hex << c.flags);
        Texel t = SoftRender3dFetchTexel(gpu(), (kTexBase >> 3) | 7u << 26 | c.flags, 0, c.s * 16, c.t * 16);
        EXPECT_EQ(t.colour, u16(c.S | c.T << 5 | 0x8000));
        EXPECT_EQ(t.alpha, 31);
    }
}

TEST_F(Render3dShade, ShadingModes) {
    // Texel (0, 0) of a direct-colour texture; texel (1, 0) has alpha 0.
    for (u32 i = 0; i < 32; i++) engine().render_toon_table[i] = u16(i | (31 - i) << 5 | 7 << 10);
    const u32 toonMode = 2u << 4, decal = 1u << 4, textured = 1, highlightBit = 2;
    auto toon = [](u32 i) { return Colour15To3d(u16(i | (31 - i) << 5 | 7 << 10)); };
    struct Case {
        const char* name;
        u32 attr, disp;
        u16 texel;
        s32 s;
        u32 r, g, b;
        u32 expected;
    };
    const u32 white = 0x3F3F3F;
    const Case cases[] = {
        {"modulation, white texel", kOpaque, textured, 0xFFFF, 0, 63, 63, 63, white | 31u << 24},
        {"modulation, black texel", kOpaque, textured, 0x8000, 0, 63, 63, 63, 31u << 24},
        {"modulation, black vertex", kOpaque, textured, 0xFFFF, 0, 0, 0, 0, 31u << 24},
        {"modulation by a clear texel gives alpha 0", Alpha(15), textured, 0x7FFF, 0, 63, 63, 63, white},
        {"decal, opaque texel", decal | Alpha(20), textured, 0x801F, 0, 10, 20, 30, 63 | 20u << 24},
        {"decal, clear texel keeps the vertex colour", decal | Alpha(20), textured, 0x001F, 0, 10, 20, 30,
         10 | 20 << 8 | 30 << 16 | 20u << 24},
        {"texture mapping off", kOpaque, 0, 0x801F, 0, 10, 20, 30, 10 | 20 << 8 | 30 << 16 | 31u << 24},
        {"toon replaces the vertex colour", toonMode | kOpaque, 0, 0, 0, 41, 0, 0, toon(20) | 31u << 24},
        // Highlight: modulation with texel green 21 (red and blue 0) on a grey
        // taken from the red channel, then the toon entry 20 (41, 23, 15) added.
        {"highlight adds the shade after modulation", toonMode | kOpaque, textured | highlightBit, 0x8000 | 10 << 5,
         0, 40, 0, 0, 41 | (14 + 23) << 8 | 15 << 16 | 31u << 24},
        {"highlight saturates", toonMode | kOpaque, highlightBit, 0, 0, 62, 0, 0,
         63 | 62 << 8 | 63 << 16 | 31u << 24},
        {"wireframe pixels are opaque", Alpha(0), 0, 0, 0, 1, 2, 3, 1 | 2 << 8 | 3 << 16 | 31u << 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tex16(kTexBase, c.texel);
        engine().render_disp3dcnt = c.disp;
        Gpu3dPolygon p{};
        p.attr = c.attr;
        p.tex_param = (kTexBase >> 3) | 7u << 26;
        u32 out = SoftRender3dShadePixel(engine(), gpu(), p, c.r, c.g, c.b, c.s, 0);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(Render3dShade, TranslucentFormatsWidenTheirAlpha) {
    struct Case {
        u32 format;
        u8 byte;
        u8 alpha;
    };
    // clang-format off
    const Case cases[] = {
        {1, 0xE0, 31}, {1, 0x20, 4}, {1, 0x1F, 0}, {1, 0x60, 13},    // A3I5: 3 bits to 5
        {6, 0xF8, 31}, {6, 0x0F, 1}, {6, 0x07, 0},                   // A5I3: 5 bits as they are
    };
    // clang-format on
    for (const Case& c : cases) {
        Tex8(0, c.byte);
        Texel t = SoftRender3dFetchTexel(gpu(), (kTexBase >> 3) | c.format << 26, kPalBase, 0, 0);
        EXPECT_EQ(t.alpha, c.alpha) << "format " << c.format << " byte " << u32(c.byte);
    }
}

TEST_F(Render3dShade, TransparentZeroOnlyWithBit29) {
    FillPalette(kPalBase * 8, 4);
    Tex8(0, 0); // index 0
    const u32 param = (kTexBase >> 3) | 2u << 26;
    EXPECT_EQ(SoftRender3dFetchTexel(gpu(), param, kPalBase, 0, 0).alpha, 31);
    EXPECT_EQ(SoftRender3dFetchTexel(gpu(), param | 1u << 29, kPalBase, 0, 0).alpha, 0);
}

TEST_F(Render3dShade, CompressedBlockModes) {
    FillPalette(kPalBase * 16, 16);
    Tex8(0, 0xE4); // row 0: texel indices 0, 1, 2, 3
    const u16 c0 = PaletteColour(4), c1 = PaletteColour(5), c2 = PaletteColour(6), c3 = PaletteColour(7);
    auto mix = [](u16 a, u16 b, u32 wa, u32 wb) {
        u16 out = 0;
        for (u32 s = 0; s < 15; s += 5) out |= u16((((a >> s) & 31) * wa + ((b >> s) & 31) * wb) / 8 << s);
        return out;
    };
    const Texel expected[4][4] = {
        {{c0, 31}, {c1, 31}, {c2, 31}, {0, 0}},
        {{c0, 31}, {c1, 31}, {mix(c0, c1, 4, 4), 31}, {0, 0}},
        {{c0, 31}, {c1, 31}, {c2, 31}, {c3, 31}},
        {{c0, 31}, {c1, 31}, {mix(c0, c1, 5, 3), 31}, {mix(c0, c1, 3, 5), 31}},
    };
    for (u32 mode = 0; mode < 4; mode++) {
        Tex16(0x20000 + ((kTexBase >> 1) & 0xFFFE), u16(mode << 14 | 2));
        for (u32 k = 0; k < 4; k++) {
            Texel t = SoftRender3dFetchTexel(gpu(), (kTexBase >> 3) | 5u << 26, kPalBase, s32(k * 16), 0);
            EXPECT_EQ(t.colour, expected[mode][k].colour) << "mode " << mode << " index " << k;
            EXPECT_EQ(t.alpha, expected[mode][k].alpha) << "mode " << mode << " index " << k;
        }
    }
}

} // namespace
} // namespace gpu_render3d_shade_test
} // namespace Tessarin
