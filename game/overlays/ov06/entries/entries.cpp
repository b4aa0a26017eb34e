// Overlay 6's static initialiser, the header accessors of `Ov6Globals` and
// the prompt routines its scenes use and the main program calls by address
// while the overlay is resident: their step routines report 18 where the
// main program's own prompt family reports 31.
#include "game/overlays/ov06/layout.h"

using namespace ov06;

namespace {
// ldr r1, [pc, #4]; str r0, [r1, #offset]; bx lr: r0 stays the value stored.
template <u32 Pool, u32 Offset>
inline void Set(u32* r) {
    r[1] = fen::Ld32(r, Pool);
    fen::St32(r, r[1] + Offset, r[0]);
}
// ldr r0, [pc, #4]; ldr r0, [r0, #offset]; bx lr.
template <u32 Pool, u32 Offset>
inline void Get(u32* r) {
    r[0] = fen::Ld32(r, Pool);
    r[0] = fen::Ld32(r, r[0] + Offset);
}
constexpr u32 kChoiceRunning = 0xFFFFFFFF, kChoiceCancelled = 0xFFFFFFFE;
} // namespace

// Run by the overlay loader: hands the block and its length to the routine
// in the literal word, which returns to the loader.
FEN_FUNC(Ov6Head) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kHeadTargetPool);
    r[0] = fen::Ld32(r, kHeadGlobalsPool);
    r[1] = kGlobalsBytes;
    FEN_JUMP(r[12]);
}

// The mode word (the getter's address is also overlays 3 to 5's: the registry tells them apart).
FEN_FUNC(Ov6SetMode) {
    FEN_CYCLES(5);
    Set<kSetModePool, kGlobMode>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov6GetMode) {
    FEN_CYCLES(5);
    Get<kGetModePool, kGlobMode>(r);
    FEN_RETURN_LR();
}

// Word +4, kept for the main program.
FEN_FUNC(Ov6SetWord4) {
    FEN_CYCLES(5);
    Set<kSetWord4Pool, kGlobWord4>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov6GetWord4) {
    FEN_CYCLES(5);
    Get<kGetWord4Pool, kGlobWord4>(r);
    FEN_RETURN_LR();
}

// A choice prompt starting on the entry the caller's byte names (a signed byte: 0xFF is -1).
FEN_FUNC(Ov6ChoiceOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, static_cast<u32>(fen::InArg<s8>(r, f, 0)));
    FEN_CALL(ChoicePromptInitB);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// ChoicePromptInit with the caller's word, its halfword and no text parameters.
FEN_FUNC(Ov6ChoiceInit) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 0x0C;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg<u16>(r, f, 1));
    fen::OutArg(r, 2, 0);
    FEN_CALL(ChoicePromptInit);
    FEN_CYCLES(2);
    r[fen::SP] += 0x0C;
    FEN_POP_RETURN(0);
}

// One frame of the choice prompt: 18 once left, 0 while it runs, else the item.
FEN_FUNC(Ov6ChoiceStep) {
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
FEN_FUNC(Ov6ChoiceCursorGet) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kChoiceCursorPool));
}

// A text prompt by id, without text parameters.
FEN_FUNC(Ov6TextPromptOpen) {
    FEN_CYCLES(4);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kTextOpenPool));
}

// One frame of the text prompt: 18 once it is over.
FEN_FUNC(Ov6TextPromptStep) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(TextPromptUpdate);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? kPromptLeft : 0;
    FEN_POP_RETURN(0);
}
