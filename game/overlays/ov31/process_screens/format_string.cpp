// The kind list's formatted print with a variable argument list.
#include "game/overlays/ov31/layout.h"

using namespace ov31;

// StrPrintFormatV (destination r0, format r1, the arguments from r2 on, then
// the caller's stack words).
FEN_FUNC(Ov31FormatString) {
    FEN_CYCLES(6);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kR3 | kLr);
    r[2] = r[fen::SP] + 16; // r2's spill, followed by r3's and the stack words
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(3);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
