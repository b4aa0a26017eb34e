// The role members, entries 0 to 4: which entry plays role A, B or C in
// ordinary play and in mode 3, and whether a given member counts in the
// current mode.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kMode3 = 3, kFirstOrdinary = 5;
inline bool InUse(u32* r, u32 block, u32 member) {
    return (fen::Ld8(r, block + kMemberSize * fen::Sext16(member)) & kInUse) != 0;
}
inline bool RoleMemberOfMode(u32 mode, u32 member) {
    return mode == kMode3 ? member == 2 || member == 3 || member == 4 : member == 0 || member == 1;
}
} // namespace

// An index test: 0 for an entry not in use (the mode is not asked), `early`
// for an ordinary member when the test answers those at once, else `answer`
// (r0 holding the mode, r4 the member).
#define MEMBER_INDEX_TEST(pool, early, answer)              \
    FEN_CYCLES(6);                                          \
    fen::Push(r, kR4 | kLr);                                \
    r[4] = r[0];                                            \
    if (!InUse(r, Block(r, pool), r[4])) {                  \
        r[0] = 0;                                           \
        FEN_POP_RETURN(kR4);                                \
    }                                                       \
    if ((early) != kNone && S(r[4]) >= S(kFirstOrdinary)) { \
        r[0] = (early);                                     \
        FEN_POP_RETURN(kR4);                                \
    }                                                       \
    FEN_CALL(GlobalByte0Get);                               \
    FEN_CYCLES(6);                                          \
    r[0] = (answer) ? 1 : 0;                                \
    FEN_POP_RETURN(kR4)

// A role's entry of the current mode (ordinary, mode 3; kNone for none):
// `inUse` when the entry is in use (r1 the block, r4 the entry), else `none`.
#define MODE_ROLE_ENTRY(pool, ordinary, mode3, inUse, none) \
    FEN_CYCLES(4);                                          \
    fen::Push(r, kR4 | kLr);                                \
    FEN_CALL(GlobalByte0Get);                               \
    FEN_CYCLES(5);                                          \
    r[4] = r[0] == kMode3 ? (mode3) : (ordinary);           \
    if (r[4] == kNone) {                                    \
        r[0] = (none);                                      \
        FEN_POP_RETURN(kR4);                                \
    }                                                       \
    r[1] = Block(r, pool);                                  \
    r[0] = InUse(r, r[1], r[4]) ? (inUse) : (none);         \
    FEN_POP_RETURN(kR4)


// Whether a member may be used now: any ordinary member in use, or a role member of the mode.
FEN_FUNC(RosterMemberUsable) { MEMBER_INDEX_TEST(0x0205540C, 1, RoleMemberOfMode(r[0], r[4])); }

// Whether a member is role A's entry and in use.
FEN_FUNC(RosterIdScanA) { MEMBER_INDEX_TEST(0x02055470, kNone, r[4] == (r[0] == kMode3 ? 2u : 0u)); }

// Whether a member is role B's entry and in use.
FEN_FUNC(RosterIdScanB) { MEMBER_INDEX_TEST(0x020554D4, kNone, r[4] == (r[0] == kMode3 ? 3u : 1u)); }

// Whether a member is role C's entry (mode 3 only) and in use.
FEN_FUNC(RosterIdScanC) { MEMBER_INDEX_TEST(0x02055524, kNone, r[0] == kMode3 && r[4] == 4); }

// Whether a member is in use and a role member of the current mode.
FEN_FUNC(RosterSpecialActive) { MEMBER_INDEX_TEST(0x020555A4, 0, RoleMemberOfMode(r[0], r[4])); }

// Entry 0's index when it is in use, else -1.
FEN_FUNC(RosterMember0Index) {
    FEN_CYCLES(5);
    r[0] = InUse(r, Block(r, 0x02055678), 0) ? 0 : kNone;
    FEN_RETURN_LR();
}

// Entry 1's index when it is in use, else -1.
FEN_FUNC(RosterMember1Index) {
    FEN_CYCLES(5);
    r[0] = InUse(r, Block(r, 0x020556A4), 1) ? 1 : kNone;
    FEN_RETURN_LR();
}

// Role A's index (0, or 2 in mode 3) when in use, else -1.
FEN_FUNC(RosterModeAdjustA) { MODE_ROLE_ENTRY(0x020556E8, 0, 2, r[4], kNone); }

// Role B's index (1, or 3 in mode 3) when in use, else -1.
FEN_FUNC(RosterModeAdjustB) { MODE_ROLE_ENTRY(0x0205572C, 1, 3, r[4], kNone); }

// Role C's index, 4, in mode 3 when in use; -1 otherwise.
FEN_FUNC(RosterFlag272) { MODE_ROLE_ENTRY(0x0205576C, kNone, 4, r[4], kNone); }

// Entry 0's address when it is in use, else 0.
FEN_FUNC(RosterMember0Ptr) {
    FEN_CYCLES(5);
    r[1] = Block(r, 0x02055794);
    r[0] = InUse(r, r[1], 0) ? r[1] : 0;
    FEN_RETURN_LR();
}

// Entry 1's address when it is in use, else 0.
FEN_FUNC(RosterMember1Ptr) {
    FEN_CYCLES(5);
    r[1] = Block(r, 0x020557C0);
    r[0] = InUse(r, r[1], 1) ? r[1] + kMemberSize : 0;
    FEN_RETURN_LR();
}

// Role A's entry when in use, else 0.
FEN_FUNC(RosterModeAdjustPtrA) { MODE_ROLE_ENTRY(0x02055808, 0, 2, r[1] + kMemberSize * r[4], 0); }

// Role B's entry when in use, else 0.
FEN_FUNC(RosterModeAdjustPtrB) { MODE_ROLE_ENTRY(0x02055850, 1, 3, r[1] + kMemberSize * r[4], 0); }

// Entry 4's address in mode 3 when in use, else 0.
FEN_FUNC(RosterFlag272Ptr) { MODE_ROLE_ENTRY(0x02055890, kNone, 4, r[1] + kMemberSize * r[4], 0); }

#undef MEMBER_INDEX_TEST
#undef MODE_ROLE_ENTRY
