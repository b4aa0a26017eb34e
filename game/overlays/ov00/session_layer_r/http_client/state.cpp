// The HTTP client's session record: its three coded texts, text copies made
// with the session's allocation hook, and the last step of the shut-down.
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"

using namespace ov00;

// Frees the coded texts that are set and clears their words.
FEN_FUNC(HttpHandleTableSweep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kHttpGlobalPool);
    for (r[4] = 0; r[4] < kHttpCodedTextCount; r[4] += 1) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[5] + kHglobCodedTexts + 4 * r[4]);
        if (r[0] != 0) {
            r[12] = fen::Ld32(r, r[5] + kHglobFreeHook);
            FEN_CALL_ADDRESS(r[12]);
        }
        fen::St32(r, r[5] + kHglobCodedTexts + 4 * r[4], 0);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Sets coded text `index` to the base64 form of a text of at most ten
// characters; an empty text changes nothing.
FEN_FUNC(HttpLibSetCodedText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (fen::Ld8(r, r[5]) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    FEN_CALL(HttpStrLen);
    r[6] = r[0];
    if (static_cast<s32>(r[6]) > static_cast<s32>(kHttpCodedTextMax)) {
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, kHttpGlobalPool) + kHglobSessionError, kHttpSessionTooLong);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    FEN_CALL(HttpBase64Length);
    r[0] += 1;
    r[1] = 4;
    r[12] = fen::Ld32(r, fen::Ld32(r, kHttpGlobalPool) + kHglobAllocHook);
    FEN_CALL_ADDRESS(r[12]);
    r[1] = fen::Ld32(r, kHttpGlobalPool);
    fen::St32(r, r[1] + kHglobCodedTexts + 4 * r[4], r[0]);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        fen::St32(r, r[1] + kHglobSessionError, kHttpSessionNoMemory);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    r[4] = r[0];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(HttpBase64Encode);
    fen::St8(r, r[4] + r[0], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A NUL-terminated copy of a text in a block of the session's allocation
// hook, or 0.
FEN_FUNC(HttpStrDup) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(HttpStrLen);
    r[5] = r[0];
    r[0] = r[5] + 1;
    r[1] = 4;
    r[12] = fen::Ld32(r, fen::Ld32(r, kHttpGlobalPool) + kHglobAllocHook);
    FEN_CALL_ADDRESS(r[12]);
    r[6] = r[0];
    if (r[6] != 0) {
        FEN_CYCLES(5);
        r[1] = r[4];
        r[2] = r[5];
        FEN_CALL(HttpMemCopy);
        fen::St8(r, r[6] + r[5], 0);
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Last step of the shut-down: frees the coded texts and both text copies,
// then runs the stop completion routine.
FEN_FUNC(HttpLibFinish) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kHttpGlobalPool);
    FEN_CALL(HttpHandleTableSweep);
    r[0] = fen::Ld32(r, r[4] + kHglobValueText);
    r[12] = fen::Ld32(r, r[4] + kHglobFreeHook);
    FEN_CALL_ADDRESS_NTH(r[12], 1);
    r[0] = fen::Ld32(r, r[4] + kHglobServerUrl);
    r[12] = fen::Ld32(r, r[4] + kHglobFreeHook);
    FEN_CALL_ADDRESS_NTH(r[12], 2);
    r[12] = fen::Ld32(r, r[4] + kHglobStopRoutine);
    FEN_CALL_ADDRESS_NTH(r[12], 3);
    FEN_POP_RETURN(kR4);
}

// Empty step of the failed start.
FEN_FUNC(HttpLibNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Empty routine reached only through a stored address.
FEN_FUNC(HttpNoOp) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
