// Effects that know their amount: the record is built here and handed to
// ApplyEffectRecord, from an anonymous acting entity, through the 24.8
// scaling with its matchup gate, on an entity itself, or as a count times
// the matchup multiplier.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kGateTablePool = 0x0230D39C; // s32 [4][4] by the two classes
constexpr u32 kBoostedActionPool = 0x0230D3A0;
constexpr u32 kBoostFactorPool = 0x0230D3A4; // address of a 24.8 word
constexpr u32 kCountLimitPool = 0x0230D118;
constexpr u32 kNeutralClass = 2, kGateClass = 3;
constexpr u32 kConditionGate = 53, kConditionBoost = 47, kConditionSelfBoost = 92;
constexpr u32 kOneAndAHalf = 0x180;
constexpr u32 kCategoryOwn = 3;
// BuildEffectRecord's frame: the outgoing words, the record, the anonymous entity.
constexpr u32 kOutWords = 16, kEffectFrame = 224, kAnonymous = kOutcomeRecordFrameBytes;
// ApplyAmountOutcome's frame: the outgoing words, then the record.
constexpr u32 kAmountFrame = kOutWords + kOutcomeRecordFrameBytes;

constexpr u32 kForwardWords = 7 * 4;

// ApplyEffectRecord's four stacked words, and its keep-one-point flag off.
void ApplyArgs(u32* r, u32 award, u32 action, u32 after, u32 display) {
    fen::OutArg(r, 0, award);
    fen::OutArg(r, 1, action);
    fen::OutArg(r, 2, after);
    fen::OutArg(r, 3, display);
    r[3] = 0;
}

// ApplyAmountOutcome's seven stacked words below the current SP.
void AmountArgs(u32* r, u32 out, u32 type, u32 category, u32 action, u32 kind, u32 after, u32 display) {
    r[fen::SP] -= kForwardWords;
    const u32 words[7] = {out, type, category, action, kind, after, display};
    for (u32 k = 0; k < 7; k++) fen::OutArg(r, k, words[k]);
}
} // namespace

// Applies amount r1 of kind r2 (action r3) to entity r0 from nobody: an
// anonymous kind-6 entity in the frame acts.
FEN_FUNC(BuildEffectRecord) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kOutWords + kEffectFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = r[fen::SP] + kOutWords; // the record; the entity follows it
    r[0] = r[8];
    FEN_CALL(ClearEffectRecordHead);
    FEN_CYCLES(1);
    r[0] = r[8] + kAnonymous;
    FEN_CALL(InitEntityRecord);
    FEN_CYCLES(10);
    fen::St32(r, r[8] + kOrClass, kNeutralClass);
    fen::St32(r, r[8] + kOrAmount, r[5]);
    fen::St32(r, r[8] + kOrKind, r[6]);
    fen::St8(r, r[8] + kOrType, 0);
    fen::St8(r, r[8] + kOrCritical, 0);
    fen::St8(r, r[8] + kOrNoEffect, 0);
    fen::St8(r, r[8] + kOrBlocked, 0);
    r[0] = r[8] + kAnonymous;
    r[1] = r[4];
    r[2] = r[8];
    ApplyArgs(r, 0, r[7], 0, 0);
    FEN_CALL(ApplyEffectRecord);
    r[fen::SP] += kOutWords + kEffectFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Integer amount r2 of user r0 on target r1 as a record: zero when condition
// 53 on the target lets the matchup gate refuse, raised by the pool factor
// for the boosted action under condition 47, rounded up from 24.8.
FEN_FUNC(ApplyAmountOutcome) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kAmountFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = r[fen::SP] + kOutWords;
    r[0] = r[8];
    FEN_CALL(ClearEffectRecordHead);
    FEN_CYCLES(9);
    r[9] = fen::InArg<u8>(r, f, 1); // type byte
    fen::St32(r, r[8] + kOrClass, kNeutralClass);
    fen::St32(r, r[8] + kOrKind, fen::InArg(r, f, 4));
    fen::St8(r, r[8] + kOrType, r[9]);
    fen::St8(r, r[8] + kOrCategory, fen::InArg<u8>(r, f, 2));
    fen::St8(r, r[8] + kOrCritical, 0);
    fen::St8(r, r[8] + kOrNoEffect, 0);
    if (r[9] != 0) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        r[3] = r[9];
        FEN_CALL_NTH(MatchupClass, 1);
        FEN_CYCLES(5);
        r[10] = fen::Sext16(r[0]);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 1;
        r[3] = r[9];
        FEN_CALL_NTH(MatchupClass, 2);
        FEN_CYCLES(5);
        r[9] = fen::Sext16(r[0]);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kConditionGate;
        r[3] = 1;
        FEN_CALL(TargetConditionCheckC);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, fen::Ld32(r, kGateTablePool) + fen::Lsl(r[10], 4) + fen::Lsl(r[9], 2));
            if (r[0] != kGateClass) r[6] = 0;
        }
    }
    FEN_CYCLES(4);
    r[6] = fen::Lsl(r[6], 8);
    r[9] = fen::InArg<s16>(r, f, 3); // action id
    if (r[9] == fen::Ld32(r, kBoostedActionPool)) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kConditionBoost;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[0] = r[6];
            r[1] = fen::Ld32(r, fen::Ld32(r, kBoostFactorPool));
            FEN_CALL(Fixed8Mul);
            r[6] = r[0];
        }
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(Fixed8Ceil);
    FEN_CYCLES(6);
    fen::St32(r, r[8] + kOrAmount, r[0]);
    fen::St8(r, r[8] + kOrBlocked, r[6] == 0 ? 1 : 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[8];
    ApplyArgs(r, r[7], r[9], fen::InArg(r, f, 5), fen::InArg(r, f, 6));
    FEN_CALL(ApplyEffectRecord);
    FEN_CYCLES(3);
    r[1] = fen::InArg(r, f, 0);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld8(r, r[8] + kOrBlocked);
        fen::St8(r, r[1], r[0]);
    }
    r[fen::SP] += kAmountFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// ApplyAmountOutcome with category byte 3.
FEN_FUNC(ApplyAmountOutcomeCat3) {
    FEN_CYCLES(12);
    fen::Push(r, kLr);
    AmountArgs(r, fen::InArg(r, f, 0), fen::InArg<u8>(r, f, 1), kCategoryOwn, fen::InArg<s16>(r, f, 2),
               fen::InArg(r, f, 3), fen::InArg(r, f, 4), fen::InArg(r, f, 5));
    FEN_CALL(ApplyAmountOutcome);
    FEN_CYCLES(1);
    r[fen::SP] += kForwardWords;
    FEN_POP_RETURN(0);
}

// ApplyAmountOutcome with its arguments narrowed as it reads them.
FEN_FUNC(ApplyAmountOutcomeFull) {
    FEN_CYCLES(14);
    fen::Push(r, kLr);
    AmountArgs(r, fen::InArg(r, f, 0), fen::InArg<u8>(r, f, 1), fen::InArg<u8>(r, f, 2), fen::InArg<s16>(r, f, 3),
               fen::InArg(r, f, 4), fen::InArg(r, f, 5), fen::InArg(r, f, 6));
    FEN_CALL(ApplyAmountOutcome);
    FEN_CYCLES(1);
    r[fen::SP] += kForwardWords;
    FEN_POP_RETURN(0);
}

// Amount r1 applied by entity r0 to itself, half as much again under
// condition 92; nothing for a missing entity or a kind-1 entity without points.
FEN_FUNC(ApplyAmountToSelf) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(EntityExistsM);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
        FEN_CYCLES(3);
        if (fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataPoints) == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[0] = r[4];
        r[1] = kConditionSelfBoost;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[0] = fen::Lsl(r[5], 8);
            r[1] = kOneAndAHalf;
            FEN_CALL(Fixed8Mul);
            r[5] = fen::Asr(r[0], 8);
        }
    }
    FEN_CYCLES(12);
    r[0] = r[4];
    r[1] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    AmountArgs(r, r[7], fen::InArg<u8>(r, f, 1), kCategoryOwn, fen::InArg<s16>(r, f, 2), fen::InArg(r, f, 3),
               fen::InArg(r, f, 4), fen::InArg(r, f, 5));
    FEN_CALL(ApplyAmountOutcome);
    FEN_CYCLES(1);
    r[fen::SP] += kForwardWords;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Fills the stacked record for user r0 on target r1: type r2, category r3,
// and the stacked count (1 to the pool limit) times the matchup multiplier,
// rounded, as the amount.
FEN_FUNC(FixedCountOutcome) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12 + 16;      // outgoing words, then two Fix64 values
    r[4] = fen::InArg(r, f, 1); // the record
    fen::St8(r, r[4] + kOrType, r[2]);
    fen::St8(r, r[4] + kOrCategory, r[3]);
    r[5] = fen::InArg(r, f, 0);
    if (static_cast<s32>(r[5]) < 1) r[5] = 1;
    r[6] = fen::Ld32(r, kCountLimitPool);
    if (static_cast<s32>(r[5]) > static_cast<s32>(r[6])) r[5] = r[6];
    r[6] = r[fen::SP] + 12; // M
    r[7] = r[6] + 8;        // C
    fen::OutArg(r, 0, r[2]);
    fen::OutArg(r, 1, r[4]);
    fen::OutArg(r, 2, 0);
    r[3] = r[5];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[6];
    FEN_CALL(MatchupMultiplier);
    FEN_CYCLES(3);
    r[0] = r[7];
    r[1] = r[5];
    FEN_CALL(Fixed48FromInt16);
    FEN_CYCLES(3);
    r[0] = r[7];
    r[1] = r[7];
    r[2] = r[6];
    FEN_CALL(Fixed48Mul);
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_CALL(Fixed48ToInt);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kOrAmount, r[0]);
    fen::St32(r, r[4] + kOrKind, 0);
    r[0] = 0;
    r[fen::SP] += 12 + 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
