// Small routines over the current team's records: the name formats and
// copy, the entry match, storing a record back to its member, the record
// forwarder with the selected flag, an empty routine and a text-id offset.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kFlagLetter = 68;
constexpr u32 kEntrySize = 8, kEntryFlags = 0, kEntryId = 4;
constexpr u32 kTextIdBase = 0x26E5;
} // namespace

// Does nothing.
FEN_FUNC(RosterEmptyRoutine) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Formats a current-team record's name with its selected flag.
FEN_FUNC(RosterTeamNameFlagFormat) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(StateRecord104At);
    r[2] = fen::Ld8(r, r[0] + kRecSelected) != 0 ? 1 : 0;
    r[1] = r[0] + kRecName;
    r[0] = r[4];
    FEN_CALL(ForwardFlagChar);
    FEN_POP_RETURN(kR4);
}

// Formats a current-team record's name by a format letter (68: with the selected flag).
FEN_FUNC(RosterTeamNameFormat) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[0] = r[1];
    FEN_CALL(StateRecord104At);
    r[1] = r[0] + kRecName;
    if (r[5] == kFlagLetter) {
        r[2] = fen::Ld8(r, r[0] + kRecSelected) != 0 ? 1 : 0;
        r[0] = r[4];
        FEN_CALL(ForwardFlagChar);
    } else {
        r[2] = r[5];
        r[0] = r[4];
        FEN_CALL(NameFormatByFlag);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Copies a current-team record's name, at most 10 bytes and a terminating zero.
FEN_FUNC(RosterTeamNameCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(StateRecord104At);
    r[1] = r[0] + kRecName;
    r[0] = r[4];
    r[2] = kNameBytes;
    FEN_CALL(TextCopyBounded);
    FEN_POP_RETURN(kR4);
}

// Hands on a team record's name with 1 when the record is the selected member's.
FEN_FUNC(ForwardByte1) {
    FEN_CYCLES(5);
    r[2] = fen::Ld8(r, r[1] + kRecSelected) != 0 ? 1 : 0;
    r[1] += kRecName;
    FEN_JUMP(fen::Ld32(r, 0x020585D4));
}

// Whether an in-use current-team record may take the id derived from a value.
FEN_FUNC(RosterTeamEntryMatch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[1];
    FEN_CALL(StateRecord104At);
    r[4] = r[0];
    if ((fen::Ld8(r, r[4] + kRecFlags) & kInUse) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5];
    FEN_CALL(Rec16Half8CurU);
    r[5] = r[0];
    for (r[1] = 0; r[1] < 4; r[1]++) {
        FEN_CYCLES(5);
        r[2] = r[4] + kRecEntries + kEntrySize * r[1];
        if ((fen::Ld8(r, r[2] + kEntryFlags) & 1) != 0 && fen::Ld16(r, r[2] + kEntryId) == r[5]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    r[0] = r[5];
    r[1] = fen::LdS16(r, r[4] + kRecKind);
    FEN_CALL(KindListsHaveId);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Copies a current-team record back into its member when the game state allows it.
FEN_FUNC(RosterTeamRecordStore) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(ModeOneCheckA);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[4];
    FEN_CALL(StateRecord104At);
    r[5] = r[0];
    r[0] = fen::LdS16(r, r[5] + kRecMember);
    FEN_CALL(StateBlockEntryAt);
    r[1] = r[5];
    FEN_CALL(RosterMemberFromTeamRecord);
    FEN_POP_RETURN(kR4 | kR5);
}

// A text id 0x26E5 further on, in 16 bits.
FEN_FUNC(TextIdOffset26E5) {
    FEN_CYCLES(3);
    r[0] = (r[0] + kTextIdBase) & 0xFFFF;
    FEN_RETURN_LR();
}
