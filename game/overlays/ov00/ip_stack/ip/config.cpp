// The stack's small services: the pause of every polling wait and the
// default routines IpStackState points to when the configuration names none.
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"

using namespace ov00;

// Sleeps for pollPause, or with none gives the processor to the other ready
// threads of the caller's priority.
FEN_FUNC(IpPollPause) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpPollPause);
    if (r[0] != 0) {
        FEN_CALL(SysThreadSleep);
    } else {
        FEN_CALL(SysThreadYieldRoundRobin);
    }
    FEN_POP_RETURN(kR4);
}

// The default buffer routines and address-ready routine: no block, nothing done.
FEN_FUNC(IpCallbackNop) {
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// The default link-state routine: the link counts as up.
FEN_FUNC(IpCallbackTrue) {
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_RETURN_LR();
}

namespace {
// IpStackStart's words: StartEmptyHook's argument, the configuration pointer
// (the word that holds the socket layer's SockLibConfig).
constexpr u32 kStartHookArgPool = 0x022CCDC4, kConfigPointerPool = 0x022CCDC8;
// IpSocketLayerStart's: the first socket record's kind and the record that
// keeps it.
constexpr u32 kFirstSocketKindPool = 0x022CCE04, kSocketLayerRecordPool = 0x022CCE08;
// IpStackBuildConfig's.
constexpr u32 kBuildConfigPointerPool = 0x022CCF40, kStackConfigPool = 0x022CCF44, kSockLibStatePool = 0x022CCF48,
              kSockStateWord32Pool = 0x022CCF4C, kTcpWindowRecordPool = 0x022CCF50, kTcpWindowClearPool = 0x022CCF54,
              kReadyDhcpPool = 0x022CCF58, kReadyFixedPool = 0x022CCF5C, kRxHookPool = 0x022CCF60,
              kSecondHookPool = 0x022CCF64;
// IpStackConfigure's.
constexpr u32 kConfigureHookArgPool = 0x022C8464, kRandMulLowPool = 0x022C846C, kRandMulHighPool = 0x022C8470,
              kRandAddLowPool = 0x022C8474, kNopRoutinePool = 0x022C8478, kDefaultMssPool = 0x022C847C,
              kTrueRoutinePool = 0x022C8480, kPortRangePool = 0x022C8484, kPriorityWordPool = 0x022C848C,
              kFirstEntryPool = 0x022C8490, kFirstThreadPool = 0x022C8494, kFirstStackPool = 0x022C8498,
              kSecondThreadPool = 0x022C849C, kSecondEntryPool = 0x022C84A0, kSecondStackPool = 0x022C84A4;
// The timer thread's record (stop request, join), the receive thread's
// (destroy), and IpThreadsSetPriority's words.
constexpr u32 kStopTimerThreadPool = 0x022C84F0, kJoinTimerThreadPool = 0x022C8544, kDestroyRxThreadPool = 0x022C8548;
constexpr u32 kSetPriorityWordPool = 0x022C857C, kSetPriorityFirstPool = 0x022C8580,
              kSetPrioritySecondPool = 0x022C8584;
// ConnMgrHookSet's connection-manager callback record (+40 the receive routine).
constexpr u32 kConnMgrCallbacksPool = 0x022D7200, kConnMgrRxRoutine = 40;
// IpAddrReadyFixed's and IpAddrReadyDhcp's.
constexpr u32 kReadyConfigPointerPool = 0x022CCFBC, kReadyOwnAddrPool = 0x022CCFC0, kReadyNetMaskPool = 0x022CCFC4,
              kReadyGatewayPool = 0x022CCFC8, kReadyDnsPool = 0x022CCFCC, kReadySockStatePool = 0x022CCFD0,
              kReadyDhcpSockStatePool = 0x022CCFE8;
// SockMsgPoolCreate's: the free-record queue and the word that keeps the block.
constexpr u32 kFreeMsgQueuePool = 0x022CD090, kMsgBlockWordPool = 0x022CD094;

// SockLibConfig, SockLibState and IpStackConfig fields.
constexpr u32 kLcDhcp = 0, kLcOwnAddr = 4, kLcNetMask = 8, kLcGateway = 0x0C, kLcDns1 = 0x10, kLcDns2 = 0x14,
              kLcAlloc = 0x18, kLcRelease = 0x1C, kLcMessages = 0x20, kLcRingSize = 0x24, kLcRingBuffer = 0x28,
              kLcPriority = 0x2C, kLcMtu = 0x30, kLcWindow = 0x34;
constexpr u32 kLsWord0 = 0, kLsRequested = 4, kLsMode = 8, kLsAlloc = 0x14, kLsRelease = 0x18, kLsWord32 = 0x20,
              kLsWord36 = 0x24, kLsWord40 = 0x28, kLsWord60 = 0x3C, kLsConfigured = 2;
constexpr u32 kScFlags = 0, kScAlloc = 4, kScFree = 8, kScReady = 0x0C, kScLinkState = 0x10, kScSeedLow = 0x14,
              kScSeedHigh = 0x18, kScRingBuffer = 0x1C, kScRingSize = 0x20, kScMss = 0x24, kScRequested = 0x28,
              kScPollPause = 0x2C, kStackConfigBytes = 48;
constexpr u32 kDefaultRingSize = 0x4000, kDefaultMtu = 0x240, kDefaultWindow = 0x10C0, kDefaultPriority = 11;
constexpr u32 kIpTcpHeaders = 40, kThreadStackBytes = 0x800, kSockMsgBytes = 44;
} // namespace

// Starts the stack once: keeps the configuration, builds the stack's own and
// starts the socket layer's pool and first record.
FEN_FUNC(IpStackStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kStartHookArgPool);
    FEN_CALL(StartEmptyHook);
    r[1] = fen::Ld32(r, kConfigPointerPool);
    if (fen::Ld32(r, r[1]) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    fen::St32(r, r[1], r[4]);
    FEN_CALL(IpStackBuildConfig);
    FEN_CALL(IpSocketLayerStart);
    FEN_POP_RETURN(kR4);
}

// The socket message pool, then the first socket record.
FEN_FUNC(IpSocketLayerStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kConfigPointerPool)) + kLcMessages);
    FEN_CALL(SockMsgPoolCreate);
    r[4] = r[0];
    if (static_cast<s32>(r[4]) >= 0) {
        r[0] = fen::Ld32(r, kFirstSocketKindPool);
        FEN_CALL(SockRecordCreate);
        fen::St32(r, fen::Ld32(r, kSocketLayerRecordPool) + 12, r[0]);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// The stack's start-up record from the socket layer's configuration, with
// its defaults; the threads' priority, the receive and second hooks; then
// the stack is configured from it.
FEN_FUNC(IpStackBuildConfig) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kBuildConfigPointerPool)); // L
    r[5] = fen::Ld32(r, kStackConfigPool);                      // C
    r[6] = fen::Ld32(r, kSockLibStatePool);                     // S
    r[0] = r[5];
    r[1] = 0;
    r[2] = kStackConfigBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(14);
    fen::St32(r, r[6] + kLsAlloc, fen::Ld32(r, r[4] + kLcAlloc));
    fen::St32(r, r[6] + kLsRelease, fen::Ld32(r, r[4] + kLcRelease));
    fen::St32(r, r[6] + kLsWord32, fen::Ld32(r, kSockStateWord32Pool));
    fen::St32(r, r[6] + kLsWord36, 0);
    fen::St32(r, r[6] + kLsWord40, 0);
    fen::St32(r, r[6] + kLsWord60, fen::Ld32(r, r[6] + kLsWord0));
    r[0] = fen::Ld32(r, r[4] + kLcRingSize);
    fen::St32(r, r[5] + kScRingSize, r[0] != 0 ? r[0] : kDefaultRingSize);
    r[0] = fen::Ld32(r, r[4] + kLcRingBuffer);
    fen::St32(r, r[5] + kScRingBuffer, r[0]);
    if (r[0] == 0) {
        // Not checked: a failed allocation leaves no ring (frames are dropped).
        r[0] = fen::Ld32(r, r[5] + kScRingSize);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kLcAlloc));
        fen::St32(r, r[5] + kScRingBuffer, r[0]);
    }
    FEN_CYCLES(16);
    r[7] = fen::Ld32(r, r[4] + kLcMtu);
    if (r[7] == 0) r[7] = kDefaultMtu;
    r[0] = fen::Ld32(r, r[4] + kLcWindow);
    if (r[0] == 0) r[0] = kDefaultWindow;
    r[1] = fen::Ld32(r, kTcpWindowRecordPool);
    fen::St16(r, r[1] + 2, r[0]);
    fen::St16(r, r[1] + 4, fen::Asr(r[0] + fen::Lsr(r[0], 31), 1)); // halved, toward zero
    fen::St32(r, r[5] + kScMss, r[7] - kIpTcpHeaders);
    fen::St32(r, fen::Ld32(r, kTcpWindowClearPool), 0);
    if (fen::Ld32(r, r[4] + kLcDhcp) != 0) {
        fen::St32(r, r[5] + kScFlags, 0);
        fen::St32(r, r[5] + kScReady, fen::Ld32(r, kReadyDhcpPool));
        fen::St32(r, r[6] + kLsMode, 1);
        fen::St32(r, r[5] + kScRequested, fen::Ld32(r, r[6] + kLsRequested));
    } else {
        fen::St32(r, r[6] + kLsMode, 0);
        fen::St32(r, r[5] + kScFlags, 1);
        fen::St32(r, r[5] + kScReady, fen::Ld32(r, kReadyFixedPool));
    }
    r[0] = fen::Ld32(r, r[4] + kLcPriority);
    if (r[0] == 0) r[0] = kDefaultPriority;
    FEN_CALL(IpThreadsSetPriority);
    r[0] = fen::Ld32(r, kRxHookPool);
    FEN_CALL(ConnMgrHookSet);
    r[0] = fen::Ld32(r, kSecondHookPool);
    FEN_CALL(IpSetSecondHook);
    r[0] = r[5];
    FEN_CALL(IpStackConfigure);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {
// SysThreadCreate(record, entry, 0, stack top, 0x800 bytes, the priority
// word) for one of the stack's threads.
fen::Flow CreateThread(fen::Frame& f, u32* r, u32 recordPool, u32 entryPool, u32 stackPool, u32 nth) {
    r[0] = fen::Ld32(r, recordPool);
    r[1] = fen::Ld32(r, entryPool);
    r[2] = 0;
    r[3] = fen::Ld32(r, stackPool);
    fen::OutArg(r, 0, kThreadStackBytes);
    fen::OutArg(r, 1, fen::Ld32(r, fen::Ld32(r, kPriorityWordPool)));
    FEN_CALL_NTH(SysThreadCreate, nth);
    return fen::Flow::Next;
}
} // namespace

// IpStackState from the start-up record (with its defaults), the random
// generator and the first local port, the own hardware address; then the
// two threads are made and woken.
FEN_FUNC(IpStackConfigure) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, kIpStatePoolInput);
    r[0] = fen::Ld32(r, kConfigureHookArgPool);
    FEN_CALL(StartEmptyHook);
    r[0] = fen::Ld32(r, r[4] + kScSeedLow);
    r[1] = fen::Ld32(r, r[4] + kScSeedHigh);
    if (r[0] == 0 && r[1] == 0) FEN_CALL(SysTickGet);
    FEN_CYCLES(24);
    fen::St32(r, r[5] + kIpRandState, r[0]);
    fen::St32(r, r[5] + kIpRandState + 4, r[1]);
    fen::St32(r, r[5] + kIpRandMul, fen::Ld32(r, kRandMulLowPool));
    fen::St32(r, r[5] + kIpRandMul + 4, fen::Ld32(r, kRandMulHighPool));
    fen::St32(r, r[5] + kIpRandAdd, fen::Ld32(r, kRandAddLowPool));
    fen::St32(r, r[5] + kIpRandAdd + 4, 0);
    r[0] = fen::Ld32(r, r[4] + kScAlloc);
    r[1] = fen::Ld32(r, r[4] + kScFree);
    if (r[0] == 0 || r[1] == 0) r[0] = r[1] = fen::Ld32(r, kNopRoutinePool);
    fen::St32(r, r[5] + kIpBufAllocFn, r[0]);
    fen::St32(r, r[5] + kIpBufFreeFn, r[1]);
    fen::St32(r, r[5] + kIpConfigFlags, fen::Ld32(r, r[4] + kScFlags));
    r[0] = fen::Ld32(r, r[4] + kScMss);
    fen::St16(r, r[5] + kIpTcpMss, r[0] != 0 ? r[0] : fen::Ld32(r, kDefaultMssPool));
    fen::St32(r, r[5] + kIpRequestedAddr, fen::Ld32(r, r[4] + kScRequested));
    fen::St32(r, r[5] + kIpPollPause, fen::Ld32(r, r[4] + kScPollPause));
    r[0] = fen::Ld32(r, r[4] + kScReady);
    fen::St32(r, r[5] + kIpModeHook, r[0] != 0 ? r[0] : fen::Ld32(r, kNopRoutinePool));
    r[0] = fen::Ld32(r, r[4] + kScLinkState);
    fen::St32(r, r[5] + kIpLinkStateFn, r[0] != 0 ? r[0] : fen::Ld32(r, kTrueRoutinePool));
    fen::St32(r, r[5] + kIpRxRingBase, fen::Ld32(r, r[4] + kScRingBuffer));
    fen::St32(r, r[5] + kIpRxRingSize, fen::Ld32(r, r[4] + kScRingSize));
    fen::St32(r, r[5] + kIpRxRead, 0);
    fen::St32(r, r[5] + kIpRxWrite, 0);
    // One random step in place; the first local port is 1024 plus the new
    // high word scaled to the port range.
    r[1] = IpRandomStep(r, r[5]);
    fen::St16(r, r[5] + kIpNextLocalPort, kIpFirstLocalPort + fen::UMulHi(r[1], fen::Ld32(r, kPortRangePool)));
    r[0] = fen::Ld32(r, kIpOwnMacPool);
    FEN_CALL(SysFixedBytes6Copy);
    fen::St8(r, r[5] + kIpAddrConflict, 0);
    FEN_DO(CreateThread(f, r, kFirstThreadPool, kFirstEntryPool, kFirstStackPool, 1));
    FEN_DO(CreateThread(f, r, kSecondThreadPool, kSecondEntryPool, kSecondStackPool, 2));
    r[0] = fen::Ld32(r, kFirstThreadPool);
    FEN_CALL_NTH(SysThreadWakeupDirect, 1);
    r[0] = fen::Ld32(r, kSecondThreadPool);
    FEN_CALL_NTH(SysThreadWakeupDirect, 2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// The priority word and both threads' priority (before the threads exist
// only the word takes effect).
FEN_FUNC(IpThreadsSetPriority) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kSetPriorityWordPool), r[4]);
    r[0] = fen::Ld32(r, kSetPriorityFirstPool);
    r[1] = r[4];
    FEN_CALL_NTH(SysThreadSetPriority, 1);
    r[0] = fen::Ld32(r, kSetPrioritySecondPool);
    r[1] = r[4];
    FEN_CALL_NTH(SysThreadSetPriority, 2);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(IpSetSecondHook) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kIpStatePoolInput) + kIpSecondHook, r[0]);
    FEN_RETURN_LR();
}

// The routine the connection manager calls for every received data frame.
FEN_FUNC(ConnMgrHookSet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    fen::St32(r, fen::Ld32(r, kConnMgrCallbacksPool) + kConnMgrRxRoutine, r[4]);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4);
}

// Asks the timer thread once to leave its loop; 1 when it has ended.
FEN_FUNC(IpTimerStopRequest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[0] = fen::Ld32(r, kStopTimerThreadPool);
    FEN_CALL(SysThreadIsTerminated);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kIpStatePoolInput);
    if (r[4] == 0 && fen::Ld32(r, r[1] + kIpTimerStop) == 0) {
        fen::St32(r, r[1] + kIpTimerStop, 1);
        r[0] = fen::Ld32(r, kStopTimerThreadPool);
        FEN_CALL(SysThreadWakeupDirect);
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// Ends both threads, drops the address configuration and the ring.
FEN_FUNC(IpStackStop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(IpTimerStopRequest);
    r[0] = fen::Ld32(r, kJoinTimerThreadPool);
    FEN_CALL(SysThreadJoin);
    r[0] = fen::Ld32(r, kDestroyRxThreadPool);
    FEN_CALL(SysThreadDestroy);
    r[4] = fen::Ld32(r, kIpStatePoolInput);
    fen::St32(r, r[4] + kIpRxWaiter, 0);
    r[0] = 0;
    FEN_CALL(IpAddrClear);
    fen::St32(r, r[4] + kIpRxRingBase, 0);
    fen::St32(r, r[4] + kIpRxRingSize, 0);
    FEN_POP_RETURN(kR4);
}

// The fixed address configuration, and configuration marked finished.
FEN_FUNC(IpAddrReadyFixed) {
    FEN_CYCLES(16);
    r[0] = fen::Ld32(r, fen::Ld32(r, kReadyConfigPointerPool));
    fen::St32(r, fen::Ld32(r, kReadyOwnAddrPool), fen::Ld32(r, r[0] + kLcOwnAddr));
    fen::St32(r, fen::Ld32(r, kReadyNetMaskPool), fen::Ld32(r, r[0] + kLcNetMask));
    fen::St32(r, fen::Ld32(r, kReadyGatewayPool), fen::Ld32(r, r[0] + kLcGateway));
    fen::St32(r, fen::Ld32(r, kReadyDnsPool), fen::Ld32(r, r[0] + kLcDns1));
    fen::St32(r, fen::Ld32(r, kReadyDnsPool) + 4, fen::Ld32(r, r[0] + kLcDns2));
    r[1] = fen::Ld32(r, kReadySockStatePool);
    fen::St32(r, r[1] + kLsMode, fen::Ld32(r, r[1] + kLsMode) | kLsConfigured);
    FEN_RETURN_LR();
}

FEN_FUNC(IpAddrReadyDhcp) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kReadyDhcpSockStatePool);
    fen::St32(r, r[1] + kLsMode, fen::Ld32(r, r[1] + kLsMode) | kLsConfigured);
    FEN_RETURN_LR();
}

// The connection manager's link information while it is connected to an
// access point and the link may be used, else 0.
FEN_FUNC(IpLinkInfoIfConnected) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(ConnMgrBlock);
    r[4] = r[0];
    r[5] = 0;
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    if (r[4] != 0 && fen::Ld32(r, r[4] + kCmState) == kCmsConnected && fen::Ld8(r, r[4] + kCmResetIssued) == 0)
        r[5] = r[4] + kCmApDesc + kCdBssid;
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(IpLinkConnected) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(IpLinkInfoIfConnected);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The socket message pool: the free-record queue's slots, then n records of
// 44 bytes, each put into the queue; -1 when no block could be had.
FEN_FUNC(SockMsgPoolCreate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = (4 * r[4] + 3) & ~3u;
    r[0] = r[5] + ((kSockMsgBytes * r[4] + 3) & ~3u);
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kConfigPointerPool)) + kLcAlloc));
    r[6] = r[0];
    if (r[6] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::Ld32(r, kFreeMsgQueuePool);
    r[1] = r[6];
    r[2] = r[4];
    FEN_CALL(SysMessageQueueInit);
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[4]); r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[6] + r[5] + kSockMsgBytes * r[7];
        FEN_CALL(SockMsgFree);
    }
    fen::St32(r, fen::Ld32(r, kMsgBlockWordPool), r[6]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
