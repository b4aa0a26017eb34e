// Pieces the ARM and Thumb handlers share: flag arithmetic, the barrel shifter
// and the exception entries that several handlers fall back on.
#pragma once

#include "core/arm/arm_ops.h"
#include "core/arm/interp.h"

namespace Tessarin::Interp {

using namespace ArmOps;

inline u32 Carry(const ARM& cpu) { return (cpu.CPSR >> 29) & 1; }

inline void SetNZ(ARM& cpu, u32 r) {
    cpu.CPSR = (cpu.CPSR & 0x3FFFFFFF) | (r & kCpsrN) | (r == 0 ? kCpsrZ : 0);
}
inline void SetNZC(ARM& cpu, u32 r, u32 c) {
    cpu.CPSR = (cpu.CPSR & 0x1FFFFFFF) | (r & kCpsrN) | (r == 0 ? kCpsrZ : 0) | (c << 29);
}
inline void SetNZCV(ARM& cpu, u32 r, u32 c, u32 v) {
    cpu.CPSR = (cpu.CPSR & 0x0FFFFFFF) | (r & kCpsrN) | (r == 0 ? kCpsrZ : 0) | (c << 29) | (v << 28);
}

// a + b + cin with full flags.
inline u32 AddFlags(ARM& cpu, u32 a, u32 b, u32 cin) {
    u64 wide = u64(a) + b + cin;
    u32 r = u32(wide);
    SetNZCV(cpu, r, u32(wide >> 32), ((a ^ r) & (b ^ r)) >> 31);
    return r;
}
// a - b - (1 - cin): the carry is "no borrow".
inline u32 SubFlags(ARM& cpu, u32 a, u32 b, u32 cin) {
    u64 wide = u64(a) + u64(~b) + cin;
    u32 r = u32(wide);
    SetNZCV(cpu, r, u32(wide >> 32), ((a ^ b) & (a ^ r)) >> 31);
    return r;
}

enum ShiftKind : int { Shift_LSL = 0, Shift_LSR = 1, Shift_ASR = 2, Shift_ROR = 3 };

inline u32 Ror(u32 v, u32 s) { s &= 31; return s ? (v >> s) | (v << (32 - s)) : v; }

// Shift by an immediate amount s (0-31), the encoded forms: LSR/ASR #0 mean
// 32 and ROR #0 is RRX. `carry` holds C on entry and the shifter carry-out.
template <int Kind>
inline u32 ShiftImm(u32 v, u32 s, u32& carry) {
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
        if (s == 0) { u32 r = (carry << 31) | (v >> 1); carry = v & 1; return r; }
        carry = (v >> (s - 1)) & 1;
        return Ror(v, s);
    }
}

// Shift by a register's low byte (0-255); 0 leaves value and carry alone.
template <int Kind>
inline u32 ShiftReg(u32 v, u32 s, u32& carry) {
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

void ArmUndefinedInstruction(ARM& cpu);
void ThumbUndefinedInstruction(ARM& cpu);

} // namespace Tessarin::Interp
