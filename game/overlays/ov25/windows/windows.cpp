// The exchange screen's window routines: the kind-B menu and the kind-H
// window beside it closed, and the draw routine of the window that shows
// the current slot's word.
#include "game/overlays/ov25/layout.h"

using namespace ov25;

namespace {
constexpr u32 kClosePool = 0x0238B410;
constexpr u32 kDrawFormatPool = 0x0238B48C, kDrawFlagsPool = 0x0238B490, kDrawTextPool = 0x0238B494;
// The draw's frame: an outgoing word, the text parameters (only the first
// value written), the formatted line.
constexpr u32 kDrawParams = 4, kDrawLine = 4 + text::kParamBlockSize, kDrawLineBytes = 256;
constexpr u32 kDrawFrame = kDrawLine + kDrawLineBytes;
constexpr u32 kTextX = 4, kTextY = 2, kLineX = 16, kLineY = 16;
} // namespace

// Closes the kind-B menu and the kind-H window beside it, those that are open.
FEN_FUNC(Ov25MenusClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS8(r, Work(r, kClosePool) + kWMenu);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL_NTH(WindowEraseCells, 1);
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, Work(r, kClosePool) + kWMenu);
        FEN_CALL(MenuBClose);
        FEN_CYCLES(3);
        fen::St8(r, Work(r, kClosePool) + kWMenu, kNoWindow);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, Work(r, kClosePool) + kWSideWindow);
    if (r[0] == fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR3);
    FEN_CALL_NTH(WindowEraseCells, 2);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, Work(r, kClosePool) + kWSideWindow);
    FEN_CALL(WinKindHClose);
    FEN_CYCLES(3);
    fen::St8(r, Work(r, kClosePool) + kWSideWindow, kNoWindow);
    FEN_POP_RETURN(kR3);
}

// Draws window r0's content: a caption and the current slot's word.
FEN_FUNC(Ov25SlotWordDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    FEN_CALL(GameSlotWordGet);
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kDrawParams + text::kParamValues, r[0]);
    fen::OutArg(r, 0, r[fen::SP] + kDrawParams);
    r[0] = r[fen::SP] + kDrawLine;
    r[1] = kDrawLineBytes;
    r[2] = fen::Ld32(r, kDrawFormatPool);
    r[3] = fen::Ld32(r, kDrawFlagsPool);
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = kTextX;
    r[2] = kTextY;
    r[3] = fen::Ld32(r, kDrawTextPool);
    FEN_CALL(TextDrawId);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = kLineX;
    r[2] = kLineY;
    r[3] = r[fen::SP] + kDrawLine;
    FEN_CALL(TextDrawString);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR3 | kR4);
}
