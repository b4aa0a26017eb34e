// The per-frame display of one grid entity: the idle animation re-picked
// when the running one has ended, the animation object restarted when the
// request changed, the stillness count, the screen position from the world
// position, view and lift, whether the entity is drawn this frame, the
// display entries, the object's parameters and ticks, the marker image; and
// the lift that raises or lowers the entity's image.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kIdleTablePool = 0x023046CC, kSequenceIndexPool = 0x023046D0, kViewOffsetPool = 0x023046D4,
              kFrameCounterPool = 0x023046D8, kParamBasePool = 0x023046E0, kBlinkBiasPool = 0x023046E4;
constexpr u32 kObjectNoSubStep = 0x10, kObjectParamsSet = 0x20;
constexpr u32 kNoForcedAnim = 99, kIdleRows = 13, kAnimRepeat = 6, kRepeatLimit = 16, kAnimRest = 7;
constexpr u32 kStillLimit = 10, kStillFewFrames = 3;
constexpr u32 kLiftTop = 51200, kLiftRise = 2048, kLiftFall = 3072;
constexpr u32 kLiftRising = 1, kLiftFrozen = 2;
constexpr u32 kBlinkFlags = 0x400, kParamSpan = 0xC00, kLayerShift = 10;
// The frame: outgoing stack words, the position pair, the frame record of
// four points, the status mask pair, the six parameter halfwords.
constexpr u32 kOutArgs = 0, kPair = 16, kFrameRec = 20, kMaskRec = 36, kParams = 44, kFrame = 56;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

u32 Asr8(u32 v) { return fen::Asr(v, 8); }
} // namespace

// One frame of entity r0's display.
FEN_FUNC(UpdateEntityDisplay) {
    FEN_CYCLES(12);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[6] = ModeState(r);
    r[7] = fen::Ld32(r, fen::Ld32(r, kFrameCounterPool));
    r[8] = fen::Ld32(r, r[6] + kMsFollowed) == r[4] ? 0 : fen::Ld8(r, r[6] + kMsRestoreByte1A245);
    if (fen::Ld8(r, r[5] + kDataByteD8) == 2) r[8] = 1;

    // An ended idle animation is picked again.
    if (fen::Ld8(r, r[4] + kEntAnimRequest) == fen::Ld8(r, r[4] + kEntAnim) &&
        fen::Ld8(r, r[4] + kEntFacingRequest) == fen::Ld8(r, r[4] + kEntFacing) &&
        fen::Ld8(r, r[4] + kEntAnimFlag) == 0) {
        FEN_CYCLES(3);
        r[0] = r[4] + kEntObject;
        FEN_CALL(ObjRecIsRunning);
        if (r[0] == 0) {
            FEN_CYCLES(3);
            r[0] = r[4];
            FEN_CALL(PickEntityAnimation);
            FEN_CYCLES(8);
            r[9] = r[0];
            fen::St8(r, r[4] + kEntDisplayed, 1);
            r[10] = fen::Ld8(r, r[5] + kDataForcedAnim);
            if (r[10] == kNoForcedAnim) {
                r[0] = fen::Ld8(r, r[4] + kEntAnim);
                if (r[0] < kIdleRows) {
                    FEN_CYCLES(6);
                    r[1] = fen::Ld8(r, r[5] + kDataStatusD2) == 1             ? 2
                           : fen::Ld8(r, r[4] + kEntByte23) < kStillFewFrames ? 0
                                                                              : 1;
                    r[10] = fen::Ld8(r, fen::Ld32(r, kIdleTablePool) + r[1] * kIdleRows + r[0]);
                    if (r[10] == kAnimRest) r[10] = r[9];
                } else {
                    r[10] = kNoForcedAnim;
                }
            }
            if (r[10] != kNoForcedAnim) {
                FEN_CYCLES(8);
                fen::St8(r, r[4] + kEntAnimRequest, r[10]);
                fen::St8(r, r[4] + kEntAnimStep, 0);
                fen::St8(r, r[4] + kEntFacingRequest, fen::Ld8(r, r[4] + kEntFacing) & 7);
                fen::St8(r, r[4] + kEntAnimFlag, 1);
                if (fen::Ld8(r, r[5] + kDataByte23D) == 0 && r[10] == kAnimRepeat) {
                    r[0] = (fen::Ld8(r, r[4] + kEntAnimState) + 1) & 0xFF;
                    fen::St8(r, r[4] + kEntAnimState, r[0]);
                    if (r[0] == kRepeatLimit) fen::St8(r, r[4] + kEntAnimRequest, r[9]);
                }
            }
        }
    }
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kEntObjectFlags, fen::Ld16(r, r[4] + kEntObjectFlags) | kObjectNoSubStep);

    // A changed request restarts the object.
    if (fen::Ld8(r, r[4] + kEntAnim) != fen::Ld8(r, r[4] + kEntAnimRequest) ||
        fen::Ld8(r, r[4] + kEntFacing) != fen::Ld8(r, r[4] + kEntFacingRequest) ||
        fen::Ld8(r, r[4] + kEntAnimFlag) != 0) {
        FEN_CYCLES(10);
        fen::St8(r, r[4] + kEntAnim, fen::Ld8(r, r[4] + kEntAnimRequest));
        fen::St8(r, r[4] + kEntFacing, fen::Ld8(r, r[4] + kEntFacingRequest));
        fen::St8(r, r[4] + kEntAnimFlag, 0);
        r[9] = fen::Ld8(r, r[4] + kEntAnimStep) != 0 ? 2 : fen::LdS16(r, r[4] + kEntFirstUnit);
        if (fen::Ld8(r, r[4] + kEntAnimStep) != 0) {
            FEN_CALL(GetModeObjectHandle);
        } else if (r[8] != 0) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, kSequenceIndexPool);
            FEN_CALL(ModeTable16B);
        } else {
            r[0] = fen::LdS16(r, r[4] + kEntGfxResource);
        }
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[4] + kEntObject;
        FEN_CALL(AnimObjSetSequence);
        FEN_CALL(Rand16Next);
        FEN_CYCLES(12);
        fen::OutArg(r, 0, fen::Ld8(r, r[4] + kEntAnimStep) != 0 ? 0 : fen::Ld8(r, r[4] + kEntAllocIndex));
        fen::OutArg(r, 1, r[0] & 3);
        fen::OutArg(r, 2, 0);
        fen::OutArg(r, 3, 0);
        r[0] = r[4] + kEntObject;
        r[1] = fen::Ld8(r, r[4] + kEntAnimRequest);
        r[2] = fen::Ld8(r, r[4] + kEntFacingRequest);
        r[3] = r[9];
        FEN_CALL(ObjRecSetupAndStart);
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[4] + kEntAnimStep) == 0 && r[8] == 0 && fen::Ld8(r, r[5] + kDataByte171) != 0) {
            r[0] = r[4] + kEntObject;
            r[1] = 1;
            FEN_CALL(ObjRecSetPaused);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kEntAnimRequest) != kAnimRepeat) fen::St8(r, r[4] + kEntAnimState, 0);
    }

    // Frames without movement, up to 10.
    FEN_CYCLES(10);
    if (fen::Ld32(r, r[4] + kEntPixelX) == fen::Ld32(r, r[4] + kEntLastPixelX) &&
        fen::Ld32(r, r[4] + kEntPixelY) == fen::Ld32(r, r[4] + kEntLastPixelY)) {
        r[0] = fen::Ld8(r, r[4] + kEntByte23);
        if (r[0] < kStillLimit) fen::St8(r, r[4] + kEntByte23, r[0] + 1);
    } else {
        fen::St8(r, r[4] + kEntByte23, 0);
    }
    fen::St32(r, r[4] + kEntLastPixelX, fen::Ld32(r, r[4] + kEntPixelX));
    fen::St32(r, r[4] + kEntLastPixelY, fen::Ld32(r, r[4] + kEntPixelY));

    // Screen position, depth and the shake; r9 = sx, r10 = sy, r11 = depth.
    FEN_CYCLES(16);
    {
        const u32 view = r[6] + fen::Ld32(r, kViewOffsetPool);
        const u32 px = fen::Ld32(r, r[4] + kEntPixelX), py = fen::Ld32(r, r[4] + kEntPixelY);
        const u32 raisedY = py - fen::Ld32(r, r[4] + kEntHeight) - fen::Ld32(r, r[5] + kDataProgress);
        r[9] = Asr8(px) - fen::LdS16(r, view);
        r[10] = Asr8(raisedY) - fen::LdS16(r, view + 2);
        r[11] = fen::DivPow2(Asr8(py) - fen::LdS16(r, view + 2), 1);
        if (fen::Ld8(r, r[5] + kDataByte160) == 0) r[11] -= 1;
        fen::St16(r, r[fen::SP] + kPair, Asr8(px));
        fen::St16(r, r[fen::SP] + kPair + 2, Asr8(raisedY));
    }
    FEN_CALL(ModeGlobalByteB);
    FEN_CYCLES(3);
    // The shake, kept for the marker: +2 on even frames, -2 on odd ones.
    const u32 shake = r[0] == 0 ? 0 : (r[7] & 1) == 0 ? 2 : static_cast<u32>(-2);
    r[9] += shake;

    // Drawn this frame (r8 from here on).
    if (fen::Ld8(r, r[5] + kDataByte172) != 0) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[5] + kDataByte173) != 0) r[9] += (r[7] & 4) != 0 ? 1 : static_cast<u32>(-1);
        r[8] = fen::Ld8(r, r[5] + kDataByte174) == 0 ? 1 : 0;
    } else {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(EntityShownCheckB);
        FEN_CYCLES(3);
        r[8] = fen::Ld8(r, r[5] + kDataByte170) != 0 ? 0 : r[0];
    }

    // The display entries, then the lift.
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kFrameRec;
    r[1] = 4;
    r[2] = r[4] + kEntObject;
    FEN_CALL(ObjRecGetPoints);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[5] + kDataRecordKey);
    r[1] = r[fen::SP] + kPair;
    r[2] = r[fen::SP] + kFrameRec;
    r[3] = fen::Ld8(r, r[6] + kMsIconPriority);
    FEN_CALL(IconElementSetPosition);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kMaskRec;
    r[1] = r[4];
    FEN_CALL(GetStatusMask);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[8] != 0 && fen::Ld8(r, r[5] + kDataByte156) != 0 ? 1 : 0);
    r[0] = fen::Ld32(r, r[5] + kDataRecordKey);
    r[1] = fen::LdS16(r, r[5] + kDataKindId);
    r[2] = fen::Ld32(r, r[fen::SP] + kMaskRec);
    r[3] = fen::Ld32(r, r[fen::SP] + kMaskRec + 4);
    FEN_CALL(IconElementSetMask);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[11];
    FEN_CALL(TrackedEffectsFollowEntity);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(StepEntityLift);

    if (r[8] != 0) {
        FEN_CYCLES(16);
        {
            const u32 base = fen::Ld32(r, kParamBasePool), at = r[fen::SP] + kParams;
            fen::St16(r, at, base);
            fen::St16(r, at + 2, base + kParamSpan);
            fen::St16(r, at + 4, base);
            fen::St16(r, at + 6, 0);
            fen::St16(r, at + 8, 0);
            fen::St16(r, at + 10, fen::Ld8(r, r[6] + kMsIconPriority) << kLayerShift);
        }
        bool blink = false;
        r[0] = fen::Ld8(r, r[5] + kDataByteBC);
        if (fen::Ld8(r, r[5] + kDataSide) != 0 && (r[0] < 11 || r[0] > 14))
            blink = ((fen::Ld32(r, kBlinkBiasPool) + fen::LdS16(r, r[5] + kDataKindId)) & 0xFFFF) <= 2;
        if (fen::Ld8(r, r[5] + kDataHidden) == 1 && fen::Ld8(r, r[6] + kMsHiddenDrawn) != 0) blink = true;
        if (blink) {
            FEN_CALL(LayerObjectsShown);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                if ((r[7] & 1) != 0) {
                    r[fen::SP] += kFrame;
                    FEN_POP_RETURN(kSaved);
                }
            } else {
                FEN_CALL(CallWithZero);
                FEN_CYCLES(2);
                if (r[0] == 0) {
                    FEN_CALL(GlobalByteAGet);
                    FEN_CYCLES(2);
                    if (r[0] == 0) fen::St16(r, r[fen::SP] + kParams + 6, kBlinkFlags);
                }
            }
        }
        FEN_CYCLES(5);
        fen::St16(r, r[4] + kEntObjectFlags, fen::Ld16(r, r[4] + kEntObjectFlags) | kObjectParamsSet);
        r[0] = r[4] + kEntObject;
        r[1] = r[fen::SP] + kParams;
        FEN_CALL(ObjRecSetParams6);
        FEN_CYCLES(3);
        // r8 = the marker image's flag from here on.
        r[8] = fen::Ld8(r, r[5] + kDataSide) == 0 || fen::Ld8(r, r[5] + kDataByteD8) == 2 ? 1 : 0;
        r[0] = r[5];
        FEN_CALL(EntityHasStatus250);
        FEN_CYCLES(10);
        if (r[0] != 0 || fen::Ld8(r, r[5] + kDataByteBC) == 7) r[8] = 1;
        fen::St16(r, r[4] + kEntDepth, r[11]);
        fen::St16(r, r[4] + kEntScreenX, r[9]);
        fen::St16(r, r[4] + kEntScreenY, r[10]);
        if (fen::Ld8(r, r[5] + kDataLiftMode) != kLiftFrozen) {
            r[0] = fen::Ld8(r, r[5] + kDataStatusC4);
            if (r[0] == 6 || r[0] == 2 || fen::Ld8(r, r[5] + kDataStatusBF) == 4)
                fen::St16(r, r[4] + kEntScreenX, r[9] + (r[7] & 2));
            r[0] = fen::Ld8(r, r[4] + kEntByte22);
            if (r[0] == 0 || (r[0] == 1 && (r[7] & 1) != 0)) {
                r[0] = r[4] + kEntObject;
                FEN_CALL(ObjRecTick);
            }
        }
        FEN_CYCLES(14);
        {
            const u32 view = r[6] + fen::Ld32(r, kViewOffsetPool);
            fen::St16(r, r[5] + kDataDisplayX,
                      Asr8(fen::Ld32(r, r[4] + kEntPixelX)) + fen::LdS16(r, r[4] + kEntMarkerDX));
            fen::St16(r, r[5] + kDataDisplayY,
                      Asr8(fen::Ld32(r, r[4] + kEntPixelY)) + fen::LdS16(r, r[4] + kEntMarkerDY));
            r[3] = fen::Sext16(fen::Ld16(r, r[5] + kDataDisplayX) - fen::LdS16(r, view) + shake);
            r[10] = fen::Sext16(fen::Ld16(r, r[5] + kDataDisplayY) - fen::LdS16(r, view + 2));
        }
        if (fen::Ld8(r, r[4] + kEntByte22) == 0) {
            FEN_CYCLES(5);
            fen::OutArg(r, 0, r[10]);
            r[0] = fen::Ld8(r, r[5] + kDataByte160);
            r[1] = fen::Ld8(r, r[5] + kDataTileClass);
            r[2] = r[8];
            FEN_CALL(QueueTableSprite);
        }
    }

    // The object's own sub-steps.
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[5] + kDataStatusC4);
    if (r[0] != 1 && r[0] != 6) {
        r[8] = 1;
        if (fen::Ld8(r, r[6] + kMsByte78B) != 0) {
            FEN_CALL(GetSecondByteC8B);
            FEN_CYCLES(2);
            if (r[0] == 0) r[8] = 3;
        }
        if (r[8] == 1) {
            FEN_CYCLES(4);
            r[0] = fen::Ld8(r, r[4] + kEntAnim);
            if ((r[0] == 0 || r[0] == 7) && static_cast<s32>(fen::Ld32(r, r[5] + kDataLevel110)) > 1) r[8] = 2;
        }
        for (; r[8] != 0; r[8]--) {
            FEN_CYCLES(3);
            r[0] = r[4] + kEntObject;
            FEN_CALL(ObjRecSubUpdate);
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// Raises entity r0's lift by 8 pixels a frame up to 200 while it rises,
// else lowers it by 12 down to 0; a held lift stays.
FEN_FUNC(StepEntityLift) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kEntData);
    if (fen::Ld8(r, r[1] + kDataByte172) != 0) FEN_RETURN_LR();
    r[2] = fen::Ld32(r, r[1] + kDataProgress);
    if (fen::Ld8(r, r[1] + kDataLiftMode) == kLiftRising) {
        FEN_CYCLES(4);
        if (static_cast<s32>(r[2]) < static_cast<s32>(kLiftTop)) {
            r[2] += kLiftRise;
            if (static_cast<s32>(r[2]) > static_cast<s32>(kLiftTop)) r[2] = kLiftTop;
            fen::St32(r, r[1] + kDataProgress, r[2]);
        }
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[2] -= kLiftFall;
    if (static_cast<s32>(r[2]) < 0) r[2] = 0;
    fen::St32(r, r[1] + kDataProgress, r[2]);
    FEN_RETURN_LR();
}
