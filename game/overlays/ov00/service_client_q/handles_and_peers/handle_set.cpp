// The handle-set job: one step per pass of the main step (peer-list receive,
// a session cycle every 300 ms, the handle walk, the list query of the bound
// handles), and the two ways a job ends.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;

namespace {
constexpr u32 kStepRegs = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr u32 kPaceMilliseconds = 300, kWalkAfterCycles = 7;
constexpr u32 kKindBound = 3, kPhaseExamine = 1, kPhaseDone = 3;
constexpr u32 kHandleSetFailDetailPool = 0x022E3B34, kRequestCResultPool = 0x022E3B38, kPaceTickRatePool = 0x022E402C,
              kCheckResultBasePool = 0x022E4730;

// The handle set, 0 when there is none.
u32 HandleSet(u32* r) {
    return fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolInit) + kSvcqHandleSetGlobalsHandleSet);
}
// The holder word `holder` points at holds a session.
bool HoldsSession(u32* r, u32 holder) { return holder != 0 && fen::Ld32(r, holder) != 0; }

fen::Flow StepDone(fen::Frame& f, u32* r) {
    r[fen::SP] += 8;
    FEN_POP_RETURN(kStepRegs);
}

// r0 = the number of bound (kind-3) handles of H = r5; nth is the call site.
template <int Nth>
fen::Flow CountBound(fen::Frame& f, u32* r) {
    r[7] = 0;
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, r[5] + kSvcqHandleSetCount)); r[6]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[5] + kSvcqHandleSetArray) + r[6] * kSysgHandleBytes;
        FEN_CALL_NTH(Ovl0ForwardB, Nth);
        if (r[0] == kKindBound) r[7]++;
    }
    r[0] = r[7];
    return fen::Flow::Next;
}

// The list query of the bound handles' values: r5 = H, r4 = their count.
fen::Flow SendListQuery(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    r[0] = kSysgHookItem;
    r[1] = r[4] << 2;
    FEN_CALL(SysgForward6);
    fen::St32(r, r[5] + kSvcqHandleSetResult, r[0]);
    if (r[0] == 0) {
        r[0] = 9;
        r[1] = fen::Ld32(r, kHandleSetFailDetailPool);
        FEN_CALL(SvcqHandleSetFail);
        return fen::Flow::Next;
    }
    r[8] = 0;
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, r[5] + kSvcqHandleSetCount)); r[6]++) {
        FEN_CYCLES(6);
        r[7] = fen::Ld32(r, r[5] + kSvcqHandleSetArray) + r[6] * kSysgHandleBytes;
        r[0] = r[7];
        FEN_CALL_NTH(Ovl0ForwardB, 2);
        if (r[0] != kKindBound) continue;
        FEN_CYCLES(6);
        FEN_CALL(SvcqCallerRecordGet);
        r[1] = r[7];
        FEN_CALL(SysgHandleNumber);
        fen::St32(r, fen::Ld32(r, r[5] + kSvcqHandleSetResult) + (r[8] << 2), r[0]);
        r[8]++;
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[5] + kSvcqHandleSetHolder);
    r[1] = fen::Ld32(r, r[5] + kSvcqHandleSetResult);
    r[2] = r[4];
    r[3] = 0;
    fen::OutArg(r, 0, fen::Ld32(r, kRequestCResultPool));
    fen::OutArg(r, 1, 0);
    FEN_CALL(SvcqSessionRequestC);
    FEN_CALL(SvcqHandleSetCheckResult);
    if (r[0] == 0) fen::St8(r, r[5] + kSvcqHandleSetPasses, 0);
    return fen::Flow::Next;
}
} // namespace

// One step of the handle-set job.
FEN_FUNC(SvcqHandleSetStep) {
    FEN_CYCLES(5);
    fen::Push(r, kStepRegs | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, kSvcqHandleSetGlobalsStepPool);
    r[5] = fen::Ld32(r, r[4] + kSvcqHandleSetGlobalsHandleSet);
    if (r[5] == 0) return StepDone(f, r);
    FEN_CALL(SvcqErrorPending);
    if (r[0] == 1) return StepDone(f, r);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[5] + kSvcqHandleSetArray) == 0) {
        if (HoldsSession(r, fen::Ld32(r, r[5] + kSvcqHandleSetHolder))) FEN_CALL_NTH(SvcqSessionPace, 1);
        return StepDone(f, r);
    }
    FEN_CALL(SvcqHandleSetWord32);
    if (r[0] == 0) {
        FEN_CALL(SvcqPeerSocketOpen);
        r[0] = r[0] == 1;
    }
    if (r[0] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kSvcqHandleSetGlobalsReceiving, 1);
        fen::St32(r, r[4] + kSvcqHandleSetGlobalsCloseRequest, 0);
        FEN_CALL(SvcqPeerListReceive);
        fen::St32(r, r[4] + kSvcqHandleSetGlobalsReceiving, 0);
        if (fen::Ld32(r, r[4] + kSvcqHandleSetGlobalsCloseRequest) == 1) {
            fen::St32(r, r[4] + kSvcqHandleSetGlobalsCloseRequest, 0);
            FEN_CALL(SvcqDatagramShutdown);
        }
    }
    FEN_CYCLES(4);
    if (HoldsSession(r, fen::Ld32(r, r[5] + kSvcqHandleSetHolder))) {
        FEN_CALL_NTH(SvcqSessionPace, 2);
        if (r[0] != 0) return StepDone(f, r);
        if (fen::Ld32(r, r[5] + kSvcqHandleSetState) == 0) return StepDone(f, r);
        FEN_CYCLES(6);
        r[2] = fen::Ld8(r, r[5] + kSvcqHandleSetPhase);
        if (fen::Ld32(r, r[5] + kSvcqHandleSetArray) != 0 && r[2] != kPhaseDone &&
            fen::Ld32(r, r[5] + kSvcqHandleSetCycles) > kWalkAfterCycles) {
            if (r[2] <= kPhaseExamine) {
                r[0] = fen::Ld32(r, r[5] + kSvcqHandleSetArray);
                r[1] = fen::Ld32(r, r[5] + kSvcqHandleSetCount);
                r[3] = r[5];
                FEN_CALL(SvcqHandleWalk);
            }
            FEN_CYCLES(5);
            if (static_cast<s32>(fen::Ld8(r, r[5] + kSvcqHandleSetNext)) >=
                static_cast<s32>(fen::Ld32(r, r[5] + kSvcqHandleSetCount))) {
                fen::St8(r, r[5] + kSvcqHandleSetPhase, kPhaseDone);
                fen::St8(r, r[5] + kSvcqHandleSetPasses, fen::Ld8(r, r[5] + kSvcqHandleSetPasses) + 1);
            }
        }
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[5] + kSvcqHandleSetPasses) < 2) return StepDone(f, r);
    if (!HoldsSession(r, fen::Ld32(r, r[5] + kSvcqHandleSetHolder))) {
        fen::St8(r, r[5] + kSvcqHandleSetPasses, 0);
        return StepDone(f, r);
    }
    FEN_DO(CountBound<1>(f, r));
    r[4] = r[0];
    if (r[4] == 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[5] + kSvcqHandleSetPasses, 0);
        FEN_CALL(SvcqHandleSetComplete);
        return StepDone(f, r);
    }
    FEN_DO(SendListQuery(f, r));
    return StepDone(f, r);
}

// The handle set's receive-anyway word.
FEN_FUNC(SvcqHandleSetWord32) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, HandleSet(r) + kSvcqHandleSetForceReceive);
    FEN_RETURN_LR();
}

// One processing cycle of the held session when 300 ms have passed since the last.
FEN_FUNC(SvcqSessionPace) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = HandleSet(r);
    FEN_CALL_NTH(SysTickGet, 1);
    const fen::u64 now = fen::u64{r[1]} << 32 | r[0];
    const fen::u64 stamp =
        fen::u64{fen::Ld32(r, r[4] + kSvcqHandleSetStampHi)} << 32 | fen::Ld32(r, r[4] + kSvcqHandleSetStampLo);
    const fen::u64 ticks = (now - stamp) << 6;
    r[0] = static_cast<u32>(ticks), r[1] = static_cast<u32>(ticks >> 32);
    r[2] = fen::Ld32(r, kPaceTickRatePool), r[3] = 0;
    FEN_CALL(HookDivU64);
    FEN_CYCLES(4);
    if (r[1] == 0 && r[0] < kPaceMilliseconds) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kSvcqHandleSetCycles, fen::Ld32(r, r[4] + kSvcqHandleSetCycles) + 1);
    r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetHolder);
    FEN_CALL(SvcqSessionProcess);
    r[5] = r[0];
    FEN_CALL_NTH(SysTickGet, 2);
    fen::St32(r, r[4] + kSvcqHandleSetStampLo, r[0]);
    fen::St32(r, r[4] + kSvcqHandleSetStampHi, r[1]);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Ends the job with success: the completion routine gets code 0 and the change flag.
FEN_FUNC(SvcqHandleSetComplete) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = HandleSet(r);
    r[0] = 0;
    r[1] = fen::Ld8(r, r[4] + kSvcqHandleSetChanged);
    r[2] = fen::Ld32(r, r[4] + kSvcqHandleSetDoneArg);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kSvcqHandleSetDone));
    fen::St32(r, r[4] + kSvcqHandleSetState, 2);
    FEN_POP_RETURN(kR4);
}

// Idles the handle set: state, walk phase and pass counter 0.
FEN_FUNC(SvcqHandleSetReset) {
    FEN_CYCLES(3);
    r[0] = HandleSet(r);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        fen::St32(r, r[0] + kSvcqHandleSetState, 0);
        fen::St8(r, r[0] + kSvcqHandleSetPhase, 0);
        fen::St8(r, r[0] + kSvcqHandleSetPasses, 0);
    }
    FEN_RETURN_LR();
}

// Ends the job with the error pair (code, detail); a running job's value array
// is released and its completion routine told the code.
FEN_FUNC(SvcqHandleSetFail) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = HandleSet(r);
    r[5] = r[0];
    r[6] = r[1];
    if (r[4] == 0 || r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(SvcqSetError);
    r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetState);
    if (r[0] != 0 && r[0] != 2) {
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, r[4] + kSvcqHandleSetResult);
        if (r[1] != 0) {
            r[0] = kSysgHookItem;
            r[2] = 0;
            FEN_CALL(SysgCallHook);
            fen::St32(r, r[4] + kSvcqHandleSetResult, 0);
        }
        FEN_CYCLES(5);
        r[0] = r[5];
        r[1] = fen::Ld8(r, r[4] + kSvcqHandleSetChanged);
        r[2] = fen::Ld32(r, r[4] + kSvcqHandleSetDoneArg);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kSvcqHandleSetDone));
    }
    FEN_CALL(SvcqHandleSetReset);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Ends the job on a session result of 1 to 4 with its error pair; returns the result.
FEN_FUNC(SvcqHandleSetCheckResult) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = fen::Ld32(r, kCheckResultBasePool);
    // Results past 4 do not come from the session wrappers; they are passed on unreported.
    switch (r[4]) {
    case 1: r[0] = 9, r[1] = r[2] - 1; break;
    case 2: r[0] = 9, r[1] = r[2] - 2; break;
    case 3: r[0] = 6, r[1] = r[2] - 10; break;
    case 4: r[0] = 6, r[1] = r[2] - 20; break;
    default: r[0] = r[4]; FEN_POP_RETURN(kR4);
    }
    FEN_CALL(SvcqHandleSetFail);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}
