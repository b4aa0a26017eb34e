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

// One processing pass of the client: every live request takes one step, so
// requests started without blocking advance and run their callbacks here.
FEN_FUNC(UpHttpsPollForward) {
    FEN_CYCLES(3);
    r[0] = UpHttpsStep_routine.address;
    FEN_TAIL(UpHttpsForEachRequest);
}
