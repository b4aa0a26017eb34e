// Operations both copies of the list core code carry alike: cursor moves that
// wrap within the page, the start of a button mark, the page test and the row
// pitch spread over a height, the key step's page keys and its end.
#pragma once

#include "game/main/windows/layout.h"

namespace windows {

// Cursor one row down or up within the rows of the page, wrapping; an empty
// page puts it on row 0. Either way the cursor counts as moved.
inline void CursorWrap(u32* r, u32 core, bool down) {
    fen::St8(r, core + kListCursorMoved, 1);
    const u32 rows = fen::Ld32(r, core + kListRowsOnPage);
    if (S(rows) <= 0) {
        fen::St32(r, core + kListCursor, 0);
        return;
    }
    const u32 cursor = fen::Ld32(r, core + kListCursor);
    if (down)
        fen::St32(r, core + kListCursor, S(cursor + 1) >= S(rows) ? 0 : cursor + 1);
    else
        fen::St32(r, core + kListCursor, S(cursor - 1) < 0 ? rows - 1 : cursor - 1);
}

// The six-frame mark of a button report: no marked area.
inline void MarkStart(u32* r, u32 core, u32 source) {
    fen::St32(r, core + kListHighlightCountdown, kHighlightFrames);
    fen::St32(r, core + kListHighlightControls, source);
    for (u32 off = kListBoxTop; off <= kListBoxRight; off += 4) fen::St32(r, core + off, 0xFFFFFFFF);
}

// A paged list of more than one page.
inline u32 HasPages(u32* r, u32 core) {
    return (fen::Ld32(r, core + kListFlags) & kFlagPaged) != 0 && S(fen::Ld32(r, core + kListPageCount)) > 1 ? 1 : 0;
}

// The six-frame mark of an area given in screen pixels, kept relative to the
// list's top-left corner.
inline void MarkArea(u32* r, u32 core, u32 rect) {
    const u32 top = fen::Ld32(r, core + kListTop), left = fen::Ld32(r, core + kListLeft);
    fen::St32(r, core + kListHighlightCountdown, kHighlightFrames);
    fen::St32(r, core + kListHighlightItem, 0xFFFFFFFF);
    fen::St32(r, core + kListHighlightControls, 0);
    fen::St32(r, core + kListBoxTop, fen::Ld32(r, rect + kRectTop) - top);
    fen::St32(r, core + kListBoxBottom, fen::Ld32(r, rect + kRectBottom) - top);
    fen::St32(r, core + kListBoxLeft, fen::Ld32(r, rect + kRectLeft) - left);
    fen::St32(r, core + kListBoxRight, fen::Ld32(r, rect + kRectRight) - left);
}

// The touch band of row i at a pitch in 1/256 pixel, as a rectangle at `rect`:
// from the row's top to two lines above the next row's top.
inline void RowBand(u32* r, u32 core, u32 pitch, u32 i, u32 left, u32 right, u32 rect) {
    const u32 base = fen::Ld32(r, core + kListTop) + fen::Ld32(r, core + kListRow0Y);
    fen::St32(r, rect + kRectTop, base + fen::DivS32(i * pitch, 256));
    fen::St32(r, rect + kRectBottom, base + fen::DivS32((i + 1) * pitch, 256) - 2);
    fen::St32(r, rect + kRectLeft, left);
    fen::St32(r, rect + kRectRight, right);
}

// The x edge of a touch band: an offset from the left edge when `fromLeft`,
// else from the right edge.
inline u32 BandEdge(u32* r, u32 core, u32 offset, bool fromLeft) {
    return fen::Ld32(r, core + (fromLeft ? kListLeft : kListRight)) + offset;
}

} // namespace windows

// The row pitch of r0's list core spread over the height in r1; a height of 0
// or less takes the rectangle below row 0.
#define WINKINDS_AUTO_PITCH()                                                                           \
    do {                                                                                                \
        FEN_CYCLES(6);                                                                                  \
        fen::Push(r, windows::kR4 | windows::kLr);                                                      \
        r[4] = r[0];                                                                                    \
        if (windows::S(r[1]) <= 0)                                                                      \
            r[1] = fen::Ld32(r, r[4] + windows::kListBottom) - fen::Ld32(r, r[4] + windows::kListTop) - \
                   fen::Ld32(r, r[4] + windows::kListRow0Y);                                            \
        r[0] = fen::Lsl(r[1], 8);                                                                       \
        r[1] = fen::Ld32(r, r[4] + windows::kListRowsPerPage);                                          \
        FEN_CALL(HookDivS32);                                                                           \
        FEN_CYCLES(2);                                                                                  \
        fen::St32(r, r[4] + windows::kListPitch, r[0]);                                                 \
        FEN_POP_RETURN(windows::kR4);                                                                   \
    } while (0)

// A key step's page keys (events in r10, core in r4), then the confirm and
// cancel bits dropped where the list takes neither.
#define WINKINDS_STEP_PAGE_KEYS(Prev, Next, Back10, Fwd10)                                                        \
    FEN_CYCLES(6);                                                                                                \
    r[1] = fen::Ld32(r, r[4] + windows::kListFlags);                                                              \
    if ((r[1] & windows::kFlagPaged) != 0 && (r[1] & (windows::kFlagPagesByR | windows::kFlagNoPageKeys)) == 0) { \
        if ((r[1] & windows::kFlagTenPages) != 0 && (r[10] & windows::kInRHeld) != 0) {                           \
            if (r[10] & windows::kInLeft) {                                                                       \
                FEN_CYCLES(1);                                                                                    \
                r[0] = r[4];                                                                                      \
                FEN_CALL(Back10);                                                                                 \
            } else if (r[10] & windows::kInRight) {                                                               \
                FEN_CYCLES(1);                                                                                    \
                r[0] = r[4];                                                                                      \
                FEN_CALL(Fwd10);                                                                                  \
            }                                                                                                     \
        } else if (r[10] & windows::kInLeft) {                                                                    \
            FEN_CYCLES(1);                                                                                        \
            r[0] = r[4];                                                                                          \
            FEN_CALL_NTH(Prev, 2);                                                                                \
        } else if (r[10] & windows::kInRight) {                                                                   \
            FEN_CYCLES(1);                                                                                        \
            r[0] = r[4];                                                                                          \
            FEN_CALL_NTH(Next, 2);                                                                                \
        }                                                                                                         \
    }                                                                                                             \
    FEN_CYCLES(6);                                                                                                \
    r[1] = fen::Ld32(r, r[4] + windows::kListFlags);                                                              \
    if ((r[1] & windows::kFlagConfirm) == 0) r[10] &= ~windows::kInA;                                             \
    if ((r[1] & windows::kFlagCancel) == 0) r[10] &= ~windows::kInB;

// The end of a key step: the events (r10) and the local snapshot handed back
// to the addresses in r5 and r6, then the page or cursor sound against the
// page and cursor kept in r7 and r8, or else the mark countdown; returns 1 on
// a page change or the mark's end.
#define WINKINDS_STEP_TAIL(Sound)                                                        \
    FEN_CYCLES(4);                                                                       \
    if (r[5] != 0) fen::St32(r, r[5], r[10]);                                            \
    if (r[6] != 0) {                                                                     \
        FEN_CYCLES(18);                                                                  \
        windows::CopyWords(r, r[6], r[fen::SP] + kStepSnapshot, windows::kSnapshotSize); \
    }                                                                                    \
    FEN_CYCLES(3);                                                                       \
    if (fen::Ld32(r, r[4] + windows::kListPage) != r[7]) {                               \
        FEN_CYCLES(2);                                                                   \
        r[0] = r[4];                                                                     \
        r[1] = windows::kSoundPage;                                                      \
        FEN_CALL_NTH(Sound, 1);                                                          \
        r[0] = 1;                                                                        \
        r[fen::SP] += kStepFrame;                                                        \
        FEN_POP_RETURN(windows::kR4ToR10);                                               \
    }                                                                                    \
    if (fen::Ld32(r, r[4] + windows::kListCursor) != r[8]) {                             \
        FEN_CYCLES(2);                                                                   \
        r[0] = r[4];                                                                     \
        r[1] = windows::kSoundCursor;                                                    \
        FEN_CALL_NTH(Sound, 2);                                                          \
    }                                                                                    \
    FEN_CYCLES(4);                                                                       \
    r[0] = 0;                                                                            \
    r[1] = fen::Ld32(r, r[4] + windows::kListHighlightCountdown);                        \
    if (windows::S(r[1]) > 0) {                                                          \
        FEN_CYCLES(3);                                                                   \
        r[1] -= 1;                                                                       \
        fen::St32(r, r[4] + windows::kListHighlightCountdown, r[1]);                     \
        if (r[1] == 0) {                                                                 \
            fen::St32(r, r[4] + windows::kListHighlightItem, 0xFFFFFFFF);                \
            fen::St32(r, r[4] + windows::kListHighlightControls, 0);                     \
            r[0] = 1;                                                                    \
        }                                                                                \
    }                                                                                    \
    r[fen::SP] += kStepFrame;                                                            \
    FEN_POP_RETURN(windows::kR4ToR10);
