// The side icon row's opening: the previous step's hand-over word chooses
// between building the row, restyling it and leaving it alone.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kBuildRow = 1, kRestyleRow = 2;
} // namespace

FEN_FUNC(Ov2SideIconsOpenIfMode) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = r[fen::SP];
    r[1] = 0;
    FEN_CALL(Ov2GetPairA);
    FEN_CYCLES(3);
    const u32 v = fen::Ld32(r, r[fen::SP]);
    r[0] = r[4];
    if (v == kBuildRow) {
        FEN_CALL(Ov2SideIconsCreate);
    } else if (v == kRestyleRow) {
        FEN_CALL(Ov2SideIconsRestyle);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
