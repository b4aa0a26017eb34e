// Bringing the grid back on screen after a leader's departure or a change of
// the party: the fixed redraw series and the party re-setup around it.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kFadeModeIn = 2, kFadeStep = 0x1000;
constexpr u32 kRedrawWaitFrames = 2, kRedrawWaitTag = 79;
} // namespace

// The grid's layers, a fade on both screens run to its end, the mode's
// display blocks and two frames, then the view and the redraw marks.
FEN_FUNC(ModeRedrawSequence) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = 0;
    FEN_CALL_NTH(GridDrawFlagsSet, 1);
    FEN_CALL(DispLayerOrderPlain);
    FEN_CYCLES(4);
    r[0] = kFadeModeIn;
    r[1] = kFadeStep;
    r[2] = 0;
    FEN_CALL_NTH(SetSlotAnimMode, 1);
    FEN_CYCLES(4);
    r[0] = kFadeModeIn;
    r[1] = kFadeStep;
    r[2] = 1;
    FEN_CALL_NTH(SetSlotAnimMode, 2);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(WaitSlotAnim);
    FEN_CALL(DispLayerOrderSwapped);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL_NTH(GridDrawFlagsSet, 2);
    FEN_CALL(ClearPaletteBuffer0);
    FEN_CALL(DisplayCellsInit);
    FEN_CALL(ModeControlForceReset);
    FEN_CYCLES(2);
    r[0] = kRedrawWaitFrames;
    r[1] = kRedrawWaitTag;
    FEN_CALL(ModeWaitFrames);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL(SetViewByte30);
    FEN_CYCLES(6);
    r[0] = ModeState(r);
    r[1] = 1;
    fen::St8(r, r[0] + kMsTurnsOver, r[1]);
    FEN_POP_RETURN(kR4);
}

// Waits for the effects, empties the message rows and redraws the grid with
// the per-frame grid update left off.
FEN_FUNC(PartyResetupSequence) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = 0;
    FEN_CALL(WaitEffectsDone);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(ResetMessageRows);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(ModeControlByte1Set);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(OverviewLayerASwitch);
    FEN_CYCLES(6);
    r[0] = ModeState(r);
    r[1] = 1;
    fen::St8(r, r[0] + kMsTurnsOver, r[1]);
    FEN_CALL(ModeRedrawSequence);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(ModeRedrawFlagSet);
    FEN_POP_RETURN(kR4);
}
