// The small mode's entry and its frame routine: a short full-screen sequence
// chosen by the mode parameter (blank, two pictures faded in, a held screen
// faded out, or a dialog process whose result ends the mode). While it runs
// the mode owns the frame; the mode thread and the frame routine meet only
// at the frame handshake.
#include "game/overlays/ov34/layout.h"

using namespace ov34;

namespace {
// Ov34Head's pool.
constexpr u32 kParamBlockWordPool = 0x022DC598, kHeadStatePool = 0x022DC59C, kHeadStartFlagPool = 0x022DC5A0,
              kFrameProcPool = 0x022DC5A4, kPicturesAPool = 0x022DC5A8, kPicturesBPool = 0x022DC5AC;
// Ov34FrameProc's pool.
constexpr u32 kProcStartFlagPool = 0x022DC710, kProcStatePool = 0x022DC714;

// The frame: two outgoing stack words, then the 152-byte parameter block the
// dialog processes copy.
constexpr u32 kFrameBytes = 160, kBlock = 8, kBlockWord132 = 132, kBlockWord136 = 136;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

// The dialog each of modes 5 to 10 and 12 requests with the parameter block.
constexpr u32 kDialogSelectors[] = {1, 0, 8, 9, 10, 11, 0xFF, 1}; // modes 5..12; 11 is menu A
constexpr u32 kDialogParameter = 0x100;
} // namespace

// Runs the mode of r0 to its end; r0 = its result word.
FEN_FUNC(Ov34Head) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    fen::St32(r, r[fen::SP] + kBlock + kBlockWord132, fen::Ld32(r, kParamBlockWordPool));
    fen::St32(r, r[fen::SP] + kBlock + kBlockWord136, 0);
    r[5] = fen::Ld32(r, kHeadStatePool);
    fen::St32(r, r[5] + kStMode, r[4]);
    fen::St32(r, r[5] + kStPhase, 0);
    fen::St32(r, r[5] + kStResult, 0);
    fen::St32(r, r[5] + kStCountdown, 0);
    FEN_CALL(WindowPanelsReset);
    FEN_CALL(CountdownPairReset);
    FEN_CALL(SndVeneer17b70);
    FEN_CYCLES(2);
    if (r[4] != kModeHold) {
        FEN_CYCLES(2);
        r[1] = 0; // the display set from memory kind 0
        FEN_CALL(DisplaySetCreate);
    }
    FEN_CALL(ObjRecGroupCreate);
    FEN_CALL(Ov34FadeInit);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, kHeadStartFlagPool);
    fen::St8(r, r[6], 1);
    r[0] = fen::Ld32(r, kFrameProcPool);
    FEN_CALL(FrameProcSet);
    FEN_CYCLES(4);
    switch (r[4]) {
    case kModeBlank:
    case kModePictures:
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kStResult, 1);
        break;
    case kModeHold:
        FEN_CYCLES(3);
        fen::St32(r, r[5] + kStResult, 1);
        fen::St32(r, r[5] + kStCountdown, kHoldPasses);
        break;
    case kModeVeneer:
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(Ov34Fade0SetA);
        FEN_CALL(ForwardLit4a0f4);
        break;
    case kModeMenuA:
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL_NTH(Ov34Fade0SetA, 2);
        FEN_CALL(Ov34MenuARequest);
        break;
    case kModeMenuB:
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL_NTH(Ov34Fade0SetA, 3);
        FEN_CALL(Ov34MenuBRequest);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
        FEN_CYCLES(5);
        r[0] = 0;
        FEN_CALL_NTH(Ov34Fade0SetA, 4);
        r[0] = kDialogSelectors[r[4] - 5];
        r[1] = kDialogParameter;
        r[2] = r[fen::SP] + kBlock;
        FEN_CALL(ProcParamSetDefault);
        break;
    default: break; // 0 and above 13 start nothing
    }
    for (;;) {
        FEN_CYCLES(4);
        FEN_CALL(FrameWait);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[5] + kStPhase) != kPhaseWaiting) {
            if (r[4] == kModeBlank) break;
            FEN_CALL(Ov34Fade0Busy);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                FEN_CALL(Ov34Fade1Busy);
                FEN_CYCLES(2);
                if (r[0] == 0) break;
            }
        } else if (fen::Ld32(r, r[5] + kStResult) != 0) {
            FEN_CYCLES(3);
            switch (r[4]) {
            case kModeBlank:
                FEN_CYCLES(3);
                if (fen::Ld8(r, r[6]) == 0) fen::St32(r, r[5] + kStPhase, kPhaseEnding);
                break;
            case kModePictures:
                FEN_CYCLES(3);
                if (fen::Ld8(r, r[6]) != 0) break;
                FEN_CYCLES(12);
                fen::St32(r, r[fen::SP], 1);
                fen::St32(r, r[fen::SP] + 4, 1);
                r[0] = fen::Ld32(r, kPicturesAPool);
                r[1] = r[2] = r[3] = 0;
                FEN_CALL(DisplayLayerLoadImage);
                FEN_CYCLES(8);
                fen::St32(r, r[fen::SP], 1);
                fen::St32(r, r[fen::SP] + 4, 0);
                r[0] = fen::Ld32(r, kPicturesBPool);
                r[1] = r[2] = r[3] = 0;
                FEN_CALL_NTH(DisplayLayerLoadImage, 2);
                r[0] = kFadeFrames;
                FEN_CALL(Ov34Fade1SetA);
                r[0] = kFadeFrames;
                FEN_CALL_NTH(Ov34Fade0SetA, 5);
                FEN_CYCLES(2);
                fen::St32(r, r[5] + kStPhase, kPhaseFadingIn);
                break;
            case kModeHold:
                FEN_CYCLES(4);
                r[0] = fen::Ld32(r, r[5] + kStCountdown);
                if (static_cast<s32>(r[0]) > 0) {
                    fen::St32(r, r[5] + kStCountdown, r[0] - 1);
                    break;
                }
                r[0] = kFadeFrames;
                FEN_CALL(Ov34Fade1SetB2);
                r[0] = kFadeFrames;
                FEN_CALL(Ov34Fade0SetB2);
                FEN_CYCLES(2);
                fen::St32(r, r[5] + kStPhase, kPhaseEnding);
                break;
            default:
                FEN_CYCLES(2);
                r[0] = 0;
                FEN_CALL(Ov34Fade0SetB1);
                FEN_CYCLES(2);
                fen::St32(r, r[5] + kStPhase, kPhaseEnding);
                break;
            }
        }
        FEN_CALL(InputOwnerUpdate);
        FEN_CALL(FrameHandshakePostWait);
        FEN_CALL(ProcMgrRun);
        FEN_CALL(WindowRunHandler);
    }
    FEN_CALL(Ov34FadeStop);
    r[0] = 0;
    FEN_CALL_NTH(FrameProcSet, 2);
    FEN_CALL(ObjRecGroupFree);
    FEN_CYCLES(2);
    if (r[4] != kModeHold) FEN_CALL(DisplaySetDestroy);
    FEN_CALL(ProcMgrReset);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[5] + kStResult);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR3 | kSaved);
}

// The frame routine while the mode runs: the handshake with the mode thread,
// both fade channels, the object and display steps; on its first pass the
// start levels of the mode's screens. r0 = what FrameIdleSleep returned.
FEN_FUNC(Ov34FrameProc) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GfxPanelsClearAll);
    FEN_CALL(WindowPanelsDraw);
    FEN_CALL(FrameCtlIsWaiting);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CALL(Ov34Fade0RequestRun);
        FEN_CALL(FrameHandshakePost);
    }
    FEN_CALL(Ov34FadeStepBoth);
    FEN_CALL(ObjRecGroupTick);
    FEN_CALL(Pool68Fn1f464);
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, kProcStartFlagPool)) == 0) FEN_CALL(ResFn1ddfc);
    FEN_CALL(DispNop);
    FEN_CALL(GfxPanelsPalettePrepare);
    FEN_CALL(CountdownPairTick);
    FEN_CALL(FrameIdleSleep);
    FEN_CYCLES(4);
    r[4] = r[0];
    if (fen::Ld8(r, fen::Ld32(r, kProcStartFlagPool)) != 0) {
        FEN_CYCLES(4);
        const u32 mode = fen::Ld32(r, fen::Ld32(r, kProcStatePool) + kStMode);
        if (mode != kModeBlank) {
            const u32 level = mode == kModePictures ? kLevelBright : mode == kModeHold ? 0 : kLevelDark;
            FEN_CYCLES(3);
            r[0] = 0;
            r[1] = level;
            FEN_CALL(DispSettingSetWord);
            r[0] = 1;
            r[1] = level;
            FEN_CALL_NTH(DispSettingSetWord, 2);
            r[0] = 0;
            FEN_CALL(Display2DSetMode);
            if (mode != kModePictures && mode != kModeHold) {
                // The dialogs' screens clear both layers 2 and 3 of both engines.
                static constexpr u32 kClears[4][2] = {{0, 2}, {0, 3}, {1, 2}, {1, 3}};
                for (const auto& clear : kClears) {
                    FEN_CYCLES(3);
                    r[0] = clear[0];
                    r[1] = clear[1];
                    FEN_CALL(DispSettingSetMaskBit);
                }
            }
        }
    }
    FEN_CALL(Display2DApply);
    r[0] = r[4];
    FEN_CALL(WindowManagerUpdate);
    FEN_CALL(GfxPanelsOamOrderA);
    FEN_CALL(GfxPanelsOamOrderB);
    FEN_CALL(SysGx3DReset);
    FEN_CALL(ResFn1de10);
    FEN_CALL(WindowDisplayUpload);
    FEN_CYCLES(4);
    if (fen::Ld32(r, fen::Ld32(r, kProcStatePool) + kStMode) != kModeHold) FEN_CALL(DisplaySetCommit);
    FEN_CALL(GfxPanelsUpdateAll);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kProcStartFlagPool), 0);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}
