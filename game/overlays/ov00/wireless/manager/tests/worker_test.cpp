// The worker as a real guest thread on the translated kernel: created by the
// start, woken by a post, running each job at its priority and reporting it
// done with interrupts disabled, taking jobs by priority and the stop job
// last, then ending.
#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/hooks.h"
#include "game/main/base/tests/guest_threads_test.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_worker_test {
namespace {
using namespace basetest;
using namespace ov00;

// Job(4) lies at 0x02130000: a link to it has a zero low halfword, so the queue is
// walked by whole words.
constexpr u32 kArea = 0x02120000, kWorkerWord = 0x02121F00, kJobs = 0x0212FF80;
constexpr u32 kRun = 0x02201000, kDone = 0x02201100, kStopDone = 0x02201200;

struct Seen {
    u32 job, priority, irqOff;
    bool operator==(const Seen&) const = default;
};

class WlWorkerTest : public GuestThreadsTest {
protected:
    std::vector<Seen> runs, dones;
    std::vector<u32> donePriority;  // the worker's priority while each completion routine runs
    std::function<void(u32)> onRun; // runs inside a job's routine
    // A look at the worker that must store nothing.
    u32 CallUnchanged(u32 address, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(address, args);
        watch.ExpectUnchanged();
        return result;
    }

    void SetUp() override {
        GuestThreadsTest::SetUp();
        const OverlaySignatureRow& row = kOverlaySignatures[0];
        for (int i = 0; i < row.count; i++)
            Wr(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
        for (u32 pool : {kWlWorkerStartWordPool, kWlWorkerExistsWordPool, kWlWorkerStopWordPool})
            Wr(pool, kWorkerWord);
        Wr(kWorkerWord, 0);
        Wr(kWlWorkerEntryPool, WlWorkerMain_routine.address);
        Wr(kWlClear32FillPool, SysByteFill_routine.address);
        // The kernel's exit path and its records.
        for (u32 pool : {0x02079678u, 0x020796D0u, 0x0207970Cu, 0x02079768u}) Wr(pool, kSystem);
        Fill(kArea, kWlWorkerAreaBytes, 0);
        Fill(kArea + kWkQueue, 4 + 32, 0xAA);
        Fill(kJobs, 0x400, 0);
        Fake(kRun, [this](u32* r) {
            runs.push_back({r[0], Priority(kArea), IrqOff()});
            if (onRun)
                Nested([&] {
                    onRun(r[0]);
                    return 0u;
                });
        });
        Fake(kDone, [this](u32* r) {
            dones.push_back({r[0], Rd(r[0] + kWjPriority) & kWjQueued, IrqOff()});
            donePriority.push_back(Priority(kArea));
            EXPECT_EQ(Rd(r[0] + kWjNext), 0u);
        });
        Fake(kStopDone, [this](u32* r) {
            EXPECT_EQ(r[0], kArea + kWkStopJob);
            dones.push_back({r[0], Rd(r[0] + kWjPriority) & kWjQueued, IrqOff()});
            donePriority.push_back(Priority(kArea));
        });
    }
    u32 IrqOff() { return nds->arm9.CPSR >> 7 & 1; }
    static u32 Job(u32 i) { return kJobs + 32 * i; }
    void Post(u32 job, u32 priority, u32 routine = kRun, u32 done = kDone) {
        Call(WlJobPost_routine.address, {job, routine, done, priority});
    }
    void Fill(u32 a, u32 n, u8 v) {
        for (u32 i = 0; i < n; i++) nds->ARM9Write8(a + i, v);
    }
};

TEST_F(WlWorkerTest, TheClearFillsThirtyTwoBytesWithZeroThroughItsRoutine) {
    // The fill is the real byte fill behind its word: at an odd start it
    // writes the halfwords around the run back with the bytes either side
    // as they were.
    const u32 at = kJobs + 0x101;
    Fill(at - 4, 40, 0xAA);
    Start([&] {
        fentest::MemoryWatch watch = WatchMemory();
        Call(WlClear32_routine.address, {at, 0x77, 0x99});
        watch.ExpectChanges({fentest::ZerosAt(at, 32), watch.Kept(at - 1, 1), watch.Kept(at + 32, 1)});
    });
    EXPECT_TRUE(ended);
}

TEST_F(WlWorkerTest, APostedJobWakesTheWorkerWhichRunsItAtItsPriorityAndSleepsAtZero) {
    Start([&] {
        Call(WlWorkerStart_routine.address, {kArea, kWlWorkerAreaBytes});
        EXPECT_EQ(Rd(kWorkerWord), kArea);
        EXPECT_EQ(Rd(kArea + kThreadState), 0u) << "asleep on its empty queue";
        EXPECT_EQ(Priority(kArea), 0u);
        EXPECT_EQ(Rd(kArea + 144), kArea + kWkStack) << "stack bottom";
        EXPECT_EQ(Rd(kArea + 148), kArea + kWlWorkerAreaBytes) << "stack top: (2048 - 228) & ~3 above it";
        for (u32 k = 0; k < 32; k += 4) EXPECT_EQ(Rd(kArea + kWkStopJob + k), 0u) << "stop job cleared";
        EXPECT_EQ(CallUnchanged(WlWorkerExists_routine.address, {}), 1u);

        Post(Job(0), 5);
        EXPECT_EQ(runs, (std::vector<Seen>{{Job(0), 5, 0}})) << "run at once, interrupts as before";
        EXPECT_EQ(dones, (std::vector<Seen>{{Job(0), 0, 1}})) << "done with bit 0 cleared, interrupts off";
        EXPECT_EQ(Rd(Job(0) + kWjPriority), 5u << 1);
        EXPECT_EQ(CallUnchanged(WlJobIsQueued_routine.address, {Job(0)}), 0u);
        EXPECT_EQ(Priority(kArea), 0u);
        EXPECT_EQ(Rd(kArea + kThreadState), 0u);
        EXPECT_EQ(Rd(kArea + kWkQueue), 0u);

        // A job with no routine only reports done.
        Post(Job(1), 3, 0);
        EXPECT_EQ(runs.size(), 1u);
        ASSERT_EQ(dones.size(), 2u);
        EXPECT_EQ(dones[1].job, Job(1));
    });
    EXPECT_TRUE(ended);
}

TEST_F(WlWorkerTest, QueuedJobsRunByPriorityAndTheStopJobLastThenTheWorkerEnds) {
    onRun = [&](u32 job) {
        if (job != Job(0)) return;
        // Posted while the worker is busy: queued by priority, no wake-up.
        Post(Job(1), 10);
        Post(Job(2), 2);
        Post(Job(3), 10);
        Post(Job(4), 3);
        EXPECT_EQ(CallUnchanged(WlJobIsQueued_routine.address, {Job(4)}), 1u);
        Call(WlWorkerStop_routine.address, {kStopDone});
        EXPECT_EQ(Rd(kWorkerWord), 0u) << "retired as soon as the stop job is queued";
        EXPECT_EQ(Call(WlWorkerExists_routine.address, {}), 0u);
        Post(Job(5), 1); // no worker any more: ignored
        EXPECT_EQ(Rd(Job(5) + kWjPriority), 0u);
        // The worker's own priority is a signed word: one left negative yields to the next job's.
        Wr(kArea + kThreadPriority, 0x80000000);
    };
    Start([&] {
        Call(WlWorkerStart_routine.address, {kArea, kWlWorkerAreaBytes});
        Post(Job(0), 3);
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(runs,
              (std::vector<Seen>{{Job(0), 3, 0}, {Job(2), 2, 0}, {Job(4), 3, 0}, {Job(1), 10, 0}, {Job(3), 10, 0}}));
    ASSERT_EQ(dones.size(), 6u);
    EXPECT_EQ(dones.back(), (Seen{kArea + kWkStopJob, 0, 1}));
    // Between jobs: the larger of the worker's priority and the next job's
    // (2 after the negative one with 2 next, 3 after 3 with 2 next, 10 after 3
    // with 10 next), 0 once empty.
    EXPECT_EQ(donePriority, (std::vector<u32>{2, 3, 10, 10, 10, 0}));
    EXPECT_EQ(Rd(kArea + kThreadState), 2u) << "the worker ended";
}

// The stop job posted to an idle worker finds the queue empty: it retires
// the worker word there, heads the queue and wakes the worker, which reports
// it done and ends.
TEST_F(WlWorkerTest, TheStopJobOfAnIdleWorkerWakesItToEnd) {
    Start([&] {
        Call(WlWorkerStart_routine.address, {kArea, kWlWorkerAreaBytes});
        PlantDistinct(kArea + kWkStopJob + kWjRoutine, 8, 0x2D); // the words the post must store
        Call(WlWorkerStop_routine.address, {kStopDone});
        EXPECT_EQ(Rd(kWorkerWord), 0u) << "retired as the stop job is queued";
        EXPECT_EQ(Call(WlWorkerExists_routine.address, {}), 0u);
    });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(runs.empty()) << "the stop job has no routine";
    EXPECT_EQ(dones, (std::vector<Seen>{{kArea + kWkStopJob, 0, 1}}));
    EXPECT_EQ(Rd(kArea + kWkStopJob + kWjRoutine), 0u);
    EXPECT_EQ(Rd(kArea + kWkStopJob + kWjDone), kStopDone);
    EXPECT_EQ(Rd(kArea + kThreadState), 2u) << "the worker ended";
}

TEST_F(WlWorkerTest, PriorityCodesAreTakenRelativeToTheWorkersOwn) {
    const struct {
        u32 own, code, expected;
    } cases[] = {
        {0, kWlJobPriorityUp, 0},
        {5, kWlJobPriorityUp, 4},
        {5, kWlJobPriorityDown, 6},
        {31, kWlJobPriorityDown, 31},
        {30, kWlJobPriorityDown, 31},
        {7, kWlJobPrioritySame, 7},
        {7, 35, 31},
        {7, 0xFFFFFFFF, 31},
        {9, 12, 12},
    };
    constexpr u32 kRows = sizeof(cases) / sizeof(cases[0]);
    std::vector<u32> got(kRows, 0);
    onRun = [&](u32 job) {
        const u32 i = (job - kJobs) / 64;
        if (i >= kRows || job != kJobs + 64 * i) return;
        Post(job + 32, cases[i].code, 0, 0);
        got[i] = Rd(job + 32 + kWjPriority);
    };
    Start([&] {
        Call(WlWorkerStart_routine.address, {kArea, kWlWorkerAreaBytes});
        for (u32 i = 0; i < kRows; i++) Post(kJobs + 64 * i, cases[i].own);
    });
    for (u32 i = 0; i < kRows; i++) {
        SCOPED_TRACE(testing::Message() << "own " << cases[i].own << " code " << cases[i].code);
        EXPECT_EQ(got[i], cases[i].expected << 1 | kWjQueued);
    }
}

TEST_F(WlWorkerTest, StartWithAWorkerAndPostsOfQueuedJobsChangeNothing) {
    Start([&] {
        // No worker: posts and the stop are ignored.
        Wr(Job(0) + kWjPriority, 0x0000AA00);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Post(Job(0), 4);
            Call(WlWorkerStop_routine.address, {kStopDone});
            watch.ExpectUnchanged();
        }
        Wr(Job(0) + kWjPriority, 0);
        EXPECT_EQ(Rd(Job(0) + kWjPriority), 0u);
        EXPECT_EQ(Call(WlWorkerExists_routine.address, {}), 0u);

        Wr(kWorkerWord, 0x02130000);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(WlWorkerStart_routine.address, {kArea, kWlWorkerAreaBytes});
            watch.ExpectUnchanged();
        }
        EXPECT_EQ(Rd(kWorkerWord), 0x02130000u);
        EXPECT_EQ(Rd(kArea + kWkQueue), 0xAAAAAAAAu);
        EXPECT_EQ(Rd(kArea + kWkStopJob), 0xAAAAAAAAu);

        Wr(kWorkerWord, 0);
        Call(WlWorkerStart_routine.address, {kArea, kWlWorkerAreaBytes});
        Wr(Job(1) + kWjPriority, 9 << 1 | kWjQueued);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Post(Job(1), 2, kDone, kDone);
            watch.ExpectUnchanged();
        }
        EXPECT_EQ(Rd(Job(1) + kWjPriority), 9u << 1 | kWjQueued);
        EXPECT_EQ(Rd(Job(1) + kWjRoutine), 0u);
        EXPECT_EQ(Rd(kArea + kWkQueue), 0u);
    });
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(dones.empty());
}

} // namespace
} // namespace wl_worker_test
