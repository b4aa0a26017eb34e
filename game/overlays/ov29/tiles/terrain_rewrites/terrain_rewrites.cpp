// The two grid-wide terrain rewrites: the inner grid opened once per grid with
// its border ring walled in, and every terrain-2 tile turned into terrain 1;
// each refreshes the grid's derived state and the display after it.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRebuildMsPool = 0x0231EDC8, kRebuildRefusedTextPool = 0x0231EDCC, kRebuildDoneTextPool = 0x0231EDD0,
              kRebuildTextPool = 0x0231EDD4;
constexpr u32 kConvertMsPool = 0x0231F6D4, kConvertNoneTextPool = 0x0231F6D8, kConvertRefusedTextPool = 0x0231F6DC,
              kConvertTextPool = 0x0231F6E0;
constexpr u32 kBusyText = 3584, kConvertSound = 528;
constexpr u32 kSpecialLayoutA = 26, kSpecialLayoutB = 27;
constexpr u32 kRingTerrain = 2, kRingTerrainAlt = 3;
constexpr u32 kFlagUnreached = 0x8000, kFlagOpened = 0x400, kFlagKeep = 0x100, kFlag08 = 0x08;
constexpr u32 kLayoutLowBits = 3;
constexpr u32 kRebuildWait = 40, kSettleWait = 20, kWaitArg = 43;

u32 ModeStateVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
u32 Terrain(u32 flags) { return flags & kTerrainClassMask; }
} // namespace

// r0 the entity that caused it. Refused for the special grid kinds, layouts 26
// and 27, a grid already rebuilt and while +0x40C7 is set.
FEN_FUNC(RebuildGridTerrain) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = ModeStateVia(r, kRebuildMsPool);
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(4);
    u32 text = 0;
    const u32 layout = fen::LdS16(r, r[5] + kMsLayoutId);
    if (r[0] != 0 || layout == kSpecialLayoutA || layout == kSpecialLayoutB)
        text = fen::Ld32(r, kRebuildRefusedTextPool);
    else if (fen::Ld8(r, r[5] + kMsByte40C4) != 0)
        text = fen::Ld32(r, kRebuildDoneTextPool);
    else if (fen::Ld8(r, r[5] + kMsByte40C7) != 0)
        text = kBusyText;
    if (text != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = text;
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = layout;
    FEN_CALL(FlagOrTableIs2);
    FEN_CYCLES(3);
    r[6] = r[0] != 0 ? kRingTerrainAlt : kRingTerrain;
    r[7] = 0; // a tile with flag 0x40 seen

    for (r[8] = 1; r[8] < kGridColumns - 1; r[8]++)
        for (r[9] = 1; r[9] < kGridRows - 1; r[9]++) {
            FEN_CYCLES(4);
            r[0] = r[8];
            r[1] = r[9];
            FEN_CALL_NTH(GridCellLookup, 1);
            FEN_CYCLES(8);
            u32 flags = fen::Ld16(r, r[0] + kTrFlags) & ~kFlagOpened;
            fen::St16(r, r[0] + kTrFlags, flags);
            fen::St8(r, r[0] + kTrRoom, 0);
            if ((flags & (kTerrainClosed | kFlagKeep)) != 0) continue;
            fen::St16(r, r[0] + kTrDisplay, fen::Ld16(r, r[0] + kTrDisplay) | kLayoutLowBits);
            flags &= ~kFlag08;
            fen::St16(r, r[0] + kTrFlags, flags);
            if ((flags & kTerrainTrigger) != 0) r[7] = 1;
            if (Terrain(flags) == kRingTerrain || Terrain(flags) == kRingTerrainAlt) continue;
            FEN_CYCLES(4);
            const bool ring = r[8] == 1 || r[8] == kGridColumns - 2 || r[9] == 1 || r[9] == kGridRows - 2;
            if (ring && fen::Ld32(r, r[0] + kTrObject) == 0 && fen::Ld8(r, r[5] + kMsByte78F) == 0)
                fen::St16(r, r[0] + kTrFlags, (flags & ~kTerrainClassMask) | r[6]);
            else if (Terrain(flags) == 0)
                fen::St16(r, r[0] + kTrFlags, (flags & ~kTerrainClassMask) | kFlagOpened | kTerrainOpen);
        }

    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[5] + kMsAnchorX);
    r[1] = fen::LdS16(r, r[5] + kMsAnchorY);
    r[2] = 1;
    FEN_CALL(CheckGridConnected);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        for (r[8] = 0; r[8] < kGridColumns; r[8]++)
            for (r[9] = 0; r[9] < kGridRows; r[9]++) {
                FEN_CYCLES(4);
                r[0] = r[8];
                r[1] = r[9];
                FEN_CALL_NTH(GridCellLookup, 2);
                FEN_CYCLES(5);
                const u32 flags = fen::Ld16(r, r[0] + kTrFlags);
                if ((flags & kFlagKeep) == 0 && (flags & kFlagOpened) != 0 && (flags & kFlagUnreached) != 0)
                    fen::St16(r, r[0] + kTrFlags, (flags & ~kTerrainClassMask) | r[6]);
            }
    }
    FEN_CYCLES(2);
    if (r[7] != 0) fen::St8(r, r[5] + kMsAreaIndex, 0);
    for (r[8] = 0; r[8] < kGridColumns; r[8]++)
        for (r[9] = 0; r[9] < kGridRows; r[9]++) {
            FEN_CYCLES(4);
            if (r[7] != 0) {
                r[0] = r[8];
                r[1] = r[9];
                FEN_CALL_NTH(GridCellLookup, 3);
                FEN_CYCLES(3);
                fen::St16(r, r[0] + kTrFlags, fen::Ld16(r, r[0] + kTrFlags) | kTerrainTrigger);
            }
            r[0] = r[8];
            r[1] = r[9];
            FEN_CALL(UpdateTileMasks);
        }
    for (r[8] = 0; r[8] < kThirdListSlots; r[8]++) {
        FEN_CYCLES(4);
        r[9] = fen::Ld32(r, r[5] + kMsThirdListPtrs + 4 * r[8]);
        r[0] = r[9];
        FEN_CALL_NTH(EntityExists_at_0231EDD8, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = fen::LdS16(r, r[9] + kEntTileX);
        r[1] = fen::LdS16(r, r[9] + kEntTileY);
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(3);
        fen::St8(r, r[9] + kEntArea, fen::Ld8(r, r[0] + kTrRoom));
    }
    FEN_CALL(BuildAreaBorderLists);
    FEN_CALL(BuildAreaTable);
    FEN_CALL(UpdateAllTileShapes);
    FEN_CALL(RefreshThirdListTileClass);
    FEN_CALL(RedrawGridArea);
    FEN_CALL(DrawGridView);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kRebuildTextPool);
    FEN_CALL_NTH(LogMessageIfSeen, 2);
    r[0] = kRebuildWait;
    r[1] = kWaitArg;
    FEN_CALL_NTH(ModeWaitFrames, 1);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(CheckTriggerTile);
    for (r[8] = 0; r[8] < kThirdListSlots; r[8]++) {
        FEN_CYCLES(4);
        r[9] = fen::Ld32(r, r[5] + kMsThirdListPtrs + 4 * r[8]);
        r[0] = r[9];
        FEN_CALL_NTH(EntityExists_at_0231EDD8, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[9];
        FEN_CALL(EntityStatusC4Event);
        r[0] = r[9];
        FEN_CALL_NTH(EntityExists_at_0231EDD8, 3);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[9];
        FEN_CALL(TryEffectOnSelf);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[5] + kMsByte40C4, 1);
    r[0] = kSettleWait;
    r[1] = kWaitArg;
    FEN_CALL_NTH(ModeWaitFrames, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// r0 the entity that caused it: every terrain-2 tile becomes terrain 1.
FEN_FUNC(ConvertTerrain2Tiles) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = ModeStateVia(r, kConvertMsPool);
    r[0] = fen::Ld8(r, r[5] + kMsGridKind);
    FEN_CALL(FixedKindVeneer);
    FEN_CYCLES(2);
    u32 text = 0;
    if (r[0] == 0) {
        text = fen::Ld32(r, kConvertNoneTextPool);
    } else {
        FEN_CALL(GridKindTableByte);
        FEN_CYCLES(2);
        if (r[0] != 0) text = fen::Ld32(r, kConvertRefusedTextPool);
    }
    if (text != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = text;
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[8] = 0; // changed
    for (r[7] = 0; r[7] < kGridRows; r[7]++)
        for (r[6] = 0; r[6] < kGridColumns; r[6]++) {
            FEN_CYCLES(4);
            r[0] = r[6];
            r[1] = r[7];
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(4);
            const u32 flags = fen::Ld16(r, r[0] + kTrFlags);
            if (Terrain(flags) != kRingTerrain) continue;
            fen::St16(r, r[0] + kTrFlags, (flags & ~kTerrainClassMask) | kTerrainOpen);
            r[0] = r[6];
            r[1] = r[7];
            FEN_CALL(UpdateTileShape);
            r[8] = 1;
        }
    for (r[7] = 0; r[7] < kGridRows; r[7]++)
        for (r[6] = 0; r[6] < kGridColumns; r[6]++) {
            FEN_CYCLES(4);
            r[0] = r[6];
            r[1] = r[7];
            FEN_CALL(UpdateTileMasks);
        }
    FEN_CYCLES(2);
    if (r[8] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = kConvertSound;
        FEN_CALL(PlaySoundIfSet);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kConvertTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 2);
    } else {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kConvertNoneTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 3);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kMsByte78F, 1);
    FEN_CALL(RefreshThirdListTileClass);
    FEN_CALL(RedrawGridArea);
    FEN_CALL(DrawGridView);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
