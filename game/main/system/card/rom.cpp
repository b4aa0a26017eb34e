// Game-card ROM reads: 512-byte pages by command 0xB7, moved by DMA one page
// per card-transfer interrupt, or polled by the CPU with a one-page buffer for
// unaligned parts. Every finished read checks the chip id for a swapped card.
#include "game/declarations/routines.h"
#include "game/main/system/card/card_request.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
using namespace card;

// CardState
// CardRomPageState
constexpr u32 kPageReader = 0, kPageControl = 4, kBufferedPage = 8, kPageBuffer = 32;
constexpr u32 kPageSize = 512, kPageMask = 0x1FF;
// Card header copy: control setting for normal commands.
constexpr u32 kHeaderRomControl = 0x60;
constexpr u32 kBusy = 1u << 31, kWordReady = 1u << 23;
constexpr u32 kCardIrq = 0x80000, kMainRamStart = 0x02000000, kDtcmSize = 0x4000;
constexpr u32 kCommandReadPage = 0xB7000000, kCommandChipId = 0xB8000000;

constexpr u32 kStateCopy = 0x02083D14, kCmdTransferPool = 0x02083D70, kCmdControlBytePool = 0x02083D74,
              kStateDmaStart = 0x02083DBC, kDmaDataPool = 0x02083DC0, kPageDmaStart = 0x02083DC4,
              kDmaTransferPool = 0x02083DC8, kStateIrq = 0x02083E98, kStatePrepare = 0x02084014,
              kExcludedLowPool = 0x02084018, kAlignMaskPool = 0x0208401C, kHeaderPrepare = 0x02084020,
              kIrqHandlerPool = 0x02084024, kStatePages = 0x0208410C, kPagesTransferPool = 0x02084110,
              kPagesDataPool = 0x02084114, kHeaderChipId = 0x02084168, kChipTransferPool = 0x0208416C,
              kChipDataPool = 0x02084170, kPageCpu = 0x02084204, kStateCpu = 0x02084208, kPageRead = 0x020842F0,
              kStateRead = 0x020842F4, kRomBaseRead = 0x020842F8, kCpuTaskPool = 0x020842FC,
              kThreadInfoRead = 0x02084300, kRomWaitPool = 0x02084370, kPageReaderPool = 0x0208437C,
              kRecordedIdPool = 0x020846E0;
} // namespace

// Copies the part of the request that lies in the buffered page; 1 while bytes remain.
FEN_FUNC(CardRomCopyFromPage) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[5] = r[0];
    r[4] = fen::Ld32(r, kStateCopy);
    r[1] = fen::Ld32(r, r[4] + kSource);
    if ((r[1] & ~kPageMask) == fen::Ld32(r, r[5] + kBufferedPage)) {
        FEN_CYCLES(12);
        r[2] = r[1] - fen::Ld32(r, r[5] + kBufferedPage);
        r[6] = kPageSize - r[2];
        if (fen::Ld32(r, r[4] + kRemaining) < r[6]) r[6] = fen::Ld32(r, r[4] + kRemaining);
        r[0] = r[5] + kPageBuffer + r[2];
        r[1] = fen::Ld32(r, r[4] + kDestination);
        r[2] = r[6];
        FEN_CALL(SysByteCopy);
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kSource, fen::Ld32(r, r[4] + kSource) + r[6]);
        fen::St32(r, r[4] + kDestination, fen::Ld32(r, r[4] + kDestination) + r[6]);
        fen::St32(r, r[4] + kRemaining, fen::Ld32(r, r[4] + kRemaining) - r[6]);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kRemaining) != 0 ? 1 : 0;
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Waits for the card to be free, then writes the control byte and the 8 command bytes.
FEN_FUNC(SysCardSendCommand) {
    for (;;) {
        FEN_CYCLES(4);
        if ((fen::Ld32(r, fen::Ld32(r, kCmdTransferPool)) & kBusy) == 0) break;
    }
    FEN_CYCLES(24);
    r[3] = fen::Ld32(r, kCmdControlBytePool);
    fen::St8(r, r[3], 0xC0);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[3] + 7 + i, r[0] >> (24 - 8 * i));
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[3] + 11 + i, r[1] >> (24 - 8 * i));
    FEN_RETURN_LR();
}

// Starts one page by DMA straight into the destination.
FEN_FUNC(CardRomDmaPageStart) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kStateDmaStart);
    r[0] = fen::Ld32(r, r[4] + kDmaChannel);
    r[1] = fen::Ld32(r, kDmaDataPool);
    r[2] = fen::Ld32(r, r[4] + kDestination);
    r[3] = kPageSize;
    FEN_CALL(SysDmaCardSetup);
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, r[4] + kSource);
    r[0] = kCommandReadPage | (r[2] >> 8);
    r[1] = r[2] << 24;
    FEN_CALL(SysCardSendCommand);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kDmaTransferPool), fen::Ld32(r, fen::Ld32(r, kPageDmaStart) + kPageControl));
    FEN_POP_RETURN(1u << 4);
}


// Card-transfer interrupt: the next page, or the end of the read.
FEN_FUNC(CardRomDmaIrq) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = fen::Ld32(r, kStateIrq);
    r[0] = fen::Ld32(r, r[4] + kDmaChannel);
    FEN_CALL(SysDmaStopChannel);
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kRemaining, fen::Ld32(r, r[4] + kRemaining) - kPageSize);
    fen::St32(r, r[4] + kSource, fen::Ld32(r, r[4] + kSource) + kPageSize);
    fen::St32(r, r[4] + kDestination, fen::Ld32(r, r[4] + kDestination) + kPageSize);
    if (fen::Ld32(r, r[4] + kRemaining) != 0) {
        FEN_CALL(CardRomDmaPageStart);
        FEN_POP_RETURN(0xF0u);
    }
    FEN_CYCLES(4);
    r[0] = kCardIrq;
    FEN_CALL(SysIrqDisableMask);
    r[0] = kCardIrq;
    FEN_CALL(SysIrqAcknowledge);
    FEN_CALL(SysCardReadChipId);
    FEN_CALL(CardChipIdCheck);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[4] + kCommandBlock), 0);
    CARD_REQUEST_COMPLETE(r[4]);
    FEN_POP_RETURN(0xF0u);
}

// Chooses DMA or the CPU for a read, builds the page control word and starts DMA; 1 when DMA runs.
FEN_FUNC(CardRomReadPrepare) {
    FEN_CYCLES(12);
    fen::Push(r, 0xF0u | 1u << 14);
    r[7] = r[0];
    r[4] = fen::Ld32(r, kStatePrepare);
    r[5] = fen::Ld32(r, r[4] + kDestination);
    r[6] = fen::Ld32(r, r[4] + kRemaining);
    bool dma = (r[5] & 31) == 0 && fen::Ld32(r, r[4] + kDmaChannel) <= 3;
    if (dma) {
        const u32 low = fen::Ld32(r, kExcludedLowPool);
        dma = !(r[5] + r[6] > low && r[5] <= kMainRamStart - 1);
    }
    if (dma) {
        FEN_CALL(SysDtcmBaseGet);
        FEN_CYCLES(6);
        dma = !(r[5] + r[6] > r[0] && r[5] < r[0] + kDtcmSize);
    }
    if (dma) {
        dma = ((fen::Ld32(r, r[4] + kSource) | r[6]) & fen::Ld32(r, kAlignMaskPool)) == 0 && r[6] != 0;
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, fen::Ld32(r, kHeaderPrepare)) + kHeaderRomControl;
    fen::St32(r, r[7] + kPageControl, (fen::Ld32(r, r[1]) & 0x58FFFFFF) | 0xA1000000);
    if (!dma) {
        r[0] = 0;
        FEN_POP_RETURN(0xF0u);
    }
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[7] = r[0];
    if (r[6] < fen::Ld32(r, r[4] + kICacheThreshold)) {
        r[0] = r[5], r[1] = r[6];
        FEN_CALL(SysICacheInvalidateRange);
    } else {
        FEN_CALL(SysICacheInvalidateAll);
    }
    FEN_CYCLES(4);
    if (r[6] < fen::Ld32(r, r[4] + kDCacheThreshold)) {
        r[0] = r[5], r[1] = r[6];
        FEN_CALL(SysDCacheInvalidateRange);
        FEN_CALL(SysWriteBufferDrain);
    } else {
        FEN_CALL(SysDCacheFlushAll);
    }
    FEN_CYCLES(4);
    r[0] = kCardIrq;
    r[1] = fen::Ld32(r, kIrqHandlerPool);
    FEN_CALL(SysIrqHandlerSet);
    r[0] = kCardIrq;
    FEN_CALL(SysIrqAcknowledge);
    r[0] = kCardIrq;
    FEN_CALL(SysIrqEnableMask);
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    FEN_CALL(CardRomDmaPageStart);
    r[0] = 1;
    FEN_POP_RETURN(0xF0u);
}

// CPU page loop: whole aligned pages straight to the destination, others through the buffer.
FEN_FUNC(CardRomReadPages) {
    FEN_CYCLES(6);
    fen::Push(r, 0x3F0u | 1u << 14); // r4-r9
    r[5] = r[0];
    r[4] = fen::Ld32(r, kStatePages);
    for (;;) {
        FEN_CYCLES(12);
        r[6] = fen::Ld32(r, r[4] + kSource) & ~kPageMask;
        r[8] = fen::Ld32(r, r[4] + kSource) == r[6] && (fen::Ld32(r, r[4] + kDestination) & 3) == 0 &&
               fen::Ld32(r, r[4] + kRemaining) >= kPageSize; // direct mode
        if (r[8]) {
            r[7] = fen::Ld32(r, r[4] + kDestination);
        } else {
            fen::St32(r, r[5] + kBufferedPage, r[6]);
            r[7] = r[5] + kPageBuffer;
        }
        r[0] = kCommandReadPage | (r[6] >> 8);
        r[1] = r[6] << 24;
        FEN_CALL(SysCardSendCommand);
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, kPagesTransferPool), fen::Ld32(r, r[5] + kPageControl));
        r[9] = 0; // bytes stored
        for (;;) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, fen::Ld32(r, kPagesTransferPool));
            if (r[0] & kWordReady) {
                r[1] = fen::Ld32(r, fen::Ld32(r, kPagesDataPool));
                if (r[9] < kPageSize) {
                    fen::St32(r, r[7] + r[9], r[1]);
                    r[9] += 4;
                }
            }
            if ((r[0] & kBusy) == 0) break;
        }
        FEN_CYCLES(6);
        if (r[8]) {
            fen::St32(r, r[4] + kSource, fen::Ld32(r, r[4] + kSource) + kPageSize);
            fen::St32(r, r[4] + kDestination, fen::Ld32(r, r[4] + kDestination) + kPageSize);
            fen::St32(r, r[4] + kRemaining, fen::Ld32(r, r[4] + kRemaining) - kPageSize);
            if (fen::Ld32(r, r[4] + kRemaining) == 0) break;
        } else {
            r[0] = r[5];
            FEN_CALL(CardRomCopyFromPage);
            if (r[0] == 0) break;
        }
    }
    FEN_POP_RETURN(0x3F0u);
}

// Reads the card's chip id (command 0xB8, one 4-byte transfer).
FEN_FUNC(SysCardReadChipId) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[0] = kCommandChipId;
    r[1] = 0;
    FEN_CALL(SysCardSendCommand);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, fen::Ld32(r, kHeaderChipId)) + kHeaderRomControl;
    fen::St32(r, fen::Ld32(r, kChipTransferPool), (fen::Ld32(r, r[0]) | 0xA7000000) & 0xFFFFE000);
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, fen::Ld32(r, kChipTransferPool)) & kWordReady) break;
    }
    r[0] = fen::Ld32(r, fen::Ld32(r, kChipDataPool));
    FEN_POP_RETURN(1u << 3);
}

// CPU read task: the buffered head, the page loop, the chip-id check and the completion.
FEN_FUNC(CardRomReadCpu) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = fen::Ld32(r, kStateCpu);
    r[0] = fen::Ld32(r, kPageCpu);
    FEN_CALL(CardRomCopyFromPage);
    FEN_CYCLES(3);
    if (r[0] == 1) {
        r[0] = fen::Ld32(r, kPageCpu);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[0] + kPageReader));
    }
    FEN_CALL(SysCardReadChipId);
    FEN_CALL(CardChipIdCheck);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[4] + kCommandBlock), 0);
    CARD_REQUEST_COMPLETE(r[4]);
    FEN_POP_RETURN(0xF0u);
}

// Reads game-card ROM bytes as a card request, by DMA or the CPU, now or in the background.
FEN_FUNC(CardRomRead) {
    FEN_CYCLES(10);
    fen::Push(r, 0x3F0u | 1u << 14); // r4-r9
    r[6] = r[0];
    r[7] = r[1];
    r[8] = r[2];
    r[9] = r[3];
    FEN_CALL(CardAccessCheck);
    r[4] = fen::Ld32(r, kStateRead);
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    for (;;) {
        FEN_CYCLES(4);
        if ((fen::Ld32(r, r[4] + kFlags) & kFlagRunning) == 0) break;
        r[0] = r[4] + kRequestQueue;
        FEN_CALL(SysThreadSleepOn);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kFlags, fen::Ld32(r, r[4] + kFlags) | kFlagRunning);
    fen::St32(r, r[4] + kCallback, fen::InArg(r, f, 0));
    fen::St32(r, r[4] + kCallbackArg, fen::InArg(r, f, 1));
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kDmaChannel, r[6]);
    fen::St32(r, r[4] + kDestination, r[8]);
    fen::St32(r, r[4] + kSource, r[7] + fen::Ld32(r, fen::Ld32(r, kRomBaseRead)));
    fen::St32(r, r[4] + kRemaining, r[9]);
    if (r[6] <= 3) {
        r[0] = r[6];
        FEN_CALL(SysDmaStopChannel);
    }
    r[0] = fen::Ld32(r, kPageRead);
    FEN_CALL(CardRomReadPrepare);
    FEN_CYCLES(4);
    r[5] = fen::InArg(r, f, 2); // asynchronous
    if (r[0] == 1) {
        if (r[5] == 0) FEN_CALL(CardRomWaitJump);
    } else if (r[5] == 0) {
        fen::St32(r, r[4] + kRequestThread, fen::Ld32(r, fen::Ld32(r, kThreadInfoRead) + 4));
        FEN_CALL(CardRomReadCpu);
    } else {
        r[0] = fen::Ld32(r, kCpuTaskPool);
        FEN_CALL(CardRequestSubmit);
    }
    FEN_POP_RETURN(0x3F0u);
}

// Veneer to the synchronous DMA read's wait.
FEN_FUNC(CardRomWaitJump) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kRomWaitPool));
}

// The page-read routine for CardRomPageState.
FEN_FUNC(CardRomPageReaderGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kPageReaderPool);
    FEN_RETURN_LR();
}

// Reports a chip id that differs from the one recorded at start-up as a pulled-out card.
FEN_FUNC(CardChipIdCheck) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[1] = fen::Ld32(r, kRecordedIdPool);
    r[1] = fen::Ld32(r, fen::Ld16(r, r[1]) != 0 ? r[1] - 16 : r[1] - 1040);
    if (r[0] != r[1]) {
        FEN_CALL(SysIrqDisable);
        r[4] = r[0];
        r[0] = 14, r[1] = 17, r[2] = 0;
        FEN_CALL(CardPullOutFifoCallback);
        r[0] = r[4];
        FEN_CALL(SysIrqRestore);
    }
    FEN_POP_RETURN(1u << 4);
}
