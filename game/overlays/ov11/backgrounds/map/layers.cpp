// Map layers: closing a layer and giving back the buffers it owns, and the
// unload of a map's files, which a layer sharing another layer's map only
// forgets.
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

// Unloads the map and frees the per-plane and attribute buffers the layer took
// when it was opened; the owner frees the record itself.
FEN_FUNC(MapLayerClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(MapLayerUnload);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kLayerAttr);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        FEN_CALL_NTH(MemFree, 1);
        fen::St32(r, r[4] + kLayerAttr, 0);
    }
    for (r[5] = 0; r[5] < 2; r[5]++) {
        FEN_CYCLES(8);
        r[6] = r[4] + fen::Lsl(r[5], 2);
        // A plane without metatile capacity may hold another layer's buffers:
        // those are only forgotten.
        if (fen::Ld32(r, r[6] + kLayerMetatiles) != 0) {
            FEN_CYCLES(5);
            if (static_cast<s32>(fen::LdS16(r, r[4] + kLayerMetatileCap + fen::Lsl(r[5], 1))) > 0) {
                r[0] = fen::Ld32(r, r[6] + kLayerMetatiles);
                FEN_CALL_NTH(MemFree, 2);
            }
            fen::St32(r, r[6] + kLayerMetatiles, 0);
        }
        if (fen::Ld32(r, r[6] + kLayerCells) != 0) fen::St32(r, r[6] + kLayerCells, 0);
        if (fen::Ld32(r, r[6] + kLayerGrids) != 0) {
            FEN_CYCLES(5);
            if (static_cast<s32>(fen::LdS16(r, r[4] + kLayerMetatileCap + fen::Lsl(r[5], 1))) > 0) {
                r[0] = fen::Ld32(r, r[6] + kLayerGrids);
                FEN_CALL_NTH(MemFree, 3);
            }
            fen::St32(r, r[6] + kLayerGrids, 0);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Forgets every file of the layer without freeing it: the animation files, the
// colour-effect table, the generator record and the four map files.
FEN_FUNC(MapLayerClearFiles) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kChannelCount; r[5]++) {
        FEN_CYCLES(5);
        r[0] = r[4] + kLayerChannels + r[5] * kChannelSize + kChannelFile;
        FEN_CALL_NTH(FileBufferClear, 1);
    }
    FEN_CYCLES(6);
    r[0] = r[4] + kLayerFxTable;
    FEN_CALL(PoolJumpClear24);
    r[0] = r[4] + kLayerGenerator;
    FEN_CALL(PoolJumpClear12);
    fen::St8(r, r[4] + kLayerFxActive, 0);
    for (r[5] = 0; r[5] < kFileSlotCount; r[5]++) {
        FEN_CYCLES(5);
        r[0] = r[4] + kLayerPaletteFile + r[5] * kFileBufferSize;
        FEN_CALL_NTH(FileBufferClear, 2);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Frees the loaded map's files, animation files and colour-effect table; the
// state, map id, slots and channels keep their values.
FEN_FUNC(MapLayerUnload) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (fen::LdS16(r, r[4] + kLayerState) == kStateShared) {
        // The files belong to the layer whose map this one shares.
        FEN_CYCLES(3);
        FEN_CALL(MapLayerClearFiles);
        FEN_POP_RETURN(kR4 | kR5);
    }
    for (r[5] = 0; r[5] < kChannelCount; r[5]++) {
        FEN_CYCLES(6);
        r[0] = r[4] + kLayerChannels + r[5] * kChannelSize + kChannelFile;
        if (fen::Ld32(r, r[0]) != 0) FEN_CALL_NTH(FileBufferFree, 1);
    }
    FEN_CYCLES(5);
    r[0] = r[4] + kLayerFxTable;
    FEN_CALL(PalSeqTableFree);
    r[0] = r[4] + kLayerGenerator;
    FEN_CALL(FileBufRelease);
    for (r[5] = 0; r[5] < kFileSlotCount; r[5]++) {
        FEN_CYCLES(6);
        r[0] = r[4] + kLayerPaletteFile + r[5] * kFileBufferSize;
        if (fen::Ld32(r, r[0]) != 0) FEN_CALL_NTH(FileBufferFree, 2);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Resets the layer to no map and, unless the id is -1, records the id without
// loading it.
FEN_FUNC(MapLayerSetMapId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(MapLayerReset);
    FEN_CYCLES(4);
    if (r[5] != kNoMap) fen::St16(r, r[4] + kLayerMapId, r[5]);
    FEN_POP_RETURN(kR4 | kR5);
}
