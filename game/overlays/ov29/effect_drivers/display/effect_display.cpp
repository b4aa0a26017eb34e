// Effects on screen: the announcement of a use (the use message when the user
// or a target is seen, the effect's animations on the user), a display effect
// sent from an entity toward a tile, the thrown object that flies along the
// user's facing and hits the first entity it meets, and the object that flies
// back from an entity and lands.
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSecondLogIdPool = 0x02322F74;
constexpr u32 kAnnounceListLimit = 65, kIdHidesAnim = 254, kAnimNone = 0xFF;

constexpr u32 kTowardModeStatePool = 0x023230F4, kTowardOffsetPool = 0x023230F8;
constexpr u32 kTowardFrameTag = 94, kKindByte19Limit = 3;
// EffectTowardTile's frame: the 20-byte display effect record, then the
// target pixel pair.
constexpr u32 kTowardFrame = 0x18, kRecAnim = 0x00, kRecKind = 0x02, kRecX = 0x04, kRecY = 0x06, kRecOffset = 0x08,
              kRecDirection = 0x0C, kRecLast = 0x10, kTowardTarget = 0x14;

constexpr u32 kFlightFrameTag = 48, kLandWaitTag = 74;
constexpr u32 kPixelsPerTile = 24, kFlightPhaseTurn = 0x80000, kFlightShortFrames = 32, kFlightLongFrames = 64,
              kFlightFramesCap = 56, kFlightExtraFrames = 8;
constexpr u32 kCondPassOver = 46, kBitPassOver = 96;

// Pixels a frame by the speed class of an effect.
u32 SpeedOf(u32 speedClass) { return speedClass == 1 ? 2 : speedClass == 2 ? 3 : 6; }

u32 DataOf(u32* r, u32 entity) { return fen::Ld32(r, entity + kEntData); }
bool Outside(u32* r, u32 pos) {
    const s32 x = static_cast<s16>(fen::Ld16(r, pos)), y = static_cast<s16>(fen::Ld16(r, pos + 2));
    return x < 0 || y < 0 || x >= static_cast<s32>(kGridColumns) || y >= static_cast<s32>(kGridRows);
}
void Step(u32* r, u32 pos, u32 dx, u32 dy) {
    fen::St16(r, pos, fen::Ld16(r, pos) + dx);
    fen::St16(r, pos + 2, fen::Ld16(r, pos + 2) + dy);
}
void CopyPair(u32* r, u32 to, u32 from) { fen::St32(r, to, fen::Ld32(r, from)); }
} // namespace

// The use of instance r1 by entity r0 announced: message r2 (0 none) when the
// user or a target of list r3 is seen, with stack word 0 as its value (0: the
// effect's name); then the effect's animations on the user (stack byte 1 the
// first pass). Not seen: the user only turns to its direction, result 0.
FEN_FUNC(AnnounceEffect) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Sext16(fen::InArg(r, f, 0));
    r[9] = fen::InArg<u8>(r, f, 1);
    FEN_CALL_NTH(EntityShownCheck, 1);
    FEN_CYCLES(3);
    r[10] = r[0] != 0 ? 1 : 0; // shown
    if (r[6] != 0) {
        for (r[11] = 0; r[11] < kAnnounceListLimit; r[11]++) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[7] + 4 * r[11]);
            if (r[0] == 0) break;
            FEN_CALL_NTH(EntityShownCheck, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[10] = 1;
                break;
            }
        }
        FEN_CYCLES(3);
        if (r[10] == 0) {
            if (r[8] != 0) {
                r[0] = 0;
                r[1] = r[8];
                FEN_CALL_NTH(SetSecondWordCAC, 1);
            }
        } else {
            FEN_CALL_NTH(SecondStateBase, 1);
            FEN_CYCLES(6);
            r[1] = 0;
            r[2] = DataOf(r, r[4]);
            r[3] = 0;
            fen::OutArg(r, 0, 0);
            FEN_CALL(FormatCreatureName);
            FEN_CYCLES(2);
            if (r[8] == 0) {
                FEN_CALL_NTH(SecondStateBase, 2);
                FEN_CYCLES(3);
                r[1] = 0;
                r[2] = r[5];
                r[3] = 0;
                FEN_CALL(DefInstNameToSlot);
            } else {
                r[0] = 0;
                r[1] = r[8];
                FEN_CALL_NTH(SetSecondWordCAC, 2);
            }
        }
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[6];
        if (fen::Ld16(r, r[5] + kEeEffectId) == fen::Ld32(r, kSecondLogIdPool))
            FEN_CALL(Veneer34b340);
        else
            FEN_CALL(Veneer34b4bc);
    }
    FEN_CYCLES(2);
    if (r[10] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld8(r, DataOf(r, r[4]) + kDataDirection);
        FEN_CALL_NTH(SetEntityAnimation, 1);
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[9] != 0 ? 1 : 0;
    FEN_CALL(PlayEffectLeadAnimation);
    FEN_CYCLES(3);
    r[6] = r[0]; // result
    if (fen::Ld16(r, r[5] + kEeEffectId) == kIdHidesAnim) {
        r[0] = r[4];
        FEN_CALL(EntityExists_at_02321438);
        FEN_CYCLES(2);
        if (r[0] == 1) fen::St8(r, r[4] + kEntAnim, kAnimNone);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[5] + kEeEffectId);
    FEN_CALL_OVERLAY(Ov10EffectAnimFlag);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = fen::Ld8(r, DataOf(r, r[4]) + kDataDirection);
        FEN_CALL_NTH(SetEntityAnimation, 2);
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_CALL(WaitEffectsDone);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(PlayEffectUseAnimation);
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The display effect of instance r2 sent from entity r0 toward the tile at
// r1 (r3 1 refuses kinds whose byte 19 is above 3); the overlay's handle, or
// -1 when the effect does not run.
FEN_FUNC(EffectTowardTile) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kTowardFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = DataOf(r, r[4]);
    if (fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kTowardModeStatePool)) + kMsDisplay1A23E) != 0) {
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += kTowardFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = fen::LdS16(r, r[8] + kDataKindId);
    FEN_CALL(KindDefByte19);
    FEN_CYCLES(2);
    if (r[0] > kKindByte19Limit && r[7] == 1) {
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += kTowardFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[4];
    FEN_CALL_NTH(AmbientIndexFor, 1);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::Ld16(r, r[6] + kEeEffectId);
    r[2] = 1;
    FEN_CALL_NTH(EffectAnimId, 1);
    FEN_CALL_OVERLAY(Ov10Rec24At);
    FEN_CYCLES(10);
    fen::St16(r, r[fen::SP] + kTowardTarget, fen::Asr(fen::LdS16(r, r[5] + 0) * kPixelsPerTile * 256 + 0xC00, 8));
    fen::St16(r, r[fen::SP] + kTowardTarget + 2,
              fen::Asr(fen::LdS16(r, r[5] + 2) * kPixelsPerTile * 256 + 0x1000, 8));
    if (fen::LdS16(r, r[0] + 6) == 0) {
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += kTowardFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = kTowardFrameTag;
    FEN_CALL(ModeWaitFrame);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(AmbientIndexFor, 2);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::Ld16(r, r[6] + kEeEffectId);
    r[2] = 1;
    FEN_CALL_NTH(EffectAnimId, 2);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::LdS16(r, r[8] + kDataKindId);
    FEN_CALL_OVERLAY(Ov10KindAnimPoint);
    FEN_CYCLES(3);
    if (r[0] == 0xFFFFFFFF) {
        r[1] = fen::Ld32(r, kTowardOffsetPool);
        fen::St16(r, r[fen::SP] + kRecOffset, fen::Ld16(r, r[1]));
        fen::St16(r, r[fen::SP] + kRecOffset + 2, fen::Ld16(r, r[1] + 2));
    } else {
        r[2] = r[0] & 0xFF;
        r[0] = r[fen::SP] + kRecOffset;
        r[1] = r[4] + kEntObject;
        FEN_CALL(ObjRecFn1cf90);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(AmbientIndexFor, 3);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::Ld16(r, r[6] + kEeEffectId);
    r[2] = 1;
    FEN_CALL_NTH(EffectAnimId, 3);
    FEN_CYCLES(12);
    fen::St16(r, r[fen::SP] + kRecAnim, r[0]);
    fen::St16(r, r[fen::SP] + kRecKind, fen::LdS16(r, r[8] + kDataKindId));
    fen::St16(r, r[fen::SP] + kRecX, fen::Asr(fen::Ld32(r, r[4] + kEntPixelX), 8));
    fen::St16(r, r[fen::SP] + kRecY, fen::Asr(fen::Ld32(r, r[4] + kEntPixelY), 8));
    r[3] = fen::Ld8(r, r[8] + kDataDirection);
    fen::St32(r, r[fen::SP] + kRecDirection, r[3]);
    fen::St32(r, r[fen::SP] + kRecLast, 0);
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + kTowardTarget;
    r[2] = 0;
    FEN_CALL_OVERLAY(Ov10DisplayEffectStart);
    r[fen::SP] += kTowardFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// The thrown object's frame.
constexpr u32 kThrowFrame = 0x78;
constexpr u32 kTfPos = 0x0C, kTfPos2 = 0x10, kTfPrev = 0x14, kTfPrev2 = 0x18, kTfScreen = 0x1C, kTfList = 0x20,
              kTfHandle1 = 0x28, kTfHandle2 = 0x2C, kTfSteps = 0x30, kTfFound = 0x34, kTfHits = 0x38, kTfTotal = 0x3C,
              kTfPhaseStep = 0x40, kTfPhase = 0x44, kTfFrames = 0x48, kTfDx = 0x4C, kTfDy = 0x50, kTfRdx = 0x54,
              kTfRdy = 0x58, kTfSpeed = 0x5C, kTfAngle1 = 0x60, kTfAngle2 = 0x64, kTfDepthBase = 0x68, kTfHalf = 0x6C,
              kTfX2 = 0x70, kTfY2 = 0x74;
constexpr u32 kThrowStepXPool = 0x023238F8, kThrowStepYPool = 0x023238FC, kThrowAnglePool = 0x02323900,
              kThrowAngleMaskPool = 0x02323904, kThrowDepthPool = 0x02323908, kThrowModeStatePool = 0x0232390C,
              kThrowViewOffsetPool = 0x02323910, kThrowSpecialIdPool = 0x02323914, kThrowHandlesPool = 0x023238F4;

u32 Tf(u32* r, u32 slot) { return fen::Ld32(r, r[fen::SP] + slot); }
void SetTf(u32* r, u32 slot, u32 v) { fen::St32(r, r[fen::SP] + slot, v); }

// One object placed for the frame at (x + o, y - h) in 1/256 pixel, its depth
// by its ground row: handle, x, y, h, o from the caller.
fen::Flow Place(fen::Frame& f, u32* r, u32 handle, u32 x, u32 y, u32 h, u32 o, u32 viewOffset, u32 depthBase,
                u32 nth) {
    FEN_CYCLES(10);
    fen::St16(r, r[fen::SP] + kTfScreen, fen::Asr(x + o, 8));
    fen::St16(r, r[fen::SP] + kTfScreen + 2, fen::Asr(y - h, 8));
    r[0] = fen::Sext16(handle);
    r[1] = r[fen::SP] + kTfScreen;
    r[2] = fen::DivPow2(fen::Asr(y, 8) - viewOffset, 1) + depthBase;
    FEN_CALL_OVERLAY_NTH(Ov10PlaceObject, nth);
    return fen::Flow::Next;
}

// Height and side offset of the thrown object for arc mode r7 at the
// current phase: h in r0, o in r1 (`turn` the object's swing angle, `sign`
// the vertical arc's direction).
fen::Flow Arc(fen::Frame& f, u32* r, u32 turn, bool back, u32 nthSin4096, u32 nthCos4096) {
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = 0;
    if (r[7] == 1) {
        r[0] = fen::Asr(Tf(r, kTfPhase), 8);
        FEN_CALL_NTH(Sin4096, nthSin4096);
        FEN_CYCLES(3);
        r[0] = r[0] * (back ? 0 - Tf(r, kTfTotal) : Tf(r, kTfTotal));
        r[1] = 0;
    } else if (r[7] == 2) {
        r[0] = fen::Asr(Tf(r, kTfPhase), 8);
        FEN_CALL_NTH(Sin4096, nthSin4096 + 1);
        FEN_CYCLES(3);
        r[11] = fen::Asr(r[0] * Tf(r, kTfHalf), 8); // the swing's radius
        r[0] = turn;
        FEN_CALL_NTH(Sin4096, nthSin4096 + 2);
        FEN_CYCLES(3);
        r[12] = r[0] * r[11];
        r[0] = turn;
        FEN_CALL_NTH(Cos4096, nthCos4096);
        FEN_CYCLES(3);
        r[1] = r[0] * r[11];
        r[0] = r[12];
    }
    return fen::Flow::Next;
}
} // namespace

// The effect of instance r1 thrown by r0 along its facing for at most r2
// tiles with arc mode r3: the line measured, the objects flown (a second one
// back from the first entity met when stack byte 2 asks), the first entity
// hit given the effect (stack words 0 and 1 for the dispatcher); a miss of a
// one-tile throw lands where it ends.
FEN_FUNC(ThrownObjectEffect) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kThrowFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    for (u32 slot = kTfPos; slot < kThrowFrame; slot += 4) SetTf(r, slot, 0);
    r[0] = fen::Ld16(r, r[5] + kEeEffectId);
    FEN_CALL_OVERLAY(Ov10Rec24Word0);
    FEN_CYCLES(10);
    SetTf(r, kTfSpeed, SpeedOf(r[0]));
    r[8] = fen::Ld8(r, DataOf(r, r[4]) + kDataDirection);
    SetTf(r, kTfDx, fen::LdS16(r, fen::Ld32(r, kThrowStepXPool) + 4 * r[8]));
    SetTf(r, kTfDy, fen::LdS16(r, fen::Ld32(r, kThrowStepYPool) + 4 * r[8]));
    CopyPair(r, r[fen::SP] + kTfPos, r[4] + kEntTileX);

    // The measuring pass.
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[6]); r[8]++) {
        FEN_CYCLES(8);
        if (Outside(r, r[fen::SP] + kTfPos)) break;
        Step(r, r[fen::SP] + kTfPos, Tf(r, kTfDx), Tf(r, kTfDy));
        SetTf(r, kTfSteps, Tf(r, kTfSteps) + 1);
        r[0] = fen::LdS16(r, r[fen::SP] + kTfPos);
        r[1] = fen::LdS16(r, r[fen::SP] + kTfPos + 2);
        FEN_CALL_NTH(GetTilePtr, 1);
        FEN_CYCLES(5);
        if ((fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask) == 0) break;
        r[1] = fen::Ld32(r, r[0] + kTrOccupant);
        if (r[1] != 0 && fen::Ld32(r, r[1] + kEntKind) == kKindActor) {
            SetTf(r, kTfFound, r[1]);
            break;
        }
    }

    // The objects launched.
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kThrowHandlesPool);
    SetTf(r, kTfHandle1, fen::Ld32(r, r[0] + 4));
    SetTf(r, kTfHandle2, fen::Ld32(r, r[0] + 8));
    r[0] = r[4];
    r[1] = fen::Ld16(r, r[5] + kEeEffectId);
    FEN_CALL(EffectIdClass);
    FEN_CYCLES(2);
    bool launch = r[0] == 0;
    if (!launch) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(EffectTargetCheckB);
        FEN_CYCLES(2);
        launch = r[0] == 1;
    }
    if (launch) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[fen::SP] + kTfPos;
        r[2] = r[5];
        r[3] = r[6];
        FEN_CALL_NTH(EffectTowardTile, 1);
        SetTf(r, kTfHandle1, r[0]);
        FEN_CYCLES(2);
        if (fen::InArg<u8>(r, f, 2) != 0) {
            if (Tf(r, kTfFound) == 0) {
                SetTf(r, kTfHandle2, 0xFFFFFFFF);
            } else {
                FEN_CYCLES(8);
                CopyPair(r, r[fen::SP] + kTfPos2, r[4] + kEntTileX);
                r[0] = Tf(r, kTfFound);
                r[1] = r[fen::SP] + kTfPos2;
                r[2] = r[5];
                r[3] = r[6];
                FEN_CALL_NTH(EffectTowardTile, 2);
                FEN_CYCLES(10);
                SetTf(r, kTfHandle2, r[0]);
                CopyPair(r, r[fen::SP] + kTfPos2, Tf(r, kTfFound) + kEntTileX);
                r[0] = ((fen::Ld8(r, DataOf(r, r[4]) + kDataDirection) * 4) & 0x1C) ^ 0x10;
                SetTf(r, kTfRdx, fen::LdS16(r, fen::Ld32(r, kThrowStepXPool) + r[0]));
                SetTf(r, kTfRdy, fen::LdS16(r, fen::Ld32(r, kThrowStepYPool) + r[0]));
            }
        }
    } else {
        SetTf(r, kTfHandle1, 0xFFFFFFFF);
        SetTf(r, kTfHandle2, 0xFFFFFFFF);
    }

    // The timing: frames per tile, the flight's frames and the phase step.
    FEN_CYCLES(20);
    r[0] = Tf(r, kTfSpeed);
    SetTf(r, kTfFrames, kPixelsPerTile / r[0]);
    r[1] = Tf(r, kTfFrames) * Tf(r, kTfSteps);
    SetTf(r, kTfTotal,
          static_cast<s32>(r[6]) < 2                                     ? kFlightShortFrames
          : static_cast<s32>(r[1]) >= static_cast<s32>(kFlightFramesCap) ? kFlightLongFrames
                                                                         : r[1] + kFlightExtraFrames);
    SetTf(r, kTfPhaseStep, fen::DivS32(kFlightPhaseTurn, Tf(r, kTfTotal)));
    SetTf(r, kTfHalf, fen::Asr(Tf(r, kTfTotal), 1));
    r[8] = fen::Ld8(r, DataOf(r, r[4]) + kDataDirection);
    r[1] = fen::Ld32(r, fen::Ld32(r, kThrowAnglePool) + 4 * r[8]);
    r[2] = fen::Ld32(r, kThrowAngleMaskPool);
    SetTf(r, kTfAngle1, (r[1] + 0xC00) & r[2]);
    SetTf(r, kTfAngle2, (r[1] + 0x1400) & r[2]);
    SetTf(r, kTfDepthBase, fen::Ld32(r, fen::Ld32(r, kThrowDepthPool) + 4 * r[8]));
    r[0] = 1;
    FEN_CALL_NTH(SetSecondByteC8A, 1);

    // The flight, tile by tile, from the user's tile again (the object was
    // aimed at the measured end; a wall in front lands it on the wall's tile).
    CopyPair(r, r[fen::SP] + kTfPos, r[4] + kEntTileX);
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[6]); r[8]++) {
        FEN_CYCLES(8);
        if (Outside(r, r[fen::SP] + kTfPos)) break;
        CopyPair(r, r[fen::SP] + kTfPrev, r[fen::SP] + kTfPos);
        Step(r, r[fen::SP] + kTfPos, Tf(r, kTfDx), Tf(r, kTfDy));
        if (static_cast<s32>(Tf(r, kTfHandle2)) >= 0) {
            CopyPair(r, r[fen::SP] + kTfPrev2, r[fen::SP] + kTfPos2);
            Step(r, r[fen::SP] + kTfPos2, Tf(r, kTfRdx), Tf(r, kTfRdy));
        }
        r[0] = r[fen::SP] + kTfPos;
        FEN_CALL_NTH(EntityNearViewCentre, 1);
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, fen::Ld32(r, kThrowModeStatePool));
        if (r[0] != 0 && fen::Ld8(r, r[1] + kMsDisplay1A23E) == 0) {
            FEN_CYCLES(8);
            r[9] = fen::LdS16(r, r[fen::SP] + kTfPrev) * kTileUnits + kActorOffsetX;
            r[10] = fen::LdS16(r, r[fen::SP] + kTfPrev + 2) * kTileUnits + kActorOffsetY;
            SetTf(r, kTfX2, fen::LdS16(r, r[fen::SP] + kTfPrev2) * kTileUnits + kActorOffsetX);
            SetTf(r, kTfY2, fen::LdS16(r, r[fen::SP] + kTfPrev2 + 2) * kTileUnits + kActorOffsetY);
            for (u32 j = 0; static_cast<s32>(j) < static_cast<s32>(Tf(r, kTfFrames)); j++) {
                FEN_CYCLES(6);
                const u32 view = fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, kThrowModeStatePool)) +
                                                   fen::Ld32(r, kThrowViewOffsetPool));
                if (static_cast<s32>(Tf(r, kTfHandle1)) >= 0) {
                    FEN_DO(Arc(f, r, Tf(r, kTfAngle1), false, 1, 1));
                    FEN_DO(Place(f, r, Tf(r, kTfHandle1), r[9], r[10], r[0], r[1], view, Tf(r, kTfDepthBase), 1));
                }
                if (static_cast<s32>(Tf(r, kTfHandle2)) >= 0) {
                    FEN_DO(Arc(f, r, Tf(r, kTfAngle2), true, 4, 2));
                    FEN_DO(Place(f, r, Tf(r, kTfHandle2), Tf(r, kTfX2), Tf(r, kTfY2), r[0], r[1], view,
                                 Tf(r, kTfDepthBase), 2));
                }
                FEN_CYCLES(2);
                r[0] = kFlightFrameTag;
                FEN_CALL(ModeWaitFrame);
                FEN_CYCLES(12);
                r[0] = Tf(r, kTfSpeed) * 256;
                r[9] += Tf(r, kTfDx) * r[0];
                r[10] += Tf(r, kTfDy) * r[0];
                if (static_cast<s32>(Tf(r, kTfHandle2)) >= 0) {
                    SetTf(r, kTfX2, Tf(r, kTfX2) + Tf(r, kTfRdx) * r[0]);
                    SetTf(r, kTfY2, Tf(r, kTfY2) + Tf(r, kTfRdy) * r[0]);
                }
                SetTf(r, kTfPhase, Tf(r, kTfPhase) + Tf(r, kTfPhaseStep));
            }
        } else {
            SetTf(r, kTfPhase, Tf(r, kTfPhase) + Tf(r, kTfFrames) * Tf(r, kTfPhaseStep));
        }
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[fen::SP] + kTfPos);
        r[1] = fen::LdS16(r, r[fen::SP] + kTfPos + 2);
        FEN_CALL_NTH(GetTilePtr, 2);
        FEN_CYCLES(5);
        if ((fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask) == 0) break;
        r[9] = fen::Ld32(r, r[0] + kTrOccupant); // e
        if (r[9] == 0 || fen::Ld32(r, r[9] + kEntKind) != kKindActor) continue;
        r[0] = r[4];
        r[1] = kCondPassOver;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = kBitPassOver;
            FEN_CALL(EntityBit228Test_at_02323918);
            r[0] = r[0] == 1 ? 1 : 0;
        }
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            r[1] = r[9];
            FEN_CALL(EntityCondIs1);
            FEN_CYCLES(2);
            if (r[0] != 0) continue;
        }
        r[0] = r[9];
        r[1] = r[5];
        FEN_CALL(EffectExcludedFor);
        FEN_CYCLES(2);
        if (r[0] == 1) continue;
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(StatusD0Check24);
        FEN_CYCLES(3);
        r[10] = r[0];
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(DefInstTargetCode);
        FEN_CYCLES(8);
        fen::OutArg(r, 0, r[9]);
        fen::OutArg(r, 1, r[5]);
        fen::OutArg(r, 2, r[10]);
        r[2] = r[0];
        r[0] = 0;
        r[1] = r[fen::SP] + kTfList;
        r[3] = r[4];
        FEN_CALL(AddEffectTarget);
        SetTf(r, kTfHits, r[0]);
        break;
    }

    // The objects released; the outcome.
    FEN_CYCLES(3);
    if (static_cast<s32>(Tf(r, kTfHandle1)) >= 0) {
        r[0] = fen::Sext16(Tf(r, kTfHandle1));
        FEN_CALL_OVERLAY_NTH(Ov10FxRelease, 1);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(Tf(r, kTfHandle2)) >= 0) {
        r[0] = fen::Sext16(Tf(r, kTfHandle2));
        FEN_CALL_OVERLAY_NTH(Ov10FxRelease, 2);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL_NTH(SetSecondByteC8A, 2);
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[5] + kEeEffectId) == fen::Ld32(r, kThrowSpecialIdPool)) {
        r[0] = 1;
        FEN_CALL(WaitEffectsDone);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(Tf(r, kTfHits)) > 0) {
        FEN_CYCLES(7);
        fen::St32(r, r[fen::SP] + kTfList + 4 * Tf(r, kTfHits), 0);
        fen::OutArg(r, 0, fen::InArg(r, f, 1));
        r[0] = r[fen::SP] + kTfList;
        r[1] = r[4];
        r[2] = r[5];
        r[3] = fen::InArg(r, f, 0);
        FEN_CALL(DispatchEffectById);
    } else if (r[6] == 1) {
        r[0] = r[fen::SP] + kTfPos;
        FEN_CALL_NTH(EntityNearViewCentre, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            r[1] = kLandWaitTag;
            FEN_CALL(ModeWaitFrames);
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = 0;
            r[2] = r[5];
            r[3] = r[fen::SP] + kTfPos;
            FEN_CALL(PlayEffectTargetAnimation);
        }
    }
    r[fen::SP] += kThrowFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

namespace {
constexpr u32 kBackFrame = 0x30;
constexpr u32 kBfPos = 0x00, kBfPrev = 0x04, kBfScreen = 0x1C, kBfHandle = 0x08, kBfTotal = 0x0C, kBfPhaseStep = 0x10,
              kBfPhase = 0x14, kBfFrames = 0x18, kBfDx = 0x20, kBfDy = 0x24, kBfSpeed = 0x28, kBfDepthBase = 0x2C;
constexpr u32 kBackStepXPool = 0x02323C30, kBackStepYPool = 0x02323C34, kBackDepthPool = 0x02323C38,
              kBackModeStatePool = 0x02323C3C, kBackViewOffsetPool = 0x02323C40, kBackHiddenIdPool = 0x02323C44;
u32 Bf(u32* r, u32 slot) { return fen::Ld32(r, r[fen::SP] + slot); }
void SetBf(u32* r, u32 slot, u32 v) { fen::St32(r, r[fen::SP] + slot, v); }
} // namespace

// The object of instance r2 flown back from entity r1 against user r0's
// facing for r3 tiles (stack word 0 the arc mode), then landed where it
// stopped; walls and entities do not stop it.
FEN_FUNC(ThrowBackObject) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kBackFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    SetBf(r, kBfPhase, 0);
    r[0] = fen::Ld16(r, r[6] + kEeEffectId);
    FEN_CALL_OVERLAY(Ov10Rec24Word0);
    FEN_CYCLES(12);
    SetBf(r, kBfSpeed, SpeedOf(r[0]));
    SetBf(r, kBfFrames, kPixelsPerTile / Bf(r, kBfSpeed));
    r[0] = (fen::Ld8(r, DataOf(r, r[4]) + kDataDirection) + 4) & 7;
    SetBf(r, kBfDx, fen::LdS16(r, fen::Ld32(r, kBackStepXPool) + 4 * r[0]));
    SetBf(r, kBfDy, fen::LdS16(r, fen::Ld32(r, kBackStepYPool) + 4 * r[0]));
    CopyPair(r, r[fen::SP] + kBfPos, r[5] + kEntTileX);
    r[0] = r[5];
    r[1] = r[fen::SP] + kBfPos;
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(EffectTowardTile);
    FEN_CYCLES(16);
    SetBf(r, kBfHandle, r[0]);
    r[1] = Bf(r, kBfFrames) * r[7] + kFlightExtraFrames;
    SetBf(r, kBfTotal,
          static_cast<s32>(r[7]) < 2                                      ? kFlightShortFrames
          : static_cast<s32>(r[1]) >= static_cast<s32>(kFlightLongFrames) ? kFlightLongFrames
                                                                          : r[1]);
    SetBf(r, kBfPhaseStep, fen::DivS32(kFlightPhaseTurn, Bf(r, kBfTotal)));
    SetBf(r, kBfDepthBase,
          fen::Ld32(r, fen::Ld32(r, kBackDepthPool) + 4 * fen::Ld8(r, DataOf(r, r[5]) + kDataDirection)));
    r[0] = 1;
    FEN_CALL_NTH(SetSecondByteC8A, 1);
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[7]); r[8]++) {
        FEN_CYCLES(8);
        if (Outside(r, r[fen::SP] + kBfPos)) break;
        CopyPair(r, r[fen::SP] + kBfPrev, r[fen::SP] + kBfPos);
        Step(r, r[fen::SP] + kBfPos, Bf(r, kBfDx), Bf(r, kBfDy));
        r[0] = r[fen::SP] + kBfPos;
        FEN_CALL(EntityNearViewCentre);
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, fen::Ld32(r, kBackModeStatePool));
        if (r[0] == 0 || fen::Ld8(r, r[1] + kMsDisplay1A23E) != 0) {
            SetBf(r, kBfPhase, Bf(r, kBfPhase) + Bf(r, kBfFrames) * Bf(r, kBfPhaseStep));
            continue;
        }
        FEN_CYCLES(4);
        r[9] = fen::LdS16(r, r[fen::SP] + kBfPrev) * kTileUnits + kActorOffsetX;
        r[10] = fen::LdS16(r, r[fen::SP] + kBfPrev + 2) * kTileUnits + kActorOffsetY;
        for (u32 j = 0; static_cast<s32>(j) < static_cast<s32>(Bf(r, kBfFrames)); j++) {
            FEN_CYCLES(6);
            if (static_cast<s32>(Bf(r, kBfHandle)) >= 0) {
                r[0] = 0;
                if (fen::InArg(r, f, 0) == 1) {
                    r[0] = fen::Asr(Bf(r, kBfPhase), 8);
                    FEN_CALL(Sin4096);
                    r[0] = r[0] * Bf(r, kBfTotal);
                }
                FEN_CYCLES(12);
                const u32 view =
                    fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, kBackModeStatePool)) + fen::Ld32(r, kBackViewOffsetPool));
                fen::St16(r, r[fen::SP] + kBfScreen, fen::Asr(r[9], 8));
                fen::St16(r, r[fen::SP] + kBfScreen + 2, fen::Asr(r[10] - r[0], 8));
                r[0] = fen::Sext16(Bf(r, kBfHandle));
                r[1] = r[fen::SP] + kBfScreen;
                r[2] = fen::DivPow2(fen::Asr(r[10], 8) - view, 1) + Bf(r, kBfDepthBase);
                FEN_CALL_OVERLAY(Ov10PlaceObject);
            }
            FEN_CYCLES(2);
            r[0] = kFlightFrameTag;
            FEN_CALL(ModeWaitFrame);
            FEN_CYCLES(8);
            r[0] = Bf(r, kBfSpeed) * 256;
            r[9] += Bf(r, kBfDx) * r[0];
            r[10] += Bf(r, kBfDy) * r[0];
            SetBf(r, kBfPhase, Bf(r, kBfPhase) + Bf(r, kBfPhaseStep));
        }
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(Bf(r, kBfHandle)) >= 0) {
        r[0] = fen::Sext16(Bf(r, kBfHandle));
        FEN_CALL_OVERLAY(Ov10FxRelease);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(WaitEffectsDone);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL_NTH(SetSecondByteC8A, 2);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = kLandWaitTag;
    FEN_CALL(ModeWaitFrames);
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[6] + kEeEffectId) == fen::Ld32(r, kBackHiddenIdPool))
        fen::St8(r, DataOf(r, r[4]) + kDataByte170, 0);
    r[0] = r[5];
    r[1] = 0;
    r[2] = r[6];
    r[3] = r[fen::SP] + kBfPos;
    FEN_CALL(PlayEffectTargetAnimation);
    r[fen::SP] += kBackFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
