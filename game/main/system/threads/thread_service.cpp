// Thread services on the records, queues and scheduler: creation, sleeping and
// waking, joining, priorities, the reschedule-disable count and callbacks.
#include <initializer_list>

#include "game/declarations/main.h"
#include "game/main/system/threads/thread_info.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

using namespace threadinfo;

// SysIrqDisable, keeping the I bit to restore in `reg`.
#define FEN_IRQ_OFF_INTO(reg) \
    FEN_CALL(SysIrqDisable);  \
    r[reg] = r[0]
} // namespace

// Whether the thread service has been set up.
FEN_FUNC(SysThreadIsInitialized) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0207955C));
    FEN_RETURN_LR();
}

// Sets up a thread record, its context and zeroed stack; it waits until woken.
FEN_FUNC(SysThreadCreate) {
    FEN_CYCLES(10);
    fen::Push(r, 0x03F0 | 1u << 14); // r4-r9
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0); // stack size
    FEN_IRQ_OFF_INTO(9);
    FEN_CALL(SysThreadIdAlloc);
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kThreadPriority, fen::InArg(r, f, 1));
    fen::St32(r, r[4] + kThreadId, r[0]);
    fen::St32(r, r[4] + kThreadState, kStateWaiting);
    fen::St32(r, r[4] + kThreadUnused116, 0);
    r[0] = r[4];
    FEN_CALL(SysThreadListInsert);
    FEN_CYCLES(16);
    fen::St32(r, r[4] + kThreadStackTop, r[7]);
    fen::St32(r, r[4] + kThreadStackLow, r[7] - r[8]);
    fen::St32(r, r[4] + kThreadCleared152, 0);
    fen::St32(r, r[7] - 4, fen::Ld32(r, 0x02079650));
    fen::St32(r, r[7] - r[8], fen::Ld32(r, 0x02079654));
    fen::St32(r, r[4] + kThreadJoinQueue + 4, 0);
    fen::St32(r, r[4] + kThreadJoinQueue, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[7] - 4;
    FEN_CALL(SysContextInit);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kCtxR0, r[6]);
    fen::St32(r, r[4] + kCtxLr, fen::Ld32(r, 0x02079658)); // an entry that returns ends the thread
    r[0] = 0;
    r[1] = r[7] - r[8] + 4;
    r[2] = r[8] - 8;
    FEN_CALL_NTH(SysCpuFill32, 1);
    FEN_CYCLES(14);
    for (u32 at : {kThreadWaitingFor, kThreadHeldFirst, kThreadHeldLast, kThreadDestructor, kThreadSleepQueue,
                   kThreadQueueNext, kThreadQueuePrev})
        fen::St32(r, r[4] + at, 0);
    r[0] = 0;
    r[1] = r[4] + kThreadCleared164;
    r[2] = 12;
    FEN_CALL_NTH(SysCpuFill32, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kThreadSleepAlarm, 0);
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x03F0);
}

// Cancels the alarm of a thread's running sleep, if any.
FEN_FUNC(SysThreadSleepAlarmCancel) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kThreadSleepAlarm);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_TAIL(SysAlarmCancel);
}

// Waits once for a thread to end.
FEN_FUNC(SysThreadJoin) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    FEN_IRQ_OFF_INTO(5);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kThreadState) != kStateTerminated) {
        r[0] = r[4] + kThreadJoinQueue;
        FEN_CALL(SysThreadSleepOn);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Whether a thread has ended.
FEN_FUNC(SysThreadIsTerminated) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kThreadState) == kStateTerminated ? 1 : 0;
    FEN_RETURN_LR();
}

// Puts a thread to sleep, in a queue when one is given, and reschedules.
FEN_FUNC(SysThreadSleepThreadOn) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = r[0];
    r[5] = r[1];
    FEN_IRQ_OFF_INTO(6);
    FEN_CYCLES(4);
    if (r[5] != 0) {
        fen::St32(r, r[4] + kThreadSleepQueue, r[5]);
        r[0] = r[5];
        r[1] = r[4];
        FEN_CALL(SysThreadQueueInsert);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kThreadState, kStateWaiting);
    FEN_CALL(SysThreadReschedule);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Puts the current thread to sleep, in a queue when one is given; returns once woken.
FEN_FUNC(SysThreadSleepOn) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[5] = r[0];
    FEN_IRQ_OFF_INTO(6);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x020798D4) + kSystemCurrentPointer));
    if (r[5] != 0) {
        fen::St32(r, r[4] + kThreadSleepQueue, r[5]);
        r[0] = r[5];
        r[1] = r[4];
        FEN_CALL(SysThreadQueueInsert);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kThreadState, kStateWaiting);
    FEN_CALL(SysThreadReschedule);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Makes every thread of a queue ready; an empty queue changes nothing.
FEN_FUNC(SysThreadWakeupQueue) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    FEN_IRQ_OFF_INTO(5);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4]) != 0) {
        for (;;) {
            FEN_CYCLES(4);
            r[0] = r[4];
            FEN_CALL(SysThreadQueuePop);
            FEN_CYCLES(8);
            fen::St32(r, r[0] + kThreadState, kStateReady);
            fen::St32(r, r[0] + kThreadSleepQueue, 0);
            fen::St32(r, r[0] + kThreadQueueNext, 0);
            fen::St32(r, r[0] + kThreadQueuePrev, 0);
            if (fen::Ld32(r, r[4]) == 0) break;
        }
        FEN_CYCLES(4);
        fen::St32(r, r[4] + 4, 0);
        fen::St32(r, r[4], 0);
        FEN_CALL(SysThreadReschedule);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Makes one thread ready (its queue links stay) and reschedules.
FEN_FUNC(SysThreadWakeupDirect) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    FEN_IRQ_OFF_INTO(5);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kThreadState, kStateReady);
    FEN_CALL(SysThreadReschedule);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Lets a more urgent ready thread run.
FEN_FUNC(SysThreadYield) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    FEN_IRQ_OFF_INTO(4);
    FEN_CALL(SysThreadReschedule);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4);
}

// Moves a thread to a new priority; refused for the idle thread or a thread not in the list.
FEN_FUNC(SysThreadSetPriority) {
    FEN_CYCLES(8);
    fen::Push(r, 0x03F0 | 1u << 14); // r4-r9
    r[4] = r[0];
    r[5] = r[1];
    r[8] = fen::Ld32(r, 0x02079B04);
    r[7] = fen::Ld32(r, r[8] + kSystemListHead);
    FEN_IRQ_OFF_INTO(6);
    r[9] = 0; // previous thread
    while (r[7] != 0 && r[7] != r[4]) {
        FEN_CYCLES(4);
        r[9] = r[7];
        r[7] = fen::Ld32(r, r[7] + kThreadListNext);
    }
    FEN_CYCLES(6);
    if (r[7] == 0 || r[4] == fen::Ld32(r, 0x02079B08)) {
        r[7] = 0; // not in the list, or the idle thread
    } else {
        r[7] = 1;
        if (fen::Ld32(r, r[4] + kThreadPriority) != r[5]) {
            FEN_CYCLES(8);
            r[0] = fen::Ld32(r, r[4] + kThreadListNext);
            if (r[9] != 0)
                fen::St32(r, r[9] + kThreadListNext, r[0]);
            else
                fen::St32(r, r[8] + kSystemListHead, r[0]);
            fen::St32(r, r[4] + kThreadPriority, r[5]);
            r[0] = r[4];
            FEN_CALL(SysThreadListInsert);
            FEN_CALL(SysThreadReschedule);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    r[0] = r[7];
    FEN_POP_RETURN(0x03F0);
}

// A thread's priority.
FEN_FUNC(SysThreadGetPriority) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kThreadPriority);
    FEN_RETURN_LR();
}

// Installs the switch callback; returns the previous one.
FEN_FUNC(SysThreadSwitchCallbackSet) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    FEN_IRQ_OFF_INTO(5);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02079C00);
    r[2] = fen::Ld32(r, r[1] + kSystemInfoSwitchCallback);
    fen::St32(r, r[1] + kSystemInfoSwitchCallback, r[4]);
    r[4] = r[2];
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// The idle thread: interrupts on, halted until the next one.
FEN_FUNC(SysIdleThreadMain) {
    FEN_CYCLES(3);
    FEN_CALL(SysIrqEnable);
    for (;;) {
        FEN_CYCLES(3);
        FEN_CALL(SysHalt);
    }
}

// Raises the reschedule-disable count (saturating); returns it as it was.
FEN_FUNC(SysRescheduleDisable) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    FEN_IRQ_OFF_INTO(5);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02079C44);
    r[4] = fen::Ld32(r, r[1] + kSystemRescheduleDisable);
    if (r[4] != 0xFFFFFFFF) fen::St32(r, r[1] + kSystemRescheduleDisable, r[4] + 1);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Lowers the reschedule-disable count (not below 0); returns it as it was.
FEN_FUNC(SysRescheduleEnable) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    FEN_IRQ_OFF_INTO(5);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02079C78);
    r[4] = fen::Ld32(r, r[1] + kSystemRescheduleDisable);
    if (r[4] != 0) fen::St32(r, r[1] + kSystemRescheduleDisable, r[4] - 1);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Sets the routine a thread's exit calls with its exit value.
FEN_FUNC(SysThreadDestructorSet) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kThreadDestructor, r[1]);
    FEN_RETURN_LR();
}

// Always 0.
FEN_FUNC(SysStubZero) {
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Stores the configuration word where the arena set-up reads it, and returns it.
FEN_FUNC(SysConfigWordGet) {
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, 0x02079DB0);
    fen::St32(r, fen::Ld32(r, 0x02079DB4), r[0]);
    FEN_RETURN_LR();
}

// ---- set-up, exit and destruction, round robin, timed sleep ----

// Makes the running start-up code the launcher thread and creates the idle thread, once.
FEN_FUNC(SysThreadInit) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = fen::Ld32(r, 0x02079518);
    if (fen::Ld32(r, r[4] + kSystemInitialised) != 0) FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
    FEN_CYCLES(20);
    fen::St32(r, r[4] + kSystemInitialised, 1);
    fen::St32(r, r[4] + kSystemCurrentPointer, fen::Ld32(r, 0x0207951C));
    r[5] = fen::Ld32(r, 0x02079524); // the launcher record
    fen::St32(r, r[5] + kThreadState, kStateReady);
    fen::St32(r, r[5] + kThreadListNext, 0);
    fen::St32(r, r[5] + kThreadId, 0);
    fen::St32(r, r[5] + kThreadPriority, 16);
    fen::St32(r, r[5] + kThreadUnused116, 0);
    fen::St32(r, r[4] + kSystemListHead, r[5]);
    fen::St32(r, r[4] + kSystemCurrent, r[5]);
    r[0] = fen::Ld32(r, 0x0207952C) + 0x3F80 - fen::Ld32(r, 0x02079530); // launcher stack top
    r[1] = fen::Ld32(r, 0x02079520);
    if (static_cast<fen::s32>(r[1]) > 0)
        r[2] = r[0] - r[1];
    else
        r[2] = fen::Ld32(r, 0x02079528) - r[1];
    fen::St32(r, r[5] + kThreadStackTop, r[0]);
    fen::St32(r, r[5] + kThreadStackLow, r[2]);
    fen::St32(r, r[5] + kThreadCleared152, 0);
    fen::St32(r, r[0] - 4, fen::Ld32(r, 0x02079534));
    fen::St32(r, r[2], fen::Ld32(r, 0x02079538));
    fen::St32(r, r[5] + kThreadJoinQueue + 4, 0);
    fen::St32(r, r[5] + kThreadJoinQueue, 0);
    fen::St16(r, r[4] + kSystemInfo + kInfoNeedReschedule, 0);
    fen::St16(r, r[4] + kSystemInfo + kInfoIrqDepth, 0);
    fen::St32(r, fen::Ld32(r, 0x02079540), fen::Ld32(r, 0x0207953C));
    r[0] = 0;
    FEN_CALL(SysThreadSwitchCallbackSet);
    FEN_CYCLES(10);
    r[13] -= 8;
    fen::OutArg(r, 0, 200);
    fen::OutArg(r, 1, 31);
    r[0] = fen::Ld32(r, 0x02079544);
    r[1] = fen::Ld32(r, 0x02079548);
    r[2] = 0;
    r[3] = fen::Ld32(r, 0x0207954C);
    FEN_CALL(SysThreadCreate);
    FEN_CYCLES(6);
    r[13] += 8;
    // The idle thread stays last in the list and always ready.
    fen::St32(r, r[4] + 52 + kThreadPriority, 32);
    fen::St32(r, r[4] + 52 + kThreadState, kStateReady);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Ends the current thread with exit value 0.
FEN_FUNC(SysThreadExit) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 3 | 1u << 14);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02079678) + kSystemCurrent);
    r[1] = 0;
    FEN_CALL(SysThreadExitCore);
    FEN_POP_RETURN(1u << 3);
}

// Ends a thread, moving it to the exit stack first when the service has one.
FEN_FUNC(SysThreadExitCore) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = fen::Ld32(r, fen::Ld32(r, 0x020796D0) + 28);
    if (r[2] == 0) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(SysThreadExitDestructor);
        FEN_POP_RETURN(1u << 4 | 1u << 5);
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x020796D4);
    FEN_CALL(SysContextInit);
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kCtxR0, r[5]);
    fen::St32(r, r[4], fen::Ld32(r, r[4]) | 0x80);
    fen::St32(r, r[4] + kThreadState, kStateReady);
    r[0] = r[4];
    FEN_CALL_OVERLAY(SysContextLoad);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Runs the current thread's destructor, then destroys it.
FEN_FUNC(SysThreadExitDestructor) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    r[1] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x0207970C) + kSystemCurrentPointer));
    r[12] = fen::Ld32(r, r[1] + kThreadDestructor);
    if (r[12] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[1] + kThreadDestructor, 0);
        r[0] = r[4];
        FEN_CALL_ADDRESS(r[12]);
        FEN_CALL(SysIrqDisable);
    }
    FEN_CYCLES(2);
    FEN_CALL(SysThreadExitDestroy);
    FEN_POP_RETURN(1u << 4);
}

// Takes the current thread out for good and switches away.
FEN_FUNC(SysThreadExitDestroy) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x02079768) + kSystemCurrentPointer));
    FEN_CALL(SysRescheduleDisable);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SysMutexReleaseAll);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kThreadSleepQueue);
    if (r[0] != 0) {
        r[1] = r[4];
        FEN_CALL(SysThreadQueueRemove);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SysThreadListRemove);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kThreadState, kStateTerminated);
    r[0] = r[4] + kThreadJoinQueue;
    FEN_CALL(SysThreadWakeupQueue);
    FEN_CALL(SysRescheduleEnable);
    FEN_CALL(SysThreadYield);
    FEN_CALL(SysHaltForever); // no other thread could run
    FEN_POP_RETURN(1u << 4);
}

// Ends another thread (or the current one) and wakes its joiners.
FEN_FUNC(SysThreadDestroy) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    FEN_IRQ_OFF_INTO(5);
    FEN_CYCLES(4);
    if (r[4] == fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x020797E4) + kSystemCurrentPointer))) {
        FEN_CALL(SysThreadExitDestroy);
        FEN_POP_RETURN(1u << 4 | 1u << 5);
    }
    FEN_CALL(SysRescheduleDisable);
    r[0] = r[4];
    FEN_CALL(SysMutexReleaseAll);
    r[0] = r[4];
    FEN_CALL(SysThreadSleepAlarmCancel);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kThreadSleepQueue);
    if (r[0] != 0) {
        r[1] = r[4];
        FEN_CALL(SysThreadQueueRemove);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SysThreadListRemove);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kThreadState, kStateTerminated);
    r[0] = r[4] + kThreadJoinQueue;
    FEN_CALL(SysThreadWakeupQueue);
    FEN_CALL(SysRescheduleEnable);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_CALL(SysThreadYield);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Moves the current thread behind the other threads of its priority.
FEN_FUNC(SysThreadYieldRoundRobin) {
    FEN_CYCLES(8);
    fen::Push(r, 0x03F0 | 1u << 14); // r4-r9
    r[8] = fen::Ld32(r, 0x02079A60);
    r[4] = fen::Ld32(r, fen::Ld32(r, r[8] + kSystemCurrentPointer));
    FEN_IRQ_OFF_INTO(9);
    FEN_CYCLES(4);
    r[5] = 0; // threads of cur's priority
    r[6] = 0; // the last of them
    r[7] = 0; // the thread before cur
    for (r[0] = fen::Ld32(r, r[8] + kSystemListHead), r[1] = 0; r[0] != 0;
         r[1] = r[0], r[0] = fen::Ld32(r, r[0] + kThreadListNext)) {
        FEN_CYCLES(8);
        if (r[0] == r[4]) r[7] = r[1];
        if (fen::Ld32(r, r[0] + kThreadPriority) == fen::Ld32(r, r[4] + kThreadPriority)) {
            r[5] += 1;
            r[6] = r[0];
        }
    }
    if (r[5] >= 2 && r[6] != r[4]) {
        FEN_CYCLES(12);
        r[0] = fen::Ld32(r, r[4] + kThreadListNext);
        if (r[7] != 0)
            fen::St32(r, r[7] + kThreadListNext, r[0]);
        else
            fen::St32(r, r[8] + kSystemListHead, r[0]);
        fen::St32(r, r[4] + kThreadListNext, fen::Ld32(r, r[6] + kThreadListNext));
        fen::St32(r, r[6] + kThreadListNext, r[4]);
        FEN_CALL(SysThreadReschedule);
    }
    FEN_CYCLES(2);
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x03F0);
}

// Sleeps for a time, on an alarm kept in this routine's stack frame.
FEN_FUNC(SysThreadSleep) {
    constexpr u32 kAlarm = 8, kWait = 8 + 44, kFrame = 8 + 44 + 4;
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[13] -= kFrame;
    r[4] = r[0];
    r[0] = r[13] + kAlarm;
    FEN_CALL(SysAlarmRecordInit);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, fen::Ld32(r, 0x02079BB0) + kSystemCurrentPointer);
    fen::St32(r, r[13] + kWait, fen::Ld32(r, r[6]));
    FEN_IRQ_OFF_INTO(5);
    FEN_CYCLES(12);
    u32 lo, hi;
    fen::UMull(lo, hi, r[4], fen::Ld32(r, 0x02079BB4));
    r[1] = lo >> 6 | hi << 26;
    r[2] = hi >> 6;
    fen::St32(r, fen::Ld32(r, r[6]) + kThreadSleepAlarm, r[13] + kAlarm);
    fen::OutArg(r, 0, r[13] + kWait);
    r[0] = r[13] + kAlarm;
    r[3] = fen::Ld32(r, 0x02079BB8);
    FEN_CALL(SysAlarmSet);
    while (fen::Ld32(r, r[13] + kWait) != 0) {
        FEN_CYCLES(4);
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[13] += kFrame;
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// A sleep's alarm fired: wakes the sleeping thread.
FEN_FUNC(SysThreadSleepAlarmHandler) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[0]);
    fen::St32(r, r[0], 0);
    fen::St32(r, r[1] + kThreadSleepAlarm, 0);
    r[0] = r[1];
    FEN_JUMP(fen::Ld32(r, 0x02079BD8));
}
