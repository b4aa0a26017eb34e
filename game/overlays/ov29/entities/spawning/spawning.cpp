// Every entity created during play passes through here: the data block's
// fresh state, the entity made live from a spawn record (tile, serial number,
// level, counters), and the usual entry for a non-party entity that also
// loads its kind's actions and points and applies the per-spawn adjustments.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kMsConditionRebuild = 0x0E, kMsNextSerial = kMsFloorListA;
constexpr u32 kMsFloorFlag40C6 = 0x40C6;
constexpr u32 kAmbientTablePool = 0x022FDF9C, kIdLPool = 0x022FDDB4, kValueMPool = 0x022FDDB8;
constexpr u32 kTargetPairPool = 0x022FD300, kValue0EOffsetPool = 0x022FD308, kMaxBonusPool = 0x022FD30C,
              kPointsCapPool = 0x022FD310, kStatBonusPool = 0x022FD314;
constexpr u32 kAmbientEntryBytes = 6, kTraitAmbient = 37, kKindMod = 600, kFoldedId151 = 151;
constexpr u32 kSpawnPlain = 0, kSpawnKind10 = 10, kSpecialFirst = 11, kSpecialSpan = 3;
constexpr u32 kFloorKindHeld = 9, kHeldRecFlags = 73, kAreaBonus = 103;
constexpr u32 kStartStatusTurns = 127, kKeepDirection = 8, kPercent = 100;

// Data block fields written only here.
constexpr u32 kZeroFirst[] = {0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC4, 0xCC, 0xCD};
constexpr u32 kZeroSecond[] = {0xD0, 0xD1, 0xD2, 0xD5, 0xD6, 0xD8, 0xDB, 0xDC, 0xE0, 0xE9, 0xEA};
constexpr u32 kZeroLast[] = {0x11E, 0x106, 0x11F, 0xFD, 0x108, 0xFE, 0xFF, 0x100, 0x10B};
constexpr u32 kFreshC8 = 34, kRunECBytes = 16;
constexpr u32 kFives = 5;
constexpr u32 kFreshHalf = 10;
constexpr u32 kFreshWord = 256;

inline void ZeroBytes(u32* r, u32 data, const u32* fields, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, data + fields[i], 0);
}
inline void Zero8(u32* r, u32 a) { fen::St8(r, a, 0); }
inline void Zero16(u32* r, u32 a) { fen::St16(r, a, 0); }
inline void Zero32(u32* r, u32 a) { fen::St32(r, a, 0); }
} // namespace

// Puts data block r0 into its fresh state; r1 set also presets the stat pairs to 1.
FEN_FUNC(InitEntityData) {
    FEN_CYCLES(40);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    ZeroBytes(r, r[4], kZeroFirst, 9);
    fen::St32(r, r[4] + kDataC4Word, kFreshC8);
    ZeroBytes(r, r[4], kZeroSecond, 11);
    for (u32 i = 0; i < kRunECBytes; i++) Zero8(r, r[4] + kDataStatusEC + i);
    fen::St8(r, r[4] + kDataQueued177, 0xFF);
    fen::St8(r, r[4] + kDataQueued178, 0xFF);
    for (u32 i = 0; i < kFives; i++) {
        Zero8(r, r[4] + kDataBytes114 + i);
        Zero8(r, r[4] + kDataBytes119 + i);
    }
    r[7] = 0; // a trait of 37 seen
    for (r[6] = 0; r[6] < 2; r[6]++) {
        FEN_CYCLES(20);
        r[0] = fen::LdS16(r, r[4] + kDataId);
        r[1] = r[6];
        FEN_CALL(KindDefByte24At);
        fen::St8(r, r[4] + kDataTraits + r[6], r[0]);
        if ((r[0] & 0xFF) == kTraitAmbient) r[7] = 1;
        if (r[5] != 0) {
            fen::St8(r, r[4] + kDataStatsA + r[6], 1);
            fen::St8(r, r[4] + kDataStatsB + r[6], 1);
        }
        fen::St16(r, r[4] + kDataStages + 2 * r[6], kFreshHalf);
        fen::St16(r, r[4] + kDataStages + 4 + 2 * r[6], kFreshHalf);
        fen::St16(r, r[4] + kDataStages + 8 + 2 * r[6], kFreshHalf);
        fen::St32(r, r[4] + kDataFactors + 4 * r[6], kFreshWord);
        fen::St32(r, r[4] + kDataFactors + 8 + 4 * r[6], kFreshWord);
    }
    FEN_CYCLES(3);
    if (r[7] != 0) {
        r[0] = 0;
        FEN_CALL(AmbientIndexFor);
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kDataKindBytes, fen::Ld8(r, fen::Ld32(r, kAmbientTablePool) + kAmbientEntryBytes * r[0]));
        fen::St8(r, r[4] + kDataKindBytes + 1, 0);
    } else {
        for (r[6] = 0; r[6] < 2; r[6]++) {
            FEN_CYCLES(5);
            r[0] = fen::LdS16(r, r[4] + kDataId);
            r[1] = r[6];
            FEN_CALL(KindDefByte20At);
            fen::St8(r, r[4] + kDataKindBytes + r[6], r[0]);
        }
    }
    FEN_CYCLES(16);
    Zero8(r, r[4] + kDataSavedPair);
    Zero8(r, r[4] + kDataSavedPair + 1);
    Zero8(r, r[4] + kDataPairReplaced);
    fen::St8(r, ModeState(r) + kMsConditionRebuild, 1);
    Zero16(r, r[4] + kDataCounter30);
    ZeroBytes(r, r[4], kZeroLast, 9);
    r[0] = r[4];
    FEN_CALL(ClearEntityBytes104And105);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Makes entity r1 live from spawn record r2 with target pair r3 (or none);
// r0 = 0 for an entity created during play.
FEN_FUNC(InitEntityFromSpawnRecord) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[4] = r[1];
    r[5] = r[2];
    r[6] = r[3];
    r[7] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, ModeState(r) + kMsConditionRebuild, 1);
    r[0] = r[7];
    r[1] = 1;
    FEN_CALL_NTH(InitEntityData, 1);
    FEN_CYCLES(12);
    fen::St8(r, r[7] + kDataByteBC, fen::Ld8(r, r[5] + kSrSpawnKind));
    fen::St8(r, r[4] + kEntActive, 1);
    fen::St8(r, r[4] + kEntByte22, 0);
    fen::St16(r, r[4] + 0x08, 0xFFFF);
    fen::St16(r, r[4] + 0x0A, 0xFFFF);
    fen::St16(r, r[4] + kEntTileX, 0xFFFE);
    fen::St16(r, r[4] + kEntTileY, 0xFFFE);
    r[0] = r[4];
    r[1] = fen::LdS16(r, r[5] + kSrX);
    r[2] = fen::LdS16(r, r[5] + kSrY);
    r[3] = 1;
    FEN_CALL(MoveEntityToTile);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(SetEntityPixelFromTile);
    FEN_CYCLES(2);
    if (r[8] == 0) {
        FEN_CYCLES(16);
        r[0] = fen::LdS16(r, r[5] + kSrKind);
        r[1] = fen::Ld32(r, kIdLPool);
        r[2] = ModeState(r);
        r[3] = 0;
        if ((r[0] == r[1] || r[0] == r[1] + kKindMod) && fen::Ld8(r, r[2] + kMsExtraFloorEnd) == 0 &&
            fen::Ld8(r, r[2] + kMsFloorFlag40C6) != 0 && fen::Ld8(r, r[5] + kSrSpawnKind) == 0)
            r[3] = 1;
        fen::St8(r, r[7] + kDataKeep, r[3]);
        r[0] = fen::LdS16(r, r[7] + kDataId);
        FEN_CALL(KindFoldA);
        FEN_CYCLES(2);
        if (r[0] == kFoldedId151) fen::St8(r, ModeState(r) + kMsByte3E39, 1);
    }
    FEN_CYCLES(10);
    r[1] = ModeState(r);
    r[0] = fen::Ld32(r, r[1] + kMsNextSerial);
    fen::St32(r, r[7] + kDataRecordKey, r[0]);
    fen::St32(r, r[1] + kMsNextSerial, r[0] + 1);
    fen::St32(r, r[7] + kDataLinkWord, 0);
    r[0] = fen::LdS16(r, r[5] + kSrLevel);
    if (r[0] == 0) {
        r[0] = fen::LdS16(r, r[5] + kSrKind);
        FEN_CALL(FindListEntryById);
    }
    FEN_CYCLES(10);
    fen::St8(r, r[7] + kDataLevel, r[0]);
    fen::St32(r, r[7] + kDataWord120, fen::Ld32(r, r[5] + kSrWord));
    fen::St16(r, r[7] + kDataValue0E, 1);
    r[0] = r[7] + kDataCondEnabled;
    r[1] = fen::LdS16(r, r[7] + kDataId);
    r[2] = fen::LdS16(r, r[7] + kDataValue0E);
    FEN_CALL(BitSetBuildAll);
    r[0] = r[7] + kDataPairValue;
    FEN_CALL(RandomWordPick);
    FEN_CYCLES(4);
    fen::St16(r, r[7] + kDataBonusMax, 1);
    fen::St16(r, r[7] + kDataPoints, 1);
    r[0] = 100;
    FEN_CALL_NTH(Num1000FromShort, 1);
    fen::St16(r, r[7] + kDataHalf146, r[0]);
    fen::St16(r, r[7] + kDataHalf148, fen::Lsr(r[0], 16));
    r[0] = 100;
    FEN_CALL_NTH(Num1000FromShort, 2);
    FEN_CYCLES(40);
    fen::St16(r, r[7] + kDataHalf14A, r[0]);
    fen::St16(r, r[7] + kDataHalf14C, fen::Lsr(r[0], 16));
    fen::St16(r, r[7] + kDataFrontX, r[6] != 0 ? fen::Ld16(r, r[6]) : 0);
    fen::St16(r, r[7] + kDataFrontY, r[6] != 0 ? fen::Ld16(r, r[6] + 2) : 0);
    Zero16(r, r[7] + kDataFlags);
    Zero8(r, r[7] + kDataByte14E);
    Zero8(r, r[7] + 0x14F);
    Zero16(r, r[7] + 0x20C);
    Zero16(r, r[7] + 0x20E);
    Zero8(r, r[7] + 0x7C);
    fen::St16(r, r[7] + 0x8C, fen::Ld16(r, r[4] + kEntTileX));
    fen::St16(r, r[7] + 0x8E, fen::Ld16(r, r[4] + kEntTileY));
    Zero32(r, r[7] + 0x84);
    Zero32(r, r[7] + 0x88);
    Zero16(r, r[7] + 0x80);
    Zero8(r, r[7] + 0x10B);
    Zero8(r, r[7] + 0x10C);
    Zero32(r, r[7] + kDataProgress);
    Zero8(r, r[7] + 0x23C);
    Zero8(r, r[7] + 0x23D);
    Zero8(r, r[7] + 0x23F);
    r[0] = r[7];
    r[1] = 1;
    FEN_CALL_NTH(InitEntityData, 2);
    r[0] = r[7] + kDataHeldItem;
    FEN_CALL(GameRecClear);
    FEN_CYCLES(60);
    Zero16(r, r[7] + 0x68);
    Zero32(r, r[7] + kDataStatusMask);
    Zero32(r, r[7] + kDataStatusMask + 4);
    fen::St8(r, r[7] + kDataQueued177, 0xFF);
    fen::St8(r, r[7] + kDataQueued178, 0xFF);
    Zero32(r, r[7] + 0x214);
    for (u32 a : {0x151u, 0x150u, 0x179u}) Zero8(r, r[7] + a);
    Zero16(r, r[7] + 0x210);
    Zero16(r, r[7] + 0x212);
    Zero8(r, r[7] + 0x152);
    Zero8(r, r[7] + 0x153);
    Zero16(r, r[7] + 0x192);
    Zero32(r, r[7] + 0x18C);
    for (u32 a : {0x105u, 0x104u, 0x109u, 0x155u}) Zero8(r, r[7] + a);
    fen::St8(r, r[7] + 0x156, 1);
    Zero16(r, r[7] + 0x158);
    Zero16(r, r[7] + 0x15A);
    for (u32 a : {0x15Cu, 0x15Du, 0x15Eu, 0x15Fu, 0x17Cu, 0x106u, 0x107u}) Zero8(r, r[7] + a);
    fen::St8(r, r[7] + 0x10A, 99);
    for (u32 a : {0x162u, 0x163u, 0x164u, 0x165u, 0x170u, 0x171u}) Zero8(r, r[7] + a);
    r[0] = r[4];
    FEN_CALL(EntityShownCheck1);
    FEN_CYCLES(20);
    fen::St8(r, r[7] + 0x160, 1);
    for (u32 a : {0x172u, 0x174u, 0x173u, 0x175u, 0x176u}) Zero8(r, r[7] + a);
    r[0] = fen::LdS16(r, r[7] + kDataKindId);
    r[1] = fen::Ld32(r, kValueMPool);
    if (r[0] == 50 || r[0] == 51 || r[0] == r[1] || r[0] == r[1] + 1) Zero8(r, r[7] + 0x160);
    r[fen::SP] -= 8;
    fen::St16(r, r[fen::SP], fen::Ld16(r, r[4] + kEntTileX));
    fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, r[4] + kEntTileY));
    r[0] = fen::Ld32(r, r[7] + kDataRecordKey);
    r[1] = fen::LdS16(r, r[7] + kDataKindId);
    r[2] = r[fen::SP];
    r[3] = fen::Ld8(r, ModeState(r) + kMsIconPriority);
    FEN_CALL(IconElementCreate);
    r[fen::SP] += 8;
    r[0] = r[4];
    FEN_CALL(CallWithDataBlock);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(ChooseFacingTarget);
    FEN_CYCLES(24);
    Zero16(r, r[7] + kDataLastEffectId);
    Zero32(r, r[7] + 0x18C);
    Zero16(r, r[7] + 0x190);
    Zero8(r, r[7] + 0x166);
    Zero8(r, r[7] + 0x167);
    Zero8(r, r[7] + 0x221);
    Zero16(r, r[7] + 0x168);
    fen::St8(r, r[7] + 0x16A, 0xFF);
    r[0] = r[7] + 0x224;
    r[1] = 24;
    FEN_CALL(MemZero8);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Creates a non-party entity from spawn record r0 on its tile, with its
// kind's stats; r1 set suppresses the random starting status. Result the
// entity, or 0 when the tile blocks the kind or no slot is free.
FEN_FUNC(SpawnEntityAt) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    r[8] = r[1];
    r[0] = fen::LdS16(r, r[5] + kSrX);
    r[1] = fen::LdS16(r, r[5] + kSrY);
    FEN_CALL(GetTilePtr);
    r[1] = r[0];
    r[0] = fen::LdS16(r, r[5] + kSrKind);
    FEN_CALL(KindBlockedOnTile);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = fen::LdS16(r, r[5] + kSrKind);
    FEN_CALL(CreateSecondActor);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = 0;
    r[1] = r[4];
    r[2] = r[5];
    r[3] = fen::Ld32(r, kTargetPairPool);
    FEN_CALL(InitEntityFromSpawnRecord);
    FEN_CYCLES(10);
    r[7] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[7] + kDataSide, 1);
    fen::St8(r, r[7] + kDataByte08, 0);
    fen::St16(r, r[7] + kDataValue0E, fen::Ld16(r, ModeState(r) + fen::Ld32(r, kValue0EOffsetPool)));
    r[0] = r[4];
    FEN_CALL_NTH(CallWithDataBlock, 1);
    r[0] = fen::Ld8(r, r[5] + kSrSpawnKind);
    FEN_CALL_NTH(IdRange1to4Check, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kFloorKindHeld;
        FEN_CALL(ModeFloorKindIs);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            fen::St8(r, r[7] + kDataHeldItem, kHeldRecFlags);
            fen::St16(r, r[7] + kDataHeldItem + 2, 1);
            FEN_CALL(FloorGoalTargetId);
            FEN_CYCLES(3);
            fen::St16(r, r[7] + kDataHeldItem + kGameRecId, r[0]);
            fen::St8(r, r[7] + kDataHeldItem + 1, 0);
        }
    }
    FEN_CYCLES(6);
    r[6] = fen::Ld8(r, r[5] + kSrSpawnKind);
    r[0] = r[7] + kDataObjects;
    r[1] = r[7] + kDataBonusMax;
    r[2] = r[7] + kDataStatsA;
    r[3] = r[7] + kDataStatsB;
    if (((r[6] - kSpecialFirst) & 0xFF) <= kSpecialSpan) {
        FEN_CYCLES(4);
        fen::OutArg(r, 0, r[7] + kDataValue0E);
        fen::OutArg(r, 1, r[6]);
        FEN_CALL(LoadSpecialKindStats);
        r[0] = r[4];
        FEN_CALL_NTH(CallWithDataBlock, 2);
    } else {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, fen::LdS16(r, r[7] + kDataId));
        fen::OutArg(r, 1, fen::Ld8(r, r[7] + kDataLevel));
        FEN_CALL(LoadKindStatsCached);
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[7] + kDataSide) != 0) {
            FEN_CYCLES(2);
            r[0] = r[6] == kSpawnKind10 ? 1 : 0;
            if (r[0] == 0) {
                r[0] = r[6];
                FEN_CALL(IdRangeF0Check);
            }
            FEN_CYCLES(2);
            if (r[0] != 0) fen::St8(r, r[7] + kDataByte08, 1);
        }
    }
    r[0] = r[6];
    FEN_CALL_NTH(IdRange1to4Check, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(10);
        r[0] = fen::LdS16(r, r[7] + kDataBonusMax) + fen::LdS16(r, fen::Ld32(r, kMaxBonusPool));
        r[1] = fen::Ld32(r, kPointsCapPool);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[1])) r[0] = r[1];
        fen::St16(r, r[7] + kDataBonusMax, r[0]);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, ModeState(r) + kMsAreaId) == kAreaBonus) {
        r[0] = r[7] + kDataStatsA;
        r[1] = fen::Ld8(r, fen::Ld32(r, kStatBonusPool));
        FEN_CALL_NTH(RecBytePutA, 1);
        r[0] = r[7] + kDataStatsA + 1;
        r[1] = fen::Ld8(r, fen::Ld32(r, kStatBonusPool) + 1);
        FEN_CALL_NTH(RecBytePutA, 2);
        r[0] = r[7] + kDataStatsB;
        r[1] = fen::Ld8(r, fen::Ld32(r, kStatBonusPool) + 2);
        FEN_CALL_NTH(RecBytePutA_at_02055020, 1);
        r[0] = r[7] + kDataStatsB + 1;
        r[1] = fen::Ld8(r, fen::Ld32(r, kStatBonusPool) + 3);
        FEN_CALL_NTH(RecBytePutA_at_02055020, 2);
    }
    FEN_CYCLES(14);
    r[0] = fen::LdS16(r, r[7] + kDataBonusMax) + fen::LdS16(r, r[7] + kDataBaseMax);
    r[1] = fen::Ld32(r, kPointsCapPool);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[1])) r[0] = r[1];
    fen::St16(r, r[7] + kDataPoints, r[0]);
    fen::St32(r, r[7] + kDataWord120, fen::Ld32(r, r[5] + kSrWord));
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(RefreshEntityAndRestore);
    FEN_CYCLES(4);
    if (r[6] == kSpawnPlain && r[8] == 0 && fen::Ld8(r, r[5] + kSrQuiet) == 0) {
        r[0] = kPercent;
        FEN_CALL(StreamRandBelow);
        r[6] = r[0];
        r[0] = fen::LdS16(r, r[5] + kSrKind);
        FEN_CALL(KindDefByte47);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[6])) {
            r[0] = r[4];
            r[1] = kStartStatusTurns;
            FEN_CALL(StoreStatusBD_1);
            r[0] = r[4];
            r[1] = kKeepDirection;
            FEN_CALL(SetEntityAnimation);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
