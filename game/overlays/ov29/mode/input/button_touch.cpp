// The grid mode's button and touch records: the hold counters of the button
// record, the per-frame touch update with its two gestures, the latch the
// action routines set, the reset and the three touch points.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// ModeInputState.
constexpr u32 kHoldValuePool = 0x022E0B58, kInputStatePool = 0x022E0B5C;
constexpr u32 kInputHoldB = 10, kInputHoldR = 12;

// ModeTouchState: each routine has a pool word of its own that holds its
// address; these are the ones known, all naming the same record.
constexpr u32 kTouchStatePool = 0x022E0C60, kTouchPointAPool = 0x022E0C7C, kTouchPointBPool = 0x022E0C98,
              kTouchPointCPool = 0x022E0CB4;
constexpr u32 kTouchFlags = 0, kTouchGestures = 36, kTouchGestureFlag = 38, kTouchHeldFrames = 40, kTouchLatch = 44;
constexpr u32 kFlagHeld = 0x40, kFlagTap = 0x80, kFlagNoGesture = 0x1000;
constexpr u32 kLongHoldFrames = 4;

// Copies touch point words +a, +a + 4 of the record behind `pool` to r0.
inline void CopyTouchPoint(u32* r, u32 pool, u32 a) {
    r[1] = fen::Ld32(r, pool);
    r[2] = fen::Ld32(r, r[1] + a);
    r[1] = fen::Ld32(r, r[1] + a + 4);
    fen::St32(r, r[0], r[2]);
    fen::St32(r, r[0] + 4, r[1]);
}
} // namespace

// Both hold counters of the button record to the value of the pool.
FEN_FUNC(HoldCountersSet) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kHoldValuePool);
    r[0] = fen::Ld32(r, kInputStatePool);
    fen::St16(r, r[0] + kInputHoldB, r[1]);
    fen::St16(r, r[0] + kInputHoldR, r[1]);
    FEN_RETURN_LR();
}

// Takes this frame's touch snapshot and derives the gestures: a tap from
// flag bit 7, a long hold once bit 6 has stayed set past four frames.
FEN_FUNC(ModeTouchUpdate) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalFlagAtLeast2);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, kTouchStatePool);
    if (r[0] == 0) {
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(TouchSnapshotClear);
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    FEN_CALL(TouchSnapshotGet);
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[4] + kTouchLatch) != 0 && (fen::Ld16(r, r[4] + kTouchFlags) & kFlagHeld) == 0) {
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kTouchLatch, 0);
    }
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kTouchGestures, 0);
    r[1] = fen::Ld16(r, r[4] + kTouchFlags);
    if (r[1] & kFlagTap) {
        FEN_CYCLES(6);
        fen::St16(r, r[4] + kTouchGestures, fen::Ld16(r, r[4] + kTouchGestures) | kFlagTap);
        fen::St32(r, r[4] + kTouchHeldFrames, 0);
        if ((r[1] & kFlagNoGesture) == 0) fen::St8(r, r[4] + kTouchGestureFlag, 1);
    } else if (r[1] & kFlagHeld) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kTouchHeldFrames);
        if (r[0] < kLongHoldFrames) {
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kTouchHeldFrames, r[0] + 1);
        } else {
            FEN_CYCLES(5);
            fen::St16(r, r[4] + kTouchGestures, fen::Ld16(r, r[4] + kTouchGestures) | kFlagHeld);
            if ((r[1] & kFlagNoGesture) == 0) fen::St8(r, r[4] + kTouchGestureFlag, 1);
        }
    } else {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kTouchGestureFlag, 0);
        fen::St32(r, r[4] + kTouchHeldFrames, 0);
    }
    FEN_POP_RETURN(kR4);
}

// The touch latch = the low byte of r0.
FEN_FUNC(TouchLatchSet) {
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kTouchStatePool) + kTouchLatch, r[0]);
    FEN_RETURN_LR();
}

// The touch latch.
FEN_FUNC(TouchLatchGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kTouchStatePool) + kTouchLatch);
    FEN_RETURN_LR();
}

// Resets the input module's touch tracking and clears the snapshot.
FEN_FUNC(ModeTouchReset) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(TouchHistoryReset);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kTouchStatePool);
    FEN_CALL(TouchSnapshotClear);
    FEN_POP_RETURN(kR4);
}

// The snapshot's first point to the pair at r0.
FEN_FUNC(TouchPointGetA) {
    FEN_CYCLES(8);
    CopyTouchPoint(r, kTouchPointAPool, 4);
    FEN_RETURN_LR();
}

// The second point.
FEN_FUNC(TouchPointGetB) {
    FEN_CYCLES(8);
    CopyTouchPoint(r, kTouchPointBPool, 12);
    FEN_RETURN_LR();
}

// The third point.
FEN_FUNC(TouchPointGetC) {
    FEN_CYCLES(8);
    CopyTouchPoint(r, kTouchPointCPool, 20);
    FEN_RETURN_LR();
}
