// The socket layer's stop: user sockets closed, closed records released with
// their workers stopped and their queues answered, then the default record
// and the IP stack; the cleanup that repeats the stop and gives the library's
// resources back.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

namespace {
constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
// The cleanup's words: a word it fills from another when it is 0, the stored
// configuration word, the record holding the IP stack's own work area (+28).
constexpr u32 kCleanupFillPool = 0x022CECAC, kCleanupFillSourcePool = 0x022CECB0, kCleanupConfigWordPool = 0x022CECB4,
              kCleanupStackAreaPool = 0x022CECB8;
constexpr u32 kStcCallerArea = 40, kStackAreaWord = 28, kStopPause = 100;
u32 ReleaseRoutine(u32* r) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kSockReleaseConfigWordPool)) + kStcRelease);
}
} // namespace

// () -> 0 once every socket and the IP stack have stopped, -26 while work remains.
FEN_FUNC(SockShutdownAll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kSockStopDefaultPool);
    if (fen::Ld32(r, r[4]) != 0) {
        FEN_CALL(SockCloseUserSockets);
        FEN_CYCLES(4);
        r[5] = r[0];
        if (r[5] == 0) {
            r[0] = fen::Ld32(r, r[4]);
            FEN_CALL(SockClose);
            r[0] = fen::Ld32(r, r[4]);
            FEN_CALL(SockIsReleased);
            FEN_CYCLES(3);
            if (r[0] == 1) fen::St32(r, r[4], 0);
            r[5] = Err(-26);
        }
        FEN_CALL(SockReleaseClosed);
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(IpTimerStopRequest);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = Err(-26);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 0;
    FEN_CALL(ConnMgrHookSet);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// () -> 0 when only the default record is live and nothing waits on the
// closed list, else -26; posts the close of every other live socket first.
FEN_FUNC(SockCloseUserSockets) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSockCloseAllDefaultPool));
    for (;;) {
        FEN_CALL(SysIrqDisable);
        r[5] = r[0];
        r[6] = fen::Ld32(r, fen::Ld32(r, kSockCloseAllLivePool));
        while (r[6] != 0) {
            FEN_CYCLES(6);
            if (r[6] != r[4] && (fen::Ld16(r, r[6] + kSockFlags) & kSockFlagClosePosted) == 0) break;
            r[6] = fen::Ld32(r, r[6] + kSockNext);
        }
        r[0] = r[5];
        FEN_CALL(SysIrqRestore);
        FEN_CYCLES(3);
        if (r[6] == 0) break;
        r[0] = r[6];
        FEN_CALL(SockClose);
    }
    FEN_CYCLES(8);
    const u32 live = fen::Ld32(r, fen::Ld32(r, kSockCloseAllLivePool));
    r[0] = 0;
    if (live != 0 && (live != r[4] || fen::Ld32(r, live + kSockNext) != 0)) r[0] = Err(-26);
    if (fen::Ld32(r, fen::Ld32(r, kSockCloseAllClosedPool)) != 0) r[0] = Err(-26);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (): every record of the closed list released, interrupts masked throughout.
FEN_FUNC(SockReleaseClosed) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(SysIrqDisable);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kSockReleaseClosedHeadPool);
    for (;;) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5]);
        if (r[0] == 0) break;
        FEN_CALL(SockRecordRelease);
    }
    r[0] = r[4];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5);
}

// (record): its workers stopped (a datagram socket's queue freed and its
// waiting receivers woken), off both lists, its memory returned.
FEN_FUNC(SockRecordRelease) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    fen::St16(r, r[4] + kSockFlags, 0);
    const u32 kind = fen::Ld8(r, r[4] + kSockKind);
    if (kind == kSockKindStream || kind == kSockKindSsl) {
        r[0] = fen::Ld32(r, r[4] + kSockWorkerBlock2);
        FEN_CALL_NTH(SockWorkerStop, 1);
        r[0] = fen::Ld32(r, r[4] + kSockWorkerBlock1);
        FEN_CALL_NTH(SockWorkerStop, 2);
    } else if (kind == kSockKindDatagram) {
        r[5] = fen::Ld32(r, r[4] + kSockWorkerBlock1);
        r[6] = fen::Ld32(r, r[5] + kSw1DatagramHead);
        while (r[6] != 0) {
            FEN_CYCLES(6);
            r[0] = r[6];
            r[6] = fen::Ld32(r, r[6] + kSdNext);
            FEN_CALL_ADDRESS_NTH(ReleaseRoutine(r), 1);
        }
        FEN_CYCLES(6);
        fen::St16(r, r[5] + kSw1DatagramBytes, 0);
        fen::St32(r, r[5] + kSw1DatagramTail, 0);
        fen::St32(r, r[5] + kSw1DatagramHead, 0);
        r[0] = r[5] + kSw1DatagramWaiters;
        FEN_CALL(SysThreadWakeupQueue);
        r[0] = r[5];
        FEN_CALL_NTH(SockWorkerStop, 3);
    } else if (kind == kSockKindDefault) {
        r[0] = fen::Ld32(r, r[4] + kSockWorkerBlock2);
        FEN_CALL_NTH(SockWorkerStop, 4);
    }
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(SockLiveListRemove);
    r[0] = r[4];
    FEN_CALL(SockClosedListRemove);
    r[0] = r[4];
    FEN_CALL_ADDRESS_NTH(ReleaseRoutine(r), 2);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (worker): waits for its thread to end, then answers every command still
// queued with -11 and frees it, thread switching held meanwhile.
FEN_FUNC(SockWorkerStop) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = r[4] + kSwThread;
    FEN_CALL(SysThreadJoin);
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    FEN_CALL(SysRescheduleDisable);
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[4] + kSwQueue;
        r[1] = r[fen::SP];
        r[2] = 0;
        FEN_CALL(SysMessageReceive);
        if (r[0] == 0) break;
        FEN_CYCLES(4);
        r[6] = fen::Ld32(r, r[fen::SP]);
        if (r[6] == 0) continue;
        r[0] = fen::Ld32(r, r[6] + kSmReply);
        if (r[0] != 0) {
            r[1] = Err(-11);
            r[2] = 0;
            FEN_CALL(SysMessageSend);
        }
        r[0] = r[6];
        FEN_CALL(SockMsgFree);
    }
    FEN_CALL(SysRescheduleEnable);
    FEN_CALL(SysThreadYield);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// () -> 0 once the sockets, the IP stack and its threads have stopped and the
// library's resources are back; the pool release's -1 while command messages
// are still out (then the stack and the configuration stay).
FEN_FUNC(SockCleanup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kCleanupFillPool);
    if (fen::Ld32(r, r[0]) == 0) fen::St32(r, r[0], fen::Ld32(r, fen::Ld32(r, kCleanupFillSourcePool)));
    FEN_CALL_NTH(SockShutdownAll, 1);
    while (r[0] == Err(-26)) {
        FEN_CYCLES(4);
        r[0] = kStopPause;
        FEN_CALL(SysThreadSleep);
        FEN_CALL_NTH(SockShutdownAll, 2);
    }
    FEN_CALL(SockMsgPoolRelease);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (static_cast<s32>(r[4]) < 0) FEN_POP_RETURN(kR4);
    FEN_CALL(IpStackStop);
    r[0] = 0;
    FEN_CALL(IpSetSecondHook);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, fen::Ld32(r, kCleanupConfigWordPool));
    if (fen::Ld32(r, r[1] + kStcCallerArea) == 0) {
        r[0] = fen::Ld32(r, fen::Ld32(r, kCleanupStackAreaPool) + kStackAreaWord);
        r[12] = fen::Ld32(r, r[1] + kStcRelease);
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kCleanupConfigWordPool), 0);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}
