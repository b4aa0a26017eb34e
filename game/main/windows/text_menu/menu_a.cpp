// Menu kind A: every row of a short list of texts at once, from text ids or
// strings, chosen by keys or touch; its rows can be replaced while it is
// open. The host's main-menu hook wraps the text-id opener.
#include "game/main/windows/menu_frame.h"

using namespace windows;

namespace {
constexpr u32 kRoutinePool = 0x0202A94C, kDefaultTemplatePool = 0x0202A950, kTouchMaskPool = 0x0202AF74;
// MenuAObject (436 bytes).
constexpr u32 kObjSize = 436, kEntries = 408, kState = 412, kFinished = 416, kCancelled = 417, kEndKeys = 420,
              kDelay = 424, kCountdown = 428, kStayAfterCancel = 432;
constexpr u32 kStateStart = 0, kStateRestart = 1, kStateDelay = 2, kStateFirstDraw = 3, kStateInput = 4,
              kStateHighlight = 5, kStateDecide = 6, kStateClosing = 7, kStateClosed = 8, kStateDone = 9;

} // namespace

// Counts 8-byte descriptors up to the one whose first field is 0 (a halfword
// text id or a string address), allocates the entry array with room for the
// terminator, fills each entry with `copy` and finishes with the terminator.
#define WINDOWS_BUILD_ENTRIES(load, copy)                                        \
    for (r[8] = 0; load(r, r[7] + r[8] * kDescSize) != 0; r[8]++) FEN_CYCLES(4); \
    r[0] = r[8] * kEntrySizeItem + kEntrySizeItem;                               \
    r[1] = 8;                                                                    \
    FEN_CALL(MemAlloc);                                                          \
    r[9] = r[0];                                                                 \
    r[10] = r[0];                                                                \
    for (; load(r, r[7]) != 0; r[7] += kDescSize, r[10] += kEntrySizeItem) {     \
        FEN_CYCLES(6);                                                           \
        r[0] = r[10];                                                            \
        r[1] = load(r, r[7]);                                                    \
        FEN_CALL(copy);                                                          \
        fen::St32(r, r[10] + kEntryValue, fen::Ld32(r, r[7] + kDescValue));      \
    }                                                                            \
    FEN_CYCLES(4);                                                               \
    fen::St8(r, r[10] + kEntryText, 0);                                          \
    fen::St32(r, r[10] + kEntryValue, fen::Ld32(r, r[7] + kDescValue))

// Opens a menu from (text id, value) descriptors; the hook at this address
// runs it after adding its own row to some of the game's lists.
FEN_FUNC_UNREGISTERED(MenuAOpenTextIds) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    WINDOWS_BUILD_ENTRIES(fen::Ld16, TextCopyByIdVeneer);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[9];
    FEN_CALL(MenuACreate);
    FEN_POP_RETURN(kR4ToR10);
}

// Opens a menu from (string, value) descriptors.
FEN_FUNC(MenuAOpenStrings) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    WINDOWS_BUILD_ENTRIES(fen::Ld32, StrCopy);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[9];
    FEN_CALL(MenuACreate);
    FEN_POP_RETURN(kR4ToR10);
}

// The same, with the window left on screen after a cancel.
FEN_FUNC(MenuAOpenStringsKeep) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(MenuAOpenStrings);
    r[4] = r[0];
    if (r[4] != kNoSlot) {
        FEN_CALL(SlotObjectById);
        fen::St8(r, r[0] + kStayAfterCancel, 1);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Creates a kind-A menu over an entry array it takes over.
FEN_FUNC(MenuACreate) {
    constexpr u32 kCount = 8, kTemplate = 16, kRect = 32, kFrame = 48;
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[10] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = kObjSize;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    r[4] = r[0];
    r[8] = (r[5] & kFlagInitial) ? fen::Ld32(r, r[6] + kParInitial) : 0;
    r[9] = 0; // initial row
    WINDOWS_MENU_TEMPLATE(kTemplate, kDefaultTemplatePool, kRoutinePool)
    fen::St32(r, r[fen::SP] + kTemplate + kTplObject, r[4]);
    if (fen::Ld8(r, r[fen::SP] + kTemplate + kTplWidth) == 0) {
        r[11] = 0;
        for (r[10] = r[7];; r[10] += kEntrySizeItem) {
            FEN_CYCLES(5);
            r[0] = r[10];
            FEN_CALL_NTH(MenuItemIsEnd, 1);
            if (r[0] != 0) break;
            r[0] = r[10];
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
    for (r[11] = 0;; r[11]++) {
        FEN_CYCLES(6);
        r[0] = r[7] + r[11] * kEntrySizeItem;
        FEN_CALL_NTH(MenuItemIsEnd, 2);
        if (r[0] != 0) break;
        if ((r[5] & kFlagInitial) && fen::Ld32(r, r[7] + r[11] * kEntrySizeItem + kEntryValue) == r[8]) r[9] = r[11];
    }
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + kCount, r[11]);
    if (fen::Ld8(r, r[fen::SP] + kTemplate + kTplHeight) == 0) {
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[fen::SP] + kCount;
        r[3] = r[fen::SP] + kCount;
        FEN_CALL(MenuListHeightTiles);
        fen::St8(r, r[fen::SP] + kTemplate + kTplHeight, r[0]);
    }
    FEN_CYCLES(14);
    if (r[5] & kFlagRightEdge)
        fen::St8(r, r[fen::SP] + kTemplate + kTplX,
                 fen::Ld8(r, r[fen::SP] + kTemplate + kTplX) - fen::Ld8(r, r[fen::SP] + kTemplate + kTplWidth));
    if (r[5] & kFlagBottomEdge)
        fen::St8(r, r[fen::SP] + kTemplate + kTplY,
                 fen::Ld8(r, r[fen::SP] + kTemplate + kTplY) - fen::Ld8(r, r[fen::SP] + kTemplate + kTplHeight));
    fen::St32(r, r[4] + kObjRoutine, fen::Ld32(r, kRoutinePool));
    fen::St32(r, r[4] + kObjFlags, r[5]);
    if (r[6] != 0)
        for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, r[4] + kObjParams + i, fen::Ld32(r, r[6] + i));
    fen::St32(r, r[4] + kObjParInitial, r[9]);
    fen::St32(r, r[4] + kEntries, r[7]);
    fen::St32(r, r[4] + kState, kStateStart);
    fen::St8(r, r[4] + kFinished, 0);
    fen::St8(r, r[4] + kCancelled, 0);
    fen::St32(r, r[4] + kEndKeys, 0);
    fen::St32(r, r[4] + kDelay, 0);
    fen::St32(r, r[4] + kCountdown, 0);
    fen::St8(r, r[4] + kStayAfterCancel, 0);
    fen::St8(r, r[fen::SP] + kTemplate + kTplLayer, 0);
    r[0] = r[fen::SP] + kTemplate;
    r[1] = kMenuDepth;
    FEN_CALL(WindowCreate);
    r[10] = r[0];
    if (r[10] == kNoFreeSlot) {
        // No window: the menu gives back what it took.
        r[0] = r[7];
        FEN_CALL_NTH(MemFree, 1);
        r[0] = r[4];
        FEN_CALL_NTH(MemFree, 2);
        r[0] = r[10];
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR11);
    }
    r[1] = r[fen::SP] + kRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + kCount));
    fen::OutArg(r, 1, fen::Ld32(r, r[fen::SP] + kCount));
    r[0] = r[4] + kObjList;
    r[1] = r[5];
    r[2] = r[4] + kObjParams;
    r[3] = r[fen::SP] + kRect;
    FEN_CALL(MenuListInit);
    r[0] = r[10];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// Restarts the menu from its start delay.
FEN_FUNC(MenuAReset){
    WINDOWS_MENU_RESET(kState, kStateRestart, kFinished, kCancelled, fen::St32(r, r[0] + kEndKeys, 0))}

// Replaces the rows of an open menu with strings and restarts it at its
// first draw; the window keeps its size.
FEN_FUNC(MenuASetItems) {
    constexpr u32 kCount = 8, kRect = 12, kFrame = 32;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[6] = r[0];
    r[7] = r[1];
    FEN_CALL(WindowSlotAddress);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    for (r[8] = 0; fen::Ld32(r, r[7] + r[8] * kDescSize) != 0; r[8]++) FEN_CYCLES(4);
    if (fen::Ld32(r, r[5] + kEntries) != 0) {
        r[0] = fen::Ld32(r, r[5] + kEntries);
        FEN_CALL(MemFree);
    }
    FEN_CYCLES(4);
    r[0] = r[8] * kEntrySizeItem + kEntrySizeItem;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    r[9] = r[0];
    r[10] = r[0];
    for (; fen::Ld32(r, r[7]) != 0; r[7] += kDescSize, r[10] += kEntrySizeItem) {
        FEN_CYCLES(6);
        r[0] = r[10];
        r[1] = fen::Ld32(r, r[7]);
        FEN_CALL(StrCopy);
        fen::St32(r, r[10] + kEntryValue, fen::Ld32(r, r[7] + kDescValue));
    }
    FEN_CYCLES(4);
    fen::St8(r, r[10] + kEntryText, 0);
    fen::St32(r, r[10] + kEntryValue, fen::Ld32(r, r[7] + kDescValue));
    for (r[11] = 0;; r[11]++) {
        FEN_CYCLES(5);
        r[0] = r[9] + r[11] * kEntrySizeItem;
        FEN_CALL(MenuItemIsEnd);
        if (r[0] != 0) break;
    }
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kCount, r[11]);
    fen::St32(r, r[5] + kEntries, r[9]);
    r[0] = fen::Ld8(r, r[4] + kSlotLayer);
    FEN_CALL(WindowRedrawBitSet);
    r[0] = r[6];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kState, kStateFirstDraw);
    fen::St8(r, r[5] + kFinished, 0);
    fen::St8(r, r[5] + kCancelled, 0);
    fen::St32(r, r[5] + kEndKeys, 0);
    r[0] = r[6];
    r[1] = r[fen::SP] + kRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[11]);
    fen::OutArg(r, 1, r[11]);
    r[0] = r[5] + kObjList;
    r[1] = fen::Ld32(r, r[5] + kObjFlags);
    r[2] = r[5] + kObjParams;
    r[3] = r[fen::SP] + kRect;
    FEN_CALL(MenuListInit);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// Hides the window at the next update; the outcome stays as it is.
FEN_FUNC(MenuAStartClose) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    fen::St32(r, r[0] + kState, kStateClosing);
    FEN_POP_RETURN(0);
}

// Frees the entries and the object, then closes the window.
FEN_FUNC(MenuAClose){WINDOWS_MENU_CLOSE(kEntries)}

// Cancels from outside while the menu waits for input or has just ended.
FEN_FUNC(MenuACancel){WINDOWS_MENU_CANCEL(kState,
                                          r[1] == kStateInput || r[1] == kStateHighlight || r[1] == kStateDone,
                                          kFinished, kCancelled, kEndKeys, kStateClosing)}

// Open until it ended in state 8 or 9.
FEN_FUNC(MenuAIsOpen){WINDOWS_MENU_IS_OPEN(kState, kStateClosed, kStateDone)}

// Still choosing until the finished byte is set.
FEN_FUNC(MenuAResult){WINDOWS_MENU_BYTE_CLEAR(kFinished)}

FEN_FUNC(MenuACursor){WINDOWS_MENU_LIST_GET(MenuCursorGet)}

FEN_FUNC(MenuASetIndex){WINDOWS_MENU_LIST_SET(MenuListSetIndex)}

// The chosen value: 0 before the end, the terminator's value after a cancel.
FEN_FUNC(MenuASelectedItem) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kFinished) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4] + kObjList;
    if (fen::Ld8(r, r[4] + kCancelled) != 0)
        FEN_CALL(MenuListCountGet);
    else
        FEN_CALL(MenuSelectedIndexGet);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kEntries) + r[0] * kEntrySizeItem + kEntryValue);
    FEN_POP_RETURN(kR4);
}

// The window routine: opening, start delay, first draw, input, highlight,
// the decision to hide or stay, and the hiding.
FEN_FUNC(MenuAUpdate) {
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
        WINDOWS_MENU_DELAY_STATES(MenuADrawItems)
    case kStateInput:
        WINDOWS_MENU_INPUT_FRAME(kTouchMaskPool, MenuADrawItems, kKeys, kSnapshot)
        WINDOWS_MENU_CHOICE_KEYS
        break;
    case kStateHighlight:
        r[0] = r[6];
        FEN_CALL(MenuListHighlightStep);
        if (r[0] != 0) break;
        [[fallthrough]];
    case kStateDecide:
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[5] + kCancelled) == 0) {
            if (fen::Ld32(r, r[5] + kObjFlags) & kFlagStayOnChoice) {
                r[0] = r[4];
                FEN_CALL_NTH(MenuADrawItems, 4);
                fen::St32(r, r[5] + kState, kStateDone);
                break;
            }
        } else if (fen::Ld8(r, r[5] + kStayAfterCancel) != 0) {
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

// Draws every entry from the top, dimmed where its attribute byte says, then
// the list furniture.
FEN_FUNC(MenuADrawItems) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = r[5] + kObjList;
    r[10] = fen::LdS8(r, r[4] + kSlotId);
    r[8] = fen::Ld32(r, r[5] + kEntries);
    r[9] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagAttributes) ? fen::Ld32(r, r[5] + kObjAttributes) : 0;
    r[0] = r[10];
    FEN_CALL(WindowClearContent);
    for (r[7] = 0;; r[7]++, r[8] += kEntrySizeItem) {
        FEN_CYCLES(8);
        r[0] = r[8];
        FEN_CALL(MenuItemIsEnd);
        if (r[0] != 0) break;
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
        r[0] = r[10];
        r[1] = kRowTextX;
        r[3] = r[8];
        FEN_CALL(TextDrawStringB);
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = r[10];
    FEN_CALL(MenuListDrawFurniture);
    r[0] = r[10];
    FEN_CALL(WindowRewind);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR10);
}

#undef WINDOWS_BUILD_ENTRIES
