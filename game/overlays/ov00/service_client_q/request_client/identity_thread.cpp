// The identity request's program: one preparation per exchange on the
// worker's session, the identity thread that judges each reply and retries
// after a delay, the reading of the reply into the outcome record and the
// identity-store action the reply asks for.
#include <initializer_list>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

using namespace ov00;

namespace {

u32 Record(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSvcqIdentityStartGlobalsPool) + kSigRecord); }
u32 SessionOf(u32* r, u32 q) { return fen::Ld32(r, q + kSqiSession); }

constexpr u32 kParamsWritePool = 0x022DC164, kUrlComparePool = 0x022DC168, kParamsBeginPool = 0x022DC170,
              kStationIdentityPool = 0x022DC174, kThreadSystemPool = 0x022DC178;
constexpr u32 kFailedCodePool = 0x022DC424, kRetryDivisorPool = 0x022DC428, kRetryDelayPool = 0x022DC42C;
constexpr u32 kThreadSystemCurrent = 4;

} // namespace

// (rebuild) -> 0 with the session begun, its request built and its exchange
// started; 4 when any of it failed.
FEN_FUNC(SvcqIdentityPrepare) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[4] = Record(r);
    r[5] = SessionOf(r, r[4]);
    r[6] = fen::Ld32(r, kParamsWritePool);
    r[0] = fen::Ld32(r, r[6]);
    r[1] = fen::Ld32(r, kUrlComparePool);
    FEN_CALL(StrCompare);
    FEN_CYCLES(6);
    if (r[0] != 0) fen::St32(r, r[6] + 20, 1);
    fen::St32(r, r[6] + 12, fen::Ld32(r, r[4] + kSqiParams + kSipAlloc));
    fen::St32(r, r[6] + 16, fen::Ld32(r, r[4] + kSqiParams + kSipRelease));
    r[0] = r[5];
    r[1] = fen::Ld32(r, kParamsBeginPool);
    FEN_CALL(SvcqSessionBegin);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = kSvcqIdentityPrepareFailed;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[7] == 1) {
        r[0] = fen::Ld32(r, kStationIdentityPool);
        FEN_CALL(SvcqStationIdBuild);
    }
    r[0] = r[5];
    r[1] = r[4] + kSqiParams + kSipNarrow;
    r[2] = r[4] + kSqiParams + kSipWide;
    FEN_CALL(SvcqIdentityFieldsAppend);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSqiState, r[0]);
    if (r[0] == 0) {
        r[0] = r[5];
        FEN_CALL(SvcqRequestFinish);
    }
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = kSvcqIdentityPrepareFailed;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::Ld32(r, fen::Ld32(r, kThreadSystemPool) + kThreadSystemCurrent);
    FEN_CALL(SysThreadGetPriority);
    r[1] = r[0] - 1;
    r[0] = r[5];
    FEN_CALL(SvcqExchangeStart);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {

// The identity thread's registers: r4 the record, r5 the attempt count, r6
// the rebuild flag of the next preparation, r7:r8 the delay's start tick.
constexpr u32 kThreadSaved = kR4 | kR5 | kR6 | kR7 | kR8;

fen::Flow EndWith(fen::Frame& f, u32* r, u32 state, u32 nth) {
    r[0] = state;
    FEN_CALL_NTH(SvcqIdentitySetState, nth);
    FEN_POP_RETURN(kThreadSaved);
}

void FailedCode(u32* r) { fen::St32(r, r[4] + kSqiOutcome + kSioCode, fen::Ld32(r, kFailedCodePool)); }

// r0 = 1 while ((now - start) x 64) / K is below the delay D.
fen::Flow DelayRunning(fen::Frame& f, u32* r) {
    FEN_CALL(SysTickGet);
    const fen::u64 now = fen::u64{r[1]} << 32 | r[0], start = fen::u64{r[8]} << 32 | r[7];
    const fen::u64 scaled = (now - start) << 6;
    r[0] = static_cast<u32>(scaled), r[1] = static_cast<u32>(scaled >> 32);
    r[2] = fen::Ld32(r, kRetryDivisorPool), r[3] = 0;
    FEN_CALL(HookDivU64);
    const fen::u64 elapsed = fen::u64{r[1]} << 32 | r[0];
    r[0] = elapsed < fen::u64{fen::Ld32(r, kRetryDelayPool)} ? 1 : 0;
    return fen::Flow::Next;
}

} // namespace

// The identity thread: waits for each exchange, judges it, and retries after
// the delay until the reply settles the identity or the tries run out.
FEN_FUNC(SvcqIdentityThread) {
    FEN_CYCLES(6);
    fen::Push(r, kThreadSaved | kLr);
    r[4] = Record(r);
    r[5] = 0;
    for (;;) {
        FEN_CYCLES(8);
        r[0] = SessionOf(r, r[4]);
        if (fen::Ld32(r, r[0] + kSqsThread + kSvcqThreadId) != 0) {
            r[0] += kSqsThread;
            FEN_CALL(SysThreadJoin);
        }
        FEN_CYCLES(6);
        const u32 status = fen::Ld32(r, SessionOf(r, r[4]) + kSqsStatus);
        if (status == kSvcqComplete) {
            FEN_CALL(SvcqIdentityReplyHandle);
            FEN_CYCLES(4);
            if (r[0] == 16) {
                if (r[5] > 2) return EndWith(f, r, 16, 1);
                r[6] = 0;
            } else if (r[0] == 17 || r[0] == 21) {
                return EndWith(f, r, r[0], 2);
            } else {
                if (r[5] >= 2) return EndWith(f, r, r[0], 3);
                r[6] = 1;
            }
        } else {
            FailedCode(r);
            if (status == kSvcqStopped) return EndWith(f, r, 20, 4);
            if (r[5] > 2) return EndWith(f, r, status == kSvcqUnresolved ? 9 : status == kSvcqNotOpened ? 11 : 13, 5);
            r[6] = 1;
        }
        r[5] += 1;
        FEN_CALL(SysTickGet);
        r[7] = r[0], r[8] = r[1];
        for (;;) {
            FEN_CYCLES(10);
            FEN_DO(DelayRunning(f, r));
            if (r[0] == 0) break;
            r[0] = r[4] + kSqiMutex;
            FEN_CALL(SysMutexLock);
            if (fen::Ld32(r, r[4] + kSqiStop) == 1) {
                FailedCode(r);
                r[0] = r[4] + kSqiMutex;
                FEN_CALL(SysMutexUnlock);
                return EndWith(f, r, 20, 6);
            }
            r[0] = r[4] + kSqiMutex;
            FEN_CALL(SysMutexUnlock);
            r[0] = fen::Ld32(r, kRetryDelayPool);
            FEN_CALL(SysThreadSleep);
        }
        r[0] = SessionOf(r, r[4]);
        FEN_CALL(SvcqSessionClear);
        r[0] = r[4] + kSqiMutex;
        FEN_CALL(SysMutexLock);
        r[0] = r[6];
        FEN_CALL(SvcqIdentityPrepare);
        fen::St32(r, r[4] + kSqiState, r[0]);
        if (r[0] != 0) FailedCode(r);
        const u32 failed = r[0];
        r[0] = r[4] + kSqiMutex;
        FEN_CALL(SysMutexUnlock);
        if (failed != 0) FEN_POP_RETURN(kThreadSaved);
    }
}

namespace {

constexpr u32 kDatePairPool = 0x022DC8A4, kErrorWordPool = 0x022DC8A8, kStatusPairPool = 0x022DC8AC,
              kUnusableCodePool = 0x022DC8B0, kResultPairPool = 0x022DC8B4, kFieldCNamePool = 0x022DC8B8,
              kFieldCSizePool = 0x022DC8BC, kFieldBNamePool = 0x022DC8C0, kFieldDNamePool = 0x022DC8C4,
              kFieldANamePool = 0x022DC8C8, kFieldENamePool = 0x022DC8CC;
constexpr u32 kErrorRange = 34, kHttpOk = 200, kStatusCodeBase = 23000, kResultCodeBase = 20000, kResultLimit = 100,
              kResultTwoKinds = 40;

// The reader's registers: r4 the record, r5 the session, r6 the outcome.
constexpr u32 kReadSaved = kR4 | kR5 | kR6 | kR7;

fen::Flow ReadReturn(fen::Frame& f, u32* r, u32 result) {
    r[0] = result;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kReadSaved);
}
fen::Flow Unusable(fen::Frame& f, u32* r, u32 result) {
    fen::St32(r, r[6] + kSioCode, fen::Ld32(r, kUnusableCodePool));
    return ReadReturn(f, r, result);
}

// SvcqReplyField (session, name at the pool word, destination, capacity).
fen::Flow DecodedField(fen::Frame& f, u32* r, u32 namePool, u32 dest, u32 capacity, u32 nth) {
    r[0] = r[5];
    r[1] = fen::Ld32(r, namePool);
    r[2] = dest;
    r[3] = capacity;
    FEN_CALL_NTH(SvcqReplyField, nth);
    return fen::Flow::Next;
}

} // namespace

// () -> 0 with the reply's status, result number and text fields read into
// the outcome record; 12 unusable, 14 no result number, 18 another status.
FEN_FUNC(SvcqIdentityReplyRead) {
    FEN_CYCLES(8);
    fen::Push(r, kReadSaved | kLr);
    r[fen::SP] -= 8; // the conversion's end pointer
    r[4] = Record(r);
    r[5] = SessionOf(r, r[4]);
    r[6] = r[4] + kSqiOutcome;
    r[0] = r[5];
    r[1] = fen::Ld32(r, kDatePairPool);
    FEN_CALL(SvcqReplyLookup);
    if (r[0] != 0) FEN_CALL(SvcqReplyDateOffset);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kErrorWordPool), 0);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kStatusPairPool);
    FEN_CALL_NTH(SvcqReplyLookup, 2);
    // A reply without its status pair has no usable status.
    if (r[0] == 0) return Unusable(f, r, 12);
    FEN_CALL(StrToInt);
    FEN_CYCLES(4);
    if (fen::Ld32(r, fen::Ld32(r, kErrorWordPool)) == kErrorRange) return Unusable(f, r, 12);
    if (r[0] != kHttpOk) {
        fen::St32(r, r[6] + kSioCode, r[0] + kStatusCodeBase);
        return ReadReturn(f, r, 18);
    }
    FEN_DO(DecodedField(f, r, kResultPairPool, r[6] + kSioResult, 4, 1));
    if (static_cast<s32>(r[0]) < 1) return Unusable(f, r, 14);
    r[0] = r[6] + kSioResult;
    r[1] = r[fen::SP];
    r[2] = 10;
    FEN_CALL(StrToULong);
    r[7] = r[0];
    r[0] = r[6] + kSioResult;
    FEN_CALL(StrLength);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[fen::SP]) != r[6] + kSioResult + r[0]) return Unusable(f, r, 12);
    fen::St32(r, r[6] + kSioCode, r[7] + kResultCodeBase);
    if (static_cast<s32>(r[7]) < static_cast<s32>(kResultLimit)) {
        for (u32 off : {kSioFieldC, kSioFieldB, kSioFieldD, kSioFieldA, kSioFieldE}) fen::St8(r, r[6] + off, 0);
        FEN_DO(DecodedField(f, r, kFieldCNamePool, r[6] + kSioFieldC, fen::Ld32(r, kFieldCSizePool), 2));
        FEN_DO(DecodedField(f, r, kFieldBNamePool, r[6] + kSioFieldB, 51, 3));
        FEN_DO(DecodedField(f, r, kFieldDNamePool, r[6] + kSioFieldD, 9, 4));
        FEN_DO(DecodedField(f, r, kFieldANamePool, r[6] + kSioFieldA, 15, 5));
        r[0] = r[5];
        r[1] = fen::Ld32(r, kFieldENamePool);
        r[2] = r[6] + kSioFieldE;
        r[3] = 65;
        FEN_CALL(SvcqReplyFieldRaw);
        FEN_CYCLES(5);
        fen::St8(r, r[6] + kSioFieldEEnd, 0);
        fen::St32(r, fen::Ld32(r, kSvcqIdentityStartGlobalsPool) + kSigOutcomeKind, r[7] == kResultTwoKinds ? 2 : 1);
    }
    return ReadReturn(f, r, 0);
}

namespace {

constexpr u32 kBaseCodePool = 0x022DC5EC, kWorkTagPool = 0x022DC5F0, kWorkSizePool = 0x022DC5F4,
              kIdentityRecordPool = 0x022DC5F8, kWorkReleaseTagPool = 0x022DC5FC, kRebuiltCodePool = 0x022DC600,
              kRenewedCodePool = 0x022DC604;
constexpr u32 kRenewWorkBytes = 1792;
constexpr u32 kHandleSaved = kR4 | kR5 | kR6 | kR7 | kR8;

fen::Flow HandleReturn(fen::Frame& f, u32* r, u32 result) {
    r[0] = result;
    FEN_POP_RETURN(kHandleSaved);
}
void SetCode(u32* r, u32 code) { fen::St32(r, r[4] + kSqiOutcome + kSioCode, code); }

} // namespace

// () -> the identity thread's verdict on a received reply: 21 settled, 16
// profile rebuilt, 17 identity renewed, 2 no work memory, 14, 15 or 18.
FEN_FUNC(SvcqIdentityReplyHandle) {
    FEN_CYCLES(8);
    fen::Push(r, kHandleSaved | kLr);
    r[4] = Record(r);
    r[5] = fen::Ld32(r, r[4] + kSqiParams + kSipAlloc);
    r[6] = fen::Ld32(r, r[4] + kSqiParams + kSipRelease);
    r[7] = fen::Ld32(r, kBaseCodePool);
    r[0] = SessionOf(r, r[4]);
    r[1] = 0;
    FEN_CALL(SvcqReplyParse);
    FEN_CYCLES(3);
    if (r[0] != 1) {
        SetCode(r, r[7]);
        return HandleReturn(f, r, 14);
    }
    FEN_CALL(SvcqIdentityReplyRead);
    FEN_CYCLES(5);
    if (r[0] != 0) return HandleReturn(f, r, 14);
    const s32 c = static_cast<s32>(fen::Ld32(r, r[4] + kSqiOutcome + kSioCode));
    const s32 base = static_cast<s32>(r[7]);
    if (static_cast<u32>(c) == r[7] + 4) {
        r[0] = fen::Ld32(r, kIdentityRecordPool);
        FEN_CALL(SvcAuxProfileRebuild);
        SetCode(r, fen::Ld32(r, kRebuiltCodePool));
        return HandleReturn(f, r, 16);
    }
    if (static_cast<u32>(c) == r[7] + 8) {
        FEN_DO(svcq::Allocate(f, r, r[5], kWorkTagPool, kRenewWorkBytes));
        r[8] = r[0];
        if (r[8] != 0) {
            r[0] = (r[8] + 31) & ~31u;
            FEN_CALL(SvcAuxIdentityRenew);
            FEN_DO(svcq::Release(f, r, r[6], kWorkReleaseTagPool, r[8]));
        }
        SetCode(r, fen::Ld32(r, kRenewedCodePool));
        return HandleReturn(f, r, 17);
    }
    if (c >= base) return HandleReturn(f, r, 18);
    if (static_cast<u32>(c) != r[7] - 98) return HandleReturn(f, r, 21);
    FEN_DO(svcq::Allocate(f, r, r[5], kWorkTagPool, fen::Ld32(r, kWorkSizePool)));
    r[8] = r[0];
    if (r[8] == 0) {
        SetCode(r, r[7]);
        return HandleReturn(f, r, 2);
    }
    r[0] = fen::Ld32(r, kIdentityRecordPool);
    r[1] = (r[8] + 31) & ~31u;
    FEN_CALL(SvcAuxIdentityResave);
    r[5] = r[0]; // the allocation routine is not needed again
    FEN_DO(svcq::Release(f, r, r[6], kWorkReleaseTagPool, r[8]));
    if (r[5] == 1) return HandleReturn(f, r, 21);
    SetCode(r, r[7]);
    return HandleReturn(f, r, 15);
}
