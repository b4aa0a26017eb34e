// Menu kind D: rows from the caller's item routine with a marked-row box,
// and caller routines that see each frame's input, may refuse a cancel, may
// draw in place of the list furniture and learn the selected index; the
// item count can change and the list can be rebuilt while the window stays.
#include "game/main/windows/menu_frame.h"

using namespace windows;

namespace {
constexpr u32 kExtraFlagsPool = 0x0202C5D4, kRoutinePool = 0x0202C5D8, kDefaultTemplatePool = 0x0202C5DC,
              kTouchMaskPool = 0x0202CE9C;
// MenuDObject (460 bytes).
constexpr u32 kObjSize = 460, kItemRoutine = 408, kInputRoutine = 412, kCancelRoutine = 416, kFurnitureRoutine = 420,
              kIndexRoutine = 424, kState = 428, kFinished = 432, kCancelled = 433, kTouchSelectsFirst = 434,
              kDrawWordA = 436, kDrawWordB = 440, kTextX = 444, kRightEdge = 448, kRedrawRequest = 452, kYEnded = 453,
              kDrawSoon = 454, kEndedByKey = 455, kStopAtEmpty = 456, kSpare = 457;
constexpr u32 kStateOpening = 0, kStateRestart = 1, kStateFirstDraw = 2, kStateInput = 3, kStateEnded = 4,
              kStateClosing = 5, kStateClosed = 6, kStateStays = 7, kStateY = 8, kStateX = 9, kStateSelect = 10;
constexpr u32 kTextXStart = 13;
constexpr u32 kTouchAsL = kInL | kInLHeld; // a touched row handed to the input routine
constexpr u32 kMarkHeight = 12, kMarkColour = 36, kMarkInset = 4;
} // namespace

// Creates the menu: kind B's procedure with the item routine measuring the
// rows, the input routine's flag bits, and the kind-D fields.
FEN_FUNC(MenuDCreate) {
    constexpr u32 kCount = 16, kRows = 20, kMark = 24, kTemplate = 28, kRect = 44, kBuffer = 60;
    constexpr u32 kFrame = kBuffer + kRowTextBuffer + 4;
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[10] = r[0];
    r[5] = r[1] | kFlagPaged;
    r[6] = r[2];
    r[7] = r[3];
    r[9] = fen::InArg(r, f, 0);
    if (r[9] != 0) r[5] |= fen::Ld32(r, kExtraFlagsPool);
    fen::St32(r, r[fen::SP] + kCount, fen::InArg(r, f, 1));
    fen::St32(r, r[fen::SP] + kRows, fen::InArg(r, f, 2));
    r[0] = kObjSize;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(10);
    r[4] = r[0];
    WINDOWS_MENU_TEMPLATE(kTemplate, kDefaultTemplatePool, kRoutinePool)
    fen::St32(r, r[fen::SP] + kTemplate + kTplObject, r[4]);
    if (fen::Ld8(r, r[fen::SP] + kTemplate + kTplWidth) == 0) {
        r[11] = 0;
        for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(fen::Ld32(r, r[fen::SP] + kCount)); r[8]++) {
            FEN_CYCLES(6);
            r[0] = r[fen::SP] + kBuffer;
            r[1] = r[8];
            r[2] = r[fen::SP] + kMark;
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
    fen::St8(r, r[4] + kYEnded, 0);
    if (r[6] != 0)
        for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, r[4] + kObjParams + i, fen::Ld32(r, r[6] + i));
    fen::St32(r, r[4] + kObjSelectRoutine, 0);
    fen::St32(r, r[4] + kItemRoutine, r[7]);
    fen::St32(r, r[4] + kInputRoutine, r[9]);
    fen::St32(r, r[4] + kIndexRoutine, 0);
    fen::St32(r, r[4] + kState, kStateOpening);
    fen::St8(r, r[4] + kFinished, 0);
    fen::St8(r, r[4] + kCancelled, 0);
    fen::St8(r, r[4] + kTouchSelectsFirst, 0);
    fen::St32(r, r[4] + kDrawWordA, 0);
    fen::St32(r, r[4] + kDrawWordB, 0);
    fen::St32(r, r[4] + kTextX, kTextXStart);
    fen::St8(r, r[4] + kDrawSoon, 0);
    fen::St32(r, r[4] + kRightEdge, fen::Ld8(r, r[fen::SP] + kTemplate + kTplWidth) * 8 - 1);
    fen::St8(r, r[4] + kRedrawRequest, 0);
    fen::St8(r, r[4] + kStopAtEmpty, 0);
    fen::St8(r, r[4] + kSpare, 0);
    fen::St32(r, r[4] + kFurnitureRoutine, 0);
    fen::St32(r, r[4] + kCancelRoutine, 0);
    WINDOWS_MENU_OPEN(kTemplate, kRect, kCount, kRows, kFrame, kR4ToR11, )
}

FEN_FUNC(MenuDSetTextX){WINDOWS_MENU_WORD_SET(kTextX)}

// The marked-row box's right end, at most the window's last pixel column.
FEN_FUNC(MenuDSetRightEdge) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(WindowSlotAddress);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kSlotObject);
    r[2] = fen::Ld8(r, r[0] + kSlotWidth) * 8 - 1;
    fen::St32(r, r[1] + kRightEdge, static_cast<s32>(r[4]) > static_cast<s32>(r[2]) ? r[2] : r[4]);
    FEN_POP_RETURN(kR4);
}

// Restarts the window routine at its restart state.
FEN_FUNC(MenuDReset){WINDOWS_MENU_RESET(kState, kStateRestart, kFinished, kCancelled, )}

// Rebuilds the list with a new count and rows per page; without keep the
// selected item becomes the initial index.
FEN_FUNC(MenuDRelist) {
    constexpr u32 kRect = 8, kFrame = 24;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(6);
    r[4] = r[0];
    fen::St32(r, r[4] + kState, kStateRestart);
    fen::St8(r, r[4] + kFinished, 0);
    fen::St8(r, r[4] + kCancelled, 0);
    if (r[8] == 0) {
        r[0] = r[4] + kObjList;
        FEN_CALL(MenuSelectedIndexGet);
        fen::St32(r, r[4] + kObjParInitial, r[0]);
    }
    r[0] = r[5];
    r[1] = r[fen::SP] + kRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[6]);
    fen::OutArg(r, 1, r[7]);
    r[0] = r[4] + kObjList;
    r[1] = fen::Ld32(r, r[4] + kObjFlags);
    r[2] = r[4] + kObjParams;
    r[3] = r[fen::SP] + kRect;
    FEN_CALL(MenuListInit);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR8);
}

FEN_FUNC(MenuDSetCount){WINDOWS_MENU_LIST_SET(MenuListSetCount)}

// The two extra printer words of the row texts.
FEN_FUNC(MenuDSetDrawArgs) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    FEN_CALL(SlotObjectById);
    fen::St32(r, r[0] + kDrawWordA, r[4]);
    fen::St32(r, r[0] + kDrawWordB, r[5]);
    FEN_POP_RETURN(kR4ToR5);
}

// Frees the object (the item routine's data is the caller's) and closes.
FEN_FUNC(MenuDClose){WINDOWS_MENU_CLOSE_OBJECT}

FEN_FUNC(MenuDIsOpen){WINDOWS_MENU_IS_OPEN(kState, kStateClosed, kStateStays)}

FEN_FUNC(MenuDSelectedIndex){WINDOWS_MENU_LIST_GET(MenuSelectedIndexGet)}

// The chosen item, or -1 before the end and after a cancel.
FEN_FUNC(MenuDSelectedItem){WINDOWS_MENU_CHOSEN_INDEX(kFinished, kCancelled)}

FEN_FUNC(MenuDSetStopAtEmpty){WINDOWS_MENU_BYTE_SET(kStopAtEmpty)}

FEN_FUNC(MenuDSetCancelRoutine){WINDOWS_MENU_WORD_SET(kCancelRoutine)}

FEN_FUNC(MenuDSetFurnitureRoutine){WINDOWS_MENU_WORD_SET(kFurnitureRoutine)}

FEN_FUNC(MenuDSetIndexRoutine){WINDOWS_MENU_WORD_SET(kIndexRoutine)}

// Redraws and goes back to input while the menu waits for input.
FEN_FUNC(MenuDRedraw) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kState) == kStateInput) {
        fen::St32(r, r[0] + kState, kStateFirstDraw);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(0);
}

// Ends the list: finished, the slot's status word and the next state.
#define WINDOWS_D_END(cancel, next)                                                \
    fen::St8(r, r[5] + kFinished, 1);                                              \
    fen::St8(r, r[5] + kCancelled, (cancel));                                      \
    fen::St32(r, r[4] + kSlotStatus, (cancel) ? kStatusCancelled : kStatusChosen); \
    fen::St32(r, r[5] + kState, (next))

// The window routine.
FEN_FUNC(MenuDUpdate) {
    constexpr u32 kBits = 8, kSnapshot = 12, kHidden = 48, kFromKeys = 52, kFrame = 56;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = r[5] + kObjList;
    r[7] = fen::LdS8(r, r[4] + kSlotId);
    r[0] = r[7];
    FEN_CALL(WindowSlotByteGet);
    fen::St32(r, r[fen::SP] + kHidden, r[0] == kSlotStateHidden ? 1 : 0);
    r[0] = fen::Ld32(r, r[5] + kState);
    switch (r[0] > kStateSelect ? kStateClosed : r[0]) {
    case kStateOpening:
        r[0] = r[7];
        FEN_CALL(WindowOpenVeneer);
        if (r[0] == 0) break;
        fen::St32(r, r[5] + kState, kStateFirstDraw);
        goto firstDraw;
    case kStateRestart:
        if (fen::Ld8(r, r[5] + kDrawSoon) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuDDrawItems, 1);
        }
        r[0] = fen::Ld8(r, r[4] + kSlotLayer);
        FEN_CALL(WindowRedrawBitSet);
        r[0] = r[7];
        FEN_CALL(WindowRewind);
        fen::St32(r, r[5] + kState, kStateFirstDraw);
        break;
    case kStateFirstDraw:
    firstDraw:
        r[0] = r[4];
        FEN_CALL_NTH(MenuDDrawItems, 2);
        FEN_CYCLES(8);
        r[0] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagDisplayOnly) ? 1 : 0;
        fen::St32(r, r[5] + kState, r[0] ? kStateStays : kStateInput);
        fen::St8(r, r[5] + kFinished, r[0]);
        fen::St8(r, r[5] + kCancelled, 0);
        fen::St32(r, r[4] + kSlotStatus, r[0] ? kStatusChosen : kStatusChoosing);
        break;
    case kStateInput:
        FEN_CYCLES(6);
        r[0] = r[6];
        r[1] = r[fen::SP] + kBits;
        r[2] = r[fen::SP] + kSnapshot;
        r[3] = 1;
        FEN_CALL(MenuListInput);
        r[8] = r[0];
        fen::St32(r, r[fen::SP] + kFromKeys, fen::Ld32(r, r[fen::SP] + kBits) != 0 ? 1 : 0);
        if (fen::Ld32(r, r[fen::SP] + kBits) == 0 && (fen::Ld32(r, r[5] + kObjFlags) & kFlagConfirm)) {
            FEN_CYCLES(8);
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, 0);
            r[0] = r[6];
            r[1] = r[fen::SP] + kSnapshot;
            r[2] = fen::Ld32(r, kTouchMaskPool);
            r[3] = 0;
            FEN_CALL(MenuListTouchRow);
            r[9] = r[0];
            if (static_cast<s32>(r[9]) >= 0) {
                r[0] = r[6];
                FEN_CALL_NTH(MenuSelectedIndexGet, 1);
                if (fen::Ld8(r, r[5] + kTouchSelectsFirst) != 0 && r[9] != r[0]) {
                    r[0] = r[6];
                    r[1] = kSoundCursor;
                    FEN_CALL_NTH(MenuListSound, 1);
                } else if (fen::Ld32(r, r[5] + kInputRoutine) != 0) {
                    fen::St32(r, r[fen::SP] + kBits, fen::Ld32(r, r[fen::SP] + kBits) | kTouchAsL);
                } else {
                    // The touched row's box, from the row's top to 2 pixels above the next.
                    FEN_CYCLES(12);
                    fen::St32(r, r[fen::SP] + kBits, fen::Ld32(r, r[fen::SP] + kBits) | kInA);
                    fen::St32(r, r[6] + kListHighlightCountdown, kHighlightFrames);
                    fen::St32(r, r[6] + kListHighlightItem, 0xFFFFFFFF);
                    fen::St32(r, r[6] + kListHighlightControls, 0);
                    r[0] = r[6];
                    FEN_CALL(MenuListPageFirstIndex);
                    r[8] = r[9] - r[0]; // the row; the redraw below is asked for anyway
                    r[0] = r[6];
                    r[1] = r[8];
                    FEN_CALL_NTH(MenuListRowY, 1);
                    fen::St32(r, r[6] + kListBoxTop, r[0]);
                    r[0] = r[6];
                    r[1] = r[8] + 1;
                    FEN_CALL_NTH(MenuListRowY, 2);
                    fen::St32(r, r[6] + kListBoxBottom, r[0] - 2);
                    fen::St32(r, r[6] + kListBoxLeft, 0);
                    fen::St32(r, r[6] + kListBoxRight,
                              fen::Ld32(r, r[6] + kListRight) - fen::Ld32(r, r[6] + kListLeft));
                }
                r[0] = r[6];
                r[1] = r[9];
                FEN_CALL(MenuListSetIndex);
                r[8] = 1;
            }
        }
        if (fen::Ld32(r, r[fen::SP] + kBits) == 0) {
            r[0] = r[6];
            r[1] = r[fen::SP] + kBits;
            r[2] = r[fen::SP] + kSnapshot;
            FEN_CALL(MenuListTouchFooter);
            r[8] |= r[0];
        }
        r[0] = r[6];
        FEN_CALL_NTH(MenuSelectedIndexGet, 2);
        r[2] = r[0];
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[fen::SP] + kBits);
        r[3] = 0;
        FEN_CALL(MenuListXyCallbacks);
        r[8] |= r[0];
        if (r[8] != 0 || fen::Ld8(r, r[5] + kRedrawRequest) != 0) {
            fen::St8(r, r[5] + kRedrawRequest, 0);
            r[0] = r[4];
            FEN_CALL_NTH(MenuDDrawItems, 3);
        }
        FEN_CYCLES(6);
        r[8] = fen::Ld32(r, r[fen::SP] + kBits);
        r[9] = fen::Ld32(r, r[5] + kObjFlags);
        if (r[8] & kInA) {
            r[0] = r[6];
            if (fen::Ld32(r, r[fen::SP] + kFromKeys) != 0)
                FEN_CALL(MenuListItemSelectable);
            else
                FEN_CALL(MenuListCanConfirm);
            if (r[0] != 0) {
                if (!(r[9] & kFlagSilentChoice)) {
                    r[0] = r[6];
                    r[1] = kSoundConfirm;
                    FEN_CALL_NTH(MenuListSound, 2);
                }
                WINDOWS_D_END(0, kStateEnded);
            } else {
                r[0] = r[6];
                r[1] = kSoundRefused;
                FEN_CALL_NTH(MenuListSound, 3);
            }
        } else if (r[8] & kInB) {
            r[0] = r[6];
            r[1] = kSoundCancel;
            FEN_CALL_NTH(MenuListSound, 4);
            if (fen::Ld32(r, r[5] + kCancelRoutine) != 0) {
                r[0] = r[7];
                FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kCancelRoutine), 1);
                // A refused cancel leaves everything, the cursor request too.
                if (r[0] != 0) break;
            }
            WINDOWS_D_END(1, kStateEnded);
        } else if ((r[8] & kInY) && (r[9] & kFlagFooterY)) {
            if (fen::Ld32(r, r[5] + kObjYAction) != 0) {
                r[0] = r[6];
                r[1] = kSoundSelect;
                FEN_CALL_NTH(MenuListSound, 5);
            }
            fen::St8(r, r[5] + kEndedByKey, 1);
            WINDOWS_D_END(0, kStateY);
        } else if ((r[8] & kInX) && (r[9] & kFlagFooterX)) {
            r[0] = r[6];
            r[1] = kSoundConfirm;
            FEN_CALL_NTH(MenuListSound, 6);
            fen::St8(r, r[5] + kEndedByKey, 1);
            WINDOWS_D_END(0, kStateX);
        } else if ((r[8] & kInSelect) && fen::Ld32(r, r[5] + kObjSelectRoutine) != 0) {
            r[0] = r[6];
            r[1] = kSoundSelect;
            FEN_CALL_NTH(MenuListSound, 7);
            fen::St8(r, r[5] + kEndedByKey, 1);
            WINDOWS_D_END(0, kStateSelect);
        } else if (fen::Ld32(r, r[5] + kInputRoutine) != 0) {
            r[0] = r[8];
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kInputRoutine), 2);
            if (r[0] != 0) {
                r[0] = r[4];
                FEN_CALL_NTH(MenuDDrawItems, 4);
            }
        }
        r[0] = r[7];
        r[1] = r[6];
        FEN_CALL(WindowCursorFromList);
        break;
    case kStateEnded:
        r[0] = r[6];
        FEN_CALL_NTH(MenuListHighlightStep, 1);
        if (r[0] == 1) break;
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[5] + kCancelled) == 0 && (fen::Ld32(r, r[5] + kObjFlags) & kFlagStayOnChoice)) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuDDrawItems, 5);
            fen::St32(r, r[5] + kState, kStateStays);
            break;
        }
        fen::St32(r, r[5] + kState, kStateClosing);
        [[fallthrough]];
        WINDOWS_MENU_HIDE_STATE(kState, kCancelled, kStateClosing, kStateClosed)
    case kStateClosed:
    case kStateStays: break;
    case kStateY:
    case kStateX:
    case kStateSelect:
        r[0] = r[6];
        FEN_CALL_NTH(MenuListHighlightStep, 2);
        if (r[0] == 1) break;
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[5] + kEndedByKey) != 0) {
            fen::St8(r, r[5] + kEndedByKey, 0);
            fen::St8(r, r[5] + kDrawSoon, 1);
        }
        r[8] = fen::Ld32(r, r[5] + kState);
        r[9] = fen::Ld32(r, r[5] + (r[8] == kStateY   ? kObjYAction
                                    : r[8] == kStateX ? kObjXAction
                                                      : kObjSelectRoutine));
        if (r[8] == kStateY && r[9] == 0) {
            // Y without a routine of its own restarts the list.
            fen::St8(r, r[5] + kYEnded, 1);
            fen::St32(r, r[5] + kState, kStateRestart);
            break;
        }
        if (r[9] == 0) break;
        if (fen::Ld8(r, r[5] + kDrawSoon) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuDDrawItems, 6);
        }
        r[0] = r[8] == kStateSelect ? r[9] : 0;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL_ADDRESS_NTH(r[9], 3);
        break;
    default: FEN_BAD_JUMP(r[0]);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[5] + kDrawSoon, 0);
    if (fen::Ld32(r, r[fen::SP] + kHidden) != 0 && fen::Ld32(r, r[5] + kState) == kStateRestart) {
        r[0] = r[4];
        FEN_CALL_NTH(MenuDDrawItems, 7);
        fen::St8(r, r[5] + kDrawSoon, 1);
    }
    r[0] = fen::Ld32(r, r[5] + kState);
    if (fen::Ld32(r, r[5] + kIndexRoutine) != 0 && r[0] != kStateY && r[0] != kStateX) {
        r[0] = r[6];
        FEN_CALL_NTH(MenuSelectedIndexGet, 3);
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kIndexRoutine), 4);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

#undef WINDOWS_D_END

// Draws the current page's rows from the item routine with their marked-row
// boxes; with stop-at-empty a row without text ends the page there.
FEN_FUNC(MenuDDrawItems) {
    constexpr u32 kMark = 12, kText = 16, kFirst = 20, kBuffer = 24, kFrame = kBuffer + kRowTextBuffer;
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
    fen::St32(r, r[fen::SP] + kFirst, r[7]);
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
        r[2] = r[fen::SP] + kMark;
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kItemRoutine), 1);
        fen::St32(r, r[fen::SP] + kText, r[0]);
        bool dimmed = false;
        if (r[9] != 0) {
            dimmed = (fen::Ld8(r, r[9]) & 2) != 0;
            r[9]++;
        }
        if (r[0] == 0) {
            if (fen::Ld8(r, r[5] + kStopAtEmpty) == 0) continue;
            fen::St32(r, r[6] + kListRowsOnPage, r[10]);
            if (static_cast<s32>(fen::Ld32(r, r[6] + kListCursor)) >= static_cast<s32>(r[10]))
                fen::St32(r, r[6] + kListCursor, r[10] - 1);
            break;
        }
        r[0] = r[6];
        r[1] = r[10];
        FEN_CALL_NTH(MenuListRowY, 1);
        FEN_CYCLES(8);
        r[2] = r[0];
        r[0] = r[11];
        r[1] = fen::Ld32(r, r[5] + kTextX);
        r[3] = fen::Ld32(r, r[fen::SP] + kText);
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
        if (static_cast<s32>(fen::Ld32(r, r[fen::SP] + kMark)) > 0) {
            FEN_CYCLES(10);
            r[0] = r[6];
            r[1] = r[10];
            FEN_CALL_NTH(MenuListRowY, 2);
            r[2] = r[0];
            r[3] = fen::Ld32(r, r[5] + kObjRowHeight);
            fen::OutArg(r, 0,
                        static_cast<s32>(r[3]) > 0 && (fen::Ld32(r, r[5] + kObjFlags) & kFlagRowHeight)
                            ? r[3] - 2
                            : kMarkHeight);
            fen::OutArg(r, 1, kMarkColour);
            r[0] = r[11];
            r[1] = fen::Ld32(r, r[5] + kTextX) - kMarkInset;
            r[3] = fen::Ld32(r, r[5] + kRightEdge) - fen::Ld32(r, r[5] + kTextX);
            FEN_CALL(TextFillRectTransparent);
        }
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[5] + kFurnitureRoutine) != 0) {
        r[0] = r[11];
        r[1] = r[6];
        r[2] = fen::Ld32(r, r[fen::SP] + kFirst);
        r[3] = r[10];
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kFurnitureRoutine), 2);
    } else {
        r[0] = r[6];
        r[1] = r[11];
        FEN_CALL(MenuListDrawFurniture);
    }
    r[0] = r[11];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}

FEN_FUNC(MenuDSetSelectRoutine){WINDOWS_MENU_WORD_SET(kObjSelectRoutine)}

// Shows the footer's A control disabled (enable 0) or normal again.
FEN_FUNC(MenuDAControlEnable) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[1];
    FEN_CALL(SlotObjectById);
    r[4] = r[0];
    r[2] = fen::Ld32(r, r[4] + kObjFlags);
    r[1] = kFlagFooterADisabled;
    r[0] = r[4] + kObjList;
    if (r[5] == 0) {
        if (!(r[2] & kFlagFooterADisabled)) {
            fen::St32(r, r[4] + kObjFlags, r[2] | kFlagFooterADisabled);
            FEN_CALL(MenuListFlagsSet);
        }
    } else if (r[2] & kFlagFooterADisabled) {
        fen::St32(r, r[4] + kObjFlags, r[2] & ~kFlagFooterADisabled);
        FEN_CALL(MenuListFlagsClear);
    }
    FEN_POP_RETURN(kR4ToR5);
}

FEN_FUNC(MenuDSetTouchSelectFirst){WINDOWS_MENU_BYTE_SET(kTouchSelectsFirst)}

// The absolute item under the cursor.
FEN_FUNC(MenuDCursorIndexGet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    FEN_CALL(SlotObjectById);
    r[4] = r[0] + kObjList;
    r[0] = r[4];
    FEN_CALL(MenuCursorGet);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(MenuListPageFirstIndex);
    r[0] += r[5];
    FEN_POP_RETURN(kR4ToR5);
}

FEN_FUNC(MenuDIsInputState) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    r[0] = fen::Ld32(r, r[0] + kState) == kStateInput ? 1 : 0;
    FEN_POP_RETURN(0);
}

// Ends the list as a confirm would, without sound or highlight.
FEN_FUNC(MenuDFinish) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[0];
    FEN_CALL(SlotObjectById);
    r[4] = r[0];
    fen::St8(r, r[4] + kFinished, 1);
    fen::St8(r, r[4] + kCancelled, 0);
    r[0] = r[5];
    r[1] = kStatusChosen;
    FEN_CALL(WindowSlotWordSet);
    fen::St32(r, r[4] + kState, kStateEnded);
    FEN_POP_RETURN(kR4ToR5);
}

// Refuses touch confirms and disables the footer's A control (enable 0), or
// allows them again; either change asks for a redraw.
FEN_FUNC(MenuDConfirmEnable) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[1];
    FEN_CALL(SlotObjectById);
    r[4] = r[0];
    r[2] = fen::Ld32(r, r[4] + kObjFlags);
    if (r[5] == 0) {
        if (r[2] & kFlagFooterADisabled) FEN_POP_RETURN(kR4ToR5);
        fen::St32(r, r[4] + kObjFlags, r[2] | kFlagFooterADisabled);
        r[0] = r[4] + kObjList;
        r[1] = kFlagRefuseConfirm;
        FEN_CALL_NTH(MenuListFlagsSet, 1);
        r[0] = r[4] + kObjList;
        r[1] = kFlagFooterADisabled;
        FEN_CALL_NTH(MenuListFlagsSet, 2);
    } else {
        if (!(r[2] & kFlagFooterADisabled)) FEN_POP_RETURN(kR4ToR5);
        fen::St32(r, r[4] + kObjFlags, r[2] & ~kFlagFooterADisabled);
        r[0] = r[4] + kObjList;
        r[1] = kFlagRefuseConfirm;
        FEN_CALL_NTH(MenuListFlagsClear, 1);
        r[0] = r[4] + kObjList;
        r[1] = kFlagFooterADisabled;
        FEN_CALL_NTH(MenuListFlagsClear, 2);
    }
    fen::St8(r, r[4] + kRedrawRequest, 1);
    FEN_POP_RETURN(kR4ToR5);
}
