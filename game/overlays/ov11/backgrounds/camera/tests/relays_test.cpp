// The mode driver's relay keeps every register for the routine of its pool word.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace relays_test {
namespace {

using namespace maptest;

class RelaysTest : public MapTest {};

TEST_F(RelaysTest, PlainRelayPassesEveryRegister) {
    constexpr u32 kTarget = 0x02310000;
    Plant32(0x022F2190, kTarget);
    Spy(kTarget, [](u32* r) { r[0] = 3; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(CamRelayPlain_routine, {8, 9, 10, 11}).r0, 3u);
    watch.ExpectUnchanged();
    const auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::vector<u32>({calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3, calls[0].lr}),
              std::vector<u32>({8, 9, 10, 11, fentest::kTestReturn}));
}

// The camera's empty per-frame steps: they change nothing and call nothing.
TEST_F(RelaysTest, EmptyRoutinesLeaveEverythingAsItWas) {
    for (const fen::Routine* routine : {&CamNopA_routine, &CamNopB_routine}) {
        SCOPED_TRACE(fentest::RoutineNameAt(routine->address));
        CallDoingNothing(*routine, {0x02100000, 1, 2, 3});
    }
}

} // namespace
} // namespace relays_test
