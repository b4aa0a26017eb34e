// The game's connect and handle-start entries, the request the worker
// carries out and its poll, and the begin of the text-protocol session with
// the reply's two texts.
#include <initializer_list>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

namespace {
inline u32 WorkArea(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolMainStep) + kSvcqGlobalsWorkArea); }
} // namespace

// Takes the service from Q state 0 to the probe with the caller's user name;
// 0 when refused.
FEN_FUNC(SvcqConnect) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(SvcqErrorPending);
    FEN_CYCLES(4);
    // Without a work area there is no Q state to leave: refused.
    if (r[0] != 0 || WorkArea(r) == 0 || fen::Ld32(r, WorkArea(r) + kSvcWorkAreaQState) != kSvcqStateIdle) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St32(r, WorkArea(r) + kSvcWorkAreaConnectRoutine, r[5]);
    fen::St32(r, WorkArea(r) + kSvcWorkAreaConnectArg, r[6]);
    r[5] = 0;
    if (fen::Ld16(r, r[4]) != 0) {
        r[0] = 0;
        r[1] = WorkArea(r) + kSvcWorkAreaUserName;
        r[2] = kSvcqUserNameBytes;
        FEN_CALL(SysCpuFill16);
        r[0] = r[4];
        FEN_CALL(SvcqWideLength);
        r[5] = r[0] > kSvcqUserNameMaxUnits ? kSvcqUserNameMaxUnits : r[0];
        r[0] = r[4];
        r[1] = WorkArea(r) + kSvcWorkAreaUserName;
        r[2] = 2 * r[5];
        FEN_CALL(SysCpuCopy16);
    }
    FEN_CYCLES(4);
    fen::St16(r, WorkArea(r) + kSvcWorkAreaUserName + 2 * r[5], 0);
    FEN_CALL(SvcqLinkStep);
    FEN_CYCLES(4);
    if (r[0] == kSvcqLinkPhaseConnected) {
        r[0] = kSvcqStateProbe;
        FEN_CALL(SvcqStateSet);
        r[0] = fen::Ld32(r, WorkArea(r) + kSvcWorkAreaBufferA);
        FEN_CALL(SvcqProbeStart);
    } else {
        r[0] = kSvcqErrorNoLink;
        r[1] = fen::Ld32(r, kSvcqConnectLinkDetailPool);
        FEN_CALL(SvcqFail);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Arms the handle set from Q states 3, 5 and 6 and enters the handle phase;
// 0 when refused.
FEN_FUNC(SvcqHandleStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[4] = r[3];
    FEN_CALL(SvcqErrorPending);
    FEN_CYCLES(4);
    r[1] = WorkArea(r);
    r[2] = r[1] == 0 ? 0 : fen::Ld32(r, r[1] + kSvcWorkAreaQState);
    if (r[0] != 0 || r[1] == 0 || r[2] < kSvcqStateCompleted || r[2] == kSvcqStateHandles) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St32(r, r[1] + kSvcWorkAreaHandleStartRoutine, r[5]);
    fen::St32(r, r[1] + kSvcWorkAreaHandleStartArg, r[6]);
    r[0] = kSvcqStateHandles;
    FEN_CALL(SvcqStateSet);
    FEN_CYCLES(10);
    r[fen::SP] -= 16;
    fen::OutArg(r, 0, r[4]);
    for (u32 i = 1; i < 4; i++) fen::OutArg(r, i, fen::InArg(r, f, i - 1));
    r[1] = WorkArea(r) + kSvcWorkAreaRequest;
    r[0] = r[1] + kSvcqRequestTextA;
    r[1] += kSvcqRequestTextB;
    r[2] = fen::Ld32(r, kSvcqHandleStartCompletionPool);
    r[3] = 0;
    FEN_CALL(SvcqHandleSetArm);
    r[fen::SP] += 16;
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stores the handle job's routines and starts its pass counter.
FEN_FUNC(SvcqHandleSetArm) {
    FEN_CYCLES(20);
    r[12] = fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolArm) + kSvcqHandleSetGlobalsHandleSet);
    fen::St32(r, r[12] + kSvcqHandleSetDone, r[2]);
    fen::St32(r, r[12] + kSvcqHandleSetDoneArg, r[3]);
    fen::St32(r, r[12] + kSvcqHandleSetEntryRoutine, fen::InArg(r, f, 0));
    fen::St32(r, r[12] + kSvcqHandleSetEntryArg, fen::InArg(r, f, 1));
    fen::St32(r, r[12] + kSvcqHandleSetDropRoutine, fen::InArg(r, f, 2));
    fen::St32(r, r[12] + kSvcqHandleSetDropArg, fen::InArg(r, f, 3));
    for (u32 at : {kSvcqHandleSetChanged, kSvcqHandleSetPhase, kSvcqHandleSetPasses, kSvcqHandleSetBytes28})
        fen::St8(r, r[12] + at, 0);
    fen::St32(r, r[12] + kSvcqHandleSetState, 1);
    if (fen::Ld32(r, r[12] + kSvcqHandleSetArray) == 0)
        fen::St8(r, r[12] + kSvcqHandleSetPasses, fen::Ld8(r, r[12] + kSvcqHandleSetPasses) + 1);
    fen::St8(r, r[12] + kSvcqHandleSetPasses, fen::Ld8(r, r[12] + kSvcqHandleSetPasses) + 1);
    FEN_RETURN_LR();
}

namespace {
// The worker request on the stack at SP: the user name and the request's
// identification text; r4 = the request record.
fen::Flow FillWorkerRequest(fen::Frame& f, u32* r, u32 routineAPool, u32 routineBPool) {
    FEN_CYCLES(20);
    for (u32 i = 0; i < kSvcqWorkerRequestBytes; i += 4) fen::St32(r, r[fen::SP] + i, 0);
    r[0] = fen::Ld32(r, r[4] + kSvcqRequestUserName);
    FEN_CALL(SvcqWideLength);
    r[2] = 2 * r[0] + 2;
    r[0] = fen::Ld32(r, r[4] + kSvcqRequestUserName);
    r[1] = r[fen::SP] + kSvcqWorkerRequestName;
    FEN_CALL(SysByteCopy);
    r[0] = r[fen::SP] + kSvcqWorkerRequestIdText;
    r[1] = r[4] + kSvcqRequestIdText;
    FEN_CALL(StrCopy);
    fen::St32(r, r[fen::SP] + kSvcqWorkerRequestAllocate, fen::Ld32(r, routineAPool));
    fen::St32(r, r[fen::SP] + kSvcqWorkerRequestSecond, fen::Ld32(r, routineBPool));
    return fen::Flow::Next;
}
} // namespace

// Builds the worker request and submits it with a new worker block; the
// submit's result.
FEN_FUNC(SvcqRequestStart) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kSvcqWorkerRequestBytes;
    r[12] = fen::Ld32(r, kSvcqRequestGlobalsPoolStart);
    fen::St32(r, r[12] + kSvcqRequestGlobalsReplyRoutine, r[0]);
    fen::St32(r, r[12] + kSvcqRequestGlobalsReplyArg, r[1]);
    r[4] = fen::Ld32(r, r[12] + kSvcqRequestGlobalsRequest);
    r[5] = fen::Ld32(r, r[4] + kSvcqRequestCallerRecord);
    r[0] = r[5];
    FEN_CALL(SysgForward6B);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = r[5] + kSirHandle;
        r[1] = fen::Ld32(r, r[5] + kSirCode);
        r[2] = r[4] + kSvcqRequestDescriptionText;
        FEN_CALL_NTH(SysgHandleDescribe, 1);
    } else {
        r[0] = r[4] + kSvcqRequestDescription;
        FEN_CALL(SysgHandleIsKind1);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            FEN_CALL(SysTickGet);
            FEN_CYCLES(10);
            {
                const fen::u64 a = fen::u64{fen::Ld32(r, kSvcqStampMultiplierHighPool)} << 32 |
                                   fen::Ld32(r, kSvcqStampMultiplierLowPool);
                const fen::u64 v = (fen::u64{r[1]} << 32 | r[0]) * a + fen::Ld32(r, kSvcqStampIncrementPool);
                r[1] = static_cast<u32>(v >> 32);
            }
            r[0] = r[4] + kSvcqRequestDescription;
            FEN_CALL(SysgHandleExtraSet);
        } else {
            r[0] = r[5] + kSirOwn;
            FEN_CALL(SysgHandleIsLocal);
            FEN_CYCLES(4);
            if (r[0] != 0) {
                for (u32 i = 0; i < 12; i += 4)
                    fen::St32(r, r[4] + kSvcqRequestDescription + i, fen::Ld32(r, r[5] + kSirOwn + i));
            } else {
                r[0] = r[4] + kSvcqRequestDescription;
                FEN_CALL(SysgRandomRecordInit);
            }
        }
        r[0] = r[4] + kSvcqRequestDescription;
        r[1] = fen::Ld32(r, r[4] + kSvcqRequestHandleCode);
        r[2] = r[4] + kSvcqRequestDescriptionText;
        FEN_CALL_NTH(SysgHandleDescribe, 2);
    }
    FEN_DO(FillWorkerRequest(f, r, kSvcqStartRoutineAPool, kSvcqStartRoutineBPool));
    r[0] = 0;
    r[1] = fen::Ld32(r, kSvcqWorkerBlockSizePool);
    r[2] = 4;
    FEN_CALL(SvcqBlockAlloc);
    r[6] = r[0];
    fen::St32(r, r[4] + kSvcqRequestWorker, r[6]);
    FEN_CALL(SysTickGet);
    fen::St32(r, r[4] + kSvcqRequestFirstSubmit, r[0]);
    fen::St32(r, r[4] + kSvcqRequestFirstSubmit + 4, r[1]);
    r[0] = r[fen::SP];
    r[1] = r[6];
    FEN_CALL(SvcqIdentityStart);
    r[fen::SP] += kSvcqWorkerRequestBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// Takes the reply out of the worker and releases it and its block; r4 the
// request, the reply at SP.
fen::Flow TakeReply(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    r[0] = r[fen::SP];
    FEN_CALL_NTH(SvcqIdentityResult, nth);
    return fen::Flow::Next;
}
fen::Flow ReleaseWorker(fen::Frame& f, u32* r, u32 nthSvcqIdentityRelease, u32 nthSysgCallHook) {
    FEN_CYCLES(4);
    FEN_CALL_NTH(SvcqIdentityRelease, nthSvcqIdentityRelease);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[4] + kSvcqRequestWorker);
    r[2] = 0;
    FEN_CALL_NTH(SysgCallHook, nthSysgCallHook);
    fen::St32(r, r[4] + kSvcqRequestWorker, 0);
    return fen::Flow::Next;
}
} // namespace

// Waits for the worker in request state 1: a ready reply begins the session,
// a failed attempt is resubmitted until the time limit passes.
FEN_FUNC(SvcqRequestPoll) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kSvcqWorkerReplyBytes;
    r[6] = fen::Ld32(r, kSvcqRequestGlobalsPoolPoll);
    r[4] = fen::Ld32(r, r[6] + kSvcqRequestGlobalsRequest);
    r[5] = fen::Ld32(r, r[4] + kSvcqRequestCallerRecord);
    FEN_CALL_NTH(SvcqIdentityState, 1);
    FEN_CYCLES(4);
    if (r[0] == kSvcqWorkerStatusReply) {
        FEN_DO(TakeReply(f, r, 1));
        // The reply leaves text A room for 300 bytes: bounded to its 256-byte field.
        r[0] = r[4] + kSvcqRequestTextA;
        r[1] = r[fen::SP] + kSvcqWorkerReplyTextA;
        r[2] = kSvcqRequestTextBytes - 1;
        FEN_CALL(StrCopyN);
        fen::St8(r, r[4] + kSvcqRequestTextA + kSvcqRequestTextBytes - 1, 0);
        r[0] = r[4] + kSvcqRequestTextB;
        r[1] = r[fen::SP] + kSvcqWorkerReplyTextB;
        FEN_CALL(StrCopy);
        FEN_DO(ReleaseWorker(f, r, 1, 1));
        r[0] = r[5];
        FEN_CALL(SysgForward6B);
        FEN_CYCLES(6);
        r[1] = r[4] + kSvcqRequestTextB;
        if (r[0] == 0) {
            r[0] = r[4] + kSvcqRequestTextA;
            r[2] = fen::Ld32(r, kSvcqPollCompletionPool);
            r[3] = 3;
            FEN_CALL(SvcqSessionBegin_at_022E2F0C);
        } else {
            r[0] = r[4] + kSvcqRequestTextA;
            r[2] = fen::Ld32(r, r[6] + kSvcqRequestGlobalsReplyArg);
            r[3] = fen::Ld32(r, r[6] + kSvcqRequestGlobalsReplyRoutine);
            FEN_CALL_ADDRESS(r[3]);
        }
        r[fen::SP] += kSvcqWorkerReplyBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL_NTH(SvcqIdentityState, 2);
    if (r[0] == kSvcqWorkerStatusWorking) {
        r[fen::SP] += kSvcqWorkerReplyBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(SysTickGet);
    FEN_CYCLES(12);
    {
        const fen::u64 now = fen::u64{r[1]} << 32 | r[0];
        const fen::u64 stamp = fen::u64{fen::Ld32(r, r[4] + kSvcqRequestFirstSubmit + 4)} << 32 |
                               fen::Ld32(r, r[4] + kSvcqRequestFirstSubmit);
        const fen::u64 scaled = (now - stamp) << 6;
        r[0] = static_cast<u32>(scaled);
        r[1] = static_cast<u32>(scaled >> 32);
    }
    r[2] = fen::Ld32(r, kSvcqPollTickRatePool);
    r[3] = 0;
    FEN_CALL(HookDivU64);
    FEN_CYCLES(6);
    if (r[1] == 0 && r[0] <= fen::Ld32(r, kSvcqPollTimeLimitPool)) {
        FEN_CALL_NTH(SvcqIdentityRelease, 2);
        r[fen::SP] += kSvcqWorkerReplyBytes - kSvcqWorkerRequestBytes;
        FEN_DO(FillWorkerRequest(f, r, kSvcqPollRoutineAPool, kSvcqPollRoutineBPool));
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, r[4] + kSvcqRequestWorker);
        FEN_CALL(SvcqIdentityStart);
        r[fen::SP] += kSvcqWorkerRequestBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(TakeReply(f, r, 2));
    FEN_DO(ReleaseWorker(f, r, 3, 2));
    r[0] = kSvcqErrorNoLink;
    r[1] = fen::Ld32(r, r[fen::SP] + kSvcqWorkerReplyCode);
    FEN_CALL(SvcqFail);
    r[fen::SP] += kSvcqWorkerReplyBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Keeps the reply's texts, arms the request time-out and starts the session;
// on success the request takes the given state.
FEN_FUNC(SvcqSessionBegin_at_022E2F0C) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqRequestGlobalsPoolSessionBegin) + kSvcqRequestGlobalsRequest);
    r[0] = r[4] + kSvcqRequestTextA;
    r[1] = r[5];
    FEN_CALL_NTH(StrCopy, 1);
    r[0] = r[4] + kSvcqRequestTextB;
    r[1] = r[6];
    FEN_CALL_NTH(StrCopy, 2);
    FEN_CALL(SysTickGet);
    fen::St32(r, r[4] + kSvcqRequestTimeoutTick, r[0]);
    fen::St32(r, r[4] + kSvcqRequestTimeoutTick + 4, r[1]);
    fen::St32(r, r[4] + kSvcqRequestTimeoutArmed, 1);
    r[fen::SP] -= 16;
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, r[7]);
    fen::OutArg(r, 2, 0);
    r[0] = fen::Ld32(r, r[4] + kSvcqRequestHolder);
    r[1] = r[4] + kSvcqRequestTextA;
    r[2] = r[4] + kSvcqRequestTextB;
    r[3] = 1;
    FEN_CALL(SvcqDocSessionStart);
    r[fen::SP] += 16;
    FEN_CALL(SvcqSessionResultReport);
    if (r[0] == 0) fen::St32(r, r[4] + kSvcqRequestState, r[8]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Starts the held session with the two texts; an idle session completes at
// once with an empty result.
FEN_FUNC(SvcqDocSessionStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 40;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = r[4] == 0 ? 0 : fen::Ld32(r, r[4]);
    if (r[8] == 0 || r[5] == 0 || r[6] == 0 || fen::Ld8(r, r[5]) == 0 || fen::Ld8(r, r[6]) == 0) {
        r[0] = 2;
        r[fen::SP] += 40;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[12] = fen::InArg(r, f, 1);
    if (r[12] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSvcqDocStartNoRoutineTextPool);
        FEN_CALL(DocSetStatusText);
        r[0] = 2;
        r[fen::SP] += 40;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (fen::Ld32(r, r[8] + kDocSessionIdle) != 0) {
        FEN_CYCLES(8);
        for (u32 i = 0; i < kSvcqEmptyResultBytes; i += 4) fen::St32(r, r[fen::SP] + i, 0);
        r[0] = r[4];
        r[1] = r[fen::SP];
        r[2] = fen::InArg(r, f, 2);
        FEN_CALL_ADDRESS(r[12]);
        r[0] = 0;
        r[fen::SP] += 40;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(14);
    r[1] = fen::Ld32(r, kSvcqDocStartHandlerPool);
    const u32 stack[] = {r[1], r[5], r[6], 0, r[7], 0, fen::InArg(r, f, 0), r[12], fen::InArg(r, f, 2)};
    for (u32 i = 0; i < 9; i++) fen::OutArg(r, i, stack[i]);
    r[0] = r[4];
    r[2] = r[1];
    r[3] = r[1];
    FEN_CALL(DocSessionStart);
    r[fen::SP] += 40;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
