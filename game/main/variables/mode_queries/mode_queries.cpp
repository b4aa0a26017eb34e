// Predicates over the current mode: which entry of game variable 50 is
// active, and whether the save mode is 2 with a clean state or 1 with nothing
// pending.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kEntries = 50, kEntryValues = 46, kModeEntry = 44, kModeValue = 40;
constexpr u32 kActiveA = 6, kActiveB = 10, kNoEntry = ~0u;

} // namespace

// The active entry of game variable 50's three elements (modes 0 and 1), or
// of variable 44 (other modes); -1 when none is.
FEN_FUNC(GameVarMode50) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(3);
    if (r[0] <= 1) {
        for (r[4] = 0; r[4] < 2; r[4]++) {
            FEN_CYCLES(5);
            r[0] = 0;
            r[1] = kEntries;
            r[2] = r[4];
            FEN_CALL_NTH(GameVarGetAt, 1);
            FEN_CYCLES(3);
            if (r[0] == kActiveA || r[0] == kActiveB) {
                r[0] = 0;
                r[1] = kEntryValues;
                r[2] = r[4];
                FEN_CALL_NTH(GameVarGetAt, 2);
                r[0] = fen::Sext8(r[0]);
                FEN_POP_RETURN(kR4);
            }
        }
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = kEntries;
        r[2] = 2;
        FEN_CALL_NTH(GameVarGetAt, 3);
        FEN_CYCLES(3);
        r[0] = r[0] == kActiveA || r[0] == kActiveB ? 2 : kNoEntry;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = kModeEntry;
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(2);
    if (r[0] != kActiveA) {
        r[0] = kNoEntry;
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0;
    r[1] = kModeValue;
    FEN_CALL_NTH(GameVarGet, 2);
    r[0] = fen::Sext8(r[0]);
    FEN_POP_RETURN(kR4);
}

// Save mode 2, the save state the pool word names, and no table entry keyed 1.
FEN_FUNC(SaveModeCheck) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GlobalWord4Get);
    FEN_CYCLES(2);
    if (r[0] == 2) {
        FEN_CALL(SaveStateQuery);
        FEN_CYCLES(3);
        if (r[0] == fen::Ld32(r, 0x0204E408)) {
            r[0] = 1;
            r[1] = 0;
            FEN_CALL(StateTableCountKind);
            FEN_CYCLES(2);
            r[0] = r[0] == 0;
            FEN_POP_RETURN(0);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(0);
}

// Save mode 1, no table entries keyed 1 or 7, and no active entry.
FEN_FUNC(SaveMode1Check) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GlobalWord4Get);
    FEN_CYCLES(2);
    if (r[0] == 1) {
        r[0] = 1;
        r[1] = 0;
        FEN_CALL_NTH(StateTableCountKind, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = 7;
            r[1] = 0;
            FEN_CALL_NTH(StateTableCountKind, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                FEN_CALL(GameVarMode50);
                FEN_CYCLES(2);
                r[0] = r[0] == kNoEntry;
                FEN_POP_RETURN(0);
            }
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(0);
}
