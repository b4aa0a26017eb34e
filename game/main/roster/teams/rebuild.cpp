// Adjusting the current team to an id of the 12-byte definition table:
// refreshing the kind-derived fields and trimming to the id's size limit,
// and rebuilding the team from its records.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNoId = 255;
constexpr u32 kPlaced = 2, kInUsePlaced = kInUse | kPlaced;
constexpr u32 kAltMode = 5;
constexpr u32 kTemplate = 0, kFrame = kMemberSize + 4;
inline u32 CurRecord(u32* r, u32 block, u32 k) { return fen::Ld32(r, block + kBlockCurRecords) + kTeamRecSize * k; }
} // namespace

// Resets the in-use records' kind-derived fields when the id asks for it, then trims the team to the id's size.
FEN_FUNC(RosterTeamRefreshForId) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrame + 8;
    r[4] = r[0];
    r[0] = fen::Ld32(r, 0x02057A24), r[1] = r[4];
    FEN_CALL_NTH(DebugFormat256, 1);
    if (r[4] != kNoId) {
        r[0] = r[4];
        FEN_CALL(Def12WordA);
        if (r[0] == 1) {
            r[5] = fen::Ld32(r, 0x02057A2C);
            for (r[6] = 0; r[6] < 4; r[6]++) {
                FEN_CYCLES(30);
                r[7] = CurRecord(r, Block(r, 0x02057A28), r[6]);
                if ((fen::Ld8(r, r[7] + kRecFlags) & kInUse) == 0) continue;
                r[8] = r[fen::SP] + 8 + kTemplate;
                r[0] = r[8];
                r[1] =
                    fen::LdS16(r, Block(r, 0x02057A28) + kMemberSize * fen::LdS16(r, r[7] + kRecMember) + kMemKind);
                r[2] = 0, r[3] = r[5];
                fen::OutArg(r, 0, 0);
                FEN_CALL(RosterMemberInitA);
                fen::St8(r, r[7] + kRecByte2, fen::Ld8(r, r[8] + kMemByte1));
                fen::St16(r, r[7] + kRecHalf6, fen::Ld16(r, r[8] + kMemHalf8));
                fen::St16(r, r[7] + kRecHalf14, fen::Ld16(r, r[8] + kMemHalf10));
                fen::St16(r, r[7] + kRecHalf16, fen::Ld16(r, r[8] + kMemHalf10));
                for (r[0] = 0; r[0] < 4; r[0]++)
                    fen::St8(r, r[7] + kRecBytes18 + r[0], fen::Ld8(r, r[8] + kMemBytes12 + r[0]));
                fen::St32(r, r[7] + kRecWord24, fen::Ld32(r, r[8] + kMemWord16));
                for (r[0] = 0; r[0] < kIdSetBytes; r[0] += 4)
                    fen::St32(r, r[7] + kRecIdSet + r[0], fen::Ld32(r, r[8] + kMemIdSet + r[0]));
                fen::St8(r, r[7] + kRecByte88, fen::Ld8(r, r[8] + kMemByte32));
                r[0] = r[7] + kRecEntries, r[1] = r[8] + kMemCells, r[2] = fen::Ld8(r, r[8] + kMemByte32);
                FEN_CALL(DefInstsFromSlots);
            }
        }
        r[0] = fen::Ld32(r, 0x02057A30), r[1] = r[4];
        FEN_CALL_NTH(DebugFormat256, 2);
    }
    r[0] = fen::Ld32(r, 0x02057A34), r[1] = r[4];
    FEN_CALL_NTH(DebugFormat256, 3);
    r[0] = r[4];
    FEN_CALL(Def12ByteB);
    r[5] = r[0]; // cap
    r[6] = 0;    // lead
    for (r[7] = 0; r[7] < 4; r[7]++) {
        FEN_CYCLES(6);
        r[8] = CurRecord(r, Block(r, 0x02057A28), r[7]);
        if ((fen::Ld8(r, r[8] + kRecFlags) & kInUsePlaced) == kInUsePlaced && fen::Ld8(r, r[8] + kRecSelected) != 0) {
            r[6] = r[7];
            break;
        }
    }
    r[4] = 1; // kept
    for (r[7] = 0; r[7] < 4; r[7]++) {
        FEN_CYCLES(8);
        r[8] = CurRecord(r, Block(r, 0x02057A28), r[7]);
        if ((fen::Ld8(r, r[8] + kRecFlags) & kInUsePlaced) != kInUsePlaced || r[7] == r[6]) continue;
        if (S(r[4]) < S(r[5])) {
            r[4]++;
            continue;
        }
        fen::St8(r, r[8] + kRecFlags, 0);
        r[0] = fen::LdS16(r, r[8] + kRecMember);
        FEN_CALL(RosterSlotRemove);
    }
    FEN_CALL(RosterTeamRecordsRepick);
    r[fen::SP] += kFrame + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Rebuilds the current team from its records for an id, then reorders it.
FEN_FUNC(RosterTeamRebuildForId) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = 0;
    if (r[0] != kNoId) {
        FEN_CALL(Def12WordA);
        r[4] = r[0]; // w
    }
    FEN_CALL(GlobalByte0Get);
    r[5] = r[0] != kAltMode ? 1 : 0; // alt
    FEN_CALL(RosterTeamHeldSettle);
    FEN_CALL(RosterSlotsClear);
    for (r[6] = 0; r[6] < 4; r[6]++) {
        FEN_CYCLES(10);
        r[7] = CurRecord(r, Block(r, 0x02057C3C), r[6]);
        if ((fen::Ld8(r, r[7] + kRecFlags) & kInUse) == 0) continue;
        r[8] = fen::LdS16(r, r[7] + kRecMember);
        r[0] = r[8];
        FEN_CALL(RosterIndexReserved);
        if (r[0] == 1) continue;
        r[0] = fen::LdS16(r, r[7] + kRecKind);
        FEN_CALL(KindFoldAShort);
        fen::St16(r, r[7] + kRecKind, r[0]);
        r[0] = r[8];
        FEN_CALL(RosterIndexValid);
        if (r[0] == 0) continue;
        r[0] = r[8];
        if (fen::Ld8(r, r[7] + kRecSelected) != 0) {
            FEN_CALL(RosterSlotSelect);
        } else {
            FEN_CALL(RosterSlotAdd);
        }
        if (r[4] != 0) {
            r[0] = r[6];
            FEN_CALL(RosterTeamHeldReturn);
            r[0] = r[7], r[1] = r[8];
            FEN_CALL_NTH(RosterTeamRecordSet, 1);
        } else if (r[5] == 1) {
            r[0] = r[8], r[1] = r[7];
            FEN_CALL(RosterMemberAtForward);
        } else {
            r[0] = r[7], r[1] = r[8];
            FEN_CALL_NTH(RosterTeamRecordSet, 2);
        }
    }
    r[0] = fen::Ld8(r, Block(r, 0x02057C3C) + kBlockCurTeam);
    FEN_CALL(RosterTeamReorder);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
