// The conversation screen's start and exit routines: the work block taken
// and set for the screen's first state, and freed.
#include "game/overlays/ov21/layout.h"

using namespace ov21;

namespace {
constexpr u32 kSizePool = 0x0238B8F0, kSpeakerPool = 0x0238B8F8;
} // namespace

// The start routine: the work block, its windows none, its text block with
// the speaker word, overlay 11's list menu reset, and the first state; r0 = 1.
// Without a block (the heap is full) it answers 0, which ends the process at once.
FEN_FUNC(Ov21Start) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kSizePool);
    r[1] = kWorkHeap;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kWorkPoolStart), r[0]);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(10);
    fen::St32(r, r[0] + kWkMainAnswer, 0);
    fen::St32(r, r[0] + kWkUnused20, 0);
    fen::St32(r, r[0] + kWkUnused24, 0);
    fen::St8(r, r[0] + kWkPanel, kNoWindow);
    fen::St8(r, r[0] + kWkListWindow, kNoWindow);
    fen::St8(r, r[0] + kWkMenu, kNoWindow);
    fen::St32(r, r[0] + kWkPhase, 0);
    r[0] += kWkParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(6);
    r[0] = WorkVia(r, kWorkPoolStart);
    r[1] = fen::Ld32(r, kSpeakerPool);
    fen::St32(r, r[0] + kWkParamSpeaker, r[1]);
    fen::St32(r, r[0] + kWkParamWord0, r[1]);
    fen::St32(r, r[0] + kWkCounter, 0);
    FEN_CALL_OVERLAY(Ov11RecMenuReset);
    FEN_CYCLES(3);
    fen::St32(r, WorkVia(r, kWorkPoolStart) + kWkExpression, 0);
    r[0] = kStateStart;
    FEN_CALL(Ov21EnterState);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// The exit routine: the work block freed, when there is one.
FEN_FUNC(Ov21Exit) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = WorkVia(r, kWorkPoolExit);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, fen::Ld32(r, kWorkPoolExit), 0);
    }
    FEN_POP_RETURN(kR3);
}
