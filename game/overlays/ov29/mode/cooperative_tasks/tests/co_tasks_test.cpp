// The frame wait over the scheduler's yield (a double here: the real switch is
// the game image's, exercised with the runtime's co-task guest).
#include "game/tests/fixture/grid_mode_state.h"

namespace co_tasks_test {
namespace {
using namespace ov29test;

class CoTasksTest : public ModeStateTest {};

TEST_F(CoTasksTest, WaitFramesYieldsNTimesForPositiveCountsOnly) {
    Ov29Double(CoTaskYield_routine.address);
    const std::pair<u32, u32> cases[] = {{16, 16}, {1, 1}, {0, 0}, {0xFFFFFFFF, 0}, {0x80000000, 0}};
    for (const auto& [n, yields] : cases) {
        ForgetCalls();
        CallChanging(CoTaskWaitFrames_routine, {n, 0x22, 0x33}, {});
        EXPECT_EQ(CallsTo(CoTaskYield_routine.address).size(), yields) << n;
    }
    ForgetCalls();
    CallChanging(CoTaskSystemEnd_routine, {}, {}); // nothing to undo
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

} // namespace
} // namespace co_tasks_test
