// The firmware flash through the ARM7: request words on FIFO tag 4, one reply
// word per batch; reads, writes (enable, program, poll until not busy, with a
// time-out), the read-back verify, the closing request, and the
// connection-settings area's location and reads. Nothing here gives up: a
// failed request is repeated after a busy wait.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"

using namespace ov00;

namespace {
constexpr u32 kRead = 1, kWriteEnable = 2, kProgram = 3, kEnableCheck = 4, kBusyPoll = 5, kRecovery = 6, kClose = 7;
constexpr u32 kTimeLimit = 4000, kPollWait = 0x4000, kRetryWait = 0x40000;
constexpr u32 kAreaPointer = 0x20, kAreaPointerBytes = 32, kConnEntriesBytes = 0x300, kAllEntriesBytes = 0x400;

// The batch of the request state r4 (address r5, count r6, buffer r7); `sent`
// is false when a send failed and the batch must start over.
fen::Flow SendBatch(fen::Frame& f, u32* r, bool& sent) {
    const u32 k = fen::Ld32(r, kFlashCommandPool), u = fen::Ld32(r, kFlashSingleWordPool);
    const u32 s = fen::Ld32(r, kFlashStatusBufferPool);
    u32 words[6];
    u32 n = 0;
    switch (r[4]) {
    case kRead:
        words[0] = (k + 0x100) | (fen::Lsr(r[5], 16) & 0xFF);
        words[1] = 0x10000 | (r[5] & 0xFFFF);
        words[2] = 0x20000 | fen::Lsr(r[6], 16);
        words[3] = 0x30000 | (r[6] & 0xFFFF);
        words[4] = 0x40000 | fen::Lsr(r[7], 16);
        words[5] = (fen::Ld32(r, kFlashReadTailPool) + 0x30000) | (r[7] & 0xFFFF);
        n = 6;
        break;
    case kWriteEnable: words[0] = u - 0x100, n = 1; break;
    case kProgram:
        words[0] = (k + 0x300) | (fen::Lsr(r[5], 16) & 0xFF);
        words[1] = 0x10000 | (r[5] & 0xFFFF);
        words[2] = 0x20000 | r[6];
        words[3] = 0x30000 | fen::Lsr(r[7], 16);
        words[4] = 0x1040000 | (r[7] & 0xFFFF);
        n = 5;
        break;
    case kEnableCheck:
    case kBusyPoll:
        words[0] = k | fen::Lsr(s, 24);
        words[1] = 0x10000 | (fen::Lsr(s, 8) & 0xFFFF);
        words[2] = 0x1020000 | fen::Lsl(s & 0xFF, 8);
        n = 3;
        break;
    case kRecovery: words[0] = u + 0xC00, n = 1; break;
    case kClose: words[0] = u, n = 1; break;
    default: break;
    }
    sent = n != 0;
    for (u32 i = 0; i < n; i++) {
        FEN_CYCLES(5);
        r[0] = kFlashFifoTag;
        r[1] = words[i];
        r[2] = 0;
        FEN_CALL(SysFifoSend);
        if (static_cast<fen::s32>(r[0]) < 0) {
            sent = false;
            break;
        }
    }
    if (r[4] == kProgram) {
        FEN_CALL(SysTickGet);
        r[10] = r[0];
        r[11] = r[1];
    }
    return fen::Flow::Next;
}

// The request routines register the reply callback (whose address `pool`
// holds) once the ARM7 has its tag-4 end up.
fen::Flow Register(fen::Frame& f, u32* r, u32 pool) {
    do {
        FEN_CYCLES(4);
        r[0] = kFlashFifoTag;
        r[1] = 1;
        FEN_CALL(SysFifoIsRemoteTagReady);
    } while (r[0] == 0);
    r[0] = kFlashFifoTag;
    r[1] = fen::Ld32(r, pool);
    FEN_CALL(SysFifoSetCallback);
    return fen::Flow::Next;
}
// Repeats the request (r4 operation, r5-r7 its arguments) until it succeeds.
fen::Flow UntilDone(fen::Frame& f, u32* r) {
    for (;;) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
        FEN_CALL(SvcAuxFlashRequest);
        if (r[0] != 0) return fen::Flow::Next;
        r[0] = kRetryWait;
        FEN_CALL(BiosWaitByLoop);
    }
}
} // namespace

// The tag-4 receive callback: the reply code and the arrived word.
FEN_FUNC(SvcAuxFlashReplyCallback) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, kFlashCallbackReplyPool);
    r[0] = r[2] != 0 ? 255 : r[1] & 0xFF;
    fen::St16(r, r[3] + kFrCode, r[0]);
    fen::St32(r, r[3] + kFrArrived, 1);
    FEN_RETURN_LR();
}

// (operation, flash address, count, buffer): one request run to its end; 1 success.
FEN_FUNC(SvcAuxFlashRequest) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0; // pending
    r[9] = fen::Ld32(r, kFlashRequestReplyPool);
    r[10] = r[11] = 0;
    for (;;) {
        FEN_CYCLES(4);
        if (r[8] == 0) {
            fen::St32(r, r[9] + kFrArrived, 0);
            bool sent = false;
            FEN_DO(SendBatch(f, r, sent));
            r[8] = sent ? 1 : 0;
            continue;
        }
        while (fen::Ld32(r, r[9] + kFrArrived) != 1) FEN_CYCLES(4);
        FEN_CYCLES(4);
        r[8] = 0;
        if (fen::Ld16(r, r[9] + kFrCode) != 0) {
            r[0] = 0;
            break;
        }
        if (r[4] == kRead || r[4] == kClose) {
            r[0] = 1;
            break;
        }
        if (r[4] == kWriteEnable || r[4] == kProgram) {
            r[4] += 2;
            continue;
        }
        if (r[4] == kRecovery) {
            r[0] = 0;
            break;
        }
        if (r[4] != kEnableCheck && r[4] != kBusyPoll) continue;
        r[0] = fen::Ld32(r, kFlashStatusBufferPool);
        r[1] = 1;
        FEN_CALL(SysDCacheInvalidateRange);
        FEN_CYCLES(4);
        const u32 status = fen::Ld8(r, fen::Ld32(r, kFlashStatusBufferPool));
        if (r[4] == kEnableCheck) {
            if ((status & kFlashWriteEnabled) == 0) {
                r[0] = 0;
                break;
            }
            r[4] = kProgram;
            continue;
        }
        if ((status & kFlashBusy) == 0) {
            r[0] = 1;
            break;
        }
        if (status & kFlashFailed) {
            r[4] = kRecovery;
            continue;
        }
        FEN_CALL(SysTickGet);
        FEN_CYCLES(8);
        // ((now - start) x 64) / divisor, 64-bit.
        const fen::u64 elapsed = ((fen::u64{r[1]} << 32 | r[0]) - (fen::u64{r[11]} << 32 | r[10])) << 6;
        r[0] = static_cast<u32>(elapsed);
        r[1] = static_cast<u32>(elapsed >> 32);
        r[2] = fen::Ld32(r, kFlashTickDivisorPool);
        r[3] = 0;
        FEN_CALL(HookDivU64);
        if (r[1] != 0 || r[0] > kTimeLimit) {
            r[4] = kRecovery;
            continue;
        }
        r[0] = kPollWait;
        FEN_CALL_NTH(BiosWaitByLoop, 1);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (flash address, count, buffer): count cut to 16 bits.
FEN_FUNC(SvcAuxFlashRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL_NTH(SysDCacheInvalidateRange, 1);
    FEN_DO(Register(f, r, kFlashReadCallbackPool));
    r[4] = kRead;
    r[6] &= 0xFFFF;
    FEN_DO(UntilDone(f, r));
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL_NTH(SysDCacheInvalidateRange, 2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(SvcAuxFlashWrite) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    FEN_DO(Register(f, r, kFlashWriteCallbackPool));
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(SysDCacheCleanRange);
    r[4] = kWriteEnable;
    FEN_DO(UntilDone(f, r));
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (written buffer, flash address, count, scratch): 1 when the flash holds the buffer.
FEN_FUNC(SvcAuxFlashVerify) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[0] = r[1];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(SvcAuxFlashRead);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[5];
    FEN_CALL(MemCompare);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(SvcAuxFlashFinish) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    FEN_DO(Register(f, r, kFlashFinishCallbackPool));
    r[4] = kClose;
    r[5] = r[6] = r[7] = 0;
    FEN_DO(UntilDone(f, r));
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (buffer of 0x300 bytes): the area's first three entries.
FEN_FUNC(SvcAuxSettingsReadConn) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[2] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kSettingsAreaRecordPoolReadConn) + kSettingsAreaAddress);
    r[1] = kConnEntriesBytes;
    FEN_CALL(SvcAuxFlashRead);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// (buffer of 32 bytes): the area's flash address from the pointer at 0x20.
FEN_FUNC(SvcAuxSettingsLocate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = r[0];
    r[0] = kAreaPointer;
    r[1] = kAreaPointerBytes;
    FEN_CALL(SvcAuxFlashRead);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        fen::St32(r, fen::Ld32(r, kSettingsAreaRecordPoolLocate) + kSettingsAreaAddress,
                  fen::Ld16(r, r[4]) * 8 - 0x400);
        r[0] = 1;
    }
    FEN_POP_RETURN(kR4);
}

// (buffer of 0x400 bytes): all four entries.
FEN_FUNC(SvcAuxSettingsReadAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[2] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kSettingsAreaRecordPoolReadAll) + kSettingsAreaAddress);
    r[1] = kAllEntriesBytes;
    FEN_CALL(SvcAuxFlashRead);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}
