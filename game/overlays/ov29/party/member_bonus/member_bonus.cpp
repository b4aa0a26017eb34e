// The bonus bits of a party member's derived stat block.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

// Bit r1 of the member's stat bits; always 0 for an actor that is not of the party's side.
FEN_FUNC(MemberBonusBit) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, r[0] + kEntData);
    if (fen::Ld8(r, r[0] + kDataSide) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] += kDataStatsBits;
    FEN_CALL(WordBitsTest);
    FEN_POP_RETURN(kR3);
}
