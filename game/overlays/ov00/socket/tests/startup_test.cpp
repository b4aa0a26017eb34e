// The socket library's start-up copies the caller's settings in host order
// and starts the IP stack; its memory routines keep the requested size in a
// header word; the interface address waits briefly outside IRQ mode only.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/layout.h"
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
    std::vector<u32> allocSizes, stackStarts, sleeps;
    std::vector<FreeCall> frees;
    u32 allocResult = kHeap, stackResult = 0;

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
        // The IP stack's start (translated elsewhere): takes the start table, answers its result.
        Fake(IpStackStart_routine.address, [this](u32* r) {
            stackStarts.push_back(r[0]);
            return stackResult;
        });
        // Sleeping needs the kernel's alarms: the double records the duration.
        Fake(SysThreadSleep_routine.address, [this](u32* r) { sleeps.push_back(r[0]); });
    }
};

TEST_F(SockStartupTest, TheSettingsTakeTheCallersRoutinesAndHostOrderAddressesOnEveryCall) {
    const struct {
        u32 mode, automatic;
        s32 stackResult;
    } cases[] = {{1, 1, 0}, {2, 0, 0}, {0, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Fill(kConfig, 88, 0x55);
        Plant32(kConfig + kSlcAlloc, kUserAlloc);
        Plant32(kConfig + kSlcRelease, kUserFree);
        Plant32(kConfig + kSlcAddressMode, c.mode);
        // 192.168.0.5, 255.255.255.0, 192.168.0.1, 8.8.8.8, 8.8.4.4 as bytes in memory.
        const u8 addresses[20] = {192, 168, 0, 5, 255, 255, 255, 0, 192, 168, 0, 1, 8, 8, 8, 8, 8, 8, 4, 4};
        PlantBytes(kConfig + kSlcAddresses, std::vector<u8>(addresses, addresses + 20));
        Plant32(kConfig + kSlcWord44, 0x11112222);
        Plant32(kConfig + kSlcWord48, 0x33334444);
        stackStarts.clear();
        stackResult = static_cast<u32>(c.stackResult);

        EXPECT_EQ(Call(SockStartup_routine, {kConfig}).r0, stackResult);
        EXPECT_EQ(stackStarts, std::vector<u32>{kStackConfig});
        EXPECT_EQ(Peek32(kSettings + kSlsAutoAddress), c.automatic);
        const u32 host[5] = {0xC0A80005, 0xFFFFFF00, 0xC0A80001, 0x08080808, 0x08080404};
        for (u32 i = 0; i < 5; i++) EXPECT_EQ(Peek32(kSettings + kSlsAddresses + 4 * i), host[i]) << i;
        EXPECT_EQ(Peek32(kSettings + kSlsAlloc), kUserAlloc);
        EXPECT_EQ(Peek32(kSettings + kSlsRelease), kUserFree);
        EXPECT_EQ(Peek32(kSettings + kSlsRecordA), kRecordA);
        EXPECT_EQ(Peek32(kSettings + kSlsRecordB), kRecordB);
        EXPECT_EQ(Peek32(kSettings + kSlsWord96), 64u);
        EXPECT_EQ(Peek32(kSettings + kSlsWord112), 0x11112222u);
        EXPECT_EQ(Peek32(kSettings + kSlsWord116), 0x33334444u);
        EXPECT_EQ(Peek32(kSettings + 0), 0xEEEEEEEEu) << "words the start-up does not own stay";
        EXPECT_EQ(Peek32(kSettings + 8), 0xEEEEEEEEu);
    }
}

TEST_F(SockStartupTest, BlocksCarryTheirRequestedSizeInAHeaderWord) {
    Plant32(kSettings + kSlsAlloc, kUserAlloc);
    Plant32(kSettings + kSlsRelease, kUserFree);
    EXPECT_EQ(Call(SockLibAlloc_routine, {100}).r0, kHeap + 4);
    EXPECT_EQ(allocSizes, std::vector<u32>{104});
    EXPECT_EQ(Peek32(kHeap), 104u);

    Call(SockLibFree_routine, {kHeap + 4});
    EXPECT_EQ(frees, (std::vector<FreeCall>{{0, kHeap, 104}}));
    Call(SockLibFree_routine, {0});
    EXPECT_EQ(frees.size(), 1u) << "a null block is ignored";

    allocResult = 0;
    Plant32(kHeap, 0x5A5A5A5A);
    EXPECT_EQ(Call(SockLibAlloc_routine, {16}).r0, 0u);
    EXPECT_EQ(Peek32(kHeap), 0x5A5A5A5Au);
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
        EXPECT_EQ(Call(SockGetLocalAddress_routine, {}).r0, c.address);
        EXPECT_EQ(Peek32(kIfFirst), c.expectFirst);
        ASSERT_EQ(sleeps.size(), c.sleeps);
        if (c.sleeps) EXPECT_EQ(sleeps[0], 10u);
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
    EXPECT_EQ(Call(SockSetStaticAddress_routine, {kAddressWords, kAddressWords + 4}).r0, static_cast<u32>(-39));
    EXPECT_EQ(Peek32(kIfPair), 0x12345678u);
    EXPECT_EQ(Peek32(kIfPair + 4), 0x9ABCDEF0u);

    Plant32(kIfAddress, 0x0A000001);
    EXPECT_EQ(Call(SockSetStaticAddress_routine, {kAddressWords, kAddressWords + 4}).r0, 0u);
    EXPECT_EQ(Peek32(kIfPair), 0xC0A80005u);
    EXPECT_EQ(Peek32(kIfPair + 4), 0xFFFFFF00u);
}

} // namespace
} // namespace sock_startup_test
