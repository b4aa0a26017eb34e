// The music display panel (panel family E): a grid window and four animated
// figures that follow overlay 9's track player. Overlay 9 hands overlay 1 the
// display mode and a copy of its player record every frame (through the
// display entry at 0x02330E38); while the panel is shown it compares that
// live copy with the copy it last drew and redraws only the figures whose
// inputs changed. Its life cycle is family C's.
#include "game/overlays/ov01/layout.h"
#include "game/overlays/ov09/layout.h"

using namespace ov01;
using ov09::kTpButton1, ov09::kTpButton2, ov09::kTpLocked, ov09::kTpPlaying, ov09::kTpRepeat, ov09::kTpSize,
    ov09::kTpWord48;

namespace {
constexpr u32 kStateWaitHost = 0, kStateIdle = 1, kStateOpening = 2, kStateSettling = 3, kStateDrawn = 4,
              kStateShowWait = 5, kStateShown = 6, kStateClosing = 7, kStateClosed = 8;

// Figure set-up on creation: resource slot, the first and third numbers of
// ObjRecSetup, its first stack word, and the position.
struct FigureSetup {
    u32 figure, slot, number, value, stackWord, x, y;
};
constexpr FigureSetup kFigures[] = {
    {kPeFigure1, kPeSetSlot, 4, 0x000, 4, 120, 80},
    {kPeFigure2, kPeSetSlot, 8, 0x100, 5, 120, 100},
    {kPeFigure3, kPeSetSlot, 8, 0x200, 6, 120, 120},
    {kPeFigure4, kPeExtraSlot, 1, 0x300, 7, 80, 72},
};

// The panel object from the pointer variable behind `pool`, into r[4].
void LoadPanel(u32* r, u32 pool) { r[4] = fen::Ld32(r, fen::Ld32(r, pool)); }

// HostForwardB() == 0: overlay 0's host is ready (r0 = 1), else r0 = 0.
fen::Flow HostReady(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(HostForwardB, nth);
    r[0] = r[0] == 0 ? 1 : 0;
    return fen::Flow::Next;
}

// The host request.
fen::Flow HostRequest(fen::Frame& f, u32* r, u32 nth) {
    r[0] = kPanelHostRequest;
    FEN_CALL_OVERLAY_NTH(HostForwardA, nth);
    return fen::Flow::Next;
}

// ObjRecSetup(figure r[5], frame r[1], 0, value r[3], stack: k, 0, 1, 0).
fen::Flow SetupFigure(fen::Frame& f, u32* r, u32 k, u32 nth) {
    fen::OutArg(r, 0, k);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, 1);
    fen::OutArg(r, 3, 0);
    r[0] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(ObjRecSetup, nth);
    return fen::Flow::Next;
}

void Place(u32* r, u32 figure, u32 x, u32 y) {
    fen::St16(r, figure + kFigX, x);
    fen::St16(r, figure + kFigY, y);
}
} // namespace

// Allocates the panel, loads the figure set and one of three extra figures
// at random, and sets the four figures up; r0 = 1.
FEN_FUNC(Ov1PanelECreate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[0] = kPanelESize;
    r[1] = kPanelHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kPeCreatePanelPool), r[4]);
    FEN_CALL(Ov1PanelEReset);
    r[0] = kPanelHostRequest;
    FEN_CALL_AT_NTH(kGlueCreated, 1);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kPeWindow, kNoWindow);
    fen::St8(r, r[4] + kPeRedrawRequest, 1);
    fen::St8(r, r[4] + kPeCloseRequest, 0);
    fen::St32(r, r[4] + kPeState, kStateWaitHost);
    r[0] = 3;
    FEN_CALL(Rand16Below);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kPeCreateResTablePool));
    r[1] = fen::Ld32(r, kPeFigureSetNamePool);
    FEN_CALL_NTH(Res56Load, 1);
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kPeSetSlot, r[0]);
    r[0] = fen::Ld32(r, fen::Ld32(r, kPeCreateResTablePool));
    r[1] = fen::Ld32(r, fen::Ld32(r, kPeExtraNamesPool) + fen::Lsl(r[6], 2));
    FEN_CALL_NTH(Res56Load, 2);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kPeExtraSlot, r[0]);
    r[0] = r[4] + kPeHeader;
    FEN_CALL(GfxAttrMaskInit);
    FEN_CYCLES(8);
    fen::St16(r, r[4] + kPeHeader + 4, fen::Ld16(r, r[4] + kPeHeader + 4) & kPriorityClear);
    fen::St16(r, r[4] + kPeHeader + 10, fen::Ld16(r, r[4] + kPeHeader + 10) & kPriorityClear);
    for (u32 i = 0; i < 4; i++) {
        const FigureSetup& s = kFigures[i];
        FEN_CYCLES(12);
        r[5] = r[4] + s.figure;
        r[0] = r[5];
        FEN_CALL(AnimObjActivate);
        if (s.slot == kPeSetSlot) {
            FEN_CYCLES(4);
            fen::St16(r, r[5] + kFigFlags, fen::Ld16(r, r[5] + kFigFlags) | kFigOwnParams);
            r[0] = r[5];
            r[1] = r[4] + kPeHeader;
            FEN_CALL(ObjRecSetParams6);
        }
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld16(r, r[4] + s.slot);
        FEN_CALL(AnimObjSetSequence);
        r[1] = s.number;
        r[3] = s.value;
        FEN_DO(SetupFigure(f, r, s.stackWord, 1));
        FEN_CYCLES(4);
        Place(r, r[5], s.x, s.y);
        fen::St16(r, r[5] + kFigWord56, 0);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Back to the idle state with both player copies as Ov9Head leaves them
// (overlay 9 is the overlay loaded at that address while the panel runs)
// and no figure flagged.
FEN_FUNC(Ov1PanelEReset) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    LoadPanel(r, kPeResetPanelPool);
    fen::St8(r, r[4] + kPeFrameFlag, 0);
    fen::St32(r, r[4] + kPeState, kStateIdle);
    fen::St8(r, r[4] + kPeBusy, 1);
    fen::St8(r, r[4] + kPeRedrawRequest, 0);
    fen::St32(r, r[4] + kPeLiveMode, 0);
    fen::St32(r, r[4] + kPeShownMode, 0);
    r[0] = r[4] + kPeLiveCopy;
    r[1] = 0;
    FEN_CALL_AT_NTH(kOv9HeadAddress, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kPeShownCopy;
    r[1] = 0;
    FEN_CALL_AT_NTH(kOv9HeadAddress, 2);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kPeLiveChanged, 0);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[4] + kPeRedraw + i, 0);
    FEN_POP_RETURN(kR4);
}

// Not forced and not closed yet: asks the panel to close (r0 = 0).
// Otherwise closes its window, gives both resource slots back and frees it (r0 = 1).
FEN_FUNC(Ov1PanelEFree) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    LoadPanel(r, kPeFreePanelPool);
    if (r[0] == 0 && fen::Ld32(r, r[4] + kPeState) != kStateClosed) {
        fen::St8(r, r[4] + kPeCloseRequest, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Ov1PanelEReset);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kPeState, kStateClosed);
    r[0] = static_cast<u32>(fen::LdS8(r, r[4] + kPeWindow));
    if (r[0] != kNoWindowId) FEN_CALL(IdLabelWinClose);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kPeFreeResTablePool));
    r[1] = fen::Ld16(r, r[4] + kPeSetSlot);
    FEN_CALL_NTH(ObjRecVeneer1d72c, 1);
    r[0] = fen::Ld32(r, fen::Ld32(r, kPeFreeResTablePool));
    r[1] = fen::Ld16(r, r[4] + kPeExtraSlot);
    FEN_CALL_NTH(ObjRecVeneer1d72c, 2);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kPeFreePanelPool), 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// The panel's per-frame life cycle (family C's); once shown it flags the
// figures whose inputs differ between the live and the shown player copy
// and takes the live copy as shown.
FEN_FUNC(Ov1PanelEUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    LoadPanel(r, kPeUpdatePanelPool);
    switch (fen::Ld32(r, r[4] + kPeState)) {
    case kStateWaitHost:
        FEN_CYCLES(2);
        FEN_DO(HostReady(f, r, 1));
        if (r[0] == 0) {
            fen::St8(r, r[4] + kPeBusy, 1);
            break;
        }
        fen::St32(r, r[4] + kPeState, kStateIdle);
        [[fallthrough]];
    case kStateIdle:
        FEN_CYCLES(3);
        FEN_DO(HostReady(f, r, 2));
        if (r[0] == 0) {
            fen::St8(r, r[4] + kPeBusy, 1);
        } else if (fen::Ld8(r, r[4] + kPeCloseRequest) != 0) {
            FEN_DO(HostRequest(f, r, 1));
            fen::St8(r, r[4] + kPeBusy, 1);
            fen::St32(r, r[4] + kPeState, kStateClosing);
        } else if (fen::Ld8(r, r[4] + kPeRedrawRequest) != 0) {
            fen::St8(r, r[4] + kPeBusy, 1);
            fen::St8(r, r[4] + kPeRedrawRequest, 0);
            fen::St32(r, r[4] + kPeState, kStateOpening);
        } else {
            fen::St8(r, r[4] + kPeBusy, 0);
        }
        break;
    case kStateShowWait:
        FEN_CYCLES(2);
        FEN_DO(HostReady(f, r, 3));
        if (r[0] == 0) {
            fen::St8(r, r[4] + kPeBusy, 1);
            break;
        }
        fen::St32(r, r[4] + kPeState, kStateShown);
        [[fallthrough]];
    case kStateShown:
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kPeCloseRequest) != 0 || fen::Ld8(r, r[4] + kPeRedrawRequest) != 0) {
            FEN_DO(HostRequest(f, r, 2));
            fen::St32(r, r[4] + kPeState, kStateWaitHost);
            fen::St8(r, r[4] + kPeBusy, 1);
        } else if (fen::Ld8(r, r[4] + kPeLiveChanged) == 0) {
            fen::St8(r, r[4] + kPeBusy, 0);
        } else {
            FEN_CYCLES(30);
            const u32 live = r[4] + kPeLiveCopy, shown = r[4] + kPeShownCopy;
            r[5] = fen::Ld32(r, r[4] + kPeLiveMode) != fen::Ld32(r, r[4] + kPeShownMode) ? 1 : 0;
            const auto differs8 = [&](u32 off) { return fen::Ld8(r, live + off) != fen::Ld8(r, shown + off); };
            const auto differs32 = [&](u32 off) { return fen::Ld32(r, live + off) != fen::Ld32(r, shown + off); };
            if (r[5] != 0 || differs8(kTpLocked) || differs32(kTpButton1)) fen::St8(r, r[4] + kPeRedraw + 0, 1);
            if (r[5] != 0 || differs8(kTpRepeat) || differs32(kTpButton2)) fen::St8(r, r[4] + kPeRedraw + 1, 1);
            if (r[5] != 0 || differs8(kTpPlaying) || differs32(kTpWord48)) fen::St8(r, r[4] + kPeRedraw + 2, 1);
            if (r[5] != 0 || differs8(kTpPlaying)) fen::St8(r, r[4] + kPeRedraw + 3, 1);
            fen::St32(r, r[4] + kPeShownMode, fen::Ld32(r, r[4] + kPeLiveMode));
            for (u32 i = 0; i < kTpSize; i += 4) fen::St32(r, shown + i, fen::Ld32(r, live + i));
            fen::St8(r, r[4] + kPeLiveChanged, 0);
            fen::St8(r, r[4] + kPeBusy, 1);
        }
        break;
    case kStateClosing:
        FEN_CYCLES(2);
        FEN_DO(HostReady(f, r, 4));
        if (r[0] == 0) break;
        FEN_CYCLES(3);
        r[0] = static_cast<u32>(fen::LdS8(r, r[4] + kPeWindow));
        if (r[0] != kNoWindowId) {
            FEN_CALL(IdLabelWinClose);
            fen::St8(r, r[4] + kPeWindow, kNoWindow);
        }
        fen::St32(r, r[4] + kPeState, kStateClosed);
        [[fallthrough]];
    case kStateClosed:
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kPeBusy, 0);
        break;
    default: break; // 2 to 4 belong to the set-up and the show step
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Opens the grid window, waits for it to settle, then resets (both player
// copies cleared) and draws the grid table.
FEN_FUNC(Ov1PanelESetup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    LoadPanel(r, kPeSetupPanelPool);
    r[0] = fen::Ld32(r, r[4] + kPeState);
    if (r[0] == kStateOpening) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kPeBusy, 1);
        if (fen::LdS8(r, r[4] + kPeWindow) == kNoWindowId) {
            r[0] = 0;
            r[1] = 0;
            r[2] = 0;
            r[3] = fen::Ld32(r, kPeLabelPool);
            FEN_CALL(IdLabelWinCreate);
            fen::St8(r, r[4] + kPeWindow, r[0]);
        }
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kPeState, kStateSettling);
    } else if (r[0] == kStateSettling) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kPeBusy, 1);
        r[0] = static_cast<u32>(fen::LdS8(r, r[4] + kPeWindow));
        FEN_CALL(LabelWinIsBusy_at_0202FEF0);
        if (r[0] == 0) {
            FEN_CALL(Ov1PanelEReset);
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 1);
            fen::OutArg(r, 1, 1);
            r[0] = fen::Ld32(r, kPeGridPool);
            r[1] = 0;
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(DisplayLayerLoadImage);
            fen::St32(r, r[4] + kPeState, kStateDrawn);
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Raises the frame flag of a drawn panel, then redraws the flagged figures
// from the shown copy: the two button figures by their flag and highlight,
// the marker at the player's word +48, the playing figure.
FEN_FUNC(Ov1PanelEShow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    LoadPanel(r, kPeShowPanelPool);
    if (fen::Ld32(r, r[4] + kPeState) == kStateDrawn) {
        fen::St8(r, r[4] + kPeFrameFlag, 1);
        fen::St32(r, r[4] + kPeState, kStateShowWait);
    }
    r[6] = r[4] + kPeShownCopy;
    const bool compact = fen::Ld32(r, r[4] + kPeShownMode) == kShowTrackList;
    if (fen::Ld8(r, r[4] + kPeRedraw + 0) != 0) {
        FEN_CYCLES(8);
        const bool on = fen::Ld8(r, r[6] + kTpLocked) != 0,
                   lit = static_cast<s32>(fen::Ld32(r, r[6] + kTpButton1)) > 0;
        r[5] = r[4] + kPeFigure1;
        r[1] = on ? (lit ? 3 : 4) : (lit ? 5 : 2);
        r[3] = 0;
        FEN_DO(SetupFigure(f, r, 4, 1));
        FEN_CYCLES(4);
        Place(r, r[5], compact ? 160 : 228, compact ? 22 : 82);
        fen::St8(r, r[4] + kPeRedraw + 0, 0);
    }
    if (fen::Ld8(r, r[4] + kPeRedraw + 1) != 0) {
        FEN_CYCLES(8);
        const bool on = fen::Ld8(r, r[6] + kTpRepeat) != 0,
                   lit = static_cast<s32>(fen::Ld32(r, r[6] + kTpButton2)) > 0;
        r[5] = r[4] + kPeFigure2;
        r[1] = on ? (lit ? 7 : 8) : (lit ? 9 : 6);
        r[3] = 0x100;
        FEN_DO(SetupFigure(f, r, 5, 2));
        FEN_CYCLES(4);
        Place(r, r[5], compact ? 180 : 228, compact ? 22 : 96);
        fen::St8(r, r[4] + kPeRedraw + 1, 0);
    }
    if (fen::Ld8(r, r[4] + kPeRedraw + 2) != 0) {
        FEN_CYCLES(8);
        r[5] = r[4] + kPeFigure3;
        r[1] = fen::Ld8(r, r[4] + kPeLiveCopy + kTpPlaying) != 0 ? 1 : 0;
        r[3] = 0x200;
        FEN_DO(SetupFigure(f, r, 6, 3));
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[6] + kTpWord48);
        Place(r, r[5], kMarkerX + fen::Asr(r[0] + (r[0] >> 31), 1), kMarkerY);
        fen::St8(r, r[4] + kPeRedraw + 2, 0);
    }
    if (fen::Ld8(r, r[4] + kPeRedraw + 3) != 0) {
        FEN_CYCLES(8);
        r[5] = r[4] + kPeFigure4;
        r[1] = fen::Ld8(r, r[6] + kTpPlaying) != 0 ? 0 : 1;
        r[3] = 0x300;
        FEN_DO(SetupFigure(f, r, 7, 4));
        fen::St8(r, r[4] + kPeRedraw + 3, 0);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Applies the frame flag, then advances the figures the shown mode uses:
// the button figures in every mode, the playing figure in the paired list's
// mode and the marker there while the player's word +48 is positive.
FEN_FUNC(Ov1PanelEFrame) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    LoadPanel(r, kPeFramePanelPool);
    if (fen::Ld8(r, r[4] + kPeFrameFlag) != 0) {
        FEN_CYCLES(3);
        r[0] = 1;
        r[1] = 2;
        FEN_CALL(DispSettingSetMaskBit);
        fen::St8(r, r[4] + kPeFrameFlag, 0);
        r[0] = kPanelHostRequest;
        FEN_CALL_AT_NTH(kGlueFrame, 1);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kPeShownMode) != 0) {
        r[0] = r[4] + kPeFigure1;
        FEN_CALL_NTH(ObjRecTick, 1);
        r[0] = r[4] + kPeFigure2;
        FEN_CALL_NTH(ObjRecTick, 2);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kPeShownMode) == kShowPairList) {
        r[0] = r[4] + kPeFigure4;
        FEN_CALL_NTH(ObjRecTick, 3);
        FEN_CYCLES(3);
        if (static_cast<s32>(fen::Ld32(r, r[4] + kPeShownCopy + kTpWord48)) > 0) {
            r[0] = r[4] + kPeFigure3;
            FEN_CALL_NTH(ObjRecTick, 4);
        }
    }
    FEN_POP_RETURN(kR4);
}
