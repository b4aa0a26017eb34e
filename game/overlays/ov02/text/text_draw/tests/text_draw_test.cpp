// Characters and texts drawn for real into a rows canvas (the real glyph
// drawing behind the canvas's operations). The text font's glyphs are a single
// pixel at the cell's top-left, so each character shows as one pixel at its
// pen position; the glyph tests use solid glyphs and read back their box.
#include <gtest/gtest.h>

#include <set>

#include "game/overlays/ov02/text/character_canvas/tests/canvas_fixture.h"

namespace text_draw_test {
namespace {
using namespace ov02test;

using Points = std::set<std::pair<s32, s32>>;

class Ov2TextDrawTest : public Ov2CanvasTest {
protected:
    static constexpr u32 kGlyphs = kDotGlyphs, kWidths = kDotWidths, kTextCanvas = 0x02133600;
    static constexpr u32 kSide = 16; // characters: a 128 x 128 pixel canvas

    void SetUp() override {
        Ov2CanvasTest::SetUp();
        Canvas(kSide, kSide, 4, false, kSide);
        Fill(kArea, kSide * kSide * 32, 0);
        PlantDotFont(kFontRec);
        TextCanvas(0, 0);
    }
    void TextCanvas(s32 hs, s32 vs) {
        Plant32(kTextCanvas + kTextCanvasChars, kCanvas), Plant32(kTextCanvas + kTextCanvasFont, kFontRec);
        Plant32(kTextCanvas + kTextCanvasHSpace, static_cast<u32>(hs));
        Plant32(kTextCanvas + kTextCanvasVSpace, static_cast<u32>(vs));
    }
    static u32 Dir(s32 dx, s32 dy) { return (static_cast<u32>(dx) & 0xFF) | (static_cast<u32>(dy) & 0xFF) << 8; }
    static u32 S(s32 v) { return static_cast<u32>(v); }
    // Nothing but the canvas's characters changed (their pixels are checked by the test).
    void ExpectOnlyTheCanvas(MemoryWatch& watch) { watch.ExpectChanges({{kArea, Bytes(kArea, kSide * kSide * 32)}}); }
};

TEST_F(Ov2TextDrawTest, DrawCharPlacesTheGlyphByItsRotationKind) {
    // A solid glyph 1 of width 5 in a 12 x 12 cell, left offset 2; glyph 0's image is blank.
    PlantBytes(kGlyphs, {12, 12, 24, 0, 0, 0, 1, 0});
    Fill(kGlyphs + 8, 24, 0);
    Fill(kGlyphs + 8 + 24, 24, 0xFF);
    PlantBytes(kWidths + 8 + 3, {2, 5, 0xF9}); // glyph 1: advance -7
    struct Case {
        u8 kind;
        s32 x, y;
        u16 imageBytes = 24;
        s8 left = 2;
    };
    const s32 pen = 40;
    // The last rows: images past 32 KiB (the size is unsigned), a left offset of -2 (signed).
    const Case cases[] = {{0, pen + 2, pen},
                          {7, pen + 2, pen},
                          {1, pen - 12, pen + 2},
                          {2, pen - 12, pen + 2},
                          {3, pen - 7, pen - 12},
                          {4, pen - 7, pen - 12},
                          {5, pen, pen - 14},
                          {6, pen, pen - 14},
                          {8, pen, pen},
                          {0xFF, pen, pen},
                          {0, pen + 2, pen, 0x8018},
                          {0, pen - 2, pen, 24, -2},
                          {1, pen - 12, pen - 2, 24, -2},
                          {3, pen - 3, pen - 12, 24, -2},
                          {5, pen, pen - 10, 24, -2}};
    for (const Case& c : cases) {
        Fill(kArea, kSide * kSide * 32, 0);
        nds->ARM9Write8(kGlyphs + kGlyphRotation, c.kind);
        nds->ARM9Write8(kWidths + 8 + 3, static_cast<u8>(c.left));
        nds->ARM9Write16(kGlyphs + kGlyphImageBytes, c.imageBytes);
        Fill(kGlyphs + 8 + c.imageBytes, 24, 0xFF);
        MemoryWatch canvas = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(Ov2DrawChar_routine, {kCanvas, kFontRec, S(pen), S(pen)}, {2, 'B'}).r0), -7);
        ExpectOnlyTheCanvas(canvas);
        Points box;
        for (s32 y = c.y; y < c.y + 12; y++)
            for (s32 x = c.x; x < c.x + 5; x++) box.insert({x, y});
        EXPECT_EQ(Drawn(), box) << "kind " << int(c.kind);
        EXPECT_EQ(Pixel(S(c.x), S(c.y)), 2u) << "the colour";
    }
}

TEST_F(Ov2TextDrawTest, DrawCharOfAnUnknownCodeDrawsTheAlternateGlyph) {
    MemoryWatch canvas = WatchMemory();
    EXPECT_EQ(Call(Ov2DrawChar_routine, {kCanvas, kFontRec, 20, 30}, {1, '!'}).r0, 9u) << "glyph 3's advance";
    ExpectOnlyTheCanvas(canvas);
    EXPECT_EQ(Drawn(), (Points{{20, 30}}));
    // An alternate glyph past 32 Ki (the index is unsigned): its own image, with the font's
    // default widths (no width block holds it).
    constexpr u32 kHigh = 0x8001;
    nds->ARM9Write16(kDotInfo + kInfoAltGlyph, kHigh);
    PlantBytes(kDotInfo + kInfoDefaultWidths, {1, 1, 11});
    Fill(kGlyphs + kGlyphImages + 8 * kHigh, 8, 0), Put8(kGlyphs + kGlyphImages + 8 * kHigh, 0x80);
    Fill(kArea, kSide * kSide * 32, 0);
    MemoryWatch high = WatchMemory();
    EXPECT_EQ(Call(Ov2DrawChar_routine, {kCanvas, kFontRec, 20, 30}, {1, '!'}).r0, 11u) << "the default advance";
    ExpectOnlyTheCanvas(high);
    EXPECT_EQ(Drawn(), (Points{{21, 30}})) << "the default left offset";
    // A code past 0x7FFF is read unsigned: a map of 0x8141 alone knows it, so glyph 0 (advance 5)
    // is drawn, not the alternate.
    PlantBytes(kDotMap, {0x41, 0x81, 0x41, 0x81});
    Fill(kArea, kSide * kSide * 32, 0);
    EXPECT_EQ(Call(Ov2DrawChar_routine, {kCanvas, kFontRec, 20, 30}, {1, 0x8141}).r0, 5u);
    EXPECT_EQ(Drawn(), (Points{{20, 30}}));
}

TEST_F(Ov2TextDrawTest, TextLineInEveryDirection) {
    struct Case {
        s32 dx, dy, hs;
        Points pens;
    };
    // "ABC": advances 5, 7, -2.
    const Case cases[] = {
        {1, 0, 0, {{60, 60}, {65, 60}, {72, 60}}},
        {1, 0, 2, {{60, 60}, {67, 60}, {76, 60}}},
        {0, 1, 1, {{60, 60}, {60, 66}, {60, 74}}},
        {-1, 0, 0, {{60, 60}, {55, 60}, {48, 60}}},
        {0, -1, 0, {{60, 60}, {60, 55}, {60, 48}}},
        {1, 0, -1, {{60, 60}, {64, 60}, {70, 60}}}, // a negative spacing, whole: one pixel tighter
    };
    for (const Case& c : cases) {
        Fill(kArea, kSide * kSide * 32, 0);
        TextCanvas(c.hs, 0);
        Text({'A', 'B', 'C', 0});
        Plant32(kOut, 0xCCCCCCCC);
        MemoryWatch watch = WatchMemory();
        Call(Ov2DrawTextLine_routine, {kTextCanvas, 60, 60, 1}, {kText, kOut, Dir(c.dx, c.dy)});
        // The canvas's characters and the end word (0: the string ended), nothing else.
        watch.ExpectChanges({{kArea, Bytes(kArea, kSide * kSide * 32)}, At32(kOut, 0)});
        EXPECT_EQ(Drawn(), c.pens) << c.dx << "," << c.dy;
    }
    // Backwards: "CA" with advance -2 draws A left of C.
    Fill(kArea, kSide * kSide * 32, 0);
    TextCanvas(0, 0);
    Text({'C', 'A', 0});
    Call(Ov2DrawTextLine_routine, {kTextCanvas, 60, 60, 1}, {kText, 0, Dir(1, 0)});
    EXPECT_EQ(Drawn(), (Points{{60, 60}, {58, 60}}));
}

TEST_F(Ov2TextDrawTest, TextLineStopsAtTheLineFeed) {
    Text({'A', 'B', 10, 'C', 0});
    Plant32(kOut, 0xCCCCCCCC);
    MemoryWatch watch = WatchMemory();
    Call(Ov2DrawTextLine_routine, {kTextCanvas, 10, 10, 1}, {kText, kOut, Dir(1, 0)});
    // The end word names the character after the line feed.
    watch.ExpectChanges({{kArea, Bytes(kArea, kSide * kSide * 32)}, At32(kOut, kText + 6)});
    EXPECT_EQ(Drawn(), (Points{{10, 10}, {15, 10}}));
    Text({0});
    Plant32(kOut, 0xCCCCCCCC);
    MemoryWatch empty = WatchMemory();
    Call(Ov2DrawTextLine_routine, {kTextCanvas, 10, 10, 1}, {kText, kOut, Dir(1, 0)});
    empty.ExpectChanges({At32(kOut, 0)}); // the empty string: nothing drawn
}

// "AD" measures 5 + 9 = 14 (hs 0), "B" 7, "C" -2; line height 10 + vs.
TEST_F(Ov2TextDrawTest, TextLinesAlignEachLine) {
    struct Case {
        u32 flags;
        s32 width, dx, dy, vs;
        Points pens;
        s8 feed = 10; // the font's line feed
        s32 hs = 0;
    };
    const Case cases[] = {
        {0, 100, 1, 0, 2, {{10, 10}, {15, 10}, {10, 22}, {10, 34}}},
        {kTextLineCentre, 100, 1, 0, 0, {{53, 10}, {58, 10}, {56, 20}, {60, 30}}}, // 50 - 7, 50 - 4, 50 - 0
        {kTextLineRight, 100, 1, 0, 0, {{96, 10}, {101, 10}, {103, 20}, {112, 30}}},
        {kTextLineRight | kTextLineCentre, 100, 1, 0, 0, {{96, 10}, {101, 10}, {103, 20}, {112, 30}}},
        {kTextLineCentre, 21, 1, 0, 0, {{14, 10}, {19, 10}, {17, 20}, {21, 30}}}, // half of 21 is 11
        {0, 100, 0, 1, 0, {{100, 10}, {100, 15}, {90, 10}, {80, 10}}},            // lines move left
        {kTextLineCentre, 40, 0, 1, 0, {{100, 23}, {100, 28}, {90, 26}, {80, 30}}},
        {0, 100, 1, 0, 14, {{10, 10}, {15, 10}, {10, 20}, {10, 30}}, -4}, // the line feed is signed
        {0, 100, 1, 0, -3, {{10, 10}, {15, 10}, {10, 17}, {10, 24}}},     // so is the spacing, whole
        // Spacing -1: "AD" measures 4 + 8 + 1 = 13, "B" 7, "C" -3 (no spacing taken off).
        {kTextLineRight, 100, 1, 0, 0, {{97, 10}, {101, 10}, {103, 20}, {113, 30}}, 10, -1},
    };
    for (const Case& c : cases) {
        Fill(kArea, kSide * kSide * 32, 0);
        TextCanvas(c.hs, c.vs);
        nds->ARM9Write8(kDotInfo + kInfoLineFeed, static_cast<u8>(c.feed));
        Text({'A', 'D', 10, 'B', 10, 'C', 0});
        const s32 x = c.dx != 0 ? 10 : 100;
        MemoryWatch canvas = WatchMemory();
        Call(Ov2DrawTextLines_routine, {kTextCanvas, S(x), 10, S(c.width)}, {1, c.flags, kText, Dir(c.dx, c.dy)});
        ExpectOnlyTheCanvas(canvas);
        EXPECT_EQ(Drawn(), c.pens) << std::hex << c.flags << " " << std::dec << c.width << " " << c.dx << "," << c.dy;
    }
    Fill(kArea, kSide * kSide * 32, 0);
    MemoryWatch canvas = WatchMemory();
    Call(Ov2DrawTextLines_routine, {kTextCanvas, 10, 10, 100}, {1, 0, 0, Dir(1, 0)});
    ExpectOnlyTheCanvas(canvas);
    EXPECT_TRUE(Drawn().empty()) << "a null string";
}

// "AD\nB" is 14 x 20 (line feed 10, vs 0).
TEST_F(Ov2TextDrawTest, TextPlacedByItsOrigin) {
    struct Case {
        u32 flags;
        s32 dx, dy;
        Points pens;
        s32 hs = 0, vs = 0;
    };
    const Case cases[] = {
        {0, 1, 0, {{60, 60}, {65, 60}, {60, 70}}},
        // Spacings -1 and -2, whole words: 13 x 18 (8 x 2 + 2), lines 8 apart.
        {kTextOriginCentre | kTextOriginMiddle, 1, 0, {{54, 51}, {58, 51}, {54, 59}}, -1, -2},
        {kTextOriginCentre | kTextOriginMiddle, 1, 0, {{53, 50}, {58, 50}, {53, 60}}},
        {kTextOriginRight | kTextOriginBottom, 1, 0, {{46, 40}, {51, 40}, {46, 50}}},
        {kTextOriginRight | kTextOriginCentre | kTextOriginBottom | kTextOriginMiddle,
         1,
         0,
         {{53, 50}, {58, 50}, {53, 60}}},
        {kTextOriginCentre | kTextLineRight, 1, 0, {{53, 60}, {58, 60}, {60, 70}}}, // B right-aligned in 14
        {kTextOriginCentre | kTextOriginMiddle, 0, 1, {{70, 53}, {70, 58}, {60, 53}}},
    };
    for (const Case& c : cases) {
        Fill(kArea, kSide * kSide * 32, 0);
        TextCanvas(c.hs, c.vs);
        Text({'A', 'D', 10, 'B', 0});
        MemoryWatch canvas = WatchMemory();
        Call(Ov2DrawText_routine, {kTextCanvas, 60, 60, 1}, {c.flags, kText, Dir(c.dx, c.dy)});
        ExpectOnlyTheCanvas(canvas);
        EXPECT_EQ(Drawn(), c.pens) << std::hex << c.flags << " " << std::dec << c.dx << "," << c.dy;
    }
}

TEST_F(Ov2TextDrawTest, TextAlignedInARectangle) {
    struct Case {
        u32 flags;
        s32 rh, dx, dy;
        Points pens;
        s32 vs = 0;
    };
    // "AD\nB": height 20 (line feed 10).
    const Case cases[] = {
        {0, 50, 1, 0, {{10, 10}, {15, 10}, {10, 20}}},
        {kTextRectBottom, 50, 1, 0, {{10, 40}, {15, 40}, {10, 50}}},
        {kTextRectMiddle, 51, 1, 0, {{10, 26}, {15, 26}, {10, 36}}}, // 26 - 10
        {kTextRectMiddle | kTextRectBottom, 50, 1, 0, {{10, 40}, {15, 40}, {10, 50}}},
        {kTextRectMiddle | kTextLineCentre, 50, 1, 0, {{53, 25}, {58, 25}, {56, 35}}}, // rect width 100
        {kTextRectBottom, 50, 0, 1, {{80, 10}, {80, 15}, {70, 10}}},                   // moves the text left
        {kTextRectBottom, 50, 1, 0, {{10, 42}, {15, 42}, {10, 50}}, -2}, // spacing -2, whole: 8 x 2 + 2 high
    };
    // The height counted as it is; its result is r0 alone, so its scratch registers come back spoilt:
    // the width handed on is the rectangle's, not what the count leaves behind.
    MarkPassThrough(Ov2TextHeight_routine.address);
    Spy(Ov2TextHeight_routine.address, [](u32* r) { RunRealSpoilt(r, &Ov2TextHeight); });
    for (const Case& c : cases) {
        Fill(kArea, kSide * kSide * 32, 0);
        TextCanvas(0, c.vs);
        Text({'A', 'D', 10, 'B', 0});
        const s32 x = c.dx != 0 ? 10 : 110;
        ForgetCalls();
        MemoryWatch canvas = WatchMemory();
        Call(Ov2DrawTextInRect_routine, {kTextCanvas, S(x), 10, 100}, {S(c.rh), 1, c.flags, kText, Dir(c.dx, c.dy)});
        ExpectOnlyTheCanvas(canvas);
        EXPECT_EQ(Drawn(), c.pens) << std::hex << c.flags;
        std::vector<ArgList> heights; // (font, vertical spacing, text): only to align below the top
        if ((c.flags & (kTextRectMiddle | kTextRectBottom)) != 0) heights.push_back({kFontRec, S(c.vs), kText});
        ExpectCallsTo(Ov2TextHeight_routine, heights);
    }
}

} // namespace
} // namespace text_draw_test
