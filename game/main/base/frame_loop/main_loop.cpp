// The game's frame loop on the main thread, the tick thread that paces it, the
// V-blank handler and the game thread's body.
#include "game/declarations/routines.h"
#include "game/main/system/interrupts/irq_check.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
using irqcheck::kIrqCheckWord;

// FrameControl
constexpr u32 kModeBlocked = 0, kSleepAllowed = 1, kLidActive = 2, kLoopWaiting = 3, kShutdownDone = 5,
              kLastResult = 6, kSkipTickWait = 7, kInputWhileClosed = 8, kVBlankSleep = 9, kLidForcedClosed = 11,
              kBackupFailed = 12, kCardRemoved = 13, kFrameProc = 16, kScreensOff = 20, kRunning = 24,
              kVBlankCount = 32, kSecondTask = 36, kTickPasses = 40, kProcCalls = 48, kMainTask = 52, kWord60 = 60,
              kWord80 = 80;
constexpr u32 kPoolGo = 0x020035CC, kPoolDone = 0x020035D0, kPoolTick = 0x020035D4, kPoolControl = 0x020035E0;
constexpr u32 kWaitPriority = 11, kRunPriority = 15, kMainTaskId = 2;
constexpr u32 kVBlankMask = 1;
constexpr u32 kSleepWakeSources = 12;
// TickThreadMain's frame: held buttons at +0, TouchSnapshot at +4
constexpr u32 kTickFrame = 40, kTickHeld = 0, kTickSnapshot = 4;
// The tick thread and the V-blank handler read FrameControl and FrameTickSync
// through MainLoop's pool words for them (their own words are not known).
constexpr u32 kPoolVBlankDtcm = 0x0200374C;
constexpr u32 kPoolInitRoutine = 0x02003224;
} // namespace

// Start-up step: goes on to the initialiser its pool word names.
FEN_FUNC(InitRoutineVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kPoolInitRoutine));
}

// Start-up of the frame services, then the endless frame loop: wait for the
// tick, hand over to the mode thread, sample input, run the frame routine,
// and follow the lid.
FEN_FUNC(MainLoop) {
    FEN_CYCLES(8);
    fen::Push(r, 0xFF0u | 1u << 14);
    r[fen::SP] -= 12;
    r[0] = fen::Ld32(r, kPoolGo);
    FEN_CALL_NTH(SyncObjInit, 1);
    r[0] = fen::Ld32(r, kPoolDone);
    FEN_CALL_NTH(SyncObjInit, 2);
    r[0] = fen::Ld32(r, kPoolTick);
    FEN_CALL_NTH(SyncObjInit, 3);
    r[0] = fen::Ld32(r, 0x020035D8);
    FEN_CALL(PrioMutexInit);
    FEN_CALL(InputModuleInit);
    FEN_CALL(SndClientInit);
    FEN_CYCLES(8);
    r[5] = fen::Ld32(r, kPoolControl);
    fen::St32(r, r[5] + kWord60, fen::Ld32(r, 0x020035DC));
    r[0] = fen::Ld32(r, 0x020035E4);
    r[1] = fen::Ld32(r, 0x020035E8);
    r[2] = 0;
    FEN_CALL_NTH(TaskCreate, 1);
    r[0] = fen::Ld32(r, 0x020035E4);
    FEN_CALL_NTH(TaskStart, 1);
    FEN_CALL(SysVAlarmInit);
    r[0] = fen::Ld32(r, 0x020035EC);
    FEN_CALL(SysVAlarmRecordInit);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, 0); // the handler's argument, in the frame's first word
    r[0] = fen::Ld32(r, 0x020035EC);
    r[1] = 0;
    r[2] = 100;
    r[3] = fen::Ld32(r, 0x020035F0);
    FEN_CALL(SysVAlarmSet);
    r[0] = kVBlankMask;
    r[1] = fen::Ld32(r, 0x020035F4);
    FEN_CALL(SysIrqHandlerSet);
    r[0] = kVBlankMask;
    FEN_CALL(SysIrqEnableMask);
    FEN_CALL(IrqMasterOn);
    r[0] = 1;
    FEN_CALL(SysDispVBlankIrqEnable);
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kSecondTask, fen::Ld32(r, 0x020035F8));
    fen::St32(r, r[5] + kWord80, fen::Ld32(r, 0x020035FC));
    r[0] = fen::Ld32(r, 0x020035F8);
    r[1] = fen::Ld32(r, 0x02003600);
    r[2] = 0;
    FEN_CALL_NTH(TaskCreate, 2);
    r[0] = fen::Ld32(r, 0x020035F8);
    FEN_CALL_NTH(TaskStart, 2);
    FEN_CALL(TaskFindCurrent);
    fen::St32(r, r[5] + kMainTask, r[0]);
    r[6] = r[0];
    r[1] = kRunPriority;
    FEN_CALL(TaskSetPriority);
    r[0] = r[6];
    r[1] = kMainTaskId;
    FEN_CALL(TaskSetId);
    fen::St8(r, r[5] + kShutdownDone, 0);
    r[0] = fen::Ld32(r, 0x02003604);
    FEN_CALL(DebugFormat256);
    r[4] = 0; // the routine of the last pass

    for (;;) {
        FEN_CYCLES(6);
        r[7] = 0; // the mode thread was released in this pass
        r[0] = r[fen::SP] + 4;
        r[1] = kWaitPriority;
        FEN_CALL(ThreadPrioritySave);
        if (fen::Ld8(r, r[5] + kSkipTickWait) != 0) {
            FEN_CYCLES(2);
            fen::St8(r, r[5] + kSkipTickWait, 0);
        } else {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, kPoolTick);
            FEN_CALL_NTH(SyncObjWait, 1);
        }
        FEN_CYCLES(4);
        fen::Subs(r, r[4], 0);
        if (fen::NE(r)) {
            if (fen::Ld8(r, r[5] + kLastResult) != 0 && fen::Ld8(r, r[5] + kModeBlocked) != 0) {
                FEN_CYCLES(6);
                fen::St8(r, r[5] + kLoopWaiting, 1);
                r[7] = 1;
                r[0] = fen::Ld32(r, kPoolGo);
                FEN_CALL(SyncObjPost);
                r[0] = fen::Ld32(r, kPoolDone);
                FEN_CALL_NTH(SyncObjWait, 2);
            }
            FEN_CALL_NTH(GameLockEnter, 1);
            if (fen::Ld32(r, r[5] + kFrameProc) == 0) r[4] = 0;
            FEN_CALL_NTH(GameLockLeave, 1);
        } else {
            FEN_CALL_NTH(GameLockEnter, 2);
            r[4] = fen::Ld32(r, r[5] + kFrameProc);
            FEN_CALL_NTH(GameLockLeave, 2);
            fen::Subs(r, r[4], 0);
            if (fen::NE(r)) {
                FEN_CYCLES(4);
                fen::St8(r, r[5] + kLoopWaiting, 1);
                r[0] = fen::Ld32(r, kPoolDone);
                FEN_CALL_NTH(SyncObjWait, 3);
            }
        }
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + 4;
        FEN_CALL(ThreadPriorityRestore);
        FEN_CALL_NTH(GameLockEnter, 3);
        r[0] = fen::Ld32(r, r[5] + kFrameProc);
        if (r[0] != 0) r[4] = r[0];
        fen::Subs(r, r[4], 0);
        if (fen::NE(r)) {
            FEN_CYCLES(10);
            // +0 goes stale only when this pass released the mode thread; the
            // routine will report whether it came back to its wait. A routine
            // just installed finds its mode thread still blocked in FrameProcSet:
            // clearing +0 then would leave that thread blocked for good.
            if (r[7] != 0 && fen::Ld8(r, r[5] + kLoopWaiting) != 0) fen::St8(r, r[5] + kModeBlocked, 0);
            fen::St32(r, r[5] + kRunning, r[4]);
            FEN_CALL_NTH(GameLockLeave, 3);
            fen::St32(r, r[5] + kProcCalls, fen::Ld32(r, r[5] + kProcCalls) + 1);
            FEN_CALL(InputFrameUpdate);
            FEN_CALL_ADDRESS(r[4]);
            fen::St8(r, r[5] + kLastResult, r[0] & 0xFF);
        } else {
            FEN_CYCLES(6);
            FEN_CALL_NTH(GameLockLeave, 4);
            FEN_CALL(FrameIdleSleep);
            FEN_CALL_NTH(GameLockEnter, 4);
            fen::St32(r, r[5] + kRunning, 0);
            fen::St8(r, r[5] + kLastResult, 1);
            FEN_CALL_NTH(GameLockLeave, 5);
        }
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + kCardRemoved) != 0) {
            r[0] = 0;
            FEN_CALL(ThreadHaltOrStop);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kLidActive) == 0) continue;
        FEN_CALL(LidIsClosed);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) {
            if (fen::Ld8(r, r[5] + kSleepAllowed) != 0) {
                FEN_CYCLES(5);
                fen::St8(r, r[5] + kLidForcedClosed, 0);
                r[0] = kSleepWakeSources;
                r[1] = 0;
                r[2] = 0;
                FEN_CALL(SysSleepMode);
                continue;
            }
            if (fen::Ld32(r, r[5] + kScreensOff) == 0) {
                FEN_CYCLES(4);
                r[0] = 0;
                FEN_CALL_NTH(SysPmSwitchRequest, 1);
                fen::Subs(r, r[0], 0);
                if (fen::NE(r)) fen::St32(r, r[5] + kScreensOff, 1);
            }
        } else if (fen::Ld32(r, r[5] + kScreensOff) != 0) {
            FEN_CYCLES(4);
            r[0] = 1;
            FEN_CALL_NTH(SysPmSwitchRequest, 2);
            fen::Subs(r, r[0], 0);
            if (fen::NE(r)) fen::St32(r, r[5] + kScreensOff, 0);
        }
    }
}

// The tick thread: once per frame samples input, stirs the random generator
// with the player's activity, pulses the frame tick and runs the sound client.
FEN_FUNC(TickThreadMain) {
    FEN_CYCLES(4);
    fen::Push(r, 0x30u | 1u << 14);
    r[fen::SP] -= kTickFrame;
    for (;;) {
        FEN_CYCLES(6);
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
        r[4] = fen::Ld32(r, kPoolControl);
        fen::St32(r, r[4] + kTickPasses, fen::Ld32(r, r[4] + kTickPasses) + 1);
        if (fen::Ld8(r, r[4] + kCardRemoved) != 0) {
            r[0] = 0;
            FEN_CALL_NTH(FrameTerminate, 1);
        } else if (fen::Ld8(r, r[4] + kBackupFailed) != 0) {
            r[0] = 1;
            FEN_CALL_NTH(FrameTerminate, 2);
        }
        FEN_CYCLES(4);
        bool frozen = false;
        if (fen::Ld8(r, r[4] + kSleepAllowed) == 0) {
            FEN_CALL(LidIsClosed);
            if (r[0] == 1 && fen::Ld8(r, r[4] + kInputWhileClosed) == 0) frozen = true;
        }
        if (frozen) {
            FEN_CALL(InputResetAll);
        } else {
            FEN_CYCLES(8);
            FEN_CALL(InputTick);
            FEN_CALL_NTH(Rand16Next, 1);
            r[0] = 0;
            r[1] = r[fen::SP] + kTickHeld;
            FEN_CALL(InputGetHeld);
            r[0] = r[fen::SP] + kTickSnapshot;
            FEN_CALL(TouchSnapshotGet);
            if (fen::Ld16(r, r[fen::SP] + kTickHeld) != 0 || (fen::Ld16(r, r[fen::SP] + kTickSnapshot) & 1) != 0)
                FEN_CALL_NTH(Rand16Next, 2);
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kPoolTick);
        FEN_CALL(SyncObjPulse);
        FEN_CALL(SndVeneer1849c);
    }
}

// V-blank: acknowledge for the BIOS wait, count, wake an idle main thread and
// tick the file layer.
FEN_FUNC(VBlankIrqHandler) {
    FEN_CYCLES(10);
    fen::Push(r, 0x10u | 1u << 14);
    r[0] = fen::Ld32(r, kPoolVBlankDtcm) + kIrqCheckWord;
    fen::St32(r, r[0], fen::Ld32(r, r[0]) | kVBlankMask);
    r[4] = fen::Ld32(r, kPoolControl);
    fen::St32(r, r[4] + kVBlankCount, fen::Ld32(r, r[4] + kVBlankCount) + 1);
    if (fen::Ld8(r, r[4] + kVBlankSleep) != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kMainTask));
        FEN_CALL(SysThreadWakeupDirect);
    }
    FEN_CALL(FileVBlankTick);
    FEN_POP_RETURN(0x10u);
}

// The game thread's body: clean input channels, then the game itself.
FEN_FUNC(GameThreadMain) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 14);
    FEN_CALL(InputChannelsClear);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, 0x020037A0), 1);
    FEN_CALL(GameTopLevel);
    FEN_CALL(GameHaltForever);
    FEN_POP_RETURN(0);
}
