// The console as a link host: the host parameters and the start, the chain of
// completions that carries the link into data exchange, the peer and
// activation events, and the stop and command wrappers that need no
// completion routine of their own.
#include "game/overlays/ov02/wireless/link_record/link_trace.h"

using namespace ov02;

namespace {
// Ov2WlHostSetup's texts: the two area sizes and a mode it does not host in.
constexpr u32 kAreaATextPool = 0x0234BAD0, kAreaBTextPool = 0x0234BAD4, kModeTextPool = 0x0234BAD8;
// Ov2WlPeerEvent's texts: a peer joins, leaves, another event code.
constexpr u32 kJoinTextPool = 0x0234AF80, kLeaveTextPool = 0x0234AF84, kPeerOtherTextPool = 0x0234AF88;
// Ov2WlActiveEvent's texts: sequence A refused, another event code.
constexpr u32 kSequenceRefusedTextPool = 0x0234B148, kActiveOtherTextPool = 0x0234B14C;
// Ov2WlThenCmd9's text: command 9 refused.
constexpr u32 kCmd9RefusedTextPool = 0x0234B23C;
constexpr u32 kAreaSizeA = 384, kAreaSizeB = 224, kHostWord34 = 208;
// The exchange sequences' parameters: the record count, the slots and the record size.
constexpr u32 kSequenceRecords = 13, kSequenceSlots = 7;
// Peer event codes and activation event codes.
constexpr u32 kPeerOpened = 0, kPeerQuiet = 2, kPeerJoined = 7, kPeerLeft = 9;
constexpr u32 kActivated = 10, kActiveQuiet = 11;
} // namespace

// Fills the host parameters and starts the host (modes 0 and 4); only from
// ready, else the system stops. Other modes leave the link busy and answer 0.
FEN_FUNC(Ov2WlHostSetup) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    if (fen::Ld32(r, WlLink(r) + kWlState) != kWlReady) FEN_CALL(SysHaltForever);
    FEN_CYCLES(4);
    fen::St32(r, WlLink(r) + kWlAreaSizeA, kAreaSizeA);
    fen::St32(r, WlLink(r) + kWlAreaSizeB, kAreaSizeB);
    WL_TRACE(1, kAreaATextPool, fen::Ld32(r, WlLink(r) + kWlAreaSizeA), 0);
    WL_TRACE(2, kAreaBTextPool, fen::Ld32(r, WlLink(r) + kWlAreaSizeB), 0);
    FEN_CYCLES(2);
    fen::St32(r, WlLink(r) + kWlMode, r[6]);
    WL_SET_STATE(1, kWlBusy);
    FEN_CYCLES(4);
    fen::St16(r, WlLink(r) + kWlHostId, r[5]);
    fen::St16(r, WlLink(r) + kWlHostChannel, r[4]);
    FEN_CALL_OVERLAY(DrvHostPeriodFromMac);
    FEN_CYCLES(16);
    fen::St16(r, WlLink(r) + kWlHostHash, r[0]);
    fen::St16(r, WlLink(r) + kWlHost34, kHostWord34);
    fen::St16(r, WlLink(r) + kWlHostRecordBytes, kXchRecordBytes);
    fen::St16(r, WlLink(r) + kWlHost10, 2);
    fen::St16(r, WlLink(r) + kWlHost16, 0);
    fen::St16(r, WlLink(r) + kWlHost12, 0);
    fen::St16(r, WlLink(r) + kWlHost0E, 1);
    fen::St16(r, WlLink(r) + kWlHostMode0, r[6] == 0 ? 1 : 0);
    if (r[6] == 0 || r[6] == 4) {
        FEN_CALL(Ov2WlHostStart);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    WL_TRACE(3, kModeTextPool, r[6], 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// Start completion past its push of r3 and lr: the data set when a data source
// is installed, else the open; a failure fails the link (9).
fen::Flow StartDoneRest(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[1] = fen::Ld16(r, r[0] + kWlEvResult);
    if (r[1] != 0) {
        WL_SET_RESULT(1, r[1]);
        WL_SET_STATE(1, kWlFailed);
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, WlLink(r) + kWlDataSource) != 0) {
        FEN_CALL(Ov2WlDataSet);
    } else {
        FEN_CALL(Ov2WlOpen);
    }
    FEN_CYCLES(2);
    if (r[0] == 0) WL_SET_STATE(2, kWlFailed);
    FEN_POP_RETURN(kR3);
}
} // namespace

// Host start completion.
FEN_FUNC(Ov2WlStartDone) {
    fen::Push(r, kR3 | kLr);
    return StartDoneRest(f, r);
}

// The same completion entered with r3 and lr already pushed.
FEN_FUNC_INSIDE(Ov2WlStartDoneB) { return StartDoneRest(f, r); }

// Data set completion: the open follows; a failure fails the link (9).
FEN_FUNC(Ov2WlDataSetDone) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld16(r, r[0] + kWlEvResult);
    if (r[1] != 0) {
        WL_SET_RESULT(1, r[1]);
        WL_SET_STATE(1, kWlFailed);
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(Ov2WlOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) WL_SET_STATE(2, kWlFailed);
    FEN_POP_RETURN(kR3);
}

// The host's peer events: the open activates the link, peers join (through
// the peer filter, a refused one disconnected) and leave.
FEN_FUNC(Ov2WlPeerEvent) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = fen::Ld16(r, r[4] + kWlEvPeer);
    r[5] = fen::Lsl(1, r[6]) & 0xFFFF; // an index of 16 or more has no bit
    r[1] = fen::Ld16(r, r[4] + kWlEvResult);
    if (r[1] != 0) {
        WL_SET_RESULT(1, r[1]);
        WL_SET_STATE(1, kWlFailed);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[4] + kWlEvCode);
    switch (r[0]) {
    case kPeerOpened:
        FEN_CALL(Ov2WlActivate);
        FEN_CYCLES(2);
        if (r[0] == 0) WL_SET_STATE(2, kWlFailed);
        break;
    case kPeerQuiet: break;
    case kPeerJoined:
        WL_TRACE(1, kJoinTextPool, r[6], 0);
        FEN_CYCLES(3);
        r[1] = fen::Ld32(r, WlLink(r) + kWlPeerFilter);
        if (r[1] != 0) {
            r[0] = r[4];
            FEN_CALL_ADDRESS_NTH(r[1], 2);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = 0;
                r[1] = r[6];
                FEN_CALL_OVERLAY(DrvCmdSend13);
                FEN_CYCLES(2);
                if (r[0] != kWlAccepted) {
                    WL_SET_RESULT(2, r[0]);
                    WL_SET_STATE(3, kWlFailed);
                }
                break;
            }
        }
        FEN_CYCLES(4);
        r[1] = WlLink(r);
        fen::St16(r, r[1] + kWlPeerMask, fen::Ld16(r, r[1] + kWlPeerMask) | r[5]);
        break;
    case kPeerLeft:
        WL_TRACE(3, kLeaveTextPool, r[6], 0);
        FEN_CYCLES(4);
        r[1] = WlLink(r);
        fen::St16(r, r[1] + kWlPeerMask, fen::Ld16(r, r[1] + kWlPeerMask) & ~r[5]);
        break;
    default: WL_TRACE(4, kPeerOtherTextPool, r[0], 0); break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The activation events: mode 2 starts exchange sequence A from the active
// state, mode 4 the exchange of records (state 5); other modes stay active.
FEN_FUNC(Ov2WlActiveEvent) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld16(r, r[4] + kWlEvResult);
    if (r[1] != 0) {
        WL_SET_RESULT(1, r[1]);
        WL_SET_STATE(1, kWlFailed);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[4] + kWlEvCodeA);
    if (r[0] == kActiveQuiet) FEN_POP_RETURN(kR4);
    if (r[0] != kActivated) {
        WL_TRACE(2, kActiveOtherTextPool, r[0], 0);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, WlLink(r) + kWlMode);
    if (r[0] == 2) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, WlLink(r) + kWlState);
        if (r[0] == kWlActive) {
            FEN_CALL(Ov2WlSequenceAStart);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                WL_TRACE(1, kSequenceRefusedTextPool, 0, 0);
                WL_SET_STATE(2, kWlFailed);
            }
        } else if (r[0] != kWlSequenceA) {
            WL_SET_STATE(3, kWlActive);
        }
    } else if (r[0] == 4) {
        FEN_CYCLES(6);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 1);
        r[0] = WlLink(r) + kWlExchangeA;
        r[1] = kSequenceRecords;
        r[2] = kSequenceSlots;
        r[3] = kXchRecordBytes;
        FEN_CALL_OVERLAY(DrvCmdSequenceA);
        FEN_CYCLES(2);
        r[fen::SP] += 8;
        if (r[0] != 0) {
            WL_SET_RESULT(2, r[0]);
            WL_SET_STATE(4, kWlFailed);
        } else {
            WL_SET_STATE(5, kWlExchanging);
        }
    } else {
        WL_SET_STATE(6, kWlActive);
    }
    FEN_POP_RETURN(kR4);
}

// Completion that goes on with command 9; a refusal or a failure resets.
FEN_FUNC(Ov2WlThenCmd9) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld16(r, r[0] + kWlEvResult);
    if (r[1] != 0) {
        WL_SET_RESULT(1, r[1]);
        FEN_CALL_NTH(Ov2WlReset, 1);
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(Ov2WlCmd9);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        WL_TRACE(1, kCmd9RefusedTextPool, 0, 0);
        FEN_CALL_NTH(Ov2WlReset, 2);
    }
    FEN_POP_RETURN(kR3);
}

// Completion that goes on with the disconnect; a failure stops the link.
FEN_FUNC(Ov2WlThenDisconnect) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld16(r, r[0] + kWlEvResult);
    if (r[1] != 0) {
        WL_SET_RESULT(1, r[1]);
        FEN_CALL(Ov2WlLinkStop);
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(Ov2WlDisconnect);
    FEN_CYCLES(2);
    if (r[0] == 0) WL_SET_STATE(1, kWlFailed);
    FEN_POP_RETURN(kR3);
}

// Starts exchange sequence A (state 6); a refusal is only recorded.
FEN_FUNC(Ov2WlSequenceAStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    WL_SET_STATE(1, kWlSequenceA);
    FEN_CYCLES(3);
    r[0] = WlLink(r) + kWlExchangeC;
    r[1] = kSequenceRecords;
    FEN_CALL_OVERLAY(DrvCmdSequenceAStart);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == kWlAccepted) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    WL_SET_RESULT(1, r[4]);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

namespace {
// The stop of exchange sequence A; a refusal is only recorded.
template <int Copy>
fen::Flow StopSequenceA(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = WlLink(r) + kWlExchangeC;
    FEN_CALL_OVERLAY(DrvForwardF);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == kWlAccepted) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    WL_SET_RESULT(1, r[4]);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}
} // namespace

// Stops exchange sequence A (mode 2's stop).
FEN_FUNC(Ov2WlForwardF) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    return StopSequenceA<0>(f, r);
}

// Stops exchange sequence A only while it runs (state 6); otherwise issues nothing.
FEN_FUNC(Ov2WlForwardFIf6) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld32(r, WlLink(r) + kWlState) != kWlSequenceA) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    WL_SET_STATE(1, kWlBusy);
    return StopSequenceA<1>(f, r);
}
