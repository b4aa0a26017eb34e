// One decoded instruction form: the fixed bits of its first word, whether an
// expansion word follows, the handler that extracts the operands and runs the
// interpreter operation, and the words it refuses although they match.
#pragma once

#include <array>

#include "dsp/common.h"

namespace DspCore {

class Interpreter;

using Handler = void (*)(Interpreter& interpreter, u16 word, u16 expansion);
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
