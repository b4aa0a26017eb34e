// The third resume dispatcher: finishes the instructions that wait in state 4
// on a map, camera, task, actor or host operation, step by step.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
constexpr u32 kCompareBasePool = 0x022E4240, kSelectorTablePool = 0x022E4244, kHostPtrPool = 0x022F7624;
constexpr u32 kInsnAddr = kCtxFrame + kFrInsnAddr, kWaitId = kCtxFrame + kFrWaitId,
              kMoveActive = kCtxFrame + kFrMoveActive;

inline u32 Step(u32* r, u32 ctx) { return fen::Ld16(r, ctx + kRunPassFlag); }
inline void NextStep(u32* r, u32 ctx) { fen::St16(r, ctx + kRunPassFlag, fen::Ld16(r, ctx + kRunPassFlag) + 1); }
inline void Resume(u32* r, u32 ctx) { fen::St16(r, ctx + kRunState, kStateRunning); }

// Operand k of the waiting instruction (r4 = context), decoded, in r0.
fen::Flow Op(fen::Frame& f, u32* r, u32 k) {
    r[0] = fen::Ld16(r, fen::Ld32(r, r[4] + kInsnAddr) + 2 + 2 * k);
    OV11_HELPER_CALL_NTH(ScriptOperandDecode, 1);
    return fen::Flow::Next;
}
// Data item k of the waiting instruction, in r0.
fen::Flow Item(fen::Frame& f, u32* r, u32 k) {
    r[1] = fen::Ld16(r, fen::Ld32(r, r[4] + kInsnAddr) + 2 + 2 * k);
    r[0] = r[4] + kRunCodeBase;
    OV11_HELPER_CALL_NTH(ScriptDataItemAddress, 1);
    return fen::Flow::Next;
}

// The three operands of a request (op0 as a signed halfword) in r0 to r2.
fen::Flow RequestOperands(fen::Frame& f, u32* r) {
    FEN_DO(Op(f, r, 0));
    r[6] = fen::Sext16(r[0]);
    FEN_DO(Op(f, r, 1));
    r[7] = r[0];
    FEN_DO(Op(f, r, 2));
    r[2] = r[0];
    r[0] = r[6];
    r[1] = r[7];
    return fen::Flow::Next;
}

// The two completion rules on a service's result r0: go on with state 2, or wait for the next frame.
inline void ResumeWhenZero(u32* r) {
    if (r[0] != 0) {
        r[0] = 0;
    } else {
        Resume(r, r[4]);
        r[0] = 1;
    }
}
inline void ResumeWhenNonZero(u32* r) {
    if (r[0] == 0) {
        r[0] = 0;
    } else {
        Resume(r, r[4]);
        r[0] = 1;
    }
}
} // namespace

// Whether the host's global script is idle or waits for signal r0.
FEN_FUNC(ScriptHostReadyFor) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, fen::Ld32(r, kHostPtrPool));
    r[0] = r[4];
    FEN_CALL(ScriptContextIsBusy);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    r[1] = fen::Sext16(r[5]);
    FEN_CALL(ScriptContextWaitIdIs);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Finishes the state-4 instruction of the running frame; 1 lets the run go on, 0 ends its pass.
FEN_FUNC(ScriptDispatchC) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld16(r, fen::Ld32(r, r[4] + kInsnAddr)); // the opcode
    const u32 base = fen::Ld32(r, kCompareBasePool);
    if (r[5] > base) {
        FEN_CYCLES(3);
        switch (r[5]) {
        case 356:
        case 357:
        case 358:
            FEN_DO(Op(f, r, 1));
            r[6] = fen::Sext16(r[0]);
            FEN_DO(Op(f, r, 0));
            r[1] = fen::Sext16(r[0]);
            r[0] = r[6];
            if (r[5] == 356) {
                FEN_CALL(EntityKind1ScriptWaitsFor);
            } else if (r[5] == 357) {
                FEN_CALL(EntityKind2ScriptWaitsFor);
            } else {
                FEN_CALL(EntityKind3ScriptWaitsFor);
            }
            ResumeWhenNonZero(r);
            break;
        case 359:
            FEN_DO(Op(f, r, 0));
            r[0] = fen::Sext16(r[0]);
            FEN_CALL(ScriptHostReadyFor);
            ResumeWhenNonZero(r);
            break;
        case 368:
            FEN_CALL_NTH(ScreenFxBusy, 2);
            ResumeWhenZero(r);
            break;
        case 369:
            FEN_CALL_NTH(TaskObjPoll, 3);
            ResumeWhenZero(r);
            break;
        case 370:
            FEN_CALL_NTH(SceneFxIsBusy, 2);
            ResumeWhenZero(r);
            break;
        default: r[0] = 0; break;
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(3);
    switch (r[5]) {
    case 5:
    case 6:
    case 8:
    case 13: {
        const u32 s = Step(r, r[4]);
        if (s == 0) {
            fen::St16(r, r[4] + kRunPassFlag, 1);
        } else if (s == 1) {
            fen::St16(r, r[4] + kRunState, kStateSuspended);
        } else if (s == 2) {
            if (r[5] == 8) {
                FEN_DO(Op(f, r, 0));
                r[6] = r[0] & 0xFF;
                FEN_DO(Op(f, r, 1));
                r[1] = fen::Sext16(r[0]);
                r[0] = r[6];
                FEN_CALL(CamRelayRecB);
            } else {
                const u32 first = r[5] == 6 ? 4 : 0;
                FEN_DO(Op(f, r, first));
                r[6] = r[0];
                FEN_DO(Item(f, r, first + 1));
                r[1] = r[0];
                r[0] = r[6];
                if (r[5] == 13) {
                    FEN_CALL(CamRelayRecC);
                } else {
                    FEN_CALL(CamRelayRecA);
                }
            }
            NextStep(r, r[4]);
        } else {
            Resume(r, r[4]);
        }
        r[0] = 1;
        break;
    }
    case 10:
    case 11:
    case 12: {
        const u32 s = Step(r, r[4]);
        if (s == 0) {
            fen::St16(r, r[4] + kRunPassFlag, 1);
            r[0] = 1;
        } else if (s == 1) {
            fen::St16(r, r[4] + kRunState, kStateSuspended);
            r[0] = 1;
        } else if (s == 2) {
            FEN_DO(Op(f, r, 0));
            r[6] = r[0];
            FEN_DO(Item(f, r, 1));
            r[1] = r[0];
            r[0] = r[6];
            FEN_CALL(CamRelayRecD);
            if (r[5] != 12) {
                r[0] = 0;
                FEN_CALL(Ov11CallWithObjB);
            }
            NextStep(r, r[4]);
            r[0] = 0;
        } else {
            FEN_CALL(CamRelayRecE);
            ResumeWhenZero(r);
        }
        break;
    }
    case 23:
    case 24:
    case 26:
        FEN_CALL_NTH(TaskObjPoll, 1);
        ResumeWhenZero(r);
        break;
    case 139:
        FEN_CYCLES(3);
        if (static_cast<s32>(fen::LdS16(r, r[4] + kWaitId)) != -1) {
            r[0] = 0;
            break;
        }
        // moveActive is a signed index.
        r[1] = fen::Ld32(r, fen::Ld32(r, kSelectorTablePool) + fen::Lsl(fen::LdS16(r, r[4] + kMoveActive), 2));
        r[0] = r[4];
        FEN_CALL(ScriptSelectCase);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kRunPc, r[0]);
        Resume(r, r[4]);
        r[0] = 1;
        break;
    case 314:
        if (Step(r, r[4]) == 0) {
            FEN_CALL_NTH(ScreenFxBusy, 1);
            if (r[0] == 0) {
                FEN_DO(RequestOperands(f, r));
                FEN_CALL(ScreenFxRequest);
                NextStep(r, r[4]);
            }
            r[0] = 0;
        } else {
            FEN_CALL(ScreenFxBusyLoading);
            ResumeWhenZero(r);
        }
        break;
    case 318:
        if (Step(r, r[4]) == 0) {
            FEN_CALL_NTH(TaskObjPoll, 2);
            if (r[0] == 0) FEN_CALL_NTH(SceneFxIsBusy, 1);
            if (r[0] == 0) {
                FEN_DO(RequestOperands(f, r));
                FEN_CALL(SceneFxRequest);
                NextStep(r, r[4]);
            }
            r[0] = 0;
        } else {
            FEN_CALL(SceneFxIsPending);
            ResumeWhenZero(r);
        }
        break;
    case 352:
    case 353:
    case 354:
        FEN_DO(Op(f, r, 0));
        r[0] = fen::Sext16(r[0]);
        if (r[5] == 352) {
            FEN_CALL(EntityKind1ScriptBusy);
        } else if (r[5] == 353) {
            FEN_CALL(EntityKind2ScriptBusy);
        } else {
            FEN_CALL(EntityKind3ScriptBusy);
        }
        ResumeWhenZero(r);
        break;
    default: r[0] = 0; break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
