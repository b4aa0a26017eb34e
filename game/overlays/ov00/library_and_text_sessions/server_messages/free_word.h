// The session's and peers' release of a heap block kept in a word.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00::usession {

// ULibFree of the word at `cell`, cleared after.
inline fen::Flow FreeWord(fen::Frame& f, u32* r, u32 cell) {
    r[0] = fen::Ld32(r, cell);
    FEN_CALL(ULibFree);
    fen::St32(r, cell, 0);
    return fen::Flow::Next;
}

} // namespace ov00::usession
