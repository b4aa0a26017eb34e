// The stack's small services: the pause of every polling wait and the
// default routines IpStackState points to when the configuration names none.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

// Sleeps for pollPause, or with none gives the processor to the other ready
// threads of the caller's priority.
FEN_FUNC(IpPollPause) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpPollPause);
    if (r[0] != 0) {
        FEN_CALL(SysThreadSleep);
    } else {
        FEN_CALL(SysThreadYieldRoundRobin);
    }
    FEN_POP_RETURN(kR4);
}

// The default buffer routines and address-ready routine: no block, nothing done.
FEN_FUNC(IpCallbackNop) {
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// The default link-state routine: the link counts as up.
FEN_FUNC(IpCallbackTrue) {
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_RETURN_LR();
}
