// The touch tests the scroll bar asks of the input record: a repeating touch
// inside a rectangle, and the touch point (or the last one).
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The input lock halfword and the input holder, as the touch-began test's words name them (these
// two routines' own words no description gives; they read the same two globals).
constexpr u32 kLockPool = 0x0234ED84, kHolderPool = 0x0234ED88;
constexpr u32 kTouchHeld = 1, kTouchRepeat = 4;
constexpr u32 kInputPrevX = 44, kInputPrevY = 46;
} // namespace

// 1 when the touch repeats (its first frame, then at 40 frames and every 7)
// inside the rectangle, bounds included; 0 while input is locked.
FEN_FUNC(Ov2TouchRepeatInRect) {
    FEN_CYCLES(20);
    if ((fen::Ld16(r, fen::Ld32(r, kLockPool)) & kInputLocked) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[1] = fen::Ld32(r, fen::Ld32(r, kHolderPool) + kHolderRecord);
    r[2] = fen::Ld16(r, r[1] + kInputTouchX);
    r[3] = fen::Ld16(r, r[1] + kInputTouchY);
    r[0] = (fen::Ld8(r, r[1] + kInputTouchFlags) & kTouchRepeat) != 0 && fen::Ld16(r, r[0] + kRectLeft) <= r[2] &&
                   r[2] <= fen::Ld16(r, r[0] + kRectRight) && fen::Ld16(r, r[0] + kRectTop) <= r[3] &&
                   r[3] <= fen::Ld16(r, r[0] + kRectBottom)
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// The touch point while the pen is down (1), else the last point (0); with
// input locked, 0 and nothing written.
FEN_FUNC(Ov2TouchPointGet) {
    FEN_CYCLES(12);
    if ((fen::Ld16(r, fen::Ld32(r, kLockPool)) & kInputLocked) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[1] = fen::Ld32(r, fen::Ld32(r, kHolderPool) + kHolderRecord);
    const bool held = (fen::Ld8(r, r[1] + kInputTouchFlags) & kTouchHeld) != 0;
    fen::St16(r, r[0] + 0, fen::Ld16(r, r[1] + (held ? kInputTouchX : kInputPrevX)));
    fen::St16(r, r[0] + 2, fen::Ld16(r, r[1] + (held ? kInputTouchY : kInputPrevY)));
    r[0] = held ? 1 : 0;
    FEN_RETURN_LR();
}
