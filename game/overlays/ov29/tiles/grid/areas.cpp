// The area table built from the tiles' area bytes, the reveal of an area or
// of the square around a position, and the display flags cleared before play.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kSentinelPool = 0x02337A34;
constexpr u32 kTilePixels = 24;

u32 AreaRecord(u32 ms, u32 area) { return ms + kMsAreaRecords + area * kArRecordBytes; }
s32 S16At(u32* r, u32 a) { return static_cast<s32>(fen::LdS16(r, a)); }
} // namespace

FEN_FUNC(ClearTileDisplayFlags) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[5] = 0; r[5] < kGridRows; r[5]++)
        for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GridCellLookup);
            FEN_CYCLES(2);
            fen::St16(r, r[0] + kTrDisplay, 0);
        }
    FEN_POP_RETURN(kR4 | kR5);
}

// Each area's bounding box from the tiles that carry its index, and the
// area count (highest index + 1). Records of areas without tiles keep the
// sentinel box and their old pixel edges.
FEN_FUNC(BuildAreaTable) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[6] = ModeState(r);
    const u32 sentinel = fen::Ld32(r, kSentinelPool);
    for (u32 i = 0; i < kArRecords; i++) {
        FEN_CYCLES(9);
        const u32 rec = AreaRecord(r[6], i);
        fen::St8(r, rec + kArUsed, 0);
        fen::St8(r, rec + kArRevealed, 0);
        fen::St16(r, rec + kArMinX, sentinel);
        fen::St16(r, rec + kArMinY, sentinel);
        fen::St16(r, rec + kArEndX, 0 - sentinel);
        fen::St16(r, rec + kArEndY, 0 - sentinel);
    }
    r[7] = 0; // the highest area index
    for (r[5] = 0; r[5] < kGridRows; r[5]++)
        for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(4);
            const u32 area = fen::Ld8(r, r[0] + kTrRoom);
            if (area == kTrNoRoom) continue;
            FEN_CYCLES(16);
            const u32 rec = AreaRecord(r[6], area);
            const s32 x = static_cast<s32>(r[4]), y = static_cast<s32>(r[5]);
            fen::St8(r, rec + kArUsed, 1);
            if (S16At(r, rec + kArMinX) > x) fen::St16(r, rec + kArMinX, r[4]);
            if (S16At(r, rec + kArMinY) > y) fen::St16(r, rec + kArMinY, r[5]);
            if (S16At(r, rec + kArEndX) < x + 1) fen::St16(r, rec + kArEndX, r[4] + 1);
            if (S16At(r, rec + kArEndY) < y + 1) fen::St16(r, rec + kArEndY, r[5] + 1);
            if (r[7] < area) r[7] = area;
        }
    for (u32 i = 0; i < kArRecords; i++) {
        FEN_CYCLES(4);
        const u32 rec = AreaRecord(r[6], i);
        if (fen::Ld8(r, rec + kArUsed) == 0) continue;
        FEN_CYCLES(14);
        fen::St32(r, rec + kArLeft, (fen::LdS16(r, rec + kArMinX) - 1) * kTilePixels);
        fen::St32(r, rec + kArTop, (fen::LdS16(r, rec + kArMinY) - 1) * kTilePixels);
        fen::St32(r, rec + kArRight, (fen::LdS16(r, rec + kArEndX) + 1) * kTilePixels);
        fen::St32(r, rec + kArBottom, (fen::LdS16(r, rec + kArEndY) + 1) * kTilePixels);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[6] + kMsAreaCount, r[7] + 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 a position: the area it lies in revealed once, with one tile around
// it, or the square of the reveal radius around a position in no area (or
// always, with the mode's square switch); each tile revealed is redrawn.
FEN_FUNC(RevealAreaAt) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[0] = fen::LdS16(r, r[4]);
    r[1] = fen::LdS16(r, r[4] + 2);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(2);
    r[5] = fen::Ld8(r, r[0] + kTrRoom);
    FEN_CALL(ModeStateByte1A23D);
    FEN_CYCLES(6);
    const u32 radius = r[0];
    const u32 ms = ModeState(r);
    if (fen::Ld8(r, ms + kMsDisplay1A23E) != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    // r6, r7 the first column and row, r8, r9 the last.
    if (fen::Ld8(r, ms + kMsFollowedRangeRule) != 0 || r[5] == kTrNoRoom) {
        FEN_CYCLES(8);
        const u32 x = fen::LdS16(r, r[4]), y = fen::LdS16(r, r[4] + 2);
        r[6] = x - radius;
        r[7] = y - radius;
        r[8] = x + radius;
        r[9] = y + radius;
    } else {
        FEN_CYCLES(10);
        const u32 rec = AreaRecord(ms, r[5]);
        if (fen::Ld8(r, rec + kArRevealed) != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        fen::St8(r, rec + kArRevealed, 1);
        r[6] = fen::LdS16(r, rec + kArMinX) - 1;
        r[7] = fen::LdS16(r, rec + kArMinY) - 1;
        r[8] = fen::LdS16(r, rec + kArEndX);
        r[9] = fen::LdS16(r, rec + kArEndY);
    }
    for (r[5] = r[7]; static_cast<s32>(r[5]) <= static_cast<s32>(r[9]); r[5]++)
        for (r[4] = r[6]; static_cast<s32>(r[4]) <= static_cast<s32>(r[8]); r[4]++) {
            FEN_CYCLES(8);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GridCellLookup);
            FEN_CYCLES(3);
            fen::St16(r, r[0] + kTrDisplay, fen::Ld16(r, r[0] + kTrDisplay) | kDisplayRevealed);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(DrawGridTiles);
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
