// Corridors of a cell layout: every link carved as a three-leg corridor that
// stops at the first floor it meets, the chance merging of neighbouring
// rooms, the repair or removal of cells left unconnected, and the winding
// extra corridors dug out of random rooms.
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
constexpr u32 kLegTiles = 56, kMergePercent = 5;
constexpr u32 kDigTurnPercent = 50, kDigLegMin = 3, kDigLegSpread = 3;
constexpr u32 kStepTablePool = 0x0233CF7C, kDigGenStatePool = 0x0233CF80;
// CarveCorridor's three stack words.
constexpr u32 kCorridorArgBytes = 16;

// r0 = StreamRandRange(a, b), the call site `Nth` of the routine.
template <u32 Nth>
fen::Flow Range(fen::Frame& f, u32* r, u32 a, u32 b) {
    r[0] = a;
    r[1] = b;
    FEN_CALL_NTH(StreamRandRange, Nth);
    return fen::Flow::Next;
}
// A corridor from (xa, ya) to (xb, yb), the first leg along x (order 0) or y
// to the bend; the outgoing words at the frame's bottom.
template <u32 Nth>
fen::Flow Corridor(fen::Frame& f, u32* r, u32 xa, u32 ya, u32 xb, u32 yb, u32 order, u32 bendX, u32 bendY) {
    fen::OutArg(r, 0, order);
    fen::OutArg(r, 1, bendX);
    fen::OutArg(r, 2, bendY);
    r[0] = xa;
    r[1] = ya;
    r[2] = xb;
    r[3] = yb;
    FEN_CALL_NTH(CarveCorridor, Nth);
    return fen::Flow::Next;
}

// A cell takes part in a merge: a connected unmerged room without a terrain
// feature.
bool Mergeable(u32* r, u32 cell) {
    return !Flag(r, cell, kLcEmpty) && Flag(r, cell, kLcConnected) && !Flag(r, cell, kLcMerged) &&
           !Flag(r, cell, kLcFeaturePlaced) && Flag(r, cell, kLcIsRoom);
}
// The other end of a repair corridor.
bool Qualifies(u32* r, u32 cell) {
    return !Flag(r, cell, kLcEmpty) && !Flag(r, cell, kLcMerged) && Flag(r, cell, kLcConnected);
}

void Handled(u32* r, u32 a, u32 aDue, u32 b, u32 bDue) {
    fen::St8(r, a + aDue, 0);
    fen::St8(r, b + bDue, 0);
    fen::St8(r, a + kLcConnected, 1);
    fen::St8(r, b + kLcConnected, 1);
}

// The room merging of CarveCellCorridors: a 5 % draw per cell, then a
// direction (0 left, 1 up, 2 right, 3 down); the union painted with the
// cell's own room index and kept by the cell scanned first.
fen::Flow MergeRooms(fen::Frame& f, u32* r) {
    for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[6]); r[8]++) {
            FEN_CYCLES(4);
            r[0] = 100;
            FEN_CALL_NTH(StreamRandBelow, 1);
            FEN_CYCLES(4);
            r[9] = CellAt(r[4], r[7], r[8]);
            if (r[0] >= kMergePercent || !Mergeable(r, r[9])) continue;
            r[0] = 4;
            FEN_CALL_NTH(StreamRandBelow, 2);
            FEN_CYCLES(8);
            const u32 d = r[0];
            bool inside;
            switch (d) {
            case 0: inside = Sg(r[7]) >= 1, r[10] = CellAt(r[4], r[7] - 1, r[8]); break;
            case 1: inside = Sg(r[8]) >= 1, r[10] = CellAt(r[4], r[7], r[8] - 1); break;
            case 2: inside = Sg(r[7]) <= Sg(r[5] - 2), r[10] = CellAt(r[4], r[7] + 1, r[8]); break;
            default: inside = Sg(r[8]) <= Sg(r[6] - 2), r[10] = CellAt(r[4], r[7], r[8] + 1); break;
            }
            if (!inside || !Mergeable(r, r[10])) continue;
            const u32 a = r[9], b = r[10];
            FEN_DO(ReadTile(f, r, X0(r, a), Y0(r, a)));
            FEN_CYCLES(12);
            r[11] = Room(r, r[0]);
            u32 x0, y0, x1, y1;
            if (d == 0 || d == 2) {
                x0 = d == 0 ? X0(r, b) : X0(r, a);
                x1 = d == 0 ? X1(r, a) : X1(r, b);
                y0 = Sg(Y0(r, a)) < Sg(Y0(r, b)) ? Y0(r, a) : Y0(r, b);
                y1 = Sg(Y1(r, a)) > Sg(Y1(r, b)) ? Y1(r, a) : Y1(r, b);
            } else {
                x0 = Sg(X0(r, a)) < Sg(X0(r, b)) ? X0(r, a) : X0(r, b);
                x1 = Sg(X1(r, a)) > Sg(X1(r, b)) ? X1(r, a) : X1(r, b);
                y0 = d == 1 ? Y0(r, b) : Y0(r, a);
                y1 = d == 1 ? Y1(r, a) : Y1(r, b);
            }
            for (u32 x = x0; Sg(x) < Sg(x1); x++)
                for (u32 y = y0; Sg(y) < Sg(y1); y++) {
                    FEN_CYCLES(8);
                    FEN_DO(WriteTile(f, r, x, y));
                    SetKind(r, r[0], kTkFloor);
                    fen::St8(r, r[0] + kTrRoom, r[11]);
                }
            FEN_CYCLES(14);
            const u32 keeper = d == 0 || d == 1 ? b : a, absorbed = keeper == a ? b : a;
            fen::St16(r, keeper + kLcX0, x0);
            fen::St16(r, keeper + kLcY0, y0);
            fen::St16(r, keeper + kLcX1, x1);
            fen::St16(r, keeper + kLcY1, y1);
            fen::St8(r, absorbed + kLcConnected, 0);
            fen::St8(r, absorbed + kLcAbsorbed, 1);
            fen::St8(r, a + kLcMerged, 1);
            fen::St8(r, b + kLcMerged, 1);
        }
    return fen::Flow::Next;
}

// Whether the tile (x, y) is floor; the tile in r0.
fen::Flow DigFloor(fen::Frame& f, u32* r, u32 x, u32 y, bool& floor) {
    FEN_DO(ReadTile(f, r, x, y));
    floor = Kind(r, r[0]) == kTkFloor;
    return fen::Flow::Next;
}
} // namespace

// r0 cells, r1 nx, r2 ny, r3 Xb; stack: Yb, the no-merge flag. The links
// that point out of the grid dropped and copied into the corridor-due flags;
// a corridor for every due link, from a point of the room (or the junction
// tile) to one of the neighbour's, each pair carved once; then, when the
// flag's low byte is 0, the room merging.
FEN_FUNC(CarveCellCorridors) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kCorridorArgBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[11] = r[3]; // Xb
    const u32 yb = fen::InArg(r, f, 0), noMerge = fen::InArg<u8>(r, f, 1);
    for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[6]); r[8]++) {
            FEN_CYCLES(14);
            const u32 a = CellAt(r[4], r[7], r[8]);
            if (Flag(r, a, kLcEmpty)) {
                for (u32 due : {kLcDueUp, kLcDueDown, kLcDueLeft, kLcDueRight}) fen::St8(r, a + due, 0);
                continue;
            }
            if (r[7] == 0) fen::St8(r, a + kLcLinkLeft, 0);
            if (r[8] == 0) fen::St8(r, a + kLcLinkUp, 0);
            if (r[7] == r[5] - 1) fen::St8(r, a + kLcLinkRight, 0);
            if (r[8] == r[6] - 1) fen::St8(r, a + kLcLinkDown, 0);
            fen::St8(r, a + kLcDueUp, fen::Ld8(r, a + kLcLinkUp));
            fen::St8(r, a + kLcDueDown, fen::Ld8(r, a + kLcLinkDown));
            fen::St8(r, a + kLcDueLeft, fen::Ld8(r, a + kLcLinkLeft));
            fen::St8(r, a + kLcDueRight, fen::Ld8(r, a + kLcLinkRight));
        }
    for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[6]); r[8]++) {
            FEN_CYCLES(6);
            r[9] = CellAt(r[4], r[7], r[8]);
            if (Flag(r, r[9], kLcEmpty)) continue;
            u32 xs, ys;
            if (Flag(r, r[9], kLcIsRoom)) {
                FEN_DO(Range<1>(f, r, X0(r, r[9]) + 1, X1(r, r[9]) - 1));
                xs = r[0];
                FEN_DO(Range<2>(f, r, Y0(r, r[9]) + 1, Y1(r, r[9]) - 1));
                ys = r[0];
            } else {
                xs = X0(r, r[9]);
                ys = Y0(r, r[9]);
            }
            FEN_CYCLES(6);
            const u32 xi = fen::Ld32(r, r[11] + 4 * r[7]), yj = fen::Ld32(r, yb + 4 * r[8]);
            if (Flag(r, r[9], kLcDueUp)) {
                r[10] = CellAt(r[4], r[7], r[8] - 1);
                if (!Flag(r, r[10], kLcEmpty)) {
                    u32 xb = X0(r, r[10]);
                    if (Flag(r, r[10], kLcIsRoom)) {
                        FEN_DO(Range<3>(f, r, X0(r, r[10]) + 1, X1(r, r[10]) - 1));
                        xb = r[0];
                    }
                    FEN_DO(Corridor<1>(f, r, xs, Y0(r, r[9]), xb, Y1(r, r[10]) - 1, 1, xi, yj));
                }
                Handled(r, r[9], kLcDueUp, r[10], kLcDueDown);
            }
            FEN_CYCLES(3);
            if (Flag(r, r[9], kLcDueDown)) {
                r[10] = CellAt(r[4], r[7], r[8] + 1);
                if (!Flag(r, r[10], kLcEmpty)) {
                    u32 xb = X0(r, r[10]);
                    if (Flag(r, r[10], kLcIsRoom)) {
                        FEN_DO(Range<4>(f, r, X0(r, r[10]) + 1, X1(r, r[10]) - 1));
                        xb = r[0];
                    }
                    const u32 bendY = fen::Ld32(r, yb + 4 * r[8] + 4) - 1;
                    FEN_DO(Corridor<2>(f, r, xs, Y1(r, r[9]) - 1, xb, Y0(r, r[10]), 1, xi, bendY));
                }
                Handled(r, r[9], kLcDueDown, r[10], kLcDueUp);
            }
            FEN_CYCLES(3);
            if (Flag(r, r[9], kLcDueLeft)) {
                r[10] = CellAt(r[4], r[7] - 1, r[8]);
                if (!Flag(r, r[10], kLcEmpty)) {
                    u32 yEnd = Y0(r, r[10]);
                    if (Flag(r, r[10], kLcIsRoom)) {
                        FEN_DO(Range<5>(f, r, Y0(r, r[10]) + 1, Y1(r, r[10]) - 1));
                        yEnd = r[0];
                    }
                    FEN_DO(Corridor<3>(f, r, X0(r, r[9]), ys, X0(r, r[10]) - 1, yEnd, 0, xi, yj));
                }
                Handled(r, r[9], kLcDueLeft, r[10], kLcDueRight);
            }
            FEN_CYCLES(3);
            if (Flag(r, r[9], kLcDueRight)) {
                r[10] = CellAt(r[4], r[7] + 1, r[8]);
                if (!Flag(r, r[10], kLcEmpty)) {
                    u32 yEnd = Y0(r, r[10]);
                    if (Flag(r, r[10], kLcIsRoom)) {
                        FEN_DO(Range<6>(f, r, Y0(r, r[10]) + 1, Y1(r, r[10]) - 1));
                        yEnd = r[0];
                    }
                    const u32 bendX = fen::Ld32(r, r[11] + 4 * r[7] + 4) - 1;
                    FEN_DO(Corridor<4>(f, r, X1(r, r[9]) - 1, ys, X0(r, r[10]), yEnd, 0, bendX, yj));
                }
                Handled(r, r[9], kLcDueRight, r[10], kLcDueLeft);
            }
        }
    FEN_CYCLES(3);
    if (noMerge == 0) FEN_DO(MergeRooms(f, r));
    r[fen::SP] += kCorridorArgBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 xa, r1 ya, r2 xb, r3 yb; stack: order (byte, 0 x leg first), bend
// column, bend row. Three legs, each of at most 56 tiles, turning wall and
// other terrain into floor; the whole corridor stops at the first floor tile
// other than its start. The end tile itself is never visited.
FEN_FUNC(CarveCorridor) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0]; // x
    r[5] = r[1]; // y
    r[6] = r[0];
    r[7] = r[1];
    const u32 xb = r[2], yb = r[3];
    const u32 order = fen::InArg<u8>(r, f, 0), bendX = fen::InArg(r, f, 1), bendY = fen::InArg(r, f, 2);
    // Each leg: the moving coordinate (4 x, 5 y) and its target.
    const u32 legAxis[3] = {order == 0 ? 4u : 5u, order == 0 ? 5u : 4u, order == 0 ? 4u : 5u};
    const u32 legTarget[3] = {order == 0 ? bendX : bendY, order == 0 ? yb : xb, order == 0 ? xb : yb};
    for (u32 leg = 0; leg < 3; leg++) {
        FEN_CYCLES(4);
        const u32 axis = legAxis[leg], target = legTarget[leg];
        for (r[8] = 0; r[axis] != target; r[8]++) {
            FEN_CYCLES(6);
            if (r[8] == kLegTiles) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(6);
            if (Kind(r, r[0]) == kTkFloor) {
                if (r[4] != r[6] || r[5] != r[7]) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            } else {
                r[0] = r[4];
                r[1] = r[5];
                FEN_CALL(GridCellLookup);
                FEN_CYCLES(4);
                SetKind(r, r[0], kTkFloor);
            }
            r[axis] += Sg(r[axis]) < Sg(target) ? 1 : ~0u;
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// r0 cells, r1 nx, r2 ny, r3 Xb; stack: Yb. Each unconnected room gets one
// corridor to a connected neighbour (north, then south, west, east); an
// unconnected junction loses its tile; then every cell still unconnected
// (and not excluded) is walled up with its tiles in no room.
FEN_FUNC(ConnectStrandedRooms) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kCorridorArgBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[11] = r[3];
    const u32 yb = fen::InArg(r, f, 0);
    for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[6]); r[8]++) {
            FEN_CYCLES(8);
            r[9] = CellAt(r[4], r[7], r[8]);
            if (Flag(r, r[9], kLcEmpty) || Flag(r, r[9], kLcAbsorbed) || Flag(r, r[9], kLcConnected)) continue;
            if (!Flag(r, r[9], kLcIsRoom) || Flag(r, r[9], kLcFeaturePlaced)) {
                FEN_DO(WriteTile(f, r, X0(r, r[9]), Y0(r, r[9])));
                FEN_CYCLES(6);
                SetKind(r, r[0], kTkWall);
                fen::St16(r, r[0] + kTrSpawnMarks,
                          fen::Ld16(r, r[0] + kTrSpawnMarks) & ~(kSmFeature | kSmObject | kSmHazard));
                continue;
            }
            FEN_DO(Range<1>(f, r, X0(r, r[9]) + 1, X1(r, r[9]) - 1));
            const u32 px = r[0];
            FEN_DO(Range<2>(f, r, Y0(r, r[9]) + 1, Y1(r, r[9]) - 1));
            const u32 py = r[0];
            FEN_CYCLES(8);
            const u32 xi = fen::Ld32(r, r[11] + 4 * r[7]), yj = fen::Ld32(r, yb + 4 * r[8]);
            if (Sg(r[8]) >= 1 && Qualifies(r, r[10] = CellAt(r[4], r[7], r[8] - 1))) {
                u32 qx = X0(r, r[10]);
                if (Flag(r, r[10], kLcIsRoom)) {
                    FEN_DO(Range<3>(f, r, X0(r, r[10]) + 1, X1(r, r[10]) - 1));
                    qx = r[0];
                    FEN_DO(Range<4>(f, r, Y0(r, r[10]) + 1, Y1(r, r[10]) - 1));
                }
                FEN_DO(Corridor<1>(f, r, px, Y0(r, r[9]), qx, Y1(r, r[10]) - 1, 1, xi, yj));
                fen::St8(r, r[9] + kLcLinkUp, 1);
                fen::St8(r, r[10] + kLcLinkDown, 1);
            } else if (Sg(r[8]) < Sg(r[6] - 1) && Qualifies(r, r[10] = CellAt(r[4], r[7], r[8] + 1))) {
                u32 qx = X0(r, r[10]);
                if (Flag(r, r[10], kLcIsRoom)) {
                    FEN_DO(Range<5>(f, r, X0(r, r[10]) + 1, X1(r, r[10]) - 1));
                    qx = r[0];
                    FEN_DO(Range<6>(f, r, Y0(r, r[10]) + 1, Y1(r, r[10]) - 1));
                }
                const u32 bendY = fen::Ld32(r, yb + 4 * r[8] + 4) - 1;
                FEN_DO(Corridor<2>(f, r, px, Y1(r, r[9]) - 1, qx, Y0(r, r[10]), 1, xi, bendY));
                fen::St8(r, r[9] + kLcLinkDown, 1);
                fen::St8(r, r[10] + kLcLinkUp, 1);
            } else if (Sg(r[7]) >= 1 && Qualifies(r, r[10] = CellAt(r[4], r[7] - 1, r[8]))) {
                u32 qy = Y0(r, r[10]);
                if (Flag(r, r[10], kLcIsRoom)) {
                    FEN_DO(Range<7>(f, r, X0(r, r[10]) + 1, X1(r, r[10]) - 1));
                    FEN_DO(Range<8>(f, r, Y0(r, r[10]) + 1, Y1(r, r[10]) - 1));
                    qy = r[0];
                }
                FEN_DO(Corridor<3>(f, r, X0(r, r[9]), py, X0(r, r[10]) - 1, qy, 0, xi, yj));
                fen::St8(r, r[9] + kLcLinkLeft, 1);
                fen::St8(r, r[10] + kLcLinkRight, 1);
            } else if (Sg(r[7]) < Sg(r[5] - 1) && Qualifies(r, r[10] = CellAt(r[4], r[7] + 1, r[8]))) {
                u32 qy = Y0(r, r[10]);
                if (Flag(r, r[10], kLcIsRoom)) {
                    FEN_DO(Range<9>(f, r, X0(r, r[10]) + 1, X1(r, r[10]) - 1));
                    FEN_DO(Range<10>(f, r, Y0(r, r[10]) + 1, Y1(r, r[10]) - 1));
                    qy = r[0];
                }
                const u32 bendX = fen::Ld32(r, r[11] + 4 * r[7] + 4) - 1;
                FEN_DO(Corridor<4>(f, r, X1(r, r[9]) - 1, py, X0(r, r[10]), qy, 0, bendX, yj));
                fen::St8(r, r[9] + kLcLinkRight, 1);
                fen::St8(r, r[10] + kLcLinkLeft, 1);
            } else {
                continue;
            }
            fen::St8(r, r[9] + kLcConnected, 1);
        }
    for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[6]); r[8]++) {
            FEN_CYCLES(8);
            r[9] = CellAt(r[4], r[7], r[8]);
            if (Flag(r, r[9], kLcEmpty) || Flag(r, r[9], kLcAbsorbed) || Flag(r, r[9], kLcConnected) ||
                Flag(r, r[9], kLcExcluded))
                continue;
            for (r[10] = X0(r, r[9]); Sg(r[10]) < Sg(X1(r, r[9])); r[10]++)
                for (u32 y = Y0(r, r[9]); Sg(y) < Sg(Y1(r, r[9])); y++) {
                    FEN_CYCLES(10);
                    FEN_DO(WriteTile(f, r, r[10], y));
                    SetKind(r, r[0], kTkWall);
                    fen::St16(r, r[0] + kTrSpawnMarks,
                              fen::Ld16(r, r[0] + kTrSpawnMarks) & ~(kSmFeature | kSmObject | kSmHazard));
                    fen::St8(r, r[0] + kTrRoom, kTrNoRoom);
                }
        }
    r[fen::SP] += kCorridorArgBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 cells, r1 nx, r2 ny, r3 tries. Each try leaves a random room in a
// random direction, crosses the floor it meets and digs through wall in legs
// of 3 to 5 tiles with a quarter turn after each, until it meets floor again;
// it never runs beside a passage or completes a 2 x 2 block of floor.
FEN_FUNC(DigExtraCorridors) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    const u32 steps = fen::Ld32(r, kStepTablePool);
    for (; r[7] != 0; r[7]--) {
        FEN_CYCLES(4);
        r[0] = r[5];
        FEN_CALL_NTH(StreamRandBelow, 1);
        FEN_CYCLES(2);
        r[8] = r[0]; // cx
        r[0] = r[6];
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(8);
        r[9] = r[0]; // cy
        const u32 cell = CellAt(r[4], r[8], r[9]);
        if (!Flag(r, cell, kLcIsRoom) || !Flag(r, cell, kLcConnected) || Flag(r, cell, kLcEmpty) ||
            Flag(r, cell, kLcMaze))
            continue;
        FEN_DO(Range<1>(f, r, X0(r, cell), X1(r, cell)));
        r[10] = r[0]; // px
        FEN_DO(Range<2>(f, r, Y0(r, cell), Y1(r, cell)));
        r[11] = r[0]; // py
        r[0] = 4;
        FEN_CALL_NTH(StreamRandBelow, 3);
        FEN_CYCLES(16);
        u32 d = r[0] * 2;
        for (int pass = 0; pass < 3; pass++) {
            if (d == 0 && Sg(r[9]) >= Sg(r[6] - 1)) d = 2;
            if (d == 2 && Sg(r[8]) >= Sg(r[5] - 1)) d = 4;
            if (d == 4 && Sg(r[9]) <= 0) d = 6;
            if (d == 6 && Sg(r[8]) <= 0) d = 0;
        }
        auto step = [&](u32 dir) {
            r[10] += fen::LdS16(r, steps + 4 * dir);
            r[11] += fen::LdS16(r, steps + 4 * dir + 2);
        };
        FEN_DO(ReadTile(f, r, r[10], r[11]));
        const u32 room = Room(r, r[0]);
        for (;;) {
            FEN_CYCLES(6);
            FEN_DO(ReadTile(f, r, r[10], r[11]));
            if (Room(r, r[0]) != room) break;
            step(d);
        }
        for (;;) {
            FEN_CYCLES(6);
            FEN_DO(ReadTile(f, r, r[10], r[11]));
            if (Kind(r, r[0]) != kTkFloor) break;
            step(d);
        }
        FEN_CYCLES(8);
        if (Kind(r, r[0]) == kTkSecondary) continue;
        if (Sg(r[10]) < 2 || Sg(r[10]) > 53 || Sg(r[11]) < 2 || Sg(r[11]) > 29) continue;
        const u32 side1 = (d + 2) & 6, side2 = (d + 6) & 6;
        bool floor;
        FEN_DO(DigFloor(f, r, r[10] + fen::LdS16(r, steps + 4 * side1), r[11] + fen::LdS16(r, steps + 4 * side1 + 2),
                        floor));
        if (!floor)
            FEN_DO(DigFloor(f, r, r[10] + fen::LdS16(r, steps + 4 * side2),
                            r[11] + fen::LdS16(r, steps + 4 * side2 + 2), floor));
        if (floor) continue;
        r[0] = kDigLegSpread;
        FEN_CALL_NTH(StreamRandBelow, 4);
        FEN_CYCLES(3);
        u32 left = r[0] + kDigLegMin;
        for (;;) {
            FEN_CYCLES(8);
            const u32 px = r[10], py = r[11];
            if (Sg(px) <= 1 || Sg(py) <= 1 || Sg(px) >= 55 || Sg(py) >= 31) break;
            FEN_DO(ReadTile(f, r, px, py));
            if (Kind(r, r[0]) == kTkFloor || (fen::Ld16(r, r[0] + kTrFlags) & kTfBorder) != 0) break;
            bool ok = true;
            const s32 sx[4] = {1, 1, -1, -1}, sy[4] = {1, -1, 1, -1};
            for (u32 q = 0; q < 4 && ok; q++) {
                FEN_CYCLES(10);
                const u32 qx = px + static_cast<u32>(sx[q]), qy = py + static_cast<u32>(sy[q]);
                FEN_DO(DigFloor(f, r, qx, py, floor));
                if (floor) FEN_DO(DigFloor(f, r, qx, qy, floor));
                if (floor) FEN_DO(DigFloor(f, r, px, qy, floor));
                if (floor) ok = false;
            }
            if (ok) {
                FEN_DO(WriteTile(f, r, px, py));
                SetKind(r, r[0], kTkFloor);
            }
            FEN_CYCLES(8);
            const u32 s1 = (d + 2) & 6, s2 = (d + 6) & 6;
            FEN_DO(DigFloor(f, r, px + fen::LdS16(r, steps + 4 * s1), py + fen::LdS16(r, steps + 4 * s1 + 2), floor));
            if (!floor)
                FEN_DO(DigFloor(f, r, px + fen::LdS16(r, steps + 4 * s2), py + fen::LdS16(r, steps + 4 * s2 + 2),
                                floor));
            if (floor) break;
            if (--left == 0) {
                r[0] = kDigLegSpread;
                FEN_CALL_NTH(StreamRandBelow, 5);
                FEN_CYCLES(3);
                left = r[0] + kDigLegMin;
                r[0] = 100;
                FEN_CALL_NTH(StreamRandBelow, 6);
                FEN_CYCLES(8);
                d = r[0] >= kDigTurnPercent ? (d + 6) & 6 : (d + 2) & 6;
                const u32 mode = fen::Ld8(r, fen::Ld32(r, kDigGenStatePool) + kLgsExcludedArea);
                if (Sg(r[10]) >= 32 && mode == 1 && d == 2) break;
                if (Sg(r[10]) >= 48 && mode == 2 && d == 2) break;
            }
            step(d);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
