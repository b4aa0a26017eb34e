// Yes-or-no answers about the save mode and mode 1, from the mode word, the
// state word, the state table's counts of kinds 1 and 7, game variable 50's
// mode and the roster's team flags.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kModeSave = 2, kModeOne = 1, kNoMode = 0xFFFFFFFF;
} // namespace

// The mode word 2 with the state word K, then the counts of kinds 1 and 7 in
// this order; `firstZero` and `secondZero` say which count must be zero.
#define SAVE_MODE_COUNTS(kPool, firstZero, secondZero) \
    FEN_CYCLES(3);                                     \
    fen::Push(r, kR3 | kLr);                           \
    FEN_CALL(GlobalWord4Get);                          \
    FEN_CYCLES(2);                                     \
    if (r[0] != kModeSave) {                           \
        r[0] = 0;                                      \
        FEN_POP_RETURN(kR3);                           \
    }                                                  \
    FEN_CALL(SaveStateQuery);                          \
    FEN_CYCLES(3);                                     \
    if (r[0] != fen::Ld32(r, kPool)) {                 \
        r[0] = 0;                                      \
        FEN_POP_RETURN(kR3);                           \
    }                                                  \
    r[0] = 1, r[1] = 0;                                \
    FEN_CALL_NTH(StateTableCountKind, 1);              \
    FEN_CYCLES(2);                                     \
    if ((r[0] == 0) != (firstZero)) {                  \
        r[0] = 0;                                      \
        FEN_POP_RETURN(kR3);                           \
    }                                                  \
    r[0] = 7, r[1] = 0;                                \
    FEN_CALL_NTH(StateTableCountKind, 2);              \
    FEN_CYCLES(2);                                     \
    r[0] = (r[0] == 0) == (secondZero) ? 1 : 0;        \
    FEN_POP_RETURN(kR3)

// Mode 2 in state K with entries of kind 7 and none of kind 1.
FEN_FUNC(SaveModeSelect) { SAVE_MODE_COUNTS(0x0204E460, true, false); }

// Mode 2 in state K with entries of kind 1 and none of kind 7.
FEN_FUNC(SaveModeCheckB) { SAVE_MODE_COUNTS(0x0204E4B8, false, true); }

// Not (mode 2 in state K).
FEN_FUNC(SaveModeCheckC) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(GlobalWord4Get);
    FEN_CYCLES(2);
    if (r[0] != kModeSave) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(SaveStateQuery);
    FEN_CYCLES(3);
    r[0] = r[0] != fen::Ld32(r, 0x0204E4E8) ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// Mode 2 in a state other than K, K + 1 and K + 3 (the state read first).
FEN_FUNC(SaveModeCheckD) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SaveStateQuery);
    FEN_CYCLES(3);
    r[4] = r[0];
    FEN_CALL(GlobalWord4Get);
    FEN_CYCLES(6);
    const u32 k = fen::Ld32(r, 0x0204E52C);
    r[0] = r[0] == kModeSave && r[4] != k && r[4] != k + 1 && r[4] != k + 3 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Mode 1 with no kind-1 or kind-7 entries, no mode from variable 50 and the
// team routine answering 0; `askQueryFirst` asks query 4 first and skips variable 50.
#define MODE_ONE_CHECK(teamCall, askQueryFirst) \
    FEN_CYCLES(3);                              \
    fen::Push(r, kR3 | kLr);                    \
    if (askQueryFirst) {                        \
        r[0] = 4;                               \
        FEN_CALL(GameVarQuery8);                \
        FEN_CYCLES(2);                          \
        if (r[0] == 0) FEN_POP_RETURN(kR3);     \
    }                                           \
    FEN_CALL(GlobalWord4Get);                   \
    FEN_CYCLES(2);                              \
    if (r[0] != kModeOne) {                     \
        r[0] = 0;                               \
        FEN_POP_RETURN(kR3);                    \
    }                                           \
    r[0] = 1, r[1] = 0;                         \
    FEN_CALL_NTH(StateTableCountKind, 1);       \
    FEN_CYCLES(2);                              \
    if (r[0] != 0) {                            \
        r[0] = 0;                               \
        FEN_POP_RETURN(kR3);                    \
    }                                           \
    r[0] = 7, r[1] = 0;                         \
    FEN_CALL_NTH(StateTableCountKind, 2);       \
    FEN_CYCLES(2);                              \
    if (r[0] != 0) {                            \
        r[0] = 0;                               \
        FEN_POP_RETURN(kR3);                    \
    }                                           \
    if (!(askQueryFirst)) {                     \
        FEN_CALL(GameVarMode50);                \
        FEN_CYCLES(2);                          \
        if (r[0] != kNoMode) {                  \
            r[0] = 0;                           \
            FEN_POP_RETURN(kR3);                \
        }                                       \
    }                                           \
    FEN_CALL(teamCall);                         \
    FEN_CYCLES(2);                              \
    r[0] = r[0] == 0 ? 1 : 0;                   \
    FEN_POP_RETURN(kR3)

// Mode 1 with nothing pending and no active team byte.
FEN_FUNC(ModeOneCheckA) { MODE_ONE_CHECK(RosterActiveTeamByte, false); }

// Mode 1 with nothing pending and no team flagged 0 or 1.
FEN_FUNC(ModeOneCheckB) { MODE_ONE_CHECK(RosterTeamFlagAny01, false); }

// Query 4 answered, mode 1 with no state entries and no active team byte.
FEN_FUNC(ModeOneCheckC) { MODE_ONE_CHECK(RosterActiveTeamByte, true); }

// As SaveModeCheckB with its own state K.
FEN_FUNC(SaveModeCheckE) { SAVE_MODE_COUNTS(0x0204E6F8, false, true); }

#undef SAVE_MODE_COUNTS
#undef MODE_ONE_CHECK
