// Submission and release of the session layer's one request.
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"

using namespace ov00;

// Queues the session request under the client lock and records its id; a
// refused request is released (session error 3).
FEN_FUNC(HttpRequestSubmit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(HttpLockEnter);
    r[0] = r[5];
    FEN_CALL(HttpQueueSubmit);
    fen::St32(r, r[4] + kHrhId, r[0]);
    fen::St32(r, fen::Ld32(r, kHttpGlobalPool) + kHglobCurrentRequest, r[0]);
    FEN_CALL(HttpLockLeave);
    if (static_cast<s32>(fen::Ld32(r, r[4] + kHrhId)) < 0) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(HttpRequestRelease);
        fen::St32(r, fen::Ld32(r, kHttpGlobalPool) + kHglobSessionError, kHttpSessionBadUrl);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Frees a session request that will not run, gives the busy flag back and
// frees its handle.
FEN_FUNC(HttpRequestRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(HttpRequestFreeAll);
    FEN_CALL(HttpBusyClear);
    r[0] = r[4];
    r[12] = fen::Ld32(r, fen::Ld32(r, kHttpGlobalPool) + kHglobFreeHook);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4);
}
