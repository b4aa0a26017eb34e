// The effect handlers of ids 1 to 8 (with the ids that share them): a hit
// followed by a chance-bound stat drop, a hit whose power follows a running
// hit counter, status setters with a rolled duration, a point change chosen
// by the action-tile code, a plain forward to a status setter, and a hit that
// needs the right ground under the user.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6;

// EffectHandler1's pool: the percent (s16 global) and the stat index (word global).
constexpr u32 kDropPercentPool = 0x02325E5C, kDropIndexPool = 0x02325E60;
constexpr u32 kDropAmount = 1, kDropChecked = 1, kDropCheckArg = 0;
// EffectHandler2's: the hit counter, the power table, the miss flag.
constexpr u32 kHitCounterPool = 0x02325EB8, kPowerTablePool = 0x02325EBC, kMissFlagPool = 0x02325EC0;
// The rate records of ids 3, 4 and 5, and the points table of id 6.
constexpr u32 kRate3Pool = 0x02325EFC, kRate4Pool = 0x02325F38, kRate5Pool = 0x02325F70,
              kPointsTablePool = 0x02325FB0;
constexpr u32 kRateAdjusted = 1, kTurnsMessage = 1, kPointsMessage = 1;
// EffectHandler8's: the refusal message, the power (word global), the text id.
constexpr u32 kGroundTextPool = 0x0232607C, kGroundPowerPool = 0x02326080, kGroundStatusTextPool = 0x02326084;
constexpr u32 kGroundTerrain = 1, kGroundStatus = 10;

// StreamRandChance(target r5, the rate record of `pool`, adjusted).
fen::Flow RollTurns(fen::Frame& f, u32* r, u32 pool) {
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = fen::Ld32(r, pool);
    r[2] = kRateAdjusted;
    FEN_CALL(StreamRandChance);
    return fen::Flow::Next;
}
} // namespace

// Id 1: a hit, then behind a chance test a drop of the target's stat stage.
FEN_FUNC(EffectHandler1) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    fen::OutArg(r, 0, r[3]);
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::LdS16(r, fen::Ld32(r, kDropPercentPool));
    FEN_CALL(EffectChanceOnTarget);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, kDropChecked);
        fen::OutArg(r, 1, kDropCheckArg);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, fen::Ld32(r, kDropIndexPool));
        r[3] = kDropAmount;
        FEN_CALL(AdjustTargetHalfword28);
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}

// Ids 2 and 105: a hit at the power the table holds for the running hit
// counter; the counter moves on after a miss too, and a miss is flagged.
FEN_FUNC(EffectHandler2) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[3]);
    r[12] = fen::Ld32(r, fen::Ld32(r, kHitCounterPool));
    r[3] = fen::Ld32(r, fen::Ld32(r, kPowerTablePool) + fen::Lsl(r[12], 2)); // the game's counter, unbounded
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[4] == 0) fen::St8(r, fen::Ld32(r, kMissFlagPool), 1);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kHitCounterPool);
    fen::St32(r, r[1], fen::Ld32(r, r[1]) + 1);
    r[0] = r[4] != 0 ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Id 3: status +0xBD value 4 for the rolled turns plus one.
FEN_FUNC(EffectHandler3) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(RollTurns(f, r, kRate3Pool));
    FEN_CYCLES(4);
    r[2] = r[0] + 1;
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SetStatusBD_C);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Ids 4, 34, 79, 84, 111, 231 and 483: status group +0xBD for the rolled
// turns, with its message.
FEN_FUNC(EffectHandler4) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(RollTurns(f, r, kRate4Pool));
    FEN_CYCLES(5);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    r[3] = kTurnsMessage;
    FEN_CALL(SetStatusBD_Turns);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Id 5: status +0xBD value 3 for the rolled turns.
FEN_FUNC(EffectHandler5) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(RollTurns(f, r, kRate5Pool));
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SetStatusBD_B);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Id 6: the points change the table holds for the user's action-tile code.
FEN_FUNC(EffectHandler6) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, kPointsMessage);
    r[2] = fen::LdS16(r, fen::Ld32(r, kPointsTablePool) + fen::Lsl(r[0], 1)); // indexed as the game does, unbounded
    r[0] = r[4];
    r[1] = r[5];
    r[3] = 0;
    FEN_CALL(AdjustEntityPoints);
    r[0] = 1;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// Id 7: status +0xD5 value 13 on the target.
FEN_FUNC(EffectHandler7) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SetStatusD5To13);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// Id 8: only on open ground the user may act from: a hit that ends the
// user's status +0xD2, or that status set on the user; elsewhere a message.
FEN_FUNC(EffectHandler8) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(2);
    r[8] = r[0];
    FEN_CALL(TileTerrainCheck);
    FEN_CYCLES(4);
    if (r[0] == 0 || (fen::Ld16(r, r[8] + kTrFlags) & kTerrainClassMask) != kGroundTerrain) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kGroundTextPool);
        FEN_CALL(LogMessageIfSeen2);
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(EffectTargetCheckB);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(7);
        fen::OutArg(r, 0, r[7]);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = fen::Ld32(r, fen::Ld32(r, kGroundPowerPool));
        FEN_CALL(EffectHandlerCommon);
        r[0] = r[4];
        FEN_CALL(ClearStatusD2);
    } else {
        FEN_DO(SetD2WithTextId(f, r, fen::Ld32(r, kGroundStatusTextPool), r[4], kGroundStatus));
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
