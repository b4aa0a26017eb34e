// The identity request's outside operations: its record is created with the
// caller's allocation routine, prepared once here, then left to its own
// thread; the state word and stop flag are shared under the record's mutex.
#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

using namespace ov00;

namespace {

// Every identity routine finds SvcqIdentityGlobals through this word.
u32 Globals(u32* r) { return fen::Ld32(r, kSvcqIdentityStartGlobalsPool); }
u32 Record(u32* r) { return fen::Ld32(r, Globals(r) + kSigRecord); }

constexpr u32 kReleaseTagPool = 0x022DBF5C;
// The result copy's code word: outside [low, high) it becomes the replacement,
// and from `negate` up it is negated.
constexpr u32 kCodeLowPool = 0x022DC05C, kCodeHighPool = 0x022DC060, kCodeReplacementPool = 0x022DC064,
              kCodeNegatePool = 0x022DC068;

} // namespace

// (params, session) -> 0 started; 2 a record exists or no memory; 4 preparation failed.
FEN_FUNC(SvcqIdentityStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = Globals(r);
    if (fen::Ld32(r, r[6] + kSigRecord) != 0) {
        r[0] = 2;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[5] + kSipAlloc), kSvcqIdentityTagPool,
                          fen::Ld32(r, kSvcqIdentitySizePool)));
    FEN_CYCLES(5);
    fen::St32(r, r[6] + kSigRecord, r[0]);
    if (r[0] == 0) {
        r[0] = 2;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[1] = 0;
    r[2] = fen::Ld32(r, kSvcqIdentitySizePool);
    FEN_CALL(SysByteFill);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, r[6] + kSigRecord) + kSqiSession, r[4]);
    fen::St32(r, r[6] + kSigOutcomeKind, 0);
    r[0] = fen::Ld32(r, r[6] + kSigRecord) + kSqiOutcome;
    r[1] = 0;
    r[2] = kSvcqOutcomeBytes;
    FEN_CALL_NTH(SysByteFill, 2);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[6] + kSigRecord);
    fen::St32(r, r[1] + kSqiOutcome + kSioCode, fen::Ld32(r, kSvcqIdentityInitialCodePool));
    for (u32 off = 0; off < kSvcqIdentityParamsBytes; off += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[1] + kSqiParams + off, fen::Ld32(r, r[5] + off));
    }
    fen::St16(r, r[1] + kSqiParams + kSipWideLast, 0);
    fen::St8(r, r[1] + kSqiParams + kSipNarrowLast, 0);
    r[0] = 1;
    FEN_CALL(SvcqIdentityPrepare);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[6] + kSigRecord);
    fen::St32(r, r[1] + kSqiState, r[0]);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    fen::St32(r, r[6] + kSigPrepared, 0);
    FEN_CALL(SvcqIdentityThreadStart);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Starts the identity thread on the record's own stack unless one still runs.
FEN_FUNC(SvcqIdentityThreadStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Record(r);
    r[0] = r[4] + kSqiMutex;
    FEN_CALL(SysMutexInit);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSqiStop, 0);
    if (fen::Ld32(r, r[4] + kSqiThread + kSvcqThreadId) != 0) {
        r[0] = r[4] + kSqiThread;
        FEN_CALL(SysThreadIsTerminated);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    FEN_DO(svcq::CreateAndWake(f, r, r[4] + kSqiThread, fen::Ld32(r, kSvcqIdentityThreadEntryPool),
                               fen::Ld32(r, kSvcqIdentityThreadArgPool), r[4] + kSvcqStackBytes,
                               kSvcqThreadPriority));
    FEN_POP_RETURN(kR4);
}

// Asks the identity request to stop, stops its exchange and waits for its thread.
FEN_FUNC(SvcqRequestStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Record(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4] + kSqiMutex;
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSqiStop, 1);
    r[0] = r[4] + kSqiMutex;
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kSqiSession);
    if (r[0] != 0) FEN_CALL(SvcqStopSubRequest);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kSqiThread + kSvcqThreadId) != 0) {
        r[0] = r[4] + kSqiThread;
        FEN_CALL(SysThreadJoin);
    }
    FEN_POP_RETURN(kR4);
}

// Clears the session the record holds and gives the record back.
FEN_FUNC(SvcqIdentityRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = Globals(r);
    r[4] = fen::Ld32(r, r[6] + kSigRecord);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[5] = fen::Ld32(r, r[4] + kSqiParams + kSipRelease);
    r[0] = fen::Ld32(r, r[4] + kSqiSession);
    if (r[0] != 0) FEN_CALL(SvcqSessionClear);
    FEN_CYCLES(4);
    FEN_DO(svcq::Release(f, r, r[5], kReleaseTagPool, r[4]));
    fen::St32(r, r[6] + kSigRecord, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Waits until the identity thread has ended, when it was ever created.
FEN_FUNC(SvcqIdentityWait) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Record(r);
    if (fen::Ld32(r, r[4] + kSqiThread + kSvcqThreadId) != 0) {
        r[0] = r[4] + kSqiThread;
        FEN_CALL(SysThreadJoin);
    }
    FEN_POP_RETURN(kR4);
}

// () -> the state word under the mutex; 22 with no record.
FEN_FUNC(SvcqIdentityState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Record(r);
    if (r[4] == 0) {
        r[0] = kSvcqIdentityNone;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4] + kSqiMutex;
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(3);
    r[5] = fen::Ld32(r, r[4] + kSqiState);
    r[0] = r[4] + kSqiMutex;
    FEN_CALL(SysMutexUnlock);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// (out) copies the outcome record; the copy's code word is normalised.
FEN_FUNC(SvcqIdentityResult) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = Record(r);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = 0;
        r[2] = kSvcqOutcomeBytes;
        FEN_CALL(SysByteFill);
    } else {
        r[0] += kSqiOutcome;
        r[1] = r[4];
        r[2] = kSvcqOutcomeBytes;
        FEN_CALL(SysByteCopy);
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4] + kSioCode);
    const s32 c = static_cast<s32>(r[0]);
    if (c < static_cast<s32>(fen::Ld32(r, kCodeLowPool)) || c >= static_cast<s32>(fen::Ld32(r, kCodeHighPool)))
        r[0] = fen::Ld32(r, kCodeReplacementPool);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(fen::Ld32(r, kCodeNegatePool))) r[0] = 0 - r[0];
    fen::St32(r, r[4] + kSioCode, r[0]);
    FEN_POP_RETURN(kR4);
}

// (code) stores the state word under the mutex.
FEN_FUNC(SvcqIdentitySetState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = Record(r);
    r[0] = r[4] + kSqiMutex;
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSqiState, r[5]);
    r[0] = r[4] + kSqiMutex;
    FEN_CALL(SysMutexUnlock);
    FEN_POP_RETURN(kR4 | kR5);
}
