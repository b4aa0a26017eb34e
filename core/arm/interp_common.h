// Pieces the ARM and Thumb handlers share: flag arithmetic, the barrel shifter
// and the exception entries that several handlers fall back on.
#pragma once

#include "core/arm/alu.h"
#include "core/arm/arm_ops.h"
#include "core/arm/interp.h"

namespace Tessarin::Interp {

using namespace ArmOps;
using namespace ArmAlu;

inline u32 Carry(const ARM& cpu) { return (cpu.CPSR >> 29) & 1; }

inline void SetNZ(ARM& cpu, u32 r) { cpu.CPSR = (cpu.CPSR & 0x3FFFFFFF) | (r & kCpsrN) | (r == 0 ? kCpsrZ : 0); }
inline void SetNZC(ARM& cpu, u32 r, u32 c) {
    cpu.CPSR = (cpu.CPSR & 0x1FFFFFFF) | (r & kCpsrN) | (r == 0 ? kCpsrZ : 0) | (c << 29);
}
inline void SetNZCV(ARM& cpu, u32 r, u32 c, u32 v) {
    cpu.CPSR = (cpu.CPSR & 0x0FFFFFFF) | (r & kCpsrN) | (r == 0 ? kCpsrZ : 0) | (c << 29) | (v << 28);
}

// a + b + cin with full flags.
inline u32 AddFlags(ARM& cpu, u32 a, u32 b, u32 cin) {
    const ArmAlu::Sum s = ArmAlu::Add(a, b, cin);
    SetNZCV(cpu, s.value, s.c, s.v);
    return s.value;
}
// a - b - (1 - cin): the carry is "no borrow".
inline u32 SubFlags(ARM& cpu, u32 a, u32 b, u32 cin) {
    const ArmAlu::Sum s = ArmAlu::Sub(a, b, cin);
    SetNZCV(cpu, s.value, s.c, s.v);
    return s.value;
}

void ArmUndefinedInstruction(ARM& cpu);
void ThumbUndefinedInstruction(ARM& cpu);

} // namespace Tessarin::Interp
