// The id-list menu: the player picks one member record from a list collected
// by mode, filtered and sorted, shown in a routine-fed menu beside a side
// window; the chosen id and the id under the cursor outlive the menu.
#include <initializer_list>

#include "game/main/dialogs/common.h"

using namespace dialogs;
using namespace dialogs::idlist;

namespace {
constexpr u32 kOpenFrameRoutine = 0x02039C60, kOpenOwner = 0x0203A4D4, kOpenCount = 0x0203A4DC,
              kOpenRoster = 0x0203A4E0, kTitleMode9 = 0x0203A4E8, kTitleMembers = 0x0203A4EC,
              kTitleOther = 0x0203A4F0, kListTemplate = 0x0203A4F4, kFlagsMode9 = 0x0203A4F8,
              kItemRoutine = 0x0203A4FC, kFlagsMembers = 0x0203A500, kYRoutine = 0x0203A504, kXRoutine = 0x0203A508,
              kFlagsDefault = 0x0203A50C, kSelectRoutine = 0x0203A510, kSideTemplate = 0x0203A514,
              kSideDraw = 0x0203A518, kCloseOwner = 0x0203A5A4, kSaveOwner = 0x0203A5EC, kFinishOwner = 0x0203A614,
              kSuspendIfOwner = 0x0203A634, kResumeIfOwner = 0x0203A654, kSuspendOwner = 0x0203A6B8,
              kResumeOwner = 0x0203A750, kResumeSideTemplate = 0x0203A754, kResumeSideDraw = 0x0203A758,
              kItemOwner = 0x0203A960, kItemRoster = 0x0203A964, kFormatA = 0x0203A968, kFormatB = 0x0203A96C,
              kIsOpenOwner = 0x0203A9B4, kActiveOwner = 0x0203A9E8, kInteractiveOwner = 0x0203AA1C,
              kCursorOwner = 0x0203AAAC, kSelectedOwner = 0x0203AAF4, kFindOwner = 0x0203AB38;
constexpr u32 kTitleMode10 = 0x2B8, kRowHeight = 13, kTitleHeight = 16, kRowsDefault = 8, kRowsOther = 6;
constexpr u32 kLayoutBMode = 9, kFirstPlainRecord = 5, kSaveMode = 2, kWindowShown = 3, kResultBytes = 64;
constexpr u32 kColourD = 0x44, kColourF = 0x46, kColourW = 0x57, kColourY = 0x59, kMarkUnavailable = 3;
constexpr u32 kEvalCount = 8, kEntrySlots = 4;

u32 Owner(u32* r, u32 pool) { return fen::Ld32(r, pool); }
u32 Work(u32* r, u32 pool) { return fen::Ld32(r, Owner(r, pool) + idlist::kWork); }
bool ListExists(u32* r, u32 work) { return work != 0 && fen::LdS8(r, work + kListWindow) != fen::Sext8(kNoWindow); }
bool MembersLayout(u32 mode) { return mode == 6 || mode == 10 || mode == 11 || mode == 12; }

// Appends an id; the array's bound holds whatever the record count.
void Append(u32* r, u32 work, u32 id) {
    const u32 n = fen::Ld32(r, work + kCount);
    if (n >= kIdSlots) return;
    fen::St16(r, work + kIds + 2 * n, id);
    fen::St32(r, work + kCount, n + 1);
}

// The filter flags F8 to F16 of each mode; F15 of modes 7 and 8 is decided at
// run time.
// clang-format off
constexpr u8 kModeFlags[13][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on
} // namespace

// Opens the menu in mode M with the default options; -2 when nothing opens.
FEN_FUNC(IdListMenuOpenEx) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[2] = 2;
    FEN_CALL(IdListMenuOpen);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[4] != fen::Sext8(kNoWindow)) {
        r[1] = fen::Ld32(r, kOpenFrameRoutine);
        FEN_CALL(MenuESetFrameRoutine);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Opens the menu: collects the ids of mode M, arranges them, creates the list
// window (and the side window of the default layout); its id, or -2.
FEN_FUNC(IdListMenuOpen) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= 8 + kResultBytes;
    r[4] = r[0];
    r[7] = r[2];
    FEN_CALL(IdListModeEmpty);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = kNone - 1;
        r[fen::SP] += 8 + kResultBytes;
        FEN_POP_RETURN(kR4ToR9);
    }
    r[5] = Owner(r, kOpenOwner);
    if (fen::Ld32(r, r[5] + idlist::kWork) == 0) {
        r[0] = kWorkBytes;
        r[1] = kWorkHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(2);
        fen::St32(r, r[5] + idlist::kWork, r[0]);
    }
    FEN_CYCLES(8);
    if (fen::Ld32(r, r[5] + kMode) != r[4]) {
        fen::St32(r, r[5] + kSort, 1);
        fen::St32(r, r[5] + kFilter, 0);
        fen::St32(r, r[5] + kMode, r[4]);
        fen::St16(r, r[5] + kCursorId, 0);
    }
    fen::St16(r, r[5] + kChosen, fen::Ld16(r, r[5] + kCursorId));
    r[6] = fen::Ld32(r, r[5] + idlist::kWork);
    fen::St32(r, r[6] + kArgument, r[7]);
    for (u32 flag = kF8; flag <= kF16; flag++) fen::St8(r, r[6] + flag, 0);
    for (u32 id :
         {kListWindow, kSideWindow, kTextBox, kSortMenu, kOptionsMenu, kValueMenu, kNumber + number::kWindow})
        fen::St8(r, r[6] + id, kNoWindow);
    fen::St16(r, r[6] + kModeValue, 0);
    fen::St8(r, r[6] + kOwnsSide, 0);
    if (r[4] <= 12) {
        for (u32 i = 0; i < 9; i++)
            if (kModeFlags[r[4]][i] != 0) fen::St8(r, r[6] + kF8 + i, 1);
    }
    if (r[4] == 7 || r[4] == 8) {
        FEN_CALL(GameVarMode50);
        FEN_CYCLES(2);
        if (r[0] == kSaveMode) {
            FEN_CALL(SaveModeCheck);
            FEN_CYCLES(2);
            if (r[0] != 0) fen::St8(r, r[6] + kF15, 1);
        }
    }
    // Collect.
    FEN_CYCLES(6);
    fen::St32(r, r[6] + kCount, 0);
    for (u32 i = 0; i < kIdSlots; i++) fen::St16(r, r[6] + kIds + 2 * i, kNone);
    r[9] = fen::Ld32(r, kOpenCount); // N
    if (r[4] == 5) {
        FEN_CALL(RosterForwardR0Ten);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CALL(RosterMember0Ptr);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[1] = r[fen::SP] + 8;
                FEN_CALL_NTH(KindSuccessorScan, 1);
                FEN_CYCLES(2);
                if (fen::Ld16(r, r[fen::SP] + 8 + kEvalCount) != 0) {
                    FEN_CALL(RosterMember0Index);
                    FEN_CYCLES(2);
                    Append(r, r[6], r[0]);
                }
            }
            FEN_CALL(RosterMember1Ptr);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[1] = r[fen::SP] + 8;
                FEN_CALL_NTH(KindSuccessorScan, 2);
                FEN_CYCLES(2);
                if (fen::Ld16(r, r[fen::SP] + 8 + kEvalCount) != 0) {
                    FEN_CALL(RosterMember1Index);
                    FEN_CYCLES(2);
                    Append(r, r[6], r[0]);
                }
            }
            for (r[8] = kFirstPlainRecord; S(r[8]) < S(r[9]); r[8]++) {
                FEN_CYCLES(6);
                r[0] = fen::Ld32(r, fen::Ld32(r, kOpenRoster)) + kRec68Bytes * r[8];
                if ((fen::Ld8(r, r[0] + kRec68Flags) & 1) == 0) continue;
                r[1] = r[fen::SP] + 8;
                FEN_CALL_NTH(KindSuccessorScan, 3);
                FEN_CYCLES(2);
                if (fen::Ld16(r, r[fen::SP] + 8 + kEvalCount) != 0) Append(r, r[6], r[8]);
            }
        }
    } else if (r[4] == 6 || r[4] == 9 || MembersLayout(r[4])) {
        FEN_CALL_NTH(RosterModeAdjustA, 1);
        FEN_CYCLES(2);
        if (fen::Sext16(r[0]) != kNone) Append(r, r[6], r[0]);
        FEN_CALL_NTH(RosterModeAdjustB, 1);
        FEN_CYCLES(2);
        if (fen::Sext16(r[0]) != kNone) Append(r, r[6], r[0]);
        FEN_CALL_NTH(RosterFlag272, 1);
        FEN_CYCLES(2);
        if (fen::Sext16(r[0]) != kNone) Append(r, r[6], r[0]);
        for (r[8] = kFirstPlainRecord; S(r[8]) < S(r[9]); r[8]++) {
            FEN_CYCLES(6);
            if ((fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kOpenRoster)) + kRec68Bytes * r[8] + kRec68Flags) & 1) == 0)
                continue;
            r[0] = r[8];
            FEN_CALL(RosterSlotContains);
            FEN_CYCLES(2);
            if (r[0] != 0) Append(r, r[6], r[8]);
        }
    } else {
        for (u32 lookup = 0; lookup < 3; lookup++) {
            FEN_CYCLES(4);
            if (fen::Ld8(r, r[6] + (lookup == 0 ? kF9 : kF10)) != 0) continue;
            if (lookup == 0)
                FEN_CALL_NTH(RosterModeAdjustA, 2);
            else if (lookup == 1)
                FEN_CALL_NTH(RosterModeAdjustB, 2);
            else
                FEN_CALL_NTH(RosterFlag272, 2);
            FEN_CYCLES(2);
            r[8] = fen::Sext16(r[0]);
            if (r[8] == kNone) continue;
            r[0] = r[8];
            FEN_CALL_NTH(IdListRecordAllowed, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) Append(r, r[6], r[8]);
        }
        for (r[8] = kFirstPlainRecord; S(r[8]) < S(r[9]); r[8]++) {
            FEN_CYCLES(4);
            r[0] = r[8];
            FEN_CALL_NTH(IdListRecordAllowed, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) Append(r, r[6], r[8]);
        }
    }
    FEN_CALL(IdListArrange);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[5] + kCursorId);
    FEN_CALL(IdListMenuFindId);
    FEN_CYCLES(8);
    fen::St32(r, r[6] + kLayoutIndex, r[0]);
    r[0] = r[4] == 2 || r[4] == 6 || r[4] == 11 || r[4] == 12 ? fen::Ld32(r, kTitleMembers)
           : r[4] == kLayoutBMode                             ? fen::Ld32(r, kTitleMode9)
           : r[4] == 10                                       ? kTitleMode10
                                                              : fen::Ld32(r, kTitleOther);
    fen::St16(r, r[6] + kLayoutTitle, r[0]);
    fen::St32(r, r[6] + kLayoutTitleHeight, kTitleHeight);
    fen::St32(r, r[6] + kLayoutRowHeight, kRowHeight);
    // The list window, by layout.
    r[0] = fen::Ld32(r, kListTemplate);
    r[2] = r[6] + kLayout;
    r[3] = fen::Ld32(r, kItemRoutine);
    fen::OutArg(r, 0, fen::LdS16(r, r[6] + kShown));
    if (MembersLayout(r[4])) {
        r[1] = fen::Ld32(r, kFlagsMembers);
        fen::OutArg(r, 1, kRowsOther);
    } else if (r[4] == kLayoutBMode) {
        fen::St32(r, r[6] + kLayoutMarks, r[6] + kMarks);
        r[1] = fen::Ld32(r, kFlagsMode9);
        fen::OutArg(r, 1, kRowsOther);
    } else {
        fen::St32(r, r[6] + kLayoutY, fen::Ld32(r, kYRoutine));
        fen::St32(r, r[6] + kLayoutX, fen::Ld32(r, kXRoutine));
        fen::St32(r, r[6] + kStep, 0);
        r[1] = fen::Ld32(r, kFlagsDefault);
        fen::OutArg(r, 1, kRowsDefault);
    }
    FEN_CALL(MenuECreate);
    FEN_CYCLES(3);
    fen::St8(r, r[6] + kListWindow, r[0]);
    if (!MembersLayout(r[4]) && r[4] != kLayoutBMode) {
        r[0] = fen::LdS8(r, r[6] + kListWindow);
        r[1] = fen::Ld32(r, kSelectRoutine);
        FEN_CALL(MenuESetSelectRoutine);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kSideTemplate);
        r[1] = fen::Ld32(r, kSideDraw);
        FEN_CALL(WinKindHOpen);
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kSideWindow, r[0]);
        fen::St8(r, r[6] + kOwnsSide, 1);
    }
    r[0] = fen::LdS8(r, r[6] + kListWindow);
    r[fen::SP] += 8 + kResultBytes;
    FEN_POP_RETURN(kR4ToR9);
}

// Closes the menu, saving the chosen id and the id under the cursor.
FEN_FUNC(IdListMenuClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Owner(r, kCloseOwner);
    r[4] = fen::Ld32(r, r[5] + idlist::kWork);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CALL(IdListMenuCursor);
    FEN_CYCLES(2);
    fen::St16(r, r[5] + kChosen, r[0]);
    FEN_CALL(IdListMenuSelectedId);
    FEN_CYCLES(3);
    fen::St16(r, r[5] + kCursorId, r[0]);
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    FEN_CALL(MenuEClose);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kSideWindow);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(WinKindHClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSideWindow, kNoWindow);
    }
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[5] + idlist::kWork, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Saves the two ids; 0 when closed, else whether the list window still runs.
FEN_FUNC(IdListMenuSaveIds) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Owner(r, kSaveOwner);
    if (fen::Ld32(r, r[4] + idlist::kWork) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(IdListMenuCursor);
    FEN_CYCLES(2);
    fen::St16(r, r[4] + kChosen, r[0]);
    FEN_CALL(IdListMenuSelectedId);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kCursorId, r[0]);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + idlist::kWork) + kListWindow);
    FEN_CALL(MenuEIsOpen);
    FEN_POP_RETURN(kR4);
}

// Confirms the entry under the cursor without a sound.
FEN_FUNC(IdListMenuFinish) {
    FEN_CYCLES(4);
    r[0] = Work(r, kFinishOwner);
    if (r[0] == 0) FEN_RETURN_LR();
    r[0] = fen::LdS8(r, r[0] + kListWindow);
    FEN_TAIL(MenuEFinish);
}

// Suspends the menu when it is open.
FEN_FUNC(IdListMenuSuspendIfOpen) {
    FEN_CYCLES(4);
    if (Work(r, kSuspendIfOwner) == 0) FEN_RETURN_LR();
    FEN_TAIL(IdListMenuSuspend);
}

// Resumes the menu when it is open.
FEN_FUNC(IdListMenuResumeIfOpen) {
    FEN_CYCLES(4);
    if (Work(r, kResumeIfOwner) == 0) FEN_RETURN_LR();
    FEN_TAIL(IdListMenuResume);
}

// Hides the list while another window takes over; the ids are saved.
FEN_FUNC(IdListMenuSuspend) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Owner(r, kSuspendOwner);
    FEN_CALL(IdListMenuCursor);
    FEN_CYCLES(2);
    fen::St16(r, r[5] + kChosen, r[0]);
    FEN_CALL(IdListMenuSelectedId);
    FEN_CYCLES(3);
    fen::St16(r, r[5] + kCursorId, r[0]);
    r[4] = fen::Ld32(r, r[5] + idlist::kWork);
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    FEN_CALL(WindowHide);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kSideWindow);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(WinKindHClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSideWindow, kNoWindow);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Shows the list again and brings back the side window of its layout.
FEN_FUNC(IdListMenuResume) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kResumeOwner);
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    FEN_CALL(WindowSlotByteGet);
    FEN_CYCLES(2);
    if (r[0] == kWindowShown) {
        r[0] = fen::LdS8(r, r[4] + kListWindow);
        FEN_CALL(WindowOpenVeneer);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    FEN_CALL(MenuEReset);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kOwnsSide) == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::LdS8(r, r[4] + kSideWindow);
    if (r[0] == fen::Sext8(kNoWindow)) {
        r[0] = fen::Ld32(r, kResumeSideTemplate);
        r[1] = fen::Ld32(r, kResumeSideDraw);
        FEN_CALL(WinKindHOpen);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSideWindow, r[0]);
    } else {
        FEN_CALL(WinKindHSetB);
    }
    FEN_POP_RETURN(kR4);
}

// The list window's item text: colour letter, kind value and name of the record.
FEN_FUNC(IdListItemText) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= 40; // +8 name (11 bytes), +20 kind value (16 bytes)
    r[4] = r[0];      // buffer
    r[10] = Owner(r, kItemOwner);
    r[5] = fen::Ld32(r, r[10] + idlist::kWork);
    r[6] = fen::LdS16(r, r[5] + kIds + 2 * r[1]);                        // id
    r[7] = fen::Ld32(r, fen::Ld32(r, kItemRoster)) + kRec68Bytes * r[6]; // R
    r[9] = r[5] + kMarks + r[1];                                         // mark
    fen::St8(r, r[9], 0);
    r[8] = kColourD;
    if (fen::Ld32(r, r[10] + kMode) == kLayoutBMode) {
        r[0] = fen::Ld16(r, r[5] + kModeValue);
        FEN_CALL(Rec16Half8CurU);
        FEN_CYCLES(4);
        r[0] &= 0xFFFF; // V
        r[1] = 0;       // matched
        for (u32 j = 0; j < kEntrySlots; j++) {
            FEN_CYCLES(5);
            const u32 entry = r[7] + kRec68Slots + kRec68SlotBytes * j;
            if ((fen::Ld8(r, entry + kRec68SlotFlags) & 1) != 0 && fen::Ld16(r, entry + kRec68SlotId) == r[0]) {
                r[1] = 1;
                break;
            }
        }
        fen::St32(r, r[fen::SP] + 4, r[1]);
        r[1] = fen::LdS16(r, r[7] + kRec68Kind);
        FEN_CALL(KindListsHaveId);
        FEN_CYCLES(3);
        if (r[0] != 0 && fen::Ld32(r, r[fen::SP] + 4) == 0) {
            r[0] = r[6];
            FEN_CALL_NTH(RosterSlotContains, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[6];
                FEN_CALL_NTH(RosterMemberIsSelected, 1);
                FEN_CYCLES(2);
                r[8] = r[0] != 0 ? kColourY : kColourF;
            }
        } else {
            fen::St8(r, r[9], kMarkUnavailable);
        }
    } else {
        r[0] = r[6];
        FEN_CALL_NTH(RosterSlotContains, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[6];
            FEN_CALL_NTH(RosterMemberIsSelected, 2);
            FEN_CYCLES(2);
            r[8] = r[0] != 0 ? kColourY : kColourF;
        } else if (fen::Ld32(r, r[10] + kMode) <= 2 || fen::Ld32(r, r[10] + kMode) > 12) {
            r[0] = r[6];
            FEN_CALL(RosterMemberCanJoin);
            FEN_CYCLES(2);
            r[8] = r[0] == 0 ? kColourW : kColourD;
        }
    }
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + 8;
    r[1] = r[7] + kRec68Name;
    r[2] = kNameBytes;
    FEN_CALL(TextCopyBounded);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[7] + kRec68Kind);
    FEN_CALL(KindDefHalf4);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[fen::SP] + 20;
    r[2] = 3;
    FEN_CALL(TextNumberPadded);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[2] = r[fen::SP] + 20;
    if (fen::Ld8(r, r[9]) == 0) {
        r[1] = fen::Ld32(r, kFormatA);
        r[3] = r[8];
        fen::OutArg(r, 0, r[fen::SP] + 8);
        FEN_CALL_NTH(IdListPrintFormat, 1);
    } else {
        r[1] = fen::Ld32(r, kFormatB);
        r[3] = r[fen::SP] + 8;
        FEN_CALL_NTH(IdListPrintFormat, 2);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[fen::SP] += 40;
    FEN_POP_RETURN(kR4ToR10);
}

// The item text's formatted print (variadic, no size limit).
FEN_FUNC(IdListPrintFormat) { return PrintFormatVariadic(f, r); }

// 1 while the menu's work object exists.
FEN_FUNC(IdListMenuIsOpen) {
    FEN_CYCLES(4);
    r[0] = Work(r, kIsOpenOwner) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether the list window still runs; 0 without one.
FEN_FUNC(IdListMenuIsActive) {
    FEN_CYCLES(5);
    r[0] = Work(r, kActiveOwner);
    if (!ListExists(r, r[0])) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = fen::LdS8(r, r[0] + kListWindow);
    FEN_TAIL(MenuEIsOpen);
}

// Whether the list window takes input; 0 without one.
FEN_FUNC(IdListMenuIsInteractive) {
    FEN_CYCLES(5);
    r[0] = Work(r, kInteractiveOwner);
    if (!ListExists(r, r[0])) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = fen::LdS8(r, r[0] + kListWindow);
    FEN_TAIL(MenuEIsInteractive);
}

// The chosen id: the confirmed (or, while running, the current) entry, -1 for
// none; the saved one while closed.
FEN_FUNC(IdListMenuCursor) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kCursorOwner);
    if (!ListExists(r, r[4])) {
        r[0] = fen::LdS16(r, Owner(r, kCursorOwner) + kChosen);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    FEN_CALL(MenuEIsOpen);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    if (r[1] != 0)
        FEN_CALL(MenuESelectedIndex);
    else
        FEN_CALL(MenuEResult);
    FEN_CYCLES(3);
    r[0] = S(fen::Sext16(r[0])) < 0 ? kNone : fen::LdS16(r, r[4] + kIds + 2 * fen::Sext16(r[0]));
    FEN_POP_RETURN(kR4);
}

// The id under the cursor; the saved one while closed.
FEN_FUNC(IdListMenuSelectedId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kSelectedOwner);
    if (!ListExists(r, r[4])) {
        r[0] = fen::LdS16(r, Owner(r, kSelectedOwner) + kCursorId);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::LdS8(r, r[4] + kListWindow);
    FEN_CALL(MenuESelectedIndex);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[4] + kIds + 2 * r[0]);
    FEN_POP_RETURN(kR4);
}

// The shown position of an id, or -1.
FEN_FUNC(IdListMenuFindId) {
    FEN_CYCLES(5);
    r[0] = fen::Sext16(r[0]);
    r[3] = Work(r, kFindOwner);
    r[2] = fen::LdS16(r, r[3] + kShown);
    for (r[1] = 0; S(r[1]) < S(r[2]); r[1]++) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, r[3] + kIds + 2 * r[1]) == r[0]) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    r[0] = kNone;
    FEN_RETURN_LR();
}
