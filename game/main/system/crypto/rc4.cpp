// The system library's RC4 stream cipher over a caller-supplied state.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
constexpr u32 kStateI = 0, kStateJ = 1, kStateS = 4;
constexpr u32 kMaxKeyLength = 16;
} // namespace

// Keys a state: identity permutation, then the key schedule over at most 16 key bytes.
FEN_FUNC(SysRc4Init) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    fen::St8(r, r[0] + kStateI, 0);
    fen::St8(r, r[0] + kStateJ, 0);
    if (r[2] > kMaxKeyLength) r[2] = kMaxKeyLength;
    for (r[3] = 0; r[3] < 256; r[3]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + kStateS + r[3], r[3]);
    }
    r[4] = 0; // j
    r[5] = 0; // key index
    for (r[3] = 0; r[3] < 256; r[3]++) {
        FEN_CYCLES(14);
        r[6] = fen::Ld8(r, r[0] + kStateS + r[3]);
        r[7] = fen::Ld8(r, r[1] + r[5]);
        r[4] = (r[4] + r[7] + r[6]) & 0xFF;
        r[5] = (r[5] + 1) & 0xFF;
        if (r[5] == (r[2] & 0xFF)) r[5] = 0;
        fen::St8(r, r[0] + kStateS + r[3], fen::Ld8(r, r[0] + kStateS + r[4]));
        fen::St8(r, r[0] + kStateS + r[4], r[6]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// XORs a byte range with the keystream, carrying i and j over in the state; in place is fine.
FEN_FUNC(SysRc4Crypt) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = fen::Ld8(r, r[0] + kStateI);
    r[5] = fen::Ld8(r, r[0] + kStateJ);
    // The length counts as signed: zero or negative produces nothing.
    for (; static_cast<Tessarin::s32>(r[2]) > 0; r[2]--) {
        FEN_CYCLES(16);
        r[4] = (r[4] + 1) & 0xFF;
        r[6] = fen::Ld8(r, r[0] + kStateS + r[4]);
        r[5] = (r[5] + r[6]) & 0xFF;
        r[7] = fen::Ld8(r, r[0] + kStateS + r[5]);
        fen::St8(r, r[0] + kStateS + r[4], r[7]);
        fen::St8(r, r[0] + kStateS + r[5], r[6]);
        r[8] = fen::Ld8(r, r[0] + kStateS + ((r[6] + r[7]) & 0xFF));
        r[9] = fen::Ld8(r, r[1]++);
        fen::St8(r, r[3]++, r[9] ^ r[8]);
    }
    fen::St8(r, r[0] + kStateI, r[4]);
    fen::St8(r, r[0] + kStateJ, r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
