// The guarded allocation callbacks under the kernel's real mutex (one
// running thread takes it), and the datagram sends over overlay 0's socket
// layer doubled at its addresses as its contracts state them.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"
#include "game/tests/fixture/running_thread.h"

namespace guarded_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

class TlibGuardedTest : public PeerTest {
protected:
    static constexpr u32 kMutex = 0x02160000, kControl = 0x02160100, kBuf = 0x02160200;
    void SetUp() override {
        PeerTest::SetUp();
        Fill(kMutex, 24, 0), Fill(kControl, 0x80, 0);
        Plant32(0x02331298, kMutex), Plant32(0x023312C0, kMutex);
        Plant32(0x0233129C, kControl), Plant32(0x023312C4, kControl);
        Plant32(kControl + 4, kAllocFn), Plant32(kControl + 12, kFreeFn);
    }
};

TEST_F(TlibGuardedTest, CallbacksRunUnderTheMutexAndRefuseEmptySizes) {
    const auto thread = ov29real::PlantRunningThread(*nds, 0x02178000);
    // The mutex's owner and count while each application routine runs.
    std::vector<std::pair<u32, u32>> held;
    const auto note = [this, &held] { held.push_back({RecompRead32(kMutex + 8), RecompRead32(kMutex + 12)}); };
    Fake(kAllocFn, [this, note](u32* r) {
        note();
        allocated.push_back(r[0]);
        return 0x02171000u;
    });
    Fake(kFreeFn, [this, note](u32* r) {
        note();
        freed.push_back(r[0]);
    });
    // An empty size (0 or negative) or block takes no lock and stores nothing.
    for (u32 size : {0u, ~0u, 0x80000000u}) EXPECT_EQ(CallChanging(TlibGuardedAlloc_routine, {9, size}, {}), 0u);
    for (u32 size : {0u, ~0u}) CallChanging(TlibGuardedFree_routine, {9, 0x02170000, size}, {});
    CallChanging(TlibGuardedFree_routine, {9, 0, 16}, {});
    EXPECT_TRUE(held.empty());
    // Taken and given back: the mutex and the thread's record as they were.
    Through(SysMutexLock_routine.address, &SysMutexLock);
    Through(SysMutexUnlock_routine.address, &SysMutexUnlock);
    const auto locked = [&](const fen::Routine& routine, std::initializer_list<u32> args, u32 callback, u32 arg) {
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(routine, args).r0;
        watch.ExpectChanges(std::vector{watch.Kept(kMutex, 24)} + watch.AsLeftWithin({{0x02178000, 0x02179000}}));
        ExpectCallList({{SysMutexLock_routine.address, {kMutex}},
                        {callback, {arg}},
                        {SysMutexUnlock_routine.address, {kMutex}}});
        return out;
    };
    const u32 block = locked(TlibGuardedAlloc_routine, {9, 1}, kAllocFn, 1);
    EXPECT_EQ(block, 0x02171000u);
    EXPECT_EQ(allocated, (std::vector<u32>{1}));
    locked(TlibGuardedFree_routine, {9, block, 1}, kFreeFn, block);
    EXPECT_EQ(freed, (std::vector<u32>{block}));
    const std::pair<u32, u32> owned{thread.Thread(), 1};
    EXPECT_EQ(held, (std::vector<std::pair<u32, u32>>{owned, owned})) << "each callback runs under the lock";
    EXPECT_EQ(Peek32(kMutex + 8), 0u) << "and gives it back";
    EXPECT_EQ(Peek32(kMutex + 12), 0u);
}

TEST_F(TlibGuardedTest, SendsReportFailureAsMinus4AndBroadcastToAllOnes) {
    for (auto [answer, result] : std::vector<std::pair<u32, u32>>{{24, 24}, {0, 0}, {~0u, static_cast<u32>(-4)}}) {
        ForgetCalls();
        Returns(SockSendTo_routine.address, answer);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibSendTo_routine, {3, 0x02161000, 0, kBuf}, {24}).r0, result);
        watch.ExpectUnchanged();
        // (socket, buffer, length, flags 0; the destination on the stack).
        ExpectCallsTo(SockSendTo_routine, {{3, kBuf, 24, 0, 0x02161000}});
    }
    Plant32(0x02331A98, 0x00C35A90);
    Returns(SockGetLocalAddress_routine.address, 0xC0A80B02);
    Bytes_ address;
    Fake(SockSendTo_routine.address, [&](u32* r) {
        const u32 to = fen::StackArg(0);
        for (u32 i = 0; i < 8; i++) address.push_back(RecompRead8(to + i));
        return r[2];
    });
    Fake(NetPutU32BE_routine.address, [](u32* r) {
        for (u32 i = 0; i < 4; i++) RecompWrite8(r[1] + i, r[0] >> (24 - 8 * i));
    });
    EXPECT_EQ(CallChanging(TlibBroadcastSend_routine, {3, kBuf, 30}, {}), 30u) << "the address is on its frame";
    EXPECT_EQ(address, (Bytes_{8, 2, 0x90, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF})) << "the port as the image holds it";
    // (value, destination): the local address into 4 bytes of the caller's frame, not sent.
    const auto put = CallsTo(NetPutU32BE_routine.address);
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ((std::vector<u32>{put[0].r0, put[0].r1}), (std::vector<u32>{0xC0A80B02u, put[0].sp + 4}));
}

TEST_F(TlibGuardedTest, ForwardersRewriteTheirArguments) {
    const u32 kZero = 0x02390400, kDrop = 0x02390410;
    Plant32(0x02331360, kZero), Plant32(0x02331AA4, kDrop);
    Returns(kZero, 1), Returns(kDrop, 2);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TlibForwardZero_routine, {5, 6}).r0, 1u);
    EXPECT_EQ(Call(TlibForwardDrop1_routine, {1, 2, 3, 4}).r0, 2u);
    watch.ExpectUnchanged();
    ExpectCallsTo(kZero, {{5, 0}});
    ExpectCallsTo(kDrop, {{1, 3, 4}});
}

} // namespace
} // namespace guarded_test
