// The nearest double to a decimal record, against the host's strtod, and the
// library's own choices at the ends of the range.
#include "game/main/clib/soft_float/tests/decimal_fixture.h"

namespace softfloat_test {
namespace decimal_to_double_test {
namespace {

// Against the host's strtod, which rounds correctly (ties to even).
TEST_F(DecimalToDoubleTest, NearestDouble) {
    std::mt19937 rng(0x5EED0133);
    for (int i = 0; i < 400; i++) {
        std::string digits;
        int exponent;
        if (i % 2) {
            // 17 significant digits of a random double: converts back to it.
            u64 bits = RandomDouble(rng) & ~0x8000000000000000ull;
            if ((bits >> 52) == 0x7FF || (bits << 1) == 0) bits = 0x3FF0000000000001ull + i;
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.16e", D(bits));
            digits = std::string(1, buf[0]) + std::string(buf + 2, 16);
            exponent = std::atoi(std::strchr(buf, 'e') + 1) - 16;
        } else {
            // Up to 20 random digits at any exponent, over- and underflow included.
            const u32 count = 1 + rng() % 20;
            digits = std::string(1, static_cast<char>('1' + rng() % 9));
            while (digits.size() < count) digits += static_cast<char>('0' + rng() % 10);
            exponent = static_cast<int>(rng() % 700) - 360;
        }
        const std::string text = digits + "e" + std::to_string(exponent);
        const bool negative = rng() % 2;
        u64 want = Bits(std::strtod(text.c_str(), nullptr));
        // The sign is applied as 0 - x, so a negative value that underflows to
        // zero comes back as +0 where strtod gives -0.
        if (negative && want != 0) want ^= 0x8000000000000000ull;
        ASSERT_EQ(Convert(negative, digits, exponent), want) << (negative ? "-" : "") << text;
    }
    // Records past 17 digits whose last chunk no longer moves the sum, at both ends of the range.
    const std::string one = "1" + std::string(23, '0') + "1", big = "17976931348623157" + std::string(15, '0') + "1";
    const std::pair<std::string, int> longRecords[] = {{one, -347}, {one, -330}, {one, -300}, {one, 0},
                                                       {one, 250},  {one, 284},  {big, 277},  {big, 276}};
    for (const auto& [digits, exponent] : longRecords) {
        const std::string text = digits + "e" + std::to_string(exponent);
        EXPECT_EQ(Convert(false, digits, exponent), Bits(std::strtod(text.c_str(), nullptr))) << text;
    }
}

TEST_F(DecimalToDoubleTest, SpecialRecordsAndBoundaries) {
    EXPECT_EQ(Convert(false, "", 0), 0u);
    // The digits after the first come in chunks: the sum so far times the chunk's power of ten, plus the chunk.
    Through(DoubleMultiply_routine.address, &DoubleMultiply);
    callLog.calls.clear();
    EXPECT_EQ(Convert(false, "12", 0), Bits(12.0));
    // 1.0 x 10.0, then the sum 12.0 x 10 to the exponent, 1.0.
    ExpectCallsTo(DoubleMultiply_routine.address, {{0, 0x3FF00000, 0, 0x40240000}, {0, 0x40280000, 0, 0x3FF00000}});
    // A zero is +0.0 given the sign of a carrier: its high word from the pool, low word 0.
    Through(DoubleCopySign_routine.address, &DoubleCopySign);
    for (const bool negative : {false, true}) {
        callLog.calls.clear();
        const u32 carrier = nds->ARM9Read32(negative ? 0x0208DCE8 : 0x0208DCE4);
        EXPECT_EQ(Convert(negative, "0", 5), negative ? 0x8000000000000000ull : 0u);
        ExpectCallsTo(DoubleCopySign_routine.address, {{0, 0, 0, carrier}});
    }
    // An infinity, of the record or past the largest double: the float constant widened, its sign from the
    // same carrier.
    struct Infinity {
        bool negative;
        const char* digits;
        int exponent;
    };
    for (const Infinity& c : {Infinity{false, "I", 0}, Infinity{true, "I", 0},
                              Infinity{false, "17976931348623157081452742373171", 277}, Infinity{true, "1", 309}}) {
        SCOPED_TRACE(c.digits);
        callLog.calls.clear();
        const u32 carrier = nds->ARM9Read32(c.negative ? 0x0208DCE8 : 0x0208DCE4);
        EXPECT_EQ(Convert(c.negative, c.digits, c.exponent),
                  c.negative ? 0xFFF0000000000000ull : 0x7FF0000000000000ull);
        ExpectCallsTo(DoubleCopySign_routine.address, {{0, 0x7FF00000, 0, carrier}});
    }
    EXPECT_EQ(Convert(false, "I", 0), 0x7FF0000000000000ull);
    EXPECT_EQ(Convert(true, "I", 0), 0xFFF0000000000000ull);
    EXPECT_EQ(Convert(false, "N", 0), 0x7FF8000000000000ull);
    EXPECT_EQ(Convert(true, "N", 0), 0xFFF8000000000000ull);
    // Halfway between two doubles: the even one.
    EXPECT_EQ(Convert(false, "9007199254740993", 0), Bits(9007199254740992.0));
    EXPECT_EQ(Convert(false, "9007199254740995", 0), Bits(9007199254740996.0));
    // The largest finite double to 32 digits, and anything above it.
    EXPECT_EQ(Convert(false, "17976931348623157081452742373170", 277), 0x7FEFFFFFFFFFFFFFull);
    EXPECT_EQ(Convert(false, "17976931348623157081452742373171", 277), 0x7FF0000000000000ull);
    // Above the largest double's digits is infinity, even below the halfway
    // point to 2^1024 where IEEE rounding would give the largest double.
    EXPECT_EQ(Convert(false, "17976931348623158", 292), 0x7FF0000000000000ull);
    EXPECT_EQ(Convert(true, "1", 309), 0xFFF0000000000000ull);
    // Underflow: the smallest denormal, and below half of it zero.
    EXPECT_EQ(Convert(false, "49406564584124654", -340), 1u);
    EXPECT_EQ(Convert(false, "1", -400), 0u);
    EXPECT_EQ(Convert(true, "1", -400), 0u); // 0 - (+0) is +0
    // Digits beyond what a double can hold stop the accumulation.
    EXPECT_EQ(Convert(false, "12345678901234567890", 0), Bits(12345678901234567890.0));
}

} // namespace
} // namespace decimal_to_double_test
} // namespace softfloat_test
