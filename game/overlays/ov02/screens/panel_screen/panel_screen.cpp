// The message panel screen: one of three messages, chosen by the previous
// screen's hand-over, in a panel that the user answers; the main display then
// fades out while the sub display stays on for the next screen.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x14;
constexpr u32 kMessages = 3;

// r0 = pair B's second word (the previous screen's hand-over, "loc"), read into stack word `Slot`.
template <u32 Site>
fen::Flow Loc(fen::Frame& f, u32* r, u32 slot) {
    FEN_CYCLES(3);
    r[0] = 0, r[1] = r[fen::SP] + slot;
    FEN_CALL(Ov2GetPairB);
    r[0] = fen::Ld32(r, r[fen::SP] + slot);
    return fen::Flow::Next;
}
} // namespace

// Load step: the station block freed; loc 0 and 1 load the slot's named copy, loc 1 also writes the edit copy back.
FEN_FUNC(Ov2Step_02345968) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    FEN_CALL(Ov2WlBlockFreeA);
    FEN_DO(Loc<0x02345968>(f, r, 0));
    r[4] = r[0];
    FEN_CALL(Ov2Sub_023459C0);
    FEN_CYCLES(4);
    r[0] = 0x31, r[1] = 0xFFFFFFFF, r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    if (r[4] != 2) FEN_CALL(Ov2CopyNamedA);
    if (r[4] == 1) FEN_CALL(Ov2StepSettingsBuild);
    FEN_DO((Next<0x023459BC>(f, r)));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Load routine: one named resource, then priority 3 on P, P+2, Q and Q+2.
FEN_FUNC(Ov2Sub_023459C0) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_DO((NameLoad<0x02345A1C, 0x02345A20, 1>(f, r)));
    FEN_CYCLES(12);
    const u32 p = fen::Ld32(r, 0x02345A24), q = fen::Ld32(r, 0x02345A28);
    steps::BgPriority3(r, p);
    steps::BgPriority3(r, p + 2);
    steps::BgPriority3(r, q);
    steps::BgPriority3(r, q + 2);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2Step_02345A2C) { return steps::FadeStart(f, r, 2, kPlanes1, kPlanes0, 8, true, 0x02345A7C); }

// Panel-open step: once both fades are done, message [loc] of the three-entry table.
FEN_FUNC(Ov2Step_02345A80) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 20; // the fifth argument, loc, then the copied table
    r[12] = fen::Ld32(r, 0x02345B00);
    for (u32 i = 0; i < kMessages; i++) fen::St32(r, r[fen::SP] + 8 + 4 * i, fen::Ld32(r, r[12] + 4 * i));
    FEN_DO((EngineBusy<0x02345A80, 1>(f, r, 1)));
    if (r[0] == 0) FEN_DO((EngineBusy<0x02345A80, 2>(f, r, 0)));
    if (r[0] == 0) {
        FEN_DO(Loc<0x02345A80>(f, r, 4));
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[fen::SP] + 8 + 4 * r[0]); // no bound: the hand-over is 0 to 2
        fen::OutArg(r, 0, 0);
        r[1] = 1, r[2] = 1, r[3] = static_cast<u32>(-1);
        FEN_CALL(Ov2MessagePanelOpen);
        FEN_DO((Next<0x02345B04>(f, r)));
    }
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4);
}

// Slot step: the panel's answer 0 confirmed (the cue given before and after the switch to its closing routine).
FEN_FUNC(Ov2Step_02345B08) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_02345B44);
    FEN_CALL(Ov2Sub_02345B48);
    FEN_CALL(Ov2StepWordGet);
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_DO((Cue<0x02345B40, 1>(f, r, steps::kCueConfirmed)));
    FEN_CALL(Ov2StepSlotCall);
    FEN_DO((Cue<0x02345B40, 2>(f, r, steps::kCueConfirmed)));
    FEN_DO((Next<0x02345B40>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_02345B44) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_02345B48) { FEN_RETURN_LR(); }

// Clear-wait step: once the panel is gone the main display fades out.
FEN_FUNC(Ov2Step_02345B4C) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(5);
    r[0] = 3, r[1] = 0, r[2] = kPlanes0, r[3] = 8;
    FEN_CALL(Ov2EngineRecordWrite);
    FEN_DO((Next<0x02345B7C>(f, r)));
    FEN_POP_RETURN(kR3);
}

// Engine-wait and close: the main display's planes hidden, pair A (0, 1).
FEN_FUNC(Ov2Step_02345B80) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x02345BB8, 1>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kPlanes0;
    FEN_CALL(Ov2ClearVisiblePlanes);
    FEN_DO((PairA<0x02345BB8>(f, r, 0, 1)));
    FEN_DO((Next<0x02345BB8>(f, r)));
    FEN_POP_RETURN(kR3);
}
