// Secondary terrain laid into the walls of a finished layout: walks from the
// top or bottom edge that widen once into a blob, lakes of about 8 x 8 tiles
// from an eroded mask, and a clean-up that gives protected tiles back to the
// floor and keeps the grid's edge free of it.
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
constexpr u32 kWalkCountTablePool = 0x02341E68;
constexpr u32 kWalkTableEntries = 8, kFromBottomPercent = 50, kBlobCountdownMin = 10, kBlobCountdownSpread = 50;
constexpr u32 kSegmentMin = 2, kSegmentSpread = 6, kTurnPercent = 50;
constexpr u32 kBlobTries = 64, kBlobReach = 3, kSmoothNeighbours = 4;
constexpr u32 kLakeTries = 200, kLakeSide = 10, kLakeErosions = 80;
constexpr u32 kMaskBytes = kLakeSide * kLakeSide + 4;
constexpr u32 kProtected = kTfSpecialArea | kTfMarkedRoom | kTfFixedTile;

bool InBlobBounds(u32 x, u32 y) { return Sg(x) >= 2 && Sg(x) <= 53 && Sg(y) >= 2 && Sg(y) <= 29; }

// The secondary-terrain tiles among the eight neighbours of (x, y).
fen::Flow SecondaryNeighbours(fen::Frame& f, u32* r, u32 x, u32 y, u32& n) {
    n = 0;
    for (u32 d = 0; d < 8; d++) {
        FEN_CYCLES(6);
        FEN_DO(ReadTile(f, r, x + static_cast<u32>(tiles::kNeighbourDx[d]),
                        y + static_cast<u32>(tiles::kNeighbourDy[d])));
        if (Kind(r, r[0]) == kTkSecondary) n++;
    }
    return fen::Flow::Next;
}
// MakeSecondaryTerrain on (x, y) when the grid holds it.
fen::Flow Convert(fen::Frame& f, u32* r, u32 x, u32 y, u32 nthIsOutsideGrid, u32 nthMakeSecondaryTerrain) {
    r[0] = x;
    r[1] = y;
    FEN_CALL_NTH(IsOutsideGrid, nthIsOutsideGrid);
    if (r[0] != 0) return fen::Flow::Next;
    FEN_DO(WriteTile(f, r, x, y));
    FEN_CALL_NTH(MakeSecondaryTerrain, nthMakeSecondaryTerrain);
    return fen::Flow::Next;
}

// The blob and its smoothing around the walk's position (r4 x, r5 y).
fen::Flow Blob(fen::Frame& f, u32* r, u32 nthIsOutsideGrid, u32 nthMakeSecondaryTerrain) {
    for (u32 t = 0; t < kBlobTries; t++) {
        FEN_CYCLES(6);
        r[0] = 2 * kBlobReach + 1;
        FEN_CALL_NTH(StreamRandBelow, 5);
        const u32 ox = r[0] - kBlobReach;
        r[0] = 2 * kBlobReach + 1;
        FEN_CALL_NTH(StreamRandBelow, 6);
        FEN_CYCLES(6);
        const u32 x = r[4] + ox, y = r[5] + r[0] - kBlobReach;
        u32 n;
        if (InBlobBounds(x, y) && FEN_VALUE(SecondaryNeighbours(f, r, x, y, n), n) != 0)
            FEN_DO(Convert(f, r, x, y, nthIsOutsideGrid, nthMakeSecondaryTerrain));
    }
    for (u32 ox = 0 - kBlobReach; Sg(ox) <= Sg(kBlobReach); ox++)
        for (u32 oy = 0 - kBlobReach; Sg(oy) <= Sg(kBlobReach); oy++) {
            FEN_CYCLES(6);
            const u32 x = r[4] + ox, y = r[5] + oy;
            u32 n;
            if (InBlobBounds(x, y) && FEN_VALUE(SecondaryNeighbours(f, r, x, y, n), n) >= kSmoothNeighbours)
                FEN_DO(Convert(f, r, x, y, nthIsOutsideGrid + 1, nthMakeSecondaryTerrain + 1));
        }
    return fen::Flow::Next;
}
} // namespace

// r0 tile: a wall without the border flag becomes secondary terrain.
FEN_FUNC(MakeSecondaryTerrain) {
    FEN_CYCLES(5);
    const u32 flags = fen::Ld16(r, r[0] + kTrFlags);
    if ((flags & kTerrainClassMask) == kTkWall && (flags & kTfBorder) == 0) SetKind(r, r[0], kTkSecondary);
    FEN_RETURN_LR();
}

// r0 enable mask, r1 FloorParams: when the floor's flag bits meet the mask,
// the walks with their blobs, the lakes and the clean-up.
FEN_FUNC(AddSecondaryTerrain) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kMaskBytes;
    r[11] = r[1];
    if ((fen::Ld8(r, r[11] + kFpRoomFlags) & r[0]) == 0) {
        r[fen::SP] += kMaskBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = kWalkTableEntries;
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(4);
    r[10] = fen::Ld32(r, fen::Ld32(r, kWalkCountTablePool) + 4 * r[0]);
    for (; r[10] != 0; r[10]--) {
        FEN_CYCLES(4);
        r[0] = 100;
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(4);
        const bool fromBottom = r[0] < kFromBottomPercent;
        r[5] = fromBottom ? kGridRows - 1 : 0; // y
        r[7] = fromBottom ? ~0u : 1;           // dy
        r[6] = 0;                              // dx
        r[0] = kBlobCountdownSpread;
        FEN_CALL_NTH(StreamRandBelow, 3);
        r[8] = r[0] + kBlobCountdownMin;
        r[0] = 2;
        r[1] = 54;
        FEN_CALL(StreamRandRange);
        r[4] = r[0]; // x
        for (;;) {
            FEN_CYCLES(4);
            r[0] = kSegmentSpread;
            FEN_CALL_NTH(StreamRandBelow, 4);
            r[9] = r[0] + kSegmentMin;
            bool ended = false;
            while (r[9] != 0) {
                FEN_CYCLES(8);
                if (Sg(r[4]) >= 0 && Sg(r[4]) <= 55) {
                    FEN_DO(ReadTile(f, r, r[4], r[5]));
                    if (Kind(r, r[0]) == kTkSecondary) {
                        ended = true;
                        break;
                    }
                    FEN_DO(Convert(f, r, r[4], r[5], 1, 1));
                }
                FEN_CYCLES(6);
                r[9]--;
                r[4] += r[6];
                r[5] += r[7];
                if (Sg(r[5]) < 0 || Sg(r[5]) > 31) break;
                if (--r[8] == 0) FEN_DO(Blob(f, r, 2, 3));
            }
            if (ended) break;
            FEN_CYCLES(4);
            if (r[6] != 0) {
                r[6] = 0;
                r[7] = fromBottom ? ~0u : 1;
            } else {
                r[0] = 100;
                FEN_CALL_NTH(StreamRandBelow, 7);
                FEN_CYCLES(3);
                r[6] = r[0] < kTurnPercent ? ~0u : 1;
                r[7] = 0;
            }
            if (Sg(r[5]) < 0 || Sg(r[5]) > 31) break;
        }
    }
    const u32 mask = r[fen::SP];
    for (r[10] = fen::Ld8(r, r[11] + kFpLakes); r[10] != 0; r[10]--) {
        FEN_CYCLES(4);
        bool placed = false;
        for (r[9] = 0; r[9] < kLakeTries; r[9]++) {
            FEN_CYCLES(4);
            r[0] = 0;
            r[1] = kGridColumns;
            FEN_CALL_NTH(StreamRandRange, 2);
            r[4] = r[0];
            r[0] = 0;
            r[1] = kGridRows;
            FEN_CALL_NTH(StreamRandRange, 3);
            FEN_CYCLES(6);
            r[5] = r[0];
            if (Sg(r[4]) >= 1 && Sg(r[4]) <= 54 && Sg(r[5]) >= 1 && Sg(r[5]) <= 30) {
                placed = true;
                break;
            }
        }
        if (!placed) continue;
        for (u32 i = 0; i < kLakeSide; i++)
            for (u32 j = 0; j < kLakeSide; j++) {
                FEN_CYCLES(4);
                fen::St8(r, mask + i * kLakeSide + j,
                         i == 0 || j == 0 || i == kLakeSide - 1 || j == kLakeSide - 1 ? 1 : 0);
            }
        for (r[9] = 0; r[9] < kLakeErosions; r[9]++) {
            FEN_CYCLES(4);
            r[0] = 8;
            FEN_CALL_NTH(StreamRandBelow, 8);
            r[6] = r[0] + 1;
            r[0] = 8;
            FEN_CALL_NTH(StreamRandBelow, 9);
            FEN_CYCLES(12);
            const u32 i = r[6], j = r[0] + 1, m = mask + i * kLakeSide + j;
            if (fen::Ld8(r, m - kLakeSide) != 0 || fen::Ld8(r, m + kLakeSide) != 0 || fen::Ld8(r, m - 1) != 0 ||
                fen::Ld8(r, m + 1) != 0)
                fen::St8(r, m, 1);
        }
        for (u32 i = 0; i < kLakeSide; i++)
            for (u32 j = 0; j < kLakeSide; j++) {
                FEN_CYCLES(4);
                if (fen::Ld8(r, mask + i * kLakeSide + j) != 0) continue;
                FEN_DO(WriteTile(f, r, r[4] + i - 5, r[5] + j - 5));
                FEN_CALL_NTH(MakeSecondaryTerrain, 2);
            }
    }
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_CYCLES(6);
            FEN_DO(ReadTile(f, r, r[4], r[5]));
            if (Kind(r, r[0]) != kTkSecondary) continue;
            FEN_CYCLES(8);
            u32 kind;
            if ((fen::Ld16(r, r[0] + kTrFlags) & kProtected) != 0 ||
                (fen::Ld16(r, r[0] + kTrSpawnMarks) & kSmFeature) != 0)
                kind = kTkFloor;
            else if (r[4] <= 1 || r[4] >= kGridColumns - 1 || r[5] <= 1 || r[5] >= kGridRows - 1)
                kind = kTkWall;
            else
                continue;
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            SetKind(r, r[0], kind);
        }
    r[fen::SP] += kMaskBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
