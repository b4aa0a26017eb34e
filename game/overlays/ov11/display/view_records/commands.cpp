// Commands and queries of the two view records: the reset, the setters of
// target, chase, glide and shake, the origin and mode queries, and the clamp
// of a view centre to the scene's scroll limits.
#include "game/overlays/ov11/display/view_records/view_layout.h"

using namespace ov11view;

namespace {
// Each routine's pool word naming the table of view records.
constexpr u32 kOpTablePool = 0x022EB07C, kOpInitialPool = 0x022EB080, kShakeTablePool = 0x022EB0BC,
              kSetModeTablePool = 0x022EB0E0, kSetTablePool = 0x022EB124, kFollowTablePool = 0x022EB14C,
              kChaseToTablePool = 0x022EB198, kChaseFollowTablePool = 0x022EB1C8, kGlideToTablePool = 0x022EB204,
              kGlideFollowTablePool = 0x022EB234, kGlideToFramesTablePool = 0x022EB270,
              kGlideFollowFramesTablePool = 0x022EB2A0, kModeIsZeroTablePool = 0x022EB2C8,
              kMovingTablePool = 0x022EB2F0, kPosTablePool = 0x022EB3EC;
// The initial-values record: target and scroll origin.
constexpr u32 kInitTargetX = 0x18, kInitTargetY = 0x1C, kInitOriginX = 0x20, kInitOriginY = 0x24;
constexpr u32 kNone = 0xFFFFFFFF;

u32 View(u32* r, u32 pool, u32 v) { return fen::Ld32(r, pool) + v * kViewSize; }
void CopyPair(u32* r, u32 dst, u32 src) {
    fen::St32(r, dst, fen::Ld32(r, src));
    fen::St32(r, dst + 4, fen::Ld32(r, src + 4));
}
} // namespace

// Resets a view: the initial target and origin, no motion, no shake, no followed slot.
FEN_FUNC(Ov11Record84Op) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = View(r, kOpTablePool, r[4]);
    r[6] = fen::Ld32(r, kOpInitialPool);
    fen::St32(r, r[5] + kVOriginX, fen::Ld32(r, r[6] + kInitOriginX));
    fen::St32(r, r[5] + kVOriginY, fen::Ld32(r, r[6] + kInitOriginY));
    fen::St8(r, r[5] + kVOriginValid, 0);
    fen::St32(r, r[fen::SP], fen::Ld32(r, r[6] + kInitTargetX));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[6] + kInitTargetY));
    r[0] = r[4];
    r[1] = 0;
    r[2] = r[fen::SP];
    FEN_CALL(Ov11Record84Set);
    FEN_CYCLES(16);
    fen::St32(r, r[5] + kVMotion, kSnap);
    fen::St32(r, r[5] + kVSpeed, 0);
    fen::St32(r, r[5] + kVFramesLeft, 0);
    fen::St32(r, r[5] + kVFramesDone, 0);
    fen::St32(r, r[5] + kVSlot, kNone);
    for (u32 field = kVShake; field <= kVShakeY; field += 4) fen::St32(r, r[5] + field, 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sets the shake; a new mode restarts the countdown and clears the offsets.
FEN_FUNC(Ov11Record84Shake) {
    FEN_CYCLES(8);
    r[12] = View(r, kShakeTablePool, r[0]);
    if (fen::Ld32(r, r[12] + kVShake) != r[1]) {
        FEN_CYCLES(5);
        fen::St32(r, r[12] + kVShake, r[1]);
        fen::St32(r, r[12] + kVShakeCount, 0);
        fen::St32(r, r[12] + kVShakeX, 0);
        fen::St32(r, r[12] + kVShakeY, 0);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[12] + kVShakeAmp, r[2]);
    fen::St32(r, r[12] + kVShakePeriod, r[3]);
    FEN_RETURN_LR();
}

// Sets the target mode and snaps.
FEN_FUNC(Ov11Record84SetMode) {
    FEN_CYCLES(6);
    r[2] = View(r, kSetModeTablePool, r[0]);
    fen::St32(r, r[2] + kVTargetMode, r[1]);
    fen::St32(r, r[2] + kVMotion, kSnap);
    FEN_RETURN_LR();
}

// Snaps to a fixed target.
FEN_FUNC(Ov11Record84Set) {
    FEN_CYCLES(10);
    r[3] = View(r, kSetTablePool, r[0]);
    fen::St32(r, r[3] + kVTargetMode, r[1]);
    fen::St32(r, r[3] + kVMotion, kSnap);
    CopyPair(r, r[3] + kVStartX, r[3] + kVCentreX);
    CopyPair(r, r[3] + kVTargetX, r[2]);
    FEN_RETURN_LR();
}

// Snaps to an actor's slot.
FEN_FUNC(Ov11Record84Follow) {
    FEN_CYCLES(7);
    r[3] = View(r, kFollowTablePool, r[0]);
    fen::St32(r, r[3] + kVTargetMode, r[1]);
    fen::St32(r, r[3] + kVMotion, kSnap);
    fen::St32(r, r[3] + kVSlot, r[2]);
    FEN_RETURN_LR();
}

// Chases a fixed target at a capped speed.
FEN_FUNC(Ov11Record84ChaseTo) {
    FEN_CYCLES(11);
    r[12] = View(r, kChaseToTablePool, r[0]);
    fen::St32(r, r[12] + kVTargetMode, r[1]);
    fen::St32(r, r[12] + kVMotion, kChase);
    fen::St32(r, r[12] + kVSpeed, r[3]);
    CopyPair(r, r[12] + kVStartX, r[12] + kVCentreX);
    CopyPair(r, r[12] + kVTargetX, r[2]);
    FEN_RETURN_LR();
}

// Chases an actor's slot at a capped speed.
FEN_FUNC(Ov11Record84ChaseFollow) {
    FEN_CYCLES(8);
    r[12] = View(r, kChaseFollowTablePool, r[0]);
    fen::St32(r, r[12] + kVTargetMode, r[1]);
    fen::St32(r, r[12] + kVMotion, kChase);
    fen::St32(r, r[12] + kVSpeed, r[3]);
    fen::St32(r, r[12] + kVSlot, r[2]);
    FEN_RETURN_LR();
}

// Glides to a fixed target, its length worked out from the speed.
FEN_FUNC(Ov11Record84GlideTo) {
    FEN_CYCLES(9);
    r[12] = View(r, kGlideToTablePool, r[0]);
    fen::St32(r, r[12] + kVTargetMode, r[1]);
    fen::St32(r, r[12] + kVMotion, kGlideBySpeed);
    fen::St32(r, r[12] + kVSpeed, r[3]);
    CopyPair(r, r[12] + kVTargetX, r[2]);
    FEN_RETURN_LR();
}

// Glides to an actor's slot, its length worked out from the speed.
FEN_FUNC(Ov11Record84GlideFollow) {
    FEN_CYCLES(8);
    r[12] = View(r, kGlideFollowTablePool, r[0]);
    fen::St32(r, r[12] + kVTargetMode, r[1]);
    fen::St32(r, r[12] + kVMotion, kGlideBySpeed);
    fen::St32(r, r[12] + kVSpeed, r[3]);
    fen::St32(r, r[12] + kVSlot, r[2]);
    FEN_RETURN_LR();
}

// Glides to a fixed target over a number of frames.
FEN_FUNC(Ov11Record84GlideToFrames) {
    FEN_CYCLES(9);
    r[12] = View(r, kGlideToFramesTablePool, r[0]);
    fen::St32(r, r[12] + kVTargetMode, r[1]);
    fen::St32(r, r[12] + kVMotion, kGlideFrames);
    fen::St32(r, r[12] + kVFramesLeft, r[3]);
    CopyPair(r, r[12] + kVTargetX, r[2]);
    FEN_RETURN_LR();
}

// Glides to an actor's slot over a number of frames.
FEN_FUNC(Ov11Record84GlideFollowFrames) {
    FEN_CYCLES(8);
    r[12] = View(r, kGlideFollowFramesTablePool, r[0]);
    fen::St32(r, r[12] + kVTargetMode, r[1]);
    fen::St32(r, r[12] + kVMotion, kGlideFrames);
    fen::St32(r, r[12] + kVFramesLeft, r[3]);
    fen::St32(r, r[12] + kVSlot, r[2]);
    FEN_RETURN_LR();
}

// 1 while the view keeps its target as set (target mode 0).
FEN_FUNC(Ov11Record84ModeIsZero) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, View(r, kModeIsZeroTablePool, r[0]) + kVTargetMode) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 while the view is chasing or gliding.
FEN_FUNC(Ov11Record84Moving) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, View(r, kMovingTablePool, r[0]) + kVMotion) != kSnap ? 1 : 0;
    FEN_RETURN_LR();
}

// Clamps a view centre to the scroll limits: for view 1 those of the map
// backdrop or the map screen first, else the camera's. 0 when the scene has none.
FEN_FUNC(Ov11ViewClamp) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= 0x10;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = 0; // found
    if (r[4] == 1) {
        FEN_CYCLES(2);
        FEN_CALL(MapBackdropExists);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[fen::SP];
            r[1] = r[fen::SP] + 8;
            FEN_CALL(MapBackdropScrollBounds);
            r[0] = r[0] != 0 ? 1 : 0;
        } else {
            FEN_CALL(TaskGroup3Exists);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[fen::SP];
                r[1] = r[fen::SP] + 8;
                FEN_CALL(TaskGroup3ViewBounds);
                r[0] = r[0] != 0 ? 1 : 0;
            }
        }
    }
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[fen::SP];
        r[1] = r[fen::SP] + 8;
        FEN_CALL(CamBoundsCompute);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[fen::SP] += 0x10;
            FEN_POP_RETURN(kR3 | kR4 | kR5);
        }
    }
    FEN_CYCLES(16);
    for (u32 axis = 0; axis < 8; axis += 4) {
        const u32 lo = fen::Ld32(r, r[fen::SP] + axis), hi = fen::Ld32(r, r[fen::SP] + 8 + axis);
        r[0] = fen::Ld32(r, r[5] + axis);
        if (static_cast<s32>(r[0]) < static_cast<s32>(lo)) r[0] = lo;
        if (static_cast<s32>(r[0]) > static_cast<s32>(hi)) r[0] = hi;
        fen::St32(r, r[5] + axis, r[0]);
    }
    r[0] = 1;
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// The view's scroll origin in pixels; returns 1 once one has been stored.
FEN_FUNC(Ov11Record84Pos) {
    FEN_CYCLES(9);
    r[2] = View(r, kPosTablePool, r[0]);
    CopyPair(r, r[1], r[2] + kVOriginX);
    r[0] = fen::Ld8(r, r[2] + kVOriginValid);
    FEN_RETURN_LR();
}
