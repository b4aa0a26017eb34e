// The C library's block memory routines and its pseudo-random generator.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
} // namespace

// Forward byte copy; overlapping blocks are not special-cased.
FEN_FUNC(MemCopy) {
    FEN_CYCLES(3);
    r[3] = r[0];
    for (; r[2] != 0; r[2]--) {
        FEN_CYCLES(6);
        r[12] = fen::Ld8(r, r[1]++);
        fen::St8(r, r[3]++, r[12]);
    }
    FEN_RETURN_LR();
}

// Overlap-safe byte copy: downward when the source lies below the destination.
FEN_FUNC(MemMove) {
    FEN_CYCLES(4);
    if (r[1] < r[0]) {
        r[1] += r[2];
        r[3] = r[0] + r[2];
        for (; r[2] != 0; r[2]--) {
            FEN_CYCLES(6);
            r[12] = fen::Ld8(r, --r[1]);
            fen::St8(r, --r[3], r[12]);
        }
        FEN_RETURN_LR();
    }
    r[3] = r[0];
    for (; r[2] != 0; r[2]--) {
        FEN_CYCLES(6);
        r[12] = fen::Ld8(r, r[1]++);
        fen::St8(r, r[3]++, r[12]);
    }
    FEN_RETURN_LR();
}

// Byte fill through the fill engine, returning the destination.
FEN_FUNC(MemSet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(MemFillBytes);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// First byte of a block equal to a value, or 0.
FEN_FUNC(MemFindByte) {
    FEN_CYCLES(3);
    r[1] &= 0xFF;
    for (; r[2] != 0; r[2]--) {
        FEN_CYCLES(7);
        r[3] = fen::Ld8(r, r[0]++);
        if (r[3] == r[1]) {
            r[0] -= 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Unsigned byte comparison of two blocks, -1, 0 or 1.
FEN_FUNC(MemCompare) {
    FEN_CYCLES(3);
    for (; r[2] != 0; r[2]--) {
        FEN_CYCLES(9);
        r[3] = fen::Ld8(r, r[0]++);
        r[12] = fen::Ld8(r, r[1]++);
        if (r[3] != r[12]) {
            r[0] = r[3] < r[12] ? 0xFFFFFFFF : 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Fill engine: byte stores for short fills, else aligned words with byte head and tail.
FEN_FUNC(MemFillBytes) {
    FEN_CYCLES(4);
    r[1] &= 0xFF;
    if (r[2] < 32) {
        for (; r[2] != 0; r[2]--) {
            FEN_CYCLES(4);
            fen::St8(r, r[0]++, r[1]);
        }
        FEN_RETURN_LR();
    }
    r[12] = (0 - r[0]) & 3;
    if (r[12] != 0) {
        r[2] -= r[12];
        for (; r[12] != 0; r[12]--) {
            FEN_CYCLES(4);
            fen::St8(r, r[0]++, r[1]);
        }
    }
    r[3] = r[1] == 0 ? 0 : r[1] | r[1] << 8 | r[1] << 16 | r[1] << 24;
    for (r[12] = r[2] >> 5; r[12] != 0; r[12]--) {
        FEN_CYCLES(11);
        for (u32 i = 0; i < 8; i++) fen::St32(r, r[0] + 4 * i, r[3]);
        r[0] += 32;
    }
    for (r[12] = (r[2] >> 2) & 7; r[12] != 0; r[12]--) {
        FEN_CYCLES(4);
        fen::St32(r, r[0], r[3]);
        r[0] += 4;
    }
    for (r[2] &= 3; r[2] != 0; r[2]--) {
        FEN_CYCLES(4);
        fen::St8(r, r[0]++, r[1]);
    }
    FEN_RETURN_LR();
}

// Steps the linear congruential state and returns its masked upper half.
FEN_FUNC(ClibRandNext) {
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, 0x020895D8);
    r[0] = fen::Ld32(r, 0x020895DC);
    r[2] = fen::Ld32(r, r[1]);
    r[3] = fen::Ld32(r, 0x020895E0);
    r[0] = r[2] * r[0] + 12345;
    fen::St32(r, r[1], r[0]);
    r[0] = (r[0] >> 16) & r[3];
    FEN_RETURN_LR();
}

// Sets the whole generator state.
FEN_FUNC(ClibRandSeed) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x020895F0);
    fen::St32(r, r[1], r[0]);
    FEN_RETURN_LR();
}
