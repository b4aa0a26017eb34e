// Moves of one entity, tile by tile with their animation: the knock-back with
// its collision damage, the dash, the slide of one tile, the hop along an arc,
// and the checks and updates that follow a landing or an arrival.
#include "game/overlays/ov29/movement/warp/move_protection.h"

using namespace ov29;

namespace {
// KnockBackEntity's literal pool.
constexpr u32 kKnockMsPool = 0x02320154, kKnockKindTextPool = 0x02320158, kKnockSameTextPool = 0x0232015C,
              kKnockProtectedTextPool = 0x02320160, kKnockSoundPool = 0x02320164, kKnockGoesTextPool = 0x02320168,
              kKnockStepsPool = 0x0232016C, kKnockAmountPool = 0x02320170, kKnockDefPool = 0x02320174,
              kKnockBlockerBPool = 0x02320178;
// DashEntity's.
constexpr u32 kDashProtectedTextPool = 0x0231FDD0, kDashMsPool = 0x0231FDD4, kDashKindTextPool = 0x0231FDD8,
              kDashStepsPool = 0x0231FDDC;
// SlideEntityOneTile's: the dx and dy columns of the step table, the sound.
constexpr u32 kSlideDxPool = 0x02320330, kSlideDyPool = 0x02320334, kSlideSoundPool = 0x02320338;
constexpr u32 kArrivalMsPool = 0x02321234;

constexpr u32 kAnimSix = 6, kOwnDirection = 8, kKnockTiles = 10;
constexpr u32 kTileSteps = 6, kStepUnits = 1024; // six steps make a tile of 6144
constexpr u32 kSlideTag = 0x19, kHopTag = 0x1A, kDashTag = 0x3A;
constexpr u32 kHopSteps = 12, kHopAngleStep = 170, kHopHeight = 12, kHopNear = 12;
constexpr u32 kTargetDamageB = 600;
constexpr u32 kDefInstBytes = 8;
constexpr s32 kDashLow = 0, kDashHighX = 54, kDashHighY = 30;

u32 ModeStateVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

bool InGrid(u32 x, u32 y) {
    return static_cast<s32>(x) >= 0 && static_cast<s32>(x) < static_cast<s32>(kGridColumns) &&
           static_cast<s32>(y) >= 0 && static_cast<s32>(y) < static_cast<s32>(kGridRows);
}

// PointDamageForward (actor r4, victim, amount, 0; stacked 0, 0, b, 0, 0, 0).
fen::Flow Damage(fen::Frame& f, u32* r, u32 victim, u32 amount, u32 b, u32 nth) {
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
    r[2] = amount;
    r[3] = 0;
    FEN_CALL_NTH(ApplyAmountOutcomeCat3, nth);
    r[fen::SP] += 24;
    return fen::Flow::Next;
}

// Six pixel steps of (dx, dy) * 1024 for entity r5, a frame each while it is
// shown.
fen::Flow SlideSteps(fen::Frame& f, u32* r, u32 dx, u32 dy) {
    for (u32 i = 0; i < kTileSteps; i++) {
        FEN_CYCLES(6);
        r[0] = r[5];
        r[1] = dx * kStepUnits;
        r[2] = dy * kStepUnits;
        FEN_CALL(MoveEntityPixelPos);
        r[0] = r[5];
        FEN_CALL(EntityShownCheck);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = kSlideTag;
            FEN_CALL(ModeWaitFrame);
        }
    }
    return fen::Flow::Next;
}

// The landing checks of a move that ended on entity r[reg]: terrain under it,
// its own tile, and the veneer that closes the move.
fen::Flow LandOn(fen::Frame& f, u32* r, u32 entity, bool veneerB) {
    FEN_CYCLES(2);
    r[0] = entity;
    FEN_CALL(EntityStatusC4Event);
    r[0] = entity;
    FEN_CALL(TryEffectOnSelf);
    r[0] = entity;
    if (veneerB)
        FEN_CALL(EntityRoutineVeneerB);
    else
        FEN_CALL(EntityRoutineVeneerA);
    return fen::Flow::Next;
}
} // namespace

// r0 actor, r1 target, r2 the direction the target travels in (0-7): up to 10
// tiles, with damage when it runs into an entity or a wall.
FEN_FUNC(KnockBackEntity) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16; // the next tile at +0, the blocker's definition instance at +4
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld8(r, ModeStateVia(r, kKnockMsPool) + kMsGridKind);
    FEN_CALL(FixedKindFlagB);
    FEN_CYCLES(2);
    u32 text = 0;
    if (r[0] == 0) {
        text = fen::Ld32(r, kKnockKindTextPool);
    } else if (r[4] == r[5]) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 1);
        text = fen::Ld32(r, kKnockSameTextPool);
    } else {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 2);
        FEN_DO(TargetProtected(f, r, 4, 5));
        FEN_CYCLES(2);
        if (r[0] != 0) text = fen::Ld32(r, kKnockProtectedTextPool);
    }
    FEN_CYCLES(2);
    if (text != 0) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = text;
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(8);
    r[2] = (r[6] + 4) & 7;
    fen::St8(r, fen::Ld32(r, r[5] + kEntData) + kDataDirection, r[2]);
    r[0] = r[5];
    r[1] = kAnimSix;
    FEN_CALL(SetEntityAnimDirect);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kKnockSoundPool);
    FEN_CALL(PlaySoundIfSet);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kKnockGoesTextPool);
    FEN_CALL_NTH(LogMessageIfSeen2, 2);

    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kKnockStepsPool) + 4 * r[6];
    r[7] = fen::LdS16(r, r[0]);     // dx
    r[8] = fen::LdS16(r, r[0] + 2); // dy
    r[9] = 0;                       // blocker
    r[10] = 0;                      // 1 hit, 2 hop back
    for (r[11] = 0; r[11] < kKnockTiles; r[11]++) {
        FEN_CYCLES(8);
        const u32 x = fen::Sext16(fen::Ld16(r, r[5] + kEntTileX) + r[7]);
        const u32 y = fen::Sext16(fen::Ld16(r, r[5] + kEntTileY) + r[8]);
        if (!InGrid(x, y)) break;
        fen::St16(r, r[fen::SP], x);
        fen::St16(r, r[fen::SP] + 2, y);
        FEN_DO(SlideSteps(f, r, r[7], r[8]));
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[fen::SP]);
        r[1] = fen::LdS16(r, r[fen::SP] + 2);
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(3);
        r[6] = r[0]; // the tile; the direction is no longer needed
        if (fen::Ld32(r, r[6] + kTrOccupant) != 0) {
            r[9] = fen::Ld32(r, r[6] + kTrOccupant);
            r[10] = 1;
            break;
        }
        r[0] = r[5];
        r[1] = r[fen::SP];
        FEN_CALL(NeighbourTileTestC);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[10] = (fen::Ld16(r, r[6] + kTrFlags) & kTerrainClassMask) == 0 ? 1 : 2;
            break;
        }
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = fen::LdS16(r, r[fen::SP]);
        r[2] = fen::LdS16(r, r[fen::SP] + 2);
        r[3] = 1;
        FEN_CALL(MoveEntityToTile);
    }
    FEN_CYCLES(3);
    r[11] = fen::LdS16(r, fen::Ld32(r, kKnockAmountPool));
    if (r[10] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[5] + kEntTileX;
        FEN_CALL(HopEntityToTile);
        if (r[10] == 1) FEN_DO(Damage(f, r, r[5], r[11], kTargetDamageB, 1));
    }
    FEN_CALL_NTH(CheckLeaderStateChange, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = r[9];
    FEN_CALL_NTH(EntityExists_at_0232017C, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + 4;
        r[1] = fen::Ld32(r, kKnockDefPool);
        FEN_CALL(DefInstInit);
        r[0] = r[9];
        r[1] = r[fen::SP] + 4;
        FEN_CALL(EffectExcludedFor);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = r[9];
            FEN_CALL(ClearSpecialC4BDStatus);
            FEN_DO(Damage(f, r, r[9], r[11], fen::Ld32(r, kKnockBlockerBPool), 2));
        }
    }
    FEN_CALL_NTH(CheckLeaderStateChange, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_0232017C, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(LandOn(f, r, r[5], false));
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 actor, r1 target, r2 direction (8: the target's own): straight on, a
// tile a frame, until an occupied tile, a terrain-0 tile or the border ring.
FEN_FUNC(DashEntity) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8; // the next tile
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_DO(TargetProtected(f, r, 4, 5));
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kDashProtectedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, ModeStateVia(r, kDashMsPool) + kMsGridKind);
    FEN_CALL(FixedKindFlagB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kDashKindTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    if (r[6] == kOwnDirection) r[6] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataDirection);
    r[0] = r[5];
    r[1] = kAnimSix;
    r[2] = r[6];
    FEN_CALL(SetEntityAnimDirect);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kDashStepsPool) + 4 * r[6];
    r[7] = fen::LdS16(r, r[0]);
    r[8] = fen::LdS16(r, r[0] + 2);
    for (;;) {
        FEN_CYCLES(8);
        const s32 x = static_cast<s32>(fen::Sext16(fen::Ld16(r, r[5] + kEntTileX) + r[7]));
        const s32 y = static_cast<s32>(fen::Sext16(fen::Ld16(r, r[5] + kEntTileY) + r[8]));
        if (x <= kDashLow || y <= kDashLow || x > kDashHighX || y > kDashHighY) break;
        fen::St16(r, r[fen::SP], static_cast<u32>(x));
        fen::St16(r, r[fen::SP] + 2, static_cast<u32>(y));
        r[0] = static_cast<u32>(x);
        r[1] = static_cast<u32>(y);
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[0] + kTrOccupant) != 0 || (fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask) == 0) break;
        r[0] = r[5];
        r[1] = fen::LdS16(r, r[fen::SP]);
        r[2] = fen::LdS16(r, r[fen::SP] + 2);
        r[3] = 0;
        FEN_CALL(MoveEntityToTile);
        r[0] = r[5];
        r[1] = 0;
        FEN_CALL(SetEntityPixelFromTile);
        r[0] = r[5];
        FEN_CALL(EntityShownCheck);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = kDashTag;
            FEN_CALL(ModeWaitFrame);
        }
    }
    FEN_DO(LandOn(f, r, r[5], true));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// r0 entity, r1 direction, r2 nonzero to run the landing checks, r3 the text
// logged with the move. Refused silently off the grid, onto an occupied tile
// or onto a terrain-0 tile the neighbour test refuses.
FEN_FUNC(SlideEntityOneTile) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8; // the next tile
    r[5] = r[0];
    r[6] = r[1];
    r[4] = r[2];
    r[9] = r[3];
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(8);
    r[7] = fen::LdS16(r, fen::Ld32(r, kSlideDxPool) + 4 * r[6]);
    r[8] = fen::LdS16(r, fen::Ld32(r, kSlideDyPool) + 4 * r[6]);
    const u32 x = fen::Sext16(fen::Ld16(r, r[5] + kEntTileX) + r[7]);
    const u32 y = fen::Sext16(fen::Ld16(r, r[5] + kEntTileY) + r[8]);
    fen::St16(r, r[fen::SP], x);
    fen::St16(r, r[fen::SP] + 2, y);
    if (!InGrid(x, y)) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[0] = x;
    r[1] = y;
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (fen::Ld32(r, r[6] + kTrOccupant) != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[0] = r[5];
    r[1] = r[fen::SP];
    FEN_CALL(NeighbourTileTestC);
    FEN_CYCLES(3);
    if (r[0] != 0 && (fen::Ld16(r, r[6] + kTrFlags) & kTerrainClassMask) == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSlideSoundPool);
    FEN_CALL(PlaySoundIfSet);
    r[0] = r[5];
    r[1] = r[9];
    FEN_CALL(LogMessageIfSeen);
    FEN_DO(SlideSteps(f, r, r[7], r[8]));
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = fen::LdS16(r, r[fen::SP]);
    r[2] = fen::LdS16(r, r[fen::SP] + 2);
    r[3] = 1;
    FEN_CALL(MoveEntityToTile);
    FEN_CALL(CheckLeaderStateChange);
    FEN_CYCLES(2);
    if (r[0] == 0 && r[4] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityLandingChecks);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// r0 entity, r1 the destination tile (s16 x, y): twelve steps along an arc to
// the tile's centre, then one frame there; the tile position stays.
FEN_FUNC(HopEntityToTile) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8; // the running pixel pair, s32 x then y
    r[5] = r[0];
    r[6] = fen::LdS16(r, r[1]) * kTileUnits + kActorOffsetX;     // tx
    r[7] = fen::LdS16(r, r[1] + 2) * kTileUnits + kActorOffsetY; // ty
    fen::St32(r, r[fen::SP], fen::Ld32(r, r[5] + kEntPixelX));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[5] + kEntPixelY));
    const fen::s64 offX = static_cast<fen::s64>(static_cast<s32>(fen::Ld32(r, r[fen::SP]))) - static_cast<s32>(r[6]);
    const fen::s64 offY =
        static_cast<fen::s64>(static_cast<s32>(fen::Ld32(r, r[fen::SP] + 4))) - static_cast<s32>(r[7]);
    if (offX >= kHopNear || offX <= -static_cast<fen::s64>(kHopNear) || offY >= kHopNear ||
        offY <= -static_cast<fen::s64>(kHopNear)) {
        FEN_CYCLES(6);
        r[8] = fen::DivS32(r[6] - fen::Ld32(r, r[fen::SP]), kHopSteps);
        r[9] = fen::DivS32(r[7] - fen::Ld32(r, r[fen::SP] + 4), kHopSteps);
        for (r[4] = 0; r[4] < kHopSteps; r[4]++) {
            FEN_CYCLES(12);
            fen::St32(r, r[fen::SP], fen::Ld32(r, r[fen::SP]) + r[8]);
            fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[fen::SP] + 4) + r[9]);
            r[0] = r[4] * kHopAngleStep;
            FEN_CALL(Sin4096);
            FEN_CYCLES(3);
            fen::St32(r, r[5] + kEntHeight, r[0] * kHopHeight);
            r[0] = r[5];
            r[1] = r[fen::SP];
            FEN_CALL_NTH(SetEntityPixelFromTile, 1);
            r[0] = r[5];
            FEN_CALL(EntityShownCheck);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = kHopTag;
                FEN_CALL_NTH(ModeWaitFrame, 1);
            }
        }
    }
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kEntHeight, 0);
    fen::St32(r, r[fen::SP], r[6]);
    fen::St32(r, r[fen::SP] + 4, r[7]);
    r[0] = r[5];
    r[1] = r[fen::SP];
    FEN_CALL_NTH(SetEntityPixelFromTile, 2);
    r[0] = kHopTag;
    FEN_CALL_NTH(ModeWaitFrame, 2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// r0 entity: the checks after a landing, for a live entity.
FEN_FUNC(EntityLandingChecks) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_0232017C);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_DO(LandOn(f, r, r[4], false));
    FEN_POP_RETURN(kR4);
}

// r0 entity or 0, r1 nonzero to turn it first, r2 nonzero to reset the
// leader's track: the updates after an arrival.
FEN_FUNC(EntityArrivalUpdate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[4] == 0 || fen::Ld32(r, r[4] + kEntKind) == kKindFree) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(2);
    if (r[5] != 0) {
        r[0] = r[4];
        r[1] = kOwnDirection;
        FEN_CALL(SetEntityAnimation);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataLeader) != 0) {
        FEN_CYCLES(2);
        if (r[6] != 0) {
            r[0] = r[4];
            FEN_CALL(ClearLeaderTileRequest);
        }
        r[0] = r[4] + kEntTileX;
        FEN_CALL(RevealAreaAt);
        r[0] = 0;
        FEN_CALL(LeaderEventSequence);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(EntityStatusC4Event);
    r[0] = r[4];
    r[1] = fen::Ld8(r, ModeStateVia(r, kArrivalMsPool) + kMsByte40C4);
    FEN_CALL(CheckTriggerTile);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
