// The peer library's worker thread from the application's side: start with
// the application's callbacks (connection layer opened, stack allocated,
// thread created and woken), stop (asked, waited for, joined, released), the
// status report with the time left, the result copy, and the library clock
// and allocation services.
#include "game/declarations/hooks.h"
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// TlibControl, TlibWorkerParams and TlibStatus.
constexpr u32 kCtlAlloc = 4, kCtlFree = 12, kCtlStop = 16, kCtlStack = 48, kCtlStatus = 56, kCtlStarted = 100,
              kCtlOpen = 116, kCtlResult = 120, kCtlCallback = 124;
constexpr u32 kParStackBytes = 8, kParDeadline = 12, kParCapacity = 16;
constexpr u32 kStatusValue = 0, kStatusLeft = 4, kStatusResult = 8;
constexpr u32 kStartControlPool = 0x023342C8, kStartParamsPool = 0x023342CC, kThreadPool = 0x023342D0,
              kEntryPool = 0x023342D4, kDeadlineSpanPool = 0x023342D8, kStartResultPool = 0x023342DC,
              kStopControlPool = 0x0233436C, kFillControlPool = 0x023343A4, kFillParamsPool = 0x023343A8,
              kCopyResultPool = 0x023343BC, kNotifyControlPool = 0x023343D8, kClockDivisorPool = 0x02334158,
              kAllocControlPool = 0x0233417C, kFreeControlPool = 0x0233418C;
constexpr u32 kResultBytes = 232, kRunning = 1, kEnding = 7, kErrorRunning = -10u, kErrorNoThreads = -9u;
constexpr u32 kStopPoll = 100, kStopSettle = 500;

bool Running(u32 status) { return static_cast<s32>(status) >= 1 && static_cast<s32>(status) <= 5; }
} // namespace

// The library clock: the system ticks times 64 over the image's divisor.
FEN_FUNC(TlibClockNow) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SysTickGet);
    FEN_CYCLES(8);
    r[1] = fen::Lsl(r[1], 6) | fen::Lsr(r[0], 26);
    r[0] = fen::Lsl(r[0], 6);
    r[2] = fen::Ld32(r, kClockDivisorPool);
    r[3] = 0;
    FEN_CALL(HookDivU64);
    FEN_POP_RETURN(kR3);
}

// A zeroed block of count x size bytes from the application's allocator.
FEN_FUNC(TlibAllocZero) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] * r[1];
    r[0] = r[4];
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kAllocControlPool) + kCtlAlloc));
    FEN_CYCLES(3);
    if (r[0] != 0) {
        fen::Push(r, kR0);
        r[1] = 0;
        r[2] = r[4];
        FEN_CALL(MemSet);
        fen::Pop(r, kR0);
    }
    FEN_POP_RETURN(kR4);
}

// Gives a block back through the application's free callback.
FEN_FUNC(TlibFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kFreeControlPool) + kCtlFree));
    FEN_POP_RETURN(kR3);
}

// Starts the worker: the callbacks kept, the connection layer opened, the
// stack allocated, the thread created, the first status reported, the thread woken.
FEN_FUNC(TlibWorkerStart) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, kStartControlPool);
    if (Running(fen::Ld32(r, r[4] + kCtlStatus))) {
        r[0] = kErrorRunning;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(14);
    r[6] = r[0]; // priority
    r[5] = fen::Ld32(r, kStartParamsPool);
    fen::St32(r, r[5] + kParCapacity, r[1]);
    fen::St32(r, r[4] + kCtlStatus, kEnding);
    fen::St32(r, r[4] + kCtlCallback, r[2]);
    fen::St32(r, r[4] + kCtlAlloc, r[3]);
    fen::St32(r, r[4] + kCtlFree, fen::InArg(r, f, 0));
    fen::St32(r, r[5] + kParStackBytes, fen::InArg(r, f, 1));
    r[0] = r[1];
    FEN_CALL(TlibConnectionOpen);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kCtlOpen, 1);
    if (static_cast<s32>(r[0]) < 0) {
        fen::St32(r, r[4] + kCtlResult, r[0]);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld32(r, r[5] + kParStackBytes);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kCtlAlloc));
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kCtlStack, r[0]);
    if (r[0] == 0) {
        r[0] = ~0u;
        fen::St32(r, r[4] + kCtlResult, r[0]);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(SysThreadIsInitialized);
    FEN_CYCLES(3);
    if (r[0] != 1) {
        r[0] = kErrorNoThreads;
        fen::St32(r, r[4] + kCtlResult, r[0]);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, r[5] + kParStackBytes);
    fen::OutArg(r, 0, r[1]);
    fen::OutArg(r, 1, r[6]);
    r[3] = fen::Ld32(r, r[4] + kCtlStack) + (r[1] & ~7u);
    r[0] = fen::Ld32(r, kThreadPool);
    r[1] = fen::Ld32(r, kEntryPool);
    r[2] = 0;
    FEN_CALL(SysThreadCreate);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kCtlStatus, kRunning);
    FEN_CALL(TlibClockNow);
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kParDeadline, r[0] + fen::Ld32(r, kDeadlineSpanPool));
    fen::St32(r, r[4] + kCtlStop, 0);
    r[0] = fen::Ld32(r, kStartResultPool);
    for (u32 i = 0; i < kResultBytes; i += 4) {
        FEN_CYCLES(1);
        fen::St32(r, r[0] + i, 0);
    }
    FEN_CALL(TlibCallbackNotify);
    r[0] = fen::Ld32(r, kThreadPool);
    FEN_CALL(SysThreadWakeupDirect);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kCtlStarted, 1);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stops the worker: asked to end, waited for, joined, its stack released;
// then the connection layer closed (-10 when it never was opened).
FEN_FUNC(TlibWorkerStop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kStopControlPool);
    // The thread record, through the word the start routine names it by.
    r[6] = fen::Ld32(r, kThreadPool);
    if (fen::Ld32(r, r[4] + kCtlStarted) != 0) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, r[4] + kCtlStatus);
        fen::St32(r, r[4] + kCtlStop, 1);
        do {
            FEN_CYCLES(6);
            r[0] = kStopPoll;
            FEN_CALL_NTH(SysThreadSleep, 1);
        } while (Running(fen::Ld32(r, r[4] + kCtlStatus)));
        r[0] = kStopSettle;
        FEN_CALL_NTH(SysThreadSleep, 2);
        r[0] = r[6];
        FEN_CALL_NTH(SysThreadIsTerminated, 1);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            do {
                FEN_CYCLES(5);
                r[0] = r[6];
                FEN_CALL(SysThreadWakeupDirect);
                r[0] = r[6];
                FEN_CALL(SysThreadJoin);
                r[0] = r[6];
                FEN_CALL_NTH(SysThreadIsTerminated, 2);
            } while (r[0] == 0);
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kCtlStack);
        if (r[0] != 0) {
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kCtlFree));
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kCtlStack, 0);
        }
        fen::St32(r, r[4] + kCtlStarted, 0);
        if (fen::Ld32(r, r[4] + kCtlStatus) != r[5]) FEN_CALL_NTH(TlibCallbackNotify, 1);
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(fen::Ld32(r, r[4] + kCtlOpen)) > 0) {
        FEN_CALL(TlibConnectionClose);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kCtlOpen, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = kErrorRunning;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The status record: status, time left to the deadline (-1 for none), result.
FEN_FUNC(TlibStatusFill) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kFillControlPool);
    r[6] = fen::Ld32(r, kFillParamsPool);
    fen::St32(r, r[4] + kStatusValue, fen::Ld32(r, r[5] + kCtlStatus));
    if (fen::Ld32(r, r[6] + kParDeadline) == ~0u) {
        fen::St32(r, r[4] + kStatusLeft, ~0u);
    } else {
        FEN_CALL(TlibClockNow);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kStatusLeft, fen::Ld32(r, r[6] + kParDeadline) - r[0]);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kStatusResult, fen::Ld32(r, r[5] + kCtlResult));
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Copies the worker's 232-byte result record out.
FEN_FUNC(TlibWorkerResultCopy) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kCopyResultPool);
    r[2] = kResultBytes;
    FEN_CALL(MemCopy);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// Reports the status record to the application's status callback.
FEN_FUNC(TlibCallbackNotify) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 16;
    r[0] = r[fen::SP];
    FEN_CALL(TlibStatusFill);
    FEN_CYCLES(4);
    r[0] = r[fen::SP];
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kNotifyControlPool) + kCtlCallback));
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR3);
}
