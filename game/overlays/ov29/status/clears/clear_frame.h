// The frame every status clear shares: the entity tested, its name put into
// message slot 0 before the value's message, and at the end the group byte
// zeroed and the status mask rebuilt. The clears keep the entity in r5 and
// its data block in r6; the blockers name and log the same way.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace sclear {
using fen::u32;

// r6 = 0 when entity r5 is gone (nothing may be logged or written then);
// otherwise its name is in slot 0 and its data block in r6.
inline fen::Flow OpenClear(fen::Frame& f, u32* r) {
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02305C04);
    FEN_CYCLES(2);
    r[6] = 0;
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(2);
    r[6] = fen::Ld32(r, r[5] + ov29::kEntData);
    return fen::Flow::Next;
}

// FormatEntityName(slot 0, entity r5, 0).
inline fen::Flow NameTarget(fen::Frame& f, u32* r) {
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    return fen::Flow::Next;
}

// LogMessageIfSeen2(actor r4, target r5, text): logged when either is shown.
inline fen::Flow LogPair(fen::Frame& f, u32* r, u32 id) {
    r[0] = r[4];
    r[1] = r[5];
    r[2] = id;
    FEN_CALL(LogMessageIfSeen2);
    return fen::Flow::Next;
}

// The group byte zeroed, then the mask rebuilt (second argument 0).
inline fen::Flow CloseClear(fen::Frame& f, u32* r, u32 field) {
    FEN_CYCLES(4);
    fen::St8(r, r[6] + field, 0);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL(RefreshStatusMask);
    return fen::Flow::Next;
}
} // namespace sclear
