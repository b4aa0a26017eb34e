// Team slot editing: putting members into slots (with or without selecting
// them), writing and emptying slots, and counting the free team records.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
inline u32 CurSelectedAt(u32* r, u32 block) {
    return block + kBlockSelected + 2 * fen::Ld8(r, block + kBlockCurTeam);
}
// The slot holding the member, else the first empty slot (the member put into
// it); -1 when neither exists.
inline u32 SlotTake(u32* r, u32 slots, u32 member) {
    for (u32 i = 0; i < 4; i++)
        if (fen::LdS16(r, slots + 2 * i) == member) return i;
    for (u32 i = 0; i < 4; i++)
        if (fen::LdS16(r, slots + 2 * i) == kNone) {
            fen::St16(r, slots + 2 * i, member);
            return i;
        }
    return kNone;
}
} // namespace

// Puts a member into a current-team slot without touching the selection.
FEN_FUNC(RosterSlotAdd) {
    FEN_CYCLES(8);
    if (r[0] == kNone) FEN_RETURN_LR();
    r[0] = SlotTake(r, fen::Ld32(r, Block(r, 0x020565F0) + kBlockCurSlots), r[0]);
    FEN_RETURN_LR();
}

// Puts a member into a slot of the given team.
FEN_FUNC(RosterTeamSlotAdd) {
    FEN_CYCLES(8);
    if (r[0] == kNone) FEN_RETURN_LR();
    r[0] = SlotTake(r, Block(r, 0x02056694) + kBlockSlots + kTeamSlotsStride * r[1], r[0]);
    FEN_RETURN_LR();
}

// Writes a member into a current-team slot; -1 is ignored.
FEN_FUNC(RosterSlotSet) {
    FEN_CYCLES(5);
    if (r[1] == kNone) FEN_RETURN_LR();
    fen::St16(r, fen::Ld32(r, Block(r, 0x020566C0) + kBlockCurSlots) + 2 * r[0], r[1]);
    FEN_RETURN_LR();
}

// Takes a member out of its current-team slot, dropping the selection if it was selected.
FEN_FUNC(RosterSlotRemove) {
    FEN_CYCLES(8);
    if (r[0] == kNone) FEN_RETURN_LR();
    r[1] = Block(r, 0x02056750);
    r[2] = fen::Ld32(r, r[1] + kBlockCurSlots);
    for (r[3] = 0; r[3] < 4; r[3]++) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, r[2] + 2 * r[3]) != r[0]) continue;
        fen::St16(r, r[2] + 2 * r[3], kNone);
        if (fen::LdS16(r, CurSelectedAt(r, r[1])) == r[3]) fen::St16(r, CurSelectedAt(r, r[1]), kNone);
        r[0] = r[3];
        FEN_RETURN_LR();
    }
    r[0] = kNone;
    FEN_RETURN_LR();
}

// Puts a member into a current-team slot and selects that slot.
FEN_FUNC(RosterSlotSelect) {
    FEN_CYCLES(8);
    if (r[0] == kNone) FEN_RETURN_LR();
    r[1] = Block(r, 0x0205682C);
    r[0] = SlotTake(r, fen::Ld32(r, r[1] + kBlockCurSlots), r[0]);
    if (r[0] != kNone) fen::St16(r, CurSelectedAt(r, r[1]), r[0]);
    FEN_RETURN_LR();
}

// How many of the current team's records are free.
FEN_FUNC(RosterTeamRecordsFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = 0;
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL(StateRecord104At);
        if ((fen::Ld8(r, r[0] + kRecFlags) & kInUse) == 0) r[5]++;
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Empties the current team's slots and selection; whether any slot held a member.
FEN_FUNC(RosterSlotsClear) {
    FEN_CYCLES(8);
    r[1] = Block(r, 0x020569C8);
    r[2] = fen::Ld32(r, r[1] + kBlockCurSlots);
    r[0] = 0;
    for (r[3] = 0; r[3] < 4; r[3]++) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, r[2] + 2 * r[3]) == kNone) continue;
        r[0] = 1;
        fen::St16(r, r[2] + 2 * r[3], kNone);
    }
    fen::St16(r, CurSelectedAt(r, r[1]), kNone);
    FEN_RETURN_LR();
}
