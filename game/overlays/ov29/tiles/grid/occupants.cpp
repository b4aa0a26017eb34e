// Questions about the entity words of tiles: a kind-3 object or a kind-1
// occupant at a position, the tiles holding kind-3 objects counted, an
// occupant word cleared, and the eight tiles around an entity scanned for
// entities of the other side or with a condition.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kCountFieldPool = 0x023362E8;
constexpr u32 kOpponentStepsPool = 0x023381BC, kConditionStepsPool = 0x02338284;

// r0 = the tile of neighbour d of entity r[4] by the step table at `steps`.
fen::Flow NeighbourTile(fen::Frame& f, u32* r, u32 steps, u32 d) {
    FEN_CYCLES(8);
    const u32 step = steps + 4 * d;
    r[0] = fen::LdS16(r, r[4] + kEntTileX) + fen::LdS16(r, step);
    r[1] = fen::LdS16(r, r[4] + kEntTileY) + fen::LdS16(r, step + 2);
    FEN_CALL(GetTilePtr);
    return fen::Flow::Next;
}

bool IsKind1(u32* r, u32 entity) { return entity != 0 && fen::Ld32(r, entity + kEntKind) == kKindActor; }
} // namespace

// The number of tiles holding a kind-3 object, into the ModeState halfword of the pool word.
FEN_FUNC(CountObjectKind3Tiles) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[6] = 0;
    for (r[5] = 0; r[5] < kGridRows; r[5]++)
        for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
            FEN_CYCLES(6);
            fen::St16(r, r[fen::SP], r[4]);
            fen::St16(r, r[fen::SP] + 2, r[5]);
            r[0] = r[fen::SP];
            FEN_CALL(TileHasKind3Object);
            FEN_CYCLES(2);
            if (r[0] != 0) r[6] = fen::Sext16(r[6] + 1);
        }
    FEN_CYCLES(5);
    fen::St16(r, ModeState(r) + fen::Ld32(r, kCountFieldPool), r[6]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 a position: 1 when its tile's object is of kind 3.
FEN_FUNC(TileHasKind3Object) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = fen::LdS16(r, r[0] + 2);
    r[0] = fen::LdS16(r, r[0]);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(5);
    const u32 object = fen::Ld32(r, r[0] + kTrObject);
    r[0] = object != 0 && fen::Ld32(r, object + kEntKind) == kKindObject3 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// r0 a position: its tile's occupant when it is a kind-1 entity, else 0.
FEN_FUNC(TileKind1Occupant) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = fen::LdS16(r, r[0] + 2);
    r[0] = fen::LdS16(r, r[0]);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(5);
    const u32 occupant = fen::Ld32(r, r[0] + kTrOccupant);
    r[0] = IsKind1(r, occupant) ? occupant : 0;
    FEN_POP_RETURN(0);
}

// r0 entity, r1 x, r2 y: the tile's occupant word cleared when it is that entity.
FEN_FUNC(ClearTileOccupantIf) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    r[1] = r[2];
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kTrOccupant) == r[4]) fen::St32(r, r[0] + kTrOccupant, 0);
    FEN_POP_RETURN(kR4);
}

// r0 entity, r1 an array of 8 words: the kind-1 entities around it of the
// other side, in step-table order; r0 = their number.
FEN_FUNC(CollectAdjacentOpponents) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) != 0 ? 1 : 0;
    r[7] = 0;
    for (r[8] = 0; r[8] < 8; r[8]++) {
        FEN_DO(NeighbourTile(f, r, fen::Ld32(r, kOpponentStepsPool), r[8]));
        FEN_CYCLES(5);
        const u32 occupant = fen::Ld32(r, r[0] + kTrOccupant);
        if (!IsKind1(r, occupant)) continue;
        FEN_CYCLES(6);
        const u32 side = fen::Ld8(r, fen::Ld32(r, occupant + kEntData) + kDataSide);
        if ((r[6] == 0 && side != 0) || (r[6] == 1 && side == 0)) {
            fen::St32(r, r[5] + 4 * r[7], occupant);
            r[7]++;
        }
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// r0 entity, r1 condition, r2 mode: the first kind-1 entity around it with
// the condition whose pair test answers (the neighbour first with a mode,
// the entity first without).
FEN_FUNC(FindAdjacentWithCondition) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[8] = 0; r[8] < 8; r[8]++) {
        FEN_DO(NeighbourTile(f, r, fen::Ld32(r, kConditionStepsPool), r[8]));
        FEN_CYCLES(4);
        r[7] = fen::Ld32(r, r[0] + kTrOccupant);
        if (!IsKind1(r, r[7])) continue;
        FEN_CYCLES(3);
        r[0] = r[7];
        r[1] = r[5];
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        if (r[6] != 0) {
            r[0] = r[7];
            r[1] = r[4];
            FEN_CALL_NTH(EntityCondIs1, 1);
        } else {
            r[0] = r[4];
            r[1] = r[7];
            FEN_CALL_NTH(EntityCondIs1, 2);
        }
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[7];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// r0 entity, r1 condition: 1 when such a neighbour exists (the entity first).
FEN_FUNC(AdjacentWithConditionExists) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[2] = 0;
    FEN_CALL(FindAdjacentWithCondition);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}
