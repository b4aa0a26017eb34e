// The 20 window slots: creation from a template with a run of character
// tiles on the window's layer, the depth list, the content buffer and its
// transfer to VRAM, closing with the tile run given back from the top, the
// frame colour bytes and the small accessors the rest of the game calls.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kCreateSlotsPool = 0x020276B8, kCreateGlobalsPool = 0x020276BC;
constexpr u32 kSetupSlotsPool = 0x02027898, kSetupEntriesPool = 0x0202789C, kSetupTileNextPool = 0x020278A0,
              kSetupGlobalsPool = 0x020278A4;
constexpr u32 kColourTablePool = 0x020278C0, kColourTableField = 224;
constexpr u32 kLinkGlobalsPool = 0x02027964, kLinkDepthPool = 0x02027968, kLinkNextPool = 0x0202796C,
              kLinkSlotsPool = 0x02027970;
constexpr u32 kUnlinkGlobalsPool = 0x020279FC, kUnlinkSlotsPool = 0x02027A00, kUnlinkNextPool = 0x02027A04;
constexpr u32 kSetDepthDepthPool = 0x02027A5C, kSetDepthLayerPool = 0x02027A60, kSetDepthMaskPool = 0x02027A64;
constexpr u32 kScreenFlagsPool = 0x02027A7C;
constexpr u32 kRewindSlotsPool = 0x02027B18;
constexpr u32 kClearContentPool = 0x02027B50, kClearSizePool = 0x02027B54;
constexpr u32 kFillContentPool = 0x02027B7C, kFillSizePool = 0x02027B80, kFillRoutinePool = 0x02027B84;
constexpr u32 kCloseSlotsPool = 0x02028224, kCloseTileNextPool = 0x02028228;
constexpr u32 kReleaseSlotsPool = 0x02028258;
constexpr u32 kTileNextSetPool = 0x0202826C, kTileNextGetPool = 0x02028280;
constexpr u32 kPixelRectPool = 0x020282C4, kPixelSizePool = 0x020282F0;
constexpr u32 kWordGetPool = 0x02028308, kWordSetPool = 0x02028320, kByteGetUPool = 0x02028338;
constexpr u32 kObjectPool = 0x02028350, kByteGetPool = 0x02028368, kWordNonZeroPool = 0x02028FC4;

// Panel values a new window starts with.
constexpr u32 kBackPriority = 9, kBackColour = 32, kBackAlpha = 144, kBackMode = 2;
constexpr u32 kFrameSelectSize = 24, kFramePriority = 10, kFrameMode = 6;
} // namespace

// Creates a window; a layer without windows restarts its tiles at 1.
FEN_FUNC(WindowCreate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = fen::Ld32(r, kCreateSlotsPool);
    r[6] = 0; // windows on layer 0
    r[7] = 0; // windows on the other layers
    for (r[3] = 0; r[3] < kSlotCount; r[3]++) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[2] + kSlotState) != 0) {
            if (fen::Ld8(r, r[2] + kSlotLayer) == 0)
                r[6] += 1;
            else
                r[7] += 1;
        }
        r[2] += kSlotSize;
    }
    FEN_CYCLES(6);
    r[8] = fen::Ld32(r, kCreateGlobalsPool);
    if (r[6] == 0) fen::St16(r, r[8] + kGlobTileNext, 1);
    if (r[7] == 0) fen::St16(r, r[8] + kGlobTileNext + 2, 1);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(WindowSlotSetup);
    FEN_POP_RETURN(kR4ToR8);
}

// Builds a window in the first free slot: template copy, content buffer,
// tile run, depth-list place, panels and cursor records. Every slot in use
// gives kNoFreeSlot and leaves every slot and the tile runs untouched.
FEN_FUNC(WindowSlotSetup) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR10 | kLr);
    r[8] = r[0];
    r[9] = r[1];
    r[10] = fen::Ld32(r, kSetupSlotsPool);
    r[4] = 0;
    r[5] = r[10];
    while (r[4] < kSlotCount && fen::Ld8(r, r[5] + kSlotState) != 0) {
        FEN_CYCLES(5);
        r[4] += 1;
        r[5] += kSlotSize;
    }
    if (r[4] >= kSlotCount) {
        // The table holds 20 windows; the next slot would lie past it and
        // past the cursor entries.
        FEN_CYCLES(2);
        r[0] = kNoFreeSlot;
        FEN_POP_RETURN(kR4ToR10);
    }
    FEN_CYCLES(20);
    r[6] = fen::Ld32(r, kSetupEntriesPool) + r[4] * kEntrySize;
    for (u32 i = 0; i < kTplSize; i += 4) fen::St32(r, r[5] + i, fen::Ld32(r, r[8] + i));
    r[7] = fen::Ld8(r, r[5] + kSlotWidth) * fen::Ld8(r, r[5] + kSlotHeight); // tiles
    fen::St32(r, r[5] + kSlotRowSpan, fen::Ld8(r, r[5] + kSlotWidth) * 8 - 8);
    r[0] = fen::Lsl(r[7], 6);
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(24);
    fen::St32(r, r[5] + kSlotContent, r[0]);
    r[2] = fen::Ld32(r, kSetupTileNextPool) + fen::Lsl(fen::Ld8(r, r[5] + kSlotLayer), 1);
    r[3] = fen::Ld16(r, r[2]);
    fen::St16(r, r[5] + kSlotFirstTile, r[3]);
    fen::St16(r, r[2], r[3] + r[7]);
    r[1] = r[3];
    if (fen::LdS8(r, r[5] + kSlotStyle) == kStyleBank1) r[1] |= kPaletteBank1;
    fen::St16(r, r[5] + kSlotFirstCell, r[1]);
    r[0] = fen::Lsl(r[3], 6) + (fen::Ld8(r, r[5] + kSlotLayer) == 0 ? kMainVram : kSubVram);
    fen::St32(r, r[5] + kSlotVram, r[0]);
    fen::St32(r, r[5] + kSlotDest, r[0]);
    fen::St32(r, r[5] + kSlotContentSize, fen::Lsl(r[7], 6));
    fen::St8(r, r[5] + kSlotMirrored, 0);
    r[0] = r[4];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(8);
    fen::St8(r, r[5] + kSlotId, r[4]);
    fen::St8(r, r[5] + kSlotState, kSlotStateCreated);
    fen::St8(r, r[5] + kSlotNew, 1);
    fen::St8(r, r[5] + kSlotDepth, r[9]);
    r[0] = r[4];
    FEN_CALL(WindowDepthLink);
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kSlotStatus, kStatusChoosing);
    r[0] = r[5] + kSlotBackPanel;
    FEN_CALL_NTH(GfxParams64Init, 1);
    FEN_CYCLES(10);
    r[0] = r[5] + kSlotBackPanel;
    fen::St8(r, r[0] + kGfxMode, kBackMode);
    fen::St16(r, r[0] + kGfxPriority, kBackPriority);
    fen::St8(r, r[0] + kGfxMode2, kBackMode);
    fen::St8(r, r[0] + kGfxColour, kBackColour);
    fen::St8(r, r[0] + kGfxColour + 1, kBackColour);
    fen::St8(r, r[0] + kGfxColour + 2, kBackColour);
    fen::St8(r, r[0] + kGfxAlpha, kBackAlpha);
    r[0] = r[5] + kSlotFramePanel;
    FEN_CALL_NTH(GfxParams64Init, 2);
    FEN_CYCLES(12);
    r[7] = r[5] + kSlotFramePanel;
    r[8] = fen::Ld32(r, kSetupGlobalsPool);
    fen::St16(r, r[7] + kGfxSelect, fen::Ld16(r, r[8] + kGlobFrameSelect));
    fen::St16(r, r[7] + kGfxSelect2, 0);
    fen::St16(r, r[7] + kGfxSelect3, 0);
    fen::St16(r, r[7] + kGfxSelect4, kFrameSelectSize);
    fen::St16(r, r[7] + kGfxSelect5, kFrameSelectSize);
    fen::St32(r, r[7] + kGfxGraphics, fen::Ld32(r, r[8] + kGlobFrameGraphics));
    r[0] = fen::LdS16(r, r[8] + kGlobColourRow);
    r[1] = 0;
    FEN_CALL(WindowPaletteEntryAddress);
    FEN_CYCLES(10);
    fen::St32(r, r[7] + kGfxPalette, r[0]);
    fen::St8(r, r[7] + kGfxMode, kFrameMode);
    fen::St16(r, r[7] + kGfxPriority, kFramePriority);
    fen::St16(r, r[7] + kGfxX, 0);
    fen::St16(r, r[7] + kGfxY, 0);
    fen::St16(r, r[7] + kGfxWidth, 0);
    fen::St16(r, r[7] + kGfxHeight, 0);
    r[0] = r[5] + kSlotCursor;
    FEN_CALL(WindowCursorRequestReset);
    FEN_CYCLES(3);
    fen::St8(r, r[6] + kEntryActive, 0);
    r[0] = r[6] + kEntryState;
    FEN_CALL(WindowCursorStateReset);
    FEN_CYCLES(4);
    fen::St8(r, r[6] + kEntryLayer, fen::Ld8(r, r[5] + kSlotLayer));
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR10);
}

// The colour [row][column] of the 256-column colour table.
FEN_FUNC(WindowPaletteEntryAddress) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kColourTablePool)) + kColourTableField);
    r[0] = r[2] + fen::Lsl(fen::Lsl(r[0], 8) + r[1], 1);
    FEN_RETURN_LR();
}

// Links a slot into the depth list after every slot of equal or greater depth.
FEN_FUNC(WindowDepthLink) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = fen::Ld32(r, kLinkGlobalsPool);
    r[5] = fen::Ld32(r, kLinkDepthPool);
    r[6] = fen::Ld32(r, kLinkNextPool);
    r[7] = fen::Ld32(r, kLinkSlotsPool);
    r[1] = fen::LdS8(r, r[4] + kGlobDepthHead);
    if (r[1] == kNoSlot) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kGlobDepthHead, r[0]);
        fen::St8(r, r[6] + r[0] * kSlotSize, kNoSlot);
        FEN_POP_RETURN(kR4ToR7);
    }
    const u32 depth = fen::LdS8(r, r[5] + r[0] * kSlotSize);
    r[2] = kNoSlot; // previous
    while (r[1] != kNoSlot &&
           static_cast<s32>(fen::LdS8(r, r[7] + r[1] * kSlotSize + kSlotDepth)) >= static_cast<s32>(depth)) {
        FEN_CYCLES(7);
        r[2] = r[1];
        r[1] = fen::LdS8(r, r[7] + r[1] * kSlotSize + kSlotNext);
    }
    FEN_CYCLES(4);
    if (r[2] == kNoSlot) {
        fen::St8(r, r[6] + r[0] * kSlotSize, fen::Ld8(r, r[4] + kGlobDepthHead));
        fen::St8(r, r[4] + kGlobDepthHead, r[0]);
    } else {
        fen::St8(r, r[6] + r[0] * kSlotSize, fen::Ld8(r, r[6] + r[2] * kSlotSize));
        fen::St8(r, r[6] + r[2] * kSlotSize, r[0]);
    }
    FEN_POP_RETURN(kR4ToR7);
}

// Takes a slot out of the depth list. A slot that is not in the list leaves
// the list as it is (the walk ends on the list's end, not on a slot).
FEN_FUNC(WindowDepthUnlink) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = fen::Ld32(r, kUnlinkGlobalsPool);
    r[5] = fen::Ld32(r, kUnlinkSlotsPool);
    r[6] = fen::Ld32(r, kUnlinkNextPool);
    r[1] = fen::LdS8(r, r[4] + kGlobDepthHead);
    r[2] = kNoSlot;
    while (r[1] != kNoSlot && fen::Ld8(r, r[5] + r[1] * kSlotSize + kSlotId) != r[0]) {
        FEN_CYCLES(7);
        r[2] = r[1];
        r[1] = fen::LdS8(r, r[6] + r[1] * kSlotSize);
    }
    FEN_CYCLES(5);
    if (r[1] == kNoSlot) FEN_POP_RETURN(kR4ToR6);
    if (r[2] == kNoSlot)
        fen::St8(r, r[4] + kGlobDepthHead, fen::Ld8(r, r[6] + r[1] * kSlotSize));
    else
        fen::St8(r, r[6] + r[2] * kSlotSize, fen::Ld8(r, r[6] + r[1] * kSlotSize));
    fen::St8(r, r[6] + r[1] * kSlotSize, kNoSlot);
    FEN_POP_RETURN(kR4ToR6);
}

// Moves a window to a new depth and redraws its layer in the new order.
FEN_FUNC(WindowSetDepth) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(WindowDepthUnlink);
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, kSetDepthDepthPool) + r[4] * kSlotSize, r[5]);
    r[0] = r[4];
    FEN_CALL(WindowDepthLink);
    FEN_CYCLES(8);
    r[1] = fen::Ld8(r, fen::Ld32(r, kSetDepthLayerPool) + r[4] * kSlotSize);
    if (r[1] < 32) {
        r[2] = fen::Ld32(r, kSetDepthMaskPool);
        fen::St32(r, r[2] + kRedrawMask, fen::Ld32(r, r[2] + kRedrawMask) | fen::Lsl(1, r[1]));
    }
    if (r[1] == 1) FEN_CALL(WindowSubFramesRedraw);
    FEN_POP_RETURN(kR4ToR5);
}

// Sets the frame colour byte of a screen (screen 2 is the sub screen too).
FEN_FUNC(WindowScreenFlagSet) {
    FEN_CYCLES(5);
    if (r[1] == 2) r[1] = 1;
    fen::St8(r, fen::Ld32(r, kScreenFlagsPool) + r[1], r[0]);
    FEN_RETURN_LR();
}

// The same frame colour byte on both screens.
FEN_FUNC(WindowScreenFlagSetBoth) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL_NTH(WindowScreenFlagSet, 1);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL_NTH(WindowScreenFlagSet, 2);
    FEN_POP_RETURN(kR4);
}

// The whole content buffer goes to VRAM at the next full update.
FEN_FUNC(WindowRewind) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kRewindSlotsPool) + r[0] * kSlotSize;
    fen::St32(r, r[1] + kSlotSource, fen::Ld32(r, r[1] + kSlotContent));
    fen::St32(r, r[1] + kSlotDest, fen::Ld32(r, r[1] + kSlotVram));
    fen::St32(r, r[1] + kSlotPending, fen::Ld32(r, r[1] + kSlotContentSize));
    FEN_RETURN_LR();
}

// Clears the content buffer and sends it whole.
FEN_FUNC(WindowClearContent) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kClearContentPool) + r[4] * kSlotSize);
    r[2] = fen::Ld32(r, fen::Ld32(r, kClearSizePool) + r[4] * kSlotSize);
    r[1] = 0;
    FEN_CALL(MemSet);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_POP_RETURN(kR4);
}

// Clears the content buffer with the game's fill routine, without a rewind.
FEN_FUNC(WindowFillZeroVeneer) {
    FEN_CYCLES(8);
    r[3] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kFillContentPool) + r[3] * kSlotSize);
    r[2] = fen::Ld32(r, fen::Ld32(r, kFillSizePool) + r[3] * kSlotSize);
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, kFillRoutinePool));
}

// Closes a window: hides it, gives its tiles back from the top of the layer,
// frees the content, unlinks and frees the slot.
FEN_FUNC(WindowClose) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kCloseSlotsPool);
    r[6] = r[5] + r[4] * kSlotSize;
    FEN_CALL(WindowHide);
    FEN_CYCLES(6);
    r[7] = fen::Ld8(r, r[6] + kSlotLayer);
    r[8] = 1; // the highest end of a tile run still in use
    for (r[3] = 0; r[3] < kSlotCount; r[3]++) {
        FEN_CYCLES(8);
        r[2] = r[5] + r[3] * kSlotSize;
        if (r[2] == r[6] || fen::Ld8(r, r[2] + kSlotState) == 0 || fen::Ld8(r, r[2] + kSlotLayer) != r[7]) continue;
        r[1] = fen::Ld16(r, r[2] + kSlotFirstTile) + fen::Ld8(r, r[2] + kSlotWidth) * fen::Ld8(r, r[2] + kSlotHeight);
        if (static_cast<s32>(r[8]) < static_cast<s32>(r[1])) r[8] = r[1];
    }
    FEN_CYCLES(6);
    fen::St16(r, fen::Ld32(r, kCloseTileNextPool) + fen::Lsl(r[7], 1), r[8]);
    r[0] = fen::Ld32(r, r[6] + kSlotContent);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[6] + kSlotId);
    FEN_CALL(WindowDepthUnlink);
    FEN_CYCLES(2);
    fen::St8(r, r[6] + kSlotState, kSlotStateFree);
    FEN_POP_RETURN(kR4ToR8);
}

// Frees a window without hiding it or giving its tiles back; the screens
// that use it set the tile index themselves.
FEN_FUNC(WindowRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kReleaseSlotsPool) + r[0] * kSlotSize;
    r[0] = fen::Ld32(r, r[4] + kSlotContent);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[4] + kSlotId);
    FEN_CALL(WindowDepthUnlink);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kSlotState, kSlotStateFree);
    FEN_POP_RETURN(kR4);
}

// Stores a layer's next free tile index.
FEN_FUNC(WindowTileNextSet) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, kTileNextSetPool) + fen::Lsl(r[0], 1), r[1]);
    FEN_RETURN_LR();
}

// A layer's next free tile index.
FEN_FUNC(WindowTileNextGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::Ld32(r, kTileNextGetPool) + fen::Lsl(r[0], 1));
    FEN_RETURN_LR();
}

// The content rectangle in pixels: top, bottom, left, right.
FEN_FUNC(WindowGetPixelRect) {
    FEN_CYCLES(14);
    r[2] = fen::Ld32(r, kPixelRectPool) + r[0] * kSlotSize;
    r[3] = fen::Ld8(r, r[2] + kSlotY);
    fen::St32(r, r[1] + 0, fen::Lsl(r[3], 3));
    fen::St32(r, r[1] + 4, fen::Lsl(r[3] + fen::Ld8(r, r[2] + kSlotHeight), 3));
    r[3] = fen::Ld8(r, r[2] + kSlotX);
    fen::St32(r, r[1] + 8, fen::Lsl(r[3], 3));
    fen::St32(r, r[1] + 12, fen::Lsl(r[3] + fen::Ld8(r, r[2] + kSlotWidth), 3));
    FEN_RETURN_LR();
}

// The content size in pixels: width, height.
FEN_FUNC(WindowGetPixelSize) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, kPixelSizePool) + r[0] * kSlotSize;
    fen::St32(r, r[1] + 0, fen::Lsl(fen::Ld8(r, r[2] + kSlotWidth), 3));
    fen::St32(r, r[1] + 4, fen::Lsl(fen::Ld8(r, r[2] + kSlotHeight), 3));
    FEN_RETURN_LR();
}

// The status word the window kinds report their outcome in.
FEN_FUNC(WindowSlotWordGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kWordGetPool) + r[0] * kSlotSize);
    FEN_RETURN_LR();
}

FEN_FUNC(WindowSlotWordSet) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kWordSetPool) + r[0] * kSlotSize, r[1]);
    FEN_RETURN_LR();
}

// A byte of the slot, through the field address in the pool word.
FEN_FUNC(WindowSlotByteGetU) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kByteGetUPool) + r[0] * kSlotSize);
    FEN_RETURN_LR();
}

// The window kind's own object.
FEN_FUNC(SlotObjectById) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kObjectPool) + r[0] * kSlotSize + kSlotObject);
    FEN_RETURN_LR();
}

// The window's state: free, created, shown or hidden.
FEN_FUNC(WindowSlotByteGet) {
    FEN_CYCLES(4);
    r[0] = fen::LdS8(r, fen::Ld32(r, kByteGetPool) + r[0] * kSlotSize);
    FEN_RETURN_LR();
}

// Whether a word of the slot, through the field address in the pool word, is set.
FEN_FUNC(WindowSlotWordNonZero) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kWordNonZeroPool) + r[0] * kSlotSize) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// No cursor, no arrow marks.
FEN_FUNC(WindowCursorRequestReset) {
    FEN_CYCLES(5);
    r[1] = 0;
    fen::St32(r, r[0] + kReqMode, r[1]);
    fen::St8(r, r[0] + kReqChanged, r[1]);
    fen::St8(r, r[0] + kReqArrowBack, r[1]);
    fen::St8(r, r[0] + kReqArrowOn, r[1]);
    FEN_RETURN_LR();
}

// No cursor drawn, no sequence set on the cursor object.
FEN_FUNC(WindowCursorStateReset) {
    FEN_CYCLES(5);
    r[1] = 0;
    fen::St32(r, r[0] + kCurMode, r[1]);
    fen::St16(r, r[0] + kCurSequence, 0xFFFF);
    fen::St32(r, r[0] + kCurCounter, r[1]);
    FEN_RETURN_LR();
}
