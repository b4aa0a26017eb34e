// The worker's record and lifecycle on real guest threads, with the worker
// program behind the thread's entry word standing in: start, poll, cancel and
// release as the connection manager uses them.
#include "game/main/base/tests/guest_threads_test.h"
#include "game/main/system/threads/thread_info.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/tests/client_fixture.h"

namespace svcq_worker_test {
namespace {
using namespace svcctest;
using basetest::kThreadExit;

constexpr u32 kGlobals = 0x02121000, kIdentityGlobals = 0x02121100, kConfig = 0x02121200;
constexpr u32 kProgram = 0x02201300;
constexpr u32 kWorkerSize = 4600, kSessionSize = 7192, kWorkerTag = 0x3001, kSessionTag = 0x3002,
              kInitialDetail = 0xFFFFFFF8;

class SvcqWorkerTest : public SvcqFixture<basetest::GuestThreadsTest> {
protected:
    u32 programRuns = 0, programArg = 0;

    void SetUp() override {
        SvcqFixture::SetUp();
        for (u32 pool : {0x02079678u, 0x020796D0u, 0x0207970Cu, 0x02079768u}) W32(pool, basetest::kSystem);
        Fake(kThreadExit, [this](u32*) { Call(SysThreadExit_routine.address, {}); });
        for (u32 a = kGlobals; a < kGlobals + 52; a += 4) W32(a, 0);
        W32(kGlobals + kSqgAltCode, 0x99);
        for (u32 pool : {kSvcqWorkerStartGlobalsPool, kSvcqWorkerReleaseGlobalsPool, kSvcqWorkerCancelGlobalsPool,
                         kSvcqWorkerStateGlobalsPool, kSvcqWorkerDetailGlobalsPool, kSvcqWorkerThreadGlobalsPool,
                         kSvcqWorkerMainGlobalsPool, kSvcqSetWorkerStateGlobalsPool})
            W32(pool, kGlobals);
        W32(0x022DE548, kWorkerTag);
        W32(0x022DE54C, kWorkerSize);
        W32(0x022DE550, kInitialDetail);
        W32(0x022DE554, kSessionTag);
        W32(0x022DE558, kSessionSize);
        for (u32 pool : {0x022DE644u, 0x022DE648u, 0x022DE64Cu, 0x022DE650u}) W32(pool, pool);
        W32(0x022DE798, kProgram);
        // The session clear and the identity request's globals (no identity record).
        W32(0x022DD940, kSessionSize);
        W32(kSvcqIdentityStartGlobalsPool, kIdentityGlobals);
        for (u32 a = kIdentityGlobals; a < kIdentityGlobals + 12; a += 4) W32(a, 0);
        W32(kConfig, kAlloc);
        W32(kConfig + 4, kRelease);
        W32(kConfig + 8, 0xC3);
        // The worker program: finishes with detail 0 and state 11.
        Fake(kProgram, [this](u32* r) {
            programRuns++;
            programArg = r[0];
            W32(r[0] + kSqwDetail, 0);
            Call(SvcqSetWorkerState_routine.address, {kSvcqWorkerSuccess});
        });
    }
    u32 Worker() { return R32(kGlobals + kSqgWorker); }
    u32 Session() { return R32(kGlobals + kSqgSession); }
};

TEST_F(SvcqWorkerTest, StartPollAndReleaseAsTheConnectionManagerDoes) {
    u32 started = ~0u, stateBefore = ~0u, state = 0, detail = ~0u, polls = 0;
    u32 worker = 0, session = 0;
    Start([&] {
        started = Call(SvcqWorkerStart_routine.address, {kConfig});
        worker = Worker(), session = Session();
        stateBefore = R32(worker + kSqwState);
        EXPECT_EQ(R32(worker + kSqwDetail), kInitialDetail);
        for (; state == 0 && polls < 100; polls++) {
            // A poll reads under the mutex and leaves the record as it was.
            fentest::MemoryWatch watch = WatchMemory();
            state = Call(SvcqWorkerState_routine.address, {});
            watch.ExpectChangesWithin({{kGlobals, kGlobals + 52}, {worker, worker + kWorkerSize}},
                                      {watch.Kept(worker + kSqwMutex, kSvcqMutexBytes)});
            if (state == 0) Call(SysThreadJoin_routine.address, {worker + kSqwThread});
        }
        detail = Call(SvcqWorkerDetail_routine.address, {});
        W32(worker + kSqwSavedFirst, 0x02130000);
        W32(worker + kSqwSavedThird, 0x02130100);
        // r7 is no argument: its callers leave theirs there, 0 as well.
        recomp.regs[7] = 0;
        ExpectsConvention(fentest::Convention::TakesRegisters(), "entered with the caller's r7 of 0");
        Call(SvcqWorkerRelease_routine.address, {});
        // Both saved words are cleared whole once handed back (the release double keeps the block).
        EXPECT_EQ(R32(worker + kSqwSavedFirst), 0u);
        EXPECT_EQ(R32(worker + kSqwSavedThird), 0u);
        Call(SvcqWorkerRelease_routine.address, {}); // a second release finds nothing
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(started, 0u);
    ASSERT_EQ(allocs.size(), 2u);
    EXPECT_EQ(allocs[0], (Block{kWorkerTag, kWorkerSize, worker}));
    EXPECT_EQ(allocs[1], (Block{kSessionTag, kSessionSize, session}));
    // The clear stops at the block's end: the allocation's padding past it keeps its poison.
    for (u32 a = worker + kWorkerSize; a < ((worker + kWorkerSize + 31) & ~31u); a++) EXPECT_EQ(R8(a), 0xA5u) << a;
    EXPECT_EQ(stateBefore, 0u);
    EXPECT_EQ(R32(worker + kSqwAlloc), kAlloc);
    EXPECT_EQ(R32(worker + kSqwRelease), kRelease);
    EXPECT_EQ(R32(worker + kSqwConfig2), 0xC3u);
    EXPECT_EQ(R32(kGlobals + kSqgAltCode), 0u);
    EXPECT_EQ(R32(worker + kSqwThread + basetest::kThreadPriority), 16u);
    EXPECT_EQ(programRuns, 1u);
    EXPECT_EQ(programArg, worker) << "the thread's argument is the worker record";
    EXPECT_EQ(state, kSvcqWorkerSuccess);
    EXPECT_EQ(detail, 0u);
    EXPECT_EQ(frees, (std::vector<Freed>{{0x022DE644, session, 0},
                                         {0x022DE648, 0x02130000, 0},
                                         {0x022DE64C, 0x02130100, 0},
                                         {0x022DE650, worker, 0}}))
        << "the session record was cleared at the start: its clear gives nothing else back";
    EXPECT_EQ(Worker(), 0u);
    EXPECT_EQ(Session(), 0u);
}

TEST_F(SvcqWorkerTest, StartsAreRefusedWithFour) {
    struct Case {
        const char* what;
        u32 failAt;
        bool sessionPresent;
        bool workerKept;
    } cases[] = {
        {"no memory for the worker", 0, false, false},
        {"no memory for the session", 1, false, true},
        {"a session still present", ~0u, true, true},
    };
    std::vector<u32> results, workers;
    Start([&] {
        for (const Case& c : cases) {
            W32(kGlobals + kSqgWorker, 0);
            W32(kGlobals + kSqgSession, c.sessionPresent ? 0x02131000 : 0);
            allocs.clear();
            failAlloc = c.failAt;
            results.push_back(Call(SvcqWorkerStart_routine.address, {kConfig}));
            workers.push_back(Worker());
        }
        // A worker present refuses the next start before any allocation.
        allocs.clear();
        results.push_back(Call(SvcqWorkerStart_routine.address, {kConfig}));
        EXPECT_TRUE(allocs.empty());
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{4, 4, 4, 4}));
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(workers[i] != 0, cases[i].workerKept) << cases[i].what;
    EXPECT_EQ(programRuns, 0u) << "no thread started";
}

TEST_F(SvcqWorkerTest, CancelWaitsForTheWorkerAndMarksTheDetail) {
    u32 runsAtReturn = ~0u;
    Start([&] {
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SvcqWorkerCancel_routine.address, {});
            watch.ExpectUnchanged(); // no worker: nothing
        }
        EXPECT_EQ(Call(SvcqWorkerStart_routine.address, {kConfig}), 0u);
        EXPECT_EQ(programRuns, 0u) << "the worker thread waits for its turn";
        Call(SvcqWorkerCancel_routine.address, {});
        runsAtReturn = programRuns;
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(runsAtReturn, 1u) << "the worker ended before the cancel returned";
    EXPECT_EQ(R32(Worker() + kSqwDetail), kSvcqWorkerCancelled);
    EXPECT_EQ(R32(Worker() + kSqwState), kSvcqWorkerSuccess) << "the state the worker left";
}

TEST_F(SvcqWorkerTest, TheWorkerThreadIsNotStartedTwice) {
    u32 id = 0;
    Start([&] {
        EXPECT_EQ(Call(SvcqWorkerStart_routine.address, {kConfig}), 0u);
        const u32 w = Worker(), thread = w + kSqwThread;
        id = R32(thread + kSvcqThreadId);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SvcqStartWorkerThread_routine.address, {}); // still waiting to run
            watch.ExpectUnchanged();
        }
        Call(SysThreadJoin_routine.address, {thread});
        W32(thread + basetest::kThreadPriority, 0x5A), W32(thread + 4, 0x5B); // so that the new run's show
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SvcqStartWorkerThread_routine.address, {}); // terminated: a new run
            // The thread record and its stack (the last run's left on it) are the create's own; its arguments
            // read back.
            watch.ExpectChangesWithin(
                {{kGlobals, kGlobals + 52}, {w, w + kWorkerSize}},
                watch.AsLeftWithin({{thread, thread + kSvcqThreadRecordBytes}, {w, w + kSvcqStackBytes}}));
        }
        EXPECT_EQ(R32(thread + basetest::kThreadPriority), 16u);
        EXPECT_EQ(R32(thread + 4), w) << "the thread's argument";
        EXPECT_EQ(R32(thread + 148), w + kSvcqStackBytes) << "its stack's top";
        Call(SysThreadJoin_routine.address, {thread});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(programRuns, 2u);
}

// A thread id whose low halfword is 0 is an id all the same: the start finds
// the worker still running and starts none; the cancel joins it.
TEST_F(SvcqWorkerTest, AThreadIdPastAHalfwordCountsAsAThread) {
    const u32 w = heapNext, thread = w + kSqwThread;
    heapNext += (kWorkerSize + 31) & ~31u;
    for (u32 a = w; a < w + kWorkerSize; a += 4) W32(a, 0);
    PlantDistinct(thread, kSvcqThreadRecordBytes, 0x4C);
    W32(thread + kSvcqThreadId, 0x00010000);
    W32(thread + threadinfo::kThreadState, threadinfo::kStateReady);
    W32(w + kSqwDetail, 0x0D0E0F10);
    W32(kGlobals + kSqgWorker, w);
    Spy(SysThreadJoin_routine.address);
    Start([&] {
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SvcqStartWorkerThread_routine.address, {});
            watch.ExpectUnchanged();
        }
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqWorkerCancel_routine.address, {});
        watch.ExpectChangesWithin({{w, w + kWorkerSize}}, {fentest::At32(w + kSqwDetail, kSvcqWorkerCancelled)});
        ExpectCallsTo(SysThreadJoin_routine, {{thread}});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(programRuns, 0u);
}

} // namespace
} // namespace svcq_worker_test
