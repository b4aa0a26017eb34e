// The list-pick task's request, exit routine and result query.
#include "game/overlays/ov11/task_objects/list_pick/list_pick_layout.h"

using namespace ov11;
using namespace ov11::list_pick;

namespace {
// Pool words of TaskListPickRequest: the descriptor, the mode word and
// TaskListPickArgs (the exit routine and the query read the record through it).
constexpr u32 kDescPool = 0x022FFAE4, kModePool = 0x022FFAE8, kArgsPool = 0x022FFAEC;
} // namespace

// Asks for the list pick with mode r0 and preselected id r1; the record
// changes only when the request is taken.
FEN_FUNC(TaskListPickRequest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, kDescPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, fen::Ld32(r, kModePool), r[4]);
        r[1] = fen::Ld32(r, kArgsPool);
        fen::St16(r, r[1] + kArgsResult, kPending);
        fen::St16(r, r[1] + kArgsPreselected, r[5]);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Exit routine of the list pick: whichever of its three windows is open, and its block.
FEN_FUNC(TaskListPickRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kArgsPool) + kArgsBlock);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::LdS8(r, r[4] + kListMenuId);
    if (r[0] != kNotOpen) FEN_CALL(MenuCClose);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kTextBoxId);
    if (r[0] != kNotOpen) FEN_CALL(TextBoxClose);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kConfirmMenuId);
    if (r[0] != kNotOpen) FEN_CALL(MenuAClose);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, fen::Ld32(r, kArgsPool) + kArgsBlock, 0);
    FEN_POP_RETURN(kR4);
}

// Copies the result slot to r0; 1 once the pick has published its outcome.
FEN_FUNC(TaskListPickQuery) {
    FEN_CYCLES(6);
    r[1] = fen::LdS16(r, fen::Ld32(r, kArgsPool) + kArgsResult);
    fen::St16(r, r[0], r[1]);
    r[0] = r[1] != kPending;
    FEN_RETURN_LR();
}
