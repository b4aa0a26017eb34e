// The exchange screen's window routines: both windows beside the menus
// closed over the real closes, and the balance window's draw over the real
// formatter.
#include <string>

#include "game/overlays/ov25/tests/exchange_screen_fixture.h"

namespace ov25_windows_test {
namespace {
using namespace ov25test;

class Ov25WindowsTest : public ExchangeScreenTest {};

TEST_F(Ov25WindowsTest, MenusCloseClosesWhatIsOpen) {
    const u32 w = Start();
    Set(26);
    const u32 menu = Menu(), side = Side();
    ForgetCalls();
    Call(Ov25MenusClose_routine, {});
    EXPECT_TRUE(Closed(menu));
    EXPECT_TRUE(Closed(side));
    EXPECT_EQ(Peek8(w + kWMenu), kNoWindow);
    EXPECT_EQ(Peek8(w + kWSideWindow), kNoWindow);
    ExpectCallsTo(WindowEraseCells_routine, {{menu}, {side}}); // (window id)
    // Only the side window open: only it closes.
    Set(26);
    const u32 side2 = Side();
    Call(MenuBClose_routine, {Menu()});
    Put8(w + kWMenu, kNoWindow);
    ForgetCalls();
    Call(Ov25MenusClose_routine, {});
    EXPECT_TRUE(Closed(side2));
    ExpectCallsTo(WindowEraseCells_routine, {{side2}});
    {
        fentest::MemoryWatch watch = WatchMemory();
        ForgetCalls();
        Call(Ov25MenusClose_routine, {});
        watch.ExpectUnchanged(); // neither open: nothing closed, nothing freed
    }
    ExpectCallList({});
}

TEST_F(Ov25WindowsTest, TheBalanceWindowDrawsTheCurrentSlotsWord) {
    Start();
    Balance(12345);
    const u32 h = Call(WinKindHOpen_routine, {0, 0}).r0;
    std::string formatted;
    u32 value = 0;
    MainThrough(TextTagFormat_routine.address, &TextTagFormat, [&](u32* r) {
        EXPECT_EQ(r[1], 256u);
        EXPECT_EQ(r[2], kDrawFormat);
        EXPECT_EQ(r[3], kDrawFlags);
        value = RecompRead32(fen::StackArg(0) + 36);
    });
    Fill(Peek32(ov29services::kWindowSlots + windows::kSlotSize * h + windows::kSlotContent), 128, 0x33);
    ForgetCalls();
    const u32 slot = ov29services::kWindowSlots + windows::kSlotSize * h;
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov25SlotWordDraw_routine, {h});
    EXPECT_EQ(value, 12345u) << "the word in the parameters' first value";
    // The content cleared and sent; the slot's fields are the window routines' own.
    watch.ExpectChanges(std::vector{fentest::ZerosAt(Peek32(slot + windows::kSlotContent), 128)} +
                        watch.AsLeftWithin({{slot, slot + windows::kSlotSize}}));
    const auto id = CallsTo(TextDrawId_routine.address);
    ASSERT_EQ(id.size(), 1u);
    EXPECT_EQ(std::vector<u32>({id[0].r0, id[0].r1, id[0].r2, id[0].r3}), std::vector<u32>({h, 4, 2, kDrawText}));
    const auto line = CallsTo(TextDrawString_routine.address);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(std::vector<u32>({line[0].r0, line[0].r1, line[0].r2}), std::vector<u32>({h, 16, 16}));
    EXPECT_TRUE(Before(TextDrawId_routine.address, TextDrawString_routine.address));
}

} // namespace
} // namespace ov25_windows_test
