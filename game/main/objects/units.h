// A byte size in whole allocation units of a panel's unit selector, rounded
// up: the body of the two unit routines, each over its own unit-table pool word.
#pragma once

#include "game/declarations/hooks.h"
#include "runtime/kit.h"

namespace objects {

// r0 size, r2 unit selector -> r0 (s16)(size + u - 1) / u, u the table's entry as s16.
inline fen::Flow UnitsForSize(fen::Frame& f, fen::u32* const r, fen::u32 unitTablePool) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 14);
    r[1] = fen::LdS16(r, fen::Ld32(r, unitTablePool) + fen::Lsl(r[2], 2));
    r[0] = fen::Asr(fen::Lsl(r[0] + r[1] - 1, 16), 16);
    FEN_CALL(HookDivS32);
    FEN_CYCLES(2);
    r[0] = fen::Asr(fen::Lsl(r[0], 16), 16);
    FEN_POP_RETURN(0);
}

} // namespace objects
