// The HTTP client's socket closing, cancel shut-down and secure-block release.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

// Closes a socket, sleeping between attempts while the socket layer is not
// yet done with it (-26); the last close result.
FEN_FUNC(HttpSockCloseWait) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    for (;;) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL(SockCloseForward);
        if (r[0] != kSockCloseBusy) break;
        r[0] = kHttpCloseRetrySleep;
        FEN_CALL(SysThreadSleep);
    }
    FEN_POP_RETURN(kR4);
}

// Shuts a socket down in both directions so that the worker's pending and
// later operations on it fail; no socket leaves r0 as it came.
FEN_FUNC(HttpSockAbort) {
    FEN_CYCLES(3);
    if (static_cast<s32>(r[1]) < 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[0] = r[1];
    r[1] = kSockShutdownBoth;
    FEN_CALL(SockShutdownForward);
    FEN_POP_RETURN(kR4);
}

// Frees a secure block and its host-name copy with the free hook.
FEN_FUNC(HttpSecureBlockFree) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kHsecHostCopy);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    }
    r[0] = r[4];
    r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
    FEN_CALL_ADDRESS_NTH(r[12], 2);
    FEN_POP_RETURN(kR4);
}
