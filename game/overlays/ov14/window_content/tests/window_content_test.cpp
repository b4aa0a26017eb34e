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
            Plant32(kSlots + kSlotSize * id + kSlotContentSize, 0x10000 + 0x40 * (id + 1)); // a whole word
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
        SCOPED_TRACE(c.id);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov14PanelDraw_routine, {c.id});
        watch.ExpectUnchanged(); // the fill is the double's; the draw stores nothing of its own
        // The window's own content, filled with 0, all of it; no window: nothing drawn.
        ExpectCallsTo(kFill, c.fills ? std::vector<fentest::ArgList>{{0x02150000 + 0x1000 * c.id, 0,
                                                                      0x10000 + 0x40 * (c.id + 1)}}
                                     : std::vector<fentest::ArgList>{});
    }
}

} // namespace
} // namespace window_content_test
