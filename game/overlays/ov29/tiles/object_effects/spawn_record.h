// The 16-byte record the spawning effects hand to SpawnEntityAt: a kind id
// and a tile, every other field 0.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29::spawn {

constexpr u32 kSrId = 0, kSrByte2 = 2, kSrWord4 = 4, kSrHalf8 = 8, kSrX = 10, kSrY = 12, kSrByte14 = 14,
              kSpawnRecordBytes = 16;

inline void FillSpawnRecord(u32* r, u32 record, u32 id, u32 x, u32 y) {
    fen::St16(r, record + kSrId, id);
    fen::St8(r, record + kSrByte2, 0);
    fen::St32(r, record + kSrWord4, 0);
    fen::St16(r, record + kSrHalf8, 0);
    fen::St16(r, record + kSrX, x);
    fen::St16(r, record + kSrY, y);
    fen::St8(r, record + kSrByte14, 0);
}

} // namespace ov29::spawn
