// The interpreter's dispatch: one handler per instruction form, chosen by a
// table lookup on a few instruction bits. Both CPUs share the handlers and the
// tables; a handler that differs between ARMv5 and ARMv4 tests the CPU number.
//
// ARM table: 4096 entries indexed by instruction bits 27-20 (high eight) and
// 7-4 (low four). Thumb table: 1024 entries indexed by halfword bits 15-6.
#pragma once

#include <array>

#include "core/arm/arm.h"

namespace Tessarin {

using ArmHandler = void (*)(ARM& cpu);

struct ArmDispatchTables {
    static const std::array<ArmHandler, 4096> arm;
    static const std::array<ArmHandler, 1024> thumb;
};

// Bit n is set when the condition holds for flags n = CPSR bits 31-28.
inline constexpr u32 ConditionTable[16] = {
    0xF0F0, 0x0F0F, 0xCCCC, 0x3333, 0xFF00, 0x00FF, 0xAAAA, 0x5555,
    0x0C0C, 0xF3F3, 0xAA55, 0x55AA, 0x0A05, 0xF5FA, 0xFFFF, 0x0000,
};

inline bool ConditionPasses(u32 cond, u32 cpsr) {
    return cond == 0xE || ((ConditionTable[cond] >> (cpsr >> 28)) & 1);
}

inline u32 ArmTableIndex(u32 instr) { return ((instr >> 16) & 0xFF0) | ((instr >> 4) & 0xF); }

// Run by the ARM9 dispatcher for condition 15 with bits 27-25 = 5.
void ArmBlxImmediate(ARM& cpu);

} // namespace Tessarin
