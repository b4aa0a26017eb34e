// Single-precision soft float of the game's C library: every floating-point
// operation the game does on binary32 values runs through these leaf routines.
#include "game/declarations/routines.h"
#include "game/main/clib/soft_float/rounding.h"
#include "runtime/kit.h"

namespace {

using Tessarin::s32;
using Tessarin::u32;
using namespace fen::softfloat;

constexpr u32 kDefaultNaN = 0x7FFFFFFF;
constexpr u32 kSign = 0x80000000;
constexpr u32 kDivideTableBase = 0x0208F1E8;  // indexed by the divisor's significand >> 15
constexpr u32 kInfinityHighPool = 0x0208F66C; // high word of a double infinity
constexpr u32 kSqrtNaNBitsPool = 0x0208F9F0;
constexpr u32 kErrorWordPool = 0x0208F9F4; // address of the library's error word
constexpr u32 kDomainError = 33;

bool IsNaN(u32 a) { return (a << 1) > 0xFF000000; }
u32 Exponent(u32 a) { return a >> 23 & 0xFF; }

// Significand with the implicit bit and the exponent of its lowest bit.
void Unpack(u32 a, u32& m, int& lsb) {
    const u32 e = Exponent(a);
    m = e ? (a & 0x007FFFFF) | 0x00800000 : a & 0x007FFFFF;
    lsb = static_cast<int>(e ? e : 1) - 150;
}

u32 Add(u32 a, u32 b) {
    if (IsNaN(a) || IsNaN(b)) return kDefaultNaN;
    if (Exponent(a) == 0xFF || Exponent(b) == 0xFF) {
        if (Exponent(a) == 0xFF && Exponent(b) == 0xFF && ((a ^ b) & kSign)) return kDefaultNaN;
        return Exponent(a) == 0xFF ? a : b;
    }
    if ((a << 1) == 0) return (b << 1) ? b : (a & b); // -0 only for (-0) + (-0)
    if ((b << 1) == 0) return a;
    if ((a & ~kSign) < (b & ~kSign)) {
        const u32 t = a;
        a = b;
        b = t;
    }
    u32 ma, mb;
    int la, lb;
    Unpack(a, ma, la);
    Unpack(b, mb, lb);
    // Beyond 60 bits apart the smaller operand only decides the sticky bit.
    const int apart = la - lb;
    const int scale = apart < 60 ? apart : 60;
    const u128 big = static_cast<u128>(ma) << scale;
    const u128 small = apart < 60 ? u128{mb} : u128{1};
    const u128 sum = ((a ^ b) & kSign) ? big - small : big + small;
    if (sum == 0) return 0;
    return RoundPack32(a & kSign, la - scale, sum);
}

u32 Multiply(u32 a, u32 b) {
    const u32 sign = (a ^ b) & kSign;
    if (IsNaN(a) || IsNaN(b)) return kDefaultNaN;
    const bool zero = (a << 1) == 0 || (b << 1) == 0;
    if (Exponent(a) == 0xFF || Exponent(b) == 0xFF) return zero ? kDefaultNaN : sign | 0x7F800000;
    if (zero) return sign;
    u32 ma, mb;
    int la, lb;
    Unpack(a, ma, la);
    Unpack(b, mb, lb);
    return RoundPack32(sign, la + lb, static_cast<u128>(static_cast<u64>(ma) * mb));
}

// Normalised 24-bit significand and biased exponent (below 1 for denormals).
void Normalise(u32 a, u32& m, s32& e) {
    e = static_cast<s32>(Exponent(a));
    m = a & 0x007FFFFF;
    if (e == 0) {
        const u32 shift = fen::Clz(m) - 8;
        m <<= shift;
        e = 1 - static_cast<s32>(shift);
    } else {
        m |= 0x00800000;
    }
}

u32 Divide(u32* r, u32 a, u32 b) {
    const u32 sign = (a ^ b) & kSign;
    if (IsNaN(a) || IsNaN(b)) return kDefaultNaN;
    const bool aInf = Exponent(a) == 0xFF, bInf = Exponent(b) == 0xFF;
    const bool aZero = (a << 1) == 0, bZero = (b << 1) == 0;
    if ((aInf && bInf) || (aZero && bZero)) return kDefaultNaN;
    if (aInf || bZero) return sign | 0x7F800000;
    if (bInf || aZero) return sign;
    u32 n, d;
    s32 ea, eb;
    Normalise(a, n, ea);
    Normalise(b, d, eb);
    if (n < d) n <<= 1, ea--;
    const u32 t = fen::Ld8(r, kDivideTableBase + (d >> 15));
    const u32 u = ((fen::Asr(0u - d, 1) * t) >> 6) ^ 0x02000000;
    const u32 x1 = u * t;
    const u32 y = x1 >> 14;
    const u32 w = (((y * (0u - d)) >> 12) * y) >> 15;
    const u32 x2 = (x1 & 0xFFFFC000) + w;
    u32 f, q;
    fen::UMull(f, q, n, x2);
    const s32 apart = ea - eb;
    if (apart > 127) return sign | 0x7F800000;
    const s32 e = apart + 126;
    if (e >= 0) {
        u32 result = sign | (q + (static_cast<u32>(e) << 23));
        if (f >> 28 == 7)
            result += ((2 * q + 1) * d - (n << 24)) >> 31;
        else
            result += f >> 31;
        return result;
    }
    // Below the normal range: the exact quotient, rounded to a denormal.
    bool inexact;
    const u128 exact = DivideSticky(static_cast<u128>(n) << 40, d, &inexact);
    return RoundPack32(sign, apart - 41, exact << 1 | (inexact ? 1 : 0));
}

} // namespace

// Sum of two singles: every position, speed and timer update in float.
FEN_FUNC(FloatAdd) {
    FEN_CYCLES(24);
    r[0] = Add(r[0], r[1]);
    FEN_RETURN_LR();
}

// a < b for two singles, answered in r0 and in the flags (C clear when below).
FEN_FUNC(FloatCompareFlags) {
    FEN_CYCLES(14);
    r[3] = 0xFF000000;
    const u32 a = r[0], b = r[1];
    if ((a << 1) > r[3] || (b << 1) > r[3]) {
        r[0] = 0;
        fen::SetFlags(r, 1u << fen::kFlagN);
        r[12] = fen::ReadPsr(r, 0) | 0x20000000;
        fen::WritePsr(r, 0, 8, r[12]);
        FEN_RETURN_LR();
    }
    const u32 sa = (a & kSign) ? 0u - (a & ~kSign) : a;
    r[1] = (b & kSign) ? 0u - (b & ~kSign) : b;
    fen::Subs(r, sa, r[1]);
    r[0] = fen::LT(r) ? 1 : 0;
    r[12] = fen::ReadPsr(r, 0);
    r[12] = r[0] ? r[12] & ~0x20000000u : r[12] | 0x20000000u;
    fen::WritePsr(r, 0, 8, r[12]);
    FEN_RETURN_LR();
}

// Quotient of two singles, seeded from the ROM's reciprocal table.
FEN_FUNC(FloatDivide) {
    FEN_CYCLES(40);
    fen::Push(r, 1u << fen::LR);
    r[0] = Divide(r, r[0], r[1]);
    FEN_POP_RETURN(0);
}

// Widens a single to a double (exact).
FEN_FUNC(FloatToDouble) {
    FEN_CYCLES(12);
    const u32 a = r[0];
    const u32 s = a & kSign;
    u32 fr = a << 9;
    s32 e = static_cast<s32>(Exponent(a));
    if (e == 0xFF) {
        if (fr == 0)
            r[1] = fen::Ld32(r, kInfinityHighPool) | s, r[0] = 0;
        else
            r[1] = 0x7FFFFFFF, r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    if (e == 0) {
        if (fr == 0) {
            r[1] = s, r[0] = 0;
            FEN_RETURN_LR();
        }
        const u32 z = fen::Clz(fr >> 1);
        fr = fen::Lsl(fen::Lsl(fr >> 1, z), 1);
        e = 1 - static_cast<s32>(z);
    }
    r[1] = s | (static_cast<u32>(e + 896) << 20) | (fr >> 12);
    r[0] = fr << 20;
    FEN_RETURN_LR();
}

// Single to signed integer, truncating toward zero and saturating.
FEN_FUNC(FloatToInt) {
    FEN_CYCLES(8);
    const u32 a = r[0];
    const u32 e = Exponent(a);
    if (e >= 158) {
        r[0] = 0x7FFFFFFF + (a >> 31);
    } else {
        const u32 v = fen::Lsr((a << 8) | kSign, 158 - e);
        r[0] = (a & kSign) ? 0u - v : v;
    }
    FEN_RETURN_LR();
}

namespace {
// Rounds the 24 bits at the top of m on its low byte (ties to even).
u32 RoundOnLowByte(u32 result, u32 m) {
    const u32 low = m & 0xFF;
    if (low >= 0x80) result += (low & 0x7F) ? 1 : (result & 1);
    return result;
}
} // namespace

// Signed integer to single (round to nearest even).
FEN_FUNC(FloatFromInt) {
    FEN_CYCLES(10);
    const u32 s = r[0] & kSign;
    const u32 a = s ? 0u - r[0] : r[0];
    if (a == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    const u32 c = fen::Clz(a);
    const u32 m = a << c;
    r[0] = RoundOnLowByte(s | ((158 - c) << 23) | ((m << 1) >> 9), m);
    FEN_RETURN_LR();
}

// Unsigned integer to single (round to nearest even).
FEN_FUNC(FloatFromUint) {
    FEN_CYCLES(10);
    const u32 a = r[0];
    if (a == 0) {
        FEN_RETURN_LR();
    }
    const u32 c = fen::Clz(a);
    const u32 m = a << c;
    r[0] = RoundOnLowByte(((158 - c) << 23) | ((m >> 8) & 0x007FFFFF), m);
    FEN_RETURN_LR();
}

// Product of two singles.
FEN_FUNC(FloatMultiply) {
    FEN_CYCLES(20);
    r[0] = Multiply(r[0], r[1]);
    FEN_RETURN_LR();
}

// Square root of a single (distances from sums of squares); errors on negatives.
FEN_FUNC(FloatSqrt) {
    FEN_CYCLES(16);
    fen::Push(r, 1u << fen::LR);
    const u32 a = r[0];
    if (a == 0) FEN_POP_RETURN(0);
    if (a < 0x7F800000) {
        u32 m;
        s32 e;
        if (a < 0x00800000) {
            const u32 c = fen::Clz(a);
            m = (a << c) >> 8;
            e = 9 - static_cast<s32>(c);
        } else {
            m = (a & 0x007FFFFF) | 0x00800000;
            e = static_cast<s32>(a >> 23);
        }
        s32 h = e >> 1; // arithmetic: e is negative for small denormals
        if ((e & 1) == 0) h -= 1, m <<= 1;
        u32 rem = 2 * m, root = 0, s = 0;
        for (u32 bit = 0x01000000; bit != 0; bit >>= 1) {
            FEN_CYCLES(6);
            const u32 t = s + bit;
            if (static_cast<s32>(t) <= static_cast<s32>(rem)) s = t + bit, root += bit, rem -= t;
            rem <<= 1;
        }
        if (rem == 0) root &= ~1u;
        r[0] = (root >> 1) + (root & 1) + (static_cast<u32>(h) << 23) + 0x1F800000;
        FEN_POP_RETURN(0);
    }
    if (a != 0x7F800000 && a != 0x80000000) {
        r[0] = a | fen::Ld32(r, kSqrtNaNBitsPool);
        fen::St32(r, fen::Ld32(r, kErrorWordPool), kDomainError);
    }
    FEN_POP_RETURN(0);
}

// Difference of two singles: the sum with b's sign inverted.
FEN_FUNC(FloatSubtract) {
    FEN_CYCLES(24);
    r[1] ^= kSign;
    r[0] = Add(r[0], r[1]);
    FEN_RETURN_LR();
}
