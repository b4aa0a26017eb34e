// The list screen with a two-way message panel: the list area's entries drawn
// into the text layer, a kind-4 panel asked over it; the answer kept in the
// screen's record picks the follow-up call and the close's successor.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x15;
// The list area: its entry count and 16-bit entries; the load step's table holds eleven.
constexpr u32 kListAreaCount = 1, kListAreaEntries = 2, kListTableEntries = 11, kListTableBytes = 22;
constexpr u32 kLoadTable = 16, kLoadFrameBytes = 40;
} // namespace

// Load step: the list drawn, the callback word set and the panel opened.
FEN_FUNC(Ov2Step_0233BF6C) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kLoadFrameBytes;
    FEN_CALL(Ov2LinkSessionInfo);
    r[5] = r[0];
    FEN_CYCLES(2);
    r[0] = 0, r[1] = 0;
    FEN_CALL(Ov2BgCanvasOpen);
    r[4] = r[0];
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, 0x0233C030);
    fen::St8(r, r[12] + 1, 0);
    fen::St8(r, r[12], 0);
    FEN_CALL(Ov2Sub_0233C03C);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = r[fen::SP] + kLoadTable, r[2] = kListTableBytes;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(5);
    // The table holds eleven entries: a longer list is cut there.
    u32 n = fen::Ld8(r, r[5] + kListAreaCount);
    if (n > kListTableEntries) n = kListTableEntries;
    r[0] = r[5] + kListAreaEntries, r[1] = r[fen::SP] + kLoadTable, r[2] = 2 * n;
    FEN_CALL(SysCpuCopy16);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, 28);
    fen::OutArg(r, 1, 2);
    fen::OutArg(r, 2, 1152);
    fen::OutArg(r, 3, r[fen::SP] + kLoadTable);
    r[0] = r[4], r[1] = 8, r[2] = 0x35, r[3] = 240;
    FEN_CALL(Ov2CanvasTextInRect);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Ov2BgCanvasMarkDirty);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, 0x0233C034);
    FEN_CALL(Ov2LinkSessionSetCallback);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[0] = 29, r[1] = 4, r[2] = 0, r[3] = static_cast<u32>(-1); // no digit
    FEN_CALL(Ov2MessagePanelOpen);
    FEN_DO((Next<0x0233C038>(f, r)));
    r[fen::SP] += kLoadFrameBytes;
    FEN_POP_RETURN(kR4 | kR5);
}
FEN_FUNC(Ov2Sub_0233C03C) { return SimpleLoadRoutine<0x0233C0AC, 0x0233C0B0, 0x0233C0B4, 0x0233C0B8>(f, r); }
FEN_FUNC(Ov2Step_0233C0BC) { return steps::FadeStart(f, r, 2, steps::kNoEngine, kPlanes0, 8, true, 0x0233C0EC); }
FEN_FUNC(Ov2Step_0233C0F0) { return steps::EngineWait(f, r, 0, 0x0233C110); }
// Panel wait: stays until the panel holds any answer.
FEN_FUNC(Ov2Step_0233C114) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2StepWordGet);
    if (r[0] == steps::kChoiceCreated) FEN_POP_RETURN(kR3);
    FEN_DO((Next<0x0233C134>(f, r)));
    FEN_POP_RETURN(kR3);
}
// Answer step: 0 or 1 kept in the record with its cue; the panel then closes.
FEN_FUNC(Ov2Step_0233C138) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_0233C1A8);
    FEN_CALL(Ov2Sub_0233C1AC);
    FEN_CALL(Ov2StepWordGet);
    if (r[0] > 1) FEN_POP_RETURN(kR3);
    fen::St8(r, fen::Ld32(r, 0x0233C1A0) + 1, r[0]);
    if (r[0] == 0) {
        FEN_DO((Cue<0x0233C1A4, 1>(f, r, steps::kCueCancelled)));
    } else {
        FEN_DO((Cue<0x0233C1A4, 2>(f, r, steps::kCueYes)));
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2LinkSessionSetCallback);
    FEN_CALL(Ov2StepSlotCall);
    FEN_DO((Next<0x0233C1A4>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233C1A8) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_0233C1AC) { FEN_RETURN_LR(); }
// Clear-wait step, then the fade-out (the sub display only after answer 0), without closing work.
FEN_FUNC(Ov2Step_0233C1B0) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, 0x0233C204) + 1) == 0) {
        r[0] = 3, r[1] = 1, r[2] = kPlanes1, r[3] = 8;
        FEN_CALL_NTH(Ov2EngineRecordWrite, 1);
    }
    FEN_CYCLES(5);
    r[0] = 3, r[1] = 0, r[2] = kPlanes0, r[3] = 8;
    FEN_CALL_NTH(Ov2EngineRecordWrite, 2);
    FEN_DO((Next<0x0233C208>(f, r)));
    FEN_POP_RETURN(kR3);
}
// Fade-wait step with the follow-up: record (0, 1) forwards (1, 0) on, any other the link session's end.
FEN_FUNC(Ov2Step_0233C20C) {
    fen::Push(r, kR3 | kLr);
    FEN_DO((EngineBusy<0x0233C264, 1>(f, r, 1)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_DO((EngineBusy<0x0233C264, 2>(f, r, 0)));
    if (r[0] != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, 0x0233C260);
    if (fen::Ld8(r, r[12]) == 0 && fen::Ld8(r, r[12] + 1) == 1) {
        r[0] = 1, r[1] = 0;
        FEN_CALL(Ov2ForwardF);
    } else {
        FEN_CALL(Ov2ForwardB);
    }
    FEN_DO((Next<0x0233C264>(f, r)));
    FEN_POP_RETURN(kR3);
}
// Close step: three successors by the record's two bytes, each read where it is used.
FEN_FUNC(Ov2Step_0233C268) {
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x0233C320);
    FEN_CYCLES(4);
    if (!(fen::Ld8(r, r[4]) == 0 && fen::Ld8(r, r[4] + 1) != 0)) {
        FEN_CALL(Ov2LinkSessionAbsent);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kPlanes0;
    FEN_CALL_NTH(Ov2ClearVisiblePlanes, 1);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[4] + 1) == 0) {
        FEN_CALL(Ov2NoticeHide);
        FEN_CYCLES(3);
        r[0] = 1, r[1] = kPlanes1;
        FEN_CALL_NTH(Ov2ClearVisiblePlanes, 2);
    }
    FEN_DO((PairA<0x0233C268>(f, r, 0, 1)));
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4]) != 0) {
        FEN_DO((Next<0x0233C324, 1>(f, r)));
    } else if (fen::Ld8(r, r[4] + 1) != 0) {
        FEN_DO((Next<0x0233C32C, 2>(f, r)));
    } else {
        FEN_CYCLES(3);
        r[0] = 1, r[1] = kPlanes1;
        FEN_CALL_NTH(Ov2ClearVisiblePlanes, 3);
        FEN_DO((Next<0x0233C328, 3>(f, r)));
    }
    FEN_POP_RETURN(kR4);
}
