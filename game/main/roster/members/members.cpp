// Roster members from kinds: the roster resets, the full set-up with a name
// and cell ids, the set-up from a preset record, the refresh of the kind
// fields, and the name order of two members.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kPresetName = 0, kPresetKind = 4, kPresetBytes = 6, kPresetIds = 8, kPresetHalf16 = 16,
              kPresetByte18 = 18, kPresetHalf20 = 20, kPresetBytes22 = 22, kPresetWord32 = 32;
constexpr u32 kNameBuffer = 20;
} // namespace

// The member's four kind-derived bytes +12..+15 (member in r4, kind in r5).
#define MEMBER_KIND_BYTE(nth, accessor, index, offset) \
    FEN_CYCLES(4);                                     \
    r[0] = r[5];                                       \
    r[1] = (index);                                    \
    FEN_CALL_NTH(accessor, nth);                       \
    fen::St8(r, r[4] + (offset), r[0])
#define MEMBER_KIND_BYTES()                                   \
    MEMBER_KIND_BYTE(1, KindDefByte36At, 0, kMemBytes12);     \
    MEMBER_KIND_BYTE(2, KindDefByte36At, 1, kMemBytes12 + 1); \
    MEMBER_KIND_BYTE(1, KindDefByte38At, 0, kMemBytes14);     \
    MEMBER_KIND_BYTE(2, KindDefByte38At, 1, kMemBytes14 + 1)

// Clears every member, the team tables and the received-records area.
FEN_FUNC(RosterReset) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(RosterMembersUnflag);
    FEN_CALL(RosterTeamTablesClear);
    FEN_CYCLES(8);
    r[0] = Block(r, 0x02052CD4);
    fen::St32(r, r[0] + kRecvWordA, 0);
    fen::St32(r, r[0] + kRecvWordB, 0);
    for (r[1] = 0; r[1] < kRecvEntryCount; r[1]++) {
        FEN_CYCLES(4);
        r[2] = r[0] + kRecvEntries + kMemberSize * r[1];
        fen::St16(r, r[2] + kMemKind, 0);
        fen::St8(r, r[2] + kMemFlags, 0);
    }
    FEN_POP_RETURN(0);
}

// Clears the special members of mode 3 and team 1.
FEN_FUNC(RosterSpecialsReset) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(RosterSpecialsUnflag);
    FEN_CALL(RosterTeam1Clear);
    FEN_POP_RETURN(0);
}

// Continues at the routine its pool word names.
FEN_FUNC(KindModuleForward) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x02052CF0));
}

// Sets a member up from a kind: kind fields, id set, the given cell ids or
// the kind's, the given name or the kind's.
FEN_FUNC(RosterMemberInit) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    fen::St8(r, r[4] + kMemFlags, kInUse);
    fen::St8(r, r[4] + kMemByte1, 1);
    r[0] = r[5];
    FEN_CALL(KindDefHalf32);
    fen::St16(r, r[4] + kMemHalf10, r[0]);
    MEMBER_KIND_BYTES();
    FEN_CYCLES(12);
    fen::St16(r, r[4] + kMemKind, r[5]);
    fen::St32(r, r[4] + kMemWord16, 0);
    fen::St8(r, r[4] + kMemByte32, 0);
    fen::St16(r, r[4] + kMemHalf8, 1);
    fen::St8(r, r[4] + kMemByte2, fen::Ld8(r, r[7] + 0));
    fen::St8(r, r[4] + kMemByte3, fen::Ld8(r, r[7] + 1));
    fen::St8(r, r[4] + kMemByte6, 0);
    fen::St8(r, r[4] + kMemByte7, 0);
    r[0] = r[4] + kMemIdSet;
    r[1] = r[5];
    r[2] = fen::LdS16(r, r[4] + kMemHalf8);
    FEN_CALL(BitSetBuildAll);
    FEN_CYCLES(4);
    if (r[8] != 0) {
        FEN_CYCLES(8);
        for (r[0] = 0; r[0] < 4; r[0]++) fen::St16(r, r[fen::SP] + 2 * r[0], fen::Ld16(r, r[8] + 2 * r[0]));
        r[0] = r[4] + kMemCells;
        r[1] = r[fen::SP];
        FEN_CALL(DefSlotsFromIds);
    } else {
        FEN_CYCLES(4);
        r[0] = r[4] + kMemCells;
        r[1] = r[5];
        r[2] = fen::InArg<fen::u8>(r, f, 1);
        FEN_CALL(MemberSlotsFill);
    }
    FEN_CYCLES(4);
    if (r[6] != 0) {
        r[0] = r[4] + kMemName;
        r[1] = r[6];
        r[2] = kNameBytes;
        FEN_CALL(TextCopyPadded);
    } else {
        r[0] = r[fen::SP];
        r[1] = r[5];
        FEN_CALL(KindNameCopy);
        r[0] = r[4] + kMemName;
        r[1] = r[fen::SP];
        r[2] = kNameBytes;
        FEN_CALL(TextCopyUnescapeBounded);
    }
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The member set-up whose cells from the kind are list A's ids for step 1
// (flag 0) or the four-id choice (flag 1).
#define MEMBER_INIT_WITH_FLAG(flag)         \
    FEN_CYCLES(6);                          \
    fen::Push(r, kLr);                      \
    r[fen::SP] -= 8;                        \
    fen::OutArg(r, 0, fen::InArg(r, f, 0)); \
    fen::OutArg(r, 1, (flag));              \
    FEN_CALL(RosterMemberInit);             \
    r[fen::SP] += 8;                        \
    FEN_POP_RETURN(0)

FEN_FUNC(RosterMemberInitA) { MEMBER_INIT_WITH_FLAG(0); }

// Sets a member up from a preset record of the game's data.
FEN_FUNC(RosterMemberFromPreset) {
    FEN_CYCLES(20);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St8(r, r[4] + kMemFlags, kInUse);
    fen::St8(r, r[4] + kMemByte1, fen::Ld16(r, r[5] + kPresetByte18));
    fen::St16(r, r[4] + kMemHalf10, fen::Ld16(r, r[5] + kPresetHalf16));
    for (r[0] = 0; r[0] < 4; r[0]++)
        fen::St8(r, r[4] + kMemBytes12 + r[0], fen::Ld16(r, r[5] + kPresetBytes22 + 2 * r[0]));
    fen::St16(r, r[4] + kMemKind, fen::Ld16(r, r[5] + kPresetKind));
    fen::St32(r, r[4] + kMemWord16, fen::Ld32(r, r[5] + kPresetWord32));
    fen::St8(r, r[4] + kMemByte32, 0);
    fen::St16(r, r[4] + kMemHalf8, fen::Ld16(r, r[5] + kPresetHalf20));
    fen::St8(r, r[4] + kMemByte2, fen::Ld8(r, r[5] + kPresetBytes));
    fen::St8(r, r[4] + kMemByte3, fen::Ld8(r, r[5] + kPresetBytes + 1));
    fen::St8(r, r[4] + kMemByte6, 0);
    fen::St8(r, r[4] + kMemByte7, 0);
    r[0] = r[4] + kMemIdSet;
    r[1] = fen::LdS16(r, r[4] + kMemKind);
    r[2] = fen::LdS16(r, r[4] + kMemHalf8);
    FEN_CALL(BitSetBuildAll);
    r[0] = r[4] + kMemCells;
    r[1] = r[5] + kPresetIds;
    FEN_CALL(DefSlotsFromIds);
    FEN_CYCLES(4);
    r[0] = r[4] + kMemName;
    r[1] = fen::Ld32(r, r[5] + kPresetName);
    r[2] = kNameBytes;
    FEN_CALL(TextCopyPadded);
    FEN_POP_RETURN(kR4 | kR5);
}

// Re-derives a member's kind fields in place; flags, bytes +2, +3, +6, +7 and
// the name stay.
FEN_FUNC(RosterMemberRefresh) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::LdS16(r, r[4] + kMemKind);
    fen::St8(r, r[4] + kMemByte1, 1);
    r[0] = r[5];
    FEN_CALL(KindDefHalf32);
    fen::St16(r, r[4] + kMemHalf10, r[0]);
    MEMBER_KIND_BYTES();
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kMemWord16, 0);
    fen::St8(r, r[4] + kMemByte32, 0);
    fen::St16(r, r[4] + kMemHalf8, 1);
    r[0] = r[4] + kMemIdSet;
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL(BitSetBuildAll);
    r[0] = r[4] + kMemCells;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(MemberSlotsFill);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(RosterMemberInitB) { MEMBER_INIT_WITH_FLAG(1); }
#undef MEMBER_INIT_WITH_FLAG

// Whether member a's name sorts before member b's (10 characters).
FEN_FUNC(RosterMemberNameBefore) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[2] = Block(r, 0x02053034);
    r[0] = r[2] + kMemberSize * fen::Sext16(r[0]) + kMemName;
    r[1] = r[2] + kMemberSize * fen::Sext16(r[1]) + kMemName;
    r[2] = kNameBytes;
    FEN_CALL(ItcmCollateCompare);
    r[0] = S(r[0]) < 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}
#undef MEMBER_KIND_BYTES
#undef MEMBER_KIND_BYTE
