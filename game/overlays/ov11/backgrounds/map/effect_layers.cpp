// Effect layers: the closes, text and string shows and the start of a held
// effect, all handed to the main program's text canvas.
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
constexpr u32 kCloseAPool = 0x022EE140, kCloseBPool = 0x022EE218;
constexpr u32 kLayerFxHold = 0x1C0, kLayerFxDone = 0x1C1;
constexpr u32 kFadeKind = 5, kFadeMode = 4, kPlainMode = 3;
} // namespace

// Closes the effect of a layer opened for effect 0.
FEN_FUNC(MapLayerFxCloseA) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kCloseAPool));
}

// Shows a string on the effect layer.
FEN_FUNC(MapLayerFxShowString) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    r[1] = r[2];
    FEN_CALL(TextCanvasShowString);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kLayerFxDone, 1);
    FEN_POP_RETURN(kR4);
}

// Shows a text on the effect layer.
FEN_FUNC(MapLayerFxShowText) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(TextCanvasShowMessageId);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kLayerFxDone, 1);
    FEN_POP_RETURN(kR4);
}

// Closes the effect of a layer opened held.
FEN_FUNC(MapLayerFxCloseB) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kCloseBPool));
}

// Starts the effect of a held layer and releases the hold.
FEN_FUNC(MapLayerFxStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    r[1] = r[2];
    r[2] = r[0] == kFadeKind ? kFadeMode : kPlainMode;
    FEN_CALL(TextCanvasKindUpdate);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kLayerFxHold, 0);
    fen::St8(r, r[4] + kLayerFxDone, 1);
    FEN_POP_RETURN(kR4);
}

// The close step of layers whose effect the effect module owns: nothing.
FEN_FUNC(MapLayerFxCloseNone) {
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}
