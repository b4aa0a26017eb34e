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

struct Event {
    u32 address, r0, r1, r2;
};
std::vector<Event> events;
u32 tryWaitResult;

template <u32 Address>
void Log() {
    events.push_back({Address, recomp.regs[0], recomp.regs[1], recomp.regs[2]});
}
void Return() { fen::ReturnToLr(); }

void QueueInit() {
    Log<SysMessageQueueInit_routine.address>();
    const u32 q = recomp.regs[0];
    for (u32 i = 0; i < 32; i += 4) RecompWrite32(q + i, 0);
    RecompWrite32(q + 16, recomp.regs[1]);
    RecompWrite32(q + kCapacity, recomp.regs[2]);
    Return();
}
void Send() {
    Log<SysMessageSend_routine.address>();
    const u32 q = recomp.regs[0], count = RecompRead32(q + kCount);
    EXPECT_EQ(recomp.regs[2] & 1, 0u) << "the tests never block";
    const bool room = count < RecompRead32(q + kCapacity);
    if (room) RecompWrite32(q + kCount, count + 1);
    recomp.regs[0] = room;
    Return();
}
void GetPriority() {
    Log<SysThreadGetPriority_routine.address>();
    recomp.regs[0] = RecompRead32(recomp.regs[0] + kPriority);
    Return();
}
void SetPriority() {
    Log<SysThreadSetPriority_routine.address>();
    RecompWrite32(recomp.regs[0] + kPriority, recomp.regs[1]);
    Return();
}
void FindCurrent() {
    Log<TaskFindCurrent_routine.address>();
    recomp.regs[0] = kTask;
    Return();
}
void TryWait() {
    Log<SemaphoreTryWait_routine.address>();
    recomp.regs[0] = tryWaitResult;
    Return();
}
template <u32 Address>
void Plain() {
    Log<Address>();
    Return();
}

class SyncTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        events.clear();
        Double(SysMessageQueueInit_routine.address, QueueInit);
        Double(SysMessageSend_routine.address, Send);
        Double(SysThreadGetPriority_routine.address, GetPriority);
        Double(SysThreadSetPriority_routine.address, SetPriority);
        Double(TaskFindCurrent_routine.address, FindCurrent);
        Double(SemaphoreTryWait_routine.address, TryWait);
        Double(GameLockEnter_routine.address, Plain<GameLockEnter_routine.address>);
        Double(GameLockLeave_routine.address, Plain<GameLockLeave_routine.address>);
        Double(SysMutexLock_routine.address, Plain<SysMutexLock_routine.address>);
        Double(SysMutexUnlock_routine.address, Plain<SysMutexUnlock_routine.address>);
        for (u32 pool : {0x020029B4u, 0x02002B34u, 0x02002B4Cu}) Plant32(pool, SysMessageSend_routine.address);
        Plant32(0x0200299C, kCounter);
        Plant32(0x02002B1C, kCounter + 8);
        Plant32(0x02002900, SysMutexUnlock_routine.address);
        Plant32(0x0200290C, SysMutexLock_routine.address);
        Plant32(kTask, kThread);
    }
    u32 Tokens(u32 queue) { return Peek32(queue + kCount); }
    u32 Count(u32 address) {
        u32 n = 0;
        for (const Event& e : events) n += e.address == address;
        return n;
    }
};

TEST_F(SyncTest, SyncObjHoldsAtMostOnePendingPost) {
    PlantBytes(kSync, std::vector<u8>(40, 0xEE));
    Plant32(kCounter, 0);
    Plant32(kCounter + 4, 0);
    Call(SyncObjModuleInit_routine, {});
    Call(SyncObjInit_routine, {kSync});
    EXPECT_EQ(Peek32(kSync), kSync + 4);
    EXPECT_EQ(Peek32(kSync + 8 + 16), kSync + 4);
    EXPECT_EQ(Peek32(kSync + 8 + kCapacity), 1u);
    EXPECT_EQ(Peek32(kCounter), 1u);
    EXPECT_EQ(Peek32(kCounter + 4), 1u);
    EXPECT_EQ(Count(GameLockEnter_routine.address), 1u);
    EXPECT_EQ(Count(GameLockLeave_routine.address), 1u);
    EXPECT_EQ(Call(SyncObjPost_routine, {kSync}).r0, 1u);
    EXPECT_EQ(Call(SyncObjPost_routine, {kSync}).r0, 0u);
    EXPECT_EQ(Tokens(kSync + 8), 1u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().r0, kSync + 8);
    EXPECT_EQ(events.back().r1, 0u);
}

TEST_F(SyncTest, SemaphoreStartsWithTheInitialTokensUpToItsCapacity) {
    struct Case {
        u32 capacity, initial, tokens, sends;
    } cases[] = {{8, 8, 8, 8}, {4, 6, 4, 6}, {1, 0, 0, 0}, {32, 3, 3, 3}};
    Plant32(kCounter + 8, 0);
    Plant32(kCounter + 12, 5);
    u32 made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << "/" << c.initial);
        events.clear();
        Call(SemaphoreModuleInit_routine, {});
        Call(SemaphoreInit_routine, {kSem, c.capacity, c.initial});
        made++;
        EXPECT_EQ(Peek32(kSem), kSem + 4);
        EXPECT_EQ(Peek32(kSem + 164), c.capacity);
        EXPECT_EQ(Peek32(kSem + 168), c.initial);
        EXPECT_EQ(Peek32(kSem + 152), c.capacity);
        EXPECT_EQ(Tokens(kSem + 132), c.tokens);
        EXPECT_EQ(Count(SysMessageSend_routine.address), c.sends);
        EXPECT_EQ(Peek32(kCounter + 8), made);
        EXPECT_EQ(Peek32(kCounter + 12), made > 5 ? made : 5u);
    }
}

TEST_F(SyncTest, SemaphorePostsAndThePostIfZeroQuirk) {
    Call(SemaphoreInit_routine, {kSem, 2, 0});
    EXPECT_EQ(Call(SemaphorePost_routine, {kSem}).r0, 1u);
    EXPECT_EQ(Call(SemaphorePostB_routine, {kSem}).r0, 1u);
    EXPECT_EQ(Call(SemaphorePost_routine, {kSem}).r0, 0u);
    EXPECT_EQ(Tokens(kSem + 132), 2u);
    // The capacity word is never 0 on an initialised semaphore: nothing is posted.
    Call(SemaphoreInit_routine, {kSem, 8, 1});
    EXPECT_EQ(Call(SemaphorePostIfZero_routine, {kSem}).r0, 0u);
    EXPECT_EQ(Tokens(kSem + 132), 1u);
    // With the word at 0 it posts into the queue, whatever room the model gives.
    Plant32(kSem + 152, 0);
    events.clear();
    EXPECT_EQ(Call(SemaphorePostIfZero_routine, {kSem}).r0, 1u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].r0, kSem + 132);
    EXPECT_EQ(events[0].r1, 0u);
    EXPECT_EQ(events[0].r2, 0u);
}

TEST_F(SyncTest, TryWaitLockRaisesToTheCeilingAndRestoresOnFailure) {
    struct Case {
        u32 priority, ceiling, token, result, during, after, restore;
    } cases[] = {
        {20, 7, 1, 1, 7, 7, 20}, {20, 7, 0, 0, 7, 20, 0},  {5, 7, 1, 1, 5, 5, 0},
        {5, 7, 0, 0, 5, 5, 0},   {20, 0, 1, 1, 20, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.priority << " ceiling " << c.ceiling << " token " << c.token);
        events.clear();
        Plant32(kThread + kPriority, c.priority);
        PlantBytes(kPm, std::vector<u8>(36, 0));
        Plant32(kPm + 32, c.ceiling);
        tryWaitResult = c.token;
        EXPECT_EQ(Call(PrioMutexTryWaitLock_routine, {kPm, kSem}).r0, c.result);
        EXPECT_EQ(Peek32(kThread + kPriority), c.after);
        EXPECT_EQ(Peek32(kPm + 28), c.result ? c.restore : 0u);
        EXPECT_EQ(Peek32(kPm + 24), c.result ? kTask : 0u);
        EXPECT_EQ(Count(SysMutexLock_routine.address), c.result);
        for (const Event& e : events)
            if (e.address == SemaphoreTryWait_routine.address) {
                EXPECT_EQ(e.r0, kSem);
            }
    }
}

TEST_F(SyncTest, UnlockPostReleasesPostsThenRestores) {
    Call(SemaphoreInit_routine, {kSem, 4, 0});
    for (u32 restore : {20u, 0u}) {
        SCOPED_TRACE(restore);
        events.clear();
        Plant32(kThread + kPriority, 7);
        Plant32(kPm + 24, kTask);
        Plant32(kPm + 28, restore);
        Call(PrioMutexUnlockPost_routine, {kPm, kSem});
        EXPECT_EQ(Peek32(kPm + 24), 0u);
        EXPECT_EQ(Peek32(kPm + 28), 0u);
        EXPECT_EQ(Peek32(kThread + kPriority), restore ? restore : 7u);
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[0].address, SysMutexUnlock_routine.address);
        EXPECT_EQ(events[1].address, SysMessageSend_routine.address);
        EXPECT_EQ(events[1].r0, kSem + 132);
    }
    EXPECT_EQ(Tokens(kSem + 132), 2u);
}

} // namespace
} // namespace sync_test
