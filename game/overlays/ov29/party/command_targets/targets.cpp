// Targets of the leader's command input: a touched view point as a grid tile
// and the facing toward it, the direction of the next step toward a tile
// (around a blocked step where it can), the two checks that preset an action
// on the entity in front, and whether a target tile is free for a step.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;
using fen::s64;

namespace {
// Offsets of the view origin's s16 x and y in ModeState.
constexpr u32 kViewOriginXPool = 0x022F40B0, kViewOriginYPool = 0x022F40B4;
constexpr u32 kSideOrderPool = 0x022F4264, kStepTablePool = 0x022F4268;
constexpr u32 kTilePixels = 24, kNearReach = 2;
constexpr u32 kSelectorA = 100, kSelectorB = 101;
constexpr u32 kActionOnFront = 19, kActionOnTileEntity = 66;
constexpr u32 kTileHasEntity = 0x2000;
constexpr u32 kSideOrderWide = 8;
constexpr u32 kPoint = 0x00, kFrameBytes = 0x08;

// Direction from tile (ex, ey) to (tx, ty): 0 down, counter-clockwise; 0 on the tile itself.
inline u32 DirectionOf(s32 ex, s32 ey, s32 tx, s32 ty) {
    if (ex == tx) return ey > ty ? 4 : 0;
    if (ex < tx) return ey < ty ? 1 : ey == ty ? 2 : 3;
    return ey > ty ? 5 : ey == ty ? 6 : 7;
}
inline s64 Abs64(s64 v) { return v < 0 ? -v : v; }
} // namespace

// The tile under the selected touch point (stored at r1 whatever the result)
// and the direction from entity r0 to it, -1 when the tile is far from the
// entity and not near the view centre; with r3 set, a refused diagonal step
// gives way to an allowed neighbour.
FEN_FUNC(PointTargetDirection) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[3];
    r[0] = fen::Sp(r, kPoint);
    if (r[2] == kSelectorA)
        FEN_CALL(TouchPointGetA);
    else if (r[2] == kSelectorB)
        FEN_CALL(TouchPointGetB);
    else
        FEN_CALL(TouchPointGetC);
    FEN_CYCLES(8);
    r[7] = ModeState(r);
    r[0] = fen::LdS16(r, r[7] + fen::Ld32(r, kViewOriginXPool)) + fen::Ld32(r, fen::Sp(r, kPoint));
    r[1] = kTilePixels;
    FEN_CALL_NTH(HookDivS32, 1);
    FEN_CYCLES(4);
    fen::St16(r, r[5], r[0]);
    r[0] = fen::LdS16(r, r[7] + fen::Ld32(r, kViewOriginYPool)) + fen::Ld32(r, fen::Sp(r, kPoint + 4));
    r[1] = kTilePixels;
    FEN_CALL_NTH(HookDivS32, 2);
    FEN_CYCLES(5);
    fen::St16(r, r[5] + 2, r[0]);
    r[8] = 0;
    r[0] = fen::LdS16(r, r[5]) - fen::LdS16(r, r[4] + kEntTileX);
    FEN_CALL_NTH(IntAbs, 1);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) <= static_cast<s32>(kNearReach)) {
        r[8] = 1;
    } else {
        r[0] = fen::LdS16(r, r[5] + 2) - fen::LdS16(r, r[4] + kEntTileY);
        FEN_CALL_NTH(IntAbs, 2);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) <= static_cast<s32>(kNearReach)) r[8] = 1;
    }
    r[0] = r[5];
    FEN_CALL(EntityNearViewCentre);
    FEN_CYCLES(4);
    if (r[0] == 0 && r[8] == 0) {
        r[0] = ~0u;
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(10);
    r[7] = DirectionOf(static_cast<s32>(fen::LdS16(r, r[4] + kEntTileX)),
                       static_cast<s32>(fen::LdS16(r, r[4] + kEntTileY)), static_cast<s32>(fen::LdS16(r, r[5])),
                       static_cast<s32>(fen::LdS16(r, r[5] + 2)));
    if (r[6] != 0) {
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL_NTH(NeighbourTileTestI, 1);
        FEN_CYCLES(3);
        if (r[0] == 0 && (r[7] & 1) != 0) {
            r[0] = r[4];
            r[1] = (r[7] - 1) & 7;
            FEN_CALL_NTH(NeighbourTileTestI, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[7] = (r[7] - 1) & 7;
            } else {
                r[0] = r[4];
                r[1] = (r[7] + 1) & 7;
                FEN_CALL_NTH(NeighbourTileTestI, 3);
                FEN_CYCLES(2);
                if (r[0] != 0) r[7] = (r[7] + 1) & 7;
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The direction of entity r0's next step toward the tile at r1; 0 for a
// target with a negative coordinate.
FEN_FUNC(StepDirectionToward) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (static_cast<s32>(fen::LdS16(r, r[5])) < 0 || static_cast<s32>(fen::LdS16(r, r[5] + 2)) < 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[4] + kEntTileX;
    FEN_CALL(DirectionBetween);
    FEN_CYCLES(2);
    r[6] = r[0];
    r[1] = r[6];
    r[0] = r[4];
    FEN_CALL_NTH(NeighbourTileTestI, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[6];
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    if (r[6] & 1) {
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, r[4] + kEntTileX) - fen::LdS16(r, r[5]);
        FEN_CALL_NTH(IntAbs, 1);
        FEN_CYCLES(2);
        r[7] = r[0]; // ax
        r[0] = fen::LdS16(r, r[4] + kEntTileY) - fen::LdS16(r, r[5] + 2);
        FEN_CALL_NTH(IntAbs, 2);
        FEN_CYCLES(6);
        r[8] = r[0]; // ay
        r[0] = r[6] + (static_cast<s32>(r[7]) > static_cast<s32>(r[8]) ? kSideOrderWide : 0);
        r[9] = fen::Ld8(r, fen::Ld32(r, kSideOrderPool) + r[0]) == 0 ? ((r[6] - 1) & 7) : ((r[6] + 1) & 7);
        r[10] = r[9] == ((r[6] - 1) & 7) ? ((r[6] + 1) & 7) : ((r[6] - 1) & 7);
        for (u32 i = 0; i < 2; i++) {
            FEN_CYCLES(12);
            const u32 c = i == 0 ? r[9] : r[10];
            const u32 entry = fen::Ld32(r, kStepTablePool) + fen::Lsl(c, 2);
            const s64 nx = static_cast<s64>(static_cast<s32>(fen::LdS16(r, r[4] + kEntTileX))) +
                           static_cast<s32>(fen::LdS16(r, entry)) - static_cast<s32>(fen::LdS16(r, r[5]));
            const s64 ny = static_cast<s64>(static_cast<s32>(fen::LdS16(r, r[4] + kEntTileY))) +
                           static_cast<s32>(fen::LdS16(r, entry + 2)) - static_cast<s32>(fen::LdS16(r, r[5] + 2));
            if (Abs64(nx) > static_cast<s32>(r[7]) || Abs64(ny) > static_cast<s32>(r[8])) continue;
            r[0] = r[4];
            r[1] = c;
            FEN_CALL_NTH(NeighbourTileTestI, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = i == 0 ? r[9] : r[10];
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
        }
    } else {
        for (u32 i = 0; i < 2; i++) {
            FEN_CYCLES(4);
            r[7] = i == 0 ? (r[6] - 1) & 7 : (r[6] + 1) & 7;
            r[0] = r[4];
            r[1] = r[7];
            FEN_CALL_NTH(NeighbourTileTestI, 3);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[7];
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Presets action 19 on acting entity r0 (data r1) when the actor in front
// may be acted on; 1 when it did.
FEN_FUNC(FrontEntityActionCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(FrontTileTest);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (r[6] == 0 || fen::Ld32(r, r[6] + kEntKind) != kKindActor) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    FEN_CALL(EntityStatusBDTest);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[1] = fen::Ld32(r, r[6] + kEntData);
    if (fen::Ld8(r, r[1] + kDataSide) != 0) {
        FEN_CYCLES(4);
        r[2] = fen::Ld8(r, r[1] + kDataByteBC);
        r[6] = r[2] == 7 || (r[2] >= 16 && r[2] <= 20) || fen::Ld8(r, r[1] + kDataKeep) == 1 ? 1 : 0;
    } else {
        FEN_CYCLES(3);
        r[1] = r[6];
        r[0] = r[4];
        r[2] = 0;
        FEN_CALL(EntityConditionState);
        FEN_CYCLES(2);
        r[6] = r[0] == 1 ? 0 : 1;
    }
    if (r[6] != 0) {
        FEN_CYCLES(2);
        r[0] = r[5] + kDataAction;
        r[1] = kActionOnFront;
        FEN_CALL(InitActionRecord);
    }
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Presets action 66 on acting entity r0 (data r1) when the tile in front
// carries an entity both may act with; 1 when it did.
FEN_FUNC(FrontTileEntityActionCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(FrontPositionTile);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = fen::Ld16(r, r[0] + kTrFlags);
    if ((r[0] & kTileHasEntity) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(Veneer3491b8);
    FEN_CYCLES(2);
    r[6] = r[0];
    if (r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[4];
    FEN_CALL_NTH(EntityStatusBDTest, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(EntityCanSeeEntityPlain);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[6];
    FEN_CALL_NTH(EntityStatusBDTest, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[5] + kDataAction;
    r[1] = kActionOnTileEntity;
    FEN_CALL(InitActionRecord);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when the tile at r1 is free for entity r0's step.
FEN_FUNC(TargetCellFreeCheck) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::LdS16(r, r[5]);
    r[1] = fen::LdS16(r, r[5] + 2);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (fen::Ld8(r, ModeState(r) + kMsDisplay1A23E) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(NeighbourTileTestA);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld32(r, r[6] + kTrOccupant) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
