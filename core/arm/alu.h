// ARM arithmetic as pure functions: the flag-setting add and subtract, the
// barrel shifter with its carry, the long multiplies, CLZ and the saturating
// operations. The interpreter's handlers and the recompilation kit both build
// on these, so an instruction means the same thing in interpreted and in
// translated code.
#pragma once

#include <bit>

#include "core/types.h"

namespace Tessarin::ArmAlu {

// A result with the carry and overflow it produces; N and Z follow from the
// value alone.
struct Sum {
    u32 value;
    u32 c;
    u32 v;
};

// a + b + cin.
constexpr Sum Add(u32 a, u32 b, u32 cin) {
    const u64 wide = u64(a) + b + cin;
    const u32 r = u32(wide);
    return {r, u32(wide >> 32), ((a ^ r) & (b ^ r)) >> 31};
}
// a - b - (1 - cin): the carry is "no borrow".
constexpr Sum Sub(u32 a, u32 b, u32 cin) {
    const u64 wide = u64(a) + u64(~b) + cin;
    const u32 r = u32(wide);
    return {r, u32(wide >> 32), ((a ^ b) & (a ^ r)) >> 31};
}
// ADDS and SUBS (no carry in) with the carry from a compare, which costs
// translated code less than the wide sum.
constexpr Sum Add(u32 a, u32 b) {
    const u32 r = a + b;
    return {r, u32(r < a), ((a ^ r) & (b ^ r)) >> 31};
}
constexpr Sum Sub(u32 a, u32 b) {
    const u32 r = a - b;
    return {r, u32(a >= b), ((a ^ b) & (a ^ r)) >> 31};
}

constexpr u32 Ror(u32 v, u32 s) {
    s &= 31;
    return s ? (v >> s) | (v << (32 - s)) : v;
}

enum ShiftKind : int { Shift_LSL = 0, Shift_LSR = 1, Shift_ASR = 2, Shift_ROR = 3 };

// clang-format off
// Shift by an immediate amount s (0-31), the encoded forms: LSR/ASR #0 mean
// 32 and ROR #0 is RRX. `carry` holds C on entry and the shifter carry-out.
template <int Kind>
constexpr u32 ShiftImm(u32 v, u32 s, u32& carry) {
    if constexpr (Kind == Shift_LSL) {
        if (s == 0) return v;
        carry = (v >> (32 - s)) & 1;
        return v << s;
    } else if constexpr (Kind == Shift_LSR) {
        if (s == 0) { carry = v >> 31; return 0; }
        carry = (v >> (s - 1)) & 1;
        return v >> s;
    } else if constexpr (Kind == Shift_ASR) {
        if (s == 0) { carry = v >> 31; return u32(s32(v) >> 31); }
        carry = (v >> (s - 1)) & 1;
        return u32(s32(v) >> s);
    } else {
        if (s == 0) { const u32 r = (carry << 31) | (v >> 1); carry = v & 1; return r; }
        carry = (v >> (s - 1)) & 1;
        return Ror(v, s);
    }
}

// Shift by a register's low byte (0-255); 0 leaves value and carry alone.
template <int Kind>
constexpr u32 ShiftReg(u32 v, u32 s, u32& carry) {
    if (s == 0) return v;
    if constexpr (Kind == Shift_LSL) {
        if (s < 32) { carry = (v >> (32 - s)) & 1; return v << s; }
        carry = s == 32 ? (v & 1) : 0;
        return 0;
    } else if constexpr (Kind == Shift_LSR) {
        if (s < 32) { carry = (v >> (s - 1)) & 1; return v >> s; }
        carry = s == 32 ? (v >> 31) : 0;
        return 0;
    } else if constexpr (Kind == Shift_ASR) {
        if (s < 32) { carry = (v >> (s - 1)) & 1; return u32(s32(v) >> s); }
        carry = v >> 31;
        return u32(s32(v) >> 31);
    } else {
        carry = (v >> ((s - 1) & 31)) & 1;
        return Ror(v, s);
    }
}
// clang-format on

// The value alone of a shift by a register (the count's bottom byte counts).
template <int Kind>
constexpr u32 ShiftValue(u32 v, u32 s) {
    u32 carry = 0;
    return ShiftReg<Kind>(v, s & 0xFF, carry);
}

// UMULL/SMULL products, and UMLAL/SMLAL with the accumulator in hi:lo.
constexpr u64 UMul64(u32 a, u32 b) { return u64(a) * b; }
constexpr u64 SMul64(u32 a, u32 b) { return u64(s64(s32(a)) * s32(b)); }
constexpr u64 Pair(u32 lo, u32 hi) { return u64(hi) << 32 | lo; }

constexpr u32 Clz(u32 v) { return u32(std::countl_zero(v)); }

// QADD and friends: the signed result clamped to 32 bits, and whether it was.
struct Saturated {
    u32 value;
    bool saturated;
};
constexpr Saturated Saturate(s64 v) {
    if (v > 0x7FFFFFFF) return {0x7FFFFFFF, true};
    if (v < -0x80000000LL) return {0x80000000, true};
    return {u32(v), false};
}
constexpr Saturated QAdd(u32 a, u32 b) { return Saturate(s64(s32(a)) + s32(b)); }
constexpr Saturated QSub(u32 a, u32 b) { return Saturate(s64(s32(a)) - s32(b)); }
// QDADD/QDSUB: b is doubled (and saturated) first; either step sets Q.
constexpr Saturated QDAdd(u32 a, u32 b) {
    const Saturated d = Saturate(2 * s64(s32(b)));
    const Saturated r = Saturate(s64(s32(a)) + s32(d.value));
    return {r.value, r.saturated || d.saturated};
}
constexpr Saturated QDSub(u32 a, u32 b) {
    const Saturated d = Saturate(2 * s64(s32(b)));
    const Saturated r = Saturate(s64(s32(a)) - s32(d.value));
    return {r.value, r.saturated || d.saturated};
}

} // namespace Tessarin::ArmAlu
