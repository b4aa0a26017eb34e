// Text to double through the scanner's string entry points: decimal text
// against the host's strtod, the words, hexadecimal numbers and range errors.
#include "game/main/clib/soft_float/tests/decimal_fixture.h"

namespace softfloat_test {
namespace text_to_double_test {
namespace {

// Decimal text against the host's strtod: value and end pointer.
TEST_F(StrToDoubleTest, DecimalTextMatchesTheHost) {
    std::mt19937 rng(0x5EED0132);
    std::vector<std::string> texts = {"1",
                                      "-2.5",
                                      "  +3.25e2x",
                                      ".5",
                                      "0.05",
                                      "1.50",
                                      "1e5",
                                      "1E-5",
                                      "123456789012345678901234",
                                      "0.000000000000000000000000012345678901234567890123",
                                      "4.9406564584124654e-324",
                                      "2.2250738585072014e-308",
                                      "1.7976931348623157e308",
                                      "7e22",
                                      "1e23"};
    for (int i = 0; i < 300; i++) {
        char buf[64];
        const u64 bits = RandomDouble(rng) & ~0x8000000000000000ull;
        if ((bits >> 52) == 0x7FF || (bits >> 52) == 0) continue; // denormals are range errors here
        std::snprintf(buf, sizeof buf, rng() % 2 ? "%.17g" : "%.6e", D(bits));
        texts.push_back(buf);
    }
    for (const std::string& text : texts) {
        char* end;
        const double want = std::strtod(text.c_str(), &end);
        const Parsed got = Parse(text);
        EXPECT_EQ(got.value, Bits(want)) << text;
        EXPECT_EQ(got.consumed, static_cast<u32>(end - text.c_str())) << text;
    }
}

TEST_F(StrToDoubleTest, WordsHexadecimalAndRangeErrors) {
    // clang-format off
    struct Case {
        const char* text;
        u64 value;
        u32 consumed, error;
    } cases[] = {
        {"inf", 0x7FF0000000000000ull, 3, 34},           // an infinity is above the largest double
        {"  -InFiNiTy!", 0xFFF0000000000000ull, 11, 34},
        {"infin", 0, 0, 0},                              // stops at letter 5: no number
        {"nan", 0x7FF8000000000000ull, 3, 0},
        {"NaN(1a)", 0x7FF8000000000000ull, 7, 0},
        {"nan(1a", 0, 0, 0},
        {"-nan", 0x7FFFFFFFFFFFFFFFull, 4, 0},           // 0 - NaN: the arithmetic's default NaN
        {"0x1p4", Bits(16.0), 5, 0},
        {"0x1.8", Bits(1.5), 5, 0},
        {"0x10", Bits(16.0), 4, 0},
        {"-0x1p-1", Bits(-0.5), 7, 0},
        {"-0x0p2", Bits(-0.0), 6, 0}, // no non-zero nibble: a signed zero
        {"0x100000000000000", Bits(72057594037927936.0), 17, 0},
        {"0x1.123456789abcdef123", 0x3FF123456789ABCDull, 22, 0}, // truncated, not rounded
        {"0x0.01", Bits(0.00390625), 6, 0},
        {"0xg", 0, 2, 0}, // the end pointer lands after the x (strtod: after the 0)
        {"0x1p1023", 0x7FE0000000000000ull, 8, 0},
        {"0x1p1025", 0, 8, 34}, // the biased exponent just reaches 0x800
        {"0x2p1024", 0, 8, 34},
        {"0x1p99999", 0, 9, 34},
        {"0x1p-99999", 0, 10, 34},
        {"0x1P+3", Bits(8.0), 6, 0},
        {"1e400", 0x7FF0000000000000ull, 5, 34},
        {"-1e400", 0xFFF0000000000000ull, 6, 34},
        {"1e-310", Bits(1e-310), 6, 34},
        // Just above the smallest normal, its low word's top bit set: the tiny test is unsigned.
        {"2.2250749195050969e-308", 0x0010000080000000ull, 23, 0},
        // Exactly the smallest normal is in range, the largest denormal is not; a negative one by its magnitude.
        {"2.2250738585072014e-308", 0x0010000000000000ull, 23, 0},
        {"2.2250738585072009e-308", 0x000FFFFFFFFFFFFFull, 23, 34},
        {"-2.2250738585072014e-308", 0x8010000000000000ull, 24, 0},
        {"-2.2250738585072009e-308", 0x800FFFFFFFFFFFFFull, 24, 34},
        {"-1.7976931348623157e308", 0xFFEFFFFFFFFFFFFFull, 23, 0},
        // Just under the largest double, its low word below 2^31: the limit test is unsigned.
        {"1.7976922776554302e308", 0x7FEFFFFF00000000ull, 22, 0},
        {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFFull, 22, 0},
        // A result that underflows to zero is no range error here (strtod
        // reports one): the library tests only non-zero results.
        {"1e-400", 0, 6, 0},
        {"1e999999", 0x7FF0000000000000ull, 8, 34},     // exponent above the limit word
        {"-1e999999", 0xFFF0000000000000ull, 9, 34},
        {"1e-999999", 0, 9, 34},
        {"1e4294967297", 0x7FF0000000000000ull, 12, 34},  // the digits wrap the exponent word past 2^32
        {"1e-4294967297", 0, 13, 34},
        {"0x1p4294967297", Bits(2.0), 14, 34}, // flagged, yet built from the wrapped exponent 1
        {"0x1p-4294967297", Bits(0.5), 15, 34},
        {"0x1p2147483648", 0, 14, 34},
        {"-", 0, 0, 0},
        {".x", 0, 0, 0},
        {"- -5", Bits(-5.0), 4, 0},
        {"+x", 0, 0, 0},
        {"0012.5", Bits(12.5), 6, 0},
        {"12x", Bits(12.0), 2, 0},
        {"1e05", Bits(1e5), 4, 0},
        {"-1e+x", Bits(1.0), 0, 0}, // a failed scan still converts its digits, without the sign
        {"nax", 0, 0, 0},
        {"nan(1a!", 0, 0, 0},
        {"0x1.8p1", Bits(3.0), 7, 0},
        {"0x1p+03", Bits(8.0), 7, 0},
        {"0x1.8z", Bits(1.5), 5, 0},
        {"0x1pz", Bits(1.0), 0, 0}, // no exponent digit: failed, the nibbles still assembled
        {"0x1p", Bits(1.0), 0, 0},  // the text ends waiting for the exponent's sign: failed
        {"0x", 0, 0, 0},            // the text ends after the x: too short to be a number
        {"0x1", Bits(1.0), 3, 0},   // it ends inside the integer digits: a number
        {"12345678901234567890123", Bits(12345678901234567890123.0), 23, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Parsed got = Parse(c.text);
        EXPECT_EQ(got.value, c.value) << c.text;
        EXPECT_EQ(got.consumed, c.consumed) << c.text;
        EXPECT_EQ(got.error, c.error) << c.text;
    }
    // A minus infinity is 0 - infinity as floats, then widened.
    Through(FloatSubtract_routine.address, &FloatSubtract);
    callLog.calls.clear();
    EXPECT_EQ(Parse("-inf").value, 0xFFF0000000000000ull);
    ExpectCallsTo(FloatSubtract_routine.address, {{0, 0x7F800000}});
    // A minus NaN is 0 - NaN as doubles: both words of the stored NaN, low then high.
    Through(DoubleSubtract_routine.address, &DoubleSubtract);
    callLog.calls.clear();
    EXPECT_EQ(Parse("-nan").value, 0x7FFFFFFFFFFFFFFFull);
    ExpectCallsTo(DoubleSubtract_routine.address, {{0, 0, 0, 0x7FF80000}});
    // Past the exponent limit a minus sign makes 0 - infinity of the two words.
    callLog.calls.clear();
    EXPECT_EQ(Parse("-1e999999").value, 0xFFF0000000000000ull);
    ExpectCallsTo(DoubleSubtract_routine.address, {{0, 0, 0, 0x7FF00000}});
    // A NaN's payload characters go to the frame a byte each: the poisoned byte after the last stays.
    for (u32 a = 0x0237FE00; a < 0x02380000; a++) nds->ARM9Write8(a, 0xA5);
    EXPECT_EQ(Parse("nan(1a)").consumed, 7u);
    u32 at = 0;
    for (u32 a = 0x0237FE00; a + 1 < 0x02380000 && at == 0; a++)
        if (nds->ARM9Read8(a) == '1' && nds->ARM9Read8(a + 1) == 'a') at = a;
    ASSERT_NE(at, 0u);
    EXPECT_EQ(nds->ARM9Read8(at + 2), 0xA5);
    // An end past a halfword from the start: 65536 leading zeros, then the digit.
    const Parsed longText = Parse(std::string(0x10000, '0') + "1");
    EXPECT_EQ(longText.value, Bits(1.0));
    EXPECT_EQ(longText.consumed, 0x10001u);
    // The entry without an end pointer jumps to the full one with r1 = 0.
    nds->Poke32(kEndSlot, 0x12345678);
    PutString(kInput, "2.5");
    EXPECT_EQ(Call(kStrToDoubleNoEnd, {kInput, kEndSlot}).d(), Bits(2.5));
    EXPECT_EQ(nds->Peek32(kEndSlot), 0x12345678u);
}

// The scanner itself clears the caller's range-flag word and sets it for a
// denormal or an out-of-range value only.
TEST_F(StrToDoubleTest, ScannerSetsTheRangeFlagWordItIsGiven) {
    constexpr u32 kRecord = 0x02336600, kCount = 0x02336610, kFlag = 0x02336620;
    MayChange(kRecord, 4), MayChange(kCount, 4, 4), MayChange(kFlag, 4, 4);
    struct Case {
        const char* text;
        u64 value;
        u32 count, flag;
    };
    const Case cases[] = {
        {"2.5", Bits(2.5), 3, 0},
        {"1e-310", Bits(1e-310), 6, 1},
        {"1e400", 0x7FF0000000000000ull, 5, 1},
        {"0x1p1025", 0, 8, 1},
        // Each way to a range error stores the flag as a word: exponent digits past the limit word, decimal
        // and hexadecimal, an exponent past a halfword, and a value past the largest double.
        {"1e999999", 0x7FF0000000000000ull, 8, 1},
        {"0x1p999999", 0, 10, 1},
        {"1e40000", 0x7FF0000000000000ull, 7, 1},
        {"2e308", 0x7FF0000000000000ull, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PutString(kInput, c.text);
        nds->Poke32(kRecord, kInput), nds->Poke32(kRecord + 4, 0);
        nds->Poke32(kCount, 0x5A5A5A5A), nds->Poke32(kFlag, 0x77777777);
        nds->Poke32(kStackTop, kFlag); // stack word 0
        const Regs out = Call(ClibTextFloat_routine.address, {0x7FFFFFFF, kReaderNative, kRecord, kCount});
        EXPECT_EQ(out.d(), c.value);
        EXPECT_EQ(nds->Peek32(kCount), c.count);
        EXPECT_EQ(nds->Peek32(kFlag), c.flag);
        EXPECT_EQ(out.r[13], kStackTop);
        for (u32 i = 4; i < 12; i++) EXPECT_EQ(out.r[i], 0xA0A00000 + i);
    }
}

} // namespace
} // namespace text_to_double_test
} // namespace softfloat_test
