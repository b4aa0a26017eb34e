// One combined scene on both engines, checked against a checksum of the two
// frame buffers. The scene (described below) was reviewed by eye from the PNG
// this test writes next to the test binary (gpu_render2d_golden.png, top
// screen over bottom screen).
//
// Top screen, engine A, mode 1:
//   BG0: 16-colour checkerboard of two tiles with diagonal stripes, scrolled
//        by (12, 5), priority 2;
//   BG1: 256-colour horizontal gradient bands, priority 3, the second target
//        of an alpha blend (EVA 10, EVB 6) from BG0 inside window 0
//        (x 32-159, y 24-119); outside the window BG1 is hidden;
//   BG3: affine 128x128 "target" of concentric rings, turned a quarter,
//        priority 1, wrap off, placed at the right;
//   sprites: a 32x32 disc (priority 0), the same disc semi-transparent
//        (EVA 10, EVB 6) over the rings, and an affine double-size disc
//        squashed to half height.
// Bottom screen, engine B, mode 3:
//   BG0: text frame border tiles at priority 0 (fixed);
//   BG3: 256x256 direct-colour bitmap, a red-to-blue and green gradient with
//        every fifth 16x16 block transparent (black backdrop shows);
//   sprites: eight 16x16 discs along a diagonal at alternating priorities;
//   brightness down (EVY 6) on BG3 and master brightness up by 4/16.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/tests/gpu_render2d_fixture.h"
#include "test_paths.h"

namespace Tessarin {
namespace gpu_render2d_golden_test {
namespace {

// The smallest PNG: stored (uncompressed) deflate blocks, RGB, no filters.
u32 Crc32Png(const u8* data, size_t n, u32 crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBe32(std::vector<u8>& out, u32 v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(u8(v >> s));
}

void PngChunk(std::vector<u8>& out, const char* type, const std::vector<u8>& data) {
    PutBe32(out, u32(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, Crc32Png(out.data() + start, out.size() - start));
}

bool WritePng(const std::string& path, const u32* argb, u32 width, u32 height) {
    std::vector<u8> raw;
    for (u32 y = 0; y < height; y++) {
        raw.push_back(0);
        for (u32 x = 0; x < width; x++) {
            u32 p = argb[y * width + x];
            raw.push_back(u8(p >> 16));
            raw.push_back(u8(p >> 8));
            raw.push_back(u8(p));
        }
    }
    std::vector<u8> z = {0x78, 0x01};
    for (size_t pos = 0; pos < raw.size();) {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(u8(n));
        z.push_back(u8(n >> 8));
        z.push_back(u8(~n));
        z.push_back(u8(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    }
    u32 a = 1, b = 0;
    for (u8 c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(z, b << 16 | a);

    std::vector<u8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<u8> ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PngChunk(png, "IHDR", ihdr);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", {});
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

u64 Fnv1a64(const u32* pixels, size_t n, u64 h = 0xCBF29CE484222325ull) {
    for (size_t i = 0; i < n; i++) {
        for (int s = 0; s < 32; s += 8) {
            h ^= (pixels[i] >> s) & 0xFF;
            h *= 0x100000001B3ull;
        }
    }
    return h;
}

u16 Rgb15(u32 r, u32 g, u32 b) { return u16((r & 31) | (g & 31) << 5 | (b & 31) << 10); }

class Render2DGolden : public testing::Render2D {
protected:
    void BuildTopScene() {
        HideSprites(0);
        BgColour(0, 0, Rgb15(2, 2, 6));
        // BG0: tiles 1 and 2 (16 colours, palette 1) with diagonal stripes.
        for (u32 k = 0; k < 16; k++) BgColour(0, 16 + k, Rgb15(31 - k, 8 + k, 4 + k));
        for (u32 t = 1; t <= 2; t++) {
            u8 bytes[32];
            for (u32 j = 0; j < 8; j++)
                for (u32 i = 0; i < 8; i += 2) {
                    auto idx = [&](u32 ii) {
                        return t == 1 ? ((ii + j) % 4 == 0 ? 0u : 1 + (ii + j) % 15) : (ii == j ? 15u : 0u);
                    };
                    bytes[j * 4 + i / 2] = u8(idx(i) | idx(i + 1) << 4);
                }
            BgVramBytes(0, 0x4000 + t * 32, bytes, 32);
        }
        for (u32 ty = 0; ty < 32; ty++)
            for (u32 tx = 0; tx < 32; tx++) BgVram16(0, (ty * 32 + tx) * 2, u16((1 + (tx + ty) % 2) | 1 << 12));
        Reg16(0, 0x08, u16(2 | 1 << 2 | 0 << 8));
        Reg16(0, 0x10, 12);
        Reg16(0, 0x12, 5);

        // BG1: 256 colours, tile per band row; palette 64-127 a gradient.
        for (u32 k = 0; k < 64; k++) BgColour(0, 64 + k, Rgb15(k / 2, 31 - k / 2, 16));
        for (u32 t = 0; t < 8; t++) {
            u8 bytes[64];
            for (u32 j = 0; j < 8; j++)
                for (u32 i = 0; i < 8; i++) bytes[j * 8 + i] = u8(64 + t * 8 + j);
            BgVramBytes(0, 0x8000 + t * 64, bytes, 64);
        }
        for (u32 ty = 0; ty < 32; ty++)
            for (u32 tx = 0; tx < 32; tx++) BgVram16(0, 0x800 + (ty * 32 + tx) * 2, u16(ty % 8));
        Reg16(0, 0x0A, u16(3 | 2 << 2 | 1 << 8 | 0x80));

        // BG3: affine 128x128 rings: tile k of the 16x16 map holds ring colours
        // from the distance to the centre; palette 128-143.
        for (u32 k = 0; k < 16; k++) BgColour(0, 128 + k, Rgb15(k * 2, 31, 31 - k * 2));
        std::vector<u8> tiles(256 * 64);
        for (u32 v = 0; v < 128; v++)
            for (u32 u = 0; u < 128; u++) {
                s32 dx = s32(u) - 64, dy = s32(v) - 48;
                u32 ring = u32(dx * dx + dy * dy) / 256;
                u8 idx = ring < 16 && ring % 3 != 2 ? u8(128 + ring) : 0;
                tiles[((v / 8) * 16 + u / 8) * 64 + (v % 8) * 8 + u % 8] = idx;
            }
        BgVramBytes(0, 0x10000, tiles.data(), u32(tiles.size()));
        for (u32 i = 0; i < 256; i += 2) BgVram16(0, 0x1000 + i, u16(i | (i + 1) << 8));
        Reg16(0, 0x0E, u16(1 | 4 << 2 | 2 << 8));
        Reg16(0, 0x30, 0);
        Reg16(0, 0x32, 0x100);
        Reg16(0, 0x34, u16(-0x100));
        Reg16(0, 0x36, 0);
        Reg32(0, 0x38, u32(-20 << 8));
        Reg32(0, 0x3C, 250 << 8);

        // Sprites: a 32x32 disc in 256 colours (1D mapping, tile 0).
        for (u32 k = 0; k < 8; k++) ObjColour(0, 1 + k, Rgb15(31, 24 - k * 3, k * 4));
        std::vector<u8> disc(32 * 32);
        for (u32 j = 0; j < 32; j++)
            for (u32 i = 0; i < 32; i++) {
                s32 dx = s32(i) * 2 - 31, dy = s32(j) * 2 - 31;
                u32 d = u32(dx * dx + dy * dy);
                disc[((j / 8) * 4 + i / 8) * 64 + (j % 8) * 8 + i % 8] = d < 31 * 31 ? u8(1 + d / 130) : 0;
            }
        ObjVramBytes(0, 0, disc.data(), u32(disc.size()));
        Oam(0, 0, u16(70 | 0x2000), u16(20 | 2 << 14), u16(0 << 10));
        Oam(0, 1, u16(50 | 0x2000 | 1 << 10), u16(180 | 2 << 14), u16(0 << 10));
        AffineGroup(0, 1, 0x100, 0, 0, 0x200);
        Oam(0, 2, u16(130 | 0x2000 | 0x100 | 0x200), u16(70 | 1 << 9 | 2 << 14), u16(0 << 10));

        Reg16(0, 0x40, 32 << 8 | 160);
        Reg16(0, 0x44, 24 << 8 | 120);
        Reg16(0, 0x48, 0x3B); // window 0: BG0, BG1, BG3, OBJ and effects
        Reg16(0, 0x4A, 0x39); // outside: BG0, BG3, OBJ and effects, no BG1
        Reg16(0, 0x50, u16(0x01 | 0x40 | 0x0200 | 0x0800));
        Reg16(0, 0x52, 0x060A);
        Reg32(0, 0x00, 1u << 16 | 1 | 1u << 8 | 1u << 9 | 1u << 11 | 1u << 12 | 0x10 | 1u << 13);
    }

    void BuildBottomScene() {
        HideSprites(1);
        BgColour(1, 0, Rgb15(0, 0, 0));
        // BG0: a border of solid tiles around the screen (tile 1, colour 1).
        BgColour(1, 1, Rgb15(20, 20, 24));
        u8 solid[32];
        std::fill(std::begin(solid), std::end(solid), u8(0x11));
        BgVramBytes(1, 0x4000 + 32, solid, 32);
        for (u32 ty = 0; ty < 32; ty++)
            for (u32 tx = 0; tx < 32; tx++)
                BgVram16(1, 0x1000 + (ty * 32 + tx) * 2, u16(tx == 0 || tx == 31 || ty == 0 || ty == 23 ? 1 : 0));
        Reg16(1, 0x08, u16(0 | 1 << 2 | 2 << 8));

        // BG3: 256x256 direct-colour bitmap at 0x8000 (its 192 visible rows
        // end at the top of bank C), every fifth 16x16 block transparent.
        for (u32 y = 0; y < 192; y++)
            for (u32 x = 0; x < 256; x++) {
                u16 c = Rgb15(x / 8, y / 6, 31 - x / 8);
                if ((x / 16 + y / 16) % 5 != 0) c |= 0x8000;
                BgVram16(1, 0x8000 + (y * 256 + x) * 2, c);
            }
        Reg16(1, 0x0E, u16(3 | 1 << 14 | 0x80 | 0x04 | 2 << 8));
        Reg16(1, 0x30, 0x100);
        Reg16(1, 0x36, 0x100);
        Reg32(1, 0x38, 0);
        Reg32(1, 0x3C, 0);

        // Sprites: 16x16 16-colour discs, palette 2.
        for (u32 k = 1; k < 16; k++) ObjColour(1, 32 + k, Rgb15(k * 2, 31 - k, 31));
        u8 disc[128] = {};
        for (u32 j = 0; j < 16; j++)
            for (u32 i = 0; i < 16; i++) {
                s32 dx = s32(i) * 2 - 15, dy = s32(j) * 2 - 15;
                u32 d = u32(dx * dx + dy * dy);
                u32 v = d < 15 * 15 ? 1 + d / 16 : 0;
                u8& b = disc[((j / 8) * 2 + i / 8) * 32 + (j % 8) * 4 + (i % 8) / 2];
                b |= u8(v << ((i & 1) * 4));
            }
        ObjVramBytes(1, 0, disc, 128);
        for (u32 s = 0; s < 8; s++)
            Oam(1, s, u16(20 + s * 18), u16((30 + s * 26) | 1 << 14), u16((s % 2 ? 3 : 0) << 10 | 2 << 12));

        Reg16(1, 0x50, u16(0x08 | 0xC0));
        Reg16(1, 0x54, 6);
        W16(0x0400106C, 0x4004);
        Reg32(1, 0x00, 1u << 16 | 3 | 1u << 8 | 1u << 11 | 1u << 12 | 0x10);
    }
};

TEST_F(Render2DGolden, CombinedSceneOnBothScreens) {
    BuildTopScene();
    BuildBottomScene();
    RenderFrames();
    const u32 *top, *bottom;
    ASSERT_TRUE(GpuGetFramebuffers(nds->gpu, &top, &bottom));
    std::vector<u32> both(top, top + 256 * 192);
    both.insert(both.end(), bottom, bottom + 256 * 192);
    EXPECT_TRUE(WritePng(std::string(FEN_TEST_DATA_DIR) + "/gpu_render2d_golden.png", both.data(), 256, 384));
    EXPECT_EQ(Fnv1a64(both.data(), both.size()), 0xe5909d062babb476ull)
        << std::hex << Fnv1a64(both.data(), both.size());
}

} // namespace
} // namespace gpu_render2d_golden_test
} // namespace Tessarin
