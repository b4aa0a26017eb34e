// The upper request client's slot table and request records: create, look
// up, restart for a redirect and release, the switch to SSL, and the three
// callbacks a request reports through.
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

u32 Table(u32* r) { return fen::Ld32(r, kUpHttpsTablePool); }
u32 SlotRecord(u32* r, u32 table, u32 index) { return fen::Ld32(r, fen::Ld32(r, table + kUhtSlots) + 4 * index); }

// The handle names a slot of the table.
bool InTable(u32* r, u32 table, u32 handle) {
    return static_cast<s32>(handle) >= 0 &&
           static_cast<s32>(handle) < static_cast<s32>(fen::Ld32(r, table + kUhtSlotCount));
}

// The first 8 characters of the text at `text` equal the secure prefix.
fen::Flow SecurePrefix(fen::Frame& f, u32* r, u32 text, u32 prefixPool) {
    r[0] = text;
    r[1] = fen::Ld32(r, prefixPool);
    r[2] = kUpHttpsSecurePrefixBytes;
    FEN_CALL(StrCompareN);
    return fen::Flow::Next;
}

// The request's SSL release hook when the SSL start hook has run; r4 = request.
fen::Flow ReleaseSsl(fen::Frame& f, u32* r) {
    if (fen::Ld32(r, r[4] + kUhrSslStarted) == 0) return fen::Flow::Next;
    r[12] = fen::Ld32(r, r[4] + kUhrSslReleaseHook);
    if (r[12] != 0) {
        r[0] = r[4];
        r[1] = r[4] + kUhrSslSlot;
        FEN_CALL_ADDRESS(r[12]);
    }
    fen::St32(r, r[4] + kUhrSslStarted, 0);
    return fen::Flow::Next;
}

// UpBufInit (request, request + field, initial, step), the `nth` call of the
// create; r4 = request.
fen::Flow InitBuffer(fen::Frame& f, u32* r, u32 field, u32 initial, u32 step, int nth) {
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[4] + field;
    r[2] = initial;
    r[3] = step;
    switch (nth) {
    case 1: FEN_CALL_NTH(UpBufInit, 1); break;
    case 2: FEN_CALL_NTH(UpBufInit, 2); break;
    case 3: FEN_CALL_NTH(UpBufInit, 3); break;
    default: FEN_CALL_NTH(UpBufInit, 4); break;
    }
    return fen::Flow::Next;
}

} // namespace

// () -> index of a free slot, growing the table by four; -1 on failure.
FEN_FUNC(UpHttpsSlotAlloc) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = Table(r);
    r[5] = fen::Ld32(r, r[4] + kUhtSlotCount);
    for (r[0] = 0; static_cast<s32>(r[0]) < static_cast<s32>(r[5]); r[0]++) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, SlotRecord(r, r[4], r[0]) + kUhrInUse) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kUhtSlots);
    r[1] = (r[5] + kUpHttpsSlotGrowth) * 4;
    FEN_CALL(ULibRealloc);
    if (r[0] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    fen::St32(r, r[4] + kUhtSlots, r[0]);
    for (r[6] = r[5]; static_cast<s32>(r[6]) < static_cast<s32>(r[5] + kUpHttpsSlotGrowth); r[6]++) {
        FEN_CYCLES(6);
        r[0] = kUpHttpsRequestBytes;
        FEN_CALL(ULibAlloc);
        if (r[0] == 0) {
            // The records of this growth go again; the larger array stays.
            for (r[7] = r[6] - 1; static_cast<s32>(r[7]) >= static_cast<s32>(r[5]); r[7]--) {
                FEN_CYCLES(5);
                r[0] = SlotRecord(r, r[4], r[7]);
                FEN_CALL(ULibFree);
            }
            r[0] = ~0u;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        fen::St32(r, fen::Ld32(r, r[4] + kUhtSlots) + 4 * r[6], r[0]);
        fen::St32(r, r[0] + kUhrInUse, 0);
    }
    fen::St32(r, r[4] + kUhtSlotCount, r[5] + kUpHttpsSlotGrowth);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// () -> a new live request with its four buffers, or 0.
FEN_FUNC(UpHttpsRequestCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(UpHttpsSlotAlloc);
    FEN_CYCLES(4);
    if (r[0] == ~0u) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[5] = r[0];
    r[6] = Table(r);
    r[4] = SlotRecord(r, r[6], r[5]);
    r[0] = r[4];
    r[1] = 0;
    r[2] = kUpHttpsRequestBytes;
    FEN_CALL(MemSet);
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kUhrInUse, 1);
    fen::St32(r, r[4] + kUhrHandle, r[5]);
    r[0] = fen::Ld32(r, r[6] + kUhtNextId);
    fen::St32(r, r[4] + kUhrRequestId, r[0]);
    fen::St32(r, r[6] + kUhtNextId, r[0] + 1);
    fen::St32(r, r[4] + kUhrSocket, ~0u);
    fen::St32(r, r[4] + kUhrContentLength, ~0u);
    fen::St32(r, r[4] + kUhrRecvBudgetMs, 500);
    fen::St16(r, r[4] + kUhrProxyPort, 80);
    // The buffers in order; the first that fails ends the create.
    FEN_DO(InitBuffer(f, r, kUhrSendBuf, 2048, 4096, 1));
    if (r[0] != 0) FEN_DO(InitBuffer(f, r, kUhrPlainSendBuf, 2048, 1024, 2));
    if (r[0] != 0) FEN_DO(InitBuffer(f, r, kUhrRecvBuf, 2048, 2048, 3));
    if (r[0] != 0) FEN_DO(InitBuffer(f, r, kUhrSslRecvBuf, 2048, 1024, 4));
    if (r[0] == 0) {
        // Counted live for the release that takes it out again.
        fen::St32(r, r[6] + kUhtLiveCount, fen::Ld32(r, r[6] + kUhtLiveCount) + 1);
        r[0] = r[4];
        FEN_CALL(UpHttpsRequestRelease);
        FEN_CALL_NTH(UpHttpsNoOpD, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[6] + kUhtLiveCount, fen::Ld32(r, r[6] + kUhtLiveCount) + 1);
    FEN_CALL_NTH(UpHttpsNoOpD, 2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (request) -> 1 after releasing a live request's texts, socket, buffers,
// body and SSL state; 0 for anything else.
FEN_FUNC(UpHttpsRequestRelease) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = Table(r);
    if (r[4] == 0 || fen::Ld32(r, r[4] + kUhrInUse) == 0 || !InTable(r, r[5], fen::Ld32(r, r[4] + kUhrHandle))) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::Ld32(r, r[4] + kUhrUrl);
    FEN_CALL_NTH(ULibFree, 1);
    r[0] = fen::Ld32(r, r[4] + kUhrHost);
    FEN_CALL_NTH(ULibFree, 2);
    r[0] = fen::Ld32(r, r[4] + kUhrPath);
    FEN_CALL_NTH(ULibFree, 3);
    r[0] = fen::Ld32(r, r[4] + kUhrExtraHeaders);
    FEN_CALL_NTH(ULibFree, 4);
    r[0] = fen::Ld32(r, r[4] + kUhrRedirectUrl);
    FEN_CALL_NTH(ULibFree, 5);
    r[0] = fen::Ld32(r, r[4] + kUhrProxyHost);
    FEN_CALL_NTH(ULibFree, 6);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kUhrSocket) != ~0u) {
        r[0] = fen::Ld32(r, r[4] + kUhrSocket);
        r[1] = 2;
        FEN_CALL(ULibSockShutdown);
        r[0] = fen::Ld32(r, r[4] + kUhrSocket);
        FEN_CALL(ULibSockClose);
    }
    r[0] = r[4] + kUhrSendBuf;
    FEN_CALL_NTH(UpBufRelease, 1);
    r[0] = r[4] + kUhrPlainSendBuf;
    FEN_CALL_NTH(UpBufRelease, 2);
    r[0] = r[4] + kUhrRecvBuf;
    FEN_CALL_NTH(UpBufRelease, 3);
    r[0] = r[4] + kUhrSslRecvBuf;
    FEN_CALL_NTH(UpBufRelease, 4);
    r[0] = r[4] + kUhrBodyBuf;
    FEN_CALL_NTH(UpBufRelease, 5);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kUhrBodyEntries) != 0) {
        r[0] = r[4];
        FEN_CALL(UpHttpsBodyRelease);
    }
    if (fen::Ld32(r, r[4] + kUhrBodySet) != 0) {
        r[0] = fen::Ld32(r, r[4] + kUhrBodySet);
        FEN_CALL(UpHttpsBodySetIsOwned);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, r[4] + kUhrBodySet);
            FEN_CALL(UpHttpsBodySetFree);
            fen::St32(r, r[4] + kUhrBodySet, 0);
        }
    }
    FEN_DO(ReleaseSsl(f, r));
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kUhrInUse, 0);
    fen::St32(r, r[5] + kUhtLiveCount, fen::Ld32(r, r[5] + kUhtLiveCount) - 1);
    FEN_CALL(UpHttpsNoOpD);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// (handle) -> the live request of that slot, or 0.
FEN_FUNC(UpHttpsRequestLookup) {
    FEN_CYCLES(7);
    r[1] = Table(r);
    if (!InTable(r, r[1], r[0])) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = SlotRecord(r, r[1], r[0]);
    if (fen::Ld32(r, r[0] + kUhrInUse) == 0) r[0] = 0;
    FEN_RETURN_LR();
}

// (routine): routine(request) for every live request.
FEN_FUNC(UpHttpsForEachRequest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = Table(r);
    if (static_cast<s32>(fen::Ld32(r, r[6] + kUhtLiveCount)) <= 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    // The routine may release or create requests: the count is read again.
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, r[6] + kUhtSlotCount)); r[4]++) {
        FEN_CYCLES(7);
        r[0] = SlotRecord(r, r[6], r[4]);
        if (fen::Ld32(r, r[0] + kUhrInUse) == 0) continue;
        FEN_CALL_ADDRESS(r[5]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (request): back to state 0 with the redirect URL, on a new connection.
FEN_FUNC(UpHttpsRedirectRestart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kUhrState, 0);
    if (fen::Ld32(r, r[4] + kUhrResolveBlock) != 0) {
        r[0] = fen::Ld32(r, r[4] + kUhrResolveBlock);
        FEN_CALL(ULibForwardE);
        r[0] = fen::Ld32(r, r[4] + kUhrResolveBlock);
        FEN_CALL_NTH(ULibFree, 1);
        fen::St32(r, r[4] + kUhrResolveBlock, 0);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kUhrUrl);
    FEN_CALL_NTH(ULibFree, 2);
    fen::St32(r, r[4] + kUhrUrl, fen::Ld32(r, r[4] + kUhrRedirectUrl));
    fen::St32(r, r[4] + kUhrRedirectUrl, 0);
    r[0] = fen::Ld32(r, r[4] + kUhrHost);
    FEN_CALL_NTH(ULibFree, 3);
    fen::St32(r, r[4] + kUhrHost, 0);
    fen::St32(r, r[4] + kUhrHostAddress, 0);
    fen::St16(r, r[4] + kUhrHostPort, 0);
    r[0] = fen::Ld32(r, r[4] + kUhrPath);
    FEN_CALL_NTH(ULibFree, 4);
    fen::St32(r, r[4] + kUhrPath, 0);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kUhrSocket);
    r[1] = 2;
    FEN_CALL(ULibSockShutdown);
    r[0] = fen::Ld32(r, r[4] + kUhrSocket);
    FEN_CALL(ULibSockClose);
    fen::St32(r, r[4] + kUhrSocket, ~0u);
    r[0] = r[4] + kUhrSendBuf;
    FEN_CALL_NTH(UpBufClear, 1);
    r[0] = r[4] + kUhrPlainSendBuf;
    FEN_CALL_NTH(UpBufClear, 2);
    r[0] = r[4] + kUhrRecvBuf;
    FEN_CALL_NTH(UpBufClear, 3);
    r[0] = r[4] + kUhrSslRecvBuf;
    FEN_CALL_NTH(UpBufClear, 4);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kUhrVersionMajor, 0);
    fen::St32(r, r[4] + kUhrVersionMinor, 0);
    fen::St32(r, r[4] + kUhrStatus, 0);
    fen::St32(r, r[4] + kUhrReasonOffset, 0);
    fen::St32(r, r[4] + kUhrHeaderOffset, 0);
    fen::St32(r, r[4] + kUhrPeerClosed, 0);
    if (fen::Ld32(r, r[4] + kUhrSslStarted) != 0) {
        FEN_DO(ReleaseSsl(f, r));
        FEN_DO(SecurePrefix(f, r, fen::Ld32(r, r[4] + kUhrUrl), kUpHttpsRedirectSecurePrefixPool));
        if (r[0] != 0) {
            fen::St32(r, r[4] + kUhrSslMode, 0);
            fen::St32(r, r[4] + kUhrSslContext, 0);
        }
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kUhrRedirectCount, fen::Ld32(r, r[4] + kUhrRedirectCount) + 1);
    FEN_POP_RETURN(kR4);
}

// (): releases every live request, then frees the records and the slot array.
FEN_FUNC(UpHttpsRequestTableFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Table(r);
    if (fen::Ld32(r, r[5] + kUhtSlots) == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = fen::Ld32(r, kUpHttpsTableFreeRoutinePool);
    FEN_CALL(UpHttpsForEachRequest);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, r[5] + kUhtSlotCount)); r[4]++) {
        FEN_CYCLES(5);
        r[0] = SlotRecord(r, r[5], r[4]);
        FEN_CALL_NTH(ULibFree, 1);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[5] + kUhtSlots);
    FEN_CALL_NTH(ULibFree, 2);
    fen::St32(r, r[5] + kUhtSlots, 0);
    fen::St32(r, r[5] + kUhtSlotCount, 0);
    fen::St32(r, r[5] + kUhtLiveCount, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// (handle, mode) -> 1 when the request runs in that mode now, 0 refused.
FEN_FUNC(UpHttpsSetSslMode) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[1];
    FEN_CALL(UpHttpsRequestLookup);
    FEN_CYCLES(6);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    if (fen::Ld32(r, r[4] + kUhrSslMode) == r[5]) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (fen::Ld32(r, r[4] + kUhrSslContext) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[5] == 0) {
        FEN_DO(SecurePrefix(f, r, fen::Ld32(r, r[4] + kUhrUrl), kUpHttpsSslModeSecurePrefixPool));
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kUhrSslMode, r[5]);
    fen::St32(r, r[4] + kUhrSslContext, 0);
    if (r[5] != 0) {
        fen::St32(r, r[4] + kUhrSslStartHook, fen::Ld32(r, kUpHttpsSslStartHookPool));
        fen::St32(r, r[4] + kUhrSslReleaseHook, fen::Ld32(r, kUpHttpsSslReleaseHookPool));
        fen::St32(r, r[4] + kUhrSslWriteHook, fen::Ld32(r, kUpHttpsSslWriteHookPool));
        fen::St32(r, r[4] + kUhrSslReadHook, fen::Ld32(r, kUpHttpsSslReadHookPool));
        fen::St32(r, r[4] + kUhrSslStarted, 0);
        fen::St32(r, r[4] + kUhrSslCipherOn, 0);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// (request): the completion callback, given the body when the mode collects one.
FEN_FUNC(UpHttpsReportDone) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[12] = fen::Ld32(r, r[4] + kUhrDoneCallback);
    if (r[12] != 0) {
        r[5] = fen::Ld32(r, r[4] + kUhrMode) == 0 ? fen::Ld32(r, r[4] + kUhrBodyBuf + kUbData) : 0;
        fen::OutArg(r, 0, fen::Ld32(r, r[4] + kUhrCallbackArg));
        r[0] = fen::Ld32(r, r[4] + kUhrHandle);
        r[1] = fen::Ld32(r, r[4] + kUhrError);
        r[2] = r[5];
        r[3] = fen::Ld32(r, r[4] + kUhrBodyReceived);
        FEN_CALL_ADDRESS(r[12]);
        FEN_CYCLES(4);
        if (r[5] != 0 && r[0] == 0) fen::St32(r, r[4] + kUhrBodyKept, 1);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// (request, a, b): the progress callback with the request's state and a, b.
FEN_FUNC(UpHttpsNotify) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[12] = fen::Ld32(r, r[4] + kUhrProgressCallback);
    if (r[12] != 0) {
        r[3] = r[2];
        r[2] = r[1];
        fen::OutArg(r, 0, fen::Ld32(r, r[4] + kUhrBodyReceived));
        fen::OutArg(r, 1, fen::Ld32(r, r[4] + kUhrContentLength));
        fen::OutArg(r, 2, fen::Ld32(r, r[4] + kUhrCallbackArg));
        r[0] = fen::Ld32(r, r[4] + kUhrHandle);
        r[1] = fen::Ld32(r, r[4] + kUhrState);
        FEN_CALL_ADDRESS(r[12]);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// (request): the body-progress callback with the body's counts.
FEN_FUNC(UpHttpsNotifyBodyProgress) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kUhrBodyProgressCallback) != 0) {
        r[0] = fen::Ld32(r, r[4] + kUhrBodyEntries);
        FEN_CALL(ULibArrayCount);
        FEN_CYCLES(8);
        fen::OutArg(r, 0, r[0]);
        fen::OutArg(r, 1, fen::Ld32(r, r[4] + kUhrCallbackArg));
        r[0] = fen::Ld32(r, r[4] + kUhrHandle);
        r[1] = fen::Ld32(r, r[4] + kUhrBodySent);
        r[2] = fen::Ld32(r, r[4] + kUhrBodyLength);
        r[3] = fen::Ld32(r, r[4] + kUhrBodyEntryIndex);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kUhrBodyProgressCallback));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Empty routines; the last marks where create and release change the table.
FEN_FUNC(UpHttpsNoOpA) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(UpHttpsNoOpB) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(UpHttpsNoOpC) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_FUNC(UpHttpsNoOpD) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
