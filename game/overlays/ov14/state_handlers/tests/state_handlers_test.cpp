// State 5 hands the frame to the routine its word names, with the driver's
// registers and return address untouched.
#include "game/overlays/ov14/tests/quiz_fixture.h"

namespace state_handlers_test {
namespace {
using namespace ov14test;

constexpr u32 kTarget = 0x02160000;

TEST_F(QuizTest, State05ContinuesAtItsWordWithTheDriversRegisters) {
    Plant32(0x0238C3DC, kTarget);
    Fake(kTarget, [](u32*) { return 0x1234u; });
    // The driver leaves the handler's address in r0 and the state in r1.
    fentest::MemoryWatch watch = WatchMemory();
    const auto out = Call(Ov14State05_routine, {Ov14State05_routine.address, 5, 0x77, 0x88});
    watch.ExpectUnchanged();
    const auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, Ov14State05_routine.address);
    EXPECT_EQ(calls[0].r1, 5u);
    EXPECT_EQ(calls[0].r2, 0x77u);
    EXPECT_EQ(calls[0].r3, 0x88u);
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "a jump: the routine returns to the driver itself";
    EXPECT_EQ(calls[0].sp, kStackTop) << "nothing left on the stack";
    EXPECT_EQ(out.r0, 0x1234u);
}

} // namespace
} // namespace state_handlers_test
