// A window's content cells in its layer's tile map, the ring of blank cells a
// window in front clears around itself, the per-frame pass that runs every
// window's routine and redraws the layers asked for, and the two layer-0 cell
// buffers: writers fill the back one and queue the rectangles they changed,
// and the flush copies the front one's rectangles into the layer-0 map.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kDrawSlotsPool = 0x02028768, kDrawStylesPool = 0x0202876C;
constexpr u32 kRedrawGlobalsPool = 0x02028840, kRedrawSlotsPool = 0x02028844;
constexpr u32 kRunGlobalsPool = 0x020288D0, kRunSlotsPool = 0x020288D4, kRunMaskPool = 0x020288D8;
constexpr u32 kFlipIndexPool = 0x02028FDC;
constexpr u32 kQueueFirstPool = 0x02029034, kQueueSizePool = 0x02029038;
constexpr u32 kVeneerIndexPool = 0x0202904C, kVeneerRoutinePool = 0x02029050;
constexpr u32 kFlushIndexPool = 0x02029144, kFlushSizePool = 0x02029148, kFlushFirstPool = 0x0202914C,
              kFlushCountPool = 0x02029150;
constexpr u32 kEraseIndexPool = 0x020291F0, kEraseFirstPool = 0x020291F4, kEraseSizePool = 0x020291F8;
constexpr u32 kMainIndexPool = 0x0202946C, kMainFirstPool = 0x02029470, kMainSizePool = 0x02029474;

constexpr u32 kPosition = 0; // the (column, row) pair on the stack
constexpr u32 kRectX = 0, kRectY = 4, kRectW = 8, kRectH = 12;

inline bool Below(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }
inline u32 MapCell(u32 buffer, u32 column, u32 row) { return buffer + kBufMap + row * kMapRowBytes + column * 2; }
} // namespace

#define WINDOWS_PUT_CELL(nth, map, column, row, cell) \
    FEN_CYCLES(6);                                    \
    fen::St32(r, r[fen::SP] + kPosition, (column));   \
    fen::St32(r, r[fen::SP] + kPosition + 4, (row));  \
    r[0] = (map);                                     \
    r[1] = r[fen::SP] + kPosition;                    \
    r[2] = (cell);                                    \
    FEN_CALL_NTH(BgMapPutCell, nth)

// Writes a window's content cells into its layer's map and, with border 1,
// clears the ring around it; a frameless window clears no ring.
FEN_FUNC(WindowDrawCells) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 16;
    r[4] = fen::Ld32(r, kDrawSlotsPool) + r[0] * kSlotSize;
    r[5] = r[1];
    const u32 style = fen::LdS8(r, r[4] + kSlotStyle);
    if (static_cast<s32>(fen::LdS8(r, fen::Ld32(r, kDrawStylesPool) + fen::Lsl(0 - style, 1))) < 0) r[5] = 0;
    r[6] = fen::Ld8(r, r[4] + kSlotX);
    r[7] = fen::Ld8(r, r[4] + kSlotY);
    r[10] = fen::Ld8(r, r[4] + kSlotLayer);
    if (r[10] == 0) {
        FEN_CYCLES(10);
        fen::OutArg(r, 0, fen::Ld16(r, r[4] + kSlotFirstCell));
        fen::OutArg(r, 1, fen::Ld8(r, r[4] + kSlotMirrored));
        fen::OutArg(r, 2, r[5]);
        r[0] = r[6];
        r[1] = r[7];
        r[2] = fen::Ld8(r, r[4] + kSlotWidth);
        r[3] = fen::Ld8(r, r[4] + kSlotHeight);
        FEN_CALL(WindowMainDrawCells);
    } else {
        FEN_CYCLES(6);
        r[0] = r[10];
        FEN_CALL(WindowLayerBgMap);
        r[9] = r[0];
        r[11] = fen::Ld16(r, r[4] + kSlotFirstCell);
        const bool mirrored = fen::Ld8(r, r[4] + kSlotMirrored) != 0;
        if (mirrored) r[11] |= kCellFlipX;
        for (r[8] = r[7]; r[8] < r[7] + fen::Ld8(r, r[4] + kSlotHeight); r[8]++) {
            if (!mirrored) {
                for (u32 c = r[6]; c < r[6] + fen::Ld8(r, r[4] + kSlotWidth); c++) {
                    WINDOWS_PUT_CELL(1, r[9], c, r[8] & (kMapRows - 1), r[11]);
                    r[11] = (r[11] + 1) & 0xFFFF;
                }
            } else {
                for (u32 c = r[6] + fen::Ld8(r, r[4] + kSlotWidth); c-- > r[6];) {
                    WINDOWS_PUT_CELL(2, r[9], c, r[8] & (kMapRows - 1), r[11]);
                    r[11] = (r[11] + 1) & 0xFFFF;
                }
            }
        }
        if (r[5] == 1) {
            FEN_CYCLES(8);
            const u32 left = r[6] - 1, right = r[6] + fen::Ld8(r, r[4] + kSlotWidth);
            const u32 bottom = r[7] + fen::Ld8(r, r[4] + kSlotHeight);
            if (!Below(r[7] - 1, 0)) {
                for (r[8] = left; !Below(right, r[8]); r[8]++) {
                    if (Below(r[8], 0) || !Below(r[8], kMapColumns)) continue;
                    WINDOWS_PUT_CELL(3, r[9], r[8], r[7] - 1, 0);
                }
            }
            for (r[8] = r[7]; Below(r[8], bottom); r[8]++) {
                if (!Below(left, 0)) {
                    WINDOWS_PUT_CELL(4, r[9], left, r[8], 0);
                }
                if (Below(right, kMapColumns)) {
                    WINDOWS_PUT_CELL(5, r[9], right, r[8], 0);
                }
            }
            if (Below(bottom, kScreenRows)) {
                for (r[8] = left; !Below(right, r[8]); r[8]++) {
                    if (Below(r[8], 0) || !Below(r[8], kMapColumns)) continue;
                    WINDOWS_PUT_CELL(6, r[9], r[8], bottom, 0);
                }
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = r[10];
    FEN_CALL(WindowLayerMarkDirty);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR11);
}

// Redraws the shown windows of a layer back to front; each one after the
// first clears its ring over the ones behind it.
FEN_FUNC(WindowLayerRedraw) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = 0; // border
    r[7] = fen::Ld32(r, kRedrawSlotsPool);
    r[6] = fen::LdS8(r, fen::Ld32(r, kRedrawGlobalsPool) + kGlobDepthHead);
    while (r[6] != kNoSlot) {
        FEN_CYCLES(8);
        r[8] = r[7] + r[6] * kSlotSize;
        if (fen::LdS8(r, r[8] + kSlotState) == kSlotStateShown && fen::Ld8(r, r[8] + kSlotLayer) == r[4]) {
            r[0] = r[6];
            r[1] = r[5];
            FEN_CALL(WindowDrawCells);
            r[5] = 1;
        }
        r[6] = fen::LdS8(r, r[8] + kSlotNext);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowLayerMarkDirty);
    FEN_POP_RETURN(kR4ToR8);
}

// Once a frame: every window's routine in depth order, then the layer redraws.
FEN_FUNC(WindowRunHandler) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = fen::Ld32(r, kRunSlotsPool);
    r[4] = fen::LdS8(r, fen::Ld32(r, kRunGlobalsPool) + kGlobDepthHead);
    while (r[4] != kNoSlot) {
        FEN_CYCLES(8);
        r[6] = r[5] + r[4] * kSlotSize;
        if (fen::Ld8(r, r[6] + kSlotState) != 0 && fen::Ld32(r, r[6] + kSlotRoutine) != 0) {
            r[0] = r[6];
            FEN_CALL_ADDRESS(fen::Ld32(r, r[6] + kSlotRoutine));
        }
        // Read after the routine: one that closed its own window ends the walk.
        r[4] = fen::LdS8(r, r[6] + kSlotNext);
    }
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, kRunMaskPool);
    if (fen::Ld32(r, r[6] + kRedrawMask) & 1) {
        r[0] = 0;
        FEN_CALL_NTH(WindowLayerRedraw, 1);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[6] + kRedrawMask) & 2) {
        r[0] = 1;
        FEN_CALL_NTH(WindowLayerRedraw, 2);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[6] + kRedrawMask, 0);
    FEN_POP_RETURN(kR4ToR6);
}

// Clears cells of a layer's map itself (on layer 0 too: not a cell buffer).
FEN_FUNC(WindowLayerClearRect) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(WindowLayerBgMap);
    r[8] = r[0];
    r[9] = fen::Ld32(r, r[5] + 4);
    r[11] = r[9] + r[7];
    for (; Below(r[9], r[11]); r[9]++) {
        FEN_CYCLES(4);
        for (r[10] = fen::Ld32(r, r[5]); Below(r[10], fen::Ld32(r, r[5]) + r[6]); r[10]++) {
            WINDOWS_PUT_CELL(1, r[8], r[10], r[9] & (kMapRows - 1), 0);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowLayerMarkDirty);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Scrolls a layer's map.
FEN_FUNC(WindowLayerSetScroll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(WindowLayerBgMap);
    r[1] = r[4];
    FEN_CALL(BgMapSetScroll);
    FEN_POP_RETURN(kR4);
}

// Swaps the layer-0 cell buffers.
FEN_FUNC(WindowMainFlip) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kFlipIndexPool);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) ^ 1);
    FEN_RETURN_LR();
}

// The next rectangle record of a buffer's queue. The queue holds 16; once
// it is full the result is 0, and the writers queue nothing: a 17th record
// would lie on the buffer's cell map.
FEN_FUNC(WindowMainRectQueueAdd) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kQueueFirstPool) + static_cast<u32>(static_cast<s16>(r[0])) * fen::Ld32(r, kQueueSizePool);
    r[2] = fen::Ld32(r, r[1] + kBufCount);
    if (!Below(r[2], kQueuedRectLimit)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[1] + kBufCount, r[2] + 1);
    r[0] = r[1] + r[2] * kQueuedRectSize;
    FEN_RETURN_LR();
}

// Gives the front buffer's index to the start-up routine behind the pool word.
FEN_FUNC(WindowMainIndexVeneer) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, kVeneerIndexPool));
    FEN_JUMP(fen::Ld32(r, kVeneerRoutinePool));
}

// Copies the front buffer's queued rectangles into the layer-0 map.
FEN_FUNC(WindowMainFlushRects) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::LdS16(r, fen::Ld32(r, kFlushIndexPool)) * fen::Ld32(r, kFlushSizePool);
    r[6] = fen::Ld32(r, kFlushFirstPool) + r[5]; // the front buffer
    r[7] = fen::Ld32(r, kFlushCountPool) + r[5]; // its count word
    for (r[8] = 0; Below(r[8], fen::Ld32(r, r[7])); r[8]++) {
        FEN_CYCLES(6);
        r[9] = r[6] + r[8] * kQueuedRectSize;
        for (r[10] = fen::Ld32(r, r[9] + kRectY);
             Below(r[10], fen::Ld32(r, r[9] + kRectY) + fen::Ld32(r, r[9] + kRectH)); r[10]++) {
            for (r[11] = fen::Ld32(r, r[9] + kRectX);
                 Below(r[11], fen::Ld32(r, r[9] + kRectX) + fen::Ld32(r, r[9] + kRectW)); r[11]++) {
                const u32 row = r[10] & (kMapRows - 1);
                WINDOWS_PUT_CELL(1, r[4], r[11], row, fen::Ld16(r, MapCell(r[6], r[11], row)));
            }
        }
    }
    FEN_CYCLES(3);
    fen::St32(r, r[7], 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Queues a rectangle on the back buffer and clears its cells there.
FEN_FUNC(WindowMainEraseRect) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = fen::LdS16(r, fen::Ld32(r, kEraseIndexPool)) ^ 1;
    r[8] = fen::Ld32(r, kEraseFirstPool) + r[0] * fen::Ld32(r, kEraseSizePool);
    FEN_CALL(WindowMainRectQueueAdd);
    FEN_CYCLES(6);
    if (r[0] != 0) {
        fen::St32(r, r[0] + kRectX, r[4]);
        fen::St32(r, r[0] + kRectY, r[5]);
        fen::St32(r, r[0] + kRectW, r[6]);
        fen::St32(r, r[0] + kRectH, r[7]);
    }
    for (u32 row = r[5]; Below(row, r[5] + r[7]); row++) {
        FEN_CYCLES(4);
        for (u32 c = r[4]; Below(c, r[4] + r[6]); c++) fen::St16(r, MapCell(r[8], c, row), 0);
    }
    FEN_POP_RETURN(kR4ToR8);
}

// The layer-0 form of WindowDrawCells: the cells go into the back buffer and
// the changed rectangle, grown by the ring and clipped to the map, is queued.
FEN_FUNC(WindowMainDrawCells) {
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = fen::LdS16(r, fen::Ld32(r, kMainIndexPool)) ^ 1;
    r[8] = fen::Ld32(r, kMainFirstPool) + r[0] * fen::Ld32(r, kMainSizePool);
    FEN_CALL(WindowMainRectQueueAdd);
    FEN_CYCLES(10);
    r[9] = r[0];
    if (r[9] != 0) {
        fen::St32(r, r[9] + kRectX, r[4]);
        fen::St32(r, r[9] + kRectY, r[5]);
        fen::St32(r, r[9] + kRectW, r[6]);
        fen::St32(r, r[9] + kRectH, r[7]);
    }
    r[10] = fen::InArg(r, f, 0) & 0xFFFF;
    const bool mirrored = fen::InArg<u8>(r, f, 1) != 0;
    if (mirrored) r[10] |= kCellFlipX;
    for (u32 row = r[5]; Below(row, r[5] + r[7]); row++) {
        FEN_CYCLES(4);
        const u32 m = row & (kMapRows - 1);
        if (!mirrored) {
            for (u32 c = r[4]; Below(c, r[4] + r[6]); c++) {
                fen::St16(r, MapCell(r[8], c, m), r[10]);
                r[10] = (r[10] + 1) & 0xFFFF;
            }
        } else {
            for (u32 c = r[4] + r[6]; Below(r[4], c);) {
                c--;
                fen::St16(r, MapCell(r[8], c, m), r[10]);
                r[10] = (r[10] + 1) & 0xFFFF;
            }
        }
    }
    if (fen::InArg<u8>(r, f, 2) == 1) {
        FEN_CYCLES(16);
        const u32 left = r[4] - 1, right = r[4] + r[6], top = r[5] - 1, bottom = r[5] + r[7];
        if (r[9] != 0) {
            const u32 x0 = Below(left, 0) ? 0 : left, y0 = Below(top, 0) ? 0 : top;
            const u32 x1 = Below(kMapColumns - 1, right) ? kMapColumns - 1 : right;
            const u32 y1 = Below(kMapRows - 1, bottom) ? kMapRows - 1 : bottom;
            fen::St32(r, r[9] + kRectX, x0);
            fen::St32(r, r[9] + kRectY, y0);
            fen::St32(r, r[9] + kRectW, x1 - x0 + 1);
            fen::St32(r, r[9] + kRectH, y1 - y0 + 1);
        }
        const auto inColumns = [](u32 c) { return !Below(c, 0) && Below(c, kMapColumns); };
        if (!Below(top, 0))
            for (u32 c = left; !Below(right, c); c++)
                if (inColumns(c)) fen::St16(r, MapCell(r[8], c, top), 0);
        for (u32 row = r[5]; Below(row, bottom); row++) {
            if (!Below(left, 0)) fen::St16(r, MapCell(r[8], left, row), 0);
            if (Below(right, kMapColumns)) fen::St16(r, MapCell(r[8], right, row), 0);
        }
        if (Below(bottom, kScreenRows))
            for (u32 c = left; !Below(right, c); c++)
                if (inColumns(c)) fen::St16(r, MapCell(r[8], c, bottom), 0);
    }
    FEN_POP_RETURN(kR4ToR10);
}

#undef WINDOWS_PUT_CELL
