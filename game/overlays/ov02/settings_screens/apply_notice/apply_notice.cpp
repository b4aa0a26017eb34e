// The settings-apply notice: the edited profile written back into its slot,
// message panel 0x44 over both faded-in displays until it is gone, then the
// fade-out and the hand-over with pair A (2, 1).
#include "game/overlays/ov02/layout.h"
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;

namespace {
constexpr u32 kByte1RecordPool = 0x023427A4;
constexpr u32 kClearWaitNextPool = 0x02342794, kLoadNextPool = 0x023427C4, kFadeInNextPool = 0x023428AC,
              kFadeWaitNextPool = 0x023428FC, kPanelGoneNextPool = 0x02342924, kFadeOutNextPool = 0x02342968,
              kCloseNextPool = 0x023429C4;
constexpr u32 kPriorityAPool = 0x02342854, kPriorityBPool = 0x02342858;
constexpr u32 kMainPlanes = 0x14, kNoticeText = 0x44, kNoticePanel = 5;

} // namespace

// The connection form's refused-profile message is gone: on to the form again.
FEN_FUNC(Ov2Step_02342778) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] == 0) FEN_DO(steps::SetNext(f, r, kClearWaitNextPool, 2));
    FEN_POP_RETURN(0);
}

// Byte +1 of the record the closing steps share.
FEN_FUNC(Ov2StepByte1Set) {
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kByte1RecordPool) + 1, r[0]);
    FEN_RETURN_LR();
}

// Loads the notice's graphics and writes the edit copy back into its slot.
FEN_FUNC(Ov2Step_023427A8) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2Step_023427C8);
    FEN_CALL(Ov2CopyNamedA);
    FEN_CALL(Ov2StepSettingsBuild);
    FEN_DO(steps::SetNext(f, r, kLoadNextPool, 2));
    FEN_POP_RETURN(0);
}

// The notice's three named loads and its planes' display priority 3.
FEN_FUNC(Ov2Step_023427C8) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, 0x0234283C), r[1] = fen::Ld32(r, 0x02342840);
    FEN_CALL_NTH(Ov2NameLoad, 1);
    r[0] = fen::Ld32(r, 0x02342844), r[1] = fen::Ld32(r, 0x02342848);
    FEN_CALL_NTH(Ov2NameLoad, 2);
    r[0] = fen::Ld32(r, 0x0234284C), r[1] = fen::Ld32(r, 0x02342850);
    FEN_CALL_NTH(Ov2NameLoad, 3);
    FEN_CYCLES(10);
    const u32 a = fen::Ld32(r, kPriorityAPool), b = fen::Ld32(r, kPriorityBPool);
    steps::BgPriority3(r, a), steps::BgPriority3(r, a + 2), steps::BgPriority3(r, b), steps::BgPriority3(r, b + 2);
    FEN_POP_RETURN(0);
}

// Fade-in of both engines, the sub engine's BG0 and the main engine's BG2 and OBJ shown.
FEN_FUNC(Ov2Step_0234285C) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(steps::FadeBoth(f, r, 2, kMainPlanes));
    r[0] = 1, r[1] = 1;
    FEN_CALL_NTH(Ov2SetVisiblePlanes, 1);
    r[0] = 0, r[1] = kMainPlanes;
    FEN_CALL_NTH(Ov2SetVisiblePlanes, 2);
    FEN_DO(steps::SetNext(f, r, kFadeInNextPool, 2));
    FEN_POP_RETURN(0);
}

// Once both fades are done: the notice's panel.
FEN_FUNC(Ov2Step_023428B0) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    FEN_DO(steps::FadesBusy(f, r));
    if (r[0] == 0) {
        fen::OutArg(r, 0, 0);
        r[0] = kNoticeText, r[1] = kNoticePanel, r[2] = 1, r[3] = ~0u;
        FEN_CALL(Ov2MessagePanelOpen);
        FEN_DO(steps::SetNext(f, r, kFadeWaitNextPool, 2));
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

FEN_FUNC(Ov2Sub_02342928) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2Sub_0234292C) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Waits until the panel is gone.
FEN_FUNC(Ov2Step_02342900) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2Sub_02342928);
    FEN_CALL(Ov2Sub_0234292C);
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] == 0) FEN_DO(steps::SetNext(f, r, kPanelGoneNextPool, 2));
    FEN_POP_RETURN(0);
}

// Fade-out of both engines.
FEN_FUNC(Ov2Step_02342930) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(steps::FadeBoth(f, r, 3, kMainPlanes));
    FEN_DO(steps::SetNext(f, r, kFadeOutNextPool, 2));
    FEN_POP_RETURN(0);
}

// As soon as both fades are done (no closing work to wait for): planes hidden, pair A (2, 1).
FEN_FUNC(Ov2Step_0234296C) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(steps::FadesBusy(f, r));
    if (r[0] == 0) {
        FEN_CALL(Ov2NoticeHide);
        r[0] = 1, r[1] = 1;
        FEN_CALL_NTH(Ov2ClearVisiblePlanes, 1);
        r[0] = 0, r[1] = kMainPlanes;
        FEN_CALL_NTH(Ov2ClearVisiblePlanes, 2);
        r[0] = 2, r[1] = 1;
        FEN_CALL(Ov2SetPairA);
        FEN_DO(steps::SetNext(f, r, kCloseNextPool, 2));
    }
    FEN_POP_RETURN(0);
}
