// The palette animation's pause, start and busy query.
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
constexpr u32 kLayerAnimPause = 0x1EE, kLayerPalTable = 0x1F4, kLayerRepeatLater = 0x1F8, kLayerRepeatNow = 0x1F9,
              kLayerFirstPass = 0x1FA, kLayerPalBusy = 0x1FB;
} // namespace

// Pauses (non-zero) or resumes the layer's palette and tile animations.
FEN_FUNC(MapLayerSetPalAnimPause) {
    FEN_CYCLES(3);
    fen::St8(r, r[0] + kLayerAnimPause, r[1]);
    FEN_RETURN_LR();
}

// Starts a pass of the palette animation with its repeat flags; a map
// without palette-animation data ignores it.
FEN_FUNC(MapLayerStartPalAnim) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kLayerPalTable) != 0) {
        FEN_CYCLES(5);
        fen::St8(r, r[0] + kLayerRepeatLater, r[1]);
        fen::St8(r, r[0] + kLayerRepeatNow, r[2]);
        fen::St8(r, r[0] + kLayerFirstPass, r[2]);
        r[1] = 1;
        fen::St8(r, r[0] + kLayerPalBusy, r[1]);
    }
    FEN_RETURN_LR();
}

// 1 while a started palette animation still runs.
FEN_FUNC(MapLayerPalAnimBusy) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kLayerPalTable) != 0 ? fen::Ld8(r, r[0] + kLayerPalBusy) : 0;
    FEN_RETURN_LR();
}
