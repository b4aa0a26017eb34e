// One HTTP exchange of a session on its own thread: resolve the host, open
// the IP stack's current connection (through SSL for the secure scheme), send
// the request text, gather the reply into the receive buffer until it is
// complete, ended, stopped or idle too long, and leave the session's status.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

using namespace ov00;

namespace {

constexpr u32 kGlobalFlagPool = 0x022DD344, kThreadEntryPool = 0x022DD348;
constexpr u32 kRxCapacityPool = 0x022DD470, kTxCapacityPool = 0x022DD474, kResolvePool = 0x022DD488;
constexpr u32 kHeaderEndPool = 0x022DD568, kLengthNamePool = 0x022DD56C, kLineEndPool = 0x022DD570;
constexpr u32 kDefaultIdlePool = 0x022DD87C, kSslVerifyPool = 0x022DD880, kSslRootsPool = 0x022DD884,
              kNetworkUsablePool = 0x022DD888, kIdleDivisorPool = 0x022DD88C;
constexpr u32 kSvcqSslRootCount = 12;
constexpr u32 kIdleSleep = 10, kBodySkip = 4;

// Lock, one word's store, unlock: the counters and the stop flag are shared
// with other threads under their mutexes.
fen::Flow LockedStore(fen::Frame& f, u32* r, u32 mutex, u32 address, u32 value, u32 nthSysMutexLock,
                      u32 nthSysMutexUnlock) {
    fen::Push(r, kR4 | kR5 | kR6);
    r[4] = mutex, r[5] = address, r[6] = value;
    r[0] = r[4];
    FEN_CALL_NTH(SysMutexLock, nthSysMutexLock);
    fen::St32(r, r[5], r[6]);
    r[0] = r[4];
    FEN_CALL_NTH(SysMutexUnlock, nthSysMutexUnlock);
    fen::Pop(r, kR4 | kR5 | kR6);
    return fen::Flow::Next;
}

} // namespace

// (session, priority) prepares the stop flag and both mutexes and starts the
// exchange thread on the session's own stack unless one still runs.
FEN_FUNC(SvcqExchangeStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[4] + kSqsStop, 0);
    r[0] = r[4] + kSqsStopMutex;
    FEN_CALL(SysMutexInit);
    r[0] = r[4] + kSqsCountersMutex;
    FEN_CALL_NTH(SysMutexInit, 2);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, kGlobalFlagPool), fen::Ld32(r, r[4] + kSqsFlagWord) == 1 ? 1 : 0);
    if (fen::Ld32(r, r[4] + kSqsThread + kSvcqThreadId) != 0) {
        r[0] = r[4] + kSqsThread;
        FEN_CALL(SysThreadIsTerminated);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_DO(svcq::CreateAndWake(f, r, r[4] + kSqsThread, fen::Ld32(r, kThreadEntryPool), r[4], r[4] + kSvcqStackBytes,
                               r[5]));
    FEN_POP_RETURN(kR4 | kR5);
}

// (session) asks a begun session's exchange to stop and waits for its thread.
FEN_FUNC(SvcqStopSubRequest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kSqsBegun) != kSvcqBegunMarker) FEN_POP_RETURN(kR4);
    FEN_DO(LockedStore(f, r, r[4] + kSqsStopMutex, r[4] + kSqsStop, 1, 1, 1));
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kSqsThread + kSvcqThreadId) != 0) {
        r[0] = r[4] + kSqsThread;
        FEN_CALL(SysThreadJoin);
    }
    FEN_POP_RETURN(kR4);
}

// (session) -> 1 to go on after feeding entropy (secure) and a sleep of 10;
// 0 when a stop was asked.
FEN_FUNC(SvcqExchangeTick) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kSqsSecure) == 1) {
        r[0] = r[4] + kSqsEntropy;
        FEN_CALL(SysEntropyGather);
        r[0] = r[4] + kSqsEntropy;
        r[1] = kSvcqEntropyBytes;
        FEN_CALL(SslRandomAddEntropy);
    }
    FEN_CYCLES(4);
    r[0] = r[4] + kSqsStopMutex;
    FEN_CALL(SysMutexLock);
    r[5] = fen::Ld32(r, r[4] + kSqsStop);
    r[0] = r[4] + kSqsStopMutex;
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(3);
    if (r[5] == 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = kIdleSleep;
    FEN_CALL(SysThreadSleep);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// (session) clears and fills the exchange's connection record and selects it.
FEN_FUNC(SvcqExchangeConnSetup) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kSqsConn;
    r[1] = 0;
    r[2] = kIpConnBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(8);
    r[0] = r[4] + kSqsConn;
    fen::St32(r, r[0] + kIcRxCapacity, fen::Ld32(r, kRxCapacityPool));
    fen::St32(r, r[0] + kIcRxBuffer, fen::Ld32(r, r[4] + kSqsWorkA));
    fen::St32(r, r[0] + kIcTxCapacity, fen::Ld32(r, kTxCapacityPool));
    fen::St32(r, r[0] + kIcTxBuffer, fen::Ld32(r, r[4] + kSqsWorkB));
    FEN_CALL(IpConnSelect);
    FEN_POP_RETURN(kR4);
}

// (session) -> the server address the name resolution gives for the host text, 0 when none.
FEN_FUNC(SvcqExchangeResolveHost) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, r[0] + kSqsHost);
    FEN_CALL_ADDRESS(fen::Ld32(r, kResolvePool));
    FEN_POP_RETURN(kR4);
}

// (session) -> 1 once the reply's header block has ended, with the body bytes
// received so far and the announced length recorded; 0 before.
FEN_FUNC(SvcqExchangeProgress) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSqsReceive + kSqbBase);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kHeaderEndPool);
    FEN_CALL(StrFindSubstring);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_DO(LockedStore(f, r, r[4] + kSqsCountersMutex, r[4] + kSqsReceived,
                       fen::Ld32(r, r[4] + kSqsReceive + kSqbCursor) - (r[0] + kBodySkip), 1, 1));
    r[0] = r[5];
    r[1] = fen::Ld32(r, kLengthNamePool);
    FEN_CALL_NTH(StrFindSubstring, 2);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[6] = r[0];
    r[0] = fen::Ld32(r, kLengthNamePool);
    FEN_CALL(StrLength);
    r[6] += r[0]; // the value
    r[0] = r[6];
    r[1] = fen::Ld32(r, kLineEndPool);
    FEN_CALL_NTH(StrFindSubstring, 3);
    FEN_CYCLES(4);
    // Without a line end the value runs to the end of the text.
    r[7] = r[0];
    r[5] = r[7] != 0 ? fen::Ld8(r, r[7]) : 0;
    if (r[7] != 0) fen::St8(r, r[7], 0);
    r[0] = r[6];
    FEN_CALL(StrToInt);
    FEN_DO(LockedStore(f, r, r[4] + kSqsCountersMutex, r[4] + kSqsAnnounced, r[0], 2, 2));
    FEN_CYCLES(3);
    if (r[7] != 0) fen::St8(r, r[7], r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {

// The exchange thread's registers: r4 session, r5 idle limit T, r6 header
// block ended, r7:r8 the tick of the last data; its frame holds the count word.
constexpr u32 kExchangeSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;
constexpr u32 kPendingSlot = 0, kExchangeFrame = 8;

// Status s (stored first), then the connection closed and let go.
fen::Flow CloseAndEnd(fen::Frame& f, u32* r, u32 status, bool storeFirst, u32 nthIpConnClose, u32 nthIpConnWaitIdle,
                      u32 nthIpConnClearHead, u32 nthIpConnDeselect) {
    if (storeFirst) fen::St32(r, r[4] + kSqsStatus, status);
    FEN_CALL_NTH(IpConnClose, nthIpConnClose);
    FEN_CALL_NTH(IpConnWaitIdle, nthIpConnWaitIdle);
    FEN_CALL_NTH(IpConnClearHead, nthIpConnClearHead);
    FEN_CALL_NTH(IpConnDeselect, nthIpConnDeselect);
    FEN_CYCLES(3);
    if (!storeFirst) fen::St32(r, r[4] + kSqsStatus, status);
    r[fen::SP] += kExchangeFrame;
    FEN_POP_RETURN(kExchangeSaved);
}

fen::Flow Tick(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[4];
    FEN_CALL_NTH(SvcqExchangeTick, nth);
    return fen::Flow::Next;
}

// One pass of the receive loop; r9 = 1 when the reply is complete, 2 when it
// failed with the status in r0, 0 to go on.
fen::Flow ReceivePass(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(8);
    r[9] = 0;
    if (fen::Ld32(r, fen::Ld32(r, kNetworkUsablePool)) == 0) {
        r[9] = 2, r[0] = kSvcqSendFailed;
        return fen::Flow::Next;
    }
    FEN_CALL(IpConnPending);
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + kPendingSlot, r[0]);
    if (static_cast<s32>(r[0]) < 0) {
        r[9] = 1;
        return fen::Flow::Next;
    }
    if (static_cast<s32>(r[0]) > 0) {
        FEN_CALL(SysTickGet);
        r[7] = r[0], r[8] = r[1];
        r[0] = r[fen::SP] + kPendingSlot;
        FEN_CALL(IpConnWaitReadable);
        FEN_CYCLES(10);
        if (r[0] == 0) {
            r[9] = 1;
            return fen::Flow::Next;
        }
        const u32 receive = r[4] + kSqsReceive;
        const u32 room = fen::Ld32(r, receive + kSqbEnd) - 1 - fen::Ld32(r, receive + kSqbCursor);
        u32 count = fen::Ld32(r, r[fen::SP] + kPendingSlot);
        if (static_cast<s32>(count) > static_cast<s32>(room)) count = room;
        fen::Push(r, kR10);
        r[10] = count;
        r[1] = fen::Ld32(r, receive + kSqbCursor);
        r[2] = r[10];
        FEN_CALL(SysByteCopy);
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kSqsReceive + kSqbCursor) + r[10];
        fen::St32(r, r[4] + kSqsReceive + kSqbCursor, r[0]);
        fen::St8(r, r[0], 0);
        if (r[6] == 1) {
            r[0] = r[4] + kSqsCountersMutex;
            FEN_CALL(SysMutexLock);
            fen::St32(r, r[4] + kSqsReceived, fen::Ld32(r, r[4] + kSqsReceived) + r[10]);
            r[0] = r[4] + kSqsCountersMutex;
            FEN_CALL(SysMutexUnlock);
        } else {
            r[0] = r[4];
            FEN_CALL(SvcqExchangeProgress);
            r[6] = r[0];
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[fen::SP] + 4 + kPendingSlot);
        const bool full = r[0] > r[10];
        if (!full) r[0] = r[10];
        fen::Pop(r, kR10);
        FEN_CALL(IpConnRead);
        if (full) {
            r[9] = 1;
            return fen::Flow::Next;
        }
    }
    FEN_CYCLES(6);
    const s32 announced = static_cast<s32>(fen::Ld32(r, r[4] + kSqsAnnounced));
    if (announced >= 0 && static_cast<s32>(fen::Ld32(r, r[4] + kSqsReceived)) >= announced) {
        r[9] = 1;
        return fen::Flow::Next;
    }
    FEN_CALL_NTH(SysTickGet, 2);
    FEN_CYCLES(8);
    {
        const fen::u64 now = fen::u64{r[1]} << 32 | r[0], last = fen::u64{r[8]} << 32 | r[7];
        const fen::u64 scaled = (now - last) << 6;
        r[0] = static_cast<u32>(scaled), r[1] = static_cast<u32>(scaled >> 32);
        r[2] = fen::Ld32(r, kIdleDivisorPool), r[3] = 0;
    }
    FEN_CALL(HookDivU64);
    FEN_CYCLES(5);
    const s64 elapsed = static_cast<s64>(fen::u64{r[1]} << 32 | r[0]);
    if (elapsed >= static_cast<s64>(static_cast<s32>(r[5]))) {
        r[9] = 2, r[0] = kSvcqIdle;
        return fen::Flow::Next;
    }
    FEN_DO(Tick(f, r, nth));
    if (r[0] == 0) r[9] = 2, r[0] = kSvcqStopped;
    return fen::Flow::Next;
}

} // namespace

// The exchange thread's program; its argument is the session.
FEN_FUNC(SvcqExchangeThread) {
    FEN_CYCLES(8);
    fen::Push(r, kExchangeSaved | kLr);
    r[fen::SP] -= kExchangeFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSqsIdleTimeout);
    if (static_cast<s32>(r[5]) <= 0) r[5] = fen::Ld32(r, kDefaultIdlePool);
    FEN_CALL(SvcqExchangeConnSetup);
    r[0] = r[4];
    FEN_CALL(SvcqExchangeResolveHost);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        fen::St32(r, r[4] + kSqsStatus, kSvcqUnresolved);
        r[fen::SP] += kExchangeFrame;
        FEN_POP_RETURN(kExchangeSaved);
    }
    fen::St32(r, r[4] + kSqsServer, r[0]);
    FEN_CALL(IpConnReset);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kSqsSecure) == 1) {
        r[0] = r[4] + kSqsSsl;
        r[1] = 0;
        r[2] = kSvcqSslContextBytes;
        FEN_CALL_NTH(SysByteFill, 1);
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kSqsSsl + kSslVerifyCallback, fen::Ld32(r, kSslVerifyPool));
        fen::St32(r, r[4] + kSqsSsl + kSslHostName, fen::Ld32(r, r[4] + kSqsHost));
        fen::St32(r, r[4] + kSqsConn + kIcSslSession, r[4] + kSqsSsl);
        r[0] = fen::Ld32(r, kSslRootsPool);
        r[1] = kSvcqSslRootCount;
        FEN_CALL(IpConnSetSslRoots);
        r[0] = 1;
        FEN_CALL(IpConnSetSsl);
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = fen::Ld16(r, r[4] + kSqsPort);
    r[2] = fen::Ld32(r, r[4] + kSqsServer);
    FEN_CALL(IpConnSetEndpoints);
    FEN_CALL(IpConnOpen);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        fen::St32(r, r[4] + kSqsStatus, kSvcqNotOpened);
        FEN_CALL(IpConnClearHead);
        FEN_CALL(IpConnDeselect);
        r[fen::SP] += kExchangeFrame;
        FEN_POP_RETURN(kExchangeSaved);
    }
    r[0] = fen::Ld32(r, r[4] + kSqsRequest + kSqbBase);
    FEN_CALL(StrLength);
    r[1] = r[0];
    r[0] = fen::Ld32(r, r[4] + kSqsRequest + kSqbBase);
    FEN_CALL(IpConnWrite);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) < 1) return CloseAndEnd(f, r, kSvcqSendFailed, true, 1, 1, 2, 2);
    FEN_CALL(IpConnWriteDirect);
    FEN_DO(Tick(f, r, 1));
    if (r[0] == 0) return CloseAndEnd(f, r, kSvcqStopped, true, 2, 2, 3, 3);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kSqsReceive + kSqbBase);
    fen::St32(r, r[4] + kSqsReceive + kSqbCursor, r[0]);
    fen::St32(r, r[4] + kSqsReceive + kSqbEnd, r[0] + fen::Ld32(r, r[4] + kSqsReceive + kSqbSize));
    FEN_CALL(SysTickGet);
    r[7] = r[0], r[8] = r[1];
    r[6] = 0;
    for (;;) {
        FEN_DO(ReceivePass(f, r, 2));
        if (r[9] == 1) return CloseAndEnd(f, r, kSvcqComplete, false, 3, 3, 4, 4);
        if (r[9] == 2) return CloseAndEnd(f, r, r[0], true, 4, 4, 5, 5);
    }
}
