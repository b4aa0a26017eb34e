// Double-precision soft float of the game's C library: the decimal and text
// conversions, the formatted output and overlay 0's network code do their
// binary64 arithmetic through these routines.
#include "game/declarations/routines.h"
#include "game/main/clib/soft_float/rounding.h"
#include "runtime/kit.h"

namespace {

using Tessarin::s32;
using Tessarin::u32;
using Tessarin::u64;
using namespace fen::softfloat;

constexpr u32 kSign = 0x80000000;
constexpr u64 kSign64 = 0x8000000000000000ull;
constexpr u64 kDefaultNaN = 0x7FFFFFFFFFFFFFFFull;
constexpr u32 kAddInfinityPool = 0x0208E1DC;
constexpr u32 kSubtractInfinityPool = 0x0208ECB4;
constexpr u32 kUint64ShiftPool = 0x0208E36C; // exponent field of 2^63
constexpr u32 kMultiplyInfinityPool = 0x0208E74C;
constexpr u32 kSqrtMaskPool = 0x0208E8E0, kSqrtNaNBitsPool = 0x0208E8E4, kSqrtErrorWordPool = 0x0208E8E8;
constexpr u32 kDivideMaskPool = 0x020907EC;
constexpr u32 kDivideTableBase = 0x020902E4; // indexed by the divisor's high word >> 12
constexpr u32 kDomainError = 33;

u64 Pair(u32* r, int first) { return u64{r[first + 1]} << 32 | r[first]; }
void SetResult(u32* r, u64 v) { r[0] = static_cast<u32>(v), r[1] = static_cast<u32>(v >> 32); }
u32 Exponent(u64 a) { return static_cast<u32>(a >> 52) & 0x7FF; }
bool IsNaN(u64 a) { return (a << 1) > 0xFFE0000000000000ull; }
bool IsInf(u64 a) { return (a << 1) == 0xFFE0000000000000ull; }
bool IsZero(u64 a) { return (a << 1) == 0; }

// Significand with the implicit bit and the exponent of its lowest bit.
void Unpack(u64 a, u64& m, int& lsb) {
    const u32 e = Exponent(a);
    m = a & 0x000FFFFFFFFFFFFFull;
    if (e) m |= 0x0010000000000000ull;
    lsb = static_cast<int>(e ? e : 1) - 1075;
}

// The shared body of addition and subtraction; `infinityPool` names the literal
// word of the code that adds magnitudes.
u64 Add(u32* r, u64 a, u64 b) {
    if (IsNaN(a) || IsNaN(b)) return kDefaultNaN;
    const bool subtract = ((a ^ b) & kSign64) != 0;
    if (IsInf(a) || IsInf(b)) {
        if (IsInf(a) && IsInf(b) && subtract) return kDefaultNaN;
        const u64 inf = IsInf(a) ? a : b;
        const u32 pool = subtract ? kSubtractInfinityPool : kAddInfinityPool;
        return (u64{fen::Ld32(r, pool)} << 32) | (inf & kSign64);
    }
    if (IsZero(a)) return IsZero(b) ? (a & b) : b; // -0 only for (-0) + (-0)
    if (IsZero(b)) return a;
    if ((a & ~kSign64) < (b & ~kSign64)) {
        const u64 t = a;
        a = b;
        b = t;
    }
    u64 ma, mb;
    int la, lb;
    Unpack(a, ma, la);
    Unpack(b, mb, lb);
    // Beyond 64 bits apart the smaller operand only decides the sticky bit.
    const int apart = la - lb;
    const int scale = apart < 64 ? apart : 64;
    const u128 big = static_cast<u128>(ma) << scale;
    const u128 small = apart < 64 ? u128{mb} : u128{1};
    const u128 sum = subtract ? big - small : big + small;
    if (sum == 0) return 0;
    const u64 result = RoundPack64(a & kSign64, la - scale, sum);
    if (IsInf(result)) return (u64{fen::Ld32(r, kAddInfinityPool)} << 32) | (result & kSign64);
    return result;
}

} // namespace

// Sum of two doubles.
FEN_FUNC(DoubleAdd) {
    FEN_CYCLES(30);
    fen::Push(r, 1u << 4 | 1u << fen::LR);
    SetResult(r, Add(r, Pair(r, 0), Pair(r, 2)));
    FEN_POP_RETURN(1u << 4);
}

// Narrows a double to a single, rounding to nearest even.
FEN_FUNC(DoubleToFloat) {
    FEN_CYCLES(16);
    const u64 x = Pair(r, 0);
    const u32 sign = r[1] & kSign;
    if (IsNaN(x))
        r[0] = 0x7FFFFFFF;
    else if (IsInf(x))
        r[0] = sign | 0x7F800000;
    else if (IsZero(x))
        r[0] = sign;
    else {
        u64 m;
        int lsb;
        Unpack(x, m, lsb);
        r[0] = RoundPack32(sign, lsb, m);
    }
    FEN_RETURN_LR();
}

// Double to unsigned 64-bit integer, truncating; negatives give 0, large values
// and NaNs all ones.
FEN_FUNC(DoubleToUint64) {
    FEN_CYCLES(12);
    const u32 lo = r[0], hi = r[1];
    if (hi & kSign) {
        const bool nan = hi > 0xFFF00000 || (hi == 0xFFF00000 && lo != 0);
        r[0] = r[1] = nan ? 0xFFFFFFFF : 0;
        FEN_RETURN_LR();
    }
    const s32 k = static_cast<s32>(fen::Ld32(r, kUint64ShiftPool) - (hi >> 20));
    if (k < 0) {
        r[0] = r[1] = 0xFFFFFFFF;
    } else if (k >= 64) {
        r[0] = r[1] = 0;
    } else {
        const u64 m = (u64{(hi << 11) | (lo >> 21) | kSign} << 32) | (lo << 11);
        SetResult(r, m >> k);
    }
    FEN_RETURN_LR();
}

// Signed integer to double (exact).
FEN_FUNC(DoubleFromInt) {
    FEN_CYCLES(10);
    const u32 sign = r[0] & kSign;
    const u32 v = sign ? 0u - r[0] : r[0];
    if (v == 0) {
        r[1] = 0;
        FEN_RETURN_LR();
    }
    const u32 c = fen::Clz(v);
    const u32 m = (v << c) << 1; // the leading one dropped
    r[1] = sign | ((0x41E - c) << 20) | (m >> 12);
    r[0] = m << 20;
    FEN_RETURN_LR();
}

// Unsigned integer to double (exact).
FEN_FUNC(DoubleFromUint) {
    FEN_CYCLES(10);
    const u32 v = r[0];
    if (v == 0) {
        r[1] = 0;
        FEN_RETURN_LR();
    }
    const u32 c = fen::Clz(v);
    const u32 m = (v << c) << 1;
    r[1] = ((0x41E - c) << 20) | (m >> 12);
    r[0] = m << 20;
    FEN_RETURN_LR();
}

// Product of two doubles.
FEN_FUNC(DoubleMultiply) {
    FEN_CYCLES(40);
    fen::Push(r, 0xF0u | 1u << fen::LR);
    const u64 a = Pair(r, 0), b = Pair(r, 2);
    const u64 sign = (a ^ b) & kSign64;
    u64 result;
    if (IsNaN(a) || IsNaN(b) || ((IsInf(a) || IsInf(b)) && (IsZero(a) || IsZero(b)))) {
        result = kDefaultNaN;
    } else if (IsInf(a) || IsInf(b)) {
        result = (u64{fen::Ld32(r, kMultiplyInfinityPool)} << 32) | sign;
    } else if (IsZero(a) || IsZero(b)) {
        result = sign;
    } else {
        u64 ma, mb;
        int la, lb;
        Unpack(a, ma, la);
        Unpack(b, mb, lb);
        result = RoundPack64(sign, la + lb, static_cast<u128>(ma) * mb);
        if (IsInf(result)) result = (u64{fen::Ld32(r, kMultiplyInfinityPool)} << 32) | sign;
    }
    SetResult(r, result);
    FEN_POP_RETURN(0xF0u);
}

namespace {
// floor(sqrt(v)) and whether v was not a perfect square, bit by bit.
u128 SquareRootSticky(u128 v, bool* inexact) {
    u128 root = 0, rem = v;
    u128 bit = u128{1} << 126;
    while (bit > v) bit >>= 2;
    while (bit != 0) {
        if (rem >= root + bit) {
            rem -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    *inexact = rem != 0;
    return root;
}
} // namespace

// Square root of a double; negative operands and NaNs set the error word.
FEN_FUNC(DoubleSqrt) {
    FEN_CYCLES(60);
    fen::Push(r, 0x70u | 1u << fen::LR);
    const u64 x = Pair(r, 0);
    if (IsZero(x)) FEN_POP_RETURN(0x70u);
    if (r[1] < fen::Ld32(r, kSqrtMaskPool)) {
        u64 m;
        int lsb;
        Unpack(x, m, lsb);
        // An even exponent, and at least 112 bits under the root for 56 of result.
        int shift = 112 - TopBit(m);
        if ((lsb - shift) & 1) shift++;
        bool inexact;
        const u128 root = SquareRootSticky(static_cast<u128>(m) << shift, &inexact);
        SetResult(r, RoundPack64(0, (lsb - shift) / 2 - 1, root << 1 | (inexact ? 1 : 0)));
        FEN_POP_RETURN(0x70u);
    }
    if (x != 0x7FF0000000000000ull) {
        r[1] |= fen::Ld32(r, kSqrtNaNBitsPool);
        fen::St32(r, fen::Ld32(r, kSqrtErrorWordPool), kDomainError);
    }
    FEN_POP_RETURN(0x70u);
}

// Difference of two doubles: the sum with b's sign inverted.
FEN_FUNC(DoubleSubtract) {
    FEN_CYCLES(30);
    fen::Push(r, 1u << 4 | 1u << fen::LR);
    r[3] ^= kSign;
    SetResult(r, Add(r, Pair(r, 0), Pair(r, 2)));
    FEN_POP_RETURN(1u << 4);
}

namespace {

enum class Order { Ordered, Zeros, Unordered };

// The body the five comparisons share: C set exactly when a >= b and Z when
// a == b for ordered operands that are not both zeros.
Order CompareBody(u32* r) {
    auto nanFlags = [r](u32 hi, u32 lo) {
        if ((hi << 1) + 0x00200000 < (hi << 1)) { // exponent all ones
            if ((hi << 1) != 0xFFE00000)
                return fen::SetFlag(r, fen::kFlagN, 0), fen::SetFlag(r, fen::kFlagV, 0), true;
            if (lo != 0) return fen::SetFlag(r, fen::kFlagN, lo >> 31), fen::SetFlag(r, fen::kFlagV, 0), true;
        }
        return false;
    };
    r[12] = 0x00200000;
    if (nanFlags(r[1], r[0]) || nanFlags(r[3], r[2])) {
        fen::SetFlag(r, fen::kFlagZ, 0), fen::SetFlag(r, fen::kFlagC, 1);
        return Order::Unordered;
    }
    r[12] = r[1] | r[3];
    if (!(r[12] & kSign)) {
        fen::Subs(r, r[1], r[3]);
        if (fen::EQ(r)) fen::Subs(r, r[0], r[2]);
        return Order::Ordered;
    }
    r[12] = (r[12] << 1) | r[0] | r[2];
    if (r[12] == 0) {
        fen::SetFlag(r, fen::kFlagN, 0), fen::SetFlag(r, fen::kFlagZ, 1), fen::SetFlag(r, fen::kFlagC, 1);
        return Order::Zeros;
    }
    fen::Subs(r, r[3], r[1]);
    if (fen::EQ(r)) fen::Subs(r, r[2], r[0]);
    return Order::Ordered;
}

// Writes the flag byte back after a repair, as the routines do with MSR.
void WriteFlags(u32* r) {
    r[12] = fen::ReadPsr(r, 0);
    fen::WritePsr(r, 0, 8, r[12]);
}

} // namespace

// a > b for two doubles (HI when above).
FEN_FUNC(DoubleCompareGt) {
    FEN_CYCLES(12);
    const Order order = CompareBody(r);
    if (order != Order::Ordered) fen::SetFlag(r, fen::kFlagC, 0), WriteFlags(r);
    r[0] = fen::HI(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// a <= b for two doubles (LS when at most).
FEN_FUNC(DoubleCompareLe) {
    FEN_CYCLES(12);
    const Order order = CompareBody(r);
    if (order == Order::Unordered) fen::SetFlag(r, fen::kFlagZ, 0), fen::SetFlag(r, fen::kFlagC, 1), WriteFlags(r);
    if (order == Order::Zeros) fen::SetFlag(r, fen::kFlagZ, 1), fen::SetFlag(r, fen::kFlagC, 0), WriteFlags(r);
    r[0] = fen::LS(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// a < b for two doubles (CC when below).
FEN_FUNC(DoubleCompareLt) {
    FEN_CYCLES(12);
    const Order order = CompareBody(r);
    if (order != Order::Ordered) fen::SetFlag(r, fen::kFlagC, 1), WriteFlags(r);
    r[0] = fen::CC(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// a == b for two doubles (EQ when equal).
FEN_FUNC(DoubleCompareEq) {
    FEN_CYCLES(12);
    const Order order = CompareBody(r);
    if (order == Order::Unordered) fen::SetFlag(r, fen::kFlagZ, 0), WriteFlags(r);
    r[0] = fen::EQ(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// a != b or unordered for two doubles (NE when not equal).
FEN_FUNC(DoubleCompareNe) {
    FEN_CYCLES(12);
    const Order order = CompareBody(r);
    if (order == Order::Unordered) fen::SetFlag(r, fen::kFlagZ, 0), WriteFlags(r);
    r[0] = fen::NE(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// b / a: exchanges the operand pairs and continues in the division.
FEN_FUNC(DoubleDivideReversed) {
    FEN_CYCLES(6);
    r[0] ^= r[2], r[2] ^= r[0], r[0] ^= r[2];
    r[1] ^= r[3], r[3] ^= r[1], r[1] ^= r[3];
    FEN_TAIL(DoubleDivide);
}

namespace {

// Significand with the implicit bit at bit 52 and the biased exponent, below 1
// for a normalised denormal.
void Normalise(u64 a, u64& m, s32& e) {
    e = static_cast<s32>(Exponent(a));
    m = a & 0x000FFFFFFFFFFFFFull;
    if (e == 0) {
        const int shift = 52 - TopBit(m);
        m <<= shift;
        e = 1 - shift;
    } else {
        m |= 0x0010000000000000ull;
    }
}

u64 Divide(u32* r, u64 a, u64 b) {
    const u64 quietBit = 0x7FF8000000000000ull;
    const u64 sign = (a ^ b) & kSign64;
    const bool aQuiet = a & 0x0008000000000000ull, bQuiet = b & 0x0008000000000000ull;
    if (IsNaN(a)) return !aQuiet ? a | quietBit : (IsNaN(b) && bQuiet) ? b : a;
    if (IsNaN(b)) return bQuiet ? b : a | quietBit;
    if ((IsZero(a) && IsZero(b)) || (IsInf(a) && IsInf(b))) return a | quietBit;
    if (IsInf(a) || IsZero(b)) return sign | 0x7FF0000000000000ull;
    if (IsInf(b) || IsZero(a)) return sign;

    u64 n, d;
    s32 ea, eb;
    Normalise(a, n, ea);
    Normalise(b, d, eb);
    // 2 x exponent + sign, as the routine carries them.
    s32 r12 = 2 * ea + static_cast<s32>(sign >> 63) - 2 * eb;
    if (n < d) n <<= 1, r12 -= 2, ea--;
    const u32 r0 = static_cast<u32>(n), r1 = static_cast<u32>(n >> 32);
    const u32 r2 = static_cast<u32>(d), r3 = static_cast<u32>(d >> 32);
    const u32 t = fen::Ld8(r, kDivideTableBase + (r3 >> 12));
    const u32 nl = 0u - r2, nh = 0u - r3 - (r2 != 0 ? 1 : 0);
    const u32 y1 = ((((nh * t) + 0x20000000) >> 7) * t) >> 13;
    const u32 s = (nh << 10) | (nl >> 22);
    const u32 y2 = (y1 << 14) + ((((s * y1) >> 16) * y1) >> 16);
    const u32 A = (r1 << 10) | (r0 >> 22);
    const u64 P = u64{A} * y2;
    const u32 Ph = static_cast<u32>(P >> 32);
    const u64 L = u64{nl} * Ph;
    const u32 Rh = nh * Ph + static_cast<u32>(L >> 32);
    const u32 Rl = static_cast<u32>(L);
    const u32 R = ((Rh << 6) | (Rl >> 26)) + 4 * r0;
    const u64 C = u64{R} * y2;
    const u32 qlo = (Ph << 24) + static_cast<u32>(C >> 32);
    const u32 qhi = static_cast<u32>(P >> 40) + (qlo < (Ph << 24) ? 1 : 0);
    const u32 f = static_cast<u32>(C);
    if (r12 >= 0x800) return sign | 0x7FF0000000000000ull;
    r12 += 0x7FC;
    if (r12 < 0) {
        // Below the normal range: the exact quotient, rounded to a denormal.
        bool inexact;
        const u128 q = DivideSticky(static_cast<u128>(n) << 64, d, &inexact);
        return RoundPack64(sign, ea - eb - 65, q << 1 | (inexact ? 1 : 0));
    }
    const u32 hi = static_cast<u32>(sign >> 32) + qhi + ((static_cast<u32>(r12) & 0x7FFFFFFE) << 19);
    u64 result = (u64{hi} << 32) | qlo;
    if (f & kSign) {
        result++;
    } else {
        const u64 q = (u64{qhi} << 32) | qlo;
        const u64 product = (2 * q + 1) * d;
        if (((static_cast<u32>(product >> 32) - (r0 << 21)) & kSign) != 0) result++;
    }
    return result;
}

} // namespace

// Quotient of two doubles, seeded from the ROM's reciprocal table.
FEN_FUNC(DoubleDivide) {
    FEN_CYCLES(60);
    fen::Push(r, 0x70u | 1u << fen::LR);
    SetResult(r, Divide(r, Pair(r, 0), Pair(r, 2)));
    FEN_POP_RETURN(0x70u);
}
