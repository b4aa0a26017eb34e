// The game-card client's shared state: one-time set-up, the card thread that
// runs requests in the background, one request at a time, and the ownership
// of the card module by lock id and target (ROM or backup memory).
#include "game/declarations/routines.h"
#include "game/main/system/card/card_request.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
using namespace card;

// CardState
constexpr u32 kOwner = 8, kNesting = 12, kOwnerQueue = 16, kTarget = 24, kTask = 64, kPriority = 264;
constexpr u32 kFlagInitialised = 0x1, kFlagTask = 0x8;
constexpr u32 kNoOwner = 0xFFFFFFFD; // -3
constexpr u32 kTargetRom = 1, kTargetBackup = 2;
constexpr u32 kCommandBlockSize = 96, kThreadStackSize = 1024, kInitialPriority = 4, kTag = 11;
// CardRomPageState lies 32 bytes after CardRomBase; its first word is the page reader.
constexpr u32 kPageReader = 32;
constexpr u32 kAsBootedFromCard = 2; // the boot-type halfword value that leaves card access off
constexpr u32 kRelocatedBytes = 352, kRelocationDistance = 0x380;

// Each routine reaches CardState through a pool word of its own.
constexpr u32 kStateSubmit = 0x02083134, kStateOwnerLock = 0x020831B8, kStateOwnerUnlock = 0x02083244,
              kStateInit = 0x0208333C, kStateWait = 0x020833D8, kStateIdle = 0x020833F4, kStatePriority = 0x02083430,
              kStateCardInit = 0x02084360, kStateThread = 0x02084400;
constexpr u32 kCommandBlockPool = 0x02083340, kBootTypePool = 0x02083344, kRelocationPool = 0x02083348,
              kThreadEntryPool = 0x0208334C, kThreadStackPool = 0x02083350, kFifoCallbackPool = 0x02083354,
              kAccessWordIsEnabled = 0x02083364, kAccessWordEnable = 0x0208338C, kBackupLockPool = 0x02083478,
              kBackupWaitPool = 0x02083C7C, kBackupIdlePool = 0x02083C88, kRomBasePool = 0x02084364;
} // namespace

// Hands the running request to the card thread at the card thread's priority.
FEN_FUNC(CardRequestSubmit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kStateSubmit);
    r[0] = r[4] + kThread;
    r[1] = fen::Ld32(r, r[4] + kPriority);
    FEN_CALL(SysThreadSetPriority);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kRequestThread, r[4] + kThread);
    fen::St32(r, r[4] + kTask, r[5]);
    fen::St32(r, r[4] + kFlags, fen::Ld32(r, r[4] + kFlags) | kFlagTask);
    r[0] = r[4] + kThread;
    FEN_CALL(SysThreadWakeupDirect);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Takes the card module for a lock id and target, waiting while another id holds it.
FEN_FUNC(CardOwnerLock) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = fen::Ld32(r, kStateOwnerLock);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[7] = r[0]; // the saved IRQ state, kept across the sleeps below
    if (fen::Ld32(r, r[4] + kOwner) == r[6]) {
        if (fen::Ld32(r, r[4] + kTarget) != r[5]) FEN_CALL(SysHaltForever);
    } else {
        for (;;) {
            FEN_CYCLES(4);
            if (fen::Ld32(r, r[4] + kOwner) == kNoOwner) break;
            r[0] = r[4] + kOwnerQueue;
            FEN_CALL(SysThreadSleepOn);
        }
        fen::St32(r, r[4] + kOwner, r[6]);
        fen::St32(r, r[4] + kTarget, r[5]);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kNesting, fen::Ld32(r, r[4] + kNesting) + 1);
    fen::St32(r, fen::Ld32(r, r[4] + kCommandBlock), 0);
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0xF0u);
}

// Gives the card module back; the last release frees it and wakes the waiters.
FEN_FUNC(CardOwnerUnlock) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = fen::Ld32(r, kStateOwnerUnlock);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[7] = r[0];
    if (fen::Ld32(r, r[4] + kOwner) != r[6] || fen::Ld32(r, r[4] + kNesting) == 0) FEN_CALL_NTH(SysHaltForever, 1);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kTarget) != r[5]) FEN_CALL_NTH(SysHaltForever, 2);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[4] + kNesting) - 1;
    fen::St32(r, r[4] + kNesting, r[1]);
    if (r[1] == 0) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kOwner, kNoOwner);
        fen::St32(r, r[4] + kTarget, 0);
        r[0] = r[4] + kOwnerQueue;
        FEN_CALL(SysThreadWakeupQueue);
    }
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, r[4] + kCommandBlock), 0);
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0xF0u);
}

// Sets up the card state and command block, starts the card thread, opens tag 11.
FEN_FUNC(CardStateInit) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[13] -= 8;
    r[4] = fen::Ld32(r, kStateInit);
    r[5] = fen::Ld32(r, kCommandBlockPool);
    fen::St32(r, r[4] + kCommandBlock, r[5]);
    fen::St32(r, r[4] + kOwner, kNoOwner);
    fen::St32(r, r[4] + kNesting, 0);
    fen::St32(r, r[4] + kTarget, 0);
    r[0] = 0, r[1] = r[5], r[2] = kCommandBlockSize;
    FEN_CALL(SysCpuFillFast32);
    FEN_CYCLES(4);
    r[0] = r[5], r[1] = kCommandBlockSize;
    FEN_CALL(SysDCacheFlushRange);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kICacheThreshold, 0xFFFFFFFF);
    fen::St32(r, r[4] + kDCacheThreshold, 0xFFFFFFFF);
    if (fen::Ld16(r, fen::Ld32(r, kBootTypePool)) != kAsBootedFromCard) {
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, kRelocationPool);
        r[0] = r[1], r[1] = r[1] - kRelocationDistance, r[2] = kRelocatedBytes;
        FEN_CALL(SysByteCopy);
    }
    FEN_CYCLES(16);
    fen::St32(r, r[4] + kPriority, kInitialPriority);
    fen::St32(r, r[4] + kOwnerQueue + 4, 0);
    fen::St32(r, r[4] + kOwnerQueue, 0);
    fen::St32(r, r[4] + kRequestQueue + 4, 0);
    fen::St32(r, r[4] + kRequestQueue, 0);
    fen::OutArg(r, 0, kThreadStackSize);
    fen::OutArg(r, 1, fen::Ld32(r, r[4] + kPriority));
    r[0] = r[4] + kThread;
    r[1] = fen::Ld32(r, kThreadEntryPool);
    r[2] = 0;
    r[3] = fen::Ld32(r, kThreadStackPool);
    FEN_CALL(SysThreadCreate);
    FEN_CYCLES(3);
    r[0] = r[4] + kThread;
    FEN_CALL(SysThreadWakeupDirect);
    FEN_CYCLES(3);
    r[0] = kTag;
    r[1] = fen::Ld32(r, kFifoCallbackPool);
    FEN_CALL(SysFifoSetCallback);
    FEN_CYCLES(4);
    if (fen::Ld16(r, fen::Ld32(r, kBootTypePool)) != kAsBootedFromCard) {
        r[0] = 1;
        FEN_CALL(CardAccessEnable);
    }
    FEN_CYCLES(2);
    r[13] += 8;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Whether the game card may be used.
FEN_FUNC(CardAccessIsEnabled) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kAccessWordIsEnabled));
    FEN_RETURN_LR();
}

// Stops the console when card access was never enabled.
FEN_FUNC(CardAccessCheck) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | 1u << 14);
    FEN_CALL(CardAccessIsEnabled);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL(SysHaltForever);
    FEN_POP_RETURN(1u << 3);
}

// Allows or forbids game-card access.
FEN_FUNC(CardAccessEnable) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kAccessWordEnable), r[0]);
    FEN_RETURN_LR();
}

// Sleeps until no request runs; 1 when the last one succeeded.
FEN_FUNC(CardRequestWait) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = fen::Ld32(r, kStateWait);
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    for (;;) {
        FEN_CYCLES(4);
        if ((fen::Ld32(r, r[4] + kFlags) & kFlagRunning) == 0) break;
        r[0] = r[4] + kRequestQueue;
        FEN_CALL(SysThreadSleepOn);
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kCommandBlock)) == 0 ? 1 : 0;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// 1 when no request runs.
FEN_FUNC(CardRequestIsIdle) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kStateIdle);
    r[0] = (fen::Ld32(r, r[0] + kFlags) & kFlagRunning) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Changes the card thread's priority; returns the previous one.
FEN_FUNC(CardThreadPrioritySet) {
    FEN_CYCLES(5);
    fen::Push(r, 0xF0u | 1u << 14);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kStatePriority);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[7] = r[0];
    r[6] = fen::Ld32(r, r[4] + kPriority);
    fen::St32(r, r[4] + kPriority, r[5]);
    r[0] = r[4] + kThread;
    r[1] = r[5];
    FEN_CALL(SysThreadSetPriority);
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    r[0] = r[6];
    FEN_POP_RETURN(0xF0u);
}

// Ownership for ROM access, then the hardware card-bus lock.
FEN_FUNC(CardBusLock) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    r[1] = kTargetRom;
    FEN_CALL(CardOwnerLock);
    r[0] = r[4];
    FEN_CALL(SysCardLockRaw);
    FEN_POP_RETURN(1u << 4);
}

// Hardware card-bus unlock, then the ownership release.
FEN_FUNC(CardBusUnlock) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysCardUnlockRaw);
    r[0] = r[4];
    r[1] = kTargetRom;
    FEN_CALL(CardOwnerUnlock);
    FEN_POP_RETURN(1u << 4);
}

// Ownership for backup access: continues at the ownership routine with target 2.
FEN_FUNC(CardBackupLock) {
    FEN_CYCLES(3);
    r[1] = kTargetBackup;
    FEN_JUMP(fen::Ld32(r, kBackupLockPool));
}

// Waits for a running backup request, then gives the ownership back.
FEN_FUNC(CardBackupUnlock) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    FEN_CALL(CardBackupIdleJump);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL(CardBackupWaitJump);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kTargetBackup;
    FEN_CALL(CardOwnerUnlock);
    FEN_POP_RETURN(1u << 4);
}

// Veneer to the module's request wait.
FEN_FUNC(CardBackupWaitJump) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kBackupWaitPool));
}

// Veneer to the module's idle test.
FEN_FUNC(CardBackupIdleJump) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kBackupIdlePool));
}

// One-time set-up of the card client.
FEN_FUNC(CardInit) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kStateCardInit);
    if (fen::Ld32(r, r[4] + kFlags) != 0) FEN_POP_RETURN(1u << 4);
    FEN_CYCLES(14);
    fen::St32(r, r[4] + kFlags, kFlagInitialised);
    fen::St32(r, r[4] + kRemaining, 0);
    fen::St32(r, r[4] + kDestination, 0);
    fen::St32(r, r[4] + kSource, 0);
    fen::St32(r, r[4] + kDmaChannel, 0xFFFFFFFF);
    fen::St32(r, r[4] + kCallback, 0);
    fen::St32(r, r[4] + kCallbackArg, 0);
    fen::St32(r, fen::Ld32(r, kRomBasePool), 0);
    FEN_CALL(CardStateInit);
    FEN_CALL(CardRomPageReaderGet);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kRomBasePool) + kPageReader, r[0]);
    FEN_CALL(CardPullOutSetup);
    FEN_POP_RETURN(1u << 4);
}

// Body of the card thread: runs each task handed to it.
FEN_FUNC(CardThreadMain) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = fen::Ld32(r, kStateThread);
    for (;;) {
        FEN_CYCLES(3);
        FEN_CALL(SysIrqDisable);
        r[5] = r[0];
        for (;;) {
            FEN_CYCLES(4);
            if (fen::Ld32(r, r[4] + kFlags) & kFlagTask) break;
            r[0] = 0;
            FEN_CALL(SysThreadSleepOn);
        }
        r[0] = r[5];
        FEN_CALL(SysIrqRestore);
        FEN_CYCLES(4);
        r[0] = r[4];
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kTask));
    }
}
