// The prompt controllers as overlay 3's scenes call them: openers that pass
// the caller's stack arguments on in the controllers' form, per-frame steps
// in the scenes' codes (31: the prompt is over), and pool-word jumps.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kPromptOver = 31;
}

// ChoicePromptInitB with the caller's byte argument sign-extended.
FEN_FUNC(ScenePromptOpenB) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, static_cast<u32>(fen::InArg<fen::s8>(r, f, 0)));
    FEN_CALL(ChoicePromptInitB);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// ChoicePromptInit with the caller's word, its halfword and 0.
FEN_FUNC(ScenePromptOpenA) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 0x0C;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg<u16>(r, f, 1));
    fen::OutArg(r, 2, 0);
    FEN_CALL(ChoicePromptInit);
    r[fen::SP] += 0x0C;
    FEN_POP_RETURN(0);
}

// ChoicePromptInit with the caller's word, its halfword and its third word.
FEN_FUNC(ScenePromptOpenC) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 0x0C;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg<u16>(r, f, 1));
    fen::OutArg(r, 2, fen::InArg(r, f, 2));
    FEN_CALL(ChoicePromptInit);
    r[fen::SP] += 0x0C;
    FEN_POP_RETURN(0);
}

// One frame of the choice prompt: 31 once cancelled, 0 while it runs, else the item.
FEN_FUNC(ScenePromptStep) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    FEN_CALL(ChoicePromptUpdate);
    if (r[0] == static_cast<u32>(-2))
        r[0] = kPromptOver;
    else if (r[0] == ~0u)
        r[0] = 0;
    FEN_POP_RETURN(0);
}

// Continues at the routine its pool word names.
FEN_FUNC(ScenePoolJumpA) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x02066464));
}

// Continues at the routine its pool word names with r2 = 0.
FEN_FUNC(ScenePoolJumpB) {
    FEN_CYCLES(4);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, 0x02066474));
}

// Continues at the routine its pool word names with r2 = 0.
FEN_FUNC(ScenePoolJumpC) {
    FEN_CYCLES(4);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, 0x02066484));
}

// Continues at the routine its pool word names.
FEN_FUNC(ScenePoolJumpD) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x02066490));
}

// One frame of the text prompt: 31 once it is over.
FEN_FUNC(SceneTextPromptStep) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    FEN_CALL(TextPromptUpdate);
    r[0] = r[0] != 0 ? kPromptOver : 0;
    FEN_POP_RETURN(0);
}

// Continues at the routine its pool word names.
FEN_FUNC(ScenePoolJumpE) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x020664B4));
}
