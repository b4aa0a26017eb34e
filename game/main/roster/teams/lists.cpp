// Team member lists and join checks: the listed members of the current
// team's records, whether one more member fits, whether a member may join,
// and the order in which a team's members are taken.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPlaced = 2;    // record flag bit 1
constexpr u32 kSizeLimit = 6; // the sum of the members' sizes a team holds
constexpr u32 kAlwaysFirstKind = 532;
inline u32 CurRecord(u32* r, u32 block, u32 k) { return fen::Ld32(r, block + kBlockCurRecords) + kTeamRecSize * k; }
} // namespace

// The valid members of the placed records other than the selected member.
FEN_FUNC(RosterTeamListUnselected) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0] != 0 ? r[0] : r[fen::SP];
    r[5] = 0;
    for (r[6] = 0; r[6] < 4; r[6]++) {
        FEN_CYCLES(6);
        r[7] = CurRecord(r, Block(r, 0x02056E00), r[6]);
        if ((fen::Ld8(r, r[7] + kRecFlags) & kPlaced) == 0) continue;
        r[0] = fen::LdS16(r, r[7] + kRecMember);
        FEN_CALL(RosterIndexValid);
        if (r[0] == 0) continue;
        r[0] = fen::LdS16(r, r[7] + kRecMember);
        FEN_CALL(RosterMemberIsSelected);
        if (r[0] != 0) continue;
        fen::St16(r, r[4] + 2 * r[5], fen::Ld16(r, r[7] + kRecMember));
        r[5]++;
    }
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The valid members of the placed records that play none of the mode's roles.
FEN_FUNC(RosterRecordsScan) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0] != 0 ? r[0] : r[fen::SP];
    r[5] = 0;
    for (r[6] = 0; r[6] < 4; r[6]++) {
        FEN_CYCLES(6);
        r[7] = CurRecord(r, Block(r, 0x02056EB4), r[6]);
        if ((fen::Ld8(r, r[7] + kRecFlags) & kPlaced) == 0) continue;
        r[8] = fen::LdS16(r, r[7] + kRecMember);
        r[0] = r[8];
        FEN_CALL(RosterIndexValid);
        if (r[0] == 0) continue;
        r[0] = r[8];
        FEN_CALL(RosterIdScanA);
        if (r[0] != 0) continue;
        r[0] = r[8];
        FEN_CALL(RosterIdScanB);
        if (r[0] != 0) continue;
        r[0] = r[8];
        FEN_CALL(RosterIdScanC);
        if (r[0] != 0) continue;
        fen::St16(r, r[4] + 2 * r[5], r[8]);
        r[5]++;
    }
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Whether a member of a kind (0 for none) still fits into the current team.
FEN_FUNC(RosterTeamHasRoomFor) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = 0; // count
    r[6] = 0; // sum
    for (r[7] = 0; r[7] < 4; r[7]++) {
        FEN_CYCLES(6);
        r[8] = CurRecord(r, Block(r, 0x02056F5C), r[7]);
        if ((fen::Ld8(r, r[8] + kRecFlags) & kInUse) == 0) continue;
        r[0] = fen::LdS16(r, r[8] + kRecMember);
        FEN_CALL(RosterSlotContains);
        if (r[0] != 1) continue;
        r[5]++;
        r[0] = fen::LdS16(r, r[8] + kRecKind);
        FEN_CALL_NTH(KindDefByte19, 1);
        r[6] += r[0];
    }
    FEN_CYCLES(5);
    if (S(r[5]) >= 4) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[4] != 0) {
        r[0] = r[4];
        FEN_CALL_NTH(KindDefByte19, 2);
        r[6] += r[0];
    }
    r[0] = S(r[6]) <= S(kSizeLimit) ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Whether a member may join the current team: not in the other of teams 0 and 1, and room for its kind.
FEN_FUNC(RosterMemberCanJoin) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r, 0x0205700C);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_CALL_NTH(RosterTeamHasRoomFor, 1);
        FEN_POP_RETURN(kR4);
    }
    r[1] = fen::Ld8(r, r[4] + kBlockCurTeam);
    r[2] = r[1] == 1 ? r[4] + kBlockSlots : r[1] == 0 ? r[4] + kBlockSlots + kTeamSlotsStride : 0;
    if (r[2] != 0) {
        for (r[3] = 0; r[3] < 4; r[3]++) {
            FEN_CYCLES(4);
            if (fen::LdS16(r, r[2] + 2 * r[3]) == r[0]) {
                r[0] = 0;
                FEN_POP_RETURN(kR4);
            }
        }
    }
    r[0] = fen::LdS16(r, r[4] + kMemberSize * fen::Sext16(r[0]) + kMemKind);
    FEN_CALL_NTH(RosterTeamHasRoomFor, 2);
    FEN_POP_RETURN(kR4);
}

// Hands the current team index to the routine of the pool word as the second argument.
FEN_FUNC(ForwardTeamIndexR1) {
    FEN_CYCLES(5);
    r[1] = fen::Ld8(r, Block(r, 0x02057028) + kBlockCurTeam);
    FEN_JUMP(fen::Ld32(r, 0x0205702C));
}

// A team's members in the order their records take: selected, role members and kind 532, then the rest.
FEN_FUNC(RosterTeamOrderList) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0] != 0 ? r[0] : r[fen::SP];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(RosterTeamSelectedMember);
    r[6] = r[0]; // first
    r[7] = 0;    // n
    if (r[6] != kNone) {
        r[0] = r[6];
        FEN_CALL(RosterMemberUsable);
        if (r[0] != 0) {
            fen::St16(r, r[4], r[6]);
            r[7] = 1;
        } else {
            r[6] = kNone;
        }
    }
    for (r[8] = 0; r[8] < 4; r[8]++) {
        FEN_CYCLES(8);
        r[9] = fen::LdS16(r, Block(r, 0x0205717C) + kBlockSlots + kTeamSlotsStride * r[5] + 2 * r[8]);
        if (r[9] == kNone || r[9] == r[6]) continue;
        r[0] = r[9];
        FEN_CALL(RosterIdScanA);
        if (r[0] == 0) {
            r[0] = r[9];
            FEN_CALL(RosterIdScanB);
        }
        if (r[0] == 0) {
            r[0] = r[9];
            FEN_CALL(RosterIdScanC);
        }
        if (r[0] == 0 && fen::LdS16(r, Block(r, 0x0205717C) + kMemberSize * r[9] + kMemKind) != kAlwaysFirstKind)
            continue;
        fen::St16(r, r[4] + 2 * r[7], r[9]);
        r[7]++;
    }
    for (r[8] = 0; r[8] < 4; r[8]++) {
        FEN_CYCLES(8);
        r[9] = fen::LdS16(r, Block(r, 0x0205717C) + kBlockSlots + kTeamSlotsStride * r[5] + 2 * r[8]);
        if (r[9] == kNone) continue;
        for (r[0] = 0; r[0] < r[7]; r[0]++)
            if (fen::LdS16(r, r[4] + 2 * r[0]) == r[9]) break;
        if (r[0] < r[7]) continue;
        fen::St16(r, r[4] + 2 * r[7], r[9]);
        r[7]++;
    }
    r[0] = r[7];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
