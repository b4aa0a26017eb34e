// The panel of slot 3: the real window module's content fill of the window
// it is called for, and nothing once the window is gone.
#include "game/main/windows/layout.h"
#include "game/overlays/ov14/tests/quiz_fixture.h"

namespace window_content_test {
namespace {
using namespace ov14test;

constexpr u32 kSlots = 0x02100000, kFill = 0x02190010;

class QuizPanelTest : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        using namespace windows;
        // The window module's slot table as WindowFillZeroVeneer reaches it,
        // and the game's fill routine it hands the content to.
        Plant32(0x02027B7C, kSlots + kSlotContent);
        Plant32(0x02027B80, kSlots + kSlotContentSize);
        Plant32(0x02027B84, kFill);
        for (u32 id = 0; id < 8; id++) {
            Plant32(kSlots + kSlotSize * id + kSlotContent, 0x02150000 + 0x1000 * id);
            Plant32(kSlots + kSlotSize * id + kSlotContentSize, 0x40 * (id + 1));
        }
        Spy(kFill);
    }
};

TEST_F(QuizPanelTest, EmptiesTheContentOfTheWindowItIsCalledFor) {
    struct Case {
        u32 id;
        bool fills;
    } cases[] = {{3, true}, {0, true}, {7, true}, {kNoWindowWord, false}};
    for (const Case& c : cases) {
        ForgetCalls();
        Call(Ov14PanelDraw_routine, {c.id});
        const auto fills = CallsTo(kFill);
        if (!c.fills) {
            EXPECT_TRUE(fills.empty()) << "no window: nothing drawn";
            continue;
        }
        ASSERT_EQ(fills.size(), 1u) << c.id;
        EXPECT_EQ(fills[0].r0, 0x02150000 + 0x1000 * c.id) << "the window's own content";
        EXPECT_EQ(fills[0].r1, 0u) << "filled with 0";
        EXPECT_EQ(fills[0].r2, 0x40 * (c.id + 1)) << "all of it";
    }
}

} // namespace
} // namespace window_content_test
