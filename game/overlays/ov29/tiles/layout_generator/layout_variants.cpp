// The layout variants, each owning a cell grid and its two boundary arrays
// in its own frame: the standard layout (thirteen steps over nx x ny cells),
// the single hall and the two rooms that carve their rooms themselves, the
// fixed grids (row of five, cross, central hall with its merged middle
// column, ring), and the two framed grids whose junctions and rooms are
// placed here.
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
constexpr u32 kStandardGenStatePool = 0x0233B18C;
// The frame: the callees' stack words, Xb, Yb (15 entries each), the cells.
constexpr u32 kOutBytes = 16, kBoundEntries = 15;
constexpr u32 kXbOffset = kOutBytes, kYbOffset = kXbOffset + 4 * kBoundEntries,
              kCellsOffset = kYbOffset + 4 * kBoundEntries;
constexpr u32 kFrameBytes = (kCellsOffset + kLayoutCellGridBytes + 7) & ~7u;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
constexpr u32 kAlwaysPercent = 999;
constexpr u32 kHallX0 = 2, kHallY0 = 2, kHallX1 = 54, kHallY1 = 30;
constexpr u32 kTwoRoomMinW = 10, kTwoRoomMinH = 16;
constexpr u32 kFramedRoomMinW = 5, kFramedRoomMinH = 4;

// r7 cells, r8 Xb, r9 Yb: the frame's arrays.
void Frame(u32* r) {
    r[fen::SP] -= kFrameBytes;
    r[8] = r[fen::SP] + kXbOffset;
    r[9] = r[fen::SP] + kYbOffset;
    r[7] = r[fen::SP] + kCellsOffset;
}
void Bounds(u32* r, u32 array, std::initializer_list<u32> values) {
    u32 k = 0;
    for (u32 v : values) fen::St32(r, array + 4 * k++, v);
}
// Sets a byte flag (a link, the empty flag) of cell (i, j).
void SetLink(u32* r, u32 cells, u32 i, u32 j, u32 field) { fen::St8(r, CellAt(cells, i, j) + field, 1); }

// The common steps, cells r7, Xb r8, Yb r9, FloorParams r6, nx r4, ny r5.
fen::Flow Reset(fen::Frame& f, u32* r) {
    r[0] = r[7], r[1] = r[4], r[2] = r[5];
    FEN_CALL(ResetLayoutCells);
    return fen::Flow::Next;
}
fen::Flow ChooseRooms(fen::Frame& f, u32* r) {
    r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = fen::LdS8(r, r[6] + kFpRoomCount);
    FEN_CALL(ChooseRoomCells);
    return fen::Flow::Next;
}
fen::Flow PlaceRooms(fen::Frame& f, u32* r) {
    fen::OutArg(r, 0, r[9]);
    fen::OutArg(r, 1, fen::Ld8(r, r[6] + kFpRoomFlags));
    r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = r[8];
    FEN_CALL(PlaceRoomsAndJunctions);
    return fen::Flow::Next;
}
fen::Flow Links(fen::Frame& f, u32* r, u32 column, u32 row) {
    fen::OutArg(r, 0, row);
    fen::OutArg(r, 1, r[6]);
    r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = column;
    FEN_CALL(LinkLayoutCells);
    return fen::Flow::Next;
}
fen::Flow Corridors(fen::Frame& f, u32* r, u32 noMerge) {
    fen::OutArg(r, 0, r[9]);
    fen::OutArg(r, 1, noMerge);
    r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = r[8];
    FEN_CALL(CarveCellCorridors);
    return fen::Flow::Next;
}
fen::Flow Stranded(fen::Frame& f, u32* r) {
    fen::OutArg(r, 0, r[9]);
    r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = r[8];
    FEN_CALL(ConnectStrandedRooms);
    return fen::Flow::Next;
}
fen::Flow Maze(fen::Frame& f, u32* r) {
    r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = fen::Ld8(r, r[6] + kFpMazeChance);
    FEN_CALL(TryMakeMazeRoom);
    return fen::Flow::Next;
}
fen::Flow Special(fen::Frame& f, u32* r, u32 genState) {
    r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = fen::LdS16(r, genState + kLgsSpecialChance);
    FEN_CALL(PlaceSpecialArea);
    return fen::Flow::Next;
}
fen::Flow Marked(fen::Frame& f, u32* r, u32 percent) {
    r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = percent;
    FEN_CALL(MarkRandomRoom);
    return fen::Flow::Next;
}
fen::Flow Extras(fen::Frame& f, u32* r) {
    r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = fen::Ld8(r, r[6] + kFpExtraCorridors);
    FEN_CALL(DigExtraCorridors);
    r[0] = r[7], r[1] = r[4], r[2] = r[5];
    FEN_CALL(TrimRoomCorners);
    return fen::Flow::Next;
}
fen::Flow Features(fen::Frame& f, u32* r) {
    r[0] = r[7], r[1] = r[4], r[2] = r[5];
    FEN_CALL(AddRoomTerrainFeatures);
    return fen::Flow::Next;
}
// The finishing steps of the fixed grids after their corridors.
fen::Flow Finish(fen::Frame& f, u32* r) {
    FEN_DO(Stranded(f, r));
    const u32 gs = GenState(r);
    FEN_DO(Special(f, r, gs));
    FEN_DO(Marked(f, r, fen::LdS16(r, gs + kLgsMarkChance)));
    return Extras(f, r);
}

// Floor tiles over x0..x1-1, y0..y1-1 (x outer) with the room index.
fen::Flow Carve(fen::Frame& f, u32* r, u32 x0, u32 y0, u32 x1, u32 y1, u32 room) {
    for (u32 x = x0; Sg(x) < Sg(x1); x++)
        for (u32 y = y0; Sg(y) < Sg(y1); y++) {
            FEN_CYCLES(10);
            FEN_DO(WriteTile(f, r, x, y));
            SetKind(r, r[0], kTkFloor);
            FEN_DO(WriteTile(f, r, x, y));
            fen::St8(r, r[0] + kTrRoom, room);
        }
    return fen::Flow::Next;
}

// A cell of the framed grids: a junction tile (room 255) or a room two tiles
// inside the cell, neither odd-sized nor clamped; r10 counts the rooms.
fen::Flow PlaceFramedCell(fen::Frame& f, u32* r, u32 i, u32 j) {
    const u32 cell = CellAt(r[7], i, j);
    const u32 xi = fen::Ld32(r, r[8] + 4 * i), xn = fen::Ld32(r, r[8] + 4 * i + 4);
    const u32 yj = fen::Ld32(r, r[9] + 4 * j), yn = fen::Ld32(r, r[9] + 4 * j + 4);
    u32 x0, y0, x1, y1;
    if (!Flag(r, cell, kLcIsRoom)) {
        r[0] = xi + 1;
        r[1] = xn - 2;
        FEN_CALL_NTH(StreamRandRange, 1);
        x0 = r[0];
        r[0] = yj + 1;
        r[1] = yn - 2;
        FEN_CALL_NTH(StreamRandRange, 2);
        FEN_CYCLES(10);
        y0 = r[0];
        fen::St16(r, cell + kLcX0, x0);
        fen::St16(r, cell + kLcX1, x0 + 1);
        fen::St16(r, cell + kLcY0, y0);
        fen::St16(r, cell + kLcY1, y0 + 1);
        FEN_DO(WriteTile(f, r, x0, y0));
        SetKind(r, r[0], kTkFloor);
        FEN_DO(WriteTile(f, r, x0, y0));
        fen::St8(r, r[0] + kTrRoom, kTrNoRoom);
        return fen::Flow::Next;
    }
    const u32 cw = xn - xi, ch = yn - yj;
    r[0] = kFramedRoomMinW;
    r[1] = cw - 3;
    FEN_CALL_NTH(StreamRandRange, 3);
    const u32 rw = r[0];
    r[0] = kFramedRoomMinH;
    r[1] = ch - 3;
    FEN_CALL_NTH(StreamRandRange, 4);
    const u32 rh = r[0];
    r[0] = cw - 3 - rw;
    FEN_CALL_NTH(StreamRandBelow, 1);
    x0 = xi + 2 + r[0];
    r[0] = ch - 3 - rh;
    FEN_CALL_NTH(StreamRandBelow, 2);
    FEN_CYCLES(12);
    y0 = yj + 2 + r[0];
    x1 = x0 + rw;
    y1 = y0 + rh;
    fen::St16(r, cell + kLcX0, x0);
    fen::St16(r, cell + kLcX1, x1);
    fen::St16(r, cell + kLcY0, y0);
    fen::St16(r, cell + kLcY1, y1);
    FEN_DO(Carve(f, r, x0, y0, x1, y1, r[10] & 0xFF));
    r[10]++;
    return fen::Flow::Next;
}
} // namespace

// r0 nx, r1 ny, r2 FloorParams: the standard floor, rooms in nx x ny cells
// joined by corridors, with the optional extras; the walk's start cell drawn
// between the room placement and the links.
FEN_FUNC(GenerateStandardLayout) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    Frame(r);
    r[0] = r[8], r[1] = r[9], r[2] = r[4], r[3] = r[5];
    FEN_CALL(ComputeCellBoundaries);
    FEN_DO(Reset(f, r));
    FEN_DO(ChooseRooms(f, r));
    FEN_DO(PlaceRooms(f, r));
    r[0] = r[4];
    FEN_CALL_NTH(StreamRandBelow, 1);
    r[10] = r[0];
    r[0] = r[5];
    FEN_CALL_NTH(StreamRandBelow, 2);
    FEN_CYCLES(4);
    FEN_DO(Links(f, r, r[10], r[0]));
    FEN_DO(Corridors(f, r, 0));
    FEN_DO(Stranded(f, r));
    FEN_DO(Maze(f, r));
    r[11] = fen::Ld32(r, kStandardGenStatePool);
    FEN_DO(Special(f, r, r[11]));
    FEN_DO(Marked(f, r, fen::LdS16(r, r[11] + kLgsMarkChance)));
    FEN_DO(Extras(f, r));
    FEN_DO(Features(f, r));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// Layout kind 2 and the fallback floor: one room over x 2..53, y 2..29, room
// index 0, marked.
FEN_FUNC(BuildSingleHallLayout) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    Frame(r);
    r[4] = 1;
    r[5] = 1;
    FEN_DO(Reset(f, r));
    FEN_CYCLES(10);
    const u32 cell = r[7];
    fen::St16(r, cell + kLcX0, kHallX0);
    fen::St16(r, cell + kLcY0, kHallY0);
    fen::St16(r, cell + kLcX1, kHallX1);
    fen::St16(r, cell + kLcY1, kHallY1);
    fen::St8(r, cell + kLcIsRoom, 1);
    fen::St8(r, cell + kLcConnected, 1);
    fen::St8(r, cell + kLcEmpty, 0);
    for (r[10] = kHallX0; Sg(r[10]) < Sg(X1(r, cell)); r[10]++)
        for (r[11] = Y0(r, cell); Sg(r[11]) < Sg(Y1(r, cell)); r[11]++) {
            FEN_CYCLES(10);
            FEN_DO(WriteTile(f, r, r[10], r[11]));
            SetKind(r, r[0], kTkFloor);
            FEN_DO(WriteTile(f, r, r[10], r[11]));
            fen::St8(r, r[0] + kTrRoom, 0);
        }
    FEN_DO(Marked(f, r, kAlwaysPercent));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// Layout kind 5: two rooms of random size side by side, joined by corridors,
// one of them marked.
FEN_FUNC(BuildTwoRoomLayout) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    Frame(r);
    r[4] = 2;
    r[5] = 1;
    Bounds(r, r[8], {2, 28, 54});
    Bounds(r, r[9], {2, 30});
    FEN_DO(Reset(f, r));
    for (r[10] = 0; r[10] < 2; r[10]++) {
        FEN_CYCLES(10);
        const u32 xi = fen::Ld32(r, r[8] + 4 * r[10]), y0b = fen::Ld32(r, r[9]);
        const u32 w = fen::Ld32(r, r[8] + 4 * r[10] + 4) - xi - 3, h = fen::Ld32(r, r[9] + 4) - y0b - 3;
        r[0] = kTwoRoomMinW;
        r[1] = w;
        FEN_CALL_NTH(StreamRandRange, 1);
        const u32 rw = r[0];
        r[0] = kTwoRoomMinH;
        r[1] = h;
        FEN_CALL_NTH(StreamRandRange, 2);
        const u32 rh = r[0];
        r[0] = w - rw;
        FEN_CALL_NTH(StreamRandBelow, 1);
        const u32 x0 = xi + 1 + r[0];
        r[0] = h - rh;
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(12);
        const u32 y0 = y0b + 1 + r[0];
        const u32 cell = CellAt(r[7], r[10], 0);
        fen::St8(r, cell + kLcIsRoom, 1);
        fen::St16(r, cell + kLcX0, x0);
        fen::St16(r, cell + kLcX1, x0 + rw);
        fen::St16(r, cell + kLcY0, y0);
        fen::St16(r, cell + kLcY1, y0 + rh);
        FEN_DO(Carve(f, r, x0, y0, x0 + rw, y0 + rh, r[10] & 0xFF));
    }
    SetLink(r, r[7], 0, 0, kLcLinkRight);
    SetLink(r, r[7], 1, 0, kLcLinkLeft);
    FEN_DO(Corridors(f, r, 0));
    FEN_DO(Marked(f, r, kAlwaysPercent));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// Layout kind 6: five cells in one row over y 4..14, linked by the walk.
FEN_FUNC(BuildRowOfFiveLayout) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[6] = r[0];
    Frame(r);
    r[4] = 5;
    r[5] = 1;
    Bounds(r, r[8], {0, 11, 22, 33, 44, 56});
    Bounds(r, r[9], {4, 15});
    FEN_DO(Reset(f, r));
    FEN_DO(ChooseRooms(f, r));
    FEN_DO(PlaceRooms(f, r));
    r[0] = 5;
    FEN_CALL_NTH(StreamRandBelow, 1);
    r[10] = r[0];
    r[0] = 1;
    FEN_CALL_NTH(StreamRandBelow, 2);
    FEN_CYCLES(4);
    FEN_DO(Links(f, r, r[10], r[0]));
    FEN_DO(Corridors(f, r, 1));
    FEN_DO(Finish(f, r));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// Layout kind 7: a 3 x 3 grid without its corners, the centre linked to its
// four neighbours.
FEN_FUNC(BuildCrossLayout) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[6] = r[0];
    Frame(r);
    r[4] = 3;
    r[5] = 3;
    Bounds(r, r[8], {11, 22, 33, 44});
    Bounds(r, r[9], {2, 11, 20, 30});
    FEN_DO(Reset(f, r));
    for (u32 i = 0; i < 3; i++)
        for (u32 j = 0; j < 3; j++) fen::St8(r, CellAt(r[7], i, j) + kLcIsRoom, 1);
    for (u32 corner = 0; corner < 4; corner++) SetLink(r, r[7], corner & 1 ? 2 : 0, corner & 2 ? 2 : 0, kLcEmpty);
    FEN_DO(PlaceRooms(f, r));
    FEN_CYCLES(10);
    SetLink(r, r[7], 0, 1, kLcLinkRight);
    SetLink(r, r[7], 1, 1, kLcLinkLeft);
    SetLink(r, r[7], 1, 1, kLcLinkRight);
    SetLink(r, r[7], 2, 1, kLcLinkLeft);
    SetLink(r, r[7], 1, 0, kLcLinkDown);
    SetLink(r, r[7], 1, 1, kLcLinkUp);
    SetLink(r, r[7], 1, 1, kLcLinkDown);
    SetLink(r, r[7], 1, 2, kLcLinkUp);
    FEN_DO(Corridors(f, r, 1));
    FEN_DO(Finish(f, r));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// Layout kind 9: three rows of three rooms linked across, the middle column
// merged into one hall.
FEN_FUNC(BuildCentralHallLayout) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[6] = r[0];
    Frame(r);
    r[4] = 3;
    r[5] = 3;
    Bounds(r, r[8], {5, 15, 35, 50});
    Bounds(r, r[9], {2, 11, 20, 30});
    FEN_DO(Reset(f, r));
    for (u32 i = 0; i < 3; i++)
        for (u32 j = 0; j < 3; j++) fen::St8(r, CellAt(r[7], i, j) + kLcIsRoom, 1);
    FEN_DO(PlaceRooms(f, r));
    FEN_CYCLES(10);
    for (u32 j = 0; j < 3; j++) {
        SetLink(r, r[7], 0, j, kLcLinkRight);
        SetLink(r, r[7], 1, j, kLcLinkLeft);
        SetLink(r, r[7], 1, j, kLcLinkRight);
        SetLink(r, r[7], 2, j, kLcLinkLeft);
    }
    FEN_DO(Corridors(f, r, 1));
    for (u32 dj = 1; dj <= 2; dj++) {
        r[0] = 1, r[1] = 0, r[2] = dj, r[3] = r[7];
        if (dj == 1)
            FEN_CALL_NTH(MergeCellRooms, 1);
        else
            FEN_CALL_NTH(MergeCellRooms, 2);
    }
    FEN_DO(Finish(f, r));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// r0 column i, r1 row j, r2 row offset dj, r3 cells: the room of cell
// (i, j + dj) and the space between joined to that of (i, j) under its room
// index.
FEN_FUNC(MergeCellRooms) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = CellAt(r[3], r[0], r[1]);
    r[5] = CellAt(r[3], r[0], r[1] + r[2]);
    r[6] = Sg(X0(r, r[4])) < Sg(X0(r, r[5])) ? X0(r, r[4]) : X0(r, r[5]);
    r[7] = Sg(X1(r, r[4])) > Sg(X1(r, r[5])) ? X1(r, r[4]) : X1(r, r[5]);
    r[8] = Y0(r, r[4]);
    r[9] = Y1(r, r[5]);
    FEN_DO(ReadTile(f, r, X0(r, r[4]), Y0(r, r[4])));
    FEN_CYCLES(3);
    r[11] = Room(r, r[0]);
    for (r[10] = r[6]; Sg(r[10]) < Sg(r[7]); r[10]++)
        for (u32 y = r[8]; Sg(y) < Sg(r[9]); y++) {
            FEN_CYCLES(8);
            FEN_DO(WriteTile(f, r, r[10], y));
            SetKind(r, r[0], kTkFloor);
            fen::St8(r, r[0] + kTrRoom, r[11]);
        }
    FEN_CYCLES(10);
    fen::St16(r, r[4] + kLcX0, r[6]);
    fen::St16(r, r[4] + kLcX1, r[7]);
    fen::St16(r, r[4] + kLcY0, r[8]);
    fen::St16(r, r[4] + kLcY1, r[9]);
    fen::St8(r, r[5] + kLcMerged, 1);
    fen::St8(r, r[4] + kLcMerged, 1);
    fen::St8(r, r[5] + kLcConnected, 0);
    fen::St8(r, r[5] + kLcAbsorbed, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 nx, r1 ny, r2 FloorParams, layout kind 10: rooms on the outer ring of
// the cells around empty inner cells, linked along the ring, with every
// extra of the standard layout.
FEN_FUNC(BuildRingLayout) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    Frame(r);
    r[0] = r[8], r[1] = r[9], r[2] = r[4], r[3] = r[5];
    FEN_CALL(ComputeCellBoundaries);
    FEN_DO(Reset(f, r));
    for (u32 i = 0; Sg(i) < Sg(r[4]); i++)
        for (u32 j = 0; Sg(j) < Sg(r[5]); j++) {
            FEN_CYCLES(4);
            fen::St8(r, CellAt(r[7], i, j) + kLcIsRoom, 1);
        }
    for (u32 i = 1; Sg(i) <= Sg(r[4] - 2); i++)
        for (u32 j = 1; Sg(j) <= Sg(r[5] - 2); j++) {
            FEN_CYCLES(4);
            fen::St8(r, CellAt(r[7], i, j) + kLcEmpty, 1);
        }
    FEN_DO(PlaceRooms(f, r));
    for (u32 i = 0; Sg(i) <= Sg(r[4] - 2); i++) {
        FEN_CYCLES(8);
        if (i != 0) {
            SetLink(r, r[7], i, 0, kLcLinkRight);
            SetLink(r, r[7], i, r[5] - 1, kLcLinkRight);
        }
        if (Sg(i) < Sg(r[4] - 2)) {
            SetLink(r, r[7], i + 1, 0, kLcLinkLeft);
            SetLink(r, r[7], i + 1, r[5] - 1, kLcLinkLeft);
        }
    }
    for (u32 j = 0; Sg(j) <= Sg(r[5] - 2); j++) {
        FEN_CYCLES(8);
        if (j != 0) {
            SetLink(r, r[7], 0, j, kLcLinkUp);
            SetLink(r, r[7], r[4] - 1, j, kLcLinkUp);
        }
        if (Sg(j) < Sg(r[5] - 2)) {
            SetLink(r, r[7], 0, j, kLcLinkDown);
            SetLink(r, r[7], r[4] - 1, j, kLcLinkDown);
        }
    }
    FEN_DO(Corridors(f, r, 0));
    FEN_DO(Stranded(f, r));
    FEN_DO(Maze(f, r));
    const u32 gs = GenState(r);
    FEN_DO(Special(f, r, gs));
    FEN_DO(Marked(f, r, fen::LdS16(r, gs + kLgsMarkChance)));
    FEN_DO(Extras(f, r));
    FEN_DO(Features(f, r));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// r0 FloorParams, layout kind 3: a closed loop of junctions on the outer
// ring of 6 x 4 cells around eight rooms linked by the walk.
FEN_FUNC(BuildJunctionFrameLayout) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[6] = r[0];
    Frame(r);
    r[4] = 6;
    r[5] = 4;
    Bounds(r, r[8], {0, 5, 16, 28, 39, 51, 56});
    Bounds(r, r[9], {2, 7, 16, 25, 30});
    FEN_DO(Reset(f, r));
    FEN_CYCLES(20);
    for (u32 i = 0; i <= 5; i++) {
        fen::St8(r, CellAt(r[7], i, 0) + kLcIsRoom, 0);
        fen::St8(r, CellAt(r[7], i, 3) + kLcIsRoom, 0);
    }
    for (u32 j = 0; j <= 3; j++) {
        fen::St8(r, CellAt(r[7], 0, j) + kLcIsRoom, 0);
        fen::St8(r, CellAt(r[7], 5, j) + kLcIsRoom, 0);
    }
    for (u32 i = 1; i <= 4; i++)
        for (u32 j = 1; j <= 2; j++) fen::St8(r, CellAt(r[7], i, j) + kLcIsRoom, 1);
    r[10] = 0;
    for (u32 j = 0; j < 4; j++)
        for (u32 i = 0; i < 6; i++) {
            FEN_CYCLES(4);
            FEN_DO(PlaceFramedCell(f, r, i, j));
        }
    FEN_CYCLES(30);
    for (u32 k = 0; k <= 4; k++) {
        SetLink(r, r[7], k, 0, kLcLinkRight);
        SetLink(r, r[7], k + 1, 0, kLcLinkLeft);
    }
    for (u32 k = 0; k <= 2; k++) {
        SetLink(r, r[7], 0, k, kLcLinkDown);
        SetLink(r, r[7], 0, k + 1, kLcLinkUp);
    }
    for (u32 k = 0; k <= 4; k++) {
        SetLink(r, r[7], k, 3, kLcLinkRight);
        SetLink(r, r[7], k + 1, 3, kLcLinkLeft);
    }
    SetLink(r, r[7], 5, 0, kLcLinkDown);
    SetLink(r, r[7], 5, 1, kLcLinkUp);
    SetLink(r, r[7], 5, 1, kLcLinkDown);
    SetLink(r, r[7], 5, 2, kLcLinkUp);
    SetLink(r, r[7], 5, 2, kLcLinkDown);
    SetLink(r, r[7], 5, 3, kLcLinkUp);
    r[0] = 6;
    FEN_CALL_NTH(StreamRandBelow, 1);
    r[10] = r[0];
    r[0] = 4;
    FEN_CALL_NTH(StreamRandBelow, 2);
    FEN_CYCLES(4);
    FEN_DO(Links(f, r, r[10], r[0]));
    FEN_DO(Corridors(f, r, 0));
    FEN_DO(Finish(f, r));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

// r0 FloorParams, layout kind 4: ten rooms on the outer ring of 5 x 4 cells
// (the corners empty) around six junctions, each room linked to the junction
// beside it and the junctions to each other.
FEN_FUNC(BuildRoomFrameLayout) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[6] = r[0];
    Frame(r);
    r[4] = 5;
    r[5] = 4;
    Bounds(r, r[8], {0, 11, 22, 33, 44, 56});
    Bounds(r, r[9], {1, 9, 16, 23, 31});
    FEN_DO(Reset(f, r));
    FEN_CYCLES(20);
    for (u32 i = 0; i <= 4; i++) {
        fen::St8(r, CellAt(r[7], i, 0) + kLcIsRoom, 1);
        fen::St8(r, CellAt(r[7], i, 3) + kLcIsRoom, 1);
    }
    for (u32 j = 0; j <= 3; j++) {
        fen::St8(r, CellAt(r[7], 0, j) + kLcIsRoom, 1);
        fen::St8(r, CellAt(r[7], 4, j) + kLcIsRoom, 1);
    }
    for (u32 i = 1; i <= 3; i++)
        for (u32 j = 1; j <= 2; j++) fen::St8(r, CellAt(r[7], i, j) + kLcIsRoom, 0);
    for (u32 corner = 0; corner < 4; corner++) SetLink(r, r[7], corner & 1 ? 4 : 0, corner & 2 ? 3 : 0, kLcEmpty);
    r[10] = 0;
    for (u32 j = 0; j < 4; j++)
        for (u32 i = 0; i < 5; i++) {
            FEN_CYCLES(4);
            if (!Flag(r, CellAt(r[7], i, j), kLcEmpty)) FEN_DO(PlaceFramedCell(f, r, i, j));
        }
    FEN_CYCLES(30);
    for (u32 i = 1; i <= 3; i++)
        for (u32 j = 0; j <= 2; j++) {
            SetLink(r, r[7], i, j, kLcLinkDown);
            SetLink(r, r[7], i, j + 1, kLcLinkUp);
        }
    for (u32 j = 1; j <= 2; j++)
        for (u32 i = 0; i <= 3; i++) {
            SetLink(r, r[7], i, j, kLcLinkRight);
            SetLink(r, r[7], i + 1, j, kLcLinkLeft);
        }
    FEN_DO(Corridors(f, r, 1));
    FEN_DO(Finish(f, r));
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}
