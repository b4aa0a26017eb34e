// The connection form's scrolling: the scroll bar's events, the one-row
// scroll tasks, the objects and background offsets that follow the scroll
// offset, the cursor and the end of a choice button's flash.
#include "game/overlays/ov02/settings_screens/connection_form/conn_form.h"

using namespace ov02;
using namespace ov02::conn_form;

namespace {
// Ov2ConnFormScrollEvents' words: scroll from thumb, the upward and the downward task.
constexpr u32 kEventsScrollMagicPool = 0x02340F28, kEventsUpTaskPool = 0x02340F2C, kEventsDownTaskPool = 0x02340F30;
constexpr u32 kUpThumbMagicPool = 0x02341F78, kDownThumbMagicPool = 0x0234201C;
constexpr u32 kPlaceMaskPool = 0x02341BD0, kPlaceXMaskPool = 0x02341BD4;
constexpr u32 kBgRowTablePool = 0x02342098, kBgMaskPool = 0x0234209C, kBgRegisterPool = 0x023420A0;
constexpr u32 kCursorKindsPool = 0x02342168, kCursorRowsPool = 0x02342170, kCursorButtonsX1Pool = 0x02342174,
              kCursorButtonsYPool = 0x02342178;
constexpr u32 kOffView = 0x1000000, kListTop = 52, kMarkX = 38, kMarkXHidden = 256, kRowStep = 6, kDragFrames = 4;

FEN_INLINE void SetScroll(u32* r, u32 v) { fen::St16(r, FormState(r) + kFormScroll, v); }

// The vertical position of an object, keeping or setting its horizontal one.
FEN_INLINE void PlaceAt(u32* r, u32 object, u32 mask, u32 keep, u32 y) {
    const u32 word = fen::Ld32(r, object);
    fen::St32(r, object, (word & mask) | (y & kSprY) | (word & keep & 0x1FF0000));
}
FEN_INLINE void PlaceOff(u32* r, u32 object, u32 mask) {
    fen::St32(r, object, (fen::Ld32(r, object) & mask) | kOffView);
}

// The end of a row scroll: thumb to the scroll offset, bar unlocked, selection follows, task gone.
FEN_INLINE fen::Flow ScrollTaskEnd(fen::Frame& f, u32* r, u32 magicPool) {
    FEN_CYCLES(6);
    r[0] = ThumbFromScroll(FormScroll(r), fen::Ld32(r, magicPool));
    FEN_CALL(Ov2ScrollBarMoveThumb);
    FEN_CALL(Ov2ScrollBarUnlock);
    FEN_CALL(Ov2ConnFormReselect);
    fen::St32(r, FormWork(r) + kCfScrollTask, 0);
    r[0] = 0, r[1] = r[4];
    FEN_CALL(Ov2TaskRemove);
    return fen::Flow::Next;
}
// The thumb's offset as a scroll offset.
FEN_INLINE fen::Flow ScrollToThumb(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(Ov2ScrollBarThumbOffset, nth);
    SetScroll(r, ScrollFromThumb(r[0], fen::Ld32(r, kEventsScrollMagicPool)) & 0xFFFF);
    return fen::Flow::Next;
}
} // namespace

// The scroll bar's event of this frame: grab, drag (every fourth frame), release onto a row, arrows.
FEN_FUNC(Ov2ConnFormScrollEvents) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = FormWork(r);
    if (fen::Ld32(r, r[4] + kCfScrollTask) != 0) FEN_POP_RETURN(kR4);
    const u32 wait = fen::Ld8(r, r[4] + kCfDragWait);
    if (wait != 0) fen::St8(r, r[4] + kCfDragWait, wait - 1);
    FEN_CALL(Ov2ScrollBarEvent);
    FEN_CYCLES(3);
    switch (r[0]) {
    case 0: break;
    case 1: fen::St8(r, r[4] + kCfDragging, 1); break;
    case 2:
        if (fen::Ld8(r, r[4] + kCfDragWait) != 0) break;
        FEN_CALL(Ov2MarkSetClear);
        FEN_DO(ScrollToThumb(f, r, 1));
        FEN_CALL_NTH(Ov2ConnFormRedraw, 1);
        fen::St8(r, r[4] + kCfDragWait, kDragFrames);
        break;
    case 3:
        fen::St8(r, r[4] + kCfDragging, 0);
        FEN_DO(ScrollToThumb(f, r, 2));
        FEN_DO(Cue(f, r, 19));
        FEN_CALL_NTH(Ov2ConnFormRedraw, 2);
        FEN_DO(SubRow(f, r));
        if (r[0] == 0)
            FEN_CALL(Ov2ConnFormReselect);
        else if (static_cast<s32>(r[0]) <= 15)
            FEN_DO(StartScrollTask(f, r, kEventsUpTaskPool));
        else
            FEN_DO(StartScrollTask(f, r, kEventsDownTaskPool));
        break;
    case 4:
        if (FormScroll(r) != 0) {
            FEN_DO(Cue(f, r, 19));
            FEN_DO(StartScrollTask(f, r, kEventsUpTaskPool));
        } else {
            FEN_DO(EndCue(f, r, kCfArrowLatch));
        }
        break;
    case 5:
    case 7: fen::St8(r, r[4] + kCfArrowLatch, 0); break;
    case 6:
        if (FormScroll(r) != kFormScrollMax) {
            FEN_DO(Cue(f, r, 19));
            FEN_DO(StartScrollTask(f, r, kEventsDownTaskPool));
        } else {
            FEN_DO(EndCue(f, r, kCfArrowLatch));
        }
        break;
    default: // events above 7 mean nothing
        break;
    }
    FEN_POP_RETURN(kR4);
}

// Six pixels up a run until a row boundary; r0 = the task's node.
FEN_FUNC(Ov2ConnFormScrollUpTask) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2ScrollBarLock);
    FEN_CALL(Ov2MarkSetClear);
    FEN_CYCLES(4);
    const u32 scroll = FormScroll(r);
    SetScroll(r, scroll > 5 ? scroll - kRowStep : 0);
    FEN_DO(SubRow(f, r));
    if (r[0] == 23) { // a new first row came into view
        FEN_CALL(Ov2ConnFormRedraw);
        FEN_POP_RETURN(kR4);
    }
    if (static_cast<s32>(r[0]) > 23) { // passed the boundary: back onto it
        SetScroll(r, FormScroll(r) + kFormRowHeight - r[0]);
        r[0] = 0;
    }
    const u32 rest = r[0];
    FEN_CALL(Ov2ConnFormObjectsPlace);
    if (rest == 0) FEN_DO(ScrollTaskEnd(f, r, kUpThumbMagicPool));
    FEN_POP_RETURN(kR4);
}

// Six pixels down a run until a row boundary; r0 = the task's node.
FEN_FUNC(Ov2ConnFormScrollDownTask) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2ScrollBarLock);
    FEN_CALL(Ov2MarkSetClear);
    SetScroll(r, FormScroll(r) + kRowStep);
    FEN_DO(SubRow(f, r));
    if (static_cast<s32>(r[0]) >= static_cast<s32>(kRowStep)) {
        FEN_CALL(Ov2ConnFormObjectsPlace);
        FEN_POP_RETURN(kR4);
    }
    SetScroll(r, FormScroll(r) - r[0]);
    FEN_CALL(Ov2ConnFormRedraw);
    FEN_DO(ScrollTaskEnd(f, r, kDownThumbMagicPool));
    FEN_POP_RETURN(kR4);
}

// The rows' objects at the scroll offset; the mark only beside row 0, the extra yes choices while their rows show.
FEN_FUNC(Ov2ConnFormObjectsPlace) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(FirstRow(f, r));
    r[4] = r[0];
    FEN_DO(SubRow(f, r));
    r[5] = kListTop - r[0];
    r[6] = FormWork(r);
    const u32 mask = fen::Ld32(r, kPlaceMaskPool), keep = fen::Ld32(r, kPlaceXMaskPool);
    const u32 first = r[4], y0 = r[5], w = r[6];
    const u32 mark = fen::Ld32(r, w + kCfMark);
    if (mark != 0) {
        const u32 x = first == 0 ? kMarkX : kMarkXHidden;
        fen::St32(r, mark, (fen::Ld32(r, mark) & mask) | (y0 & kSprY) | (x & kSprX) << kSprXShift);
    }
    for (u32 slot = 0; slot < 5; slot++) {
        FEN_CYCLES(6);
        PlaceAt(r, fen::Ld32(r, w + kCfFrames + 4 * slot), mask, keep, y0 + kFormRowHeight * slot);
    }
    FEN_CYCLES(10);
    const u32 yes2 = fen::Ld32(r, w + kCfYesRow2), yes6 = fen::Ld32(r, w + kCfYesRow6);
    if (first <= 2)
        PlaceAt(r, yes2, mask, keep, y0 + kFormRowHeight * (2 - first));
    else
        PlaceOff(r, yes2, mask);
    if (first >= 2 && first <= 6)
        PlaceAt(r, yes6, mask, keep, y0 + kFormRowHeight * (6 - first));
    else
        PlaceOff(r, yes6, mask);
    fen::St8(r, w + kCfBgRequest, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// At vertical blank, when asked: the list's two background layers at the scroll offset.
FEN_FUNC(Ov2ConnFormBgOffsetTask) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    if (fen::Ld8(r, FormWork(r) + kCfBgRequest) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_DO(FirstRow(f, r));
    r[4] = r[0];
    FEN_DO(SubRow(f, r));
    r[5] = r[0];
    FEN_CYCLES(10);
    const u32 m = fen::Ld32(r, kBgMaskPool), reg = fen::Ld32(r, kBgRegisterPool);
    const u32 b = fen::Ld8(r, fen::Ld32(r, kBgRowTablePool) + r[4]);
    fen::St32(r, reg, (r[5] - 51) << 16 & m);
    fen::St32(r, reg + 8, (b + r[5] - 51) << 16 & m);
    fen::St8(r, FormWork(r) + kCfBgRequest, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// The two cursor objects around the selected item: a row's ends in its slot, or a button's.
FEN_FUNC(Ov2ConnFormCursorPlace) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 16;
    const u32 kinds = fen::Ld32(r, kCursorKindsPool);
    for (u32 i = 0; i < 14; i += 2) {
        FEN_CYCLES(4);
        fen::St8(r, r[fen::SP] + i, fen::Ld8(r, kinds + i));
        fen::St8(r, r[fen::SP] + i + 1, fen::Ld8(r, kinds + i + 1));
    }
    FEN_CYCLES(8);
    const s32 t = fen::LdS8(r, r[fen::SP] + FormItem(r));
    const u32 rows = fen::Ld32(r, kCursorRowsPool);
    if (t < 3) {
        const u32 rec = rows + 8 * static_cast<u32>(t);
        r[0] = 1;
        r[1] = fen::Ld16(r, rec + 0);
        r[2] = fen::Ld16(r, rec + 4);
        r[3] = fen::Ld16(r, rec + 2) + kFormRowHeight * FormSlot(r);
    } else {
        const u32 at = 8 * static_cast<u32>(t);
        r[0] = 3;
        r[1] = fen::Ld16(r, rows + at);
        r[2] = fen::Ld16(r, fen::Ld32(r, kCursorButtonsX1Pool) + at);
        r[3] = fen::Ld16(r, fen::Ld32(r, kCursorButtonsYPool) + at);
    }
    FEN_CALL(Ov2MarkPairShow);
    r[fen::SP] += 16;
    FEN_POP_RETURN(0);
}

// Counts the choice buttons' flashes down; a flash that ends is drawn back in its normal state.
FEN_FUNC(Ov2ConnFormFlashTask) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(5);
        const u32 counter = FormWork(r) + kCfFlash + r[4];
        const u32 left = fen::Ld8(r, counter);
        if (left == 0) continue;
        fen::St8(r, counter, left - 1);
        if (left - 1 == 0) FEN_CALL(Ov2ConnFormRedraw);
    }
    FEN_POP_RETURN(kR4);
}
