// The per-frame handlers of the storage dialogue: the text waits, the main
// menu's decisions, the real record list and storage view (chosen, marked,
// cancelled, the description button), the action and confirmation menus
// with the moves they make, the description windows, the settle and wait
// counts; and a whole store of one record run frame by frame by the real
// process sequencer, from the start to the script mode's answer.
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov23/tests/storage_screen_fixture.h"

namespace ov23_handlers_test {
namespace {
using namespace ov23test;
using Recs = std::vector<std::pair<s32, u32>>;
constexpr u32 kDescriptionButton = windows::kKeyStart;

class Ov23HandlersTest : public StorageScreenTest {
protected:
    void SetUp() override {
        StorageScreenTest::SetUp();
        w = Start();
        ReadText(Box());
        Plant32(w + kWPhase, kPhaseRun);
        printed.clear();
    }
    // Enters `state` (its entry run), then clears the calls seen so far.
    void At(u32 state) {
        Enter(state);
        ForgetCalls();
        printed.clear();
    }
    u32 List() { return Peek8(W() + kWList); }
    u32 View() { return Peek8(W() + kWView); }
    u32 w = 0;
};

TEST_F(Ov23HandlersTest, TextStatesWaitForTheBoxThenEnterTheNextState) {
    struct Case {
        u32 state, next, entered;
    } cases[] = {{0, 0x77, kStateMainMenu},
                 {1, 0x77, kStateMainMenu},
                 {2, 5, 5},
                 {13, 7, 7},
                 {21, 5, 5},
                 {33, 7, 7},
                 {36, 37, 37},
                 {46, 5, 5},
                 {200, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Call(Ov23MenuBDismiss_routine, {});
        InState(c.state, c.next);
        Put8(Object(Box()) + windows::kBoxBusy, 1);
        ForgetCalls();
        printed.clear();
        Frame();
        EXPECT_EQ(State(), c.state) << "the text is still printing";
        EXPECT_EQ(Count(TextBoxStepC_routine.address), 0u);
        ReadText(Box());
        Frame();
        EXPECT_EQ(State(), c.entered);
        ASSERT_EQ(CallsTo(TextBoxStepC_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(TextBoxStepC_routine.address)[0].r0, Box());
        if (c.entered == kStateMainMenu) {
            EXPECT_TRUE(Before(MenuBCreate_routine.address, TextBoxStepC_routine.address)) << "the menu first";
        } else if (c.entered != 37) {
            EXPECT_EQ(printed.size(), 1u) << "the next state's message";
        }
        ReadText(Box());
    }
}

TEST_F(Ov23HandlersTest, TheMainMenuLeadsWhereTheRecordsAllow) {
    // Items with every value 1 to 7, the closing one 0.
    Items(kMainItemsB, {{840, 1}, {841, 2}, {842, 3}, {843, 4}, {844, 5}, {845, 6}, {846, 7}}, 0);
    struct Case {
        const char* what;
        u32 mode, value;
        Recs held;
        bool stored;
        u32 heldCapacity, storeCapacity;
        u32 state, lastChoice;
    } cases[] = {
        {"leave", 0, 1, {{20, 5}}, true, 50, 1000, 3, 0x99},
        {"store: nothing held", 0, 2, {}, true, 50, 1000, 5, 2},
        {"store: only special ids", 0, 2, {{183, 1}, {0, 1}}, true, 50, 1000, 11, 2},
        {"store: mode 1 asks only for room", 1, 2, {{183, 1}}, true, 50, 1000, 12, 2},
        {"store", 0, 2, {{183, 1}, {20, 5}}, true, 50, 1000, 12, 2},
        {"store: no room", 0, 2, {{20, 5}}, true, 50, 1, 8, 2},
        {"take: nothing stored", 0, 3, {{20, 5}}, false, 50, 1000, 7, 3},
        {"take: held full", 0, 3, {{20, 5}}, true, 1, 1000, 6, 3},
        {"take", 0, 3, {{20, 5}}, true, 50, 1000, 23, 3},
        {"back", 0, 6, {{20, 5}}, true, 50, 1000, 2, 6},
        {"4 does nothing", 0, 4, {{20, 5}}, true, 50, 1000, kStateMainMenu, 4},
        {"5 does nothing", 0, 5, {{20, 5}}, true, 50, 1000, kStateMainMenu, 5},
        {"7 does nothing", 0, 7, {{20, 5}}, true, 50, 1000, kStateMainMenu, 7},
        {"cancelled", 0, 0, {{20, 5}}, true, 50, 1000, kStateMainMenu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGameState();
        for (u32 i = 0; i < c.held.size(); i++) Held(i, c.held[i].first, c.held[i].second);
        if (c.stored) Stored(0, 5, 1);
        heldCapacity = c.heldCapacity;
        storeCapacity = c.storeCapacity;
        Plant32(w + kWLastChoice, 0x99);
        Plant32(w + kWMode, 0);
        At(kStateMainMenu);
        Plant32(w + kWMode, c.mode);
        const u32 menu = Menu();
        if (c.value == 0) {
            CancelMenu(menu);
        } else {
            Choose(menu, c.value - 1);
        }
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek32(w + kWLastChoice), c.lastChoice);
        EXPECT_EQ(Closed(menu), c.state != kStateMainMenu) << "dismissed on the way to the next state";
        Call(Ov23MenuBDismiss_routine, {});
        ReadText(Box());
    }
}

TEST_F(Ov23HandlersTest, AnOpenMenuRecordsNothingChosen) {
    At(kStateMainMenu);
    Plant32(w + kWLastChoice, 0x99);
    Frame();
    EXPECT_EQ(State(), kStateMainMenu);
    EXPECT_EQ(Peek32(w + kWLastChoice), 0u) << "0 while the menu is open";
}

TEST_F(Ov23HandlersTest, TheHeldListTakesTheRecordUnderTheCursorOrTheMarkedOnes) {
    struct Case {
        const char* what;
        std::vector<u32> marks;
        u32 state, index;
    } cases[] = {
        {"no mark: the cursor's", {}, 16, 1},
        {"one mark: the marked one", {2}, 16, 2},
        {"the mark on record 0", {0}, 16, 0},
        {"two marks", {0, 2}, 17, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGameState();
        Held(0, 10, 3);
        Held(1, 20, 5);
        Held(2, 30, 9);
        heldUnderCursor = 1;
        Plant32(w + kWHeldIndex, 0x77);
        At(kStateHeldList);
        for (u32 m : c.marks) MarkHeld(m);
        const u32 list = List();
        ListCursor(list, 1);
        ListEnd(list, false);
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek32(w + kWHeldIndex), c.index);
        if (c.state == 16) {
            EXPECT_EQ(Peek16(w + kWRecId), 10u * (c.index + 1)) << "the record's copy in hand";
            EXPECT_EQ(Peek8(w + kWRecFlags), 1u);
        }
        EXPECT_EQ(List(), list) << "the list stays for the action menu";
        EXPECT_TRUE(IsOpen(Menu(), MenuBCreate_routine.address));
        Call(Ov23MenuBDismiss_routine, {});
        Call(G01RecListDestroy_routine, {});
        Fill(RecListMarks(), 200, 0);
    }
}

TEST_F(Ov23HandlersTest, LeavingTheHeldListSettlesBackToThePrompt) {
    Held(0, 10, 3);
    At(kStateHeldList);
    const u32 list = List();
    ListEnd(list, true);
    Frame();
    EXPECT_EQ(List(), kNoWindow);
    EXPECT_TRUE(Closed(list));
    EXPECT_EQ(RecListObject(), 0u);
    EXPECT_EQ(State(), kStateSettle);
    EXPECT_EQ(Next(), kStatePrompt);
}

TEST_F(Ov23HandlersTest, TheDescriptionButtonOnTheHeldListWaitsThenDescribes) {
    struct Case {
        u32 listState, pressed;
        bool described;
    } cases[] = {{3, kDescriptionButton, true}, {3, windows::kKeyA, false}, {4, kDescriptionButton, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.listState) + " " + std::to_string(c.pressed));
        UseGameState();
        Held(0, 10, 3);
        Held(1, 20, 5);
        heldUnderCursor = 1;
        At(kStateHeldList);
        const u32 list = List();
        ListState(list, c.listState);
        Press(c.pressed);
        Frame();
        if (!c.described) {
            EXPECT_EQ(State(), kStateHeldList);
            EXPECT_TRUE(Sounds().empty());
            Call(G01RecListDestroy_routine, {});
            continue;
        }
        EXPECT_EQ(Sounds(), std::vector<u32>{100}) << "sound 0 of the table";
        EXPECT_EQ(Peek32(w + kWHeldIndex), 1u);
        EXPECT_EQ(Peek16(w + kWRecId), 20u);
        EXPECT_TRUE(Closed(list));
        EXPECT_EQ(List(), kNoWindow);
        EXPECT_EQ(State(), kStateWait);
        // The wait of 5 runs six frames, then the description opens.
        for (int frame = 0; frame < 5; frame++) Frame();
        EXPECT_EQ(State(), kStateWait);
        Frame();
        EXPECT_EQ(State(), 18u);
        EXPECT_EQ(PeekS32(w + kWWait), -1);
        const u32 desc = Peek8(w + kWDesc);
        EXPECT_TRUE(IsOpen(desc, WinKindECreate_routine.address));
        EXPECT_EQ(LastMade(WinKindECreate_routine.address).s1, 0x29D1u + 20);
        // Closing it returns to the list.
        Frame();
        EXPECT_EQ(State(), 18u);
        CloseKindE(desc);
        Frame();
        EXPECT_TRUE(Gone(desc, WinKindECreate_routine.address));
        EXPECT_EQ(Peek8(w + kWDesc), kNoWindow);
        EXPECT_EQ(State(), kStateHeldList);
        Call(G01RecListDestroy_routine, {});
    }
}

TEST_F(Ov23HandlersTest, HeldActionsGoBackToTheListOrSettleToTheirNextState) {
    struct Case {
        u32 state, id, value;
        u32 stateAfter, next;
        bool listKept;
    } cases[] = {
        {16, 20, 1, 15, 0x77, true},          {16, 20, 2, kStateSettle, 19, false},
        {16, 183, 2, kStateSettle, 9, false}, {17, 183, 2, kStateSettle, 20, false},
        {16, 20, 6, kStateSettle, 18, false}, {17, 20, 6, kStateSettle, 18, false},
        {16, 20, 0, 16, 0x77, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.value));
        Held(0, c.id, 1);
        Enter(kStateHeldList);
        const u32 list = List();
        InHand(c.id, 1);
        At(c.state);
        Plant32(w + kWNext, 0x77);
        const u32 menu = Menu();
        if (c.value == 1) {
            CancelMenu(menu); // the closing item's value
        } else if (c.value != 0) {
            Choose(menu, c.value == 2 ? 0 : 1);
        }
        Frame();
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Closed(menu), c.value != 0);
        EXPECT_EQ(Closed(list), !c.listKept);
        EXPECT_EQ(List(), c.listKept ? list : kNoWindow);
        ASSERT_EQ(Count(kListForwardA), c.value == 1 ? 1u : 0u);
        if (c.value == 1) {
            EXPECT_EQ(CallsTo(kListForwardA)[0].r0, list) << "the list gets its window back";
        }
        Call(Ov23MenuBDismiss_routine, {});
        Call(G01RecListDestroy_routine, {});
    }
}

TEST_F(Ov23HandlersTest, ConfirmingAStoreMovesTheRecords) {
    struct Case {
        u32 state;
        std::vector<u32> marks;
        Recs held, stored;
        u32 stateAfter, wait, next;
    } cases[] = {
        {19, {}, {{10, 3}}, {{5, 1}, {20, 5}}, 21, 0x55, 13},
        {39, {}, {{10, 3}}, {{5, 1}, {20, 5}}, 21, 0x55, 13},
        {20, {0, 1}, {}, {{5, 1}, {10, 3}, {20, 5}}, kStateWait, 6, 22},
        {40, {1}, {{10, 3}}, {{5, 1}, {20, 5}}, kStateWait, 6, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        UseGameState();
        Held(0, 10, 3);
        Held(1, 20, 5);
        Stored(0, 5, 1);
        InHand(20, 5, 1);
        Plant32(w + kWWait, 0x55);
        At(c.state == 19 || c.state == 20 ? c.state + 20 : c.state); // the confirmation menu
        Plant32(w + kWState, c.state);
        Plant32(w + kWMode, 0);
        for (u32 m : c.marks) MarkHeld(m);
        Choose(Menu(), 0); // value 4
        const u32 menu = Menu();
        Put8(Object(Box()) + windows::kBoxBusy, 1); // a store's confirmation does not wait for the box
        Frame();
        EXPECT_EQ(HeldRecords(), c.held);
        EXPECT_EQ(StoredList(), c.stored);
        EXPECT_TRUE(Closed(menu));
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Peek32(w + kWWait), c.wait);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Bytes(RecListMarks(), 200), std::vector<u8>(200, 0));
        if (c.stateAfter == 21) {
            EXPECT_EQ(Texts(), std::vector<u32>{799}) << "the store reported at once";
        }
        ReadText(Box());
    }
}

TEST_F(Ov23HandlersTest, DecliningAConfirmationWaitsBeforeTheListOrTheView) {
    struct Case {
        u32 state, value, next;
    } cases[] = {{19, 5, 15}, {39, 1, 15}, {20, 5, 15}, {40, 1, 15},
                 {30, 5, 25}, {37, 1, 25}, {31, 5, 26}, {38, 1, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        At(37);
        Plant32(w + kWState, c.state);
        const u32 menu = Menu();
        if (c.value == 5) {
            Choose(menu, 1);
        } else {
            CancelMenu(menu);
        }
        Frame();
        EXPECT_TRUE(Closed(menu));
        EXPECT_EQ(State(), kStateWait);
        EXPECT_EQ(Peek32(w + kWWait), 5u);
        EXPECT_EQ(Next(), c.next);
        ASSERT_EQ(CallsTo(TextBoxStepA_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(TextBoxStepA_routine.address)[0].r0, Box());
    }
}

TEST_F(Ov23HandlersTest, TheStoredViewTakesTheEntryUnderTheCursorOrTheMarkedOnes) {
    struct Case {
        const char* what;
        std::vector<u32> marks;
        bool cancelled;
        u32 state, next, index;
    } cases[] = {
        {"no mark", {}, false, 27, 0x77, 1},
        {"one mark", {2}, false, 27, 0x77, 2},
        {"two marks", {0, 2}, false, 28, 0x77, 0x7777},
        {"cancelled", {}, true, kStateSettleView, 1, 0x7777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseGameState();
        Stored(0, 5, 1);
        Stored(1, 6, 2);
        Stored(2, 7, 3);
        Put16(w + kWStoredIndex, 0x7777);
        At(kStateStoredView);
        Plant32(w + kWNext, 0x77);
        for (u32 m : c.marks) MarkStored(m);
        const u32 view = View();
        ListCursor(view, 1);
        ListEnd(view, c.cancelled);
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Peek16(w + kWStoredIndex), c.index);
        if (c.cancelled) {
            EXPECT_TRUE(Closed(view));
            EXPECT_EQ(G01Work(), 0u);
            EXPECT_EQ(View(), kNoWindow);
            continue;
        }
        EXPECT_EQ(Peek16(kG01 + 2), 1u) << "the view's position on the chosen row";
        if (c.state == 27) {
            EXPECT_EQ(Peek16(w + kWRecId), 4u + c.index + 1);
            EXPECT_EQ(Peek16(w + kWRecValue), c.index + 1);
        }
        EXPECT_FALSE(Closed(view)) << "the view stays for the action menu";
        Call(Ov23MenuBDismiss_routine, {});
        Call(G01WorkDestroy_routine, {});
    }
}

TEST_F(Ov23HandlersTest, TheDescriptionButtonOnTheViewSettlesToTheDescription) {
    Stored(0, 5, 1);
    Stored(1, 0x8123, 0xFEDC);
    At(kStateStoredView);
    const u32 view = View();
    ListCursor(view, 1);
    Press(kDescriptionButton);
    Put8(w + kWRecFlags, 9);
    Put8(w + kWRec + 1, 0x44);
    Frame();
    EXPECT_EQ(Sounds(), std::vector<u32>{100});
    EXPECT_EQ(Peek16(w + kWStoredIndex), 1u);
    EXPECT_EQ(Peek16(w + kWRecId), 0x8123u);
    EXPECT_EQ(Peek16(w + kWRecValue), 0xFEDCu);
    EXPECT_EQ(Peek8(w + kWRecFlags), 0u);
    EXPECT_EQ(Peek8(w + kWRec + 1), 0x44u) << "only the flags byte cleared";
    EXPECT_TRUE(Closed(view));
    EXPECT_EQ(View(), kNoWindow);
    EXPECT_EQ(State(), kStateSettleView);
    EXPECT_EQ(Next(), 29u);
    // Three frames of settling, then the description of the entry.
    Frame();
    Frame();
    EXPECT_EQ(State(), kStateSettleView);
    Frame();
    EXPECT_EQ(State(), 29u);
    EXPECT_EQ(Peek32(w + kWSettle), 0u);
    EXPECT_EQ(LastMade(WinKindECreate_routine.address).s1, (0x29D1u + 0xFFFF8123u) & 0xFFFF);
}

TEST_F(Ov23HandlersTest, StoredActionsGoBackToTheViewOrSettleToTheirNextState) {
    struct Case {
        u32 state, value, heldCapacity;
        u32 stateAfter, next;
    } cases[] = {
        {27, 1, 50, kStateStoredView, 0x77},
        {27, 3, 50, kStateSettleView, 30},
        {28, 3, 50, kStateSettleView, 31},
        {27, 3, 1, kStateSettleView, 6},
        {28, 3, 1, kStateSettleView, 6},
        {27, 6, 50, kStateSettleView, 29},
        {28, 0, 50, 28, 0x77}, // nothing chosen yet: the menu and the view stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.value));
        UseGameState();
        Held(0, 10, 3);
        Stored(0, 5, 1);
        heldCapacity = c.heldCapacity;
        Enter(kStateStoredView);
        const u32 view = View();
        At(c.state);
        Plant32(w + kWNext, 0x77);
        const u32 menu = Menu();
        if (c.value == 1) {
            CancelMenu(menu);
        } else if (c.value != 0) {
            Choose(menu, c.value == 3 ? 0 : 1);
        }
        Frame();
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Closed(menu), c.value != 0);
        EXPECT_EQ(Closed(view), c.value != 1 && c.value != 0);
        ASSERT_EQ(Count(kViewForward), c.value == 1 ? 1u : 0u);
        if (c.value == 1) {
            EXPECT_EQ(CallsTo(kViewForward)[0].r0, view) << "the view gets its window back";
        }
        Call(G01WorkDestroy_routine, {});
    }
}

TEST_F(Ov23HandlersTest, ConfirmingATakeMovesTheEntriesThenWaits) {
    struct Case {
        u32 state;
        std::vector<u32> marks;
        Recs held, stored;
        u32 next;
    } cases[] = {
        {30, {}, {{10, 3}, {6, 2}}, {{5, 1}}, 32},
        {37, {}, {{10, 3}, {6, 2}}, {{5, 1}}, 32},
        {31, {0, 1}, {{10, 3}, {5, 1}, {6, 2}}, {}, 33},
        {38, {0}, {{10, 3}, {5, 1}}, {{6, 2}}, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        UseGameState();
        Held(0, 10, 3);
        Stored(0, 5, 1);
        Stored(1, 6, 2);
        InHand(6, 2, 0, 1);
        At(37);
        Plant32(w + kWState, c.state);
        for (u32 m : c.marks) MarkStored(m);
        const u32 menu = Menu();
        Choose(menu, 0);
        if (c.state == 31 || c.state == 38) {
            Put8(Object(Box()) + windows::kBoxBusy, 1);
            Frame();
            EXPECT_EQ(State(), c.state) << "the marked take waits for the text";
            ReadText(Box());
        }
        Frame();
        EXPECT_EQ(HeldRecords(), c.held);
        EXPECT_EQ(StoredList(), c.stored);
        EXPECT_TRUE(Closed(menu));
        EXPECT_EQ(State(), kStateWait);
        EXPECT_EQ(Peek32(w + kWWait), 5u);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Bytes(G01Marks(), 1000), std::vector<u8>(1000, 0));
    }
}

TEST_F(Ov23HandlersTest, SettleStatesDismissFirstAndEnterOnTheThirdFrame) {
    for (u32 settle : {kStateSettleView, kStateSettle}) {
        SCOPED_TRACE(settle);
        At(37);
        const u32 menu = Menu();
        Put8(w + kWView, 0x33);
        InState(settle, 2);
        Plant32(w + kWSettle, 0);
        Frame();
        EXPECT_TRUE(Closed(menu));
        EXPECT_EQ(View(), settle == kStateSettleView ? kNoWindow : 0x33u);
        EXPECT_EQ(Peek32(w + kWSettle), 1u);
        Frame();
        EXPECT_EQ(State(), settle);
        EXPECT_EQ(Peek32(w + kWSettle), 2u);
        Frame();
        EXPECT_EQ(State(), 2u);
        EXPECT_EQ(Peek32(w + kWSettle), 0u);
        EXPECT_EQ(Texts(), std::vector<u32>{811});
        ReadText(Box());
    }
}

TEST_F(Ov23HandlersTest, TheWaitCountsDownToMinusOne) {
    for (u32 n : {0u, 1u, 6u}) {
        SCOPED_TRACE(n);
        InState(kStateWait, 2);
        Plant32(w + kWWait, n);
        for (u32 frame = 0; frame < n; frame++) {
            Frame();
            ASSERT_EQ(State(), kStateWait);
        }
        Frame();
        EXPECT_EQ(State(), 2u);
        EXPECT_EQ(PeekS32(w + kWWait), -1);
        ReadText(Box());
    }
}

TEST_F(Ov23HandlersTest, SmallStates) {
    // 25 enters its next state at once; 45 goes back to the list's state
    // without its entry; 34 closes the message and parks in 46.
    InState(25, 2);
    Frame();
    EXPECT_EQ(State(), 2u);
    ReadText(Box());
    InState(45);
    ForgetCalls();
    Frame();
    EXPECT_EQ(State(), kStateHeldList);
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no entry ran";
    InState(34);
    Put8(Object(Box()) + windows::kBoxBusy, 1);
    Frame();
    EXPECT_EQ(State(), 34u);
    ReadText(Box());
    ForgetCalls();
    Frame();
    EXPECT_EQ(State(), kStateClosed);
    ASSERT_EQ(Count(TextBoxStepC_routine.address), 1u);
    ASSERT_EQ(Count(TextBoxStepA_routine.address), 1u);
    EXPECT_EQ(CallsTo(TextBoxStepC_routine.address)[0].r0, Box());
    EXPECT_EQ(CallsTo(TextBoxStepA_routine.address)[0].r0, Box());
    EXPECT_TRUE(Before(TextBoxStepC_routine.address, TextBoxStepA_routine.address));
}

// One record stored, frame by frame, as the sequencer runs the screen: the
// main menu, the list, the action menu, the question, the move, the prompt
// and the way out; the script mode gets its 0 and the block is freed.
TEST_F(Ov23HandlersTest, StoringOneRecordFromStartToEnd) {
    Call(Ov23Exit_routine, {});
    UseWindowSlots();
    UseGameState();
    made.clear();
    Held(0, 20, 5);
    Stored(0, 5, 1);
    const u32 descriptor = kData + 0x800;
    Plant32(descriptor + proc::kGroup, 0);
    Plant32(descriptor + proc::kStart, Ov23Start_routine.address);
    Plant32(descriptor + proc::kExit, Ov23Exit_routine.address);
    Plant32(descriptor + proc::kUpdate, Ov23Update_routine.address);
    for (u32 i = 0; i < proc::kDescBytes; i += 4) Plant32(kSequencer + proc::kCurrent + i, Peek32(descriptor + i));
    Plant32(kSequencer + proc::kState, proc::kStartDue);
    Put8(kReady, 0);
    // What the player does once the screen waits for it, by state.
    int frames = 0, mainMenus = 0;
    std::vector<u32> states;
    for (; frames < 60 && (frames == 0 || W() != 0); frames++) {
        Call(ProcMgrRun_routine, {});
        if (W() == 0) break;
        const u32 state = State();
        if (states.empty() || states.back() != state) states.push_back(state);
        if (Box() != kNoWindow && !Closed(Box())) ReadText(Box());
        const u32 menu = Menu();
        const bool menuOpen = menu != kNoWindow && IsOpen(menu, MenuBCreate_routine.address);
        if (state == kStateMainMenu && menuOpen) Choose(menu, mainMenus++ == 0 ? 0 : 3); // store, then leave
        if (state == 14 && List() != kNoWindow) ListEnd(List(), false);
        if (state == 16 && menuOpen) Choose(menu, 0);
        if (state == 39 && menuOpen) Choose(menu, 0);
    }
    EXPECT_EQ(HeldRecords(), Recs{});
    EXPECT_EQ(StoredList(), (Recs{{5, 1}, {20, 5}}));
    EXPECT_EQ(states, (std::vector<u32>{0, 35, 12, 14, 16, 42, 36, 39, 21, 1, 35, 3, 4}));
    EXPECT_TRUE(PostedReady());
    EXPECT_EQ(Posted(), 0u);
    EXPECT_EQ(W(), 0u) << "the exit freed the block";
    EXPECT_EQ(Peek32(kSequencer + proc::kState), proc::kIdle);
    EXPECT_LT(frames, 60);
}

} // namespace
} // namespace ov23_handlers_test
