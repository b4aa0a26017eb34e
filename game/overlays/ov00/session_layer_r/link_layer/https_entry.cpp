// The upper HTTPS client's entry points that its users call by handle.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

// A handle that names no live request does nothing.
FEN_FUNC(UpHttpsRequestCancel) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(UpHttpsRequestLookup);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(1);
    FEN_CALL(UpHttpsRequestRelease);
    FEN_POP_RETURN(kR3);
}
