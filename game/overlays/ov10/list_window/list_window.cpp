// The list window kind: its opener, the accessors its owners steer and poll
// it with, the frame routine that opens it, takes keys and touch on list core
// B and writes its answer, the row drawing, and the opener that sets up the
// list for the grid and scene modes' item choices.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;
namespace win = windows;

constexpr u32 kDefaultTemplatePool = 0x022BCC58, kKindPool = 0x022BCC5C, kTouchMaskPool = 0x022BD228;
constexpr u32 kShortTemplateAPool = 0x022BD554, kShortFlagsPool = 0x022BD558, kShortTemplateBPool = 0x022BD55C,
              kLongTemplateAPool = 0x022BD560, kLongFlagsPool = 0x022BD564, kLongTemplateBPool = 0x022BD568;
// Item texts are measured with this much room around them.
constexpr u32 kSizingMargin = 16;
// Row text: x of a row, x of the one row of the extra page; colours.
constexpr u32 kRowX = 7, kExtraRowX = 14, kColourNormal = 0x44, kColourSecond = 0x42, kAttrSecond = 0x2;

// Ov10WindowOpen's frame: the initialiser's three stack words, the template
// copy, the pixel rectangle and the item text buffer; the stack stays on a
// doubleword for the item routine.
constexpr u32 kOpenTemplate = 16, kOpenRect = kOpenTemplate + win::kTplSize, kOpenText = kOpenRect + win::kRectSize,
              kOpenFrame = kOpenText + win::kTextBufferSize + 4;
// ListWindowUpdate's frame: the row hit's two stack words, the report word and
// the touch snapshot.
constexpr u32 kReport = 8, kTouch = 12, kUpdateFrame = kTouch + win::kSnapshotSize;
// ListWindowRedraw's frame: the colour stack word, the text pointer and the
// item text buffer, on a doubleword.
constexpr u32 kRedrawText = 4, kRedrawBuffer = 8, kRedrawFrame = kRedrawBuffer + win::kTextBufferSize + 4;

using win::S;

// The answer of a list: state, answered and cancel bytes, the slot's result.
inline void Answer(u32* r, u32 slot, u32 object, u32 state, u32 cancelled, u32 result) {
    fen::St32(r, object + kLwinState, state);
    fen::St8(r, object + kLwinAnswered, 1);
    fen::St8(r, object + kLwinCancelled, cancelled);
    fen::St32(r, slot + win::kSlotStatus, result);
}
} // namespace

// Opens a list window: r0 the template (0 for the default), r1 the window
// flags, r2 the list parameter block or 0, r3 the item routine; on the stack
// the item routine's value, the item count, the visible rows and the window
// byte. Sizes the window from the item texts when the template leaves the
// width open; returns the window id.
FEN_FUNC(Ov10WindowOpen) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kOpenFrame;
    r[8] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = kLwinBytes;
    r[1] = win::kKindMemory;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    r[4] = r[0];
    fen::St32(r, r[4] + kLwinItemValue, fen::InArg(r, f, 0));
    r[10] = r[fen::SP] + kOpenTemplate;
    if (win::CopyTemplate(r, r[10], r[8], kDefaultTemplatePool, kKindPool)) r[5] |= win::kFlagDefaultEdges;
    fen::St32(r, r[10] + win::kTplObject, r[4]);
    if (fen::Ld8(r, r[10] + win::kTplWidth) == 0) {
        FEN_CYCLES(3);
        r[9] = 0;
        for (r[11] = 0; S(r[11]) < S(fen::InArg(r, f, 1)); r[11]++) {
            FEN_CYCLES(6);
            r[0] = r[fen::SP] + kOpenText;
            r[1] = r[11];
            r[2] = fen::Ld32(r, r[4] + kLwinItemValue);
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
        FEN_CALL(ListCoreBWidthTiles);
        fen::St8(r, r[10] + win::kTplWidth, r[0]);
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = f.entrySp + 4; // the count argument
    r[3] = f.entrySp + 8; // the visible-rows argument
    FEN_CALL(ListCoreBHeightTiles);
    FEN_CYCLES(14);
    if (fen::Ld8(r, r[10] + win::kTplHeight) == 0) fen::St8(r, r[10] + win::kTplHeight, r[0]);
    if (r[5] & win::kFlagRightEdge)
        fen::St8(r, r[10] + win::kTplX, fen::Ld8(r, r[10] + win::kTplX) - fen::Ld8(r, r[10] + win::kTplWidth));
    if (r[5] & win::kFlagBottomEdge)
        fen::St8(r, r[10] + win::kTplY, fen::Ld8(r, r[10] + win::kTplY) - fen::Ld8(r, r[10] + win::kTplHeight));
    fen::St32(r, r[4] + kLwinKind, fen::Ld32(r, kKindPool));
    fen::St8(r, r[4] + kLwinTimedOut, 0);
    fen::St32(r, r[4] + kLwinFlags, r[5]);
    if (r[6] != 0) {
        FEN_CYCLES(76);
        win::CopyWords(r, r[4] + kLwinParams, r[6], win::kParamsSize);
    }
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kLwinItemRoutine, r[7]);
    fen::St32(r, r[4] + kLwinState, kLwinStateOpening);
    fen::St8(r, r[4] + kLwinAnswered, 0);
    fen::St8(r, r[4] + kLwinCancelled, 0);
    fen::St8(r, r[4] + kLwinWindowByte, fen::InArg(r, f, 3));
    r[0] = r[10];
    r[1] = win::kCreateMode;
    r[2] = fen::InArg(r, f, 3);
    FEN_CALL(WindowCreate);
    FEN_CYCLES(2);
    r[8] = r[0];
    r[1] = r[fen::SP] + kOpenRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(10);
    fen::OutArg(r, 0, fen::InArg(r, f, 1));
    fen::OutArg(r, 1, fen::InArg(r, f, 2));
    fen::OutArg(r, 2, fen::InArg(r, f, 3));
    r[0] = r[4] + kLwinList;
    r[1] = r[5];
    r[2] = r[4] + kLwinParams;
    r[3] = r[fen::SP] + kOpenRect;
    FEN_CALL(ListCoreBInit);
    FEN_CYCLES(2);
    r[0] = r[8];
    r[fen::SP] += kOpenFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Sends a waiting list back to its draw step; input resumes after the redraw.
FEN_FUNC(ListWindowResume) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[0] + kLwinState) == kLwinStateInput) fen::St32(r, r[0] + kLwinState, kLwinStateDraw);
    FEN_POP_RETURN(kR4);
}

// Starts list window r0 over from its opening state.
FEN_FUNC(ListWindowStateReset) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kLwinState, 0);
    FEN_POP_RETURN(kR4);
}

// Asks list window r0 to close.
FEN_FUNC(ListWindowCloseRequest) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kLwinState, kLwinStateClosing);
    FEN_POP_RETURN(kR4);
}

// Frees list window r0's record and its window slot.
FEN_FUNC(Ov10ReleaseEntry) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CALL(MemFree);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowClose);
    FEN_POP_RETURN(kR4);
}

// 0 once list window r0 is closed or answered and kept, else 1.
FEN_FUNC(Ov10SlotStateIdle) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[0] + kLwinState);
    r[0] = r[1] == kLwinStateClosed || r[1] == kLwinStateKept ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// 1 while list window r0 has no answer yet.
FEN_FUNC(ListWindowActive) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0] + kLwinAnswered) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Whether list window r0's timed action ran out; asking clears it.
FEN_FUNC(Ov10SlotTakeFlag) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = fen::Ld8(r, r[1] + kLwinTimedOut);
    fen::St8(r, r[1] + kLwinTimedOut, 0);
    FEN_POP_RETURN(kR4);
}

// Frame routine of a list window (r0 the slot): opens it, draws it, takes one
// frame of keys, touched rows, footer and hooks on its list core, answers a
// confirm, a cancel or the timed action, lets the answer's mark run out and
// closes. On the extra page the timed action is off for the frame.
FEN_FUNC(ListWindowUpdate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kUpdateFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + win::kSlotObject);
    r[6] = fen::LdS8(r, r[4] + win::kSlotId);
    r[7] = r[5] + kLwinList;
    r[9] = fen::Ld32(r, r[5] + kLwinFlags) & kLwinAllowTimed;
    r[0] = r[7];
    FEN_CALL_NTH(ListCoreBOnExtraPage, 1);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kLwinFlags, fen::Ld32(r, r[5] + kLwinFlags) & ~kLwinAllowTimed);
        fen::St32(r, r[7] + win::kListFlags, fen::Ld32(r, r[7] + win::kListFlags) & ~kLwinAllowTimed);
    }
    FEN_CYCLES(3);
    switch (fen::Ld32(r, r[5] + kLwinState)) {
    case kLwinStateOpening:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowOpenVeneer);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
        fen::St32(r, r[5] + kLwinState, kLwinStateDraw);
        goto draw;
    case kLwinStateRewind:
        FEN_CYCLES(2);
        r[0] = fen::Ld8(r, r[4] + win::kSlotLayer);
        FEN_CALL(WindowRedrawBitSet);
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL(WindowRewind);
        fen::St32(r, r[5] + kLwinState, kLwinStateDraw);
        break;
    case kLwinStateDraw:
    draw:
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(ListWindowRedraw, 1);
        FEN_CYCLES(8);
        if (fen::Ld32(r, r[5] + kLwinFlags) & kLwinShowOnly) {
            Answer(r, r[4], r[5], kLwinStateKept, 0, win::kStatusChosen);
        } else {
            fen::St32(r, r[5] + kLwinState, kLwinStateInput);
            fen::St8(r, r[5] + kLwinAnswered, 0);
            fen::St8(r, r[5] + kLwinCancelled, 0);
            fen::St32(r, r[4] + win::kSlotStatus, win::kStatusChoosing);
        }
        break;
    case kLwinStateInput: {
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL_NTH(ListCoreBOnExtraPage, 2);
        FEN_CYCLES(5);
        r[10] = r[0];
        r[0] = r[7];
        r[1] = r[fen::SP] + kReport;
        r[2] = r[fen::SP] + kTouch;
        r[3] = 1;
        FEN_CALL(ListCoreBInputStep);
        FEN_CYCLES(4);
        r[8] = r[0];
        if (fen::Ld32(r, r[fen::SP] + kReport) == 0 && (fen::Ld32(r, r[5] + kLwinFlags) & kLwinTouchRows) != 0) {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, 1);
            r[0] = r[7];
            r[1] = r[fen::SP] + kTouch;
            r[2] = fen::Ld32(r, kTouchMaskPool);
            r[3] = 0;
            FEN_CALL(ListCoreBRowHit);
            if (S(r[0]) >= 0) {
                FEN_CYCLES(3);
                r[1] = r[0];
                r[0] = r[7];
                FEN_CALL(ListCoreBSelect);
                FEN_CYCLES(3);
                r[8] = 1;
                fen::St32(r, r[fen::SP] + kReport, fen::Ld32(r, r[fen::SP] + kReport) | win::kInA);
            }
        }
        FEN_CYCLES(2);
        if (fen::Ld32(r, r[fen::SP] + kReport) == 0) {
            FEN_CYCLES(3);
            r[0] = r[7];
            r[1] = r[fen::SP] + kReport;
            r[2] = r[fen::SP] + kTouch;
            FEN_CALL(ListCoreBFooterTouch);
            r[8] |= r[0];
        }
        FEN_CYCLES(1);
        r[0] = r[7];
        FEN_CALL(ListCoreBSelectedIndex);
        FEN_CYCLES(3);
        r[2] = r[0];
        r[0] = r[7];
        r[1] = fen::Ld32(r, r[fen::SP] + kReport);
        r[3] = 0;
        FEN_CALL(ListCoreBRunHooks);
        FEN_CYCLES(2);
        if ((r[0] | r[8]) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(ListWindowRedraw, 2);
        }
        FEN_CYCLES(3);
        r[8] = fen::Ld32(r, r[fen::SP] + kReport);
        if (r[8] & win::kInA) {
            FEN_CYCLES(1);
            r[0] = r[7];
            FEN_CALL(ListCoreBCanConfirm);
            fen::Subs(r, r[0], 0);
            if (fen::NE(r)) {
                FEN_CYCLES(3);
                if ((fen::Ld32(r, r[5] + kLwinFlags) & kLwinNoConfirmSound) == 0) {
                    r[0] = r[7];
                    r[1] = win::kSoundConfirm;
                    FEN_CALL_NTH(ListCoreBSound, 1);
                }
                FEN_CYCLES(6);
                Answer(r, r[4], r[5], kLwinStateAnswered, 0, win::kStatusChosen);
            } else {
                FEN_CYCLES(2);
                r[0] = r[7];
                r[1] = win::kSoundRefused;
                FEN_CALL_NTH(ListCoreBSound, 2);
            }
        } else if (r[8] & win::kInB) {
            FEN_CYCLES(2);
            r[0] = r[7];
            r[1] = win::kSoundCancel;
            FEN_CALL_NTH(ListCoreBSound, 3);
            FEN_CYCLES(6);
            Answer(r, r[4], r[5], kLwinStateAnswered, 1, win::kStatusCancelled);
        } else if ((r[8] & win::kInY) != 0 && (fen::Ld32(r, r[5] + kLwinFlags) & kLwinAllowTimed) != 0) {
            FEN_CYCLES(2);
            r[0] = r[7];
            r[1] = win::kSoundSelect;
            FEN_CALL_NTH(ListCoreBSound, 4);
            FEN_CYCLES(6);
            Answer(r, r[4], r[5], kLwinStateTimed, 0, win::kStatusChosen);
        }
        FEN_CYCLES(2);
        r[0] = r[6];
        r[1] = r[7];
        FEN_CALL(WindowCursorFromListB);
        FEN_CYCLES(2);
        if (r[9] != 0) {
            r[0] = r[7];
            FEN_CALL_NTH(ListCoreBOnExtraPage, 3);
            FEN_CYCLES(2);
            if (r[0] != r[10]) {
                r[0] = r[6];
                FEN_CALL(ListWindowResume);
            }
        }
        break;
    }
    case kLwinStateTimed:
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL_NTH(ListCoreBMarkStep, 1);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) break;
        FEN_CYCLES(3);
        fen::St8(r, r[5] + kLwinTimedOut, 1);
        fen::St32(r, r[5] + kLwinState, kLwinStateInput);
        break;
    case kLwinStateAnswered:
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL_NTH(ListCoreBMarkStep, 2);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) break;
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[5] + kLwinCancelled) == 0 && (fen::Ld32(r, r[5] + kLwinFlags) & kLwinKeepOpen) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(ListWindowRedraw, 3);
            fen::St32(r, r[5] + kLwinState, kLwinStateKept);
            break;
        }
        fen::St32(r, r[5] + kLwinState, kLwinStateClosing);
        [[fallthrough]];
    case kLwinStateClosing:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowHide);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
        FEN_CYCLES(5);
        fen::St32(r, r[4] + win::kSlotStatus,
                  fen::Ld8(r, r[5] + kLwinCancelled) == 0 ? win::kStatusChosen : win::kStatusCancelled);
        fen::St32(r, r[5] + kLwinState, kLwinStateClosed);
        break;
    default: break;
    }
    FEN_CYCLES(2);
    if (r[9] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kLwinFlags, fen::Ld32(r, r[5] + kLwinFlags) | kLwinAllowTimed);
        fen::St32(r, r[7] + win::kListFlags, fen::Ld32(r, r[7] + win::kListFlags) | kLwinAllowTimed);
    }
    r[fen::SP] += kUpdateFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Draws the visible rows of list window r0 (the slot): each row's item text
// in its colour, or the extra page's one row, then the list's title and
// footer.
FEN_FUNC(ListWindowRedraw) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kRedrawFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + win::kSlotObject);
    r[6] = fen::LdS8(r, r[4] + win::kSlotId);
    r[7] = r[5] + kLwinList;
    r[0] = r[7];
    FEN_CALL(ListCoreBPageFirstIndex);
    FEN_CYCLES(6);
    r[8] = r[0];
    r[9] = fen::Ld32(r, r[7] + win::kListRowsOnPage);
    r[10] = 0;
    if (fen::Ld32(r, r[5] + kLwinFlags) & kLwinAttributes)
        r[10] = fen::Ld32(r, r[5] + kLwinParams + win::kParAttributes) + r[8];
    r[0] = r[6];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(1);
    r[0] = r[7];
    FEN_CALL(ListCoreBOnExtraPage);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) {
        for (r[11] = 0; S(r[11]) < S(r[9]); r[11]++) {
            FEN_CYCLES(8);
            r[0] = r[fen::SP] + kRedrawBuffer;
            r[1] = r[8] + r[11];
            r[2] = fen::Ld32(r, r[5] + kLwinItemValue);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kLwinItemRoutine), 1);
            FEN_CYCLES(6);
            fen::St32(r, r[fen::SP] + kRedrawText, r[0]);
            // The attribute pointer moves on with every row, text or none.
            u32 colour = kColourNormal;
            if (r[10] != 0) {
                if (fen::Ld8(r, r[10]) & kAttrSecond) colour = kColourSecond;
                r[10]++;
            }
            if (r[0] == 0) continue;
            fen::OutArg(r, 0, colour);
            r[0] = r[7];
            r[1] = r[11];
            FEN_CALL_NTH(MenuListRowY_at_02033350, 1);
            FEN_CYCLES(5);
            r[2] = r[0];
            r[0] = r[6];
            r[1] = kRowX;
            r[3] = fen::Ld32(r, r[fen::SP] + kRedrawText);
            FEN_CALL_NTH(TextDrawStringB, 1);
        }
    } else {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + kRedrawBuffer;
        r[1] = r[8];
        r[2] = fen::Ld32(r, r[5] + kLwinItemValue);
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kLwinItemRoutine), 2);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) {
            FEN_CYCLES(6);
            fen::St32(r, r[fen::SP] + kRedrawText, r[0]);
            fen::OutArg(r, 0, kColourNormal);
            r[0] = r[7];
            r[1] = 0;
            FEN_CALL_NTH(MenuListRowY_at_02033350, 2);
            FEN_CYCLES(5);
            r[2] = r[0];
            r[0] = r[6];
            r[1] = kExtraRowX;
            r[3] = fen::Ld32(r, r[fen::SP] + kRedrawText);
            FEN_CALL_NTH(TextDrawStringB, 2);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(MenuListTwinDrawFurniture);
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kRedrawFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// 1 while list window r0 waits for input.
FEN_FUNC(ListWindowIsWaiting) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kLwinState) == kLwinStateInput ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Opens a list of item choices: r0 items (long lists), r1 nonzero for the
// plain template, r2 the block's first word, r3 per-item attributes; the item
// routine, its value and the window byte on the stack. The slot id.
FEN_FUNC(Ov10WindowOpenParams) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 0x10 + win::kParamsSize;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[fen::SP] + 0x10;
    fen::St32(r, r[6] + win::kParInitial, r[2]);
    fen::St32(r, r[6] + win::kParRowHeight, 13);
    fen::St16(r, r[6] + win::kParTitleId, 0x8E0);
    fen::St32(r, r[6] + win::kParTitleHeight, 16);
    fen::St32(r, r[6] + win::kParAttributes, r[3]);
    fen::St32(r, r[6] + win::kParYAction, 0);
    fen::St32(r, r[6] + win::kParXAction, 0);
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(10);
    r[7] = r[5] == 0 ? kLwinAllowTimed : 0;
    fen::OutArg(r, 0, fen::InArg(r, f, 1));
    fen::OutArg(r, 3, fen::InArg(r, f, 2));
    if (static_cast<s32>(r[0]) < 2) {
        r[0] = fen::Ld32(r, r[5] != 0 ? kShortTemplateAPool : kShortTemplateBPool);
        r[1] = fen::Ld32(r, kShortFlagsPool) | r[7];
        fen::OutArg(r, 1, 1);
        fen::OutArg(r, 2, 1);
    } else {
        r[0] = fen::Ld32(r, r[5] != 0 ? kLongTemplateAPool : kLongTemplateBPool);
        r[1] = fen::Ld32(r, kLongFlagsPool) | r[7];
        fen::OutArg(r, 1, r[4]);
        fen::OutArg(r, 2, 8);
    }
    r[2] = r[6];
    r[3] = fen::InArg(r, f, 0);
    FEN_CALL(Ov10WindowOpen);
    FEN_CYCLES(2);
    r[fen::SP] += 0x10 + win::kParamsSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
