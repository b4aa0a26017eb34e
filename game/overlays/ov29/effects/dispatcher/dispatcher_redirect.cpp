// The redirections of DispatchEffectById's current target, right after the
// user's name went into message slot 0: a registered candidate takes the
// effect over, one of two intercept slots catches it, a guarded target
// passes it to a neighbour at a cost of its stored amount, or the first
// target swaps with an adjacent entity; at most one applies. Then the
// bookkeeping every target gets and the user's reactions on the first target.
#include "game/overlays/ov29/effects/dispatcher/dispatcher_frame.h"

namespace ov29_dispatch {
namespace {
constexpr u32 kTakeoverBlockPool = 0x0232F7D8, kDirectionsPool = 0x0232F7E8;
constexpr u32 kTakeoverText = 0x0232F7DC, kInterceptText0 = 0x0232F7E0, kInterceptText1 = 0x0232F7E4,
              kGuardPaidTextE1 = 0x0232F7F0, kGuardPaidText = 0x0232F7F4, kNoNeighbourTextE1 = 0x0232F7F8,
              kNoNeighbourText = 0x0232F7FC, kReactionText = 0x0232F808;
constexpr u32 kCounterPoolA = 0x0232F800, kCounterPoolB = 0x0232F804;
constexpr u32 kGuardRefusedText = 0xEB0, kSwapText = 0xEC0;

constexpr u32 kGuardFlag = 0x33, kGuardFlagHidden = 0x6F, kGuardCondition = 0x2A;
constexpr u32 kSwapCondition = 0x20, kSwapSpins = 3;
constexpr u32 kReactionCondition = 0x56, kHeldReactionCondition = 0x52;
constexpr u32 kTurnSpins = 24, kTurnFrames = 2, kTurnWaitTag = 0x43;
constexpr u32 kPassedOverKeep = 1;


// LogMessageIfSeen2(user, current target, the message of `pool`).
#define LOG_TARGET(pool, nth)                 \
    do {                                      \
        r[0] = r[5];                          \
        r[1] = r[8];                          \
        r[2] = Pool(r, pool);                 \
        FEN_CALL_NTH(LogMessageIfSeen2, nth); \
    } while (0)
// FormatEntityName(slot, entity, 0).
#define NAME(slot, entity, nth)              \
    do {                                     \
        r[0] = (slot);                       \
        r[1] = (entity);                     \
        r[2] = 0;                            \
        FEN_CALL_NTH(FormatEntityName, nth); \
    } while (0)
// SetEntityAnimation(current target, d); ModeWaitFrames(2, 0x43).
#define TURN_STEP(d, nth)                      \
    do {                                       \
        r[0] = r[8];                           \
        r[1] = (d);                            \
        FEN_CALL_NTH(SetEntityAnimation, nth); \
        r[0] = kTurnFrames;                    \
        r[1] = kTurnWaitTag;                   \
        FEN_CALL_NTH(ModeWaitFrames, nth);     \
    } while (0)
} // namespace

fen::Flow RedirectTarget(fen::Frame& f, u32* r, Next& next) {
    // The takeover by the block's registered candidate; any candidate keeps
    // the other redirections away from this target.
    FEN_CYCLES(3);
    r[0] = r[10];
    FEN_CALL(DefIdByte17);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        const u32 block = fen::Ld32(r, Pool(r, kTakeoverBlockPool));
        r[1] = fen::Ld32(r, block + kMsWord19904);
        if (r[1] != 0) {
            FEN_CYCLES(8);
            if (fen::Ld32(r, r[1] + kEntKind) == kKindActor && r[1] != r[5] &&
                fen::Ld32(r, block + kMsWord1990C) == fen::Ld32(r, Data(r, r[1]) + kDataRecordKey) &&
                fen::Ld8(r, Data(r, r[8]) + kDataLiftMode) == 0) {
                fen::St32(r, fen::Sp(r, kFrFound), r[1]);
                LOG_TARGET(kTakeoverText, 1);
                r[8] = Slot(r, kFrFound);
            }
            goto bookkeeping;
        }
    }

    // The two intercept slots.
#define INTERCEPT(side, query, text, flagSlot, nth) \
    do {                                            \
        FEN_CYCLES(5);                              \
        r[0] = r[5];                                \
        r[1] = r[8];                                \
        r[2] = r[6];                                \
        r[3] = (side);                              \
        FEN_CALL_NTH(FindRedirectEntity, nth);      \
        FEN_CYCLES(2);                              \
        if (r[0] != 0) {                            \
            SetSlot(r, kFrFound, r[0]);             \
            FEN_CALL(query);                        \
            LOG_TARGET(text, nth + 1);              \
            SetSlot(r, flagSlot, 1);                \
            r[8] = Slot(r, kFrFound);               \
            goto bookkeeping;                       \
        }                                           \
    } while (0)
    INTERCEPT(0, EntityEffect6338, kInterceptText0, kFrIntercept0, 1);
    INTERCEPT(1, EntityEffect6388, kInterceptText1, kFrIntercept1, 2);
#undef INTERCEPT

    // The guard: a target under flag 0x33 (while 0x6F does not hide it) or
    // condition 0x2A, free to act, against a plain effect, with a stored
    // amount that covers the cost.
    {
        FEN_CYCLES(3);
        r[0] = r[8];
        r[1] = kGuardFlagHidden;
        FEN_CALL_NTH(EntityHasCondition, 1);
        FEN_CYCLES(2);
        r[1] = 0;
        if (r[0] == 0) {
            r[0] = r[8];
            r[1] = kGuardFlag;
            FEN_CALL(EntityFlags62);
            FEN_CYCLES(2);
            r[1] = r[0];
        }
        if (r[1] == 0) {
            r[0] = r[8];
            r[1] = kGuardCondition;
            FEN_CALL_NTH(EntityHasConditionB, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) goto firstTargetSwap;
        }
        FEN_CYCLES(3);
        r[0] = r[8];
        r[1] = 0;
        FEN_CALL(EntityStatusC4Check);
        FEN_CYCLES(2);
        if (r[0] != 0) goto firstTargetSwap;
        r[0] = r[5];
        r[1] = r[6];
        r[2] = 0;
        FEN_CALL_NTH(DefInstTargetCode, 1);
        FEN_CYCLES(2);
        if ((r[0] & 0xF0) != 0) goto firstTargetSwap;
        FEN_CYCLES(6);
        r[9] = Data(r, r[8]);
        r[0] = fen::Ld16(r, r[9] + kDataHalf146) | fen::Ld16(r, r[9] + kDataHalf148) << 16;
        SetSlot(r, kFrStored, r[0]);
        FEN_CALL(Num1000Ceil);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) < static_cast<s32>(Slot(r, kFrGuardCost))) goto firstTargetSwap;

        FEN_CYCLES(3);
        if (fen::Ld8(r, r[9] + kDataLiftMode) != 0) goto bookkeeping;
        SetSlot(r, kFrStartDirection, fen::Ld8(r, r[9] + kDataDirection));
        FEN_CALL(GridKindDispatch);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = r[8];
            r[2] = kGuardRefusedText;
            FEN_CALL_NTH(LogMessageIfSeen2, 4);
            goto bookkeeping;
        }
        // The neighbours from the direction after the target's own round to it.
        SetSlot(r, kFrFound, 0);
        for (u32 turn = 0, d = Slot(r, kFrStartDirection); turn < 8; turn++) {
            FEN_CYCLES(12);
            d = (d + 1) & 7;
            const u32 step = Pool(r, kDirectionsPool) + fen::Lsl(d, 2);
            r[0] = fen::LdS16(r, r[8] + kEntTileX) + fen::LdS16(r, step);
            r[1] = fen::LdS16(r, r[8] + kEntTileY) + fen::LdS16(r, step + 2);
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, r[0] + kTrOccupant);
            SetSlot(r, kFrFound, r[0]);
            FEN_CALL_NTH(EntityExists_at_0232E840, 1);
            FEN_CYCLES(6);
            r[1] = Slot(r, kFrFound);
            if (r[0] != 0 && fen::Ld32(r, r[1] + kEntKind) == kKindActor &&
                (fen::Ld8(r, Data(r, r[8]) + kDataSide) != 0 ||
                 fen::Ld8(r, Data(r, r[1]) + kDataKeep) != kPassedOverKeep)) {
                SetSlot(r, kFrFoundDirection, d);
                break;
            }
            SetSlot(r, kFrFound, 0);
        }
        FEN_CYCLES(2);
        if (Slot(r, kFrFound) == 0) {
            LOG_TARGET(r[10] == Pool(r, kE1Pool) ? kNoNeighbourTextE1 : kNoNeighbourText, 5);
            goto bookkeeping;
        }
        r[0] = r[8];
        FEN_CALL_NTH(EntityShownCheck, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            // Turns in place: three rounds, then on to the neighbour.
            u32 d = Slot(r, kFrStartDirection);
            for (u32 i = 0; i < kTurnSpins; i++, d = (d + 1) & 7) {
                FEN_CYCLES(4);
                TURN_STEP(d, 1);
            }
            for (; d != Slot(r, kFrFoundDirection); d = (d + 1) & 7) {
                FEN_CYCLES(4);
                TURN_STEP(d, 2);
            }
            FEN_CYCLES(2);
            TURN_STEP(d, 3);
        }
        FEN_CYCLES(4);
        r[0] = Slot(r, kFrGuardCost);
        FEN_CALL(Num1000FromShort);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = Slot(r, kFrStored);
        FEN_CALL(Num1000Sub);
        FEN_CYCLES(5);
        r[9] = Data(r, r[8]);
        fen::St16(r, r[9] + kDataHalf146, r[0]);
        fen::St16(r, r[9] + kDataHalf148, fen::Lsr(r[0], 16));
        LOG_TARGET(r[10] == Pool(r, kE1Pool) ? kGuardPaidTextE1 : kGuardPaidText, 6);
        SetSlot(r, kFrSwappedOut, r[8]);
        SetSlot(r, kFrPreSwap, r[8]);
        r[8] = Slot(r, kFrFound);
        goto bookkeeping;
    }

firstTargetSwap:
    FEN_CYCLES(2);
    if (r[11] == 0) {
        FEN_CYCLES(2);
        r[0] = r[8];
        FEN_CALL(EntityPointsBelowQuarter);
        FEN_CYCLES(2);
        if (r[0] == 0) goto bookkeeping;
        r[0] = r[5];
        r[1] = r[6];
        r[2] = 0;
        FEN_CALL_NTH(DefInstTargetCode, 2);
        FEN_CYCLES(4);
        r[0] &= 0xF0;
        if (r[0] != 0 && r[0] != 0x40 && r[0] != 0x50 && r[0] != 0x80 && r[0] != 0x90) goto bookkeeping;
        r[0] = r[8];
        r[1] = kSwapCondition;
        r[2] = 1;
        FEN_CALL(FindAdjacentWithCondition);
        FEN_CYCLES(2);
        if (r[0] == 0) goto bookkeeping;
        SetSlot(r, kFrFound, r[0]);
        FEN_CALL(TailCallPoolRoutine); // the neighbour's veto, 0 lets it swap
        FEN_CYCLES(4);
        r[1] = Slot(r, kFrFound);
        if (r[0] != 0 || fen::Ld8(r, Data(r, r[1]) + kDataLiftMode) != 0) goto bookkeeping;
        FEN_CYCLES(2);
        r[0] = r[1];
        r[1] = kSwapSpins;
        FEN_CALL(SpinEntity);
        NAME(1, r[8], 1);
        NAME(2, Slot(r, kFrFound), 2);
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = Slot(r, kFrFound);
        r[2] = kSwapText;
        FEN_CALL_NTH(LogMessageIfSeen2, 7);
        r[8] = Slot(r, kFrFound);
    }

bookkeeping:
    FEN_CYCLES(10);
    r[1] = Pool(r, kCounterPoolA);
    fen::St32(r, r[1], fen::Ld32(r, r[1]) + 1);
    r[1] = Pool(r, kCounterPoolB);
    fen::St32(r, r[1], fen::Ld32(r, r[1]) + 1);
    r[9] = Data(r, r[8]);
    fen::St8(r, r[9] + kDataKindRequest, 0);
    if (fen::Ld8(r, r[9] + kDataSide) != 0) {
        FEN_CYCLES(4);
        fen::St16(r, r[9] + kDataFrontX, fen::Ld16(r, r[5] + kEntTileX));
        fen::St16(r, r[9] + kDataFrontY, fen::Ld16(r, r[5] + kEntTileY));
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL(FocusViewIfUnseen);
    r[0] = r[5];
    r[1] = r[8];
    FEN_CALL(ClearSpecialC4BDStatus);
    FEN_CYCLES(4);
    if (r[11] != 0 || r[10] != Pool(r, kE1Pool)) {
        next = kGoOn;
        return fen::Flow::Next;
    }
    r[0] = r[5];
    r[1] = kReactionCondition;
    FEN_CALL_NTH(EntityHasCondition, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[8];
        r[2] = 1;
        FEN_CALL(EntityHasActionScoring3);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[8];
            FEN_CALL(EntityHasSpecialAction);
            FEN_CYCLES(2);
        }
        if (r[0] != 0) {
            r[0] = r[5];
            FEN_CALL(PlayEffect4);
            NAME(1, r[8], 3);
            LOG_TARGET(kReactionText, 8);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kHeldReactionCondition;
    FEN_CALL_NTH(EntityHasCondition, 3);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        r[1] = r[8];
        FEN_CALL(ReportTargetHeldRecord);
    }
    next = kGoOn;
    return fen::Flow::Next;
}

} // namespace ov29_dispatch
