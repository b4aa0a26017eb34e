// The tile grid: 56 x 32 tile records inside ModeState reached through the
// pointer table, the shared default tile outside the grid and its scratch
// copy, the grid-kind tests and tables, and the one-line ModeState fields of
// the grid.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kTilePtrDefaultPool = 0x0233615C;
constexpr u32 kLookupDefaultPool = 0x023361C8, kLookupScratchPool = 0x023361CC;
constexpr u32 kKindTableTargetPool = 0x02336220;
constexpr u32 kGlobalRecordPool = 0x0233645C;
constexpr u32 kClassTablePool = 0x02337E90, kGridKindTablePool = 0x02337EBC;
constexpr u32 kOnceFlagTargetPool = 0x0233838C;
constexpr u32 kForwardTargetPool = 0x023383B4, kForwardConstantPool = 0x023383B8;
constexpr u32 kGridKind112 = 112, kLastSpecialKind = 164;
} // namespace

// r0 x, r1 y: the tile, or the one default tile all callers share outside the grid.
FEN_FUNC(GetTilePtr) {
    FEN_CYCLES(8);
    if (!tiles::InGrid(r[0], r[1])) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, fen::Ld32(r, kTilePtrDefaultPool));
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, tiles::TileSlot(r, r[0], r[1]));
    FEN_RETURN_LR();
}

// r0 x, r1 y: the tile; outside the grid a fresh copy of the default tile in
// the scratch record, so that writes into it change no real tile.
FEN_FUNC(GridCellLookup) {
    FEN_CYCLES(8);
    if (!tiles::InGrid(r[0], r[1])) {
        FEN_CYCLES(14);
        r[2] = fen::Ld32(r, fen::Ld32(r, kLookupDefaultPool));
        r[0] = fen::Ld32(r, kLookupScratchPool);
        for (u32 i = 0; i < kTileBytes; i += 4) fen::St32(r, r[0] + i, fen::Ld32(r, r[2] + i));
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, tiles::TileSlot(r, r[0], r[1]));
    FEN_RETURN_LR();
}

// 1 for the grid kinds with a fixed layout (1..164).
FEN_FUNC(GridKindSpecial) {
    FEN_CYCLES(7);
    const u32 kind = fen::Ld8(r, ModeState(r) + kMsGridKind);
    r[0] = kind != 0 && kind <= kLastSpecialKind ? 1 : 0;
    FEN_RETURN_LR();
}

// A tail call of the routine in the pool word with r0 = the grid-kind table index.
FEN_FUNC(CallWithGridKindTable) {
    FEN_CYCLES(6);
    r[0] = fen::LdS16(r, ModeState(r) + kMsLayoutId);
    FEN_JUMP(fen::Ld32(r, kKindTableTargetPool));
}

// Points the pointer table at the tile array and clears the grid's fields
// before a layout is made.
FEN_FUNC(InitTileTable) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = ModeState(r);
    for (r[1] = 0; r[1] < kGridRows; r[1]++) {
        FEN_CYCLES(3);
        for (r[0] = 0; r[0] < kGridColumns; r[0]++) {
            FEN_CYCLES(6);
            fen::St32(r, r[4] + kMsTilePtrTable + r[1] * kTilePtrRowBytes + r[0] * 4,
                      r[4] + kMsTiles + r[1] * kTileRowBytes + r[0] * kTileBytes);
        }
    }
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kMsLayoutId, 0);
    fen::St16(r, r[4] + kMsLayoutId2, 0);
    fen::St8(r, r[4] + kMsByte12AA8, 0);
    FEN_CALL(ResetPositionSlots);
    FEN_CYCLES(6);
    r[4] = ModeState(r);
    fen::St32(r, r[4] + kMsContinuedFloor, 0);
    fen::St8(r, r[4] + kMsByte40C8, 0);
    fen::St8(r, r[4] + kMsByte12B24, 0);
    fen::St8(r, r[4] + kMsByte12B25, 0);
    FEN_POP_RETURN(kR4);
}

// Word +4 of the record in the pool word.
FEN_FUNC(GlobalRecordWord4) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kGlobalRecordPool) + 4);
    FEN_RETURN_LR();
}

// r0 the tile under an entity: 1 when the grid kind lets it stand there by
// terrain class. Kinds with a table byte allow only class 0; the others allow
// 0, 1 and 3, and class 2 where the kind's class byte is 1.
FEN_FUNC(TileTerrainCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask;
    FEN_CALL(GridKindTableByte);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = r[4] == 0 ? 1 : 0;
    } else if (r[4] != 2) {
        r[0] = 1;
    } else {
        FEN_CYCLES(5);
        const u32 index = fen::LdS16(r, ModeState(r) + kMsLayoutId);
        r[0] = fen::Ld8(r, fen::Ld32(r, kClassTablePool) + index) == 1 ? 1 : 0;
    }
    FEN_POP_RETURN(kR4);
}

// The byte of the current grid-kind table entry.
FEN_FUNC(GridKindTableByte) {
    FEN_CYCLES(7);
    const u32 index = fen::LdS16(r, ModeState(r) + kMsLayoutId);
    r[0] = fen::Ld8(r, fen::Ld32(r, kGridKindTablePool) + index * 12);
    FEN_RETURN_LR();
}

// A tail call of the routine in the pool word with the once-flag's address and 2.
FEN_FUNC(CallWithModeBytes12AFC) {
    FEN_CYCLES(6);
    r[0] = ModeState(r) + kMsByte12AFC;
    r[1] = 2;
    FEN_JUMP(fen::Ld32(r, kOnceFlagTargetPool));
}

FEN_FUNC(ModeByte12AFC) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsByte12AFC);
    FEN_RETURN_LR();
}

// A tail call of the routine in the pool word with r0 kept and r1 = the constant word.
FEN_FUNC(ForwardWithConstant) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kForwardConstantPool);
    FEN_JUMP(fen::Ld32(r, kForwardTargetPool));
}

FEN_FUNC(GetModeByte40C8) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsByte40C8);
    FEN_RETURN_LR();
}

FEN_FUNC(SetModeByte40C8) {
    FEN_CYCLES(5);
    fen::St8(r, ModeState(r) + kMsByte40C8, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(GridKindIs112) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind) == kGridKind112 ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 on the two grid kinds 112 and 113.
FEN_FUNC(GridStateCheck) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GridKindIs112);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    FEN_CALL(GridKindIs113);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

FEN_FUNC(GetModeWord40CC) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, ModeState(r) + kMsWord40CC);
    FEN_RETURN_LR();
}

FEN_FUNC(SetModeWord40CC) {
    FEN_CYCLES(5);
    fen::St32(r, ModeState(r) + kMsWord40CC, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(GetModeWord40D0) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, ModeState(r) + kMsContinuedFloor);
    FEN_RETURN_LR();
}

FEN_FUNC(SetModeWord40D0) {
    FEN_CYCLES(5);
    fen::St32(r, ModeState(r) + kMsContinuedFloor, r[0]);
    FEN_RETURN_LR();
}
