// The pool of 16 sound request slots and the two ways of taking and sending
// one: under the request mutex held from SndRequestEnter to SndRequestCommit
// (the locked builders), or waiting for a free-slot token (the unlocked ones).
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kWaitMutexPool = 0x02018AD8, kWaitSlotsPool = 0x02018ADC, kWaitBasePool = 0x02018AE0;
constexpr u32 kPostQueuePool = 0x02018B40, kPostMutexPool = 0x02018B48, kPostPendingPool = 0x02018B4C;
constexpr u32 kEnterTargetPool = 0x02018B60, kEnterArgument0Pool = 0x02018B64, kEnterArgument1Pool = 0x02018B68;
constexpr u32 kAllocBasePool = 0x02018BA4;
constexpr u32 kCommitQueuePool = 0x02018BFC, kCommitPendingPool = 0x02018C04, kCommitMutexPool = 0x02018C08;
constexpr u32 kLeaveTargetPool = 0x02018C1C, kLeaveArgument0Pool = 0x02018C20, kLeaveArgument1Pool = 0x02018C24;
constexpr u32 kWait = 1;

// The first free slot from `base`, given `kind`; 0 when all 16 are taken.
u32 TakeFirstFree(u32* r, u32 base, u32 kind) {
    for (u32 i = 0, slot = base; i < request::kSlots; i++, slot += request::kSize) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, slot + request::kKind) == 0) {
            fen::St32(r, slot + request::kKind, kind);
            return slot;
        }
    }
    return 0;
}
} // namespace

// Waits for a free-slot token, then takes the first free slot under the mutex.
FEN_FUNC(SndRequestAllocWait) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kWaitMutexPool), r[1] = fen::Ld32(r, kWaitSlotsPool);
    FEN_CALL(PrioMutexWaitLock);
    FEN_CYCLES(3);
    r[4] = TakeFirstFree(r, fen::Ld32(r, kWaitBasePool), r[4]);
    r[0] = fen::Ld32(r, kWaitMutexPool);
    FEN_CALL(PrioMutexUnlock);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Marks a request pending under the mutex and sends the slot to the router.
FEN_FUNC(SndRequestPost) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kPostMutexPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kPostPendingPool), 1);
    r[0] = fen::Ld32(r, kPostMutexPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kPostQueuePool), r[1] = r[4], r[2] = kWait;
    FEN_CALL(MsgQueueSend);
    FEN_POP_RETURN(kR4);
}

// Takes a free-slot token and the request mutex (through the routine of the pool).
FEN_FUNC(SndRequestEnter) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kEnterTargetPool);
    r[0] = fen::Ld32(r, kEnterArgument0Pool);
    r[1] = fen::Ld32(r, kEnterArgument1Pool);
    FEN_JUMP(r[12]);
}

// The first free slot, given the kind (the caller holds the request mutex); 0 when none.
FEN_FUNC(SndRequestAlloc) {
    FEN_CYCLES(3);
    r[0] = TakeFirstFree(r, fen::Ld32(r, kAllocBasePool), r[0]);
    FEN_RETURN_LR();
}

// Marks a request pending, gives the request mutex back and sends the slot to the router.
FEN_FUNC(SndRequestCommit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St8(r, fen::Ld32(r, kCommitPendingPool), 1);
    r[0] = fen::Ld32(r, kCommitMutexPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kCommitQueuePool), r[1] = r[4], r[2] = kWait;
    FEN_CALL(MsgQueueSend);
    FEN_POP_RETURN(kR4);
}

// Gives back what SndRequestEnter took (through the routine of the pool).
FEN_FUNC(SndRequestLeave) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kLeaveTargetPool);
    r[0] = fen::Ld32(r, kLeaveArgument0Pool);
    r[1] = fen::Ld32(r, kLeaveArgument1Pool);
    FEN_JUMP(r[12]);
}
