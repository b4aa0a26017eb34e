// Handlers of overlay 14's screen states, reached through the handler table
// by the screen driver once per frame.
#include "game/overlays/ov14/layout.h"

using namespace ov14;

namespace {
// State 5 (the best-score list shown) continues in code outside the
// overlay, named by this word.
constexpr u32 kState05TargetPool = 0x0238C3DC;
} // namespace

// State 5: a veneer to the routine the best-score list hands over to, with
// every register as the driver left it.
FEN_FUNC(Ov14State05) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kState05TargetPool);
    FEN_JUMP(r[12]);
}
