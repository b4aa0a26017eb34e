// The exchange work record over the link: its creation with the link and
// the indicators, the block-transfer module opened and closed as host or
// child, the link asked to host, join, idle or stop, readiness, and the
// record's flags and error code.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
// The holder is reached through the word the creation reads it by.
inline u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, kCreateHolderPool) + kHolderWork); }
} // namespace

// Creates the work record for mode n, loads the link indicators, takes the
// mode's group id into the link configuration and sets the link up.
FEN_FUNC(Ov1ExchangeCreate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[0] = kXwBytes;
    r[1] = kXwHeapKind;
    FEN_CALL(MemAlloc);
    r[5] = fen::Ld32(r, kCreateHolderPool);
    fen::St32(r, r[5] + kHolderWork, r[0]);
    r[4] = r[0];
    r[1] = kXwBytes;
    FEN_CALL_NTH(MemZero8, 1);
    r[0] = fen::Ld32(r, kCreateEarlyHostPool);
    r[1] = kEarlyDataBytes;
    FEN_CALL_NTH(MemZero8, 2);
    r[0] = fen::Ld32(r, kCreateEarlyChildPool);
    r[1] = kEarlyDataBytes;
    FEN_CALL_NTH(MemZero8, 3);
    FEN_CYCLES(22);
    fen::St16(r, r[4] + kXwTargetMask, 1);
    fen::St32(r, r[4] + kXwDescriptions, 0);
    fen::St32(r, r[4] + kXwDestinations, 0);
    fen::St32(r, r[4] + kXwWorkAreas, 0);
    fen::St32(r, r[4] + kXwLinkLevel, 0);
    fen::St32(r, r[4] + kXwWord336, 16);
    fen::St32(r, r[4] + kXwWord312, 0);
    fen::St32(r, r[4] + kXwCountdown, 0);
    fen::St32(r, r[4] + kXwWord316, 480);
    fen::St32(r, r[4] + kXwWord320, fen::Ld32(r, kCreateWord320Pool));
    fen::St32(r, r[4] + kXwError, 0);
    for (r[0] = 0; r[0] < 4; r[0]++) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kXwHandlers + 4 * r[0], 0);
    }
    FEN_CALL(Ov1LinkIconLoad);
    FEN_CALL(Ov1FigureLoad);
    r[0] = r[6];
    FEN_CALL(Ov1LinkIdLookup);
    r[5] = fen::Ld32(r, kCreateConfigPool);
    fen::St32(r, r[5] + kCfgGroupId, r[0]);
    r[0] = r[5];
    r[1] = 0;
    r[2] = 0;
    r[3] = 1;
    FEN_CALL(Ov1LinkInit);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Installs the exchange's link event, receive and module completion
// routines and opens the block-transfer module: r0 = 0 host, else child.
FEN_FUNC(Ov1ExchangeOpen) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = Work(r);
    fen::St32(r, r[4] + kXwRole, r[5]);
    r[0] = fen::Ld32(r, kOpenEventPool);
    FEN_CALL(Ov1SetEventHandler);
    if (r[5] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kOpenIsoPool);
        FEN_CALL_OVERLAY(IsoBufferSetupB);
        r[0] = fen::Ld32(r, kOpenChildRecvPool);
        FEN_CALL_NTH(Ov1SetReceiveHandler, 2);
    } else {
        FEN_CYCLES(6);
        r[0] = kHostPacketBytes;
        r[1] = kChildPacketBytes;
        r[2] = fen::Ld32(r, kOpenIsoPool);
        FEN_CALL_OVERLAY(IsoBufferSetupA);
        r[0] = fen::Ld32(r, kOpenHostRecvPool);
        FEN_CALL_NTH(Ov1SetReceiveHandler, 1);
    }
    fen::St8(r, r[4] + kXwModuleOpen, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The link state, with any value outside 0 to 5 read as the error state.
FEN_FUNC(Ov1ExchangeLinkState) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov1LinkStateGet);
    if (r[0] > kLinkChild) r[0] = kLinkError;
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov1ExchangeConnectedGet) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, Work(r) + kXwConnected);
    FEN_RETURN_LR();
}

// Whether the other side disconnected; a child asks the link too.
FEN_FUNC(Ov1ExchangeDisconnectPoll) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    if (fen::Ld32(r, r[4] + kXwRole) == 1) {
        FEN_CALL(Ov1Head);
        if (r[0] != 0) {
            fen::St8(r, r[4] + kXwDisconnect, 1);
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    }
    r[0] = fen::Ld8(r, r[4] + kXwDisconnect);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov1ExchangeDoneGet) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, Work(r) + kXwDone);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1ExchangeSetWord316) {
    FEN_CYCLES(6);
    r[1] = Work(r);
    fen::St8(r, r[1] + kXwFlag14, 0);
    fen::St32(r, r[1] + kXwWord316, r[0]);
    FEN_RETURN_LR();
}

// Forgets a disconnect; r0 nonzero forgets the link's too.
FEN_FUNC(Ov1ExchangeDisconnectClear) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, Work(r) + kXwDisconnect, 0);
    if (r[0] != 0) FEN_CALL(Ov1DisconnectFlagClear);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov1ExchangeDoneClear) {
    FEN_CYCLES(5);
    fen::St8(r, Work(r) + kXwDone, 0);
    FEN_RETURN_LR();
}

// Clears the flags +8 to +22 and the link's disconnect and error words.
FEN_FUNC(Ov1ExchangeFlagsReset) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    for (u32 off = kXwJoined; off <= kXwDisconnect; off++) fen::St8(r, r[4] + off, 0);
    FEN_CALL(Ov1DisconnectFlagClear);
    fen::St8(r, r[4] + kXwEarlyData, 0);
    fen::St8(r, r[4] + kXwDone, 0);
    fen::St8(r, r[4] + kXwFailed, 0);
    FEN_CALL(Ov1LastErrorClear);
    fen::St8(r, r[4] + kXwSendOk21, 0);
    fen::St8(r, r[4] + kXwFlag22, 0);
    FEN_POP_RETURN(kR4);
}

// Shows the link icon connecting and asks the link to host (r0 = the
// announcement, r1 = its length) or to join (r0 = the join filter).
FEN_FUNC(Ov1ExchangeConnect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[0] = 2;
    FEN_CALL(Ov1LinkIconSetSequence);
    r[4] = Work(r);
    if (fen::Ld32(r, r[4] + kXwRole) != 0) {
        r[0] = r[5];
        FEN_CALL(Ov1LinkRequestChild);
    } else {
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(Ov1LinkRequestHost);
    }
    fen::St8(r, r[4] + kXwPolling, 1);
    fen::St32(r, r[4] + kXwWord324, 60);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Closes the block-transfer module when it is open and asks the link to idle.
FEN_FUNC(Ov1ExchangeClose) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    if (fen::Ld8(r, r[4] + kXwModuleOpen) != 0) {
        if (fen::Ld32(r, r[4] + kXwRole) != 0) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, kCloseBufferPool);
            r[1] = kChildPacketBytes;
            FEN_CALL_OVERLAY(IsoForwardB);
            r[0] = 1;
            FEN_CALL_OVERLAY_NTH(IsoCancelPeers, 1);
        } else {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, kCloseBufferPool);
            r[1] = kHostPacketBytes;
            FEN_CALL_OVERLAY(IsoForwardA);
            r[0] = fen::Ld32(r, kCloseMaskPool);
            FEN_CALL_OVERLAY_NTH(IsoCancelPeers, 2);
        }
        r[0] = fen::Ld32(r, kCloseWordPool);
        FEN_CALL_OVERLAY(IsoForwardD);
        FEN_CALL_OVERLAY(IsoStop);
    }
    fen::St8(r, r[4] + kXwModuleOpen, 0);
    FEN_CALL(Ov1LinkRequestIdle);
    FEN_POP_RETURN(kR4);
}

// Cancels the module's pending requests, then aborts (r0 nonzero) or stops
// the link; the module stays open.
FEN_FUNC(Ov1ExchangeCancel) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = Work(r);
    if (fen::Ld8(r, r[1] + kXwModuleOpen) != 0) {
        r[0] = fen::Ld32(r, r[1] + kXwRole) != 0 ? 1 : fen::Ld32(r, kCancelMaskPool);
        FEN_CALL_OVERLAY(IsoCancelPeers);
    }
    if (r[4] != 0) {
        FEN_CALL(Ov1LinkAbort);
    } else {
        FEN_CALL(Ov1LinkRequestStop);
    }
    FEN_POP_RETURN(kR4);
}

// Whether the driver's state word says the link runs for this role: 9 on a
// running host, 5 on a joined child.
FEN_FUNC(Ov1ExchangeLinkReady) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kSharedDataBytes;
    r[0] = r[fen::SP];
    FEN_CALL_OVERLAY(DrvCopySharedData);
    r[1] = fen::Ld16(r, r[fen::SP]);
    r[2] = fen::Ld32(r, Work(r) + kXwRole);
    r[0] = (r[2] == 0 && r[1] == 9) || (r[2] == 1 && r[1] == 5) ? 1 : 0;
    r[fen::SP] += kSharedDataBytes;
    FEN_POP_RETURN(kR4);
}

// Ends the exchange: the module's last packet and pending requests, the link
// aborted and shut down, the indicators released and the record freed.
FEN_FUNC(Ov1ExchangeDestroy) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    if (fen::Ld8(r, r[4] + kXwModuleOpen) != 0) {
        r[0] = fen::Ld32(r, kDestroyBufferPool);
        if (fen::Ld32(r, r[4] + kXwRole) != 0) {
            r[1] = kChildPacketBytes;
            FEN_CALL_OVERLAY(IsoForwardB);
        } else {
            r[1] = kHostPacketBytes;
            FEN_CALL_OVERLAY(IsoForwardA);
        }
    }
    FEN_CALL(Ov1LinkAbort);
    if (fen::Ld8(r, r[4] + kXwModuleOpen) != 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kDestroyMaskPool);
        FEN_CALL_OVERLAY(IsoCancelPeers);
        r[0] = fen::Ld32(r, kDestroyWordPool);
        FEN_CALL_OVERLAY(IsoForwardD);
        FEN_CALL_OVERLAY(IsoStop);
    }
    FEN_CYCLES(10);
    fen::St8(r, r[4] + kXwModuleOpen, 0);
    FEN_CALL(Ov1LinkShutdown);
    FEN_CALL(Ov1FigureRelease);
    FEN_CALL(Ov1LinkIconRelease);
    r[0] = r[4];
    FEN_CALL(MemFree);
    r[1] = fen::Ld32(r, kCreateHolderPool);
    fen::St32(r, r[1] + kHolderWork, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov1ExchangeReadyLatchGet) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, Work(r) + kXwReadyLatch);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1ExchangeReadyLatchClear) {
    FEN_CYCLES(5);
    fen::St8(r, Work(r) + kXwReadyLatch, 0);
    FEN_RETURN_LR();
}

// Starts the ready countdown once the link is seen ready.
FEN_FUNC(Ov1ExchangeReadyTick) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    if (fen::Ld8(r, r[4] + kXwReadyLatch) == 0 && static_cast<s32>(fen::Ld32(r, r[4] + kXwCountdown)) <= 0) {
        FEN_CALL(Ov1ExchangeLinkReady);
        if (r[0] != 0) fen::St32(r, r[4] + kXwCountdown, 30);
    }
    FEN_POP_RETURN(kR4);
}

// 1 while the latch is set or the countdown runs on a ready link.
FEN_FUNC(Ov1ExchangeReadyCheck) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[1] = Work(r);
    if (fen::Ld8(r, r[1] + kXwReadyLatch) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    r[2] = fen::Ld32(r, r[1] + kXwCountdown);
    if (static_cast<s32>(r[2]) > 0 && static_cast<s32>(r[2]) < 31) {
        FEN_CALL(Ov1ExchangeLinkReady);
        r[0] = r[0] != 0 ? 1 : 0;
        FEN_POP_RETURN(kR3);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov1ExchangeErrorGet) {
    FEN_CYCLES(6);
    r[0] = Work(r);
    if (r[0] != 0) r[0] = fen::Ld32(r, r[0] + kXwError);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1ExchangeErrorClear) {
    FEN_CYCLES(6);
    r[1] = Work(r);
    if (r[1] != 0) fen::St32(r, r[1] + kXwError, 0);
    FEN_RETURN_LR();
}

// Error 2, unless a code above 9 is in place and r0 does not force it.
FEN_FUNC(Ov1ExchangeErrorSet2) {
    FEN_CYCLES(8);
    r[1] = Work(r);
    if (r[1] == 0) FEN_RETURN_LR();
    if (r[0] == 0 && static_cast<s32>(fen::Ld32(r, r[1] + kXwError)) > 9) FEN_RETURN_LR();
    fen::St32(r, r[1] + kXwError, 2);
    FEN_RETURN_LR();
}

// Copies a code above 9 into the holder, where it outlives the record.
FEN_FUNC(Ov1ExchangeErrorLatch) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, kErrorLatchHolderPool);
    r[1] = fen::Ld32(r, r[2] + kHolderWork);
    if (r[1] == 0) FEN_RETURN_LR();
    r[0] = fen::Ld32(r, r[1] + kXwError);
    if (static_cast<s32>(r[0]) > 9) fen::St32(r, r[2] + kHolderError, r[0]);
    FEN_RETURN_LR();
}
