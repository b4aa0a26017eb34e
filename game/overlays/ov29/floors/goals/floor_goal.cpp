// The floor-goal block of the state block: the goal type tests, the ids and
// kinds it names, its flags and the goal event bytes at the block's start, its
// reset and the kind lists filled at floor set-up, and the two walks over its
// creature kinds.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kModeByte2SetPool = 0x023496AC;

inline u32 Goal(u32* r) { return ModeState(r) + kMsFloorTask; }

// Goal types whose block carries a creature kind list: 0, 1, 2 and 7 to 11.
constexpr bool HasKindList(u32 type) { return type <= 2 || (type >= 7 && type <= 11); }

// A fixed (type, subtype) test handed to FloorGoalIs.
fen::Flow GoalIsFixed(fen::Frame& f, u32* r, u32 type, u32 subtype) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = type;
    r[1] = subtype;
    FEN_CALL(FloorGoalIs);
    FEN_POP_RETURN(kR3);
}

// r0 = s16 at `at` of the block when the goal is of `type`, else 0.
fen::Flow FieldIfKind(fen::Frame& f, u32* r, u32 type, u32 at) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = type;
    FEN_CALL(ModeFloorKindIs);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? fen::LdS16(r, Goal(r) + at) : 0;
    FEN_POP_RETURN(kR3);
}

// The walk over the goal's creature kinds (its kind and the nonzero entries of
// its kind list) when the goal has a list: their data sizes summed into r0, or
// each kind prepared.
template <bool kSum>
fen::Flow GoalKindsWalk(fen::Frame& f, u32* r) {
    constexpr u32 kSaved = kSum ? kR4 | kR5 | kR6 : kR3 | kR4 | kR5;
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[0] = Goal(r);
    FEN_CALL(FloorGoalHasKindList);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    if constexpr (kSum) r[6] = 0;
    r[4] = Goal(r);
    r[0] = fen::LdS16(r, r[4] + kFgKind);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        if constexpr (kSum) {
            FEN_CALL_NTH(KindDefPairByte, 1);
            r[6] += r[0];
        } else {
            r[1] = 1;
            FEN_CALL_NTH(LoadKindResourceGroup, 1);
        }
    }
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::LdS16(r, r[4] + kFgKindCount)); r[5]++) {
        FEN_CYCLES(7);
        r[0] = fen::LdS16(r, r[4] + kFgKindList + fen::Lsl(r[5], 1));
        if (r[0] == 0) continue;
        if constexpr (kSum) {
            FEN_CALL_NTH(KindDefPairByte, 2);
            r[6] += r[0];
        } else {
            r[1] = 1;
            FEN_CALL_NTH(LoadKindResourceGroup, 2);
        }
    }
    FEN_CYCLES(2);
    if constexpr (kSum) r[0] = r[6];
    FEN_POP_RETURN(kSaved);
}
} // namespace

// The floor goal's sub-block.
FEN_FUNC(ModeSub760Ptr) {
    FEN_CYCLES(4);
    r[0] = Goal(r);
    FEN_RETURN_LR();
}

// Goals of types 9 to 11 (asked in the order 11, 10, 9).
FEN_FUNC(FloorGoalIsKind9To11) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = 11;
    FEN_CALL_NTH(ModeFloorKindIs, 1);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = 10;
        FEN_CALL_NTH(ModeFloorKindIs, 2);
        if (r[0] == 0) {
            FEN_CYCLES(3);
            r[0] = 9;
            FEN_CALL_NTH(ModeFloorKindIs, 3);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// Whether the current floor holds a goal.
FEN_FUNC(FloorGoalActive) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, Goal(r) + kFgActive);
    FEN_RETURN_LR();
}

// Whether the floor holds a goal of the type in r0.
FEN_FUNC(ModeFloorKindIs) {
    FEN_CYCLES(6);
    r[1] = Goal(r);
    r[0] = fen::Ld8(r, r[1] + kFgActive) != 0 && fen::Ld8(r, r[1] + kFgType) == r[0] ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether the floor holds a goal of type r0 and subtype r1.
FEN_FUNC(FloorGoalIs) {
    FEN_CYCLES(8);
    r[2] = Goal(r);
    r[0] = fen::Ld8(r, r[2] + kFgActive) != 0 && fen::Ld8(r, r[2] + kFgType) == r[0] &&
                   fen::Ld8(r, r[2] + kFgSubtype) == r[1]
               ? 1
               : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(FloorGoalIs10Sub7) { return GoalIsFixed(f, r, 10, 7); }
FEN_FUNC(FloorGoalIs3Sub2) { return GoalIsFixed(f, r, 3, 2); }

// A type-11 goal of subtype 1 to 5.
FEN_FUNC(FloorGoalIs11Sub1To5) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = 11;
    FEN_CALL(ModeFloorKindIs);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 && static_cast<u8>(fen::Ld8(r, Goal(r) + kFgSubtype) - 1) <= 4 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// A type-11 goal of subtype 5.
FEN_FUNC(FloorGoalIs11Sub5) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = 11;
    FEN_CALL(ModeFloorKindIs);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 && fen::Ld8(r, Goal(r) + kFgSubtype) == 5 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// Whether the state block's goal carries a creature kind list.
FEN_FUNC(ModeDataSub760Op) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = Goal(r);
    FEN_CALL(FloorGoalHasKindList);
    FEN_POP_RETURN(kR3);
}

// The data size of the goal's creature kinds, which the floor's kind budget must hold.
FEN_FUNC(FloorGoalKindWeightSum) { return GoalKindsWalk<true>(f, r); }

// Prepares every creature kind the goal names.
FEN_FUNC(FloorGoalKindsApply) { return GoalKindsWalk<false>(f, r); }

// The goal's pending flag, 0 without a goal.
FEN_FUNC(FloorGoalPending) {
    FEN_CYCLES(6);
    r[1] = Goal(r);
    r[0] = fen::Ld8(r, r[1] + kFgActive) != 0 ? fen::Ld8(r, r[1] + kFgPending) : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(FloorGoalPendingSet) {
    FEN_CYCLES(4);
    fen::St8(r, Goal(r) + kFgPending, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(ModeFloorFlag776) {
    FEN_CYCLES(6);
    r[1] = Goal(r);
    r[0] = fen::Ld8(r, r[1] + kFgActive) != 0 && fen::Ld8(r, r[1] + kFgFlag16) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// The target object id, 0 without a goal.
FEN_FUNC(FloorGoalTargetId) {
    FEN_CYCLES(6);
    r[1] = Goal(r);
    r[0] = fen::Ld8(r, r[1] + kFgActive) != 0 ? fen::LdS16(r, r[1] + kFgTargetId) : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(FloorGoalKind7Value) { return FieldIfKind(f, r, 7, kFgKind7Value); }

// The second object id of a type-3 subtype-1 or a type-12 goal.
FEN_FUNC(FloorGoalSecondId) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = 3;
    r[1] = 1;
    FEN_CALL(FloorGoalIs);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = 12;
        FEN_CALL(ModeFloorKindIs);
    }
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? fen::LdS16(r, Goal(r) + kFgSecondId) : 0;
    FEN_POP_RETURN(kR3);
}

// Whether the goal asks for its target object (types 9 and 7 have their own rules).
FEN_FUNC(FloorGoalWantsTarget) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld8(r, Goal(r) + kFgActive) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    r[0] = 9;
    FEN_CALL_NTH(ModeFloorKindIs, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 7;
        FEN_CALL_NTH(ModeFloorKindIs, 2);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            r[0] = fen::LdS16(r, Goal(r) + kFgTargetId) != 0 ? 1 : 0;
            FEN_POP_RETURN(kR3);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(FloorGoalIs9Sub1) { return GoalIsFixed(f, r, 9, 1); }

FEN_FUNC(FloorGoalIs10Sub5Or9Sub2) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = 10;
    r[1] = 5;
    FEN_CALL_NTH(FloorGoalIs, 1);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = 9;
        r[1] = 2;
        FEN_CALL_NTH(FloorGoalIs, 2);
    }
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// The first entry of the kind list, whatever the active byte says.
FEN_FUNC(FloorGoalFirstKind) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, Goal(r) + kFgKindList);
    FEN_RETURN_LR();
}

// Kind-list entry r0 + 1, unchecked.
FEN_FUNC(FloorGoalKindAfter) {
    FEN_CYCLES(6);
    r[0] = fen::LdS16(r, Goal(r) + kFgKindList + fen::Lsl(r[0] + 1, 1));
    FEN_RETURN_LR();
}

FEN_FUNC(ModeGoalEventSet) {
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + kMsGoalEvent, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(ModeByte2Set) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, fen::Ld32(r, kModeByte2SetPool)) + kMsGoalByte2, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(ModeByte2Get) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGoalByte2);
    FEN_RETURN_LR();
}

FEN_FUNC(ModeByte3Set) {
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + kMsGoalByte3, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(ModeByte3Get) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGoalByte3);
    FEN_RETURN_LR();
}

// Clears the block's flags, ids and kind list; type, subtype, entry index and
// byte +0x19 stay.
FEN_FUNC(FloorGoalReset) {
    FEN_CYCLES(19);
    r[1] = 0;
    for (u32 at : {kFgActive, kFgFlag18, kFgTargetCounts, kFgDone, kFgFlag16, kFgPending, kFgByte1C})
        fen::St8(r, r[0] + at, r[1]);
    for (u32 at : {kFgTargetId, kFgKind7Value, kFgSecondId, kFgShownId, kFgKind, kFgKindList, kFgKindList + 2,
                   kFgKindList + 4, kFgKindCount})
        fen::St16(r, r[0] + at, r[1]);
    FEN_RETURN_LR();
}

// Whether the block at r0 holds a goal whose type carries a creature kind list.
FEN_FUNC(FloorGoalHasKindList) {
    FEN_CYCLES(8);
    r[0] = fen::Ld8(r, r[0] + kFgActive) != 0 && HasKindList(fen::Ld8(r, r[0] + kFgType)) ? 1 : 0;
    FEN_RETURN_LR();
}

// Replaces the kind list by the nonzero ones of the two kinds at r1, at most r2 of them.
FEN_FUNC(FloorGoalAppendKinds) {
    FEN_CYCLES(5);
    r[3] = 0;
    for (r[12] = 0; r[12] < 2; r[12]++) {
        FEN_CYCLES(7);
        if (static_cast<s32>(r[3]) >= static_cast<s32>(r[2])) break;
        const u32 kind = fen::LdS16(r, r[1] + 2 * r[12]);
        if (kind == 0) continue;
        fen::St16(r, r[0] + kFgKindList + fen::Lsl(r[3], 1), kind);
        r[3]++;
    }
    FEN_CYCLES(2);
    fen::St16(r, r[0] + kFgKindCount, r[3]);
    FEN_RETURN_LR();
}

// Sets the kind list to the first kind r1 followed by the nonzero kinds at r2
// (when given), at most r3 in all but never fewer than one.
FEN_FUNC(FloorGoalSetKinds) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    fen::St16(r, r[0] + kFgKindList, r[1]);
    r[4] = 1;
    if (r[2] != 0) {
        for (r[12] = 0; r[12] < 2; r[12]++) {
            FEN_CYCLES(7);
            if (static_cast<s32>(r[4]) >= static_cast<s32>(r[3])) break;
            const u32 kind = fen::LdS16(r, r[2] + 2 * r[12]);
            if (kind == 0) continue;
            fen::St16(r, r[0] + kFgKindList + fen::Lsl(r[4], 1), kind);
            r[4]++;
        }
    }
    FEN_CYCLES(2);
    fen::St16(r, r[0] + kFgKindCount, r[4]);
    FEN_POP_RETURN(kR4);
}
