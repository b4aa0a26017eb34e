// Recursive mutexes: an owner and a lock count; waiters sleep on the mutex's
// queue, and each thread lists the mutexes it holds so its end frees them.
#include "game/declarations/main.h"
#include "game/main/system/threads/thread_info.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
using namespace threadinfo;
} // namespace

// Makes a mutex free with no waiters.
FEN_FUNC(SysMutexInit) {
    FEN_CYCLES(6);
    r[1] = 0;
    fen::St32(r, r[0] + kQueueLast, r[1]);
    fen::St32(r, r[0] + kQueueFirst, r[1]);
    fen::St32(r, r[0] + kMutexOwner, r[1]);
    fen::St32(r, r[0] + kMutexCount, r[1]);
    FEN_RETURN_LR();
}

// Takes the mutex, sleeping while another thread holds it.
FEN_FUNC(SysMutexLock) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[6] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, 0x0207A0C8) + kInfoCurrent);
    for (;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kMutexOwner);
        if (r[0] == 0) {
            FEN_CYCLES(6);
            fen::St32(r, r[4] + kMutexOwner, r[5]);
            fen::St32(r, r[4] + kMutexCount, fen::Ld32(r, r[4] + kMutexCount) + 1);
            r[0] = r[5];
            r[1] = r[4];
            FEN_CALL(SysMutexListAppend);
            break;
        }
        if (r[0] == r[5]) {
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kMutexCount, fen::Ld32(r, r[4] + kMutexCount) + 1);
            break;
        }
        FEN_CYCLES(4);
        fen::St32(r, r[5] + kThreadWaitingFor, r[4]);
        r[0] = r[4];
        FEN_CALL(SysThreadSleepOn);
        FEN_CYCLES(3);
        fen::St32(r, r[5] + kThreadWaitingFor, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Drops one lock; the last one frees the mutex and wakes every waiter.
FEN_FUNC(SysMutexUnlock) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(8);
    r[6] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, 0x0207A124) + kInfoCurrent);
    if (fen::Ld32(r, r[4] + kMutexOwner) == r[5]) {
        r[1] = fen::Ld32(r, r[4] + kMutexCount) - 1;
        fen::St32(r, r[4] + kMutexCount, r[1]);
        if (r[1] == 0) {
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = r[4];
            FEN_CALL(SysMutexListRemove);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kMutexOwner, 0);
            r[0] = r[4];
            FEN_CALL(SysThreadWakeupQueue);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Frees every mutex an ending thread still holds and wakes their waiters.
FEN_FUNC(SysMutexReleaseAll) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[5] = r[0];
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[5] + kThreadHeldFirst) == 0) break;
        r[0] = r[5] + kThreadHeldFirst;
        FEN_CALL(SysMutexListPop);
        FEN_CYCLES(5);
        r[4] = r[0];
        fen::St32(r, r[4] + kMutexCount, 0);
        fen::St32(r, r[4] + kMutexOwner, 0);
        FEN_CALL(SysThreadWakeupQueue);
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Takes the mutex if it is free or already the caller's; never sleeps.
FEN_FUNC(SysMutexTryLock) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(8);
    r[6] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, 0x0207A1D4) + kInfoCurrent);
    r[0] = fen::Ld32(r, r[4] + kMutexOwner);
    r[7] = 0;
    if (r[0] == 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kMutexOwner, r[5]);
        fen::St32(r, r[4] + kMutexCount, fen::Ld32(r, r[4] + kMutexCount) + 1);
        r[0] = r[5];
        r[1] = r[4];
        FEN_CALL(SysMutexListAppend);
        r[7] = 1;
    } else if (r[0] == r[5]) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kMutexCount, fen::Ld32(r, r[4] + kMutexCount) + 1);
        r[7] = 1;
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    r[0] = r[7];
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6 | 1u << 7);
}

// Puts a mutex at the end of a thread's held-mutex list.
FEN_FUNC(SysMutexListAppend) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, r[0] + kThreadHeldLast);
    fen::St32(r, r[1] + kMutexPrev, r[2]);
    fen::St32(r, r[1] + kMutexNext, 0);
    if (r[2] != 0)
        fen::St32(r, r[2] + kMutexNext, r[1]);
    else
        fen::St32(r, r[0] + kThreadHeldFirst, r[1]);
    fen::St32(r, r[0] + kThreadHeldLast, r[1]);
    FEN_RETURN_LR();
}

// Takes a mutex out of a thread's held-mutex list.
FEN_FUNC(SysMutexListRemove) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, r[1] + kMutexNext);
    r[3] = fen::Ld32(r, r[1] + kMutexPrev);
    if (r[2] != 0)
        fen::St32(r, r[2] + kMutexPrev, r[3]);
    else
        fen::St32(r, r[0] + kThreadHeldLast, r[3]);
    if (r[3] != 0)
        fen::St32(r, r[3] + kMutexNext, r[2]);
    else
        fen::St32(r, r[0] + kThreadHeldFirst, r[2]);
    FEN_RETURN_LR();
}
