// String routines against the host C library, with the alignments that select
// the word paths and the limits that leave strings unterminated.
#include <cstring>
#include <string>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace string_test {
namespace {

using namespace fentest;

constexpr u32 kA = 0x02100000, kB = 0x02101000;

class StringTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The word-at-a-time zero-byte test's addend and mask, between words that as a mask miss a terminator
        // in a word's upper half.
        for (u32 pool : {0x02089754u, 0x02089938u}) {
            Plant32(pool - 4, 0x00008080);
            Plant32(pool, 0xFEFEFEFF);
            Plant32(pool + 4, 0x80808080);
            Plant32(pool + 8, 0x00008080);
        }
    }
    void Clear(u32 at, u32 n = 0x80) { PlantBytes(at, std::vector<u8>(n, 0xEE)); }
    // A string as stored: its characters and the terminator.
    static ChangedBytes Text(u32 at, const std::string& t) {
        ChangedBytes c{at, std::vector<u8>(t.begin(), t.end())};
        c.bytes.push_back(0);
        return c;
    }
};

TEST_F(StringTest, LengthOfByteAndWideStrings) {
    for (const char* s : {"", "a", "hello world", "\x80\xFF"}) {
        PlantString(kA, s);
        EXPECT_EQ(CallChanging(StrLength_routine, {kA}, {}), std::strlen(s));
    }
    PlantBytes(kA, {'a', 0, 'b', 0, 0, 1, 0, 0});
    EXPECT_EQ(CallChanging(WStrLength_routine, {kA}, {}), 3u);
    PlantBytes(kA, {0, 0});
    EXPECT_EQ(CallChanging(WStrLength_routine, {kA}, {}), 0u);
}

// Every pairing of source and destination alignment, lengths around the word size.
TEST_F(StringTest, CopyMatchesHostAcrossAlignments) {
    const std::string texts[] = {"", "a", "abc", "abcd", "abcdefg", "abcdefgh", "the quick brown fox"};
    for (u32 da = 0; da < 4; da++)
        for (u32 sa = 0; sa < 4; sa++)
            for (const std::string& t : texts) {
                SCOPED_TRACE(testing::Message() << "dst+" << da << " src+" << sa << " '" << t << "'");
                Clear(kA);
                PlantString(kB + sa, t);
                MemoryWatch watch = WatchMemory();
                EXPECT_EQ(Call(StrCopy_routine, {kA + da, kB + sa}).r0, kA + da);
                watch.ExpectChanges({Text(kA + da, t)}); // nothing written past the terminator
                EXPECT_EQ(Reg(3), fentest::UnpassedArgMark(3)) << "r3 comes back from its stack slot";
            }
}

TEST_F(StringTest, BoundedCopyAndConcatenation) {
    struct Case {
        std::string src;
        u32 n;
    } cases[] = {{"ab", 5}, {"abcdef", 3}, {"abc", 0}, {"abc", 3}, {"", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src + " n=" + std::to_string(c.n));
        char host[16];
        std::memset(host, 0xEE, sizeof host);
        Clear(kA, sizeof host);
        PlantString(kB, c.src);
        MemoryWatch copy = WatchMemory();
        Call(StrCopyN_routine, {kA, kB, c.n});
        std::strncpy(host, c.src.c_str(), c.n);
        copy.ExpectChanges({{kA, std::vector<u8>(host, host + sizeof host)}});

        std::memset(host, 0xEE, sizeof host);
        std::strcpy(host, "xy");
        Clear(kA, sizeof host);
        PlantString(kA, "xy");
        MemoryWatch concatN = WatchMemory();
        Call(StrConcatN_routine, {kA, kB, c.n});
        std::strncat(host, c.src.c_str(), c.n);
        concatN.ExpectChanges({{kA, std::vector<u8>(host, host + sizeof host)}});

        Clear(kA, sizeof host);
        PlantString(kA, "xy");
        MemoryWatch concat = WatchMemory();
        Call(StrConcat_routine, {kA, kB});
        concat.ExpectChanges({Text(kA, "xy" + c.src)});
    }
}

// The result is the byte difference itself, never scaled; the word paths agree with it.
TEST_F(StringTest, CompareReturnsByteDifference) {
    struct Case {
        std::string a, b;
    } cases[] = {
        {"abc", "abc"},
        {"ab", "ab"}, // from +1 both end inside the first word
        {"abc", "abd"},
        {"abc", "ab"},
        {"\x41", "\x80"},
        {"", ""},
        {"", "a"},
        {"abcdefgh", "abcdefgh"},
        {"abcdefgh", "abcdefgX"},
        {"abcdefghijk", "abcdefgh"},
        {"abcd\xF0", "abcd\x10"},
        // Bytes of 0x80 and up on either side, first, in the head and in and after the words.
        {"\x80", "\x41"},
        {"a\xE1", "a\x21"},
        {"a\x21", "a\xE1"},
        {"abcd\x10", "abcd\xF0"},
        {"abcdefg\xC1", "abcdefg\x41"},
        {"abcdefg\x41", "abcdefg\xC1"},
        {"abcdefgh", "abcdefgh\x90"},
        // A first word equal to the zero test's mask: the words still differ, and the same after it.
        {"\x80\x80\x80\x80x", "\x80\x80\x80\x81x"},
    };
    for (const Case& c : cases)
        for (u32 aa = 0; aa < 4; aa++)
            for (u32 ba = 0; ba < 4; ba++) {
                SCOPED_TRACE(testing::Message() << "'" << c.a << "' vs '" << c.b << "' +" << aa << " +" << ba);
                PlantString(kA + aa, c.a);
                PlantString(kB + ba, c.b);
                size_t i = 0;
                while (c.a[i] == c.b[i] && c.a[i]) i++;
                const s32 want = static_cast<u8>(c.a[i]) - static_cast<u8>(c.b[i]);
                MemoryWatch watch = WatchMemory();
                EXPECT_EQ(static_cast<s32>(Call(StrCompare_routine, {kA + aa, kB + ba}).r0), want);
                watch.ExpectUnchanged();
            }
    struct NCase {
        std::string a, b;
        u32 n;
        s32 want;
    } ncases[] = {
        {"abcx", "abcy", 3, 0}, {"abcx", "abcy", 4, 'x' - 'y'}, {"ab", "ab", 10, 0},           {"a", "b", 0, 0},
        {"\x80", "A", 1, 0x3F}, {"A", "\x80", 1, 0x41 - 0x80},  {"ab\xC0", "ab\x40", 5, 0x80},
    };
    for (const NCase& c : ncases) {
        PlantString(kA, c.a);
        PlantString(kB, c.b);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(StrCompareN_routine, {kA, kB, c.n}).r0), c.want) << c.a << " " << c.n;
        watch.ExpectUnchanged();
    }
}

TEST_F(StringTest, SearchesMatchHost) {
    const std::string text = "hello, wor\xE9ld";
    PlantString(kA, text);
    MemoryWatch watch = WatchMemory();
    for (u32 c : {u32{'o'}, u32{'h'}, u32{'d'}, u32{'z'}, 0u, 0x16Fu, 0xE9u}) {
        const char* hit = std::strchr(text.c_str(), static_cast<char>(c));
        EXPECT_EQ(Call(StrFindChar_routine, {kA, c}).r0, hit ? kA + static_cast<u32>(hit - text.c_str()) : 0u) << c;
    }
    watch.ExpectUnchanged();
    // "\xE9" alone: the first hit is a byte past the sign bit, its bit found by the unsigned byte.
    for (const char* set : {"", "h", ",", "xyz", "dl\xE9", "o", "\xE9"}) {
        PlantString(kB, set);
        // The set's bitmap lives on the stack, over set bits: all 32 bytes must be cleared.
        PlantBytes(kStackTop - 0x40, std::vector<u8>(0x40, 0xFF));
        fentest::MemoryWatch span = WatchMemory();
        EXPECT_EQ(Call(StrSpanExcluding_routine, {kA, kB}).r0, std::strcspn(text.c_str(), set)) << set;
        span.ExpectUnchanged();
        EXPECT_EQ(Reg(13), kStackTop);
        // The set lies below the saved r4 and lr, cleared and marked a byte at a time.
        constexpr u32 kSet = kStackTop - 8 - 32;
        for (const BusStore& s : span.StackStores()) {
            if (s.address >= kSet && s.address < kSet + 32) {
                EXPECT_EQ(s.width, 1u) << "set byte " << s.address - kSet;
            }
        }
    }
    PlantString(kA, "aab");
    for (const char* pattern : {"ab", "", "aab", "b", "aabb", "x", "ba"}) {
        PlantString(kB, pattern);
        const char* hit = std::strstr("aab", pattern);
        EXPECT_EQ(CallChanging(StrFindSubstring_routine, {kA, kB}, {}), hit ? kA + static_cast<u32>(hit - "aab") : 0u)
            << pattern;
    }
    // Bytes past 0x7F in the text and the pattern, first and later: each side read the same way.
    const std::string high = "a\xE9\xF0\xE9\x80"
                             "b";
    PlantString(kA, high);
    for (const char* pattern : {"\xE9\x80", "\xF0\xE9", "\xE9\xF1",
                                "\x80"
                                "b",
                                "\xE9\xF0\xE9\x80"
                                "bc"}) {
        PlantString(kB, pattern);
        const char* hit = std::strstr(high.c_str(), pattern);
        EXPECT_EQ(CallChanging(StrFindSubstring_routine, {kA, kB}, {}),
                  hit ? kA + static_cast<u32>(hit - high.c_str()) : 0u)
            << pattern;
    }
    PlantString(kA, "aab");
    EXPECT_EQ(CallChanging(StrFindSubstring_routine, {kA, 0}, {}), kA);
    PlantString(kA, "");
    EXPECT_EQ(CallChanging(StrFindSubstring_routine, {kA, kB}, {}), 0u);
}

} // namespace
} // namespace string_test
