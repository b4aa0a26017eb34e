// List core B: the second copy of the list core code, with an optional extra
// trailing page of one row and a timed mark of touched rows and footer
// buttons. Sizing from a layout block, initialisation, the key and touch
// steps, the footer's touch zones, the action hooks, paging and sounds.
#include "game/main/windows/list_core/list_core_ops.h"

using namespace winkinds;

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
    if ((r[0] & kLfNoRowClamp) == 0) {
        if (S(fen::Ld32(r, r[2])) < S(r[12])) r[12] = fen::Ld32(r, r[2]);
        fen::St32(r, r[3], r[12]);
    }
    FEN_CYCLES(8);
    r[12] *= (r[0] & kLfRowHeight) != 0 ? fen::Ld32(r, r[1] + kLayRowHeight) : kDefaultRowHeight;
    if (r[0] & kLfTitle) r[12] += fen::Ld32(r, r[1] + kLayTitleHeight);
    if (r[0] & kLfFooter) r[12] += kFooterHeight;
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
    r[8] = (r[5] & kLfRowHeight) != 0 ? fen::Ld32(r, r[6] + kLayRowHeight) : kDefaultRowHeight;
    fen::St32(r, r[4] + kCoreFlags, r[5]);
    FEN_CYCLES(80);
    CopyWords(r, r[4] + kCoreLayout, r[6], kLayoutSize);
    CopyWords(r, r[4] + kCoreTop, r[7], kRectSize);
    FEN_CYCLES(14);
    fen::St32(r, r[4] + kCoreCursor, 0);
    fen::St32(r, r[4] + kCorePage, 0);
    fen::St32(r, r[4] + kCoreAttrTable, (r[5] & kLfAttrTable) != 0 ? fen::Ld32(r, r[6] + kLayAttrTable) : 0);
    fen::St32(r, r[4] + kCoreCount, fen::InArg(r, f, 0));
    fen::St8(r, r[4] + kCoreExtraPage, fen::InArg<u8>(r, f, 2));
    if (r[5] & kLfPaged) {
        r[0] = fen::InArg(r, f, 1);
        fen::St32(r, r[4] + kCoreRowsPerPage, S(r[0]) <= 0 ? 1 : r[0]);
        fen::St32(r, r[4] + kCorePageCount, 1);
    } else {
        fen::St32(r, r[4] + kCoreRows, fen::InArg(r, f, 0));
        fen::St32(r, r[4] + kCoreRowsPerPage, fen::InArg(r, f, 0));
    }
    r[0] = r[4];
    FEN_CALL(ListCoreBPaginate);
    FEN_CYCLES(18);
    if (S(fen::Ld32(r, r[4] + kCorePageCount)) >= S(kTenPages))
        fen::St32(r, r[4] + kCoreFlags, fen::Ld32(r, r[4] + kCoreFlags) | kLfTenPages);
    fen::St32(r, r[4] + kCoreZero176, 0);
    r[9] = (r[5] & kLfTitle) != 0 ? fen::Ld32(r, r[6] + kLayTitleHeight) : 0;
    fen::St32(r, r[4] + kCoreRow0, r[9]);
    r[1] = fen::Ld32(r, r[4] + kCoreBottom) - fen::Ld32(r, r[4] + kCoreTop) - r[9];
    if (r[5] & kLfFooter) r[1] -= kFooterHeight;
    fen::St8(r, r[4] + kCoreRedraw, 0);
    if (S(r[8]) < 1) {
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(ListCoreBAutoPitch);
    } else {
        FEN_CYCLES(8);
        if ((r[5] & kLfNoCentre) == 0) {
            r[0] = r[9] + fen::DivS32(r[1] - fen::Ld32(r, r[4] + kCoreRowsPerPage) * r[8], 2);
            fen::St32(r, r[4] + kCoreRow0, S(r[0]) < 0 ? 0 : r[0]);
        }
        fen::St32(r, r[4] + kCorePitch, fen::Lsl(r[8], 8));
    }
    if (r[5] & kLfInitialIndex) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[6] + kLayIndex);
        FEN_CALL(ListCoreBSelect);
    }
    FEN_CALL(FarBranchStub31908);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kCoreMarkCount, 0);
    fen::St32(r, r[4] + kCoreMarkIdle, 0xFFFFFFFF);
    fen::St32(r, r[4] + kCoreMarkSource, 0);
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
    r[7] = fen::Ld32(r, r[4] + kCorePage);
    r[8] = fen::Ld32(r, r[4] + kCoreCursor);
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
        r[1] = fen::Ld32(r, r[4] + kCoreFlags);
        FEN_CALL(ListInputSample);
        FEN_CYCLES(8);
        r[10] = r[0];
        r[1] = fen::Ld32(r, r[4] + kCoreFlags);
        if ((r[1] & (kLfPaged | kLfAltPaging)) == (kLfPaged | kLfAltPaging) && (r[1] & kLfNoPageKeys) == 0 &&
            (r[10] & kEvRHeld) != 0) {
            if (r[10] & kEvUp) {
                FEN_CYCLES(1);
                r[0] = r[4];
                FEN_CALL_NTH(ListCoreBPagePrev, 1);
            } else if (r[10] & kEvDown) {
                FEN_CYCLES(1);
                r[0] = r[4];
                FEN_CALL_NTH(ListCoreBPageNext, 1);
            }
        } else if ((r[1] & kLfNoCursorKeys) == 0 && r[9] != 1) {
            if (r[10] & kEvUp) {
                FEN_CYCLES(1);
                r[0] = r[4];
                FEN_CALL(ListCoreBCursorUp);
            } else if (r[10] & kEvDown) {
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
    r[1] = fen::Ld32(r, r[0] + kCoreMarkCount);
    if (S(r[1]) <= 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    r[1] -= 1;
    fen::St32(r, r[0] + kCoreMarkCount, r[1]);
    if (r[1] == 0) {
        fen::St32(r, r[0] + kCoreMarkIdle, 0xFFFFFFFF);
        fen::St32(r, r[0] + kCoreMarkSource, 0);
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
    r[10] = fen::Ld32(r, r[4] + kCorePitch);
    for (r[9] = 0; S(r[9]) < S(fen::Ld32(r, r[4] + kCoreRows)); r[9]++) {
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
            r[0] = fen::Ld32(r, r[4] + kCoreRowsPerPage) * fen::Ld32(r, r[4] + kCorePage) + r[9];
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
    r[12] = fen::Ld32(r, r[4] + kCoreLayout + kLayHook1);
    if ((r[5] & kEvX) != 0 && (fen::Ld32(r, r[4] + kCoreFlags) & kLfHook1) != 0 && r[12] != 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kCoreLayout + kLayHook1Arg);
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL_ADDRESS_NTH(r[12], 1);
        r[8] = 1;
    }
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[4] + kCoreLayout + kLayHook2);
    if ((r[5] & kEvY) != 0 && (fen::Ld32(r, r[4] + kCoreFlags) & kLfHook2) != 0 && r[12] != 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kCoreLayout + kLayHook2Arg);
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
    r[5] = fen::Ld32(r, r[4] + kCoreFlags);
    if ((r[5] & kLfConfirm) == 0 || (r[5] & kLfRefuseConfirm) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    if ((r[5] & kLfAttrTable) == 0) {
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
    r[0] = (fen::Ld8(r, fen::Ld32(r, r[4] + kCoreAttrTable) + r[0]) & 1) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4ToR5);
}

// The index of the first item on the current page.
FEN_FUNC(ListCoreBPageFirstIndex) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kCoreRowsPerPage) * fen::Ld32(r, r[0] + kCorePage);
    FEN_RETURN_LR();
}

// The index of the item under the cursor.
FEN_FUNC(ListCoreBSelectedIndex) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[0] + kCoreRowsPerPage) * fen::Ld32(r, r[0] + kCorePage) + fen::Ld32(r, r[0] + kCoreCursor);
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
    fen::St8(r, r[4] + kCoreRedraw, 1);
    if ((fen::Ld32(r, r[4] + kCoreFlags) & kLfPaged) == 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kCoreRows);
        fen::St32(r, r[4] + kCoreCursor, S(r[5]) < S(r[0]) ? r[5] : r[0] - 1);
        FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kCoreCount);
    if (S(r[5]) < S(r[0])) {
        FEN_CYCLES(2);
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kCoreRowsPerPage);
        FEN_CALL_NTH(HookDivS32, 1);
        fen::St32(r, r[4] + kCorePage, r[0]);
        fen::St32(r, r[4] + kCoreCursor, r[1]);
    } else if (fen::Ld8(r, r[4] + kCoreExtraPage) != 0) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kCorePage, fen::Ld32(r, r[4] + kCorePageCount) - 1);
        fen::St32(r, r[4] + kCoreCursor, 0);
    } else {
        FEN_CYCLES(3);
        r[0] -= 1;
        r[1] = fen::Ld32(r, r[4] + kCoreRowsPerPage);
        FEN_CALL_NTH(HookDivS32, 2);
        fen::St32(r, r[4] + kCorePage, r[0]);
        fen::St32(r, r[4] + kCoreCursor, r[1]);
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
    fen::St32(r, r[4] + kCoreCount, r[1]);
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
    if ((fen::Ld32(r, r[4] + kCoreFlags) & kLfPaged) == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[4] + kCoreRowsPerPage);
    r[0] = fen::Ld32(r, r[4] + kCoreCount) + r[1] - 1;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(16);
    if (fen::Ld8(r, r[4] + kCoreExtraPage) != 0) r[0] += 1;
    fen::St32(r, r[4] + kCorePageCount, r[0]);
    r[1] = fen::Ld32(r, r[4] + kCorePage);
    if (S(r[1]) >= S(r[0] - 1)) {
        // An empty list has no last page: it stays on page 0 with no rows
        // rather than on page -1 showing a page of items before the first.
        r[1] = S(r[0]) > 0 ? r[0] - 1 : 0;
        fen::St32(r, r[4] + kCorePage, r[1]);
    }
    r[2] = fen::Ld32(r, r[4] + kCoreRowsPerPage);
    r[3] = fen::Ld32(r, r[4] + kCoreCount) - r[2] * r[1];
    fen::St32(r, r[4] + kCoreRows, S(r[3]) > S(r[2]) ? r[2] : r[3]);
    r[0] = r[4];
    FEN_CALL(ListCoreBOnExtraPage);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kCoreCursor, 0);
        fen::St32(r, r[4] + kCoreRows, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[3] = fen::Ld32(r, r[4] + kCoreRows);
    if (S(fen::Ld32(r, r[4] + kCoreCursor)) > S(r[3] - 1))
        fen::St32(r, r[4] + kCoreCursor, S(r[3]) > 0 ? r[3] - 1 : 0);
    FEN_POP_RETURN(kR4);
}

// The four page turns store the new page and go on in the routine of their
// pool word, the list core still in r0.

// Next page, round to the first after the last.
FEN_FUNC(ListCoreBPageNext) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, r[0] + kCorePage);
    r[2] = fen::Ld32(r, r[0] + kCorePageCount) - 1;
    fen::St32(r, r[0] + kCorePage, S(r[1]) >= S(r[2]) ? 0 : r[1] + 1);
    FEN_JUMP(fen::Ld32(r, kPageNextPool));
}

// Previous page, round to the last before the first.
FEN_FUNC(ListCoreBPagePrev) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, r[0] + kCorePage);
    fen::St32(r, r[0] + kCorePage, S(r[1]) < 1 ? fen::Ld32(r, r[0] + kCorePageCount) - 1 : r[1] - 1);
    FEN_JUMP(fen::Ld32(r, kPagePrevPool));
}

// Ten pages on, stopping at the last page.
FEN_FUNC(ListCoreBPageFwd10) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, r[0] + kCorePage) + kTenPages;
    r[2] = fen::Ld32(r, r[0] + kCorePageCount);
    fen::St32(r, r[0] + kCorePage, S(r[1]) >= S(r[2]) ? r[2] - 1 : r[1]);
    FEN_JUMP(fen::Ld32(r, kPageFwd10Pool));
}

// Ten pages back, stopping at the first page.
FEN_FUNC(ListCoreBPageBack10) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kCorePage);
    fen::St32(r, r[0] + kCorePage, S(r[1]) > S(kTenPages) ? r[1] - kTenPages : 0);
    FEN_JUMP(fen::Ld32(r, kPageBack10Pool));
}

// Row pitch in 1/256 pixel spreading the rows of a page over a height (below
// 1: the rectangle below row 0).
FEN_FUNC(ListCoreBAutoPitch) { WINKINDS_AUTO_PITCH(); }

// A paged list of more than one page (the second copy of the test).
FEN_FUNC(ListCoreHasPagesB) {
    FEN_CYCLES(6);
    r[0] = HasPages(r, r[0]);
    FEN_RETURN_LR();
}

// Plays a list sound when the list has sounds on; 1 when it did.
FEN_FUNC(ListCoreBSound) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if ((fen::Ld32(r, r[0] + kCoreFlags) & kLfSounds) == 0) {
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
    for (u32 off = kCoreMarkTop; off <= kCoreMarkRight; off += 4) fen::St32(r, r[0] + off, 0xFFFFFFFF);
    FEN_RETURN_LR();
}

// Whether the list shows its extra trailing page.
FEN_FUNC(ListCoreBOnExtraPage) {
    FEN_CYCLES(7);
    r[0] = fen::Ld8(r, r[0] + kCoreExtraPage) != 0 &&
                   fen::Ld32(r, r[0] + kCorePage) + 1 == fen::Ld32(r, r[0] + kCorePageCount)
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// Width in pixels of the title line: the formatted title and, on a paged
// list, room for the page indicator.
FEN_FUNC(ListCoreBTitleWidth) {
    FEN_CYCLES(4);
    if ((r[0] & kLfTitle) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kTitleFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    r[2] = fen::Ld16(r, r[5] + kLayTitleId);
    if (r[2] != 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[5] + kLayTitleParams);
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
    if (r[4] & kLfPaged) r[6] += kPageIndicatorWidth;
    r[0] = S(r[6]) > 0 ? r[6] : 0;
    r[fen::SP] += kTitleFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// Width in pixels of the footer's zones.
FEN_FUNC(ListCoreBFooterWidth) {
    FEN_CYCLES(4);
    if ((r[0] & kLfFooter) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(14);
    r[1] = kZoneStart;
    if (r[0] & kLfIcon1) r[1] = kZoneStart + kIcon2Offset;
    if (r[0] & kLfIcon2) r[1] += 20;
    if (r[0] & kLfAltPaging) {
        r[1] += 31;
    } else {
        if (r[0] & kLfPaged) r[1] += kPagesWidth;
        if (r[0] & kLfArrowPair) r[1] += 31;
    }
    if (r[0] & kLfConfirmZone) r[1] += 18;
    if (r[0] & kLfCancel) r[1] += 18;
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
        r[0] = fen::Ld32(r, r[4] + kCoreBottom);                              \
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
        r[1] = kSndPage;                        \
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
    r[9] = fen::Ld32(r, r[4] + kCoreFlags);
    if ((r[9] & kLfFooter) != 0 && (fen::Ld16(r, r[6] + kSnapFlags) & kSnapPress) != 0) {
        FEN_CYCLES(3);
        r[7] = fen::Ld32(r, r[4] + kCoreLeft) + kZoneStart;
        if (r[9] & kLfIcon1) {
            FEN_CYCLES(2);
            r[0] = kIcon1Glyph;
            FEN_CALL_NTH(TextSmallGlyphWidth, 1);
            FOOTER_ZONE(r[7], r[7] + r[0] - 1, 1);
            if (fen::NE(r)) FOOTER_REPORT(kEvY | kEvZoneIcon1);
        }
        if (r[9] & kLfIcon2) {
            FEN_CYCLES(2);
            r[0] = kIcon2Glyph;
            FEN_CALL_NTH(TextSmallGlyphWidth, 2);
            FOOTER_ZONE(r[7] + kIcon2Offset, r[7] + kIcon2Offset - 1 + r[0], 2);
            if (fen::NE(r)) FOOTER_REPORT(kEvX | kEvZoneIcon2);
        }
        r[7] += kIconsWidth;
        if ((r[9] & kLfPaged) != 0 && (r[9] & kLfAltPaging) == 0) {
            r[0] = r[4];
            FEN_CALL_NTH(ListCoreHasPagesB, 1);
            fen::Subs(r, r[0], 0);
            if (fen::NE(r)) {
                if (r[9] & kLfTenPages) {
                    FOOTER_ZONE(r[7] + kTenBackX, r[7] + kTenBackX + kArrowWidth, 3);
                    if (fen::NE(r)) {
                        FOOTER_REPORT(kEvZoneBack10);
                        FOOTER_PAGE(ListCoreBPageBack10, 1, 1);
                    }
                    FOOTER_ZONE(r[7] + kTenFwdX, r[7] + kTenFwdX + kArrowWidth, 4);
                    if (fen::NE(r)) {
                        FOOTER_REPORT(kEvZoneFwd10);
                        FOOTER_PAGE(ListCoreBPageFwd10, 1, 2);
                    }
                }
                FOOTER_ZONE(r[7] + kPrevX, r[7] + kPrevX + kArrowWidth, 5);
                if (fen::NE(r)) {
                    FOOTER_REPORT(kEvZonePagePrev);
                    FOOTER_PAGE(ListCoreBPagePrev, 1, 3);
                }
                FOOTER_ZONE(r[7] + kNextX, r[7] + kNextX + kArrowWidth, 6);
                if (fen::NE(r)) {
                    FOOTER_REPORT(kEvZonePageNext);
                    FOOTER_PAGE(ListCoreBPageNext, 1, 4);
                }
            }
            r[7] += kPagesWidth;
        }
        FEN_CYCLES(3);
        bool pair = (r[9] & kLfArrowPair) != 0;
        if (!pair && (r[9] & kLfAltPaging) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(ListCoreHasPagesB, 2);
            pair = r[0] != 0;
        }
        if (pair) {
            if ((r[9] & kLfPairLeftOff) == 0) {
                FOOTER_ZONE(r[7], r[7] + kArrowWidth, 7);
                if (fen::NE(r)) {
                    FOOTER_REPORT(kEvZonePairLeft);
                    if (r[9] & kLfAltPaging) {
                        FOOTER_REPORT(kEvRUp);
                        FOOTER_PAGE(ListCoreBPagePrev, 2, 5);
                    } else {
                        FEN_CYCLES(2);
                        r[0] = r[4];
                        r[1] = kSndConfirm;
                        FEN_CALL_NTH(ListCoreBSound, 7);
                    }
                }
            }
            if ((r[9] & kLfPairRightOff) == 0) {
                FOOTER_ZONE(r[7] + kButtonOffset, r[7] + kButtonOffset + kArrowWidth, 8);
                if (fen::NE(r)) {
                    FOOTER_REPORT(kEvZonePairRight);
                    if (r[9] & kLfAltPaging) {
                        FOOTER_REPORT(kEvRDown);
                        FOOTER_PAGE(ListCoreBPageNext, 2, 6);
                    } else {
                        FEN_CYCLES(2);
                        r[0] = r[4];
                        r[1] = kSndConfirm;
                        FEN_CALL_NTH(ListCoreBSound, 8);
                    }
                }
            }
        }
        FEN_CYCLES(3);
        r[7] = fen::Ld32(r, r[4] + kCoreRight);
        if (r[9] & kLfCancel) {
            FOOTER_ZONE(r[7] - kButtonOffset, r[7] - kCancelRightEnd, 9);
            if (fen::NE(r)) FOOTER_REPORT(kEvZoneCancel | kEvCancel);
        }
        if (r[9] & kLfConfirmZone) {
            r[7] = (r[9] & kLfCancel) != 0 ? r[7] - kButtonOffset : r[7] + kConfirmWithoutCancel;
            FOOTER_ZONE(r[7] - kConfirmLeft, r[7] - kConfirmRightEnd, 10);
            if (fen::NE(r)) FOOTER_REPORT(kEvZoneConfirm | kEvConfirm);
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
