// The list state every list-based window kind keeps at its object +4: window
// sizing for a list, initialisation from the caller's parameter block,
// selection and paging, one frame of keys, touched rows, the 6-frame
// highlight, confirm checks, the X and Y routines and the list sounds.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kRowHeightPixels = 256; // the pitch is in 1/256 pixel
constexpr u32 kManyPages = 9;
constexpr u32 kNoHighlight = 0xFFFFFFFF, kNoBox = 0xFFFFFFFF;
constexpr u32 kRowGap = 2; // a row's touch box ends 2 pixels above the next row

inline bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }
inline u32 RowHeight(u32* r, u32 flags, u32 params) {
    return (flags & kFlagRowHeight) ? fen::Ld32(r, params + kParRowHeight) : kDefaultRowHeight;
}
// y of a row relative to the rectangle top: the row-0 offset plus pitch * row / 256.
inline u32 RowY(u32* r, u32 list, u32 row) {
    return fen::Ld32(r, list + kListRow0Y) + fen::DivPow2(fen::Ld32(r, list + kListPitch) * row, 8);
}
inline u32 HasPageControls(u32* r, u32 list) {
    return (fen::Ld32(r, list + kListFlags) & kFlagPaged) && !Less(fen::Ld32(r, list + kListPageCount), 2) ? 1 : 0;
}
} // namespace

// The window width in tiles for a list: the widest of the content, the title
// and the footer.
FEN_FUNC(MenuListWidthTiles) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    FEN_CALL(ListCoreBTitleWidth);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[0] = r[4];
    FEN_CALL(ListCoreBFooterWidth);
    FEN_CYCLES(6);
    if (Less(r[5], r[6])) r[5] = r[6];
    if (Less(r[5], r[0])) r[5] = r[0];
    r[0] = fen::DivPow2(r[5] + 7, 3);
    FEN_POP_RETURN(kR4ToR6);
}

// The window height in tiles for a list; lowers the rows per page to the
// item count unless the flags keep them.
FEN_FUNC(MenuListHeightTiles) {
    FEN_CYCLES(12);
    if (!(r[0] & kFlagNoRowLimit) && Less(fen::Ld32(r, r[2]), fen::Ld32(r, r[3])))
        fen::St32(r, r[3], fen::Ld32(r, r[2]));
    r[12] = fen::Ld32(r, r[3]) * RowHeight(r, r[0], r[1]);
    if (r[0] & kFlagTitle) r[12] += fen::Ld32(r, r[1] + kParTitleHeight);
    if (r[0] & kFlagFooter) r[12] += kFooterHeight;
    r[0] = fen::DivPow2(r[12] + 7, 3);
    FEN_RETURN_LR();
}

// Sets up a list from the flags, the parameter block and the window's
// content rectangle (top, bottom, left, right).
FEN_FUNC(MenuListInit) {
    FEN_CYCLES(20);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = RowHeight(r, r[5], r[6]);
    fen::St32(r, r[4] + kListFlags, r[5]);
    for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, r[4] + kListParams + i, fen::Ld32(r, r[6] + i));
    for (u32 i = 0; i < 16; i += 4) fen::St32(r, r[4] + kListTop + i, fen::Ld32(r, r[3] + i));
    fen::St32(r, r[4] + kListCursor, 0);
    fen::St32(r, r[4] + kListPage, 0);
    fen::St32(r, r[4] + kListAttributes, (r[5] & kFlagAttributes) ? fen::Ld32(r, r[6] + kParAttributes) : 0);
    fen::St32(r, r[4] + kListItemCount, fen::InArg(r, f, 0));
    if (r[5] & kFlagPaged) {
        r[0] = fen::InArg(r, f, 1);
        if (Less(r[0], 1)) r[0] = 1;
        fen::St32(r, r[4] + kListRowsPerPage, r[0]);
        fen::St32(r, r[4] + kListPageCount, 1);
    } else {
        fen::St32(r, r[4] + kListRowsOnPage, fen::InArg(r, f, 0));
        fen::St32(r, r[4] + kListRowsPerPage, fen::InArg(r, f, 0));
    }
    r[0] = r[4];
    FEN_CALL(ListCorePaginate);
    FEN_CYCLES(16);
    if (Less(kManyPages, fen::Ld32(r, r[4] + kListPageCount)))
        fen::St32(r, r[4] + kListFlags, fen::Ld32(r, r[4] + kListFlags) | kFlagTenPages);
    fen::St32(r, r[4] + kListCursorX, 0);
    fen::St32(r, r[4] + kListRow0Y, (r[5] & kFlagTitle) ? fen::Ld32(r, r[6] + kParTitleHeight) : 0);
    r[7] = fen::Ld32(r, r[4] + kListBottom) - fen::Ld32(r, r[4] + kListTop) - fen::Ld32(r, r[4] + kListRow0Y);
    if (r[5] & kFlagFooter) r[7] -= kFooterHeight;
    fen::St8(r, r[4] + kListCursorMoved, 0);
    if (Less(r[8], 1)) {
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL(ListCoreAutoPitch);
    } else {
        FEN_CYCLES(8);
        if (!(r[5] & kFlagNoCentring)) {
            r[0] = fen::Ld32(r, r[4] + kListRow0Y) +
                   fen::DivPow2(r[7] - fen::Ld32(r, r[4] + kListRowsPerPage) * r[8], 1);
            fen::St32(r, r[4] + kListRow0Y, Less(r[0], 0) ? 0 : r[0]);
        }
        fen::St32(r, r[4] + kListPitch, r[8] * kRowHeightPixels);
    }
    FEN_CYCLES(3);
    if (r[5] & kFlagInitial) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[6] + kParInitial);
        FEN_CALL(MenuListSetIndex);
    }
    FEN_CALL(FarBranchStub31908);
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kListFooterTouchMode, 0);
    fen::St32(r, r[4] + kListHighlightCountdown, 0);
    fen::St32(r, r[4] + kListHighlightItem, kNoHighlight);
    fen::St32(r, r[4] + kListHighlightControls, 0);
    r[0] = r[4];
    FEN_CALL(MenuListTouchReset);
    FEN_POP_RETURN(kR4ToR8);
}

FEN_FUNC(MenuListFlagsSet) {
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kListFlags, fen::Ld32(r, r[0] + kListFlags) | r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(MenuListFlagsClear) {
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kListFlags, fen::Ld32(r, r[0] + kListFlags) & ~r[1]);
    FEN_RETURN_LR();
}

// One frame of keys: cursor moves and page flips by the flags, the input word
// and the touch snapshot handed out; 1 when the page changed or the highlight
// ended in this frame.
FEN_FUNC(MenuListInput) {
    constexpr u32 kSnapshot = 0, kFrame = 40;
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = fen::Ld32(r, r[4] + kListPage);
    r[9] = fen::Ld32(r, r[4] + kListCursor);
    if (r[3] == 0) {
        FEN_CYCLES(3);
        r[7] = 0;
        r[0] = r[fen::SP] + kSnapshot;
        FEN_CALL(TouchSnapshotClear);
    } else {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kSnapshot;
        r[1] = fen::Ld32(r, r[4] + kListFlags);
        FEN_CALL(ListInputSample);
        FEN_CYCLES(8);
        r[7] = r[0];
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[4] + kListFlags);
        if ((r[1] & kFlagPaged) && (r[1] & kFlagPagesByR) && !(r[1] & kFlagNoPageKeys) && (r[7] & kInRHeld)) {
            if (r[7] & kInUp)
                FEN_CALL_NTH(ListCorePagePrev, 1);
            else if (r[7] & kInDown)
                FEN_CALL_NTH(ListCorePageNext, 1);
        } else if (!(r[1] & kFlagNoCursorKeys)) {
            if (r[7] & kInUp)
                FEN_CALL(ListCoreCursorUpWrap);
            else if (r[7] & kInDown)
                FEN_CALL(ListCoreCursorDownWrap);
        }
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, r[4] + kListFlags);
        r[0] = r[4];
        if ((r[1] & kFlagPaged) && !(r[1] & (kFlagPagesByR | kFlagNoPageKeys))) {
            if ((r[1] & kFlagTenPages) && (r[7] & kInRHeld)) {
                if (r[7] & kInLeft)
                    FEN_CALL(ListCorePageBack10);
                else if (r[7] & kInRight)
                    FEN_CALL(ListCorePageFwd10);
            } else {
                if (r[7] & kInLeft)
                    FEN_CALL_NTH(ListCorePagePrev, 2);
                else if (r[7] & kInRight)
                    FEN_CALL_NTH(ListCorePageNext, 2);
            }
        }
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, r[4] + kListFlags);
        if (!(r[1] & kFlagConfirm)) r[7] &= ~kInA;
        if (!(r[1] & kFlagCancel)) r[7] &= ~kInB;
    }
    FEN_CYCLES(6);
    if (r[5] != 0) fen::St32(r, r[5], r[7]);
    if (r[6] != 0)
        for (u32 i = 0; i < kSnapshotSize; i += 4) fen::St32(r, r[6] + i, fen::Ld32(r, r[fen::SP] + kSnapshot + i));
    if (fen::Ld32(r, r[4] + kListPage) != r[8]) {
        r[0] = r[4];
        r[1] = kSoundPage;
        FEN_CALL_NTH(MenuListSound, 1);
        r[0] = 1;
    } else {
        if (fen::Ld32(r, r[4] + kListCursor) != r[9]) {
            r[0] = r[4];
            r[1] = kSoundCursor;
            FEN_CALL_NTH(MenuListSound, 2);
        }
        FEN_CYCLES(6);
        r[0] = 0;
        r[1] = fen::Ld32(r, r[4] + kListHighlightCountdown);
        if (!Less(r[1], 1)) {
            fen::St32(r, r[4] + kListHighlightCountdown, r[1] - 1);
            if (r[1] - 1 == 0) {
                fen::St32(r, r[4] + kListHighlightItem, kNoHighlight);
                fen::St32(r, r[4] + kListHighlightControls, 0);
                r[0] = 1;
            }
        }
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// One frame of the highlight: 1 while it still runs after this step.
FEN_FUNC(MenuListHighlightStep) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kListHighlightCountdown);
    if (Less(r[1], 1)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[1] -= 1;
    fen::St32(r, r[0] + kListHighlightCountdown, r[1]);
    if (r[1] != 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kListHighlightItem, kNoHighlight);
    fen::St32(r, r[0] + kListHighlightControls, 0);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Starts the highlight on an item value.
FEN_FUNC(MenuListHighlightItem) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kListHighlightCountdown, kHighlightFrames);
    fen::St32(r, r[0] + kListHighlightItem, r[1]);
    fen::St32(r, r[0] + kListHighlightControls, 0);
    FEN_RETURN_LR();
}

FEN_FUNC(MenuListHighlightItemGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kListHighlightItem);
    FEN_RETURN_LR();
}

// The item under the touch point on the current page, or -1; with the
// highlight switch the touched row's box starts the highlight.
FEN_FUNC(MenuListTouchRow) {
    constexpr u32 kRect = 0, kFrame = 16;
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if ((fen::Ld16(r, r[5] + kSnapFlags) & r[6]) == 0) {
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR11);
    }
    r[8] = (Less(r[3], 0) ? fen::Ld32(r, r[4] + kListRight) : fen::Ld32(r, r[4] + kListLeft)) + r[3];
    r[12] = fen::InArg(r, f, 0);
    r[9] = (Less(0, r[12]) ? fen::Ld32(r, r[4] + kListLeft) : fen::Ld32(r, r[4] + kListRight)) + r[12];
    for (r[7] = 0; Less(r[7], fen::Ld32(r, r[4] + kListRowsOnPage)); r[7]++) {
        FEN_CYCLES(16);
        r[10] = fen::Ld32(r, r[4] + kListTop) + fen::Ld32(r, r[4] + kListRow0Y);
        r[11] = r[10] + fen::DivPow2(fen::Ld32(r, r[4] + kListPitch) * (r[7] + 1), 8) - kRowGap;
        r[10] += fen::DivPow2(fen::Ld32(r, r[4] + kListPitch) * r[7], 8);
        fen::St32(r, r[fen::SP] + kRect + 0, r[10]);
        fen::St32(r, r[fen::SP] + kRect + 4, r[11]);
        fen::St32(r, r[fen::SP] + kRect + 8, r[8]);
        fen::St32(r, r[fen::SP] + kRect + 12, r[9]);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[fen::SP] + kRect;
        FEN_CALL(TouchInRect);
        if (r[0] == 0) continue;
        FEN_CYCLES(14);
        if (fen::InArg<u8>(r, f, 1) != 0) {
            fen::St32(r, r[4] + kListHighlightCountdown, kHighlightFrames);
            fen::St32(r, r[4] + kListHighlightItem, kNoHighlight);
            fen::St32(r, r[4] + kListHighlightControls, 0);
            fen::St32(r, r[4] + kListBoxTop, r[10] - fen::Ld32(r, r[4] + kListTop));
            fen::St32(r, r[4] + kListBoxBottom, r[11] - fen::Ld32(r, r[4] + kListTop));
            fen::St32(r, r[4] + kListBoxLeft, r[8] - fen::Ld32(r, r[4] + kListLeft));
            fen::St32(r, r[4] + kListBoxRight, r[9] - fen::Ld32(r, r[4] + kListLeft));
        }
        r[0] = fen::Ld32(r, r[4] + kListPage) * fen::Ld32(r, r[4] + kListRowsPerPage) + r[7];
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR11);
    }
    FEN_CYCLES(3);
    r[0] = 0xFFFFFFFF;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// Runs the caller's X and then Y routine for their keys; 1 when one ran.
FEN_FUNC(MenuListXyCallbacks) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0;
    if ((r[5] & kInX) && (fen::Ld32(r, r[4] + kListFlags) & kFlagX) &&
        fen::Ld32(r, r[4] + kListParams + kParXHook) != 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kListParams + kParXHookArg);
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kListParams + kParXHook), 1);
        r[8] = 1;
    }
    FEN_CYCLES(6);
    if ((r[5] & kInY) && (fen::Ld32(r, r[4] + kListFlags) & kFlagY) &&
        fen::Ld32(r, r[4] + kListParams + kParYHook) != 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kListParams + kParYHookArg);
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kListParams + kParYHook), 2);
        r[8] = 1;
    }
    r[0] = r[8];
    FEN_POP_RETURN(kR4ToR8);
}

// Whether the selected item may be confirmed.
FEN_FUNC(MenuListCanConfirm) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kListFlags);
    if (!(r[1] & kFlagConfirm) || (r[1] & kFlagRefuseConfirm)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (!(r[1] & kFlagAttributes)) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(MenuSelectedIndexGet);
    FEN_CYCLES(4);
    r[0] = (fen::Ld8(r, fen::Ld32(r, r[4] + kListAttributes) + r[0]) & 1) ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// The same test without the refused-confirm flag.
FEN_FUNC(MenuListItemSelectable) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kListFlags);
    if (!(r[1] & kFlagConfirm)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (!(r[1] & kFlagAttributes)) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(MenuSelectedIndexGet);
    FEN_CYCLES(4);
    r[0] = (fen::Ld8(r, fen::Ld32(r, r[4] + kListAttributes) + r[0]) & 1) ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// Whether Y or X ends the list: its footer control is on and it has no routine.
FEN_FUNC(MenuListXyKeyEnds) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, r[0] + kListFlags);
    if ((r[2] & kFlagFooterY) && (r[1] & kInY) && fen::Ld32(r, r[0] + kListParams + kParYAction) == 0) {
        r[0] = 1;
    } else if ((r[2] & kFlagFooterX) && (r[1] & kInX) && fen::Ld32(r, r[0] + kListParams + kParXAction) == 0) {
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_RETURN_LR();
}

FEN_FUNC(MenuCursorGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kListCursor);
    FEN_RETURN_LR();
}

FEN_FUNC(MenuListPageGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kListPage);
    FEN_RETURN_LR();
}

// The index of the first item on the current page.
FEN_FUNC(MenuListPageFirstIndex) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kListRowsPerPage) * fen::Ld32(r, r[0] + kListPage);
    FEN_RETURN_LR();
}

// The selected item: page * rows per page + cursor.
FEN_FUNC(MenuSelectedIndexGet) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kListRowsPerPage) * fen::Ld32(r, r[0] + kListPage) + fen::Ld32(r, r[0] + kListCursor);
    FEN_RETURN_LR();
}

FEN_FUNC(MenuListCountGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kListItemCount);
    FEN_RETURN_LR();
}

FEN_FUNC(MenuListRowsGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kListRowsOnPage);
    FEN_RETURN_LR();
}

FEN_FUNC(MenuListPerPageGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kListRowsPerPage);
    FEN_RETURN_LR();
}

// Selects an absolute item: page and cursor of a paged list, the clamped row
// of one that is not.
FEN_FUNC(MenuListSetIndex) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St8(r, r[4] + kListCursorMoved, 1);
    if (Less(r[1], 0)) r[1] = 0;
    if (fen::Ld32(r, r[4] + kListFlags) & kFlagPaged) {
        FEN_CYCLES(6);
        r[2] = fen::Ld32(r, r[4] + kListItemCount);
        if (!Less(r[1], r[2])) r[1] = r[2] - 1;
        r[0] = r[1];
        r[1] = fen::Ld32(r, r[4] + kListRowsPerPage);
        FEN_CALL(HookDivS32);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kListPage, r[0]);
        fen::St32(r, r[4] + kListCursor, r[1]);
        r[0] = r[4];
        FEN_CALL(ListCorePaginate);
    } else {
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, r[4] + kListRowsOnPage);
        fen::St32(r, r[4] + kListCursor, Less(r[1], r[2]) ? r[1] : r[2] - 1);
    }
    FEN_POP_RETURN(kR4);
}

// A new item count: re-paged, ten-page jumps by the page count, the same row
// selected again.
FEN_FUNC(MenuListSetCount) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kListItemCount, r[1]);
    FEN_CALL(ListCorePaginate);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[4] + kListFlags);
    if (Less(kManyPages, fen::Ld32(r, r[4] + kListPageCount)))
        r[1] |= kFlagTenPages;
    else
        r[1] &= ~kFlagTenPages;
    fen::St32(r, r[4] + kListFlags, r[1]);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[4] + kListCursor);
    FEN_CALL(MenuListSetIndex);
    FEN_POP_RETURN(kR4);
}

// y of a row in the window content.
FEN_FUNC(MenuListRowY) {
    FEN_CYCLES(6);
    r[0] = RowY(r, r[0], r[1]);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(MenuListRowY, 0x02033350, kMainProgram, 0);

// Whether a page control applies: a paged list of more than one page.
FEN_FUNC(MenuListCanPageBack) {
    FEN_CYCLES(5);
    r[0] = HasPageControls(r, r[0]);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(MenuListCanPageBack, 0x0203293C, kMainProgram, 0);
FEN_ALSO_AT(MenuListCanPageBack, 0x02033390, kMainProgram, 0);
FEN_ALSO_AT(MenuListCanPageBack, 0x020333B4, kMainProgram, 0);

// Plays a list sound when the list's sounds are on; 1 when it played.
FEN_FUNC(MenuListSound) {
    FEN_CYCLES(4);
    if (!(fen::Ld32(r, r[0] + kListFlags) & kFlagSounds)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kLr);
    r[0] = r[1];
    FEN_CALL(SndPlayFromIdTable);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// No touched-row box.
FEN_FUNC(MenuListTouchReset) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kListBoxBottom, kNoBox);
    fen::St32(r, r[0] + kListBoxRight, kNoBox);
    fen::St32(r, r[0] + kListBoxTop, kNoBox);
    fen::St32(r, r[0] + kListBoxLeft, kNoBox);
    FEN_RETURN_LR();
}
