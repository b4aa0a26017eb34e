// The trading screen's start and exit on the real heap, record-list marks
// and picture descriptor, by mode; the stored count of each table, the
// records counted for sale over the real id records and worths, the kind-G
// mark, and the question menu's close.
#include <algorithm>
#include <vector>

#include "game/overlays/ov22/tests/trading_fixture.h"

namespace process_test {
namespace {
using namespace ov22test;

constexpr u32 kSellable = 30, kUnsellable = 31, kOnce = 32, kNoTradeId = 57;

class Ov22ProcessTest : public TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        Item(kSellable, 0, 40, 15);
        Item(kUnsellable, 0, 40, 0); // no sale worth: IdClassByNumber refuses it
        Item(kOnce, 4, 900, 300);
    }
};

TEST_F(Ov22ProcessTest, StartTakesTheBlockAndTheModesPickListCopy) {
    struct Case {
        u32 mode;
        bool pickA, pickB;
        u32 copyFlag, idValue;
    } cases[] = {{0, true, false, 1, kIdValue}, {1, false, true, 0, 0x180}, {2, false, false, 0xA5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UseGameHeap(); // fresh bytes 0xA5
        ResetWindowModel();
        ForgetCalls();
        Plant32(kAnchorA + kAnBlock, 0);
        Plant32(kAnchorB + kAnBlock, 0);
        Plant32(kModeWord, c.mode);
        PutPairs(true, {{kSellable, 1}});
        PutPairs(false, {{kOnce, 1}});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov22Start_routine, {}).r0, 1u);
        const u32 w = Work();
        // The block over the heap's 0xA5: every field the start sets, the rest left (the
        // parameter block and the descriptor's other bytes are their record routines').
        std::vector<fentest::ChangedBytes> rows =
            watch.AsLeftWithin({{w + kWkParams, w + kWkParams + text::kParamBlockSize},
                                {w + kWkDescriptor, w + kWkDescriptor + 16}}) +
            // the mode-0 id value speaks in every mode; the copy flag is not written for mode 2
            std::vector{fentest::At32(w + kWkParamSpeaker, kIdValue), fentest::At32(w + kWkParamWord, c.idValue),
                        fentest::At8(w + kWkTextBox, Peek8(w + kWkTextBox)),
                        fentest::At8(w + kWkPanelG, Peek8(w + kWkPanelG)), fentest::At32(w + kWkLastItem, 0),
                        fentest::At32(w + kWkZeroA, 0), fentest::At32(w + kWkZeroB, 0),
                        fentest::At32(w + kWkMode, c.mode), fentest::At32(w + kWkState, 0),
                        fentest::At8(w + kWkPickMenu, kNoWindow), fentest::At8(w + kWkRecordMenu, kNoWindow),
                        fentest::At8(w + kWkQuestion, kNoWindow), fentest::At32(w + kWkGameState, kGameState),
                        fentest::At8(w + kWkCopyA, c.copyFlag), fentest::At32(w + kWkSubState, 0),
                        // sub-state 0's entry: taking, nothing counted yet
                        fentest::At8(w + kWkTakeFlag, 1), fentest::At32(w + kWkRecordCount, 0),
                        fentest::At32(w + kWkWorthSum, 0), fentest::At16(w + kWkDescriptor, c.idValue),
                        fentest::At8(w + kWkDescriptor + 2, 0)};
        if (c.idValue != 0)
            rows =
                rows + std::vector{fentest::At32(w + kWkDescriptor + 4, 10), fentest::At32(w + kWkDescriptor + 8, 20),
                                   fentest::At8(w + kWkDescriptor + 12, 1)}; // place 0 and its mirror byte
        watch.ExpectChangesWithin({{w, w + kWorkBytes}}, rows);
        ExpectWorkWidths(watch);
        const auto blocks = LiveBlocks();
        const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.address == w; });
        ASSERT_NE(it, blocks.end());
        EXPECT_EQ(it->size, 0x1F0u);
        EXPECT_EQ(it->tag, 8u);
        EXPECT_EQ(PickBlock(true) != 0, c.pickA);
        EXPECT_EQ(PickBlock(false) != 0, c.pickB);
        // Windows: the default text box and the kind-G window.
        const auto boxes = MadeBy(TextBoxCreate_routine.address);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].r0, 0u);
        EXPECT_EQ(Peek8(w + kWkTextBox), boxes[0].id);
        const auto panels = MadeBy(WinKindGCreate_routine.address);
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_EQ((std::vector<u32>{panels[0].r0, panels[0].r1, panels[0].r2}), (std::vector<u32>{0, 3, 1}));
        EXPECT_EQ(Peek8(w + kWkPanelG), panels[0].id);
        // The record list's mark words and sub-state 0 with its opening text.
        const u32 marks = Peek32(kRecListGlobals + prompts::kRecListMarks);
        ASSERT_NE(marks, 0u);
        EXPECT_EQ(Bytes(marks, 200), std::vector<u8>(200, 0));
        EXPECT_EQ(Printed(), std::vector<u32>{Peek16(kTextRows + 48 * c.mode)}) << "the mode's row";
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22ProcessTest, ExitFreesThePickListTheMarksAndTheBlock) {
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        const size_t before = LiveBlocks().size();
        MakeScreen(mode);
        EXPECT_EQ(LiveBlocks().size(), before + 3) << "the block, the pick list's and the marks";
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov22Exit_routine, {});
        // The three words cleared, the rest is the heap's own books.
        std::vector<fentest::ChangedBytes> changes = {fentest::At32(kWorkWord, 0),
                                                      fentest::At32(Anchor(mode == 0) + kAnBlock, 0),
                                                      fentest::At32(kRecListGlobals + prompts::kRecListMarks, 0)};
        ov29services::ExpectChangesWithHeap(watch, changes);
        EXPECT_EQ(LiveBlocks().size(), before);
        EXPECT_TRUE(IdsTo(MenuBClose_routine.address).empty()) << "the windows are the update's";
    }
    fentest::MemoryWatch none = WatchMemory();
    Call(Ov22Exit_routine, {}); // no block: nothing
    none.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov22ProcessTest, StoredCountCountsTheModesTable) {
    PutPairs(true, {{kSellable, 1}, {0, 5}, {kOnce, 2}});
    PutPairs(false, {{kOnce, 1}});
    for (auto [mode, used] : {std::pair{0u, 2u}, {1u, 1u}}) {
        MakeScreen(mode);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov22StoredCount_routine, {}).r0, used) << mode;
        watch.ExpectUnchanged();
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22ProcessTest, CountRecordsSumsTheSaleWorthOfTheSellableRecords) {
    const u32 w = MakeScreen(0);
    struct Held {
        u32 flags, count, id;
    } held[] = {{1, 3, kSellable}, {0, 3, kSellable},  {1, 2, kUnsellable},
                {1, 7, kOnce},     {1, 1, kNoTradeId}, {3, 2, kSellable}};
    Fill(kGameState, 300, 0);
    for (u32 i = 0; i < std::size(held); i++) PutHeld(10 + i, held[i].flags, 0, held[i].count, held[i].id);
    Plant32(w + kWkRecordCount, 77);
    Plant32(w + kWkWorthSum, 0x5A5A5A5A);
    fentest::MemoryWatch counted = WatchMemory();
    Call(Ov22CountRecords_routine, {});
    // Used, and with both worths; the records are only read.
    EXPECT_EQ(Worth(kSellable, 3, true) + Worth(kOnce, 7, true) + Worth(kSellable, 2, true), 45u + 300 + 30);
    counted.ExpectChanges({fentest::At32(w + kWkRecordCount, 3), fentest::At32(w + kWkWorthSum, 45 + 300 + 30)});
    ExpectWorkWidths(counted);
    Fill(kGameState, 300, 0);
    fentest::MemoryWatch none = WatchMemory();
    Call(Ov22CountRecords_routine, {});
    none.ExpectChanges({fentest::At32(w + kWkRecordCount, 0), fentest::At32(w + kWkWorthSum, 0)});
    ExpectWorkWidths(none);
}

TEST_F(Ov22ProcessTest, PanelMarkIsShownOnlyForOne) {
    const u32 w = MakeScreen(0);
    for (auto [flag, mark] : {std::pair{1u, 3u}, {2u, 0u}, {0u, 0u}, {1u, 3u}}) {
        SCOPED_TRACE(flag);
        ForgetCalls();
        Put8(w + kWkDescriptor + 2, 0x55);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov22PanelGSetMark_routine, {flag});
        watch.ExpectChanges({fentest::At8(w + kWkDescriptor + 2, mark)});
        const auto update = Calls(WinKindGUpdate_routine.address);
        ASSERT_EQ(update.size(), 1u);
        EXPECT_EQ(update[0].r0, Peek8(w + kWkPanelG));
        EXPECT_EQ(update[0].r1, w + kWkDescriptor);
    }
}

TEST_F(Ov22ProcessTest, MenuCloseClosesTheQuestionMenuOnce) {
    const u32 w = MakeScreen(0);
    fentest::MemoryWatch none = WatchMemory();
    Call(Ov22MenuBClose_routine, {});
    none.ExpectUnchanged();
    EXPECT_TRUE(IdsTo(MenuBClose_routine.address).empty()) << "no menu";
    const u32 menu = Call(MenuBCreate_routine, {0, 0, 0, 0}).r0;
    Put8(w + kWkQuestion, menu);
    fentest::MemoryWatch close = WatchMemory();
    Call(Ov22MenuBClose_routine, {});
    close.ExpectChanges({fentest::At8(w + kWkQuestion, kNoWindow)});
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov22MenuBClose_routine, {});
    again.ExpectUnchanged();
    EXPECT_EQ(IdsTo(MenuBClose_routine.address), std::vector<u32>{menu});
}

} // namespace
} // namespace process_test
