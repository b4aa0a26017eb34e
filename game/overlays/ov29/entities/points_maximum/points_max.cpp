// A kind-1 entity's points maximum is never stored: it is the base maximum
// +0x12 plus the bonus +0x16, capped. The bonus is rebuilt from the condition
// bits, the current points pulled down to the new maximum; the restore fills
// points and counters; the re-basing takes a new base from a table row; the
// party refresh also notes whether any member has condition 65.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;
using gamestate::kInstCount;
using gamestate::kInstFlags;
using gamestate::kInstFlags2;
using gamestate::kInstSize;
using gamestate::kUsed;

namespace {
constexpr u32 kBonusAmountPool = 0x022FB834, kRecomputeCapPool = 0x022FB838, kRestoreCapPool = 0x022FB91C;
constexpr u32 kRowTablePool = 0x022FBF04;
constexpr u32 kConditionBonus = 56, kConditionFlag100 = 57, kConditionParty = 65;
constexpr u32 kFlag100 = 0x100, kGateShield = 2;
constexpr u32 kRebaseCap = 999, kRowBytes = 12, kRowMax = 2, kRowStats = 6;

inline u32 Record(u32 data, u32 i) { return data + kDataObjects + kInstSize * i; }

// min(+0x12 + +0x16, cap), signed.
inline u32 CappedMaximum(u32* r, u32 data, u32 cap) {
    const u32 m = fen::LdS16(r, data + kDataBonusMax) + fen::LdS16(r, data + kDataBaseMax);
    return static_cast<s32>(m) > static_cast<s32>(cap) ? cap : m;
}
} // namespace

// Rebuilds entity r0's bonus from its conditions and pulls its points down
// to the new maximum.
FEN_FUNC(RecomputeEntityBonus) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, r[4] + kEntData);
    fen::St16(r, r[5] + kDataBaseMax, 0);
    r[0] = r[4];
    FEN_CALL_NTH(StatusD5Test12, 1);
    r[7] = r[0];
    r[0] = r[4];
    r[1] = kConditionBonus;
    FEN_CALL_NTH(EntityHasConditionB, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        r[0] = fen::LdS16(r, fen::Ld32(r, kBonusAmountPool));
        fen::St16(r, r[5] + kDataBaseMax, fen::LdS16(r, r[5] + kDataBaseMax) + r[0]);
    }
    for (r[6] = 0; r[6] < kObjectEntries; r[6]++) {
        FEN_CYCLES(5);
        r[2] = Record(r[5], r[6]);
        if ((fen::Ld8(r, r[2] + kInstFlags) & kUsed) == 0) continue;
        FEN_CYCLES(5);
        fen::St16(r, r[2] + kInstFlags2, fen::Ld16(r, r[2] + kInstFlags2) & ~kFlag100);
        r[0] = r[4];
        r[1] = kConditionFlag100;
        FEN_CALL_NTH(EntityHasConditionB, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(4);
        r[2] = Record(r[5], r[6]);
        fen::St16(r, r[2] + kInstFlags2, fen::Ld16(r, r[2] + kInstFlags2) | kFlag100);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MemberBonusRefresh);
    FEN_CYCLES(2);
    if (r[7] == kGateShield) {
        r[0] = r[4];
        FEN_CALL_NTH(StatusD5Test12, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            FEN_CALL(ResetKindBytePair);
        }
    }
    FEN_CYCLES(8);
    r[0] = CappedMaximum(r, r[5], fen::Ld32(r, kRecomputeCapPool));
    if (static_cast<s32>(fen::LdS16(r, r[5] + kDataPoints)) > static_cast<s32>(r[0]))
        fen::St16(r, r[5] + kDataPoints, r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Rebuilds entity r0's bonus; with r1 set also fills its points and the
// counters of its in-use action records.
FEN_FUNC(RefreshEntityAndRestore) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[7] = r[1];
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = r[4];
    FEN_CALL(RecomputeEntityBonus);
    FEN_CYCLES(2);
    if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(8);
    r[5] = fen::Ld32(r, r[4] + kEntData);
    fen::St16(r, r[5] + kDataPoints, CappedMaximum(r, r[5], fen::Ld32(r, kRestoreCapPool)));
    for (r[6] = 0; r[6] < kObjectEntries; r[6]++) {
        FEN_CYCLES(5);
        r[0] = Record(r[5], r[6]);
        if ((fen::Ld8(r, r[0] + kInstFlags) & kUsed) == 0) continue;
        FEN_CALL(DefInstCount);
        FEN_CYCLES(3);
        fen::St8(r, Record(r[5], r[6]) + kInstCount, r[0]);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Gives entity r0 a new base from row r1 of the 12-byte table, noting the row
// and byte r2, then rebuilds its condition bits and restores it.
FEN_FUNC(RebaseEntityFromTable) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[5] + kDataRebased, 1);
    FEN_CYCLES(24);
    fen::St16(r, r[5] + kDataPrevMax, CappedMaximum(r, r[5], kRebaseCap));
    r[3] = fen::Ld32(r, kRowTablePool) + kRowBytes * r[6];
    fen::St16(r, r[5] + kDataBaseMax, 0);
    fen::St16(r, r[5] + kDataHalf18, 0);
    fen::St16(r, r[5] + kDataBonusMax, fen::Ld16(r, r[3] + kRowMax));
    fen::St16(r, r[5] + kDataPoints, fen::Ld16(r, r[3] + kRowMax));
    for (u32 j = 0; j < 4; j++) fen::St8(r, r[5] + kDataStatsA + j, fen::Ld8(r, r[3] + kRowStats + j));
    fen::St16(r, r[5] + kDataRowIndex, r[6]);
    fen::St8(r, r[5] + kDataPendingDir, r[7]);
    r[0] = r[5] + kDataCondEnabled;
    r[1] = fen::LdS16(r, r[5] + kDataId);
    r[2] = fen::LdS16(r, r[5] + kDataValue0E);
    FEN_CALL(BitSetBuildAll);
    r[0] = r[4];
    FEN_CALL(CallWithDataBlock);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(RefreshEntityAndRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Rebuilds the bonus of every party entity and notes condition 65.
FEN_FUNC(RefreshPartyAndFlag65) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[4]);
        FEN_CALL(RecomputeEntityBonus);
    }
    FEN_CYCLES(2);
    r[0] = kConditionParty;
    FEN_CALL(PartyHasCondition);
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + kMsPartyCond65, r[0] != 0 ? 1 : 0);
    FEN_POP_RETURN(kR4);
}
