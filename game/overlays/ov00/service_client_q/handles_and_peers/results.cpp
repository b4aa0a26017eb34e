// Layer Q's result routines for the connect and handle phases, and the small
// routines of the peer close: the context test, a layer-R slot's reset and
// the restart of the handle set's pacing.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;

namespace {
constexpr u32 kQStateIdle = 0, kQStateConnected = 3, kQStateHandles = 4;

u32 WorkArea(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolStart) + kSvcqGlobalsWorkArea); }
} // namespace

// Ends the connect phase: Q state 3 with the result value kept, or 0 on a
// failure; then the connect routine gets (result, value, its argument).
FEN_FUNC(SvcqResultSetState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = WorkArea(r);
    if (r[4] != 0) {
        r[0] = kQStateIdle;
        FEN_CALL_NTH(SvcqStateSet, 1);
    } else {
        fen::St32(r, r[6] + kSvcWorkAreaConnectResult, r[5]);
        r[0] = kQStateConnected;
        FEN_CALL_NTH(SvcqStateSet, 2);
        FEN_CALL(SvcqPaceRestart);
    }
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, r[6] + kSvcWorkAreaConnectRoutine);
    if (r[12] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, r[6] + kSvcWorkAreaConnectArg);
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Ends the handle phase: the previous Q state comes back unless it was 4;
// then the handle-start routine gets (r0, r1, its argument).
FEN_FUNC(SvcqResultRestoreState) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = WorkArea(r);
    r[0] = fen::Ld32(r, r[6] + kSvcWorkAreaPrevQState);
    if (r[0] != kQStateHandles) FEN_CALL(SvcqStateSet);
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, r[6] + kSvcWorkAreaHandleStartRoutine);
    if (r[12] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, r[6] + kSvcWorkAreaHandleStartArg);
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when there is no service context.
FEN_FUNC(SvcNoContext) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SvcContextGet);
    r[0] = r[0] == 0;
    FEN_POP_RETURN(0);
}

// Clears layer R's slot of bit number r0, its word +0 and bytes +30..+33 and +36.. kept.
FEN_FUNC(SvcrAreaSlotClear) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSvcrAreaGlobalsPool) + kSvcrAreaGlobalsArea);
    if (r[1] == 0) FEN_RETURN_LR();
    FEN_CYCLES(10);
    r[1] += r[0] * kSvcrTransferBytes;
    for (r[2] = 4; r[2] <= 24; r[2] += 4) fen::St32(r, r[1] + r[2], 0);
    fen::St8(r, r[1] + 28, 0);
    fen::St8(r, r[1] + 29, 0);
    fen::St16(r, r[1] + 34, 0);
    FEN_RETURN_LR();
}

// The handle set's pacing starts again from its first round.
FEN_FUNC(SvcqPaceRestart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolInit) + kSvcqHandleSetGlobalsHandleSet);
    if (r[4] != 0) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSvcqHandleSetCycles, 0);
        FEN_CALL(SysTickGet);
        fen::St32(r, r[4] + kSvcqHandleSetStampLo, r[0]);
        fen::St32(r, r[4] + kSvcqHandleSetStampHi, r[1]);
    }
    FEN_POP_RETURN(kR4);
}
