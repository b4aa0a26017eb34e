// The three worker progress screens: each frame the game thread sleeps, the
// protocol library's worker is asked for its stage, and the screen leaves on
// the stage it waits for, on the worker's failure (after an error panel) or
// on cancel. Screen C starts the worker itself; A and B find it running. The
// three share their bodies; the words and the differences are their own.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x15, kPlanes0C = 0x14;
constexpr u32 kSleep = 10;
constexpr u32 kStageFailed = 4, kStageUnusable = 5;

enum class Screen { A, B, C };

// Each screen's words: the flag F as each routine names it, the successors,
// the named loads and the two display registers.
struct ScreenA {
    static constexpr Screen kScreen = Screen::A;
    static constexpr u32 kWatched = 0x023429E4, kFlagLoad = 0x02342A1C, kLoadNext = 0x02342A20;
    static constexpr u32 kName0 = 0x02342A94, kName1 = 0x02342A98, kRegA = 0x02342A9C, kRegB = 0x02342AA0;
    static constexpr u32 kFadeInNext = 0x02342AD4, kFadeWaitNext = 0x02342B00, kModeNext = 0x02342B28;
    static constexpr u32 kCancelNext = 0x02342BB0, kDelayNext = 0x02342BD0;
    static constexpr u32 kFlagFadeOut = 0x02342C40, kFadeOutNext = 0x02342C44;
    static constexpr u32 kFlagClose = 0x02342D04, kCloseFailedNext = 0x02342D08, kCloseDoneNext = 0x02342D0C;
    static constexpr u32 kFlagResult = 0x02342D88, kSuccessNext = 0x02342D8C, kFailureNext = 0x02342D90;
    static constexpr u32 kSlotNext = 0x02342DBC, kClearNext = 0x02342DDC;
    static constexpr u32 kMessage = 37, kIcon = 1, kSuccess = 2;
};
struct ScreenB {
    static constexpr Screen kScreen = Screen::B;
    static constexpr u32 kWatched = 0x02342DFC, kFlagLoad = 0x02342E34, kLoadNext = 0x02342E38;
    static constexpr u32 kName0 = 0x02342EAC, kName1 = 0x02342EB0, kRegA = 0x02342EB4, kRegB = 0x02342EB8;
    static constexpr u32 kFadeInNext = 0x02342EEC, kFadeWaitNext = 0x02342F18, kModeNext = 0x02342F40;
    static constexpr u32 kCancelNext = 0x02342FC8, kDelayNext = 0x02342FE8;
    static constexpr u32 kFlagFadeOut = 0x02343048, kFadeOutNext = 0x0234304C;
    static constexpr u32 kFlagClose = 0x02343100, kCloseFailedNext = 0x02343104, kCloseDoneNext = 0x02343108;
    static constexpr u32 kFlagResult = 0x023431D8, kSuccessNext = 0x023431DC, kFailureNext = 0x023431E0;
    static constexpr u32 kSlotNext = 0x0234320C, kClearNext = 0x0234322C;
    static constexpr u32 kMessage = 42, kIcon = 2, kSuccess = 3;
};
struct ScreenC {
    static constexpr Screen kScreen = Screen::C;
    static constexpr u32 kWatched = 0x02343454, kFlagLoad = 0x023434AC, kLoadNext = 0x023434B0;
    static constexpr u32 kName0 = 0x0234353C, kName1 = 0x02343540, kRegA = 0x02343554, kRegB = 0x02343558;
    static constexpr u32 kFadeInNext = 0x023435AC, kFadeWaitNext = 0x023435EC, kModeNext = 0x02343614;
    static constexpr u32 kCancelNext = 0x0234369C, kDelayNext = 0x023436BC;
    static constexpr u32 kFlagFadeOut = 0x0234372C, kFadeOutNext = 0x02343730;
    static constexpr u32 kFlagClose = 0x023437F0, kCloseFailedNext = 0x023437F4, kCloseDoneNext = 0x023437F8;
    static constexpr u32 kFlagResult = 0x02343874, kSuccessNext = 0x02343878, kFailureNext = 0x0234387C;
    static constexpr u32 kSlotNext = 0x023438A8, kClearNext = 0x023438C8;
    static constexpr u32 kMessage = 36, kIcon = 0, kSuccess = 1;
};

FEN_INLINE u32 Flag(u32* r, u32 pool) { return fen::Ld8(r, fen::Ld32(r, pool)); }
FEN_INLINE void SetFlag(u32* r, u32 pool, u32 v) { fen::St8(r, fen::Ld32(r, pool), v); }

// Watched-bit test: 1 while bit 15 of the watched value is set.
template <class S>
fen::Flow WatchedBit(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, fen::Ld32(r, S::kWatched)) >> 15 & 1;
    FEN_RETURN_LR();
}

// Load routine: the named resources, then priority 3 on five background controls.
template <class S>
fen::Flow LoadRoutine(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_DO((NameLoad<S::kName0, S::kName1, 1>(f, r)));
    if constexpr (S::kScreen == Screen::C) {
        FEN_DO((NameLoad<0x02343544, 0x02343548, 2>(f, r)));
        FEN_DO((NameLoad<0x0234354C, 0x02343550, 3>(f, r)));
    }
    FEN_CYCLES(16);
    const u32 a = fen::Ld32(r, S::kRegA), b = fen::Ld32(r, S::kRegB);
    steps::BgPriority3(r, a);
    steps::BgPriority3(r, a + 2);
    steps::BgPriority3(r, a - 0x1000);
    steps::BgPriority3(r, b);
    steps::BgPriority3(r, b + 2);
    FEN_POP_RETURN(kR3);
}

// Load step: F cleared, the screen loaded; screen C also opens its notice and side icons.
template <class S, class CallLoad>
fen::Flow LoadStep(fen::Frame& f, u32* r, CallLoad callLoad) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    SetFlag(r, S::kFlagLoad, 0);
    FEN_DO(callLoad());
    FEN_CALL(Ov2CopyNamedA);
    if constexpr (S::kScreen == Screen::C) {
        FEN_CYCLES(4);
        r[0] = 0x37, r[1] = static_cast<u32>(-1), r[2] = 0;
        FEN_CALL(Ov2NoticeShow);
        FEN_CYCLES(2);
        r[0] = 2;
        FEN_CALL(Ov2SideIconsOpenIfMode);
    }
    FEN_CYCLES(2);
    r[0] = S::kMessage;
    FEN_CALL(Ov2MessageShow);
    FEN_CYCLES(2);
    r[0] = S::kIcon;
    FEN_CALL(Ov2AnimIconCreate);
    if constexpr (S::kScreen == Screen::C) FEN_DO((Cue<S::kLoadNext>(f, r, steps::kCueStarted)));
    FEN_DO((Next<S::kLoadNext>(f, r)));
    FEN_POP_RETURN(kR4);
}

// Fade-start step: screens A and B the main engine only, screen C both.
template <class S>
fen::Flow FadeIn(fen::Frame& f, u32* r) {
    if constexpr (S::kScreen == Screen::C)
        return steps::FadeStart(f, r, 2, kPlanes1, kPlanes0, 8, true, S::kFadeInNext);
    return steps::FadeStart(f, r, 2, steps::kNoEngine, kPlanes0, 8, true, S::kFadeInNext);
}

// Fade-wait step: A and B wait on the main engine; C on both, then starts the worker.
template <class S>
fen::Flow FadeWait(fen::Frame& f, u32* r) {
    if constexpr (S::kScreen != Screen::C) return steps::FadeWait(f, r, S::kFadeWaitNext, 1);
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<S::kFadeWaitNext, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_DO((EngineBusy<S::kFadeWaitNext, 2>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2SetupWorkerStart);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(Ov2ButtonBarOpenIfMode);
    FEN_DO((Next<S::kFadeWaitNext>(f, r)));
    FEN_POP_RETURN(kR3);
}

// Frame step: the sleep that lets the worker run, then the result, input, empty and cancel routines.
template <class Calls>
fen::Flow SleepingFrameStep(fen::Frame& f, u32* r, Calls calls) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = kSleep;
    FEN_CALL(SysThreadSleep);
    FEN_DO(calls());
    FEN_POP_RETURN(kR3);
}

// Input routine: B, or else the watched bit, is a cancel.
template <class CallWatched>
fen::Flow Input(fen::Frame& f, u32* r, CallWatched callWatched) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = 2;
    FEN_CALL(Ov2KeyPressed);
    if (r[0] == 0) {
        FEN_DO(callWatched());
        if (r[0] == 0) FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2ButtonBarChooseIfNone);
    FEN_POP_RETURN(kR3);
}

// Cancel routine: a stored cancel leaves.
template <class S>
fen::Flow Cancel(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0) {
        FEN_CALL(Ov2StepForwardB);
        FEN_DO((Cue<S::kCancelNext>(f, r, steps::kCueCancelled)));
        FEN_DO((Next<S::kCancelNext>(f, r)));
    }
    FEN_POP_RETURN(kR3);
}

// Fade-out start: B always closes the screen state, A and C only without the
// awaited stage; the sub engine fades out only then too.
template <class S>
fen::Flow FadeOut(fen::Frame& f, u32* r) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<S::kFadeOutNext, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    if (S::kScreen == Screen::B || Flag(r, S::kFlagFadeOut) == 0) FEN_CALL(Ov2ButtonBarClose);
    FEN_CYCLES(3);
    if (Flag(r, S::kFlagFadeOut) == 0) {
        r[0] = 3, r[1] = 1, r[2] = kPlanes1, r[3] = 8;
        FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    }
    FEN_CYCLES(5);
    r[0] = 3, r[1] = 0, r[2] = S::kScreen == Screen::C ? kPlanes0C : kPlanes0, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
    FEN_DO((Next<S::kFadeOutNext>(f, r)));
    FEN_POP_RETURN(kR3);
}

// Close step: F is read afresh at each use; the worker is waited for unless
// A or C saw it reach the awaited stage.
template <class S>
fen::Flow Close(fen::Frame& f, u32* r) {
    constexpr u32 self = S::kFlagClose;
    fen::Push(r, kR4 | kLr);
    FEN_DO((FlagCloseWait<self>(f, r, Flag(r, S::kFlagClose) == 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2AnimIconDestroy);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(3);
    if (Flag(r, S::kFlagClose) == 0) {
        FEN_CALL(Ov2NoticeHide);
        FEN_CYCLES(3);
        r[0] = 1, r[1] = kPlanes1;
        FEN_CALL_NTH(Ov2ClearVisiblePlanes, 1);
    }
    if constexpr (S::kScreen != Screen::B) {
        FEN_CYCLES(3);
        r[0] = 0, r[1] = kPlanes0;
        FEN_CALL_NTH(Ov2ClearVisiblePlanes, 2);
    }
    FEN_CYCLES(3);
    if (S::kScreen == Screen::B || Flag(r, S::kFlagClose) == 0) FEN_CALL(Ov2SetupWorkerWait);
    FEN_CYCLES(3);
    if (Flag(r, S::kFlagClose) == 0) {
        FEN_DO((PairA<self, 1>(f, r, 2, 1)));
        FEN_DO((Next<S::kCloseFailedNext, 1>(f, r)));
    } else {
        FEN_DO((PairA<self, 2>(f, r, 0, 0)));
        FEN_DO((Next<S::kCloseDoneNext, 2>(f, r)));
    }
    FEN_POP_RETURN(kR4);
}

// The error panel of a failed worker: message, cue, the bar locked, the failure word.
template <class S, u32 Nth>
fen::Flow Failed(fen::Frame& f, u32* r, u32 cue, u32 message) {
    FEN_CYCLES(4);
    SetFlag(r, S::kFlagResult, 0);
    FEN_CALL_NTH(Ov2StepForwardB, Nth);
    FEN_DO((Cue<S::kFailureNext, Nth>(f, r, cue)));
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[0] = message, r[1] = 1, r[2] = 1, r[3] = static_cast<u32>(-1); // no digit
    FEN_CALL_NTH(Ov2MessagePanelOpen, Nth);
    FEN_CALL_NTH(Ov2ButtonBarLock, Nth);
    FEN_DO((Next<S::kFailureNext, Nth + 1>(f, r)));
    return fen::Flow::Next;
}

// Result routine: the awaited stage sets F and leaves (B first imports the
// worker's result); stage 4, and for B stage 5, reports the failure.
template <class S>
fen::Flow Result(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    FEN_CALL(Ov2SetupWorkerPoll);
    FEN_CYCLES(3);
    if (r[0] == S::kSuccess) {
        SetFlag(r, S::kFlagResult, 1);
        if constexpr (S::kScreen == Screen::B) {
            FEN_CALL_NTH(Ov2StepForwardB, 1);
            FEN_CALL(Ov2SetupWorkerImport);
        }
        FEN_DO((Next<S::kSuccessNext, 1>(f, r)));
    } else if (r[0] == kStageFailed) {
        FEN_DO((Failed<S, 2>(f, r, steps::kCueRefused, 13)));
    } else if (S::kScreen == Screen::B && r[0] == kStageUnusable) {
        FEN_DO((Failed<S, 3>(f, r, steps::kCuePanel, 14)));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
} // namespace

// ---- Screen A ----
FEN_FUNC(Ov2WatchedBit15) { return WatchedBit<ScreenA>(f, r); }
FEN_FUNC(Ov2Step_023429E8) {
    return LoadStep<ScreenA>(f, r, [&] {
        FEN_CALL(Ov2Sub_02342A24);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02342A24) { return LoadRoutine<ScreenA>(f, r); }
FEN_FUNC(Ov2Step_02342AA4) { return FadeIn<ScreenA>(f, r); }
FEN_FUNC(Ov2Step_02342AD8) { return FadeWait<ScreenA>(f, r); }
FEN_FUNC(Ov2Step_02342B04) { return steps::ModeCheck(f, r, ScreenA::kModeNext); }
FEN_FUNC(Ov2Step_02342B2C) {
    return SleepingFrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_02342D10);
        FEN_CALL(Ov2Sub_02342B4C);
        FEN_CALL(Ov2Sub_02342B84);
        FEN_CALL(Ov2Sub_02342B88);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02342B4C) {
    return Input(f, r, [&] {
        FEN_CALL(Ov2WatchedBit15);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02342B84) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_02342B88) { return Cancel<ScreenA>(f, r); }
FEN_FUNC(Ov2Step_02342BB4) { return steps::Delay(f, r, 8, ScreenA::kDelayNext); }
FEN_FUNC(Ov2Step_02342BD4) { return FadeOut<ScreenA>(f, r); }
FEN_FUNC(Ov2Step_02342C48) { return Close<ScreenA>(f, r); }
FEN_FUNC(Ov2Sub_02342D10) { return Result<ScreenA>(f, r); }
FEN_FUNC(Ov2Step_02342D94) { return steps::Slot(f, r, ScreenA::kSlotNext); }
FEN_FUNC(Ov2Step_02342DC0) { return steps::ClearWait(f, r, ScreenA::kClearNext); }

// ---- Screen B ----
FEN_FUNC(Ov2WatchedBit15_at_02342DE0) { return WatchedBit<ScreenB>(f, r); }
FEN_FUNC(Ov2Step_02342E00) {
    return LoadStep<ScreenB>(f, r, [&] {
        FEN_CALL(Ov2Sub_02342E3C);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02342E3C) { return LoadRoutine<ScreenB>(f, r); }
FEN_FUNC(Ov2Step_02342EBC) { return FadeIn<ScreenB>(f, r); }
FEN_FUNC(Ov2Step_02342EF0) { return FadeWait<ScreenB>(f, r); }
FEN_FUNC(Ov2Step_02342F1C) { return steps::ModeCheck(f, r, ScreenB::kModeNext); }
FEN_FUNC(Ov2Step_02342F44) {
    return SleepingFrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0234310C);
        FEN_CALL(Ov2Sub_02342F64);
        FEN_CALL(Ov2Sub_02342F9C);
        FEN_CALL(Ov2Sub_02342FA0);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02342F64) {
    return Input(f, r, [&] {
        FEN_CALL(Ov2WatchedBit15_at_02342DE0);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02342F9C) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_02342FA0) { return Cancel<ScreenB>(f, r); }
FEN_FUNC(Ov2Step_02342FCC) { return steps::Delay(f, r, 8, ScreenB::kDelayNext); }
FEN_FUNC(Ov2Step_02342FEC) { return FadeOut<ScreenB>(f, r); }
FEN_FUNC(Ov2Step_02343050) { return Close<ScreenB>(f, r); }
FEN_FUNC(Ov2Sub_0234310C) { return Result<ScreenB>(f, r); }
FEN_FUNC(Ov2Step_023431E4) { return steps::Slot(f, r, ScreenB::kSlotNext); }
FEN_FUNC(Ov2Step_02343210) { return steps::ClearWait(f, r, ScreenB::kClearNext); }

// ---- Screen C ----
FEN_FUNC(Ov2WatchedBit15_at_02343438) { return WatchedBit<ScreenC>(f, r); }
FEN_FUNC(Ov2Step_02343458) {
    return LoadStep<ScreenC>(f, r, [&] {
        FEN_CALL(Ov2Sub_023434B4);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_023434B4) { return LoadRoutine<ScreenC>(f, r); }
FEN_FUNC(Ov2Step_0234355C) { return FadeIn<ScreenC>(f, r); }
FEN_FUNC(Ov2Step_023435B0) { return FadeWait<ScreenC>(f, r); }
FEN_FUNC(Ov2Step_023435F0) { return steps::ModeCheck(f, r, ScreenC::kModeNext); }
FEN_FUNC(Ov2Step_02343618) {
    return SleepingFrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_023437FC);
        FEN_CALL(Ov2Sub_02343638);
        FEN_CALL(Ov2Sub_02343670);
        FEN_CALL(Ov2Sub_02343674);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02343638) {
    return Input(f, r, [&] {
        FEN_CALL(Ov2WatchedBit15_at_02343438);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02343670) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_02343674) { return Cancel<ScreenC>(f, r); }
FEN_FUNC(Ov2Step_023436A0) { return steps::Delay(f, r, 8, ScreenC::kDelayNext); }
FEN_FUNC(Ov2Step_023436C0) { return FadeOut<ScreenC>(f, r); }
FEN_FUNC(Ov2Step_02343734) { return Close<ScreenC>(f, r); }
FEN_FUNC(Ov2Sub_023437FC) { return Result<ScreenC>(f, r); }
FEN_FUNC(Ov2Step_02343880) { return steps::Slot(f, r, ScreenC::kSlotNext); }
FEN_FUNC(Ov2Step_023438AC) { return steps::ClearWait(f, r, ScreenC::kClearNext); }
