// Menu kind E: a paged menu whose rows an item routine produces on demand. It
// sizes itself from the item texts, draws the current page row by row, and
// takes the list core's keys, touch rows and footer, A, B, the Y and X actions
// and Select.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kDefaultTemplatePool = 0x02031114, kHandlerPool = 0x02031118, kTouchMaskPool = 0x02031758;
constexpr u32 kStateWaiting = 0, kStateReset = 1, kStateDrawing = 2, kStateInteractive = 3, kStateClosing = 4,
              kStateRefreshing = 5, kStateDone = 6, kStateParked = 7, kStateYAction = 8, kStateXAction = 9;
constexpr u32 kSizingMargin = 16;

// MenuECreate's frame: outgoing words, the template copy, the pixel rectangle
// and the item text buffer.
constexpr u32 kCreateTemplate = 8, kCreateRect = kCreateTemplate + kTplSize, kCreateText = kCreateRect + kRectSize,
              kCreateFrame = kCreateText + kTextBufferSize;
// MenuEHandler's frame: outgoing words, the event word, the touch snapshot.
constexpr u32 kEvents = 8, kSnapshot = 12, kHandlerFrame = kSnapshot + kSnapshotSize;
// MenuERedraw's frame: outgoing words and the item text buffer.
constexpr u32 kRedrawText = 16, kRedrawFrame = kRedrawText + kTextBufferSize;

// Event words of shoulder buttons held alone: they keep the cursor-id counter.
constexpr bool ShoulderOnly(u32 events) {
    return events == kInLHeld || events == kInRHeld || events == (kInLHeld | kInRHeld);
}
} // namespace

// Allocates the menu, sizes its window from the item texts when the template
// leaves the width open, creates it and initialises its list core; returns the
// window id.
FEN_FUNC(MenuECreate) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kCreateFrame;
    r[8] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = kMeObjectSize;
    r[1] = kKindMemory;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    r[4] = r[0];
    r[10] = r[fen::SP] + kCreateTemplate;
    r[5] |= kFlagPaged;
    if (CopyTemplate(r, r[10], r[8], kDefaultTemplatePool, kHandlerPool)) r[5] |= kFlagDefaultEdges;
    fen::St32(r, r[10] + kTplObject, r[4]);
    if (fen::Ld8(r, r[10] + kTplWidth) == 0) {
        FEN_CYCLES(3);
        r[9] = 0;
        for (r[8] = 0; S(r[8]) < S(fen::InArg(r, f, 0)); r[8]++) {
            FEN_CYCLES(5);
            r[0] = r[fen::SP] + kCreateText;
            r[1] = r[8];
            FEN_CALL_ADDRESS(r[7]);
            fen::Subs(r, r[0], 0);
            if (fen::NE(r)) {
                FEN_CALL(Veneer265a8);
                FEN_CYCLES(2);
                if (S(r[0]) > S(r[9])) r[9] = r[0];
            }
        }
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[9] + kSizingMargin;
        FEN_CALL(MenuListWidthTiles);
        fen::St8(r, r[10] + kTplWidth, r[0]);
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = f.entrySp;     // the count argument
    r[3] = f.entrySp + 4; // the rows argument
    FEN_CALL(MenuListHeightTiles);
    FEN_CYCLES(14);
    if (fen::Ld8(r, r[10] + kTplHeight) == 0) fen::St8(r, r[10] + kTplHeight, r[0]);
    if (r[5] & kFlagRightEdge)
        fen::St8(r, r[10] + kTplX, fen::Ld8(r, r[10] + kTplX) - fen::Ld8(r, r[10] + kTplWidth));
    if (r[5] & kFlagBottomEdge)
        fen::St8(r, r[10] + kTplY, fen::Ld8(r, r[10] + kTplY) - fen::Ld8(r, r[10] + kTplHeight));
    fen::St32(r, r[4] + kObjRoutine, fen::Ld32(r, kHandlerPool));
    fen::St32(r, r[4] + kObjFlags, r[5]);
    if (r[6] != 0) {
        FEN_CYCLES(76);
        CopyWords(r, r[4] + kObjParams, r[6], kParamsSize);
    }
    FEN_CYCLES(14);
    fen::St32(r, r[4] + kObjSelectRoutine, 0);
    fen::St32(r, r[4] + kMeFrame, 0);
    fen::St32(r, r[4] + kMeItem, r[7]);
    fen::St32(r, r[4] + kMeState, kStateWaiting);
    fen::St8(r, r[4] + kMeFinished, 0);
    fen::St8(r, r[4] + kMeCancelled, 0);
    fen::St32(r, r[4] + kMeEvents, 0);
    fen::St32(r, r[4] + kMeDrawA, 0);
    fen::St32(r, r[4] + kMeDrawB, 0);
    fen::St8(r, r[4] + kMeRedrawAgain, 0);
    r[0] = r[10];
    r[1] = kCreateMode;
    r[2] = 0;
    FEN_CALL(WindowCreate);
    FEN_CYCLES(2);
    r[8] = r[0];
    r[1] = r[fen::SP] + kCreateRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    r[0] = r[4] + kObjList;
    r[1] = r[5];
    r[2] = r[4] + kObjParams;
    r[3] = r[fen::SP] + kCreateRect;
    FEN_CALL(MenuListInit);
    FEN_CYCLES(2);
    r[0] = r[8];
    r[fen::SP] += kCreateFrame;
    FEN_POP_RETURN(kR4ToR10);
}

// Runs the menu again from a fresh drawing.
FEN_FUNC(MenuEReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(10);
    r[4] = r[0];
    fen::St32(r, r[4] + kMeState, kStateReset);
    fen::St8(r, r[4] + kMeFinished, 0);
    fen::St8(r, r[4] + kMeCancelled, 0);
    fen::St32(r, r[4] + kMeEvents, 0);
    fen::St32(r, r[4] + kObjFlags, fen::Ld32(r, r[4] + kObjFlags) & ~kKfParkAtOnce);
    FEN_CALL(CursorIdRecResetCount);
    FEN_CYCLES(1);
    r[0] = r[4] + kObjList;
    FEN_CALL(MenuListTouchReset);
    FEN_POP_RETURN(kR4);
}

// An interactive menu draws its page again.
FEN_FUNC(MenuERefresh) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kMeState) == kStateInteractive) fen::St32(r, r[0] + kMeState, kStateDrawing);
    FEN_CALL(CursorIdRecResetCount);
    FEN_POP_RETURN(0);
}

// A new item count, repaginated with the cursor re-applied.
FEN_FUNC(MenuESetCount) { WINKINDS_CORE_CALL(kObjList, MenuListSetCount); }

// Frees the object, then closes the window.
FEN_FUNC(MenuEClose) { WINKINDS_FREE_OBJECT_THEN_CLOSE(); }

// 0 once the menu is done or parked.
FEN_FUNC(MenuEIsOpen) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kMeState);
    r[0] = r[0] == kStateDone || r[0] == kStateParked ? 0 : 1;
    FEN_POP_RETURN(0);
}

// The index of the item under the cursor.
FEN_FUNC(MenuESelectedIndex) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(1);
    r[0] += kObjList;
    FEN_CALL(MenuSelectedIndexGet);
    FEN_POP_RETURN(0);
}

// The chosen index, or -1 unless the menu finished with a selection.
FEN_FUNC(MenuEResult) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    if (fen::Ld8(r, r[0] + kMeFinished) == 0 || fen::Ld8(r, r[0] + kMeCancelled) != 0) {
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(0);
    }
    r[0] += kObjList;
    FEN_CALL(MenuSelectedIndexGet);
    FEN_POP_RETURN(0);
}

// Selects an item.
FEN_FUNC(MenuESetIndex) { WINKINDS_CORE_CALL(kObjList, MenuListSetIndex); }

// Frame handler: opening, drawing, the interactive frame with keys, touch rows,
// footer, hooks and the actions, closing or parking, the Y and X actions; then
// every frame the redraw of a reset menu and the per-frame routine.
FEN_FUNC(MenuEHandler) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kHandlerFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = fen::LdS8(r, r[4] + kSlotId);
    r[7] = r[5] + kObjList;
    r[0] = r[6];
    FEN_CALL(WindowSlotByteGet);
    FEN_CYCLES(4);
    r[9] = r[0] == kShownByte ? 1 : 0;
    r[0] = fen::Ld32(r, r[5] + kMeState);
    switch (r[0]) {
    case kStateWaiting:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowOpenVeneer);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
        fen::St32(r, r[5] + kMeState, kStateDrawing);
        goto drawing;
    case kStateReset:
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kMeRedrawAgain) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuERedraw, 1);
        }
        FEN_CYCLES(2);
        r[0] = fen::Ld8(r, r[4] + kSlotLayer);
        FEN_CALL(WindowRedrawBitSet);
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL(WindowRewind);
        fen::St32(r, r[5] + kMeState, kStateDrawing);
        break;
    case kStateDrawing:
    drawing:
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(MenuERedraw, 2);
        FEN_CYCLES(10);
        fen::St8(r, r[5] + kMeFinished, 0);
        fen::St8(r, r[5] + kMeCancelled, 0);
        fen::St32(r, r[5] + kMeEvents, 0);
        if (fen::Ld32(r, r[5] + kObjFlags) & kKfParkAtOnce) {
            fen::St32(r, r[5] + kMeState, kStateParked);
            fen::St8(r, r[5] + kMeFinished, 1);
            fen::St32(r, r[4] + kSlotStatus, kStatusChosen);
        } else {
            fen::St32(r, r[5] + kMeState, kStateInteractive);
            fen::St32(r, r[4] + kSlotStatus, kStatusChoosing);
        }
        break;
    case kStateInteractive: {
        FEN_CYCLES(5);
        r[0] = r[7];
        r[1] = r[fen::SP] + kEvents;
        r[2] = r[fen::SP] + kSnapshot;
        r[3] = 1;
        FEN_CALL(MenuListInput);
        FEN_CYCLES(4);
        r[8] = r[0];
        if (fen::Ld32(r, r[fen::SP] + kEvents) == 0 && (fen::Ld32(r, r[5] + kObjFlags) & kKfTouchRows) != 0) {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, 1);
            r[0] = r[7];
            r[1] = r[fen::SP] + kSnapshot;
            r[2] = fen::Ld32(r, kTouchMaskPool);
            r[3] = 0;
            FEN_CALL(MenuListTouchRow);
            if (S(r[0]) >= 0) {
                FEN_CYCLES(2);
                r[1] = r[0];
                r[0] = r[7];
                FEN_CALL(MenuListSetIndex);
                FEN_CYCLES(3);
                r[8] = 1;
                fen::St32(r, r[fen::SP] + kEvents, fen::Ld32(r, r[fen::SP] + kEvents) | kInA);
            } else {
                FEN_CYCLES(3);
                r[0] = r[7];
                r[1] = r[fen::SP] + kEvents;
                r[2] = r[fen::SP] + kSnapshot;
                FEN_CALL(MenuListTouchFooter);
                r[8] |= r[0];
            }
        } else if (!ShoulderOnly(fen::Ld32(r, r[fen::SP] + kEvents))) {
            FEN_CALL_NTH(CursorIdRecResetCount, 1);
        }
        FEN_CYCLES(2);
        if (r[8] != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuERedraw, 3);
        }
        FEN_CYCLES(1);
        r[0] = r[7];
        FEN_CALL(MenuSelectedIndexGet);
        FEN_CYCLES(3);
        r[2] = r[0];
        r[0] = r[7];
        r[1] = fen::Ld32(r, r[fen::SP] + kEvents);
        r[3] = 0;
        FEN_CALL(MenuListXyCallbacks);
        FEN_CYCLES(4);
        r[8] = fen::Ld32(r, r[fen::SP] + kEvents);
        r[1] = fen::Ld32(r, r[5] + kObjFlags);
        bool finish = false;
        if (r[8] & kInA) {
            FEN_CYCLES(1);
            r[0] = r[7];
            FEN_CALL(MenuListCanConfirm);
            fen::Subs(r, r[0], 0);
            if (fen::NE(r)) {
                FEN_CYCLES(3);
                if ((fen::Ld32(r, r[5] + kObjFlags) & kKfNoConfirmSound) == 0) {
                    r[0] = r[7];
                    r[1] = kSoundConfirm;
                    FEN_CALL_NTH(MenuListSound, 1);
                }
                finish = true;
            } else {
                FEN_CYCLES(2);
                r[0] = r[7];
                r[1] = kSoundRefused;
                FEN_CALL_NTH(MenuListSound, 2);
            }
        } else if (r[8] & kInB) {
            FEN_CYCLES(2);
            r[0] = r[7];
            r[1] = kSoundCancel;
            FEN_CALL_NTH(MenuListSound, 3);
            FEN_CYCLES(8);
            fen::St8(r, r[5] + kMeFinished, 1);
            fen::St8(r, r[5] + kMeCancelled, 1);
            fen::St32(r, r[5] + kMeEvents, r[8]);
            fen::St32(r, r[4] + kSlotStatus, kStatusCancelled);
            fen::St32(r, r[5] + kMeState, kStateClosing);
        } else if (((r[8] & kInY) != 0 && (r[1] & kFlagFooterY) != 0) ||
                   ((r[8] & kInX) != 0 && (r[1] & kFlagFooterX) != 0)) {
            // Y wins over X: the Y test comes first.
            const u32 state = (r[8] & kInY) != 0 && (r[1] & kFlagFooterY) != 0 ? kStateYAction : kStateXAction;
            FEN_CYCLES(2);
            r[0] = r[7];
            r[1] = kSoundConfirm;
            FEN_CALL_NTH(MenuListSound, 4);
            FEN_CYCLES(8);
            fen::St8(r, r[5] + kMeFinished, 1);
            fen::St8(r, r[5] + kMeCancelled, 0);
            fen::St32(r, r[5] + kMeEvents, r[8]);
            fen::St32(r, r[4] + kSlotStatus, kStatusChosen);
            fen::St8(r, r[5] + kMeActionPending, 1);
            fen::St32(r, r[5] + kMeState, state);
        } else if ((r[8] & kInSelect) != 0 && fen::Ld32(r, r[5] + kObjSelectRoutine) != 0) {
            FEN_CYCLES(2);
            r[0] = r[7];
            r[1] = kSoundSelect;
            FEN_CALL_NTH(MenuListSound, 5);
            FEN_CYCLES(2);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kObjSelectRoutine), 1);
        } else {
            FEN_CYCLES(2);
            r[0] = r[7];
            r[1] = r[8];
            FEN_CALL(MenuListXyKeyEnds);
            finish = r[0] != 0;
        }
        if (finish) {
            FEN_CYCLES(8);
            fen::St8(r, r[5] + kMeFinished, 1);
            fen::St8(r, r[5] + kMeCancelled, 0);
            fen::St32(r, r[5] + kMeEvents, r[8]);
            fen::St32(r, r[4] + kSlotStatus, kStatusChosen);
            fen::St32(r, r[5] + kMeState, kStateClosing);
        }
        FEN_CYCLES(2);
        r[0] = r[6];
        r[1] = r[7];
        FEN_CALL(WindowCursorFromList);
        break;
    }
    case kStateClosing:
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL_NTH(MenuListHighlightStep, 1);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) break;
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[5] + kMeCancelled) == 0 && (fen::Ld32(r, r[5] + kObjFlags) & kKfKeepOpen) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuERedraw, 4);
            fen::St32(r, r[5] + kMeState, kStateParked);
            break;
        }
        fen::St32(r, r[5] + kMeState, kStateRefreshing);
        [[fallthrough]];
    case kStateRefreshing: WINKINDS_CLOSING_REFRESH(kMeCancelled, kMeState, kStateDone); break;
    case kStateYAction:
    case kStateXAction:
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL_NTH(MenuListHighlightStep, 2);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuERedraw, 5);
            break;
        }
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[5] + kMeActionPending) != 0) {
            fen::St8(r, r[5] + kMeActionPending, 0);
            fen::St8(r, r[5] + kMeRedrawAgain, 1);
        }
        r[12] = fen::Ld32(r, r[5] + (fen::Ld32(r, r[5] + kMeState) == kStateYAction ? kObjYAction : kObjXAction));
        if (r[12] != 0) {
            FEN_CYCLES(3);
            r[0] = 0;
            r[1] = 0;
            r[2] = 0;
            FEN_CALL_ADDRESS_NTH(r[12], 2);
        }
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[5] + kMeRedrawAgain) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuERedraw, 6);
        }
        break;
    default: break;
    }
    FEN_CYCLES(5);
    fen::St8(r, r[5] + kMeRedrawAgain, 0);
    if (r[9] == 1 && fen::Ld32(r, r[5] + kMeState) == kStateReset) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(MenuERedraw, 7);
        fen::St8(r, r[5] + kMeRedrawAgain, 1);
    }
    FEN_CYCLES(2);
    r[12] = fen::Ld32(r, r[5] + kMeFrame);
    if (r[12] != 0) FEN_CALL_ADDRESS_NTH(r[12], 3);
    FEN_CYCLES(2);
    r[fen::SP] += kHandlerFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// Draws the rows of the current page from the item routine, in the alternate
// style where an item's attribute byte asks for it, then the list core's parts.
FEN_FUNC(MenuERedraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kRedrawFrame;
    r[4] = fen::Ld32(r, r[0] + kSlotObject);
    r[5] = fen::LdS8(r, r[0] + kSlotId);
    r[0] = r[4] + kObjList;
    FEN_CALL(MenuListPageFirstIndex);
    FEN_CYCLES(2);
    r[6] = r[0];
    r[0] = r[4] + kObjList;
    FEN_CALL(MenuListRowsGet);
    FEN_CYCLES(5);
    r[7] = r[0];
    r[9] = (fen::Ld32(r, r[4] + kObjFlags) & kFlagAttributes) != 0 ? fen::Ld32(r, r[4] + kObjAttributes) + r[6] : 0;
    r[0] = r[5];
    FEN_CALL(WindowClearContent);
    for (r[8] = 0; S(r[8]) < S(r[7]); r[8]++) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + kRedrawText;
        r[1] = r[6] + r[8];
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kMeItem));
        FEN_CYCLES(4);
        r[10] = r[0];
        r[0] = 0; // style
        if (r[9] != 0) {
            r[0] = fen::Ld8(r, r[9]) >> 1 & 1;
            r[9] += 1;
        }
        if (r[10] == 0) continue;
        const u32 style = r[0];
        r[0] = r[4] + kObjList;
        r[1] = r[8];
        FEN_CALL(MenuListRowY);
        FEN_CYCLES(6);
        r[2] = r[0];
        r[0] = r[5];
        r[1] = kMeTextX;
        r[3] = r[10];
        if (style == 0) {
            fen::OutArg(r, 0, fen::Ld32(r, r[4] + kMeDrawA));
            fen::OutArg(r, 1, fen::Ld32(r, r[4] + kMeDrawB));
            FEN_CALL(TextDrawStringSpaced);
        } else {
            FEN_CYCLES(1);
            fen::OutArg(r, 0, kMeAltStyle);
            fen::OutArg(r, 1, fen::Ld32(r, r[4] + kMeDrawA));
            fen::OutArg(r, 2, fen::Ld32(r, r[4] + kMeDrawB));
            FEN_CALL(TextDrawStringSpacedB);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4] + kObjList;
    r[1] = r[5];
    FEN_CALL(MenuListDrawFurniture);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kRedrawFrame;
    FEN_POP_RETURN(kR4ToR10);
}

// The routine Select calls.
FEN_FUNC(MenuESetSelectRoutine) { WINKINDS_SET_FIELD(St32, kObjSelectRoutine); }

// The routine called at the end of every frame.
FEN_FUNC(MenuESetFrameRoutine) { WINKINDS_SET_FIELD(St32, kMeFrame); }

// Whether the menu takes input now.
FEN_FUNC(MenuEIsInteractive) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kMeState) == kStateInteractive ? 1 : 0;
    FEN_POP_RETURN(0);
}

// Finishes the menu as if confirmed, without sound.
FEN_FUNC(MenuEFinish) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[5] = r[0];
    fen::St8(r, r[5] + kMeFinished, 1);
    fen::St8(r, r[5] + kMeCancelled, 0);
    r[0] = r[4];
    r[1] = kStatusChosen;
    FEN_CALL(WindowSlotWordSet);
    FEN_CYCLES(2);
    fen::St32(r, r[5] + kMeState, kStateClosing);
    FEN_POP_RETURN(kR4ToR5);
}
