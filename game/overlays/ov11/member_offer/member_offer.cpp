// The member-offer dialog's opening veneer for the callers that offer a
// member without the list mode.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
constexpr u32 kOpenPool = 0x023061F8; // the routine that opens the dialog
constexpr u32 kOpenMode = 3;
} // namespace

// Opens the member-offer dialog over record r0 in mode 3, r1 passed on as the third argument.
FEN_FUNC(MemberOfferDlgOpenA) {
    FEN_CYCLES(5);
    r[2] = r[1];
    r[1] = kOpenMode;
    r[3] = 0;
    r[12] = fen::Ld32(kOpenPool);
    FEN_JUMP(r[12]);
}
