// The last touches of a cell layout's rooms: corners eaten into from the
// rectangle's corners where the pattern of neighbours allows and no corridor
// is near, and the terrain features of secondary terrain (a centre plus or a
// maze, a scatter, a rectangle, a ring around a marked core, a dividing line).
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
constexpr u32 kTrimStepPool = 0x0233F118, kTrimPatternPool = 0x0233F11C, kFeatureGenStatePool = 0x0233E058;
constexpr u32 kTrimSkipPercent = 60, kTrimWalkTiles = 10, kPatternRowBytes = 8, kScatterDraws = 64;
// The walk of each corner: its start (by the rectangle's edges, 0 low, 1
// high) and its step for the first and the second attempt of a pair.
struct CornerWalk {
    bool highX, highY;
    s32 dx[2], dy[2];
};
constexpr CornerWalk kCorners[4] = {{false, false, {0, 1}, {1, 0}},
                                    {true, false, {-1, 0}, {0, 1}},
                                    {true, true, {0, -1}, {-1, 0}},
                                    {false, true, {1, 0}, {0, -1}}};

bool TrimQualifies(u32* r, u32 c) {
    return !Flag(r, c, kLcEmpty) && !Flag(r, c, kLcAbsorbed) && !Flag(r, c, kLcMerged) && Flag(r, c, kLcConnected) &&
           Flag(r, c, kLcIsRoom) && !Flag(r, c, kLcFeaturePlaced) && !Flag(r, c, kLcMaze) &&
           Flag(r, c, kLcCornerTrim);
}
bool FeatureQualifies(u32* r, u32 c) {
    return !Flag(r, c, kLcEmpty) && !Flag(r, c, kLcMarkedRoom) && !Flag(r, c, kLcMerged) && Flag(r, c, kLcIsRoom) &&
           !Flag(r, c, kLcCornerTrim) && Flag(r, c, kLcTerrainFeature);
}

// Whether the tile (x, y) is floor, or a corridor tile; the tile in r0.
fen::Flow IsFloor(fen::Frame& f, u32* r, u32 x, u32 y, bool& floor) {
    FEN_DO(ReadTile(f, r, x, y));
    floor = Kind(r, r[0]) == kTkFloor;
    return fen::Flow::Next;
}
fen::Flow IsCorridor(fen::Frame& f, u32* r, u32 x, u32 y, bool& corridor) {
    FEN_DO(ReadTile(f, r, x, y));
    corridor = CorridorTile(r, r[0]);
    return fen::Flow::Next;
}

// One attempt of a corner pair; the rectangle in r4..r7.
fen::Flow TrimAttempt(fen::Frame& f, u32* r, u32 corner, u32 attempt) {
    const u32 steps = fen::Ld32(r, kTrimStepPool), patterns = fen::Ld32(r, kTrimPatternPool);
    const CornerWalk& walk = kCorners[corner];
    u32 tx = walk.highX ? r[6] - 1 : r[4], ty = walk.highY ? r[7] - 1 : r[5];
    bool found = false;
    for (u32 n = 0; n < kTrimWalkTiles; n++) {
        FEN_CYCLES(8);
        if (Sg(tx) < Sg(r[4]) || Sg(tx) >= Sg(r[6]) || Sg(ty) < Sg(r[5]) || Sg(ty) >= Sg(r[7]))
            return fen::Flow::Next;
        FEN_DO(IsFloor(f, r, tx, ty, found));
        if (found) break;
        tx += static_cast<u32>(walk.dx[attempt]);
        ty += static_cast<u32>(walk.dy[attempt]);
    }
    if (!found) return fen::Flow::Next;
    for (u32 n = 0; n < 8; n++) {
        const u32 ux = tx + fen::LdS16(r, steps + 4 * n), uy = ty + fen::LdS16(r, steps + 4 * n + 2);
        for (u32 oy = ~0u; Sg(oy) <= 1; oy++)
            for (u32 ox = ~0u; Sg(ox) <= 1; ox++) {
                FEN_CYCLES(8);
                bool corridor;
                FEN_DO(IsCorridor(f, r, ux + ox, uy + oy, corridor));
                if (corridor) return fen::Flow::Next;
            }
    }
    for (u32 e = 0; e < 8; e += 2) {
        FEN_CYCLES(10);
        const u32 want = fen::Ld8(r, patterns + corner * kPatternRowBytes + e);
        bool floor;
        FEN_DO(IsFloor(f, r, tx + fen::LdS16(r, steps + 4 * e), ty + fen::LdS16(r, steps + 4 * e + 2), floor));
        if ((floor ? 1u : 0u) != want) return fen::Flow::Next;
    }
    FEN_DO(WriteTile(f, r, tx, ty));
    SetKind(r, r[0], kTkWall);
    return fen::Flow::Next;
}

// Secondary terrain on the tile (x, y), the flag bits `extra` beside it.
fen::Flow Secondary(fen::Frame& f, u32* r, u32 x, u32 y, u32 extra = 0) {
    FEN_DO(WriteTile(f, r, x, y));
    FEN_CYCLES(5);
    fen::St16(r, r[0] + kTrFlags, (fen::Ld16(r, r[0] + kTrFlags) & ~kTerrainClassMask) | kTkSecondary | extra);
    return fen::Flow::Next;
}
fen::Flow Mark(fen::Frame& f, u32* r, u32 x, u32 y, u32 bits) {
    FEN_DO(WriteTile(f, r, x, y));
    FEN_CYCLES(5);
    OrMarks(r, r[0], bits);
    return fen::Flow::Next;
}
fen::Flow MarkRoom(fen::Frame& f, u32* r, u32 cell, u32 nth) {
    r[0] = cell;
    FEN_CALL_NTH(MarkFeatureRoomTiles, nth);
    return fen::Flow::Next;
}
// One feature unit of the floor's allowance; false when none is left.
bool TakeUnit(u32* r) {
    const u32 gs = fen::Ld32(r, kFeatureGenStatePool);
    const u32 left = fen::Ld32(r, gs + kLgsFeaturesLeft);
    if (left == 0) return false;
    fen::St32(r, gs + kLgsFeaturesLeft, left - 1);
    return true;
}

// The dividing line at row cy (horizontal) or column cx; the part above or
// left of it flagged. No line when a tile of it touches a corridor.
fen::Flow DividingLine(fen::Frame& f, u32* r, u32 c, bool horizontal, u32 cx, u32 cy) {
    const u32 from = horizontal ? X0(r, c) : Y0(r, c), to = horizontal ? X1(r, c) : Y1(r, c);
    for (u32 v = from; Sg(v) < Sg(to); v++) {
        FEN_CYCLES(5);
        r[0] = horizontal ? v : cx;
        r[1] = horizontal ? cy : v;
        FEN_CALL(IsNearCorridorTile);
        if (r[0] == 1) return fen::Flow::Next;
    }
    for (u32 v = from; Sg(v) < Sg(to); v++) {
        FEN_CYCLES(4);
        FEN_DO(Secondary(f, r, horizontal ? v : cx, horizontal ? cy : v));
    }
    if (horizontal) {
        for (u32 y = Y0(r, c); Sg(y) < Sg(cy); y++)
            for (u32 x = X0(r, c); Sg(x) < Sg(X1(r, c)); x++) {
                FEN_DO(WriteTile(f, r, x, y));
                FEN_CYCLES(5);
                OrFlags(r, r[0], kTfDividedHalf);
            }
    } else {
        for (u32 x = X0(r, c); Sg(x) < Sg(cx); x++)
            for (u32 y = Y0(r, c); Sg(y) < Sg(Y1(r, c)); y++) {
                FEN_DO(WriteTile(f, r, x, y));
                FEN_CYCLES(5);
                OrFlags(r, r[0], kTfDividedHalf);
            }
    }
    fen::St8(r, c + kLcFeaturePlaced, 1);
    return fen::Flow::Next;
}

// The terrain feature of one qualifying room, k its draw below 6.
fen::Flow Feature(fen::Frame& f, u32* r, u32 c, u32 k, u32 nth) {
    const u32 w = X1(r, c) - X0(r, c), h = Y1(r, c) - Y0(r, c);
    const u32 cx = fen::DivPow2(X0(r, c) + X1(r, c), 1), cy = fen::DivPow2(Y0(r, c) + Y1(r, c), 1);
    const bool odd = (w & 1) != 0 && (h & 1) != 0;
    switch (k) {
    case 1:
        if (!TakeUnit(r)) return fen::Flow::Next;
        if (odd) {
            FEN_DO(MarkRoom(f, r, c, nth));
            r[0] = c;
            r[1] = 1;
            FEN_CALL(MakeMazeRoom);
        } else if (Sg(w) >= 5 && Sg(h) >= 5) {
            FEN_DO(Secondary(f, r, cx + 1, cy));
            FEN_DO(Secondary(f, r, cx, cy + 1));
            FEN_DO(Secondary(f, r, cx - 1, cy));
            FEN_DO(Secondary(f, r, cx, cy - 1));
            FEN_DO(Secondary(f, r, cx, cy));
        } else {
            FEN_DO(Secondary(f, r, cx, cy));
        }
        fen::St8(r, c + kLcFeaturePlaced, 1);
        return fen::Flow::Next;
    case 2:
        if (!odd || !TakeUnit(r)) return fen::Flow::Next;
        FEN_DO(MarkRoom(f, r, c, nth + 1));
        for (r[9] = 0; r[9] < kScatterDraws; r[9]++) {
            FEN_CYCLES(4);
            r[0] = w;
            FEN_CALL_NTH(StreamRandBelow, 2);
            FEN_CYCLES(2);
            r[10] = r[0];
            r[0] = h;
            FEN_CALL_NTH(StreamRandBelow, 3);
            FEN_CYCLES(4);
            if (((r[10] + r[0]) & 1) != 0) FEN_DO(Secondary(f, r, X0(r, c) + r[10], Y0(r, c) + r[0]));
        }
        fen::St8(r, c + kLcFeaturePlaced, 1);
        return fen::Flow::Next;
    case 3: {
        if (Sg(w) < 5 || Sg(h) < 5) return fen::Flow::Next;
        u32 corners[4];
        for (u32 i = 0; i < 4; i++) {
            FEN_CYCLES(4);
            r[0] = (i & 1) == 0 ? X0(r, c) + 2 : Y0(r, c) + 2;
            r[1] = (i & 1) == 0 ? X1(r, c) - 3 : Y1(r, c) - 3;
            FEN_CALL(StreamRandRange);
            corners[i] = r[0];
        }
        if (!TakeUnit(r)) return fen::Flow::Next;
        FEN_DO(MarkRoom(f, r, c, nth + 2));
        const u32 xa = Sg(corners[0]) < Sg(corners[2]) ? corners[0] : corners[2];
        const u32 xb = Sg(corners[0]) < Sg(corners[2]) ? corners[2] : corners[0];
        const u32 ya = Sg(corners[1]) < Sg(corners[3]) ? corners[1] : corners[3];
        const u32 yb = Sg(corners[1]) < Sg(corners[3]) ? corners[3] : corners[1];
        for (u32 x = xa; Sg(x) <= Sg(xb); x++)
            for (u32 y = ya; Sg(y) <= Sg(yb); y++) FEN_DO(Secondary(f, r, x, y));
        fen::St8(r, c + kLcFeaturePlaced, 1);
        return fen::Flow::Next;
    }
    case 4:
        if (Sg(w) < 6 || Sg(h) < 6 || !TakeUnit(r)) return fen::Flow::Next;
        FEN_DO(MarkRoom(f, r, c, nth + 3));
        for (u32 x = cx - 2; Sg(x) <= Sg(cx + 1); x++) FEN_DO(Secondary(f, r, x, cy - 2, kTfRingMark));
        for (u32 y = cy - 1; Sg(y) <= Sg(cy + 1); y++) FEN_DO(Secondary(f, r, cx - 2, y, kTfRingMark));
        for (u32 x = cx - 1; Sg(x) <= Sg(cx); x++) FEN_DO(Secondary(f, r, x, cy + 1, kTfRingMark));
        for (u32 y = cy - 2; Sg(y) <= Sg(cy + 1); y++) FEN_DO(Secondary(f, r, cx + 1, y, kTfRingMark));
        FEN_DO(Mark(f, r, cx - 1, cy - 1, kSmHazard));
        FEN_DO(Mark(f, r, cx - 1, cy - 1, kSmRingCore));
        FEN_DO(Mark(f, r, cx, cy - 1, kSmObject));
        FEN_DO(Mark(f, r, cx - 1, cy, kSmObject));
        FEN_DO(Mark(f, r, cx, cy, kSmObject));
        FEN_DO(Mark(f, r, cx - 1, cy - 1, kSmSpecialRoom));
        FEN_DO(Mark(f, r, cx, cy - 1, kSmSpecialRoom));
        FEN_DO(Mark(f, r, cx - 1, cy, kSmSpecialRoom));
        FEN_DO(Mark(f, r, cx, cy, kSmSpecialRoom));
        fen::St8(r, c + kLcFeaturePlaced, 1);
        return fen::Flow::Next;
    case 5:
        if (!TakeUnit(r)) return fen::Flow::Next;
        FEN_DO(MarkRoom(f, r, c, nth + 4));
        r[0] = 2;
        FEN_CALL_NTH(StreamRandBelow, 4);
        return DividingLine(f, r, c, r[0] == 0, cx, cy);

    default: return fen::Flow::Next;
    }
}
} // namespace

// r0 cells, r1 nx, r2 ny: each room chosen for trimming is trimmed after a
// 40 % draw, with (w + h) / 4 pairs of attempts from random corners.
FEN_FUNC(TrimRoomCorners) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[8] = r[0];
    r[9] = r[1];
    r[10] = r[2];
    for (r[11] = 0; Sg(r[11]) < Sg(r[9]); r[11]++)
        for (u32 y = 0; Sg(y) < Sg(r[10]); y++) {
            FEN_CYCLES(12);
            const u32 c = CellAt(r[8], r[11], y);
            if (!TrimQualifies(r, c)) continue;
            r[0] = 100;
            FEN_CALL_NTH(StreamRandBelow, 1);
            FEN_CYCLES(10);
            if (r[0] < kTrimSkipPercent) continue;
            r[4] = X0(r, c);
            r[5] = Y0(r, c);
            r[6] = X1(r, c);
            r[7] = Y1(r, c);
            u32 count = fen::DivPow2((r[6] - r[4]) + (r[7] - r[5]), 2);
            if (count == 0) count = 1;
            for (; count != 0; count--)
                for (u32 attempt = 0; attempt < 2; attempt++) {
                    FEN_CYCLES(4);
                    r[0] = 4;
                    FEN_CALL_NTH(StreamRandBelow, 2);
                    FEN_DO(TrimAttempt(f, r, r[0] & 3, attempt));
                }
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 cells, r1 nx, r2 ny: row by row, each room chosen for a terrain feature
// draws one of six (none, centre, scatter, rectangle, ring, line), each taken
// while the floor's allowance lasts.
FEN_FUNC(AddRoomTerrainFeatures) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[8] = 0; Sg(r[8]) < Sg(r[6]); r[8]++)
        for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++) {
            FEN_CYCLES(12);
            r[11] = CellAt(r[4], r[7], r[8]);
            if (!FeatureQualifies(r, r[11])) continue;
            r[0] = 6;
            FEN_CALL_NTH(StreamRandBelow, 1);
            FEN_DO(Feature(f, r, r[11], r[0], 1));
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 a room's cell: spawn mark 0x20 on every tile of its rectangle.
FEN_FUNC(MarkFeatureRoomTiles) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[4] = X0(r, r[6]); Sg(r[4]) < Sg(X1(r, r[6])); r[4]++)
        for (r[5] = Y0(r, r[6]); Sg(r[5]) < Sg(Y1(r, r[6])); r[5]++) {
            FEN_DO(WriteTile(f, r, r[4], r[5]));
            FEN_CYCLES(6);
            OrMarks(r, r[0], kSmFeatureRoom);
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 x, r1 y: 1 when the tile or one of its four neighbours inside the grid
// is a corridor tile.
FEN_FUNC(IsNearCorridorTile) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = ~0u; Sg(r[6]) <= 1; r[6]++)
        for (r[7] = ~0u; Sg(r[7]) <= 1; r[7]++) {
            FEN_CYCLES(8);
            if (r[6] != 0 && r[7] != 0) continue;
            const u32 x = r[4] + r[6], y = r[5] + r[7];
            if (Sg(x) < 0 || Sg(x) > 55 || Sg(y) < 0 || Sg(y) > 31) continue;
            bool corridor;
            FEN_DO(IsCorridor(f, r, x, y, corridor));
            if (corridor) {
                r[0] = 1;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
        }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
