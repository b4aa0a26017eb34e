// The yes-or-no screen (A yes, B no, one successor; its closing steps follow
// the flag byte) and the two-way choice screen (A choice 1, B choice 0, kept
// in the screen's record, which picks the fade-out, close and successor).
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x15;
constexpr u32 kChoiceRecordChoice = 1;
} // namespace

// ---- Yes-or-no screen ----
// Load step: the answer cleared, the screen loaded with copy set 19 and sequence 0x3C.
FEN_FUNC(Ov2Step_0233B6D0) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, fen::Ld32(r, 0x0233B710), 0);
    FEN_CALL(Ov2Sub_0233B718);
    FEN_CYCLES(2);
    r[0] = 19;
    FEN_CALL(Ov2CopyNamed);
    FEN_CYCLES(4);
    r[0] = 0x3C, r[1] = 0xFFFFFFFF, r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    FEN_CYCLES(2);
    r[0] = 27;
    FEN_CALL(Ov2MessageShow);
    FEN_DO((Next<0x0233B714>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233B718) { return SimpleLoadRoutine<0x0233B788, 0x0233B78C, 0x0233B790, 0x0233B794>(f, r); }
FEN_FUNC(Ov2Step_0233B798) { return steps::FadeStart(f, r, 2, kPlanes1, kPlanes0, 8, true, 0x0233B7E8); }
FEN_FUNC(Ov2Step_0233B7EC) { return EngineWaitThenBar<0x0233B814>(f, r, 0, 3); }
FEN_FUNC(Ov2Step_0233B818) { return steps::ModeCheck(f, r, 0x0233B83C); }
FEN_FUNC(Ov2Step_0233B840) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0233B854);
        FEN_CALL(Ov2Sub_0233B88C);
        FEN_CALL(Ov2Sub_0233B890);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_0233B854) { return YesNoKeys<0x0233B854>(f, r); }
FEN_FUNC(Ov2Sub_0233B88C) { FEN_RETURN_LR(); }
// Decision routine: a yes sets the answer byte; either answer leaves.
FEN_FUNC(Ov2Sub_0233B890) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0) {
        FEN_DO((Cue<0x0233B8DC, 1>(f, r, steps::kCueCancelled)));
    } else if (r[0] == 1) {
        FEN_DO((Cue<0x0233B8DC, 2>(f, r, steps::kCueConfirmed)));
        fen::St8(r, fen::Ld32(r, 0x0233B8D8), 1);
    } else {
        FEN_POP_RETURN(kR3);
    }
    FEN_DO((Next<0x0233B8DC>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Step_0233B8E0) { return steps::Delay(f, r, 8, 0x0233B8FC); }
FEN_FUNC(Ov2Step_0233B900) { return FadeOutUnlessFlag<0x0233B960>(f, r, fen::Ld32(r, 0x0233B95C), kPlanes0); }
// Close step: flag byte B read before each action; it decides the sub
// display's wait and hiding and the successor.
FEN_FUNC(Ov2Step_0233B964) {
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x0233BA10);
    FEN_DO((FlagCloseWait<0x0233B964>(f, r, fen::Ld8(r, r[4]) == 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(2);
    FEN_DO((FlagHidePlanes<0x0233B964>(f, r, fen::Ld8(r, r[4]) == 0, kPlanes1, kPlanes0)));
    const bool first = fen::Ld8(r, r[4]) == 0;
    FEN_DO((PairA<0x0233B964>(f, r, 0, 1)));
    if (first) {
        FEN_DO((Next<0x0233BA14, 1>(f, r)));
    } else {
        FEN_DO((Next<0x0233BA18, 2>(f, r)));
    }
    FEN_POP_RETURN(kR4);
}

// ---- Two-way choice screen ----
// Load step: the screen, and the set-up sequence's result kept in a byte.
FEN_FUNC(Ov2Step_0233BC04) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_0233BC40);
    FEN_CYCLES(2);
    r[0] = 32;
    FEN_CALL(Ov2MessageShow);
    FEN_CYCLES(4);
    r[0] = 0x3C, r[1] = 0xFFFFFFFF, r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    fen::St8(r, fen::Ld32(r, 0x0233BC38), r[0] & 0xFF);
    FEN_DO((Next<0x0233BC3C>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233BC40) { return SimpleLoadRoutine<0x0233BCB0, 0x0233BCB4, 0x0233BCB8, 0x0233BCBC>(f, r); }
// Fade-start step: the main display first, the sub display only when its flag asks.
FEN_FUNC(Ov2Step_0233BCC0) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = 2, r[1] = 0, r[2] = kPlanes0, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kPlanes0;
    FEN_CALL_NTH(Ov2SetVisiblePlanes, 1);
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, 0x0233BD20)) != 0) {
        r[0] = 2, r[1] = 1, r[2] = kPlanes1, r[3] = 8;
        FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
        FEN_CYCLES(3);
        r[0] = 1, r[1] = kPlanes1;
        FEN_CALL_NTH(Ov2SetVisiblePlanes, 2);
    }
    FEN_DO((Next<0x0233BD24>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Step_0233BD28) { return steps::FadeWait(f, r, 0x0233BD60, 3); }
// Mode-check step that also waits for the link session to be absent.
FEN_FUNC(Ov2Step_0233BD64) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == steps::kChoiceCreated) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2LinkSessionAbsent);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2ButtonBarUnlock);
    FEN_DO((Next<0x0233BD94>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Step_0233BD98) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0233BDAC);
        FEN_CALL(Ov2Sub_0233BDE4);
        FEN_CALL(Ov2Sub_0233BDE8);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_0233BDAC) { return YesNoKeys<0x0233BDAC>(f, r); }
FEN_FUNC(Ov2Sub_0233BDE4) { FEN_RETURN_LR(); }
// Choice routine: the choice kept in the record's byte +1, with its cue.
FEN_FUNC(Ov2Sub_0233BDE8) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 1) {
        fen::St8(r, fen::Ld32(r, 0x0233BE38) + kChoiceRecordChoice, 1);
        FEN_DO((Cue<0x0233BE3C, 1>(f, r, steps::kCueConfirmed)));
    } else if (r[0] == 0) {
        fen::St8(r, fen::Ld32(r, 0x0233BE38) + kChoiceRecordChoice, 0);
        FEN_DO((Cue<0x0233BE3C, 2>(f, r, steps::kCueCancelled)));
    } else {
        FEN_POP_RETURN(kR3);
    }
    FEN_DO((Next<0x0233BE3C>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Step_0233BE40) { return steps::Delay(f, r, 8, 0x0233BE5C); }
FEN_FUNC(Ov2Step_0233BE60) {
    return FadeOutUnlessFlag<0x0233BEC0>(f, r, fen::Ld32(r, 0x0233BEBC) + kChoiceRecordChoice, kPlanes0);
}
// Close step: choice 0 also ends the sub display's text and hides its BG0.
FEN_FUNC(Ov2Step_0233BEC4) {
    fen::Push(r, kR4 | kLr);
    FEN_DO(CloseWait<0x0233BEC4>(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, 0x0233BF60) + kChoiceRecordChoice;
    FEN_DO((FlagHidePlanes<0x0233BEC4>(f, r, fen::Ld8(r, r[4]) == 0, kPlanes1, kPlanes0)));
    const bool zero = fen::Ld8(r, r[4]) == 0;
    FEN_DO((PairA<0x0233BEC4>(f, r, 0, 1)));
    if (zero) {
        FEN_DO((Next<0x0233BF64, 1>(f, r)));
    } else {
        FEN_DO((Next<0x0233BF68, 2>(f, r)));
    }
    FEN_POP_RETURN(kR4);
}

// ---- The question screen: confirm keeps the sub display for the next screen ----
FEN_FUNC(Ov2Step_02345DC8) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, fen::Ld32(r, 0x02345E10), 0);
    FEN_CALL(Ov2Sub_02345E18);
    FEN_CYCLES(2);
    r[0] = 8;
    FEN_CALL(Ov2CopyNamed);
    FEN_CYCLES(4);
    r[0] = 0x38, r[1] = 0xFFFFFFFF, r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    FEN_CYCLES(2);
    r[0] = 0x27;
    FEN_CALL(Ov2MessageShow);
    FEN_DO((Next<0x02345E14>(f, r)));
    FEN_POP_RETURN(kR3);
}
// Load routine: three named resources and the five raised controls.
FEN_FUNC(Ov2Sub_02345E18) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_DO((NameLoad<0x02345EA0, 0x02345EA4, 1>(f, r)));
    FEN_DO((NameLoad<0x02345EA8, 0x02345EAC, 2>(f, r)));
    FEN_DO((NameLoad<0x02345EB0, 0x02345EB4, 3>(f, r)));
    PriorityFive<0x02345EB8, 0x02345EBC>(r);
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Step_02345EC0) { return steps::FadeStart(f, r, 2, kPlanes1, kPlanes0, 8, true, 0x02345F10); }
FEN_FUNC(Ov2Step_02345F14) { return steps::FadeWait(f, r, 0x02345F4C, 6); }
FEN_FUNC(Ov2Step_02345F50) { return steps::ModeCheck(f, r, 0x02345F74); }
FEN_FUNC(Ov2Step_02345F78) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_02345F8C);
        FEN_CALL(Ov2Sub_02345FC4);
        FEN_CALL(Ov2Sub_02345FC8);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_02345F8C) { return YesNoKeys<0x02345F8C>(f, r); }
FEN_FUNC(Ov2Sub_02345FC4) { FEN_RETURN_LR(); }
// Decision routine: a confirm sets the flag byte; either answer leaves.
FEN_FUNC(Ov2Sub_02345FC8) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0) {
        FEN_DO((Cue<0x02346014, 1>(f, r, steps::kCueCancelled)));
    } else if (r[0] == 1) {
        FEN_DO((Cue<0x02346014, 2>(f, r, steps::kCueConfirmed)));
        fen::St8(r, fen::Ld32(r, 0x02346010), 1);
    } else {
        FEN_POP_RETURN(kR3);
    }
    FEN_DO((Next<0x02346014>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Step_02346018) { return steps::Delay(f, r, 8, 0x02346034); }
FEN_FUNC(Ov2Step_02346038) { return FadeOutUnlessFlag<0x02346098>(f, r, fen::Ld32(r, 0x02346094), kPlanes0); }
// Close step: without a confirm the sub display is waited for, its text ended and BG0 hidden.
FEN_FUNC(Ov2Step_0234609C) {
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x02346148);
    FEN_DO((FlagCloseWait<0x0234609C>(f, r, fen::Ld8(r, r[4]) == 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(2);
    FEN_DO((FlagHidePlanes<0x0234609C>(f, r, fen::Ld8(r, r[4]) == 0, kPlanes1, kPlanes0)));
    const bool unconfirmed = fen::Ld8(r, r[4]) == 0;
    FEN_DO((PairA<0x0234609C>(f, r, 2, 1)));
    if (unconfirmed) {
        FEN_DO((Next<0x0234614C, 1>(f, r)));
    } else {
        FEN_DO((Next<0x02346150, 2>(f, r)));
    }
    FEN_POP_RETURN(kR4);
}
