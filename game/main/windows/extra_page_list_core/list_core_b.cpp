// List core B: the second copy of the list core code, with an optional extra
// trailing page of one row and a timed mark of touched rows and footer
// buttons. Sizing from a layout block, initialisation, the key and touch
// steps, the footer's touch zones, the action hooks, paging and sounds.
#include "game/main/windows/list_core/list_core_ops.h"

using namespace windows;

namespace {
constexpr u32 kPageNextPool = 0x020332A8, kPagePrevPool = 0x020332C8, kPageFwd10Pool = 0x020332EC,
              kPageBack10Pool = 0x02033308, kTitleFlagsPool = 0x020334A4;
constexpr u32 kTenPages = 10, kPageIndicatorWidth = 64;
constexpr u32 kIcon1Glyph = 18, kIcon2Glyph = 19;

// ListCoreBInputStep's frame: the touch snapshot.
constexpr u32 kStepSnapshot = 0, kStepFrame = 40;
// ListCoreBTitleWidth's frame: the formatter's fifth argument, then the title.
constexpr u32 kTitleBuffer = 8, kTitleFrame = kTitleBuffer + kTitleBufferSize;

// Footer zones: the band's rows and the offsets of the zones from the left.
constexpr u32 kZoneTopFromBottom = 15, kZoneBottomFromBottom = 2, kZoneStart = 4, kIcon2Offset = 18, kIconsWidth = 38,
              kPagesWidth = 62, kButtonOffset = 14, kCancelRightEnd = 3, kConfirmLeft = 18, kConfirmRightEnd = 7,
              kConfirmWithoutCancel = 4;
constexpr u32 kTenBackX = 0, kTenFwdX = 14, kPrevX = 31, kNextX = 45, kArrowWidth = 11;
constexpr u32 kZoneFrame = kRectSize;
} // namespace

// A paged list of more than one page.
FEN_FUNC(ListCoreHasPages) {
    FEN_CYCLES(6);
    r[0] = HasPages(r, r[0]);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(ListCoreHasPages, 0x0203336C, kMainProgram, 0);

// Window width in tiles for the content width, the title and the footer.
FEN_FUNC(ListCoreBWidthTiles) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(ListCoreBTitleWidth);
    FEN_CYCLES(3);
    if (S(r[0]) > S(r[6])) r[6] = r[0];
    r[0] = r[4];
    FEN_CALL(ListCoreBFooterWidth);
    FEN_CYCLES(5);
    if (S(r[0]) > S(r[6])) r[6] = r[0];
    r[0] = fen::DivS32(r[6] + 7, 8);
    FEN_POP_RETURN(kR4ToR6);
}

// Window height in tiles for the rows of a page, the title and the footer; the
// rows per page are cut to the item count unless the flags keep them.
FEN_FUNC(ListCoreBHeightTiles) {
    FEN_CYCLES(10);
    r[12] = fen::Ld32(r, r[3]);
    if ((r[0] & kFlagNoRowLimit) == 0) {
        if (S(fen::Ld32(r, r[2])) < S(r[12])) r[12] = fen::Ld32(r, r[2]);
        fen::St32(r, r[3], r[12]);
    }
    FEN_CYCLES(8);
    r[12] *= (r[0] & kFlagRowHeight) != 0 ? fen::Ld32(r, r[1] + kParRowHeight) : kDefaultRowHeight;
    if (r[0] & kFlagTitle) r[12] += fen::Ld32(r, r[1] + kParTitleHeight);
    if (r[0] & kFlagFooter) r[12] += kFooterHeight;
    r[0] = fen::DivS32(r[12] + 7, 8);
    FEN_RETURN_LR();
}

// Initialises the record from the flags, layout block, pixel rectangle, item
// count, rows per page and extra-page byte.
FEN_FUNC(ListCoreBInit) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = (r[5] & kFlagRowHeight) != 0 ? fen::Ld32(r, r[6] + kParRowHeight) : kDefaultRowHeight;
    fen::St32(r, r[4] + kListFlags, r[5]);
    FEN_CYCLES(80);
    CopyWords(r, r[4] + kListParams, r[6], kParamsSize);
    CopyWords(r, r[4] + kListTop, r[7], kRectSize);
    FEN_CYCLES(14);
    fen::St32(r, r[4] + kListCursor, 0);
    fen::St32(r, r[4] + kListPage, 0);
    fen::St32(r, r[4] + kListAttributes, (r[5] & kFlagAttributes) != 0 ? fen::Ld32(r, r[6] + kParAttributes) : 0);
    fen::St32(r, r[4] + kListItemCount, fen::InArg(r, f, 0));
    fen::St8(r, r[4] + kListExtraPage, fen::InArg<u8>(r, f, 2));
    if (r[5] & kFlagPaged) {
        r[0] = fen::InArg(r, f, 1);
        fen::St32(r, r[4] + kListRowsPerPage, S(r[0]) <= 0 ? 1 : r[0]);
        fen::St32(r, r[4] + kListPageCount, 1);
    } else {
        fen::St32(r, r[4] + kListRowsOnPage, fen::InArg(r, f, 0));
        fen::St32(r, r[4] + kListRowsPerPage, fen::InArg(r, f, 0));
    }
    r[0] = r[4];
    FEN_CALL(ListCoreBPaginate);
    FEN_CYCLES(18);
    if (S(fen::Ld32(r, r[4] + kListPageCount)) >= S(kTenPages))
        fen::St32(r, r[4] + kListFlags, fen::Ld32(r, r[4] + kListFlags) | kFlagTenPages);
    fen::St32(r, r[4] + kListCursorX, 0);
    r[9] = (r[5] & kFlagTitle) != 0 ? fen::Ld32(r, r[6] + kParTitleHeight) : 0;
    fen::St32(r, r[4] + kListRow0Y, r[9]);
    r[1] = fen::Ld32(r, r[4] + kListBottom) - fen::Ld32(r, r[4] + kListTop) - r[9];
    if (r[5] & kFlagFooter) r[1] -= kFooterHeight;
    fen::St8(r, r[4] + kListCursorMoved, 0);
    if (S(r[8]) < 1) {
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(ListCoreBAutoPitch);
    } else {
        FEN_CYCLES(8);
        if ((r[5] & kFlagNoCentring) == 0) {
            r[0] = r[9] + fen::DivS32(r[1] - fen::Ld32(r, r[4] + kListRowsPerPage) * r[8], 2);
            fen::St32(r, r[4] + kListRow0Y, S(r[0]) < 0 ? 0 : r[0]);
        }
        fen::St32(r, r[4] + kListPitch, fen::Lsl(r[8], 8));
    }
    if (r[5] & kFlagInitial) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[6] + kParInitial);
        FEN_CALL(ListCoreBSelect);
    }
    FEN_CALL(FarBranchStub31908);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kListHighlightCountdown, 0);
    fen::St32(r, r[4] + kListHighlightItem, 0xFFFFFFFF);
    fen::St32(r, r[4] + kListHighlightControls, 0);
    r[0] = r[4];
    FEN_CALL(ListCoreBClearMark);
    FEN_POP_RETURN(kR4ToR9);
}

// One frame of keys: cursor and page moves, the buttons the list accepts, the
// touch snapshot; 1 when the page changed or the mark countdown ended.
FEN_FUNC(ListCoreBInputStep) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kStepFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[4] + kListPage);
    r[8] = fen::Ld32(r, r[4] + kListCursor);
    r[10] = r[3];
    r[0] = r[4];
    FEN_CALL(ListCoreBOnExtraPage);
    r[9] = r[0];
    if (r[10] == 0) {
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kStepSnapshot;
        FEN_CALL(TouchSnapshotClear);
        r[10] = 0;
    } else {
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kStepSnapshot;
        r[1] = fen::Ld32(r, r[4] + kListFlags);
        FEN_CALL(ListInputSample);
        FEN_CYCLES(8);
        r[10] = r[0];
        r[1] = fen::Ld32(r, r[4] + kListFlags);
        if ((r[1] & (kFlagPaged | kFlagPagesByR)) == (kFlagPaged | kFlagPagesByR) && (r[1] & kFlagNoPageKeys) == 0 &&
            (r[10] & kInRHeld) != 0) {
            if (r[10] & kInUp) {
                FEN_CYCLES(1);
                r[0] = r[4];
                FEN_CALL_NTH(ListCoreBPagePrev, 1);
            } else if (r[10] & kInDown) {
                FEN_CYCLES(1);
                r[0] = r[4];
                FEN_CALL_NTH(ListCoreBPageNext, 1);
            }
        } else if ((r[1] & kFlagNoCursorKeys) == 0 && r[9] != 1) {
            if (r[10] & kInUp) {
                FEN_CYCLES(1);
                r[0] = r[4];
                FEN_CALL(ListCoreBCursorUp);
            } else if (r[10] & kInDown) {
                FEN_CYCLES(1);
                r[0] = r[4];
                FEN_CALL(ListCoreBCursorDown);
            }
        }
        WINKINDS_STEP_PAGE_KEYS(ListCoreBPagePrev, ListCoreBPageNext, ListCoreBPageBack10, ListCoreBPageFwd10);
    }
    WINKINDS_STEP_TAIL(ListCoreBSound);
}

// One frame of the mark countdown: 1 while it is still running.
FEN_FUNC(ListCoreBMarkStep) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kListHighlightCountdown);
    if (S(r[1]) <= 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    r[1] -= 1;
    fen::St32(r, r[0] + kListHighlightCountdown, r[1]);
    if (r[1] == 0) {
        fen::St32(r, r[0] + kListHighlightItem, 0xFFFFFFFF);
        fen::St32(r, r[0] + kListHighlightControls, 0);
    }
    r[0] = S(r[1]) > 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Starts the six-frame mark of a button report, with no area.
FEN_FUNC(ListCoreBMarkStart) {
    FEN_CYCLES(8);
    MarkStart(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// The item under the touch point within the rows of the page, between two x
// offsets; with a mark byte the six-frame mark starts on its row. -1 for none.
FEN_FUNC(ListCoreBRowHit) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[fen::SP] -= kRectSize;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if ((fen::Ld16(r, r[5] + kSnapFlags) & r[6]) == 0) {
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += kRectSize;
        FEN_POP_RETURN(kR4ToR10);
    }
    FEN_CYCLES(12);
    r[7] = BandEdge(r, r[4], r[3], S(r[3]) >= 0);
    r[8] = BandEdge(r, r[4], fen::InArg(r, f, 0), S(fen::InArg(r, f, 0)) > 0);
    r[10] = fen::Ld32(r, r[4] + kListPitch);
    for (r[9] = 0; S(r[9]) < S(fen::Ld32(r, r[4] + kListRowsOnPage)); r[9]++) {
        FEN_CYCLES(16);
        RowBand(r, r[4], r[10], r[9], r[7], r[8], r[fen::SP]);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[fen::SP];
        FEN_CALL(TouchInRect);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) {
            FEN_CYCLES(6);
            if (fen::InArg<u8>(r, f, 1) != 0) {
                FEN_CYCLES(18);
                MarkArea(r, r[4], r[fen::SP]);
            }
            r[0] = fen::Ld32(r, r[4] + kListRowsPerPage) * fen::Ld32(r, r[4] + kListPage) + r[9];
            r[fen::SP] += kRectSize;
            FEN_POP_RETURN(kR4ToR10);
        }
    }
    FEN_CYCLES(3);
    r[0] = 0xFFFFFFFF;
    r[fen::SP] += kRectSize;
    FEN_POP_RETURN(kR4ToR10);
}

// The layout's action hooks for the X and Y reports; 1 when one ran.
FEN_FUNC(ListCoreBRunHooks) {
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0;
    r[12] = fen::Ld32(r, r[4] + kListParams + kParXHook);
    if ((r[5] & kInX) != 0 && (fen::Ld32(r, r[4] + kListFlags) & kFlagX) != 0 && r[12] != 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kListParams + kParXHookArg);
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL_ADDRESS_NTH(r[12], 1);
        r[8] = 1;
    }
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[4] + kListParams + kParYHook);
    if ((r[5] & kInY) != 0 && (fen::Ld32(r, r[4] + kListFlags) & kFlagY) != 0 && r[12] != 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kListParams + kParYHookArg);
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL_ADDRESS_NTH(r[12], 2);
        r[8] = 1;
    }
    r[0] = r[8];
    FEN_POP_RETURN(kR4ToR8);
}

// Whether the current row may be confirmed: the list takes confirms and the
// row's attribute byte (127 on the extra page) has bit 0 clear.
FEN_FUNC(ListCoreBCanConfirm) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kListFlags);
    if ((r[5] & kFlagConfirm) == 0 || (r[5] & kFlagRefuseConfirm) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    if ((r[5] & kFlagAttributes) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CALL(ListCoreBOnExtraPage);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        r[0] = kExtraPageAttr;
    } else {
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(ListCoreBSelectedIndex);
    }
    FEN_CYCLES(5);
    r[0] = (fen::Ld8(r, fen::Ld32(r, r[4] + kListAttributes) + r[0]) & 1) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4ToR5);
}

// The index of the first item on the current page.
FEN_FUNC(ListCoreBPageFirstIndex) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kListRowsPerPage) * fen::Ld32(r, r[0] + kListPage);
    FEN_RETURN_LR();
}

// The index of the item under the cursor.
FEN_FUNC(ListCoreBSelectedIndex) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[0] + kListRowsPerPage) * fen::Ld32(r, r[0] + kListPage) + fen::Ld32(r, r[0] + kListCursor);
    FEN_RETURN_LR();
}

// Cursor one row down, back to row 0 past the last row of the page.
FEN_FUNC(ListCoreBCursorDown) {
    FEN_CYCLES(10);
    CursorWrap(r, r[0], true);
    FEN_RETURN_LR();
}

// Cursor one row up, round to the last row of the page from row 0.
FEN_FUNC(ListCoreBCursorUp) {
    FEN_CYCLES(10);
    CursorWrap(r, r[0], false);
    FEN_RETURN_LR();
}

// Selects an item: its page and row (past the items: the extra page's row, or
// the last item).
FEN_FUNC(ListCoreBSelect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[5] = S(r[1]) < 0 ? 0 : r[1];
    fen::St8(r, r[4] + kListCursorMoved, 1);
    if ((fen::Ld32(r, r[4] + kListFlags) & kFlagPaged) == 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kListRowsOnPage);
        fen::St32(r, r[4] + kListCursor, S(r[5]) < S(r[0]) ? r[5] : r[0] - 1);
        FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kListItemCount);
    if (S(r[5]) < S(r[0])) {
        FEN_CYCLES(2);
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kListRowsPerPage);
        FEN_CALL_NTH(HookDivS32, 1);
        fen::St32(r, r[4] + kListPage, r[0]);
        fen::St32(r, r[4] + kListCursor, r[1]);
    } else if (fen::Ld8(r, r[4] + kListExtraPage) != 0) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kListPage, fen::Ld32(r, r[4] + kListPageCount) - 1);
        fen::St32(r, r[4] + kListCursor, 0);
    } else {
        FEN_CYCLES(3);
        r[0] -= 1;
        r[1] = fen::Ld32(r, r[4] + kListRowsPerPage);
        FEN_CALL_NTH(HookDivS32, 2);
        fen::St32(r, r[4] + kListPage, r[0]);
        fen::St32(r, r[4] + kListCursor, r[1]);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(ListCoreBPaginate);
    FEN_POP_RETURN(kR4ToR5);
}

// A new item count; the selected index is kept where it still exists.
FEN_FUNC(ListCoreBSetCount) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kListItemCount, r[1]);
    FEN_CALL(ListCoreBPaginate);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(ListCoreBSelectedIndex);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(ListCoreBSelect);
    FEN_POP_RETURN(kR4);
}

// Page count (with the extra page), page, the page's rows and the cursor
// brought in line with the items; the extra page has one row.
FEN_FUNC(ListCoreBPaginate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if ((fen::Ld32(r, r[4] + kListFlags) & kFlagPaged) == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[4] + kListRowsPerPage);
    r[0] = fen::Ld32(r, r[4] + kListItemCount) + r[1] - 1;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(16);
    if (fen::Ld8(r, r[4] + kListExtraPage) != 0) r[0] += 1;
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
    fen::St32(r, r[4] + kListRowsOnPage, S(r[3]) > S(r[2]) ? r[2] : r[3]);
    r[0] = r[4];
    FEN_CALL(ListCoreBOnExtraPage);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kListCursor, 0);
        fen::St32(r, r[4] + kListRowsOnPage, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[3] = fen::Ld32(r, r[4] + kListRowsOnPage);
    if (S(fen::Ld32(r, r[4] + kListCursor)) > S(r[3] - 1))
        fen::St32(r, r[4] + kListCursor, S(r[3]) > 0 ? r[3] - 1 : 0);
    FEN_POP_RETURN(kR4);
}

// The four page turns store the new page and go on in the routine of their
// pool word, the list core still in r0.

// Next page, round to the first after the last.
FEN_FUNC(ListCoreBPageNext) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, r[0] + kListPage);
    r[2] = fen::Ld32(r, r[0] + kListPageCount) - 1;
    fen::St32(r, r[0] + kListPage, S(r[1]) >= S(r[2]) ? 0 : r[1] + 1);
    FEN_JUMP(fen::Ld32(r, kPageNextPool));
}

// Previous page, round to the last before the first.
FEN_FUNC(ListCoreBPagePrev) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, r[0] + kListPage);
    fen::St32(r, r[0] + kListPage, S(r[1]) < 1 ? fen::Ld32(r, r[0] + kListPageCount) - 1 : r[1] - 1);
    FEN_JUMP(fen::Ld32(r, kPagePrevPool));
}

// Ten pages on, stopping at the last page.
FEN_FUNC(ListCoreBPageFwd10) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, r[0] + kListPage) + kTenPages;
    r[2] = fen::Ld32(r, r[0] + kListPageCount);
    fen::St32(r, r[0] + kListPage, S(r[1]) >= S(r[2]) ? r[2] - 1 : r[1]);
    FEN_JUMP(fen::Ld32(r, kPageFwd10Pool));
}

// Ten pages back, stopping at the first page.
FEN_FUNC(ListCoreBPageBack10) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kListPage);
    fen::St32(r, r[0] + kListPage, S(r[1]) > S(kTenPages) ? r[1] - kTenPages : 0);
    FEN_JUMP(fen::Ld32(r, kPageBack10Pool));
}

// Row pitch in 1/256 pixel spreading the rows of a page over a height (below
// 1: the rectangle below row 0).
FEN_FUNC(ListCoreBAutoPitch) { WINKINDS_AUTO_PITCH(); }

// Plays a list sound when the list has sounds on; 1 when it did.
FEN_FUNC(ListCoreBSound) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if ((fen::Ld32(r, r[0] + kListFlags) & kFlagSounds) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(1);
    r[0] = r[1];
    FEN_CALL(SndPlayFromIdTable);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// No marked area.
FEN_FUNC(ListCoreBClearMark) {
    FEN_CYCLES(6);
    for (u32 off = kListBoxTop; off <= kListBoxRight; off += 4) fen::St32(r, r[0] + off, 0xFFFFFFFF);
    FEN_RETURN_LR();
}

// Whether the list shows its extra trailing page.
FEN_FUNC(ListCoreBOnExtraPage) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, r[0] + kListExtraPage) != 0 &&
                   fen::Ld32(r, r[0] + kListPage) + 1 == fen::Ld32(r, r[0] + kListPageCount)
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// Width in pixels of the title line: the formatted title and, on a paged
// list, room for the page indicator.
FEN_FUNC(ListCoreBTitleWidth) {
    FEN_CYCLES(4);
    if ((r[0] & kFlagTitle) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kTitleFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    r[2] = fen::Ld16(r, r[5] + kParTitleId);
    if (r[2] != 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[5] + kParTitleParams);
        r[0] = r[fen::SP] + kTitleBuffer;
        r[1] = kTitleBufferSize;
        r[3] = fen::Ld32(r, kTitleFlagsPool);
        FEN_CALL(TextFormatById);
        FEN_CYCLES(1);
        r[0] = r[fen::SP] + kTitleBuffer;
        FEN_CALL(Veneer265a8);
        r[6] = r[0];
    }
    FEN_CYCLES(4);
    if (r[4] & kFlagPaged) r[6] += kPageIndicatorWidth;
    r[0] = S(r[6]) > 0 ? r[6] : 0;
    r[fen::SP] += kTitleFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// Width in pixels of the footer's zones.
FEN_FUNC(ListCoreBFooterWidth) {
    FEN_CYCLES(4);
    if ((r[0] & kFlagFooter) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(14);
    r[1] = kZoneStart;
    if (r[0] & kFlagFooterY) r[1] = kZoneStart + kIcon2Offset;
    if (r[0] & kFlagFooterX) r[1] += 20;
    if (r[0] & kFlagPagesByR) {
        r[1] += 31;
    } else {
        if (r[0] & kFlagPaged) r[1] += kPagesWidth;
        if (r[0] & kFlagArrows) r[1] += 31;
    }
    if (r[0] & kFlagFooterA) r[1] += 18;
    if (r[0] & kFlagCancel) r[1] += 18;
    r[0] = S(r[1]) > 0 ? r[1] : 0;
    FEN_RETURN_LR();
}

// One footer zone from x0 to x1 on the footer band, tested against the press
// in the snapshot (r6) into the rectangle at SP; the flags test Z.
#define FOOTER_ZONE(x0, x1, nth)                                              \
    do {                                                                      \
        FEN_CYCLES(10);                                                       \
        r[3] = (x1);                                                          \
        r[2] = (x0);                                                          \
        r[0] = fen::Ld32(r, r[4] + kListBottom);                              \
        fen::St32(r, r[fen::SP] + kRectTop, r[0] - kZoneTopFromBottom);       \
        fen::St32(r, r[fen::SP] + kRectBottom, r[0] - kZoneBottomFromBottom); \
        fen::St32(r, r[fen::SP] + kRectLeft, r[2]);                           \
        fen::St32(r, r[fen::SP] + kRectRight, r[3]);                          \
        r[0] = r[6];                                                          \
        r[1] = kSnapPress;                                                    \
        r[2] = r[fen::SP];                                                    \
        FEN_CALL_NTH(TouchInRect, nth);                                       \
        fen::Subs(r, r[0], 0);                                                \
    } while (0)
// A hit ors its report bits into the word at r5.
#define FOOTER_REPORT(bits)                              \
    do {                                                 \
        fen::St32(r, r[5], fen::Ld32(r, r[5]) | (bits)); \
        r[8] = 1;                                        \
    } while (0)
// A page zone's action: the page routine, then the page sound.
#define FOOTER_PAGE(routine, nth, soundNth)     \
    do {                                        \
        FEN_CYCLES(2);                          \
        r[0] = r[4];                            \
        FEN_CALL_NTH(routine, nth);             \
        r[0] = r[4];                            \
        r[1] = kSoundPage;                      \
        FEN_CALL_NTH(ListCoreBSound, soundNth); \
    } while (0)

// The footer's touch zones: each zone hit reports its bits and runs its page
// action; any report starts the button mark. 1 when a zone was hit or a mark
// started.
FEN_FUNC(ListCoreBFooterTouch) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kZoneFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = 0;
    r[9] = fen::Ld32(r, r[4] + kListFlags);
    if ((r[9] & kFlagFooter) != 0 && (fen::Ld16(r, r[6] + kSnapFlags) & kSnapPress) != 0) {
        FEN_CYCLES(3);
        r[7] = fen::Ld32(r, r[4] + kListLeft) + kZoneStart;
        if (r[9] & kFlagFooterY) {
            FEN_CYCLES(2);
            r[0] = kIcon1Glyph;
            FEN_CALL_NTH(TextSmallGlyphWidth, 1);
            FOOTER_ZONE(r[7], r[7] + r[0] - 1, 1);
            if (fen::NE(r)) FOOTER_REPORT(kInY | kInFooterY);
        }
        if (r[9] & kFlagFooterX) {
            FEN_CYCLES(2);
            r[0] = kIcon2Glyph;
            FEN_CALL_NTH(TextSmallGlyphWidth, 2);
            FOOTER_ZONE(r[7] + kIcon2Offset, r[7] + kIcon2Offset - 1 + r[0], 2);
            if (fen::NE(r)) FOOTER_REPORT(kInX | kInFooterX);
        }
        r[7] += kIconsWidth;
        if ((r[9] & kFlagPaged) != 0 && (r[9] & kFlagPagesByR) == 0) {
            r[0] = r[4];
            FEN_CALL_NTH(ListCoreHasPages_at_0203336C, 1);
            fen::Subs(r, r[0], 0);
            if (fen::NE(r)) {
                if (r[9] & kFlagTenPages) {
                    FOOTER_ZONE(r[7] + kTenBackX, r[7] + kTenBackX + kArrowWidth, 3);
                    if (fen::NE(r)) {
                        FOOTER_REPORT(kInPageBack10);
                        FOOTER_PAGE(ListCoreBPageBack10, 1, 1);
                    }
                    FOOTER_ZONE(r[7] + kTenFwdX, r[7] + kTenFwdX + kArrowWidth, 4);
                    if (fen::NE(r)) {
                        FOOTER_REPORT(kInPageOn10);
                        FOOTER_PAGE(ListCoreBPageFwd10, 1, 2);
                    }
                }
                FOOTER_ZONE(r[7] + kPrevX, r[7] + kPrevX + kArrowWidth, 5);
                if (fen::NE(r)) {
                    FOOTER_REPORT(kInPagePrev);
                    FOOTER_PAGE(ListCoreBPagePrev, 1, 3);
                }
                FOOTER_ZONE(r[7] + kNextX, r[7] + kNextX + kArrowWidth, 6);
                if (fen::NE(r)) {
                    FOOTER_REPORT(kInPageNext);
                    FOOTER_PAGE(ListCoreBPageNext, 1, 4);
                }
            }
            r[7] += kPagesWidth;
        }
        FEN_CYCLES(3);
        bool pair = (r[9] & kFlagArrows) != 0;
        if (!pair && (r[9] & kFlagPagesByR) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(ListCoreHasPages_at_0203336C, 2);
            pair = r[0] != 0;
        }
        if (pair) {
            // This core gates its left zone with the second arrow's off bit
            // and its right zone with the first's, the other way round from
            // the menu list's footer.
            if ((r[9] & kFlagNoSecondArrow) == 0) {
                FOOTER_ZONE(r[7], r[7] + kArrowWidth, 7);
                if (fen::NE(r)) {
                    FOOTER_REPORT(kInFirstArrow);
                    if (r[9] & kFlagPagesByR) {
                        FOOTER_REPORT(kInRUp);
                        FOOTER_PAGE(ListCoreBPagePrev, 2, 5);
                    } else {
                        FEN_CYCLES(2);
                        r[0] = r[4];
                        r[1] = kSoundConfirm;
                        FEN_CALL_NTH(ListCoreBSound, 7);
                    }
                }
            }
            if ((r[9] & kFlagNoFirstArrow) == 0) {
                FOOTER_ZONE(r[7] + kButtonOffset, r[7] + kButtonOffset + kArrowWidth, 8);
                if (fen::NE(r)) {
                    FOOTER_REPORT(kInSecondArrow);
                    if (r[9] & kFlagPagesByR) {
                        FOOTER_REPORT(kInRDown);
                        FOOTER_PAGE(ListCoreBPageNext, 2, 6);
                    } else {
                        FEN_CYCLES(2);
                        r[0] = r[4];
                        r[1] = kSoundConfirm;
                        FEN_CALL_NTH(ListCoreBSound, 8);
                    }
                }
            }
        }
        FEN_CYCLES(3);
        r[7] = fen::Ld32(r, r[4] + kListRight);
        if (r[9] & kFlagCancel) {
            FOOTER_ZONE(r[7] - kButtonOffset, r[7] - kCancelRightEnd, 9);
            if (fen::NE(r)) FOOTER_REPORT(kInFooterB | kInB);
        }
        if (r[9] & kFlagFooterA) {
            r[7] = (r[9] & kFlagCancel) != 0 ? r[7] - kButtonOffset : r[7] + kConfirmWithoutCancel;
            FOOTER_ZONE(r[7] - kConfirmLeft, r[7] - kConfirmRightEnd, 10);
            if (fen::NE(r)) FOOTER_REPORT(kInFooterA | kInA);
        }
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[5]);
    if (r[1] != 0) {
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(ListCoreBMarkStart);
        r[8] = 1;
    }
    r[0] = r[8];
    r[fen::SP] += kZoneFrame;
    FEN_POP_RETURN(kR4ToR9);
}

#undef FOOTER_ZONE
#undef FOOTER_REPORT
#undef FOOTER_PAGE
