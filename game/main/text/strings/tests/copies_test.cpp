// The copy family against host models of each rule, and the escape decoding.
#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace {

class TextCopiesTest : public Text2Test {
protected:
    static constexpr u8 kCanary = 0xCC;
    // Runs a copy of src into a canary-filled destination and returns its first 16
    // bytes; nothing else may change, the source and the rest of the buffer included.
    std::vector<u8> Copy(const fen::Routine& routine, const std::string& src, s32 n) {
        const u32 s = Str(src);
        const u32 d = Reserve(32);
        Fill(d, 32, kCanary);
        MemoryWatch watch = WatchMemory();
        Call(routine, {d, s, static_cast<u32>(n)});
        const std::vector<u8> head = Bytes(d, 16);
        watch.ExpectChanges({{d, head}});
        return head;
    }
    static std::vector<u8> Expect(const std::vector<int>& head) {
        std::vector<u8> out(16, kCanary);
        for (size_t i = 0; i < head.size(); i++) out[i] = static_cast<u8>(head[i]);
        return out;
    }
};

TEST_F(TextCopiesTest, BoundedCopiesFollowTheirTerminatorAndPaddingRules) {
    struct Case {
        const fen::Routine* routine;
        const char* src;
        s32 n;
        std::vector<int> expected;
    } cases[] = {
        {&TextCopy_routine, "abc", 0, {'a', 'b', 'c', 0}},
        {&TextCopyPadded_routine, "abc", 8, {'a', 'b', 'c', 0, 0, 0, 0, 0}},
        {&TextCopyPadded_routine, "abcdefgh", 8, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
        {&TextCopyPadded_routine, "abc", 0, {}},
        {&TextCopyPadded_routine, "abc", -3, {}}, // n is signed
        {&TextCopyN_routine, "abcdef", 4, {'a', 'b', 'c', 'd', 0}},
        {&TextCopyN_routine, "ab", 4, {'a', 'b', 0}},
        {&TextCopyN_routine, "abcdef", 0, {0}},
        {&TextCopyN_routine, "abcdef", -3, {0}},
        {&TextCopyBounded_routine, "abcdef", 4, {'a', 'b', 'c', 'd', 0}},
        {&TextCopyBounded_routine, "ab", 4, {'a', 'b', 0}},
        {&TextCopyBounded_routine, "abcdef", 0, {0}},
        {&TextCopyBounded_routine, "abcdef", -3, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Copy(*c.routine, c.src, c.n), Expect(c.expected)) << c.src << " n " << c.n;
    }
}

TEST_F(TextCopiesTest, CopyBoundedLeavesR0OnTheTerminator) {
    const u32 s = Str("abcdef"), d = Reserve(16);
    EXPECT_EQ(Call(TextCopyBounded_routine, {d, s, 3}).r0, d + 3);
}

TEST_F(TextCopiesTest, CompareNComparesUnsignedBytesUpToN) {
    // clang-format off
    struct Case {
        const char* a;
        const char* b;
        s32 n;
        s32 expected;
    } cases[] = {
        {"abcX", "abcY", 3, 0}, {"ab", "abc", 3, -1},  {"abd", "abc", 3, 1},    {"abc", "abc", 10, 0},
        {"a", "b", 0, -1},      {"b", "a", -5, 1},     {"a", "a", 0, 0},        {"\xF0", "a", 1, 1},
        {"abc", "abd", -1, 0},  {"abc", "abd", 2, 0},  {"abc", "abd", 3, -1},   {"a\x80", "a\x7F", 2, 1},
        {"\x80", "\xF0", 1, -1}, {"\xF0", "\x80", 1, 1}, // both past 0x7F: either byte alone read signed turns the order
    };
    // clang-format on
    for (const Case& c : cases) {
        const u32 a = Str(c.a), b = Str(c.b);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(TextCompareN_routine, {a, b, static_cast<u32>(c.n)}).r0), c.expected)
            << c.a << " vs " << c.b << " n " << c.n;
        watch.ExpectUnchanged();
    }
}

TEST_F(TextCopiesTest, UnescapeDecodesTildeAndTwoDigits) {
    struct Case {
        const char* src;
        std::vector<int> expected;
    } cases[] = {
        {"~41", {0x41, 0}},
        {"x~fFy", {'x', 0xFF, 'y', 0}},
        {"~z1", {0x01, 0}},
        {"~A0~0a", {0xA0, 0x0A, 0}},
        // A tilde cut short by the terminator stops there and reads nothing past it.
        {"a~4", {'a', 0x04, 0}},
        {"a~", {'a', 0x00, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Copy(TextCopyUnescape_routine, c.src, 0), Expect(c.expected)) << c.src;
}

TEST_F(TextCopiesTest, BoundedUnescapeStopsAtNWithoutTerminator) {
    // clang-format off
    struct Case {
        const char* src;
        s32 n;
        std::vector<int> expected;
    } cases[] = {
        {"abcde", 3, {'a', 'b', 'c'}},
        {"ab", 3, {'a', 'b', 0}},
        {"~41~42~43", 2, {0x41, 0x42}},
        {"~41b", 3, {0x41, 'b', 0}},
        {"abc", 0, {}},
        {"abc", -1, {}}, // n is signed
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(Copy(TextCopyUnescapeBounded_routine, c.src, c.n), Expect(c.expected)) << c.src << " n " << c.n;
}

TEST_F(TextCopiesTest, StubTouchesNothing) {
    const u32 d = Reserve(8);
    Fill(d, 8, kCanary);
    MemoryWatch watch = WatchMemory();
    Call(TextCopyStub_routine, {d, d, 4});
    watch.ExpectUnchanged();
}

} // namespace
} // namespace text2test
