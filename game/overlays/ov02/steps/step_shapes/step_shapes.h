// The common shapes of overlay 2's screen steps. A step takes no arguments and
// names the step of the next frame with Ov2SetNextStep; one that names nobody
// stays and runs again next frame, which is how every wait is written. Every
// step here saves {r4, lr}: a body starts with OV2_STEP_ENTER() and ends with
// OV2_STEP_LEAVE(), and the helpers below that stay leave the step the same
// way (they return Left, which the body passes on with FEN_DO).
//
//   FEN_FUNC(Ov2Step_02339A88) { return ov02::steps::FadeWait(f, r, 0x02339AC0, 0); }
//
// Successors and every other word a step reads are pool words of its own code,
// read from the overlay image when it runs.
#pragma once

#include "game/main/base/input/keys.h"
#include "game/overlays/ov02/layout.h"

namespace ov02::steps {
using namespace keys;

#define OV2_STEP_ENTER() fen::Push(r, kR4 | kLr)
#define OV2_STEP_LEAVE() FEN_POP_RETURN(kR4)

// No engine in a fade-start row (the row has the other engine's fade only).
inline constexpr u32 kNoEngine = ~0u;
// No screen-state kind for the fade-wait's Ov2ButtonBarOpenIfMode; no cue for a result step.
inline constexpr u32 kNoKindCheck = ~0u, kNoCue = ~0u;
// Fade kinds: a screen opens with 2 and closes with 3.
inline constexpr u32 kFadeIn = 2, kFadeOut = 3;
// Feedback cues (Ov2ObjectField148); a screen's start, and the cue a message panel opens with.
inline constexpr u32 kCueAccepted = 1, kCueErase = 3, kCueConfirmed = 6, kCueCancelled = 7, kCueMoved = 8,
                     kCueRefused = 9, kCueYes = 14, kCueScroll = 19, kCueKeyboardShown = 20, kCueKeyboardClosed = 21;
inline constexpr u32 kCueStarted = 11, kCuePanel = 18;
// The screen-state choice byte: just created, no choice yet.
inline constexpr u32 kChoiceCreated = ~1u, kChoiceUnset = ~0u;

// Names the successor held in a pool word.
template <u32 Nth = 1>
fen::Flow SetNext(fen::Frame& f, u32* r, u32 pool, u32 cycles = 0) {
    if (cycles != 0) FEN_CYCLES(cycles);
    r[0] = fen::Ld32(r, pool);
    FEN_CALL_NTH(Ov2SetNextStep, Nth);
    return fen::Flow::Next;
}

// Stays while the engine's fade record is busy (a fade or a frame delay).
template <u32 Nth = 1>
fen::Flow WaitEngine(fen::Frame& f, u32* r, u32 engine) {
    FEN_CYCLES(3);
    r[0] = engine;
    FEN_CALL_NTH(Ov2EngineStateByte, Nth);
    if (r[0] != 0) OV2_STEP_LEAVE();
    return fen::Flow::Next;
}

// Both engines' fade of `kind` over 8 frames: the sub engine's BG0, the main
// engine's `mainPlanes`.
inline fen::Flow FadeBoth(fen::Frame& f, u32* r, u32 kind, u32 mainPlanes) {
    FEN_CYCLES(5);
    r[0] = kind, r[1] = 1, r[2] = 1, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    r[0] = kind, r[1] = 0, r[2] = mainPlanes, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
    return fen::Flow::Next;
}

// r[0] = nonzero while engine 1's, then engine 0's fade runs.
inline fen::Flow FadesBusy(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = 1;
    FEN_CALL_NTH(Ov2EngineStateByte, 1);
    if (r[0] != 0) return fen::Flow::Next;
    r[0] = 0;
    FEN_CALL_NTH(Ov2EngineStateByte, 2);
    return fen::Flow::Next;
}

// Stays while the screen state's closing work runs.
inline fen::Flow WaitClosingDone(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    FEN_CALL(Ov2ButtonBarNotClosing);
    if (r[0] == 0) OV2_STEP_LEAVE();
    return fen::Flow::Next;
}

// A feedback cue.
template <u32 Nth = 1>
fen::Flow Cue(fen::Frame& f, u32* r, u32 cue) {
    r[0] = cue;
    FEN_CALL_NTH(Ov2ObjectField148, Nth);
    return fen::Flow::Next;
}

// A brightness fade of one engine; a fade still running there is left alone.
template <u32 Nth = 1>
fen::Flow Fade(fen::Frame& f, u32* r, u32 kind, u32 engine, u32 targets, u32 frames) {
    FEN_CYCLES(5);
    r[0] = kind;
    r[1] = engine;
    r[2] = targets;
    r[3] = frames;
    FEN_CALL_NTH(Ov2EngineRecordWrite, Nth);
    return fen::Flow::Next;
}

template <u32 Nth = 1>
fen::Flow ShowPlanes(fen::Frame& f, u32* r, u32 engine, u32 planes) {
    r[0] = engine;
    r[1] = planes;
    FEN_CALL_NTH(Ov2SetVisiblePlanes, Nth);
    return fen::Flow::Next;
}

template <u32 Nth = 1>
fen::Flow HidePlanes(fen::Frame& f, u32* r, u32 engine, u32 planes) {
    r[0] = engine;
    r[1] = planes;
    FEN_CALL_NTH(Ov2ClearVisiblePlanes, Nth);
    return fen::Flow::Next;
}

template <u32 Nth = 1>
fen::Flow PairA(fen::Frame& f, u32* r, u32 a, u32 b) {
    r[0] = a;
    r[1] = b;
    FEN_CALL_NTH(Ov2SetPairA, Nth);
    return fen::Flow::Next;
}

// Sets bits 0 and 1 (the priority) of a 16-bit background control register.
FEN_INLINE void BgPriority3(u32* r, u32 reg) { fen::St16(r, reg, fen::Ld16(r, reg) | 3); }

// Fade-start step: engine 1's fade, then engine 0's (kNoEngine targets skip
// one), then with `planes` each engine shows its blend targets; successor.
// `waitEngine` (0 or 1) makes it stay first while that engine is busy.
inline fen::Flow FadeStart(fen::Frame& f, u32* r, u32 kind, u32 targets1, u32 targets0, u32 frames, bool planes,
                           u32 next, u32 waitEngine = kNoEngine) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    if (waitEngine != kNoEngine) FEN_DO(WaitEngine(f, r, waitEngine));
    if (targets1 != kNoEngine) FEN_DO(Fade<1>(f, r, kind, 1, targets1, frames));
    if (targets0 != kNoEngine) {
        if (targets1 != kNoEngine)
            FEN_DO(Fade<2>(f, r, kind, 0, targets0, frames));
        else
            FEN_DO(Fade<1>(f, r, kind, 0, targets0, frames));
    }
    if (planes) {
        if (targets1 != kNoEngine) FEN_DO(ShowPlanes<1>(f, r, 1, targets1));
        if (targets0 != kNoEngine) {
            if (targets1 != kNoEngine)
                FEN_DO(ShowPlanes<2>(f, r, 0, targets0));
            else
                FEN_DO(ShowPlanes<1>(f, r, 0, targets0));
        }
    }
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// Fade-out start with closing work: stays while engine 1 is busy (which covers
// a frame delay), starts the screen state's closing work, fades engine 1 only
// while the byte the row's word names is 0, then engine 0; successor.
inline fen::Flow FadeOutWithClosing(fen::Frame& f, u32* r, u32 kind, u32 targets1, u32 targets0, u32 frames,
                                    u32 subFlagPool, u32 next) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine(f, r, 1));
    FEN_CALL(Ov2ButtonBarClose);
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, subFlagPool)) == 0) FEN_DO(Fade<1>(f, r, kind, 1, targets1, frames));
    FEN_DO(Fade<2>(f, r, kind, 0, targets0, frames));
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// Fade-wait step: stays while engine 1, then engine 0 is busy (engine 0 is
// not asked while engine 1 is); then the screen state of `kindCheck` when
// pair A asks for one; successor.
inline fen::Flow FadeWait(fen::Frame& f, u32* r, u32 next, u32 kindCheck = kNoKindCheck) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine<1>(f, r, 1));
    FEN_DO(WaitEngine<2>(f, r, 0));
    if (kindCheck != kNoKindCheck) {
        FEN_CYCLES(2);
        r[0] = kindCheck;
        FEN_CALL(Ov2ButtonBarOpenIfMode);
    }
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// Engine-wait step: stays while one engine is busy; successor.
inline fen::Flow EngineWait(fen::Frame& f, u32* r, u32 engine, u32 next) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine(f, r, engine));
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// Delay step: marks the screen state and holds the chain for `frames`
// V-blanks on the sub engine's fade record; successor (which waits on it).
inline fen::Flow Delay(fen::Frame& f, u32* r, u32 frames, u32 next) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2ButtonBarLock);
    FEN_CYCLES(2);
    r[0] = frames;
    FEN_CALL(Ov2FrameDelayStart);
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// Mode-check step: stays while the screen state is just created; successor.
inline fen::Flow ModeCheck(fen::Frame& f, u32* r, u32 next) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == kChoiceCreated) OV2_STEP_LEAVE();
    FEN_CYCLES(2);
    FEN_CALL(Ov2ButtonBarUnlock);
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// Result step: stays until the choice is `value`; then, as the row gives, the
// feedback object's reset and a cue (kNoCue: none); successor.
inline fen::Flow Result(fen::Frame& f, u32* r, u32 value, bool forward, u32 cue, u32 next) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] != value) OV2_STEP_LEAVE();
    if (forward) FEN_CALL(Ov2StepForwardB);
    if (cue != kNoCue) FEN_DO(Cue(f, r, cue));
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// Slot step: stays until the message panel has answered 0; confirms, switches
// the panel to its closing routine; successor.
inline fen::Flow Slot(fen::Frame& f, u32* r, u32 next) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2StepWordGet);
    if (r[0] != 0) OV2_STEP_LEAVE();
    FEN_DO(Cue(f, r, kCueConfirmed));
    FEN_CALL(Ov2StepSlotCall);
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// Clear-wait step: stays while a message panel exists; successor.
inline fen::Flow ClearWait(fen::Frame& f, u32* r, u32 next) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] != 0) OV2_STEP_LEAVE();
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// Jump step.
inline fen::Flow Jump(fen::Frame& f, u32* r, u32 next) {
    FEN_CYCLES(2);
    OV2_STEP_ENTER();
    FEN_DO(SetNext(f, r, next));
    OV2_STEP_LEAVE();
}

// The waits a close step begins with: engine 1, engine 0, then the screen
// state's closing work; the step stays while any of them is pending.
inline fen::Flow CloseWaits(fen::Frame& f, u32* r) {
    FEN_DO(WaitEngine<1>(f, r, 1));
    FEN_DO(WaitEngine<2>(f, r, 0));
    return WaitClosingDone(f, r);
}

} // namespace ov02::steps
