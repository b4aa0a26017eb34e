// Bringing the manager into operation and out of it: the driver started by
// the manager itself or shared with another owner, the begin's cleared
// tables and derived sizes, the end request through the worker's stop or
// command 1, and the reports of failed commands and of the end.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

namespace {
// WlGlobals into r12, then the control block into r0.
inline void Ctl(u32* r) {
    r[12] = fen::Ld32(r, kWlGlobalsPool);
    r[0] = fen::Ld32(r, r[12] + kWgCtl);
}
} // namespace

// The driver shared with another owner: marks the mode and continues at the routine of its literal word.
FEN_FUNC(WlForward) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgWork);
    fen::St32(r, r[3] + kWwSharedDriver, 1);
    r[1] = r[3] + 4096;
    r[2] = 1;
    FEN_JUMP(fen::Ld32(r, kWlForwardTargetPool));
}

FEN_FUNC(WlForwardB) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kWlForwardBTargetPool));
}

// Clears the peer and slot tables (the application's callback kept), derives
// the sizes of the host block and starts the driver.
FEN_FUNC(WlBegin) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(10);
    r[8] = r[0];
    r[7] = fen::Ld32(r, kWlGlobalsPool);
    r[5] = fen::Ld32(r, r[7] + kWgCtl);
    r[6] = fen::Ld32(r, r[7] + kWgWork);
    fen::St16(r, r[5] + kWcBeginArg, r[4]);
    fen::St32(r, r[7] + kWgDriverArea, ((r[6] + 31) & ~31u) + kWlWorkBytes);
    r[4] = fen::Ld32(r, r[6] + kWwPeerCallback);
    r[0] = 0;
    r[1] = r[6] + kWwPeerRecords;
    r[2] = fen::Ld32(r, kWlBeginPeerClearPool);
    FEN_CALL_NTH(SysCpuFill16, 1);
    r[0] = r[4];
    FEN_CALL(WlSetPeerCallback);
    FEN_CYCLES(6);
    fen::St32(r, r[6] + kWwPayloadSize, fen::Ld16(r, r[5] + kWcUnitSize) - 6);
    r[0] = fen::Ld16(r, r[5] + kWcUnitCount);
    FEN_CALL(WlReasmSetup);
    r[0] = r[6] + kWwReasm;
    FEN_CALL(WlReasmReset);
    for (r[0] = 0; r[0] < kWlPeerCount; r[0]++) {
        FEN_CYCLES(5);
        fen::St32(r, r[6] + kWwPeerStates + 4 * r[0], 0);
        fen::St8(r, r[6] + kWwPeerSlots + r[0], kWlNoSlot);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[6] + kWwSlotCount, 0);
    r[0] = 0;
    r[1] = r[6] + kWwSlots;
    r[2] = fen::Ld32(r, kWlBeginSlotClearPool);
    FEN_CALL_NTH(SysCpuFill16, 2);
    r[0] = r[6] + kWwPeerRequests;
    r[1] = 0;
    r[2] = 2 * kWlPeerCount;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(14);
    fen::St16(r, r[5] + kWcSendMode, 1);
    fen::St32(r, r[5] + kWcEventCallback, fen::Ld32(r, kWlBeginEventCallbackPool));
    fen::St32(r, r[5] + kWcDriverRoutine, fen::Ld32(r, kWlBeginDriverRoutinePool));
    r[0] = fen::Ld16(r, r[5] + kWcUnitSize);
    fen::St16(r, r[5] + kWcFirstSize, r[0]);
    fen::St16(r, r[5] + kWcHostParamA, (fen::Ld16(r, r[5] + kWcFirstSize) + 35) & ~31u);
    r[0] = fen::Ld16(r, r[5] + kWcUnitCount);
    fen::St16(r, r[5] + kWcSecondSize, r[0]);
    fen::St16(r, r[5] + kWcHostParamB, (fen::Ld16(r, r[5] + kWcSecondSize) * 30 + 502) & ~63u);
    FEN_CALL(WlAuxReset);
    FEN_CALL(WlDriverStart);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    r[0] = 15;
    r[1] = 1;
    FEN_CALL(SysFifoIsRemoteTagReady);
    FEN_CYCLES(4);
    fen::St32(r, r[6] + kWwRemoteTag15, r[0]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Starts the driver (retrying while the other processor is not ready), or in
// shared mode only takes over its indications and issues command 29.
FEN_FUNC(WlDriverStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = fen::Ld32(r, kWlGlobalsPool);
    r[4] = fen::Ld32(r, r[6] + kWgCtl);
    fen::St16(r, r[4] + kWcLinkUp, 0);
    fen::St16(r, r[4] + kWcPeerMask, 0);
    fen::St16(r, r[4] + kWcStopPending, 0);
    fen::St16(r, r[4] + kWcHalf1352, 0);
    r[0] = 10;
    FEN_CALL(WlSetHalf38);
    FEN_CYCLES(4);
    if (fen::Ld32(r, fen::Ld32(r, r[6] + kWgWork) + kWwSharedDriver) != 0) {
        r[0] = fen::Ld32(r, r[4] + kWcDriverRoutine);
        FEN_CALL_NTH(DrvSetIndicationCallback, 1);
        fen::St8(r, r[4] + kWcRunning, 1);
        FEN_CALL(WlHostStep29);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    do {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[6] + kWgDriverArea);
        r[1] = fen::Ld32(r, r[4] + kWcDriverRoutine);
        r[2] = fen::Ld16(r, r[6] + kWgDmaChannel);
        FEN_CALL(DrvForwardD);
    } while (r[0] == kDrvResultNotReady);
    FEN_CYCLES(3);
    if (r[0] != kDrvResultAccepted) {
        r[0] = kDrvResultNoBlock;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld32(r, r[4] + kWcDriverRoutine);
    FEN_CALL_NTH(DrvSetIndicationCallback, 2);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kWcRunning, 1);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The step routine takes the driver's indications; command 29 with the step's parameters.
FEN_FUNC(WlHostStep29) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = fen::Ld32(r, kWlStep29RoutinePool);
    FEN_CALL(DrvSetIndicationCallback);
    r[1] = r[0];
    r[0] = kWlIndicationCmd;
    FEN_CALL_NTH(WlReportCmdError, 1);
    FEN_CYCLES(9);
    r[4] = fen::Ld32(r, kWlStep29ParamsPool);
    fen::OutArg(r, 0, fen::Ld16(r, r[4] + 4));
    r[0] = fen::Ld32(r, kWlStep29RoutinePool);
    r[1] = fen::Ld16(r, r[4] + 6);
    r[2] = fen::Ld16(r, r[4] + 2);
    r[3] = fen::Ld16(r, r[4]);
    FEN_CALL(DrvCmdSend29);
    r[1] = r[0];
    r[0] = 29;
    FEN_CALL_NTH(WlReportCmdError, 2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(WlSetHalf38) {
    FEN_CYCLES(3);
    fen::St16(r, fen::Ld32(r, kWlHalf38RecordPool) + kWhHalf38, r[0]);
    FEN_RETURN_LR();
}

// Part size and count of a peer message for the peer send size g.
FEN_FUNC(WlReasmSetup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kWlReasmRecordPool);
    r[1] = r[0] - 2;
    fen::St32(r, r[4] + kWrPartSize, r[1]);
    r[0] = kWlReasmTotal;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kWrPartCount, r[0]);
    fen::St32(r, r[4] + kWrTotal, kWlReasmTotal);
    FEN_POP_RETURN(kR4);
}

// The reassembly area, cleared through the fill routine of its literal word.
FEN_FUNC(WlReasmReset) {
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kWlReasmRecordPool) + kWrArea, r[0]);
    r[1] = 0;
    r[2] = kWlReasmBytes;
    FEN_JUMP(fen::Ld32(r, kWlReasmFillPool));
}

FEN_FUNC(WlAuxReset) {
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, kWlAuxRecordPool);
    fen::St32(r, r[0] + kWaWord24, 0);
    fen::St32(r, r[0] + kWaWord28, 0);
    fen::St8(r, r[0] + kWaByte36, 1);
    fen::St32(r, r[0] + kWaWord20, 0);
    r[1] = 1;
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kWlAuxRoutinePool));
}

// Asks the manager to end: at once when it is not running, else through the
// worker's stop (which ends with command 1) or command 1 itself. 0 while the
// end is under way, 1 when there was nothing to do.
FEN_FUNC(WlRequestEnd) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[6] = r[0];
    r[4] = 1;
    Ctl(r);
    r[5] = r[0];
    if (fen::Ld8(r, r[5] + kWcRunning) == 0) {
        r[0] = 0;
        FEN_CALL(WlEnded);
    } else if (fen::Ld16(r, r[5] + kWcStopPending) == 0) {
        FEN_CYCLES(5);
        fen::St32(r, r[5] + kWcSearching, 0);
        fen::St16(r, r[5] + kWcStopPending, 1);
        FEN_CALL(WlWorkerExists);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, kWlWorkerEndedPool);
            FEN_CALL(WlWorkerStop);
            r[4] = 0;
        } else {
            FEN_CALL(WlCmdEnd);
            r[4] = r[0];
        }
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The end of the shared-driver mode; in the manager's own mode a fatal stop.
FEN_FUNC(WlEnd) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[5] = r[0];
    if (fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgWork) + kWwSharedDriver) == 0)
        FEN_CALL(SysHaltForever);
    FEN_CALL(WlRequestEnd);
    r[4] = r[0];
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Command 1; an accepted command counts as done.
FEN_FUNC(WlCmdEnd) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    Ctl(r);
    r[0] = fen::Ld32(r, r[0] + kWcDriverRoutine);
    FEN_CALL(DrvCmdSend1);
    r[4] = r[0];
    r[1] = r[0];
    r[0] = 1;
    FEN_CALL(WlReportCmdError);
    FEN_CYCLES(3);
    r[0] = r[4] == kDrvResultAccepted ? 0 : r[4];
    FEN_POP_RETURN(kR4);
}

// Not running, not started; event 17 to the manager's event routine.
FEN_FUNC(WlEnded) {
    FEN_CYCLES(9);
    r[3] = fen::Ld32(r, kWlGlobalsPool);
    r[2] = fen::Ld32(r, r[3] + kWgCtl);
    fen::St8(r, r[2] + kWcRunning, 0);
    fen::St16(r, fen::Ld32(r, r[3] + kWgWork) + kWwStarted, 0);
    r[12] = fen::Ld32(r, r[2] + kWcEventCallback);
    if (r[12] == 0) FEN_RETURN_LR();
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[1] = r[0];
    r[0] = kWlEventEnded;
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4);
}

// A command that was neither done nor accepted: event 255 with {command, result}.
FEN_FUNC(WlReportCmdError) {
    FEN_CYCLES(4);
    if (r[1] == kDrvResultDone || r[1] == kDrvResultAccepted) FEN_RETURN_LR();
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    fen::St16(r, r[fen::SP], r[0]);
    fen::St16(r, r[fen::SP] + 2, r[1]);
    Ctl(r);
    r[12] = fen::Ld32(r, r[0] + kWcEventCallback);
    r[0] = kWlEventCmdFailed;
    r[1] = r[fen::SP];
    FEN_CALL_ADDRESS(r[12]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Whether an announce may go out: link up, no send busy, no end pending, a peer present.
FEN_FUNC(WlCanAnnounce) {
    FEN_CYCLES(10);
    Ctl(r);
    r[1] = r[0];
    r[0] = fen::Ld16(r, r[1] + kWcLinkUp) == 1 && fen::Ld8(r, r[1] + kWcSendBusy) == 0 &&
                   fen::Ld16(r, r[1] + kWcStopPending) == 0 && fen::Ld16(r, r[1] + kWcPeerMask) != 0
               ? 1
               : 0;
    FEN_RETURN_LR();
}
