// Small routines the effect handlers and the dispatcher share: the percent
// tests that decide whether the secondary part of an effect happens, the id
// an outcome is reported under, the class of ids with a variant form, and the
// handler of the ids whose whole effect is the shared hit.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kDoubledChance = 0x26; // the user's condition that doubles a percent
constexpr u32 kCancelsChance = 0x4C; // the target's condition that cancels a passed test
constexpr u32 kUserBypass = 1;       // a kind-1 user with condition 83 gets through
constexpr u32 kTileVariantId = 151;  // the id that leaves the group on an action tile
} // namespace

// (user, target, percent) -> 1 when the secondary part of an effect happens on
// the target, else 0; a percent of 0 passes without a draw.
FEN_FUNC(EffectChanceOnTarget) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(CheckLeaderStateChange);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_02321438, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_02321438, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[1] + kDataAimed) == 0 || fen::LdS16(r, r[1] + kDataPoints) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    if (r[6] == 0) {
        r[0] = 1;
    } else {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kDoubledChance;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::Lsl(r[6], 1);
            FEN_CALL_NTH(StreamRandPercentB, 1);
        } else {
            r[0] = r[6];
            FEN_CALL_NTH(StreamRandPercentB, 2);
        }
    }
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(2);
    if (r[4] == r[5]) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kCancelsChance;
    r[3] = kUserBypass;
    FEN_CALL(GuardedConditionCheck);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityEffect65A8); // the cancelling effect shown on the target
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (user, percent) -> 1 when the user's own secondary part happens, else 0; a
// percent of 0 always passes.
FEN_FUNC(EffectChanceOnUser) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_02321438);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(2);
    if (r[5] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kDoubledChance;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = fen::Lsl(r[5], 1);
        FEN_CALL_NTH(StreamRandPercentB, 1);
    } else {
        r[0] = r[5];
        FEN_CALL_NTH(StreamRandPercentB, 2);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// (entity, effect id) -> 1 for an id of the group with a variant form, else 0;
// id 151 leaves the group while the entity's action-tile code is 1.
FEN_FUNC(EffectIdClass) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (r[4] == kTileVariantId) {
        FEN_CALL(AmbientIndexFor);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(DefIdInSetA);
    FEN_POP_RETURN(kR4);
}

// (entry, pass-through value) -> the id the outcome is reported under: the
// entry's own effect id for a value whose low half is 0.
FEN_FUNC(EffectOutcomeId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld16(r, r[0] + kEeEffectId);
    r[0] = r[1];
    FEN_CALL(ToSigned16);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(IdPickForObject);
    FEN_POP_RETURN(kR4);
}

// The low halfword of r0, sign-extended.
FEN_FUNC(ToSigned16) {
    FEN_CYCLES(3);
    r[0] = fen::Sext16(r[0]);
    FEN_RETURN_LR();
}

// The handler of the ids whose whole effect is the shared hit at the plain
// power: 1 when it took place, else 0.
FEN_FUNC(EffectHandlerDefault) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, r[3]);
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}
