// The game's one complete exchange with the service: the query state and
// its thread over the query session, the reply check, and the fetch that
// polls the query on a thread of its own and starts the HTTP client with
// texts of the reply; the gates that drive the client while no error is
// pending.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"

using namespace ov00;

namespace {
inline u32 QueryGlobals(u32* r, u32 pool) { return fen::Ld32(r, pool); }
inline u32 QueryState(u32* r, u32 pool) { return fen::Ld32(r, QueryGlobals(r, pool) + kSvcqQueryGlobalsState); }
inline u32 FetchGlobals(u32* r, u32 pool) { return fen::Ld32(r, pool); }
inline u32 Fetch(u32* r, u32 pool) { return fen::Ld32(r, FetchGlobals(r, pool) + kSvcqFetchGlobalsFetch); }
} // namespace

// Creates the one query state through the caller's allocator.
FEN_FUNC(SvcqQueryCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = QueryGlobals(r, kSvcqQueryGlobalsPoolCreate);
    if (fen::Ld32(r, r[6] + kSvcqQueryGlobalsState) != 0) {
        r[0] = kSvcqErrorFatal;
        r[1] = fen::Ld32(r, kSvcqQueryCreateDetailPool);
        FEN_CALL_NTH(SvcqSetError, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld32(r, kSvcqQueryAllocArgPool);
    r[1] = fen::Ld32(r, kSvcqQueryStateSizePool);
    FEN_CALL_ADDRESS(r[4]);
    FEN_CYCLES(4);
    fen::St32(r, r[6] + kSvcqQueryGlobalsState, r[0]);
    if (r[0] == 0) {
        r[0] = kSvcqErrorFatal;
        r[1] = fen::Ld32(r, kSvcqQueryCreateDetailPool);
        FEN_CALL_NTH(SvcqSetError, 2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[6] = r[0];
    r[1] = 0;
    r[2] = fen::Ld32(r, kSvcqQueryStateSizePool);
    FEN_CALL(SysByteFill);
    fen::St32(r, r[6] + kSvcqQueryStateAlloc, r[4]);
    fen::St32(r, r[6] + kSvcqQueryStateRelease, r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears the query session and gives the state back.
FEN_FUNC(SvcqQueryRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = QueryGlobals(r, kSvcqQueryGlobalsPoolRelease);
    r[4] = fen::Ld32(r, r[5] + kSvcqQueryGlobalsState);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[4] + kSvcqQueryStateSession;
    FEN_CALL(SvcqSessionClear);
    r[0] = fen::Ld32(r, kSvcqQueryReleaseArgPool);
    r[1] = r[4];
    r[2] = 0;
    r[12] = fen::Ld32(r, r[4] + kSvcqQueryStateRelease);
    FEN_CALL_ADDRESS(r[12]);
    fen::St32(r, r[5] + kSvcqQueryGlobalsState, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// Records the start's failure and returns 0; r4 the state, `clear` whether
// the session already holds a request to clear.
fen::Flow StartFailed(fen::Frame& f, u32* r, bool clear, u32 nthSvcqSessionClear, u32 nthSvcqSetError) {
    FEN_CYCLES(4);
    if (clear) {
        r[0] = r[4] + kSvcqQueryStateSession;
        FEN_CALL_NTH(SvcqSessionClear, nthSvcqSessionClear);
    }
    r[0] = kSvcqErrorFatal;
    r[1] = fen::Ld32(r, kSvcqQueryStartDetailPool);
    FEN_CALL_NTH(SvcqSetError, nthSvcqSetError);
    r[0] = 0;
    r[fen::SP] += kSvcqLoginRecordBytes + 4 * kSvcqSessionConfigWords + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// Builds the query's request with the login fields and the text and starts
// its thread one priority step above the caller's.
FEN_FUNC(SvcqQueryStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kSvcqLoginRecordBytes + 4 * kSvcqSessionConfigWords + 8;
    r[5] = r[0];
    r[4] = QueryState(r, kSvcqQueryGlobalsPoolStart);
    fen::St32(r, r[4] + kSvcqQueryStateOutput, r[1]);
    FEN_CYCLES(24);
    for (u32 i = 0; i < kSvcqQueryOutputBytes; i += 4) fen::St32(r, r[1] + i, 0);
    if (fen::Ld32(r, r[4] + kSvcqQueryStateThreadId) != 0) {
        r[0] = r[4] + kSvcqQueryStateThread;
        FEN_CALL(SysThreadIsTerminated);
        if (r[0] != 1) return StartFailed(f, r, false, 1, 1);
    }
    FEN_CYCLES(12);
    r[6] = r[fen::SP] + kSvcqLoginRecordBytes; // the session configuration
    fen::St32(r, r[6] + 0, fen::Ld32(r, fen::Ld32(r, kSvcqQueryTextWordPool)));
    fen::St32(r, r[6] + 4, 0);
    fen::St32(r, r[6] + 8, kSvcqSessionBufferBytes);
    fen::St32(r, r[6] + 12, fen::Ld32(r, r[4] + kSvcqQueryStateAlloc));
    fen::St32(r, r[6] + 16, fen::Ld32(r, r[4] + kSvcqQueryStateRelease));
    r[0] = fen::Ld32(r, r[6]);
    r[1] = fen::Ld32(r, kSvcqQueryCompareTextPool);
    FEN_CALL(StrCompare);
    fen::St32(r, r[6] + 20, r[0] != 0 ? 1 : 0);
    fen::St32(r, r[6] + 24, fen::Ld32(r, kSvcqQueryConfigWord6Pool));
    r[0] = r[4] + kSvcqQueryStateSession;
    r[1] = r[6];
    FEN_CALL(SvcqSessionBegin);
    if (r[0] != 0) return StartFailed(f, r, false, 1, 2);
    r[0] = r[fen::SP];
    FEN_CALL(SvcqConsoleDataBuild);
    if (r[0] == 0) return StartFailed(f, r, true, 1, 3);
    r[0] = r[4] + kSvcqQueryStateSession;
    r[1] = r[fen::SP];
    r[2] = 0;
    FEN_CALL(SvcqConsoleFieldsAppend);
    if (r[0] == 0) return StartFailed(f, r, true, 2, 4);
    r[0] = r[4] + kSvcqQueryStateSession;
    r[1] = fen::Ld32(r, kSvcqQueryFieldName1Pool);
    r[2] = fen::Ld32(r, kSvcqQueryFieldValue1Pool);
    r[3] = 6;
    FEN_CALL_NTH(SvcqRequestField, 1);
    if (r[0] != 0) return StartFailed(f, r, true, 3, 5);
    r[0] = r[4] + kSvcqQueryStateSession;
    r[1] = fen::Ld32(r, kSvcqQueryFieldName2Pool);
    r[2] = r[5];
    r[3] = 4;
    FEN_CALL_NTH(SvcqRequestField, 2);
    if (r[0] != 0) return StartFailed(f, r, true, 4, 6);
    r[0] = r[4] + kSvcqQueryStateSession;
    FEN_CALL(SvcqRequestFinish);
    if (r[0] != 0) return StartFailed(f, r, true, 5, 7);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSvcqQuerySystemRecordPool) + 4);
    FEN_CALL(SysThreadGetPriority);
    r[1] = r[0] - 1;
    r[0] = r[4] + kSvcqQueryStateSession;
    FEN_CALL(SvcqExchangeStart);
    if (fen::Ld32(r, r[4] + kSvcqQueryStateThreadId) == 0) return StartFailed(f, r, true, 6, 8);
    r[0] = 1;
    r[fen::SP] += kSvcqLoginRecordBytes + 4 * kSvcqSessionConfigWords + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The query's progress: 0 none, 1 no thread yet, 2 running, 3 accepted,
// 4 failed, 5 cancelled.
FEN_FUNC(SvcqQueryPoll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = QueryState(r, kSvcqQueryGlobalsPoolPoll);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld32(r, r[4] + kSvcqQueryStateThreadId) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4] + kSvcqQueryStateThread;
    FEN_CALL(SysThreadIsTerminated);
    if (r[0] != 1) {
        r[0] = 2;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, r[4] + kSvcqQueryStateWord);
    if (r[5] == kSvcqQueryCancelled) {
        r[5] = 5;
    } else if (r[5] == kSvcqQueryReplied) {
        FEN_CALL(SvcqQueryReplyCheck);
        r[5] = r[0] != 0 ? 3 : 4;
    } else {
        r[5] = 4;
    }
    r[6] = fen::Ld32(r, r[4] + kSvcqQueryStateWord);
    r[0] = r[4] + kSvcqQueryStateSession;
    FEN_CALL(SvcqSessionClear);
    if (r[6] != kSvcqQueryCancelled && r[6] != kSvcqQueryReplied) {
        r[0] = kSvcqErrorQueryThread;
        r[1] = fen::Ld32(r, kSvcqQueryPollDetailPool);
        FEN_CALL(SvcqSetError);
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
constexpr u32 kCheckBuffer = 0, kCheckFrame = 8;
// Fails the reply check with error 16 and `detail`; returns 0.
fen::Flow ReplyRejected(fen::Frame& f, u32* r, u32 detail, u32 nth) {
    FEN_CYCLES(4);
    r[1] = detail;
    r[0] = kSvcqErrorQueryReply;
    FEN_CALL_NTH(SvcqSetError, nth);
    r[0] = 0;
    r[fen::SP] += kCheckFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
// The value of the decimal text at r0 in r0; r1 = 1 when the conversion ran
// out of range.
fen::Flow Decimal(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    FEN_CALL_NTH(StrToInt, nth);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSvcqReplyErrnoPool)) == kClibErrorRange ? 1 : 0;
    return fen::Flow::Next;
}
} // namespace

// Checks the query's reply: status 200, a count below 100; copies the two
// texts and the Y/N flag into the caller's output.
FEN_FUNC(SvcqQueryReplyCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kCheckFrame;
    r[4] = QueryState(r, kSvcqQueryGlobalsPoolReplyCheck);
    r[5] = r[4] + kSvcqQueryStateSession;
    r[0] = r[5];
    FEN_CALL(SvcqReplyParse);
    if (r[0] == 0) return ReplyRejected(f, r, fen::Ld32(r, kSvcqReplyDetailPool), 1);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSvcqReplyF1Pool);
    FEN_CALL_NTH(SvcqReplyLookup, 1);
    if (r[0] != 0) FEN_CALL(SvcqReplyDateOffset);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSvcqReplyF2Pool);
    FEN_CALL_NTH(SvcqReplyLookup, 2);
    if (r[0] == 0) return ReplyRejected(f, r, fen::Ld32(r, kSvcqReplyDetailPool), 2);
    FEN_DO(Decimal(f, r, 1));
    if (r[1] != 0) return ReplyRejected(f, r, fen::Ld32(r, kSvcqReplyDetailPool), 3);
    if (r[0] != kSvcqReplyStatusOk) return ReplyRejected(f, r, fen::Ld32(r, kSvcqReplyK1Pool) - r[0], 4);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSvcqReplyF3Pool);
    r[2] = r[fen::SP] + kCheckBuffer;
    r[3] = 4;
    FEN_CALL_NTH(SvcqReplyField, 1);
    if (static_cast<s32>(r[0]) < 1) return ReplyRejected(f, r, fen::Ld32(r, kSvcqReplyDetailPool), 5);
    r[0] = r[fen::SP] + kCheckBuffer;
    FEN_DO(Decimal(f, r, 2));
    if (r[1] != 0) return ReplyRejected(f, r, fen::Ld32(r, kSvcqReplyDetailPool), 6);
    if (static_cast<s32>(r[0]) > static_cast<s32>(kSvcqReplyCountLimit))
        return ReplyRejected(f, r, fen::Ld32(r, kSvcqReplyK2Pool) - r[0], 7);
    r[6] = fen::Ld32(r, r[4] + kSvcqQueryStateOutput);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSvcqReplyF4Pool);
    r[2] = r[6] + kSvcqQueryOutputF4;
    r[3] = kSvcqQueryOutputF4Bound;
    FEN_CALL_NTH(SvcqReplyField, 2);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSvcqReplyF5Pool);
    r[2] = r[6] + kSvcqQueryOutputF5;
    r[3] = kSvcqQueryOutputF5Bound;
    FEN_CALL_NTH(SvcqReplyField, 3);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSvcqReplyF6Pool);
    r[2] = r[fen::SP] + kCheckBuffer;
    r[3] = 1;
    FEN_CALL_NTH(SvcqReplyField, 4);
    fen::St32(r, r[6] + kSvcqQueryOutputFlag, fen::Ld8(r, r[fen::SP] + kCheckBuffer) == 'Y' ? 1 : 0);
    r[0] = 1;
    r[fen::SP] += kCheckFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Creates and starts the query; an empty login text is the image's default.
FEN_FUNC(SvcqQueryBegin) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, kSvcqQueryBeginAllocPool);
    r[1] = fen::Ld32(r, kSvcqQueryBeginReleasePool);
    FEN_CALL(SvcqQueryCreate);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[4];
    FEN_CALL(StrLength);
    if (r[0] == 0) r[4] = fen::Ld32(r, kSvcqQueryBeginDefaultTextPool);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SvcqQueryStart);
    if (r[0] == 0) {
        FEN_CALL(SvcqQueryRelease);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Polls the query and releases its state once it has finished.
FEN_FUNC(SvcqQueryPollRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SvcqQueryPoll);
    r[4] = r[0];
    if (r[4] >= 3 && r[4] <= 5) FEN_CALL(SvcqQueryRelease);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Records the error of a fetch notification and tells the caller. Kinds 2,
// 7 and above 8 are never sent: they are recorded as fatal.
FEN_FUNC(SvcqFetchNotify) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CYCLES(4);
    switch (r[5]) {
    case 0:
    case 6: r[0] = 0; break;
    case 3: r[0] = kSvcqErrorHttp, r[1] = fen::Ld32(r, kSvcqFetchKind3DetailPool); break;
    case 4: r[0] = kSvcqErrorFetch, r[1] = fen::Ld32(r, kSvcqFetchKind4DetailPool); break;
    case 5: r[0] = kSvcqErrorFetch, r[1] = fen::Ld32(r, kSvcqFetchKind5BasePool) - r[6]; break;
    case 8: r[0] = kSvcqErrorFatal, r[1] = fen::Ld32(r, kSvcqFetchKind8DetailPool); break;
    default: r[0] = kSvcqErrorFatal, r[1] = fen::Ld32(r, kSvcqFetchKind1DetailPool); break;
    }
    if (r[0] != 0) FEN_CALL(SvcqSetError);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[12] = fen::Ld32(r, Fetch(r, kSvcqFetchGlobalsPoolNotify) + kSvcqFetchNotifyRoutine);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Waits for the fetch thread, gives the record back and calls the end routine.
FEN_FUNC(SvcqFetchJoinRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = FetchGlobals(r, kSvcqFetchGlobalsPoolJoin);
    r[4] = fen::Ld32(r, r[5] + kSvcqFetchGlobalsFetch);
    r[0] = r[4] + kSvcqFetchThreadRecord;
    FEN_CALL(SysThreadJoin);
    r[6] = fen::Ld32(r, r[4] + kSvcqFetchEndRoutine);
    r[0] = r[4];
    FEN_CALL(SvcqPool6Free);
    fen::St32(r, r[5] + kSvcqFetchGlobalsFetch, 0);
    if (r[6] != 0) FEN_CALL_ADDRESS(r[6]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// The fetch thread's notification and its end; r0 = 0 as the thread leaves.
fen::Flow NotifyAndEnd(fen::Frame& f, u32* r, u32 kind, u32 nth) {
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = kind;
    r[2] = 0xFFFFFFFF;
    FEN_CALL_NTH(SvcqFetchNotify, nth);
    return fen::Flow::Next;
}
// The encoder writes no terminator and the client copies the encoded text as a
// terminated one: the frame keeps room past the encoder's 400 for the zero.
constexpr u32 kThreadAddress = 0, kThreadEncoded = kSvcqFetchAddressBytes,
              kThreadFrame = kSvcqFetchAddressBytes + kSvcqFetchEncodedBytes + 8;
} // namespace

// The fetch thread: polls the query every 100 units; an accepted reply
// starts the HTTP client with its address and encoded texts. It ends with
// the outcome's notification, a cancellation included.
FEN_FUNC(SvcqFetchThread) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kThreadFrame + 16;
    for (;;) {
        FEN_CYCLES(4);
        FEN_CALL(SvcqQueryPollRelease);
        r[4] = r[0];
        if (r[4] == 3) {
            r[5] = Fetch(r, kSvcqFetchGlobalsPoolThread);
            r[0] = r[5] + kSvcqFetchOutput + kSvcqQueryOutputF4;
            FEN_CALL_NTH(StrLength, 1);
            r[6] = r[0];
            r[0] = fen::Ld32(r, kSvcqFetchHostTextPool);
            FEN_CALL_NTH(StrLength, 2);
            if (r[0] + r[6] >= kSvcqFetchAddressBytes) {
                FEN_DO(NotifyAndEnd(f, r, 8, 1));
                break;
            }
            r[0] = r[fen::SP] + 16 + kThreadAddress;
            r[1] = kSvcqFetchAddressBytes;
            r[2] = fen::Ld32(r, kSvcqFetchAddressFormatPool);
            r[3] = Fetch(r, kSvcqFetchGlobalsPoolThread) + kSvcqFetchOutput + kSvcqQueryOutputF4;
            FEN_CALL(SysVariadicForwardB);
            r[5] = Fetch(r, kSvcqFetchGlobalsPoolThread) + kSvcqFetchOutput + kSvcqQueryOutputF5;
            r[0] = r[5];
            FEN_CALL_NTH(StrLength, 3);
            r[1] = r[0];
            r[0] = r[5];
            r[2] = r[fen::SP] + 16 + kThreadEncoded;
            r[3] = kSvcqFetchEncodedBytes;
            FEN_CALL(SvcqFieldEncode);
            if (static_cast<s32>(r[0]) < 0) {
                FEN_DO(NotifyAndEnd(f, r, 8, 2));
                break;
            }
            fen::St8(r, r[fen::SP] + 16 + kThreadEncoded + r[0], 0);
            r[5] = Fetch(r, kSvcqFetchGlobalsPoolThread);
            fen::OutArg(r, 0, r[5] + kSvcqFetchTextA);
            fen::OutArg(r, 1, r[5] + kSvcqFetchTextB);
            fen::OutArg(r, 2, fen::Ld32(r, kSvcqFetchHttpWordPool));
            r[0] = fen::Ld32(r, kSvcqFetchHttpAllocPool);
            r[1] = fen::Ld32(r, kSvcqFetchHttpReleasePool);
            r[2] = r[fen::SP] + 16 + kThreadAddress;
            r[3] = r[fen::SP] + 16 + kThreadEncoded;
            FEN_CALL(HttpLibStart);
            if (r[0] == 0) {
                FEN_DO(NotifyAndEnd(f, r, 8, 3));
                break;
            }
            fen::St32(r, Fetch(r, kSvcqFetchGlobalsPoolThread) + kSvcqFetchHttpStarted, 1);
            FEN_DO(NotifyAndEnd(f, r, 0, 4));
            break;
        }
        if (r[4] == 4) {
            r[0] = r[fen::SP];
            FEN_CALL(SvcqGetError);
            r[1] = fen::Ld32(r, r[fen::SP]);
            r[0] = kSvcqErrorFetch;
            FEN_CALL(SvcqSetError);
            r[0] = 0;
            r[1] = 3;
            r[2] = 0xFFFFFFFF;
            r[12] = fen::Ld32(r, Fetch(r, kSvcqFetchGlobalsPoolThread) + kSvcqFetchNotifyRoutine);
            FEN_CALL_ADDRESS(r[12]);
            break;
        }
        if (r[4] == 5) {
            // The query state is gone: polling on would never end, and the
            // stop waits for this thread.
            FEN_DO(NotifyAndEnd(f, r, 6, 5));
            break;
        }
        r[0] = kSvcqFetchPollSleep;
        FEN_CALL(SysThreadSleep);
    }
    r[fen::SP] += kThreadFrame + 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Starts a fetch: the record, the query and the fetch thread; 0 when an
// error is pending or nothing could be started.
FEN_FUNC(SvcqFetchStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[6] = r[0];
    r[7] = r[1];
    r[8] = r[2];
    FEN_CALL(SvcqErrorPending);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = kSvcqFetchBytes;
    r[1] = 32;
    FEN_CALL(SvcqPool6Alloc);
    r[4] = r[0];
    r[5] = FetchGlobals(r, kSvcqFetchGlobalsPoolStart);
    fen::St32(r, r[5] + kSvcqFetchGlobalsFetch, r[4]);
    // The image does not test the allocation; no record, no fetch.
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(20);
    for (u32 i = 0; i < kSvcqFetchBytes; i += 4) fen::St32(r, r[4] + i, 0);
    fen::St32(r, r[4] + kSvcqFetchNotifyRoutine, r[6]);
    r[0] = r[4] + kSvcqFetchTextA;
    r[1] = r[7];
    r[2] = kSvcqFetchTextChars;
    FEN_CALL_NTH(StrCopyN, 1);
    r[0] = r[4] + kSvcqFetchTextB;
    r[1] = r[8];
    r[2] = kSvcqFetchTextChars;
    FEN_CALL_NTH(StrCopyN, 2);
    r[0] = fen::Ld32(r, kSvcqFetchQueryTextPool);
    r[1] = r[4] + kSvcqFetchOutput;
    FEN_CALL(SvcqQueryBegin);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(SvcqPool6Free);
        fen::St32(r, r[5] + kSvcqFetchGlobalsFetch, 0);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, kSvcqFetchStackBytes);
    fen::OutArg(r, 1, kSvcqFetchPriority);
    r[0] = r[4] + kSvcqFetchThreadRecord;
    r[1] = fen::Ld32(r, kSvcqFetchThreadEntryPool);
    r[2] = 0;
    r[3] = r[4] + kSvcqFetchThreadRecord;
    FEN_CALL(SysThreadCreate);
    r[fen::SP] += 8;
    r[0] = r[4] + kSvcqFetchThreadRecord;
    FEN_CALL(SysThreadWakeupDirect);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Ends the fetch: the HTTP client is told to stop, or the thread is joined
// and the record released; 0 when there is no fetch.
FEN_FUNC(SvcqFetchStop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Fetch(r, kSvcqFetchGlobalsPoolStop);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    fen::St32(r, r[4] + kSvcqFetchEndRoutine, r[0]);
    if (fen::Ld32(r, r[4] + kSvcqFetchHttpStarted) != 0) {
        r[0] = fen::Ld32(r, kSvcqFetchStopWordPool);
        FEN_CALL(HttpLibStopSet);
    } else {
        FEN_CALL(SvcqFetchJoinRelease);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

namespace {
// The gates' own test; r0 = 0 and leaves when an error is pending.
fen::Flow Gate(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SvcqErrorPending);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4], r[1] = r[5], r[2] = r[6];
    return fen::Flow::Next;
}
} // namespace

// The HTTP client's operations while no error is pending.
FEN_FUNC(SvcqHttpParamsSet) {
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(Gate(f, r));
    FEN_CALL(HttpParamsSet);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(SvcqHttpQueryA) {
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(Gate(f, r));
    FEN_CALL(HttpQueryA);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears the caller's 176-byte entries first.
FEN_FUNC(SvcqHttpQueryB) {
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(Gate(f, r));
    r[3] = r[6] * kSvcqHttpQueryBEntryBytes;
    for (u32 i = 0; i < r[3]; i++) {
        FEN_CYCLES(2);
        fen::St8(r, r[4] + i, 0);
    }
    r[0] = r[4], r[1] = r[5], r[2] = r[6];
    FEN_CALL(HttpQueryB);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(SvcqHttpQueryC) {
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(Gate(f, r));
    r[3] = 0;
    FEN_CALL(HttpQueryC);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(SvcqHttpCancel) {
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(Gate(f, r));
    FEN_CALL(HttpQueryCancel);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
