// The condition and flag predicates the outcome and effect routines ask
// again and again: a target's condition unless the user's condition 83
// looks past it, the kind-1 test, a bit of the derived stat block's bit set,
// and the held-record flag test that condition 111 switches off.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kConditionLooksPast = 83;
} // namespace

// EntityHasCondition(target, r2), or 0 when a kind-1 user other than the
// target has condition 83 and the caller lets it look past (r3).
FEN_FUNC(TargetConditionCheckC) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] != r[5]) {
        FEN_CYCLES(2);
        FEN_CALL(EntityIsKind1_at_0230A994);
        FEN_CYCLES(2);
        if (r[0] == 1 && r[7] != 0) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = kConditionLooksPast;
            FEN_CALL_NTH(EntityHasCondition, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(EntityHasCondition, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
