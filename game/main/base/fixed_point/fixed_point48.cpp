// Signed 48.16 fixed-point numbers kept as two words in guest memory (+0 high,
// +4 low): conversions, tests, comparison, addition, and multiply and divide
// by 64-step loops.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using fen::s32;
using fen::u32;
using namespace fen::regs;
constexpr u32 kHigh = 0, kLow = 4;
constexpr u32 kTableLastPool = 0x02002220, kTablePool = 0x02002224;
constexpr u32 kTableIndexLimit = 2048;
constexpr u32 kLoopSteps = 64;
constexpr u32 kLargestHigh = 0x7FFFFFFF, kLargestLow = 0xFFFFFFFF;
constexpr u32 kHalfUnit = 0x8000;

s32 S(u32 v) { return static_cast<s32>(v); }

void Store(u32* r, u32 at, u32 high, u32 low) {
    fen::St32(r, at + kHigh, high);
    fen::St32(r, at + kLow, low);
}

// The signed multiply and divide: stack copies A (sp), B (sp + 8) and C (sp + 16),
// the signs of A and B in r6 and r7, two zero tests in the order given (the
// divide tests its divisor first), the unsigned core, and the sign applied.
#define FIXED48_SIGNED_BODY(firstZeroTest, firstZeroHigh, firstZeroLow, secondZeroTest, secondZeroHigh, \
                            secondZeroLow, core)                                                        \
    FEN_CYCLES(8);                                                                                      \
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);                                                          \
    r[fen::SP] -= 28;                                                                                   \
    r[4] = r[0];                                                                                        \
    Store(r, r[fen::SP], fen::Ld32(r, r[1] + kHigh), fen::Ld32(r, r[1] + kLow));                        \
    Store(r, r[fen::SP] + 8, fen::Ld32(r, r[2] + kHigh), fen::Ld32(r, r[2] + kLow));                    \
    r[0] = r[fen::SP];                                                                                  \
    FEN_CALL_NTH(Fixed48IsNegative, 1);                                                                 \
    FEN_CYCLES(2);                                                                                      \
    r[6] = r[0];                                                                                        \
    r[0] = r[fen::SP] + 8;                                                                              \
    FEN_CALL_NTH(Fixed48IsNegative, 2);                                                                 \
    FEN_CYCLES(2);                                                                                      \
    r[7] = r[0];                                                                                        \
    r[0] = r[fen::SP] + (firstZeroTest);                                                                \
    FEN_CALL_NTH(Fixed48IsZero, 1);                                                                     \
    FEN_CYCLES(2);                                                                                      \
    if (r[0] != 0) {                                                                                    \
        FEN_CYCLES(4);                                                                                  \
        Store(r, r[4], (firstZeroHigh), (firstZeroLow));                                                \
        r[fen::SP] += 28;                                                                               \
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);                                                          \
    }                                                                                                   \
    r[0] = r[fen::SP] + (secondZeroTest);                                                               \
    FEN_CALL_NTH(Fixed48IsZero, 2);                                                                     \
    FEN_CYCLES(2);                                                                                      \
    if (r[0] != 0) {                                                                                    \
        FEN_CYCLES(4);                                                                                  \
        Store(r, r[4], (secondZeroHigh), (secondZeroLow));                                              \
        r[fen::SP] += 28;                                                                               \
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);                                                          \
    }                                                                                                   \
    if (r[6] != 0) {                                                                                    \
        FEN_CYCLES(2);                                                                                  \
        r[0] = r[fen::SP];                                                                              \
        FEN_CALL_NTH(Fixed48Negate, 1);                                                                 \
    }                                                                                                   \
    FEN_CYCLES(2);                                                                                      \
    if (r[7] != 0) {                                                                                    \
        FEN_CYCLES(2);                                                                                  \
        r[0] = r[fen::SP] + 8;                                                                          \
        FEN_CALL_NTH(Fixed48Negate, 2);                                                                 \
    }                                                                                                   \
    FEN_CYCLES(4);                                                                                      \
    r[0] = r[fen::SP] + 16;                                                                             \
    r[1] = r[fen::SP];                                                                                  \
    r[2] = r[fen::SP] + 8;                                                                              \
    FEN_CALL(core);                                                                                     \
    FEN_CYCLES(2);                                                                                      \
    if (r[6] != r[7]) {                                                                                 \
        FEN_CYCLES(2);                                                                                  \
        r[0] = r[fen::SP] + 16;                                                                         \
        FEN_CALL_NTH(Fixed48Negate, 3);                                                                 \
    }                                                                                                   \
    FEN_CYCLES(6);                                                                                      \
    fen::St32(r, r[4] + kHigh, fen::Ld32(r, r[fen::SP] + 16 + kHigh));                                  \
    fen::St32(r, r[4] + kLow, fen::Ld32(r, r[fen::SP] + 16 + kLow));                                    \
    r[fen::SP] += 28;                                                                                   \
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7)
} // namespace

// A 16-bit integer as 48.16; the high half of the high word follows bit 15.
FEN_FUNC(Fixed48FromInt16) {
    FEN_CYCLES(9);
    fen::St32(r, r[0] + kHigh, fen::Lsr(r[1], 16));
    fen::St32(r, r[0] + kLow, fen::Lsl(r[1], 16));
    if (r[1] & 0x8000) {
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, r[0] + kHigh);
        fen::St32(r, r[0] + kHigh, r[2] | 0xFFFF0000);
    }
    FEN_RETURN_LR();
}

// The integer part, rounded half up (the high word's low 16 bits reach the result).
FEN_FUNC(Fixed48ToInt) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[0] + kHigh);
    r[2] = fen::Ld32(r, r[0] + kLow);
    r[0] = fen::Lsl(r[1], 16) | fen::Lsr(r[2], 16);
    if (r[2] & 0x8000) r[0] += 1;
    FEN_RETURN_LR();
}

// A 24.8 value as 48.16.
FEN_FUNC(Fixed48FromFixed8) {
    FEN_CYCLES(8);
    r[2] = fen::Asr(r[1], 24);
    fen::St32(r, r[0] + kHigh, r[2]);
    fen::St32(r, r[0] + kLow, fen::Lsl(r[1], 8));
    fen::St32(r, r[0] + kHigh, r[2]);
    FEN_RETURN_LR();
}

// Two's complement of the whole 64 bits, in place.
FEN_FUNC(Fixed48Negate) {
    FEN_CYCLES(10);
    r[1] = ~fen::Ld32(r, r[0] + kHigh);
    fen::St32(r, r[0] + kHigh, r[1]);
    r[2] = ~fen::Ld32(r, r[0] + kLow) + 1;
    fen::St32(r, r[0] + kLow, r[2]);
    if (r[2] == 0) {
        FEN_CYCLES(3);
        fen::St32(r, r[0] + kHigh, fen::Ld32(r, r[0] + kHigh) + 1);
    }
    FEN_RETURN_LR();
}

// 1 when both words are 0.
FEN_FUNC(Fixed48IsZero) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kHigh);
    if (r[1] != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kLow) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 when the high word is negative.
FEN_FUNC(Fixed48IsNegative) {
    FEN_CYCLES(5);
    r[0] = S(fen::Ld32(r, r[0] + kHigh)) < 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// a < b; for two negative values the game answers the reverse of their numeric order.
FEN_FUNC(Fixed48Less) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld32(r, r[0] + kHigh);
    r[3] = fen::Ld32(r, r[1] + kHigh);
    r[4] = (S(r[3]) < 0 ? 2 : 0) + (S(r[12]) < 0 ? 1 : 0);
    switch (r[4]) {
    case 1:
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    case 2:
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    case 0:
        FEN_CYCLES(6);
        r[2] = r[3];
        r[3] = fen::Ld32(r, r[1] + kLow);
        r[1] = fen::Ld32(r, r[0] + kLow);
        r[0] = r[12];
        FEN_CALL_NTH(U64Less, 1);
        FEN_CYCLES(1);
        FEN_POP_RETURN(kR4);
    default:
        FEN_CYCLES(6);
        r[2] = r[3];
        r[3] = fen::Ld32(r, r[1] + kLow);
        r[1] = fen::Ld32(r, r[0] + kLow);
        r[0] = r[12];
        FEN_CALL_NTH(U64Less, 2);
        FEN_CYCLES(2);
        r[0] = 1 - r[0];
        FEN_POP_RETURN(kR4);
    }
}

// Signed 48.16 product; out may be either operand.
FEN_FUNC(Fixed48Mul) { FIXED48_SIGNED_BODY(0, 0, 0, 8, 0, 0, Fixed48MulU); }

// Signed 48.16 quotient; a zero divisor gives the largest positive value, whatever a is.
FEN_FUNC(Fixed48Div) { FIXED48_SIGNED_BODY(8, kLargestHigh, kLargestLow, 0, 0, 0, Fixed48DivU); }

// Unsigned 48.16 product: bits 16 to 79 of the 64-bit product (modulo 2^64),
// rounded half up in the low word only.
FEN_FUNC(Fixed48MulU) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[10] = r[0];
    // Multiplicand r4:r5, multiplier r6:r7, product r8:r9 (high:low).
    r[4] = fen::Ld32(r, r[1] + kHigh);
    r[5] = fen::Ld32(r, r[1] + kLow);
    r[6] = fen::Ld32(r, r[2] + kHigh);
    r[7] = fen::Ld32(r, r[2] + kLow);
    if ((r[4] | r[5]) == 0 || (r[6] | r[7]) == 0) {
        FEN_CYCLES(4);
        Store(r, r[10], 0, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(3);
    r[8] = 0, r[9] = 0;
    for (r[12] = 0; r[12] < kLoopSteps; r[12]++) {
        FEN_CYCLES(11);
        if (r[7] & 1) {
            r[9] = fen::Adds(r, r[9], r[5]);
            r[8] = fen::Adcs(r, r[8], r[4]);
        }
        r[4] = fen::Lsl(r[4], 1) | fen::Lsr(r[5], 31);
        r[5] = fen::Lsl(r[5], 1);
        r[7] = fen::Lsr(r[7], 1) | fen::Lsl(r[6], 31);
        r[6] = fen::Lsr(r[6], 1);
    }
    FEN_CYCLES(8);
    r[0] = fen::Lsr(r[8], 16);
    r[1] = fen::Lsl(r[8], 16) | fen::Lsr(r[9], 16);
    if (r[9] & 0x8000) r[1] += 1;
    Store(r, r[10], r[0], r[1]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Unsigned 48.16 quotient with half a unit added to the dividend first; a zero
// divisor gives the largest positive value.
FEN_FUNC(Fixed48DivU) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 4;
    fen::St32(r, r[fen::SP], r[0]);
    r[10] = r[2];
    if ((fen::Ld32(r, r[10] + kHigh) | fen::Ld32(r, r[10] + kLow)) == 0) {
        FEN_CYCLES(4);
        Store(r, r[0], kLargestHigh, kLargestLow);
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, r[1] + kHigh);
    r[5] = fen::Ld32(r, r[1] + kLow);
    if ((r[4] | r[5]) == 0) {
        FEN_CYCLES(4);
        Store(r, r[0], 0, 0);
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    // Dividend r4:r5, remainder r6:r7, quotient r8:r9 (high:low), divisor at r10.
    FEN_CYCLES(10);
    r[4] = fen::Lsl(r[4], 16) | fen::Lsr(r[5], 16);
    r[5] = fen::Lsl(r[5], 16) | kHalfUnit;
    r[6] = 0, r[7] = 0;
    r[8] = 0, r[9] = 0;
    for (r[11] = 0; r[11] < kLoopSteps; r[11]++) {
        FEN_CYCLES(16);
        r[6] = fen::Lsl(r[6], 1) | fen::Lsr(r[7], 31);
        r[7] = fen::Lsl(r[7], 1) | fen::Lsr(r[4], 31);
        r[4] = fen::Lsl(r[4], 1) | fen::Lsr(r[5], 31);
        r[5] = fen::Lsl(r[5], 1);
        r[0] = r[6];
        r[1] = r[7];
        r[2] = fen::Ld32(r, r[10] + kHigh);
        r[3] = fen::Ld32(r, r[10] + kLow);
        FEN_CALL(U64Less);
        FEN_CYCLES(8);
        r[8] = fen::Lsl(r[8], 1) | fen::Lsr(r[9], 31);
        r[9] = fen::Lsl(r[9], 1);
        if (r[0] == 0) {
            r[7] = fen::Subs(r, r[7], fen::Ld32(r, r[10] + kLow));
            r[6] = fen::Sbcs(r, r[6], fen::Ld32(r, r[10] + kHigh));
            r[9] |= 1;
        }
    }
    FEN_CYCLES(5);
    Store(r, fen::Ld32(r, r[fen::SP]), r[8], r[9]);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// 48.16 sum; all four words are read before out is written.
FEN_FUNC(Fixed48Add) {
    FEN_CYCLES(11);
    fen::Push(r, kR4 | kLr);
    r[3] = fen::Ld32(r, r[1] + kHigh);
    r[12] = fen::Ld32(r, r[1] + kLow);
    r[4] = fen::Ld32(r, r[2] + kHigh);
    r[1] = fen::Ld32(r, r[2] + kLow);
    r[1] = fen::Adds(r, r[12], r[1]);
    r[3] = fen::Adcs(r, r[3], r[4]);
    Store(r, r[0], r[3], r[1]);
    FEN_POP_RETURN(kR4);
}

// A 48.16 value from the game's table of 16-bit entries; the index is clamped
// to the table.
FEN_FUNC(Fixed48FromTable) {
    FEN_CYCLES(7);
    if (S(r[1]) < 1) r[1] = 1;
    if (S(r[1]) >= S(kTableIndexLimit)) r[1] = fen::Ld32(r, kTableLastPool);
    FEN_CYCLES(7);
    r[2] = fen::Ld32(r, kTablePool);
    r[2] = fen::LdS16(r, r[2] + r[1] * 2);
    Store(r, r[0], 0, fen::Lsl(r[2], 4));
    FEN_RETURN_LR();
}
