// The overview map's tile painting: each grid tile is one quadrant of a
// 64-byte block in two layer buffers; its glyph is chosen from the tile, the
// entity standing on it, the object lying on it and the view switches, merged
// into both buffers, and the changed block queued for upload (a full queue
// asks for the whole upload instead).
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kGlyphDefaultsPool = 0x023398C4, kModeStatePool = 0x023398C8, kOverviewRecordPool = 0x023398CC,
              kSwitchesPool = 0x023398D0, kKind2GlyphsPool = 0x023398D4;
constexpr u32 kRedrawLayerRecordPool = 0x02339D78;

// OverviewRecord and OverviewSwitches fields.
constexpr u32 kOrLayerAVariant = 0x01, kOrLeaderX = 0x02, kOrLeaderY = 0x04, kOrGlyphs = 0x08;
constexpr u32 kOsDrawing = 0x02, kOsOccupants = 0x03;
constexpr u32 kNoLeader = 100;

constexpr u32 kGlyphPlain = 1, kGlyphOtherSide = 2, kGlyphKind3 = 3, kGlyphMarkedA = 5, kGlyphMarkedB = 6,
              kGlyphLeader = 8, kGlyphActor = 10, kGlyphCovered = 11, kGlyphRanged = 12, kGlyphKind5 = 13,
              kGlyphOpenMarked = 0x10, kGlyphOpen = 0x20, kLayerAVariant = 64, kLayerBVariant = 128;
constexpr u32 kDisplayRevealedBit = 0x1, kDisplayMarkedBit = 0x2, kFlagMarkedTile = 0x200;
constexpr u32 kBlockBytes = 64, kBlockRowBytes = 0x700, kBlocksPerRow = 28, kLayerBBuffer = 0x7000;
constexpr u32 kFirstPaintedRow = 2, kQueueEntries = 40, kQueueEntryBytes = 16;
constexpr u32 kStatusRanged = 7, kStatusNotRanged = 2;

// Draw state fields.
constexpr u32 kDsQueued = 0xE000, kDsQueue = 0xE1C0, kDsQueueCount = 0xE440, kDsWholeUpload = 0xE445,
              kDsLayerA = 0xE447;

// Registers of DrawGridTiles: r4 x, r5 y, r6 the draw state, r7 the tile,
// r8 the glyph, r9 pending (1 while no glyph is chosen), r10 revealed,
// r11 own (0 when the party's view stands in for revealing).
// Frame: the two layer glyphs, the switches read in step 3, s10.
constexpr u32 kFrGlyphA = 0x00, kFrGlyphB = 0x04, kFrKind3Ok = 0x08, kFrShowAll3 = 0x0C, kFrShowAll = 0x10,
              kFrCovered = 0x14, kFrOthers = 0x18, kFrS10 = 0x1C, kFrTerrain = 0x20, kFrMask = 0x24;
constexpr u32 kFrameBytes = 0x2C;

u32 Fr(u32* r, u32 field) { return fen::Ld32(r, r[fen::SP] + field); }
void SetFr(u32* r, u32 field, u32 v) { fen::St32(r, r[fen::SP] + field, v); }

// r0 = 1 when tile (x, y) is of class 1.
fen::Flow NeighbourOpen(fen::Frame& f, u32* r, u32 x, u32 y, u32 nth) {
    FEN_CYCLES(3);
    r[0] = x;
    r[1] = y;
    FEN_CALL_NTH(GetTilePtr, nth);
    FEN_CYCLES(3);
    r[0] = (fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask) == kTerrainOpen ? 1 : 0;
    return fen::Flow::Next;
}

// r0 = the neighbour mask: a bit for each side (0 S, 1 E, 2 N, 3 W) whose
// neighbour is not open or lies past the edge.
fen::Flow NeighbourMask(fen::Frame& f, u32* r, u32 nth) {
    SetFr(r, kFrMask, 0xF);
    const auto open = [&](u32 bit) { SetFr(r, kFrMask, Fr(r, kFrMask) & ~bit); };
    if (static_cast<s32>(r[5]) < static_cast<s32>(kGridRows - 1)) {
        FEN_DO(NeighbourOpen(f, r, r[4], r[5] + 1, nth));
        if (r[0] != 0) open(1);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[5]) >= 1) {
        FEN_DO(NeighbourOpen(f, r, r[4], r[5] - 1, nth + 1));
        if (r[0] != 0) open(4);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[4]) < static_cast<s32>(kGridColumns - 1)) {
        FEN_DO(NeighbourOpen(f, r, r[4] + 1, r[5], nth + 2));
        if (r[0] != 0) open(2);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[4]) >= 1) {
        FEN_DO(NeighbourOpen(f, r, r[4] - 1, r[5], nth + 3));
        if (r[0] != 0) open(8);
    }
    r[0] = Fr(r, kFrMask);
    return fen::Flow::Next;
}

// The occupant's glyph (step 7, first half).
fen::Flow OccupantGlyph(fen::Frame& f, u32* r, u32 overview, u32 switches) {
    FEN_CYCLES(5);
    const u32 occupant = fen::Ld32(r, r[7] + kTrOccupant);
    if (occupant == 0 || fen::Ld8(r, switches + kOsOccupants) == 0 || fen::Ld32(r, occupant + kEntKind) != kKindActor)
        return fen::Flow::Next;
    r[0] = occupant;
    FEN_CALL(EntityDrawnOnGrid);
    FEN_CYCLES(3);
    if (r[0] == 0) return fen::Flow::Next;
    r[9] = 0;
    r[0] = fen::Ld32(r, fen::Ld32(r, r[7] + kTrOccupant) + kEntData);
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(5);
    const u32 data = fen::Ld32(r, fen::Ld32(r, r[7] + kTrOccupant) + kEntData);
    if (r[0] != 0 || fen::Ld8(r, data + kDataByteBC) == kStatusRanged) {
        r[8] = kGlyphActor;
    } else if (fen::Ld8(r, data + kDataSide) == 0) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, data + kDataLeader) == 0) {
            r[8] = kGlyphActor;
        } else {
            fen::St16(r, overview + kOrLeaderX, r[4]);
            fen::St16(r, overview + kOrLeaderY, r[5]);
            if (fen::Ld8(r, ModeState(r) + kMsDisplay1A249) != 0) r[8] = kGlyphLeader;
        }
    } else if (Fr(r, kFrOthers) == 0) {
        r[9] = 1;
    } else {
        FEN_CYCLES(4);
        const u32 status = fen::Ld8(r, data + kDataByteBC);
        r[0] = 0;
        if (status != kStatusNotRanged) {
            r[0] = status;
            FEN_CALL(IdRange1to4Check);
        }
        FEN_CYCLES(4);
        r[8] = r[0] != 0 ? kGlyphRanged : fen::Ld8(r, data + kDataByte08) != 0 ? kGlyphActor : kGlyphOtherSide;
    }
    return fen::Flow::Next;
}

// The object's glyph (step 7, second half), while no glyph is chosen.
fen::Flow ObjectGlyph(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    const u32 object = fen::Ld32(r, r[7] + kTrObject);
    const u32 terrain = Fr(r, kFrTerrain);
    const bool own = r[11] != 0;
    const bool kind3Shows = Fr(r, kFrKind3Ok) != 0 &&
                            (Fr(r, kFrShowAll3) != 0 || (fen::Ld16(r, r[7] + kTrDisplay) & kDisplayMarkedBit) != 0) &&
                            terrain != 0;
    if (object == 0) {
        FEN_CYCLES(4);
        if ((fen::Ld16(r, r[7] + kTrFlags) & kFlagMarkedTile) == 0 || (Fr(r, kFrS10) == 0 && !(r[10] == 1 && own)))
            return fen::Flow::Next;
        FEN_CALL_NTH(ModeGridModeCheck, 2);
        FEN_CYCLES(2);
        r[8] = r[0] != 0 ? kGlyphMarkedA : kGlyphMarkedB;
        r[9] = 0;
        return fen::Flow::Next;
    }
    const u32 kind = fen::Ld32(r, object + kEntKind);
    if (r[10] == 0) {
        FEN_CYCLES(4);
        r[9] = 0;
        if (kind == kKindObject3 && kind3Shows) r[8] = kGlyphKind3;
        if (kind == kKindSpecial && Fr(r, kFrS10) != 0) r[8] = kGlyphKind5;
        return fen::Flow::Next;
    }
    FEN_CYCLES(5);
    if (kind == kKindObject2 && own && (fen::Ld8(r, object + kEntActive) != 0 || Fr(r, kFrShowAll) != 0)) {
        r[0] = object;
        FEN_CALL(EntityDataBlock);
        FEN_CYCLES(4);
        r[8] = fen::Ld8(r, fen::Ld32(r, kKind2GlyphsPool) + fen::Ld8(r, r[0]));
        r[9] = 0;
        return fen::Flow::Next;
    }
    if (kind == kKindObject3 && kind3Shows) {
        r[8] = kGlyphKind3;
        r[9] = 0;
        return fen::Flow::Next;
    }
    if (kind == kKindSpecial) {
        if (Fr(r, kFrS10) != 0 || (own && (Fr(r, kFrShowAll) != 0 || fen::Ld8(r, object + kEntActive) != 0))) {
            r[8] = kGlyphKind5;
            r[9] = 0;
        }
        return fen::Flow::Next;
    }
    if (terrain != kTerrainOpen) {
        r[8] = 0;
        r[9] = 0;
    }
    return fen::Flow::Next;
}

// r0 = glyph g's pointer for quadrant q.
u32 GlyphPointer(u32* r, u32 overview, u32 glyph, u32 quadrant) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, overview + kOrGlyphs)) + (fen::Sext16(glyph) * 4 + quadrant) * 4);
}
} // namespace

// r0 x, r1 y: the tile's quadrant repainted in both overview layers and its
// block queued. Rows 0 and 1 are never painted.
FEN_FUNC(DrawGridTiles) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(GridGfxStatePtr);
    FEN_CYCLES(10);
    r[6] = r[0];
    const u32 defaults = fen::Ld32(r, kGlyphDefaultsPool);
    SetFr(r, kFrGlyphA, fen::Ld16(r, defaults));
    SetFr(r, kFrGlyphB, fen::Ld16(r, defaults + 2));
    r[11] = 1;
    const u32 overview = fen::Ld32(r, kOverviewRecordPool), switches = fen::Ld32(r, kSwitchesPool);
    const s32 x = static_cast<s32>(r[4]), y = static_cast<s32>(r[5]);
    if (fen::Ld32(r, overview + kOrGlyphs) == 0 || fen::Ld8(r, switches + kOsDrawing) == 0 || x < 0 ||
        y < static_cast<s32>(kFirstPaintedRow) || x >= static_cast<s32>(kGridColumns) ||
        y >= static_cast<s32>(kGridRows)) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(16);
    r[7] = r[0];
    const u32 ms = fen::Ld32(r, fen::Ld32(r, kModeStatePool));
    SetFr(r, kFrTerrain, fen::Ld16(r, r[7] + kTrFlags) & kTerrainClassMask);
    SetFr(r, kFrKind3Ok, fen::Ld8(r, ms + kMsOverview1A24E) == 0 ? 1 : 0);
    SetFr(r, kFrShowAll3, fen::Ld8(r, ms + kMsAllKind3Shown));
    SetFr(r, kFrShowAll, fen::Ld8(r, ms + kMsHiddenDrawn));
    SetFr(r, kFrCovered, fen::Ld8(r, ms + kMsRestoreByte1A245));
    SetFr(r, kFrOthers, fen::Ld8(r, ms + kMsOverview1A24F) != 0 ? 0 : fen::Ld8(r, switches + kOsOccupants));
    SetFr(r, kFrS10, 0);
    const u32 revealedBit = fen::Ld16(r, r[7] + kTrDisplay) & kDisplayRevealedBit;
    if (fen::Ld8(r, ms + kMsDisplay1A23E) != 0) {
        r[10] = revealedBit;
    } else {
        FEN_CYCLES(6);
        const u32 ms2 = fen::Ld32(r, fen::Ld32(r, kModeStatePool));
        r[10] =
            fen::Ld8(r, ms2 + kMsFollowedRangeRule) == 0 && fen::Ld8(r, ms2 + kMsDisplay1A23F) != 0 ? 1 : revealedBit;
        FEN_CALL_NTH(ModeGridModeCheck, 1);
        FEN_CYCLES(6);
        const u32 ms3 = fen::Ld32(r, fen::Ld32(r, kModeStatePool));
        if (r[0] == 0) SetFr(r, kFrS10, fen::Ld8(r, ms3 + kMsDisplay1A246));
        if (fen::Ld8(r, ms3 + kMsPartyCond65) != 0 && r[10] == 0) {
            r[10] = 1;
            r[11] = 0;
        }
    }
    FEN_CALL(GlobalBytes12Test);
    FEN_CYCLES(4);
    if (r[0] == 0 && fen::Ld8(r, overview + kOrLayerAVariant) == 0) {
        SetFr(r, kFrGlyphA, kGlyphPlain);
        SetFr(r, kFrGlyphB, kGlyphPlain);
        fen::St16(r, overview + kOrLeaderX, kNoLeader);
    } else {
        r[8] = 0;
        r[9] = 1;
        if (fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kModeStatePool)) + kMsDisplay1A23E) == 0) {
            FEN_DO(OccupantGlyph(f, r, overview, switches));
            if (r[9] != 0) FEN_DO(ObjectGlyph(f, r));
        }
        FEN_CYCLES(6);
        if (r[9] == 0 && Fr(r, kFrCovered) != 0 && r[8] != 0) r[8] = kGlyphCovered;
        if (r[8] == 0) {
            if (r[10] == 1 && Fr(r, kFrTerrain) == kTerrainOpen) {
                const u32 base =
                    (fen::Ld16(r, r[7] + kTrDisplay) & kDisplayMarkedBit) != 0 ? kGlyphOpenMarked : kGlyphOpen;
                FEN_DO(NeighbourMask(f, r, 2));
                r[8] = base + r[0];
            } else {
                r[8] = kGlyphPlain;
            }
        }
        FEN_CALL(GlobalByte2Get);
        FEN_CYCLES(3);
        if (r[0] == 3) SetFr(r, kFrGlyphB, r[8] + kLayerBVariant);
        FEN_CALL_NTH(GlobalByte1Get, 1);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            SetFr(r, kFrGlyphA, fen::Ld8(r, overview + kOrLayerAVariant) != 0 ? r[8] + kLayerAVariant : kGlyphPlain);
        } else {
            FEN_CALL_NTH(GlobalByte1Get, 2);
            FEN_CYCLES(3);
            SetFr(r, kFrGlyphA, r[0] == 1 ? r[8] + kLayerAVariant : r[8]);
        }
    }
    FEN_CYCLES(12);
    const u32 by = (r[5] - kFirstPaintedRow) >> 1, bx = r[4] >> 1, quadrant = (r[4] & 1) + (r[5] & 1) * 2;
    r[7] = by * kBlocksPerRow + bx; // the block's number
    r[8] = r[6] + by * kBlockRowBytes + bx * kBlockBytes;
    r[0] = r[8];
    r[1] = GlyphPointer(r, overview, Fr(r, kFrGlyphA), quadrant);
    FEN_CALL_NTH(TileBlendMasked, 1);
    FEN_CYCLES(4);
    r[0] = r[8] + kLayerBBuffer;
    r[1] = GlyphPointer(r, overview, Fr(r, kFrGlyphB), quadrant);
    FEN_CALL_NTH(TileBlendMasked, 2);
    FEN_CYCLES(8);
    const u32 flag = r[6] + kDsQueued + r[7];
    if (fen::Ld8(r, r[6] + kDsWholeUpload) == 0 && fen::Ld8(r, flag) == 0) {
        fen::St8(r, flag, 1);
        const u32 n = fen::Ld32(r, r[6] + kDsQueueCount);
        if (n >= kQueueEntries) {
            fen::St8(r, r[6] + kDsWholeUpload, 1);
        } else {
            FEN_CYCLES(8);
            const u32 entry = r[6] + kDsQueue + n * kQueueEntryBytes;
            fen::St32(r, entry, r[7] * kBlockBytes);
            fen::St32(r, entry + 4, r[8]);
            fen::St32(r, entry + 8, r[8] + kLayerBBuffer);
            fen::St32(r, entry + 12, flag);
            fen::St32(r, r[6] + kDsQueueCount, n + 1);
        }
    }
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Every tile repainted with the whole upload asked for; layer A's switch set
// when it is on.
FEN_FUNC(RedrawGridArea) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL_NTH(GridGfxStatePtr, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    fen::St8(r, r[0] + kDsWholeUpload, 1);
    for (r[5] = 0; r[5] < kGridRows; r[5]++)
        for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(DrawGridTiles);
        }
    FEN_CALL(GlobalByte1Get);
    FEN_CYCLES(3);
    if (r[0] == 0 && fen::Ld8(r, fen::Ld32(r, kRedrawLayerRecordPool) + 1) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CALL_NTH(GridGfxStatePtr, 2);
    FEN_CYCLES(2);
    fen::St8(r, r[0] + kDsLayerA, 1);
    FEN_POP_RETURN(kR4 | kR5);
}
