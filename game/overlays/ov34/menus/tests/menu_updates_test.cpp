// The two menu processes' update over real menu and text-box routines: the
// menu (a hidden window with its object and entries) reports its choice, the
// message box is told to end its text, both close, and the chosen action
// becomes the mode's result once, through the real result word.
#include <vector>

#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov34/tests/small_mode_fixture.h"

namespace menu_updates_test {
namespace {
using namespace ov34test;

constexpr u32 kMenuSlot = 5, kTextBoxSlot = 6;
// Menu A object fields, and its list's page geometry.
constexpr u32 kObjEntries = 408, kObjState = 412, kObjFinished = 416, kObjCancelled = 417;
constexpr u32 kListCursor = 4 + 188, kListRowsPerPage = 4 + 196, kListPage = 4 + 200;
constexpr u32 kEntryBytes = 260, kEntryValue = 256;
constexpr u32 kMenuClosed = 8, kMenuInput = 4;
// Text box object fields and states.
constexpr u32 kBoxState = 4, kBoxBusy = 8, kBoxPrinting = 2, kBoxEnded = 3;

class SmallModeMenuUpdatesTest : public ov29services::WithMainServices<SmallModeTest> {
protected:
    u32 menu = 0, box = 0, entries = 0, work = 0, slot_ = 0;

    // A menu whose entries carry `actions`, a box printing its text, and the
    // slot's work block naming both, at step 0.
    void Open(u32 slot, const std::vector<u32>& actions) {
        slot_ = slot;
        UseGameHeap();
        UseWindowSlots();
        menu = HiddenWindow(kMenuSlot, 436);
        box = HiddenWindow(kTextBoxSlot, 0x140);
        entries = Call(MemAlloc_routine, {kEntryBytes * static_cast<u32>(actions.size() + 1), 0}).r0;
        for (u32 i = 0; i < actions.size(); i++) Plant32(entries + kEntryBytes * i + kEntryValue, actions[i]);
        Plant32(menu + kObjEntries, entries);
        Plant32(menu + kObjState, kMenuInput);
        Put8(menu + kObjFinished, 0);
        Put8(menu + kObjCancelled, 0);
        Plant32(menu + kListRowsPerPage, 3);
        Plant32(box + kBoxState, kBoxPrinting);
        Put8(box + kBoxBusy, 1);
        work = Call(MemAlloc_routine, {8, 8}).r0;
        Put8(work + kWorkMenu, kMenuSlot);
        Put8(work + kWorkTextBox, kTextBoxSlot);
        Plant32(work + kWorkStep, 0);
        Plant32(slot + kSlotWork, work);
        Plant32(slot + kSlotAction, 0xAAAA);
        Plant32(kState + kStResult, 0);
    }
    // The player picks entry page * 3 + cursor.
    void Choose(u32 page, u32 cursor) {
        Plant32(menu + kListPage, page);
        Plant32(menu + kListCursor, cursor);
        Put8(menu + kObjFinished, 1);
    }
    u32 Step() { return Peek32(work + kWorkStep); }
    // The step, action and result words are whole words (a small value over a zero
    // upper half shows its width no other way); CallSeeingWidths checks each update's stores.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([this](u32 a) -> u32 {
            for (u32 word : {work + kWorkStep, slot_ + kSlotAction, kState + kStResult})
                if (a >= word && a < word + 4) return 4;
            return 0;
        });
    }
};

TEST_F(SmallModeMenuUpdatesTest, TheChoiceWaitsForTheCloseThenEndsTheProcessWithItsResult) {
    const fen::Routine* updates[] = {&Ov34MenuAUpdate_routine, &Ov34MenuBUpdate_routine};
    const u32 slots[] = {kSlotA, kSlotB};
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(m == 0 ? "A" : "B");
        const fen::Routine& update = *updates[m];
        Open(slots[m], {1, 2, 7, 5, 9});
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(update, {}).r0, 1u);
            watch.ExpectUnchanged(); // no choice yet
        }

        Choose(1, 0); // entry 3: action 5
        EXPECT_EQ(CallSeeingWidths(update), 1u);
        EXPECT_EQ(Step(), 1u);
        EXPECT_EQ(Peek32(slots[m] + kSlotAction), 5u);
        EXPECT_EQ(Peek32(box + kBoxState), u32{kBoxEnded}) << "the message is told to end its text";
        Plant32(menu + kListCursor, 1); // the menu is not asked again
        EXPECT_EQ(CallSeeingWidths(update), 1u) << "the menu is still open";
        EXPECT_EQ(Step(), 1u);
        Plant32(menu + kObjState, kMenuClosed);
        EXPECT_EQ(CallSeeingWidths(update), 1u) << "the box is still busy";
        EXPECT_EQ(Step(), 1u);
        Put8(box + kBoxBusy, 0);
        EXPECT_EQ(CallSeeingWidths(update), 1u);
        EXPECT_EQ(Step(), 2u);
        EXPECT_EQ(Peek32(kState + kStResult), 0u) << "the result waits for its own frame";
        EXPECT_EQ(CallSeeingWidths(update), 4u);
        EXPECT_EQ(Step(), 3u);
        EXPECT_EQ(Peek32(kState + kStResult), m == 0 ? 1u : 6u);
        Plant32(kState + kStResult, 0);
        EXPECT_EQ(CallSeeingWidths(update), 1u) << "done";
        EXPECT_EQ(Peek32(kState + kStResult), 0u);
    }
}

TEST_F(SmallModeMenuUpdatesTest, EachMenuMapsItsActionsToResults) {
    struct Case {
        u32 action, resultA, resultB; // 0: B stores none
    } cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 3},          {3, 1, 4},         {4, 1, 5},
                 {5, 1, 6}, {6, 1, 0}, {0xFFFFFFFF, 1, 0}, {0xFFFFFFFE, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        for (int m = 0; m < 2; m++) {
            const u32 slot = m == 0 ? kSlotA : kSlotB;
            Open(slot, {c.action});
            Plant32(work + kWorkStep, 2);
            Plant32(slot + kSlotAction, c.action);
            Plant32(kState + kStResult, 0);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(m == 0 ? Ov34MenuAUpdate_routine : Ov34MenuBUpdate_routine, {}).r0, 4u);
            // The last step and the whole result word.
            watch.ExpectChanges({fentest::At32(work + kWorkStep, 3),
                                 fentest::At32(kState + kStResult, m == 0 ? c.resultA : c.resultB)});
        }
    }
    // A result already there stays.
    Open(kSlotA, {2});
    Plant32(work + kWorkStep, 2);
    Plant32(kSlotA + kSlotAction, 2);
    Plant32(kState + kStResult, 6);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov34MenuAUpdate_routine, {}).r0, 4u);
    watch.ExpectChanges({fentest::At32(work + kWorkStep, 3)});
}

} // namespace
} // namespace menu_updates_test
