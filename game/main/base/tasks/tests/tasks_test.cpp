// Task records, creation, start, priorities and ids, with doubles for the
// kernel's thread routines that keep each thread's priority in its record.
#include <vector>

#include "game/declarations/main.h"
#include "game/main/system/threads/thread_info.h"
#include "game/tests/fixture/game_test.h"

namespace tasks_test {
namespace {

using namespace fentest;

constexpr u32 kTask = 0x02100000, kParams = 0x02100200, kSave = 0x02100300, kThread = 0x02100400;
constexpr u32 kPriority = 112; // SysThread
// SysThread: the first and the last mutex it holds.
constexpr u32 kHeldMutexes = threadinfo::kThreadHeldFirst;

u32 currentTask;

template <u32 Address>
void Log() {
    LogCall(Address);
}
template <u32 Address>
void Plain() {
    Log<Address>();
    fen::ReturnToLr();
}
void GetPriority() {
    Log<SysThreadGetPriority_routine.address>();
    recomp.regs[0] = RecompRead32(recomp.regs[0] + kPriority);
    fen::ReturnToLr();
}
void SetPriority() {
    Log<SysThreadSetPriority_routine.address>();
    RecompWrite32(recomp.regs[0] + kPriority, recomp.regs[1]);
    recomp.regs[0] = 1;
    fen::ReturnToLr();
}
void FindCurrent() {
    Log<TaskFindCurrent_routine.address>();
    recomp.regs[0] = currentTask;
    fen::ReturnToLr();
}

class TasksTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        callLog.calls.clear();
        currentTask = 0;
        Double(SysThreadCreate_routine.address, Plain<SysThreadCreate_routine.address>);
        Double(TaskRegister_routine.address, Plain<TaskRegister_routine.address>);
        Double(SysThreadGetPriority_routine.address, GetPriority);
        Double(SysThreadSetPriority_routine.address, SetPriority);
        Double(SysThreadWakeupDirect_routine.address, Plain<SysThreadWakeupDirect_routine.address>);
        Double(SysThreadSleepThreadOn_routine.address, Plain<SysThreadSleepThreadOn_routine.address>);
        Double(SysThreadSleepOn_routine.address, Plain<SysThreadSleepOn_routine.address>);
        Double(TaskFindCurrent_routine.address, FindCurrent);
        Plant32(0x020027F4, SysThreadWakeupDirect_routine.address);
        Plant32(0x0200266C, SysThreadSetPriority_routine.address);
    }
};

TEST_F(TasksTest, CreateFillsTheRecordAndHandsTheKernelARoundedStackTop) {
    struct Case {
        u32 size, top;
    } cases[] = {{4103, 4096}, {4096, 4096}, {7, 0}, {0x800, 0x800}, {0x10007, 0x10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        callLog.calls.clear();
        // The thread record past +28 is the kernel's: distinct, so a copy running one word long shows.
        PlantDistinct(kTask, 64, c.size);
        const u32 params[] = {0x02345678, 0x02200000, c.size, 9, 0x80000003}; // an id in every byte
        for (u32 i = 0; i < 5; i++) Plant32(kParams + 4 * i, params[i]);
        MemoryWatch watch = WatchMemory();
        Call(TaskCreate_routine, {kTask, kParams, 0xABCD});
        watch.ExpectChanges({At32(kTask, kTask + 28), At32(kTask + 4, 0x02345678), At32(kTask + 8, 0x02200000),
                             At32(kTask + 12, c.size), At32(kTask + 16, 9), At32(kTask + 20, 0x80000003),
                             At32(kTask + 24, 0xABCD)});
        // (thread, entry, argument, stack top; stack size, priority)
        ExpectCallList(
            {{SysThreadCreate_routine.address, {kTask + 28, 0x02345678, 0xABCD, 0x02200000 + c.top, c.size, 9}},
             {TaskRegister_routine.address, {kTask}}});
    }
}

TEST_F(TasksTest, StartWakesTheTasksThread) {
    Plant32(kTask, kThread);
    CallChanging(TaskStart_routine, {kTask}, {});
    ExpectCallList({{SysThreadWakeupDirect_routine.address, {kThread}}});
}

TEST_F(TasksTest, SetPriorityReturnsThePreviousOne) {
    Plant32(kTask, kThread);
    Plant32(kThread + kPriority, 20);
    // The thread's priority is the kernel double's to write: nothing else changes.
    EXPECT_EQ(CallChanging(TaskSetPriority_routine, {kTask, 5}, {At32(kThread + kPriority, 5)}), 20u);
    ExpectCallList(
        {{SysThreadGetPriority_routine.address, {kThread}}, {SysThreadSetPriority_routine.address, {kThread, 5}}});
    EXPECT_EQ(CallChanging(TaskSetPriority_routine, {kTask, 0}, {At32(kThread + kPriority, 0)}), 5u);
}

TEST_F(TasksTest, RestorePutsBackTheSavedPriority) {
    Plant32(kThread + kPriority, 11);
    Plant32(kSave, kThread);
    Plant32(kSave + 4, 15);
    CallChanging(ThreadPriorityRestore_routine, {kSave}, {At32(kThread + kPriority, 15)});
    ExpectCallList({{SysThreadSetPriority_routine.address, {kThread, 15}}}); // (thread, priority)
}

TEST_F(TasksTest, IdsOfTasksAndTheCurrentTask) {
    struct Case {
        u32 task, thread, id, want;
    } cases[] = {
        {0, 0, 0, 0},
        {kTask, 0, 5, 0},
        {kTask, kThread, 0x80050005, 0x80050005},
        {kTask, kThread, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.task) {
            Plant32(c.task, c.thread);
            Plant32(c.task + 20, 0x5A5A5A5A); // the id before, never one of the cases'
            MemoryWatch watch = WatchMemory();
            Call(TaskSetId_routine, {c.task, c.id});
            watch.ExpectChanges({At32(c.task + 20, c.id)});
        }
        EXPECT_EQ(CallChanging(TaskGetId_routine, {c.task}, {}), c.want);
    }
    Plant32(kTask + 20, 0x70002);
    callLog.calls.clear();
    currentTask = 0;
    Plant32(20, 0x70002); // where a null task's id would be read: the id asked for
    for (u32 id : {0u, 0x70002u})
        EXPECT_EQ(CallChanging(TaskIsCurrent_routine, {id}, {}), 0u) << "unregistered thread";
    currentTask = kTask;
    EXPECT_EQ(CallChanging(TaskIsCurrent_routine, {0x70002}, {}), 1u);
    for (u32 id : {3u, 2u, 0x10002u, 1u})
        EXPECT_EQ(CallChanging(TaskIsCurrent_routine, {id}, {}), 0u) << "the whole word compares";
    ExpectCallsTo(TaskFindCurrent_routine, std::vector<ArgList>(7, ArgList{})); // one look-up a question
}

TEST_F(TasksTest, HaltOrStopSleepsATaskOrTheCallerForGood) {
    Plant32(kTask, kThread);
    CallChanging(ThreadHaltOrStop_routine, {kTask}, {});
    ExpectCallList({{SysThreadSleepThreadOn_routine.address, {kThread, 0}}}); // (thread, queue)
    callLog.calls.clear();
    nds->arm9.R[13] = kStackTop;
    EXPECT_FALSE(CallGuest(*nds, ThreadHaltOrStop_routine.address, {0}, {}, 50).returned);
    ASSERT_GT(callLog.calls.size(), 2u);
    for (const fentest::Call& e : callLog.calls) {
        ASSERT_EQ(e.address, SysThreadSleepOn_routine.address);
        ASSERT_EQ(e.r0, 0u);
    }
    // Every sleep on no queue (queue 0).
    ExpectCallsTo(SysThreadSleepOn_routine.address,
                  std::vector<fentest::ArgList>(callLog.calls.size(), fentest::ArgList{0}));
}

// The task table over the kernel's real mutex routines; priorities through
// doubles that keep them in the thread records.
constexpr u32 kInfo = 0x02101000, kMutexes = 0x02101100, kTable = 0x02101200, kCounts = 0x02101240,
              kMainTask = 0x02101300, kThreads = 0x02102000, kTasks = 0x02103000;
u32 ThreadAt(u32 n) { return kThreads + 0x100 * n; }
u32 TaskAt(u32 n) { return kTasks + 0x40 * n; }

class TaskTableTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        callLog.calls.clear();
        Double(SysThreadGetPriority_routine.address, GetPriority);
        Double(SysThreadSetPriority_routine.address, SetPriority);
        Through(SysMutexLock_routine.address, &SysMutexLock);
        Through(SysMutexUnlock_routine.address, &SysMutexUnlock);
        for (u32 pool : {0x0207A0C8u, 0x0207A124u, 0x0207A1D4u, 0x02079404u}) Plant32(pool, kInfo);
        for (u32 pool : {0x0200256Cu, 0x020025ECu, 0x0200276Cu}) Plant32(pool, kMutexes);
        for (u32 pool : {0x02002570u, 0x020025F4u, 0x02002774u}) Plant32(pool, kTable);
        for (u32 pool : {0x02002574u, 0x020025F0u, 0x02002770u}) Plant32(pool, kCounts);
        Plant32(0x0200257C, kMainTask);
        for (u32 i = 0; i < 48; i += 4) Plant32(kMutexes + i, 0);
        Run(0);
        Plant32(ThreadAt(0) + kPriority, 20);
        for (u32 n = 0; n < 9; n++) PlantZero(ThreadAt(n) + kHeldMutexes, 8); // no thread holds a mutex yet
    }
    void Run(u32 thread) { Plant32(kInfo + 4, ThreadAt(thread)); }
    // What the kernel's real mutex routines write: the mutexes and the threads'
    // held-mutex words (their own tests check them).
    static std::vector<std::pair<u32, u32>> KernelMutexBytes() {
        std::vector<std::pair<u32, u32>> out = {{kMutexes, kMutexes + 48}};
        for (u32 n = 0; n < 9; n++) out.push_back({ThreadAt(n) + kHeldMutexes, ThreadAt(n) + kHeldMutexes + 8});
        return out;
    }
    std::vector<u32> Counts() { return {Peek32(kCounts), Peek32(kCounts + 4), Peek32(kCounts + 8)}; }
    // The priorities the running thread was given, in order.
    std::vector<u32> PrioritySets() {
        std::vector<u32> out;
        for (const fentest::Call& e : callLog.calls)
            if (e.address == SysThreadSetPriority_routine.address) out.push_back(e.r1);
        return out;
    }
};

TEST_F(TaskTableTest, SystemInitRegistersTheStartUpThreadAtPriority7) {
    for (u32 i = 0; i < 8; i++) Plant32(kTable + 4 * i, 0xEEEEEEEE);
    for (u32 i = 0; i < 3; i++) Plant32(kCounts + 4 * i, 0x09090909);
    PlantBytes(kMainTask, std::vector<u8>(28, 0xEE));
    MemoryWatch watch = WatchMemory();
    Call(TaskSystemInit_routine, {});
    // The counts, the table, the main task (its argument word +24 left), the thread's
    // priority through the double, and the kernel mutexes as their own tests check them.
    std::vector<ChangedBytes> rows = {At32(kCounts, 1),           At32(kCounts + 4, 1),
                                      At32(kCounts + 8, 1),       At32(kTable, kMainTask),
                                      ZerosAt(kTable + 4, 28),    At32(kMainTask, ThreadAt(0)),
                                      ZerosAt(kMainTask + 4, 12), At32(kMainTask + 16, 7),
                                      At32(kMainTask + 20, 0),    At32(ThreadAt(0) + kPriority, 7)};
    watch.ExpectChanges(watch.AsLeftWithin(KernelMutexBytes()) + rows);
    EXPECT_EQ(PrioritySets(), (std::vector<u32>{7, 20, 7})) << "registration restores, then start-up sets 7";
    // (thread, priority): the running thread each time.
    ExpectCallsTo(SysThreadSetPriority_routine, {{ThreadAt(0), 7}, {ThreadAt(0), 20}, {ThreadAt(0), 7}});
    EXPECT_EQ(Peek32(kMutexes + 8), 0u) << "table mutex released";
    EXPECT_EQ(Peek32(kMutexes + 12), 0u);
    // The table emptied, then the start-up thread registered, each under the table mutex.
    ExpectCallsAmong({SysMutexLock_routine.address, SysMutexUnlock_routine.address},
                     {{SysMutexLock_routine.address, {kMutexes}},
                      {SysMutexUnlock_routine.address, {kMutexes}},
                      {SysMutexLock_routine.address, {kMutexes}},
                      {SysMutexUnlock_routine.address, {kMutexes}}});
    EXPECT_EQ(Call(TaskFindCurrent_routine, {}).r0, kMainTask);
}

TEST_F(TaskTableTest, RegistrationAppendsEightTasksAndDropsTheNinth) {
    Call(TaskSystemInit_routine, {});
    Plant32(ThreadAt(0) + kPriority, 20);
    callLog.calls.clear();
    const u32 pastTheTable = Peek32(kTable + 32);
    for (u32 n = 1; n <= 8; n++) {
        SCOPED_TRACE(n);
        Plant32(TaskAt(n), ThreadAt(n));
        // Its table entry and the counts, or nothing for the ninth task (the mutexes as left).
        std::vector<ChangedBytes> rows;
        if (n < 8)
            rows = {At32(kTable + 4 * n, TaskAt(n)), At32(kCounts, n + 1), At32(kCounts + 4, n + 1),
                    At32(kCounts + 8, n + 1)};
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Call(TaskRegister_routine, {TaskAt(n)});
        // The priority is raised and put back by the kernel double.
        watch.ExpectChanges(watch.AsLeftWithin(KernelMutexBytes()) + rows +
                            std::vector<ChangedBytes>{watch.Kept(ThreadAt(0) + kPriority, 4)});
        // Small counts over small ones: only the stores show they are words.
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a >= kTable && a < kCounts + 12 ? 4 : 0; });
        // Both on the registering thread: (thread) read, then (thread, 7) and (thread, the old 20).
        ExpectCallsTo(SysThreadGetPriority_routine, {{ThreadAt(0)}}, from);
        ExpectCallsTo(SysThreadSetPriority_routine, {{ThreadAt(0), 7}, {ThreadAt(0), 20}}, from);
        ExpectCallsAmong({SysMutexLock_routine.address, SysMutexUnlock_routine.address},
                         {{SysMutexLock_routine.address, {kMutexes}}, {SysMutexUnlock_routine.address, {kMutexes}}},
                         from);
    }
    EXPECT_EQ(Counts(), (std::vector<u32>{8, 8, 8}));
    for (u32 n = 1; n < 8; n++) EXPECT_EQ(Peek32(kTable + 4 * n), TaskAt(n)) << n;
    EXPECT_EQ(Peek32(kTable + 32), pastTheTable) << "nothing written past the table";
    EXPECT_EQ(Peek32(ThreadAt(0) + kPriority), 20u);
    std::vector<u32> raisedAndRestored;
    for (int i = 0; i < 8; i++) raisedAndRestored.push_back(7), raisedAndRestored.push_back(20);
    EXPECT_EQ(PrioritySets(), raisedAndRestored);
    Run(8);
    EXPECT_EQ(Call(TaskFindCurrent_routine, {}).r0, 0u) << "the ninth task was dropped";
    Run(7);
    EXPECT_EQ(Call(TaskFindCurrent_routine, {}).r0, TaskAt(7));

    // The peak only grows; the latest count follows the registered count, a whole word over the last.
    Plant32(kCounts, 2), Plant32(kCounts + 4, 0x00050000), Plant32(kCounts + 8, 5);
    Call(TaskRegister_routine, {TaskAt(1)});
    EXPECT_EQ(Counts(), (std::vector<u32>{3, 3, 5}));
    // The peak compares signed: one with its top bit set is below any count.
    Plant32(kCounts, 2), Plant32(kCounts + 4, 0), Plant32(kCounts + 8, 0x80000005);
    Call(TaskRegister_routine, {TaskAt(1)});
    EXPECT_EQ(Counts(), (std::vector<u32>{3, 3, 3}));
}

TEST_F(TaskTableTest, FindCurrentTakesTheFirstMatchAndIsCurrentComparesIds) {
    Plant32(kCounts, 4);
    const u32 threads[] = {1, 2, 2, 5};
    for (u32 i = 0; i < 4; i++) {
        Plant32(TaskAt(i), ThreadAt(threads[i]));
        Plant32(TaskAt(i) + 20, 10 + i);
        Plant32(kTable + 4 * i, TaskAt(i));
    }
    Plant32(kTable + 16, TaskAt(4)), Plant32(TaskAt(4), ThreadAt(3)); // beyond the count
    struct Case {
        u32 thread, task, id;
    } cases[] = {{1, TaskAt(0), 10}, {2, TaskAt(1), 11}, {5, TaskAt(3), 13}, {3, 0, 0}, {4, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        Run(c.thread);
        // Under the table mutex, which the kernel routines leave as they found it.
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TaskFindCurrent_routine, {}).r0, c.task);
        EXPECT_EQ(Call(TaskIsCurrent_routine, {c.id}).r0, c.task ? 1u : 0u);
        watch.ExpectChanges(watch.AsLeftWithin(KernelMutexBytes()));
        ExpectCallsAmong({SysMutexLock_routine.address, SysMutexUnlock_routine.address},
                         {{SysMutexLock_routine.address, {kMutexes}},
                          {SysMutexUnlock_routine.address, {kMutexes}},
                          {SysMutexLock_routine.address, {kMutexes}},
                          {SysMutexUnlock_routine.address, {kMutexes}}},
                         from);
        EXPECT_EQ(Peek32(kMutexes + 8), 0u);
    }
    // The table mutex is recursive: a holder may look itself up.
    Run(1);
    Call(SysMutexLock_routine, {kMutexes});
    EXPECT_EQ(Call(TaskFindCurrent_routine, {}).r0, TaskAt(0));
    EXPECT_EQ(Peek32(kMutexes + 12), 1u);
}

TEST_F(TaskTableTest, PrioritySaveRestoreAndSet) {
    constexpr u32 kBlock = 0x02104000;
    // (thread) and (thread, priority), on the running thread.
    callLog.calls.clear();
    CallChanging(ThreadPrioritySave_routine, {kBlock, 11},
                 {At32(kBlock, ThreadAt(0)), At32(kBlock + 4, 20), At32(ThreadAt(0) + kPriority, 11)});
    ExpectCallList({{SysThreadGetPriority_routine.address, {ThreadAt(0)}},
                    {SysThreadSetPriority_routine.address, {ThreadAt(0), 11}}});
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(ThreadPrioritySet_routine, {3}, {At32(ThreadAt(0) + kPriority, 3)}), 11u);
    ExpectCallList({{SysThreadGetPriority_routine.address, {ThreadAt(0)}},
                    {SysThreadSetPriority_routine.address, {ThreadAt(0), 3}}});
    Plant32(0x0200266C, SysThreadSetPriority_routine.address);
    Run(5); // restored from any thread: the block names the thread
    callLog.calls.clear();
    CallChanging(ThreadPriorityRestore_routine, {kBlock}, {At32(ThreadAt(0) + kPriority, 20)});
    ExpectCallList({{SysThreadSetPriority_routine.address, {ThreadAt(0), 20}}});
}

} // namespace
} // namespace tasks_test
