// Effects that know their amount: the record is built here and handed to
// ApplyEffectRecord, from an anonymous acting entity or from a user through
// the amount outcome (24.8 scaling, the matchup gate, one action's factor),
// with its two entries that pass their words on and the entity's own amount
// raised by half under condition 92.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kNeutralClass = 2;
constexpr u32 kCategoryOwn = 3;
// BuildEffectRecord's frame: the outgoing words, the record, the anonymous entity.
constexpr u32 kOutWords = 16, kEffectFrame = 224, kAnonymous = kOutcomeRecordFrameBytes;

constexpr u32 kForwardWords = 7 * 4;

// ApplyAmountOutcome's frame: the outgoing words, the record, two s16 classes.
constexpr u32 kAmountFrame = kOutWords + kOutcomeRecordFrameBytes + 4, kClasses = kOutcomeRecordFrameBytes;
constexpr u32 kGateTablePool = 0x0230D39C; // s32 [4][4] by the two classes
constexpr u32 kSpecialActionPool = 0x0230D3A0, kSpecialFactorPool = 0x0230D3A4;
constexpr u32 kCondGate = 53, kGatePasses = 3, kCondSpecial = 47;
constexpr u32 kCondSelfBoost = 92, kSelfBoost = 0x180; // 1.5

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

// Applies amount r2 from user r0 to target r1 (award flag r3) through a
// record of the stacked type, category, action and kind; returns
// ApplyEffectRecord's result, or the blocked byte when it is stored through
// the first stacked word.
FEN_FUNC(ApplyAmountOutcome) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kAmountFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = r[fen::SP] + kOutWords; // the record
    r[9] = fen::InArg<u8>(r, f, 1);
    r[0] = r[8];
    FEN_CALL(ClearEffectRecordHead);
    FEN_CYCLES(8);
    fen::St32(r, r[8] + kOrClass, kNeutralClass);
    fen::St32(r, r[8] + kOrKind, fen::InArg(r, f, 4));
    fen::St8(r, r[8] + kOrType, r[9]);
    fen::St8(r, r[8] + kOrCategory, fen::InArg<u8>(r, f, 2));
    fen::St8(r, r[8] + kOrCritical, 0);
    fen::St8(r, r[8] + kOrNoEffect, 0);
    if (r[9] != 0) {
        for (r[10] = 0; r[10] < 2; r[10]++) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[10];
            r[3] = r[9];
            FEN_CALL(MatchupClass);
            FEN_CYCLES(1);
            fen::St16(r, r[8] + kClasses + 2 * r[10], r[0]);
        }
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kCondGate;
        r[3] = 1;
        FEN_CALL(TargetConditionCheckC);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(7);
            const u32 at = fen::Ld32(r, kGateTablePool) + 16 * fen::LdS16(r, r[8] + kClasses) +
                           4 * fen::LdS16(r, r[8] + kClasses + 2);
            if (fen::Ld32(r, at) != kGatePasses) r[6] = 0;
        }
    }
    FEN_CYCLES(4);
    r[6] <<= 8;
    if (fen::InArg<s16>(r, f, 3) == static_cast<s32>(fen::Ld32(r, kSpecialActionPool))) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kCondSpecial;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[0] = r[6];
            r[1] = fen::Ld32(r, fen::Ld32(r, kSpecialFactorPool));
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
    ApplyArgs(r, r[7], static_cast<u32>(fen::InArg<s16>(r, f, 3)), fen::InArg(r, f, 5), fen::InArg(r, f, 6));
    FEN_CALL(ApplyEffectRecord);
    FEN_CYCLES(3);
    r[1] = fen::InArg(r, f, 0);
    if (r[1] != 0) {
        r[0] = fen::Ld8(r, r[8] + kOrBlocked);
        fen::St8(r, r[1], r[0]);
    }
    r[fen::SP] += kAmountFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Applies amount r1 to entity r0 itself (category 3), half as much again
// under condition 92 of an actor; nothing and 0 for no entity or an actor
// without points.
FEN_FUNC(ApplyAmountToSelf) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(EntityExists_at_02308FBC);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataPoints) == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[0] = r[4];
        r[1] = kCondSelfBoost;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[0] = r[5] << 8;
            r[1] = kSelfBoost;
            FEN_CALL(Fixed8Mul);
            FEN_CYCLES(1);
            r[5] = static_cast<u32>(static_cast<s32>(r[0]) >> 8);
        }
    }
    FEN_CYCLES(12);
    AmountArgs(r, r[7], fen::InArg<u8>(r, f, 1), kCategoryOwn, static_cast<u32>(fen::InArg<s16>(r, f, 2)),
               fen::InArg(r, f, 3), fen::InArg(r, f, 4), fen::InArg(r, f, 5));
    r[0] = r[4];
    r[1] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(ApplyAmountOutcome);
    FEN_CYCLES(1);
    r[fen::SP] += kForwardWords;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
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
