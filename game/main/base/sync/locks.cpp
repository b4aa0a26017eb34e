// The game lock, the small routines over plain kernel mutexes, and the
// priority-ceiling mutexes.
#include "game/declarations/main.h"
#include "game/main/system/threads/thread_info.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
using threadinfo::kInfoCurrent;
// TaskRecord
constexpr u32 kTaskThread = 0;
// SysMutex
constexpr u32 kMutexCount = 12;
// PrioMutex
constexpr u32 kPmOwner = 24, kPmRestore = 28, kPmCeiling = 32;
// GameLockRecord
constexpr u32 kLockThread = 0, kLockPriority = 4;
// Creation counter of MutexCreateLocked
constexpr u32 kMade = 0, kMadePeak = 4;
constexpr u32 kEnterMutexPool = 0x020026B0, kEnterRecordPool = 0x020026B4;
constexpr u32 kLeaveRecordPool = 0x020026DC, kLeaveMutexPool = 0x020026E0;
constexpr u32 kCreationLockPool = 0x02002CA8;
// The kernel's SysThreadInfo through the scheduler's own pool word: this
// module's words for it are not known. Its +4 is the running thread.
constexpr u32 kThreadInfoPool = 0x02079404;
constexpr u32 kCreationCounterPool = 0x020028F4;
constexpr u32 kUnlockTargetPool = 0x02002900, kLockTargetPool = 0x0200290C;
constexpr u32 kModuleInitTargetPool = 0x02002C38, kModuleInitArgumentPool = 0x02002C3C;
constexpr u32 kSharedPrioMutexPool = 0x02002F30;
// Threads that take the game lock, and the shared PrioMutex's ceiling.
constexpr u32 kGameLockPriority = 7;

inline u32 CurrentThread(u32* r) { return fen::Ld32(r, fen::Ld32(r, kThreadInfoPool) + kInfoCurrent); }
} // namespace

// Takes the game lock at priority 7 and records the holder's earlier priority.
FEN_FUNC(GameLockEnter) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = CurrentThread(r);
    r[0] = r[4];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[0] = r[4];
    r[1] = kGameLockPriority;
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kEnterMutexPool);
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kEnterRecordPool);
    fen::St32(r, r[0] + kLockThread, r[4]);
    fen::St32(r, r[0] + kLockPriority, r[5]);
    FEN_POP_RETURN(kR4 | kR5);
}

// Releases the game lock and gives its holder back the priority it had.
FEN_FUNC(GameLockLeave) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[0] = fen::Ld32(r, kLeaveRecordPool);
    r[4] = fen::Ld32(r, r[0] + kLockThread);
    r[5] = fen::Ld32(r, r[0] + kLockPriority);
    r[0] = fen::Ld32(r, kLeaveMutexPool);
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5);
}

// Nothing to set up.
FEN_FUNC(MutexModuleInit) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Makes a kernel mutex owned once by the caller and counts it.
FEN_FUNC(MutexCreateLocked) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SysMutexInit);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(1);
    FEN_CALL(GameLockEnter);
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, kCreationCounterPool);
    r[1] = fen::Ld32(r, r[0] + kMade) + 1;
    fen::St32(r, r[0] + kMade, r[1]);
    r[2] = fen::Ld32(r, r[0] + kMadePeak);
    if (static_cast<s32>(r[1]) > static_cast<s32>(r[2])) fen::St32(r, r[0] + kMadePeak, r[1]);
    FEN_CALL(GameLockLeave);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4);
}

// The kernel's unlock, reached through the pool.
FEN_FUNC(MutexUnlockVeneer) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kUnlockTargetPool);
    FEN_JUMP(r[12]);
}

// The kernel's lock, reached through the pool.
FEN_FUNC(MutexLockVeneer) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kLockTargetPool);
    FEN_JUMP(r[12]);
}

// Takes a kernel mutex only when the caller did not hold it yet.
FEN_FUNC(MutexTryLockFresh) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SysMutexTryLock);
    FEN_CYCLES(3);
    if ((r[0] & 0xFF) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kMutexCount);
    if (static_cast<s32>(r[0]) <= 1) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    // Already ours: undo the extra level.
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Sets up the PrioMutex creation lock through the routine named in the pool.
FEN_FUNC(PrioMutexModuleInit) {
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, kModuleInitTargetPool);
    r[0] = fen::Ld32(r, kModuleInitArgumentPool);
    FEN_JUMP(r[1]);
}

// Makes a PrioMutex held once by its creator, with no ceiling yet.
FEN_FUNC(PrioMutexInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = CurrentThread(r);
    r[0] = r[5];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = r[5];
    r[1] = kGameLockPriority;
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kCreationLockPool);
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MutexCreateLocked);
    FEN_CYCLES(1);
    FEN_CALL(TaskFindCurrent);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kPmOwner, r[0]);
    fen::St32(r, r[4] + kPmCeiling, 0);
    fen::St32(r, r[4] + kPmRestore, 0);
    r[0] = fen::Ld32(r, kCreationLockPool);
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sets the priority a locking thread is raised to.
FEN_FUNC(PrioMutexSetCeiling) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kPmCeiling, r[1]);
    FEN_RETURN_LR();
}

// Takes a PrioMutex, raised to its ceiling while waiting and holding it.
FEN_FUNC(PrioMutexLock) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = CurrentThread(r);
    r[0] = r[5];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[4] + kPmCeiling);
    r[6] = 0;
    if (r[1] != 0 && r[1] < r[0]) {
        FEN_CYCLES(3);
        r[6] = r[0];
        r[0] = r[5];
        FEN_CALL(SysThreadSetPriority);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MutexLockVeneer);
    // Written only once held, so a waiter never overwrites the holder's values.
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kPmRestore, r[6]);
    FEN_CALL(TaskFindCurrent);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kPmOwner, r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Waits for a token and then takes the mutex, raised to the ceiling.
FEN_FUNC(PrioMutexWaitLock) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = CurrentThread(r);
    r[0] = r[6];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[4] + kPmCeiling);
    r[7] = 0;
    if (r[1] != 0 && r[1] < r[0]) {
        FEN_CYCLES(3);
        r[7] = r[0];
        r[0] = r[6];
        FEN_CALL(SysThreadSetPriority);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SemaphoreWait);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MutexLockVeneer);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kPmRestore, r[7]);
    FEN_CALL(TaskFindCurrent);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kPmOwner, r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Takes a token and then the mutex, raised to the ceiling; gives up without a token.
FEN_FUNC(PrioMutexTryWaitLock) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(TaskFindCurrent, 1);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[0] = fen::Ld32(r, r[6] + kTaskThread);
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(6);
    r[7] = r[0];
    r[1] = fen::Ld32(r, r[4] + kPmCeiling);
    r[8] = 0;
    if (r[1] != 0 && r[1] < r[7]) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[6] + kTaskThread);
        FEN_CALL(SysThreadSetPriority);
        r[8] = r[7];
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SemaphoreTryWait);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(MutexLockVeneer);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kPmRestore, r[8]);
        FEN_CALL_NTH(TaskFindCurrent, 2);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kPmOwner, r[0]);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[8] != 0) {
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = r[8];
        FEN_CALL(TaskSetPriority);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Takes a PrioMutex only when free (not even when the caller holds it); 1 when taken.
FEN_FUNC(PrioMutexTryLock) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = CurrentThread(r);
    r[0] = r[5];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[4] + kPmCeiling);
    r[6] = 0;
    if (r[1] != 0 && r[1] < r[0]) {
        FEN_CYCLES(3);
        r[6] = r[0];
        r[0] = r[5];
        FEN_CALL(SysThreadSetPriority);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MutexTryLockFresh);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        fen::St32(r, r[4] + kPmRestore, r[6]);
        FEN_CALL(TaskFindCurrent);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kPmOwner, r[0]);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[6] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_NTH(SysThreadSetPriority, 2);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Releases a PrioMutex and restores the priority recorded when it was taken.
FEN_FUNC(PrioMutexUnlock) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = fen::Ld32(r, r[4] + kPmRestore);
    r[5] = fen::Ld32(r, r[4] + kPmOwner);
    r[0] = 0;
    fen::St32(r, r[4] + kPmRestore, r[0]);
    fen::St32(r, r[4] + kPmOwner, r[0]);
    r[0] = r[4];
    FEN_CALL(MutexUnlockVeneer);
    FEN_CYCLES(3);
    if (r[6] != 0) {
        FEN_CYCLES(2);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(TaskSetPriority);
    }
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Releases a PrioMutex, posts a token, then restores the recorded priority.
FEN_FUNC(PrioMutexUnlockPost) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = fen::Ld32(r, r[4] + kPmRestore);
    r[6] = fen::Ld32(r, r[4] + kPmOwner);
    r[0] = 0;
    fen::St32(r, r[4] + kPmOwner, r[0]);
    fen::St32(r, r[4] + kPmRestore, r[0]);
    r[0] = r[4];
    FEN_CALL(MutexUnlockVeneer);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(SemaphorePost);
    FEN_CYCLES(3);
    if (r[7] != 0) {
        FEN_CYCLES(2);
        r[0] = r[6];
        r[1] = r[7];
        FEN_CALL(TaskSetPriority);
    }
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Creates the shared PrioMutex with ceiling 7 and releases it.
FEN_FUNC(SharedPrioMutexInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSharedPrioMutexPool);
    r[0] = r[4];
    FEN_CALL(PrioMutexInit);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kGameLockPriority;
    FEN_CALL(PrioMutexSetCeiling);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4);
}
