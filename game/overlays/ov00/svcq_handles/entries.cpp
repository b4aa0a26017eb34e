// Layer Q's entries: lookups of the peer manager's connection records by
// peer bit number, the accessors of the Q state and the caller's record.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
constexpr u32 kCallerRecordRequestGlobalsPool = 0x022E2C70;
}

// The caller's record of the service start; 0 without a request record.
FEN_FUNC(SvcqCallerRecordGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kCallerRecordRequestGlobalsPool) + kSvcqRequestGlobalsRequest);
    if (r[0] != 0) r[0] = fen::Ld32(r, r[0] + kSvcqRequestCaller);
    FEN_RETURN_LR();
}
