// Overlay 5's static initialiser and its three header accessors of
// `Ov5Globals`: the mode word both scenes branch on, and a word nothing in
// the overlay reads.
#include "game/overlays/ov05/layout.h"

using namespace ov05;

// Run by the overlay loader: hands the block and its length to the routine
// in the literal word, which returns to the loader.
FEN_FUNC(Ov5Head) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kHeadTargetPool);
    r[0] = fen::Ld32(r, kHeadGlobalsPool);
    r[1] = kGlobalsBytes;
    FEN_JUMP(r[12]);
}

FEN_FUNC(Ov5SetMode) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSetModePool);
    fen::St32(r, r[1] + kGlobMode, r[0]);
    FEN_RETURN_LR();
}

// Also the main program's getter of the mode word (by address).
FEN_FUNC(Ov5GetMode) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kGetModePool);
    r[0] = fen::Ld32(r, r[0] + kGlobMode);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov5SetWord4) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSetWord4Pool);
    fen::St32(r, r[1] + kGlobWord4, r[0]);
    FEN_RETURN_LR();
}
