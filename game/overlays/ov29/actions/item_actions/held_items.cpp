// The action routines on items held by entities: marking one item of the
// item list and clearing the marks, giving an item to the partner, taking
// the partner's held item, exchanging it for another, and flagging the
// partner. Fixed items refuse to move.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/actions/item_actions/item_records.h"

using namespace ov29;
using namespace ov29::items;

namespace {
constexpr u32 kMarkGameStatePool = 0x022F44D4, kMarkRefusedTextPool = 0x022F44D8, kMarkSoundPool = 0x022F44DC,
              kMarkFixedTextPool = 0x022F44E0, kMarkPlainTextPool = 0x022F44E4, kMarkTextPool = 0x022F44E8,
              kMarkFixedNoteTextPool = 0x022F44EC;
constexpr u32 kUnmarkGameStatePool = 0x022F45BC, kUnmarkRefusedTextPool = 0x022F45C0, kUnmarkSoundPool = 0x022F45C4,
              kUnmarkTextPool = 0x022F45C8;
constexpr u32 kGiveHeldFixedTextPool = 0x022F48C0, kGiveSoundPool = 0x022F48C4, kGiveSwapTextPool = 0x022F48C8,
              kGiveFixedNoteTextPool = 0x022F48CC, kGiveTextPool = 0x022F48D0;
constexpr u32 kTakeFixedTextPool = 0x022F49D0, kTakeSoundPool = 0x022F49D4, kTakeTextPool = 0x022F49D8;
constexpr u32 kSwapRefusedTextPool = 0x022F4BCC, kSwapSoundPool = 0x022F4BD4, kSwapTextPool = 0x022F4BD8;
constexpr u32 kFixedItemText = 2992;

constexpr u32 kRef0Code = kDataRef0, kRef1Code = kDataRef0 + 6, kCodeFloor = 128;
constexpr u32 kFlagsAfterAction = 0x4000;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

inline u32 ItemList(u32* r, u32 pool) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, pool)) + gamestate::kCurrentArray);
}

} // namespace

// The end of actions 54, 55 and 62 for E (r4) and partner T (r5) with data
// DT (r6): the partner's turn step where asked, the warp test, the partner's
// follow-up flag unless it leads, and E's follow-up. A macro, so that a
// divert in its calls leaves the routine.
#define HAND_OVER_TAIL(moveStep)                                                                  \
    do {                                                                                          \
        if (moveStep) {                                                                           \
            FEN_CYCLES(2);                                                                        \
            r[0] = r[5];                                                                          \
            FEN_CALL(EntityTurnUpkeep);                                                           \
        }                                                                                         \
        FEN_CYCLES(3);                                                                            \
        r[0] = r[4];                                                                              \
        r[1] = r[5];                                                                              \
        FEN_CALL(TryWarpOther);                                                                   \
        FEN_CYCLES(4);                                                                            \
        if (fen::Ld8(r, r[6] + kDataLeader) == 0)                                                 \
            fen::St16(r, r[6] + kDataFlags, fen::Ld16(r, r[6] + kDataFlags) | kFlagsAfterAction); \
        r[0] = r[4];                                                                              \
        r[1] = fen::Ld8(r, ModeState(r) + kMsByte40C4);                                           \
        FEN_CALL(SpawnWaveAtTriggerTile);                                                         \
    } while (0)

// Action 60: the referenced item becomes the one marked item of the list;
// a marked fixed item elsewhere refuses. r1 set: with its messages.
FEN_FUNC(MarkItemAction) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = 0;
    FEN_CALL(ActionEntryItem);
    FEN_CYCLES(2);
    r[6] = r[0];
    for (r[7] = 0; r[7] < gamestate::kArrayRecords; r[7]++) {
        FEN_CYCLES(5);
        r[8] = ItemList(r, kMarkGameStatePool) + r[7] * kGameRecBytes;
        if (!Has(r, r[8], kIrInUse | kIrMarked)) continue;
        if (Has(r, r[8], kIrFixed)) {
            r[0] = 0;
            r[1] = r[8];
            FEN_CALL_NTH(ShowMessageArg, 1);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kMarkRefusedTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 1);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        fen::St8(r, r[8] + kGameRecFlags, fen::Ld8(r, r[8] + kGameRecFlags) & ~kIrMarked);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[6];
    FEN_CALL_NTH(ShowMessageArg, 2);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kMarkSoundPool);
    FEN_CALL(PlaySoundId);
    FEN_CYCLES(2);
    if (r[5] != 0) {
        if (Has(r, r[6], kIrFixed)) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kMarkFixedTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 2);
        } else {
            FEN_CYCLES(3);
            r[0] = fen::LdS16(r, r[6] + kGameRecId);
            FEN_CALL(GameStateVeneerA);
            FEN_CYCLES(3);
            r[1] = fen::Ld32(r, r[0] == 0 ? kMarkPlainTextPool : kMarkTextPool);
            r[0] = r[4];
            FEN_CALL_NTH(LogMessageIfSeen, 3);
        }
    }
    FEN_CYCLES(4);
    fen::St8(r, r[6] + kGameRecFlags, fen::Ld8(r, r[6] + kGameRecFlags) | kIrMarked);
    if (Has(r, r[6], kIrFixed) && r[5] != 0) {
        r[0] = 0;
        r[1] = r[6];
        FEN_CALL_NTH(ShowMessageArg, 3);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kMarkFixedNoteTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 4);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Action 61: the marks of the item list go, in list order, up to the first
// marked fixed item, which refuses.
FEN_FUNC(UnmarkItemsAction) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; r[6] < gamestate::kArrayRecords; r[6]++) {
        FEN_CYCLES(5);
        r[7] = ItemList(r, kUnmarkGameStatePool) + r[6] * kGameRecBytes;
        if (!Has(r, r[7], kIrInUse | kIrMarked)) continue;
        if (Has(r, r[7], kIrFixed)) {
            r[0] = 0;
            r[1] = r[7];
            FEN_CALL_NTH(ShowMessageArg, 1);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kUnmarkRefusedTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 1);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        FEN_CYCLES(4);
        fen::St8(r, r[7] + kGameRecFlags, fen::Ld8(r, r[7] + kGameRecFlags) & ~kIrMarked);
        r[0] = 0;
        r[1] = r[7];
        FEN_CALL_NTH(ShowMessageArg, 2);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kUnmarkSoundPool);
        FEN_CALL(PlaySoundId);
        FEN_CYCLES(2);
        if (r[5] != 0) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kUnmarkTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 2);
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Action 54: E gives its referenced item to the partner of its second
// reference; what the partner held goes to the floor (an item from the
// floor) or back to the list.
FEN_FUNC_GUARDED(GiveItemToEntityAction, 1u << 1) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[1] = 1;
    FEN_CALL(ItemRefSlotEntity);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(ActionEntryItem);
    FEN_CYCLES(4);
    r[7] = r[0];
    r[11] = fen::Ld32(r, r[4] + kEntData);
    r[8] = fen::Ld8(r, r[11] + kRef0Code) == kCodeFloor ? 1 : 0;
    r[1] = r[8];
    FEN_CALL(GameRecIndexOf);
    FEN_CYCLES(2);
    r[9] = r[0];
    r[0] = fen::Ld8(r, r[11] + kRef1Code);
    FEN_CALL(SmallIndexToCode);
    FEN_CYCLES(3);
    r[10] = r[0];
    if (r[8] == 0 && Has(r, r[7], kIrMarked | kIrFixed)) {
        r[0] = 1;
        r[1] = r[7];
        FEN_CALL_NTH(ShowMessageArg, 1);
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = kFixedItemText;
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved);
    }
    r[0] = 1;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(3);
    r[11] = r[6] + kDataHeldItem;
    if (!Has(r, r[11], kIrInUse)) {
        // S at sp.
        FEN_CYCLES(8);
        CopyUnmarked(r, r[fen::SP], r[7]);
        Copy(r, r[11], r[fen::SP]);
        if (static_cast<s32>(r[9]) >= 0) {
            r[0] = r[9];
            r[1] = r[11];
            r[2] = r[10];
            FEN_CALL_NTH(GameRecSetByte1, 1);
        } else {
            r[0] = r[6];
            FEN_CALL_NTH(PartyRecordSync, 1);
        }
        FEN_CYCLES(2);
        r[0] = 0;
        r[1] = r[fen::SP];
        FEN_CALL_NTH(ShowMessageArg, 2);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kGiveSoundPool);
        FEN_CALL_NTH(PlaySoundId, 1);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kGiveTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 2);
        FEN_CYCLES(2);
        if (Has(r, r[fen::SP], kIrFixed)) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kGiveFixedNoteTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 3);
        }
    } else {
        FEN_CYCLES(2);
        if (Has(r, r[11], kIrFixed)) {
            r[0] = 1;
            r[1] = r[11];
            FEN_CALL_NTH(ShowMessageArg, 3);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kGiveHeldFixedTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 4);
            r[fen::SP] += 16;
            FEN_POP_RETURN(kSaved);
        }
        // S1 (the given item, with the held one's holder) at sp, S2 (the
        // held one) at sp + 8.
        FEN_CYCLES(10);
        CopyUnmarked(r, r[fen::SP] + 8, r[11]);
        CopyUnmarked(r, r[fen::SP], r[7]);
        fen::St8(r, r[fen::SP] + kGameRecOwner, fen::Ld8(r, r[11] + kGameRecOwner));
        if (r[8] != 0) {
            r[0] = r[4] + kEntTileX;
            r[1] = r[fen::SP] + 8;
            r[2] = 1;
            FEN_CALL(TileEntityPairOpB);
        } else {
            r[0] = r[fen::SP] + 8;
            FEN_CALL(GameRecMatchClearByte1);
        }
        FEN_CYCLES(4);
        Copy(r, r[11], r[fen::SP]);
        if (static_cast<s32>(r[9]) >= 0) {
            r[0] = r[9];
            r[1] = r[fen::SP];
            r[2] = r[10];
            FEN_CALL_NTH(GameRecSetByte1, 2);
        } else {
            r[0] = r[6];
            FEN_CALL_NTH(PartyRecordSync, 2);
        }
        FEN_CYCLES(2);
        r[0] = 0;
        r[1] = r[fen::SP];
        FEN_CALL_NTH(ShowMessageArg, 4);
        FEN_CYCLES(2);
        r[0] = 1;
        r[1] = r[fen::SP] + 8;
        FEN_CALL_NTH(ShowMessageArg, 5);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kGiveSoundPool);
        FEN_CALL_NTH(PlaySoundId, 2);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kGiveSwapTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 5);
        FEN_CYCLES(2);
        if (Has(r, r[fen::SP], kIrFixed)) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kGiveFixedNoteTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 6);
        }
    }
    HAND_OVER_TAIL(true);
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kSaved);
}

// Action 55: E takes the partner's held item into the item list, unless it
// is fixed.
FEN_FUNC_GUARDED(TakeHeldItemAction, 1u << 1) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL(ItemRefSlotEntity);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[7] = r[6] + kDataHeldItem;
    if (Has(r, r[7], kIrFixed)) {
        r[0] = 0;
        r[1] = r[7];
        FEN_CALL_NTH(ShowMessageArg, 1);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kTakeFixedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(6);
    CopyUnmarked(r, r[fen::SP], r[7]);
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL_NTH(ShowMessageArg, 2);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_CALL(GameRecClear);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(GameRecMatchClearByte1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kTakeSoundPool);
    FEN_CALL(PlaySoundId);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kTakeTextPool);
    FEN_CALL_NTH(LogMessageIfSeen, 2);
    HAND_OVER_TAIL(true);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Action 62: the partner's held item and E's second referenced item change
// places, unless either is held fast.
FEN_FUNC(SwapHeldItemAction) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL(ItemRefSlotEntity);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(ActionEntryItem);
    FEN_CYCLES(4);
    r[7] = r[0];
    r[8] = r[6] + kDataHeldItem;
    r[1] = Has(r, r[8], kIrFixed) ? r[8] : Has(r, r[7], kIrFixed | kIrMarked) ? r[7] : 0;
    if (r[1] != 0) {
        r[0] = 0;
        FEN_CALL_NTH(ShowMessageArg, 1);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSwapRefusedTextPool);
        FEN_CALL(LogMessageIfSeen);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[8] + kGameRecFlags, fen::Ld8(r, r[8] + kGameRecFlags) & ~kIrMarked);
    fen::St8(r, r[7] + kGameRecFlags, fen::Ld8(r, r[7] + kGameRecFlags) & ~kIrMarked);
    r[0] = 0;
    r[1] = r[8];
    FEN_CALL_NTH(ShowMessageArg, 2);
    FEN_CYCLES(2);
    r[0] = 1;
    r[1] = r[7];
    FEN_CALL_NTH(ShowMessageArg, 3);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(4);
    Copy(r, r[fen::SP], r[8]);
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        r[0] = r[8];
        FEN_CALL(GameRecRemoveMatchNoPack);
    }
    FEN_CYCLES(5);
    Copy(r, r[8], r[7]);
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        r[0] = r[6];
        FEN_CALL_NTH(PartyRecordSync, 1);
    } else {
        fen::St8(r, r[6] + kDataHeldItem + kGameRecOwner, 0);
    }
    FEN_CYCLES(4);
    Copy(r, r[7], r[fen::SP]);
    r[0] = r[7];
    FEN_CALL(PartySlotOfCarriedRecord);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) < 0) {
        fen::St8(r, r[7] + kGameRecOwner, 0);
    } else {
        r[0] = ModeState(r) + kMsEntityData + r[0] * kDataBytes;
        FEN_CALL_NTH(PartyRecordSync, 2);
    }
    FEN_CALL(RedrawAfterPartyChange);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kSwapSoundPool);
    FEN_CALL(PlaySoundId);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kSwapTextPool);
    FEN_CALL_NTH(LogMessageIfSeen, 2);
    HAND_OVER_TAIL(false);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Action 56: the partner of E's first reference is flagged; its data block
// is the result.
FEN_FUNC(FlagRefEntityAction) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[1] = 0;
    FEN_CALL(ItemRefSlotEntity);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kEntData);
    fen::St8(r, r[0] + kDataByte109, 1);
    FEN_POP_RETURN(0);
}

#undef HAND_OVER_TAIL
