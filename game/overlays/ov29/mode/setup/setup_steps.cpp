// The state initialiser's own small set-up steps: the area's resets of the
// game records, the choice of ModeState's halfword +0x40D8, the floor-banner
// range test and the empty closing step. (The second copy of the existence
// test that the steps use is registered beside the first, in entities/records/.)
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kHalfMode1 = 6, kHalfMode2 = 29, kHalfFlagged = 28, kHalfPlain = 27;
constexpr u32 kBannerKindsLast = 80;
} // namespace

// Clears the game's records and the current slot word as the area's
// definition entry asks; the two tests are independent.
FEN_FUNC(ResetModeRecordsByArea) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = ModeState(r);
    r[0] = fen::Ld8(r, r[4] + kMsAreaId);
    FEN_CALL(Def12ByteA);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL(GameRecsClearCur);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[4] + kMsAreaId);
    FEN_CALL(Def12Bit5);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 0;
        FEN_CALL(GameSlotWordSet);
    }
    FEN_POP_RETURN(kR4);
}

// ModeState halfword +0x40D8 from the mode check: 6, 29, or for an ordinary
// grid 28 or 27 by the area's flag.
FEN_FUNC(SetModeHalf40D8) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ModeGridModeCheck);
    FEN_CYCLES(4);
    r[4] = ModeState(r);
    if (r[0] == 1) {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kMsHalf40D8, kHalfMode1);
    } else if (r[0] == 2) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kMsHalf40D8, kHalfMode2);
    } else if (r[0] == 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld8(r, r[4] + kMsAreaId);
        FEN_CALL(Def12Flag);
        FEN_CYCLES(4);
        r[4] = ModeState(r);
        fen::St16(r, r[4] + kMsHalf40D8, r[0] != 0 ? kHalfFlagged : kHalfPlain);
    }
    FEN_POP_RETURN(kR4);
}

// 1 for a grid kind of 1 to 80 (no floor banner), else 0.
FEN_FUNC(ValueIn1To80) {
    FEN_CYCLES(4);
    r[0] = r[0] - 1 <= kBannerKindsLast - 1 ? 1 : 0;
    FEN_RETURN_LR();
}

// A closing step with nothing left to do.
FEN_FUNC(ModeSetupNoOp) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
