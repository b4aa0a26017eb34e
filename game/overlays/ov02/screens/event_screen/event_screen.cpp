// The event wait screen: after its fade-in it installs its event routine as
// the application's event callback and idles until the message handler calls
// it; the event's outcome picks the successor of the close.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes0 = 0x15;
constexpr u32 kEventReset = 2, kEventOther = 3;
constexpr u32 kCueReset = 16, kCueEvent = 18;
} // namespace

// Load step: the screen with text 30 and both display objects.
FEN_FUNC(Ov2Step_0233B01C) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_0233B054);
    FEN_CYCLES(2);
    r[0] = 30;
    FEN_CALL(Ov2MessageShow);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2AnimIconCreate);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(Ov2LinkIconCreate);
    FEN_DO((Cue<0x0233B050>(f, r, steps::kCueStarted)));
    FEN_DO((Next<0x0233B050>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233B054) { return SimpleLoadRoutine<0x0233B0C4, 0x0233B0C8, 0x0233B0CC, 0x0233B0D0>(f, r); }
FEN_FUNC(Ov2Step_0233B0D4) { return steps::FadeStart(f, r, 2, steps::kNoEngine, kPlanes0, 8, true, 0x0233B104); }
// Fade-wait step: the event routine becomes the callback only once the main display is in.
FEN_FUNC(Ov2Step_0233B108) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x0233B134, 1>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, 0x0233B130);
    FEN_CALL(Ov2LinkSessionSetCallback);
    FEN_DO((Next<0x0233B134>(f, r)));
    FEN_POP_RETURN(kR3);
}
// Idle frame step: the event routine moves the screen on.
FEN_FUNC(Ov2Step_0233B138) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_0233B148);
    FEN_CALL(Ov2Sub_0233B14C);
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233B148) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_0233B14C) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Step_0233B150) { return steps::FadeStart(f, r, 3, steps::kNoEngine, kPlanes0, 8, false, 0x0233B174); }
// Close step: after the main fade and the link session, both objects go; the outcome picks the successor.
FEN_FUNC(Ov2Step_0233B178) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x0233B178, 1>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2LinkSessionAbsent);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2LinkIconDestroy);
    FEN_CALL(Ov2AnimIconDestroy);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kPlanes0;
    FEN_CALL(Ov2ClearVisiblePlanes);
    FEN_DO((PairA<0x0233B178>(f, r, 0, 1)));
    FEN_CYCLES(3);
    const u32 x = fen::Ld8(r, fen::Ld32(r, 0x0233B1FC));
    if (x == 0) {
        FEN_DO((Next<0x0233B200, 1>(f, r)));
    } else if (x == 2) {
        FEN_DO((Next<0x0233B204, 2>(f, r)));
    } else {
        FEN_DO((Next<0x0233B208, 3>(f, r)));
    }
    FEN_POP_RETURN(kR3);
}
// Event routine (r0 = the event code): records the outcome, removes itself as the callback and moves on.
FEN_FUNC(Ov2Step_0233B20C) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == kEventReset) {
        FEN_CALL(Ov2SettingsReset);
        fen::St8(r, fen::Ld32(r, 0x0233B28C), 1);
        FEN_CALL_NTH(Ov2StepForwardB, 1);
        FEN_DO((Cue<0x0233B290, 1>(f, r, kCueReset)));
    } else {
        fen::St8(r, fen::Ld32(r, 0x0233B28C), r[4] == kEventOther ? 2 : 0);
        FEN_CALL_NTH(Ov2StepForwardB, 2);
        FEN_DO((Cue<0x0233B290, 2>(f, r, kCueEvent)));
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2LinkSessionSetCallback);
    FEN_CALL(Ov2ForwardB);
    FEN_DO((Next<0x0233B290>(f, r)));
    FEN_POP_RETURN(kR4);
}
