// The new-member screen's window routines over the real menu close and the
// window model's text box.
#include "game/overlays/ov24/tests/member_screen_fixture.h"

namespace ov24_windows_test {
namespace {
using namespace ov24test;

class Ov24WindowsTest : public MemberScreenTest {};

TEST_F(Ov24WindowsTest, MenuCloseClosesAnOpenMenuOnce) {
    const u32 w = Start();
    Set(26);
    const u32 menu = Menu();
    ForgetCalls();
    Call(Ov24MenuClose_routine, {});
    EXPECT_TRUE(Closed(menu));
    EXPECT_EQ(Peek8(w + kWMenu), kNoWindow);
    EXPECT_EQ(CallsTo(WindowEraseCells_routine.address).at(0).r0, menu);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov24MenuClose_routine, {});
        watch.ExpectUnchanged(); // no menu: nothing closed, nothing freed
    }
    EXPECT_EQ(Count(WindowEraseCells_routine.address), 1u);
}

TEST_F(Ov24WindowsTest, TextBoxEnsureOpensABoxOnlyWhereNoneIs) {
    const u32 w = Start();
    const u32 box = Box();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov24TextBoxEnsure_routine, {});
        watch.ExpectUnchanged(); // a box already open
    }
    EXPECT_EQ(Box(), box);
    EXPECT_EQ(MadeBy(TextBoxCreate_routine.address).size(), 1u);
    Call(TextBoxClose_routine, {box});
    Put8(w + kWBox, kNoWindow);
    Call(Ov24TextBoxEnsure_routine, {});
    ASSERT_EQ(MadeBy(TextBoxCreate_routine.address).size(), 2u);
    EXPECT_EQ(LastMade(TextBoxCreate_routine.address).r0, 0u);
    EXPECT_EQ(Box(), LastMade(TextBoxCreate_routine.address).id);
}

} // namespace
} // namespace ov24_windows_test
