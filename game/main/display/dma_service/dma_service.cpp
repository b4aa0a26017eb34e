// The DMA channel service: one record per channel with a completion semaphore,
// the serial number of its last request and a handler record that is told when
// a transfer ends and knows how to wait for one.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
// DmaChannelRec
constexpr u32 kRecSize = 188, kRecChannel = 0, kRecSemaphore = 4, kRecFlags = 176, kRecSerial = 180,
              kRecHandler = 184;
constexpr u32 kTemplateSize = 172;
// DmaChannelDesc
constexpr u32 kDescSize = 20, kDescResources = 4, kDescHasSemaphore = 8, kDescDefaultFlags = 12, kDescHandler = 16;
// Handler record
constexpr u32 kHandlerDone = 0, kHandlerWait = 8;
// DmaRequestRec
constexpr u32 kReqChannel = 0, kReqFlags = 2, kReqSize = 4, kReqSource = 8, kReqDestination = 12;
// Request flags
constexpr u32 kWaitForEnd = 0x100, kSignalled = 0x200, kAskSignal = 0x400, kNoDefaults = 0x800, kKindMask = 0xFF;
constexpr u32 kCeiling = 7;

constexpr u32 kInitMutexPool = 0x02005A8C, kInitRecordsPool = 0x02005A90, kInitDescPool = 0x02005A94,
              kTemplatePool = 0x02005A98;
constexpr u32 kSetDescPool = 0x02005B0C, kSetRecordsPool = 0x02005B10, kSetMutexPool = 0x02005B14;
constexpr u32 kRunRecordsPool = 0x02005D04, kRunDescPool = 0x02005D08, kRunMutexPool = 0x02005D0C,
              kCounterPool = 0x02005D10;
constexpr u32 kIdleRecordsPool = 0x02005D8C, kWaitRecordsPool = 0x02005DDC, kBusyRecordsPool = 0x02005E0C;
} // namespace

// Sets up the service's mutex and the four channel records from the descriptor table.
FEN_FUNC(DmaChannelsInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kTemplateSize;
    r[0] = fen::Ld32(r, kInitMutexPool);
    FEN_CALL(PrioMutexInit);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kInitMutexPool);
    r[1] = kCeiling;
    FEN_CALL(PrioMutexSetCeiling);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitMutexPool);
    FEN_CALL(PrioMutexUnlock);
    // The template for channels without a semaphore, copied once to the stack.
    r[0] = fen::Ld32(r, kTemplatePool);
    for (u32 i = 0; i < kTemplateSize; i += 4) {
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + i, fen::Ld32(r, r[0] + i));
    }
    r[4] = 0;
    r[5] = fen::Ld32(r, kInitRecordsPool);
    r[6] = fen::Ld32(r, kInitDescPool);
    while (r[4] < 4) {
        FEN_CYCLES(8);
        fen::St16(r, r[5] + kRecChannel, r[4]);
        if (fen::Ld8(r, r[6] + kDescHasSemaphore) != 0) {
            FEN_CYCLES(3);
            r[0] = r[5] + kRecSemaphore;
            r[1] = 1;
            r[2] = 0;
            FEN_CALL(SemaphoreInit);
        } else {
            for (u32 i = 0; i < kTemplateSize; i += 4) {
                FEN_CYCLES(4);
                fen::St32(r, r[5] + kRecSemaphore + i, fen::Ld32(r, r[fen::SP] + i));
            }
        }
        FEN_CYCLES(8);
        r[7] = 0;
        fen::St16(r, r[5] + kRecFlags, r[7]);
        fen::St32(r, r[5] + kRecHandler, r[7]);
        fen::St32(r, r[5] + kRecSerial, r[7]);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[6] + kDescHandler);
        FEN_CALL(DmaChannelSetHandler);
        r[4] += 1;
        r[5] += kRecSize;
        r[6] += kDescSize;
    }
    FEN_CYCLES(3);
    r[fen::SP] += kTemplateSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Puts a new handler record on a channel, holding the resources the descriptor names.
FEN_FUNC(DmaChannelSetHandler) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, kSetDescPool) + r[4] * kDescSize;
    r[0] = fen::Ld16(r, r[0] + kDescResources);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CALL(ResourceMaskNotHeld);
    FEN_CYCLES(2);
    r[6] = r[0] & 0xFFFF;
    r[0] = r[6];
    FEN_CALL(ResourceMaskAcquire);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(DmaChannelWaitIdle);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kSetMutexPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(8);
    r[7] = fen::Ld32(r, kSetRecordsPool) + r[4] * kRecSize;
    r[8] = fen::Ld32(r, r[7] + kRecHandler);
    fen::St32(r, r[7] + kRecHandler, r[5]);
    r[0] = fen::Ld32(r, kSetMutexPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(ResourceMaskRelease);
    FEN_CYCLES(3);
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Starts one request on its channel once the channel is free; waits for the end on request.
FEN_FUNC(DmaRequestRun) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::LdS16(r, r[4] + kReqChannel);
    r[6] = fen::Ld16(r, r[4] + kReqFlags);
    r[7] = fen::Ld32(r, kRunRecordsPool) + r[5] * kRecSize;
    r[8] = fen::Ld32(r, kRunDescPool) + r[5] * kDescSize;
    if (r[6] & kAskSignal) {
        r[6] = (r[6] | kSignalled) & 0xFFFF;
    } else if ((r[6] & kNoDefaults) == 0) {
        FEN_CYCLES(3);
        r[6] = (r[6] | fen::Ld32(r, r[8] + kDescDefaultFlags)) & 0xFFFF;
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_NTH(DmaChannelWaitIdle, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kRunMutexPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, kCounterPool);
    r[1] = fen::Ld32(r, r[0]) + 1;
    fen::St32(r, r[0], r[1]);
    fen::St32(r, r[7] + kRecSerial, r[1]);
    fen::St16(r, r[7] + kRecFlags, r[6]);
    r[9] = r[6] & kKindMask;
    // Every kind passes (channel, source, destination, size, completion routine, record).
    const auto args = [&] {
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kReqSource);
        r[2] = fen::Ld32(r, r[4] + kReqDestination);
        r[3] = fen::Ld32(r, r[4] + kReqSize);
        fen::OutArg(r, 0, fen::Ld32(r, fen::Ld32(r, r[7] + kRecHandler) + kHandlerDone));
        fen::OutArg(r, 1, r[7]);
    };
    switch (r[9]) {
    case 0:
        FEN_CYCLES(10);
        args();
        FEN_CALL(SysDmaCopy16Async);
        break;
    case 1:
        FEN_CYCLES(10);
        args();
        FEN_CALL_NTH(SysDmaCopy32Async, 1);
        break;
    case 2:
        FEN_CYCLES(10);
        args();
        FEN_CALL(SysDmaSend16Async);
        break;
    case 3:
        FEN_CYCLES(10);
        args();
        FEN_CALL(SysDmaSend32Async);
        break;
    case 4:
        FEN_CYCLES(2);
        FEN_CALL(SysBgExtPalBeginLoad);
        FEN_CYCLES(10);
        args();
        FEN_CALL_NTH(SysDmaCopy32Async, 2);
        FEN_CALL(SysBgExtPalEndLoad);
        break;
    case 5:
        FEN_CYCLES(2);
        FEN_CALL(SysObjExtPalBeginLoad);
        FEN_CYCLES(10);
        args();
        FEN_CALL_NTH(SysDmaCopy32Async, 3);
        FEN_CALL(SysObjExtPalEndLoad);
        break;
    case 6:
        FEN_CYCLES(2);
        FEN_CALL(SysSubBgExtPalBeginLoad);
        FEN_CYCLES(10);
        args();
        FEN_CALL_NTH(SysDmaCopy32Async, 4);
        FEN_CALL(SysSubBgExtPalEndLoad);
        break;
    default: break; // kinds 7 and above move nothing
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kRunMutexPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(3);
    if (r[6] & kWaitForEnd) {
        r[0] = r[5];
        FEN_CALL_NTH(DmaChannelWaitIdle, 2);
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Completion at interrupt time: a semaphore-signalled request gets its token.
FEN_FUNC(DmaDoneCallback) {
    FEN_CYCLES(6);
    r[1] = fen::Ld16(r, r[0] + kRecFlags);
    if ((r[1] & kSignalled) == 0) FEN_RETURN_LR();
    FEN_CYCLES(2);
    r[0] += kRecSemaphore;
    FEN_TAIL(SemaphorePostB);
}

// Returns when the channel's last transfer has ended, through its handler when it has one.
FEN_FUNC(DmaChannelWaitIdle) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, fen::Ld32(r, kIdleRecordsPool) + r[4] * kRecSize + kRecHandler);
    if (r[1] != 0) {
        FEN_CYCLES(3);
        r[1] = fen::Ld32(r, r[1] + kHandlerWait);
        FEN_CALL_ADDRESS(r[1]);
        FEN_CYCLES(1);
        FEN_POP_RETURN(kR4);
    }
    for (;;) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(SysDmaIsBusy);
        if (r[0] == 0) break;
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// The handler's wait: takes the completion token of a signalled request, else polls the channel.
FEN_FUNC(DmaChannelWait) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = static_cast<u32>(static_cast<Tessarin::s32>(static_cast<Tessarin::s16>(r[0] & 0xFFFF)));
    r[5] = fen::Ld32(r, kWaitRecordsPool) + r[4] * kRecSize;
    if (fen::Ld16(r, r[5] + kRecFlags) & kSignalled) {
        FEN_CYCLES(2);
        r[0] = r[5] + kRecSemaphore;
        FEN_CALL(SemaphoreWait);
        FEN_CYCLES(5);
        fen::St16(r, r[5] + kRecFlags, fen::Ld16(r, r[5] + kRecFlags) & ~kSignalled);
        FEN_POP_RETURN(kR4 | kR5);
    }
    for (;;) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(SysDmaIsBusy);
        if (r[0] == 0) break;
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 while a signalled request's token is still to be taken, else the channel's busy bit.
FEN_FUNC(DmaChannelBusy) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[1] = fen::Ld32(r, kBusyRecordsPool) + r[0] * kRecSize;
    if (fen::Ld16(r, r[1] + kRecFlags) & kSignalled) {
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    FEN_CALL(SysDmaIsBusy);
    FEN_CYCLES(3);
    r[0] &= 0xFF;
    FEN_POP_RETURN(0);
}

// Builds a request on the stack from its arguments and runs it.
FEN_FUNC(DmaRequest) {
    FEN_CYCLES(12);
    fen::Push(r, kLr);
    r[fen::SP] -= 20;
    r[12] = fen::InArg(r, f, 0);
    fen::St16(r, r[fen::SP] + kReqChannel, r[0]);
    fen::St16(r, r[fen::SP] + kReqFlags, r[1]);
    fen::St32(r, r[fen::SP] + kReqSize, r[12]);
    fen::St32(r, r[fen::SP] + kReqSource, r[3]);
    fen::St32(r, r[fen::SP] + kReqDestination, r[2]);
    r[0] = r[fen::SP];
    FEN_CALL(DmaRequestRun);
    FEN_CYCLES(3);
    r[fen::SP] += 20;
    FEN_POP_RETURN(0);
}
