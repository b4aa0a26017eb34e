// Overlay 4's veneers over the main program's choice and text prompts: they
// map the controllers' results to the overlay's own codes (8 = left or
// finished, 0 = still running).
#include "game/overlays/ov04/layout.h"

using namespace ov04;

namespace {
constexpr u32 kChoiceCancelled = 0xFFFFFFFE, kChoiceRunning = 0xFFFFFFFF;
}

// (a, b, c, d, stack e, stack halfword f): ChoicePromptInit with no text parameters.
FEN_FUNC(Ov4ChoiceInit) {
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
FEN_FUNC(Ov4ChoiceInitFull) {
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

// 0 while the prompt runs, 8 when the player left it, else the chosen value.
FEN_FUNC(Ov4ChoiceStep) {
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

FEN_FUNC(Ov4ChoiceCursorGet) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kCursorGetPool);
    FEN_JUMP(r[12]);
}

// (kind, text id): the prompt routine with no text parameters.
FEN_FUNC(Ov4TextPromptOpen) {
    FEN_CYCLES(4);
    r[2] = 0;
    r[12] = fen::Ld32(r, kTextOpenPool);
    FEN_JUMP(r[12]);
}

// (kind, text id, TextParamBlock).
FEN_FUNC(Ov4TextPromptOpenParams) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kTextOpenParamsPool);
    FEN_JUMP(r[12]);
}

// 8 once the text has finished, else 0.
FEN_FUNC(Ov4TextPromptStep) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(TextPromptUpdate);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? kPromptLeft : 0;
    FEN_POP_RETURN(kR3);
}
