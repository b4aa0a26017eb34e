// Small services of the grid mode's entry region: the threshold test of the
// display indices and the two fade sequences of the top screen's layers.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kFadeStep = 0x4000; // a quarter of the full level per frame
constexpr u32 kFadeModeIn = 1, kFadeModeOut = 2;
constexpr u32 kTableValueIn = 32, kTableValueOut = 1; // the fade table's display value before and after
constexpr u32 kTopRow = 0;
} // namespace

// Whether r0 (signed) is 16 or more.
FEN_FUNC(AtLeast16) {
    FEN_CYCLES(4);
    fen::Subs(r, r[0], 16);
    r[0] = fen::GE(r) ? 1 : 0;
    FEN_RETURN_LR();
}

// Shows layers 2 and 3 of the top screen alone and fades slot 0 in.
FEN_FUNC(FadeInLayers23) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    r[0] = kTableValueIn;
    FEN_CALL(SetFadeTableValue);
    FEN_CYCLES(2);
    r[0] = 0, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridClear5, 1);
    FEN_CYCLES(2);
    r[0] = 1, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridClear5, 2);
    FEN_CYCLES(2);
    r[0] = 2, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridSet5, 1);
    FEN_CYCLES(2);
    r[0] = 3, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridSet5, 2);
    FEN_CYCLES(2);
    r[0] = 4, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridClear5, 3);
    FEN_CYCLES(3);
    r[0] = kFadeModeIn, r[1] = kFadeStep, r[2] = 0;
    FEN_CALL(SetSlotAnimMode);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(WaitSlotAnim);
    FEN_POP_RETURN(kR3);
}

// Fades slot 0 out, then turns every layer of the top screen off.
FEN_FUNC(FadeOutAndHideLayers) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = kFadeModeOut, r[1] = kFadeStep, r[2] = 0;
    FEN_CALL(SetSlotAnimMode);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(WaitSlotAnim);
    FEN_CYCLES(1);
    r[0] = kTableValueOut;
    FEN_CALL(SetFadeTableValue);
    FEN_CYCLES(2);
    r[0] = 0, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridClear5, 1);
    FEN_CYCLES(2);
    r[0] = 1, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridClear5, 2);
    FEN_CYCLES(2);
    r[0] = 2, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridClear5, 3);
    FEN_CYCLES(2);
    r[0] = 3, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridClear5, 4);
    FEN_CYCLES(2);
    r[0] = 4, r[1] = kTopRow;
    FEN_CALL_NTH(DispGridClear5, 5);
    FEN_POP_RETURN(kR3);
}
