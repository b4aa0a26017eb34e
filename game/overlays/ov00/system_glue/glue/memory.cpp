// The system glue's memory entries for the network layers (32-aligned blocks
// behind a 32-byte header, released through the application's hook), its
// one global word, and the forwarders that continue at routines the overlay
// image names.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"

using namespace ov00;

// The glue allocator with 32-byte alignment.
FEN_FUNC(SysgForward6) {
    FEN_CYCLES(3);
    r[2] = 32;
    FEN_JUMP(fen::Ld32(r, kSysgAllocTargetPool));
}

// Gives a block back to the release hook, header included; 0 is no block.
FEN_FUNC(SysgCallHook) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (r[1] != 0) {
        FEN_CYCLES(6);
        r[1] -= kSysgBlockHeaderBytes;
        r[2] = fen::Ld32(r, r[1] + kSysgHeaderSize) + kSysgBlockHeaderBytes;
        r[12] = fen::Ld32(r, fen::Ld32(r, kSysgHookRecordPool));
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_POP_RETURN(kR3);
}

// Stores the glue word.
FEN_FUNC(SysgGlueWordSet) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSysgGlueWordSetPool), r[0]);
    FEN_RETURN_LR();
}

// Reads the glue word.
FEN_FUNC(SysgGlueWordB) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSysgGlueWordGetPool));
    FEN_RETURN_LR();
}

// The number-pair check with an identity record's code word, in mode 0.
FEN_FUNC(SysgIdCheckForward) {
    FEN_CYCLES(5);
    r[12] = r[0];
    r[0] = r[1];
    r[1] = r[2];
    r[2] = fen::Ld32(r, r[12] + kSirCode);
    r[3] = 0;
    FEN_JUMP(fen::Ld32(r, kSysgIdCheckTargetPool));
}

// An operation on an identity record's assigned handle.
FEN_FUNC(SysgForward6B) {
    FEN_CYCLES(3);
    r[0] += kSirHandle;
    FEN_JUMP(fen::Ld32(r, kSysgForward6BTargetPool));
}

// Plain forwarders reached through stored addresses.
FEN_FUNC(SysgForwardPlainA) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kSysgPlainATargetPool));
}

FEN_FUNC(SysgForwardPlainB) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kSysgPlainBTargetPool));
}

FEN_FUNC(SysgForwardPlainC) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kSysgPlainCTargetPool));
}

// An operation on x with an identity record's code word, the record last.
FEN_FUNC(SysgForward7) {
    FEN_CYCLES(5);
    r[3] = r[0];
    r[0] = r[1];
    r[1] = fen::Ld32(r, r[3] + kSirCode);
    FEN_JUMP(fen::Ld32(r, kSysgForward7TargetPool));
}
