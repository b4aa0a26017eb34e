// Menu kind C: a list menu whose rows come from the caller's item text
// routine, asked again at every redraw; Y and X can hand control to caller
// routines without closing the menu, footer arrows are reported, and Select
// can run a routine.
#include "game/main/windows/menu_frame.h"

using namespace windows;

namespace {
constexpr u32 kDefaultTemplatePool = 0x0202BBE8, kRoutinePool = 0x0202BBEC, kTouchMaskPool = 0x0202C1E0;
// MenuCObject (432 bytes).
constexpr u32 kObjSize = 432, kItemText = 408, kState = 412, kFinished = 416, kCancelled = 417, kEndKeys = 420,
              kDrawWordA = 424, kDrawWordB = 428;
constexpr u32 kStateStart = 0, kStateRestart = 1, kStateFirstDraw = 2, kStateInput = 3, kStateHighlight = 4,
              kStateDecide = 5, kStateClosing = 6, kStateClosed = 7, kStateDone = 8, kStateY = 9, kStateX = 10;

} // namespace

// Creates the menu: as kind B's creation, with the rows measured through the
// item text routine and the rows per page passed on unchanged.
FEN_FUNC(MenuCCreate) {
    constexpr u32 kCount = 16, kRows = 20, kTemplate = 24, kRect = 40, kBuffer = 56;
    constexpr u32 kFrame = kBuffer + kRowTextBuffer;
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[10] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St32(r, r[fen::SP] + kCount, fen::InArg(r, f, 0));
    fen::St32(r, r[fen::SP] + kRows, fen::InArg(r, f, 1));
    r[0] = kObjSize;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(10);
    r[4] = r[0];
    WINDOWS_MENU_TEMPLATE(kTemplate, kDefaultTemplatePool, kRoutinePool)
    r[5] |= kFlagPaged;
    fen::St32(r, r[fen::SP] + kTemplate + kTplObject, r[4]);
    if (fen::Ld8(r, r[fen::SP] + kTemplate + kTplWidth) == 0) {
        r[11] = 0;
        for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(fen::Ld32(r, r[fen::SP] + kCount)); r[8]++) {
            FEN_CYCLES(6);
            r[0] = r[fen::SP] + kBuffer;
            r[1] = r[8];
            FEN_CALL_ADDRESS(r[7]);
            if (r[0] == 0) continue;
            FEN_CALL(Veneer265a8);
            if (static_cast<s32>(r[0]) > static_cast<s32>(r[11])) r[11] = r[0];
        }
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[11] + 16;
        FEN_CALL(MenuListWidthTiles);
        fen::St8(r, r[fen::SP] + kTemplate + kTplWidth, r[0]);
    }
    WINDOWS_MENU_HEIGHT_AND_ANCHOR(kTemplate, kCount, kRows)
    fen::St32(r, r[4] + kObjRoutine, fen::Ld32(r, kRoutinePool));
    fen::St32(r, r[4] + kObjFlags, r[5]);
    if (r[6] != 0)
        for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, r[4] + kObjParams + i, fen::Ld32(r, r[6] + i));
    fen::St32(r, r[4] + kObjSelectRoutine, 0);
    fen::St32(r, r[4] + kItemText, r[7]);
    fen::St32(r, r[4] + kEndKeys, 0);
    fen::St32(r, r[4] + kState, kStateStart);
    fen::St8(r, r[4] + kFinished, 0);
    fen::St8(r, r[4] + kCancelled, 0);
    fen::St32(r, r[4] + kDrawWordA, 0);
    fen::St32(r, r[4] + kDrawWordB, 0);
    WINDOWS_MENU_OPEN(kTemplate, kRect, kCount, kRows, kFrame, kR4ToR11, )
}

// The second extra printer word of the row texts.
FEN_FUNC(MenuCSetDrawArg){WINDOWS_MENU_WORD_SET(kDrawWordB)}

// Restarts the menu at its first draw after a redraw of the layer.
FEN_FUNC(MenuCReset){
    WINDOWS_MENU_RESET(kState, kStateRestart, kFinished, kCancelled, fen::St32(r, r[0] + kEndKeys, 0))}

// Redraws the rows and clears the outcome while the menu waits for input.
FEN_FUNC(MenuCRedraw) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[0] + kState) == kStateInput) fen::St32(r, r[0] + kState, kStateFirstDraw);
    FEN_POP_RETURN(0);
}

FEN_FUNC(MenuCClose){WINDOWS_MENU_CLOSE_OBJECT}

// Cancels from outside in the input, highlight, done and X states.
FEN_FUNC(MenuCCancel){
    WINDOWS_MENU_CANCEL(kState,
                        r[1] == kStateInput || r[1] == kStateHighlight || r[1] == kStateDone || r[1] == kStateX,
                        kFinished, kCancelled, kEndKeys, kStateClosing)}

FEN_FUNC(MenuCIsOpen){WINDOWS_MENU_IS_OPEN(kState, kStateClosed, kStateDone)}

// Still choosing until the finished byte is set.
FEN_FUNC(MenuCResult){WINDOWS_MENU_BYTE_CLEAR(kFinished)}

// The cursor's item, finished or not.
FEN_FUNC(MenuCSelectedIndex){WINDOWS_MENU_LIST_GET(MenuSelectedIndexGet)}

// The chosen item, or -1 before the end and after a cancel.
FEN_FUNC(MenuCSelectedItem){WINDOWS_MENU_CHOSEN_INDEX(kFinished, kCancelled)}

FEN_FUNC(MenuCSetIndex){WINDOWS_MENU_LIST_SET(MenuListSetIndex)}

// The window routine.
FEN_FUNC(MenuCUpdate) {
    constexpr u32 kKeys = 8, kSnapshot = 12, kFrame = 48;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = r[5] + kObjList;
    r[7] = fen::LdS8(r, r[4] + kSlotId);
    r[0] = fen::Ld32(r, r[5] + kState);
    if (r[0] > kStateX) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR8);
    }
    switch (r[0]) {
    case kStateStart:
        r[0] = r[7];
        FEN_CALL(WindowOpenVeneer);
        if (r[0] == 0) break;
        fen::St32(r, r[5] + kState, kStateFirstDraw);
        [[fallthrough]];
    case kStateFirstDraw:
        r[0] = r[4];
        FEN_CALL_NTH(MenuCDraw, 1);
        FEN_CYCLES(8);
        r[0] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagDisplayOnly) ? 1 : 0;
        fen::St32(r, r[5] + kState, r[0] ? kStateDone : kStateInput);
        fen::St8(r, r[5] + kFinished, r[0]);
        fen::St8(r, r[5] + kCancelled, 0);
        fen::St32(r, r[5] + kEndKeys, 0);
        fen::St32(r, r[4] + kSlotStatus, r[0] ? kStatusChosen : kStatusChoosing);
        break;
    case kStateRestart:
        r[0] = fen::Ld8(r, r[4] + kSlotLayer);
        FEN_CALL(WindowRedrawBitSet);
        r[0] = r[7];
        FEN_CALL(WindowRewind);
        fen::St32(r, r[5] + kState, kStateFirstDraw);
        break;
    case kStateInput:
        WINDOWS_MENU_INPUT_FRAME(kTouchMaskPool, MenuCDraw, kKeys, kSnapshot)
        if (r[8] & kInA) {
            r[0] = r[6];
            FEN_CALL(MenuListCanConfirm);
            if (r[0] == 0) {
                r[0] = r[6];
                r[1] = kSoundRefused;
                FEN_CALL_NTH(MenuListSound, 1);
            } else {
                if (!(fen::Ld32(r, r[5] + kObjFlags) & kFlagSilentChoice)) {
                    r[0] = r[6];
                    r[1] = kSoundConfirm;
                    FEN_CALL_NTH(MenuListSound, 2);
                }
                WINDOWS_MENU_FINISH(kFinished, kCancelled, kEndKeys, kState, 0, r[8], kStateHighlight);
            }
        } else if (r[8] & kInB) {
            r[0] = r[6];
            r[1] = kSoundCancel;
            FEN_CALL_NTH(MenuListSound, 3);
            WINDOWS_MENU_FINISH(kFinished, kCancelled, kEndKeys, kState, 1, r[8], kStateHighlight);
        } else if (((r[8] & kInY) && (fen::Ld32(r, r[5] + kObjFlags) & kFlagFooterY)) ||
                   ((r[8] & kInX) && (fen::Ld32(r, r[5] + kObjFlags) & kFlagFooterX))) {
            // Y or X hands control to the caller's routine (no silent-choice test).
            r[0] = r[6];
            r[1] = kSoundConfirm;
            FEN_CALL_NTH(MenuListSound, 4);
            const u32 next = (r[8] & kInY) && (fen::Ld32(r, r[5] + kObjFlags) & kFlagFooterY) ? kStateY : kStateX;
            WINDOWS_MENU_FINISH(kFinished, kCancelled, kEndKeys, kState, 0, r[8], next);
        } else if ((r[8] & kInSelect) && fen::Ld32(r, r[5] + kObjSelectRoutine) != 0) {
            r[0] = r[6];
            r[1] = kSoundSelect;
            FEN_CALL_NTH(MenuListSound, 5);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kObjSelectRoutine), 1);
        } else {
            r[0] = r[6];
            r[1] = r[8];
            FEN_CALL(MenuListXyKeyEnds);
            if (r[0] != 0) {
                WINDOWS_MENU_FINISH(kFinished, kCancelled, kEndKeys, kState, 0, r[8], kStateHighlight);
            } else if ((r[8] & (kInFirstArrow | kInSecondArrow)) && !(r[8] & (kInRUp | kInRDown))) {
                // A footer arrow is reported while the menu stays open.
                fen::St8(r, r[5] + kFinished, 1);
                fen::St32(r, r[5] + kEndKeys, r[8]);
            }
        }
        r[0] = r[7];
        r[1] = r[6];
        FEN_CALL(WindowCursorFromList);
        break;
    case kStateHighlight:
        r[0] = r[6];
        FEN_CALL_NTH(MenuListHighlightStep, 1);
        if (r[0] != 0) break;
        [[fallthrough]];
    case kStateDecide:
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[5] + kCancelled) == 0 && (fen::Ld32(r, r[5] + kObjFlags) & kFlagStayOnChoice)) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuCDraw, 2);
            fen::St32(r, r[5] + kState, kStateDone);
            break;
        }
        fen::St32(r, r[5] + kState, kStateClosing);
        [[fallthrough]];
        WINDOWS_MENU_HIDE_STATE(kState, kCancelled, kStateClosing, kStateClosed)
    case kStateClosed:
    case kStateDone: break;
    case kStateY:
    case kStateX:
        r[0] = r[6];
        FEN_CALL_NTH(MenuListHighlightStep, 2);
        if (r[0] != 0) break;
        r[0] = r[4];
        FEN_CALL_NTH(MenuCDraw, 4);
        r[1] = fen::Ld32(r, r[5] + (fen::Ld32(r, r[5] + kState) == kStateY ? kObjYAction : kObjXAction));
        if (r[1] != 0) {
            r[0] = 0;
            r[2] = 0;
            r[12] = r[1];
            r[1] = 0;
            FEN_CALL_ADDRESS_NTH(r[12], 2);
        }
        break;
    default: FEN_BAD_JUMP(r[0]);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// Ends the menu with the cursor's item, as a confirm would, without the
// highlight wait; 0 and the refused sound when it cannot be confirmed.
FEN_FUNC(MenuCChooseCurrent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[0];
    FEN_CALL(SlotObjectById);
    r[4] = r[0];
    r[0] = r[4] + kObjList;
    FEN_CALL(MenuListCanConfirm);
    if (r[0] == 0) {
        r[0] = r[4] + kObjList;
        r[1] = kSoundRefused;
        FEN_CALL_NTH(MenuListSound, 2);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    if (!(fen::Ld32(r, r[4] + kObjFlags) & kFlagSilentChoice)) {
        r[0] = r[4] + kObjList;
        r[1] = kSoundConfirm;
        FEN_CALL_NTH(MenuListSound, 1);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kFinished, 1);
    fen::St8(r, r[4] + kCancelled, 0);
    fen::St32(r, r[4] + kEndKeys, 1);
    r[0] = r[5];
    r[1] = kStatusChosen;
    FEN_CALL(WindowSlotWordSet);
    fen::St32(r, r[4] + kState, kStateDecide);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR5);
}

// Draws the current page's rows from the item text routine; a row without
// text stays empty but still takes its attribute byte.
FEN_FUNC(MenuCDraw) {
    constexpr u32 kBuffer = 16, kFrame = kBuffer + kRowTextBuffer;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = r[5] + kObjList;
    r[11] = fen::LdS8(r, r[4] + kSlotId);
    r[0] = r[6];
    FEN_CALL(MenuListPageFirstIndex);
    r[7] = r[0];
    r[0] = r[6];
    FEN_CALL(MenuListRowsGet);
    r[8] = r[0];
    r[9] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagAttributes) ? fen::Ld32(r, r[5] + kObjAttributes) + r[7] : 0;
    r[0] = r[11];
    FEN_CALL(WindowClearContent);
    for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[8]); r[10]++) {
        FEN_CYCLES(8);
        r[0] = r[fen::SP] + kBuffer;
        r[1] = r[7] + r[10];
        FEN_CALL_ADDRESS(fen::Ld32(r, r[5] + kItemText));
        bool dimmed = false;
        if (r[9] != 0) {
            dimmed = (fen::Ld8(r, r[9]) & 2) != 0;
            r[9]++;
        }
        if (r[0] == 0) continue;
        fen::St32(r, r[fen::SP] + 12, r[0]); // the text, kept over the row's y
        r[0] = r[6];
        r[1] = r[10];
        FEN_CALL(MenuListRowY);
        FEN_CYCLES(8);
        r[2] = r[0];
        r[0] = r[11];
        r[1] = kRowTextX;
        r[3] = fen::Ld32(r, r[fen::SP] + 12);
        if (dimmed) {
            fen::OutArg(r, 0, kRowStyleDimmed);
            fen::OutArg(r, 1, fen::Ld32(r, r[5] + kDrawWordA));
            fen::OutArg(r, 2, fen::Ld32(r, r[5] + kDrawWordB));
            FEN_CALL(TextDrawStringSpacedB);
        } else {
            fen::OutArg(r, 0, fen::Ld32(r, r[5] + kDrawWordA));
            fen::OutArg(r, 1, fen::Ld32(r, r[5] + kDrawWordB));
            FEN_CALL(TextDrawStringSpaced);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = r[11];
    FEN_CALL(MenuListDrawFurniture);
    r[0] = r[11];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// The keys that ended the menu, or 0 before the end.
FEN_FUNC(MenuCEndKeys) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    r[0] = fen::Ld8(r, r[0] + kFinished) == 0 ? 0 : fen::Ld32(r, r[0] + kEndKeys);
    FEN_POP_RETURN(0);
}
