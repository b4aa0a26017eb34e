// The HTTP client's text and number routines on a console with overlay 0
// loaded, against hand-worked tables (header values, URL ports, chunk sizes).
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_httpc_text_test {
namespace {
using namespace ov00;

constexpr u32 kTextA = 0x02108000, kTextB = 0x02108100, kOut = 0x02108200;

class HttpTextTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
    }
    // Plants the characters without a terminator, a guard byte after them.
    void PlantRaw(u32 address, const std::string& s, u8 guard = 'Z') {
        for (size_t i = 0; i < s.size(); i++) Put8(address + static_cast<u32>(i), static_cast<u8>(s[i]));
        Put8(address + static_cast<u32>(s.size()), guard);
    }
    // A reader's result; it must change no memory.
    u32 Read(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(routine, args).r0;
        watch.ExpectUnchanged();
        return r0;
    }
};

TEST_F(HttpTextTest, FieldNamesCompareUpToASharedNulOrSpace) {
    struct Case {
        std::string a, b;
        s32 expected;
    } cases[] = {
        {"Host", "host", 0},
        {"Host", "Hos", -1},
        {"Hos", "Host", -1},
        {"CONTENT-LENGTH", "content-length", 0},
        {"Host value", "host rest", 0}, // both end at the space
        {"Host ", "Host", -1},          // a space and a NUL differ
        {"", "", 0},
        {"\xC9t", "\xE9t", -1}, // only A to Z fold
        {"\xE9T", "\xE9t", 0},  // a byte over 0x7F equals itself
        {"[", "{", -1},
        {"@x", "`x", -1}, // the bytes either side of A to Z stay as they are
        {"Az", "aZ", 0},  // both ends of the range fold
    };
    for (const Case& c : cases) {
        PlantString(kTextA, c.a), PlantString(kTextB, c.b);
        EXPECT_EQ(static_cast<s32>(Read(HttpFieldNameCompare_routine, {kTextA, kTextB})), c.expected)
            << c.a << " / " << c.b;
    }
}

TEST_F(HttpTextTest, TextsEqualNoCaseCountTheCharactersLeft) {
    struct Case {
        std::string a, b;
        u32 n, expected;
    } cases[] = {
        {"HTTP/1.1", "http/1.0", 7, 0},
        {"HTTP/1.1", "http/1.0", 8, 1},
        {"chunked", "CHUNKED", 20, 0},
        {"abc", "abd", 3, 1},
        {"abc", "ab", 3, 1},
        {"ab", "abc", 3, 1},
        {"Keep-Alive", "keep", 4, 0},
        {"x", "y", 0, 0},
        {"abc", "xbc", 5, 5},
        {"\xC1", "\xE1", 1, 1},        // bytes above 0x7F are not folded
        {"a\xC1", "A\xC1", 2, 0},      // but equal ones are equal
        {"abc", "xbc", 0xFFFFFFFF, 0}, // a negative n compares nothing
        {"Za", "zb", 1, 0},            // only the first n characters count
        {"Za", "zb", 2, 1},
    };
    for (const Case& c : cases) {
        PlantString(kTextA, c.a), PlantString(kTextB, c.b);
        EXPECT_EQ(Read(HttpTextEqualNoCase_routine, {kTextA, kTextB, c.n}), c.expected)
            << c.a << " / " << c.b << " n " << c.n;
    }
}

TEST_F(HttpTextTest, NumberReadersFollowTheirOwnRules) {
    enum Reader { kHex, kDigits, kNumber };
    struct Case {
        Reader reader;
        std::string text;
        u32 length;
        s32 expected;
    } cases[] = {
        {kHex, "7fffffff", 8, 0x7FFFFFFF},
        {kHex, "80000000", 8, -1},
        {kHex, "  1a", 4, 26},
        {kHex, "1a;", 3, -1},
        {kHex, "1A0 x", 5, 0x1A0}, // a space after the digits ends the number
        {kHex, "ff", 2, 255},
        {kHex, "", 0, 0},
        {kHex, "   ", 3, 0},
        {kHex, "123456789", 9, -1},
        {kHex,
         std::string("\0"
                     "1",
                     2),
         2, -1}, // a NUL before any digit
        {kHex,
         std::string("c\0"
                     "9",
                     3),
         3, 12},
        {kHex, "g", 1, -1},
        {kHex, ":", 1, -1}, // the bytes past '9', before 'a' and past 'F'
        {kHex, "`", 1, -1},
        {kHex, "G", 1, -1},
        {kHex, "AF09", 4, 0xAF09},
        {kHex, "12345678", 8, 0x12345678}, // the length limit itself
        {kHex, "70000000", 8, 0x70000000}, // a first character of '7' at length 8 reads on
        {kDigits, "8:0", 3, 80},
        {kDigits, "1234567890", 10, -1},
        {kDigits, "123456789", 9, 123456789},
        {kDigits, "abc", 3, -1},
        {kDigits,
         std::string("4\0"
                     "43",
                     4),
         4, 443}, // a NUL does not end the text
        {kDigits, "", 0, -1},
        {kDigits, "/9:", 3, 9}, // the bytes either side of the digits are skipped
        {kNumber, "200", 3, 200},
        {kNumber, " 12 ", 4, 12},
        {kNumber, "1x", 2, -1},
        {kNumber, "12345678901", 11, -1},
        {kNumber, "2147483647", 10, 2147483647},
        {kNumber, "2147483648", 10, -1}, // the value wraps below its predecessor
        {kNumber, "4294967296", 10, -1},
        {kNumber, "  ", 2, 0},
        {kNumber, "-5", 2, -1},
        {kNumber, "9:", 2, -1},
        {kNumber, "/", 1, -1},
    };
    const fen::Routine* routines[] = {&HttpParseHex_routine, &HttpParseDigits_routine, &HttpParseNumber_routine};
    for (const Case& c : cases) {
        PlantRaw(kTextA, c.text, '7');
        EXPECT_EQ(static_cast<s32>(Read(*routines[c.reader], {kTextA, c.length})), c.expected)
            << "reader " << c.reader << " text '" << c.text << "' length " << c.length;
    }
}

TEST_F(HttpTextTest, LongNumberTextsAreRefusedWithoutReadingThem) {
    // Lengths over the limit give -1 even when the text is all digits.
    PlantRaw(kTextA, "0000000001", '1');
    EXPECT_EQ(Read(HttpParseNumber_routine, {kTextA, 11}), 0xFFFFFFFFu);
    EXPECT_EQ(Read(HttpParseNumber_routine, {kTextA, 10}), 1u);
    EXPECT_EQ(Read(HttpParseHex_routine, {kTextA, 9}), 0xFFFFFFFFu);
    EXPECT_EQ(Read(HttpParseHex_routine, {kTextA, 0xFFFFFFFF}), 0u); // a negative length reads nothing
}

TEST_F(HttpTextTest, PatternSearch) {
    struct Case {
        std::string buffer;
        u32 length;
        std::string pattern;
        u32 m;
        s32 expected;
    } cases[] = {
        {"--abcdef--", 10, "abcdef", 6, 0},
        {"--abcdef--", 10, "abcdeg", 6, -1},
        {"abcabd", 6, "abd", 3, 0}, // a partial match before the real one
        {"xxab", 4, "ab", 2, 0},    // at the very end
        {"xxab", 3, "ab", 2, -1},   // just past the length
        {"ab", 2, "abc", 3, -1},    // pattern longer than the buffer
        {"abc", 3, "a", 0, -1},     // an empty pattern never matches
        {"abc", 3, "abc", 3, 0},
        {"abc", 0x80000000, "a", 1, -1},            // a negative length is shorter than any pattern
        {"a\xC1\xD2\xE3", 4, "\xC1\xD2\xE3", 3, 0}, // bytes past the sign match themselves
    };
    for (const Case& c : cases) {
        PlantRaw(kTextA, c.buffer, 'b');
        PlantRaw(kTextB, c.pattern);
        EXPECT_EQ(static_cast<s32>(Read(HttpMemContains_routine, {kTextA, c.length, kTextB, c.m})), c.expected)
            << c.buffer << " / " << c.pattern;
    }
}

TEST_F(HttpTextTest, FormEncodingOfCharactersAndTheirLength) {
    struct Case {
        u8 c;
        std::string out;
    } cases[] = {
        {' ', "+"},    {'a', "a"},   {'Z', "Z"},    {'0', "0"},    {'9', "9"},    {'~', "%7E"},
        {0xE9, "%E9"}, {'-', "%2D"}, {'+', "%2B"},  {'%', "%25"},  {0x0A, "%0A"}, {0xFF, "%FF"},
        {'A', "A"},    {'z', "z"},   {'/', "%2F"},  {':', "%3A"},  {'@', "%40"},  {'[', "%5B"},
        {'`', "%60"},  {'{', "%7B"}, {0x9F, "%9F"}, {0x1F, "%1F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.c));
        Fill(kOut, 4, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpFormEncodeChar_routine, {kOut, c.c}).r0, c.out.size());
        std::vector<fentest::ChangedBytes> changes;
        for (u32 i = 0; i < c.out.size(); i++) changes.push_back(fentest::At8(kOut + i, c.out[i]));
        watch.ExpectChanges(changes); // nothing past the encoding
    }
    PlantString(kTextA, "a b~\xE9Z9");
    EXPECT_EQ(Read(HttpFormEncodedLength_routine, {kTextA}), 1u + 1 + 1 + 3 + 3 + 1 + 1);
    // Each class's first and last byte counts one, its neighbours three.
    PlantString(kTextA, "/09:@AZ[`az{");
    EXPECT_EQ(Read(HttpFormEncodedLength_routine, {kTextA}), 3u + 1 + 1 + 3 + 3 + 1 + 1 + 3 + 3 + 1 + 1 + 3);
    PlantString(kTextA, "");
    EXPECT_EQ(Read(HttpFormEncodedLength_routine, {kTextA}), 0u);
}

TEST_F(HttpTextTest, ClearBit15KeepsTheOtherBits) {
    EXPECT_EQ(Read(HttpClearBit15_routine, {0xFFFFFFFF}), 0xFFFF7FFFu);
    EXPECT_EQ(Read(HttpClearBit15_routine, {0x7FFF}), 0x7FFFu);
}

} // namespace
} // namespace ov0_httpc_text_test
