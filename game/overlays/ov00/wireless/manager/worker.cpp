// The manager's worker thread: slow jobs (image block reads) taken from a
// priority-ordered queue and run outside the driver's interrupt context, at
// the priority each job asks for, until the worker's own stop job.
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

// Creates the worker in its area and lets it run to its first sleep; nothing
// while a worker exists.
FEN_FUNC(WlWorkerStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[1] = fen::Ld32(r, kWlWorkerStartWordPool);
    if (fen::Ld32(r, r[1]) == 0) {
        FEN_CYCLES(4);
        fen::St32(r, r[1], r[4]);
        r[0] = r[4] + kWkStopJob;
        FEN_CALL(WlClear32);
        FEN_CYCLES(12);
        fen::St32(r, r[4] + kWkQueue, 0);
        r[5] = (r[5] - kWkStack) & ~3u;
        fen::OutArg(r, 0, r[5]);
        fen::OutArg(r, 1, 0);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kWlWorkerEntryPool);
        r[2] = r[4];
        r[3] = r[4] + kWkStack + r[5];
        FEN_CALL(SysThreadCreate);
        r[0] = r[4];
        FEN_CALL(SysThreadWakeupDirect);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The worker: takes the first job, runs it at its priority, reports it done
// with interrupts disabled, and sleeps at priority 0 while the queue is empty.
FEN_FUNC(WlWorkerMain) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(3);
        FEN_CALL_NTH(SysIrqDisable, 1);
        r[6] = r[0];
        while (fen::Ld32(r, r[4] + kWkQueue) == 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL_NTH(SysThreadSetPriority, 1);
            r[0] = 0;
            FEN_CALL(SysThreadSleepOn);
        }
        FEN_CYCLES(7);
        r[5] = fen::Ld32(r, r[4] + kWkQueue);
        fen::St32(r, r[4] + kWkQueue, fen::Ld32(r, r[5] + kWjNext));
        r[0] = r[4];
        r[1] = fen::Lsr(fen::Ld32(r, r[5] + kWjPriority), 1);
        FEN_CALL_NTH(SysThreadSetPriority, 2);
        r[0] = r[6];
        FEN_CALL_NTH(SysIrqRestore, 1);
        FEN_CYCLES(3);
        r[1] = fen::Ld32(r, r[5] + kWjRoutine);
        if (r[1] != 0) {
            r[0] = r[5];
            FEN_CALL_ADDRESS_NTH(r[1], 1);
        }
        FEN_CYCLES(4);
        FEN_CALL_NTH(SysIrqDisable, 2);
        r[6] = r[0];
        r[7] = fen::Ld32(r, r[5] + kWjDone);
        r[0] = r[4];
        FEN_CALL(SysThreadGetPriority);
        FEN_CYCLES(6);
        r[2] = fen::Ld32(r, r[4] + kWkQueue);
        r[1] = 0;
        if (r[2] != 0) {
            r[1] = fen::Lsr(fen::Ld32(r, r[2] + kWjPriority), 1);
            if (static_cast<s32>(r[0]) > static_cast<s32>(r[1])) r[1] = r[0];
        }
        if (r[1] != r[0]) {
            r[0] = r[4];
            FEN_CALL_NTH(SysThreadSetPriority, 3);
        }
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kWjNext, 0);
        fen::St32(r, r[5] + kWjPriority, fen::Ld32(r, r[5] + kWjPriority) & ~kWjQueued);
        if (r[7] != 0) {
            r[0] = r[5];
            FEN_CALL_ADDRESS_NTH(r[7], 2);
        }
        FEN_CYCLES(3);
        if (r[5] == r[4] + kWkStopJob) FEN_CALL(SysThreadExit);
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL_NTH(SysIrqRestore, 2);
    }
}

FEN_FUNC(WlWorkerExists) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kWlWorkerExistsWordPool)) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Clears 32 bytes through the fill routine of its literal word.
FEN_FUNC(WlClear32) {
    FEN_CYCLES(3);
    r[1] = 0;
    r[2] = 32;
    FEN_JUMP(fen::Ld32(r, kWlClear32FillPool));
}

// Queues the worker's stop job behind the others; `done` runs just before the worker ends.
FEN_FUNC(WlWorkerStop) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    FEN_CALL(WlWorkerExists);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, fen::Ld32(r, kWlWorkerStopWordPool)) + kWkStopJob;
        r[1] = 0;
        r[2] = r[4];
        r[3] = 0;
        FEN_CALL(WlJobPost);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(WlJobIsQueued) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kWjPriority) & kWjQueued;
    FEN_RETURN_LR();
}

// Queues a job for the worker by priority (codes above 31 relative to the
// worker's own); the stop job goes last and retires the worker word. Nothing
// without a worker or for a job already queued.
FEN_FUNC(WlJobPost) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(WlWorkerExists);
    FEN_CYCLES(3);
    if (r[0] == 0 || (fen::Ld32(r, r[4] + kWjPriority) & kWjQueued) != 0)
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    if (r[7] > kWlLowestPriority) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, fen::Ld32(r, kWlWorkerExistsWordPool));
        FEN_CALL(SysThreadGetPriority);
        FEN_CYCLES(5);
        switch (r[7]) {
        case kWlJobPriorityUp: r[7] = r[0] == 0 ? 0 : r[0] - 1; break;
        case kWlJobPriorityDown: r[7] = r[0] >= kWlLowestPriority ? kWlLowestPriority : r[0] + 1; break;
        case kWlJobPrioritySame: r[7] = r[0]; break;
        default: r[7] = kWlLowestPriority; break;
        }
    }
    FEN_CYCLES(4);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(10);
    r[9] = r[0];
    fen::St32(r, r[4] + kWjPriority, r[7] << 1 | kWjQueued);
    fen::St32(r, r[4] + kWjRoutine, r[5]);
    fen::St32(r, r[4] + kWjDone, r[6]);
    r[8] = fen::Ld32(r, kWlWorkerExistsWordPool);
    r[0] = fen::Ld32(r, r[8]);
    r[1] = fen::Ld32(r, r[0] + kWkQueue);
    if (r[1] == 0) {
        FEN_CYCLES(5);
        if (r[4] == r[0] + kWkStopJob) fen::St32(r, r[8], 0);
        fen::St32(r, r[0] + kWkQueue, r[4]);
        FEN_CALL(SysThreadWakeupDirect);
    } else if (r[4] == r[0] + kWkStopJob) {
        FEN_CYCLES(4);
        while (fen::Ld32(r, r[1] + kWjNext) != 0) {
            FEN_CYCLES(3);
            r[1] = fen::Ld32(r, r[1] + kWjNext);
        }
        fen::St32(r, r[1] + kWjNext, r[4]);
        fen::St32(r, r[8], 0);
    } else if (fen::Lsr(fen::Ld32(r, r[1] + kWjPriority), 1) > r[7]) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kWjNext, r[1]);
        fen::St32(r, r[0] + kWkQueue, r[4]);
    } else {
        // Behind every job of equal or higher priority.
        for (;;) {
            FEN_CYCLES(6);
            r[2] = fen::Ld32(r, r[1] + kWjNext);
            if (r[2] == 0 || fen::Lsr(fen::Ld32(r, r[2] + kWjPriority), 1) > r[7]) break;
            r[1] = r[2];
        }
        fen::St32(r, r[4] + kWjNext, r[2]);
        fen::St32(r, r[1] + kWjNext, r[4]);
    }
    FEN_CYCLES(3);
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
