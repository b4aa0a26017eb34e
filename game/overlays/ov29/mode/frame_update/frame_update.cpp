// The grid mode's per-frame update, run while the mode's sequence waits for
// the next frame: view and scroll, animation, tile graphics, the twelve-phase
// picture animation, the floating marker over an entity, the turn timer, the
// display of the focus tile, and the frame counter. The order of the calls is
// the order in which each sees the others' work.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The mode flags record: u8 +0 timer on, u8 +2 timer prompt value, u8 +3
// update on, s32 +8 timer reload, s32 +12 timer countdown.
constexpr u32 kFlagsPool = 0x022EA294;
constexpr u32 kTimerOn = 0, kTimerPromptValue = 2, kUpdateOn = 3, kTimerReload = 8, kTimerCountdown = 12;
// ModeState offsets of the view position and the focus tile (s16 x, s16 y).
constexpr u32 kViewOffsetPool = 0x022EA298, kFocusOffsetPool = 0x022EA2A0;
// The frame record: u32 +0 frame counter, u32 +4 mode value.
constexpr u32 kFrameRecordPool = 0x022EA29C;
constexpr u32 kFrameCounter = 0, kModeValue = 4;
constexpr u32 kFrameCountLimit = 100;
constexpr u32 kScrollModeFollow = 2, kScrollModeFixed = 3;
constexpr u32 kGridLayerSub = 3, kNoTimerPromptRow = 3;
constexpr u32 kTimerPromptX = 160, kTimerPromptY = 32;
constexpr u32 kTileRegion = 7;
constexpr u32 kTimerPromptBlock = 0x1E0, kTileDisplayBlock = 0x40C4, kViewBlockA = 0x1A21C, kViewBlockB = 0x1A224;

// ModeTileAnimationStep: the phase record (s32 +8), the source pictures and
// the target, each a word behind its pool word; the second block's position.
constexpr u32 kPhasePool = 0x022EA708, kPictureSourcePool = 0x022EA70C, kPictureTargetPool = 0x022EA710,
              kSecondPositionPool = 0x022EA714;
constexpr u32 kPhase = 8, kPhases = 12, kPictureBytes = 768, kFirstBlockBytes = 256, kSecondBlockBytes = 512;
constexpr u32 kFirstPosition = 488, kBlockArgA = 0, kBlockArgB = 11;

// FloatMarker and the view position the marker routine reads.
constexpr u32 kMarkerPool = 0x022EA95C, kMarkerViewOffsetPool = 0x022EA964;
constexpr u32 kMarkerFrames = 0x1C, kMarkerDrawA = 0x1E, kMarkerDrawB = 0x20, kMarkerDrawC = 0x24,
              kMarkerEntity = 0x28, kMarkerStamp = 0x2C, kMarkerOffsetX = 0x30, kMarkerOffsetY = 0x34;
constexpr u32 kMarkerRise = 46, kMarkerLift = 24, kFadeFrames = 31, kOpaque = 255;
constexpr s32 kDrawLeft = -32, kDrawRight = 254, kDrawTop = -8, kDrawBottom = 191;
} // namespace

// Once per frame, from the mode's frame routine.
FEN_FUNC(ModeFrameUpdate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if (ModeState(r) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kFlagsPool);
    if (fen::Ld8(r, r[4] + kUpdateOn) != 0) {
        FEN_CALL(MessageRowsStep);
        FEN_CALL(ModeFrameBgUpdate);
        FEN_CYCLES(3);
        if (ModeState(r) != 0) {
            FEN_CYCLES(1);
            r[0] = 1;
            FEN_CALL(UpdateViewDisplay);
            FEN_CYCLES(12);
            r[5] = ModeState(r);
            r[6] = r[5] + fen::Ld32(r, kViewOffsetPool);
            r[0] = fen::LdS16(r, r[6]);
            r[1] = fen::Sext16(fen::LdS16(r, r[6] + 2) - fen::Ld32(r, r[5] + kMsViewOffsetY));
            r[2] = 1;
            r[3] = 0;
            FEN_CALL_NTH(DisplayLayerScroll, 1);
            FEN_CYCLES(4);
            r[5] = ModeState(r);
            if (fen::Ld8(r, r[5] + kMsSecondLayerScroll) != 0) {
                FEN_CYCLES(10);
                fen::St8(r, r[5] + kMsIconPriority, kScrollModeFollow);
                r[6] = r[5] + fen::Ld32(r, kViewOffsetPool);
                r[0] = fen::LdS16(r, r[6]);
                r[1] = fen::Sext16(fen::LdS16(r, r[6] + 2) - fen::Ld32(r, r[5] + kMsViewOffsetY));
                r[2] = 0;
                r[3] = 0;
                FEN_CALL_NTH(DisplayLayerScroll, 2);
            } else {
                FEN_CYCLES(6);
                fen::St8(r, r[5] + kMsIconPriority, kScrollModeFixed);
                r[0] = 0;
                r[1] = 0;
                r[2] = 0;
                r[3] = 0;
                FEN_CALL_NTH(DisplayLayerScroll, 3);
            }
        }
        FEN_CALL(StepTurnCounters);
        FEN_CALL(UpdateEntityDisplays);
        FEN_CALL(UpdatePanelValues);
        FEN_CYCLES(6);
        r[5] = ModeState(r);
        r[0] = fen::LdS16(r, r[5] + kMsFloorStart01C);
        fen::Subs(r, r[0], kFrameCountLimit);
        if (fen::LT(r)) fen::St16(r, r[5] + kMsFloorStart01C, r[0] + 1);

        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, fen::Ld32(r, kFrameRecordPool) + kModeValue);
        if (r[0] == 0 || r[0] == 3 || r[0] == 12) {
            FEN_CYCLES(1);
            r[0] = 0;
            FEN_CALL_NTH(OverviewMarkerSprites, 1);
        } else {
            FEN_CALL(GlobalByte2Get);
            FEN_CYCLES(2);
            if (r[0] == kGridLayerSub) {
                r[0] = 1;
                FEN_CALL_NTH(OverviewMarkerSprites, 2);
            }
        }
        FEN_CALL(ModeTileAnimationStep);
        FEN_CALL(UpdateEntityFloatMarker);
        FEN_CALL(DrawStatusLine);

        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kTimerOn) != 0) {
            FEN_CYCLES(3);
            if (fen::Ld8(r, ModeState(r) + kMsTimerFlag) != 0) {
                FEN_CALL(ForwardLayerTableBlock);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    FEN_CYCLES(6);
                    fen::St8(r, ModeState(r) + kMsTimerFlag, 0);
                    fen::St32(r, r[4] + kTimerCountdown, fen::Ld32(r, r[4] + kTimerReload));
                }
            } else {
                FEN_CYCLES(5);
                r[0] = fen::Ld32(r, r[4] + kTimerCountdown) - 1;
                fen::St32(r, r[4] + kTimerCountdown, r[0]);
                fen::Subs(r, r[0], 0);
                if (fen::LE(r)) fen::St8(r, ModeState(r) + kMsTimerFlag, 1);
            }
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, ModeState(r) + kMsTimerFlag) != 0) {
            FEN_CALL(GetRowState);
            FEN_CYCLES(2);
            if (r[0] != kNoTimerPromptRow) {
                FEN_CYCLES(6);
                r[0] = kTimerPromptX;
                r[1] = kTimerPromptY;
                r[2] = ModeState(r) + kTimerPromptBlock;
                r[3] = fen::Ld8(r, r[4] + kTimerPromptValue);
                FEN_CALL(LayerTableApply);
            }
        }

        FEN_CYCLES(7);
        r[5] = ModeState(r) + fen::Ld32(r, kFocusOffsetPool);
        r[0] = fen::LdS16(r, r[5]);
        r[1] = fen::LdS16(r, r[5] + 2);
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(7);
            r[1] = fen::Ld8(r, r[0] + kTileRegion);
            r[5] = ModeState(r);
            r[0] = r[5] == 0 ? 0 : r[5] + kTileDisplayBlock;
            r[2] = r[5] + kViewBlockA;
            FEN_CALL(ModeTileDisplayUpdate);
        }
        FEN_CALL(LayerObjectsUpdate);
        FEN_CALL(ModeFrameCallbackStep);
        FEN_CYCLES(2);
        r[0] = ModeState(r) + kViewBlockB;
        FEN_CALL(IconOverlayUpdate);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kFrameRecordPool);
    fen::St32(r, r[0] + kFrameCounter, fen::Ld32(r, r[0] + kFrameCounter) + 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Twelve phases, three pictures of four frames each; every picture is a
// 256-byte block and a 512-byte block written to the target.
FEN_FUNC(ModeTileAnimationStep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[1] = fen::Ld32(r, kPhasePool);
    r[0] = fen::Ld32(r, r[1] + kPhase) + 1;
    fen::Subs(r, r[0], 0);
    if (fen::LT(r)) r[0] = 0;
    fen::Subs(r, r[0], kPhases);
    if (fen::GE(r)) r[0] = 0;
    fen::St32(r, r[1] + kPhase, r[0]);
    FEN_CYCLES(12);
    r[4] = fen::Ld32(r, fen::Ld32(r, kPictureSourcePool)) + fen::DivPow2(r[0], 2) * kPictureBytes;
    fen::OutArg(r, 0, kBlockArgA);
    fen::OutArg(r, 1, kBlockArgB);
    r[0] = fen::Ld32(r, fen::Ld32(r, kPictureTargetPool));
    r[1] = r[4];
    r[2] = kFirstPosition;
    r[3] = kFirstBlockBytes;
    FEN_CALL_NTH(GfxPanelQueueXfer, 1);
    FEN_CYCLES(10);
    fen::OutArg(r, 0, kBlockArgA);
    fen::OutArg(r, 1, kBlockArgB);
    r[0] = fen::Ld32(r, fen::Ld32(r, kPictureTargetPool));
    r[1] = r[4] + kFirstBlockBytes;
    r[2] = fen::Ld32(r, kSecondPositionPool);
    r[3] = kSecondBlockBytes;
    FEN_CALL_NTH(GfxPanelQueueXfer, 2);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The marker over its entity rises and counts down every frame; it is drawn
// where it lies on screen, fading over its last 31 frames.
FEN_FUNC(UpdateEntityFloatMarker) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = fen::Ld32(r, kMarkerPool);
    if (fen::LdS16(r, r[4] + kMarkerFrames) == 0) {
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kMarkerEntity);
    if (r[0] == 0 || fen::Ld32(r, r[0] + kEntKind) == 0 ||
        fen::Ld32(r, r[4] + kMarkerStamp) != fen::Ld16(r, r[0] + kEntSerial)) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kMarkerFrames, 0);
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(20);
    fen::St16(r, r[4] + kMarkerFrames, fen::LdS16(r, r[4] + kMarkerFrames) - 1);
    r[1] = fen::Ld32(r, r[4] + kMarkerOffsetY) - kMarkerRise;
    fen::St32(r, r[4] + kMarkerOffsetY, r[1]);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    r[3] = ModeState(r) + fen::Ld32(r, kMarkerViewOffsetPool);
    r[5] =
        fen::LdS16(r, r[2] + kDataDisplayX) + fen::Asr(fen::Ld32(r, r[4] + kMarkerOffsetX), 8) - fen::LdS16(r, r[3]);
    r[6] = fen::LdS16(r, r[2] + kDataDisplayY) + fen::Asr(r[1], 8) - kMarkerLift - fen::LdS16(r, r[3] + 2);
    const s32 x = static_cast<s32>(r[5]), y = static_cast<s32>(r[6]);
    if (x < kDrawLeft || x > kDrawRight || y < kDrawTop || y > kDrawBottom) {
        FEN_CYCLES(3);
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    r[7] = kOpaque;
    r[0] = fen::LdS16(r, r[4] + kMarkerFrames);
    fen::Subs(r, r[0], kFadeFrames);
    if (fen::LT(r)) {
        FEN_CYCLES(3);
        r[0] = r[0] * kOpaque;
        r[1] = kFadeFrames;
        FEN_CALL(HookDivS32);
        r[7] = r[0];
    }
    FEN_CYCLES(12);
    fen::OutArg(r, 0, fen::Ld16(r, r[4] + kMarkerDrawA));
    fen::OutArg(r, 1, fen::LdS16(r, r[4] + kMarkerDrawB));
    fen::OutArg(r, 2, fen::Ld8(r, r[4] + kMarkerDrawC));
    r[0] = fen::Sext16(r[5]);
    r[1] = fen::Sext16(r[6]);
    r[2] = kOpaque;
    r[3] = r[7];
    FEN_CALL(DrawCentredNumber);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
