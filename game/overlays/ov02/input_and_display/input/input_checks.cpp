// The questions the screens ask of the frame's input record: all of these
// buttons pressed, repeating or released; the pen down, newly down or lifted
// inside a rectangle. Every check answers 0 while the input lock is set.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// Each check's words: the lock halfword, then the input holder.
template <u32 LockPool, u32 HolderPool, u32 Field>
FEN_INLINE void KeyCheck(u32* r) {
    r[1] = fen::Ld32(r, LockPool);
    if ((fen::Ld16(r, r[1]) & kInputLocked) != 0) {
        r[0] = 0;
        return;
    }
    r[1] = fen::Ld32(r, fen::Ld32(r, HolderPool) + kHolderRecord);
    r[1] = fen::Ld16(r, r[1] + Field);
    r[0] = (r[1] & r[0]) == r[0] ? 1 : 0;
}

template <u32 LockPool, u32 HolderPool, u32 FlagBit>
FEN_INLINE void TouchCheck(u32* r) {
    r[1] = fen::Ld32(r, LockPool);
    if ((fen::Ld16(r, r[1]) & kInputLocked) != 0) {
        r[0] = 0;
        return;
    }
    r[1] = fen::Ld32(r, fen::Ld32(r, HolderPool) + kHolderRecord);
    if ((fen::Ld8(r, r[1] + kInputTouchFlags) & (1u << FlagBit)) == 0) {
        r[0] = 0;
        return;
    }
    r[2] = fen::Ld16(r, r[1] + kInputTouchX);
    if (fen::Ld16(r, r[0] + kRectLeft) > r[2] || fen::Ld16(r, r[0] + kRectRight) < r[2]) {
        r[0] = 0;
        return;
    }
    r[2] = fen::Ld16(r, r[1] + kInputTouchY);
    if (fen::Ld16(r, r[0] + kRectTop) > r[2] || fen::Ld16(r, r[0] + kRectBottom) < r[2]) {
        r[0] = 0;
        return;
    }
    r[0] = 1;
}
} // namespace

FEN_FUNC(Ov2KeyPressed) {
    FEN_CYCLES(12);
    KeyCheck<0x0234EBF4, 0x0234EBF8, kInputPressed>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2KeyRepeat) {
    FEN_CYCLES(12);
    KeyCheck<0x0234EC34, 0x0234EC38, kInputRepeat>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2KeyReleased) {
    FEN_CYCLES(12);
    KeyCheck<0x0234EC74, 0x0234EC78, kInputReleased>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2TouchHeldIn) {
    FEN_CYCLES(20);
    TouchCheck<0x0234ECFC, 0x0234ED00, 0>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2TouchBeganIn) {
    FEN_CYCLES(20);
    TouchCheck<0x0234ED84, 0x0234ED88, 1>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2TouchEndedIn) {
    FEN_CYCLES(20);
    TouchCheck<0x0234EE94, 0x0234EE98, 3>(r);
    FEN_RETURN_LR();
}
