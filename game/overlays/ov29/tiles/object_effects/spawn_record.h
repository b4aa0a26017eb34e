// The 16-byte record the spawning effects hand to SpawnEntityAt: a kind id
// and a tile, every other field 0.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29::spawn {

inline void FillSpawnRecord(u32* r, u32 record, u32 id, u32 x, u32 y) {
    fen::St16(r, record + kSrKind, id);
    fen::St8(r, record + kSrSpawnKind, 0);
    fen::St32(r, record + kSrWord, 0);
    fen::St16(r, record + kSrLevel, 0);
    fen::St16(r, record + kSrX, x);
    fen::St16(r, record + kSrY, y);
    fen::St8(r, record + kSrQuiet, 0);
}

} // namespace ov29::spawn
