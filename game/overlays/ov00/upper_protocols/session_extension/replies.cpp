// The service connection's reply stream: the veneer its receive step polls,
// and the search for the final marker that ends every message body.
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

using namespace ov00;

// Jumps to the routine the veneer's word names, every register as it is.
FEN_FUNC(UpReqVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kUpReqVeneerTargetPool));
}

// The first "\final\" inside the r1 bytes at r0, or 0; the marker is never
// looked for across the end of the run.
FEN_FUNC(UpReqFindFinal) {
    FEN_CYCLES(4);
    static constexpr u8 kFinal[kUpReqFinalBytes] = {0x5C, 'f', 'i', 'n', 'a', 'l', 0x5C};
    if (static_cast<s32>(r[1]) < static_cast<s32>(kUpReqFinalBytes)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    const u32 last = r[1] - kUpReqFinalBytes;
    for (u32 i = 0; i <= last; i++) {
        FEN_CYCLES(6);
        u32 j = 0;
        while (j < kUpReqFinalBytes && fen::Ld8(r, r[0] + i + j) == kFinal[j]) j++;
        if (j == kUpReqFinalBytes) {
            r[0] += i;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}
