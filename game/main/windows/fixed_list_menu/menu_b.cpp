// Menu kind B: one page of text rows built from (text id, value) pairs or
// from entry arrays, chosen by keys or touch; its creation procedure is the
// one kinds C and D follow. The window routine carries it from opening
// through input to its outcome and the window's hiding.
#include "game/main/windows/menu_frame.h"

using namespace windows;

namespace {
constexpr u32 kFormatFlagsPool = 0x0202B1A8, kRoutinePool = 0x0202B488, kDefaultTemplatePool = 0x0202B48C,
              kTouchMaskPool = 0x0202B930;
// MenuBObject (436 bytes).
constexpr u32 kObjSize = 436, kEntries = 408, kState = 412, kFinished = 416, kCancelled = 417, kLastKeys = 420,
              kEndKeys = 424, kDelay = 428, kCountdown = 432;
constexpr u32 kStateStart = 0, kStateRestart = 1, kStateDelay = 2, kStateFirstDraw = 3, kStateInput = 4,
              kStateHighlight = 5, kStateClosing = 6, kStateClosed = 7, kStateDone = 8;
constexpr u32 kPassiveFlags = kFlagRefuseConfirm | kFlagNoCursorKeys | kFlagNoPageKeys;

} // namespace

// Whether an entry ends its array: no entry, or an empty text.
FEN_FUNC(MenuItemIsEnd) {
    FEN_CYCLES(5);
    r[0] = (r[0] == 0 || fen::Ld8(r, r[0]) == 0) ? 1 : 0;
    FEN_RETURN_LR();
}

// A menu from 8-byte (text id, value) descriptors: the texts are formatted
// into a new entry array that the menu owns.
FEN_FUNC(MenuBCreate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    for (r[8] = 0; fen::Ld16(r, r[7] + r[8] * kDescSize) != 0; r[8]++) FEN_CYCLES(4);
    r[0] = r[8] * kEntrySizeItem + kEntrySizeItem;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    r[9] = r[0];
    r[10] = r[0];
    for (; fen::Ld16(r, r[7]) != 0; r[7] += kDescSize, r[10] += kEntrySizeItem) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, 0);
        r[0] = r[10];
        r[1] = kItemTextSize;
        r[2] = fen::Ld16(r, r[7]);
        r[3] = fen::Ld32(r, kFormatFlagsPool);
        FEN_CALL(TextFormatById);
        fen::St32(r, r[10] + kEntryValue, fen::Ld32(r, r[7] + kDescValue));
    }
    FEN_CYCLES(8);
    fen::St8(r, r[10] + kEntryText, 0);
    fen::St32(r, r[10] + kEntryValue, fen::Ld32(r, r[7] + kDescValue));
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[9];
    FEN_CALL(MenuBCreateOwned);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR10);
}

// A menu from a copy of the caller's entry array.
FEN_FUNC(MenuBCreateEx) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    for (r[8] = 0;; r[8]++) {
        FEN_CYCLES(4);
        r[0] = r[7] + r[8] * kEntrySizeItem;
        FEN_CALL_NTH(MenuItemIsEnd, 1);
        if (r[0] != 0) break;
    }
    r[0] = r[8] * kEntrySizeItem + kEntrySizeItem;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(6);
    r[9] = r[0];
    // The entries and the terminating one, whole.
    for (u32 i = 0; i < (r[8] + 1) * kEntrySizeItem; i += 4) fen::St32(r, r[9] + i, fen::Ld32(r, r[7] + i));
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[9];
    FEN_CALL(MenuBCreateOwned);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR10);
}

// The creation procedure: template, automatic size and anchoring, the
// parameter copy, the window and the list, the cursor on the last row whose
// value is the initial one.
FEN_FUNC(MenuBCreateOwned) {
    constexpr u32 kCount = 8, kRows = 12, kTemplate = 16, kRect = 32, kFrame = 48;
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[10] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St32(r, r[fen::SP] + kRows, fen::InArg(r, f, 0));
    r[0] = kObjSize;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    r[4] = r[0];
    r[8] = (r[5] & kFlagInitial) ? fen::Ld32(r, r[6] + kParInitial) : 0;
    WINDOWS_MENU_TEMPLATE(kTemplate, kDefaultTemplatePool, kRoutinePool)
    r[5] |= kFlagPaged;
    fen::St32(r, r[fen::SP] + kTemplate + kTplObject, r[4]);
    if (fen::Ld8(r, r[fen::SP] + kTemplate + kTplWidth) == 0) {
        r[11] = 0;
        for (r[9] = r[7];; r[9] += kEntrySizeItem) {
            FEN_CYCLES(5);
            r[0] = r[9];
            FEN_CALL_NTH(MenuItemIsEnd, 1);
            if (r[0] != 0) break;
            r[0] = r[9];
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
    r[9] = 0;  // initial row
    r[11] = 0; // count
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[7] + r[11] * kEntrySizeItem;
        FEN_CALL_NTH(MenuItemIsEnd, 2);
        if (r[0] != 0) break;
        if (fen::Ld32(r, r[7] + r[11] * kEntrySizeItem + kEntryValue) == r[8]) r[9] = r[11];
        r[11]++;
    }
    FEN_CYCLES(10);
    fen::St32(r, r[fen::SP] + kCount, r[11]);
    if (static_cast<s32>(fen::Ld32(r, r[fen::SP] + kRows)) <= 0) fen::St32(r, r[fen::SP] + kRows, r[11]);
    WINDOWS_MENU_HEIGHT_AND_ANCHOR(kTemplate, kCount, kRows)
    fen::St32(r, r[4] + kObjRoutine, fen::Ld32(r, kRoutinePool));
    fen::St32(r, r[4] + kObjFlags, r[5]);
    if (r[6] != 0)
        for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, r[4] + kObjParams + i, fen::Ld32(r, r[6] + i));
    fen::St32(r, r[4] + kObjParInitial, r[9]);
    fen::St32(r, r[4] + kEntries, r[7]);
    fen::St32(r, r[4] + kState, kStateStart);
    fen::St8(r, r[4] + kFinished, 0);
    fen::St8(r, r[4] + kCancelled, 0);
    fen::St32(r, r[4] + kLastKeys, 0);
    fen::St32(r, r[4] + kDelay, 0);
    fen::St32(r, r[4] + kCountdown, 0);
    fen::St8(r, r[fen::SP] + kTemplate + kTplLayer, 0);
    WINDOWS_MENU_OPEN(kTemplate, kRect, kCount, kRows, kFrame, kR4ToR11, r[0] = r[7]; FEN_CALL_NTH(MemFree, 1))
}

// Restarts the menu from its delay.
FEN_FUNC(MenuBReset){WINDOWS_MENU_RESET(kState, kStateRestart, kFinished, kCancelled, )}

// Frees the entries and the object, then closes the window.
FEN_FUNC(MenuBClose){WINDOWS_MENU_CLOSE(kEntries)}

// Open until it ended in state 7 or 8.
FEN_FUNC(MenuBIsOpen){WINDOWS_MENU_IS_OPEN(kState, kStateClosed, kStateDone)}

// Still choosing until the finished byte is set.
FEN_FUNC(MenuBResult){WINDOWS_MENU_BYTE_CLEAR(kFinished)}

FEN_FUNC(MenuBCursor){WINDOWS_MENU_LIST_GET(MenuCursorGet)}

FEN_FUNC(MenuBPage){WINDOWS_MENU_WORD_GET(kObjList + kListPage)}

FEN_FUNC(MenuBLastKeys){WINDOWS_MENU_WORD_GET(kLastKeys)}

FEN_FUNC(MenuBRowsPerPage){WINDOWS_MENU_WORD_GET(kObjList + kListRowsPerPage)}

// The chosen value: 0 before the end, the terminator's value after a cancel.
FEN_FUNC(MenuBSelectedItem) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kFinished) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (fen::Ld8(r, r[4] + kCancelled) != 0) {
        r[0] = fen::Ld32(r, r[4] + kObjList + kListItemCount);
    } else {
        r[0] = r[4] + kObjList;
        FEN_CALL(MenuSelectedIndexGet);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kEntries) + r[0] * kEntrySizeItem + kEntryValue);
    FEN_POP_RETURN(kR4);
}

// Finishes the menu with the row under the cursor, as a confirm would.
FEN_FUNC(MenuBChooseCurrent) {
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
    fen::St32(r, r[4] + kLastKeys, 1);
    r[0] = r[5];
    r[1] = kStatusChosen;
    FEN_CALL(WindowSlotWordSet);
    fen::St32(r, r[4] + kState, kStateClosing);
    FEN_POP_RETURN(kR4ToR5);
}

// A passive menu refuses confirms, cursor and page keys and plays no sounds.
FEN_FUNC(MenuBSetPassive) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[1];
    FEN_CALL(SlotObjectById);
    r[4] = r[0] + kObjList;
    r[0] = r[4];
    r[1] = kPassiveFlags;
    if (r[5] != 0) {
        FEN_CALL_NTH(MenuListFlagsSet, 1);
        r[0] = r[4];
        r[1] = kFlagSounds;
        FEN_CALL_NTH(MenuListFlagsClear, 1);
    } else {
        FEN_CALL_NTH(MenuListFlagsClear, 2);
        r[0] = r[4];
        r[1] = kFlagSounds;
        FEN_CALL_NTH(MenuListFlagsSet, 2);
    }
    FEN_POP_RETURN(kR4ToR5);
}

// The window routine: opening, start delay, first draw, input, highlight,
// closing.
FEN_FUNC(MenuBUpdate) {
    constexpr u32 kKeys = 8, kSnapshot = 12, kFrame = 48;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = r[5] + kObjList;
    r[7] = fen::LdS8(r, r[4] + kSlotId);
    r[0] = fen::Ld32(r, r[5] + kState);
    if (r[0] > kStateClosing) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR8);
    }
    switch (r[0]) {
        WINDOWS_MENU_DELAY_STATES(MenuBDraw)
    case kStateInput:
        WINDOWS_MENU_INPUT_FRAME(kTouchMaskPool, MenuBDraw, kKeys, kSnapshot)
        fen::St32(r, r[5] + kLastKeys, fen::Ld32(r, r[fen::SP] + kKeys));
        WINDOWS_MENU_CHOICE_KEYS
        break;
    case kStateHighlight:
        r[0] = r[6];
        FEN_CALL(MenuListHighlightStep);
        if (r[0] != 0) break;
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[5] + kCancelled) == 0 && (fen::Ld32(r, r[5] + kObjFlags) & kFlagStayOnChoice)) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuBDraw, 4);
            fen::St32(r, r[5] + kState, kStateDone);
            break;
        }
        fen::St32(r, r[5] + kState, kStateClosing);
        [[fallthrough]];
        WINDOWS_MENU_HIDE_STATE(kState, kCancelled, kStateClosing, kStateClosed)
    default: FEN_BAD_JUMP(r[0]);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// Draws the current page's rows, dimmed where their attribute byte says,
// then the list furniture.
FEN_FUNC(MenuBDraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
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
    FEN_CYCLES(6);
    r[9] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagAttributes) ? fen::Ld32(r, r[5] + kObjAttributes) + r[7] : 0;
    r[10] = fen::Ld32(r, r[5] + kEntries) + r[7] * kEntrySizeItem;
    r[0] = r[11];
    FEN_CALL(WindowClearContent);
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[8]); r[7]++) {
        FEN_CYCLES(8);
        u32 style = kRowStyle;
        if (r[9] != 0) {
            if (fen::Ld8(r, r[9]) & 2) style = kRowStyleDimmed;
            r[9]++;
        }
        fen::OutArg(r, 0, style);
        r[0] = r[6];
        r[1] = r[7];
        FEN_CALL(MenuListRowY);
        r[2] = r[0];
        r[0] = r[11];
        r[1] = kRowTextX;
        r[3] = r[10];
        FEN_CALL(TextDrawStringB);
        r[10] += kEntrySizeItem;
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = r[11];
    FEN_CALL(MenuListDrawFurniture);
    r[0] = r[11];
    FEN_CALL(WindowRewind);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}
