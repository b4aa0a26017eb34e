// Metatile grids: the run-coded grids of a map file, each row coded against
// the row above, and the swap of a loaded layer's map file for another map's.
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
constexpr u32 kPathFormatPool = 0x022EDE5C, kFileKindPool = 0x022EDE60, kCellMaskPool = 0x022EE5E0;
constexpr u32 kPathSize = 128, kRecordSize = 112, kRecordMapName = 20;
// Map file header bytes copied into the layer (+0x1E0..+0x1E8), and where the grids start.
constexpr u32 kHeaderWidth = 0, kHeaderHeight = 1, kHeaderColumns = 4, kHeaderRows = 5, kHeaderByte6 = 6,
              kHeaderByte8 = 8, kHeaderByte10 = 10, kHeaderSize = 12;
constexpr u32 kLayerHeaderByte6 = 0x1E4, kLayerHeaderByte8 = 0x1E6, kLayerHeaderByte10 = 0x1E8,
              kLayerAfterLoadData = 0x1F0, kLayerDesc = 0x2BC, kLayerAfterLoad = 0x2D4, kLayerAttrRows = 0x2CE,
              kLayerRedrawn = 0x2BA, kLayerFxHold = 0x1C0;
// Description copy fields the decoder reads, and the header copy's.
constexpr u32 kDescPlanes = 4, kDescGridRows = 0x14, kCopyColumns = 2, kCopyRows = 3;
constexpr u32 kRowCells = 64, kRowBytes = 128, kCellShift = 12;
constexpr u32 kRunRepeat = 0x80, kRunGroups = 0xC0;
} // namespace

// Replaces a loaded layer's grids with those of another map's file, keeping
// its palette, tiles and metatiles, and redraws the layer.
FEN_FUNC(MapLayerReplaceMap) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kPathSize + kRecordSize;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[4] + kLayerMapFile;
    FEN_CALL_NTH(FileBufferIsEmpty, 1);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4] + kLayerMapFile;
        FEN_CALL_NTH(FileBufferFree, 1);
    }
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kLayerMapId, r[5]);
    r[0] = r[fen::SP] + kPathSize;
    r[1] = r[5];
    FEN_CALL(MapDescLoad);
    FEN_CYCLES(6);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kPathFormatPool);
    r[2] = r[fen::SP] + kPathSize + kRecordMapName;
    FEN_CALL(StrPrintFormat);
    FEN_CYCLES(5);
    r[0] = r[4] + kLayerMapFile;
    r[1] = r[fen::SP];
    r[2] = fen::Ld32(r, kFileKindPool);
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(20);
    r[0] = fen::Ld32(r, r[4] + kLayerMapFile);
    fen::St8(r, r[4] + kLayerWidth, fen::Ld8(r, r[0] + kHeaderWidth));
    fen::St8(r, r[4] + kLayerHeight, fen::Ld8(r, r[0] + kHeaderHeight));
    fen::St8(r, r[4] + kLayerGridColumns, fen::Ld8(r, r[0] + kHeaderColumns));
    fen::St8(r, r[4] + kLayerGridRows, fen::Ld8(r, r[0] + kHeaderRows));
    fen::St16(r, r[4] + kLayerHeaderByte6, fen::Ld8(r, r[0] + kHeaderByte6));
    fen::St16(r, r[4] + kLayerHeaderByte8, fen::Ld8(r, r[0] + kHeaderByte8));
    fen::St16(r, r[4] + kLayerHeaderByte10, fen::Ld8(r, r[0] + kHeaderByte10));
    r[1] = r[0] + kHeaderSize;
    r[0] = r[4] + kLayerGrids;
    r[2] = r[4] + kLayerDesc;
    r[3] = r[4] + kLayerWidth;
    FEN_CALL(MapGridDecode);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kLayerAfterLoadData, r[0]);
    if (fen::Ld32(r, r[4] + kLayerAttr) != 0) {
        FEN_CYCLES(7);
        r[1] = r[0];
        r[0] = fen::Ld32(r, r[4] + kLayerAttr);
        r[2] = r[4] + kLayerWidth;
        r[3] = fen::LdS16(r, r[4] + kLayerAttrRows);
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kLayerAfterLoad), 1);
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = static_cast<s32>(fen::LdS16(r, r[4] + kLayerPlaneCount)) > 0 ? 1 : 0;
    FEN_CALL(MapLayerSetViewMode);
    FEN_CYCLES(4);
    r[0] = r[4] + kLayerView0;
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kLayerView0 + kViewRedraw), 2);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kLayerRedrawn, 1);
    r[0] = r[4] + kLayerMapFile;
    FEN_CALL_NTH(FileBufferIsEmpty, 2);
    if (r[0] == 0) {
        // The after-load data pointer now points into freed memory.
        FEN_CYCLES(3);
        r[0] = r[4] + kLayerMapFile;
        FEN_CALL_NTH(FileBufferFree, 2);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kLayerFxHold, 0);
    r[fen::SP] += kPathSize + kRecordSize;
    FEN_POP_RETURN(kR4 | kR5);
}

// Decodes each plane's grid (the last plane's first in the file) into its
// 64-cell rows, zero-filling the rest of each row and the rows below the
// coded ones; returns the first byte after the grids.
FEN_FUNC(MapGridDecode) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    const u32 mask = fen::Ld32(r, kCellMaskPool);
    const u32 planes = fen::LdS16(r, r[6] + kDescPlanes);
    for (u32 k = 0; static_cast<s32>(k) < static_cast<s32>(planes); k++) {
        FEN_CYCLES(8);
        r[8] = fen::Ld32(r, r[4] + fen::Lsl(planes - 1 - k, 2)); // write position
        const u32 rows = fen::Ld8(r, r[7] + kCopyRows);
        const u32 columns = fen::Ld8(r, r[7] + kCopyColumns);
        u32 y = 0;
        for (; y < rows; y++) {
            FEN_CYCLES(4);
            for (r[9] = 0; r[9] < columns;) {
                FEN_CYCLES(6);
                r[10] = fen::Ld8(r, r[5]);
                r[5] += 1;
                if (r[10] < kRunRepeat) {
                    // Pairs of zero cells in the first row, copies of the row above below it.
                    for (u32 pairs = r[10] + 1; pairs != 0; pairs--, r[9] += 2, r[8] += 4) {
                        FEN_CYCLES(7);
                        fen::St16(r, r[8], y == 0 ? 0 : fen::Ld16(r, r[8] - kRowBytes));
                        fen::St16(r, r[8] + 2, y == 0 ? 0 : fen::Ld16(r, r[8] + 2 - kRowBytes));
                    }
                    continue;
                }
                const bool repeat = r[10] < kRunGroups;
                u32 count = repeat ? r[10] - (kRunRepeat - 1) : r[10] - (kRunGroups - 1);
                u32 v = 0;
                bool read = false;
                for (; count != 0; count--, r[9] += 2, r[8] += 4) {
                    FEN_CYCLES(12);
                    if (!repeat || !read) {
                        v = fen::Ld8(r, r[5]) | fen::Ld8(r, r[5] + 1) << 8 | fen::Ld8(r, r[5] + 2) << 16;
                        r[5] += 3;
                        read = true;
                    }
                    u32 a = v & mask, b = (v >> kCellShift) & mask;
                    if (y != 0) {
                        a ^= fen::Ld16(r, r[8] - kRowBytes);
                        b ^= fen::Ld16(r, r[8] + 2 - kRowBytes);
                    }
                    fen::St16(r, r[8], a);
                    fen::St16(r, r[8] + 2, b);
                }
            }
            for (; r[9] < kRowCells; r[9]++, r[8] += 2) {
                FEN_CYCLES(3);
                fen::St16(r, r[8], 0);
            }
        }
        const u32 allocated = fen::LdS16(r, r[6] + kDescGridRows);
        for (; static_cast<s32>(y) < static_cast<s32>(allocated); y++) {
            for (u32 n = 0; n < kRowCells; n++, r[8] += 2) {
                FEN_CYCLES(3);
                fen::St16(r, r[8], 0);
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
