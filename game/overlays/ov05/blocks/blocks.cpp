// Create and free of the two scenes' work blocks; the network scene's free
// also gives back the network layer's own work blocks.
#include "game/overlays/ov05/layout.h"

using namespace ov05;

FEN_FUNC(Ov5XferSceneCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kXferBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, kXferCreatePtrPool);
    fen::St32(r, r[4], r[0]);
    r[1] = kXferBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kXbState, 0);
    fen::St8(r, r[0] + kXbWindow, kNoWindow);
    fen::St32(r, r[0] + kXbInfoArea, (r[0] + kXbInfoAreaRound) & ~0x1Fu);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov5XferSceneFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kXferFreePtrPool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov5NetSceneCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kNetBytesPool);
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, kNetCreatePtrPool);
    fen::St32(r, r[4], r[0]);
    r[1] = fen::Ld32(r, kNetBytesPool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kNbState, 0);
    fen::St32(r, r[0] + kNbMessage, (r[0] + kNbMessageRound) & ~0x1Fu);
    fen::St8(r, r[0] + kNbListWindow, kNoWindow);
    fen::St32(r, r[0] + kNbSelected, 0xFFFFFFFF);
    fen::St8(r, r[0] + kNbCodePassed, 0);
    fen::St32(r, r[0] + kNbAfterShutdown, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov5NetSceneFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kNetFreePtrPool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = 1;
        FEN_CALL_OVERLAY(Ovl0ReleaseBlocks);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}
