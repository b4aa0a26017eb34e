// One entity's turn as its behaviour record says: the turn start, the action
// routine for kinds that act on screen, the dispatch over the behaviour kind
// (a step, a handler, or nothing), and the upkeep that follows every turn.
// Handlers may remove the entity, so it is asked for again after each group
// of calls and the turn ends as soon as it is gone.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;
using gamestate::kInstCount;
using gamestate::kInstFlags;
using gamestate::kInstFlags2;
using gamestate::kInstSize;
using gamestate::kUsed;

namespace {
constexpr u32 kStatusTurnTablePool = 0x022FED74, kReverseTablePool = 0x022FED78, kGlobalRecordPool = 0x022FED7C,
              kGlobalByteAPool = 0x022FED80, kGlobalByteBPool = 0x022FED84, kStepXPool = 0x022FED88,
              kStepYPool = 0x022FED8C, kKind57TextPool = 0x022FED90, kCounterResetTextPool = 0x022FED94;
constexpr u32 kMsCurrentEntity = kMsFloorStart0C4, kMsChosenEntity = kMsLeaderChange;
constexpr u32 kMsKind38Flag = kMsRestoredNoTurns;
constexpr u32 kDataSkipsTileTest = 0x8000;
constexpr u32 kFlagBit4 = 0x4, kMarkBit = 0x10;
constexpr u32 kNoHandlerText = 3568;
constexpr u32 kConditionRework = 13, kConditionNoRework = 111, kHeldNoRework = 16, kTerrainOverride3 = 3;
constexpr u32 kUnseenWait = 10, kStepWait = 86;
constexpr u32 kKindNone = 0, kKindIdle = 1, kKindStep = 2, kKindQuiet4 = 4, kMaxKind = 66;

// Entity r4 is still there (its data block r5); ends the turn with 0 when not.
#define ALIVE_OR_END(nth)                                \
    do {                                                 \
        r[0] = r[4];                                     \
        FEN_CALL_NTH(EntityExists_at_022FED98, nth);     \
        if (r[0] == 0) {                                 \
            r[fen::SP] += 8;                             \
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8); \
        }                                                \
    } while (0)

void ResetViewMarks(u32* r) {
    fen::St16(r, ModeState(r) + kMsHalf1D8, 0xFFFF);
    fen::St16(r, ModeState(r) + kMsHalf1DA, 0xFFFF);
}

// A refused step (entity r4, data r5).
fen::Flow Refuse(fen::Frame& f, u32* r, u32 nth) {
    fen::St16(r, r[5] + kDataAction, kKindNone);
    fen::St8(r, r[5] + kDataRefused, 1);
    if (fen::Ld8(r, r[5] + kDataLeader) == 0) return fen::Flow::Next;
    FEN_CYCLES(4);
    if (static_cast<s32>(fen::LdS16(r, ModeState(r) + kMsHalf1D8)) >= 0) {
        r[0] = kStepWait;
        FEN_CALL_NTH(ModeWaitFrame, nth);
    }
    ResetViewMarks(r);
    return fen::Flow::Next;
}

// The step of kind 2; r6 = 1 when the entity moved.
fen::Flow Step(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[5] + kDataStatusC4);
    if (r[0] == 2 || r[0] == 3 || r[0] == 4 || r[0] == 5 || r[0] == 7) return Refuse(f, r, nth);
    FEN_CYCLES(12);
    r[1] = fen::Ld8(r, r[5] + kDataDirection);
    r[7] = fen::Sext16(fen::Ld16(r, r[4] + kEntTileX) + fen::Ld16(r, fen::Ld32(r, kStepXPool) + 4 * r[1]));
    r[8] = fen::Sext16(fen::Ld16(r, r[4] + kEntTileY) + fen::Ld16(r, fen::Ld32(r, kStepYPool) + 4 * r[1]));
    if ((fen::Ld16(r, r[5] + kDataFlags) & kDataSkipsTileTest) == 0) {
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + kDataDirection);
        FEN_CALL(NeighbourTileTestF);
        FEN_CYCLES(2);
        if (r[0] == 0) return Refuse(f, r, nth + 1);
    }
    FEN_CYCLES(6);
    fen::St16(r, r[fen::SP], fen::Ld16(r, r[4] + kEntTileX));
    fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, r[4] + kEntTileY));
    r[0] = r[4];
    r[1] = r[7];
    r[2] = r[8];
    r[3] = 0;
    FEN_CALL(MoveEntityToTile);
    r[0] = r[4];
    r[1] = fen::Ld8(r, r[5] + kDataDirection);
    r[2] = r[fen::SP];
    FEN_CALL(RecordMoveStep);
    r[0] = r[4];
    r[1] = kConditionRework;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(3);
    if (r[0] != 0 && fen::Ld8(r, r[5] + kDataHidden) != kTerrainOverride3) {
        r[0] = r[4];
        r[1] = kConditionNoRework;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
        } else {
            r[0] = r[4];
            r[1] = kHeldNoRework;
            FEN_CALL(EntityFlags62);
        }
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4] + kEntTileX;
            FEN_CALL(OpenTileDeferred);
        }
    }
    FEN_CYCLES(4);
    r[6] = 1;
    if (fen::Ld8(r, r[5] + kDataLeader) != 0 && fen::Ld8(r, r[5] + kDataStatusD0) == 2) ResetViewMarks(r);
    return fen::Flow::Next;
}
} // namespace

// Carries out entity r0's behaviour for the turn and the upkeep after it.
// 1 only when the global record's byte +1 stops it after the action routine.
FEN_FUNC(RunEntityBehaviour) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[6] = 0; // moved
    r[0] = 1;
    FEN_CALL(WaitEffectsDone);
    FEN_CALL(ClearKeyList3DCC);
    r[0] = 1;
    FEN_CALL(SetGlobalByte);
    FEN_CYCLES(10);
    fen::St8(r, r[5] + kDataByte109, 0);
    fen::St8(r, r[5] + kDataByteFC, 0);
    fen::St32(r, ModeState(r) + kMsCurrentEntity, r[4]);
    r[0] = fen::Ld16(r, r[5] + kDataAction);
    if (fen::Ld8(r, fen::Ld32(r, kStatusTurnTablePool) + 2 * r[0]) != 0) {
        r[1] = fen::Ld8(r, fen::Ld32(r, kReverseTablePool) + 2 * r[0]);
        r[0] = r[4];
        if (fen::Ld8(r, r[5] + kDataLeader) != 0)
            FEN_CALL(LeaderFacingRoll);
        else
            FEN_CALL(TurnByStatusD0);
    }
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(EntityStatusC4Check);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(EffectTargetCheck);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(ClearStatusD2, 1);
        }
    }
    for (r[7] = 0; r[7] < kObjectEntries; r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[5] + kDataObjects + kInstSize * r[7];
        if ((fen::Ld8(r, r[0] + kInstFlags) & kUsed) != 0)
            fen::St16(r, r[0] + kInstFlags2, fen::Ld16(r, r[0] + kInstFlags2) & ~kFlagBit4);
    }
    FEN_CALL(PartyPanelsRefresh);

    // Kinds that act on screen run the action routine first.
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(ActionIsQuiet);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL_NTH(EntityActionRoutine, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CALL_NTH(CheckLeaderStateChange, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
            r[0] = r[4];
            FEN_CALL(EntityExists_at_022FED98);
            FEN_CYCLES(3);
            if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, kGlobalRecordPool) + 1) != 0) {
                r[0] = r[0] != 0 ? 1 : 0;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
        }
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[5] + kDataLeader) == 0) {
            r[0] = kUnseenWait;
            FEN_CALL(WaitMessageBoxFree);
        }
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[5] + kDataViewed) == 0) {
            r[0] = r[4];
            FEN_CALL(FocusViewIfUnseen);
        }
        r[0] = kUnseenWait;
        FEN_CALL_NTH(ModeWaitFrame, 1);
    }

    FEN_CYCLES(14);
    fen::St8(r, r[5] + kDataViewed, 0);
    r[0] = fen::Ld16(r, r[5] + kDataAction);
    if (r[0] != kKindIdle && r[0] != kKindNone && r[0] != kKindQuiet4 && r[0] != kKindStep)
        fen::St8(r, r[5] + kDataTurnBlocked, 1);
    fen::St8(r, r[5] + kDataNoD2Clear, 0);
    fen::St8(r, fen::Ld32(r, kGlobalByteAPool), 0);
    fen::St8(r, fen::Ld32(r, kGlobalByteBPool), 0);
    fen::St8(r, r[5] + kDataPendingTile, 1);
    r[0] = fen::Ld16(r, r[5] + kDataAction);
    r[1] = r[4];
    switch (r[0] > kMaxKind ? kKindNone : r[0]) {
    case 2: FEN_DO(Step(f, r, 2)); break;
    case 8:
        r[0] = r[4];
        FEN_CALL(PutItemOnFloorAction);
        break;
    case 9:
        r[0] = r[4];
        FEN_CALL(ActionKind9Routine);
        break;
    case 10:
        r[0] = r[4];
        FEN_CALL(SwapWithFloorItemAction);
        break;
    case 11:
    case 39:
    case 65:
        r[0] = r[5];
        FEN_CALL(KindFlag20Of);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL(ReturnOnly_at_022F996C);
            r[0] = r[4];
            FEN_CALL(UseActionItemSequence);
        } else {
            r[0] = 0;
            r[1] = r[4];
            r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 1);
            r[0] = r[4];
            r[1] = kNoHandlerText;
            FEN_CALL_NTH(LogMessageIfSeen, 1);
        }
        break;
    case 13:
    case 14:
    case 18:
        r[0] = r[4];
        FEN_CALL(SecondRefSlotVeneer);
        break;
    case 19:
        r[0] = r[4];
        FEN_CALL(TalkToFrontEntity);
        break;
    case 20:
        r[0] = r[4];
        FEN_CALL(UseEntryRepeatedly);
        break;
    case 21:
        r[0] = r[4];
        FEN_CALL(RunEntityActionRepeats);
        break;
    case 23:
        r[0] = r[4];
        r[1] = 352;
        FEN_CALL_NTH(UseEffectIdRepeatedly, 1);
        break;
    case 35:
        r[0] = r[4];
        FEN_CALL(PoolJumpVeneerA);
        break;
    case 36:
        r[0] = r[4];
        FEN_CALL(PoolJumpVeneerB);
        break;
    case 37:
        r[0] = r[4];
        r[1] = r[4] + kEntTileX;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(TriggerTileObject);
        break;
    case 38:
        FEN_CALL(PlayGridKindSound);
        FEN_CYCLES(6);
        fen::St8(r, ModeState(r) + kMsKind38Flag, 1);
        fen::St8(r, fen::Ld32(r, kGlobalRecordPool), fen::Ld8(r, r[5] + kDataDirection));
        r[0] = r[4] + kEntTileX;
        FEN_CALL(IsKeyPos2);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        FEN_CALL_NTH(GetModeWord40CC, 1);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            r[0] = 1;
            FEN_CALL_NTH(SetModeWord40D0, 1);
            break;
        }
        FEN_CALL_NTH(GetModeWord40CC, 2);
        FEN_CYCLES(2);
        if (r[0] == 2) {
            r[0] = 2;
            FEN_CALL_NTH(SetModeWord40D0, 2);
        }
        break;
    case 49:
        r[0] = r[4];
        FEN_CALL(UseReferencedRec);
        break;
    case 50:
        r[0] = r[4];
        r[1] = 355;
        FEN_CALL_NTH(UseEffectIdRepeatedly, 2);
        break;
    case 54:
        r[0] = r[4];
        FEN_CALL(GiveItemToEntityAction);
        break;
    case 55:
        r[0] = r[4];
        FEN_CALL(TakeHeldItemAction);
        break;
    case 56:
        r[0] = r[4];
        FEN_CALL(FlagRefEntityAction);
        break;
    case 57:
        r[0] = 0;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 2);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kKind57TextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 2);
        break;
    case 58:
        r[0] = r[4];
        FEN_CALL(SwapUnderfootItemAction);
        break;
    case 59:
        FEN_CYCLES(6);
        r[1] = ModeState(r);
        fen::St32(r, r[1] + kMsChosenEntity,
                  fen::Ld32(r, r[1] + kMsEntityPtrTable + 4 * fen::Ld8(r, r[5] + kDataRef0)));
        break;
    case 60:
        r[0] = r[4];
        FEN_CALL(MarkItemAction);
        break;
    case 61:
        r[0] = r[4];
        FEN_CALL(UnmarkItemsAction);
        break;
    case 62:
        r[0] = r[4];
        FEN_CALL(SwapHeldItemAction);
        break;
    case 63:
        r[0] = r[4];
        FEN_CALL(PoolJumpVeneerC);
        break;
    case 66:
        r[0] = r[4];
        FEN_CALL(ActionKind66Veneer);
        break;
    default: fen::St16(r, r[5] + kDataAction, kKindIdle); break;
    }

    // The upkeep after every dispatch.
    r[0] = r[4];
    FEN_CALL(ApplyQueuedTileObject);
    ALIVE_OR_END(2);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kDataNoD2Clear) == 0) {
        r[0] = r[4];
        FEN_CALL_NTH(ClearStatusD2, 2);
    }
    r[0] = 0;
    FEN_CALL_NTH(RefreshAllStatusMasks, 1);
    ALIVE_OR_END(3);
    r[0] = 1;
    FEN_CALL(Veneer2ef9bc);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kDataCounterReset) != 0) {
        fen::St8(r, r[5] + kDataCounterReset, 0);
        r[8] = 0;
        for (r[7] = 0; r[7] < kObjectEntries; r[7]++) {
            FEN_CYCLES(6);
            r[0] = r[5] + kDataObjects + kInstSize * r[7];
            if ((fen::Ld8(r, r[0] + kInstFlags) & (kUsed | kMarkBit)) != (kUsed | kMarkBit)) continue;
            fen::St8(r, r[0] + kInstCount, 0);
            r[8] = 1;
        }
        FEN_CYCLES(2);
        if (r[8] != 0) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kCounterResetTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 3);
        }
    }
    FEN_CALL(ApplyQueuedMark15C);
    FEN_CALL_NTH(ModeEndPending, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(RunQueuedAction178);
        FEN_CALL(RunQueuedAction177);
        ALIVE_OR_END(4);
    }
    ALIVE_OR_END(5);
    FEN_CALL_NTH(ModeEndPending, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL(ModeByte0CClear);
    r[0] = 0;
    FEN_CALL_NTH(RefreshAllStatusMasks, 2);
    ALIVE_OR_END(6);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kDataByte14E) != 0 || r[6] == 1) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[4];
    r[1] = r[4] + kEntTileX;
    FEN_CALL(TileBlocksEntity);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        if (static_cast<s32>(fen::Ld32(r, r[5] + kDataLevel110)) > 1) {
            r[0] = 0;
            FEN_CALL_NTH(EntityActionRoutine, 2);
            ALIVE_OR_END(7);
            FEN_CALL_NTH(CheckLeaderStateChange, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
        }
        r[0] = r[4];
        FEN_CALL(TryEffectOnSelf);
    }
    r[0] = r[4];
    FEN_CALL(ResolveEffectLarge);
    r[0] = r[4];
    FEN_CALL(ApplyPendingPoints);
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

#undef ALIVE_OR_END
