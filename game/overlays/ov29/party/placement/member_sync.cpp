// Around entity creation and removal: a party entity's lasting values written
// back into its member record (one entity, or the four party slots); the
// table of up to eight spawn points the layout generator fills and set-up
// turns into entities; and one set-up byte cleared.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"
#include "game/overlays/ov29/party/placement/member_record.h"

using namespace ov29;
using gamestate::kInstFlags;
using gamestate::kInstFlags2;
using gamestate::kInstSize;
using gamestate::kUsed;

namespace {
constexpr u32 kReplaceId380Pool = 0x022FE188, kReplaceId980Pool = 0x022FE18C, kRosterIndexOldPool = 0x022FE190,
              kRosterIndexNewPool = 0x022FE194, kPoolFlagBytePool = 0x022FE4B8;
constexpr u32 kIdRange380 = 380, kIdRange980 = 980, kIdRangeSpan = 2, kActionHalves = 17;
constexpr u32 kNoMember = 0xFFFF;
// Spawn points: 8 records of 6 bytes, then the count.
constexpr u32 kMsSpawnPoints = 0x5E0, kMsSpawnPointCount = kMsWord610, kSpawnPointsMax = 8, kPointBytes = 6;
constexpr u32 kSpKind = 0, kSpSpawnKind = 2, kSpInUse = 3, kSpX = 4, kSpY = 5;

inline u32 Point(u32 ms, u32 i) { return ms + kMsSpawnPoints + kPointBytes * i; }
} // namespace

// Writes data block r1's lasting values into member record r0.
FEN_FUNC(SyncMemberRecord) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(StateRecord104At);
    FEN_CYCLES(60);
    fen::St16(r, r[0] + kMrPoints, fen::Ld16(r, r[4] + kDataPoints));
    fen::St16(r, r[0] + kMrMaxPoints, fen::Ld16(r, r[4] + kDataBonusMax));
    fen::St32(r, r[0] + kMrWord18, fen::Ld32(r, r[4] + kDataTotal));
    for (u32 j = 0; j < 2; j++) {
        fen::St8(r, r[0] + kMrStatPairA + j, fen::Ld8(r, r[4] + kDataStatsA + j));
        fen::St8(r, r[0] + kMrStatPairB + j, fen::Ld8(r, r[4] + kDataStatsB + j));
    }
    r[1] = fen::Ld16(r, r[4] + kDataKindId);
    if (((r[1] - kIdRange380) & 0xFFFF) <= kIdRangeSpan)
        fen::St16(r, r[0] + kMrKind, fen::Ld32(r, kReplaceId380Pool));
    else if (((r[1] - kIdRange980) & 0xFFFF) <= kIdRangeSpan)
        fen::St16(r, r[0] + kMrKind, fen::Ld32(r, kReplaceId980Pool));
    for (u32 h = 0; h < kActionHalves; h++)
        fen::St16(r, r[0] + kMrActions + 2 * h, fen::Ld16(r, r[4] + kDataObjects + 2 * h));
    fen::St8(r, r[0] + kMrLevel, fen::Ld8(r, r[4] + kDataLevel));
    fen::St16(r, r[0] + kMrValue0E, fen::Ld16(r, r[4] + kDataValue0E));
    for (u32 w = 0; w < 3; w++)
        fen::St32(r, r[0] + kMrEnabledBits + 4 * w, fen::Ld32(r, r[4] + kDataCondEnabled + 4 * w));
    fen::St8(r, r[0] + kMrByte58, fen::Ld8(r, r[4] + kDataBehaviour));
    fen::St16(r, r[0] + kMrHalf5A, fen::Ld16(r, r[4] + kDataPairValue));
    fen::St16(r, r[0] + kMrHalf5C, fen::Ld16(r, r[4] + kDataPairSecond));
    for (u32 h = 0; h < 4; h++) fen::St16(r, r[0] + kMrValues44 + 2 * h, fen::Ld16(r, r[4] + kDataHalf146 + 2 * h));
    for (u32 h = 0; h < 3; h++) fen::St16(r, r[0] + kMrGameRec + 2 * h, fen::Ld16(r, r[4] + kDataHeldItem + 2 * h));
    if (fen::LdS16(r, r[0] + kMrRosterIndex) == fen::Ld32(r, kRosterIndexOldPool))
        fen::St16(r, r[0] + kMrRosterIndex, fen::Ld32(r, kRosterIndexNewPool));
    FEN_POP_RETURN(kR4);
}

// Writes every party entity back into its member record, its in-use action
// records' flag bit 0 of u16 +2 cleared first.
FEN_FUNC(SyncPartyMemberRecords) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022FC99C);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[6] = fen::Ld32(r, r[4] + kEntData);
        if (fen::Ld16(r, r[6] + kDataMember) == kNoMember) continue;
        for (u32 j = 0; j < kObjectEntries; j++) {
            FEN_CYCLES(6);
            r[0] = r[6] + kDataObjects + kInstSize * j;
            if ((fen::Ld8(r, r[0] + kInstFlags) & kUsed) != 0)
                fen::St16(r, r[0] + kInstFlags2, fen::Ld16(r, r[0] + kInstFlags2) & ~1u);
        }
        r[0] = fen::LdS16(r, r[6] + kDataMember);
        r[1] = r[6];
        FEN_CALL(SyncMemberRecord);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Notes a spawn point at (r0, r1) of kind r2 and spawn kind r3: a point
// already there is replaced; a ninth new one is dropped.
FEN_FUNC(SetSpawnPoint) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = ModeState(r);
    r[4] = fen::Ld32(r, r[5] + kMsSpawnPointCount);
    for (r[12] = 0; static_cast<s32>(r[12]) < static_cast<s32>(r[4]); r[12]++) {
        FEN_CYCLES(8);
        const u32 p = Point(r[5], r[12]);
        if (fen::Ld8(r, p + kSpInUse) == 0 || fen::Ld8(r, p + kSpX) != r[0] || fen::Ld8(r, p + kSpY) != r[1])
            continue;
        fen::St16(r, p + kSpKind, r[2]);
        fen::St8(r, p + kSpSpawnKind, r[3]);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[4]) >= static_cast<s32>(kSpawnPointsMax)) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(10);
    const u32 p = Point(r[5], r[4]);
    fen::St8(r, p + kSpInUse, 1);
    fen::St8(r, p + kSpX, r[0]);
    fen::St8(r, p + kSpY, r[1]);
    fen::St16(r, p + kSpKind, r[2]);
    fen::St8(r, p + kSpSpawnKind, r[3]);
    fen::St32(r, r[5] + kMsSpawnPointCount, r[4] + 1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Spawns an entity, quietly, at every spawn point in use.
FEN_FUNC(SpawnAtSpawnPoints) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kSrBytes;
    FEN_CALL(LoadDefSetIfMode);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, ModeState(r) + kMsSpawnPointCount));
         r[4]++) {
        FEN_CYCLES(6);
        r[5] = Point(ModeState(r), r[4]);
        if (fen::Ld8(r, r[5] + kSpInUse) == 0) continue;
        FEN_CYCLES(14);
        r[0] = r[fen::SP];
        fen::St16(r, r[0] + kSrKind, fen::Ld16(r, r[5] + kSpKind));
        fen::St8(r, r[0] + kSrSpawnKind, fen::Ld8(r, r[5] + kSpSpawnKind));
        fen::St32(r, r[0] + kSrWord, 0);
        fen::St16(r, r[0] + kSrLevel, 0);
        fen::St16(r, r[0] + kSrX, fen::Ld8(r, r[5] + kSpX));
        fen::St16(r, r[0] + kSrY, fen::Ld8(r, r[5] + kSpY));
        fen::St8(r, r[0] + kSrQuiet, 0);
        r[1] = 1;
        FEN_CALL(SpawnEntityAt);
    }
    FEN_CALL(UnloadDefSetIfMode);
    FEN_CYCLES(2);
    r[fen::SP] += kSrBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

// Empties the spawn-point table.
FEN_FUNC(ClearSpawnPointCount) {
    FEN_CYCLES(4);
    fen::St32(r, ModeState(r) + kMsSpawnPointCount, 0);
    FEN_RETURN_LR();
}

// Clears the set-up byte its pool word names.
FEN_FUNC(ClearPoolFlagByte) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kPoolFlagBytePool), 0);
    FEN_RETURN_LR();
}
