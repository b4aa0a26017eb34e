// The game lock, PrioMutexes, wake-up objects and semaphores over the kernel's
// real mutex and message-queue routines. Threads are records in guest memory;
// the kernel's sleep runs the next scripted step of "another thread" in place
// (the running thread switched in SysThreadInfo while it runs), so a sleeper
// retests what that thread left behind, as it does after a real switch.
// Priorities live in the thread records (+112).
#include <deque>
#include <functional>
#include <utility>

#include "game/tests/fixture/ipc_test.h"

namespace blocking_test {
namespace {

using namespace fentest;

constexpr u32 kInfo = 0x02101000, kThreads = 0x02102000, kTasks = 0x02103000;
constexpr u32 kGameMutex = 0x02104000, kGameRecord = 0x02104040, kCreationLock = 0x02104080,
              kMutexCounter = 0x021040C0, kSyncCounter = 0x021040C8, kSemCounter = 0x021040D0;
constexpr u32 kPm = 0x02105000, kSync = 0x02105100, kSem = 0x02105200, kOut = 0x02105400;
constexpr u32 kPriority = 112;
constexpr u32 kOwner = 8, kCount = 12;                         // SysMutex
constexpr u32 kPmOwner = 24, kPmRestore = 28, kPmCeiling = 32; // PrioMutex
constexpr u32 kQueueCount = 28;                                // SysMessageQueue

u32 ThreadAt(u32 n) { return kThreads + 0x100 * n; }
u32 TaskAt(u32 n) { return kTasks + 0x40 * n; }

class BlockingTest : public IpcTest {
protected:
    void SetUp() override {
        IpcTest::SetUp();
        // The thread information, the four threads and their tasks, the game
        // lock and its record, the creation lock and the counters as their
        // initialisation leaves them: zero (the PrioMutex, wake-up object and
        // semaphore records are the routines' to set up).
        PlantZero(kInfo, 0x40);
        PlantZero(kThreads, 4 * 0x100);
        PlantZero(kTasks, 4 * 0x40);
        PlantZero(kGameMutex, kSemCounter + 8 - kGameMutex);
        for (u32 pool : {0x02079404u, 0x0207A0C8u, 0x0207A124u, 0x0207A1D4u}) Wr(pool, kInfo);
        for (u32 pool : {0x020026B0u, 0x020026E0u}) Wr(pool, kGameMutex);
        for (u32 pool : {0x020026B4u, 0x020026DCu}) Wr(pool, kGameRecord);
        Wr(0x02002CA8, kCreationLock);
        Wr(0x020028F4, kMutexCounter);
        Wr(0x0200299C, kSyncCounter);
        Wr(0x02002B1C, kSemCounter);
        Wr(0x02002900, SysMutexUnlock_routine.address);
        Wr(0x0200290C, SysMutexLock_routine.address);
        for (u32 pool : {0x020029B4u, 0x02002B34u, 0x02002B4Cu}) Wr(pool, SysMessageSend_routine.address);
        for (u32 n = 0; n < 4; n++) {
            Wr(TaskAt(n), ThreadAt(n));
            Wr(ThreadAt(n) + kPriority, 20);
        }
        Running(0);
        Fake(SysThreadGetPriority_routine.address, [this](u32* r) { r[0] = Rd(r[0] + kPriority); });
        Fake(SysThreadSetPriority_routine.address, [this](u32* r) {
            Wr(r[0] + kPriority, r[1]);
            sets.push_back({r[0], r[1]});
            r[0] = 1;
        });
        Fake(TaskFindCurrent_routine.address, [this](u32* r) { r[0] = TaskAt((Rd(kInfo + 4) - kThreads) / 0x100); });
        Fake(SysThreadWakeupQueue_routine.address, [this](u32* r) {
            woken.push_back(r[0]);
            // A waiter of higher priority takes its message at once.
            if (r[0] == kSync + 8 + 8 && waiters > 0) {
                waiters--;
                AsThread(3, [&] { EXPECT_EQ(Call(SysMessageReceive_routine.address, {kSync + 8, kOut, 0}), 1u); });
            }
        });
        Fake(SysThreadSleepOn_routine.address, [this](u32* r) {
            const u32 sleeper = Rd(kInfo + 4);
            sleeps.push_back({sleeper, Rd(sleeper + kPriority)});
            ASSERT_FALSE(others.empty()) << "would sleep for ever";
            auto [thread, step] = std::move(others.front());
            others.pop_front();
            AsThread(thread, step);
            (void)r;
        });
    }
    void Running(u32 n) { Wr(kInfo + 4, ThreadAt(n)); }
    // Runs a step as another thread, then gives the processor back.
    void AsThread(u32 n, const std::function<void()>& step) {
        u32 saved[16];
        std::copy(recomp.regs, recomp.regs + 16, saved);
        const u32 was = Rd(kInfo + 4);
        Running(n);
        step();
        Running((was - kThreads) / 0x100);
        std::copy(saved, saved + 16, recomp.regs);
    }
    u32 Priority(u32 n) { return Rd(ThreadAt(n) + kPriority); }
    void SetPriority(u32 n, u32 p) { Wr(ThreadAt(n) + kPriority, p); }
    // A fresh PrioMutex, released by thread 0, with a ceiling.
    void MakePm(u32 ceiling) {
        Run(PrioMutexInit_routine.address, {kPm});
        Wr(kPm + kPmCeiling, ceiling);
        Run(PrioMutexUnlock_routine.address, {kPm});
    }

    struct Set {
        u32 thread, priority;
    };
    std::vector<Set> sets, sleeps;
    std::vector<u32> woken;
    std::deque<std::pair<u32, std::function<void()>>> others;
    int waiters = 0;
};

TEST_F(BlockingTest, GameLockRaisesTo7AndNestedEntriesRestore7) {
    OnGame([&] {
        // The game mutex owned once, its record naming the thread at its old priority,
        // the priority raised; the kernel's links as its tests leave them. The record holds a stale pair
        // whose upper halves differ from what is stored.
        Wr(kGameRecord, 0xC3A5C3A5), Wr(kGameRecord + 4, 0x5AC35AC3);
        MemoryWatch watch = WatchMemory();
        const size_t from = callLog.calls.size();
        Call(GameLockEnter_routine.address, {});
        ExpectCallsTo(SysThreadGetPriority_routine.address, {{ThreadAt(0)}}, from);
        ExpectCallsTo(SysThreadSetPriority_routine.address, {{ThreadAt(0), 7}}, from);
        watch.ExpectChanges(watch.AsLeftWithin({{kGameMutex, kGameMutex + 24}, {ThreadAt(0), ThreadAt(0) + 0x100}}) +
                            std::vector<ChangedBytes>{At32(kGameMutex + kOwner, ThreadAt(0)),
                                                      At32(kGameMutex + kCount, 1), At32(kGameRecord, ThreadAt(0)),
                                                      At32(kGameRecord + 4, 20), At32(ThreadAt(0) + kPriority, 7)});
        EXPECT_EQ(Priority(0), 7u);
        EXPECT_EQ(Rd(kGameRecord), ThreadAt(0));
        EXPECT_EQ(Rd(kGameRecord + 4), 20u);
        EXPECT_EQ(Rd(kGameMutex + kOwner), ThreadAt(0));
        Call(GameLockEnter_routine.address, {});
        EXPECT_EQ(Rd(kGameRecord + 4), 7u) << "the nested entry overwrites the record";
        EXPECT_EQ(Rd(kGameMutex + kCount), 2u);
        Call(GameLockLeave_routine.address, {});
        EXPECT_EQ(Priority(0), 7u);
        Call(GameLockLeave_routine.address, {});
        EXPECT_EQ(Priority(0), 7u);
        EXPECT_EQ(Rd(kGameMutex + kOwner), 0u);
    });
}

TEST_F(BlockingTest, AThreadWaitsForTheGameLockAtPriority7) {
    SetPriority(1, 30);
    OnGame([&] {
        Call(GameLockEnter_routine.address, {});
        Running(1);
        others.push_back({0, [&] { Call(GameLockLeave_routine.address, {}); }});
        Call(GameLockEnter_routine.address, {});
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0].thread, ThreadAt(1));
        EXPECT_EQ(sleeps[0].priority, 7u) << "raised before waiting";
        EXPECT_EQ(Priority(0), 20u) << "the holder's leave restored it";
        EXPECT_EQ(Rd(kGameMutex + kOwner), ThreadAt(1));
        EXPECT_EQ(Rd(kGameRecord), ThreadAt(1));
        EXPECT_EQ(Rd(kGameRecord + 4), 30u);
        Call(GameLockLeave_routine.address, {});
        EXPECT_EQ(Priority(1), 30u);
    });
}

TEST_F(BlockingTest, PrioMutexInitLeavesItHeldByItsCreator) {
    SetPriority(0, 12);
    Wr(kMutexCounter, 0x0000FFFF), Wr(kMutexCounter + 4, 0x0000FFFF); // both carry past a halfword
    MemoryWatch watch = WatchMemory();
    const size_t from = callLog.calls.size();
    Run(PrioMutexInit_routine.address, {kPm});
    // The creator at 7 while it creates (the kernel mutex is counted under the game lock,
    // which enters and leaves at 7 in between), its task looked up, its priority given back.
    ExpectCallsTo(SysThreadGetPriority_routine.address, {{ThreadAt(0)}, {ThreadAt(0)}}, from);
    ExpectCallsTo(SysThreadSetPriority_routine.address,
                  {{ThreadAt(0), 7}, {ThreadAt(0), 7}, {ThreadAt(0), 7}, {ThreadAt(0), 12}}, from);
    ExpectCallsTo(TaskFindCurrent_routine.address, {{}}, from);
    // Over a poisoned record: the kernel mutex held once by its creator (no
    // waiters, first in the creator's list), the creator's task, no restore, no
    // ceiling; both counters up; the creation lock and the game lock free again,
    // the game lock's record naming the creator at priority 7. The creator's
    // own list of held mutexes is the kernel's (its tests see it).
    watch.ExpectChangesWithin({{kPm, kPm + 36}, {kGameMutex, kSemCounter + 8}},
                              {ZerosAt(kPm, 8), At32(kPm + kOwner, ThreadAt(0)), At32(kPm + kCount, 1),
                               ZerosAt(kPm + 16, 8), At32(kPm + kPmOwner, TaskAt(0)), At32(kPm + kPmRestore, 0),
                               At32(kPm + kPmCeiling, 0), ZerosAt(kGameMutex, 24), At32(kGameRecord, ThreadAt(0)),
                               At32(kGameRecord + 4, 7), ZerosAt(kCreationLock, 24), At32(kMutexCounter, 0x10000),
                               At32(kMutexCounter + 4, 0x10000),
                               // The kernel's unlock leaves a freed mutex's list links as they
                               // were: each of the two locks still names the PrioMutex.
                               At32(kGameMutex + 20, kPm), At32(kCreationLock + 16, kPm)});
    EXPECT_EQ(Priority(0), 12u);
    ASSERT_GE(sets.size(), 1u);
    EXPECT_EQ(sets[0].priority, 7u) << "created at priority 7";
}

TEST_F(BlockingTest, LockRaisesToTheCeilingOnlyFromLowerPriorities) {
    struct Case {
        u32 priority, ceiling, held, restore;
    } cases[] = {
        {20, 7, 7, 20}, {5, 7, 5, 0}, {7, 7, 7, 0},
        {20, 0, 20, 0}, {0, 7, 0, 0}, {20, 0x80000000, 20, 0}, // the ceiling compares unsigned
    };
    // A free mutex: the try-lock takes it with the same ceiling rule; so do the
    // locks that take a semaphore token first (one is there).
    struct Lock {
        u32 lock, unlock;
        bool token;
    } locks[] = {{PrioMutexLock_routine.address, PrioMutexUnlock_routine.address, false},
                 {PrioMutexTryLock_routine.address, PrioMutexUnlock_routine.address, false},
                 {PrioMutexWaitLock_routine.address, PrioMutexUnlockPost_routine.address, true},
                 {PrioMutexTryWaitLock_routine.address, PrioMutexUnlockPost_routine.address, true}};
    for (const Lock& lock : locks)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << lock.lock << std::dec << ": " << c.priority << " ceiling " << c.ceiling);
            SetPriority(0, 20);
            MakePm(c.ceiling);
            if (lock.token) Run(SemaphoreInit_routine.address, {kSem, 2, 1});
            SetPriority(0, c.priority);
            // Words the lock writes whole, planted apart from what it writes.
            Wr(kPm + kPmOwner, 0xA5A5A5A5), Wr(kPm + kPmRestore, 0x5A5A5A5A);
            OnGame([&] {
                // The kernel mutex owned once by the thread, the PrioMutex's owner and
                // restore words, the priority held and a token taken; the kernel's own
                // links in the mutex and the thread record as its tests leave them.
                MemoryWatch watch = WatchMemory();
                const size_t from = callLog.calls.size();
                Call(lock.lock, {kPm, kSem});
                // The running thread's priority asked, raised to the ceiling only when lower, the
                // owner's task looked up (the try-wait lock looks it up first too); the token
                // locks' semaphore then takes its token at 6 and puts the priority held back.
                const bool raised = c.restore != 0, taskFirst = lock.lock == PrioMutexTryWaitLock_routine.address;
                std::vector<ArgList> gets = {{ThreadAt(0)}}, sets;
                if (raised) sets.push_back({ThreadAt(0), c.ceiling});
                if (lock.token) {
                    gets.push_back({ThreadAt(0)});
                    sets.insert(sets.end(), {{ThreadAt(0), 6}, {ThreadAt(0), c.held}});
                }
                ExpectCallsTo(SysThreadGetPriority_routine.address, gets, from);
                ExpectCallsTo(SysThreadSetPriority_routine.address, sets, from);
                ExpectCallsTo(TaskFindCurrent_routine.address,
                              taskFirst ? std::vector<ArgList>{{}, {}} : std::vector<ArgList>{{}}, from);
                std::vector<ChangedBytes> rows = {At32(kPm + kOwner, ThreadAt(0)), At32(kPm + kCount, 1),
                                                  At32(kPm + kPmOwner, TaskAt(0)), At32(kPm + kPmRestore, c.restore),
                                                  At32(ThreadAt(0) + kPriority, c.held)};
                if (lock.token) rows.push_back(At32(kSem + 132 + kQueueCount, 0));
                watch.ExpectChanges(
                    watch.AsLeftWithin(
                        {{kPm, kPm + 24}, {ThreadAt(0), ThreadAt(0) + 0x100}, {kSem + 132, kSem + 164}}) +
                    rows);
                EXPECT_EQ(Priority(0), c.held);
                EXPECT_EQ(Rd(kPm + kPmRestore), c.restore);
                EXPECT_EQ(Rd(kPm + kPmOwner), TaskAt(0));
                MemoryWatch unlock = WatchMemory();
                Call(lock.unlock, {kPm, kSem});
                // The owner and restore words cleared whole, over a restore that never passes a halfword.
                unlock.ExpectFieldWidths(
                    [](u32 a) -> u32 { return a == kPm + kPmOwner || a == kPm + kPmRestore ? 4 : 0; });
                EXPECT_EQ(Priority(0), c.priority);
                EXPECT_EQ(Rd(kPm + kPmOwner) | Rd(kPm + kPmRestore) | Rd(kPm + kOwner), 0u);
            });
            Fresh();
        }
}

TEST_F(BlockingTest, NestedLockKeepsTheHolderAtTheCeiling) {
    MakePm(7);
    OnGame([&] {
        Call(PrioMutexLock_routine.address, {kPm});
        Call(PrioMutexLock_routine.address, {kPm});
        EXPECT_EQ(Rd(kPm + kPmRestore), 0u);
        Call(PrioMutexUnlock_routine.address, {kPm});
        Call(PrioMutexUnlock_routine.address, {kPm});
        EXPECT_EQ(Priority(0), 7u);
        EXPECT_EQ(Rd(kPm + kOwner), 0u);
    });
}

TEST_F(BlockingTest, ASecondThreadWaitsAtTheCeilingUntilTheCreatorsFirstUnlock) {
    Run(PrioMutexInit_routine.address, {kPm});
    Wr(kPm + kPmCeiling, 7);
    OnGame([&] {
        Running(1);
        others.push_back({0, [&] {
                              // The waiter's values are not written yet: the record is the creator's.
                              EXPECT_EQ(Rd(kPm + kPmOwner), TaskAt(0));
                              Call(PrioMutexUnlock_routine.address, {kPm});
                          }});
        Call(PrioMutexLock_routine.address, {kPm});
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0].priority, 7u);
        EXPECT_EQ(Rd(kPm + kOwner), ThreadAt(1));
        EXPECT_EQ(Rd(kPm + kPmOwner), TaskAt(1));
        EXPECT_EQ(Rd(kPm + kPmRestore), 20u);
        Call(PrioMutexUnlock_routine.address, {kPm});
        EXPECT_EQ(Priority(1), 20u);
        EXPECT_EQ(Priority(0), 20u);
    });
}

TEST_F(BlockingTest, TryLockNeverWaitsAndUndoesTheCeilingOnFailure) {
    MakePm(7);
    OnGame([&] {
        Running(1);
        Call(PrioMutexLock_routine.address, {kPm});
        Running(0);
        size_t from = callLog.calls.size();
        EXPECT_EQ(Call(PrioMutexTryLock_routine.address, {kPm}), 0u) << "held by another thread";
        EXPECT_EQ(Priority(0), 20u);
        EXPECT_EQ(Rd(kPm + kPmOwner), TaskAt(1));
        // Up to the ceiling, then back to its own priority.
        ExpectCallsTo(SysThreadSetPriority_routine.address, {{ThreadAt(0), 7}, {ThreadAt(0), 20}}, from);
        Running(1);
        from = callLog.calls.size();
        EXPECT_EQ(Call(PrioMutexTryLock_routine.address, {kPm}), 0u) << "held by the caller";
        EXPECT_EQ(Rd(kPm + kCount), 1u);
        EXPECT_EQ(Priority(1), 7u);
        // Already at the ceiling: nothing to raise, nothing to restore.
        ExpectCallsTo(SysThreadSetPriority_routine.address, {}, from);
        Call(PrioMutexUnlock_routine.address, {kPm});
        Running(0);
        from = callLog.calls.size();
        EXPECT_EQ(Call(PrioMutexTryLock_routine.address, {kPm}), 1u);
        ExpectCallsTo(SysThreadSetPriority_routine.address, {{ThreadAt(0), 7}}, from);
        EXPECT_EQ(Priority(0), 7u);
        EXPECT_EQ(Rd(kPm + kPmRestore), 20u);
        EXPECT_EQ(Rd(kPm + kPmOwner), TaskAt(0));
    });
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(BlockingTest, SyncObjWaitTakesAPendingPostOrBlocksAtPriority6) {
    Run(SyncObjInit_routine.address, {kSync});
    OnGame([&] {
        Call(SyncObjPost_routine.address, {kSync});
        EXPECT_EQ(Call(SyncObjPost_routine.address, {kSync}), 0u) << "a second post is dropped";
        MemoryWatch pending = WatchMemory();
        const size_t from = callLog.calls.size();
        Call(SyncObjWait_routine.address, {kSync});
        // At 6 while it takes the post, then the caller's own 20 again.
        ExpectCallsTo(SysThreadGetPriority_routine.address, {{ThreadAt(0)}}, from);
        ExpectCallsTo(SysThreadSetPriority_routine.address, {{ThreadAt(0), 6}, {ThreadAt(0), 20}}, from);
        // The pending post taken from the queue; the priority put back.
        pending.ExpectChanges(pending.AsLeftWithin({{kSync + 8, kSync + 40}}) +
                              std::vector<ChangedBytes>{pending.Kept(ThreadAt(0) + kPriority, 4)});
        EXPECT_TRUE(sleeps.empty());
        others.push_back({1, [&] { Call(SyncObjPost_routine.address, {kSync}); }});
        Call(SyncObjWait_routine.address, {kSync});
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0].priority, 6u);
        EXPECT_EQ(Priority(0), 20u);
        EXPECT_EQ(Rd(kSync + 8 + kQueueCount), 0u);
    });
}

TEST_F(BlockingTest, PulseCountsTheWaitersItWoke) {
    struct Case {
        u32 pending;
        int waiters;
        s32 result;
    } cases[] = {{0, 0, 0}, {1, 0, -1}, {0, 1, 1}, {0, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pending << " pending, " << c.waiters << " waiters");
        Through(SysMessageReceive_routine.address, &SysMessageReceive);
        Run(SyncObjInit_routine.address, {kSync});
        if (c.pending) Run(SyncObjPost_routine.address, {kSync});
        waiters = c.waiters;
        sets.clear();
        // The queue it empties (its message slot among it), and what the woken waiters and
        // the priority double leave in the threads and the out word; nothing else.
        MemoryWatch watch = WatchMemory();
        const size_t from = callLog.calls.size();
        EXPECT_EQ(static_cast<s32>(Run(SyncObjPulse_routine.address, {kSync})), c.result);
        watch.ExpectChanges(
            watch.AsLeftWithin({{kSync + 4, kSync + 40}, {kThreads, kThreads + 0x400}, {kOut, kOut + 4}}));
        EXPECT_EQ(Rd(kSync + 8 + kQueueCount), 0u) << "left empty";
        EXPECT_EQ(waiters, 0) << "every waiter was woken";
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[0].priority, 7u);
        EXPECT_EQ(sets[1].priority, 20u);
        // The pulser's own priority asked and set, at 7 while it posts and 20 after (a woken
        // waiter's receive does not wait, so asks nothing of the priorities).
        ExpectCallsTo(SysThreadGetPriority_routine.address, {{ThreadAt(0)}}, from);
        ExpectCallsTo(SysThreadSetPriority_routine.address, {{ThreadAt(0), 7}, {ThreadAt(0), 20}}, from);
        // Each woken waiter takes its message into its own word; then the pulser drains the one left in
        // the full queue into its frame without waiting (queue, buffer at its SP, flags 0), and finds none.
        const auto receives = CallsTo(SysMessageReceive_routine.address, from);
        ASSERT_EQ(receives.size(), static_cast<size_t>(c.waiters) + 2);
        std::vector<ArgList> want(c.waiters, ArgList{kSync + 8, kOut, 0});
        for (u32 i = 0; i < 2; i++) want.push_back({kSync + 8, receives.back().sp, 0});
        ExpectCallsTo(SysMessageReceive_routine.address, want, from);
        Fresh();
    }
}

TEST_F(BlockingTest, SemaphoreTokensAndBlockingWaits) {
    Run(SemaphoreInit_routine.address, {kSem, 8, 8});
    OnGame([&] {
        sets.clear();
        // Each try takes one token and gives the priority back; the empty one changes nothing.
        for (u32 i = 0; i < 8; i++) {
            MemoryWatch watch = WatchMemory();
            ASSERT_EQ(Call(SemaphoreTryWait_routine.address, {kSem}), 1u) << i;
            watch.ExpectChanges(watch.AsLeftWithin({{kSem + 132, kSem + 164}}) +
                                std::vector<ChangedBytes>{At32(kSem + 132 + kQueueCount, 7 - i),
                                                          watch.Kept(ThreadAt(0) + kPriority, 4)});
        }
        MemoryWatch empty = WatchMemory();
        EXPECT_EQ(Call(SemaphoreTryWait_routine.address, {kSem}), 0u);
        empty.ExpectChanges({empty.Kept(ThreadAt(0) + kPriority, 4)});
        EXPECT_EQ(Priority(0), 20u);
        // Each try runs its receive at priority 6, then gives the thread its own back.
        ASSERT_EQ(sets.size(), 18u);
        for (size_t i = 0; i < sets.size(); i++) EXPECT_EQ(sets[i].priority, i % 2 ? 20u : 6u) << i;
        EXPECT_EQ(Call(SemaphorePostIfZero_routine.address, {kSem}), 0u);
        EXPECT_EQ(Rd(kSem + 132 + kQueueCount), 0u);
        others.push_back({1, [&] { Call(SemaphorePost_routine.address, {kSem}); }});
        // Only the queue and the threads (the sleeper's and the poster's kernel words).
        MemoryWatch wait = WatchMemory();
        Call(SemaphoreWait_routine.address, {kSem});
        wait.ExpectChanges(wait.AsLeftWithin({{kSem + 132, kSem + 164}, {kThreads, kThreads + 0x400}}));
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0].priority, 6u);
        EXPECT_EQ(Priority(0), 20u);
    });
    Fresh();
    Run(SemaphoreInit_routine.address, {kSem, 4, 6});
    EXPECT_EQ(Rd(kSem + 132 + kQueueCount), 4u) << "the initial tokens are clamped to the capacity";
    EXPECT_EQ(Rd(kSemCounter), 2u);
}

TEST_F(BlockingTest, WaitLockTakesTheTokenFirstThenTheMutex) {
    MakePm(7);
    Run(SemaphoreInit_routine.address, {kSem, 2, 0});
    OnGame([&] {
        Running(1);
        Call(PrioMutexLock_routine.address, {kPm});
        Running(0);
        // Thread 0 waits for a token at 6, then for the mutex at the ceiling.
        others.push_back({1, [&] { Call(PrioMutexUnlockPost_routine.address, {kPm, kSem}); }});
        Call(PrioMutexWaitLock_routine.address, {kPm, kSem});
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0].priority, 6u);
        EXPECT_EQ(Priority(0), 7u);
        EXPECT_EQ(Priority(1), 20u);
        EXPECT_EQ(Rd(kPm + kOwner), ThreadAt(0));
        EXPECT_EQ(Rd(kPm + kPmOwner), TaskAt(0));
        EXPECT_EQ(Rd(kPm + kPmRestore), 20u);
        EXPECT_EQ(Rd(kSem + 132 + kQueueCount), 0u);
        Call(PrioMutexUnlockPost_routine.address, {kPm, kSem});
        EXPECT_EQ(Priority(0), 20u);
        EXPECT_EQ(Rd(kSem + 132 + kQueueCount), 1u);
        EXPECT_EQ(Call(PrioMutexTryWaitLock_routine.address, {kPm, kSem}), 1u);
        EXPECT_EQ(Call(PrioMutexTryWaitLock_routine.address, {kPm, kSem}), 0u) << "no token left";
    });
}

} // namespace
} // namespace blocking_test
