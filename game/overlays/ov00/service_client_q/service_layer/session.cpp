// The request's completion steps over the text-protocol session, the session
// holder routines layer Q calls the session through, and the error pairs of
// session results.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

namespace {
// r0 = the holder's session object, 0 for no holder or no session.
inline u32 HeldSession(u32* r, u32 holder) { return holder == 0 ? 0 : fen::Ld32(r, holder); }
} // namespace

// Reports a session result: 1 and 2 as fatal, 3 and 4 as session failures,
// any other nonzero result as its own code; r0 comes back.
FEN_FUNC(SvcqSessionResultReport) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kSvcqResultReportBasePool);
    switch (r[4]) {
    case 1: r[0] = kSvcqErrorFatal, r[1] -= 1; break;
    case 2: r[0] = kSvcqErrorFatal, r[1] -= 2; break;
    case 3: r[0] = kSvcqErrorSession, r[1] -= 10; break;
    case 4: r[0] = kSvcqErrorSession, r[1] -= 20; break;
    default: r[0] = r[4]; break;
    }
    FEN_CALL(SvcqFail);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Sets handler slot k (0..8) of the held session.
FEN_FUNC(SvcqSessionSlotSet) {
    FEN_CYCLES(5);
    r[12] = HeldSession(r, r[0]);
    if (r[12] == 0) {
        r[0] = 2;
        FEN_RETURN_LR();
    }
    if (r[1] >= kSvcqSessionSlots) {
        fen::Push(r, kR3 | kLr);
        r[1] = fen::Ld32(r, kSvcqSlotBadTextPool);
        FEN_CALL(DocSetStatusText);
        r[0] = 2;
        FEN_POP_RETURN(kR3);
    }
    fen::St32(r, r[12] + kDocSessionSlots + 8 * r[1], r[2]);
    fen::St32(r, r[12] + kDocSessionSlots + 8 * r[1] + 4, r[3]);
    r[0] = 0;
    FEN_RETURN_LR();
}

// One processing pass of the held session.
FEN_FUNC(SvcqSessionProcess) {
    FEN_CYCLES(5);
    r[12] = HeldSession(r, r[0]);
    if (r[12] == 0) {
        r[0] = 2;
        FEN_RETURN_LR();
    }
    if (fen::Ld32(r, r[12] + kDocSessionIdle) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[1] = 0;
    FEN_TAIL(DocSessionProcess);
}

// Destroys the held session.
FEN_FUNC(SvcqSessionDestroy) {
    FEN_CYCLES(4);
    if (HeldSession(r, r[0]) == 0) FEN_RETURN_LR();
    FEN_TAIL(DocSessionDestroy);
}

// Sends a request with a completion routine; an idle session completes it at
// once with an empty result.
FEN_FUNC(SvcqSessionRequest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kSvcqCompletionRecordBytes + 4;
    r[4] = r[0];
    r[5] = HeldSession(r, r[4]);
    if (r[5] == 0 || r[1] == 0) {
        r[0] = 2;
        r[fen::SP] += kSvcqCompletionRecordBytes + 4;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[12] = fen::InArg(r, f, 0);
    if (r[12] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSvcqRequestNoRoutineTextPool);
        FEN_CALL_NTH(DocSetStatusText, 1);
        r[0] = 2;
        r[fen::SP] += kSvcqCompletionRecordBytes + 4;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (fen::Ld32(r, r[5] + kDocSessionIdle) != 0) {
        FEN_CYCLES(8);
        for (u32 i = 0; i < kSvcqCompletionRecordBytes; i += 4) fen::St32(r, r[fen::SP] + i, 0);
        r[0] = r[4];
        r[1] = r[fen::SP];
        r[2] = fen::InArg(r, f, 1);
        FEN_CALL_ADDRESS(r[12]);
        r[0] = 0;
        r[fen::SP] += kSvcqCompletionRecordBytes + 4;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (fen::Ld32(r, r[5] + kDocSessionState) == kDocSessionStateRefusing) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSvcqRequestRefusedTextPool);
        FEN_CALL_NTH(DocSetStatusText, 2);
        r[0] = 2;
        r[fen::SP] += kSvcqCompletionRecordBytes + 4;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[fen::SP] += kSvcqCompletionRecordBytes + 4;
    fen::Pop(r, kR4 | kR5 | kLr);
    FEN_TAIL(DocComposeMessageB);
}

// Hands a value pair to the held session.
FEN_FUNC(SvcqSessionSend) {
    FEN_CYCLES(6);
    r[12] = HeldSession(r, r[0]);
    if (r[12] == 0) {
        r[0] = 2;
        FEN_RETURN_LR();
    }
    if (fen::Ld32(r, r[12] + kDocSessionIdle) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    if (fen::Ld32(r, r[12] + kDocSessionState) == kDocSessionStateRefusing) {
        fen::Push(r, kR3 | kLr);
        r[1] = fen::Ld32(r, kSvcqSendRefusedTextPool);
        FEN_CALL(DocSetStatusText);
        r[0] = 2;
        FEN_POP_RETURN(kR3);
    }
    FEN_TAIL(DocSetFieldByCode);
}

// Closes and resets the held session unless it is idle.
FEN_FUNC(SvcqSessionCloseReset) {
    FEN_CYCLES(5);
    r[12] = HeldSession(r, r[0]);
    if (r[12] == 0 || fen::Ld32(r, r[12] + kDocSessionIdle) != 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 1;
    FEN_CALL(DocSessionClose);
    r[0] = r[4];
    FEN_CALL(DocSessionReset);
    FEN_POP_RETURN(kR4);
}

namespace {
// SvcqSessionRequest(holder, value, 0, 0; routine, 0) and its report; r4 the
// holder.
fen::Flow RequestAndReport(fen::Frame& f, u32* r, u32 value, u32 routinePool, u32 nthSvcqSessionRequest,
                           u32 nthSvcqSessionResultReport) {
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::Ld32(r, routinePool));
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[1] = value;
    r[2] = 0;
    r[3] = 0;
    FEN_CALL_NTH(SvcqSessionRequest, nthSvcqSessionRequest);
    r[fen::SP] += 8;
    FEN_CALL_NTH(SvcqSessionResultReport, nthSvcqSessionResultReport);
    return fen::Flow::Next;
}
} // namespace

// Completion of request states 2 and 3: state 2 checks the identifier and
// finishes the request, state 3 asks for the next step.
FEN_FUNC(SvcqRequestComplete) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, fen::Ld32(r, kSvcqRequestGlobalsPoolComplete) + kSvcqRequestGlobalsRequest);
    fen::St32(r, r[6] + kSvcqRequestTimeoutArmed, 0);
    r[0] = fen::Ld32(r, r[5] + kSvcqCompletionCode);
    if (r[0] != 0) {
        FEN_CALL_NTH(SvcqSessionResultReport, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(10);
    for (u32 i = 0; i < kSvcqRequestLastResultBytes; i += 4)
        fen::St32(r, r[6] + kSvcqRequestLastResult + i, fen::Ld32(r, r[5] + i));
    r[0] = fen::Ld32(r, r[6] + kSvcqRequestState);
    if (r[0] == 2) {
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, r[6] + kSvcqRequestCallerRecord);
        if (fen::Ld32(r, r[1] + kSirNumber) != fen::Ld32(r, r[5] + kSvcqCompletionValue)) {
            r[0] = kSvcqErrorSession;
            r[1] = fen::Ld32(r, kSvcqCompleteMismatchDetailPool);
            FEN_CALL(SvcqFail);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        fen::St32(r, r[6] + kSvcqRequestState, kSvcqRequestStateDone);
        r[0] = 1;
        r[1] = fen::Ld32(r, kSvcqCompleteMessagePool);
        r[2] = 0;
        r[3] = kSvcqRequestStateDone;
        FEN_CALL(SvcqComposeMessage);
        FEN_CALL_NTH(SvcqSessionResultReport, 2);
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        FEN_CYCLES(6);
        r[12] = fen::Ld32(r, r[6] + kSvcqRequestStatusRoutine);
        r[0] = 0;
        r[1] = fen::Ld32(r, r[5] + kSvcqCompletionValue);
        r[2] = fen::Ld32(r, r[6] + kSvcqRequestStatusArg);
        FEN_CALL_ADDRESS(r[12]);
        FEN_CALL(SvcqPeerManagerStart);
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        r[0] = fen::Ld32(r, r[5] + kSvcqCompletionValue);
        FEN_CALL(SvcqMsgChannelOpen);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[0] == 3)
        FEN_DO(RequestAndReport(f, r, fen::Ld32(r, r[5] + kSvcqCompletionValue), kSvcqCompleteRoutinePool, 1, 3));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// Describes the request's handle word with the caller's own handle into the
// buffer at SP; r6 = the request.
fen::Flow DescribeHandle(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[6] + kSvcqRequestCallerRecord) + kSirOwn;
    r[1] = fen::Ld32(r, r[6] + kSvcqRequestHandleCode);
    r[2] = r[fen::SP];
    FEN_CALL_NTH(SysgHandleDescribe, nth);
    return fen::Flow::Next;
}
} // namespace

// Completion of request states 3 and 4: the exchange that proves the
// caller's handle. A failed result is left to the request's time-out.
FEN_FUNC(SvcqRequestEvent) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kSvcqDescriptionBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, fen::Ld32(r, kSvcqRequestGlobalsPoolEvent) + kSvcqRequestGlobalsRequest);
    if (fen::Ld32(r, r[5] + kSvcqCompletionCode) != 0) {
        r[fen::SP] += kSvcqDescriptionBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld32(r, r[6] + kSvcqRequestState);
    if (r[0] == 3) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + kSvcqCompletionText) != 0) {
            r[0] = r[4];
            FEN_CALL(SvcqSessionCloseReset);
            r[0] = fen::Ld32(r, kSvcqEventRestartRoutinePool);
            r[1] = 0;
            FEN_CALL(SvcqRequestStart);
            fen::St32(r, r[6] + kSvcqRequestState, kSvcqRequestStateWorker);
        } else {
            FEN_DO(DescribeHandle(f, r, 1));
            r[0] = r[4];
            r[1] = fen::Ld32(r, kSvcqEventSendValuePool);
            r[2] = r[fen::SP];
            FEN_CALL(SvcqSessionSend);
            FEN_CALL_NTH(SvcqSessionResultReport, 1);
            if (r[0] == 0) {
                fen::St32(r, r[6] + kSvcqRequestState, 4);
                FEN_DO(
                    RequestAndReport(f, r, fen::Ld32(r, r[5] + kSvcqCompletionValue), kSvcqEventRoutinePool, 1, 2));
            }
        }
    } else if (r[0] == 4) {
        FEN_DO(DescribeHandle(f, r, 2));
        r[0] = r[fen::SP];
        r[1] = r[5] + kSvcqCompletionText;
        FEN_CALL(StrCompare);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            FEN_DO(RequestAndReport(f, r, fen::Ld32(r, r[5] + kSvcqCompletionValue), kSvcqEventRoutinePool, 2, 3));
        } else {
            r[0] = r[6] + kSvcqRequestDescription;
            r[1] = fen::Ld32(r, r[6] + kSvcqRequestHandleCode);
            r[2] = r[fen::SP];
            FEN_CALL_NTH(SysgHandleDescribe, 3);
            r[0] = fen::Ld32(r, r[6] + kSvcqRequestCallerRecord);
            r[1] = r[6] + kSvcqRequestDescription;
            r[2] = fen::Ld32(r, r[5] + kSvcqCompletionValue);
            FEN_CALL(SysgRecordCrc);
            fen::St32(r, r[6] + kSvcqRequestState, 2);
            r[0] = r[4];
            r[1] = r[6] + kSvcqRequestLastResult;
            r[2] = 0;
            FEN_CALL(SvcqRequestComplete);
        }
    }
    r[fen::SP] += kSvcqDescriptionBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
