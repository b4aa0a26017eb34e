// Identity numbers on a console with overlay 0 loaded: the check values
// against a host CRC-8 (polynomial 7, most significant bit first, start 0)
// and MD5 values worked out with Python's hashlib, through the game's own
// CRC-8 and MD5 routines; the base-32 text against a host encoder; the text
// forms through the real bounded print, with the C library's formatter behind
// its word and format texts of the test's own behind the routines' words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/tests/fixture/clib_format.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_glue_identity_test {
namespace {
using namespace ov00;

constexpr u32 kAlphabet = 0x02108000, kOut = 0x02108100, kHandle = 0x02108200, kRecord = 0x02108300;
constexpr u32 kMd5Constants = 0x02109000, kMd5Order = 0x02109200, kMd5Pad = 0x02109400;
constexpr u32 kCodeFormat = 0x02109600, kDescribeFormat = 0x02109640, kClassTable = 0x02109700,
              kNullText = 0x02109800, kText = 0x02109900;
const std::string kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

using fentest::MemoryWatch;

// A text and its terminator as a store leaves them.
std::vector<u8> Terminated(const std::string& text) {
    std::vector<u8> b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

u32 HostCrc8(u32 lo, u32 code) {
    u32 c = 0;
    for (u32 w : {lo, code})
        for (int i = 0; i < 4; i++) {
            c ^= (w >> (8 * i)) & 0xFF;
            for (int k = 0; k < 8; k++) c = c & 0x80 ? ((c << 1) ^ 7) & 0xFF : (c << 1) & 0xFF;
        }
    return c & 0x7F;
}

class GlueIdentityTest : public fentest::WithClibFormat<fentest::GameTest> {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantString(kAlphabet, kBase32);
        Plant32(kSysgBase32AlphabetPool, kAlphabet);
        Plant32(kShHighGetMaskPool, 0x7FF);
        Plant32(kShFlagsGetMaskPool, 0x3F);
        const u32 md5Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
        for (u32 k = 0; k < 4; k++) Plant32(0x0208012C + 4 * k, md5Init[k]);
        for (u32 k = 0; k < 64; k++)
            Plant32(kMd5Constants + 4 * k, static_cast<u32>(std::floor(std::fabs(std::sin(k + 1.0)) * 4294967296.0)));
        for (u32 k = 0; k < 16; k++) {
            Plant32(kMd5Order + 4 * k, (1 + 5 * k) % 16);
            Plant32(kMd5Order + 64 + 4 * k, (5 + 3 * k) % 16);
            Plant32(kMd5Order + 128 + 4 * k, (7 * k) % 16);
        }
        Plant32(0x02080668, kMd5Constants), Plant32(0x0208066C, kMd5Order);
        Put8(kMd5Pad, 0x80), Plant32(0x020802B8, kMd5Pad);
    }
    // The bounded print's word names the C library's formatter, with its
    // character classes, limits and sink; the routines' format words name
    // `codeFormat` and `describeFormat`.
    void UseFormatter(const std::string& codeFormat, const std::string& describeFormat) {
        PlantClibFormat(kClassTable, kNullText, kNullText + 8);
        PlantString(kCodeFormat, codeFormat);
        PlantString(kDescribeFormat, describeFormat);
        Plant32(kSysgCodeTextFormatPool, kCodeFormat);
        Plant32(kSysgDescribeFormatPool, kDescribeFormat);
    }
    void Handle(u32 flags, u32 high, u32 low, u32 extra) {
        Plant32(kHandle, flags << 11 | high), Plant32(kHandle + 4, low), Plant32(kHandle + 8, extra);
    }
};

std::string HostBase32(std::uint64_t v, int n) {
    std::string s(n, '?');
    for (int i = 0; i < n; i++) s[n - 1 - i] = kBase32[(v >> (5 * i)) & 31];
    return s;
}

struct Code {
    u32 lo, code, md5; // hashlib.md5(pack('<II', lo, code)).digest()[0] >> 1
};
const Code kCodes[] = {{0x12345678, 0x41424344, 100}, {0x00000001, 0x51463745, 36}, {0x7FFFFFFF, 0x51463745, 0}};

TEST_F(GlueIdentityTest, CheckValuesByCrc8OrMd5) {
    MemoryWatch watch = WatchMemory(); // the digests' scratch is their stack
    for (const Code& c : kCodes) {
        auto crc = Call(SysgIdDigest_routine, {c.lo, c.code, 0});
        EXPECT_EQ(crc.r0, c.lo);
        EXPECT_EQ(crc.r1, HostCrc8(c.lo, c.code));
        auto md5 = Call(SysgIdDigest_routine, {c.lo, c.code, 1});
        EXPECT_EQ(md5.r0, c.lo);
        EXPECT_EQ(md5.r1, c.md5);
    }
    watch.ExpectUnchanged();
}

TEST_F(GlueIdentityTest, CodeIsAcceptedInEitherModeOnlyForPositiveNumbers) {
    MemoryWatch watch = WatchMemory();
    for (const Code& c : kCodes) {
        if (HostCrc8(c.lo, c.code) == c.md5) continue; // both modes agree: nothing to tell apart
        u32 neither = 0;
        while (neither == HostCrc8(c.lo, c.code) || neither == c.md5) neither++;
        struct Case {
            u32 lo, hi, mode0, mode1, check;
        } cases[] = {
            {c.lo, HostCrc8(c.lo, c.code), 1, 0, c.lo},
            {c.lo, c.md5, 0, 1, c.lo},
            {c.lo, c.md5 + 128, 0, 0, 0},
            {c.lo, neither, 0, 0, 0},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << k.lo << " " << k.hi);
            EXPECT_EQ(Call(SysgIdCodeValid_routine, {k.lo, k.hi, c.code, 0}).r0, k.mode0);
            EXPECT_EQ(Call(SysgIdCodeValid_routine, {k.lo, k.hi, c.code, 1}).r0, k.mode1);
            EXPECT_EQ(Call(SysgIdCodeCheck_routine, {k.lo, k.hi, c.code}).r0, k.check);
        }
    }
    // Zero and negative numbers are never valid, whatever their check value.
    for (u32 lo : {0u, 0x80000001u}) {
        EXPECT_EQ(Call(SysgIdCodeValid_routine, {lo, HostCrc8(lo, 7), 7, 0}).r0, 0u);
        EXPECT_EQ(Call(SysgIdCodeCheck_routine, {lo, HostCrc8(lo, 7), 7}).r0, 0u);
    }
    watch.ExpectUnchanged();
}

TEST_F(GlueIdentityTest, Base32TextPutsTheHighGroupFirst) {
    struct Case {
        u32 lo, hi, bits;
    } cases[] = {{0, 0, 43},
                 {0xFFFFFFFF, 0x7FF, 43},
                 {0x89ABCDEF, 0x123, 43},
                 {0xDEADBEEF, 0, 32},
                 {31, 0, 5},
                 {5, 0, 0},
                 {5, 0, 0xFFFFFFF0}, // a negative count: only the terminator, at out[0]
                 // All 64 bits with the top one set: the shift is logical, the top group takes zeros.
                 {0x01234567, 0x80000000, 64},
                 {0, 0xF0000000, 64}};
    for (const Case& c : cases) {
        const std::uint64_t v = std::uint64_t{c.hi} << 32 | c.lo;
        const int n = std::max(0, (static_cast<int>(c.bits) + 4) / 5);
        std::string expect(n, '?');
        for (int i = 0; i < n; i++) expect[n - 1 - i] = kBase32[(v >> (5 * i)) & 31];
        Fill(kOut, 16, 0xEE);
        SCOPED_TRACE(c.bits);
        CallChanging(SysgBase32Text_routine, {c.lo, c.hi, c.bits, kOut}, {{kOut, Terminated(expect)}});
    }
    EXPECT_EQ(std::string(9, 'A'), [&] {
        Call(SysgBase32Text_routine, {0, 0, 43, kOut});
        return String(kOut);
    }());
}

TEST_F(GlueIdentityTest, NumberOfAHandleByKind) {
    const Code& c = kCodes[0];
    Plant32(kRecord + kSirCode, c.code);
    struct Case {
        u32 kind, low, extra, number;
    } cases[] = {
        {1, 5, 6, 0xFFFFFFFF},         {2, c.lo, c.md5, c.lo}, {2, c.lo, HostCrc8(c.lo, c.code), c.lo},
        {2, c.lo, c.md5 ^ 1, 0},       {3, 0x777, 9, 0x777},   {0, 0x777, 9, 0},
        {2, c.lo, 0x10000 | c.md5, 0}, // the second word whole: past 16 bits it is no check value
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        Plant32(kHandle, k.kind << 11 | 0x155), Plant32(kHandle + 4, k.low), Plant32(kHandle + 8, k.extra);
        EXPECT_EQ(CallChanging(SysgHandleNumber_routine, {kRecord, kHandle}, {}), k.number);
    }
}

TEST_F(GlueIdentityTest, CodeTextPrintsBothWordsWithinThirteenBytes) {
    UseFormatter("%x:%x", "");
    struct Case {
        u32 lo, hi;
        std::string text;
        u32 length;
    } cases[] = {
        {0x1234, 0x56, "1234:56", 7},
        {0x7FFFFFFF, 0x7F, "7fffffff:7f", 11},
        {0x89ABCDEF, 0x12345678, "89abcdef:123", 17}, // twelve characters and the terminator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Fill(kText, 24, 0xEE);
        // Nothing past the thirteen bytes.
        EXPECT_EQ(CallChanging(SysgCodeText_routine, {kText, c.lo, c.hi}, {{kText, Terminated(c.text)}}), c.length);
    }
}

TEST_F(GlueIdentityTest, DescriptionIsTheNumberTheFourCodeCharactersAndTheSecondWord) {
    // Nine characters of the 43-bit number, the code word's four characters
    // most significant first, seven characters of the second word.
    UseFormatter("", "%s%c%c%c%c%s");
    Handle(0x01, 0x5A5, 0x89ABCDEF, 0xDEADBEEF);
    Fill(kText, 32, 0xEE);
    const std::string number = HostBase32(std::uint64_t{0x5A5} << 32 | 0x89ABCDEF, 9);
    const std::string extra = HostBase32(0xDEADBEEF, 7);
    // The text alone: the handle is only read.
    EXPECT_EQ(CallChanging(SysgHandleDescribe_routine, {kHandle, 0x51463745, kText},
                           {{kText, Terminated(number + "QF7E" + extra)}}),
              20u);

    // A longer format is cut at 21 bytes; the result is the full length.
    UseFormatter("", "%s-%c%c%c%c-%s");
    Fill(kText, 32, 0xEE);
    EXPECT_EQ(CallChanging(SysgHandleDescribe_routine, {kHandle, 0x41424344, kText},
                           {{kText, Terminated((number + "-ABCD-" + extra).substr(0, 20))}}),
              22u);

    // The top character is the code's high byte: 0xC1 stays a positive 193.
    UseFormatter("", "%s%d");
    Fill(kText, 32, 0xEE);
    EXPECT_EQ(
        CallChanging(SysgHandleDescribe_routine, {kHandle, 0xC1424344, kText}, {{kText, Terminated(number + "193")}}),
        12u);
}

TEST_F(GlueIdentityTest, TraceRendersEachKindAndKeepsNothing) {
    UseFormatter("%x:%x", "%s%c%c%c%c%s");
    Plant32(kRecord + kSirCode, 0x51463745);
    struct Case {
        u32 flags, result;
    } cases[] = {
        {0x00, 0},        // no handle
        {0x01, 20},       // the description's length
        {0x02, 14},       // "11223344:1007f"
        {0x03 | 0x0C, 1}, // kind 3 marked with flag A
        {0x03 | 0x08, 0}, // unmarked
    };
    // A kind-1 handle is described with the record's whole code word, a kind-2 one rendered from
    // its two words, a kind-3 one checked; each into the scratch text on the routine's own frame.
    constexpr u32 kScratch = kStackTop - 12 - 24;
    Through(SysgHandleDescribe_routine.address, &SysgHandleDescribe);
    Through(SysgCodeText_routine.address, &SysgCodeText);
    Through(SysgHandleCheckA_routine.address, &SysgHandleCheckA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        fentest::callLog.calls.clear();
        Handle(c.flags, 0x123, 0x11223344, 0x1007F);
        // The scratch text is on its own frame, given back.
        EXPECT_EQ(CallChanging(SysgHandleTrace_routine, {kRecord, kHandle}, {}), c.result);
        EXPECT_EQ(Reg(13), kStackTop) << "the scratch text's frame is given back";
        const u32 kind = c.flags & 3;
        using Rows = std::vector<std::vector<u32>>;
        ExpectCallsTo(SysgHandleDescribe_routine, kind == 1 ? Rows{{kHandle, 0x51463745, kScratch}} : Rows{});
        ExpectCallsTo(SysgCodeText_routine, kind == 2 ? Rows{{kScratch, 0x11223344, 0x1007F}} : Rows{});
        ExpectCallsTo(SysgHandleCheckA_routine, kind == 3 ? Rows{{kHandle}} : Rows{});
    }
}

} // namespace
} // namespace ov0_glue_identity_test
