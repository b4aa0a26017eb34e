// The choice lists of the party choice dialogs: reset, the party's members as
// entries, further entities or member records added one by one with the
// exclusion tests of each kind, a named entry, and the members' choice flags.
#include "game/overlays/ov29/screens/menus/choice_list.h"

using namespace ov29;
using namespace ov29::menus;

namespace {
constexpr u32 kNoValue = 0xFFFFFFFF;
constexpr u32 kExcludedKind = 214;
// The 104-byte member record: present bit, holder byte, kind byte, range value.
constexpr u32 kMemberFlags = 0x0, kMemberHolder = 0x1, kMemberKind = 0x3, kMemberRange = 0x8;
constexpr u32 kMemberPresent = 1;

inline u32 EntryAt(u32* r, u32 list, u32 i) { return list + kChoiceEntries + fen::Lsl(i, 5); }
} // namespace

// Empties the list at r0 and sets its mode to r1.
FEN_FUNC(ChoiceListReset) {
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kChoiceMode, r[1]);
    r[2] = 0;
    fen::St32(r, r[0] + kChoiceCount, r[2]);
    for (r[3] = 0; r[3] < kChoiceMax; r[3]++) {
        FEN_CYCLES(5);
        fen::St8(r, EntryAt(r, r[0], r[3]) + kEntryName, r[2]);
        fen::St8(r, EntryAt(r, r[0], r[3]) + kEntryAttribute, kAttributePlain);
    }
    FEN_RETURN_LR();
}

// The list at r0 in mode r1 with the party's members that pass the tests of
// flags A (r3) and B (stack word), each valued by its slot; the entries left
// over are emptied.
FEN_FUNC(ChoiceListFromParty) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[3];
    r[6] = fen::InArg(r, f, 0);
    FEN_CALL(ChoiceListReset);
    for (r[7] = 0; r[7] < kPartySlots; r[7]++) {
        FEN_CYCLES(10);
        if (static_cast<s32>(fen::Ld32(r, r[4] + kChoiceCount)) >= static_cast<s32>(kChoiceMax)) break;
        r[0] = r[4];
        r[1] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[7], 2));
        r[2] = r[7];
        r[3] = 0;
        fen::OutArg(r, 0, r[5]);
        fen::OutArg(r, 1, r[6]);
        FEN_CALL(ChoiceListFillEntity);
        FEN_CYCLES(3);
        if (r[0] != 0) fen::St32(r, r[4] + kChoiceCount, fen::Ld32(r, r[4] + kChoiceCount) + 1);
    }
    for (r[0] = fen::Ld32(r, r[4] + kChoiceCount); static_cast<s32>(r[0]) < static_cast<s32>(kChoiceMax); r[0]++) {
        FEN_CYCLES(8);
        fen::St32(r, EntryAt(r, r[4], r[0]) + kEntryValue, kNoValue);
        fen::St32(r, EntryAt(r, r[4], r[0]) + kEntryPointer, 0);
        fen::St8(r, r[4] + kChoiceEntryStates + r[0], 0);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Adds the entity or member record r1 with value r2 (stack words: flags A and
// B) to the list at r0; the new entry's index, or -1 when the list is full or
// the candidate is excluded.
FEN_FUNC(ChoiceListAdd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    const u32 flagA = fen::InArg(r, f, 0), flagB = fen::InArg(r, f, 1);
    if (static_cast<s32>(fen::Ld32(r, r[4] + kChoiceCount)) >= static_cast<s32>(kChoiceMax)) {
        r[0] = kNoValue;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    const u32 mode = fen::Ld32(r, r[4] + kChoiceMode);
    if (mode == kChoiceModeEntities) {
        fen::OutArg(r, 0, flagA);
        fen::OutArg(r, 1, flagB);
        FEN_CALL(ChoiceListFillEntity);
    } else if (mode == kChoiceModeRecords) {
        r[3] = flagA;
        fen::OutArg(r, 0, flagB);
        FEN_CALL(ChoiceListFillRecord);
    } else {
        r[0] = 0;
    }
    FEN_CYCLES(5);
    if (r[0] == 0) {
        r[0] = kNoValue;
    } else {
        r[0] = fen::Ld32(r, r[4] + kChoiceCount);
        fen::St32(r, r[4] + kChoiceCount, r[0] + 1);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Names the entry at r0 with the text at r1 (ten bytes at most) in attribute r2.
FEN_FUNC(ChoiceListSetName) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[0] = r[4] + kEntryName;
    r[2] = kChoiceNameSize;
    FEN_CALL(TextCopyPadded);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kEntryAttribute, r[5]);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Every party member may be chosen without being greyed.
FEN_FUNC(PartyFlag161SetAll) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[4], 2));
        r[0] = r[5];
        FEN_CALL(EntityExists_at_0234EC14);
        FEN_CYCLES(3);
        if (r[0] != 0) fen::St8(r, fen::Ld32(r, r[5] + kEntData) + kDataChoiceFlag, 1);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Fills entry `count` of the list at r0 with the entity r1 and value r2 unless
// flags A and B (stack bytes) exclude it; 1 when filled.
FEN_FUNC(ChoiceListFillEntity) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::InArg<u8>(r, f, 0);
    r[8] = fen::InArg<u8>(r, f, 1);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_0234EC14);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    if (r[7] != 0 && fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataLeader) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[7] != 0) {
        FEN_CALL(ModeByte75CAllows);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatus);
            FEN_CALL(LiteralRoutineVeneer);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
        }
    }
    if (r[8] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataMember);
        FEN_CALL_NTH(StateRecord104At, 1);
        r[0] = fen::LdS16(r, r[0] + kMemberRange);
        FEN_CALL(RosterIndexReserved);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataMember);
    FEN_CALL_NTH(StateRecord104At, 2);
    r[0] = fen::LdS16(r, r[0] + kMemberRange);
    FEN_CALL(PoolVeneer9C34);
    FEN_CYCLES(12);
    r[7] = fen::Ld32(r, r[4] + kChoiceCount);
    r[8] = EntryAt(r, r[4], r[7]);
    fen::St8(r, r[8] + kEntryClass, r[0]);
    fen::St32(r, r[8] + kEntryPointer, r[5]);
    fen::St32(r, r[8] + kEntryValue, r[6]);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataChoiceFlag) == 0 ? kStateGreyed : 0;
    fen::St8(r, r[4] + kChoiceEntryStates + r[7], r[0]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Fills entry `count` of the list at r0 with the member record r1 and value r2
// unless flag A (r3) or flag B (stack byte) excludes it; 1 when filled.
FEN_FUNC(ChoiceListFillRecord) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg<u8>(r, f, 0);
    const auto excluded = [&] {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    };
    if ((fen::Ld8(r, r[5] + kMemberFlags) & kMemberPresent) == 0) return excluded();
    FEN_CYCLES(3);
    if (r[7] != 0 && fen::Ld8(r, r[5] + kMemberHolder) != 0) return excluded();
    if (r[8] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[5] + kMemberRange);
        FEN_CALL(RosterIndexReserved);
        FEN_CYCLES(2);
        if (r[0] != 0) return excluded();
    }
    if (r[7] != 0) {
        FEN_CALL(ModeByte75CAllows);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::Ld8(r, r[5] + kMemberKind);
            FEN_CALL(IdIs215Class);
            FEN_CYCLES(4);
            if (r[0] != 0 || fen::Ld8(r, r[5] + kMemberKind) == kExcludedKind) return excluded();
        }
    }
    FEN_CYCLES(9);
    r[7] = fen::Ld32(r, r[4] + kChoiceCount);
    r[8] = EntryAt(r, r[4], r[7]);
    fen::St32(r, r[8] + kEntryPointer, r[5]);
    fen::St32(r, r[8] + kEntryValue, r[6]);
    fen::St8(r, r[4] + kChoiceEntryStates + r[7], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
