// The sub-screen state machine: six states of up to four routines (enter,
// second, frame, leave) from a table of the ROM, switched on request once a
// frame with optional leave and enter animations on animation slot 1, holds
// before and after entering, and the party panels' refresh through it.
#include "game/overlays/ov29/screens/sub_screen/sub_screen.h"

using namespace ov29sub;

namespace {
constexpr u32 kBgPool = 0x022E8BA0, kStepPool = 0x022E8C48, kLeavePool = 0x022E8CA4, kSecondPool = 0x022E8704,
              kRequestPool = 0x022E8CE4, kRefreshPool = 0x022E8240, kHookPool = 0x022E826C, kSteadyPool = 0x022E87D8,
              kHoldEnterPool = 0x022E880C, kPhase1Pool = 0x022E8830, kHoldAfterPool = 0x022E8844,
              kPhase3Pool = 0x022E8868;
constexpr u32 kMapPool = 0x022E8BF8, kMapField = 0x30;
// The state table's rows: leave, enter, [second,] frame.
constexpr u32 kRows[6] = {0x022E8BA4, 0x022E8BB0, 0x022E8BC0, 0x022E8BCC, 0x022E8BDC, 0x022E8BE8};
constexpr u32 kStates = 6, kAnimSlot = 1, kAnimArg = 0x4000, kEnterAnim = 1, kLeaveAnim = 2;
constexpr u32 kSettled = 5;
} // namespace

// One step of the machine by its phase (see the routine set's lifecycle):
// 1 waits for the enter hold, 2 enters the requested state, 3 waits for the
// after hold, 4 for the enter animation, 5 is settled, 6 leaves.
FEN_FUNC(ModeFrameBgUpdate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = Via(r, kBgPool);
    if (r[4] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::Ld32(r, r[4] + kSsPhase);
    bool enterAnimation = false; // phase 2's step 8, shared with phase 3
    switch (r[0]) {
    case 0: break;
    case 1:
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kSsHoldEnter) == 0) fen::St32(r, r[4] + kSsPhase, 2);
        break;
    case 2: {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kSsAnim) != 0) {
            r[0] = kAnimSlot;
            FEN_CALL_NTH(ScreenFadeBusy, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
            fen::St32(r, r[4] + kSsPhase, kSettled);
        }
        FEN_CALL_NTH(SubScreenLeave, 1);
        FEN_CYCLES(4);
        r[5] = fen::LdS16(r, r[4] + kSsRequested);
        if (r[5] < kStates) {
            FEN_CYCLES(10);
            const u32 row = kRows[r[5]];
            const bool four = (r[5] & 1) != 0;
            fen::OutArg(r, 0, fen::Ld32(r, row));
            r[1] = fen::Ld32(r, row + 4);
            r[2] = four ? fen::Ld32(r, row + 8) : 0;
            r[3] = fen::Ld32(r, row + (four ? 12 : 8));
            r[0] = r[4] + kSsRoutines;
            FEN_CALL(SetSubScreenRoutines);
        }
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kSsState, r[5]);
        if (fen::Ld32(r, r[4] + kSsRoutines + kRsEnter) != 0) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, Via(r, kMapPool) + kMapField);
            r[1] = r[5];
            FEN_CALL(BgMapFill);
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, Via(r, kMapPool) + kMapField);
            FEN_CALL(BgMapMarkDirty);
            FEN_CYCLES(3);
            r[12] = fen::Ld32(r, r[4] + kSsRoutines + kRsEnter);
            r[0] = r[12];
            FEN_CALL_ADDRESS_NTH(r[12], 1);
        }
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSsPending, 0);
        if (fen::Ld8(r, r[4] + kSsHoldAfter) != 0) {
            fen::St32(r, r[4] + kSsPhase, 3);
            break;
        }
        enterAnimation = true;
        break;
    }
    case 3:
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kSsHoldAfter) != 0) break;
        enterAnimation = true;
        break;
    case 4:
        FEN_CALL_NTH(SubScreenSecondStep, 1);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kSsAnim) == 0) break;
        r[0] = kAnimSlot;
        FEN_CALL_NTH(ScreenFadeBusy, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        fen::St32(r, r[4] + kSsPhase, kSettled);
        break;
    case 5:
        FEN_CALL_NTH(SubScreenSecondStep, 2);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + kSsPending) == 0) break;
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kSsAnim, fen::Ld8(r, r[4] + kSsNextAnim));
        if (fen::Ld8(r, r[4] + kSsAnim) != 0) {
            r[0] = kLeaveAnim;
            r[1] = kAnimArg;
            r[2] = kAnimSlot;
            FEN_CALL_NTH(SetSlotAnimMode, 2);
        }
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kSsPhase, 6);
        break;
    case 6:
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kSsAnim) != 0) {
            r[0] = kAnimSlot;
            FEN_CALL_NTH(ScreenFadeBusy, 3);
            FEN_CYCLES(2);
            if (r[0] != 0) break;
        }
        FEN_CALL_NTH(SubScreenLeave, 2);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kSsPhase, fen::Ld8(r, r[4] + kSsHoldEnter) != 0 ? 1 : 2);
        break;
    default: break;
    }
    if (enterAnimation) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSsPhase, kSettled);
        if (fen::Ld8(r, r[4] + kSsAnim) != 0) {
            r[0] = kEnterAnim;
            r[1] = kAnimArg;
            r[2] = kAnimSlot;
            FEN_CALL_NTH(SetSlotAnimMode, 1);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kSsPhase, 4);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// The current state's frame routine with its routine set, unless suspended.
FEN_FUNC(ModeFrameCallbackStep) {
    FEN_CYCLES(5);
    r[0] = Via(r, kStepPool);
    if (r[0] == 0 || fen::Ld8(r, r[0] + kSsSuspended) != 0 || fen::Ld32(r, r[0] + kSsRoutines + kRsFrame) == 0)
        FEN_RETURN_LR();
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[12] = fen::Ld32(r, r[0] + kSsRoutines + kRsFrame);
    r[0] += kSsRoutines;
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(0);
}

// The leave routine, the frame routine stopped first; a finished leave
// clears the set. 1 with no leave routine.
FEN_FUNC(SubScreenLeave) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = Via(r, kLeavePool);
    r[12] = fen::Ld32(r, r[4] + kSsRoutines + kRsLeave);
    if (r[12] == 0) {
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSsRoutines + kRsFrame, 0);
    r[0] = r[12];
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, fen::Sp(r, 4), r[0]);
        fen::OutArg(r, 0, 0);
        r[0] = r[4] + kSsRoutines;
        r[1] = r[2] = r[3] = 0;
        FEN_CALL(SetSubScreenRoutines);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, fen::Sp(r, 4));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The routine set at r0: enter, second, frame, leave (the stack word), first frame.
FEN_FUNC(SetSubScreenRoutines) {
    FEN_CYCLES(8);
    fen::St32(r, r[0] + kRsEnter, r[1]);
    fen::St32(r, r[0] + kRsSecond, r[2]);
    fen::St32(r, r[0] + kRsFrame, r[3]);
    fen::St32(r, r[0] + kRsLeave, fen::InArg(r, f, 0));
    fen::St8(r, r[0] + kRsFirstFrame, 1);
    FEN_RETURN_LR();
}

// The second routine, when the state has one.
FEN_FUNC(SubScreenSecondStep) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, Via(r, kSecondPool) + kSsRoutines + kRsSecond);
    if (r[12] == 0) FEN_RETURN_LR();
    fen::Push(r, kLr);
    r[0] = r[12];
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(0);
}

// A change to state r0, unless it is the current one or a change is pending.
FEN_FUNC(RequestSubScreenState) {
    FEN_CYCLES(6);
    r[1] = Via(r, kRequestPool);
    if (fen::LdS16(r, r[1] + kSsState) == fen::Sext16(r[0]) || fen::Ld32(r, r[1] + kSsPending) == 1) FEN_RETURN_LR();
    FEN_CYCLES(5);
    fen::St32(r, r[1] + kSsPending, 1);
    fen::St16(r, r[1] + kSsRequested, r[0]);
    fen::St8(r, r[1] + kSsByte40, 0);
    FEN_RETURN_LR();
}

namespace {
constexpr u32 kPanelsState = 1, kHookState = 4;
} // namespace

// The party panels again: through overlay 10 outside panel mode 1; in it,
// with the panels' state requested first where the mode shows them.
FEN_FUNC(PartyPanelsRefresh) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GlobalByte2Is1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(ModeResetViaOv10);
        FEN_POP_RETURN(0);
    }
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(4);
    if (r[0] == 1 && fen::LdS16(r, Via(r, kRefreshPool) + kSsState) != kPanelsState) {
        r[0] = kPanelsState;
        FEN_CALL(RequestSubScreenState);
    }
    FEN_CALL(FillPartyPanels);
    FEN_POP_RETURN(0);
}

// The far routine, in panel mode 4 while state 4 shows.
FEN_FUNC(SubScreenState4Hook) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(4);
    if (r[0] == kHookState && fen::LdS16(r, Via(r, kHookPool) + kSsState) == kHookState) FEN_CALL(FarRoutineVeneer);
    FEN_POP_RETURN(0);
}

// On to the routine of its literal, r0-r3 as they are.
FEN_FUNC(FarRoutineVeneer) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, 0x022E9010);
    FEN_JUMP(r[12]);
}

// On to the routine of its literal with r0 = 5.
FEN_FUNC(SubScreenRoutineWith5) {
    FEN_CYCLES(3);
    r[0] = 5;
    r[12] = fen::Ld32(r, 0x022E8774);
    FEN_JUMP(r[12]);
}

// 1 when settled (phase 5) in state r0.
FEN_FUNC(SubScreenStateSteady) {
    FEN_CYCLES(6);
    r[1] = Via(r, kSteadyPool);
    r[0] = fen::LdS16(r, r[1] + kSsState) == r[0] && fen::Ld32(r, r[1] + kSsPhase) == kSettled ? 1 : 0;
    FEN_RETURN_LR();
}

// Settled in the state the current panel mode maps to.
FEN_FUNC(SubScreenModeSteady) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, 0x022E87F8) + 2 * r[0]);
    FEN_CALL(SubScreenStateSteady);
    FEN_POP_RETURN(0);
}

FEN_FUNC(SetSubScreenHoldEnter) {
    FEN_CYCLES(3);
    fen::St8(r, Via(r, kHoldEnterPool) + kSsHoldEnter, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(SubScreenPhaseIs1) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, Via(r, kPhase1Pool) + kSsPhase) == 1 ? 1 : 0;
    FEN_RETURN_LR();
}
FEN_FUNC(SetSubScreenHoldAfter) {
    FEN_CYCLES(3);
    fen::St8(r, Via(r, kHoldAfterPool) + kSsHoldAfter, r[0]);
    FEN_RETURN_LR();
}
FEN_FUNC(SubScreenPhaseIs3) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, Via(r, kPhase3Pool) + kSsPhase) == 3 ? 1 : 0;
    FEN_RETURN_LR();
}
