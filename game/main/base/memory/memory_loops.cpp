// The game's own fill and copy loops and its 24.8 fixed-point rounding helpers.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;

// The loops run while the remaining count, read as signed, is above zero: a
// count that is not a multiple of the unit stores one unit more.
inline bool CountLeft(u32 count) { return static_cast<s32>(count) > 0; }
} // namespace

// Rounds a 24.8 value up to the next whole number, keeping the fraction bits.
FEN_FUNC(Fixed8CeilRaw) {
    FEN_CYCLES(4);
    if (r[0] & 0xFF) r[0] += 0x100;
    FEN_RETURN_LR();
}

// Integer part of a 24.8 value, rounded up.
FEN_FUNC(Fixed8Ceil) {
    FEN_CYCLES(5);
    if (r[0] & 0xFF) r[0] += 0x100;
    r[0] = fen::Asr(r[0], 8);
    FEN_RETURN_LR();
}

// Integer part of a 56.8 value in r0:r1, rounded up, as 32 bits.
FEN_FUNC(Fixed8Ceil64) {
    FEN_CYCLES(4);
    if (r[0] & 0xFF) {
        FEN_CYCLES(2);
        r[0] = fen::Adds(r, r[0], 0x100);
        r[1] = fen::Adcs(r, r[1], 0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Lsr(r[0], 8) | fen::Lsl(r[1], 24);
    FEN_RETURN_LR();
}

// Clears a block byte by byte.
FEN_FUNC(MemZero8) {
    FEN_CYCLES(3);
    r[2] = 0;
    while (CountLeft(r[1])) {
        FEN_CYCLES(5);
        fen::St8(r, r[0], r[2]);
        r[0] += 1;
        r[1] -= 1;
    }
    FEN_RETURN_LR();
}

// Clears a block halfword by halfword.
FEN_FUNC(MemZero16) {
    FEN_CYCLES(3);
    r[2] = 0;
    while (CountLeft(r[1])) {
        FEN_CYCLES(5);
        fen::St16(r, r[0], r[2]);
        r[0] += 2;
        r[1] -= 2;
    }
    FEN_RETURN_LR();
}

// Clears a block word by word.
FEN_FUNC(MemZero32) {
    FEN_CYCLES(3);
    r[2] = 0;
    while (CountLeft(r[1])) {
        FEN_CYCLES(5);
        fen::St32(r, r[0], r[2]);
        r[0] += 4;
        r[1] -= 4;
    }
    FEN_RETURN_LR();
}

// Fills a block with the low byte of a value.
FEN_FUNC(MemFill8) {
    FEN_CYCLES(2);
    while (CountLeft(r[2])) {
        FEN_CYCLES(5);
        fen::St8(r, r[0], r[1]);
        r[0] += 1;
        r[2] -= 1;
    }
    FEN_RETURN_LR();
}

// Fills a block with a word.
FEN_FUNC(MemFill32) {
    FEN_CYCLES(2);
    while (CountLeft(r[2])) {
        FEN_CYCLES(5);
        fen::St32(r, r[0], r[1]);
        r[0] += 4;
        r[2] -= 4;
    }
    FEN_RETURN_LR();
}

// Forward byte copy.
FEN_FUNC(MemCopy8) {
    FEN_CYCLES(2);
    while (CountLeft(r[2])) {
        FEN_CYCLES(7);
        r[3] = fen::Ld8(r, r[1]);
        r[1] += 1;
        fen::St8(r, r[0], r[3]);
        r[0] += 1;
        r[2] -= 1;
    }
    FEN_RETURN_LR();
}

// Forward halfword copy.
FEN_FUNC(MemCopy16) {
    FEN_CYCLES(2);
    while (CountLeft(r[2])) {
        FEN_CYCLES(7);
        r[3] = fen::Ld16(r, r[1]);
        r[1] += 2;
        fen::St16(r, r[0], r[3]);
        r[0] += 2;
        r[2] -= 2;
    }
    FEN_RETURN_LR();
}

// Forward word copy.
FEN_FUNC(MemCopy32) {
    FEN_CYCLES(2);
    while (CountLeft(r[2])) {
        FEN_CYCLES(7);
        r[3] = fen::Ld32(r, r[1]);
        r[1] += 4;
        fen::St32(r, r[0], r[3]);
        r[0] += 4;
        r[2] -= 4;
    }
    FEN_RETURN_LR();
}
