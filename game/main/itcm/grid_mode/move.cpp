// Grid mode: where an entity goes this turn. The decision itself
// (EntityDecideMove) and the wander target (EntityPickWanderTarget) stay with
// the interpreter: their literal-pool constants and direction tables are game
// data at pool words that are not known. Here: the flee test and clearing the
// move target.
#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "game/main/grid_entity/records.h"
#include "runtime/kit.h"

namespace {

using fen::u32;

using namespace grid;

inline u32 Data(u32* r, u32 e) { return fen::Ld32(r, e + kEntData); }

} // namespace

// Flees when the tile interaction says so, or by behaviour 3.
FEN_FUNC(EntityShouldFlee) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    FEN_CALL_OVERLAY(EntityStatus104Notice);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(1u << 4);
    }
    r[0] = fen::Ld8(r, Data(r, r[4]) + kDataByteBC) == 3 ? 1 : 0;
    FEN_POP_RETURN(1u << 4);
}
FEN_ALSO_AT(EntityShouldFlee, 0x020B5710, kMainProgram, 0); // the load image in main RAM, never run

// Forgets the move target: the entity's own tile, no entity.
FEN_FUNC(EntityClearMoveTarget) {
    FEN_CYCLES(10);
    r[1] = Data(r, r[0]);
    fen::St8(r, r[1] + kDataTravel, 0);
    fen::St16(r, r[1] + kDataTravelX, fen::Ld16(r, r[0] + kEntTileX));
    fen::St16(r, r[1] + kDataTravelY, fen::Ld16(r, r[0] + kEntTileY));
    fen::St32(r, r[1] + kDataPartner, 0);
    fen::St16(r, r[1] + kDataPartnerKey, 0);
    FEN_RETURN_LR();
}
