// Grid mode: where an entity goes this turn. The decision itself
// (EntityDecideMove) and the wander target (EntityPickWanderTarget) stay with
// the interpreter: their literal-pool constants and direction tables are game
// data at pool words that are not known. Here: the flee test and clearing the
// move target.
#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "runtime/kit.h"

namespace {

using fen::u32;

// GridEntity.
constexpr u32 kX = 4, kY = 6, kEntityData = 0xB4;
// GridEntityData.
constexpr u32 kTargetKind = 0x7C, kTargetSerial = 0x80, kTargetEntity = 0x84, kTargetX = 0x8C, kTargetY = 0x8E,
              kBehaviour = 0xBC;

inline u32 Data(u32* r, u32 e) { return fen::Ld32(r, e + kEntityData); }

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
    r[0] = fen::Ld8(r, Data(r, r[4]) + kBehaviour) == 3 ? 1 : 0;
    FEN_POP_RETURN(1u << 4);
}
FEN_ALSO_AT(EntityShouldFlee, 0x020B5710, kMainProgram, 0); // the load image in main RAM, never run

// Forgets the move target: the entity's own tile, no entity.
FEN_FUNC(EntityClearMoveTarget) {
    FEN_CYCLES(10);
    r[1] = Data(r, r[0]);
    fen::St8(r, r[1] + kTargetKind, 0);
    fen::St16(r, r[1] + kTargetX, fen::Ld16(r, r[0] + kX));
    fen::St16(r, r[1] + kTargetY, fen::Ld16(r, r[0] + kY));
    fen::St32(r, r[1] + kTargetEntity, 0);
    fen::St16(r, r[1] + kTargetSerial, 0);
    FEN_RETURN_LR();
}
