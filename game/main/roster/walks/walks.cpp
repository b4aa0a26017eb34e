// Walks over the roster's member table: the sorted list of the usable
// members' kind indexes, the in-use resets, a predicate asked about every
// member's kind, and the tally of members by kind.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kMode3 = 3;
constexpr u32 kIndexBits = 640, kIndexSetBytes = kIndexBits / 8, kNameBuffer = 20;
constexpr u32 kLoadProbeKind = 532;
constexpr u32 kCountPtrCount = 0, kCountPtrList = 4;
} // namespace

// The distinct kind indexes of the usable members (optionally without the
// pool pair's kinds), mapped back to kind ids in index order, into a freshly
// allocated list; each entry is logged.
FEN_FUNC(RosterKindIndexList) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kIndexSetBytes + 24;
    r[4] = r[0];
    r[5] = r[1];
    const u32 set = r[fen::SP] + 24, name = r[fen::SP];
    for (r[0] = 0; r[0] < kIndexSetBytes; r[0] += 4) fen::St32(r, set + r[0], 0);
    r[6] = 0;
    for (r[7] = 0; S(r[7]) < S(fen::Ld32(r, 0x02054A54)); r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[7];
        FEN_CALL(RosterMemberUsable);
        if (r[0] == 0) continue;
        r[8] = fen::LdS16(r, Block(r, 0x02054A50) + kMemberSize * r[7] + kMemKind);
        if (r[5] != 0) {
            r[0] = r[8];
            FEN_CALL(KindIdInPoolPair);
            if (r[0] == 1) continue;
        }
        r[0] = r[8];
        r[1] = 1;
        FEN_CALL(ItcmIdCallB);
        FEN_CYCLES(6);
        // An index the set cannot hold is left out rather than written past the set.
        if (r[0] >= kIndexBits) continue;
        r[1] = set + 4 * (r[0] >> 5);
        r[2] = 1u << (r[0] & 31);
        if ((fen::Ld32(r, r[1]) & r[2]) == 0) r[6] = fen::Sext16(r[6] + 1);
        fen::St32(r, r[1], fen::Ld32(r, r[1]) | r[2]);
    }
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kCountPtrCount, r[6]);
    r[0] = 2 * r[6];
    r[1] = 0;
    FEN_CALL(MemAlloc);
    fen::St32(r, r[4] + kCountPtrList, r[0]);
    r[0] = fen::Ld32(r, 0x02054A58);
    FEN_CALL_NTH(DebugFormat256, 1);
    r[7] = 0;
    for (r[8] = 0; r[8] < kIndexBits && S(r[7]) < S(r[6]); r[8]++) {
        FEN_CYCLES(5);
        if ((fen::Ld32(r, set + 4 * (r[8] >> 5)) >> (r[8] & 31) & 1) == 0) continue;
        r[0] = r[8];
        r[1] = 1;
        FEN_CALL(ItcmIdCallA);
        r[9] = r[0];
        fen::St16(r, fen::Ld32(r, r[4] + kCountPtrList) + 2 * r[7], r[9]);
        r[0] = name;
        r[1] = fen::Sext16(r[9]);
        FEN_CALL(KindNameCopy);
        r[0] = fen::Ld32(r, 0x02054A5C);
        r[1] = r[7];
        r[2] = r[9];
        r[3] = name;
        FEN_CALL_NTH(DebugFormat256, 2);
        r[7]++;
    }
    r[fen::SP] += kIndexSetBytes + 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Clears the in-use byte of every member, then continues at its pool word's routine.
FEN_FUNC(RosterMembersUnflag) {
    FEN_CYCLES(6);
    r[0] = Block(r, 0x0205510C);
    r[1] = fen::Ld32(r, 0x02055110);
    r[2] = 0;
    do {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + kMemberSize * r[2] + kMemFlags, 0);
        r[2]++;
    } while (S(r[2]) < S(r[1]));
    FEN_JUMP(fen::Ld32(r, 0x02055114));
}

// Clears the in-use byte of special members 2, 3 and 4, then continues at its
// pool word's routine.
FEN_FUNC(RosterSpecialsUnflag) {
    FEN_CYCLES(7);
    r[0] = Block(r, 0x02055140);
    for (r[1] = 2; r[1] <= 4; r[1]++) fen::St8(r, r[0] + kMemberSize * r[1] + kMemFlags, 0);
    FEN_JUMP(fen::Ld32(r, 0x02055144));
}

// Asks predicate `sel` about the kind of every in-use member in play (0 and 1
// only in mode 3, 2 to 4 never); 1 at the first yes.
FEN_FUNC(RosterAnyMemberMatch) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(GlobalByte0Get);
    r[6] = r[0] == kMode3 ? 0 : 5;
    for (; S(r[6]) < S(fen::Ld32(r, 0x02055238)); r[6] = r[6] == 1 ? 5 : r[6] + 1) {
        FEN_CYCLES(7);
        r[7] = Block(r, 0x02055230) + kMemberSize * r[6];
        if ((fen::Ld8(r, r[7] + kMemFlags) & kInUse) == 0) continue;
        r[0] = fen::LdS16(r, r[7] + kMemKind);
        r[1] = r[4];
        FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, 0x02055234) + 4 * r[5]));
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// After a load: sets a global word by whether any member is of kind 532.
FEN_FUNC(RosterLoadFinish) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = kLoadProbeKind;
    r[1] = 0;
    FEN_CALL(RosterAnyMemberMatch);
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, 0x0205526C), r[0] == 1 ? fen::Ld32(r, 0x02055268) : fen::Ld32(r, 0x02055270));
    FEN_POP_RETURN(0);
}

// Adds the in-use members r5 .. r6 - 1 to the s16 counts by kind at r4.
#define TALLY_RANGE()                                                \
    for (; S(r[5]) < S(r[6]); r[5]++) {                              \
        FEN_CYCLES(8);                                               \
        r[0] = Block(r, 0x02055388) + kMemberSize * r[5];            \
        if ((fen::Ld8(r, r[0] + kMemFlags) & kInUse) == 0) continue; \
        r[1] = r[4] + fen::Lsl(fen::LdS16(r, r[0] + kMemKind), 1);   \
        fen::St16(r, r[1], fen::Ld16(r, r[1]) + 1);                  \
    }

// Counts the in-use members in play by kind into an array of s16.
FEN_FUNC(RosterKindTally) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, 0x02055384);
    FEN_CALL(MemZero8);
    FEN_CALL(GlobalByte0Get);
    // Mode 3 plays special members 0 and 1, ordinary play 2, 3 and 4.
    r[5] = r[0] == kMode3 ? 0 : 2;
    r[6] = r[0] == kMode3 ? 2 : 5;
    TALLY_RANGE();
    r[5] = 5;
    r[6] = fen::Ld32(r, 0x0205538C);
    TALLY_RANGE();
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
#undef TALLY_RANGE
