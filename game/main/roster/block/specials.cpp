// The special members 0 to 4: which entry plays role A, B or C in ordinary
// play and in mode 3, and whether a given member counts in the current mode.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kMode3 = 3, kFirstOrdinary = 5;
inline bool InUse(u32 block, u32 member) { return (fen::Ld8(block + kMemberSize * Sx16(member)) & kInUse) != 0; }
} // namespace

// Whether a member may be used now: any ordinary member in use, or a special member of the mode.
FEN_FUNC(RosterMemberUsable) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (!InUse(Block(0x0205540C), r[4])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (S(r[4]) >= S(kFirstOrdinary)) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(6);
    if (r[0] == kMode3)
        r[0] = r[4] == 2 || r[4] == 3 || r[4] == 4 ? 1 : 0;
    else
        r[0] = r[4] == 0 || r[4] == 1 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Whether a member is role A's entry and in use.
FEN_FUNC(RosterIdScanA) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (!InUse(Block(0x02055470), r[4])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(4);
    r[0] = r[4] == (r[0] == kMode3 ? 2u : 0u) ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Whether a member is role B's entry and in use.
FEN_FUNC(RosterIdScanB) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (!InUse(Block(0x020554D4), r[4])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(4);
    r[0] = r[4] == (r[0] == kMode3 ? 3u : 1u) ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Whether a member is role C's entry (mode 3 only) and in use.
FEN_FUNC(RosterIdScanC) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (!InUse(Block(0x02055524), r[4])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(4);
    r[0] = r[0] == kMode3 && r[4] == 4 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Whether a member is in use and a special member of the current mode.
FEN_FUNC(RosterSpecialActive) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (!InUse(Block(0x020555A4), r[4]) || S(r[4]) >= S(kFirstOrdinary)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(6);
    if (r[0] == kMode3)
        r[0] = r[4] == 2 || r[4] == 3 || r[4] == 4 ? 1 : 0;
    else
        r[0] = r[4] == 0 || r[4] == 1 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Entry 0's index when it is in use, else -1.
FEN_FUNC(RosterMember0Index) {
    FEN_CYCLES(5);
    r[0] = InUse(Block(0x02055678), 0) ? 0 : kNone;
    FEN_RETURN_LR();
}

// Entry 1's index when it is in use, else -1.
FEN_FUNC(RosterMember1Index) {
    FEN_CYCLES(5);
    r[0] = InUse(Block(0x020556A4), 1) ? 1 : kNone;
    FEN_RETURN_LR();
}

// Role A's index (0, or 2 in mode 3) when in use, else -1.
FEN_FUNC(RosterModeAdjustA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(5);
    r[4] = r[0] == kMode3 ? 2 : 0;
    r[0] = InUse(Block(0x020556E8), r[4]) ? r[4] : kNone;
    FEN_POP_RETURN(kR4);
}

// Role B's index (1, or 3 in mode 3) when in use, else -1.
FEN_FUNC(RosterModeAdjustB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(5);
    r[4] = r[0] == kMode3 ? 3 : 1;
    r[0] = InUse(Block(0x0205572C), r[4]) ? r[4] : kNone;
    FEN_POP_RETURN(kR4);
}

// Role C's index, 4, in mode 3 when in use; -1 otherwise.
FEN_FUNC(RosterFlag272) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(5);
    if (r[0] != kMode3) {
        r[0] = kNone;
        FEN_POP_RETURN(kR4);
    }
    r[0] = InUse(Block(0x0205576C), 4) ? 4 : kNone;
    FEN_POP_RETURN(kR4);
}

// Entry 0's address when it is in use, else 0.
FEN_FUNC(RosterMember0Ptr) {
    FEN_CYCLES(5);
    r[1] = Block(0x02055794);
    r[0] = InUse(r[1], 0) ? r[1] : 0;
    FEN_RETURN_LR();
}

// Entry 1's address when it is in use, else 0.
FEN_FUNC(RosterMember1Ptr) {
    FEN_CYCLES(5);
    r[1] = Block(0x020557C0);
    r[0] = InUse(r[1], 1) ? r[1] + kMemberSize : 0;
    FEN_RETURN_LR();
}

// Role A's entry when in use, else 0.
FEN_FUNC(RosterModeAdjustPtrA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(5);
    r[4] = r[0] == kMode3 ? 2 : 0;
    r[1] = Block(0x02055808);
    r[0] = InUse(r[1], r[4]) ? r[1] + kMemberSize * r[4] : 0;
    FEN_POP_RETURN(kR4);
}

// Role B's entry when in use, else 0.
FEN_FUNC(RosterModeAdjustPtrB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(5);
    r[4] = r[0] == kMode3 ? 3 : 1;
    r[1] = Block(0x02055850);
    r[0] = InUse(r[1], r[4]) ? r[1] + kMemberSize * r[4] : 0;
    FEN_POP_RETURN(kR4);
}

// Entry 4's address in mode 3 when in use, else 0.
FEN_FUNC(RosterFlag272Ptr) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(5);
    if (r[0] != kMode3) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[1] = Block(0x02055890);
    r[0] = InUse(r[1], 4) ? r[1] + kMemberSize * 4 : 0;
    FEN_POP_RETURN(kR4);
}
