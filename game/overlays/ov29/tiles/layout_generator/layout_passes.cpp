// Whole-grid passes of the layout generator: the grid reset to walls with a
// border ring (with the template block, the feature positions and the object
// slots), the margin rows and border walls after a layout, the room exits and
// corridor branches, the clean-up of spawn marks that do not fit their tile,
// and the conversions to terrain kind 3.
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
constexpr u32 kObjectSlots = 64, kFeaturePositions = 6, kFeaturePositionsFromBase = 0x8C1C;
constexpr u32 kUnset = 0xFFFF;
constexpr u32 kMarginTop = 1, kMarginBottom = 30;
constexpr u32 kBranchNeighbours = 3;

// Whether the tile (x, y) is floor; the tile in r0.
fen::Flow IsFloorAt(fen::Frame& f, u32* r, u32 x, u32 y, bool& floor) {
    FEN_DO(ReadTile(f, r, x, y));
    floor = Kind(r, r[0]) == kTkFloor;
    return fen::Flow::Next;
}
} // namespace

// r0 tile: the reset tile, a wall in no room.
FEN_FUNC(ResetTileRecord) {
    FEN_CYCLES(10);
    fen::St16(r, r[0] + kTrFlags, 0);
    fen::St16(r, r[0] + kTrSpawnMarks, 0);
    fen::St16(r, r[0] + kTrShape, 0);
    fen::St8(r, r[0] + kTrFeatureCode, 0);
    fen::St8(r, r[0] + kTrRoom, kTrNoRoom);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[0] + kTrExitMasks + i, 0);
    fen::St32(r, r[0] + kTrOccupant, 0);
    fen::St32(r, r[0] + kTrObject, 0);
    FEN_RETURN_LR();
}

// r0 x, r1 y: 1 outside the 56 x 32 grid, compared signed.
FEN_FUNC(IsOutsideGrid) {
    FEN_CYCLES(6);
    r[0] = Sg(r[0]) < 0 || Sg(r[1]) < 0 || Sg(r[0]) >= Sg(kGridColumns) || Sg(r[1]) >= Sg(kGridRows) ? 1 : 0;
    FEN_RETURN_LR();
}

// Every tile reset, the ones with a neighbour outside the grid flagged as
// border; the template tiles reset, the primary feature unset, the kind-3
// count cleared and the 64 object slots freed.
FEN_FUNC(ResetLayoutGrid) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_CYCLES(6);
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            r[6] = r[0];
            FEN_CALL_NTH(ResetTileRecord, 1);
            bool outside = false;
            for (r[7] = ~0u; Sg(r[7]) <= 1 && !outside; r[7]++)
                for (r[8] = ~0u; Sg(r[8]) <= 1; r[8]++) {
                    FEN_CYCLES(5);
                    if (r[7] == 0 && r[8] == 0) continue;
                    r[0] = r[4] + r[7];
                    r[1] = r[5] + r[8];
                    FEN_CALL(IsOutsideGrid);
                    if (r[0] != 0) {
                        outside = true;
                        break;
                    }
                }
            FEN_CYCLES(3);
            if (outside) OrFlags(r, r[6], kTfBorder);
        }
    FEN_CYCLES(6);
    r[6] = ModeState(r);
    fen::St16(r, r[6] + kMsKeyPos1, kUnset);
    fen::St16(r, r[6] + kMsKeyPos1 + 2, kUnset);
    for (r[4] = 0; r[4] < kTemplateTilesSide; r[4]++)
        for (r[5] = 0; r[5] < kTemplateTilesSide; r[5]++) {
            FEN_CYCLES(5);
            r[0] = r[6] + kMsTemplateTileRecords + r[4] * kTemplateRecordColumnBytes + r[5] * kTileBytes;
            FEN_CALL_NTH(ResetTileRecord, 2);
        }
    FEN_CYCLES(3);
    fen::St16(r, r[6] + kMsKind3Count, 0);
    for (r[4] = 0; r[4] < kObjectSlots; r[4]++) {
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, r[6] + kMsPoolTableB + 4 * r[4]), 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// r0 ModeState +0x40C4: the extra point, the primary and the secondary
// feature positions unset.
FEN_FUNC(ResetFeaturePositions) {
    FEN_CYCLES(8);
    for (u32 i = 0; i < kFeaturePositions; i++) fen::St16(r, r[0] + kFeaturePositionsFromBase + 2 * i, kUnset);
    FEN_RETURN_LR();
}

// Rows 1 and 30 reset, their end tiles border.
FEN_FUNC(ResetMarginRows) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = kMarginTop;; r[5] = kMarginBottom) {
            FEN_CYCLES(6);
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            FEN_CALL(ResetTileRecord);
            if (r[4] == 0 || r[4] == kGridColumns - 1) {
                FEN_DO(WriteTile(f, r, r[4], r[5]));
                OrFlags(r, r[0], kTfBorder);
            }
            if (r[5] == kMarginBottom) break;
        }
    FEN_POP_RETURN(kR4 | kR5);
}

// Border tiles become wall.
FEN_FUNC(ClearBorderTerrain) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_CYCLES(6);
            FEN_DO(ReadTile(f, r, r[4], r[5]));
            if ((fen::Ld16(r, r[0] + kTrFlags) & kTfBorder) == 0) continue;
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            SetKind(r, r[0], kTkWall);
        }
    FEN_POP_RETURN(kR4 | kR5);
}

// Marks that do not fit their tile dropped: off the floor no hazard, and no
// object on a border or fixed-layout tile; a feature tile gets its flag and
// loses the hazard; an object mark excludes the hazard.
FEN_FUNC(SanitizeTileMarks) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            FEN_CYCLES(16);
            const u32 t = r[0];
            u32 marks = fen::Ld16(r, t + kTrSpawnMarks);
            if (Kind(r, t) != kTkFloor) {
                if ((fen::Ld16(r, t + kTrFlags) & (kTfBorder | kTfFixedTile)) != 0) marks &= ~kSmObject;
                marks &= ~kSmHazard;
            }
            if ((marks & kSmFeature) != 0) {
                OrFlags(r, t, kTfFeatureTile);
                marks &= ~kSmHazard;
            }
            if ((marks & kSmObject) != 0) marks &= ~kSmHazard;
            fen::St16(r, t + kTrSpawnMarks, marks);
        }
    FEN_POP_RETURN(kR4 | kR5);
}

// Secondary terrain becomes terrain kind 3.
FEN_FUNC(ConvertSecondaryTerrain) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_CYCLES(6);
            FEN_DO(ReadTile(f, r, r[4], r[5]));
            if (Kind(r, r[0]) != kTkSecondary) continue;
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            SetKind(r, r[0], kTkKind3);
        }
    FEN_POP_RETURN(kR4 | kR5);
}

// Walls become terrain kind 3, row by row.
FEN_FUNC(ConvertWallTerrain) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[5] = 0; r[5] < kGridRows; r[5]++)
        for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
            FEN_CYCLES(6);
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            if (Kind(r, r[0]) != kTkWall) continue;
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            SetKind(r, r[0], kTkKind3);
        }
    FEN_POP_RETURN(kR4 | kR5);
}

// Room tiles beside a corridor tile become exits (secondary terrain there
// becomes floor); junction tiles join no room; then the room exit table is
// rebuilt.
FEN_FUNC(MarkRoomExits) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_CYCLES(6);
            FEN_DO(ReadTile(f, r, r[4], r[5]));
            if (Kind(r, r[0]) != kTkFloor) continue;
            FEN_DO(ReadTile(f, r, r[4], r[5]));
            FEN_CYCLES(4);
            const u32 room = Room(r, r[0]);
            if (room == kTrNoRoom) {
                const bool has[4] = {r[4] > 0, r[5] > 0, r[5] < kGridRows - 1, r[4] < kGridColumns - 1};
                const s32 dx[4] = {-1, 0, 0, 1}, dy[4] = {0, -1, 1, 0};
                for (r[6] = 0; r[6] < 4; r[6]++) {
                    FEN_CYCLES(8);
                    if (!has[r[6]]) continue;
                    FEN_DO(WriteTile(f, r, r[4] + static_cast<u32>(dx[r[6]]), r[5] + static_cast<u32>(dy[r[6]])));
                    if (Room(r, r[0]) == kTrNoRoom) continue;
                    OrFlags(r, r[0], kTfRoomExit);
                    if (Kind(r, r[0]) == kTkSecondary) SetKind(r, r[0], kTkFloor);
                }
            } else if (room == kRoomJunction) {
                FEN_DO(WriteTile(f, r, r[4], r[5]));
                fen::St8(r, r[0] + kTrRoom, kTrNoRoom);
            }
        }
    FEN_CALL(BuildAreaBorderLists);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 x start, r1 y start, r2 x end, r3 y end: the ring marks cleared, and
// corridor tiles with three or more floor neighbours marked as branches.
FEN_FUNC(MarkCorridorBranches) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    for (r[4] = r[0]; Sg(r[4]) < Sg(r[7]); r[4]++)
        for (r[5] = r[6]; Sg(r[5]) < Sg(r[8]); r[5]++) {
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            FEN_CYCLES(8);
            r[9] = r[0];
            fen::St16(r, r[9] + kTrFlags, fen::Ld16(r, r[9] + kTrFlags) & ~kTfRingMark);
            if (Room(r, r[9]) != kTrNoRoom || Kind(r, r[9]) != kTkFloor) continue;
            r[10] = 0;
            bool floor;
            if (Sg(r[4]) > 0 && FEN_VALUE(IsFloorAt(f, r, r[4] - 1, r[5], floor), floor)) r[10]++;
            if (Sg(r[5]) > 0 && FEN_VALUE(IsFloorAt(f, r, r[4], r[5] - 1, floor), floor)) r[10]++;
            if (Sg(r[4]) < 54 && FEN_VALUE(IsFloorAt(f, r, r[4] + 1, r[5], floor), floor)) r[10]++;
            if (Sg(r[5]) < 30 && FEN_VALUE(IsFloorAt(f, r, r[4], r[5] + 1, floor), floor)) r[10]++;
            FEN_CYCLES(4);
            if (r[10] >= kBranchNeighbours) OrFlags(r, r[9], kTfRoomExit);
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
