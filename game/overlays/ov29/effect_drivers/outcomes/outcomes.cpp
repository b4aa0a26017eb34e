// An effect's hit roll against a target (a base chance from the effect's
// definition scaled by two multipliers of the entities' clamped stages), the
// outcome wrappers that resolve an outcome into a record on their stack and
// apply it after the roll, with the miss messages; and the adjacency and
// turning routines of effects between two entities.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kHitIdSurePool = 0x02324010, kHitPenaltyAPool = 0x02324014, kHitPenaltyBPool = 0x02324018,
              kHitIdAmbientPool = 0x0232401C, kHitPointsCapPool = 0x02324020, kHitBitTablePool = 0x02324024,
              kHitUserTablePool = 0x02324028, kHitTargetTablePool = 0x0232402C;
constexpr u32 kStageRowBytes = 168, kStageMax = 20, kStageNeutral = 10, kMultiplierMax = 25600;
constexpr u32 kClassKind = 2, kIdAmbientStage = 64;

constexpr u32 kFinishIdPool = 0x02332F04, kFinishModeStatePool = 0x02332F08, kFinishHalfPool = 0x02332F0C,
              kFinishAllyArgPool = 0x02332F10, kFinishMissTextPool = 0x02332F14;
constexpr u32 kIdKeepsMiss = 355, kCondRecordHit = 46;
// The wrappers' frame: five stacked arguments, then the OutcomeRecord.
constexpr u32 kWrapFrame = 0x28, kWrapRecord = 0x14;

u32 DataOf(u32* r, u32 entity) { return fen::Ld32(r, entity + kEntData); }
s32 Signed(u32 v) { return static_cast<s32>(v); }
u32 Clamp(u32 v, s32 low, s32 high) {
    return Signed(v) < low ? static_cast<u32>(low) : Signed(v) > high ? static_cast<u32>(high) : v;
}

// EntityHasCondition or ...B (b) of entity `e` for `cond` into r0.
fen::Flow Has(fen::Frame& f, u32* r, u32 e, u32 cond, bool b, u32 nthEntityHasConditionB, u32 nthEntityHasCondition) {
    FEN_CYCLES(2);
    r[0] = e;
    r[1] = cond;
    if (b)
        FEN_CALL_NTH(EntityHasConditionB, nthEntityHasConditionB);
    else
        FEN_CALL_NTH(EntityHasCondition, nthEntityHasCondition);
    return fen::Flow::Next;
}
// GuardedConditionCheck(X r4, Y r5, cond, 1) into r0.
fen::Flow Guarded(fen::Frame& f, u32* r, u32 cond, u32 nth) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = cond;
    r[3] = 1;
    FEN_CALL_NTH(GuardedConditionCheck, nth);
    return fen::Flow::Next;
}
fen::Flow IndexOf(fen::Frame& f, u32* r, u32 e, u32 nth) {
    FEN_CYCLES(1);
    r[0] = e;
    FEN_CALL_NTH(AmbientIndexFor, nth);
    return fen::Flow::Next;
}
} // namespace

// 1 when the effect of instance r2 used by r0 succeeds against r1: base byte
// r3 of its definition, stack byte 0 the same-entity rule. One roll is drawn
// on every call.
FEN_FUNC(EffectHitRoll) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[10] = fen::InArg<u8>(r, f, 0);
    r[0] = r[6];
    r[1] = r[3];
    FEN_CALL(DefInstByte10At);
    FEN_CYCLES(2);
    r[7] = r[0]; // base
    r[0] = 100;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(3);
    r[8] = r[0]; // the roll
    r[0] = fen::LdS16(r, DataOf(r, r[4]) + kDataId);
    FEN_CALL_NTH(ForwardKindA, 1);
    FEN_CYCLES(3);
    r[9] = r[0] == kClassKind ? 1 : 0;
    r[0] = fen::LdS16(r, DataOf(r, r[5]) + kDataId);
    FEN_CALL_NTH(ForwardKindA, 2);
    FEN_CYCLES(3);
    r[11] = r[0] == kClassKind ? 1 : 0;
    bool done = false;
    if (r[10] != 0 && r[4] == r[5]) {
        r[0] = 1;
        done = true;
    }
    if (!done && fen::Ld16(r, r[6] + kEeEffectId) == fen::Ld32(r, kHitIdSurePool)) {
        FEN_DO(Has(f, r, r[4], 4, true, 1, 1));
        if (r[0] != 0) {
            r[0] = 1;
            done = true;
        }
    }
    if (!done) {
        FEN_CYCLES(3);
        r[1] = fen::Ld8(r, DataOf(r, r[4]) + kDataStatusEC);
        if (r[1] == 1 || r[1] == 2 || Signed(r[7]) > 100) {
            r[0] = r[1] == 2 ? 0 : 1;
            done = true;
        }
    }
    if (done) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);

    // The base lowered by the target's record 42 and condition 5.
    FEN_DO(Has(f, r, r[5], 111, false, 2, 1));
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[5];
        r[1] = 42;
        FEN_CALL(EntityFlags62);
        FEN_CYCLES(2);
        if (r[0] != 0) r[7] -= fen::Ld32(r, fen::Ld32(r, kHitPenaltyAPool));
    }
    FEN_DO(Has(f, r, r[5], 5, true, 2, 2));
    FEN_CYCLES(2);
    if (r[0] != 0) r[7] -= fen::Ld32(r, fen::Ld32(r, kHitPenaltyBPool));

    // The user's stage.
    u32 mx = 0;
    FEN_DO(Has(f, r, r[4], 51, false, 3, 2));
    FEN_CYCLES(2);
    if (r[0] != 0) mx += 2;
    if (fen::Ld16(r, r[6] + kEeEffectId) == kIdAmbientStage) {
        FEN_DO(IndexOf(f, r, r[4], 1));
        FEN_CYCLES(2);
        if (r[0] == 4) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        if (r[0] == 1) mx -= 2;
    }
    FEN_CYCLES(2);
    if (fen::Ld16(r, r[6] + kEeEffectId) == fen::Ld32(r, kHitIdAmbientPool)) {
        FEN_DO(IndexOf(f, r, r[4], 2));
        FEN_CYCLES(2);
        if (r[0] == 5) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    FEN_DO(Has(f, r, r[4], 48, true, 3, 3));
    FEN_CYCLES(3);
    if (r[0] != 0) mx += 1;
    r[10] = fen::LdS16(r, DataOf(r, r[4]) + kDataStages + 8) + mx; // sX

    // The target's stage.
    FEN_CYCLES(4);
    r[3] = DataOf(r, r[5]);
    u32 sy = fen::Ld8(r, r[3] + kDataFlagFE) != 0 ? kStageNeutral : fen::LdS16(r, r[3] + kDataStages + 10);
    FEN_DO(IndexOf(f, r, r[5], 3));
    FEN_CYCLES(2);
    if (r[0] == 2) {
        FEN_DO(Guarded(f, r, 29, 1));
        if (r[0] != 0) sy += 2;
    }
    FEN_DO(Has(f, r, r[4], 48, false, 4, 3));
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = fen::Ld16(r, r[6] + kEeEffectId);
        FEN_CALL(DefByteAt3IsSet);
        FEN_CYCLES(2);
        if (r[0] == 0) sy += 2;
    }
    FEN_DO(Has(f, r, r[5], 63, true, 4, 4));
    FEN_CYCLES(8);
    if (r[0] != 0) {
        r[3] = DataOf(r, r[5]);
        u32 m = fen::LdS16(r, r[3] + kDataBonusMax) + fen::LdS16(r, r[3] + kDataBaseMax);
        if (Signed(m) > Signed(fen::Ld32(r, kHitPointsCapPool))) m = fen::Ld32(r, kHitPointsCapPool);
        if (Signed(fen::LdS16(r, r[3] + kDataPoints)) <= Signed(fen::DivPow2(m, 2))) sy += 2;
    }
    FEN_DO(Has(f, r, r[5], 48, true, 5, 4));
    FEN_CYCLES(2);
    if (r[0] != 0) sy -= 1;
    FEN_DO(Guarded(f, r, 98, 2));
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[3] = DataOf(r, r[5]);
        if (fen::Ld8(r, r[3] + kDataStatusD0) == 2 || fen::Ld8(r, r[3] + kDataByteF1) == 2) sy += 3;
    }
    FEN_DO(Guarded(f, r, 119, 3));
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(IndexOf(f, r, r[5], 4));
        FEN_CYCLES(2);
        if (r[0] == 5 || r[0] == 7) sy += 2;
    }
    FEN_DO(IndexOf(f, r, r[5], 5));
    FEN_CYCLES(4);
    r[1] = fen::Ld8(r, fen::Ld32(r, kHitBitTablePool) + r[0]);
    if (r[1] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityBit228Test_at_02323918);
        FEN_CYCLES(2);
        if (r[0] == 1) sy += 1;
    }
    FEN_DO(Has(f, r, r[4], 106, false, 6, 4));
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[10] = kStageNeutral;
        sy = kStageNeutral;
    }
    FEN_DO(Guarded(f, r, 106, 4));
    FEN_CYCLES(20);
    if (r[0] != 0) {
        r[10] = kStageNeutral;
        sy = kStageNeutral;
    }
    r[10] = Clamp(r[10], 0, kStageMax);
    sy = Clamp(sy, 0, kStageMax);
    r[0] =
        Clamp(fen::Ld32(r, fen::Ld32(r, kHitUserTablePool) + kStageRowBytes * r[9] + 4 * r[10]), 0, kMultiplierMax);
    r[1] =
        Clamp(fen::Ld32(r, fen::Ld32(r, kHitTargetTablePool) + kStageRowBytes * r[11] + 4 * sy), 0, kMultiplierMax);
    r[2] = fen::Asr(fen::Asr(r[0] * r[7], 8) * r[1], 8);
    r[0] = Signed(r[8]) < Signed(r[2]) ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

namespace {
// ResolveOutcomeLarge(U r4, T r5, a, b; stacked DefInstByte15(I r6), the
// record, v, the id, 1), then EffectOutcomeId(I, w) finished.
fen::Flow LargeAndFinish(fen::Frame& f, u32* r, u32 a, u32 b, u32 v, u32 w) {
    FEN_CYCLES(2);
    r[7] = a;
    r[8] = b;
    r[9] = v;
    r[10] = w;
    r[0] = r[6];
    FEN_CALL(DefInstByte15);
    FEN_CYCLES(10);
    fen::OutArg(r, 0, r[0]);
    fen::OutArg(r, 1, r[fen::SP] + kWrapRecord);
    fen::OutArg(r, 2, r[9]);
    fen::OutArg(r, 3, fen::Ld16(r, r[6] + kEeEffectId));
    fen::OutArg(r, 4, 1);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[7];
    r[3] = r[8];
    FEN_CALL(ResolveOutcomeLarge);
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = r[10];
    FEN_CALL(EffectOutcomeId);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[fen::SP] + kWrapRecord;
    FEN_CALL(EffectOutcomeFinish);
    return fen::Flow::Next;
}

// The end of a wrapper: 0 when the record says nothing came of it, else its
// result word, the target marked as hit when it still exists.
fen::Flow RecordResult(fen::Frame& f, u32* r, u32 record) {
    FEN_CYCLES(3);
    r[7] = record;
    if (fen::Ld8(r, r[7] + kOrBlocked) != 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = r[5];
    FEN_CALL(EntityExists_at_0232E840);
    FEN_CYCLES(3);
    if (r[0] != 0) fen::St8(r, DataOf(r, r[5]) + kDataKindRequest, 1);
    r[0] = fen::Ld32(r, r[7] + kOrAmount);
    return fen::Flow::Next;
}
} // namespace

// The outcome of instance r2 dealt by r0 to r1: r3 the resolution's value,
// stack words w, byte b and halfword h (the check value plus h).
FEN_FUNC(ResolveOutcomeAndFinishA) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kWrapFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[11] = r[3];
    r[1] = r[6];
    FEN_CALL(DefInstValueFor);
    FEN_CYCLES(4);
    FEN_DO(LargeAndFinish(f, r, fen::InArg<u8>(r, f, 1), fen::Sext16(fen::InArg<u16>(r, f, 2) + r[0]), r[11],
                          fen::InArg(r, f, 0)));
    r[fen::SP] += kWrapFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The same with the action's check value first and r3 second (stack v, w).
FEN_FUNC(ResolveOutcomeAndFinishB) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kWrapFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[11] = r[3];
    r[1] = r[6];
    FEN_CALL(ActionDefByte2);
    FEN_DO(LargeAndFinish(f, r, r[0], r[11], fen::InArg(r, f, 0), fen::InArg(r, f, 1)));
    r[fen::SP] += kWrapFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The same with r2 first, the check value second and the instance in r3.
FEN_FUNC(ResolveOutcomeAndFinishC) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kWrapFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[11] = r[2];
    r[6] = r[3];
    r[1] = r[6];
    FEN_CALL(DefInstValueFor);
    FEN_DO(LargeAndFinish(f, r, r[11], r[0], fen::InArg(r, f, 0), fen::InArg(r, f, 1)));
    r[fen::SP] += kWrapFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The hit roll of instance r2 by r0 on r1, then the outcome of record r3
// applied (stack halfword its value), or the miss messages and the record's
// flag. 0 or the record's result word.
FEN_FUNC(EffectOutcomeFinish) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 0x10;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = r[3];
    fen::OutArg(r, 0, 0);
    r[3] = 1;
    FEN_CALL(EffectHitRoll);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        r[7] = fen::Ld16(r, r[6] + kEeEffectId) == fen::Ld32(r, kFinishIdPool) ? 1 : 0;
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kCondRecordHit;
        r[3] = 1;
        FEN_CALL(TargetConditionUnlessBypassedD_at_02332A0C);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, fen::Ld32(r, kFinishModeStatePool));
            fen::St16(r, r[0] + kMsHalf782, fen::Ld32(r, kFinishHalfPool));
            fen::St32(r, r[0] + kMsWord19908, r[5]);
            fen::St32(r, r[0] + kMsWord19910, fen::Ld16(r, r[5] + kEntSerial));
        }
        FEN_CYCLES(9);
        fen::OutArg(r, 0, 1);
        fen::OutArg(r, 1, fen::Sext16(fen::InArg(r, f, 0)));
        fen::OutArg(r, 2, 1);
        fen::OutArg(r, 3, 0);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[8];
        r[3] = r[7];
        FEN_CALL(ApplyEffectRecord);
        FEN_CYCLES(4);
        r[0] = DataOf(r, r[4]);
        fen::St8(r, r[0] + kDataRefusedUse, 0);
        fen::St8(r, r[0] + kDataRefusedNote, 0);
    } else {
        FEN_CALL(SecondStateBase);
        FEN_CYCLES(5);
        fen::OutArg(r, 0, 0);
        r[1] = 1;
        r[2] = DataOf(r, r[5]);
        r[3] = 0;
        FEN_CALL(FormatCreatureName);
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(EntityShownCheck, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[5];
            FEN_CALL_NTH(EntityShownCheck, 2);
        }
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, kFinishAllyArgPool);
            r[1] = r[5];
            r[2] = 1;
            r[3] = 0xFFFFFFFF;
            FEN_CALL(ShowEntityNumber);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, kFinishMissTextPool);
            FEN_CALL(LogMessageIfSeen2NoStore);
            FEN_CYCLES(2);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(PlaySideSound);
        } else {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, kFinishMissTextPool);
            FEN_CALL(LogMessageIfSeen2);
        }
        FEN_CYCLES(5);
        fen::St8(r, r[8] + kOrBlocked, 1);
        if (fen::Ld16(r, r[6] + kEeEffectId) != kIdKeepsMiss) fen::St8(r, DataOf(r, r[4]) + kDataRefusedUse, 1);
    }
    FEN_DO(RecordResult(f, r, r[8]));
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The small outcome of instance r2 by r0 on r1 (r3 its value, stack word the
// value word) applied without a hit roll. 0 or the record's result word.
FEN_FUNC(ResolveOutcomeSmallAndFinish) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kWrapFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[9] = r[3];
    r[10] = fen::InArg(r, f, 0);
    r[1] = r[6];
    FEN_CALL(ActionDefByte2);
    FEN_CYCLES(2);
    r[8] = r[0];
    r[0] = fen::Ld16(r, r[6] + kEeEffectId);
    FEN_CALL(DefByteAt3);
    FEN_CYCLES(7);
    fen::OutArg(r, 0, r[9]);
    fen::OutArg(r, 1, r[fen::SP] + kWrapRecord);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[8];
    FEN_CALL(FixedCountOutcome);
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = r[10];
    FEN_CALL(EffectOutcomeId);
    FEN_CYCLES(9);
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, r[0]);
    fen::OutArg(r, 2, 1);
    fen::OutArg(r, 3, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP] + kWrapRecord;
    r[3] = 0;
    FEN_CALL(ApplyEffectRecord);
    FEN_DO(RecordResult(f, r, r[fen::SP] + kWrapRecord));
    r[fen::SP] += kWrapFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// 1 when B stands next to A (a step of at most 1 each way) and may step
// toward it; never for one entity with itself.
FEN_FUNC(EntityAdjacentReach) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[4] == r[5]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::LdS16(r, r[4] + kEntTileX) - fen::LdS16(r, r[5] + kEntTileX);
    FEN_CALL_NTH(IntAbs, 1);
    FEN_CYCLES(2);
    if (Signed(r[0]) > 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::LdS16(r, r[4] + kEntTileY) - fen::LdS16(r, r[5] + kEntTileY);
    FEN_CALL_NTH(IntAbs, 2);
    FEN_CYCLES(2);
    if (Signed(r[0]) > 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5] + kEntTileX;
    r[1] = r[4] + kEntTileX;
    FEN_CALL(DirectionBetween);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[5];
    FEN_CALL(NeighbourTileTestB);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Entity r0 turned toward r1: its direction byte and animation.
FEN_FUNC(TurnEntityToward) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kEntTileX;
    r[1] = r[1] + kEntTileX;
    FEN_CALL(DirectionBetween);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection, r[0] & 7);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(SetEntityAnimation);
    FEN_POP_RETURN(kR4);
}
