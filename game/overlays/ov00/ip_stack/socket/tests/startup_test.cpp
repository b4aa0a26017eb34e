// The socket library's start-up copies the caller's settings in host order
// and starts the real IP stack once (its threads on the translated kernel);
// its memory routines keep the requested size in a header word; the
// interface address waits briefly outside IRQ mode only.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"
#include "game/tests/fixture/game_test.h"

namespace sock_startup_test {
namespace {
using namespace ov00;

constexpr u32 kSettings = 0x02100000, kConfig = 0x02100200, kStackConfig = 0x02100400, kRecordA = 0x02100500,
              kRecordB = 0x02100600, kIfAddress = 0x02100700, kIfFirst = 0x02100704, kIfState = 0x02100708,
              kIfPair = 0x02100710, kAddressWords = 0x02100720;
constexpr u32 kUserAlloc = 0x02200000, kUserFree = 0x02200010, kHeap = 0x02110000;

class SockStartupTest : public fentest::GameTest {
protected:
    struct FreeCall {
        u32 zero, block, size;
        bool operator==(const FreeCall&) const = default;
    };
    std::vector<u32> allocSizes, sleeps;
    std::vector<FreeCall> frees;
    u32 allocResult = kHeap;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        for (u32 pool : {kSockSettingsPoolStartup, kSockSettingsPoolAlloc, kSockSettingsPoolFree})
            Plant32(pool, kSettings);
        Plant32(kSockStartRecordAPool, kRecordA);
        Plant32(kSockStartRecordBPool, kRecordB);
        Plant32(kSockStackConfigPool, kStackConfig);
        Plant32(kSockIfAddressPool, kIfAddress);
        Plant32(kSockIfFirstPool, kIfFirst);
        Plant32(kSockIfStatePool, kIfState);
        Plant32(kSockIfPairPool, kIfPair);
        Fill(kSettings, 0x100, 0xEE);
        Fill(kIfAddress, 0x20, 0);
        Fake(kUserAlloc, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            allocSizes.push_back(r[1]);
            return allocResult;
        });
        Fake(kUserFree, [this](u32* r) { frees.push_back({r[0], r[1], r[2]}); });
        // Sleeping needs the kernel's alarms: the double records the duration.
        Fake(SysThreadSleep_routine.address, [this](u32* r) { sleeps.push_back(r[0]); });
    }
};

// The start-up over the real IP stack: its configuration words (ROM data,
// stand-ins here) as the stack's own tests plant them, its receive and timer
// threads created on the translated kernel.
class SockStartupStackTest : public socktest::SockIpTest {
protected:
    static constexpr u32 kConfigPtr = 0x02136000, kStackCfg = 0x02136100, kSockState = 0x02136200,
                         kWindowRec = 0x02136300, kWindowClear = 0x02136310, kCallbacks = 0x02136400,
                         kPriorityWord = 0x02136420, kFirstRecord = 0x02136800, kCaller = 0x02136A00,
                         kRecordA = 0x02136B00, kRecordB = 0x02136C00, kStackRx = 0x02137000,
                         kStackTimer = 0x02137200, kRxStackTop = 0x02139000, kTimerStackTop = 0x0213A000,
                         kMacSource = 0x02136F00;
    std::vector<u32> recordKinds;

    void SetUp() override {
        SockIpTest::SetUp();
        for (u32 a = kConfigPtr; a < kCaller; a += 4) Wr(a, 0);
        for (u32 a = kStackRx; a < kStackTimer + 0x100; a += 4) Wr(a, 0);
        for (u32 pool : {0x022CCDC8u, 0x022CCF40u, 0x022CCFBCu}) Wr(pool, kConfigPtr);
        Wr(0x022CCF44, kStackCfg);
        Wr(0x022CCF48, kSockState);
        Wr(0x022CCF4C, 0x11223344);
        Wr(0x022CCF50, kWindowRec);
        Wr(0x022CCF54, kWindowClear);
        Wr(kWindowClear, 0xFFFF);
        Wr(0x022CCF58, IpAddrReadyDhcp_routine.address);
        Wr(0x022CCF5C, IpAddrReadyFixed_routine.address);
        Wr(0x022CCF60, RxIndication_routine.address);
        Wr(0x022CCF64, 0x022CBBAA); // a second hook
        Wr(0x022CCE04, 1);          // the first record's kind
        Wr(0x022D7200, kCallbacks);
        Wr(0x022C846C, 0x4C957F2D), Wr(0x022C8470, 0x5851F42D), Wr(0x022C8474, 0x14057B7F);
        Wr(0x022C8478, IpCallbackNop_routine.address);
        Wr(0x022C847C, 536);
        Wr(0x022C8480, IpCallbackTrue_routine.address);
        Wr(0x022C8484, 0x7C00);
        for (u32 pool : {0x022C848Cu, 0x022C857Cu}) Wr(pool, kPriorityWord);
        Wr(0x022C8490, IpReceiveThread_routine.address), Wr(0x022C84A0, IpTimerThread_routine.address);
        for (u32 pool : {0x022C8494u, 0x022C8548u, 0x022C8580u}) Wr(pool, kStackRx);
        for (u32 pool : {0x022C849Cu, 0x022C84F0u, 0x022C8544u, 0x022C8584u}) Wr(pool, kStackTimer);
        Wr(0x022C8498, kRxStackTop), Wr(0x022C84A4, kTimerStackTop);
        Wr(kSockStartRecordAPool, kRecordA);
        Wr(kSockStartRecordBPool, kRecordB);
        // The layer's start table gives its routines and message count; its
        // other fields are 0, so the stack takes its defaults.
        PlantZero(kStackConfig, kStcAlloc);
        PlantZero(kStackConfig + kStcMessages + 4, 20);
        Wr(kStackConfig + kStcMessages, 3);
        // SysFixedBytes6Copy's words (ROM data): the console's MAC address
        // and the copy routine it jumps through.
        Wr(0x0207BA04, kMacSource);
        Wr(0x0207BA00, SysByteCopy_routine.address);
        for (u32 i = 0; i < 6; i++) nds->ARM9Write8(kMacSource + i, static_cast<u8>(0x40 + i));
        // SockRecordCreate is not translated: (kind) -> the new record.
        Fake(SockRecordCreate_routine.address, [this](u32* r) {
            recordKinds.push_back(r[0]);
            return kFirstRecord;
        });
        // The kernel's alarm does not fire while the test runs: the timer
        // thread's first sleep lasts.
        Fake(SysThreadSleep_routine.address, [this](u32*) {
            if (CurrentThread() == kStackTimer)
                for (;;) Call(SysThreadSleepOn_routine.address, {0});
            now++;
        });
    }
    void Caller(u32 mode) {
        for (u32 a = 0; a < 88; a += 4) Wr(kCaller + a, 0x55555555);
        Wr(kCaller + kSlcAlloc, kUserAlloc);
        Wr(kCaller + kSlcRelease, kUserFree);
        Wr(kCaller + kSlcAddressMode, mode);
        // 192.168.0.5, 255.255.255.0, 192.168.0.1, 8.8.8.8, 8.8.4.4 as bytes in memory.
        const u8 addresses[20] = {192, 168, 0, 5, 255, 255, 255, 0, 192, 168, 0, 1, 8, 8, 8, 8, 8, 8, 4, 4};
        for (u32 i = 0; i < 20; i++) nds->ARM9Write8(kCaller + kSlcAddresses + i, addresses[i]);
        Wr(kCaller + kSlcWord44, 0x11112222);
        Wr(kCaller + kSlcWord48, 0x33334444);
    }
};

TEST_F(SockStartupStackTest, TheSettingsTakeTheCallersRoutinesAndHostOrderAddressesOnEveryCall) {
    // A mode whose low halfword alone is 1 is no automatic address.
    const struct { u32 mode, automatic; } cases[] = {{1, 1}, {2, 0}, {0, 0}, {0x00010001, 0}};
    std::vector<u32> results;
    Start([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.mode);
            for (u32 a = 0; a < 0x100; a += 4) Wr(kSettings + a, 0xEEEEEEEE);
            Caller(c.mode);
            const bool first = c.mode == cases[0].mode;
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(SockStartup_routine.address, {kCaller}));
            // The settings it owns, every other word of them kept; once the stack runs, nothing else.
            const u32 host[5] = {0xC0A80005, 0xFFFFFF00, 0xC0A80001, 0x08080808, 0x08080404};
            std::vector<fentest::ChangedBytes> rows{fentest::At32(kSettings + kSlsAutoAddress, c.automatic),
                                                    fentest::At32(kSettings + kSlsAlloc, kUserAlloc),
                                                    fentest::At32(kSettings + kSlsRelease, kUserFree),
                                                    fentest::At32(kSettings + kSlsRecordA, kRecordA),
                                                    fentest::At32(kSettings + kSlsRecordB, kRecordB),
                                                    fentest::At32(kSettings + kSlsWord96, 64),
                                                    fentest::At32(kSettings + kSlsWord112, 0x11112222),
                                                    fentest::At32(kSettings + kSlsWord116, 0x33334444)};
            for (u32 i = 0; i < 5; i++) rows.push_back(fentest::At32(kSettings + kSlsAddresses + 4 * i, host[i]));
            if (first)
                watch.ExpectChangesWithin({{kSettings, kSettings + 0x100}}, rows);
            else
                watch.ExpectChanges(rows);
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{0, 0, 0, 0}));
    // The stack started once, from the start table: the command pool of its
    // three messages from the library's allocator, the first record, the
    // receive routine with the connection manager, both threads waiting.
    EXPECT_EQ(Rd(kConfigPtr), kStackConfig);
    EXPECT_EQ(recordKinds, std::vector<u32>{1});
    EXPECT_EQ(Rd(kLayerState + kSockLayerDefaultRecord), kFirstRecord);
    EXPECT_EQ(Rd(kFreeQueue + kMqCapacity), 3u);
    EXPECT_EQ(FreeCount(), 3u);
    EXPECT_EQ(Rd(kCallbacks + 40), RxIndication_routine.address);
    EXPECT_EQ(Rd16(kIpState + kIpTcpMss), 536u);
    EXPECT_EQ(Bytes(kOwnMacAt, 6), (socktest::Bytes_{0x40, 0x41, 0x42, 0x43, 0x44, 0x45}))
        << "the console's MAC address";
    for (u32 t : {kStackRx, kStackTimer}) {
        EXPECT_EQ(Rd(t + basetest::kThreadState), 0u) << "waiting";
        EXPECT_EQ(Rd(t + basetest::kThreadPriority), 11u);
    }
}

TEST_F(SockStartupStackTest, TheCommandPoolsFailureIsTheResult) {
    u32 result = 0;
    Start([&] {
        Caller(2);
        heapEmpty = true;
        result = Call(SockStartup_routine.address, {kCaller});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, ~0u);
    EXPECT_TRUE(recordKinds.empty()) << "no first record without a pool";
    EXPECT_EQ(Rd(kSettings + kSlsAlloc), kUserAlloc) << "the settings are taken first";
}

TEST_F(SockStartupTest, BlocksCarryTheirRequestedSizeInAHeaderWord) {
    Plant32(kSettings + kSlsAlloc, kUserAlloc);
    Plant32(kSettings + kSlsRelease, kUserFree);
    // The header word alone, a size past 16 bits whole.
    EXPECT_EQ(CallChanging(SockLibAlloc_routine, {0x12340}, {fentest::At32(kHeap, 0x12344)}), kHeap + 4);
    EXPECT_EQ(allocSizes, std::vector<u32>{0x12344});

    CallChanging(SockLibFree_routine, {kHeap + 4}, {});
    EXPECT_EQ(frees, (std::vector<FreeCall>{{0, kHeap, 0x12344}}));
    CallChanging(SockLibFree_routine, {0}, {});
    EXPECT_EQ(frees.size(), 1u) << "a null block is ignored";

    allocResult = 0;
    Plant32(kHeap, 0x5A5A5A5A);
    EXPECT_EQ(CallChanging(SockLibAlloc_routine, {16}, {}), 0u);
}

TEST_F(SockStartupTest, TheLocalAddressKeepsItsFirstCopyAndWaitsOnlyWhileTheStackIsConfiguring) {
    const struct {
        u32 address, first, state, mode;
        u32 expectFirst;
        size_t sleeps;
    } cases[] = {
        {0xC0A80005, 0, 0, 0x1F, 0xC0A80005, 0}, // the first address seen is kept
        {0xC0A80005, 0x0A000001, 1, 0x1F, 0x0A000001, 0},
        {0, 0, 1, 0x1F, 0, 1}, // configuring: one short sleep
        {0, 0, 5, 0x1F, 0, 1}, // only the low two bits count
        {0, 0, 2, 0x1F, 0, 0},
        {0, 0, 1, 0x12, 0, 0}, // never in IRQ mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << " state " << c.state << " mode " << c.mode);
        Plant32(kIfAddress, c.address);
        Plant32(kIfFirst, c.first);
        Plant32(kIfState, c.state);
        sleeps.clear();
        nds->arm9.CPSR = (nds->arm9.CPSR & ~0x1Fu) | c.mode;
        EXPECT_EQ(CallChanging(SockGetLocalAddress_routine, {},
                               c.expectFirst != c.first
                                   ? std::vector<fentest::ChangedBytes>{fentest::At32(kIfFirst, c.expectFirst)}
                                   : std::vector<fentest::ChangedBytes>{}),
                  c.address);
        ASSERT_EQ(sleeps.size(), c.sleeps);
        if (c.sleeps) {
            EXPECT_EQ(sleeps[0], 10u);
        }
    }
}

TEST_F(SockStartupTest, TheAddressReadAfterTheWaitIsTheResult) {
    Plant32(kIfState, 1);
    Fake(SysThreadSleep_routine.address, [this](u32*) { Plant32(kIfAddress, 0x0A000002); });
    EXPECT_EQ(Call(SockGetLocalAddress_routine, {}).r0, 0x0A000002u);
}

TEST_F(SockStartupTest, AStaticAddressIsStoredInHostOrderOnlyOnceTheInterfaceHasOne) {
    const u8 words[8] = {192, 168, 0, 5, 255, 255, 255, 0};
    PlantBytes(kAddressWords, std::vector<u8>(words, words + 8));
    Plant32(kIfPair, 0x12345678);
    Plant32(kIfPair + 4, 0x9ABCDEF0);
    EXPECT_EQ(CallChanging(SockSetStaticAddress_routine, {kAddressWords, kAddressWords + 4}, {}),
              static_cast<u32>(-39));

    Plant32(kIfAddress, 0x0A000001);
    Plant32(kIfFirst, 0x0A000001); // seen already
    EXPECT_EQ(CallChanging(SockSetStaticAddress_routine, {kAddressWords, kAddressWords + 4},
                           {fentest::At32(kIfPair, 0xC0A80005), fentest::At32(kIfPair + 4, 0xFFFFFF00)}),
              0u);
}

TEST_F(SockStartupTest, RoundUpToAWord) {
    const struct {
        u32 value, rounded;
    } cases[] = {{0, 0}, {1, 4}, {5, 8}, {7, 8}, {8, 8}, {0x7FFFFFFD, 0x80000000}, {0xFFFFFFFD, 0}};
    for (const auto& c : cases) EXPECT_EQ(CallChanging(SockRoundUp4_routine, {c.value}, {}), c.rounded) << c.value;
}

} // namespace
} // namespace sock_startup_test
