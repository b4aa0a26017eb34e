// The 6-bit field coder against hand-worked strings and a host model of the
// grouping, with its capacity and length rules.
#include <random>

#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"
#include "game/tests/fixture/game_test.h"

namespace svcq_coder_test {
namespace {
using namespace svcctest;

constexpr u32 kSource = 0x02120000, kDest = 0x02121000;

class SvcqCoderTest : public SvcqFixture<fentest::GameTest> {
protected:
    void PutBytes(u32 at, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); i++) W8(at + static_cast<u32>(i), static_cast<u8>(bytes[i]));
    }
    s32 Encode(const std::string& bytes, u32 dest, u32 capacity) {
        return Code(SvcqFieldEncode_routine, bytes, dest, capacity);
    }
    s32 Decode(const std::string& text, u32 dest, u32 capacity) {
        return Code(SvcqFieldDecode_routine, text, dest, capacity);
    }
    // Either coder: the bytes it counts at dest are the only ones that change
    // (none for a length query or a refusal); the tests check their values.
    s32 Code(const fen::Routine& routine, const std::string& in, u32 dest, u32 capacity) {
        PutBytes(kSource, in);
        fentest::MemoryWatch watch = WatchMemory();
        const s32 n = static_cast<s32>(Call(routine, {kSource, static_cast<u32>(in.size()), dest, capacity}).r0);
        std::vector<fentest::ChangedBytes> changes;
        for (s32 i = 0; dest != 0 && i < n; i++) changes.push_back(fentest::At8(dest + i, R8(dest + i)));
        watch.ExpectChanges(changes);
        return n;
    }
    void Mark(u32 n) {
        for (u32 i = 0; i < n; i++) W8(kDest + i, 0xEE);
    }
};

TEST_F(SvcqCoderTest, EncodesGroupsOfThreeWithStarPadding) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"A", "QQ**"},
        {"AB", "QUI*"},
        {"ABC", "QUJD"},
        {"\xFB\xFF\xBF", ".-.-"},
        {"hello", "aGVsbG8*"},
        {std::string("\0\0\0\0", 4), "AAAAAA**"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Mark(16);
        EXPECT_EQ(Encode(c.bytes, kDest, 16), static_cast<s32>(c.text.size()));
        EXPECT_EQ(Raw(kDest, static_cast<u32>(c.text.size())), c.text);
        EXPECT_EQ(R8(kDest + static_cast<u32>(c.text.size())), 0xEEu) << "no terminator";
        EXPECT_EQ(c.text, Encode6(c.bytes)) << "the host model agrees";
    }
}

TEST_F(SvcqCoderTest, EncoderLengthQueryAndCapacity) {
    for (u32 n = 0; n <= 7; n++) {
        SCOPED_TRACE(n);
        const std::string bytes(n, 'x');
        const u32 out = (n + 2) / 3 * 4;
        EXPECT_EQ(Encode(bytes, 0, 0), static_cast<s32>(out)) << "destination 0 asks for the length";
        if (out == 0) continue;
        Mark(16);
        EXPECT_EQ(Encode(bytes, kDest, out - 1), -1);
        EXPECT_EQ(R8(kDest), 0xEEu) << "nothing written";
        EXPECT_EQ(Encode(bytes, kDest, out), static_cast<s32>(out));
    }
    // The capacity is unsigned: one with its top bit set is room enough.
    Mark(16);
    EXPECT_EQ(Encode("ABC", kDest, 0x80000000u), 4);
    EXPECT_EQ(Raw(kDest, 4), "QUJD");
}

TEST_F(SvcqCoderTest, DecodesHandWorkedTexts) {
    struct Case {
        std::string text, bytes;
    } cases[] = {
        {".-.-", "\xFB\xFF\xBF"},
        {"QQ**", "A"},
        {"QUI*", "AB"},
        {"QUJD", "ABC"},
        {"aGVsbG8*", "hello"},
        {"+A=A", std::string("\0\0\0", 3)},                                // strangers decode as index 0
        {std::string{'\xC1', 'A', '\xFF', 'A'}, std::string("\0\0\0", 3)}, // bytes past 127 are strangers too
        {"Q*JD", "\x40\x02"},                                              // a star inside a group is padding too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Mark(16);
        EXPECT_EQ(Decode(c.text, kDest, 16), static_cast<s32>(c.bytes.size()));
        EXPECT_EQ(Raw(kDest, static_cast<u32>(c.bytes.size())), c.bytes);
        EXPECT_EQ(R8(kDest + static_cast<u32>(c.bytes.size())), 0xEEu) << "no terminator";
    }
}

TEST_F(SvcqCoderTest, DecoderRejectsBadLengthsAndShortCapacity) {
    Mark(8);
    EXPECT_EQ(Decode("QUJDQ", kDest, 16), -1) << "not a multiple of 4";
    EXPECT_EQ(Decode("QUJD", kDest, 2), -1) << "one byte short";
    EXPECT_EQ(R8(kDest), 0xEEu) << "left untouched";
    EXPECT_EQ(Decode("QUJD", 0, 0), 3) << "length query";
    EXPECT_EQ(Decode("QUJD", kDest, 0xFFFFFFFFu), 3) << "the capacity is unsigned";
    EXPECT_EQ(Raw(kDest, 3), "ABC");
    Mark(8);
    EXPECT_EQ(Decode("****", kDest, 16), 0);
    EXPECT_EQ(Decode("", kDest, 16), 0);
    EXPECT_EQ(R8(kDest), 0xEEu) << "nothing decoded, nothing written";
}

TEST_F(SvcqCoderTest, RoundTripsArbitraryBytes) {
    std::mt19937 rng(52111);
    for (u32 n = 0; n <= 40; n++) {
        SCOPED_TRACE(n);
        std::string bytes;
        for (u32 i = 0; i < n; i++) bytes.push_back(static_cast<char>(rng() & 0xFF));
        const s32 e = Encode(bytes, kDest, 64);
        ASSERT_EQ(Raw(kDest, static_cast<u32>(e)), Encode6(bytes));
        const std::string text = Raw(kDest, static_cast<u32>(e));
        EXPECT_EQ(Decode(text, 0, 0), static_cast<s32>(n));
        Mark(64);
        ASSERT_EQ(Decode(text, kDest, n), static_cast<s32>(n));
        EXPECT_EQ(Raw(kDest, n), bytes);
    }
}

} // namespace
} // namespace svcq_coder_test
