// Map locations and the map screen's view: keys to view positions, the jump
// and glide requests, and the position and bounds the scene camera asks for.
#include "game/overlays/ov11/task_manager/map_screen/map_screen_layout.h"

using namespace ov11mapscreen;

namespace {
constexpr u32 kNoKey = 0xFFFF, kNotFound = 0xFFFFFFFF;
constexpr u32 kRecordFollowingView = 1, kFollowMapView = 6, kClampToTaskBounds = 1;
constexpr u32 kFixedPageMap = 268;
// Half a screen (256 x 192 pixels) in 1/256 pixel: the view position is its centre.
constexpr u32 kHalfScreenX = 0x8000, kHalfScreenY = 0x6000;
constexpr u32 kFixedPageMaxX = 0x17800, kFixedPageMaxY = 0xF000;
constexpr u32 kPairBytes = 8;
constexpr u32 kViewModeBase = 0, kViewModeFigure = 1;

// Looks up the request's key into the pair at SP; when found, scene record 1
// follows the view, the key becomes the figure's location and, outside the
// base and figure modes, the pair is clamped to the view bounds (r4 = screen,
// r5 = key). r0 = found.
template <int N>
fen::Flow AimAtKey(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = r[5];
    OV11_HELPER_CALL_NTH(TaskGroup3LocationPos, N);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = kRecordFollowingView;
    r[1] = kFollowMapView;
    OV11_HELPER_CALL_NTH(Ov11Record84SetMode, N);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kMsLocation, r[5]);
    r[0] = fen::Ld32(r, r[4] + kMsViewMode);
    if (r[0] != kViewModeBase && r[0] != kViewModeFigure) {
        r[0] = kClampToTaskBounds;
        r[1] = r[fen::SP];
        OV11_HELPER_CALL_NTH(Ov11ViewClamp, N);
    }
    r[0] = 1;
    return fen::Flow::Next;
}
} // namespace

// The view position of location r1 on the shown map into the pair at r0; 0
// when the key has no entry there or its x is negative.
FEN_FUNC(TaskGroup3LocationPos) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kPairBytes;
    r[4] = r[0];
    r[0] = r[1];
    r[1] = r[fen::SP];
    r[2] = static_cast<u32>(fen::LdS16(r, Screen(r) + kMsMapId));
    FEN_CALL(IdRowValuesGet);
    FEN_CYCLES(4);
    const u32 x = fen::Ld32(r, r[fen::SP]), y = fen::Ld32(r, r[fen::SP] + 4);
    if (r[0] == kNotFound || static_cast<s32>(x) < 0) {
        r[0] = 0;
    } else {
        fen::St32(r, r[4], x << 8);
        fen::St32(r, r[4] + 4, y << 8);
        r[0] = 1;
    }
    r[fen::SP] += kPairBytes;
    FEN_POP_RETURN(kR4);
}

// Puts the view's target on the pair at r0; the next view update snaps to it.
FEN_FUNC(TaskGroup3ViewSetTarget) {
    FEN_CYCLES(6);
    r[1] = Screen(r);
    fen::St32(r, r[1] + kMsMoveMode, 0);
    fen::St32(r, r[1] + kMsTargetX, fen::Ld32(r, r[0]));
    fen::St32(r, r[1] + kMsTargetY, fen::Ld32(r, r[0] + 4));
    FEN_RETURN_LR();
}

// Takes up the jump and then the glide request (a glide wins over a jump of
// the same frame); 1 when either was present, found or not.
FEN_FUNC(TaskGroup3ViewRequests) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kPairBytes;
    r[6] = 0;
    r[4] = Screen(r);
    r[5] = static_cast<u32>(fen::LdS16(r, r[4] + kMsJumpKey));
    if (r[5] != kNotFound) {
        FEN_DO(AimAtKey<1>(f, r));
        if (r[0] != 0) {
            r[0] = r[fen::SP];
            FEN_CALL(TaskGroup3ViewSetTarget);
        }
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kMsJumpKey, kNoKey);
        r[6] = 1;
    }
    FEN_CYCLES(2);
    r[5] = static_cast<u32>(fen::LdS16(r, r[4] + kMsGlideKey));
    if (r[5] != kNotFound) {
        FEN_DO(AimAtKey<2>(f, r));
        if (r[0] != 0) {
            FEN_CYCLES(6);
            fen::St32(r, r[4] + kMsMoveMode, fen::Ld32(r, r[4] + kMsGlideMode));
            fen::St32(r, r[4] + kMsTargetX, fen::Ld32(r, r[fen::SP]));
            fen::St32(r, r[4] + kMsTargetY, fen::Ld32(r, r[fen::SP] + 4));
            fen::St32(r, r[4] + kMsSpeed, fen::Ld32(r, r[4] + kMsGlideSpeed));
            fen::St32(r, r[4] + kMsGlideFrames, fen::Ld32(r, r[4] + kMsGlideCount));
        }
        fen::St16(r, r[4] + kMsGlideKey, kNoKey);
        r[6] = 1;
    }
    r[0] = r[6];
    r[fen::SP] += kPairBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The view position into the pair at r0; 0 without a map screen.
FEN_FUNC(TaskGroup3ViewPosGet) {
    FEN_CYCLES(5);
    r[1] = Screen(r);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    fen::St32(r, r[0], fen::Ld32(r, r[1] + kMsPosX));
    fen::St32(r, r[0] + 4, fen::Ld32(r, r[1] + kMsPosY));
    r[0] = 1;
    FEN_RETURN_LR();
}

// The range the view position may take on the shown map into the pairs at r0
// (minimum) and r1 (maximum); 0 without a layer or a map.
FEN_FUNC(TaskGroup3ViewBounds) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[3] = fen::Ld32(r, kRootPool);
    r[0] = fen::Ld32(r, r[3] + kRootLayer);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[2] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, r[3] + kRootScreen) + kMsMapId));
    if (r[2] == kFixedPageMap) {
        FEN_CYCLES(5);
        fen::St32(r, r[4], kHalfScreenX);
        fen::St32(r, r[4] + 4, kHalfScreenY);
        fen::St32(r, r[5], kFixedPageMaxX);
        fen::St32(r, r[5] + 4, kFixedPageMaxY);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[2] == kNotFound) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[1] = r[4];
    r[2] = r[5];
    FEN_CALL(Ov11LayerCellPair);
    FEN_CYCLES(12);
    for (u32 axis = 0; axis < 8; axis += 4) {
        const u32 half = axis == 0 ? kHalfScreenX : kHalfScreenY;
        const u32 lo = fen::Ld32(r, r[4] + axis) + half;
        u32 hi = fen::Ld32(r, r[5] + axis) - half;
        if (static_cast<s32>(hi) < static_cast<s32>(lo)) hi = lo;
        fen::St32(r, r[4] + axis, lo);
        fen::St32(r, r[5] + axis, hi);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}
