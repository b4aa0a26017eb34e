// An entity's terrain class: the kind's mobility code through the class
// table, the data block's override, the conditions that widen it; whether a
// tile blocks a kind, and whether an entity ignores terrain altogether.
#include "game/declarations/main.h"
#include "game/overlays/ov29/movement/terrain/terrain.h"

using namespace ov29terrain;

namespace {
constexpr u32 kClassTablePool = 0x022FF670; // byte per mobility code 4 and up
constexpr u32 kAlternativeEntry = 5;
constexpr u32 kMobilityPlain = 0, kMobilityTable = 4;
constexpr u32 kClassF7 = 2, kClassWidened = 2;
constexpr u32 kConditionWidens = 12, kConditionAny = 13;
constexpr u32 kTraitNoFlags = 111;
} // namespace

// Class of kind r0; r1 non-zero takes the alternative class for mobility codes 0 and 4.
FEN_FUNC(KindTerrainClass) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(KindDefByte22);
    FEN_CYCLES(3);
    if (r[4] != 0 && (r[0] == kMobilityPlain || r[0] == kMobilityTable)) {
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, fen::Ld32(r, kClassTablePool) + kAlternativeEntry);
    } else if (r[0] >= kMobilityTable) {
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, fen::Ld32(r, kClassTablePool) + r[0]);
    }
    FEN_POP_RETURN(kR4);
}

// Class of entity r0 of kind r1: class 3 stays, else 2 under status F7.
FEN_FUNC(EntityTerrainClass) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    r[1] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataHidden) == kOverrideAlternative ? 1 : 0;
    FEN_CALL(KindTerrainClass);
    FEN_CYCLES(2);
    if (r[0] == kClassAny) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(EntityStatusF7Is1);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? kClassF7 : r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Class r1 of entity r0 widened by condition 12 (to 2) and 13 (to 3).
FEN_FUNC(AdjustTerrainClass) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    if (r[4] != kClassAny) {
        r[1] = kConditionWidens;
        FEN_CALL_NTH(EntityHasConditionB, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) r[4] = kClassWidened;
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kConditionAny;
    FEN_CALL_NTH(EntityHasConditionB, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) r[4] = kClassAny;
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// EntityFlags62(r0, r1), 0 for an entity with trait 111.
FEN_FUNC(EntityFlags62Gated_at_022FF898) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[1] = kTraitNoFlags;
    FEN_CALL(EntityHasTrait);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(EntityFlags62);
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when entity r0 passes every terrain: its override, flag 16 or class 3.
FEN_FUNC(EntityIgnoresTerrain) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataHidden) == kOverrideIgnores) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[1] = kFlags62Passes;
    FEN_CALL(EntityFlags62Gated_at_022FF898);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataId);
    FEN_CALL(EntityTerrainClass);
    FEN_CYCLES(2);
    r[0] = r[0] == kClassAny ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when tile r1 blocks kind r0: an occupant, the closed flag, or its terrain.
FEN_FUNC(KindBlockedOnTile) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (fen::Ld32(r, r[4] + kTrOccupant) != 0 || (fen::Ld16(r, r[4] + kTrFlags) & kTerrainClosed) != 0) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[1] = 0;
    FEN_CALL(KindTerrainClass);
    FEN_CYCLES(4);
    r[0] = TerrainBlocks(r[0], fen::Ld16(r, r[4] + kTrFlags) & kTerrainClassMask);
    FEN_POP_RETURN(kR4);
}
