// What the routines of the tile grid share: the grid's bounds test, a tile's
// slot in the pointer table, and the neighbour order of the shape and
// direction-mask bits (bit 0 S, 1 SE, 2 E, 3 NE, 4 N, 5 NW, 6 W, 7 SW; y grows
// downward).
#pragma once

#include "game/overlays/ov29/layout.h"

namespace tiles {
using ov29::s32;
using ov29::u32;

// x 0..55 and y 0..31, compared signed as the game does.
inline bool InGrid(u32 x, u32 y) {
    return static_cast<s32>(x) >= 0 && static_cast<s32>(y) >= 0 && static_cast<s32>(x) < 56 &&
           static_cast<s32>(y) < 32;
}

// The pointer-table slot of an in-grid tile.
inline u32 TileSlot(u32* r, u32 x, u32 y) {
    return ov29::ModeState(r) + ov29::kMsTilePtrTable + y * ov29::kTilePtrRowBytes + x * 4;
}

inline constexpr s32 kNeighbourDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr s32 kNeighbourDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

} // namespace tiles
