// The camera manager's view of the scene: its record's creation and release,
// the scene view's clean-up, the per-frame steps (effects, follow, flush), the relay
// entries that hand the main layer or the camera record on, and the small
// services over the main layer (bounds, attribute probes, palette animation).
#include "game/overlays/ov11/layout.h"
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
// gMainView (+0 the main layer, +4 the camera record), through the camera
// record relays' pool words; routines whose own word is not known read it
// through the first relay's.
constexpr u32 kMainViewPool = 0x022F2764, kRelayRecCViewPool = 0x022F2788, kRelayRecBViewPool = 0x022F27AC,
              kRelayRecDViewPool = 0x022F27D0, kRelayRecEViewPool = 0x022F27E8, kAnimBusyViewPool = 0x022F1E6C;
// The routines behind the relays.
constexpr u32 kFollowStopCell = 0x022F1738, kRelayLayerBCell = 0x022F17FC, kRelayLayerCCell = 0x022F1E8C,
              kRelayLayerDCell = 0x022F1EA8, kRelayScrollACell = 0x022F1EC8, kRelayScrollBCell = 0x022F1EE8,
              kRelayTrackCell = 0x022F1F04, kRelayRecACell = 0x022F2768, kRelayRecCCell = 0x022F278C,
              kRelayRecBCell = 0x022F27B0, kRelayRecDCell = 0x022F27D4, kRelayRecECell = 0x022F27EC;
constexpr u32 kViewLayer = 0, kViewCamera = 4;
// CameraRec (60 bytes).
constexpr u32 kCamSize = 60, kCamKind = 6, kCamScene = 0x00, kCamFollow = 0x02, kCamFlush = 0x03, kCamScroll = 0x04,
              kCamSnapshot = 0x20;
constexpr u32 kLayerPalAnimPaused = 0x1EE;
constexpr u32 kGridBorder = 0x405, kGridStride = 256, kProbeMaskA = 0x88, kProbeMaskB = 0x48;
constexpr u32 kPairBytes = 8;

u32 View(u32* r, u32 pool = kMainViewPool) { return fen::Ld32(r, pool); }
u32 MainLayer(u32* r, u32 pool = kMainViewPool) { return fen::Ld32(r, View(r, pool) + kViewLayer); }
u32 Camera(u32* r, u32 pool = kMainViewPool) { return fen::Ld32(r, View(r, pool) + kViewCamera); }

// The probe of the main layer's attribute grid over a tile rectangle.
#define PROBE_BODY(mask)                                                                           \
    FEN_CYCLES(8);                                                                                 \
    fen::Push(r, kR4 | kR5 | kR6 | kLr);                                                           \
    r[2] = fen::Ld32(r, MainLayer(r) + kLayerAttr);                                                \
    if (r[2] == 0) {                                                                               \
        r[0] = 1;                                                                                  \
        FEN_POP_RETURN(kR4 | kR5 | kR6);                                                           \
    }                                                                                              \
    r[2] += fen::Ld32(r, r[0] + 4) * kGridStride + fen::Ld32(r, r[0]) + kGridBorder;               \
    r[4] = fen::Ld32(r, r[1]);     /* width */                                                     \
    r[5] = fen::Ld32(r, r[1] + 4); /* height */                                                    \
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[5]); r[6]++, r[2] += kGridStride) { \
        FEN_CYCLES(4);                                                                             \
        for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[4]); r[3]++) {                  \
            FEN_CYCLES(5);                                                                         \
            if (fen::Ld8(r, r[2] + r[3]) & (mask)) {                                               \
                r[0] = 1;                                                                          \
                FEN_POP_RETURN(kR4 | kR5 | kR6);                                                   \
            }                                                                                      \
        }                                                                                          \
    }                                                                                              \
    r[0] = 0;                                                                                      \
    FEN_POP_RETURN(kR4 | kR5 | kR6)

// A relay that hands the camera record on: r0 = the record, r1, r2 = the caller's r0, r1.
#define RELAY_REC_BODY(viewPool, cell) \
    FEN_CYCLES(5);                     \
    r[2] = r[1];                       \
    r[1] = r[0];                       \
    r[0] = Camera(r, viewPool);        \
    FEN_JUMP(fen::Ld32(r, cell))
// A relay that hands the camera's scroll record on with the caller's r0 in r1.
#define RELAY_SCROLL_BODY(cell)    \
    FEN_CYCLES(5);                 \
    r[1] = r[0];                   \
    r[0] = Camera(r) + kCamScroll; \
    FEN_JUMP(fen::Ld32(r, cell))
} // namespace

// Creates the camera record (no scene shown), the screen-effect manager and an empty second layer.
FEN_FUNC(CamMgrCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kCamSize;
    r[1] = kCamKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    fen::St32(r, View(r) + kViewCamera, r[0]);
    fen::St16(r, r[0] + kCamScene, 0xFFFF);
    FEN_CALL(ScreenFxCreate);
    r[0] = 0;
    FEN_CALL(SubLayerCreate);
    FEN_CALL(Ov11TaskGroup4Cleanup);
    FEN_POP_RETURN(kR4);
}

// Clears the scene view, then frees the screen effects, the second layer and the camera record.
FEN_FUNC(CamMgrRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov11TaskGroup4Cleanup);
    FEN_CALL(ScreenFxRelease);
    FEN_CALL(SubLayerRelease);
    FEN_CYCLES(3);
    r[4] = View(r);
    r[0] = fen::Ld32(r, r[4] + kViewCamera);
    FEN_CALL(MemFree);
    fen::St32(r, r[4] + kViewCamera, 0);
    FEN_POP_RETURN(kR4);
}

// Clears the scene view: the backdrop tasks, the camera's flags, the screen
// effects, the second layer and the main layer.
FEN_FUNC(Ov11TaskGroup4Cleanup) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(TaskGroup4StateA);
    if (r[0] != 0) FEN_CALL(SceneBackdropResetA);
    FEN_CALL(TaskGroup4StateB);
    if (r[0] != 0) FEN_CALL(SceneBackdropResetB);
    FEN_CYCLES(5);
    r[4] = View(r);
    fen::St8(r, fen::Ld32(r, r[4] + kViewCamera) + kCamFlush, 0);
    fen::St8(r, fen::Ld32(r, r[4] + kViewCamera) + kCamFollow, 0);
    FEN_CALL(ScreenFxReset);
    r[0] = 0;
    FEN_CALL(SubLayerSetMode);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kViewLayer) != 0) {
        r[0] = fen::Ld32(r, r[4] + kViewLayer);
        FEN_CALL(MapLayerClose);
        r[0] = fen::Ld32(r, r[4] + kViewLayer);
        FEN_CALL(MemFree);
        fen::St32(r, r[4] + kViewLayer, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Stops the camera follow and hands the main layer to the routine of its pool cell.
FEN_FUNC(CamFollowStop) {
    FEN_CYCLES(7);
    r[0] = Camera(r);
    fen::St8(r, r[0] + kCamFlush, 0);
    fen::St8(r, r[0] + kCamFollow, 0);
    r[0] = MainLayer(r);
    FEN_JUMP(fen::Ld32(r, kFollowStopCell));
}

// The scene index shown, -1 without a camera record.
FEN_FUNC(CamSceneIndexGet) {
    FEN_CYCLES(5);
    r[0] = Camera(r);
    r[0] = r[0] == 0 ? 0xFFFFFFFFu : fen::LdS16(r, r[0] + kCamScene);
    FEN_RETURN_LR();
}

// Relays r0 with the main layer in r1.
FEN_FUNC(CamRelayLayerB) {
    FEN_CYCLES(4);
    r[1] = MainLayer(r);
    FEN_JUMP(fen::Ld32(r, kRelayLayerBCell));
}

// The script's palette-animation commands for the main layer: 1 to 3 start, 4 pauses, 5 resumes.
FEN_FUNC(MainLayerAnimCmd) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    switch (r[0]) {
    case 1:
    case 2:
    case 3:
        r[1] = r[0] == 2 ? 1 : 0;
        r[2] = r[0] == 1 ? 0 : 1;
        r[0] = MainLayer(r);
        FEN_CALL(MapLayerStartPalAnim);
        break;
    case 4:
    case 5: fen::St8(r, MainLayer(r) + kLayerPalAnimPaused, r[0] == 4 ? 1 : 0); break;
    default: break;
    }
    FEN_POP_RETURN(0);
}

// Whether the palette animation that command r0 (1 or 3) started still runs.
FEN_FUNC(MainLayerAnimBusy) {
    FEN_CYCLES(4);
    if (r[0] != 1 && r[0] != 3) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kLr);
    r[0] = MainLayer(r, kAnimBusyViewPool);
    FEN_CALL(MapLayerPalAnimBusy);
    FEN_POP_RETURN(0);
}

// Relays the main layer, 0 and the caller's r0 (a pair to fill with the camera's position).
FEN_FUNC(CamRelayLayerC) {
    FEN_CYCLES(5);
    r[2] = r[0];
    r[1] = 0;
    r[0] = MainLayer(r);
    FEN_JUMP(fen::Ld32(r, kRelayLayerCCell));
}

// Relays r0 with the main layer in r1 and the caller's r1 (a pair) in r2.
FEN_FUNC(CamRelayLayerD) {
    FEN_CYCLES(5);
    r[2] = r[1];
    r[1] = MainLayer(r);
    FEN_JUMP(fen::Ld32(r, kRelayLayerDCell));
}

// Relays the camera's scroll record with the caller's r0.
FEN_FUNC(CamRelayScrollA) { RELAY_SCROLL_BODY(kRelayScrollACell); }

// The same through the second routine cell.
FEN_FUNC(CamRelayScrollB) { RELAY_SCROLL_BODY(kRelayScrollBCell); }

// Relays r0 with the camera's scroll snapshot in r1.
FEN_FUNC(CamRelayTrack) {
    FEN_CYCLES(5);
    r[1] = Camera(r) + kCamSnapshot;
    FEN_JUMP(fen::Ld32(r, kRelayTrackCell));
}

// Main-layer bounds: lo = (0, 0), hi = the map's size; 0 while no main layer is open.
FEN_FUNC(MainLayerBounds) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = MainLayer(r);
    if (r[0] == 0) FEN_POP_RETURN(0);
    FEN_CALL(Ov11LayerCellPair);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// Whether a rectangle of tiles touches a blocking cell (mask 0x88) of the main layer's grid.
FEN_FUNC(MainLayerProbeA) { PROBE_BODY(kProbeMaskA); }

// The same with mask 0x48.
FEN_FUNC(MainLayerProbeB) { PROBE_BODY(kProbeMaskB); }

// The main layer's attribute test of a rectangle with mask r0.
FEN_FUNC(MainLayerProbeMask) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = MainLayer(r);
    FEN_CALL(MapLayerAttrRectTest);
    FEN_POP_RETURN(0);
}

// Per frame, first of the camera manager's steps: the screen effects. (The
// game calls an empty routine before them; it has no effect and is left out.)
FEN_FUNC(CamMgrFrameFx) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(ScreenFxFrame);
    FEN_POP_RETURN(0);
}

// Per frame: moves the main layer's view toward the followed position, then the second layer and the effects.
FEN_FUNC(CamMgrFrameFollow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kPairBytes;
    r[4] = Camera(r);
    if (fen::Ld8(r, r[4] + kCamFollow) != 0) {
        r[0] = 0;
        r[1] = r[fen::SP];
        FEN_CALL(Ov11Record84Pos);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            fen::St32(r, r[fen::SP], 0);
            fen::St32(r, r[fen::SP] + 4, 0);
        }
        r[0] = r[4] + kCamSnapshot;
        r[1] = r[4] + kCamScroll;
        FEN_CALL(ScrollRecCopy);
        r[0] = r[4] + kCamScroll;
        r[1] = r[fen::SP];
        r[2] = 0;
        FEN_CALL(MapLayerFollow);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = MainLayer(r);
            r[1] = 0;
            r[2] = r[fen::SP];
            FEN_CALL(MapLayerSetViewPos);
        }
        r[0] = MainLayer(r);
        FEN_CALL(MapLayerUpdate);
        fen::St8(r, r[4] + kCamFlush, 1);
    }
    FEN_CALL(SubLayerFrameUpdate);
    FEN_CALL(ScreenFxAnimate);
    r[fen::SP] += kPairBytes;
    FEN_POP_RETURN(kR4);
}

// Per frame, late: draws the main layer once it has been positioned, then the
// second layer. (The empty routine the game calls last is left out.)
FEN_FUNC(CamMgrFrameFlush) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    if (fen::Ld8(r, Camera(r) + kCamFlush) != 0 && MainLayer(r) != 0) {
        r[0] = MainLayer(r);
        FEN_CALL(MapLayerCommit);
    }
    FEN_CALL(SubLayerFrameFlush);
    FEN_POP_RETURN(0);
}

// Relays the camera record with the caller's r0 and r1.
FEN_FUNC(CamRelayRecA) { RELAY_REC_BODY(kMainViewPool, kRelayRecACell); }

// The same through the second routine cell.
FEN_FUNC(CamRelayRecC) { RELAY_REC_BODY(kRelayRecCViewPool, kRelayRecCCell); }

// The same through the third routine cell.
FEN_FUNC(CamRelayRecB) { RELAY_REC_BODY(kRelayRecBViewPool, kRelayRecBCell); }

// The same through the fourth routine cell.
FEN_FUNC(CamRelayRecD) { RELAY_REC_BODY(kRelayRecDViewPool, kRelayRecDCell); }

// Relays the camera record with r1 to r3 unchanged.
FEN_FUNC(CamRelayRecE) {
    FEN_CYCLES(4);
    r[0] = Camera(r, kRelayRecEViewPool);
    FEN_JUMP(fen::Ld32(r, kRelayRecECell));
}
