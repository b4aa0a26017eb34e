// Fixed layouts: the test that tells whole-floor fixed kinds from fixed-room
// kinds, and the room placement of a fixed-room floor (one room of the
// record's size, the others random).
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
constexpr u32 kLastWholeFloorKind = 164;
constexpr u32 kRoomMin = 5, kNarrowMinW = 10, kNarrowMaxW = 14, kOneRowMinH = 16, kOneRowMaxH = 24;

fen::Flow Floor(fen::Frame& f, u32* r, u32 x, u32 y, u32 room) {
    FEN_DO(WriteTile(f, r, x, y));
    SetKind(r, r[0], kTkFloor);
    FEN_DO(WriteTile(f, r, x, y));
    fen::St8(r, r[0] + kTrRoom, room);
    return fen::Flow::Next;
}
} // namespace

// r0 grid kind: 0 for the whole-floor fixed layouts (1 to 164), else 1.
FEN_FUNC(IsFixedRoomGridKind) {
    FEN_CYCLES(4);
    r[0] = Sg(r[0]) > 0 && Sg(r[0]) <= Sg(kLastWholeFloorKind) ? 0 : 1;
    FEN_RETURN_LR();
}

// r0 cells, r1 nx, r2 ny, r3 Xb; stack: Yb, the fixed cell's index (row by
// row), its width, its height. Every cell gets a room or a junction; the
// fixed cell's room has the given size at the cell's corner without draws,
// the others random sizes (wider bounds on narrow and one-row grids) and the
// terrain-feature choice.
FEN_FUNC(PlaceRoomsWithFixedRoom) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    const u32 yb = fen::InArg(r, f, 0), target = fen::InArg(r, f, 1), w0 = fen::InArg(r, f, 2),
              h0 = fen::InArg(r, f, 3);
    r[10] = 0; // index
    r[11] = 0; // rooms
    for (r[9] = 0; Sg(r[9]) < Sg(r[6]); r[9]++)
        for (r[8] = 0; Sg(r[8]) < Sg(r[5]); r[8]++, r[10]++) {
            FEN_CYCLES(16);
            const u32 cell = CellAt(r[4], r[8], r[9]);
            const u32 xi = fen::Ld32(r, r[7] + 4 * r[8]), yj = fen::Ld32(r, yb + 4 * r[9]);
            const u32 bx = xi + 2, by = yj + 2;
            u32 maxW = fen::Ld32(r, r[7] + 4 * r[8] + 4) - xi - 4, maxH = fen::Ld32(r, yb + 4 * r[9] + 4) - yj - 4;
            u32 minW = kRoomMin, minH = kRoomMin;
            if (Sg(r[5]) <= 2) maxW = kNarrowMaxW, minW = kNarrowMinW;
            if (r[6] == 1) minH = kOneRowMinH, maxH = kOneRowMaxH;
            if (!Flag(r, cell, kLcIsRoom)) {
                r[0] = bx + (r[8] == 0 ? 1 : 2);
                r[1] = bx + maxW - (r[8] == r[5] - 1 ? 2 : 4);
                FEN_CALL_NTH(StreamRandRange, 1);
                const u32 jx = r[0];
                r[0] = by + (r[9] == 0 ? 1 : 2);
                r[1] = by + maxH - (r[9] == r[6] - 1 ? 2 : 4);
                FEN_CALL_NTH(StreamRandRange, 2);
                FEN_CYCLES(8);
                const u32 jy = r[0];
                fen::St16(r, cell + kLcX0, jx);
                fen::St16(r, cell + kLcX1, jx + 1);
                fen::St16(r, cell + kLcY0, jy);
                fen::St16(r, cell + kLcY1, jy + 1);
                FEN_DO(Floor(f, r, jx, jy, kTrNoRoom));
                continue;
            }
            u32 x0 = bx, y0 = by, w = w0, h = h0;
            if (r[10] != target) {
                r[0] = minW;
                r[1] = maxW;
                FEN_CALL_NTH(StreamRandRange, 3);
                w = r[0];
                r[0] = minH;
                r[1] = maxH;
                FEN_CALL_NTH(StreamRandRange, 4);
                FEN_CYCLES(16);
                h = r[0];
                if (Sg(w | 1) < Sg(maxW)) w |= 1;
                if (Sg(h | 1) < Sg(maxH)) h |= 1;
                if (Sg(w) > Sg(fen::DivPow2(h * 3, 1))) w = fen::DivPow2(h * 3, 1);
                if (Sg(h) > Sg(fen::DivPow2(w * 3, 1))) h = fen::DivPow2(w * 3, 1);
                r[0] = maxW - w;
                FEN_CALL_NTH(StreamRandBelow, 1);
                x0 = bx + r[0];
                r[0] = maxH - h;
                FEN_CALL_NTH(StreamRandBelow, 2);
                y0 = by + r[0];
            }
            FEN_CYCLES(10);
            fen::St16(r, cell + kLcX0, x0);
            fen::St16(r, cell + kLcX1, x0 + w);
            fen::St16(r, cell + kLcY0, y0);
            fen::St16(r, cell + kLcY1, y0 + h);
            for (u32 x = x0; Sg(x) < Sg(x0 + w); x++)
                for (u32 y = y0; Sg(y) < Sg(y0 + h); y++) {
                    FEN_CYCLES(10);
                    FEN_DO(Floor(f, r, x, y, r[11] & 0xFF));
                }
            if (r[10] != target) fen::St8(r, cell + kLcTerrainFeature, 1);
            r[11]++;
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
