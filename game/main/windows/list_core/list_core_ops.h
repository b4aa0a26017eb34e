// Operations both copies of the list core code carry alike: cursor moves that
// wrap within the page, the start of a button mark, the page test and the row
// pitch spread over a height, the key step's page keys and its end.
#pragma once

#include "game/main/windows/layout.h"

namespace winkinds {

// Cursor one row down or up within the rows of the page, wrapping; an empty
// page puts it on row 0. Either way the cursor counts as moved.
inline void CursorWrap(u32* r, u32 core, bool down) {
    fen::St8(r, core + kCoreRedraw, 1);
    const u32 rows = fen::Ld32(r, core + kCoreRows);
    if (S(rows) <= 0) {
        fen::St32(r, core + kCoreCursor, 0);
        return;
    }
    const u32 cursor = fen::Ld32(r, core + kCoreCursor);
    if (down)
        fen::St32(r, core + kCoreCursor, S(cursor + 1) >= S(rows) ? 0 : cursor + 1);
    else
        fen::St32(r, core + kCoreCursor, S(cursor - 1) < 0 ? rows - 1 : cursor - 1);
}

// The six-frame mark of a button report: no marked area.
inline void MarkStart(u32* r, u32 core, u32 source) {
    fen::St32(r, core + kCoreMarkCount, kMarkFrames);
    fen::St32(r, core + kCoreMarkSource, source);
    for (u32 off = kCoreMarkTop; off <= kCoreMarkRight; off += 4) fen::St32(r, core + off, 0xFFFFFFFF);
}

// A paged list of more than one page.
inline u32 HasPages(u32* r, u32 core) {
    return (fen::Ld32(r, core + kCoreFlags) & kLfPaged) != 0 && S(fen::Ld32(r, core + kCorePageCount)) > 1 ? 1 : 0;
}

// The six-frame mark of an area given in screen pixels, kept relative to the
// list's top-left corner.
inline void MarkArea(u32* r, u32 core, u32 rect) {
    const u32 top = fen::Ld32(r, core + kCoreTop), left = fen::Ld32(r, core + kCoreLeft);
    fen::St32(r, core + kCoreMarkCount, kMarkFrames);
    fen::St32(r, core + kCoreMarkIdle, 0xFFFFFFFF);
    fen::St32(r, core + kCoreMarkSource, 0);
    fen::St32(r, core + kCoreMarkTop, fen::Ld32(r, rect + kRectTop) - top);
    fen::St32(r, core + kCoreMarkBottom, fen::Ld32(r, rect + kRectBottom) - top);
    fen::St32(r, core + kCoreMarkLeft, fen::Ld32(r, rect + kRectLeft) - left);
    fen::St32(r, core + kCoreMarkRight, fen::Ld32(r, rect + kRectRight) - left);
}

// The touch band of row i at a pitch in 1/256 pixel, as a rectangle at `rect`:
// from the row's top to two lines above the next row's top.
inline void RowBand(u32* r, u32 core, u32 pitch, u32 i, u32 left, u32 right, u32 rect) {
    const u32 base = fen::Ld32(r, core + kCoreTop) + fen::Ld32(r, core + kCoreRow0);
    fen::St32(r, rect + kRectTop, base + fen::DivS32(i * pitch, 256));
    fen::St32(r, rect + kRectBottom, base + fen::DivS32((i + 1) * pitch, 256) - 2);
    fen::St32(r, rect + kRectLeft, left);
    fen::St32(r, rect + kRectRight, right);
}

// The x edge of a touch band: an offset from the left edge when `fromLeft`,
// else from the right edge.
inline u32 BandEdge(u32* r, u32 core, u32 offset, bool fromLeft) {
    return fen::Ld32(r, core + (fromLeft ? kCoreLeft : kCoreRight)) + offset;
}

} // namespace winkinds

// The row pitch of r0's list core spread over the height in r1; a height of 0
// or less takes the rectangle below row 0.
#define WINKINDS_AUTO_PITCH()                                                                             \
    do {                                                                                                  \
        FEN_CYCLES(6);                                                                                    \
        fen::Push(r, winkinds::kR4 | winkinds::kLr);                                                      \
        r[4] = r[0];                                                                                      \
        if (winkinds::S(r[1]) <= 0)                                                                       \
            r[1] = fen::Ld32(r, r[4] + winkinds::kCoreBottom) - fen::Ld32(r, r[4] + winkinds::kCoreTop) - \
                   fen::Ld32(r, r[4] + winkinds::kCoreRow0);                                              \
        r[0] = fen::Lsl(r[1], 8);                                                                         \
        r[1] = fen::Ld32(r, r[4] + winkinds::kCoreRowsPerPage);                                           \
        FEN_CALL(HookDivS32);                                                                             \
        FEN_CYCLES(2);                                                                                    \
        fen::St32(r, r[4] + winkinds::kCorePitch, r[0]);                                                  \
        FEN_POP_RETURN(winkinds::kR4);                                                                    \
    } while (0)

// A key step's page keys (events in r10, core in r4), then the confirm and
// cancel bits dropped where the list takes neither.
#define WINKINDS_STEP_PAGE_KEYS(Prev, Next, Back10, Fwd10)                                                      \
    FEN_CYCLES(6);                                                                                              \
    r[1] = fen::Ld32(r, r[4] + winkinds::kCoreFlags);                                                           \
    if ((r[1] & winkinds::kLfPaged) != 0 && (r[1] & (winkinds::kLfAltPaging | winkinds::kLfNoPageKeys)) == 0) { \
        if ((r[1] & winkinds::kLfTenPages) != 0 && (r[10] & winkinds::kEvRHeld) != 0) {                         \
            if (r[10] & winkinds::kEvLeft) {                                                                    \
                FEN_CYCLES(1);                                                                                  \
                r[0] = r[4];                                                                                    \
                FEN_CALL(Back10);                                                                               \
            } else if (r[10] & winkinds::kEvRight) {                                                            \
                FEN_CYCLES(1);                                                                                  \
                r[0] = r[4];                                                                                    \
                FEN_CALL(Fwd10);                                                                                \
            }                                                                                                   \
        } else if (r[10] & winkinds::kEvLeft) {                                                                 \
            FEN_CYCLES(1);                                                                                      \
            r[0] = r[4];                                                                                        \
            FEN_CALL_NTH(Prev, 2);                                                                              \
        } else if (r[10] & winkinds::kEvRight) {                                                                \
            FEN_CYCLES(1);                                                                                      \
            r[0] = r[4];                                                                                        \
            FEN_CALL_NTH(Next, 2);                                                                              \
        }                                                                                                       \
    }                                                                                                           \
    FEN_CYCLES(6);                                                                                              \
    r[1] = fen::Ld32(r, r[4] + winkinds::kCoreFlags);                                                           \
    if ((r[1] & winkinds::kLfConfirm) == 0) r[10] &= ~winkinds::kEvConfirm;                                     \
    if ((r[1] & winkinds::kLfCancel) == 0) r[10] &= ~winkinds::kEvCancel;

// The end of a key step: the events (r10) and the local snapshot handed back
// to the addresses in r5 and r6, then the page or cursor sound against the
// page and cursor kept in r7 and r8, or else the mark countdown; returns 1 on
// a page change or the mark's end.
#define WINKINDS_STEP_TAIL(Sound)                                                          \
    FEN_CYCLES(4);                                                                         \
    if (r[5] != 0) fen::St32(r, r[5], r[10]);                                              \
    if (r[6] != 0) {                                                                       \
        FEN_CYCLES(18);                                                                    \
        winkinds::CopyWords(r, r[6], r[fen::SP] + kStepSnapshot, winkinds::kSnapshotSize); \
    }                                                                                      \
    FEN_CYCLES(3);                                                                         \
    if (fen::Ld32(r, r[4] + winkinds::kCorePage) != r[7]) {                                \
        FEN_CYCLES(2);                                                                     \
        r[0] = r[4];                                                                       \
        r[1] = winkinds::kSndPage;                                                         \
        FEN_CALL_NTH(Sound, 1);                                                            \
        r[0] = 1;                                                                          \
        r[fen::SP] += kStepFrame;                                                          \
        FEN_POP_RETURN(winkinds::kR4ToR10);                                                \
    }                                                                                      \
    if (fen::Ld32(r, r[4] + winkinds::kCoreCursor) != r[8]) {                              \
        FEN_CYCLES(2);                                                                     \
        r[0] = r[4];                                                                       \
        r[1] = winkinds::kSndCursor;                                                       \
        FEN_CALL_NTH(Sound, 2);                                                            \
    }                                                                                      \
    FEN_CYCLES(4);                                                                         \
    r[0] = 0;                                                                              \
    r[1] = fen::Ld32(r, r[4] + winkinds::kCoreMarkCount);                                  \
    if (winkinds::S(r[1]) > 0) {                                                           \
        FEN_CYCLES(3);                                                                     \
        r[1] -= 1;                                                                         \
        fen::St32(r, r[4] + winkinds::kCoreMarkCount, r[1]);                               \
        if (r[1] == 0) {                                                                   \
            fen::St32(r, r[4] + winkinds::kCoreMarkIdle, 0xFFFFFFFF);                      \
            fen::St32(r, r[4] + winkinds::kCoreMarkSource, 0);                             \
            r[0] = 1;                                                                      \
        }                                                                                  \
    }                                                                                      \
    r[fen::SP] += kStepFrame;                                                              \
    FEN_POP_RETURN(winkinds::kR4ToR10);
