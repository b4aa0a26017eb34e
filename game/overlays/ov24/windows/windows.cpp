// The new-member screen's two window routines: the kind-B menu's close and
// the text box opened again where a state closed it.
#include "game/overlays/ov24/layout.h"

using namespace ov24;

namespace {
constexpr u32 kMenuClosePool = 0x0238C4C8, kBoxEnsurePool = 0x0238C504;
}

// Closes the kind-B menu when one is open.
FEN_FUNC(Ov24MenuClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS8(r, Work(r, kMenuClosePool) + kWMenu);
    if (r[0] == fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR3);
    FEN_CALL(WindowEraseCells);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, Work(r, kMenuClosePool) + kWMenu);
    FEN_CALL(MenuBClose);
    FEN_CYCLES(3);
    fen::St8(r, Work(r, kMenuClosePool) + kWMenu, kNoWindow);
    FEN_POP_RETURN(kR3);
}

// Opens a text box when none is open.
FEN_FUNC(Ov24TextBoxEnsure) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (fen::LdS8(r, Work(r, kBoxEnsurePool) + kWBox) != fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR3);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(3);
    fen::St8(r, Work(r, kBoxEnsurePool) + kWBox, r[0]);
    FEN_POP_RETURN(kR3);
}
