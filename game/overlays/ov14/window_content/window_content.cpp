// What overlay 14's windows draw through the routines they were opened with:
// the empty panel of slot 3.
#include "game/overlays/ov14/layout.h"

using namespace ov14;

// Draw routine of slot 3's kind-H window: the panel only ever shows an empty
// content; called with the window's id, -2 once the window is gone.
FEN_FUNC(Ov14PanelDraw) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (r[0] != kNoWindowWord) {
        FEN_CYCLES(1);
        FEN_CALL(WindowFillZeroVeneer);
    }
    FEN_POP_RETURN(kR3);
}
