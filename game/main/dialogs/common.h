// Code shared by the dialog modules' routines.
#pragma once

#include "game/main/dialogs/layout.h"

namespace dialogs {

// The variadic front end of the C library's formatted print: the four argument
// registers go onto the stack in front of the caller's words, so that the list
// runs from the third argument on. The whole body of each such routine.
inline fen::Flow PrintFormatVariadic(fen::Frame& f, u32* const r) {
    FEN_CYCLES(6);
    fen::Push(r, 0x000F);
    fen::Push(r, 1u << 3 | kLr);
    r[2] = r[fen::SP] + 16; // the pushed r2
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, 1u << 3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// A frame countdown: the word is decremented; it ends when the value read was 0 or less.
inline bool CountdownEnds(u32* r, u32 address) {
    const u32 c = fen::Ld32(r, address);
    fen::St32(r, address, c - 1);
    return S(c) <= 0;
}

} // namespace dialogs
