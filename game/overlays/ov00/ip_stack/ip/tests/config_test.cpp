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
        {"every default", 1, 0, 0, 0, 0, 0, 0x4000, kRing, 11, 536, 4288, 2144},
        {"given values", 0, 0x2000, 0x02180000, 20, 1500, 4289, 0x2000, 0x02180000, 20, 1460, 4289, 2144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kConfigPtr, 0);
        Fill(kState, 0x100, 0);
        allocs.clear(), nextBlock = kRing, fentest::callLog.calls.clear();
        Plant32(kLib + 0x00, c.dhcp);
        Plant32(kLib + 0x24, c.ringSize), Plant32(kLib + 0x28, c.ringBuffer), Plant32(kLib + 0x2C, c.priority);
        Plant32(kLib + 0x30, c.mtu), Plant32(kLib + 0x34, c.window);
        EXPECT_EQ(Start(), 0u) << "pool and first record made";
        EXPECT_EQ(Peek32(kConfigPtr), kLib);
        EXPECT_EQ(Field(kIpRxRingSize), c.wantRing);
        EXPECT_EQ(Field(kIpRxRingBase), c.wantRingBase);
        EXPECT_EQ(Field(kIpRxRead), 0u);
        EXPECT_EQ(Field(kIpRxWrite), 0u);
        EXPECT_EQ(Peek32(kPriorityWord), c.wantPriority);
        EXPECT_EQ(Peek16(kState + kIpTcpMss), c.wantMss);
        EXPECT_EQ(Peek16(kWindowRec + 2), c.wantWindow);
        EXPECT_EQ(Peek16(kWindowRec + 4), c.wantHalf);
        EXPECT_EQ(Peek32(kWindowClear), 0u);
        EXPECT_EQ(Field(kIpConfigFlags), c.dhcp ? 0u : 1u);
        EXPECT_EQ(Field(kIpModeHook), c.dhcp ? IpAddrReadyDhcp_routine.address : IpAddrReadyFixed_routine.address);
        EXPECT_EQ(Peek32(kSockState + 8), c.dhcp ? 1u : 0u);
        EXPECT_EQ(Field(kIpRequestedAddr), c.dhcp ? 0x0A000063u : 0u);
        // The buffer, link-state and poll defaults.
        EXPECT_EQ(Field(kIpBufAllocFn), IpCallbackNop_routine.address);
        EXPECT_EQ(Field(kIpBufFreeFn), IpCallbackNop_routine.address);
        EXPECT_EQ(Field(kIpLinkStateFn), IpCallbackTrue_routine.address);
        EXPECT_EQ(Field(kIpPollPause), 0u);
        EXPECT_EQ(Field(kIpSecondHook), 0x022CBBAAu);
        EXPECT_EQ(Peek32(kCallbacks + 40), RxIndication_routine.address) << "received frames reach the ring";
        // The socket layer's state.
        EXPECT_EQ(Peek32(kSockState + 0x14), kAllocFn);
        EXPECT_EQ(Peek32(kSockState + 0x18), kReleaseFn);
        EXPECT_EQ(Peek32(kSockState + 0x20), 0x11223344u);
        EXPECT_EQ(Peek32(kSockState + 0x3C), 0xABCDu);
        // Both threads at the priority word, made before they are woken.
        const auto creates = CallsTo(SysThreadCreate_routine.address);
        ASSERT_EQ(creates.size(), 2u);
        EXPECT_EQ(creates[0].r0, kRxThread);
        EXPECT_EQ(creates[0].r1, IpReceiveThread_routine.address);
        EXPECT_EQ(creates[0].r2, 0u);
        EXPECT_EQ(creates[0].r3, kRxStack);
        EXPECT_EQ(creates[1].r0, kTimerThread);
        EXPECT_EQ(creates[1].r1, IpTimerThread_routine.address);
        EXPECT_EQ(creates[1].r3, kTimerStack);
        for (const auto& cr : creates) {
            EXPECT_EQ(cr.stack[0], 0x800u);
            EXPECT_EQ(cr.stack[1], c.wantPriority);
        }
        const auto wakes = CallsTo(SysThreadWakeupDirect_routine.address);
        ASSERT_EQ(wakes.size(), 2u);
        EXPECT_EQ(wakes[0].r0, kRxThread);
        EXPECT_EQ(wakes[1].r0, kTimerThread);
        const auto prios = CallsTo(SysThreadSetPriority_routine.address);
        ASSERT_EQ(prios.size(), 2u);
        EXPECT_EQ((std::pair{prios[0].r0, prios[0].r1}), (std::pair{kRxThread, c.wantPriority}));
        EXPECT_EQ((std::pair{prios[1].r0, prios[1].r1}), (std::pair{kTimerThread, c.wantPriority}));
        EXPECT_EQ(CallsTo(SysFixedBytes6Copy_routine.address)[0].r0, kMac);
        EXPECT_EQ(Peek32(kSockLayer + 12), 0x02158000u) << "the first socket record";
    }
    // Installed already: nothing changes.
    Fill(kState, 0x100, 0x33);
    EXPECT_EQ(Call(IpStackStart_routine, {0x02159000}).r0, 0u);
    EXPECT_EQ(Peek32(kConfigPtr), kLib);
    EXPECT_EQ(Field(kIpRxRingBase), 0x33333333u);
}

TEST_F(IpConfigTest, TheSeedAndTheFirstLocalPort) {
    struct Case {
        u32 seedLow, seedHigh;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 0}, Case{0xFFFFFFFF, 0x7FFFFFFF}}) {
        SCOPED_TRACE(testing::Message() << c.seedLow << " " << c.seedHigh);
        Fill(kStackCfg, 48, 0);
        Plant32(kStackCfg + 0x14, c.seedLow), Plant32(kStackCfg + 0x18, c.seedHigh);
        Plant32(kStackCfg + 4, kAllocFn); // without a release routine: both defaults
        Call(IpStackConfigure_routine, {kStackCfg});
        const fen::u64 seed = c.seedLow | c.seedHigh ? fen::u64{c.seedHigh} << 32 | c.seedLow : 0x0123456789ABCDEFull;
        const fen::u64 mul = fen::u64{kMulHigh} << 32 | kMulLow;
        const fen::u64 next = seed * mul + kAddLow;
        EXPECT_EQ(Field(kIpRandState), static_cast<u32>(next));
        EXPECT_EQ(Field(kIpRandState + 4), static_cast<u32>(next >> 32));
        EXPECT_EQ(Field(kIpRandMul), kMulLow);
        EXPECT_EQ(Field(kIpRandMul + 4), kMulHigh);
        EXPECT_EQ(Field(kIpRandAdd), kAddLow);
        EXPECT_EQ(Field(kIpRandAdd + 4), 0u);
        const u32 port = 1024 + static_cast<u32>((next >> 32) * kPortRange >> 32);
        EXPECT_EQ(Peek16(kState + kIpNextLocalPort), port);
        EXPECT_GE(port, 1024u);
        EXPECT_LT(port, 1024u + kPortRange);
        EXPECT_EQ(Field(kIpBufAllocFn), IpCallbackNop_routine.address);
        EXPECT_EQ(Field(kIpBufFreeFn), IpCallbackNop_routine.address);
    }
    // Both buffer routines given: both taken; a given MSS and pause too.
    Plant32(kStackCfg + 8, kReleaseFn);
    Plant32(kStackCfg + 0x24, 1200);
    Plant32(kStackCfg + 0x2C, 50);
    Put8(kState + kIpAddrConflict, 1);
    Call(IpStackConfigure_routine, {kStackCfg});
    EXPECT_EQ(Field(kIpBufAllocFn), kAllocFn);
    EXPECT_EQ(Field(kIpBufFreeFn), kReleaseFn);
    EXPECT_EQ(Peek16(kState + kIpTcpMss), 1200u);
    EXPECT_EQ(Field(kIpPollPause), 50u);
    EXPECT_EQ(Peek8(kState + kIpAddrConflict), 0u);
}

TEST_F(IpConfigTest, TheMessagePoolHoldsItsRecordsInTheFreeQueue) {
    Plant32(kConfigPtr, kLib);
    struct Case {
        u32 n, bytes;
    };
    for (const Case& c : {Case{3, 12 + 132}, Case{0, 0}, Case{1, 4 + 44}}) {
        SCOPED_TRACE(c.n);
        allocs.clear(), nextBlock = kBlock, fentest::callLog.calls.clear();
        Plant32(kLib + 0x20, c.n);
        EXPECT_EQ(Call(SockMsgPoolCreate_routine, {c.n}).r0, 0u);
        EXPECT_EQ(allocs, std::vector<u32>{c.bytes});
        EXPECT_EQ(Peek32(kBlockWord), kBlock);
        EXPECT_EQ(Peek32(kQueue + 16), kBlock) << "the queue's slots at the block's start";
        EXPECT_EQ(Peek32(kQueue + 20), c.n) << "its capacity";
        const auto frees = CallsTo(SockMsgFree_routine.address);
        ASSERT_EQ(frees.size(), c.n);
        for (u32 i = 0; i < c.n; i++) EXPECT_EQ(frees[i].r0, kBlock + ((4 * c.n + 3) & ~3u) + 44 * i);
    }
    Fake(kAllocFn, [](u32*) { return 0u; });
    EXPECT_EQ(Call(SockMsgPoolCreate_routine, {3}).r0, ~0u);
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
    for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{1, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.terminated << " " << c.timerStop);
        fentest::callLog.calls.clear();
        Plant32(kTimerThread + 100, c.terminated ? 2 : 0); // the thread's state: 2 = ended
        SetField(kIpTimerStop, c.timerStop);
        EXPECT_EQ(Call(IpTimerStopRequest_routine, {}).r0, c.terminated);
        EXPECT_EQ(Field(kIpTimerStop), c.terminated ? c.timerStop : 1u);
        EXPECT_EQ(CallsTo(SysThreadWakeupDirect_routine.address).size(), c.wakes ? 1u : 0u);
    }
    Spy(SysThreadJoin_routine.address);
    Spy(SysThreadDestroy_routine.address);
    fentest::callLog.calls.clear();
    SetField(kIpOwnAddr, 0);
    SetField(kIpConfigStatus, 5);
    SetField(kIpRxWaiter, kRxThread), SetField(kIpRxRingBase, kRing), SetField(kIpRxRingSize, 0x4000);
    Call(IpStackStop_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SysThreadJoin_routine.address, SysThreadDestroy_routine.address}));
    EXPECT_EQ(CallsTo(SysThreadJoin_routine.address)[0].r0, kTimerThread);
    EXPECT_EQ(CallsTo(SysThreadDestroy_routine.address)[0].r0, kRxThread);
    EXPECT_EQ(Field(kIpRxWaiter), 0u);
    EXPECT_EQ(Field(kIpConfigStatus), 0u) << "the address configuration cleared with status 0";
    EXPECT_EQ(Field(kIpRxRingBase), 0u);
    EXPECT_EQ(Field(kIpRxRingSize), 0u);
}

TEST_F(IpConfigTest, TheLinkCountsAsConnectedOnlyWhenItMayBeUsed) {
    static constexpr u32 kBlockAt = 0x02190000;
    struct Case {
        u32 block, state, noLink;
        bool connected;
    };
    for (const Case& c : {Case{kBlockAt, 9, 0, true}, Case{kBlockAt, 9, 1, false}, Case{kBlockAt, 8, 0, false},
                          Case{0, 9, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.block << " " << c.state << " " << c.noLink);
        Returns(ConnMgrBlock_routine.address, c.block);
        Plant32(kBlockAt + 8800, c.state);
        Put8(kBlockAt + 8811, c.noLink);
        EXPECT_EQ(Call(IpLinkInfoIfConnected_routine, {}).r0, c.connected ? kBlockAt + 8516 : 0u);
        EXPECT_EQ(Call(IpLinkConnected_routine, {}).r0, c.connected ? 1u : 0u);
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
    Plant32(kSockState + 8, 1);
    Call(IpAddrReadyFixed_routine, {});
    EXPECT_EQ(Field(kIpOwnAddr), kOwn);
    EXPECT_EQ(Field(kIpNetMask), kMask);
    EXPECT_EQ(Field(kIpGateway), kGateway);
    EXPECT_EQ(Peek32(kDns), 0x08080808u);
    EXPECT_EQ(Peek32(kDns + 4), 0x08080404u);
    EXPECT_EQ(Peek32(kSockState + 8), 3u);
    Plant32(kSockState + 8, 0);
    Call(IpAddrReadyDhcp_routine, {});
    EXPECT_EQ(Peek32(kSockState + 8), 2u);
}

} // namespace
} // namespace ip_config_test
