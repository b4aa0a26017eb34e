// The ARM9 end of the ARM7 wireless driver: start-up and tear-down of the
// interface, the state checks every command wrapper opens with, and the ring
// of ten request blocks that commands travel in. A block is fetched from the
// front of the ring's message queue and, once sent, goes to its back: blocks
// are reused in submission order, and a block the ARM7 has not answered yet
// keeps every later fetch waiting behind it.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

using namespace ov00;

namespace {
constexpr u32 kQueueBlocking = 1;

// Steps of the start-up past the argument checks; leaves 0 or 4 in r0.
fen::Flow StartupRun(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    FEN_CALL(SysFifoInitForward);
    FEN_CYCLES(3);
    r[0] = kDrvFifoTag;
    r[1] = 1; // the ARM7
    FEN_CALL(SysFifoIsRemoteTagReady);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        r[0] = 4;
        return fen::Flow::Next;
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(SysDCacheInvalidateRange);
    FEN_CYCLES(5);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = 0;
    r[3] = r[6];
    FEN_CALL(SysDmaFill32);
    FEN_CYCLES(12);
    fen::St32(r, r[8] + kDiStaging, r[4]);
    fen::St32(r, r[4] + kDsRegionA, r[4] + kDrvStagingHeaderBytes);
    fen::St32(r, r[4] + kDsStatus, fen::Ld32(r, r[4] + kDsRegionA) + kDrvRegionABytes);
    fen::St32(r, r[4] + kDsRegionC, fen::Ld32(r, r[4] + kDsStatus) + kDrvStatusBytes);
    fen::St32(r, r[4] + kDsIndicationBuf, fen::Ld32(r, r[4] + kDsRegionC) + kDrvRegionCBytes);
    FEN_CALL(DrvClearReplyFlag);
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kDsDmaChannel, r[5]);
    fen::St32(r, r[4] + kDsPeerMask, 0);
    fen::St16(r, r[4] + kDsLinkWord, 0);
    for (r[0] = 0; r[0] < kDrvPortCount; r[0]++) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kDsPortCallbacks + 4 * r[0], 0);
        fen::St32(r, r[4] + kDsPortArgs + 4 * r[0], 0);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kDrvStartupQueuePool);
    r[1] = fen::Ld32(r, kDrvStartupQueueBufferPool);
    r[2] = kDrvRequestCount;
    FEN_CALL(SysMessageQueueInit);
    r[6] = fen::Ld32(r, kDrvStartupRequestsPool);
    for (r[5] = 0; r[5] < kDrvRequestCount; r[5]++) {
        FEN_CYCLES(8);
        fen::St16(r, r[6], kDrvRequestFree);
        r[0] = r[6];
        r[1] = 2;
        FEN_CALL(SysDCacheCleanRange);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kDrvStartupQueuePool);
        r[1] = r[6];
        r[2] = kQueueBlocking;
        FEN_CALL(SysMessageSend);
        r[6] += kDrvRequestBytes;
    }
    FEN_CYCLES(4);
    r[0] = kDrvFifoTag;
    r[1] = fen::Ld32(r, kDrvStartupHandlerPool);
    FEN_CALL(SysFifoSetCallback);
    FEN_CYCLES(3);
    fen::St16(r, r[8] + kDiStarted, 1);
    r[0] = 0;
    return fen::Flow::Next;
}

// The submit functions' tail: sends the block in r6 and appends it to the
// ring whatever the send gave; leaves 2 or 8 in r0.
fen::Flow SendAndRequeue(fen::Frame& f, u32* r, u32 queuePool) {
    FEN_CYCLES(4);
    r[0] = kDrvFifoTag;
    r[1] = r[6];
    r[2] = 0;
    FEN_CALL(SysFifoSend);
    FEN_CYCLES(5);
    r[7] = r[0];
    r[0] = fen::Ld32(r, queuePool);
    r[1] = r[6];
    r[2] = kQueueBlocking;
    FEN_CALL(SysMessageSend);
    FEN_CYCLES(3);
    r[0] = static_cast<s32>(r[7]) < 0 ? 8 : 2;
    return fen::Flow::Next;
}
} // namespace

// Starts the interface on the caller's staging block with its fixed size.
FEN_FUNC(DrvInit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[2] = kDrvStagingBytes;
    FEN_CALL(DrvStartup);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[4] == 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kDrvInitInterfacePool);
        r[0] = fen::Ld32(r, r[0] + kDiStaging);
        fen::St16(r, r[0] + kDsStatusRefresh, 0);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Lays out the staging block, fills the request ring and claims FIFO tag 10,
// all with interrupts off so that the reply handler never sees half of it.
FEN_FUNC(DrvStartup) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[7] = r[0];
    r[8] = fen::Ld32(r, kDrvStartupInterfacePool);
    if (fen::Ld16(r, r[8] + kDiStarted) != 0) {
        r[0] = 3;
    } else if (r[4] == 0 || r[5] > 3 || (r[4] & 0x1F) != 0) {
        FEN_CYCLES(3);
        r[0] = 6;
    } else {
        FEN_DO(StartupRun(f, r));
    }
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Tears the interface down; only a driver in state 0 lets it go.
FEN_FUNC(DrvFinish) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[4] = 3;
    } else {
        FEN_CYCLES(3);
        r[0] = 1;
        r[1] = 0;
        FEN_CALL(DrvCmdBegin);
        r[4] = r[0];
        if (r[4] == 0) {
            FEN_CYCLES(3);
            FEN_CALL(DrvClearReplyFlag);
            r[0] = kDrvFifoTag;
            r[1] = 0;
            FEN_CALL(SysFifoSetCallback);
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, kDrvFinishInterfacePool);
            fen::St32(r, r[0] + kDiStaging, 0);
            fen::St16(r, r[0] + kDiStarted, 0);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// Registers the completion callback of a command number; no bound, no guard.
FEN_FUNC(DrvCmdSetCallback) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kDrvSetCallbackInterfacePool);
    r[2] = fen::Ld32(r, r[2] + kDiStaging);
    fen::St32(r, r[2] + kDsCallbacks + fen::Lsl(r[0], 2), r[1]);
    FEN_RETURN_LR();
}

// Takes the block at the front of the ring if the reply handler has freed it;
// a busy block goes back in front and the fetch fails.
FEN_FUNC(DrvRequestFetch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = fen::Ld32(r, kDrvFetchQueuePool);
    r[1] = r[fen::SP];
    r[2] = 0;
    FEN_CALL(SysMessageReceive);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP]);
    r[1] = 2;
    FEN_CALL(SysDCacheInvalidateRange);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, r[fen::SP]);
    if (fen::Ld16(r, r[4] + kDrCommand) & kDrvRequestFree) {
        r[0] = r[4];
    } else {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kDrvFetchQueuePool);
        r[1] = r[4];
        r[2] = kQueueBlocking;
        FEN_CALL(SysMessageJam);
        r[0] = 0;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Writes a command and its parameter words into a free block and sends it.
// The words past r2 and r3 are the caller's stack words, which lie right
// above the spilled pair.
FEN_FUNC(DrvCmdSubmit) {
    FEN_CYCLES(7);
    fen::Push(r, kR2 | kR3);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(DrvRequestFetch);
    FEN_CYCLES(2);
    r[6] = r[0];
    if (r[6] == 0) {
        r[0] = 8;
    } else {
        FEN_CYCLES(5);
        fen::St16(r, r[6] + kDrCommand, r[4]);
        r[5] &= 0xFFFF;
        r[1] = r[fen::SP] + 20;
        for (r[0] = 0; r[0] < r[5]; r[0]++) {
            FEN_CYCLES(5);
            fen::St32(r, r[6] + kDrParams + 4 * r[0], fen::Ld32(r, r[1] + 4 * r[0]));
        }
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = kDrvRequestBytes;
        FEN_CALL(SysDCacheCleanRange);
        FEN_DO(SendAndRequeue(f, r, kDrvSubmitQueuePool));
    }
    fen::Pop(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] += 8;
    FEN_RETURN_LR();
}

// Sends a request the caller built, command word first.
FEN_FUNC(DrvCmdSubmitCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(DrvRequestFetch);
    FEN_CYCLES(2);
    r[6] = r[0];
    if (r[6] == 0) {
        r[0] = 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[5];
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = r[5];
    FEN_CALL(SysDCacheCleanRange);
    FEN_DO(SendAndRequeue(f, r, kDrvSubmitCopyQueuePool));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The staging block, 0 while the interface is down.
FEN_FUNC(DrvStagingBlock) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kDrvStagingInterfacePool);
    r[0] = fen::Ld32(r, r[0] + kDiStaging);
    FEN_RETURN_LR();
}

// 0 while started, 3 otherwise.
FEN_FUNC(DrvCmdQueryState) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kDrvQueryInterfacePool);
    r[0] = fen::Ld16(r, r[0] + kDiStarted) != 0 ? 0 : 3;
    FEN_RETURN_LR();
}

// 0 when the driver's state is one of the n values after the count (r1 to r3,
// then the caller's stack words, which the spill of r0-r3 runs into).
FEN_FUNC(DrvCmdBegin) {
    FEN_CYCLES(6);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 3;
    } else {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, kDrvBeginInterfacePool);
        r[0] = fen::Ld32(r, r[0] + kDiStaging);
        r[4] = fen::Ld32(r, r[0] + kDsStatus);
        r[0] = r[4];
        r[1] = 2;
        FEN_CALL(SysDCacheInvalidateRange);
        FEN_CYCLES(4);
        r[5] = fen::Ld16(r, r[4] + kDstState);
        r[6] = fen::Ld32(r, r[fen::SP] + 16);
        r[0] = 3;
        if (r[6] != 0) {
            r[1] = r[fen::SP] + 20;
            for (r[2] = 0; r[2] < r[6]; r[2]++) {
                FEN_CYCLES(5);
                if (fen::Ld32(r, r[1] + 4 * r[2]) == r[5]) r[0] = 0;
            }
        }
    }
    FEN_CYCLES(3);
    fen::Pop(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// Clears bit 0 of the reply flag when it is set.
FEN_FUNC(DrvClearReplyFlag) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kDrvReplyFlagPool);
    r[0] = fen::Ld16(r, r[1]);
    if (r[0] & 1) fen::St16(r, r[1], r[0] & ~1u);
    FEN_RETURN_LR();
}
