// The target's stages and factors: the attack and defense stages raised by
// an amount to at most 20 or lowered to at least 0, the third pair raised
// or lowered by one (two under condition 97) and reset to 10, the counter
// +0x30 raised toward 2 and tested, and the attack and defense factors
// scaled in 24.8 within 2 and the game's maximum. Each names the field (and
// the amount) in the text arguments and logs whether the value moved; a
// lowering may be refused.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace setter_steps;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;
constexpr u32 kCondDoubles = 97, kStageMax = 20, kStageNeutral = 10;
constexpr u32 kCondKeepsAttack = 9, kHeldKeepsStages = 18;

// What tells the two raising members apart.
struct StageSetter {
    u32 field;
    u32 textIndexPool, textIndex0Pool, textOnePool, textOtherPool, textChangedPool, textUnchangedPool;
};
constexpr StageSetter kRaise24{kDataStages, 0x02313AF0, 0x02313AF4, 0x02313AF8, 0x02313AFC, 0x02313B00, 0x02313B04};
constexpr StageSetter kRaise28{kDataStages + 4, 0x02313C5C, 0x02313C60, 0x02313C64,
                               0x02313C68,      0x02313C6C, 0x02313C70};

// The text of the id in the pool word into buffer `buffer`, then text
// argument `slot` = the buffer.
fen::Flow TextArgument(fen::Frame& f, u32* r, u32 buffer, u32 idPool, u32 slot, u32 nthTextCopyById,
                       u32 nthSetSecondWordCD4) {
    FEN_CYCLES(3);
    r[0] = buffer;
    r[1] = fen::Ld32(r, idPool);
    FEN_CALL_NTH(TextCopyById, nthTextCopyById);
    FEN_CYCLES(2);
    r[0] = slot;
    r[1] = buffer;
    FEN_CALL_NTH(SetSecondWordCD4, nthSetSecondWordCD4);
    return fen::Flow::Next;
}
// The display of a stage rise of target r5 at index r7.
fen::Flow StageDisplay(fen::Frame& f, u32* r, const StageSetter& s) {
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = r[7];
    if (s.field == kDataStages)
        FEN_CALL(EntityEffect4E74);
    else
        FEN_CALL(EntityEffect4F1C);
    return fen::Flow::Next;
}
// r0 = TargetBlockCheckC(user, target, log): non-zero refuses.
fen::Flow Protected(fen::Frame& f, u32* r, u32 log) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = log;
    FEN_CALL(TargetBlockCheckC);
    return fen::Flow::Next;
}
// Amount r8 doubled, as a signed halfword, under condition 97 of target r5.
fen::Flow DoubleUnder97(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kCondDoubles;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) r[8] = fen::Sext16(r[8] << 1);
    return fen::Flow::Next;
}

// Text buffer A into r6, buffer B into a stack word below SP (lowered by 8),
// then r0 = whether target r5 exists.
fen::Flow BuffersAndTarget(fen::Frame& f, u32* r) {
    FEN_CALL(TextScratchBufferNext);
    r[6] = r[0];
    FEN_CALL_NTH(TextScratchBufferNext, 2);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP], r[0]); // text buffer B
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    return fen::Flow::Next;
}

// User r0, target r1, index r2, amount r3 (signed halfword).
fen::Flow RaiseStage(fen::Frame& f, u32* r, const StageSetter& s, u32 nthTextCopyById, u32 nthSetSecondWordCD4) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = fen::Sext16(r[3]);
    FEN_DO(BuffersAndTarget(f, r));
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_DO(StageDisplay(f, r, s));
    FEN_DO(TextArgument(f, r, r[6], r[7] != 0 ? s.textIndexPool : s.textIndex0Pool, 1, nthTextCopyById,
                        nthSetSecondWordCD4));
    FEN_DO(DoubleUnder97(f, r));
    FEN_DO(TextArgument(f, r, fen::Ld32(r, r[fen::SP]), r[8] == 1 ? s.textOnePool : s.textOtherPool, 2,
                        nthTextCopyById + 1, nthSetSecondWordCD4 + 1));
    FEN_CYCLES(8);
    r[6] = fen::Ld32(r, r[5] + kEntData) + s.field + 2 * r[7];
    const s32 old = fen::LdS16(r, r[6]), amount = static_cast<s32>(r[8]);
    const s32 now = old + amount >= static_cast<s32>(kStageMax) ? static_cast<s32>(kStageMax) : old + amount;
    if (now == old) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, s.textUnchangedPool)));
    } else {
        FEN_CYCLES(1);
        fen::St16(r, r[6], static_cast<u32>(now));
        FEN_DO(LogPair(f, r, fen::Ld32(r, s.textChangedPool)));
    }
    FEN_DO(Refresh(f, r, r[5]));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}

// What tells the two lowering members apart; a zero pool word stands for
// a test the member does not run.
struct StageLowerer {
    u32 field;
    u32 textIndexPool, textIndex0Pool, textOnePool, textOtherPool, textChanged, textUnchangedPool;
    bool changedIsId;
    u32 heldTextPool, conditionTextPool;
};
constexpr StageLowerer kLower24{kDataStages, 0x023137F4, 0x023137F8, 0x02313804, 0x02313808,
                                0x0231380C,  0x02313810, false,      0x023137FC, 0x02313800};
constexpr StageLowerer kLower28{kDataStages + 4, 0x02313988, 0x0231398C, 0x02313990, 0x02313994, 3472,
                                0x02313998,      true,       0,          0};

// User r0, target r1, index r2, amount r3 (signed halfword), stacked check
// and log bytes.
fen::Flow LowerStage(fen::Frame& f, u32* r, const StageLowerer& s) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = fen::Sext16(r[3]);
    r[9] = fen::InArg<u8>(r, f, 0);  // check flag
    r[10] = fen::InArg<u8>(r, f, 1); // log flag
    FEN_DO(BuffersAndTarget(f, r));
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(TextArgument(f, r, r[6], r[7] != 0 ? s.textIndexPool : s.textIndex0Pool, 1, 1, 1));
    if (r[9] != 0) {
        if (FEN_VALUE(Protected(f, r, r[10]), r[0]) != 0) {
            r[fen::SP] += 8;
            FEN_POP_RETURN(kSaved);
        }
        if (s.heldTextPool != 0) {
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = kHeldKeepsStages;
            FEN_CALL(EntityHoldsId_at_02311BF8);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                FEN_DO(NameTarget(f, r));
                FEN_DO(LogPair(f, r, fen::Ld32(r, s.heldTextPool)));
                r[fen::SP] += 8;
                FEN_POP_RETURN(kSaved);
            }
            if (FEN_VALUE(TargetHas(f, r, kCondKeepsAttack), r[0]) != 0 && r[7] == 0) {
                FEN_DO(NameTarget(f, r));
                FEN_DO(LogPair(f, r, fen::Ld32(r, s.conditionTextPool)));
                r[fen::SP] += 8;
                FEN_POP_RETURN(kSaved);
            }
        }
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[7];
    if (s.field == kDataStages)
        FEN_CALL(EntityEffect4D28);
    else
        FEN_CALL(EntityEffect4DCC);
    FEN_DO(DoubleUnder97(f, r));
    FEN_DO(TextArgument(f, r, fen::Ld32(r, r[fen::SP]), r[8] == 1 ? s.textOnePool : s.textOtherPool, 2, 2, 2));
    FEN_CYCLES(8);
    r[6] = fen::Ld32(r, r[5] + kEntData) + s.field + 2 * r[7];
    const s32 old = fen::LdS16(r, r[6]), amount = static_cast<s32>(r[8]);
    const s32 now = old - amount > 0 ? old - amount : 0;
    if (now == old) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, s.textUnchangedPool)));
    } else {
        FEN_CYCLES(1);
        fen::St16(r, r[6], static_cast<u32>(now));
        FEN_DO(LogPair(f, r, s.changedIsId ? s.textChanged : fen::Ld32(r, s.textChanged)));
    }
    FEN_DO(Refresh(f, r, r[5]));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}

// LowerTargetHalfword2C's pool and the condition that keeps stage 0.
constexpr u32 kLower2CTextIndex = 0x023143D0, kLower2CTextIndex0 = 0x023143D4, kLower2CTextKept = 0x023143D8,
              kLower2CTextTwo = 0x023143DC, kLower2CTextOne = 0x023143E0, kLower2CTextBottom = 0x023143E4;
constexpr u32 kCondKeeps2C = 30;

// RaiseTargetHalfword2C's pool.
constexpr u32 kRaise2CTextIndex = 0x02314218, kRaise2CTextIndex0 = 0x0231421C, kRaise2CTextTwo = 0x02314220,
              kRaise2CTextOne = 0x02314224, kRaise2CTextTop = 0x02314228;
// ResetTargetHalfword2C's pool and immediate.
constexpr u32 kReset2CTextUnchanged = 0x02314D3C, kReset2CTextChanged = 3424;
// TargetHalfword30Test's conditions.
constexpr u32 kCondUserIgnores30 = 107, kCondTarget30 = 72;
} // namespace

// Raises attack stage r2 of target r1 by the amount r3 (not above 20).
FEN_FUNC(RaiseTargetHalfword24) { return RaiseStage(f, r, kRaise24, 1, 1); }

// Raises defense stage r2 of target r1 by the amount r3 (not above 20).
FEN_FUNC(RaiseTargetHalfword28) { return RaiseStage(f, r, kRaise28, 1, 1); }

// Raises stage r2 of target r1's third pair by one, two under condition 97,
// to at most 20, for user r0.
FEN_FUNC(RaiseTargetHalfword2C) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = 1;
    FEN_CALL(TextScratchBufferNext);
    r[9] = r[0];
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[5] + kEntData) + kDataStages + 8 + 2 * r[7];
    r[0] = r[5];
    r[1] = r[7];
    FEN_CALL(EntityEffect5258);
    FEN_DO(TextArgument(f, r, r[9], r[7] != 0 ? kRaise2CTextIndex : kRaise2CTextIndex0, 1, 1, 1));
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kCondDoubles;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(3);
    if (r[0] != 0) r[8] = 2;
    const s32 old = fen::LdS16(r, r[6]);
    if (old >= static_cast<s32>(kStageMax)) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kRaise2CTextTop)));
    } else {
        FEN_CYCLES(5);
        fen::St16(r, r[6], static_cast<u32>(old) + r[8]);
        if (static_cast<s32>(fen::LdS16(r, r[6])) > static_cast<s32>(kStageMax)) fen::St16(r, r[6], kStageMax);
        FEN_DO(LogPair(f, r, fen::Ld32(r, r[8] == 1 ? kRaise2CTextOne : kRaise2CTextTwo)));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

// Lowers attack stage r2 of target r1 by the amount r3 (not below 0); with
// the check byte the change may be refused (protection, held record 18,
// condition 9 for stage 0).
FEN_FUNC(AdjustTargetHalfword24) { return LowerStage(f, r, kLower24); }

// Lowers defense stage r2 of target r1 by the amount r3 (not below 0); with
// the check byte the protection test may refuse it.
FEN_FUNC(AdjustTargetHalfword28) { return LowerStage(f, r, kLower28); }

// Lowers stage r2 of target r1's third pair by one, two under condition 97,
// to at least 0, for user r0; refused by protection or, for stage 0, by
// condition 30 (logged under r3).
FEN_FUNC(LowerTargetHalfword2C) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[10] = r[3];
    r[8] = 1;
    FEN_CALL(TextScratchBufferNext);
    r[9] = r[0];
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(TextArgument(f, r, r[9], r[7] != 0 ? kLower2CTextIndex : kLower2CTextIndex0, 1, 1, 1));
    FEN_CYCLES(2);
    if (FEN_VALUE(Protected(f, r, r[10]), r[0]) != 0) FEN_POP_RETURN(kSaved);
    if (FEN_VALUE(TargetHas(f, r, kCondKeeps2C), r[0]) != 0 && r[7] == 0) {
        FEN_CYCLES(2);
        if (r[10] != 0) {
            FEN_DO(NameTarget(f, r));
            FEN_DO(LogPair(f, r, fen::Ld32(r, kLower2CTextKept)));
        }
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kCondDoubles;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) r[8] = 2;
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[5] + kEntData) + kDataStages + 8 + 2 * r[7];
    r[0] = r[5];
    r[1] = r[7];
    FEN_CALL(EntityEffect52F8);
    FEN_CYCLES(3);
    const s32 old = fen::LdS16(r, r[6]);
    if (old <= 0) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kLower2CTextBottom)));
    } else {
        FEN_CYCLES(5);
        fen::St16(r, r[6], static_cast<u32>(old) - r[8]);
        if (static_cast<s32>(fen::LdS16(r, r[6])) < 0) fen::St16(r, r[6], 0);
        FEN_DO(LogPair(f, r, fen::Ld32(r, r[8] == 1 ? kLower2CTextOne : kLower2CTextTwo)));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

// Sets stage r2 of target r1's third pair back to 10 and reports it, for
// user r0; the display runs on a change or with r3.
FEN_FUNC(ResetTargetHalfword2C) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[9] = r[3];
    r[8] = 0; // changed
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(5);
    r[6] = fen::Ld32(r, r[5] + kEntData) + kDataStages + 8 + 2 * r[7];
    if (fen::LdS16(r, r[6]) != kStageNeutral) {
        fen::St16(r, r[6], kStageNeutral);
        r[8] = 1;
    }
    FEN_CYCLES(2);
    if (r[8] != 0 || r[9] != 0) {
        FEN_CYCLES(1);
        r[0] = r[5];
        FEN_CALL(EntityEffect543C);
    }
    FEN_DO(NameTarget(f, r));
    FEN_DO(LogPair(f, r, r[8] != 0 ? kReset2CTextChanged : fen::Ld32(r, kReset2CTextUnchanged)));
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

// For user r0 against target r1: 0 when the test does not apply (no
// target, the user's condition 107, no condition 72 on the target), else 1
// when the target's counter +0x30 is at 2 or more, 2 below.
FEN_FUNC(TargetHalfword30Test) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kCondUserIgnores30;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0 || FEN_VALUE(TargetHas(f, r, kCondTarget30), r[0]) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[0] = static_cast<s32>(fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataCounter30)) >= 2 ? 1 : 2;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// What tells the two factor adjusters apart.
struct FactorSetter {
    u32 field;
    bool fullChecks;
    u32 textIndexPool, textIndex0Pool, maxPool;
    u32 textFellPool, textRose; // textRose a pool word unless textRoseIsId
    bool textRoseIsId;
    u32 textUnchangedPool;
};
constexpr FactorSetter kScale34{kDataFactors, true, 0x02313F48, 0x02313F4C, 0x02313F58,
                                0x02313F5C,   3536, true,       0x02313F60};
constexpr FactorSetter kScale3C{kDataFactors + 8, false,      0x023140CC, 0x023140D0, 0x023140D4,
                                0x023140D8,       0x023140DC, false,      0x023140E0};
constexpr u32 kScaleHeldText = 0x02313F50, kScaleConditionText = 0x02313F54;
constexpr u32 kUnity = 0x100, kFactorFloor = 2;

// User r0, target r1, index r2, factor r3 (24.8), stacked log byte.
fen::Flow ScaleFactor(fen::Frame& f, u32* r, const FactorSetter& s, u32 nthTextCopyById, u32 nthSetSecondWordCD4) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[10] = fen::InArg<u8>(r, f, 0);
    FEN_CALL(TextScratchBufferNext);
    r[9] = r[0];
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(TextArgument(f, r, r[9], r[7] != 0 ? s.textIndexPool : s.textIndex0Pool, 1, nthTextCopyById,
                        nthSetSecondWordCD4));
    const bool reduction = static_cast<s32>(r[8]) < static_cast<s32>(kUnity);
    FEN_CYCLES(2);
    if (reduction && FEN_VALUE(Protected(f, r, r[10]), r[0]) != 0) FEN_POP_RETURN(kSaved);
    if (s.fullChecks) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kHeldKeepsStages;
        FEN_CALL(EntityHoldsId_at_02311BF8);
        FEN_CYCLES(2);
        if (r[0] != 0 && reduction) {
            FEN_DO(NameTarget(f, r));
            FEN_DO(LogPair(f, r, fen::Ld32(r, kScaleHeldText)));
            FEN_POP_RETURN(kSaved);
        }
        FEN_DO(TargetHas(f, r, kCondKeepsAttack));
        if (r[0] != 0 && r[7] == 0 && reduction) {
            FEN_CYCLES(2);
            if (r[10] != 0) {
                FEN_DO(NameTarget(f, r));
                FEN_DO(LogPair(f, r, fen::Ld32(r, kScaleConditionText)));
            }
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(5);
    r[6] = fen::Ld32(r, r[5] + kEntData) + s.field + 4 * r[7];
    r[9] = fen::Ld32(r, r[6]); // old
    r[0] = r[5];
    r[1] = r[7];
    if (s.field == kDataFactors) {
        if (!reduction)
            FEN_CALL(EntityEffect4FC0);
        else
            FEN_CALL(EntityEffect5068);
    } else {
        if (!reduction)
            FEN_CALL(EntityEffect510C);
        else
            FEN_CALL(EntityEffect51B0);
    }
    FEN_CYCLES(3);
    r[0] = r[9];
    r[1] = r[8];
    FEN_CALL(Fixed8Mul);
    FEN_CYCLES(6);
    const s32 max = static_cast<s32>(fen::Ld32(r, s.maxPool));
    s32 now = static_cast<s32>(r[0]);
    if (now < static_cast<s32>(kFactorFloor)) now = kFactorFloor;
    if (now > max) now = max;
    fen::St32(r, r[6], static_cast<u32>(now));
    const s32 old = static_cast<s32>(r[9]);
    if (now < old)
        FEN_DO(LogPair(f, r, fen::Ld32(r, s.textFellPool)));
    else if (now > old)
        FEN_DO(LogPair(f, r, s.textRoseIsId ? s.textRose : fen::Ld32(r, s.textRose)));
    else
        FEN_DO(LogPair(f, r, fen::Ld32(r, s.textUnchangedPool)));
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}
} // namespace

// Scales attack factor r2 of target r1 by factor r3 (24.8) within 2 and the
// maximum, for user r0; a reduction may be refused (protection, held record
// 18, condition 9 for factor 0), logged under the stacked byte.
FEN_FUNC(ScaleTargetWord34) { return ScaleFactor(f, r, kScale34, 1, 1); }

// Scales defense factor r2 of target r1 by factor r3 (24.8) within 2 and the
// maximum; a reduction may be refused by the protection test.
FEN_FUNC(ScaleTargetWord3C) { return ScaleFactor(f, r, kScale3C, 1, 1); }

// Counts target r1's counter +0x30 up toward 2 (a count above 2 comes down
// to 2), with its display when it moves; r0 is not read and nothing is
// logged.
FEN_FUNC(RaiseTargetHalfword30) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(5);
    r[4] = fen::LdS16(r, r[6] + kDataCounter30);
    const u32 raised = S(r[4]) >= 1 ? 2 : r[4] + 1;
    if (raised != r[4]) {
        FEN_CYCLES(3);
        fen::St16(r, r[6] + kDataCounter30, raised);
        r[0] = r[5];
        FEN_CALL(PlayEffectLitG);
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
