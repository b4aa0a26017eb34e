// Decimal records of doubles against the host's exact decimal output (glibc's
// printf prints exact, correctly rounded digits) and the host's strtod for the
// round trip, and the record arithmetic on hand-made records.
#include <cmath>
#include <cstring>

#include "softfloat_fixture.h"

namespace softfloat_test {
namespace {

constexpr u32 kDecimalRoundDigits = 0x0208C9A4, kDecimalFromUint64 = 0x0208C9E4, kDecimalMultiply = 0x0208CAB0,
              kDecimalFromDigitText = 0x0208CC34, kDecimalPow2 = 0x0208CCD0, kDecimalEqual = 0x0208D054,
              kDecimalLess = 0x0208D134, kDecimalSubtract = 0x0208D214, kDecimalFromDouble = 0x0208D4B8,
              kDecimalFromDoubleDigits = 0x0208D638, kBitCount64 = 0x0208DD04;
constexpr u32 kRecA = 0x02320000, kRecB = 0x02320040, kRecR = 0x02320080, kRequest = 0x023200C0,
              kText = 0x02320100, kPowTexts = 0x02321000;

// Stand-ins for the runtime's 64-bit division hooks (divisor 0 leaves r0:r1).
void TestDivModU64(bool remainder) {
    u32* r = recomp.regs;
    const u64 n = u64{r[1]} << 32 | r[0], d = u64{r[3]} << 32 | r[2];
    if (d != 0) {
        const u64 v = remainder ? n % d : n / d;
        r[0] = static_cast<u32>(v), r[1] = static_cast<u32>(v >> 32);
    }
    recomp.nextPc = r[14];
}
void TestDivU64() { TestDivModU64(false); }
void TestModU64() { TestDivModU64(true); }

// Decimal digits of 2^k (k >= 0) or of 5^-k (k < 0), exactly.
std::string PowerDigits(int k) {
    std::vector<int> digits = {1}; // least significant first
    for (int i = 0; i < std::abs(k); i++) {
        int carry = 0;
        for (int& d : digits) {
            const int v = d * (k >= 0 ? 2 : 5) + carry;
            d = v % 10, carry = v / 10;
        }
        if (carry) digits.push_back(carry);
    }
    std::string s;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) s += static_cast<char>('0' + *it);
    return s;
}

struct Record {
    u32 sign;
    int exponent;
    std::string digits; // as values '0' + d, or the ASCII the routine left
};

class DecimalTest : public SoftFloatTest {
protected:
    void SetUp() override {
        SoftFloatTest::SetUp();
        const u32 words[][2] = {
            {0x0208E1DC, 0x7FF00000}, {0x0208ECB4, 0x7FF00000}, {0x0208E74C, 0x7FF00000}, {0x0208E36C, 0x43E},
            {0x0208C680, 0x7FF00000}, {0x0208C684, 0x43500000}, {0x0208C688, 0x800FFFFF}, {0x0208C68C, 0xFFFFFC02},
            {0x0208C8B0, 0x7FF00000}, {0x0208C8B4, 0x43500000}, {0x0208C8B8, 0xFFFF3CB0}, {0x0208C8BC, 0xC2F8F359},
            {0x0208C8C0, 0x01A56E1F}, {0x0208C8C4, 0x000007FF}, {0x0208C8C8, 0x8800759C}, {0x0208C8CC, 0x7E37E43C},
            {0x0208C8D0, 0x800FFFFF}, {0x0208C8D4, 0x0000C350}, {0x0208C8D8, 0x3C900000}, {0x0208DE14, 0x7FF00000},
            {0x0208DE18, 0x000FFFFF}, {0x0208CC30, 0xCCCCCCCD}, {0x0208DD8C, 0x55555555}, {0x0208DD90, 0x33333333},
            {0x0208DD94, 0x0F0F0F0F},
        };
        for (const auto& w : words) nds->Poke32(w[0], w[1]);
        const int powers[] = {-64, -53, -32, -16, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        for (u32 i = 0; i < 21; i++) {
            PutString(kPowTexts + 0x40 * i, PowerDigits(powers[i]));
            nds->Poke32(0x0208D000 + 4 * i, kPowTexts + 0x40 * i);
        }
        // The linked registry and the division hooks' stand-ins.
        rows.assign(RecompLinkedRegistry().begin(), RecompLinkedRegistry().end());
        AddRowIfMissing(0x0208FE3C, TestDivU64);
        AddRowIfMissing(0x0208FE48, TestModU64);
        InstallRegistry(rows);
    }
    void PutString(u32 address, const std::string& s) {
        for (size_t i = 0; i <= s.size(); i++) nds->ARM9Write8(address + static_cast<u32>(i), i < s.size() ? s[i] : 0);
    }
    void PutRecord(u32 at, int exponent, const std::string& digits) {
        nds->ARM9Write8(at, 0);
        nds->Poke16(at + 2, static_cast<Tessarin::u16>(exponent));
        nds->ARM9Write8(at + 4, static_cast<Tessarin::u8>(digits.size()));
        for (size_t i = 0; i < digits.size(); i++) nds->ARM9Write8(at + 5 + static_cast<u32>(i), digits[i] - '0');
    }
    // The record at `at`; digit values below 10 are shown as '0' + value.
    Record GetRecord(u32 at) {
        Record rec{nds->ARM9Read8(at), static_cast<Tessarin::s16>(nds->ARM9Read16(at + 2)), ""};
        for (u32 i = 0; i < nds->ARM9Read8(at + 4); i++) {
            const u32 d = nds->ARM9Read8(at + 5 + i);
            rec.digits += static_cast<char>(d < 10 ? '0' + d : d);
        }
        return rec;
    }
    // A stand-in for a routine of another part of the program, unless it is linked.
    void AddRowIfMissing(u32 address, RecompNative native) {
        for (const RegistryEntry& e : rows)
            if (e.address == address && e.overlay == kMainProgram) return;
        rows.push_back({address, 0, kMainProgram, 0, 0, native});
    }
    std::vector<RegistryEntry> rows;
};

// 32 digits of x and the exponent of the last one, as the formatted output gets them.
TEST_F(DecimalTest, DigitsOfDoublesRoundTripAndMatchExactDecimalOutput) {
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
        Call(kDecimalFromDouble, {kRecR, Lo(c.x), Hi(c.x)});
        const Record rec = GetRecord(kRecR);
        EXPECT_EQ(rec.sign, c.sign) << std::hex << c.x;
        EXPECT_EQ(rec.exponent, c.exponent) << std::hex << c.x;
        EXPECT_EQ(rec.digits, c.digits) << std::hex << c.x;
    }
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
        {123.5, 0, "1235", -1},
        {123.5, -3, "1235", -1},
    };
    for (const DigitsCase& c : digitCases) {
        nds->Poke16(kRequest + 2, static_cast<Tessarin::u16>(c.request));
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

TEST_F(DecimalTest, RecordArithmetic) {
    struct RoundCase {
        std::string in;
        u32 n;
        std::string out;
        int exponent;
    } roundCases[] = {
        {"12345", 3, "123", 4}, {"12350", 3, "124", 4}, {"12450", 3, "124", 4},
        {"124501", 3, "125", 4}, {"99951", 3, "100", 5}, {"12345", 0, "12345", 4}, {"12345", 5, "12345", 4},
    };
    for (const RoundCase& c : roundCases) {
        PutRecord(kRecR, 4, c.in);
        Call(kDecimalRoundDigits, {kRecR, c.n});
        const Record rec = GetRecord(kRecR);
        EXPECT_EQ(rec.digits, c.out) << c.in;
        EXPECT_EQ(rec.exponent, c.exponent) << c.in;
    }

    Call(kDecimalFromUint64, {kRecR, 0xFFFFFFFF, 0xFFFFFFFF});
    EXPECT_EQ(GetRecord(kRecR).digits, "18446744073709551615");
    EXPECT_EQ(GetRecord(kRecR).exponent, 19);
    Call(kDecimalFromUint64, {kRecR, 0, 0});
    EXPECT_EQ(GetRecord(kRecR).digits, "");
    EXPECT_EQ(GetRecord(kRecR).exponent, -1);

    PutRecord(kRecA, 0, "5");
    PutRecord(kRecB, 0, "2");
    Call(kDecimalMultiply, {kRecR, kRecA, kRecB});
    EXPECT_EQ(GetRecord(kRecR).digits, "10");
    EXPECT_EQ(GetRecord(kRecR).exponent, 1);
    // 17 x 11...1 (33 ones... ) products of 33 digits: ...5 after the 32nd rounds to even.
    PutRecord(kRecA, 0, "5");
    PutRecord(kRecB, 0, "1" + std::string(30, '0') + "13"); // x5 = 5 0..0 65: the 33rd digit is 5
    Call(kDecimalMultiply, {kRecR, kRecA, kRecB});
    EXPECT_EQ(GetRecord(kRecR).digits, "5" + std::string(30, '0') + "6");
    PutRecord(kRecB, 0, "1" + std::string(30, '0') + "11"); // 5 0..0 55 -> ...6 (odd 5 rounds up)
    Call(kDecimalMultiply, {kRecR, kRecA, kRecB});
    EXPECT_EQ(GetRecord(kRecR).digits, "5" + std::string(30, '0') + "6");

    const std::string d32 = "1234567890123456789012345678901";
    struct TextCase {
        std::string text;
        std::string digits;
    } textCases[] = {
        {d32 + "24", d32 + "2"}, {d32 + "26", d32 + "3"}, {d32 + "25", d32 + "2"},
        {d32 + "35", d32 + "4"}, {d32 + "2501", d32 + "3"}, {"99", "99"},
    };
    for (const TextCase& c : textCases) {
        PutString(kText, c.text);
        Call(kDecimalFromDigitText, {kRecR, kText, 7});
        EXPECT_EQ(GetRecord(kRecR).digits, c.digits) << c.text;
        EXPECT_EQ(GetRecord(kRecR).exponent, 7);
    }

    struct CompareCase {
        int ea;
        std::string a;
        int eb;
        std::string b;
        u32 equal, less;
    } compareCases[] = {
        {0, "1", 0, "10", 1, 0},  {0, "1", 0, "11", 0, 1}, {0, "12", 0, "11", 0, 0}, {-1, "9", 0, "1", 0, 1},
        {3, "0", 0, "1", 0, 1},   {0, "0", 5, "0", 1, 0},  {0, "1", 9, "0", 0, 0},   {0, "123", 0, "123", 1, 0},
    };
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
        {0, "123", 0, "122", -2, "1"},
    };
    for (const SubtractCase& c : subtractCases) {
        PutRecord(kRecA, c.ea, c.a);
        PutRecord(kRecB, c.eb, c.b);
        Call(kDecimalSubtract, {kRecR, kRecA, kRecB});
        const Record rec = GetRecord(kRecR);
        EXPECT_EQ(rec.digits, c.digits) << c.a << " - " << c.b;
        if (c.exponent != -999) EXPECT_EQ(rec.exponent, c.exponent) << c.a << " - " << c.b;
    }

    for (u64 v : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000001ull, 0x0123456789ABCDEFull})
        EXPECT_EQ(Call(kBitCount64, {Lo(v), Hi(v)}).r[0], static_cast<u32>(__builtin_popcountll(v)));
}

} // namespace
} // namespace softfloat_test

namespace softfloat_test {
namespace {

constexpr u32 kDecimalToDouble = 0x0208D6E0, kPowNative = 0x02334000, kTenTable = 0x02335000,
              kFloatInfinity = 0x02335100, kMaxText = 0x02335200;

// The power function behind the library's veneer (not one of these routines).
void TestPow() {
    u32* r = recomp.regs;
    const double v = std::pow(D(u64{r[1]} << 32 | r[0]), D(u64{r[3]} << 32 | r[2]));
    r[0] = Lo(Bits(v)), r[1] = Hi(Bits(v));
    recomp.nextPc = r[14];
}

class DecimalToDoubleTest : public DecimalTest {
protected:
    void SetUp() override {
        DecimalTest::SetUp();
        AddRowIfMissing(kPowNative, TestPow);
        InstallRegistry(rows);
        nds->Poke32(0x0208C8E4, kPowNative);
        nds->Poke32(0x0208DCE4, 0x3FF00000);
        nds->Poke32(0x0208DCE8, 0xBFF00000);
        nds->Poke32(kFloatInfinity, 0x7F800000);
        nds->Poke32(0x0208DCEC, kFloatInfinity);
        nds->Poke32(0x0208DCF0, 0x7FF00000);
        char max[400];
        std::snprintf(max, sizeof max, "%.0f", 1.7976931348623157e308); // exact digits
        PutString(kMaxText, max);
        nds->Poke32(0x0208DCF4, kMaxText);
        for (u32 k = 1; k <= 8; k++) {
            const u64 p = Bits(std::pow(10.0, k));
            nds->Poke32(kTenTable + 8 * (k - 1), Lo(p));
            nds->Poke32(kTenTable + 8 * (k - 1) + 4, Hi(p));
        }
        nds->Poke32(0x0208DCF8, kTenTable);
        nds->Poke32(0x0208DCFC, 0x40140000); // 5.0
        nds->Poke32(0x0208DD00, 0x7FEFFFFF);
    }
    // Record with ASCII digits and the exponent of the last digit, as the scanner writes it.
    u64 Convert(bool negative, const std::string& digits, int exponent) {
        nds->ARM9Write8(kRecA, negative);
        nds->Poke16(kRecA + 2, static_cast<Tessarin::u16>(exponent));
        nds->ARM9Write8(kRecA + 4, static_cast<Tessarin::u8>(digits.size()));
        for (size_t i = 0; i < digits.size(); i++) nds->ARM9Write8(kRecA + 5 + static_cast<u32>(i), digits[i]);
        const Regs out = Call(kDecimalToDouble, {kRecA, 0});
        EXPECT_EQ(out.r[13], 0x02380000u);
        EXPECT_EQ(out.r[11], 0xA0A0000Bu);
        return out.d();
    }
};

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
}

TEST_F(DecimalToDoubleTest, SpecialRecordsAndBoundaries) {
    EXPECT_EQ(Convert(false, "", 0), 0u);
    EXPECT_EQ(Convert(true, "0", 5), 0x8000000000000000ull);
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
} // namespace softfloat_test

// Text to double, through the scanner's string entry point.
namespace softfloat_test {
namespace {

constexpr u32 kStrToDouble = 0x0208AD28, kStrToDoubleNoEnd = 0x0208AE08, kReaderNative = 0x02336000,
              kClassTable = 0x02336100, kUpperTable = 0x02336200, kTexts = 0x02336300, kHuge = 0x02336400,
              kInput = 0x02337000, kEndSlot = 0x02336500;

// The string reader of the ROM (game code with no translated routine).
void TestStringReader() {
    u32* r = recomp.regs;
    const u32 at = RecompRead32(r[0]);
    if (r[2] == 0) {
        const u32 c = RecompRead8(at);
        if (c == 0) r[0] = 0xFFFFFFFF;
        else RecompWrite32(r[0], at + 1), r[0] = c;
    } else if (r[1] != 0xFFFFFFFF) {
        RecompWrite32(r[0], at - 1);
    }
    recomp.nextPc = r[14];
}

// The library's stored NaN constant.
void TestStoredNaN() {
    recomp.regs[0] = 0, recomp.regs[1] = 0x7FF80000;
    recomp.nextPc = recomp.regs[14];
}

class StrToDoubleTest : public DecimalToDoubleTest {
protected:
    void SetUp() override {
        DecimalToDoubleTest::SetUp();
        AddRowIfMissing(kReaderNative, TestStringReader);
        AddRowIfMissing(0x02086450, TestStoredNaN);
        InstallRegistry(rows);
        for (u32 c = 0; c < 128; c++) {
            u32 cls = 0;
            if (c >= '0' && c <= '9') cls = 0x08 | 0x400;
            if ((c | 32) >= 'a' && (c | 32) <= 'z') cls = 0x01 | ((c | 32) <= 'f' ? 0x400 : 0);
            if (c == ' ' || (c >= 9 && c <= 13)) cls = 0x100;
            nds->Poke16(kClassTable + 2 * c, static_cast<Tessarin::u16>(cls));
            nds->ARM9Write8(kUpperTable + c, static_cast<Tessarin::u8>(c >= 'a' && c <= 'z' ? c - 32 : c));
        }
        PutString(kTexts, "INFINITY");
        PutString(kTexts + 16, "NAN(");
        nds->Poke32(kHuge, 0), nds->Poke32(kHuge + 4, 0x7FF00000);
        const u32 words[][2] = {
            {0x0208AABC, kTexts},       {0x0208AAC0, kTexts + 16},  {0x0208AAC4, kClassTable},
            {0x0208AAC8, kUpperTable},  {0x0208AACC, kFloatInfinity}, {0x0208AAD0, 99999},
            {0x0208AAD4, 0x0E6C},       {0x0208AAD8, 0x019E},       {0x0208AADC, kHuge},
            {0x0208AAE0, 0x7FEFFFFF},   {0x0208ADFC, kReaderNative}, {0x0208AE00, 0x7FEFFFFF},
            {0x0208AE04, kErrorWord},   {0x0208AE14, kStrToDouble},
        };
        for (const auto& w : words) nds->Poke32(w[0], w[1]);
    }
    struct Parsed {
        u64 value;
        u32 consumed, error;
    };
    Parsed Parse(const std::string& text, u32 entry = kStrToDouble) {
        PutString(kInput, text);
        nds->Poke32(kErrorWord, 0);
        nds->Poke32(kEndSlot, 0xDEADBEEF);
        const Regs out = Call(entry, {kInput, kEndSlot});
        EXPECT_EQ(out.r[13], 0x02380000u) << text;
        EXPECT_EQ(out.nextPc, kReturnWord) << text;
        for (u32 i = 4; i < 12; i++) EXPECT_EQ(out.r[i], 0xA0A00000 + i) << text;
        return {out.d(), nds->Peek32(kEndSlot) - kInput, nds->Peek32(kErrorWord)};
    }
};

// Decimal text against the host's strtod: value and end pointer.
TEST_F(StrToDoubleTest, DecimalTextMatchesTheHost) {
    std::mt19937 rng(0x5EED0132);
    std::vector<std::string> texts = {"1", "-2.5", "  +3.25e2x", ".5", "0.05", "1.50", "1e5", "1E-5", "123456789012345678901234",
                                      "0.000000000000000000000000012345678901234567890123", "4.9406564584124654e-324",
                                      "2.2250738585072014e-308", "1.7976931348623157e308", "7e22", "1e23"};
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
        {"0x100000000000000", Bits(72057594037927936.0), 17, 0},
        {"0x1.123456789abcdef123", 0x3FF123456789ABCDull, 22, 0}, // truncated, not rounded
        {"0x0.01", Bits(0.00390625), 6, 0},
        {"0xg", 0, 2, 0}, // the end pointer lands after the x (strtod: after the 0)
        {"0x1p99999", 0, 9, 34},
        {"0x1p-99999", 0, 10, 34},
        {"0x1P+3", Bits(8.0), 6, 0},
        {"1e400", 0x7FF0000000000000ull, 5, 34},
        {"-1e400", 0xFFF0000000000000ull, 6, 34},
        {"1e-310", Bits(1e-310), 6, 34},
        // A result that underflows to zero is no range error here (strtod
        // reports one): the library tests only non-zero results.
        {"1e-400", 0, 6, 0},
        {"1e999999", 0x7FF0000000000000ull, 8, 34},     // exponent above the limit word
        {"1e-999999", 0, 9, 34},
        {"-", 0, 0, 0},
        {".x", 0, 0, 0},
        {"- -5", Bits(-5.0), 4, 0},
        {"12345678901234567890123", Bits(12345678901234567890123.0), 23, 0},
    };
    for (const Case& c : cases) {
        const Parsed got = Parse(c.text);
        EXPECT_EQ(got.value, c.value) << c.text;
        EXPECT_EQ(got.consumed, c.consumed) << c.text;
        EXPECT_EQ(got.error, c.error) << c.text;
    }
    // The entry without an end pointer jumps to the full one with r1 = 0.
    nds->Poke32(kEndSlot, 0x12345678);
    PutString(kInput, "2.5");
    EXPECT_EQ(Call(kStrToDoubleNoEnd, {kInput, kEndSlot}).d(), Bits(2.5));
    EXPECT_EQ(nds->Peek32(kEndSlot), 0x12345678u);
}

} // namespace
} // namespace softfloat_test
