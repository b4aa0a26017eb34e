// The peer session screen: the owner's name on the main display while a
// direct peer session runs; it ends by cancel (the key or the watched bit)
// or by the session's result, whichever comes first, and one outcome byte
// picks the fade-out, the close and the successor.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x15;
// The owner record SysOwnerInfoGet fills: the name's 16-bit characters and their count.
constexpr u32 kOwnerName = 4, kOwnerNameLength = 26, kOwnerRecordBytes = 84;
constexpr u32 kNameBytes = 22, kOwnerRecord = 24, kLoadFrameBytes = kOwnerRecord + kOwnerRecordBytes;

FEN_INLINE u32 Outcome(u32* r, u32 pool) { return fen::Ld8(r, fen::Ld32(r, pool)); }
FEN_INLINE void SetOutcome(u32* r, u32 pool, u32 v) { fen::St8(r, fen::Ld32(r, pool), v); }

// Ov2MessagePanelOpen (message, kind, 1, no digit, 0), then the bar locked.
template <u32 Nth>
fen::Flow OpenPanel(fen::Frame& f, u32* r, u32 message, u32 kind) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[0] = message, r[1] = kind, r[2] = 1, r[3] = static_cast<u32>(-1);
    FEN_CALL_NTH(Ov2MessagePanelOpen, Nth);
    FEN_CALL_NTH(Ov2ButtonBarLock, Nth);
    return fen::Flow::Next;
}
} // namespace

// Watched-bit test: 1 while bit 15 of the watched value is set (a cancel input).
FEN_FUNC(Ov2Sub_02346154) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, fen::Ld32(r, 0x02346170)) >> 15 & 1;
    FEN_RETURN_LR();
}

// Load step: the screen, the owner's name and the session's start.
FEN_FUNC(Ov2Step_02346174) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kLoadFrameBytes;
    SetOutcome(r, 0x023461FC, kPeerNone);
    FEN_CALL(Ov2Step_02346208);
    FEN_CYCLES(2);
    r[0] = 8;
    FEN_CALL(Ov2CopyNamed);
    FEN_CYCLES(2);
    r[0] = 2;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kOwnerRecord;
    FEN_CALL(SysOwnerInfoGet);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = r[fen::SP], r[2] = kNameBytes;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kOwnerRecord + kOwnerName;
    r[1] = r[fen::SP];
    r[2] = fen::Ld16(r, r[fen::SP] + kOwnerRecord + kOwnerNameLength) << 1;
    FEN_CALL(SysCpuCopy16);
    FEN_CYCLES(3);
    r[0] = r[fen::SP], r[1] = 0x28;
    FEN_CALL(Ov2MessageShowWithText);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2AnimIconCreate);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, 0x02346200);
    FEN_CALL(Ov2WlDriverStartB);
    FEN_DO((Cue<0x02346204>(f, r, steps::kCueStarted)));
    FEN_DO((Next<0x02346204>(f, r)));
    r[fen::SP] += kLoadFrameBytes;
    FEN_POP_RETURN(kR4);
}

// Load routine: the three named resources, then priority 3 on five background controls.
FEN_FUNC(Ov2Step_02346208) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_DO((NameLoad<0x02346290, 0x02346294, 1>(f, r)));
    FEN_DO((NameLoad<0x02346298, 0x0234629C, 2>(f, r)));
    FEN_DO((NameLoad<0x023462A0, 0x023462A4, 3>(f, r)));
    FEN_CYCLES(16);
    const u32 p = fen::Ld32(r, 0x023462A8), q = fen::Ld32(r, 0x023462AC);
    steps::BgPriority3(r, p);
    steps::BgPriority3(r, p + 2);
    steps::BgPriority3(r, p - 0x1000);
    steps::BgPriority3(r, q);
    steps::BgPriority3(r, q + 2);
    FEN_POP_RETURN(kR3);
}

// Fade-start step: the main engine only.
FEN_FUNC(Ov2Step_023462B0) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = 2, r[1] = 0, r[2] = kPlanes0, r[3] = 8;
    FEN_CALL(Ov2EngineRecordWrite);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kPlanes0;
    FEN_CALL(Ov2SetVisiblePlanes);
    FEN_DO((Next<0x023462E0>(f, r)));
    FEN_POP_RETURN(kR3);
}

// Engine-wait step on the main engine, then the bar of kind 2 for a hand-over.
FEN_FUNC(Ov2Step_023462E4) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x0234630C, 1>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(2);
    r[0] = 2;
    FEN_CALL(Ov2ButtonBarOpenIfMode);
    FEN_DO((Next<0x0234630C>(f, r)));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Step_02346310) { return steps::ModeCheck(f, r, 0x02346334); }

// Frame step: input, the empty routine, the decision.
FEN_FUNC(Ov2Step_02346338) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_0234634C);
    FEN_CALL(Ov2Sub_02346384);
    FEN_CALL(Ov2Sub_02346388);
    FEN_POP_RETURN(kR3);
}

// Input routine: B, or else the watched bit, is a cancel.
FEN_FUNC(Ov2Sub_0234634C) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = 2;
    FEN_CALL(Ov2KeyPressed);
    if (r[0] == 0) {
        FEN_CALL(Ov2Sub_02346154);
        if (r[0] == 0) FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2ButtonBarChooseIfNone);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Sub_02346384) { FEN_RETURN_LR(); }

// Decision routine: a cancel counts only while the session has not answered.
FEN_FUNC(Ov2Sub_02346388) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (Outcome(r, 0x023463CC) != kPeerNone) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    SetOutcome(r, 0x023463CC, kPeerCancelled);
    FEN_CALL(Ov2StepForwardB);
    FEN_DO((Cue<0x023463D0>(f, r, steps::kCueCancelled)));
    FEN_DO((Next<0x023463D0>(f, r)));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Step_023463D4) { return steps::Delay(f, r, 8, 0x023463F0); }

// Fade-out start: the sub engine fades out only after a cancel or result 0.
FEN_FUNC(Ov2Step_023463F4) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x0234645C, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CALL(Ov2ButtonBarClose);
    FEN_CYCLES(4);
    const u32 s = Outcome(r, 0x02346458);
    if (s == kPeerCancelled || s == kPeerResultZero) {
        r[0] = 3, r[1] = 1, r[2] = kPlanes1, r[3] = 8;
        FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    }
    FEN_CYCLES(5);
    r[0] = 3, r[1] = 0, r[2] = kPlanes0, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
    FEN_DO((Next<0x0234645C>(f, r)));
    FEN_POP_RETURN(kR3);
}

// Close step: stops the session and hands over by the outcome; only a
// cancel waits for the sub engine's fade.
FEN_FUNC(Ov2Step_02346460) {
    fen::Push(r, kR4 | kLr);
    FEN_DO((FlagCloseWait<0x02346460>(f, r, Outcome(r, 0x02346544) == kPeerCancelled)));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2WlDriverStopB);
    FEN_CALL(Ov2AnimIconDestroy);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(3);
    u32 s = Outcome(r, 0x02346544);
    FEN_DO((FlagHidePlanes<0x02346460>(f, r, s == kPeerCancelled || s == kPeerResultZero, kPlanes1, kPlanes0)));
    s = Outcome(r, 0x02346544);
    if (s == kPeerCancelled) {
        FEN_DO((PairA<0x02346460, 1>(f, r, 2, 1)));
        FEN_DO((Next<0x02346548, 1>(f, r)));
    } else if (s == kPeerResultZero) {
        FEN_DO((PairA<0x02346460, 2>(f, r, 2, 1)));
        FEN_DO((Next<0x0234654C, 2>(f, r)));
    } else {
        FEN_DO((PairA<0x02346460, 3>(f, r, 0, 0)));
        FEN_DO((Next<0x02346550, 3>(f, r)));
    }
    FEN_POP_RETURN(kR4);
}

// The session's result r0 (0 to 3); only the first result, and none after a cancel, counts.
FEN_FUNC(Ov2StepPeerResult) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    if (Outcome(r, 0x02346630) != kPeerNone || r[4] > 3) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    switch (r[4]) {
    case 0:
        SetOutcome(r, 0x02346630, kPeerResultZero);
        FEN_CALL_NTH(Ov2StepForwardB, 1);
        FEN_DO((Cue<0x02346634, 1>(f, r, steps::kCuePanel)));
        FEN_DO(OpenPanel<1>(f, r, 0x10, 1));
        FEN_DO((Next<0x02346634, 1>(f, r)));
        break;
    case 1:
        SetOutcome(r, 0x02346630, kPeerResultOne);
        FEN_CALL_NTH(Ov2StepForwardB, 2);
        FEN_DO((Next<0x02346638, 2>(f, r)));
        break;
    case 2:
        FEN_CALL_NTH(Ov2StepForwardB, 3);
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(Ov2WlSetArgB);
        FEN_DO(OpenPanel<2>(f, r, 0x11, 0));
        FEN_DO((Next<0x0234663C, 3>(f, r)));
        break;
    case 3:
        SetOutcome(r, 0x02346630, kPeerCancelled);
        FEN_CALL_NTH(Ov2StepForwardB, 4);
        FEN_DO((Cue<0x02346638, 2>(f, r, steps::kCueRefused)));
        FEN_DO((Next<0x02346638, 4>(f, r)));
        break;
    default: FEN_BAD_JUMP(r[4]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Step_02346640) { return steps::Slot(f, r, 0x02346668); }

FEN_FUNC(Ov2Step_0234666C) { return steps::ClearWait(f, r, 0x02346688); }
