// The result word and the two menu processes' request, start and exit: the
// first result wins, a request the real process sequencer refuses keeps the
// chosen action, each start builds its menu with its own flags, list and
// message, and each exit closes what its start opened.
#include <vector>

#include "game/overlays/ov34/tests/small_mode_fixture.h"

namespace menus_test {
namespace {
using namespace ov34test;

constexpr u32 kWorkBlock = 0x02102000;
constexpr u32 kMenuId = 0xFFFFFFF5, kTextBoxId = 0x0C;

struct Menu {
    const char* name;
    const fen::Routine &request, &start, &exit;
    u32 slot, descriptor, itemList, messageFlags, messageText, flags;
    bool initialItem;
};
const Menu kMenus[] = {
    {"A", Ov34MenuARequest_routine, Ov34MenuAStart_routine, Ov34MenuAExit_routine, 0x02100200, 0x02100500, 0x02103000,
     0x60000, 0x1234, 0x31, true},
    {"B", Ov34MenuBRequest_routine, Ov34MenuBStart_routine, Ov34MenuBExit_routine, 0x02100208, 0x02100510, 0x02103100,
     0x70000, 0x5678, 0x11, false},
};

class SmallModeMenusTest : public SmallModeTest {
protected:
    void SetUp() override {
        SmallModeTest::SetUp();
        Plant32(0x022DCC88, kMenus[0].itemList), Plant32(0x022DCC8C, kMenus[0].messageFlags);
        Plant32(0x022DCC90, kMenus[0].messageText);
        Plant32(0x022DCE80, kMenus[1].itemList), Plant32(0x022DCE84, kMenus[1].messageFlags);
        Plant32(0x022DCE88, kMenus[1].messageText);
        // The heap's block for the work record, and the window routines.
        Fake(MemAlloc_routine.address, [this](u32* r) {
            Fill(kWorkBlock, r[0], 0xEE);
            return kWorkBlock;
        });
        Spy(MemFree_routine.address);
        Fake(MenuAOpenTextIds_routine.address, [this](u32* r) {
            initialItem = Peek32(r[2]);
            return kMenuId;
        });
        Returns(TextBoxCreate_routine.address, kTextBoxId);
        Spy(TextBoxPrintId_routine.address);
        Spy(MenuAClose_routine.address);
        Spy(TextBoxClose_routine.address);
    }
    u32 initialItem = 0;
};

TEST_F(SmallModeMenusTest, ResultWordKeepsTheFirstResult) {
    struct Case {
        u32 before, result, stored, after;
    } cases[] = {{0, 3, 1, 3}, {0, 0, 1, 0}, {2, 5, 0, 2}, {0xFFFFFFFF, 6, 0, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        Plant32(kState + kStResult, c.before);
        EXPECT_EQ(Call(Ov34ResultSet_routine, {c.result}).r0, c.stored) << c.before << " " << c.result;
        EXPECT_EQ(Peek32(kState + kStResult), c.after);
    }
}

TEST_F(SmallModeMenusTest, RequestClearsTheChosenActionOnlyWhenTheSequencerTakesIt) {
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(m.name);
        Fill(kSequencer, 220, 0);
        Plant32(m.slot + kSlotAction, 7);
        Call(m.request, {});
        EXPECT_EQ(Peek32(m.slot + kSlotAction), 0u);
        EXPECT_EQ(Peek8(kSequencer + 16), 1u) << "pending";
        EXPECT_EQ(Peek32(kSequencer + 20), Peek32(m.descriptor)) << "the menu's descriptor copied";
        Plant32(m.slot + kSlotAction, 7);
        Call(m.request, {});
        EXPECT_EQ(Peek32(m.slot + kSlotAction), 7u) << "the same descriptor pending: refused";
    }
}

TEST_F(SmallModeMenusTest, StartBuildsTheMenuAndTheMessageBox) {
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(m.name);
        ForgetCalls();
        Plant32(m.slot + kSlotWork, 0);
        Plant32(m.slot + kSlotAction, 9);
        initialItem = 0xDEAD;
        // The parameter area lies below the start's four saved registers.
        Plant32(kStackTop - 16 - kMenuParamAreaBytes, 0xBEEF);
        EXPECT_EQ(Call(m.start, {}).r0, 1u);
        const auto alloc = CallsTo(MemAlloc_routine.address);
        ASSERT_EQ(alloc.size(), 1u);
        EXPECT_EQ(alloc[0].r0, 8u);
        EXPECT_EQ(alloc[0].r1, 8u);
        EXPECT_EQ(Peek32(m.slot + kSlotWork), kWorkBlock);
        EXPECT_EQ(Peek32(m.slot + kSlotAction), 0u);
        const auto menu = CallsTo(MenuAOpenTextIds_routine.address);
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(menu[0].r0, 0u) << "the default template";
        EXPECT_EQ(menu[0].r1, m.flags);
        EXPECT_EQ(menu[0].r3, m.itemList);
        EXPECT_EQ(initialItem, m.initialItem ? 1u : 0xBEEFu) << "A: the first item, counted from 1; B: not written";
        EXPECT_EQ(CallsTo(TextBoxCreate_routine.address).at(0).r0, 0u);
        const auto print = CallsTo(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r0, kTextBoxId);
        EXPECT_EQ(print[0].r1, m.messageFlags);
        EXPECT_EQ(print[0].r2, m.messageText);
        EXPECT_EQ(print[0].r3, 0u);
        EXPECT_EQ(Peek8(kWorkBlock + kWorkMenu), kMenuId & 0xFF);
        EXPECT_EQ(Peek8(kWorkBlock + kWorkTextBox), kTextBoxId);
        EXPECT_EQ(Peek32(kWorkBlock + kWorkStep), 0u);
    }
}

TEST_F(SmallModeMenusTest, ExitClosesWhatTheStartOpenedOrNothing) {
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(m.name);
        ForgetCalls();
        Plant32(m.slot + kSlotWork, 0);
        Call(m.exit, {});
        EXPECT_TRUE(CallOrder().empty()) << "no work block";
        Plant32(m.slot + kSlotWork, kWorkBlock);
        Put8(kWorkBlock + kWorkMenu, 0xF5);
        Put8(kWorkBlock + kWorkTextBox, 0xFE);
        Call(m.exit, {});
        const std::vector<u32> order = CallOrder();
        EXPECT_EQ(order, (std::vector<u32>{MenuAClose_routine.address, TextBoxClose_routine.address,
                                           MemFree_routine.address}));
        EXPECT_EQ(CallsTo(MenuAClose_routine.address).at(0).r0, 0xFFFFFFF5u) << "ids are signed bytes";
        EXPECT_EQ(CallsTo(TextBoxClose_routine.address).at(0).r0, 0xFFFFFFFEu);
        EXPECT_EQ(CallsTo(MemFree_routine.address).at(0).r0, kWorkBlock);
        EXPECT_EQ(Peek32(m.slot + kSlotWork), 0u);
    }
}

} // namespace
} // namespace menus_test
