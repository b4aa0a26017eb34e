// Single-value routines over tables and blocks of the game image: the kind
// flag block's clear and its bit B test, a forwarder the game resets run, an
// id byte table, two selection word tables and the flag of a 12-byte row.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kKindFlagBlockBytes = 524, kKindFlagBitsB = 152, kDef12RowBytes = 12;
} // namespace

// Clears the 524-byte kind flag block through the fill routine its pool word names.
FEN_FUNC(BlockClear4d130) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0204D144));
    r[1] = kKindFlagBlockBytes;
    FEN_JUMP(fen::Ld32(r, 0x0204D148));
}

// Whether a kind's base form has its bit set in the kind flag block's bit set B.
FEN_FUNC(KindFlagBitBTest) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(KindBaseForm);
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x0204D24C)) + kKindFlagBitsB;
    r[2] = fen::DivS32(r[0], 32, &r[3]);
    r[0] = (fen::Ld32(r, r[1] + 4 * r[2]) & fen::Lsl(1, r[3])) != 0;
    FEN_POP_RETURN(0);
}

// Hands the pool word's value to the routine its other pool word names.
FEN_FUNC(ForwardLitCall4f9b8) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0204F9C8);
    FEN_JUMP(fen::Ld32(r, 0x0204F9C4));
}

// A byte of the id byte table.
FEN_FUNC(IdByteTableA) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x0204DA28) + r[0]);
    FEN_RETURN_LR();
}

// Whether bit 0 of a 12-byte row's first word is set.
FEN_FUNC(Def12Flag) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x020512AC) + r[0] * kDef12RowBytes) & 1;
    FEN_RETURN_LR();
}

// A word of the first selection table.
FEN_FUNC(SelWordTableA) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x020517E0) + 4 * r[0]);
    FEN_RETURN_LR();
}

// A word of the second selection table.
FEN_FUNC(SelWordTableB) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x020517F0) + 4 * r[0]);
    FEN_RETURN_LR();
}
