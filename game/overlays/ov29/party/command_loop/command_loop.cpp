// The party leader's command loop: once per leader turn it polls the buttons
// and the touch screen frame by frame until it has written the leader's next
// action (a step, a run, a swap of places, an action on what lies in front),
// run a menu or the overview, or the mode must end.
#include "game/main/base/input/keys.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
using namespace keys;
constexpr u32 kStepTablePool = 0x022F1DE0, kInputStatePool = 0x022F1DE4, kSwapQuestionPool = 0x022F1DE8,
              kTouchFlagsPool = 0x022F1DEC, kPadPool = 0x022F1DF0, kRefusedTextPool = 0x022F1DF4,
              kNoEntryTextPool = 0x022F1DF8, kNoEnabledEntryTextPool = 0x022F1DFC, kIdleLimitPool = 0x022F1E00;
// LeaderInputState.
constexpr u32 kLisShortRow = 0, kLisDiagonal = 1, kLisTurnInPlace = 2, kLisLongRow = 3, kLisFrames = 4;
// The pad record.
constexpr u32 kPadHeld = 0, kPadPressed = 2, kPadThird = 6;
// Touch flag bits.
constexpr u32 kTouchMenu = 1u << 4, kTouchDrag = 1u << 5, kTouchHeld = 1u << 6, kTouchTwoFinger = 1u << 7,
              kTouchTap = 1u << 8, kTouchWalk = 1u << 9, kTouchSecond = 1u << 1, kTouchRest = 1u << 12;
constexpr u32 kSelA = 100, kSelB = 101, kSelC = 102, kSelDrag = 2;
constexpr u32 kTileHasEntity = 0x2000;
constexpr u32 kEntryPresent = 1, kEntryLinked = 2, kEntryUsable = 8, kEntryEnabled = 6;
constexpr u32 kSwapPending = 0x8000;
constexpr u32 kMovementMessage = 0xBA0;
constexpr u32 kActionRest = 1, kActionStep = 2, kActionEntry = 11, kActionTalkA = 19, kActionEntryChoice = 23,
              kActionNone50 = 50, kActionTalkB = 45, kActionEndA = 43, kActionEndB = 46;
constexpr u32 kSoundTarget = 7, kSoundMenu = 4, kDefaultWaitTag = 15, kMaskWaitTag = 0x23;
constexpr u32 kSkipWaitFrames = 60, kSkipWaitTag = 16;
constexpr u32 kMenuScreenMode = 1;

// LeaderCommandFrame.
constexpr u32 kFrUpDx = 0x04, kFrUpDy = 0x08, kFrNeighbourData = 0x0C, kFrLeaderData = 0x10, kFrFrontOccupant = 0x14,
              kFrFound = 0x18, kFrTries = 0x1C, kFrPadDirection = 0x20, kFrStatusText = 0x24, kFrTurned = 0x28,
              kFrFromBTurn = 0x2C, kFrActOn = 0x30, kFrTalkTo = 0x34, kFrFoe = 0x38, kFrRunRequest = 0x3C,
              kFrWalkTarget = 0x40, kFrEntryUse = 0x44, kFrActFront = 0x48, kFrTileAction = 0x4C, kFrWalk = 0x50,
              kFrDrag = 0x54, kFrMenuTouch = 0x58, kFrOwnTile = 0x5C, kFrFlaggedRec = 0x60, kFrFrontTaken = 0x64,
              kFrCountdown = 0x68, kFrIdle = 0x6C, kFrScratchPtr = 0x70, kFrTouchOccupant = 0x74,
              kFrTargetCell = 0x78, kFrTextK4 = 0x7C, kFrTextK5 = 0x80, kFrTextK2 = 0x84, kFrTextK1 = 0x88,
              kFrData100 = 0x8C, kFrPadMask = 0x90, kFrScratch = 0x94, kFrTileDrag = 0x9A, kFrTileMove = 0x9E,
              kFrTileBack = 0xA2, kFrTileTarget = 0xA6, kFrTileSecond = 0xAA, kFrTileFirst = 0xAE, kFrTargetX = 0xB2,
              kFrTargetY = 0xB4, kFrMenuOpen = 0xB6, kFrMenuArgA = 0xB7, kFrMenuArgB = 0xB8, kFrMenuCheckTile = 0xB9,
              kFrMenuSpare = 0xBA, kFrTurnBox = 0xBC, kFrMenuBox = 0xCC, kFrameBytes = 0xDC;
constexpr u32 kTileTurnMarker = 0x96;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

inline u32 Fr(u32* r, u32 off) { return fen::Sp(r, off); }
inline u32 FrW(u32* r, u32 off) { return fen::Ld32(r, fen::Sp(r, off)); }
inline void SetFrW(u32* r, u32 off, u32 v) { fen::St32(r, fen::Sp(r, off), v); }
inline u32 Held(u32* r) { return fen::Ld16(r, fen::Ld32(r, kPadPool) + kPadHeld); }
inline u32 Pressed(u32* r) { return fen::Ld16(r, fen::Ld32(r, kPadPool) + kPadPressed); }
inline u32 Lis(u32* r, u32 field) { return fen::Ld8(r, fen::Ld32(r, kInputStatePool) + field); }
inline void SetLis(u32* r, u32 field, u32 v) { fen::St8(r, fen::Ld32(r, kInputStatePool) + field, v); }
inline u32 StepDx(u32* r, u32 d) { return fen::LdS16(r, fen::Ld32(r, kStepTablePool) + fen::Lsl(d & 7, 2)); }
inline u32 StepDy(u32* r, u32 d) { return fen::LdS16(r, fen::Ld32(r, kStepTablePool) + fen::Lsl(d & 7, 2) + 2); }
// Whether the frame's tile pair at `off` is the leader's tile.
inline bool OnLeader(u32* r, u32 off) {
    return fen::Ld16(r, Fr(r, off)) == fen::Ld16(r, r[6] + kEntTileX) &&
           fen::Ld16(r, Fr(r, off) + 2) == fen::Ld16(r, r[6] + kEntTileY);
}
// The packed number of data +0x146 (low) and +0x148 (high), through the scratch.
inline u32 PackedNumber(u32* r) {
    const u32 scratch = FrW(r, kFrScratchPtr);
    fen::St16(r, scratch, fen::Ld16(r, r[9] + kDataHalf146));
    fen::St16(r, scratch + 2, fen::Ld16(r, r[9] + kDataHalf148));
    return fen::Ld32(r, scratch);
}
inline u32 StraightDirection(u32 keys) {
    switch (keys) {
    case 0x40: return 4;
    case 0x80: return 0;
    case 0x10: return 2;
    case 0x20: return 6;
    default: return ~0u;
    }
}
inline u32 DiagonalDirection(u32 keys) {
    switch (keys) {
    case 0x50: return 3;
    case 0x60: return 5;
    case 0x90: return 1;
    case 0xA0: return 7;
    default: return ~0u;
    }
}
inline bool SwapMovable(u32 statusBD) { return statusBD == 0 || statusBD == 2 || statusBD == 4; }
inline u32 Sext16(u32 v) { return fen::Sext16(v); }
} // namespace

#define SET_ACTION(n, nth)                  \
    do {                                    \
        r[0] = (n);                         \
        FEN_CALL_NTH(SetLeaderAction, nth); \
    } while (0)
#define FACE(dir, nth)                          \
    do {                                        \
        r[0] = r[6];                            \
        r[1] = (dir)&7;                         \
        FEN_CALL_NTH(PickEntityAnimation, nth); \
        r[1] = r[0];                            \
        r[0] = r[6];                            \
        r[2] = (dir);                           \
        FEN_CALL_NTH(SetEntityAnimDirect, nth); \
    } while (0)
#define CLEAR_WALK_TARGET()                              \
    do {                                                 \
        fen::St16(r, ModeState(r) + kMsHalf1D8, 0xFFFF); \
        fen::St16(r, ModeState(r) + kMsHalf1DA, 0xFFFF); \
    } while (0)

// The leader's command phase of one turn.
FEN_FUNC_GUARDED(ProcessActionLarge, 1u << 1) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[0] = Fr(r, kFrMenuOpen);
    r[1] = 5;
    FEN_CALL(MemZero8);
    FEN_CYCLES(6);
    SetFrW(r, kFrCountdown, 3);
    SetFrW(r, kFrFrontTaken, 0);
    r[5] = ModeState(r) + kMsViewFields;
    fen::St16(r, ModeState(r) + kMsFloorStart01C, 0);
    FEN_CALL_NTH(GetPartyLeader, 1);
    FEN_CYCLES(2);
    r[1] = 1;
    r[2] = 1;
    FEN_CALL(FocusViewOnEntity);
    FEN_CALL_NTH(GetPartyLeader, 2);
    FEN_CALL(UpdateEntityByte10C);
    FEN_CALL_NTH(GetPartyLeader, 3);
    FEN_CALL(ChooseSlotBehaviour);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kSkipWaitFrames;
        r[1] = kSkipWaitTag;
        FEN_CALL(ModeWaitFrames);
        goto done;
    }
    fen::St8(r, ModeState(r) + kMsTurnUsed, 0);
    FEN_CALL(OverviewByte1Clear);
    FEN_CYCLES(3);
    if (fen::Ld8(r, ModeState(r) + kMsFloorFlag005) != 0) {
        fen::St8(r, ModeState(r) + kMsFloorFlag005, 0);
        FEN_CALL(FloorGoalIs3Sub2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CALL(GoalTargetFoundScene);
            FEN_CYCLES(2);
            if (fen::Ld8(r, ModeState(r) + kMsTurnsBlocked) != 0) goto done;
        }
        FEN_CALL_NTH(GetPartyLeader, 4);
        FEN_CYCLES(1);
        r[1] = 1;
        FEN_CALL_NTH(EntityStatus104Notice, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = 10;
            FEN_CALL(WaitMessageBoxFree);
            r[0] = 1;
            FEN_CALL(ClearEntityActionRecord);
            FEN_CALL_NTH(ResetLeaderFlags, 1);
            r[0] = 0;
            FEN_CALL_NTH(GridDrawFlagsSet, 1);
            FEN_CALL_NTH(GetPartyLeader, 5);
            r[1] = 0;
            FEN_CALL(Ov31EntityScreenCall);
            FEN_CALL_NTH(HoldCountersSet, 1);
            FEN_CALL_NTH(TouchReset, 1);
            FEN_CALL_NTH(LeaderDataBlock, 1);
            FEN_CYCLES(2);
            if (fen::Ld16(r, r[0] + kDataAction) != 0) goto done;
        }
    }
    FEN_CYCLES(2);
    r[0] = 1, r[1] = 1, r[2] = 1;
    FEN_CALL(ChooseThirdListTargets);
    FEN_CYCLES(4);
    SetFrW(r, kFrUpDx, StepDx(r, 4));
    SetFrW(r, kFrUpDy, StepDy(r, 4));

outer: // B
    FEN_CALL_NTH(GetPartyLeader, 6);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[9] = fen::Ld32(r, r[6] + kEntData);
    if (fen::Ld8(r, ModeState(r) + kMsByte78B) != 0) {
        FEN_CALL(RunContinueCheck);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            fen::St16(r, r[9] + kDataAction, kActionStep);
            fen::St8(r, r[9] + kDataRef0, 0);
            goto done;
        }
        FEN_CALL_NTH(ResetLeaderFlags, 2);
    }
    FEN_CYCLES(10);
    SetLis(r, kLisTurnInPlace, 0);
    SetLis(r, kLisDiagonal, 0);
    fen::St8(r, Fr(r, kFrMenuOpen), static_cast<s32>(fen::Ld32(r, ModeState(r) + kMsWord614)) >= 0 ? 1 : 0);
    fen::St8(r, Fr(r, kFrMenuArgA), 0);
    fen::St8(r, Fr(r, kFrMenuArgB), 0);
    fen::St8(r, Fr(r, kFrMenuSpare), 0);
    SetFrW(r, kFrIdle, 0);
    SET_ACTION(0, 1);
    FEN_CYCLES(12);
    SetLis(r, kLisShortRow, 0);
    SetLis(r, kLisLongRow, 0);
    SetFrW(r, kFrScratchPtr, Fr(r, kFrScratch));
    r[4] = ~0u;
    r[0] = fen::Ld32(r, kSwapQuestionPool);
    SetFrW(r, kFrTextK1, r[0] - 1);
    SetFrW(r, kFrTextK2, r[0] - 2);
    SetFrW(r, kFrTextK5, r[0] - 5);
    SetFrW(r, kFrTextK4, r[0] - 4);
    SetFrW(r, kFrData100, r[9] + 0x100);

pass: // C
    FEN_CYCLES(6);
    r[7] = 0;
    SetFrW(r, kFrTileAction, 0);
    SetFrW(r, kFrActFront, 0);
    SetFrW(r, kFrFromBTurn, 0);
    if (fen::Ld8(r, Fr(r, kFrMenuOpen)) != 0) goto decided;
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kInputStatePool);
    fen::St16(r, r[0] + kLisFrames, fen::Ld16(r, r[0] + kLisFrames) + 1);
    SetFrW(r, kFrIdle, fen::Ld8(r, r[5] + (kMsMarkersShown - kMsViewFields)) != 0 ? 0 : FrW(r, kFrIdle) + 1);
    if (FrW(r, kFrCountdown) != 0) {
        SetFrW(r, kFrCountdown, FrW(r, kFrCountdown) - 1);
        if (FrW(r, kFrCountdown) == 0) {
            r[0] = 0;
            FEN_CALL(TurnNonLeadersTowardFrontTile);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(LeaderDirectionMarkers);
    FEN_CYCLES(8);
    {
        const u32 t = fen::Ld16(r, fen::Ld32(r, kTouchFlagsPool));
        r[10] = (t & kTouchHeld) ? 1 : 0;
        SetFrW(r, kFrMenuTouch, (t & kTouchMenu) ? 1 : 0);
        SetFrW(r, kFrDrag, (t & kTouchDrag) ? 1 : 0);
        SetFrW(r, kFrWalk, (t & kTouchWalk) ? 1 : 0);
    }
    SetFrW(r, kFrOwnTile, 0);
    r[8] = 0;
    FEN_CALL(TouchLatchGet);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        if (r[10] == 0) {
            r[0] = 0;
            FEN_CALL_NTH(TouchLatchSet, 1);
        }
        r[10] = 0;
    } else {
        r[0] = 0;
        FEN_CALL_NTH(TouchLatchSet, 2);
        FEN_CYCLES(2);
        r[10] = (fen::Ld16(r, fen::Ld32(r, kTouchFlagsPool)) & kTouchTap) ? 1 : 0;
    }
    FEN_CYCLES(2);
    if (FrW(r, kFrWalk) != 0) {
        r[0] = r[6], r[1] = Fr(r, kFrTileFirst), r[2] = kSelA, r[3] = 0;
        FEN_CALL_NTH(PointTargetDirection, 1);
        FEN_CYCLES(3);
        if (OnLeader(r, kFrTileFirst)) SetFrW(r, kFrWalk, 0);
    }
    FEN_CYCLES(3);
    if ((fen::Ld16(r, fen::Ld32(r, kTouchFlagsPool)) & (kTouchTwoFinger | kTouchRest)) ==
        (kTouchTwoFinger | kTouchRest)) {
        r[0] = r[6], r[1] = Fr(r, kFrTileFirst), r[2] = kSelC, r[3] = 0;
        FEN_CALL_NTH(PointTargetDirection, 2);
        r[0] = r[6], r[1] = Fr(r, kFrTileSecond), r[2] = kSelA, r[3] = 0;
        FEN_CALL_NTH(PointTargetDirection, 3);
        FEN_CYCLES(4);
        if (OnLeader(r, kFrTileFirst) && OnLeader(r, kFrTileSecond)) r[8] = 1;
    }
    if (FrW(r, kFrDrag) != 0) {
        r[0] = r[6], r[1] = Fr(r, kFrTileFirst), r[2] = kSelC, r[3] = 0;
        FEN_CALL_NTH(PointTargetDirection, 4);
        r[0] = r[6], r[1] = Fr(r, kFrTileSecond), r[2] = kSelA, r[3] = 0;
        FEN_CALL_NTH(PointTargetDirection, 5);
        FEN_CYCLES(4);
        if (OnLeader(r, kFrTileFirst) && OnLeader(r, kFrTileSecond)) SetFrW(r, kFrOwnTile, 1);
    }
    // Rest request: A and B together, or both touches on the leader.
    FEN_CYCLES(3);
    if (r[8] == 1 || (Held(r) & (kKeyA | kKeyB)) == (kKeyA | kKeyB)) {
        r[0] = PackedNumber(r);
        FEN_CALL_NTH(Num1000Ceil, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) goto rest;
    }
    FEN_CYCLES(8);
    fen::St16(r, Fr(r, kFrTargetX), 0xFFFF);
    fen::St16(r, Fr(r, kFrTargetY), 0xFFFF);
    SetFrW(r, kFrTalkTo, 0);
    SetFrW(r, kFrActOn, 0);
    SetFrW(r, kFrFoe, 0);
    r[11] = 0;
    r[8] = 0;
    SetFrW(r, kFrFlaggedRec, 0);
    if (Lis(r, kLisTurnInPlace) == 0) {
        FEN_CYCLES(3);
        const u32 t = fen::Ld16(r, fen::Ld32(r, kTouchFlagsPool));
        if (FrW(r, kFrMenuTouch) != 0) {
            r[8] = 1;
            FEN_CALL_NTH(GameRecFindBit4, 1);
            FEN_CYCLES(2);
            if (static_cast<s32>(Sext16(r[0])) >= 0) SetFrW(r, kFrFlaggedRec, 1);
        } else if ((t & (kTouchTwoFinger | kTouchSecond)) == (kTouchTwoFinger | kTouchSecond)) {
            r[8] = 2;
        } else if (r[10] != 0 || FrW(r, kFrWalk) != 0) {
            r[8] = 3;
        }
    }
    if (r[8] != 0) {
        r[0] = r[6], r[1] = Fr(r, kFrTileTarget), r[2] = r[8] == 1 ? kSelB : kSelA, r[3] = 0;
        FEN_CALL_NTH(PointTargetDirection, 6);
        FEN_CYCLES(3);
        r[7] = r[0];
        if (static_cast<s32>(r[7]) < 0 || OnLeader(r, kFrTileTarget)) goto dpad;
        r[0] = r[6];
        r[1] = Fr(r, kFrTileTarget);
        FEN_CALL_NTH(TargetCellFreeCheck, 1);
        FEN_CYCLES(10);
        if (r[0] != 0) goto dpad;
        fen::St16(r, Fr(r, kFrTargetX), fen::Ld16(r, Fr(r, kFrTileTarget)));
        fen::St16(r, Fr(r, kFrTargetY), fen::Ld16(r, Fr(r, kFrTileTarget) + 2));
        fen::St16(r, Fr(r, kFrTileBack), fen::Ld16(r, Fr(r, kFrTileTarget)) + StepDx(r, r[7] + 4));
        fen::St16(r, Fr(r, kFrTileBack) + 2, fen::Ld16(r, Fr(r, kFrTileTarget) + 2) + StepDy(r, r[7] + 4));
        const bool adjacent = OnLeader(r, kFrTileBack);
        if (r[8] == 2 || (FrW(r, kFrFlaggedRec) != 0 && !adjacent)) {
            r[0] = Fr(r, kFrTileTarget);
            FEN_CALL_NTH(TileKind1Occupant, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                if (FrW(r, kFrFlaggedRec) != 0) {
                    r[0] = fen::Ld32(r, r[0] + kEntData);
                    FEN_CALL_NTH(FoeCheck, 1);
                    FEN_CYCLES(1);
                    SetFrW(r, kFrFoe, r[0]);
                } else {
                    SetFrW(r, kFrActOn, 0);
                    r[11] = 1;
                    SetFrW(r, kFrTalkTo, 0);
                }
            }
        } else if (adjacent) {
            r[0] = Fr(r, kFrTileTarget);
            FEN_CALL_NTH(TileKind1Occupant, 2);
            FEN_CYCLES(3);
            SetFrW(r, kFrTouchOccupant, r[0]);
            if (r[0] == 0) {
                r[0] = fen::LdS16(r, r[6] + kEntTileX) + FrW(r, kFrUpDx);
                r[1] = fen::LdS16(r, r[6] + kEntTileY) + FrW(r, kFrUpDy);
                FEN_CALL_NTH(GetTilePtr, 1);
                FEN_CYCLES(3);
                if (fen::Ld16(r, r[0] + kTrFlags) & kTileHasEntity) {
                    fen::St8(r, r[9] + kDataDirection, 4);
                    SetFrW(r, kFrTileAction, 1);
                    FACE(4u, 1);
                }
            }
            FEN_CYCLES(3);
            if (r[8] == 1) {
                SetFrW(r, kFrActOn, 0);
                r[11] = 0;
                r[0] = fen::Ld32(r, FrW(r, kFrTouchOccupant) + kEntData);
                FEN_CALL_NTH(FoeCheck, 2);
                FEN_CYCLES(3);
                if (r[0] != 0) {
                    if (FrW(r, kFrFlaggedRec) == 1) {
                        SetFrW(r, kFrFoe, 1);
                    } else {
                        SetFrW(r, kFrActOn, 1);
                        SetFrW(r, kFrFoe, 0);
                    }
                    SetFrW(r, kFrTalkTo, 0);
                } else {
                    SetFrW(r, kFrFoe, 0);
                    r[0] = FrW(r, kFrTouchOccupant);
                    r[1] = 1;
                    FEN_CALL_NTH(EntityKind1LeaderTest, 1);
                    FEN_CYCLES(2);
                    if (r[0] != 0) {
                        SetFrW(r, kFrActOn, 1);
                        SetFrW(r, kFrTalkTo, 0);
                    } else {
                        SetFrW(r, kFrTalkTo, 1);
                    }
                }
            } else if (r[8] == 3) {
                r[0] = fen::Ld32(r, FrW(r, kFrTouchOccupant) + kEntData);
                FEN_CALL_NTH(FoeCheck, 3);
                FEN_CYCLES(2);
                SetFrW(r, kFrActOn, r[0] != 0 ? 1 : 0);
                r[11] = 0;
                SetFrW(r, kFrTalkTo, 0);
            }
            fen::St8(r, r[9] + kDataDirection, r[7] & 7);
        }
    }

dpad: // E: the D-pad turn option
    FEN_CALL(GlobalByte7Get);
    FEN_CYCLES(4);
    r[1] = 0;
    if (r[0] != 0 && Lis(r, kLisTurnInPlace) == 0 && (Held(r) & kKeyDirections) != 0) {
        const u32 keys = Held(r) & kKeyDirections;
        const u32 d = StraightDirection(keys) != ~0u ? StraightDirection(keys) : DiagonalDirection(keys);
        if (d != ~0u) SetFrW(r, kFrPadDirection, d);
        FEN_CYCLES(4);
        if (Lis(r, kLisDiagonal) == 0 || (FrW(r, kFrPadDirection) & 1) != 0) {
            r[8] = fen::Ld8(r, r[9] + kDataDirection);
            fen::St8(r, r[9] + kDataDirection, FrW(r, kFrPadDirection) & 7);
            r[0] = r[6];
            FEN_CALL_NTH(FrontTileTest, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[1] = 1;
            } else {
                fen::St8(r, r[9] + kDataDirection, r[8]);
                r[1] = 0;
            }
        } else {
            r[1] = 0;
        }
    }
    // Act-on-front request.
    FEN_CYCLES(4);
    if (Lis(r, kLisTurnInPlace) == 0 && r[1] == 1) {
        if (FrW(r, kFrFrontTaken) == 0) {
            if ((Held(r) & kKeyB) == 0) {
                SetFrW(r, kFrActFront, 1);
                fen::St8(r, ModeState(r) + kMsByte78C, 0);
            } else {
                SetFrW(r, kFrActFront, 0);
                r[0] = r[6];
                FEN_CALL_NTH(FrontTileTest, 2);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = r[6];
                    r[1] = r[9];
                    FEN_CALL_NTH(FrontEntityActionCheck, 1);
                    FEN_CYCLES(3);
                    if (r[0] == 0) {
                        SetFrW(r, kFrActFront, 1);
                        SetFrW(r, kFrFromBTurn, 1);
                        fen::St8(r, ModeState(r) + kMsByte78C, 0);
                    }
                }
            }
        }
    } else if (Lis(r, kLisTurnInPlace) == 0 && r[1] == 0 && FrW(r, kFrOwnTile) != 0) {
        SetFrW(r, kFrActFront, 1);
    } else if (Pressed(r) & kKeyA) {
        SetFrW(r, kFrActFront, 1);
    }
    // Target facing (H).
    FEN_CYCLES(3);
    SetFrW(r, kFrFrontTaken, 0);
    if (FrW(r, kFrActOn) != 0 || r[11] != 0 || FrW(r, kFrFoe) != 0) {
        r[0] = fen::LdS16(r, Fr(r, kFrTargetX));
        r[1] = fen::LdS16(r, Fr(r, kFrTargetY));
        FEN_CALL_NTH(GridCellLookup, 1);
        FEN_CYCLES(1);
        SetFrW(r, kFrTargetCell, r[0]);
        r[0] = kSoundTarget;
        FEN_CALL_NTH(SndPlayFromIdTable, 1);
        r[0] = fen::LdS16(r, Fr(r, kFrTargetX)) - fen::LdS16(r, r[6] + kEntTileX);
        FEN_CALL_NTH(IntAbs, 1);
        FEN_CYCLES(1);
        r[8] = Sext16(r[0]);
        r[0] = fen::LdS16(r, Fr(r, kFrTargetY)) - fen::LdS16(r, r[6] + kEntTileY);
        FEN_CALL_NTH(IntAbs, 2);
        FEN_CYCLES(5);
        r[1] = Sext16(r[0]);
        r[2] = fen::Ld32(r, FrW(r, kFrTargetCell) + kTrOccupant);
        bool face;
        if (FrW(r, kFrFoe) != 0)
            face = r[2] != 0 && (r[8] == 0 || r[1] == 0 || r[8] == r[1]);
        else
            face = static_cast<s32>(r[8]) < 2 && static_cast<s32>(r[1]) < 2 && r[2] != 0;
        if (face) {
            r[0] = r[6] + kEntTileX;
            r[1] = Fr(r, kFrTargetX);
            FEN_CALL_NTH(DirectionBetween, 1);
            FEN_CYCLES(1);
            fen::St8(r, r[9] + kDataDirection, r[0]);
        }
    }
    // Action buttons (I).
    FEN_CYCLES(4);
    if (FrW(r, kFrActFront) == 0 && FrW(r, kFrTalkTo) == 0 && FrW(r, kFrActOn) == 0 && r[11] == 0) {
        if (FrW(r, kFrTileAction) != 0) {
            r[0] = r[6];
            r[1] = r[9];
            FEN_CALL_NTH(FrontTileEntityActionCheck, 1);
            FEN_CYCLES(1);
            if (r[0] != 0) goto decided;
        }
        goto second_half;
    }
    FEN_CYCLES(3);
    if (FrW(r, kFrFromBTurn) == 0 && (Held(r) & kKeyB) != 0) {
        r[0] = PackedNumber(r);
        FEN_CALL_NTH(Num1000Ceil, 2);
        FEN_CYCLES(1);
        if (r[0] != 0) goto rest;
        goto second_half;
    }
    r[0] = r[6];
    r[1] = 1;
    FEN_CALL_NTH(EntityStatus104Notice, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[6];
        r[1] = fen::Ld32(r, kRefusedTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        goto rest;
    }
    FEN_CYCLES(3);
    if ((Held(r) & kKeyL) != 0 || r[11] != 0) {
        // Linked entries.
        r[8] = ~0u;
        for (u32 i = 0; i < kObjectEntries; i++) {
            FEN_CYCLES(3);
            const u32 fl = fen::Ld8(r, r[9] + kDataObjects + i * kObjectEntryBytes);
            if ((fl & (kEntryPresent | kEntryUsable)) == (kEntryPresent | kEntryUsable)) {
                r[8] = i;
                break;
            }
        }
        if (r[8] == ~0u) {
            r[0] = r[6];
            r[1] = fen::Ld32(r, kNoEntryTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 2);
            FEN_CYCLES(1);
            if (r[11] != 0) FEN_CALL_NTH(TouchReset, 2);
            goto decided;
        }
        bool anyEnabled = false;
        for (u32 i = 0; i < kObjectEntries; i++) {
            FEN_CYCLES(3);
            const u32 e = r[9] + kDataObjects + i * kObjectEntryBytes;
            if ((fen::Ld8(r, e) & kEntryPresent) != 0 && fen::Ld8(r, e + kEntryEnabled) != 0) anyEnabled = true;
        }
        if (!anyEnabled) {
            FEN_CALL_NTH(GlobalByte8Get, 1);
            FEN_CYCLES(1);
            if (r[0] != 0) {
                r[0] = r[6];
                r[1] = 0;
                FEN_CALL_NTH(EntityActionWithInst, 1);
                FEN_CYCLES(1);
                if (r[0] == 0) goto decided;
            }
            r[0] = r[9] + kDataAction;
            r[1] = kActionEntryChoice;
            FEN_CALL_NTH(InitActionRecord, 1);
            goto decided;
        }
        r[7] = ~0u;
        for (u32 j = r[8]; j < kObjectEntries; j++) {
            FEN_CYCLES(4);
            const u32 e = r[9] + kDataObjects + j * kObjectEntryBytes;
            if (j != r[8] && (fen::Ld8(r, e) & kEntryLinked) == 0) break;
            if (fen::Ld8(r, e + kEntryEnabled) != 0) {
                r[7] = j;
                break;
            }
        }
        if (r[7] == ~0u) {
            r[0] = r[6];
            r[1] = fen::Ld32(r, kNoEnabledEntryTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 3);
            FEN_CYCLES(1);
            if (r[11] != 0) FEN_CALL_NTH(TouchReset, 3);
            goto decided;
        }
        FEN_CALL_NTH(GlobalByte8Get, 2);
        FEN_CYCLES(1);
        if (r[0] != 0) {
            r[0] = r[6];
            r[1] = r[9] + kDataObjects + r[7] * kObjectEntryBytes;
            FEN_CALL_NTH(EntityActionWithInst, 2);
            FEN_CYCLES(1);
            if (r[0] == 0) goto decided;
        }
        r[0] = r[6];
        FEN_CALL(PartySlotOf);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[2] = Sext16(r[8]);
        r[0] = r[9] + kDataAction;
        FEN_CALL(PresetAction20);
        goto decided;
    }
    FEN_CYCLES(2);
    if (FrW(r, kFrTalkTo) != 0 || FrW(r, kFrActOn) == 0) {
        const bool talk = FrW(r, kFrTalkTo) != 0;
        r[0] = r[6];
        r[1] = r[9];
        FEN_CALL_NTH(FrontEntityActionCheck, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            SetFrW(r, kFrFrontTaken, 1);
            goto decided;
        }
        if (talk) goto second_half;
    }
    r[0] = r[6];
    r[1] = r[9];
    FEN_CALL_NTH(FrontTileEntityActionCheck, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[9] + kDataAction;
        r[1] = kActionNone50;
        FEN_CALL_NTH(InitActionRecord, 2);
        SetFrW(r, kFrFrontTaken, 1);
    }
    goto decided;

second_half:
    // Menu buttons and the idle timeout.
    FEN_CYCLES(4);
    if (Pressed(r) & kKeyX) goto menu_request;
    if (FrW(r, kFrMenuTouch) != 0) {
        r[0] = r[6];
        r[1] = Fr(r, kFrMenuBox);
        FEN_CALL_NTH(ObjectPointBox, 1);
        FEN_CYCLES(6);
        r[0] = Sext16(FrW(r, kFrMenuBox + 8));
        r[1] = Sext16(FrW(r, kFrMenuBox + 0));
        r[2] = Sext16(FrW(r, kFrMenuBox + 12));
        r[3] = Sext16(FrW(r, kFrMenuBox + 4));
        FEN_CALL_NTH(TouchPointInRect, 1);
        FEN_CYCLES(1);
        if (r[0] != 0) goto menu_request;
    }
    FEN_CYCLES(4);
    if (fen::Ld16(r, fen::Ld32(r, kPadPool) + kPadThird) & kKeyB) {
        fen::St8(r, Fr(r, kFrMenuOpen), 1);
        fen::St8(r, Fr(r, kFrMenuArgA), 0);
        fen::St8(r, Fr(r, kFrMenuArgB), 0);
        fen::St8(r, Fr(r, kFrMenuCheckTile), 1);
        goto decided;
    }
    if (static_cast<s32>(FrW(r, kFrIdle)) >= static_cast<s32>(fen::Ld32(r, kIdleLimitPool))) {
        fen::St8(r, Fr(r, kFrMenuOpen), 1);
        fen::St8(r, Fr(r, kFrMenuArgA), 1);
        fen::St8(r, Fr(r, kFrMenuArgB), 0);
        fen::St8(r, Fr(r, kFrMenuCheckTile), 0);
        goto decided;
    }
    FEN_CYCLES(3);
    if ((Held(r) & (kKeyY | kKeyStart)) == 0 && r[10] == 0 && fen::Ld8(r, ModeState(r) + kMsMarkersShown) != 0) {
        FEN_CALL_NTH(ClearHighlightLayer, 1);
        SetLis(r, kLisTurnInPlace, 0);
    }
    FEN_CYCLES(3);
    if ((Held(r) & kKeyL) != 0 && (Pressed(r) & kKeyB) != 0) {
        r[0] = kSoundMenu;
        FEN_CALL_NTH(SndPlayFromIdTable, 2);
        r[0] = 0;
        r[1] = 1;
        FEN_CALL(GridRequestWait);
        FEN_CALL(GlobalByte2Is2);
        FEN_CYCLES(1);
        if (r[0] != 0) {
            FEN_CALL(Veneer34bb38);
            FEN_CALL_NTH(PartyPanelsRefresh, 1);
        }
        FEN_CALL_NTH(HoldCountersSet, 2);
        FEN_CALL_NTH(TouchReset, 4);
    }
    FEN_CYCLES(4);
    SetFrW(r, kFrEntryUse, 0);
    if (Held(r) & kKeyR) {
        if (Lis(r, kLisDiagonal) == 0) fen::St16(r, fen::Ld32(r, kInputStatePool) + kLisFrames, 0);
        SetLis(r, kLisDiagonal, 1);
    } else {
        SetLis(r, kLisDiagonal, 0);
    }
    // Turn-in-place mode.
    FEN_CYCLES(4);
    r[8] = (Pressed(r) & (kKeyY | kKeyStart)) != 0 ? 1 : 0;
    if (r[10] != 0 && Lis(r, kLisTurnInPlace) == 0) {
        r[0] = r[6];
        r[1] = Fr(r, kFrTurnBox);
        FEN_CALL_NTH(ObjectPointBox, 2);
        FEN_CYCLES(3);
        if (fen::Ld16(r, fen::Ld32(r, kTouchFlagsPool)) & kTouchTap) {
            r[0] = Sext16(FrW(r, kFrTurnBox + 8));
            r[1] = Sext16(FrW(r, kFrTurnBox + 0));
            r[2] = Sext16(FrW(r, kFrTurnBox + 12));
            r[3] = Sext16(FrW(r, kFrTurnBox + 4));
            FEN_CALL_NTH(TouchPointInRect, 2);
            FEN_CYCLES(1);
            if (r[0] != 0) r[8] = 1;
        }
    }
    if (r[8] == 1) {
        FEN_CYCLES(3);
        SetFrW(r, kFrLeaderData, r[9]);
        r[0] = 0;
        if (fen::Ld8(r, r[9] + kDataByteF1) != 2) {
            r[0] = r[6];
            r[1] = 1;
            FEN_CALL_NTH(EntityKind1LeaderTest, 2);
            FEN_CYCLES(1);
            if (r[0] == 0) {
                // Auto-face: a neighbour outside the party first, then any.
                SetFrW(r, kFrFound, 0);
                for (u32 passNo = 0; passNo < 2 && FrW(r, kFrFound) == 0; passNo++) {
                    for (SetFrW(r, kFrTries, 1); FrW(r, kFrTries) < 8; SetFrW(r, kFrTries, FrW(r, kFrTries) + 1)) {
                        FEN_CYCLES(8);
                        r[7] = (fen::Ld8(r, r[9] + kDataDirection) + FrW(r, kFrTries)) & 7;
                        r[0] = fen::LdS16(r, r[6] + kEntTileX) + StepDx(r, r[7]);
                        r[1] = fen::LdS16(r, r[6] + kEntTileY) + StepDy(r, r[7]);
                        FEN_CALL_NTH(GetTilePtr, 2);
                        FEN_CYCLES(3);
                        r[8] = fen::Ld32(r, r[0] + kTrOccupant);
                        if (r[8] == 0 || fen::Ld32(r, r[8] + kEntKind) != kKindActor) continue;
                        r[0] = r[6];
                        r[1] = r[8];
                        FEN_CALL(EntityCanSeeEntity);
                        FEN_CYCLES(3);
                        if (r[0] == 0) continue;
                        SetFrW(r, kFrNeighbourData, fen::Ld32(r, r[8] + kEntData));
                        if (passNo == 0 && fen::Ld8(r, FrW(r, kFrNeighbourData) + kDataSide) == 0) continue;
                        SetFrW(r, kFrFound, 1);
                        fen::St8(r, r[9] + kDataDirection, r[7]);
                        FACE(r[7], 2);
                        break;
                    }
                }
            }
        }
        FEN_CYCLES(6);
        SetLis(r, kLisTurnInPlace, 1);
        fen::St8(r, ModeState(r) + kMsMarkerDirection, fen::Ld8(r, r[9] + kDataDirection));
        fen::St8(r, ModeState(r) + kMsMarkerDrawn, 0xFF);
        FEN_CALL_NTH(HoldCountersSet, 3);
    }
    // Entry use and the overview.
    FEN_CYCLES(4);
    if (FrW(r, kFrFoe) != 0 || ((Held(r) & kKeyL) != 0 && (Pressed(r) & kKeyR) != 0)) SetFrW(r, kFrEntryUse, 1);
    if (FrW(r, kFrEntryUse) != 0) {
        r[0] = r[6];
        FEN_CALL(EntityStatusD8Is6);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[6];
            FEN_CALL(LogEntityFixedMessage);
            SetFrW(r, kFrEntryUse, 0);
        }
    }
    FEN_CYCLES(2);
    if (FrW(r, kFrEntryUse) != 0) {
        FEN_CALL_NTH(GameRecFindBit4, 2);
        FEN_CYCLES(2);
        r[11] = Sext16(r[0]);
        if (static_cast<s32>(r[11]) >= 0) {
            FEN_CALL_NTH(GlobalByte8Get, 3);
            FEN_CYCLES(1);
            if (r[0] != 0) {
                r[0] = r[6];
                FEN_CALL(EntityActionNoInst);
                FEN_CYCLES(1);
                if (r[0] == 0) goto decided;
            }
            SET_ACTION(kActionEntry, 2);
            FEN_CYCLES(4);
            fen::St8(r, r[9] + kDataRef0, r[11] + 1);
            fen::St16(r, r[9] + kDataAction + 6, 0);
            fen::St16(r, r[9] + kDataAction + 8, 0);
            goto decided;
        }
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, ModeState(r) + kMsDisplay1A23E) == 0 && (Pressed(r) & kKeySelect) != 0) {
        r[0] = 0;
        FEN_CALL(GridOverviewLoop);
        r[10] = 0;
    }
    // Movement direction.
    FEN_CYCLES(6);
    fen::St16(r, Fr(r, kFrTargetX), 0xFFFF);
    fen::St16(r, Fr(r, kFrTargetY), 0xFFFF);
    SetFrW(r, kFrRunRequest, 0);
    SetFrW(r, kFrWalkTarget, 0);
    if (static_cast<s32>(fen::LdS16(r, ModeState(r) + kMsHalf1D8)) >= 0) {
        FEN_CYCLES(4);
        if (fen::Ld16(r, ModeState(r) + kMsHalf1D8) == fen::Ld16(r, r[6] + kEntTileX) &&
            fen::Ld16(r, ModeState(r) + kMsHalf1DA) == fen::Ld16(r, r[6] + kEntTileY)) {
            r[7] = ~0u;
        } else {
            r[0] = r[6];
            r[1] = ModeState(r) + kMsHalf1D8;
            FEN_CALL_NTH(StepDirectionToward, 1);
            r[7] = r[0];
        }
    } else if (Lis(r, kLisTurnInPlace) == 0 && (r[10] != 0 || FrW(r, kFrMenuTouch) != 0 || FrW(r, kFrWalk) != 0)) {
        r[0] = r[6], r[1] = Fr(r, kFrTileMove);
        r[2] = r[10] != 0 ? kSelA : FrW(r, kFrMenuTouch) != 0 ? kSelC : kSelA;
        r[3] = 0;
        FEN_CALL_NTH(PointTargetDirection, 7);
        FEN_CYCLES(3);
        r[7] = r[0];
        if (static_cast<s32>(r[7]) >= 0) {
            if (OnLeader(r, kFrTileMove)) {
                r[7] = fen::Ld8(r, r[9] + kDataDirection);
            } else {
                r[0] = r[6];
                r[1] = Fr(r, kFrTileMove);
                FEN_CALL_NTH(TargetCellFreeCheck, 2);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = r[6];
                    r[1] = Fr(r, kFrTileMove);
                    FEN_CALL_NTH(StepDirectionToward, 2);
                    FEN_CYCLES(6);
                    r[7] = r[0];
                    SetFrW(r, kFrWalkTarget, 1);
                    fen::St16(r, Fr(r, kFrTargetX), fen::Ld16(r, Fr(r, kFrTileMove)));
                    fen::St16(r, Fr(r, kFrTargetY), fen::Ld16(r, Fr(r, kFrTileMove) + 2));
                    if (FrW(r, kFrWalk) != 0) SetFrW(r, kFrRunRequest, 1);
                }
            }
        }
    } else {
        FEN_CYCLES(8);
        u32 d = Held(r), s = fen::Ld8(r, ModeState(r) + kMsMarkersShown) != 0 ? Pressed(r) : Held(r);
        if (fen::Ld8(r, ModeState(r) + kMsByte78C) != 0 && Lis(r, kLisDiagonal) == 0) d = s = Pressed(r);
        r[7] = StraightDirection(s & kKeyDirections);
        if (r[7] == ~0u) r[7] = DiagonalDirection(d & kKeyDirections);
    }
    FEN_CYCLES(3);
    if (FrW(r, kFrOwnTile) == 0 && FrW(r, kFrDrag) != 0) {
        r[0] = r[6], r[1] = Fr(r, kFrTileDrag), r[2] = kSelDrag, r[3] = 0;
        FEN_CALL_NTH(PointTargetDirection, 8);
        FEN_CYCLES(3);
        r[7] = r[0];
        if (static_cast<s32>(r[7]) >= 0 && !OnLeader(r, kFrTileDrag)) {
            fen::St8(r, r[9] + kDataDirection, r[7]);
            SetFrW(r, kFrRunRequest, 1);
            if (fen::Ld8(r, ModeState(r) + kMsMarkersShown) != 0) {
                FEN_CALL_NTH(ClearHighlightLayer, 2);
                SetLis(r, kLisTurnInPlace, 0);
            }
        }
    }
    FEN_CYCLES(4);
    fen::St16(r, ModeState(r) + kMsHalf1DC, 0xFFFF);
    fen::St16(r, ModeState(r) + kMsHalf1DE, 0xFFFF);
    if (r[10] != 0 && Lis(r, kLisTurnInPlace) != 0) {
        r[0] = r[6], r[1] = Fr(r, kTileTurnMarker), r[2] = kSelA, r[3] = 0;
        FEN_CALL_NTH(PointTargetDirection, 9);
        FEN_CYCLES(2);
        r[7] = r[0];
        fen::St8(r, ModeState(r) + kMsMarkerDirection, r[7]);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[7]) < 0) {
        CLEAR_WALK_TARGET();
        goto wait_pass;
    }
    if (Lis(r, kLisDiagonal) != 0 && (r[7] & 1) == 0) goto wait_pass;
    FEN_CYCLES(4);
    SetFrW(r, kFrTurned, r[7] != fen::Ld8(r, r[9] + kDataDirection) ? 1 : 0);
    fen::St8(r, r[9] + kDataDirection, r[7] & 7);
    if (Lis(r, kLisTurnInPlace) != 0) {
        fen::St8(r, ModeState(r) + kMsMarkerDirection, r[7]);
        FACE(r[7], 3);
        CLEAR_WALK_TARGET();
        goto wait_pass;
    }
    // Step commit.
    FEN_CYCLES(4);
    r[8] = 0;
    SetFrW(r, kFrStatusText, 0);
    r[0] = 0;
    r[1] = Fr(r, kFrPadMask);
    FEN_CALL(MaskRecordStep);
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[6] + kEntTileX) + StepDx(r, fen::Ld8(r, r[9] + kDataDirection));
    r[1] = fen::LdS16(r, r[6] + kEntTileY) + StepDy(r, fen::Ld8(r, r[9] + kDataDirection));
    FEN_CALL_NTH(GetTilePtr, 3);
    FEN_CYCLES(3);
    SetFrW(r, kFrFrontOccupant, fen::Ld32(r, r[0] + kTrOccupant));
    {
        // The swap with the occupant of the front tile.
        r[11] = FrW(r, kFrFrontOccupant);
        if (r[11] == 0 || fen::Ld32(r, r[11] + kEntKind) != kKindActor) goto no_swap;
        FEN_CYCLES(4);
        r[3] = fen::Ld32(r, r[11] + kEntData);
        if (fen::Ld8(r, r[3] + kDataSide) != 0 && fen::Ld8(r, r[3] + kDataKeep) != 1 &&
            fen::Ld8(r, r[3] + kDataKeep) != 2) {
            r[0] = r[3];
            FEN_CALL(EntityHasStatus250);
            FEN_CYCLES(2);
            if (r[0] == 0 && fen::Ld8(r, fen::Ld32(r, r[11] + kEntData) + kDataByteBC) != 7) goto no_swap;
        }
        r[0] = r[9];
        FEN_CALL_NTH(FreeMovementStatusCheck, 1);
        FEN_CYCLES(1);
        if (r[0] != 1) goto no_swap;
        r[0] = fen::Ld32(r, r[11] + kEntData);
        FEN_CALL_NTH(FreeMovementStatusCheck, 2);
        FEN_CYCLES(6);
        if (r[0] != 1) goto no_swap;
        r[3] = fen::Ld32(r, r[11] + kEntData);
        if (fen::Ld8(r, r[9] + kDataStatusD0) == 2 || fen::Ld8(r, r[3] + kDataStatusD0) == 2) goto no_swap;
        if (!SwapMovable(fen::Ld8(r, r[3] + kDataStatusBD)) || !SwapMovable(fen::Ld8(r, r[9] + kDataStatusBD)))
            goto no_swap;
        r[0] = r[11];
        r[1] = 0;
        FEN_CALL(EffectTargetCheck);
        FEN_CYCLES(1);
        if (r[0] != 0) goto no_swap;
        r[0] = r[6];
        r[1] = fen::Ld8(r, r[9] + kDataDirection);
        FEN_CALL(NeighbourTileTestH);
        FEN_CYCLES(1);
        if (r[0] == 0) goto no_swap;
        r[0] = r[11];
        r[1] = r[6] + kEntTileX;
        FEN_CALL(NeighbourTileTestA);
        FEN_CYCLES(1);
        if (r[0] != 0) {
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, 0);
            r[0] = 0;
            r[1] = fen::Ld32(r, kSwapQuestionPool);
            r[2] = 1;
            r[3] = 0;
            FEN_CALL(ShowMessageBoxById);
            r[fen::SP] += 8;
            FEN_CYCLES(1);
            if (r[0] == 2) goto no_swap;
        }
        FEN_CYCLES(2);
        r[0] = r[9] + kDataAction;
        r[1] = kActionStep;
        FEN_CALL_NTH(InitActionRecord, 3);
        FEN_CYCLES(6);
        fen::St8(r, r[9] + kDataRef0, (Held(r) & kKeyB) ? 0 : 1);
        fen::St16(r, r[9] + kDataFlags, fen::Ld16(r, r[9] + kDataFlags) | kSwapPending);
        r[0] = fen::Ld32(r, r[11] + kEntData) + kDataAction;
        r[1] = kActionStep;
        FEN_CALL_NTH(InitActionRecord, 4);
        FEN_CYCLES(10);
        r[3] = fen::Ld32(r, r[11] + kEntData);
        fen::St8(r, r[3] + kDataRef0, 0);
        fen::St8(r, r[3] + kDataDirection, (fen::Ld8(r, r[9] + kDataDirection) & 7) ^ 4);
        fen::St16(r, r[3] + kDataFlags, fen::Ld16(r, r[3] + kDataFlags) | kSwapPending);
        fen::St16(r, r[3] + kDataFrontX, fen::Ld16(r, r[11] + kEntTileX));
        fen::St16(r, r[3] + kDataFrontY, fen::Ld16(r, r[11] + kEntTileY));
        fen::St8(r, ModeState(r) + kMsFloorFlag010, 1);
        goto decided;
    }
no_swap:
    FEN_CYCLES(6);
    switch (fen::Ld8(r, r[9] + kDataStatusC4)) {
    case 2: SetFrW(r, kFrStatusText, FrW(r, kFrTextK4)), r[8] |= 1; break;
    case 7: SetFrW(r, kFrStatusText, FrW(r, kFrTextK5)), r[8] |= 1; break;
    case 5: SetFrW(r, kFrStatusText, kMovementMessage), r[8] |= 1; break;
    case 3: SetFrW(r, kFrStatusText, FrW(r, kFrTextK2)), r[8] |= 1; break;
    case 4: SetFrW(r, kFrStatusText, FrW(r, kFrTextK1)), r[8] |= 1; break;
    default: break;
    }
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL(NeighbourTileTestF);
    FEN_CYCLES(2);
    if (r[0] == 0) r[8] |= 2;
    if (FrW(r, kFrTurned) != 0) FACE(r[7], 4);
    FEN_CYCLES(2);
    if (r[8] & 2) {
        if (r[8] & 1) {
            r[0] = kMaskWaitTag;
            FEN_CALL(ModeWaitMaskClear);
        }
        CLEAR_WALK_TARGET();
        goto wait_pass;
    }
    if (r[8] == 1) {
        if (FrW(r, kFrStatusText) != 0) {
            r[0] = r[6];
            r[1] = FrW(r, kFrStatusText);
            FEN_CALL_NTH(LogMessageIfSeen, 4);
        }
        SET_ACTION(kActionRest, 3);
        FEN_CYCLES(3);
        fen::St8(r, ModeState(r) + kMsTurnUsed, 1);
        CLEAR_WALK_TARGET();
        goto decided;
    }
    SET_ACTION(kActionStep, 4);
    FEN_CYCLES(3);
    if (FrW(r, kFrWalkTarget) != 0) {
        fen::St16(r, ModeState(r) + kMsHalf1D8, fen::Ld16(r, Fr(r, kFrTargetX)));
        fen::St16(r, ModeState(r) + kMsHalf1DA, fen::Ld16(r, Fr(r, kFrTargetY)));
        r[0] = kSoundTarget;
        FEN_CALL_NTH(SndPlayFromIdTable, 3);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    if ((Held(r) & kKeyB) != 0 || FrW(r, kFrRunRequest) != 0) {
        r[0] = PackedNumber(r);
        FEN_CALL_NTH(Num1000Ceil, 3);
    }
    FEN_CYCLES(3);
    if (r[0] != 0) {
        if (fen::Ld8(r, r[9] + kDataStatusD0) != 2) fen::St8(r, ModeState(r) + kMsByte78B, 1);
        fen::St8(r, r[9] + kDataRef0, 0);
    } else {
        fen::St8(r, r[9] + kDataRef0, 1);
    }
    goto decided;

wait_pass:
    FEN_CYCLES(2);
    r[0] = kDefaultWaitTag;
    FEN_CALL_NTH(ModeWaitFrame, 1);
    goto pass;

menu_request:
    FEN_CYCLES(5);
    fen::St8(r, Fr(r, kFrMenuOpen), 1);
    fen::St8(r, Fr(r, kFrMenuArgA), 0);
    fen::St8(r, Fr(r, kFrMenuArgB), 0);
    fen::St8(r, Fr(r, kFrMenuCheckTile), 0);
    fen::St8(r, Fr(r, kFrMenuSpare), 0);
    goto decided;

rest:
    SET_ACTION(kActionRest, 5);
    FEN_CYCLES(2);
    fen::St8(r, ModeState(r) + kMsTurnUsed, 1);

decided: // D
    FEN_CYCLES(3);
    if (fen::Ld8(r, ModeState(r) + kMsMarkersShown) != 0) FEN_CALL_NTH(ClearHighlightLayer, 3);
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[9] + kDataAction);
    if (r[0] == kActionTalkB || r[0] == kActionTalkA) {
        r[0] = r[6];
        FEN_CALL(TalkToFrontEntity);
        FEN_CALL_NTH(CheckLeaderStateChange, 1);
        FEN_CYCLES(1);
        if (r[0] != 0) goto done;
        SET_ACTION(0, 6);
        goto outer;
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, Fr(r, kFrMenuOpen)) == 0) {
        fen::St8(r, ModeState(r) + kMsByte78C, 0);
        if (fen::Ld16(r, r[9] + kDataAction) != 0) {
            r[0] = r[6];
            r[1] = 0;
            FEN_CALL(ActionIsQuiet);
            FEN_CYCLES(1);
            if (r[0] == 0) {
                r[0] = kDefaultWaitTag;
                FEN_CALL_NTH(ModeWaitFrame, 2);
            }
            goto done;
        }
        r[0] = kDefaultWaitTag;
        FEN_CALL_NTH(ModeWaitFrame, 3);
        goto outer;
    }
    r[0] = kDefaultWaitTag;
    FEN_CALL_NTH(ModeWaitFrame, 4);
    FEN_CALL(GameRecsClearBit2);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL_NTH(GridDrawFlagsSet, 2);
    FEN_CYCLES(1);
    r[0] = kMenuScreenMode;
    r[1] = 0;
    FEN_CALL(SetScreenMode);
    FEN_CYCLES(2);
    r[8] = 0;
    if (fen::Ld8(r, Fr(r, kFrMenuCheckTile)) != 0) {
        FEN_CALL_NTH(GetPartyLeader, 8);
        FEN_CYCLES(1);
        r[1] = 1;
        FEN_CALL_NTH(EntityStatus104Notice, 3);
        FEN_CYCLES(1);
        r[8] = r[0] == 0 ? 1 : 0;
    }
    r[0] = kSoundMenu;
    FEN_CALL_NTH(SndPlayFromIdTable, 4);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, Fr(r, kFrMenuArgA)) == 0 ? 1 : 0;
    r[1] = fen::Ld8(r, Fr(r, kFrMenuArgB));
    r[2] = r[8];
    FEN_CALL(GridMenuDriver);
    FEN_CALL_NTH(TouchReset, 5);
    FEN_CALL_NTH(HoldCountersSet, 4);
    FEN_CYCLES(4);
    SetLis(r, kLisTurnInPlace, 0);
    fen::St8(r, ModeState(r) + kMsMarkersShown, 0);
    FEN_CALL_NTH(ClearHighlightLayer, 4);
    FEN_CALL_NTH(CheckLeaderStateChange, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) goto done;
    r[0] = fen::Ld16(r, r[9] + kDataAction);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        if (r[0] == kActionEndA) {
            fen::St8(r, ModeState(r) + kMsTurnsBlocked, 1);
            fen::St8(r, ModeState(r) + kMsRunInterrupt, 1);
        } else if (r[0] == kActionEndB) {
            fen::St8(r, ModeState(r) + kMsTurnsBlocked, 1);
            fen::St8(r, ModeState(r) + kMsRunInterrupt, 0);
        }
        goto done;
    }
    r[0] = kDefaultWaitTag;
    FEN_CALL_NTH(ModeWaitFrame, 5);
    FEN_CYCLES(2);
    if (fen::Ld8(r, ModeState(r) + kMsTurnsBlocked) != 0) goto done;
    goto outer;

done:
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

#undef SET_ACTION
#undef FACE
#undef CLEAR_WALK_TARGET
