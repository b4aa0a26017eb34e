// Effect sequences: an effect started at a tile, at an entity's anchor
// points or on the entity, driven and waited for frame by frame while the
// grid mode runs on, with the entity animated alongside.
#include "game/overlays/ov29/animation/display_effects/effect_call.h"

using namespace ov29fx;

namespace {
constexpr u32 kTileUnitsPx = 24, kTileCentreX = 12, kTileCentreY = 16;
constexpr u32 kKindNone = 17, kKindSound = 4, kKindSoundB = 24, kKindSpin = 8;
constexpr u32 kKindSound776 = 776, kSettleFrames = 40, kSpinFrames = 2;
constexpr u32 kFlagNoObject = 0x08;

// The view origin's y: ModeState through its pointer word, the offset from a literal.
inline u32 OriginY(u32* r, u32 statePool, u32 offsetPool) {
    return fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, statePool)) + fen::Ld32(r, offsetPool));
}
// Screen y halved toward zero: the depth the effect player takes.
inline u32 Depth(u32 y, u32 originY) { return fen::DivPow2(y - originY, 1); }
} // namespace

// An object kind's effect at a tile near the view: the kind's own wait (a
// sound, a spin of the entity, or 40 frames), then until the effect ends.
FEN_FUNC(TileObjectEffectAnim) {
    FEN_CYCLES(4);
    if (r[2] == kKindNone) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[5];
    FEN_CALL(EntityNearViewCentre);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(10);
    fen::St16(r, r[fen::SP], fen::LdS16(r, r[5]) * kTileUnitsPx + kTileCentreX);
    fen::St16(r, r[fen::SP] + 2, fen::LdS16(r, r[5] + 2) * kTileUnitsPx + kTileCentreY);
    r[0] = r[6];
    r[1] = r[fen::SP];
    FEN_CALL_OVERLAY(Ov10TileEffectStart);
    FEN_CYCLES(3);
    r[5] = fen::Sext16(r[0]);
    if (r[6] == kKindSound || r[6] == kKindSoundB) {
        r[0] = 0;
        r[1] = kKindSound776;
        FEN_CALL(PlaySoundIfSet);
        FEN_CYCLES(2);
        r[0] = kSettleFrames;
        FEN_CALL_NTH(ModeWaitFrames, 1);
    } else if (r[6] == kKindSpin) {
        FEN_CYCLES(4);
        r[7] = fen::Ld32(r, r[4] + kEntData);
        r[6] = fen::Ld8(r, r[7] + kDataDirection);
        for (r[8] = 0; static_cast<s32>(r[8]) <= static_cast<s32>(kLongWait - 1); r[8] += 2) {
            FEN_CYCLES(6);
            r[6] = (r[6] - 1) & 7;
            r[0] = r[4];
            r[1] = 0;
            r[2] = r[6];
            FEN_CALL(SetEntityAnimDirect);
            FEN_CYCLES(2);
            r[0] = kSpinFrames;
            FEN_CALL_NTH(ModeWaitFrames, 2);
            r[0] = r[5];
            FEN_CALL_OVERLAY_NTH(Ov10SlotLookup, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) break;
        }
        FEN_CYCLES(2);
        fen::St8(r, r[7] + kDataDirection, r[6]);
    } else {
        FEN_CYCLES(2);
        r[0] = kSettleFrames;
        FEN_CALL_NTH(ModeWaitFrames, 3);
    }
    for (r[4] = 0; r[4] < kLongWait; r[4]++) {
        FEN_CYCLES(4);
        FEN_CALL(ModeWaitFrame);
        r[0] = r[5];
        FEN_CALL_OVERLAY_NTH(Ov10SlotLookup, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// The object effect's frame: its stack word, the start pair, four anchor pairs.
constexpr u32 kObjStart = 4, kObjAnchors = 8, kObjFrame = 40;
constexpr u32 kObjSaved = kR4 | kR5 | kR6;

// The object effect from the entity's anchor points, mode 0 or 1, waited
// for; 0 when the entity is not shown.
template <u32 Mode, u32 StatePool, u32 OffsetPool>
fen::Flow ObjectEffect(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kObjSaved | kLr);
    r[fen::SP] -= kObjFrame;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityIsShown);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kObjFrame;
        FEN_POP_RETURN(kObjSaved);
    }
    FEN_CYCLES(12);
    r[6] = (fen::Ld8(r, r[5]) & kFlagNoObject) != 0 ? 0 : fen::LdS16(r, r[5] + 4);
    fen::St16(r, fen::Sp(r, kObjStart), Pixel(r, r[4], kEntPixelX));
    fen::St16(r, fen::Sp(r, kObjStart + 2), Pixel(r, r[4], kEntPixelY));
    r[5] = Depth(fen::LdS16(r, fen::Sp(r, kObjStart + 2)), OriginY(r, StatePool, OffsetPool));
    r[0] = fen::Sp(r, kObjAnchors);
    r[1] = 4;
    r[2] = r[4] + kEntObject;
    FEN_CALL(ObjRecGetPoints);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[5] + 1);
    r[0] = r[6];
    r[1] = fen::Sp(r, kObjStart);
    r[2] = fen::Sp(r, kObjAnchors);
    r[3] = Mode;
    FEN_CALL_OVERLAY(Ov10ObjectEffectStart);
    FEN_CYCLES(2);
    r[5] = fen::Sext16(r[0]);
    for (r[4] = 0; r[4] < kLongWait; r[4]++) {
        FEN_CYCLES(4);
        FEN_CALL(ModeWaitFrame);
        r[0] = r[5];
        FEN_CALL_OVERLAY(Ov10SlotLookup);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
    }
    r[fen::SP] += kObjFrame;
    FEN_POP_RETURN(kObjSaved);
}
} // namespace

FEN_FUNC(ObjectEffectFromEntityA) { return ObjectEffect<0, 0x022E5ADC, 0x022E5AE0>(f, r); }
FEN_FUNC(ObjectEffectFromEntityB) { return ObjectEffect<1, 0x022E5BD0, 0x022E5BD4>(f, r); }

namespace {
constexpr u32 kProjStatePool = 0x022E5D58, kProjOffsetPool = 0x022E5D5C, kProjIdPool = 0x022E5D60,
              kProjStepPool = 0x022E5D64;
constexpr u32 kProjSteps = 6, kProjStepPx = 4, kProjHit = 416;
// EffectRequest: id, word +4, direction, position, offset, anchor, depth, parameter record.
constexpr u32 kReqId = 0, kReqWord4 = 4, kReqDirection = 8, kReqX = 12, kReqY = 14, kReqOffX = 16, kReqOffY = 18,
              kReqAnchor = 20, kReqDepth = 24, kReqParams = 28, kReqBytes = 44;
// The projectile's frame: the request, the moving pair, the hit point.
constexpr u32 kProjReq = 0, kProjPos = kReqBytes, kProjPoint = kReqBytes + 4, kProjFrame = kReqBytes + 12;
constexpr u32 kProjSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;
} // namespace

// A projectile from the entity along its facing: started at the entity,
// moved 4 pixels a frame for six frames, then the hit effect 24 pixels on.
FEN_FUNC(EntityFacingProjectile) {
    FEN_CYCLES(4);
    fen::Push(r, kProjSaved | kLr);
    r[fen::SP] -= kProjFrame;
    r[4] = r[0];
    FEN_CALL(EntityShownCheck);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = ~0u;
        r[fen::SP] += kProjFrame;
        FEN_POP_RETURN(kProjSaved);
    }
    FEN_CYCLES(20);
    r[8] = OriginY(r, kProjStatePool, kProjOffsetPool);
    r[5] = fen::Sp(r, kProjPos);
    fen::St16(r, r[5], Pixel(r, r[4], kEntPixelX));
    fen::St16(r, r[5] + 2, Pixel(r, r[4], kEntPixelY));
    r[6] = Depth(fen::LdS16(r, r[5] + 2), r[8]);
    r[7] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection);
    r[9] = fen::Sp(r, kProjReq);
    fen::St32(r, r[9] + kReqId, fen::Ld32(r, kProjIdPool));
    fen::St32(r, r[9] + kReqWord4, 0);
    fen::St32(r, r[9] + kReqDirection, r[7]);
    fen::St16(r, r[9] + kReqX, fen::Ld16(r, r[5]));
    fen::St16(r, r[9] + kReqY, fen::Ld16(r, r[5] + 2));
    fen::St16(r, r[9] + kReqOffX, 0);
    fen::St16(r, r[9] + kReqOffY, 0);
    fen::St8(r, r[9] + kReqAnchor, 0xFF);
    fen::St32(r, r[9] + kReqDepth, r[6]);
    r[0] = r[9] + kReqParams;
    FEN_CALL(GfxAttrMaskInit);
    FEN_CYCLES(2);
    r[0] = r[9];
    FEN_CALL_OVERLAY(Ov10RecordFromTable28);
    FEN_CYCLES(6);
    r[9] = fen::Sext16(r[0]);
    r[0] = fen::Ld32(r, kProjStepPool) + 4 * r[7];
    r[7] = fen::LdS16(r, r[0]);     // dx
    r[4] = fen::LdS16(r, r[0] + 2); // dy
    for (u32 i = 0; i < kProjSteps; i++) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        r[0] = r[9];
        r[1] = r[5];
        r[2] = 0;
        r[3] = r[6];
        FEN_CALL_OVERLAY(Ov10EffectMove);
        FEN_CALL(ModeWaitFrame);
        FEN_CYCLES(10);
        fen::St16(r, r[5], fen::Ld16(r, r[5]) + kProjStepPx * r[7]);
        fen::St16(r, r[5] + 2, fen::Ld16(r, r[5] + 2) + kProjStepPx * r[4]);
        r[6] = Depth(fen::LdS16(r, r[5] + 2), r[8]);
    }
    FEN_CALL_OVERLAY(Ov10EffectsSettle);
    FEN_CYCLES(8);
    fen::St32(r, fen::Sp(r, kProjPoint), fen::LdS16(r, r[5]) << 8);
    fen::St32(r, fen::Sp(r, kProjPoint + 4), fen::LdS16(r, r[5] + 2) << 8);
    r[0] = fen::Sp(r, kProjPoint);
    r[1] = kProjHit;
    r[2] = 1;
    FEN_CALL(PlayEffectAtPos);
    r[fen::SP] += kProjFrame;
    FEN_POP_RETURN(kProjSaved);
}

namespace {
constexpr u32 kAnim8 = 8;
} // namespace

// Animation 8 on the entity, then up to 100 frames until its motion bits
// are set or another animation took over.
FEN_FUNC(EntityAnim8Wait) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = kAnim8;
    r[2] = kKeepFacing;
    FEN_CALL(SetEntityAnimDirect);
    for (r[5] = 0; r[5] < kShortWait; r[5]++) {
        FEN_CYCLES(4);
        FEN_CALL(ModeWaitFrame);
        FEN_CYCLES(5);
        if ((fen::Ld32(r, r[4] + kEntMotion) & 3) != 0) break;
        if (fen::Ld8(r, r[4] + kEntAnim) != kAnim8) break;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
constexpr u32 kRiseStatePool = 0x022E68B4, kRiseOffsetPool = 0x022E68B8;
constexpr u32 kRiseTop = 51199, kRiseSpeed = 512, kRiseAccel = 256, kOffTop = 8;
constexpr u32 kRiseSaved = kR4 | kR5 | kR6 | kR7;
} // namespace

// Effect r0 on entity r1, r2 frames, then the entity rises faster and faster
// until it is off the top of the screen or 200 pixels up, and goes inactive.
FEN_FUNC(EffectThenRiseOffScreen) {
    FEN_CYCLES(5);
    fen::Push(r, kRiseSaved | kLr);
    r[fen::SP] -= kEffectArgBytes;
    r[4] = r[1];
    r[5] = r[0];
    r[6] = r[2];
    r[0] = r[4];
    FEN_CALL(EntityIsShown);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kEffectArgBytes;
        FEN_POP_RETURN(kRiseSaved);
    }
    r[0] = r[5];
    FEN_CALL_OVERLAY(Ov10RecordByte25);
    FEN_CYCLES(10);
    r[3] = r[0] & 0xFF;
    EffectArgs(r, kSettleAtTile, 0, kNoDirection, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(PlayEntityEffect);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(ModeWaitFrames);
    FEN_CYCLES(3);
    r[7] = OriginY(r, kRiseStatePool, kRiseOffsetPool);
    for (r[5] = kRiseSpeed;; r[5] += kRiseAccel) {
        FEN_CYCLES(4);
        if (static_cast<s32>(fen::Ld32(r, r[4] + kEntHeight)) > static_cast<s32>(kRiseTop)) break;
        FEN_CALL(ModeWaitFrame);
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, r[4] + kEntHeight) + r[5];
        fen::St32(r, r[4] + kEntHeight, r[0]);
        r[1] = fen::Asr(fen::Ld32(r, r[4] + kEntPixelY) - r[0], 8) - r[7];
        if (static_cast<s32>(r[1]) < -static_cast<s32>(kOffTop)) break;
    }
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kEntActive, 0);
    r[0] = 0;
    FEN_CALL(WaitEffectsDone);
    r[fen::SP] += kEffectArgBytes;
    FEN_POP_RETURN(kRiseSaved);
}

namespace {
constexpr u32 kDirectedId = 634, kDirectedParamsPool = 0x022E69F8, kDirectedLookupPool = 0x022E69FC;
constexpr u32 kParamBytes = 12, kDirectedFrame = kEffectArgBytes + kParamBytes;
constexpr u32 kDirectedSaved = kR4 | kR5 | kR6;
} // namespace

// Effect 634 toward direction r1 % 8 (a negative remainder: none), with
// the parameter record of the ROM; waited for up to 100 frames, then
// stopped if it still has a handle.
FEN_FUNC(EntityDirectedEffect634) {
    FEN_CYCLES(6);
    fen::Push(r, kDirectedSaved | kLr);
    r[fen::SP] -= kDirectedFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, kDirectedParamsPool);
    for (u32 i = 0; i < kParamBytes; i += 2) fen::St16(r, fen::Sp(r, kEffectArgBytes + i), fen::Ld16(r, r[0] + i));
    r[0] = fen::Ld32(r, kDirectedLookupPool);
    FEN_CALL_OVERLAY(Ov10RecordByte25);
    FEN_CYCLES(12);
    r[3] = r[0] & 0xFF;
    r[5] = fen::Sext16(r[5] - (fen::DivPow2(r[5], 3) << 3));
    EffectArgs(r, kSettleAtTile, 0, r[5], fen::Sp(r, kEffectArgBytes));
    r[0] = r[4];
    r[1] = kDirectedId;
    r[2] = 0;
    FEN_CALL(PlayEntityEffect);
    FEN_CYCLES(2);
    r[4] = r[0];
    for (r[6] = 0; r[6] < kShortWait; r[6]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL_OVERLAY(Ov10SlotLookup);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        FEN_CALL(ModeWaitFrame);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(fen::Sext16(r[4])) >= 0) {
        r[0] = fen::Sext16(r[4]);
        FEN_CALL_OVERLAY(Ov10FxRelease);
    }
    r[fen::SP] += kDirectedFrame;
    FEN_POP_RETURN(kDirectedSaved);
}
