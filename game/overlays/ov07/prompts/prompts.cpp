// Overlay 7's prompt routines: the openers and per-frame steps of the main
// program's choice prompt and text prompt as every scene of the overlay
// drives them; the steps report 21 once a prompt is over.
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kChoiceRunning = 0xFFFFFFFF, kChoiceCancelled = 0xFFFFFFFE;
}

// A choice prompt starting on the entry the caller's byte names (a signed byte: 0xFF is -1).
FEN_FUNC(Ov7ChoiceOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, static_cast<u32>(fen::InArg<s8>(r, f, 0)));
    FEN_CALL(ChoicePromptInitB);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// ChoicePromptInit with the caller's word, its halfword and its third word.
FEN_FUNC(Ov7ChoiceOpenEx) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 0x0C;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg<u16>(r, f, 1));
    fen::OutArg(r, 2, fen::InArg(r, f, 2));
    FEN_CALL(ChoicePromptInit);
    FEN_CYCLES(2);
    r[fen::SP] += 0x0C;
    FEN_POP_RETURN(0);
}

// One frame of the choice prompt: 21 once left, 0 while it runs, else the item.
FEN_FUNC(Ov7ChoiceStep) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(ChoicePromptUpdate);
    FEN_CYCLES(4);
    if (r[0] == kChoiceCancelled)
        r[0] = kPromptLeft;
    else if (r[0] == kChoiceRunning)
        r[0] = 0;
    FEN_POP_RETURN(0);
}

// The prompt's cursor, from the main program's routine in the literal word.
FEN_FUNC(Ov7ChoiceCursor) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kChoiceCursorPool));
}

// A text prompt by id, without text parameters.
FEN_FUNC(Ov7MessageOpen) {
    FEN_CYCLES(4);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kMessageOpenPool));
}

// One frame of the text prompt: 21 once it is over.
FEN_FUNC(Ov7MessageStep) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(TextPromptUpdate);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? kPromptLeft : 0;
    FEN_POP_RETURN(0);
}
