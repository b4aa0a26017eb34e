// The four stream players and their channel sets: the frame update (start
// when ready, the volume fader, close when finished or faded), the timer
// start and stop with their sleep callbacks, per-channel volume, and the
// close path that takes the stream mutex before the loading worker's.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// 1 << n as a register shift gives it: 32 and more shift the bit out.
FEN_INLINE u32 Bit(u32 n) { return (n & 0xFF) < 32 ? 1u << (n & 0xFF) : 0; }
FEN_INLINE s32 Level(u32* r, u32 table, u32 volume) { return static_cast<s16>(fen::Ld16(r, table + 2 * volume)); }
// The loading worker through its word, 0 when there is none.
FEN_INLINE u32 Worker(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
} // namespace

FEN_FUNC(Ov2SndStrmFrame) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[5] = 0; r[5] < kStrmCount; r[5] += 1) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, kStrmArrayPool) + kStrmBytes * r[5];
        r[1] = fen::Ld32(r, r[4] + kStrmFlags);
        if ((r[1] & kStrmActive) == 0) continue;
        FEN_CYCLES(2);
        if (fen::Ld32(r, r[4] + kStrmKeep) == 0) {
            r[0] = r[4];
            FEN_CALL_NTH(Ov2SndStrmClose, 1);
            continue;
        }
        FEN_CYCLES(3);
        if ((r[1] & kStrmStartRequested) != 0 && fen::Ld32(r, r[4] + kStrmReady) != 0) {
            r[0] = r[4];
            FEN_CALL(Ov2SndStrmTimerStart);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kStrmFlags,
                      (fen::Ld32(r, r[4] + kStrmFlags) & ~(kStrmPlaying | kStrmStartRequested)) | kStrmPlaying);
        }
        FEN_CYCLES(2);
        if ((fen::Ld32(r, r[4] + kStrmFlags) & kStrmPlaying) == 0) continue;
        r[0] = r[4] + kStrmFader;
        FEN_CALL(Ov2SndFaderStep);
        r[0] = r[4] + kStrmFader;
        FEN_CALL(Ov2SndFaderGet);
        FEN_CYCLES(12);
        r[6] = fen::Ld32(r, kStrmVolumeTablePool);
        r[1] = static_cast<u32>(Level(r, r[6], fen::Ld32(r, r[4] + kStrmVolumeA)) +
                                Level(r, r[6], static_cast<u32>(static_cast<s32>(r[0]) >> 8)) +
                                Level(r, r[6], fen::Ld32(r, r[4] + kStrmVolumeB)));
        if (r[1] != fen::Ld32(r, r[4] + kStrmLevel)) {
            FEN_CYCLES(2);
            r[6] = r[1];
            r[0] = r[4];
            FEN_CALL(Ov2SndStrmSetVolume);
            fen::St32(r, r[4] + kStrmLevel, r[6]);
        }
        FEN_CYCLES(2);
        if ((fen::Ld32(r, r[4] + kStrmFlags) & kStrmStopAtFadeEnd) == 0) continue;
        r[0] = r[4] + kStrmFader;
        FEN_CALL(Ov2SndFaderDone);
        if (r[0] == 0) continue;
        r[0] = r[4];
        FEN_CALL_NTH(Ov2SndStrmClose, 2);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov2SndStrmDetach) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kStrmHandle);
    if (r[1] != 0) {
        fen::St32(r, r[1], 0);
        fen::St32(r, r[0] + kStrmHandle, 0);
    }
    fen::St32(r, r[0] + kStrmFlags,
              fen::Ld32(r, r[0] + kStrmFlags) & ~(kStrmActive | kStrmPlaying | kStrmStartRequested));
    FEN_RETURN_LR();
}

// The stream mutex first, then the loading worker's; released in the same order.
FEN_FUNC(Ov2SndStrmClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kStrmMutexPool);
    FEN_CALL_NTH(SysMutexLock, 1);
    FEN_CYCLES(3);
    r[0] = Worker(r, kStrmWorkerPoolClose);
    if (r[0] != 0) {
        r[0] += kWorkerMutex;
        FEN_CALL_NTH(SysMutexLock, 2);
    }
    FEN_CYCLES(2);
    if ((fen::Ld32(r, r[4] + kStrmFlags) & kStrmPlaying) != 0) {
        r[0] = r[4];
        FEN_CALL(Ov2SndStrmStopIfActive);
    }
    FEN_CYCLES(2);
    if ((fen::Ld32(r, r[4] + kStrmFlags) & kStrmActive) != 0) {
        r[0] = r[4];
        r[12] = fen::Ld32(r, r[4] + kStrmCloseRoutine);
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(Ov2SndStrmShutdown);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kStrmMutexPool);
    FEN_CALL_NTH(SysMutexUnlock, 1);
    FEN_CYCLES(3);
    r[0] = Worker(r, kStrmWorkerPoolClose);
    if (r[0] != 0) {
        r[0] += kWorkerMutex;
        FEN_CALL_NTH(SysMutexUnlock, 2);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndStrmShutdown) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if ((fen::Ld32(r, r[4] + kStrmFlags) & kStrmActive) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2SndStrmChannelsDrop);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[12] = fen::Ld32(r, r[4] + kStrmShutdown);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kStrmRequestsPool);
    r[1] = r[4];
    FEN_CALL_NTH(Ov2SndStrmPurgeRequests, 1);
    FEN_CYCLES(3);
    r[0] = Worker(r, kStrmWorkerPoolShutdown);
    if (r[0] != 0) {
        r[0] += kWorkerRequests;
        r[1] = r[4];
        FEN_CALL_NTH(Ov2SndStrmPurgeRequests, 2);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(Ov2SndStrmDetach);
    FEN_POP_RETURN(kR4);
}

// A count of 0 stays 0 and frees nothing; the last reference frees the channels.
FEN_FUNC(Ov2SndStrmChannelsDrop) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[0] + kStrmChanRefs);
    if (r[1] == 0) FEN_RETURN_LR();
    FEN_CYCLES(3);
    r[1] -= 1;
    fen::St32(r, r[0] + kStrmChanRefs, r[1]);
    if (r[1] != 0) FEN_RETURN_LR();
    FEN_TAIL(Ov2SndStrmChannelsFree);
}

FEN_FUNC(Ov2SndStrmChannelsFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kChanMask);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2SndChannelsUnlock);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kChanMask, 0);
    fen::St32(r, r[4] + kChanCount, 0);
    FEN_POP_RETURN(kR4);
}

// The sleep callbacks are registered once, however often the timer starts.
FEN_FUNC(Ov2SndStrmTimerStart) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kChanMask);
    r[1] = 0;
    r[2] = Bit(fen::Ld32(r, r[4] + kChanAlarm));
    r[3] = 0;
    FEN_CALL(SysArm7Cmd12);
    FEN_CYCLES(2);
    if ((fen::Ld32(r, r[4] + kChanFlags) & kChanRunning) != 0) FEN_POP_RETURN(kR4);
    r[0] = r[4] + kChanSleepA;
    FEN_CALL(SysPmCallbackAddA);
    r[0] = r[4] + kChanSleepB;
    FEN_CALL(SysPmCallbackAddB);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kChanFlags, fen::Ld32(r, r[4] + kChanFlags) | kChanRunning);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndStrmStopIfActive) {
    FEN_CYCLES(3);
    if ((fen::Ld32(r, r[0] + kChanFlags) & kChanInUse) == 0) FEN_RETURN_LR();
    FEN_TAIL(Ov2SndStrmStop);
}

FEN_FUNC(Ov2SndStrmSetVolume) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    fen::St32(r, r[5] + kChanLevel, r[1]);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, r[5] + kChanCount)); r[4] += 1) {
        FEN_CYCLES(8);
        r[6] = fen::Ld8(r, r[5] + kChanNumbers + r[4]);
        r[0] = fen::Ld32(r, fen::Ld32(r, kChanTablePool) + 8 * r[6] + 4) + fen::Ld32(r, r[5] + kChanLevel);
        FEN_CALL(SysVolumeFromLevel);
        FEN_CYCLES(4);
        r[2] = (r[0] & 0xFFFF) >> 8;
        r[1] = r[0] & 0xFF;
        r[0] = Bit(r[6]);
        FEN_CALL(SysArm7Cmd20);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stops the timer with the ARM7 caught up, then frees the set, running or not.
FEN_FUNC(Ov2SndStrmStop) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if ((fen::Ld32(r, r[4] + kChanFlags) & kChanRunning) != 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kChanMask);
        r[1] = 0;
        r[2] = Bit(fen::Ld32(r, r[4] + kChanAlarm));
        r[3] = 0;
        FEN_CALL(SysArm7Cmd13);
        r[0] = r[4] + kChanSleepA;
        FEN_CALL(SysPmCallbackRemoveA);
        r[0] = r[4] + kChanSleepB;
        FEN_CALL(SysPmCallbackRemoveB);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kChanFlags, fen::Ld32(r, r[4] + kChanFlags) & ~kChanRunning);
        FEN_CALL(SysArm7CmdCurrentTag);
        r[5] = r[0];
        r[0] = 1;
        FEN_CALL(SysArm7CmdFlush);
        r[0] = r[5];
        FEN_CALL(SysArm7CmdWaitTag);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(Ov2SndStrmFree);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2SndStrmFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kChanAlarm);
    FEN_CALL(Ov2SndAlarmRelease);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kChanSetListPool);
    r[1] = r[4];
    FEN_CALL(Ov2ListRemove);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kChanFlags, fen::Ld32(r, r[4] + kChanFlags) & ~kChanInUse);
    FEN_POP_RETURN(kR4);
}
