// The static initialiser and the header accessors of Ov5Globals: each setter
// stores into its own word only, the getter reads the mode back, also at the
// address the main program calls; the initialiser passes the block and 12.
#include "game/overlays/ov05/tests/team_exchange_fixture.h"

namespace ov05_globals_test {
namespace {
using namespace ov05test;

class Ov5GlobalsTest : public TeamExchangeTest {};

TEST_F(Ov5GlobalsTest, EachSetterStoresOnlyItsWord) {
    const struct {
        const fen::Routine& setter;
        u32 offset;
    } kCases[] = {{Ov5SetMode_routine, 0}, {Ov5SetWord4_routine, 4}};
    for (const auto& c : kCases)
        for (u32 value : {1u, 0u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << c.offset << " " << value);
            for (u32 i = 0; i < 4; i++) Plant32(kGlobals + 4 * i, 0x11111111 * (i + 1));
            fentest::MemoryWatch watch = WatchMemory();
            Call(c.setter, {value});
            watch.ExpectChanges({fentest::At32(kGlobals + c.offset, value)}); // its own word, nothing else
            EXPECT_EQ(Call(Ov5GetMode_routine, {}).r0, c.offset == 0 ? value : 0x11111111u);
        }
}

TEST_F(Ov5GlobalsTest, HeadHandsTheBlockAndTwelveToTheRoutineInItsLiteralWord) {
    constexpr u32 kTarget = 0x02351000;
    Plant32(kHeadTargetPool, kTarget);
    u32 seen[3] = {};
    Fake(kTarget, [&](u32* r) {
        seen[0] = r[0], seen[1] = r[1], seen[2] = r[fen::LR];
        return 0x77u;
    });
    EXPECT_EQ(Call(Ov5Head_routine, {}).r0, 0x77u);
    EXPECT_EQ(seen[0], kGlobals);
    EXPECT_EQ(seen[1], 12u);
    EXPECT_EQ(seen[2], fentest::kTestReturn) << "a tail jump";
}

TEST_F(Ov5GlobalsTest, TheMainProgramsModeGetterAddressReadsOverlay5sMode) {
    Plant32(kGlobals + kGlobMode, 1);
    EXPECT_EQ(CallAt(0x0233CAA8, {7}).r0, 1u);
}

} // namespace
} // namespace ov05_globals_test
