// Decimal records of doubles: the exact (up to 32 digits) decimal value of a
// double for the formatted output, and the decimal arithmetic the text-to-double
// conversion rounds with. Records live in guest memory, owned by the caller.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {

using Tessarin::s32;
using Tessarin::u32;

// DecimalRecord: sign byte, s16 exponent of the first digit, digit count, 32 digits.
constexpr u32 kRecSign = 0, kRecExponent = 2, kRecCount = 4, kRecDigits = 5, kRecSize = 38;
constexpr u32 kMaxDigits = 32;
constexpr u32 kInfinityDigit = 'I', kNaNDigit = 'N';
constexpr u32 kDivideBy10Pool = 0x0208CC30;
constexpr u32 kPow2TextPools = 0x0208D000; // 21 words: 2^-64, 2^-53, 2^-32, 2^-16, 2^-8 .. 2^8
constexpr u32 kBitMaskPools = 0x0208DD8C;  // alternate bits, bit pairs, nibbles
constexpr u32 kHookDivU64 = 0x0208FE3C, kHookModU64 = 0x0208FE48;

u32 Count(u32* r, u32 rec) { return fen::Ld8(r, rec + kRecCount); }
u32 Digit(u32* r, u32 rec, u32 i) { return fen::Ld8(r, rec + kRecDigits + i); }
void SetDigit(u32* r, u32 rec, u32 i, u32 d) { fen::St8(r, rec + kRecDigits + i, d); }
s32 DecExponent(u32* r, u32 rec) { return static_cast<s32>(fen::LdS16(r, rec + kRecExponent)); }
void SetDecExponent(u32* r, u32 rec, s32 e) { fen::St16(r, rec + kRecExponent, static_cast<u32>(e)); }

// Records are copied whole, as 19 halfwords.
void CopyRecord(u32* r, u32 to, u32 from) {
    for (u32 i = 0; i < kRecSize; i += 2) fen::St16(r, to + i, fen::Ld16(r, from + i));
}

// A one-digit record: zero, or the 'I' / 'N' of an infinity or a NaN.
void SetSingleDigit(u32* r, u32 rec, u32 sign, u32 digit) {
    fen::St8(r, rec + kRecSign, sign);
    SetDecExponent(r, rec, 0);
    fen::St8(r, rec + kRecCount, 1);
    SetDigit(r, rec, 0, digit);
}

// The borrow of a subtraction at digit p: the nearest non-zero digit to the
// left gives one, the digits between become 9, digit p gains 10.
void BorrowInto(u32* r, u32 rec, u32 p) {
    u32 q = p - 1;
    while (Digit(r, rec, q) == 0) q--;
    SetDigit(r, rec, q, Digit(r, rec, q) - 1);
    for (u32 i = q + 1; i < p; i++) SetDigit(r, rec, i, 9);
    SetDigit(r, rec, p, Digit(r, rec, p) + 10);
}

} // namespace

// Whether cutting R after n digits rounds up (1) or down (-1), half to even.
FEN_FUNC(DecimalRoundDirection) {
    FEN_CYCLES(10);
    const u32 rec = r[0], n = r[1];
    const u32 d = Digit(r, rec, n);
    if (d > 5)
        r[0] = 1;
    else if (d < 5)
        r[0] = static_cast<u32>(-1);
    else {
        bool later = false;
        for (u32 i = n + 1; i < Count(r, rec); i++) {
            FEN_CYCLES(5);
            if (Digit(r, rec, i) != 0) later = true;
        }
        r[0] = later || (Digit(r, rec, n - 1) & 1) ? 1 : static_cast<u32>(-1);
    }
    FEN_RETURN_LR();
}

// Adds one unit to digit n-1 of R, carrying to the left.
FEN_FUNC(DecimalIncrementAt) {
    FEN_CYCLES(6);
    const u32 rec = r[0];
    for (u32 p = r[1] - 1;; p--) {
        FEN_CYCLES(6);
        const u32 d = Digit(r, rec, p);
        if (d < 9) {
            SetDigit(r, rec, p, d + 1);
            break;
        }
        if (p == 0) {
            SetDigit(r, rec, 0, 1);
            SetDecExponent(r, rec, DecExponent(r, rec) + 1);
            break;
        }
        SetDigit(r, rec, p, 0);
    }
    FEN_RETURN_LR();
}

// Rounds R to n digits in place, half to even.
FEN_FUNC(DecimalRoundDigits) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << fen::LR);
    r[4] = r[0], r[5] = r[1];
    if (static_cast<s32>(r[5]) > 0 && r[5] < Count(r, r[4])) {
        FEN_CALL(DecimalRoundDirection);
        fen::St8(r, r[4] + kRecCount, r[5]);
        if (static_cast<s32>(r[0]) >= 0) {
            r[0] = r[4], r[1] = r[5];
            FEN_CALL(DecimalIncrementAt);
        }
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Decimal digits of an unsigned 64-bit integer.
FEN_FUNC(DecimalFromUint64) {
    FEN_CYCLES(10);
    fen::Push(r, 0x70u | 1u << fen::LR);
    r[4] = r[0];
    fen::St8(r, r[4] + kRecSign, 0);
    u32 count = 0;
    r[5] = r[1], r[6] = r[2];
    while (r[5] | r[6]) {
        FEN_CYCLES(12);
        r[0] = r[5], r[1] = r[6], r[2] = 10, r[3] = 0;
        FEN_CALL_ADDRESS(kHookModU64);
        SetDigit(r, r[4], count++, r[0]);
        r[0] = r[5], r[1] = r[6], r[2] = 10, r[3] = 0;
        FEN_CALL_ADDRESS_NTH(kHookDivU64, 2);
        r[5] = r[0], r[6] = r[1];
    }
    for (u32 i = 0, j = count - 1; count && i < j; i++, j--) {
        const u32 t = Digit(r, r[4], i);
        SetDigit(r, r[4], i, Digit(r, r[4], j));
        SetDigit(r, r[4], j, t);
    }
    fen::St8(r, r[4] + kRecCount, count);
    SetDecExponent(r, r[4], static_cast<s32>(count) - 1);
    r[0] = r[4];
    FEN_POP_RETURN(0x70u);
}

// R = A x B, column by column, 32 digits at most, rounded half to even.
FEN_FUNC(DecimalMultiply) {
    FEN_CYCLES(20);
    fen::Push(r, 0x0FF8u | 1u << fen::LR);
    r[fen::SP] -= 64;
    const u32 rec = r[0], a = r[1], b = r[2], buffer = r[fen::SP];
    const u32 m = fen::Ld32(r, kDivideBy10Pool);
    const s32 la = static_cast<s32>(Count(r, a)), lb = static_cast<s32>(Count(r, b));
    const u32 end = buffer + static_cast<u32>(la + lb);
    u32 w = end, sum = 0;
    for (s32 k = la + lb - 1; k >= 1; k--) {
        FEN_CYCLES(12);
        s32 j = lb - 1 < k - 1 ? lb - 1 : k - 1;
        s32 i = k - 1 - j;
        const s32 pairs = j + 1 < la - i ? j + 1 : la - i;
        for (s32 p = 0; p < pairs; p++, i++, j--) {
            FEN_CYCLES(4);
            sum += Digit(r, a, static_cast<u32>(i)) * Digit(r, b, static_cast<u32>(j));
        }
        const u32 quotient = fen::UMulHi(sum, m) >> 3;
        fen::St8(r, --w, sum - 10 * quotient);
        sum = quotient;
    }
    s32 exponent = DecExponent(r, a) + DecExponent(r, b);
    if (sum != 0) fen::St8(r, --w, sum), exponent++;
    fen::St8(r, rec + kRecSign, 0);
    SetDecExponent(r, rec, exponent);
    u32 count = 0;
    while (count < kMaxDigits && w < end) SetDigit(r, rec, count++, fen::Ld8(r, w++));
    fen::St8(r, rec + kRecCount, count);
    if (w < end) {
        const u32 d = fen::Ld8(r, w);
        bool up = d > 5;
        if (d == 5) {
            for (u32 p = w + 1; p < end; p++)
                if (fen::Ld8(r, p) != 0) up = true;
            if (!up) up = Digit(r, rec, count - 1) & 1;
        }
        if (up) {
            r[0] = rec, r[1] = count;
            FEN_CALL(DecimalIncrementAt);
        }
    }
    r[0] = rec;
    r[fen::SP] += 64;
    FEN_POP_RETURN(0x0FF8u);
}

// A record from ASCII digits with the exponent of the first, 32 digits at most.
FEN_FUNC(DecimalFromDigitText) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 4 | 1u << fen::LR);
    r[4] = r[0];
    SetDecExponent(r, r[4], static_cast<s32>(r[2]));
    fen::St8(r, r[4] + kRecSign, 0);
    u32 text = r[1], count = 0, c;
    while (count < kMaxDigits && (c = fen::Ld8(r, text)) != 0) {
        FEN_CYCLES(6);
        SetDigit(r, r[4], count++, c - 0x30);
        text++;
    }
    fen::St8(r, r[4] + kRecCount, count);
    c = fen::Ld8(r, text);
    bool up = c > '5';
    if (c == '5') {
        for (u32 p = text + 1; fen::Ld8(r, p) != 0; p++) {
            FEN_CYCLES(5);
            if (fen::Ld8(r, p) != '0') up = true;
        }
        if (!up) up = Digit(r, r[4], count - 1) & 1;
    }
    if (up) {
        r[0] = r[4], r[1] = count;
        FEN_CALL(DecimalIncrementAt);
    }
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4);
}

// R = 2^n: small powers from the ROM's texts, the others by squaring.
FEN_FUNC(DecimalPow2) {
    FEN_CYCLES(12);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << fen::LR);
    r[fen::SP] -= 76;
    r[4] = r[0], r[5] = r[1];
    const s32 n = static_cast<s32>(r[5]);
    const u32 c = r[fen::SP], t = r[fen::SP] + kRecSize;
    s32 pool = -1, exponent = 0;
    if (n == -64)
        pool = 0, exponent = -20;
    else if (n == -53)
        pool = 1, exponent = -16;
    else if (n == -32)
        pool = 2, exponent = -10;
    else if (n == -16)
        pool = 3, exponent = -5;
    else if (n >= -8 && n <= 8) {
        pool = 4 + (n + 8);
        exponent = n <= -7 ? -3 : n <= -4 ? -2 : n <= -1 ? -1 : n <= 3 ? 0 : n <= 6 ? 1 : 2;
    }
    if (pool >= 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kPow2TextPools + 4 * static_cast<u32>(pool));
        r[2] = static_cast<u32>(exponent);
        FEN_CALL(DecimalFromDigitText);
    } else {
        // n / 2 toward zero, as the ARM forms it: (n + the sign bit) >> 1.
        r[0] = t, r[1] = fen::Asr(r[5] + (r[5] >> 31), 1);
        FEN_CALL(DecimalPow2);
        r[0] = r[4], r[1] = t, r[2] = t;
        FEN_CALL(DecimalMultiply);
        if (n & 1) {
            CopyRecord(r, c, r[4]);
            r[0] = t;
            r[1] = fen::Ld32(r, n > 0 ? kPow2TextPools + 0x34 : kPow2TextPools + 0x2C); // 2^1, 2^-1
            r[2] = n > 0 ? 0 : static_cast<u32>(-1);
            FEN_CALL_NTH(DecimalFromDigitText, 2);
            r[0] = r[4], r[1] = c, r[2] = t;
            FEN_CALL_NTH(DecimalMultiply, 2);
        }
    }
    r[0] = r[4];
    r[fen::SP] += 76;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

namespace {
// Digits beyond `from` up to the record's count are all zero.
bool ZerosFrom(u32* r, u32 rec, u32 from) {
    for (u32 i = from; i < Count(r, rec); i++)
        if (Digit(r, rec, i) != 0) return false;
    return true;
}
} // namespace

// Whether two records hold one value (trailing zeros do not count).
FEN_FUNC(DecimalEqual) {
    FEN_CYCLES(12);
    const u32 a = r[0], b = r[1];
    const bool az = Digit(r, a, 0) == 0, bz = Digit(r, b, 0) == 0;
    if (az || bz)
        r[0] = az && bz;
    else if (DecExponent(r, a) != DecExponent(r, b))
        r[0] = 0;
    else {
        const u32 la = Count(r, a), lb = Count(r, b), shorter = la < lb ? la : lb;
        r[0] = 1;
        for (u32 i = 0; i < shorter && r[0]; i++) {
            FEN_CYCLES(5);
            if (Digit(r, a, i) != Digit(r, b, i)) r[0] = 0;
        }
        if (r[0]) r[0] = ZerosFrom(r, la > lb ? a : b, shorter);
    }
    FEN_RETURN_LR();
}

// Whether A's value is below B's.
FEN_FUNC(DecimalLess) {
    FEN_CYCLES(12);
    const u32 a = r[0], b = r[1];
    if (Digit(r, a, 0) == 0)
        r[0] = Digit(r, b, 0) != 0;
    else if (Digit(r, b, 0) == 0)
        r[0] = 0;
    else if (DecExponent(r, a) != DecExponent(r, b))
        r[0] = DecExponent(r, a) < DecExponent(r, b);
    else {
        const u32 la = Count(r, a), lb = Count(r, b), shorter = la < lb ? la : lb;
        u32 i = 0;
        while (i < shorter && Digit(r, a, i) == Digit(r, b, i)) {
            FEN_CYCLES(5);
            i++;
        }
        if (i < shorter)
            r[0] = Digit(r, a, i) < Digit(r, b, i);
        else
            r[0] = la <= lb ? !ZerosFrom(r, b, la) : 0;
    }
    FEN_RETURN_LR();
}

// R = A - B for B not above A, 32 digits at most, rounded half to even.
FEN_FUNC(DecimalSubtract) {
    FEN_CYCLES(20);
    fen::Push(r, 0x70u | 1u << fen::LR);
    const u32 rec = r[0], a = r[1], b = r[2];
    CopyRecord(r, rec, a);
    if (Digit(r, b, 0) != 0) {
        const s32 s = DecExponent(r, a) - DecExponent(r, b);
        const s32 la = static_cast<s32>(Count(r, a)), lb = static_cast<s32>(Count(r, b));
        s32 window = (la > lb ? la : lb) + s;
        if (window > static_cast<s32>(kMaxDigits)) window = kMaxDigits;
        const u32 L = static_cast<u32>(window);
        for (u32 count = Count(r, rec); count < L; count++) SetDigit(r, rec, count, 0);
        fen::St8(r, rec + kRecCount, L);
        const s32 overlapEnd = lb + s < window ? lb + s : window;
        for (s32 p = overlapEnd - 1; p >= s; p--) {
            FEN_CYCLES(8);
            const u32 pd = static_cast<u32>(p);
            const u32 bd = Digit(r, b, static_cast<u32>(p - s));
            if (Digit(r, rec, pd) < bd) BorrowInto(r, rec, pd);
            SetDigit(r, rec, pd, Digit(r, rec, pd) - bd);
        }
        if (lb + s > window) {
            const u32 first = static_cast<u32>(window - s);
            const u32 d = Digit(r, b, first);
            bool down = d > 5;
            if (d == 5) {
                for (u32 i = first + 1; i < static_cast<u32>(lb); i++)
                    if (Digit(r, b, i) != 0) down = true;
                if (!down) down = Digit(r, rec, L - 1) & 1;
            }
            if (down) {
                if (Digit(r, rec, L - 1) == 0) BorrowInto(r, rec, L - 1);
                SetDigit(r, rec, L - 1, Digit(r, rec, L - 1) - 1);
            }
        }
        u32 k = 0;
        while (k < L && Digit(r, rec, k) == 0) k++;
        if (k == L) {
            fen::St8(r, rec + kRecCount, 1);
        } else {
            SetDecExponent(r, rec, DecExponent(r, rec) - static_cast<s32>(k));
            for (u32 i = k; i < L; i++) SetDigit(r, rec, i - k, Digit(r, rec, i));
            u32 count = L - k;
            while (Digit(r, rec, count - 1) == 0) count--;
            fen::St8(r, rec + kRecCount, count);
        }
    }
    r[0] = rec;
    FEN_POP_RETURN(0x70u);
}

// The decimal value of a double: its odd integer significand times a decimal
// power of two, 32 digits at most.
FEN_FUNC(DecimalFromDouble) {
    FEN_CYCLES(20);
    fen::Push(r, 0x1F0u | 1u << fen::LR);
    r[fen::SP] -= 88;
    constexpr u32 kFraction = 0, kBinaryExponent = 8, kPowerRecord = 12, kSignificandRecord = 50;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = r[5], r[1] = r[6];
    FEN_CALL(DoubleSignBit);
    r[7] = r[0] != 0 ? 1 : 0;
    r[0] = 0, r[1] = 0, r[2] = r[5], r[3] = r[6];
    FEN_CALL(DoubleCompareEq);
    if (fen::EQ(r)) {
        SetSingleDigit(r, r[4], r[7], 0);
    } else {
        r[0] = r[5], r[1] = r[6];
        FEN_CALL(DoubleClassify);
        if (r[0] == 1 || r[0] == 2) {
            SetSingleDigit(r, r[4], r[7], r[0] == 1 ? kNaNDigit : kInfinityDigit);
        } else {
            if (r[7]) {
                r[0] = 0, r[1] = 0, r[2] = r[5], r[3] = r[6];
                FEN_CALL(DoubleSubtract);
                r[5] = r[0], r[6] = r[1];
            }
            r[0] = r[5], r[1] = r[6], r[2] = r[fen::SP] + kBinaryExponent;
            FEN_CALL(DoubleSplitExponent);
            fen::St32(r, r[fen::SP] + kFraction, r[0]);
            fen::St32(r, r[fen::SP] + kFraction + 4, r[1]);
            // Trailing zero bits of the significand (hidden bit set): bits below
            // the lowest set bit, counted.
            const u32 lo = r[0], hi = r[1] | 0x00100000;
            u32 lowLo = lo & (0u - lo);
            u32 lowHi = lo ? 0 : hi & (0u - hi);
            r[0] = lowLo - 1, r[1] = lowHi - (lowLo == 0 ? 1 : 0);
            FEN_CALL(BitCount64);
            r[8] = 53 - r[0]; // significant bits
            r[0] = r[fen::SP] + kPowerRecord;
            r[1] = fen::Ld32(r, r[fen::SP] + kBinaryExponent) - r[8];
            FEN_CALL(DecimalPow2);
            r[0] = fen::Ld32(r, r[fen::SP] + kFraction), r[1] = fen::Ld32(r, r[fen::SP] + kFraction + 4), r[2] = r[8];
            FEN_CALL(DoubleScalePow2);
            FEN_CALL(DoubleToUint64);
            r[2] = r[1], r[1] = r[0], r[0] = r[fen::SP] + kSignificandRecord;
            FEN_CALL(DecimalFromUint64);
            r[0] = r[4], r[1] = r[fen::SP] + kSignificandRecord, r[2] = r[fen::SP] + kPowerRecord;
            FEN_CALL(DecimalMultiply);
            fen::St8(r, r[4] + kRecSign, r[7]);
        }
    }
    r[0] = r[4];
    r[fen::SP] += 88;
    FEN_POP_RETURN(0x1F0u);
}

// The digits of a double for the formatted output: rounded to the requested
// count, as ASCII, with the exponent of the last digit.
FEN_FUNC(DecimalFromDoubleDigits) {
    FEN_CYCLES(16);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << fen::LR);
    r[4] = r[3], r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(DecimalFromDouble);
    if (Digit(r, r[4], 0) <= 9) {
        s32 n = static_cast<s32>(fen::LdS16(r, r[5] + 2));
        if (n > static_cast<s32>(kMaxDigits)) n = kMaxDigits;
        r[0] = r[4], r[1] = static_cast<u32>(n);
        FEN_CALL(DecimalRoundDigits);
        u32 count = Count(r, r[4]);
        while (static_cast<s32>(count) < n) SetDigit(r, r[4], count++, 0);
        fen::St8(r, r[4] + kRecCount, count);
        SetDecExponent(r, r[4], DecExponent(r, r[4]) - static_cast<s32>(count) + 1);
        for (u32 i = 0; i < count; i++) SetDigit(r, r[4], i, Digit(r, r[4], i) + '0');
    }
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Number of set bits of a 64-bit value (parallel sums).
FEN_FUNC(BitCount64) {
    FEN_CYCLES(16);
    const u32 m1 = fen::Ld32(r, kBitMaskPools), m2 = fen::Ld32(r, kBitMaskPools + 4),
              m4 = fen::Ld32(r, kBitMaskPools + 8);
    auto bytes = [&](u32 v) {
        v = (v & m1) + ((v >> 1) & m1);
        v = (v & m2) + ((v >> 2) & m2);
        return (v & m4) + ((v >> 4) & m4);
    };
    const u32 sum = bytes(r[0]) + bytes(r[1]);
    r[0] = (sum & 0xFF) + (sum >> 8 & 0xFF) + (sum >> 16 & 0xFF) + (sum >> 24);
    FEN_RETURN_LR();
}
