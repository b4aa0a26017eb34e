// Object records against the floor's goal: the state of a record for the
// goal and what follows from it, the second object of type-3 and type-12
// goals, the two checks that mark the goal done when its target turns up, the
// marked party member and whether it can be seen, the goal event run, and a
// veneer of this stretch.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kVeneer3491b8Pool = 0x023491C0;

// GameRec flag bits.
constexpr u32 kRecGoalMark = 0x80, kRecTaken = 0x40, kRecHandled = 0x02;
constexpr u32 kHeldFlagMask = 64;

inline u32 Goal(u32* r) { return ModeState(r) + kMsFloorTask; }

// The goal-done checks: the target is held (kByRecord false) or the record at
// r0 is the target (kByRecord true). Marks the goal's entry and the block done.
template <bool kByRecord>
fen::Flow TargetCheck(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(FloorGoalWantsTarget);
    FEN_CYCLES(4);
    bool held;
    if (r[0] != 0 && fen::Ld8(r, Goal(r) + kFgDone) == 0) {
        FEN_CALL_NTH(FloorGoalTargetId, 1);
        if constexpr (kByRecord) {
            held = fen::LdS16(r, r[4] + kGameRecId) == r[0];
        } else {
            FEN_CALL(GameRecHasId);
            held = r[0] != 0;
        }
    } else {
        r[0] = 9;
        FEN_CALL(ModeFloorKindIs);
        FEN_CYCLES(4);
        if (r[0] == 0 || fen::Ld8(r, Goal(r) + kFgDone) != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
        FEN_CALL_NTH(FloorGoalTargetId, 2);
        if constexpr (kByRecord) {
            held = fen::LdS16(r, r[4] + kGameRecId) == r[0] && (fen::Ld8(r, r[4] + kGameRecFlags) & kRecTaken) != 0;
        } else {
            r[1] = kHeldFlagMask;
            FEN_CALL(GameRecHasIdFlags);
            held = r[0] != 0;
        }
    }
    FEN_CYCLES(3);
    if (!held) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL_NTH(FloorGoalTargetId, 3);
    r[1] = r[0];
    r[0] = 0;
    FEN_CALL(GoalEntryCheckDone);
    FEN_CYCLES(4);
    fen::St8(r, Goal(r) + kFgDone, 1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
} // namespace

// Whether the record at r0 is the second object of the goal and marked for it.
FEN_FUNC(IsGoalSecondObject) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::LdS16(r, r[4] + kGameRecId) != 0) {
        FEN_CALL(FloorGoalSecondId);
        FEN_CYCLES(5);
        if (fen::LdS16(r, r[4] + kGameRecId) == r[0] && (fen::Ld8(r, r[4] + kGameRecFlags) & kRecGoalMark) != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// What the record at r0 is to the goal: 1 the target of a type-9 goal, 3 the
// second object of a type-12 goal, 2 the target while a record with its id
// counts, 0 nothing.
FEN_FUNC(GoalObjectState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 9;
    FEN_CALL_NTH(ModeFloorKindIs, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CALL_NTH(FloorGoalTargetId, 1);
        FEN_CYCLES(5);
        r[0] = fen::LdS16(r, r[4] + kGameRecId) == r[0] && (fen::Ld8(r, r[4] + kGameRecFlags) & kRecGoalMark) != 0
                   ? 1
                   : 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = 12;
    FEN_CALL_NTH(ModeFloorKindIs, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CALL(FloorGoalSecondId);
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, r[4] + kGameRecValue) == r[0] && (fen::Ld8(r, r[4] + kGameRecFlags) & kRecGoalMark) != 0
                   ? 3
                   : 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, Goal(r) + kFgTargetCounts) != 0) {
        FEN_CALL_NTH(FloorGoalTargetId, 2);
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[4] + kGameRecId) == r[0] ? 2 : 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Runs what the record's goal state (r1) asks for; 1 when something ran.
FEN_FUNC(GoalObjectAction) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    switch (r[1]) {
    case 1:
        if ((fen::Ld8(r, r[0] + kGameRecFlags) & kRecHandled) != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR3);
        }
        FEN_CALL(GoalObjectPrompt);
        break;
    case 2: FEN_CALL(GoalTargetPrompt); break;
    case 3: FEN_CALL(GoalObjectSoundScene); break;
    default: r[0] = 0; FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Before the turns: the goal is done once the player holds its target.
FEN_FUNC(GoalTargetHeldCheck) { return TargetCheck<false>(f, r); }

// A record is taken: the goal is done when it is the target.
FEN_FUNC(GoalObjectTakenCheck) { return TargetCheck<true>(f, r); }

// The goal event that an entity's removal left: the goal's handler runs once.
FEN_FUNC(FloorGoalEventRun) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(FloorGoalPending);
    FEN_CYCLES(4);
    if (r[0] == 0 || fen::Ld8(r, ModeState(r) + kMsGoalEvent) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    r[0] = 10;
    FEN_CALL_NTH(ModeFloorKindIs, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = fen::LdS16(r, Goal(r) + kFgKindList);
        FEN_CALL(GoalEventKind10);
    } else {
        r[0] = 9;
        FEN_CALL_NTH(ModeFloorKindIs, 2);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            r[0] = fen::LdS16(r, Goal(r) + kFgKindList);
            FEN_CALL(GoalEventKind9);
        } else {
            r[0] = 11;
            FEN_CALL_NTH(ModeFloorKindIs, 3);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                r[0] = fen::LdS16(r, Goal(r) + kFgKindList);
                FEN_CALL(GoalEventKind11);
            }
        }
    }
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + kMsGoalEvent, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// The lowest party slot whose member carries the mark, or 0.
FEN_FUNC(FindMarkedMember) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(7);
        r[4] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[5], 2));
        r[0] = r[4];
        FEN_CALL(EntityExists_at_0234987C);
        if (r[0] == 0) continue;
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + kEntData);
        FEN_CALL(EntityHasStatus250);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_POP_RETURN(kR3 | kR4 | kR5);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Whether the entity at r0 can see the marked member (which must pass its status test).
FEN_FUNC(MarkedMemberInSight) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    FEN_CALL(FindMarkedMember);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(EntityStatusBDTest);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[6];
    r[1] = r[5];
    FEN_CALL(EntityCanSeeEntity);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A tail jump through this stretch's pool word, registers untouched.
FEN_FUNC(Veneer3491b8) {
    FEN_CYCLES(5);
    FEN_JUMP(fen::Ld32(r, kVeneer3491b8Pool));
}
