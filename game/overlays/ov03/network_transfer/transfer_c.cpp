// Transfer sub-scene C's routines around its per-frame step: the wrapper that
// closes the wireless link before it hands a result to the scene, the freer
// that releases overlay 0's blocks first, the clearing of the choice-menu
// record and the reset of the save sub-step.
#include "game/overlays/ov03/layout.h"

using namespace ov03;

// Overlay 0's two work-area blocks go back before the sub-scene's own.
FEN_FUNC(Ov3XferCFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kXferCFreePool);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL_OVERLAY(Ovl0ReleaseBlocks);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// One frame of transfer C. A result of 1 or 2 that leaves the link or the
// network layer up is held while the link closes and handed on afterwards;
// a failed close becomes 4. r0 = 0 while either runs.
FEN_FUNC(Ov3XferCRun) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kXferCRunPool);
    if (fen::Ld32(r, fen::Ld32(r, r[4]) + kXcClosePending) == 0) {
        FEN_CALL(Ov3XferCUpdate);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            FEN_CALL_OVERLAY_NTH(Ovl0LinkActive, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = 1;
                FEN_POP_RETURN(kR4);
            }
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[4]) + kXcClosePending, kXcCloseForResult1);
            FEN_CALL_OVERLAY_NTH(Ov1LinkCloseBegin, 1);
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
        if (r[0] == 2) {
            FEN_CALL_OVERLAY_NTH(Ovl0LinkActive, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = 2;
                FEN_POP_RETURN(kR4);
            }
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[4]) + kXcClosePending, fen::Ld32(r, kXcCloseForResult2Pool));
            FEN_CALL_OVERLAY_NTH(Ov1LinkCloseBegin, 2);
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL_OVERLAY(Ov1LinkClosePoll);
    FEN_CYCLES(3);
    if (r[0] == 1 || r[0] == 3) {
        FEN_CALL_OVERLAY_NTH(Ov1LinkCloseEnd, 1);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[4]) + kXcClosePending) == fen::Ld32(r, kXcCloseForResult2Pool) ? 2 : 1;
        FEN_POP_RETURN(kR4);
    }
    if (r[0] == 2) {
        FEN_CALL_OVERLAY_NTH(Ov1LinkCloseEnd, 2);
        r[0] = 4;
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Clears the choice-menu record and its item flags and names the flags in the record.
FEN_FUNC(Ov3XferCMenuClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kXferCMenuClearPool);
    r[0] = fen::Ld32(r, r[4]) + kXcMenu;
    r[1] = kXcMenuBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4]) + kXcMenuAttrs;
    r[1] = kXcMenuAttrCount;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kXcMenuAttrsAddress, r[0] + kXcMenuAttrs);
    FEN_POP_RETURN(kR4);
}

// Starts the save sub-step from its first state, then hands over to the
// routine in the literal word with r0 = 0; that routine returns to our caller.
FEN_FUNC(Ov3XferCSaveReset) {
    FEN_CYCLES(7);
    r[2] = fen::Ld32(r, kXferCSaveResetPool);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[2]) + kXcSaveResetBase;
    fen::St32(r, r[1] + (kXcSaveStep - kXcSaveResetBase), r[0]);
    fen::St8(r, r[1] + (kXcSaved - kXcSaveResetBase), r[0]);
    r[12] = fen::Ld32(r, kXcSaveResetTargetPool);
    FEN_JUMP(r[12]);
}
