// The conversation screen's update, one frame at a time: the phases against
// the real script-host mailbox, and every state's handler: the text waits,
// overlay 11's list menu in its three modes, the choice menus with the price
// test over the real balance, the delays, the task waits against the real
// task manager, the member sub-screen's dialogs and the information windows.
#include <optional>
#include <string>
#include <vector>

#include "game/overlays/ov21/tests/conversation_fixture.h"

namespace update_test {
namespace {
using namespace ov21test;

constexpr u32 L(u32 pool) { return LiteralValue(pool); }
constexpr u32 kNoAction = 26; // a state whose entry action is empty

class Ov21UpdateTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        w = MakeWork();
        OpenWindows(w);
        Plant32(w + kWkPhase, 1);
        ForgetCalls();
    }
    u32 Update() { return CallSeeingWidths(Ov21Update_routine); }
    u32 Run(u32 state, u32 next = kNoAction) {
        Plant32(w + kWkState, state);
        Plant32(w + kWkNext, next);
        return Update();
    }
    void Busy(bool busy) { Put8(kManager + ov11tasks::kMgrRequested, busy ? 1 : 0); }
    void TextBusy(bool busy) { Put8(ObjectOf(Peek8(w + kWkTextBox)) + windows::kBoxBusy, busy ? 1 : 0); }
    void StartKey(bool pressed) {
        Put8(kChannels + 16, 1); // a new sample
        Put16(kChannels + 18, pressed ? 0x0008 : 0);
        Put16(kChannels + 20, 0);
    }
    u32 Counter() { return Peek32(w + kWkCounter); }
    u32 w = 0;
};

TEST_F(Ov21UpdateTest, PhasesHandRequestsToTheScriptAndEndTheScreen) {
    struct Case {
        u32 phase;
        bool scriptBusy;
        u32 phaseAfter, result;
        std::optional<u32> post;
    } cases[] = {
        {0, false, 4, 1, 0},
        {4, true, 4, 1, {}},
        {4, false, 1, 1, {}},
        {5, false, 5, 1, {}},
        {6, false, 4, 1, 1},
        {7, false, 4, 1, 2},
        {8, false, 4, 1, 3},
        {8, true, 8, 1, {}},
        {3, false, 3, 4, 0xFFFFFFFF},
        {9, false, 9, 1, {}},
        {0x80000000, false, 0x80000000, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        Plant32(w + kWkPhase, c.phase);
        Plant32(w + kWkState, kNoAction);
        Put8(kReady, c.scriptBusy ? 1 : 0);
        Plant32(kPosted, 0xDEAD);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Update(), c.result);
        // In the block, the phase alone (state 26's entry does nothing).
        watch.ExpectChangesWithin({{w, w + kWorkSize}}, {fentest::At32(w + kWkPhase, c.phaseAfter)});
        ExpectWorkWidths(watch);
        EXPECT_EQ(Peek32(kPosted), c.post ? *c.post : 0xDEADu);
    }
    // Phase 2: the text box and the portrait closed.
    const u32 box = Peek8(w + kWkTextBox), portrait = Peek8(w + kWkPortrait);
    Plant32(w + kWkPhase, 2);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(Peek32(w + kWkPhase), 3u);
    EXPECT_TRUE(WindowClosed(box));
    EXPECT_TRUE(WindowClosed(portrait));
}

TEST_F(Ov21UpdateTest, State4EndsThePhaseOfTheStates) {
    Update(); // state 65 with the task busy: nothing
    Busy(true);
    Run(4);
    EXPECT_EQ(Peek32(w + kWkPhase), 2u);
    ExpectCallsTo(TextBoxStepA_routine.address, {{Peek8(w + kWkTextBox)}});
    const auto erase = CallsTo(WindowEraseCells_routine.address);
    ASSERT_EQ(erase.size(), 1u);
    EXPECT_EQ(erase[0].r0, Peek8(w + kWkTextBox));
    EXPECT_EQ(Peek8(ObjectOf(Peek8(w + kWkPortrait)) + windows::kPicShowRequest), 0u);
}

TEST_F(Ov21UpdateTest, TextWaitsGoOnOnceTheTextBoxIsFree) {
    for (u32 state :
         {2u, 3u, 5u, 10u, 17u, 21u, 25u, 28u, 29u, 32u, 34u, 36u, 48u, 53u, 54u, 56u, 57u, 64u, 68u, 200u}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        TextBusy(true);
        Plant32(w + kWkState, state);
        Plant32(w + kWkNext, 60);
        fentest::MemoryWatch waiting = WatchMemory();
        Update();
        waiting.ExpectChangesWithin({{w, w + kWorkSize}}, {}); // the block waits untouched
        EXPECT_EQ(Count(TextBoxStepC_routine.address), 0u);
        TextBusy(false);
        fentest::MemoryWatch watch = WatchMemory();
        Update();
        watch.ExpectChangesWithin({{w, w + kWorkSize}}, {fentest::At32(w + kWkState, 60)}); // the next state entered
        ExpectWorkWidths(watch);
        ExpectCallsTo(TextBoxStepC_routine.address, {{Peek8(w + kWkTextBox)}});
    }
    // States 0 and 1 go to the main menu, and the text is done with after it opened.
    for (u32 state : {0u, 1u}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        TextBusy(true);
        Plant32(w + kWkState, state);
        Plant32(w + kWkNext, 60);
        {
            fentest::MemoryWatch waiting = WatchMemory();
            Update();
            waiting.ExpectChangesWithin({{w, w + kWorkSize}}, {}); // no menu while the text is up
        }
        EXPECT_EQ(Count(MenuBCreate_routine.address), 0u);
        EXPECT_EQ(Count(TextBoxStepC_routine.address), 0u);
        TextBusy(false);
        Update();
        EXPECT_EQ(State(), 27u);
        const auto order = CallOrder();
        const auto menu = std::find(order.begin(), order.end(), MenuBCreate_routine.address);
        const auto done = std::find(order.begin(), order.end(), TextBoxStepC_routine.address);
        EXPECT_TRUE(menu < done);
        Put8(w + kWkMenu, kNoWindow);
        Put8(w + kWkPanel, kNoWindow);
    }
}

TEST_F(Ov21UpdateTest, ListMenusFollowTheirPollInEachMode) {
    struct Case {
        const char* name;
        u32 state;
        u32 poll, idle;
        bool key;
        u32 marked;
        u32 stateAfter, nextAfter;
        u32 takeTo;   // where Ov11RecMenuTake wrote, 0 = not called
        u32 idleAsks; // a left or chosen list is done with there: only a list still open is asked
    } cases[] = {
        {"mode 0: left", 12, 2, 0, false, 0, 31, 1, 0, 0},
        {"mode 0: chosen", 13, 3, 0, false, 0, 14, kNoAction, kWkPair, 0},
        {"mode 0: start key", 12, 0, 1, true, 0, 67, 15, kWkPair, 1},
        {"mode 0: idle, no key", 12, 0, 1, false, 0, 12, kNoAction, 0, 1},
        {"mode 0: busy list", 13, 5, 0, true, 0, 13, kNoAction, 0, 1},
        {"mode 2: left", 49, 2, 0, false, 0, 50, 53, 0, 0},
        {"mode 2: chosen", 49, 3, 0, false, 0, 51, kNoAction, kWkPair, 0},
        {"mode 2: start key", 49, 1, 1, true, 0, 50, 52, kWkPair, 1},
        {"mode 3: left", 58, 2, 0, false, 0, 60, 64, 0, 0},
        {"mode 3: fewer marked than required", 59, 3, 0, false, 1, 62, kNoAction, kWkPairB, 0},
        {"mode 3: as many as required", 58, 3, 0, false, 2, 60, 16, 0, 0},
        {"mode 3: more than required", 58, 3, 0, false, 3, 58, kNoAction, 0, 0},
        {"mode 3: start key", 59, 4, 1, true, 0, 61, 63, kWkPairB, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        Put16(w + kWkRequired, 2);
        Ov11Returns(Ov11RecMenuPoll_routine.address, c.poll);
        Ov11Returns(Ov11RecMenuIdle_routine.address, c.idle);
        Ov11Returns(CatalogMarkedCount_routine.address, c.marked);
        StartKey(c.key);
        Plant32(w + kWkCounter, 7);
        Put8(w + kWkMenu, kNoWindow);
        Run(c.state);
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Next(), c.nextAfter);
        EXPECT_EQ(Count(Ov11RecMenuIdle_routine.address), c.idleAsks);
        const auto take = CallsTo(Ov11RecMenuTake_routine.address);
        ASSERT_EQ(take.size(), c.takeTo != 0 ? 1u : 0u);
        if (c.takeTo != 0) {
            EXPECT_EQ(take[0].r0, w + c.takeTo);
        }
        if (c.state <= 13 && c.poll == 2) {
            EXPECT_EQ(Counter(), 0u) << "state 31's wait starts from 0";
        }
        const bool keyed = c.key && c.idle != 0 && c.poll != 2 && c.poll != 3;
        ASSERT_EQ(Count(kKeySoundTarget), keyed ? 1u : 0u);
        if (keyed) {
            EXPECT_EQ(CallsTo(kKeySoundTarget)[0].r0, L(0x0238C8D4));
            EXPECT_EQ(CallsTo(kKeySoundTarget)[0].r1, 0x100u);
        }
        const bool counted = c.state >= 58 && c.poll == 3 && c.marked <= 2;
        EXPECT_EQ(Count(kSoundTableTarget), counted ? 1u : 0u);
        const auto lists = CallsTo(Ov11RecMenuMarkedLists_routine.address);
        ASSERT_EQ(lists.size(), c.marked == 2 && c.poll == 3 ? 1u : 0u);
        if (!lists.empty()) {
            EXPECT_EQ(lists[0].r0, w + kWkRecCount);
            EXPECT_EQ(lists[0].r1, w + kWkRecIndices);
            EXPECT_EQ(lists[0].r2, w + kWkStoreCount);
            EXPECT_EQ(lists[0].r3, w + kWkStoreIndices);
        }
        Put8(w + kWkMenu, kNoWindow);
    }
}

TEST_F(Ov21UpdateTest, ChoiceMenusOverTheListGoBackOrDescribe) {
    struct Case {
        u32 state, answer;
        u32 stateAfter, nextAfter;
        bool reactivated;
    } cases[] = {{14, 1, 13, kNoAction, true}, {14, 6, 67, 15, false}, {14, 3, 14, kNoAction, false},
                 {51, 1, 49, kNoAction, true}, {51, 6, 50, 52, false}, {51, 7, 51, kNoAction, false},
                 {62, 1, 58, kNoAction, true}, {62, 6, 61, 63, false}, {62, 0, 62, kNoAction, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.answer);
        ForgetCalls();
        MenuAnswers(c.answer);
        const u32 menu = Peek8(w + kWkMenu);
        Run(c.state);
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Next(), c.nextAfter);
        EXPECT_EQ(Count(Ov11RecMenuReactivate_routine.address), c.reactivated ? 1u : 0u);
        EXPECT_EQ(WindowClosed(menu), c.answer == 1 || c.answer == 6);
        Put8(w + kWkMenu, kNoWindow);
    }
}

TEST_F(Ov21UpdateTest, ThePriceTestWeighsTheBalanceAndTheEntriesNeeded) {
    struct Case {
        s32 balance;
        u32 kind, value, heldA, heldB;
        u32 nextAfter, required;
    } cases[] = {
        {0, 1, 0, 0, 0, 6, 0x77},   {149, 1, 0, 0, 0, 7, 0x77}, {-5, 1, 0, 0, 0, 7, 0x77}, {150, 0, 0, 0, 0, 16, 0},
        {150, 2, 3, 1, 1, 5, 0x77}, {150, 2, 3, 2, 1, 57, 3},   {9999, 2, 0, 0, 0, 57, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.balance << " " << c.kind << " " << c.heldA << "+" << c.heldB);
        ForgetCalls();
        Plant32(kGameState + gamestate::kSlotWords, static_cast<u32>(c.balance));
        Ov11Returns(CatalogCursorKind_routine.address, c.kind);
        Ov11Returns(CatalogCursorTableValue_routine.address, c.value);
        Ov11Fake(PanelTaskPair_routine.address, [c](u32* r) {
            RecompWrite16(r[0], c.heldA);
            RecompWrite16(r[1], c.heldB);
        });
        Put16(w + kWkRequired, 0x77);
        Plant32(w + kWkCounter, 5);
        MenuAnswers(7);
        Run(14);
        EXPECT_EQ(State(), 31u);
        EXPECT_EQ(Next(), c.nextAfter);
        EXPECT_EQ(Counter(), 0u);
        EXPECT_EQ(Peek16(w + kWkRequired), c.required);
        if (c.balance >= 150 && c.kind != 0) {
            const auto pair = CallsTo(PanelTaskPair_routine.address);
            ASSERT_EQ(pair.size(), 1u);
            EXPECT_EQ(pair[0].r0 - pair[0].r1, 2u) << "two halfwords of the frame";
        }
        Put8(w + kWkMenu, kNoWindow);
    }
}

TEST_F(Ov21UpdateTest, ThePriceMenuPaysOrDeclines) {
    struct Case {
        u32 state, answer;
        u32 stateAfter, nextAfter;
    } cases[] = {{16, 1, 26, 11}, {30, 5, 26, 11}, {16, 4, 17, 18}, {30, 2, 30, kNoAction}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.answer);
        ForgetCalls();
        Plant32(kGameState + gamestate::kSlotWords, 400);
        Put16(w + kWkRequired, 0);
        Put16(w + kWkPair, 460);
        MenuAnswers(c.answer);
        Run(c.state);
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Next(), c.nextAfter);
        const auto print = CallsTo(TextBoxPrintId_routine.address);
        if (c.answer == 1 || c.answer == 5) {
            ASSERT_EQ(print.size(), 1u);
            EXPECT_EQ(print[0].r0, Peek8(w + kWkTextBox));
            EXPECT_EQ(print[0].r1, L(0x0238C8DC));
            EXPECT_EQ(print[0].r2, L(0x0238C8E0));
            EXPECT_EQ(print[0].r3, w + kWkParams);
        }
        if (c.answer == 4) {
            EXPECT_EQ(Peek32(kGameState + gamestate::kSlotWords), 250u) << "paid through state 17";
            const auto sound = CallsTo(kPaySoundTarget);
            ASSERT_EQ(sound.size(), 1u);
            EXPECT_EQ(sound[0].r0, L(0x0238C8D8));
            EXPECT_EQ(sound[0].r1, 0x100u);
        }
        Put8(w + kWkMenu, kNoWindow);
    }
}

TEST_F(Ov21UpdateTest, MainMenuSubMenuAndLastMenuFollowTheAnswer) {
    struct Case {
        u32 state, answer;
        u32 anyEntry;
        u32 stateAfter;
    } cases[] = {
        {27, 1, 0, 3},  {27, 6, 0, 2},   {27, 7, 0, 56},  {27, 7, 1, 26}, {27, 8, 0, 36}, {27, 0, 0, 27},
        {27, 5, 0, 27}, {33, 12, 0, 34}, {33, 13, 0, 35}, {33, 1, 0, 1},  {33, 5, 0, 1},  {33, 2, 0, 33},
        {55, 1, 0, 1},  {55, 5, 0, 1},   {55, 4, 0, 36},  {55, 3, 0, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.answer);
        ForgetCalls();
        Ov11Returns(Ov11RecMenuAnyEntry_routine.address, c.anyEntry);
        Plant32(w + kWkMainAnswer, 0x99);
        MenuAnswers(c.answer);
        Run(c.state);
        EXPECT_EQ(State(), c.stateAfter);
        if (c.state == 27) {
            EXPECT_EQ(Peek32(w + kWkMainAnswer), c.answer == 1 ? 0x99u : c.answer);
        }
        if (c.state == 27 && c.answer == 7) {
            EXPECT_EQ(CallsTo(DebugFormat256_routine.address).at(0).r0, L(0x0238C8E4));
        }
        Put8(w + kWkMenu, kNoWindow);
        Put8(w + kWkPanel, kNoWindow);
    }
}

TEST_F(Ov21UpdateTest, DelaysActOnTheirFirstFrameAndGoOnOnTheThird) {
    const u32 member = 0x00010002;
    struct Case {
        u32 state;
        u32 action; // the call of the first frame
    } cases[] = {{39, IdListMenuClose_routine.address},  {41, DlgB252Close_routine.address},
                 {43, Rec68SlotsLoad_routine.address},   {45, ForwardWorkPtr_routine.address},
                 {47, DlgD840Close_routine.address},     {50, Ov11RecMenuClose_routine.address},
                 {60, Ov11RecMenuClose_routine.address}, {61, Ov11RecMenuHide_routine.address},
                 {67, Ov11RecMenuHide_routine.address}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        Plant32(w + kWkMember, member);
        Put8(w + kWkSecondary, NewWindow(kKindEObject));
        Put8(w + kWkListWindow, NewWindow(windows::kLwObjectSize));
        const u32 secondary = Peek8(w + kWkSecondary), list = Peek8(w + kWkListWindow);
        Plant32(w + kWkCounter, 0);
        Run(c.state, kNoAction);
        EXPECT_EQ(Count(c.action), 1u);
        EXPECT_EQ(Counter(), 1u);
        Update();
        EXPECT_EQ(State(), c.state) << "nothing on frame 2";
        Update();
        EXPECT_EQ(State(), kNoAction);
        EXPECT_EQ(Counter(), 0u);
        EXPECT_EQ(Count(c.action), 1u);
        switch (c.state) {
        case 41: EXPECT_EQ(Peek8(w + kWkSecondary), kNoWindow); break;
        case 43:
            EXPECT_EQ(CallsTo(Rec68SlotsLoad_routine.address)[0].r0, member);
            EXPECT_EQ(Count(MenuC3F8Close_routine.address), 1u);
            EXPECT_TRUE(WindowClosed(list));
            EXPECT_EQ(Peek8(w + kWkListWindow), kNoWindow);
            break;
        case 45:
            EXPECT_TRUE(WindowClosed(secondary));
            EXPECT_EQ(Peek8(w + kWkSecondary), kNoWindow);
            break;
        case 47: EXPECT_EQ(Count(ForwardTeamIndex_routine.address), 1u); break;
        default: break;
        }
        for (u32 id : {secondary, list}) {
            if (!WindowClosed(id)) Call(WinKindEClose_routine, {id});
        }
    }
}

TEST_F(Ov21UpdateTest, TaskWaitsOfTheStartAndOfTheListsEnd) {
    // State 65 past its first idle frame only counts it: no state entered, no task started.
    Plant32(w + kWkCounter, 1);
    Busy(false);
    {
        Plant32(w + kWkState, 65);
        Plant32(w + kWkNext, 0x55);
        fentest::MemoryWatch later = WatchMemory();
        Update();
        later.ExpectChangesWithin({{w, w + kWorkSize}}, {fentest::At32(w + kWkCounter, 2)});
        ExpectWorkWidths(later);
    }
    EXPECT_EQ(Count(SubjectRefSet_routine.address), 0u);
    EXPECT_EQ(Count(kTaskTarget), 0u);
    Plant32(w + kWkCounter, 0);
    ForgetCalls();
    // State 65: the first frame the task is idle, state 66, the subject cleared and task 1 started.
    Busy(true);
    Run(65, 0x55);
    EXPECT_EQ(State(), 65u);
    Busy(false);
    Update();
    EXPECT_EQ(State(), 66u);
    EXPECT_EQ(Next(), 0u);
    EXPECT_EQ(Counter(), 0u);
    const auto subject = CallsTo(SubjectRefSet_routine.address);
    ASSERT_EQ(subject.size(), 1u);
    EXPECT_EQ(subject[0].r0, 0xFFFFFFFFu);
    EXPECT_EQ(subject[0].r1, 0u);
    EXPECT_EQ(CallsTo(kTaskTarget).at(0).r0, kTaskDesc);
    // State 66 waits for that task, then enters state 0.
    Update();
    EXPECT_EQ(State(), 66u);
    Busy(false);
    Update();
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Count(TextBoxCreate_routine.address), 1u);
    // State 31: once before the list menu closes, once before going on.
    ForgetCalls();
    Busy(true);
    Plant32(w + kWkCounter, 0);
    Run(31, kNoAction);
    EXPECT_EQ(Counter(), 0u);
    Busy(false);
    Update();
    EXPECT_EQ(Counter(), 1u);
    EXPECT_EQ(Count(kTaskTarget), 1u);
    EXPECT_EQ(Count(Ov11RecMenuClose_routine.address), 1u);
    EXPECT_EQ(State(), 31u) << "the task started just now";
    Update();
    EXPECT_EQ(State(), 31u);
    Busy(false);
    Update();
    EXPECT_EQ(State(), kNoAction);
    EXPECT_EQ(Counter(), 0u);
    EXPECT_EQ(Count(Ov11RecMenuClose_routine.address), 1u);
    // State 11: the list menu's task, then state 12 opens the list menu.
    ForgetCalls();
    Busy(true);
    Run(11);
    EXPECT_EQ(State(), 11u);
    Busy(false);
    Update();
    EXPECT_EQ(Count(Ov11TaskFn10c2c_routine.address), 1u);
    EXPECT_EQ(State(), 12u);
    ExpectCallsTo(CatalogOpen_routine.address, {{0, 0}}); // (list mode 0, no kind)
}

TEST_F(Ov21UpdateTest, TheMemberSubScreensDialogsHandBackToTheList) {
    struct Case {
        u32 state, routine, result;
        u32 stateAfter, nextAfter;
    } cases[] = {
        {40, DlgB252Update_routine.address, 0, 40, kNoAction},  {40, DlgB252Update_routine.address, 1, 41, 37},
        {42, MenuC3F8Update_routine.address, 3, 42, kNoAction}, {42, MenuC3F8Update_routine.address, 1, 43, 37},
        {42, MenuC3F8Update_routine.address, 2, 43, 44},        {42, MenuC3F8Update_routine.address, 7, 43, 44},
        {44, Rec68ListDone_routine.address, 0, 44, kNoAction},  {44, Rec68ListDone_routine.address, 1, 45, 42},
        {46, DlgD840Update_routine.address, 2, 46, kNoAction},  {46, DlgD840Update_routine.address, 1, 47, 37},
    };
    constexpr u32 kTable = 0x02208000;
    for (u32 i = 0; i < 32; i++) Put8(kTable + i, 0x40 + i);
    Returns(Rec68TableAddr_routine.address, kTable);
    Returns(Rec68CountGet_routine.address, 0xFFFF0005);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.result);
        Returns(c.routine, c.result);
        Fill(w + kWkRec68Copy, 32, 0);
        Run(c.state);
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Next(), c.nextAfter);
        if (c.state == 42 && c.nextAfter == 44) {
            EXPECT_EQ(Bytes(w + kWkRec68Copy, 32), Bytes(kTable, 32));
            EXPECT_EQ(Peek16(w + kWkRec68Count), 5u);
        }
        Returns(c.routine, 0);
    }
}

TEST_F(Ov21UpdateTest, TheMemberListAndMenuChooseAMember) {
    // The list ended: its cursor's member, or none.
    Returns(IdListMenuSaveIds_routine.address, 0);
    Returns(IdListMenuCursor_routine.address, 0xFFFFFFFF);
    Run(37);
    EXPECT_EQ(State(), 39u);
    EXPECT_EQ(Next(), 1u);
    Returns(IdListMenuCursor_routine.address, 0xFFFFFFF0);
    Run(37);
    EXPECT_EQ(State(), 38u);
    EXPECT_EQ(Peek32(w + kWkMember), 0xFFFFFFF0u);
    Put8(w + kWkMenu, kNoWindow);
    // The list runs: the start key takes the selected member to its summary.
    Returns(IdListMenuSaveIds_routine.address, 1);
    Returns(IdListMenuSelectedId_routine.address, 7);
    for (bool interactive : {false, true}) {
        for (bool key : {false, true}) {
            SCOPED_TRACE(testing::Message() << interactive << key);
            ForgetCalls();
            Returns(IdListMenuIsInteractive_routine.address, interactive ? 1 : 0);
            StartKey(key);
            Run(37);
            const bool taken = interactive && key;
            EXPECT_EQ(State(), taken ? 39u : 37u);
            EXPECT_EQ(Next(), taken ? 40u : kNoAction);
            EXPECT_EQ(Count(IdListMenuFinish_routine.address), taken ? 1u : 0u);
            EXPECT_EQ(Count(kSoundTableTarget), taken ? 1u : 0u);
        }
    }
    EXPECT_EQ(Peek32(w + kWkMember), 7u);
    // The member menu.
    struct Case {
        u32 answer, stateAfter, nextAfter;
    } cases[] = {{1, 37, kNoAction}, {8, 39, 48}, {9, 39, 40}, {10, 39, 42}, {11, 39, 46}, {7, 38, kNoAction}};
    // The resume has no result: what it leaves in r0 (here an answer of the menu's) is not read.
    Returns(IdListMenuResumeIfOpen_routine.address, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ForgetCalls();
        MenuAnswers(c.answer);
        Run(38);
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(Next(), c.nextAfter);
        EXPECT_EQ(Count(IdListMenuResumeIfOpen_routine.address), c.answer == 1 ? 1u : 0u);
        Put8(w + kWkMenu, kNoWindow);
    }
}

TEST_F(Ov21UpdateTest, InformationWindowsAndResumesEnterTheirStates) {
    struct Case {
        u32 state, entered;
    } cases[] = {{15, 13}, {52, 49}, {63, 59}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        const u32 info = NewWindow(kKindEObject);
        Put8(w + kWkSecondary, info);
        Run(c.state);
        EXPECT_EQ(State(), c.state);
        Plant32(ObjectOf(info) + kKeState, kKeClosed);
        Update();
        EXPECT_TRUE(WindowClosed(info));
        EXPECT_EQ(Peek8(w + kWkSecondary), kNoWindow);
        EXPECT_EQ(State(), c.entered);
    }
    for (u32 s : {18u, 19u, 20u}) {
        SCOPED_TRACE(s);
        Run(s, 29);
        EXPECT_EQ(State(), 29u);
    }
    // State 26: the text done with, then the message-wait state 68 with the box stepped.
    ForgetCalls();
    TextBusy(true);
    Run(26, 5);
    EXPECT_EQ(State(), 26u);
    TextBusy(false);
    Update();
    EXPECT_EQ(State(), 68u);
    EXPECT_EQ(Next(), 5u);
    ExpectCallsTo(TextBoxStepC_routine.address, {{Peek8(w + kWkTextBox)}});
    ExpectCallsTo(TextBoxStepA_routine.address, {{Peek8(w + kWkTextBox)}});
}

TEST_F(Ov21UpdateTest, AScreenFromItsStartToItsEnd) {
    Call(Ov21Exit_routine, {});
    UseWindowSlots();
    w = MakeWork();
    std::vector<u32> results;
    auto frames = [&](int n) {
        for (int i = 0; i < n; i++) results.push_back(Update());
    };
    frames(1); // phase 0: 0 posted
    EXPECT_EQ(Peek32(kPosted), 0u);
    frames(1);
    EXPECT_EQ(Peek32(Work() + kWkPhase), 4u) << "the script has not taken it";
    Put8(kReady, 0);
    frames(1);
    EXPECT_EQ(Peek32(Work() + kWkPhase), 1u);
    frames(1); // state 65 -> 66 (the task started at once)
    EXPECT_EQ(State(), 66u);
    Busy(false);
    frames(1); // state 0: the windows and the first text
    EXPECT_EQ(State(), 0u);
    frames(1); // the text box is free: the main menu
    EXPECT_EQ(State(), 27u);
    AnswerMenuB(Peek8(Work() + kWkMenu), 0);
    // The main menu's items are the test's: its first value answers.
    Plant32(Peek32(ObjectOf(Peek8(Work() + kWkMenu)) + kMbEntries) + kItemValue, 1);
    frames(1); // leave: state 3's message
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Next(), 4u);
    frames(1); // read: state 4
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Count(Ov11WorkFlagSet_routine.address), 1u);
    frames(1); // state 4 ends the states
    EXPECT_EQ(Peek32(Work() + kWkPhase), 2u);
    frames(1);
    results.clear();
    Plant32(kPosted, 0);
    frames(1);
    EXPECT_EQ(results, std::vector<u32>{4});
    EXPECT_EQ(Peek32(kPosted), 0xFFFFFFFFu);
    Call(Ov21Exit_routine, {});
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

} // namespace
} // namespace update_test
