// Co-tasks that swap stacks in user mode: each switch looks to the runtime like
// a callee returning somewhere else. Over thousands of switches the host stack
// must stay bounded, whichever of the two stacks lies higher.
#include <gtest/gtest.h>

#include "cotask_guest_symbols.h"
#include "test_console.h"

extern const unsigned char kGuest_cotask_guest[];
extern const std::size_t kGuest_cotask_guest_size;

namespace cotask_test {
namespace {

using namespace fentest;

struct Layout {
    u32 task1Stack, task2Stack;
};

class CoTask : public RuntimeTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(CoTask, ThousandsOfStackSwitchesKeepTheHostStackBounded) {
    FEN_REQUIRE_INTERPRETER();
    constexpr u32 kRounds = 10000;
    const Layout layout = GetParam();
    nds->Reset();
    nds->Load(0x02100000, {kGuest_cotask_guest, kGuest_cotask_guest_size});
    const u32 task2Frame = layout.task2Stack - 36; // r4-r11 and LR = task2
    nds->Poke32(task2Frame + 32, kCotask_task2);
    nds->Poke32(kCotask_saved_sp + 4, task2Frame);
    nds->arm9.CPSR = 0x1F;
    nds->arm9.R[13] = layout.task1Stack;
    nds->arm9.R[4] = kRounds;
    nds->arm9.JumpTo(kCotask_task1, false);
    RecompUseRegistryTable({});
    RecompBind(nds.get());
    u64 deepest = 0;
    for (int slice = 0; slice < 1000000 && nds->Peek32(kCotask_done) == 0; slice++) {
        nds->arm9Target = nds->arm9Timestamp + 64;
        nds->arm9.Execute();
        deepest = std::max(deepest, recomp.counters.deepestStack);
    }
    EXPECT_EQ(nds->Peek32(kCotask_done), 1u);
    EXPECT_EQ(nds->Peek32(kCotask_t1_count), kRounds);
    EXPECT_EQ(nds->Peek32(kCotask_t2_count), kRounds);
    EXPECT_LT(deepest, 64u * 1024) << "host stack grew with the switches";
    EXPECT_GE(recomp.counters.fallbacks, kRounds);
}

INSTANTIATE_TEST_SUITE_P(StackLayouts, CoTask,
                         ::testing::Values(Layout{0x02190000, 0x02180000}, Layout{0x02180000, 0x02190000}));

// The grid mode's shape: native code around a scheduler that runs
// interpreted; the host enters visit after visit, each with a task that
// waits frames and then yields for ever until the host releases it.
struct VisitLayout {
    u32 hostStack, taskStack;
};

class CoTaskVisits : public RuntimeTest, public ::testing::WithParamInterface<VisitLayout> {
protected:
    struct Run {
        u64 deepest;
        u32 frames, steps;
        bool done;
    };
    Run Visits(u32 count) {
        const VisitLayout layout = GetParam();
        RecompShutdown();
        nds = std::make_unique<TestConsole>();
        nds->Reset();
        nds->Load(0x02100000, {kGuest_cotask_guest, kGuest_cotask_guest_size});
        nds->Poke32(kCotask_task_top, layout.taskStack);
        nds->arm9.CPSR = 0x1F;
        nds->arm9.R[13] = layout.hostStack;
        nds->arm9.R[4] = count;
        nds->arm9.JumpTo(kCotask_visits, false);
        RecompUseRegistryTable({});
        RecompBind(nds.get());
        Run run{};
        for (int slice = 0; slice < 2000000 && nds->Peek32(kCotask_sched_done) == 0; slice++) {
            nds->arm9Target = nds->arm9Timestamp + 64;
            nds->arm9.Execute();
            run.deepest = std::max(run.deepest, recomp.counters.deepestStack);
        }
        run.frames = nds->Peek32(kCotask_frames);
        run.steps = nds->Peek32(kCotask_seq_steps);
        run.done = nds->Peek32(kCotask_sched_done) != 0;
        return run;
    }
};

TEST_P(CoTaskVisits, HostStackStaysBoundedOverVisits) {
    FEN_REQUIRE_INTERPRETER();
    const Run few = Visits(2), many = Visits(60);
    ASSERT_TRUE(few.done);
    ASSERT_TRUE(many.done);
    // Each visit: five waits of three frames, then the frame in which the
    // task says it is done.
    EXPECT_EQ(many.steps, 60u * 5);
    EXPECT_EQ(many.frames, 60u * 16);
    EXPECT_LE(many.deepest, few.deepest + 2048) << "host stack grew with the visits";
}

INSTANTIATE_TEST_SUITE_P(StackLayouts, CoTaskVisits,
                         ::testing::Values(VisitLayout{0x02190000, 0x02180000}, VisitLayout{0x02180000, 0x02190000}));

} // namespace
} // namespace cotask_test
