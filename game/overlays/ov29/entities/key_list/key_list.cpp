// Small pieces of the grid mode's state: the list of at most 20 entity keys,
// the restart of the third list's display objects at set-up, the byte that
// notes a watching third-list entity, two data-block words cleared together,
// a message with its sound, and the alternative definition tables loaded
// and unloaded around spawning when the mode word asks for them.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kMsKeyList = 0x3DCC, kMsKeyCount = kMsWord3E1C, kKeyListMax = 20;
constexpr u32 kWatchStatus = 2;
constexpr u32 kSequenceOffsetPool = 0x022FBBE8, kAllyTextPool = 0x022FB9B8;
constexpr u32 kTileArea = 0x07, kIconPriorityRestart = 3;
} // namespace

// Empties the key list (the keys themselves stay).
FEN_FUNC(ClearKeyList3DCC) {
    FEN_CYCLES(4);
    fen::St32(r, ModeState(r) + kMsKeyCount, 0);
    FEN_RETURN_LR();
}

// Appends kind-1 entity r0's key; 0 when it is not kind 1 or the list is full.
FEN_FUNC(AddEntityKeyToList) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityIsKind1_at_022F9720);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[1] = ModeState(r);
    r[2] = fen::Ld32(r, r[1] + kMsKeyCount);
    if (static_cast<s32>(r[2]) >= static_cast<s32>(kKeyListMax)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(7);
    fen::St32(r, r[1] + kMsKeyList + 4 * r[2], fen::Ld32(r, fen::Ld32(r, r[4] + kEntData) + kDataRecordKey));
    fen::St32(r, r[1] + kMsKeyCount, r[2] + 1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// 1 when kind-1 entity r0's key is among the listed ones.
FEN_FUNC(EntityKeyListed) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityIsKind1_at_022F9720);
    FEN_CYCLES(5);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[1] = ModeState(r);
    r[3] = fen::Ld32(r, fen::Ld32(r, r[4] + kEntData) + kDataRecordKey);
    for (r[2] = 0; static_cast<s32>(r[2]) < static_cast<s32>(fen::Ld32(r, r[1] + kMsKeyCount)); r[2]++) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[1] + kMsKeyList + 4 * r[2]) == r[3]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Notes in entity r0's +0x10C whether a third-list entity in status +0xD8 = 2
// sees it: 2 when that one's +0xD9 is set, 1 otherwise, 0 when none.
FEN_FUNC(UpdateEntityByte10C) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL_NTH(EntityExists_at_022F7364, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[7] + kDataWatched, 0);
    if (fen::Ld8(r, ModeState(r) + kMsByte3E38) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[5]);
        r[0] = r[6];
        FEN_CALL_NTH(EntityExists_at_022F7364, 2);
        FEN_CYCLES(4);
        if (r[0] == 0 || r[6] == r[4] || fen::Ld8(r, fen::Ld32(r, r[6] + kEntData) + kDataByteD8) != kWatchStatus)
            continue;
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(EntityCanSeeEntity);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(5);
        fen::St8(r, r[7] + kDataWatched, fen::Ld8(r, fen::Ld32(r, r[6] + kEntData) + kDataD8Side) != 0 ? 2 : 1);
        break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Restarts the display object, animation and status icon of every
// third-list entity and notes the area of its tile.
FEN_FUNC(RestartThirdListDisplay) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(10);
        r[6] = fen::Ld32(r, r[4] + kEntData);
        r[0] = ModeState(r) + fen::Ld32(r, kSequenceOffsetPool) + 2 * fen::LdS16(r, r[6] + kDataKindId);
        fen::St16(r, r[4] + kEntGfxResource, fen::Ld16(r, r[0]));
        r[0] = r[4] + kEntObject;
        FEN_CALL(AnimObjActivate_at_0201C0CC);
        r[0] = r[4] + kEntObject;
        r[1] = fen::LdS16(r, r[4] + kEntGfxResource);
        FEN_CALL(AnimObjSetSequence);
        r[0] = r[4];
        FEN_CALL(PickEntityAnimation);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(StartEntityAnimation);
        FEN_CYCLES(8);
        fen::St16(r, r[fen::SP], fen::Ld16(r, r[4] + kEntTileX));
        fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, r[4] + kEntTileY));
        r[0] = fen::Ld32(r, r[6] + kDataRecordKey);
        r[1] = fen::LdS16(r, r[6] + kDataKindId);
        r[2] = r[fen::SP];
        r[3] = kIconPriorityRestart;
        FEN_CALL(IconElementCreate);
        r[0] = fen::LdS16(r, r[4] + kEntTileX);
        r[1] = fen::LdS16(r, r[4] + kEntTileY);
        FEN_CALL(GridCellLookup);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kEntArea, fen::Ld8(r, r[0] + kTileArea));
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears entity r0's data words +0x192 and +0x18C, when it has a data block.
FEN_FUNC(ClearEntityWords18C) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kEntData);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(4);
    fen::St16(r, r[0] + kDataFlags192, 0);
    fen::St32(r, r[0] + kDataFlags18C, 0);
    FEN_RETURN_LR();
}

// The ally message over entity r1, then the sound of its side.
FEN_FUNC(LogAllyMessageAndSound) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, kAllyTextPool);
    r[2] = 1;
    r[3] = ~0u;
    FEN_CALL(ShowEntityNumber);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(PlaySideSound);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Loads the alternative definition tables for mode words 1 and 2.
FEN_FUNC(LoadDefSetIfMode) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, ModeState(r) + kMsRunParamAC) - 1 > 1) FEN_RETURN_LR();
    FEN_TAIL(DefTablesLoadAlt);
}

// Unloads them again for the same mode words.
FEN_FUNC(UnloadDefSetIfMode) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, ModeState(r) + kMsRunParamAC) - 1 > 1) FEN_RETURN_LR();
    FEN_TAIL(DefTableUnloadAlt);
}
