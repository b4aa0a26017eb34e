// The steps every status setter shares, on the registers the setters keep:
// r4 the user, r5 the target, r6 the target's data block.
#pragma once

#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

namespace stset {
using namespace ov29;

// Counters and bytes of the status groups in GridEntityData, and the stage
// and factor fields beside kDataTenValues and kDataNeutralWords.
inline constexpr u32 kDataCounterC0 = 0xC0, kDataByteC1 = 0xC1, kDataByteC2 = 0xC2; // group +0xBF
inline constexpr u32 kDataBytes114 = 0x114;                                         // u8 x 5, the raising slots
inline constexpr u32 kDataStages24 = kDataTenValues, kDataStages28 = kDataTenValues + 4,
                     kDataStages2C = kDataTenValues + 8; // s16 x 2 each, 0..20
inline constexpr u32 kDataCounter30 = 0x30;              // s16: 0..2
inline constexpr u32 kDataFactors34 = kDataNeutralWords, kDataFactors3C = kDataNeutralWords + 8; // s32 x 2, 24.8

// The direction that keeps an entity's facing.
inline constexpr u32 kKeepFacing = 8;

// LogMessageIfSeen2(user, target, id).
inline void LogPair(fen::Frame& f, u32* r, u32 id) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = id;
    FEN_CALL(LogMessageIfSeen2);
}
// FormatEntityName(0, target, 0).
inline void NameTarget(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
}
// FormatCreatureName(SecondStateBase(), 0, target data block, 0, stacked 0).
inline void NameCreature(fen::Frame& f, u32* r) {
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
}
// The follow-up of a status newly set: ReactToStatusSet(user, target).
inline void React(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ApplyCondition6DFollowUp);
}
// RefreshStatusMask(target).
inline void RefreshTarget(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
}
// SetEntityAnimation(target, 8).
inline void AnimateTarget(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kKeepFacing;
    FEN_CALL(SetEntityAnimation);
}
// r0 = StreamRandChance(target, the rate record whose address is the pool
// word, adjust) + 1: a turn counter.
inline void DrawCounter(fen::Frame& f, u32* r, u32 ratePool, u32 adjust) {
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = fen::Ld32(r, ratePool);
    r[2] = adjust;
    FEN_CALL(StreamRandChance);
    r[0] += 1;
}
// r0 = TargetConditionCheck(user, target, condition, 1).
inline void TargetHas(fen::Frame& f, u32* r, u32 condition) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = condition;
    r[3] = 1;
    FEN_CALL(TargetConditionCheck);
}
// The two guard gates with their log flag: r0 = 1 when either refuses.
inline void GuardGates(fen::Frame& f, u32* r, u32 log) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = log;
    FEN_CALL(TargetBlockCheckD5);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        return;
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = log;
    FEN_CALL(TargetBlockCheckB);
    r[0] = r[0] != 0 ? 1 : 0;
}

} // namespace stset
