// The game's shared 16-bit random generator, its range helpers and the
// caller-owned 32-bit generator.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
constexpr u32 kStateGetPool = 0x02002238, kStateSetPool = 0x02002248, kNextPool = 0x02002270;
constexpr u32 kLcg32MultiplierPool = 0x020022F4;
constexpr u32 kRand16Multiplier = 109, kRand16Increment = 1021;
} // namespace

// Nothing to set up: the state comes from the save or the memory image.
FEN_FUNC(RandModuleInit) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Generator state, for the save image.
FEN_FUNC(Rand16StateGet) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kStateGetPool);
    r[0] = fen::Ld16(r, r[0]);
    FEN_RETURN_LR();
}

// Restores the generator state from a loaded save.
FEN_FUNC(Rand16StateSet) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kStateSetPool);
    fen::St16(r, r[1], r[0]);
    FEN_RETURN_LR();
}

// Advances the shared generator and returns the new 16-bit state.
FEN_FUNC(Rand16Next) {
    FEN_CYCLES(14);
    r[1] = fen::Ld32(r, kNextPool);
    r[0] = fen::Ld16(r, r[1]);
    r[0] = r[0] * kRand16Multiplier + kRand16Increment;
    fen::St16(r, r[1], r[0]);
    r[0] = fen::Ld16(r, r[1]);
    FEN_RETURN_LR();
}

// A draw scaled to 0..n-1 (wraps negative for n above 32768).
FEN_FUNC(Rand16Below) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Rand16Next);
    FEN_CYCLES(7);
    r[0] = fen::Asr(r[4] * r[0], 16);
    FEN_POP_RETURN(kR4);
}

// A draw scaled to lo..hi-1.
FEN_FUNC(Rand16Range) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(Rand16Next);
    FEN_CYCLES(8);
    r[1] = r[4] - r[5];
    r[1] = r[1] * r[0];
    r[0] = r[5] + fen::Asr(r[1], 16);
    FEN_POP_RETURN(kR4 | kR5);
}

// Two draws packed into one word, the first in the high half.
FEN_FUNC(Rand16Next32) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL_NTH(Rand16Next, 1);
    FEN_CYCLES(1);
    r[4] = r[0];
    FEN_CALL_NTH(Rand16Next, 2);
    FEN_CYCLES(6);
    r[0] = r[0] | fen::Lsl(r[4], 16);
    FEN_POP_RETURN(kR4);
}

// Seeds a caller-owned 32-bit generator.
FEN_FUNC(Lcg32Seed) {
    FEN_CYCLES(5);
    r[1] = 1;
    fen::St32(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// Advances a caller-owned 32-bit generator and scales its high half to 0..n-1.
FEN_FUNC(Lcg32Below) {
    FEN_CYCLES(16);
    r[2] = fen::Ld32(r, kLcg32MultiplierPool);
    r[3] = fen::Ld32(r, r[0]);
    r[2] = r[3] * r[2] + 1;
    fen::St32(r, r[0], r[2]);
    r[0] = fen::Lsr(r[2], 16) * r[1];
    r[0] = fen::Lsr(r[0], 16);
    FEN_RETURN_LR();
}

// The same as Rand16Below, with the draw masked to 16 bits first.
FEN_FUNC(Rand16BelowAlt) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Rand16Next);
    FEN_CYCLES(9);
    r[0] = fen::Lsr(fen::Lsl(r[0], 16), 16);
    r[0] = fen::Asr(r[0] * r[4], 16);
    FEN_POP_RETURN(kR4);
}

// A draw between two bounds given in either order; equal bounds draw nothing.
FEN_FUNC(Rand16Between) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    fen::Subs(r, r[5], r[4]);
    if (fen::EQ(r)) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (fen::GT(r)) {
        FEN_CALL_NTH(Rand16Next, 1);
        FEN_CYCLES(9);
        r[0] = fen::Lsr(fen::Lsl(r[0], 16), 16);
        r[1] = r[5] - r[4];
        r[0] = r[4] + fen::Asr(r[1] * r[0], 16);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL_NTH(Rand16Next, 2);
    FEN_CYCLES(9);
    r[0] = fen::Lsr(fen::Lsl(r[0], 16), 16);
    r[1] = r[4] - r[5];
    r[0] = r[5] + fen::Asr(r[0] * r[1], 16);
    FEN_POP_RETURN(kR4 | kR5);
}
