// The trading screen's update: the outer states and the teardown's post to
// the script, and the step of each sub-state over the real pick list, record
// list, held records, stored tables, balance and id records, with the menus
// and windows of the window model: text waits, the main menu's tests at the
// limit, the pick list's and record list's outcomes and detail key, the
// questions, the trades with their sounds, and the three frames of 48. Last,
// the whole screen from its start to its end.
#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov22/tests/trading_fixture.h"

namespace update_test {
namespace {
// The follow-up word a step leaves alone, whole: a narrow store over it shows.
constexpr fen::u32 kNextKept = 0x99999999;
using namespace ov22test;

constexpr u32 kSellable = 30, kOnce = 32, kCheap = 33, kNoTrade = 57;
constexpr s32 kLimit = static_cast<s32>(kBalanceLimit);

class Ov22UpdateTest : public TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        Item(kSellable, 0, 40, 15);
        Item(kOnce, 4, 900, 300);
        Item(kCheap, 0, 5, 2);
        // Ov11WorkFlagSet runs for real behind a recording row.
        MarkPassThrough(Ov11WorkFlagSet_routine.address);
        Spy(Ov11WorkFlagSet_routine.address, [](u32*) { Ov11WorkFlagSet(); });
    }
    // A running screen in `mode` at sub-state `n` (stored without its set-up).
    u32 At(u32 n, u32 mode = 0) {
        CloseLists();
        ResetWindowModel();
        const u32 w = MakeScreen(mode);
        Plant32(w + kWkState, 1);
        Plant32(w + kWkSubState, n);
        return w;
    }
    u32 Frame() { return CallSeeingWidths(Ov22Update_routine); }
    // A question menu answering `item`.
    u32 Question(u32 item) {
        const u32 id = Call(MenuBCreate_routine, {0, 0, 0, 0}).r0;
        Put8(Work() + kWkQuestion, id);
        menuBItem[id] = item;
        return id;
    }
    u32 SubState() { return Peek32(Work() + kWkSubState); }
    u32 Next() { return Peek32(Work() + kWkNext); }
    u32 Box() { return Peek8(Work() + kWkTextBox); }
    void Busy(bool busy) { textBoxBusy[Box()] = busy ? 1 : 0; }
    // The pick list shown, as sub-state 19's set-up leaves it; the menu's id.
    u32 PickShown(u32 mode) {
        CallSeeingWidths(Ov22SubStateEnter_routine, {19});
        Plant32(Work() + kWkSubState, 20);
        ForgetCalls();
        return Peek8(Work() + kWkPickMenu);
    }
    u32 PickMarks(bool a) { return PickBlock(a) + (a ? 912 : 560); }
    // The record list shown, as sub-state 31's set-up leaves it; its menu's id.
    u32 RecordsShown() {
        CallSeeingWidths(Ov22SubStateEnter_routine, {31});
        ForgetCalls();
        return Peek8(Work() + kWkRecordMenu);
    }
    u32 RecordMarks() { return Peek32(kRecListGlobals + prompts::kRecListMarks); }
    void Records(const std::vector<std::vector<u32>>& recs) {
        Fill(kGameState, 300, 0);
        for (u32 i = 0; i < recs.size(); i++) PutHeld(i, recs[i][0], recs[i][1], recs[i][2], recs[i][3]);
    }
};

TEST_F(Ov22UpdateTest, OuterStatesRunTheDialogueThenCloseAndPostZero) {
    const u32 w = At(0);
    Plant32(w + kWkState, 0);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(Peek32(w + kWkState), 1u);
    // Closing: the last text first.
    Plant32(w + kWkState, 2);
    Busy(true);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(Peek32(w + kWkState), 2u);
    Busy(false);
    ForgetCalls();
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(Peek32(w + kWkState), 3u);
    EXPECT_EQ(IdsTo(WinKindGSet_routine.address), std::vector<u32>{Peek8(w + kWkPanelG)});
    EXPECT_EQ(IdsTo(TextBoxStepA_routine.address), std::vector<u32>{Box()});
    // Teardown: the windows closed, 0 posted to the script, the process ended.
    ForgetCalls();
    EXPECT_EQ(Frame(), 4u);
    EXPECT_EQ(IdsTo(WindowEraseCells_routine.address), std::vector<u32>{Box()});
    EXPECT_FALSE(Live(Box()));
    EXPECT_FALSE(Live(Peek8(w + kWkPanelG)));
    EXPECT_EQ(Peek8(kReady), 1u);
    EXPECT_EQ(Peek32(kPosted), 0u);
    // A state beyond the machine: nothing.
    Plant32(w + kWkState, 4);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Frame(), 1u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(Ov22UpdateTest, TextWaitsEnterTheFollowUpOnceTheTextIsRead) {
    for (u32 n : {2u, 3u, 5u, 18u, 25u, 30u, 37u, 42u, 45u, 47u, 49u, 60u}) {
        SCOPED_TRACE(n);
        const u32 w = At(n);
        Plant32(w + kWkNext, 43);
        Busy(true);
        fentest::MemoryWatch busy = WatchMemory();
        EXPECT_EQ(Frame(), 1u);
        busy.ExpectUnchanged();
        EXPECT_TRUE(IdsTo(TextBoxStepC_routine.address).empty());
        Busy(false);
        fentest::MemoryWatch read = WatchMemory();
        EXPECT_EQ(Frame(), 1u);
        read.ExpectChanges({fentest::At32(w + kWkSubState, 43)}); // 43's set-up stores only itself
        ExpectWorkWidths(read);
        EXPECT_EQ(IdsTo(TextBoxStepC_routine.address), std::vector<u32>{Box()});
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22UpdateTest, OpeningTextsLeadToTheMainMenu) {
    for (u32 n : {0u, 1u}) {
        const u32 w = At(n);
        Busy(true);
        Frame();
        EXPECT_EQ(SubState(), n);
        Busy(false);
        Frame();
        EXPECT_EQ(SubState(), 44u);
        const auto order = CallOrder();
        const auto menu = std::find(order.begin(), order.end(), MenuBCreate_routine.address);
        const auto step = std::find(order.begin(), order.end(), TextBoxStepC_routine.address);
        EXPECT_LT(menu, step) << "the menu first, then the text box stepped";
        EXPECT_EQ(MadeBy(MenuBCreate_routine.address).at(0).r0, kMainTemplate);
        EXPECT_EQ(Peek8(w + kWkQuestion), MadeBy(MenuBCreate_routine.address).at(0).id);
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22UpdateTest, LeavingSetsOverlay11sFlagAndClosesTheDialogue) {
    const u32 w = At(4);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(Count(Ov11WorkFlagSet_routine.address), 1u);
    EXPECT_EQ(Peek32(w + kWkState), 2u);
}

TEST_F(Ov22UpdateTest, PickListDetailKeyOpensTheEntrysDetails) {
    for (u32 mode : {0u, 1u}) {
        const bool a = mode == 0;
        SCOPED_TRACE(mode);
        PutPairs(a, {{kSellable, 2}, {0xFFF5, 1}});
        const u32 w = At(19, mode);
        const u32 menu = PickShown(mode);
        // Not in its input state: the keys are not read.
        Press(0x0008);
        Frame();
        EXPECT_EQ(SubState(), 20u);
        EXPECT_EQ(Peek8(kInputChannels + 16), 1u) << "the sample is left for later";
        // In its input state, another key: nothing.
        menuDInput[menu] = 1;
        Press(0x0001);
        Frame();
        EXPECT_EQ(SubState(), 20u);
        // The detail key over line 1.
        menuDIndex[menu] = 0x101;
        Press(0x0008);
        Frame();
        const auto sound = Calls(kSound74Target);
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound[0].r0, kDetailSound);
        EXPECT_EQ(sound[0].r1, 0x100u);
        EXPECT_EQ(Peek8(w + (a ? kWkStoredA : kWkStoredB)), 1u) << "the index's low byte";
        EXPECT_EQ(Peek16(w + kWkItemId), 0xFFF5u) << "the builder's record for the entry's id";
        const auto built = Calls(kBuilderTarget);
        ASSERT_EQ(built.size(), 1u);
        EXPECT_EQ(built[0].r0, w + kWkItem);
        EXPECT_EQ(built[0].r1, 0xFFFFFFF5u) << "the id signed";
        EXPECT_EQ(Next(), 22u);
        EXPECT_EQ(SubState(), 48u);
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22UpdateTest, PickListOutcomesLeadToTheQuestionOrBack) {
    struct Case {
        const char* what;
        bool chosen;
        std::vector<u32> marks;
        u32 chosenLine;
        u32 subState, next, entry;
    } cases[] = {
        {"cancelled", false, {}, 0, 48, 1, 0},
        {"several marked", true, {0, 2}, 1, 48, 25, 0},
        {"one marked: that entry, whatever the line", true, {2}, 0, 21, kNextKept, 2},
        {"none marked: the chosen line", true, {}, 1, 21, kNextKept, 1},
    };
    for (u32 mode : {0u, 1u}) {
        const bool a = mode == 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << mode << ": " << c.what);
            // Counts past a byte: the item count is copied as the whole halfword.
            PutPairs(a, {{kSellable, 2}, {kOnce, 0x0123}, {kCheap, 0x0107}});
            const u32 w = At(19, mode);
            const u32 menu = PickShown(mode);
            const u32 question = Question(0);
            Plant32(w + kWkNext, kNextKept);
            for (u32 i : c.marks) Put8(PickMarks(a) + i, 1);
            menuDOpen[menu] = 0;
            menuDItem[menu] = c.chosen ? c.chosenLine : 0xFFFFFFFF;
            Frame();
            EXPECT_EQ(SubState(), c.subState);
            EXPECT_EQ(Next(), c.next);
            EXPECT_EQ(Live(question), c.chosen) << "a cancel closes the question menu";
            if (c.subState == 21) {
                const u32 pair = Pair(a, c.entry);
                EXPECT_EQ(Peek8(w + (a ? kWkStoredA : kWkStoredB)), c.entry);
                EXPECT_EQ(Peek16(w + kWkItemId), Peek16(pair));
                EXPECT_EQ(Peek16(w + kWkItemCount), Peek16(pair + 2)) << "the entry's second halfword";
                EXPECT_EQ(Peek32(w + kWkWorth), Worth(Peek16(pair), Peek16(pair + 2), false));
                const auto menus = MadeBy(MenuBCreate_routine.address);
                EXPECT_EQ(menus.back().r0, a ? kQuestionTemplateA : kQuestionTemplateB);
                EXPECT_EQ(Peek8(w + kWkQuestion), menus.back().id);
            }
            Call(Ov22Exit_routine, {});
        }
    }
}

TEST_F(Ov22UpdateTest, StoredQuestionChecksTheBalanceAndTheRecords) {
    struct Case {
        u32 item;
        s32 balance;
        u32 worth, usedRecords;
        u32 subState, next;
    } cases[] = {
        {2, 0, 0, 0, 48, 6},       // a balance of 0 before the worth
        {2, 99, 100, 0, 48, 13},   // worth above the balance
        {2, 100, 100, 50, 48, 11}, // worth equal: taken, were the records not full
        {2, 100, 100, 49, 48, 23},     {7, 5, 100, 0, 48, 22},
        {0, 5, 100, 0, 21, kNextKept}, {3, 5, 100, 0, 21, kNextKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.item << " " << c.balance << " " << c.usedRecords);
        const u32 w = At(21);
        Records({});
        for (u32 i = 0; i < c.usedRecords; i++) PutHeld(i, 1, 0, 1, kCheap);
        Balance(c.balance);
        Plant32(w + kWkWorth, c.worth);
        Plant32(w + kWkNext, kNextKept);
        const u32 question = Question(c.item);
        Frame();
        EXPECT_EQ(SubState(), c.subState);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Live(question), c.subState == 21);
        Call(Ov22Exit_routine, {});
    }
    // Item 1: back to the running list, its menu reset, no set-up.
    const u32 w = At(21);
    PutPairs(true, {{kSellable, 1}});
    const u32 menu = PickShown(0);
    Plant32(w + kWkSubState, 21);
    const u32 question = Question(1);
    Frame();
    EXPECT_EQ(SubState(), 20u);
    EXPECT_FALSE(Live(question));
    EXPECT_EQ(IdsTo(MenuDReset_routine.address), std::vector<u32>{menu});
    EXPECT_TRUE(Printed().empty());
}

TEST_F(Ov22UpdateTest, DetailWindowsReturnToTheirListWhenClosed) {
    for (auto [n, back] : {std::pair{22u, 20u}, {34u, 32u}}) {
        SCOPED_TRACE(n);
        const u32 w = At(n);
        const u32 e = Call(WinKindECreate_routine, {0, 0, 0, 0}).r0;
        Put8(w + kWkDetail, e);
        Frame();
        EXPECT_EQ(SubState(), n) << "open";
        kindEOpen[e] = 0;
        Frame();
        EXPECT_FALSE(Live(e));
        EXPECT_EQ(Peek8(w + kWkDetail), kNoWindow);
        EXPECT_EQ(SubState(), back);
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22UpdateTest, TakingOneEntryPaysItsWorth) {
    for (u32 mode : {0u, 1u}) {
        const bool a = mode == 0;
        for (u32 n : {23u, 24u}) {
            SCOPED_TRACE(::testing::Message() << mode << " " << n);
            PutPairs(a, {{kSellable, 2}, {kCheap, 7}});
            Records({});
            Balance(1000);
            const u32 w = At(n, mode);
            Put8(w + (a ? kWkStoredA : kWkStoredB), 1);
            const u32 question = Question(5);
            Busy(true);
            Frame();
            EXPECT_EQ(SubState(), n) << "the price's text first";
            Busy(false);
            Frame();
            EXPECT_EQ(Balance(), 1000 - 35);
            EXPECT_EQ(HeldIds(), std::vector<u32>{kCheap});
            EXPECT_EQ(Pairs(a)[0], (std::pair<u32, u32>{kSellable, 2}));
            EXPECT_EQ(Pairs(a)[1], (std::pair<u32, u32>{0, 0}));
            ASSERT_EQ(Calls(kSound80Target).size(), 1u);
            EXPECT_EQ(Calls(kSound80Target)[0].r0, kTradeSound);
            EXPECT_EQ(Calls(kSound80Target)[0].r1, 0x100u);
            EXPECT_FALSE(Live(question));
            EXPECT_EQ(SubState(), 18u);
            EXPECT_EQ(Next(), 17u) << "entries are left";
            Call(Ov22Exit_routine, {});
        }
    }
    for (u32 item : {1u, 6u}) {
        At(24);
        const u32 question = Question(item);
        Frame();
        EXPECT_FALSE(Live(question));
        EXPECT_EQ(SubState(), 46u) << "17's text, then the list";
        EXPECT_EQ(Next(), 20u);
        EXPECT_TRUE(Calls(kSound80Target).empty());
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22UpdateTest, TakingTheMarkedEntriesPaysTheirSum) {
    for (u32 mode : {0u, 1u}) {
        const bool a = mode == 0;
        SCOPED_TRACE(mode);
        PutPairs(a, {{kSellable, 2}, {kOnce, 1}, {kCheap, 7}});
        Records({});
        Balance(5000);
        At(26, mode);
        Put8(PickMarks(a), 1);
        Put8(PickMarks(a) + 2, 1);
        const u32 question = Question(5);
        Busy(true); // no text wait here
        Frame();
        EXPECT_EQ(Balance(), 5000 - (80 + 35));
        EXPECT_EQ(HeldIds(), (std::vector<u32>{kSellable, kCheap}));
        EXPECT_EQ(Pairs(a)[0], (std::pair<u32, u32>{kOnce, 1}));
        EXPECT_EQ(Calls(kSound80Target).size(), 1u);
        EXPECT_FALSE(Live(question));
        EXPECT_EQ(SubState(), 27u);
        EXPECT_EQ(Next(), 1u);
        Call(Ov22Exit_routine, {});
    }
    At(26);
    const u32 question = Question(6);
    Frame();
    const auto order = CallOrder();
    EXPECT_LT(std::find(order.begin(), order.end(), TextBoxStepC_routine.address),
              std::find(order.begin(), order.end(), MenuBClose_routine.address))
        << "the text box stepped before the menu closes";
    EXPECT_FALSE(Live(question));
    EXPECT_EQ(Next(), 20u);
}

TEST_F(Ov22UpdateTest, RecordListOutcomesPickTheRecordOrLeave) {
    struct Case {
        const char* what;
        bool chosen;
        std::vector<u32> marks;
        u32 cursor, subState, next, record;
    } cases[] = {
        {"cancelled", false, {}, 0, 48, 1, 0},
        {"several marked", true, {1, 3}, 0, 48, 37, 0},
        {"one marked: that record", true, {3}, 5, 33, kNextKept, 3},
        {"none marked: the record under the cursor", true, {}, 5, 33, kNextKept, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Records({{1, 0, 1, kCheap},
                 {1, 0, 2, kCheap},
                 {1, 0, 3, kCheap},
                 {1, 4, 6, kSellable},
                 {1, 0, 1, kOnce},
                 {3, 0, 9, kSellable}});
        const u32 w = At(31);
        const u32 menu = RecordsShown();
        const u32 question = Question(0);
        Plant32(w + kWkNext, kNextKept);
        for (u32 i : c.marks) Plant32(RecordMarks() + 4 * i, 1);
        cursorIndex = c.cursor;
        menuDOpen[menu] = 0;
        menuDItem[menu] = c.chosen ? 2 : 0xFFFFFFFF;
        Frame();
        EXPECT_EQ(SubState(), c.subState);
        EXPECT_EQ(Next(), c.next) << "written after 48's set-up";
        if (c.subState == 48) {
            EXPECT_FALSE(Live(question));
            EXPECT_FALSE(Live(menu));
            EXPECT_EQ(Peek8(w + kWkRecordMenu), kNoWindow);
            EXPECT_EQ(Peek32(kRecListGlobals + prompts::kRecListObject), 0u);
        } else {
            EXPECT_EQ(Peek32(w + kWkRecordIndex), c.record);
            EXPECT_EQ(Bytes(w + kWkItem, 6), Bytes(Held(c.record), 6));
            EXPECT_EQ(Peek32(w + kWkWorth), Worth(Peek16(Held(c.record) + 4), Peek16(Held(c.record) + 2), true));
            EXPECT_EQ(MadeBy(MenuBCreate_routine.address).back().r3, kRecordItems);
            EXPECT_TRUE(Live(menu)) << "the list stays";
        }
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22UpdateTest, RecordListDetailKeyOpensTheRecordsDetails) {
    Records({{1, 0, 1, kCheap}, {1, 0, 2, kSellable}});
    const u32 w = At(32);
    const u32 menu = RecordsShown();
    Plant32(w + kWkSubState, 32);
    cursorIndex = 1;
    Press(0x0008);
    Frame();
    EXPECT_EQ(SubState(), 32u) << "not in its input state";
    EXPECT_EQ(Peek8(kInputChannels + 16), 1u) << "the sample is left for later";
    menuDInput[menu] = 1;
    Frame();
    EXPECT_EQ(Peek16(kInputChannels + 20), 0x0008u) << "channel 0's sample taken: now its previous mask";
    ASSERT_EQ(Calls(kSoundTarget).size(), 1u);
    EXPECT_EQ(Calls(kSoundTarget)[0].r0, 0x300u) << "sound 0 of the table";
    EXPECT_EQ(Calls(kForwardBTarget).at(0).r0, menu) << "the list's window id forwarded";
    EXPECT_EQ(Peek32(w + kWkRecordIndex), 1u);
    EXPECT_EQ(Bytes(w + kWkItem, 6), Bytes(Held(1), 6));
    EXPECT_FALSE(Live(menu));
    EXPECT_EQ(Peek8(w + kWkRecordMenu), kNoWindow);
    EXPECT_EQ(SubState(), 48u);
    EXPECT_EQ(Next(), 34u);
}

TEST_F(Ov22UpdateTest, RecordQuestionChecksTheSaleAgainstTheLimit) {
    struct Case {
        u32 item, id;
        s32 balance;
        u32 worth, subState, next;
    } cases[] = {
        {3, kNoTrade, 0, 10, 48, 14},
        {3, kSellable, kLimit - 10, 11, 48, 15},
        {3, kSellable, kLimit - 10, 10, 48, 35}, // exactly to the limit: allowed
        {7, kSellable, 0, 10, 48, 34},
        {0, kSellable, 0, 10, 33, kNextKept},
        {5, kSellable, 0, 10, 33, kNextKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.item << " " << c.worth);
        const u32 w = At(31);
        const u32 menu = RecordsShown();
        Plant32(w + kWkSubState, 33);
        Plant32(w + kWkNext, kNextKept);
        Put16(w + kWkItemId, c.id);
        Plant32(w + kWkWorth, c.worth);
        Balance(c.balance);
        const u32 question = Question(c.item);
        Frame();
        EXPECT_EQ(SubState(), c.subState);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Live(question), c.subState == 33);
        EXPECT_EQ(Live(menu), c.subState == 33);
        Call(Ov22Exit_routine, {});
    }
    // Item 1: back to the list, its window handed back.
    const u32 w = At(31);
    const u32 menu = RecordsShown();
    Plant32(w + kWkSubState, 33);
    const u32 question = Question(1);
    Frame();
    EXPECT_FALSE(Live(question));
    EXPECT_EQ(IdsTo(kForwardATarget), std::vector<u32>{menu});
    EXPECT_EQ(SubState(), 32u);
    EXPECT_TRUE(Printed().empty());
}

TEST_F(Ov22UpdateTest, SellingOneRecordCreditsItsWorth) {
    Records({{1, 0, 1, kCheap}, {1, 0, 4, kSellable}, {1, 0, 2, kOnce}});
    const u32 w = At(36);
    Plant32(w + kWkRecordIndex, 1);
    Plant32(w + kWkWorth, 60);
    Balance(100);
    Plant32(RecordMarks() + 4, 1);
    const u32 question = Question(5);
    Frame();
    EXPECT_EQ(Balance(), 160);
    EXPECT_EQ(HeldIds(), (std::vector<u32>{kCheap, kOnce})) << "removed and packed";
    EXPECT_EQ(Peek32(RecordMarks() + 4), 0u);
    EXPECT_EQ(Calls(kSound80Target).size(), 1u);
    EXPECT_FALSE(Live(question));
    EXPECT_EQ(SubState(), 30u);
    Call(Ov22Exit_routine, {});
    At(36);
    Question(6);
    Frame();
    EXPECT_EQ(SubState(), 46u) << "29's text";
    EXPECT_EQ(Next(), 32u);
}

TEST_F(Ov22UpdateTest, SellingMarkedOrAllRecordsCreditsTheWholeSum) {
    // Records: {flags, member, count, id}; the member 9 does not let its record go.
    const std::vector<std::vector<u32>> held = {{1, 0, 2, kSellable}, {1, 9, 1, kOnce},  {1, 0, 3, kCheap},
                                                {1, 0, 1, kNoTrade},  {1, 8, 1, kCheap}, {0, 0, 5, kSellable}};
    struct Case {
        u32 n;
        s32 balance;
        u32 sum;
        std::vector<u32> left;
        u32 subState, next;
        bool closed;
    } cases[] = {
        {38, 100, 1000, {kOnce, kCheap, kNoTrade}, 39, 1, true},           // marks 0 and 4
        {38, kLimit - 1000, 1000, {kOnce, kCheap, kNoTrade}, 39, 1, true}, // exactly to the limit
        {38, kLimit - 999, 1000, {kSellable, kOnce, kCheap, kNoTrade, kCheap}, 48, 8, true},
        {41, 100, 1000, {kOnce, kNoTrade}, 42, 1, true},
        {41, kLimit - 999, 1000, {kSellable, kOnce, kCheap, kNoTrade, kCheap}, 48, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.balance);
        Records(held);
        memberLets = {{9, 0}, {8, 1}};
        const u32 w = At(c.n);
        Plant32(w + kWkWorthSum, c.sum);
        Balance(c.balance);
        for (u32 i : {0u, 4u, 5u}) Plant32(RecordMarks() + 4 * i, 1);
        const u32 question = Question(5);
        Frame();
        const bool sold = c.subState != 48;
        EXPECT_EQ(Balance(), sold ? c.balance + static_cast<s32>(c.sum) : c.balance);
        EXPECT_EQ(HeldIds(), c.left);
        EXPECT_EQ(Live(question), !c.closed);
        EXPECT_EQ(Calls(kSound80Target).size(), sold ? 1u : 0u);
        EXPECT_EQ(Peek32(RecordMarks()), c.n == 38 || sold ? 0u : 1u) << "the marks cleared";
        EXPECT_EQ(SubState(), c.subState);
        EXPECT_EQ(Next(), c.next);
        Call(Ov22Exit_routine, {});
    }
    for (auto [n, back] : {std::pair{38u, 46u}, {41u, 1u}}) {
        SCOPED_TRACE(n);
        At(n);
        const u32 question = Question(1);
        Frame();
        EXPECT_FALSE(Live(question));
        EXPECT_EQ(IdsTo(TextBoxStepC_routine.address).size(), n == 38 ? 1u : 0u);
        EXPECT_EQ(SubState(), back);
        Call(Ov22Exit_routine, {});
    }
}

TEST_F(Ov22UpdateTest, MainMenuTestsTheRecordsAndTheLimit) {
    struct Case {
        u32 item;
        bool stored, records;
        u32 sellable;
        s32 balance;
        u32 subState;
    } cases[] = {
        {2, false, true, 1, 0, 5},          {2, true, true, 1, 0, 46}, // 16's text, then the list
        {3, true, false, 1, 0, 10},         {3, true, true, 0, 0, 9},  {3, true, true, 1, kLimit, 7},
        {3, true, true, 1, kLimit - 1, 46}, // 28's text
        {4, true, true, 1, kLimit, 47},     // 40's total, then the question
        {4, true, true, 1, kLimit + 1, 7},  {7, true, true, 1, 0, 2},  {0, true, true, 1, 0, 44},
        {5, true, true, 1, 0, 44},          {6, true, true, 1, 0, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.item << " " << c.balance << " " << c.subState);
        PutPairs(true,
                 c.stored ? std::vector<std::pair<u32, u32>>{{kSellable, 1}} : std::vector<std::pair<u32, u32>>{});
        Records(c.records ? std::vector<std::vector<u32>>{{1, 0, 1, kCheap}} : std::vector<std::vector<u32>>{});
        const u32 w = At(44);
        Plant32(w + kWkRecordCount, c.sellable);
        Plant32(w + kWkLastItem, 0x77);
        Put8(w + kWkTakeFlag, 0x55);
        Balance(c.balance);
        Question(c.item);
        Frame();
        EXPECT_EQ(SubState(), c.subState);
        EXPECT_EQ(Peek32(w + kWkLastItem), c.item);
        if (c.item == 2) {
            EXPECT_EQ(Peek8(w + kWkTakeFlag), 1u);
        }
        if (c.item == 3 || c.item == 4) {
            EXPECT_EQ(Peek8(w + kWkTakeFlag), 0u);
        }
        Call(Ov22Exit_routine, {});
    }
    // Leave: the menu's cells erased, the farewell text, its item not kept.
    const u32 w = At(44);
    Plant32(w + kWkLastItem, 0x77);
    const u32 question = Question(1);
    Frame();
    EXPECT_EQ(IdsTo(WindowEraseCells_routine.address), std::vector<u32>{question});
    EXPECT_EQ(SubState(), 3u);
    EXPECT_EQ(Next(), 4u);
    EXPECT_EQ(Peek32(w + kWkLastItem), 0x77u);
}

TEST_F(Ov22UpdateTest, BackAndListTextStoreTheirSubStateWithoutASetUp) {
    const u32 w = At(43);
    fentest::MemoryWatch back = WatchMemory();
    Frame();
    back.ExpectChanges({fentest::At32(w + kWkSubState, 32)});
    ExpectWorkWidths(back);
    EXPECT_TRUE(MadeBy(MenuDCreate_routine.address).empty());
    Plant32(w + kWkSubState, 46);
    Busy(true);
    fentest::MemoryWatch busy = WatchMemory();
    Frame();
    busy.ExpectUnchanged();
    Busy(false);
    ForgetCalls();
    fentest::MemoryWatch read = WatchMemory();
    Frame();
    read.ExpectChanges({fentest::At32(w + kWkSubState, 16)});
    ExpectWorkWidths(read);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{TextBoxBusy_routine.address, TextBoxStepC_routine.address,
                                             TextBoxStepA_routine.address, WinKindGSet_routine.address}));
}

TEST_F(Ov22UpdateTest, SubState48ClosesTheListsThenEntersTheFollowUpOnTheThirdFrame) {
    PutPairs(true, {{kSellable, 1}});
    const u32 w = At(19);
    const u32 menu = PickShown(0);
    CallSeeingWidths(Ov22SubStateEnter_routine, {48});
    Plant32(w + kWkNext, 12);
    WatchTraces();
    Frame();
    EXPECT_FALSE(Live(menu));
    EXPECT_EQ(Peek8(w + kWkPickMenu), kNoWindow);
    for (u32 global : {kValueGlobal, kInfoGlobal, kExtraGlobal}) EXPECT_EQ(Peek32(global), 0u);
    EXPECT_EQ(Peek32(w + kWkFrames), 1u);
    Frame();
    EXPECT_EQ(SubState(), 48u);
    EXPECT_TRUE(Calls(DebugFormat256_routine.address).empty());
    Plant32(w + kWkNext, 42); // a follow-up written meanwhile takes effect
    Frame();
    EXPECT_EQ(IdsTo(DebugFormat256_routine.address), std::vector<u32>{kTraceText});
    EXPECT_EQ(SubState(), 42u);
    EXPECT_EQ(Peek32(w + kWkFrames), 0u);
    EXPECT_EQ(Printed(), std::vector<u32>{TextIdOf(20, 0)}) << "42's text";
}

TEST_F(Ov22UpdateTest, TheScreenRunsFromItsStartToItsEnd) {
    Plant32(kModeWord, 1);
    EXPECT_EQ(Call(Ov22Start_routine, {}).r0, 1u);
    // First frame, then the opening text read: the main menu.
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(Frame(), 1u);
    ASSERT_EQ(SubState(), 44u);
    menuBItem[Peek8(Work() + kWkQuestion)] = 1;
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(SubState(), 3u) << "the farewell text";
    EXPECT_EQ(Printed().back(), TextIdOf(3, 1));
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(SubState(), 4u);
    EXPECT_EQ(Frame(), 1u) << "overlay 11's flag";
    EXPECT_EQ(Frame(), 1u) << "the last text";
    EXPECT_EQ(Frame(), 4u);
    Call(Ov22Exit_routine, {});
    EXPECT_EQ(Work(), 0u);
    EXPECT_EQ(Peek32(kPosted), 0u);
    for (const screenwindows::Window& win : windows) EXPECT_TRUE(win.closed) << win.id;
}

} // namespace
} // namespace update_test
