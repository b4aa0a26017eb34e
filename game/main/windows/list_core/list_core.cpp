// The list core's shared helpers: the list event sampler and sound gate, the
// limited input step, touch rows and marks, cursor moves, paging and the row
// pitch. Each works on the list core record it is given.
#include "game/main/windows/list_core/list_core_ops.h"

using namespace windows;

namespace {
constexpr u32 kStubTargetPool = 0x02031910;
constexpr u32 kPageNextPool = 0x02032808, kPagePrevPool = 0x02032828, kPageFwd10Pool = 0x02032860,
              kPageBack10Pool = 0x02032890;
constexpr u32 kTenPages = 10;

// ListInputSample's frame: the held, newly pressed and repeating buttons.
constexpr u32 kHeld = 0, kPressed = 2, kRepeat = 4, kSampleFrame = 8;
// ListCoreInputStepLimit's frame: the touch snapshot.
constexpr u32 kStepSnapshot = 0, kStepFrame = 40;
// ListCoreRowHitEx's frame: the row rectangle.
constexpr u32 kHitFrame = kRectSize;

} // namespace

// Continues at the routine in its pool word with every register as it came.
FEN_FUNC(FarBranchStub31908) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kStubTargetPool));
}

// One frame of channel 0 as list events: new presses of the action buttons,
// else the direction repeat; the held shoulder buttons; the touch snapshot.
FEN_FUNC(ListInputSample) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kSampleFrame;
    r[5] = r[0];
    r[6] = r[1];
    r[4] = 0;
    r[0] = 0;
    r[1] = r[fen::SP] + kHeld;
    FEN_CALL(InputGetHeld);
    FEN_CYCLES(2);
    r[0] = 0;
    r[1] = r[fen::SP] + kPressed;
    FEN_CALL(MaskRecordStep);
    FEN_CYCLES(16);
    r[0] = fen::Ld16(r, r[fen::SP] + kPressed);
    r[1] = fen::Ld16(r, r[fen::SP] + kHeld);
    if (r[0] & kKeyA) r[4] |= kInA;
    if (r[0] & kKeyB) r[4] |= kInB;
    if (r[0] & kKeyY) r[4] |= kInY;
    if (r[0] & kKeyX) r[4] |= kInX;
    if (r[0] & kKeyL) {
        r[4] |= kInL;
        if (r[1] & kKeyR) r[4] |= kInLWithR;
    }
    if (r[0] & kKeyStart) r[4] |= kInStart;
    if (r[0] & kKeySelect) r[4] |= kInSelect;
    fen::Subs(r, r[4], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[1] = r[fen::SP] + kRepeat;
        FEN_CALL(InputRepeatStep);
        FEN_CYCLES(14);
        r[0] = fen::Ld16(r, r[fen::SP] + kRepeat);
        if ((r[6] & kFlagArrows) != 0 && (fen::Ld16(r, r[fen::SP] + kHeld) & kKeyR) != 0) {
            if (r[0] & kKeyUp) r[4] |= kInRUp;
            if (r[0] & kKeyDown) r[4] |= kInRDown;
        } else {
            if (r[0] & kKeyUp) r[4] |= kInUp;
            if (r[0] & kKeyDown) r[4] |= kInDown;
        }
        if (r[0] & kKeyLeft) r[4] |= kInLeft;
        if (r[0] & kKeyRight) r[4] |= kInRight;
    } else {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL(InputRepeatResetB);
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld16(r, r[fen::SP] + kHeld);
    if (r[1] & kKeyL) r[4] |= kInLHeld;
    if (r[1] & kKeyR) r[4] |= kInRHeld;
    if (r[5] != 0) {
        FEN_CALL(GlobalFlagIsSet);
        FEN_CYCLES(2);
        fen::Subs(r, r[0], 1);
        r[0] = r[5];
        if (fen::EQ(r))
            FEN_CALL(TouchSnapshotGet);
        else
            FEN_CALL(TouchSnapshotClear);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[fen::SP] += kSampleFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// Plays a list sound when the flags word has sounds on; 1 when it did.
FEN_FUNC(ListFlagsPlaySound) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    if ((r[0] & kFlagSounds) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(1);
    r[0] = r[1];
    FEN_CALL(SndPlayFromIdTable);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// One frame of keys for a list whose Up and Down stop at a row limit; 1 when
// the page changed or the mark countdown ended.
FEN_FUNC(ListCoreInputStepLimit) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kStepFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[9] = fen::InArg(r, f, 0); // row limit
    r[7] = fen::Ld32(r, r[4] + kListPage);
    r[8] = fen::Ld32(r, r[4] + kListCursor);
    if ((r[3] & 0xFF) == 0) {
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kStepSnapshot;
        FEN_CALL(TouchSnapshotClear);
        r[10] = 0; // events
    } else {
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kStepSnapshot;
        r[1] = fen::Ld32(r, r[4] + kListFlags);
        FEN_CALL(ListInputSample);
        FEN_CYCLES(8);
        r[10] = r[0];
        r[1] = fen::Ld32(r, r[4] + kListFlags);
        if ((r[1] & (kFlagPaged | kFlagPagesByR)) == (kFlagPaged | kFlagPagesByR) && (r[1] & kFlagNoPageKeys) == 0 &&
            (r[0] & kInRHeld) != 0) {
            if (r[0] & kInUp) {
                FEN_CYCLES(1);
                r[0] = r[4];
                FEN_CALL_NTH(ListCorePagePrev, 1);
            } else if (r[0] & kInDown) {
                FEN_CYCLES(1);
                r[0] = r[4];
                FEN_CALL_NTH(ListCorePageNext, 1);
            }
        } else if ((r[1] & kFlagNoCursorKeys) == 0) {
            if (r[0] & kInUp) {
                FEN_CYCLES(2);
                r[0] = r[4];
                r[1] = r[9];
                FEN_CALL(ListCoreCursorUpClamp);
            } else if (r[0] & kInDown) {
                FEN_CYCLES(2);
                r[0] = r[4];
                r[1] = r[9];
                FEN_CALL(ListCoreCursorDownClamp);
            }
        }
        WINKINDS_STEP_PAGE_KEYS(ListCorePagePrev, ListCorePageNext, ListCorePageBack10, ListCorePageFwd10);
    }
    WINKINDS_STEP_TAIL(MenuListSound);
}

// Starts the six-frame mark of a button report, with no area.
FEN_FUNC(ListCoreMarkStart) {
    FEN_CYCLES(8);
    MarkStart(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// Starts the six-frame mark of an area given in screen pixels (0: no area).
FEN_FUNC(ListCoreMarkRect) {
    FEN_CYCLES(6);
    if (r[1] == 0) {
        FEN_CYCLES(6);
        MarkStart(r, r[0], 0);
        fen::St32(r, r[0] + kListHighlightItem, 0xFFFFFFFF);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(14);
    MarkArea(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// The row of the list under the touch point, rows of a given count and height
// in pixels; with a mark byte the six-frame mark starts on it. -1 for none.
FEN_FUNC(ListCoreRowHitEx) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kHitFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if ((fen::Ld16(r, r[5] + kSnapFlags) & r[6]) == 0) {
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += kHitFrame;
        FEN_POP_RETURN(kR4ToR10);
    }
    FEN_CYCLES(12);
    r[7] = BandEdge(r, r[4], r[3], S(r[3]) >= 0);
    r[8] = BandEdge(r, r[4], fen::InArg(r, f, 0), S(fen::InArg(r, f, 0)) > 0);
    r[10] = fen::Lsl(fen::InArg(r, f, 3), 8); // pitch
    for (r[9] = 0; S(r[9]) < S(fen::InArg(r, f, 2)); r[9]++) {
        FEN_CYCLES(16);
        RowBand(r, r[4], r[10], r[9], r[7], r[8], r[fen::SP]);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[fen::SP];
        FEN_CALL(TouchInRect);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) {
            FEN_CYCLES(3);
            if (fen::InArg<u8>(r, f, 1) != 0) {
                FEN_CYCLES(18);
                MarkArea(r, r[4], r[fen::SP]);
            }
            r[0] = r[9];
            r[fen::SP] += kHitFrame;
            FEN_POP_RETURN(kR4ToR10);
        }
    }
    FEN_CYCLES(3);
    r[0] = 0xFFFFFFFF;
    r[fen::SP] += kHitFrame;
    FEN_POP_RETURN(kR4ToR10);
}

// The page count.
FEN_FUNC(ListCorePageCount) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kListPageCount);
    FEN_RETURN_LR();
}

// Cursor one row down, back to row 0 past the last row of the page.
FEN_FUNC(ListCoreCursorDownWrap) {
    FEN_CYCLES(10);
    CursorWrap(r, r[0], true);
    FEN_RETURN_LR();
}

// Cursor one row down, stopping at the limit's last row.
FEN_FUNC(ListCoreCursorDownClamp) {
    FEN_CYCLES(8);
    fen::St8(r, r[0] + kListCursorMoved, 1);
    if (S(r[1]) <= 0) {
        fen::St32(r, r[0] + kListCursor, 0);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kListCursor) + 1;
    fen::St32(r, r[0] + kListCursor, S(r[2]) > S(r[1] - 1) ? r[1] - 1 : r[2]);
    FEN_RETURN_LR();
}

// Cursor one row up, round to the last row of the page from row 0.
FEN_FUNC(ListCoreCursorUpWrap) {
    FEN_CYCLES(10);
    CursorWrap(r, r[0], false);
    FEN_RETURN_LR();
}

// Cursor one row up, stopping at row 0.
FEN_FUNC(ListCoreCursorUpClamp) {
    FEN_CYCLES(8);
    fen::St8(r, r[0] + kListCursorMoved, 1);
    if (S(r[1]) <= 0) {
        fen::St32(r, r[0] + kListCursor, 0);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kListCursor) - 1;
    fen::St32(r, r[0] + kListCursor, S(r[2]) < 0 ? 0 : r[2]);
    FEN_RETURN_LR();
}

// The cursor on a touched row: row 0 below the rows, the page's last row at or past the count.
FEN_FUNC(ListCoreCursorFromTouch) {
    FEN_CYCLES(8);
    fen::St8(r, r[0] + kListCursorMoved, 1);
    if (S(r[1]) < 0)
        r[1] = 0;
    else if (S(r[1]) >= S(r[2]))
        r[1] = fen::Ld32(r, r[0] + kListRowsOnPage) - 1;
    fen::St32(r, r[0] + kListCursor, r[1]);
    FEN_RETURN_LR();
}

// Page count, the page's rows and the cursor brought in line with the items.
FEN_FUNC(ListCorePaginate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if ((fen::Ld32(r, r[4] + kListFlags) & kFlagPaged) == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[4] + kListRowsPerPage);
    r[0] = fen::Ld32(r, r[4] + kListItemCount) + r[1] - 1;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(16);
    fen::St32(r, r[4] + kListPageCount, r[0]);
    r[1] = fen::Ld32(r, r[4] + kListPage);
    if (S(r[1]) >= S(r[0] - 1)) {
        // An empty list has no last page: it stays on page 0 with no rows
        // rather than on page -1 showing a page of items before the first.
        r[1] = S(r[0]) > 0 ? r[0] - 1 : 0;
        fen::St32(r, r[4] + kListPage, r[1]);
    }
    r[2] = fen::Ld32(r, r[4] + kListRowsPerPage);
    r[3] = fen::Ld32(r, r[4] + kListItemCount) - r[2] * r[1];
    if (S(r[3]) > S(r[2])) r[3] = r[2];
    fen::St32(r, r[4] + kListRowsOnPage, r[3]);
    if (S(fen::Ld32(r, r[4] + kListCursor)) > S(r[3] - 1))
        fen::St32(r, r[4] + kListCursor, S(r[3]) > 0 ? r[3] - 1 : 0);
    FEN_POP_RETURN(kR4);
}

// A new item count and page size with the cursor on the first row of page 0.
FEN_FUNC(ListCoreResetCount) {
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kListItemCount, r[1]);
    fen::St32(r, r[0] + kListRowsPerPage, r[2]);
    fen::St32(r, r[0] + kListCursor, 0);
    fen::St32(r, r[0] + kListPage, 0);
    FEN_RETURN_LR();
}

// The four page turns store the new page and go on in the routine of their
// pool word, the list core still in r0.

// Next page, round to the first after the last.
FEN_FUNC(ListCorePageNext) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, r[0] + kListPage);
    r[2] = fen::Ld32(r, r[0] + kListPageCount) - 1;
    fen::St32(r, r[0] + kListPage, S(r[1]) >= S(r[2]) ? 0 : r[1] + 1);
    FEN_JUMP(fen::Ld32(r, kPageNextPool));
}

// Previous page, round to the last before the first.
FEN_FUNC(ListCorePagePrev) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, r[0] + kListPage);
    fen::St32(r, r[0] + kListPage, (S(r[1]) > 0 ? r[1] : fen::Ld32(r, r[0] + kListPageCount)) - 1);
    FEN_JUMP(fen::Ld32(r, kPagePrevPool));
}

// Ten pages on, stopping at the last page; from the last page round to the first.
FEN_FUNC(ListCorePageFwd10) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[0] + kListPage);
    r[2] = fen::Ld32(r, r[0] + kListPageCount) - 1;
    if (S(r[1]) >= S(r[2]))
        r[1] = 0;
    else
        r[1] = S(r[1] + kTenPages) > S(r[2]) ? r[2] : r[1] + kTenPages;
    fen::St32(r, r[0] + kListPage, r[1]);
    FEN_JUMP(fen::Ld32(r, kPageFwd10Pool));
}

// Ten pages back, stopping at the first page; from the first round to the last.
FEN_FUNC(ListCorePageBack10) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[0] + kListPage);
    if (S(r[1]) <= 0)
        r[1] = fen::Ld32(r, r[0] + kListPageCount) - 1;
    else
        r[1] = S(r[1]) > S(kTenPages) ? r[1] - kTenPages : 0;
    fen::St32(r, r[0] + kListPage, r[1]);
    FEN_JUMP(fen::Ld32(r, kPageBack10Pool));
}

// Row pitch in 1/256 pixel spreading the rows of a page over a height (0 or
// less: the rectangle below row 0).
FEN_FUNC(ListCoreAutoPitch) { WINKINDS_AUTO_PITCH(); }
