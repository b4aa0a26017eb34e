// The peer exchange screen: one exchange of the protocol library, polled
// once a frame while a V-blank task runs beside it and the user may cancel;
// then the closing steps that end the exchange, the error panel's waits, a
// timed frame step and the leave step.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x15;
// The handle record: the exchange's result flag and the V-blank task's handle.
constexpr u32 kExchangeDone = 0, kExchangeTask = 4;
constexpr u32 kTimeoutCounter = 2;
constexpr u32 kExchangeTaskPriority = 0x78;
constexpr u32 kStatusDone = 1, kStatusFailed = 2;

// The removal of the task as Ov2ForwardA reaches it: (1, handle) to the routine its word names.
fen::Flow EndTask(fen::Frame& f, u32* r, u32 handle, u32 nth) {
    FEN_CYCLES(3);
    r[0] = 1, r[1] = handle;
    FEN_CALL_NTH(Ov2ForwardA, nth);
    return fen::Flow::Next;
}
} // namespace

// Watched-bit test: 1 while bit 15 of the watched value is set.
FEN_FUNC(Ov2Sub_0233C73C) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, fen::Ld32(r, 0x0233C758)) >> 15 & 1;
    FEN_RETURN_LR();
}

// Load step: the timeout cleared, the screen loaded, the library's request started.
FEN_FUNC(Ov2Step_0233C75C) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    fen::St16(r, fen::Ld32(r, 0x0233C7B4) + kTimeoutCounter, 0);
    FEN_CALL(Ov2Sub_0233C7BC);
    FEN_CALL(Ov2CopyNamedA);
    FEN_CYCLES(4);
    r[0] = 0x36, r[1] = 0xFFFFFFFF, r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    FEN_CYCLES(2);
    r[0] = 2;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    FEN_CYCLES(2);
    r[0] = 34;
    FEN_CALL(Ov2MessageShow);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2AnimIconCreate);
    FEN_CALL(Ov2TlibRequestStart);
    FEN_DO((Cue<0x0233C7B8>(f, r, steps::kCueStarted)));
    FEN_DO((Next<0x0233C7B8>(f, r)));
    FEN_POP_RETURN(kR4);
}

// Load routine: three named resources, then priority 3 on five background controls.
FEN_FUNC(Ov2Sub_0233C7BC) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_DO((NameLoad<0x0233C844, 0x0233C848, 1>(f, r)));
    FEN_DO((NameLoad<0x0233C84C, 0x0233C850, 2>(f, r)));
    FEN_DO((NameLoad<0x0233C854, 0x0233C858, 3>(f, r)));
    FEN_CYCLES(16);
    const u32 a = fen::Ld32(r, 0x0233C85C), b = fen::Ld32(r, 0x0233C860);
    steps::BgPriority3(r, a);
    steps::BgPriority3(r, a + 2);
    steps::BgPriority3(r, a - 0x1000);
    steps::BgPriority3(r, b);
    steps::BgPriority3(r, b + 2);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Step_0233C864) { return steps::FadeStart(f, r, 2, kPlanes1, kPlanes0, 8, true, 0x0233C8B4); }

FEN_FUNC(Ov2Step_0233C8B8) { return steps::FadeWait(f, r, 0x0233C8F0, 1); }

// Registration step: once the bar has settled, the task of word 0x0233C930 joins V-blank list 1.
FEN_FUNC(Ov2Step_0233C8F4) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == steps::kChoiceCreated) FEN_POP_RETURN(kR4);
    FEN_CYCLES(5);
    r[0] = 1, r[1] = fen::Ld32(r, 0x0233C930), r[2] = 0, r[3] = kExchangeTaskPriority;
    FEN_CALL(Ov2TaskPost);
    fen::St32(r, fen::Ld32(r, 0x0233C934) + kExchangeTask, r[0]);
    FEN_DO((Next<0x0233C938>(f, r)));
    FEN_POP_RETURN(kR4);
}

// Polling step: input and cancel, then the library's status; an ending
// exchange counts only while the task is still registered.
FEN_FUNC(Ov2Step_0233C93C) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    FEN_CALL(Ov2Sub_0233CA10);
    FEN_CALL(Ov2Sub_0233CA48);
    FEN_CALL(Ov2Sub_0233CA4C);
    FEN_CALL(Ov2TlibStep);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, 0x0233CA04);
    if ((r[0] == kStatusDone || r[0] == kStatusFailed) && fen::Ld32(r, r[4] + kExchangeTask) != 0) {
        if (r[0] == kStatusDone) {
            fen::St8(r, r[4] + kExchangeDone, 1);
            FEN_DO(EndTask(f, r, fen::Ld32(r, r[4] + kExchangeTask), 1));
            fen::St32(r, r[4] + kExchangeTask, 0);
            FEN_DO((Next<0x0233CA08, 1>(f, r)));
        } else {
            FEN_CALL(Ov2StepForwardB);
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 0);
            r[0] = 12, r[1] = 1, r[2] = 1, r[3] = static_cast<u32>(-1); // no digit
            FEN_CALL(Ov2MessagePanelOpen);
            FEN_DO((Cue<0x0233CA0C>(f, r, steps::kCueRefused)));
            FEN_CALL(Ov2ButtonBarLock);
            FEN_DO(EndTask(f, r, fen::Ld32(r, r[4] + kExchangeTask), 2));
            fen::St32(r, r[4] + kExchangeTask, 0);
            FEN_DO((Next<0x0233CA0C, 2>(f, r)));
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Input routine: B, or else the watched bit, is a cancel.
FEN_FUNC(Ov2Sub_0233CA10) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = 2;
    FEN_CALL(Ov2KeyPressed);
    if (r[0] == 0) {
        FEN_CALL(Ov2Sub_0233C73C);
        if (r[0] == 0) FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2ButtonBarChooseIfNone);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Sub_0233CA48) { FEN_RETURN_LR(); }

// Cancel routine: a stored cancel while the task is registered removes it and leaves.
FEN_FUNC(Ov2Sub_0233CA4C) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, 0x0233CA90);
    r[1] = fen::Ld32(r, r[4] + kExchangeTask);
    if (r[1] == 0) FEN_POP_RETURN(kR4);
    r[0] = 1;
    FEN_CALL(Ov2TaskRemove);
    fen::St32(r, r[4] + kExchangeTask, 0);
    FEN_CALL(Ov2ButtonBarLock);
    FEN_DO((Next<0x0233CA94>(f, r)));
    FEN_POP_RETURN(kR4);
}

// Delay step that also ends the registered task (the handle word stays as it is).
FEN_FUNC(Ov2Step_0233CA98) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2ButtonBarLock);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x0233CACC) + kExchangeTask);
    if (r[1] != 0) {
        r[0] = 1;
        FEN_CALL_ADDRESS(fen::Ld32(r, 0x0234FB68));
    }
    FEN_CYCLES(2);
    r[0] = 8;
    FEN_CALL(Ov2FrameDelayStart);
    FEN_DO((Next<0x0233CAD0>(f, r)));
    FEN_POP_RETURN(kR4);
}

// Fade-out start: the screen state closes; the sub display fades only while the end flag is 0.
FEN_FUNC(Ov2Step_0233CAD4) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x0233CB34, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2ButtonBarClose);
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, 0x0233CB30)) == 0) {
        r[0] = 3, r[1] = 1, r[2] = kPlanes1, r[3] = 8;
        FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    }
    FEN_CYCLES(5);
    r[0] = 3, r[1] = 0, r[2] = kPlanes0, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
    FEN_DO((Next<0x0233CB34>(f, r)));
    FEN_POP_RETURN(kR3);
}

// Close step: ends the library's exchange, telling it the end flag, and hands over by the flag.
FEN_FUNC(Ov2Step_0233CB38) {
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x0233CC08);
    FEN_DO((FlagCloseWait<0x0233CB38>(f, r, fen::Ld8(r, r[4]) == 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[4]) != 0 ? 1 : 0;
    FEN_CALL(Ov2TlibRequestEnd);
    FEN_CALL(Ov2AnimIconDestroy);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(2);
    FEN_DO((FlagHidePlanes<0x0233CB38>(f, r, fen::Ld8(r, r[4]) == 0, kPlanes1, kPlanes0)));
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[4]) == 0) {
        FEN_DO((PairA<0x0233CB38, 1>(f, r, 2, 1)));
        FEN_DO((Next<0x0233CC0C, 1>(f, r)));
    } else {
        FEN_DO((PairA<0x0233CB38, 2>(f, r, 0, 0)));
        FEN_DO((Next<0x0233CC10, 2>(f, r)));
    }
    FEN_POP_RETURN(kR4);
}

// A frame of its own: input and list 0's tasks polled here, then the screen's input and cancel.
FEN_FUNC(Ov2StepInnerFrame) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2InputPoll);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2TaskQueueRun);
    FEN_CALL(Ov2Sub_0233CA10);
    FEN_CALL(Ov2Sub_0233CA4C);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Step_0233CC30) { return steps::Slot(f, r, 0x0233CC58); }

FEN_FUNC(Ov2Step_0233CC5C) { return steps::ClearWait(f, r, 0x0233CC78); }

// Timeout frame step: input and cancel, then one count; at the limit it leaves.
FEN_FUNC(Ov2Step_0233CC7C) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2Sub_0233CA10);
    FEN_CALL(Ov2Sub_0233CA48);
    FEN_CALL(Ov2Sub_0233CA4C);
    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, 0x0233CCBC);
    fen::St16(r, r[4] + kTimeoutCounter, (fen::Ld16(r, r[4] + kTimeoutCounter) + 1) & 0xFFFF);
    if (fen::Ld16(r, r[4] + kTimeoutCounter) >= fen::Ld32(r, 0x0233CCC0)) {
        FEN_CALL(Ov2StepForwardB);
        FEN_DO((Next<0x0233CCC4>(f, r)));
    }
    FEN_POP_RETURN(kR4);
}

// Leave step: the cancel cue, and the flag byte cleared.
FEN_FUNC(Ov2Step_0233CCC8) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2StepForwardB);
    FEN_DO((Cue<0x0233CCF4>(f, r, steps::kCueCancelled)));
    fen::St8(r, fen::Ld32(r, 0x0233CCF0), 0);
    FEN_DO((Next<0x0233CCF4>(f, r)));
    FEN_POP_RETURN(kR3);
}
