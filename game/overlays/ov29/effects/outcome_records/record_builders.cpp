// Effects that know their amount: the record is built here and handed to
// ApplyEffectRecord from an anonymous acting entity, and the two entries of
// the amount outcome that pass their words on.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kNeutralClass = 2;
constexpr u32 kCategoryOwn = 3;
// BuildEffectRecord's frame: the outgoing words, the record, the anonymous entity.
constexpr u32 kOutWords = 16, kEffectFrame = 224, kAnonymous = kOutcomeRecordFrameBytes;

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
