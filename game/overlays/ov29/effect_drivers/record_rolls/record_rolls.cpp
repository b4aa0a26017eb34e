// Records produced for an entity a status routine has processed (by its own
// id with a fixed chance, or by a weighted choice of its kind), and a new
// grid's population: a record on every tile the layout marked, with the
// floor goal's special ids, and records of one fixed id scattered over free
// tiles.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRollModeStatePool = 0x02346340;
constexpr u32 kIdChancePool = 0x023460D8, kBoostTablePool = 0x02346338, kClass0ChancePool = 0x0234633C;
constexpr u32 kIdOffset = 199, kRollMode = 2, kClass0Fixed = 103, kPickLimit = 15;
constexpr u32 kFallbackBases[] = {574, 575}, kFallbackChoicesHigh = 106, kFallbackChoicesLow = 110;
constexpr u32 kWeights = 4;

constexpr u32 kSecondSpecialPool = 0x02344E80;
constexpr u32 kLayoutPopulate = 0x0002;
constexpr u32 kTileTotalled = 0x0020, kTileKind2 = 0x0040;
constexpr u32 kMsKind3CountExtra = 0x3FC2;
constexpr u32 kScatterStream = 2, kScatterId = 183, kScatterListBytes = 0x1C00, kNoArea = 0xFF;
} // namespace

// A record of the entity's id + 199 in buffer r0 for an id r1 in 201..228,
// drawn with the fixed percentage; 1 when filled.
FEN_FUNC(RollRecordForId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(AreaIn180To190);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    FEN_CALL(KindIdIs201To228);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = fen::LdS16(r, fen::Ld32(r, kIdChancePool));
    FEN_CALL(StreamRandPercent);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[4];
    r[1] = fen::Sext16(r[5] + kIdOffset);
    r[2] = 0;
    r[3] = kRollMode;
    FEN_CALL(GameRecInitRandom);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// A record in buffer r0 by a weighted three-way choice of entity r1's kind
// weights (r3 boosts the non-zero ones, r2 lets class 0 give id 103); 1 when
// filled.
FEN_FUNC(RollWeightedRecord) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(GameVarDerived49Above1);
    FEN_CYCLES(2);
    bool refused = r[0] == 0;
    if (!refused) {
        FEN_CALL(GridKindDispatch);
        FEN_CYCLES(2);
        refused = r[0] != 0;
    }
    if (!refused) {
        FEN_CALL(AreaIn180To190);
        FEN_CYCLES(2);
        refused = r[0] != 0;
    }
    if (!refused) {
        r[0] = r[5];
        FEN_CALL(EntityExists_at_02345698);
        FEN_CYCLES(2);
        refused = r[0] == 0 || fen::Ld32(r, r[5] + kEntKind) != kKindActor;
    }
    if (refused) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[10] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataId); // the kind id
    r[0] = r[10];
    r[1] = r[fen::SP];
    FEN_CALL(KindDefHalves60Copy);
    FEN_CYCLES(4);
    if (static_cast<s32>(r[7]) > 0) {
        for (u32 i = 0; i < kWeights; i++) {
            FEN_CYCLES(5);
            r[0] = fen::LdS16(r, r[fen::SP] + 2 * i);
            if (r[0] != 0)
                fen::St16(r, r[fen::SP] + 2 * i, r[0] + fen::LdS16(r, fen::Ld32(r, kBoostTablePool) + 2 * i) * r[7]);
        }
    }
    FEN_CYCLES(8);
    r[8] = fen::LdS16(r, r[fen::SP] + 0);        // c0
    r[9] = r[8] + fen::LdS16(r, r[fen::SP] + 2); // c1
    r[7] = r[9] + fen::LdS16(r, r[fen::SP] + 4); // c2
    r[0] = r[7] + fen::LdS16(r, r[fen::SP] + 6);
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(3);
    if (r[8] == 0 || static_cast<s32>(r[0]) < static_cast<s32>(r[8])) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    if (static_cast<s32>(r[0]) < static_cast<s32>(r[9])) {
        r[9] = 0; // class
        bool fixed = false;
        if (r[6] != 0) {
            r[0] = 100;
            FEN_CALL_NTH(StreamRandBelow, 2);
            FEN_CYCLES(3);
            fixed = static_cast<s32>(fen::LdS16(r, fen::Ld32(r, kClass0ChancePool))) < static_cast<s32>(r[0]);
        }
        if (fixed) {
            r[8] = kClass0Fixed;
        } else {
            r[0] = fen::Ld32(r, fen::Ld32(r, kRollModeStatePool)) + kMsAreaId;
            FEN_CALL(Def180Check);
            FEN_CYCLES(4);
            r[1] = static_cast<s32>(r[0]) > static_cast<s32>(kPickLimit) ? kPickLimit : r[0];
            r[0] = fen::Ld32(r, fen::Ld32(r, kRollModeStatePool)) + kMsAreaId;
            FEN_CALL(IdLevelPickA);
            r[8] = r[0];
        }
    } else {
        r[9] = static_cast<s32>(r[0]) < static_cast<s32>(r[7]) ? 1 : 2;
        r[0] = r[10];
        r[1] = r[9] - 1;
        FEN_CALL(KindDefHalf52At);
        FEN_CYCLES(3);
        r[8] = r[0];
        if (r[8] == 0) {
            r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kRollModeStatePool)) + kMsRunParamAC) != 0
                       ? kFallbackChoicesHigh
                       : kFallbackChoicesLow;
            FEN_CALL_NTH(StreamRandBelow, 3);
            FEN_CYCLES(3);
            r[8] = fen::Sext16(kFallbackBases[r[9] - 1] + 4 * r[0]);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[9];
    FEN_CALL(RandomKindForClass);
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = r[8];
    r[3] = kRollMode;
    FEN_CALL(GameRecInitRandom);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// A record on every tile the layout marked: flagged on totalled tiles, the
// floor goal's special ids on the first plain tiles of a scan that starts at
// a random tile (the first plain tile stays empty when there are none).
FEN_FUNC(PopulateGridObjects) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x10; // the record at +0, the position at +8
    FEN_CALL(FloorGoalWantsTarget);
    FEN_CYCLES(5);
    r[9] = r[0] != 0 ? 1 : 0; // special1
    r[10] = fen::LdS16(r, ModeState(r) + fen::Ld32(r, kSecondSpecialPool)) != 0 ? 1 : 0;
    r[11] = 0; // ordinarySeen
    r[0] = kGridColumns;
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[0] = kGridRows;
    FEN_CALL_NTH(StreamRandBelow, 2);
    FEN_CYCLES(3);
    r[5] = r[0];
    fen::St16(r, ModeState(r) + kMsKind3Count, 0);
    for (r[6] = 0; r[6] < kGridRows; r[6]++) {
        FEN_CYCLES(3);
        r[5] = r[5] + 1 >= kGridRows ? 0 : r[5] + 1;
        for (r[7] = 0; r[7] < kGridColumns; r[7]++) {
            FEN_CYCLES(4);
            r[4] = r[4] + 1 >= kGridColumns ? 0 : r[4] + 1;
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(8);
            r[1] = fen::Ld16(r, r[0] + kTrFlags);
            if ((r[1] & kTerrainMarked) || (fen::Ld16(r, r[0] + kTrDisplay) & kLayoutPopulate) == 0) continue;
            r[8] = (r[1] & kTileTotalled) ? 1 : (r[1] & kTerrainClassMask) == 0 ? 3 : (r[1] & kTileKind2) ? 2 : 0;
            u32 staging = r[8] == 1 ? 1 : 0, mode = 0;
            if (r[8] == 0 && r[9] == 0 && r[11] == 0) {
                r[11] = 1;
                continue;
            }
            if (r[8] == 0 && r[9] != 0 && r[11] == 0) {
                FEN_CALL(FloorGoalTargetId);
                mode = kRollMode;
                r[9] = 0;
            } else if (r[8] == 0 && r[10] != 0) {
                r[0] = fen::LdS16(r, ModeState(r) + fen::Ld32(r, kSecondSpecialPool));
                r[10] = 0;
            } else {
                r[0] = r[8];
                FEN_CALL(WeightedBlockPick);
            }
            FEN_CYCLES(2);
            fen::St32(r, r[fen::SP] + 12, r[0]); // the id
            FEN_CALL(IdHasBothValues);
            FEN_CYCLES(5);
            if (r[0] == 0) staging = 0;
            r[0] = r[fen::SP];
            r[1] = fen::Ld32(r, r[fen::SP] + 12);
            r[2] = 0;
            r[3] = mode;
            FEN_CALL(GameRecInitRandom);
            FEN_CYCLES(8);
            if (staging) fen::St8(r, r[fen::SP] + kGameRecFlags, fen::Ld8(r, r[fen::SP] + kGameRecFlags) | 0x02);
            fen::St16(r, r[fen::SP] + 8, r[4]);
            fen::St16(r, r[fen::SP] + 10, r[5]);
            r[0] = r[fen::SP] + 8;
            r[1] = r[fen::SP];
            r[2] = 1;
            FEN_CALL(TileEntityPairOpB);
            if (r[8] == 0) r[11] = 1;
        }
    }
    FEN_CYCLES(5);
    r[0] = ModeState(r);
    fen::St16(r, r[0] + kMsKind3Count, fen::Ld16(r, r[0] + kMsKind3Count) + fen::Ld16(r, r[0] + kMsKind3CountExtra));
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Between the two s16 bounds at r0 records of id 183 scattered over random
// free tiles of areas, drawn from stream 2.
FEN_FUNC(ScatterFixedIdObjects) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = kScatterStream;
    FEN_CALL(RandStateSetMode);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[4] + 0);
    r[1] = fen::LdS16(r, r[4] + 2);
    FEN_CALL(StreamRandRange);
    FEN_CYCLES(2);
    r[8] = r[0]; // n
    if (static_cast<s32>(r[8]) >= 1) {
        r[0] = kScatterListBytes;
        r[1] = 0;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(2);
        r[4] = r[0]; // the list
        r[7] = 0;    // count
        for (r[6] = 0; r[6] < kGridRows; r[6]++) {
            for (r[5] = 0; r[5] < kGridColumns; r[5]++) {
                FEN_CYCLES(4);
                r[0] = r[5];
                r[1] = r[6];
                FEN_CALL(GetTilePtr);
                FEN_CYCLES(8);
                r[1] = fen::Ld16(r, r[0] + kTrFlags);
                if (fen::Ld8(r, r[0] + kTrRoom) != kNoArea && (r[1] & kTerrainMarked) == 0 && (r[1] & 1) &&
                    fen::Ld32(r, r[0] + kTrOccupant) == 0) {
                    fen::St16(r, r[4] + 4 * r[7], r[5]);
                    fen::St16(r, r[4] + 4 * r[7] + 2, r[6]);
                    r[7] += 1;
                }
            }
        }
        for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[7] - 1); r[5]++) {
            FEN_CYCLES(4);
            r[0] = r[7];
            FEN_CALL(StreamRandBelow);
            FEN_CYCLES(6);
            r[1] = fen::Ld32(r, r[4] + 4 * r[5]);
            fen::St32(r, r[4] + 4 * r[5], fen::Ld32(r, r[4] + 4 * r[0]));
            fen::St32(r, r[4] + 4 * r[0], r[1]);
        }
        for (r[5] = 0;
             static_cast<s32>(r[5]) < static_cast<s32>(r[8]) && static_cast<s32>(r[5]) < static_cast<s32>(r[7]);
             r[5]++) {
            FEN_CYCLES(5);
            r[0] = r[fen::SP];
            r[1] = kScatterId;
            r[2] = 0;
            r[3] = kRollMode;
            FEN_CALL(GameRecInitRandom);
            FEN_CYCLES(4);
            r[0] = r[4] + 4 * r[5];
            r[1] = r[fen::SP];
            r[2] = 1;
            FEN_CALL(TileEntityPairOpB);
        }
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(MemFree);
    }
    FEN_CALL(RandStateClearMode);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
