// The id-list menu's options: the rebuild that keeps the cursor on its id, the
// sort-order cycle and menu, the cursor preview, the side window's sort label,
// and the one-frame steps of the five filter flows (value menu, number entry,
// kind-name initial, record-name initial, clear), run from a step table.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::idlist;

namespace {
constexpr u32 kRearrangeOwner = 0x0203B7A8, kCycleOwner = 0x0203B918, kSortMenuOwner = 0x0203BA18,
              kSortMenuTemplate = 0x0203BA1C, kSortMenuItems = 0x0203BA20, kStepTable = 0x0203BA78,
              kDispatchOwner = 0x0203BA7C, kPreviewOwner = 0x0203BABC, kClearOwner = 0x0203C770,
              kLabelOwner = 0x0203C7DC, kSortNames = 0x0203C7E0;
// The filter value cell; the value-menu and number steps reach it through the builder's word.
constexpr u32 kValueCell = 0x0203B73C, kKindInitialCell = 0x0203C4B4, kNameInitialCell = 0x0203C684;
constexpr u32 kStepCount = 22, kMenuFlags = 19, kSortItems = 5, kOptionItems = 6, kValueItems = 17, kValueRows = 8,
              kCountdownFrames = 10, kKeyboardKind = 9, kKeyboardName = 4, kNameBuffer = 64;
constexpr u32 kValueTitle = 0x308, kNumberTitle = 0x304, kTitleHeight = 16, kLabelTextId = 0x30C, kLabelX = 10,
              kLabelY = 2;
constexpr u32 kFilterNone = 0, kFilterType = 1, kFilterHalf4 = 2, kFilterNameInitial = 3, kFilterKindInitial = 4;
constexpr u32 kDone = 3, kCancelled = 2, kNumberMoved = 1;
constexpr u32 kNumberMin = 1, kNumberMax = 492, kNumberDigits = 3, kNumberRight = 80, kNumberTop = 22;
// Layout block fields of the value and number windows.
constexpr u32 kBlockTitle = 8, kBlockTitleHeight = 12;
constexpr u32 kNumberWindow = kNumber + number::kWindow;

u32 Owner(u32* r, u32 pool) { return fen::Ld32(r, pool); }
u32 Work(u32* r, u32 pool) { return fen::Ld32(r, Owner(r, pool) + idlist::kWork); }
bool Shown(u32* r, u32 address) { return fen::LdS8(r, address) != fen::Sext8(kNoWindow); }
void SetStep(u32* r, u32 work, u32 step) { fen::St32(r, work + kStep, step); }
void SetFilter(u32* r, u32 ownerPool, u32 kind) { fen::St32(r, Owner(r, ownerPool) + kFilter, kind); }
// Subtracts one frame; true when the countdown has run out.
bool CountdownDone(u32* r, u32 work) {
    const u32 c = fen::Ld16(r, work + kCountdown) - 1;
    fen::St16(r, work + kCountdown, c);
    return (c & 0xFFFF) == 0;
}
} // namespace

// Rebuilds the shown list and puts the cursor back on the same id (-1 when it is gone).
FEN_FUNC(IdListRearrange) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Owner(r, kRearrangeOwner);
    FEN_CALL(IdListMenuCursor);
    FEN_CYCLES(2);
    fen::St16(r, r[5] + kChosen, r[0]);
    FEN_CALL(IdListMenuSelectedId);
    FEN_CYCLES(2);
    fen::St16(r, r[5] + kCursorId, r[0]);
    FEN_CALL(IdListArrange);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, r[5] + idlist::kWork);
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    r[1] = fen::LdS16(r, r[4] + kShown);
    FEN_CALL(MenuESetCount);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[5] + kCursorId);
    FEN_CALL(IdListMenuFindId);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    FEN_CALL(MenuESetIndex);
    FEN_POP_RETURN(kR4 | kR5);
}

// Next sort order (1 to 4, round), then rebuild and redraw.
FEN_FUNC(IdListSortCycle) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Owner(r, kCycleOwner);
    r[0] = fen::Ld32(r, r[4] + kSort);
    if (r[0] <= 3)
        fen::St32(r, r[4] + kSort, r[0] + 1);
    else if (r[0] == 4)
        fen::St32(r, r[4] + kSort, 1);
    FEN_CALL(IdListRearrange);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, r[4] + idlist::kWork);
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    FEN_CALL(MenuERefresh);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kSideWindow);
    if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL(WinKindHSetB);
    FEN_POP_RETURN(kR4);
}

// One frame of the sort-order menu.
FEN_FUNC(IdListSortMenuStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = Owner(r, kSortMenuOwner);
    r[4] = fen::Ld32(r, r[5] + idlist::kWork);
    if (!Shown(r, r[4] + kSortMenu)) {
        r[0] = fen::Ld32(r, kSortMenuTemplate);
        r[1] = kMenuFlags;
        r[2] = 0;
        r[3] = fen::Ld32(r, kSortMenuItems);
        fen::OutArg(r, 0, kSortItems);
        FEN_CALL(MenuBCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSortMenu, r[0]);
    } else {
        r[0] = fen::LdS8(r, r[4] + kSortMenu);
        FEN_CALL(MenuBIsOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, r[4] + kSortMenu);
            FEN_CALL(MenuBSelectedItem);
            FEN_CYCLES(4);
            switch (S(fen::Sext16(r[0]))) {
            case 0: fen::St32(r, r[5] + kSort, 1); break;
            case 1: fen::St32(r, r[5] + kSort, 2); break;
            case 3: fen::St32(r, r[5] + kSort, 3); break;
            case 4: fen::St32(r, r[5] + kSort, 4); break;
            default: break;
            }
            r[0] = fen::LdS8(r, r[4] + kSortMenu);
            FEN_CALL(MenuBClose);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kSortMenu, kNoWindow);
            FEN_CALL(IdListRearrange);
            FEN_CALL(IdListMenuResume);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Runs the step of the filter flows that the step index names.
FEN_FUNC(IdListStepDispatch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 4 * kStepCount;
    r[1] = fen::Ld32(r, kStepTable);
    for (r[2] = 0; r[2] < kStepCount; r[2]++) {
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + 4 * r[2], fen::Ld32(r, r[1] + 4 * r[2]));
    }
    r[0] = fen::Ld32(r, Work(r, kDispatchOwner) + kStep);
    if (r[0] < kStepCount) FEN_CALL_ADDRESS(fen::Ld32(r, r[fen::SP] + 4 * r[0]));
    FEN_CYCLES(2);
    r[fen::SP] += 4 * kStepCount;
    FEN_POP_RETURN(kR4);
}

// Hands the id under the list's cursor to the cursor-id record.
FEN_FUNC(IdListCursorPreview) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kPreviewOwner);
    if (!Shown(r, r[4] + kListWindow)) FEN_POP_RETURN(kR4);
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    FEN_CALL(MenuESelectedIndex);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[4] + kIds + 2 * r[0]);
    FEN_CALL(CursorIdRecSetId);
    FEN_POP_RETURN(kR4);
}

// A chosen filter value: taken when some id matches (back to the list), else
// cleared with the list suspended for the no-match text.
#define FILTER_OUTCOME(pool, kind, store, resumeNth) \
    if (r[0] != 0) {                                 \
        SetFilter(r, pool, kind);                    \
        store;                                       \
        FEN_CALL_NTH(IdListRearrange, 1);            \
        FEN_CALL_NTH(IdListMenuResume, resumeNth);   \
        FEN_CYCLES(1);                               \
        SetStep(r, r[4], 0);                         \
    } else {                                         \
        SetFilter(r, pool, kFilterNone);             \
        FEN_CALL_NTH(IdListRearrange, 2);            \
        FEN_CALL(IdListMenuSuspend);                 \
        FEN_CYCLES(1);                               \
        SetStep(r, r[4], 4);                         \
    }

// Step 0: the options menu; its item starts a flow.
FEN_FUNC(IdListStep00) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = Work(r, 0x0203BE0C);
    if (!Shown(r, r[4] + kOptionsMenu)) {
        r[0] = fen::Ld32(r, 0x0203BE10);
        r[1] = kMenuFlags;
        r[2] = 0;
        r[3] = fen::Ld32(r, 0x0203BE14);
        fen::OutArg(r, 0, kOptionItems);
        FEN_CALL(MenuBCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kOptionsMenu, r[0]);
    } else {
        r[0] = fen::LdS8(r, r[4] + kOptionsMenu);
        FEN_CALL(MenuBIsOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, r[4] + kOptionsMenu);
            FEN_CALL(MenuBSelectedItem);
            FEN_CYCLES(2);
            fen::St32(r, r[fen::SP], fen::Sext16(r[0]));
            r[0] = fen::LdS8(r, r[4] + kOptionsMenu);
            FEN_CALL(MenuBClose);
            FEN_CYCLES(4);
            fen::St8(r, r[4] + kOptionsMenu, kNoWindow);
            switch (S(fen::Ld32(r, r[fen::SP]))) {
            case 0: SetStep(r, r[4], 7); break;
            case 2: SetStep(r, r[4], 1); break;
            case 3: SetStep(r, r[4], 10); break;
            case 4: SetStep(r, r[4], 15); break;
            case 6: SetStep(r, r[4], 20); break;
            default: FEN_CALL(IdListMenuResume); break;
            }
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Step 1: the 17-item value menu.
FEN_FUNC(IdListStep01) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = Work(r, 0x0203BECC);
    if (!Shown(r, r[4] + kOptionsMenu)) {
        fen::St16(r, r[4] + kValueLayout + kBlockTitle, kValueTitle);
        fen::St32(r, r[4] + kValueLayout + kBlockTitleHeight, kTitleHeight);
        r[0] = fen::Ld32(r, 0x0203BED0);
        r[1] = fen::Ld32(r, 0x0203BED4);
        r[2] = r[4] + kValueLayout;
        r[3] = fen::Ld32(r, 0x0203BED8);
        fen::OutArg(r, 0, kValueItems);
        fen::OutArg(r, 1, kValueRows);
        FEN_CALL(MenuCCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kValueMenu, r[0]);
        SetStep(r, r[4], 2);
    } else {
        r[0] = fen::LdS8(r, r[4] + kOptionsMenu);
        FEN_CALL(MenuBIsOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, r[4] + kOptionsMenu);
            FEN_CALL(MenuBClose);
            FEN_CYCLES(1);
            fen::St8(r, r[4] + kOptionsMenu, kNoWindow);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Step 2: waits for the value menu to finish.
FEN_FUNC(IdListStep02) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, 0x0203BF0C);
    r[0] = fen::LdS8(r, r[4] + kValueMenu);
    FEN_CALL(MenuCIsOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) SetStep(r, r[4], 3);
    FEN_POP_RETURN(kR4);
}

// Step 3: takes the value; filters by the kind's type when any id matches.
FEN_FUNC(IdListStep03) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Work(r, 0x0203C028);
    if (!Shown(r, r[4] + kValueMenu)) {
        FEN_CALL_NTH(IdListMenuResume, 1);
        FEN_CYCLES(1);
        SetStep(r, r[4], 0);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::LdS8(r, r[4] + kValueMenu);
    FEN_CALL(MenuCIsOpen);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = fen::LdS8(r, r[4] + kValueMenu);
    FEN_CALL(MenuCSelectedItem);
    FEN_CYCLES(3);
    r[5] = (r[0] + 1) & 0xFF;
    if (r[5] == 0 || r[5] > kValueItems) {
        FEN_CALL_NTH(IdListMenuResume, 2);
        FEN_CYCLES(1);
        SetStep(r, r[4], 0);
    } else {
        r[0] = r[5];
        FEN_CALL(IdListAnyTypeMatch);
        FEN_CYCLES(3);
        FILTER_OUTCOME(0x0203C028, kFilterType, fen::St8(r, fen::Ld32(r, kValueCell), r[5]), 3);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kValueMenu);
    FEN_CALL(MenuCClose);
    FEN_CYCLES(1);
    fen::St8(r, r[4] + kValueMenu, kNoWindow);
    FEN_POP_RETURN(kR4 | kR5);
}

// Step 4: the no-match text.
FEN_FUNC(IdListStep04) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, 0x0203C07C);
    r[0] = fen::Ld32(r, 0x0203C078);
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kTextBox, r[0]);
    r[0] = fen::LdS8(r, r[4] + kTextBox);
    r[1] = fen::Ld32(r, 0x0203C080);
    r[2] = fen::Ld32(r, 0x0203C084);
    r[3] = 0;
    FEN_CALL(TextBoxPrintId);
    FEN_CYCLES(1);
    SetStep(r, r[4], 5);
    FEN_POP_RETURN(kR4);
}

// Step 5: waits for the text to be printed and acknowledged.
FEN_FUNC(IdListStep05) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, 0x0203C0D0);
    r[0] = fen::LdS8(r, r[4] + kTextBox);
    FEN_CALL(TextBoxBusy);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL(TextBoxStepA);
        FEN_CYCLES(1);
        SetStep(r, r[4], 6);
    }
    FEN_POP_RETURN(kR4);
}

// Step 6: closes the text box and goes back to the list.
FEN_FUNC(IdListStep06) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, 0x0203C120);
    if (Shown(r, r[4] + kTextBox)) {
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL(TextBoxClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kTextBox, kNoWindow);
        FEN_CALL(IdListMenuResume);
        FEN_CYCLES(1);
        SetStep(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Step 7: opens the number entry for 1 to 492.
FEN_FUNC(IdListStep07) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = Work(r, 0x0203C1E8);
    fen::St32(r, r[4] + kNumber + number::kInitial, kNumberMin);
    fen::St32(r, r[4] + kNumber + number::kDigits, kNumberDigits);
    fen::St32(r, r[4] + kNumber + number::kMin, kNumberMin);
    fen::St32(r, r[4] + kNumber + number::kMax, kNumberMax);
    fen::St32(r, r[4] + kNumber + number::kRight, kNumberRight);
    fen::St32(r, r[4] + kNumber + number::kTop, kNumberTop);
    fen::St16(r, r[4] + kNumberLayout + kBlockTitle, kNumberTitle);
    fen::St32(r, r[4] + kNumberLayout + kBlockTitleHeight, kTitleHeight);
    r[0] = fen::Ld32(r, 0x0203C1EC);
    r[1] = fen::Ld32(r, 0x0203C1F0);
    r[2] = r[4] + kNumberLayout;
    r[3] = fen::Ld32(r, 0x0203C1F4);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    FEN_CALL(WinKindIFn305b4);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kNumberWindow, r[0]);
    SetStep(r, r[4], 8);
    r[0] = r[4] + kNumber;
    FEN_CALL(NumEntryLayout);
    FEN_CYCLES(1);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Step 8: the number entry; a confirmed number filters by the kind value.
FEN_FUNC(IdListStep08) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Work(r, 0x0203C324);
    r[0] = r[4] + kNumber;
    FEN_CALL(NumEntryInput);
    FEN_CYCLES(4);
    if (r[0] == kNumberMoved) {
        r[0] = fen::LdS8(r, r[4] + kNumberWindow);
        FEN_CALL(WinKindISet450);
    } else if (r[0] == kCancelled) {
        r[0] = kSoundCancel;
        FEN_CALL_NTH(SndPlayFromIdTable, 1);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kNumberWindow);
        FEN_CALL_NTH(WinKindISetState5, 1);
        FEN_CYCLES(1);
        SetStep(r, r[4], 9);
    } else if (r[0] == kDone) {
        r[0] = kSoundConfirm;
        FEN_CALL_NTH(SndPlayFromIdTable, 2);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kNumberWindow);
        FEN_CALL_NTH(WinKindISetState5, 2);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kNumberWindow);
        FEN_CALL(WinKindIClose);
        FEN_CYCLES(3);
        r[5] = fen::LdS16(r, r[4] + kNumber + number::kValue);
        r[0] = r[5];
        FEN_CALL(IdListAnyHalf4Match);
        FEN_CYCLES(3);
        FILTER_OUTCOME(0x0203C324, kFilterHalf4, fen::St16(r, fen::Ld32(r, kValueCell), r[5]), 1);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Step 9: closes the cancelled number window.
FEN_FUNC(IdListStep09) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, 0x0203C378);
    if (Shown(r, r[4] + kNumberWindow)) {
        r[0] = fen::LdS8(r, r[4] + kNumberWindow);
        FEN_CALL(WinKindIClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kNumberWindow, kNoWindow);
        FEN_CALL(IdListMenuResume);
        FEN_CYCLES(1);
        SetStep(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// The twin steps of the two keyboard flows.
#define KEYBOARD_SUSPEND(pool, next)                   \
    FEN_CYCLES(5);                                     \
    fen::Push(r, kR4 | kLr);                           \
    FEN_CALL(IdListMenuSuspend);                       \
    FEN_CYCLES(3);                                     \
    r[4] = Work(r, pool);                              \
    fen::St16(r, r[4] + kCountdown, kCountdownFrames); \
    SetStep(r, r[4], next);                            \
    FEN_POP_RETURN(kR4)
#define KEYBOARD_OPEN(pool, mode, next)               \
    FEN_CYCLES(5);                                    \
    fen::Push(r, kR4 | kLr);                          \
    r[4] = Work(r, pool);                             \
    if (!CountdownDone(r, r[4])) FEN_POP_RETURN(kR4); \
    r[0] = mode;                                      \
    r[1] = r[2] = r[3] = 0;                           \
    FEN_CALL(DlgA488Open);                            \
    FEN_CYCLES(1);                                    \
    SetStep(r, r[4], next);                           \
    FEN_POP_RETURN(kR4)
#define KEYBOARD_CLOSE(pool, next)                         \
    FEN_CYCLES(5);                                         \
    fen::Push(r, kR4 | kLr);                               \
    r[4] = Work(r, pool);                                  \
    FEN_CALL(DlgA488Close);                                \
    FEN_CYCLES(2);                                         \
    if (r[0] != 0) {                                       \
        fen::St16(r, r[4] + kCountdown, kCountdownFrames); \
        SetStep(r, r[4], next);                            \
    }                                                      \
    FEN_POP_RETURN(kR4)
#define KEYBOARD_BACK(pool)                           \
    FEN_CYCLES(5);                                    \
    fen::Push(r, kR4 | kLr);                          \
    r[4] = Work(r, pool);                             \
    if (!CountdownDone(r, r[4])) FEN_POP_RETURN(kR4); \
    FEN_CALL(IdListMenuResume);                       \
    FEN_CYCLES(1);                                    \
    SetStep(r, r[4], 0);                              \
    FEN_POP_RETURN(kR4)

// Steps 10 and 15: suspend the list and wait before the keyboard opens.
FEN_FUNC(IdListStep10) { KEYBOARD_SUSPEND(0x0203C3A8, 11); }

FEN_FUNC(IdListStep15) { KEYBOARD_SUSPEND(0x0203C568, 16); }

// Steps 11 and 16: the keyboard for one character (kind name) or a name.
FEN_FUNC(IdListStep11) { KEYBOARD_OPEN(0x0203C404, kKeyboardKind, 12); }

FEN_FUNC(IdListStep16) { KEYBOARD_OPEN(0x0203C5C4, kKeyboardName, 17); }

// Step 12: the first character of the entered text filters by kind-name initial.
FEN_FUNC(IdListStep12) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Work(r, 0x0203C4B0);
    FEN_CALL(DlgA488Update);
    FEN_CYCLES(3);
    if (r[0] == kDone) {
        FEN_CALL(DlgA488Result);
        FEN_CYCLES(2);
        r[5] = fen::Ld8(r, r[0]);
        r[0] = r[5];
        FEN_CALL(IdListAnyKindInitial);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            fen::St16(r, fen::Ld32(r, kKindInitialCell), r[5]);
            SetFilter(r, 0x0203C4B0, kFilterKindInitial);
            FEN_CALL_NTH(IdListRearrange, 1);
            FEN_CYCLES(1);
            SetStep(r, r[4], 13);
        } else {
            SetFilter(r, 0x0203C4B0, kFilterNone);
            FEN_CALL_NTH(IdListRearrange, 2);
            FEN_CYCLES(1);
            SetStep(r, r[4], 21);
        }
    } else if (r[0] == kCancelled) {
        SetFilter(r, 0x0203C4B0, kFilterNone);
        FEN_CALL_NTH(IdListRearrange, 3);
        FEN_CYCLES(1);
        SetStep(r, r[4], 13);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Steps 13 and 18: close the keyboard, then wait again.
FEN_FUNC(IdListStep13) { KEYBOARD_CLOSE(0x0203C4EC, 14); }

FEN_FUNC(IdListStep18) { KEYBOARD_CLOSE(0x0203C6BC, 19); }

// Steps 14 and 19: after the wait, back to the list.
FEN_FUNC(IdListStep14) { KEYBOARD_BACK(0x0203C538); }

FEN_FUNC(IdListStep19) { KEYBOARD_BACK(0x0203C708); }

// Step 17: the first byte of the entered name filters by record-name initial.
FEN_FUNC(IdListStep17) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kNameBuffer;
    r[4] = Work(r, 0x0203C680);
    FEN_CALL(DlgA488Update);
    FEN_CYCLES(3);
    if (r[0] == kDone) {
        FEN_CALL(DlgA488Result);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[fen::SP];
        FEN_CALL(TextCopy);
        FEN_CYCLES(2);
        r[5] = fen::Ld8(r, r[fen::SP]);
        r[0] = r[5];
        FEN_CALL(IdListAnyNameInitial);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            fen::St8(r, fen::Ld32(r, kNameInitialCell), r[5]);
            SetFilter(r, 0x0203C680, kFilterNameInitial);
            FEN_CALL_NTH(IdListRearrange, 1);
            FEN_CYCLES(1);
            SetStep(r, r[4], 18);
        } else {
            SetFilter(r, 0x0203C680, kFilterNone);
            FEN_CALL_NTH(IdListRearrange, 2);
            FEN_CYCLES(1);
            SetStep(r, r[4], 21);
        }
    } else if (r[0] == kCancelled) {
        SetFilter(r, 0x0203C680, kFilterNone);
        FEN_CALL_NTH(IdListRearrange, 3);
        FEN_CYCLES(1);
        SetStep(r, r[4], 18);
    }
    r[fen::SP] += kNameBuffer;
    FEN_POP_RETURN(kR4 | kR5);
}

// Step 20: clears the filter.
FEN_FUNC(IdListStep20) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, 0x0203C738);
    SetFilter(r, 0x0203C738, kFilterNone);
    FEN_CALL(IdListRearrange);
    FEN_CALL(IdListMenuResume);
    FEN_CYCLES(1);
    SetStep(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Step 21: closes the keyboard before the no-match text.
FEN_FUNC(IdListStep21) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, 0x0203C75C);
    FEN_CALL(DlgA488Close);
    FEN_CYCLES(2);
    if (r[0] != 0) SetStep(r, r[4], 4);
    FEN_POP_RETURN(kR4);
}

// Clears the filter.
FEN_FUNC(IdListFilterClear) {
    FEN_CYCLES(3);
    SetFilter(r, kClearOwner, kFilterNone);
    FEN_RETURN_LR();
}

// The side window's content: the name of the current sort order.
FEN_FUNC(IdListSortLabelDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8 + kParamBlockSize;
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::Ld32(r, kSortNames) + 2 * fen::Ld32(r, Owner(r, kLabelOwner) + kSort));
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(6);
    for (u32 i = 0; i < kParamBlockSize; i += 4) fen::St32(r, r[fen::SP] + 8 + i, 0);
    fen::St32(r, r[fen::SP] + 8 + kParamStrings, r[0]);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    r[0] = r[4];
    r[1] = kLabelX;
    r[2] = kLabelY;
    r[3] = kLabelTextId;
    FEN_CALL(TextDrawIdB);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(1);
    r[fen::SP] += 8 + kParamBlockSize;
    FEN_POP_RETURN(kR4);
}

#undef KEYBOARD_SUSPEND
#undef KEYBOARD_OPEN
#undef KEYBOARD_CLOSE
#undef KEYBOARD_BACK
#undef FILTER_OUTCOME
