// A definition instance's value for an entity, as the gain bonuses ask it.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kOwnValueDefId = 324;
constexpr u32 kInstId = 4, kInstAddend = 7;
constexpr u32 kDoublingFlag = 43;
} // namespace

// The value of definition instance r1 for entity r0 (signed).
FEN_FUNC(DefInstValueFor) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld8(r, r[5] + kInstAddend);
    if (fen::Ld16(r, r[5] + kInstId) == kOwnValueDefId) {
        FEN_CYCLES(5);
        r[0] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataPairValue)) + r[6];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(DefInstHalf0);
    FEN_CYCLES(4);
    r[6] += r[0];
    r[0] = r[4];
    r[1] = kDoublingFlag;
    FEN_CALL(EntityFlags62Gated_at_022FF898);
    FEN_CYCLES(3);
    if (r[0] != 0) r[6] += r[6];
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
