// The new-member screen's per-frame update over the real text box, menus,
// overlay 11's task manager and chooser: the message wait, the prompt, the
// end, the menus, the chooser's two endings, the driver's, the closing wait,
// the dialogs and text entry with the name they hand over, the counts; and a
// new member made, named and raised frame by frame from the opening to the
// end.
#include <string>
#include <vector>

#include "game/overlays/ov24/tests/member_screen_fixture.h"

namespace ov24_update_test {
namespace {
using namespace ov24test;

// The random state that makes Rand16Next's next value leave `remainder` by 100.
u32 StateFor(u32 remainder) {
    for (u32 s = 0; s < 0x10000; s++)
        if (((s * 109 + 1021) & 0xFFFF) % 100 == remainder) return s;
    return 0;
}

class Ov24UpdateTest : public MemberScreenTest {
protected:
    void SetUp() override {
        MemberScreenTest::SetUp();
        w = Start();
        ReadText(Box());
        printed.clear();
        ForgetCalls();
    }
    u32 w = 0;
};

TEST_F(Ov24UpdateTest, TheMessageWaitWaitsForTheTaskAndTheText) {
    for (u32 state : {2u, 13u, 27u, 37u, 39u, 100u}) {
        SCOPED_TRACE(state);
        InState(state, 17);
        TaskBusy(true);
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Frame(), 0u);
            watch.ExpectUnchanged(); // the task busy: the state stays
        }
        TaskBusy(false);
        Put8(Object(Box()) + windows::kBoxBusy, 1);
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Frame(), 0u);
            watch.ExpectUnchanged(); // the text still shown
        }
        ReadText(Box());
        ForgetCalls();
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(State(), 17u);
        EXPECT_EQ(CallsTo(TextBoxStepC_routine.address).at(0).r0, Box());
        EXPECT_EQ(Peek32(w + kWCountdown), 20u) << "17's entry ran";
    }
}

TEST_F(Ov24UpdateTest, ThePromptOpensTheMainMenuOnceRead) {
    for (u32 state : {0u, 1u}) {
        SCOPED_TRACE(state);
        InState(state);
        Put8(Object(Box()) + windows::kBoxBusy, 1);
        Frame();
        EXPECT_EQ(State(), state);
        ReadText(Box());
        ForgetCalls();
        Frame();
        EXPECT_EQ(State(), 26u);
        EXPECT_TRUE(IsOpen(Menu(), MenuBCreate_routine.address));
        EXPECT_TRUE(Before(MenuBCreate_routine.address, TextBoxStepC_routine.address)) << "the menu first";
        ASSERT_EQ(CallsTo(TextBoxStepC_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(TextBoxStepC_routine.address)[0].r0, Box());
        Call(Ov24MenuClose_routine, {});
    }
}

TEST_F(Ov24UpdateTest, StateFourEndsTheScreen) {
    InState(kStateEnd);
    EXPECT_EQ(Frame(), 3u);
    EXPECT_EQ(Count(Ov11WorkFlagSet_routine.address), 1u);
    EXPECT_EQ(State(), kStateEnd);
}

TEST_F(Ov24UpdateTest, TheMainMenu) {
    // Items {7, 6} closed by 1; and a third menu whose item is 3.
    struct Case {
        int item; // -1: cancelled (1), -2: still open
        u32 count5032;
        u32 state, lastChoice;
    } cases[] = {{-1, 0, 3, 0x99}, {1, 0, 2, 6}, {0, 0, 9, 7},      {0, 1, 7, 7},
                 {0, 2, 6, 7},     {0, 3, 5, 7}, {0, 0xFFFF, 5, 7}, {-2, 0, 26, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " " + std::to_string(c.count5032));
        Kind(3);
        Put16(kGameState + gamestate::kCounterHalfC, c.count5032);
        Set(26);
        const u32 menu = Menu();
        Plant32(w + kWLastChoice, 0x99);
        if (c.item == -1) CancelMenu(menu);
        if (c.item >= 0) Choose(menu, static_cast<u32>(c.item));
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek32(w + kWLastChoice), c.lastChoice);
        EXPECT_EQ(Closed(menu), c.item != -2);
        Call(Ov24MenuClose_routine, {});
        ReadText(Box());
    }
}

TEST_F(Ov24UpdateTest, TheSecondMenu) {
    struct Case {
        u32 state;
        int item;
        u32 stateAfter;
    } cases[] = {{14, 0, 20}, {29, 1, 17}, {29, -1, 17}, {14, -2, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        for (u32 i = 5; i < kMemberCount; i++) Put8(Member(i), 1); // the chooser path of 19
        Set(29);
        const u32 menu = Menu();
        Plant32(w + kWState, c.state);
        if (c.item == -1) CancelMenu(menu);
        if (c.item >= 0) Choose(menu, static_cast<u32>(c.item));
        Frame();
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Closed(menu), c.item != -2);
        Call(Ov24MenuClose_routine, {});
    }
}

TEST_F(Ov24UpdateTest, TheChoosersEndings) {
    struct Case {
        u32 phase, result;
        u32 state, member;
        bool released;
    } cases[] = {
        {3, 3, 38, 0x02345678, true}, {3, 4, 17, 0x77, true}, {1, 0, 20, 0x77, false}, {3, 2, 20, 0x77, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        InState(20);
        Plant32(w + kWMember, 0x77);
        const u32 chooser = Chooser(c.phase, c.result, 0x02345678);
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek32(w + kWMember), c.member);
        EXPECT_EQ(Peek32(kChooserCell), c.released ? 0u : chooser);
        Plant32(kChooserCell, 0);
        ReadText(Box());
    }
}

TEST_F(Ov24UpdateTest, TheBoxClosesBeforeTheDriverAndTheDriverEndsTheScreen) {
    InState(23);
    Put8(Object(Box()) + windows::kBoxBusy, 1);
    Frame();
    EXPECT_EQ(State(), 23u);
    const u32 box = Box();
    ReadText(box);
    Frame();
    EXPECT_TRUE(Closed(box));
    EXPECT_EQ(Box(), kNoWindow);
    EXPECT_EQ(State(), 24u);
    EXPECT_EQ(Count(StateDispatch77Open_routine.address), 1u);
    driverResults = {0, 2, 0xFFFFFFFF};
    Frame();
    Frame();
    EXPECT_EQ(State(), 24u);
    EXPECT_EQ(Count(StateDispatch77Close_routine.address), 0u);
    Frame();
    EXPECT_EQ(Count(StateDispatch77Close_routine.address), 1u);
    EXPECT_EQ(State(), kStateEnd);
    driverResults = {1};
    InState(24);
    Frame();
    EXPECT_EQ(State(), kStateEnd);
}

TEST_F(Ov24UpdateTest, TheClosingWaitParksInState39) {
    InState(kStateCloseWait);
    TaskBusy(true);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Frame();
        watch.ExpectUnchanged();
    }
    TaskBusy(false);
    Put8(Object(Box()) + windows::kBoxBusy, 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Frame();
        watch.ExpectUnchanged();
    }
    ReadText(Box());
    const u32 box = Box();
    ForgetCalls();
    printed.clear();
    Frame();
    EXPECT_EQ(State(), kStateClosing);
    EXPECT_TRUE(printed.empty()) << "no entry runs";
    ExpectCallsTo(TextBoxStepC_routine, {{box}});
    ExpectCallsTo(TextBoxStepA_routine, {{box}});
    EXPECT_TRUE(Before(TextBoxStepC_routine.address, TextBoxStepA_routine.address));
    EXPECT_EQ(Peek8(Object(Panel()) + windows::kPicShowRequest), 0u);
    // 39 waits like any message and then enters +8.
    Plant32(w + kWNext, kStateEnd);
    Frame();
    EXPECT_EQ(State(), kStateEnd);
}

TEST_F(Ov24UpdateTest, TheKindDMenuOfState30ClosesOnTheFirstFrame) {
    const u32 list = Call(MenuDCreate_routine, {0, 0, 0, 0}, {0, 1, 8}).r0;
    Put8(w + kWListMenu, list);
    InState(30, 2);
    Plant32(w + kWCount, 0);
    Frame();
    EXPECT_EQ(Peek32(w + kWCount), 1u);
    EXPECT_TRUE(Closed(list));
    EXPECT_EQ(CallsTo(WindowEraseCells_routine.address).at(0).r0, list);
    Frame();
    EXPECT_EQ(State(), 30u);
    Frame();
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Peek32(w + kWCount), 0u);
}

TEST_F(Ov24UpdateTest, TheNameDialogHandsItsTextOn) {
    for (u32 state : {32u, 33u}) {
        SCOPED_TRACE(state);
        InState(state);
        Fill(w + kWName, 20, 0x77);
        Fill(w + kWEntryText, 32, 0x77);
        dialogResults = {0, 2, 3};
        Frame();
        Frame();
        EXPECT_EQ(State(), state);
        Frame();
        EXPECT_EQ(State(), 36u);
        EXPECT_EQ(String(w + kWName), "Quillon the named");
        EXPECT_EQ(String(w + kWEntryText), "Quillon the name") << "16 bytes and a terminator";
        EXPECT_EQ(Peek8(w + kWEntryText + 16), 0u);
    }
}

TEST_F(Ov24UpdateTest, TheTextEntryKeepsTheNameOrAsksAgain) {
    struct Case {
        u32 result, after, state;
    } cases[] = {{0, 16, kStateMessageWait}, {1, 33, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        InState(34);
        entryResults = {0xFFFFFFFF, c.result};
        Frame();
        EXPECT_EQ(State(), 34u);
        Frame();
        EXPECT_EQ(State(), 35u);
        EXPECT_EQ(Peek32(w + kWAfterEntry), c.after);
        closeResults = {0, 0, 1};
        Plant32(w + kWMember, Member(3));
        ForgetCalls();
        Frame();
        Frame();
        EXPECT_EQ(State(), 35u);
        Frame();
        EXPECT_EQ(State(), c.state) << "16 names the member and waits in 27";
        if (c.after == 16) {
            EXPECT_EQ(Next(), 21u);
        } else {
            EXPECT_EQ(Count(DlgA488Open_routine.address), 1u);
        }
        ReadText(Box());
    }
    // Dialog A closed, the entry opens.
    InState(36);
    closeResults = {0, 1};
    Frame();
    EXPECT_EQ(State(), 36u);
    Frame();
    EXPECT_EQ(State(), 34u);
    EXPECT_EQ(Count(TextEntryOpen_routine.address), 1u);
}

TEST_F(Ov24UpdateTest, ThePauseBeforeTheNameRunsElevenFrames) {
    Set(38);
    for (int frame = 1; frame <= 10; frame++) {
        Frame();
        ASSERT_EQ(State(), 38u) << frame;
    }
    Frame();
    EXPECT_EQ(State(), 31u);
    EXPECT_EQ(PeekS32(w + kWCount), -1);
}

// A new member as the player makes one: the menu's new-member choice, the
// count and introductions, the second menu, the member made in the roster's
// list, the pause, the name dialog and the text entry, the name and raised
// values written, no record by chance, and the end.
TEST_F(Ov24UpdateTest, ANewMemberFromTheOpeningToTheEnd) {
    Kind(0x25);
    Put16(kGameState + gamestate::kCounterHalfC, 0);
    Put16(kRandState, StateFor(99));
    dialogResults = {3};
    entryResults = {0};
    std::vector<u32> states{State()};
    u32 result = 0;
    int frames = 0;
    for (; frames < 120 && result != kEndCode; frames++) {
        result = Frame();
        if (State() != states.back()) states.push_back(State());
        if (Box() != kNoWindow) ReadText(Box());
        const u32 menu = Menu();
        if (menu != kNoWindow && IsOpen(menu, MenuBCreate_routine.address)) Choose(menu, 0);
    }
    EXPECT_EQ(result, kEndCode);
    EXPECT_EQ(states, (std::vector<u32>{0, 26, 9, 27, 29, 38, 31, 32, 36, 34, 35, 27, kStateEnd}));
    const u32 m = Member(5);
    EXPECT_EQ(Peek8(m), 1u);
    EXPECT_EQ(Peek16(m + 4), 0x25u);
    EXPECT_EQ(String(m + kMemName, 10), "Quillon th");
    EXPECT_EQ(KindNow(), 0u);
    EXPECT_TRUE(HeldRecords().empty());
}

} // namespace
} // namespace ov24_update_test
