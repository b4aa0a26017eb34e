// Formatted input: conversions, widths, lengths, scan sets and the end-of-text result.
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace format_input_test {
namespace {

using namespace fentest;

constexpr u32 kText = 0x02100000, kFormat = 0x02101000, kOut = 0x02102000, kOutStride = 0x40;

void CpuFill32() {
    u32* r = recomp.regs;
    for (u32 a = r[1]; static_cast<s32>(a) < static_cast<s32>(r[1] + r[2]); a += 4) RecompWrite32(a, r[0]);
    fen::ReturnToLr();
}

class FormatInputTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Double(SysCpuFill32_routine.address, CpuFill32);
        // Tab, line feed, vertical tab, form feed, carriage return and space.
        Plant32(0x02085384, 0x1F | 1u << 23);
    }
    // StrScanFormat with up to four destinations kOut, kOut + 0x40, ...
    s32 Scan(const std::string& text, const std::string& format) {
        PlantString(kText, text);
        PlantString(kFormat, format);
        PlantBytes(kOut, std::vector<u8>(4 * kOutStride, 0xCC));
        return static_cast<s32>(Call(StrScanFormat_routine, {kText, kFormat, kOut, kOut + kOutStride},
                                     {kOut + 2 * kOutStride, kOut + 3 * kOutStride})
                                    .r0);
    }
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
        {"  7 ,\t8", " %d , %u", 2, {7, 8}},
        {"x9", "x%o", 0, {0xCCCCCCCC}},
        {"377", "%o", 1, {255}},
        {"1 2", "%*d %d", 1, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.format);
        EXPECT_EQ(Scan(c.text, c.format), c.result);
        for (size_t i = 0; i < c.values.size(); i++) EXPECT_EQ(Out(static_cast<u32>(i)), c.values[i]);
        EXPECT_EQ(Reg(13), kStackTop - 8);
    }
}

TEST_F(FormatInputTest, LengthsAndCount) {
    EXPECT_EQ(Scan("-2", "%hhd"), 1);
    EXPECT_EQ(Out(0), 0xCCCCCCFEu);
    EXPECT_EQ(Scan("-2", "%hd"), 1);
    EXPECT_EQ(Out(0), 0xCCCCFFFEu);
    EXPECT_EQ(Scan("-2", "%lld"), 1);
    EXPECT_EQ(Out(0), 0xFFFFFFFEu);
    EXPECT_EQ(Peek32(kOut + 4), 0xFFFFFFFFu);
    EXPECT_EQ(Scan("18446744073709551615", "%llu"), 1);
    EXPECT_EQ(Peek32(kOut + 4), 0xFFFFFFFFu);
    EXPECT_EQ(Scan("-2", "%ld"), 1);
    EXPECT_EQ(Out(0), 0xFFFFFFFEu);
    EXPECT_EQ(Scan("abc5", "abc%n%d"), 1);
    EXPECT_EQ(Out(0), 3u);
    EXPECT_EQ(Out(1), 5u);
}

TEST_F(FormatInputTest, CharactersStringsAndScanSets) {
    EXPECT_EQ(Scan("ab", "%3c"), 1);
    EXPECT_EQ(Bytes(kOut, 4), (std::vector<u8>{'a', 'b', 0, 0xCC}));
    EXPECT_EQ(Scan("abc", "%3c"), 1);
    EXPECT_EQ(Bytes(kOut, 4), (std::vector<u8>{'a', 'b', 'c', 0xCC}));
    EXPECT_EQ(Scan(" x", "%c"), 1);
    EXPECT_EQ(Peek8(kOut), ' ');
    EXPECT_EQ(Scan("", "%s"), 1);
    EXPECT_EQ(OutString(0), "");
    EXPECT_EQ(Scan("  hello world", "%s %3s"), 2);
    EXPECT_EQ(OutString(0), "hello");
    EXPECT_EQ(OutString(1), "wor");
    struct Set {
        const char* text;
        const char* format;
        std::string want;
    } sets[] = {
        {"]abcd", "%[]a-c]", "]abc"}, {"key,value", "%[^,]", "key"}, {"z-ab", "%[z-a]", "z-a"},
        {"a-b", "%[a-]", "a-"},       {"xyz", "%[abc]", ""},         {"abcabc", "%4[abc]", "abca"},
    };
    for (const Set& s : sets) {
        EXPECT_EQ(Scan(s.text, s.format), 1) << s.format;
        EXPECT_EQ(OutString(0), s.want) << s.format;
    }
    EXPECT_EQ(Scan("\x82\xA0"
                   "5",
                   "\x82\xA0%d"),
              1);
    EXPECT_EQ(Out(0), 5u);
    EXPECT_EQ(Scan("\x82\xA1"
                   "5",
                   "\x82\xA0%d"),
              0);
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
    };
    for (const Case& c : cases) {
        PlantBytes(kMap, std::vector<u8>(12, 0));
        Call(ClibBitmapSetRange_routine, {kMap, c.first, c.end});
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(Peek32(kMap + 4 * i), c.words[i]) << c.first << "-" << c.end;
    }
    for (u32 ch : {9u, 13u, 32u}) EXPECT_EQ(Call(ClibScanIsSpace_routine, {ch}).r0, 1u) << ch;
    for (u32 ch : {8u, 14u, 33u, 'a' + 0u, 0xFFFFFF80u}) EXPECT_EQ(Call(ClibScanIsSpace_routine, {ch}).r0, 0u) << ch;
}

} // namespace
} // namespace format_input_test
