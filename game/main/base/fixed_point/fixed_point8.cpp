// Sine and cosine of a 12-bit angle from a quarter-wave table, an unsigned
// 64-bit compare, and 24.8 fixed-point multiply and divide by 64-step
// shift-and-add and shift-and-subtract loops.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using fen::s32;
using fen::u32;
using namespace fen::regs;
constexpr u32 kSinTablePool = 0x02001978, kSinMaskPool = 0x0200197C;
constexpr u32 kCosMaskPool = 0x02001A28, kCosTablePool = 0x02001A2C;
constexpr u32 kQuadrant = 0xC00;
constexpr u32 kLoopSteps = 64;
constexpr u32 kDivideByZero = 0x7FFFFFFF;

// Byte offsets into the quarter-wave table: the direct index, and the mirrored one.
u32 DirectOffset(u32 angle) { return fen::Lsr(fen::Lsl(angle, 22), 21); }
u32 MirroredOffset(u32 angle, u32 mask) { return (~angle & mask) * 2; }
u32 S32Negative(u32 v) { return v >> 31; }
} // namespace

// Sine of a 12-bit angle (4096 to the turn).
FEN_FUNC(Sin4096) {
    FEN_CYCLES(12);
    r[1] = r[0] & kQuadrant;
    r[2] = fen::Ld32(r, kSinTablePool);
    r[3] = fen::Ld32(r, kSinMaskPool);
    switch (r[1]) {
    case 0x000: r[0] = fen::LdS16(r, r[2] + DirectOffset(r[0])); break;
    case 0x400: r[0] = fen::LdS16(r, r[2] + MirroredOffset(r[0], r[3])); break;
    case 0x800: r[0] = 0u - fen::LdS16(r, r[2] + DirectOffset(r[0])); break;
    default: r[0] = 0u - fen::LdS16(r, r[2] + MirroredOffset(r[0], r[3])); break;
    }
    FEN_RETURN_LR();
}

// Cosine of a 12-bit angle (4096 to the turn).
FEN_FUNC(Cos4096) {
    FEN_CYCLES(12);
    r[1] = r[0] & kQuadrant;
    r[2] = fen::Ld32(r, kCosTablePool);
    r[3] = fen::Ld32(r, kCosMaskPool);
    switch (r[1]) {
    case 0x000: r[0] = fen::LdS16(r, r[2] + MirroredOffset(r[0], r[3])); break;
    case 0x400: r[0] = 0u - fen::LdS16(r, r[2] + DirectOffset(r[0])); break;
    case 0x800: r[0] = 0u - fen::LdS16(r, r[2] + MirroredOffset(r[0], r[3])); break;
    default: r[0] = fen::LdS16(r, r[2] + DirectOffset(r[0])); break;
    }
    FEN_RETURN_LR();
}

// 1 when the unsigned 64-bit value (r0:r1, high first) is below (r2:r3).
FEN_FUNC(U64Less) {
    FEN_CYCLES(8);
    if (r[0] != r[2])
        r[0] = r[0] < r[2] ? 1 : 0;
    else
        r[0] = r[1] < r[3] ? 1 : 0;
    FEN_RETURN_LR();
}

// Signed 24.8 product, rounded half away from zero.
FEN_FUNC(Fixed8Mul) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = S32Negative(r[0]);
    r[5] = S32Negative(r[1]);
    if (r[0] == 0 || r[1] == 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(5);
    if (r[4]) r[0] = 0u - r[0];
    if (r[5]) r[1] = 0u - r[1];
    FEN_CALL(Fixed8MulU);
    FEN_CYCLES(3);
    if (r[4] != r[5]) r[0] = 0u - r[0];
    FEN_POP_RETURN(kR4 | kR5);
}

// Signed 24.8 quotient, truncated toward zero; a zero divisor gives the largest value.
FEN_FUNC(Fixed8Div) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = S32Negative(r[0]);
    r[5] = S32Negative(r[1]);
    if (r[1] == 0) {
        FEN_CYCLES(3);
        r[0] = kDivideByZero;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(5);
    if (r[4]) r[0] = 0u - r[0];
    if (r[5]) r[1] = 0u - r[1];
    FEN_CALL(Fixed8DivU);
    FEN_CYCLES(3);
    if (r[4] != r[5]) r[0] = 0u - r[0];
    FEN_POP_RETURN(kR4 | kR5);
}

// Unsigned 24.8 product: bits 8 to 39 of the exact 64-bit product, rounded half up.
FEN_FUNC(Fixed8MulU) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    if (r[0] == 0 || r[1] == 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    // Multiplicand r3:r2, multiplier r5:r4, product r7:r6 (high:low).
    FEN_CYCLES(6);
    r[2] = r[0], r[3] = 0;
    r[4] = r[1], r[5] = 0;
    r[6] = 0, r[7] = 0;
    for (r[12] = 0; r[12] < kLoopSteps; r[12]++) {
        FEN_CYCLES(11);
        if (r[4] & 1) {
            r[6] = fen::Adds(r, r[6], r[2]);
            r[7] = fen::Adcs(r, r[7], r[3]);
        }
        r[3] = fen::Lsl(r[3], 1) | fen::Lsr(r[2], 31);
        r[2] = fen::Lsl(r[2], 1);
        r[4] = fen::Lsr(r[4], 1) | fen::Lsl(r[5], 31);
        r[5] = fen::Lsr(r[5], 1);
    }
    FEN_CYCLES(6);
    r[0] = fen::Lsr(r[6], 8) | fen::Lsl(r[7], 24);
    if (r[6] & 0x80) r[0] += 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Unsigned 24.8 quotient: floor(a x 256 / b) in 32 bits; a zero divisor gives 0x7FFFFFFF.
FEN_FUNC(Fixed8DivU) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    if (r[1] == 0) {
        FEN_CYCLES(3);
        r[0] = kDivideByZero;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    // Dividend r5:r4 = a << 8, remainder r7:r6, quotient r8, divisor r9, step count r10.
    FEN_CYCLES(8);
    r[9] = r[1];
    r[5] = fen::Lsr(r[0], 24);
    r[4] = fen::Lsl(r[0], 8);
    r[6] = 0, r[7] = 0;
    r[8] = 0;
    for (r[10] = 0; r[10] < kLoopSteps; r[10]++) {
        FEN_CYCLES(12);
        r[7] = fen::Lsl(r[7], 1) | fen::Lsr(r[6], 31);
        r[6] = fen::Lsl(r[6], 1) | fen::Lsr(r[5], 31);
        r[5] = fen::Lsl(r[5], 1) | fen::Lsr(r[4], 31);
        r[4] = fen::Lsl(r[4], 1);
        r[0] = r[7];
        r[1] = r[6];
        r[2] = 0;
        r[3] = r[9];
        FEN_CALL(U64Less);
        FEN_CYCLES(6);
        if (r[0] == 0) {
            r[6] = fen::Subs(r, r[6], r[9]);
            r[7] = fen::Sbcs(r, r[7], 0);
            r[8] = fen::Lsl(r[8], 1) | 1;
        } else {
            r[8] = fen::Lsl(r[8], 1);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
