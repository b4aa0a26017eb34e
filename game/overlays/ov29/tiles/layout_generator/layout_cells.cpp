// The first steps of a cell layout: the 56 x 32 grid cut into equal cells,
// the cells reset with the excluded columns emptied, the room cells chosen
// from the random stream, rooms and one-tile junctions placed in them, and
// the random walk that links neighbouring cells with its dead-end repair.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
constexpr u32 kMaxRooms = 32, kIndicatorBytes = 256, kShuffleSwaps = 64, kRescuePasses = 200, kRescuePercent = 60;
constexpr u32 kRoomMinW = 5, kRoomMinH = 4, kFeaturePercent = 80, kEitherFeaturePercent = 50;
constexpr u32 kRepairTries = 8;

// Walk directions: 0 right, 1 up, 2 left, 3 down; the link flag toward each
// and the neighbour's flag back.
constexpr u32 kLinkToward[4] = {kLcLinkRight, kLcLinkUp, kLcLinkLeft, kLcLinkDown};
constexpr u32 kLinkBack[4] = {kLcLinkLeft, kLcLinkDown, kLcLinkRight, kLcLinkUp};

bool LeadsInside(u32 dir, u32 x, u32 y, u32 nx, u32 ny) {
    switch (dir & 3) {
    case 0: return Sg(x) < Sg(nx - 1);
    case 1: return Sg(y) > 0;
    case 2: return Sg(x) > 0;
    default: return Sg(y) < Sg(ny - 1);
    }
}
u32 Neighbour(u32 cells, u32 dir, u32 x, u32 y) {
    switch (dir & 3) {
    case 0: return CellAt(cells, x + 1, y);
    case 1: return CellAt(cells, x, y - 1);
    case 2: return CellAt(cells, x - 1, y);
    default: return CellAt(cells, x, y + 1);
    }
}
void Link(u32* r, u32 cell, u32 other, u32 dir) {
    fen::St8(r, cell + kLinkToward[dir & 3], 1);
    fen::St8(r, other + kLinkBack[dir & 3], 1);
}
} // namespace

// r0 Xb, r1 Yb, r2 nx, r3 ny: Xb[k] = k (56 / nx) for k = 0..nx, Yb[k] =
// k (32 / ny) for k = 0..ny.
FEN_FUNC(ComputeCellBoundaries) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    for (r[8] = 0; Sg(r[8]) <= Sg(r[6]); r[8]++) {
        FEN_CYCLES(5);
        r[0] = kGridColumns;
        r[1] = r[6];
        FEN_CALL_NTH(HookDivS32, 1);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + 4 * r[8], r[0] * r[8]);
    }
    for (r[8] = 0; Sg(r[8]) <= Sg(r[7]); r[8]++) {
        FEN_CYCLES(5);
        r[0] = kGridRows;
        r[1] = r[7];
        FEN_CALL_NTH(HookDivS32, 2);
        FEN_CYCLES(3);
        fen::St32(r, r[5] + 4 * r[8], r[0] * r[8]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// r0 cells, r1 nx, r2 ny: every cell cleared to a room of no links; in the
// excluded-area modes the right half (1) or quarter (2) of the columns empty.
FEN_FUNC(ResetLayoutCells) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[3] = 0; Sg(r[3]) < Sg(r[1]); r[3]++)
        for (r[12] = 0; Sg(r[12]) < Sg(r[2]); r[12]++) {
            FEN_CYCLES(30);
            const u32 cell = CellAt(r[0], r[3], r[12]);
            r[4] = fen::Ld8(r, GenState(r) + kLgsExcludedArea);
            r[5] = (r[4] == 1 && Sg(r[3]) >= Sg(fen::DivPow2(r[1], 1))) ||
                           (r[4] == 2 && Sg(r[3]) >= Sg(fen::DivPow2(r[1] * 3, 2)))
                       ? 1
                       : 0;
            fen::St8(r, cell + kLcEmpty, r[5]);
            fen::St8(r, cell + kLcIsRoom, 1);
            for (u32 field : {kLcFeaturePlaced, kLcConnected, kLcSpecialArea, kLcMarkedRoom, kLcExcluded, kLcMaze,
                              kLcAbsorbed, kLcMerged, kLcLinkUp, kLcLinkDown, kLcLinkLeft, kLcLinkRight, kLcDueUp,
                              kLcDueDown, kLcDueLeft, kLcDueRight, kLcCornerTrim, kLcTerrainFeature})
                fen::St8(r, cell + field, 0);
        }
    FEN_POP_RETURN(kR4 | kR5);
}

// r0 cells, r1 nx, r2 ny, r3 the room count parameter (s8): n = -p rooms for
// a negative p, else p + a draw below 3, spread over the non-empty cells by a
// shuffled indicator array, at most 32; fewer than two rooms: one more cell
// by 60 % draws and the multi-room flag cleared.
FEN_FUNC(ChooseRoomCells) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kIndicatorBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = 3;
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(4);
    r[8] = Sg(r[7]) < 0 ? 0 - r[7] : r[7] + r[0];
    for (r[9] = 0; r[9] < kIndicatorBytes; r[9]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[fen::SP] + r[9], Sg(r[9]) < Sg(r[8]) ? 1 : 0);
    }
    for (r[9] = 0; r[9] < kShuffleSwaps; r[9]++) {
        FEN_CYCLES(4);
        r[0] = r[5] * r[6];
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(2);
        r[10] = r[0];
        r[0] = r[5] * r[6];
        FEN_CALL_NTH(StreamRandBelow, 3);
        FEN_CYCLES(8);
        const u32 a = r[fen::SP] + r[10], b = r[fen::SP] + r[0];
        const u32 va = fen::Ld8(r, a);
        fen::St8(r, a, fen::Ld8(r, b));
        fen::St8(r, b, va);
    }
    FEN_CYCLES(5);
    const u32 gs = GenState(r);
    fen::St32(r, gs + kLgsRoomCount, 0);
    r[11] = 0; // indicator index
    for (r[9] = 0; Sg(r[9]) < Sg(r[5]); r[9]++)
        for (r[10] = 0; Sg(r[10]) < Sg(r[6]); r[10]++) {
            FEN_CYCLES(6);
            const u32 cell = CellAt(r[4], r[9], r[10]);
            if (Flag(r, cell, kLcEmpty)) continue;
            FEN_CYCLES(6);
            const u32 count = fen::Ld32(r, gs + kLgsRoomCount);
            if (Sg(count) >= Sg(kMaxRooms) || fen::Ld8(r, r[fen::SP] + r[11]) == 0) {
                fen::St8(r, cell + kLcIsRoom, 0);
            } else {
                FEN_CYCLES(6);
                fen::St8(r, cell + kLcIsRoom, 1);
                fen::St32(r, gs + kLgsRoomCount, count + 1);
                // The middle column's second cell never becomes a room here.
                if ((r[5] & 1) != 0 && r[9] == fen::DivPow2(r[5] - 1, 1) && r[10] == 1)
                    fen::St8(r, cell + kLcIsRoom, 0);
            }
            r[11]++;
        }
    FEN_CYCLES(4);
    if (Sg(fen::Ld32(r, gs + kLgsRoomCount)) < 2) {
        bool chosen = false;
        for (r[8] = 0; r[8] < kRescuePasses && !chosen; r[8]++)
            for (r[9] = 0; Sg(r[9]) < Sg(r[5]) && !chosen; r[9]++)
                for (r[10] = 0; Sg(r[10]) < Sg(r[6]); r[10]++) {
                    FEN_CYCLES(5);
                    r[11] = CellAt(r[4], r[9], r[10]);
                    if (Flag(r, r[11], kLcEmpty)) continue;
                    r[0] = 100;
                    FEN_CALL_NTH(StreamRandBelow, 4);
                    FEN_CYCLES(3);
                    if (r[0] < kRescuePercent) {
                        fen::St8(r, r[11] + kLcIsRoom, 1);
                        chosen = true;
                        break;
                    }
                }
        FEN_CYCLES(3);
        fen::St8(r, GenState(r) + kLgsMultiRoom, 0);
    }
    r[fen::SP] += kIndicatorBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 cells, r1 nx, r2 ny, r3 Xb; stack: Yb, the room flag bits. Row by row,
// a room of random size two tiles inside each room cell (odd sizes where the
// cell has room, at most 3:2), numbered in that order, with its corner
// trimming and terrain feature choices; a single junction tile (room 254) in
// each other cell.
FEN_FUNC(PlaceRoomsAndJunctions) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    const u32 yb = fen::InArg(r, f, 0), roomFlags = fen::InArg<u8>(r, f, 1);
    u32 rooms = 0;
    for (r[9] = 0; Sg(r[9]) < Sg(r[6]); r[9]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[5]); r[8]++) {
            FEN_CYCLES(14);
            r[10] = CellAt(r[4], r[8], r[9]);
            const u32 xi = fen::Ld32(r, r[7] + 4 * r[8]), yj = fen::Ld32(r, yb + 4 * r[9]);
            const u32 bx = xi + 2, by = yj + 2;
            const u32 aw = fen::Ld32(r, r[7] + 4 * r[8] + 4) - xi - 4, ah = fen::Ld32(r, yb + 4 * r[9] + 4) - yj - 3;
            if (Flag(r, r[10], kLcEmpty)) continue;
            u32 x0, y0, x1, y1;
            if (Flag(r, r[10], kLcIsRoom)) {
                FEN_CYCLES(4);
                r[0] = kRoomMinW;
                r[1] = aw;
                FEN_CALL_NTH(StreamRandRange, 1);
                FEN_CYCLES(3);
                u32 w = r[0];
                r[0] = kRoomMinH;
                r[1] = ah;
                FEN_CALL_NTH(StreamRandRange, 2);
                FEN_CYCLES(16);
                u32 h = r[0];
                if (Sg(w | 1) < Sg(aw)) w |= 1;
                if (Sg(h | 1) < Sg(ah)) h |= 1;
                if (Sg(w) > Sg(fen::DivPow2(h * 3, 1))) w = fen::DivPow2(h * 3, 1);
                if (Sg(h) > Sg(fen::DivPow2(w * 3, 1))) h = fen::DivPow2(w * 3, 1);
                r[0] = aw - w;
                FEN_CALL_NTH(StreamRandBelow, 1);
                FEN_CYCLES(3);
                x0 = bx + r[0];
                r[0] = ah - h;
                FEN_CALL_NTH(StreamRandBelow, 2);
                FEN_CYCLES(8);
                y0 = by + r[0];
                x1 = x0 + w;
                y1 = y0 + h;
            } else {
                FEN_CYCLES(8);
                const u32 loX = bx + (r[8] == 0 ? 1 : 2), hiX = bx + aw - (r[8] == r[5] - 1 ? 2 : 4);
                const u32 loY = by + (r[9] == 0 ? 1 : 2), hiY = by + ah - (r[9] == r[6] - 1 ? 2 : 4);
                r[0] = loX;
                r[1] = hiX;
                FEN_CALL_NTH(StreamRandRange, 3);
                FEN_CYCLES(3);
                x0 = r[0];
                r[0] = loY;
                r[1] = hiY;
                FEN_CALL_NTH(StreamRandRange, 4);
                FEN_CYCLES(6);
                y0 = r[0];
                x1 = x0 + 1;
                y1 = y0 + 1;
            }
            fen::St16(r, r[10] + kLcX0, x0);
            fen::St16(r, r[10] + kLcY0, y0);
            fen::St16(r, r[10] + kLcX1, x1);
            fen::St16(r, r[10] + kLcY1, y1);
            const u32 roomIndex = Flag(r, r[10], kLcIsRoom) ? rooms : kRoomJunction;
            for (u32 x = x0; Sg(x) < Sg(x1); x++)
                for (u32 y = y0; Sg(y) < Sg(y1); y++) {
                    FEN_CYCLES(10);
                    FEN_DO(WriteTile(f, r, x, y));
                    SetKind(r, r[0], kTkFloor);
                    FEN_DO(WriteTile(f, r, x, y));
                    fen::St8(r, r[0] + kTrRoom, roomIndex);
                }
            if (roomIndex == kRoomJunction) continue;
            FEN_CYCLES(6);
            u32 trim = (roomFlags & kFpRoomFlagCornerTrim) != 0 ? 1 : 0;
            r[0] = 100;
            FEN_CALL_NTH(StreamRandBelow, 3);
            FEN_CYCLES(6);
            u32 feature = r[0] < kFeaturePercent ? 1 : 0;
            if (fen::Ld32(r, GenState(r) + kLgsFeaturesLeft) == 0) feature = 0;
            if (trim != 0 && feature != 0) {
                r[0] = 100;
                FEN_CALL_NTH(StreamRandBelow, 4);
                FEN_CYCLES(3);
                if (r[0] < kEitherFeaturePercent)
                    trim = 0;
                else
                    feature = 0;
            }
            FEN_CYCLES(4);
            if (trim != 0) fen::St8(r, r[10] + kLcCornerTrim, 1);
            if (feature != 0) fen::St8(r, r[10] + kLcTerrainFeature, 1);
            rooms++;
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 cells, r1 nx, r2 ny, r3 start column; stack: start row, FloorParams.
// A walk of FloorParams +0x05 steps that keeps its direction half of the
// time and never enters an empty cell, linking the cells it passes; then,
// unless +0x0B forbids it, junctions with a single link get a second one,
// pass after pass until a pass links nothing.
FEN_FUNC(LinkLayoutCells) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];                 // walker x
    r[8] = fen::InArg(r, f, 0);  // walker y
    r[11] = fen::InArg(r, f, 1); // FloorParams
    r[9] = fen::Ld8(r, r[11] + kFpLinkSteps);
    r[0] = 4;
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(3);
    r[10] = r[0]; // direction
    for (; r[9] != 0; r[9]--) {
        FEN_CYCLES(4);
        r[0] = 8;
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(3);
        const u32 turn = r[0];
        r[0] = 4;
        FEN_CALL_NTH(StreamRandBelow, 3);
        FEN_CYCLES(4);
        if (turn < 4) r[10] = r[0];
        while (!LeadsInside(r[10], r[7], r[8], r[5], r[6])) {
            FEN_CYCLES(4);
            r[10]++;
        }
        FEN_CYCLES(8);
        const u32 here = CellAt(r[4], r[7], r[8]), there = Neighbour(r[4], r[10], r[7], r[8]);
        if (Flag(r, there, kLcEmpty)) continue;
        Link(r, here, there, r[10]);
        switch (r[10] & 3) {
        case 0: r[7]++; break;
        case 1: r[8]--; break;
        case 2: r[7]--; break;
        default: r[8]++; break;
        }
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[11] + kFpNoDeadEndRepair) != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    for (;;) {
        FEN_CYCLES(3);
        bool linked = false;
        for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
            for (r[8] = 0; Sg(r[8]) < Sg(r[6]); r[8]++) {
                FEN_CYCLES(12);
                r[9] = CellAt(r[4], r[7], r[8]);
                if (Flag(r, r[9], kLcEmpty) || Flag(r, r[9], kLcIsRoom)) continue;
                u32 links = 0;
                for (u32 field : {kLcLinkUp, kLcLinkDown, kLcLinkLeft, kLcLinkRight})
                    if (Flag(r, r[9], field)) links++;
                if (links != 1) continue;
                r[0] = 4;
                FEN_CALL_NTH(StreamRandBelow, 4);
                FEN_CYCLES(3);
                r[10] = r[0];
                bool usable = false;
                for (u32 tries = 0; tries < kRepairTries; tries++) {
                    FEN_CYCLES(6);
                    if (LeadsInside(r[10], r[7], r[8], r[5], r[6]) && !Flag(r, r[9], kLinkToward[r[10] & 3])) {
                        usable = true;
                        break;
                    }
                    r[10]++;
                }
                if (!usable) continue;
                FEN_CYCLES(6);
                const u32 there = Neighbour(r[4], r[10], r[7], r[8]);
                if (Flag(r, there, kLcEmpty)) continue;
                Link(r, r[9], there, r[10]);
                linked = true;
            }
        if (!linked) break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
