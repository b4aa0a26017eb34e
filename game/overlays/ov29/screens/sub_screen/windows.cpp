// The sub-screen's window sets A to D, opened, refreshed and closed through
// overlay 10's window routines, and the text panel set B opens beside its
// window.
#include "game/overlays/ov29/screens/sub_screen/sub_screen.h"

using namespace ov29sub;

namespace {
constexpr u32 kWinParamsFill = 0x022C22A0; // overlay 10 (no translation)
constexpr u32 kSwOpenFlag = 41, kSwObject = 0x80, kParamRecord = 20, kOpenFrame = 24;
constexpr u32 kOpenAPool = 0x022E8478, kFrameAPool = 0x022E84AC, kLeaveAPool = 0x022E84FC;
constexpr u32 kOpenBPool = 0x022E8548, kFrameBPool = 0x022E8584, kLeaveBPool = 0x022E85A4;
constexpr u32 kOpenCPool = 0x022E85F0, kFrameCPool = 0x022E862C, kLeaveCPool = 0x022E864C;
constexpr u32 kOpenDPool = 0x022E8698, kLeaveDPool = 0x022E86C4;
enum Set : u32 { kSetB, kSetC, kSetD };
} // namespace

// Set A once: its window set up, the message log's window with it.
FEN_FUNC(SubWindowOpenA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kOpenFrame;
    r[4] = Via(r, kOpenAPool);
    if (fen::Ld8(r, r[4] + kSwOpenFlag) != 0) {
        r[0] = 0;
        r[fen::SP] += kOpenFrame;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[fen::SP];
    FEN_CALL_AT_NTH(kWinParamsFill, 1);
    FEN_CYCLES(4);
    r[0] = r[4] + kSwObject;
    r[1] = r[fen::SP];
    r[2] = 0;
    r[3] = 1;
    FEN_CALL_OVERLAY(TeamCardGfxInit);
    FEN_CALL(MsgLogExists);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_CALL(MsgLogWindowOpen);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kSwOpenFlag, 1);
    r[0] = 1;
    r[fen::SP] += kOpenFrame;
    FEN_POP_RETURN(kR4);
}

namespace {
// Sets B to D: the window set up and its cells drawn, then the set's own step.
template <Set S, u32 Pool>
fen::Flow OpenSet(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kOpenFrame;
    r[4] = Via(r, Pool);
    r[0] = r[fen::SP];
    FEN_CALL_AT_NTH(kWinParamsFill, 1);
    FEN_CYCLES(4);
    r[0] = r[4] + kSwObject;
    r[1] = r[fen::SP];
    r[2] = 0;
    r[3] = 1;
    FEN_CALL_OVERLAY(TeamCardGfxInit);
    FEN_CYCLES(1);
    r[0] = r[4] + kSwObject;
    FEN_CALL_OVERLAY(Ov10MapPairFill);
    if constexpr (S == kSetB) {
        FEN_CALL(TextPanelOpen);
    } else {
        if constexpr (S == kSetC) FEN_CALL(SubWindowCEnterHook);
        FEN_CYCLES(1);
        r[0] = 1;
    }
    r[fen::SP] += kOpenFrame;
    FEN_POP_RETURN(kR4);
}
} // namespace

FEN_FUNC(SubWindowOpenB) { return OpenSet<kSetB, kOpenBPool>(f, r); }
FEN_FUNC(SubWindowOpenC) { return OpenSet<kSetC, kOpenCPool>(f, r); }
FEN_FUNC(SubWindowOpenD) { return OpenSet<kSetD, kOpenDPool>(f, r); }

// First frame of set A: the message log refreshed, the cells drawn again.
FEN_FUNC(SubWindowFrameA) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kRsFirstFrame) == 0) FEN_RETURN_LR();
    fen::Push(r, kLr);
    fen::St8(r, r[0] + kRsFirstFrame, 0);
    FEN_CALL(MsgLogRefreshLaunch);
    FEN_CYCLES(2);
    r[0] = Via(r, kFrameAPool) + kSwObject;
    FEN_CALL_OVERLAY(Ov10MapPairFill);
    FEN_POP_RETURN(0);
}

// First frame of set B (the panel's text drawn) or C (the flag only read):
// the cells drawn again and the flag cleared; 0.
namespace {
template <Set S, u32 Pool>
fen::Flow SetFrame(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kRsFirstFrame) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kRsFirstFrame;
    if constexpr (S == kSetB)
        FEN_CALL(TextPanelRedraw);
    else
        FEN_CALL(FirstFrameByte);
    FEN_CYCLES(2);
    r[0] = Via(r, Pool) + kSwObject;
    FEN_CALL_OVERLAY(Ov10MapPairFill);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kRsFirstFrame, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}
} // namespace
FEN_FUNC(SubWindowFrameB) { return SetFrame<kSetB, kFrameBPool>(f, r); }
FEN_FUNC(SubWindowFrameC) { return SetFrame<kSetC, kFrameCPool>(f, r); }

// Set A closed when open, the message log's window with it.
FEN_FUNC(SubWindowLeaveA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Via(r, kLeaveAPool);
    if (fen::Ld8(r, r[4] + kSwOpenFlag) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4] + kSwObject;
    FEN_CALL_OVERLAY(TeamCardGfxRelease);
    FEN_CALL(MsgLogExists);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_CALL(MsgLogWindowClose);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kSwOpenFlag, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

namespace {
template <Set S, u32 Pool>
fen::Flow LeaveSet(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = Via(r, Pool) + kSwObject;
    FEN_CALL_OVERLAY(TeamCardGfxRelease);
    if constexpr (S == kSetB) {
        FEN_CALL(TextPanelClose);
    } else {
        if constexpr (S == kSetC) FEN_CALL(SubWindowCLeaveHook);
        FEN_CYCLES(1);
        r[0] = 1;
    }
    FEN_POP_RETURN(0);
}
} // namespace

FEN_FUNC(SubWindowLeaveB) { return LeaveSet<kSetB, kLeaveBPool>(f, r); }
FEN_FUNC(SubWindowLeaveC) { return LeaveSet<kSetC, kLeaveCPool>(f, r); }
FEN_FUNC(SubWindowLeaveD) { return LeaveSet<kSetD, kLeaveDPool>(f, r); }

namespace {
constexpr u32 kOpenPanelPool = 0x022E8F1C, kRedrawPanelPool = 0x022E8FC4, kClosePanelPool = 0x022E8F74;
constexpr u32 kTemplatePool = 0x022E8F20, kKindPool = 0x022E8F24, kPanelTextPool = 0x022E8FC8,
              kDrawTextPool = 0x022E8E90;
// TextPanel: 84 bytes of heap kind 8; its window slot, its text parameter block.
constexpr u32 kTextPanelBytes = 84, kTextPanelHeap = 8, kTpWindow = 0, kTpParams = 4, kTpLastWord = 80;
constexpr u32 kTpWord80 = 0x10000, kClosed = 0xFE, kTemplateBytes = 16;
constexpr u32 kHookStatePool = 0x022E8FF4;
} // namespace

// A text panel when there is none: its heap block, its window from the ROM
// template, its parameter block; 1, or 0 when one exists.
FEN_FUNC(TextPanelOpen) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kTemplateBytes;
    r[5] = fen::Ld32(r, kOpenPanelPool);
    if (fen::Ld32(r, r[5]) != 0) {
        r[0] = 0;
        r[fen::SP] += kTemplateBytes;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = kTextPanelBytes;
    r[1] = kTextPanelHeap;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, r[5], r[4]);
    r[1] = kTextPanelBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, kTemplatePool);
    for (u32 i = 0; i < kTemplateBytes; i += 4) fen::St32(r, r[fen::SP] + i, fen::Ld32(r, r[0] + i));
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kKindPool);
    FEN_CALL(WinKindHOpen);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kTpWindow, r[0]);
    r[0] = r[4] + kTpParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kTpLastWord, kTpWord80);
    r[0] = 1;
    r[fen::SP] += kTemplateBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

// With the flag byte at r0 set: cleared, and the panel's text drawn.
FEN_FUNC(TextPanelRedraw) {
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0]) == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    fen::St8(r, r[0], 0);
    r[0] = fen::Ld32(r, kPanelTextPool);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, fen::Ld32(r, kRedrawPanelPool));
    r[3] = r[0];
    r[0] = fen::LdS8(r, r[4] + kTpWindow);
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(TextDrawString);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kTpWindow);
    FEN_CALL(WindowRewind);
    FEN_POP_RETURN(kR4);
}

// The panel's window closed and its block freed; 0 when there was none.
FEN_FUNC(TextPanelClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kClosePanelPool);
    r[4] = fen::Ld32(r, r[5]);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::LdS8(r, r[4] + kTpWindow);
    FEN_CALL(WinKindHCloseRedraw);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kTpWindow, kClosed);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[5], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Set C's information window, opened for the mode's run kind and area.
FEN_FUNC(SubWindowCEnterHook) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[2] = Via(r, kHookStatePool);
    r[0] = fen::Ld8(r, r[2] + kMsRunKind);
    r[1] = fen::Ld8(r, r[2] + kMsAreaId);
    FEN_CALL(InfoWindowOpenDirect);
    FEN_CALL(InfoWindowStepDirect);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

FEN_FUNC(SubWindowCLeaveHook) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(InfoWindowCloseDirect);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// The byte at r0.
FEN_FUNC(FirstFrameByte) {
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0]);
    FEN_RETURN_LR();
}

// The ROM's text into window r0.
FEN_FUNC(DrawTextIdInWindow) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kDrawTextPool);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[3] = r[0];
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(TextDrawString);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_POP_RETURN(kR4);
}
