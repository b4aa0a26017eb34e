// MatchupClass's class table planted behind its pool word: the class of each
// type byte (below 18) against each type number (below 18), a signed
// halfword per pair, so that the real routine answers from it.
#pragma once

#include <functional>

#include "runtime/kit.h"

namespace matchup_classes {
using fen::u32;

inline constexpr u32 kClassTablePool = 0x0230AD00, kClassTable = 0x02243800, kClassRowBytes = 36, kClassTypes = 18;

template <class Fixture>
void PlantClassTable(Fixture& t, const std::function<u32(u32 byte, u32 type)>& classOf) {
    t.Plant32(kClassTablePool, kClassTable);
    for (u32 k = 0; k < kClassTypes; k++)
        for (u32 x = 0; x < kClassTypes; x++) t.Put16(kClassTable + kClassRowBytes * k + 2 * x, classOf(x, k));
}

} // namespace matchup_classes
