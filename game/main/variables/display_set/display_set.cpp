// The display set: one heap block describing both engines' two background
// layers, their palette buffers and colour tables, and a queue of memory
// transfers carried out with the per-frame upload.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kPaletteMemory = 0x05000000, kColours = 256;
constexpr u32 kMapRecordSize = 28, kFillOffsetLow = 0x2000, kFillOffsetHigh = 0x9000;
constexpr u32 kResourceDisplay = 8;
} // namespace

// Appends one transfer; a release entry keeps only its block.
FEN_FUNC(DisplayQueueAppend) {
    FEN_CYCLES(8);
    const u32 n = fen::LdS16(r, r[0] + (kSetQueueCount - kSetQueue));
    const u32 entry = r[0] + kQueueEntrySize * n;
    const u32 mode = fen::InArg(r, f, 0);
    if (mode == 1) {
        FEN_CYCLES(6);
        fen::St32(r, entry + kQueueSize, 0);
        fen::St32(r, entry + kQueueSource, r[2]);
        fen::St32(r, entry + kQueueDest, 0);
        fen::St32(r, entry + kQueueMode, 1);
        fen::St32(r, entry + kQueueArg, 0);
    } else {
        FEN_CYCLES(7);
        fen::St32(r, entry + kQueueSize, r[3]);
        fen::St32(r, entry + kQueueSource, r[2]);
        fen::St32(r, entry + kQueueDest, r[1]);
        fen::St32(r, entry + kQueueMode, mode);
        fen::St32(r, entry + kQueueArg, fen::InArg<u16>(r, f, 1));
    }
    FEN_CYCLES(3);
    fen::St16(r, r[0] + (kSetQueueCount - kSetQueue), n + 1);
    FEN_RETURN_LR();
}

// Binds a layer record to its engine's colour table and a map record of its own.
FEN_FUNC(DisplayLayerInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kLayerNumber, r[2]);
    fen::St32(r, r[4] + kLayerEngine, r[3]);
    fen::St32(r, r[4] + kLayerPalTable, r[1]);
    r[0] = kMapRecordSize, r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kLayerMap, r[0]);
    fen::St8(r, r[4] + kLayerOwnsMap, 1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Frees the layer's map record when the layer owns it.
FEN_FUNC(DisplayLayerRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kLayerOwnsMap) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4] + kLayerMap);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kLayerOwnsMap, 0);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Gives a layer its VRAM base and an empty tile map marked for upload.
FEN_FUNC(DisplayLayerMapInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    u32 pool, offset;
    if (r[2] == 0) {
        if (r[1] == 1)
            pool = 0x020519B0, offset = kFillOffsetHigh;
        else if (r[1] == 0)
            pool = 0x020519B8, offset = kFillOffsetLow;
        else
            pool = 0;
    } else {
        if (r[1] == 1)
            pool = 0x020519C0, offset = kFillOffsetHigh;
        else if (r[1] == 0)
            pool = 0x020519C8, offset = kFillOffsetLow;
        else
            pool = 0;
    }
    if (pool == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(10);
    const u32 first = fen::Ld32(r, pool), second = fen::Ld32(r, pool + 4);
    fen::St32(r, r[4] + kLayerVram, first);
    r[5] = fen::Ld32(r, r[4] + kLayerMap);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    r[0] = r[5], r[1] = 1, r[2] = second, r[3] = first - offset;
    FEN_CALL(BgMapInit);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    r[0] = r[5];
    FEN_CALL(BgMapFill);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(BgMapMarkDirty);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Builds the set: palette buffers and tables of both engines, then the layers.
FEN_FUNC(DisplaySetCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = kSetSize;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, 0x02051B3C), r[4]);
    r[1] = kSetSize;
    FEN_CALL(MemZero8);
    for (u32 e = 0; e < 2; e++) {
        FEN_CYCLES(7);
        fen::OutArg(r, 0, 0);
        r[0] = r[4] + kSetPalBuf + 20 * e, r[1] = 0, r[2] = kColours;
        r[3] = e == 0 ? kPaletteMemory : fen::Ld32(r, 0x02051B40);
        if (e == 0)
            FEN_CALL_NTH(PaletteBufInit, 1);
        else
            FEN_CALL_NTH(PaletteBufInit, 2);
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        r[0] = r[4] + kSetPalTable + 40 * e, r[1] = r[4] + kSetPalBuf + 20 * e, r[2] = 0, r[3] = kColours;
        if (e == 0)
            FEN_CALL_NTH(PaletteWorkInit, 1);
        else
            FEN_CALL_NTH(PaletteWorkInit, 2);
    }
    for (u32 e = 0; e < 2; e++) {
        const u32 table = r[4] + kSetPalTable + 40 * e;
        for (u32 l = 0; l < 2; l++) {
            FEN_CYCLES(5);
            r[0] = r[4] + kSetEngineStride * e + kSetLayerSize * l, r[1] = table, r[2] = l, r[3] = e;
            const u32 nth = 2 * e + l + 1;
            if (nth == 1)
                FEN_CALL_NTH(DisplayLayerInit, 1);
            else if (nth == 2)
                FEN_CALL_NTH(DisplayLayerInit, 2);
            else if (nth == 3)
                FEN_CALL_NTH(DisplayLayerInit, 3);
            else
                FEN_CALL_NTH(DisplayLayerInit, 4);
        }
        for (u32 l = 0; l < 2; l++) {
            FEN_CYCLES(4);
            r[0] = r[4] + kSetEngineStride * e + kSetLayerSize * l, r[1] = l, r[2] = e;
            const u32 nth = 2 * e + l + 1;
            if (nth == 1)
                FEN_CALL_NTH(DisplayLayerMapInit, 1);
            else if (nth == 2)
                FEN_CALL_NTH(DisplayLayerMapInit, 2);
            else if (nth == 3)
                FEN_CALL_NTH(DisplayLayerMapInit, 3);
            else
                FEN_CALL_NTH(DisplayLayerMapInit, 4);
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Releases the maps, layers, colour tables, palette buffers and the set itself.
FEN_FUNC(DisplaySetDestroy) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, 0x02051C20));
    for (u32 e = 0; e < 2; e++) {
        const u32 layer0 = r[4] + kSetEngineStride * e, layer1 = layer0 + kSetLayerSize;
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, layer0 + kLayerMap);
        if (e == 0)
            FEN_CALL_NTH(BgMapFree, 1);
        else
            FEN_CALL_NTH(BgMapFree, 3);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, layer1 + kLayerMap);
        if (e == 0)
            FEN_CALL_NTH(BgMapFree, 2);
        else
            FEN_CALL_NTH(BgMapFree, 4);
        FEN_CYCLES(2);
        r[0] = layer0;
        if (e == 0)
            FEN_CALL_NTH(DisplayLayerRelease, 1);
        else
            FEN_CALL_NTH(DisplayLayerRelease, 3);
        FEN_CYCLES(2);
        r[0] = layer1;
        if (e == 0)
            FEN_CALL_NTH(DisplayLayerRelease, 2);
        else
            FEN_CALL_NTH(DisplayLayerRelease, 4);
    }
    FEN_CYCLES(2);
    r[0] = r[4] + kSetPalTable;
    FEN_CALL_NTH(PaletteWorkFree, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kSetPalTable + 40;
    FEN_CALL_NTH(PaletteWorkFree, 2);
    FEN_CYCLES(2);
    r[0] = r[4] + kSetPalBuf;
    FEN_CALL_NTH(PaletteBufFree, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kSetPalBuf + 20;
    FEN_CALL_NTH(PaletteBufFree, 2);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, 0x02051C20), 0);
    FEN_POP_RETURN(kR4);
}

// The per-frame upload of maps and palettes, then the queued transfers.
FEN_FUNC(DisplaySetCommit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, 0x02051D64));
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(2);
    r[0] = kResourceDisplay;
    FEN_CALL(ResourceMaskAcquire);
    // Layer 0 of both engines first, then layer 1.
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kLayerMap);
    FEN_CALL_NTH(BgMapUpload, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kSetEngineStride + kLayerMap);
    FEN_CALL_NTH(BgMapUpload, 2);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kSetLayerSize + kLayerMap);
    FEN_CALL_NTH(BgMapUpload, 3);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kSetEngineStride + kSetLayerSize + kLayerMap);
    FEN_CALL_NTH(BgMapUpload, 4);
    FEN_CYCLES(2);
    r[0] = r[4] + kSetPalTable;
    FEN_CALL_NTH(PaletteWorkApply, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kSetPalTable + 40;
    FEN_CALL_NTH(PaletteWorkApply, 2);
    FEN_CYCLES(2);
    r[0] = r[4] + kSetPalBuf;
    FEN_CALL_NTH(PaletteBufUpload, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kSetPalBuf + 20;
    FEN_CALL_NTH(PaletteBufUpload, 2);
    r[5] = 0;
    for (;;) {
        FEN_CYCLES(4);
        if (static_cast<s32>(static_cast<s16>(r[5])) >= static_cast<s32>(fen::LdS16(r, r[4] + kSetQueueCount))) break;
        r[6] = r[4] + kSetQueue + kQueueEntrySize * static_cast<u32>(static_cast<s32>(static_cast<s16>(r[5])));
        const u32 source = fen::Ld32(r, r[6] + kQueueSource);
        if (source == 0) {
            FEN_CYCLES(3);
            r[0] = 0, r[1] = fen::Ld32(r, r[6] + kQueueDest), r[2] = fen::Ld32(r, r[6] + kQueueSize);
            FEN_CALL(SysCpuFill32);
        } else if (fen::Ld32(r, r[6] + kQueueMode) == 0) {
            FEN_CYCLES(3);
            r[0] = source, r[1] = fen::Ld32(r, r[6] + kQueueDest), r[2] = fen::Ld32(r, r[6] + kQueueSize);
            FEN_CALL(SysCpuCopy32);
        } else if (fen::Ld32(r, r[6] + kQueueMode) == 1) {
            FEN_CYCLES(2);
            r[0] = source;
            FEN_CALL(MemFree);
        }
        r[5] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[5] + 1)));
    }
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kSetQueueCount, 0);
    r[0] = kResourceDisplay;
    FEN_CALL(ResourceMaskRelease);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Queues a transfer on the display set for the next commit.
FEN_FUNC(DisplayQueueTransfer) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, 0);
    r[3] = r[2], r[2] = r[1], r[1] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02051FEC)) + kSetQueue;
    FEN_CALL(DisplayQueueAppend);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}
