// Preparing the current team's records around the grid mode: restoring and
// resetting their counters, trimming entry flags, dropping reserved members,
// swapping a kind for kind 536 and back, and the preparation sequences.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kEntrySize = 8, kEntryFlags = 0, kEntryHalf2 = 2, kEntryCount = 6;
constexpr u32 kEntryFlagsKept = 0x0F;
constexpr u32 kRecTaken = 8; // flag bit 3, taken as in use by the reset
constexpr u32 kResetKeep = 0xF6;
constexpr u32 kNumWhole = 100;
constexpr u32 kSwapKind = 536;
constexpr u32 kRestoreSwap = 2, kRestoreK3 = 1;
constexpr u32 kAllFlags = 0xFFFFFFFF;
inline u32 CurRecord(u32* r, u32 block, u32 k) { return fen::Ld32(r, block + kBlockCurRecords) + kTeamRecSize * k; }
} // namespace

// Both Num1000 fields of a record to 100.
FEN_FUNC(RosterTeamRecordNum1000Reset) {
    FEN_CYCLES(6);
    fen::St16(r, r[0] + kRecNumB, kNumWhole);
    fen::St16(r, r[0] + kRecNumA, kNumWhole);
    fen::St16(r, r[0] + kRecNumB + 2, 0);
    fen::St16(r, r[0] + kRecNumA + 2, 0);
    FEN_RETURN_LR();
}

// Restores each in-use record: +14 from +16, the Num1000 fields, the entry counts and the position.
FEN_FUNC(RosterTeamRecordsRestore) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(8);
        r[5] = CurRecord(r, Block(r, 0x02057DF8), r[4]);
        if ((fen::Ld8(r, r[5] + kRecFlags) & kInUse) == 0) continue;
        fen::St16(r, r[5] + kRecHalf14, fen::Ld16(r, r[5] + kRecHalf16));
        r[0] = r[5];
        FEN_CALL(RosterTeamRecordNum1000Reset);
        for (r[6] = 0; r[6] < 4; r[6]++) {
            FEN_CYCLES(5);
            r[0] = r[5] + kRecEntries + kEntrySize * r[6];
            if ((fen::Ld8(r, r[0] + kEntryFlags) & 1) == 0) continue;
            FEN_CALL(DefInstCount);
            fen::St8(r, r[5] + kRecEntries + kEntrySize * r[6] + kEntryCount, r[0]);
        }
        fen::St16(r, r[5] + kRecPosition, r[4]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Keeps the low four flag bits of every used entry of the in-use records.
FEN_FUNC(RosterTeamEntryFlagsTrim) {
    FEN_CYCLES(6);
    r[3] = Block(r, 0x02057E8C);
    for (r[0] = 0; r[0] < 4; r[0]++) {
        FEN_CYCLES(6);
        r[1] = CurRecord(r, r[3], r[0]);
        if ((fen::Ld8(r, r[1] + kRecFlags) & kInUse) == 0) continue;
        for (r[2] = 0; r[2] < 4; r[2]++) {
            r[12] = r[1] + kRecEntries + kEntrySize * r[2] + kEntryFlags;
            if ((fen::Ld8(r, r[12]) & 1) != 0) fen::St8(r, r[12], fen::Ld8(r, r[12]) & kEntryFlagsKept);
        }
    }
    FEN_RETURN_LR();
}

// Takes the records of reserved members out of use.
FEN_FUNC(RosterTeamSpecialDrop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(6);
        r[5] = CurRecord(r, Block(r, 0x02057EF0), r[4]);
        if ((fen::Ld8(r, r[5] + kRecFlags) & kInUse) == 0) continue;
        r[0] = fen::LdS16(r, r[5] + kRecMember);
        FEN_CALL(RosterIndexReserved);
        if (r[0] == 1) fen::St8(r, r[5] + kRecFlags, 0);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Resets the records for the grid mode's start; reserved members go back into team 0's slots.
FEN_FUNC(RosterTeamRecordsReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(8);
        r[5] = CurRecord(r, Block(r, 0x02058060), r[4]);
        if ((fen::Ld8(r, r[5] + kRecFlags) & (kInUse | kRecTaken)) == 0) continue;
        r[7] = fen::LdS16(r, r[5] + kRecMember);
        fen::St16(r, r[5] + kRecHalf14, fen::Ld16(r, r[5] + kRecHalf16));
        r[0] = r[5];
        FEN_CALL(RosterTeamRecordNum1000Reset);
        for (r[6] = 0; r[6] < 4; r[6]++) {
            FEN_CYCLES(5);
            r[0] = r[5] + kRecEntries + kEntrySize * r[6];
            if ((fen::Ld8(r, r[0] + kEntryFlags) & 1) == 0) continue;
            FEN_CALL(DefInstCount);
            r[1] = r[5] + kRecEntries + kEntrySize * r[6];
            fen::St8(r, r[1] + kEntryCount, r[0]);
            fen::St16(r, r[1] + kEntryHalf2, 0);
        }
        fen::St16(r, r[5] + kRecPosition, r[4]);
        fen::St8(r, r[5] + kRecFlags, (fen::Ld8(r, r[5] + kRecFlags) & kResetKeep) | kInUse);
        r[0] = r[7];
        FEN_CALL(RosterIndexReserved);
        if (r[0] != 1) continue;
        r[0] = r[7], r[1] = 0;
        FEN_CALL(RosterTeamSlotAdd);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// For an id of 103 to 176: kind K1 becomes kind 536 in the in-use records.
FEN_FUNC(RosterTeamKindSwapIn) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(IdIn103To176);
    if (r[0] != 1) FEN_POP_RETURN(kR4);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(StateRecord104At);
        if ((fen::Ld8(r, r[0] + kRecFlags) & kInUse) != 0 &&
            fen::LdS16(r, r[0] + kRecKind) == fen::Ld32(r, 0x02058640))
            fen::St16(r, r[0] + kRecKind, kSwapKind);
    }
    FEN_POP_RETURN(kR4);
}

// RosterTeamKindRestore for all four records.
FEN_FUNC(RosterTeamKindRestoreAll) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = r[5];
        FEN_CALL(RosterTeamKindRestore);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Turns a record's kind 536 back into K2, or K3 into K3 - 1, as the flags ask.
FEN_FUNC(RosterTeamKindRestore) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(RosterIndexNoEntry);
    if (r[0] == 1) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[4];
    FEN_CALL(StateRecord104At);
    if ((fen::Ld8(r, r[0] + kRecFlags) & kInUse) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(6);
    if ((r[5] & kRestoreSwap) != 0 && fen::LdS16(r, r[0] + kRecKind) == kSwapKind) {
        fen::St16(r, r[0] + kRecKind, fen::Ld32(r, 0x020586E8));
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[1] = fen::Ld32(r, 0x020586EC);
    if ((r[5] & kRestoreK3) != 0 && fen::LdS16(r, r[0] + kRecKind) == r[1]) fen::St16(r, r[0] + kRecKind, r[1] - 1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Drops reserved members, restores swapped kinds and restores the records.
FEN_FUNC(RosterTeamPrepare) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(RosterTeamSpecialDrop);
    r[0] = kAllFlags;
    FEN_CALL(RosterTeamKindRestoreAll);
    FEN_CALL(RosterTeamRecordsRestore);
    FEN_POP_RETURN(0);
}

// The preparation for an id: trims, drops, restores, rebuilds for the id and clears the team flag.
FEN_FUNC(RosterTeamPrepareForId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(RosterTeamEntryFlagsTrim);
    FEN_CALL(RosterTeamSpecialDrop);
    r[0] = kAllFlags;
    FEN_CALL(RosterTeamKindRestoreAll);
    FEN_CALL(RosterTeamRecordsRestore);
    r[0] = r[4];
    FEN_CALL(RosterTeamRebuildForId);
    r[0] = 0;
    FEN_CALL(RosterTeamFlagSet);
    FEN_POP_RETURN(kR4);
}
