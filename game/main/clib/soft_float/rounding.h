// Exact rounding shared by the soft-float routines: a value given as an integer
// significand times a power of two is rounded to nearest-even in binary32 or
// binary64, with gradual underflow and overflow to infinity. Everything is
// integer arithmetic with bounded shifts; guest values never reach host floats.
#pragma once

#include "core/types.h"

namespace fen::softfloat {

using Tessarin::u32;
using Tessarin::u64;
using u128 = unsigned __int128;

inline int TopBit(u128 v) {
    u64 hi = static_cast<u64>(v >> 64);
    return hi ? 127 - __builtin_clzll(hi) : 63 - __builtin_clzll(static_cast<u64>(v));
}

// Rounds sig x 2^lsb (sig non-zero) to the format with kFrac fraction bits and
// an all-ones exponent of kExpMax; `sign` is the sign bit in place.
template <typename U, int kFrac, int kExpMax>
U RoundPack(U sign, int lsb, u128 sig) {
    if (sig == 0) return sign;
    constexpr int kBias = kExpMax >> 1;
    constexpr int kMinLsb = 1 - kBias - kFrac;
    const int top = TopBit(sig);
    const int biased = top + lsb + kBias;
    if (biased >= kExpMax) return sign | (static_cast<U>(kExpMax) << kFrac);
    const int shift = biased >= 1 ? top - kFrac : kMinLsb - lsb;
    u128 mant;
    if (shift <= 0) {
        mant = sig << -shift;
    } else {
        if (shift > top + 1) return sign; // below half the smallest denormal
        const u128 half = u128{1} << (shift - 1);
        const u128 rem = sig & ((half << 1) - 1);
        mant = sig >> shift;
        if (rem > half || (rem == half && (mant & 1))) mant++;
    }
    U bits = static_cast<U>(mant);
    if (biased >= 1) bits += static_cast<U>(biased - 1) << kFrac;
    if (bits >= (static_cast<U>(kExpMax) << kFrac)) bits = static_cast<U>(kExpMax) << kFrac;
    return sign | bits;
}

inline u32 RoundPack32(u32 sign, int lsb, u128 sig) { return RoundPack<u32, 23, 255>(sign, lsb, sig); }
inline u64 RoundPack64(u64 sign, int lsb, u128 sig) { return RoundPack<u64, 52, 2047>(sign, lsb, sig); }

// floor(num / den) with den non-zero, and whether a remainder was left: the
// shift-and-subtract division the exact paths use in place of host division.
inline u128 DivideSticky(u128 num, u128 den, bool* inexact) {
    u128 q = 0, rem = 0;
    for (int i = TopBit(num | 1); i >= 0; i--) {
        rem = rem << 1 | ((num >> i) & 1);
        q <<= 1;
        if (rem >= den) rem -= den, q |= 1;
    }
    *inexact = rem != 0;
    return q;
}

} // namespace fen::softfloat
