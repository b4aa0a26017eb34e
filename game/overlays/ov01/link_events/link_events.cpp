// The driver's completion and event routines of the link: each reads the
// driver's result record with interrupts masked, moves the link record,
// tells the application through its event or receive handler, and issues the
// next step towards the target state. A failed result marks the link failed
// (the idle, stopped and active levels) or resets it towards stopped.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
// The routines whose pools hold the link record next to another record reach
// both through the words that hold them alone elsewhere in the overlay: the
// state getter's, the host request's and the set-up's.
constexpr u32 kStatePool = kStateGetPool, kRequestPool = kReqHostRequestPool, kStatusPool = kInitStatusPool;

// The body of a completion routine between SysIrqDisable and SysIrqRestore:
// r5 = the result record, r6 = the link record, r4 = the saved mask.
template <u32 StatePool, class Body>
inline fen::Flow Masked(fen::Frame& f, u32* r, Body&& body) {
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[0];
    FEN_CALL(SysIrqDisable);
    r[4] = r[0];
    r[6] = fen::Ld32(r, StatePool);
    FEN_DO(body());
    FEN_CYCLES(4);
    r[0] = r[4];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

inline u32 Result(u32* r) { return fen::Ld16(r, r[5] + kEvResult); }
inline u32 Target(u32* r) { return fen::Ld32(r, r[6] + kLsTarget); }
inline void SetState(u32* r, u32 v) { fen::St32(r, r[6] + kLsState, v); }
inline void SetTarget(u32* r, u32 v) { fen::St32(r, r[6] + kLsTarget, v); }
} // namespace

// The reset hub, once with the target set to stopped first; the link failed.
#define OV1_RESET(nth) FEN_CALL_NTH(Ov1DrvCmdIssue, nth)
#define OV1_RESET_TO_STOP(nth)  \
    SetTarget(r, kLinkStopped); \
    OV1_RESET(nth)
#define OV1_FAIL() SetState(r, kLinkError)
// The application's event handler, when one is set, with the record.
#define OV1_TELL(nth)                             \
    r[12] = fen::Ld32(r, r[6] + kLsEventHandler); \
    if (r[12] != 0) {                             \
        r[0] = r[5];                              \
        FEN_CALL_ADDRESS_NTH(r[12], nth);         \
    }

namespace {
// The idle level (start and step-down done): on to the target.
template <u32 StatePool>
inline fen::Flow IdleLevel(fen::Frame& f, u32* r) {
    return Masked<StatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) != 0) {
            OV1_FAIL();
            return fen::Flow::Next;
        }
        switch (Target(r)) {
        case kLinkStopped: FEN_CALL(Ov1StepStop); break;
        case kLinkIdle: SetState(r, kLinkIdle); break;
        case kLinkHost:
        case kLinkChild: FEN_CALL(Ov1StepUp); break;
        default: break;
        }
        return fen::Flow::Next;
    });
}
} // namespace

FEN_FUNC(Ov1OnStartDone) { return IdleLevel<kOnStartDoneStatePool>(f, r); }

// The stopped level: stopped reached, or the climb restarted from it with the
// request data kept.
FEN_FUNC(Ov1OnStopDone) {
    return Masked<kStatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) != 0) {
            OV1_FAIL();
            return fen::Flow::Next;
        }
        switch (Target(r)) {
        case kLinkStopped: SetState(r, kLinkStopped); break;
        case kLinkIdle:
            SetState(r, kLinkBusy);
            FEN_CALL(Ov1StepStart);
            break;
        case kLinkHost:
            SetState(r, kLinkStopped);
            r[1] = fen::Ld32(r, kRequestPool);
            r[0] = fen::Ld32(r, r[1] + kReqAnnounce);
            r[1] = fen::Ld16(r, r[1] + kReqAnnounceLength);
            FEN_CALL(Ov1LinkRequestHost);
            break;
        case kLinkChild:
            SetState(r, kLinkStopped);
            r[1] = fen::Ld32(r, kRequestPool);
            r[0] = fen::Ld32(r, r[1] + kReqJoinFilter);
            FEN_CALL(Ov1LinkRequestChild);
            break;
        default: break;
        }
        return fen::Flow::Next;
    });
}

namespace {
// Towards a child from the active level: the explicit host when one was
// given, else a scan from the configuration's channel; a refused step resets
// towards stopped, a scan with no allowed channel fails.
template <int Site>
inline fen::Flow ChildStart(fen::Frame& f, u32* r) {
    r[1] = fen::Ld32(r, kRequestPool);
    if (fen::Ld32(r, r[1] + kReqHostRecord) != 0) {
        FEN_CALL(Ov1StepConnect);
    } else {
        FEN_CALL(Ov1ScanParamsBuild);
        if (r[0] == 0) {
            OV1_FAIL();
            return fen::Flow::Next;
        }
        FEN_CALL(Ov1StepScan);
    }
    if (r[0] == 0) {
        SetTarget(r, kLinkStopped);
        FEN_CALL(Ov1DrvCmdIssue);
    }
    return fen::Flow::Next;
}
// Towards a host: the host parameters, then command 7.
template <int Site>
inline fen::Flow HostStart(fen::Frame& f, u32* r) {
    FEN_CALL(Ov1HostParamsBuild);
    FEN_CALL(Ov1StepHostParams);
    if (r[0] == 0) {
        SetTarget(r, kLinkStopped);
        FEN_CALL(Ov1DrvCmdIssue);
    }
    return fen::Flow::Next;
}
} // namespace

// The active level after command 5. The first host start after a step up
// measures the channels before it builds the host parameters.
FEN_FUNC(Ov1OnStepUpDone) {
    return Masked<kStatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) != 0) {
            OV1_FAIL();
            return fen::Flow::Next;
        }
        switch (Target(r)) {
        case kLinkStopped:
        case kLinkIdle: FEN_CALL(Ov1StepDown); break;
        case kLinkHost:
            FEN_CALL_NTH(Ov1StepIndication, 1);
            if (r[0] == 0) break;
            if (fen::Ld32(r, r[6] + kLsMeasure) == 1) {
                fen::St32(r, r[6] + kLsMeasure, 0);
                fen::St16(r, r[6] + kLsChannel, 0);
                fen::St16(r, r[6] + kLsMinMeasure, kMeasureCeiling);
                r[0] = 0;
                FEN_CALL_NTH(Ov1NextAllowedChannel, 1);
                if (r[0] == 0) {
                    r[0] = 0;
                    FEN_CALL_NTH(Ov1NextAllowedChannel, 2);
                }
                r[0] &= 0xFFFF;
                FEN_CALL(Ov1ChannelMeasure);
                break;
            }
            FEN_DO(HostStart<1>(f, r));
            break;
        case kLinkChild:
            FEN_CALL_NTH(Ov1StepIndication, 2);
            if (r[0] == 0) break;
            FEN_DO(ChildStart<1>(f, r));
            break;
        default: break;
        }
        return fen::Flow::Next;
    });
}

FEN_FUNC(Ov1OnStepDownDone) { return IdleLevel<kOnStepDownDoneStatePool>(f, r); }

// Indication 8 is fatal: the link stays failed.
FEN_FUNC(Ov1OnIndication) {
    return Masked<kOnIndicationStatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) == 8) {
            SetTarget(r, kLinkError);
            SetState(r, kLinkError);
        }
        return fen::Flow::Next;
    });
}

// The active level after command 1: the own slot is 0 again, the
// application hears of it, and the climb goes on by the target.
FEN_FUNC(Ov1OnResetDone) {
    return Masked<kStatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) != 0) {
            OV1_FAIL();
            return fen::Flow::Next;
        }
        fen::St16(r, r[6] + kLsOwnSlot, 0);
        OV1_TELL(1);
        switch (Target(r)) {
        case kLinkStopped:
        case kLinkIdle: FEN_CALL(Ov1StepDown); break;
        case kLinkHost: FEN_DO(HostStart<2>(f, r)); break;
        case kLinkChild: FEN_DO(ChildStart<2>(f, r)); break;
        default: break;
        }
        return fen::Flow::Next;
    });
}

// Command 7 done: the host step follows; its failure code is kept for the
// application.
FEN_FUNC(Ov1OnHostParamsDone) {
    return Masked<kStatePool>(f, r, [&]() -> fen::Flow {
        r[7] = Result(r);
        if (r[7] != 0) {
            r[1] = fen::Ld32(r, kStatusPool);
            fen::St32(r, r[1] + kStatusLastError, r[7]);
            OV1_RESET_TO_STOP(1);
            return fen::Flow::Next;
        }
        switch (Target(r)) {
        case kLinkStopped:
        case kLinkIdle: OV1_RESET(2); break;
        case kLinkHost:
            r[0] = Ov1OnHostEvent_routine.address;
            FEN_CALL_OVERLAY(DrvForwardE);
            if (r[0] != 2) {
                OV1_RESET_TO_STOP(3);
            }
            break;
        case kLinkChild:
            SetTarget(r, kLinkChild);
            OV1_RESET(4);
            break;
        default: break;
        }
        return fen::Flow::Next;
    });
}

// The host's events: running (the exchange starts), a child joined, a child
// left.
FEN_FUNC(Ov1OnHostEvent) {
    return Masked<kStatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) != 0) {
            OV1_RESET_TO_STOP(1);
            return fen::Flow::Next;
        }
        switch (fen::Ld16(r, r[5] + kEvKind8)) {
        case 0:
            fen::St16(r, r[6] + kLsOwnSlot, 0);
            switch (Target(r)) {
            case kLinkStopped:
            case kLinkIdle: OV1_RESET(2); break;
            case kLinkHost:
                FEN_CALL(Ov1StepExchange);
                if (r[0] == 0) {
                    OV1_RESET_TO_STOP(3);
                }
                break;
            case kLinkChild:
                SetTarget(r, kLinkChild);
                OV1_RESET(4);
                break;
            default: break;
            }
            break;
        case 7: OV1_TELL(1); break;
        case 9:
            OV1_TELL(2);
            r[1] = fen::Ld32(r, kStatusPool);
            fen::St32(r, r[1] + kStatusDisconnect, 1);
            break;
        default: break;
        }
        return fen::Flow::Next;
    });
}

namespace {
// On to the next allowed channel, scanning again; a refused scan resets
// towards stopped.
template <int Site>
inline fen::Flow NextChannel(fen::Frame& f, u32* r, u32 nthOv1ScanChannelNext, u32 nthOv1StepScan,
                             u32 nthOv1DrvCmdIssue) {
    FEN_CALL_NTH(Ov1ScanChannelNext, nthOv1ScanChannelNext);
    if (r[0] == 0) return fen::Flow::Next;
    FEN_CALL_NTH(Ov1StepScan, nthOv1StepScan);
    if (r[0] == 0) {
        SetTarget(r, kLinkStopped);
        FEN_CALL_NTH(Ov1DrvCmdIssue, nthOv1DrvCmdIssue);
    }
    return fen::Flow::Next;
}

// Whether a found host may be joined: an announcement of 16 bytes or more,
// one entry, the configuration's group, bit 0 of its flags, and the join
// filter's consent; the tests stop at the first that fails.
inline fen::Flow JoinAccepted(fen::Frame& f, u32* r, bool& accepted) {
    accepted = false;
    r[7] = fen::Ld32(r, r[6] + kLsScanResult);
    if (fen::Ld16(r, r[7] + kScanAnnounceLength) < 16) return fen::Flow::Next;
    if (fen::Ld16(r, r[7] + kScanCount) != 1) return fen::Flow::Next;
    r[1] = fen::Ld32(r, r[6] + kLsConfig);
    if (fen::Ld32(r, r[7] + kScanGroupId) != fen::Ld32(r, r[1] + kCfgGroupId)) return fen::Flow::Next;
    if ((fen::Ld8(r, r[7] + kScanFlags) & 1) == 0) return fen::Flow::Next;
    r[1] = fen::Ld32(r, kRequestPool);
    r[12] = fen::Ld32(r, r[1] + kReqJoinFilter);
    if (r[12] == 0) return fen::Flow::Next;
    r[0] = r[7];
    FEN_CALL_ADDRESS(r[12]);
    accepted = r[0] != 0;
    return fen::Flow::Next;
}
} // namespace

// A scan's events: nothing on this channel, or a host found, which is joined
// (joining mode) or handed to the browse routine (browsing mode).
FEN_FUNC(Ov1OnScanEvent) {
    return Masked<kStatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) != 0) {
            OV1_RESET_TO_STOP(1);
            return fen::Flow::Next;
        }
        switch (Target(r)) {
        case kLinkStopped:
        case kLinkIdle: OV1_RESET(2); return fen::Flow::Next;
        case kLinkHost:
            FEN_CALL(Ov1StepScanEnd);
            if (r[0] == 0) {
                OV1_RESET_TO_STOP(3);
            }
            return fen::Flow::Next;
        case kLinkChild: break;
        default: return fen::Flow::Next;
        }
        r[1] = fen::Ld32(r, kRequestPool);
        if (fen::Ld32(r, r[1] + kReqHostRecord) != 0) return fen::Flow::Next;
        switch (fen::Ld16(r, r[5] + kEvKind8)) {
        case 4: return NextChannel<1>(f, r, 1, 1, 6);
        case 5: {
            r[0] = fen::Ld32(r, r[6] + kLsScanResult);
            r[1] = kScanResultBytes;
            FEN_CALL(SysDCacheInvalidateRange);
            if (fen::Ld32(r, r[6] + kLsScanMode) != 0) {
                bool accepted;
                FEN_DO(JoinAccepted(f, r, accepted));
                if (!accepted) return NextChannel<2>(f, r, 2, 2, 7);
                FEN_CALL_NTH(Ov1StepScanEnd, 2);
                if (r[0] == 0) {
                    OV1_RESET_TO_STOP(4);
                }
                return fen::Flow::Next;
            }
            r[0] = fen::Ld32(r, r[6] + kLsScanResult);
            FEN_CALL(InfoHeaderAccept);
            if (r[0] != 0) {
                r[12] = fen::Ld32(r, r[6] + kLsBrowse);
                if (r[12] != 0) {
                    r[0] = fen::Ld32(r, r[6] + kLsScanResult);
                    FEN_CALL_ADDRESS_NTH(r[12], 2);
                }
            }
            return NextChannel<3>(f, r, 3, 3, 9);
        }
        default:
            SetState(r, kLinkBusy);
            SetTarget(r, kLinkStopped);
            OV1_RESET(5);
            return fen::Flow::Next;
        }
    });
}

// The scan ended: connect to the host it found, or go where the target now is.
FEN_FUNC(Ov1OnScanEndDone) {
    return Masked<kOnScanEndDoneStatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) != 0) {
            OV1_RESET_TO_STOP(1);
            return fen::Flow::Next;
        }
        switch (Target(r)) {
        case kLinkStopped:
        case kLinkIdle: FEN_CALL(Ov1StepDown); break;
        case kLinkHost: FEN_DO(HostStart<3>(f, r)); break;
        case kLinkChild:
            FEN_CALL(Ov1StepConnect);
            if (r[0] == 0) {
                OV1_RESET_TO_STOP(2);
            }
            break;
        default: break;
        }
        return fen::Flow::Next;
    });
}

// The child's connect events: joined (own slot number), the host left; a
// refused connect (code 12) is tried again after the reset.
FEN_FUNC(Ov1OnConnectEvent) {
    return Masked<kStatePool>(f, r, [&]() -> fen::Flow {
        r[7] = Result(r);
        if (r[7] != 0) {
            if (r[7] == 12) {
                SetTarget(r, kLinkChild);
            } else {
                SetTarget(r, kLinkStopped);
                r[1] = fen::Ld32(r, kStatusPool);
                fen::St32(r, r[1] + kStatusLastError, r[7]);
            }
            OV1_RESET(1);
            return fen::Flow::Next;
        }
        r[7] = fen::Ld32(r, r[6] + kLsState);
        switch (Target(r)) {
        case kLinkStopped:
        case kLinkIdle:
        case kLinkHost:
            if (r[7] != kLinkBusy) {
                OV1_RESET(2);
            }
            break;
        case kLinkChild:
            switch (fen::Ld16(r, r[5] + kEvKind8)) {
            case 7:
                fen::St16(r, r[6] + kLsOwnSlot, fen::Ld16(r, r[5] + kEvValue10));
                if (r[7] != kLinkChild) {
                    FEN_CALL(Ov1StepExchange);
                    if (r[0] == 0) {
                        OV1_RESET_TO_STOP(3);
                    }
                }
                break;
            case 9:
                SetTarget(r, kLinkStopped);
                if (r[7] != kLinkBusy) {
                    OV1_RESET(4);
                }
                r[1] = fen::Ld32(r, kStatusPool);
                fen::St32(r, r[1] + kStatusDisconnect, 1);
                break;
            case 6:
            case 8:
            case 26: break;
            default:
                SetState(r, kLinkBusy);
                SetTarget(r, kLinkStopped);
                OV1_RESET(5);
                break;
            }
            break;
        default: break;
        }
        return fen::Flow::Next;
    });
}

// The exchange runs: data sharing starts when the link shares data, the
// link may send, and the state becomes host or child.
FEN_FUNC(Ov1OnExchangeEvent) {
    return Masked<kOnExchangeEventStatePool>(f, r, [&]() -> fen::Flow {
        r[7] = Result(r);
        if (r[7] != 0) {
            if (r[7] != 9 && r[7] != 13 && r[7] != 15) {
                SetState(r, kLinkBusy);
                SetTarget(r, kLinkStopped);
                OV1_RESET(1);
            }
            return fen::Flow::Next;
        }
        if (fen::Ld16(r, r[5] + kEvKind4) != 10) return fen::Flow::Next;
        r[7] = Target(r);
        if (r[7] == kLinkStopped || r[7] == kLinkIdle) {
            OV1_RESET(2);
            return fen::Flow::Next;
        }
        if (r[7] != kLinkHost && r[7] != kLinkChild) return fen::Flow::Next;
        if (fen::Ld32(r, r[6] + kLsSharing) != 0) {
            r[1] = fen::Ld32(r, r[6] + kLsConfig);
            r[2] = fen::Ld16(r, r[1] + kCfgChildren) + 1;
            // Members 0 to n: the host and every child.
            r[2] = r[2] >= 32 ? 0xFFFF : ((1u << r[2]) - 1) & 0xFFFF;
            r[3] = fen::Ld16(r, r[1] + kCfgChildSendSize);
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, fen::Ld16(r, r[6] + kLsSharingMode) <= 1 ? 1 : 0);
            r[0] = fen::Ld32(r, r[6] + kLsShare1);
            r[1] = kSharingPort;
            FEN_CALL_OVERLAY(DrvCmdSequenceA);
            r[fen::SP] += 8;
            if (r[0] != 0) {
                SetTarget(r, kLinkStopped);
                OV1_RESET(3);
                return fen::Flow::Next;
            }
            fen::St32(r, r[6] + kLsSharingOn, 1);
        }
        fen::St32(r, r[6] + kLsSendReady, 1);
        SetState(r, Target(r));
        OV1_TELL(1);
        return fen::Flow::Next;
    });
}

FEN_FUNC(Ov1OnCmd33Done) {
    return Masked<kOnCmd33DoneStatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) != 0) {
            OV1_RESET_TO_STOP(1);
            return fen::Flow::Next;
        }
        OV1_TELL(1);
        return fen::Flow::Next;
    });
}

// A send is done: the link may send again.
FEN_FUNC(Ov1OnSendDone) {
    return Masked<kOnSendDoneStatePool>(f, r, [&]() -> fen::Flow {
        fen::St32(r, r[6] + kLsSendReady, 1);
        OV1_TELL(1);
        return fen::Flow::Next;
    });
}

// Port 13's data and closings, handed to the receive handler as (sender's
// slot, data, size); the host is slot 0 for a child.
FEN_FUNC(Ov1OnReceive) {
    return Masked<kOnReceiveStatePool>(f, r, [&]() -> fen::Flow {
        if (Result(r) != 0) return fen::Flow::Next;
        r[7] = fen::Ld32(r, r[6] + kLsState);
        if (r[7] != kLinkHost && r[7] != kLinkChild) return fen::Flow::Next;
        r[0] = r[7] == kLinkHost ? fen::Ld16(r, r[5] + kEvSlot) : 0;
        switch (fen::Ld16(r, r[5] + kEvKind4)) {
        case 21:
            r[1] = fen::Ld32(r, r[5] + kEvData);
            r[2] = fen::Ld16(r, r[5] + kEvSize);
            break;
        case 9:
            r[1] = 0;
            r[2] = 0;
            break;
        default: return fen::Flow::Next;
        }
        r[12] = fen::Ld32(r, r[6] + kLsRecvHandler);
        if (r[12] != 0) FEN_CALL_ADDRESS(r[12]);
        return fen::Flow::Next;
    });
}

#undef OV1_RESET
#undef OV1_RESET_TO_STOP
#undef OV1_FAIL
#undef OV1_TELL
