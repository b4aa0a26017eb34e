// The lid, sleep mode and the stop requests: whether a closed lid sleeps the
// console, and the card-removed and backup-failure stops. The lid mute
// (LidMuteUpdate, LidMuteRestore) stays with the interpreter: the pool words of
// its sound-level save area are not known.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// FrameControl
constexpr u32 kSleepAllowed = 1, kShutdownDone = 5, kFileStopped = 15, kInputWhileClosed = 8, kLidForcedClosed = 11,
              kBackupFailed = 12, kCardRemoved = 13;
constexpr u32 kLidClosedBit = 15;

// Pool words. Where a routine's own pool word for FrameControl, FrameTickSync
// or MainLoop's display-line alarm is not known, it reads MainLoop's word for
// the same global: both hold the same address.
constexpr u32 kPoolFrameControl = 0x020035E0, kPoolFrameTick = 0x020035D4, kPoolLineAlarm = 0x020035EC;
constexpr u32 kPoolKeyState = 0x02003B90;
constexpr u32 kPoolFatalFormat = 0x02003D6C;
constexpr u32 kPoolCardFormat = 0x02003D8C;
constexpr u32 kPoolBackupFormat = 0x02003DB0, kPoolBackupControl = 0x02003DB4;
constexpr u32 kPoolTerminateTask = 0x02003EBC, kPoolTerminateSync = 0x02003EC4, kPoolTerminateFormat = 0x02003EC8;
constexpr u32 kVBlankMask = 1, kBackupFailure = 1;
} // namespace

// Before a soft reset: stops the file layer, the display-line alarm and the
// V-blank handler, once.
FEN_FUNC(FrameServicesShutdown) {
    FEN_CYCLES(5);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = fen::Ld32(r, kPoolFrameControl);
    if (fen::Ld8(r, r[4] + kShutdownDone) != 0) FEN_POP_RETURN(0x10u);
    FEN_CALL_NTH(TaskFindCurrent, 1);
    r[1] = 1;
    FEN_CALL(TaskSetPriority);
    FEN_CALL_NTH(TaskFindCurrent, 2);
    FEN_CALL(TaskGetId);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kPoolFrameTick);
        FEN_CALL(SyncObjWait);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kShutdownDone, 1);
    if (fen::Ld8(r, r[4] + kFileStopped) == 0) {
        fen::St8(r, r[4] + kFileStopped, 1);
        FEN_CALL(FileStopVeneer);
    }
    FEN_CALL(IrqMasterOff);
    r[0] = fen::Ld32(r, kPoolLineAlarm);
    FEN_CALL(SysVAlarmCancel);
    r[0] = kVBlankMask;
    r[1] = 0;
    FEN_CALL(SysIrqHandlerSet);
    FEN_CALL(IrqMasterOn);
    FEN_POP_RETURN(0x10u);
}

// Whether the lid is closed (or reported closed by the game).
FEN_FUNC(LidIsClosed) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kPoolFrameControl);
    if (fen::Ld8(r, r[0] + kLidForcedClosed) != 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::Ld32(r, kPoolKeyState));
    r[0] = (r[0] >> kLidClosedBit) & 1;
    FEN_RETURN_LR();
}

// A closed lid no longer sleeps the console, and input freezes.
FEN_FUNC(SleepModeDisable) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kPoolFrameControl);
    r[0] = 0;
    fen::St8(r, r[1] + kSleepAllowed, r[0]);
    fen::St8(r, r[1] + kInputWhileClosed, r[0]);
    FEN_RETURN_LR();
}

// A closed lid no longer sleeps the console; input goes on.
FEN_FUNC(SleepModeDisableKeepInput) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kPoolFrameControl);
    fen::St8(r, r[1] + kSleepAllowed, 0);
    fen::St8(r, r[1] + kInputWhileClosed, 1);
    FEN_RETURN_LR();
}

// A closed lid sleeps the console again; a lid mute is undone first.
FEN_FUNC(SleepModeEnable) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 14);
    FEN_CALL(LidMuteRestore);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kPoolFrameControl);
    fen::St8(r, r[1] + kSleepAllowed, 1);
    fen::St8(r, r[1] + kInputWhileClosed, 0);
    FEN_POP_RETURN(0);
}

// Whether a closed lid sleeps the console.
FEN_FUNC(SleepModeIsEnabled) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kPoolFrameControl) + kSleepAllowed);
    FEN_RETURN_LR();
}

// Stops the calling thread for good once the card is gone; otherwise the
// caller retries its operation.
FEN_FUNC(FatalErrorCheck) {
    FEN_CYCLES(5);
    fen::Push(r, 0x10u | 1u << 14);
    r[4] = r[0];
    if (fen::Ld8(r, fen::Ld32(r, kPoolFrameControl) + kCardRemoved) == 0) FEN_POP_RETURN(0x10u);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kPoolFatalFormat);
    r[1] = r[4];
    FEN_CALL(DebugFormat256);
    fen::Subs(r, r[4], 0);
    if (fen::NE(r)) FEN_CALL(FatalErrorVeneer);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(ThreadHaltOrStop);
    FEN_POP_RETURN(0x10u);
}

// The card was pulled: every thread stops at its next check.
FEN_FUNC(CardRemovedNotice) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 14);
    r[0] = fen::Ld32(r, kPoolCardFormat);
    FEN_CALL(DebugFormat256);
    fen::St8(r, fen::Ld32(r, kPoolFrameControl) + kCardRemoved, 1);
    FEN_POP_RETURN(0);
}

// Backup memory failed: the tick thread stops the game.
FEN_FUNC(BackupFailureNotice) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 14);
    r[0] = fen::Ld32(r, kPoolBackupFormat);
    FEN_CALL(DebugFormat256);
    fen::St8(r, fen::Ld32(r, kPoolBackupControl) + kBackupFailed, 1);
    FEN_POP_RETURN(0);
}

// Ends the game after a stop request: file layer, sound and display stopped,
// then the console halts.
FEN_FUNC(FrameTerminate) {
    FEN_CYCLES(5);
    fen::Push(r, 0x70u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(TaskFindCurrent);
    r[6] = fen::Ld32(r, kPoolTerminateTask);
    r[6] = r[0] == r[6] ? 1 : 0;
    r[5] = fen::Ld32(r, kPoolFrameControl);
    if (fen::Ld8(r, r[5] + kFileStopped) == 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[5] + kFileStopped, 1);
        if (r[6] != 0) {
            // The file thread's own task waits here until its queue has stopped.
            for (;;) {
                FEN_CYCLES(6);
                FEN_CALL(FileStopPollVeneer);
                fen::Subs(r, r[0], 0);
                if (fen::NE(r)) break;
                r[0] = 0;
                FEN_CALL(SysThreadSleepOn);
                r[0] = fen::Ld32(r, kPoolTerminateSync);
                FEN_CALL(SyncObjPulse);
            }
        } else {
            FEN_CALL(FileStopVeneer);
        }
    }
    FEN_CYCLES(6);
    r[0] = 1;
    FEN_CALL(ThreadPrioritySet);
    FEN_CALL(SndVeneer184a8);
    r[0] = fen::Ld32(r, kPoolTerminateFormat);
    r[1] = r[4];
    FEN_CALL(DebugFormat256);
    fen::Subs(r, r[4], kBackupFailure);
    if (fen::NE(r)) FEN_CALL(DispStopReset);
    FEN_CALL(CardRemovedTerminate);
    r[0] = 0;
    FEN_CALL(ThreadHaltOrStop);
    FEN_POP_RETURN(0x70u);
}

// The last start-up step before the frame loop: returns at once.
FEN_FUNC(MainLoopPreInit) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
