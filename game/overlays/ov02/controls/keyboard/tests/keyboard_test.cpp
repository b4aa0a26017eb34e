// The keyboard's and keypad's frame steps; their four handlers run in the
// interpreter and are recording doubles (none takes arguments).
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace keyboard_test {
namespace {
using namespace ov02test;

class Ov2KbdFrameTest : public Ov2Test {};

TEST_F(Ov2KbdFrameTest, FrameStepsRunTheirHandlersInOrder) {
    struct Case {
        const char* what;
        const fen::Routine* frame;
        std::vector<u32> handlers;
    };
    const Case cases[] = {
        {"keyboard",
         &Ov2KbdFrame_routine,
         {Ov2KbdTouchBegan_routine.address, Ov2KbdTouchEnded_routine.address, Ov2KbdTouchHeld_routine.address,
          Ov2KbdButtons_routine.address}},
        {"keypad",
         &Ov2PadFrame_routine,
         {Ov2PadTouchBegan_routine.address, Ov2PadTouchEnded_routine.address, Ov2PadTouchHeld_routine.address,
          Ov2PadButtons_routine.address}},
    };
    std::vector<u32> ran;
    for (const Case& c : cases)
        for (u32 h : c.handlers) Ov2Fake(h, [&ran, h](u32*) { ran.push_back(h); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        MemoryWatch watch = WatchMemory();
        Call(*c.frame, {0x02100200, 0});
        EXPECT_EQ(ran, c.handlers);
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace keyboard_test
