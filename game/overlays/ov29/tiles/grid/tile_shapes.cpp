// A tile's shape index and its four direction masks, both derived from the
// terrain classes of the tile and its eight neighbours (neighbours outside
// the grid read the default tile), for one tile or the whole grid.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kFixedShapeMapPool = 0x023369F4;
constexpr u32 kFixedShapeKinds = 170, kFixedShapeMapSide = 32, kFixedShapeRowBytes = 64;
constexpr u32 kKindWallsAsFloorA = 26, kKindWallsAsFloorB = 27;
constexpr u32 kShapeSectionFloor = 0, kShapeSectionWall = 1, kShapeSectionOpen = 2, kShapeVariants = 3;
constexpr u32 kAllDirections = 0xFF;

// r0 = the terrain class of neighbour d of (r[4], r[5]).
fen::Flow NeighbourClass(fen::Frame& f, u32* r, u32 d) {
    FEN_CYCLES(4);
    r[0] = r[4] + static_cast<u32>(tiles::kNeighbourDx[d]);
    r[1] = r[5] + static_cast<u32>(tiles::kNeighbourDy[d]);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask;
    return fen::Flow::Next;
}

// Direction mask from the classes at r[2]: a neighbour passes `passes`, and a
// diagonal one also needs both orthogonal neighbours beside it of a non-zero
// class.
template <class Passes>
u32 DirectionMask(u32* r, u32 classes, Passes passes) {
    u32 mask = 0;
    for (u32 d = 0; d < 8; d++) {
        if (!passes(d)) continue;
        if ((d & 1) != 0 && (fen::Ld8(r, classes + d - 1) == 0 || fen::Ld8(r, classes + ((d + 1) & 7)) == 0))
            continue;
        mask |= 1u << d;
    }
    return mask;
}

// Byte r[6] stored at field `field` of the tile (r[4], r[5]) that GridCellLookup returns.
fen::Flow StoreMask(fen::Frame& f, u32* r, u32 field, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    switch (nth) {
    case 1: FEN_CALL_NTH(GridCellLookup, 1); break;
    case 2: FEN_CALL_NTH(GridCellLookup, 2); break;
    case 3: FEN_CALL_NTH(GridCellLookup, 3); break;
    default: FEN_CALL_NTH(GridCellLookup, 4); break;
    }
    FEN_CYCLES(2);
    fen::St8(r, r[0] + field, r[6]);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(UpdateAllTileShapes) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[5] = 0; r[5] < kGridRows; r[5]++)
        for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(UpdateTileShape);
        }
    FEN_POP_RETURN(kR4 | kR5);
}

// r0 x, r1 y: the shape index of an in-grid tile. Below grid-kind index 170
// it is the connection shape table's entry for the neighbours that join the
// tile, in one of three variants drawn at random; from 170 on it comes from
// the fixed shape map.
FEN_FUNC(UpdateTileShape) {
    FEN_CYCLES(6);
    if (!tiles::InGrid(r[0], r[1])) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(5);
    r[6] = fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask;
    r[7] = fen::LdS16(r, ModeState(r) + kMsLayoutId);
    if (static_cast<s32>(r[7]) >= static_cast<s32>(kFixedShapeKinds)) {
        FEN_CYCLES(8);
        r[8] = 0;
        if (r[4] < kFixedShapeMapSide && r[5] < kFixedShapeMapSide)
            r[8] =
                fen::Ld16(r, ModeState(r) + fen::Ld32(r, kFixedShapeMapPool) + r[5] * kFixedShapeRowBytes + r[4] * 2);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(GridCellLookup, 1);
        FEN_CYCLES(2);
        fen::St16(r, r[0] + kTrShape, r[8]);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    // r8 the mask, r9 the section.
    const bool wallsAsFloor = r[7] == kKindWallsAsFloorA || r[7] == kKindWallsAsFloorB;
    const bool joinsSet = r[6] == 0 || (r[6] == 3 && wallsAsFloor);
    r[8] = joinsSet ? 0 : kAllDirections;
    r[9] = r[6] == 1 ? kShapeSectionOpen : joinsSet ? kShapeSectionFloor : kShapeSectionWall;
    for (u32 d = 0; d < 8; d++) {
        FEN_DO(NeighbourClass(f, r, d));
        FEN_CYCLES(4);
        if (r[6] == 1) {
            if (r[0] == 0) r[8] &= ~(1u << d);
        } else if (joinsSet) {
            if (r[0] == r[6]) r[8] |= 1u << d;
        } else if (r[0] != r[6]) {
            r[8] &= ~(1u << d);
        }
    }
    FEN_CYCLES(3);
    r[0] = 4;
    FEN_CALL(Rand16BelowAlt);
    FEN_CYCLES(3);
    r[6] = r[0] == 3 ? 0 : r[0];
    FEN_CALL(GridKindDispatch);
    FEN_CYCLES(3);
    if (r[0] != 0) r[6] = 0;
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(GridCellLookup, 1);
    FEN_CYCLES(7);
    const u32 entry = ModeState(r) + kMsShapeTable + (r[9] * 256 + r[8]) * kShapeVariants + r[6];
    fen::St16(r, r[0] + kTrShape, fen::Ld8(r, entry));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

FEN_FUNC(UpdateAllTileMasks) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[5] = 0; r[5] < kGridRows; r[5]++)
        for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(UpdateTileMasks);
        }
    FEN_POP_RETURN(kR4 | kR5);
}

// r0 x, r1 y: the four direction masks of the tile: toward class-1
// neighbours, class 1 or 2, any non-zero class (a diagonal step needs both
// tiles beside it of a non-zero class), and off the grid's outer ring. Outside
// the grid the masks land in the scratch copy.
FEN_FUNC(UpdateTileMasks) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    const u32 classes = r[fen::SP], openOr2 = r[fen::SP] + 8;
    for (u32 d = 0; d < 8; d++) {
        FEN_DO(NeighbourClass(f, r, d));
        FEN_CYCLES(1);
        fen::St8(r, classes + d, r[0]);
    }
    FEN_CYCLES(40);
    for (u32 d = 0; d < 8; d++) {
        const u32 c = fen::Ld8(r, classes + d);
        fen::St8(r, openOr2 + d, c == 1 || c == 2 ? 1 : 0);
    }
    r[6] = DirectionMask(r, classes, [&](u32 d) { return fen::Ld8(r, classes + d) == 1; });
    FEN_DO(StoreMask(f, r, kTrExitMasks + kMaskOpen, 1));
    r[6] = DirectionMask(r, classes, [&](u32 d) { return fen::Ld8(r, openOr2 + d) != 0; });
    FEN_DO(StoreMask(f, r, kTrExitMasks + kMaskOpenOr2, 2));
    r[6] = DirectionMask(r, classes, [&](u32 d) { return fen::Ld8(r, classes + d) != 0; });
    FEN_DO(StoreMask(f, r, kTrExitMasks + kMaskAny, 3));
    FEN_CYCLES(10);
    r[6] = kAllDirections;
    if (static_cast<s32>(r[4]) <= 1) r[6] = 0x1F;
    if (static_cast<s32>(r[5]) <= 1) r[6] &= 0xC7;
    if (static_cast<s32>(r[4]) >= static_cast<s32>(kGridColumns - 2)) r[6] &= 0xF1;
    if (static_cast<s32>(r[5]) >= static_cast<s32>(kGridRows - 2)) r[6] &= 0x7C;
    FEN_DO(StoreMask(f, r, kTrExitMasks + kMaskInner, 4));
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
