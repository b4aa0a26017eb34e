// Camera manager entries that need none of its records: the relay the mode
// driver calls with its registers unchanged, and two empty routines.
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
constexpr u32 kPlainRelayPool = 0x022F2190;
} // namespace

// Continues in the routine of its pool word with every register unchanged.
FEN_FUNC(CamRelayPlain) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kPlainRelayPool));
}

// An empty per-frame step.
FEN_FUNC(CamNopA) {
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}

// An empty per-frame step.
FEN_FUNC(CamNopB) {
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}
