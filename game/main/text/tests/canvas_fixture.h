// A current canvas over a tile bitmap with a synthetic proportional font whose
// glyphs are run-length packed by an encoder written here, a planted shift
// table, and an independent 4-bit tile reader.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "game/main/text/tests/text_fixture.h"

namespace text_test {

namespace cv = text::canvas;

constexpr u32 kCanvas = 0x02120000, kCanvasPointer = 0x02120100, kBitmap = 0x02140000;
constexpr u32 kFontArray = 0x02130000, kFontRoot = 0x02130F00, kGlyphData = 0x02131000;
constexpr u32 kShiftTable = 0x02120200, kCharTable = 0x02120400, kCharGlyphs = 0x02120800;
constexpr s32 kTiles = 4; // the canvas's tile 0 is bitmap tile 4
constexpr u32 kLayoutText = 0x02121000;

using Cell = std::array<u8, 576>; // 24 x 24 pixels, row by row

// Run-length packs a cell: runs of one value as (8 | count, value), other pixels
// as (count, values...), counts up to 7; the 576 nibbles are zero-padded.
inline std::vector<u8> PackGlyph(const Cell& px) {
    std::vector<u8> nib;
    size_t i = 0;
    while (i < px.size()) {
        size_t run = 1;
        while (i + run < px.size() && run < 7 && px[i + run] == px[i]) run++;
        if (run >= 2) {
            nib.push_back(static_cast<u8>(8 | run));
            nib.push_back(px[i]);
            i += run;
        } else {
            size_t n = 1;
            while (i + n < px.size() && n < 7 && !(i + n + 1 < px.size() && px[i + n] == px[i + n + 1])) n++;
            nib.push_back(static_cast<u8>(n));
            for (size_t k = 0; k < n; k++) nib.push_back(px[i + k]);
            i += n;
        }
    }
    EXPECT_LE(nib.size(), 576u) << "test glyph too busy to pack";
    nib.resize(576, 0);
    std::vector<u8> bytes(288);
    for (size_t k = 0; k < 288; k++) bytes[k] = static_cast<u8>(nib[2 * k] << 4 | nib[2 * k + 1]);
    return bytes;
}

// Fails on any change outside the canvas's 768 tiles from tile kTiles (a
// test's pictures check those).
inline void ExpectOnlyCanvasTiles(fentest::MemoryWatch& watch) {
    const u32 first = kBitmap + kTiles * 32;
    watch.ExpectChanges(watch.AsLeftWithin({{first, first + 768 * 32}}));
}

class TextCanvasTest : public TextTest {
protected:
    struct Font {
        u32 code; // glyph code
        u8 advance;
        Cell cell;
    };
    std::vector<Font> font;

    // A glyph: a frame of colour c with a bar of colour c + 1 through its middle, width w.
    static Cell Shape(u8 c, u32 w) {
        Cell cell{};
        for (u32 y = 2; y < 22; y++)
            for (u32 x = 1; x < w; x++)
                cell[y * 24 + x] = (y == 2 || y == 21 || x == 1 || x == w - 1) ? c : (y == 11 ? c + 1 : 0);
        return cell;
    }

    void SetUp() override {
        TextTest::SetUp();
        for (u32 pool : {0x02015D10u, 0x020162FCu, 0x02015500u}) Plant32(pool, kCanvasPointer);
        Plant32(kCanvasPointer, kCanvas);
        Fill(kCanvas, cv::kSize, 0);
        Plant32(kCanvas + cv::kBitmap, kBitmap);
        nds->ARM9Write16(kCanvas + cv::kTileOffset, static_cast<u16>(kTiles));
        Plant32(kCanvas + cv::kFontRoot, kFontRoot);
        // Characters 1..220 map to glyph codes 0x100 + character.
        Plant32(0x020254F0, kCharTable);
        Plant32(0x020254F4, kCharGlyphs);
        for (u32 i = 0; i < 220; i++) {
            nds->ARM9Write16(kCharTable + 4 * i, static_cast<u16>(i + 1));
            nds->ARM9Write16(kCharGlyphs + 4 * i, static_cast<u16>(0x101 + i));
        }
        font = {{0x100, 4, Shape(1, 4)},   {0x101, 7, Shape(2, 7)}, {0x141, 12, Shape(3, 12)},
                {0x142, 10, Shape(5, 10)}, {0x149, 5, Shape(7, 5)}, {0x17E, 9, Shape(9, 9)}};
        for (u32 i = 0; i < font.size(); i++) PlantFontRecord(i);
        Plant32(kFontRoot, kFontArray);
        Plant32(kFontRoot + 4, static_cast<u32>(font.size()));
        Plant32(kCanvas + cv::kGlyphCount, static_cast<u32>(font.size()));
        // Shift table: entry o places a word at pixel column o of a tile.
        Plant32(0x02015D14, kShiftTable);
        for (u32 o = 0; o < 8; o++) {
            Plant32(kShiftTable + 16 * o, 0xFFFFFFFFu >> (4 * o));
            Plant32(kShiftTable + 16 * o + 4, o ? 0xFFFFFFFFu << (32 - 4 * o) : 0);
            Plant32(kShiftTable + 16 * o + 8, 4 * o);
            Plant32(kShiftTable + 16 * o + 12, 32 - 4 * o);
        }
        // The tag-name test and the number parser behind the layout's inline jumps.
        Plant32(0x02023600, TextTagKeywordIs_routine.address);
        Plant32(0x0202360C, TextTagNumber_routine.address);
        for (u32 pool : {0x02015D0Cu, 0x02016288u}) PlantPooled(pool, 0x02120F00, "RULE");
        for (u32 pool : {0x02015D08u, 0x020156A8u}) PlantPooled(pool, 0x02120F10, "[CR]");
        // The formatter's control keywords.
        PlantPooled(0x02023560, 0x02120F20, "CS");
        PlantPooled(0x02023564, 0x02120F28, "CLR");
        PlantPooled(0x02023568, 0x02120F30, "CR");
        PlantPooled(0x0202356C, 0x02120F38, "STOP");
        ClearBitmap();
    }
    void ClearBitmap() { Fill(kBitmap, (24 * 32 + kTiles + 8) * 32, 0); }
    // Font record i from font[i]: its packed glyph at its own data slot, the code and the advance.
    void PlantFontRecord(u32 i) {
        const u32 data = kGlyphData + 288 * i;
        PlantBytes(data, PackGlyph(font[i].cell));
        Plant32(kFontArray + 8 * i, data);
        nds->ARM9Write16(kFontArray + 8 * i + 4, static_cast<u16>(font[i].code));
        nds->ARM9Write8(kFontArray + 8 * i + 6, font[i].advance);
    }

    // The independent reader: pixel (x, y) of the canvas's 32 x 24 tiles.
    u8 Pixel(u32 x, u32 y) {
        const u32 tile = (y / 8) * 32 + x / 8 + kTiles;
        return static_cast<u8>((Peek32(kBitmap + tile * 32 + (y % 8) * 4) >> (4 * (x % 8))) & 15);
    }
    const Font* Glyph(u32 ch) {
        for (const Font& g : font)
            if (g.code == 0x100 + ch) return &g;
        return &font[1];
    }
    // The host picture: glyphs ORed in at their pens, clipped to the screen.
    using Screen = std::vector<u8>;
    static Screen Blank() { return Screen(256 * 192, 0); }
    void Put(Screen& s, const Font& g, s32 x, s32 y) {
        for (s32 r = 0; r < 24; r++)
            for (s32 c = 0; c < 24; c++) {
                const s32 px = x + c, py = y + r;
                if (px >= 0 && px < 256 && py >= 0 && py < 192) s[py * 256 + px] |= g.cell[r * 24 + c];
            }
    }
    void ExpectScreen(const Screen& want) {
        int bad = 0;
        for (u32 y = 0; y < 192; y++)
            for (u32 x = 0; x < 256; x++)
                if (Pixel(x, y) != want[y * 256 + x] && bad++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{Pixel(x, y)} << ", want "
                                  << int{want[y * 256 + x]};
        EXPECT_EQ(bad, 0);
    }
};

} // namespace text_test
