// The state table's reset, entry accessors, searches, counts and pruning.
#include "game/declarations/main.h"
#include "game/main/roster/state_table/state_layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
inline void CopyEntry(u32* r, u32 to, u32 from) {
    for (u32 w = 0; w < kStateEntrySize; w += 4) fen::St32(r, to + w, fen::Ld32(r, from + w));
}
inline bool IdEqual(u32* r, u32 a, u32 b) {
    return fen::Ld32(r, a) == fen::Ld32(r, b) && fen::Ld32(r, a + 4) == fen::Ld32(r, b + 4);
}
inline u32 FirstFrom(u32 fromSecond) { return fromSecond != 0 ? kStFirstFree : 0; }
} // namespace

// Empties the table, the member slot and the identity ring; takes the own word from the local id bytes.
FEN_FUNC(StateTableReset) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = r[fen::SP];
    FEN_CALL(ForwardLit4a1a0);
    FEN_CYCLES(10);
    r[0] = r[fen::SP];
    fen::St32(r, fen::Ld32(r, 0x0205B550),
              fen::Ld8(r, r[0] + 2) << 24 | fen::Ld8(r, r[0] + 3) << 16 | fen::Ld8(r, r[0] + 4) << 8 |
                  fen::Ld8(r, r[0] + 5));
    r[4] = fen::Ld32(r, 0x0205B54C);
    r[0] = fen::Ld32(r, r[4] + kHeadTable), r[1] = 0, r[2] = kStateTableBytes;
    FEN_CALL_NTH(MemFill8, 1);
    r[0] = fen::Ld32(r, r[4] + kHeadSlot), r[1] = 0, r[2] = kSlotBytes;
    FEN_CALL_NTH(MemFill8, 2);
    FEN_CYCLES(40);
    r[1] = fen::Ld32(r, r[4] + kHeadRing);
    fen::St32(r, r[1] + kRingNext, 0);
    for (r[2] = 0; r[2] < kRingCount; r[2]++) {
        fen::St32(r, r[1] + kRingIds + kIdBytes * r[2], 0);
        fen::St32(r, r[1] + kRingIds + kIdBytes * r[2] + 4, kNone);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Hands control to the routine of the pool word.
FEN_FUNC(StateVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0205B55C));
}

// Whether two identities are equal.
FEN_FUNC(StateIdEqual) {
    FEN_CYCLES(6);
    r[0] = IdEqual(r, r[0], r[1]) ? 1 : 0;
    FEN_RETURN_LR();
}

// The first free entry from 2, or -1.
FEN_FUNC(StateEntryFindFree) {
    FEN_CYCLES(5);
    r[1] = StateTable(r, 0x0205B6C8);
    for (r[0] = kStFirstFree; r[0] < kStateEntries; r[0]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[1] + kStateEntrySize * r[0] + kStKind) == 0) FEN_RETURN_LR();
    }
    r[0] = kNone;
    FEN_RETURN_LR();
}

// Whether an entry's count is at least 2.
FEN_FUNC(StateEntryCountReached) {
    FEN_CYCLES(6);
    r[0] = CountReached(r, r[0]) ? 1 : 0;
    FEN_RETURN_LR();
}

// Copies an entry into the first free one from 2; whether there was one.
FEN_FUNC(StateEntryPutFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(StateEntryFindFree);
    FEN_CYCLES(4);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    CopyEntry(r, StateEntry(r, 0x0205B734, r[0]), r[4]);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Copies an entry into entry 1; whether entry 1 was in use before.
FEN_FUNC(StateEntryPutSlot1) {
    FEN_CYCLES(50);
    r[2] = StateEntry(r, 0x0205B778, 1);
    r[3] = fen::Ld8(r, r[2] + kStKind) != 0 ? 1 : 0;
    CopyEntry(r, r[2], r[0]);
    r[0] = r[3];
    FEN_RETURN_LR();
}

// An entry's address.
FEN_FUNC(StateTableEntryAt) {
    FEN_CYCLES(4);
    r[0] = StateEntry(r, 0x0205B790, r[0]);
    FEN_RETURN_LR();
}

// Copies an entry out.
FEN_FUNC(StateEntryCopyOut) {
    FEN_CYCLES(50);
    CopyEntry(r, r[0], StateEntry(r, 0x0205B7C4, r[1]));
    FEN_RETURN_LR();
}

// Clears an entry.
FEN_FUNC(StateEntryClear) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = StateEntry(r, 0x0205B808, r[0]), r[1] = 0, r[2] = kStateEntrySize;
    FEN_CALL(MemFill8);
    FEN_POP_RETURN(0);
}

// Clears the entries whose count is reached and whose flag is set, except kinds 1 and 7.
FEN_FUNC(StateTablePrune) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kStateEntries; r[4]++) {
        FEN_CYCLES(8);
        r[1] = StateEntry(r, 0x0205B88C, r[4]);
        r[2] = fen::Ld8(r, r[1] + kStKind);
        if (!CountReached(r, r[1]) || fen::Ld8(r, r[1] + kStFlag173) == 0 || r[2] == kStKindOwn ||
            r[2] == kStKindKept)
            continue;
        r[0] = r[4];
        FEN_CALL(StateEntryClear);
    }
    FEN_POP_RETURN(kR4);
}

// Whether an entry of a kind carries an identity.
FEN_FUNC(StateTableHasKindId) {
    FEN_CYCLES(5);
    r[2] = StateTable(r, 0x0205B978);
    for (r[3] = 0; r[3] < kStateEntries; r[3]++) {
        FEN_CYCLES(6);
        r[12] = r[2] + kStateEntrySize * r[3];
        if (fen::Ld8(r, r[12] + kStKind) == r[0] && IdEqual(r, r[12] + kStId, r[1])) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// How many entries have a kind, from entry 0 or from entry 2.
FEN_FUNC(StateTableCountKind) {
    FEN_CYCLES(5);
    r[2] = StateTable(r, 0x0205B9C4);
    r[3] = 0;
    for (r[1] = FirstFrom(r[1]); r[1] < kStateEntries; r[1]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[2] + kStateEntrySize * r[1] + kStKind) == r[0]) r[3]++;
    }
    r[0] = r[3];
    FEN_RETURN_LR();
}

// How many entries are in use, from entry 0 or from entry 2.
FEN_FUNC(StateTableCountUsed) {
    FEN_CYCLES(5);
    r[2] = StateTable(r, 0x0205BA08);
    r[3] = 0;
    for (r[1] = FirstFrom(r[0]); r[1] < kStateEntries; r[1]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[2] + kStateEntrySize * r[1] + kStKind) != 0) r[3]++;
    }
    r[0] = r[3];
    FEN_RETURN_LR();
}

// The first entry of a kind with an identity, or -1.
FEN_FUNC(StateTableFindKindId) {
    FEN_CYCLES(5);
    r[2] = StateTable(r, 0x0205BA6C);
    for (r[3] = 0; r[3] < kStateEntries; r[3]++) {
        FEN_CYCLES(6);
        r[12] = r[2] + kStateEntrySize * r[3];
        if (fen::Ld8(r, r[12] + kStKind) == r[0] && IdEqual(r, r[12] + kStId, r[1])) {
            r[0] = r[3];
            FEN_RETURN_LR();
        }
    }
    r[0] = kNone;
    FEN_RETURN_LR();
}

// The first entry of a kind, or -1.
FEN_FUNC(StateTableFindKind) {
    FEN_CYCLES(5);
    r[2] = StateTable(r, 0x0205BAAC);
    for (r[1] = 0; r[1] < kStateEntries; r[1]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[2] + kStateEntrySize * r[1] + kStKind) == r[0]) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    r[0] = kNone;
    FEN_RETURN_LR();
}

// Words +4 and +8 of an entry.
FEN_FUNC(StateEntryWordsGet) {
    FEN_CYCLES(7);
    r[1] = StateEntry(r, 0x0205BBA0, r[1]);
    fen::St32(r, r[0], fen::Ld32(r, r[1] + kStByteA));
    fen::St32(r, r[0] + 4, fen::Ld32(r, r[1] + kStRandom24));
    FEN_RETURN_LR();
}

// The own entry's count when it has reached 2; whether it has.
FEN_FUNC(StateOwnCountGet) {
    FEN_CYCLES(8);
    r[1] = StateEntry(r, 0x0205BBF8, 0);
    if (fen::Ld8(r, r[1] + kStKind) != kStKindOwn || !CountReached(r, r[1])) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    if (r[0] != 0) {
        fen::St32(r, r[0], fen::Ld32(r, r[1] + kStCountLo));
        fen::St32(r, r[0] + 4, fen::Ld32(r, r[1] + kStCountHi));
    }
    r[0] = 1;
    FEN_RETURN_LR();
}
