// The game-state test the transfer updates share.
#include "game/overlays/ov03/layout.h"

using namespace ov03;

namespace {
constexpr u32 kNoMode = 0xFFFFFFFF;
} // namespace

// 1 when the save is not waiting in mode 2, no mode-2 selection is pending,
// game variable 50 names no mode and the game stands in mode 1 with nothing
// pending; 0 at the first test that fails. The mode-2 test is the copy of
// the count test that keeps its own state word, the one this overlay calls.
FEN_FUNC(Ov3GameStateOk) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SaveModeCheckE);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(SaveModeSelect);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(GameVarMode50);
    FEN_CYCLES(2);
    if (r[0] != kNoMode) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(ModeOneCheckC);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}
