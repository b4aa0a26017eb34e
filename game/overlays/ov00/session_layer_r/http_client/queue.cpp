// The HTTP client's request queue as seen from outside the worker:
// submission, cancelling one request or all of them, the client's shut-down
// and worker start-up, and the freeing of request records.
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"

using namespace ov00;

namespace {
// The core record, reached through its error word.
u32 ClientState(u32* r) { return fen::Ld32(r, kHttpClientErrorWordPool) - kHcsError; }
// The free hook the client's records go back through.
u32 FreeHook(u32* r) { return fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool)); }
// The current entry's request, when there is one and it is not cancelled
// yet, is marked cancelled and its connection shut down so that the worker
// completes it. Runs under the queue lock; r4 is 1 when it marked one.
fen::Flow CancelCurrent(fen::Frame& f, u32* r, u32 id, bool anyId) {
    r[4] = 0;
    r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopCurrentEntryPool));
    if (r[12] == 0 || (!anyId && fen::Ld32(r, r[12] + kHqeId) != id)) return fen::Flow::Next;
    r[2] = fen::Ld32(r, r[12] + kHqeRequest);
    if (fen::Ld32(r, r[2] + kHreqCancel) != 0) return fen::Flow::Next;
    FEN_CYCLES(6);
    fen::St32(r, r[2] + kHreqCancel, 1);
    r[0] = r[12];
    r[1] = fen::Ld32(r, r[12] + kHqeSocket);
    FEN_CALL(HttpSockAbort);
    r[4] = 1;
    return fen::Flow::Next;
}
} // namespace

// Queues a request and wakes the worker: its id, or -1 (client error 11 for
// a request already queued or a form request without fields, 1 without memory).
FEN_FUNC(HttpQueueSubmit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kHreqSubmitted) != 0 ||
        (fen::Ld32(r, r[4] + kHreqMethod) == 1 && fen::Ld32(r, r[4] + kHreqFormFields) == 0)) {
        fen::St32(r, fen::Ld32(r, kHttpClientErrorWordPool), kHttpClientBadArgument);
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(HttpQueueLock);
    r[0] = r[4];
    FEN_CALL(HttpQueueAppend);
    r[5] = r[0];
    if (static_cast<s32>(r[5]) < 0) {
        fen::St32(r, fen::Ld32(r, kHttpClientErrorWordPool), kHttpClientNoMemory);
    } else {
        fen::St32(r, r[4] + kHreqSubmitted, 1);
        FEN_CALL(HttpWorkerWake);
    }
    FEN_CALL(HttpQueueUnlock);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Cancels one request: the running one is marked for the worker to complete,
// a queued one is completed here with code 8. 1 when found, else 0.
FEN_FUNC(HttpRequestCancel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(HttpQueueLock);
    FEN_DO(CancelCurrent(f, r, r[5], false));
    if (r[4] == 0) {
        r[0] = r[5];
        FEN_CALL(HttpQueueCancelQueued);
        r[4] = r[0];
    }
    FEN_CALL(HttpQueueUnlock);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// Cancels the running request and every queued one (the queued ones
// complete here, in queue order).
FEN_FUNC(HttpCancelEverything) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(HttpQueueLock);
    FEN_DO(CancelCurrent(f, r, 0, true));
    FEN_CALL(HttpQueueCancelAll);
    FEN_CALL(HttpQueueUnlock);
    FEN_POP_RETURN(kR4);
}

// The shut-down thread's body: cancels everything, stops the worker, frees
// its stack, marks the client stopped and runs the given routine last.
FEN_FUNC(HttpShutdown) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(HttpCancelEverything);
    FEN_CALL(HttpWorkerStop);
    r[5] = ClientState(r);
    r[0] = fen::Ld32(r, r[5] + kHcsWorkerStack);
    r[12] = fen::Ld32(r, r[5] + kHcsFreeHook);
    FEN_CALL_ADDRESS_NTH(r[12], 1);
    FEN_CALL(HttpQueueLockDestroy);
    fen::St32(r, r[5] + kHcsState, 0);
    FEN_CALL_ADDRESS_NTH(r[4], 2);
    FEN_POP_RETURN(kR4 | kR5);
}

// Sets up the core record and starts the worker on an 8192-byte stack of the
// allocation hook; 0 with client error 1 (no stack) or 9 (no worker).
FEN_FUNC(HttpLibStartWorkers) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = ClientState(r);
    fen::St32(r, r[7] + kHcsAllocHook, r[4]);
    fen::St32(r, r[7] + kHcsFreeHook, r[5]);
    fen::St32(r, r[7] + kHcsError, 0);
    fen::St32(r, r[7] + kHcsWord28, 0);
    fen::St32(r, r[7] + kHcsWord32, 0);
    fen::St32(r, r[7] + kHcsWord16, 0);
    fen::St32(r, r[7] + kHcsWord20, 0);
    FEN_CALL(HttpQueueLockInit);
    r[0] = kHttpWorkerStackBytes;
    r[1] = kHttpWorkerStackAlignment;
    FEN_CALL_ADDRESS_NTH(r[4], 1);
    fen::St32(r, r[7] + kHcsWorkerStack, r[0]);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        fen::St32(r, r[7] + kHcsError, kHttpClientNoMemory);
        FEN_CALL_NTH(HttpQueueLockDestroy, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[1] = r[0];
    r[0] = r[6];
    FEN_CALL(HttpWorkerStart);
    if (r[0] != 0) {
        fen::St32(r, r[7] + kHcsState, 1);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[7] + kHcsError, kHttpClientNoWorker);
    r[0] = fen::Ld32(r, r[7] + kHcsWorkerStack);
    FEN_CALL_ADDRESS_NTH(r[5], 2);
    FEN_CALL_NTH(HttpQueueLockDestroy, 2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The queue lock needs no tear-down.
FEN_FUNC(HttpQueueLockDestroy) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Frees a request's field lists, secure block with its host copy, URL copy
// and the record; the response block is the completion routine's.
FEN_FUNC(HttpRequestFreeRecord) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kHreqHeaderFields);
    FEN_CALL_NTH(HttpFieldListFree, 1);
    r[0] = fen::Ld32(r, r[4] + kHreqFormFields);
    FEN_CALL_NTH(HttpFieldListFree, 2);
    r[5] = fen::Ld32(r, r[4] + kHreqSecureBlock);
    if (r[5] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5] + kHsecHostCopy);
        if (r[0] != 0) {
            r[12] = FreeHook(r);
            FEN_CALL_ADDRESS_NTH(r[12], 1);
        }
        r[0] = r[5];
        r[12] = FreeHook(r);
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    r[0] = fen::Ld32(r, r[4] + kHreqUrlCopy);
    r[12] = FreeHook(r);
    FEN_CALL_ADDRESS_NTH(r[12], 3);
    r[0] = r[4];
    r[12] = FreeHook(r);
    FEN_CALL_ADDRESS_NTH(r[12], 4);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Frees a request that never ran: its response block, then the record.
FEN_FUNC(HttpRequestFreeAll) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kHreqResponse);
    r[12] = FreeHook(r);
    FEN_CALL_ADDRESS(r[12]);
    r[0] = r[4];
    FEN_CALL(HttpRequestFreeRecord);
    FEN_POP_RETURN(kR4);
}
