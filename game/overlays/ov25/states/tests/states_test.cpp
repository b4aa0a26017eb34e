// The exchange screen's state entries: the opening, every message with its
// flags, text, next state and the panel's variant, the list menu opened over
// a reset box, the menus with their side window, the detail window of the
// chosen pair, the question, the exchange itself over the real balance,
// held records and id records (the id kept or replaced by 85, its bounds),
// the result codes and the states without an entry.
#include <string>
#include <vector>

#include "game/overlays/ov25/tests/exchange_screen_fixture.h"

namespace ov25_states_test {
namespace {
// The follow-up word a state leaves alone, whole: a narrow store over it shows.
constexpr fen::u32 kNextKept = 0x77777777;
using namespace ov25test;
using Recs = std::vector<std::pair<s32, u32>>;

constexpr u32 kWorkBytes = 0x150;

class Ov25StatesTest : public ExchangeScreenTest {
protected:
    void SetUp() override {
        ExchangeScreenTest::SetUp();
        w = Start(0x1FF);
        ReadText(Box());
        printed.clear();
        ForgetCalls();
    }
    u32 Variant() { return Peek8(Object(Panel()) + windows::kPicPending + 2); }
    u32 w = 0;
};

TEST_F(Ov25StatesTest, TheOpeningPrintsBeforeThePanelExists) {
    UseWindowSlots();
    made.clear();
    printed.clear();
    ForgetCalls();
    w = Start(0x183);
    EXPECT_EQ(Peek32(w + kPValue0), kPrice);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, kOpenText);
    EXPECT_EQ(printed[0].flags, kFlagsA);
    EXPECT_EQ(printed[0].value0, kPrice);
    EXPECT_TRUE(Before(TextBoxPrintId_routine.address, WinKindGCreate_routine.address));
    const Made panel = LastMade(WinKindGCreate_routine.address);
    EXPECT_EQ(std::vector<u32>({panel.r0, panel.r1, panel.r2}), std::vector<u32>({0, 3, 1}));
    const auto box = CallsTo(TextBoxCreate_routine.address);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].r0, 0u) << "the default template";
    EXPECT_EQ(Peek16(w + kWPanelDesc), kPanelPicture);
    EXPECT_EQ(Variant(), 0x83u) << "the variant's low byte";
    EXPECT_EQ(Peek32(w + kWVariant), 0x183u) << "kept";
}

TEST_F(Ov25StatesTest, MessagesCloseTheMenusAndNameTheirNextState) {
    struct Case {
        u32 state, flags, text, next, variant;
    } cases[] = {
        {1, kFlagsA, kPromptText, kNextKept, 0},
        {2, kFlagsB, 0x3E4, 1, 0},
        {3, kFlagsB, kLeaveText, 4, 0xFF},
        {5, kFlagsB, 0x3D8, 1, 0},
        {6, kFlagsB, kNoneText, 1, 0},
        {7, kFlagsB, kNoneText, 1, 0},
        {8, kFlagsB, 0x3E0, 1, 0},
        {9, kFlagsB, 0x3E0, 1, 0},
        {18, kFlagsB, kBackText, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Set(26);
        const u32 menu = Menu(), side = Side();
        Plant32(w + kWVariant, 0x5A0301FF); // every byte shows a store too narrow
        Plant32(w + kWNext, kNextKept);
        Plant32(w + kPValue0, 0x99);
        printed.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Set(c.state);
        // The block's whole effect: the state, the next state and the variant (1 leaves the next, 3 the
        // variant), 9's price, the menus' ids closed, the panel's descriptor with the variant's low byte.
        std::vector<fentest::ChangedBytes> rows = {
            fentest::At32(w + kWState, c.state == 18 ? kStateMessageWait : c.state),
            fentest::At8(w + kWPanelDesc + 2, c.variant)};
        if (c.state != 1) rows.push_back(fentest::At32(w + kWNext, c.next));
        if (c.state != 3) rows.push_back(fentest::At32(w + kWVariant, 0));
        if (c.state == 9) rows.push_back(fentest::At32(w + kPValue0, kPrice));
        if (c.state != 18)
            rows = rows + std::vector{fentest::At8(w + kWMenu, 0xFE), fentest::At8(w + kWSideWindow, 0xFE)};
        watch.ExpectChangesWithin({{w, w + kWorkBytes}}, rows);
        EXPECT_EQ(Closed(menu), c.state != 18);
        EXPECT_EQ(Closed(side), c.state != 18);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, c.text);
        EXPECT_EQ(printed[0].flags, c.flags);
        EXPECT_EQ(printed[0].params, w + kWParams);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Variant(), c.variant);
        EXPECT_EQ(Peek32(w + kWVariant), c.variant == 0xFF ? 0x5A0301FFu : 0u) << "3 keeps the variant";
        EXPECT_EQ(Peek32(w + kPValue0), c.state == 9 ? kPrice : 0x99u);
        EXPECT_EQ(State(), c.state == 18 ? kStateMessageWait : c.state);
        Call(Ov25MenusClose_routine, {});
        ReadText(Box());
    }
}

TEST_F(Ov25StatesTest, TheListOpensThroughAClosingWait) {
    struct Case {
        u32 state, next;
        bool prints;
    } cases[] = {{10, 12, false}, {11, 13, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Set(26);
        const u32 menu = Menu();
        printed.clear();
        Plant32(w + kWVariant, 0x5A0301FF);
        fentest::MemoryWatch watch = WatchMemory();
        Set(c.state);
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(w + kWState, 25), fentest::At32(w + kWNext, c.next),
                                                   fentest::At32(w + kWVariant, 0),
                                                   fentest::At8(w + kWPanelDesc + 2, 0)};
        if (c.state == 10)
            rows = rows + std::vector{fentest::At8(w + kWMenu, 0xFE), fentest::At8(w + kWSideWindow, 0xFE)};
        watch.ExpectChangesWithin({{w, w + kWorkBytes}}, rows);
        EXPECT_EQ(Closed(menu), c.state == 10) << "11 leaves the menu";
        EXPECT_EQ(printed.size(), c.prints ? 1u : 0u);
        Call(Ov25MenusClose_routine, {});
    }
    for (u32 state : {12u, 13u}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        Set(state);
        EXPECT_EQ(CallsTo(TextBoxStepC_routine.address).at(0).r0, Box());
        EXPECT_EQ(CallsTo(TextBoxStepA_routine.address).at(0).r0, Box());
        EXPECT_EQ(Peek8(Object(Panel()) + windows::kPicShowRequest), 0u);
        const auto open = CallsTo(CatalogOpen_routine.address);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].r0, 1u);
        EXPECT_EQ(open[0].r1, 0u);
    }
}

TEST_F(Ov25StatesTest, TheMenusAndTheirSideWindow) {
    struct Case {
        u32 state, templ, flags, items, rows;
        bool side;
    } cases[] = {{26, kMainTemplate, kMainFlags, kMainItems, 4, true},
                 {29, kExchangeTemplate, 0x80000013, kExchangeItems, 2, true},
                 {14, kConfirmTemplate, 0x13, kConfirmItems, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(w + kPValue0, 0x99);
        Set(c.state);
        const Made m = LastMade(MenuBCreate_routine.address);
        EXPECT_EQ(Menu(), m.id);
        EXPECT_EQ(std::vector<u32>({m.r0, m.r1, m.r2, m.r3, m.s0}),
                  std::vector<u32>({c.templ, c.flags, 0, c.items, c.rows}));
        if (c.side) {
            const Made h = LastMade(WinKindHOpen_routine.address);
            EXPECT_EQ(Side(), h.id);
            EXPECT_EQ(h.r0, kSideTemplate);
            EXPECT_EQ(h.r1, kSideValue);
            EXPECT_TRUE(Before(WinKindHOpen_routine.address, MenuBCreate_routine.address));
        }
        EXPECT_EQ(Peek32(w + kPValue0), c.state == 14 ? kPrice : 0x99u);
        Call(Ov25MenusClose_routine, {});
        ForgetCalls();
    }
}

TEST_F(Ov25StatesTest, TheDetailWindowOfTheChosenPair) {
    struct Case {
        s32 id;
        u32 value, text;
    } cases[] = {{0x123, 7, 0x29D1 + 0x123}, {-1, 0xFFFF, 0x29D0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Chosen(c.id, c.value);
        u32 line = 0;
        onMade = [&](const Made& m) {
            if (m.creator == WinKindECreate_routine.address) line = RecompRead32(m.s0 + 56);
        };
        Set(15);
        EXPECT_EQ(Peek32(w + kPWord0), c.value);
        EXPECT_EQ(PeekS32(w + kPRef0), c.id);
        EXPECT_EQ(Peek32(w + kPValue0), c.value);
        EXPECT_EQ(String(w + kWDetail), "detail");
        const Made e = LastMade(WinKindECreate_routine.address);
        EXPECT_EQ(Peek8(w + kWDetailWindow), e.id);
        EXPECT_EQ(std::vector<u32>({e.r0, e.r1, e.r2, e.r3}), std::vector<u32>({kDetailA, kDetailB, 0, kDetailD}));
        EXPECT_EQ(e.s1, c.text);
        EXPECT_EQ(e.s2, w + kWParams);
        EXPECT_EQ(line, w + kWDetail);
        Call(WinKindEClose_routine, {e.id});
    }
}

TEST_F(Ov25StatesTest, TheQuestionShowsThePair) {
    // The id signed, the value unsigned; the second row's low bytes alone would read otherwise.
    struct Case {
        s32 id;
        u32 value, ref;
    } cases[] = {{0x44, 0x55, 0x44}, {-0x17B, 0x8055, 0xFFFFFE85}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Chosen(c.id, c.value);
        Plant32(w + kWVariant, 0x5A030103);
        Plant32(w + kPRef1, 0xA5A5A5A1), Plant32(w + kPValue1, 0xA5A5A5A2);
        printed.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Set(16);
        watch.ExpectChangesWithin({{w, w + kWorkBytes}},
                                  {fentest::At32(w + kWVariant, 0), fentest::At32(w + kWState, kStateMessageWait),
                                   fentest::At32(w + kWNext, 29), fentest::At32(w + kPRef1, c.ref),
                                   fentest::At32(w + kPValue1, c.value), fentest::At8(w + kWPanelDesc + 2, 0)});
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, 0x3DCu);
        EXPECT_EQ(printed[0].flags, kFlagsA);
        EXPECT_EQ(Variant(), 0u);
    }
}

TEST_F(Ov25StatesTest, TheExchangeTakesThePriceAndTheRecordAndAddsItsSecondValue) {
    // The chosen pair {id, second value}; the new record's id is the second
    // value, replaced by 85 for 187, 183 and 364..L when the id's class is
    // above 1; with class 0 or 1 it keeps its id and holds 10.
    struct Case {
        u32 second, cls;
        Recs held;
    } cases[] = {
        {0x50, 2, {{30, 1}, {0x50, 0}}}, {0x50, 1, {{30, 1}, {0x50, 10}}}, {0x50, 0, {{30, 1}, {0x50, 10}}},
        {187, 2, {{30, 1}, {85, 0}}},    {183, 2, {{30, 1}, {85, 0}}},     {364, 2, {{30, 1}, {85, 0}}},
        {400, 2, {{30, 1}, {85, 0}}},    {363, 2, {{30, 1}, {363, 0}}},    {401, 2, {{30, 1}, {401, 0}}},
        {187, 1, {{30, 1}, {187, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.second) + " class " + std::to_string(c.cls));
        UseGameState();
        UseRec16();
        IdClass(c.second, c.cls);
        Held(0, 0x1E0, c.second); // the chosen record, its id past a byte's sign
        Held(1, 30, 1);
        Balance(200);
        Chosen(0x1E0, c.second);
        Plant32(w + kWVariant, 0x102);
        printed.clear();
        ForgetCalls();
        Set(17);
        EXPECT_EQ(BalanceNow(), 50);
        EXPECT_EQ(HeldRecords(), c.held);
        EXPECT_EQ(Count(Ov11WorkFlagSet_routine.address), 1u);
        EXPECT_EQ(Next(), 19u);
        EXPECT_EQ(Peek32(w + kWResult), 6u);
        const u32 id = c.held.back().first;
        EXPECT_EQ(String(w + kWNewName), "N" + std::to_string(id));
        EXPECT_EQ(Peek32(w + kPString0), w + kWNewName);
        EXPECT_EQ(Peek32(w + kPRef1), id);
        EXPECT_EQ(Peek32(w + kPValue1), c.second);
        EXPECT_EQ(Variant(), 2u) << "the variant kept";
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, kExchangedText);
        EXPECT_EQ(printed[0].flags, kFlagsB);
        EXPECT_EQ(State(), 17u);
        ReadText(Box());
    }
}

TEST_F(Ov25StatesTest, TheResultCodes) {
    struct Case {
        u32 state, result, next;
    } cases[] = {{19, 7, kNextKept}, {20, 8, kNextKept}, {21, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(w + kWNext, kNextKept);
        Plant32(w + kWResult, 0x5A03C3A5);
        ForgetCalls();
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(w + kWState, c.state),
                                                   fentest::At32(w + kWResult, c.result)};
        if (c.next != kNextKept) rows.push_back(fentest::At32(w + kWNext, c.next));
        fentest::MemoryWatch watch = WatchMemory();
        Set(c.state);
        watch.ExpectChanges(rows);
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
}

TEST_F(Ov25StatesTest, StatesWithoutAnEntryOnlyStoreTheState) {
    for (u32 state : {4u, 22u, 23u, 24u, 25u, 27u, 28u, 30u, 31u, 32u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        printed.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Set(state);
        watch.ExpectChanges({fentest::At32(w + kWState, state)});
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
}

} // namespace
} // namespace ov25_states_test
