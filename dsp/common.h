// Shared vocabulary of the DSi audio DSP interpreter: integer names, sign
// extension, and the two ways the interpreter stops.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/types.h"

namespace DspCore {

using Tessarin::s16;
using Tessarin::s32;
using Tessarin::s64;
using Tessarin::s8;
using Tessarin::u16;
using Tessarin::u32;
using Tessarin::u64;
using Tessarin::u8;

// Sign-extends the low `Bits` bits of v to 64 bits.
template <unsigned Bits>
constexpr u64 SignExtend(u64 v) {
    static_assert(Bits >= 1 && Bits <= 64);
    if constexpr (Bits == 64) {
        return v;
    } else {
        return static_cast<u64>(static_cast<s64>(v << (64 - Bits)) >> (64 - Bits));
    }
}

// The program counter's 18 bits.
constexpr u32 kProgramWords = 0x40000;
constexpr u32 kPcMask = kProgramWords - 1;
// An accumulator's 40 bits.
constexpr u64 kMask40 = 0xFF'FFFF'FFFFull;
// The limits a saturated accumulator takes, as 64-bit accumulator values and
// as 32-bit words.
constexpr u64 kSaturatedMax = 0x7FFF'FFFFull;
constexpr u64 kSaturatedMin = 0xFFFF'FFFF'8000'0000ull;
constexpr u32 kSaturatedMax32 = 0x7FFF'FFFFu;
constexpr u32 kSaturatedMin32 = 0x8000'0000u;
// The limit for an accumulator value by its sign bit (bit 39).
constexpr u64 SaturationLimit(u64 v) { return (v >> 39) & 1 ? kSaturatedMin : kSaturatedMax; }

constexpr u16 SignExtend16From(unsigned bits, u16 v) {
    return static_cast<u16>(static_cast<s16>(static_cast<u16>(v << (16 - bits))) >> (16 - bits));
}

constexpr u16 BitReverse16(u16 v) {
    u16 r = 0;
    for (int k = 0; k < 16; ++k) r = static_cast<u16>(r | (((v >> k) & 1) << (15 - k)));
    return r;
}

// An instruction form the interpreter does not model ("trap", "weird alm",
// "weird alb"). Nothing inside the interpreter catches it.
class UnimplementedException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A DSP program drove the machine into a state the model has no meaning for
// (a fifth block-repeat frame, a program counter past 18 bits, an undefined
// instruction word, a data page above 1 ...). The text is the broken check.
// It is thrown before the offending value is stored, so the DSP stops in a
// state it could have reached; like UnimplementedException it leaves Run.
class InvariantBroken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reports a broken internal invariant of the interpreter itself (one that no
// DSP program can reach) and ends the process without unwinding.
[[noreturn]] void DspCoreAssertFailed(const char* expression, const char* file, int line);

#define DSP_ASSERT(cond, file)                                              \
    do {                                                                    \
        if (!(cond)) ::DspCore::DspCoreAssertFailed(#cond, file, __LINE__); \
    } while (0)

// Hot helpers of the execution loop and the instruction handlers: inlined
// whatever the compiler's size heuristics say.
#define DSP_ALWAYS_INLINE [[gnu::always_inline]] inline

[[noreturn]] inline void Unreachable() { throw InvariantBroken("UNREACHABLE"); }

} // namespace DspCore
