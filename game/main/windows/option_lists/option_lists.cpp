// Option lists (a label and a value that left and right change, from a row's
// own texts or a number) and toggle lists (a label and on or off). Both edit
// their own entries while the window runs and hand the values to the
// caller's array only on a confirm.
#include "game/main/windows/menu_frame.h"

using namespace windows;

namespace {
constexpr u32 kOptRoutinePool = 0x0202D528, kOptTemplatePool = 0x0202D52C, kNumberFormatPool = 0x0202DC38,
              kNumberFlagsPool = 0x0202DC3C, kLeftArrowHiPool = 0x0202DC40, kLeftArrowPool = 0x0202DC44,
              kRightArrowHiPool = 0x0202DC48, kRightArrowPool = 0x0202DC4C;
constexpr u32 kToggleRoutinePool = 0x0202DEE8, kToggleTemplatePool = 0x0202DEEC, kOffTextPool = 0x0202DEF0,
              kOnTextPool = 0x0202DEF4;
// MenuOptItem (12 bytes, the caller's) and MenuOptEntry (268 bytes).
constexpr u32 kItemSize = 12, kItemLabel = 0, kItemCount = 4, kItemValues = 8;
constexpr u32 kOptEntrySize = 268, kOptValues = 256, kOptCount = 260, kOptValue = 264;
// MenuToggleEntry (257 bytes).
constexpr u32 kToggleEntrySize = 257, kToggleState = 256;
// The objects: a shared part, then the kind's own fields.
constexpr u32 kEntries = 408, kResults = 412, kState = 416, kFinished = 420, kCancelled = 421, kLabelWidth = 424;
constexpr u32 kOptObjSize = 440, kValueWidth = 428, kLeftArrowX = 432, kRightArrowX = 436;
constexpr u32 kToggleObjSize = 948, kOffText = 428, kOnText = 684, kOffWidth = 940, kOnWidth = 944;
constexpr u32 kStateOpening = 0, kStateRedraw = 1, kStateFirstDraw = 2, kStateInput = 3, kStateChosen = 4,
              kStateClosing = 5, kStateClosed = 6, kStateStays = 7;

constexpr u32 kNumberWidth = 48, kArrowWidth = 14, kToggleColumn = 48;
constexpr u32 kRightArrowItem = 1000; // highlight value of a row's right arrow
constexpr u32 kBigStep = 10;          // value step with R held
constexpr u32 kTouchRows = 2;         // snapshot bit of a touch that landed
} // namespace

// Creates an option list from MenuOptItem rows: entries with their labels,
// value counts and starting values, the label and value columns measured.
FEN_FUNC(MenuOptCreate) {
    constexpr u32 kCount = 8, kRows = 12, kTemplate = 16, kRect = 32, kWidest = 48, kBuffer = 56;
    constexpr u32 kFrame = kBuffer + kItemTextSize;
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[10] = r[0];
    r[5] = r[1] | kFlagFooterA;
    r[6] = r[2];
    r[7] = r[3];
    if (r[5] & kFlagPaged) r[5] |= kFlagPagesByR; // left and right change values
    fen::St32(r, r[fen::SP] + kRows, fen::InArg(r, f, 0));
    r[9] = fen::InArg(r, f, 1);
    for (r[11] = 0; fen::Ld16(r, r[7] + r[11] * kItemSize + kItemLabel) != 0; r[11]++) FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kCount, r[11]);
    r[0] = (r[11] + 1) * kOptEntrySize;
    r[1] = 8;
    FEN_CALL_NTH(MemAlloc, 1);
    r[8] = r[0];
    for (r[11] = 0; r[11] < fen::Ld32(r, r[fen::SP] + kCount); r[11]++) {
        FEN_CYCLES(12);
        r[4] = r[8] + r[11] * kOptEntrySize;
        r[0] = r[4];
        r[1] = fen::Ld16(r, r[7] + r[11] * kItemSize + kItemLabel);
        FEN_CALL_NTH(TextCopyByIdVeneer, 1);
        r[1] = fen::Ld32(r, r[7] + r[11] * kItemSize + kItemValues);
        r[2] = fen::Ld32(r, r[7] + r[11] * kItemSize + kItemCount);
        fen::St32(r, r[4] + kOptValues, r[1]);
        if (r[1] != 0) {
            r[3] = 0;
            while (fen::Ld16(r, r[1] + r[3] * 2) != 0) r[3]++;
            if (r[2] == 0 || static_cast<s32>(r[3]) < static_cast<s32>(r[2])) r[2] = r[3];
        }
        fen::St32(r, r[4] + kOptCount, r[2]);
        r[0] = 0;
        if (r[5] & kFlagInitial) {
            r[0] = fen::Ld32(r, r[9] + r[11] * 4);
            // A value not below the count (compared signed) starts at 0.
            if (static_cast<s32>(r[0]) >= static_cast<s32>(r[2])) r[0] = 0;
        }
        fen::St32(r, r[4] + kOptValue, r[0]);
    }
    FEN_CYCLES(8);
    r[4] = r[8] + r[11] * kOptEntrySize;
    fen::St8(r, r[4], 0);
    fen::St32(r, r[4] + kOptValues, 0);
    fen::St32(r, r[4] + kOptCount, 0);
    fen::St32(r, r[4] + kOptValue, 0);
    r[0] = kOptObjSize;
    r[1] = 8;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(10);
    r[4] = r[0];
    WINDOWS_MENU_TEMPLATE(kTemplate, kOptTemplatePool, kOptRoutinePool)
    // The widest label (r11) and the widest value (kWidest).
    r[11] = 0;
    fen::St32(r, r[fen::SP] + kWidest, 0);
    for (r[10] = r[8];; r[10] += kOptEntrySize) {
        FEN_CYCLES(6);
        r[0] = r[10];
        FEN_CALL_NTH(MenuItemIsEnd, 1);
        if (r[0] != 0) break;
        r[0] = r[10];
        FEN_CALL_NTH(Veneer265a8, 1);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[11])) r[11] = r[0];
        r[7] = fen::Ld32(r, r[10] + kOptValues);
        if (r[7] == 0) {
            if (static_cast<s32>(fen::Ld32(r, r[fen::SP] + kWidest)) < static_cast<s32>(kNumberWidth))
                fen::St32(r, r[fen::SP] + kWidest, kNumberWidth);
            continue;
        }
        for (; fen::Ld16(r, r[7]) != 0; r[7] += 2) {
            FEN_CYCLES(6);
            r[0] = r[fen::SP] + kBuffer;
            r[1] = fen::Ld16(r, r[7]);
            FEN_CALL_NTH(TextCopyByIdVeneer, 2);
            r[0] = r[fen::SP] + kBuffer;
            FEN_CALL_NTH(Veneer265a8, 2);
            if (static_cast<s32>(r[0]) > static_cast<s32>(fen::Ld32(r, r[fen::SP] + kWidest)))
                fen::St32(r, r[fen::SP] + kWidest, r[0]);
        }
    }
    if (fen::Ld8(r, r[fen::SP] + kTemplate + kTplWidth) == 0) {
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[11] + fen::Ld32(r, r[fen::SP] + kWidest) + 52;
        FEN_CALL(MenuListWidthTiles);
        fen::St8(r, r[fen::SP] + kTemplate + kTplWidth, r[0]);
    }
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kLabelWidth, r[11]);
    fen::St32(r, r[4] + kValueWidth, fen::Ld32(r, r[fen::SP] + kWidest) + 4);
    fen::St32(r, r[4] + kLeftArrowX, r[11] + 21);
    fen::St32(r, r[4] + kRightArrowX,
              fen::Ld32(r, r[4] + kValueWidth) + fen::Ld32(r, r[4] + kLeftArrowX) + kArrowWidth);
    if (fen::Ld32(r, r[fen::SP] + kRows) == 0) fen::St32(r, r[fen::SP] + kRows, fen::Ld32(r, r[fen::SP] + kCount));
    WINDOWS_MENU_HEIGHT_AND_ANCHOR(kTemplate, kCount, kRows)
    fen::St32(r, r[4] + kObjRoutine, fen::Ld32(r, kOptRoutinePool));
    fen::St32(r, r[4] + kObjFlags, r[5]);
    if (r[6] != 0)
        for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, r[4] + kObjParams + i, fen::Ld32(r, r[6] + i));
    fen::St32(r, r[4] + kEntries, r[8]);
    fen::St32(r, r[4] + kResults, r[9]);
    fen::St32(r, r[4] + kState, kStateOpening);
    fen::St8(r, r[4] + kFinished, 0);
    fen::St8(r, r[4] + kCancelled, 0);
    fen::St32(r, r[fen::SP] + kTemplate + kTplObject, r[4]);
    WINDOWS_MENU_OPEN(kTemplate, kRect, kCount, kRows, kFrame, kR4ToR11, r[0] = r[8]; FEN_CALL_NTH(MemFree, 1))
}

// Frees the entries and the object, then closes the window.
FEN_FUNC(MenuOptClose){WINDOWS_MENU_CLOSE(kEntries)}

FEN_FUNC(MenuOptIsOpen) {
    WINDOWS_MENU_IS_OPEN(kState, kStateClosed, kStateStays);
}
FEN_ALSO_AT(MenuOptIsOpen, 0x0202DF24, kMainProgram, 0);

FEN_FUNC(MenuOptIsChoosing) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    r[0] = fen::Ld8(r, r[0] + kFinished) == 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}
FEN_ALSO_AT(MenuOptIsChoosing, 0x0202DF44, kMainProgram, 0);

FEN_FUNC(MenuOptCursorGet){WINDOWS_MENU_LIST_GET(MenuCursorGet)}

// Copies every entry's value to the caller's array of words.
FEN_FUNC(MenuOptValuesGet) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[1];
    FEN_CALL(SlotObjectById);
    for (r[4] = fen::Ld32(r, r[0] + kEntries);; r[4] += kOptEntrySize, r[5] += 4) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(MenuItemIsEnd);
        if (r[0] != 0) break;
        fen::St32(r, r[5], fen::Ld32(r, r[4] + kOptValue));
    }
    FEN_POP_RETURN(kR4ToR5);
}

FEN_FUNC(MenuOptConfirmed) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[0] = (fen::Ld8(r, r[0] + kFinished) != 0 && fen::Ld8(r, r[0] + kCancelled) == 0) ? 1 : 0;
    FEN_POP_RETURN(0);
}
FEN_ALSO_AT(MenuOptConfirmed, 0x0202DF64, kMainProgram, 0);

// The window routine's states but input: opening, redraw request, first
// draw, the highlight after the choice and closing. r4 the slot, r5 the
// object, r6 the list, r7 the slot id.
#define WINDOWS_OPT_STATES(draw)                                                                           \
    case kStateOpening:                                                                                    \
        r[0] = r[7];                                                                                       \
        FEN_CALL(WindowOpenVeneer);                                                                        \
        if (r[0] == 0) break;                                                                              \
        fen::St32(r, r[5] + kState, kStateFirstDraw);                                                      \
        goto firstDraw;                                                                                    \
    case kStateRedraw:                                                                                     \
        r[0] = fen::Ld8(r, r[4] + kSlotLayer);                                                             \
        FEN_CALL(WindowRedrawBitSet);                                                                      \
        r[0] = r[7];                                                                                       \
        FEN_CALL(WindowRewind);                                                                            \
        fen::St32(r, r[5] + kState, kStateFirstDraw);                                                      \
        break;                                                                                             \
    case kStateFirstDraw:                                                                                  \
    firstDraw:                                                                                             \
        r[0] = r[4];                                                                                       \
        FEN_CALL_NTH(draw, 1);                                                                             \
        FEN_CYCLES(8);                                                                                     \
        r[0] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagDisplayOnly) ? 1 : 0;                                \
        fen::St32(r, r[5] + kState, r[0] ? kStateStays : kStateInput);                                     \
        fen::St8(r, r[5] + kFinished, r[0]);                                                               \
        fen::St8(r, r[5] + kCancelled, 0);                                                                 \
        fen::St32(r, r[4] + kSlotStatus, r[0] ? kStatusChosen : kStatusChoosing);                          \
        break;                                                                                             \
    case kStateChosen:                                                                                     \
        r[0] = r[6];                                                                                       \
        FEN_CALL(MenuListHighlightStep);                                                                   \
        if (r[0] == 1) break;                                                                              \
        FEN_CYCLES(5);                                                                                     \
        if (fen::Ld8(r, r[5] + kCancelled) == 0 && (fen::Ld32(r, r[5] + kObjFlags) & kFlagStayOnChoice)) { \
            r[0] = r[4];                                                                                   \
            FEN_CALL_NTH(draw, 2);                                                                         \
            fen::St32(r, r[5] + kState, kStateStays);                                                      \
            break;                                                                                         \
        }                                                                                                  \
        fen::St32(r, r[5] + kState, kStateClosing);                                                        \
        [[fallthrough]];                                                                                   \
        WINDOWS_MENU_HIDE_STATE(kState, kCancelled, kStateClosing, kStateClosed)

// Ends the input: a confirm (the values already handed over) or a cancel.
#define WINDOWS_OPT_END(cancel)                                                    \
    r[0] = r[6];                                                                   \
    r[1] = (cancel) ? kSoundCancel : kSoundConfirm;                                \
    FEN_CALL_NTH(MenuListSound, (cancel) ? 4 : 3);                                 \
    fen::St8(r, r[5] + kFinished, 1);                                              \
    fen::St8(r, r[5] + kCancelled, (cancel));                                      \
    fen::St32(r, r[4] + kSlotStatus, (cancel) ? kStatusCancelled : kStatusChosen); \
    fen::St32(r, r[5] + kState, kStateChosen)

// The end of an input frame: on a confirm that the list allows, every
// entry's value goes to the caller's array (`store`, `step` bytes apart)
// before the list ends; B cancels; then the cursor follows the list.
#define WINDOWS_OPT_CHOICE(entrySize, step, store)                                               \
    r[8] = fen::Ld32(r, r[fen::SP] + kBits);                                                     \
    if (r[8] & kInA) {                                                                           \
        r[0] = r[6];                                                                             \
        FEN_CALL(MenuListCanConfirm);                                                            \
        if (r[0] != 0) {                                                                         \
            r[9] = fen::Ld32(r, r[5] + kResults);                                                \
            for (r[10] = fen::Ld32(r, r[5] + kEntries);; r[10] += (entrySize), r[9] += (step)) { \
                FEN_CYCLES(6);                                                                   \
                r[0] = r[10];                                                                    \
                FEN_CALL(MenuItemIsEnd);                                                         \
                if (r[0] != 0) break;                                                            \
                store;                                                                           \
            }                                                                                    \
            WINDOWS_OPT_END(0);                                                                  \
        }                                                                                        \
    } else if (r[8] & kInB) {                                                                    \
        WINDOWS_OPT_END(1);                                                                      \
    }                                                                                            \
    r[0] = r[7];                                                                                 \
    r[1] = r[6];                                                                                 \
    FEN_CALL(WindowCursorFromList);

// A touch on one arrow column: the row becomes the selected one, the
// arrow's key bit is set and the arrow is highlighted.
#define WINDOWS_OPT_ARROW_TOUCH(column, key, highlight, nth)                            \
    if (fen::Ld32(r, r[fen::SP] + kBits) == 0) {                                        \
        FEN_CYCLES(8);                                                                  \
        fen::OutArg(r, 0, fen::Ld32(r, r[5] + (column)) + kArrowWidth);                 \
        fen::OutArg(r, 1, 0);                                                           \
        r[0] = r[6];                                                                    \
        r[1] = r[fen::SP] + kSnapshot;                                                  \
        r[2] = kTouchRows;                                                              \
        r[3] = fen::Ld32(r, r[5] + (column));                                           \
        FEN_CALL_NTH(MenuListTouchRow, nth);                                            \
        if (static_cast<s32>(r[0]) >= 0) {                                              \
            r[9] = r[0];                                                                \
            r[1] = r[9];                                                                \
            r[0] = r[6];                                                                \
            FEN_CALL_NTH(MenuListSetIndex, nth);                                        \
            fen::St32(r, r[fen::SP] + kBits, fen::Ld32(r, r[fen::SP] + kBits) | (key)); \
            r[0] = r[6];                                                                \
            r[1] = r[9] + (highlight);                                                  \
            FEN_CALL_NTH(MenuListHighlightItem, nth);                                   \
            r[8] = 1;                                                                   \
        }                                                                               \
    }

// The option list's window routine.
FEN_FUNC(MenuOptUpdate) {
    constexpr u32 kBits = 8, kSnapshot = 12, kFrame = 48;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = r[5] + kObjList;
    r[7] = fen::LdS8(r, r[4] + kSlotId);
    r[0] = fen::Ld32(r, r[5] + kState);
    switch (r[0] > kStateStays ? kStateClosed : r[0]) {
        WINDOWS_OPT_STATES(MenuOptDraw)
    case kStateInput:
        FEN_CYCLES(6);
        r[0] = r[6];
        r[1] = r[fen::SP] + kBits;
        r[2] = r[fen::SP] + kSnapshot;
        r[3] = 1;
        FEN_CALL(MenuListInput);
        r[8] = r[0];
        // A touch on a row's left, then its right arrow, changes its value.
        WINDOWS_OPT_ARROW_TOUCH(kLeftArrowX, kInLeft, 0, 1)
        WINDOWS_OPT_ARROW_TOUCH(kRightArrowX, kInRight, kRightArrowItem, 2)
        if (fen::Ld32(r, r[fen::SP] + kBits) == 0) {
            r[0] = r[6];
            r[1] = r[fen::SP] + kBits;
            r[2] = r[fen::SP] + kSnapshot;
            FEN_CALL(MenuListTouchFooter);
            r[8] |= r[0];
        }
        r[0] = r[6];
        FEN_CALL(MenuSelectedIndexGet);
        FEN_CYCLES(10);
        r[9] = r[0];
        r[10] = fen::Ld32(r, r[5] + kEntries) + r[9] * kOptEntrySize;
        r[2] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagAttributes)
                   ? fen::Ld8(r, fen::Ld32(r, r[5] + kObjAttributes) + r[9])
                   : 0;
        r[1] = fen::Ld32(r, r[fen::SP] + kBits);
        if (r[2] & 1) {
            if (r[1] & (kInLeft | kInRight)) {
                r[0] = r[6];
                r[1] = kSoundRefused;
                FEN_CALL_NTH(MenuListSound, 1);
            }
        } else if (r[1] & (kInLeft | kInRight)) {
            // Values run 0 .. count - 1; with R held they move by ten, clamped.
            r[2] = (r[1] & kInRHeld) ? kBigStep : 1;
            r[3] = fen::Ld32(r, r[10] + kOptValue);
            r[12] = fen::Ld32(r, r[10] + kOptCount) - 1;
            bool moves =
                (r[1] & kInLeft) ? static_cast<s32>(r[3]) > 0 : static_cast<s32>(r[3]) < static_cast<s32>(r[12]);
            if (moves) {
                if (r[1] & kInLeft) {
                    r[3] -= r[2];
                    if (static_cast<s32>(r[3]) < 0) r[3] = 0;
                } else {
                    r[3] += r[2];
                    if (static_cast<s32>(r[3]) > static_cast<s32>(r[12])) r[3] = r[12];
                }
                fen::St32(r, r[10] + kOptValue, r[3]);
                r[8] = 1;
            }
            r[0] = r[6];
            r[1] = moves ? kSoundCursor : kSoundRefused;
            FEN_CALL_NTH(MenuListSound, 2);
        }
        if (r[8] != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuOptDraw, 3);
        }
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[fen::SP] + kBits);
        r[2] = r[9];
        r[3] = fen::Ld32(r, r[10] + kOptValue);
        FEN_CALL(MenuListXyCallbacks);
        WINDOWS_OPT_CHOICE(kOptEntrySize, 4, fen::St32(r, r[9], fen::Ld32(r, r[10] + kOptValue)))
        break;
    case kStateClosed:
    case kStateStays: break;
    default: FEN_BAD_JUMP(r[0]);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR10);
}

// Draws the current page: label, the value centred in its column, and the
// arrows unless the row's attribute hides them; a touched arrow is drawn
// highlighted.
FEN_FUNC(MenuOptDraw) {
    constexpr u32 kStyle = 8, kHighlit = 12, kY = 16, kRows = 20, kBlock = 24, kBuffer = kBlock + kParamBlockSize;
    constexpr u32 kFrame = kBuffer + kItemTextSize;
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
    fen::St32(r, r[fen::SP] + kRows, r[0]);
    r[9] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagAttributes) ? fen::Ld32(r, r[5] + kObjAttributes) + r[7] : 0;
    r[10] = fen::Ld32(r, r[5] + kEntries) + r[7] * kOptEntrySize;
    r[0] = r[6];
    FEN_CALL(MenuListHighlightItemGet);
    fen::St32(r, r[fen::SP] + kHighlit, r[0]);
    r[0] = r[11];
    FEN_CALL(WindowClearContent);
    // r7 the item index, r8 the row; kStyle holds the row's style byte and,
    // in its second byte, whether the arrows are hidden.
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(fen::Ld32(r, r[fen::SP] + kRows));
         r[8]++, r[7]++, r[10] += kOptEntrySize) {
        FEN_CYCLES(10);
        r[3] = 0;
        if (r[9] != 0) r[3] = fen::Ld8(r, r[9]++);
        fen::St32(r, r[fen::SP] + kStyle, ((r[3] & 2) ? kRowStyleDimmed : kRowStyle) | (r[3] & 1) << 8);
        r[0] = r[6];
        r[1] = r[8];
        FEN_CALL(MenuListRowY);
        fen::St32(r, r[fen::SP] + kY, r[0]);
        fen::OutArg(r, 0, fen::Ld8(r, r[fen::SP] + kStyle));
        r[2] = r[0];
        r[0] = r[11];
        r[1] = kRowTextX;
        r[3] = r[10];
        FEN_CALL_NTH(TextDrawStringB, 1);
        r[1] = fen::Ld32(r, r[10] + kOptValues);
        if (r[1] != 0) {
            r[0] = r[fen::SP] + kBuffer;
            r[1] = fen::Ld16(r, r[1] + fen::Ld32(r, r[10] + kOptValue) * 2);
            FEN_CALL(TextCopyByIdVeneer);
        } else {
            fen::St32(r, r[fen::SP] + kBlock + text::kParamValues, fen::Ld32(r, r[10] + kOptValue));
            fen::OutArg(r, 0, r[fen::SP] + kBlock);
            r[0] = r[fen::SP] + kBuffer;
            r[1] = kItemTextSize;
            r[2] = fen::Ld32(r, kNumberFormatPool);
            r[3] = fen::Ld32(r, kNumberFlagsPool);
            FEN_CALL(TextTagFormat);
        }
        r[0] = r[fen::SP] + kBuffer;
        FEN_CALL(Veneer265a8);
        FEN_CYCLES(8);
        r[1] =
            fen::DivPow2(fen::Ld32(r, r[5] + kValueWidth) - r[0], 1) + fen::Ld32(r, r[5] + kLeftArrowX) + kArrowWidth;
        fen::OutArg(r, 0, fen::Ld8(r, r[fen::SP] + kStyle));
        r[0] = r[11];
        r[2] = fen::Ld32(r, r[fen::SP] + kY);
        r[3] = r[fen::SP] + kBuffer;
        FEN_CALL_NTH(TextDrawStringB, 2);
        if (fen::Ld8(r, r[fen::SP] + kStyle + 1) != 0) continue; // arrows hidden
        FEN_CYCLES(10);
        r[0] = r[11];
        r[1] = fen::Ld32(r, r[5] + kLeftArrowX);
        r[2] = fen::Ld32(r, r[fen::SP] + kY);
        r[3] = fen::Ld32(r, fen::Ld32(r, r[fen::SP] + kHighlit) == r[7] ? kLeftArrowHiPool : kLeftArrowPool);
        FEN_CALL_NTH(TextDrawString, 1);
        r[0] = r[11];
        r[1] = fen::Ld32(r, r[5] + kRightArrowX);
        r[2] = fen::Ld32(r, r[fen::SP] + kY);
        r[3] = fen::Ld32(r, fen::Ld32(r, r[fen::SP] + kHighlit) == r[7] + kRightArrowItem ? kRightArrowHiPool
                                                                                          : kRightArrowPool);
        FEN_CALL_NTH(TextDrawString, 2);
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

// Creates a toggle list from label text ids and the caller's state bytes,
// with the off and on texts of the game image.
FEN_FUNC(MenuToggleCreate) {
    constexpr u32 kCount = 8, kRows = 12, kTemplate = 16, kRect = 32, kFrame = 48;
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[10] = r[0];
    r[5] = r[1] | kFlagFooterA;
    r[6] = r[2];
    r[7] = r[3];
    fen::St32(r, r[fen::SP] + kRows, fen::InArg(r, f, 0));
    r[9] = fen::InArg(r, f, 1);
    for (r[11] = 0; fen::Ld16(r, r[7] + r[11] * 2) != 0; r[11]++) FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kCount, r[11]);
    r[0] = (r[11] + 1) * kToggleEntrySize;
    r[1] = 8;
    FEN_CALL_NTH(MemAlloc, 1);
    r[8] = r[0];
    for (r[11] = 0; r[11] < fen::Ld32(r, r[fen::SP] + kCount); r[11]++) {
        FEN_CYCLES(8);
        r[4] = r[8] + r[11] * kToggleEntrySize;
        r[0] = r[4];
        r[1] = fen::Ld16(r, r[7] + r[11] * 2);
        FEN_CALL_NTH(TextCopyByIdVeneer, 1);
        fen::St8(r, r[4] + kToggleState, (r[5] & kFlagInitial) ? fen::Ld8(r, r[9] + r[11]) : 0);
    }
    r[4] = r[8] + r[11] * kToggleEntrySize;
    fen::St8(r, r[4], 0);
    fen::St8(r, r[4] + kToggleState, 0);
    r[0] = kToggleObjSize;
    r[1] = 8;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(10);
    r[4] = r[0];
    WINDOWS_MENU_TEMPLATE(kTemplate, kToggleTemplatePool, kToggleRoutinePool)
    r[11] = 0;
    for (r[10] = r[8];; r[10] += kToggleEntrySize) {
        FEN_CYCLES(6);
        r[0] = r[10];
        FEN_CALL(MenuItemIsEnd);
        if (r[0] != 0) break;
        r[0] = r[10];
        FEN_CALL_NTH(Veneer265a8, 1);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[11])) r[11] = r[0];
    }
    if (fen::Ld8(r, r[fen::SP] + kTemplate + kTplWidth) == 0) {
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[11] + 64;
        FEN_CALL(MenuListWidthTiles);
        fen::St8(r, r[fen::SP] + kTemplate + kTplWidth, r[0]);
    }
    fen::St32(r, r[4] + kLabelWidth, r[11]);
    r[0] = r[4] + kOffText;
    r[1] = fen::Ld32(r, kOffTextPool);
    FEN_CALL_NTH(TextCopyByIdVeneer, 2);
    r[0] = r[4] + kOnText;
    r[1] = fen::Ld32(r, kOnTextPool);
    FEN_CALL_NTH(TextCopyByIdVeneer, 3);
    r[0] = r[4] + kOffText;
    FEN_CALL_NTH(Veneer265a8, 2);
    fen::St32(r, r[4] + kOffWidth, r[0]);
    r[0] = r[4] + kOnText;
    FEN_CALL_NTH(Veneer265a8, 3);
    fen::St32(r, r[4] + kOnWidth, r[0]);
    WINDOWS_MENU_HEIGHT_AND_ANCHOR(kTemplate, kCount, kRows)
    fen::St32(r, r[4] + kObjRoutine, fen::Ld32(r, kToggleRoutinePool));
    fen::St32(r, r[4] + kObjFlags, r[5]);
    if (r[6] != 0)
        for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, r[4] + kObjParams + i, fen::Ld32(r, r[6] + i));
    fen::St32(r, r[4] + kEntries, r[8]);
    fen::St32(r, r[4] + kResults, r[9]);
    fen::St32(r, r[4] + kState, kStateOpening);
    fen::St8(r, r[4] + kFinished, 0);
    fen::St8(r, r[4] + kCancelled, 0);
    fen::St32(r, r[fen::SP] + kTemplate + kTplObject, r[4]);
    WINDOWS_MENU_OPEN(kTemplate, kRect, kCount, kRows, kFrame, kR4ToR11, r[0] = r[8]; FEN_CALL_NTH(MemFree, 1))
}

FEN_FUNC(MenuToggleClose){WINDOWS_MENU_CLOSE(kEntries)}

// The toggle list's window routine: X, Select or a touched row flips it.
FEN_FUNC(MenuToggleUpdate) {
    constexpr u32 kBits = 8, kSnapshot = 12, kFrame = 48;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = r[5] + kObjList;
    r[7] = fen::LdS8(r, r[4] + kSlotId);
    r[0] = fen::Ld32(r, r[5] + kState);
    switch (r[0] > kStateStays ? kStateClosed : r[0]) {
        WINDOWS_OPT_STATES(MenuToggleDraw)
    case kStateInput:
        FEN_CYCLES(6);
        r[0] = r[6];
        r[1] = r[fen::SP] + kBits;
        r[2] = r[fen::SP] + kSnapshot;
        r[3] = 1;
        FEN_CALL(MenuListInput);
        r[8] = r[0];
        if (fen::Ld32(r, r[fen::SP] + kBits) == 0) {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, 1);
            r[0] = r[6];
            r[1] = r[fen::SP] + kSnapshot;
            r[2] = kTouchRows;
            r[3] = 0;
            FEN_CALL(MenuListTouchRow);
            if (static_cast<s32>(r[0]) >= 0) {
                r[1] = r[0];
                r[0] = r[6];
                FEN_CALL(MenuListSetIndex);
                fen::St32(r, r[fen::SP] + kBits, fen::Ld32(r, r[fen::SP] + kBits) | kInX);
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
        FEN_CALL(MenuSelectedIndexGet);
        FEN_CYCLES(10);
        r[9] = r[0];
        r[10] = fen::Ld32(r, r[5] + kEntries) + r[9] * kToggleEntrySize;
        r[2] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagAttributes)
                   ? fen::Ld8(r, fen::Ld32(r, r[5] + kObjAttributes) + r[9])
                   : 0;
        if (fen::Ld32(r, r[fen::SP] + kBits) & (kInX | kInSelect)) {
            r[0] = r[6];
            r[1] = (r[2] & 1) ? kSoundRefused : kSoundCursor;
            if (!(r[2] & 1)) {
                fen::St8(r, r[10] + kToggleState, fen::Ld8(r, r[10] + kToggleState) == 0 ? 1 : 0);
                r[8] = 1;
            }
            FEN_CALL_NTH(MenuListSound, 1);
        }
        if (r[8] != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(MenuToggleDraw, 3);
        }
        WINDOWS_OPT_CHOICE(kToggleEntrySize, 1, fen::St8(r, r[9], fen::Ld8(r, r[10] + kToggleState)))
        break;
    case kStateClosed:
    case kStateStays: break;
    default: FEN_BAD_JUMP(r[0]);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR10);
}

#undef WINDOWS_OPT_STATES
#undef WINDOWS_OPT_END
#undef WINDOWS_OPT_ARROW_TOUCH
#undef WINDOWS_OPT_CHOICE

// Draws the current page: label, then on or off centred in a 48-pixel
// column after the widest label.
FEN_FUNC(MenuToggleDraw) {
    constexpr u32 kY = 8, kStyle = 12, kFrame = 16;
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
    r[10] = fen::Ld32(r, r[5] + kEntries) + r[7] * kToggleEntrySize;
    r[0] = r[11];
    FEN_CALL(WindowClearContent);
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[8]); r[7]++, r[10] += kToggleEntrySize) {
        FEN_CYCLES(12);
        u32 style = kRowStyle;
        if (r[9] != 0 && (fen::Ld8(r, r[9]++) & 2)) style = kRowStyleDimmed;
        fen::St32(r, r[fen::SP] + kStyle, style);
        r[0] = r[6];
        r[1] = r[7];
        FEN_CALL(MenuListRowY);
        fen::St32(r, r[fen::SP] + kY, r[0]);
        fen::OutArg(r, 0, style);
        r[2] = r[0];
        r[0] = r[11];
        r[1] = kRowTextX;
        r[3] = r[10];
        FEN_CALL_NTH(TextDrawStringB, 1);
        FEN_CYCLES(8);
        bool on = fen::Ld8(r, r[10] + kToggleState) != 0;
        r[1] = fen::Ld32(r, r[5] + kLabelWidth) + kRowTextX +
               fen::DivPow2(kToggleColumn - fen::Ld32(r, r[5] + (on ? kOnWidth : kOffWidth)), 1);
        fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + kStyle));
        r[0] = r[11];
        r[2] = fen::Ld32(r, r[fen::SP] + kY);
        r[3] = r[5] + (on ? kOnText : kOffText);
        FEN_CALL_NTH(TextDrawStringB, 2);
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
