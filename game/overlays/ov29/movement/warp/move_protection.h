// The protection rule the moves share: a target is unprotected when the actor
// is not 0, differs from it, is of kind 1 and has condition 83; otherwise it
// is protected when it has condition 14.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29 {

constexpr u32 kLiftCondition = 83, kProtectCondition = 14;

// Actor in r[actor], target in r[target]; r0 := 1 when the target is protected.
inline fen::Flow TargetProtected(fen::Frame& f, u32* r, u32 actor, u32 target) {
    FEN_CYCLES(4);
    if (r[actor] != r[target] && r[actor] != 0 && fen::Ld32(r, r[actor] + kEntKind) == kKindActor) {
        FEN_CYCLES(3);
        r[0] = r[actor];
        r[1] = kLiftCondition;
        FEN_CALL_NTH(EntityHasCondition, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            return fen::Flow::Next;
        }
    }
    FEN_CYCLES(3);
    r[0] = r[target];
    r[1] = kProtectCondition;
    FEN_CALL_NTH(EntityHasCondition, 2);
    r[0] = r[0] != 0 ? 1 : 0;
    return fen::Flow::Next;
}

} // namespace ov29
