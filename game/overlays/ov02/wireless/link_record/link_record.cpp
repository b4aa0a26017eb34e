// The wireless link record and its state hub: every state change goes through
// Ov2WlSetState (traced), every failure code through Ov2WlSetResult, which
// keeps the first one once the link has failed; the driver is opened, reset,
// stopped by the link's mode and closed through overlay 0's commands.
#include "game/overlays/ov02/wireless/link_record/link_trace.h"

using namespace ov02;

namespace {
// Ov2WlSetState's words: the state-name table and the two texts.
constexpr u32 kStateNamesPool = 0x0234AC40, kStateOldTextPool = 0x0234AC44, kStateNewTextPool = 0x0234AC48;
// The completion and event handlers the wrappers hand to the driver.
constexpr u32 kOpenDonePool = 0x0234B910, kEventRoutinePool = 0x0234B960, kResetDonePool = 0x0234B3C8,
              kCloseDonePool = 0x0234BD30;
// Ov2WlLinkStop's texts: nothing to stop, and the state it stops from.
constexpr u32 kStopIdleTextPool = 0x0234BCDC, kStopStateTextPool = 0x0234BCE0;
// The driver's event code that ends everything.
constexpr u32 kDriverFatalEvent = 8;

} // namespace

// Traces the old state's name, stores the new state, traces its name.
FEN_FUNC(Ov2WlSetState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = WlLink(r);
    WL_TRACE(1, kStateOldTextPool,
             fen::Ld32(r, fen::Ld32(r, kStateNamesPool) + fen::Lsl(fen::Ld32(r, r[5] + kWlState), 2)), 0);
    FEN_CYCLES(3);
    fen::St32(r, WlLink(r) + kWlState, r[4]);
    WL_TRACE(2, kStateNewTextPool,
             fen::Ld32(r, fen::Ld32(r, kStateNamesPool) + fen::Lsl(fen::Ld32(r, WlLink(r) + kWlState), 2)), 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Records a failure code unless the link has failed already (states 9 and 10).
FEN_FUNC(Ov2WlSetResult) {
    FEN_CYCLES(6);
    r[1] = WlLink(r);
    r[2] = fen::Ld32(r, r[1] + kWlState) - kWlFailed;
    if (r[2] > 1) fen::St32(r, r[1] + kWlResult, r[0]);
    FEN_RETURN_LR();
}

// Stores the user word handed on to the host start.
FEN_FUNC(Ov2WlSetWord8) {
    FEN_CYCLES(4);
    fen::St32(r, WlLink(r) + kWlUserWord, r[0]);
    FEN_RETURN_LR();
}

// The connected peers, bit 0 this console.
FEN_FUNC(Ov2WlPeerMaskGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, WlLink(r) + kWlPeerMask);
    FEN_RETURN_LR();
}

// The link state.
FEN_FUNC(Ov2WlWordGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, WlLink(r) + kWlState);
    FEN_RETURN_LR();
}

// Installs the routine that accepts or refuses joining peers.
FEN_FUNC(Ov2WlSetPeerFilter) {
    FEN_CYCLES(4);
    fen::St32(r, WlLink(r) + kWlPeerFilter, r[0]);
    FEN_RETURN_LR();
}

// Reset completion: back to ready, or the code recorded and failed.
FEN_FUNC(Ov2WlResetDone) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld16(r, r[0] + kWlEvResult);
    if (r[1] != 0) {
        WL_SET_RESULT(1, r[1]);
        WL_SET_STATE(1, kWlFailed);
    } else {
        WL_SET_STATE(2, kWlReady);
    }
    FEN_POP_RETURN(kR3);
}

// Resets the link through driver command 1; a refusal is only recorded.
FEN_FUNC(Ov2WlResetCmd) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    WL_SET_STATE(1, kWlBusy);
    r[0] = fen::Ld32(r, kResetDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend1);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[4] == kWlAccepted) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    WL_SET_RESULT(1, r[4]);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Close completion: closed, or failed without a code.
FEN_FUNC(Ov2WlCloseDone) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld16(r, r[0] + kWlEvResult) != 0) {
        WL_SET_STATE(1, kWlFailedOpen);
    } else {
        WL_SET_STATE(2, kWlClosed);
    }
    FEN_POP_RETURN(kR3);
}

// A command's completion that makes the link ready again; a failure is
// recorded and leaves the state as it is.
FEN_FUNC(Ov2WlReadyDoneA) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld16(r, r[0] + kWlEvResult);
    if (r[1] != 0) {
        WL_SET_RESULT(1, r[1]);
    } else {
        WL_SET_STATE(1, kWlReady);
    }
    FEN_POP_RETURN(kR3);
}
FEN_ALSO_AT(Ov2WlReadyDoneA, 0x0234B378, 2, 0);

// Clears the link's counters and host words and opens the driver; 1 when the
// open was accepted.
FEN_FUNC(Ov2WlLinkInit) {
    FEN_CYCLES(16);
    fen::Push(r, kR3 | kLr);
    r[1] = WlLink(r);
    r[0] = 0;
    fen::St32(r, r[1] + kWlAreaSizeA, 0);
    fen::St32(r, WlLink(r) + kWlAreaSizeB, 0);
    fen::St32(r, WlLink(r) + kWlWord48, 0);
    fen::St16(r, WlLink(r) + kWlHalf50, 0);
    fen::St16(r, WlLink(r) + kWlPeerMask, 1);
    fen::St32(r, WlLink(r) + kWlResult, 0);
    fen::St32(r, WlLink(r) + 0, 0);
    fen::St16(r, WlLink(r) + 4, 0);
    fen::St32(r, WlLink(r) + kWlPeerFilter, 0);
    FEN_CALL(Ov2WlDriverOpen);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// The driver's event routine: event code 8 means the driver is lost, and
// the system stops.
FEN_FUNC(Ov2WlDriverEvent) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld16(r, r[0] + kWlEvResult) == kDriverFatalEvent) {
        WL_SET_STATE(1, kWlFailed);
        FEN_CALL(SysHaltForever);
    }
    FEN_POP_RETURN(kR3);
}

// Opens the driver over the link's work area; a refusal fails the link (10).
FEN_FUNC(Ov2WlDriverOpen) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    WL_SET_STATE(1, kWlBusy);
    FEN_CYCLES(4);
    r[0] = WlLink(r) + kWlDriverWork;
    r[1] = fen::Ld32(r, kOpenDonePool);
    r[2] = 2;
    FEN_CALL_OVERLAY(DrvForwardD);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[4] == kWlAccepted) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    WL_SET_RESULT(1, r[4]);
    WL_SET_STATE(2, kWlFailedOpen);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Open completion: registers the event routine and makes the link ready;
// either failing fails the link (10) with its code.
FEN_FUNC(Ov2WlDriverOpenDone) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld16(r, r[0] + kWlEvResult);
    if (r[4] == 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kEventRoutinePool);
        FEN_CALL_OVERLAY(DrvSetIndicationCallback);
        r[4] = r[0];
        if (r[4] == 0) {
            WL_SET_STATE(2, kWlReady);
            FEN_POP_RETURN(kR4);
        }
    }
    WL_SET_RESULT(1, r[4]);
    WL_SET_STATE(1, kWlFailedOpen);
    FEN_POP_RETURN(kR4);
}

// Resets the link; a refused reset fails it (10).
FEN_FUNC(Ov2WlReset) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2WlResetCmd);
    if (r[0] == 0) WL_SET_STATE(1, kWlFailedOpen);
    FEN_POP_RETURN(kR3);
}

// Stops the link by its mode's command from the active states; from any other
// state but ready straight through a reset.
FEN_FUNC(Ov2WlLinkStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, WlLink(r) + kWlState);
    if (r[4] == kWlReady) {
        WL_TRACE(1, kStopIdleTextPool, 0, 0);
        FEN_POP_RETURN(kR4);
    }
    WL_TRACE(2, kStopStateTextPool, r[4], 0);
    FEN_CYCLES(3);
    if (r[4] - kWlActive <= kWlSequenceA - kWlActive) {
        WL_SET_STATE(1, kWlBusy);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, WlLink(r) + kWlMode);
        switch (r[0]) {
        case 0:
        case 4: FEN_CALL(Ov2WlCmd16A); break;
        case 1:
        case 5: FEN_CALL(Ov2WlCmd16B); break;
        case 2: FEN_CALL(Ov2WlForwardF); break;
        case 3: FEN_CALL(Ov2WlForwardFIf6); break;
        default: FEN_POP_RETURN(kR4); // no stop command for the mode
        }
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_POP_RETURN(kR4);
        FEN_CALL_NTH(Ov2WlReset, 1);
        FEN_POP_RETURN(kR4);
    }
    WL_SET_STATE(2, kWlBusy);
    FEN_CALL_NTH(Ov2WlReset, 2);
    FEN_POP_RETURN(kR4);
}

// Closes the link from ready (any other state stops the system); a refused
// close fails it (9) without a code.
FEN_FUNC(Ov2WlDrvCmd2) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld32(r, WlLink(r) + kWlState) != kWlReady) FEN_CALL(SysHaltForever);
    WL_SET_STATE(1, kWlBusy);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kCloseDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend2);
    FEN_CYCLES(2);
    if (r[0] == kWlAccepted) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    WL_SET_STATE(2, kWlFailed);
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}

// Closes the link when it is ready and moves the link step back to 1.
FEN_FUNC(Ov2WlDrvCmd2Guard) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2WlWordGet);
    FEN_CYCLES(2);
    if (r[0] != kWlReady) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(Ov2WlDrvCmd2);
    FEN_CYCLES(4);
    fen::St8(r, WlExchange(r) + kSessionState, 1);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}
