// The trading dialogue's set-ups: every text sub-state's text id in both
// modes, its print flags, mark, follow-up and hand-over, and whether it
// closes the question menu; the set-ups that count, sum, name or test the
// balance; the menus, lists and detail windows; and the twin that runs the
// set-up of the stored sub-state over its own literal pool.
#include <iterator>
#include <string>
#include <vector>

#include "game/overlays/ov22/tests/trading_fixture.h"

namespace set_ups_test {
namespace {
// The follow-up word a step leaves alone, whole: a narrow store over it shows.
constexpr fen::u32 kNextKept = 0x99999999;
using namespace ov22test;

constexpr u32 kSellable = 30, kOnce = 32, kCheap = 33;
constexpr u32 kLimit = kBalanceLimit;

// The index in kTextPools of a text word.
u32 TextIndex(u32 pool) {
    for (u32 i = 0; i < std::size(kTextPools); i++)
        if (kTextPools[i] == pool) return i;
    ADD_FAILURE() << "no text word " << std::hex << pool;
    return 0;
}

class Ov22SetUpTest : public TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        Item(kSellable, 0, 40, 15);
        Item(kOnce, 4, 900, 300);
        Item(kCheap, 0, 5, 2);
    }
    // A screen in `mode` with a live question menu.
    u32 Screen(u32 mode) {
        ResetWindowModel();
        const u32 w = MakeScreen(mode);
        question = Call(MenuBCreate_routine, {0, 0, 0, 0}).r0;
        Put8(w + kWkQuestion, question);
        ForgetCalls();
        return w;
    }
    u32 Enter(u32 n) { return CallSeeingWidths(Ov22SubStateEnter_routine, {n}); }
    u32 question = 0;
};

TEST_F(Ov22SetUpTest, TextSubStatesPrintTheModesTextAndNameWhatFollows) {
    // From the set-up table: text word, follow-up (0xFF: not set), the
    // sub-state after the set-up, mark, menu flags, closes the question menu.
    struct Row {
        u32 n, textPool, next, subState, mark;
        bool menuFlags, closes;
    } rows[] = {
        {2, 0x0238BD94, 1, 2, 0, false, true},    {3, 0x0238BD9C, 4, 3, 0, false, true},
        {5, 0x0238BDA4, 1, 5, 0, false, true},    {6, 0x0238BDAC, 17, 6, 1, false, true},
        {7, 0x0238BDB4, 1, 7, 1, false, true},    {8, 0x0238BDBC, 1, 8, 1, false, true},
        {9, 0x0238BDC4, 1, 9, 1, false, true},    {10, 0x0238BDCC, 1, 10, 1, false, true},
        {11, 0x0238BDD4, 1, 11, 1, false, true},  {12, 0x0238BDDC, 1, 12, 0, false, true},
        {13, 0x0238BDE4, 17, 13, 1, false, true}, {15, 0x0238BDBC, 29, 15, 1, false, true},
        {16, 0x0238BDF8, 19, 46, 0, false, true}, {17, 0x0238BE00, 20, 46, 0, false, false},
        {28, 0x0238BE4C, 31, 46, 0, false, true}, {29, 0x0238BE54, 32, 46, 0, false, false},
        {40, 0x0238BE94, 41, 47, 0, true, true},  {42, 0x0238BE8C, 1, 42, 0, false, false},
    };
    for (u32 mode : {0u, 1u}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", sub-state " << row.n);
            const u32 w = Screen(mode);
            Plant32(w + kWkNext, kNextKept);
            Put8(w + kWkDescriptor + 2, 0x55);
            Enter(row.n);
            const auto print = Calls(TextBoxPrintId_routine.address);
            ASSERT_EQ(print.size(), 1u);
            EXPECT_EQ(print[0].r0, Peek8(w + kWkTextBox));
            EXPECT_EQ(print[0].r1, row.menuFlags ? kMenuTextFlags : kTextFlags);
            EXPECT_EQ(print[0].r2, TextIdOf(TextIndex(row.textPool), mode));
            EXPECT_EQ(print[0].r3, w + kWkParams);
            EXPECT_EQ(Peek32(w + kWkNext), row.next);
            EXPECT_EQ(Peek32(w + kWkSubState), row.subState);
            EXPECT_EQ(Peek8(w + kWkDescriptor + 2), row.mark == 1 ? 3u : 0u);
            EXPECT_EQ(Live(question), !row.closes);
            EXPECT_EQ(Peek8(w + kWkQuestion), row.closes ? kNoWindow : question);
            Call(Ov22Exit_routine, {});
        }
    }
}

TEST_F(Ov22SetUpTest, OpeningAndReturnCountTheRecordsWithTheMarksCleared) {
    for (u32 n : {0u, 1u}) {
        SCOPED_TRACE(n);
        const u32 w = Screen(0);
        Fill(kGameState, 300, 0);
        PutHeld(0, 1, 0, 2, kSellable);
        PutHeld(1, 1, 0, 1, kOnce);
        const u32 marks = Peek32(kRecListGlobals + prompts::kRecListMarks);
        Plant32(marks + 4 * 7, 1);
        Put8(w + kWkTakeFlag, 0);
        Plant32(w + kWkParamWord, 0x1234);
        Plant32(w + kWkParamRef1, 0x55), Plant32(w + kWkParamValue1, 0x66);
        Plant32(w + kWkNext, kNextKept);
        Plant32(w + kWkSubState, 0x5A5A5A5A);
        Put8(w + kWkDescriptor + 2, 0x55);
        fentest::MemoryWatch watch = WatchMemory();
        Enter(n);
        // The record list's marks cleared, the count and sum, the sub-state,
        // the panel's mark, the take flag and the speaker word; no record
        // named, no follow-up.
        std::vector<fentest::ChangedBytes> changes = {
            fentest::ZerosAt(marks, 200), fentest::At32(w + kWkRecordCount, 2),
            fentest::At32(w + kWkWorthSum, 30 + 300), fentest::At32(w + kWkSubState, n),
            fentest::At8(w + kWkDescriptor + 2, 0)};
        if (n == 0) changes.push_back(fentest::At8(w + kWkTakeFlag, 1));
        if (n == 1) changes.push_back(fentest::At32(w + kWkParamWord, kIdValue));
        if (n == 1) changes.push_back(fentest::At8(w + kWkQuestion, kNoWindow)); // the return closes the menu
        watch.ExpectChanges(changes);
        ExpectWorkWidths(watch);
        EXPECT_EQ(Live(question), n == 0) << "the return closes the question menu";
        const auto print = Calls(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r1, kMenuTextFlags);
        EXPECT_EQ(print[0].r2, TextIdOf(TextIndex(n == 0 ? 0x0238BD6C : 0x0238BD78), 0));
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22SetUpTest, CannotSellNamesTheRecordsIdAndCount) {
    const u32 w = Screen(1);
    Put16(w + kWkItemId, 0xFE85); // its low byte alone would be another negative id
    Put16(w + kWkItemCount, 0xFFFE);
    Plant32(w + kWkParamRef1, 0xA5A5A5A1), Plant32(w + kWkParamValue1, 0xA5A5A5A2); // a block left from before
    Enter(14);
    EXPECT_EQ(Peek32(w + kWkParamRef1), 0xFFFFFE85u) << "the id signed";
    EXPECT_EQ(Peek32(w + kWkParamValue1), 0xFFFEu) << "the count unsigned";
    EXPECT_EQ(Peek32(w + kWkNext), 29u);
    EXPECT_EQ(Printed(), std::vector<u32>{TextIdOf(TextIndex(0x0238BDEC), 1)});
    EXPECT_FALSE(Live(question));
}

TEST_F(Ov22SetUpTest, AfterATakeTheStoredEntriesLeftChooseTheFollowUp) {
    for (u32 mode : {0u, 1u}) {
        for (bool left : {true, false}) {
            SCOPED_TRACE(::testing::Message() << mode << " " << left);
            PutPairs(mode == 0,
                     left ? std::vector<std::pair<u32, u32>>{{kSellable, 1}} : std::vector<std::pair<u32, u32>>{});
            const u32 w = Screen(mode);
            Enter(18);
            EXPECT_EQ(Peek32(w + kWkNext), left ? 17u : 12u);
            EXPECT_EQ(Printed(), std::vector<u32>{TextIdOf(TextIndex(0x0238BE44), mode)});
            EXPECT_TRUE(Live(question)) << "18 leaves the menu alone";
            ForgetCalls();
            Enter(27);
            EXPECT_EQ(Peek32(w + kWkNext), left ? 1u : 12u);
            EXPECT_EQ(IdsTo(TextBoxStepC_routine.address), std::vector<u32>{Peek8(w + kWkTextBox)});
            Call(Ov22Exit_routine, {});
        }
    }
}

TEST_F(Ov22SetUpTest, PriceQuestionsNameTheItemAndItsWorth) {
    const u32 w = Screen(0);
    Put16(w + kWkItem, 1);
    Put16(w + kWkItemCount, 0x8006);
    Put16(w + kWkItemId, 0xFE85); // a negative id whose low byte is another
    Plant32(w + kWkWorth, 0x00012345);
    for (u32 at : {kWkParamRef1, kWkParamValue1, kWkParamValue0, kWkParamString0}) Plant32(w + at, 0xA5A5A5A5);
    // At the print the sub-state and follow-up are still the set-up's own.
    std::vector<u32> atPrint;
    Fake(TextBoxPrintId_routine.address, [&](u32*) { atPrint = {Peek32(w + kWkSubState), Peek32(w + kWkNext)}; });
    Plant32(w + kWkNext, kNextKept);
    Enter(23);
    EXPECT_EQ(String(w + kWkItemName), "A65157x32774");
    ExpectCallsTo(GameRecFormatNameA_routine.address, {{w + kWkItemName, w + kWkItem, kNameOptions}});
    EXPECT_EQ(Peek32(w + kWkParamString0), w + kWkItemName);
    EXPECT_EQ(Peek32(w + kWkParamRef1), 0xFFFFFE85u) << "the id signed";
    EXPECT_EQ(Peek32(w + kWkParamValue1), 0x8006u) << "the count unsigned";
    EXPECT_EQ(Peek32(w + kWkParamValue0), 0x00012345u);
    EXPECT_EQ(atPrint, (std::vector<u32>{23, kNextKept}));
    EXPECT_EQ(Peek32(w + kWkSubState), 47u);
    EXPECT_EQ(Peek32(w + kWkNext), 24u);
    EXPECT_EQ(Calls(TextBoxPrintId_routine.address).at(0).r1, kMenuTextFlags);
    // Selling: the same name and worth, the hand-over before the text.
    Plant32(w + kWkParamRef1, 0x77);
    Plant32(w + kWkWorth, 0x00023456), Plant32(w + kWkParamValue0, 0xA5A5A5A5);
    Plant32(w + kWkParamString0, 0xA5A5A5A5);
    Enter(35);
    EXPECT_EQ(atPrint, (std::vector<u32>{47, 36}));
    EXPECT_EQ(Peek32(w + kWkParamRef1), 0x77u) << "no id for the sale";
    EXPECT_EQ(Peek32(w + kWkParamValue0), 0x00023456u);
    EXPECT_EQ(Peek32(w + kWkParamString0), w + kWkItemName);
    ExpectCallsTo(GameRecFormatNameA_routine.address,
                  {{w + kWkItemName, w + kWkItem, kNameOptions}, {w + kWkItemName, w + kWkItem, kNameOptions}});
    EXPECT_EQ(Calls(TextBoxPrintId_routine.address).at(1).r2, TextIdOf(TextIndex(0x0238BE6C), 0));
    // Both prints go to the screen's text box with its parameter block.
    for (const auto& print : Calls(TextBoxPrintId_routine.address)) {
        EXPECT_EQ(print.r0, Peek8(w + kWkTextBox));
        EXPECT_EQ(print.r3, w + kWkParams);
    }
    EXPECT_TRUE(Live(question));
}

TEST_F(Ov22SetUpTest, MarkedEntriesAreWeighedAgainstTheBalance) {
    // balance; expected follow-up, sub-state; printed.
    struct Case {
        s32 balance;
        std::vector<u32> marked;
        u32 next, subState;
        bool printed;
    } cases[] = {
        {0, {}, 6, 48, false}, // a balance of 0, even with nothing marked
        {0, {0, 1}, 6, 48, false},
        {40 + 5 * 3, {0, 1}, 26, 47, true}, // the sum equal to the balance: accepted
        {40 + 5 * 3 - 1, {0, 1}, 13, 48, false},
    };
    for (u32 mode : {0u, 1u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << mode << " " << c.balance);
            const bool a = mode == 0;
            PutPairs(a, {{kSellable, 1}, {kCheap, 3}});
            Balance(c.balance);
            const u32 w = Screen(mode);
            Plant32(w + kWkFrames, 5);
            for (u32 at : {kWkMarkedCount, kWkWorthSum, kWkParamValue0}) Plant32(w + at, 0xA5A5A5A5);
            for (u32 i : c.marked) Put8(PickBlock(a) + (a ? 912 : 560) + i, 1);
            Enter(25);
            EXPECT_FALSE(Live(question));
            EXPECT_EQ(Peek32(w + kWkMarkedCount), c.marked.size());
            EXPECT_EQ(Peek32(w + kWkWorthSum), c.marked.empty() ? 0u : 55u);
            EXPECT_EQ(Peek32(w + kWkNext), c.next);
            EXPECT_EQ(Peek32(w + kWkSubState), c.subState);
            if (c.printed) {
                EXPECT_EQ(Printed(), std::vector<u32>{TextIdOf(TextIndex(0x0238BE9C), mode)});
                ExpectCallsTo(
                    TextBoxPrintId_routine.address,
                    {{Peek8(w + kWkTextBox), kMenuTextFlags, TextIdOf(TextIndex(0x0238BE9C), mode), w + kWkParams}});
                EXPECT_EQ(Peek32(w + kWkParamValue0), 55u);
                EXPECT_EQ(Peek32(w + kWkFrames), 5u);
            } else {
                EXPECT_EQ(Peek32(w + kWkParamValue0), 0xA5A5A5A5u) << "no value without the text";
                EXPECT_TRUE(Printed().empty());
                EXPECT_EQ(Peek32(w + kWkFrames), 0u) << "sub-state 48's set-up";
            }
            Call(Ov22Exit_routine, {});
        }
    }
}

TEST_F(Ov22SetUpTest, AfterASaleTheRecordsAndTheLimitChooseTheFollowUp) {
    struct Case {
        bool records;
        s32 balance;
        u32 next;
    } cases[] = {{true, s32(kLimit) - 1, 29}, {true, s32(kLimit), 1}, {false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        const u32 w = Screen(0);
        Fill(kGameState, 300, 0);
        if (c.records) PutHeld(4, 1, 0, 1, kSellable);
        Balance(c.balance);
        Enter(30);
        EXPECT_EQ(Peek32(w + kWkNext), c.next);
        EXPECT_EQ(Printed(), std::vector<u32>{TextIdOf(TextIndex(0x0238BE8C), 0)});
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22SetUpTest, MarkedRecordsAreCountedAndSummedForTheirText) {
    const u32 w = Screen(0);
    Fill(kGameState, 300, 0);
    PutHeld(0, 1, 0, 2, kSellable); // marked
    PutHeld(1, 1, 0, 1, kOnce);     // not marked
    PutHeld(2, 1, 0, 3, kCheap);    // marked
    PutHeld(3, 0, 0, 3, kCheap);    // marked, not used
    PutHeld(4, 1, 0, 1, 57);        // marked, not tradeable
    // Marked, its id a negative halfword: no id record, however many there are.
    Plant32(0x0200E860, 0x8001);
    Item(0x8000, 0, 40, 15);
    PutHeld(5, 1, 0, 1, 0x8000);
    const u32 marks = Peek32(kRecListGlobals + prompts::kRecListMarks);
    for (u32 i : {0u, 2u, 3u, 4u, 5u}) Plant32(marks + 4 * i, 1);
    // The count, the sum and the text's value over words left from before.
    for (u32 at : {kWkRecordCount, kWkWorthSum, kWkParamValue0}) Plant32(w + at, 0xA5A5A5A5);
    Enter(37);
    EXPECT_EQ(Peek32(w + kWkRecordCount), 2u);
    EXPECT_EQ(Peek32(w + kWkWorthSum), 30u + 6);
    EXPECT_EQ(Peek32(w + kWkParamValue0), 36u);
    EXPECT_EQ(Peek32(w + kWkNext), 38u);
    EXPECT_EQ(Peek32(w + kWkSubState), 47u);
    EXPECT_FALSE(Live(question));
    EXPECT_EQ(Printed(), std::vector<u32>{TextIdOf(TextIndex(0x0238BE94), 0)});
    // Selling all: the sum counted before goes to the text.
    MakeScreen(0);
    Plant32(Work() + kWkWorthSum, 0x00012345);
    Plant32(Work() + kWkParamValue0, 0xA5A5A5A5);
    Enter(40);
    EXPECT_EQ(Peek32(Work() + kWkParamValue0), 0x00012345u);
}

TEST_F(Ov22SetUpTest, SoldMarkedClearsTheMarksAfterItsText) {
    const u32 w = Screen(0);
    const u32 marks = Peek32(kRecListGlobals + prompts::kRecListMarks);
    Plant32(marks + 4 * 3, 1);
    std::vector<u32> atPrint;
    Fake(TextBoxPrintId_routine.address, [&](u32*) { atPrint = {Peek32(marks + 4 * 3)}; });
    Enter(39);
    EXPECT_EQ(atPrint, std::vector<u32>{1}) << "the marks stand while the text goes out";
    EXPECT_EQ(Peek32(marks + 4 * 3), 0u);
    EXPECT_EQ(IdsTo(TextBoxStepC_routine.address), std::vector<u32>{Peek8(w + kWkTextBox)});
    EXPECT_EQ(Peek32(w + kWkNext), 1u);
    EXPECT_TRUE(Live(question));
}

TEST_F(Ov22SetUpTest, MenusAreMadeFromTheirWords) {
    struct Case {
        u32 n, mode, tpl, flags, items, lines;
        bool traced;
    } cases[] = {
        {21, 0, kQuestionTemplateA, 0x13, kStoredItems, 3, false},
        {21, 1, kQuestionTemplateB, 0x13, kStoredItems, 3, false},
        {33, 1, kQuestionTemplateA, 0x13, kRecordItems, 3, false},
        {24, 0, kYesNoTemplate, kMenuFlags, kYesNoItems, 2, false},
        {26, 0, kYesNoTemplate, kMenuFlags, kYesNoItems, 2, true},
        {36, 1, kYesNoTemplate, kMenuFlags, kYesNoItems, 2, false},
        {38, 0, kYesNoTemplate, kMenuFlags, kYesNoItems, 2, true},
        {41, 0, kYesNoTemplate, kMenuFlags, kYesNoItems, 2, true},
        {44, 0, kMainTemplate, kMenuFlags, kMainItems, 5, false},
    };
    WatchTraces();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const u32 w = Screen(c.mode);
        Enter(c.n);
        const auto menus = MadeBy(MenuBCreate_routine.address);
        ASSERT_EQ(menus.size(), 2u);
        const screenwindows::Window& m = menus[1];
        EXPECT_EQ((std::vector<u32>{m.r0, m.r1, m.r2, m.r3, m.stack[0]}),
                  (std::vector<u32>{c.tpl, c.flags, 0, c.items, c.lines}));
        EXPECT_EQ(Peek8(w + kWkQuestion), m.id);
        EXPECT_TRUE(Live(question)) << "the old menu is not closed here";
        EXPECT_EQ(Peek32(w + kWkSubState), c.n);
        const auto trace = Calls(DebugFormat256_routine.address);
        ASSERT_EQ(trace.size(), c.traced ? 1u : 0u);
        if (c.traced) {
            EXPECT_EQ(trace[0].r0, kTraceText);
        }
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22SetUpTest, TheListsAreShownAfterTheTextIsDone) {
    for (u32 mode : {0u, 1u}) {
        const bool a = mode == 0;
        for (u32 n : {19u, 20u}) {
            SCOPED_TRACE(::testing::Message() << mode << " " << n);
            PutPairs(a, {{kSellable, 1}, {kCheap, 2}});
            const u32 w = Screen(mode);
            PutPairs(a, {{kSellable, 1}, {kCheap, 2}, {kOnce, 1}});
            Plant32(w + kWkParamSpeaker, 0x5555);
            Enter(n);
            const auto order = CallOrder();
            const u32 box = Peek8(w + kWkTextBox);
            EXPECT_EQ(IdsTo(TextBoxStepC_routine.address), std::vector<u32>{box});
            EXPECT_EQ(IdsTo(TextBoxStepA_routine.address), std::vector<u32>{box});
            EXPECT_EQ(IdsTo(WinKindGSet_routine.address), std::vector<u32>{Peek8(w + kWkPanelG)});
            const auto menus = MadeBy(MenuDCreate_routine.address);
            ASSERT_EQ(menus.size(), 1u);
            EXPECT_EQ(Peek8(w + kWkPickMenu), menus[0].id);
            EXPECT_EQ(menus[0].stack[1], n == 19 ? 3u : 2u) << "19 rebuilds the lines, 20 shows them";
            EXPECT_EQ(Peek32(w + kWkParamSpeaker), n == 20 ? kIdValue : 0x5555u);
            EXPECT_NE(Peek32(kInfoGlobal), 0u) << "the info panel";
            EXPECT_NE(Peek32(kExtraGlobal), 0u) << "the extra panel";
            EXPECT_NE(Peek32(kValueGlobal), 0u) << "the pick list's value panel";
            for (u32 panel : {G01PanelValueClose_routine.address, G01PanelInfoClose_routine.address,
                              G01PanelExtraClose_routine.address})
                CallAt(panel, {});
            Call(Ov22Exit_routine, {});
        }
    }
    for (u32 n : {31u, 32u}) {
        SCOPED_TRACE(n);
        const u32 w = Screen(0);
        Put16(kRecListGlobals + prompts::kRecListChosen, 9);
        Plant32(w + kWkParamSpeaker, 0x5555);
        Enter(n);
        const auto menus = MadeBy(MenuDCreate_routine.address);
        ASSERT_EQ(menus.size(), 1u) << "the record list's menu";
        EXPECT_EQ(Peek8(w + kWkRecordMenu), menus[0].id);
        const u32 list = Peek32(kRecListGlobals + prompts::kRecListObject);
        ASSERT_NE(list, 0u);
        EXPECT_EQ(Peek32(list + prompts::kRecListMode), 4u);
        EXPECT_EQ(menus[0].stack[2], 8u) << "lines per page";
        EXPECT_EQ(menus[0].stack[0], kRecListKeyHandler) << "with its key handler";
        EXPECT_EQ(Peek16(kRecListGlobals + prompts::kRecListChosen), n == 31 ? 0u : 9u);
        EXPECT_EQ(Peek32(w + kWkParamSpeaker), n == 32 ? kIdValue : 0x5555u);
        Call(G01RecListDestroy_routine, {});
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22SetUpTest, DetailWindowsCarryTheItemsTexts) {
    struct Case {
        u32 n, count, id, textId;
    } cases[] = {
        {22, 4, kSellable, (kSellable + 0x29D1) & 0xFFFF},
        {34, 0xFFF0, 0xFFFF, 0x29D0}, // id -1: the text id wraps to 16 bits
        {34, 0xFE10, 0xFE85, 0x2856}, // a negative id and count whose low bytes are other negatives
        {22, 0x8123, 0x7F85, (0x7F85 + 0x29D1) & 0xFFFF}, // a count past the sign bit, unsigned here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const u32 w = Screen(0);
        Put16(w + kWkItemCount, c.count);
        Put16(w + kWkItemId, c.id);
        Fill(w + kWkParams, 80, 0x77);
        std::vector<u32> params;
        Fake(TextTagFormat_routine.address, [&](u32* r) {
            params = {r[0], r[1], r[2], r[3], fen::StackArg(0)};
            fentest::PutGuestString(r[0], std::string(100, 'x').substr(0, r[1] - 1));
        });
        Enter(c.n);
        EXPECT_EQ(params, (std::vector<u32>{w + kWkDetailText, 64, kDetailSource, kDetailFlags, w + kWkParams}));
        EXPECT_EQ(String(w + kWkDetailText).size(), 63u) << "bounded by its 64 bytes";
        EXPECT_EQ(Peek32(w + kWkParamWord), c.count);
        EXPECT_EQ(Peek32(w + kWkParamRef0), static_cast<u32>(static_cast<s32>(static_cast<s16>(c.id))));
        EXPECT_EQ(Peek32(w + kWkParamValue0), c.count);
        EXPECT_EQ(Peek32(w + kWkParamRef2), c.n == 34 ? (static_cast<u32>(static_cast<s16>(c.count)) + 188) : 0u)
            << "the count signed plus 188 for a record";
        EXPECT_EQ(Peek32(w + kWkParamValue2), 0u);
        EXPECT_EQ(Peek32(w + kWkParamSpeaker), 0x60000u) << "the block set up afresh";
        const auto windows = MadeBy(WinKindECreate_routine.address);
        ASSERT_EQ(windows.size(), 1u);
        const screenwindows::Window& e = windows[0];
        EXPECT_EQ((std::vector<u32>{e.r0, e.r1, e.r2, e.r3}),
                  (std::vector<u32>{kDetailWordA, kDetailWordB, 0, kDetailWordC}));
        EXPECT_EQ(e.stack[1], c.textId);
        EXPECT_EQ(e.stack[2], w + kWkParams);
        EXPECT_EQ(Peek8(w + kWkDetail), e.id);
        // The window's own parameter block, on the set-up's stack, names the detail text.
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22SetUpTest, DetailWindowsOwnBlockNamesTheDetailText) {
    const u32 w = Screen(0);
    Put16(w + kWkItemId, kSellable);
    std::vector<u32> block;
    Fake(WinKindECreate_routine.address, [&](u32*) {
        const u32 q = fen::StackArg(0);
        for (u32 i = 0; i < 80; i += 4) block.push_back(Peek32(q + i));
        return 9u;
    });
    Enter(22);
    ASSERT_EQ(block.size(), 20u);
    std::vector<u32> expected(20, 0);
    expected[56 / 4] = w + kWkDetailText;
    expected[76 / 4] = 0x60000;
    EXPECT_EQ(block, expected);
    EXPECT_EQ(Peek8(w + kWkDetail), 9u);
}

TEST_F(Ov22SetUpTest, QuietSubStatesOnlyStoreThemselves) {
    for (u32 n : {43u, 45u, 46u, 47u, 48u, 49u, 200u}) {
        SCOPED_TRACE(n);
        const u32 w = Screen(0);
        Plant32(w + kWkFrames, 7);
        Plant32(w + kWkNext, kNextKept);
        Plant32(w + kWkSubState, 0x5A5A5A5A);
        fentest::MemoryWatch watch = WatchMemory();
        Enter(n);
        // 48 also clears its frame counter.
        std::vector<fentest::ChangedBytes> changes = {fentest::At32(w + kWkSubState, n)};
        if (n == 48) changes.push_back(fentest::At32(w + kWkFrames, 0));
        watch.ExpectChanges(changes);
        ExpectWorkWidths(watch);
        EXPECT_TRUE(fentest::callLog.calls.empty());
        EXPECT_TRUE(Live(question));
        Call(Ov22Exit_routine, {});
    }
}

// Leaving (4) touches neither copy's list, in either mode.
TEST_F(Ov22SetUpTest, LeavingOnlyStoresItself) {
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        const u32 w = Screen(mode);
        Plant32(w + kWkNext, kNextKept);
        Plant32(w + kWkSubState, 0x5A5A5A5A);
        fentest::MemoryWatch watch = WatchMemory();
        Enter(4);
        watch.ExpectChanges({fentest::At32(w + kWkSubState, 4)});
        ExpectWorkWidths(watch);
        EXPECT_TRUE(fentest::callLog.calls.empty());
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22SetUpTest, SetUpRunsTheStoredSubStateOverItsOwnPool) {
    const u32 w = Screen(1);
    // Sub-state 2's text word, moved in the second pool only.
    Plant32(0x0238BD94 + kSetUpShift, kTextRows + 2 * 5);
    Plant32(w + kWkSubState, 2);
    Plant32(w + kWkNext, kNextKept);
    Put8(w + kWkDescriptor + 2, 0x55);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov22SubStateSetUp_routine, {77});
    // Sub-state 2's set-up over the block, the sub-state kept: r0 is not stored.
    watch.ExpectChangesWithin({{w, w + kWorkBytes}},
                              {fentest::At32(w + kWkNext, 1), fentest::At8(w + kWkDescriptor + 2, 0),
                               fentest::At8(w + kWkQuestion, kNoWindow)});
    ExpectWorkWidths(watch);
    EXPECT_EQ(Printed(), std::vector<u32>{TextIdOf(5, 1)});
    ForgetCalls();
    Enter(2);
    EXPECT_EQ(Printed(), std::vector<u32>{TextIdOf(TextIndex(0x0238BD94), 1)});
}

} // namespace
} // namespace set_ups_test
