// Character reading and copying at a cursor, bounded appends and the tag
// argument parsers, against hand-computed tables.
#include "game/main/text/tests/text_fixture.h"

namespace text_test {
namespace {

// The text and the destination start on the last byte below a 64 KiB boundary: every step of
// a cursor changes more than its low byte.
constexpr u32 kText = 0x0210FFFF, kCursor = 0x02100100, kDstCursor = 0x02100104, kDst = 0x0212FFFF;
constexpr u32 kTableA = 0x02101000, kTableB = 0x02101100, kWords = 0x02101200;

TEST_F(TextTest, HexDigitValues) {
    const struct {
        u32 c, want;
    } cases[] = {{'0', 0},        {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                 {0, 0xFFFFFFFF}, {'g', 0}, {'G', 0},  {'/', 0},  {':', 0},  {0xFF, 0}};
    for (auto c : cases) EXPECT_EQ(CallChanging(HexDigitValue_routine, {c.c}, {}), c.want) << c.c;
}

// The digits an escape asks for: the byte after '~', then, unless that ended the text, the next one;
// each a character, a byte read unsigned.
std::vector<fentest::ArgList> EscapeDigits(const std::vector<u8>& bytes) {
    if (bytes[0] != '~') return {};
    if (bytes[1] == 0) return {{0}};
    return {{bytes[1]}, {bytes[2]}};
}

// Bytes of a text, the code read and how far the cursor moves.
struct CharCase {
    std::vector<u8> bytes;
    u32 code, advance;
};
const CharCase kCharCases[] = {
    {{'A', 'B'}, 'A', 1},
    {{'~', '4', 'A', 'x'}, 0x4A, 3},
    {{'~', 'f', 'f'}, 0xFF, 3},
    {{'~', 'g', '5'}, 0x05, 3},
    {{'~', 0x85, 0x86}, 0x00, 3}, // bytes past 127 after the escape: no digits, each still a character
    // A digit 0 is a digit, first or second.
    {{'~', '0', '7'}, 0x07, 3},
    {{'~', '3', '0'}, 0x30, 3},
    {{'~', 'A', 0}, 10, 2},
    {{'~', 0}, 0, 1},
    {{0x81, 0x40}, 0x8140, 2},
    {{0x84, 0x9F}, 0x849F, 2},
    {{0x87, 0x01}, 0x8701, 2},
    {{0x85, 0x40}, 0x85, 1},
    {{0x86, 0x40}, 0x86, 1},
    {{0x80, 0x40}, 0x80, 1},
    {{0}, 0, 1},
};

TEST_F(TextTest, NextCharDecodesEscapesAndTwoByteCodes) {
    for (const CharCase& c : kCharCases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        PlantBytes(kText, c.bytes);
        Plant32(kCursor, kText);
        Through(HexDigitValue_routine.address, &HexDigitValue);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextNextChar_routine, {kCursor}).r0, c.code);
        watch.ExpectChanges({At32(kCursor, kText + c.advance)});
        ExpectCallsTo(HexDigitValue_routine, EscapeDigits(c.bytes));
    }
}

TEST_F(TextTest, CopyCharKeepsTheSourceFormWithoutAnEnd) {
    for (const CharCase& c : kCharCases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        PlantBytes(kText, c.bytes);
        Fill(kDst, 8, 0xEE);
        Plant32(kCursor, kText);
        Plant32(kDstCursor, kDst);
        Through(HexDigitValue_routine.address, &HexDigitValue);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextCopyChar_routine, {kDstCursor, kCursor, 0}).r0, c.code);
        ExpectCallsTo(HexDigitValue_routine, EscapeDigits(c.bytes));
        // '~' at the end is written as '~' alone; everything else as it stood.
        watch.ExpectChanges({At32(kCursor, kText + c.advance),
                             At32(kDstCursor, kDst + c.advance),
                             {kDst, std::vector<u8>(c.bytes.begin(), c.bytes.begin() + c.advance)}});
    }
}

// A character that does not fit before the end is dropped: the source moves on,
// the destination stays. Single bytes are written without a room test.
TEST_F(TextTest, CopyCharDropsACharacterWithoutRoom) {
    const struct {
        std::vector<u8> bytes;
        u32 room;
        bool copied;
    } cases[] = {
        {{'~', '4', 'A'}, 3, true}, {{'~', '4', 'A'}, 2, false}, {{'~', '4', 0}, 2, true}, {{'~', '4', 0}, 1, false},
        {{0x82, 0xA0}, 2, true},    {{0x82, 0xA0}, 1, false},    {{'x'}, 1, true},         {{'~', 0}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << " first " << int{c.bytes[0]});
        PlantBytes(kText, c.bytes);
        Fill(kDst, 8, 0xEE);
        Plant32(kCursor, kText);
        Plant32(kDstCursor, kDst);
        MemoryWatch watch = WatchMemory();
        Call(TextCopyChar_routine, {kDstCursor, kCursor, kDst + c.room});
        const u32 len = c.bytes[0] == '~'    ? (c.bytes[1] == 0   ? 1
                                                : c.bytes[2] == 0 ? 2
                                                                  : 3)
                        : c.bytes[0] >= 0x80 ? 2
                                             : 1;
        if (c.copied)
            watch.ExpectChanges({At32(kCursor, kText + len),
                                 At32(kDstCursor, kDst + len),
                                 {kDst, std::vector<u8>(c.bytes.begin(), c.bytes.begin() + len)}});
        else
            watch.ExpectChanges({At32(kCursor, kText + len)});
    }
}

TEST_F(TextTest, FindEndAndBoundedAppend) {
    PlantString(kText, "abc");
    EXPECT_EQ(CallChanging(TextFindEnd_routine, {kText}, {}), kText + 3);
    PlantString(kText, "");
    EXPECT_EQ(CallChanging(TextFindEnd_routine, {kText}, {}), kText);

    const struct {
        std::string src;
        u32 space, result;
        std::string out;
        u32 advance;
    } cases[] = {
        {"abc", 8, 1, "abc", 3},                    // fits: no zero byte of its own
        {"abc", 4, 1, "abc", 3},                    // exactly fills up to end - 1
        {"abcd", 4, 0, std::string("abc\0", 4), 0}, // reaches the end: terminated at end - 1, cursor kept
        {"", 1, 1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src + " in " + std::to_string(c.space));
        Fill(kDst, 8, 0xEE);
        PlantString(kText, c.src);
        Plant32(kDstCursor, kDst);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextAppendBounded_routine, {kDstCursor, kText, kDst + c.space}).r0, c.result);
        std::vector<ChangedBytes> changes = {{kDst, std::vector<u8>(c.out.begin(), c.out.end())}};
        if (c.result) changes.push_back(At32(kDstCursor, kDst + c.advance));
        watch.ExpectChanges(changes);
    }
    Fill(kDst, 4, 0x55);
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(TextAppendBounded_routine, {kDstCursor, 0, kDst}).r0, 1u);
    none.ExpectUnchanged(); // no source
}

TEST_F(TextTest, KeywordNumberAndGlyphCodeParsers) {
    const struct {
        const char* text;
        const char* keyword;
        u32 want;
    } keywords[] =
        {
            {"ABC:1", "ABC", 1},
            {"ABC]", "ABC", 1},
            {"ABC", "ABC", 1},
            {"ABCD", "ABC", 0},
            {"AB", "ABC", 0},
            {"ABX", "ABC", 0},
            {":", "", 1},
            {"AXC]", "ABC", 0},
            {"\xE9\x80]", "\xE9\x80", 1}, // bytes past 0x7F on both sides match as they are
        };
    // The null page's byte 1 ends an argument: a walk going on from the answer's 0 would end there.
    Put8(1, 0);
    for (auto c : keywords) {
        PlantString(kText, c.text);
        PlantString(kText + 0x40, c.keyword);
        EXPECT_EQ(CallChanging(TextTagKeywordIs_routine, {kText, kText + 0x40}, {}), c.want) << c.text;
    }
    const struct {
        const char* text;
        u32 want;
    } numbers[] = {{"1x2]", 12}, {"]", 0}, {"", 0}, {"305:7", 305}, {"4294967297", 1}, {"-7", 7}};
    for (auto c : numbers) {
        PlantString(kText, c.text);
        EXPECT_EQ(CallChanging(TextTagNumber_routine, {kText}, {}), c.want) << c.text;
    }
    const struct {
        const char* text;
        u32 want;
    } glyphs[] = {{"H3", 44},         {"B3", 3},
                  {"I0", 67},         {"R1", 51},
                  {"S2", 35},         {"T4", 64},
                  {"Q3", 0xFFFFFFFF}, {"7", 7},
                  {"-7", 0xFFFFFFFF}, {"65535", 0xFFFFFFFF},
                  {"B32767", 32767},  {"T32767", 0xFFFF803B},
                  {"A1", 0xFFFFFFFF}, {"Z1", 0xFFFFFFFF}, // letters of no series
                  {"@1", 0xFFFFFFFF}, {"[1", 0xFFFFFFFF},
                  {"0", 0},           {"9", 9},
                  {"/1", 0xFFFFFFFF}, {":1", 0xFFFFFFFF}};
    for (auto c : glyphs) {
        SCOPED_TRACE(c.text);
        PlantString(kText, c.text);
        EXPECT_EQ(CallChanging(TextTagGlyphCode_routine, {kText}, {}), c.want);
    }
}

TEST_F(TextTest, TableLookupPicksTheTableByLanguage) {
    Plant32(0x02020A94, kTableA);
    Plant32(0x02020A98, kTableB);
    PlantString(kWords, "UP");
    PlantString(kWords + 8, "DOWN");
    // Table A: UP = 7, DOWN = 8. Table B: DOWN = 0x8140 only, a two-byte glyph code taken unsigned.
    Plant32(kTableA, kWords), Plant32(kTableA + 4, 7);
    Plant32(kTableA + 8, kWords + 8), Plant32(kTableA + 12, 0xFFFF0008);
    Plant32(kTableA + 16, 0);
    Plant32(kTableB, kWords + 8), Plant32(kTableB + 4, 0x7FFF8140);
    Plant32(kTableB + 8, 0);
    const struct {
        u32 language;
        const char* text;
        u32 want;
    } cases[] = {{3, "UP]", 7},       {3, "DOWN:1", 8},    {3, "LEFT", 0},
                 {0, "DOWN", 0x8140}, {0, "UP", 0},        {0xFFFFFFFF, "DOWN", 0x8140},
                 {2, "DOWN", 0x8140}, {4, "DOWN", 0x8140}, {3, "DOWNWARD", 0}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.text);
        Returns(TextGlobalByte1_routine.address, c.language);
        PlantString(kText, c.text);
        Log().clear();
        EXPECT_EQ(CallChanging(TextTagTableLookup_routine, {kText}, {}), c.want);
        ExpectCallsTo(TextGlobalByte1_routine, {{}});
    }
}

} // namespace
} // namespace text_test
