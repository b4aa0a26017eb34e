// The grid mode's cooperative tasks: its main sequence runs as a task on a
// stack of its own and gives the frame back with CoTaskYield; a wait of n
// frames is n yields. The scheduler's own switching routines run from the
// game image (the runtime follows their stack switches).
#include "game/overlays/ov29/layout.h"

using namespace ov29;

// The scheduler's end at mode exit: nothing to undo.
FEN_FUNC(CoTaskSystemEnd) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Gives up n frames (a signed count; none for n <= 0).
FEN_FUNC(CoTaskWaitFrames) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::Subs(r, r[4], 0);
    if (fen::LE(r)) FEN_POP_RETURN(kR4);
    do {
        FEN_CYCLES(4);
        FEN_CALL(CoTaskYield);
        r[4] = fen::Subs(r, r[4], 1);
    } while (fen::NE(r));
    FEN_POP_RETURN(kR4);
}
