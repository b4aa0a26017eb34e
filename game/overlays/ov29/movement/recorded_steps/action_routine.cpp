// The recorded move steps of the third list's entities and the action
// routine that plays them: every step's sprite glides frame by frame from
// its tile to the next, all entities together, the sprites snap to their
// tiles, and each entity's follow-up work of the turn runs, the leader's
// first.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTeamControl = 1u << 1; // the enhancement's own code plays the steps

// RecordMoveStep: the speed word and the two columns of the direction table.
constexpr u32 kStepSpeedPool = 0x02304FD4, kStepDxPool = 0x02304FD8, kStepDyPool = 0x02304FDC;
// EntityActionRoutine: the tile-changed flag byte and the speed word.
constexpr u32 kTileChangedPool = 0x02305580, kActionSpeedPool = 0x02305584;

// A recorded move step, 28 bytes.
constexpr u32 kStepBytes = 28, kStepTileX = 0x00, kStepTileY = 0x02, kStepFromX = 0x04, kStepFromY = 0x08,
              kStepDir = 0x0C, kStepDx = 0x10, kStepDy = 0x14, kStepFrames = 0x18, kStepByte1A = 0x1A;
constexpr u32 kMaxSteps = 4;
// One tile step takes 24 frames at speed 1, 12 at speed 2.
constexpr u32 kStepFramesTotal = 24, kSpeedFast = 2, kSpeedNormal = 1;
constexpr u32 kDirEntryShift = 2;

constexpr u32 kFlagStepsPlaying = 0x2000;
constexpr u32 kQuietTag = 53, kFrameTag = 7;
constexpr u32 kStatusGateMode = 1;
constexpr u32 kPixelShift = 8;
constexpr u32 kTurnFollowUpArg = 1;

constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

// The speed rule: 2 when the global byte asks for fast steps, else 1; the
// speed word is rewritten each time.
#define ESTEP_SPEED_RULE(nth, pool)                   \
    do {                                              \
        FEN_CALL_NTH(GlobalByte4Get, nth);            \
        FEN_CYCLES(4);                                \
        r[1] = r[0] != 0 ? kSpeedFast : kSpeedNormal; \
        fen::St32(r, fen::Ld32(r, pool), r[1]);       \
    } while (0)

// The pixel pair of the start of step S: its tile's spot for an actor.
inline void StepStart(u32* r, u32 step) {
    fen::St32(r, r[fen::SP], fen::Ld32(r, step + kStepFromX) * kTileUnits + kActorOffsetX);
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, step + kStepFromY) * kTileUnits + kActorOffsetY);
}
} // namespace

// Step of entity r0 toward direction r1 from the tile of position r2; the
// steps recorded so far are sped up so that all of them last one step's time.
FEN_FUNC(RecordMoveStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[4] + kEntData);
    r[8] = fen::LdS16(r, r[7] + kDataMoveCount);
    if (static_cast<s32>(r[8]) >= static_cast<s32>(kMaxSteps)) {
        FEN_CYCLES(2);
        fen::St16(r, r[7] + kDataAction, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    ESTEP_SPEED_RULE(1, kStepSpeedPool);
    FEN_CYCLES(24);
    r[12] = r[7] + kDataMoveSteps + r[8] * kStepBytes;
    fen::St8(r, r[12] + kStepByte1A, 0);
    fen::St32(r, r[12] + kStepDir, r[5]);
    fen::St16(r, r[12] + kStepTileX, fen::Ld16(r, r[4] + kEntTileX));
    fen::St16(r, r[12] + kStepTileY, fen::Ld16(r, r[4] + kEntTileY));
    fen::St32(r, r[12] + kStepFromX, fen::LdS16(r, r[6]));
    fen::St32(r, r[12] + kStepFromY, fen::LdS16(r, r[6] + 2));
    r[1] = fen::Ld32(r, fen::Ld32(r, kStepSpeedPool));
    r[2] = fen::Lsl(r[5], kDirEntryShift);
    fen::St32(r, r[12] + kStepDx, fen::LdS16(r, fen::Ld32(r, kStepDxPool) + r[2]) * r[1]);
    fen::St32(r, r[12] + kStepDy, fen::LdS16(r, fen::Ld32(r, kStepDyPool) + r[2]) * r[1]);
    ESTEP_SPEED_RULE(2, kStepSpeedPool);
    FEN_CYCLES(6);
    r[8] += 1;
    fen::St16(r, r[7] + kDataMoveCount, r[8]);
    r[3] = fen::Ld32(r, fen::Ld32(r, kStepSpeedPool)); // V
    r[12] = r[7] + kDataMoveSteps;
    switch (static_cast<s32>(static_cast<s16>(r[8]))) {
    case 1:
        FEN_CYCLES(4);
        fen::St16(r, r[12] + kStepFrames, fen::DivS32(kStepFramesTotal, r[3]));
        break;
    case 2:
    case 3:
    case 4: {
        // The earlier steps go from (n' - 1) steps a turn to n', the new one
        // from one to n'.
        const u32 n = r[8] & 0xFFFF;
        r[2] = fen::DivS32(kStepFramesTotal, n * r[3]);
        for (r[0] = 0; r[0] + 1 < n; r[0]++) {
            FEN_CYCLES(14);
            r[1] = r[12] + r[0] * kStepBytes;
            fen::St16(r, r[1] + kStepFrames, r[2]);
            fen::St32(r, r[1] + kStepDx, fen::DivS32(fen::Ld32(r, r[1] + kStepDx) * n, n - 1));
            fen::St32(r, r[1] + kStepDy, fen::DivS32(fen::Ld32(r, r[1] + kStepDy) * n, n - 1));
        }
        FEN_CYCLES(10);
        r[1] = r[12] + (n - 1) * kStepBytes;
        fen::St16(r, r[1] + kStepFrames, r[2]);
        fen::St32(r, r[1] + kStepDx, fen::Ld32(r, r[1] + kStepDx) * n);
        fen::St32(r, r[1] + kStepDy, fen::Ld32(r, r[1] + kStepDy) * n);
        break;
    }
    default: break;
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Plays the recorded steps of the third list's entities and runs their
// follow-up work, with the context r0 in ModeState +0xC4 meanwhile; 0 when
// no entity had steps.
FEN_FUNC_GUARDED(EntityActionRoutine, kTeamControl) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    fen::St8(r, fen::Ld32(r, kTileChangedPool), 0);
    ESTEP_SPEED_RULE(1, kActionSpeedPool);
    FEN_CYCLES(3);
    r[8] = 0; // an entity moves
    r[9] = 0; // a shown entity moves
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + fen::Lsl(r[5], 2));
        r[0] = r[6];
        FEN_CALL_NTH(EntityExists_at_0230558C, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(4);
        r[7] = fen::Ld32(r, r[6] + kEntData);
        if (fen::LdS16(r, r[7] + kDataMoveCount) != 0) {
            FEN_CYCLES(10);
            fen::St16(r, r[7] + kDataFlags, fen::Ld16(r, r[7] + kDataFlags) | kFlagStepsPlaying);
            StepStart(r, r[7] + kDataMoveSteps);
            r[0] = r[6];
            r[1] = r[fen::SP];
            FEN_CALL_NTH(SetEntityPixelFromTile, 1);
            FEN_CYCLES(4);
            r[0] = r[6];
            r[1] = 0;
            r[2] = fen::Ld32(r, r[7] + kDataMoveSteps + kStepDir);
            FEN_CALL_NTH(SetEntityAnimIfChanged, 1);
            FEN_CYCLES(4);
            fen::St16(r, r[7] + kDataMoveIndex, 0);
            r[8] = 1;
            r[0] = r[6];
            FEN_CALL(EntityShownCheck);
            FEN_CYCLES(2);
            if (r[0] != 0) r[9] = 1;
            continue;
        }
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[7] + kDataRefused) == 0) continue;
        FEN_CYCLES(8);
        fen::St8(r, r[7] + kDataRefused, 0);
        r[0] = fen::LdS16(r, r[7] + kDataFrontX);
        r[1] = fen::LdS16(r, r[7] + kDataFrontY);
        if (r[0] == 0 && r[1] == 0) continue;
        FEN_CYCLES(4);
        if (r[0] == fen::LdS16(r, r[6] + kEntTileX) && r[1] == fen::LdS16(r, r[6] + kEntTileY)) continue;
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = kStatusGateMode;
        FEN_CALL(EntityStatusGate);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[6];
            FEN_CALL(EntityStatusBDC4Test);
            FEN_CYCLES(2);
            if (r[0] != 0) continue;
        }
        FEN_CYCLES(3);
        r[0] = r[6] + kEntTileX;
        r[1] = r[7] + kDataFrontX;
        FEN_CALL(DirectionBetween);
        FEN_CYCLES(3);
        r[1] = r[0];
        if (r[1] == fen::Ld8(r, r[7] + kDataDirection)) continue;
        r[0] = r[6];
        FEN_CALL(SetEntityAnimation);
    }
    FEN_CYCLES(2);
    if (r[8] == 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(6);
    r[11] = fen::Ld32(r, ModeState(r) + kMsFloorStart0C4);
    fen::St32(r, ModeState(r) + kMsFloorStart0C4, r[4]);
    if (fen::Ld8(r, ModeState(r) + kMsByte78B) == 0 && r[9] != 0) {
        FEN_CYCLES(2);
        r[0] = kQuietTag;
        FEN_CALL(WaitMessageRowsIdle);
        for (r[10] = 0;; r[10]++) {
            FEN_CYCLES(5);
            r[0] = kStepFramesTotal;
            r[1] = fen::Ld32(r, fen::Ld32(r, kActionSpeedPool));
            FEN_CALL(HookDivS32);
            FEN_CYCLES(2);
            if (static_cast<s32>(r[10]) >= static_cast<s32>(r[0])) break;
            r[0] = kFrameTag;
            FEN_CALL(ModeWaitFrame);
            for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
                FEN_CYCLES(5);
                r[6] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + fen::Lsl(r[5], 2));
                r[0] = r[6];
                FEN_CALL_NTH(EntityExists_at_0230558C, 2);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
                FEN_CYCLES(8);
                r[7] = fen::Ld32(r, r[6] + kEntData);
                if (fen::LdS16(r, r[7] + kDataMoveCount) == 0) continue;
                FEN_CYCLES(8);
                r[3] = r[7] + kDataMoveSteps + fen::LdS16(r, r[7] + kDataMoveIndex) * kStepBytes;
                r[0] = r[6];
                r[1] = fen::Ld32(r, r[3] + kStepDx);
                r[2] = fen::Ld32(r, r[3] + kStepDy);
                FEN_CALL(MoveEntityPixelPos);
                FEN_CYCLES(5);
                if (fen::Ld8(r, r[7] + kDataLeader) != 0 &&
                    static_cast<s32>(fen::LdS16(r, ModeState(r) + kMsHalf1DC)) >= 0) {
                    FEN_CYCLES(8);
                    fen::St16(r, ModeState(r) + kMsHalf1DC, fen::Asr(fen::Ld32(r, r[6] + kEntPixelX), kPixelShift));
                    fen::St16(r, ModeState(r) + kMsHalf1DE, fen::Asr(fen::Ld32(r, r[6] + kEntPixelY), kPixelShift));
                }
                FEN_CYCLES(8);
                r[0] = fen::LdS16(r, r[7] + kDataMoveIndex);
                r[3] = r[7] + kDataMoveSteps + r[0] * kStepBytes;
                r[1] = fen::LdS16(r, r[3] + kStepFrames) - 1;
                fen::St16(r, r[3] + kStepFrames, r[1]);
                if ((r[1] & 0xFFFF) != 0) continue;
                FEN_CYCLES(6);
                r[0] += 1;
                fen::St16(r, r[7] + kDataMoveIndex, r[0]);
                if (r[0] == fen::LdS16(r, r[7] + kDataMoveCount)) {
                    FEN_CYCLES(2);
                    fen::St16(r, r[7] + kDataMoveCount, 0);
                    continue;
                }
                FEN_CYCLES(10);
                r[3] = r[7] + kDataMoveSteps + r[0] * kStepBytes;
                StepStart(r, r[3]);
                r[0] = r[6];
                r[1] = r[fen::SP];
                FEN_CALL_NTH(SetEntityPixelFromTile, 2);
                FEN_CYCLES(6);
                r[3] = r[7] + kDataMoveSteps + fen::LdS16(r, r[7] + kDataMoveIndex) * kStepBytes;
                r[0] = r[6];
                r[1] = 0;
                r[2] = fen::Ld32(r, r[3] + kStepDir);
                FEN_CALL_NTH(SetEntityAnimIfChanged, 2);
            }
        }
    }
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + fen::Lsl(r[5], 2));
        r[0] = r[6];
        FEN_CALL_NTH(EntityExists_at_0230558C, 3);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(6);
        r[7] = fen::Ld32(r, r[6] + kEntData);
        fen::St16(r, r[7] + kDataMoveCount, 0);
        if ((fen::Ld16(r, r[7] + kDataFlags) & kFlagStepsPlaying) == 0) continue;
        r[0] = r[6];
        r[1] = 0;
        FEN_CALL_NTH(SetEntityPixelFromTile, 3);
    }
    FEN_CALL(ReleaseSpecialBDNearParty);
    // Two passes: the entity with data byte +7 set, then the others.
    for (r[10] = 0; r[10] < 2; r[10]++) {
        for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
            FEN_CYCLES(5);
            r[6] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + fen::Lsl(r[5], 2));
            r[0] = r[6];
            FEN_CALL_NTH(EntityExists_at_0230558C, 4);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            FEN_CALL_NTH(CheckLeaderStateChange, 1);
            FEN_CYCLES(4);
            if (r[0] != 0) break;
            r[7] = fen::Ld32(r, r[6] + kEntData);
            if ((fen::Ld8(r, r[7] + kDataLeader) != 0) != (r[10] == 0)) continue;
            FEN_CYCLES(6);
            fen::St16(r, r[fen::SP], fen::Ld16(r, r[6] + kEntTileX));
            fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, r[6] + kEntTileY));
            r[0] = fen::Ld16(r, r[7] + kDataFlags);
            if ((r[0] & kFlagStepsPlaying) != 0) {
                FEN_CYCLES(5);
                fen::St16(r, r[7] + kDataFlags, r[0] & ~kFlagStepsPlaying);
                if (fen::Ld8(r, r[7] + kDataLeader) != 0) {
                    FEN_CYCLES(2);
                    r[0] = r[6] + kEntTileX;
                    FEN_CALL(RevealAreaAt);
                    r[0] = 0;
                    FEN_CALL(LeaderEventSequence);
                    FEN_CALL(LeaderArrivalTileStep);
                } else {
                    FEN_CYCLES(1);
                    r[0] = r[6];
                    FEN_CALL_NTH(GoalEntityDepartCheck, 1);
                    r[0] = r[6];
                    FEN_CALL_NTH(EntityExists_at_0230558C, 5);
                    FEN_CYCLES(2);
                    if (r[0] == 0) continue;
                    r[0] = r[6];
                    FEN_CALL(HandleTileObjectUnder);
                }
                FEN_CYCLES(1);
                r[0] = r[6];
                FEN_CALL_NTH(EntityExists_at_0230558C, 6);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
                FEN_CALL_NTH(CheckLeaderStateChange, 2);
                FEN_CYCLES(2);
                if (r[0] != 0) break;
                r[0] = 0;
                FEN_CALL(LeaderDepartureCheck);
                r[0] = r[6];
                FEN_CALL(ResolveEffectLarge);
                r[0] = r[6];
                FEN_CALL_NTH(EntityExists_at_0230558C, 7);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
                FEN_CALL_NTH(CheckLeaderStateChange, 3);
                FEN_CYCLES(2);
                if (r[0] != 0) break;
                r[0] = r[6];
                FEN_CALL(ApplyPendingPoints);
                FEN_CALL(ModeByte0CClear);
                FEN_CYCLES(4);
                r[0] = r[6];
                r[1] = fen::Ld8(r, ModeState(r) + kMsByte40C4);
                FEN_CALL(CheckTriggerTile);
            } else {
                FEN_CYCLES(1);
                r[0] = r[6];
                FEN_CALL_NTH(GoalEntityDepartCheck, 2);
                r[0] = r[6];
                FEN_CALL_NTH(EntityExists_at_0230558C, 8);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
            }
            FEN_CYCLES(1);
            r[0] = r[6];
            FEN_CALL_NTH(EntityExists_at_0230558C, 9);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            FEN_CALL_NTH(CheckLeaderStateChange, 4);
            FEN_CYCLES(6);
            if (r[0] != 0) break;
            if (fen::Ld16(r, r[6] + kEntTileX) != fen::Ld16(r, r[fen::SP]) ||
                fen::Ld16(r, r[6] + kEntTileY) != fen::Ld16(r, r[fen::SP] + 2))
                fen::St8(r, fen::Ld32(r, kTileChangedPool), 1);
            r[0] = r[6];
            FEN_CALL(EntityStatusC4Event);
            r[0] = r[6];
            FEN_CALL(TryEffectOnSelf);
        }
    }
    FEN_CALL(ModeEndPending);
    FEN_CALL_NTH(CheckLeaderStateChange, 5);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kTurnFollowUpArg;
        FEN_CALL(Veneer2ef9bc);
    }
    FEN_CYCLES(4);
    fen::St32(r, ModeState(r) + kMsFloorStart0C4, r[11]);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}

#undef ESTEP_SPEED_RULE
