// The steps the extension block's routines share: the arguments of a search
// of one of its lists, and the hook table it gives the peer manager.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// The arguments of a linear search of `list` from its first element; the
// fifth (not sorted) goes at SP.
inline void DocExtFindArgs(u32* r, u32 list, u32 key, u32 compare) {
    r[0] = list;
    r[1] = key;
    r[2] = compare;
    r[3] = 0;
    fen::OutArg(r, 0, 0);
}

// The block's four hooks (result, data, closed, round trip) at `at`.
inline void DocExtPlantHooks(u32* r, u32 at) {
    fen::St32(r, at + 0, DocExtOnResult_routine.address);
    fen::St32(r, at + 4, DocExtOnData_routine.address);
    fen::St32(r, at + 8, DocExtOnClosed_routine.address);
    fen::St32(r, at + 12, DocExtOnRoundTrip_routine.address);
}

} // namespace ov00
