// Formatted input: conversions, widths, lengths, scan sets and the end-of-text result.
#include <memory>
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace format_input_test {
namespace {

using namespace fentest;

constexpr u32 kText = 0x02100000, kFormat = 0x02101000, kOut = 0x02102000, kOutStride = 0x40;

class FormatInputTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Fake(SysCpuFill32_routine.address, [](u32* r) {
            for (u32 a = r[1]; static_cast<s32>(a) < static_cast<s32>(r[1] + r[2]); a += 4) RecompWrite32(a, r[0]);
        });
        // Tab, line feed, vertical tab, form feed, carriage return and space.
        Plant32(0x02085384, 0x1F | 1u << 23);
    }
    // StrScanFormat with up to four destinations kOut, kOut + 0x40, ...
    s32 Scan(const std::string& text, const std::string& format) {
        PlantString(kText, text);
        PlantString(kFormat, format);
        PlantBytes(kOut, std::vector<u8>(4 * kOutStride, 0xCC));
        watch_.reset(); // a watch ends the store log as it goes
        watch_ = std::make_unique<MemoryWatch>(*nds);
        return static_cast<s32>(Call(StrScanFormat_routine, {kText, kFormat, kOut, kOut + kOutStride},
                                     {kOut + 2 * kOutStride, kOut + 3 * kOutStride})
                                    .r0);
    }
    // The last scan's whole effect: these bytes of the destinations, no other byte.
    void ExpectOut(const std::vector<ChangedBytes>& rows) { watch_->ExpectChanges(rows); }
    static u32 Slot(u32 i) { return kOut + i * kOutStride; }
    static ChangedBytes Text(u32 at, const std::string& t) {
        ChangedBytes c{at, std::vector<u8>(t.begin(), t.end())};
        c.bytes.push_back(0);
        return c;
    }
    std::unique_ptr<MemoryWatch> watch_;
    u32 Out(u32 i) { return Peek32(kOut + i * kOutStride); }
    std::string OutString(u32 i) { return String(kOut + i * kOutStride); }
};

TEST_F(FormatInputTest, NumbersAndResults) {
    struct Case {
        const char* text;
        const char* format;
        s32 result;
        std::vector<u32> values;
    } cases[] = {
        {"", "%d", -1, {}},
        {"", "abc", -1, {}},
        {"abc", "%d", 0, {}},
        {"12 34", "%d%d", 2, {12, 34}},
        {"12", "%d%d", 1, {12}},
        {"--5", "%d", 1, {static_cast<u32>(-5)}},
        {"+-5", "%d", 1, {static_cast<u32>(-5)}},
        {"0x1f", "%x", 1, {31}},
        {"0X1F", "%x", 1, {31}}, // the prefix letter is a byte of its own
        {"0x1f", "%i", 1, {31}},
        {"017", "%i", 1, {15}},
        {"12G", "%d", 1, {12}},
        {"FFG", "%x", 1, {255}},
        {"a9g", "%x", 1, {0xA9}},   // the ends of each digit range, then the first letter past them
        {"fA0`", "%x", 1, {0xFA0}}, // '`' comes before 'a'
        {"F@", "%x", 1, {0xF}},     // '@' before 'A'
        {"9:", "%d", 1, {9}},
        {"123456", "%2d%d", 2, {12, 3456}},
        {"5%a", "%d%%a", 1, {5}},
        {"%7", "%%%d", 1, {7}}, // a literal percent followed by a conversion
        {"  7 ,\t8", " %d , %u", 2, {7, 8}},
        {"x9", "x%o", 0, {0xCCCCCCCC}},
        {"377", "%o", 1, {255}},
        // Values past a halfword and with bit 31 set.
        {"305419896 89abcdef", "%d %x", 2, {0x12345678, 0x89ABCDEF}},
        {"-2147483647 4294967295", "%d%u", 2, {0x80000001, 0xFFFFFFFF}},
        {"12", "%3000000000d", 0, {}}, // a width past bit 31 is below 0: no digit is fewer than it
        {"1 2", "%*d %d", 1, {2}},
        // An unsupported conversion (a float, a stray length, the format's end) stops with the count so far,
        // though the text holds its letter and a number after it.
        {"5 f7", "%d %f%d", 1, {5}},
        {"L7", "%L%d", 0, {}},
        {"5 7", "%d %", 1, {5}},
        {"e7", "%e%d", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.format);
        EXPECT_EQ(Scan(c.text, c.format), c.result);
        std::vector<ChangedBytes> rows; // the other destinations keep what they held
        for (size_t i = 0; i < c.values.size(); i++) rows.push_back(At32(Slot(static_cast<u32>(i)), c.values[i]));
        ExpectOut(rows);
        EXPECT_EQ(Reg(13), kStackTop - 8);
    }
}

TEST_F(FormatInputTest, LengthsAndCount) {
    struct Case {
        const char* text;
        const char* format;
        s32 result;
        std::vector<ChangedBytes> out; // each store in its width
    } cases[] = {
        {"-2", "%hhd", 1, {At8(Slot(0), 0xFE)}},
        {"-2", "%hd", 1, {At16(Slot(0), 0xFFFE)}},
        {"-2", "%lld", 1, {At32(Slot(0), 0xFFFFFFFE), At32(Slot(0) + 4, 0xFFFFFFFF)}},
        {"18446744073709551615", "%llu", 1, {At32(Slot(0), 0xFFFFFFFF), At32(Slot(0) + 4, 0xFFFFFFFF)}},
        {"-2", "%ld", 1, {At32(Slot(0), 0xFFFFFFFE)}},
        {"5", "%ld", 1, {At32(Slot(0), 5)}}, // no sign of its own
        {"abc5", "abc%n%d", 1, {At32(Slot(0), 3), At32(Slot(1), 5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Scan(c.text, c.format), c.result);
        ExpectOut(c.out);
    }
    // The engine's argument pointer is a whole word: a list across a 64K boundary goes on past it.
    constexpr u32 kList = 0x0211FFF8;
    PlantString(kText, "7 8 9");
    PlantString(kFormat, "%d %d %d");
    PlantBytes(kOut, std::vector<u8>(3 * kOutStride, 0xCC));
    for (u32 i = 0; i < 3; i++) Plant32(kList + 4 * i, Slot(i));
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ClibFormatInput_routine, {kText, kFormat, kList}).r0, 3u);
    watch.ExpectChanges({At32(Slot(0), 7), At32(Slot(1), 8), At32(Slot(2), 9)});
}

TEST_F(FormatInputTest, CharactersStringsAndScanSets) {
    EXPECT_EQ(Scan("ab", "%3c"), 1);
    ExpectOut({{Slot(0), {'a', 'b', 0}}});
    EXPECT_EQ(Scan(std::string("ab\0z", 4), "%4c"), 1); // the terminator ends the count, not a byte past it
    ExpectOut({{Slot(0), {'a', 'b', 0}}});
    EXPECT_EQ(Scan("abc", "%3c"), 1);
    ExpectOut({{Slot(0), {'a', 'b', 'c'}}});
    EXPECT_EQ(Scan(" x", "%c"), 1);
    ExpectOut({At8(Slot(0), ' ')});
    EXPECT_EQ(Scan("", "%s"), 1);
    ExpectOut({Text(Slot(0), "")});
    EXPECT_EQ(Scan("  hello world", "%s %3s"), 2);
    ExpectOut({Text(Slot(0), "hello"), Text(Slot(1), "wor")});
    struct Set {
        const char* text;
        const char* format;
        std::string want;
    } sets[] = {
        {"]abcd", "%[]a-c]", "]abc"},
        {"key,value", "%[^,]", "key"},
        {"z-ab", "%[z-a]", "z-a"},
        {"a-b", "%[a-]", "a-"},
        {"a-cde", "%[a-c-e]", "a-c"}, // a range ends its start: the '-' after it is a member, not another range
        {"xyz", "%[abc]", ""},
        {"abcabc", "%4[abc]", "abca"},
        // Bytes 0xA0 and up: the whole 256-bit set starts empty, whatever the stack held.
        {"\245\377a", "%[a-c]", ""},
        {"`a", "%[a-c]", ""}, // '`' sits at bit 0 of its set word, just below the range
        {"\245\377b,", "%[^,]", "\245\377b"},
        {"\377\240x", "%[\240-\377]", "\377\240"},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.format);
        EXPECT_EQ(Scan(s.text, s.format), 1);
        ExpectOut({Text(Slot(0), s.want)});
    }
    // The set's words in the frame are emptied first, all 32 bytes of them; a range goes to the bitmap
    // routine as those words, its first member and one past its last.
    Through(ClibBitmapSetRange_routine.address, &ClibBitmapSetRange);
    callLog.calls.clear();
    EXPECT_EQ(Scan("bca", "%[xa-c]"), 1);
    ExpectOut({Text(Slot(0), "bca")});
    const u32 set = CallsTo(ClibBitmapSetRange_routine.address).at(0).sp + 20;
    ExpectCallsTo(ClibBitmapSetRange_routine.address, {{set, 'a', 'c' + 1}});
    ExpectCallsTo(SysCpuFill32_routine.address, {{0, set, 32}}); // (value, destination, bytes)
    // A set that leaves the terminator out still stops at it, with a byte planted past it.
    EXPECT_EQ(Scan(std::string("ab\0z", 4), "%[^,]"), 1);
    ExpectOut({Text(Slot(0), "ab")});
    // A set the format's terminator cuts short takes no member past it.
    EXPECT_EQ(Scan("abz", std::string("%[ab\0z]", 7)), 1);
    ExpectOut({Text(Slot(0), "ab")});
    EXPECT_EQ(Scan("\x82\xA0"
                   "5",
                   "\x82\xA0%d"),
              1);
    EXPECT_EQ(Out(0), 5u);
    EXPECT_EQ(Scan("\x82\xA1"
                   "5",
                   "\x82\xA0%d"),
              0);
    // A lead byte with the terminator after it ends the format on both sides: nothing past them is read.
    EXPECT_EQ(Scan(std::string("\x82\0"
                               "7",
                               3),
                   std::string("\x82\0%d", 4)),
              0);
    ExpectOut({});
}

TEST_F(FormatInputTest, BitmapRangeAndSpaceTest) {
    constexpr u32 kMap = 0x02103000;
    struct Case {
        u32 first, end;
        std::vector<u32> words;
    } cases[] = {
        {0, 0, {0, 0, 0}},
        {5, 3, {0, 0, 0}},
        {0, 32, {0xFFFFFFFF, 0, 0}},
        {30, 34, {0xC0000000, 3, 0}},
        {33, 65, {0, 0xFFFFFFFE, 1}},
        {36, 40, {0, 0xF0, 0}}, // both ends within one word, past its first bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "-" << c.end);
        // Bits already set stay set; each word its own, so a word read for another shows.
        auto held = [](u32 w) { return 0x00100010u << w; };
        for (u32 w = 0; w < 4; w++) Plant32(kMap + 4 * w, held(w));
        MemoryWatch watch = WatchMemory();
        Call(ClibBitmapSetRange_routine, {kMap, c.first, c.end});
        watch.ExpectChanges({At32(kMap, c.words[0] | held(0)), At32(kMap + 4, c.words[1] | held(1)),
                             At32(kMap + 8, c.words[2] | held(2))});
    }
    for (u32 ch : {9u, 13u, 32u}) EXPECT_EQ(CallChanging(ClibScanIsSpace_routine, {ch}, {}), 1u) << ch;
    for (u32 ch : {8u, 14u, 33u, 'a' + 0u, 0xFFFFFF80u})
        EXPECT_EQ(CallChanging(ClibScanIsSpace_routine, {ch}, {}), 0u) << ch;
    // The mask word's bits past the space's are never read: 33 stays no space with the next bit set.
    Plant32(0x02085384, 0x1F | 3u << 23);
    EXPECT_EQ(CallChanging(ClibScanIsSpace_routine, {33}, {}), 0u);
    EXPECT_EQ(CallChanging(ClibScanIsSpace_routine, {32}, {}), 1u);
}

// Every white-space test hands the character over sign-extended, as read from the format or the text: after
// white space in the format, in the text, before and inside a string, before a number.
TEST_F(FormatInputTest, WhiteSpaceTestsTakeSignedCharacters) {
    Through(ClibScanIsSpace_routine.address, &ClibScanIsSpace);
    struct Case {
        const char* text;
        const char* format;
        s32 result;
        std::vector<ChangedBytes> out;
        std::vector<ArgList> tests;
    } cases[] = {
        {"\xA5", " \xE9", 0, {}, {{' '}, {' '}, {0xFFFFFFE9}, {0xFFFFFFA5}, {0xFFFFFFE9}}},
        {" \xB1\xB2 x",
         "%s",
         1,
         {{Slot(0), {0xB1, 0xB2, 0}}},
         {{'%'}, {' '}, {0xFFFFFFB1}, {0xFFFFFFB1}, {0xFFFFFFB2}, {' '}}},
        {" \x85", "%d", 0, {}, {{'%'}, {' '}, {0xFFFFFF85}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        callLog.calls.clear();
        EXPECT_EQ(Scan(c.text, c.format), c.result);
        ExpectOut(c.out);
        ExpectCallsTo(ClibScanIsSpace_routine.address, c.tests);
    }
}

} // namespace
} // namespace format_input_test
