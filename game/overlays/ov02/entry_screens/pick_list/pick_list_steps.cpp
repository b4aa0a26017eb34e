// The pick-list screen's steps from fade-in to close, its panel closing steps,
// and the timed display screen's 120-frame count that lies before them.
#include "game/overlays/ov02/layout.h"
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;

namespace {
constexpr u32 kFrameCountPool = 0x0233CEE4, kFrameCountNextPool = 0x0233CEE8, kFrameCountEnd = 120;
constexpr u32 kFadeInNextPool = 0x0233D384, kFadeWaitNextPool = 0x0233D3C0, kModeCheckNextPool = 0x0233D3E8,
              kDelayNextPool = 0x0233D9EC, kFadeOutNextPool = 0x0233DA5C;
// The close step's words: the background offset register and the four successors.
constexpr u32 kCloseBgOffsetRegPool = 0x0233DC44, kCloseCancelNextPool = 0x0233DC48,
              kCloseButtonNextPool = 0x0233DC4C, kCloseKindNextPool = 0x0233DC50, kCloseKind0NextPool = 0x0233DC54,
              kCloseWorkVarPool = 0x0233DC58;
constexpr u32 kPanelAnswerNextPool = 0x0233E45C, kPanelGoneNextPool = 0x0233E484;
using steps::kFadeIn, steps::kFadeOut;
constexpr u32 kSubTargets = 1, kMainTargets = 0x1D, kFadeFrames = 8, kDelayFrames = 8;

FEN_INLINE u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, kPickStatePool) + kPickWork); }


template <u32 Nth>
fen::Flow Fade(fen::Frame& f, u32* r, u32 kind, u32 engine, u32 targets) {
    FEN_CYCLES(4);
    r[0] = kind;
    r[1] = engine;
    r[2] = targets;
    r[3] = kFadeFrames;
    FEN_CALL_NTH(Ov2EngineRecordWrite, Nth);
    return fen::Flow::Next;
}

// r0 = the engine's busy byte.
template <u32 Nth>
fen::Flow Busy(fen::Frame& f, u32* r, u32 engine) {
    FEN_CYCLES(2);
    r[0] = engine;
    FEN_CALL_NTH(Ov2EngineStateByte, Nth);
    return fen::Flow::Next;
}

template <u32 Nth>
fen::Flow Planes(fen::Frame& f, u32* r, u32 engine, u32 planes, bool show) {
    FEN_CYCLES(2);
    r[0] = engine;
    r[1] = planes;
    if (show)
        FEN_CALL_NTH(Ov2SetVisiblePlanes, Nth);
    else
        FEN_CALL_NTH(Ov2ClearVisiblePlanes, Nth);
    return fen::Flow::Next;
}

template <u32 Nth>
fen::Flow Pair(fen::Frame& f, u32* r, bool pairB, u32 a, u32 b) {
    FEN_CYCLES(2);
    r[0] = a;
    r[1] = b;
    if (pairB)
        FEN_CALL_NTH(Ov2SetPairB, Nth);
    else
        FEN_CALL_NTH(Ov2SetPairA, Nth);
    return fen::Flow::Next;
}
} // namespace

// The timed display screen's frame count: its successor once the count reaches 120.
FEN_FUNC(Ov2StepFrameWait120) {
    FEN_CYCLES(6);
    const u32 counter = fen::Ld32(r, kFrameCountPool);
    const u32 n = (fen::Ld8(r, counter) + 1) & 0xFF;
    fen::St8(r, counter, n);
    if (n < kFrameCountEnd) FEN_RETURN_LR();
    r[0] = fen::Ld32(r, kFrameCountNextPool);
    FEN_TAIL(Ov2SetNextStep);
}

// Fade-in of both engines, their planes shown.
FEN_FUNC(Ov2Step_0233D334) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_DO(Fade<1>(f, r, kFadeIn, 1, kSubTargets));
    FEN_DO(Fade<2>(f, r, kFadeIn, 0, kMainTargets));
    FEN_DO(Planes<1>(f, r, 1, kSubTargets, true));
    FEN_DO(Planes<2>(f, r, 0, kMainTargets, true));
    FEN_DO(steps::SetNext<1>(f, r, kFadeInNextPool, 2));
    FEN_POP_RETURN(kR4);
}

// Waits for both fades (engine 1 first), then the button bar of the hand-over.
FEN_FUNC(Ov2Step_0233D388) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_DO(Busy<1>(f, r, 1));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_DO(Busy<2>(f, r, 0));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    r[0] = 0;
    FEN_CALL(Ov2ButtonBarOpenIfMode);
    FEN_DO(steps::SetNext<1>(f, r, kFadeWaitNextPool, 2));
    FEN_POP_RETURN(kR4);
}

// Waits until the screen-state record has left "just created".
FEN_FUNC(Ov2Step_0233D3C4) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0xFFFFFFFE) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2ButtonBarUnlock);
    FEN_DO(steps::SetNext<1>(f, r, kModeCheckNextPool, 2));
    FEN_POP_RETURN(kR4);
}

// Every frame: input, scroll bar events, decision (which names the next step).
FEN_FUNC(Ov2StepPickListMain) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2PickListInput);
    FEN_CALL(Ov2PickListScrollEvents);
    FEN_CALL(Ov2PickListDecide);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Step_0233D9D0) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2ButtonBarLock);
    r[0] = kDelayFrames;
    FEN_CALL(Ov2FrameDelayStart);
    FEN_DO(steps::SetNext<1>(f, r, kDelayNextPool, 2));
    FEN_POP_RETURN(kR4);
}

// Fade-out: the screen-state record's closing work runs only after a pick.
FEN_FUNC(Ov2Step_0233D9F0) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_DO(Busy<1>(f, r, 1));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    if (fen::Ld8(r, Work(r) + kPickPicked) != 0)
        FEN_CALL(Ov2ButtonBarClose);
    else
        FEN_CALL(Ov2ButtonBarLock);
    FEN_DO(Fade<1>(f, r, kFadeOut, 1, kSubTargets));
    FEN_DO(Fade<2>(f, r, kFadeOut, 0, kMainTargets));
    FEN_DO(steps::SetNext<1>(f, r, kFadeOutNextPool, 2));
    FEN_POP_RETURN(kR4);
}

// Once the fades and the closing work are done: ends the screen's tasks and
// objects, frees the work record and hands the result on in pairs A and B.
FEN_FUNC(Ov2StepPickListClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(Busy<1>(f, r, 1));
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_DO(Busy<2>(f, r, 0));
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(Ov2ButtonBarNotClosing);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[4] = Work(r);
    r[0] = 1;
    r[1] = fen::Ld32(r, r[4] + kPickBgTask);
    FEN_CALL(Ov2ForwardA);
    for (r[5] = 0; r[5] < kPickSlots; r[5]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kPickKindIcons + 4 * r[5]);
        if (r[0] != 0) FEN_CALL_NTH(Ov2SpriteEntryRelease, 1);
        r[0] = fen::Ld32(r, r[4] + kPickLevelIcons + 4 * r[5]);
        if (r[0] != 0) FEN_CALL_NTH(Ov2SpriteEntryRelease, 2);
    }
    r[0] = fen::Ld32(r, r[4] + kPickCanvas);
    FEN_CALL(Ov2EntryRelease);
    FEN_CALL(Ov2ScrollBarRelease);
    FEN_CALL(Ov2MarkSetClear);
    FEN_CALL(Ov2NoticeHide);
    FEN_CALL(Ov2MapStageRelease);
    r[0] = fen::Ld32(r, r[4] + kPickGfxFile);
    FEN_CALL_NTH(Ov2FileRelease, 1);
    r[0] = fen::Ld32(r, r[4] + kPickPaletteFile);
    FEN_CALL_NTH(Ov2FileRelease, 2);
    FEN_DO(Planes<1>(f, r, 1, kSubTargets, false));
    FEN_DO(Planes<2>(f, r, 0, kMainTargets, false));
    FEN_CYCLES(4);
    const u32 reg = fen::Ld32(r, kCloseBgOffsetRegPool);
    fen::St32(r, reg, 0);
    fen::St32(r, reg + 8, 0);
    if (fen::Ld8(r, r[4] + kPickPicked) == 0) {
        FEN_CALL_NTH(Ov2WlBlockFreeA, 1);
        FEN_CALL(Ov2RecordAt1024);
        r[0] = fen::Ld8(r, r[0] + kWorkSlot);
        FEN_CALL(Ov2SettingsEditLoad);
        FEN_DO(Pair<1>(f, r, false, 2, 0));
        FEN_DO(steps::SetNext<1>(f, r, kCloseCancelNextPool, 2));
    } else if (fen::Ld8(r, fen::Ld32(r, kPickStatePool) + kPickCursor) == kPickButton) {
        FEN_CALL_NTH(Ov2WlBlockFreeA, 2);
        FEN_DO(Pair<2>(f, r, false, 0, 1));
        FEN_DO(steps::SetNext<2>(f, r, kCloseButtonNextPool, 2));
    } else {
        r[5] = fen::Ld32(r, r[4] + kPickTable) + fen::Ld8(r, r[4] + kPickIndex) * kPickEntryBytes;
        r[0] = r[5];
        FEN_CALL(Ov2SettingsEditSetName);
        FEN_DO(Pair<3>(f, r, false, 0, 1));
        if (fen::Ld8(r, r[5] + kPickEntryKind) != 0) {
            FEN_DO(Pair<1>(f, r, true, 1, 1));
            FEN_DO(steps::SetNext<3>(f, r, kCloseKindNextPool, 2));
        } else {
            FEN_DO(Pair<2>(f, r, true, 0, 1));
            FEN_DO(steps::SetNext<4>(f, r, kCloseKind0NextPool, 2));
        }
    }
    r[0] = fen::Ld32(r, kCloseWorkVarPool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The dialog's answer switches the panel to its closing routine.
FEN_FUNC(Ov2Step_0233E434) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2StepWordGet);
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    r[0] = steps::kCueConfirmed;
    FEN_CALL(Ov2ObjectField148);
    FEN_CALL(Ov2StepSlotCall);
    FEN_DO(steps::SetNext<1>(f, r, kPanelAnswerNextPool, 2));
    FEN_POP_RETURN(kR4);
}

// Once the panel is gone the list takes input again.
FEN_FUNC(Ov2Step_0233E460) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2ButtonBarUnlock);
    FEN_CALL(Ov2ScrollBarUnlock);
    FEN_DO(steps::SetNext<1>(f, r, kPanelGoneNextPool, 2));
    FEN_POP_RETURN(kR4);
}
