// The party leader's turn: its actions one after another through the
// per-action processing, the follow-ups of the leader and of the flagged
// entities of the third list, leader switches and extra actions, stopping as
// soon as the leader-state check says the mode must end; the pass over the
// flagged entities on its own, the per-turn scan of two conditions by side,
// and the mode-stop test.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The turn tables: signed halfwords indexed by ModeState +0x780; the
// leader's has a row of 50 bytes for each answer of EntityShownCheck1.
constexpr u32 kLeaderTurnTablePool = 0x022EC604, kSideTurnTablePool = 0x022EC7E4;
constexpr u32 kTurnRowBytes = 50;
constexpr u32 kFollowUpPending = 0x8000, kFollowUpDone = 0x4000;
constexpr u32 kIdleWaitTag = 12;
constexpr u32 kConditionSide63 = 63, kConditionSide56 = 56;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

inline u32 ThirdListEntity(u32* r, u32 k) { return fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + fen::Lsl(k, 2)); }

// Bit 15 of the entity's data flags becomes bit 14.
inline void MarkFollowUpDone(u32* r, u32 entity) {
    const u32 data = fen::Ld32(r, entity + kEntData);
    fen::St16(r, data + kDataFlags, fen::Ld16(r, data + kDataFlags) & ~kFollowUpPending);
    fen::St16(r, data + kDataFlags, fen::Ld16(r, data + kDataFlags) | kFollowUpDone);
}
inline bool FollowUpPending(u32* r, u32 entity) {
    return (fen::Ld16(r, fen::Ld32(r, entity + kEntData) + kDataFlags) & kFollowUpPending) != 0;
}
} // namespace

// The leader's turn; 1 when it was played out (or the mode ended after an
// action), 0 when there was no turn to play or the mode ended before one.
FEN_FUNC_GUARDED(LeaderTurnLoop, 1u << 1) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    FEN_CALL_NTH(GetPartyLeader, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    r[5] = r[0];
    FEN_CALL(GoalTargetHeldCheck);
    FEN_CALL(RefreshConditionFlags);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(EntityShownCheck1);
    FEN_CYCLES(8);
    r[8] = ModeState(r);
    r[1] = fen::Ld32(r, kLeaderTurnTablePool) + r[0] * kTurnRowBytes;
    r[1] = fen::LdS16(r, r[1] + fen::Lsl(fen::LdS16(r, r[8] + kMsHalf780), 1));
    if (r[1] == 0 || fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataTurnBlocked) != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = 1;
    FEN_CALL(RestoreKindBytePair);
    for (;;) {
        FEN_CALL_NTH(GetPartyLeader, 2);
        FEN_CYCLES(2);
        r[5] = r[0];
        if (r[5] == 0) FEN_POP_RETURN(kSaved);
        FEN_CALL(RefreshRedirectRecords);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL(EntityActionRoutine);
        FEN_CYCLES(4);
        r[8] = ModeState(r);
        if (r[0] == 0 && (fen::Ld8(r, r[8] + kMsByte78B) != 0 || fen::Ld8(r, r[8] + kMsTurnUsed) != 0)) {
            FEN_CYCLES(1);
            r[0] = kIdleWaitTag;
            FEN_CALL(ModeWaitFrame);
        }
        FEN_CYCLES(1);
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_022EC608, 1);
        FEN_CYCLES(3);
        if (r[0] != 0 && fen::Ld32(r, r[5] + kEntKind) == kKindActor)
            fen::St8(r, fen::Ld32(r, r[5] + kEntData) + kDataMoreActions, 0);
        FEN_CALL_NTH(CheckLeaderStateChange, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kSaved);
        }
        FEN_CYCLES(5);
        r[8] = ModeState(r);
        fen::St32(r, r[8] + kMsFloorStart0C4, r[5]);
        fen::St32(r, r[8] + kMsLeaderChange, 0);
        if (r[4] != 0) {
            r[4] = 0;
        } else {
            r[0] = r[5];
            FEN_CALL_NTH(EntityTurnStatusUpdate, 1);
        }
        FEN_CALL_NTH(CheckLeaderStateChange, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kSaved);
        }
        FEN_CALL(PartyPanelsRefresh);
        FEN_CYCLES(1);
        r[0] = r[5];
        FEN_CALL_NTH(ApplyPendingPoints, 1);
        FEN_CYCLES(4);
        r[0] = ModeState(r);
        r[1] = 1;
        fen::St8(r, r[0] + kMsFloorFlag011, r[1]);
        FEN_CALL(ProcessActionLarge);
        FEN_CYCLES(3);
        fen::St8(r, ModeState(r) + kMsFloorFlag011, 0);
        FEN_CALL_NTH(CheckLeaderStateChange, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kSaved);
        }
        r[0] = r[5];
        FEN_CALL_NTH(RunEntityBehaviour, 1);
        FEN_CALL_NTH(ModeEndPending, 1);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL_NTH(LeaderDepartureCheck, 1);
        FEN_CALL_NTH(CheckLeaderStateChange, 4);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kSaved);
        }
        FEN_CYCLES(4);
        if (FollowUpPending(r, r[5])) MarkFollowUpDone(r, r[5]);
        FEN_CALL_NTH(CheckLeaderStateChange, 5);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kSaved);
        }
        FEN_CYCLES(3);
        r[8] = ModeState(r);
        if (fen::Ld8(r, r[8] + kMsFloorFlag010) != 0) {
            fen::St8(r, r[8] + kMsFloorFlag010, 0);
            for (r[6] = 0; r[6] < kThirdListSlots; r[6]++) {
                FEN_CYCLES(5);
                r[7] = ThirdListEntity(r, r[6]);
                r[0] = r[7];
                FEN_CALL_NTH(EntityExists_at_022EC608, 2);
                FEN_CYCLES(3);
                if (r[0] == 0 || !FollowUpPending(r, r[7])) continue;
                FEN_CALL_NTH(CheckLeaderStateChange, 6);
                FEN_CYCLES(2);
                if (r[0] != 0) break;
                r[0] = r[7];
                FEN_CALL_NTH(EntityTurnStatusUpdate, 2);
                FEN_CYCLES(1);
                r[0] = r[7];
                FEN_CALL_NTH(EntityExists_at_022EC608, 3);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
                r[0] = r[7];
                FEN_CALL_NTH(ApplyPendingPoints, 2);
                FEN_CYCLES(2);
                r[0] = r[7];
                r[1] = 0;
                FEN_CALL(EntityBehaviourStep);
                FEN_CYCLES(1);
                r[0] = r[7];
                FEN_CALL_NTH(RunEntityBehaviour, 2);
                FEN_CYCLES(1);
                r[0] = 0;
                FEN_CALL_NTH(LeaderDepartureCheck, 2);
                FEN_CYCLES(4);
                MarkFollowUpDone(r, r[7]);
            }
        }
        FEN_CALL_NTH(CheckLeaderStateChange, 7);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kSaved);
        }
        FEN_CYCLES(3);
        if (fen::Ld32(r, ModeState(r) + kMsLeaderChange) != 0) {
            FEN_CALL(SwitchPartyLeader);
            FEN_CYCLES(4);
            fen::St32(r, ModeState(r) + kMsLeaderChange, 0);
            r[4] = 1;
            continue;
        }
        FEN_CYCLES(4);
        if (fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataMoreActions) == 0) {
            r[0] = 1;
            FEN_POP_RETURN(kSaved);
        }
        FEN_CYCLES(3);
        fen::St16(r, ModeState(r) + kMsHalf780, 0);
    }
}

// When r0 leads: the follow-ups of the flagged third-list entities other
// than r0, without status ticks and leaving their marks.
FEN_FUNC(RunFlaggedEntityTurns) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(3);
    if (r[0] != r[4]) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = ModeState(r);
    if (fen::Ld8(r, r[0] + kMsFloorFlag010) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(2);
    fen::St8(r, r[0] + kMsFloorFlag010, 0);
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(5);
        r[6] = ThirdListEntity(r, r[5]);
        r[0] = r[6];
        FEN_CALL(EntityExists_at_022EC608);
        FEN_CYCLES(4);
        if (r[0] == 0 || r[6] == r[4] || !FollowUpPending(r, r[6])) continue;
        FEN_CALL(CheckLeaderStateChange);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        r[0] = r[6];
        r[1] = 0;
        FEN_CALL(EntityBehaviourStep);
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL(RunEntityBehaviour);
        FEN_CALL(ModeEndPending);
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL(LeaderDepartureCheck);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The turn's situation event, then conditions 63 and 56 of the third list
// gathered by side (the party's side is 1 here) and the turn blocks cleared.
FEN_FUNC(UpdateSideConditionFlags) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[0] = fen::LdS16(r, fen::Ld32(r, kSideTurnTablePool) + fen::Lsl(fen::LdS16(r, ModeState(r) + kMsHalf780), 1));
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CALL(PeriodicSpawn);
    FEN_CYCLES(6);
    r[7] = ModeState(r);
    fen::St8(r, r[7] + kMsSideCondition56, 0);
    fen::St8(r, r[7] + kMsSideCondition56 + 1, 0);
    fen::St8(r, r[7] + kMsSideCondition63, 0);
    fen::St8(r, r[7] + kMsSideCondition63 + 1, 0);
    for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
        FEN_CYCLES(5);
        r[5] = ThirdListEntity(r, r[4]);
        r[0] = r[5];
        FEN_CALL(EntityExists_at_022EC608);
        FEN_CYCLES(6);
        if (r[0] == 0) continue;
        r[1] = fen::Ld32(r, r[5] + kEntData);
        fen::St8(r, r[1] + kDataTurnBlocked, 0);
        r[6] = fen::Ld8(r, r[1] + kDataSide) == 0 ? 1 : 0;
        r[0] = r[5];
        r[1] = kConditionSide63;
        FEN_CALL_NTH(EntityHasCondition, 1);
        FEN_CYCLES(3);
        if (r[0] != 0) fen::St8(r, ModeState(r) + kMsSideCondition63 + r[6], 1);
        r[0] = r[5];
        r[1] = kConditionSide56;
        FEN_CALL_NTH(EntityHasCondition, 2);
        FEN_CYCLES(3);
        if (r[0] != 0) fen::St8(r, ModeState(r) + kMsSideCondition56 + r[6], 1);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(LeaderDepartureCheck);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// 1 when the mode's stop word is set, else the leader-state check.
FEN_FUNC(ModeStopRequested) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ModeGlobalWord20);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(CheckLeaderStateChange);
    FEN_POP_RETURN(kR4);
}
