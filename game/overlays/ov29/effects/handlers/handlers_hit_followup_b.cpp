// Effect handlers that let the effect hit and then do one more thing: half
// the hit's amount back to the user (as points, or as an effect record when
// the target turns it back), the +0xD2 charge turn with a variable power, a
// chance-bound stage drop, a quarter of the user's maximum as a fixed amount
// on itself, and the target's held record taken over by the user; with the
// condition and presence tests of this group.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kBypassFlag = 1;

// EffectHandler331: turned back by the target's condition 58.
constexpr u32 kTurnBackCondition = 58;
constexpr u32 kNotReadyTextPool331 = 0x0232BDCC;
constexpr u32 kTurnedKind = 13, kTurnedText = 569;
// EffectHandler348: the +0xD2 charge turn.
constexpr u32 kPowerPool348 = 0x0232C0EC, kChargeTextPool348 = 0x0232C0F0;
constexpr u32 kChargeValue348 = 6;
// EffectHandler335.
constexpr u32 kSetupIdPool335 = 0x0232C198, kPercentPool335 = 0x0232C19C, kStagePool335 = 0x0232C1A0;
constexpr u32 kDropAmount335 = 1, kDropChecked = 1, kDropCheckArg = 0;
// EffectHandler352: a quarter of the user's maximum, at most the cap.
constexpr u32 kCapPool352 = 0x0232C278;
constexpr u32 kFixedText352 = 572, kFixedKind352 = 4, kFixedDisplay352 = 1;
// EffectHandler364: the held record taken over.
constexpr u32 kGuardCondition364 = 44;
constexpr u32 kGuardedTextPool = 0x0232C4E8, kUserHoldsTextPool = 0x0232C4EC, kTargetEmptyTextPool = 0x0232C4F0,
              kSelectedTextPool = 0x0232C4F4, kTakenTextPool = 0x0232C4F8, kMissedTextPool = 0x0232C4FC;

constexpr u32 kOutWords = 8;

// LogMessageIfSeen2(user r4, target r5, the message id held in `pool`).
#define LOG_SEEN2(pool, nth)                    \
    do {                                        \
        FEN_CYCLES(4);                          \
        r[0] = r[4];                            \
        r[1] = r[5];                            \
        r[2] = fen::Ld32(r, pool);              \
        FEN_CALL_NTH(LogMessageIfSeen2, (nth)); \
    } while (0)
} // namespace

// Id 331: a hit against a target in status +0xBD 1, 3 or 5, with half its
// amount (at least 1) given to the user as points, or as an effect record
// when the target's condition 58 turns it back.
FEN_FUNC(EffectHandler331) {
    Enter(r, kOutWords);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kTurnBackCondition;
    r[3] = kBypassFlag;
    FEN_CALL(TargetConditionUnlessBypassedD);
    FEN_CYCLES(2);
    r[8] = r[0];
    r[0] = r[5];
    FEN_CALL(EntityStatusBDIs);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        LOG_SEEN2(kNotReadyTextPool331, 1);
        return Leave(f, r, kOutWords, 0);
    }
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL(WaitEffectsDone);
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kOutWords, 0);
    }
    FEN_CYCLES(5);
    r[6] = fen::DivPow2(r[0], 1);
    if (static_cast<s32>(r[6]) < 1) r[6] = 1;
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL_NTH(EffectChanceOnUser, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kOutWords, 1);
    }
    MarkUser(r, r[4]);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL_NTH(EffectChanceOnUser, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kOutWords, 1);
    }
    if (r[8] == 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 1);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = r[6];
        r[3] = 0;
        FEN_CALL(AdjustEntityPoints);
    } else {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = kTurnedKind;
        r[3] = kTurnedText;
        FEN_CALL(BuildEffectRecord);
    }
    return Leave(f, r, kOutWords, 1);
}

// Id 348: when the user is not charged yet (+0xD2 not in the state the entry
// pairs with), status +0xD2 value 6 with its text; otherwise the hit at the
// game's power, and the charge ends either way.
FEN_FUNC(EffectHandler348) {
    Enter(r, kOutWords);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(EffectTargetCheckB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_DO(SetD2WithTextId(f, r, fen::Ld32(r, kChargeTextPool348), r[5], kChargeValue348));
        return Leave(f, r, kOutWords, 1);
    }
    HitArgs(r, Variable(r, kPowerPool348));
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(4);
    r[8] = r[0] != 0 ? 1 : 0;
    r[0] = r[4];
    r[1] = r[8];
    FEN_CALL(ClearStatusD2);
    return Leave(f, r, kOutWords, r[8]);
}

// Ids 335, 443 and 454: a hit, then behind the game's chance a drop of one of
// the target's stages.
FEN_FUNC(EffectHandler335) {
    Enter(r, kOutWords);
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[6] + kEeEffectId) == fen::Ld32(r, kSetupIdPool335)) {
        r[0] = 1;
        FEN_CALL(WaitEffectsDone);
    }
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kOutWords, 0);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = VariableS16(r, kPercentPool335);
    FEN_CALL(EffectChanceOnTarget);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(7);
        fen::OutArg(r, 0, kDropChecked);
        fen::OutArg(r, 1, kDropCheckArg);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = Variable(r, kStagePool335);
        r[3] = kDropAmount335;
        FEN_CALL(AdjustTargetHalfword28);
    }
    return Leave(f, r, kOutWords, 1);
}

// Id 352: a hit, then (unless the user's chance fails or it has no points
// left) a quarter of its capped maximum, at least 1, as a fixed amount on the
// user itself.
FEN_FUNC(EffectHandler352) {
    constexpr u32 kFixedOut = 0x1C;
    Enter(r, kFixedOut + 4);
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kFixedOut + 4, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(EffectChanceOnUser);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kFixedOut + 4, 1);
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    FEN_CYCLES(5);
    r[8] = fen::DivPow2(CappedMaximum(r, r[1], fen::Ld32(r, kCapPool352)), 2);
    if (static_cast<s32>(r[8]) < 1) r[8] = 1;
    if (fen::LdS16(r, r[1] + kDataPoints) == 0) {
        return Leave(f, r, kFixedOut + 4, 1);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[6] + kEeEffectId);
    FEN_CALL(DefByteAt3);
    // ApplyAmountOutcomeFull(user, user, amount, 0; no flag byte, 0, k3, 572, 4, 1, 0).
    FEN_CYCLES(12);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, r[0]);
    fen::OutArg(r, 3, kFixedText352);
    fen::OutArg(r, 4, kFixedKind352);
    fen::OutArg(r, 5, kFixedDisplay352);
    fen::OutArg(r, 6, 0);
    r[0] = r[4];
    r[1] = r[4];
    r[2] = r[8];
    r[3] = 0;
    FEN_CALL(ApplyAmountOutcomeFull);
    return Leave(f, r, kFixedOut + 4, 1);
}

// Id 364: a hit, then the target's held record passes to the user, keeping
// the party's records in step; each refusal after the hit logs its message
// and still counts the effect as taken place.
FEN_FUNC(EffectHandler364) {
    Enter(r, kOutWords);
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kOutWords, 0);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(EffectChanceOnTarget);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[5];
        FEN_CALL(EntityExists_at_0232C500);
        FEN_CYCLES(2);
        if (r[0] == 1) LOG_SEEN2(kMissedTextPool, 1);
        return Leave(f, r, kOutWords, 1);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kGuardCondition364;
    r[3] = kBypassFlag;
    FEN_CALL(TargetConditionUnlessBypassedD);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        LOG_SEEN2(kGuardedTextPool, 2);
        return Leave(f, r, kOutWords, 1);
    }
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if ((fen::Ld8(r, r[6] + kDataHeldItem + kGameRecFlags) & kIrInUse) != 0) {
        LOG_SEEN2(kUserHoldsTextPool, 3);
        return Leave(f, r, kOutWords, 1);
    }
    FEN_CYCLES(2);
    if ((fen::Ld8(r, r[8] + kDataHeldItem + kGameRecFlags) & kIrInUse) == 0) {
        LOG_SEEN2(kTargetEmptyTextPool, 4);
        return Leave(f, r, kOutWords, 1);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        FEN_CALL(GameRecsFull);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            LOG_SEEN2(kSelectedTextPool, 5);
            return Leave(f, r, kOutWords, 1);
        }
    }
    FEN_CYCLES(8);
    for (u32 h = 0; h < kGameRecBytes; h += 2)
        fen::St16(r, r[6] + kDataHeldItem + h, fen::Ld16(r, r[8] + kDataHeldItem + h));
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        r[0] = r[6];
        FEN_CALL(PartyRecordSync);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[8] + kDataSide) == 0) {
        r[0] = r[8] + kDataHeldItem;
        FEN_CALL(GameRecRemoveMatch);
    }
    FEN_CYCLES(2);
    r[0] = r[8] + kDataHeldItem;
    FEN_CALL(GameRecClear);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL_NTH(EntityTurnUpkeep, 1);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL_NTH(EntityTurnUpkeep, 2);
    MarkUser(r, r[4]);
    LOG_SEEN2(kTakenTextPool, 6);
    return Leave(f, r, kOutWords, 1);
}

#undef LOG_SEEN2
