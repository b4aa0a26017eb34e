// The service worker's record and lifecycle: start with the caller's
// allocation hooks, the thread that runs the worker program, cancel, release
// and the state and detail words the connection manager polls.
#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

using namespace ov00;

namespace {

constexpr u32 kWorkerTagPool = 0x022DE548, kWorkerSizePool = 0x022DE54C, kInitialDetailPool = 0x022DE550,
              kSessionTagPool = 0x022DE554, kSessionSizePool = 0x022DE558;
constexpr u32 kSessionReleaseTagPool = 0x022DE644, kFirstReleaseTagPool = 0x022DE648,
              kThirdReleaseTagPool = 0x022DE64C, kWorkerReleaseTagPool = 0x022DE650;
constexpr u32 kThreadEntryPool = 0x022DE798;

fen::Flow Refuse(fen::Frame& f, u32* r) {
    r[0] = 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

} // namespace

// (configuration: allocation, release, third word) -> 0 with the worker and
// session records made and the worker thread started; 4 refused or no memory.
FEN_FUNC(SvcqWorkerStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kSvcqWorkerStartGlobalsPool);
    if (fen::Ld32(r, r[4] + kSqgWorker) != 0) return Refuse(f, r);
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[5]), kWorkerTagPool, fen::Ld32(r, kWorkerSizePool)));
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSqgWorker, r[0]);
    if (r[0] == 0) return Refuse(f, r);
    r[6] = r[0];
    r[1] = 0;
    r[2] = fen::Ld32(r, kWorkerSizePool);
    FEN_CALL(SysByteFill);
    FEN_CYCLES(8);
    fen::St32(r, r[6] + kSqwDetail, fen::Ld32(r, kInitialDetailPool));
    fen::St32(r, r[6] + kSqwAlloc, fen::Ld32(r, r[5]));
    fen::St32(r, r[6] + kSqwRelease, fen::Ld32(r, r[5] + 4));
    fen::St32(r, r[6] + kSqwConfig2, fen::Ld32(r, r[5] + 8));
    if (fen::Ld32(r, r[4] + kSqgSession) != 0) return Refuse(f, r);
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[5]), kSessionTagPool, fen::Ld32(r, kSessionSizePool)));
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSqgSession, r[0]);
    if (r[0] == 0) return Refuse(f, r);
    // A cancel or release before the first exchange reads the session's
    // marker, buffers and pairs: they must be zero, not the block's old bytes.
    r[1] = 0;
    r[2] = fen::Ld32(r, kSessionSizePool);
    FEN_CALL_NTH(SysByteFill, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSqgAltCode, 0);
    r[0] = r[6] + kSqwMutex;
    FEN_CALL(SysMutexInit);
    FEN_CALL(SvcqStartWorkerThread);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stops the exchange and the identity request, waits for the worker thread; detail -7.
FEN_FUNC(SvcqWorkerCancel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSvcqWorkerCancelGlobalsPool);
    if (fen::Ld32(r, r[4] + kSqgWorker) == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Ld32(r, r[4] + kSqgSession);
    if (r[0] != 0) FEN_CALL(SvcqStopSubRequest);
    FEN_CALL(SvcqRequestStop);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kSqgWorker);
    if (fen::Ld32(r, r[0] + kSqwThread + kSvcqThreadId) != 0) {
        r[0] += kSqwThread;
        FEN_CALL(SysThreadJoin);
    }
    fen::St32(r, fen::Ld32(r, r[4] + kSqgWorker) + kSqwDetail, kSvcqWorkerCancelled);
    FEN_POP_RETURN(kR4);
}

// Gives back the session record, the identity request, the saved replies and the worker record.
FEN_FUNC(SvcqWorkerRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kSvcqWorkerReleaseGlobalsPool);
    r[6] = fen::Ld32(r, r[4] + kSqgWorker);
    r[5] = r[6] != 0 ? fen::Ld32(r, r[6] + kSqwRelease) : 0;
    r[0] = fen::Ld32(r, r[4] + kSqgSession);
    if (r[0] != 0) {
        FEN_CALL(SvcqSessionClear);
        // Only a worker's start makes a session record: its release routine gives it back.
        if (r[6] != 0) FEN_DO(svcq::Release(f, r, r[5], kSessionReleaseTagPool, fen::Ld32(r, r[4] + kSqgSession)));
        fen::St32(r, r[4] + kSqgSession, 0);
    }
    FEN_CALL(SvcqIdentityRelease);
    FEN_CYCLES(4);
    if (r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[1] = fen::Ld32(r, r[6] + kSqwSavedFirst);
    if (r[1] != 0) {
        FEN_DO(svcq::Release(f, r, r[5], kFirstReleaseTagPool, r[1]));
        fen::St32(r, r[6] + kSqwSavedFirst, 0);
    }
    r[1] = fen::Ld32(r, r[6] + kSqwSavedThird);
    if (r[1] != 0) {
        FEN_DO(svcq::Release(f, r, r[5], kThirdReleaseTagPool, r[1]));
        fen::St32(r, r[6] + kSqwSavedThird, 0);
    }
    FEN_DO(svcq::Release(f, r, r[5], kWorkerReleaseTagPool, r[6]));
    fen::St32(r, r[4] + kSqgWorker, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// () -> the state word under the worker mutex.
FEN_FUNC(SvcqWorkerState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqWorkerStateGlobalsPool) + kSqgWorker);
    r[0] = r[4] + kSqwMutex;
    FEN_CALL(SysMutexLock);
    r[5] = fen::Ld32(r, r[4] + kSqwState);
    r[0] = r[4] + kSqwMutex;
    FEN_CALL(SysMutexUnlock);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// () -> the detail code.
FEN_FUNC(SvcqWorkerDetail) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kSvcqWorkerDetailGlobalsPool) + kSqgWorker) + kSqwDetail);
    FEN_RETURN_LR();
}

// Creates and wakes the worker thread on the record's own stack unless it still runs.
FEN_FUNC(SvcqStartWorkerThread) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqWorkerThreadGlobalsPool) + kSqgWorker);
    if (fen::Ld32(r, r[4] + kSqwThread + kSvcqThreadId) != 0) {
        r[0] = r[4] + kSqwThread;
        FEN_CALL(SysThreadIsTerminated);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    FEN_DO(svcq::CreateAndWake(f, r, r[4] + kSqwThread, fen::Ld32(r, kThreadEntryPool), r[4], r[4] + kSvcqStackBytes,
                               kSvcqThreadPriority));
    FEN_POP_RETURN(kR4);
}

// (code) stores the state word under the worker mutex.
FEN_FUNC(SvcqSetWorkerState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqSetWorkerStateGlobalsPool) + kSqgWorker);
    r[0] = r[4] + kSqwMutex;
    FEN_CALL(SysMutexLock);
    fen::St32(r, r[4] + kSqwState, r[5]);
    r[0] = r[4] + kSqwMutex;
    FEN_CALL(SysMutexUnlock);
    FEN_POP_RETURN(kR4 | kR5);
}
