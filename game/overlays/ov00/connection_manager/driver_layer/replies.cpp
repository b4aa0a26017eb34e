// The reply callbacks that carry layer 1's command chains on (open: 3, 5;
// stop and close: 6, 4, the interface's end; connect: 29, 25, 39, 12), end a
// one-command step, and finish whatever a reset wound down.
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"

using namespace ov00;
using namespace ov00::connmgr;

namespace {
constexpr u32 kChainCallbackPool = 0x022D5FD8, kChainCmd12CallbackPool = 0x022D5FEC;
constexpr u32 kChainClosedSitePool = 0x022D5FDC, kChainEndFailedSitePool = 0x022D5FE0,
              kChainOpenedSitePool = 0x022D5FE4, kChainRefusedSitePool = 0x022D5FF0,
              kChainResult1SitePool = 0x022D5FF4, kChainFailedSitePool = 0x022D5FF8;
constexpr u32 kChainNoRequestSite = 1711;
constexpr u32 kIdleDoneSitePool = 0x022D6350, kIdleFailedSitePool = 0x022D6354;
constexpr u32 kResetScanEndedSitePool = 0x022D6BB0, kResetScanStoppedSitePool = 0x022D6BB4,
              kResetRetryCallbackPool = 0x022D6BB8, kResetRetryNoRequestSitePool = 0x022D6BBC,
              kResetRetryRefusedSitePool = 0x022D6BC0, kResetConnectEndedSitePool = 0x022D6BC4,
              kResetLinkLostSitePool = 0x022D6BC8, kResetDisconnectedSitePool = 0x022D6BCC,
              kResetCloseCallbackPool = 0x022D6BD0, kResetCloseNoRequestSitePool = 0x022D6BD4,
              kResetCloseRefusedSitePool = 0x022D6BD8;
constexpr u32 kResetUnexpectedSite = 2393, kResetFailedSite = 2400;
// A connect refused with this status is tried once more with the retry flags.
constexpr u32 kRetryFailStatus = 18;
// The value the chain applies its command rule to for a command it does not continue.
constexpr u32 kNotContinued = 20;

// The callbacks keep the reply in r5, the record in r4 and the notices'
// first word in r6.
fen::Flow Done(fen::Frame& f, u32* r) { FEN_POP_RETURN(kR4 | kR5 | kR6); }
} // namespace

FEN_FUNC(ConnMgrOnChainReply) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = Record(r);
    r[6] = fen::LdS16(r, r[4] + kCmPendingOp) == kCmOpConnect ? r[4] + kCmApDesc : 0;
    const u32 result = fen::Ld16(r, r[5] + kCmrpResult);
    if (result == 1) {
        FEN_DO(SetState(f, r, kCmsWindDown));
        FEN_DO(NotifyPending(f, r, kCmnEnded, r[6], 0, fen::Ld32(r, kChainResult1SitePool)));
        return Done(f, r);
    }
    if (result != 0) {
        FEN_DO(SetState(f, r, kCmsFailed));
        FEN_DO(NotifyPending(f, r, kCmnFailed, r[6], 0, fen::Ld32(r, kChainFailedSitePool)));
        return Done(f, r);
    }
    FEN_CYCLES(4);
    switch (fen::Ld16(r, r[5] + kCmrpCommand)) {
    case 3:
        r[0] = fen::Ld32(r, kChainCallbackPool);
        FEN_CALL(DrvCmdSend5);
        break;
    case 5:
        FEN_DO(SetState(f, r, kCmsIdle));
        FEN_DO(NotifyPending(f, r, kCmnCompleted, 0, 0, fen::Ld32(r, kChainOpenedSitePool)));
        return Done(f, r);
    case 6:
        r[0] = fen::Ld32(r, kChainCallbackPool);
        FEN_CALL(DrvCmdSend4);
        break;
    case 4:
        FEN_CALL(DrvFinish);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_DO(SetState(f, r, kCmsInitialised));
            FEN_DO(NotifyPending(f, r, kCmnCompleted, 0, 0, fen::Ld32(r, kChainClosedSitePool)));
        } else {
            FEN_DO(SetState(f, r, kCmsFailed));
            FEN_DO(NotifyPending(f, r, kCmnFailed, 0, 0, fen::Ld32(r, kChainEndFailedSitePool)));
        }
        return Done(f, r);
    case 29:
        r[0] = fen::Ld32(r, kChainCallbackPool);
        r[1] = 0;
        FEN_CALL(DrvCmdSend25);
        break;
    case 25:
        r[0] = fen::Ld32(r, kChainCallbackPool);
        r[1] = fen::Ld8(r, r[4] + kCmWepMode);
        r[2] = fen::Ld8(r, r[4] + kCmWepKeyIndex);
        r[3] = r[4] + kCmWepKeys;
        FEN_CALL(DrvCmdSend39);
        break;
    case 39: FEN_DO(SendCmd12(f, r, fen::Ld32(r, kChainCmd12CallbackPool))); break;
    default: r[0] = kNotContinued; break;
    }
    FEN_DO(CommandRule(f, r, r[6], 0, kChainNoRequestSite, fen::Ld32(r, kChainRefusedSitePool)));
    return Done(f, r);
}

// Ends a one-command step in state 3; result 1 resets the link instead.
FEN_FUNC(ConnMgrOnIdleReply) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    switch (fen::Ld16(r, r[0] + kCmrpResult)) {
    case 0:
        FEN_DO(SetState(f, r, kCmsIdle));
        FEN_DO(NotifyPending(f, r, kCmnCompleted, 0, 0, fen::Ld32(r, kIdleDoneSitePool)));
        break;
    case 1: FEN_CALL(ConnMgrResetLink); break;
    default:
        FEN_DO(SetState(f, r, kCmsFailed));
        FEN_DO(NotifyPending(f, r, kCmnFailed, 0, 0, fen::Ld32(r, kIdleFailedSitePool)));
        break;
    }
    return Done(f, r);
}

// The reset has completed: end, retry or continue the step it wound down.
FEN_FUNC(ConnMgrOnResetReply) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = Record(r);
    if (fen::Ld16(r, r[5] + kCmrpResult) != 0) {
        FEN_DO(SetState(f, r, kCmsFailed));
        FEN_DO(NotifyPending(f, r, kCmnFailed, 0, 0, kResetFailedSite));
        return Done(f, r);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kCmResetIssued, 0);
    fen::St16(r, r[4] + kCmLinkId, 0);
    r[6] = r[4] + kCmApDesc;
    switch (fen::Ld32(r, r[4] + kCmState)) {
    case kCmsScanStarting:
    case kCmsScanning:
        FEN_DO(SetState(f, r, kCmsIdle));
        FEN_DO(NotifyPending(f, r, kCmnEnded, 0, 0, fen::Ld32(r, kResetScanEndedSitePool)));
        break;
    case kCmsScanStopping:
        FEN_DO(SetState(f, r, kCmsIdle));
        FEN_DO(NotifyPending(f, r, kCmnCompleted, 0, 0, fen::Ld32(r, kResetScanStoppedSitePool)));
        break;
    case kCmsConnecting: {
        FEN_CYCLES(6);
        const u32 failStatus = fen::Ld16(r, r[4] + kCmConnectFailStatus);
        fen::St16(r, r[4] + kCmConnectFailStatus, 0);
        const u32 flags = fen::Ld16(r, r[6] + kCdJoinFlags);
        if (failStatus == kRetryFailStatus && (flags & kCdRetryFlags) != kCdRetryFlags) {
            fen::St16(r, r[6] + kCdJoinFlags, flags | kCdRetryFlags);
            FEN_DO(SendCmd12(f, r, fen::Ld32(r, kResetRetryCallbackPool)));
            FEN_DO(CommandRule(f, r, r[6], failStatus, fen::Ld32(r, kResetRetryNoRequestSitePool),
                               fen::Ld32(r, kResetRetryRefusedSitePool)));
        } else {
            FEN_DO(SetState(f, r, kCmsIdle));
            FEN_DO(NotifyPending(f, r, kCmnEnded, r[6], failStatus, fen::Ld32(r, kResetConnectEndedSitePool)));
        }
        break;
    }
    case kCmsConnected:
    case kCmsWindDown:
        FEN_DO(SetState(f, r, kCmsIdle));
        FEN_DO(NotifyPending(f, r, kCmnCompleted, r[6], 1, fen::Ld32(r, kResetLinkLostSitePool)));
        break;
    case kCmsDisconnecting:
        FEN_DO(SetState(f, r, kCmsIdle));
        FEN_DO(NotifyPending(f, r, kCmnCompleted, r[6], 0, fen::Ld32(r, kResetDisconnectedSitePool)));
        break;
    case kCmsClosing:
        r[0] = fen::Ld32(r, kResetCloseCallbackPool);
        FEN_CALL(DrvCmdSend6);
        FEN_DO(CommandRule(f, r, 0, 0, fen::Ld32(r, kResetCloseNoRequestSitePool),
                           fen::Ld32(r, kResetCloseRefusedSitePool)));
        break;
    default:
        FEN_DO(SetState(f, r, kCmsFailed));
        FEN_DO(NotifyPending(f, r, kCmnFailed, 0, fen::Ld32(r, r[4] + kCmState), kResetUnexpectedSite));
        break;
    }
    return Done(f, r);
}
