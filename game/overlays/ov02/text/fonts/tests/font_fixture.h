// A font file built on the host and planted in guest memory as the game's
// file system would leave it (pointer fields as offsets from the file), the
// pool words of the font routines planted, and 16-bit strings.
#pragma once

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace ov02test {

// Block kinds and signature as the game's words hold them (any distinct values do).
constexpr u32 kSigFont = 0x464E5452, kKindInfo = 0x46494E46, kKindWidths = 0x43574448, kKindMap = 0x434D4150,
              kKindGlyph = 0x43474C50, kKindOther = 0x4B4E4C42;
constexpr u16 kVersionCurrent = 0x0102;
constexpr u32 kNotFound = 0xFFFF;

class FontFile {
public:
    explicit FontFile(u32 signature = kSigFont, u16 version = kVersionCurrent) {
        bytes.resize(16);
        Put32(0, signature);
        Put16(6, version);
        Put16(12, 16);
    }
    // Appends a block; gives the offset of its data.
    u32 Block(u32 kind, const std::vector<u8>& data) {
        const u32 at = static_cast<u32>(bytes.size());
        const u32 size = 8 + ((static_cast<u32>(data.size()) + 3) & ~3u);
        bytes.resize(at + size);
        Put32(at, kind);
        Put32(at + 4, size);
        for (size_t i = 0; i < data.size(); i++) bytes[at + 8 + i] = data[i];
        Put16(14, ++count);
        return at + 8;
    }
    void Put8(u32 at, u32 v) { bytes[at] = static_cast<u8>(v); }
    void Put16(u32 at, u32 v) { Put8(at, v), Put8(at + 1, v >> 8); }
    void Put32(u32 at, u32 v) { Put16(at, v), Put16(at + 2, v >> 16); }
    std::vector<u8> bytes;

private:
    u16 count = 0;
};

// Little-endian byte helpers for block data.
inline void Append16(std::vector<u8>& v, u32 x) {
    v.push_back(static_cast<u8>(x)), v.push_back(static_cast<u8>(x >> 8));
}
inline void Append32(std::vector<u8>& v, u32 x) { Append16(v, x), Append16(v, x >> 16); }

class Ov2FontTest : public Ov2Test {
protected:
    static constexpr u32 kFile = 0x02120000, kFontRec = 0x02110000, kText = 0x02111000, kOut = 0x02110100;

    void SetUp() override {
        Ov2Test::SetUp();
        Plant32(kFontSignaturePool, kSigFont);
        Plant32(kFontVersionPool, kVersionCurrent);
        Plant32(kFontInfoKindPool, kKindInfo);
        Plant32(kRelocInfoKindPool, kKindInfo);
        Plant32(kRelocWidthsKindPool, kKindWidths);
        Plant32(kRelocCodeMapKindPool, kKindMap);
        Plant32(kRelocGlyphKindPool, kKindGlyph);
        for (u32 pool : {kMapNotFoundPool, kIndexNotFoundPool, kWidthNotFoundPool}) Plant32(pool, kNotFound);
        Plant32(kFontReaderPool, Ov2ReadCharU16_routine.address);
    }

    void Plant16(u32 address, u32 value) { nds->ARM9Write16(address, static_cast<u16>(value)); }

    // The standard test font: line feed 12, alternate glyph 2, default widths
    // {1, 5, 9}; glyphs 8x12 at 2 bits per pixel, rotation kind 3; widths
    // of glyphs 0-3 and 10-11; maps 'A'-'Z' direct from glyph 0, '0'-'2'
    // by table {5, 6, 7}, 0x3000-0x30FF by scan {0x3001:8, 0x3005:9, 0x3010:10}.
    struct Offsets {
        u32 info, glyphs, widthsA, widthsB, mapDirect, mapTable, mapScan;
    };
    Offsets BuildFont(FontFile& file) {
        Offsets o{};
        o.info = file.Block(kKindInfo, std::vector<u8>(20, 0));
        file.Put8(o.info + kInfoLineFeed, 12);
        file.Put16(o.info + kInfoAltGlyph, 2);
        file.Put8(o.info + 4, 1), file.Put8(o.info + 5, 5), file.Put8(o.info + 6, 9);
        std::vector<u8> glyphs = {8, 12, 24, 0, 0, 0, 2, 3};
        glyphs.resize(8 + 24 * 12, 0x55);
        o.glyphs = file.Block(kKindGlyph, glyphs);
        std::vector<u8> wa;
        Append16(wa, 0), Append16(wa, 3), Append32(wa, 0);
        for (u8 i = 0; i < 4; i++)
            wa.insert(wa.end(), {static_cast<u8>(i), static_cast<u8>(4 + i), static_cast<u8>(6 + i)});
        o.widthsA = file.Block(kKindWidths, wa);
        std::vector<u8> wb;
        Append16(wb, 10), Append16(wb, 11), Append32(wb, 0);
        wb.insert(wb.end(), {0xFE, 3, 0xFD, 1, 2, 11});
        o.widthsB = file.Block(kKindWidths, wb);
        std::vector<u8> md;
        Append16(md, 'A'), Append16(md, 'Z'), Append16(md, kMapDirect), Append16(md, 0), Append32(md, 0),
            Append16(md, 0);
        o.mapDirect = file.Block(kKindMap, md);
        std::vector<u8> mt;
        Append16(mt, '0'), Append16(mt, '2'), Append16(mt, kMapTable), Append16(mt, 0), Append32(mt, 0);
        Append16(mt, 5), Append16(mt, 6), Append16(mt, 7);
        o.mapTable = file.Block(kKindMap, mt);
        std::vector<u8> ms;
        Append16(ms, 0x3000), Append16(ms, 0x30FF), Append16(ms, kMapScan), Append16(ms, 0), Append32(ms, 0);
        Append16(ms, 3);
        for (u32 p : {0x3001u, 8u, 0x3005u, 9u, 0x3010u, 10u}) Append16(ms, p);
        o.mapScan = file.Block(kKindMap, ms);
        // The chains, as offsets from the file.
        file.Put32(o.info + kInfoGlyphs, o.glyphs);
        file.Put32(o.info + kInfoWidths, o.widthsA);
        file.Put32(o.widthsA + kWidthsNext, o.widthsB);
        file.Put32(o.info + kInfoCodeMaps, o.mapDirect);
        file.Put32(o.mapDirect + kMapNext, o.mapTable);
        file.Put32(o.mapTable + kMapNext, o.mapScan);
        return o;
    }
    // Plants the standard font and opens it through Ov2FontInit into kFontRec.
    Offsets OpenFont() {
        FontFile file;
        const Offsets o = BuildFont(file);
        PlantBytes(kFile, file.bytes);
        Call(Ov2FontInit_routine, {kFontRec, kFile});
        return o;
    }
    // A 16-bit string (no terminator added) at kText.
    u32 Text(const std::vector<u16>& codes, u32 at = kText) {
        for (size_t i = 0; i < codes.size(); i++) nds->ARM9Write16(at + 2 * static_cast<u32>(i), codes[i]);
        return at;
    }
};

} // namespace ov02test
