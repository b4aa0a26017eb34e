// The grid mode's frame boundaries: the plain step and the redraw step that
// every wait of the mode's sequence goes through, the wait on the mask word's
// bits 4 to 7, and the frame record's mode word.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The wait-count flag (u8 +6) and the wait counter (u32 +16), each step
// through pool words of its own.
constexpr u32 kPlainFlagPool = 0x022EA368, kPlainCounterPool = 0x022EA36C;
constexpr u32 kRedrawFlagPool = 0x022EA31C, kRedrawCounterPool = 0x022EA320;
constexpr u32 kWaitCountFlag = 6, kWaitCounter = 16;
// ModeWaitMaskClear: the step-choice flag (u8 +3) and the mask halfword.
constexpr u32 kStepChoicePool = 0x022EA3F4, kWaitMaskPool = 0x022EA3F0;
constexpr u32 kStepChoice = 3, kWaitMaskBits = 0xF0;
constexpr u32 kModeRecordPool = 0x022EA414;

// Raises or lowers the wait counter while the wait-count flag is set; the
// flag is read anew on each side of the frame.
inline void CountWaiting(u32* r, u32 flagPool, u32 counterPool, u32 delta) {
    r[1] = fen::Ld32(r, flagPool);
    if (fen::Ld8(r, r[1] + kWaitCountFlag) == 0) return;
    r[1] = fen::Ld32(r, counterPool);
    fen::St32(r, r[1] + kWaitCounter, fen::Ld32(r, r[1] + kWaitCounter) + delta);
}
} // namespace

// A frame in which the grid was redrawn: afterwards the redraw byte is
// cleared and the grid's byte map may be emptied.
FEN_FUNC(ModeFrameStepRedraw) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (ModeState(r) == 0) {
        FEN_CALL_NTH(CoTaskYield, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(7);
    CountWaiting(r, kRedrawFlagPool, kRedrawCounterPool, 1);
    FEN_CALL_NTH(CoTaskYield, 2);
    FEN_CYCLES(4);
    r[0] = ModeState(r);
    r[1] = 0;
    fen::St8(r, r[0] + kMsRedrawFrame, r[1]);
    FEN_CALL(OverviewFlagsClear);
    FEN_CYCLES(7);
    CountWaiting(r, kRedrawFlagPool, kRedrawCounterPool, ~0u);
    FEN_POP_RETURN(kR4);
}

// A plain frame.
FEN_FUNC(ModeFrameStepPlain) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    CountWaiting(r, kPlainFlagPool, kPlainCounterPool, 1);
    FEN_CALL(CoTaskYield);
    FEN_CYCLES(7);
    CountWaiting(r, kPlainFlagPool, kPlainCounterPool, ~0u);
    FEN_POP_RETURN(kR4);
}

// Frame steps, at least one, until bits 4 to 7 of the mask word are clear;
// each step chosen by the step-choice flag as it stands then.
FEN_FUNC(ModeWaitMaskClear) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    do {
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, kStepChoicePool);
        r[0] = r[4];
        if (fen::Ld8(r, r[1] + kStepChoice) == 0)
            FEN_CALL(ModeFrameStepPlain);
        else
            FEN_CALL(ModeFrameStepRedraw);
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, fen::Ld32(r, kWaitMaskPool));
    } while ((r[0] & kWaitMaskBits) != 0);
    FEN_POP_RETURN(kR4);
}

// Word +4 of the frame record: the mode value the grid drawing compares.
FEN_FUNC(ModeRecordWord4Get) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kModeRecordPool) + 4);
    FEN_RETURN_LR();
}
