// The notice screens with a single way out, key A: two that end in the power
// request after a slow fade of both displays, and one that fades the main
// display out and hands over.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes0 = 0x15;
constexpr u32 kSlowTargets = 0x3F, kSlowFrames = 0x40, kSpinCount = 0x1000000;

// Slow fade-out start: waits for the sub engine, then both displays fade over 64 frames.
template <u32 NextPool>
fen::Flow SlowFadeOut(fen::Frame& f, u32* r) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<NextPool, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_DO(FadeBoth<NextPool>(f, r, 3, kSlowTargets, kSlowTargets, kSlowFrames));
    FEN_DO((Next<NextPool>(f, r)));
    FEN_POP_RETURN(kR3);
}

// Power request: once both fades are done, a busy wait and the request; it
// names nothing and sends again every frame the request returns.
template <u32 Site>
fen::Flow PowerRequest(fen::Frame& f, u32* r) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<Site, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_DO((EngineBusy<Site, 2>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(2);
    r[0] = kSpinCount;
    FEN_CALL(SysSpinWait);
    FEN_CALL(SysPmRequestSync);
    FEN_POP_RETURN(kR3);
}

// Main-engine fade-in of the notice.
template <u32 NextPool>
fen::Flow FadeInMain(fen::Frame& f, u32* r) {
    return steps::FadeStart(f, r, 2, steps::kNoEngine, kPlanes0, 8, true, NextPool);
}
} // namespace

// ---- The first power-request notice: a named resource, text 25 and the settings reset ----
FEN_FUNC(Ov2Step_0233A228) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_0233A24C);
    FEN_CYCLES(2);
    r[0] = 25;
    FEN_CALL(Ov2MessageShow);
    FEN_CALL(Ov2SettingsReset);
    FEN_DO((Next<0x0233A248>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233A24C) { return SimpleLoadRoutine<0x0233A2BC, 0x0233A2C0, 0x0233A2C4, 0x0233A2C8>(f, r); }
FEN_FUNC(Ov2Step_0233A2CC) { return FadeInMain<0x0233A2FC>(f, r); }
FEN_FUNC(Ov2Step_0233A300) { return EngineWaitThenBar<0x0233A328>(f, r, 0, 5); }
FEN_FUNC(Ov2Step_0233A32C) { return steps::ModeCheck(f, r, 0x0233A350); }
FEN_FUNC(Ov2Step_0233A354) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0233A368);
        FEN_CALL(Ov2Sub_0233A388);
        FEN_CALL(Ov2Sub_0233A38C);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_0233A368) { return KeyChoice<0x0233A368>(f, r, 1, 0); }
FEN_FUNC(Ov2Sub_0233A388) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_0233A38C) { return steps::Result(f, r, 0, false, steps::kCueConfirmed, 0x0233A3B0); }
FEN_FUNC(Ov2Step_0233A3B4) { return steps::Delay(f, r, 8, 0x0233A3D0); }
FEN_FUNC(Ov2Step_0233A3D4) { return SlowFadeOut<0x0233A41C>(f, r); }
FEN_FUNC(Ov2Step_0233A420) { return PowerRequest<0x0233A420>(f, r); }

// ---- The second power-request notice: text 31 only ----
FEN_FUNC(Ov2Step_0233B294) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_0233B2B4);
    FEN_CYCLES(2);
    r[0] = 31;
    FEN_CALL(Ov2MessageShow);
    FEN_DO((Next<0x0233B2B0>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233B2B4) { return SimpleLoadRoutine<0, 0, 0x0233B314, 0x0233B318>(f, r); }
FEN_FUNC(Ov2Step_0233B31C) { return FadeInMain<0x0233B34C>(f, r); }
FEN_FUNC(Ov2Step_0233B350) { return EngineWaitThenBar<0x0233B378>(f, r, 0, 5); }
FEN_FUNC(Ov2Step_0233B37C) { return steps::ModeCheck(f, r, 0x0233B3A0); }
FEN_FUNC(Ov2Step_0233B3A4) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0233B3B8);
        FEN_CALL(Ov2Sub_0233B3D8);
        FEN_CALL(Ov2Sub_0233B3DC);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_0233B3B8) { return KeyChoice<0x0233B3B8>(f, r, 1, 0); }
FEN_FUNC(Ov2Sub_0233B3D8) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_0233B3DC) { return steps::Result(f, r, 0, false, steps::kCueConfirmed, 0x0233B400); }
FEN_FUNC(Ov2Step_0233B404) { return steps::Delay(f, r, 8, 0x0233B420); }
FEN_FUNC(Ov2Step_0233B424) { return SlowFadeOut<0x0233B46C>(f, r); }
FEN_FUNC(Ov2Step_0233B470) { return PowerRequest<0x0233B470>(f, r); }

// ---- The notice closed by key A: text 26, the main display only ----
FEN_FUNC(Ov2Step_0233B4A4) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_0233B4C4);
    FEN_CYCLES(2);
    r[0] = 26;
    FEN_CALL(Ov2MessageShow);
    FEN_DO((Next<0x0233B4C0>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233B4C4) { return SimpleLoadRoutine<0, 0, 0x0233B524, 0x0233B528>(f, r); }
FEN_FUNC(Ov2Step_0233B52C) { return FadeInMain<0x0233B55C>(f, r); }
FEN_FUNC(Ov2Step_0233B560) { return steps::FadeWait(f, r, 0x0233B598, 4); }
FEN_FUNC(Ov2Step_0233B59C) { return steps::ModeCheck(f, r, 0x0233B5C0); }
FEN_FUNC(Ov2Step_0233B5C4) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0233B5D8);
        FEN_CALL(Ov2Sub_0233B5F8);
        FEN_CALL(Ov2Sub_0233B5FC);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_0233B5D8) { return KeyChoice<0x0233B5D8>(f, r, 1, 0); }
FEN_FUNC(Ov2Sub_0233B5F8) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_0233B5FC) { return steps::Result(f, r, 0, false, steps::kCueConfirmed, 0x0233B620); }
FEN_FUNC(Ov2Step_0233B624) { return steps::Delay(f, r, 8, 0x0233B640); }
// Fade-out start: the screen state closes, only the main display fades.
FEN_FUNC(Ov2Step_0233B644) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x0233B67C, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2ButtonBarClose);
    FEN_CYCLES(5);
    r[0] = 3, r[1] = 0, r[2] = kPlanes0, r[3] = 8;
    FEN_CALL(Ov2EngineRecordWrite);
    FEN_DO((Next<0x0233B67C>(f, r)));
    FEN_POP_RETURN(kR3);
}
// Close step: the main display's text layer ended and hidden, pair A (0, 1).
FEN_FUNC(Ov2Step_0233B680) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x0233B6CC, 1>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2ButtonBarNotClosing);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kPlanes0;
    FEN_CALL(Ov2ClearVisiblePlanes);
    FEN_DO((PairA<0x0233B6CC>(f, r, 0, 1)));
    FEN_DO((Next<0x0233B6CC>(f, r)));
    FEN_POP_RETURN(kR3);
}
