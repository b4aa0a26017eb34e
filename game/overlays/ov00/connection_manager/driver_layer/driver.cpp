// Layer 1 takes the wireless driver over and gives it back: the open chain
// (commands 3 and 5), the orderly stop (6 and 4, then the interface's end),
// the close that walks the driver down one level per command, and the reset
// with which the reply callbacks wind a step down.
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

using namespace ov00;
using namespace ov00::connmgr;

namespace {
constexpr u32 kOpenEventCallbackPool = 0x022D4DDC, kOpenChainCallbackPool = 0x022D4DE0;
constexpr u32 kStopChainCallbackPool = 0x022D4ED0;
constexpr u32 kCloseChainCallbackPool = 0x022D5638, kCloseResetCallbackPool = 0x022D563C;
constexpr u32 kResetCallbackPool = 0x022D5CC4;
constexpr u32 kResetRefusedSite = 1552;

// The operations below keep the record in r5, the saved interrupt bit in r6,
// their result in r4 and their two arguments in r7 and r8.
fen::Flow Leave(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL_NTH(SysIrqRestore, nth);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
fen::Flow Enter(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[7] = r[0];
    r[8] = r[1];
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    r[5] = Record(r);
    r[4] = kCmrRefused;
    return fen::Flow::Next;
}
// Failed: state 11, result 7.
fen::Flow Fail(fen::Frame& f, u32* r, u32 nth) {
    FEN_DO(SetState(f, r, kCmsFailed));
    r[4] = kCmrFailed;
    return Leave(f, r, nth);
}
// A queued command moves to `state` with `op` pending.
fen::Flow Started(fen::Frame& f, u32* r, u32 state, u32 op, u32 nth) {
    FEN_DO(SetState(f, r, state));
    fen::St16(r, r[5] + kCmPendingOp, op);
    r[4] = kCmrStarted;
    return Leave(f, r, nth);
}
} // namespace

FEN_FUNC(ConnMgrApplyConfig) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = Record(r);
    fen::St32(r, r[4] + kCmNotifyCallback, r[1]);
    if (r[0] == 0) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kCmDmaChannel, 3);
        fen::St32(r, r[4] + kCmUserBuffer, 0);
        fen::St32(r, r[4] + kCmUserBufferSize, 0);
        fen::St32(r, r[4] + kCmApListReplaceOldest, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(10);
    r[5] = r[0];
    fen::St32(r, r[4] + kCmDmaChannel, fen::Ld32(r, r[5] + kCcDmaChannel) & 3);
    r[1] = fen::Ld32(r, r[5] + kCcBuffer);
    r[2] = fen::Ld32(r, r[5] + kCcBufferSize);
    r[3] = (0u - r[1]) & 3;
    if (r[3] + 12 <= r[2]) {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kCmUserBuffer, (r[1] + 3) & ~3u);
        fen::St32(r, r[4] + kCmUserBufferSize, r[2] - r[3]);
        r[0] = fen::Ld32(r, r[4] + kCmUserBuffer);
        r[2] = fen::Ld32(r, r[4] + kCmUserBufferSize);
        r[1] = 0;
        FEN_CALL(SysByteFill);
    } else {
        fen::St32(r, r[4] + kCmUserBuffer, 0);
        fen::St32(r, r[4] + kCmUserBufferSize, 0);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kCmApListReplaceOldest, fen::Ld32(r, r[5] + kCcReplaceOldest));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (configuration or 0, notification callback): state 1 to 2, the open command sent.
FEN_FUNC(ConnMgrDriverOpen) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(3);
    if (r[5] == 0) return Leave(f, r, 1);
    switch (fen::Ld32(r, r[5] + kCmState)) {
    case kCmsOpening: r[4] = kCmrBusy; return Leave(f, r, 2);
    case kCmsIdle: r[4] = kCmrDone; return Leave(f, r, 3);
    case kCmsInitialised: break;
    default: return Leave(f, r, 4);
    }
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[8];
    FEN_CALL(ConnMgrApplyConfig);
    r[0] = r[5] + kCmDrvWork;
    r[1] = fen::Ld16(r, r[5] + kCmDmaChannel);
    FEN_CALL(DrvInit);
    FEN_CYCLES(3);
    if (r[0] == kDrvResultNotReady) {
        r[4] = kCmrNoDriver;
        return Leave(f, r, 5);
    }
    if (r[0] != 0) return Fail(f, r, 6);
    FEN_CALL(DrvStatusWord);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(DrvFinish);
        if (r[0] != 0) return Fail(f, r, 7);
        r[4] = kCmrNoDriver;
        return Leave(f, r, 8);
    }
    r[0] = fen::Ld32(r, kOpenEventCallbackPool);
    FEN_CALL(DrvSetIndicationCallback);
    FEN_CYCLES(2);
    if (r[0] != 0) return Fail(f, r, 9);
    r[0] = fen::Ld32(r, kOpenChainCallbackPool);
    FEN_CALL(DrvForwardB);
    FEN_CYCLES(3);
    if (r[0] == kDrvResultAccepted) return Started(f, r, kCmsOpening, kCmOpOpen, 10);
    if (r[0] != kDrvResultNoBlock) return Fail(f, r, 11);
    FEN_DO(SetState(f, r, kCmsWindDown));
    r[4] = kCmrRefused;
    return Leave(f, r, 12);
}

// The orderly stop from state 3: command 6, then 4 and the interface's end.
FEN_FUNC(ConnMgrSendCmd6) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(4);
    if (r[5] == 0) return Leave(f, r, 1);
    switch (fen::Ld32(r, r[5] + kCmState)) {
    case kCmsInitialised: r[4] = kCmrDone; return Leave(f, r, 2);
    case kCmsStopping: r[4] = kCmrBusy; return Leave(f, r, 3);
    case kCmsIdle: break;
    default: return Leave(f, r, 4);
    }
    r[0] = fen::Ld32(r, kStopChainCallbackPool);
    FEN_CALL(DrvCmdSend6);
    FEN_CYCLES(3);
    if (r[0] == kDrvResultAccepted) return Started(f, r, kCmsStopping, kCmOpStop, 5);
    if (r[0] != kDrvResultNoBlock) return Fail(f, r, 6);
    r[4] = kCmrNoRequest;
    return Leave(f, r, 7);
}

// The close from any active state: one driver level per command, down to
// the interface's end.
FEN_FUNC(ConnMgrDriverClose) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(4);
    if (r[5] == 0) return Leave(f, r, 1);
    switch (fen::Ld32(r, r[5] + kCmState)) {
    case kCmsInitialised: r[4] = kCmrDone; return Leave(f, r, 2);
    case kCmsClosing: r[4] = kCmrBusy; return Leave(f, r, 3);
    case kCmsScanning: return Started(f, r, kCmsClosing, kCmOpClose, 4); // the next scan reply resets
    case kCmsIdle:
    case kCmsConnected:
    case kCmsWindDown: break;
    default: return Leave(f, r, 5);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kCmResetIssued) == 1) return Started(f, r, kCmsClosing, kCmOpClose, 6);
    FEN_CALL(DrvStatusBlock);
    r[7] = r[0];
    r[1] = 2;
    FEN_CALL(SysDCacheInvalidateRange);
    FEN_CYCLES(4);
    const u32 driverState = fen::Ld16(r, r[7]);
    if (driverState == 0) {
        FEN_CALL(DrvFinish);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_DO(SetState(f, r, kCmsInitialised));
            fen::St16(r, r[5] + kCmPendingOp, 0);
            r[4] = kCmrDone;
            return Leave(f, r, 7);
        }
    } else if (driverState == 1) {
        r[0] = fen::Ld32(r, kCloseChainCallbackPool);
        FEN_CALL(DrvCmdSend4);
    } else if (driverState == 2) {
        r[0] = fen::Ld32(r, kCloseChainCallbackPool);
        FEN_CALL(DrvCmdSend6);
    } else {
        fen::St8(r, r[5] + kCmResetIssued, 1);
        r[0] = fen::Ld32(r, kCloseResetCallbackPool);
        FEN_CALL(DrvCmdSend1);
        // No reset runs unless command 1 was queued: a flag left set would
        // make the next close wait for a reset reply that never comes.
        if (r[0] != kDrvResultAccepted) fen::St8(r, r[5] + kCmResetIssued, 0);
    }
    FEN_CYCLES(3);
    if (r[0] == kDrvResultAccepted) return Started(f, r, kCmsClosing, kCmOpClose, 8);
    if (r[0] != kDrvResultNoBlock) return Fail(f, r, 9);
    r[4] = kCmrNoRequest;
    return Leave(f, r, 10);
}

// Command 1, once per reset; a refusal is reported, not returned.
FEN_FUNC(ConnMgrResetLink) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Record(r);
    if (fen::Ld8(r, r[4] + kCmResetIssued) != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kCmResetIssued, 1);
    r[0] = fen::Ld32(r, kResetCallbackPool);
    FEN_CALL(DrvCmdSend1);
    FEN_CYCLES(2);
    if (r[0] != kDrvResultAccepted) {
        FEN_DO(SetState(f, r, kCmsFailed));
        FEN_DO(NotifyPending(f, r, kCmnFailed, 0, 0, kResetRefusedSite));
    }
    FEN_POP_RETURN(kR4);
}
