// Team records, the working copies of members out with a team: filled from a
// member (its selected byte from the current team or a given one) and copied
// back into the member.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kFullNum = 100;
} // namespace

// Keeps a record's in-use byte and held GameRec across a refill from member
// i; r4 = record, r5 = member index, the member table through `pool`.
#define TEAM_RECORD_SET(pool, fill, team)                                                         \
    FEN_CYCLES(8);                                                                                \
    fen::Push(r, kR4 | kR5 | kR6 | kLr);                                                          \
    r[fen::SP] -= 16;                                                                             \
    r[4] = r[0];                                                                                  \
    r[5] = r[1];                                                                                  \
    r[6] = (team);                                                                                \
    r[1] = Block(r, pool) + kMemberSize * fen::Sext16(r[5]);                                      \
    fen::OutArg(r, 0, r[6]);                                                                      \
    if ((fen::Ld8(r, r[4] + kRecFlags) & kInUse) == 0) {                                          \
        FEN_CYCLES(3);                                                                            \
        r[0] = r[4];                                                                              \
        r[2] = r[5];                                                                              \
        FEN_CALL_NTH(fill, 1);                                                                    \
    } else {                                                                                      \
        FEN_CYCLES(12);                                                                           \
        for (r[2] = 0; r[2] < 3; r[2]++)                                                          \
            fen::St16(r, r[fen::SP] + 4 + 2 * r[2], fen::Ld16(r, r[4] + kRecGameRec + 2 * r[2])); \
        fen::St8(r, r[fen::SP] + 10, fen::Ld8(r, r[4] + kRecFlags));                              \
        r[0] = r[4];                                                                              \
        r[2] = r[5];                                                                              \
        FEN_CALL_NTH(fill, 2);                                                                    \
        FEN_CYCLES(10);                                                                           \
        for (r[2] = 0; r[2] < 3; r[2]++)                                                          \
            fen::St16(r, r[4] + kRecGameRec + 2 * r[2], fen::Ld16(r, r[fen::SP] + 4 + 2 * r[2])); \
        fen::St8(r, r[4] + kRecFlags, fen::Ld8(r, r[fen::SP] + 10));                              \
    }                                                                                             \
    r[fen::SP] += 16;                                                                             \
    FEN_POP_RETURN(kR4 | kR5 | kR6)

// Refills a team record from member i, keeping a record in use its flags and GameRec.
FEN_FUNC(RosterTeamRecordSet) { TEAM_RECORD_SET(0x02053170, RosterTeamRecordFill, 0); }
// The same with the selected byte taken from team r3.
FEN_FUNC(RosterTeamRecordSetFor) { TEAM_RECORD_SET(0x02053220, RosterTeamRecordFillFor, r[3]); }
#undef TEAM_RECORD_SET

// Fills a team record from member i, keeping nothing.
FEN_FUNC(RosterTeamRecordFillAt) {
    FEN_CYCLES(6);
    r[2] = r[1];
    r[1] = Block(r, 0x0205324C) + kMemberSize * fen::Sext16(r[1]);
    FEN_TAIL(RosterTeamRecordFill);
}

// The fill of a team record t (r4) from member m (r5) with index i (r6);
// `selected` sets byte +1.
#define TEAM_RECORD_FILL(selected)                                                      \
    FEN_CYCLES(12);                                                                     \
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);                                          \
    r[4] = r[0];                                                                        \
    r[5] = r[1];                                                                        \
    r[6] = r[2];                                                                        \
    r[7] = fen::InArg<fen::u8>(r, f, 0);                                                \
    fen::St8(r, r[4] + kRecFlags, fen::Ld8(r, r[5] + kMemFlags));                       \
    fen::St8(r, r[4] + kRecByte2, fen::Ld8(r, r[5] + kMemByte1));                       \
    fen::St16(r, r[4] + kRecHalf6, fen::Ld16(r, r[5] + kMemHalf8));                     \
    for (r[0] = 0; r[0] < kIdSetBytes; r[0] += 4)                                       \
        fen::St32(r, r[4] + kRecIdSet + r[0], fen::Ld32(r, r[5] + kMemIdSet + r[0]));   \
    r[0] = r[4] + kRecPick;                                                             \
    FEN_CALL(RandomWordPick);                                                           \
    FEN_CYCLES(4);                                                                      \
    fen::St8(r, r[4] + kRecByte3, fen::Ld8(r, r[5] + kMemByte2));                       \
    fen::St8(r, r[4] + kRecByte4, fen::Ld8(r, r[5] + kMemByte3));                       \
    selected;                                                                           \
    FEN_CYCLES(16);                                                                     \
    fen::St8(r, r[4] + kRecSelected, r[0]);                                             \
    fen::St16(r, r[4] + kRecMember, r[6]);                                              \
    fen::St16(r, r[4] + kRecKind, fen::Ld16(r, r[5] + kMemKind));                       \
    fen::St8(r, r[4] + kRecByte88, fen::Ld8(r, r[5] + kMemByte32));                     \
    fen::St16(r, r[4] + kRecHalf16, fen::Ld16(r, r[5] + kMemHalf10));                   \
    fen::St16(r, r[4] + kRecHalf14, fen::Ld16(r, r[5] + kMemHalf10));                   \
    for (r[0] = 0; r[0] < 2; r[0]++) {                                                  \
        fen::St8(r, r[4] + kRecBytes18 + r[0], fen::Ld8(r, r[5] + kMemBytes12 + r[0])); \
        fen::St8(r, r[4] + kRecBytes20 + r[0], fen::Ld8(r, r[5] + kMemBytes14 + r[0])); \
    }                                                                                   \
    fen::St32(r, r[4] + kRecWord24, fen::Ld32(r, r[5] + kMemWord16));                   \
    r[0] = r[4] + kRecEntries;                                                          \
    r[1] = r[5] + kMemCells;                                                            \
    FEN_CALL(DefInstsFromSlots);                                                        \
    r[0] = r[4] + kRecName;                                                             \
    r[1] = r[5] + kMemName;                                                             \
    r[2] = kNameBytes;                                                                  \
    FEN_CALL(TextCopyPadded);                                                           \
    r[0] = r[4] + kRecGameRec;                                                          \
    FEN_CALL(GameRecClear);                                                             \
    r[0] = kFullNum;                                                                    \
    FEN_CALL_NTH(Num1000FromShort, 1);                                                  \
    fen::St16(r, r[4] + kRecNumA, r[0]);                                                \
    fen::St16(r, r[4] + kRecNumA + 2, fen::Lsr(r[0], 16));                              \
    r[0] = kFullNum;                                                                    \
    FEN_CALL_NTH(Num1000FromShort, 2);                                                  \
    fen::St16(r, r[4] + kRecNumB, r[0]);                                                \
    fen::St16(r, r[4] + kRecNumB + 2, fen::Lsr(r[0], 16));                              \
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7)

// Fills a team record from a member; byte +1 says whether the member is the
// current team's selected one.
FEN_FUNC(RosterTeamRecordFill) { TEAM_RECORD_FILL(r[0] = r[6]; FEN_CALL(RosterMemberIsSelected)); }

// The same with byte +1 from the team given as the stack argument.
FEN_FUNC(RosterTeamRecordFillFor) { TEAM_RECORD_FILL(r[0] = r[6]; r[1] = r[7]; FEN_CALL(RosterTeamSelectedIs)); }
#undef TEAM_RECORD_FILL

// Continues at its pool word's routine with r0 = the entry of member r0.
FEN_FUNC(RosterMemberAtForward) {
    FEN_CYCLES(5);
    r[0] = Block(r, 0x020534B4) + kMemberSize * fen::Sext16(r[0]);
    FEN_JUMP(fen::Ld32(r, 0x020534B8));
}

// Copies a team record's member fields back into the member (bytes +6 and
// +7 stay; +10 comes from the record's second copy).
FEN_FUNC(RosterMemberFromTeamRecord) {
    FEN_CYCLES(24);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St8(r, r[4] + kMemFlags, fen::Ld8(r, r[5] + kRecFlags));
    fen::St8(r, r[4] + kMemByte1, fen::Ld8(r, r[5] + kRecByte2));
    fen::St16(r, r[4] + kMemHalf8, fen::Ld16(r, r[5] + kRecHalf6));
    for (r[0] = 0; r[0] < kIdSetBytes; r[0] += 4)
        fen::St32(r, r[4] + kMemIdSet + r[0], fen::Ld32(r, r[5] + kRecIdSet + r[0]));
    fen::St8(r, r[4] + kMemByte2, fen::Ld8(r, r[5] + kRecByte3));
    fen::St8(r, r[4] + kMemByte3, fen::Ld8(r, r[5] + kRecByte4));
    fen::St16(r, r[4] + kMemKind, fen::Ld16(r, r[5] + kRecKind));
    fen::St8(r, r[4] + kMemByte32, fen::Ld8(r, r[5] + kRecByte88));
    fen::St16(r, r[4] + kMemHalf10, fen::Ld16(r, r[5] + kRecHalf16));
    for (r[0] = 0; r[0] < 2; r[0]++) {
        fen::St8(r, r[4] + kMemBytes12 + r[0], fen::Ld8(r, r[5] + kRecBytes18 + r[0]));
        fen::St8(r, r[4] + kMemBytes14 + r[0], fen::Ld8(r, r[5] + kRecBytes20 + r[0]));
    }
    fen::St32(r, r[4] + kMemWord16, fen::Ld32(r, r[5] + kRecWord24));
    r[0] = r[4] + kMemCells;
    r[1] = r[5] + kRecEntries;
    FEN_CALL(DefSlotsFromInsts);
    r[0] = r[4] + kMemName;
    r[1] = r[5] + kRecName;
    r[2] = kNameBytes;
    FEN_CALL(TextCopyPadded);
    FEN_POP_RETURN(kR4 | kR5);
}
