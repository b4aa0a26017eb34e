// The layer-animation work block and its resource table: 16 slots into which
// pack entries are loaded once and shared by reference count.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
} // namespace

// Creates the work block, records it in the anchor and sets its table up.
FEN_FUNC(LayerAnimCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x020639B0);
    r[0] = fen::Ld32(r, 0x020639AC);
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, r[4], r[0]);
    r[1] = fen::Ld32(r, 0x020639AC);
    FEN_CALL_NTH(MemZero8, 1);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, r[4]) + kWorkOrderFlag, 0);
    r[0] = fen::Ld32(r, r[4]) + kWorkTable;
    FEN_CALL(LayerAnimTableInitA);
    r[0] = fen::Ld32(r, r[4]) + kWorkTable;
    FEN_CALL(LayerAnimTableInitB);
    FEN_POP_RETURN(kR4);
}

// Sets layer entry s (r3) from a, b, c.
FEN_FUNC(LayerAnimScreenInit) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, fen::Ld32(r, 0x020639E4));
    r[3] = r[12] + r[3] * kLayerEntrySize;
    r[12] = r[0];
    r[0] = r[3];
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[12];
    FEN_TAIL(LayerAnimScreenSet);
}

// Frees the work block, leaving the slots' data allocated; nothing without one.
FEN_FUNC(LayerAnimRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x02063E1C);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Ld32(r, r[4]) + kWorkTable;
    FEN_CALL(LayerAnimTableClear);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Loads a pack entry into the work block's table (or shares it); its slot id.
FEN_FUNC(LayerAnimResLoad) {
    FEN_CYCLES(6);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02063FF0)) + kWorkTable;
    FEN_TAIL(LayerAnimTableFindOrLoad);
}

// The address of a slot's data word in the work block's table.
FEN_FUNC(LayerAnimSlotData) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x020640B8)) + kWorkTable + fen::Sext16(r[0]) * kSlotSize + kSlotData;
    FEN_RETURN_LR();
}

// Sets a tile-map layer entry: block destination, map object, palette buffer A.
FEN_FUNC(LayerAnimScreenSet) {
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kScreenBlocks, r[1]);
    fen::St32(r, r[0] + kScreenMap, r[2]);
    fen::St32(r, r[0] + kScreenPaletteB, 0);
    fen::St32(r, r[0] + kScreenPaletteA, r[3]);
    FEN_RETURN_LR();
}

// Frees a slot's data (unless kept) and zeroes the slot, whatever its count.
FEN_FUNC(LayerAnimSlotRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + fen::Sext16(r[1]) * kSlotSize;
    if (fen::Ld8(r, r[4] + kSlotKeep) == 0) {
        if (fen::Ld32(r, r[4] + kSlotData) == 0) FEN_POP_RETURN(kR4);
        r[0] = fen::Ld32(r, r[4] + kSlotData);
        FEN_CALL(MemFree);
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[4] + kSlotState) == kSlotLoaded) {
            r[0] = fen::Ld32(r, 0x020649EC);
            r[1] = fen::Ld32(r, r[4] + kSlotPack);
            r[2] = fen::Ld32(r, r[4] + kSlotEntry);
            FEN_CALL_NTH(DebugFormat256, 1);
        } else {
            r[0] = fen::Ld32(r, 0x020649F0);
            r[1] = r[4];
            FEN_CALL_NTH(DebugFormat256, 2);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kSlotSize;
    FEN_CALL(MemZero8);
    FEN_POP_RETURN(kR4);
}

// A free slot from the rover on, wrapping to slot 1; -1 when all are loaded.
FEN_FUNC(LayerAnimTableFreeSlot) {
    FEN_CYCLES(6);
    r[1] = fen::LdS16(r, r[0] + kTableCount);
    r[2] = fen::LdS16(r, r[0] + kTableRover);
    for (r[3] = 1; static_cast<s32>(r[3]) < static_cast<s32>(r[1]);
         r[3] = fen::Sext16(r[3] + 1), r[2] = fen::Sext16(r[2] + 1)) {
        FEN_CYCLES(7);
        if (static_cast<s32>(r[2]) >= static_cast<s32>(r[1])) r[2] = 1;
        if (fen::Ld32(r, r[0] + r[2] * kSlotSize + kSlotData) == 0) {
            r[12] = fen::Sext16(r[2] + 1);
            if (static_cast<s32>(r[12]) >= static_cast<s32>(fen::LdS16(r, r[0] + kTableCount))) r[12] = 1;
            fen::St16(r, r[0] + kTableRover, r[12]);
            r[0] = r[2];
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = kNone;
    FEN_RETURN_LR();
}

// Opens a slot's data through the container opener: the content of a
// container (flag 0) or the data itself (flag 1).
FEN_FUNC(LayerAnimSlotOpenData) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[1];
    r[1] = fen::Ld32(r, r[0] + kSlotData);
    r[0] = r[fen::SP];
    FEN_CALL(Res56OpenVeneer);
    FEN_CYCLES(5);
    fen::St8(r, r[4], r[0] == 0 ? 1 : 0);
    r[0] = fen::Ld32(r, r[fen::SP]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Zeroes the table's leading bytes (count from the pool), rover 1, init byte 1.
FEN_FUNC(LayerAnimTableInitA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, 0x02064AD8);
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kTableRover, 1);
    fen::St8(r, r[4] + kTableInit, 1);
    FEN_POP_RETURN(kR4);
}

// Zeroes the 16 slots and sets the count to 16.
FEN_FUNC(LayerAnimTableInitB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = kSlotCount * kSlotSize;
    FEN_CALL(MemZero8);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kTableCount, kSlotCount);
    FEN_POP_RETURN(kR4);
}

// Count 0: no slot is searched any more.
FEN_FUNC(LayerAnimTableClear) {
    FEN_CYCLES(3);
    fen::St16(r, r[0] + kTableCount, 0);
    FEN_RETURN_LR();
}

// The slot holding (pack, entry) with one more reference, or a free slot
// loaded with it. With every slot loaded it loads nothing and returns -1.
FEN_FUNC(LayerAnimTableFindOrLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[1] = fen::LdS16(r, r[4] + kTableCount);
    for (r[0] = 1; static_cast<s32>(r[0]) < static_cast<s32>(r[1]); r[0]++) {
        FEN_CYCLES(8);
        r[2] = r[4] + r[0] * kSlotSize;
        if (fen::Ld8(r, r[2] + kSlotState) == kSlotLoaded && fen::Ld32(r, r[2] + kSlotPack) == r[5] &&
            fen::Ld32(r, r[2] + kSlotEntry) == r[6]) {
            fen::St16(r, r[2] + kSlotRefs, fen::Ld16(r, r[2] + kSlotRefs) + 1);
            goto done;
        }
    }
    r[0] = r[4];
    FEN_CALL(LayerAnimTableFreeSlot);
    FEN_CYCLES(6);
    // A sixteenth resource: the game would write slot -1 over the quad layer.
    if (r[0] == kNone) goto done;
    r[8] = r[0];
    r[4] = r[4] + r[8] * kSlotSize;
    fen::St8(r, r[4] + kSlotState, kSlotLoaded);
    fen::St32(r, r[4] + kSlotPack, r[5]);
    fen::St32(r, r[4] + kSlotEntry, r[6]);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[4] + kSlotData;
    r[3] = r[7];
    FEN_CALL(PackLoadEntry);
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kSlotRefs, fen::Ld16(r, r[4] + kSlotRefs) + 1);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(LayerAnimSlotOpenData);
    FEN_CYCLES(5);
    if (fen::Ld8(r, r[fen::SP]) == 0) {
        fen::St32(r, r[4] + kSlotSheet, r[0]);
        fen::St32(r, r[4] + kSlotPlain, 0);
    } else {
        fen::St32(r, r[4] + kSlotSheet, 0);
        fen::St32(r, r[4] + kSlotPlain, r[0]);
    }
    r[0] = r[8];
done:
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
