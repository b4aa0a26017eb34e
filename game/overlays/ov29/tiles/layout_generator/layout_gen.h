// What the layout generator's steps share: the generator's state block
// through the word the top level reads it by (the steps that name no word of
// their own read the same global there), cell addresses in a cell grid, the
// terrain kind of a tile, and the two tile lookups (reads through GetTilePtr,
// writes through GridCellLookup, whose scratch copy takes writes outside the
// grid).
#pragma once

#include "game/overlays/ov29/tiles/tiles.h"

namespace layoutgen {
using ov29::s32;
using ov29::u32;

constexpr u32 kGenStatePool = 0x0233AE6C;
inline u32 GenState(u32* r) { return fen::Ld32(r, kGenStatePool); }

// Signed view of a guest word, for the compares the game makes signed.
inline s32 Sg(u32 v) { return static_cast<s32>(v); }

inline u32 CellAt(u32 cells, u32 i, u32 j) {
    return cells + i * ov29::kLayoutColumnBytes + j * ov29::kLayoutCellBytes;
}
// A cell's rectangle fields, sign-extended.
inline u32 X0(u32* r, u32 cell) { return fen::LdS16(r, cell + ov29::kLcX0); }
inline u32 Y0(u32* r, u32 cell) { return fen::LdS16(r, cell + ov29::kLcY0); }
inline u32 X1(u32* r, u32 cell) { return fen::LdS16(r, cell + ov29::kLcX1); }
inline u32 Y1(u32* r, u32 cell) { return fen::LdS16(r, cell + ov29::kLcY1); }
inline bool Flag(u32* r, u32 cell, u32 field) { return fen::Ld8(r, cell + field) != 0; }

inline u32 Kind(u32* r, u32 tile) { return fen::Ld16(r, tile + ov29::kTrFlags) & ov29::kTerrainClassMask; }
inline void SetKind(u32* r, u32 tile, u32 kind) {
    fen::St16(r, tile + ov29::kTrFlags, (fen::Ld16(r, tile + ov29::kTrFlags) & ~ov29::kTerrainClassMask) | kind);
}
inline void OrFlags(u32* r, u32 tile, u32 bits) {
    fen::St16(r, tile + ov29::kTrFlags, fen::Ld16(r, tile + ov29::kTrFlags) | bits);
}
inline void OrMarks(u32* r, u32 tile, u32 bits) {
    fen::St16(r, tile + ov29::kTrSpawnMarks, fen::Ld16(r, tile + ov29::kTrSpawnMarks) | bits);
}
inline u32 Room(u32* r, u32 tile) { return fen::Ld8(r, tile + ov29::kTrRoom); }
// A corridor tile: floor in no room.
inline bool CorridorTile(u32* r, u32 tile) { return Kind(r, tile) == ov29::kTkFloor && Room(r, tile) == 0xFF; }

// r0 = the tile (x, y) to read.
inline fen::Flow ReadTile(fen::Frame& f, u32* r, u32 x, u32 y) {
    r[0] = x;
    r[1] = y;
    FEN_CALL(GetTilePtr);
    return fen::Flow::Next;
}
// r0 = the tile (x, y) to write.
inline fen::Flow WriteTile(fen::Frame& f, u32* r, u32 x, u32 y) {
    r[0] = x;
    r[1] = y;
    FEN_CALL(GridCellLookup);
    return fen::Flow::Next;
}

} // namespace layoutgen
