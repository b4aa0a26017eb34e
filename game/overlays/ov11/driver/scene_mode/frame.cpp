// The scene mode's per-frame pass over every manager, run by the main frame
// loop; on handshake frames also the script steps, the queued script fade and
// the release of the driver.
#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"

using namespace ov11scene;

namespace {
constexpr u32 kDisplayResetPool = 0x022E9358;
constexpr u32 kFadeRequestPool = 0x022EA0B4, kFadeChannelPool = 0x022EA0B8;
} // namespace

// One frame of every manager, the display and window updates and the wait for
// the display frame; returns what the wait returned.
FEN_FUNC(ManagersUpdateAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(FrameCtlIsWaiting);
    FEN_CYCLES(2);
    // The empty routine of the overlay called after the camera step has no effect.
    if (r[0] != 0) {
        FEN_CALL(InputOwnerUpdate);
        FEN_CALL_NTH(CamMgrFrameFx, 1);
        FEN_CALL_NTH(EntityKind1Update, 1);
        FEN_CALL_NTH(EntityKind2Update, 1);
        FEN_CALL_NTH(EntityKind3Update, 1);
        FEN_CALL(ScriptSignalDeliver);
        FEN_CALL(ScriptFlagByteClear);
        FEN_CALL(FadeRequestApply);
        FEN_CALL(FrameHandshakePost);
    } else {
        FEN_CALL_NTH(CamMgrFrameFx, 2);
        FEN_CALL_NTH(EntityKind1Update, 2);
        FEN_CALL_NTH(EntityKind2Update, 2);
        FEN_CALL_NTH(EntityKind3Update, 2);
    }
    FEN_CALL(GfxPanelsClearAll);
    FEN_CALL(WindowPanelsDraw);
    FEN_CALL(Ov11Record84Update);
    FEN_CALL(CamMgrFrameFollow);
    FEN_CALL(SceneTaskFrameHook);
    FEN_CALL(SceneFadesUpdate);
    FEN_CALL(MapMgrFramePrepare);
    FEN_CALL(SpriteMgrFrame);
    FEN_CALL(Pool68Fn1f464);
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, kDisplayResetPool)) == 0) FEN_CALL(ResFn1ddfc);
    FEN_CALL(DispNop);
    FEN_CALL(GfxPanelsPalettePrepare);
    FEN_CALL(CountdownPairTick);
    FEN_CALL(FrameIdleSleep);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (fen::Ld8(r, fen::Ld32(r, kDisplayResetPool)) != 0) {
        r[0] = 0;
        FEN_CALL(Display2DSetMode);
    }
    FEN_CALL(Display2DApply);
    FEN_CALL(SysGx3DReset);
    FEN_CALL(ResFn1de10);
    FEN_CALL(CamMgrFrameFlush);
    FEN_CALL(SceneTaskDisplayHook);
    FEN_CALL(MapMgrFrameUpload);
    FEN_CALL(SpriteFrameCount);
    FEN_CALL_OVERLAY(Ov10Fn2bf7d4);
    r[0] = r[4];
    FEN_CALL(WindowManagerUpdate);
    FEN_CALL(GfxPanelsOamOrderA);
    FEN_CALL(GfxPanelsOamOrderB);
    FEN_CALL(WindowDisplayUpload);
    FEN_CALL(GfxPanelsUpdateAll);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kDisplayResetPool), 0);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Starts the fade a script queued off the driver's task, or keeps the busy
// byte current while none is queued.
FEN_FUNC(FadeRequestApply) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFadeRequestPool);
    r[1] = fen::Ld32(r, r[4] + kFadeReqKind);
    if (r[1] == 0) {
        r[0] = fen::Ld32(r, kFadeChannelPool);
        FEN_CALL(FadeIsActive);
        fen::St8(r, r[4] + kFadeReqBusy, r[0]);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kFadeChannelPool);
    switch (r[1]) {
    case 1:
        r[1] = fen::Ld32(r, r[4] + kFadeReqArg);
        FEN_CALL(FadeSetActiveA);
        break;
    case 2:
        r[2] = fen::Ld32(r, r[4] + kFadeReqArg);
        r[1] = 1;
        FEN_CALL_NTH(FadeSetActiveB, 1);
        break;
    case 3:
        r[2] = fen::Ld32(r, r[4] + kFadeReqArg);
        r[1] = 2;
        FEN_CALL_NTH(FadeSetActiveB, 2);
        break;
    default: break;
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kFadeReqKind, 0);
    fen::St8(r, r[4] + kFadeReqBusy, 1);
    FEN_POP_RETURN(kR4);
}
