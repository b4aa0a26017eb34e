// Whole groups of an entity's fields: the 72-byte snapshot for the outcome
// routines, the roster-style record the main program classifies, the reset of
// the action records and the chain update with its message.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kChainTextPools[] = {0x022FA5E4, 0x022FA5E8, 0x022FA5EC};
constexpr u32 kStateKeptClear = 1u << 3 | 1u << 4 | 1u << 6, kStateReady = 1u << 2;
constexpr u32 kRosterRecordBytes = 68;
// Snapshot fields.
constexpr u32 kSnapKind = 0x00, kSnapX = 0x02, kSnapY = 0x04, kSnapMax = 0x06, kSnapStats = 0x08, kSnapLevel = 0x0C,
              kSnapFileWord = 0x10, kSnapTwoParts = 0x14, kSnapHeld = 0x1C, kSnapActions = 0x22, kSnapPair = 0x44,
              kSnapPairSecond = 0x46;
constexpr u32 kSnapActionHalves = 17;
// Roster-style record fields.
constexpr u32 kRosLevel = 0x01, kRosClass = 0x02, kRosClass49 = 0x03, kRosKind = 0x04, kRosValue = 0x08,
              kRosStatA = 0x0C, kRosStatB = 0x0E, kRosActions = 0x22, kRosActionBytes = 6;
} // namespace

// The 72-byte snapshot of entity r1 into r0 (bytes +0x0E/+0x0F untouched).
FEN_FUNC(BuildEntitySnapshot) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    fen::St16(r, r[4] + kSnapKind, fen::Ld16(r, r[6] + kDataId));
    fen::St16(r, r[4] + kSnapX, fen::Ld16(r, r[5] + kEntTileX));
    fen::St16(r, r[4] + kSnapY, fen::Ld16(r, r[5] + kEntTileY));
    fen::St16(r, r[4] + kSnapMax,
              fen::Ld16(r, r[6] + (fen::Ld8(r, r[6] + kDataRebased) != 0 ? kDataPrevMax : kDataBonusMax)));
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kSnapStats + i, fen::Ld8(r, r[6] + kDataStatsA + i));
    }
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kSnapLevel, fen::Ld8(r, r[6] + kDataLevel));
    r[0] = r[fen::SP];
    r[1] = fen::LdS16(r, r[6] + kDataId);
    r[2] = fen::Ld8(r, r[6] + kDataLevel);
    FEN_CALL(FileKindLoad);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSnapFileWord, fen::Ld32(r, r[fen::SP]));
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kSnapTwoParts + 2 * i, fen::Ld16(r, r[6] + kDataHalf146 + 2 * i));
    }
    for (u32 i = 0; i < 3; i++) {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kSnapHeld + 2 * i, fen::Ld16(r, r[6] + kDataHeldItem + 2 * i));
    }
    for (u32 i = 0; i < kSnapActionHalves; i++) {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kSnapActions + 2 * i, fen::Ld16(r, r[6] + kDataObjects + 2 * i));
    }
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kSnapPair, fen::Ld16(r, r[6] + kDataPairValue));
    fen::St16(r, r[4] + kSnapPairSecond, fen::Ld16(r, r[6] + kDataPairSecond));
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Class 0, 1 or 2 of data block r0, through a roster-style record.
FEN_FUNC(EntityRosterClass) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kRosterRecordBytes + 4;
    r[4] = r[0];
    fen::St8(r, r[fen::SP] + kRosterRecordBytes, 0);
    fen::St8(r, r[fen::SP] + kRosterRecordBytes + 1, 1);
    r[0] = r[fen::SP];
    r[1] = fen::LdS16(r, r[4] + kDataId);
    r[2] = 0;
    r[3] = r[fen::SP] + kRosterRecordBytes;
    FEN_CALL(RosterMemberInitA);
    FEN_CYCLES(14);
    r[1] = r[fen::SP];
    fen::St8(r, r[1] + kRosLevel, fen::Ld8(r, r[4] + kDataLevel));
    fen::St8(r, r[1] + kRosClass, fen::Ld8(r, r[4] + kDataStatus));
    fen::St8(r, r[1] + kRosClass49, fen::Ld8(r, r[4] + kDataStatus49));
    fen::St16(r, r[1] + kRosKind, fen::Ld16(r, r[4] + kDataId));
    fen::St16(r, r[1] + kRosValue, fen::Ld16(r, r[4] + kDataValue0E));
    fen::St8(r, r[1] + kRosStatA, fen::Ld8(r, r[4] + kDataStatsA));
    fen::St8(r, r[1] + kRosStatB, fen::Ld8(r, r[4] + kDataStatsB));
    for (u32 i = 0; i < kObjectEntries; i++) {
        FEN_CYCLES(5);
        r[2] = r[4] + kDataObjects + kObjectEntryBytes * i;
        fen::St8(r, r[1] + kRosActions + kRosActionBytes * i, fen::Ld8(r, r[2] + kEeFlags));
        fen::St16(r, r[1] + kRosActions + kRosActionBytes * i + 2, fen::Ld16(r, r[2] + kEeEffectId));
    }
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(KindSuccessorState);
    FEN_CYCLES(2);
    r[fen::SP] += kRosterRecordBytes + 4;
    FEN_POP_RETURN(kR4);
}

// The present action records of entity r0 ready again with their full count.
FEN_FUNC(ResetActionRecords) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = fen::Ld32(r, r[0] + kEntData) + kDataObjects;
    for (r[5] = 0; r[5] < kObjectEntries; r[5]++) {
        FEN_CYCLES(4);
        r[4] = r[6] + kObjectEntryBytes * r[5];
        if ((fen::Ld8(r, r[4] + kEeFlags) & 1) == 0) continue;
        FEN_CYCLES(5);
        fen::St16(r, r[4] + kEeState, (fen::Ld16(r, r[4] + kEeState) & ~kStateKeptClear) | kStateReady);
        r[0] = r[4];
        FEN_CALL(DefInstCountS16);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kEeUses, r[0]);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The chain update of action record r1 of entity r0, reported by its result.
FEN_FUNC(SlotChainMessage) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kEntData) + kDataObjects;
    r[1] = r[5];
    FEN_CALL(DefInstGroupMinCount);
    FEN_CYCLES(3);
    if (r[0] > 2) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[1] = fen::Ld32(r, kChainTextPools[r[0]]);
    r[0] = r[4];
    FEN_CALL(LogMessageIfSeen);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
