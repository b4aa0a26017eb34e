// The branch and call instructions of ARM and Thumb code, their fields and
// their encodings: what the interpreter's branch handlers compute, what the
// runtime's call-site scan recognises in game code and what tests write into
// guest memory. One definition, so that the three cannot drift apart.
#pragma once

#include "core/types.h"

namespace Tessarin::ArmDecode {

// ---- ARM state --------------------------------------------------------------

// B, BL and BLX <imm>: the signed 24-bit word offset, in bytes, from PC + 8.
constexpr u32 BranchOffset(u32 instr) { return u32(s32(instr << 8) >> 6); }
// BLX <imm> (condition field 0xF) always enters Thumb code; its H bit adds a
// halfword.
constexpr u32 BlxImmediateOffset(u32 instr) { return BranchOffset(instr) + ((instr >> 23) & 2); }

constexpr bool IsBranch(u32 instr) { return (instr >> 28) != 0xF && (instr & 0x0F000000) == 0x0A000000; }
constexpr bool IsBl(u32 instr) { return (instr >> 28) != 0xF && (instr & 0x0F000000) == 0x0B000000; }
constexpr bool IsBlxImmediate(u32 instr) { return (instr & 0xFE000000) == 0xFA000000; }
// BLX Rm, and MOV LR, PC: the call through a register that comes before a
// BX Rm or MOV PC, Rm.
constexpr bool IsBlxRegister(u32 instr) { return (instr & 0x0FFFFFF0) == 0x012FFF30; }
constexpr bool IsMovLrPc(u32 instr) { return (instr & 0x0FFFFFFF) == 0x01A0E00F; }

// Where a B, BL or BLX <imm> at `at` leads (for BLX, the Thumb routine's
// address without the Thumb bit).
constexpr u32 BranchTarget(u32 at, u32 instr) {
    return at + 8 + (IsBlxImmediate(instr) ? BlxImmediateOffset(instr) : BranchOffset(instr));
}

constexpr u32 EncodeBranch(u32 at, u32 target, u32 cond = 0xE) {
    return cond << 28 | 0x0A000000 | ((target - at - 8) >> 2 & 0xFFFFFF);
}
constexpr u32 EncodeBl(u32 at, u32 target, u32 cond = 0xE) {
    return cond << 28 | 0x0B000000 | ((target - at - 8) >> 2 & 0xFFFFFF);
}
// BLX to the Thumb routine at `target` (bit 0 ignored).
constexpr u32 EncodeBlxImmediate(u32 at, u32 target) {
    const u32 offset = (target & ~1u) - at - 8;
    return 0xFA000000 | (offset & 2) << 23 | (offset >> 2 & 0xFFFFFF);
}

// ---- Thumb state ------------------------------------------------------------

// B<cond> and B: signed offsets in bytes from PC + 4.
constexpr u32 ThumbConditionalOffset(u32 half) { return u32(s32(s8(half & 0xFF)) * 2); }
constexpr u32 ThumbBranchOffset(u32 half) { return u32(s32(half << 21) >> 20); }

// BL and BLX <imm> are a pair of halfwords: a prefix with the upper offset
// bits, then a suffix with the lower ones that makes it a BL (to Thumb code)
// or a BLX (to ARM code, the target aligned down to a word).
constexpr bool IsBlPrefix(u32 half) { return (half & 0xF800) == 0xF000; }
constexpr bool IsBlSuffix(u32 half) { return (half & 0xF800) == 0xF800; }
constexpr bool IsBlxSuffix(u32 half) { return (half & 0xF800) == 0xE800; }
constexpr u32 BlPrefixOffset(u32 half) { return u32(s32(half << 21) >> 9); }
constexpr u32 BlSuffixOffset(u32 half) { return (half & 0x7FF) << 1; }
// Where the pair at `at` leads (without the Thumb bit).
constexpr u32 ThumbCallTarget(u32 at, u32 prefix, u32 suffix) {
    const u32 target = at + 4 + BlPrefixOffset(prefix) + BlSuffixOffset(suffix);
    return IsBlxSuffix(suffix) ? target & ~3u : target;
}
constexpr bool IsThumbBlxRegister(u32 half) { return (half & 0xFF87) == 0x4780; }

struct ThumbPair {
    u16 prefix, suffix;
};
// A BLX counts from PC + 4 aligned down to a word, which keeps its suffix's
// bit 0 clear as the ARM9 requires.
constexpr ThumbPair EncodeThumbCall(u32 at, u32 target, bool toArm) {
    const u32 offset = (target & ~1u) - (toArm ? (at + 4) & ~3u : at + 4);
    return {u16(0xF000 | (offset >> 12 & 0x7FF)), u16((toArm ? 0xE800 : 0xF800) | (offset >> 1 & 0x7FF))};
}
constexpr ThumbPair EncodeThumbBl(u32 at, u32 target) { return EncodeThumbCall(at, target, false); }
constexpr ThumbPair EncodeThumbBlx(u32 at, u32 target) { return EncodeThumbCall(at, target, true); }

} // namespace Tessarin::ArmDecode
