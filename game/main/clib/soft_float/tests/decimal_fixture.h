// Fixtures of the decimal tests: decimal records planted and read back, the
// ROM words of the decimal, record-to-double and text scanner routines, and
// stand-ins for the routines of other parts of the program they call.
#pragma once

#include <cmath>
#include <cstring>

#include "game/main/clib/soft_float/tests/soft_float_fixture.h"

namespace softfloat_test {

constexpr u32 kDecimalRoundDigits = DecimalRoundDigits_routine.address,
              kDecimalFromUint64 = DecimalFromUint64_routine.address,
              kDecimalMultiply = DecimalMultiply_routine.address,
              kDecimalFromDigitText = DecimalFromDigitText_routine.address,
              kDecimalPow2 = DecimalPow2_routine.address, kDecimalEqual = DecimalEqual_routine.address,
              kDecimalLess = DecimalLess_routine.address, kDecimalSubtract = DecimalSubtract_routine.address,
              kDecimalFromDouble = DecimalFromDouble_routine.address,
              kDecimalFromDoubleDigits = DecimalFromDoubleDigits_routine.address,
              kBitCount64 = BitCount64_routine.address;
constexpr u32 kRecA = 0x02320000, kRecB = 0x02320040, kRecR = 0x02320080, kRequest = 0x023200C0, kText = 0x02320100,
              kPowTexts = 0x02321000;

// Stand-ins for the runtime's 64-bit division hooks (divisor 0 leaves r0:r1).
inline void TestDivModU64(bool remainder) {
    u32* r = recomp.regs;
    const u64 n = u64{r[1]} << 32 | r[0], d = u64{r[3]} << 32 | r[2];
    if (d != 0) {
        const u64 v = remainder ? n % d : n / d;
        r[0] = static_cast<u32>(v), r[1] = static_cast<u32>(v >> 32);
    }
    fen::ReturnToLr();
}
inline void TestDivU64() { TestDivModU64(false); }
inline void TestModU64() { TestDivModU64(true); }

// Decimal digits of 2^k (k >= 0) or of 5^-k (k < 0), exactly.
inline std::string PowerDigits(int k) {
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
        MayChange(kRecR, 0x40); // the result record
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
        // The division hooks' stand-ins.
        AddRowIfMissing(0x0208FE3C, TestDivU64);
        AddRowIfMissing(0x0208FE48, TestModU64);
    }
    void PutString(u32 address, const std::string& s) {
        for (size_t i = 0; i <= s.size(); i++)
            nds->ARM9Write8(address + static_cast<u32>(i), i < s.size() ? s[i] : 0);
    }
    void PutRecord(u32 at, int exponent, const std::string& digits) {
        nds->ARM9Write8(at, 0);
        nds->Poke16(at + 2, static_cast<Tessarin::u16>(exponent));
        nds->ARM9Write8(at + 4, static_cast<Tessarin::u8>(digits.size()));
        for (size_t i = 0; i < digits.size(); i++) nds->ARM9Write8(at + 5 + static_cast<u32>(i), digits[i] - '0');
    }
    // A result record with every byte set, so that each field must be stored at its whole width.
    void PoisonRecord(u32 at) {
        for (u32 i = 0; i < 38; i++) nds->ARM9Write8(at + i, 0xA5);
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
        if (!Linked(address)) AddRows({Row(address, native)});
    }
    // A stand-in that takes the place of the linked routine, so that the unit
    // under test does not depend on that routine's pool words.
    void ReplaceRow(u32 address, RecompNative native) { AddRows({Row(address, native)}); }
};


constexpr u32 kDecimalToDouble = DecimalToDouble_routine.address, kPowNative = 0x02334000, kTenTable = 0x02335000,
              kFloatInfinity = 0x02335100, kMaxText = 0x02335200;

// The power function behind the library's veneer (not one of these routines).
inline void TestPow() {
    u32* r = recomp.regs;
    const double v = std::pow(D(u64{r[1]} << 32 | r[0]), D(u64{r[3]} << 32 | r[2]));
    r[0] = Lo(Bits(v)), r[1] = Hi(Bits(v));
    fen::ReturnToLr();
}

class DecimalToDoubleTest : public DecimalTest {
protected:
    void SetUp() override {
        DecimalTest::SetUp();
        AddRowIfMissing(kPowNative, TestPow);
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
        nds->ARM9Write8(kRecA + 1, 0xA5); // beside the sign byte: a wider read of it shows
        nds->Poke16(kRecA + 2, static_cast<Tessarin::u16>(exponent));
        nds->ARM9Write8(kRecA + 4, static_cast<Tessarin::u8>(digits.size()));
        for (size_t i = 0; i < digits.size(); i++) nds->ARM9Write8(kRecA + 5 + static_cast<u32>(i), digits[i]);
        const Regs out = Call(kDecimalToDouble, {kRecA, 0});
        EXPECT_EQ(out.r[13], 0x02380000u);
        EXPECT_EQ(out.r[11], 0xA0A0000Bu);
        return out.d();
    }
};


constexpr u32 kStrToDouble = StrToDouble_routine.address, kStrToDoubleNoEnd = StrToDoubleNoEnd_routine.address,
              kReaderNative = 0x02336000, kClassTable = 0x02336100, kUpperTable = 0x02336200, kTexts = 0x02336300,
              kHuge = 0x02336400, kInput = 0x02337000, kEndSlot = 0x02336500;

// The string reader of the ROM (game code with no translated routine).
inline void TestStringReader() {
    u32* r = recomp.regs;
    EXPECT_EQ(r[0] & 3, 0u) << "the reader record, two words";
    const u32 at = RecompRead32(r[0]);
    if (r[2] == 0) {
        const u32 c = RecompRead8(at);
        if (c == 0)
            r[0] = 0xFFFFFFFF;
        else
            RecompWrite32(r[0], at + 1), r[0] = c;
    } else if (r[1] != 0xFFFFFFFF) {
        RecompWrite32(r[0], at - 1);
    }
    fen::ReturnToLr();
}

// The library's stored NaN constant.
inline void TestStoredNaN() {
    recomp.regs[0] = 0, recomp.regs[1] = 0x7FF80000;
    fen::ReturnToLr();
}

class StrToDoubleTest : public DecimalToDoubleTest {
protected:
    void SetUp() override {
        DecimalToDoubleTest::SetUp();
        MayChange(kEndSlot, 4);
        AddRowIfMissing(kReaderNative, TestStringReader);
        ReplaceRow(0x02086450, TestStoredNaN);
        recomp.directCallsViaRegistry = true; // the stand-ins take calls by name too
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
        // clang-format off
        const u32 words[][2] = {
            {0x0208AABC, kTexts},       {0x0208AAC0, kTexts + 16},  {0x0208AAC4, kClassTable},
            {0x0208AAC8, kUpperTable},  {0x0208AACC, kFloatInfinity}, {0x0208AAD0, 99999},
            {0x0208AAD4, 0x0E6C},       {0x0208AAD8, 0x019E},       {0x0208AADC, kHuge},
            {0x0208AAE0, 0x7FEFFFFF},   {0x0208ADFC, kReaderNative}, {0x0208AE00, 0x7FEFFFFF},
            {0x0208AE04, kErrorWord},   {0x0208AE14, kStrToDouble},
        };
        // clang-format on
        for (const auto& w : words) nds->Poke32(w[0], w[1]);
    }
    struct Parsed {
        u64 value;
        u32 consumed, error;
    };
    Parsed Parse(const std::string& text, u32 entry = kStrToDouble) {
        PutString(kInput, text);
        // Every byte of the error word set: only a whole-word store of the error reads back as it.
        constexpr u32 kErrorPoison = 0xC3B2A190;
        nds->Poke32(kErrorWord, kErrorPoison);
        nds->Poke32(kEndSlot, 0xDEADBEEF);
        const Regs out = Call(entry, {kInput, kEndSlot});
        EXPECT_EQ(out.r[13], 0x02380000u) << text;
        EXPECT_EQ(out.nextPc, kReturnWord) << text;
        for (u32 i = 4; i < 12; i++) EXPECT_EQ(out.r[i], 0xA0A00000 + i) << text;
        const u32 error = nds->Peek32(kErrorWord);
        return {out.d(), nds->Peek32(kEndSlot) - kInput, error == kErrorPoison ? 0 : error};
    }
};

} // namespace softfloat_test
