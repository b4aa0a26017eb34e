// The timed search screen: a wireless driver session collects stations while
// the screen shows for 300 frames and the user may cancel; then the found
// table is judged (nothing, only stations of kind 2, or another one) and the
// close step stops the session before handing over.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
// The search record, through each routine's own word.
constexpr u32 kLoadRecordPool = 0x0234392C, kTimerRecordPool = 0x02343BC8, kCloseRecordPool = 0x02343D58;
constexpr u32 kDecisionFrames = 300;
constexpr u32 kMessageNothing = 15, kMessageAllTwo = 14, kPanelKind = 1, kPanelMode = 1;
constexpr u32 kCueFound = 15, kCueSearching = 10;
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x15;
} // namespace

// Load step: clears the record, loads the screen and starts the session.
FEN_FUNC(Ov2Step_023438CC) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kLoadRecordPool);
    fen::St16(r, r[4] + kSearchFrames, 0);
    fen::St8(r, r[4] + kSearchOutcome, kSearchNone);
    FEN_CALL(Ov2Sub_02343934);
    FEN_CYCLES(4);
    r[0] = 0x33, r[1] = static_cast<u32>(-1), r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    FEN_CALL(Ov2CopyNamedA);
    FEN_CYCLES(2);
    r[0] = 2;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    FEN_CYCLES(2);
    r[0] = 51;
    FEN_CALL(Ov2MessageShow);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2AnimIconCreate);
    FEN_CALL(Ov2WlBlockAllocA);
    FEN_CALL(Ov2WlDriverStartA);
    FEN_DO((Cue<0x02343930>(f, r, kCueSearching)));
    FEN_DO((Next<0x02343930>(f, r)));
    FEN_POP_RETURN(kR4);
}

// Load routine: the three named resources, then priority 3 on five background controls.
FEN_FUNC(Ov2Sub_02343934) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_DO((NameLoad<0x023439BC, 0x023439C0, 1>(f, r)));
    FEN_DO((NameLoad<0x023439C4, 0x023439C8, 2>(f, r)));
    FEN_DO((NameLoad<0x023439CC, 0x023439D0, 3>(f, r)));
    FEN_CYCLES(16);
    const u32 a = fen::Ld32(r, 0x023439D4), b = fen::Ld32(r, 0x023439D8);
    steps::BgPriority3(r, a);
    steps::BgPriority3(r, a + 2);
    steps::BgPriority3(r, a - 0x1000);
    steps::BgPriority3(r, b);
    steps::BgPriority3(r, b + 2);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Step_023439DC) { return steps::FadeStart(f, r, 2, kPlanes1, kPlanes0, 8, true, 0x02343A2C); }

FEN_FUNC(Ov2Step_02343A30) { return steps::FadeWait(f, r, 0x02343A68, 1); }

FEN_FUNC(Ov2Step_02343A6C) { return steps::ModeCheck(f, r, 0x02343A90); }

// Frame step: input, the empty routine, cancel, then the timer; names nothing itself.
FEN_FUNC(Ov2Step_02343A94) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_02343BD4);
    FEN_CALL(Ov2Sub_02343BF8);
    FEN_CALL(Ov2Sub_02343BFC);
    FEN_CALL(Ov2Sub_02343AAC);
    FEN_POP_RETURN(kR3);
}

// Timer routine: on its 300th run the found-station table decides the outcome.
FEN_FUNC(Ov2Sub_02343AAC) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8; // the panel's fifth argument, then the table's address
    r[4] = fen::Ld32(r, kTimerRecordPool);
    fen::St16(r, r[4] + kSearchFrames, (fen::Ld16(r, r[4] + kSearchFrames) + 1) & 0xFFFF);
    if (fen::Ld16(r, r[4] + kSearchFrames) < kDecisionFrames) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(Ov2StepForwardB);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + 4;
    FEN_CALL(Ov2WlStationCount);
    r[5] = r[0];
    u32 outcome = kSearchNothing, message = kMessageNothing;
    if (r[5] != 0) {
        const u32 table = fen::Ld32(r, r[fen::SP] + 4);
        for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[5]); r[6]++) {
            FEN_CYCLES(5);
            if (fen::Ld8(r, table + kStationBytes * r[6] + kStationKind) != 2) break;
        }
        if (r[6] != r[5]) {
            FEN_CYCLES(4);
            fen::St8(r, r[4] + kSearchOutcome, kSearchFoundOther);
            FEN_DO((Cue<0x02343BD0, 2>(f, r, kCueFound)));
            FEN_DO((Next<0x02343BD0, 2>(f, r)));
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        outcome = kSearchAllTwo, message = kMessageAllTwo;
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kSearchOutcome, outcome);
    fen::OutArg(r, 0, 0);
    r[0] = message, r[1] = kPanelKind, r[2] = kPanelMode, r[3] = static_cast<u32>(-1); // no digit
    FEN_CALL(Ov2MessagePanelOpen);
    FEN_DO((Cue<0x02343BCC, 1>(f, r, steps::kCuePanel)));
    FEN_CALL(Ov2ButtonBarLock);
    FEN_DO((Next<0x02343BCC, 1>(f, r)));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Input routine: B is a cancel; the cue's forwarder runs on every B press.
FEN_FUNC(Ov2Sub_02343BD4) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = 2;
    FEN_CALL(Ov2KeyPressed);
    if (r[0] != 0) {
        FEN_CALL(Ov2StepForwardB);
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(Ov2ButtonBarChooseIfNone);
    }
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Sub_02343BF8) { FEN_RETURN_LR(); }

// Cancel routine: a stored cancel leaves at once.
FEN_FUNC(Ov2Sub_02343BFC) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0) {
        FEN_CALL(Ov2StepForwardB);
        FEN_DO((Cue<0x02343C24>(f, r, steps::kCueCancelled)));
        FEN_DO((Next<0x02343C24>(f, r)));
    }
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Step_02343C28) { return steps::Delay(f, r, 8, 0x02343C44); }

FEN_FUNC(Ov2Step_02343C48) { return FadeOut<0x02343C94>(f, r, true, kPlanes1, kPlanes0); }

// Close step: waits out the fades and the bar, stops the session (asking
// until the driver confirms), then hands over by the outcome.
FEN_FUNC(Ov2Step_02343C98) {
    fen::Push(r, kR4 | kLr);
    FEN_DO(CloseWait<0x02343C98>(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    do {
        FEN_CYCLES(3);
        FEN_CALL(Ov2WlDriverStopA);
    } while (r[0] == 0);
    FEN_CALL(Ov2AnimIconDestroy);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CALL(Ov2NoticeHide);
    FEN_DO(HidePlanes<0x02343C98>(f, r, kPlanes1, kPlanes0));
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, kCloseRecordPool);
    if (fen::Ld8(r, r[4] + kSearchOutcome) == kSearchFoundOther) {
        FEN_DO((PairA<0x02343C98, 1>(f, r, 0, 1)));
        FEN_DO((PairB<0x02343C98>(f, r, 0, 0)));
        FEN_DO((Next<0x02343D60, 1>(f, r)));
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Ov2WlBlockFreeA);
    FEN_CALL(Ov2RecordAt1024);
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[0] + kWorkSlot);
    FEN_CALL(Ov2SettingsEditLoad);
    FEN_DO((PairA<0x02343C98, 2>(f, r, 2, 1)));
    FEN_DO((Next<0x02343D5C, 2>(f, r)));
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Step_02343D64) { return steps::Slot(f, r, 0x02343D8C); }

FEN_FUNC(Ov2Step_02343D90) { return steps::ClearWait(f, r, 0x02343DAC); }
