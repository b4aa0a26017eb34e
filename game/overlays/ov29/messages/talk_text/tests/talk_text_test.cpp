// The talk text's variant: the special grid kinds first, then the areas 27 to
// 33 or the grid test, all three real.
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace talk_text_test {
namespace {
using namespace ov29msgtest;

class Ov29TalkTextTest : public Ov29MessagesTest {};

TEST_F(Ov29TalkTextTest, TheVariantComesFromTheGridKindTheAreaAndTheGridTest) {
    // Grid kinds 1 to 164 are special (variant 2), 112 and 113 among them, so
    // the grid test behind the area test answers 0 for every kind it sees.
    struct Case {
        u32 kind, area, variant;
    } cases[] = {
        {1, 30, 2},   {164, 0, 2}, {112, 26, 2}, {113, 200, 2}, {0, 27, 1},   {0, 33, 1},
        {165, 30, 1}, {0, 34, 0},  {0, 26, 0},   {0, 200, 0},   {165, 26, 0}, {255, 0, 0},
    };
    for (const Case& c : cases) {
        Put8(kModeStateBlock + kMsGridKind, c.kind);
        Put8(kModeStateBlock + kMsAreaId, c.area);
        EXPECT_EQ(CallChanging(TalkTextVariant_routine, {0xDEAD}, {}), c.variant) << c.kind << " " << c.area;
    }
}

} // namespace
} // namespace talk_text_test
