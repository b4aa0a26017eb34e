// Operations both copies of the list core code carry alike: cursor moves that
// wrap within the page, the start of a button mark, the page test and the row
// pitch spread over a height.
#pragma once

#include "game/main/windows/layout.h"

namespace winkinds {

// Cursor one row down or up within the rows of the page, wrapping; an empty
// page puts it on row 0. Either way the cursor counts as moved.
inline void CursorWrap(u32 core, bool down) {
    fen::St8(core + kCoreRedraw, 1);
    const u32 rows = fen::Ld32(core + kCoreRows);
    if (S(rows) <= 0) {
        fen::St32(core + kCoreCursor, 0);
        return;
    }
    const u32 cursor = fen::Ld32(core + kCoreCursor);
    if (down)
        fen::St32(core + kCoreCursor, S(cursor + 1) >= S(rows) ? 0 : cursor + 1);
    else
        fen::St32(core + kCoreCursor, S(cursor - 1) < 0 ? rows - 1 : cursor - 1);
}

// The six-frame mark of a button report: no marked area.
inline void MarkStart(u32 core, u32 source) {
    fen::St32(core + kCoreMarkCount, kMarkFrames);
    fen::St32(core + kCoreMarkSource, source);
    for (u32 off = kCoreMarkTop; off <= kCoreMarkRight; off += 4) fen::St32(core + off, 0xFFFFFFFF);
}

// A paged list of more than one page.
inline u32 HasPages(u32 core) {
    return (fen::Ld32(core + kCoreFlags) & kLfPaged) != 0 && S(fen::Ld32(core + kCorePageCount)) > 1 ? 1 : 0;
}

// The six-frame mark of an area given in screen pixels, kept relative to the
// list's top-left corner.
inline void MarkArea(u32 core, u32 rect) {
    const u32 top = fen::Ld32(core + kCoreTop), left = fen::Ld32(core + kCoreLeft);
    fen::St32(core + kCoreMarkCount, kMarkFrames);
    fen::St32(core + kCoreMarkIdle, 0xFFFFFFFF);
    fen::St32(core + kCoreMarkSource, 0);
    fen::St32(core + kCoreMarkTop, fen::Ld32(rect + kRectTop) - top);
    fen::St32(core + kCoreMarkBottom, fen::Ld32(rect + kRectBottom) - top);
    fen::St32(core + kCoreMarkLeft, fen::Ld32(rect + kRectLeft) - left);
    fen::St32(core + kCoreMarkRight, fen::Ld32(rect + kRectRight) - left);
}

// The touch band of row i at a pitch in 1/256 pixel, as a rectangle at `rect`:
// from the row's top to two lines above the next row's top.
inline void RowBand(u32 core, u32 pitch, u32 i, u32 left, u32 right, u32 rect) {
    const u32 base = fen::Ld32(core + kCoreTop) + fen::Ld32(core + kCoreRow0);
    fen::St32(rect + kRectTop, base + fen::DivS32(i * pitch, 256));
    fen::St32(rect + kRectBottom, base + fen::DivS32((i + 1) * pitch, 256) - 2);
    fen::St32(rect + kRectLeft, left);
    fen::St32(rect + kRectRight, right);
}

// The x edge of a touch band: an offset from the left edge when `fromLeft`,
// else from the right edge.
inline u32 BandEdge(u32 core, u32 offset, bool fromLeft) {
    return fen::Ld32(core + (fromLeft ? kCoreLeft : kCoreRight)) + offset;
}

} // namespace winkinds

// The row pitch of r0's list core spread over the height in r1; a height of 0
// or less takes the rectangle below row 0.
#define WINKINDS_AUTO_PITCH()                                                                       \
    do {                                                                                            \
        FEN_CYCLES(6);                                                                              \
        fen::Push(r, winkinds::kR4 | winkinds::kLr);                                                \
        r[4] = r[0];                                                                                \
        if (winkinds::S(r[1]) <= 0)                                                                 \
            r[1] = fen::Ld32(r[4] + winkinds::kCoreBottom) - fen::Ld32(r[4] + winkinds::kCoreTop) - \
                   fen::Ld32(r[4] + winkinds::kCoreRow0);                                           \
        r[0] = fen::Lsl(r[1], 8);                                                                   \
        r[1] = fen::Ld32(r[4] + winkinds::kCoreRowsPerPage);                                        \
        FEN_CALL(HookDivS32);                                                                       \
        FEN_CYCLES(2);                                                                              \
        fen::St32(r[4] + winkinds::kCorePitch, r[0]);                                               \
        FEN_POP_RETURN(winkinds::kR4);                                                              \
    } while (0)
