// The peer session driver: once per pass of layer Q it watches the time-outs
// of the session state, re-sends or abandons unanswered messages, then steps
// the link, the message module, the peer manager and the waiting phases.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

u32 Peer0Id(u32* r) { return fen::Ld32(r, r[4] + kSvcContextPeerId); }
u32 LastPeer(u32* r) { return fen::Ld8(r, r[4] + kSvcContextLastPeer); }
u32 Role(u32* r) { return fen::Ld8(r, r[4] + kSvcContextRole); }
u32 State(u32* r) { return fen::Ld32(r, r[4] + kSvcContextSessionState); }
// The per-peer limit: the base period for every peer on top of 3000 ms.
u32 PerPeerLimit(u32* r) { return fen::Ld32(r, kSvcrDriverPeriodPool) * LastPeer(r) + kSvcrPeerLimitBaseMs; }

// r0:r1 = the milliseconds since the stamp at `stamp`; now stays in r10:r11.
fen::Flow Elapsed(fen::Frame& f, u32* r, u32 stamp, u32 nthSysTickGet, u32 nthHookDivU64) {
    FEN_CALL_NTH(SysTickGet, nthSysTickGet);
    FEN_CYCLES(14);
    r[10] = r[0];
    r[11] = r[1];
    const u32 lo = fen::Ld32(r, stamp), hi = fen::Ld32(r, stamp + 4);
    const u32 dlo = r[10] - lo, dhi = r[11] - hi - (r[10] < lo ? 1 : 0);
    r[0] = dlo << 6;
    r[1] = dhi << 6 | dlo >> 26;
    r[2] = fen::Ld32(r, kSvcrDriverDivisorPool);
    r[3] = 0;
    FEN_CALL_NTH(HookDivU64, nthHookDivU64);
    return fen::Flow::Next;
}
// After Elapsed: more than `limit` ms (at least, with `atLeast`).
bool Past(u32* r, u32 limit, bool atLeast = false) { return r[1] != 0 || (atLeast ? r[0] >= limit : r[0] > limit); }
// The time-out on `stamp` with `limit`; `fired` tells.
fen::Flow Timeout(fen::Frame& f, u32* r, u32 stamp, u32 limit, bool& fired, u32 nthSysTickGet, u32 nthHookDivU64,
                  bool atLeast = false) {
    FEN_DO(Elapsed(f, r, stamp, nthSysTickGet, nthHookDivU64));
    fired = Past(r, limit, atLeast);
    return fen::Flow::Next;
}

// r0 = SvcrSendResultCheck's verdict on the send result in r0.
fen::Flow Checked(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(SvcrSendResultCheck, nth);
    return fen::Flow::Next;
}

// The last remembered message again as kind `kind`; `stop` when its check fails.
fen::Flow Resend(fen::Frame& f, u32* r, u32 kind, bool& stop, u32 nthSvcrPeerSend, u32 nthSvcrSendResultCheck) {
    FEN_CYCLES(12);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[4] + kSvcrLastSentArgs);
    fen::OutArg(r, 1, fen::Ld32(r, r[4] + kSvcrLastSentArgCount));
    r[0] = kind;
    r[1] = fen::Ld32(r, r[4] + kSvcrLastSentPeerId);
    r[2] = fen::Ld32(r, r[4] + kSvcrLastSentAddress);
    r[3] = fen::Ld16(r, r[4] + kSvcrLastSentPort);
    FEN_CALL_NTH(SvcrPeerSend, nthSvcrPeerSend);
    r[fen::SP] += 8;
    FEN_DO(Checked(f, r, nthSvcrSendResultCheck));
    stop = r[0] != 0;
    return fen::Flow::Next;
}

// State 1: kind 64 to peer 0 up to five times, then the connection check.
fen::Flow State1(fen::Frame& f, u32* r, bool& stop, u32 nthSysTickGet, u32 nthHookDivU64,
                 u32 nthSvcrSendResultCheck) {
    FEN_CALL(SvcqStateGet);
    if (r[0] != kSvcqQState5) return fen::Flow::Next;
    bool fired;
    FEN_DO(Timeout(f, r, r[4] + kSvcContextState1Tick, fen::Ld32(r, kSvcrDriverState1LimitPool), fired, nthSysTickGet,
                   nthHookDivU64));
    if (!fired) return fen::Flow::Next;
    FEN_CYCLES(6);
    if (fen::Ld8(r, r[4] + kSvcContextRetries1) < kSvcrState1Sends) {
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        r[0] = kSvcrKind64;
        r[1] = Peer0Id(r);
        r[2] = fen::Ld32(r, r[4] + kSvcContextPeerAddress);
        r[3] = fen::Ld16(r, r[4] + kSvcContextPeerPort);
        FEN_CALL_NTH(SvcrPeerSend, 1);
        r[fen::SP] += 8;
        FEN_DO(Checked(f, r, nthSvcrSendResultCheck));
        if (r[0] != 0) {
            stop = true;
            return fen::Flow::Next;
        }
        FEN_CYCLES(8);
        fen::St8(r, r[4] + kSvcContextRetries1, fen::Ld8(r, r[4] + kSvcContextRetries1) + 1);
        // Now less a fixed amount: the next attempt comes sooner than the first.
        const u32 adjust = fen::Ld32(r, kSvcrDriverState1AdjustPool);
        const u32 lo = r[10] + adjust;
        fen::St32(r, r[4] + kSvcContextState1Tick, lo);
        fen::St32(r, r[4] + kSvcContextState1Tick + 4, r[11] + 0xFFFFFFFFu + (lo < adjust ? 1 : 0));
        return fen::Flow::Next;
    }
    r[0] = Peer0Id(r);
    FEN_CALL_NTH(SvcrPeerConnectCheck, 1);
    stop = r[0] == 0;
    return fen::Flow::Next;
}

// States 2, 3 and 5: the report to the join target once its time-out passes.
fen::Flow ReportTimeout(fen::Frame& f, u32* r, bool& stop, u32 nthSysTickGet, u32 nthHookDivU64) {
    const u32 armed = fen::Ld32(r, r[4] + kSvcContextReportTimeout);
    if (static_cast<s32>(armed) <= 0) return fen::Flow::Next;
    FEN_CYCLES(8);
    u32 limit;
    if (State(r) == kSvcSessionState3)
        limit = PerPeerLimit(r);
    else
        limit = armed == 1 ? kSvcrReportFirstLimitMs : fen::Ld32(r, kSvcrDriverPeriodPool);
    bool fired;
    FEN_DO(Timeout(f, r, r[4] + kSvcContextReportTick, limit, fired, nthSysTickGet, nthHookDivU64));
    if (!fired) return fen::Flow::Next;
    r[0] = fen::Ld32(r, r[4] + kSvcContextJoinTarget);
    FEN_CALL(SvcrPeerReport);
    FEN_CALL(SvcrStepResultReport);
    if (r[0] != 0) {
        stop = true;
        return fen::Flow::Next;
    }
    fen::St32(r, r[4] + kSvcContextReportTimeout, 0);
    return fen::Flow::Next;
}

// State 4: the two handshake timers.
fen::Flow State4(fen::Frame& f, u32* r, bool& stop, u32 nthSysTickGet, u32 nthHookDivU64,
                 u32 nthSvcrSendResultCheck) {
    const u32 limitA = fen::Ld32(r, r[4] + kSvcContextTimerALimit);
    if (limitA != 0) {
        bool fired;
        FEN_DO(Timeout(f, r, r[4] + kSvcContextTimerATick, limitA, fired, nthSysTickGet, nthHookDivU64));
        if (fired) {
            FEN_CYCLES(6);
            fen::St32(r, r[4] + kSvcContextTimerALimit, 0);
            if (Role(r) == kSvcRole3) {
                const u32 retries = (fen::Ld8(r, r[4] + kSvcContextHandshakeRetries) + 1) & 0xFF;
                fen::St8(r, r[4] + kSvcContextHandshakeRetries, retries);
                if (retries > kSvcrHandshakeRepeats) {
                    r[0] = kSvcqFailPeer;
                    r[1] = fen::Ld32(r, kSvcrDriverHandshakeDetailPool);
                    FEN_CALL(SvcqPeerFail);
                    stop = true;
                    return fen::Flow::Next;
                }
                r[0] = Peer0Id(r);
                r[1] = 0;
                FEN_CALL_NTH(SvcrHandshakeStart, 1);
                FEN_DO(Checked(f, r, nthSvcrSendResultCheck));
                if (r[0] != 0) {
                    stop = true;
                    return fen::Flow::Next;
                }
            } else {
                r[0] = 0;
                FEN_CALL(SvcrPeerConnectStep);
                if (r[0] == 0) {
                    stop = true;
                    return fen::Flow::Next;
                }
            }
        }
    }
    if (fen::Ld32(r, r[4] + kSvcContextTimerB) == 0) return fen::Flow::Next;
    bool fired;
    FEN_DO(Timeout(f, r, r[4] + kSvcContextTimerBTick, PerPeerLimit(r), fired, nthSysTickGet + 1, nthHookDivU64 + 1,
                   true));
    if (!fired) return fen::Flow::Next;
    r[0] = Peer0Id(r);
    r[1] = 0;
    FEN_CALL_NTH(SvcrHandshakeStart, 2);
    FEN_DO(Checked(f, r, nthSvcrSendResultCheck + 1));
    stop = r[0] != 0;
    return fen::Flow::Next;
}

// State 7: the state's own time-out, else the kind-6 re-sends.
fen::Flow State7(fen::Frame& f, u32* r, bool& stop, u32 nthSysTickGet, u32 nthHookDivU64, u32 nthSvcrPeerSend,
                 u32 nthSvcrSendResultCheck) {
    bool fired;
    if ((fen::Ld32(r, r[4] + kSvcContextState7Tick) | fen::Ld32(r, r[4] + kSvcContextState7Tick + 4)) != 0) {
        FEN_DO(Timeout(f, r, r[4] + kSvcContextState7Tick, fen::Ld32(r, kSvcrDriverState7LimitPool), fired,
                       nthSysTickGet, nthHookDivU64));
        if (!fired) return fen::Flow::Next;
        fen::St32(r, r[4] + kSvcContextState7Tick, 0);
        fen::St32(r, r[4] + kSvcContextState7Tick + 4, 0);
        r[0] = Peer0Id(r);
        FEN_CALL_NTH(SvcrPeerConnectCheck, 2);
        stop = r[0] == 0;
        return fen::Flow::Next;
    }
    if (fen::Ld8(r, r[4] + kSvcrLastSentKind) != kSvcrKind6) return fen::Flow::Next;
    FEN_DO(Timeout(f, r, r[4] + kSvcrLastSentTick, fen::Ld32(r, kSvcrDriverResendLimitPool), fired, nthSysTickGet + 1,
                   nthHookDivU64 + 1));
    if (!fired) return fen::Flow::Next;
    const u32 resends = (fen::Ld8(r, r[4] + kSvcrLastSentResends) + 1) & 0xFF;
    fen::St8(r, r[4] + kSvcrLastSentResends, resends);
    if (resends < kSvcrKind6Sends) return Resend(f, r, kSvcrKind6, stop, nthSvcrPeerSend, nthSvcrSendResultCheck);
    FEN_CALL_NTH(SvcrContextPairReset, 1);
    r[0] = Peer0Id(r);
    FEN_CALL_NTH(SvcrPeerConnectCheck, 3);
    stop = r[0] == 0;
    return fen::Flow::Next;
}

// State 11: a kind-2 message unanswered too long ends the join.
fen::Flow State11(fen::Frame& f, u32* r, bool& stop, u32 nthSysTickGet, u32 nthHookDivU64) {
    if (fen::Ld8(r, r[4] + kSvcrLastSentKind) != kSvcrKind2) return fen::Flow::Next;
    const u32 limit =
        fen::Ld32(r, Role(r) == kSvcRole0 ? kSvcrDriverResendLimitPool : kSvcrDriverResendLimitOtherPool);
    bool fired;
    FEN_DO(Timeout(f, r, r[4] + kSvcrLastSentTick, limit, fired, nthSysTickGet, nthHookDivU64));
    if (!fired) return fen::Flow::Next;
    FEN_CALL_NTH(SvcrContextPairReset, 2);
    r[0] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * (LastPeer(r) + 1));
    FEN_CALL_NTH(SvcrJoinEnd, 1);
    stop = r[0] == 0;
    return fen::Flow::Next;
}

// State 13: a kind-8 message unanswered is abandoned unless its count wraps.
fen::Flow State13(fen::Frame& f, u32* r, bool& stop, u32 nthSysTickGet, u32 nthHookDivU64, u32 nthSvcrPeerSend,
                  u32 nthSvcrSendResultCheck) {
    if (fen::Ld8(r, r[4] + kSvcrLastSentKind) != kSvcrKind8) return fen::Flow::Next;
    bool fired;
    FEN_DO(Timeout(f, r, r[4] + kSvcrLastSentTick, fen::Ld32(r, kSvcrDriverState1LimitPool), fired, nthSysTickGet,
                   nthHookDivU64));
    if (!fired) return fen::Flow::Next;
    const u32 resends = (fen::Ld8(r, r[4] + kSvcrLastSentResends) + 1) & 0xFF;
    fen::St8(r, r[4] + kSvcrLastSentResends, resends);
    if (resends == 0) return Resend(f, r, kSvcrKind8, stop, nthSvcrPeerSend, nthSvcrSendResultCheck);
    FEN_CALL_NTH(SvcrContextPairReset, 3);
    if (Role(r) == kSvcRole2) {
        r[0] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * LastPeer(r));
        FEN_CALL_NTH(SvcrJoinEnd, 2);
        stop = r[0] == 0;
        return fen::Flow::Next;
    }
    FEN_CALL(SvcrPeerTimeout);
    return fen::Flow::Next;
}

// The link step with its deferred release and the report deadline.
fen::Flow LinkStep(fen::Frame& f, u32* r) {
    r[5] = fen::Ld32(r, r[4] + kSvcContextLinkRecord);
    if (r[5] == 0) return fen::Flow::Next;
    FEN_CYCLES(10);
    r[6] = fen::Ld32(r, kSvcrDriverBlockGlobalsPool);
    fen::St32(r, r[6] + kSvcBlockGlobalsDeferred24, 0);
    fen::St32(r, r[6] + kSvcBlockGlobalsDeferred20, 0);
    r[0] = r[5];
    FEN_CALL(SvcrUpperCall);
    if (fen::Ld32(r, r[6] + kSvcBlockGlobalsDeferred20) != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        FEN_CALL(SvcqLinkRecordFree);
        fen::St32(r, r[4] + kSvcContextLinkRecord, 0);
    }
    r[5] = fen::Ld32(r, r[4] + kSvcContextLinkRecord);
    if (r[5] == 0) return fen::Flow::Next;
    r[0] = r[5];
    FEN_CALL(SvcrLinkStatus);
    if (r[0] == 0) return fen::Flow::Next;
    const u32 lo = fen::Ld32(r, r[4] + kSvcContextReportDeadline),
              hi = fen::Ld32(r, r[4] + kSvcContextReportDeadline + 4);
    if ((lo | hi) == 0) return fen::Flow::Next;
    FEN_CALL_NTH(SysTickGet, 2);
    FEN_CYCLES(6);
    if (r[1] > hi || (r[1] == hi && r[0] > lo)) {
        r[0] = kSvcqFailPeer;
        r[1] = fen::Ld32(r, kSvcrDriverDeadlineDetailPool);
        FEN_CALL_NTH(SvcqPeerFail, 2);
    }
    return fen::Flow::Next;
}

// The per-call tail of the full step; `stop` when a phase ends the call.
fen::Flow Tail(fen::Frame& f, u32* r, bool& stop, u32 nthSysTickGet, u32 nthHookDivU64) {
    FEN_CYCLES(6);
    u32 state = State(r);
    if ((state == kSvcSessionState11 || state == kSvcSessionState6) &&
        (fen::Ld32(r, r[4] + kSvcContextCycleTick) | fen::Ld32(r, r[4] + kSvcContextCycleTick + 4)) != 0) {
        bool fired;
        FEN_DO(Timeout(f, r, r[4] + kSvcContextCycleTick, fen::Ld32(r, kSvcrDriverCycleLimitPool), fired,
                       nthSysTickGet, nthHookDivU64));
        if (fired) {
            r[0] = 1;
            r[1] = 0;
            r[2] = 0;
            r[3] = r[4] + kSvcContextJoinRecord;
            FEN_CALL(SvcrPeerCycle);
        }
    }
    FEN_DO(LinkStep(f, r));

    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
    FEN_CALL(SvcrMsgStep);
    // A release asked for during the walk is done once it is over.
    r[6] = fen::Ld32(r, kSvcrDriverBlockGlobalsPool);
    fen::St32(r, r[6] + kSvcBlockGlobalsDeferred12, 0);
    fen::St32(r, r[6] + kSvcBlockGlobalsDeferred16, 1);
    FEN_CALL(SvcrEntryDispatch);
    fen::St32(r, r[6] + kSvcBlockGlobalsDeferred16, 0);
    if (fen::Ld32(r, r[6] + kSvcBlockGlobalsDeferred12) == 1) {
        fen::St32(r, r[6] + kSvcBlockGlobalsDeferred12, 0);
        FEN_CALL(SvcrMsgArrayRelease);
    }
    r[0] = fen::Ld32(r, r[4] + kSvcContextWorkArea);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, r[0] + kSvcWorkAreaPeerManager);
        FEN_CALL_NTH(SvcUpperHandlerStep, 2);
    }

    FEN_CYCLES(8);
    if (State(r) == kSvcSessionState18) {
        bool fired;
        FEN_DO(Timeout(f, r, r[4] + kSvcContextStartTick, fen::Ld32(r, kSvcrDriverPeriodPool), fired,
                       nthSysTickGet + 2, nthHookDivU64 + 1));
        if (fired) {
            FEN_CALL(SvcrSessionStart);
            if (r[0] != 0) {
                stop = true;
                return fen::Flow::Next;
            }
        }
    }
    FEN_CALL(SvcrWaitPeersA);
    if (r[0] == 0) {
        stop = true;
        return fen::Flow::Next;
    }
    FEN_CALL(SvcrWaitPeersB);
    if (r[0] == 0) {
        stop = true;
        return fen::Flow::Next;
    }
    FEN_CALL(SvcrWaitPeersC);

    FEN_CYCLES(8);
    if (fen::Ld8(r, r[4] + kSvcContextEstablishedPending) != 0 && State(r) == kSvcSessionState10) {
        fen::St8(r, r[4] + kSvcContextMemberLimit, LastPeer(r));
        FEN_CALL(SvcqPeerReport);
        fen::St8(r, r[4] + kSvcContextEstablishedPending, 0);
        r[12] = fen::Ld32(r, r[4] + kSvcContextEstablished);
        if (r[12] != 0) {
            r[0] = fen::Ld32(r, r[4] + kSvcContextEstablishedArg);
            FEN_CALL_ADDRESS(r[12]);
        }
    }
    return fen::Flow::Next;
}

} // namespace

// r0 = 1: the full step of the session state; 0: the message module and the
// peer manager only.
FEN_FUNC(SvcrDriver) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[7] = r[0];
    FEN_CALL(SvcContextGet);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kSaved);
    FEN_CALL(SvcqErrorPending);
    if (r[0] != 0) FEN_POP_RETURN(kSaved);

    if (r[7] == 0) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
        if (r[0] != 0) FEN_CALL(SvcrMsgRequestStep);
        r[0] = fen::Ld32(r, r[4] + kSvcContextWorkArea);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, r[0] + kSvcWorkAreaPeerManager);
            FEN_CALL_NTH(SvcUpperHandlerStep, 1);
        }
        FEN_POP_RETURN(kSaved);
    }

    FEN_CYCLES(4);
    bool stop = false;
    switch (State(r)) {
    case 0: FEN_POP_RETURN(kSaved);
    case kSvcSessionState1: FEN_DO(State1(f, r, stop, 1, 1, 1)); break;
    case kSvcSessionState2:
    case kSvcSessionState3:
    case kSvcSessionState5: FEN_DO(ReportTimeout(f, r, stop, 3, 2)); break;
    case kSvcSessionState4: FEN_DO(State4(f, r, stop, 4, 3, 2)); break;
    case kSvcSessionState7: FEN_DO(State7(f, r, stop, 6, 5, 2, 4)); break;
    case kSvcSessionState11: FEN_DO(State11(f, r, stop, 8, 7)); break;
    case kSvcSessionState13: FEN_DO(State13(f, r, stop, 9, 8, 3, 5)); break;
    default: break;
    }
    if (!stop) FEN_DO(Tail(f, r, stop, 10, 9));
    FEN_POP_RETURN(kSaved);
}
