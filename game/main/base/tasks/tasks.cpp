// The task layer over the kernel's threads: the task table, task records, their
// creation and start, priorities and ids.
#include "game/declarations/main.h"
#include "game/main/system/threads/thread_info.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
using threadinfo::kInfoCurrent;
// TaskRecord
constexpr u32 kTaskThread = 0, kTaskEntry = 4, kTaskStackBase = 8, kTaskStackSize = 12, kTaskPriority = 16,
              kTaskId = 20, kTaskArgument = 24, kTaskSysThread = 28;
// TaskParams
constexpr u32 kParamEntry = 0, kParamStackBase = 4, kParamStackSize = 8, kParamPriority = 12, kParamId = 16;
// Priority save block
constexpr u32 kSaveThread = 0, kSavePriority = 4;
constexpr u32 kRestoreTargetPool = 0x0200266C, kStartTargetPool = 0x020027F4;
// TaskTable count block
constexpr u32 kCountRegistered = 0, kCountLatest = 4, kCountPeak = 8;
constexpr u32 kTableSlots = 8;
constexpr u32 kInitMutexPool = 0x0200256C, kInitTablePool = 0x02002570, kInitCountPool = 0x02002574,
              kMainTaskPool = 0x0200257C;
constexpr u32 kFindMutexPool = 0x020025EC, kFindCountPool = 0x020025F0, kFindTablePool = 0x020025F4;
constexpr u32 kRegisterMutexPool = 0x0200276C, kRegisterCountPool = 0x02002770, kRegisterTablePool = 0x02002774;
// The kernel's SysThreadInfo through the scheduler's own pool word: the task
// layer's words for it are not known. Its +4 is the running thread.
constexpr u32 kThreadInfoPool = 0x02079404;
// The main thread's priority after start-up, and the one the table is changed at.
constexpr u32 kTaskTablePriority = 7;

inline u32 CurrentThread(u32* r) { return fen::Ld32(r, fen::Ld32(r, kThreadInfoPool) + kInfoCurrent); }
} // namespace

// Empties the task table and registers the start-up thread as the main task.
FEN_FUNC(TaskSystemInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kInitMutexPool);
    FEN_CALL(SysMutexInit);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitMutexPool);
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kInitTablePool);
    for (r[0] = 0; r[0] < kTableSlots; r[0] += 1) {
        FEN_CYCLES(4);
        fen::St32(r, r[1] + fen::Lsl(r[0], 2), 0);
    }
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kInitCountPool);
    fen::St32(r, r[1] + kCountRegistered, 0);
    fen::St32(r, r[1] + kCountLatest, 0);
    fen::St32(r, r[1] + kCountPeak, 0);
    r[0] = fen::Ld32(r, kInitMutexPool);
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(16);
    r[4] = fen::Ld32(r, kMainTaskPool);
    fen::St32(r, r[4] + kTaskThread, CurrentThread(r));
    fen::St32(r, r[4] + kTaskEntry, 0);
    fen::St32(r, r[4] + kTaskStackBase, 0);
    fen::St32(r, r[4] + kTaskStackSize, 0);
    fen::St32(r, r[4] + kTaskPriority, kTaskTablePriority);
    fen::St32(r, r[4] + kTaskId, 0);
    r[0] = r[4];
    FEN_CALL(TaskRegister);
    FEN_CYCLES(4);
    r[0] = CurrentThread(r);
    r[1] = kTaskTablePriority;
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4);
}

// The task whose thread is running, or 0 when it was never registered.
FEN_FUNC(TaskFindCurrent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = CurrentThread(r);
    r[0] = fen::Ld32(r, kFindMutexPool);
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(6);
    r[5] = 0;
    r[1] = fen::Ld32(r, kFindCountPool);
    r[2] = fen::Ld32(r, kFindTablePool);
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(fen::Ld32(r, r[1] + kCountRegistered)); r[3] += 1) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[2] + fen::Lsl(r[3], 2));
        if (fen::Ld32(r, r[0] + kTaskThread) == r[4]) {
            r[5] = r[0];
            break;
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kFindMutexPool);
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Stops a task's thread until something wakes it; 0 puts the caller to sleep for good.
FEN_FUNC(ThreadHaltOrStop) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[0] + kTaskThread);
        r[1] = 0;
        FEN_CALL(SysThreadSleepThreadOn);
        FEN_CYCLES(3);
        FEN_POP_RETURN(0);
    }
    for (;;) {
        FEN_CYCLES(4);
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
    }
}

// Records the running thread and its priority, then changes it.
FEN_FUNC(ThreadPrioritySave) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = CurrentThread(r);
    fen::St32(r, r[4] + kSaveThread, r[0]);
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kSavePriority, r[0]);
    r[0] = fen::Ld32(r, r[4] + kSaveThread);
    r[1] = r[5];
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5);
}

// Puts back the priority a save block recorded.
FEN_FUNC(ThreadPriorityRestore) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, kRestoreTargetPool);
    r[1] = fen::Ld32(r, r[0] + kSavePriority);
    r[0] = fen::Ld32(r, r[0] + kSaveThread);
    FEN_JUMP(r[2]);
}

// Appends a task to the table (at most eight; later ones are dropped) at priority 7.
FEN_FUNC(TaskRegister) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = CurrentThread(r);
    r[0] = r[5];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = r[5];
    r[1] = kTaskTablePriority;
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kRegisterMutexPool);
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kRegisterCountPool);
    r[0] = fen::Ld32(r, r[1] + kCountRegistered);
    if (static_cast<s32>(r[0]) < static_cast<s32>(kTableSlots)) {
        FEN_CYCLES(14);
        fen::St32(r, r[1] + kCountRegistered, r[0] + 1);
        fen::St32(r, fen::Ld32(r, kRegisterTablePool) + fen::Lsl(r[0], 2), r[4]);
        r[2] = fen::Ld32(r, r[1] + kCountRegistered);
        fen::St32(r, r[1] + kCountLatest, r[2]);
        if (static_cast<s32>(r[2]) > static_cast<s32>(fen::Ld32(r, r[1] + kCountPeak)))
            fen::St32(r, r[1] + kCountPeak, r[2]);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kRegisterMutexPool);
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Fills a task record from its parameter block, creates its (waiting) thread and registers it.
FEN_FUNC(TaskCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CYCLES(30);
    fen::St32(r, r[4] + kTaskThread, r[4] + kTaskSysThread);
    fen::St32(r, r[4] + kTaskEntry, fen::Ld32(r, r[5] + kParamEntry));
    fen::St32(r, r[4] + kTaskStackBase, fen::Ld32(r, r[5] + kParamStackBase));
    fen::St32(r, r[4] + kTaskStackSize, fen::Ld32(r, r[5] + kParamStackSize));
    fen::St32(r, r[4] + kTaskPriority, fen::Ld32(r, r[5] + kParamPriority));
    fen::St32(r, r[4] + kTaskId, fen::Ld32(r, r[5] + kParamId));
    fen::St32(r, r[4] + kTaskArgument, r[6]);
    r[12] = fen::Ld32(r, r[5] + kParamStackSize);
    fen::OutArg(r, 0, r[12]);
    fen::OutArg(r, 1, fen::Ld32(r, r[5] + kParamPriority));
    // The stack grows down from the base plus the size rounded down to 8 bytes.
    r[3] = fen::Ld32(r, r[5] + kParamStackBase) + (r[12] & ~7u);
    r[2] = r[6];
    r[1] = fen::Ld32(r, r[5] + kParamEntry);
    r[0] = r[4] + kTaskSysThread;
    FEN_CALL(SysThreadCreate);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(TaskRegister);
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Makes a created task's thread ready.
FEN_FUNC(TaskStart) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kStartTargetPool);
    r[0] = fen::Ld32(r, r[0] + kTaskThread);
    FEN_JUMP(r[1]);
}

// Changes a task's priority and returns the previous one.
FEN_FUNC(TaskSetPriority) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[4] = fen::Ld32(r, r[0] + kTaskThread);
    r[0] = r[4];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[1] = r[5];
    r[0] = r[4];
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Changes the running thread's priority and returns the previous one.
FEN_FUNC(ThreadPrioritySet) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = CurrentThread(r);
    r[0] = r[4];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Tags a task with a numeric id.
FEN_FUNC(TaskSetId) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kTaskId, r[1]);
    FEN_RETURN_LR();
}

// A task's id, or 0 for no task or a task without a thread.
FEN_FUNC(TaskGetId) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kTaskThread);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kTaskId);
    FEN_RETURN_LR();
}

// 1 when the calling thread's task carries the given id.
FEN_FUNC(TaskIsCurrent) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(TaskFindCurrent);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[0] + kTaskId) == r[4] ? 1 : 0;
    FEN_POP_RETURN(kR4);
}
