// Glyph lookup and text measuring over the test font, with the real 16-bit
// reader behind the font record; expectations worked by hand from the font's
// widths (glyph i of 0-3 advances 6 + i, glyph 10 advances -3, glyph 11 11).
#include <gtest/gtest.h>

#include "game/overlays/ov02/text/fonts/tests/font_fixture.h"

namespace glyphs_test {
namespace {
using namespace ov02test;

class Ov2GlyphTest : public Ov2FontTest {};

TEST_F(Ov2GlyphTest, FindBlockGivesTheFirstOfItsKind) {
    FontFile file;
    const Offsets o = BuildFont(file);
    PlantBytes(kFile, file.bytes);
    MemoryWatch watch = WatchMemory(); // the searches only read
    EXPECT_EQ(Call(Ov2FileFindBlock_routine, {kFile, kKindWidths}).r0, kFile + o.widthsA - 8);
    EXPECT_EQ(Call(Ov2FileFindBlock_routine, {kFile, kKindMap}).r0, kFile + o.mapDirect - 8);
    EXPECT_EQ(Call(Ov2FileFindBlock_routine, {kFile, kKindOther}).r0, 0u);
    watch.ExpectUnchanged();
    FontFile empty;
    PlantBytes(kFile, empty.bytes);
    EXPECT_EQ(Call(Ov2FileFindBlock_routine, {kFile, kSigFont}).r0, 0u) << "no blocks";
    // A header of 0x8010 bytes, 0x100 blocks and a first block past 64 KiB: all three read whole
    // and unsigned.
    std::vector<u8> big(0x18018 + 8, 0);
    const auto put = [&](u32 at, u32 v, u32 n) {
        for (u32 i = 0; i < n; i++) big[at + i] = static_cast<u8>(v >> 8 * i);
    };
    put(12, 0x8010, 2), put(14, 0x0100, 2);
    put(0x8010, kKindOther, 4), put(0x8014, 0x10008, 4);
    put(0x18018, kKindWidths, 4), put(0x1801C, 8, 4);
    PlantBytes(kFile, big);
    EXPECT_EQ(Call(Ov2FileFindBlock_routine, {kFile, kKindWidths}).r0, kFile + 0x18018);
}

TEST_F(Ov2GlyphTest, FontInitFillsTheRecord) {
    FontFile file;
    const Offsets o = BuildFont(file);
    PlantBytes(kFile, file.bytes);
    PlantDistinct(kFontRec, kFontBytes, 0x71);
    MemoryWatch watch = WatchMemory();
    Call(Ov2FontInit_routine, {kFontRec, kFile});
    // The record's two words; the file relocated in place (the unpacking's own tests check it).
    watch.ExpectChanges(watch.AsLeftWithin({{kFile, kFile + static_cast<u32>(file.bytes.size())}}) +
                        std::vector{At32(kFontRec + kFontInfo, kFile + o.info),
                                    At32(kFontRec + kFontReader, Ov2ReadCharU16_routine.address)});
}

TEST_F(Ov2GlyphTest, GlyphIndexByEveryMethod) {
    OpenFont();
    struct Case {
        u32 code, glyph;
    };
    const Case cases[] = {
        {'A', 0},
        {'C', 2},
        {'Z', 25},
        {'0', 5},
        {'2', 7},
        {'3', kNotFound},
        {0x3001, 8},
        {0x3005, 9},
        {0x3010, 10},
        {0x3000, kNotFound},
        {0x3003, kNotFound},
        {0x30FF, kNotFound},
        {0x40, kNotFound},
        {0xFFFF, kNotFound},
    };
    MemoryWatch watch = WatchMemory(); // the look-ups only read
    for (const Case& c : cases)
        EXPECT_EQ(Call(Ov2GlyphIndex_routine, {kFontRec, c.code}).r0, c.glyph) << std::hex << c.code;
    watch.ExpectUnchanged();
}

TEST_F(Ov2GlyphTest, CodesAndGlyphsPastTheSignBitAreUnsigned) {
    const Offsets o = OpenFont();
    const u32 direct = kFile + o.mapDirect, table = kFile + o.mapTable;
    // The direct map covers 0x8140-0x81FF; the table map 0x8200-0x8202 with glyphs past 0x8000 and its
    // method's next halfword set; the scan map is a long one of 0x8000 pairs from 0x8000 on elsewhere.
    Plant16(direct + kMapFirst, 0x8140), Plant16(direct + kMapLast, 0x81FF);
    Plant16(table + kMapFirst, 0x8200), Plant16(table + kMapLast, 0x8202), Plant16(table + kMapMethod + 2, 0x1234);
    Plant16(table + kMapData + 2, 0x8106), Plant16(table + kMapData + 4, 0x0207);
    const u32 longScan = 0x02140000, pairs = 0x8000;
    std::vector<u8> bytes;
    Append16(bytes, 0x8000), Append16(bytes, 0xFFFF), Append16(bytes, kMapScan), Append16(bytes, 0),
        Append32(bytes, 0);
    Append16(bytes, pairs);
    for (u32 i = 0; i < pairs; i++) Append16(bytes, 0x8000 + i), Append16(bytes, 0xFFFF - i);
    PlantBytes(longScan, bytes);
    struct Case {
        u32 map, code, glyph;
    };
    const Case cases[] = {
        {0, 0x8145, 5},
        {0, 0x8200, 0x9001},
        {0, 0x8201, 0x8106},
        {0, 0x8202, 0x0207},
        {0, 0x813F, kNotFound},
        {0, 0x8203, kNotFound},
        {0, 'A', kNotFound}, // now below the direct map
        {longScan, 0x8000, 0xFFFF},
        {longScan, 0x9234, 0xFFFF - 0x1234},
        {longScan, 0xFFFF, 0x8000},
    };
    Plant16(table + kMapData, 0x9001);
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        if (c.map == 0) {
            EXPECT_EQ(Call(Ov2GlyphIndex_routine, {kFontRec, c.code}).r0, c.glyph);
        } else {
            EXPECT_EQ(Call(Ov2CodeMapLookup_routine, {c.map, c.code}).r0, c.glyph);
        }
    }
    watch.ExpectUnchanged();
    // A method past a byte is none of the three.
    Plant16(direct + kMapMethod, 0x0100);
    EXPECT_EQ(Call(Ov2CodeMapLookup_routine, {direct, 0x8145}).r0, kNotFound);
}

TEST_F(Ov2GlyphTest, DirectMapWrapsTo16Bits) {
    const Offsets o = OpenFont();
    Plant16(kFile + o.mapDirect + kMapData, 0xFFFE);
    EXPECT_EQ(Call(Ov2GlyphIndex_routine, {kFontRec, 'D'}).r0, 1u);
}

TEST_F(Ov2GlyphTest, ScanMapsOfNoneAndOnePairAndUnknownMethods) {
    const Offsets o = OpenFont();
    const u32 scan = kFile + o.mapScan;
    Plant16(scan + kMapData, 1);
    // Lookups only read.
    for (u32 c : {0x3000u, 0x3002u}) EXPECT_EQ(CallChanging(Ov2CodeMapLookup_routine, {scan, c}, {}), kNotFound);
    EXPECT_EQ(CallChanging(Ov2CodeMapLookup_routine, {scan, 0x3001}, {}), 8u);
    Plant16(scan + kMapData, 0);
    EXPECT_EQ(CallChanging(Ov2CodeMapLookup_routine, {scan, 0x3001}, {}), kNotFound);
    Plant16(scan + kMapMethod, 3);
    Plant16(scan + kMapData, 3);
    EXPECT_EQ(CallChanging(Ov2CodeMapLookup_routine, {scan, 0x3001}, {}), kNotFound) << "unknown method";
}

TEST_F(Ov2GlyphTest, ScanFindsEveryPairOfALongTable) {
    const Offsets o = OpenFont();
    const u32 scan = kFile + o.mapScan, pairs = 40;
    Plant16(scan + kMapData, pairs);
    for (u32 i = 0; i < pairs; i++) Plant16(scan + 14 + 4 * i, 0x3000 + 3 * i), Plant16(scan + 16 + 4 * i, 100 + i);
    for (u32 i = 0; i < pairs; i++) {
        EXPECT_EQ(Call(Ov2CodeMapLookup_routine, {scan, 0x3000 + 3 * i}).r0, 100 + i) << i;
        EXPECT_EQ(Call(Ov2CodeMapLookup_routine, {scan, 0x3001 + 3 * i}).r0, kNotFound) << i;
    }
    // The first and the last pair under a watch: nothing stored.
    for (u32 i : {0u, pairs - 1})
        EXPECT_EQ(CallChanging(Ov2CodeMapLookup_routine, {scan, 0x3000 + 3 * i}, {}), 100 + i);
}

TEST_F(Ov2GlyphTest, TheFirstCoveringMapDecides) {
    const Offsets o = OpenFont();
    // The table map covers '0'-'2'; widen the scan map over it: never consulted.
    Plant16(kFile + o.mapScan + kMapFirst, '0');
    Plant16(kFile + o.mapScan + 14, '1');
    EXPECT_EQ(Call(Ov2GlyphIndex_routine, {kFontRec, '1'}).r0, 6u);
    Plant32(kFile + o.info + kInfoCodeMaps, 0);
    EXPECT_EQ(Call(Ov2GlyphIndex_routine, {kFontRec, 'A'}).r0, kNotFound) << "no maps";
}

TEST_F(Ov2GlyphTest, WidthsFromTheCoveringBlockOrTheDefault) {
    const Offsets o = OpenFont();
    struct Case {
        u32 glyph, address;
    };
    const Case cases[] = {{0, kFile + o.widthsA + 8},   {3, kFile + o.widthsA + 17}, {10, kFile + o.widthsB + 8},
                          {11, kFile + o.widthsB + 11}, {4, kFile + o.info + 4},     {kNotFound, kFile + o.info + 4}};
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) EXPECT_EQ(Call(Ov2GlyphWidths_routine, {kFontRec, c.glyph}).r0, c.address) << c.glyph;
    watch.ExpectUnchanged();
    // Bounds with the top bit set are unsigned: the first block ends at 0x8000, the second covers
    // 0x8001-0x8002; 0x9000 is past both.
    Plant16(kFile + o.widthsA + kWidthsLast, 0x8000);
    Plant16(kFile + o.widthsB + kWidthsFirst, 0x8001), Plant16(kFile + o.widthsB + kWidthsLast, 0x8002);
    const Case high[] = {{0x8000, kFile + o.widthsA + 8 + 0x8000 * 3},
                         {0x8002, kFile + o.widthsB + 8 + 3},
                         {0x9000, kFile + o.info + 4}};
    for (const Case& c : high) EXPECT_EQ(Call(Ov2GlyphWidths_routine, {kFontRec, c.glyph}).r0, c.address) << c.glyph;
}

// Codes for glyphs: 'A'+i is glyph i; 0x3010 is glyph 10 (advance -3),
// '2' glyph 7 (no widths: default advance 9), '!' unknown (alternate glyph 2).
TEST_F(Ov2GlyphTest, LineWidths) {
    const Offsets o = OpenFont();
    struct Case {
        std::vector<u16> text;
        s32 spacing, width;
        u32 next; // offset of the next line in bytes, or 0
    };
    const Case cases[] = {
        {{'A', 'B', 0}, 1, 6 + 1 + 7 + 1 - 1, 0},
        {{'A', 'B', 10, 'C', 0}, 1, 14, 6},
        {{10, 'A', 0}, 2, 0, 2},
        {{0}, 3, 0, 0},
        {{'!', 0}, 0, 8, 0},
        {{'2', 'D', 0}, -1, 9 - 1 + 9 - 1 + 1, 0},
        {{0x3010, 0}, 1, -2, 0},
        {{'A', 0x3010, 0}, -3, 6 - 3 - 3 - 3, 0},
        {{'B', 0x3010, 0}, -2, 0, 0}, // 0: no spacing taken off
        {{0x3010, 0x3010, 0}, 0, -6, 0},
    };
    for (const Case& c : cases) {
        Text(c.text);
        Plant32(kOut, 0xCCCCCCCC);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(
            static_cast<s32>(Call(Ov2TextLineWidth_routine, {kFontRec, static_cast<u32>(c.spacing), kText, kOut}).r0),
            c.width)
            << c.text.size() << " " << c.spacing;
        watch.ExpectChanges({At32(kOut, c.next == 0 ? 0 : kText + c.next)}); // the next line's start only
    }
    Text({'A', 10, 0});
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2TextLineWidth_routine, {kFontRec, 0, kText, 0}).r0, 6u);
    watch.ExpectUnchanged(); // no word for the next line
    // An alternate glyph past the sign bit: the second widths block moved to cover it (advance 11).
    Plant16(kFile + o.widthsB + kWidthsFirst, 0x8001), Plant16(kFile + o.widthsB + kWidthsLast, 0x8002);
    Plant16(kFile + o.info + kInfoAltGlyph, 0x8002);
    Text({'!', 0});
    EXPECT_EQ(Call(Ov2TextLineWidth_routine, {kFontRec, 0, kText, 0}).r0, 11u);
}

TEST_F(Ov2GlyphTest, TextHeights) {
    OpenFont(); // line feed 12
    struct Case {
        std::vector<u16> text;
        s32 spacing, height;
        s8 feed = 12;
    };
    const Case cases[] = {
        {{'A', 0}, 2, 12},
        {{0}, 2, 12},
        {{'A', 10, 'B', 0}, 2, 14 * 2 - 2},
        {{'A', 10, 0}, 2, 26},
        {{10, 10, 10, 0}, -4, 8 * 4 + 4},
        {{'A', 10, 'B', 0}, 2, -18 * 2 - 2, -20}, // the line feed is signed
    };
    for (const Case& c : cases) {
        Text(c.text);
        Put8(Peek32(kFontRec + kFontInfo) + kInfoLineFeed, static_cast<u8>(c.feed));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(Ov2TextHeight_routine, {kFontRec, static_cast<u32>(c.spacing), kText}).r0),
                  c.height);
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov2GlyphTest, TextSizes) {
    OpenFont();
    struct Case {
        std::vector<u16> text;
        bool none;
        s32 hs, vs, width, height;
        s8 feed = 12;
    };
    const Case cases[] = {
        {{}, true, 1, 3, 0, -3},
        {{'A', 10, 'B', 'C', 0}, false, 1, 2, 7 + 1 + 8, 14 * 2 - 2},
        {{'D', 'D', 10, 'A', 0}, false, 0, 0, 18, 24},
        {{0x3010, 10, 0x3010, 0}, false, 0, 1, 0, 25},                      // negative widths never win over 0
        {{'A', 10, 0}, false, 0, 0, 6, 24},                                 // a trailing code 10 adds an empty line
        {{'A', 10, 'B', 'C', 0}, false, 1, 2, 7 + 1 + 8, -18 * 2 - 2, -20}, // a signed line feed
    };
    const u32 out = kOut + 0x10;
    for (const Case& c : cases) {
        if (!c.none) Text(c.text);
        Put8(Peek32(kFontRec + kFontInfo) + kInfoLineFeed, static_cast<u8>(c.feed));
        Plant32(out, 0xCCCCCCCC), Plant32(out + 4, 0xCCCCCCCC);
        SCOPED_TRACE(c.text.size());
        MemoryWatch watch = WatchMemory();
        Call(Ov2TextSize_routine, {out, kFontRec, static_cast<u32>(c.hs), static_cast<u32>(c.vs)},
             {c.none ? 0 : kText});
        watch.ExpectChanges({At32(out, static_cast<u32>(c.width)), At32(out + 4, static_cast<u32>(c.height))});
    }
}

} // namespace
} // namespace glyphs_test
