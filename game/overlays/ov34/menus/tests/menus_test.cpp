// The result word and the two menu processes' request, start and exit: the
// first result wins, a request the real process sequencer refuses keeps the
// chosen action, each start builds its menu with its own flags, list and
// message, and each exit closes what its start opened. The work blocks come
// from the main program's real heap; the menu and the text box are made by
// the window system (with its templates, fonts and text printer, which these
// tests do not plant) as hidden windows the real close routines take down.
#include <algorithm>
#include <vector>

#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov34/tests/small_mode_fixture.h"

namespace menus_test {
namespace {
using namespace ov34test;

constexpr u32 kMenuSlot = 5, kTextBoxSlot = 6, kTextBoxObjectBytes = 0x40;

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

class SmallModeMenusTest : public ov29services::WithMainServices<SmallModeTest> {
protected:
    void SetUp() override {
        WithMainServices::SetUp();
        Plant32(0x022DCC88, kMenus[0].itemList), Plant32(0x022DCC8C, kMenus[0].messageFlags);
        Plant32(0x022DCC90, kMenus[0].messageText);
        Plant32(0x022DCE80, kMenus[1].itemList), Plant32(0x022DCE84, kMenus[1].messageFlags);
        Plant32(0x022DCE88, kMenus[1].messageText);
        UseGameHeap();
        UseWindowSlots();
        // The menu and the text box as hidden windows with their objects (the
        // menu's entries block too), as their makers would leave them.
        Fake(MenuAOpenTextIds_routine.address, [this](u32* r) {
            initialItem = Peek32(r[2]);
            const u32 object = menuObject = HiddenWindow(kMenuSlot, 436, true);
            RecompWrite32(object + 408, ov29services::GuestCall(MemAlloc_routine.address, {0x104, 0}));
            return kMenuSlot;
        });
        Fake(TextBoxCreate_routine.address, [this](u32*) {
            HiddenWindow(kTextBoxSlot, kTextBoxObjectBytes, true);
            return kTextBoxSlot;
        });
        Spy(TextBoxPrintId_routine.address);
    }
    u32 initialItem = 0, menuObject = 0;
};

TEST_F(SmallModeMenusTest, ResultWordKeepsTheFirstResult) {
    struct Case {
        u32 before, result, stored, after;
    } cases[] = {{0, 3, 1, 3}, {0, 0, 1, 0}, {2, 5, 0, 2}, {0xFFFFFFFF, 6, 0, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.result);
        PlantDistinct(kState, 0x40);
        Plant32(kState + kStResult, c.before);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov34ResultSet_routine, {c.result}).r0, c.stored);
        watch.ExpectChanges({fentest::At32(kState + kStResult, c.after)}); // the result word alone
    }
}

TEST_F(SmallModeMenusTest, RequestClearsTheChosenActionOnlyWhenTheSequencerTakesIt) {
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(m.name);
        Fill(kSequencer, 220, 0);
        Plant32(m.slot + kSlotAction, 0x17263544);
        {
            // The action word whole; the sequencer's record as it takes the request.
            fentest::MemoryWatch watch = WatchMemory();
            Call(m.request, {});
            watch.ExpectChanges(watch.AsLeftWithin({{kSequencer, kSequencer + 220}}) +
                                std::vector<fentest::ChangedBytes>{fentest::At32(m.slot + kSlotAction, 0)});
        }
        EXPECT_EQ(Peek8(kSequencer + 16), 1u) << "pending";
        EXPECT_EQ(Peek32(kSequencer + 20), Peek32(m.descriptor)) << "the menu's descriptor copied";
        Plant32(m.slot + kSlotAction, 0x17263544);
        CallChanging(m.request, {}, {}); // the same descriptor pending: refused, the action kept
    }
}

TEST_F(SmallModeMenusTest, StartBuildsTheMenuAndTheMessageBox) {
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(m.name);
        ForgetCalls();
        UseWindowSlots();
        Plant32(m.slot + kSlotWork, 0);
        Plant32(m.slot + kSlotAction, 0x09182736);
        initialItem = 0xDEAD;
        // The parameter area lies below the start's four saved registers.
        Plant32(kStackTop - 16 - kMenuParamAreaBytes, 0xBEEF);
        const auto before = LiveBlocks();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(m.start, {}).r0, 1u);
        const u32 work = Peek32(m.slot + kSlotWork);
        ov29services::ExpectChangesWithHeap(
            watch,
            {fentest::At32(menuObject + 408, Peek32(menuObject + 408)), // the fake's
             fentest::At32(m.slot + kSlotWork, work), fentest::At32(m.slot + kSlotAction, 0),
             fentest::At8(work + kWorkMenu, kMenuSlot), fentest::At8(work + kWorkTextBox, kTextBoxSlot),
             fentest::At32(work + kWorkStep, 0)},
            true);
        const auto blocks = LiveBlocks();
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), ov29services::Block{work, 8, 8}), blocks.end())
            << "an 8-byte block of kind 8";
        EXPECT_EQ(Peek32(m.slot + kSlotAction), 0u);
        const auto menu = CallsTo(MenuAOpenTextIds_routine.address);
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(menu[0].r0, 0u) << "the default template";
        EXPECT_EQ(menu[0].r1, m.flags);
        EXPECT_EQ(menu[0].r2, kStackTop - 16 - kMenuParamAreaBytes) << "the parameter area in the frame";
        EXPECT_EQ(menu[0].r3, m.itemList);
        EXPECT_EQ(initialItem, m.initialItem ? 1u : 0xBEEFu) << "A: the first item, counted from 1; B: not written";
        EXPECT_EQ(CallsTo(TextBoxCreate_routine.address).at(0).r0, 0u);
        const auto print = CallsTo(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r0, kTextBoxSlot);
        EXPECT_EQ(print[0].r1, m.messageFlags);
        EXPECT_EQ(print[0].r2, m.messageText);
        EXPECT_EQ(print[0].r3, 0u);
        EXPECT_EQ(Peek8(work + kWorkMenu), kMenuSlot);
        EXPECT_EQ(Peek8(work + kWorkTextBox), kTextBoxSlot);
        EXPECT_EQ(Peek32(work + kWorkStep), 0u);
        // What the start took goes with the exit.
        Call(m.exit, {});
        EXPECT_EQ(LiveBlocks(), before);
    }
}

TEST_F(SmallModeMenusTest, StartPassesANegativeTextBoxIdOnSigned) {
    Returns(TextBoxCreate_routine.address, 0xFFFFFFFE); // no window
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(m.name);
        ForgetCalls();
        UseWindowSlots();
        Plant32(m.slot + kSlotWork, 0);
        EXPECT_EQ(Call(m.start, {}).r0, 1u);
        EXPECT_EQ(Peek8(Peek32(m.slot + kSlotWork) + kWorkTextBox), 0xFEu);
        const auto print = CallsTo(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r0, 0xFFFFFFFEu);
    }
}

// Ids stored as no-slot bytes reach both closes sign-extended, as the closes' -1 and -2.
TEST_F(SmallModeMenusTest, ExitPassesNegativeIdsOnSigned) {
    Spy(MenuAClose_routine.address);
    Spy(TextBoxClose_routine.address);
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(m.name);
        ForgetCalls();
        const u32 work = Call(MemAlloc_routine, {8, 8}).r0;
        Plant32(m.slot + kSlotWork, work);
        Put8(work + kWorkMenu, 0xFF);
        Put8(work + kWorkTextBox, 0xFE);
        Call(m.exit, {});
        const auto menu = CallsTo(MenuAClose_routine.address);
        const auto box = CallsTo(TextBoxClose_routine.address);
        ASSERT_EQ(menu.size(), 1u);
        ASSERT_EQ(box.size(), 1u);
        EXPECT_EQ(menu[0].r0, 0xFFFFFFFFu);
        EXPECT_EQ(box[0].r0, 0xFFFFFFFEu);
        EXPECT_EQ(Peek32(m.slot + kSlotWork), 0u);
    }
}

TEST_F(SmallModeMenusTest, ExitClosesWhatTheStartOpenedOrNothing) {
    Through(MenuAClose_routine.address, &MenuAClose);
    Through(TextBoxClose_routine.address, &TextBoxClose);
    for (const Menu& m : kMenus) {
        SCOPED_TRACE(m.name);
        ForgetCalls();
        UseWindowSlots();
        Plant32(m.slot + kSlotWork, 0);
        CallChanging(m.exit, {}, {});
        EXPECT_TRUE(CallOrder().empty()) << "no work block";
        const u32 work = Call(MemAlloc_routine, {8, 8}).r0;
        Plant32(m.slot + kSlotWork, work);
        const u32 object = HiddenWindow(kMenuSlot, 436);
        Plant32(object + 408, Call(MemAlloc_routine, {0x104, 0}).r0);
        HiddenWindow(kTextBoxSlot, kTextBoxObjectBytes);
        Put8(work + kWorkMenu, kMenuSlot);
        Put8(work + kWorkTextBox, kTextBoxSlot);
        fentest::MemoryWatch watch = WatchMemory();
        Call(m.exit, {});
        ov29services::ExpectChangesWithHeap(watch, {fentest::At32(m.slot + kSlotWork, 0)}, true);
        std::vector<u32> closes;
        for (u32 a : CallOrder())
            if (a == MenuAClose_routine.address || a == TextBoxClose_routine.address) closes.push_back(a);
        EXPECT_EQ(closes, (std::vector<u32>{MenuAClose_routine.address, TextBoxClose_routine.address}));
        EXPECT_EQ(CallsTo(MenuAClose_routine.address).at(0).r0, kMenuSlot);
        EXPECT_EQ(CallsTo(TextBoxClose_routine.address).at(0).r0, kTextBoxSlot);
        EXPECT_TRUE(WindowClosed(kMenuSlot));
        EXPECT_TRUE(WindowClosed(kTextBoxSlot));
        EXPECT_TRUE(LiveBlocks().empty()) << "the menu's entries and object, the box's object, the work block";
        EXPECT_TRUE(ov29services::strayFrees.empty());
        EXPECT_EQ(Peek32(m.slot + kSlotWork), 0u);
    }
}

} // namespace
} // namespace menus_test
