// The waiting screen with cancel: it creates the work block and waits, the
// user cancelling with B or the watched bit; a result routine called from
// outside the chain records the outcome and moves the screen on. The result
// byte picks the close's successor.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x15;
constexpr u32 kCueSucceeded = 16, kCueFailed = 18;
} // namespace

// Flag routine, called through a stored address while the screen waits.
FEN_FUNC(Ov2Sub_0233C330) {
    FEN_CYCLES(3);
    r[1] = 1;
    r[0] = fen::Ld32(r, 0x0233C340);
    fen::St8(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// Watched-bit test: 1 while bit 15 of the watched value is set.
FEN_FUNC(Ov2Sub_0233C344) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, fen::Ld32(r, 0x0233C360)) >> 15 & 1;
    FEN_RETURN_LR();
}

// Load step: the work block, a flag cleared, the screen with text 28 and its object.
FEN_FUNC(Ov2Step_0233C364) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, 0x0233C3A4);
    FEN_CALL(Ov2LinkSessionCreate);
    fen::St8(r, fen::Ld32(r, 0x0233C3A8), 0);
    FEN_CALL(Ov2Sub_0233C3B0);
    FEN_CYCLES(2);
    r[0] = 28;
    FEN_CALL(Ov2MessageShow);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2AnimIconCreate);
    FEN_DO((Cue<0x0233C3AC>(f, r, steps::kCueStarted)));
    FEN_DO((Next<0x0233C3AC>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233C3B0) { return SimpleLoadRoutine<0x0233C420, 0x0233C424, 0x0233C428, 0x0233C42C>(f, r); }
FEN_FUNC(Ov2Step_0233C430) { return steps::FadeStart(f, r, 2, steps::kNoEngine, kPlanes0, 8, true, 0x0233C460); }
FEN_FUNC(Ov2Step_0233C464) { return EngineWaitThenBar<0x0233C48C>(f, r, 0, 1); }
// Mode-check step that leaves the bar locked.
FEN_FUNC(Ov2Step_0233C490) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == steps::kChoiceCreated) FEN_POP_RETURN(kR3);
    FEN_DO((Next<0x0233C4B0>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Step_0233C4B4) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0233C4C8);
        FEN_CALL(Ov2Sub_0233C500);
        FEN_CALL(Ov2Sub_0233C504);
        return fen::Flow::Next;
    });
}
// Input routine: B, or else the watched bit, is a cancel.
FEN_FUNC(Ov2Sub_0233C4C8) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = 2;
    FEN_CALL(Ov2KeyPressed);
    if (r[0] == 0) {
        FEN_CALL(Ov2Sub_0233C344);
        if (r[0] == 0) FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2ButtonBarChooseIfNone);
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233C500) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_0233C504) { return steps::Result(f, r, 0, true, steps::kCueCancelled, 0x0233C52C); }
// Delay step after the link session's end (unless its flag says it has gone).
FEN_FUNC(Ov2Step_0233C530) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld8(r, fen::Ld32(r, 0x0233C560)) == 0) FEN_CALL(Ov2ForwardB);
    FEN_CALL(Ov2ButtonBarLock);
    FEN_CYCLES(2);
    r[0] = 8;
    FEN_CALL(Ov2FrameDelayStart);
    FEN_DO((Next<0x0233C564>(f, r)));
    FEN_POP_RETURN(kR3);
}
// Fade-out start: with its byte 0 it also waits for the link session and fades the sub display.
FEN_FUNC(Ov2Step_0233C568) {
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x0233C5E0);
    FEN_DO((EngineBusy<0x0233C5E4, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    if (fen::Ld8(r, r[4]) == 0) {
        FEN_CALL(Ov2LinkSessionAbsent);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Ov2ButtonBarClose);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4]) == 0) {
        r[0] = 3, r[1] = 1, r[2] = kPlanes1, r[3] = 8;
        FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    }
    FEN_CYCLES(5);
    r[0] = 3, r[1] = 0, r[2] = kPlanes0, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
    FEN_DO((Next<0x0233C5E4>(f, r)));
    FEN_POP_RETURN(kR4);
}
// Close step: result byte 0 waits for the sub display and the link session too; three successors.
FEN_FUNC(Ov2Step_0233C5E8) {
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x0233C6D0);
    FEN_DO((FlagCloseWait<0x0233C5E8>(f, r, fen::Ld8(r, r[4]) == 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    if (fen::Ld8(r, r[4]) == 0) {
        FEN_CALL(Ov2LinkSessionAbsent);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Ov2AnimIconDestroy);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(2);
    FEN_DO((FlagHidePlanes<0x0233C5E8>(f, r, fen::Ld8(r, r[4]) == 0, kPlanes1, kPlanes0)));
    FEN_DO((PairA<0x0233C5E8>(f, r, 0, 1)));
    FEN_CYCLES(3);
    const u32 x = fen::Ld8(r, r[4]);
    if (x == 0) {
        FEN_DO((Next<0x0233C6D4, 1>(f, r)));
    } else if (x == 2) {
        FEN_DO((Next<0x0233C6D8, 2>(f, r)));
    } else {
        FEN_DO((Next<0x0233C6DC, 3>(f, r)));
    }
    FEN_POP_RETURN(kR4);
}
// Result routine (r0 = 0 success, else failure): records 1 or 2, removes the callback, moves on.
FEN_FUNC(Ov2Step_0233C6E0) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2StepForwardB);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, 0x0233C734), r[4] == 0 ? 1 : 2);
    if (r[4] == 0) {
        FEN_DO((Cue<0x0233C738, 1>(f, r, kCueSucceeded)));
    } else {
        FEN_DO((Cue<0x0233C738, 2>(f, r, kCueFailed)));
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2LinkSessionSetCallback);
    FEN_DO((Next<0x0233C738>(f, r)));
    FEN_POP_RETURN(kR4);
}
