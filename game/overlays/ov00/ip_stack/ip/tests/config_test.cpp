// Start-up and close-down: the socket layer's configuration through the
// stack's own record into IpStackState (defaults, MSS, window halfwords,
// random seed and first port against a host model), the two threads, the
// message pool, the stop request and the stop, the link test and the
// address-ready routines. The kernel's thread calls are doubles here (they
// need a scheduler); SysMessageQueueInit and IpAddrClear run for real.
#include <gtest/gtest.h>

#include <utility>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace ip_config_test {
namespace {
using namespace iptest;
using fentest::At16, fentest::At32, fentest::At8, fentest::MemoryWatch, fentest::ZerosAt;

class IpConfigTest : public IpTest {
protected:
    static constexpr u32 kLib = 0x02150000, kConfigPtr = 0x02150100, kStackCfg = 0x02150200, kSockState = 0x02150300,
                         kWindowRec = 0x02150400, kWindowClear = 0x02150410, kPriorityWord = 0x02150420,
                         kSockLayer = 0x02150440, kQueue = 0x02150480, kBlockWord = 0x021504C0,
                         kCallbacks = 0x02150500;
    static constexpr u32 kRxThread = 0x02151000, kTimerThread = 0x02151200, kRxStack = 0x02152000,
                         kTimerStack = 0x02153000, kRing = 0x02160000, kBlock = 0x02170000;
    static constexpr u32 kAllocFn = 0x02200100, kReleaseFn = 0x02200200, kLinkFn = 0x02200300, kMac = 0x02154000,
                         kFreeRecord = 0x02155000;
    static constexpr u32 kMulLow = 0x4C957F2D, kMulHigh = 0x5851F42D, kAddLow = 0x14057B7F, kPortRange = 0x7C00;
    std::vector<u32> allocs;
    u32 nextBlock = kRing;

    void SetUp() override {
        IpTest::SetUp();
        Fill(kLib, 0x100, 0);
        Fill(kConfigPtr, 0x600, 0);
        Fill(kRxThread, 0x400, 0);
        Plant32(kSockState + 4, 0x0A000063); // the address DHCP is to request
        Plant32(kSockState + 0, 0xABCD);
        for (u32 pool : {0x022CCDC8u, 0x022CCF40u, 0x022CCFBCu}) Plant32(pool, kConfigPtr);
        Plant32(0x022CCF44, kStackCfg);
        Plant32(0x022CCF48, kSockState);
        Plant32(0x022CCF4C, 0x11223344);
        Plant32(0x022CCF50, kWindowRec);
        Plant32(0x022CCF54, kWindowClear);
        Plant32(kWindowClear, 0xFFFF);
        Plant32(0x022CCF58, IpAddrReadyDhcp_routine.address);
        Plant32(0x022CCF5C, IpAddrReadyFixed_routine.address);
        Plant32(0x022CCF60, RxIndication_routine.address);
        Plant32(0x022CCF64, 0x022CBBAA); // a second hook
        Plant32(0x022CCE04, 1);
        Plant32(0x022CCE08, kSockLayer);
        Plant32(0x022CD090, kQueue);
        Plant32(0x022CD094, kBlockWord);
        Plant32(0x022D7200, kCallbacks);
        Plant32(0x022C846C, kMulLow), Plant32(0x022C8470, kMulHigh), Plant32(0x022C8474, kAddLow);
        Plant32(0x022C8478, IpCallbackNop_routine.address);
        Plant32(0x022C847C, 536);
        Plant32(0x022C8480, IpCallbackTrue_routine.address);
        Plant32(0x022C8484, kPortRange);
        for (u32 pool : {0x022C848Cu, 0x022C857Cu}) Plant32(pool, kPriorityWord);
        Plant32(0x022C8490, IpReceiveThread_routine.address), Plant32(0x022C84A0, IpTimerThread_routine.address);
        for (u32 pool : {0x022C8494u, 0x022C8548u, 0x022C8580u}) Plant32(pool, kRxThread);
        for (u32 pool : {0x022C849Cu, 0x022C84F0u, 0x022C8544u, 0x022C8584u}) Plant32(pool, kTimerThread);
        Plant32(0x022C8498, kRxStack), Plant32(0x022C84A4, kTimerStack);
        Plant32(kIpOwnMacPool, kMac);
        Plant32(kLib + 0x18, kAllocFn);
        Plant32(kLib + 0x1C, kReleaseFn);
        Plant32(kLib + 0x20, 3);
        Fake(kAllocFn, [this](u32* r) {
            allocs.push_back(r[0]);
            const u32 b = nextBlock;
            nextBlock += 0x8000;
            return b;
        });
        for (u32 a :
             {SysThreadCreate_routine.address, SysThreadWakeupDirect_routine.address,
              SysThreadSetPriority_routine.address, SysFixedBytes6Copy_routine.address, SockMsgFree_routine.address})
            Spy(a);
        Returns(SockRecordCreate_routine.address, 0x02158000);
        Fake(SysTickGet_routine.address, [](u32* r) {
            r[0] = 0x89ABCDEF;
            r[1] = 0x01234567;
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
    }
    u32 Start() { return Call(IpStackStart_routine, {kLib}).r0; }
};

TEST_F(IpConfigTest, StartUpTakesTheConfigurationWithItsDefaults) {
    struct Case {
        const char* what;
        u32 dhcp, ringSize, ringBuffer, priority, mtu, window;
        u32 wantRing, wantRingBase, wantPriority, wantMss, wantWindow, wantHalf;
    };
    const Case cases[] = {
        // A DHCP flag with a zero low halfword is non-zero all the same.
        {"every default", 0x00010000, 0, 0, 0, 0, 0, 0x4000, kRing, 11, 536, 4288, 2144},
        {"given values", 0, 0x12000, 0x02180000, 20, 1500, 4289, 0x12000, 0x02180000, 20, 1460, 4289, 2144},
        {"a negative window halves toward zero", 1, 0, 0, 0, 0, 0xFFFFFFFD, 0x4000, kRing, 11, 536, 0xFFFD, 0xFFFF},
        // The MTU and the MSS made of it are whole words: an MSS of 0x10000 is given, its halfword 0.
        {"an MTU past a halfword", 0, 0, 0, 0, 0x00010028, 0, 0x4000, kRing, 11, 0x00010000, 4288, 2144},
    };
    constexpr u32 kTickLow = 0x89ABCDEF, kTickHigh = 0x01234567; // SysTickGet's answer
    const fen::u64 next = (fen::u64{kTickHigh} << 32 | kTickLow) * (fen::u64{kMulHigh} << 32 | kMulLow) + kAddLow;
    const u32 port = 1024 + static_cast<u32>((next >> 32) * kPortRange >> 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kConfigPtr, 0);
        // Every record the start-up writes starts distinct, so that a store of 0 shows.
        PlantDistinct(kState, 0x100, 1);
        PlantDistinct(kStackCfg, 48, 2);
        PlantDistinct(kSockState, 0x40, 3);
        PlantDistinct(kWindowRec, 8, 4);
        PlantDistinct(kQueue, 32, 5);
        Plant32(kSockState + 0, 0x5A0DABCD);
        Plant32(kSockState + 4, 0x0A000063); // the address DHCP is to request
        allocs.clear(), nextBlock = kRing, fentest::callLog.calls.clear();
        Plant32(kLib + 0x00, c.dhcp);
        Plant32(kLib + 0x24, c.ringSize), Plant32(kLib + 0x28, c.ringBuffer), Plant32(kLib + 0x2C, c.priority);
        Plant32(kLib + 0x30, c.mtu), Plant32(kLib + 0x34, c.window);
        const u32 pool = c.ringBuffer ? kRing : kRing + 0x8000; // the message block follows the ring's
        const u32 mode = c.dhcp ? 1 : 0;
        const u32 hook = c.dhcp ? IpAddrReadyDhcp_routine.address : IpAddrReadyFixed_routine.address;
        const u32 requested = c.dhcp ? 0x0A000063 : 0;
        const u32 nop = IpCallbackNop_routine.address;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Start(), 0u) << "pool and first record made";
        watch.ExpectChanges(
            {At32(kConfigPtr, kLib),
             // The start-up record, cleared first.
             At32(kStackCfg + 0x00, 1 - mode), ZerosAt(kStackCfg + 0x04, 8), At32(kStackCfg + 0x0C, hook),
             ZerosAt(kStackCfg + 0x10, 12), At32(kStackCfg + 0x1C, c.wantRingBase),
             At32(kStackCfg + 0x20, c.wantRing), At32(kStackCfg + 0x24, c.wantMss), At32(kStackCfg + 0x28, requested),
             ZerosAt(kStackCfg + 0x2C, 4),
             // The socket layer's state.
             At32(kSockState + 0x08, mode), At32(kSockState + 0x14, kAllocFn), At32(kSockState + 0x18, kReleaseFn),
             At32(kSockState + 0x20, 0x11223344), ZerosAt(kSockState + 0x24, 8), At32(kSockState + 0x3C, 0x5A0DABCD),
             At16(kWindowRec + 2, c.wantWindow), At16(kWindowRec + 4, c.wantHalf), At32(kWindowClear, 0),
             At32(kPriorityWord, c.wantPriority), At32(kCallbacks + 40, RxIndication_routine.address),
             // IpStackState.
             At8(kState + kIpAddrConflict, 0), At16(kState + kIpTcpMss, c.wantMss),
             At16(kState + kIpNextLocalPort, port), At32(kState + kIpConfigFlags, 1 - mode),
             At32(kState + kIpBufAllocFn, nop), At32(kState + kIpModeHook, hook), At32(kState + kIpPollPause, 0),
             At32(kState + kIpRxWrite, 0), At32(kState + kIpRxRead, 0), At32(kState + kIpRequestedAddr, requested),
             At32(kState + kIpSecondHook, 0x022CBBAA), At32(kState + kIpBufFreeFn, nop),
             At32(kState + kIpLinkStateFn, IpCallbackTrue_routine.address),
             At32(kState + kIpRxRingBase, c.wantRingBase), At32(kState + kIpRxRingSize, c.wantRing),
             At32(kState + kIpRandState, static_cast<u32>(next)), At32(kState + kIpRandState + 4, next >> 32),
             At32(kState + kIpRandMul, kMulLow), At32(kState + kIpRandMul + 4, kMulHigh),
             At32(kState + kIpRandAdd, kAddLow), At32(kState + kIpRandAdd + 4, 0),
             // The free-record queue over the message block's slots, the block kept, the first socket record.
             ZerosAt(kQueue, 16), At32(kQueue + 16, pool), At32(kQueue + 20, 3), ZerosAt(kQueue + 24, 8),
             At32(kBlockWord, pool), At32(kSockLayer + 12, 0x02158000)});
        std::vector<std::pair<u32, u32>> widths{
            {kConfigPtr, 4},        {kStackCfg + 0x00, 4},  {kStackCfg + 0x0C, 4},       {kStackCfg + 0x1C, 4},
            {kStackCfg + 0x20, 4},  {kStackCfg + 0x24, 4},  {kSockState + 0x08, 4},      {kSockState + 0x14, 4},
            {kSockState + 0x18, 4}, {kSockState + 0x20, 4}, {kSockState + 0x24, 4},      {kSockState + 0x28, 4},
            {kSockState + 0x3C, 4}, {kWindowRec + 2, 2},    {kWindowRec + 4, 2},         {kWindowClear, 4},
            {kPriorityWord, 4},     {kCallbacks + 40, 4},   {kState + kIpSecondHook, 4}, {kSockLayer + 12, 4}};
        if (c.dhcp) widths.push_back({kStackCfg + 0x28, 4});
        ExpectStoredWidths(watch, widths);
        std::vector<fentest::CallRow> calls;
        if (!c.ringBuffer) calls.push_back({kAllocFn, {c.wantRing}});
        for (u32 thread : {kRxThread, kTimerThread})
            calls.push_back({SysThreadSetPriority_routine.address, {thread, c.wantPriority}});
        calls.push_back({SysTickGet_routine.address, {}});
        calls.push_back({SysFixedBytes6Copy_routine.address, {kMac}});
        // Both threads made at the priority before either is woken.
        calls.push_back({SysThreadCreate_routine.address,
                         {kRxThread, IpReceiveThread_routine.address, 0, kRxStack, 0x800, c.wantPriority}});
        calls.push_back({SysThreadCreate_routine.address,
                         {kTimerThread, IpTimerThread_routine.address, 0, kTimerStack, 0x800, c.wantPriority}});
        calls.push_back({SysThreadWakeupDirect_routine.address, {kRxThread}});
        calls.push_back({SysThreadWakeupDirect_routine.address, {kTimerThread}});
        calls.push_back({kAllocFn, {12 + 132}});
        for (u32 i = 0; i < 3; i++) calls.push_back({SockMsgFree_routine.address, {pool + 12 + 44 * i}});
        calls.push_back({SockRecordCreate_routine.address, {1}});
        ExpectCallList(calls);
    }
    // Installed already: nothing changes.
    fentest::callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(IpStackStart_routine, {0x02159000}).r0, 0u);
    watch.ExpectUnchanged();
    ExpectCallList({});
}

TEST_F(IpConfigTest, TheSeedTheDefaultsAndTheFirstLocalPort) {
    constexpr u32 kReady = 0x02200400, kLinkState = 0x02200500, kRingAt = 0x02180000;
    struct Case {
        const char* what;
        u32 seedLow, seedHigh, alloc, release, flags, mss, requested, pause, ready, link, ring, ringSize;
    } cases[] = {
        {"every default, seed from the ticks", 0, 0, kAllocFn, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a low seed, a release routine alone", 5, 0, 0, kReleaseFn, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a high seed alone", 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"every field given", 0xFFFFFFFF, 0x7FFFFFFF, kAllocFn, kReleaseFn, 1, 1200, 0x0A000063, 50, kReady,
         kLinkState, kRingAt, 0x2000},
    };
    constexpr u32 kPriority = 13;
    Plant32(kPriorityWord, kPriority);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        PlantDistinct(kState, 0x100, 7);
        Fill(kStackCfg, 48, 0);
        const u32 words[][2] = {{0x00, c.flags},    {0x04, c.alloc},   {0x08, c.release},   {0x0C, c.ready},
                                {0x10, c.link},     {0x14, c.seedLow}, {0x18, c.seedHigh},  {0x1C, c.ring},
                                {0x20, c.ringSize}, {0x24, c.mss},     {0x28, c.requested}, {0x2C, c.pause}};
        for (const auto& [offset, value] : words) Plant32(kStackCfg + offset, value);
        MemoryWatch watch = WatchMemory();
        Call(IpStackConfigure_routine, {kStackCfg});
        const bool ticks = c.seedLow == 0 && c.seedHigh == 0;
        const fen::u64 seed = ticks ? 0x0123456789ABCDEFull : fen::u64{c.seedHigh} << 32 | c.seedLow;
        const fen::u64 next = seed * (fen::u64{kMulHigh} << 32 | kMulLow) + kAddLow;
        const u32 port = 1024 + static_cast<u32>((next >> 32) * kPortRange >> 32);
        ASSERT_LT(port, 1024u + kPortRange);
        const bool buffers = c.alloc != 0 && c.release != 0;
        const u32 nop = IpCallbackNop_routine.address;
        watch.ExpectChanges({At8(kState + kIpAddrConflict, 0),
                             At16(kState + kIpTcpMss, c.mss ? c.mss : 536),
                             At16(kState + kIpNextLocalPort, port),
                             At32(kState + kIpConfigFlags, c.flags),
                             At32(kState + kIpBufAllocFn, buffers ? c.alloc : nop),
                             At32(kState + kIpModeHook, c.ready ? c.ready : nop),
                             At32(kState + kIpPollPause, c.pause),
                             At32(kState + kIpRxWrite, 0),
                             At32(kState + kIpRxRead, 0),
                             At32(kState + kIpRequestedAddr, c.requested),
                             At32(kState + kIpBufFreeFn, buffers ? c.release : nop),
                             At32(kState + kIpLinkStateFn, c.link ? c.link : IpCallbackTrue_routine.address),
                             At32(kState + kIpRxRingBase, c.ring),
                             At32(kState + kIpRxRingSize, c.ringSize),
                             At32(kState + kIpRandState, static_cast<u32>(next)),
                             At32(kState + kIpRandState + 4, next >> 32),
                             At32(kState + kIpRandMul, kMulLow),
                             At32(kState + kIpRandMul + 4, kMulHigh),
                             At32(kState + kIpRandAdd, kAddLow),
                             At32(kState + kIpRandAdd + 4, 0)});
        ExpectStoredWidths(
            watch, {{kState + kIpAddrConflict, 1},  {kState + kIpTcpMss, 2},        {kState + kIpNextLocalPort, 2},
                    {kState + kIpConfigFlags, 4},   {kState + kIpBufAllocFn, 4},    {kState + kIpBufFreeFn, 4},
                    {kState + kIpModeHook, 4},      {kState + kIpPollPause, 4},     {kState + kIpRxWrite, 4},
                    {kState + kIpRxRead, 4},        {kState + kIpRequestedAddr, 4}, {kState + kIpLinkStateFn, 4},
                    {kState + kIpRxRingBase, 4},    {kState + kIpRxRingSize, 4},    {kState + kIpRandState, 4},
                    {kState + kIpRandState + 4, 4}, {kState + kIpRandMul, 4},       {kState + kIpRandMul + 4, 4},
                    {kState + kIpRandAdd, 4},       {kState + kIpRandAdd + 4, 4}});
        std::vector<fentest::CallRow> calls;
        if (ticks) calls.push_back({SysTickGet_routine.address, {}});
        calls.push_back({SysFixedBytes6Copy_routine.address, {kMac}});
        calls.push_back({SysThreadCreate_routine.address,
                         {kRxThread, IpReceiveThread_routine.address, 0, kRxStack, 0x800, kPriority}});
        calls.push_back({SysThreadCreate_routine.address,
                         {kTimerThread, IpTimerThread_routine.address, 0, kTimerStack, 0x800, kPriority}});
        calls.push_back({SysThreadWakeupDirect_routine.address, {kRxThread}});
        calls.push_back({SysThreadWakeupDirect_routine.address, {kTimerThread}});
        ExpectCallList(calls);
    }
}

TEST_F(IpConfigTest, TheMessagePoolHoldsItsRecordsInTheFreeQueue) {
    Plant32(kConfigPtr, kLib);
    struct Case {
        u32 n, bytes;
    };
    for (const Case& c : {Case{3, 12 + 132}, Case{0, 0}, Case{1, 4 + 44}}) {
        SCOPED_TRACE(c.n);
        allocs.clear(), nextBlock = kBlock, fentest::callLog.calls.clear();
        PlantDistinct(kQueue, 32, c.n);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SockMsgPoolCreate_routine, {c.n}).r0, 0u);
        // The queue's slots at the block's start, its capacity n, empty.
        watch.ExpectChanges({ZerosAt(kQueue, 16), At32(kQueue + 16, kBlock), At32(kQueue + 20, c.n),
                             ZerosAt(kQueue + 24, 8), At32(kBlockWord, kBlock)});
        std::vector<fentest::CallRow> calls{{kAllocFn, {c.bytes}}};
        for (u32 i = 0; i < c.n; i++)
            calls.push_back({SockMsgFree_routine.address, {kBlock + ((4 * c.n + 3) & ~3u) + 44 * i}});
        ExpectCallList(calls);
    }
    Fake(kAllocFn, [](u32*) { return 0u; });
    fentest::callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SockMsgPoolCreate_routine, {3}).r0, ~0u);
        watch.ExpectUnchanged();
        ExpectCallList({{kAllocFn, {12 + 132}}});
    }
    // IpStackStart passes the failure on.
    fentest::callLog.calls.clear();
    Plant32(kConfigPtr, 0);
    EXPECT_EQ(Start(), ~0u);
    EXPECT_TRUE(CallsTo(SockRecordCreate_routine.address).empty());
}

TEST_F(IpConfigTest, TheStopRequestIsMadeOnceAndTheStopEndsEverything) {
    struct Case {
        u32 terminated, timerStop;
        bool wakes;
    };
    for (const Case& c : {Case{0, 0, true}, Case{0, 0x100, false}, Case{0, 0x00010000, false},
                          Case{1, 0, false}}) { // the whole stop word
        SCOPED_TRACE(testing::Message() << c.terminated << " " << c.timerStop);
        fentest::callLog.calls.clear();
        Plant32(kTimerThread + 100, c.terminated ? 2 : 0); // the thread's state: 2 = ended
        SetField(kIpTimerStop, c.timerStop);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IpTimerStopRequest_routine, {}).r0, c.terminated);
        if (c.wakes) {
            watch.ExpectChanges({At32(kState + kIpTimerStop, 1)});
            ExpectStoredWidths(watch, {{kState + kIpTimerStop, 4}});
            ExpectCallList({{SysThreadWakeupDirect_routine.address, {kTimerThread}}});
        } else {
            watch.ExpectUnchanged();
            ExpectCallList({});
        }
    }
    // The stop, the timer thread running: asked to stop, joined, the receive thread destroyed.
    Plant32(kTimerThread + 100, 0);
    Spy(SysThreadJoin_routine.address);
    Spy(SysThreadDestroy_routine.address);
    fentest::callLog.calls.clear();
    PlantDistinct(kState, 0x100, 9);
    SetField(kIpOwnAddr, 0); // no address: the clear has nothing bound to drop
    SetField(kIpTimerStop, 0);
    MemoryWatch watch = WatchMemory();
    Call(IpStackStop_routine, {});
    ExpectCallList({{SysThreadWakeupDirect_routine.address, {kTimerThread}},
                    {SysThreadJoin_routine.address, {kTimerThread}},
                    {SysThreadDestroy_routine.address, {kRxThread}}});
    // The address configuration cleared with status 0, the ring detached.
    watch.ExpectChanges(
        {At32(kState + kIpTimerStop, 1), At32(kState + kIpRxWaiter, 0), At32(kState + kIpConfigStatus, 0),
         ZerosAt(kState + kIpOwnAddr, 4), ZerosAt(kState + kIpNetMask, 4), ZerosAt(kState + kIpGateway, 4),
         ZerosAt(kState + kIpDnsServer1, 8), ZerosAt(kState + kIpDhcpServer, 4), ZerosAt(kState + kIpRxRingBase, 8)});
    ExpectStoredWidths(watch, {{kState + kIpRxWaiter, 4}, {kState + kIpRxRingBase, 4}, {kState + kIpRxRingSize, 4}});
}

// The three small setters: the priority word and both threads' priority, the
// second hook into IpStackState, the receive routine with interrupts off.
TEST_F(IpConfigTest, TheSettersStoreTheirWordWhole) {
    for (u32 priority : {0x00010005u, 0u}) {
        SCOPED_TRACE(priority);
        fentest::callLog.calls.clear();
        Plant32(kPriorityWord, 0xA5A5A5A5);
        MemoryWatch watch = WatchMemory();
        Call(IpThreadsSetPriority_routine, {priority});
        watch.ExpectChanges({At32(kPriorityWord, priority)});
        ExpectStoredWidths(watch, {{kPriorityWord, 4}});
        ExpectCallList({{SysThreadSetPriority_routine.address, {kRxThread, priority}},
                        {SysThreadSetPriority_routine.address, {kTimerThread, priority}}});
    }
    for (u32 hook : {0x022CBBAAu, 0u}) {
        SCOPED_TRACE(hook);
        PlantDistinct(kState + kIpSecondHook, 4, 3);
        MemoryWatch watch = WatchMemory();
        Call(IpSetSecondHook_routine, {hook});
        watch.ExpectChanges({At32(kState + kIpSecondHook, hook)});
        ExpectStoredWidths(watch, {{kState + kIpSecondHook, 4}});
    }
    Returns(SysIrqDisable_routine.address, 0x9F); // the saved state goes back to the restore
    Spy(SysIrqRestore_routine.address);
    for (u32 routine : {RxIndication_routine.address, 0u}) {
        SCOPED_TRACE(routine);
        fentest::callLog.calls.clear();
        PlantDistinct(kCallbacks + 40, 4, 4);
        MemoryWatch watch = WatchMemory();
        Call(ConnMgrHookSet_routine, {routine});
        watch.ExpectChanges({At32(kCallbacks + 40, routine)});
        ExpectStoredWidths(watch, {{kCallbacks + 40, 4}});
        ExpectCallList({{SysIrqDisable_routine.address, {}}, {SysIrqRestore_routine.address, {0x9F}}});
    }
}

TEST_F(IpConfigTest, ThePollPauseSleepsItsWholeWordOrYields) {
    Spy(SysThreadSleep_routine.address);
    Spy(SysThreadYieldRoundRobin_routine.address);
    // A pause whose low halfword is 0 is still a pause.
    for (u32 pause : {0u, 1u, 0x00010000u, 0x12345678u}) {
        SCOPED_TRACE(pause);
        fentest::callLog.calls.clear();
        SetField(kIpPollPause, pause);
        MemoryWatch watch = WatchMemory();
        Call(IpPollPause_routine, {});
        watch.ExpectUnchanged();
        if (pause == 0)
            ExpectCallList({{SysThreadYieldRoundRobin_routine.address, {}}});
        else
            ExpectCallList({{SysThreadSleep_routine.address, {pause}}});
    }
}

TEST_F(IpConfigTest, TheLinkCountsAsConnectedOnlyWhenItMayBeUsed) {
    static constexpr u32 kBlockAt = 0x02190000;
    struct Case {
        u32 block, state, noLink;
        bool connected;
    };
    for (const Case& c : {Case{kBlockAt, 9, 0, true}, Case{kBlockAt, 9, 1, false}, Case{kBlockAt, 8, 0, false},
                          Case{kBlockAt, 10, 0, false}, Case{0, 9, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.block << " " << c.state << " " << c.noLink);
        Returns(ConnMgrBlock_routine.address, c.block);
        Plant32(kBlockAt + 8800, c.state);
        Put8(kBlockAt + 8811, c.noLink);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IpLinkInfoIfConnected_routine, {}).r0, c.connected ? kBlockAt + 8516 : 0u);
        EXPECT_EQ(Call(IpLinkConnected_routine, {}).r0, c.connected ? 1u : 0u);
        watch.ExpectUnchanged();
    }
}

TEST_F(IpConfigTest, AddressReadyRoutinesMarkTheConfigurationFinished) {
    static constexpr u32 kDns = 0x021A0000;
    Plant32(kLib + 4, kOwn), Plant32(kLib + 8, kMask), Plant32(kLib + 12, kGateway);
    Plant32(kLib + 16, 0x08080808), Plant32(kLib + 20, 0x08080404);
    Plant32(kConfigPtr, kLib);
    Plant32(0x022CCFC0, kState + kIpOwnAddr), Plant32(0x022CCFC4, kState + kIpNetMask);
    Plant32(0x022CCFC8, kState + kIpGateway), Plant32(0x022CCFCC, kDns);
    Plant32(0x022CCFD0, kSockState), Plant32(0x022CCFE8, kSockState);
    PlantDistinct(kDns, 8, 3);
    // Bit 1 joins the mode bits already there, in every byte of the word.
    Plant32(kSockState + 8, 0x80000081);
    MemoryWatch fixed = WatchMemory();
    Call(IpAddrReadyFixed_routine, {});
    fixed.ExpectChanges({At32(kState + kIpOwnAddr, kOwn), At32(kState + kIpNetMask, kMask),
                         At32(kState + kIpGateway, kGateway), At32(kDns, 0x08080808), At32(kDns + 4, 0x08080404),
                         At32(kSockState + 8, 0x80000083)});
    ExpectStoredWidths(fixed, {{kState + kIpOwnAddr, 4},
                               {kState + kIpNetMask, 4},
                               {kState + kIpGateway, 4},
                               {kDns, 4},
                               {kDns + 4, 4},
                               {kSockState + 8, 4}});
    Plant32(kSockState + 8, 0x80000081);
    MemoryWatch dhcp = WatchMemory();
    Call(IpAddrReadyDhcp_routine, {});
    dhcp.ExpectChanges({At32(kSockState + 8, 0x80000083)});
    ExpectStoredWidths(dhcp, {{kSockState + 8, 4}});
}

} // namespace
} // namespace ip_config_test
