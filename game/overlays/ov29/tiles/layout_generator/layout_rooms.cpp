// Rooms singled out after the corridors: a maze room (walls, or secondary
// terrain for a terrain feature, grown on the lattice of odd offsets), the
// special area inside a room of a shuffled cell order, and the marked room.
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
constexpr u32 kIndicatorBytes = 256, kShuffleSwaps = 64;
constexpr u32 kSpecialModeStatePool = 0x0233FF8C, kSpecialGenStatePool = 0x0233FF90,
              kSpecialBoxStartPool = 0x0233FF98;
constexpr u32 kMarkModeStatePool = 0x02340218, kMarkGenStatePool = 0x0234021C;
constexpr u32 kOrderEntries = 15, kOrderSwaps = 200, kSpecialMinW = 5, kSpecialMinH = 4, kFloorRuleMode = 2;
// GrowMazeWall's four stack words; the two orders of PlaceSpecialArea.
constexpr u32 kWallArgBytes = 16, kOrderBytes = 2 * kOrderEntries;
// Maze steps: 0 +x, 1 -y, 2 -x, 3 +y.
constexpr s32 kMazeDx[4] = {1, 0, -1, 0}, kMazeDy[4] = {0, -1, 0, 1};

bool MazeEligible(u32* r, u32 c) {
    return !Flag(r, c, kLcEmpty) && !Flag(r, c, kLcAbsorbed) && Flag(r, c, kLcConnected) && Flag(r, c, kLcIsRoom) &&
           !Flag(r, c, kLcSpecialArea) && !Flag(r, c, kLcExcluded) && !Flag(r, c, kLcMarkedRoom) &&
           !Flag(r, c, kLcFeaturePlaced) && ((X1(r, c) - X0(r, c)) & 1) != 0 && ((Y1(r, c) - Y0(r, c)) & 1) != 0;
}
bool MarkQualifies(u32* r, u32 c) {
    return !Flag(r, c, kLcEmpty) && !Flag(r, c, kLcAbsorbed) && Flag(r, c, kLcConnected) && Flag(r, c, kLcIsRoom) &&
           !Flag(r, c, kLcSpecialArea) && !Flag(r, c, kLcExcluded) && !Flag(r, c, kLcMaze) &&
           !Flag(r, c, kLcFeaturePlaced);
}

// The 64 swaps of a 256-byte indicator array at SP whose one entry 1 starts at
// 0, bounded by r[6].
template <u32 Nth>
fen::Flow ShuffleIndicator(fen::Frame& f, u32* r) {
    for (u32 i = 0; i < kIndicatorBytes; i++) fen::St8(r, r[fen::SP] + i, 0);
    fen::St8(r, r[fen::SP], 1);
    for (r[7] = 0; r[7] < kShuffleSwaps; r[7]++) {
        FEN_CYCLES(4);
        r[0] = r[6];
        FEN_CALL_NTH(StreamRandBelow, Nth);
        FEN_CYCLES(2);
        r[8] = r[0];
        r[0] = r[6];
        FEN_CALL_NTH(StreamRandBelow, Nth + 1);
        FEN_CYCLES(8);
        const u32 a = r[fen::SP] + r[8], b = r[fen::SP] + r[0];
        const u32 va = fen::Ld8(r, a);
        fen::St8(r, a, fen::Ld8(r, b));
        fen::St8(r, b, va);
    }
    return fen::Flow::Next;
}

// A seed of GrowMazeWall at (x, y) when that tile is not floor.
fen::Flow Seed(fen::Frame& f, u32* r, u32 x, u32 y, u32 nth) {
    FEN_DO(ReadTile(f, r, x, y));
    FEN_CYCLES(4);
    if (Kind(r, r[0]) == kTkFloor) return fen::Flow::Next;
    fen::OutArg(r, 0, r[6]);
    fen::OutArg(r, 1, r[7]);
    fen::OutArg(r, 2, r[9]);
    fen::OutArg(r, 3, r[10]);
    r[0] = x;
    r[1] = y;
    r[2] = r[4];
    r[3] = r[5];
    FEN_CALL_NTH(GrowMazeWall, nth);
    return fen::Flow::Next;
}
} // namespace

// r0 cells, r1 nx, r2 ny, r3 percent: after the chance draw, and only while
// the attempt number is negative, one of the eligible rooms of odd width and
// height, chosen by a shuffled indicator, becomes a maze of walls.
FEN_FUNC(TryMakeMazeRoom) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kIndicatorBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[9] = r[2];
    r[10] = r[3];
    if (r[10] == 0) {
        r[fen::SP] += kIndicatorBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = 100;
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(6);
    if (Sg(r[0]) >= Sg(r[10]) || Sg(fen::LdS16(r, ModeState(r) + kMsLayoutAttempt)) >= 0) {
        r[fen::SP] += kIndicatorBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[6] = 0;
    for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[9]); r[8]++) {
            FEN_CYCLES(12);
            if (MazeEligible(r, CellAt(r[4], r[7], r[8]))) r[6]++;
        }
    FEN_CYCLES(3);
    if (r[6] != 0) {
        FEN_DO(ShuffleIndicator<2>(f, r));
        r[11] = 0;
        for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
            for (r[8] = 0; Sg(r[8]) < Sg(r[9]); r[8]++) {
                FEN_CYCLES(12);
                const u32 cell = CellAt(r[4], r[7], r[8]);
                if (!MazeEligible(r, cell)) continue;
                if (fen::Ld8(r, r[fen::SP] + r[11]++) == 0) continue;
                r[0] = cell;
                r[1] = 0;
                FEN_CALL(MakeMazeRoom);
                r[fen::SP] += kIndicatorBytes;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
    }
    r[fen::SP] += kIndicatorBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 the room's cell, r1 mode (0 walls, 1 secondary terrain): walls grown
// from every second tile of the border ring that is not a corridor entrance,
// then from the interior lattice.
FEN_FUNC(MakeMazeRoom) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kWallArgBytes;
    r[11] = r[0];
    r[9] = r[1]; // mode
    fen::St8(r, GenState(r) + kLgsMazeMade, 1);
    fen::St8(r, r[11] + kLcMaze, 1);
    r[4] = X0(r, r[11]);
    r[5] = Y0(r, r[11]);
    r[6] = X1(r, r[11]);
    r[7] = Y1(r, r[11]);
    FEN_DO(ReadTile(f, r, r[4], r[5]));
    FEN_CYCLES(4);
    r[10] = Room(r, r[0]);
    for (r[8] = r[4] + 1; Sg(r[8]) < Sg(r[6] - 1); r[8] += 2) FEN_DO(Seed(f, r, r[8], r[5] - 1, 1));
    for (r[8] = r[5] + 1; Sg(r[8]) < Sg(r[7] - 1); r[8] += 2) FEN_DO(Seed(f, r, r[6], r[8], 3));
    for (r[8] = r[4] + 1; Sg(r[8]) < Sg(r[6] - 1); r[8] += 2) FEN_DO(Seed(f, r, r[8], r[7], 4));
    for (r[8] = r[5] + 1; Sg(r[8]) < Sg(r[7] - 1); r[8] += 2) FEN_DO(Seed(f, r, r[4] - 1, r[8], 5));
    for (r[8] = r[4] + 3; Sg(r[8]) < Sg(r[6] - 3); r[8] += 2)
        for (u32 y = r[5] + 3; Sg(y) < Sg(r[7] - 3); y += 2) {
            FEN_CYCLES(6);
            FEN_DO(ReadTile(f, r, r[8], y));
            if (Kind(r, r[0]) != kTkFloor) continue;
            FEN_DO(WriteTile(f, r, r[8] - 1, y));
            FEN_CYCLES(10);
            SetKind(r, r[0], r[9] == 0 ? kTkWall : kTkSecondary);
            fen::OutArg(r, 0, r[6]);
            fen::OutArg(r, 1, r[7]);
            fen::OutArg(r, 2, r[9]);
            fen::OutArg(r, 3, r[10]);
            r[0] = r[8];
            r[1] = y;
            r[2] = r[4];
            r[3] = r[5];
            FEN_CALL_NTH(GrowMazeWall, 2);
        }
    r[fen::SP] += kWallArgBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 x, r1 y, r2 room x0, r3 room y0; stack: room x1, room y1, mode, room
// index. A random walk two tiles at a time over floor inside the room, each
// step walling the tile it passes.
FEN_FUNC(GrowMazeWall) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    const u32 x1 = fen::InArg(r, f, 0), y1 = fen::InArg(r, f, 1);
    r[10] = fen::InArg(r, f, 2);
    r[11] = fen::InArg<u8>(r, f, 3);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = 4;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(2);
        r[8] = r[0];
        FEN_DO(WriteTile(f, r, r[4], r[5]));
        r[1] = r[10];
        r[2] = r[11];
        FEN_CALL_NTH(MazeWallTile, 1);
        bool moved = false;
        for (r[9] = 0; r[9] < 4; r[9]++) {
            FEN_CYCLES(10);
            const u32 d = (r[8] + r[9]) & 3;
            const u32 tx = r[4] + static_cast<u32>(2 * kMazeDx[d]), ty = r[5] + static_cast<u32>(2 * kMazeDy[d]);
            if (Sg(tx) < Sg(r[6]) || Sg(tx) >= Sg(x1) || Sg(ty) < Sg(r[7]) || Sg(ty) >= Sg(y1)) continue;
            FEN_DO(ReadTile(f, r, tx, ty));
            if (Kind(r, r[0]) != kTkFloor) continue;
            FEN_DO(WriteTile(f, r, r[4] + static_cast<u32>(kMazeDx[d]), r[5] + static_cast<u32>(kMazeDy[d])));
            r[1] = r[10];
            r[2] = r[11];
            FEN_CALL_NTH(MazeWallTile, 2);
            r[4] = tx;
            r[5] = ty;
            moved = true;
            break;
        }
        if (!moved) break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 tile, r1 mode, r2 room index: wall; in mode 1, secondary terrain on the
// tiles of that room.
FEN_FUNC(MazeWallTile) {
    FEN_CYCLES(6);
    SetKind(r, r[0], kTkWall);
    if (r[1] != 0 && Room(r, r[0]) == (r[2] & 0xFF)) SetKind(r, r[0], kTkSecondary);
    FEN_RETURN_LR();
}

// r0 cells, r1 nx, r2 ny, r3 percent: unless a room is marked or the floor
// rule holds, after the chance draw and the shuffles of the column and row
// orders, the first plain room of at least 5 x 4 in that order gets the
// special area inside its outer ring (a room 4 high keeps its bottom row),
// its bounds, box and centre recorded.
FEN_FUNC(PlaceSpecialArea) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kOrderBytes * 2 + 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[11] = fen::Ld32(r, kSpecialGenStatePool);
    fen::St16(r, r[11] + kLgsSpecialCentreX, 0xFFFF);
    fen::St16(r, r[11] + kLgsSpecialCentreY, 0xFFFF);
    const u32 columns = r[fen::SP], rows = r[fen::SP] + kOrderBytes;
    auto leave = [&] { r[fen::SP] += kOrderBytes * 2 + 4; };
    if (fen::Ld8(r, r[11] + kLgsMarkedRoom) != 0) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CALL(ModeGridModeCheck);
    FEN_CYCLES(3);
    if (r[0] == kFloorRuleMode || r[7] == 0) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = 100;
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(3);
    if (Sg(r[7]) <= Sg(r[0])) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    for (u32 i = 0; i < kOrderEntries; i++) {
        FEN_CYCLES(3);
        fen::St16(r, columns + 2 * i, i);
        fen::St16(r, rows + 2 * i, i);
    }
    for (u32 order : {columns, rows})
        for (r[8] = 0; r[8] < kOrderSwaps; r[8]++) {
            FEN_CYCLES(4);
            r[0] = kOrderEntries;
            FEN_CALL_NTH(StreamRandBelow, 2);
            FEN_CYCLES(2);
            r[9] = r[0];
            r[0] = kOrderEntries;
            FEN_CALL_NTH(StreamRandBelow, 3);
            FEN_CYCLES(8);
            const u32 a = order + 2 * r[9], b = order + 2 * r[0];
            const u32 va = fen::Ld16(r, a);
            fen::St16(r, a, fen::Ld16(r, b));
            fen::St16(r, b, va);
        }
    r[10] = 0; // the chosen cell
    for (r[8] = 0; r[8] < kOrderEntries && r[10] == 0; r[8]++) {
        FEN_CYCLES(4);
        const u32 x = fen::LdS16(r, columns + 2 * r[8]);
        if (Sg(x) >= Sg(r[5])) continue;
        for (r[9] = 0; r[9] < kOrderEntries; r[9]++) {
            FEN_CYCLES(20);
            const u32 y = fen::LdS16(r, rows + 2 * r[9]);
            if (Sg(y) >= Sg(r[6])) continue;
            const u32 c = CellAt(r[4], x, y);
            if (Flag(r, c, kLcEmpty) || Flag(r, c, kLcAbsorbed) || Flag(r, c, kLcMerged) ||
                !Flag(r, c, kLcConnected) || !Flag(r, c, kLcIsRoom) || Flag(r, c, kLcFeaturePlaced) ||
                Flag(r, c, kLcMaze) || Flag(r, c, kLcTerrainFeature))
                continue;
            r[0] = X1(r, c) - X0(r, c);
            FEN_CALL_NTH(IntAbs, 1);
            FEN_CYCLES(3);
            if (Sg(r[0]) < Sg(kSpecialMinW)) continue;
            r[0] = Y1(r, c) - Y0(r, c);
            FEN_CALL_NTH(IntAbs, 2);
            FEN_CYCLES(3);
            if (Sg(r[0]) < Sg(kSpecialMinH)) continue;
            r[10] = c;
            break;
        }
    }
    FEN_CYCLES(20);
    if (r[10] == 0) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    const u32 c = r[10];
    fen::St8(r, r[11] + kLgsSpecialPlaced, 1);
    fen::St8(r, c + kLcSpecialArea, 1);
    fen::St32(r, r[11] + kLgsSpecialX1, X0(r, c) + 1);
    fen::St32(r, r[11] + kLgsSpecialX2, X1(r, c) - 1);
    fen::St32(r, r[11] + kLgsSpecialY1, Y0(r, c) + 1);
    fen::St32(r, r[11] + kLgsSpecialY2, Y1(r, c) - 1);
    if (Sg(fen::Ld32(r, r[11] + kLgsSpecialY2) - fen::Ld32(r, r[11] + kLgsSpecialY1)) < 3)
        fen::St32(r, r[11] + kLgsSpecialY2, Y1(r, c));
    r[9] = fen::Ld32(r, fen::Ld32(r, kSpecialModeStatePool));
    const u32 v = fen::Ld32(r, kSpecialBoxStartPool);
    fen::St32(r, r[9] + kMsSpecialBox + 0x0, v);
    fen::St32(r, r[9] + kMsSpecialBox + 0x4, v);
    fen::St32(r, r[9] + kMsSpecialBox + 0x8, 0 - v);
    fen::St32(r, r[9] + kMsSpecialBox + 0xC, 0 - v);
    for (r[7] = fen::Ld32(r, r[11] + kLgsSpecialX1); Sg(r[7]) < Sg(fen::Ld32(r, r[11] + kLgsSpecialX2)); r[7]++)
        for (r[8] = fen::Ld32(r, r[11] + kLgsSpecialY1); Sg(r[8]) < Sg(fen::Ld32(r, r[11] + kLgsSpecialY2)); r[8]++) {
            FEN_DO(WriteTile(f, r, r[7], r[8]));
            FEN_CYCLES(24);
            OrFlags(r, r[0], kTfSpecialArea);
            fen::St16(r, r[0] + kTrSpawnMarks, fen::Ld16(r, r[0] + kTrSpawnMarks) & ~kSmOccupant);
            fen::St16(r, r[0] + kTrSpawnMarks, fen::Ld16(r, r[0] + kTrSpawnMarks) & ~kSmFeature);
            const u32 box = r[9] + kMsSpecialBox;
            if (Sg(fen::Ld32(r, box + 0x0)) > Sg(r[7])) fen::St32(r, box + 0x0, r[7]);
            if (Sg(fen::Ld32(r, box + 0x4)) > Sg(r[8])) fen::St32(r, box + 0x4, r[8]);
            if (Sg(fen::Ld32(r, box + 0x8)) < Sg(r[7])) fen::St32(r, box + 0x8, r[7]);
            if (Sg(fen::Ld32(r, box + 0xC)) < Sg(r[8])) fen::St32(r, box + 0xC, r[8]);
        }
    for (r[7] = X0(r, c); Sg(r[7]) < Sg(X1(r, c)); r[7]++)
        for (r[8] = Y0(r, c); Sg(r[8]) < Sg(Y1(r, c)); r[8]++) {
            FEN_DO(WriteTile(f, r, r[7], r[8]));
            FEN_CYCLES(5);
            OrMarks(r, r[0], kSmSpecialRoom);
        }
    FEN_CYCLES(10);
    const u32 sx = fen::Ld32(r, r[11] + kLgsSpecialX1) + fen::Ld32(r, r[11] + kLgsSpecialX2);
    const u32 sy = fen::Ld32(r, r[11] + kLgsSpecialY1) + fen::Ld32(r, r[11] + kLgsSpecialY2);
    fen::St16(r, r[11] + kLgsSpecialCentreX, fen::DivPow2(sx, 1));
    fen::St16(r, r[11] + kLgsSpecialCentreY, fen::DivPow2(sy, 1));
    leave();
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 cells, r1 nx, r2 ny, r3 percent: after the chance draw, unless a
// special area exists or the floor's rules forbid it, one qualifying room
// chosen by a shuffled indicator gets the marked-room flag on every tile and
// its room index is published.
FEN_FUNC(MarkRandomRoom) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kIndicatorBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[9] = r[2];
    r[10] = r[3];
    auto done = [&] { r[fen::SP] += kIndicatorBytes; };
    if (r[10] == 0) {
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = 100;
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(4);
    r[11] = fen::Ld32(r, kMarkGenStatePool);
    if (Sg(r[10]) <= Sg(r[0]) || fen::Ld8(r, r[11] + kLgsSpecialPlaced) != 0) {
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CALL(FloorGoalIs10Sub7);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(ModeDataSub760Op);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            done();
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    FEN_CALL(ModeGridModeCheck);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[6] = 0;
    for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[9]); r[8]++) {
            FEN_CYCLES(12);
            if (MarkQualifies(r, CellAt(r[4], r[7], r[8]))) r[6]++;
        }
    FEN_CYCLES(3);
    if (r[6] == 0) {
        done();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_DO(ShuffleIndicator<2>(f, r));
    u32 k = 0;
    for (r[7] = 0; Sg(r[7]) < Sg(r[5]); r[7]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[9]); r[8]++) {
            FEN_CYCLES(12);
            r[10] = CellAt(r[4], r[7], r[8]);
            if (!MarkQualifies(r, r[10])) continue;
            if (fen::Ld8(r, r[fen::SP] + k++) == 0) continue;
            fen::St8(r, r[11] + kLgsMarkedRoom, 1);
            fen::St8(r, r[10] + kLcMarkedRoom, 1);
            r[6] = fen::Ld32(r, fen::Ld32(r, kMarkModeStatePool));
            for (r[7] = X0(r, r[10]); Sg(r[7]) < Sg(X1(r, r[10])); r[7]++)
                for (r[8] = Y0(r, r[10]); Sg(r[8]) < Sg(Y1(r, r[10])); r[8]++) {
                    FEN_DO(WriteTile(f, r, r[7], r[8]));
                    FEN_CYCLES(4);
                    OrFlags(r, r[0], kTfMarkedRoom);
                    FEN_DO(ReadTile(f, r, r[7], r[8]));
                    FEN_CYCLES(4);
                    fen::St8(r, r[6] + kMsAreaIndex, Room(r, r[0]));
                }
            done();
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    done();
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
