// DispatchEffectById: one use of an effect on a list of up to 64 targets.
// For each present target the effect may be handed to another entity, is
// checked, shown and refused or accepted, runs the code its effect id
// selects, and has its result counted with the reactions that follow; when
// the walk ends the user is settled (refusal note, the pair's effect record,
// the turn-back, the one-shot warp and stage requests).
#include "game/overlays/ov29/effects/dispatcher/dispatcher_frame.h"

using namespace ov29_dispatch;

namespace {
// Values read once for the whole use, through their pool words.
constexpr u32 kGuardCostPool = 0x0232F7AC, kArgAPool = 0x0232F7B0, kReflectPercentPool = 0x0232F7B4,
              kArgBPool = 0x0232F7B8, kDeflectThresholdPool = 0x0232F7BC, kStackArg1Pool = 0x0232F7C0,
              kStackArg2Pool = 0x0232F7C4, kStackArg3Pool = 0x0232F7D4, kClearedWordPool = 0x0232F7D0;
// The closing's and the result handling's words.
constexpr u32 kLastHitPool = 0x023329D4, kStageNoteIdPool = 0x023329D8, kUserChancePool = 0x023329DC,
              kPairRecordPool = 0x023329E0, kTurnBackPool = 0x023329E4;

constexpr u32 kTargets = 64;
constexpr u32 kPairRecordKind = 0x17;
constexpr u32 kTurnBackCondition = 0x2D, kNoTurnBackId = 0xE3, kNoTurnBackCode = 0x50, kHeldInPlaceBD = 1;
constexpr u32 kTurnBackStep = 1, kStageRequestIndex = 2;
constexpr u32 kNoReactionsId = 0x89;
} // namespace

// (target list, user, entry, pass-through value; stacked mark value).
FEN_FUNC(DispatchEffectById) {
    FEN_CYCLES(12);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    SetSlot(r, kFrMark, fen::InArg(r, f, 0));
    SetSlot(r, kFrGuardCost, VariableS16(r, kGuardCostPool));
    SetSlot(r, kFrArgA, Variable(r, kArgAPool));
    SetSlot(r, kFrReflectPercent, Variable(r, kReflectPercentPool));
    SetSlot(r, kFrArgB, Variable(r, kArgBPool));
    SetSlot(r, kFrDeflectThreshold, VariableS16(r, kDeflectThresholdPool));
    SetSlot(r, kFrStackArg1, VariableS16(r, kStackArg1Pool));
    SetSlot(r, kFrStackArg2, VariableS16(r, kStackArg2Pool));
    SetSlot(r, kFrStackArg3, VariableS16(r, kStackArg3Pool));
    r[10] = fen::Ld16(r, r[6] + kEeEffectId);
    fen::St32(r, fen::Ld32(r, kClearedWordPool), 0);
    r[11] = 0;
    SetSlot(r, kFrNoTarget, 1);
    SetSlot(r, kFrFailures, 0);
    SetSlot(r, kFrRefusals, 0);

    for (;; r[11]++) {
        FEN_CYCLES(4);
        if (r[11] >= kTargets) break;
        FEN_CYCLES(10);
        SetSlot(r, kFrProceed, 1);
        SetSlot(r, kFrSwappedOut, 0);
        SetSlot(r, kFrIntercept0, 0);
        SetSlot(r, kFrIntercept1, 0);
        SetSlot(r, kFrTurnedBack, 0);
        SetSlot(r, kFrDeflected, 0);
        SetSlot(r, kFrSuppress, 0);
        r[8] = fen::Ld32(r, r[4] + fen::Lsl(r[11], 2));
        if (r[8] == 0) break;
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_0232E840, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[0] = r[8];
        FEN_CALL_NTH(EntityExists_at_0232E840, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(5);
        SetSlot(r, kFrNoTarget, 0);
        SetSlot(r, kFrPreSwap, 0);
        fen::St8(r, Data(r, r[8]) + kDataKindRequest, 0);
        if (r[8] == r[5]) {
            FEN_CYCLES(2);
            r[0] = r[10];
            FEN_CALL_NTH(DefIdIsPairB, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) continue;
        }
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName); // the user's name for every message of this target

        {
            Next next = kGoOn;
            FEN_DO(RedirectTarget(f, r, next));
            FEN_DO(AcceptTarget(f, r, next));
            if (next == kClose) break;
            if (next == kNextTarget) continue;
            FEN_DO(RunEffectCode(f, r, next));
        }

        // The result.
        FEN_CYCLES(4);
        r[1] = r[0];
        if (r[1] != 0) {
            fen::St32(r, fen::Ld32(r, kLastHitPool), r[8]);
        } else {
            SetSlot(r, kFrFailures, fen::Sext16(Slot(r, kFrFailures) + 1));
        }
        SetSlot(r, kFrResult, r[1]);
        FEN_CALL_NTH(CheckLeaderStateChange, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = Slot(r, kFrSwappedOut);
        FEN_CALL_NTH(EntityExists_at_0232E840, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[0] = Slot(r, kFrSwappedOut);
            r[1] = fen::Ld8(r, Data(r, r[0]) + kDataDirection); // the guarded target faces its own way again
            FEN_CALL_NTH(SetEntityAnimation, 1);
        }
        FEN_CYCLES(2);
        if (Slot(r, kFrResult) != 0) {
            FEN_CYCLES(2);
            r[0] = r[6];
            FEN_CALL(EffectIdSpecialSet);
            FEN_CYCLES(3);
            if (r[0] != 0 && Slot(r, kFrSuppress) == 0) {
                r[0] = r[5];
                r[1] = 0;
                FEN_CALL(EffectChanceOnUser);
                FEN_CYCLES(2);
                if (r[0] != 0) fen::St8(r, fen::Ld32(r, kUserChancePool), 1);
            }
        } else {
            FEN_CYCLES(2);
            r[0] = r[5];
            FEN_CALL_NTH(EntityExists_at_0232E840, 4);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[8];
                FEN_CALL_NTH(EntityExists_at_0232E840, 5);
                FEN_CYCLES(3);
                if (r[0] != 0 && fen::Ld8(r, r[9] + kDataSide) != 0)
                    fen::St8(r, r[9] + kDataUseMark, Slot(r, kFrSavedMark));
            }
        }
        FEN_CYCLES(2);
        r[0] = r[8];
        FEN_CALL_NTH(EntityExists_at_0232E840, 6);
        FEN_CYCLES(2);
        if (r[0] != 0) fen::St8(r, r[9] + kDataAimed, 1);
        FEN_CYCLES(2);
        if (r[10] != kNoReactionsId) {
            FEN_CYCLES(8);
            r[0] = r[5];
            FEN_CALL(ApplyStatusRequestsA);
            r[0] = r[5];
            r[1] = r[8];
            FEN_CALL(ApplyStatusRequestsB);
            r[0] = r[5];
            r[1] = r[8];
            r[2] = r[6];
            FEN_CALL(TraitTransferEffect);
            r[0] = r[5];
            r[1] = r[8];
            r[2] = r[6];
            FEN_CALL(KindPairFromActionEffect);
        }
    }

    // The closing.
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_0232E840, 7);
    FEN_CYCLES(3);
    if (Slot(r, kFrNoTarget) != 0 && r[0] != 0) {
        r[1] = Data(r, r[5]);
        fen::St8(r, r[1] + kDataRefusedUse, 0);
        fen::St8(r, r[1] + kDataRefusedNote, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[10];
    FEN_CALL_NTH(DefIdIsPairB, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_0232E840, 8);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(6);
            r[0] = r[5];
            r[1] = fen::Sext16(fen::LdS16(r, Data(r, r[5]) + kDataPoints) - 1);
            r[2] = kPairRecordKind;
            r[3] = fen::Ld32(r, kPairRecordPool);
            FEN_CALL(BuildEffectRecord);
        }
    }
    // The turn-back after a refusal or a failed handler.
    FEN_CYCLES(4);
    if (static_cast<s32>(Slot(r, kFrRefusals)) > 0 || static_cast<s32>(Slot(r, kFrFailures)) > 0) {
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_0232E840, 9);
        FEN_CYCLES(3);
        if (r[0] != 0 && r[7] == 0 && fen::Ld8(r, Data(r, r[5]) + kDataStatusBD) != kHeldInPlaceBD &&
            r[10] != kNoTurnBackId) {
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = kTurnBackCondition;
            FEN_CALL(EntityHasConditionB);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                FEN_CYCLES(4);
                r[0] = r[5];
                r[1] = r[6];
                r[2] = 0;
                FEN_CALL(DefInstTargetCode);
                FEN_CYCLES(3);
                if ((r[0] & 0xF0) != kNoTurnBackCode) {
                    FEN_CYCLES(6);
                    r[0] = r[5];
                    r[1] = (fen::Ld8(r, r[5] + kEntFacingRequest) + 4) & 7; // away from its facing
                    r[2] = kTurnBackStep;
                    r[3] = fen::Ld32(r, kTurnBackPool);
                    FEN_CALL(SlideEntityOneTile);
                }
            }
        }
    }
    FEN_CALL_NTH(CheckLeaderStateChange, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_0232E840, 10);
    FEN_CYCLES(3);
    if (r[0] != 0 && fen::Ld8(r, Data(r, r[5]) + kDataWarpRequest) != 0) {
        FEN_CYCLES(6);
        fen::St8(r, Data(r, r[5]) + kDataWarpRequest, 0);
        r[0] = r[5];
        r[1] = r[5];
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(WarpEntityToRandomTile);
    }
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_0232E840, 11);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, Data(r, r[5]) + kDataStageRequest) != 0) {
            FEN_CYCLES(9);
            fen::St8(r, Data(r, r[5]) + kDataStageRequest, 0);
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, 0);
            r[0] = r[5];
            r[1] = r[5];
            r[2] = Slot(r, kFrArgA);
            r[3] = kStageRequestIndex;
            FEN_CALL(AdjustTargetHalfword24);
        }
        FEN_CYCLES(4);
        if (fen::Ld16(r, r[6] + kEeEffectId) == fen::Ld32(r, kStageNoteIdPool))
            fen::St8(r, Data(r, r[5]) + kDataByte170, 0);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}
