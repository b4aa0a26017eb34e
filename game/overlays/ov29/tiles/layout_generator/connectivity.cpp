// Two whole-grid passes over a candidate layout: the flood fill from KeyPos1
// that every open tile must be reached by (or that marks the ones it is not),
// and the lists of each area's border tiles.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kFillModeStatePool = 0x02342174, kFillPassCountPool = 0x02342178;
constexpr u32 kBorderModeStatePool = 0x0233FBE4;
constexpr u32 kPassCountWord = 0x24;
// The reachability map: one byte per tile, x * 32 + y, on the stack.
constexpr u32 kMapBytes = 56 * 32;
constexpr u32 kBlocked = 0x01, kClass2 = 0x02, kStart = 0x10, kQueued = 0x40, kVisited = 0x80;
constexpr u32 kNotQueueable = kBlocked | kClass2 | kVisited;

u32 Cell(u32* r, u32 x, u32 y) { return r[fen::SP] + x * kGridRows + y; }

void Queue(u32* r, u32 cell) {
    const u32 b = fen::Ld8(r, cell);
    if ((b & kNotQueueable) == 0) fen::St8(r, cell, b | kQueued);
}

// A diagonal neighbour, queued only when neither tile between it and (x, y) is blocked.
void QueueDiagonal(u32* r, u32 x, u32 y, u32 nx, u32 ny) {
    if ((fen::Ld8(r, Cell(r, nx, y)) & kBlocked) != 0 || (fen::Ld8(r, Cell(r, x, ny)) & kBlocked) != 0) return;
    Queue(r, Cell(r, nx, ny));
}
} // namespace

// r0 x, r1 y of the start (KeyPos1 or nothing is filled), r2 marking mode:
// 1 when every open tile is reached from the start in eight directions
// without cutting corners, tiles with flag bit 8 excepted; in marking mode
// the open tiles not reached get flag bit 15 instead and the answer is 1.
FEN_FUNC(CheckGridConnected) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kMapBytes;
    r[9] = r[0];
    r[10] = r[1];
    r[6] = r[2];
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL_NTH(GridCellLookup, 1);
            FEN_CYCLES(12);
            const u32 cell = Cell(r, r[4], r[5]);
            fen::St8(r, cell, 0);
            if (r[6] != 0) fen::St16(r, r[0] + kTrFlags, fen::Ld16(r, r[0] + kTrFlags) & ~kTerrainUnreachable);
            const u32 flags = fen::Ld16(r, r[0] + kTrFlags);
            if ((flags & kTerrainPassable) != 0) continue;
            if ((flags & kTerrainClassMask) != kTerrainOpen) fen::St8(r, cell, fen::Ld8(r, cell) | kBlocked);
            if ((flags & kTerrainClassMask) == 2) fen::St8(r, cell, fen::Ld8(r, cell) | kClass2);
        }
    FEN_CYCLES(10);
    const u32 start = r[fen::SP] + r[9] * kGridRows + r[10];
    fen::St8(r, start, fen::Ld8(r, start) | kStart | kQueued);
    const u32 ms = fen::Ld32(r, fen::Ld32(r, kFillModeStatePool));
    if (r[9] != fen::LdS16(r, ms + kMsKeyPos1) || r[10] != fen::LdS16(r, ms + kMsKeyPos1 + 2)) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += kMapBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    fen::St32(r, fen::Ld32(r, kFillPassCountPool) + kPassCountWord, 0);
    r[7] = 0; // passes
    do {
        FEN_CYCLES(4);
        r[7]++;
        r[8] = 0; // cells visited in this pass
        for (r[4] = 0; r[4] < kGridColumns; r[4]++)
            for (r[5] = 0; r[5] < kGridRows; r[5]++) {
                FEN_CYCLES(6);
                const u32 x = r[4], y = r[5], cell = Cell(r, x, y);
                const u32 b = fen::Ld8(r, cell);
                if ((b & kQueued) == 0 || (b & kVisited) != 0) continue;
                FEN_CYCLES(60);
                fen::St8(r, cell, (b & 0x3F) | kVisited);
                r[8]++;
                if (x > 0) Queue(r, Cell(r, x - 1, y));
                if (y > 0) Queue(r, Cell(r, x, y - 1));
                if (x < kGridColumns - 1) Queue(r, Cell(r, x + 1, y));
                if (y < kGridRows - 1) Queue(r, Cell(r, x, y + 1));
                if (x > 0 && y > 0) QueueDiagonal(r, x, y, x - 1, y - 1);
                if (x < kGridColumns - 1 && y > 0) QueueDiagonal(r, x, y, x + 1, y - 1);
                if (x > 0 && y < kGridRows - 1) QueueDiagonal(r, x, y, x - 1, y + 1);
                if (x < kGridColumns - 1 && y < kGridRows - 1) QueueDiagonal(r, x, y, x + 1, y + 1);
            }
    } while (r[8] != 0);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kFillPassCountPool) + kPassCountWord, r[7]);
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL_NTH(GridCellLookup, 2);
            FEN_CYCLES(6);
            if ((fen::Ld8(r, Cell(r, r[4], r[5])) & (kBlocked | kVisited)) != 0) continue;
            const u32 flags = fen::Ld16(r, r[0] + kTrFlags);
            if (r[6] != 0) {
                fen::St16(r, r[0] + kTrFlags, flags | kTerrainUnreachable);
            } else if ((flags & kTerrainExempt) == 0) {
                FEN_CYCLES(2);
                r[0] = 0;
                r[fen::SP] += kMapBytes;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
        }
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += kMapBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Each area's tiles with flag bit 3, in scan order (x outer), up to 32 an
// area; areas 32 and above are not listed.
FEN_FUNC(BuildAreaBorderLists) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[6] = fen::Ld32(r, fen::Ld32(r, kBorderModeStatePool));
    for (r[7] = 0; r[7] < kArRecords; r[7]++) {
        FEN_CYCLES(3);
        fen::St16(r, r[6] + kMsAreaBorderCounts + 2 * r[7], 0);
    }
    for (r[4] = 0; r[4] < kGridColumns; r[4]++)
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(6);
            if ((fen::Ld16(r, r[0] + kTrFlags) & kTerrainBorder) == 0) continue;
            const u32 area = fen::Ld8(r, r[0] + kTrRoom);
            if (area >= kArRecords) continue;
            const u32 count = r[6] + kMsAreaBorderCounts + 2 * area;
            const u32 n = fen::LdS16(r, count);
            if (static_cast<s32>(n) >= static_cast<s32>(kArBorderEntries)) continue;
            FEN_CYCLES(8);
            const u32 entry = r[6] + kMsAreaBorderLists + area * kArBorderListBytes + n * 4;
            fen::St16(r, entry, r[4]);
            fen::St16(r, entry + 2, r[5]);
            fen::St16(r, count, n + 1);
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
