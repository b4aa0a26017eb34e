// Overlay 15's screen: the head that builds it (state block, text box and
// kind-G window) and the process routines the sequencer runs: the start, and
// the update that runs the menu machine, prints the closing text, closes the
// windows and tells overlay 11 that the screen is done.
#include "game/overlays/ov15/layout.h"

using namespace ov15;

namespace {
// The head's own pool gives its two constants; the state pointer word is
// reached through the word the menu's enter-state routine keeps for it.
constexpr u32 kStatePointerPool = 0x0238AD10;
constexpr u32 kConstantAPool = 0x0238A22C, kConstantBPool = 0x0238A230;

constexpr u32 kPictureScreen = 0, kPictureValue = 3, kPictureFlag = 1;

inline u32 State(u32* r) { return fen::Ld32(r, fen::Ld32(r, kStatePointerPool)); }
} // namespace

// Builds the screen: the state block, the text box and the kind-G window with
// its descriptor, then enters menu state 0. r0 = 1.
FEN_FUNC(Ov15Head) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = kStateBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kStatePointerPool);
    fen::St32(r, r[1], r[0]);
    r[0] = fen::Ld32(r, r[1]) + kStParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(6);
    fen::St8(r, State(r) + kStTextBox, r[0]);
    r[0] = kPictureScreen;
    r[1] = kPictureValue;
    r[2] = kPictureFlag;
    FEN_CALL(WinKindGCreate);
    FEN_CYCLES(14);
    r[1] = State(r);
    fen::St8(r, r[1] + kStPictureWindow, r[0]);
    r[2] = fen::Ld32(r, kConstantAPool);
    fen::St8(r, r[1] + kStEntryWindow, kNoWindow);
    fen::St32(r, r[1] + kStCleared, 0);
    fen::St32(r, r[1] + kStParams + kParamNameCodes, r[2]);
    fen::St32(r, r[1] + kStParams + kParamValues, fen::Ld32(r, kConstantBPool));
    fen::St32(r, r[1] + kStParams + kParamSpeaker, r[2]);
    fen::St32(r, r[1] + kStStep, kStepStart);
    r[0] = r[1] + kStDescriptor;
    r[1] = r[2];
    FEN_CALL(Rec16InitId);
    FEN_CYCLES(3);
    r[0] = State(r) + kStDescriptor;
    r[1] = 0;
    FEN_CALL(Rec16SetEntry);
    FEN_CYCLES(3);
    r[0] = State(r) + kStDescriptor;
    r[1] = 0;
    FEN_CALL(Rec16SetByte2);
    FEN_CYCLES(4);
    r[1] = State(r);
    r[0] = fen::LdS8(r, r[1] + kStPictureWindow);
    r[1] += kStDescriptor;
    FEN_CALL(WinKindGUpdate);
    FEN_CYCLES(1);
    r[0] = kMenuOpening;
    FEN_CALL(Ov15EnterState);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// The process's start routine: builds the screen. r0 = 1.
FEN_FUNC(Ov15ProcStart) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov15Head);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// The process's update, once a frame: the menu machine until it reports it
// is done, then the closing text once the box is idle, then the windows
// closed, then overlay 11 told. r0 = 1 to go on, 4 to end the process.
FEN_FUNC(Ov15ProcUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kStatePointerPool);
    r[1] = fen::Ld32(r, r[4]);
    r[0] = fen::Ld32(r, r[1] + kStStep);
    if (r[0] <= kStepCloseWindows) {
        switch (r[0]) {
        case kStepStart:
            FEN_CYCLES(2);
            fen::St32(r, r[1] + kStStep, kStepMenu);
            break;
        case kStepMenu:
            FEN_CYCLES(1);
            FEN_CALL(Ov15MenuUpdate);
            FEN_CYCLES(2);
            if (r[0] == kMenuUpdateDone) fen::St32(r, fen::Ld32(r, r[4]) + kStStep, kStepClosingText);
            break;
        case kStepClosingText:
            FEN_CYCLES(2);
            r[0] = fen::LdS8(r, r[1] + kStTextBox);
            FEN_CALL(TextBoxBusy);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
            r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kStPictureWindow);
            FEN_CALL(WinKindGSet);
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kStTextBox);
            FEN_CALL(TextBoxStepA);
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[4]) + kStStep, kStepCloseWindows);
            break;
        case kStepCloseWindows:
            FEN_CYCLES(2);
            r[0] = fen::LdS8(r, r[1] + kStTextBox);
            FEN_CALL(WindowEraseCells);
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kStPictureWindow);
            FEN_CALL(WinKindGClose);
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kStTextBox);
            FEN_CALL(TextBoxClose);
            FEN_CYCLES(4);
            r[1] = fen::Ld32(r, r[4]);
            fen::St8(r, r[1] + kStTextBox, kNoWindow);
            fen::St32(r, r[1] + kStStep, kStepLeave);
            break;
        case kStepLeave:
            FEN_CYCLES(1);
            FEN_CALL_OVERLAY(ScriptObjDeliverZero);
            FEN_CYCLES(1);
            r[0] = kProcEnd;
            FEN_POP_RETURN(kR4);
        case kStepEnded: break;
        default: FEN_BAD_JUMP(r[0]);
        }
    }
    FEN_CYCLES(1);
    r[0] = kProcRunning;
    FEN_POP_RETURN(kR4);
}
