// The other entities an entity could aim an item at: the first one in each
// of the eight straight and diagonal directions, close enough and reachable
// along the line, with its weight; or the tiles of those within reach that
// pass a percent roll.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kDirModeStatePool = 0x0230EFFC, kTileModeStatePool = 0x0230F13C;
constexpr u32 kDirCountPool = 0x0230EFF4, kDirUsedPool = 0x0230EFF8, kDirDirectionsPool = 0x0230F000,
              kDirWeightsPool = 0x0230F004;
constexpr u32 kTileCountPool = 0x0230F138;
constexpr u32 kReach = 10, kFixedWeight = 100, kNoDirection = 8;
constexpr u32 kDataNoReachLimit = 0xEE;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

u32 ThirdListEntity(u32* r, u32 pool, u32 slot) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, pool)) + kMsThirdListPtrs + 4 * slot);
}

// The direction from a to b when b lies on one of a's eight lines; 8 when not.
u32 LineDirection(s32 ax, s32 ay, s32 bx, s32 by, u32 adx, u32 ady) {
    if (adx == ady) {
        if (ax < bx) return ay < by ? 1 : 3;
        return ax == bx || ay <= by ? 7 : 5;
    }
    if (ax == bx) return ay < by ? 0 : 4;
    if (ay == by) return ax < bx ? 2 : 6;
    return kNoDirection;
}
} // namespace

FEN_FUNC(CollectTargetDirections) {
    FEN_CYCLES(12);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 8;
    r[10] = r[0]; // the entity
    r[9] = r[1];  // the selection mode
    r[8] = r[2];  // the weight routine's value
    r[7] = r[3];  // the fixed-weight flag
    fen::St32(r, fen::Ld32(r, kDirCountPool), 0);
    for (u32 d = 0; d < 8; d++) fen::St8(r, fen::Ld32(r, kDirUsedPool) + d, 0);
    for (r[11] = 0; r[11] < kThirdListSlots; r[11]++) {
        FEN_CYCLES(5);
        r[4] = ThirdListEntity(r, kDirModeStatePool, r[11]);
        r[0] = r[4];
        FEN_CALL(EntityExistsE);
        FEN_CYCLES(2);
        if (r[0] == 0 || r[4] == r[10]) continue;
        r[0] = r[10];
        r[1] = r[4];
        r[2] = 0;
        r[3] = r[9] == 1 ? 0 : 1;
        FEN_CALL(EntityConditionState);
        FEN_CYCLES(3);
        if (r[9] == 1 ? r[0] != 0 : r[0] != 1) continue;
        r[6] = r[9] == 1 ? 3 : 1; // the weight mode
        r[0] = r[10];
        r[1] = r[4];
        FEN_CALL(EntityCanSeeEntity);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[0] = static_cast<u32>(fen::LdS16(r, r[10] + kEntTileX)) - static_cast<u32>(fen::LdS16(r, r[4] + kEntTileX));
        FEN_CALL_NTH(IntAbs, 1);
        FEN_CYCLES(3);
        r[5] = r[0]; // |dx|
        r[0] = static_cast<u32>(fen::LdS16(r, r[10] + kEntTileY)) - static_cast<u32>(fen::LdS16(r, r[4] + kEntTileY));
        FEN_CALL_NTH(IntAbs, 2);
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP], r[0]); // |dy|
        if (fen::Ld8(r, fen::Ld32(r, r[10] + kEntData) + kDataNoReachLimit) == 0) {
            const u32 far = static_cast<s32>(r[5]) > static_cast<s32>(r[0]) ? r[5] : r[0];
            if (static_cast<s32>(far) > static_cast<s32>(kReach)) continue;
        }
        FEN_CYCLES(8);
        r[1] = LineDirection(fen::LdS16(r, r[10] + kEntTileX), fen::LdS16(r, r[10] + kEntTileY),
                             fen::LdS16(r, r[4] + kEntTileX), fen::LdS16(r, r[4] + kEntTileY), r[5],
                             fen::Ld32(r, r[fen::SP]));
        if (r[1] == kNoDirection) continue;
        fen::St32(r, r[fen::SP] + 4, r[1]);
        if (fen::Ld8(r, fen::Ld32(r, kDirUsedPool) + r[1]) != 0) continue;
        r[2] = r[1];
        r[0] = r[10];
        r[1] = r[4];
        r[3] = kReach;
        FEN_CALL(LineOfFireClear);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(8);
        r[1] = fen::Ld32(r, r[fen::SP] + 4);
        fen::St8(r, fen::Ld32(r, kDirUsedPool) + r[1], 1);
        r[5] = fen::Ld32(r, fen::Ld32(r, kDirCountPool)); // n
        fen::St32(r, fen::Ld32(r, kDirDirectionsPool) + 4 * r[5], r[1]);
        if (r[7] != 0) {
            r[0] = kFixedWeight;
        } else {
            r[0] = r[4];
            r[1] = r[8];
            r[2] = r[6];
            FEN_CALL_NTH(RecUseScore, 1);
        }
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, kDirWeightsPool) + 4 * r[5], r[0]);
        fen::St32(r, fen::Ld32(r, kDirCountPool), r[5] + 1);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(CollectTargetTiles) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[10] = r[0]; // the entity
    r[9] = r[1];  // the chance routine's value
    r[8] = r[2];  // the output
    r[7] = r[3];  // no roll
    r[6] = 0;     // the count
    fen::St32(r, fen::Ld32(r, kTileCountPool), 0);
    for (r[11] = 0; r[11] < kThirdListSlots; r[11]++) {
        FEN_CYCLES(5);
        r[4] = ThirdListEntity(r, kTileModeStatePool, r[11]);
        r[0] = r[4];
        FEN_CALL(EntityExistsE);
        FEN_CYCLES(2);
        if (r[0] == 0 || r[4] == r[10]) continue;
        r[0] = r[10];
        r[1] = r[4];
        FEN_CALL(EntityCanSeeEntity);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[10];
        r[1] = r[4];
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(EntityConditionState);
        FEN_CYCLES(4);
        if (r[0] != 1) continue;
        r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kEntTileY)) - static_cast<u32>(fen::LdS16(r, r[10] + kEntTileY));
        FEN_CALL_NTH(IntAbs, 1);
        FEN_CYCLES(3);
        r[5] = r[0];
        r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kEntTileX)) - static_cast<u32>(fen::LdS16(r, r[10] + kEntTileX));
        FEN_CALL_NTH(IntAbs, 2);
        FEN_CYCLES(4);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[5])) r[5] = r[0];
        if (static_cast<s32>(r[5]) > static_cast<s32>(kReach)) continue;
        if (r[7] == 0) {
            r[0] = r[4];
            r[1] = r[9];
            r[2] = 1;
            FEN_CALL(RecUseScore);
            FEN_CALL(StreamRandPercent);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
        }
        FEN_CYCLES(7);
        fen::St16(r, r[8] + 4 * r[6], fen::Ld16(r, r[4] + kEntTileX));
        fen::St16(r, r[8] + 4 * r[6] + 2, fen::Ld16(r, r[4] + kEntTileY));
        r[6] += 1;
        fen::St32(r, fen::Ld32(r, kTileCountPool), r[6]);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kSaved);
}
