// The window manager's per-frame update: drawing priorities and the panel
// list of layer-0 windows, cursor requests taken and drawn, pending content
// bytes copied to VRAM, palette and map upload marks, the layer-0 cell
// buffers flushed and swapped; and the hand-over of panels, maps and
// palettes to the display.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kDirtyPool = 0x02028DE8, kGlobalsPool = 0x02028DEC, kSlotsPool = 0x02028DF0, kEntriesPool = 0x02028DF4,
              kScreenColourPool = 0x02028DF8, kColumnsPool = 0x02028DFC, kStylesPool = 0x02028E00,
              kFramePanelsPool = 0x02028E04, kPanelListPool = 0x02028E08, kPaletteAPool = 0x02028E0C,
              kPaletteBPool = 0x02028E10, kPaletteCPool = 0x02028E14, kIndexPool = 0x02028E18,
              kBufferDirtyPool = 0x02028E1C, kMap0Pool = 0x02028E20, kMap1Pool = 0x02028E24, kMap2Pool = 0x02028E28;
constexpr u32 kResetGlobalsPool = 0x02028E3C;
constexpr u32 kDrawPanelListPool = 0x02028E80, kDrawGlobalsPool = 0x02028E84;
constexpr u32 kUploadMapPools[] = {0x02028ED0, 0x02028ED4, 0x02028ED8};
constexpr u32 kUploadPalettePools[] = {0x02028EDC, 0x02028EE0, 0x02028EE4};
constexpr u32 kDisplayLock = 8;
// The window furthest back gets priorities 2k + 9 and 2k + 10 from this k.
constexpr u32 kFirstPriorityStep = 8;
} // namespace

// The front layer-0 buffer's rectangles into the layer-0 map, when it changed.
#define WINDOWS_FLUSH_FRONT(nth)                                                                  \
    FEN_CYCLES(6);                                                                                \
    r[1] = fen::Ld32(r, kBufferDirtyPool) + fen::LdS16(r, fen::Ld32(r, kIndexPool));              \
    if (fen::Ld8(r, r[1]) != 0) {                                                                 \
        r[0] = fen::Ld32(r, kMap0Pool);                                                           \
        FEN_CALL_NTH(WindowMainFlushRects, nth);                                                  \
        r[0] = fen::Ld32(r, kMap0Pool);                                                           \
        FEN_CALL_NTH(BgMapMarkDirty, nth);                                                        \
        FEN_CYCLES(3);                                                                            \
        fen::St8(r, fen::Ld32(r, kBufferDirtyPool) + fen::LdS16(r, fen::Ld32(r, kIndexPool)), 0); \
    }

// The per-frame update; a light one (full = 0) only draws the cursors and
// flushes the layer-0 buffer.
FEN_FUNC(WindowManagerUpdate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = r[0];
    fen::St8(r, fen::Ld32(r, kDirtyPool) + kDirtyFull, r[4]);
    r[9] = fen::Ld32(r, kGlobalsPool);
    r[10] = fen::Ld32(r, kEntriesPool);
    if ((r[4] & 0xFF) == 0) {
        r[5] = fen::LdS8(r, r[9] + kGlobCursorHead);
        while (r[5] != kNoSlot) {
            FEN_CYCLES(6);
            r[6] = r[10] + r[5] * kEntrySize;
            if (fen::Ld8(r, r[6] + kEntryActive) != 0) {
                r[0] = r[6] + kEntryState;
                FEN_CALL_NTH(WindowCursorStateDraw, 1);
            }
            r[5] = fen::LdS8(r, r[6] + kEntryNext);
        }
        WINDOWS_FLUSH_FRONT(1)
    } else {
        FEN_CYCLES(8);
        fen::St8(r, r[9] + kGlobCursorHead, fen::Ld8(r, r[9] + kGlobDepthHead));
        fen::St16(r, r[9] + kGlobPanelCount, 0);
        r[11] = kFirstPriorityStep;
        r[8] = fen::Ld32(r, kSlotsPool);
        r[5] = fen::LdS8(r, r[9] + kGlobDepthHead);
        while (r[5] != kNoSlot) {
            FEN_CYCLES(8);
            r[6] = r[10] + r[5] * kEntrySize;
            r[7] = r[8] + r[5] * kSlotSize;
            if (fen::Ld8(r, r[7] + kSlotState) != 0) {
                fen::St8(r, r[7] + kSlotNew, 0);
                fen::St8(r, r[6] + kEntryActive, 1);
                if (fen::Ld8(r, r[7] + kSlotLayer) == 0) {
                    FEN_CYCLES(10);
                    r[0] = fen::LdS16(r, r[9] + kGlobColourRow);
                    r[1] = fen::Ld8(r, fen::Ld32(r, kColumnsPool) + fen::Ld8(r, fen::Ld32(r, kScreenColourPool)));
                    FEN_CALL(WindowPaletteEntryAddress);
                    FEN_CYCLES(12);
                    fen::St32(r, r[7] + kSlotFramePanel + kGfxPalette, r[0]);
                    fen::St16(r, r[7] + kSlotFramePanel + kGfxPriority, 2 * r[11] + 9);
                    fen::St16(r, r[7] + kSlotBackPanel + kGfxPriority, 2 * r[11] + 10);
                    r[11] -= 1;
                    r[0] = fen::LdS8(r, fen::Ld32(r, kStylesPool) + fen::Lsl(0 - fen::LdS8(r, r[7] + kSlotStyle), 1));
                    if (static_cast<s32>(r[0]) >= 0 && fen::Ld16(r, r[7] + kSlotBackPanel + kGfxWidth) != 0) {
                        FEN_CYCLES(10);
                        r[1] = fen::Ld32(r, kFramePanelsPool) + r[0] * kFramePanelRow;
                        for (u32 i = 0; i < 4; i++)
                            fen::St16(r, r[7] + kSlotFramePanel + kGfxSelect2 + 2 * i, fen::Ld16(r, r[1] + 2 * i));
                        r[2] = fen::LdS16(r, r[9] + kGlobPanelCount);
                        if (static_cast<s32>(r[2]) < static_cast<s32>(kPanelLimit)) {
                            FEN_CYCLES(40);
                            r[3] = fen::Ld32(r, kPanelListPool) + r[2] * kPanelEntrySize;
                            for (u32 i = 0; i < kGfxSize; i += 4) {
                                fen::St32(r, r[3] + i, fen::Ld32(r, r[7] + kSlotBackPanel + i));
                                fen::St32(r, r[3] + kGfxSize + i, fen::Ld32(r, r[7] + kSlotFramePanel + i));
                            }
                            fen::St16(r, r[9] + kGlobPanelCount, r[2] + 1);
                        }
                    }
                }
                FEN_CYCLES(4);
                r[0] = r[6] + kEntryState;
                r[1] = r[7] + kSlotCursor;
                FEN_CALL(WindowCursorStateSync);
                r[0] = r[6] + kEntryState;
                FEN_CALL_NTH(WindowCursorStateDraw, 2);
            } else {
                FEN_CYCLES(3);
                fen::St8(r, r[6] + kEntryActive, 0);
                r[0] = r[6] + kEntryState;
                FEN_CALL(WindowCursorStateReset);
            }
            FEN_CYCLES(4);
            fen::St8(r, r[6] + kEntryNext, fen::Ld8(r, r[7] + kSlotNext));
            r[5] = fen::LdS8(r, r[7] + kSlotNext);
        }
        FEN_CYCLES(12);
        if (fen::Ld8(r, r[9] + kGlobPaletteReqA) != 0) {
            fen::St8(r, r[9] + kGlobPaletteReqA, 0);
            fen::St8(r, fen::Ld32(r, kPaletteAPool) + kPaletteBufDirty, 1);
        }
        if (fen::Ld8(r, r[9] + kGlobPaletteReqB) != 0) {
            fen::St8(r, r[9] + kGlobPaletteReqB, 0);
            fen::St8(r, fen::Ld32(r, kPaletteBPool) + kPaletteBufDirty, 1);
        }
        if (fen::Ld8(r, r[9] + kGlobPaletteReqC) != 0) {
            fen::St8(r, r[9] + kGlobPaletteReqC, 0);
            fen::St8(r, fen::Ld32(r, kPaletteCPool) + kPaletteBufDirty, 1);
        }
        for (r[5] = 0; r[5] < kSlotCount; r[5]++) {
            FEN_CYCLES(6);
            r[7] = r[8] + r[5] * kSlotSize;
            if (fen::Ld8(r, r[7] + kSlotState) == 0 || fen::Ld32(r, r[7] + kSlotPending) == 0) continue;
            r[0] = fen::Ld32(r, r[7] + kSlotDest);
            r[1] = fen::Ld32(r, r[7] + kSlotSource);
            r[2] = fen::Ld32(r, r[7] + kSlotPending);
            FEN_CALL(MemCopy32);
            FEN_CYCLES(8);
            r[2] = fen::Ld32(r, r[7] + kSlotPending) & ~3u;
            fen::St32(r, r[7] + kSlotSource, fen::Ld32(r, r[7] + kSlotSource) + r[2]);
            fen::St32(r, r[7] + kSlotDest, fen::Ld32(r, r[7] + kSlotDest) + r[2]);
            fen::St32(r, r[7] + kSlotPending, 0);
        }
        WINDOWS_FLUSH_FRONT(2)
        FEN_CALL(WindowMainFlip);
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, kDirtyPool);
        if (fen::Ld8(r, r[5] + kDirtyLayer1) != 0) {
            r[0] = fen::Ld32(r, kMap1Pool);
            FEN_CALL_NTH(BgMapMarkDirty, 3);
            fen::St8(r, r[5] + kDirtyLayer1, 0);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kDirtyLayer2) != 0) {
            r[0] = fen::Ld32(r, kMap2Pool);
            FEN_CALL_NTH(BgMapMarkDirty, 4);
            fen::St8(r, r[5] + kDirtyLayer2, 0);
        }
    }
    FEN_CALL(PointerSpriteTick);
    FEN_CALL(FadeBoxTableStep);
    FEN_POP_RETURN(kR4ToR11);
}

#undef WINDOWS_FLUSH_FRONT

// Empties the panel list before the frame's windows fill it.
FEN_FUNC(WindowPanelsReset) {
    FEN_CYCLES(3);
    fen::St16(r, fen::Ld32(r, kResetGlobalsPool) + kGlobPanelCount, 0);
    FEN_RETURN_LR();
}

// Hands every listed panel pair to the renderer, then the fading rectangles.
FEN_FUNC(WindowPanelsDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = fen::Ld32(r, kDrawPanelListPool);
    r[5] = fen::Ld32(r, kDrawGlobalsPool);
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::LdS16(r, r[5] + kGlobPanelCount)); r[6]++) {
        FEN_CYCLES(4);
        r[0] = r[4] + r[6] * kPanelEntrySize;
        FEN_CALL_NTH(ObjRecVeneer1f2a0, 1);
        r[0] = r[4] + r[6] * kPanelEntrySize + kGfxSize;
        FEN_CALL_NTH(ObjRecVeneer1f2a0, 2);
    }
    FEN_CALL(FadeBoxTableDraw);
    FEN_POP_RETURN(kR4ToR6);
}

// Uploads the three window maps and palettes under the display lock.
FEN_FUNC(WindowDisplayUpload) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = kDisplayLock;
    FEN_CALL(ResourceMaskAcquire);
    for (u32 i = 0; i < 3; i++) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kUploadMapPools[i]);
        if (i == 0)
            FEN_CALL_NTH(BgMapUpload, 1);
        else if (i == 1)
            FEN_CALL_NTH(BgMapUpload, 2);
        else
            FEN_CALL_NTH(BgMapUpload, 3);
    }
    for (u32 i = 0; i < 3; i++) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kUploadPalettePools[i]);
        if (i == 0)
            FEN_CALL_NTH(PaletteBufUpload, 1);
        else if (i == 1)
            FEN_CALL_NTH(PaletteBufUpload, 2);
        else
            FEN_CALL_NTH(PaletteBufUpload, 3);
    }
    FEN_CYCLES(2);
    r[0] = kDisplayLock;
    FEN_CALL(ResourceMaskRelease);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}
