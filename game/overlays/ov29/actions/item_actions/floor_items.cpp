// The action routines that move items between an entity and the floor:
// putting the referenced item down, exchanging a floor item for another
// item, and exchanging the referenced item with the item underfoot.
#include "game/overlays/ov29/actions/item_actions/item_records.h"

using namespace ov29;
using namespace ov29::items;

namespace {
constexpr u32 kPutOnFloorTextPool = 0x022F4D94, kPutRefusedTextPool = 0x022F4D98, kPutNoRoomTextPool = 0x022F4D9C,
              kPutSoundPool = 0x022F4DA0, kPutTextPool = 0x022F4DA4;
constexpr u32 kSwapNotFloorTextPool = 0x022F503C, kSwapListRefusedTextPool = 0x022F5040,
              kSwapHeldRefusedTextPool = 0x022F5044, kSwapNotItemTextPool = 0x022F5048,
              kSwapFailedTextPool = 0x022F504C, kSwapSoundPool = 0x022F5054, kSwapTextPool = 0x022F5058;
constexpr u32 kUnderListRefusedTextPool = 0x022F5274, kUnderNotItemTextPool = 0x022F5278,
              kUnderFailedTextPool = 0x022F527C, kUnderSoundPool = 0x022F5280, kUnderTextPool = 0x022F5284;
constexpr u32 kFixedItemText = 2992;

constexpr u32 kLastListCode = 50, kCodeFloor = 128, kCodeSelf = 129;
enum : u32 { kPasses = 0, kListRefuses = 1, kHeldRefuses = 2 };
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr;

// Whether item I of reference code c may move: a list item not while marked
// and fixed, E's own held item not while fixed.
inline u32 Refusal(u32* r, u32 item, u32 code) {
    if (code <= kLastListCode) return Has(r, item, kIrMarked | kIrFixed) ? kListRefuses : kPasses;
    if (code == kCodeSelf) return Has(r, item, kIrFixed) ? kHeldRefuses : kPasses;
    return kPasses;
}
inline bool HoldsOtherThanItem(u32* r, u32 tile) {
    const u32 o = fen::Ld32(r, tile + kTrObject);
    return o != 0 && fen::Ld32(r, o + kEntKind) != kKindObject3;
}
} // namespace

// Action 8: E puts its referenced item on the floor of its tile.
FEN_FUNC(PutItemOnFloorAction) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved);
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL(ActionEntryItem);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[1] = r[5];
    r[0] = 0;
    FEN_CALL_NTH(ShowMessageArg, 1);
    FEN_CYCLES(4);
    r[6] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataRef0);
    r[1] = r[6] == kCodeFloor ? kPutOnFloorTextPool : Refusal(r, r[5], r[6]) != kPasses ? kPutRefusedTextPool : 0;
    if (r[1] != 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[1]);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(6);
    r[1] = fen::Ld16(r, r[0] + kTrFlags);
    if ((r[1] & kTerrainMarked) || (r[1] & kTerrainClassMask) != kTerrainOpen ||
        fen::Ld32(r, r[0] + kTrObject) != 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kPutNoRoomTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 2);
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    fen::St8(r, r[5] + kGameRecFlags, fen::Ld8(r, r[5] + kGameRecFlags) & ~kIrMarked);
    r[0] = 0;
    r[1] = r[5];
    FEN_CALL_NTH(ShowMessageArg, 2);
    FEN_CYCLES(3);
    r[0] = r[4] + kEntTileX;
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL(TileEntityPairOpB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kPutNoRoomTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 3);
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[0] = r[5];
    FEN_CALL(GameRecClear);
    FEN_CALL(RedrawAfterPartyChange);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kPutSoundPool);
    FEN_CALL(PlaySoundId);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kPutTextPool);
    FEN_CALL_NTH(LogMessageIfSeen, 4);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld8(r, ModeState(r) + kMsByte40C4);
    FEN_CALL(SpawnWaveAtTriggerTile);
    FEN_POP_RETURN(kSaved & ~kLr);
}

// Action 10: the floor item of E's first reference and the item of its
// second reference change places.
FEN_FUNC(SwapWithFloorItemAction) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL_NTH(ActionEntryItem, 1);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL_NTH(ActionEntryItem, 2);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[10] = fen::Ld32(r, r[4] + kEntData);
    r[7] = fen::Ld8(r, r[10] + kDataRef1);
    if (fen::Ld8(r, r[10] + kDataRef0) != kCodeFloor) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSwapNotFloorTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[8] = Refusal(r, r[6], r[7]);
    if (r[8] != kPasses) {
        r[0] = r[8] == kListRefuses ? 0 : 1;
        r[1] = r[6];
        FEN_CALL_NTH(ShowMessageArg, 1);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[8] == kListRefuses ? kSwapListRefusedTextPool : kSwapHeldRefusedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 2);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(3);
    if (HoldsOtherThanItem(r, r[0])) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSwapNotItemTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 3);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[0] = r[5];
    FEN_CALL(GoalObjectState);
    FEN_CYCLES(10);
    r[8] = r[0];
    // SF at sp, SI at sp + 8.
    CopyUnmarked(r, r[fen::SP], r[5]);
    CopyUnmarked(r, r[fen::SP] + 8, r[6]);
    fen::St8(r, r[fen::SP] + 8 + kGameRecOwner, 0);
    r[9] = fen::Ld8(r, r[6] + kGameRecOwner);
    r[0] = r[10] + kDataRef0 + kRefX;
    r[1] = 1;
    FEN_CALL(TileEntityPairOp);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(GameRecRemoveMatchNoPack);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kGameRecOwner) != 0) {
        r[0] = r[6];
        FEN_CALL(GameRecClear);
    }
    FEN_CYCLES(4);
    r[0] = r[10] + kDataRef0 + kRefX;
    r[1] = r[fen::SP] + 8;
    r[2] = 1;
    FEN_CALL(TileEntityPairOpB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSwapFailedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 4);
        FEN_CALL_NTH(RedrawAfterPartyChange, 1);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[fen::SP] + kGameRecOwner, r[9]);
    if (r[7] == kCodeSelf) {
        Copy(r, r[10] + kDataHeldItem, r[fen::SP]);
    } else {
        r[0] = r[6];
        FEN_CALL(PartySlotOfCarriedRecord);
        FEN_CYCLES(4);
        if (static_cast<s32>(r[0]) >= 0)
            Copy(r, ModeState(r) + kMsEntityData + r[0] * kDataBytes + kDataHeldItem, r[fen::SP]);
        r[0] = r[fen::SP];
        r[1] = r[9];
        FEN_CALL(GameRecInsert);
    }
    FEN_CALL_NTH(RedrawAfterPartyChange, 2);
    FEN_CYCLES(2);
    r[0] = 0;
    r[1] = r[fen::SP] + 8;
    FEN_CALL_NTH(ShowMessageArg, 2);
    FEN_CYCLES(2);
    r[0] = 1;
    r[1] = r[fen::SP];
    FEN_CALL_NTH(ShowMessageArg, 3);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kSwapSoundPool);
    FEN_CALL(PlaySoundId);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kSwapTextPool);
    FEN_CALL_NTH(LogMessageIfSeen, 5);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld8(r, ModeState(r) + kMsByte40C4);
    FEN_CALL(SpawnWaveAtTriggerTile);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    r[1] = r[8];
    FEN_CALL(GoalObjectAction);
    FEN_CYCLES(1);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kSaved & ~kLr);
}

// Action 58: E's referenced item and the item under E change places.
FEN_FUNC(SwapUnderfootItemAction) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(3);
    r[9] = r[0];
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(ActionEntryItem);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = 0;
    r[1] = r[5];
    FEN_CALL_NTH(ShowMessageArg, 1);
    FEN_CYCLES(4);
    r[10] = fen::Ld32(r, r[4] + kEntData);
    r[7] = fen::Ld8(r, r[10] + kDataRef0);
    r[8] = Refusal(r, r[5], r[7]);
    if (r[8] == kListRefuses) {
        r[0] = 1;
        r[1] = r[5];
        FEN_CALL_NTH(ShowMessageArg, 2);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kUnderListRefusedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    if (r[8] == kHeldRefuses) {
        r[0] = r[4];
        r[1] = kFixedItemText;
        FEN_CALL_NTH(LogMessageIfSeen, 2);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    // Nothing underfoot is refused as a non-item is: there is no record to
    // take up.
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[9] + kTrObject);
    if (r[6] == 0 || HoldsOtherThanItem(r, r[9])) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kUnderNotItemTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 3);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[0] = r[6];
    FEN_CALL(EntityDataBlock_at_022E1610);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[1] = r[6];
    r[0] = 1;
    FEN_CALL_NTH(ShowMessageArg, 3);
    // SI at sp, SD at sp + 8.
    FEN_CYCLES(8);
    CopyUnmarked(r, r[fen::SP], r[5]);
    CopyUnmarked(r, r[fen::SP] + 8, r[6]);
    r[0] = r[4] + kEntTileX;
    r[1] = 1;
    FEN_CALL(TileEntityPairOp);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(GameRecRemoveMatchNoPack);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kGameRecOwner) != 0) {
        r[0] = r[5];
        FEN_CALL(GameRecClear);
    }
    FEN_CYCLES(4);
    r[0] = r[4] + kEntTileX;
    r[1] = r[fen::SP];
    r[2] = 1;
    FEN_CALL(TileEntityPairOpB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kUnderFailedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 4);
        FEN_CALL_NTH(RedrawAfterPartyChange, 1);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    r[0] = r[fen::SP] + 8;
    FEN_CALL(GoalObjectState);
    FEN_CYCLES(3);
    r[8] = r[0];
    if (r[7] == kCodeSelf) Copy(r, r[10] + kDataHeldItem, r[fen::SP] + 8);
    r[0] = r[fen::SP] + 8;
    FEN_CALL(GameStateVeneerD);
    FEN_CALL_NTH(RedrawAfterPartyChange, 2);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kUnderSoundPool);
    FEN_CALL(PlaySoundId);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kUnderTextPool);
    FEN_CALL_NTH(LogMessageIfSeen, 5);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld8(r, ModeState(r) + kMsByte40C4);
    FEN_CALL(SpawnWaveAtTriggerTile);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + 8;
    r[1] = r[8];
    FEN_CALL(GoalObjectAction);
    FEN_CYCLES(1);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kSaved & ~kLr);
}
