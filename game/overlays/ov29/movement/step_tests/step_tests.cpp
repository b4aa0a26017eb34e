// Whether an entity may stand on a tile or step from its tile toward a
// direction: the target tile's closed flag and occupant, the entity's
// terrain class as its conditions and override leave it, and the exit mask of
// its own tile for that class. The junction test also counts turns of a
// class-3 entity toward a random crossing.
#include "game/overlays/ov29/movement/terrain/terrain.h"

using namespace ov29terrain;

namespace {
constexpr u32 kNoDirection = 0xFF;
constexpr u32 kConditionWidens = 12, kConditionAny = 13, kConditionObjects = 14, kConditionTrigger = 15,
              kConditionSlow = 20;
constexpr u32 kClassWidened = 2, kClassOdd = 2;
constexpr u32 kObjectBlocks = kKindObject2, kObjectArmed = 0x20, kF1SeesObjects = 3;
constexpr u32 kTerrainSlow = 2, kGridKindSlow = 1;
constexpr u32 kJunctionDraw = 100, kJunctionTurns = 200;
constexpr u32 kJunctionMasks[] = {0x54, 0x51, 0x45, 0x15, 0x55};
constexpr s32 kColumns = 56, kRows = 32;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

// The three pool words of a step test: x steps, y steps, direction bits.
struct StepPools {
    u32 x, y, bits;
};

enum class Occupant { Any, NotKind1, Related };

// x and y of the tile in direction r[5] from entity r[4] into r0/r1.
inline void StepTarget(u32* r, const StepPools& p) {
    r[0] = fen::LdS16(r, r[4] + kEntTileX) + fen::LdS16(r, fen::Ld32(r, p.x) + 4 * r[5]);
    r[1] = fen::LdS16(r, r[4] + kEntTileY) + fen::LdS16(r, fen::Ld32(r, p.y) + 4 * r[5]);
}
// The exit mask of class c on the entity's own tile r0, ANDed with direction d's bit.
inline u32 ExitOpen(u32* r, u32 ownTile, u32 c, u32 bitsPool, u32 d) {
    return fen::Ld8(r, ownTile + kTrExitMasks + c) & fen::Ld8(r, fen::Ld32(r, bitsPool) + (d & 7));
}

// r4 entity, r5 direction, r6 class, r7 target tile, r8 scratch.
template <Occupant O, bool kRaiseLowClasses>
fen::Flow StepTest(fen::Frame& f, u32* r, const StepPools& p) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataId);
    FEN_CALL(EntityTerrainClass);
    FEN_CYCLES(8);
    r[6] = r[0];
    if (kRaiseLowClasses && r[6] <= 1) r[6] = kClassWidened;
    StepTarget(r, p);
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(4);
    r[7] = r[0];
    if ((fen::Ld16(r, r[7] + kTrFlags) & kTerrainClosed) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[7] + kTrOccupant);
    if (r[8] != 0) {
        if constexpr (O == Occupant::Any) {
            r[0] = 0;
            FEN_POP_RETURN(kSaved);
        } else if constexpr (O == Occupant::NotKind1) {
            FEN_CYCLES(3);
            if (fen::Ld32(r, r[8] + kEntKind) != kKindActor) {
                r[0] = 0;
                FEN_POP_RETURN(kSaved);
            }
        } else {
            FEN_CYCLES(3);
            if (fen::Ld32(r, r[8] + kEntKind) == kKindActor) {
                FEN_CYCLES(4);
                r[0] = r[4];
                r[1] = r[8];
                r[2] = 1;
                r[3] = 0;
                FEN_CALL(EntityConditionState);
                FEN_CYCLES(2);
                if (r[0] == 1) {
                    r[0] = 0;
                    FEN_POP_RETURN(kSaved);
                }
            }
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[5];
    FEN_CALL(EffectiveTerrainClass);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL_NTH(GetTilePtr, 2);
    FEN_CYCLES(6);
    r[0] = ExitOpen(r, r[0], r[6], p.bits, r[5]) != 0 ? 1 : 0;
    FEN_POP_RETURN(kSaved);
}
} // namespace

// The class entity r0 steps with toward direction r2 (0xFF none), from class r1.
FEN_FUNC(EffectiveTerrainClass) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(CallWithGridKindTable);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataHidden) == kOverrideIgnores) {
        r[0] = kClassAny;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kFlags62Passes;
    FEN_CALL(EntityFlags62Gated_at_022FF898);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kClassAny;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    if (r[5] != kClassAny) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kConditionWidens;
        FEN_CALL_NTH(EntityHasConditionB, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = kClassWidened;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kConditionAny;
    FEN_CALL_NTH(EntityHasConditionB, 2);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = r[6] == kNoDirection || (r[6] & 1) == 0 ? kClassAny : kClassOdd;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Step tests of entity r0 toward direction r1: 1 when the step is open.
FEN_FUNC(NeighbourTileTestF) { return StepTest<Occupant::Any, false>(f, r, {0x02300F24, 0x02300F28, 0x02300F2C}); }
FEN_FUNC(NeighbourTileTestH) {
    return StepTest<Occupant::NotKind1, false>(f, r, {0x0230110C, 0x02301110, 0x02301114});
}
FEN_FUNC(NeighbourTileTestI) {
    return StepTest<Occupant::Related, false>(f, r, {0x02301228, 0x0230122C, 0x02301230});
}
FEN_FUNC(NeighbourTileTestB) {
    return StepTest<Occupant::NotKind1, true>(f, r, {0x023012EC, 0x023012F0, 0x023012F4});
}

// The class-0 step toward r1, blocked by any occupant; no class of the entity.
FEN_FUNC(NeighbourTileTestG) {
    constexpr StepPools kPools = {0x02301050, 0x02301054, 0x02301058};
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    StepTarget(r, kPools);
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(4);
    if ((fen::Ld16(r, r[0] + kTrFlags) & kTerrainClosed) != 0 || fen::Ld32(r, r[0] + kTrOccupant) != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL_NTH(GetTilePtr, 2);
    FEN_CYCLES(6);
    r[0] = ExitOpen(r, r[0], 0, kPools.bits, r[5]) != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The step of entity r0 toward r1 onto an empty tile; byte [r2] becomes 1
// when only the target's occupant stood in the way.
FEN_FUNC(NeighbourTileTestJ) {
    constexpr StepPools kPools = {0x02301484, 0x02301488, 0x02301494};
    constexpr u32 kSlowGridKindsPool = 0x02301490;
    FEN_CYCLES(7);
    fen::Push(r, kSaved | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[9] = r[2];
    r[1] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataId);
    FEN_CALL(EntityTerrainClass);
    FEN_CYCLES(8);
    r[6] = r[0];
    fen::St8(r, r[9], 0);
    StepTarget(r, kPools);
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(4);
    r[7] = r[0];
    if ((fen::Ld16(r, r[7] + kTrFlags) & kTerrainClosed) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved | kR9);
    }
    FEN_CYCLES(4);
    if ((fen::Ld16(r, r[7] + kTrFlags) & kTerrainTrigger) != 0 && fen::Ld8(r, ModeState(r) + kMsByte793) == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kConditionTrigger;
        FEN_CALL_NTH(EntityHasConditionB, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kSaved | kR9);
        }
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[7] + kTrObject);
    if (r[8] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kConditionObjects;
        FEN_CALL_NTH(EntityHasConditionB, 2);
        FEN_CYCLES(4);
        if (r[0] != 0 && fen::Ld32(r, r[8] + kEntKind) == kObjectBlocks &&
            (fen::Ld8(r, r[8] + kObjectArmed) != 0 ||
             fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataByteF1) == kF1SeesObjects)) {
            r[0] = 0;
            FEN_POP_RETURN(kSaved | kR9);
        }
    }
    FEN_CYCLES(6);
    if ((fen::Ld16(r, r[7] + kTrFlags) & kTerrainClassMask) == kTerrainSlow &&
        fen::Ld8(r, fen::Ld32(r, kSlowGridKindsPool) + fen::LdS16(r, ModeState(r) + kMsLayoutId)) == kGridKindSlow) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kConditionSlow;
        FEN_CALL_NTH(EntityHasConditionB, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kSaved | kR9);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[5] & 0xFF;
    FEN_CALL(EffectiveTerrainClass);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL_NTH(GetTilePtr, 2);
    FEN_CYCLES(6);
    if (ExitOpen(r, r[0], r[6], kPools.bits, r[5]) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved | kR9);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[7] + kTrOccupant) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kSaved | kR9);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[9], 1);
    r[0] = 0;
    FEN_POP_RETURN(kSaved | kR9);
}

// 1 when entity r0 can step in some direction (NeighbourTileTestI).
FEN_FUNC(AnyNeighbourOpen) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    for (r[4] = 0; r[4] < 8; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[4];
        FEN_CALL(NeighbourTileTestI);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when the tile at position [r1] cannot take entity r0 (its own tile can).
FEN_FUNC(TileBlocksEntity) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[6] = fen::LdS16(r, r[1]);
    r[7] = fen::LdS16(r, r[1] + 2);
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(8);
    r[5] = r[0];
    const s32 x = static_cast<s32>(r[6]), y = static_cast<s32>(r[7]);
    if (x < 0 || y < 0 || x >= kColumns || y >= kRows || (fen::Ld16(r, r[5] + kTrFlags) & kTerrainClosed) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[5] + kTrOccupant);
    if (r[1] != 0 && (fen::Ld32(r, r[1] + kEntKind) != kKindActor ||
                      fen::Ld32(r, r[1] + kEntData) != fen::Ld32(r, r[4] + kEntData))) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(2);
    FEN_CALL(CallWithGridKindTable);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataHidden) == kOverrideIgnores) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kFlags62Passes;
        FEN_CALL(EntityFlags62Gated_at_022FF898);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataId);
    FEN_CALL(EntityTerrainClass);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(AdjustTerrainClass);
    FEN_CYCLES(5);
    r[0] = TerrainBlocks(r[0], fen::Ld16(r, r[5] + kTrFlags) & kTerrainClassMask);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// 1 when entity r0's own tile is a crossing for its class; a class-3 entity
// instead counts random turns up to 200.
FEN_FUNC(ExitMaskJunctionTest) {
    constexpr u32 kSlowGridKindsPool = 0x02301590;
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[1] = fen::LdS16(r, r[5] + kDataId);
    FEN_CALL(EntityTerrainClass);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = kNoDirection;
    FEN_CALL(EffectiveTerrainClass);
    FEN_CYCLES(2);
    r[6] = r[0];
    if (r[6] == kClassAny) {
        FEN_CYCLES(2);
        r[0] = kJunctionDraw;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(7);
        r[0] = fen::LdS16(r, r[5] + kDataJunctionCount) + r[0];
        fen::St16(r, r[5] + kDataJunctionCount, r[0]);
        if (static_cast<s32>(fen::Sext16(r[0])) >= static_cast<s32>(kJunctionTurns)) {
            fen::St16(r, r[5] + kDataJunctionCount, 0);
            r[0] = 1;
        } else {
            r[0] = 0;
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    if (fen::Ld8(r, fen::Ld32(r, kSlowGridKindsPool) + fen::LdS16(r, ModeState(r) + kMsLayoutId)) == kGridKindSlow &&
        r[6] == 1) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kConditionSlow;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        if (r[0] != 0) r[6] = 0;
    }
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(8);
    r[1] = fen::Ld8(r, r[0] + kTrExitMasks + r[6]);
    r[0] = 0;
    for (u32 m : kJunctionMasks)
        if (r[1] == m) r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
