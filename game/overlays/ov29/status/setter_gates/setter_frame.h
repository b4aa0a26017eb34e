// The steps every status setter shares, on the registers the setters keep:
// r4 the user, r5 the target, r6 the target's data block.
#pragma once

#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

namespace stset {
using namespace ov29;

// The direction that keeps an entity's facing.
inline constexpr u32 kKeepFacing = 8;

// LogMessageIfSeen2(user, target, id).
inline fen::Flow LogPair(fen::Frame& f, u32* r, u32 id) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = id;
    FEN_CALL(LogMessageIfSeen2);
    return fen::Flow::Next;
}
// FormatEntityName(0, target, 0).
inline fen::Flow NameTarget(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    return fen::Flow::Next;
}
// FormatCreatureName(SecondStateBase(), 0, target data block, 0, stacked 0).
inline fen::Flow NameCreature(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(7);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    r[1] = 0;
    r[2] = fen::Ld32(r, r[5] + kEntData);
    r[3] = 0;
    FEN_CALL(FormatCreatureName);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}
// The follow-up of a status newly set: ReactToStatusSet(user, target).
inline fen::Flow React(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ApplyCondition6DFollowUp);
    return fen::Flow::Next;
}
// RefreshStatusMask(target).
inline fen::Flow RefreshTarget(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    return fen::Flow::Next;
}
// SetEntityAnimation(target, 8).
inline fen::Flow AnimateTarget(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kKeepFacing;
    FEN_CALL(SetEntityAnimation);
    return fen::Flow::Next;
}
// r0 = StreamRandChance(target, the rate record whose address is the pool
// word, adjust) + 1: a turn counter.
inline fen::Flow DrawCounter(fen::Frame& f, u32* r, u32 ratePool, u32 adjust) {
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = fen::Ld32(r, ratePool);
    r[2] = adjust;
    FEN_CALL(StreamRandChance);
    r[0] += 1;
    return fen::Flow::Next;
}
// r0 = TargetConditionCheck(user, target, condition, 1).
inline fen::Flow TargetHas(fen::Frame& f, u32* r, u32 condition) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = condition;
    r[3] = 1;
    FEN_CALL(TargetConditionCheck);
    return fen::Flow::Next;
}
// The two guard gates with their log flag: r0 = 1 when either refuses.
inline fen::Flow GuardGates(fen::Frame& f, u32* r, u32 log) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = log;
    FEN_CALL(TargetBlockCheckD5);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        return fen::Flow::Next;
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = log;
    FEN_CALL(TargetBlockCheckB);
    r[0] = r[0] != 0 ? 1 : 0;
    return fen::Flow::Next;
}

} // namespace stset
