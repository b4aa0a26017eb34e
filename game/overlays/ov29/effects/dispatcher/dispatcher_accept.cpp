// Whether DispatchEffectById's effect goes through to the current target:
// the target may bounce it back to the user, and its status, the effect's
// exclusions, a protecting condition, a deflection or a missed accuracy roll
// refuse it; intercepted targets are always refused. The effect's visual
// plays either way. A refused target is reported and counted; an accepted
// one is marked for the id switch.
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/effects/dispatcher/dispatcher_frame.h"

namespace ov29_dispatch {
namespace {
constexpr u32 kChanceReflectText = 0x0232F80C, kReflectText = 0x0232F810, kRedirectArgText = 0x0232F814,
              kRedirectText = 0x0232F818, kStatus7ExemptIdPool = 0x0232F81C, kStatus7Text = 0x0232F820,
              kProtectedText = 0x0232F824, kAccuracyIdPool = 0x0232F828, kDeflectText = 0x0232F82C,
              kSideVisualIdPool = 0x0232F830, kSideVisualEntryIdPool = 0x0232F834, kRefusalBytePool = 0x0232F838,
              kLeaderSoundPool = 0x0232F83C, kSoundPool = 0x0232F840, kSelfRefusedText = 0x0232F844,
              kUnrelatedRefusedText = 0x0232F848, kIntercept0RefusedText = 0x0232F84C,
              kIntercept1RefusedText = 0x0232F850, kRefusedText = 0x0232F854, kAllyMessagesPool = 0x0232F858;

constexpr u32 kReflectingD5 = 5, kRefusingD5 = 7;
constexpr u32 kReflectBit = 0x21, kRedirectStatus = 0x25, kRedirectOffsetId = 0x32, kRedirectStays = 0x42;
constexpr u32 kStatus7ExemptId = 0x204;
constexpr u32 kProtectCondition = 0x3C, kDeflectCondition = 0x79, kDeflectArgSlot = 2, kPercent = 100;
constexpr u32 kAccuracyId = 0x68, kAccuracyIdBelow = 4;
constexpr u32 kVisualFrames = 4, kVisualWaitTag = 0x4A, kSetupId = 0xAD, kPreSwapVisualIdA = 0x1F4,
              kPreSwapVisualIdB = 0x50;
constexpr u32 kRefusalByteIdA = 2, kRefusalByteIdB = 0x69;
constexpr u32 kHalfOnUserA = 0xCC, kHalfOnUserB = 0xCE;
constexpr u32 kNoAutoMarkId = 0x163, kMarkedByUse = 1, kMarkedByValue = 2;
constexpr u32 kUnsetDirection = 0xFF, kNoteConditionA = 0xE3, kNoteConditionB = 0x19;
constexpr u32 kNoteCondition = 0x39, kNoNoteCode = 4, kNoNoteId = 0x160, kNoteBitSide = 0x58, kNoteSideBit = 0x40,
              kNoteBit = 0x10;
constexpr u32 kBypassFlag = 1;

bool PlainCode(u32 q) { return q == 0 || q == 2 || q == 4 || q == 5; }

#define LOG_TARGET(text, nth)                 \
    do {                                      \
        r[0] = r[5];                          \
        r[1] = r[8];                          \
        r[2] = (text);                        \
        FEN_CALL_NTH(LogMessageIfSeen2, nth); \
    } while (0)
#define NAME_TARGET(nth)                     \
    do {                                     \
        r[0] = 1;                            \
        r[1] = r[8];                         \
        r[2] = 0;                            \
        FEN_CALL_NTH(FormatEntityName, nth); \
    } while (0)
// DefInstTargetCode(user, entry, 0) into r0.
#define TARGET_CODE(nth)                      \
    do {                                      \
        r[0] = r[5];                          \
        r[1] = r[6];                          \
        r[2] = 0;                             \
        FEN_CALL_NTH(DefInstTargetCode, nth); \
    } while (0)
// TargetConditionUnlessBypassedD_at_02332A0C(user, target, condition, 1) into r0.
#define PROTECTED_BY(condition, nth)                                   \
    do {                                                               \
        r[0] = r[5];                                                   \
        r[1] = r[8];                                                   \
        r[2] = (condition);                                            \
        r[3] = kBypassFlag;                                            \
        FEN_CALL_NTH(TargetConditionUnlessBypassedD_at_02332A0C, nth); \
    } while (0)
} // namespace

fen::Flow AcceptTarget(fen::Frame& f, u32* r, Next& next) {
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(EffectTargetCheckB);
    FEN_CYCLES(2);
    SetSlot(r, kFrClassFlag, 0);
    if (r[0] == 0) {
        r[0] = r[5];
        r[1] = r[10];
        FEN_CALL(EffectIdClass);
        FEN_CYCLES(2);
        if (r[0] != 0) SetSlot(r, kFrClassFlag, 1);
    }
    const bool intercepted = Slot(r, kFrIntercept0) != 0 || Slot(r, kFrIntercept1) != 0;

    // The bounce back to the user.
    if (!intercepted) {
        FEN_CYCLES(4);
        SetSlot(r, kFrReflect, 0);
        SetSlot(r, kFrChanceReflect, 0);
        if (fen::Ld8(r, r[9] + kDataStatusD5) == kReflectingD5) {
            SetSlot(r, kFrReflect, 1);
        } else {
            FEN_CYCLES(3);
            r[0] = r[8];
            r[1] = kReflectBit;
            FEN_CALL_NTH(Side0EntityDataBit, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = Slot(r, kFrReflectPercent);
                FEN_CALL(StreamRandPercent);
                FEN_CYCLES(2);
                SetSlot(r, kFrChanceReflect, r[0]);
                SetSlot(r, kFrReflect, r[0]);
            }
        }
        FEN_CYCLES(2);
        if (Slot(r, kFrReflect) != 0) {
            r[0] = r[10];
            FEN_CALL(DefIdByte16);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[5];
                r[1] = r[8];
                FEN_CALL_NTH(EntityAdjacentReach, 1);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    if (Slot(r, kFrChanceReflect) != 0) {
                        FEN_CYCLES(4);
                        r[0] = r[8];
                        r[1] = kReflectBit;
                        r[2] = fen::Sp(r, kFrArgText);
                        FEN_CALL(StatusCheck5E);
                        FEN_CYCLES(2);
                        if (r[0] != 0) {
                            r[0] = 0;
                            r[1] = fen::Sp(r, kFrArgText);
                            FEN_CALL(ShowMessageArg);
                            LOG_TARGET(Pool(r, kChanceReflectText), 1);
                        }
                    } else {
                        LOG_TARGET(Pool(r, kReflectText), 2);
                    }
                    FEN_CYCLES(2);
                    r[0] = r[8];
                    FEN_CALL(PlayEffect4NoWait);
                    r[0] = r[8];
                    r[1] = r[5];
                    FEN_CALL_NTH(TurnEntityToward, 1);
                    FEN_CYCLES(5);
                    r[8] = r[5];
                    r[9] = Data(r, r[5]);
                    fen::St8(r, r[9] + kDataKindRequest, 0);
                    SetSlot(r, kFrTurnedBack, 1);
                }
            }
        } else {
            FEN_CYCLES(2);
            r[0] = r[8];
            FEN_CALL(StatusD5Test11);
            SetSlot(r, kFrFound, r[0]); // the redirect kind, 2 with its argument text
            FEN_CYCLES(6);
            const u32 e1 = Pool(r, kE1Pool);
            if (r[0] == 0 || r[10] == e1 || r[10] == e1 + kRedirectOffsetId || Slot(r, kFrClassFlag) != 0)
                goto status7;
            r[0] = r[8];
            r[1] = 1;
            FEN_CALL(EffectTargetCheck);
            FEN_CYCLES(2);
            if (r[0] != 0) goto status7;
            TARGET_CODE(1);
            FEN_CYCLES(3);
            if (!PlainCode(r[0] & 0xF)) goto status7;
            r[0] = r[5];
            r[1] = r[8];
            FEN_CALL_NTH(EntityAdjacentReach, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) goto status7;
            r[0] = r[8];
            FEN_CALL(EntityStatusC4D0Test);
            FEN_CYCLES(2);
            if (r[0] != 0) goto status7;
            SetSlot(r, kFrPreSwap, r[8]);
            if (Slot(r, kFrFound) == 2) {
                FEN_CYCLES(5);
                r[0] = r[5];
                r[1] = r[8];
                r[2] = Pool(r, kRedirectArgText);
                r[3] = kRedirectStatus;
                FEN_CALL(TargetBlockMessage);
            } else {
                LOG_TARGET(Pool(r, kRedirectText), 3);
            }
            FEN_CYCLES(2);
            r[0] = r[8];
            FEN_CALL_NTH(PlayEffect4, 1);
            r[0] = r[8];
            r[1] = r[5];
            FEN_CALL_NTH(TurnEntityToward, 2);
            FEN_CYCLES(6);
            r[9] = Data(r, r[5]);
            fen::St8(r, r[9] + kDataKindRequest, 0);
            if (r[10] != kRedirectStays) r[8] = r[5];
            SetSlot(r, kFrTurnedBack, 1);
        }
    }

status7:
    // Status 7 refuses plain effects.
    FEN_CYCLES(4);
    if (!intercepted && fen::Ld8(r, r[9] + kDataStatusD5) == kRefusingD5 && r[10] != kStatus7ExemptId &&
        r[10] != Pool(r, kStatus7ExemptIdPool)) {
        TARGET_CODE(2);
        FEN_CYCLES(3);
        if (PlainCode(r[0] & 0xF) && Slot(r, kFrClassFlag) == 0) {
            NAME_TARGET(1);
            LOG_TARGET(Pool(r, kStatus7Text), 4);
            SetSlot(r, kFrProceed, 0);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[8];
    r[1] = r[6];
    FEN_CALL(EffectExcludedFor);
    FEN_CYCLES(2);
    if (r[0] != 0) SetSlot(r, kFrProceed, 0);
    if (Slot(r, kFrProceed) != 0) {
        PROTECTED_BY(kProtectCondition, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[6];
            FEN_CALL(DefInstIdInSetB);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                NAME_TARGET(2);
                LOG_TARGET(Pool(r, kProtectedText), 5);
                SetSlot(r, kFrProceed, 0);
            }
        }
    }
    // Deflection, else the accuracy roll.
    FEN_CYCLES(2);
    if (Slot(r, kFrProceed) != 0) {
        FEN_CYCLES(6);
        const u32 l = Pool(r, kAccuracyIdPool);
        SetSlot(r, kFrFound,
                Slot(r, kFrTurnedBack) == 0 && (r[10] == kAccuracyId || r[10] == l || r[10] == l - kAccuracyIdBelow)
                    ? 1
                    : 0);
        PROTECTED_BY(kDeflectCondition, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[5];
            r[1] = r[6];
            FEN_CALL(DefInstTargetCodeTest);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = kPercent;
                FEN_CALL(StreamRandBelow);
                FEN_CYCLES(3);
                if (static_cast<s32>(r[0]) < static_cast<s32>(Slot(r, kFrDeflectThreshold)))
                    SetSlot(r, kFrDeflected, 1);
            }
        }
        FEN_CYCLES(2);
        if (Slot(r, kFrDeflected) != 0) {
            NAME_TARGET(3);
            FEN_CYCLES(6);
            fen::OutArg(r, 0, kDeflectCondition);
            r[0] = r[5];
            r[1] = r[8];
            r[2] = Pool(r, kDeflectText);
            r[3] = kDeflectArgSlot;
            FEN_CALL(LogMessageIfSeenArg);
            SetSlot(r, kFrProceed, 0);
        } else {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, Slot(r, kFrFound));
            r[0] = r[5];
            r[1] = r[8];
            r[2] = r[6];
            r[3] = 0;
            FEN_CALL(EffectHitRoll);
            FEN_CYCLES(2);
            if (r[0] == 0) SetSlot(r, kFrProceed, 0);
        }
    }
    FEN_CYCLES(3);
    if (Slot(r, kFrIntercept0) != 0 || Slot(r, kFrIntercept1) != 0) SetSlot(r, kFrProceed, 0);

    // The visual, for refused and accepted targets alike.
    r[0] = r[8];
    FEN_CALL_NTH(EntityShownCheck, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kVisualFrames;
        r[1] = kVisualWaitTag;
        FEN_CALL(ModeWaitFrames);
        r[0] = r[10];
        FEN_CALL_OVERLAY(Ov10EffectWord); // the effect's visual kind
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = r[8];
            r[2] = r[6];
            FEN_CALL(PlayEffectPairAnimation);
        } else {
            FEN_CYCLES(2);
            if (r[10] == kSetupId) {
                r[0] = 1;
                FEN_CALL(WaitEffectsDone);
            }
            FEN_CYCLES(6);
            const u32 preSwap = Slot(r, kFrPreSwap);
            r[0] = r[5];
            r[1] = preSwap != 0 && (r[10] == kPreSwapVisualIdA || r[10] == kPreSwapVisualIdB) ? preSwap : r[8];
            r[2] = r[6];
            r[3] = 0;
            FEN_CALL(PlayEffectTargetAnimation);
        }
    }
    FEN_CYCLES(3);
    if (r[10] == Pool(r, kSideVisualIdPool)) {
        FEN_CYCLES(10);
        const u32 scratch = fen::Sp(r, kFrScratchEntry);
        for (u32 h = 0; h < 8; h += 2) fen::St16(r, scratch + h, fen::Ld16(r, r[6] + h));
        fen::St16(r, scratch + kEeEffectId, Pool(r, kSideVisualEntryIdPool));
        SetSlot(r, kFrFound, 0);
        if (Slot(r, kFrTurnedBack) == 0) {
            r[0] = r[5];
            r[1] = r[8];
            FEN_CALL(EntityAdjacentTo);
            FEN_CYCLES(2);
            SetSlot(r, kFrFound, r[0] != 0 ? 1 : 2);
        }
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        r[0] = r[5];
        r[1] = r[8];
        r[2] = fen::Sp(r, kFrScratchEntry);
        r[3] = Slot(r, kFrFound);
        FEN_CALL(ThrowBackObject);
    }

    FEN_CYCLES(2);
    if (Slot(r, kFrProceed) == 0) {
        // The refusal.
        FEN_CYCLES(4);
        if (r[10] == kRefusalByteIdA || r[10] == kRefusalByteIdB) fen::St8(r, Pool(r, kRefusalBytePool), 1);
        if (r[10] != Pool(r, kE1Pool)) fen::St8(r, Data(r, r[5]) + kDataRefusedUse, 1);
        FEN_CYCLES(5);
        r[0] = r[5];
        r[1] = Pool(r, fen::Ld8(r, Data(r, r[5]) + kDataLeader) != 0 ? kLeaderSoundPool : kSoundPool);
        FEN_CALL(PlaySoundIfSet);
        FEN_CALL(SecondStateBase);
        FEN_CYCLES(5);
        fen::OutArg(r, 0, 0);
        r[1] = 1;
        r[2] = r[9];
        r[3] = 0;
        FEN_CALL(FormatCreatureName);
        FEN_CYCLES(3);
        if (r[5] == r[8]) {
            r[2] = kSelfRefusedText;
        } else {
            FEN_CYCLES(5);
            r[0] = r[5];
            r[1] = r[8];
            r[2] = 1;
            r[3] = 0;
            FEN_CALL_NTH(EntityConditionState, 1);
            FEN_CYCLES(4);
            r[2] = r[0] == 0                     ? kUnrelatedRefusedText
                   : Slot(r, kFrIntercept0) != 0 ? kIntercept0RefusedText
                   : Slot(r, kFrIntercept1) != 0 ? kIntercept1RefusedText
                                                 : kRefusedText;
        }
        LOG_TARGET(Pool(r, r[2]), 6);
        r[0] = r[8];
        FEN_CALL_NTH(EntityShownCheck, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = Pool(r, kAllyMessagesPool);
            r[1] = r[8];
            r[2] = 1;
            r[3] = ~0u;
            FEN_CALL(ShowEntityNumber);
        }
        // The half outcome on the user of ids 204 and 206, without a hit.
        FEN_CYCLES(2);
        if (r[10] == kHalfOnUserA || r[10] == kHalfOnUserB) {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 1);
            r[0] = r[5];
            r[1] = r[8];
            r[2] = r[6];
            r[3] = r[7];
            if (r[10] == kHalfOnUserA)
                FEN_CALL_NTH(EffectHandler204, 1);
            else
                FEN_CALL_NTH(EffectHandler206, 1);
        }
        FEN_CYCLES(3);
        SetSlot(r, kFrRefusals, fen::Sext16(Slot(r, kFrRefusals) + 1));
        FEN_CALL(CheckLeaderStateChange);
        next = r[0] != 0 ? kClose : kNextTarget;
        return fen::Flow::Next;
    }

    // The marking.
    FEN_CYCLES(4);
    SetSlot(r, kFrSavedMark, fen::Ld8(r, r[9] + kDataUseMark));
    if (fen::Ld8(r, r[9] + kDataSide) != 0) {
        FEN_CYCLES(4);
        if (r[10] != kNoAutoMarkId && r[7] == 0 && Slot(r, kFrSavedMark) == 0)
            fen::St8(r, r[9] + kDataUseMark, kMarkedByUse);
        if (Slot(r, kFrMark) == 1) fen::St8(r, r[9] + kDataUseMark, kMarkedByValue);
    }
    // The two direction notes, while unset.
#define DIRECTION_NOTE(note, condition, nth)                      \
    do {                                                          \
        FEN_CYCLES(4);                                            \
        if (fen::Ld8(r, r[9] + (note)) != kUnsetDirection) break; \
        r[0] = r[8];                                              \
        r[1] = (condition);                                       \
        FEN_CALL_NTH(EntityHasUsableAction, nth);                 \
        FEN_CYCLES(2);                                            \
        if (r[0] == 0) break;                                     \
        r[0] = r[8] + kEntTileX;                                  \
        r[1] = r[5] + kEntTileX;                                  \
        FEN_CALL_NTH(DirectionBetween, nth);                      \
        FEN_CYCLES(2);                                            \
        fen::St8(r, r[9] + (note), r[0]);                         \
    } while (0)
    DIRECTION_NOTE(kDataQueued177, kNoteConditionA, 1);
    DIRECTION_NOTE(kDataQueued178, kNoteConditionB, 2);
#undef DIRECTION_NOTE
    // The entry's note of this use.
    TARGET_CODE(3);
    FEN_CYCLES(6);
    if ((r[0] & 0xF) != kNoNoteCode && r[10] != fen::LdS16(r, Data(r, r[5]) + kDataLastEffectId) &&
        fen::Ld8(r, Data(r, r[5]) + kDataPreRollFired) == 0) {
        PROTECTED_BY(kNoteCondition, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(5);
            r[0] = r[5];
            r[1] = r[8];
            r[2] = 1;
            r[3] = 0;
            FEN_CALL_NTH(EntityConditionState, 2);
            FEN_CYCLES(6);
            if (r[0] == 1 && r[10] != Pool(r, kE1Pool) && r[10] != kNoNoteId && r[7] == 0 &&
                fen::Ld8(r, r[6] + kEeUses) != 0) {
                r[0] = r[8];
                r[1] = kNoteBitSide;
                FEN_CALL_NTH(Side0EntityDataBit, 2);
                FEN_CYCLES(4);
                SetSlot(r, kFrFound, r[0] != 0 ? kNoteSideBit : kNoteBit);
                if ((fen::Ld16(r, r[6] + kEeState) & Slot(r, kFrFound)) == 0) {
                    r[0] = r[5];
                    FEN_CALL(EntityEffect6424);
                }
                FEN_CYCLES(3);
                fen::St16(r, r[6] + kEeState, fen::Ld16(r, r[6] + kEeState) | Slot(r, kFrFound));
            }
        }
    }
    TARGET_CODE(4);
    FEN_CYCLES(2);
    if ((r[0] & 0xF) == 0) {
        r[0] = r[5];
        r[1] = r[8];
        FEN_CALL(MarkByte9BySide);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[9] + kDataAimed, 1);
    next = kGoOn;
    return fen::Flow::Next;
}

} // namespace ov29_dispatch
