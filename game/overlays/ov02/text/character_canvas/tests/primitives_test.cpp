// The character primitives on single characters in guest memory, each against
// a per-pixel model or hand-worked numbers.
#include <gtest/gtest.h>

#include <set>

#include "game/overlays/ov02/text/character_canvas/tests/canvas_fixture.h"

namespace primitives_test {
namespace {
using namespace ov02test;

class Ov2CharPrimitivesTest : public Ov2CanvasTest {
protected:
    static constexpr u32 kChar = 0x02150000, kBlock = 0x02150100, kImage = 0x02150200, kReader = 0x02150300;
    u32 Index(u32 i, u32 j, u32 w, u32 h, u32 wl, u32 hl) {
        return Call(Ov2ObjCharIndex_routine, {i, j, w, h}, {wl, hl}).r0;
    }
};

TEST_F(Ov2CharPrimitivesTest, ObjCharIndexByHand) {
    struct Case {
        u32 i, j, w, h, wl, hl, index;
    };
    const Case cases[] = {
        {0, 0, 8, 8, 3, 3, 0},      {5, 2, 8, 8, 3, 3, 21},  {7, 7, 8, 8, 3, 3, 63},
        {9, 0, 12, 8, 3, 3, 65},    {9, 1, 12, 8, 3, 3, 69}, // the 4x8 strip right of the first OBJ
        {2, 9, 12, 10, 3, 3, 106},                           // the 8x2 band below it
        {10, 9, 12, 10, 3, 3, 118},                          // the 4x2 corner
        {3, 1, 4, 2, 1, 1, 7},                               // 2x2 OBJs: the second OBJ's last character
    };
    for (const Case& c : cases) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Index(c.i, c.j, c.w, c.h, c.wl, c.hl), c.index) << c.i << "," << c.j;
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov2CharPrimitivesTest, ObjCharIndexNumbersEveryCharacterOnce) {
    struct Area {
        u32 w, h;
    };
    for (const Area a : {Area{12, 10}, Area{5, 3}, Area{13, 7}, Area{1, 1}, Area{32, 2}}) {
        const u32 hc = a.h >= 8 ? 3 : 31 - __builtin_clz(a.h), wc = a.w >= 8 ? 3 : 31 - __builtin_clz(a.w);
        std::set<u32> seen;
        for (u32 j = 0; j < a.h; j++)
            for (u32 i = 0; i < a.w; i++) seen.insert(Index(i, j, a.w, a.h, wc, hc));
        EXPECT_EQ(seen.size(), a.w * a.h) << a.w << "x" << a.h;
        EXPECT_EQ(*seen.rbegin(), a.w * a.h - 1) << a.w << "x" << a.h;
    }
}

TEST_F(Ov2CharPrimitivesTest, ObjShapeBitsReadsTheTableBySize) {
    const u32 size = 0x02150400;
    nds->ARM9Write16(size, 0x0102); // 4 characters wide, 2 high
    EXPECT_EQ(CallChanging(Ov2ObjShapeBits_routine, {size}, {}), 0x11110000u + 1 * 4 + 2);
    Plant32(size, 0xFFFF0303); // bytes 2 and 3 are not read
    EXPECT_EQ(CallChanging(Ov2ObjShapeBits_routine, {size}, {}), 0x11110000u + 15);
}

TEST_F(Ov2CharPrimitivesTest, CharFillRectChangesOnlyTheRectangle) {
    struct Case {
        u32 bpp, left, top, width, rows;
    };
    const Case cases[] = {
        {4, 3, 2, 8, 8}, // width 8 and 8 rows: the whole character whatever the corner
        {4, 0, 0, 8, 7}, {4, 2, 1, 3, 2},          {4, 7, 7, 1, 1},          {4, 0, 3, 1, 5},
        {8, 3, 0, 2, 4}, {8, 5, 2, 3, 6},          {8, 0, 0, 4, 8},          {8, 0, 4, 8, 4},
        {8, 2, 0, 8, 8}, {4, 2, 1, 3, 0xFFFFFFFF}, {8, 3, 0, 2, 0xFFFFFFFF}, // a negative count of rows fills none
    };
    const u32 fill = 0xDBCA9876;
    for (const Case& c : cases) {
        for (u32 i = 0; i < 16; i++) Plant32(kChar + 4 * i, 0x01234567 + 0x11111111 * i);
        const std::vector<u8> before = Bytes(kChar, 64);
        MemoryWatch watch = WatchMemory();
        Call(Ov2CharFillRect_routine, {kChar, c.left, c.top, c.width}, {c.rows, fill, c.bpp});
        // Nothing outside the character (its 32 or 64 bytes); inside, the pixels below.
        watch.ExpectChanges({{kChar, Bytes(kChar, 8 * c.bpp)}});
        const bool whole = c.width == 8 && c.rows == 8;
        const u32 mask = c.bpp == 4 ? 0xF : 0xFF;
        for (u32 y = 0; y < 8; y++)
            for (u32 x = 0; x < 8; x++) {
                const u32 bit = (y * 8 + x) * c.bpp, a = bit / 8, s = bit % 8;
                const bool in = whole || (x >= c.left && x < c.left + c.width && y >= c.top &&
                                          static_cast<s32>(y) < static_cast<s32>(c.top + c.rows));
                const u32 want = in ? (fill >> ((x * c.bpp) % 32)) & mask : before[a] >> s & mask;
                EXPECT_EQ(Peek8(kChar + a) >> s & mask, want)
                    << "bpp " << c.bpp << " rect " << c.left << "," << c.top << " " << c.width << "x" << c.rows
                    << " pixel " << x << "," << y;
            }
    }
}

// The blit against a model: destination pixel (px, py) takes the glyph pixel
// at (px - x, py - y) when that lies in the glyph and is nonzero.
TEST_F(Ov2CharPrimitivesTest, GlyphBlitCopiesTheOverlapOfOneCharacter) {
    struct Case {
        s32 x, y;
        u32 width, height, srcBpp, dstBpp, colour;
    };
    // The last two end left of and above the character: empty ranges, not ones clamped to 8.
    const Case cases[] = {
        {0, 0, 8, 8, 1, 4, 5},    {-3, 0, 8, 8, 1, 4, 2},  {6, 0, 5, 8, 1, 4, 1},    {2, -5, 6, 12, 2, 4, 3},
        {1, 6, 7, 12, 2, 8, 9},   {-2, 3, 8, 4, 4, 8, 1},  {8, 0, 8, 8, 1, 4, 1},    {0, -12, 8, 12, 1, 4, 1},
        {3, 2, 3, 3, 2, 8, 0x11}, {-12, 0, 8, 8, 1, 4, 1}, {0, -20, 8, 12, 1, 8, 1},
    };
    const u32 cellWidth = 8;
    for (const Case& c : cases) {
        const u32 rowBits = cellWidth * c.srcBpp;
        for (u32 i = 0; i < 64; i++) nds->ARM9Write8(kImage + i, static_cast<u8>(0x5A ^ (i * 37)));
        for (u32 i = 0; i < 16; i++) Plant32(kChar + 4 * i, 0x76543210 + i);
        const std::vector<u8> before = Bytes(kChar, 64), image = Bytes(kImage, 64);
        Plant32(kBlock + kBlitDest, kChar), Plant32(kBlock + kBlitImage, kImage);
        Plant32(kBlock + kBlitX, static_cast<u32>(c.x)), Plant32(kBlock + kBlitY, static_cast<u32>(c.y));
        Plant32(kBlock + kBlitWidth, c.width), Plant32(kBlock + kBlitHeight, c.height);
        Plant32(kBlock + kBlitRowBits, rowBits), Plant32(kBlock + kBlitSrcBpp, c.srcBpp);
        Plant32(kBlock + kBlitDstBpp, c.dstBpp), Plant32(kBlock + kBlitColour, c.colour - 1);
        MemoryWatch watch = WatchMemory();
        Call(Ov2GlyphBlitChar_routine, {kBlock});
        watch.ExpectChanges({{kChar, Bytes(kChar, 8 * c.dstBpp)}}); // the block and the image stay
        const u32 dmask = c.dstBpp == 4 ? 0xF : 0xFF;
        for (s32 py = 0; py < 8; py++)
            for (s32 px = 0; px < 8; px++) {
                const u32 bit = static_cast<u32>(py * 8 + px) * c.dstBpp, a = bit / 8, s = bit % 8;
                u32 want = before[a] >> s & dmask;
                const s32 gx = px - c.x, gy = py - c.y;
                if (gx >= 0 && gx < static_cast<s32>(c.width) && gy >= 0 && gy < static_cast<s32>(c.height)) {
                    const u32 sb = static_cast<u32>(gy) * rowBits + static_cast<u32>(gx) * c.srcBpp;
                    const u32 v = image[sb / 8] >> (8 - sb % 8 - c.srcBpp) & ((1u << c.srcBpp) - 1);
                    if (v != 0) want = (v + c.colour - 1) & dmask;
                }
                EXPECT_EQ(Peek8(kChar + a) >> s & dmask, want)
                    << "at " << c.x << "," << c.y << " pixel " << px << "," << py;
            }
    }
}

TEST_F(Ov2CharPrimitivesTest, BitReadAcrossBytes) {
    PlantBytes(kImage, {0b10110110, 0b11000000, 0xA5, 0x00});
    struct Step {
        u32 n, value, next;
        s32 left;
    };
    // Start with 3 bits of 0b10110110 left and the next byte to load at kImage + 1.
    Plant32(kReader + kBitsNext, kImage + 1);
    nds->ARM9Write8(kReader + kBitsLeft, 3), nds->ARM9Write8(kReader + kBitsByte, 0b10110110);
    const Step steps[] = {
        {5, 0b11011, kImage + 2, 6}, // the 3 remaining bits, then the top 2 of the next byte
        {0, 0, kImage + 2, 6},       // nothing read, nothing loaded
        {6, 0, kImage + 2, 0},       {8, 0xA5, kImage + 3, 0}, {1, 0, kImage + 4, 7},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.n);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2BitRead_routine, {kReader, s.n}).r0, s.value);
        // The reader's three fields only: the next byte's address, the bits left, the byte (as it
        // shifted; its value shows in the reads that follow).
        watch.ExpectChanges({At32(kReader + kBitsNext, s.next),
                             At8(kReader + kBitsLeft, static_cast<u32>(s.left)),
                             {kReader + kBitsByte, Bytes(kReader + kBitsByte, 1)}});
    }
}

} // namespace
} // namespace primitives_test
