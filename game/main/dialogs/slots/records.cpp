// A member's slot entries gathered into the static slot summary from one of
// three sources (a roster record, a team record, a grid entity) and written
// back after the slot menu; the module's small table accessors.
#include "game/declarations/ov29.h"
#include "game/main/dialogs/common.h"
#include "game/main/grid_entity/records.h"

using namespace dialogs;
using namespace dialogs::slots;
using namespace grid;

namespace {
constexpr u32 kEntityCell = 0x0203FA50, kEntityName = 0x0203FA54, kEntitySave = 0x0203FA58, kEntityKind = 0x0203FA5C,
              kEntityBits = 0x0203FA60;
constexpr u32 kRecRoster = 0x0203FBBC, kRecSummary = 0x0203FBC0, kRecName = 0x0203FBC4, kRecFormat = 0x0203FBC8,
              kRecBits = 0x0203FBCC, kRecEntries = 0x0203FBD0;
constexpr u32 kTeamRoster = 0x0203FCFC, kTeamSummary = 0x0203FD00, kTeamName = 0x0203FD04, kTeamFormat = 0x0203FD08,
              kTeamEntries = 0x0203FD0C, kTeamBits = 0x0203FD10;
constexpr u32 kForwardArg = 0x0203FD28, kForwardTarget = 0x0203FD24, kTableB = 0x0203FD34, kTable = 0x0203FD40;
constexpr u32 kRestoreArea = 0x0203FD74, kRestoreSummary = 0x0203FD78, kRestoreModule = 0x0203FD7C;
constexpr u32 kLoadRoster = 0x0203FDE0, kLoadSummary = 0x0203FDE4, kLoadModule = 0x0203FDE8,
              kTeamLoadSummary = 0x0203FE54, kTeamLoadModule = 0x0203FE58, kKindFlagSummary = 0x02041748;
constexpr u32 kCodeY = 'Y', kCodeF = 'F', kCodeD = 'D', kCodeW = 'W', kBitsBytes = 12, kSlotCount = 4;
constexpr u32 kNameBuffer = 12; // the local copy of the 10-byte name

u32 Summary(u32* r, u32 pool) { return fen::Ld32(r, pool); }
void CopyBytes(u32* r, u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}
} // namespace

// Gathers the summary from a grid entity and saves 34 bytes of its data.
FEN_FUNC(EntitySlotsStore) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, r[5] + kEntData);
    fen::St32(r, Summary(r, kEntityCell) + kEntity, 0);
    r[0] = fen::Ld32(r, kEntityName);
    r[1] = r[4];
    FEN_CALL_OVERLAY(FormatKind1NameAlt);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kEntitySave);
    r[1] = r[4] + kDataObjects;
    r[2] = kDataSavedBytes;
    FEN_CALL(MemCopy);
    FEN_CYCLES(10);
    r[0] = Summary(r, kEntityCell);
    fen::St8(r, r[0] + kTeam, fen::Ld8(r, r[4] + kDataLeader));
    fen::St32(r, r[0] + kEntity, r[5]);
    fen::St8(r, r[0] + kKindFlag, fen::LdS16(r, r[4] + kDataKindId) == fen::Ld32(r, kEntityKind) ? 1 : 0);
    fen::St16(r, r[0] + kKind, fen::Ld16(r, r[4] + kDataId));
    CopyBytes(r, fen::Ld32(r, kEntityBits), r[4] + kDataCondEffective, kBitsBytes);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Gathers the summary from roster record n; 0 when the record is not in use.
FEN_FUNC(Rec68SlotsStore) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kNameBuffer;
    r[6] = fen::Sext16(r[0]);
    r[4] = fen::Ld32(r, fen::Ld32(r, kRecRoster)) + kRec68Bytes * r[6];
    if ((fen::Ld8(r, r[4] + kRec68Flags) & 1) == 0) {
        r[0] = 0;
        r[fen::SP] += kNameBuffer;
        FEN_POP_RETURN(kR4ToR8);
    }
    r[5] = Summary(r, kRecSummary);
    fen::St32(r, r[5] + kEntity, 0);
    // The name's one-letter code.
    r[0] = r[6];
    FEN_CALL(RosterSlotContains);
    FEN_CYCLES(2);
    if (r[0] == 1) {
        r[0] = r[6];
        FEN_CALL_NTH(RosterMemberIsSelected, 1);
        r[7] = r[0] == 1 ? kCodeY : kCodeF;
    } else {
        r[0] = r[6];
        FEN_CALL(RosterMemberCanJoin);
        r[7] = r[0] != 0 ? kCodeD : kCodeW;
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = r[4] + kRec68Name;
    r[2] = kNameBytes;
    FEN_CALL(TextCopyBounded);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kRecName);
    r[1] = fen::Ld32(r, kRecFormat);
    r[2] = r[7];
    r[3] = r[fen::SP];
    FEN_CALL(Rec68PrintFormat);
    FEN_CYCLES(5);
    fen::St16(r, r[5] + kKind, fen::Ld16(r, r[4] + kRec68Kind));
    CopyBytes(r, fen::Ld32(r, kRecBits), r[4] + kRec68Bits, kBitsBytes);
    r[0] = fen::LdS16(r, r[4] + kRec68Kind);
    r[1] = r[4] + kRec68Bits;
    FEN_CALL(DefInstFlagsFor);
    FEN_CYCLES(2);
    r[7] = r[0];
    for (r[8] = 0; r[8] < kSlotCount; r[8]++) {
        FEN_CYCLES(8);
        const u32 e = r[4] + kRec68Slots + kRec68SlotBytes * r[8];
        r[0] = fen::Ld32(r, kRecEntries) + kEntryBytes * r[8];
        r[1] = fen::Ld16(r, e + kRec68SlotId);
        FEN_CALL(DefInstInit);
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kRecEntries) + kEntryBytes * r[8];
        const u32 from = r[4] + kRec68Slots + kRec68SlotBytes * r[8];
        fen::St8(r, r[0] + kEntryFlags, fen::Ld8(r, from + kRec68SlotFlags));
        fen::St16(r, r[0] + kEntryBits, r[7]);
        fen::St8(r, r[0] + kEntryCapped, 0);
        fen::St8(r, r[0] + kEntryCount, fen::Ld8(r, from + kRec68SlotCount));
        FEN_CALL(DefInstCount);
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, kRecEntries) + kEntryBytes * r[8] + kEntryCapped, r[0]);
    }
    r[0] = r[6];
    FEN_CALL_NTH(RosterMemberIsSelected, 2);
    FEN_CYCLES(2);
    fen::St8(r, r[5] + kTeam, r[0]);
    r[0] = fen::LdS16(r, r[4] + kRec68Kind);
    FEN_CALL(Rec68KindFlagSet);
    r[0] = 1;
    r[fen::SP] += kNameBuffer;
    FEN_POP_RETURN(kR4ToR8);
}

// Gathers the summary from team record n.
FEN_FUNC(StateRecord104SlotsStore) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kNameBuffer;
    r[4] =
        fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kTeamRoster)) + kRosterRecords104) + kRec104Bytes * fen::Sext16(r[0]);
    r[5] = Summary(r, kTeamSummary);
    fen::St32(r, r[5] + kEntity, 0);
    r[0] = fen::LdS16(r, r[4] + kRec104Member);
    if (r[0] == kNone) {
        fen::St8(r, r[5] + kTeam, 0);
    } else {
        FEN_CALL(RosterMemberIsSelected);
        FEN_CYCLES(1);
        fen::St8(r, r[5] + kTeam, r[0]);
    }
    FEN_CYCLES(3);
    r[7] = fen::Ld8(r, r[5] + kTeam) != 0 ? kCodeY : kCodeF;
    r[0] = r[fen::SP];
    r[1] = r[4] + kRec104Name;
    r[2] = kNameBytes;
    FEN_CALL(TextCopyBounded);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kTeamName);
    r[1] = fen::Ld32(r, kTeamFormat);
    r[2] = r[7];
    r[3] = r[fen::SP];
    FEN_CALL(Rec68PrintFormat);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[4] + kRec104Kind);
    r[1] = r[4] + kRec104Bits;
    FEN_CALL(DefInstFlagsFor);
    FEN_CYCLES(2);
    r[7] = r[0];
    for (r[8] = 0; r[8] < kSlotCount; r[8]++) {
        FEN_CYCLES(8);
        const u32 e = r[4] + kRec104Slots + kEntryBytes * r[8];
        r[0] = fen::Ld32(r, kTeamEntries) + kEntryBytes * r[8];
        r[1] = fen::Ld16(r, e + kEntryId);
        FEN_CALL(DefInstInit);
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kTeamEntries) + kEntryBytes * r[8];
        const u32 from = r[4] + kRec104Slots + kEntryBytes * r[8];
        fen::St8(r, r[0] + kEntryFlags, fen::Ld8(r, from + kEntryFlags));
        fen::St16(r, r[0] + kEntryBits, r[7]);
        fen::St8(r, r[0] + kEntryCapped, fen::Ld8(r, from + kEntryCapped));
        fen::St8(r, r[0] + kEntryCount, fen::Ld8(r, from + kEntryCount));
        r[1] = fen::Ld8(r, from + kEntryCount);
        FEN_CALL(DefInstCount);
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, kTeamEntries) + kEntryBytes * r[8] + kEntryCapped, r[0]);
    }
    r[0] = fen::LdS16(r, r[4] + kRec104Kind);
    FEN_CALL(Rec68KindFlagSet);
    FEN_CYCLES(4);
    fen::St16(r, r[5] + kKind, fen::Ld16(r, r[4] + kRec104Kind));
    CopyBytes(r, fen::Ld32(r, kTeamBits), r[4] + kRec104Bits, kBitsBytes);
    r[0] = 1;
    r[fen::SP] += kNameBuffer;
    FEN_POP_RETURN(kR4ToR8);
}

// Hands a value on to the module's continuation with its fixed first argument.
FEN_FUNC(Rec68Forward) {
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kForwardArg);
    FEN_JUMP(fen::Ld32(r, kForwardTarget));
}

// The address of one 8-byte entry of the module's tables.
FEN_FUNC(Rec68TableAddrB) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kTableB);
    FEN_RETURN_LR();
}

// The address of the module's four 8-byte entries.
FEN_FUNC(Rec68TableAddr) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kTable);
    FEN_RETURN_LR();
}

// Restores a grid entity's saved bytes and its leader byte; the selected slot.
FEN_FUNC(EntitySlotsLoad) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0] + kEntData);
    r[0] = r[4] + kDataObjects;
    r[1] = fen::Ld32(r, kRestoreArea);
    r[2] = kDataSavedBytes;
    FEN_CALL(MemCopy);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kDataLeader, fen::Ld8(r, Summary(r, kRestoreSummary) + kTeam));
    r[0] = fen::LdS16(r, fen::Ld32(r, kRestoreModule) + kSelected);
    FEN_POP_RETURN(kR4);
}

// Writes flags, id and raw count of the four entries back into roster record n; the selected slot.
FEN_FUNC(Rec68SlotsLoad) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kLoadRoster)) + kRec68Bytes * fen::Sext16(r[0]);
    r[2] = Summary(r, kLoadSummary) + kEntries;
    for (r[3] = 0; r[3] < kSlotCount; r[3]++) {
        FEN_CYCLES(7);
        const u32 e = r[1] + kRec68Slots + kRec68SlotBytes * r[3], s = r[2] + kEntryBytes * r[3];
        fen::St8(r, e + kRec68SlotFlags, fen::Ld8(r, s + kEntryFlags));
        fen::St16(r, e + kRec68SlotId, fen::Ld16(r, s + kEntryId));
        fen::St8(r, e + kRec68SlotCount, fen::Ld8(r, s + kEntryCount));
    }
    r[0] = fen::LdS16(r, fen::Ld32(r, kLoadModule) + kSelected);
    FEN_RETURN_LR();
}

// Writes the four entries back into team record n; the selected slot.
FEN_FUNC(StateRecord104SlotsLoad) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(StateRecord104At);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[2] = Summary(r, kTeamLoadSummary) + kEntries;
    for (r[3] = 0; r[3] < kSlotCount; r[3]++) {
        FEN_CYCLES(9);
        const u32 q = r[4] + kRec104Slots + kEntryBytes * r[3], s = r[2] + kEntryBytes * r[3];
        fen::St8(r, q + kEntryFlags, fen::Ld8(r, s + kEntryFlags));
        fen::St16(r, q + kEntryBits, fen::Ld16(r, s + kEntryBits));
        fen::St16(r, q + kEntryId, fen::Ld16(r, s + kEntryId));
        fen::St8(r, q + kEntryCapped, fen::Ld8(r, s + kEntryCapped));
        fen::St8(r, q + kEntryCount, fen::Ld8(r, s + kEntryCount));
    }
    r[0] = fen::LdS16(r, fen::Ld32(r, kTeamLoadModule) + kSelected);
    FEN_POP_RETURN(kR4);
}

// The summary's kind flag: whether the kind is one of the group of four.
FEN_FUNC(Rec68KindFlagSet) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(KindIdInPoolQuad);
    FEN_CYCLES(3);
    fen::St8(r, Summary(r, kKindFlagSummary) + kKindFlag, r[0] != 0 ? 1 : 0);
    FEN_POP_RETURN(kR4);
}

// The summary's name print (variadic, no size limit).
FEN_FUNC(Rec68PrintFormat) { return PrintFormatVariadic(f, r); }
