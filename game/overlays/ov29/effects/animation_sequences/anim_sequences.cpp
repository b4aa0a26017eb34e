// The animation steps of an effect use: the lead animation at the user, the
// user's pose with its sound and follow-up, the hit on a target or a tile,
// and the pair on target and user at once. Overlay 10 runs the animations
// themselves; these fill its 20-byte request in their frames, choose the
// animation id, wait frame by frame and track the running animations.
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
// EffectAnimRequest, 20 bytes, built in the caller's frame.
constexpr u32 kReqAnim = 0x00, kReqKind = 0x02, kReqX = 0x04, kReqY = 0x06, kReqPointX = 0x08, kReqPointY = 0x0A,
              kReqDirection = 0x0C, kReqZero = 0x10, kRequestBytes = 20, kRequestFrame = 24;
// The word after the request in the lead and pose frames: the variant flag.
constexpr u32 kFrameVariant = kRequestBytes;
// Overlay 10's animation records: 24 bytes by animation id, 28 by hit animation.
constexpr u32 kRecLeadFigure = 0, kRecFollowUp = 2, kRecHitAnim = 4, kHitPointIndex = 0x19;
constexpr u32 kNoPoint = 0xFFFFFFFF;
constexpr u32 kBareTileKind = 1, kTilePixels = 24, kTileCentreX = 12, kTileCentreY = 16;
constexpr u32 kTrackFollowUp = 1, kTrackLead = 5, kTrackHit = 6;
// Wait kinds of the frame waits.
constexpr u32 kWaitRamp = 0x26, kWaitHit = 0x28, kWaitLead = 0x58, kWaitPose = 0x59, kWaitFollowUp = 0x5A,
              kWaitHitStart = 0x5B, kWaitScreen = 0x5C, kWaitBox = 0x5D, kWaitTurn = 0x15;
constexpr u32 kScreenModeAnim = 5, kLevelStep = 32, kLevelTop = 255;
constexpr u32 kPoseWaitPasses = 120, kTurnSteps = 8;
constexpr u32 kPoseSpinLeft = 99, kPoseSpinRight = 98;
constexpr u32 kStatusFinished = 1, kStatusFollowUp = 2;
constexpr u32 kPoseSound = 0x214, kFixedDisplayWord = 12;
constexpr u32 kHitAlongUserA = 500, kHitAlongUserB = 80;
constexpr u32 kFocusHeldId = 82, kDisplayRollId = 118, kDisplayTableId = 296;
constexpr u32 kDisplayWordA = 0x1A234, kDisplayWordB = kMsWord1A238;
constexpr u32 kSlotsChecked = 20;
constexpr u32 kSuppressIdA = 156, kSuppressIdB = 8;
constexpr u32 kUseModeStatePool = 0x0232560C;

// The request's pixel position from `entity`'s position words (1/256 pixel).
void PixelOf(u32* r, u32 request, u32 entity) {
    fen::St16(r, request + kReqX, fen::Asr(fen::Ld32(r, entity + kEntPixelX), 8));
    fen::St16(r, request + kReqY, fen::Asr(fen::Ld32(r, entity + kEntPixelY), 8));
}

// r0 = EffectAnimId(entry's id, ActionTileCheck(user), variant): the
// animation id, worked out again at each use.
fen::Flow AnimId(fen::Frame& f, u32* r, u32 user, u32 entry, u32 variant, u32 nthAmbientIndexFor,
                 u32 nthEffectAnimId) {
    FEN_CYCLES(3);
    r[0] = user;
    FEN_CALL_NTH(AmbientIndexFor, nthAmbientIndexFor);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = fen::Ld16(r, entry + kEeEffectId);
    r[2] = variant;
    FEN_CALL_NTH(EffectAnimId, nthEffectAnimId);
    return fen::Flow::Next;
}

// r0 = EffectVariantApplies(user, entry).
fen::Flow Variant(fen::Frame& f, u32* r, u32 user, u32 entry) {
    FEN_CYCLES(2);
    r[0] = user;
    r[1] = entry;
    FEN_CALL(EffectVariantApplies);
    return fen::Flow::Next;
}

// r0 = the field `offset` (signed halfword) of overlay 10's 24-byte record
// of animation id r0.
fen::Flow RecordHalf(fen::Frame& f, u32* r, u32 offset) {
    FEN_CALL_OVERLAY(Ov10Rec24At);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[0] + offset);
    return fen::Flow::Next;
}

// Waits while the animation of handle `handle` runs.
fen::Flow WaitWhileRunning(fen::Frame& f, u32* r, u32 handle) {
    for (;;) {
        FEN_CYCLES(3);
        r[0] = fen::Sext16(handle);
        FEN_CALL_OVERLAY(Ov10SlotLookup);
        FEN_CYCLES(2);
        if (r[0] == 0) return fen::Flow::Next;
        r[0] = kWaitHit;
        FEN_CALL(ModeWaitFrame);
    }
}

// The hit animation's screen: the message box closed first when overlay 10
// asks for it.
fen::Flow HitScreen(fen::Frame& f, u32* r, u32 request) {
    FEN_CYCLES(2);
    r[0] = request;
    FEN_CALL_OVERLAY(Ov10AnimNeedsScreen);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = kWaitBox;
    FEN_CALL(WaitMessageBoxFree);
    r[0] = kWaitBox;
    FEN_CALL(ModeWaitFrame);
    return fen::Flow::Next;
}
} // namespace

// The lead animation at user r0 for entry r1 when r2 (play) is set; r0 =
// overlay 10's lead value of the animation id, played or not. Effects that
// fade the mode table's entry 1 ease it down while the animation runs; a
// ramped effect brings the display level up first.
FEN_FUNC(PlayEffectLeadAnimation) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kRequestFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_DO(Variant(f, r, r[4], r[5]));
    fen::St32(r, r[fen::SP] + kFrameVariant, r[0]);
    FEN_DO(AnimId(f, r, r[4], r[5], fen::Ld32(r, r[fen::SP] + kFrameVariant), 1, 1));
    FEN_CALL_OVERLAY(Ov10LeadAnimValue);
    FEN_CYCLES(2);
    r[7] = r[0]; // the result
    FEN_DO(AnimId(f, r, r[4], r[5], fen::Ld32(r, r[fen::SP] + kFrameVariant), 2, 2));
    FEN_DO(RecordHalf(f, r, kRecLeadFigure));
    FEN_CYCLES(2);
    r[8] = r[0]; // the lead figure
    r[0] = r[4];
    FEN_CALL(EntityIsShown);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(EffectAnimSuppressed);
    FEN_CYCLES(3);
    if (r[0] != 0 || r[6] == 0 || r[8] == 0) goto done;
    r[0] = fen::Ld16(r, r[5] + kEeEffectId);
    FEN_CALL_OVERLAY(Ov10LeadFadeIdTest);
    FEN_CYCLES(3);
    r[9] = r[0]; // fade
    r[0] = r[4];
    FEN_CALL_NTH(AmbientIndexFor, 3);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = fen::Ld16(r, r[5] + kEeEffectId);
    r[2] = 1;
    FEN_CALL_NTH(EffectAnimId, 3);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::LdS16(r, Data(r, r[4]) + kDataKindId);
    FEN_CALL_OVERLAY(Ov10KindAnimPoint);
    FEN_CYCLES(3);
    if (r[0] == kNoPoint) {
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, 0x023250D0);
        fen::St16(r, r[fen::SP] + kReqPointX, fen::Ld16(r, r[1] + 8));
        fen::St16(r, r[fen::SP] + kReqPointY, fen::Ld16(r, r[1] + 0x0A));
    } else {
        r[2] = r[0] & 0xFF;
        r[0] = r[fen::SP] + kReqPointX;
        r[1] = r[4] + kEntObject;
        FEN_CALL(ObjRecFn1cf90);
    }
    FEN_DO(AnimId(f, r, r[4], r[5], fen::Ld32(r, r[fen::SP] + kFrameVariant), 4, 4));
    FEN_CYCLES(12);
    fen::St16(r, r[fen::SP] + kReqAnim, r[0]);
    fen::St16(r, r[fen::SP] + kReqKind, fen::Ld16(r, Data(r, r[4]) + kDataKindId));
    PixelOf(r, r[fen::SP], r[4]);
    fen::St32(r, r[fen::SP] + kReqDirection, fen::Ld8(r, Data(r, r[4]) + kDataDirection));
    fen::St32(r, r[fen::SP] + kReqZero, 0);
    r[0] = r[fen::SP];
    r[1] = 1;
    FEN_CALL(PrepareEffectAnimScreen);
    r[0] = kWaitLead;
    FEN_CALL_NTH(ModeWaitFrame, 1);
    r[0] = r[fen::SP];
    FEN_CALL_OVERLAY(Ov10StartLeadAnim);
    FEN_CYCLES(4);
    r[10] = r[0]; // the handle
    r[1] = r[4];
    r[2] = kTrackLead;
    FEN_CALL(TrackedEffectAdd);
    r[0] = 1;
    FEN_CALL(ModeTable16At);
    FEN_CYCLES(3);
    r[11] = r[0]; // the level of entry 1
    if (r[9] == 0) {
        r[0] = fen::Ld16(r, r[5] + kEeEffectId);
        FEN_CALL_OVERLAY(Ov10FxIdIsSpecial);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CALL(ModeRecordByte4Get);
            FEN_CYCLES(2);
            r[8] = r[0];
            r[0] = 1;
            FEN_CALL(GlobalByteASet);
            for (;;) {
                FEN_CYCLES(6);
                r[8] = fen::Sext16(r[8] + kLevelStep);
                const bool top = static_cast<s32>(r[8]) > static_cast<s32>(kLevelTop);
                if (top) r[8] = kLevelTop;
                r[0] = r[8];
                FEN_CALL(ModeRecordByte4SetClamped);
                r[0] = kWaitRamp;
                FEN_CALL_NTH(ModeWaitFrame, 2);
                if (top) break;
            }
        }
    }
    for (;;) {
        FEN_CYCLES(4);
        r[0] = fen::Sext16(r[10]);
        FEN_CALL_OVERLAY(Ov10SlotLookup);
        FEN_CYCLES(3);
        if (r[0] == 0 || r[9] == 0) break;
        if (static_cast<s32>(r[11]) > static_cast<s32>(kLevelStep)) {
            r[11] -= kLevelStep;
        } else {
            r[11] = 0;
            r[9] = 0;
        }
        r[0] = r[11];
        r[1] = 1;
        FEN_CALL(ShownValueSet);
        r[0] = kWaitRamp;
        FEN_CALL_NTH(ModeWaitFrame, 3);
    }
done:
    r[0] = r[7];
    r[fen::SP] += kRequestFrame;
    FEN_POP_RETURN(kSaved);
}

namespace {
// The pose's spin: eight steps, each one direction on and two frames long;
// r6 holds the starting direction, r9 the step (-1 or +1).
fen::Flow SpinPose(fen::Frame& f, u32* r, bool firstShowsStart) {
    FEN_CYCLES(4);
    r[0] = r[fen::SP];
    r[1] = r[4];
    r[2] = r[5];
    r[3] = r[8];
    FEN_CALL(StartEffectFollowUpAnimation);
    for (r[7] = 0; r[7] < kTurnSteps; r[7]++) {
        FEN_CYCLES(6);
        if (!(firstShowsStart && r[7] == 0)) r[6] += r[9];
        r[6] &= 7;
        r[0] = r[4];
        r[1] = 0;
        r[2] = r[6];
        FEN_CALL(SetEntityAnimDirect);
        r[0] = 2;
        r[1] = kWaitTurn;
        FEN_CALL(ModeWaitFrames);
    }
    return fen::Flow::Next;
}
} // namespace

// The user's pose for entry r1 with its sound, and the follow-up animation
// from overlay 10's record; two of the poses are a spin on the spot.
FEN_FUNC(PlayEffectUseAnimation) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kRequestFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[11] = 0; // followed
    r[10] = fen::Ld32(r, fen::Ld32(r, kUseModeStatePool));
    FEN_DO(Variant(f, r, r[4], r[5]));
    fen::St32(r, r[fen::SP] + kFrameVariant, r[0]);
    FEN_DO(AnimId(f, r, r[4], r[5], fen::Ld32(r, r[fen::SP] + kFrameVariant), 1, 1));
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::LdS16(r, Data(r, r[4]) + kDataKindId);
    FEN_CALL_OVERLAY(Ov10AnimPoseCode);
    FEN_CYCLES(2);
    r[7] = r[0]; // the pose code
    FEN_DO(AnimId(f, r, r[4], r[5], fen::Ld32(r, r[fen::SP] + kFrameVariant), 2, 2));
    FEN_DO(RecordHalf(f, r, kRecFollowUp));
    FEN_CYCLES(2);
    if (r[0] == 0) {
        fen::St16(r, r[fen::SP] + kReqAnim, 0);
    } else {
        FEN_DO(AnimId(f, r, r[4], r[5], fen::Ld32(r, r[fen::SP] + kFrameVariant), 3, 3));
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = fen::LdS16(r, Data(r, r[4]) + kDataKindId);
        FEN_CALL_OVERLAY(Ov10KindAnimPoint);
        FEN_CYCLES(3);
        if (r[0] == kNoPoint) {
            FEN_CYCLES(5);
            r[1] = fen::Ld32(r, 0x02325608);
            fen::St16(r, r[fen::SP] + kReqPointX, fen::Ld16(r, r[1] + 4));
            fen::St16(r, r[fen::SP] + kReqPointY, fen::Ld16(r, r[1] + 6));
        } else {
            r[2] = r[0] & 0xFF;
            r[0] = r[fen::SP] + kReqPointX;
            r[1] = r[4] + kEntObject;
            FEN_CALL(ObjRecFn1cf90);
        }
        FEN_DO(AnimId(f, r, r[4], r[5], fen::Ld32(r, r[fen::SP] + kFrameVariant), 4, 4));
        FEN_CYCLES(12);
        fen::St16(r, r[fen::SP] + kReqAnim, r[0]);
        fen::St16(r, r[fen::SP] + kReqKind, fen::Ld16(r, Data(r, r[4]) + kDataKindId));
        PixelOf(r, r[fen::SP], r[4]);
        fen::St32(r, r[fen::SP] + kReqDirection, fen::Ld8(r, Data(r, r[4]) + kDataDirection));
        fen::St32(r, r[fen::SP] + kReqZero, 0);
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = 1;
    FEN_CALL_OVERLAY(Ov10UseAnimAtHeldEntity);
    FEN_CYCLES(4);
    r[6] = r[4]; // focus
    if (r[0] != 0 || fen::Ld16(r, r[5] + kEeEffectId) == kFocusHeldId) r[6] = fen::Ld32(r, r[10] + kMsFollowed);
    r[0] = r[6];
    FEN_CALL(EntityExists_at_02325620);
    FEN_CYCLES(4);
    if (r[0] == 0) r[6] = r[4];
    PixelOf(r, r[fen::SP], r[6]);
    r[0] = r[6];
    FEN_CALL_NTH(EntityIsShown, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(EffectAnimSuppressed);
    FEN_CYCLES(3);
    if (r[0] != 0) goto done;
    r[0] = fen::Ld16(r, r[5] + kEeEffectId);
    if (r[0] == kDisplayTableId) {
        FEN_CYCLES(3);
        r[0] = 7;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(10);
        r[8] = r[0];
        r[1] = fen::Ld32(r, fen::Ld32(r, 0x02325610) + fen::Lsl(r[8], 2));
        fen::St32(r, fen::Ld32(r, 0x02325614), r[8]);
        fen::St32(r, r[10] + kDisplayWordA, r[1]);
        fen::St32(r, r[10] + kDisplayWordB, r[1]);
        r[0] = 0;
        r[1] = r[8] + 4;
        FEN_CALL(SetSecondWordCC0);
        r[0] = r[6];
        r[1] = fen::Ld32(r, 0x02325618);
        FEN_CALL(LogMessageIfSeen);
        r[0] = r[6];
        r[1] = kPoseSound;
        FEN_CALL_NTH(PlaySoundIfSet, 1);
    } else if (r[0] == kDisplayRollId) {
        FEN_CYCLES(5);
        fen::St32(r, r[10] + kDisplayWordA, kFixedDisplayWord);
        fen::St32(r, r[10] + kDisplayWordB, kFixedDisplayWord);
        r[0] = r[6];
        r[1] = kPoseSound;
        FEN_CALL_NTH(PlaySoundIfSet, 2);
    }
    FEN_DO(AnimId(f, r, r[4], r[5], fen::Ld32(r, r[fen::SP] + kFrameVariant), 5, 5));
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::LdS16(r, Data(r, r[4]) + kDataKindId);
    FEN_CALL_OVERLAY(Ov10AnimSoundId);
    FEN_CYCLES(2);
    if (r[0] != kNoSound) FEN_CALL(PlaySoundId);
    FEN_CYCLES(2);
    if (r[7] == kPoseSpinLeft || r[7] == kPoseSpinRight) {
        r[0] = r[6];
        FEN_CALL_NTH(EntityIsShown, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) goto done;
        FEN_CYCLES(4);
        r[9] = r[7] == kPoseSpinLeft ? ~0u : 1;
        r[8] = fen::Ld32(r, r[fen::SP] + kFrameVariant);
        r[6] = fen::Ld8(r, Data(r, r[4]) + kDataDirection);
        FEN_DO(SpinPose(f, r, r[7] == kPoseSpinRight));
        goto done;
    }
    // The pose: an alternative resource while the user holds status +0xD8
    // value 2 or another entity is followed with the restore byte set.
    FEN_CYCLES(6);
    r[9] = 0;
    if (fen::Ld8(r, Data(r, r[4]) + kDataByteD8) == 2 ||
        (fen::Ld32(r, r[10] + kMsFollowed) != r[4] && fen::Ld8(r, r[10] + kMsRestoreByte1A245) != 0))
        r[9] = 1;
    if (fen::Ld8(r, r[4] + kEntAnimStep) != 0) {
        r[0] = kWaitPose;
        FEN_CALL_NTH(ModeWaitFrame, 1);
        FEN_CYCLES(2);
        r[8] = fen::LdS16(r, r[4] + kEntGfxResource);
    } else {
        for (r[8] = 0; r[8] < kSlotsChecked; r[8]++) {
            FEN_CYCLES(5);
            r[6] = fen::Ld32(r, r[10] + kMsThirdListPtrs + fen::Lsl(r[8], 2));
            r[0] = r[6];
            FEN_CALL(EntityExists_at_02325620);
            FEN_CYCLES(3);
            if (r[0] == 0 || r[6] == r[4] || fen::Ld8(r, r[6] + kEntAnimStep) == 0) continue;
            r[0] = r[6];
            r[1] = fen::Ld8(r, Data(r, r[6]) + kDataDirection);
            FEN_CALL(SetEntityAnimation);
            FEN_CYCLES(2);
            fen::St8(r, r[6] + kEntAnimStep, 0);
        }
        r[0] = kWaitPose;
        FEN_CALL_NTH(ModeWaitFrame, 1);
        FEN_CYCLES(4);
        r[0] = r[9] != 0 ? fen::Ld32(r, 0x0232561C) : fen::LdS16(r, Data(r, r[4]) + kDataKindId);
        FEN_CALL(KindDefHalf16B);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = 1;
        FEN_CALL(EnsureModeObject);
        FEN_CYCLES(3);
        r[8] = r[0];
        if (r[9] == 0) fen::St8(r, r[4] + kEntAnim, 0xFF);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[7];
    r[2] = fen::Ld8(r, Data(r, r[4]) + kDataDirection);
    FEN_CALL(SetEntityAnimDirect);
    FEN_CYCLES(3);
    r[0] = fen::Sext16(r[8]);
    r[1] = fen::Ld8(r, r[4] + kEntAnimRequest);
    FEN_CALL(ResGroupCheck);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kEntAnimStep, r[0] != 0 ? 1 : 0);
    fen::St8(r, r[4] + kEntDisplayed, 0);
    for (r[9] = 0; r[9] < kPoseWaitPasses; r[9]++) {
        FEN_CYCLES(4);
        r[0] = kWaitPose;
        FEN_CALL_NTH(ModeWaitFrame, 2);
        r[0] = r[4] + kEntObject;
        FEN_CALL(ObjRecFrameFlags);
        FEN_CYCLES(4);
        r[6] = r[0];
        if (r[7] == 0 || r[7] == 7 || r[7] == 9) r[6] |= kStatusFollowUp;
        if ((r[6] & kStatusFollowUp) != 0 && r[11] == 0) {
            FEN_CYCLES(5);
            r[3] = fen::Ld32(r, r[fen::SP] + kFrameVariant);
            r[0] = r[fen::SP];
            r[1] = r[4];
            r[2] = r[5];
            FEN_CALL(StartEffectFollowUpAnimation);
            r[11] = 1;
        }
        FEN_CYCLES(3);
        if ((r[6] & kStatusFinished) != 0 || fen::Ld8(r, r[4] + kEntDisplayed) != 0) break;
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kEntDisplayed, 0);
    r[0] = fen::Ld16(r, r[5] + kEeEffectId);
    FEN_CALL_OVERLAY(Ov10SetupAfterPoseTest);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_CALL(WaitEffectsDone);
    }
done:
    r[fen::SP] += kRequestFrame;
    FEN_POP_RETURN(kSaved);
}

// The follow-up animation of request r0 for user r1 and entry r2 (variant
// r3), when the request names an animation and its record has one.
FEN_FUNC(StartEffectFollowUpAnimation) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[6] = r[3];
    FEN_DO(AnimId(f, r, r[5], r[7], r[6], 1, 1));
    FEN_CALL_OVERLAY(Ov10Rec24At);
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[4] + kReqAnim) == 0 || fen::LdS16(r, r[0] + kRecFollowUp) == 0)
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(PrepareEffectAnimScreen);
    r[0] = kWaitFollowUp;
    FEN_CALL(ModeWaitFrame);
    r[0] = r[4];
    FEN_CALL_OVERLAY(Ov10StartFollowUpAnim);
    FEN_CYCLES(3);
    r[1] = r[5];
    r[2] = kTrackFollowUp;
    FEN_CALL(TrackedEffectAdd);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The hit animation of entry r2 on target r1, or at tile position r3 when no
// target is present; waits until it has run.
FEN_FUNC(PlayEffectTargetAnimation) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kRequestFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Variant(f, r, r[4], r[6]));
    FEN_CYCLES(2);
    r[11] = r[0] != 0 ? 1 : 0;
    FEN_DO(AnimId(f, r, r[4], r[6], r[11], 1, 1));
    FEN_DO(RecordHalf(f, r, kRecHitAnim));
    FEN_CYCLES(2);
    r[10] = r[0]; // the hit animation
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02325620);
    FEN_CYCLES(2);
    r[8] = 0; // the target's data block
    if (r[0] != 0) {
        r[8] = Data(r, r[5]);
        r[0] = r[5];
        FEN_CALL(EntityIsShown);
    } else {
        r[0] = r[7];
        FEN_CALL(EntityNearViewCentre);
    }
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    if (r[8] == 0) {
        FEN_DO(AnimId(f, r, r[4], r[6], r[11], 2, 2));
        FEN_CYCLES(2);
        if (r[0] == kHitAlongUserA) goto done;
    }
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(EffectAnimSuppressed);
    FEN_CYCLES(3);
    if (r[0] != 0 || r[10] == 0) goto done;
    r[9] = fen::Ld32(r, 0x023258E8); // the default point record
    r[0] = r[10];
    FEN_CALL_OVERLAY(Ov10FxDefAt);
    FEN_CYCLES(2);
    r[10] = fen::LdS8(r, r[0] + kHitPointIndex);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02325620);
    FEN_CYCLES(3);
    if (r[10] == kNoPoint || r[0] == 0) {
        FEN_CYCLES(4);
        fen::St16(r, r[fen::SP] + kReqPointX, fen::Ld16(r, r[9]));
        fen::St16(r, r[fen::SP] + kReqPointY, fen::Ld16(r, r[9] + 2));
    } else {
        r[0] = r[fen::SP] + kReqPointX;
        r[1] = r[5] + kEntObject;
        r[2] = r[10] & 0xFF;
        FEN_CALL(ObjRecFn1cf90);
    }
    FEN_DO(AnimId(f, r, r[4], r[6], r[11], 3, 3));
    FEN_CYCLES(4);
    fen::St16(r, r[fen::SP] + kReqAnim, r[0]);
    if (r[8] != 0) {
        FEN_CYCLES(8);
        fen::St16(r, r[fen::SP] + kReqKind, fen::Ld16(r, r[8] + kDataKindId));
        PixelOf(r, r[fen::SP], r[5]);
        r[1] = 0;
        if (r[0] == kHitAlongUserA || r[0] == kHitAlongUserB) r[1] = fen::Ld8(r, Data(r, r[4]) + kDataDirection) & 7;
        fen::St32(r, r[fen::SP] + kReqDirection, r[1]);
    } else {
        FEN_CYCLES(8);
        fen::St16(r, r[fen::SP] + kReqKind, kBareTileKind);
        fen::St16(r, r[fen::SP] + kReqX, fen::Ld16(r, r[7]) * kTilePixels + kTileCentreX);
        fen::St16(r, r[fen::SP] + kReqY, fen::Ld16(r, r[7] + 2) * kTilePixels + kTileCentreY);
        fen::St32(r, r[fen::SP] + kReqDirection, 0);
    }
    fen::St32(r, r[fen::SP] + kReqZero, 0);
    FEN_DO(HitScreen(f, r, r[fen::SP]));
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL_OVERLAY(Ov10StartHitAnim);
    FEN_CYCLES(2);
    r[9] = r[0];
    r[0] = kWaitHitStart;
    FEN_CALL(ModeWaitFrame);
    r[0] = r[9];
    r[1] = r[5];
    r[2] = kTrackHit;
    FEN_CALL(TrackedEffectAdd);
    FEN_DO(WaitWhileRunning(f, r, r[9]));
done:
    r[fen::SP] += kRequestFrame;
    FEN_POP_RETURN(kSaved);
}

// The hit animation of entry r2 on target r1 and on user r0 at once; waits
// for the target's.
FEN_FUNC(PlayEffectPairAnimation) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
    constexpr u32 kTarget = 0, kUser = kRequestFrame;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 2 * kRequestFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_DO(Variant(f, r, r[4], r[6]));
    FEN_CYCLES(2);
    r[11] = r[0] != 0 ? 1 : 0;
    FEN_DO(AnimId(f, r, r[4], r[6], r[11], 1, 1));
    FEN_DO(RecordHalf(f, r, kRecHitAnim));
    FEN_CYCLES(2);
    r[10] = r[0]; // the hit animation
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_02325620, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02325620, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) goto done;
    }
    r[0] = r[4];
    FEN_CALL_NTH(EntityIsShown, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    r[0] = r[5];
    FEN_CALL_NTH(EntityIsShown, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(EffectAnimSuppressed);
    FEN_CYCLES(5);
    if (r[0] != 0 || Data(r, r[4]) == 0 || Data(r, r[5]) == 0 || r[10] == 0) goto done;
    r[9] = fen::Ld32(r, 0x02325B0C); // the default point record
    r[0] = r[10];
    FEN_CALL_OVERLAY(Ov10FxDefAt);
    FEN_CYCLES(2);
    r[10] = fen::LdS8(r, r[0] + kHitPointIndex);
    FEN_DO(AnimId(f, r, r[4], r[6], r[11], 2, 2));
    FEN_CYCLES(8);
    fen::St16(r, r[fen::SP] + kTarget + kReqAnim, r[0]);
    fen::St32(r, r[fen::SP] + kTarget + kReqDirection, 0);
    fen::St32(r, r[fen::SP] + kTarget + kReqZero, 0);
    for (u32 i = 0; i < kRequestBytes; i += 4)
        fen::St32(r, r[fen::SP] + kUser + i, fen::Ld32(r, r[fen::SP] + kTarget + i));
    if (r[10] == kNoPoint) {
        FEN_CYCLES(8);
        for (u32 request : {kTarget, kUser}) {
            fen::St16(r, r[fen::SP] + request + kReqPointX, fen::Ld16(r, r[9] + 0x0C));
            fen::St16(r, r[fen::SP] + request + kReqPointY, fen::Ld16(r, r[9] + 0x0E));
        }
    } else {
        r[0] = r[fen::SP] + kTarget + kReqPointX;
        r[1] = r[5] + kEntObject;
        r[2] = r[10] & 0xFF;
        FEN_CALL_NTH(ObjRecFn1cf90, 1);
        r[0] = r[fen::SP] + kUser + kReqPointX;
        r[1] = r[4] + kEntObject;
        r[2] = r[10] & 0xFF;
        FEN_CALL_NTH(ObjRecFn1cf90, 2);
    }
    FEN_CYCLES(12);
    fen::St16(r, r[fen::SP] + kTarget + kReqKind, fen::Ld16(r, Data(r, r[5]) + kDataKindId));
    PixelOf(r, r[fen::SP] + kTarget, r[5]);
    fen::St16(r, r[fen::SP] + kUser + kReqKind, fen::Ld16(r, Data(r, r[4]) + kDataKindId));
    PixelOf(r, r[fen::SP] + kUser, r[4]);
    FEN_DO(HitScreen(f, r, r[fen::SP] + kTarget));
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kTarget;
    FEN_CALL_OVERLAY_NTH(Ov10StartHitAnim, 1);
    FEN_CYCLES(2);
    r[9] = r[0];
    r[0] = r[fen::SP] + kUser;
    FEN_CALL_OVERLAY_NTH(Ov10StartHitAnim, 2);
    FEN_CYCLES(2);
    r[8] = r[0];
    r[0] = kWaitHitStart;
    FEN_CALL(ModeWaitFrame);
    r[0] = r[9];
    r[1] = r[5];
    r[2] = kTrackHit;
    FEN_CALL_NTH(TrackedEffectAdd, 1);
    r[0] = r[8];
    r[1] = r[4];
    r[2] = kTrackHit;
    FEN_CALL_NTH(TrackedEffectAdd, 2);
    FEN_DO(WaitWhileRunning(f, r, r[9]));
done:
    r[fen::SP] += 2 * kRequestFrame;
    FEN_POP_RETURN(kSaved);
}

// The animation id of effect id r0 by the sub-value r1 (effect id 31 only)
// or, with variant r2 set, the variant animation of the ids that have one.
FEN_FUNC(EffectAnimId) {
    FEN_CYCLES(4);
    if (r[0] == 31) {
        FEN_CYCLES(3);
        switch (r[1]) {
        case 1: r[0] = fen::Ld32(r, 0x02325C44); break;
        case 2: r[0] = fen::Ld32(r, 0x02325C48); break;
        case 4: r[0] = fen::Ld32(r, 0x02325C4C); break;
        case 5:
        case 7: r[0] = 0x220; break;
        default: break;
        }
        FEN_RETURN_LR();
    }
    if (r[2] == 0) FEN_RETURN_LR();
    FEN_CYCLES(4);
    switch (r[0]) {
    case 8: r[0] = fen::Ld32(r, 0x02325C54); break;
    case 25: r[0] = fen::Ld32(r, 0x02325C58); break;
    case 60: r[0] = 0x224; break;
    case 75: r[0] = fen::Ld32(r, 0x02325C5C); break;
    case 100: r[0] = fen::Ld32(r, 0x02325C60); break;
    case 151: r[0] = fen::Ld32(r, 0x02325C74); break;
    case 153: r[0] = 0x228; break;
    case 156: r[0] = fen::Ld32(r, 0x02325C50); break;
    case 205: r[0] = fen::Ld32(r, 0x02325C64); break;
    case 227: r[0] = fen::Ld32(r, 0x02325C68); break;
    case 237: r[0] = 0x22C; break;
    case 348: r[0] = fen::Ld32(r, 0x02325C6C); break;
    default:
        if (r[0] == fen::Ld32(r, 0x02325C70)) r[0] = 0x230;
        break;
    }
    FEN_RETURN_LR();
}

// Whether the variant animation of entry r1 applies for entity r0.
FEN_FUNC(EffectVariantApplies) {
    constexpr u32 kVariantKindByte = 14;
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld16(r, r[5] + kEeEffectId);
    if (r[6] == 237) {
        FEN_CALL(EntityExists_at_02325620);
        FEN_CYCLES(3);
        if (r[0] != 0 && fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
            FEN_CYCLES(4);
            r[1] = Data(r, r[4]);
            r[0] = fen::Ld8(r, r[1] + kDataKindBytes) == kVariantKindByte ||
                           fen::Ld8(r, r[1] + kDataKindBytes + 1) == kVariantKindByte
                       ? 1
                       : 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    } else if (r[6] == 25 || r[6] == 227) {
        FEN_CALL(EntityStatusBDIs);
        FEN_CYCLES(2);
        r[0] = r[0] != 0 ? 0 : 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    } else if (r[6] == 151) {
        FEN_CALL(AmbientIndexFor);
        FEN_CYCLES(2);
        if (r[0] == 1) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(EffectTargetCheckB);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when the user's tile keeps the animation of entry r1 from playing:
// effect id 156 by the tile's direction mask, id 8 off a type-1 tile.
FEN_FUNC(EffectAnimSuppressed) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld16(r, r[1] + kEeEffectId);
    if (r[4] == kSuppressIdA) {
        FEN_CALL_NTH(CallWithEntityXY, 1);
        FEN_CALL(TileTerrainCheck);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    } else if (r[4] == kSuppressIdB) {
        FEN_CALL_NTH(CallWithEntityXY, 2);
        FEN_CYCLES(3);
        r[0] = (fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask) == kTerrainOpen ? 0 : 1;
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Prepares the screen for the animation of request r0 when overlay 10 asks:
// the message box closed and, with r1 set, the screen in its animation mode.
FEN_FUNC(PrepareEffectAnimScreen) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_OVERLAY(Ov10AnimNeedsScreen);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = kWaitBox;
    FEN_CALL(WaitMessageBoxFree);
    r[0] = kWaitBox;
    FEN_CALL_NTH(ModeWaitFrame, 1);
    FEN_CYCLES(2);
    if (r[5] != 0) {
        r[0] = kScreenModeAnim;
        r[1] = 0;
        FEN_CALL(SetScreenMode);
        r[0] = kWaitScreen;
        FEN_CALL_NTH(ModeWaitFrame, 2);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
