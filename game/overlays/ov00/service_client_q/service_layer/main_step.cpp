// The periodic step of service layer Q and the small routines it shares with
// its neighbours: the Q state, failure reports, the text-protocol result
// check, the session opener, the request step and the datagram probe that
// asks the probe server whether the service may go on.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"

using namespace ov00;

namespace {
// The five session event routines go into these slots, in this order.
constexpr u32 kEventSlots[] = {0, 3, 7, 1, 2};
constexpr u32 kSessionSteps = 5;

// The Q state's sub-step.
fen::Flow RunState(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    switch (fen::Ld32(r, r[4] + kSvcWorkAreaQState)) {
    case kSvcqStateProbe:
        FEN_CALL(SvcqProbePoll);
        FEN_CYCLES(4);
        if (r[0] == kSvcqProbeRefused) {
            r[0] = kSvcqErrorRefused;
            r[1] = fen::Ld32(r, kSvcqMainProbeRefusedDetailPool);
            FEN_CALL_NTH(SvcqFail, 1);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        if (r[0] == kSvcqProbeLimited) {
            r[0] = kSvcqErrorLimited;
            r[1] = fen::Ld32(r, kSvcqMainProbeLimitedDetailPool);
            FEN_CALL_NTH(SvcqFail, 2);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        if (r[0] != kSvcqProbeGoOn) return fen::Flow::Next;
        r[0] = r[4] + kSvcWorkAreaSessionHolder;
        r[1] = fen::Ld32(r, r[4] + kSvcWorkAreaRequest + kSvcqRequestX);
        r[2] = kSvcqSessionCreateB;
        r[3] = kSvcqSessionCreateC;
        FEN_CALL(SvcqDocSessionOpen);
        FEN_CALL_NTH(SvcqDocResultCheck, 1);
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        for (r[5] = 0; r[5] < 5; r[5]++) {
            FEN_CYCLES(8);
            r[0] = r[4] + kSvcWorkAreaSessionHolder;
            r[1] = kEventSlots[r[5]];
            r[2] = fen::Ld32(r, kSvcqMainEventRoutinePool + 4 * r[5]);
            r[3] = 0;
            FEN_CALL(SvcqSessionSlotSet);
            FEN_CALL_NTH(SvcqDocResultCheck, 2);
            if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = kSvcqStateRequest;
        FEN_CALL(SvcqStateSet);
        FEN_CALL(SvcqRequestBegin);
        return fen::Flow::Next;
    case kSvcqStateRequest: FEN_CALL(SvcqRequestStep); return fen::Flow::Next;
    case kSvcqStateCompleted:
    case kSvcqStateHandles:
        FEN_CALL_NTH(SvcqHandleSetStep, 1);
        r[0] = 0;
        FEN_CALL_NTH(SvcrDriver, 1);
        return fen::Flow::Next;
    case kSvcqStatePeers:
        r[0] = 1;
        FEN_CALL_NTH(SvcrDriver, 2);
        FEN_CALL_NTH(SvcqHandleSetStep, 2);
        return fen::Flow::Next;
    case kSvcqStateEntries:
        FEN_CALL(SvcqEntriesStep);
        FEN_CALL_NTH(SvcqHandleSetStep, 3);
        FEN_CYCLES(6);
        r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolMainStep) + kSvcqGlobalsWorkArea);
        r[0] = fen::Ld8(r, r[4] + kSvcWorkAreaContext + kSvcContextRole);
        if (r[0] == 2 || r[0] == 3) {
            r[0] = 1;
            FEN_CALL_NTH(SvcrDriver, 3);
        } else if (fen::Ld32(r, r[4] + kSvcWorkAreaPeerManager) != 0) {
            r[0] = 0;
            FEN_CALL_NTH(SvcrDriver, 4);
        }
        return fen::Flow::Next;
    default: return fen::Flow::Next;
    }
}
} // namespace

// One pass of layer Q: the link watch, the Q state's sub-step while nothing
// is pending, then the deferred channel close.
FEN_FUNC(SvcqMainStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(SvcqLinkWatch);
    if (r[0] != 0) FEN_CALL(SvcqEmptyHook);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolMainStep) + kSvcqGlobalsWorkArea);
    if (r[4] == 0 || fen::Ld32(r, r[4] + kSvcWorkAreaQState) == kSvcqStateIdle) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(SvcqErrorPending);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_DO(RunState(f, r));

    FEN_CYCLES(8);
    r[6] = fen::Ld32(r, kSvcqGlobalsPoolMainStep);
    if (fen::Ld8(r, fen::Ld32(r, r[6]) + kSvcWorkAreaContext + kSvcContextChannelClose) == 1) {
        r[0] = fen::Ld32(r, fen::Ld32(r, r[6]) + kSvcWorkAreaContext + kSvcContextMsgChannel);
        if (r[0] != 0) {
            FEN_CALL(SvcqMsgChannelClose);
            fen::St32(r, fen::Ld32(r, r[6]) + kSvcWorkAreaContext + kSvcContextMsgChannel, 0);
        }
        fen::St8(r, fen::Ld32(r, r[6]) + kSvcWorkAreaContext + kSvcContextChannelClose, 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Does nothing; the step calls it after a link loss.
FEN_FUNC(SvcqEmptyHook) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Keeps the Q state as the previous one and sets the new one.
FEN_FUNC(SvcqStateSet) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolStateSet) + kSvcqGlobalsWorkArea);
    fen::St32(r, r[1] + kSvcWorkAreaPrevQState, fen::Ld32(r, r[1] + kSvcWorkAreaQState));
    fen::St32(r, r[1] + kSvcWorkAreaQState, r[0]);
    FEN_RETURN_LR();
}

// Records a failure of the request, tells the status routine and idles the
// request; nothing without a request or a code.
FEN_FUNC(SvcqFail) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = fen::Ld32(r, fen::Ld32(r, kSvcqRequestGlobalsPoolFail) + kSvcqRequestGlobalsRequest);
    if (r[6] == 0 || r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SvcqSetError);
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, r[6] + kSvcqRequestStatusRoutine);
    if (r[12] != 0) {
        r[0] = r[4];
        r[1] = 0;
        r[2] = fen::Ld32(r, r[6] + kSvcqRequestStatusArg);
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_CALL(SvcqRequestIdle);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Returns the request to state 0 and disarms its time-out.
FEN_FUNC(SvcqRequestIdle) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSvcqRequestGlobalsPoolIdle) + kSvcqRequestGlobalsRequest);
    if (r[1] != 0) {
        r[0] = 0;
        fen::St32(r, r[1] + kSvcqRequestState, r[0]);
        fen::St32(r, r[1] + kSvcqRequestTimeoutArmed, r[0]);
    }
    FEN_RETURN_LR();
}

// Reports a nonzero text-protocol result as the error pair of the Q state;
// the result comes back unchanged. A result outside 1..4 is reported with
// itself as the code, as the session result report does.
FEN_FUNC(SvcqDocResultCheck) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CYCLES(10);
    switch (r[4]) {
    case 1: r[0] = kSvcqErrorFatal, r[1] = 0xFFFFFFFF; break;
    case 2: r[0] = kSvcqErrorFatal, r[1] = 0xFFFFFFFE; break;
    case 3: r[0] = kSvcqErrorSession, r[1] = 0xFFFFFFF6; break;
    case 4: r[0] = kSvcqErrorSession, r[1] = 0xFFFFFFEC; break;
    default: r[0] = r[4], r[1] = 0; break;
    }
    r[5] = r[0];
    r[2] = fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolDocResultCheck) + kSvcqGlobalsWorkArea);
    r[3] = fen::Ld32(r, r[2] + kSvcWorkAreaQState);
    switch (r[3]) {
    case kSvcqStateProbe:
    case kSvcqStateRequest: r[1] += fen::Ld32(r, kSvcqDocResultBaseRequestPool); break;
    case kSvcqStateHandles: r[1] += fen::Ld32(r, kSvcqDocResultBaseHandlePool); break;
    case kSvcqStatePeers: r[1] += fen::Ld32(r, kSvcqDocResultBasePeerPool); break;
    default: r[1] += fen::Ld32(r, kSvcqDocResultBaseOtherPool); break;
    }
    r[6] = r[1];
    if (r[3] == kSvcqStateProbe) {
        FEN_CALL_NTH(SvcqFail, 1);
    } else if (r[3] == kSvcqStateRequest) {
        if (static_cast<s32>(fen::Ld32(r, r[2] + kSvcWorkAreaRequest + kSvcqRequestState)) < 1)
            FEN_CALL_NTH(SvcqFail, 2);
    } else if (r[3] == kSvcqStatePeers) {
        FEN_CALL(SvcqPeerFail);
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(SvcqHandleSetFail);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Creates the text-protocol session in the holder once the upper library is
// ready; 2 otherwise.
FEN_FUNC(SvcqDocSessionOpen) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, fen::Ld32(r, kSvcqUpperReadyPool)) != 1 || r[0] == 0) {
        r[0] = 2;
        FEN_RETURN_LR();
    }
    FEN_TAIL(DocSessionCreate);
}

// Hands the request to the worker and waits for it (request state 1).
FEN_FUNC(SvcqRequestBegin) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kSvcqRequestBeginRoutinePool);
    r[1] = 0;
    FEN_CALL(SvcqRequestStart);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSvcqRequestGlobalsPoolBegin) + kSvcqRequestGlobalsRequest);
    fen::St32(r, r[1] + kSvcqRequestState, kSvcqRequestStateWorker);
    fen::St32(r, r[1] + kSvcqRequestTimeoutArmed, 0);
    FEN_POP_RETURN(kR3);
}

// The request's step: the worker's poll in state 1, the session's pass and
// the time-out in states 2 to 4.
FEN_FUNC(SvcqRequestStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqRequestGlobalsPoolStep) + kSvcqRequestGlobalsRequest);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(SvcqErrorPending);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kSvcqRequestState);
    if (r[0] == kSvcqRequestStateWorker) {
        FEN_CALL(SvcqRequestPoll);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[0] < 2 || r[0] > 4) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = fen::Ld32(r, r[4] + kSvcqRequestHolder);
    if (fen::Ld32(r, r[0]) != 0) FEN_CALL(SvcqSessionProcess);
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[4] + kSvcqRequestTimeoutArmed) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(SysTickGet);
    FEN_CYCLES(12);
    {
        // ((now - stamp) << 6) / rate, all in 64 bits.
        const fen::u64 now = fen::u64{r[1]} << 32 | r[0];
        const fen::u64 stamp = fen::u64{fen::Ld32(r, r[4] + kSvcqRequestTimeoutTick + 4)} << 32 |
                               fen::Ld32(r, r[4] + kSvcqRequestTimeoutTick);
        const fen::u64 scaled = (now - stamp) << 6;
        r[0] = static_cast<u32>(scaled);
        r[1] = static_cast<u32>(scaled >> 32);
    }
    r[2] = fen::Ld32(r, kSvcqRequestTickRatePool);
    r[3] = 0;
    FEN_CALL(HookDivU64);
    FEN_CYCLES(6);
    if (r[1] == 0 && r[0] <= fen::Ld32(r, kSvcqRequestTimeLimitPool)) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = kSvcqErrorSession;
    r[1] = fen::Ld32(r, kSvcqRequestTimeoutDetailPool);
    FEN_CALL(SvcqFail);
    fen::St32(r, r[4] + kSvcqRequestTimeoutArmed, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sends the probe datagram with the caller's text; 0 when the server does
// not resolve, -1 without a socket, else nonzero.
FEN_FUNC(SvcqProbeStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 0x100;
    r[5] = r[0];
    r[4] = fen::Ld32(r, kSvcqProbePoolStart);
    r[0] = fen::Ld32(r, kSvcqProbeTextBufferPool);
    r[1] = r[5];
    FEN_CALL(StrCopy);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kSvcqProbeSocket, 0xFFFFFFFF);
    r[6] = fen::Ld32(r, kSvcqProbeHostTextPool);
    if (fen::Ld8(r, r[6]) == 0) {
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, kSvcqProbeHostFormatPool);
        r[2] = r[5];
        FEN_CALL(SysVariadicForwardA);
        r[6] = r[fen::SP];
    }
    r[0] = r[6];
    r[1] = fen::Ld32(r, kSvcqProbePortPool);
    r[2] = fen::Ld32(r, kSvcqProbeAddressPool);
    FEN_CALL(ULibResolveOrParseHost);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[fen::SP] += 0x100;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 2;
    r[1] = 2;
    r[2] = 0;
    FEN_CALL(ULibSockSocket);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSvcqProbeSocket, r[0]);
    if (r[0] == 0xFFFFFFFF) {
        r[fen::SP] += 0x100;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St8(r, r[4] + kSvcqProbeKind, kSvcqProbeKindValue);
    r[0] = r[5];
    FEN_CALL_NTH(StrLength, 1);
    r[2] = r[0] + 1;
    r[0] = fen::Ld32(r, kSvcqProbeDatagramTextPool);
    r[1] = r[5];
    FEN_CALL(MemCopy);
    r[0] = r[5];
    FEN_CALL_NTH(StrLength, 2);
    fen::St32(r, r[4] + kSvcqProbeLength, r[0] + kSvcqProbeHeaderBytes);
    FEN_CALL(ULibSendToTimed);
    fen::St32(r, r[4] + kSvcqProbeResends, 0);
    r[0] = 1;
    r[fen::SP] += 0x100;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// Closes the probe's socket and leaves the result; r0 = the result.
fen::Flow ProbeFinish(fen::Frame& f, u32* r, u32 result, u32 nth) {
    FEN_CYCLES(4);
    r[5] = result;
    r[0] = fen::Ld32(r, r[4] + kSvcqProbeSocket);
    FEN_CALL_NTH(ULibSockClose, nth);
    fen::St32(r, fen::Ld32(r, kSvcqProbeResultPool), r[5]);
    r[0] = r[5];
    return fen::Flow::Next;
}
// The poll's frame: the answer, the sender's address record, its length and
// the flags word of the answer.
constexpr u32 kPollBuffer = 0, kPollSender = 64, kPollLength = 72, kPollFlags = 76, kPollFrame = 80;
} // namespace

// One look at the probe: 0 while waiting; 1 go on, 2 refused, 3 limited. An
// unanswered probe is sent twice, 2000 ms apart.
FEN_FUNC(SvcqProbePoll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kPollFrame;
    r[4] = fen::Ld32(r, kSvcqProbePoolPoll);
    r[0] = fen::Ld32(r, r[4] + kSvcqProbeSocket);
    if (r[0] == 0xFFFFFFFF) {
        fen::St32(r, fen::Ld32(r, kSvcqProbeResultPool), kSvcqProbeGoOn);
        r[0] = kSvcqProbeGoOn;
        r[fen::SP] += kPollFrame;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(ULibSockCanRead);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        fen::St32(r, r[fen::SP] + kPollLength, 8);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, r[fen::SP] + 8 + kPollSender);
        fen::OutArg(r, 1, r[fen::SP] + 8 + kPollLength);
        r[0] = fen::Ld32(r, r[4] + kSvcqProbeSocket);
        r[1] = r[fen::SP] + 8 + kPollBuffer;
        r[2] = kSvcqProbeReplyBytes;
        r[3] = 0;
        FEN_CALL(ULibSockRecvFrom);
        r[fen::SP] += 8;
        r[1] = r[0];
        r[0] = r[fen::SP] + kPollBuffer;
        r[2] = r[fen::SP] + kPollSender;
        r[3] = r[fen::SP] + kPollFlags;
        FEN_CALL(ULibCheckDatagramReply);
        FEN_CYCLES(4);
        if (r[0] == 0) {
            r[1] = fen::Ld32(r, r[fen::SP] + kPollFlags);
            FEN_DO(ProbeFinish(f, r,
                               (r[1] & 1)   ? kSvcqProbeRefused
                               : (r[1] & 2) ? kSvcqProbeLimited
                                            : kSvcqProbeGoOn,
                               1));
            r[fen::SP] += kPollFrame;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CALL(ULibMilliseconds);
    FEN_CYCLES(5);
    if (r[0] > fen::Ld32(r, r[4] + kSvcqProbeSentAt) + kSvcqProbeResendMs) {
        if (fen::Ld32(r, r[4] + kSvcqProbeResends) == 1) {
            FEN_DO(ProbeFinish(f, r, kSvcqProbeGoOn, 2));
            r[fen::SP] += kPollFrame;
            FEN_POP_RETURN(kR4 | kR5);
        }
        FEN_CALL(ULibSendToTimed);
        fen::St32(r, r[4] + kSvcqProbeResends, fen::Ld32(r, r[4] + kSvcqProbeResends) + 1);
    }
    r[0] = 0;
    r[fen::SP] += kPollFrame;
    FEN_POP_RETURN(kR4 | kR5);
}
