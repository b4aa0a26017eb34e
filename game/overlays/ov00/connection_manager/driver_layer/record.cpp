// Layer 1's record: its registration and release, the state setter that
// keeps the link alarm armed exactly while connected, and the notice with
// which every finished step reaches the caller's callback.
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"

using namespace ov00;
using namespace ov00::connmgr;

namespace {
constexpr u32 kDefaultOptionsPool = 0x022D59F0;
constexpr u32 kSetStateTicksPool = 0x022D5BAC, kSetStateHandlerPool = 0x022D5BB0;
constexpr u32 kRearmTicksPool = 0x022D5C20, kRearmHandlerPool = 0x022D5C24;

// Restores the interrupt bit kept in r6 and returns r4; r4-r6 were pushed.
fen::Flow LeaveGuarded(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Arms linkAlarm (record in r4) for the tick count and handler in the two words.
fen::Flow ArmLinkAlarm(fen::Frame& f, u32* r, u32 ticksPool, u32 handlerPool) {
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    r[0] = r[4] + kCmLinkAlarm;
    r[1] = fen::Ld32(r, ticksPool);
    r[2] = 0;
    r[3] = fen::Ld32(r, handlerPool);
    FEN_CALL(SysAlarmSet);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}
} // namespace

// Registers the work area as the record; the area is not cleared here.
FEN_FUNC(ConnMgrInit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[6] = r[0];
    r[7] = fen::Ld32(r, kConnMgrRecordPtrPool);
    if (fen::Ld32(r, r[7]) != 0 || r[4] == 0 || (r[4] & (kConnMgrRecordAlign - 1)) != 0) {
        r[4] = kCmrRefused;
    } else if (r[5] < kConnMgrRecordBytes) {
        r[4] = kCmrAreaTooSmall;
    } else {
        FEN_CYCLES(10);
        fen::St32(r, r[7], r[4]);
        fen::St32(r, r[4] + kCmState, kCmsInitialised);
        fen::St16(r, r[4] + kCmPendingOp, 0);
        fen::St16(r, r[4] + kCmScanValueOverride, 0);
        fen::St8(r, r[4] + kCmApListFrozen, 0);
        fen::St8(r, r[4] + kCmResetIssued, 0);
        fen::St16(r, r[4] + kCmLinkId, 0);
        fen::St16(r, r[4] + kCmConnectFailStatus, 0);
        FEN_CALL(ConnMgrSetDefaultOptions);
        FEN_CALL(ConnMgrSendStateInit);
        FEN_CALL(SysRegRead16A);
        if (r[0] == 0) FEN_CALL(SysTickInit);
        FEN_CALL(SysRegRead16C);
        if (r[0] == 0) FEN_CALL(SysAlarmSystemInit);
        r[0] = r[4] + kCmLinkAlarm;
        FEN_CALL(SysAlarmRecordInit);
        r[4] = kCmrDone;
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(ConnMgrSetDefaultOptions) {
    FEN_CYCLES(5);
    fen::St32(r, Record(r) + kCmOptionFlags, fen::Ld32(r, kDefaultOptionsPool));
    FEN_RETURN_LR();
}

// Gives the record up, only while the driver is closed.
FEN_FUNC(ConnMgrRelease) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[6] = r[0];
    r[5] = Record(r);
    r[4] = kCmrRefused;
    if (r[5] != 0 && fen::Ld32(r, r[5] + kCmState) == kCmsInitialised) {
        fen::St32(r, fen::Ld32(r, kConnMgrRecordPtrPool), 0);
        r[4] = kCmrDone;
    }
    return LeaveGuarded(f, r);
}

// State 11 is never left here; entering 9 arms the link alarm even then.
FEN_FUNC(ConnMgrSetState) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[4] = Record(r);
    if (fen::Ld32(r, r[4] + kCmState) == kCmsConnected && r[5] != kCmsConnected) {
        r[0] = r[4] + kCmLinkAlarm;
        FEN_CALL(SysAlarmCancel);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kCmState) != kCmsFailed) fen::St32(r, r[4] + kCmState, r[5]);
    if (r[5] == kCmsConnected) FEN_DO(ArmLinkAlarm(f, r, kSetStateTicksPool, kSetStateHandlerPool));
    return LeaveGuarded(f, r);
}

FEN_FUNC(ConnMgrIrqGuardedWord) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[5] = Record(r);
    r[4] = r[5] == 0 ? 0 : fen::Ld32(r, r[5] + kCmState);
    return LeaveGuarded(f, r);
}

FEN_FUNC(ConnMgrBlock) {
    FEN_CYCLES(3);
    r[0] = Record(r);
    FEN_RETURN_LR();
}

FEN_FUNC(ConnMgrRearmAlarm) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[4] = Record(r);
    r[0] = r[4] + kCmLinkAlarm;
    FEN_CALL(SysAlarmCancel);
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + kCmState) == kCmsConnected)
        FEN_DO(ArmLinkAlarm(f, r, kRearmTicksPool, kRearmHandlerPool));
    return LeaveGuarded(f, r);
}

// The link alarm's handler: keep the link alive, then fire again while connected.
FEN_FUNC(ConnMgrAlarmTick) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ConnMgrKeepAlive);
    FEN_CALL(ConnMgrRearmAlarm);
    FEN_POP_RETURN(kR4);
}

// (code, w1, w2, w3): the notice for the pending operation, which is cleared.
FEN_FUNC(ConnMgrNotifyPending) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[12] = Record(r);
    r[4] = fen::LdS16(r, r[12] + kCmPendingOp);
    fen::St16(r, r[12] + kCmPendingOp, 0);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[3]);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0] & 0xFFFF;
    r[0] = r[4];
    FEN_CALL(ConnMgrNotify);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// (op, code, w1, w2, stack w3): the notice lives on this frame for the call only.
FEN_FUNC(ConnMgrNotify) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld32(r, Record(r) + kCmNotifyCallback);
    if (r[12] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(8);
    r[fen::SP] -= kConnMgrNoticeBytes;
    fen::St16(r, r[fen::SP] + kCnOp, r[0]);
    fen::St16(r, r[fen::SP] + kCnCode, r[1]);
    fen::St32(r, r[fen::SP] + kCnWord1, r[2]);
    fen::St32(r, r[fen::SP] + kCnWord2, r[3]);
    fen::St32(r, r[fen::SP] + kCnSite, fen::InArg(r, f, 0));
    r[0] = r[fen::SP];
    FEN_CALL_ADDRESS(r[12]);
    r[fen::SP] += kConnMgrNoticeBytes;
    FEN_POP_RETURN(kR4);
}
