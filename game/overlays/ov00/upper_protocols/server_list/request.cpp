// The list request's put routines: each appends at the write position and
// advances both the position word and the byte count word.
#include "game/overlays/ov00/layout.h"

using namespace ov00;
using namespace fen::regs;

// (position word, byte, count word).
FEN_FUNC(UpLinkPutByte) {
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, r[0]);
    fen::St8(r, r[3], r[1]);
    fen::St32(r, r[0], r[3] + 1);
    fen::St32(r, r[2], fen::Ld32(r, r[2]) + 1);
    FEN_RETURN_LR();
}

// (position word, word, count word): the word's bytes in memory order, at any
// alignment.
FEN_FUNC(UpLinkPutWord) {
    FEN_CYCLES(12);
    r[3] = fen::Ld32(r, r[0]);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[3] + i, fen::Lsr(r[1], 8 * i));
    fen::St32(r, r[0], r[3] + 4);
    fen::St32(r, r[2], fen::Ld32(r, r[2]) + 4);
    FEN_RETURN_LR();
}

// (position word, word, count word): high byte first.
FEN_FUNC(UpLinkPutWordBE) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Lsl(r[1], 24) | (fen::Lsl(r[1], 8) & 0x00FF0000u) | (fen::Lsr(r[1], 8) & 0x0000FF00u) |
           fen::Lsr(r[1], 24);
    FEN_CALL(UpLinkPutWord);
    FEN_POP_RETURN(kR3);
}

// (position word, source, length, count word).
FEN_FUNC(UpLinkPutBytes) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemCopy);
    FEN_CYCLES(6);
    fen::St32(r, r[4], fen::Ld32(r, r[4]) + r[5]);
    fen::St32(r, r[6], fen::Ld32(r, r[6]) + r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
