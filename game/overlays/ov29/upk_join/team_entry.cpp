// The joining member's team-table entry, made from its member record.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kEntryBytes = 68;
constexpr u32 kEntryByte6 = 6, kEntryByte7 = 7, kRecordTeamIndex = 8;
constexpr u32 kNoIndex = 0xFFFFFFFF;
} // namespace

// Builds the entry of member record r0 and adds it to the table (r1 = -1,
// returning the new index or -1) or writes it over the entry the record
// names (returning r1).
FEN_FUNC(StoreTeamEntry) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kEntryBytes;
    r[5] = r[0];
    r[4] = r[1];
    r[1] = r[5];
    r[0] = r[fen::SP];
    FEN_CALL(RosterMemberFromTeamRecord);
    FEN_CYCLES(5);
    fen::St8(r, r[fen::SP] + kEntryByte6, 0);
    fen::St8(r, r[fen::SP] + kEntryByte7, 0xFF);
    if (r[4] == kNoIndex) {
        r[0] = r[fen::SP];
        FEN_CALL(RosterMemberAdd);
    } else {
        FEN_CYCLES(3);
        r[0] = static_cast<u32>(fen::LdS16(r, r[5] + kRecordTeamIndex));
        r[1] = r[fen::SP];
        FEN_CALL(RosterMemberPut);
        r[0] = r[4];
    }
    FEN_CYCLES(2);
    r[fen::SP] += kEntryBytes;
    FEN_POP_RETURN(kR4 | kR5);
}
