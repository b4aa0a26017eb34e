// The object entity sections of the grid-state record: the 64 kind-3 item
// objects, the 64 kind-2 tile objects and the single kind-5 feature entity.
// Each live entity keeps its data bytes and tile position; the readers create
// the entities again through the grid mode's own creation routines, which
// link them into their tiles. Empty slots are written as fixed fillers.
#include "game/overlays/ov30/layout.h"

using namespace ov30;

namespace {
constexpr u32 kKind3MarkerPool = 0x02382E8C, kKind2MarkerPool = 0x02382FB0, kKind5MarkerPool = 0x02383080;
// Overlay-29 routines without a translation, called around the kind-3 slots.
constexpr u32 kBeforeKind3Objects = 0x02344B1C, kAfterKind3Objects = 0x02344B30;
constexpr u32 kKind3Filler = 0, kKind2Filler = 0xFF;
} // namespace

// Writes the kind-3 section: data bytes +0, +1, halfwords +2, +4 and the tile
// of every item object, eight zero bytes for an empty slot.
FEN_FUNC(SaveKind3List) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[8] = r[0];
    fen::St32(r, r[fen::SP], kKind3Filler);
    fen::St32(r, r[fen::SP] + 4, kKind3Filler);
    r[1] = fen::Ld32(r, kKind3MarkerPool);
    FEN_CALL(RecPutMarker);
    for (r[7] = 0; r[7] < kObjectSlots; r[7]++) {
        FEN_CYCLES(7);
        r[5] = fen::Ld32(r, ModeState(r) + kMsPoolTableA + 4 * r[7]);
        if (r[5] != 0 && fen::Ld32(r, r[5] + kEntKind) == kKindObject3) {
            FEN_CYCLES(3);
            r[0] = r[5];
            FEN_CALL_OVERLAY(EntityDataBlock_at_022E1610);
            r[6] = r[0];
            static constexpr u32 kParts[4][2] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}};
            for (const auto& part : kParts) {
                FEN_CYCLES(3);
                r[0] = r[8];
                r[1] = r[6] + part[0];
                r[2] = part[1];
                FEN_CALL(RecPutBytes);
            }
            for (u32 coordinate : {kEntTileX, kEntTileY}) {
                FEN_CYCLES(3);
                r[0] = r[8];
                r[1] = r[5] + coordinate;
                r[2] = 1;
                FEN_CALL_NTH(RecPutBytes, 2);
            }
        } else {
            FEN_CYCLES(3);
            r[0] = r[8];
            r[1] = r[fen::SP];
            r[2] = kKind3SlotBytes;
            FEN_CALL_NTH(RecPutBytes, 3);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Writes the kind-2 section: four data bytes, the active byte and the tile of
// every tile object, seven bytes of 0xFF for an empty slot.
FEN_FUNC(SaveKind2List) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[8] = r[0];
    for (u32 i = 0; i < kKind2SlotBytes; i++) fen::St8(r, r[fen::SP] + i, kKind2Filler);
    r[1] = fen::Ld32(r, kKind2MarkerPool);
    FEN_CALL(RecPutMarker);
    for (r[7] = 0; r[7] < kObjectSlots; r[7]++) {
        FEN_CYCLES(7);
        r[5] = fen::Ld32(r, ModeState(r) + kMsPoolTableB + 4 * r[7]);
        if (r[5] != 0 && fen::Ld32(r, r[5] + kEntKind) == kKindObject2) {
            FEN_CYCLES(3);
            r[0] = r[5];
            FEN_CALL_OVERLAY(EntityDataBlock);
            r[6] = r[0];
            for (u32 i = 0; i < kKind2DataBytes; i++) {
                FEN_CYCLES(3);
                r[0] = r[8];
                r[1] = r[6] + i;
                r[2] = 1;
                FEN_CALL(RecPutBytes);
            }
            for (u32 field : {kEntActive, kEntTileX, kEntTileY}) {
                FEN_CYCLES(3);
                r[0] = r[8];
                r[1] = r[5] + field;
                r[2] = 1;
                FEN_CALL_NTH(RecPutBytes, 2);
            }
        } else {
            FEN_CYCLES(3);
            r[0] = r[8];
            r[1] = r[fen::SP];
            r[2] = kKind2SlotBytes;
            FEN_CALL_NTH(RecPutBytes, 3);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Writes the kind-5 section: present, active byte and tile, or four zeros.
FEN_FUNC(SaveKind5Entity) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[1] = fen::Ld32(r, kKind5MarkerPool);
    FEN_CALL(RecPutMarker);
    FEN_CYCLES(5);
    r[4] = ModeState(r) + kMsSingleRecord;
    if (fen::Ld32(r, r[4] + kEntKind) == kKindSpecial) {
        FEN_CYCLES(4);
        fen::St8(r, r[fen::SP], 1);
        r[0] = r[5];
        r[1] = r[fen::SP];
        r[2] = 1;
        FEN_CALL(RecPutBytes);
        for (u32 field : {kEntActive, kEntTileX, kEntTileY}) {
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = r[4] + field;
            r[2] = 1;
            FEN_CALL_NTH(RecPutBytes, 2);
        }
    } else {
        FEN_CYCLES(2);
        fen::St8(r, r[fen::SP], 0);
        for (u32 i = 0; i < 4; i++) {
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = r[fen::SP];
            r[2] = 1;
            FEN_CALL_NTH(RecPutBytes, 3);
        }
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Reads the kind-3 section and creates, tile by tile, every item object
// whose data byte +0 has bit 0 set.
FEN_FUNC(LoadKind3List) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16; // the six data bytes at SP, the tile pair at SP + 8
    r[4] = r[0];
    FEN_CALL_AT_NTH(kBeforeKind3Objects, 1);
    r[0] = r[4];
    FEN_CALL(RecGetMarker);
    for (r[5] = 0; r[5] < kObjectSlots; r[5]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[fen::SP];
        FEN_CALL(RecGetRec6);
        r[0] = r[4];
        r[1] = r[fen::SP] + 8;
        FEN_CALL(RecGetBytePair);
        FEN_CYCLES(3);
        if ((fen::Ld8(r, r[fen::SP]) & 1) != 0) {
            FEN_CYCLES(3);
            r[0] = r[fen::SP] + 8;
            r[1] = r[fen::SP];
            r[2] = 0;
            FEN_CALL_OVERLAY(TileEntityPairOpB);
        }
    }
    FEN_CALL_AT_NTH(kAfterKind3Objects, 1);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Reads the kind-2 section and creates every used slot's object on its tile,
// with data byte +2 = 0 and the active byte read back.
FEN_FUNC(LoadKind2List) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8; // the four data bytes at SP, the tile pair at SP + 4
    r[4] = r[0];
    FEN_CALL(RecGetMarker);
    for (r[5] = 0; r[5] < kObjectSlots; r[5]++) {
        for (u32 i = 0; i < kKind2DataBytes; i++) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[fen::SP] + i;
            r[2] = 1;
            FEN_CALL(RecGetBytes);
        }
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(RecGetBool);
        r[6] = r[0];
        r[0] = r[4];
        r[1] = r[fen::SP] + 4;
        FEN_CALL(RecGetBytePair);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[fen::SP]) == kKind2Empty) continue;
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, r[fen::SP] + 4);
        r[1] = fen::LdS16(r, r[fen::SP] + 6);
        FEN_CALL_OVERLAY(GridCellLookup);
        r[7] = r[0];
        FEN_CYCLES(5);
        r[0] = fen::Ld8(r, r[fen::SP]);
        r[1] = r[fen::SP] + 4;
        r[2] = fen::Ld8(r, r[fen::SP] + 1);
        r[3] = 0;
        FEN_CALL_OVERLAY(CreateKind2Entity);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[7];
        r[2] = r[6];
        FEN_CALL_OVERLAY(TileObjectLink);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Reads the kind-5 section; a present feature entity is placed on its tile
// and gets its active byte back.
FEN_FUNC(LoadKind5Entity) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    FEN_CALL(RecGetMarker);
    r[0] = r[4];
    FEN_CALL(RecGetBool);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL_NTH(RecGetBool, 2);
    r[6] = r[0];
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(RecGetBytePair);
    FEN_CYCLES(2);
    if (r[5] != 0) {
        FEN_CYCLES(2);
        r[0] = r[fen::SP];
        FEN_CALL_OVERLAY(PlaceKind5EntityOnTile);
        FEN_CYCLES(3);
        fen::St8(r, ModeState(r) + kMsSingleRecord + kEntActive, r[6]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}
