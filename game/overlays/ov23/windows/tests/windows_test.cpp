// The message routine over the real panel descriptor and picture window
// (mode 1 prints nothing and leaves the panel alone), and the kind-B menu's
// dismissal over the real menu close.
#include "game/overlays/ov23/tests/storage_screen_fixture.h"

namespace ov23_windows_test {
namespace {
using namespace ov23test;

class Ov23WindowsTest : public StorageScreenTest {};

TEST_F(Ov23WindowsTest, AMessageShowsThePanelsVariantAndPrintsOverTheBlocksParameters) {
    const u32 w = Start();
    const u32 panel = Panel();
    for (u32 variant : {0x00u, 0x01u, 0x7Fu}) {
        SCOPED_TRACE(variant);
        printed.clear();
        Put8(w + kWPanelVariant, variant);
        Put8(Object(panel) + windows::kPicShowRequest, 0);
        Call(Ov23ShowMessage_routine, {Box(), 0x1234, 0x3FF, 0x02299999});
        EXPECT_EQ(Peek8(w + kWPanelDesc + 2), variant);
        EXPECT_EQ(Peek8(Object(panel) + windows::kPicPending + 2), variant) << "the panel's descriptor";
        EXPECT_EQ(Peek8(Object(panel) + windows::kPicShowRequest), 1u) << "redrawn";
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].box, Box());
        EXPECT_EQ(printed[0].flags, 0x1234u);
        EXPECT_EQ(printed[0].text, 0x3FFu);
        EXPECT_EQ(printed[0].params, w + kWParams) << "the block's parameters, whatever r3 held";
    }
}

TEST_F(Ov23WindowsTest, ModeOnePrintsNoMessage) {
    const u32 w = Start(1);
    Put8(w + kWPanelVariant, 1);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov23ShowMessage_routine, {Box(), 0x1234, 0x3FF, 0});
    EXPECT_TRUE(printed.empty());
    watch.ExpectUnchanged(); // the descriptor and the panel untouched
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(Ov23WindowsTest, DismissClosesAnOpenMenuOnce) {
    const u32 w = Start();
    Enter(37);
    const u32 menu = Menu();
    ASSERT_TRUE(IsOpen(menu, MenuBCreate_routine.address));
    const size_t live = LiveBlocks().size();
    ForgetCalls();
    Call(Ov23MenuBDismiss_routine, {});
    EXPECT_EQ(Peek8(w + kWMenu), kNoWindow);
    ASSERT_EQ(CallsTo(WindowEraseCells_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(WindowEraseCells_routine.address)[0].r0, menu);
    EXPECT_TRUE(Closed(menu));
    EXPECT_EQ(LiveBlocks().size(), live - 3) << "the menu's entries, its object and its content";
    Call(Ov23MenuBDismiss_routine, {});
    EXPECT_EQ(Count(WindowEraseCells_routine.address), 1u);
    EXPECT_EQ(LiveBlocks().size(), live - 3);
}

} // namespace
} // namespace ov23_windows_test
