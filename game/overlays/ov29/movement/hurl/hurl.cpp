// One entity hurls another onto a tile: the landing is picked beside an entity
// the actor sees, on a free tile near one, or at random around the actor; the
// target flies there in a spinning arc and, when another entity stands on the
// landing tile, both are hurt and the target hops to a free tile beside it.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/movement/warp/move_protection.h"

using namespace ov29;

namespace {
constexpr u32 kProtectedTextPool = 0x0231F544, kSameTextPool = 0x0231F548, kStepsPool = 0x0231F54C,
              kMsPool = 0x0231F550, kNoLandingTextPool = 0x0231F554, kHurledTextPool = 0x0231F558,
              kSoundPool = 0x0231F55C, kEndOffsetsPool = 0x0231F560, kDefPool = 0x0231F564, kAmountPool = 0x0231F568,
              kOtherBPool = 0x0231F56C;
constexpr u32 kMaxCandidates = 40, kTries = 100;
constexpr u32 kNoLanding = 0x800;
constexpr u32 kFramesPerTile = 16, kMaxFrames = 80, kShortFrames = 10, kArcHeight = 32, kHalfTurn = 2048;
constexpr u32 kFlightTag = 59, kSettleFrames = 30, kAnimSix = 6, kTargetDamageB = 600;
constexpr u32 kTilePixels = 24, kCentreX = 12, kCentreY = 16, kPixelUnits = 256, kEndOffsetDivisor = 3;
// The frame: the landing pair, a probed pair, the flight's pixel pair, the
// area rectangle, a definition instance and the candidate list.
constexpr u32 kLanding = 0, kProbe = 4, kFlight = 8, kRect = 16, kInst = 32, kList = 40;
constexpr u32 kFrameBytes = kList + 4 * kMaxCandidates;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

u32 Sp(u32* r, u32 offset) { return r[fen::SP] + offset; }

// The free test of a probed tile for target r5: r0 := 1 when free.
fen::Flow ProbeFree(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = Sp(r, kProbe);
    FEN_CALL_NTH(NeighbourTileTestE, nth);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = fen::LdS16(r, Sp(r, kProbe));
    r[1] = fen::LdS16(r, Sp(r, kProbe) + 2);
    FEN_CALL_NTH(GetTilePtr, nth);
    FEN_CYCLES(2);
    r[0] = (fen::Ld16(r, r[0] + kTrFlags) & kNoLanding) == 0 ? 1 : 0;
    return fen::Flow::Next;
}

// The probe := (x, y) + step of direction d.
void ProbeStep(u32* r, u32 x, u32 y, u32 d) {
    const u32 step = fen::Ld32(r, kStepsPool) + 4 * d;
    fen::St16(r, Sp(r, kProbe), x + fen::Ld16(r, step));
    fen::St16(r, Sp(r, kProbe) + 2, y + fen::Ld16(r, step + 2));
}

// PointDamageForward (actor r4, victim, amount r11, 0; stacked 0, 0, b, 0, 0, 0).
fen::Flow Damage(fen::Frame& f, u32* r, u32 victim, u32 b, u32 nth) {
    FEN_CYCLES(10);
    r[fen::SP] -= 24;
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, b);
    fen::OutArg(r, 3, 0);
    fen::OutArg(r, 4, 0);
    fen::OutArg(r, 5, 0);
    r[0] = r[4];
    r[1] = victim;
    r[2] = r[11];
    r[3] = 0;
    FEN_CALL_NTH(ApplyAmountOutcomeCat3, nth);
    r[fen::SP] += 24;
    return fen::Flow::Next;
}
} // namespace

// r0 actor (or 0), r1 target.
FEN_FUNC(HurlEntity) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(TargetProtected(f, r, 4, 5));
    FEN_CYCLES(3);
    u32 text = 0;
    if (r[0] != 0)
        text = fen::Ld32(r, kProtectedTextPool);
    else if (r[4] == r[5])
        text = fen::Ld32(r, kSameTextPool);
    if (text != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 1);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = text;
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(6);
    fen::St16(r, Sp(r, kLanding), fen::Ld16(r, r[5] + kEntTileX));
    fen::St16(r, Sp(r, kLanding) + 2, fen::Ld16(r, r[5] + kEntTileY));

    // Candidates: pass 0 the tiles of entities in state 1 toward the actor
    // that have a free neighbour, pass 1 the free neighbours of those in state 0.
    r[6] = 0;
    for (r[7] = 0; r[7] < 2 && r[6] == 0; r[7]++) {
        for (r[8] = 0; r[8] < kThirdListSlots; r[8]++) {
            FEN_CYCLES(4);
            r[9] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kMsPool)) + kMsThirdListPtrs + 4 * r[8]);
            r[0] = r[9];
            FEN_CALL_NTH(EntityExists_at_0231F570, 1);
            FEN_CYCLES(3);
            if (r[0] == 0 || r[9] == r[4] || r[9] == r[5]) continue;
            r[0] = r[4];
            r[1] = r[9];
            FEN_CALL(EntityCanSeeEntity);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            r[0] = r[4];
            r[1] = r[9];
            r[2] = 0;
            r[3] = 1;
            FEN_CALL(EntityConditionState);
            FEN_CYCLES(2);
            if (r[0] != (r[7] == 0 ? 1u : 0u)) continue;
            for (r[10] = 0; r[10] < kDirections; r[10]++) {
                FEN_CYCLES(4);
                ProbeStep(r, fen::Ld16(r, r[9] + kEntTileX), fen::Ld16(r, r[9] + kEntTileY), r[10]);
                FEN_DO(ProbeFree(f, r, 1));
                FEN_CYCLES(3);
                if (r[0] == 0) continue;
                if (r[6] < kMaxCandidates) {
                    const u32 entry = Sp(r, kList) + 4 * r[6];
                    if (r[7] == 0) {
                        fen::St16(r, entry, fen::Ld16(r, r[9] + kEntTileX));
                        fen::St16(r, entry + 2, fen::Ld16(r, r[9] + kEntTileY));
                    } else {
                        fen::St32(r, entry, fen::Ld32(r, Sp(r, kProbe)));
                    }
                    r[6]++;
                }
                if (r[7] == 0) break;
            }
        }
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = r[6];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(3);
        fen::St32(r, Sp(r, kLanding), fen::Ld32(r, Sp(r, kList) + 4 * r[0]));
    } else {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(EntityByteF1Is4);
        r[2] = r[0];
        r[0] = r[4] + kEntTileX;
        r[1] = Sp(r, kRect);
        FEN_CALL(ViewRectAround);
        bool found = false;
        for (r[8] = 0; r[8] < kTries && !found; r[8]++) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, Sp(r, kRect));
            r[1] = fen::Ld32(r, Sp(r, kRect) + 8);
            FEN_CALL_NTH(StreamRandRange, 1);
            FEN_CYCLES(3);
            fen::St16(r, Sp(r, kProbe), r[0]);
            r[0] = fen::Ld32(r, Sp(r, kRect) + 4);
            r[1] = fen::Ld32(r, Sp(r, kRect) + 12);
            FEN_CALL_NTH(StreamRandRange, 2);
            fen::St16(r, Sp(r, kProbe) + 2, r[0]);
            FEN_DO(ProbeFree(f, r, 2));
            FEN_CYCLES(2);
            if (r[0] != 0) {
                fen::St32(r, Sp(r, kLanding), fen::Ld32(r, Sp(r, kProbe)));
                found = true;
            }
        }
        if (!found) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, kNoLandingTextPool);
            FEN_CALL_NTH(LogMessageIfSeen2, 2);
            r[fen::SP] += kFrameBytes;
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kHurledTextPool);
    FEN_CALL_NTH(LogMessageIfSeen2, 3);
    r[0] = r[5];
    FEN_CALL_NTH(EntityShownCheck, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, kSoundPool);
        FEN_CALL(PlaySoundId);
    }

    // The flight's frames, end point and steps.
    FEN_CYCLES(10);
    const s32 dx = static_cast<s32>(fen::LdS16(r, Sp(r, kLanding)) - fen::LdS16(r, r[5] + kEntTileX));
    const s32 dy = static_cast<s32>(fen::LdS16(r, Sp(r, kLanding) + 2) - fen::LdS16(r, r[5] + kEntTileY));
    const s32 longer = dx > dy ? dx : dy;
    s32 frames = longer * static_cast<s32>(kFramesPerTile);
    if (frames > static_cast<s32>(kMaxFrames)) frames = kMaxFrames;
    if (frames < static_cast<s32>(kFramesPerTile)) frames = kShortFrames;
    r[6] = static_cast<u32>(frames);
    r[0] = Sp(r, kLanding);
    r[1] = r[5] + kEntTileX;
    FEN_CALL(DirectionBetween);
    FEN_CYCLES(4);
    r[7] = r[0]; // direction
    r[0] = fen::LdS16(r, fen::Ld32(r, kStepsPool) + 4 * r[7]) * kPixelUnits;
    r[1] = kEndOffsetDivisor;
    FEN_CALL_NTH(HookDivS32, 1);
    FEN_CYCLES(4);
    r[8] = (fen::LdS16(r, Sp(r, kLanding)) * kTilePixels + kCentreX) * kPixelUnits + r[0]; // end x
    r[0] = fen::LdS16(r, fen::Ld32(r, kEndOffsetsPool) + 4 * r[7]) * kPixelUnits;
    r[1] = kEndOffsetDivisor;
    FEN_CALL_NTH(HookDivS32, 2);
    FEN_CYCLES(6);
    r[9] = (fen::LdS16(r, Sp(r, kLanding) + 2) * kTilePixels + kCentreY) * kPixelUnits + r[0]; // end y
    fen::St32(r, Sp(r, kFlight), fen::Ld32(r, r[5] + kEntPixelX));
    fen::St32(r, Sp(r, kFlight) + 4, fen::Ld32(r, r[5] + kEntPixelY));
    r[0] = r[8] - fen::Ld32(r, Sp(r, kFlight));
    r[1] = r[6];
    FEN_CALL_NTH(HookDivS32, 3);
    r[10] = r[0]; // step x
    r[0] = r[9] - fen::Ld32(r, Sp(r, kFlight) + 4);
    r[1] = r[6];
    FEN_CALL_NTH(HookDivS32, 4);
    FEN_CYCLES(4);
    r[11] = r[0];                                                       // step y
    r[7] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataDirection); // spin
    u32 angle = 0;
    for (u32 n = 0; n < r[6]; n++) {
        FEN_CYCLES(8);
        fen::St32(r, Sp(r, kFlight), fen::Ld32(r, Sp(r, kFlight)) + r[10]);
        fen::St32(r, Sp(r, kFlight) + 4, fen::Ld32(r, Sp(r, kFlight) + 4) + r[11]);
        r[0] = r[5];
        r[1] = Sp(r, kFlight);
        FEN_CALL_NTH(SetEntityPixelFromTile, 1);
        r[0] = r[5];
        FEN_CALL_NTH(EntityShownCheck, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = angle;
            FEN_CALL(Sin4096);
            FEN_CYCLES(3);
            fen::St32(r, r[5] + kEntHeight, r[0] * kArcHeight);
            r[0] = kFlightTag;
            FEN_CALL_NTH(ModeWaitFrame, 1);
            FEN_CYCLES(2);
            if ((n & 3) == 0) {
                r[0] = r[5];
                r[1] = kAnimSix;
                r[2] = r[7] & 7;
                FEN_CALL(SetEntityAnimDirect);
                r[7]++;
            }
        }
        FEN_CYCLES(3);
        r[0] = kHalfTurn;
        r[1] = r[6];
        FEN_CALL_NTH(HookDivS32, 5);
        angle += r[0];
    }
    FEN_CYCLES(8);
    fen::St32(r, Sp(r, kFlight), r[8]);
    fen::St32(r, Sp(r, kFlight) + 4, r[9]);
    fen::St32(r, r[5] + kEntHeight, 0);
    r[0] = r[5];
    r[1] = Sp(r, kFlight);
    FEN_CALL_NTH(SetEntityPixelFromTile, 2);
    r[0] = kFlightTag;
    FEN_CALL_NTH(ModeWaitFrame, 2);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, r[5] + kEntData) + kDataDirection, r[7] & 7);

    // Landing.
    r[0] = fen::LdS16(r, Sp(r, kLanding));
    r[1] = fen::LdS16(r, Sp(r, kLanding) + 2);
    FEN_CALL_NTH(GetTilePtr, 3);
    FEN_CYCLES(2);
    r[9] = fen::Ld32(r, r[0] + kTrOccupant); // the entity landed on
    r[0] = r[9];
    FEN_CALL_NTH(EntityExists_at_0231F570, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = fen::LdS16(r, Sp(r, kLanding));
        r[2] = fen::LdS16(r, Sp(r, kLanding) + 2);
        r[3] = 1;
        FEN_CALL_NTH(MoveEntityToTile, 1);
        r[0] = r[5];
        FEN_CALL_NTH(EntityRoutineVeneerA, 1);
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    bool hopped = false;
    for (r[10] = 0; r[10] < kDirections; r[10]++) {
        FEN_CYCLES(4);
        ProbeStep(r, fen::Ld16(r, Sp(r, kLanding)), fen::Ld16(r, Sp(r, kLanding) + 2), r[10]);
        FEN_DO(ProbeFree(f, r, 3));
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        fen::St32(r, Sp(r, kLanding), fen::Ld32(r, Sp(r, kProbe)));
        r[0] = r[5];
        r[1] = Sp(r, kLanding);
        FEN_CALL(HopEntityToTile);
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = fen::LdS16(r, Sp(r, kLanding));
        r[2] = fen::LdS16(r, Sp(r, kLanding) + 2);
        r[3] = 1;
        FEN_CALL_NTH(MoveEntityToTile, 2);
        hopped = true;
        break;
    }
    if (!hopped) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(WarpEntityToRandomTile);
    }

    // Impact.
    FEN_CYCLES(4);
    r[11] = fen::LdS16(r, fen::Ld32(r, kAmountPool));
    if (fen::Ld32(r, r[9] + kEntKind) == kKindActor) {
        r[0] = Sp(r, kInst);
        r[1] = fen::Ld32(r, kDefPool);
        FEN_CALL(DefInstInit);
        r[0] = r[9];
        r[1] = Sp(r, kInst);
        FEN_CALL(EffectExcludedFor);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_DO(Damage(f, r, r[9], fen::Ld32(r, kOtherBPool), 1));
        r[0] = r[9];
        FEN_CALL_NTH(EntityExists_at_0231F570, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[9];
            r[1] = fen::Ld8(r, fen::Ld32(r, r[9] + kEntData) + kDataDirection);
            FEN_CALL_NTH(SetEntityAnimation, 1);
        }
    }
    FEN_DO(Damage(f, r, r[5], kTargetDamageB, 2));
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_0231F570, 4);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        r[1] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataDirection);
        FEN_CALL_NTH(SetEntityAnimation, 2);
    }
    FEN_CYCLES(2);
    r[0] = kSettleFrames;
    r[1] = kFlightTag;
    FEN_CALL(ModeWaitFrames);
    r[0] = r[5];
    FEN_CALL_NTH(EntityRoutineVeneerA, 2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}
