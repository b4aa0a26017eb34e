// Wake-up objects, semaphores and the semaphore-paired PrioMutex routines, over
// doubles of the kernel message queue that keep capacity and count in the guest
// queue record (+20 and +28), and of the priority routines (+112 of a thread).
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace sync_test {
namespace {

using namespace fentest;

constexpr u32 kSync = 0x02100000, kSem = 0x02100100, kPm = 0x02100200, kCounter = 0x02100300;
constexpr u32 kThread = 0x02100400, kTask = 0x02100600;
constexpr u32 kCapacity = 20, kCount = 28, kPriority = 112;

u32 tryWaitResult;

#define A(Name) Name##_routine.address

class SyncTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Fake(A(SysMessageQueueInit), [](u32* r) {
            const u32 q = r[0];
            for (u32 i = 0; i < 32; i += 4) RecompWrite32(q + i, 0);
            RecompWrite32(q + 16, r[1]);
            RecompWrite32(q + kCapacity, r[2]);
        });
        Fake(A(SysMessageSend), [](u32* r) {
            const u32 q = r[0], count = RecompRead32(q + kCount);
            EXPECT_EQ(r[2] & 1, 0u) << "the tests never block";
            const bool room = count < RecompRead32(q + kCapacity);
            if (room) RecompWrite32(q + kCount, count + 1);
            return room ? 1u : 0u;
        });
        Fake(A(SysThreadGetPriority), [](u32* r) { return RecompRead32(r[0] + kPriority); });
        Fake(A(SysThreadSetPriority), [](u32* r) { RecompWrite32(r[0] + kPriority, r[1]); });
        Returns(A(TaskFindCurrent), kTask);
        Fake(A(SemaphoreTryWait), [](u32*) { return tryWaitResult; });
        for (u32 a : {A(GameLockEnter), A(GameLockLeave), A(SysMutexLock), A(SysMutexUnlock)}) Spy(a);
        for (u32 pool : {0x020029B4u, 0x02002B34u, 0x02002B4Cu}) Plant32(pool, SysMessageSend_routine.address);
        Plant32(0x0200299C, kCounter);
        Plant32(0x02002B1C, kCounter + 8);
        Plant32(0x02002900, SysMutexUnlock_routine.address);
        Plant32(0x0200290C, SysMutexLock_routine.address);
        Plant32(kTask, kThread);
    }
    u32 Tokens(u32 queue) { return Peek32(queue + kCount); }
    static u32 Count(u32 address) { return callLog.Count(address); }
    static CallRow Send(u32 queue) { return {A(SysMessageSend), {queue, 0, 0}}; }
};

TEST_F(SyncTest, SyncObjHoldsAtMostOnePendingPost) {
    PlantBytes(kSync, std::vector<u8>(40, 0xEE));
    // The count and its peak, upper halves set, carry past a halfword.
    Plant32(kCounter, 0x0001FFFF);
    Plant32(kCounter + 4, 0x0001FFFF);
    MemoryWatch init = WatchMemory();
    Call(SyncObjModuleInit_routine, {});
    Call(SyncObjInit_routine, {kSync});
    ExpectCallList(
        {{A(SysMessageQueueInit), {kSync + 8, kSync + 4, 1}}, {A(GameLockEnter), {}}, {A(GameLockLeave), {}}});
    // The buffer word, the queue as its initialisation leaves it, and the counter.
    std::vector<ChangedBytes> rows = {At32(kSync, kSync + 4),          ZerosAt(kSync + 8, 32),
                                      At32(kSync + 8 + 16, kSync + 4), At32(kSync + 8 + kCapacity, 1),
                                      At32(kCounter, 0x20000),         At32(kCounter + 4, 0x20000)};
    init.ExpectChanges(rows);
    callLog.calls.clear();
    MemoryWatch posts = WatchMemory();
    EXPECT_EQ(Call(SyncObjPost_routine, {kSync}).r0, 1u);
    EXPECT_EQ(Call(SyncObjPost_routine, {kSync}).r0, 0u);
    posts.ExpectChanges({At32(kSync + 8 + kCount, 1)});
    ExpectCallList({Send(kSync + 8), Send(kSync + 8)});
    // The peak compares signed: one with its top bit set is below any count.
    Plant32(kCounter, 2);
    Plant32(kCounter + 4, 0x80000005);
    Call(SyncObjInit_routine, {kSync + 0x40});
    EXPECT_EQ(Peek32(kCounter), 3u);
    EXPECT_EQ(Peek32(kCounter + 4), 3u);
    // A count still below its peak leaves the peak as it was.
    Plant32(kCounter, 5);
    Plant32(kCounter + 4, 9);
    Call(SyncObjInit_routine, {kSync + 0x40});
    EXPECT_EQ(Peek32(kCounter), 6u);
    EXPECT_EQ(Peek32(kCounter + 4), 9u);
}

TEST_F(SyncTest, SemaphoreStartsWithTheInitialTokensUpToItsCapacity) {
    struct Case {
        u32 capacity, initial, tokens, sends;
    } cases[] = {{8, 8, 8, 8}, {4, 6, 4, 6}, {1, 0, 0, 0}, {32, 3, 3, 3}, {4, 0xFFFFFFFF, 0, 0}, {2, 1, 1, 1}};
    // The peak is passed after five more, as the count carries past a halfword.
    constexpr u32 kMadeBefore = 0x0000FFFA;
    Plant32(kCounter + 8, kMadeBefore);
    Plant32(kCounter + 12, kMadeBefore + 5);
    u32 made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << "/" << static_cast<s32>(c.initial));
        CallChanging(SemaphoreModuleInit_routine, {}, {});
        callLog.calls.clear();
        PlantDistinct(kSem, 172, made);
        MemoryWatch watch = WatchMemory();
        Call(SemaphoreInit_routine, {kSem, c.capacity, c.initial});
        made++;
        // Its words, the queue as the double's initialisation and sends leave it, and
        // the counter and its peak (stored only when passed).
        std::vector<ChangedBytes> rows = {At32(kSem, kSem + 4),
                                          At32(kSem + 164, c.capacity),
                                          At32(kSem + 168, c.initial),
                                          ZerosAt(kSem + 132, 32),
                                          At32(kSem + 132 + 16, kSem + 4),
                                          At32(kSem + 132 + kCapacity, c.capacity),
                                          At32(kSem + 132 + kCount, c.tokens),
                                          At32(kCounter + 8, kMadeBefore + made)};
        if (made > 5) rows.push_back(At32(kCounter + 12, kMadeBefore + made));
        watch.ExpectChanges(rows);
        std::vector<CallRow> calls = {{A(SysMessageQueueInit), {kSem + 132, kSem + 4, c.capacity}}};
        for (u32 i = 0; i < c.sends; i++) calls.push_back(Send(kSem + 132));
        calls.push_back({A(GameLockEnter), {}});
        calls.push_back({A(GameLockLeave), {}});
        ExpectCallList(calls);
    }
    EXPECT_EQ(Peek32(kCounter + 12), kMadeBefore + 6);
    // The peak compares signed: one with its top bit set is below any count.
    Plant32(kCounter + 8, 2);
    Plant32(kCounter + 12, 0x80000005);
    Call(SemaphoreInit_routine, {kSem, 2, 0});
    EXPECT_EQ(Peek32(kCounter + 8), 3u);
    EXPECT_EQ(Peek32(kCounter + 12), 3u);
}

TEST_F(SyncTest, SemaphorePostsAndThePostIfZeroQuirk) {
    Call(SemaphoreInit_routine, {kSem, 2, 0});
    callLog.calls.clear();
    // Each post is one send into the queue (the double's count its only change).
    MemoryWatch posts = WatchMemory();
    EXPECT_EQ(Call(SemaphorePost_routine, {kSem}).r0, 1u);
    EXPECT_EQ(Call(SemaphorePostB_routine, {kSem}).r0, 1u);
    EXPECT_EQ(Call(SemaphorePost_routine, {kSem}).r0, 0u);
    posts.ExpectChanges({At32(kSem + 132 + kCount, 2)});
    ExpectCallList({Send(kSem + 132), Send(kSem + 132), Send(kSem + 132)});
    // The capacity word is never 0 on an initialised semaphore: nothing is posted.
    Call(SemaphoreInit_routine, {kSem, 8, 1});
    EXPECT_EQ(Call(SemaphorePostIfZero_routine, {kSem}).r0, 0u);
    EXPECT_EQ(Tokens(kSem + 132), 1u);
    // With the word at 0 it posts into the queue, whatever room the model gives.
    Plant32(kSem + 152, 0);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SemaphorePostIfZero_routine, {kSem}).r0, 1u);
    ExpectCallList({Send(kSem + 132)});
    watch.ExpectUnchanged(); // no room in a queue of capacity 0
    // The whole word counts: one whose low half alone is 0 posts nothing.
    Plant32(kSem + 152, 0x00010000);
    callLog.calls.clear();
    MemoryWatch high = WatchMemory();
    EXPECT_EQ(Call(SemaphorePostIfZero_routine, {kSem}).r0, 0u);
    ExpectCallList({});
    high.ExpectUnchanged();
}

TEST_F(SyncTest, TryWaitLockRaisesToTheCeilingAndRestoresOnFailure) {
    struct Case {
        u32 priority, ceiling, token, result, during, after, restore;
    } cases[] = {
        {20, 7, 1, 1, 7, 7, 20}, {20, 7, 0, 0, 7, 20, 0},  {5, 7, 1, 1, 5, 5, 0},
        {5, 7, 0, 0, 5, 5, 0},   {20, 0, 1, 1, 20, 20, 0}, {7, 7, 1, 1, 7, 7, 0}, // at the ceiling: no raise
        {8, 7, 0, 0, 7, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.priority << " ceiling " << c.ceiling << " token " << c.token);
        callLog.calls.clear();
        Plant32(kThread + kPriority, c.priority);
        PlantDistinct(kPm, 36);
        Plant32(kPm + 32, c.ceiling);
        tryWaitResult = c.token;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PrioMutexTryWaitLock_routine, {kPm, kSem}).r0, c.result);
        std::vector<ChangedBytes> rows = {At32(kThread + kPriority, c.after)};
        if (c.result) rows.insert(rows.end(), {At32(kPm + 28, c.restore), At32(kPm + 24, kTask)});
        watch.ExpectChanges(rows); // a failed try leaves the record alone
        // Raised before the try, locked only with a token, put back through the task on failure.
        const bool raised = c.during != c.priority;
        std::vector<CallRow> calls = {{A(TaskFindCurrent), {}}, {A(SysThreadGetPriority), {kThread}}};
        if (raised) calls.push_back({A(SysThreadSetPriority), {kThread, c.ceiling}});
        calls.push_back({A(SemaphoreTryWait), {kSem}});
        if (c.result) {
            calls.insert(calls.end(), {{A(SysMutexLock), {kPm}}, {A(TaskFindCurrent), {}}});
        } else if (raised) {
            calls.insert(calls.end(),
                         {{A(SysThreadGetPriority), {kThread}}, {A(SysThreadSetPriority), {kThread, c.priority}}});
        }
        ExpectCallList(calls);
    }
}

TEST_F(SyncTest, UnlockPostReleasesPostsThenRestores) {
    Call(SemaphoreInit_routine, {kSem, 4, 0});
    for (u32 restore : {20u, 0u}) {
        SCOPED_TRACE(restore);
        callLog.calls.clear();
        Plant32(kThread + kPriority, 7);
        Plant32(kPm + 24, kTask);
        Plant32(kPm + 28, restore);
        const u32 tokens = Tokens(kSem + 132);
        MemoryWatch watch = WatchMemory();
        Call(PrioMutexUnlockPost_routine, {kPm, kSem});
        watch.ExpectChanges({At32(kPm + 24, 0), At32(kPm + 28, 0), At32(kThread + kPriority, restore ? restore : 7u),
                             At32(kSem + 132 + kCount, tokens + 1)});
        watch.ExpectStores({{kPm + 24, 4, 0}, {kPm + 28, 4, 0}}); // whole words over small values
        // Released, then the token posted while still at the ceiling.
        std::vector<CallRow> rows = {{A(SysMutexUnlock), {kPm}}, Send(kSem + 132)};
        if (restore) // the real TaskSetPriority on the owner's task
            rows.insert(rows.end(),
                        {{A(SysThreadGetPriority), {kThread}}, {A(SysThreadSetPriority), {kThread, restore}}});
        ExpectCallList(rows);
    }
    EXPECT_EQ(Tokens(kSem + 132), 2u);
}

#undef A

} // namespace
} // namespace sync_test
