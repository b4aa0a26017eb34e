// Whether an entity may enter the tile at a grid position: bounds, the
// closed flag and the occupant, the two pass-through shortcuts, then the
// entity's terrain class against the tile's terrain code. Four routines with
// one sequence that differ in the occupant rule, the shortcuts with the
// condition adjustment, and the final rule; each returns 1 when the entity
// may not enter.
#include "game/overlays/ov29/movement/terrain/terrain.h"

using namespace ov29terrain;

namespace {
constexpr s32 kLastColumn = 55, kLastRow = 31;
constexpr u32 kOccupantPasses = kKindActor; // an occupant of kind 1 does not block A, C and D
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7;

enum class Entry { A, C, D, E };

// Final rules: A and E the passability rule; C lets classes 0 to 2 in
// anywhere but code 0; D keeps classes 0 and 1 and lets 2 and 3 in anywhere
// but code 0.
u32 FinalRule(Entry v, u32 c, u32 code) {
    switch (v) {
    case Entry::C: return c <= 2 && code == 0 ? 1 : 0;
    case Entry::D: return c <= 1 ? TerrainBlocks(c, code) : c <= 3 && code == 0 ? 1 : 0;
    default: return TerrainBlocks(c, code);
    }
}

template <Entry V>
fen::Flow TileEntryTest(fen::Frame& f, u32* r) {
    constexpr bool kShortcuts = V != Entry::D;
    FEN_CYCLES(7);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[6] = fen::LdS16(r, r[1]);
    r[7] = fen::LdS16(r, r[1] + 2);
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(8);
    r[5] = r[0];
    const s32 x = static_cast<s32>(r[6]), y = static_cast<s32>(r[7]);
    if (x < 0 || y < 0 || x > kLastColumn || y > kLastRow) {
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[5] + kTrOccupant);
    const bool blocked = V == Entry::E ? r[1] != 0 || (fen::Ld16(r, r[5] + kTrFlags) & kTerrainClosed) != 0
                                       : (fen::Ld16(r, r[5] + kTrFlags) & kTerrainClosed) != 0 ||
                                             (r[1] != 0 && fen::Ld32(r, r[1] + kEntKind) != kOccupantPasses);
    if (blocked) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    if constexpr (kShortcuts) {
        FEN_CYCLES(2);
        FEN_CALL(CallWithGridKindTable);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CYCLES(4);
            if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataHidden) == kOverrideIgnores) {
                r[0] = 0;
                FEN_POP_RETURN(kSaved);
            }
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = kFlags62Passes;
            FEN_CALL(EntityFlags62Gated_at_022FF898);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_POP_RETURN(kSaved);
            }
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataId);
    FEN_CALL(EntityTerrainClass);
    if constexpr (kShortcuts) {
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(AdjustTerrainClass);
    }
    FEN_CYCLES(5);
    r[0] = FinalRule(V, r[0], fen::Ld16(r, r[5] + kTrFlags) & kTerrainClassMask);
    FEN_POP_RETURN(kSaved);
}
} // namespace

FEN_FUNC(NeighbourTileTestA) { return TileEntryTest<Entry::A>(f, r); }
FEN_FUNC(NeighbourTileTestC) { return TileEntryTest<Entry::C>(f, r); }
FEN_FUNC(NeighbourTileTestD) { return TileEntryTest<Entry::D>(f, r); }
FEN_FUNC(NeighbourTileTestE) { return TileEntryTest<Entry::E>(f, r); }
