// Start-up and reset of the game state: loading the game data files once, and
// resetting all of the state or the second record array with its pick set.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kInitValuePool = 0x0200CAB4, kInitCellPool = 0x0200CAB8;
constexpr u32 kPathAPool = 0x0200E748, kOutAPool = 0x0200E74C, kPathBPool = 0x0200E750, kOutBPool = 0x0200E754,
              kBufferGPool = 0x0200E758, kPathCPool = 0x0200E75C;
// FileBuffer: {u32 data, u32 size}; the files are read with kind 1.
constexpr u32 kFileBufferBytes = 8, kFileBufferData = 0, kFileKind = 1;
} // namespace

// Once at start-up: the data files, the module's own set-up and the requirement state.
FEN_FUNC(GameDataLoadInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    fen::St32(r, fen::Ld32(r, kInitCellPool), fen::Ld32(r, kInitValuePool));
    FEN_CALL(GameDataFilesLoad);
    FEN_CYCLES(1);
    FEN_CALL(GameStateVeneerF);
    FEN_CYCLES(1);
    FEN_CALL(GameStateNopA);
    FEN_CYCLES(1);
    FEN_CALL(GameStateNopB);
    FEN_CYCLES(1);
    FEN_CALL(GameReqStateReset);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR3);
}

// All three record arrays, the store, both pick sets and the requirement state.
FEN_FUNC(GameStateResetAll) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(GameRecsInitAll);
    FEN_CYCLES(1);
    FEN_CALL(GameStateVeneerG);
    FEN_CYCLES(1);
    FEN_CALL(GamePicksInit);
    FEN_CYCLES(1);
    FEN_CALL(GameReqStateReset);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR3);
}

// Record array 1 and pick set 1 only.
FEN_FUNC(GameStateResetArray1) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(GameRecsClearArray1);
    FEN_CYCLES(1);
    FEN_CALL(GamePicksClearSet1);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR3);
}

// Loads and relocates data files A and B (every time) and file C into the
// global buffer unless it already holds data.
FEN_FUNC(GameDataFilesLoad) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kFileBufferBytes;
    const u32 files[2][2] = {{kPathAPool, kOutAPool}, {kPathBPool, kOutBPool}};
    for (u32 i = 0; i < 2; i++) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP], r[1] = fen::Ld32(r, files[i][0]), r[2] = kFileKind;
        if (i == 0)
            FEN_CALL_NTH(FileLoadToBuffer, 1);
        else
            FEN_CALL_NTH(FileLoadToBuffer, 2);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, files[i][1]), r[1] = fen::Ld32(r, r[fen::SP] + kFileBufferData);
        if (i == 0)
            FEN_CALL_NTH(RelocContainerOpen, 1);
        else
            FEN_CALL_NTH(RelocContainerOpen, 2);
    }
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, kBufferGPool);
    r[0] = r[4];
    FEN_CALL(FileBufferIsEmpty);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(FileBufferClear);
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = fen::Ld32(r, kPathCPool), r[2] = kFileKind;
        FEN_CALL_NTH(FileLoadToBuffer, 3);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFileBufferBytes;
    FEN_POP_RETURN(kR4);
}
