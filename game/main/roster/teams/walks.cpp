// Walks over a team's four records: refilling the usable ones from their
// members, handing them to the member forwarder, drawing their random pair
// again, and rebuilding the current team's records from its slots.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPlaced = 2;
inline u32 TeamRecord(u32 block, u32 t, u32 k) {
    return block + kBlockTeamRecords + kTeamRecordsStride * t + kTeamRecSize * k;
}
} // namespace

// Runs `step` for each usable record of team r0 (in use, a valid index, a
// usable member): r4 the team, r5 the position, r6 the record, r7 the member.
#define USABLE_RECORDS_WALK(pool, ...)                               \
    FEN_CYCLES(6);                                                   \
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);                       \
    r[4] = r[0];                                                     \
    for (r[5] = 0; r[5] < 4; r[5]++) {                               \
        FEN_CYCLES(8);                                               \
        r[6] = TeamRecord(Block(r, pool), r[4], r[5]);               \
        if ((fen::Ld8(r, r[6] + kRecFlags) & kInUse) == 0) continue; \
        r[7] = fen::LdS16(r, r[6] + kRecMember);                     \
        r[0] = r[7];                                                 \
        FEN_CALL(RosterIndexValid);                                  \
        if (r[0] != 1) continue;                                     \
        r[0] = r[7];                                                 \
        FEN_CALL(RosterMemberUsable);                                \
        if (r[0] != 1) continue;                                     \
        __VA_ARGS__;                                                 \
    }                                                                \
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7)

// Hands the current team index on as the first argument.
FEN_FUNC(ForwardTeamIndex) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, Block(r, 0x02057304) + kBlockCurTeam);
    FEN_JUMP(fen::Ld32(r, 0x02057308));
}

// Refills team t's usable records from their members.
FEN_FUNC(RosterTeamRecordsRefill) {
    USABLE_RECORDS_WALK(0x0205739C, r[0] = r[6], r[1] = r[7], r[2] = r[5], r[3] = r[4];
                        FEN_CALL(RosterTeamRecordSetFor));
}

// Hands the current team index on as the first argument.
FEN_FUNC(ForwardTeamIndexB) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, Block(r, 0x020573B8) + kBlockCurTeam);
    FEN_JUMP(fen::Ld32(r, 0x020573BC));
}

// Hands team t's usable records with their members to the member forwarder.
FEN_FUNC(RosterTeamRecordsApply) {
    USABLE_RECORDS_WALK(0x02057440, r[0] = r[7], r[1] = r[6]; FEN_CALL(RosterMemberAtForward));
}

// Hands the current team index on as the first argument.
FEN_FUNC(ForwardTeamIndexC) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, Block(r, 0x0205745C) + kBlockCurTeam);
    FEN_JUMP(fen::Ld32(r, 0x02057460));
}

// Rebuilds current-team record i from slot i.
FEN_FUNC(RosterTeamRecordFromSlot) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    if (r[0] == kNone) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[4] = r[0];
    FEN_CALL(RosterTeamMember);
    r[5] = r[0]; // lead
    r[7] = Block(r, 0x02057AC0);
    r[6] = fen::LdS16(r, fen::Ld32(r, r[7] + kBlockCurSlots) + 2 * r[4]);
    r[7] = fen::Ld32(r, r[7] + kBlockCurRecords) + kTeamRecSize * r[4];
    if (r[6] == kNone) {
        fen::St8(r, r[7] + kRecFlags, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[7], r[1] = r[6];
    FEN_CALL(RosterTeamRecordSet);
    FEN_CYCLES(6);
    fen::St16(r, r[7] + kRecPosition, r[4]);
    fen::St8(r, r[7] + kRecFlags, fen::Ld8(r, r[7] + kRecFlags) | kPlaced);
    if (r[6] == r[5]) fen::St8(r, r[7] + kRecSelected, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Rebuilds all four current-team records from the slots.
FEN_FUNC(RosterTeamRecordsFromSlots) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[4];
        FEN_CALL(RosterTeamRecordFromSlot);
    }
    FEN_POP_RETURN(kR4);
}

// Draws the random pair of every in-use current-team record again.
FEN_FUNC(RosterTeamRecordsRepick) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, Block(r, 0x020580C0) + kBlockCurRecords) + kTeamRecSize * r[4];
        if ((fen::Ld8(r, r[5] + kRecFlags) & kInUse) == 0) continue;
        r[0] = r[5] + kRecPick;
        FEN_CALL(RandomWordPick);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

#undef USABLE_RECORDS_WALK
