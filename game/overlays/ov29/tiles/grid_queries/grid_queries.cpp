// Small grid-mode queries: random picks from the floor's kind list and from
// a table of values, the search for an opposing actor on the eight
// neighbouring tiles, the two one-shot scale requests the layout generator
// consumes, the tests of grid kinds 112 and 113, and the secondary feature's
// entity put on its tile.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kMsKindList = 0x2C964, kKindListEntries = 16, kKindListEntryBytes = 8;
constexpr u32 kRand16ExcludedTPool = 0x02337F90, kRand16ExcludedOPool = 0x02337F94;
constexpr u32 kStreamExcludedTPool = 0x02338044, kStreamExcludedOPool = 0x02338048;
constexpr u32 kOtherFormStep = 600, kStreamExcludedKind = 132;
constexpr u32 kSlotTablePointerPool = 0x023380F4, kSlotTableOffsetPool = 0x023380F8;
constexpr u32 kSlotCount = 364, kSlotBufferBytes = 728, kSlotBufferKind = 16;
constexpr u32 kDirectionTablePool = 0x0233834C;
constexpr u32 kGridKind112 = 112, kGridKind113 = 113;

// Whether a kind id of the kind list is one the pickers leave out: the two
// excluded kinds T and O, the form before T and the form O - 600.
bool ExcludedKind(u32 id, u32 t, u32 o) { return id == o - kOtherFormStep || id == o || id == t - 1 || id == t; }

// The kind list's ids up to the first 0, the excluded ones left out, as
// halfwords on the stack at SP; r4 = their count.
fen::Flow GatherListedKinds(fen::Frame& f, u32* r, u32 t, u32 o, bool streamPicker) {
    r[4] = 0;
    for (r[5] = 0; r[5] < kKindListEntries; r[5]++) {
        FEN_CYCLES(5);
        r[0] = ModeState(r) + kMsKindList + r[5] * kKindListEntryBytes;
        FEN_CALL(ListEntryIdGet);
        FEN_CYCLES(8);
        if (r[0] == 0) break;
        if (ExcludedKind(r[0], t, o) || (streamPicker && r[0] == kStreamExcludedKind)) continue;
        FEN_CYCLES(3);
        fen::St16(r, r[fen::SP] + r[4] * 2, r[0]);
        r[4]++;
    }
    return fen::Flow::Next;
}

// The side byte of an actor's data block, as 0 or 1.
u32 SideOf(u32* r, u32 entity) { return fen::Ld8(r, fen::Ld32(r, entity + kEntData) + kDataSide) != 0 ? 1 : 0; }
} // namespace

// A kind from the floor's kind list, drawn with the main program's generator.
FEN_FUNC(PickListedKindRand16) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kKindListEntries * 2;
    FEN_DO(GatherListedKinds(f, r, fen::Ld32(r, kRand16ExcludedTPool), fen::Ld32(r, kRand16ExcludedOPool), false));
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(Rand16Below);
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[fen::SP] + fen::Lsl(r[0], 1));
    r[fen::SP] += kKindListEntries * 2;
    FEN_POP_RETURN(kR4 | kR5);
}

// The same with kind 132 left out as well, drawn from the current stream.
FEN_FUNC(PickListedKindStream) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kKindListEntries * 2;
    FEN_DO(GatherListedKinds(f, r, fen::Ld32(r, kStreamExcludedTPool), fen::Ld32(r, kStreamExcludedOPool), true));
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[fen::SP] + fen::Lsl(r[0], 1));
    r[fen::SP] += kKindListEntries * 2;
    FEN_POP_RETURN(kR4 | kR5);
}

// The index of a random non-zero entry of the 364-entry table: the indexes
// gathered from a random start with wrap-around, then one drawn.
FEN_FUNC(PickNonZeroSlotStream) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[0] = kSlotBufferBytes;
    r[1] = kSlotBufferKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = 1;
    r[1] = kSlotCount;
    FEN_CALL(StreamRandRange);
    FEN_CYCLES(3);
    r[6] = r[0]; // the index
    r[5] = 0;    // gathered
    for (r[7] = 0; r[7] < kSlotCount; r[7]++) {
        FEN_CYCLES(10);
        if (static_cast<s32>(r[6]) > static_cast<s32>(kSlotCount - 1)) r[6] = 0;
        const u32 table = fen::Ld32(r, fen::Ld32(r, kSlotTablePointerPool)) + fen::Ld32(r, kSlotTableOffsetPool);
        if (fen::LdS16(r, table + r[6] * 2) != 0) {
            fen::St16(r, r[4] + r[5] * 2, r[6]);
            r[5]++;
        }
        r[6]++;
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(4);
    r[5] = fen::LdS16(r, r[4] + fen::Lsl(r[0], 1));
    r[0] = r[4];
    FEN_CALL(MemFree);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 entity: the first actor on one of the eight neighbouring tiles, in the
// direction table's order, whose side differs from the entity's; or 0.
FEN_FUNC(FindAdjacentOpponent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = SideOf(r, r[4]);
    for (r[5] = 0; r[5] < kDirections; r[5]++) {
        FEN_CYCLES(10);
        const u32 step = fen::Ld32(r, kDirectionTablePool) + r[5] * 4;
        r[0] = fen::LdS16(r, r[4] + kEntTileX) + fen::LdS16(r, step);
        r[1] = fen::LdS16(r, r[4] + kEntTileY) + fen::LdS16(r, step + 2);
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[0] + kTrOccupant);
        if (r[0] == 0 || fen::Ld32(r, r[0] + kEntKind) != kKindActor) continue;
        FEN_CYCLES(5);
        if (SideOf(r, r[0]) != r[6]) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 entity: 1 when an opposing actor stands next to it.
FEN_FUNC(HasAdjacentOpponent) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(FindAdjacentOpponent);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

FEN_FUNC(ModeFlag12B24Get) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsByte12B24);
    FEN_RETURN_LR();
}

FEN_FUNC(ModeFlag12B24Set) {
    FEN_CYCLES(5);
    fen::St8(r, ModeState(r) + kMsByte12B24, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(ModeFlag12B25Get) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsByte12B25);
    FEN_RETURN_LR();
}

FEN_FUNC(ModeFlag12B25Set) {
    FEN_CYCLES(5);
    fen::St8(r, ModeState(r) + kMsByte12B25, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(GridKindIs113) {
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind) == kGridKind113 ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 for grid kind 112, 2 for 113, else 0.
FEN_FUNC(GridKindClass112Or113) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    if (fen::Ld8(r, ModeState(r) + kMsGridKind) == kGridKind112) {
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    FEN_CALL(GridKindIs113);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 2 : 0;
    FEN_POP_RETURN(0);
}

// r0 position: the secondary feature's entity made there, linked as the
// tile's object and hidden. r0 = 0.
FEN_FUNC(PlaceKind5EntityOnTile) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(CreateSpecialEntity);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[0] = fen::LdS16(r, r[4] + 0);
    r[1] = fen::LdS16(r, r[4] + 2);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kTrObject, r[5]);
    // Without a secondary feature position no entity is made; the store of
    // its shown byte would land at guest address 0x20.
    if (r[5] != 0) fen::St8(r, r[5] + kEntActive, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}
