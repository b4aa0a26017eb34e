// The player-activity test of the session and transfer steps: any held
// button on input channel 0, or a touch while touch input is on, restarts
// the countdown of the session record.
#pragma once

#include "game/overlays/ov01/layout.h"

namespace ov01 {

// Guest frame of the routines that test activity: a 36-byte touch snapshot,
// then the held-buttons halfword.
constexpr u32 kActivitySnapshot = 0, kActivityKeys = 36, kActivityFrameBytes = 40;
constexpr u32 kTouchEventMask = 1;

// r4 = the session record; resets its countdown to the word at `countPool`
// when the player is active. Uses the frame at SP. Each routine instantiates
// it with a tag of its own, so that its call sites stay its own.
template <int Routine>
inline fen::Flow ActivityResetsCountdown(fen::Frame& f, u32* r, u32 countPool) {
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[fen::SP] + kActivityKeys;
    FEN_CALL(InputGetHeld);
    FEN_CYCLES(3);
    r[5] = fen::Ld16(r, r[fen::SP] + kActivityKeys);
    FEN_CALL(GlobalFlagIsSet);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kActivitySnapshot;
        FEN_CALL(TouchSnapshotGet);
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kActivitySnapshot;
        r[1] = kTouchEventMask;
        r[2] = 0;
        FEN_CALL(TouchInRect);
    } else {
        r[0] = 0;
    }
    FEN_CYCLES(3);
    if (r[5] != 0 || r[0] != 0) fen::St32(r, r[4] + kSwCountdown, fen::Ld32(r, countPool));
    return fen::Flow::Next;
}

} // namespace ov01
