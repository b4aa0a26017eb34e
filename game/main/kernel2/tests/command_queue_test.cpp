#include <algorithm>
#include <deque>

#include "kernel2_fixture.h"

namespace {

using namespace k2test;

constexpr u32 kState = 0x02100000, kPointer = 0x02100100, kRing = 0x02100200, kFlag = 0x02100300;
constexpr u32 kMutex = 0x02100400, kSlots = 0x02100500, kPool = 0x02110000, kShared = 0x02120000;
constexpr u32 kLast = kPool + 255 * 24;

// The ARM7 end: batch words arrive through the FIFO double; the ARM7 finishes
// batches (writing the finished tag to the shared area) when the ARM9 spins.
class CommandQueueTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        for (u32 pool : {0x0207CD30u, 0x0207CE4Cu, 0x0207CF10u, 0x0207D0C4u, 0x0207D164u, 0x0207D1B4u, 0x0207D1F0u,
                         0x0207D22Cu, 0x0207D33Cu})
            Wr(pool, kState);
        Wr(0x0207CD2C, kPool), Wr(0x0207D0C8, kPool), Wr(0x0207CD34, kLast - 0xAC8), Wr(0x0207CD38, kLast);
        Wr(0x0207CD3C, kShared);
        for (u32 pool : {0x0207CD40u, 0x0207D46Cu, 0x0207D498u, 0x0207D4C0u}) Wr(pool, kPointer);
        Wr(0x0207CE50, kRing), Wr(0x0207D0CC, kRing), Wr(0x0207CC40, kFlag), Wr(0x0207CC44, kMutex);
        for (u32 pool : {0x0207D3ACu, 0x0207D3CCu, 0x0207D3FCu, 0x0207D440u}) Wr(pool, kSlots);
        Wr(0x0207D2CC, SysArm7CmdFifoCallback_routine.address);
        Fake(SysMutexInit_routine.address, [this](u32* r) { log.push_back({1, r[0]}); });
        Fake(SysDCacheFlushRange_routine.address, [this](u32* r) { log.push_back({2, r[0], r[1]}); });
        Fake(SysDCacheInvalidateRange_routine.address, [this](u32* r) { log.push_back({3, r[0], r[1]}); });
        Fake(SysFifoSetCallback_routine.address, [this](u32* r) { log.push_back({4, r[0], r[1]}); });
        Fake(SysFifoIsRemoteTagReady_routine.address, [this](u32* r) { r[0] = ++readyPolls >= 3; });
        Fake(SysSpinWait_routine.address, [this](u32*) {
            spins++;
            if (finishOnSpin) Wr(kShared, Rd(kShared) + 1);
        });
        Fake(SysFifoSend_routine.address, [this](u32* r) {
            if (!sendRefusals.empty() && sendRefusals.front()-- > 0) {
                r[0] = 0xFFFFFFFE;
                return;
            }
            if (!sendRefusals.empty()) sendRefusals.pop_front();
            EXPECT_EQ(r[0], 7u);
            sent.push_back(r[1]);
            r[0] = 0;
        });
    }
    void Init() {
        Run(SysArm7CmdInit_routine.address, {});
        sent.clear(), log.clear();
    }
    u32 Q(u32 offset) { return Rd(kState + offset); }
    void Post(u32 id) {
        OnGame([&] {
            recomp.regs[13] -= 8;
            Wr(recomp.regs[13], id + 0x400);
            Call(SysArm7CmdPost_routine.address, {id, id + 0x100, id + 0x200, id + 0x300});
            recomp.regs[13] += 8;
        });
    }
    u32 Count(u32 routine) { return Run(routine, {}); }

    std::vector<std::vector<u32>> log;
    std::vector<u32> sent;
    std::deque<int> sendRefusals; // per send: how many refusals before it goes
    int readyPolls = 0, spins = 0;
    bool finishOnSpin = false;
};

TEST_F(CommandQueueTest, SetUpLinksThePoolAndSendsTheSharedAreaFirst) {
    Wr(kShared + 12, 0x12345678);
    Run(SysArm7CmdInit_routine.address, {});
    EXPECT_EQ(sent, (std::vector<u32>{kPool}));
    EXPECT_EQ(Rd(kPool + 4), 29u);
    EXPECT_EQ(Rd(kPool + 8), kShared);
    EXPECT_EQ(Rd(kPool), 0u);
    EXPECT_EQ(Rd(kPointer), kShared);
    const u32 expectState[9] = {kPool + 24, 0, 0, 0, kLast, 0, 1, 1, 2};
    for (u32 i = 0; i < 9; i++) EXPECT_EQ(Q(4 * i), expectState[i]) << i;
    EXPECT_EQ(Rd(kRing), kPool);
    EXPECT_EQ(Rd(kLast), 0u);
    EXPECT_EQ(Rd(kPool + 24 * 7), kPool + 24 * 8);
    // Shared area: words cleared, the 16 entries' halfwords 0xFFFF, bytes +12..+31 untouched.
    EXPECT_EQ(Rd(kShared + 12), 0x12345678u);
    EXPECT_EQ(nds->ARM9Read16(kShared + 32), 0xFFFFu);
    EXPECT_EQ(Rd(kShared + 32 + 32), 0u);
    EXPECT_EQ(nds->ARM9Read16(kShared + 32 + 36 * 15 + 30), 0xFFFFu);
    EXPECT_EQ(nds->ARM9Read16(kShared + 608 + 30), 0xFFFFu);
    EXPECT_EQ(readyPolls, 3); // waited for the ARM7's tag
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], (std::vector<u32>{1, kMutex}));
    EXPECT_EQ(log[1], (std::vector<u32>{4, 7, SysArm7CmdFifoCallback_routine.address}));
    // The shared area and the records are flushed before the ARM7 reads them.
    EXPECT_NE(std::find(log.begin(), log.end(), std::vector<u32>{2, kShared, 640}), log.end());
    EXPECT_EQ(log.back(), (std::vector<u32>{2, kPool, 6144}));
    EXPECT_EQ(Count(SysArm7CmdFreeCount_routine.address), 255u);
    EXPECT_EQ(Count(SysArm7CmdInFlightCount_routine.address), 1u);
    EXPECT_EQ(irqDepth, 0);
    sent.clear();
    Run(SysArm7CmdInit_routine.address, {});
    EXPECT_TRUE(sent.empty());
}

TEST_F(CommandQueueTest, BatchesGoOutRetireInOrderAndCarryTags) {
    Init();
    Post(5), Post(6);
    EXPECT_EQ(Count(SysArm7CmdPendingCount_routine.address), 2u);
    EXPECT_EQ(Count(SysArm7CmdCurrentTag_routine.address), 2u); // the tag the pending ones will carry
    EXPECT_EQ(Rd(kPool + 24 + 4), 5u);
    EXPECT_EQ(Rd(kPool + 24 + 20), 0x405u);
    EXPECT_EQ(Run(SysArm7CmdFlush_routine.address, {2}), 1u);
    EXPECT_EQ(sent, (std::vector<u32>{kPool + 24, 0})); // the batch, then the notify word
    EXPECT_EQ(Count(SysArm7CmdCurrentTag_routine.address), 0u); // nothing pending: the last retired
    EXPECT_EQ(Run(SysArm7CmdWait_routine.address, {0}), 0u);    // nothing finished
    EXPECT_EQ(Q(28), 2u);
    Wr(kShared, 2); // the ARM7 finished both batches: each wait retires one
    EXPECT_EQ(Run(SysArm7CmdWait_routine.address, {0}), kPool);
    EXPECT_EQ(Run(SysArm7CmdWait_routine.address, {0}), kPool + 24);
    EXPECT_EQ(Run(SysArm7CmdWait_routine.address, {0}), 0u);
    EXPECT_EQ(Q(4), 2u);
    EXPECT_EQ(Count(SysArm7CmdFreeCount_routine.address), 256u);
    EXPECT_EQ(Q(16), kPool + 48); // the last batch's last record ends the free list
    EXPECT_EQ(Run(SysArm7CmdTagDone_routine.address, {2}), 1u);
    EXPECT_EQ(Run(SysArm7CmdTagDone_routine.address, {3}), 0u);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(CommandQueueTest, RingIndicesWrapAfterNineBatches) {
    Init();
    Wr(kShared, 1);
    Run(SysArm7CmdWait_routine.address, {0});
    for (u32 i = 0; i < 8; i++) {
        Post(i);
        EXPECT_EQ(Run(SysArm7CmdFlush_routine.address, {0}), 1u);
    }
    Post(9);
    EXPECT_EQ(Run(SysArm7CmdFlush_routine.address, {0}), 0u); // eight in flight
    EXPECT_EQ(Run(SysArm7CmdFlush_routine.address, {0}), 0u);
    Wr(kShared, 9);
    for (u32 i = 0; i < 8; i++) EXPECT_NE(Run(SysArm7CmdWait_routine.address, {0}), 0u);
    EXPECT_EQ(Q(20), 0u); // nine retired
    EXPECT_EQ(Q(24), 0u); // nine sent
    EXPECT_EQ(Run(SysArm7CmdFlush_routine.address, {0}), 1u);
    EXPECT_EQ(Q(24), 1u);
    EXPECT_EQ(Run(SysArm7CmdFlush_routine.address, {0}), 1u); // nothing pending: nothing sent
    EXPECT_EQ(sent.size(), 9u);
}

TEST_F(CommandQueueTest, BlockingCallsWaitForTheArm7) {
    Init();
    finishOnSpin = true;
    // Allocating the whole pool with blocking posts keeps flushing and retiring.
    for (u32 i = 0; i < 300; i++) Post(i & 0x3F);
    EXPECT_GT(spins, 0);
    EXPECT_EQ(Count(SysArm7CmdPendingCount_routine.address) + Count(SysArm7CmdFreeCount_routine.address) +
                  Count(SysArm7CmdInFlightCount_routine.address),
              256u);
    // A refused FIFO send is retried after waiting.
    sendRefusals = {2};
    EXPECT_EQ(Run(SysArm7CmdFlush_routine.address, {1}), 1u);
    EXPECT_EQ(Count(SysArm7CmdPendingCount_routine.address), 0u);
    // Waiting for a tag retires batches until it is done.
    const u32 tag = Q(32) - 1;
    EXPECT_EQ(Run(SysArm7CmdWaitTag_routine.address, {tag}), 1u);
    EXPECT_EQ(Run(SysArm7CmdTagDone_routine.address, {tag}), 1u);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(CommandQueueTest, TagComparisonWrapsAt2To32) {
    struct Case {
        u32 finished, tag, done;
    } cases[] = {{1, 0x80000001, 1}, {1, 2, 0}, {1, 1, 1}, {5, 3, 1}, {0xFFFFFFFF, 2, 0},
                 {0x80000001, 1, 0}, {0x80000000, 1, 1}, {2, 0xFFFFFFF0, 1}};
    for (const Case& c : cases) {
        Wr(kState + 4, c.finished);
        EXPECT_EQ(Run(SysArm7CmdTagDone_routine.address, {c.tag}), c.done) << std::hex << c.finished << " " << c.tag;
    }
}

TEST_F(CommandQueueTest, CallbackSlotsAnswerOnlyTheirCurrentSequence) {
    std::vector<u32> calls;
    Fake(0x02310000, [&](u32* r) { calls.push_back(r[0]); });
    for (u32 i = 0; i < 8 * 12; i += 4) Wr(kSlots + i, 0xEEEEEEEE);
    Run(SysArm7CallbackSlotsInit_routine.address, {});
    EXPECT_EQ(Rd(kSlots + 12 * 7), 0u);
    EXPECT_EQ(nds->ARM9Read8(kSlots + 12 * 7 + 8), 0u);
    EXPECT_EQ(nds->ARM9Read8(kSlots + 12 * 7 + 9), 0xEEu); // padding untouched
    Run(SysArm7CmdFifoCallback_routine.address, {7, 0, 0}); // slot 0, sequence 0: no callback yet
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Run(SysArm7CallbackSlotSet_routine.address, {2, 0x02310000, 0xA2}), 1u);
    Run(SysArm7CmdFifoCallback_routine.address, {7, 0x0102, 0});
    Run(SysArm7CmdFifoCallback_routine.address, {7, 0x0002, 0}); // stale sequence
    Run(SysArm7CallbackSlotBump_routine.address, {2});
    Run(SysArm7CmdFifoCallback_routine.address, {7, 0x0102, 0}); // cancelled
    Run(SysArm7CmdFifoCallback_routine.address, {7, 0x0202, 0});
    EXPECT_EQ(calls, (std::vector<u32>{0xA2, 0xA2}));
    nds->ARM9Write8(kSlots + 12 * 2 + 8, 0xFF);
    EXPECT_EQ(Run(SysArm7CallbackSlotSet_routine.address, {2, 0x02310000, 0xA3}), 0u); // wraps
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(CommandQueueTest, SharedAreaReadsInvalidateWhatTheyRead) {
    Wr(kPointer, kShared);
    Wr(kShared, 0x11), Wr(kShared + 4, 0x22), Wr(kShared + 8, 0xABCD1234);
    EXPECT_EQ(Run(SysArm7FinishedTagRead_routine.address, {}), 0x11u);
    EXPECT_EQ(Run(SysArm7SharedStatusRead_routine.address, {}), 0x22u);
    EXPECT_EQ(Run(SysArm7SharedHalfRead_routine.address, {}), 0x1234u);
    EXPECT_EQ(log, (std::vector<std::vector<u32>>{{3, kShared, 4}, {3, kShared + 4, 4}, {3, kShared + 8, 2}}));
    // The lock pair jumps to its pool's routines with its pool's object.
    std::vector<u32> seen;
    Fake(0x02320000, [&](u32* r) { seen.push_back(r[0]); });
    Wr(0x0207CC54, 0x02320000), Wr(0x0207CC58, 0x51), Wr(0x0207CC68, 0x02320000), Wr(0x0207CC6C, 0x52);
    Run(SysArm7CmdLock_routine.address, {});
    Run(SysArm7CmdUnlock_routine.address, {});
    EXPECT_EQ(seen, (std::vector<u32>{0x51, 0x52}));
}

} // namespace
