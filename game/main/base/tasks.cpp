// The task layer over the kernel's threads: task records, their creation and
// start, priorities and ids. The routines that read the kernel's current-thread
// record (init, registration, lookup, priority save and set) are not here yet.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
constexpr u32 kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6, kLr = 1u << 14;
// TaskRecord
constexpr u32 kTaskThread = 0, kTaskEntry = 4, kTaskStackBase = 8, kTaskStackSize = 12, kTaskPriority = 16,
              kTaskId = 20, kTaskArgument = 24, kTaskSysThread = 28;
// TaskParams
constexpr u32 kParamEntry = 0, kParamStackBase = 4, kParamStackSize = 8, kParamPriority = 12, kParamId = 16;
// Priority save block
constexpr u32 kSaveThread = 0, kSavePriority = 4;
constexpr u32 kRestoreTargetPool = 0x0200266C, kStartTargetPool = 0x020027F4;
} // namespace

// Stops a task's thread until something wakes it; 0 puts the caller to sleep for good.
FEN_FUNC(ThreadHaltOrStop) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r[0] + kTaskThread);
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

// Puts back the priority a save block recorded.
FEN_FUNC(ThreadPriorityRestore) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(kRestoreTargetPool);
    r[1] = fen::Ld32(r[0] + kSavePriority);
    r[0] = fen::Ld32(r[0] + kSaveThread);
    FEN_JUMP(r[2]);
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
    fen::St32(r[4] + kTaskThread, r[4] + kTaskSysThread);
    fen::St32(r[4] + kTaskEntry, fen::Ld32(r[5] + kParamEntry));
    fen::St32(r[4] + kTaskStackBase, fen::Ld32(r[5] + kParamStackBase));
    fen::St32(r[4] + kTaskStackSize, fen::Ld32(r[5] + kParamStackSize));
    fen::St32(r[4] + kTaskPriority, fen::Ld32(r[5] + kParamPriority));
    fen::St32(r[4] + kTaskId, fen::Ld32(r[5] + kParamId));
    fen::St32(r[4] + kTaskArgument, r[6]);
    r[12] = fen::Ld32(r[5] + kParamStackSize);
    fen::OutArg(r, 0, r[12]);
    fen::OutArg(r, 1, fen::Ld32(r[5] + kParamPriority));
    // The stack grows down from the base plus the size rounded down to 8 bytes.
    r[3] = fen::Ld32(r[5] + kParamStackBase) + (r[12] & ~7u);
    r[2] = r[6];
    r[1] = fen::Ld32(r[5] + kParamEntry);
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
    r[1] = fen::Ld32(kStartTargetPool);
    r[0] = fen::Ld32(r[0] + kTaskThread);
    FEN_JUMP(r[1]);
}

// Changes a task's priority and returns the previous one.
FEN_FUNC(TaskSetPriority) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[4] = fen::Ld32(r[0] + kTaskThread);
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

// Tags a task with a numeric id.
FEN_FUNC(TaskSetId) {
    FEN_CYCLES(5);
    fen::St32(r[0] + kTaskId, r[1]);
    FEN_RETURN_LR();
}

// A task's id, or 0 for no task or a task without a thread.
FEN_FUNC(TaskGetId) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r[0] + kTaskThread);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r[0] + kTaskId);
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
    r[0] = fen::Ld32(r[0] + kTaskId) == r[4] ? 1 : 0;
    FEN_POP_RETURN(kR4);
}
