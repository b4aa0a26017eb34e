// Tile objects: the kind-2 objects that lie on a tile and act when an entity
// steps on it. Linking one to its tile, the layout's objects at the mode's
// set-up, the acceptance test, placing, queueing a creation for later,
// removal and reveal.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kQueuedPositionPool = 0x022EDC2C, kAppliedPositionPool = 0x022EDE70;
constexpr u32 kPlacedTextPool = 0x022EDE74, kNotPlacedTextPool = 0x022EDE78;
// The record whose byte +0x13 keeps revealed objects hidden.
constexpr u32 kRevealRecordPool = 0x022EDF58, kRevealHeld = 0x13;

constexpr u32 kMsPendingObject = kMsByte12AA8, kMsPendingKind = 0x12AAE, kMsPendingOwner = 0x12AAF;
constexpr u32 kLayoutWantsObject = 0x0004, kLayoutKind6 = 0x0040;
constexpr u32 kKind6 = 6, kKind16 = 16, kKind17 = 17, kLastKind = 24, kKindTries = 30;
constexpr u32 kOwnerLayoutKind17 = 2;
constexpr u32 kRoomRefused = 0xFF;

// The five terrain tests of a tile that is to take an object; 1 when all pass.
inline bool TerrainTakesObject(u32* r, u32 tile) {
    const u32 terrain = fen::Ld16(r, tile + kTrFlags);
    if (terrain & kTerrainMarked) return false;
    if (fen::Ld8(r, tile + kTrRoom) == kRoomRefused) return false;
    if (terrain & kTerrainNoObject3) return false;
    if (terrain & kTerrainNoObject5) return false;
    return (terrain & kTerrainClassMask) == kTerrainOpen;
}
inline bool IsTileObject(u32* r, u32 entity) { return fen::Ld32(r, entity + kEntKind) == kKindObject2; }
} // namespace

// Links object r1 (when non-zero) into tile r0 with revealed byte r2.
FEN_FUNC(TileObjectLink) {
    FEN_CYCLES(3);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        fen::St32(r, r[0] + kTrObject, r[1]);
        fen::St8(r, r[1] + kEntActive, r[2]);
    }
    FEN_RETURN_LR();
}

// Every tile the layout marked gets its object: kind 6 where the layout
// says so, otherwise a random kind; kind 17 is laid revealed, owned by 2.
FEN_FUNC(PlaceLayoutTileObjects) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(kGridRows); r[5]++) {
        FEN_CYCLES(2);
        for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(kGridColumns); r[4]++) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GridCellLookup);
            FEN_CYCLES(3);
            r[6] = r[0];
            r[0] = fen::Ld16(r, r[6] + kTrDisplay);
            if (!(r[0] & kLayoutWantsObject)) continue;
            FEN_CYCLES(4);
            fen::St16(r, r[fen::SP] + 0, r[4]);
            fen::St16(r, r[fen::SP] + 2, r[5]);
            if (r[0] & kLayoutKind6) {
                r[0] = kKind6;
            } else {
                FEN_CALL(RandomTileObjectKind);
            }
            FEN_CYCLES(4);
            r[1] = r[fen::SP];
            r[3] = 0;
            if (r[0] == kKind17) {
                r[0] = kKind17;
                r[2] = kOwnerLayoutKind17;
                FEN_CALL_NTH(CreateKind2Entity, 1);
                FEN_CYCLES(3);
                r[1] = r[0];
                r[0] = r[6];
                r[2] = 1;
            } else {
                r[2] = 0;
                FEN_CALL_NTH(CreateKind2Entity, 2);
                FEN_CYCLES(3);
                r[1] = r[0];
                r[0] = r[6];
                r[2] = 0;
            }
            if (r[1] != 0) FEN_CALL(TileObjectLink);
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// An object of kind r0 with extra byte r3 at (r1, r2); the stack word is its
// revealed byte. The tile, or 0 when no slot was free.
FEN_FUNC(PlaceTileObjectAt) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[3];
    fen::St16(r, r[fen::SP] + 0, r[1]);
    fen::St16(r, r[fen::SP] + 2, r[2]);
    r[0] = r[1];
    r[1] = r[2];
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = 0;
    r[3] = r[5];
    FEN_CALL(CreateKind2Entity);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = r[6];
    r[2] = fen::InArg<u8>(r, f, 0);
    FEN_CALL(TileObjectLink);
    FEN_CYCLES(2);
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Remembers a creation of kind r1 with owner code r2 at position r0 for
// ApplyQueuedTileObject; a later queueing overwrites it.
FEN_FUNC(QueueTileObjectCreation) {
    FEN_CYCLES(8);
    r[3] = ModeState(r);
    r[12] = r[3] + fen::Ld32(r, kQueuedPositionPool);
    fen::St16(r, r[12] + 0, fen::Ld16(r, r[0] + 0));
    fen::St16(r, r[12] + 2, fen::Ld16(r, r[0] + 2));
    fen::St8(r, r[3] + kMsPendingKind, r[1]);
    fen::St8(r, r[3] + kMsPendingOwner, r[2]);
    fen::St8(r, r[3] + kMsPendingObject, 1);
    FEN_RETURN_LR();
}

// 1 when the tile at position r0 may take an object: the terrain allows it
// and nothing but a tile object lies there.
FEN_FUNC(TileAcceptsObject) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[1] = fen::LdS16(r, r[0] + 2);
    r[0] = fen::LdS16(r, r[0] + 0);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(6);
    if (!TerrainTakesObject(r, r[0])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[1] = fen::Ld32(r, r[0] + kTrObject);
    r[0] = r[1] == 0 || IsTileObject(r, r[1]) ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Puts an object of kind r1 (above 24: a random kind other than 17) with
// owner code r2 and revealed byte r3 on the tile at position r0; a tile
// object already there takes the new kind. 1 on success.
FEN_FUNC(SetTileObject) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = fen::LdS16(r, r[4] + 0);
    r[1] = fen::LdS16(r, r[4] + 2);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(3);
    r[8] = r[0];
    if (r[5] > kLastKind) {
        u32 tries = 0;
        for (; tries < kKindTries; tries++) {
            FEN_CYCLES(3);
            FEN_CALL(RandomTileObjectKind);
            FEN_CYCLES(2);
            r[5] = r[0];
            if (r[5] != kKind17) break;
        }
        if (tries == kKindTries) r[5] = kKind16;
    }
    FEN_CYCLES(6);
    if (!TerrainTakesObject(r, r[8])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = fen::Ld32(r, r[8] + kTrObject);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        if (!IsTileObject(r, r[0])) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, r[0] + kEntData);
        fen::St8(r, r[1] + kTodKind, r[5]);
        fen::St8(r, r[1] + kTodOwner, r[6]);
        fen::St8(r, r[0] + kEntActive, r[7]);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(5);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = r[6];
    r[3] = 0;
    FEN_CALL(CreateKind2Entity);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = r[8];
    r[2] = r[7];
    FEN_CALL(TileObjectLink);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The pending creation, revealed, with its message naming entity r0; 0 when
// none was pending, else SetTileObject's answer.
FEN_FUNC(ApplyQueuedTileObject) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = ModeState(r);
    if (fen::Ld8(r, r[4] + kMsPendingObject) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kMsPendingObject, 0);
    r[6] = r[4] + fen::Ld32(r, kAppliedPositionPool);
    r[0] = r[6];
    r[1] = fen::Ld8(r, r[4] + kMsPendingKind);
    r[2] = fen::Ld8(r, r[4] + kMsPendingOwner);
    r[3] = 1;
    FEN_CALL(SetTileObject);
    FEN_CYCLES(5);
    r[4] = r[0];
    r[2] = fen::Ld32(r, r[4] != 0 ? kPlacedTextPool : kNotPlacedTextPool);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(LogMessageNearView);
    FEN_CALL(DrawGridView);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Takes the tile object off the tile at position r0, redrawing the view when
// r1 is set. 1 when there was one.
FEN_FUNC(RemoveTileObject) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[1] = fen::LdS16(r, r[0] + 2);
    r[0] = fen::LdS16(r, r[0] + 0);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[0] + kTrObject);
    if (r[1] == 0 || !IsTileObject(r, r[1])) {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[1] + kEntKind, kKindFree);
    fen::St32(r, r[0] + kTrObject, 0);
    if (r[4] != 0) FEN_CALL(DrawGridView);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Reveals the tile object at position r0 and redraws its tile, unless the
// hiding record's byte keeps it hidden; with r1 set the view is redrawn.
// 1 when the tile holds a tile object.
FEN_FUNC(RevealTileObject) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = fen::LdS16(r, r[4] + 2);
    r[0] = fen::LdS16(r, r[4] + 0);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[0] + kTrObject);
    if (r[6] == 0 || !IsTileObject(r, r[6])) {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kRevealRecordPool)) + kRevealHeld) == 0) {
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kEntActive, 1);
        r[0] = fen::LdS16(r, r[4] + 0);
        r[1] = fen::LdS16(r, r[4] + 2);
        FEN_CALL(DrawGridTiles);
    }
    FEN_CYCLES(2);
    if (r[5] != 0) FEN_CALL(DrawGridView);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
