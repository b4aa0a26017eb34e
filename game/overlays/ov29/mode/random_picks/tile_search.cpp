// Free tiles found by chance: the whole grid scanned from a random column
// and row, candidates collected and one drawn, the test relaxed twice when
// none qualifies; or the offsets of a small table around a position, tried
// in a shuffled order, the first free tile taken.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// TileRecord: the terrain word, the region index, the occupant and the object.
constexpr u32 kTileTerrain = 0, kTileRegion = 7, kTileOccupant = 12, kTileObject = 16;
constexpr u32 kTerrainClass = 3, kOpenClass = 1, kTerrainExcluded = 0x800, kNoRegion = 255;
constexpr u32 kCandidates = kGridColumns * kGridRows, kAttempts = 3, kLeaderReach = 6;
constexpr u32 kScanFrame = 2 * kCandidates;
constexpr u32 kScanSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
// The scan's locals above the buffer: attempt, leader x, leader y, output, flag, column count.
constexpr u32 kLoAttempt = kScanFrame, kLoLeaderX = kScanFrame + 4, kLoLeaderY = kScanFrame + 8,
              kLoOut = kScanFrame + 12, kLoFlag = kScanFrame + 16, kLoColumns = kScanFrame + 20,
              kScanLocals = kScanFrame + 24;

inline bool AtLeastReach(u32 distance) { return static_cast<s32>(distance) >= static_cast<s32>(kLeaderReach); }

// Free: the open terrain class, no occupant, no object on it.
inline bool Free(u32* r, u32 t) {
    return (fen::Ld16(r, t + kTileTerrain) & kTerrainClass) == kOpenClass && fen::Ld32(r, t + kTileOccupant) == 0 &&
           fen::Ld32(r, t + kTileObject) == 0;
}
} // namespace

// A free tile anywhere: attempt 0 in a region and at least 6 tiles from the
// leader along an axis, attempt 1 in a region, attempt 2 any; with r1 set,
// tiles of terrain bit 11 never. 1 with the tile at r0, else 0.
FEN_FUNC(PickRandomCandidateTile) {
    FEN_CYCLES(8);
    fen::Push(r, kScanSaved | kLr);
    r[fen::SP] -= kScanLocals;
    fen::St32(r, fen::Sp(r, kLoOut), r[0]);
    fen::St32(r, fen::Sp(r, kLoFlag), r[1]);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(6);
    fen::St32(r, fen::Sp(r, kLoLeaderX), fen::LdS16(r, r[0] + kEntTileX));
    fen::St32(r, fen::Sp(r, kLoLeaderY), fen::LdS16(r, r[0] + kEntTileY));
    r[9] = 0; // count
    for (fen::St32(r, fen::Sp(r, kLoAttempt), 0); fen::Ld32(r, fen::Sp(r, kLoAttempt)) < kAttempts;
         fen::St32(r, fen::Sp(r, kLoAttempt), fen::Ld32(r, fen::Sp(r, kLoAttempt)) + 1)) {
        FEN_CYCLES(3);
        r[0] = kGridColumns;
        FEN_CALL_NTH(StreamRandBelow, 1);
        FEN_CYCLES(2);
        r[4] = r[0]; // x
        r[0] = kGridRows;
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(2);
        r[10] = r[0]; // the starting row
        bool full = false;
        for (fen::St32(r, fen::Sp(r, kLoColumns), 0); !full && fen::Ld32(r, fen::Sp(r, kLoColumns)) < kGridColumns;
             fen::St32(r, fen::Sp(r, kLoColumns), fen::Ld32(r, fen::Sp(r, kLoColumns)) + 1)) {
            FEN_CYCLES(3);
            if (static_cast<s32>(r[9]) >= static_cast<s32>(kCandidates)) break;
            r[5] = r[10]; // y
            for (r[11] = 0; r[11] < kGridRows; r[11]++) {
                FEN_CYCLES(4);
                r[0] = r[4];
                r[1] = r[5];
                FEN_CALL(GetTilePtr);
                FEN_CYCLES(4);
                r[6] = r[0];
                if (static_cast<s32>(r[9]) >= static_cast<s32>(kCandidates)) {
                    full = true;
                    break;
                }
                bool candidate = false;
                if (fen::Ld32(r, fen::Sp(r, kLoFlag)) != 0 &&
                    (fen::Ld16(r, r[6] + kTileTerrain) & kTerrainExcluded)) {
                    candidate = false;
                } else if (Free(r, r[6])) {
                    FEN_CYCLES(4);
                    r[7] = fen::Ld32(r, fen::Sp(r, kLoAttempt));
                    if (r[7] == 2) {
                        candidate = true;
                    } else if (fen::Ld8(r, r[6] + kTileRegion) != kNoRegion) {
                        if (r[7] == 1) {
                            candidate = true;
                        } else {
                            r[0] = fen::Ld32(r, fen::Sp(r, kLoLeaderX)) - r[4];
                            FEN_CALL_NTH(IntAbs, 1);
                            FEN_CYCLES(2);
                            r[8] = r[0];
                            r[0] = fen::Ld32(r, fen::Sp(r, kLoLeaderY)) - r[5];
                            FEN_CALL_NTH(IntAbs, 2);
                            FEN_CYCLES(3);
                            candidate = AtLeastReach(r[8]) || AtLeastReach(r[0]);
                        }
                    }
                }
                if (candidate) {
                    FEN_CYCLES(4);
                    fen::St8(r, fen::Sp(r, 2 * r[9]), r[4]);
                    fen::St8(r, fen::Sp(r, 2 * r[9] + 1), r[5]);
                    r[9] += 1;
                }
                r[5] = r[5] + 1 == kGridRows ? 0 : r[5] + 1;
            }
            r[4] = r[4] + 1 == kGridColumns ? 0 : r[4] + 1;
        }
        FEN_CYCLES(2);
        if (static_cast<s32>(r[9]) > 0) {
            r[0] = r[9];
            FEN_CALL_NTH(StreamRandBelow, 3);
            FEN_CYCLES(8);
            r[1] = fen::Ld32(r, fen::Sp(r, kLoOut));
            fen::St16(r, r[1], fen::Ld8(r, fen::Sp(r, 2 * r[0])));
            fen::St16(r, r[1] + 2, fen::Ld8(r, fen::Sp(r, 2 * r[0] + 1)));
            r[0] = 1;
            r[fen::SP] += kScanLocals;
            FEN_POP_RETURN(kScanSaved);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += kScanLocals;
    FEN_POP_RETURN(kScanSaved);
}

namespace {
constexpr u32 kNearStatePool = 0x022E99EC, kExcludedX = 0xCCE4, kExcludedY = 0xCCE6;
constexpr u32 kTableEnd = 99, kShufflePasses = 4;
constexpr u32 kNearSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
} // namespace

// The first free tile at an offset of table r2 (n = r3 entries, ended early
// by dx 99) from position r1; with the stack word set the order is shuffled
// and the tile must lie in a region and off the mode's excluded point.
FEN_FUNC(PickNearbyTile) {
    FEN_CYCLES(8);
    fen::Push(r, kNearSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[0] = 2 * r[7] + 2;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[9] = r[0];
    for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(r[7]); r[1]++) {
        FEN_CYCLES(3);
        fen::St16(r, r[9] + 2 * r[1], r[1]);
    }
    if (r[8] != 0) {
        r[0] = kShufflePasses;
        FEN_CALL_NTH(StreamRandBelow, 1);
        FEN_CYCLES(2);
        r[10] = r[0] + 1;
        for (r[11] = 0; static_cast<s32>(r[11]) < static_cast<s32>(r[10]); r[11]++) {
            for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[7] - 1); r[3]++) {
                FEN_CYCLES(3);
                fen::Push(r, kR3);
                r[0] = r[7];
                FEN_CALL_NTH(StreamRandBelow, 2);
                fen::Pop(r, kR3);
                FEN_CYCLES(8);
                r[1] = fen::Ld16(r, r[9] + 2 * r[3]);
                fen::St16(r, r[9] + 2 * r[3], fen::Ld16(r, r[9] + 2 * r[0]));
                fen::St16(r, r[9] + 2 * r[0], r[1]);
            }
        }
    }
    r[10] = 0; // found
    for (r[11] = 0; static_cast<s32>(r[11]) < static_cast<s32>(r[7]); r[11]++) {
        FEN_CYCLES(6);
        r[0] = r[6] + 4 * fen::Ld16(r, r[9] + 2 * r[11]);
        if (fen::LdS16(r, r[0]) == kTableEnd) break;
        r[2] = fen::LdS16(r, r[5]) + fen::LdS16(r, r[0]);         // x
        r[3] = fen::LdS16(r, r[5] + 2) + fen::LdS16(r, r[0] + 2); // y
        fen::Push(r, kR2 | kR3);
        r[0] = r[2];
        r[1] = r[3];
        FEN_CALL(GetTilePtr);
        fen::Pop(r, kR2 | kR3);
        FEN_CYCLES(6);
        if (fen::Ld16(r, r[0] + kTileTerrain) & kTerrainExcluded) continue;
        if (r[8] != 0) {
            if (fen::Ld8(r, r[0] + kTileRegion) == kNoRegion) continue;
            r[1] = fen::Ld32(r, fen::Ld32(r, kNearStatePool));
            if (r[2] == fen::LdS16(r, r[1] + kExcludedX) && r[3] == fen::LdS16(r, r[1] + kExcludedY)) continue;
        }
        if (!Free(r, r[0])) continue;
        FEN_CYCLES(4);
        fen::St16(r, r[4], r[2]);
        fen::St16(r, r[4] + 2, r[3]);
        r[10] = 1;
        break;
    }
    FEN_CYCLES(2);
    r[0] = r[9];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    r[0] = r[10];
    FEN_POP_RETURN(kNearSaved);
}

// PickNearbyTile over one of the ROM's 25-entry tables, r2 the strict flag.
namespace {
fen::Flow Nearby(fen::Frame& f, u32* r, u32 pool) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, r[2]);
    r[2] = fen::Ld32(r, pool);
    r[3] = 25;
    FEN_CALL(PickNearbyTile);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}
} // namespace
FEN_FUNC(PickNearbyTileA) { return Nearby(f, r, 0x022E9A08); }
FEN_FUNC(PickNearbyTileB) { return Nearby(f, r, 0x022E9A24); }
FEN_FUNC(PickNearbyTileC) { return Nearby(f, r, 0x022E9A40); }
