// The cursor-id record: a list's cursor tells the member panel which id it is
// on; opened, stopped, polled and freed here, its state advanced by the panel.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::cursorid;

namespace {
constexpr u32 kOpenCell = 0x0203C870, kStopCell = 0x0203C8DC, kActiveCell = 0x0203C90C, kState4Cell = 0x0203C93C,
              kFreeCell = 0x0203C980, kResetCell = 0x0203C99C, kSetIdCell = 0x0203C9C0;
constexpr u32 kStoppedEarly = 7, kShowing = 4, kLeaving = 5;

u32 Record(u32* r, u32 cellPool) { return fen::Ld32(r, fen::Ld32(r, cellPool)); }
} // namespace

// Opens the record for an id, or resets the one that exists.
FEN_FUNC(CursorIdRecOpen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kOpenCell);
    if (fen::Ld32(r, r[4]) == 0) {
        r[0] = kBytes;
        r[1] = kWorkHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(1);
        fen::St32(r, r[4], r[0]);
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[4]);
    fen::St16(r, r[1] + kShown, kNone);
    fen::St16(r, r[1] + kId, kNone);
    r[0] = r[5];
    FEN_CALL(CursorIdRecSetId);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[4]);
    fen::St8(r, r[1] + kSlotA, kNoWindow);
    fen::St8(r, r[1] + kSlotB, kNoWindow);
    fen::St8(r, r[1] + kSlotC, kNoWindow);
    FEN_CALL(CursorIdRecResetCount);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4]);
    fen::St8(r, r[0] + kStop, 0);
    fen::St32(r, r[0] + kState, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Sets the stop flag and moves the state on: 0 to 2 become 7, 4 becomes 5.
FEN_FUNC(CursorIdRecStop) {
    FEN_CYCLES(5);
    r[0] = Record(r, kStopCell);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(4);
    fen::St8(r, r[0] + kStop, 1);
    r[1] = fen::Ld32(r, r[0] + kState);
    if (r[1] <= 2)
        fen::St32(r, r[0] + kState, kStoppedEarly);
    else if (r[1] == kShowing)
        fen::St32(r, r[0] + kState, kLeaving);
    FEN_RETURN_LR();
}

// 1 while a record exists and has not finished.
FEN_FUNC(CursorIdRecActive) {
    FEN_CYCLES(5);
    r[1] = Record(r, kActiveCell);
    r[0] = r[1] != 0 && fen::Ld32(r, r[1] + kState) != kFinished ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 when a record exists in state 4.
FEN_FUNC(CursorIdRecState4) {
    FEN_CYCLES(5);
    r[1] = Record(r, kState4Cell);
    r[0] = r[1] != 0 && fen::Ld32(r, r[1] + kState) == kShowing ? 1 : 0;
    FEN_RETURN_LR();
}

// Frees a finished record; 1 when none is left, 0 while it has not finished.
FEN_FUNC(CursorIdRecFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFreeCell);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        if (fen::Ld32(r, r[0] + kState) != kFinished) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
        FEN_CALL(MemFree);
        FEN_CYCLES(1);
        fen::St32(r, r[4], 0);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Restarts the refresh counter.
FEN_FUNC(CursorIdRecResetCount) {
    FEN_CYCLES(4);
    r[0] = Record(r, kResetCell);
    if (r[0] != 0) fen::St16(r, r[0] + kCounter, 0);
    FEN_RETURN_LR();
}

// Stores the id; 1 when it changed.
FEN_FUNC(CursorIdRecSetId) {
    FEN_CYCLES(5);
    r[1] = Record(r, kSetIdCell);
    if (r[1] == 0 || fen::LdS16(r, r[1] + kId) == fen::Sext16(r[0])) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::St16(r, r[1] + kId, r[0]);
    r[0] = 1;
    FEN_RETURN_LR();
}
