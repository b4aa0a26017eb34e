// Showing and hiding windows: the panel rectangles of layer-0 and layer-2
// windows, the nine-cell frames of layer-1 windows drawn into the layer-2
// map behind them, erasing a window's cells, moving and restyling it, and the
// dirty bytes and redraw mask the per-frame passes consume.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kFramesGlobalsPool = 0x02027E14, kFramesSlotsPool = 0x02027E18, kFramesStylesPool = 0x02027E1C,
              kFramesColourPool = 0x02027E20, kFramesBanksPool = 0x02027E24, kFramesMapPool = 0x02027E28,
              kFramesDirtyPool = 0x02027E2C;
constexpr u32 kMarkDirtyPool = 0x02027AE4, kMarkIndexPool = 0x02027AE8, kMarkBytesPool = 0x02027AEC;
constexpr u32 kShownSlotsPool = 0x02028070, kShownStylesPool = 0x02028074, kShownMapPool = 0x02028078,
              kShownDirtyPool = 0x0202807C;
constexpr u32 kStyleSlotsPool = 0x020280B8, kStyleMaskPool = 0x020280BC;
constexpr u32 kShowLayerPool = 0x02028104, kShowMaskPool = 0x02028108;
constexpr u32 kOpenRoutinePool = 0x02028118, kOpenRoutineBPool = 0x02028128;
constexpr u32 kHideStatePool = 0x02028188, kHideLayerPool = 0x0202818C, kHideMaskPool = 0x02028190;
constexpr u32 kEraseSlotsPool = 0x02028438;
constexpr u32 kLayer1MapPool = 0x02028458, kLayer2MapPool = 0x0202845C, kLayer0MapPool = 0x02028460;
constexpr u32 kMoveSlotsPool = 0x020287C0, kRedrawMaskPool = 0x020287DC;

// The nine frame cells.
constexpr u32 kCellInterior = 1, kCellTopLeft = 2, kCellTop = 3, kCellTopRight = 4, kCellLeft = 5, kCellRight = 6,
              kCellBottomLeft = 7, kCellBottom = 8, kCellBottomRight = 9;
constexpr u32 kAlphaTranslucent = 144, kAlphaSolid = 255;
constexpr u32 kPosition = 0, kFrame = 8; // the (column, row) pair on the stack

// Byte 0 of a style's entry in the two-byte style table (indexed by minus the style).
inline u32 FrameKind(u32* r, u32 table, u32 style) { return fen::LdS8(r, table + fen::Lsl(0 - style, 1)); }
} // namespace

// Puts one cell through the pair of words on the stack.
#define WINDOWS_PUT_CELL(nth, map, column, row, cell) \
    FEN_CYCLES(6);                                    \
    fen::St32(r, r[fen::SP] + kPosition, (column));   \
    fen::St32(r, r[fen::SP] + kPosition + 4, (row));  \
    r[0] = (map);                                     \
    r[1] = r[fen::SP] + kPosition;                    \
    r[2] = (cell);                                    \
    FEN_CALL_NTH(BgMapPutCell, nth)

// Draws the frames of all shown layer-1 windows, back to front, into the
// map of layer 2.
FEN_FUNC(WindowSubFramesRedraw) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[10] = fen::Ld32(r, kFramesSlotsPool);
    r[4] = fen::LdS8(r, fen::Ld32(r, kFramesGlobalsPool) + kGlobDepthHead);
    while (r[4] != kNoSlot) {
        FEN_CYCLES(8);
        r[5] = r[10] + r[4] * kSlotSize;
        if (fen::Ld8(r, r[5] + kSlotLayer) == 1 && fen::LdS8(r, r[5] + kSlotState) == kSlotStateShown &&
            FrameKind(r, fen::Ld32(r, kFramesStylesPool), fen::LdS8(r, r[5] + kSlotStyle)) == 0) {
            FEN_CYCLES(12);
            r[11] = fen::Lsl(
                fen::Ld8(r, fen::Ld32(r, kFramesBanksPool) + fen::Ld8(r, fen::Ld32(r, kFramesColourPool) + 1)), 12);
            r[6] = fen::Ld8(r, r[5] + kSlotX);
            r[7] = fen::Ld8(r, r[5] + kSlotY);
            r[9] = fen::Ld32(r, kFramesMapPool);
            WINDOWS_PUT_CELL(1, r[9], r[6] - 1, r[7] - 1, r[11] | kCellTopLeft);
            for (r[8] = r[6]; r[8] < r[6] + fen::Ld8(r, r[5] + kSlotWidth); r[8]++) {
                WINDOWS_PUT_CELL(2, r[9], r[8], r[7] - 1, r[11] | kCellTop);
            }
            WINDOWS_PUT_CELL(3, r[9], r[6] + fen::Ld8(r, r[5] + kSlotWidth), r[7] - 1, r[11] | kCellTopRight);
            for (; r[7] < fen::Ld8(r, r[5] + kSlotY) + fen::Ld8(r, r[5] + kSlotHeight); r[7]++) {
                WINDOWS_PUT_CELL(4, r[9], r[6] - 1, r[7], r[11] | kCellLeft);
                for (r[8] = r[6]; r[8] < r[6] + fen::Ld8(r, r[5] + kSlotWidth); r[8]++) {
                    WINDOWS_PUT_CELL(5, r[9], r[8], r[7], r[11] | kCellInterior);
                }
                WINDOWS_PUT_CELL(6, r[9], r[6] + fen::Ld8(r, r[5] + kSlotWidth), r[7], r[11] | kCellRight);
            }
            WINDOWS_PUT_CELL(7, r[9], r[6] - 1, r[7], r[11] | kCellBottomLeft);
            for (r[8] = r[6]; r[8] < r[6] + fen::Ld8(r, r[5] + kSlotWidth); r[8]++) {
                WINDOWS_PUT_CELL(8, r[9], r[8], r[7], r[11] | kCellBottom);
            }
            WINDOWS_PUT_CELL(9, r[9], r[6] + fen::Ld8(r, r[5] + kSlotWidth), r[7], r[11] | kCellBottomRight);
        }
        FEN_CYCLES(3);
        r[4] = fen::LdS8(r, r[10] + r[4] * kSlotSize + kSlotNext);
    }
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kFramesDirtyPool) + kDirtyLayer2, 1);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// Marks a layer's map for upload; layer 0 marks its back cell buffer.
FEN_FUNC(WindowLayerMarkDirty) {
    FEN_CYCLES(6);
    if (r[0] == 1) {
        fen::St8(r, fen::Ld32(r, kMarkDirtyPool) + kDirtyLayer1, 1);
    } else if (r[0] == 2) {
        fen::St8(r, fen::Ld32(r, kMarkDirtyPool) + kDirtyLayer2, 1);
    } else {
        FEN_CYCLES(3);
        r[1] = fen::LdS16(r, fen::Ld32(r, kMarkIndexPool)) ^ 1;
        fen::St8(r, fen::Ld32(r, kMarkBytesPool) + r[1], 1);
    }
    FEN_RETURN_LR();
}

// Shows or hides a window: state, panel rectangles or layer-1 frames.
FEN_FUNC(WindowSetShown) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, kShownSlotsPool) + r[4] * kSlotSize;
    r[6] = r[1];
    r[7] = FrameKind(r, fen::Ld32(r, kShownStylesPool), fen::LdS8(r, r[5] + kSlotStyle));
    fen::St8(r, r[5] + kSlotState, r[6] != 0 ? kSlotStateShown : kSlotStateHidden);
    if (fen::Ld8(r, r[5] + kSlotLayer) == 1) {
        if (r[6] == 0) {
            FEN_CYCLES(4);
            r[0] = r[5] + kSlotCursor;
            FEN_CALL(WindowCursorRequestReset);
            if (static_cast<s32>(r[7]) >= 0) {
                FEN_CYCLES(6);
                r[10] = fen::Ld32(r, kShownMapPool);
                r[8] = fen::Ld8(r, r[5] + kSlotY) - 1;
                while (static_cast<s32>(r[8]) <=
                       static_cast<s32>(fen::Ld8(r, r[5] + kSlotY) + fen::Ld8(r, r[5] + kSlotHeight))) {
                    for (r[9] = fen::Ld8(r, r[5] + kSlotX) - 1;
                         static_cast<s32>(r[9]) <=
                         static_cast<s32>(fen::Ld8(r, r[5] + kSlotX) + fen::Ld8(r, r[5] + kSlotWidth));
                         r[9]++) {
                        WINDOWS_PUT_CELL(1, r[10], r[9], r[8], 0);
                    }
                    r[8]++;
                }
            }
        }
        FEN_CALL(WindowSubFramesRedraw);
        FEN_CYCLES(4);
        fen::St8(r, fen::Ld32(r, kShownDirtyPool) + kDirtyLayer2, 1);
    } else if (r[6] != 0) {
        FEN_CYCLES(30);
        const u32 back = r[5] + kSlotBackPanel, frame = r[5] + kSlotFramePanel;
        r[0] = fen::Lsl(fen::Ld8(r, r[5] + kSlotX), 3);
        r[1] = fen::Lsl(fen::Ld8(r, r[5] + kSlotY), 3);
        r[2] = fen::Lsl(fen::Ld8(r, r[5] + kSlotWidth), 3);
        r[3] = fen::Lsl(fen::Ld8(r, r[5] + kSlotHeight), 3);
        fen::St16(r, back + kGfxX, r[0]);
        fen::St16(r, back + kGfxY, r[1]);
        fen::St16(r, back + kGfxWidth, r[2]);
        fen::St16(r, back + kGfxHeight, r[3]);
        fen::St16(r, frame + kGfxX, r[0] - 8);
        fen::St16(r, frame + kGfxY, r[1] - 8);
        fen::St16(r, frame + kGfxWidth, r[2] + 16);
        fen::St16(r, frame + kGfxHeight, r[3] + 16);
        if (fen::LdS8(r, r[5] + kSlotStyle) != kStyleFlushBack) {
            fen::St16(r, back + kGfxX, fen::Ld16(r, back + kGfxX) - 1);
            fen::St16(r, back + kGfxY, fen::Ld16(r, back + kGfxY) - 2);
            fen::St16(r, back + kGfxWidth, fen::Ld16(r, back + kGfxWidth) + 2);
            fen::St16(r, back + kGfxHeight, fen::Ld16(r, back + kGfxHeight) + 6);
        }
        r[0] = fen::Ld8(r, fen::Ld32(r, kShownDirtyPool) + kDirtyTranslucent) != 0 ? kAlphaTranslucent : kAlphaSolid;
        fen::St8(r, back + kGfxAlpha, r[0]);
    } else {
        FEN_CYCLES(4);
        r[0] = r[5] + kSlotCursor;
        FEN_CALL_NTH(WindowCursorRequestReset, 2);
        FEN_CYCLES(10);
        for (u32 i = 0; i < 8; i += 2) {
            fen::St16(r, r[5] + kSlotBackPanel + i, 0);
            fen::St16(r, r[5] + kSlotFramePanel + i, 0);
        }
    }
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR10);
}

// Changes the frame style and asks for the layer's redraw.
FEN_FUNC(WindowSetStyle) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kStyleSlotsPool) + r[0] * kSlotSize;
    fen::St8(r, r[4] + kSlotStyle, r[1]);
    r[0] = fen::Ld8(r, r[4] + kSlotId);
    FEN_CALL(WindowRewind);
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, r[4] + kSlotLayer);
    if (r[1] < 32) {
        r[2] = fen::Ld32(r, kStyleMaskPool);
        fen::St32(r, r[2] + kRedrawMask, fen::Ld32(r, r[2] + kRedrawMask) | fen::Lsl(1, r[1]));
    }
    FEN_POP_RETURN(kR4);
}

// Shows a window and, when asked, redraws its layer.
FEN_FUNC(WindowShow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = 1;
    FEN_CALL(WindowSetShown);
    FEN_CYCLES(6);
    if (r[5] != 0) {
        r[1] = fen::Ld8(r, fen::Ld32(r, kShowLayerPool) + r[4] * kSlotSize);
        if (r[1] < 32) {
            r[2] = fen::Ld32(r, kShowMaskPool);
            fen::St32(r, r[2] + kRedrawMask, fen::Ld32(r, r[2] + kRedrawMask) | fen::Lsl(1, r[1]));
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR5);
}

// Waits for a window to open: the game's routine behind the pool word, with r1 = 1.
FEN_FUNC(WindowOpenVeneer) {
    FEN_CYCLES(3);
    r[1] = 1;
    FEN_JUMP(fen::Ld32(r, kOpenRoutinePool));
}

FEN_FUNC(WindowOpenVeneerB) {
    FEN_CYCLES(3);
    r[1] = 1;
    FEN_JUMP(fen::Ld32(r, kOpenRoutineBPool));
}

// Hides a shown window, erases its cells and redraws its layer.
FEN_FUNC(WindowHide) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::LdS8(r, fen::Ld32(r, kHideStatePool) + r[4] * kSlotSize) == kSlotStateHidden) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[1] = 0;
    FEN_CALL(WindowSetShown);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowEraseCells);
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, fen::Ld32(r, kHideLayerPool) + r[4] * kSlotSize);
    if (r[1] < 32) {
        r[2] = fen::Ld32(r, kHideMaskPool);
        fen::St32(r, r[2] + kRedrawMask, fen::Ld32(r, r[2] + kRedrawMask) | fen::Lsl(1, r[1]));
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Writes cell 0 over the window's content rectangle.
FEN_FUNC(WindowEraseCells) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = fen::Ld32(r, kEraseSlotsPool) + r[0] * kSlotSize;
    r[5] = fen::Ld8(r, r[4] + kSlotLayer);
    if (r[5] == 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld8(r, r[4] + kSlotX);
        r[1] = fen::Ld8(r, r[4] + kSlotY);
        r[2] = fen::Ld8(r, r[4] + kSlotWidth);
        r[3] = fen::Ld8(r, r[4] + kSlotHeight);
        FEN_CALL(WindowMainEraseRect);
    } else {
        FEN_CYCLES(4);
        r[0] = r[5];
        FEN_CALL(WindowLayerBgMap);
        r[9] = r[0];
        for (r[6] = fen::Ld8(r, r[4] + kSlotY); r[6] < fen::Ld8(r, r[4] + kSlotY) + fen::Ld8(r, r[4] + kSlotHeight);
             r[6]++) {
            for (r[7] = fen::Ld8(r, r[4] + kSlotX);
                 r[7] < fen::Ld8(r, r[4] + kSlotX) + fen::Ld8(r, r[4] + kSlotWidth); r[7]++) {
                WINDOWS_PUT_CELL(1, r[9], r[7], r[6], 0);
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(WindowLayerMarkDirty);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// The BgMap of a layer; layer 2's also carries the layer-1 frames.
FEN_FUNC(WindowLayerBgMap) {
    FEN_CYCLES(5);
    if (r[0] == 1)
        r[0] = fen::Ld32(r, kLayer1MapPool);
    else if (r[0] == 2)
        r[0] = fen::Ld32(r, kLayer2MapPool);
    else
        r[0] = fen::Ld32(r, kLayer0MapPool);
    FEN_RETURN_LR();
}

// Moves a window: erased at the old place, shown and drawn at the new one.
FEN_FUNC(WindowMoveTo) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, kMoveSlotsPool) + r[4] * kSlotSize;
    FEN_CALL(WindowEraseCells);
    FEN_CYCLES(4);
    fen::St8(r, r[7] + kSlotX, r[5]);
    fen::St8(r, r[7] + kSlotY, r[6]);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(WindowSetShown);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(WindowDrawCells);
    FEN_POP_RETURN(kR4ToR7);
}

// Asks the next redraw pass to redraw the windows of a layer.
FEN_FUNC(WindowRedrawBitSet) {
    FEN_CYCLES(5);
    if (r[0] < 32) {
        r[1] = fen::Ld32(r, kRedrawMaskPool);
        fen::St32(r, r[1] + kRedrawMask, fen::Ld32(r, r[1] + kRedrawMask) | fen::Lsl(1, r[0]));
    }
    FEN_RETURN_LR();
}

#undef WINDOWS_PUT_CELL
