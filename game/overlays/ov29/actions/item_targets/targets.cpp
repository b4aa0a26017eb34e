// The other entities an entity could aim an item at: the first in each of
// the eight directions that is in reach along its line, with a weight; and
// the tiles of those within reach that pass a percent roll.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTileModeStatePool = 0x0230F13C, kTileCountPool = 0x0230F138;
constexpr u32 kReach = 10;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
constexpr u32 kDirCountPool = 0x0230EFF4, kDirUsedPool = 0x0230EFF8, kDirModeStatePool = 0x0230EFFC,
              kDirWordsPool = 0x0230F000, kDirWeightsPool = 0x0230F004;
constexpr u32 kSelectState0 = 1, kWeightState0 = 3, kWeightState1 = 1, kFixedWeight = 100;
constexpr u32 kNoDirection = 8;

u32 ThirdListEntity(u32* r, u32 slot) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kTileModeStatePool)) + kMsThirdListPtrs + 4 * slot);
}

// The direction from tile (x, y) toward (tx, ty), 0 down to 7 down-left, for
// a straight line or a diagonal; kNoDirection for any other position.
u32 DirectionToward(s32 x, s32 y, s32 tx, s32 ty, bool diagonal) {
    if (diagonal) {
        if (x < tx) return y < ty ? 1 : 3;
        return x == tx || y <= ty ? 7 : 5;
    }
    if (x == tx && y < ty) return 0;
    if (x < tx && y == ty) return 2;
    if (x == tx && y > ty) return 4;
    if (x > tx && y == ty) return 6;
    return kNoDirection;
}
} // namespace

// For entity r0: in each direction the first other entity of the third list
// in that exact line, in reach (10 tiles unless data +0xEE) and along a
// clear line, of relation 0 toward it (r1 = 1, weighed in mode 3) or 1
// (weighed in mode 1); its weight from the record score of r2, or 100 with
// r3 set. The count, directions and weights go to the globals.
FEN_FUNC(CollectTargetDirections) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[10] = r[0]; // the entity
    r[9] = r[1];  // the selection mode
    r[8] = r[2];  // the score's record
    r[7] = r[3];  // a fixed weight
    fen::St32(r, fen::Ld32(r, kDirCountPool), 0);
    for (u32 d = 0; d < kDirections; d++) fen::St8(r, fen::Ld32(r, kDirUsedPool) + d, 0);
    for (r[11] = 0; r[11] < kThirdListSlots; r[11]++) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kDirModeStatePool)) + kMsThirdListPtrs + 4 * r[11]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_0230F008);
        FEN_CYCLES(2);
        if (r[0] == 0 || r[4] == r[10]) continue;
        FEN_CYCLES(4);
        r[0] = r[10];
        r[1] = r[4];
        r[2] = 0;
        if (r[9] == kSelectState0) {
            r[3] = 0;
            FEN_CALL_NTH(EntityConditionState, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) continue;
            r[6] = kWeightState0;
        } else {
            r[3] = 1;
            FEN_CALL_NTH(EntityConditionState, 2);
            FEN_CYCLES(2);
            if (r[0] != 1) continue;
            r[6] = kWeightState1;
        }
        r[0] = r[10];
        r[1] = r[4];
        FEN_CALL(EntityCanSeeEntity);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[0] = static_cast<u32>(fen::LdS16(r, r[10] + kEntTileX)) - static_cast<u32>(fen::LdS16(r, r[4] + kEntTileX));
        FEN_CALL_NTH(IntAbs, 1);
        FEN_CYCLES(4);
        r[5] = r[0];
        r[0] = static_cast<u32>(fen::LdS16(r, r[10] + kEntTileY)) - static_cast<u32>(fen::LdS16(r, r[4] + kEntTileY));
        FEN_CALL_NTH(IntAbs, 2);
        FEN_CYCLES(5);
        if (fen::Ld8(r, fen::Ld32(r, r[10] + kEntData) + kDataStatusEE) == 0) {
            const u32 distance = static_cast<s32>(r[5]) > static_cast<s32>(r[0]) ? r[5] : r[0];
            if (static_cast<s32>(distance) > static_cast<s32>(kReach)) continue;
        }
        FEN_CYCLES(8);
        r[5] = DirectionToward(static_cast<s16>(fen::Ld16(r, r[10] + kEntTileX)),
                               static_cast<s16>(fen::Ld16(r, r[10] + kEntTileY)),
                               static_cast<s16>(fen::Ld16(r, r[4] + kEntTileX)),
                               static_cast<s16>(fen::Ld16(r, r[4] + kEntTileY)), r[5] == r[0]);
        if (r[5] == kNoDirection || fen::Ld8(r, fen::Ld32(r, kDirUsedPool) + r[5]) != 0) continue;
        FEN_CYCLES(5);
        r[0] = r[10];
        r[1] = r[4];
        r[2] = r[5];
        r[3] = kReach;
        FEN_CALL(LineOfFireClear);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(8);
        fen::St8(r, fen::Ld32(r, kDirUsedPool) + r[5], 1);
        r[12] = fen::Ld32(r, fen::Ld32(r, kDirCountPool)); // n
        fen::St32(r, fen::Ld32(r, kDirWordsPool) + 4 * r[12], r[5]);
        if (r[7] != 0) {
            r[0] = kFixedWeight;
        } else {
            r[0] = r[4];
            r[1] = r[8];
            r[2] = r[6];
            FEN_CALL(RecUseScore);
            FEN_CYCLES(3);
        }
        r[12] = fen::Ld32(r, fen::Ld32(r, kDirCountPool));
        fen::St32(r, fen::Ld32(r, kDirWeightsPool) + 4 * r[12], r[0]);
        fen::St32(r, fen::Ld32(r, kDirCountPool), r[12] + 1);
    }
    FEN_CYCLES(2);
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
        r[4] = ThirdListEntity(r, r[11]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_0230F008);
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
