// Touch gestures: one touch-panel sample per tick, a short history that
// bridges dropouts, and the tap / double-tap / hold classifier; snapshots for
// game code.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
using fen::s32;

// TouchState
constexpr u32 kPointX = 0, kPointY = 4, kPointTouched = 8, kGesture = 12, kFlags = 14, kTouchCount = 16,
              kReleaseCount = 20, kCurrentX = 24, kCurrentY = 28, kLastX = 32, kLastY = 36, kAnchorX = 40,
              kAnchorY = 44, kSecondX = 48, kSecondY = 52, kHistory = 56;
constexpr u32 kEntrySize = 12, kEntryTouched = 8;
// TpSample on the stack
constexpr u32 kSampleX = 0, kSampleY = 2, kSampleTouch = 4, kSampleValidity = 6;
constexpr u32 kHoldSteps = 12, kLongHoldSteps = 60, kNear = 8;
constexpr u32 kMutexCeiling = 32;

// The gesture state, relative to its own field (+12).
constexpr u32 kGState = 0, kGFlags = 2, kGTouchCount = 4, kGReleaseCount = 8;

inline bool Near(u32 ax, u32 ay, u32 bx, u32 by) {
    s32 dx = static_cast<s32>(ax - bx), dy = static_cast<s32>(ay - by);
    // The absolute value wraps for INT_MIN as RSBMI does; the compare is signed.
    u32 adx = dx < 0 ? 0u - static_cast<u32>(dx) : static_cast<u32>(dx);
    u32 ady = dy < 0 ? 0u - static_cast<u32>(dy) : static_cast<u32>(dy);
    return static_cast<s32>(adx) < static_cast<s32>(kNear) && static_cast<s32>(ady) < static_cast<s32>(kNear);
}
inline void CopyEntry(u32* r, u32 to, u32 from) {
    fen::St32(r, to + 0, fen::Ld32(r, from + 0));
    fen::St32(r, to + 4, fen::Ld32(r, from + 4));
    fen::St32(r, to + 8, fen::Ld32(r, from + 8));
}
} // namespace

// Touch start-up: panel calibration, the touch mutex, a clean state and a
// first sample.
FEN_FUNC(TouchInit) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 14);
    r[fen::SP] -= 12;
    FEN_CALL(TpInit);
    r[0] = r[fen::SP];
    FEN_CALL(TpCalibrationLoad);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(2);
        r[0] = r[fen::SP];
        FEN_CALL(TpCalibrationSet);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0200655C);
    FEN_CALL(PrioMutexInit);
    fen::St32(r, fen::Ld32(r, 0x0200655C) + kMutexCeiling, 8);
    FEN_CALL(TouchHistoryReset);
    r[0] = fen::Ld32(r, 0x02006560);
    FEN_CALL(TouchGestureReset);
    r[0] = fen::Ld32(r, 0x0200655C);
    FEN_CALL(PrioMutexUnlock);
    FEN_CALL(TouchSampleStep);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// No point and no history.
FEN_FUNC(TouchHistoryReset) {
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, 0x020065A4);
    r[1] = 0xFFFFFFFF;
    r[2] = 0;
    fen::St32(r, r[0] + kPointX, r[1]);
    fen::St32(r, r[0] + kPointY, r[1]);
    fen::St8(r, r[0] + kPointTouched, r[2]);
    r[0] = fen::Ld32(r, 0x020065A8);
    for (r[3] = 0; r[3] < 4; r[3]++) {
        FEN_CYCLES(4);
        fen::St32(r, r[0] + 0, r[1]);
        fen::St32(r, r[0] + 4, r[1]);
        fen::St8(r, r[0] + kEntryTouched, r[2]);
        r[0] += kEntrySize;
    }
    FEN_RETURN_LR();
}

// One touch sample and one gesture step; a failed panel request skips it.
FEN_FUNC(TouchSampleStep) {
    FEN_CYCLES(4);
    fen::Push(r, 0x3F0u | 1u << 14);
    r[fen::SP] -= 8;
    FEN_CALL(TpSampleRequestAsync);
    r[0] = r[fen::SP];
    FEN_CALL(TpSampleWaitResult);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(2);
        r[fen::SP] += 8;
        FEN_POP_RETURN(0x3F0u);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x02006B3C);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(30);
    r[4] = fen::Ld32(r, 0x02006B44);
    r[5] = fen::Ld32(r, 0x02006B48); // history entry 0
    r[6] = fen::Ld32(r, 0x02006B4C); // entry 1
    r[7] = fen::Ld32(r, 0x02006B40); // entry 2
    CopyEntry(r, r[7] + kEntrySize, r[7]);
    CopyEntry(r, r[7], r[6]);
    CopyEntry(r, r[6], r[5]);
    r[0] = fen::Ld16(r, r[fen::SP] + kSampleValidity);
    fen::St32(r, r[5] + 0, (r[0] & 1) ? 0xFFFFFFFFu : fen::Ld16(r, r[fen::SP] + kSampleX));
    fen::St32(r, r[5] + 4, (r[0] & 2) ? 0xFFFFFFFFu : fen::Ld16(r, r[fen::SP] + kSampleY));
    fen::St8(r, r[5] + kEntryTouched, fen::Ld16(r, r[fen::SP] + kSampleTouch) == 1 ? 1 : 0);

    // The filtered point bridges a dropout from the newest touched entries.
    r[8] = fen::Ld32(r, 0x02006B50);
    if (fen::Ld8(r, r[5] + kEntryTouched) == 0 && fen::Ld8(r, r[6] + kEntryTouched) == 0) {
        FEN_CYCLES(4);
        r[1] = 0xFFFFFFFF, r[2] = 0xFFFFFFFF, r[3] = 0;
    } else {
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, r[5] + 0), r[2] = fen::Ld32(r, r[5] + 4), r[3] = fen::Ld8(r, r[5] + kEntryTouched);
        for (r[9] = r[6]; r[9] <= r[7] + kEntrySize; r[9] += kEntrySize) {
            FEN_CYCLES(8);
            if (fen::Ld8(r, r[9] + kEntryTouched) == 0) continue;
            bool filled = false;
            if (static_cast<s32>(r[1]) < 0) r[1] = fen::Ld32(r, r[9] + 0), filled = true;
            if (static_cast<s32>(r[2]) < 0) r[2] = fen::Ld32(r, r[9] + 4), filled = true;
            if (!filled) break;
        }
        FEN_CYCLES(4);
        if (static_cast<s32>(r[1]) < 0 || static_cast<s32>(r[2]) < 0) r[1] = 0xFFFFFFFF, r[2] = 0xFFFFFFFF, r[3] = 0;
    }
    fen::St32(r, r[8] + kPointX, r[1]);
    fen::St32(r, r[8] + kPointY, r[2]);
    fen::St8(r, r[8] + kPointTouched, r[3]);
    fen::St32(r, r[4] + kCurrentX, r[1]);
    fen::St32(r, r[4] + kCurrentY, r[2]);

    FEN_CYCLES(8);
    r[0] = fen::Ld16(r, r[4] + kFlags);
    if (r[3] != 0) {
        fen::St32(r, r[4] + kLastX, r[1]);
        fen::St32(r, r[4] + kLastY, r[2]);
        r[0] = (r[0] & 1) ? 0x0001u : 0x0003u;
    } else {
        r[0] = (r[0] & 1) ? 0x0004u : 0x0000u;
    }
    fen::St16(r, r[4] + kFlags, r[0]);

    // The gesture step.
    FEN_CYCLES(10);
    const bool touched = (r[0] & 1) != 0;
    r[5] = fen::Ld16(r, r[4] + kGesture);
    r[6] = fen::Ld32(r, r[4] + kTouchCount);
    r[7] = fen::Ld32(r, r[4] + kReleaseCount);
    r[9] = r[0]; // flags
    auto setState = [&](u32 s) { r[5] = s; };
    switch (r[5]) {
    case 0:
        if (!touched) {
            r[6] = 0, r[7] += 1;
        } else {
            r[6] = 1, r[7] = 0;
            fen::St32(r, r[4] + kAnchorX, r[1]), fen::St32(r, r[4] + kAnchorY, r[2]);
            r[9] |= 0x0040;
            setState(1);
        }
        break;
    case 1:
        if (!touched) {
            r[6] = 0, r[7] = 1, r[9] |= 0x0008;
            setState(2);
        } else {
            r[6] += 1, r[7] = 0, r[9] |= 0x0040;
            if (static_cast<s32>(r[6]) > static_cast<s32>(kHoldSteps)) {
                if (Near(r[1], r[2], fen::Ld32(r, r[4] + kAnchorX), fen::Ld32(r, r[4] + kAnchorY))) r[9] |= 0x0400;
                r[9] |= 0x2000;
                setState(4);
            }
        }
        break;
    case 2:
        if (!touched) {
            r[6] = 0, r[7] += 1;
            if (static_cast<s32>(r[7]) > static_cast<s32>(kHoldSteps)) {
                r[9] |= 0x0010;
                setState(0);
            }
        } else {
            r[6] = 1, r[7] = 0;
            if (Near(r[1], r[2], fen::Ld32(r, r[4] + kAnchorX), fen::Ld32(r, r[4] + kAnchorY))) {
                fen::St32(r, r[4] + kSecondX, r[1]), fen::St32(r, r[4] + kSecondY, r[2]);
                r[9] |= 0x0080;
                setState(3);
            } else {
                fen::St32(r, r[4] + kAnchorX, r[1]), fen::St32(r, r[4] + kAnchorY, r[2]);
                r[9] |= 0x0040;
                setState(1);
            }
        }
        break;
    case 3:
        if (!touched) {
            r[6] = 0, r[7] = 1;
            if (Near(fen::Ld32(r, r[4] + kLastX), fen::Ld32(r, r[4] + kLastY), fen::Ld32(r, r[4] + kAnchorX),
                     fen::Ld32(r, r[4] + kAnchorY)))
                r[9] |= 0x0020;
            setState(0);
        } else {
            r[6] += 1, r[7] = 0, r[9] |= 0x0080;
            if (static_cast<s32>(r[6]) > static_cast<s32>(kHoldSteps)) {
                if (Near(r[1], r[2], fen::Ld32(r, r[4] + kSecondX), fen::Ld32(r, r[4] + kSecondY))) r[9] |= 0x0800;
                r[9] |= 0x4000;
                setState(5);
            }
        }
        break;
    case 4:
    case 5:
        if (!touched) {
            r[6] = 0, r[7] = 1;
            setState(0);
        } else {
            r[6] += 1, r[7] = 0;
            r[9] |= r[5] == 4 ? 0x0140u : 0x0280u;
            if (r[6] == kLongHoldSteps)
                r[9] |= 0x9000;
            else if (static_cast<s32>(r[6]) > static_cast<s32>(kLongHoldSteps))
                r[9] |= 0x1000;
        }
        break;
    case 6:
        if (!touched) {
            r[6] = 0, r[7] = 1;
            setState(0);
        } else {
            r[6] += 1, r[7] = 0;
        }
        break;
    default: break;
    }
    FEN_CYCLES(8);
    fen::St16(r, r[4] + kGesture, r[5]);
    fen::St16(r, r[4] + kFlags, r[9]);
    fen::St32(r, r[4] + kTouchCount, r[6]);
    fen::St32(r, r[4] + kReleaseCount, r[7]);
    r[0] = fen::Ld32(r, 0x02006B3C);
    FEN_CALL(PrioMutexUnlock);
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x3F0u);
}

// A clean gesture state that ignores a touch in progress until it ends.
FEN_FUNC(TouchGestureReset) {
    FEN_CYCLES(6);
    fen::St16(r, r[0] + kGState, 6);
    r[1] = 0;
    fen::St16(r, r[0] + kGFlags, r[1]);
    fen::St32(r, r[0] + kGTouchCount, r[1]);
    fen::St32(r, r[0] + kGReleaseCount, r[1]);
    FEN_RETURN_LR();
}

// TouchGestureReset under the touch mutex.
FEN_FUNC(TouchReset) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 14);
    r[0] = fen::Ld32(r, 0x02006B90);
    FEN_CALL(PrioMutexLock);
    r[0] = fen::Ld32(r, 0x02006B94);
    FEN_CALL(TouchGestureReset);
    r[0] = fen::Ld32(r, 0x02006B90);
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(0);
}

// A touch in progress goes on as a long hold past its 60-step mark.
FEN_FUNC(TouchResetKeepHold) {
    FEN_CYCLES(4);
    fen::Push(r, 0x10u | 1u << 14);
    r[0] = fen::Ld32(r, 0x02006BEC);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, 0x02006BF0);
    if (fen::Ld8(r, r[4] + kPointTouched) != 0) {
        FEN_CYCLES(8);
        fen::St16(r, r[4] + kGesture, 4);
        fen::St16(r, r[4] + kFlags, fen::Ld32(r, 0x02006BF4));
        fen::St32(r, r[4] + kTouchCount, kLongHoldSteps + 1);
        fen::St32(r, r[4] + kReleaseCount, 0);
    } else {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, 0x02006BF8);
        FEN_CALL(TouchGestureReset);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, 0x02006BEC);
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(0x10u);
}

// An empty snapshot: no flags, no current or last point.
FEN_FUNC(TouchSnapshotClear) {
    FEN_CYCLES(7);
    r[1] = 0;
    fen::St16(r, r[0] + 0, r[1]);
    r[1] = 0xFFFFFFFF;
    fen::St32(r, r[0] + 4, r[1]);
    fen::St32(r, r[0] + 8, r[1]);
    fen::St32(r, r[0] + 12, r[1]);
    fen::St32(r, r[0] + 16, r[1]);
    FEN_RETURN_LR();
}

// A consistent copy of the flags and the four points.
FEN_FUNC(TouchSnapshotGet) {
    FEN_CYCLES(4);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    r[0] = fen::Ld32(r, 0x02006C84);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(22);
    r[1] = fen::Ld32(r, 0x02006C88);
    fen::St16(r, r[4] + 0, fen::Ld16(r, r[1] + kFlags));
    for (r[2] = 0; r[2] < 32; r[2] += 4) fen::St32(r, r[4] + 4 + r[2], fen::Ld32(r, r[1] + kCurrentX + r[2]));
    r[0] = fen::Ld32(r, 0x02006C84);
    FEN_CALL(PrioMutexUnlock);
    FEN_POP_RETURN(0x10u);
}

namespace {
inline bool InRect(u32* r, u32 rect, u32 x, u32 y) {
    auto in = [](u32 v, u32 lo, u32 hi) {
        return static_cast<s32>(lo) <= static_cast<s32>(v) && static_cast<s32>(v) <= static_cast<s32>(hi);
    };
    return in(y, fen::Ld32(r, rect + 0), fen::Ld32(r, rect + 4)) &&
           in(x, fen::Ld32(r, rect + 8), fen::Ld32(r, rect + 12));
}
} // namespace

// Whether a selected touch event happened, inside the rectangle if one is given.
FEN_FUNC(TouchInRect) {
    FEN_CYCLES(8);
    r[3] = fen::Ld16(r, r[0]) & r[1];
    if ((r[3] & fen::Ld32(r, 0x02006D44)) != 0) {
        FEN_CYCLES(6);
        if (r[2] == 0 || InRect(r, r[2], fen::Ld32(r, r[0] + 20), fen::Ld32(r, r[0] + 24))) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(4);
    if ((r[3] & fen::Ld32(r, 0x02006D48)) != 0) {
        FEN_CYCLES(6);
        if (r[2] == 0 || InRect(r, r[2], fen::Ld32(r, r[0] + 12), fen::Ld32(r, r[0] + 16))) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}
