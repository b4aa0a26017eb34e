// Character canvases in guest memory for the text module's tests: the OBJ
// size and shape tables and the two operation tables behind their words,
// pixel access by canvas position for either layout, and a canvas record.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "game/overlays/ov02/text/fonts/tests/font_fixture.h"

namespace ov02test {

class Ov2CanvasTest : public Ov2FontTest {
protected:
    static constexpr u32 kSizeTable = 0x02130000, kShapeTable = 0x02130100, kRowsOps = 0x02130200,
                         kObjOps = 0x02130210, kCanvas = 0x02131000, kArea = 0x02140000;

    void SetUp() override {
        Ov2FontTest::SetUp();
        // Test data: the OBJ of classes (w, h) is 2^w x 2^h characters.
        for (u32 h = 0; h < 4; h++)
            for (u32 w = 0; w < 4; w++) nds->ARM9Write16(kSizeTable + h * 8 + w * 2, static_cast<u16>(w | h << 8));
        for (u32 i = 0; i < 16; i++) Plant32(kShapeTable + 4 * i, 0x11110000 + i);
        Plant32(kObjSizeTableIndexPool, kSizeTable), Plant32(kObjSizeTableInitPool, kSizeTable);
        Plant32(kObjShapeTablePool, kShapeTable);
        Plant32(kRowsOps + 0, Ov2DrawGlyphRows_routine.address);
        Plant32(kRowsOps + 4, Ov2CanvasClearRows_routine.address);
        Plant32(kRowsOps + 8, Ov2CanvasClearAreaRows_routine.address);
        Plant32(kObjOps + 0, Ov2DrawGlyphObj1D_routine.address);
        Plant32(kObjOps + 4, Ov2CanvasClearLinear_routine.address);
        Plant32(kObjOps + 8, Ov2CanvasClearAreaObj1D_routine.address);
        Plant32(kRowsOpsPool, kRowsOps), Plant32(kObjOpsPool, kObjOps);
    }

    // The dot font at `fontRec`: glyphs 0-3 of 8x8 cells, 1 bit per pixel, each
    // only its top-left pixel set; advances 5, 7, -2, 9; codes 'A'-'Z' map to
    // glyphs from 0; line feed 10; an unknown code draws glyph 3; rotation kind 0.
    static constexpr u32 kDotInfo = 0x02133000, kDotGlyphs = 0x02133100, kDotWidths = 0x02133400,
                         kDotMap = 0x02133500;
    void PlantDotFont(u32 fontRec) {
        Plant32(kDrawCharNotFoundPool, kNotFound);
        Fill(kDotInfo, 20, 0);
        nds->ARM9Write8(kDotInfo + kInfoLineFeed, 10);
        nds->ARM9Write16(kDotInfo + kInfoAltGlyph, 3);
        Plant32(kDotInfo + kInfoGlyphs, kDotGlyphs), Plant32(kDotInfo + kInfoWidths, kDotWidths);
        Plant32(kDotInfo + kInfoCodeMaps, kDotMap);
        PlantBytes(kDotGlyphs, {8, 8, 8, 0, 0, 0, 1, 0});
        Fill(kDotGlyphs + 8, 4 * 8, 0);
        for (u32 g = 0; g < 4; g++) nds->ARM9Write8(kDotGlyphs + 8 + 8 * g, 0x80);
        PlantBytes(kDotWidths, {0, 0, 3, 0, 0, 0, 0, 0, 0, 1, 5, 0, 1, 7, 0, 1, 0xFE, 0, 1, 9});
        PlantBytes(kDotMap, {'A', 0, 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        Plant32(fontRec + kFontInfo, kDotInfo), Plant32(fontRec + kFontReader, Ov2ReadCharU16_routine.address);
    }
    // The drawn (nonzero) pixels of a 4-bit rows canvas whose stride is its width.
    std::set<std::pair<s32, s32>> Drawn(u32 at = kCanvas) {
        std::set<std::pair<s32, s32>> out;
        const u32 w = Peek32(at + kCanvasWidth), n = w * Peek32(at + kCanvasHeight), area = Peek32(at + kCanvasArea);
        for (u32 c = 0; c < n; c++)
            for (u32 row = 0; row < 8; row++) {
                const u32 word = Peek32(area + 32 * c + 4 * row);
                for (u32 p = 0; word != 0 && p < 8; p++)
                    if (word >> (4 * p) & 0xF)
                        out.insert({static_cast<s32>((c % w) * 8 + p), static_cast<s32>((c / w) * 8 + row)});
            }
        return out;
    }

    // A canvas record written directly (the set-up routines have tests of their own). The three bytes
    // after the bits per pixel (a byte) and, in the OBJ layout, the parameter's bytes 2 and 3 are
    // not the canvas routines': they hold bytes of their own, so a read too wide shows.
    void Canvas(u32 w, u32 h, u32 bpp, bool obj, u32 param, u32 at = kCanvas, u32 area = kArea) {
        Plant32(at + kCanvasArea, area);
        Plant32(at + kCanvasWidth, w), Plant32(at + kCanvasHeight, h);
        Plant32(at + kCanvasBpp, 0xC5B3A100 | bpp);
        Plant32(at + kCanvasParam, obj ? (param & 0xFFFF) | 0x5A3C0000 : param);
        Plant32(at + kCanvasOps, obj ? kObjOps : kRowsOps);
    }
    // The character number of column i, row j of the canvas.
    // The OBJ numbering comes from the real Ov2ObjCharIndex, asked once per
    // character of a canvas shape.
    u32 CharNumber(u32 i, u32 j, u32 at = kCanvas) {
        const u32 param = Peek32(at + kCanvasParam);
        if (Peek32(at + kCanvasOps) == kRowsOps) return j * param + i;
        const std::array<u32, 5> key{i, j, Peek32(at + kCanvasWidth), Peek32(at + kCanvasHeight), param & 0xFFFF};
        const auto it = objNumbers.find(key);
        if (it != objNumbers.end()) return it->second;
        const u32 n = Call(Ov2ObjCharIndex_routine, {i, j, key[2], key[3]}, {param & 0xFF, param >> 8 & 0xFF}).r0;
        objNumbers[key] = n;
        return n;
    }
    std::map<std::array<u32, 5>, u32> objNumbers;
    // The address and bit shift of canvas pixel (x, y).
    std::pair<u32, u32> PixelAt(u32 x, u32 y, u32 at = kCanvas) {
        const u32 bpp = Peek8(at + kCanvasBpp);
        const u32 c = Peek32(at + kCanvasArea) + CharNumber(x / 8, y / 8, at) * bpp * 8;
        const u32 bit = (y % 8) * 8 * bpp + (x % 8) * bpp;
        return {c + bit / 8, bit % 8};
    }
    u32 Pixel(u32 x, u32 y, u32 at = kCanvas) {
        const auto [a, shift] = PixelAt(x, y, at);
        return Peek8(a) >> shift & (Peek8(at + kCanvasBpp) == 4 ? 0xF : 0xFF);
    }
    // Every pixel of the canvas against a model of what it must hold.
    void ExpectPixels(const std::function<u32(u32, u32)>& model, u32 at = kCanvas) {
        const u32 w = Peek32(at + kCanvasWidth) * 8, h = Peek32(at + kCanvasHeight) * 8;
        int bad = 0;
        for (u32 y = 0; y < h; y++)
            for (u32 x = 0; x < w; x++)
                if (Pixel(x, y, at) != model(x, y) && bad++ < 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Pixel(x, y, at) << ", not "
                                  << model(x, y);
    }
};

} // namespace ov02test
