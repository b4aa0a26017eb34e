// The game's eight goal entries as the grid mode sees them: the open entry of
// the floor being played and its link to the floor-goal block, its fulfilment
// by the ids that turn up, the state changes when a floor ends, the creature
// name an entry shows and the area test for type-11 goals.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kKindNameStyle = 78;
constexpr u32 kNameBuffer = 64; // the stack buffer a kind name is formatted into

// Whether the goal entry's type rule is met by ids a and b.
bool Fulfilled(u32* r, u32 entry, u32 a, u32 b) {
    const u32 id10 = fen::LdS16(r, entry + kEntryId10), id14 = fen::LdS16(r, entry + kEntryId14);
    switch (fen::Ld8(r, entry + kEntryType)) {
    case 0:
    case 1:
    case 2:
    case 7:
    case 8:
    case 10: return id10 == a;
    case 11: return fen::LdS16(r, entry + kEntryId0E) == a;
    case 4:
    case 6:
    case 12: return id14 == b;
    case 9: return id10 == a || (a == 0 && id14 == b);
    case 3:
        switch (fen::Ld8(r, entry + kEntrySubtype)) {
        case 0:
        case 2:
        case 3: return true;
        case 1: return id14 == b;
        default: return false;
        }
    case 5: return true;
    default: return false;
    }
}

// Whether the entry at `entry` is open and belongs to the area being played.
bool OpenInArea(u32* r, u32 entry) {
    return fen::Ld8(r, entry + kEntryState) == kEntryOpen &&
           fen::Ld8(r, entry + kEntryArea) == fen::Ld8(r, ModeState(r) + kMsAreaId);
}
} // namespace

// The entry at index r1 when it is open and names the area pair at r0, else 0.
FEN_FUNC(GoalEntryMatchAt) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(Area256Entry32At);
    FEN_CYCLES(9);
    if (fen::Ld8(r, r[0] + kEntryState) != kEntryOpen || fen::Ld8(r, r[0] + kEntryArea) != fen::Ld8(r, r[4]) ||
        fen::Ld8(r, r[0] + kEntryFloor) != fen::Ld8(r, r[4] + 1))
        r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// The lowest index whose entry matches the area pair at r0, or -1.
FEN_FUNC(GoalEntryFindIndex) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[4] = 0; r[4] < kGoalEntries; r[4]++) {
        FEN_CYCLES(5);
        r[0] = r[6];
        r[1] = r[4];
        FEN_CALL(GoalEntryMatchAt);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    r[0] = ~0u;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Records which entry the floor's goal came from (0xFF when none matches).
FEN_FUNC(FloorGoalLinkEntry) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld8(r, ModeState(r) + kMsFloorTask + kFgActive) != 0) {
        r[0] = ModeState(r) + kMsAreaId;
        FEN_CALL(GoalEntryFindIndex);
        FEN_CYCLES(4);
        fen::St8(r, ModeState(r) + kMsFloorTask + kFgEntryIndex, r[0]);
    }
    FEN_POP_RETURN(kR3);
}

// Every fulfilled entry is closed.
FEN_FUNC(GoalEntriesClose) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kGoalEntries; r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(Area256Entry32At);
        if (fen::Ld8(r, r[0] + kEntryState) == kEntryFulfilled) fen::St8(r, r[0] + kEntryState, kEntryClosed);
    }
    FEN_POP_RETURN(kR4);
}

// Fulfilled type-11 entries of subtypes 1 to 5 are open again.
FEN_FUNC(GoalEntriesReopen) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kGoalEntries; r[4]++) {
        FEN_CYCLES(9);
        r[0] = r[4];
        FEN_CALL(Area256Entry32At);
        if (fen::Ld8(r, r[0] + kEntryState) == kEntryFulfilled && fen::Ld8(r, r[0] + kEntryType) == 11 &&
            static_cast<u8>(fen::Ld8(r, r[0] + kEntrySubtype) - 1) <= 4)
            fen::St8(r, r[0] + kEntryState, kEntryOpen);
    }
    FEN_POP_RETURN(kR4);
}

// The area's open type-3 subtype-3 entries are fulfilled when a floor ends,
// whatever their floor; none while the leader's departure case is 4.
FEN_FUNC(GoalEntriesFinishType3) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    FEN_CALL(ModeGlobalWord20);
    FEN_CYCLES(2);
    if (r[0] == 4) FEN_POP_RETURN(kR3 | kR4 | kR5);
    for (r[5] = 0; r[5] < kGoalEntries; r[5]++) {
        FEN_CYCLES(10);
        r[0] = r[5];
        FEN_CALL(Area256Entry32At);
        r[4] = r[0];
        if (!OpenInArea(r, r[4]) || fen::Ld8(r, r[4] + kEntryType) != 3 || fen::Ld8(r, r[4] + kEntrySubtype) != 3)
            continue;
        fen::St8(r, r[4] + kEntryState, kEntryFulfilled);
        if (fen::Ld8(r, r[4] + kEntryReward) != kRewardPickedKind) continue;
        r[0] = r[4];
        FEN_CALL(GoalEntryPickKind);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// The area's open entries of types 6 and 4 whose object the player holds get
// their reward kind; their states stay.
FEN_FUNC(GoalEntriesPickHeldKinds) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    for (r[5] = 0; r[5] < kGoalEntries; r[5]++) {
        FEN_CYCLES(10);
        r[0] = r[5];
        FEN_CALL(Area256Entry32At);
        r[4] = r[0];
        if (!OpenInArea(r, r[4])) continue;
        r[0] = fen::Ld8(r, r[4] + kEntryType);
        if (r[0] != 6 && r[0] != 4) continue;
        r[0] = fen::LdS16(r, r[4] + kEntryId14);
        FEN_CALL(GameRecHasId);
        FEN_CYCLES(4);
        if (r[0] == 0 || fen::Ld8(r, r[4] + kEntryReward) != kRewardPickedKind) continue;
        r[0] = r[4];
        FEN_CALL(GoalEntryPickKind);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Marks the floor's linked entry fulfilled when ids a (r0) and b (r1) are the
// ones its type asks for, gives a fulfilled entry its reward kind, and lets the
// sub-screen react.
FEN_FUNC(GoalEntryCheckDone) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[4] = ModeState(r) + kMsFloorTask;
    if (fen::Ld8(r, r[4] + kFgActive) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = fen::LdS8(r, r[4] + kFgEntryIndex);
    FEN_CALL(Area256Entry32At);
    FEN_CYCLES(8);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kEntryState) == kEntryOpen && Fulfilled(r, r[4], r[5], r[6]))
        fen::St8(r, r[4] + kEntryState, kEntryFulfilled);
    if (fen::Ld8(r, r[4] + kEntryState) == kEntryFulfilled && fen::Ld8(r, r[4] + kEntryReward) == kRewardPickedKind) {
        r[0] = r[4];
        FEN_CALL(GoalEntryPickKind);
    }
    FEN_CYCLES(2);
    FEN_CALL(SubScreenState4Hook);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Points message slot r0 at the name of the creature kind that the area's
// first open type-2 entry asks for.
FEN_FUNC(GoalEntryTextToSlot) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kNameBuffer;
    r[6] = r[0];
    for (r[5] = 0; r[5] < kGoalEntries; r[5]++) {
        FEN_CYCLES(9);
        r[0] = r[5];
        FEN_CALL(Area256Entry32At);
        r[4] = r[0];
        if (!OpenInArea(r, r[4]) || fen::Ld8(r, r[4] + kEntryType) != 2) continue;
        FEN_CYCLES(4);
        r[0] = r[fen::SP];
        r[1] = fen::LdS16(r, r[4] + kEntryId10);
        r[2] = kKindNameStyle;
        FEN_CALL(KindNameFormatArg);
        r[0] = r[6];
        FEN_CALL_NTH(TextBuffer128At, 1);
        r[1] = r[fen::SP];
        FEN_CALL(StrCopy);
        r[0] = r[6];
        FEN_CALL_NTH(TextBuffer128At, 2);
        r[1] = r[0];
        r[0] = r[6];
        FEN_CALL(SetSecondWordCD4);
        break;
    }
    FEN_CYCLES(2);
    r[fen::SP] += kNameBuffer;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Whether an open entry of type 11 belongs to the area being played.
FEN_FUNC(GoalAreaHasType11) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, r[fen::SP], kEntryOpen); // the one-byte list of states, in r3's slot
    r[0] = 11;
    r[1] = r[fen::SP];
    r[2] = fen::Ld8(r, ModeState(r) + kMsAreaId);
    FEN_CALL(Area256FindState5);
    FEN_POP_RETURN(kR3);
}
