// Decimal records of doubles against the host's exact decimal output (glibc's
// printf prints exact, correctly rounded digits) and the host's strtod for the
// round trip, and the record arithmetic on hand-made records.
#include "game/main/clib/soft_float/tests/decimal_fixture.h"

namespace softfloat_test {
namespace decimal_test {
namespace {

// 32 digits of x and the exponent of the last one, as the formatted output gets them.
TEST_F(DecimalTest, DigitsOfDoublesRoundTripAndMatchExactDecimalOutput) {
    nds->ARM9Write8(kRequest, 0), nds->ARM9Write8(kRequest + 1, 0xA5); // the byte beside the flag is not read
    nds->Poke16(kRequest + 2, 32);
    std::mt19937 rng(0x5EED0140);
    std::vector<double> xs = {1.0, 0.5, 123.5, 1e23, 9007199254740993.0, 3.0};
    for (int i = 0; i < 600; i++) {
        // Odd integers times 2^n with n in -45..106: the library's power of two
        // is exact, so its digits are the correctly rounded ones.
        const u64 m = (u64{rng()} << 32 | rng()) >> (11 + rng() % 53) | 1;
        xs.push_back(std::ldexp(static_cast<double>(m), static_cast<int>(rng() % 152) - 45));
    }
    const size_t exactCases = xs.size();
    for (double x : {0.1, 1e300, 5e-324, 1.7976931348623157e308, 2.2250738585072014e-308}) xs.push_back(x);
    for (int i = 0; i < 300; i++) {
        u64 bits = RandomDouble(rng) & ~0x8000000000000000ull;
        if ((bits >> 52) == 0x7FF) bits ^= 0x4000000000000000ull;
        xs.push_back(D(bits));
    }
    for (size_t i = 0; i < xs.size(); i++) {
        const double x = xs[i];
        PoisonRecord(kRecR);
        Call(kDecimalFromDoubleDigits, {kRequest, Lo(Bits(x)), Hi(Bits(x)), kRecR});
        const Record rec = GetRecord(kRecR);
        ASSERT_EQ(rec.digits.size(), 32u) << x;
        const std::string text = rec.digits + "e" + std::to_string(rec.exponent);
        // Any 32 digits within a unit of the last place read back as x.
        ASSERT_EQ(Bits(std::strtod(text.c_str(), nullptr)), Bits(x)) << text;
        if (i < exactCases) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.31e", x);
            std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 31);
            ASSERT_EQ(rec.digits, digits) << buf;
            ASSERT_EQ(rec.exponent, std::atoi(std::strchr(buf, 'e') + 1) - 31) << buf;
        }
    }
}

TEST_F(DecimalTest, RecordsOfDoubles) {
    struct Case {
        u64 x;
        u32 sign;
        int exponent;
        std::string digits;
    } cases[] = {
        {0, 0, 0, "0"},
        {0x8000000000000000ull, 1, 0, "0"},
        {0x7FF0000000000000ull, 0, 0, "I"},
        {0xFFF0000000000000ull, 1, 0, "I"},
        {0xFFF8000000000001ull, 1, 0, "N"},
        {Bits(1.0), 0, 0, "1"},
        {Bits(0.5), 0, -1, "5"},
        {Bits(123.5), 0, 2, "1235"},
        {Bits(-123.5), 1, 2, "1235"},
        {Bits(0.1), 0, -1, "10000000000000000555111512312578"}, // the 33rd digit, a 2, cut off
    };
    for (const Case& c : cases) {
        PoisonRecord(kRecR);
        Call(kDecimalFromDouble, {kRecR, Lo(c.x), Hi(c.x)});
        // The sign is a byte: the unused byte after it keeps the poison, as does the byte past the digits.
        EXPECT_EQ(nds->ARM9Read8(kRecR + 1), 0xA5u) << std::hex << c.x;
        EXPECT_EQ(nds->ARM9Read8(kRecR + 5 + static_cast<u32>(c.digits.size())), 0xA5u) << std::hex << c.x;
        const Record rec = GetRecord(kRecR);
        EXPECT_EQ(rec.sign, c.sign) << std::hex << c.x;
        EXPECT_EQ(rec.exponent, c.exponent) << std::hex << c.x;
        EXPECT_EQ(rec.digits, c.digits) << std::hex << c.x;
    }
    // A negative value with both words non-zero: its sign, the zero test 0.0 == x, its class, then 0 - x,
    // each with both words in place.
    {
        const u64 x = Bits(-0.1);
        Through(DoubleSignBit_routine.address, &DoubleSignBit);
        Through(DoubleCompareEq_routine.address, &DoubleCompareEq);
        Through(DoubleClassify_routine.address, &DoubleClassify);
        Through(DoubleSubtract_routine.address, &DoubleSubtract);
        fentest::callLog.calls.clear();
        PoisonRecord(kRecR);
        Call(kDecimalFromDouble, {kRecR, Lo(x), Hi(x)});
        EXPECT_EQ(GetRecord(kRecR).digits, "10000000000000000555111512312578");
        ExpectCallsTo(DoubleSignBit_routine.address, {{Lo(x), Hi(x)}});
        // The exponent split then tests its fraction, 0.8, the same way.
        const u64 fraction = Bits(0.8);
        ExpectCallsTo(DoubleCompareEq_routine.address, {{0, 0, Lo(x), Hi(x)}, {0, 0, Lo(fraction), Hi(fraction)}});
        ExpectCallsTo(DoubleClassify_routine.address, {{Lo(x), Hi(x)}, {Lo(fraction), Hi(fraction)}});
        ExpectCallsTo(DoubleSubtract_routine.address, {{0, 0, Lo(x), Hi(x)}});
    }
    // clang-format off
    struct DigitsCase {
        double x;
        int request;
        std::string digits;
        int exponent;
    } digitCases[] = {
        {1.0, 32, "1" + std::string(31, '0'), -31},
        {2.5, 1, "2", 0},
        {3.5, 1, "4", 0},
        {1.0, 40, "1" + std::string(31, '0'), -31},
        {1.0, 0x105, "1" + std::string(31, '0'), -31}, // the whole halfword counts, not its low byte 5
        {123.5, 0, "1235", -1},
        {123.5, -3, "1235", -1},
    };
    // clang-format on
    for (const DigitsCase& c : digitCases) {
        nds->Poke16(kRequest + 2, static_cast<Tessarin::u16>(c.request));
        PoisonRecord(kRecR);
        Call(kDecimalFromDoubleDigits, {kRequest, Lo(Bits(c.x)), Hi(Bits(c.x)), kRecR});
        const Record rec = GetRecord(kRecR);
        EXPECT_EQ(rec.digits, c.digits) << c.x << " " << c.request;
        EXPECT_EQ(rec.exponent, c.exponent) << c.x << " " << c.request;
    }
}

// Every power from -46 to 108 is exact or correctly rounded to 32 digits.
TEST_F(DecimalTest, PowersOfTwo) {
    for (int n = -46; n <= 108; n++) {
        Call(kDecimalPow2, {kRecR, static_cast<u32>(n)});
        const Record rec = GetRecord(kRecR);
        char buf[80];
        std::snprintf(buf, sizeof buf, "%.31e", std::ldexp(1.0, n));
        std::string want = std::string(1, buf[0]) + std::string(buf + 2, 31);
        while (want.size() > 1 && want.back() == '0' && want.size() > rec.digits.size()) want.pop_back();
        std::string got = rec.digits;
        got.resize(want.size(), '0');
        EXPECT_EQ(got, want) << n;
        EXPECT_EQ(rec.exponent, std::atoi(std::strchr(buf, 'e') + 1)) << n;
    }
}

// The powers with a text of their own are read straight from it, with the exponent of its first digit:
// no squaring, no product.
TEST_F(DecimalTest, PowersWithATextAreReadFromIt) {
    struct Case {
        int n;
        u32 word;
        int exponent;
    } cases[] = {
        {-64, 0x0208D000, -20}, {-53, 0x0208D004, -16}, {-32, 0x0208D008, -10}, {-16, 0x0208D00C, -5},
        {-8, 0x0208D010, -3},   {-7, 0x0208D014, -3},   {-6, 0x0208D018, -2},   {-4, 0x0208D020, -2},
        {-3, 0x0208D024, -1},   {-1, 0x0208D02C, -1},   {0, 0x0208D030, 0},     {3, 0x0208D03C, 0},
        {4, 0x0208D040, 1},     {6, 0x0208D048, 1},     {7, 0x0208D04C, 2},     {8, 0x0208D050, 2},
    };
    Spy(kDecimalFromDigitText);
    Spy(kDecimalMultiply);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        callLog.calls.clear();
        EXPECT_EQ(Call(kDecimalPow2, {kRecR, static_cast<u32>(c.n)}).r[0], kRecR);
        ExpectCallList({{kDecimalFromDigitText, {kRecR, nds->Peek32(c.word), static_cast<u32>(c.exponent)}}});
    }
}

TEST_F(DecimalTest, RecordArithmetic) {
    const auto RecordBytes = [this] {
        std::vector<u8> bytes;
        for (u32 i = 0; i < 38; i++) bytes.push_back(nds->ARM9Read8(kRecR + i));
        return bytes;
    };
    // clang-format off
    struct RoundCase {
        std::string in;
        u32 n;
        std::string out;
        int exponent;
    } roundCases[] = {
        {"12345", 3, "123", 4}, {"12350", 3, "124", 4}, {"12450", 3, "124", 4},
        {"124501", 3, "125", 4}, {"99951", 3, "100", 5}, {"12345", 0, "12345", 4}, {"12345", 5, "12345", 4},
        {"1245001", 3, "125", 4}, {"1245000", 3, "124", 4}, {"12360", 3, "124", 4},
    };
    // clang-format on
    for (const RoundCase& c : roundCases) {
        PutRecord(kRecR, 4, c.in);
        Call(kDecimalRoundDigits, {kRecR, c.n});
        const Record rec = GetRecord(kRecR);
        EXPECT_EQ(rec.digits, c.out) << c.in;
        EXPECT_EQ(rec.exponent, c.exponent) << c.in;
        // No digit to cut (n of 0, or the whole count or more): the record is not even rewritten.
        if (c.n == 0 || c.n >= c.in.size()) {
            EXPECT_TRUE(LastStores().empty()) << c.in << " to " << c.n;
        }
    }

    // The rounding decision after n digits: above 5 up, below down, a 5 up with any later digit, else to even;
    // the record is only read.
    struct DirectionCase {
        std::string in;
        u32 n, result;
    } directions[] = {
        {"12345", 3, 0xFFFFFFFF}, {"12365", 3, 1},        {"12350", 3, 1}, {"12450", 3, 0xFFFFFFFF},
        {"124501", 3, 1},         {"125", 2, 0xFFFFFFFF}, {"135", 2, 1},   {"9", 0, 1},
    };
    for (const DirectionCase& c : directions) {
        SCOPED_TRACE(c.in + " " + std::to_string(c.n));
        PutRecord(kRecR, 4, c.in);
        const std::vector<u8> before = RecordBytes();
        EXPECT_EQ(Call(DecimalRoundDirection_routine.address, {kRecR, c.n}).r[0], c.result);
        EXPECT_EQ(RecordBytes(), before);
    }
    // One unit added at digit n-1, carrying left; a carry out of the first digit makes it 1 and raises the
    // exponent (a halfword, here across its low byte and past -1); the count stays.
    struct IncrementCase {
        std::string in;
        u32 n;
        int exponent;
        std::string out;
        int exponentAfter;
    } increments[] = {
        {"123", 3, 4, "124", 4},        {"129", 3, 4, "130", 4}, {"1299", 2, 4, "1399", 4},
        {"999", 3, 0xFF, "100", 0x100}, {"99", 2, -1, "10", 0},  {"989", 2, -3, "999", -3},
    };
    for (const IncrementCase& c : increments) {
        SCOPED_TRACE(c.in + " " + std::to_string(c.n));
        PoisonRecord(kRecR);
        PutRecord(kRecR, c.exponent, c.in);
        nds->ARM9Write8(kRecR + 1, 0xA5); // the byte between sign and exponent
        std::vector<u8> want = RecordBytes();
        want[2] = static_cast<u8>(c.exponentAfter), want[3] = static_cast<u8>(c.exponentAfter >> 8);
        for (size_t i = 0; i < c.out.size(); i++) want[5 + i] = static_cast<u8>(c.out[i] - '0');
        Call(DecimalIncrementAt_routine.address, {kRecR, c.n});
        EXPECT_EQ(RecordBytes(), want);
    }

    // The record makers store a positive sign over whatever the record held, and return the record.
    const auto make = [&](u32 address, std::vector<u32> args) {
        PoisonRecord(kRecR);
        EXPECT_EQ(Call(address, std::move(args)).r[0], kRecR) << std::hex << address;
        EXPECT_EQ(GetRecord(kRecR).sign, 0u) << std::hex << address;
    };
    make(kDecimalFromUint64, {kRecR, 0xFFFFFFFF, 0xFFFFFFFF});
    EXPECT_EQ(GetRecord(kRecR).digits, "18446744073709551615");
    EXPECT_EQ(GetRecord(kRecR).exponent, 19);
    make(kDecimalFromUint64, {kRecR, 0, 0});
    EXPECT_EQ(GetRecord(kRecR).digits, "");
    EXPECT_EQ(GetRecord(kRecR).exponent, -1);

    PutRecord(kRecA, 0, "5");
    PutRecord(kRecB, 0, "2");
    make(kDecimalMultiply, {kRecR, kRecA, kRecB});
    EXPECT_EQ(GetRecord(kRecR).digits, "10");
    EXPECT_EQ(GetRecord(kRecR).exponent, 1);
    // 17 x 11...1 (33 ones... ) products of 33 digits: ...5 after the 32nd rounds to even.
    PutRecord(kRecA, 0, "5");
    PutRecord(kRecB, 0, "1" + std::string(30, '0') + "13"); // x5 = 5 0..0 65: the 33rd digit is 5
    make(kDecimalMultiply, {kRecR, kRecA, kRecB});
    EXPECT_EQ(GetRecord(kRecR).digits, "5" + std::string(30, '0') + "6");
    PutRecord(kRecB, 0, "1" + std::string(30, '0') + "11"); // 5 0..0 55 -> ...6 (odd 5 rounds up)
    make(kDecimalMultiply, {kRecR, kRecA, kRecB});
    EXPECT_EQ(GetRecord(kRecR).digits, "5" + std::string(30, '0') + "6");
    // 9.99...9 (33 nines) as (10^11 - 1)(10^22 + 10^11 + 1) / 10^32: the 32 nines kept round up and carry
    // into a new first digit, the zeros after it kept.
    PutRecord(kRecA, 0, std::string(11, '9'));
    PutRecord(kRecB, 0, "1" + std::string(10, '0') + "1" + std::string(10, '0') + "1");
    make(kDecimalMultiply, {kRecR, kRecA, kRecB});
    EXPECT_EQ(GetRecord(kRecR).digits, "1" + std::string(31, '0'));
    EXPECT_EQ(GetRecord(kRecR).exponent, 1);

    const std::string d32 = "1234567890123456789012345678901";
    // clang-format off
    struct TextCase {
        std::string text;
        std::string digits;
        int exponent = 7;
    } textCases[] = {
        {d32 + "24", d32 + "2"}, {d32 + "26", d32 + "3"}, {d32 + "25", d32 + "2"},
        {d32 + "35", d32 + "4"}, {d32 + "2501", d32 + "3"}, {"99", "99"},
        {d32 + "25001", d32 + "3"}, {d32 + "25000", d32 + "2"},
        // 32 nines rounded up carry out of the first digit: one digit more in the exponent.
        {std::string(32, '9') + "6", "1" + std::string(31, '0'), 8},
    };
    // clang-format on
    for (const TextCase& c : textCases) {
        PutString(kText, c.text);
        make(kDecimalFromDigitText, {kRecR, kText, 7});
        EXPECT_EQ(GetRecord(kRecR).digits, c.digits) << c.text;
        EXPECT_EQ(GetRecord(kRecR).exponent, c.exponent);
    }
    PutString(kText, "25");
    make(kDecimalFromDigitText, {kRecR, kText, static_cast<u32>(-300)}); // the exponent a whole halfword
    EXPECT_EQ(GetRecord(kRecR).exponent, -300);

    // clang-format off
    struct CompareCase {
        int ea;
        std::string a;
        int eb;
        std::string b;
        u32 equal, less;
    } compareCases[] = {
        {0, "1", 0, "10", 1, 0},  {0, "1", 0, "11", 0, 1}, {0, "12", 0, "11", 0, 0}, {-1, "9", 0, "1", 0, 1},
        {3, "0", 0, "1", 0, 1},   {0, "0", 5, "0", 1, 0},  {0, "1", 9, "0", 0, 0},   {0, "123", 0, "123", 1, 0},
        {256, "1", 0, "1", 0, 0}, {0, "1", 256, "1", 0, 1}, {-300, "1", 0, "1", 0, 1}, // whole signed exponents
    };
    // clang-format on
    for (const CompareCase& c : compareCases) {
        PutRecord(kRecA, c.ea, c.a);
        PutRecord(kRecB, c.eb, c.b);
        EXPECT_EQ(Call(kDecimalEqual, {kRecA, kRecB}).r[0], c.equal) << c.a << " " << c.b;
        EXPECT_EQ(Call(kDecimalLess, {kRecA, kRecB}).r[0], c.less) << c.a << " " << c.b;
    }

    struct SubtractCase {
        int ea;
        std::string a;
        int eb;
        std::string b;
        int exponent;
        std::string digits;
    } subtractCases[] = {
        {0, "5", 0, "5", -999, "0"},
        {0, "1", -1, "1", -1, "9"},
        {2, "1", 0, "1", 1, "99"},
        // 31 digits of the subtrahend in the window, rounded by its 32nd.
        {0, "1", -1, std::string(31, '1') + "6", -1, std::string(31, '8')},
        {0, "1", -1, std::string(31, '1') + "4", -1, std::string(30, '8') + "9"},
        {0, "1", -1, std::string(31, '1') + "5", -1, std::string(31, '8')}, // tie: the odd 9 goes down
        // Rounded down over a last window digit of 0 (the one before it 9): the borrow comes from the 9.
        {0, "1", -1, std::string(30, '1') + "06", -1, std::string(30, '8') + "9"},
        // Two digits past the window: a tie keeps the even 8, a digit after the 5 takes it down.
        {0, "1", -2, std::string(29, '1') + "25", -1, "9" + std::string(30, '8')},
        {0, "1", -2, std::string(29, '1') + "251", -1, "9" + std::string(29, '8') + "7"},
        {0, "123", 0, "122", -2, "1"},
    };
    for (const SubtractCase& c : subtractCases) {
        PutRecord(kRecA, c.ea, c.a);
        PutRecord(kRecB, c.eb, c.b);
        PoisonRecord(kRecR);
        EXPECT_EQ(Call(kDecimalSubtract, {kRecR, kRecA, kRecB}).r[0], kRecR) << c.a << " - " << c.b;
        const Record rec = GetRecord(kRecR);
        EXPECT_EQ(rec.digits, c.digits) << c.a << " - " << c.b;
        if (c.exponent != -999) {
            EXPECT_EQ(rec.exponent, c.exponent) << c.a << " - " << c.b;
        }
    }

    // A difference of 0: after the copy of a (19 halfwords), one digit is subtracted and the count, a byte
    // beside the first digit, is stored as a byte.
    {
        PutRecord(kRecA, 0, "5");
        PutRecord(kRecB, 0, "5");
        PoisonRecord(kRecR);
        std::vector<BusStore> want;
        for (u32 i = 0; i < 38; i += 2) want.push_back({kRecR + i, 2, nds->ARM9Read16(kRecA + i)});
        want.push_back({kRecR + 4, 1, 1});
        want.push_back({kRecR + 5, 1, 0});
        want.push_back({kRecR + 4, 1, 1});
        EXPECT_EQ(Call(kDecimalSubtract, {kRecR, kRecA, kRecB}).r[0], kRecR);
        EXPECT_EQ(LastStores(), want);
    }

    for (u64 v : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000001ull, 0x0123456789ABCDEFull})
        EXPECT_EQ(Call(kBitCount64, {Lo(v), Hi(v)}).r[0], static_cast<u32>(__builtin_popcountll(v)));
}

} // namespace
} // namespace decimal_test
} // namespace softfloat_test
