// Whether a defeated target may join the user's side: the ids that never join.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kAllowedStatePool = 0x0230DBC8; // the ModeState pointer word
constexpr u32 kAllowedIdPool = 0x0230DBCC;    // P: the first id of the refused list
constexpr u32 kRunKindId = 151, kRunKindRefusing = 2, kFixedRefusedId = 420;

u32 AllowedModeState(u32* r) { return fen::Ld32(r, fen::Ld32(r, kAllowedStatePool)); }
} // namespace

// 1 when id r0 may join: none may while ModeState +0x759 is 0; 151 not in a
// run of kind 2; never P, 420, P + 2 or P - 10 .. P - 8.
FEN_FUNC(JoinIdAllowed) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, AllowedModeState(r) + kMsRunParam06) == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(1);
    FEN_CALL(PredicateTrue); // always 1: nothing hangs on it
    FEN_CYCLES(3);
    if (r[4] == kRunKindId && fen::LdS8(r, AllowedModeState(r) + kMsRunKind) == kRunKindRefusing) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, kAllowedIdPool);
    for (const u32 refused : {r[1], kFixedRefusedId, r[1] + 2, r[1] - 10, r[1] - 9, r[1] - 8}) {
        if (r[4] == refused) {
            FEN_CYCLES(2);
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
