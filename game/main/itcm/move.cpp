// Grid mode: where an entity goes this turn. Target selection (pick up, chase,
// follow, trail, flee, wander) and the step toward the target.
#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "runtime/kit.h"

namespace {

using fen::s32;
using fen::u32;

// Literal-pool words, the last words of each routine.
constexpr u32 kPoolPointsCap = 0x01FFB2A8, kPoolFleeStart = 0x01FFB2AC, kPoolExitScoreStart = 0x01FFB2B0,
              kPoolModeState = 0x01FFB2B4, kPoolStepX = 0x01FFB2B8, kPoolStepY = 0x01FFB2BC,
              kPoolAltOffsets = 0x01FFB2C0;
constexpr u32 kWanderPoolModeState = 0x01FFB61C, kWanderPoolOffsets = 0x01FFB620, kWanderPoolStepX = 0x01FFB624,
              kWanderPoolStepY = 0x01FFB628;

// GridEntity.
constexpr u32 kX = 4, kY = 6, kRoom = 0x25, kSerial = 0x26, kEntityData = 0xB4;
// GridEntityData.
constexpr u32 kKindId = 2, kSide = 6, kLeader = 7, kSecondSide = 8, kNeverChased = 9, kPoints = 0x10,
              kMaxPoints = 0x12, kBonus = 0x16, kAction = 0x4A, kDirection = 0x4C, kNoPickup = 0x62, kTrail = 0x6A,
              kTargetKind = 0x7C, kWasBlocked = 0x7D, kChasing = 0x7E, kStayAdjacent = 0x7F, kTargetSerial = 0x80,
              kTargetEntity = 0x84, kTargetX = 0x8C, kTargetY = 0x8E, kBehaviour = 0xBC, kSideZeroSkip = 0xC4,
              kRandomStep = 0x120, kPacked = 0x146, kPackedHigh = 0x148, kBlocked = 0x14E, kBlockedAllowed = 0x14F,
              kStoodStill = 0x151, kFrontX = 0x17E, kFrontY = 0x180;
// ModeState.
constexpr u32 kEveryoneThirdList = 0x3E38, kGridKind = 0x40DA, kGoalX = 0xCCE4, kGoalY = 0xCCE6, kRooms = 0xEEE8,
              kExitCounts = 0xF268, kExits = 0xF2A8, kEntityPtrTable = 0x12B28;
// TileRecord.
constexpr u32 kTileRoom = 7, kTileObject = 0x10, kNoRoom = 0xFF;
constexpr u32 kPickupKind = 3;

enum TargetKind : u32 { kChased = 1, kTrailPoint = 2, kAdjacent = 3, kRoomPoint = 4, kFleePoint = 5, kRandom = 6, kObject = 7 };

inline u32 Data(u32 e) { return fen::Ld32(e + kEntityData); }
inline u32 ModeState(u32 pool) { return fen::Ld32(fen::Ld32(pool)); }
// The opposing list as [first, end) slots of the entity pointer table.
inline void OpposingList(u32 ms, u32 d, u32& first, u32& end) {
    if (fen::Ld8(ms + kEveryoneThirdList) != 0) first = 20, end = 40;
    else if (fen::Ld8(d + kSide) != 0 && fen::Ld8(d + kSecondSide) == 0) first = 0, end = 4;
    else first = 4, end = 20;
}
inline void SetTarget(u32 d, u32 kind, u32 x, u32 y) {
    fen::St8(d + kTargetKind, kind);
    fen::St16(d + kTargetX, x);
    fen::St16(d + kTargetY, y);
}
inline s32 Sign(s32 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

} // namespace

// Flees when the tile interaction says so, or by behaviour 3.
FEN_FUNC(EntityShouldFlee) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    FEN_CALL_OVERLAY(EntityStatus104Notice);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(1u << 4);
    }
    r[0] = fen::Ld8(Data(r[4]) + kBehaviour) == 3 ? 1 : 0;
    FEN_POP_RETURN(1u << 4);
}

// Decides the entity's move this turn and writes its action record.
FEN_FUNC(EntityDecideMove) {
    FEN_CYCLES(12);
    fen::Push(r, 0x4FF0); // r4-r11, LR
    // Frame: scratch byte and a position at +0, the alternatives' choice records at +8 (entries 1-4).
    r[fen::SP] -= 48;
    const u32 sp = r[fen::SP];
    const u32 scratch = sp, spot = sp + 4, alternatives = sp + 8;
    r[4] = r[0], r[11] = r[1];
    r[5] = Data(r[4]);
    r[6] = r[5] + kAction;
    r[7] = ModeState(kPoolModeState);
    u32 first = 0, end = 0, best = 0, bestEntity = 0, near = 0, dir = 0, count = 0;
    s32 x = 0, y = 0, tx = 0, ty = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool enabled[5] = {};
#define MOVE_LEAVE()             \
    do {                         \
        r[fen::SP] += 48;        \
        FEN_POP_RETURN(0x0FF0);  \
    } while (0)
#define MOVE_ACTION(number)                         \
    do {                                            \
        r[0] = r[6], r[1] = (number);               \
        FEN_CALL_OVERLAY(InitActionRecord);         \
    } while (0)

    fen::St8(r[5] + kWasBlocked, 0);
    fen::St8(r[5] + kChasing, 0);
    fen::St8(r[5] + kStayAdjacent, 0);

    // Entities that do not move this turn.
    r[0] = r[4], r[1] = 7;
    FEN_CALL_OVERLAY_NTH(EntityByteA8Is, 1);
    if (r[0] != 0) {
        FEN_CYCLES(10);
        s32 m = static_cast<s32>(fen::LdS16(r[5] + kMaxPoints) + fen::LdS16(r[5] + kBonus));
        const s32 cap = static_cast<s32>(fen::Ld32(kPoolPointsCap));
        if (m > cap) m = cap;
        if (static_cast<s32>(fen::LdS16(r[5] + kPoints)) <= static_cast<s32>(fen::DivS32(static_cast<u32>(m), 2))) {
            MOVE_ACTION(0);
            MOVE_LEAVE();
        }
    }
    r[0] = r[4], r[1] = 9;
    FEN_CALL_OVERLAY_NTH(EntityByteA8Is, 2);
    if (r[0] != 0) {
        MOVE_ACTION(0);
        MOVE_LEAVE();
    }
    r[0] = r[4];
    FEN_CALL_OVERLAY(CallWithEntityByteBC);
    if (r[0] != 0) {
        MOVE_ACTION(0);
        MOVE_LEAVE();
    }
    if (fen::Ld8(r[5] + kLeader) == 0) {
        r[0] = fen::Ld16(r[5] + kPacked) | fen::Ld16(r[5] + kPackedHigh) << 16;
        FEN_CALL(Num1000Ceil);
        if (r[0] == 0) {
            MOVE_ACTION(0);
            MOVE_LEAVE();
        }
    }
    if (fen::Ld8(r[5] + kBehaviour) == 7) {
        // Never chases or flees: a random direction, facing the tile above.
        r[0] = r[6], r[1] = fen::LdS16(r[5] + kKindId);
        FEN_CALL_OVERLAY_NTH(InitActionRecordForKind, 1);
        r[0] = 8;
        FEN_CALL_OVERLAY_NTH(StreamRandBelow, 1);
        fen::St8(r[5] + kDirection, r[0]);
        fen::St16(r[5] + kFrontX, fen::Ld16(r[4] + kX));
        fen::St16(r[5] + kFrontY, fen::LdS16(r[4] + kY) - 1);
        MOVE_LEAVE();
    }
    x = static_cast<s32>(fen::LdS16(r[4] + kX));
    y = static_cast<s32>(fen::LdS16(r[4] + kY));
    r[0] = r[4], r[1] = r[11];
    FEN_CALL_NTH(EntityShouldFlee, 1);
    OpposingList(r[7], r[5], first, end);
    if (r[0] != 0) goto flee;

    // Pick up the object underfoot.
    r[0] = r[4];
    FEN_CALL_OVERLAY_NTH(EntityExistsK, 1);
    if (r[0] == 0) goto chase;
    r[0] = r[4];
    FEN_CALL_OVERLAY(EntityStatusBlockTest);
    if (r[0] != 0) goto chase;
    r[0] = r[4];
    FEN_CALL_OVERLAY(CallWithEntityXY);
    r[8] = r[0];                               // tile
    r[9] = fen::Ld32(r[8] + kTileObject);      // object
    if (r[9] == 0) goto chase;
    switch (fen::Ld32(r[9])) {                 // object kinds 0-6; only kind 3 is picked up
    case kPickupKind: break;
    default: goto chase;
    }
    if (fen::Ld8(r[5] + kLeader) != 0 || (fen::Ld8(r[5] + kNoPickup) & 1)) goto chase;
    r[10] = fen::Ld16(r[8]);
    if (fen::Ld8(r[5] + kSide) == 0) {
        FEN_CALL(GameRecsFull);
        if (r[0] != 0 || (r[10] & 0x20)) goto chase;
    } else {
        if ((r[10] & 3) == 0) goto chase;
        r[0] = r[9];
        FEN_CALL_OVERLAY(EntityDataBlock2);
        r[9] = r[0];
        FEN_CALL_OVERLAY(IsGoalSecondObject);
        if (r[0] != 0 || (fen::Ld8(r[9]) & 2)) goto chase;
    }
    MOVE_ACTION(63);
    MOVE_LEAVE();

chase:
    r[0] = r[4];
    FEN_CALL_OVERLAY(EntityA8TableByte);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL_OVERLAY(EntityIgnoresTerrain);
        near = r[0];
        best = 999, bestEntity = 0;
        for (r[10] = first; r[10] < end; r[10]++) {
            FEN_CYCLES(16);
            r[9] = fen::Ld32(r[7] + kEntityPtrTable + 4 * r[10]);
            r[0] = r[9];
            FEN_CALL_OVERLAY_NTH(EntityExistsK, 2);
            if (r[0] == 0) continue;
            r[8] = Data(r[9]);
            if (fen::Ld8(r[8] + kBehaviour) > 6) continue;
            if (fen::Ld8(r[7] + kEveryoneThirdList) == 0) {
                if (fen::Ld8(r[5] + kSide) == 0 && fen::Ld8(r[8] + kSideZeroSkip) == 6) continue;
            } else {
                r[0] = r[4], r[1] = r[9], r[2] = 0, r[3] = 1;
                FEN_CALL_OVERLAY_NTH(EntityConditionState, 1);
                if (r[0] != 1) continue;
            }
            if (fen::Ld8(r[8] + kNeverChased) == 1) continue;
            bool counts = false;
            if (near != 0) {
                r[0] = fen::LdS16(r[9] + kX) - x;
                FEN_CALL_NTH(IntAbs, 1);
                const u32 ax = r[0];
                r[0] = fen::LdS16(r[9] + kY) - y;
                FEN_CALL_NTH(IntAbs, 2);
                counts = static_cast<s32>(ax) <= 5 && static_cast<s32>(r[0]) <= 5;
            }
            if (!counts) {
                r[0] = r[4], r[1] = r[9];
                FEN_CALL_OVERLAY(EntityCanSeeEntityNear);
                if (r[0] == 0) continue;
            }
            r[0] = r[4] + kX, r[1] = r[9] + kX;
            FEN_CALL_OVERLAY_NTH(ChebyshevDistance, 1);
            if (static_cast<s32>(r[0]) < static_cast<s32>(best)) {
                best = r[0], bestEntity = r[9];
                if (static_cast<s32>(r[0]) < 2) break;
            }
        }
        if (bestEntity != 0) {
            FEN_CYCLES(14);
            SetTarget(r[5], kChased, fen::Ld16(bestEntity + kX), fen::Ld16(bestEntity + kY));
            fen::St32(r[5] + kTargetEntity, bestEntity);
            fen::St16(r[5] + kTargetSerial, fen::Ld16(bestEntity + kSerial));
            fen::St8(r[5] + kChasing, 1);
            fen::St32(r[5] + kRandomStep, 0);
            r[9] = bestEntity;
            r[0] = r[4], r[1] = 8;
            FEN_CALL_OVERLAY_NTH(EntityByteA8Is, 3);
            if (r[0] != 0) {
                r[0] = r[4];
                FEN_CALL_OVERLAY(PartyMemberAreaTest);
                if (r[0] == 0) {
                    const s32 dx = static_cast<s32>(fen::LdS16(r[9] + kX)) - x;
                    const s32 dy = static_cast<s32>(fen::LdS16(r[9] + kY)) - y;
                    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) fen::St8(r[5] + kStayAdjacent, 1);
                }
            }
            goto stepping;
        }
    }
    r[0] = r[4], r[1] = 1;
    FEN_CALL_OVERLAY_NTH(EntityByteA8Is, 4);
    if (r[0] == 0) {
        if (fen::Ld8(r[5] + kSide) != 0) goto trail;
        r[0] = r[4];
        FEN_CALL_OVERLAY(PartyLeaderIfPairOk);
        r[9] = r[0];
        FEN_CALL_OVERLAY_NTH(EntityExistsK, 3);
        if (r[0] == 0) goto trail;
        SetTarget(r[5], kChased, fen::Ld16(r[9] + kX), fen::Ld16(r[9] + kY));
        fen::St32(r[5] + kTargetEntity, r[9]);
        fen::St16(r[5] + kTargetSerial, fen::Ld16(r[9] + kSerial));
        fen::St32(r[5] + kRandomStep, 0);
        goto stepping;
    }
    if (fen::Ld8(r[5] + kLeader) == 0) goto trail;
    // The leader walks to an object it may pick up in its room or around it.
    FEN_CALL_OVERLAY(ModeStateByte1A23D);
    r[8] = fen::Ld8(r[4] + kRoom);
    if (r[8] == kNoRoom) {
        x0 = x - 2, y0 = y - 2, x1 = x + 2, y1 = y + 2;
    } else {
        const u32 room = r[7] + kRooms + 28 * r[8];
        x0 = static_cast<s32>(fen::LdS16(room + 2)) - 1, y0 = static_cast<s32>(fen::LdS16(room + 4)) - 1;
        x1 = static_cast<s32>(fen::LdS16(room + 6)) + 1, y1 = static_cast<s32>(fen::LdS16(room + 8)) + 1;
    }
    for (s32 ry = y0; ry <= y1; ry++) {
        for (s32 rx = x0; rx <= x1; rx++) {
            FEN_CYCLES(12);
            r[0] = static_cast<u32>(rx), r[1] = static_cast<u32>(ry);
            FEN_CALL_OVERLAY(GridCellLookup);
            r[9] = fen::Ld32(r[0] + kTileObject);
            if (r[9] != 0 && fen::Ld32(r[9]) == kPickupKind) {
                SetTarget(r[5], kObject, static_cast<u32>(rx), static_cast<u32>(ry));
                fen::St32(r[5] + kTargetEntity, 0);
                fen::St16(r[5] + kTargetSerial, 0);
                fen::St32(r[5] + kRandomStep, 0);
                goto stepping;
            }
        }
    }

trail:
    r[0] = r[4];
    FEN_CALL_OVERLAY(EntityByteF1Is4);
    if (r[0] != 0) goto wander;
    r[8] = fen::Ld8(r[5] + kTargetKind);
    if (r[8] != kChased && r[8] != kTrailPoint) goto wander;
    r[9] = fen::Ld32(r[5] + kTargetEntity);
    if (r[9] == 0 || fen::Ld16(r[9] + kSerial) != fen::Ld16(r[5] + kTargetSerial)) {
        // The remembered entity's slot was reused: forget it.
        fen::St8(r[5] + kTargetKind, kRandom);
        fen::St32(r[5] + kTargetEntity, 0);
        fen::St16(r[5] + kTargetSerial, 0);
        goto wander;
    }
    for (r[10] = 0; r[10] < 4; r[10]++) {
        FEN_CYCLES(10);
        r[8] = Data(r[9]) + kTrail + 4 * r[10];
        r[0] = r[4], r[1] = r[8];
        FEN_CALL_OVERLAY(EntityCanSeeTileNear);
        if (r[0] != 0) {
            SetTarget(r[5], kTrailPoint, fen::Ld16(r[8]), fen::Ld16(r[8] + 2));
            fen::St32(r[5] + kRandomStep, 0);
            goto stepping;
        }
    }
wander:
    r[0] = r[4];
    FEN_CALL_NTH(EntityPickWanderTarget, 1);
    goto stepping;

flee:
    if (fen::Ld8(r[5] + kBehaviour) == 3) {
        r[0] = r[4];
        FEN_CALL_OVERLAY(IsClosestToAnchor);
        if (r[0] != 0) {
            fen::St16(r[5] + kTargetX, fen::Ld16(r[7] + kGoalX));
            fen::St16(r[5] + kTargetY, fen::Ld16(r[7] + kGoalY));
            fen::St16(r[5] + kFrontX, fen::Ld16(r[7] + kGoalX));
            fen::St16(r[5] + kFrontY, fen::Ld16(r[7] + kGoalY));
            goto stepping;
        }
    }
    best = fen::Ld32(kPoolFleeStart), bestEntity = 0;
    for (r[10] = first; r[10] < end; r[10]++) {
        FEN_CYCLES(14);
        r[9] = fen::Ld32(r[7] + kEntityPtrTable + 4 * r[10]);
        r[0] = r[9];
        FEN_CALL_OVERLAY_NTH(EntityExistsK, 4);
        if (r[0] == 0) continue;
        r[0] = r[4], r[1] = r[9];
        FEN_CALL_OVERLAY(EntityCanSeeEntity);
        if (r[0] == 0) continue;
        if (fen::Ld8(r[7] + kEveryoneThirdList) != 0) {
            r[0] = r[4], r[1] = r[9], r[2] = 0, r[3] = 1;
            FEN_CALL_OVERLAY_NTH(EntityConditionState, 2);
            if (r[0] != 1) continue;
        }
        r[0] = r[4] + kX, r[1] = r[9] + kX;
        FEN_CALL_OVERLAY_NTH(ChebyshevDistance, 2);
        if (static_cast<s32>(r[0]) < static_cast<s32>(best)) best = r[0], bestEntity = r[9];
    }
    if (best == fen::Ld32(kPoolFleeStart)) {
        r[0] = r[4];
        FEN_CALL_NTH(EntityPickWanderTarget, 2);
        goto stepping;
    }
    r[9] = bestEntity;
    tx = static_cast<s32>(fen::LdS16(r[9] + kX)), ty = static_cast<s32>(fen::LdS16(r[9] + kY));
    fen::St16(r[5] + kTargetX, tx), fen::St16(r[5] + kTargetY, ty);
    fen::St16(r[5] + kFrontX, tx), fen::St16(r[5] + kFrontY, ty);
    r[8] = fen::Ld8(r[4] + kRoom);
    if (r[8] != fen::Ld8(r[9] + kRoom) || r[8] == kNoRoom) goto mirror;
    r[0] = static_cast<u32>(x), r[1] = static_cast<u32>(y);
    FEN_CALL_OVERLAY_NTH(GetTilePtr, 1);
    if (fen::Ld16(r[0]) & 0x0008) {
        // On the room's edge: step out of the room.
        for (r[10] = 0; r[10] < 8; r[10]++) {
            FEN_CYCLES(14);
            const u32 nx = x + fen::LdS16(fen::Ld32(kPoolStepX) + 4 * r[10]);
            const u32 ny = y + fen::LdS16(fen::Ld32(kPoolStepY) + 4 * r[10]);
            r[0] = nx, r[1] = ny;
            FEN_CALL_OVERLAY_NTH(GetTilePtr, 2);
            if (fen::Ld8(r[0] + kTileRoom) == r[8]) continue;
            r[0] = r[4], r[1] = r[10], r[2] = scratch;
            FEN_CALL_OVERLAY_NTH(NeighbourTileTestJ, 1);
            if (r[0] != 0) {
                SetTarget(r[5], kFleePoint, nx, ny);
                goto stepping;
            }
        }
        r[0] = 8;
        FEN_CALL_OVERLAY_NTH(StreamRandBelow, 2);
        SetTarget(r[5], kRandom, x + fen::LdS16(fen::Ld32(kPoolStepX) + 4 * (r[0] & 0xFF)),
                  y + fen::LdS16(fen::Ld32(kPoolStepY) + 4 * (r[0] & 0xFF)));
        goto stepping;
    }
    {
        // Inside the room: the exit that keeps farthest from the threat.
        r[0] = r[9] + kX, r[1] = r[4] + kX;
        FEN_CALL_OVERLAY_NTH(ChebyshevDistance, 3);
        const s32 distance = static_cast<s32>(r[0]);
        best = fen::Ld32(kPoolExitScoreStart);
        u32 bestExit = 0;
        count = fen::LdS16(r[7] + kExitCounts + 2 * r[8]);
        for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(count); r[10]++) {
            FEN_CYCLES(20);
            const u32 exit = r[7] + kExits + 128 * r[8] + 4 * r[10];
            fen::St16(spot, x + Sign(static_cast<s32>(fen::LdS16(exit)) - x));
            fen::St16(spot + 2, y + Sign(static_cast<s32>(fen::LdS16(exit + 2)) - y));
            r[0] = r[9] + kX, r[1] = spot;
            FEN_CALL_OVERLAY_NTH(ChebyshevDistance, 4);
            if (static_cast<s32>(r[0]) < distance) continue;
            r[0] = r[9] + kX, r[1] = exit;
            FEN_CALL_OVERLAY_NTH(ChebyshevDistance, 5);
            if (static_cast<s32>(r[0]) > static_cast<s32>(best)) best = r[0], bestExit = r[10];
        }
        if (static_cast<s32>(best) < 0) goto mirror;
        const u32 exit = r[7] + kExits + 128 * r[8] + 4 * bestExit;
        SetTarget(r[5], kFleePoint, fen::Ld16(exit), fen::Ld16(exit + 2));
        goto stepping;
    }
mirror:
    // As far beyond the entity as the threat is before it; may lie off the grid.
    SetTarget(r[5], kFleePoint, static_cast<u32>(2 * x - tx), static_cast<u32>(2 * y - ty));

stepping:
    FEN_CYCLES(16);
    x = static_cast<s32>(fen::LdS16(r[4] + kX));
    y = static_cast<s32>(fen::LdS16(r[4] + kY));
    tx = static_cast<s32>(fen::LdS16(r[5] + kTargetX));
    ty = static_cast<s32>(fen::LdS16(r[5] + kTargetY));
    fen::St16(r[5] + kFrontX, tx);
    fen::St16(r[5] + kFrontY, ty);
    if (x == tx && y == ty) {
        MOVE_ACTION(1);
        MOVE_LEAVE();
    }
    r[0] = r[5];
    FEN_CALL_OVERLAY(ModeTargetCheckForData);
    if (r[0] != 0) MOVE_LEAVE();
    r[0] = r[4] + kX, r[1] = r[5] + kTargetX;
    FEN_CALL_OVERLAY(DirectionBetween);
    dir = r[0];
    r[0] = r[4], r[1] = fen::Ld8(r[5] + kChasing);
    FEN_CALL_OVERLAY(EntityByteA8Is3IfSet);
    if (r[0] == 0) {
        if (fen::Ld8(r[5] + kStayAdjacent)) dir = (dir + 4) & 7;
    } else if (fen::Ld8(r[5] + kTargetKind) == kChased) {
        r[0] = r[4] + kX, r[1] = r[5] + kTargetX;
        FEN_CALL_OVERLAY(ReachWithinTwo);
        if (r[0] != 0) {
            r[0] = r[4] + kX, r[1] = r[5] + kTargetX;
            FEN_CALL_OVERLAY_NTH(ChebyshevDistance, 6);
            if (r[0] == 2) {
                MOVE_ACTION(1);
                MOVE_LEAVE();
            }
            if (static_cast<s32>(r[0]) < 2) dir = (dir + 4) & 7;
        }
    }
    r[0] = r[4], r[1] = dir, r[2] = scratch;
    FEN_CALL_OVERLAY_NTH(NeighbourTileTestJ, 2);
    if (r[0] != 0) {
        r[0] = r[6], r[1] = fen::LdS16(r[5] + kKindId);
        FEN_CALL_OVERLAY_NTH(InitActionRecordForKind, 2);
        fen::St8(r[5] + kDirection, dir & 7);
        MOVE_LEAVE();
    }
    if (fen::Ld8(scratch) != 0) {
        if (fen::Ld8(r[5] + kSide) == 0 && fen::Ld8(r[5] + kBlockedAllowed) == 0) {
            fen::St8(r[5] + kWasBlocked, 1);
            fen::St8(r[5] + kBlocked, 1);
            MOVE_ACTION(1);
            fen::St8(r[5] + kStoodStill, 1);
            MOVE_LEAVE();
        }
        const s32 nx = x + static_cast<s32>(fen::LdS16(fen::Ld32(kPoolStepX) + 4 * dir));
        const s32 ny = y + static_cast<s32>(fen::LdS16(fen::Ld32(kPoolStepY) + 4 * dir));
        if (nx == tx && ny == ty) {
            MOVE_ACTION(1);
            fen::St8(r[5] + kStoodStill, 1);
            MOVE_LEAVE();
        }
        fen::St8(r[5] + kWasBlocked, 1);
    }

    // Alternatives around the main direction.
    for (u32 k = 1; k <= 4; k++) enabled[k] = true;
    if (fen::Ld8(r[5] + kSide) == 0 && (dir & 1)) {
        r[0] = static_cast<u32>(tx - x);
        FEN_CALL_NTH(IntAbs, 3);
        r[8] = r[0];
        r[0] = static_cast<u32>(ty - y);
        FEN_CALL_NTH(IntAbs, 4);
        r[9] = r[0];
        if (static_cast<s32>(r[8]) <= 2 && static_cast<s32>(r[9]) <= 2 && r[8] != r[9]) {
            const bool xCloser = static_cast<s32>(r[8]) < static_cast<s32>(r[9]);
            if (!(dir & 2)) enabled[xCloser ? 1 : 2] = false;
            else enabled[xCloser ? 2 : 1] = false;
        }
    }
    r[0] = r[4], r[1] = r[11];
    FEN_CALL_NTH(EntityShouldFlee, 2);
    count = 4;
    if (r[0] == 0 && fen::Ld8(r[5] + kStayAdjacent) == 0) {
        r[0] = static_cast<u32>(x), r[1] = static_cast<u32>(y);
        FEN_CALL_OVERLAY_NTH(GetTilePtr, 3);
        if (!(fen::Ld16(r[0]) & 0x0100)) count = 2;
    }
    for (u32 k = 1; k <= 4; k++) fen::St8(alternatives + 8 * (k - 1), enabled[k]);
    for (r[10] = 1; r[10] <= count; r[10]++) {
        FEN_CYCLES(16);
        const u32 rec = alternatives + 8 * (r[10] - 1);
        const u32 d = (fen::Ld32(fen::Ld32(kPoolAltOffsets) + 4 * r[10]) + dir) & 7;
        fen::St32(rec + 4, d);
        r[0] = r[4], r[1] = d, r[2] = rec + 2;
        FEN_CALL_OVERLAY_NTH(NeighbourTileTestJ, 3);
        fen::St8(rec + 1, r[0] != 0);
        if (r[0] == 0 && fen::Ld8(rec + 2) == 0) {
            // A plain refusal undoes the diagonal rule.
            fen::St8(alternatives, 1);
            fen::St8(alternatives + 8, 1);
        }
    }
    for (r[10] = 1; r[10] <= count; r[10]++) {
        FEN_CYCLES(10);
        const u32 rec = alternatives + 8 * (r[10] - 1);
        if (fen::Ld8(rec + 1) != 0 && fen::Ld8(rec) != 0) {
            r[0] = r[6], r[1] = fen::LdS16(r[5] + kKindId);
            FEN_CALL_OVERLAY_NTH(InitActionRecordForKind, 3);
            fen::St8(r[5] + kDirection, fen::Ld32(rec + 4) & 7);
            MOVE_LEAVE();
        }
        if (fen::Ld8(rec + 2) != 0) fen::St8(r[5] + kWasBlocked, 1);
    }
    MOVE_ACTION(1);
    fen::St8(r[5] + kStoodStill, 1);
    if (fen::Ld8(r[5] + kLeader) != 0) {
        fen::St8(r[5] + kWasBlocked, 0);
        fen::St8(r[5] + kBlocked, 0);
    } else if (fen::Ld8(r[5] + kWasBlocked) != 0) {
        fen::St8(r[5] + kBlocked, 1);
    }
    MOVE_LEAVE();
#undef MOVE_ACTION
#undef MOVE_LEAVE
}

// Somewhere to go for an entity that neither chases nor flees; always returns 1.
FEN_FUNC(EntityPickWanderTarget) {
    FEN_CYCLES(12);
    fen::Push(r, 0x47F0); // r4-r10, LR
    r[fen::SP] -= 8;
    const u32 scratch = r[fen::SP];
    r[4] = r[0];
    r[5] = Data(r[4]);
    r[6] = ModeState(kWanderPoolModeState);
    const s32 x = static_cast<s32>(fen::LdS16(r[4] + kX)), y = static_cast<s32>(fen::LdS16(r[4] + kY));
    const u32 stepX = fen::Ld32(kWanderPoolStepX), stepY = fen::Ld32(kWanderPoolStepY);
    u32 count = 0, o = 0, redrawn = 0;
#define WANDER_LEAVE()           \
    do {                         \
        r[0] = 1;                \
        r[fen::SP] += 8;         \
        FEN_POP_RETURN(0x07F0);  \
    } while (0)
#define WANDER_RANDOM_STEP(nth)                                                             \
    do {                                                                                    \
        r[0] = 8;                                                                           \
        FEN_CALL_OVERLAY_NTH(StreamRandBelow, nth);                                         \
        SetTarget(r[5], kRandom, x + fen::LdS16(stepX + 4 * (r[0] & 0xFF)),                 \
                  y + fen::LdS16(stepY + 4 * (r[0] & 0xFF)));                               \
    } while (0)

    r[7] = fen::Ld8(r[6] + kGridKind);
    if (r[7] == 0xA5 || (r[7] >= 0xAA && r[7] <= 0xDB)) {
        r[0] = static_cast<u32>(x), r[1] = static_cast<u32>(y);
        FEN_CALL_OVERLAY_NTH(GetTilePtr, 1);
        if (fen::Ld16(r[0]) & 0x0100) goto directions;
    }
    r[7] = fen::Ld8(r[4] + kRoom);
    if (r[7] == kNoRoom) goto directions;
    if (fen::Ld32(r[5] + kRandomStep) != 0) {
        WANDER_RANDOM_STEP(1);
        WANDER_LEAVE();
    }
    if (fen::Ld8(r[5] + kTargetKind) == kRoomPoint) goto edge;
    count = fen::LdS16(r[6] + kExitCounts + 2 * r[7]);
    if (count == 0) {
        WANDER_RANDOM_STEP(2);
        WANDER_LEAVE();
    }
    for (r[8] = 0; r[8] < 10; r[8]++) {
        FEN_CYCLES(12);
        r[0] = count;
        FEN_CALL_OVERLAY_NTH(StreamRandBelow, 3);
        const u32 exit = r[6] + kExits + 128 * r[7] + 4 * r[0];
        if (static_cast<s32>(fen::LdS16(exit)) != x || static_cast<s32>(fen::LdS16(exit + 2)) != y) {
            SetTarget(r[5], kRoomPoint, fen::Ld16(exit), fen::Ld16(exit + 2));
            WANDER_LEAVE();
        }
    }

edge:
    // Leave the room through an edge tile toward a tile outside any room.
    r[0] = static_cast<u32>(x), r[1] = static_cast<u32>(y);
    FEN_CALL_OVERLAY_NTH(GetTilePtr, 2);
    if (!(fen::Ld16(r[0]) & 0x0008)) WANDER_LEAVE();
    r[0] = 8;
    FEN_CALL_OVERLAY_NTH(StreamRandBelow, 4);
    r[8] = r[0];
    for (r[9] = 0; r[9] < 8; r[9]++) {
        FEN_CYCLES(14);
        r[10] = (r[8] + r[9]) & 7;
        const u32 nx = x + fen::LdS16(stepX + 4 * r[10]), ny = y + fen::LdS16(stepY + 4 * r[10]);
        r[0] = nx, r[1] = ny;
        FEN_CALL_OVERLAY_NTH(GetTilePtr, 3);
        if (fen::Ld8(r[0] + kTileRoom) != kNoRoom) continue;
        r[0] = r[4], r[1] = r[10], r[2] = scratch;
        FEN_CALL_OVERLAY_NTH(NeighbourTileTestJ, 1);
        if (r[0] != 0) {
            SetTarget(r[5], kAdjacent, nx, ny);
            WANDER_LEAVE();
        }
    }
    WANDER_LEAVE();

directions:
    // Keep going the same way where possible, never straight back after a redraw.
    r[7] = fen::Ld8(r[5] + kDirection);
    o = (r[7] + 4) & 7;
    r[0] = r[4], r[1] = r[7] + 4;
    FEN_CALL_OVERLAY(ExitMaskJunctionTest);
    if (r[0] != 0) {
        r[0] = 8;
        FEN_CALL_OVERLAY_NTH(StreamRandBelow, 5);
        fen::St8(r[5] + kDirection, r[0]);
        redrawn = 1;
    }
    for (r[8] = 0; r[8] < 8; r[8]++) {
        FEN_CYCLES(14);
        r[10] = (fen::Ld8(r[5] + kDirection) + fen::Ld32(fen::Ld32(kWanderPoolOffsets) + 4 * r[8])) & 7;
        if (redrawn && r[10] == o) continue;
        r[0] = r[4], r[1] = r[10], r[2] = scratch;
        FEN_CALL_OVERLAY_NTH(NeighbourTileTestJ, 2);
        if (r[0] != 0) {
            SetTarget(r[5], kAdjacent, x + fen::LdS16(stepX + 4 * r[10]), y + fen::LdS16(stepY + 4 * r[10]));
            WANDER_LEAVE();
        }
    }
    WANDER_RANDOM_STEP(6);
    WANDER_LEAVE();
#undef WANDER_RANDOM_STEP
#undef WANDER_LEAVE
}

// Forgets the move target: the entity's own tile, no entity.
FEN_FUNC(EntityClearMoveTarget) {
    FEN_CYCLES(10);
    r[1] = Data(r[0]);
    fen::St8(r[1] + kTargetKind, 0);
    fen::St16(r[1] + kTargetX, fen::Ld16(r[0] + kX));
    fen::St16(r[1] + kTargetY, fen::Ld16(r[0] + kY));
    fen::St32(r[1] + kTargetEntity, 0);
    fen::St16(r[1] + kTargetSerial, 0);
    FEN_RETURN_LR();
}

// The load image in main RAM: registered, never run.
FEN_ALSO_AT(EntityShouldFlee, 0x020B5710, kMainProgram, 0);
FEN_ALSO_AT(EntityPickWanderTarget, 0x020B6648, kMainProgram, 0);
