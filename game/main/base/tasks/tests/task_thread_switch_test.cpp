// Priority changes, PrioMutexes, pulses and semaphore posts between guest
// threads of the translated kernel: each step that makes a more urgent thread
// ready hands it the processor before the step returns, as the log of what
// each thread did, in the order it did it, shows.
#include <string>
#include <vector>

#include "game/main/base/tests/guest_threads_test.h"

namespace task_thread_switch_test {
namespace {

using namespace basetest;

constexpr u32 kTaskB = 0x0210C000, kTaskC = 0x0210C200, kPm = 0x0210D000, kSync = 0x0210D100, kSem = 0x0210D200;
constexpr u32 kEntryB = 0x02200100, kEntryC = 0x02200110;
constexpr u32 kStackB = 0x02300000, kStackC = 0x02302000;
constexpr u32 kThreadB = kTaskB + 28, kThreadC = kTaskC + 28;

class TaskThreadSwitchTest : public GuestThreadsTest {
protected:
    void Log(const std::string& what) { log.push_back(what); }
    std::string N(u32 v) { return std::to_string(v); }
    // A thread body that ends by sleeping for good.
    void Body(u32 entry, std::function<void()> body) {
        Fake(entry, [this, body](u32*) {
            body();
            for (;;) Call(SysThreadSleepOn_routine.address, {0});
        });
    }
    std::vector<std::string> log;
};

TEST_F(TaskThreadSwitchTest, PriorityChangesHandTheProcessorOverAtOnce) {
    Body(kEntryB, [&] {
        Log("B runs at " + N(Priority(kThreadB)));
        Log("B lowered itself from " + N(Call(ThreadPrioritySet_routine.address, {30})));
    });
    Start([&] {
        StartTask(kTaskB, kEntryB, 20, kStackB);
        Log("main started B");
        Log("main raised B from " + N(Call(TaskSetPriority_routine.address, {kTaskB, 5})));
        // Below B, still above the idle thread (32).
        Log("main lowered itself from " + N(Call(ThreadPrioritySet_routine.address, {31})));
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(log, (std::vector<std::string>{"main started B", "B runs at 5", "main raised B from 20",
                                             "B lowered itself from 5", "main lowered itself from 7"}));
}

TEST_F(TaskThreadSwitchTest, AWaiterGetsThePrioMutexInsideTheHoldersUnlock) {
    Body(kEntryB, [&] {
        Log("B locks");
        Call(PrioMutexLock_routine.address, {kPm});
        Log("B holds at " + N(Priority(kThreadB)) + ", restore " + N(Rd(kPm + 28)) +
            (Rd(kPm + 24) == kTaskB ? ", owner B" : ", owner ?"));
        Call(PrioMutexUnlock_routine.address, {kPm});
        Log("B released at " + N(Priority(kThreadB)));
    });
    Start([&] {
        Call(ThreadPrioritySet_routine.address, {20});
        Call(PrioMutexInit_routine.address, {kPm});
        Call(PrioMutexSetCeiling_routine.address, {kPm, 12});
        Call(PrioMutexUnlock_routine.address, {kPm});
        Call(PrioMutexLock_routine.address, {kPm});
        Log("main holds at " + N(Priority(kMainThread)));
        StartTask(kTaskB, kEntryB, 10, kStackB); // more urgent than the ceiling: runs, then waits
        Log(std::string("main sees B ") + (Rd(kThreadB + kThreadState) == 0 ? "waiting" : "not waiting"));
        Call(PrioMutexUnlock_routine.address, {kPm});
        Log("main released at " + N(Priority(kMainThread)));
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(log, (std::vector<std::string>{"main holds at 12", "B locks", "main sees B waiting",
                                             "B holds at 10, restore 0, owner B", "B released at 10",
                                             "main released at 20"}));
}

TEST_F(TaskThreadSwitchTest, APulseWakesEveryWaiterAndCountsThem) {
    u32 pulsed = 0;
    Body(kEntryB, [&] {
        Call(SyncObjWait_routine.address, {kSync});
        Log("B woke at " + N(Priority(kThreadB)));
    });
    Body(kEntryC, [&] {
        Call(SyncObjWait_routine.address, {kSync});
        Log("C woke at " + N(Priority(kThreadC)));
    });
    Start([&] {
        Call(SyncObjInit_routine.address, {kSync});
        Call(ThreadPrioritySet_routine.address, {20});
        StartTask(kTaskB, kEntryB, 10, kStackB);
        StartTask(kTaskC, kEntryC, 11, kStackC);
        Log("both wait at " + N(Priority(kThreadB)) + " and " + N(Priority(kThreadC)));
        pulsed = Call(SyncObjPulse_routine.address, {kSync});
        Log("pulse woke " + N(pulsed));
        Log("left " + N(Rd(kSync + 8 + 28)) + ", main at " + N(Priority(kMainThread)));
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(log, (std::vector<std::string>{"both wait at 6 and 6", "B woke at 10", "C woke at 11", "pulse woke 2",
                                             "left 0, main at 20"}));
}

TEST_F(TaskThreadSwitchTest, EachPostRunsTheWaitingConsumerBeforeThePostReturns) {
    Body(kEntryB, [&] {
        for (int i = 1; i <= 3; i++) {
            Call(SemaphoreWait_routine.address, {kSem});
            Log("B took " + N(i));
        }
    });
    Start([&] {
        Call(SemaphoreInit_routine.address, {kSem, 4, 0});
        Call(ThreadPrioritySet_routine.address, {20});
        StartTask(kTaskB, kEntryB, 10, kStackB);
        for (int i = 1; i <= 3; i++) {
            Call(SemaphorePost_routine.address, {kSem});
            Log("main posted " + N(i));
        }
        Call(SemaphorePost_routine.address, {kSem});
        Log("tokens " + N(Rd(kSem + 132 + 28)));
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(log, (std::vector<std::string>{"B took 1", "main posted 1", "B took 2", "main posted 2", "B took 3",
                                             "main posted 3", "tokens 1"}));
}

} // namespace
} // namespace task_thread_switch_test
