// The file thread and its request queue: a requester copies a 256-byte request
// into one of eight slots, posts the slot to the file thread and sleeps until
// the thread has written a final state into its reply. Also the layer's start-up
// (queues, locks, slots, devices, the thread) and its date stamp.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
// FileRequest
constexpr u32 kReqKind = 0, kReqReply = 4, kReqWaiter = 8, kReqZero = 9, kReqA = 12, kReqB = 16, kReqC = 20,
              kReqD = 24, kReqE = 28, kReqF = 32, kReqG = 36, kReqPath = 40;
constexpr u32 kRequestSize = 256, kSlots = 8;
constexpr u32 kFreeKind = 1; // the slot is only freed
// FileReply
constexpr u32 kReplyHandle = 28, kReplyKind = 32, kReplyState = 36;
constexpr u32 kQueued = 4, kRunning = 5, kSucceeded = 0, kCancelled = 1, kAnswered = 2, kFailed = 3;
// FileHandle
constexpr u32 kHandleCancel = 12, kHandleSize = 16, kHandleBytes = 140;
// FileInfo
constexpr u32 kInfoKind = 0, kInfoSize = 12, kInfoState = 20;
constexpr u32 kInfoMissing = 2;
// PrioMutex
constexpr u32 kPmCeiling = 32;
// TaskParams
constexpr u32 kParamStack = 4, kParamStackSize = 8;
// FileDateTime
constexpr u32 kDtZero = 0, kDtSecond = 4, kDtMinute = 8, kDtHour = 12, kDtDay = 16, kDtMonth = 20, kDtYear = 24;
constexpr u32 kCentury = 2000;

constexpr u32 kStampNamePool = 0x02006F34, kStampFormatPool = 0x02006F38, kDateFormatPool = 0x02007000;
constexpr u32 kGlobalWordPool = 0x020073A8, kGlobalReplyPool = 0x020073AC, kGlobalInfoPool = 0x020073B0;
constexpr u32 kHandleInitTargetPool = 0x020075F0;
constexpr u32 kInitQueuePool = 0x02008410, kInitQueueLockPool = 0x02008414, kInitSlotSemPool = 0x02008418,
              kInitWaitSemPool = 0x0200841C, kInitDoneSyncPool = 0x02008420, kInitStartLockPool = 0x02008424,
              kInitHoldSemPool = 0x02008428, kInitSlotTablePool = 0x0200842C, kInitFreePathPool = 0x02008430,
              kInitReportAPool = 0x02008434, kInitReportBPool = 0x02008438, kInitParamsPool = 0x0200843C,
              kInitStackKindPool = 0x02008440, kInitParamsBPool = 0x02008444, kInitTaskPool = 0x02008448;
constexpr u32 kThreadStartLockPool = 0x02008928, kThreadQueuePool = 0x02008930, kThreadQueueLockPool = 0x02008934,
              kThreadHoldSemPool = 0x02008938, kThreadFreePathPool = 0x0200893C, kThreadDoneSyncPool = 0x02008940,
              kThreadSlotSemPool = 0x02008944;
constexpr u32 kBusyLockPool = 0x0200897C;
constexpr u32 kEnqueueLockPool = 0x02008A78, kEnqueueSlotSemPool = 0x02008A7C, kEnqueueTablePool = 0x02008A80;
constexpr u32 kRunQueuePool = 0x02008B64, kRunWaitSemPool = 0x02008B68, kRunLocationPool = 0x02008B6C,
              kRunKindNamesPool = 0x02008B70, kRunFormatPool = 0x02008B74;
constexpr u32 kWakeWaitSemPool = 0x02008BA4;
// The location pair of the stop report, in the record of its pool word.
constexpr u32 kRunLocation = 32;
constexpr u32 kQueueDepth = 8, kQueueCeiling = 8;
constexpr u32 kSlotTableKind = 0x70D;
} // namespace

// Reads the clock once and drops a line with the date and time.
FEN_FUNC(FileDateStampPrint) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 28 + 32 + 4;
    FEN_CALL(SysRtcInit);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + 32;
    FEN_CALL(FileDateTimeRead);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + 32;
    r[1] = r[fen::SP];
    FEN_CALL(FileDateTimeFormat);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kStampFormatPool);
    r[1] = fen::Ld32(r, kStampNamePool);
    r[2] = r[fen::SP];
    FEN_CALL(DebugFormat256);
    FEN_CYCLES(2);
    r[fen::SP] += 28 + 32 + 4;
    FEN_POP_RETURN(0);
}

// Fills a date-time record.
FEN_FUNC(FileDateTimeSet) {
    FEN_CYCLES(16);
    fen::St32(r, r[0] + kDtZero, 0);
    fen::St32(r, r[0] + kDtYear, r[1]);
    fen::St32(r, r[0] + kDtMonth, r[2]);
    fen::St32(r, r[0] + kDtDay, r[3]);
    fen::St32(r, r[0] + kDtHour, fen::InArg(r, f, 0));
    fen::St32(r, r[0] + kDtMinute, fen::InArg(r, f, 1));
    fen::St32(r, r[0] + kDtSecond, fen::InArg(r, f, 2));
    FEN_RETURN_LR();
}

// The clock's date and time, with the year in full.
FEN_FUNC(FileDateTimeRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 12 + 12 + 16;
    r[4] = r[0];
    r[0] = r[fen::SP] + 16;
    r[1] = r[fen::SP] + 28;
    FEN_CALL(SysRtcGetDateTime);
    FEN_CYCLES(14);
    fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + 28));
    fen::OutArg(r, 1, fen::Ld32(r, r[fen::SP] + 32));
    fen::OutArg(r, 2, fen::Ld32(r, r[fen::SP] + 36));
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[fen::SP] + 16) + kCentury;
    r[2] = fen::Ld32(r, r[fen::SP] + 20);
    r[3] = fen::Ld32(r, r[fen::SP] + 24);
    FEN_CALL(FileDateTimeSet);
    FEN_CYCLES(2);
    r[fen::SP] += 12 + 12 + 16;
    FEN_POP_RETURN(kR4);
}

// Writes the date and time as text.
FEN_FUNC(FileDateTimeFormat) {
    FEN_CYCLES(14);
    fen::Push(r, kLr);
    r[fen::SP] -= 20;
    fen::OutArg(r, 0, fen::Ld32(r, r[0] + kDtDay));
    fen::OutArg(r, 1, fen::Ld32(r, r[0] + kDtHour));
    fen::OutArg(r, 2, fen::Ld32(r, r[0] + kDtMinute));
    fen::OutArg(r, 3, fen::Ld32(r, r[0] + kDtSecond));
    r[2] = fen::Ld32(r, r[0] + kDtYear);
    r[3] = fen::Ld32(r, r[0] + kDtMonth);
    r[0] = r[1];
    r[1] = fen::Ld32(r, kDateFormatPool);
    FEN_CALL(StrPrintFormat);
    FEN_CYCLES(2);
    r[fen::SP] += 20;
    FEN_POP_RETURN(0);
}

// An empty step of the layer's start-up.
FEN_FUNC(FileLayerStub) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Clears the layer's global word, reply and information record.
FEN_FUNC(FileGlobalsInit) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    fen::St32(r, fen::Ld32(r, kGlobalWordPool), 0);
    r[0] = fen::Ld32(r, kGlobalReplyPool);
    FEN_CALL(FileReplyInit);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kGlobalInfoPool);
    FEN_CALL(FileInfoInit);
    FEN_CYCLES(1);
    FEN_POP_RETURN(0);
}

// Prepares the working handle for a request, through the routine named in the pool.
FEN_FUNC(FileHandleInitVeneer) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kHandleInitTargetPool);
    FEN_JUMP(r[12]);
}

// Creates the request queue, its locks and slots, starts the devices and the file thread.
FEN_FUNC(FileLayerInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[0] = fen::Ld32(r, kInitQueuePool);
    r[1] = kQueueDepth;
    FEN_CALL(MsgQueueCreate);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitQueueLockPool);
    FEN_CALL_NTH(PrioMutexInit, 1);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kInitQueueLockPool);
    fen::St32(r, r[0] + kPmCeiling, kQueueCeiling);
    FEN_CALL_NTH(PrioMutexUnlock, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kInitSlotSemPool);
    r[1] = kSlots;
    r[2] = kSlots;
    FEN_CALL_NTH(SemaphoreInit, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kInitWaitSemPool);
    r[1] = kSlots;
    r[2] = 0;
    FEN_CALL_NTH(SemaphoreInit, 2);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitDoneSyncPool);
    FEN_CALL(SyncObjInit);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitStartLockPool);
    FEN_CALL_NTH(PrioMutexInit, 2);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kInitHoldSemPool);
    r[1] = 1;
    r[2] = 0;
    FEN_CALL_NTH(SemaphoreInit, 3);
    FEN_CYCLES(3);
    r[0] = kSlots * kRequestSize;
    r[1] = kSlotTableKind;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kInitSlotTablePool), r[0]);
    r[5] = r[0];
    r[4] = 0;
    while (r[4] < kSlots) {
        FEN_CYCLES(7);
        r[0] = r[5] + r[4] * kRequestSize;
        r[1] = 0;
        r[2] = 0;
        r[3] = fen::Ld32(r, kInitFreePathPool);
        FEN_CALL(FileRequestBuild);
        r[4] += 1;
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(FileDefaultPathSet);
    FEN_CALL(FileDateStampPrint);
    FEN_CALL(FileLayerStub);
    FEN_CALL(FileGlobalsInit);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitReportAPool);
    FEN_CALL_NTH(DebugFormat256, 1);
    FEN_CALL(FileDevicesInit);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitReportBPool);
    FEN_CALL_NTH(DebugFormat256, 2);
    // The thread's stack comes from the game heap.
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kInitParamsPool) + kParamStackSize);
    r[1] = fen::Ld32(r, kInitStackKindPool);
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kInitParamsBPool);
    fen::St32(r, r[1] + kParamStack, r[0]);
    r[0] = fen::Ld32(r, kInitTaskPool);
    r[2] = 0;
    FEN_CALL(TaskCreate);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitStartLockPool);
    FEN_CALL_NTH(PrioMutexUnlock, 2);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitTaskPool);
    FEN_CALL(TaskStart);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A reply with no request behind it.
FEN_FUNC(FileReplyInit) {
    FEN_CYCLES(16);
    r[1] = 0;
    r[2] = 0xFFFFFFFF;
    fen::St32(r, r[0] + 0, r[1]);
    fen::St32(r, r[0] + 4, r[2]);
    fen::St32(r, r[0] + 8, r[1]);
    fen::St8(r, r[0] + 12, r[1]);
    fen::St32(r, r[0] + 16, r[2]);
    fen::St32(r, r[0] + 20, r[1]);
    fen::St32(r, r[0] + 24, r[1]);
    fen::St32(r, r[0] + kReplyHandle, r[1]);
    fen::St32(r, r[0] + kReplyKind, r[1]);
    fen::St32(r, r[0] + kReplyState, r[1]);
    FEN_RETURN_LR();
}

// An information record waiting for its answer.
FEN_FUNC(FileInfoInit) {
    FEN_CYCLES(12);
    r[1] = 0;
    r[2] = 0xFFFFFFFF;
    fen::St32(r, r[0] + 0, r[1]);
    fen::St32(r, r[0] + 4, r[2]);
    fen::St32(r, r[0] + 8, r[1]);
    fen::St32(r, r[0] + 12, r[2]);
    fen::St32(r, r[0] + 16, r[2]);
    fen::St32(r, r[0] + kInfoState, kQueued);
    FEN_RETURN_LR();
}

// The file thread: serves one request slot at a time, for ever.
FEN_FUNC(FileThreadMain) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    // Locals: [sp] outgoing stack words, +16 the slot received, +20 the working handle.
    r[fen::SP] -= 20 + kHandleBytes;
    const u32 slotWord = 16, handle = 20;
    r[0] = fen::Ld32(r, kThreadStartLockPool);
    FEN_CALL_NTH(PrioMutexLock, 1);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kThreadQueuePool);
        r[1] = r[fen::SP] + slotWord;
        r[2] = 1;
        FEN_CALL(MsgQueueReceive);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kThreadQueueLockPool);
        FEN_CALL_NTH(PrioMutexLock, 2);
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[fen::SP] + slotWord);
        r[5] = 0; // the reply, 0 once nothing is to be written into it
        if (fen::Ld32(r, r[4] + kReqKind) != kFreeKind) {
            FEN_CYCLES(6);
            r[5] = fen::Ld32(r, r[4] + kReqReply);
            r[1] = kRunning;
            fen::St32(r, r[5] + kReplyState, r[1]);
            r[0] = r[fen::SP] + handle;
            FEN_CALL(FileHandleInitVeneer);
            FEN_CYCLES(6);
            fen::St32(r, r[5] + kReplyHandle, r[fen::SP] + handle);
            r[6] = 0; // succeeded
            r[7] = 0; // cancelled
            r[8] = 0; // answered with 0
            r[0] = fen::Ld32(r, kThreadQueueLockPool);
            FEN_CALL_NTH(PrioMutexUnlock, 1);
            FEN_CYCLES(5);
            r[9] = r[fen::SP] + handle;
            r[10] = r[4] + kReqPath;
            r[0] = fen::Ld32(r, r[5] + kReplyKind);
            bool transfer = false;
            bool hold = false;
            switch (r[0]) {
            case 2:
                FEN_CYCLES(3);
                r[0] = r[9];
                r[1] = r[5];
                FEN_CALL(FileHoldBegin);
                hold = true;
                break;
            case 3:
                FEN_CYCLES(6);
                r[3] = fen::Ld32(r, r[4] + kReqA);
                r[0] = r[5];
                r[1] = r[10];
                r[2] = fen::Ld32(r, r[4] + kReqB);
                FEN_CALL_ADDRESS(r[3]);
                FEN_CYCLES(2);
                if (r[0] != 0)
                    r[6] = 1;
                else
                    r[8] = 1;
                break;
            case 4:
                for (;;) {
                    FEN_CYCLES(4);
                    r[0] = r[9];
                    r[1] = r[5];
                    r[2] = r[10];
                    FEN_CALL_NTH(FileOpOpen, 1);
                    if (r[0] != 0) break;
                }
                hold = true;
                break;
            case 5:
                FEN_CYCLES(3);
                r[0] = r[10];
                FEN_CALL(FileOpPathQuery);
                FEN_CYCLES(3);
                fen::St32(r, fen::Ld32(r, r[4] + kReqB), r[0]);
                r[6] = 1;
                break;
            case 6:
                FEN_CYCLES(5);
                r[11] = fen::Ld32(r, r[4] + kReqB);
                r[0] = r[9];
                r[1] = r[5];
                r[2] = r[10];
                FEN_CALL(FileOpStat);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    FEN_CYCLES(8);
                    fen::St32(r, r[11] + kInfoKind, fen::Ld32(r, r[5] + 0));
                    fen::St32(r, r[11] + kInfoSize, fen::Ld32(r, r[5] + kHandleSize));
                    fen::St32(r, r[11] + kInfoState, 0);
                } else {
                    r[0] = r[11];
                    FEN_CALL(FileInfoInit);
                    FEN_CYCLES(3);
                    fen::St32(r, r[11] + kInfoState, kInfoMissing);
                }
                r[6] = 1;
                break;
            case 7:
                for (;;) {
                    FEN_CYCLES(6);
                    fen::OutArg(r, 0, r[10]);
                    r[0] = r[9];
                    r[1] = r[5];
                    r[2] = fen::Ld32(r, r[4] + kReqA);
                    r[3] = fen::Ld32(r, r[4] + kReqC);
                    FEN_CALL(FileOpReadMax);
                    if (static_cast<s32>(r[0]) >= 0) break;
                }
                r[6] = 1;
                transfer = true;
                break;
            case 8:
                for (;;) {
                    FEN_CYCLES(5);
                    fen::OutArg(r, 0, r[10]);
                    r[0] = r[9];
                    r[1] = r[5];
                    r[2] = fen::Ld32(r, r[4] + kReqA);
                    FEN_CALL(FileOpReadWhole);
                    if (static_cast<s32>(r[0]) >= 0) break;
                }
                r[6] = 1;
                transfer = true;
                break;
            case 9:
                FEN_CYCLES(8);
                fen::OutArg(r, 0, r[10]);
                fen::OutArg(r, 1, fen::Ld32(r, r[4] + kReqE));
                fen::OutArg(r, 2, fen::Ld32(r, r[4] + kReqD));
                r[0] = r[9];
                r[1] = r[5];
                r[2] = fen::Ld32(r, r[4] + kReqA);
                FEN_CALL(FileOpReadWholeSliced);
                if (static_cast<s32>(r[0]) >= 0) r[6] = 1;
                transfer = true;
                break;
            case 10:
                for (;;) {
                    FEN_CYCLES(7);
                    fen::OutArg(r, 0, fen::Ld32(r, r[4] + kReqF));
                    fen::OutArg(r, 1, fen::Ld32(r, r[4] + kReqG));
                    r[0] = r[9];
                    r[1] = r[5];
                    r[2] = fen::Ld32(r, r[4] + kReqB);
                    r[3] = r[10];
                    FEN_CALL(FileOpLoad);
                    if (r[0] != 0) break;
                }
                r[6] = 1;
                transfer = true;
                break;
            case 11:
                FEN_CYCLES(9);
                fen::OutArg(r, 0, fen::Ld32(r, r[4] + kReqF));
                fen::OutArg(r, 1, fen::Ld32(r, r[4] + kReqG));
                fen::OutArg(r, 2, fen::Ld32(r, r[4] + kReqE));
                fen::OutArg(r, 3, fen::Ld32(r, r[4] + kReqC));
                r[0] = r[9];
                r[1] = r[5];
                r[2] = fen::Ld32(r, r[4] + kReqB);
                r[3] = r[10];
                FEN_CALL(FileOpLoadSliced);
                if (r[0] != 0) r[6] = 1;
                transfer = true;
                break;
            case 12:
                FEN_CYCLES(6);
                fen::OutArg(r, 0, fen::Ld32(r, r[4] + kReqC));
                r[0] = r[9];
                r[1] = r[5];
                r[2] = r[10];
                r[3] = fen::Ld32(r, r[4] + kReqB);
                FEN_CALL(FileOpWrite);
                FEN_CYCLES(2);
                if (r[0] != 0)
                    r[6] = 1;
                else
                    r[8] = 1;
                break;
            case 13:
                FEN_CYCLES(4);
                r[0] = r[9];
                r[1] = r[5];
                r[2] = r[10];
                FEN_CALL(FileOpParsedAction);
                FEN_CYCLES(2);
                if (r[0] != 0)
                    r[6] = 1;
                else
                    r[8] = 1;
                break;
            case 14:
                FEN_CYCLES(2);
                r[0] = r[10];
                FEN_CALL(FileOpPathAction);
                FEN_CYCLES(2);
                if (r[0] != 0)
                    r[6] = 1;
                else
                    r[8] = 1;
                break;
            default: break; // kinds 0, 1 and above 14 do nothing and fail
            }
            if (hold) {
                // The requester goes on while the thread keeps the lock or the open file for it.
                FEN_CYCLES(5);
                r[11] = fen::Ld32(r, r[5] + kReplyKind);
                fen::St32(r, r[5] + kReplyState, 0);
                r[0] = fen::Ld32(r, kThreadStartLockPool);
                FEN_CALL_NTH(PrioMutexUnlock, 2);
                FEN_CYCLES(2);
                r[0] = r[4];
                FEN_CALL_NTH(FileRequestWake, 1);
                FEN_CYCLES(2);
                r[0] = fen::Ld32(r, kThreadHoldSemPool);
                FEN_CALL(SemaphoreWait);
                FEN_CYCLES(3);
                r[0] = r[9];
                r[1] = r[5];
                if (r[11] == 2) {
                    FEN_CALL(FileHoldEnd);
                } else {
                    FEN_CALL(FileOpClose);
                }
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    FEN_CYCLES(5);
                    fen::St32(r, r[5] + kReplyHandle, 0);
                    fen::St32(r, r[5] + kReplyState, 0);
                    r[0] = fen::Ld32(r, kThreadHoldSemPool);
                    FEN_CALL_NTH(SemaphorePost, 1);
                }
                r[5] = 0;
            }
            if (transfer && fen::Ld8(r, r[9] + kHandleCancel) != 0) r[7] = 1;
            // Finish: the final state, the completion semaphore and the requester's wake-up.
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, kThreadQueueLockPool);
            FEN_CALL_NTH(PrioMutexLock, 3);
            FEN_CYCLES(8);
            if (r[5] != 0) {
                fen::St32(r, r[5] + kReplyHandle, 0);
                r[0] = r[7] ? kCancelled : r[6] ? kSucceeded : r[8] ? kAnswered : kFailed;
                fen::St32(r, r[5] + kReplyState, r[0]);
            }
            r[0] = fen::Ld32(r, r[4] + kReqE);
            if (r[0] != 0) FEN_CALL(SemaphorePostIfZero);
            FEN_CYCLES(2);
            r[0] = r[4];
            FEN_CALL_NTH(FileRequestWake, 2);
        }
        // Free the slot and give its token back.
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        r[3] = fen::Ld32(r, kThreadFreePathPool);
        FEN_CALL(FileRequestBuild);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kThreadQueueLockPool);
        FEN_CALL_NTH(PrioMutexUnlock, 3);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kThreadDoneSyncPool);
        FEN_CALL(SyncObjPulse);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kThreadSlotSemPool);
        FEN_CALL_NTH(SemaphorePost, 2);
    }
}

// Whether a reply still belongs to a queued or running request.
FEN_FUNC(FileReplyBusy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[0] = fen::Ld32(r, kBusyLockPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[5] + kReplyState);
    r[4] = (r[0] == kQueued || r[0] == kRunning) ? 1 : 0;
    r[0] = fen::Ld32(r, kBusyLockPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Fills the head of a request; the parameters start out 0.
FEN_FUNC(FileRequestBuild) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kReqKind, r[2]);
    fen::St32(r, r[4] + kReqReply, r[1]);
    if (r[3] == 0) {
        fen::St8(r, r[4] + kReqPath, 0);
    } else {
        FEN_CYCLES(2);
        r[0] = r[4] + kReqPath;
        r[1] = r[3];
        FEN_CALL(StrCopy);
    }
    FEN_CYCLES(12);
    fen::St8(r, r[4] + kReqZero, 0);
    fen::St8(r, r[4] + kReqWaiter, 0);
    for (u32 off = kReqA; off <= kReqG; off += 4) fen::St32(r, r[4] + off, 0);
    FEN_POP_RETURN(kR4);
}

// Copies a request into the first free slot, after taking a free-slot token.
FEN_FUNC(FileRequestEnqueue) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[0] = fen::Ld32(r, kEnqueueLockPool);
    r[1] = fen::Ld32(r, kEnqueueSlotSemPool);
    FEN_CALL(PrioMutexTryWaitLock);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kEnqueueLockPool);
        r[1] = fen::Ld32(r, kEnqueueSlotSemPool);
        FEN_CALL(PrioMutexWaitLock);
    }
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, fen::Ld32(r, kEnqueueTablePool));
    r[4] = 0;
    for (u32 i = 0; i < kSlots; i++) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[5] + kReqKind) == 0) {
            r[4] = r[5];
            break;
        }
        r[5] += kRequestSize;
    }
    if (r[4] != 0) {
        // Sixteen blocks of 16 bytes.
        for (u32 i = 0; i < kRequestSize; i += 16) {
            FEN_CYCLES(6);
            for (u32 w = 0; w < 16; w += 4) fen::St32(r, r[4] + i + w, fen::Ld32(r, r[6] + i + w));
        }
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kEnqueueLockPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Runs a request on the file thread and sleeps until it has finished; a busy
// reply or a failed request stops the game.
FEN_FUNC(FileRequestRun) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8 + 28;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kReqReply);
    r[0] = r[5];
    FEN_CALL(FileReplyBusy);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[6] = kRunning;
    } else {
        FEN_CYCLES(6);
        fen::St32(r, r[5] + kReplyKind, fen::Ld32(r, r[4] + kReqKind));
        fen::St32(r, r[5] + kReplyState, kQueued);
        r[0] = r[4];
        FEN_CALL(FileRequestEnqueue);
        FEN_CYCLES(5);
        fen::St8(r, r[0] + kReqWaiter, 1);
        r[1] = r[0];
        r[0] = fen::Ld32(r, kRunQueuePool);
        r[2] = 1;
        FEN_CALL(MsgQueueSend);
        for (;;) {
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, kRunWaitSemPool);
            FEN_CALL(SemaphoreWait);
            FEN_CYCLES(3);
            r[6] = fen::Ld32(r, r[5] + kReplyState);
            if (r[6] != kQueued) break;
            // The token was meant for another requester: pass it on.
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, kRunWaitSemPool);
            FEN_CALL(SemaphorePost);
        }
    }
    FEN_CYCLES(2);
    if (r[6] <= kAnswered) {
        r[fen::SP] += 8 + 28;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(24);
    r[0] = fen::Ld32(r, kRunLocationPool);
    fen::St32(r, r[fen::SP] + 28, fen::Ld32(r, r[0] + kRunLocation));
    fen::St32(r, r[fen::SP] + 32, fen::Ld32(r, r[0] + kRunLocation + 4));
    fen::OutArg(r, 0, r[6]);
    fen::OutArg(r, 1, fen::Ld32(r, r[4] + kReqKind));
    fen::OutArg(r, 2, fen::Ld32(r, r[5] + kReplyKind));
    fen::OutArg(r, 3, r[5]);
    fen::OutArg(r, 4, fen::Ld32(r, r[4] + kReqA));
    fen::OutArg(r, 5, fen::Ld32(r, r[4] + kReqB));
    fen::OutArg(r, 6, fen::Ld32(r, r[4] + kReqC));
    r[2] = fen::Ld32(r, fen::Ld32(r, kRunKindNamesPool) + fen::Lsl(fen::Ld32(r, r[4] + kReqKind), 2));
    r[3] = r[4] + kReqPath;
    r[1] = fen::Ld32(r, kRunFormatPool);
    r[0] = r[fen::SP] + 28;
    FEN_CALL(DiagnosticFormat);
    FEN_CYCLES(3);
    r[fen::SP] += 8 + 28;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Wakes the requester waiting on a slot, once.
FEN_FUNC(FileRequestWake) {
    FEN_CYCLES(5);
    r[1] = fen::Ld8(r, r[0] + kReqWaiter);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    fen::St8(r, r[0] + kReqWaiter, 0);
    r[0] = fen::Ld32(r, kWakeWaitSemPool);
    FEN_CALL(SemaphorePost);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(0);
}
