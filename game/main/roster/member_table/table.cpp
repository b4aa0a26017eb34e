// The member table: searches by kind, entry address and free entry, adding
// and putting members, building and creating members from a kind, clearing
// one member and compacting the ordinary entries.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kFirstOrdinary = 5, kSpecialCount = 5;
constexpr u32 kBoundKind = 532;
constexpr u32 kMemberWords = kMemberSize / 4;
inline bool InUse(u32* r, u32 entry) { return (fen::Ld8(r, entry + kMemFlags) & kInUse) != 0; }
inline void CopyMember(u32* r, u32 to, u32 from) {
    for (u32 w = 0; w < kMemberWords; w++) fen::St32(r, to + 4 * w, fen::Ld32(r, from + 4 * w));
}
// The (n+1)-th in-use ordinary entry of a kind, or -1.
inline u32 NthOfKind(u32* r, u32 block, u32 count, u32 kind, u32 n) {
    u32 seen = 0;
    for (u32 i = kFirstOrdinary; S(i) < S(count); i++) {
        const u32 e = block + kMemberSize * i;
        if (!InUse(r, e) || fen::LdS16(r, e + kMemKind) != kind) continue;
        if (seen == n) return i;
        seen++;
    }
    return kNone;
}
} // namespace

// The n-th (from 0) ordinary in-use member of a kind.
FEN_FUNC(RosterFindNthOfKind) {
    FEN_CYCLES(10);
    r[0] = NthOfKind(r, Block(r, 0x02055648), fen::Ld32(r, 0x0205564C), r[0], r[1]);
    FEN_RETURN_LR();
}

// The index of an in-use entry by its address, or -1.
FEN_FUNC(RosterMemberIndexOf) {
    FEN_CYCLES(6);
    r[1] = Block(r, 0x020558EC);
    r[2] = fen::Ld32(r, 0x020558F0);
    for (r[3] = 0; S(r[3]) < S(r[2]); r[3]++) {
        FEN_CYCLES(4);
        if (r[1] + kMemberSize * r[3] != r[0]) continue;
        r[0] = InUse(r, r[0]) ? r[3] : kNone;
        FEN_RETURN_LR();
    }
    r[0] = kNone;
    FEN_RETURN_LR();
}

// The first ordinary in-use member of a kind.
FEN_FUNC(RosterFindKind) {
    FEN_CYCLES(10);
    r[0] = NthOfKind(r, Block(r, 0x0205595C), fen::Ld32(r, 0x02055960), r[0], 0);
    FEN_RETURN_LR();
}

// The first free ordinary entry below the kind's bound.
FEN_FUNC(RosterFreeIndexFind) {
    FEN_CYCLES(8);
    r[1] = Block(r, 0x020559CC);
    r[2] = r[0] == kBoundKind ? fen::Ld32(r, 0x020559D0) : fen::Ld32(r, fen::Ld32(r, 0x020559D4));
    for (r[3] = kFirstOrdinary; S(r[3]) < S(r[2]); r[3]++) {
        FEN_CYCLES(4);
        if (!InUse(r, r[1] + kMemberSize * r[3])) {
            r[0] = r[3];
            FEN_RETURN_LR();
        }
    }
    r[0] = kNone;
    FEN_RETURN_LR();
}

// Closes the gaps among the ordinary entries; the map gives every old index its new one.
FEN_FUNC(RosterMemberCompact) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = Block(r, 0x02055B18);
    r[5] = fen::Ld32(r, 0x02055B1C);
    for (r[1] = 0; r[1] < kSpecialCount; r[1]++)
        fen::St16(r, r[0] + 2 * r[1], InUse(r, r[4] + kMemberSize * r[1]) ? r[1] : kNone);
    for (r[1] = kFirstOrdinary; S(r[1]) < S(r[5]); r[1]++) {
        FEN_CYCLES(5);
        if (InUse(r, r[4] + kMemberSize * r[1])) {
            fen::St16(r, r[0] + 2 * r[1], r[1]);
            continue;
        }
        fen::St16(r, r[0] + 2 * r[1], kNone);
        r[6] = r[1];
        for (r[7] = r[1] + 1; S(r[7]) < S(r[5]); r[7]++) {
            FEN_CYCLES(6);
            if (!InUse(r, r[4] + kMemberSize * r[7])) {
                fen::St16(r, r[0] + 2 * r[7], kNone);
                continue;
            }
            CopyMember(r, r[4] + kMemberSize * r[6], r[4] + kMemberSize * r[7]);
            fen::St16(r, r[0] + 2 * r[7], r[6]);
            r[6]++;
        }
        for (; S(r[6]) < S(r[5]); r[6]++) fen::St8(r, r[4] + kMemberSize * r[6] + kMemFlags, 0);
        break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Takes an ordinary member out of the table unless it is the selected member.
FEN_FUNC(RosterMemberClear) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (S(r[4]) < S(kFirstOrdinary)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[5] = Block(r, 0x02055B74) + kMemberSize * fen::Sext16(r[4]);
    if (!InUse(r, r[5])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(RosterMemberIsSelected);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    fen::St8(r, r[5] + kMemFlags, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Fills an entry with a new member of a kind and slots it into the current team.
FEN_FUNC(RosterMemberCreate) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kMemberSize + 20;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = r[fen::SP]; // the member record; the name buffer follows it
    fen::St8(r, r[8] + kMemFlags, 1);
    fen::St8(r, r[8] + kMemByte1, 1);
    fen::St8(r, r[8] + kMemByte2, r[6]);
    fen::St8(r, r[8] + kMemByte3, 0);
    r[0] = r[5];
    FEN_CALL(KindDefHalf32);
    fen::St16(r, r[8] + kMemHalf10, r[0]);
    r[0] = r[5], r[1] = 0;
    FEN_CALL_NTH(KindDefByte36At, 1);
    fen::St8(r, r[8] + kMemBytes12, r[0]);
    r[0] = r[5], r[1] = 1;
    FEN_CALL_NTH(KindDefByte36At, 2);
    fen::St8(r, r[8] + kMemBytes12 + 1, r[0]);
    r[0] = r[5], r[1] = 0;
    FEN_CALL_NTH(KindDefByte38At, 1);
    fen::St8(r, r[8] + kMemBytes14, r[0]);
    r[0] = r[5], r[1] = 1;
    FEN_CALL_NTH(KindDefByte38At, 2);
    fen::St8(r, r[8] + kMemBytes14 + 1, r[0]);
    FEN_CYCLES(8);
    fen::St8(r, r[8] + kMemByte6, 0);
    fen::St8(r, r[8] + kMemByte7, 0);
    fen::St16(r, r[8] + kMemHalf8, 1);
    r[0] = r[8] + kMemIdSet, r[1] = r[5], r[2] = 1;
    FEN_CALL(BitSetBuildAll);
    fen::St16(r, r[8] + kMemKind, r[5]);
    fen::St32(r, r[8] + kMemWord16, 0);
    fen::St8(r, r[8] + kMemByte32, 0);
    r[0] = r[8] + kMemCells, r[1] = r[5], r[2] = 0;
    FEN_CALL(MemberSlotsFill);
    FEN_CYCLES(4);
    if (r[7] != 0) {
        r[0] = r[8] + kMemName, r[1] = r[7], r[2] = kNameBytes;
        FEN_CALL(TextCopyPadded);
    } else {
        r[0] = r[8] + kMemberSize, r[1] = r[5];
        FEN_CALL(KindNameCopy);
        r[0] = r[8] + kMemName, r[1] = r[8] + kMemberSize, r[2] = kNameBytes;
        FEN_CALL(TextCopyUnescapeBounded);
    }
    FEN_CYCLES(24);
    CopyMember(r, Block(r, 0x02055CC4) + kMemberSize * fen::Sext16(r[4]), r[8]);
    r[0] = r[4];
    if (r[4] == 0 || r[4] == 2) {
        FEN_CALL(RosterSlotSelect);
    } else {
        FEN_CALL(RosterSlotAdd);
    }
    r[0] = fen::Ld32(r, 0x02055CC8), r[1] = r[4];
    FEN_CALL(DebugFormat256);
    r[fen::SP] += kMemberSize + 20;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Copies a member into the first free entry for its kind; its index or -1.
FEN_FUNC(RosterMemberAdd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = fen::LdS16(r, r[4] + kMemKind);
    FEN_CALL(RosterFreeIndexFind);
    FEN_CYCLES(4);
    r[5] = r[0];
    if (r[5] == kNone) FEN_POP_RETURN(kR4 | kR5);
    CopyMember(r, Block(r, 0x02055D40) + kMemberSize * r[5], r[4]);
    r[0] = fen::LdS16(r, r[4] + kMemKind);
    FEN_CALL(SeenBitSet);
    FEN_CYCLES(5);
    if (fen::LdS16(r, r[4] + kMemKind) == kBoundKind)
        fen::St32(r, fen::Ld32(r, 0x02055D48), fen::Ld32(r, 0x02055D44));
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Adds a member and answers its entry's address, or 0.
FEN_FUNC(RosterMemberAddPtr) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(RosterMemberAdd);
    FEN_CYCLES(4);
    r[0] = r[0] == kNone ? 0 : Block(r, 0x02055D78) + kMemberSize * r[0];
    FEN_POP_RETURN(0);
}

// Copies a member into a given entry and marks its kind seen.
FEN_FUNC(RosterMemberPut) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    if (r[0] == kNone) FEN_POP_RETURN(kR4);
    r[4] = r[1];
    CopyMember(r, Block(r, 0x02055DCC) + kMemberSize * r[0], r[4]);
    r[0] = fen::LdS16(r, r[4] + kMemKind);
    FEN_CALL(SeenBitSet);
    FEN_POP_RETURN(kR4);
}

// Builds a member from a kind in a stack record and adds it.
FEN_FUNC(RosterMemberBuildAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= kMemberSize + 12;
    r[12] = fen::InArg<fen::u8>(r, f, 0);
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, r[12]);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP] + 12;
    FEN_CALL(RosterMemberInit);
    r[0] = r[fen::SP] + 12;
    FEN_CALL(RosterMemberAddPtr);
    r[fen::SP] += kMemberSize + 12;
    FEN_POP_RETURN(0);
}
