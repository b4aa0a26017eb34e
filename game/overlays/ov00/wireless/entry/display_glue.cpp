// The game-side display glue of the network suite: its own frame routine for
// the game's frame loop, and the fade routines over two screen fades of the
// main program's display layer, whose levels go to display-settings words 0
// and 1. A fade request made while task 2 is not current waits for the next
// frame whose frame control is waiting.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
// HostFadeState.
constexpr u32 kHfBusy = 0, kHfRequested = 1, kHfArgument = 4, kHfDeferred = 8, kHfRestartArg = 12;
constexpr u32 kFadeLevel = 20, kFadeWord4 = 4;
constexpr u32 kResetBytePool = 0x022BE4A4, kInitFadeAPool = 0x022BE514, kInitFadeBPool = 0x022BE518,
              kStopFadeAPool = 0x022BE534, kStopFadeBPool = 0x022BE538, kResetStatePool = 0x022BE574,
              kResetFadePool = 0x022BE578, kRequestAStatePool = 0x022BE5C0, kRequestAFadePool = 0x022BE5C4,
              kRequestBStatePool = 0x022BE610, kRequestBFadePool = 0x022BE614, kForwardATargetPool = 0x022BE644,
              kForwardAArgPool = 0x022BE648, kBusyStatePool = 0x022BE6A4, kBusyFadePool = 0x022BE6A8,
              kForwardBTargetPool = 0x022BE6B8, kForwardBArgPool = 0x022BE6BC, kDeferredStatePool = 0x022BE76C,
              kDeferredFadePool = 0x022BE770, kStepStatePool = 0x022BE85C, kStepFade0Pool = 0x022BE860,
              kStepFade1Pool = 0x022BE864, kPanelIndexPool = 0x022BE95C, kPanelTablePool = 0x022BE960;
constexpr u32 kFadeTask = 2, kPanelCount = 7;
// Routines of the overlay loaded at 0x02329520, called as the game calls them.
constexpr u32 kSceneA = 0x0232BE98, kSceneB = 0x0233103C, kSceneC = 0x0232ED5C, kSceneD = 0x0232C244,
              kSceneE = 0x0232C4D8, kSceneF = 0x0232ED84;

inline u32 Level(u32* r, u32 fade) { return static_cast<u32>(fen::LdS16(r, fade + kFadeLevel)); }

// A request: at once while task 2 is current, else deferred (kind, argument).
fen::Flow Request(fen::Frame& f, u32* r, u32 statePool, u32 fadePool, u32 kind) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, statePool);
    r[0] = kFadeTask;
    FEN_CALL(TaskIsCurrent);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        fen::St32(r, r[5] + kHfDeferred, kind);
        fen::St32(r, r[5] + kHfArgument, r[4]);
    } else if (kind == 1) {
        r[0] = fen::Ld32(r, fadePool);
        r[1] = r[4];
        FEN_CALL(FadeSetActiveA);
    } else {
        r[0] = fen::Ld32(r, fadePool);
        r[1] = 1;
        r[2] = r[4];
        FEN_CALL(FadeSetActiveB);
    }
    fen::St8(r, r[5] + kHfRequested, 1);
    FEN_POP_RETURN(kR4 | kR5);
}

// DispSettingSetWord(word, level), or 0 while ReturnZero(1) says otherwise.
fen::Flow ApplyLevel(fen::Frame& f, u32* r, u32 word) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 1;
    FEN_CALL(ReturnZero);
    FEN_CYCLES(3);
    r[1] = r[0] == 0 ? r[4] : 0;
    r[0] = word;
    FEN_CALL(DispSettingSetWord);
    FEN_POP_RETURN(kR4);
}

// One fade of the busy step (fade r6): moving, it steps; standing still, it
// restarts with the state's argument. Either way r5 (done) is cleared unless
// the step finished.
fen::Flow BusyStepOne(fen::Frame& f, u32* r, u32 nthFadeDirection, u32 nthFadeVeneer, u32 nthFadeSetActiveB) {
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL_NTH(FadeDirection, nthFadeDirection);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = r[6];
        FEN_CALL_NTH(FadeVeneer, nthFadeVeneer);
        if (r[0] != 0) r[5] = 0;
    } else {
        r[0] = r[6];
        r[1] = 1;
        r[2] = fen::Ld32(r, r[4] + kHfRestartArg);
        FEN_CALL_NTH(FadeSetActiveB, nthFadeSetActiveB);
        r[5] = 0;
    }
    return fen::Flow::Next;
}
} // namespace

// The frame routine while the network suite runs.
FEN_FUNC(Ovl0HostSequence) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kResetBytePool);
    FEN_CALL(GfxPanelsClearAll);
    FEN_CALL(WindowPanelsDraw);
    FEN_CALL(FrameCtlIsWaiting);
    if (r[0] != 0) {
        FEN_CALL(HostFadeDeferred);
        FEN_CALL(FrameHandshakePost);
    }
    FEN_CALL_AT_NTH(kSceneA, 1);
    FEN_CALL_AT_NTH(kSceneB, 1);
    FEN_CALL_AT_NTH(kSceneC, 1);
    FEN_CALL(HostFadeStep);
    FEN_CALL_AT_NTH(kSceneD, 1);
    FEN_CALL_AT_NTH(kSceneE, 1);
    FEN_CALL(ObjRecGroupTick);
    FEN_CALL(Pool68Fn1f464);
    if (fen::Ld8(r, r[5]) == 0) FEN_CALL(ResFn1ddfc);
    FEN_CALL(DispNop);
    FEN_CALL(GfxPanelsPalettePrepare);
    FEN_CALL(CountdownPairTick);
    FEN_CALL(FrameIdleSleep);
    r[4] = r[0];
    if (fen::Ld8(r, r[5]) != 0) {
        FEN_CYCLES(6);
        r[0] = 0;
        FEN_CALL(Display2DSetMode);
        r[0] = 0;
        r[1] = 2;
        FEN_CALL_NTH(DispSettingSetMaskBit, 1);
        r[0] = 1;
        r[1] = 2;
        FEN_CALL_NTH(DispSettingSetMaskBit, 2);
    }
    FEN_CALL_AT_NTH(kSceneF, 1);
    r[0] = r[4];
    FEN_CALL(WindowManagerUpdate);
    FEN_CALL(GfxPanelsOamOrderA);
    FEN_CALL(GfxPanelsOamOrderB);
    FEN_CALL(SysGx3DReset);
    FEN_CALL(ResFn1de10);
    FEN_CALL(WindowDisplayUpload);
    FEN_CALL(DisplaySetCommit);
    FEN_CALL(GfxPanelsUpdateAll);
    FEN_CALL(Display2DApply);
    FEN_CYCLES(3);
    fen::St8(r, r[5], 0);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// Sets up both fades and the state.
FEN_FUNC(HostFadeInit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kInitFadeAPool);
    r[1] = 1;
    FEN_CALL_NTH(FadeStartWithLayer, 1);
    r[0] = fen::Ld32(r, kInitFadeBPool);
    r[1] = 1;
    FEN_CALL_NTH(FadeStartWithLayer, 2);
    FEN_CALL(HostFadeReset);
    r[4] = fen::Ld32(r, kInitFadeBPool);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(FadeStart);
    r[0] = Level(r, r[4]);
    FEN_CALL(HostApplyLevel0);
    FEN_POP_RETURN(kR4);
}

// Stops both fades.
FEN_FUNC(HostFadeStop) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kStopFadeAPool);
    FEN_CALL_NTH(FadeStop, 1);
    r[0] = fen::Ld32(r, kStopFadeBPool);
    FEN_CALL_NTH(FadeStop, 2);
    FEN_POP_RETURN(kR4);
}

// Clears the state and restarts its fade.
FEN_FUNC(HostFadeReset) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kResetStatePool);
    fen::St8(r, r[0] + kHfBusy, 0);
    fen::St32(r, r[0] + kHfRestartArg, 0);
    fen::St32(r, r[0] + kHfDeferred, 0);
    fen::St8(r, r[0] + kHfRequested, 1);
    r[4] = fen::Ld32(r, kResetFadePool);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(FadeStart);
    r[0] = Level(r, r[4]);
    FEN_CALL(HostApplyLevel0);
    FEN_POP_RETURN(kR4);
}

// Fade request A.
FEN_FUNC(HostFadeRequestA) { return Request(f, r, kRequestAStatePool, kRequestAFadePool, 1); }

// Fade request B (mode 1).
FEN_FUNC(HostFadeRequestB) { return Request(f, r, kRequestBStatePool, kRequestBFadePool, 2); }

// Its first-argument word, 1 and the caller's r0, on to its target.
FEN_FUNC(HostForwardA) {
    FEN_CYCLES(4);
    r[2] = r[0];
    r[1] = 1;
    r[0] = fen::Ld32(r, kForwardAArgPool);
    FEN_JUMP(fen::Ld32(r, kForwardATargetPool));
}

// Its first-argument word and the caller's r1 to r3, on to its target.
FEN_FUNC(HostForwardB) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kForwardBArgPool);
    FEN_JUMP(fen::Ld32(r, kForwardBTargetPool));
}

// 1 while the busy step runs, else whether its fade still runs.
FEN_FUNC(HostFadeBusy) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld8(r, fen::Ld32(r, kBusyStatePool) + kHfBusy) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kBusyFadePool);
    FEN_CALL(FadeIsActive);
    FEN_POP_RETURN(kR3);
}

// Carries out a deferred request, or notes whether the fade still runs.
FEN_FUNC(HostFadeDeferred) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kDeferredStatePool);
    r[5] = fen::Ld32(r, kDeferredFadePool);
    r[1] = fen::Ld32(r, r[4] + kHfDeferred);
    if (r[1] == 0) {
        fen::St8(r, r[4] + kHfRequested, fen::Ld32(r, r[5] + kFadeWord4) != 0 ? 1 : 0);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(4);
    if (r[1] == 1) {
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kHfArgument);
        FEN_CALL(FadeSetActiveA);
    } else if (r[1] == 2 || r[1] == 3) {
        r[0] = r[5];
        r[1] = r[1] == 2 ? 1 : 2;
        r[2] = fen::Ld32(r, r[4] + kHfArgument);
        FEN_CALL(FadeSetActiveB);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kHfDeferred, 0);
    fen::St8(r, r[4] + kHfRequested, 1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Steps both fades and hands their levels to the display settings; while
// busy, fades that stand still are restarted until both have run out.
FEN_FUNC(HostFadeStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kStepStatePool);
    if (fen::Ld8(r, r[4] + kHfBusy) != 0) {
        r[5] = 1;
        r[6] = fen::Ld32(r, kStepFade0Pool);
        FEN_DO(BusyStepOne(f, r, 1, 1, 1));
        r[0] = Level(r, fen::Ld32(r, kStepFade0Pool));
        FEN_CALL_NTH(HostApplyLevel0, 1);
        r[6] = fen::Ld32(r, kStepFade1Pool);
        FEN_DO(BusyStepOne(f, r, 2, 4, 2));
        r[0] = Level(r, fen::Ld32(r, kStepFade1Pool));
        FEN_CALL_NTH(HostApplyLevel1, 1);
        if (r[5] == 1) fen::St8(r, r[4] + kHfBusy, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kStepFade0Pool);
    FEN_CALL_NTH(FadeVeneer, 2);
    r[0] = Level(r, fen::Ld32(r, kStepFade0Pool));
    FEN_CALL_NTH(HostApplyLevel0, 2);
    r[0] = fen::Ld32(r, kStepFade1Pool);
    FEN_CALL_NTH(FadeVeneer, 3);
    r[0] = Level(r, fen::Ld32(r, kStepFade1Pool));
    FEN_CALL_NTH(HostApplyLevel1, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Display-settings word 0 = a fade's level.
FEN_FUNC(HostApplyLevel0) { return ApplyLevel(f, r, 0); }

// Display-settings word 1 = a fade's level.
FEN_FUNC(HostApplyLevel1) { return ApplyLevel(f, r, 1); }

// Draws one of seven panels, chosen at random.
FEN_FUNC(HostDrawRandomPanel) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = kPanelCount;
    FEN_CALL(Rand16Below);
    FEN_CYCLES(8);
    fen::St32(r, fen::Ld32(r, kPanelIndexPool), r[0]);
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 0);
    r[0] = fen::Ld32(r, fen::Ld32(r, kPanelTablePool) + fen::Lsl(r[0], 2));
    r[1] = 0;
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(DisplayLayerLoadImage);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
