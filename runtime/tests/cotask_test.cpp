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

} // namespace
} // namespace cotask_test
