// The point-pair table of four entries of two halfwords that scripts store,
// read back and hand on, and the empty free routine of a script module.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

// The free routine of a script module that has nothing to free.
FEN_FUNC(ScriptModuleFreeNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Entry n = the two halfwords at r1.
FEN_FUNC(PointPairStore) {
    FEN_CYCLES(7);
    r[2] = fen::Ld32(r, 0x02065CD4) + 4 * r[0];
    fen::St16(r, r[2], fen::Ld16(r, r[1]));
    fen::St16(r, r[2] + 2, fen::Ld16(r, r[1] + 2));
    FEN_RETURN_LR();
}

// Hands (a, entry n, the table, n) to the routine of its pool word.
FEN_FUNC(PointPairEntryCall) {
    FEN_CYCLES(6);
    r[3] = r[0];
    r[2] = fen::Ld32(r, 0x02065CF0);
    r[0] = r[1];
    r[1] = r[2] + 4 * r[3];
    FEN_JUMP(fen::Ld32(r, 0x02065CF4));
}

// The two halfwords at r1 = entry n.
FEN_FUNC(PointPairLoad) {
    FEN_CYCLES(7);
    r[2] = fen::Ld32(r, 0x02065D18) + 4 * r[0];
    fen::St16(r, r[1], fen::Ld16(r, r[2]));
    fen::St16(r, r[1] + 2, fen::Ld16(r, r[2] + 2));
    FEN_RETURN_LR();
}
