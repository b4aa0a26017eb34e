// The object record's animation: each tick shows the record, then counts
// down the current frame (after any random delay) and applies the next frame
// entry; at the end marker the sequence loops back to its loop frame, with an
// optional random pause, or finishes holding its last frame.
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
using fen::s32;

// A counter less the step, stored as 0 when it would go negative.
inline u32 CountDown(u32* r, u32 value, u32 step) {
    const u32 left = fen::LdS16(r, value) - fen::LdS16(r, step);
    return static_cast<s32>(left) < 0 ? 0 : left;
}
} // namespace

// One animation step: time, delays and the next frame.
FEN_FUNC(ObjRecSubUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ObjRecIsRunning);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    if (static_cast<s32>(fen::LdS16(r, r[4] + kObjImage)) >= 0) {
        FEN_CYCLES(10);
        r[0] = fen::Ld16(r, r[4] + kObjState);
        if (r[0] & kStatePaused) FEN_POP_RETURN(kR4);
        r[1] = fen::LdS16(r, r[4] + kObjStep);
        fen::St16(r, r[4] + kObjElapsed, fen::Ld16(r, r[4] + kObjElapsed) + r[1]);
        if (fen::Ld16(r, r[4] + kObjDelay) != 0) {
            FEN_CYCLES(6);
            fen::St16(r, r[4] + kObjDelay, CountDown(r, r[4] + kObjDelay, r[4] + kObjStep));
            FEN_POP_RETURN(kR4);
        }
        if (fen::Ld16(r, r[4] + kObjFrameTime) != 0) {
            FEN_CYCLES(6);
            r[0] = CountDown(r, r[4] + kObjFrameTime, r[4] + kObjStep);
            fen::St16(r, r[4] + kObjFrameTime, r[0]);
            if (static_cast<s32>(fen::LdS16(r, r[4] + kObjFrameTime)) > 0) FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[4] + kObjNextFrame);
    if (fen::Ld8(r, r[1] + kFrameDuration) == 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[4] + kObjState);
        if ((r[0] & kStateLoop) == 0) {
            fen::St16(r, r[4] + kObjState, r[0] | kStateFinished);
            FEN_POP_RETURN(kR4);
        }
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, r[4] + kObjFirstFrame) + fen::Ld16(r, r[4] + kObjLoopFrame) * kFrameSize;
        fen::St32(r, r[4] + kObjNextFrame, r[1]);
        if (fen::Ld16(r, r[4] + kObjDelayMask) != 0) {
            FEN_CALL(Rand16Next);
            FEN_CYCLES(4);
            fen::St16(r, r[4] + kObjDelay, fen::Ld16(r, r[4] + kObjDelayMask) & r[0]);
            r[1] = fen::Ld32(r, r[4] + kObjNextFrame);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(ObjRecApplyFrame);
    FEN_POP_RETURN(kR4);
}

// Copies a frame entry into the record and moves on to the entry after it.
FEN_FUNC(ObjRecApplyFrame) {
    FEN_CYCLES(24);
    fen::St16(r, r[0] + kObjState, fen::Ld16(r, r[0] + kObjState) | kStateFrameChanged);
    fen::St16(r, r[0] + kObjFrameTime, fen::Ld8(r, r[1] + kFrameDuration));
    fen::St16(r, r[0] + kObjImage, fen::Ld16(r, r[1] + kFrameImage));
    fen::St16(r, r[0] + kObjOffsetX, fen::Ld16(r, r[1] + kFrameX));
    fen::St16(r, r[0] + kObjOffsetY, fen::Ld16(r, r[1] + kFrameY));
    fen::St16(r, r[0] + kObjValue36, fen::Ld16(r, r[1] + kFrameValue8));
    fen::St16(r, r[0] + kObjValue38, fen::Ld16(r, r[1] + kFrameValue10));
    r[2] = fen::Ld8(r, r[1] + kFrameFlags);
    fen::St32(r, r[0] + kObjFlags, r[2]);
    fen::St32(r, r[0] + kObjFlagsSeen, fen::Ld32(r, r[0] + kObjFlagsSeen) | r[2]);
    fen::St32(r, r[0] + kObjNextFrame, fen::Ld32(r, r[0] + kObjNextFrame) + kFrameSize);
    FEN_RETURN_LR();
}

// The per-frame tick: the display update, then the animation step unless held.
FEN_FUNC(ObjRecTick) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ObjRecUpdate);
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[4] + kObjDisplay) & kDisplayNoStep) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(ObjRecSubUpdate);
    FEN_POP_RETURN(kR4);
}
