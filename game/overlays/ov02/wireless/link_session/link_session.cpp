// The wireless link session: one large object holding the link control's
// record, driven one state step per frame by its task on queue 0, which
// reports the states a screen cares about to the screen's event callback and
// frees the session in the final state.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kSessionSizePool = 0x02339078, kCreateGlobalPool = 0x0233907C, kTemplatePool = 0x02339080,
              kArchiveGlobalPool = 0x02339084, kTaskRoutinePool = 0x02339088;
constexpr u32 kForwardBTargetPool = 0x023390A4, kForwardBArgPool = 0x023390A8, kStopGlobalPool = 0x023390E4,
              kTaskGlobalPool = 0x023393D8, kTaskGlobalAddressPool = 0x023393DC;
constexpr u32 kInfoSourceTargetPool = 0x0234C3D0, kReciprocal30Pool = 0x0234C37C;
constexpr u32 kParamsBytes = 28, kParamItem0 = 4, kParamItem1 = 8, kParamByte = 24;
constexpr u32 kSessionPriority = 120;
constexpr u32 kStateIdle = 1, kStateLinking = 2, kStateFinal = 34;
constexpr u32 kWaitSteps = 30;

FEN_INLINE u32 LinkRecord(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
FEN_INLINE u32 State(u32* r, u32 s) { return fen::Ld8(r, s + kSessionState); }
FEN_INLINE void SetState(u32* r, u32 s, u32 state) { fen::St8(r, s + kSessionState, state); }
} // namespace

// Creates the session with the screen's callback, initialises it from the
// parameter template (the link archive's first two items, the mode's
// character), starts the link and posts the session task; returns its node.
FEN_FUNC(Ov2LinkSessionCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kParamsBytes + 4;
    r[5] = r[0];
    r[0] = fen::Ld32(r, kSessionSizePool);
    r[1] = 32;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(8);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kCreateGlobalPool), r[4]);
    fen::St32(r, r[4] + kSessionCallback, r[5]);
    fen::St8(r, r[4] + kSessionUndelivered, 0);
    fen::St8(r, r[4] + kSessionEndRequested, 0);
    r[1] = fen::Ld32(r, kTemplatePool);
    for (r[0] = 0; r[0] < kParamsBytes; r[0] += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[fen::SP] + r[0], fen::Ld32(r, r[1] + r[0]));
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kArchiveGlobalPool));
    r[1] = 0;
    FEN_CALL_NTH(Ov2ArchiveItem, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + kParamItem0, r[0]);
    r[0] = fen::Ld32(r, fen::Ld32(r, kArchiveGlobalPool));
    r[1] = 1;
    FEN_CALL_NTH(Ov2ArchiveItem, 2);
    fen::St32(r, r[fen::SP] + kParamItem1, r[0]);
    FEN_CALL(Ov2ModeChar);
    FEN_CYCLES(3);
    fen::St8(r, r[fen::SP] + kParamByte, r[0]);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(Ov2LinkSessionInit);
    FEN_CALL(Ov2LinkStart);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL(SysHaltForever);
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = fen::Ld32(r, kTaskRoutinePool);
    r[2] = 0;
    r[3] = kSessionPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSessionTaskNode, r[0]);
    r[fen::SP] += kParamsBytes + 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// Posts the session task's pattern: queue 0, priority 120.
FEN_FUNC(Ov2ForwardB) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kForwardBTargetPool);
    r[0] = 0;
    r[1] = fen::Ld32(r, kForwardBArgPool);
    r[2] = 0;
    r[3] = kSessionPriority;
    FEN_JUMP(r[12]);
}

// Task routine of the end request: retried each frame until the link accepts.
FEN_FUNC(Ov2LinkSessionStop) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2LinkRequestEnd);
    FEN_CYCLES(2);
    if (r[0] == 1) {
        FEN_CYCLES(4);
        fen::St8(r, fen::Ld32(r, fen::Ld32(r, kStopGlobalPool)) + kSessionEndRequested, 1);
        r[0] = 0;
        r[1] = r[4];
        FEN_CALL(Ov2TaskRemove);
    }
    FEN_POP_RETURN(kR4);
}

namespace {
// Reports event k to the callback, or keeps it for late delivery.
fen::Flow Report(fen::Frame& f, u32* r, u32 k, u32 nth) {
    r[1] = fen::Ld32(r, fen::Ld32(r, kTaskGlobalPool));
    r[12] = fen::Ld32(r, r[1] + kSessionCallback);
    if (r[12] == 0) {
        fen::St8(r, r[1] + kSessionUndelivered, 1);
        return fen::Flow::Next;
    }
    r[0] = k;
    FEN_CALL_ADDRESS_NTH(r[12], nth);
    return fen::Flow::Next;
}
} // namespace

// One frame of the session: the state step, the late delivery of an event
// that found no callback, then the report of a changed state; the final state
// ends the task and frees the session.
FEN_FUNC(Ov2LinkSessionTask) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2LinkStateStep);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kTaskGlobalPool));
    if (fen::Ld8(r, r[1] + kSessionUndelivered) != 0 && fen::Ld8(r, r[1] + kSessionEndRequested) == 0) {
        FEN_CYCLES(3);
        r[12] = fen::Ld32(r, r[1] + kSessionCallback);
        if (r[12] != 0) {
            r[0] = 0;
            FEN_CALL_ADDRESS_NTH(r[12], 1);
        }
        FEN_POP_RETURN(kR3 | kR4);
    }
    r[0] = r[fen::SP];     // the state
    r[1] = r[fen::SP] + 1; // changed
    FEN_CALL(Ov2LinkStateChanged);
    FEN_CYCLES(4);
    const u32 changed = fen::Ld8(r, r[fen::SP] + 1);
    switch (fen::Ld8(r, r[fen::SP])) {
    case 5:
        if (changed) {
            FEN_CALL(Ov2LinkInfoSource);
            FEN_CYCLES(4);
            r[1] = fen::Ld32(r, fen::Ld32(r, kTaskGlobalPool)) + kSessionInfo;
            r[2] = kSessionInfoBytes;
            FEN_CALL(SysCpuCopy16);
            FEN_DO(Report(f, r, 0, 2));
        }
        break;
    case 13:
        if (changed) FEN_DO(Report(f, r, 1, 3));
        break;
    case 12:
        if (changed) FEN_DO(Report(f, r, 2, 4));
        break;
    case 20:
    case 23:
        if (changed) FEN_DO(Report(f, r, 3, 5));
        break;
    case 26:
    case 29:
        if (changed) FEN_DO(Report(f, r, 4, 6));
        break;
    case kStateFinal:
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[4];
        FEN_CALL(Ov2TaskRemove);
        r[0] = fen::Ld32(r, kTaskGlobalAddressPool);
        FEN_CALL(Ov2FreeAndClear);
        break;
    default: break;
    }
    FEN_POP_RETURN(kR3 | kR4);
}

FEN_FUNC(Ov2LinkSessionInit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, fen::Ld32(r, kLinkRecordInitPool), r[4]);
    r[0] = r[4] + kSessionReceive;
    FEN_CALL(Ov2WlWorkAreaBind);
    FEN_CYCLES(8);
    fen::St16(r, r[4] + kSessionLinkId, 0);
    fen::St16(r, r[4] + kSessionHalf64A, 0);
    fen::St8(r, r[4] + kSessionState, kStateIdle);
    fen::St8(r, r[4] + kSessionReported, kStateIdle);
    fen::St32(r, r[4] + kSessionWait, 0);
    FEN_CALL(Ov2WlClearRecords);
    FEN_CYCLES(12);
    for (r[0] = 0; r[0] < 24; r[0] += 4) fen::St32(r, r[4] + kSessionParams + r[0], fen::Ld32(r, r[5] + r[0]));
    fen::St8(r, r[4] + kSessionParamByte, fen::Ld8(r, r[5] + kParamByte));
    fen::St8(r, r[4] + kSessionMode, 2);
    r[0] = r[4] + kSessionAuxData;
    FEN_CALL_OVERLAY(SvcAuxSettingsReadAll);
    FEN_CALL(Ov2StepWordGetC);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kSessionApData, r[0]);
    FEN_POP_RETURN(kR4 | kR5);
}

// Asks the link toward its end as its state allows; 0 when it must wait.
FEN_FUNC(Ov2LinkRequestEnd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkRecord(r, kLinkRecordEndPool);
    r[0] = State(r, r[4]);
    switch (r[0]) {
    case 1:
    case 20:
    case 23:
    case 26:
    case 29:
        SetState(r, r[4], kStateFinal);
        fen::St8(r, r[4] + kSessionRequest, 0);
        r[0] = 1;
        break;
    case 4:
        if (fen::Ld32(r, r[4] + kSessionAttempts) <= 5) {
            r[0] = 0;
            break;
        }
        [[fallthrough]];
    case 5:
    case 6:
    case 13:
        FEN_CALL_OVERLAY(WlEnd);
        FEN_CYCLES(4);
        r[4] = LinkRecord(r, kLinkRecordEndPool);
        SetState(r, r[4], 16);
        fen::St8(r, r[4] + kSessionRequest, 2);
        r[0] = 1;
        break;
    case 9:
    case 10:
        SetState(r, r[4], 32);
        r[0] = 1;
        break;
    case 12:
        SetState(r, r[4], kStateFinal);
        r[0] = 1;
        break;
    default: r[0] = 0; break;
    }
    FEN_POP_RETURN(kR4);
}

// Starts the link from the idle state or a final state of an earlier link.
FEN_FUNC(Ov2LinkStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkRecord(r, kLinkRecordStartPool);
    r[0] = State(r, r[4]);
    if (r[0] != kStateIdle && r[0] != 26 && r[0] != 29) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Ov2WlCopyApData);
    FEN_CALL(Ov2WlLinkInit);
    FEN_CYCLES(4);
    SetState(r, LinkRecord(r, kLinkRecordStartPool), kStateLinking);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

namespace {
// The wait of the closing states: false until the counter, raised on every
// step, has passed 30.
FEN_INLINE bool Waited(u32* r, u32 s) {
    const u32 c = fen::Ld32(r, s + kSessionWait);
    fen::St32(r, s + kSessionWait, c + 1);
    return c > kWaitSteps;
}
// A closing state's driver command 2 once the driver is idle, then `next`.
fen::Flow CloseWhenIdle(fen::Frame& f, u32* r, u32 next, u32 nthOv2WlWordGet, u32 nthOv2WlDrvCmd2) {
    FEN_CALL_NTH(Ov2WlWordGet, nthOv2WlWordGet);
    FEN_CYCLES(2);
    if (r[0] != 1) return fen::Flow::Next;
    FEN_CALL_NTH(Ov2WlDrvCmd2, nthOv2WlDrvCmd2);
    FEN_CYCLES(3);
    SetState(r, LinkRecord(r, kLinkRecordStepPool), next);
    return fen::Flow::Next;
}
// The event dispatch, the wait counter cleared and `next`.
fen::Flow DispatchAndWait(fen::Frame& f, u32* r, u32 next, u32 nth) {
    FEN_CALL_NTH(Ov2WlLinkStop, nth);
    FEN_CYCLES(4);
    r[1] = LinkRecord(r, kLinkRecordStepPool);
    fen::St32(r, r[1] + kSessionWait, 0);
    SetState(r, r[1], next);
    return fen::Flow::Next;
}
} // namespace

// One step of the link's state machine; the link control's workers move the
// state themselves.
FEN_FUNC(Ov2LinkStateStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = LinkRecord(r, kLinkRecordStepPool);
    r[0] = State(r, r[4]);
    if (r[0] > kStateFinal) FEN_POP_RETURN(kR4);
    switch (r[0]) {
    case 1:
        r[1] = fen::Ld8(r, r[4] + kSessionRequest);
        if (r[1] == 1) {
            fen::St8(r, r[4] + kSessionRequest, 0);
            FEN_CALL(Ov2LinkStart);
        } else if (r[1] == 2) {
            fen::St8(r, r[4] + kSessionRequest, 0);
            SetState(r, r[4], kStateFinal);
        }
        break;
    case 2: FEN_CALL(Ov2WlLinkSwitch); break;
    case 3:
        FEN_CALL(Ov2WlForward);
        SetState(r, LinkRecord(r, kLinkRecordStepPool), 4);
        break;
    case 4:
        fen::St32(r, r[4] + kSessionAttempts, fen::Ld32(r, r[4] + kSessionAttempts) + 1);
        FEN_CALL_NTH(Ov2WlConnectSwitch, 1);
        break;
    case 5:
    case 6: FEN_CALL_NTH(Ov2WlConnectSwitch, 2); break;
    case 7: FEN_CALL(Ov2WlClearAndNotify); break;
    case 8:
    case 9:
    case 10: FEN_CALL(Ov2WlReceiveSwitch); break;
    case 11: FEN_CALL(Ov2WlStepSet12); break;
    case 16:
        fen::St32(r, r[4] + kSessionWait, 0);
        SetState(r, r[4], 17);
        break;
    case 17:
        if (Waited(r, r[4])) FEN_CALL(Ov2WlDrvCmd2Guard);
        break;
    case 18:
        FEN_CALL_OVERLAY(WlEnd);
        r[1] = LinkRecord(r, kLinkRecordStepPool);
        fen::St32(r, r[1] + kSessionWait, 0);
        SetState(r, r[1], 22);
        break;
    case 19:
        if (Waited(r, r[4])) FEN_DO(CloseWhenIdle(f, r, 20, 1, 1));
        break;
    case 21: FEN_DO(DispatchAndWait(f, r, 22, 1)); break;
    case 22:
        if (Waited(r, r[4])) FEN_DO(CloseWhenIdle(f, r, 23, 3, 3));
        break;
    case 24: FEN_DO(DispatchAndWait(f, r, 25, 4)); break;
    case 25:
        if (Waited(r, r[4])) FEN_DO(CloseWhenIdle(f, r, 26, 4, 4));
        break;
    case 27: FEN_DO(DispatchAndWait(f, r, 28, 5)); break;
    case 28:
        if (Waited(r, r[4])) {
            FEN_CALL_NTH(Ov2WlWordGet, 2);
            FEN_CYCLES(2);
            if (r[0] == 1) {
                FEN_CALL_NTH(Ov2WlDrvCmd2, 2);
                SetState(r, LinkRecord(r, kLinkRecordStepPool), 29);
            } else {
                // Every 30 steps from the 61st: the remainder by 30 through the reciprocal.
                FEN_CYCLES(8);
                const u32 c = fen::Ld32(r, LinkRecord(r, kLinkRecordStepPool) + kSessionWait);
                const u32 q = fen::Asr(fen::SMulHi(c, fen::Ld32(r, kReciprocal30Pool)) + c, 4) + fen::Lsr(c, 31);
                if (c >= 56 && c - q * kWaitSteps == 1) FEN_CALL_NTH(Ov2WlLinkStop, 2);
            }
        }
        break;
    case 30: FEN_CALL_NTH(Ov2WlLinkStop, 3); break;
    case 32: FEN_DO(DispatchAndWait(f, r, 33, 6)); break;
    case 33:
        if (Waited(r, r[4])) FEN_DO(CloseWhenIdle(f, r, kStateFinal, 5, 5));
        break;
    default: break; // 0, 12 to 15, 20, 23, 26, 29, 31, 34: nothing
    }
    FEN_POP_RETURN(kR4);
}

// Keeps the state, whether it changed since the last call, and marks it reported.
FEN_FUNC(Ov2LinkStateChanged) {
    FEN_CYCLES(9);
    r[2] = LinkRecord(r, kLinkRecordChangedPool);
    r[3] = fen::Ld8(r, r[2] + kSessionState);
    fen::St8(r, r[0], r[3]);
    fen::St8(r, r[1], r[3] != fen::Ld8(r, r[2] + kSessionReported) ? 1 : 0);
    fen::St8(r, r[2] + kSessionReported, r[3]);
    FEN_RETURN_LR();
}

// The link information's source, through its literal word.
FEN_FUNC(Ov2LinkInfoSource) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, kInfoSourceTargetPool);
    r[0] = 1;
    FEN_JUMP(r[12]);
}
