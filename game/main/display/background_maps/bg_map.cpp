// Background tile maps: the main-memory copy of a text background's screen
// data with its scroll offsets, sent to VRAM by DMA when it has changed.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

using namespace display;

namespace {
// BgMap
constexpr u32 kMapSizeKind = 0, kMapDirty = 1, kMapScrollX = 4, kMapScrollY = 8, kMapScrollRegister = 12,
              kMapVram = 16, kMapSize = 20, kMapBuffer = 24;
// Bytes of cell data per size kind, and the mask of the horizontal offset.
constexpr u32 kSizeTablePool = 0x0200B310, kScrollXMaskPool = 0x0200B3BC;
constexpr u32 kScrollYMask = 0x1FF;
constexpr u32 kDmaChannel = 3, kDmaCopy32 = 1;
// A screen block holds 32 x 32 cells; wider and taller maps continue in the next blocks.
constexpr u32 kRowBytes = 64, kBlockBytes = 0x800;
} // namespace

// Sets up a map of a size kind, all cells 0, scrolled to 0, not dirty.
FEN_FUNC(BgMapInit) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St8(r, r[4] + kMapSizeKind, r[1]);
    r[12] = 0;
    fen::St8(r, r[4] + kMapDirty, r[12]);
    fen::St32(r, r[4] + kMapVram, r[3]);
    fen::St32(r, r[4] + kMapScrollX, r[12]);
    fen::St32(r, r[4] + kMapScrollY, r[12]);
    fen::St32(r, r[4] + kMapScrollRegister, r[2]);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSizeTablePool) + fen::Lsl(r[1] & 0xFF, 2));
    fen::St32(r, r[4] + kMapSize, r[0]);
    r[1] = fen::InArg(r, f, 0);
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kMapBuffer, r[0]);
    r[0] = r[4];
    FEN_CALL(BgMapFill);
    FEN_POP_RETURN(kR4);
}

// Gives the cell buffer back to the heap.
FEN_FUNC(BgMapFree) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kMapBuffer);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kMapBuffer, 0);
    FEN_POP_RETURN(kR4);
}

// Marks the cells changed, so the next upload sends them.
FEN_FUNC(BgMapMarkDirty) {
    FEN_CYCLES(4);
    r[1] = 1;
    fen::St8(r, r[0] + kMapDirty, r[1]);
    FEN_RETURN_LR();
}

// The prepare phase's hook for a map: nothing to do before the upload.
FEN_FUNC(BgMapPrepare) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Writes the scroll offsets every frame and, when the cells changed, sends the
// whole map to VRAM by DMA and waits for it.
FEN_FUNC(BgMapUpload) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[1] = fen::Ld32(r, kScrollXMaskPool);
    r[2] = fen::Lsl(fen::Ld32(r, r[4] + kMapScrollY) & kScrollYMask, 16);
    r[1] = fen::Ld32(r, r[4] + kMapScrollX) & r[1];
    fen::St32(r, fen::Ld32(r, r[4] + kMapScrollRegister), r[2] | r[1]);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kMapDirty) == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    // The DMA reads memory, not the data cache.
    r[0] = fen::Ld32(r, r[4] + kMapBuffer);
    r[1] = fen::Ld32(r, r[4] + kMapSize);
    FEN_CALL(SysDCacheFlushRange);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, fen::Ld32(r, r[4] + kMapSize));
    r[0] = kDmaChannel;
    r[1] = kDmaCopy32;
    r[2] = fen::Ld32(r, r[4] + kMapVram);
    r[3] = fen::Ld32(r, r[4] + kMapBuffer);
    FEN_CALL(DmaRequest);
    FEN_CYCLES(2);
    r[0] = kDmaChannel;
    FEN_CALL(DmaChannelWaitIdle);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kMapDirty, 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Sets the scroll offsets from a pair of words {x, y}.
FEN_FUNC(BgMapSetScroll) {
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kMapScrollX, fen::Ld32(r, r[1] + 0));
    fen::St32(r, r[0] + kMapScrollY, fen::Ld32(r, r[1] + 4));
    FEN_RETURN_LR();
}

// Clears every cell of the map.
FEN_FUNC(BgMapFill) {
    FEN_CYCLES(5);
    r[3] = fen::Lsr(fen::Ld32(r, r[0] + kMapSize), 1);
    r[2] = 0;
    r[1] = 0;
    while (r[2] < r[3]) {
        FEN_CYCLES(6);
        fen::St16(r, fen::Ld32(r, r[0] + kMapBuffer) + fen::Lsl(r[2], 1), r[1]);
        r[2] += 1;
    }
    FEN_RETURN_LR();
}

// Stores one cell at a column and row given as a pair of words {x, y}; no
// range check and nothing marked dirty. The largest maps compare the row with
// 64, not 32, so their rows 32 to 63 land in the upper blocks.
FEN_FUNC(BgMapPutCell) {
    FEN_CYCLES(10);
    const s32 x = static_cast<s32>(fen::Ld32(r, r[1] + 0)), y = static_cast<s32>(fen::Ld32(r, r[1] + 4));
    r[3] = fen::Ld32(r, r[0] + kMapBuffer);
    switch (fen::Ld8(r, r[0] + kMapSizeKind)) {
    case 0:
    case 2: r[12] = static_cast<u32>(y) * kRowBytes + static_cast<u32>(x) * 2; break;
    case 1:
        if (x < 32)
            r[12] = static_cast<u32>(y) * kRowBytes + static_cast<u32>(x) * 2;
        else
            r[12] = kBlockBytes + static_cast<u32>(y) * kRowBytes + static_cast<u32>(x - 32) * 2;
        break;
    case 3:
        if (y < 64) {
            if (x < 32)
                r[12] = static_cast<u32>(y) * kRowBytes + static_cast<u32>(x) * 2;
            else
                r[12] = kBlockBytes + static_cast<u32>(y) * kRowBytes + static_cast<u32>(x - 32) * 2;
        } else {
            if (x < 32)
                r[12] = 2 * kBlockBytes + static_cast<u32>(y - 32) * kRowBytes + static_cast<u32>(x) * 2;
            else
                r[12] = 3 * kBlockBytes + static_cast<u32>(y - 32) * kRowBytes + static_cast<u32>(x - 32) * 2;
        }
        break;
    default: FEN_RETURN_LR(); // no such map size
    }
    FEN_CYCLES(3);
    fen::St16(r, r[3] + r[12], r[2]);
    FEN_RETURN_LR();
}

// The cell buffer, for owners that draw into it directly.
FEN_FUNC(BgMapGetBuffer) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kMapBuffer);
    FEN_RETURN_LR();
}
