// The talk text's variant: the special grid kinds first, then the areas 27 to
// 33 (over the real range test) or the grid test.
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace talk_text_test {
namespace {
using namespace ov29msgtest;

class Ov29TalkTextTest : public Ov29MessagesTest {};

TEST_F(Ov29TalkTextTest, TheVariantComesFromTheGridKindTheAreaAndTheGridTest) {
    struct Case {
        u32 special, area, grid, variant;
        bool gridAsked;
    } cases[] = {
        {1, 30, 0, 2, false}, {0, 27, 0, 1, false}, {0, 33, 0, 1, false}, {0, 34, 0, 0, true},
        {0, 26, 5, 1, true},  {0, 200, 0, 0, true}, {7, 0, 1, 2, false},
    };
    u32 special = 0, grid = 0;
    Fake(GridKindSpecial_routine.address, [&](u32*) { return special; });
    Fake(GridStateCheck_routine.address, [&](u32*) { return grid; });
    for (const Case& c : cases) {
        ForgetCalls();
        special = c.special, grid = c.grid;
        Put8(kModeStateBlock + kMsAreaId, c.area);
        EXPECT_EQ(Call(TalkTextVariant_routine, {0xDEAD}).r0, c.variant) << c.area;
        EXPECT_EQ(CallsTo(GridStateCheck_routine.address).size(), c.gridAsked ? 1u : 0u) << c.area;
    }
}

} // namespace
} // namespace talk_text_test
