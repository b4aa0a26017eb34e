// The conversation screen's entry actions: every state's message with its
// print flags, text and portrait (the real picture descriptor and picture
// window), the panels closed on hidden windows, the menus, the information
// windows, the price texts, the paid operation over the real held records,
// stored list, balance and roll list, the hand-overs to the script and the
// member sub-screen's windows and dialogs.
#include <optional>
#include <string>
#include <vector>

#include "game/overlays/ov21/tests/conversation_fixture.h"

namespace enter_state_test {
namespace {
using namespace ov21test;

constexpr u32 L(u32 pool) { return LiteralValue(pool); }
constexpr u32 kDesc = 0x77;

class Ov21EnterStateTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        w = MakeWork();
        OpenWindows(w);
        Put16(w + kWkPortraitDesc, kDesc);
        Put8(w + kWkPortraitDesc + 2, 0x33);
        ForgetCalls();
    }
    void Enter(u32 state) { CallSeeingWidths(Ov21EnterState_routine, {state}); }
    u32 PortraitObject() { return ObjectOf(Peek8(w + kWkPortrait)); }
    // A panel and a menu open, as the main menu leaves them.
    std::pair<u32, u32> OpenPanels() {
        const u32 panel = NewWindow(windows::kPanObjectSize);
        Put8(w + kWkPanel, panel);
        MenuAnswers(0);
        return {panel, Peek8(w + kWkMenu)};
    }
    std::vector<u32> Traces() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(DebugFormat256_routine.address)) out.push_back(c.r0);
        return out;
    }
    u32 w = 0;
};

TEST_F(Ov21EnterStateTest, MessageStatesPrintTheirTextWithThePortrait) {
    enum Pic { Keep, Zero, None };
    struct Case {
        u32 state, trace;
        bool panels;
        std::optional<u32> next;
        u32 stateAfter;
        Pic portrait;
        u32 flags, text;
    } cases[] = {
        {1, 0x0238B0B8, true, {}, 1, Zero, kF1, L(0x0238B0BC)},
        {2, 0, true, 33, 2, Zero, kF1, 976},
        {3, 0x0238B0D8, true, 4, 3, Keep, kF2, 968},
        {5, 0x0238B0E0, true, 1, 5, Zero, kF2, L(0x0238B0E4)},
        {6, 0x0238B0E8, true, 1, 6, Zero, kF2, 948},
        {7, 0x0238B0EC, true, 1, 7, Zero, kF2, L(0x0238B0F0)},
        {8, 0x0238B0F4, true, 13, 8, Zero, kF2, 964},
        {9, 0x0238B0FC, true, 11, 26, Zero, kF2, 952},
        {10, 0x0238B100, false, 13, 26, Zero, kF1, L(0x0238B104)},
        {22, 0, false, 20, 22, Zero, kF2, L(0x0238B160)},
        {25, 0, false, 1, 25, Zero, kF2, 964},
        {32, 0x0238B0C8, false, 2, 32, None, kF2, 966},
        {34, 0x0238B0C8, true, 32, 34, Zero, kF2, L(0x0238B0D0)},
        {35, 0x0238B0C8, true, 2, 35, Zero, kF2, L(0x0238B0D4)},
        {36, 0, false, 37, 36, None, kF2, L(0x0238B7C4)},
        {53, 0, true, 54, 53, Zero, kF2, L(0x0238B7D8)},
        {54, 0, true, 55, 54, Zero, kF1, 972},
        {56, 0, true, 1, 56, Zero, kF2, L(0x0238B0DC)},
        {64, 0, true, 1, 64, Zero, kF2, L(0x0238B7D8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        const auto [panel, menu] = OpenPanels();
        Plant32(w + kWkExpression, 0x5A0301FF); // every byte shows a store too narrow
        Put8(w + kWkPortraitDesc + 2, 0x33);
        Fill(PortraitObject(), windows::kPicObjectSize, 0);
        Plant32(w + kWkNext, 0x99999999); // whole: a narrow store of the next state shows
        fentest::MemoryWatch watch = WatchMemory();
        Enter(c.state);
        // The work block's whole effect: the state, the next one, 7's price, the expression, the closed panels' ids.
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(w + kWkState, c.stateAfter)};
        if (c.next) rows.push_back(fentest::At32(w + kWkNext, *c.next));
        if (c.state == 7) rows.push_back(fentest::At32(w + kWkParamB0, kPaidPrice));
        if (c.portrait == Zero) rows.push_back(fentest::At32(w + kWkExpression, 0));
        if (c.portrait != None) rows.push_back(fentest::At8(w + kWkPortraitDesc + 2, c.portrait == Zero ? 0 : 0xFF));
        if (c.panels)
            rows = rows + std::vector{fentest::At8(w + kWkMenu, kNoWindow), fentest::At8(w + kWkPanel, kNoWindow)};
        watch.ExpectChangesWithin({{w, w + kWkMember + 4}}, rows);
        ExpectWorkWidths(watch);
        EXPECT_EQ(Traces(), c.trace != 0 ? std::vector<u32>{L(c.trace)} : std::vector<u32>{});
        EXPECT_EQ(WindowClosed(panel), c.panels);
        EXPECT_EQ(WindowClosed(menu), c.panels);
        EXPECT_EQ(Peek8(w + kWkPanel), c.panels ? kNoWindow : panel);
        const auto print = CallsTo(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r0, Peek8(w + kWkTextBox));
        EXPECT_EQ(print[0].r1, c.flags);
        EXPECT_EQ(print[0].r2, c.text);
        EXPECT_EQ(print[0].r3, w + kWkParams);
        EXPECT_EQ(Peek32(w + kWkExpression), c.portrait == Zero ? 0u : 0x5A0301FFu);
        EXPECT_EQ(Peek8(w + kWkPortraitDesc + 2), c.portrait == Zero ? 0u : c.portrait == Keep ? 0xFFu : 0x33u);
        EXPECT_EQ(Peek8(PortraitObject() + windows::kPicShowRequest), c.portrait == None ? 0u : 1u);
        if (c.portrait != None) {
            EXPECT_EQ(Peek16(PortraitObject() + windows::kPicPending), kDesc);
        }
        Put8(w + kWkPanel, kNoWindow);
        Put8(w + kWkMenu, kNoWindow);
    }
    // The price of states 7 and (below) 0, 16 and 30: word +36 of the text block.
    EXPECT_EQ(Peek32(w + kWkParamB0), kPaidPrice);
}

TEST_F(Ov21EnterStateTest, TheFirstStateOpensTheTextBoxAndThePortrait) {
    Put8(w + kWkTextBox, kNoWindow);
    Put8(w + kWkPortrait, kNoWindow);
    Put16(kPlaces, 0xFFE8);     // x -24: the place's halfwords are signed
    Put16(kPlaces + 2, 0x0128); // y 296, past a byte
    Plant32(w + kWkExpression, 0);
    Enter(0);
    EXPECT_EQ(Traces(), std::vector<u32>{L(0x0238B090)});
    EXPECT_EQ(Peek32(w + kWkParamB0), kPaidPrice);
    const u32 box = Peek8(w + kWkTextBox), portrait = Peek8(w + kWkPortrait);
    EXPECT_NE(box, kNoWindow);
    EXPECT_NE(portrait, kNoWindow);
    const auto print = CallsTo(TextBoxPrintId_routine.address);
    ASSERT_EQ(print.size(), 1u);
    EXPECT_EQ(print[0].r0, box);
    EXPECT_EQ(print[0].r1, kF1);
    EXPECT_EQ(print[0].r2, L(0x0238B098));
    const auto create = CallsTo(WinKindGCreate_routine.address);
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0].r0, 0u);
    EXPECT_EQ(create[0].r1, 3u);
    EXPECT_EQ(create[0].r2, 1u);
    EXPECT_EQ(Peek16(w + kWkPortraitDesc), L(0x0238B09C)) << "the speaker's picture";
    EXPECT_EQ(Peek32(w + kWkPortraitDesc + windows::kPicDescX), 0xFFFFFFE8u) << "place row 0";
    EXPECT_EQ(Peek32(w + kWkPortraitDesc + windows::kPicDescY), 296u);
    EXPECT_EQ(Peek16(ObjectOf(portrait) + windows::kPicPending), L(0x0238B09C));
    EXPECT_EQ(Peek32(w + kWkState), 0u);
}

TEST_F(Ov21EnterStateTest, MenuStatesOpenTheirChoiceMenus) {
    struct Case {
        u32 state, trace;
        u32 templ, flags, items, lines;
        bool panel;
    } cases[] = {
        {14, 0x0238B114, L(0x0238B118), L(0x0238B11C), L(0x0238B120), 3, false},
        {27, 0x0238B0A0, L(0x0238B0B4), L(0x0238B0AC), L(0x0238B0B0), 4, true},
        {30, 0x0238B148, L(0x0238B0C0), L(0x0238B0AC), L(0x0238B14C), 2, true},
        {33, 0, L(0x0238B0C0), L(0x0238B0AC), L(0x0238B0C4), 3, false},
        {38, 0, L(0x0238B7C8), 19, L(0x0238B7CC), 5, false},
        {51, 0, L(0x0238B118), 19, L(0x0238B7D4), 2, false},
        {55, 0, L(0x0238B0C0), L(0x0238B0AC), L(0x0238B14C), 2, false},
        {62, 0, L(0x0238B118), 19, L(0x0238B7D4), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        // The items the literal names: one item, then the closing one.
        Put16(c.items, 1);
        Plant32(c.items + 4, 5);
        Put16(c.items + 8, 0);
        Put8(w + kWkPanel, kNoWindow);
        Plant32(w + kWkParamB0, 0);
        Enter(c.state);
        EXPECT_EQ(Traces(), c.trace != 0 ? std::vector<u32>{L(c.trace)} : std::vector<u32>{});
        const auto menu = CallsTo(MenuBCreate_routine.address);
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(menu[0].r0, c.templ);
        EXPECT_EQ(menu[0].r1, c.flags);
        EXPECT_EQ(menu[0].r2, 0u);
        EXPECT_EQ(menu[0].r3, c.items);
        EXPECT_EQ(menu[0].stack[0], c.lines);
        EXPECT_NE(Peek8(w + kWkMenu), kNoWindow);
        const auto panel = CallsTo(WinKindHOpen_routine.address);
        ASSERT_EQ(panel.size(), c.panel ? 1u : 0u);
        if (c.panel) {
            EXPECT_EQ(panel[0].r0, L(0x0238B0A4));
            EXPECT_EQ(panel[0].r1, L(0x0238B0A8));
            EXPECT_NE(Peek8(w + kWkPanel), kNoWindow);
        }
        EXPECT_EQ(Peek32(w + kWkParamB0), c.state == 30 ? kPaidPrice : 0u);
        EXPECT_EQ(Count(TextBoxPrintId_routine.address), 0u);
        Put8(w + kWkMenu, kNoWindow);
    }
}

TEST_F(Ov21EnterStateTest, InformationWindowsDescribeTheChosenPair) {
    struct Case {
        u32 state, pair, trace;
    } cases[] = {{15, kWkPair, 0x0238B124}, {52, kWkPair, 0}, {63, kWkPairB, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        formatted.clear();
        Put16(w + kWkPair, 0xFFF0); // -16
        Put16(w + kWkPair + 2, 0x8203);
        Put16(w + kWkPairB, 90);
        Put16(w + kWkPairB + 2, 0xFFFF);
        const s32 id = c.pair == kWkPair ? -16 : 90;
        const u32 value = c.pair == kWkPair ? 0x8203 : 0xFFFF;
        u32 block = 0;
        Fake(WinKindECreate_routine.address, [&](u32*) {
            block = fen::StackArg(0);
            return NewWindow(kKindEObject);
        });
        Enter(c.state);
        EXPECT_EQ(Traces(), c.trace != 0 ? std::vector<u32>{L(c.trace)} : std::vector<u32>{});
        EXPECT_EQ(Peek32(w + kWkParamA0), static_cast<u32>(id));
        EXPECT_EQ(Peek32(w + kWkParamB0), value);
        const auto format = CallsTo(TextTagFormat_routine.address);
        ASSERT_EQ(format.size(), 1u);
        EXPECT_EQ(format[0].r0, w + kWkInfoText);
        EXPECT_EQ(format[0].r1, 0x42u);
        EXPECT_EQ(format[0].r2, L(0x0238B128));
        EXPECT_EQ(format[0].r3, L(0x0238B12C));
        EXPECT_EQ(format[0].stack[0], w + kWkParams);
        const auto create = CallsTo(WinKindECreate_routine.address);
        ASSERT_EQ(create.size(), 1u);
        EXPECT_EQ(create[0].r0, L(0x0238B130));
        EXPECT_EQ(create[0].r1, L(0x0238B134));
        EXPECT_EQ(create[0].r2, 0u);
        EXPECT_EQ(create[0].r3, L(0x0238B138));
        EXPECT_EQ(create[0].stack[1], (static_cast<u32>(id) + 10705) & 0xFFFF);
        EXPECT_EQ(create[0].stack[2], w + kWkParams);
        EXPECT_EQ(Peek32(block + kParamStrings), w + kWkInfoText) << "the frame's block points at the formatted text";
        EXPECT_EQ(Peek32(block + 16), 0u) << "and is otherwise initialised";
        EXPECT_NE(Peek8(w + kWkSecondary), kNoWindow);
    }
}

TEST_F(Ov21EnterStateTest, TheConfirmationNamesTheEntrysTextsAndHowItIsPaid) {
    struct Case {
        u32 required, cls;
        u32 text;
    } cases[] = {{2, 3, L(0x0238B140)}, {0, 3, 956}, {0, 1, L(0x0238B144)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.required << " " << c.cls);
        ForgetCalls();
        Put16(w + kWkPair, 460); // IdTextBase: 506 + 4 * (462 / 4) = 966
        Put16(w + kWkRequired, c.required);
        Ov11Returns(CatalogIdClass_routine.address, c.cls);
        Plant32(w + kWkExpression, 5);
        Enter(16);
        EXPECT_EQ(State(), 28u);
        EXPECT_EQ(Next(), 30u);
        EXPECT_EQ(Peek32(w + kWkExpression), 0u);
        EXPECT_EQ(Peek32(w + kWkParamA1), 966u);
        EXPECT_EQ(Peek32(w + kWkParamA2), 967u);
        EXPECT_EQ(Peek32(w + kWkParamA3), 968u);
        EXPECT_EQ(Peek32(w + kWkParamB1), c.required);
        EXPECT_EQ(Peek32(w + kWkParamB0), kPaidPrice);
        const auto print = CallsTo(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r1, kF1);
        EXPECT_EQ(print[0].r2, c.text);
        const auto cls = CallsTo(CatalogIdClass_routine.address);
        ASSERT_EQ(cls.size(), c.required == 0 ? 1u : 0u);
        if (c.required == 0) {
            EXPECT_EQ(cls[0].r0, 460u);
        }
    }
}

TEST_F(Ov21EnterStateTest, ThePaidOperationTakesTheIngredientsAndAddsTheEntry) {
    // Entry 460: ingredient ids 966, 967 and (class 3) 968.
    struct Case {
        const char* name;
        u32 cls;
        bool full;
        std::vector<s32> heldAfter, storedAfter;
    } cases[] = {
        {"two: the first from the held records, the second from the store", 1, false, {968, 5}, {966, 7, 968}},
        {"three: the third from the held records again", 3, false, {5}, {966, 7, 968}},
        {"held records full: added to the store", 1, true, {968, 5}, {966, 7, 968}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        Fill(kRecs, 300, 0);
        Fill(kGameState + gamestate::kStoreIds, 40, 0);
        HeldRecord(0, 1, 0, 966);
        HeldRecord(1, 1, 0, 968);
        HeldRecord(2, 1, 0, 5);
        HeldRecord(3, 1, 2, 967); // its value is not 0: not an ingredient
        Stored(0, 967, 0);
        Stored(1, 966, 0);
        Stored(2, 7, 0);
        Stored(3, 968, 0);
        Plant32(kGameState + gamestate::kSlotWords, 500);
        Put16(w + kWkPair, 460);
        Put16(w + kWkPair + 2, 0x8204); // an unsigned value past 0x7FFF
        Put16(w + kWkRequired, 0);
        Ov11Returns(CatalogIdClass_routine.address, c.cls);
        Returns(GameRecsFull_routine.address, c.full ? 1 : 0);
        Plant32(w + kWkExpression, 0x1FE);
        Enter(17);
        EXPECT_EQ(Peek32(kGameState + gamestate::kSlotWords), 350u) << "150 taken";
        std::vector<s32> held, stored;
        for (u32 i = 0; i < 50 && Peek8(kRecs + 6 * i) & 1; i++) held.push_back(HeldId(i));
        for (u32 i = 0; i < 1000 && StoredId(i) != 0; i++) stored.push_back(StoredId(i));
        // The record of 967 with value 2 stays in any case.
        EXPECT_EQ(std::count(held.begin(), held.end(), 967), 1);
        held.erase(std::remove(held.begin(), held.end(), 967), held.end());
        EXPECT_EQ(held, c.heldAfter);
        EXPECT_EQ(stored, c.storedAfter);
        const auto added = CallsTo(c.full ? GameStoreAddPair_routine.address : GameRecAddPair_routine.address);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].r0, w + kWkPair);
        EXPECT_EQ(Count(c.full ? GameRecAddPair_routine.address : GameStoreAddPair_routine.address), 0u);
        EXPECT_EQ(Peek8(w + kWkAddedTo), c.full ? 1u : 0u);
        EXPECT_EQ(Next(), 18u);
        EXPECT_EQ(Peek32(w + kWkParamA1), 460u);
        EXPECT_EQ(Peek32(w + kWkParamB1), 0x8204u);
        EXPECT_EQ(Peek32(w + kWkExpression), 0x1FEu) << "the expression kept";
        EXPECT_EQ(Traces(), std::vector<u32>{L(0x0238B16C)});
        const auto print = CallsTo(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r1, kF2);
        EXPECT_EQ(print[0].r2, L(0x0238B7C0));
    }
}

TEST_F(Ov21EnterStateTest, ThePaidOperationWithMarkedEntriesClearsThemAllBeforePacking) {
    Fill(kRecs, 300, 0);
    for (u32 i = 0; i < 5; i++) HeldRecord(i, 1, 0, static_cast<s32>(10 + i));
    for (u32 i = 0; i < 5; i++) Stored(i, static_cast<s32>(20 + i), 0);
    Put16(kRollList + 6, 460);
    Put16(w + kWkPair, 460);
    Put16(w + kWkRequired, 3);
    Put16(w + kWkRecCount, 2);
    Put16(w + kWkRecIndices, 1);
    Put16(w + kWkRecIndices + 2, 3);
    Put16(w + kWkStoreCount, 2);
    Put16(w + kWkStoreIndices, 0);
    Put16(w + kWkStoreIndices + 2, 1);
    Enter(17);
    EXPECT_EQ(HeldId(1), 0) << "cleared, not packed (the packing routine is the pool word's)";
    EXPECT_EQ(HeldId(3), 0);
    EXPECT_EQ(HeldId(2), 12);
    EXPECT_EQ(Count(kPackTarget), 1u);
    std::vector<s32> stored;
    for (u32 i = 0; i < 5; i++) stored.push_back(StoredId(i));
    EXPECT_EQ(stored, (std::vector<s32>{22, 23, 24, 0, 0})) << "both cleared, then packed";
    EXPECT_EQ(Peek16(kRollList + 6), 0u) << "the entry left the roll list";
    EXPECT_EQ(Count(CatalogIdClass_routine.address), 0u);
    EXPECT_EQ(Count(GameRecAddPair_routine.address), 1u);
    // With no marked entry nothing is cleared, but the stores are still packed.
    ForgetCalls();
    Put16(w + kWkRecCount, 0);
    Put16(w + kWkStoreCount, 0);
    Enter(17);
    EXPECT_EQ(HeldId(2), 12);
    EXPECT_EQ(Count(kPackTarget), 1u);
}

TEST_F(Ov21EnterStateTest, HandOversAndTheirMessages) {
    // States 18 to 20: the phase that posts the request, the text box stepped, the portrait emptied.
    for (u32 s : {18u, 19u, 20u}) {
        SCOPED_TRACE(s);
        ForgetCalls();
        Enter(s);
        EXPECT_EQ(Peek32(w + kWkPhase), s - 12);
        EXPECT_EQ(Next(), s + 3);
        EXPECT_EQ(Count(TextBoxStepA_routine.address), 1u);
        EXPECT_EQ(Peek8(PortraitObject() + windows::kPicCloseRequest), 0u)
            << "a hidden picture only loses its request";
        EXPECT_EQ(Count(TextBoxPrintId_routine.address), 0u);
    }
    // State 21.
    ForgetCalls();
    Enter(21);
    EXPECT_EQ(Next(), 19u);
    EXPECT_EQ(Peek32(w + kWkParamWord0), 495u);
    EXPECT_EQ(Peek32(w + kWkParamB0), L(0x0238B168));
    auto print = CallsTo(TextBoxPrintId_routine.address);
    ASSERT_EQ(print.size(), 1u);
    EXPECT_EQ(print[0].r1, 8u);
    EXPECT_EQ(print[0].r2, 959u);
    // States 23 and 24 by the entry's class; 24's next by where the entry went.
    struct Case {
        u32 cls, addedTo;
        u32 text23, text24, value24, next24;
    } cases[] = {{1, 0, 960, L(0x0238B15C), 4, 1}, {3, 1, L(0x0238B104), 963, 9, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        Ov11Returns(CatalogIdClass_routine.address, c.cls);
        Put8(w + kWkAddedTo, c.addedTo);
        ForgetCalls();
        Enter(23);
        EXPECT_EQ(Next(), 24u);
        print = CallsTo(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r1, kF2);
        EXPECT_EQ(print[0].r2, c.text23);
        ForgetCalls();
        Enter(24);
        EXPECT_EQ(Next(), c.next24);
        EXPECT_EQ(Peek32(w + kWkParamB1), c.value24);
        print = CallsTo(TextBoxPrintId_routine.address);
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0].r1, 24u);
        EXPECT_EQ(print[0].r2, c.text24);
    }
}

TEST_F(Ov21EnterStateTest, ListAndMemberStatesUseOverlay11AndTheDialogs) {
    // Member 3's record: kind 300, value 265 (halfwords past a byte).
    const u32 member = kMembers + 68 * 3;
    Put16(member + 4, 300);
    Put16(member + 8, 265);
    Plant32(w + kWkMember, 0x00050003);
    Put16(w + kWkRequired, 0x0102);
    struct Case {
        u32 state;
        std::vector<u32> called; // in order
    } cases[] = {
        {4, {Ov11WorkFlagSet_routine.address}},
        {11, {TextBoxStepC_routine.address, TextBoxStepA_routine.address}},
        {12, {Ov11RecMenuReset_routine.address, CatalogOpen_routine.address}},
        {13, {TextBoxStepC_routine.address, TextBoxStepA_routine.address, Ov11RecMenuShow_routine.address}},
        {37, {TextBoxStepC_routine.address, TextBoxStepA_routine.address, kMemberListTarget}},
        {40, {RosterMemberSummary_routine.address, DlgB252Open_routine.address}},
        {42, {Rec68SlotsStore_routine.address, kSlotsMenuTarget}},
        {44, {Rec68ListBuild_routine.address}},
        {46, {DlgD840Open_routine.address}},
        {49, {TextBoxStepC_routine.address, TextBoxStepA_routine.address, CatalogOpen_routine.address}},
        {58,
         {TextBoxStepC_routine.address, TextBoxStepA_routine.address, Ov11RecMenuReset_routine.address,
          CatalogOpen_routine.address}},
        {59, {Ov11RecMenuShow_routine.address}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        Put8(w + kWkSecondary, kNoWindow);
        Put8(w + kWkListWindow, kNoWindow);
        Enter(c.state);
        std::vector<u32> order;
        for (u32 a : CallOrder())
            if (std::find(c.called.begin(), c.called.end(), a) != c.called.end()) order.push_back(a);
        EXPECT_EQ(order, c.called);
        EXPECT_EQ(State(), c.state);
    }
    // The arguments.
    auto open = [&](u32 state) {
        ForgetCalls();
        Enter(state);
        return CallsTo(CatalogOpen_routine.address).at(0);
    };
    EXPECT_EQ(open(12).r0, 0u);
    EXPECT_EQ(open(12).r1, 0u);
    EXPECT_EQ(open(49).r0, 2u);
    EXPECT_EQ(open(49).r1, 300u) << "the member's kind";
    EXPECT_EQ(open(58).r0, 3u);
    EXPECT_EQ(open(58).r1, 0x0102u) << "the entries to mark";
    ForgetCalls();
    Enter(37);
    EXPECT_EQ(CallsTo(kMemberListTarget)[0].r0, 12u);
    EXPECT_EQ(CallsTo(kMemberListTarget)[0].r1, 0u);
    EXPECT_EQ(CallsTo(kMemberListTarget)[0].r2, 0u);
    ForgetCalls();
    Enter(40);
    const auto summary = CallsTo(RosterMemberSummary_routine.address).at(0);
    EXPECT_EQ(summary.r1, 3u);
    EXPECT_EQ(CallsTo(DlgB252Open_routine.address).at(0).r0, summary.r0);
    EXPECT_EQ(CallsTo(DlgB252Open_routine.address).at(0).r1, 3u);
    EXPECT_NE(Peek8(w + kWkSecondary), kNoWindow);
    ForgetCalls();
    Enter(42);
    EXPECT_EQ(CallsTo(Rec68SlotsStore_routine.address).at(0).r0, 3u);
    const auto slots = CallsTo(kSlotsMenuTarget).at(0);
    EXPECT_EQ(slots.r0, 9u) << "the slot menu's kind, not the member's value";
    EXPECT_EQ(slots.r1, 0u);
    EXPECT_EQ(slots.r2, 0u);
    EXPECT_EQ(slots.r3, 0u);
    EXPECT_NE(Peek8(w + kWkListWindow), kNoWindow);
    ForgetCalls();
    Put16(w + kWkRec68Count, 0xFFFE);
    Enter(44);
    const auto list = CallsTo(Rec68ListBuild_routine.address).at(0);
    EXPECT_EQ(list.r0, w + kWkRec68Copy);
    EXPECT_EQ(list.r1, 4u);
    EXPECT_EQ(list.r2, 0xFFFFFFFEu) << "the start index, signed";
    EXPECT_EQ(list.r3, 1u);
    ForgetCalls();
    Enter(46);
    const auto codes = CallsTo(DlgD840Open_routine.address).at(0);
    EXPECT_EQ(codes.r0, 300u);
    EXPECT_EQ(codes.r1, member + 0x14);
    EXPECT_EQ(codes.r2, 265u);
    EXPECT_EQ(codes.r3, 0u);
    // States 48 and 57 name the member in the text block's first word.
    for (u32 s : {48u, 57u}) {
        SCOPED_TRACE(s);
        ForgetCalls();
        Enter(s);
        EXPECT_EQ(Peek32(w + kWkParamWord0), 0x00050003u | 0x20000u);
        EXPECT_EQ(Next(), s + 1);
        EXPECT_EQ(CallsTo(TextBoxPrintId_routine.address).at(0).r2, L(s == 48 ? 0x0238B7D0 : 0x0238B7DC));
        EXPECT_EQ(Count(Ov11RecMenuReset_routine.address), s == 48 ? 1u : 0u);
    }
}

TEST_F(Ov21EnterStateTest, StatesWithoutAnActionOnlyStoreTheState) {
    for (u32 s :
         {26u, 28u, 29u, 31u, 39u, 41u, 43u, 45u, 47u, 50u, 60u, 61u, 65u, 66u, 67u, 68u, 200u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(s);
        ForgetCalls();
        Plant32(w + kWkNext, 0x99999999); // whole: a narrow store of the next state shows
        fentest::MemoryWatch watch = WatchMemory();
        Enter(s);
        watch.ExpectChanges({fentest::At32(w + kWkState, s)});
        ExpectWorkWidths(watch);
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
}

} // namespace
} // namespace enter_state_test
