// The member summary dialog: one roster member's pages in a list window, a
// scrolled list page of up to 30 entries nine lines at a time with a cursor,
// and a detail window for the entry under the cursor.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::summary;

namespace {
constexpr u32 kContentCell = 0x0203F148, kContentTitles = 0x0203F14C, kOpenCell = 0x0203F340,
              kLayoutTable = 0x0203F344, kTitleId = 0x0203F348, kTitles = 0x0203F34C, kFlagsKind1 = 0x0203F350,
              kTemplate = 0x0203F354, kFlagsKind0 = 0x0203F358, kDrawRoutine = 0x0203F35C, kFinish = 0x0203F360,
              kFlagsOther = 0x0203F364, kSizeCell = 0x0203F394, kUpdateCell = 0x0203F8D4, kListWord = 0x0203F8D8,
              kDetailA = 0x0203F8DC, kDetailB = 0x0203F8E0, kDetailTemplate = 0x0203F8E4, kDetailValue = 0x0203F8E8,
              kEntriesCell = 0x0203F924, kPlaceCell = 0x0203F970, kForwardCell = 0x0203F988,
              kForwardTarget = 0x0203F98C, kCloseCell = 0x0203F9C8;
constexpr u32 kPageWords = 6, kRowBytes = 24, kLineHeight = 12, kFirstRowY = 16, kCursorKind = 1, kCursorColour = 3,
              kCursorTop = 17, kLastLine = 8, kWindowShown = 3, kDetailHeap = 0xA000;
constexpr u32 kArrowUp = 0x20000000, kArrowDown = 0x40000000, kHeldUp = 0x40000, kHeldDown = 0x80000;
// The list record handed to the window: index, row height, title id, first row, title text.
constexpr u32 kRecordIndex = 0, kRecordHeight = 4, kRecordTitleId = 8, kRecordFirstRow = 12, kRecordTitle = 72,
              kRecordBytes = 152;

u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
u32 PageWord(u32* r, u32 w) { return fen::Ld32(r, w + kPages + 4 * fen::LdS16(r, w + kPage)); }
u32 EntryByte(u32* r, u32 w, u32 i) { return fen::Ld8(r, w + kEntryIds + i); }
} // namespace

// The page drawer of the window: the selected page's title and content.
FEN_FUNC(DlgB252PageContent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Work(r, kContentCell);
    r[5] = PageWord(r, r[4]);
    r[0] = r[4] + kTitle;
    r[1] = fen::Ld16(r, fen::Ld32(r, kContentTitles) + 2 * r[5]);
    FEN_CALL(TextCopyByIdVeneer);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4] + kBlock;
    r[2] = r[4] + kDrawArea;
    FEN_CALL(MemberInfoPageDraw);
    FEN_POP_RETURN(kR4 | kR5);
}

// Opens the dialog on a member block with a layout kind; its window id.
FEN_FUNC(DlgB252Open) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8 + kRecordBytes;
    r[5] = r[0];
    r[6] = r[1];
    r[0] = kBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(6);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kOpenCell), r[4]);
    fen::St8(r, r[4] + kWindow, kNoWindow);
    for (u32 i = 0; i < kPageWords; i++) fen::St32(r, r[4] + kPages + 4 * i, 0);
    // The layout's pages, up to six, a 0 word ending them.
    r[7] = fen::Ld32(r, kLayoutTable) + kRowBytes * r[6];
    for (r[0] = 0; r[0] < kPageWords && fen::Ld32(r, r[7] + 4 * r[0]) != 0; r[0]++) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kPages + 4 * r[0], fen::Ld32(r, r[7] + 4 * r[0]));
    }
    fen::St16(r, r[4] + kPageCount, r[0]);
    fen::St16(r, r[4] + kPage, 0);
    fen::St16(r, r[4] + kPageShown, kNone);
    fen::St16(r, r[4] + kLine, 0);
    fen::St8(r, r[4] + kRedraw, 1);
    fen::St32(r, r[4] + kLayoutKind, r[6]);
    fen::St32(r, r[4] + kState, 1);
    r[0] = r[4] + kBlock;
    r[1] = r[5];
    r[2] = kBlockBytes;
    FEN_CALL(MemCopy);
    FEN_CYCLES(10);
    r[7] = r[fen::SP] + 8; // the list record
    for (u32 i = 0; i < kRecordBytes; i += 4) fen::St32(r, r[7] + i, 0);
    fen::St32(r, r[7] + kRecordIndex, fen::LdS16(r, r[4] + kPage));
    fen::St32(r, r[7] + kRecordHeight, kLineHeight);
    fen::St16(r, r[7] + kRecordTitleId, fen::Ld32(r, kTitleId));
    fen::St32(r, r[7] + kRecordFirstRow, kFirstRowY);
    fen::St32(r, r[7] + kRecordTitle, r[4] + kTitle);
    r[0] = r[4] + kTitle;
    r[1] = fen::Ld16(r, fen::Ld32(r, kTitles) + 2 * PageWord(r, r[4]));
    FEN_CALL(TextCopyByIdVeneer);
    FEN_CYCLES(4);
    if (r[6] <= 3) {
        r[0] = fen::Ld32(r, kTemplate);
        r[1] = fen::Ld32(r, r[6] == 0 ? kFlagsKind0 : r[6] == 1 ? kFlagsKind1 : kFlagsOther);
        r[2] = r[7];
        r[3] = fen::Ld32(r, kDrawRoutine);
        fen::OutArg(r, 0, fen::LdS16(r, r[4] + kPageCount));
        fen::OutArg(r, 1, 1);
        FEN_CALL(WinKindIFn305b4);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kWindow, r[0]);
        if (r[6] <= 1) {
            r[0] = fen::LdS8(r, r[4] + kWindow);
            r[1] = fen::Ld32(r, kFinish);
            FEN_CALL(WinKindISet440);
        }
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kWindow);
    r[fen::SP] += 8 + kRecordBytes;
    FEN_POP_RETURN(kR4ToR7);
}

// The list page's size: visible non-empty lines and the line height; 12.
FEN_FUNC(DlgB252ListSize) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = Work(r, kSizeCell) + kBlock;
    FEN_CALL(SummaryListCountVisible);
    FEN_CYCLES(4);
    fen::St32(r, r[4], r[0]);
    fen::St32(r, r[5], kLineHeight);
    r[0] = kLineHeight;
    FEN_POP_RETURN(kR4 | kR5);
}

// One frame of the dialog; 1 once it has ended (or without one).
FEN_FUNC(DlgB252Update) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = Work(r, kUpdateCell);
#define B252_RETURN(value)       \
    do {                         \
        r[0] = (value);          \
        r[fen::SP] += 16;        \
        FEN_POP_RETURN(kR4ToR8); \
    } while (0)
    if (r[4] == 0) B252_RETURN(1);
    r[5] = fen::LdS8(r, r[4] + kWindow);
    switch (fen::Ld32(r, r[4] + kState)) {
    case 0:
        r[0] = r[5];
        FEN_CALL(WinKindISet444);
        r[0] = r[5];
        FEN_CALL(WindowOpenVeneer);
        fen::St32(r, r[4] + kState, 1);
        B252_RETURN(0);
    case 1: break;
    case 3: {
        // The detail window for the entry under the cursor.
        r[6] = EntryByte(r, r[4], fen::LdS16(r, r[4] + kFirstEntry) + fen::LdS16(r, r[4] + kLine));
        r[0] = fen::Ld32(r, kDetailTemplate);
        r[1] = fen::Ld32(r, kDetailValue);
        r[2] = 0;
        r[3] = fen::Ld16(r, fen::Ld32(r, kDetailB) + 4 * r[6]);
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, fen::Ld16(r, fen::Ld32(r, kDetailA) + 4 * r[6]));
        fen::OutArg(r, 2, 0);
        FEN_CALL(WinKindECreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kDetail, r[0]);
        fen::St32(r, r[4] + kState, 4);
        B252_RETURN(0);
    }
    case 4:
        r[0] = fen::LdS8(r, r[4] + kDetail);
        FEN_CALL(WinKindEIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) B252_RETURN(0);
        r[0] = fen::LdS8(r, r[4] + kDetail);
        FEN_CALL(WinKindEClose);
        fen::St32(r, r[4] + kState, 0);
        B252_RETURN(0);
    default: B252_RETURN(0);
    }
    // Running.
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL_NTH(WinKindISet436, 1);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kRedraw) != 0) {
        r[0] = r[5];
        r[1] = PageWord(r, r[4]) == kListPage ? fen::LdS16(r, r[4] + kLine) : 0;
        FEN_CALL(WinKindISetCursor);
        r[0] = r[5];
        FEN_CALL(WinKindISet450);
        fen::St8(r, r[4] + kRedraw, 0);
    }
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL(InputPressedOrRepeat);
    FEN_CYCLES(2);
    r[6] = fen::Ld16(r, r[fen::SP]); // m
    r[0] = r[5];
    FEN_CALL(WinKindIPageFirstIndex);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kPage, r[0]);
    if (fen::LdS16(r, r[4] + kPage) != fen::LdS16(r, r[4] + kPageShown)) {
        fen::St16(r, r[4] + kPageShown, fen::Ld16(r, r[4] + kPage));
        fen::St8(r, r[4] + kRedraw, 1);
        B252_RETURN(0);
    }
    if (PageWord(r, r[4]) != kListPage) {
        r[0] = r[5];
        r[1] = kArrowUp;
        FEN_CALL_NTH(WinKindISetCoreFlags, 1);
        r[0] = r[5];
        r[1] = kArrowDown;
        FEN_CALL_NTH(WinKindISetCoreFlags, 2);
        r[0] = r[5];
        FEN_CALL_NTH(WinKindIIsOpen, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) B252_RETURN(1);
        r[0] = r[5];
        FEN_CALL_NTH(WindowCursorRequestVeneer, 1);
        B252_RETURN(0);
    }
    // The list page.
    r[0] = r[5];
    r[1] = fen::Ld32(r, kListWord);
    FEN_CALL_NTH(WinKindISet436, 2);
    r[0] = r[5];
    FEN_CALL(WinKindIGet432);
    FEN_CYCLES(2);
    r[7] = r[0]; // k
    r[8] = 0;    // e
    r[0] = r[5];
    FEN_CALL(WindowSlotByteGet);
    FEN_CYCLES(2);
    if (r[0] != kWindowShown) {
        FEN_CALL_NTH(DlgB252HasEntries, 1);
        FEN_CYCLES(2);
        r[8] = r[0] == 1 ? 1 : 0;
    }
    r[0] = r[5];
    FEN_CALL_NTH(WinKindIIsOpen, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        // The window ended: a detail when there is something to show and room for it.
        r[0] = r[5];
        FEN_CALL(WinKindICursorResult);
        FEN_CYCLES(2);
        if (S(r[0]) < 0) B252_RETURN(1);
        FEN_CALL_NTH(DlgB252HasEntries, 2);
        FEN_CYCLES(2);
        if (r[0] != 1) B252_RETURN(1);
        FEN_CALL_NTH(HeapLargestFreeBlock, 1);
        FEN_CYCLES(2);
        if (r[0] < kDetailHeap) B252_RETURN(1);
        r[0] = r[5];
        FEN_CALL_NTH(WindowHide, 1);
        fen::St32(r, r[4] + kState, 3);
        r[8] = 0;
    } else if ((r[6] & kKeyStart) != 0 && r[8] != 0) {
        FEN_CALL_NTH(DlgB252HasEntries, 3);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            r[0] = r[5];
            r[1] = 0;
            FEN_CALL(WinKindIPlaySound);
            FEN_CALL_NTH(HeapLargestFreeBlock, 2);
            FEN_CYCLES(2);
            if (r[0] >= kDetailHeap) {
                r[0] = r[5];
                FEN_CALL(WinKindIFinish);
                r[0] = r[5];
                FEN_CALL_NTH(WindowHide, 2);
                fen::St32(r, r[4] + kState, 3);
                r[8] = 0;
            }
        }
    } else if (((r[6] & kKeyUp) != 0 || (r[7] & kHeldUp) != 0) && r[8] != 0) {
        if (fen::LdS16(r, r[4] + kLine) == 0) {
            if (fen::LdS16(r, r[4] + kFirstEntry) != 0) {
                fen::St16(r, r[4] + kFirstEntry, fen::LdS16(r, r[4] + kFirstEntry) - 1);
                fen::St8(r, r[4] + kRedraw, 1);
                if ((r[6] & kKeyUp) != 0) {
                    r[0] = kSoundCursor;
                    FEN_CALL_NTH(SndPlayFromIdTable, 1);
                }
            }
        } else {
            r[0] = r[5];
            FEN_CALL_NTH(WinKindIGetCursor, 1);
            FEN_CYCLES(2);
            if (r[0] == 0 && (r[7] & kHeldUp) == 0) {
                r[0] = kSoundCursor;
                FEN_CALL_NTH(SndPlayFromIdTable, 2);
            }
            fen::St16(r, r[4] + kLine, fen::LdS16(r, r[4] + kLine) - 1);
        }
    } else if (((r[6] & kKeyDown) != 0 || (r[7] & kHeldDown) != 0) && r[8] != 0) {
        if (fen::LdS16(r, r[4] + kLine) == kLastLine) {
            if (EntryByte(r, r[4], fen::LdS16(r, r[4] + kFirstEntry) + kLines) != 0) {
                fen::St16(r, r[4] + kFirstEntry, fen::LdS16(r, r[4] + kFirstEntry) + 1);
                fen::St8(r, r[4] + kRedraw, 1);
                if ((r[6] & kKeyDown) != 0) {
                    r[0] = kSoundCursor;
                    FEN_CALL_NTH(SndPlayFromIdTable, 3);
                }
            }
        } else {
            r[0] = r[5];
            FEN_CALL_NTH(WinKindIGetCursor, 2);
            FEN_CYCLES(2);
            if (r[0] == kLastLine && (r[7] & kHeldDown) == 0) {
                r[0] = kSoundCursor;
                FEN_CALL_NTH(SndPlayFromIdTable, 4);
            }
            if (EntryByte(r, r[4], fen::LdS16(r, r[4] + kLine) + 1) != 0)
                fen::St16(r, r[4] + kLine, fen::LdS16(r, r[4] + kLine) + 1);
        }
    }
    // The scroll marks, then the cursor.
    FEN_CYCLES(6);
    r[0] = r[5];
    r[1] = kArrowDown;
    if (EntryByte(r, r[4], fen::LdS16(r, r[4] + kFirstEntry) + kLines) != 0)
        FEN_CALL_NTH(WinKindIClearCoreFlags, 1);
    else
        FEN_CALL_NTH(WinKindISetCoreFlags, 3);
    r[0] = r[5];
    r[1] = kArrowUp;
    if (fen::LdS16(r, r[4] + kFirstEntry) != 0)
        FEN_CALL_NTH(WinKindIClearCoreFlags, 2);
    else
        FEN_CALL_NTH(WinKindISetCoreFlags, 4);
    r[0] = r[5];
    if (r[8] != 0) {
        r[1] = kCursorKind;
        r[2] = kCursorColour;
        r[3] = kLineHeight * fen::LdS16(r, r[4] + kLine) + kCursorTop;
        FEN_CALL_NTH(WinKindISetMark, 1);
    } else {
        FEN_CALL_NTH(WindowCursorRequestVeneer, 2);
    }
    B252_RETURN(0);
#undef B252_RETURN
}

// Whether the list page has any entry.
FEN_FUNC(DlgB252HasEntries) {
    FEN_CYCLES(4);
    r[1] = Work(r, kEntriesCell);
    r[0] = 0;
    for (r[2] = 0; r[2] < kEntries; r[2]++) {
        FEN_CYCLES(3);
        if (EntryByte(r, r[1], r[2]) != 0) {
            r[0] = 1;
            break;
        }
    }
    FEN_RETURN_LR();
}

// The window's cursor hook: the list cursor follows the window's chosen line.
FEN_FUNC(DlgB252CursorPlace) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    if (r[1] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[4] = r[0];
    r[5] = Work(r, kPlaceCell);
    FEN_CALL(WinKindICursorResult);
    FEN_CYCLES(4);
    fen::St16(r, r[5] + kLine, r[0]);
    r[0] = r[4];
    r[1] = kCursorKind;
    r[2] = kCursorColour;
    r[3] = kLineHeight * fen::LdS16(r, r[5] + kLine) + kCursorTop;
    FEN_CALL(WinKindISetMark);
    FEN_POP_RETURN(kR4 | kR5);
}

// Hands the dialog's window id on to the module's continuation.
FEN_FUNC(DlgB252ForwardId) {
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, Work(r, kForwardCell) + kWindow);
    FEN_JUMP(fen::Ld32(r, kForwardTarget));
}

// Closes the window and frees the dialog.
FEN_FUNC(DlgB252Close) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCloseCell);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kWindow);
    FEN_CALL(WinKindIClose);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}
