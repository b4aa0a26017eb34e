// Small services at the end of the storage-list module: a panel on a kind-I
// window for overlay 26, a touch test of a screen rectangle, a forwarder for
// overlays 1 and 8, and the message process that shows one text and ends.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
constexpr u32 kPanelClosePool = 0x02046694, kPanelOpenPool = 0x0204672c, kPanelHalfPool = 0x02046730,
              kPanelTemplatePool = 0x02046734, kPanelFlagsPool = 0x02046738, kPanelRoutinePool = 0x0204673c,
              kSoundRecordPool = 0x02046774, kSoundThresholdPool = 0x02046778, kPanelForwardPool = 0x02046790,
              kPanelForwardTargetPool = 0x02046794;
constexpr u32 kForwardTargetPool = 0x020467fc, kForwardArgPool = 0x02046800;
constexpr u32 kDescriptorPool = 0x02046824, kRequestTextPool = 0x02046828, kMsgStartPool = 0x02046890,
              kStartTextPool = 0x02046894, kMsgExitPool = 0x020468d0, kMsgUpdatePool = 0x020469b4,
              kPrintFlagsPool = 0x020469b8;
constexpr u32 kHeapPanel = 0;
constexpr u32 kPanelHalf = 8, kPanelWord12 = 12, kPanelWord12Value = 16;
constexpr u32 kSoundValue = 94, kSoundHigh = 20, kSoundLow = 19;
constexpr u32 kTouchSnapshotBytes = 36, kTouchPenDown = 2;
constexpr u32 kMsgRunning = 1, kMsgDone = 4;
} // namespace

// Closes the kind-I panel's window and frees it.
FEN_FUNC(WinIPanelClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kPanelClosePool);
    if (fen::Ld32(r, r[4]) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[4]));
        FEN_CALL(WinKindIClose);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Opens the kind-I panel over a copy of the caller's record.
FEN_FUNC(WinIPanelOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8 + kParamsBytes; // outgoing words, then the window's record
    r[4] = r[0];
    r[0] = kIPanelBytes, r[1] = kHeapPanel;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[5] = r[0];
    fen::St32(r, fen::Ld32(r, kPanelOpenPool), r[5]);
    r[1] = kIPanelBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(2 * kIPanelRecordBytes / 4);
    for (u32 i = 0; i < kIPanelRecordBytes; i += 4) fen::St32(r, r[5] + kIPanelRecord + i, fen::Ld32(r, r[4] + i));
    // The game sets two fields of this record; the rest is cleared so that
    // the window reads nothing left on the stack.
    FEN_CYCLES(10 + kParamsBytes / 4);
    r[1] = r[fen::SP] + 8;
    for (u32 i = 0; i < kParamsBytes; i += 4) fen::St32(r, r[1] + i, 0);
    fen::St16(r, r[1] + kPanelHalf, fen::Ld32(r, kPanelHalfPool));
    fen::St32(r, r[1] + kPanelWord12, kPanelWord12Value);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[2] = r[1];
    r[0] = fen::Ld32(r, kPanelTemplatePool), r[1] = fen::Ld32(r, kPanelFlagsPool),
    r[3] = fen::Ld32(r, kPanelRoutinePool);
    FEN_CALL(WinKindIFn305b4);
    FEN_CYCLES(2);
    fen::St8(r, r[5], r[0]);
    r[fen::SP] += 8 + kParamsBytes;
    FEN_POP_RETURN(kR4ToR5);
}

// Plays sound 20 when a value of the game reaches a threshold, else 19.
FEN_FUNC(WinIPanelSound) {
    FEN_CYCLES(7);
    r[0] = fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, kSoundRecordPool)) + kSoundValue);
    r[0] = S(r[0]) >= S(fen::Ld32(r, kSoundThresholdPool)) ? kSoundHigh : kSoundLow;
    FEN_TAIL(SndVeneer17b58);
}

// Continues in a routine named by a literal word with the panel's window id.
FEN_FUNC(WinIPanelForwardId) {
    FEN_CYCLES(5);
    r[0] = fen::LdS8(r, fen::Ld32(r, fen::Ld32(r, kPanelForwardPool)));
    FEN_JUMP(fen::Ld32(r, kPanelForwardTargetPool));
}

// Whether the pen touches inside a rectangle; never while the global flag is
// set.
FEN_FUNC(TouchRectHit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kTouchSnapshotBytes + 4;
    r[4] = r[0];
    FEN_CALL(GlobalFlagIsSet);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
    } else {
        r[0] = r[fen::SP];
        FEN_CALL(TouchSnapshotGet);
        FEN_CYCLES(3);
        r[0] = r[fen::SP], r[1] = kTouchPenDown, r[2] = r[4];
        FEN_CALL(TouchInRect);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kTouchSnapshotBytes + 4;
    FEN_POP_RETURN(kR4);
}

// Continues in a routine named by a literal word with r0 from another.
FEN_FUNC(ForwardLit467f0) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kForwardArgPool);
    FEN_JUMP(fen::Ld32(r, kForwardTargetPool));
}

// Requests the message process; keeps the text id when the request is taken.
FEN_FUNC(MsgProcRequest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kDescriptorPool);
    FEN_CALL(ProcRequestWithParam);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, kRequestTextPool);
        fen::St16(r, r[0], r[4]);
    }
    FEN_POP_RETURN(kR4);
}

// Start routine of the message process: its object, the sequencer's
// parameters and a text box.
FEN_FUNC(MsgProcStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kMsgBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kMsgStartPool), r[4]);
    r[0] = r[4] + kMsgParams;
    FEN_CALL(ProcParamGet);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kMsgFlags, r[0]);
    fen::St16(r, r[4] + kMsgText, fen::Ld16(r, fen::Ld32(r, kStartTextPool)));
    r[0] = 0;
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kMsgBox, r[0]);
    fen::St32(r, r[4] + kMsgState, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Exit routine of the message process: closes the text box and frees it.
FEN_FUNC(MsgProcExit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kMsgExitPool);
    if (fen::Ld32(r, r[4]) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kMsgBox);
        FEN_CALL(TextBoxClose);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Update routine of the message process: print, wait twice for the box, then
// end (4), running the caller's routine when its flags ask for it.
FEN_FUNC(MsgProcUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kMsgUpdatePool));
    r[1] = fen::Ld32(r, r[4] + kMsgState);
    r[0] = kMsgRunning;
    switch (r[1]) {
    case 0:
        FEN_CYCLES(5);
        r[0] = fen::LdS8(r, r[4] + kMsgBox), r[1] = fen::Ld32(r, kPrintFlagsPool),
        r[2] = fen::Ld16(r, r[4] + kMsgText);
        r[3] = 0;
        FEN_CALL(TextBoxPrintId);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kMsgState, 1);
        r[0] = kMsgRunning;
        break;
    case 1:
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kMsgBox);
        FEN_CALL_NTH(TextBoxBusy, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, r[4] + kMsgBox);
            FEN_CALL(TextBoxStepB);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kMsgState, 2);
        }
        r[0] = kMsgRunning;
        break;
    case 2:
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kMsgBox);
        FEN_CALL_NTH(TextBoxBusy, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) fen::St32(r, r[4] + kMsgState, 3);
        r[0] = kMsgRunning;
        break;
    case 3:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kMsgState, kMsgDone);
        if (fen::Ld32(r, r[4] + kMsgFlags) & kMsgCallbackFlag) {
            r[0] = fen::Ld32(r, r[4] + kMsgCallbackArg), r[1] = 0;
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kMsgCallback));
            FEN_CYCLES(2);
        }
        r[0] = kMsgDone;
        break;
    default: break;
    }
    FEN_POP_RETURN(kR4);
}
