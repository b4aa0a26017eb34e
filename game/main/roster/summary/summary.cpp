// Member summaries for the screens: the member's team record fields, kind
// bytes, name, stats with bonuses and successor state; the stat bonuses from
// kind, held GameRec and id set; the list window count.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
// Member summary record.
constexpr u32 kSumKind = 0, kSumName = 2, kSumBytes20 = 22, kSumBytes24 = 24, kSumByte26 = 26, kSumByte27 = 27,
              kSumGameRec = 28, kSumStat = 36, kSumStatCopy = 40, kSumByte2 = 44, kSumWord24 = 48, kSumBytes52 = 52,
              kSumBytes54 = 54, kSumSelected = 56, kSumBonuses = 57, kSumHalf62 = 62, kSumByte6 = 66, kSumByte7 = 67,
              kSumSuccessor = 68, kSumByte69 = 69, kSumIdSet = 72, kSumByte84 = 84, kSumListStart = 86, kSumList = 88,
              kSumListBytes = 31;
constexpr u32 kNameLimit = 78, kTypeByte111 = 111, kQuerySuccessor = 6, kNoSuccessorQuery = 3;
constexpr u32 kBonusBlock = 12, kStatsBlock = 24, kListLast = 29, kWindowRows = 9;
constexpr u32 kBonusIdSetBit = 56;
} // namespace


// Adds the bonuses b1..b4 to bytes +57..+60 of a record.
FEN_FUNC(StatBonusApply) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8 + kBonusBlock;
    r[4] = r[0];
    fen::OutArg(r, 0, fen::InArg<fen::u8>(r, f, 0));
    r[0] = r[fen::SP] + 8;
    FEN_CALL(StatBonusCompute);
    for (r[0] = 0; r[0] < 4; r[0]++) {
        FEN_CYCLES(5);
        r[1] = r[4] + kSumBonuses + r[0];
        fen::St8(r, r[1], fen::Ld8(r, r[1]) + fen::Ld16(r, r[fen::SP] + 8 + 2 * (r[0] + 1)));
    }
    r[fen::SP] += 8 + kBonusBlock;
    FEN_POP_RETURN(kR4);
}

// Fills a member summary from a team record.
FEN_FUNC(RosterSummaryBuild) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8 + kBonusBlock;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::LdS16(r, r[5] + kRecMember);
    FEN_CALL(StateBlockEntryAt);
    r[7] = r[0];
    r[1] = r[0];
    r[0] = r[4] + kSumName;
    r[2] = kNameLimit;
    FEN_CALL(RosterNameForwardA);
    FEN_CYCLES(10);
    fen::St16(r, r[4] + kSumKind, fen::Ld16(r, r[5] + kRecKind));
    fen::St32(r, r[4] + kSumStat, fen::LdS16(r, r[5] + kRecHalf14));
    fen::St32(r, r[4] + kSumStatCopy, fen::LdS16(r, r[5] + kRecHalf14));
    fen::St32(r, r[4] + kSumByte2, fen::Ld8(r, r[5] + kRecByte2));
    fen::St32(r, r[4] + kSumWord24, fen::Ld32(r, r[5] + kRecWord24));
    for (r[1] = 0; r[1] < 2; r[1]++) {
        FEN_CYCLES(8);
        fen::St8(r, r[4] + kSumBytes52 + r[1], fen::Ld8(r, r[5] + kRecBytes18 + r[1]));
        fen::St8(r, r[4] + kSumBytes54 + r[1], fen::Ld8(r, r[5] + kRecBytes20 + r[1]));
        fen::St32(r, r[fen::SP], r[1]);
        r[0] = fen::LdS16(r, r[4] + kSumKind);
        FEN_CALL(KindDefByte20At);
        r[1] = fen::Ld32(r, r[fen::SP]);
        fen::St8(r, r[4] + kSumBytes20 + r[1], r[0]);
        r[0] = fen::LdS16(r, r[4] + kSumKind);
        FEN_CALL(KindDefByte24At);
        r[1] = fen::Ld32(r, r[fen::SP]);
        fen::St8(r, r[4] + kSumBytes24 + r[1], r[0]);
    }
    FEN_CYCLES(16);
    fen::St8(r, r[4] + kSumSelected, r[6]);
    for (r[0] = 0; r[0] < 4; r[0]++) fen::St8(r, r[4] + kSumBonuses + r[0], 0);
    fen::St8(r, r[4] + kSumByte69, 0);
    fen::St8(r, r[4] + kSumByte84, fen::Ld8(r, r[5] + kRecByte88));
    for (r[0] = 0; r[0] < 3; r[0]++)
        fen::St16(r, r[4] + kSumGameRec + 2 * r[0], fen::Ld16(r, r[5] + kRecGameRec + 2 * r[0]));
    fen::St16(r, r[4] + kSumHalf62, fen::Ld16(r, r[5] + kRecHalf6));
    fen::St8(r, r[4] + kSumByte26, fen::Ld8(r, r[5] + kRecByte3));
    fen::St8(r, r[4] + kSumByte27, fen::Ld8(r, r[5] + kRecByte4));
    for (r[0] = 0; r[0] < kIdSetBytes; r[0] += 4)
        fen::St32(r, r[4] + kSumIdSet + r[0], fen::Ld32(r, r[5] + kRecIdSet + r[0]));
    r[0] = r[4];
    FEN_CALL(SummaryHasKindByte111);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[0]);
    r[0] = r[fen::SP] + 8;
    r[1] = fen::LdS16(r, r[4] + kSumKind);
    r[2] = r[5] + kRecGameRec;
    r[3] = fen::LdS16(r, r[4] + kSumHalf62);
    FEN_CALL(StatBonusCompute);
    FEN_CYCLES(12);
    for (r[0] = 0; r[0] < 4; r[0]++) {
        r[1] = r[4] + kSumBonuses + r[0];
        fen::St8(r, r[1], fen::Ld8(r, r[1]) + fen::Ld16(r, r[fen::SP] + 8 + 2 * (r[0] + 1)));
    }
    r[0] = fen::Ld32(r, r[4] + kSumStat) + fen::LdS16(r, r[fen::SP] + 8);
    r[1] = fen::Ld32(r, 0x0205B004);
    if (S(r[0]) > S(r[1])) r[0] = r[1];
    fen::St32(r, r[4] + kSumStat, r[0]);
    fen::St32(r, r[4] + kSumStatCopy, r[0]);
    fen::St8(r, r[4] + kSumByte6, fen::Ld8(r, r[7] + kMemByte6));
    fen::St8(r, r[4] + kSumByte7, fen::Ld8(r, r[7] + kMemByte7));
    r[0] = kQuerySuccessor;
    FEN_CALL(GameVarQuery8);
    if (r[0] != 0) {
        r[0] = r[7];
        FEN_CALL(KindSuccessorState);
    } else {
        r[0] = kNoSuccessorQuery;
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kSumSuccessor, r[0]);
    for (r[0] = 0; r[0] < kSumListBytes; r[0]++) fen::St8(r, r[4] + kSumList + r[0], 0);
    r[fen::SP] += 8 + kBonusBlock;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The summary of the member at an entry address.
FEN_FUNC(RosterMemberSummaryAt) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(RosterMemberIndexOf);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(RosterMemberSummary);
    FEN_POP_RETURN(kR4);
}

// The summary of member i, from its current-team record or one built on the stack.
FEN_FUNC(RosterMemberSummary) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kTeamRecSize;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(RosterSlotIndex);
    if (r[0] == ~0u) {
        r[0] = r[fen::SP];
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(RosterTeamRecordFillAt);
        r[6] = r[fen::SP];
    } else {
        FEN_CALL(StateRecord104At);
        r[6] = r[0];
    }
    r[0] = r[5];
    FEN_CALL(RosterMemberIsSelected);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(RosterSummaryBuild);
    r[fen::SP] += kTeamRecSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The non-zero list entries in the nine-row window from +86 (indexes up to 29).
FEN_FUNC(SummaryListCountVisible) {
    FEN_CYCLES(5);
    r[1] = fen::LdS16(r, r[0] + kSumListStart);
    r[2] = 0;
    for (r[3] = 1; r[3] <= kWindowRows; r[3]++) {
        FEN_CYCLES(5);
        r[12] = r[1] - 1 + r[3];
        if (S(r[12]) < 0) continue;
        if (S(r[12]) > S(kListLast)) break;
        if (fen::Ld8(r, r[0] + kSumList + r[12]) != 0) r[2]++;
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// The five stat bonuses of a kind: its stats block, the held GameRec's by id
// (unless skipped, or the GameRec is not in use or marked) and the id set's.
FEN_FUNC(StatBonusCompute) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kIdSetBytes + kStatsBlock;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = fen::InArg<fen::u8>(r, f, 0);
    const u32 set = r[fen::SP], stats = r[fen::SP] + kIdSetBytes;
    for (r[0] = 0; r[0] < 5; r[0]++) fen::St16(r, r[4] + 2 * r[0], 0);
    r[0] = set;
    r[1] = r[5];
    r[2] = r[3];
    FEN_CALL(BitSetBuildAll);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL_NTH(KindDefByte20At, 1);
    r[7] = r[0];
    r[0] = r[5];
    r[1] = 1;
    FEN_CALL_NTH(KindDefByte20At, 2);
    r[3] = r[0];
    r[2] = r[7];
    r[1] = r[5];
    r[0] = stats;
    FEN_CALL(GameStatsBlock);
    r[0] = stats;
    FEN_CALL(GameStatsBlockSum76);
    FEN_CYCLES(10);
    fen::St16(r, r[4], fen::Ld16(r, r[4]) + r[0]);
    for (r[0] = 0; r[0] < 4; r[0]++)
        fen::St16(r, r[4] + 2 * (r[0] + 1), fen::Ld16(r, r[4] + 2 * (r[0] + 1)) + fen::Ld8(r, stats + r[0]));
    if (r[8] == 0 && r[6] != 0 && (fen::Ld8(r, r[6]) & 1) && (fen::Ld8(r, r[6]) & 8) == 0) {
        FEN_CYCLES(10);
        r[7] = fen::LdS16(r, r[6] + 4);
        // Bonus n goes to b(n) (halfword 2n of the block).
        auto add = [&](u32 n, u32 pool) {
            fen::St16(r, r[4] + 2 * n, fen::Ld16(r, r[4] + 2 * n) + fen::LdS16(r, fen::Ld32(r, pool)));
        };
        if (r[7] == 26) add(1, 0x0205B338);
        if (r[7] == 50) add(1, 0x0205B33C), add(2, 0x0205B33C);
        if (r[7] == 40) add(2, 0x0205B340);
        if (r[7] == 37) add(3, 0x0205B344);
        if (r[7] == 41) add(4, 0x0205B348);
        r[0] = r[7];
        FEN_CALL(IdIn428ToLimit);
        if (r[0] != 0)
            for (u32 n = 1; n <= 4; n++) add(n, 0x0205B34C);
    }
    r[0] = set;
    r[1] = kBonusIdSetBit;
    FEN_CALL(BitArrayTest);
    if (r[0] == 1) fen::St16(r, r[4], fen::Ld16(r, r[4]) + fen::LdS16(r, fen::Ld32(r, 0x0205B350)));
    r[fen::SP] += kIdSetBytes + kStatsBlock;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Whether the summary's type bytes hold 111 (with +69 clear).
FEN_FUNC(SummaryHasKindByte111) {
    FEN_CYCLES(6);
    r[0] = (fen::Ld8(r, r[0] + kSumByte69) == 0 &&
            (fen::Ld8(r, r[0] + kSumBytes24) == kTypeByte111 || fen::Ld8(r, r[0] + kSumBytes24 + 1) == kTypeByte111))
               ? 1
               : 0;
    FEN_RETURN_LR();
}
