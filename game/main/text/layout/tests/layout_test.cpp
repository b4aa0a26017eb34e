// Measuring, glyph lookup, line splitting and rendering into the tile bitmap,
// checked against a host picture read back through an independent tile reader.
#include "game/main/text/tests/canvas_fixture.h"

namespace text_test {
namespace {

TEST_F(TextCanvasTest, GlyphFindFallsBackToTheSecondRecord) {
    for (u32 i = 0; i < font.size(); i++)
        EXPECT_EQ(CallChanging(TextGlyphFind_routine, {font[i].code}, {}), kFontArray + 8 * i) << font[i].code;
    for (u32 absent : {0u, 0xFFu, 0x102u, 0x17Fu, 0xFFFFu})
        EXPECT_EQ(CallChanging(TextGlyphFind_routine, {absent}, {}), kFontArray + 8) << absent;
}

TEST_F(TextCanvasTest, GlyphFindTakesCodesPastTheSignBitUnsigned) {
    // Two-byte codes sort above 0x7FFF; the search and the match read them as halfwords.
    constexpr u32 kWide = kFontArray + 0x400;
    const u32 codes[] = {0x100, 0x101, 0x7FFF, 0x8140, 0x82A0, 0xFF00};
    for (u32 i = 0; i < 6; i++) {
        Plant32(kWide + 8 * i, kGlyphData);
        nds->ARM9Write16(kWide + 8 * i + 4, static_cast<u16>(codes[i]));
        nds->ARM9Write8(kWide + 8 * i + 6, 5);
    }
    Plant32(kFontRoot, kWide);
    Plant32(kCanvas + cv::kGlyphCount, 6);
    for (u32 i = 0; i < 6; i++)
        EXPECT_EQ(CallChanging(TextGlyphFind_routine, {codes[i]}, {}), kWide + 8 * i) << std::hex << codes[i];
    for (u32 absent : {0x8141u, 0x8000u, 0xFFFFu, 0x17Eu})
        EXPECT_EQ(CallChanging(TextGlyphFind_routine, {absent}, {}), kWide + 8) << std::hex << absent;
}

TEST_F(TextCanvasTest, MeasureAddsAdvancesSpacesAndRules) {
    const struct {
        std::string line;
        u32 width;
    } cases[] = {
        {"", 0},
        {"AB", 22},
        {"# A", 26},
        {"A[RULE:0:12]B", 34},
        {"[OTHER:1:2]A", 12},
        {"~27", 9 + 7 + 7},
        {"Z", 7},
        {"[RULE:0:65535]", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        PlantString(kLayoutText, c.line);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextMeasure_routine, {kLayoutText}).r0, c.width) << c.line;
        watch.ExpectUnchanged();
    }
    // A tag with two arguments: the third and fourth slots of the tag table both read as the empty text at
    // its ']'.
    PlantString(kLayoutText, "[OTHER:1:2]A");
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TextMeasure_routine, {kLayoutText}).r0, 12u);
    std::vector<fentest::BusStore> emptyArguments;
    for (const fentest::BusStore& s : watch.StackStores())
        if (s.value == kLayoutText + 10) emptyArguments.push_back(s);
    ASSERT_EQ(emptyArguments.size(), 2u);
    EXPECT_EQ(emptyArguments[0].width, 4u);
    EXPECT_EQ(emptyArguments[1].width, 4u);
    EXPECT_EQ(emptyArguments[1].address, emptyArguments[0].address + 4);
}


TEST_F(TextCanvasTest, CharacterBytesPastTheSignBitAreLookedUpUnsigned) {
    // Character 0xC8 has glyph 0x1C8 of its own; read as a negative code it would fall back to record 1.
    font.push_back({0x1C8, 6, Shape(11, 6)});
    PlantFontRecord(6);
    Plant32(kCanvas + cv::kGlyphCount, 7);
    PlantString(kLayoutText, "A\xC8");
    EXPECT_EQ(Call(TextMeasure_routine, {kLayoutText}).r0, 12u + 6);
    PlantString(kLayoutText, "\xC8"
                             "A");
    EXPECT_EQ(Call(TextLayoutLines_routine, {kBitmap, 3, 0, kLayoutText}, {0}).r0, 1u);
    Screen want = Blank();
    Put(want, font[6], 3, 0), Put(want, *Glyph('A'), 9, 0);
    ExpectScreen(want);
}

TEST_F(TextCanvasTest, GlyphInkInTheCellsFirstAndLastRowsAndColumns) {
    // The fixture's shapes leave the cell's border blank; this one inks its four corners and its top row.
    Cell cell = Shape(11, 6);
    for (u32 x = 0; x < 24; x++) cell[x] = 13;
    cell[23 * 24] = 14, cell[23 * 24 + 23] = 15;
    font.push_back({0x1C8, 24, cell});
    PlantFontRecord(6);
    Plant32(kCanvas + cv::kGlyphCount, 7);
    PlantString(kLayoutText, "\xC8");
    ClearBitmap();
    EXPECT_EQ(Call(TextLayoutLines_routine, {kBitmap, 20, 30, kLayoutText}, {0}).r0, 1u);
    Screen want = Blank();
    Put(want, font[6], 20, 30);
    ExpectScreen(want);
    // A stream of zero nibbles ends before its first pixel: the whole cell stays blank.
    font.push_back({0x1C9, 24, Cell{}});
    PlantFontRecord(7);
    PlantZero(kGlyphData + 288 * 7, 288);
    Plant32(kCanvas + cv::kGlyphCount, 8);
    PlantString(kLayoutText, "\xC9");
    ClearBitmap();
    EXPECT_EQ(Call(TextLayoutLines_routine, {kBitmap, 20, 30, kLayoutText}, {0}).r0, 1u);
    ExpectScreen(Blank());
}

struct Placed {
    char ch;
    s32 x, y;
};

TEST_F(TextCanvasTest, LayoutDrawsAlignedLinesAsTheHostPicture) {
    // clang-format off
    const struct { std::string text; u32 align; s32 x, y; u32 lines; std::vector<Placed> glyphs; } cases[] = {
        {"AB\r\nI", 0, 5, 10, 3, {{'A', 5, 10}, {'B', 17, 10}, {'I', 5, 58}}},
        {"AB", 2, 99, 0, 1, {{'A', 117, 0}, {'B', 129, 0}}},
        {"AB", 1, 0, 100, 1, {{'A', 234, 100}, {'B', 246, 100}}},   // the right edge clips
        {"#A B", 7, 3, 30, 1, {{'A', 11, 30}, {'B', 29, 30}}},        // any other alignment is at x
        {"~27A", 0, 0, 0, 1, {{'~', 0, 0}, {'A', 9, 0}}},
        {"A[CR]B", 0, 0, 0, 2, {{'A', 0, 0}, {'B', 0, 24}}},
        {"A\n", 0, 0, 0, 1, {{'A', 0, 0}}},
        {"", 0, 0, 0, 0, {}},
        {std::string(23, 'A'), 2, 0, 0, 1, {}},                      // 276 wide: x = -10, clipped on the left
        {"Q", 0, 250, 168, 1, {{'Q', 250, 168}}},                    // an unknown character draws record 1
        {"B", 0, 250, 60, 1, {{'B', 250, 60}}},                      // past column 255: dropped, not wrapped
        {"AB", 0, 4, -2, 1, {{'A', 4, -2}, {'B', 16, -2}}},          // the glyphs' top ink on pixel row 0
        {"A", 0, 40, 171, 1, {{'A', 40, 171}}},                      // bottom ink on row 192: dropped
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ClearBitmap();
        PlantString(kLayoutText, c.text);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextLayoutLines_routine, {kBitmap, static_cast<u32>(c.x), static_cast<u32>(c.y), kLayoutText},
                       {c.align})
                      .r0,
                  c.lines);
        Screen want = Blank();
        for (const Placed& p : c.glyphs) Put(want, *Glyph(static_cast<u8>(p.ch)), p.x, p.y);
        if (c.glyphs.empty())
            for (s32 i = 0; i < static_cast<s32>(c.text.size()); i++) Put(want, *Glyph('A'), -10 + 12 * i, c.y);
        ExpectScreen(want);
        ExpectOnlyCanvasTiles(watch); // nothing lands before the canvas's tiles or after its 768
    }
}

TEST_F(TextCanvasTest, GlyphsAreAddedToThePixelsAlreadyOnTheCanvas) {
    // Pixels 4 to 7 of every tile row already set: the upper half of each row's word.
    ClearBitmap();
    for (u32 word = 0; word < 768 * 8; word++) Plant32(kBitmap + kTiles * 32 + 4 * word, 0x88880000);
    Screen want = Blank();
    for (u32 y = 0; y < 192; y++)
        for (u32 x = 4; x < 256; x += 8)
            for (u32 i = 0; i < 4; i++) want[y * 256 + x + i] = 8;
    PlantString(kLayoutText, "AB");
    Call(TextLayoutLines_routine, {kBitmap, 5, 10, kLayoutText}, {0});
    Put(want, *Glyph('A'), 5, 10);
    Put(want, *Glyph('B'), 17, 10);
    ExpectScreen(want);
}

TEST_F(TextCanvasTest, LayoutPositionsNearTheWordLimitsLandOffTheScreen) {
    // x + advance and y + row wrap to negative words: dropped, never wrapped onto the canvas.
    const std::pair<u32, u32> at[] = {{0x80000000, 10}, {0x7FFFFFFC, 10}, {0x7FFFFFF0, 100},
                                      {0, 0x7FFFFFF8},  {0, 0x80000000},  {0x7FFFFFFC, 0x7FFFFFF0}};
    for (auto [x, y] : at) {
        SCOPED_TRACE(testing::Message() << std::hex << x << "," << y);
        ClearBitmap();
        PlantString(kLayoutText, "AB[CR]A");
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextLayoutLines_routine, {kBitmap, x, y, kLayoutText}, {0}).r0, 2u);
        watch.ExpectUnchanged();
    }
}

TEST_F(TextCanvasTest, RuleTagDrawsTwoRowsOfWholeSteps) {
    PlantString(kLayoutText, "A[RULE:0:12]B");
    MemoryWatch watch = WatchMemory();
    Call(TextLayoutLines_routine, {kBitmap, 3, 40, kLayoutText}, {0});
    ExpectOnlyCanvasTiles(watch);
    Screen want = Blank();
    Put(want, *Glyph('A'), 3, 40);
    for (s32 row : {50, 51})
        for (s32 x = 17; x < 17 + 16; x++) want[row * 256 + x] |= 15; // from x + 2, two 8-pixel steps
    Put(want, *Glyph('B'), 27, 40);
    ExpectScreen(want);
}

TEST_F(TextCanvasTest, TheCanvasTileOffsetIsASignedHalfword) {
    // The picture of a glyph and a rule at the fixture's offset, then the same one through a bitmap
    // and an offset that put tile 0 elsewhere: past a byte, or a negative offset from a later bitmap.
    PlantString(kLayoutText, "A[RULE:0:12]B");
    Call(TextLayoutLines_routine, {kBitmap, 3, 40, kLayoutText}, {0});
    const std::vector<u8> picture = Bytes(kBitmap + kTiles * 32, 768 * 32);
    const struct {
        u32 bitmap;
        s32 offset;
    } cases[] = {{kBitmap, 0x104}, {kBitmap + 12 * 32, -8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        Fill(kBitmap, (0x104 + 768 + 8) * 32, 0);
        nds->ARM9Write16(kCanvas + cv::kTileOffset, static_cast<u16>(c.offset));
        MemoryWatch watch = WatchMemory();
        Call(TextLayoutLines_routine, {c.bitmap, 3, 40, kLayoutText}, {0});
        watch.ExpectChanges({{c.bitmap + static_cast<u32>(c.offset * 32), picture}});
    }
}

TEST_F(TextCanvasTest, OverlongLineStopsAtTheBuffer) {
    PlantString(kLayoutText, std::string(300, '#'));
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TextLayoutLines_routine, {kBitmap, 0, 0, kLayoutText}, {0}).r0, 2u);
    watch.ExpectUnchanged(); // the line buffer is the routine's stack
}

TEST_F(TextCanvasTest, CountLinesByIdSplitsAsTheLayout) {
    Plant32(0x020258B0, 0x02122000);
    Plant32(0x020258B4, 0x02124000);
    std::string text;
    Stub(TextLoadById_routine, [&text](u32* r) { WriteGuestString(r[0], text); });
    // A break matched on more than its first three bytes never steps past "[CR:": cut the text short
    // after a few matches, so such a count ends, and wrong.
    u32 matches = 0;
    Through(StrCompareN_routine.address, &StrCompareN, [this, &matches](u32* r) {
        if (++matches > 8) Put8(r[0], 0);
    });
    const struct {
        std::string text;
        u32 lines;
        std::vector<u32> breaks; // where a line ended on more text: the tag compared there
    } cases[] = {{"", 0, {}},
                 {"A", 1, {}},
                 {"A\r\nB", 3, {1, 2}},
                 {"A[CR]B", 2, {1}},
                 {"A\n", 1, {1}},
                 {"\n\n", 2, {0, 1}},
                 {"A[CR:2]B", 2, {1}},
                 // A line that fills the line buffer to its last byte, the frame's own end.
                 {std::string(300, 'A'), 2, {256}}};
    Put16(0x02122000 + 4, 0); // the scratch ring at its first buffer
    u32 ring = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        text = c.text;
        Log().clear();
        matches = 0;
        // Off its stack only the ring's step and the text in the ring's next buffer.
        const u32 buffer = 0x02124000 + 1024 * ring;
        ring = (ring + 1) % 8;
        std::vector<u8> bytes(c.text.begin(), c.text.end());
        bytes.push_back(0);
        EXPECT_EQ(CallChanging(TextCountLinesById_routine, {77}, {At16(0x02122000 + 4, ring), {buffer, bytes}}),
                  c.lines);
        ExpectCallsTo(TextLoadById_routine, {{buffer, 77}});
        std::vector<ArgList> compares;
        for (u32 at : c.breaks) compares.push_back({buffer + at, 0x02120F10, 3}); // (text, the break tag, length)
        ExpectCallsTo(StrCompareN_routine, compares);
    }
}

} // namespace
} // namespace text_test
