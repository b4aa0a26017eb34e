// The member behaviour screen's setter of one member's behaviour setting and
// the clear of three position words of its state block.
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
constexpr u32 kPlanAfterChange = 6;
constexpr u32 kPositionWords[] = {188, 200, 204};
} // namespace

// Member r0 gets behaviour setting r1 with its related fields reset; a member
// that is not the leader is decided on again.
FEN_FUNC(Ov31BehaviourSetMember) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    fen::St8(r, r[2] + kDataBehaviour, r[1]);
    fen::St8(r, r[2] + kDataTravel, kPlanAfterChange);
    fen::St32(r, r[2] + kDataPartner, 0);
    fen::St32(r, r[2] + kDataWord88, 0);
    fen::St16(r, r[2] + kDataPartnerKey, 0);
    if (fen::Ld8(r, r[2] + kDataLeader) != 0) FEN_RETURN_LR();
    FEN_CYCLES(2);
    r[1] = 1;
    FEN_TAIL(EntityDecideMove);
}

// Words +188, +200 and +204 of the record r0 = 0.
FEN_FUNC(Ov31PositionWordsClear) {
    FEN_CYCLES(5);
    r[1] = 0;
    for (u32 word : kPositionWords) fen::St32(r, r[0] + word, r[1]);
    FEN_RETURN_LR();
}
