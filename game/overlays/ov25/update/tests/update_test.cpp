// The exchange screen's per-frame update over the real text box, menus and
// input channel: the message wait, the prompt, the end, overlay 11's list
// menu (left, chosen, the detail button in the same frame as a choice), the
// confirmation, the detail window, the exchange's price test, the closing
// messages, the main menu's choices and the settle counts; and an exchange
// frame by frame from the opening to the end.
#include <string>
#include <vector>

#include "game/overlays/ov25/tests/exchange_screen_fixture.h"

namespace ov25_update_test {
namespace {
// The follow-up word a frame leaves alone, whole: a narrow store over it shows.
constexpr fen::u32 kNextKept = 0x77777777;
using namespace ov25test;
using Recs = std::vector<std::pair<s32, u32>>;
constexpr u32 kStart = windows::kKeyStart;

class Ov25UpdateTest : public ExchangeScreenTest {
protected:
    void SetUp() override {
        ExchangeScreenTest::SetUp();
        w = Start();
        ReadText(Box());
        printed.clear();
        ForgetCalls();
    }
    u32 w = 0;
};

TEST_F(Ov25UpdateTest, TheMessageWaitEntersTheNextStateOnceTheTextIsRead) {
    for (u32 state : {2u, 11u, 17u, 21u, 27u, 28u, 32u, 70u}) {
        SCOPED_TRACE(state);
        InState(state, 19);
        Put8(Object(Box()) + windows::kBoxBusy, 1);
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Frame(), 0u);
            watch.ExpectUnchanged(); // the text still shown: the state stays
        }
        ReadText(Box());
        Plant32(w + kWResult, 0);
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(State(), 19u);
        EXPECT_EQ(Peek32(w + kWResult), 7u) << "19's entry ran";
    }
}

TEST_F(Ov25UpdateTest, ThePromptAndTheEnd) {
    for (u32 state : {0u, 1u}) {
        InState(state, kNextKept);
        ForgetCalls();
        Frame();
        EXPECT_EQ(State(), 26u);
        EXPECT_TRUE(Before(MenuBCreate_routine.address, TextBoxStepC_routine.address));
        Call(Ov25MenusClose_routine, {});
    }
    InState(kStateEnd, kNextKept);
    EXPECT_EQ(Frame(), 3u);
    EXPECT_EQ(State(), kStateEnd);
}

TEST_F(Ov25UpdateTest, TheListMenuLeftChosenOrLookedInto) {
    struct Case {
        const char* what;
        u32 poll, idle, pressed;
        u32 state, next;
        u32 takes;
        bool menuOpen, sound;
    } cases[] = {
        {"running", 0, 0, 0, 12, kNextKept, 0, false, false},
        {"left", 2, 1, kStart, kStateListGone, 1, 0, false, false},
        {"chosen", 3, 0, 0, 14, kNextKept, 1, true, false},
        {"chosen, then START while the list waits", 3, 1, kStart, kStateListGone, 15, 2, false, true},
        {"START while the list waits", 0, 1, kStart, kStateListGone, 15, 1, false, true},
        {"another button", 0, 1, windows::kKeyA, 12, kNextKept, 0, false, false},
        {"START while the list does not wait", 0, 0, kStart, 12, kNextKept, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InState(12, kNextKept);
        pollResult = c.poll;
        idle = c.idle;
        taken = {0x21, 0x31};
        Chosen(0, 0);
        Press(c.pressed);
        ForgetCalls();
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Count(Ov11RecMenuTake_routine.address), c.takes);
        for (const fentest::Call& t : CallsTo(Ov11RecMenuTake_routine.address)) EXPECT_EQ(t.r0, w + kWChosen);
        if (c.takes != 0) {
            EXPECT_EQ(Peek16(w + kWChosenId), 0x21u);
            EXPECT_EQ(Peek16(w + kWChosenValue), 0x31u);
        }
        EXPECT_EQ(Menu() != kNoWindow && IsOpen(Menu(), MenuBCreate_routine.address), c.menuOpen)
            << "the confirmation, or closed again";
        EXPECT_EQ(Requested(kSound74), c.sound ? std::vector<u32>{kStartSound} : std::vector<u32>{});
        if (c.sound) {
            EXPECT_EQ(CallsTo(kSound74)[0].r1, 0x100u);
        }
        Call(Ov25MenusClose_routine, {});
    }
}

TEST_F(Ov25UpdateTest, TheConfirmation) {
    struct Case {
        int item; // -1 cancelled (1), -2 open
        u32 state, next;
        bool reactivated;
    } cases[] = {{-1, 13, kNextKept, true},
                 {1, kStateListGone, 15, false},
                 {0, kStateListGone, 16, false},
                 {-2, 14, kNextKept, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Set(14);
        const u32 menu = Menu();
        Plant32(w + kWNext, kNextKept);
        if (c.item == -1) CancelMenu(menu);
        if (c.item >= 0) Choose(menu, static_cast<u32>(c.item));
        ForgetCalls();
        printed.clear();
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Closed(menu), c.item != -2);
        EXPECT_EQ(Count(Ov11RecMenuReactivate_routine.address), c.reactivated ? 1u : 0u);
        EXPECT_EQ(Count(CatalogOpen_routine.address), 0u) << "13 set without its entry";
        Call(Ov25MenusClose_routine, {});
    }
}

TEST_F(Ov25UpdateTest, TheDetailWindowReturnsToTheList) {
    Chosen(5, 6);
    Set(15);
    const u32 e = Peek8(w + kWDetailWindow);
    Frame();
    EXPECT_EQ(State(), 15u);
    CloseKindE(e);
    ForgetCalls();
    Frame();
    EXPECT_TRUE(Gone(e, WinKindECreate_routine.address));
    EXPECT_EQ(Peek8(w + kWDetailWindow), kNoWindow);
    EXPECT_EQ(State(), 13u);
    EXPECT_EQ(Count(CatalogOpen_routine.address), 1u) << "13's entry opens the list again";
}

TEST_F(Ov25UpdateTest, TheExchangeNeedsAtLeastThePrice) {
    struct Case {
        s32 balance;
        int item;
        u32 state;
        bool sound;
    } cases[] = {{150, 0, 17, true},
                 {1000, 0, 17, true},
                 {149, 0, 9, false},
                 {-5, 0, 9, false},
                 {500, 1, kStateMessageWait, false}, // 18, back to the list after its message
                 {500, -1, kStateMessageWait, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " " + std::to_string(c.item));
        UseGameState();
        Held(0, 20, 0x50);
        Balance(c.balance);
        Chosen(20, 0x50);
        Set(29);
        const u32 menu = Menu(), side = Side();
        if (c.item == -1) CancelMenu(menu);
        if (c.item >= 0) Choose(menu, static_cast<u32>(c.item));
        ForgetCalls();
        Frame();
        EXPECT_TRUE(Closed(menu));
        EXPECT_TRUE(Gone(side, WinKindHOpen_routine.address));
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(BalanceNow(), c.state == 17 ? c.balance - 150 : c.balance);
        EXPECT_EQ(Requested(kSound80), c.sound ? std::vector<u32>{kExchangeSound} : std::vector<u32>{});
        if (c.sound) {
            EXPECT_TRUE(Before(kBalanceRoutine, kSound80)) << "the sound after the entry";
        }
        ReadText(Box());
    }
}

TEST_F(Ov25UpdateTest, TheClosingMessagesAfterTheExchange) {
    InState(19, kNextKept);
    Plant32(w + kPValue1, 0x99);
    Frame();
    EXPECT_EQ(Next(), 20u);
    EXPECT_EQ(State(), kStateMessageWait);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, kDoneText);
    EXPECT_EQ(printed[0].flags, kDoneFlags);
    EXPECT_EQ(printed[0].params, w + kWParams);
    InState(20, kNextKept);
    printed.clear();
    Frame();
    EXPECT_EQ(Next(), 1u);
    EXPECT_EQ(State(), kStateMessageWait);
    EXPECT_EQ(Peek32(w + kPValue1), 4u);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, 0x3E3u);
    EXPECT_EQ(printed[0].flags, kAfterFlags);
    EXPECT_EQ(printed[0].value2, 0u);
}

TEST_F(Ov25UpdateTest, TheClosingWaitParksInState32) {
    InState(25, kNextKept);
    Put8(Object(Box()) + windows::kBoxBusy, 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Frame();
        watch.ExpectUnchanged();
    }
    ReadText(Box());
    ForgetCalls();
    Frame();
    EXPECT_EQ(State(), kStateClosing);
    EXPECT_TRUE(Before(TextBoxStepC_routine.address, TextBoxStepA_routine.address));
    EXPECT_EQ(Peek8(Object(Panel()) + windows::kPicShowRequest), 0u);
    Plant32(w + kWNext, 12);
    Frame();
    EXPECT_EQ(State(), 12u) << "32 waits like a message";
}

TEST_F(Ov25UpdateTest, TheMainMenu) {
    struct Case {
        int item;
        u32 held, usable;
        u32 state, lastChoice;
    } cases[] = {{-1, 1, 1, 3, 0x99}, {1, 1, 1, 2, 6},  {0, 0, 1, 5, 7},
                 {0, 1, 0, 6, 7},     {0, 1, 1, 25, 7}, {-2, 1, 1, 26, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " " + std::to_string(c.held) + std::to_string(c.usable));
        UseGameState();
        if (c.held) Held(0, 20, 1);
        usable = c.usable;
        Set(26);
        const u32 menu = Menu();
        Plant32(w + kWLastChoice, 0x99);
        if (c.item == -1) CancelMenu(menu);
        if (c.item >= 0) Choose(menu, static_cast<u32>(c.item));
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek32(w + kWLastChoice), c.lastChoice);
        EXPECT_EQ(Closed(menu), c.item != -2);
        EXPECT_EQ(Count(Ov11RecMenuAnyUsable_routine.address), c.held && c.item == 0 ? 1u : 0u);
        Call(Ov25MenusClose_routine, {});
        ReadText(Box());
        ForgetCalls();
    }
}

TEST_F(Ov25UpdateTest, SettleStatesCloseFirstAndEnterOnTheThirdFrame) {
    for (u32 settle : {30u, kStateListGone}) {
        SCOPED_TRACE(settle);
        const u32 h = Call(WinKindHOpen_routine, {0, 0}).r0;
        Put8(w + kWCloseWindow, h);
        InState(settle, 19);
        Plant32(w + kWCount, 0);
        ForgetCalls();
        Frame();
        EXPECT_EQ(Count(Ov11RecMenuClose_routine.address), 1u);
        EXPECT_EQ(Gone(h, WinKindHOpen_routine.address), settle == 30);
        if (settle == 30) {
            EXPECT_EQ(CallsTo(WindowEraseCells_routine.address).at(0).r0, h);
        }
        Frame();
        EXPECT_EQ(State(), settle);
        Frame();
        EXPECT_EQ(State(), 19u);
        EXPECT_EQ(Peek32(w + kWCount), 0u);
        EXPECT_EQ(Count(Ov11RecMenuClose_routine.address), 1u);
        if (settle != 30) Call(WinKindHClose_routine, {h});
    }
}

// An exchange as the player makes one: the main menu's exchange, the list,
// the pair chosen and confirmed, the question, the price paid, the messages,
// the prompt and the way out.
TEST_F(Ov25UpdateTest, AnExchangeFromTheOpeningToTheEnd) {
    UseGameState();
    Held(0, 20, 0x50);
    Held(1, 30, 1);
    Balance(400);
    taken = {20, 0x50};
    std::vector<u32> states{State()};
    u32 result = 0;
    int frames = 0, mainMenus = 0;
    for (; frames < 80 && result != kEndCode; frames++) {
        pollResult = State() == 12 ? 3 : 0;
        result = Frame();
        if (State() != states.back()) states.push_back(State());
        if (Box() != kNoWindow) ReadText(Box());
        const u32 menu = Menu();
        if (menu == kNoWindow || !IsOpen(menu, MenuBCreate_routine.address)) continue;
        if (State() == 26) Choose(menu, mainMenus++ == 0 ? 0 : 2); // the exchange, then leave (1)
        if (State() == 14) Choose(menu, 0);                        // 7: ask
        if (State() == 29) Choose(menu, 0);                        // 4: exchange
    }
    EXPECT_EQ(result, kEndCode);
    EXPECT_EQ(states, (std::vector<u32>{0, 26, 25, kStateClosing, 12, 14, kStateListGone, kStateMessageWait, 29, 17,
                                        19, kStateMessageWait, 20, kStateMessageWait, 1, 26, 3, kStateEnd}));
    EXPECT_EQ(BalanceNow(), 250);
    EXPECT_EQ(HeldRecords(), (Recs{{30, 1}, {0x50, 0}}));
    EXPECT_EQ(Peek32(w + kWResult), 8u);
}

} // namespace
} // namespace ov25_update_test
