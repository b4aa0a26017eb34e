// The fixed-layout data file's record on the heap, the kinds a grid kind's
// fixed layout places, and three passes the set-up runs after a layout is
// made: the pending tile opened, the tiles' feature codes applied, and the
// mode byte +0x77E reset.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
// The global word that holds the LayoutDataFile record.
constexpr u32 kLayoutDataWordPool = 0x02344084;
constexpr u32 kLdfContent = 0x08, kLayoutDataFileBytes = 12;
constexpr u32 kCellMaskPool = 0x02344038, kCellIdTablePool = 0x0234403C, kExcludedIdPoolA = 0x02344040,
              kExcludedIdPoolB = 0x02344044, kPlainIdPool = 0x0234404C, kValueTablePool = 0x02344050;
constexpr u32 kFirstCellId = 16, kCellIdEntryBytes = 12, kCellDescriptor = 4, kCellRangeBelowMask = 0xE00;
constexpr u32 kDescId = 0, kDescValueIndex = 2, kDescSource = 3, kValueEntryBytes = 12;
constexpr u32 kKindEntryBytes = 8;
constexpr u32 kPendingEnablePool = 0x0233AF04, kPendingRecordPool = 0x0233AF08;
constexpr u32 kPendingX = 0x1C, kPendingY = 0x1E;
constexpr u32 kFirstAppliedCode = 16;
// ListFixedLayoutKinds' frame: the staging entry, the default value, the
// number of cells, the listed id of the cell at hand.
constexpr u32 kFrStaging = 0x00, kFrDefault = 0x08, kFrCells = 0x0C, kFrId = 0x10, kFrameBytes = 0x14;

u32 LayoutDataFile(u32* r) { return fen::Ld32(r, fen::Ld32(r, kLayoutDataWordPool)); }
} // namespace

// The pending tile the layout recorded: made a plain open tile, then the
// pending state reset.
FEN_FUNC(ApplyPendingTile) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    if (fen::Ld8(r, fen::Ld32(r, kPendingEnablePool)) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(6);
    const u32 record = fen::Ld32(r, kPendingRecordPool);
    r[4] = fen::LdS16(r, record + kPendingX);
    r[5] = fen::LdS16(r, record + kPendingY);
    if (r[4] != ~0u && r[5] != ~0u) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(GridCellLookup, 1);
        FEN_CYCLES(4);
        fen::St16(r, r[0] + kTrFlags, 0);
        fen::St16(r, r[0] + kTrDisplay, 0);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(GridCellLookup, 2);
        FEN_CYCLES(4);
        fen::St16(r, r[0] + kTrFlags, (fen::Ld16(r, r[0] + kTrFlags) & ~kTerrainClassMask) | kTerrainOpen);
    }
    FEN_CALL(ResetHiddenFeature);
    FEN_POP_RETURN(kR4 | kR5);
}

// Every tile whose stored feature code is 16 or more gets it applied again.
FEN_FUNC(FeatureCodeTilePass) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    for (r[5] = 0; r[5] < kGridRows; r[5]++)
        for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GridCellLookup);
            FEN_CYCLES(3);
            r[6] = fen::Ld8(r, r[0] + kTrFeatureCode);
            if (r[6] < kFirstAppliedCode) continue;
            FEN_CYCLES(5);
            fen::OutArg(r, 0, 0);
            r[1] = r[6];
            r[2] = r[4];
            r[3] = r[5];
            FEN_CALL(ApplyTileCode);
        }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 a list of 8-byte kind entries, r1 the entries it may take, r2 the grid
// kind, r3 the value for cells without one: the kinds the kind's fixed
// layout places, each once, added with their values; r0 = the entries added.
FEN_FUNC(ListFixedLayoutKinds) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    fen::St32(r, r[fen::SP] + kFrDefault, r[3]);
    if (r[6] == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CALL(LoadFixedLayoutFile);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, fen::Ld32(r, LayoutDataFile(r) + kLdfContent) + r[6] * 4);
    fen::St32(r, r[fen::SP] + kFrCells, fen::Ld16(r, r[0]) * fen::Ld16(r, r[0] + 2));
    FEN_CALL(DecodeRunLengthGrid);
    FEN_CYCLES(3);
    r[7] = r[0]; // the decoded cells
    r[8] = 0;    // entries added
    for (r[9] = 0; r[9] < fen::Ld32(r, r[fen::SP] + kFrCells) && static_cast<s32>(r[8]) < static_cast<s32>(r[5]);
         r[9]++) {
        FEN_CYCLES(8);
        const u32 mask = fen::Ld32(r, kCellMaskPool);
        const u32 cell = fen::Ld16(r, r[7] + r[9] * 2) & mask;
        if (static_cast<s32>(cell) < static_cast<s32>(kFirstCellId) ||
            static_cast<s32>(cell) > static_cast<s32>(mask - kCellRangeBelowMask))
            continue;
        FEN_CYCLES(8);
        r[10] = fen::Ld32(r, fen::Ld32(r, kCellIdTablePool) + fen::Sext16(cell - kFirstCellId) * kCellIdEntryBytes +
                                 kCellDescriptor);
        r[11] = fen::Ld16(r, r[10] + kDescId);
        if (r[11] == 0 || r[11] == fen::Ld32(r, kExcludedIdPoolA) || r[11] == fen::Ld32(r, kExcludedIdPoolB))
            continue;
        r[0] = r[11];
        FEN_CALL(MapSpawnKindId);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        fen::St32(r, r[fen::SP] + kFrId, r[0]);
        bool listed = false;
        for (u32 j = 0; j < r[8] && !listed; j++) {
            FEN_CYCLES(5);
            r[0] = r[4] + j * kKindEntryBytes;
            FEN_CALL(ListEntryIdGet);
            listed = r[0] == fen::Ld32(r, r[fen::SP] + kFrId);
        }
        if (listed) continue;
        FEN_CYCLES(5);
        const u32 source = fen::Ld8(r, r[10] + kDescSource);
        if (source == 1 || source == 4 || source == 5) {
            r[0] = ModeState(r) + kMsAreaId;
            if (source == 1)
                FEN_CALL(Def18HalfAtA);
            else if (source == 4)
                FEN_CALL(Def18HalfAt);
            else
                FEN_CALL(Def18HalfAtC);
        } else {
            FEN_CYCLES(6);
            const u32 valueIndex = fen::Ld8(r, r[10] + kDescValueIndex);
            if (valueIndex != 0 && r[11] != 0 && r[11] != fen::Ld32(r, kPlainIdPool))
                r[0] = fen::Ld16(r, fen::Ld32(r, kValueTablePool) + valueIndex * kValueEntryBytes);
            else
                r[0] = fen::Ld32(r, r[fen::SP] + kFrDefault);
        }
        FEN_CYCLES(4);
        r[1] = r[0];
        r[2] = fen::Ld32(r, r[fen::SP] + kFrId);
        r[0] = r[fen::SP] + kFrStaging;
        FEN_CALL(ListEntrySet);
        FEN_CYCLES(10);
        const u32 entry = r[4] + r[8] * kKindEntryBytes;
        for (u32 h = 0; h < kKindEntryBytes; h += 2)
            fen::St16(r, entry + h, fen::Ld16(r, r[fen::SP] + kFrStaging + h));
        r[8]++;
    }
    FEN_CYCLES(3);
    r[0] = r[7];
    FEN_CALL(MemFree);
    FEN_CALL(FreeFixedLayoutFile);
    r[0] = r[8];
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The record of the layout data file, on the heap and empty.
FEN_FUNC(LayoutDataAlloc) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kLayoutDataFileBytes;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kLayoutDataWordPool), r[4]);
    r[1] = kLayoutDataFileBytes;
    FEN_CALL(MemZero8);
    r[0] = r[4];
    FEN_CALL(FileBufferClear);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(LayoutDataFree) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = LayoutDataFile(r);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kLayoutDataWordPool), 0);
    FEN_POP_RETURN(0);
}

// Clears the byte +0x77E; on grid kind 112 the third list's entities are turned.
FEN_FUNC(ResetModeByte77E) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = ModeState(r) + kMsByte77E;
    r[1] = 1;
    FEN_CALL(MemZero8);
    FEN_CALL(GridKindIs112);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_CALL(TurnThirdListEntities);
    }
    FEN_POP_RETURN(0);
}
