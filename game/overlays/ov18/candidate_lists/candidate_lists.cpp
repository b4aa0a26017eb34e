// Text for overlay 18's candidate menu: the formatter its title and item
// texts are written with.
#include "game/overlays/ov18/layout.h"

using namespace ov18;

// Formats into a buffer with no size limit (buffer, format, values...): the
// register arguments are spilled below the caller's stack words, so the
// value walk runs from the third argument on into them.
FEN_FUNC(Ov18Format) {
    FEN_CYCLES(7);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kR3 | kLr);
    r[2] = r[fen::SP] + 16;
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
