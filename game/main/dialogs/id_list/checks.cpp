// The id-list menu's entry checks over the roster's member records: may a
// record be listed under the menu's filter flags, does a mode list anything at
// all; forgetting the saved choice; the mode of the data-exchange scene.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::idlist;

namespace {
constexpr u32 kAllowedRoster = 0x0203AD60, kAllowedOwner = 0x0203AD64, kEmptyRoster = 0x0203AF04,
              kEmptyCount = 0x0203AF08, kResetOwner = 0x0203AF24;
constexpr u32 kExcludedKind = 532, kSaveMode = 2;

u32 Member(u32* r, u32 rosterPool, u32 x) {
    return fen::Ld32(r, fen::Ld32(r, rosterPool)) + kRec68Bytes * fen::Sext16(x);
}
} // namespace

// Whether record x may be listed under the open menu's filter flags.
FEN_FUNC(IdListRecordAllowed) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = Member(r, kAllowedRoster, r[4]);
    r[6] = fen::Ld32(r, fen::Ld32(r, kAllowedOwner) + kWork); // the flags are at +8 to +16
    r[7] = fen::LdS16(r, r[5] + kRec68Kind);                  // L
    if ((fen::Ld8(r, r[5] + kRec68Flags) & 1) == 0 || (fen::Ld8(r, r[6] + kF12) != 0 && r[7] == kExcludedKind)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    if (fen::Ld8(r, r[6] + kF16) != 0) {
        r[0] = r[7];
        FEN_CALL(KindIdIs534To536);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR7);
        }
        r[0] = r[5] + kRec68Slots;
        FEN_CALL(DefSlotsAllValidB);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kF13) != 0) {
        r[0] = r[7];
        FEN_CALL(KindIdInPoolPair);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR7);
        }
        // Membership: in team lists 0 and 1, and 2 with F15.
        for (u32 list = 0; list < 3; list++) {
            FEN_CYCLES(4);
            if (fen::Ld8(r, r[6] + kF11) == 0 || (list == 2 && fen::Ld8(r, r[6] + kF15) == 0)) continue;
            r[0] = r[4];
            r[1] = list;
            FEN_CALL_NTH(RosterTeamContains, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4ToR7);
            }
        }
        for (u32 list = 0; list < 3; list++) {
            FEN_CYCLES(4);
            if (fen::Ld8(r, r[6] + kF8) == 0 || (list == 2 && fen::Ld8(r, r[6] + kF15) == 0)) continue;
            r[0] = r[4];
            r[1] = list;
            FEN_CALL_NTH(RosterTeamContains, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) FEN_POP_RETURN(kR4ToR7);
        }
    } else {
        // Membership: in one of the four active slots.
        if (fen::Ld8(r, r[6] + kF11) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(RosterSlotContains, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4ToR7);
            }
        }
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[6] + kF8) != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(RosterSlotContains, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) FEN_POP_RETURN(kR4ToR7);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR7);
}

// 1 when no usable record would be listed in the mode, 0 at the first that would.
FEN_FUNC(IdListModeEmpty) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[5] = r[0];
    for (r[4] = 0; r[4] < fen::Ld32(r, kEmptyCount); r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(RosterMemberUsable);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[6] = fen::LdS16(r, Member(r, kEmptyRoster, r[4]) + kRec68Kind);
        r[7] = 0; // qualifies
        if (r[5] == 2 || r[5] == 3) {
            r[0] = r[4];
            FEN_CALL_NTH(RosterSlotContains, 1);
            FEN_CYCLES(2);
            r[7] = (r[5] == 2) == (r[0] != 0) ? 1 : 0;
        } else if (r[5] == 4) {
            if (r[4] <= 4) continue;
            r[0] = r[4];
            FEN_CALL_NTH(RosterSlotContains, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) continue;
            r[0] = r[4];
            FEN_CALL_NTH(RosterSpecialActive, 1);
            FEN_CYCLES(2);
            r[7] = r[0] == 0 && r[6] != kExcludedKind ? 1 : 0;
        } else if (r[5] == 7 || r[5] == 8) {
            // T: team list 2 counts while the save mode asks for it.
            r[7] = 0;
            FEN_CALL(GameVarMode50);
            FEN_CYCLES(2);
            if (r[0] == kSaveMode) {
                FEN_CALL(SaveModeCheck);
                FEN_CYCLES(1);
                r[7] = r[0] != 0 ? 1 : 0;
            }
            for (u32 list = 0; list < 3; list++) {
                FEN_CYCLES(4);
                if (list == 2 && r[7] == 0) continue;
                r[0] = r[4];
                r[1] = list;
                FEN_CALL(RosterTeamContains);
                FEN_CYCLES(2);
                if (r[0] != 0) break;
            }
            r[7] = r[0] == 0 ? 1 : 0;
            if (r[7] == 0) continue;
            r[0] = r[4];
            FEN_CALL_NTH(RosterSpecialActive, 2);
            FEN_CYCLES(3);
            if (r[0] != 0 || r[6] == kExcludedKind) continue;
            if (r[5] == 8) {
                r[0] = r[6];
                FEN_CALL(KindIdIs534To536);
                FEN_CYCLES(2);
                if (r[0] != 0) continue;
            }
            r[0] = r[6];
            FEN_CALL(KindIdInPoolPair);
            FEN_CYCLES(2);
            r[7] = r[0] == 0 ? 1 : 0;
        } else {
            r[7] = 1;
        }
        if (r[7] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR7);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR7);
}

// Forgets the menu's saved choice: chosen id -1, cursor id 0.
FEN_FUNC(HalfPairReset) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kResetOwner);
    fen::St16(r, r[0] + kChosen, kNone);
    fen::St16(r, r[0] + kCursorId, 0);
    FEN_RETURN_LR();
}

// The menu mode of the data-exchange scene's flag.
FEN_FUNC(IdListModeForFlag) {
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 7 : 8;
    FEN_RETURN_LR();
}
