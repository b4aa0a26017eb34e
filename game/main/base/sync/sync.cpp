// Wake-up objects and counting semaphores over data-less kernel message queues.
// Waiters block at priority 6, one step above the usual posters at 7, so that a
// post hands the processor to the waiter at once.
#include "game/declarations/main.h"
#include "game/main/system/threads/thread_info.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
using threadinfo::kInfoCurrent;
// SyncObj
constexpr u32 kSyncBufferPointer = 0, kSyncBuffer = 4, kSyncQueue = 8;
// Semaphore
constexpr u32 kSemBufferPointer = 0, kSemBuffer = 4, kSemQueue = 132, kSemQueueCapacity = 152, kSemCapacity = 164,
              kSemInitial = 168;
// Creation counters
constexpr u32 kMade = 0, kMadePeak = 4;
constexpr u32 kSyncCounterPool = 0x0200299C, kSyncPostTargetPool = 0x020029B4;
constexpr u32 kSemCounterPool = 0x02002B1C, kSemPostTargetPool = 0x02002B34, kSemPostBTargetPool = 0x02002B4C;
// The kernel's SysThreadInfo through the scheduler's own pool word: this
// module's words for it are not known. Its +4 is the running thread.
constexpr u32 kThreadInfoPool = 0x02079404;
constexpr u32 kWaitPriority = 6, kPulsePriority = 7;
constexpr u32 kBlock = 1;

inline u32 CurrentThread(u32* r) { return fen::Ld32(r, fen::Ld32(r, kThreadInfoPool) + kInfoCurrent); }
} // namespace

// Nothing to set up.
FEN_FUNC(SyncObjModuleInit) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Makes an empty one-slot wake-up object and counts it under the game lock.
FEN_FUNC(SyncObjInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = r[4] + kSyncBuffer;
    fen::St32(r, r[4] + kSyncBufferPointer, r[1]);
    r[0] = r[4] + kSyncQueue;
    r[2] = 1;
    FEN_CALL(SysMessageQueueInit);
    FEN_CYCLES(1);
    FEN_CALL(GameLockEnter);
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, kSyncCounterPool);
    r[1] = fen::Ld32(r, r[0] + kMade) + 1;
    fen::St32(r, r[0] + kMade, r[1]);
    r[2] = fen::Ld32(r, r[0] + kMadePeak);
    if (static_cast<s32>(r[1]) > static_cast<s32>(r[2])) fen::St32(r, r[0] + kMadePeak, r[1]);
    FEN_CALL(GameLockLeave);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4);
}

// Posts a wake-up without blocking; a second pending post is dropped.
FEN_FUNC(SyncObjPost) {
    FEN_CYCLES(10);
    r[12] = fen::Ld32(r, kSyncPostTargetPool);
    r[0] += kSyncQueue;
    r[1] = 0;
    r[2] = 0;
    FEN_JUMP(r[12]);
}

// Wakes every thread waiting on the object and leaves it empty; the result is
// the number of posts taken by waiters (-1 when a pending post was dropped).
FEN_FUNC(SyncObjPulse) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = CurrentThread(r);
    r[0] = r[5];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = r[5];
    r[1] = kPulsePriority;
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(2);
    r[7] = 0;
    // Each post that a waiter (at 6) takes at once frees the slot for the next.
    for (;;) {
        FEN_CYCLES(5);
        r[0] = r[4] + kSyncQueue;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(SysMessageSend);
        FEN_CYCLES(3);
        if (r[0] == 0) break;
        r[7] += 1;
    }
    for (;;) {
        FEN_CYCLES(5);
        r[0] = r[4] + kSyncQueue;
        r[1] = r[fen::SP];
        r[2] = 0;
        FEN_CALL(SysMessageReceive);
        FEN_CYCLES(3);
        if (r[0] == 0) break;
        r[7] -= 1;
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(SysThreadSetPriority, 2);
    FEN_CYCLES(3);
    r[0] = r[7];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Blocks at priority 6 until the object is posted, and consumes the post.
FEN_FUNC(SyncObjWait) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = CurrentThread(r);
    r[0] = r[5];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = r[5];
    r[1] = kWaitPriority;
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(4);
    r[0] = r[4] + kSyncQueue;
    r[1] = r[fen::SP];
    r[2] = kBlock;
    FEN_CALL(SysMessageReceive);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(SysThreadSetPriority, 2);
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Nothing to set up.
FEN_FUNC(SemaphoreModuleInit) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Makes a semaphore of up to 32 tokens, fills in the initial ones and counts it.
FEN_FUNC(SemaphoreInit) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kSemCapacity, r[1]);
    fen::St32(r, r[4] + kSemInitial, r[2]);
    r[1] = r[4] + kSemBuffer;
    fen::St32(r, r[4] + kSemBufferPointer, r[1]);
    r[2] = fen::Ld32(r, r[4] + kSemCapacity);
    r[0] = r[4] + kSemQueue;
    FEN_CALL(SysMessageQueueInit);
    FEN_CYCLES(2);
    r[5] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kSemInitial);
        if (static_cast<s32>(r[5]) >= static_cast<s32>(r[0])) break;
        r[0] = r[4] + kSemQueue;
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(SysMessageSend);
        r[5] += 1;
    }
    FEN_CYCLES(1);
    FEN_CALL(GameLockEnter);
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, kSemCounterPool);
    r[1] = fen::Ld32(r, r[0] + kMade) + 1;
    fen::St32(r, r[0] + kMade, r[1]);
    r[2] = fen::Ld32(r, r[0] + kMadePeak);
    if (static_cast<s32>(r[1]) > static_cast<s32>(r[2])) fen::St32(r, r[0] + kMadePeak, r[1]);
    FEN_CALL(GameLockLeave);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5);
}

// Posts one token without blocking.
FEN_FUNC(SemaphorePost) {
    FEN_CYCLES(10);
    r[12] = fen::Ld32(r, kSemPostTargetPool);
    r[0] += kSemQueue;
    r[1] = 0;
    r[2] = 0;
    FEN_JUMP(r[12]);
}

// The same post, through its own pool word.
FEN_FUNC(SemaphorePostB) {
    FEN_CYCLES(10);
    r[12] = fen::Ld32(r, kSemPostBTargetPool);
    r[0] += kSemQueue;
    r[1] = 0;
    r[2] = 0;
    FEN_JUMP(r[12]);
}

// Posts only when the queue's capacity word is 0 (so never on an initialised semaphore).
FEN_FUNC(SemaphorePostIfZero) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[1] = fen::Ld32(r, r[0] + kSemQueueCapacity);
    if (r[1] != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(4);
    r[0] += kSemQueue;
    r[2] = 0;
    FEN_CALL(SysMessageSend);
    FEN_CYCLES(3);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// Blocks at priority 6 until a token is there, and takes it.
FEN_FUNC(SemaphoreWait) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = CurrentThread(r);
    r[0] = r[5];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = r[5];
    r[1] = kWaitPriority;
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(4);
    r[0] = r[4] + kSemQueue;
    r[1] = r[fen::SP];
    r[2] = kBlock;
    FEN_CALL(SysMessageReceive);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(SysThreadSetPriority, 2);
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Takes a token when one is there; 1 when taken, else 0.
FEN_FUNC(SemaphoreTryWait) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = CurrentThread(r);
    r[0] = r[5];
    FEN_CALL(SysThreadGetPriority);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = r[5];
    r[1] = kWaitPriority;
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(4);
    r[0] = r[4] + kSemQueue;
    r[1] = r[fen::SP];
    r[2] = 0;
    FEN_CALL(SysMessageReceive);
    FEN_CYCLES(4);
    r[7] = r[0] & 0xFF;
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(SysThreadSetPriority, 2);
    FEN_CYCLES(3);
    r[0] = r[7];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
