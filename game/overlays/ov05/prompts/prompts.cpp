// Overlay 5's veneers over the main program's choice and text prompts: they
// map the controllers' results to the overlay's own codes (13 = left or
// finished, 0 = still running).
#include "game/overlays/ov05/layout.h"

using namespace ov05;

namespace {
constexpr u32 kChoiceCancelled = 0xFFFFFFFE, kChoiceRunning = 0xFFFFFFFF;
}

// (a, b, items, d, stack cursor byte): the game's choice prompt on an item table.
FEN_FUNC(Ov5ChoiceOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[12] = fen::InArg<s8>(r, f, 0);
    fen::OutArg(r, 0, r[12]);
    FEN_CALL(ChoicePromptInitB);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// (a, b, c, d, stack e, stack halfword f): ChoicePromptInit with no text parameters.
FEN_FUNC(Ov5ChoiceInit) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 0xC;
    r[12] = fen::InArg(r, f, 0);
    r[14] = fen::InArg<u16>(r, f, 1);
    fen::OutArg(r, 0, r[12]);
    fen::OutArg(r, 1, r[14]);
    r[12] = 0;
    fen::OutArg(r, 2, r[12]);
    FEN_CALL(ChoicePromptInit);
    FEN_CYCLES(3);
    r[fen::SP] += 0xC;
    FEN_POP_RETURN(0);
}

// (a, b, c, d, stack e, stack halfword f, stack g): all seven passed on.
FEN_FUNC(Ov5ChoiceInitEx) {
    FEN_CYCLES(9);
    fen::Push(r, kLr);
    r[fen::SP] -= 0xC;
    r[12] = fen::InArg(r, f, 0);
    r[14] = fen::InArg<u16>(r, f, 1);
    fen::OutArg(r, 0, r[12]);
    fen::OutArg(r, 1, r[14]);
    r[12] = fen::InArg(r, f, 2);
    fen::OutArg(r, 2, r[12]);
    FEN_CALL(ChoicePromptInit);
    FEN_CYCLES(3);
    r[fen::SP] += 0xC;
    FEN_POP_RETURN(0);
}

// 0 while the prompt runs, 13 when the player left it, else the chosen value.
FEN_FUNC(Ov5ChoiceStep) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ChoicePromptUpdate);
    FEN_CYCLES(5);
    if (r[0] == kChoiceCancelled)
        r[0] = kPromptLeft;
    else if (r[0] == kChoiceRunning)
        r[0] = 0;
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov5ChoiceCursorGet) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kCursorGetPool);
    FEN_JUMP(r[12]);
}

// (kind, text id): the prompt routine with no text parameters.
FEN_FUNC(Ov5TextPromptOpen) {
    FEN_CYCLES(4);
    r[2] = 0;
    r[12] = fen::Ld32(r, kTextOpenPool);
    FEN_JUMP(r[12]);
}

// (kind, text id, TextParamBlock, buffer).
FEN_FUNC(Ov5TextPromptOpenParams) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kTextOpenParamsPool);
    FEN_JUMP(r[12]);
}

// 13 once the text has finished, else 0.
FEN_FUNC(Ov5TextPromptStep) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(TextPromptUpdate);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? kPromptLeft : 0;
    FEN_POP_RETURN(kR3);
}
