// The six-byte item records as the item actions handle them: flag tests and
// copies, with or without the mark.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29::items {

inline bool Has(u32* r, u32 item, u32 bits) { return (fen::Ld8(r, item + kGameRecFlags) & bits) == bits; }
inline void Copy(u32* r, u32 to, u32 from) {
    for (u32 i = 0; i < kGameRecBytes; i += 2) fen::St16(r, to + i, fen::Ld16(r, from + i));
}
// The record `from` at `to` with the mark taken off.
inline void CopyUnmarked(u32* r, u32 to, u32 from) {
    Copy(r, to, from);
    fen::St8(r, to + kGameRecFlags, fen::Ld8(r, to + kGameRecFlags) & ~kIrMarked);
}

} // namespace ov29::items
