// Which of a talk text's three variants an entity says on the current floor.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

// 2 on a special grid kind, 1 in the areas 27 to 33 or where the grid test
// holds, else 0.
FEN_FUNC(TalkTextVariant) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 2;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, kModeStatePointerWord) + kMsAreaId);
    FEN_CALL(IdIn27To33);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(GridStateCheck);
        FEN_CYCLES(2);
    }
    FEN_CYCLES(1);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}
