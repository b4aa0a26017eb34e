// Thread services on the records, queues and scheduler: creation, sleeping and
// waking, joining, priorities, the reschedule-disable count and callbacks.
#include <initializer_list>

#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// SysThread
constexpr u32 kCtxR0 = 4, kCtxLr = 60, kState = 100, kListNext = 104, kId = 108, kPriority = 112, kUnused116 = 116,
              kSleepQueue = 120, kQueuePrev = 124, kQueueNext = 128, kWaitingFor = 132, kHeldFirst = 136,
              kHeldLast = 140, kStackLow = 144, kStackTop = 148, kCleared152 = 152, kJoinQueue = 156, kCleared164 = 164,
              kSleepAlarm = 176, kDestructor = 180;
constexpr u32 kStateWaiting = 0, kStateReady = 1, kStateTerminated = 2;
// SysThreadSystem
constexpr u32 kRescheduleDisable = 4, kCurrentPointer = 8, kInitialised = 12, kCurrent = 40, kListHead = 44,
              kSwitchCallback = 48;

// SysIrqDisable, keeping the I bit to restore in `reg`.
#define FEN_IRQ_OFF_INTO(reg) \
    FEN_CALL(SysIrqDisable);  \
    r[reg] = r[0]
} // namespace

// Whether the thread service has been set up.
FEN_FUNC(SysThreadIsInitialized) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(fen::Ld32(0x0207955C));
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
    r[8] = fen::InArg(f, 0); // stack size
    FEN_IRQ_OFF_INTO(9);
    FEN_CALL(SysThreadIdAlloc);
    FEN_CYCLES(10);
    fen::St32(r[4] + kPriority, fen::InArg(f, 1));
    fen::St32(r[4] + kId, r[0]);
    fen::St32(r[4] + kState, kStateWaiting);
    fen::St32(r[4] + kUnused116, 0);
    r[0] = r[4];
    FEN_CALL(SysThreadListInsert);
    FEN_CYCLES(16);
    fen::St32(r[4] + kStackTop, r[7]);
    fen::St32(r[4] + kStackLow, r[7] - r[8]);
    fen::St32(r[4] + kCleared152, 0);
    fen::St32(r[7] - 4, fen::Ld32(0x02079650));
    fen::St32(r[7] - r[8], fen::Ld32(0x02079654));
    fen::St32(r[4] + kJoinQueue + 4, 0);
    fen::St32(r[4] + kJoinQueue, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[7] - 4;
    FEN_CALL(SysContextInit);
    FEN_CYCLES(6);
    fen::St32(r[4] + kCtxR0, r[6]);
    fen::St32(r[4] + kCtxLr, fen::Ld32(0x02079658)); // an entry that returns ends the thread
    r[0] = 0;
    r[1] = r[7] - r[8] + 4;
    r[2] = r[8] - 8;
    FEN_CALL_NTH(SysCpuFill32, 1);
    FEN_CYCLES(14);
    for (u32 at : {kWaitingFor, kHeldFirst, kHeldLast, kDestructor, kSleepQueue, kQueueNext, kQueuePrev})
        fen::St32(r[4] + at, 0);
    r[0] = 0;
    r[1] = r[4] + kCleared164;
    r[2] = 12;
    FEN_CALL_NTH(SysCpuFill32, 2);
    FEN_CYCLES(4);
    fen::St32(r[4] + kSleepAlarm, 0);
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x03F0);
}

// Cancels the alarm of a thread's running sleep, if any.
FEN_FUNC(SysThreadSleepAlarmCancel) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r[0] + kSleepAlarm);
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
    if (fen::Ld32(r[4] + kState) != kStateTerminated) {
        r[0] = r[4] + kJoinQueue;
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
    r[0] = fen::Ld32(r[0] + kState) == kStateTerminated ? 1 : 0;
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
        fen::St32(r[4] + kSleepQueue, r[5]);
        r[0] = r[5];
        r[1] = r[4];
        FEN_CALL(SysThreadQueueInsert);
    }
    FEN_CYCLES(4);
    fen::St32(r[4] + kState, kStateWaiting);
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
    r[4] = fen::Ld32(fen::Ld32(fen::Ld32(0x020798D4) + kCurrentPointer));
    if (r[5] != 0) {
        fen::St32(r[4] + kSleepQueue, r[5]);
        r[0] = r[5];
        r[1] = r[4];
        FEN_CALL(SysThreadQueueInsert);
    }
    FEN_CYCLES(4);
    fen::St32(r[4] + kState, kStateWaiting);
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
    if (fen::Ld32(r[4]) != 0) {
        for (;;) {
            FEN_CYCLES(4);
            r[0] = r[4];
            FEN_CALL(SysThreadQueuePop);
            FEN_CYCLES(8);
            fen::St32(r[0] + kState, kStateReady);
            fen::St32(r[0] + kSleepQueue, 0);
            fen::St32(r[0] + kQueueNext, 0);
            fen::St32(r[0] + kQueuePrev, 0);
            if (fen::Ld32(r[4]) == 0) break;
        }
        FEN_CYCLES(4);
        fen::St32(r[4] + 4, 0);
        fen::St32(r[4], 0);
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
    fen::St32(r[4] + kState, kStateReady);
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
    r[8] = fen::Ld32(0x02079B04);
    r[7] = fen::Ld32(r[8] + kListHead);
    FEN_IRQ_OFF_INTO(6);
    r[9] = 0; // previous thread
    while (r[7] != 0 && r[7] != r[4]) {
        FEN_CYCLES(4);
        r[9] = r[7];
        r[7] = fen::Ld32(r[7] + kListNext);
    }
    FEN_CYCLES(6);
    if (r[7] == 0 || r[4] == fen::Ld32(0x02079B08)) {
        r[7] = 0; // not in the list, or the idle thread
    } else {
        r[7] = 1;
        if (fen::Ld32(r[4] + kPriority) != r[5]) {
            FEN_CYCLES(8);
            r[0] = fen::Ld32(r[4] + kListNext);
            if (r[9] != 0)
                fen::St32(r[9] + kListNext, r[0]);
            else
                fen::St32(r[8] + kListHead, r[0]);
            fen::St32(r[4] + kPriority, r[5]);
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
    r[0] = fen::Ld32(r[0] + kPriority);
    FEN_RETURN_LR();
}

// Installs the switch callback; returns the previous one.
FEN_FUNC(SysThreadSwitchCallbackSet) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    FEN_IRQ_OFF_INTO(5);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(0x02079C00);
    r[2] = fen::Ld32(r[1] + kSwitchCallback);
    fen::St32(r[1] + kSwitchCallback, r[4]);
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
    r[1] = fen::Ld32(0x02079C44);
    r[4] = fen::Ld32(r[1] + kRescheduleDisable);
    if (r[4] != 0xFFFFFFFF) fen::St32(r[1] + kRescheduleDisable, r[4] + 1);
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
    r[1] = fen::Ld32(0x02079C78);
    r[4] = fen::Ld32(r[1] + kRescheduleDisable);
    if (r[4] != 0) fen::St32(r[1] + kRescheduleDisable, r[4] - 1);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Sets the routine a thread's exit calls with its exit value.
FEN_FUNC(SysThreadDestructorSet) {
    FEN_CYCLES(3);
    fen::St32(r[0] + kDestructor, r[1]);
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
    r[0] = fen::Ld32(0x02079DB0);
    fen::St32(fen::Ld32(0x02079DB4), r[0]);
    FEN_RETURN_LR();
}
