// The per-frame input steps of the on-screen keyboard and the keypad: the
// touch and button handlers in their fixed order, so that a lift clears and
// enters the code before the held pen and the buttons are looked at.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

FEN_FUNC(Ov2KbdFrame) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2KbdTouchBegan);
    FEN_CALL(Ov2KbdTouchEnded);
    FEN_CALL(Ov2KbdTouchHeld);
    FEN_CALL(Ov2KbdButtons);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2PadFrame) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2PadTouchBegan);
    FEN_CALL(Ov2PadTouchEnded);
    FEN_CALL(Ov2PadTouchHeld);
    FEN_CALL(Ov2PadButtons);
    FEN_POP_RETURN(kR3);
}
