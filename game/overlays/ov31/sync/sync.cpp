// Small routines entered through stored routine addresses: the request that
// keeps an overlay byte in step with the value GlobalByte2Get reports, its
// completion and the busy byte's clear around a routine of the caller's, and
// the release of an auxiliary block.
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
constexpr u32 kLastSeenPool = 0x02383354, kPendingPool = 0x02383358;
constexpr u32 kFinishRecordPool = 0x023833B0, kRunRecordPool = 0x023833D4;
constexpr u32 kRecPending = 0, kRecBusy = 1;
constexpr u32 kAuxRecordPool = 0x02386478, kAuxBlock = 4;
} // namespace

// Asks overlay 29 for the change that matches the value when it differs
// from the last one seen; the last-seen byte itself is left to the caller.
FEN_FUNC(RequestByte2Sync) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, kLastSeenPool)) == r[0]) FEN_POP_RETURN(kR4);
    FEN_CALL_OVERLAY(ModeControlFirstState);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kPendingPool), 1);
    FEN_POP_RETURN(kR4);
}

// 0 while the pending request has not been reached; then runs the routine
// r0 (when given), clears the busy byte and returns 1.
FEN_FUNC(FinishByte2Sync) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, fen::Ld32(r, kFinishRecordPool) + kRecPending) != 0) {
        FEN_CALL_OVERLAY(SubScreenModeSteady);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
        fen::St8(r, fen::Ld32(r, kFinishRecordPool) + kRecPending, 0);
    }
    FEN_CYCLES(2);
    if (r[4] != 0) FEN_CALL_ADDRESS(r[4]);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kFinishRecordPool) + kRecBusy, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Runs the routine r0 (when given) and clears the busy byte.
FEN_FUNC(RunCallbackClearBusy) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    if (r[0] != 0) FEN_CALL_ADDRESS(r[0]);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kRunRecordPool) + kRecBusy, 0);
    FEN_POP_RETURN(kR4);
}

// Frees the block held at +4 of its record and clears the word.
FEN_FUNC(Ov31FreeAuxBlock) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kAuxRecordPool);
    r[0] = fen::Ld32(r, r[4] + kAuxBlock);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kAuxBlock, 0);
    }
    FEN_POP_RETURN(kR4);
}
