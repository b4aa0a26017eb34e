// The passability rule of a terrain class on a tile's terrain code, shared by
// the terrain, tile-entry and step tests.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29terrain {
using namespace ov29;

constexpr u32 kClassAny = 3;                                  // passes every terrain
constexpr u32 kOverrideIgnores = 3, kOverrideAlternative = 4; // GridEntityData +0xEF
constexpr u32 kFlags62Passes = 16;

// 1 when terrain code `code` (0..3) blocks class `c`; classes 3 and above pass everywhere.
inline u32 TerrainBlocks(u32 c, u32 code) {
    switch (c) {
    case 0: return code != 1 ? 1 : 0;
    case 1: return code == 0 || code == 3 ? 1 : 0;
    case 2: return code == 0 ? 1 : 0;
    default: return 0;
    }
}

} // namespace ov29terrain
