// The grid view's background layers on the two screens: single map cells,
// the view area blanked, a layer's map committed, and the sixteen palette
// entries of a colour set loaded into a layer's palette buffer.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
// GridLayerSet, behind a global pointer: one 12-byte entry per layer from
// +0x20, the tile-map object at +4 and the palette buffer at +8 of it.
constexpr u32 kPutCellSetPool = 0x02339F60, kCommitSetPool = 0x02339F80, kCommitRoutinePool = 0x02339F84,
              kPaletteSetPool = 0x0233A620;
constexpr u32 kLsMap = 0x24, kLsPalette = 0x28, kLsEntryBytes = 12;
constexpr u32 kSharedColoursPool = 0x0233A5E4, kSetColoursPool = 0x0233A5E0, kVeneerTargetPool = 0x0233A62C;
constexpr u32 kBlankCell = 0x1000, kViewColumns = 28, kViewRows = 16, kBottomLastRow = 21;
constexpr u32 kFirstPaletteSlot = 256, kPaletteEntries = 16, kSetColourEntry = 7, kColourBytes = 4;

u32 LayerSet(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

// Cells 1..28 of rows first..last of layer r5 blanked.
fen::Flow BlankRows(fen::Frame& f, u32* r, u32 first, u32 last, u32 nth) {
    for (r[6] = first; r[6] <= last; r[6]++)
        for (r[4] = 1; r[4] <= kViewColumns; r[4]++) {
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = r[6];
            r[2] = kBlankCell;
            r[3] = r[5];
            FEN_CALL_NTH(GridLayerPutCell, nth);
        }
    return fen::Flow::Next;
}
} // namespace

// r0 x, r1 y, r2 cell, r3 layer: the cell written into the layer's map.
FEN_FUNC(GridLayerPutCell) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::St32(r, r[fen::SP] + 0, r[0]);
    fen::St32(r, r[fen::SP] + 4, r[1]);
    r[0] = fen::Ld32(r, LayerSet(r, kPutCellSetPool) + kLsMap + r[3] * kLsEntryBytes);
    r[1] = r[fen::SP];
    FEN_CALL(BgMapPutCell);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// r0 layer: its map handed on to the commit routine of the pool word.
FEN_FUNC(GridLayerCommit) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, LayerSet(r, kCommitSetPool) + kLsMap + r[0] * kLsEntryBytes);
    FEN_JUMP(fen::Ld32(r, kCommitRoutinePool));
}

// r0 keep-bottom flag, r1 layer: the 28 x 16 view cells blanked, the five
// rows below them too unless kept, then the map committed.
FEN_FUNC(GridLayerClearView) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[5] = r[1];
    FEN_DO(BlankRows(f, r, 1, kViewRows, 1));
    FEN_CYCLES(2);
    if (r[7] == 0) FEN_DO(BlankRows(f, r, kViewRows + 1, kBottomLastRow, 2));
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(GridLayerCommit);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 colour set k, r1 layer: palette slots 256..271 from the shared colour
// set, slot 263 of layer 0 from the set's own entry.
FEN_FUNC(GridLayerLoadPalettes) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    for (r[4] = 0; r[4] < kPaletteEntries; r[4]++) {
        FEN_CYCLES(10);
        if (r[4] == kSetColourEntry && r[6] == 0) {
            r[0] = fen::Ld32(r, kSetColoursPool) + r[5] * kColourBytes;
        } else {
            const u32 record = fen::Ld32(r, fen::Ld32(r, kSharedColoursPool) + 8);
            r[0] = fen::Ld32(r, record + 4) + r[4] * kColourBytes;
        }
        r[1] = kFirstPaletteSlot + r[4];
        r[2] = r[6];
        FEN_CALL(GridLayerSetPaletteEntry);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 source entry, r1 slot, r2 layer: the entry stored in the layer's
// palette buffer, which is marked for upload.
FEN_FUNC(GridLayerSetPaletteEntry) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, LayerSet(r, kPaletteSetPool) + kLsPalette + r[2] * kLsEntryBytes);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(FadeVeneerB);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(PaletteBufSetDirty);
    FEN_POP_RETURN(kR4);
}

// A jump to the routine of the pool word, every register as it came.
FEN_FUNC(LayerRoutineVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kVeneerTargetPool));
}
