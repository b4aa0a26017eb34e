// The link's target-state requests, the driver steps that each issue one
// driver command with its completion routine, and the sends. A request
// records where the link should go and issues the first step; the
// completion routines climb the rest of the way.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
// state = busy, target = `target`.
inline void MarkBusy(u32* r, u32 state, u32 target) {
    fen::St32(r, state + kLsState, kLinkBusy);
    fen::St32(r, state + kLsTarget, target);
}
} // namespace

// Asks the link to go as far down as stopped. A request in any other cell of
// the switch leaves r0 as it was.
FEN_FUNC(Ov1LinkRequestStop) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kReqStopStatePool);
    r[1] = fen::Ld32(r, r[4] + kLsState);
    switch (r[1]) {
    case kLinkIdle:
        MarkBusy(r, r[4], kLinkStopped);
        FEN_CALL(Ov1StepStop);
        break;
    case kLinkBusy: fen::St32(r, r[4] + kLsTarget, kLinkStopped); break;
    case kLinkHost:
    case kLinkChild:
        MarkBusy(r, r[4], kLinkStopped);
        FEN_CALL(Ov1DrvCmdIssue);
        break;
    default: break;
    }
    FEN_POP_RETURN(kR4);
}

// Asks the link to come to idle, up from stopped or down from host or child.
FEN_FUNC(Ov1LinkRequestIdle) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kReqIdleStatePool);
    r[1] = fen::Ld32(r, r[4] + kLsState);
    switch (r[1]) {
    case kLinkStopped:
        MarkBusy(r, r[4], kLinkIdle);
        FEN_CALL(Ov1StepStart);
        break;
    case kLinkBusy: fen::St32(r, r[4] + kLsTarget, kLinkIdle); break;
    case kLinkHost:
    case kLinkChild:
        MarkBusy(r, r[4], kLinkIdle);
        FEN_CALL(Ov1DrvCmdIssue);
        break;
    default: break;
    }
    FEN_POP_RETURN(kR4);
}

// Asks the link to become a host announcing r1 bytes at r0; the time stamp
// taken here goes into the host parameters.
FEN_FUNC(Ov1LinkRequestHost) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = fen::Ld32(r, kReqHostRequestPool);
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[6] + kReqHostRecord, 0);
    FEN_CALL_OVERLAY(DrvClockSeededSerial);
    r[1] = fen::Ld32(r, kReqHostStatePool);
    fen::St16(r, r[1] + kLsStamp, r[0]);
    fen::St32(r, r[6] + kReqAnnounce, r[4]);
    fen::St16(r, r[6] + kReqAnnounceLength, r[5]);
    r[4] = r[1];
    r[1] = fen::Ld32(r, r[4] + kLsState);
    switch (r[1]) {
    case kLinkStopped:
        MarkBusy(r, r[4], kLinkHost);
        FEN_CALL(Ov1StepStart);
        break;
    case kLinkIdle:
        MarkBusy(r, r[4], kLinkHost);
        FEN_CALL(Ov1StepUp);
        break;
    case kLinkBusy: fen::St32(r, r[4] + kLsTarget, kLinkHost); break;
    case kLinkChild:
        MarkBusy(r, r[4], kLinkHost);
        FEN_CALL(Ov1DrvCmdIssue);
        break;
    default: break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Asks the link to become a child; r0 = the join filter (0 = none).
FEN_FUNC(Ov1LinkRequestChild) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kLr);
    r[1] = fen::Ld32(r, kReqChildRequestPool);
    fen::St32(r, r[1] + kReqJoinFilter, r[0]);
    fen::St32(r, r[1] + kReqHostRecord, 0);
    r[4] = fen::Ld32(r, kReqChildStatePool);
    r[1] = fen::Ld32(r, r[4] + kLsState);
    switch (r[1]) {
    case kLinkStopped:
        MarkBusy(r, r[4], kLinkChild);
        FEN_CALL(Ov1StepStart);
        break;
    case kLinkIdle:
        MarkBusy(r, r[4], kLinkChild);
        FEN_CALL(Ov1StepUp);
        break;
    case kLinkBusy: fen::St32(r, r[4] + kLsTarget, kLinkChild); break;
    case kLinkHost:
        MarkBusy(r, r[4], kLinkChild);
        FEN_CALL(Ov1DrvCmdIssue);
        break;
    default: break;
    }
    FEN_POP_RETURN(kR4);
}

// Forces the link down from any state, the error state included.
FEN_FUNC(Ov1LinkAbort) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kAbortStatePool);
    MarkBusy(r, r[1], kLinkStopped);
    FEN_CALL(Ov1DrvCmdIssue);
    FEN_CALL(Ov1LinkRequestStop);
    FEN_POP_RETURN(kR3);
}

namespace {
// A step's answer: 1 when the driver answered `Accepted`; a step with an
// error word marks the link failed on a refusal.
template <u32 ErrorStatePool, u32 Accepted>
inline void StepResult(u32* r) {
    if (r[0] == Accepted) {
        r[0] = 1;
        return;
    }
    if constexpr (ErrorStatePool != 0) {
        r[1] = fen::Ld32(r, ErrorStatePool);
        fen::St32(r, r[1] + kLsState, kLinkError);
    }
    r[0] = 0;
}
} // namespace

// Stopped -> idle level.
FEN_FUNC(Ov1StepStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kStepStartDonePool);
    FEN_CALL_OVERLAY(DrvForwardB);
    StepResult<kStepStartStatePool, 2>(r);
    FEN_POP_RETURN(kR3);
}

// Idle -> stopped level (command 4).
FEN_FUNC(Ov1StepStop) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kStepStopDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend4);
    StepResult<kStepStopStatePool, 2>(r);
    FEN_POP_RETURN(kR3);
}

// Active -> idle level (command 6).
FEN_FUNC(Ov1StepDown) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kStepDownDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend6);
    StepResult<kStepDownStatePool, 2>(r);
    FEN_POP_RETURN(kR3);
}

// Installs the indication routine; the driver answers 0 when it took it.
FEN_FUNC(Ov1StepIndication) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kStepIndicationPool);
    FEN_CALL_OVERLAY(DrvSetIndicationCallback);
    StepResult<kStepIndicationStatePool, 0>(r);
    FEN_POP_RETURN(kR3);
}

// The scan end (command 11); its caller decides on a refusal.
FEN_FUNC(Ov1StepScanEnd) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kStepScanEndDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend11);
    StepResult<0, 2>(r);
    FEN_POP_RETURN(kR3);
}

// Idle -> active level (command 5); the next host start measures the channels.
FEN_FUNC(Ov1StepUp) {
    FEN_CYCLES(9);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kStepUpStatePool);
    fen::St32(r, r[1] + kLsMeasure, 1);
    r[0] = fen::Ld32(r, kStepUpDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend5);
    StepResult<kStepUpStatePool, 2>(r);
    FEN_POP_RETURN(kR3);
}

// The host parameters (command 7) from the host parameter block.
FEN_FUNC(Ov1StepHostParams) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kStepConnectStatePool);
    r[1] = fen::Ld32(r, r[1] + kLsHostParams);
    r[0] = fen::Ld32(r, kStepHostParamsDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend7);
    StepResult<0, 2>(r);
    FEN_POP_RETURN(kR3);
}

// A scan (command 10) on the scan parameter block's channel.
FEN_FUNC(Ov1StepScan) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kStepConnectStatePool);
    r[1] = fen::Ld32(r, r[1] + kLsScanParams);
    r[0] = fen::Ld32(r, kStepScanDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend10);
    StepResult<0, 2>(r);
    FEN_POP_RETURN(kR3);
}

// Joins the explicit host record when one was given, else the scan's find
// (command 12).
FEN_FUNC(Ov1StepConnect) {
    FEN_CYCLES(11);
    fen::Push(r, kR3 | kLr);
    r[12] = fen::Ld32(r, kStepConnectRequestPool);
    r[1] = fen::Ld32(r, r[12] + kReqHostRecord);
    if (r[1] == 0) {
        r[1] = fen::Ld32(r, kStepConnectStatePool);
        r[1] = fen::Ld32(r, r[1] + kLsScanResult);
    }
    r[fen::SP] -= 8;
    r[0] = fen::Ld32(r, kStepConnectDonePool);
    r[2] = 0;
    r[3] = 1;
    fen::OutArg(r, 0, 0);
    FEN_CALL_OVERLAY(DrvCmdSend12);
    r[fen::SP] += 8;
    StepResult<0, 2>(r);
    FEN_POP_RETURN(kR3);
}

// Command 33 with the caller's r0.
FEN_FUNC(Ov1StepCmd33) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kCmd33DonePool);
    FEN_CALL_OVERLAY(DrvCmdSend33);
    StepResult<0, 2>(r);
    FEN_POP_RETURN(kR3);
}

// Starts the exchange with the peers over the link's buffers; without data
// sharing the data arrives on port 13 first.
FEN_FUNC(Ov1StepExchange) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kStepExchangeStatePool);
    if (fen::Ld32(r, r[4] + kLsSharing) == 0) {
        FEN_CYCLES(5);
        r[0] = kLinkPort;
        r[1] = fen::Ld32(r, kStepExchangeRecvPool);
        r[2] = 0;
        FEN_CALL_OVERLAY(DrvSetPortCallback);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(12);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::Ld32(r, r[4] + kLsSendSize) & 0xFFFF);
    fen::OutArg(r, 1, 1);
    r[0] = fen::Ld32(r, kStepExchangeDonePool);
    r[1] = fen::Ld32(r, r[4] + kLsRecvBuf);
    r[2] = fen::Ld32(r, r[4] + kLsRecvSize) & 0xFFFF;
    r[3] = fen::Ld32(r, r[4] + kLsSendBuf);
    FEN_CALL_OVERLAY(DrvCmdSend14Basic);
    r[fen::SP] += 8;
    r[0] = r[0] == 2 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Sends as host: at most the host parameters' send size, and only when no
// send is outstanding. A refused check leaves r0 as passed.
FEN_FUNC(Ov1SendAsHost) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, kSendHostStatePool);
    r[3] = fen::Ld32(r, r[2] + kLsHostParams);
    if (r[1] > fen::Ld16(r, r[3] + kHpSendSize)) FEN_RETURN_LR();
    if (fen::Ld32(r, r[2] + kLsSendReady) == 0) FEN_RETURN_LR();
    fen::St32(r, r[2] + kLsSendReady, 0);
    FEN_TAIL(Ov1SendData);
}

// Sends as child: at most the configuration's child send size.
FEN_FUNC(Ov1SendAsChild) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, kSendChildStatePool);
    r[3] = fen::Ld32(r, r[2] + kLsConfig);
    if (r[1] > fen::Ld16(r, r[3] + kCfgChildSendSize)) FEN_RETURN_LR();
    if (fen::Ld32(r, r[2] + kLsSendReady) == 0) FEN_RETURN_LR();
    fen::St32(r, r[2] + kLsSendReady, 0);
    FEN_TAIL(Ov1SendData);
}

// Hands r1 bytes at r0 to the driver on port 13; a refusal makes the link
// ready to send again.
FEN_FUNC(Ov1SendData) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, fen::Ld32(r, kSendDataDonePool));
    fen::OutArg(r, 1, kLinkPort);
    fen::OutArg(r, 2, 2);
    r[3] = r[1];
    r[2] = r[0];
    r[0] = fen::Ld32(r, kSendDataContextPool);
    r[1] = 0;
    FEN_CALL_OVERLAY(DrvCmdSendData);
    r[fen::SP] += 12;
    if (r[0] == 2) {
        r[0] = 1;
    } else {
        r[1] = fen::Ld32(r, kSendDataStatePool);
        fen::St32(r, r[1] + kLsSendReady, 1);
        r[0] = 0;
    }
    FEN_POP_RETURN(kR3);
}
