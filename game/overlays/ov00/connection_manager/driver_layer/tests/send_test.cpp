// The keep-alive's send lock over a kernel mutex record in guest memory, the
// wake-up of the threads waiting for it (the kernel's real queue wake-up,
// its calls noted), and the send-done forwarder.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/connmgr_fixture.h"

namespace {
using namespace cmtest;

class ConnMgrSendLockTest : public ConnMgrTest {
protected:
    static constexpr u32 kMutex = 0x02195000, kToken = 0x4B454550, kThread = 0x02150000, kTarget = 0x02313000;
    std::vector<u32> wakeups;

    void SetUp() override {
        ConnMgrTest::SetUp();
        Wr(0x022D742C, kToken), Wr(0x022D7464, kToken);
        Fill(kMutex, 24, 0);
        MarkPassThrough(SysThreadWakeupQueue_routine.address);
        Fake(SysThreadWakeupQueue_routine.address, [this](u32* r) {
            wakeups.push_back(r[0]);
            SysThreadWakeupQueue();
        });
    }
    u32 Owner() { return Rd(kMutex + kSendMutexOwner); }
    u32 Count() { return Rd(kMutex + kSendMutexCount); }
};

TEST_F(ConnMgrSendLockTest, TheTokenLocksRecursivelyAndTheLastUnlockWakesTheWaiters) {
    using fentest::At32;
    struct Step {
        const fen::Routine& routine;
        u32 result; // 2: no result
        std::vector<fentest::ChangedBytes> changes;
    };
    const Step steps[] = {
        {ConnMgrSendTryLock_routine, 1, {At32(kMutex + kSendMutexOwner, kToken), At32(kMutex + kSendMutexCount, 1)}},
        {ConnMgrSendTryLock_routine, 1, {At32(kMutex + kSendMutexCount, 2)}},
        {ConnMgrSendUnlock_routine, 2, {At32(kMutex + kSendMutexCount, 1)}},
        {ConnMgrSendUnlock_routine, 2, {At32(kMutex + kSendMutexOwner, 0), At32(kMutex + kSendMutexCount, 0)}},
    };
    for (const Step& st : steps) {
        EXPECT_TRUE(wakeups.empty());
        fentest::MemoryWatch watch = WatchMemory();
        const u32 out = Run(st.routine.address, {kMutex});
        if (st.result != 2) {
            EXPECT_EQ(out, st.result);
        }
        watch.ExpectChanges(st.changes);
    }
    EXPECT_EQ(wakeups, std::vector<u32>{kMutex});
}

TEST_F(ConnMgrSendLockTest, ADeepHoldCountsInFullWords) {
    Wr(kMutex + kSendMutexOwner, kToken);
    Wr(kMutex + kSendMutexCount, 0x0001FFFF);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(ConnMgrSendTryLock_routine.address, {kMutex}), 1u);
    watch.ExpectChanges({fentest::At32(kMutex + kSendMutexCount, 0x00020000)});
    fentest::MemoryWatch again = WatchMemory();
    Run(ConnMgrSendUnlock_routine.address, {kMutex});
    again.ExpectChanges({fentest::At32(kMutex + kSendMutexCount, 0x0001FFFF)});
    EXPECT_TRUE(wakeups.empty()) << "levels remain: nobody is woken";
}

TEST_F(ConnMgrSendLockTest, AThreadsHoldIsNeitherTakenNorReleased) {
    // Owners that share the token's low half or all but its sign bit are still others.
    for (u32 owner : {kThread, kToken ^ 0x00010000, kToken ^ 0x80000000}) {
        SCOPED_TRACE(owner);
        Wr(kMutex + kSendMutexOwner, owner);
        Wr(kMutex + kSendMutexCount, 1);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrSendTryLock_routine.address, {kMutex}), 0u);
        Run(ConnMgrSendUnlock_routine.address, {kMutex});
        watch.ExpectUnchanged();
        EXPECT_TRUE(wakeups.empty());
    }
}

TEST_F(ConnMgrSendLockTest, TheSendDoneForwarderReplacesOnlyTheFirstArgument) {
    Wr(0x022D73D8, kTarget), Wr(0x022D73DC, 0x00C0FFEE);
    std::vector<u32> seen;
    Fake(kTarget, [&](u32* r) {
        seen = {r[0], r[1], r[2], r[3]};
        return 0x77u;
    });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(ConnMgrSendDoneForward_routine.address, {1, 2, 3, 4}), 0x77u);
    watch.ExpectUnchanged();
    EXPECT_EQ(seen, (std::vector<u32>{0x00C0FFEE, 2, 3, 4}));
}

} // namespace
