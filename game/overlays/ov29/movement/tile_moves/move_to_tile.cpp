// Moving an entity onto a tile with its occupant words, redraws and
// position history kept in step; the kind-1 entities one and two tiles ahead
// and the tile in front.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kViewRecordPool = 0x022F87BC; // global record whose byte +5 a leader's move clears
constexpr u32 kFrontTestStepX = 0x022F8828, kFrontTestStepY = 0x022F882C;
constexpr u32 kFrontOccStepX = 0x022F88B8, kFrontOccStepY = 0x022F88BC;
constexpr u32 kSecondOccStepX = 0x022F89A4, kSecondOccStepY = 0x022F89A8;
constexpr u32 kTileArea = 0x07, kTileOccupant = 0x0C;
constexpr u32 kHistoryPairs = 4;
constexpr u32 kStatusC4ClearedByMove[] = {7, 5, 2};
constexpr u32 kHideFromHistory = 1;

// The step of direction `dir` through a routine's two table bases.
s32 StepX(u32* r, u32 basePool, u32 dir) { return fen::LdS16(r, fen::Ld32(r, basePool) + 4 * dir); }

// The occupant of tile record `tile` when it is a kind-1 entity, else 0.
u32 Kind1Occupant(u32* r, u32 tile) {
    const u32 o = fen::Ld32(r, tile + kTileOccupant);
    return o != 0 && fen::Ld32(r, o + kEntKind) == kKindActor ? o : 0;
}
} // namespace

// Moves entity r0 onto tile (r1, r2); r3 0 shifts the history by a step, 1
// fills it with the new tile, anything else leaves it.
FEN_FUNC(MoveEntityToTile) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Ld32(r, r[4] + kEntData);
    r[0] = r[1];
    r[1] = r[2];
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(4);
    r[9] = r[0];
    if (static_cast<u8>(fen::Ld8(r, r[8] + kDataStatusC4) - 3) < 2) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[8] + kDataLinkWord);
        FEN_CALL(ReleaseStatusC4Links);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[8] + kDataStatusC4);
    for (u32 v : kStatusC4ClearedByMove) {
        if (r[0] != v) continue;
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = 1;
        FEN_CALL(ClearStatusC4);
        break;
    }

    FEN_CYCLES(6);
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    if (r[0] == r[5] && r[1] == r[6]) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    if (static_cast<s32>(r[0]) >= 0 && static_cast<s32>(r[1]) >= 0) {
        FEN_CYCLES(3);
        r[2] = r[1];
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(ClearTileOccupantIf);
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[4] + kEntTileX);
        r[1] = fen::LdS16(r, r[4] + kEntTileY);
        FEN_CALL_NTH(DrawGridTiles, 1);
    }
    FEN_CYCLES(8);
    fen::St16(r, r[4] + kEntPrevTileX, fen::Ld16(r, r[4] + kEntTileX));
    fen::St16(r, r[4] + kEntPrevTileY, fen::Ld16(r, r[4] + kEntTileY));
    fen::St16(r, r[4] + kEntTileX, r[5]);
    fen::St16(r, r[4] + kEntTileY, r[6]);
    if (fen::Ld8(r, r[8] + kDataLeader) != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_NTH(OverviewLeaderSet, 1);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[9] + kTileOccupant, r[4]);
    if (fen::Ld8(r, r[8] + kDataLeader) != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_NTH(OverviewLeaderSet, 2);
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, kViewRecordPool) + 5, 0);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(DrawGridTiles, 2);

    if (r[7] == 1) {
        for (u32 i = 0; i < kHistoryPairs; i++) {
            FEN_CYCLES(3);
            fen::St16(r, r[8] + kDataHistory + 4 * i, r[5]);
            fen::St16(r, r[8] + kDataHistory + 4 * i + 2, r[6]);
        }
    } else if (r[7] == 0) {
        for (u32 i = kHistoryPairs - 1; i > 0; i--) {
            FEN_CYCLES(4);
            fen::St16(r, r[8] + kDataHistory + 4 * i, fen::Ld16(r, r[8] + kDataHistory + 4 * (i - 1)));
            fen::St16(r, r[8] + kDataHistory + 4 * i + 2, fen::Ld16(r, r[8] + kDataHistory + 4 * (i - 1) + 2));
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[8] + kDataHidden) != kHideFromHistory) {
            FEN_CYCLES(4);
            fen::St16(r, r[8] + kDataHistory, fen::Ld16(r, r[4] + kEntPrevTileX));
            fen::St16(r, r[8] + kDataHistory + 2, fen::Ld16(r, r[4] + kEntPrevTileY));
        }
    }
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kEntArea, fen::Ld8(r, r[9] + kTileArea));
    r[0] = r[4];
    FEN_CALL(RefreshEntityTileClass);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// The kind-1 entity on the tile in front of r0 when its neighbour test lets
// the step through, else 0.
FEN_FUNC(FrontTileTest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection);
    r[1] = r[5];
    FEN_CALL(NeighbourTileTestB);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(8);
    r[0] = fen::LdS16(r, r[4] + kEntTileX) + StepX(r, kFrontTestStepX, r[5]);
    r[1] = fen::LdS16(r, r[4] + kEntTileY) + StepX(r, kFrontTestStepY, r[5]);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(5);
    r[0] = Kind1Occupant(r, r[0]);
    FEN_POP_RETURN(kR4 | kR5);
}

// The kind-1 entity on the tile in front of r0 unless the neighbour test
// (in the opposite sense to FrontTileTest's) refuses the tile, else 0.
FEN_FUNC(FrontTileOccupantC) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[2] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection);
    fen::St16(r, r[fen::SP], fen::LdS16(r, r[4] + kEntTileX) + StepX(r, kFrontOccStepX, r[2]));
    fen::St16(r, r[fen::SP] + 2, fen::LdS16(r, r[4] + kEntTileY) + StepX(r, kFrontOccStepY, r[2]));
    r[0] = fen::LdS16(r, r[fen::SP]);
    r[1] = fen::LdS16(r, r[fen::SP] + 2);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(NeighbourTileTestC);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 0 : Kind1Occupant(r, r[5]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// The kind-1 entity two tiles ahead of r0, when both tiles pass the
// neighbour test; else 0.
FEN_FUNC(SecondTileOccupantC) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[2] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection);
    r[6] = StepX(r, kSecondOccStepX, r[2]);
    r[7] = StepX(r, kSecondOccStepY, r[2]);
    fen::St16(r, r[fen::SP], fen::LdS16(r, r[4] + kEntTileX) + r[6]);
    fen::St16(r, r[fen::SP] + 2, fen::LdS16(r, r[4] + kEntTileY) + r[7]);
    r[0] = fen::LdS16(r, r[fen::SP]);
    r[1] = fen::LdS16(r, r[fen::SP] + 2);
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL_NTH(NeighbourTileTestC, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    fen::St16(r, r[fen::SP], fen::LdS16(r, r[4] + kEntTileX) + 2 * r[6]);
    fen::St16(r, r[fen::SP] + 2, fen::LdS16(r, r[4] + kEntTileY) + 2 * r[7]);
    r[0] = fen::LdS16(r, r[fen::SP]);
    r[1] = fen::LdS16(r, r[fen::SP] + 2);
    FEN_CALL_NTH(GetTilePtr, 2);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL_NTH(NeighbourTileTestC, 2);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 0 : Kind1Occupant(r, r[5]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The tile record in front of r0 (the default tile outside the grid).
FEN_FUNC(FrontPositionTile) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FrontTileOf);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[fen::SP]);
    r[1] = fen::LdS16(r, r[fen::SP] + 2);
    FEN_CALL(GetTilePtr);
    FEN_POP_RETURN(kR3);
}
