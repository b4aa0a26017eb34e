// The instruction operations, defined where the decode table's handlers are
// instantiated, so that each row's handler is one function with the row's
// constant arguments folded in. Only the decoder and the pass loop compiled
// apart from it (interpreter_passes.cpp) include this.
#pragma once

#include "dsp/interpreter.h"

namespace DspCore {
namespace {


// A MemImm8 operand: the byte on the data page.
inline u16 PageAddress(const RegisterState& regs, u16 imm8) { return static_cast<u16>((regs.page << 8) + imm8); }
inline s32 Signed16(u16 w) { return static_cast<s16>(w); }
inline u64 Word64(u16 w) { return SignExtend<16>(w); }
// A word in bits 16-31, sign-extended above.
inline u64 HighWord(u16 w) { return SignExtend<32>(static_cast<u64>(w) << 16); }

} // namespace
} // namespace DspCore

#include "dsp/interpreter_alu.inl"
#include "dsp/interpreter_flow.inl"
#include "dsp/interpreter_mac.inl"
#include "dsp/interpreter_move.inl"
