// The layout generator's top level: a fixed layout for the grid kind or one
// of the generated variants by the floor's selector byte, up to ten attempts
// in each of up to ten floor attempts, every candidate judged by its open
// tiles and areas, then by its key positions and its connectivity, with the
// single-area layout standing in when all fail. Every draw comes from the
// mode's random stream, so a stream state always gives the same layout.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kModeStatePool = 0x0233AE64, kParamsOffsetPool = 0x0233AE68, kGenStatePool = 0x0233AE6C,
              kKindByteTablePool = 0x0233AE70, kClearedHalfPool = 0x0233AE74;

// LayoutGenState fields.
constexpr u32 kGsActive = 0x00, kGsMarkedRoom = 0x01, kGsFeatureRoom = 0x02, kGsSpecialPlaced = 0x03,
              kGsClass2To3 = 0x04, kGsRejected = 0x05, kGsExcludedArea = 0x06, kGsMazeMade = 0x07,
              kGsMarkedPoint = 0x08, kGsSpecialChance = 0x0C, kGsMarkChance = 0x10, kGsFeaturesLeft = 0x18,
              kGsMarkerX = 0x20, kGsMarkerY = 0x22, kGsSelector = 0x28, kGsSecondaryKind = 0x2C, kGsSpecialX1 = 0x30,
              kGsSpecialY1 = 0x34, kGsSpecialX2 = 0x38, kGsSpecialY2 = 0x3C;
// LayoutParams bytes.
constexpr u32 kLpSelector = 0x00, kLpOccupants = 0x06, kLpScaled = 0x07, kLpMarkChance = 0x08, kLpFeatures = 0x0C,
              kLpRollBound = 0x19;

constexpr u32 kAttempts = 10, kCountTries = 32, kSmallSelector = 8, kSelectorMask = 0xF;
constexpr u32 kMaxColumns = 6, kMaxRows = 4, kFallbackCells = 4, kMinCellTiles = 7;
constexpr u32 kMinOpenTiles = 30, kMaxCountedArea = 240, kSeenAreas = 64, kMinAreas = 2;
constexpr u32 kClass2Byte = 2, kForcedMarkChance = 100, kKindPair26 = 26;
constexpr u32 kUnset = 0xFFFF;

// Frame: cell columns and rows, the open-tile count, the area-seen flags.
constexpr u32 kFrColumns = 0x00, kFrRows = 0x04, kFrOpenTiles = 0x08, kFrAreaSeen = 0x0C;
constexpr u32 kFrameBytes = kFrAreaSeen + kSeenAreas;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

// Registers held through the routine: r4 ModeState, r5 LayoutParams, r6
// LayoutGenState, r7 the outer attempt, r8 the inner attempt, r9 the fixed
// layout failed, r10 a cell-based variant ran.

bool KeyPosSet(u32* r, u32 pos) { return fen::LdS16(r, r[4] + pos) != ~0u && fen::LdS16(r, r[4] + pos + 2) != ~0u; }

void MarkerUnset(u32* r) {
    fen::St16(r, r[6] + kGsMarkerX, kUnset);
    fen::St16(r, r[6] + kGsMarkerY, kUnset);
}

// The cell counts: draws until at most 6 columns and 4 rows, else 4 x 4;
// counts that leave cells of 7 tiles or fewer become 1.
fen::Flow ChooseCellCounts(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kFrColumns, 2);
    fen::St32(r, r[fen::SP] + kFrRows, 2);
    u32 tries = 0;
    for (; tries < kCountTries; tries++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[5] + kLpSelector) == kSmallSelector) {
            r[0] = 2;
            r[1] = 5;
            FEN_CALL_NTH(StreamRandRange, 1);
            fen::St32(r, r[fen::SP] + kFrColumns, r[0]);
            r[0] = 2;
            r[1] = 4;
            FEN_CALL_NTH(StreamRandRange, 2);
        } else {
            r[0] = 2;
            r[1] = 9;
            FEN_CALL_NTH(StreamRandRange, 3);
            fen::St32(r, r[fen::SP] + kFrColumns, r[0]);
            r[0] = 2;
            r[1] = 8;
            FEN_CALL_NTH(StreamRandRange, 4);
        }
        FEN_CYCLES(5);
        fen::St32(r, r[fen::SP] + kFrRows, r[0]);
        if (static_cast<s32>(fen::Ld32(r, r[fen::SP] + kFrColumns)) <= static_cast<s32>(kMaxColumns) &&
            static_cast<s32>(r[0]) <= static_cast<s32>(kMaxRows))
            break;
    }
    FEN_CYCLES(4);
    if (tries == kCountTries) {
        fen::St32(r, r[fen::SP] + kFrColumns, kFallbackCells);
        fen::St32(r, r[fen::SP] + kFrRows, kFallbackCells);
    }
    r[0] = kGridColumns;
    r[1] = fen::Ld32(r, r[fen::SP] + kFrColumns);
    FEN_CALL_NTH(HookDivS32, 1);
    FEN_CYCLES(8);
    if (static_cast<s32>(r[0]) <= static_cast<s32>(kMinCellTiles)) fen::St32(r, r[fen::SP] + kFrColumns, 1);
    fen::St8(r, r[4] + kMsByte40C4, 0);
    fen::St8(r, r[4] + kMsAreaIndex, 0xFF);
    r[0] = kGridRows;
    r[1] = fen::Ld32(r, r[fen::SP] + kFrRows);
    FEN_CALL_NTH(HookDivS32, 2);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) <= static_cast<s32>(kMinCellTiles)) fen::St32(r, r[fen::SP] + kFrRows, 1);
    return fen::Flow::Next;
}

// The cell layout with the excluded-area mode of selectors 1 and 11.
fen::Flow CellLayoutWithExclusion(fen::Frame& f, u32* r, u32 mode, u32 nthStreamRandBelow,
                                  u32 nthGenerateStandardLayout) {
    FEN_CYCLES(4);
    fen::St8(r, r[6] + kGsExcludedArea, mode);
    r[0] = 2;
    FEN_CALL_NTH(StreamRandBelow, nthStreamRandBelow);
    FEN_CYCLES(4);
    r[1] = r[0] + 2;
    r[0] = 4;
    r[2] = r[5];
    FEN_CALL_NTH(GenerateStandardLayout, nthGenerateStandardLayout);
    return fen::Flow::Next;
}

// The variant of the selector's low four bits.
fen::Flow RunVariant(fen::Frame& f, u32* r, u32 nthStreamRandBelow, u32 nthGenerateStandardLayout) {
    FEN_CYCLES(6);
    const u32 selector = fen::Ld8(r, r[5] + kLpSelector);
    fen::St32(r, r[6] + kGsSelector, selector);
    switch (selector & kSelectorMask) {
    case 1:
        FEN_DO(CellLayoutWithExclusion(f, r, 1, nthStreamRandBelow, nthGenerateStandardLayout));
        r[10] = 1;
        break;
    case 11:
        FEN_DO(CellLayoutWithExclusion(f, r, 2, nthStreamRandBelow + 1, nthGenerateStandardLayout + 1));
        r[10] = 1;
        break;
    case 2:
        FEN_CALL_NTH(BuildSingleHallLayout, 1);
        fen::St8(r, r[4] + kMsByte40C4, 1);
        break;
    case 3:
        r[0] = r[5];
        FEN_CALL(BuildJunctionFrameLayout);
        r[10] = 1;
        break;
    case 4:
        r[0] = r[5];
        FEN_CALL(BuildRoomFrameLayout);
        r[10] = 1;
        break;
    case 5:
        FEN_CALL(BuildTwoRoomLayout);
        fen::St8(r, r[4] + kMsByte40C4, 1);
        break;
    case 6:
        r[0] = r[5];
        FEN_CALL(BuildRowOfFiveLayout);
        r[10] = 1;
        break;
    case 7:
        r[0] = r[5];
        FEN_CALL(BuildCrossLayout);
        break;
    case 9:
        r[0] = r[5];
        FEN_CALL(BuildCentralHallLayout);
        break;
    case 10:
        r[0] = fen::Ld32(r, r[fen::SP] + kFrColumns);
        r[1] = fen::Ld32(r, r[fen::SP] + kFrRows);
        r[2] = r[5];
        FEN_CALL(BuildRingLayout);
        r[10] = 1;
        break;
    default: // 0, 8 and 12-15
        r[0] = fen::Ld32(r, r[fen::SP] + kFrColumns);
        r[1] = fen::Ld32(r, r[fen::SP] + kFrRows);
        r[2] = r[5];
        FEN_CALL_NTH(GenerateStandardLayout, nthGenerateStandardLayout + 2);
        r[10] = 1;
        break;
    }
    return fen::Flow::Next;
}

// r0 = 1 when the candidate has 30 open tiles counted (area byte 240 or
// less) in at least two distinct areas below 64.
fen::Flow CandidateFits(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    for (u32 i = 0; i < kSeenAreas; i++) fen::St8(r, r[fen::SP] + kFrAreaSeen + i, 0);
    fen::St32(r, r[fen::SP] + kFrOpenTiles, 0);
    for (r[11] = 0; r[11] < kGridColumns; r[11]++)
        for (u32 y = 0; y < kGridRows; y++) {
            FEN_CYCLES(5);
            r[0] = r[11];
            r[1] = y;
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(3);
            const u32 tile = r[0];
            FEN_CALL(TileTerrainKind);
            FEN_CYCLES(5);
            const u32 area = fen::Ld8(r, tile + kTrRoom);
            if (r[0] != kTerrainOpen || area > kMaxCountedArea) continue;
            fen::St32(r, r[fen::SP] + kFrOpenTiles, fen::Ld32(r, r[fen::SP] + kFrOpenTiles) + 1);
            if (area < kSeenAreas) fen::St8(r, r[fen::SP] + kFrAreaSeen + area, 1);
        }
    FEN_CYCLES(4);
    u32 areas = 0;
    for (u32 i = 0; i < kSeenAreas; i++) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[fen::SP] + kFrAreaSeen + i) != 0) areas++;
    }
    r[0] = static_cast<s32>(fen::Ld32(r, r[fen::SP] + kFrOpenTiles)) >= static_cast<s32>(kMinOpenTiles) &&
                   areas >= kMinAreas
               ? 1
               : 0;
    return fen::Flow::Next;
}

// The marks of a finished layout: key positions, features, tile flags.
fen::Flow PlaceMarks(fen::Frame& f, u32* r, u32 flag, u32 nth) {
    FEN_CYCLES(6);
    r[0] = r[5];
    r[1] = flag;
    if (nth == 1)
        FEN_CALL_NTH(PlaceFeaturesAndObjectMarks, 1);
    else
        FEN_CALL_NTH(PlaceFeaturesAndObjectMarks, 2);
    r[0] = r[5];
    r[1] = flag;
    if (nth == 1) {
        FEN_CALL_NTH(PlaceOccupantMarks, 1);
        FEN_CALL_NTH(SanitizeTileMarks, 1);
    } else {
        FEN_CALL_NTH(PlaceOccupantMarks, 2);
        FEN_CALL_NTH(SanitizeTileMarks, 2);
    }
    return fen::Flow::Next;
}

// One floor attempt's inner attempts; r8 = 10 when all ten ran out.
fen::Flow InnerAttempts(fen::Frame& f, u32* r, u32 nthStreamRandBelow, u32 nthGenerateStandardLayout) {
    for (r[8] = 0; r[8] < kAttempts; r[8]++) {
        FEN_CYCLES(4);
        if (r[9] != 0) {
            r[0] = fen::Ld8(r, r[4] + kMsGridKind);
            FEN_CALL(IsFixedRoomGridKind);
            FEN_CYCLES(2);
            if (r[0] == 0) return fen::Flow::Next;
            r[9] = 0;
        }
        FEN_CYCLES(12);
        fen::St16(r, r[4] + kMsLayoutAttempt, r[8]);
        if (r[8] != 0) fen::St32(r, r[6] + kGsFeaturesLeft, 0);
        fen::St8(r, r[6] + kGsRejected, 0);
        MarkerUnset(r);
        FEN_CALL_NTH(ResetLayoutGrid, 2);
        FEN_CYCLES(6);
        fen::St16(r, r[4] + kMsKeyPos0, kUnset);
        fen::St16(r, r[4] + kMsKeyPos0 + 2, kUnset);
        fen::St8(r, r[4] + kMsByte40C4, 0);
        r[0] = fen::Ld8(r, r[4] + kMsGridKind);
        if (r[0] != 0) {
            r[1] = r[5];
            FEN_CALL(BuildFixedLayout);
            FEN_CYCLES(2);
            if (r[0] != 0) return fen::Flow::Next;
            r[9] = 1;
        } else {
            FEN_DO(ChooseCellCounts(f, r));
            FEN_DO(RunVariant(f, r, nthStreamRandBelow, nthGenerateStandardLayout));
        }
        FEN_CALL(ResetMarginRows);
        FEN_CALL(ClearBorderTerrain);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[6] + kGsRejected) != 0) continue;
        FEN_DO(CandidateFits(f, r));
        if (r[0] != 0) return fen::Flow::Next;
    }
    return fen::Flow::Next;
}

// r0 = 1 when the finished candidate is accepted.
fen::Flow FloorAccepted(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    if (!KeyPosSet(r, kMsKeyPos0)) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = fen::LdS16(r, r[4] + kMsKeyPos0 + 2);
    r[1] = ~0u;
    r[2] = fen::LdS16(r, r[4] + kMsKeyPos0);
    FEN_CALL(ModeGridModeCheck);
    FEN_CYCLES(3);
    if (r[0] == 1) return fen::Flow::Next;
    if (!KeyPosSet(r, kMsKeyPos1)) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[4] + kMsKeyPos1);
    r[1] = fen::LdS16(r, r[4] + kMsKeyPos1 + 2);
    r[2] = 0;
    FEN_CALL(CheckGridConnected);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(GenerateGridLayout) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = fen::Ld32(r, fen::Ld32(r, kModeStatePool));
    r[5] = r[4] + fen::Ld32(r, kParamsOffsetPool);
    r[6] = fen::Ld32(r, kGenStatePool);
    fen::St32(r, r[4] + kMsWord12AA4, 0);
    fen::St16(r, r[4] + kMsHalf3FC2, 0);
    r[10] = 0;
    FEN_CALL(LayerRoutineVeneer);
    FEN_CALL(GetFixedLayoutTable);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kMsWord12AA4, r[0]);
    fen::St8(r, r[6] + kGsSpecialPlaced, 0);
    fen::St8(r, r[6] + kGsMarkedRoom, 0);
    fen::St8(r, r[6] + kGsMazeMade, 0);
    FEN_CALL(ResetHiddenFeature);
    FEN_CALL(FloorGoalIs10Sub7);
    FEN_CYCLES(4);
    fen::St8(r, r[6] + kGsMarkedPoint, r[0]);
    r[0] = r[4] + kMsByte40C4;
    r[1] = r[5];
    FEN_CALL(ChooseSecondaryFeature);
    FEN_CYCLES(12);
    fen::St32(r, r[6] + kGsSecondaryKind, r[0]);
    const u32 index = fen::LdS16(r, r[4] + kMsLayoutId);
    fen::St8(r, r[6] + kGsClass2To3, fen::Ld8(r, fen::Ld32(r, kKindByteTablePool) + index) == kClass2Byte ? 1 : 0);
    fen::St8(r, r[6] + kGsFeatureRoom, 0xFF);
    fen::St8(r, r[6] + kGsExcludedArea, 0);
    r[0] = fen::Ld8(r, r[5] + kLpScaled);
    FEN_CALL(ScaleFloorParamOnce);
    FEN_CYCLES(16);
    fen::St16(r, r[6] + kGsSpecialChance, r[0]);
    fen::St16(r, r[6] + kGsMarkChance, fen::Ld8(r, r[5] + kLpMarkChance));
    if (fen::Ld8(r, r[6] + kGsMarkedPoint) != 0) fen::St16(r, r[6] + kGsMarkChance, kForcedMarkChance);
    fen::St8(r, r[6] + kGsActive, 1);
    for (u32 field : {kGsSpecialX1, kGsSpecialX2, kGsSpecialY1, kGsSpecialY2}) fen::St32(r, r[6] + field, ~0u);
    FEN_CALL_NTH(ResetLayoutGrid, 1);
    FEN_CALL(IsPlainGeneratedFloor);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = fen::Ld8(r, r[5] + kLpOccupants);
        FEN_CALL(IntAbs);
        FEN_CYCLES(2);
    } else {
        r[0] = 0;
    }
    FEN_CYCLES(12);
    fen::St16(r, r[4] + kMsHalf786, r[0]);
    fen::St8(r, r[4] + kMsByte40C5, 0);
    fen::St8(r, r[4] + kMsByte40C6, 0);
    fen::St16(r, r[4] + fen::Ld32(r, kClearedHalfPool), 0);
    fen::St32(r, r[4] + kMsWord40CC, 0);
    fen::St32(r, r[6] + kGsFeaturesLeft, fen::Ld8(r, r[5] + kLpFeatures));

    for (r[7] = 0; r[7] < kAttempts; r[7]++) {
        FEN_CYCLES(4);
        r[9] = 0;
        r[0] = r[4] + kMsByte40C4;
        FEN_CALL(ResetFeaturePositions);
        FEN_DO(InnerAttempts(f, r, 1, 1));
        if (r[8] == kAttempts) {
            FEN_CYCLES(4);
            MarkerUnset(r);
            FEN_CALL_NTH(BuildSingleHallLayout, 2);
            fen::St8(r, r[4] + kMsByte40C4, 1);
        }
        FEN_CALL_NTH(MarkRoomExits, 1);
        FEN_CYCLES(2);
        if (r[10] != 0) {
            r[0] = 1;
            r[1] = r[5];
            FEN_CALL(AddSecondaryTerrain);
        }
        FEN_CALL(RollPercent);
        FEN_CYCLES(4);
        const u32 flag = static_cast<s32>(r[0]) < static_cast<s32>(fen::Ld8(r, r[5] + kLpRollBound)) ? 1 : 0;
        FEN_DO(PlaceMarks(f, r, flag, 1));
        FEN_DO(FloorAccepted(f, r));
        if (r[0] != 0) break;
    }
    if (r[7] == kAttempts) {
        FEN_CYCLES(4);
        MarkerUnset(r);
        FEN_CALL_NTH(ResetLayoutGrid, 3);
        FEN_CALL_NTH(BuildSingleHallLayout, 3);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kMsByte40C4, 1);
        FEN_CALL_NTH(MarkRoomExits, 2);
        FEN_DO(PlaceMarks(f, r, 0, 2));
    }
    FEN_CYCLES(6);
    if (static_cast<s32>(fen::LdS16(r, r[6] + kGsMarkerX)) >= 0 &&
        static_cast<s32>(fen::LdS16(r, r[6] + kGsMarkerY)) >= 0) {
        FEN_CALL(ChooseIdByEvenTest);
        FEN_CYCLES(5);
        r[2] = r[0];
        r[0] = fen::LdS16(r, r[6] + kGsMarkerX);
        r[1] = fen::LdS16(r, r[6] + kGsMarkerY);
        r[3] = 0;
        FEN_CALL(SetSpawnPoint);
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(fen::Ld32(r, r[6] + kGsSpecialX1)) >= 0) {
        r[0] = r[5];
        FEN_CALL(ShrinkSpecialArea);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kMsByte40C6, 1);
    } else {
        fen::St8(r, r[4] + kMsByte40C6, 0);
    }
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = 0;
    r[2] = kGridColumns;
    r[3] = kGridRows;
    FEN_CALL(MarkCorridorBranches);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + kGsClass2To3) != 0) FEN_CALL(ConvertSecondaryTerrain);
    FEN_CYCLES(4);
    if (((fen::LdS16(r, r[4] + kMsLayoutId) - kKindPair26) & 0xFFFF) <= 1) FEN_CALL(ConvertWallTerrain);
    FEN_CALL(ReleaseFixedLayoutData);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}
