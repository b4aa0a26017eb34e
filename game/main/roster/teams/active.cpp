// The current team's active list and its re-evaluation after a change of
// mode or selected member, and team 2's two resets.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPlaced = 2; // record flag bit 1
constexpr u32 kTeam2 = 2;
inline u32 CurRecord(u32* r, u32 block, u32 k) { return fen::Ld32(r, block + kBlockCurRecords) + kTeamRecSize * k; }
} // namespace

// Keeps the special members of the current mode: the others' records give back their GameRecs, the slots are redone.
FEN_FUNC(RosterModeEvaluate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    FEN_CALL(RosterModeAdjustA);
    r[4] = r[0];
    FEN_CALL(RosterModeAdjustB);
    r[5] = r[0];
    FEN_CALL(RosterFlag272);
    r[6] = r[0];
    r[7] = 0;
    for (r[8] = 0; r[8] < 4; r[8]++) {
        FEN_CYCLES(8);
        r[0] = CurRecord(r, Block(r, 0x02056AAC), r[8]);
        if ((fen::Ld8(r, r[0] + kRecFlags) & kInUse) == 0) continue;
        r[1] = fen::LdS16(r, r[0] + kRecMember);
        if (r[1] == r[4] || r[1] == r[5] || r[1] == r[6]) continue;
        r[0] = r[8];
        FEN_CALL(RosterTeamHeldReturn);
        r[7] = 1;
    }
    FEN_CALL(RosterSlotsClear);
    if (r[4] != kNone) {
        r[0] = r[4];
        FEN_CALL(RosterSlotSelect);
    }
    if (r[5] != kNone) {
        r[0] = r[5];
        FEN_CALL_NTH(RosterSlotAdd, 1);
    }
    if (r[6] != kNone) {
        r[0] = r[6];
        FEN_CALL_NTH(RosterSlotAdd, 2);
    }
    r[0] = fen::Ld8(r, Block(r, 0x02056AAC) + kBlockCurTeam);
    FEN_CALL(RosterTeamReorder);
    r[0] = r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Keeps the selected member: the others' records give back their GameRecs, the slots are redone.
FEN_FUNC(RosterTeamWalk) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(RosterTeamMember);
    r[4] = r[0];
    r[5] = 0;
    for (r[6] = 0; r[6] < 4; r[6]++) {
        FEN_CYCLES(8);
        r[0] = CurRecord(r, Block(r, 0x02056B54), r[6]);
        if ((fen::Ld8(r, r[0] + kRecFlags) & kInUse) == 0 || fen::LdS16(r, r[0] + kRecMember) == r[4]) continue;
        r[0] = r[6];
        FEN_CALL(RosterTeamHeldReturn);
        r[5] = 1;
    }
    FEN_CALL(RosterSlotsClear);
    if (r[4] != kNone) {
        r[0] = r[4];
        FEN_CALL(RosterSlotSelect);
    }
    r[0] = fen::Ld8(r, Block(r, 0x02056B54) + kBlockCurTeam);
    FEN_CALL(RosterTeamReorder);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// While team 2 is current: it takes over team 0's slots and selection.
FEN_FUNC(RosterTeam2CopyTeam0) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r, 0x02056BD0);
    if (fen::Ld8(r, r[4] + kBlockCurTeam) != kTeam2) FEN_POP_RETURN(kR4);
    FEN_CYCLES(14);
    fen::St16(r, r[4] + kBlockSelected + 2 * kTeam2, fen::Ld16(r, r[4] + kBlockSelected));
    r[1] = fen::Ld32(r, r[4] + kBlockCurSlots);
    for (r[2] = 0; r[2] < 4; r[2]++) fen::St16(r, r[1] + 2 * r[2], fen::Ld16(r, r[4] + kBlockSlots + 2 * r[2]));
    r[0] = fen::Ld8(r, r[4] + kBlockCurTeam);
    FEN_CALL(RosterTeamReorder);
    FEN_POP_RETURN(kR4);
}

// While team 2 is current: back to the ordinary special members.
FEN_FUNC(RosterTeam2Reset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r, 0x02056C1C);
    if (fen::Ld8(r, r[4] + kBlockCurTeam) != kTeam2) FEN_POP_RETURN(kR4);
    FEN_CALL(RosterSlotsClear);
    FEN_CALL(RosterMember0Index);
    FEN_CALL(RosterSlotSelect);
    FEN_CALL(RosterMember1Index);
    FEN_CALL(RosterSlotAdd);
    r[0] = fen::Ld8(r, r[4] + kBlockCurTeam);
    FEN_CALL(RosterTeamReorder);
    FEN_POP_RETURN(kR4);
}

// The active members: the selected one, the mode's special members in the slots, then placed records' members.
FEN_FUNC(RosterActiveList) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[10] = r[0] != 0 ? r[0] : r[fen::SP];
    FEN_CALL(RosterTeamMember);
    r[4] = r[0];
    FEN_CALL(RosterModeAdjustA);
    r[5] = r[0];
    FEN_CALL(RosterModeAdjustB);
    r[6] = r[0];
    FEN_CALL(RosterFlag272);
    r[7] = r[0];
    r[8] = 0;
    if (r[4] != kNone) {
        fen::St16(r, r[10], r[4]);
        r[8] = 1;
    }
    for (r[9] = 5; r[9] < 8; r[9]++) {
        FEN_CYCLES(6);
        const u32 x = r[r[9]];
        if (x == kNone) continue;
        r[0] = x;
        FEN_CALL(RosterSlotContains);
        if (r[0] != 1 || r[r[9]] == r[4]) continue;
        fen::St16(r, r[10] + 2 * r[8], r[r[9]]);
        r[8]++;
    }
    for (r[9] = 0; r[9] < 4 && S(r[8]) < 4; r[9]++) {
        FEN_CYCLES(8);
        r[0] = CurRecord(r, Block(r, 0x02056D6C), r[9]);
        if ((fen::Ld8(r, r[0] + kRecFlags) & kPlaced) == 0) continue;
        r[5] = fen::LdS16(r, r[0] + kRecMember);
        r[0] = r[5];
        FEN_CALL(RosterMemberIsSelected);
        if (r[0] != 0) continue;
        r[0] = r[5];
        FEN_CALL(RosterSpecialActive);
        if (r[0] != 0) continue;
        fen::St16(r, r[10] + 2 * r[8], r[5]);
        r[8]++;
    }
    r[0] = r[8];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
