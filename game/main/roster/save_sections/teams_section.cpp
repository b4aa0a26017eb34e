// The three teams' section of the save image: each team's flag byte,
// selected slot, four slots and four team records.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"
#include "game/main/variables/layout.h"

using namespace roster;

namespace {
using gamevars::kStreamSize, gamevars::kStreamBitIndex;
constexpr u32 kTeams = 3, kTeamSlots = 4;
} // namespace

// One field: `bits` bits at `address` (stream r4).
#define FIELD_AT(fn, nth, address, bits) \
    FEN_CYCLES(4);                       \
    r[0] = r[4];                         \
    r[1] = (address);                    \
    r[2] = (bits);                       \
    FEN_CALL_NTH(fn, nth)
// A team record's fields from +2 on (record r6), 541 bits.
#define TEAM_RECORD_REST(bits, pair, entries, gameRec, num) \
    FIELD_AT(bits, 6, r[6] + kRecByte2, 7);                 \
    FIELD_AT(pair, 1, r[6] + kRecByte3, 0);                 \
    FIELD_AT(bits, 7, r[6] + kRecHalf6, 10);                \
    FIELD_AT(bits, 8, r[6] + kRecMember, 16);               \
    FIELD_AT(bits, 9, r[6] + kRecPosition, 16);             \
    FIELD_AT(bits, 10, r[6] + kRecKind, 11);                \
    FIELD_AT(bits, 11, r[6] + kRecHalf14, 10);              \
    FIELD_AT(bits, 12, r[6] + kRecHalf16, 10);              \
    FIELD_AT(bits, 13, r[6] + kRecBytes18, 8);              \
    FIELD_AT(bits, 14, r[6] + kRecBytes18 + 1, 8);          \
    FIELD_AT(bits, 15, r[6] + kRecBytes20, 8);              \
    FIELD_AT(bits, 16, r[6] + kRecBytes20 + 1, 8);          \
    FIELD_AT(bits, 17, r[6] + kRecWord24, 24);              \
    FIELD_AT(entries, 1, r[6] + kRecEntries, 0);            \
    FIELD_AT(gameRec, 1, r[6] + kRecGameRec, 0);            \
    FIELD_AT(num, 1, r[6] + kRecNumA, 0);                   \
    FIELD_AT(num, 2, r[6] + kRecNumB, 0);                   \
    FIELD_AT(bits, 18, r[6] + kRecIdSet, kIdCount);         \
    FIELD_AT(bits, 19, r[6] + kRecByte88, 4);               \
    FIELD_AT(bits, 20, r[6] + kRecPick, 10);                \
    FIELD_AT(bits, 21, r[6] + kRecPickByte, 5);             \
    FIELD_AT(bits, 22, r[6] + kRecName, 8 * kNameBytes)
// A team's header fields (team r5, block r7): flag bit, selected slot, slots.
#define TEAM_HEADER(bits)                                                               \
    FIELD_AT(bits, 1, r[7] + kBlockTeamFlags + r[5], 1);                                \
    FIELD_AT(bits, 2, r[7] + kBlockSelected + 2 * r[5], 16);                            \
    for (r[8] = 0; r[8] < kTeamSlots; r[8]++) {                                         \
        FIELD_AT(bits, 3, r[7] + kBlockSlots + kTeamSlotsStride * r[5] + 2 * r[8], 16); \
    }

// Appends team r1's header fields and four records.
FEN_FUNC(RosterTeamWrite) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = Block(r, 0x020597A4);
    TEAM_HEADER(BitStreamWriteBits);
    for (r[8] = 0; r[8] < kTeamSlots; r[8]++) {
        FEN_CYCLES(6);
        r[6] = r[7] + kBlockTeamRecords + kTeamRecordsStride * r[5] + kTeamRecSize * r[8];
        FIELD_AT(BitStreamWriteBits, 4, r[6] + kRecFlags, 4);
        // The selected byte is stored as one bit, taken from one of two constant bytes.
        FIELD_AT(BitStreamWriteBits, 5, fen::Ld32(r, fen::Ld8(r, r[6] + kRecSelected) != 0 ? 0x020597A8 : 0x020597AC),
                 1);
        TEAM_RECORD_REST(BitStreamWriteBits, BitStreamWritePair, DefInstsWrite, GameRecWrite, Num1000Write);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The section: the three teams through `team`, in a stream opened by `open`;
// returns the bit position within the last byte.
#define TEAMS_SECTION(open, team)                      \
    FEN_CYCLES(6);                                     \
    fen::Push(r, kR4 | kLr);                           \
    r[fen::SP] -= kStreamSize;                         \
    r[2] = r[1];                                       \
    r[1] = r[0];                                       \
    r[0] = r[fen::SP];                                 \
    FEN_CALL(open);                                    \
    for (r[4] = 0; r[4] < kTeams; r[4]++) {            \
        FEN_CYCLES(4);                                 \
        r[0] = r[fen::SP];                             \
        r[1] = r[4];                                   \
        FEN_CALL(team);                                \
    }                                                  \
    r[0] = r[fen::SP];                                 \
    FEN_CALL(BitStreamEnd);                            \
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex); \
    r[fen::SP] += kStreamSize;                         \
    FEN_POP_RETURN(kR4)

// Writes the three teams into a cleared buffer.
FEN_FUNC(RosterTeamsSave) { TEAMS_SECTION(BitStreamInitClear, RosterTeamWrite); }

// Reads team r1's header fields and four records, each record cleared first.
FEN_FUNC(RosterTeamRead) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = Block(r, 0x02059A70);
    TEAM_HEADER(BitStreamReadBits);
    for (r[8] = 0; r[8] < kTeamSlots; r[8]++) {
        FEN_CYCLES(6);
        r[6] = r[7] + kBlockTeamRecords + kTeamRecordsStride * r[5] + kTeamRecSize * r[8];
        r[0] = r[6];
        r[1] = 0;
        r[2] = kTeamRecSize;
        FEN_CALL(MemSet);
        FIELD_AT(BitStreamReadBits, 4, r[6] + kRecFlags, 4);
        FIELD_AT(BitStreamReadBits, 5, r[fen::SP], 1);
        fen::St8(r, r[6] + kRecSelected, fen::Ld8(r, r[fen::SP]) != 0 ? 1 : 0);
        TEAM_RECORD_REST(BitStreamReadBits, BitStreamReadPair, DefInstsRead, GameRecRead, Num1000Read);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Reads the three teams back; the current-team pointers are left to the team set-up.
FEN_FUNC(RosterTeamsLoad) { TEAMS_SECTION(BitStreamInit, RosterTeamRead); }
#undef TEAMS_SECTION
#undef TEAM_HEADER
#undef TEAM_RECORD_REST
#undef FIELD_AT
