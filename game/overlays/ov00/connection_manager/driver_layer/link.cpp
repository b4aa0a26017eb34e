// The link callbacks: command 12's link status (reception starts when the
// link is up, a lost link winds down), command 17's replies (connected on the
// first, then one frame each), the driver's link-loss indication, the two
// replies that end a disconnect, and the link level and SSID for the layers
// above.
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

using namespace ov00;
using namespace ov00::connmgr;

namespace {
constexpr u32 kLinkIdLimitPool = 0x022D65A4, kReceiveCallbackPool = 0x022D65A8,
              kReceiveNoRequestSitePool = 0x022D65AC, kReceiveRefusedSitePool = 0x022D65B0,
              kBadStatusSitePool = 0x022D65B4, kBadConnectResultSitePool = 0x022D65B8;
constexpr u32 kLinkEndedSitePool = 0x022D667C, kLinkEndFailedSitePool = 0x022D6680;
constexpr u32 kConnectedSitePool = 0x022D6788, kBadKindSitePool = 0x022D678C, kReceiveFailedSitePool = 0x022D6790;
constexpr u32 kStopCallbackPool = 0x022D68A4, kStopNoRequestSitePool = 0x022D68A8, kStopFailedSitePool = 0x022D68AC;
constexpr u32 kStopRefusedSite = 2240;
constexpr u32 kFrameHandlerRecordPool = 0x022D70CC, kFrameHandler = 40;
// Link statuses of command 12, reply kinds of command 17.
constexpr u32 kLinkUp = 7, kLinkLostA = 8, kLinkLostB = 9, kLinkProgressA = 6, kLinkProgressB = 26;
constexpr u32 kReceptionStarted = 14, kFrameReceived = 15;
// The driver's link-loss indication: halfwords 2, 4 and 6.
constexpr u32 kIndicationA = 8, kIndicationB = 22, kIndicationC = 37;
// A received frame: its length, the raw signal sample's halfword, the addresses passed on.
constexpr u32 kFrLength = 6, kFrSignal = 14, kFrDestination = 24, kFrSource = 30, kFrBody = 44;
constexpr u32 kLevel3 = 28, kLevel2 = 22, kLevel1 = 16;

// The callbacks keep the reply in r5, the record in r4 and apDesc's address in r6.
fen::Flow Enter(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = Record(r);
    r[6] = r[4] + kCmApDesc;
    return fen::Flow::Next;
}
fen::Flow Done(fen::Frame& f, u32* r) { FEN_POP_RETURN(kR4 | kR5 | kR6); }
fen::Flow Reset(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(ConnMgrResetLink, nth);
    return Done(f, r);
}
// A state change, then the reset.
fen::Flow StateThenReset(fen::Frame& f, u32* r, u32 state, u32 nth) {
    FEN_DO(SetState(f, r, state));
    return Reset(f, r, nth);
}
fen::Flow Fail(fen::Frame& f, u32* r, u32 detail, u32 site) {
    FEN_DO(SetState(f, r, kCmsFailed));
    FEN_DO(NotifyPending(f, r, kCmnFailed, r[6], detail, site));
    return Done(f, r);
}
u32 State(u32* r) { return fen::Ld32(r, r[4] + kCmState); }
} // namespace

FEN_FUNC(ConnMgrOnConnectReply) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(3);
    switch (fen::Ld16(r, r[5] + kCmrpResult)) {
    case 0: break;
    case 1:
        fen::St16(r, r[4] + kCmConnectFailStatus, fen::Ld16(r, r[5] + kCmrpFailStatus));
        return StateThenReset(f, r, kCmsConnecting, 1);
    case 6:
    case 11:
    case 12: return StateThenReset(f, r, kCmsConnecting, 2);
    default: return Fail(f, r, 0, fen::Ld32(r, kBadConnectResultSitePool));
    }
    FEN_CYCLES(3);
    const u32 status = fen::Ld16(r, r[5] + kCmrpStatus);
    switch (status) {
    case kLinkUp: {
        if (State(r) == kCmsWindDown) return StateThenReset(f, r, kCmsConnecting, 3);
        FEN_CYCLES(4);
        const u32 id = fen::Ld16(r, r[5] + kCmrpLinkId);
        if (id == 0 || id > fen::Ld32(r, kLinkIdLimitPool)) return Reset(f, r, 4);
        fen::St16(r, r[4] + kCmLinkId, id);
        r[0] = fen::Ld32(r, kReceiveCallbackPool);
        r[1] = r[4] + kCmScanBuffer;
        r[2] = kCmScanBufferBytes;
        FEN_CALL(DrvCmdSend17);
        FEN_DO(CommandRule(f, r, r[6], 0, fen::Ld32(r, kReceiveNoRequestSitePool),
                           fen::Ld32(r, kReceiveRefusedSitePool)));
        return Done(f, r);
    }
    case kLinkLostA:
    case kLinkLostB:
        switch (State(r)) {
        case kCmsConnecting: FEN_DO(SetState(f, r, kCmsWindDown)); break;
        case kCmsConnected:
            fen::St16(r, r[4] + kCmLinkId, 0);
            fen::St16(r, r[4] + kCmPendingOp, kCmOpDisconnect);
            return Reset(f, r, 5);
        case kCmsDisconnecting:
            fen::St16(r, r[4] + kCmLinkId, 0);
            FEN_DO(SetState(f, r, kCmsWindDown));
            break;
        case kCmsWindDown: return Reset(f, r, 6);
        default: break;
        }
        return Done(f, r);
    case kLinkProgressA:
    case kLinkProgressB: return Done(f, r);
    default: return Fail(f, r, status, fen::Ld32(r, kBadStatusSitePool));
    }
}

FEN_FUNC(ConnMgrOnReceiveReply) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[5] + kCmrpResult) != 0) return Fail(f, r, 0, fen::Ld32(r, kReceiveFailedSitePool));
    const u32 kind = fen::Ld16(r, r[5] + kCmrpKind);
    if (kind == kReceptionStarted) {
        FEN_CYCLES(3);
        if (State(r) == kCmsWindDown) return StateThenReset(f, r, kCmsConnecting, 1);
        FEN_DO(SetState(f, r, kCmsConnected));
        FEN_DO(NotifyPending(f, r, kCmnCompleted, r[6], 0, fen::Ld32(r, kConnectedSitePool)));
        return Done(f, r);
    }
    if (kind != kFrameReceived) return Fail(f, r, kind, fen::Ld32(r, kBadKindSitePool));
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, r[5] + kCmrpFrame);
    // The sample is taken before the frame's lines are dropped from the cache.
    r[0] = fen::Lsr(fen::Ld16(r, r[5] + kFrSignal), 8) & 0xFF;
    FEN_CALL(ConnMgrSignalSample);
    r[0] = r[5];
    r[1] = kCmScanBufferBytes;
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = r[5];
    FEN_CALL(ConnMgrDeliverFrame);
    return Done(f, r);
}

// (frame): to the receive handler, when one is set.
FEN_FUNC(ConnMgrDeliverFrame) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld32(r, fen::Ld32(r, kFrameHandlerRecordPool) + kFrameHandler);
    if (r[12] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(5);
    r[3] = fen::Ld16(r, r[0] + kFrLength);
    r[2] = r[0] + kFrBody;
    r[1] = r[0] + kFrDestination;
    r[0] = r[0] + kFrSource;
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4);
}

// The driver's link loss: the step or the link winds down.
FEN_FUNC(ConnMgrOnLinkIndication) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(6);
    if (fen::Ld16(r, r[5] + 2) != kIndicationA || fen::Ld16(r, r[5] + 4) != kIndicationB ||
        fen::Ld16(r, r[5] + 6) != kIndicationC)
        return Done(f, r);
    switch (State(r)) {
    case kCmsConnecting:
    case kCmsDisconnecting: FEN_DO(SetState(f, r, kCmsWindDown)); return Done(f, r);
    case kCmsConnected:
    case kCmsWindDown: return Reset(f, r, 1);
    default: return Done(f, r);
    }
}

// The disconnect's first reply: command 13 follows.
FEN_FUNC(ConnMgrOnLinkStopReply) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(3);
    switch (fen::Ld16(r, r[5] + kCmrpResult)) {
    case 0: break;
    case 1:
    case 3: return StateThenReset(f, r, kCmsDisconnecting, 1);
    default: return Fail(f, r, 0, fen::Ld32(r, kStopFailedSitePool));
    }
    if (State(r) == kCmsWindDown) return StateThenReset(f, r, kCmsDisconnecting, 2);
    r[0] = fen::Ld32(r, kStopCallbackPool);
    r[1] = 0;
    FEN_CALL(DrvCmdSend13);
    FEN_CYCLES(3);
    switch (r[0]) {
    case kDrvResultAccepted: return Done(f, r);
    case 3: return StateThenReset(f, r, kCmsDisconnecting, 3);
    case kDrvResultNoBlock:
        FEN_DO(SetState(f, r, kCmsWindDown));
        FEN_DO(NotifyPending(f, r, kCmnEnded, r[6], 0, fen::Ld32(r, kStopNoRequestSitePool)));
        return Done(f, r);
    default: return Fail(f, r, 0, kStopRefusedSite);
    }
}

// The disconnect's last reply: the link has ended.
FEN_FUNC(ConnMgrOnLinkEndReply) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(3);
    switch (fen::Ld16(r, r[5] + kCmrpResult)) {
    case 0: break;
    case 1:
    case 3: return StateThenReset(f, r, kCmsDisconnecting, 1);
    default: return Fail(f, r, 0, fen::Ld32(r, kLinkEndFailedSitePool));
    }
    if (State(r) == kCmsWindDown) return StateThenReset(f, r, kCmsDisconnecting, 2);
    fen::St16(r, r[4] + kCmLinkId, 0);
    FEN_DO(SetState(f, r, kCmsIdle));
    FEN_DO(NotifyPending(f, r, kCmnCompleted, r[6], 0, fen::Ld32(r, kLinkEndedSitePool)));
    return Done(f, r);
}

// The recent samples' average as a level 0 to 3.
FEN_FUNC(ConnMgrSignalLevel) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ConnMgrSignalAverage);
    FEN_CYCLES(4);
    r[0] = r[0] >= kLevel3 ? 3 : r[0] >= kLevel2 ? 2 : r[0] >= kLevel1 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(ConnMgrLinkLevel) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[4] = 0;
    r[0] = Record(r);
    if (r[0] != 0 && fen::Ld32(r, r[0] + kCmState) == kCmsConnected) {
        FEN_CALL(ConnMgrSignalLevel);
        r[4] = r[0];
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// (halfword address or 0): the SSID of the link while connected; its length
// goes to the halfword after interrupts are back on.
FEN_FUNC(ConnMgrCopyLinkInfo) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[1] = Record(r);
    r[4] = 0;
    r[5] = 0;
    if (r[1] != 0 && fen::Ld32(r, r[1] + kCmState) == kCmsConnected && fen::Ld8(r, r[1] + kCmResetIssued) == 0) {
        r[4] = fen::Ld16(r, r[1] + kCmApDesc + kCdSsidLength);
        r[5] = r[1] + kCmApDesc + kCdSsid;
    }
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(3);
    if (r[6] != 0) fen::St16(r, r[6], r[4]);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
