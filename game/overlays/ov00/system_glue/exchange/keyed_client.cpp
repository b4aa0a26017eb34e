// The keyed challenge-response client's routines that stand without its
// record: the support layer's exchange lookup, the base64 length, the no-op
// entry and the request build without the direct answer.
#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"

using namespace ov00;

// The support layer's exchange node whose key is r0, 0 when none.
FEN_FUNC(SvcAuxListWalk) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSvcAuxListHeadPool));
    for (; r[1] != 0; r[1] = fen::Ld32(r, r[1] + kSalNext)) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[1] + kSalKey) == r[0]) break;
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

// The length of n bytes in base64: four characters per started group of three.
FEN_FUNC(SvcAuxBase64Length) {
    FEN_CYCLES(6);
    r[1] = fen::DivU32(r[0], 3, &r[2]);
    if (r[2] != 0) r[1]++;
    r[0] = r[1] << 2;
    FEN_RETURN_LR();
}

// An entry that does nothing.
FEN_FUNC(SvcAuxAuthNoop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// The request build with the caller's callback and no direct answer.
FEN_FUNC(SvcAuxAuthRequestBuildDefault) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, 0);
    FEN_CALL(SvcAuxAuthRequestBuild);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}
