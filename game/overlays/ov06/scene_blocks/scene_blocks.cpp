// The work blocks of the code-entry scene and the wireless receive scene:
// each creator takes its block from the heap, stores it into the block's
// pointer word, zero-fills it and starts it at state 0; each freer gives it
// back once and clears the pointer word, so that a second call does nothing.
// The receive scene's freer releases the network layer's blocks first.
#include "game/overlays/ov06/layout.h"

using namespace ov06;

FEN_FUNC(Ov6CodeSceneCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kCodeBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kCodeCreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = kCodeBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kCsState, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov6CodeSceneFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCodeFreePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// State 0, with no record taken and no save made yet.
FEN_FUNC(Ov6LinkSceneCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kLinkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kLinkCreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = kLinkBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kLsState, 0);
    fen::St8(r, r[0] + kLsTaken, 0);
    fen::St8(r, r[0] + kLsSaved, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov6LinkSceneFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kLinkFreePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = kReleaseNetworkBlocks;
    FEN_CALL_OVERLAY(Ovl0ReleaseBlocks);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}
