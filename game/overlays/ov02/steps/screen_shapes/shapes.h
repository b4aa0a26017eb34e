// Pieces of screen steps beside the common shapes (step_shapes.h): the
// successor, cues, pairs and waits as parts of longer steps, the fade-out
// start that may close the screen state, both engines' planes hidden. Each
// helper is keyed by a word or address of its step's own code, so that every
// call site keeps the return address of its own routine.
#pragma once

#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

namespace ov02::shapes {

// Ov2SetNextStep with the step the pool word names; `Nth` counts the routine's calls to it.
template <u32 Pool, u32 Nth = 1>
fen::Flow Next(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, Pool);
    FEN_CALL_NTH(Ov2SetNextStep, Nth);
    return fen::Flow::Next;
}

// r0 = the busy byte of the engine's fade (or frame delay).
template <u32 Site, u32 Nth>
fen::Flow EngineBusy(fen::Frame& f, u32* r, u32 engine) {
    FEN_CYCLES(2);
    r[0] = engine;
    FEN_CALL_NTH(Ov2EngineStateByte, Nth);
    return fen::Flow::Next;
}

// Both engines' fades of one kind: engine 1 first; the results are not looked at.
template <u32 Site>
fen::Flow FadeBoth(fen::Frame& f, u32* r, u32 kind, u32 targets1, u32 targets0, u32 frames) {
    FEN_CYCLES(5);
    r[0] = kind, r[1] = 1, r[2] = targets1, r[3] = frames;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    FEN_CYCLES(5);
    r[0] = kind, r[1] = 0, r[2] = targets0, r[3] = frames;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
    return fen::Flow::Next;
}

// Fade-out start with the bar's closing: stays while engine 1 is busy; closes
// the bar when `close` says so, then both kind-3 fades.
template <u32 NextPool>
fen::Flow FadeOut(fen::Frame& f, u32* r, bool close, u32 targets1, u32 targets0) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<NextPool, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    if (close) {
        FEN_CYCLES(2);
        FEN_CALL(Ov2ButtonBarClose);
    }
    FEN_DO(FadeBoth<NextPool>(f, r, 3, targets1, targets0, 8));
    FEN_DO((Next<NextPool>(f, r)));
    FEN_POP_RETURN(kR3);
}

// The close step's wait: r0 != 0 while either fade runs or the bar is still closing.
template <u32 Site>
fen::Flow CloseWait(fen::Frame& f, u32* r) {
    FEN_DO((EngineBusy<Site, 1>(f, r, 1)));
    if (r[0] != 0) return fen::Flow::Next;
    FEN_DO((EngineBusy<Site, 2>(f, r, 0)));
    if (r[0] != 0) return fen::Flow::Next;
    FEN_CYCLES(2);
    FEN_CALL(Ov2ButtonBarNotClosing);
    r[0] = r[0] == 0 ? 1 : 0;
    return fen::Flow::Next;
}

// The close step's wait of the screens whose flag (or outcome) decides how
// they close: r0 != 0 while the main engine's fade runs, the sub engine's
// (only when `waitSub`) or the bar is still closing.
template <u32 Site>
fen::Flow FlagCloseWait(fen::Frame& f, u32* r, bool waitSub) {
    FEN_DO((EngineBusy<Site, 1>(f, r, 0)));
    if (r[0] != 0) return fen::Flow::Next;
    if (waitSub) {
        FEN_DO((EngineBusy<Site, 2>(f, r, 1)));
        if (r[0] != 0) return fen::Flow::Next;
    }
    FEN_CALL(Ov2ButtonBarNotClosing);
    r[0] = r[0] == 0 ? 1 : 0;
    return fen::Flow::Next;
}

// The same screens' hiding: the notice and the sub engine's planes only when
// `hideSub`, the main engine's planes always.
template <u32 Site>
fen::Flow FlagHidePlanes(fen::Frame& f, u32* r, bool hideSub, u32 planes1, u32 planes0) {
    if (hideSub) {
        FEN_CALL(Ov2NoticeHide);
        FEN_CYCLES(3);
        r[0] = 1, r[1] = planes1;
        FEN_CALL_NTH(Ov2ClearVisiblePlanes, 1);
    }
    FEN_CYCLES(3);
    r[0] = 0, r[1] = planes0;
    FEN_CALL_NTH(Ov2ClearVisiblePlanes, 2);
    return fen::Flow::Next;
}

// Hides the planes of both engines that the fade-start step showed.
template <u32 Site>
fen::Flow HidePlanes(fen::Frame& f, u32* r, u32 planes1, u32 planes0) {
    FEN_CYCLES(3);
    r[0] = 1, r[1] = planes1;
    FEN_CALL_NTH(Ov2ClearVisiblePlanes, 1);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = planes0;
    FEN_CALL_NTH(Ov2ClearVisiblePlanes, 2);
    return fen::Flow::Next;
}

// A hand-over pair: Ov2SetPairA or Ov2SetPairB (a, b).
template <u32 Site, u32 Nth = 1>
fen::Flow PairA(fen::Frame& f, u32* r, u32 a, u32 b) {
    FEN_CYCLES(2);
    r[0] = a, r[1] = b;
    FEN_CALL_NTH(Ov2SetPairA, Nth);
    return fen::Flow::Next;
}
template <u32 Site, u32 Nth = 1>
fen::Flow PairB(fen::Frame& f, u32* r, u32 a, u32 b) {
    FEN_CYCLES(2);
    r[0] = a, r[1] = b;
    FEN_CALL_NTH(Ov2SetPairB, Nth);
    return fen::Flow::Next;
}

// A feedback cue.
template <u32 Site, u32 Nth = 1>
fen::Flow Cue(fen::Frame& f, u32* r, u32 cue) {
    FEN_CYCLES(2);
    r[0] = cue;
    FEN_CALL_NTH(Ov2ObjectField148, Nth);
    return fen::Flow::Next;
}


// Ov2NameLoad with the values of two pool words.
template <u32 FirstPool, u32 SecondPool, u32 Nth>
fen::Flow NameLoad(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, FirstPool), r[1] = fen::Ld32(r, SecondPool);
    FEN_CALL_NTH(Ov2NameLoad, Nth);
    return fen::Flow::Next;
}

// The five controls most load routines raise: A, A+2, A-0x1000, B and B+2, the words' addresses.
template <u32 PoolA, u32 PoolB>
FEN_INLINE void PriorityFive(u32* r) {
    FEN_CYCLES(16);
    const u32 a = fen::Ld32(r, PoolA), b = fen::Ld32(r, PoolB);
    steps::BgPriority3(r, a);
    steps::BgPriority3(r, a + 2);
    steps::BgPriority3(r, a - 0x1000);
    steps::BgPriority3(r, b);
    steps::BgPriority3(r, b + 2);
}

// A load routine of one named resource (none when FirstPool is 0) and the five raised controls.
template <u32 FirstPool, u32 SecondPool, u32 PoolA, u32 PoolB>
fen::Flow SimpleLoadRoutine(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    if constexpr (FirstPool != 0) FEN_DO((NameLoad<FirstPool, SecondPool, 1>(f, r)));
    PriorityFive<PoolA, PoolB>(r);
    FEN_POP_RETURN(kR3);
}

// Engine-wait step on one engine, then the bar of `kind` for a hand-over.
template <u32 NextPool>
fen::Flow EngineWaitThenBar(fen::Frame& f, u32* r, u32 engine, u32 kind) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<NextPool, 1>(f, r, engine)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(2);
    r[0] = kind;
    FEN_CALL(Ov2ButtonBarOpenIfMode);
    FEN_DO((Next<NextPool>(f, r)));
    FEN_POP_RETURN(kR3);
}

// An input routine of one key: newly pressed, it stores `choice` unless a choice is held.
template <u32 Site>
fen::Flow KeyChoice(fen::Frame& f, u32* r, u32 mask, u32 choice) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = mask;
    FEN_CALL(Ov2KeyPressed);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = choice;
        FEN_CALL(Ov2ButtonBarChooseIfNone);
    }
    FEN_POP_RETURN(kR3);
}

// A frame step: its input, empty and decision routines in this order.
template <class Calls>
fen::Flow FrameStep(fen::Frame& f, u32* r, Calls calls) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_DO(calls());
    FEN_POP_RETURN(kR3);
}

// An input routine of two keys: A stores 1, then B stores 0, each only over no choice.
template <u32 Site>
fen::Flow YesNoKeys(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = 1;
    FEN_CALL_NTH(Ov2KeyPressed, 1);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 1);
    }
    FEN_CYCLES(2);
    r[0] = 2;
    FEN_CALL_NTH(Ov2KeyPressed, 2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 2);
    }
    FEN_POP_RETURN(kR3);
}

// Fade-out start with the screen state's closing: the sub display (BG0) fades
// too only while the byte at `flag` is 0; the main display's `targets0` always.
template <u32 NextPool>
fen::Flow FadeOutUnlessFlag(fen::Frame& f, u32* r, u32 flag, u32 targets0) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<NextPool, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2ButtonBarClose);
    FEN_CYCLES(3);
    if (fen::Ld8(r, flag) == 0) {
        r[0] = 3, r[1] = 1, r[2] = 1, r[3] = 8;
        FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    }
    FEN_CYCLES(5);
    r[0] = 3, r[1] = 0, r[2] = targets0, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
    FEN_DO((Next<NextPool>(f, r)));
    FEN_POP_RETURN(kR3);
}

// Close step of a timed screen, without the closing-work wait: both fades,
// the text layers, both displays' planes, pair A and (when `pairB`) pair B.
template <u32 NextPool>
fen::Flow PlainClose(fen::Frame& f, u32* r, u32 a0, u32 a1, bool pairB, u32 b0, u32 b1) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<NextPool, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_DO((EngineBusy<NextPool, 2>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CALL(Ov2NoticeHide);
    FEN_DO(HidePlanes<NextPool>(f, r, 1, 0x15));
    FEN_DO((PairA<NextPool>(f, r, a0, a1)));
    if (pairB) FEN_DO((PairB<NextPool>(f, r, b0, b1)));
    FEN_DO((Next<NextPool>(f, r)));
    FEN_POP_RETURN(kR3);
}

// A frame counter: the byte at the counter word counts up (8 bits); at `limit` or more it names the successor.
template <u32 CounterPool, u32 NextPool>
fen::Flow FrameCounter(fen::Frame& f, u32* r, u32 limit) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, CounterPool);
    fen::St8(r, r[1], (fen::Ld8(r, r[1]) + 1) & 0xFF);
    if (fen::Ld8(r, r[1]) >= limit) FEN_DO((Next<NextPool>(f, r)));
    FEN_POP_RETURN(kR3);
}

} // namespace ov02::shapes
