// A joining member's team-table entry, built from its member record.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kEntryBytes = 68;                 // a team-table entry
constexpr u32 kEntryByte6 = 6, kEntryByte7 = 7; // what the member record does not carry
constexpr u32 kRecordTeamIndex = 8;             // s16 of the member record
constexpr u32 kNoIndex = 0xFFFFFFFF;
} // namespace

// The team entry of member record r0 added (r1 = -1: the new index or -1) or
// put over the entry the record names (r1 returned as it came).
FEN_FUNC(StoreTeamEntry) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kEntryBytes + 4;
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[fen::SP];
    r[1] = r[5];
    FEN_CALL(RosterMemberFromTeamRecord);
    FEN_CYCLES(6);
    fen::St8(r, r[fen::SP] + kEntryByte6, 0);
    fen::St8(r, r[fen::SP] + kEntryByte7, 0xFF);
    if (r[4] == kNoIndex) {
        FEN_CYCLES(2);
        r[0] = r[fen::SP];
        FEN_CALL(RosterMemberAdd);
        FEN_CYCLES(2);
        r[fen::SP] += kEntryBytes + 4;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[5] + kRecordTeamIndex);
    r[1] = r[fen::SP];
    FEN_CALL(RosterMemberPut);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[fen::SP] += kEntryBytes + 4;
    FEN_POP_RETURN(kR4 | kR5);
}
