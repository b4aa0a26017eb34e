// The conversation screen's small routines, reached through addresses the
// game data holds: the reset of the block's counters, the host text box's
// busy query and creation, and the kind-B menu's close.
#include "game/overlays/ov27/layout.h"

using namespace ov27;

namespace {
constexpr u32 kResetBlockPool = 0x0238A924, kBusyBlockPool = 0x0238A95C, kEnsureBlockPool = 0x0238A994,
              kMenuCloseBlockPool = 0x0238C944;
constexpr u32 kCounterStart = 8;

u32 Block(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
} // namespace

// The block's counters back to their start; r0 = the block.
FEN_FUNC(Ov27Reset) {
    FEN_CYCLES(10);
    r[0] = Block(r, kResetBlockPool);
    r[1] = kCounterStart;
    r[2] = 0;
    fen::St16(r, r[0] + kBkHalf52, r[1]);
    fen::St16(r, r[0] + kBkHalf54, r[1]);
    fen::St8(r, r[0] + kBkByte56, r[2]);
    fen::St8(r, r[0] + kBkByte1080, r[2]);
    fen::St32(r, r[0] + kBkWord48, r[2]);
    FEN_RETURN_LR();
}

// r0 = 1 while the host text box prints; 0 when there is none.
FEN_FUNC(Ov27TextBoxBusy) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS8(r, Block(r, kBusyBlockPool) + kBkHostBox);
    if (r[0] != kNoWindowS) {
        FEN_CALL(TextBoxBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR3);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}

// Creates the host text box, once.
FEN_FUNC(Ov27TextBoxEnsure) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (fen::LdS8(r, Block(r, kEnsureBlockPool) + kBkHostBox) != kNoWindowS) FEN_POP_RETURN(kR3);
    r[0] = 0;
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(3);
    fen::St8(r, Block(r, kEnsureBlockPool) + kBkHostBox, r[0]);
    FEN_POP_RETURN(kR3);
}

// Closes the kind-B menu when there is one, its frame erased first.
FEN_FUNC(Ov27MenuClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS8(r, Block(r, kMenuCloseBlockPool) + kBkMenu);
    if (r[0] == kNoWindowS) FEN_POP_RETURN(kR3);
    FEN_CALL(WindowEraseCells);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, Block(r, kMenuCloseBlockPool) + kBkMenu);
    FEN_CALL(MenuBClose);
    FEN_CYCLES(3);
    fen::St8(r, Block(r, kMenuCloseBlockPool) + kBkMenu, kNoWindow);
    FEN_POP_RETURN(kR3);
}
