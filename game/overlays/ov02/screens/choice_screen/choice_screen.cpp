// The second half of a two-way choice screen: A answers yes and opens a
// confirmation panel, B answers no; the panel's own answer, its close, and
// the screen's delay, fade-out and close with the hand-over through pair A.
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;
using namespace ov02::steps;

namespace {
constexpr u32 kConfirmMessage = 24;
// Flag bytes: the fade-out leaves the sub engine alone, the close leaves it alone and takes its
// second successor, the panel was answered yes.
constexpr u32 kFadeOutSubFlagPool = 0x0233A0F8, kCloseSubFlagPool = 0x0233A1AC, kPanelYesFlagPool = 0x0233A200;

FEN_INLINE u32 CloseFlag(u32* r) { return fen::Ld8(r, fen::Ld32(r, kCloseSubFlagPool)); }
} // namespace

// The frame step: input, the empty routine, the decision.
FEN_FUNC(Ov2Step_02339FC4) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2Sub_02339FD8);
    FEN_CALL(Ov2Sub_0233A010);
    FEN_CALL(Ov2Sub_0233A014);
    OV2_STEP_LEAVE();
}

// A answers 1, B answers 0; A is asked first, and the first answer stands.
FEN_FUNC(Ov2Sub_02339FD8) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    r[0] = kKeyA;
    FEN_CALL_NTH(Ov2KeyPressed, 1);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 1);
    }
    FEN_CYCLES(2);
    r[0] = kKeyB;
    FEN_CALL_NTH(Ov2KeyPressed, 2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 2);
    }
    OV2_STEP_LEAVE();
}

FEN_FUNC(Ov2Sub_0233A010) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// No leaves at once; yes opens the confirmation panel.
FEN_FUNC(Ov2Sub_0233A014) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0) {
        FEN_DO(Cue<1>(f, r, kCueCancelled));
        FEN_DO(SetNext<1>(f, r, 0x0233A074));
    } else if (r[0] == 1) {
        FEN_DO(Cue<2>(f, r, kCueConfirmed));
        FEN_CYCLES(6);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 0);
        r[0] = kConfirmMessage;
        r[1] = 0;
        r[2] = 1;
        r[3] = ~0u;
        FEN_CALL(Ov2MessagePanelOpen);
        r[fen::SP] += 8;
        FEN_CALL(Ov2ButtonBarLock);
        FEN_DO(SetNext<2>(f, r, 0x0233A078));
    }
    OV2_STEP_LEAVE();
}

FEN_FUNC(Ov2Step_0233A07C) { return Delay(f, r, 8, 0x0233A098); }

// Fade-out with the screen state's closing work; the sub engine fades unless its flag is set.
FEN_FUNC(Ov2Step_0233A09C) { return FadeOutWithClosing(f, r, kFadeOut, 1, 0x15, 8, kFadeOutSubFlagPool, 0x0233A0FC); }

// Close: the main engine's fade, the sub engine's unless its flag is set, the
// closing work; the flag is read again for each later action.
FEN_FUNC(Ov2Step_0233A100) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine<1>(f, r, 0));
    FEN_CYCLES(3);
    if (CloseFlag(r) == 0) FEN_DO(WaitEngine<2>(f, r, 1));
    FEN_DO(WaitClosingDone(f, r));
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(3);
    if (CloseFlag(r) == 0) {
        FEN_CALL(Ov2NoticeHide);
        FEN_DO(HidePlanes<1>(f, r, 1, 1));
    }
    FEN_DO(HidePlanes<2>(f, r, 0, 0x15));
    FEN_CYCLES(3);
    r[4] = CloseFlag(r);
    FEN_DO(PairA(f, r, 0, 1));
    if (r[4] == 0)
        FEN_DO(SetNext<1>(f, r, 0x0233A1B0));
    else
        FEN_DO(SetNext<2>(f, r, 0x0233A1B4));
    OV2_STEP_LEAVE();
}

// The confirmation panel's answer: no or yes (which sets the flag), then the panel closes.
FEN_FUNC(Ov2Step_0233A1B8) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2StepWordGet);
    if (r[0] == 0) {
        FEN_DO(Cue<1>(f, r, kCueCancelled));
    } else if (r[0] == 1) {
        FEN_DO(Cue<2>(f, r, kCueYes));
        fen::St8(r, fen::Ld32(r, kPanelYesFlagPool), 1);
    } else {
        OV2_STEP_LEAVE();
    }
    FEN_CALL(Ov2StepSlotCall);
    FEN_DO(SetNext(f, r, 0x0233A204));
    OV2_STEP_LEAVE();
}

FEN_FUNC(Ov2Step_0233A208) { return ClearWait(f, r, 0x0233A224); }
