// Screen panels: family C (a grid panel in a window of its own) with its life
// cycle of create, wait for overlay 0's host, draw, show, redraw and close;
// the call-through veneers of families B, C and D; family B's window text and
// the release of its figure.
#include "game/declarations/hooks.h"
#include "game/main/text/records.h"
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
using text::kParamBlockSize;
constexpr u32 kPanelCTemplatePool = 0x0232FCF8, kPanelCGridPool = 0x0232FCFC;

// Family B's window text: a number in two places of the divisor's base, and a
// second line while a progress condition holds.
constexpr u32 kBDivisorPool = 0x0232F904, kBFlagsPool = 0x0232F908, kBSecondTextPool = 0x0232F90C;
constexpr u32 kBFirstText = 0x20C, kBSecondQuery = 22;
constexpr u32 kTextBufferBytes = 1024, kSecondLineBytes = 256;
using text::kParamValues;

// Family B's figure record G: two shown flags and the resource slot.
constexpr u32 kFigurePool = 0x02330FE4, kFigureResourceVarPool = 0x02331038;
constexpr u32 kFgShown = 0, kFgActive = 1, kFgSlot = 2;

// The panel object, or 0 before creation.
u32 PanelC(u32* r) { return fen::Ld32(r, fen::Ld32(r, kPanelCPtrPool)); }
} // namespace

FEN_FUNC(Ov1PanelBVeneer1) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0232F404);
    FEN_JUMP(fen::Ld32(r, 0x0232F400));
}

FEN_FUNC(Ov1PanelBVeneer2) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0232F418);
    FEN_JUMP(fen::Ld32(r, 0x0232F414));
}

// Draws family B's window: the two-place number and, with its condition, the second line.
FEN_FUNC(Ov1PanelBWindowDraw) {
    // Frame: the outgoing stack word, the text buffer, the parameter block.
    constexpr u32 kBuffer = 8, kBlock = kBuffer + kTextBufferBytes, kFrame = kBlock + kParamBlockSize;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[fen::SP] + kBlock;
    FEN_CALL(GameIdGet);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[0] = r[5];
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(4);
    r[0] = r[6];
    r[1] = fen::Ld32(r, kBDivisorPool);
    FEN_CALL_NTH(HookDivU32, 1);
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kParamValues + 4, r[1]); // v mod D
    r[1] = fen::Ld32(r, kBDivisorPool);
    FEN_CALL_NTH(HookDivU32, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kParamValues, r[1]); // (v / D) mod D
    r[0] = r[4];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(7);
    fen::OutArg(r, 0, r[5]);
    r[0] = r[fen::SP] + kBuffer;
    r[1] = kTextBufferBytes;
    r[2] = kBFirstText;
    r[3] = fen::Ld32(r, kBFlagsPool);
    FEN_CALL_NTH(TextFormatById, 1);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = 30;
    r[2] = 20;
    r[3] = r[fen::SP] + kBuffer;
    FEN_CALL_NTH(TextDrawString, 1);
    FEN_CYCLES(3);
    r[0] = kBSecondQuery;
    FEN_CALL(GameVarQuery8);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(7);
        fen::OutArg(r, 0, r[5]);
        r[0] = r[fen::SP] + kBuffer;
        r[1] = kSecondLineBytes;
        r[2] = fen::Ld32(r, kBSecondTextPool);
        r[3] = fen::Ld32(r, kBFlagsPool);
        FEN_CALL_NTH(TextFormatById, 2);
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = 90;
        r[2] = 0;
        r[3] = r[fen::SP] + kBuffer;
        FEN_CALL_NTH(TextDrawString, 2);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(3);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov1PanelCVeneer) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0232F920);
    FEN_JUMP(fen::Ld32(r, 0x0232F91C));
}

FEN_FUNC(Ov1PanelCCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kPanelCBytes;
    r[1] = kPanelHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kPanelCPtrPool), r[0]);
    r[4] = r[0];
    FEN_CALL(Ov1PanelCReset);
    FEN_CYCLES(2);
    r[0] = kHostPanelCode;
    FEN_CALL_AT_NTH(0x022BE64C, 1);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kPcWindow, kNoWindow);
    fen::St8(r, r[4] + kPcRedraw, 1);
    fen::St8(r, r[4] + kPcClose, 0);
    fen::St32(r, r[4] + kPcState, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// A release that is not forced waits for the closed state and asks for the close meanwhile.
FEN_FUNC(Ov1PanelCFree) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kPanelCPtrPool);
    r[4] = fen::Ld32(r, r[5]);
    if (r[0] == 0 && fen::Ld32(r, r[4] + kPcState) != 8) {
        fen::St8(r, r[4] + kPcClose, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(Ov1PanelCReset);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kPcState, 8);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kPcWindow));
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(IdLabelWinClose);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[5], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov1PanelCReset) {
    FEN_CYCLES(6);
    r[0] = PanelC(r);
    fen::St8(r, r[0] + kPcFrameFlag, 0);
    fen::St32(r, r[0] + kPcState, 1);
    fen::St8(r, r[0] + kPcBusy, 1);
    fen::St8(r, r[0] + kPcRedraw, 0);
    FEN_RETURN_LR();
}

// One frame of the life cycle; states 0, 5 and 7 go on into the next state
// in the same call once the host is ready (HostForwardB answers 0).
FEN_FUNC(Ov1PanelCUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = PanelC(r);
    u32 state = fen::Ld32(r, r[4] + kPcState);
    if (state == 0) {
        FEN_CYCLES(2);
        FEN_CALL_OVERLAY_NTH(HostForwardB, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            fen::St8(r, r[4] + kPcBusy, 1);
        } else {
            fen::St32(r, r[4] + kPcState, 1);
            state = 1;
        }
    }
    if (state == 1) {
        FEN_CYCLES(2);
        FEN_CALL_OVERLAY_NTH(HostForwardB, 2);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            fen::St8(r, r[4] + kPcBusy, 1);
        } else if (fen::Ld8(r, r[4] + kPcClose) != 0) {
            r[0] = kHostPanelCode;
            FEN_CALL_OVERLAY_NTH(HostForwardA, 1);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kPcBusy, 1);
            fen::St32(r, r[4] + kPcState, 7);
        } else if (fen::Ld8(r, r[4] + kPcRedraw) != 0) {
            fen::St8(r, r[4] + kPcBusy, 1);
            fen::St8(r, r[4] + kPcRedraw, 0);
            fen::St32(r, r[4] + kPcState, 2);
        } else {
            fen::St8(r, r[4] + kPcBusy, 0);
        }
    }
    if (state == 5) {
        FEN_CYCLES(2);
        FEN_CALL_OVERLAY_NTH(HostForwardB, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            fen::St8(r, r[4] + kPcBusy, 1);
        } else {
            fen::St32(r, r[4] + kPcState, 6);
            state = 6;
        }
    }
    if (state == 6) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kPcClose) != 0 || fen::Ld8(r, r[4] + kPcRedraw) != 0) {
            r[0] = kHostPanelCode;
            FEN_CALL_OVERLAY_NTH(HostForwardA, 2);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kPcState, 0);
            fen::St8(r, r[4] + kPcBusy, 1);
        } else {
            fen::St8(r, r[4] + kPcBusy, 0);
        }
    }
    if (state == 7) {
        FEN_CYCLES(2);
        FEN_CALL_OVERLAY_NTH(HostForwardB, 4);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CYCLES(3);
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kPcWindow));
            if (r[0] != fen::Sext8(kNoWindow)) {
                FEN_CALL(IdLabelWinClose);
                FEN_CYCLES(2);
                fen::St8(r, r[4] + kPcWindow, kNoWindow);
            }
            fen::St32(r, r[4] + kPcState, 8);
            state = 8;
        }
    }
    if (state == 8) fen::St8(r, r[4] + kPcBusy, 0);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Opens the grid window (state 2), then draws the grid once it has settled (state 3).
FEN_FUNC(Ov1PanelCSetup) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = PanelC(r);
    const u32 state = fen::Ld32(r, r[4] + kPcState);
    if (state == 2) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kPcBusy, 1);
        if (fen::Ld8(r, r[4] + kPcWindow) == kNoWindow) {
            r[0] = 0;
            r[1] = 0;
            r[2] = 0;
            r[3] = fen::Ld32(r, kPanelCTemplatePool);
            FEN_CALL(IdLabelWinCreate);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kPcWindow, r[0]);
        }
        fen::St32(r, r[4] + kPcState, 3);
    } else if (state == 3) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kPcBusy, 1);
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + kPcWindow));
        FEN_CALL(LabelWinIsBusy_at_0202FEF0);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL(Ov1PanelCReset);
            FEN_CYCLES(6);
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, 1);
            fen::OutArg(r, 1, 1);
            r[0] = fen::Ld32(r, kPanelCGridPool);
            r[1] = 0;
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(DisplayLayerLoadImage);
            FEN_CYCLES(3);
            r[fen::SP] += 8;
            fen::St32(r, r[4] + kPcState, 4);
        }
    }
    FEN_POP_RETURN(kR4);
}

// Applies the display settings the frame flag asks for.
FEN_FUNC(Ov1PanelCFrame) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = PanelC(r);
    if (fen::Ld8(r, r[4] + kPcFrameFlag) == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = 2;
    FEN_CALL(DispSettingSetMaskBit);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kPcFrameFlag, 0);
    r[0] = kHostPanelCode;
    FEN_CALL_AT_NTH(0x022BE618, 1);
    FEN_POP_RETURN(kR4);
}

// Whether the panel exists and is neither closing nor closed.
FEN_FUNC(Ov1PanelCActive) {
    FEN_CYCLES(6);
    r[1] = PanelC(r);
    r[0] = 0;
    if (r[1] != 0 && fen::Ld8(r, r[1] + kPcClose) == 0) {
        const u32 state = fen::Ld32(r, r[1] + kPcState);
        if (state != 7 && state != 8) r[0] = 1;
    }
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1PanelDVeneer) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0232FDBC);
    FEN_JUMP(fen::Ld32(r, 0x0232FDB8));
}

// Gives family B's figure resource back and marks the figure gone.
FEN_FUNC(Ov1PanelBFigureRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFigurePool);
    r[1] = fen::Ld16(r, r[4] + kFgSlot);
    if (r[1] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, fen::Ld32(r, kFigureResourceVarPool));
        FEN_CALL(ObjRecVeneer1d72c);
    }
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kFgSlot, 0);
    fen::St8(r, r[4] + kFgShown, 0);
    fen::St8(r, r[4] + kFgActive, 0);
    FEN_POP_RETURN(kR4);
}
