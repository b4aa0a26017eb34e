// Glyph lookup and drawing, the small font, the colour letters and the
// content routines, on a window of planted tiles read back pixel by pixel.
#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace glyphs_test {
namespace {

constexpr u32 kSlots = 0x02140000, kContent = 0x02148000, kFontState = 0x02150000, kFontTable = 0x02150100;
constexpr u32 kFont = 0x02151000, kSmall = 0x02158000, kNotFound = 0x0215F000;
constexpr u32 kGuard = 0xAB;

class TextGlyphsTest : public Text2Test {
protected:
    u32 tilesW = 3, tilesH = 4; // the window: 24 x 32 pixels
    std::vector<u32> codes;     // the large font's codes, ascending

    void SetUp() override {
        Text2Test::SetUp();
        Plant32(0x02027620, kSlots + 0x10); // the content word, in slot 0
        Plant32(kSlots + 0x10 + 2 * kSlotSize, kContent);
        Plant32(0x02027644, kSlots);
        Window(3, 4);
        Fake<WindowGetPixelSize_routine.address>([this](u32* r) {
            EXPECT_EQ(r[0], 2u);
            EXPECT_EQ(r[1], r[13]) << "the size goes to the drawing routine's frame, at its SP";
            RecompWrite32(r[1], 8 * tilesW);
            RecompWrite32(r[1] + 4, 8 * tilesH);
            return r[0];
        });
        for (u32 pool : {0x02025D3Cu, 0x02026590u, 0x020265A4u, 0x02026B14u, 0x02026C64u, 0x02026E38u})
            Plant32(pool, kFontState);
        Plant32(0x02025D40, kFontTable);
        Plant32(0x02025D48, kFontTable + 16);
        Plant32(0x02026B18, kFontTable + 8);
        Plant32(0x02025D4C, kNotFound);
        Plant32(0x02025D44, 0xF900);
        Plant32(kFontTable + 0, kFont + 4);
        Plant32(kFontTable + 8, 11);
        Plant32(kFontTable + 16, kFont);
        Put8(kFontState + kFontShadow, 1);
        Plant32(kFontState + kFontMode, 0);
        Plant32(kFontState + kFontSmall, kSmall);
        for (u32 c = 0x21; c < 0x200; c += 3) codes.push_back(c);
        Plant32(kFont, static_cast<u32>(codes.size()));
        for (u32 i = 0; i < codes.size(); i++) {
            Put16(kFont + 4 + kGlyphSize * i, codes[i]);
            Put8(kFont + 4 + kGlyphSize * i + kGlyphAdvance, 5 + i % 8);
        }
        Put16(kNotFound, 0xFFFF);
        Put8(kNotFound + kGlyphAdvance, 9);
    }
    void Window(u32 w, u32 h) {
        tilesW = w;
        tilesH = h;
        Put8(kSlots + 2 * kSlotSize + kSlotWidth, w);
        Put8(kSlots + 2 * kSlotSize + kSlotHeight, h);
        Fill(kContent, w * h * 64 + 64, 0);
        Fill(kContent + w * h * 64, 64, kGuard);
    }
    // The pixel at (x, y): tiles of 8 x 8 bytes, row by row.
    u32 PixelAt(u32 x, u32 y) { return kContent + ((x / 8) + (y / 8) * tilesW) * 64 + (y % 8) * 8 + x % 8; }
    u32 Pixel(u32 x, u32 y) { return Peek8(PixelAt(x, y)); }
    // The window as rows of characters: '.' transparent, '#' colour 5, 's' shadow, '?' other.
    std::vector<std::string> Picture(u32 rows) {
        std::vector<std::string> out;
        for (u32 y = 0; y < rows; y++) {
            std::string line;
            for (u32 x = 0; x < 8 * tilesW; x++) {
                const u32 p = Pixel(x, y);
                line.push_back(p == 0 ? '.' : p == 5 ? '#' : p == kShadowColour ? 's' : '?');
            }
            out.push_back(line);
        }
        return out;
    }
    // A glyph at record index i with the given rows (bit 0 leftmost).
    void Glyph(u32 i, std::vector<u32> rows, bool shadow) {
        const u32 g = kFont + 4 + kGlyphSize * i;
        Put8(g + kGlyphFlags, shadow ? kGlyphShadowFlag : 0);
        for (u32 row = 0; row < 12; row++) Put16(g + kGlyphRows + 2 * row, row < rows.size() ? rows[row] : 0);
    }
    // A drawing call whose only stores are the window's pixels (the pictures check
    // those); returns r0.
    u32 Drawn(const fen::Routine& routine, const std::vector<u32>& args, const std::vector<u32>& stack = {}) {
        MemoryWatch watch = WatchMemory();
        const u32 r0 = CallWith(routine.address, args, stack).r0;
        const u32 end = kContent + tilesW * tilesH * 64;
        std::vector<ChangedBytes> pixels;
        for (const ChangedBytes& c : watch.Changes())
            for (u32 i = 0; i < c.bytes.size(); i++)
                if (c.address + i >= kContent && c.address + i < end)
                    pixels.push_back(At8(c.address + i, c.bytes[i]));
        watch.ExpectChanges(pixels);
        return r0;
    }
    u32 Draw(s32 x, s32 y, u32 code = 0x21) {
        return Drawn(TextGlyphDraw_routine, {2, static_cast<u32>(x), static_cast<u32>(y), code}, {5});
    }
};

TEST_F(TextGlyphsTest, GlyphFindSearchesTheFontAndIndexesTheDirectRange) {
    MemoryWatch watch = WatchMemory();
    for (u32 code = 0; code < 0x210; code++) {
        u32 expected = kNotFound;
        for (u32 i = 0; i < codes.size(); i++)
            if (codes[i] == code) expected = kFont + 4 + kGlyphSize * i;
        ASSERT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {code}).r0, expected) << std::hex << code;
    }
    EXPECT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {0xF820}).r0, kFont + 4);
    EXPECT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {0xF8FF}).r0, kFont + 4 + kGlyphSize * (0xFF - 32));
    EXPECT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {0xF821}).r0, kFont + 4 + kGlyphSize);
    EXPECT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {0xF900}).r0, kNotFound); // the range's end is exclusive
    // The range starts at 0xF800 itself, whose low byte below 32 indexes before the first record.
    EXPECT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {0xF800}).r0, kFont + 4 - 32 * kGlyphSize);
    EXPECT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {0xF7FF}).r0, kNotFound);
    Plant32(kFontState + kFontMode, 2); // no large font selected
    EXPECT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {0x21}).r0, kNotFound);
    watch.ExpectChanges({At32(kFontState + kFontMode, 2)});

    // Two-byte codes past 0x7FFF below the direct range: searched and matched as halfwords.
    Plant32(kFontState + kFontMode, 0);
    for (u32 c : {0x8140u, 0x82A0u, 0xE000u}) codes.push_back(c);
    Plant32(kFont, static_cast<u32>(codes.size()));
    for (u32 i = codes.size() - 3; i < codes.size(); i++) Put16(kFont + 4 + kGlyphSize * i, codes[i]);
    for (u32 i = codes.size() - 3; i < codes.size(); i++)
        EXPECT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {codes[i]}).r0, kFont + 4 + kGlyphSize * i)
            << std::hex << codes[i];
    EXPECT_EQ(Call(TextGlyphFind_at_02025C7C_routine, {0x8141}).r0, kNotFound);
}

TEST_F(TextGlyphsTest, ColourLetters) {
    struct Case {
        u32 letter, index;
    } cases[] = {{'A', 38}, {'D', 23}, {'H', 44}, {'O', 46}, {'Z', 40}, {'[', 23},   {'a', 23},
                 {'j', 33}, {'r', 21}, {'s', 23}, {'@', 23}, {0, 23},   {0x141, 23}, {0xFFFFFFFF, 23}};
    for (const Case& c : cases)
        EXPECT_EQ(CallChanging(TextColourFromLetter_routine, {c.letter}, {}), c.index) << c.letter;
}

TEST_F(TextGlyphsTest, GlyphWithoutShadowWritesOnlySetBits) {
    Glyph(0, {0x001, 0x802, 0xF004}, false); // bits past the 12 columns are no pixels
    Fill(PixelAt(2, 1), 1, 7);
    EXPECT_EQ(Draw(1, 1), 5u);
    EXPECT_EQ(Picture(5), (std::vector<std::string>{
                              "........................",
                              ".#?.....................",
                              "..#.........#...........",
                              "...#....................",
                              "........................",
                          }));
}

TEST_F(TextGlyphsTest, ShadowFallsRightAndBelowWithoutCoveringPixels) {
    Glyph(0, {0x001, 0x000, 0x800}, true);
    Put8(PixelAt(1, 1), 7); // an existing pixel stays
    EXPECT_EQ(Draw(0, 0), 5u) << "the advance is a byte: the shadow flag sits beside it";
    EXPECT_EQ(Picture(5), (std::vector<std::string>{
                              "#s......................",
                              "s?......................",
                              "...........#s...........",
                              "...........s............",
                              "........................",
                          }));
}

TEST_F(TextGlyphsTest, ClippedTopCastsTheHiddenRowsShadow) {
    Glyph(0, {0x000, 0x000, 0x001, 0x020}, true);
    Draw(0, -3);
    EXPECT_EQ(Picture(3), (std::vector<std::string>{
                              "s....#s.................",
                              ".....s..................",
                              "........................",
                          }));
}

TEST_F(TextGlyphsTest, ShadowRowUnderTheGlyphOnlyWellAboveTheBottom) {
    std::vector<u32> rows(11, 0);
    rows[10] = 0x1101; // bit 12 is past the glyph: no pixel, no shadow under it
    Glyph(0, rows, true);
    Draw(0, 0); // rows end at 11; 11 + 11 < 32: the row under the glyph is shaded
    EXPECT_EQ(Pixel(0, 10), 5u);
    EXPECT_EQ(Pixel(0, 11), kShadowColour);
    EXPECT_EQ(Pixel(8, 10), 5u);
    EXPECT_EQ(Pixel(8, 11), kShadowColour); // from the last row's upper byte too
    EXPECT_EQ(Pixel(12, 10), 0u);
    EXPECT_EQ(Pixel(12, 11), 0u);
    Fill(kContent, 3 * 4 * 64, 0);
    Draw(0, 10); // 21 + 11 reaches the bottom: no shadow row
    EXPECT_EQ(Pixel(0, 20), 5u);
    EXPECT_EQ(Pixel(0, 21), 0u);
    Fill(kContent, 3 * 4 * 64, 0);
    Draw(0, 24); // the glyph is cut at the bottom edge
    EXPECT_EQ(Pixel(0, 31), 0u);
    EXPECT_EQ(Bytes(kContent + 3 * 4 * 64, 64), std::vector<u8>(64, kGuard));
}

TEST_F(TextGlyphsTest, GlyphIsClippedAtTheRightEdge) {
    Glyph(0, std::vector<u32>(11, 0xFFF), true);
    Draw(16, 24);
    for (u32 y = 24; y < 32; y++) {
        for (u32 x = 16; x < 24; x++) EXPECT_EQ(Pixel(x, y), 5u) << x << "," << y;
    }
    EXPECT_EQ(Bytes(kContent + 3 * 4 * 64, 64), std::vector<u8>(64, kGuard));
    // Nothing wrapped into the first column of the window.
    for (u32 y = 24; y < 32; y++) EXPECT_EQ(Pixel(0, y), 0u);
}

TEST_F(TextGlyphsTest, SmallGlyphsAreMovedInsideAndMapped) {
    // Entries: width byte i (so a width query shows the index), height 2, pixels at
    // 0x400 + 16 i with values 1, 2, 3 ... ; entry 100 has no pixels.
    for (u32 i = 0; i < 120; i++) {
        Put8(kSmall + 4 * i, i);
        Put8(kSmall + 4 * i + 1, 2);
        Put16(kSmall + 4 * i + 2, i == 100 ? 0xFFFF : 0x400 + 16 * i);
    }
    Put8(kSmall + 4 * 6, 6); // index 6: six wide
    for (u32 p = 0; p < 12; p++) Put8(kSmall + 0x400 + 16 * 6 + p, p + 1);
    Plant32(kFontState + kFontMode, 2);
    // Drawn at x = W - 2: moved to W - 6, whole.
    EXPECT_EQ(Drawn(TextSmallGlyphDraw_routine, {2, 22, 4, 6}), 6u);
    for (u32 p = 0; p < 12; p++) EXPECT_EQ(Pixel(18 + p % 6, 4 + p / 6), p + 1);
    // A hidden top row is skipped, its pixels too.
    Fill(kContent, 3 * 4 * 64, 0);
    Drawn(TextSmallGlyphDraw_routine, {2, static_cast<u32>(-3), static_cast<u32>(-1), 6});
    for (u32 x = 0; x < 6; x++) EXPECT_EQ(Pixel(x, 0), 7 + x);
    EXPECT_EQ(Pixel(0, 1), 0u);
    EXPECT_EQ(Drawn(TextSmallGlyphDraw_routine, {2, 0, 0, 100}), 0u);
    // Offset 0 is a block, not a missing one: the table's own first bytes, drawn.
    Put8(kSmall + 4 * 101, 2), Put8(kSmall + 4 * 101 + 1, 1), Put16(kSmall + 4 * 101 + 2, 0);
    Fill(kContent, 3 * 4 * 64, 0);
    Put8(PixelAt(3, 5), 0x77); // its first pixel, 0, is written all the same
    EXPECT_EQ(Drawn(TextSmallGlyphDraw_routine, {2, 3, 5, 101}), 2u);
    EXPECT_EQ((std::vector<u32>{Pixel(3, 5), Pixel(4, 5)}), (std::vector<u32>{0, 2}));
    EXPECT_EQ(Drawn(TextSmallGlyphDraw_routine, {2, 0, static_cast<u32>(-3), 6}), 6u); // wholly above
    // A glyph 160 rows tall (an unsigned height byte) from the top row: cut at the window's 32 rows.
    Put8(kSmall + 4 * 6 + 1, 0xA0);
    for (u32 p = 0; p < 6 * 0xA0; p++) Put8(kSmall + 0x400 + 16 * 6 + p, 1 + p % 15);
    Fill(kContent, 3 * 4 * 64, 0);
    EXPECT_EQ(Drawn(TextSmallGlyphDraw_routine, {2, 0, 0, 6}), 6u); // nothing past the window, by Drawn
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 6; x++) ASSERT_EQ(Pixel(x, y), 1 + (6 * y + x) % 15) << x << "," << y;
    Put8(kSmall + 4 * 6 + 1, 2);
    for (u32 p = 0; p < 12; p++) Put8(kSmall + 0x400 + 16 * 6 + p, p + 1);

    // clang-format off
    struct MapCase {
        u32 mode, c, index;
    } maps[] = {
        {2, 'A', 1},  {2, 'Z', 26},  {3, 'A', 81},  {3, 'Z', 106}, {2, 'a', 33},  {2, 'z', 58},  {2, 0xC1, 61},
        {2, 0xE9, 59}, {2, 0xEB, 60}, {2, '"', 62},  {2, '&', 0},   {2, '\'', 30}, {2, ',', 28},  {2, '-', 29},
        {2, '.', 27},  {2, ' ', 6},   {2, '5', 6},   {3, '@', 80},  {3, '&', 113}, {3, 'k', 108}, {3, 'm', 109},
        {3, 'n', 110}, {3, 'o', 107}, {3, 0xE9, 111}, {3, 'l', 8},  {3, 'a', 8},   {3, ' ', 8},
    };
    // clang-format on
    for (const MapCase& m : maps) {
        Plant32(kFontState + kFontMode, m.mode);
        EXPECT_EQ(Drawn(TextSmallGlyphMap_routine, {2, 0, 0, m.c}, {0}), m.index) << m.mode << " " << m.c;
    }
    // Unmapped characters leave the content alone; drawing goes through the block.
    Fill(kContent, 3 * 4 * 64, 0);
    Plant32(kFontState + kFontMode, 2);
    EXPECT_EQ(Drawn(TextSmallGlyphMap_routine, {2, 0, 0, ' '}, {1}), 6u);
    EXPECT_EQ(Bytes(kContent, 3 * 4 * 64), std::vector<u8>(3 * 4 * 64, 0));
    EXPECT_EQ(Drawn(TextGlyphDraw_routine, {2, 0, 0, 'F'}, {5}), 6u); // 'F' is index 6
    EXPECT_EQ(Pixel(0, 0), 1u);
}

TEST_F(TextGlyphsTest, CoordinatesNearTheWordLimitsWrapAsOnTheConsole) {
    // Sums of a coordinate and a size wrap to negative words and compare signed:
    // such a draw lands outside the window and never wraps into it. A fill whose
    // rows end below the window stops there rather than stepping over 2^31 rows.
    Glyph(0, std::vector<u32>(11, 0xFFF), true);
    Put8(kSmall + 4 * 6, 6); // small entry 6: 6 x 2, pixels 1 to 12
    Put8(kSmall + 4 * 6 + 1, 2);
    Put16(kSmall + 4 * 6 + 2, 0x400);
    for (u32 p = 0; p < 12; p++) Put8(kSmall + 0x400 + p, p + 1);
    enum Draw { kLarge, kSmallDraw, kFill };
    // clang-format off
    const struct Case {
        Draw draw;
        u32 x, y, w, h;      // w and h for the fill only
        s32 atX, atY, cols, rows; // where pixels are expected; cols 0 for none
    } cases[] = {
        {kLarge, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0, 0},
        {kLarge, 0x7FFFFFF8, 0, 0, 0, 0, 0, 0, 0},  // the columns wrap past the limit
        {kLarge, 0x80000000, 0, 0, 0, 0, 0, 0, 0},
        {kLarge, 0, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0},
        {kLarge, 0, 0x7FFFFFF8, 0, 0, 0, 0, 0, 0},  // y + rows wraps: no clip at the bottom
        {kLarge, 0, 0x80000000, 0, 0, 0, 0, 0, 0},  // 2^31 hidden rows
        {kLarge, 0, 0x80000001, 0, 0, 0, 0, 0, 0},
        {kSmallDraw, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0, 0},  // x + w wraps: no move inside
        {kSmallDraw, 0x7FFFFFF0, 4, 0, 0, 18, 4, 6, 2}, // far right: moved inside
        {kSmallDraw, 0x80000000, 4, 0, 0, 0, 4, 6, 2},  // far left: drawn at 0
        {kSmallDraw, 0, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0},
        {kSmallDraw, 0, 0x7FFFFFF0, 0, 0, 0, 0, 0, 0},
        {kSmallDraw, 0, 0x80000000, 0, 0, 0, 0, 0, 0},
        {kSmallDraw, 4, 30, 0, 0, 4, 30, 6, 2},         // the last two rows: whole
        {kSmallDraw, 4, 31, 0, 0, 4, 31, 6, 1},         // cut at the bottom edge
        {kSmallDraw, 4, 32, 0, 0, 0, 0, 0, 0},          // starting on the edge: no row
        {kFill, 0x7FFFFFFF, 0, 4, 4, 0, 0, 0, 0},
        {kFill, 0x7FFFFFF0, 0, 4, 4, 0, 0, 0, 0},
        {kFill, 0x80000000, 0, 0x80000002, 2, 0, 0, 3, 2},
        {kFill, 0, 0x7FFFFFFF, 3, 4, 0, 0, 0, 0},
        {kFill, 0, 0x80000000, 3, 0x80000002, 0, 0, 4, 2},
        {kFill, 0, 0x80000000, 3, 0x7FFFFFFF, 0, 0, 0, 0},
        {kFill, 0, 0x80000000, 0, 0xFFFFFFFF, 0, 0, 1, 32}, // ends at 0x7FFFFFFF
        {kFill, 20, 0, 1, 0x7FFFFFFF, 20, 0, 2, 32},
        {kFill, 3, 5, 4, 3, 3, 5, 5, 3},                    // inside: the rows above stay
        {kFill, 0xFFFFFFFC, 0, 4, 2, 0, 0, 1, 2},           // from the left, ending on column 0: that column
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.draw << " " << std::hex << c.x << "," << c.y << " " << c.w << "x"
                                        << c.h);
        Fill(kContent, 3 * 4 * 64, 0);
        if (c.draw == kLarge) {
            Plant32(kFontState + kFontMode, 0);
            Drawn(TextGlyphDraw_routine, {2, c.x, c.y, 0x21}, {5});
        } else if (c.draw == kSmallDraw) {
            Plant32(kFontState + kFontMode, 2);
            EXPECT_EQ(Drawn(TextSmallGlyphDraw_routine, {2, c.x, c.y, 6}), 6u);
        } else {
            Drawn(TextFillRectTransparent_routine, {2, c.x, c.y, c.w}, {c.h, 4});
        }
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 24; x++) {
                const s32 dx = x - c.atX, dy = y - c.atY;
                const bool set = dx >= 0 && dx < c.cols && dy >= 0 && dy < c.rows;
                const u32 want = !set ? 0 : c.draw == kSmallDraw ? static_cast<u32>(dy * 6 + dx + 1) : 4;
                ASSERT_EQ(Pixel(x, y), want) << x << "," << y;
            }
        EXPECT_EQ(Bytes(kContent + 3 * 4 * 64, 64), std::vector<u8>(64, kGuard));
    }
}

TEST_F(TextGlyphsTest, WidthsAndCentredDraw) {
    Plant32(kFontState + kFontMode, 0);
    EXPECT_EQ(CallChanging(TextGlyphWidth_routine, {codes[3]}, {}), 5u + 3);
    EXPECT_NE(CallChanging(TextGlyphWidth_routine, {0x7F}, {}), 0u);
    // From mode 2 the small font's map measures: a space is 6 wide, in the capitals' mode 8.
    Plant32(kFontState + kFontMode, 2);
    EXPECT_EQ(CallChanging(TextGlyphWidth_routine, {' '}, {}), 6u);
    Plant32(kFontState + kFontMode, 3);
    EXPECT_EQ(CallChanging(TextGlyphWidth_routine, {'l'}, {}), 8u);
    Put8(kSmall + 4 * 9, 4);
    EXPECT_EQ(CallChanging(TextSmallGlyphWidth_routine, {9}, {}), 4u);

    Plant32(kFontState + kFontMode, 0);
    Fake<TextGlyphDraw_routine.address>([](u32* r) { return r[1] * 1000 + fen::StackArg(0); });
    // codes[2] advances 7, codes[7] 12: moved right by (12 - 7) / 2 = 2, then not at all.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TextDrawInWindow_routine, {2, 10, 3, codes[2]}, {'A'}).r0, 12u * 1000 + 38);
    // The letter is a byte: 0x152 is 'R'.
    EXPECT_EQ(Call(TextDrawInWindow_routine, {2, 10, 3, codes[7]}, {0x152}).r0, 10u * 1000 + 42);
    watch.ExpectUnchanged();
    ExpectCallsTo(TextGlyphDraw_routine, {{2, 12, 3, codes[2], 38}, {2, 10, 3, codes[7], 42}});
}

TEST_F(TextGlyphsTest, RulesAndFills) {
    Returns<ItcmWindowHLine_routine.address>(0);
    MemoryWatch rule = WatchMemory();
    Call(TextDrawRule_routine, {2, static_cast<u32>(-5), 7, 10}, {33});
    rule.ExpectUnchanged();
    ExpectCallsTo(ItcmWindowHLine_routine,
                  {{2, static_cast<u32>(-5), 7, 10, 33}, {2, static_cast<u32>(-5), 8, 10, 19}});

    Put8(PixelAt(2, 1), 9);
    Drawn(TextFillRectTransparent_routine, {2, static_cast<u32>(-5), 0, 10}, {2, 4});
    for (u32 x = 0; x < 8; x++) {
        EXPECT_EQ(Pixel(x, 0), x <= 5 ? 4u : 0u) << x;
        EXPECT_EQ(Pixel(x, 1), x == 2 ? 9u : x <= 5 ? 4u : 0u) << x;
        EXPECT_EQ(Pixel(x, 2), 0u) << x;
    }
    Fill(kContent, 3 * 4 * 64, 0);
    Drawn(TextFillRectTransparent_routine, {2, 20, 30, 100}, {10, 4}); // cut at the right and bottom edges
    EXPECT_EQ(Pixel(23, 31), 4u);
    EXPECT_EQ(Pixel(19, 31), 0u);
    EXPECT_EQ(Bytes(kContent + 3 * 4 * 64, 64), std::vector<u8>(64, kGuard));
    Fill(kContent, 3 * 4 * 64, 0);
    Drawn(TextFillRectTransparent_routine, {2, 24, 0, 4}, {4, 4});
    Drawn(TextFillRectTransparent_routine, {2, static_cast<u32>(-9), 0, 4}, {4, 4});
    Drawn(TextFillRectTransparent_routine, {2, 0, static_cast<u32>(-4), 4}, {4, 4});
    EXPECT_EQ(Bytes(kContent, 3 * 4 * 64), std::vector<u8>(3 * 4 * 64, 0));
}

TEST_F(TextGlyphsTest, ContentAccessorsImageAndPaletteRow) {
    EXPECT_EQ(CallChanging(TextWindowContent_routine, {2}, {}), kContent);
    EXPECT_EQ(CallChanging(TextWindowContentSize_routine, {2}, {}), 3u * 4 * 32);
    Returns<ResUnpackNibbles_routine.address>(384);
    EXPECT_EQ(CallChanging(TextWindowDrawImage_routine, {2, 0x02230000, 0x1003}, {}), 384u);
    ExpectCallsTo(ResUnpackNibbles_routine, {{kContent, 384, 0x02230000, 0x30}}); // the row kept to 12 bits

    const u32 selector = Reserve(4 * kSlotSize), flags = Reserve(8);
    Plant32(0x02027134, selector);
    Plant32(0x0202713C, 0x02240000);
    Plant32(0x02027140, 0x02250000);
    Plant32(0x02027144, flags);
    Plant32(0x02027138, 0x7F000000);
    const u32 colours = Reserve(48);
    for (u32 i = 0; i < 48; i++) Put8(colours + i, i);
    std::vector<std::vector<u32>> writes;
    Fake<PaletteBufWrite_routine.address>([&writes](u32* r) {
        writes.push_back({r[0], r[1], RecompRead32(r[2])});
        return 0u;
    });
    Put8(selector + 2 * kSlotSize, 0);
    Put8(selector + 2 * kSlotSize + 1, 0x5A); // the selector is the byte alone
    MemoryWatch rowA = WatchMemory();
    Call(TextWindowSetPaletteRow_routine, {2, colours, 0xFFF8});
    rowA.ExpectChanges({At8(flags + kFlagPaletteA, 1)});
    ASSERT_EQ(writes.size(), 16u);
    EXPECT_EQ(writes[0], (std::vector<u32>{0x02240000, 0xFFF8, 0x7F020100}));
    EXPECT_EQ(writes[8], (std::vector<u32>{0x02240000, 0, 0x7F1A1918}));
    EXPECT_EQ(writes[15][1], 7u);
    EXPECT_EQ(Peek8(flags + kFlagPaletteA), 1u);
    EXPECT_EQ(Peek8(flags + kFlagPaletteB), 0u);
    writes.clear();
    Put8(selector + 3 * kSlotSize, 1);
    MemoryWatch rowB = WatchMemory();
    Call(TextWindowSetPaletteRow_routine, {3, colours, 16});
    rowB.ExpectChanges({At8(flags + kFlagPaletteB, 1)});
    EXPECT_EQ(writes[0][0], 0x02250000u);
    EXPECT_EQ(Peek8(flags + kFlagPaletteB), 1u);
}

} // namespace
} // namespace glyphs_test
} // namespace text2test
