// The grid view as map cells: every tile is 3 x 3 cells of 8 pixels whose
// values come from the cell blocks in ModeState (by shape, by what lies on
// the tile, by special flags); the whole view, one column or one row as the
// view scrolls, and the highlight layer from a line of six tiles and the
// leader's sight. The three view routines are reached through the widescreen
// hooks at their addresses, which run these bodies.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kDiagnosticTextPool = 0x02336F48;
// Per routine: the ModeState pointer word, the view x and y offsets, and
// the two cell tables (sub-position and tile coordinate by cell + 30).
struct ViewPools {
    u32 modeState, viewX, viewY, subTable, tileTable;
};
constexpr ViewPools kViewPools{0x02337108, 0x0233710C, 0x02337118, 0x02337110, 0x02337114};
constexpr ViewPools kColumnPools{0x02337294, 0x02337298, 0, 0x0233729C, 0x023372A0};
constexpr ViewPools kRowPools{0x02337418, 0x0233741C, 0, 0x02337420, 0x02337424};
constexpr ViewPools kHighlightPools{0x02337780, 0x02337784, 0x02337794, 0x0233778C, 0x02337790};
constexpr u32 kHighlightStepsPool = 0x02337788, kHighlightBlockCPool = 0x02337798, kClearModeStatePool = 0x02337818;

constexpr u32 kCellTableBias = 30, kSubCells = 3;
constexpr u32 kViewColumns = 33, kViewRows = 27, kHighlightRows = 25, kLineTiles = 6;
constexpr u32 kColumnMask = 63, kRowMask = 31, kClearedSide = 32;
constexpr u32 kViewLayerColumn = 1, kHighlightLayerColumn = 0;
constexpr u32 kFlagDiagnostic = 0x200, kFlagSpecialCells = kTerrainSpecial12 | kTerrainSpecial13,
              kFlagSpecialCell5 = 0x20, kDisplaySpecialCell = 0x04;
constexpr u32 kBlockIndexField = 0x14; // s16 at the cell base: the block of kind-5 objects and marked tiles

// Frame of the column and row loops (from SP): the sub-column, the tile x,
// the sub-row, the tile y, the cell column, the cell row, the value pointer,
// the three switches.
constexpr u32 kFrSc = 0x00, kFrTx = 0x04, kFrSr = 0x08, kFrTy = 0x0C, kFrCol = 0x10, kFrRow = 0x14, kFrP = 0x18,
              kFrShown = 0x1C, kFrPlain = 0x20, kFrK112 = 0x24, kFrViewX = 0x28, kFrViewY = 0x2C;
// The highlight keeps its arguments in the switch slots, which it does not use.
constexpr u32 kFrOrigin = kFrShown, kFrDirection = kFrPlain, kFrMark = kFrK112;
constexpr u32 kFrameBytes = 0x30;
// The highlight's frame: the view frame, the line of six pairs, the pair the tests get.
constexpr u32 kFrLine = kFrameBytes, kFrTestPos = kFrLine + 4 * 6, kHighlightFrameBytes = 0x50;

u32 Fr(u32* r, u32 field) { return fen::Ld32(r, r[fen::SP] + field); }
void SetFr(u32* r, u32 field, u32 v) { fen::St32(r, r[fen::SP] + field, v); }

// Sub-position and tile coordinate of cell c from the routine's two tables.
u32 CellSub(u32* r, const ViewPools& p, u32 c) {
    return fen::LdS16(r, fen::Ld32(r, p.subTable) + (c + kCellTableBias) * 2);
}
u32 CellTile(u32* r, const ViewPools& p, u32 c) {
    return fen::LdS16(r, fen::Ld32(r, p.tileTable) + (c + kCellTableBias) * 2);
}

// p = TileCellValuePtr(ModeState + 0x40C4, tx, ty, cell; the three switches).
fen::Flow CellValuePtr(fen::Frame& f, u32* r, u32 cell, u32 nth) {
    FEN_CYCLES(10);
    r[fen::SP] -= 16;
    fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + 16 + kFrShown));
    fen::OutArg(r, 1, fen::Ld32(r, r[fen::SP] + 16 + kFrPlain));
    fen::OutArg(r, 2, fen::Ld32(r, r[fen::SP] + 16 + kFrK112));
    r[0] = r[4] + kMsCellBase;
    r[1] = fen::Ld32(r, r[fen::SP] + 16 + kFrTx);
    r[2] = fen::Ld32(r, r[fen::SP] + 16 + kFrTy);
    r[3] = cell;
    FEN_CALL_NTH(TileCellValuePtr, nth);
    r[fen::SP] += 16;
    SetFr(r, kFrP, r[0]);
    return fen::Flow::Next;
}

// Grid48CellPut(col & 63, row & 31, value, layer column; stack 0).
fen::Flow PutCell(fen::Frame& f, u32* r, u32 col, u32 row, u32 value, u32 layer) {
    FEN_CYCLES(7);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    r[0] = col & kColumnMask;
    r[1] = row & kRowMask;
    r[2] = value;
    r[3] = layer;
    FEN_CALL(DisplayLayerPutCell);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// The three switches the cell choice takes: shown, plain, kind 112.
fen::Flow ReadSwitches(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    SetFr(r, kFrShown, fen::Ld8(r, r[4] + kMsHiddenDrawn));
    SetFr(r, kFrPlain, fen::Ld8(r, r[4] + kMsRestoreByte1A245));
    FEN_CALL(GridKindIs112);
    SetFr(r, kFrK112, r[0]);
    return fen::Flow::Next;
}

// The column sub-position and tile of cell column `col`.
void StartColumn(u32* r, const ViewPools& p, u32 col) {
    SetFr(r, kFrCol, col);
    SetFr(r, kFrSc, CellSub(r, p, col));
    SetFr(r, kFrTx, CellTile(r, p, col));
}

// Moves on to the next cell column.
void NextColumn(u32* r) {
    SetFr(r, kFrCol, Fr(r, kFrCol) + 1);
    if (Fr(r, kFrSc) == 2) {
        SetFr(r, kFrTx, Fr(r, kFrTx) + 1);
        SetFr(r, kFrSc, 0);
    } else {
        SetFr(r, kFrSc, Fr(r, kFrSc) + 1);
    }
}

// One column of 27 view cells from cell row `row` down.
fen::Flow ViewColumn(fen::Frame& f, u32* r, const ViewPools& p, u32 row, u32 nth) {
    FEN_CYCLES(8);
    SetFr(r, kFrRow, row);
    SetFr(r, kFrSr, CellSub(r, p, row));
    SetFr(r, kFrTy, CellTile(r, p, row));
    FEN_DO(CellValuePtr(f, r, Fr(r, kFrSr) * kSubCells + Fr(r, kFrSc), nth));
    for (u32 k = 0; k < kViewRows; k++) {
        FEN_DO(PutCell(f, r, Fr(r, kFrCol), Fr(r, kFrRow), fen::Ld16(r, Fr(r, kFrP)), kViewLayerColumn));
        FEN_CYCLES(8);
        SetFr(r, kFrP, Fr(r, kFrP) + kSubCells * 2);
        SetFr(r, kFrRow, Fr(r, kFrRow) + 1);
        if (Fr(r, kFrSr) == 2) {
            SetFr(r, kFrTy, Fr(r, kFrTy) + 1);
            SetFr(r, kFrSr, 0);
            FEN_DO(CellValuePtr(f, r, Fr(r, kFrSc), nth + 1));
        } else {
            SetFr(r, kFrSr, Fr(r, kFrSr) + 1);
        }
    }
    return fen::Flow::Next;
}

// The view routines' frame and ModeState in r4.
void EnterView(u32* r, const ViewPools& p) {
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = fen::Ld32(r, fen::Ld32(r, p.modeState));
}

fen::Flow MarkViewLayer(fen::Frame& f, u32* r, u32 layer) {
    FEN_CYCLES(3);
    r[0] = layer;
    r[1] = 0;
    FEN_CALL(DisplayLayerMarkDirty);
    return fen::Flow::Next;
}

// The highlight block of tile (tx, ty) of the frame, into r0.
fen::Flow HighlightBlock(fen::Frame& f, u32* r, u32 nthNeighbourTileTestA, u32 nthEntityCanSeeTile,
                         u32 nthGlobalByte3Get) {
    FEN_CYCLES(10);
    // r5 the leader, r6 the origin-only flag, r7 the line (six s16 pairs) on
    // the stack, r8 the position pair handed to the tests.
    const u32 tx = fen::Sext16(Fr(r, kFrTx)), ty = fen::Sext16(Fr(r, kFrTy));
    fen::St16(r, r[8], tx);
    fen::St16(r, r[8] + 2, ty);
    const u32 blockA = r[4] + kMsHighlightA, blockB = r[4] + kMsHighlightB;
    if (r[6] != 0) {
        r[0] = tx == fen::LdS16(r, r[7]) && ty == fen::LdS16(r, r[7] + 2) ? blockB : blockA;
        return fen::Flow::Next;
    }
    r[0] = r[5];
    r[1] = r[8];
    FEN_CALL_NTH(NeighbourTileTestA, nthNeighbourTileTestA);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4] + kMsHighlightA;
        return fen::Flow::Next;
    }
    r[0] = r[5];
    r[1] = r[8];
    FEN_CALL_NTH(EntityCanSeeTile, nthEntityCanSeeTile);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4] + kMsHighlightA;
        return fen::Flow::Next;
    }
    for (u32 k = 0; k < kLineTiles; k++) {
        FEN_CYCLES(6);
        if (tx == fen::LdS16(r, r[7] + 4 * k) && ty == fen::LdS16(r, r[7] + 4 * k + 2)) {
            r[0] = r[4] + kMsHighlightB;
            return fen::Flow::Next;
        }
    }
    FEN_CALL_NTH(GlobalByte3Get, nthGlobalByte3Get);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? r[4] + fen::Ld32(r, kHighlightBlockCPool) : r[4] + kMsHighlightA;
    return fen::Flow::Next;
}
} // namespace

// r0 the cell base (ModeState + 0x40C4), r1 tile x, r2 tile y, r3 the cell
// 0..8; stacked: the shown switch, the plain switch, the kind-112 flag. The
// address of the cell's map value: the special blocks of flags bits 12/13
// and 5, then (unless plain) display bit 2, a shown kind-2 or kind-5 object
// and a marked tile without object, else the tile's shape block.
FEN_FUNC(TileCellValuePtr) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[3];
    r[0] = r[1];
    r[1] = r[2];
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[7] = fen::Ld16(r, r[6] + kTrFlags);
    if ((r[7] & kFlagDiagnostic) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kDiagnosticTextPool);
        FEN_CALL(DebugFormat256);
    }
    FEN_CYCLES(6);
    const u32 shown = fen::InArg<u8>(r, f, 0), plain = fen::InArg<u8>(r, f, 1), k112 = fen::InArg<u8>(r, f, 2);
    const u32 shapeBlock = kCellShapeBlocks + fen::Ld16(r, r[6] + kTrShape) * kCellBlockBytes;
    const u32 indexedBlock = kCellEntityBlocks + fen::LdS16(r, r[4] + kBlockIndexField) * kCellBlockBytes;
    u32 offset = shapeBlock;
    if ((r[7] & kFlagSpecialCells) != 0) {
        offset = kCellFlag12Block;
    } else if ((r[7] & kFlagSpecialCell5) != 0) {
        offset = kCellFlag5Block;
    } else if (plain != 0) {
        offset = shapeBlock;
    } else if ((fen::Ld16(r, r[6] + kTrDisplay) & kDisplaySpecialCell) != 0) {
        offset = kCellDisplay2Block;
    } else if (const u32 object = fen::Ld32(r, r[6] + kTrObject); object != 0) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, object + kEntActive) != 0 || shown != 0) {
            const u32 kind = fen::Ld32(r, object + kEntKind);
            if (kind == kKindObject2)
                offset = kCellEntityBlocks + fen::Ld8(r, fen::Ld32(r, object + kEntData)) * kCellBlockBytes;
            else if (kind == kKindSpecial)
                offset = indexedBlock;
        }
    } else if (k112 == 0 && (r[7] & kFlagDiagnostic) != 0) {
        offset = indexedBlock;
    }
    FEN_CYCLES(3);
    r[0] = r[4] + offset + r[5] * 2;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The whole view: 33 columns of 27 cells, from one cell row above the view.
FEN_FUNC_UNREGISTERED(DrawGridView) {
    FEN_CYCLES(8);
    EnterView(r, kViewPools);
    FEN_DO(ReadSwitches(f, r));
    FEN_CYCLES(8);
    StartColumn(r, kViewPools, fen::Asr(fen::LdS16(r, r[4] + fen::Ld32(r, kViewPools.viewX)), 3));
    for (u32 c = 0; c < kViewColumns; c++) {
        FEN_CYCLES(5);
        FEN_DO(
            ViewColumn(f, r, kViewPools, fen::Asr(fen::LdS16(r, r[4] + fen::Ld32(r, kViewPools.viewY)), 3) - 1, 1));
        NextColumn(r);
    }
    FEN_DO(MarkViewLayer(f, r, kViewLayerColumn));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4);
}

// r0 x, r1 y within the view (pixels): the one column of 27 cells there.
FEN_FUNC_UNREGISTERED(DrawGridViewColumn) {
    FEN_CYCLES(8);
    r[2] = r[0];
    r[3] = r[1];
    EnterView(r, kColumnPools);
    SetFr(r, kFrViewX, r[2]);
    SetFr(r, kFrViewY, r[3]);
    FEN_DO(ReadSwitches(f, r));
    FEN_CYCLES(10);
    const u32 viewX = r[4] + fen::Ld32(r, kColumnPools.viewX);
    StartColumn(r, kColumnPools, fen::Asr(fen::LdS16(r, viewX) + Fr(r, kFrViewX), 3));
    FEN_DO(ViewColumn(f, r, kColumnPools, fen::Asr(fen::LdS16(r, viewX + 2) + Fr(r, kFrViewY), 3) - 1, 1));
    FEN_DO(MarkViewLayer(f, r, kViewLayerColumn));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4);
}

// r0 x, r1 y within the view (pixels): the one row of 33 cells there.
FEN_FUNC_UNREGISTERED(DrawGridViewRow) {
    FEN_CYCLES(8);
    r[2] = r[0];
    r[3] = r[1];
    EnterView(r, kRowPools);
    SetFr(r, kFrViewX, r[2]);
    SetFr(r, kFrViewY, r[3]);
    FEN_DO(ReadSwitches(f, r));
    FEN_CYCLES(12);
    const u32 viewX = r[4] + fen::Ld32(r, kRowPools.viewX);
    StartColumn(r, kRowPools, fen::Asr(fen::LdS16(r, viewX) + Fr(r, kFrViewX), 3));
    const u32 row = fen::Asr(fen::LdS16(r, viewX + 2) + Fr(r, kFrViewY), 3);
    SetFr(r, kFrRow, row);
    SetFr(r, kFrSr, CellSub(r, kRowPools, row));
    SetFr(r, kFrTy, CellTile(r, kRowPools, row));
    FEN_DO(CellValuePtr(f, r, Fr(r, kFrSr) * kSubCells + Fr(r, kFrSc), 1));
    for (u32 k = 0; k < kViewColumns; k++) {
        FEN_DO(PutCell(f, r, Fr(r, kFrCol), Fr(r, kFrRow), fen::Ld16(r, Fr(r, kFrP)), kViewLayerColumn));
        FEN_CYCLES(8);
        SetFr(r, kFrP, Fr(r, kFrP) + 2);
        SetFr(r, kFrCol, Fr(r, kFrCol) + 1);
        if (Fr(r, kFrSc) == 2) {
            SetFr(r, kFrTx, Fr(r, kFrTx) + 1);
            SetFr(r, kFrSc, 0);
            FEN_DO(CellValuePtr(f, r, Fr(r, kFrSr) * kSubCells, 2));
        } else {
            SetFr(r, kFrSc, Fr(r, kFrSc) + 1);
        }
    }
    FEN_DO(MarkViewLayer(f, r, kViewLayerColumn));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4);
}

// r0 the origin (s16 x, y), r1 a direction, r2 origin only, r3 the mark
// byte: the highlight layer over the view, block B on the line of six tiles
// from the origin (or on the origin alone), A where the leader cannot see
// or step, C on the rest when the global byte asks for it.
FEN_FUNC(DrawLineHighlight) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kHighlightFrameBytes;
    r[4] = fen::Ld32(r, fen::Ld32(r, kHighlightPools.modeState));
    r[6] = r[2];
    r[7] = r[fen::SP] + kFrLine;
    r[8] = r[fen::SP] + kFrTestPos;
    SetFr(r, kFrOrigin, r[0]);
    SetFr(r, kFrDirection, r[1]);
    SetFr(r, kFrMark, r[3]);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(14);
    r[5] = r[0];
    fen::St8(r, r[4] + kMsMarkersShown, Fr(r, kFrMark));
    const u32 step = fen::Ld32(r, kHighlightStepsPool) + Fr(r, kFrDirection) * 4;
    const u32 dx = fen::LdS16(r, step), dy = fen::LdS16(r, step + 2);
    const u32 x0 = fen::LdS16(r, Fr(r, kFrOrigin)), y0 = fen::LdS16(r, Fr(r, kFrOrigin) + 2);
    for (u32 k = 0; k < kLineTiles; k++) {
        fen::St16(r, r[7] + 4 * k, x0 + k * dx);
        fen::St16(r, r[7] + 4 * k + 2, y0 + k * dy);
    }
    StartColumn(r, kHighlightPools, fen::Asr(fen::LdS16(r, r[4] + fen::Ld32(r, kHighlightPools.viewX)), 3));
    for (u32 c = 0; c < kViewColumns; c++) {
        FEN_CYCLES(8);
        const u32 row = fen::Asr(fen::LdS16(r, r[4] + fen::Ld32(r, kHighlightPools.viewY)), 3);
        SetFr(r, kFrRow, row);
        SetFr(r, kFrSr, CellSub(r, kHighlightPools, row));
        SetFr(r, kFrTy, CellTile(r, kHighlightPools, row));
        FEN_DO(HighlightBlock(f, r, 1, 1, 1));
        SetFr(r, kFrP, r[0] + (Fr(r, kFrSr) * kSubCells + Fr(r, kFrSc)) * 2);
        for (u32 k = 0; k < kHighlightRows; k++) {
            FEN_DO(PutCell(f, r, Fr(r, kFrCol), Fr(r, kFrRow), fen::Ld16(r, Fr(r, kFrP)), kHighlightLayerColumn));
            FEN_CYCLES(8);
            SetFr(r, kFrP, Fr(r, kFrP) + kSubCells * 2);
            SetFr(r, kFrRow, Fr(r, kFrRow) + 1);
            SetFr(r, kFrSr, Fr(r, kFrSr) + 1);
            if (Fr(r, kFrSr) == kSubCells) {
                SetFr(r, kFrTy, Fr(r, kFrTy) + 1);
                SetFr(r, kFrSr, 0);
                FEN_DO(HighlightBlock(f, r, 2, 2, 2));
                SetFr(r, kFrP, r[0] + Fr(r, kFrSc) * 2);
            }
        }
        NextColumn(r);
    }
    FEN_DO(MarkViewLayer(f, r, kHighlightLayerColumn));
    r[fen::SP] += kHighlightFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The highlight layer's first 32 x 32 cells emptied and the mark cleared.
FEN_FUNC(ClearHighlightLayer) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[5] = 0; r[5] < kClearedSide; r[5]++)
        for (r[4] = 0; r[4] < kClearedSide; r[4]++) FEN_DO(PutCell(f, r, r[4], r[5], 0, kHighlightLayerColumn));
    FEN_DO(MarkViewLayer(f, r, kHighlightLayerColumn));
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, fen::Ld32(r, kClearModeStatePool)) + kMsMarkersShown, 0);
    FEN_POP_RETURN(kR4 | kR5);
}
