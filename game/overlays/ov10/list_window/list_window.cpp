// The list window kind's accessors for its owners, and the opener that sets
// up the list for the grid and scene modes' item choices.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kShortTemplateAPool = 0x022BD554, kShortFlagsPool = 0x022BD558, kShortTemplateBPool = 0x022BD55C,
              kLongTemplateAPool = 0x022BD560, kLongFlagsPool = 0x022BD564, kLongTemplateBPool = 0x022BD568;
// ListWindow.
constexpr u32 kListState = 0x19C, kListAnswered = 0x1A0, kListTimedOut = 0x1A3;
constexpr u32 kStateDraw = 2, kStateInput = 3, kStateClose = 6, kStateClosed = 7, kStateKept = 8;
// The list parameter block built for the opener.
constexpr u32 kBlockBytes = 152, kBlockFirst = 0x00, kBlockColumns = 0x04, kBlockStyle = 0x08, kBlockRowPixels = 0x0C,
              kBlockAttributes = 0x60, kBlockWord74 = 0x74, kBlockWord7C = 0x7C;
constexpr u32 kAllowTimed = 1u << 13;
} // namespace

// Sends a waiting list back to its draw step; input resumes after the redraw.
FEN_FUNC(ListWindowResume) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[0] + kListState) == kStateInput) fen::St32(r, r[0] + kListState, kStateDraw);
    FEN_POP_RETURN(kR4);
}

// Starts list window r0 over from its opening state.
FEN_FUNC(ListWindowStateReset) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kListState, 0);
    FEN_POP_RETURN(kR4);
}

// Asks list window r0 to close.
FEN_FUNC(ListWindowCloseRequest) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kListState, kStateClose);
    FEN_POP_RETURN(kR4);
}

// Frees list window r0's record and its window slot.
FEN_FUNC(Ov10ReleaseEntry) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CALL(MemFree);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowClose);
    FEN_POP_RETURN(kR4);
}

// 0 once list window r0 is closed or answered and kept, else 1.
FEN_FUNC(Ov10SlotStateIdle) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[0] + kListState);
    r[0] = r[1] == kStateClosed || r[1] == kStateKept ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// 1 while list window r0 has no answer yet.
FEN_FUNC(ListWindowActive) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0] + kListAnswered) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Whether list window r0's timed action ran out; asking clears it.
FEN_FUNC(Ov10SlotTakeFlag) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = fen::Ld8(r, r[1] + kListTimedOut);
    fen::St8(r, r[1] + kListTimedOut, 0);
    FEN_POP_RETURN(kR4);
}

// 1 while list window r0 waits for input.
FEN_FUNC(ListWindowIsWaiting) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kListState) == kStateInput ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The list's formatter is the team panel's, byte for byte.
FEN_ALSO_AT(Ov10StrPrintFormat, 0x022BD44C, 10, 0);

// Opens a list of item choices: r0 items (long lists), r1 nonzero for the
// plain template, r2 the block's first word, r3 per-item attributes; the item
// routine, its value and the window byte on the stack. The slot id.
FEN_FUNC(Ov10WindowOpenParams) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 0x10 + kBlockBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[fen::SP] + 0x10;
    fen::St32(r, r[6] + kBlockFirst, r[2]);
    fen::St32(r, r[6] + kBlockColumns, 13);
    fen::St16(r, r[6] + kBlockStyle, 0x8E0);
    fen::St32(r, r[6] + kBlockRowPixels, 16);
    fen::St32(r, r[6] + kBlockAttributes, r[3]);
    fen::St32(r, r[6] + kBlockWord74, 0);
    fen::St32(r, r[6] + kBlockWord7C, 0);
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(10);
    r[7] = r[5] == 0 ? kAllowTimed : 0;
    fen::OutArg(r, 0, fen::InArg(r, f, 1));
    fen::OutArg(r, 3, fen::InArg(r, f, 2));
    if (static_cast<s32>(r[0]) < 2) {
        r[0] = fen::Ld32(r, r[5] != 0 ? kShortTemplateAPool : kShortTemplateBPool);
        r[1] = fen::Ld32(r, kShortFlagsPool) | r[7];
        fen::OutArg(r, 1, 1);
        fen::OutArg(r, 2, 1);
    } else {
        r[0] = fen::Ld32(r, r[5] != 0 ? kLongTemplateAPool : kLongTemplateBPool);
        r[1] = fen::Ld32(r, kLongFlagsPool) | r[7];
        fen::OutArg(r, 1, r[4]);
        fen::OutArg(r, 2, 8);
    }
    r[2] = r[6];
    r[3] = fen::InArg(r, f, 0);
    FEN_CALL(Ov10WindowOpen);
    FEN_CYCLES(2);
    r[fen::SP] += 0x10 + kBlockBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
