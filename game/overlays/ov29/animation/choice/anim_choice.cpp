// Animation ids and display directions of kind-1 entities, the turns toward
// the front tile or by status D0, and the class byte that follows an
// entity's kind and the terrain code of its tile.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kVeneerTargetPool = 0x02304B10;
constexpr u32 kRemapTablePool = 0x02304C30, kGridKindTablePool = 0x02304C38;
constexpr u32 kAnimIdle = 5, kAnimPlain = 7, kAnimD2 = 11;
constexpr u32 kSpecialKindId = 185, kSpecialBE = 127;
constexpr u32 kTerrainWall = 3, kWallClass = 6;
constexpr u32 kD0Reversed = 4, kD0Confused = 2;

// The animation setters' tail: the id and the step byte, then the direction
// when it is one (8 and negative keep the stored one).
void StoreAnimation(u32* r, u32 entity, u32 id, u32 direction) {
    fen::St8(r, entity + kEntAnimRequest, id);
    fen::St8(r, entity + kEntAnimStep, 0);
    if (direction < kDirections) fen::St8(r, entity + kEntFacingRequest, direction);
}
} // namespace

// r0 = the animation entity r0's statuses ask for: 5 (or 7 for the special
// kind) under status BD 1, 3 or 5, else 11 under D2 1, else 7.
FEN_FUNC(PickEntityAnimation) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    r[1] = fen::Ld8(r, r[2] + kDataStatusBD);
    if (r[1] == 1 || r[1] == 5 || r[1] == 3) {
        FEN_CYCLES(5);
        r[0] = fen::LdS16(r, r[2] + kDataKindId) == kSpecialKindId && fen::Ld8(r, r[2] + kDataStatusBE) == kSpecialBE
                   ? kAnimPlain
                   : kAnimIdle;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[2] + kDataStatusD2) == 1 ? kAnimD2 : kAnimPlain;
    FEN_RETURN_LR();
}

namespace {
// A kind-1 entity r0 in the animation its statuses ask for, facing r1 when
// r1 is a direction (also as its data direction when `alsoData`).
fen::Flow SetPickedAnimation(fen::Frame& f, u32* r, bool alsoData) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kEntKind) != kKindActor) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(PickEntityAnimation);
    FEN_CYCLES(6);
    StoreAnimation(r, r[4], r[0], r[5]);
    if (alsoData && r[5] < kDirections) fen::St8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection, r[5] & 7);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// Entity r0 in the animation its statuses ask for, facing r1 when r1 is a
// direction.
FEN_FUNC(SetEntityAnimation) { return SetPickedAnimation(f, r, false); }

// As SetEntityAnimation, and a direction r1 becomes the data direction too.
FEN_FUNC(SetEntityAnimAndDirection) { return SetPickedAnimation(f, r, true); }

// Entity r0 in animation r1, facing r2 when r2 is a direction.
FEN_FUNC(SetEntityAnimDirect) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[0] + kEntKind) != kKindActor) FEN_RETURN_LR();
    StoreAnimation(r, r[0], r[1], r[2]);
    FEN_RETURN_LR();
}

// Stores direction r1 & 7 as entity r0's data direction and continues at the
// routine of its pool word with (entity, direction, data block).
FEN_FUNC(SetDirectionVeneer) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    r[1] &= 7;
    fen::St8(r, r[2] + kDataDirection, r[1]);
    r[12] = fen::Ld32(r, kVeneerTargetPool);
    FEN_JUMP(r[12]);
}

// r0 = the class byte of entity r0 on its tile: the kind's byte, remapped
// on terrain 1 when the grid kind asks for it and on terrain 2 unless the
// grid kind's byte is 1, stored in the data block; 6 on terrain 3, not
// stored.
FEN_FUNC(RefreshEntityTileClass) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(4);
    r[5] = fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask;
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[0] = fen::LdS16(r, r[6] + kDataKindId);
    FEN_CALL(KindDefByte46);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[5] == kTerrainWall) {
        r[0] = kWallClass;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[5] == 1) {
        FEN_CALL(GridKindTableByte);
        FEN_CYCLES(3);
        if (r[0] != 0) r[4] = fen::Ld8(r, fen::Ld32(r, kRemapTablePool) + r[4]);
    } else if (r[5] == 2) {
        FEN_CYCLES(6);
        r[0] = fen::LdS16(r, ModeState(r) + kMsLayoutId);
        if (fen::Ld8(r, fen::Ld32(r, kGridKindTablePool) + r[0]) != 1)
            r[4] = fen::Ld8(r, fen::Ld32(r, kRemapTablePool) + r[4]);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[6] + kDataTileClass, r[4]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The class byte refreshed for every existing entity of the third list.
FEN_FUNC(RefreshThirdListTileClass) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[4]);
        r[0] = r[5];
        FEN_CALL(EntityExists_at_023047B8);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[5];
        FEN_CALL(RefreshEntityTileClass);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Every non-leader of the third list with a front tile other than its own
// turns toward it unless its statuses hold its facing; the whole pass stops
// at the first entity the mode's target check picks.
FEN_FUNC(TurnNonLeadersTowardFrontTile) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[4]);
        r[0] = r[5];
        FEN_CALL(EntityExists_at_0230558C);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[6] = fen::Ld32(r, r[5] + kEntData);
        if (fen::Ld8(r, r[6] + kDataLeader) != 0) continue;
        r[0] = r[6];
        FEN_CALL(ModeTargetCheckForData);
        FEN_CYCLES(8);
        if (r[0] != 0) break;
        const u32 fx = fen::Ld16(r, r[6] + kDataFrontX), fy = fen::Ld16(r, r[6] + kDataFrontY);
        if (fx == 0 && fy == 0) continue;
        if (fx == fen::Ld16(r, r[5] + kEntTileX) && fy == fen::Ld16(r, r[5] + kEntTileY)) continue;
        r[0] = r[5];
        r[1] = 1;
        FEN_CALL(EntityStatusGate);
        FEN_CYCLES(3);
        if (r[0] != 0) continue;
        r[0] = r[5] + kEntTileX;
        r[1] = r[6] + kDataFrontX;
        FEN_CALL(DirectionBetween);
        FEN_CYCLES(3);
        r[7] = r[0];
        fen::St8(r, r[6] + kDataDirection, r[7] & 7);
        r[0] = r[5];
        FEN_CALL(PickEntityAnimation);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[5];
        r[2] = r[7];
        FEN_CALL(SetEntityAnimDirect);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Status D0 turns entity r0: 4 reverses it when r1 asks for it, 2 draws a
// new direction; the front tile follows.
FEN_FUNC(TurnByStatusD0) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[6] = fen::Ld8(r, r[5] + kDataStatusD0);
    if (r[1] != 0 && r[6] == kD0Reversed) {
        FEN_CYCLES(4);
        fen::St8(r, r[5] + kDataDirection, (fen::Ld8(r, r[5] + kDataDirection) + 4) & 7);
        r[0] = r[4];
        FEN_CALL_NTH(ComputeFrontTile, 1);
    } else if (r[6] == kD0Confused) {
        FEN_CYCLES(2);
        r[0] = kDirections;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(3);
        fen::St8(r, r[5] + kDataDirection, r[0]);
        r[0] = r[4];
        FEN_CALL_NTH(ComputeFrontTile, 2);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
