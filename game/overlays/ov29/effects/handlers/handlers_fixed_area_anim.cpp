// Effect handlers without the shared hit that apply an amount of their own
// choosing (the user's grade byte, a fixed word), one of them after a short
// show on the target, and the area outcome around the target's tile.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kTargetSoundPool = 0x023293C8;
constexpr u32 kGateRefusedTextPool = 0x0232952C, kFixedAmountPool = 0x02329530;

// The show of 170: animation 12 in the target's direction, a sound, the lift
// up and down, then the two slot animations with a view shake between.
constexpr u32 kLiftAnimation = 12, kLiftUpFrames = 16, kLiftUpWaitTag = 103, kLandSound = 0x210;
constexpr u32 kSlotModeFlash = 5, kSlotSpeedFlash = 0x2000, kSlotModeFade = 4, kSlotSpeedFade = 0x400;
constexpr u32 kShakeIndex = 1;
constexpr u32 kAreaFlag = 2;

// SetEntityAnimDirect(target, 12, its direction modulo 8).
fen::Flow LiftAnimation(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(6);
    r[0] = r[5];
    r[1] = kLiftAnimation;
    r[2] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataDirection) & 7;
    FEN_CALL_NTH(SetEntityAnimDirect, nth);
    return fen::Flow::Next;
}
fen::Flow LiftMode(fen::Frame& f, u32* r, u32 value, u32 nth) {
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = value;
    FEN_CALL_NTH(SetKind1DataByte10B, nth);
    return fen::Flow::Next;
}
} // namespace

// The area outcome around the target's tile; reports 1 whatever it did.
FEN_FUNC(EffectHandler155) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[6];
    FEN_CALL(DefByteAt2);
    FEN_CYCLES(3);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL(EffectOutcomeId);
    FEN_CYCLES(6);
    fen::OutArg(r, 1, r[0]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[5] + kEntTileX;
    r[3] = kAreaFlag;
    FEN_CALL(PatternTileStrike);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The target lifted and dropped in view, then the user's grade as the amount.
FEN_FUNC(EffectHandler170) {
    FixedEnter(r);
    FEN_CYCLES(4);
    r[8] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataLevel);
    r[0] = r[5];
    FEN_CALL(EntityIsShown);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(LiftAnimation(f, r, 1));
        FEN_DO(LiftMode(f, r, 1, 1));
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld32(r, kTargetSoundPool);
        FEN_CALL_NTH(PlaySoundIfSet, 1);
        FEN_CYCLES(1);
        r[0] = r[5];
        FEN_CALL(WaitState10BRise);
        FEN_CYCLES(2);
        r[0] = kLiftUpFrames;
        r[1] = kLiftUpWaitTag;
        FEN_CALL(ModeWaitFrames);
        FEN_DO(LiftMode(f, r, 0, 2));
        FEN_DO(LiftAnimation(f, r, 2));
        FEN_CYCLES(1);
        r[0] = r[5];
        FEN_CALL(WaitState10BFall);
        FEN_CYCLES(2);
        r[0] = r[5];
        r[1] = kLandSound;
        FEN_CALL_NTH(PlaySoundIfSet, 2);
        FEN_CYCLES(3);
        r[0] = kSlotModeFlash;
        r[1] = kSlotSpeedFlash;
        r[2] = 0;
        FEN_CALL_NTH(SetSlotAnimMode, 1);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL_NTH(WaitSlotAnim, 1);
        FEN_CYCLES(3);
        r[0] = kSlotModeFade;
        r[1] = kSlotSpeedFade;
        r[2] = 0;
        FEN_CALL_NTH(SetSlotAnimMode, 2);
        FEN_CYCLES(1);
        r[0] = kShakeIndex;
        FEN_CALL(ShakeViewByIndex);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL_NTH(WaitSlotAnim, 2);
    }
    FEN_DO(FixedDescriptors(f, r));
    FEN_DO(FixedApply(f, r, r[5], r[8], 1, 0, 1, 0));
    return FixedReturn(f, r, FixedResult(r));
}

// A fixed amount from the game's data, after the matchup of the effect's
// type with the target.
FEN_FUNC(EffectHandler177) {
    FixedEnter(r);
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL_NTH(DefByteAt2, 1);
    FEN_CYCLES(3);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(MatchupAllowed);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kGateRefusedTextPool);
        FEN_CALL(LogMessageIfSeen2);
        return FixedReturn(f, r, 0);
    }
    FEN_DO(FixedDescriptors(f, r, 2));
    FEN_DO(FixedApply(f, r, r[5], fen::Ld32(r, kFixedAmountPool), 1, 0, 0, 0));
    r[8] = FixedResult(r);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    return FixedReturn(f, r, r[8]);
}

// The user's grade as the amount.
FEN_FUNC(EffectHandler216) {
    FixedEnter(r);
    FEN_CYCLES(2);
    r[8] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataLevel);
    FEN_DO(FixedDescriptors(f, r));
    FEN_DO(FixedApply(f, r, r[5], r[8], 1, 0, 1, 0));
    return FixedReturn(f, r, FixedResult(r));
}
