// The upper SSL client's big-endian field helpers and its release hook.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

// (dst, value, n): the n low bytes of value, most significant first; nothing for n above 4.
FEN_FUNC(SslPutUintBE) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 4;
    if (r[2] > 4) {
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4);
    }
    // The value's bytes in wire order, then the last n of them.
    fen::St32(r, r[fen::SP], r[1] << 24 | (r[1] & 0xFF00) << 8 | (r[1] >> 8 & 0xFF00) | r[1] >> 24);
    r[1] = r[fen::SP] + 4 - r[2];
    FEN_CALL(MemCopy);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4);
}

// (view, dst, n) -> 1 with the n-byte big-endian number read into the word at
// dst (set to 0 by the caller), 0 for n above 4 or a view too short.
FEN_FUNC(SslGetUintBE) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (r[2] > 4) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[1] = r[4] + 4 - r[2];
    FEN_CALL(UpBufRead);
    FEN_CYCLES(6);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[1] = fen::Ld32(r, r[4]);
    fen::St32(r, r[4], r[1] << 24 | (r[1] & 0xFF00) << 8 | (r[1] >> 8 & 0xFF00) | r[1] >> 24);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// (request, slot) -> 1: the release hook frees the context and clears the slot's state.
FEN_FUNC(SslContextFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (r[4] != 0) {
        r[0] = fen::Ld32(r, r[4] + kSslSlotContext);
        if (r[0] != 0) FEN_CALL(ULibFree);
        fen::St32(r, r[4] + kSslSlotContext, 0);
        fen::St32(r, r[4] + kSslSlotStarted, 0);
        fen::St32(r, r[4] + kSslSlotCipherOn, 0);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
