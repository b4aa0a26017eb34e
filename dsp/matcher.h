// One decoded instruction form: the fixed bits of its first word, whether an
// expansion word follows, the handler that extracts the operands and runs the
// interpreter operation, and the words it refuses although they match.
#pragma once

#include <array>

#include "dsp/common.h"

namespace DspCore {

class Interpreter;

using Handler = void (*)(Interpreter& interpreter, u16 word, u16 expansion);
// Up to `passes` passes of one word run in place, with the loop's count
// (repc, or with `block` the innermost block's lc) dropped before each; see
// Interpreter::RunPasses.
using PassesHandler = void (*)(Interpreter& interpreter, u16 word, u16 expansion, bool block, u64 passes);

// What the execution loop may assume of a form when it runs again and again
// in place (a repeat, or a block of one instruction): a plain form changes
// none of pc, the repeat and block-repeat state, the program page or program
// memory; nop changes nothing at all.
enum class Passes : u8 { General, Plain, Nop };
// Writes the arguments a handler would pass to its operation, in call order,
// as plain numbers (a register name as its RegName value, a flag as 0 or 1),
// and returns how many there are. Only the tests look.
constexpr unsigned kMaxOperands = 16;
using OperandProbe = unsigned (*)(u16 word, u16 expansion, int (&out)[kMaxOperands]);

struct Exclusion {
    u16 mask = 0;
    u16 expected = 0;
};

struct Matcher {
    static constexpr unsigned kMaxExclusions = 2;

    const char* name = "*";
    u16 mask = 0;
    u16 expected = 0;
    bool expanded = false;
    Handler handler = nullptr;
    // The handler for one word of the form, with the fields the form folds
    // into constants taken from the word; the execution loop calls this one.
    Handler (*specialised)(u16 word) = nullptr;
    // The same for the passes of a repeat or a block of one instruction, with
    // the loop compiled around the operation; null where the loop calls the
    // handler once per pass.
    PassesHandler (*specialised_passes)(u16 word) = nullptr;
    // The operands that the handler specialised for a word passes.
    OperandProbe (*probe)(u16 word) = nullptr;
    u8 exclusion_count = 0;
    std::array<Exclusion, kMaxExclusions> exclusions{};

    bool Matches(u16 word) const {
        if ((word & mask) != expected) return false;
        for (unsigned i = 0; i < exclusion_count; ++i)
            if ((word & exclusions[i].mask) == exclusions[i].expected) return false;
        return true;
    }

    Matcher& Except(u16 exclusion_mask, u16 exclusion_expected) {
        DSP_ASSERT(exclusion_count < kMaxExclusions, "dsp/matcher");
        exclusions[exclusion_count++] = Exclusion{exclusion_mask, exclusion_expected};
        return *this;
    }

    void Call(Interpreter& interpreter, u16 instruction, u16 expansion) const {
        DSP_ASSERT(Matches(instruction), "dsp/matcher");
        handler(interpreter, instruction, expansion);
    }
};

} // namespace DspCore
