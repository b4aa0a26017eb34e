// The roster block's accessors: member entries and current-team records by
// number, member-index tests, team slot lookups, the selected member, the
// current team switch and the clearing of the team tables.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
// The current team's selected slot, sign-extended.
inline u32 CurSelected(u32* r, u32 block) {
    return fen::LdS16(r, block + kBlockSelected + 2 * fen::Ld8(r, block + kBlockCurTeam));
}
// Clears one team's slots, selected slot, flag byte and its records' flag bytes.
inline void ClearTeam(u32* r, u32 block, u32 team) {
    for (u32 j = 0; j < 4; j++) {
        fen::St8(r, block + kBlockTeamRecords + kTeamRecordsStride * team + kTeamRecSize * j + kRecFlags, 0);
        fen::St16(r, block + kBlockSlots + kTeamSlotsStride * team + 2 * j, kNone);
    }
    fen::St16(r, block + kBlockSelected + 2 * team, kNone);
    fen::St8(r, block + kBlockTeamFlags + team, 0);
}
// The first of four s16 slots equal to the whole argument, or -1.
inline u32 SlotScan(u32* r, u32 slots, u32 member) {
    for (u32 i = 0; i < 4; i++)
        if (fen::LdS16(r, slots + 2 * i) == member) return i;
    return kNone;
}
} // namespace

// Empties the slots, selections and flag bytes of all three teams.
FEN_FUNC(RosterTeamTablesClear) {
    FEN_CYCLES(40);
    r[2] = Block(r, 0x02056154);
    for (r[3] = 0; r[3] < 3; r[3]++) ClearTeam(r, r[2], r[3]);
    FEN_RETURN_LR();
}

// Empties team 1's tables.
FEN_FUNC(RosterTeam1Clear) {
    FEN_CYCLES(16);
    ClearTeam(r, Block(r, 0x020561BC), 1);
    FEN_RETURN_LR();
}

// Empties team 2's tables.
FEN_FUNC(RosterTeam2Clear) {
    FEN_CYCLES(16);
    ClearTeam(r, Block(r, 0x02056224), 2);
    FEN_RETURN_LR();
}

// Whether a value is negative or one of the two reserved no-entry values.
FEN_FUNC(RosterIndexNoEntry) {
    FEN_CYCLES(6);
    r[0] = r[0] == fen::Ld32(r, 0x0205625C) || r[0] == fen::Ld32(r, 0x02056260) || S(r[0]) < 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether a value is one of the two reserved values a team record may hold.
FEN_FUNC(RosterIndexReserved) {
    FEN_CYCLES(6);
    r[0] = r[0] == fen::Ld32(r, 0x0205628C) || r[0] == fen::Ld32(r, 0x02056290) ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether a value is a member index of the table.
FEN_FUNC(RosterIndexValid) {
    FEN_CYCLES(5);
    r[0] = S(r[0]) >= 0 && S(r[0]) < S(fen::Ld32(r, 0x020562B4)) ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether a value is negative.
FEN_FUNC(RosterIndexNegative) {
    FEN_CYCLES(3);
    r[0] = S(r[0]) < 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Makes a team current: its index and the two current-team pointers.
FEN_FUNC(RosterTeamSetup) {
    FEN_CYCLES(8);
    r[1] = Block(r, 0x02056314);
    fen::St8(r, r[1] + kBlockCurTeam, r[0]);
    fen::St32(r, r[1] + kBlockCurRecords, r[1] + kBlockTeamRecords + kTeamRecordsStride * r[0]);
    fen::St32(r, r[1] + kBlockCurSlots, r[1] + kBlockSlots + kTeamSlotsStride * r[0]);
    FEN_RETURN_LR();
}

// Sets the current team's flag byte.
FEN_FUNC(RosterTeamFlagSet) {
    FEN_CYCLES(5);
    r[1] = Block(r, 0x02056338);
    fen::St8(r, r[1] + kBlockTeamFlags + fen::Ld8(r, r[1] + kBlockCurTeam), r[0]);
    FEN_RETURN_LR();
}

// The current team's flag byte.
FEN_FUNC(RosterActiveTeamByte) {
    FEN_CYCLES(5);
    r[1] = Block(r, 0x0205635C);
    r[0] = fen::Ld8(r, r[1] + kBlockTeamFlags + fen::Ld8(r, r[1] + kBlockCurTeam));
    FEN_RETURN_LR();
}

// Whether team 0 or team 1 has its flag byte set.
FEN_FUNC(RosterTeamFlagAny01) {
    FEN_CYCLES(6);
    r[1] = Block(r, 0x02056388);
    r[0] = fen::Ld8(r, r[1] + kBlockTeamFlags) != 0 || fen::Ld8(r, r[1] + kBlockTeamFlags + 1) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// The current team's record by number, 0 for -1.
FEN_FUNC(StateRecord104At) {
    FEN_CYCLES(5);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = fen::Ld32(r, Block(r, 0x020563B8) + kBlockCurRecords) + kTeamRecSize * r[0];
    FEN_RETURN_LR();
}

// The current-team slot holding a member, or -1.
FEN_FUNC(RosterSlotIndex) {
    FEN_CYCLES(6);
    if (r[0] == kNone) FEN_RETURN_LR();
    r[0] = SlotScan(r, fen::Ld32(r, Block(r, 0x0205640C) + kBlockCurSlots), r[0]);
    FEN_RETURN_LR();
}

// Whether a member stands in a current-team slot.
FEN_FUNC(RosterSlotContains) {
    FEN_CYCLES(6);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = SlotScan(r, fen::Ld32(r, Block(r, 0x0205645C) + kBlockCurSlots), r[0]) != kNone ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether a member stands in a slot of the given team.
FEN_FUNC(RosterTeamContains) {
    FEN_CYCLES(6);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = SlotScan(r, Block(r, 0x020564AC) + kBlockSlots + kTeamSlotsStride * r[1], r[0]) != kNone ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether a member is the current team's selected member.
FEN_FUNC(RosterMemberIsSelected) {
    FEN_CYCLES(7);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[1] = Block(r, 0x02056500);
    r[2] = CurSelected(r, r[1]);
    r[0] = r[2] != kNone && fen::LdS16(r, fen::Ld32(r, r[1] + kBlockCurSlots) + 2 * r[2]) == r[0] ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether a member is the given team's selected member.
FEN_FUNC(RosterTeamSelectedIs) {
    FEN_CYCLES(7);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[2] = Block(r, 0x02056550);
    r[3] = fen::LdS16(r, r[2] + kBlockSelected + 2 * r[1]);
    r[0] = r[3] != kNone && fen::LdS16(r, r[2] + kBlockSlots + kTeamSlotsStride * r[1] + 2 * r[3]) == r[0] ? 1 : 0;
    FEN_RETURN_LR();
}

// The current team's selected slot.
FEN_FUNC(RosterTeamEntry) {
    FEN_CYCLES(5);
    r[0] = CurSelected(r, Block(r, 0x020568A0));
    FEN_RETURN_LR();
}

// The current team's selected member, or -1.
FEN_FUNC(RosterTeamMember) {
    FEN_CYCLES(6);
    r[1] = Block(r, 0x020568D8);
    r[0] = CurSelected(r, r[1]);
    if (r[0] != kNone) r[0] = fen::LdS16(r, fen::Ld32(r, r[1] + kBlockCurSlots) + 2 * r[0]);
    FEN_RETURN_LR();
}

// The given team's selected member, or -1.
FEN_FUNC(RosterTeamSelectedMember) {
    FEN_CYCLES(6);
    r[1] = Block(r, 0x02056910);
    r[2] = fen::LdS16(r, r[1] + kBlockSelected + 2 * r[0]);
    r[0] = r[2] == kNone ? kNone : fen::LdS16(r, r[1] + kBlockSlots + kTeamSlotsStride * r[0] + 2 * r[2]);
    FEN_RETURN_LR();
}

// The current team's selected member's entry, or 0.
FEN_FUNC(RosterSelectedMemberPtr) {
    FEN_CYCLES(7);
    r[1] = Block(r, 0x0205695C);
    r[2] = CurSelected(r, r[1]);
    r[0] = 0;
    if (r[2] == kNone) FEN_RETURN_LR();
    r[2] = fen::LdS16(r, fen::Ld32(r, r[1] + kBlockCurSlots) + 2 * r[2]);
    if (r[2] != kNone) r[0] = r[1] + kMemberSize * r[2];
    FEN_RETURN_LR();
}

// A member's entry by index, 0 for -1.
FEN_FUNC(StateBlockEntryAt) {
    FEN_CYCLES(5);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = Block(r, 0x020555CC) + kMemberSize * r[0];
    FEN_RETURN_LR();
}
