// The entity prompt: its kind from overlay 29's real mode check and target
// tile, the update's states (build, the three kinds of choice, the delayed
// second window and the rebuilt menu), the windows' close and release, the
// two draw routines, and the whole prompt run frame by frame under a stand-in
// for the process sequencer, ending in the screen mode its outcome picks.
#include <string>
#include <vector>

#include "game/overlays/ov31/tests/menus_fixture.h"

namespace entity_prompt_test {
namespace {
using namespace ov31test;

constexpr u32 kPromptGlobals = 0x02264000, kDescriptor = 0x02264040;
constexpr u32 kItemTables = 0x02264100;                                          // 32 bytes a kind
constexpr u32 kTextIds = 0x02264200, kTextsA = 0x02264220, kTextsB = 0x02264240; // 4 bytes a kind
constexpr u32 kMenuTemplate = 0x02264300, kMenuFlags = 0x4400, kTextTemplate = 0x02264310, kTextFlags = 0x4401,
              kTextDraw = 0x02382F68, kSecondTemplate = 0x02264320, kSecondFlags = 0x4402, kSecondDraw = 0x02383248;
constexpr u32 kEntityAction = 0x8177; // an action id past a byte and past a halfword's sign
constexpr u32 kTouchState = 0x02264400;
constexpr u32 kPools[] = {0x02382ED0, 0x02382F64, 0x02382FB4, 0x02383218, 0x02383284, 0x023832EC, 0x02383324};

class EntityPromptTest : public Ov31Test {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        for (u32 pool : kPools) Plant32(pool, kPromptGlobals);
        Fill(kPromptGlobals, 8, 0);
        Descriptor(0x02382F60, kDescriptor, 0x0C000000);
        Plant32(0x0238321C, kItemTables), Plant32(0x02383220, kMenuTemplate), Plant32(0x02383224, kMenuFlags);
        Plant32(0x02383228, kTextIds), Plant32(0x0238322C, kTextTemplate), Plant32(0x02383230, kTextFlags);
        Plant32(0x02383234, kTextDraw);
        Plant32(0x02383238, 0x02264500), Put16(0x02264500, kEntityAction); // the action id it names
        Plant32(0x0238323C, kSecondTemplate), Plant32(0x02383240, kSecondFlags), Plant32(0x02383244, kSecondDraw);
        Plant32(0x02382FB8, kTextsA), Plant32(0x02383288, kTextsB);
        for (u32 k = 0; k < 4; k++) {
            // Kind k: choices {k + 1}, 5 and -1.
            const u32 t = kItemTables + 32 * k;
            Plant32(t, 0x500 + k), Plant32(t + 4, k + 1);
            Plant32(t + 8, 0x510), Plant32(t + 12, 5);
            Plant32(t + 16, 0x520), Plant32(t + 20, 0xFFFFFFFF);
            Plant32(t + 24, 0);
            // Text ids past a halfword's sign, the word's upper half poison.
            Plant32(kTextIds + 4 * k, 0xAAAA8600 + k);
            Plant32(kTextsA + 4 * k, 0xAAAA8700 + k);
            Plant32(kTextsB + 4 * k, 0xAAAA8800 + k);
        }
        // ModeGridModeCheck's ModeState word; ModeFlag2CSet's record.
        Plant32(0x022E0430, kModeStatePointerWord);
        Plant32(0x022E0C60, kTouchState);
        Fill(kTouchState, 64, 0);
        SetMs16(0xCCE8, 0xFFFF), SetMs16(0xCCEA, 0xFFFF);
        leader = Member(0, true);
        entity = Member(1);
    }
    u32 State() { return Peek32(kPromptGlobals + kEpgState); }
    u32 Field(u32 at) { return Peek32(State() + at); }
    u32 Update() {
        return CallCheckingFields(EntityPromptUpdate_routine.address, {}, [this] { return State(); },
                                  {{kEpTextWindow, 1},
                                   {kEpMenu, 1},
                                   {kEpSecondWindow, 1},
                                   {kEpAction, 4},
                                   {kEpEntity, 4},
                                   {kEpState, 4},
                                   {kEpCountdown, 4},
                                   {kEpKind, 4}})
            .r0;
    }
    // A prompt state of kind `kind` in state `state`, as StartEntityPrompt leaves it.
    u32 Prompt(u32 kind, u32 state = 0) {
        const u32 p = Call(MemAlloc_routine, {kEpBytes, 8}).r0;
        Fill(p, kEpBytes, 0xEE);
        Plant32(kPromptGlobals + kEpgState, p);
        Plant32(p + kEpAction, 0), Plant32(p + kEpEntity, entity), Plant32(p + kEpState, state);
        Plant32(p + kEpCountdown, 0), Plant32(p + kEpKind, kind);
        return p;
    }
    u32 leader = 0, entity = 0;
};

TEST_F(EntityPromptTest, StartTakesTheStateWithTheKindTheGridGives) {
    struct Case {
        const char* name;
        u32 runKind, floorCompare, gridKind;
        bool onTarget;
        u32 kind;
    } cases[] = {
        {"special floor state", 2, 7, 0, true, 2},
        {"ordinary fixed grid", 0, 0, 5, true, 1},
        {"on the target tile", 0, 0, 0, true, 3},
        {"plain", 0, 0, 0, false, 0},
        {"special state on another floor", 2, 6, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kSequencer, 220, 0);
        Plant32(kPromptGlobals + kEpgState, 0);
        SetMs8(0x798, c.runKind), SetMs8(0x751, c.floorCompare), SetMs8(kMsFloor, 7), SetMs8(0x40DA, c.gridKind);
        SetMs16(0xCCE8, c.onTarget ? 11 : 30), SetMs16(0xCCEA, 21);
        fentest::MemoryWatch watch = WatchMemory();
        Call(StartEntityPrompt_routine, {entity});
        EXPECT_TRUE(Pending(kDescriptor));
        ASSERT_NE(State(), 0u);
        // The state's five words and its pointer, the heap's block and the
        // sequencer's request as their routines leave them: nothing else.
        const u32 p = State();
        ov29services::ExpectChangesWithHeap(
            watch,
            std::vector<fentest::ChangedBytes>{fentest::At32(kPromptGlobals + kEpgState, p),
                                               fentest::At32(p + kEpAction, 0), fentest::At32(p + kEpEntity, entity),
                                               fentest::At32(p + kEpState, 0), fentest::At32(p + kEpCountdown, 0),
                                               fentest::At32(p + kEpKind, c.kind)} +
                watch.AsLeftWithin({{kSequencer, kSequencer + 220}}));
        EXPECT_EQ(Field(kEpAction), 0u);
        EXPECT_EQ(Field(kEpEntity), entity);
        EXPECT_EQ(Field(kEpState), 0u);
        EXPECT_EQ(Field(kEpCountdown), 0u);
        EXPECT_EQ(Field(kEpKind), c.kind);
        Call(MemFree_routine, {State()});
    }
    // Refused: the pointer stays 0 and nothing is taken.
    Plant32(kPromptGlobals + kEpgState, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(StartEntityPrompt_routine, {entity});
    watch.ExpectChanges(watch.AsLeftWithin({{kSequencer, kSequencer + 220}})); // the request's refusal alone
    EXPECT_EQ(State(), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
}

TEST_F(EntityPromptTest, BuildOpensTheKindsMenuAndTextWindow) {
    const u32 p = Prompt(2);
    EXPECT_EQ(Update(), kProcRunning);
    EXPECT_EQ(Peek32(p + kEpState), 1u);
    ASSERT_EQ(made.size(), 2u);
    const Window& menu = Made(0);
    EXPECT_EQ(menu.creator, MenuAOpenTextIds_routine.address);
    EXPECT_EQ(menu.r0, kMenuTemplate);
    EXPECT_EQ(menu.r1, kMenuFlags);
    EXPECT_EQ(menu.r2, 0u) << "no parameter block";
    EXPECT_EQ(menu.r3, kItemTables + 64);
    EXPECT_EQ(Peek8(p + kEpMenu), menu.id);
    const Window& text = Made(1);
    EXPECT_EQ(text.creator, WinKindIFn305b4_routine.address);
    EXPECT_EQ(text.r0, kTextTemplate);
    EXPECT_EQ(text.r1, kTextFlags);
    EXPECT_EQ(text.r3, kTextDraw);
    const auto open = CallsTo(WinKindIFn305b4_routine.address).at(0);
    EXPECT_EQ(open.r2 & 3, 0u) << "a parameter block of words";
    EXPECT_EQ(Peek16(open.r2 + 8), 0x8602u) << "kind 2's text id";
    EXPECT_EQ(Peek32(open.r2 + 12), 0x10u);
    EXPECT_EQ(open.stack[0], 0u);
    EXPECT_EQ(open.stack[1], 0u);
    EXPECT_EQ(Peek8(p + kEpTextWindow), text.id);
    ExpectCallsTo(WinKindISet452_routine, {{Sx(text.id), 0}});
}

TEST_F(EntityPromptTest, ChoicesEndThePromptOrWait) {
    struct Case {
        const char* name;
        u32 kind;
        s32 item; // of kind k's items {k + 1, 5, -1}; -1: closed with nothing confirmed
        u32 result, state;
        bool actions;
        u32 action;    // the word the choice leaves at +0x04
        u32 first = 0; // kind k's first value in place of k + 1
    } cases[] = {
        {"the fixed action", 1, 0, kProcDone, 1, true, 2},
        {"choice 1, the first of the four", 0, 0, kProcDone, 1, true, 1},
        {"choice 4, the last of the four", 3, 0, kProcDone, 1, true, 4},
        {"cancel", 1, 2, kProcDone, 1, false, 0xFFFFFFFF},
        {"nothing confirmed", 1, -1, kProcRunning, 1, false, 0},
        {"choice 6, neither one of the four nor 5: the state kept", 2, 0, kProcRunning, 1, false, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear(), windows.clear(), ForgetCalls();
        Plant32(kItemTables + 32 * c.kind + 4, c.first ? c.first : c.kind + 1);
        const u32 d = Data(entity), l = Data(leader);
        PlantDistinct(d + kDataAction, 16, 61);
        PlantDistinct(l + kDataAction, 16, 62);
        const std::vector<u8> was = Bytes(d + kDataAction, 16), leaderWas = Bytes(l + kDataAction, 16);
        const u32 p = Prompt(c.kind);
        menuPlans = {{1, c.item, 0, 0}};
        Ov29Through(InitActionRecord_routine.address, &InitActionRecord); // its calls recorded, the real one run
        Update();
        EXPECT_EQ(Update(), kProcRunning) << "the menu still open";
        EXPECT_EQ(Update(), c.result);
        EXPECT_EQ(Peek32(p + kEpState), c.state);
        EXPECT_EQ(Peek32(p + kEpAction), c.action);
        EXPECT_TRUE(Made(0).closed && Made(1).closed) << "both windows closed";
        EXPECT_EQ(Peek8(p + kEpMenu), kNoneByte);
        EXPECT_EQ(Peek8(p + kEpTextWindow), kNoneByte);
        // The build (the kind's items, no parameter block; the text window over a block of the frame,
        // its +452 cleared), the menu asked on each of the two frames, the choice, both windows closed.
        const u32 menu = Sx(Made(0).id), text = Sx(Made(1).id);
        std::vector<fentest::CallRow> calls{
            {MenuAOpenTextIds_routine.address, {kMenuTemplate, kMenuFlags, 0, kItemTables + 32 * c.kind}},
            {WinKindIFn305b4_routine.address, {kTextTemplate, kTextFlags, Made(1).r2, kTextDraw, 0, 0}},
            {WinKindISet452_routine.address, {text, 0}},
            {MenuAIsOpen_routine.address, {menu}},
            {MenuAIsOpen_routine.address, {menu}},
            {MenuASelectedItem_routine.address, {menu}},
            {WinKindIClose_routine.address, {text}},
            {MenuAClose_routine.address, {menu}}};
        // Then, for one of the four, (action record, action id): the entity's fixed action read unsigned,
        // then the leader's 38.
        if (c.actions)
            calls.insert(calls.end(), {{InitActionRecord_routine.address, {d + kDataAction, kEntityAction}},
                                       {InitActionRecord_routine.address, {l + kDataAction, 38}}});
        ExpectCallList(calls);
        if (c.actions) {
            // The entity's action, +0x4E, +0x50, +0x52, +0x54, +0x56 and +0x58
            // cleared, +0x4F and +0x55 kept; the leader's action 38 with its two
            // reference bytes cleared, the rest kept.
            std::vector<u8> own = was, theLeader = leaderWas;
            own[0] = kEntityAction & 0xFF, own[1] = kEntityAction >> 8;
            for (u32 i : {4u, 6u, 7u, 8u, 9u, 10u, 12u, 13u, 14u, 15u}) own[i] = 0;
            theLeader[0] = 38, theLeader[1] = 0, theLeader[4] = 0, theLeader[10] = 0;
            EXPECT_EQ(Bytes(d + kDataAction, 16), own);
            EXPECT_EQ(Bytes(l + kDataAction, 16), theLeader);
        } else {
            EXPECT_EQ(Bytes(d + kDataAction, 16), was);
            EXPECT_EQ(Bytes(l + kDataAction, 16), leaderWas);
        }
        Call(MemFree_routine, {p});
    }
}

TEST_F(EntityPromptTest, ChoiceFiveShowsTheSecondWindowThreeUpdatesLaterThenBuildsAgain) {
    const u32 p = Prompt(3);
    menuPlans = {{0, 1, 0, 0}};
    Update();                          // build
    EXPECT_EQ(Update(), kProcRunning); // choice 5
    EXPECT_EQ(Peek32(p + kEpState), 3u);
    EXPECT_EQ(Peek32(p + kEpCountdown), 2u);
    EXPECT_EQ(CallsTo(MenuAClose_routine.address).size(), 1u) << "closed once though asked twice";
    EXPECT_EQ(CallsTo(WinKindIClose_routine.address).size(), 1u);
    Update(), Update();
    EXPECT_EQ(made.size(), 2u) << "not yet";
    EXPECT_EQ(Update(), kProcRunning);
    ASSERT_EQ(made.size(), 3u);
    const Window& second = Made(2);
    EXPECT_EQ(second.r0, kSecondTemplate);
    EXPECT_EQ(second.r1, kSecondFlags);
    EXPECT_EQ(second.r3, kSecondDraw);
    const auto open = CallsTo(WinKindIFn305b4_routine.address).at(1);
    EXPECT_EQ(open.r2 & 3, 0u);
    EXPECT_EQ(Peek16(open.r2 + 8), 0x8603u);
    EXPECT_EQ(Peek32(open.r2 + 12), 0x10u);
    {
        // (template, flags, the layout block in the frame, draw routine, one item, one row a page)
        size_t last = 0;
        for (size_t i = 0; i < fentest::callLog.calls.size(); i++)
            if (fentest::callLog.calls[i].address == WinKindIFn305b4_routine.address) last = i;
        ExpectCallsTo(WinKindIFn305b4_routine, {{kSecondTemplate, kSecondFlags, open.r2, kSecondDraw, 1, 1}}, last);
        EXPECT_GE(open.r2, open.sp) << "the layout block in the update's own frame";
    }
    EXPECT_EQ(Peek8(p + kEpSecondWindow), second.id);
    EXPECT_EQ(Peek32(p + kEpState), 4u);
    windows.at(second.id).pollsKindI = 1;
    EXPECT_EQ(Update(), kProcRunning);
    EXPECT_FALSE(windows.at(second.id).closed) << "still open";
    EXPECT_EQ(Update(), kProcRunning);
    EXPECT_TRUE(windows.at(second.id).closed);
    EXPECT_EQ(Peek32(p + kEpState), 0u);
    // The second window asked by its signed id each update until closed, then closed by it.
    ExpectCallsTo(WinKindIIsOpen_routine, {{Sx(second.id)}, {Sx(second.id)}});
    ExpectCallsTo(WinKindIClose_routine, {{Sx(Made(1).id)}, {Sx(second.id)}});
    ExpectCallsTo(MenuAClose_routine, {{Sx(Made(0).id)}});
    EXPECT_EQ(Update(), kProcRunning);
    EXPECT_EQ(made.size(), 5u) << "the menu and its text window again";
    EXPECT_EQ(Peek32(p + kEpState), 1u);
}

TEST_F(EntityPromptTest, StatesOutsideTheTableAndTheUnusedOnesChangeNothing) {
    for (u32 state : {2u, 5u, 6u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        const u32 p = Prompt(0, state);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Update(), kProcRunning);
        watch.ExpectUnchanged();
        EXPECT_TRUE(CallOrder().empty());
        Call(MemFree_routine, {p});
    }
}

TEST_F(EntityPromptTest, ReleaseClosesTheWindowsAndFreesTheState) {
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(EntityPromptRelease_routine, {});
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(CallOrder().empty()) << "no prompt";
    const u32 p = Prompt(0, 1);
    Put8(p + kEpTextWindow, 0x09), Put8(p + kEpMenu, 0xFE);
    Call(EntityPromptRelease_routine, {});
    EXPECT_EQ(IdsTo(WinKindIClose_routine.address), std::vector<u32>{9});
    EXPECT_TRUE(CallsTo(MenuAClose_routine.address).empty());
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(State(), 0u);
}

// Only -2 marks a window as closed: -1 and -3 are ids like any other, handed on signed.
TEST_F(EntityPromptTest, ClosePromptWindowsClosesEachOpenWindowOnce) {
    struct Case {
        u32 text, menu;
    };
    const Case cases[] = {{0x09, 0xFE}, {0xFE, 0x83}, {0x85, 0x07}, {0xFE, 0xFE}, {0xFF, 0xFD}};
    for (const Case& c : cases) {
        SetUp();
        const u32 p = Prompt(0, 1);
        PlantDistinct(p, 4, 0x61);
        Put8(p + kEpTextWindow, c.text), Put8(p + kEpMenu, c.menu);
        SCOPED_TRACE(testing::Message() << std::hex << c.text << " " << c.menu);
        ForgetCalls();
        std::vector<fentest::ChangedBytes> want;
        std::vector<fentest::CallRow> calls;
        if (c.text != 0xFE) {
            want.push_back(fentest::At8(p + kEpTextWindow, 0xFE));
            calls.push_back({WinKindIClose_routine.address, {Sx(c.text)}});
        }
        if (c.menu != 0xFE) {
            want.push_back(fentest::At8(p + kEpMenu, 0xFE));
            calls.push_back({MenuAClose_routine.address, {Sx(c.menu)}});
        }
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(ClosePromptWindows_routine, {});
            watch.ExpectChanges(want);
            ExpectCallList(calls);
        }
        ForgetCalls();
        fentest::MemoryWatch again = WatchMemory();
        Call(ClosePromptWindows_routine, {});
        again.ExpectUnchanged();
        ExpectCallList({});
    }
}

TEST_F(EntityPromptTest, DrawRoutinesPrintTheKindsTexts) {
    Prompt(2);
    const std::vector<std::pair<u32, u32>> texts{
        {ov29services::kTextRing, ov29services::kTextRing + 8},
        {ov29services::kTextScratch, ov29services::kTextScratch + 16 * ov29services::kTextSlotBytes}};
    fentest::MemoryWatch a = WatchMemory();
    Call(DrawPromptKindTextA_routine, {0x0A});
    // The text looked up and remembered: the last text's word its one store.
    a.ExpectChanges(std::vector<fentest::ChangedBytes>{
                        fentest::At32(kPromptGlobals + kEpgLastText, Peek32(kPromptGlobals + kEpgLastText))} +
                    a.AsLeftWithin(texts));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (Drawn{0x0A, 16, 18, "T34562"})); // 0x8702
    EXPECT_EQ(String(Peek32(kPromptGlobals + kEpgLastText)), "T34562") << "the text remembered";
    // (window, x, y, text): the very buffer the lookup gave, the one remembered.
    ExpectCallsTo(TextDrawString_routine, {{0x0A, 16, 18, Peek32(kPromptGlobals + kEpgLastText)}});
    ExpectCallsTo(WindowRewind_routine, {{0x0A}}); // (window id)
    ForgetCalls();
    fentest::MemoryWatch b = WatchMemory();
    Call(DrawPromptKindTextB_routine, {0x0C});
    b.ExpectChanges(b.AsLeftWithin(texts)); // the text looked up, nothing remembered
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1], (Drawn{0x0C, 4, 20, "T34818"})); // 0x8802
    u32 bText = 0;
    for (u32 slot = 0; slot < 8; slot++) {
        const u32 at = ov29services::kTextScratch + slot * ov29services::kTextSlotBytes;
        if (String(at) == "T34818") bText = at;
    }
    ASSERT_NE(bText, 0u) << "text B looked up into a scratch buffer";
    ExpectCallsTo(TextDrawString_routine, {{0x0C, 4, 20, bText}});
    EXPECT_TRUE(CallsTo(WindowRewind_routine.address).empty());
}

TEST_F(EntityPromptTest, RunWaitsForTheProcessAndPicksTheScreenMode) {
    struct Case {
        const char* name;
        s32 item; // of kind 0's items {1, 5, -1}
        u32 flag, leaderAction, mode;
    } cases[] = {
        {"cancel, flag 0, no leader action", 2, 0, 0, 0},
        {"cancel, flag 1", 2, 1, 0, 11},
        {"cancel with a leader action", 2, 0, 9, 11},
        {"the fixed action", 0, 0, 0, 11},
    };
    // The plain kind 0: no special floor state, no fixed grid, off the target tile.
    SetMs8(0x798, 0), SetMs8(0x751, 0), SetMs8(0x40DA, 0);
    SetMs16(0xCCE8, 30), SetMs16(0xCCEA, 21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kSequencer, 220, 0);
        ForgetCalls(), made.clear(), windows.clear();
        Put16(Data(leader) + kDataAction, c.leaderAction);
        Put8(kTouchState + 44, 0);
        menuPlans = {{2, c.item, 0, 0}};
        // The sequencer's part: the update once a frame while the prompt runs,
        // the release when it ends.
        int updates = 0;
        onFrame = [&](int) {
            if (RecompRead32(kPromptGlobals + kEpgState) == 0) return;
            updates++;
            if (ov29services::GuestCall(EntityPromptUpdate_routine.address, {}) == kProcDone)
                ov29services::GuestCall(EntityPromptRelease_routine.address, {});
        };
        Call(RunEntityPrompt_routine, {entity, c.flag});
        ExpectScreenModes({6, c.mode});
        EXPECT_EQ(updates, 4) << "build, two open frames, the choice";
        const std::vector<u32> tags = FrameTags();
        EXPECT_EQ(tags.size(), 7u) << "two, one per update, one after";
        for (u32 tag : tags) EXPECT_EQ(tag, 98u);
        EXPECT_EQ(State(), 0u);
        EXPECT_TRUE(LiveBlocks().empty());
        EXPECT_EQ(Peek8(kTouchState + 44), 1u) << "ModeFlag2CSet(1)";
        // Each row's windows: kind 0's menu and text window built once, the
        // menu asked on each of its three frames, the choice read, both closed.
        ASSERT_EQ(made.size(), 2u);
        const u32 menu = Sx(Made(0).id), text = Sx(Made(1).id);
        ExpectCallsTo(MenuAOpenTextIds_routine, {{kMenuTemplate, kMenuFlags, 0, kItemTables}});
        ExpectCallsTo(WinKindIFn305b4_routine, {{kTextTemplate, kTextFlags, Made(1).r2, kTextDraw, 0, 0}});
        EXPECT_EQ(Peek16(Made(1).r2 + 8), 0x8600u) << "kind 0's text id";
        ExpectCallsTo(WinKindISet452_routine, {{text, 0}});
        ExpectCallsTo(MenuAIsOpen_routine, {{menu}, {menu}, {menu}});
        ExpectCallsTo(MenuASelectedItem_routine, {{menu}});
        ExpectCallsTo(WinKindIClose_routine, {{text}});
        ExpectCallsTo(MenuAClose_routine, {{menu}});
        ExpectCallsTo(ModeWaitFrame_routine, std::vector<std::vector<u32>>(7, {98}));
        ExpectCallsTo(SetScreenMode_routine, {{6, 0}, {c.mode, 0}});
    }
}

TEST_F(EntityPromptTest, RunWithTheRequestRefusedGoesStraightToItsEnd) {
    Call(StartEntityPrompt_routine, {entity});
    ASSERT_NE(State(), 0u);
    const u32 taken = State();
    Plant32(kPromptGlobals + kEpgState, 0); // the sequencer still has the descriptor pending
    Put16(Data(leader) + kDataAction, 0);   // no leader action: back to the grid's screen mode
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(RunEntityPrompt_routine, {entity, 0});
    // Nothing of the prompt's state or the entities (the touch flag and the
    // sequencer are their routines').
    watch.ExpectChangesWithin(
        {{kPromptGlobals, kPromptGlobals + 0x10}, {entity, entity + kGridEntityBytes}, {taken, taken + kEpBytes}},
        {});
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(FrameTags(), (std::vector<u32>{98, 98, 98}));
    ExpectScreenModes({6, 0});
    // No window built, asked or closed: the screen modes and the frames alone.
    ExpectCallsTo(SetScreenMode_routine, {{6, 0}, {0, 0}});
    ExpectCallsTo(ModeWaitFrame_routine, {{98}, {98}, {98}});
    for (u32 callee : CallOrder())
        EXPECT_TRUE(callee == SetScreenMode_routine.address || callee == ModeWaitFrame_routine.address ||
                    callee == CoTaskYield_routine.address)
            << std::hex << callee;

    // A prompt still running whose state lies at an address with a zero low half: waited for,
    // frame by frame, until the sequencer's release clears the whole word.
    constexpr u32 kRunningState = 0x022A0000;
    Plant32(kPromptGlobals + kEpgState, kRunningState);
    int frames = 0;
    onFrame = [&](int) {
        if (++frames == 3) RecompWrite32(kPromptGlobals + kEpgState, 0);
    };
    ForgetCalls();
    Call(RunEntityPrompt_routine, {entity, 0});
    EXPECT_EQ(FrameTags(), (std::vector<u32>{98, 98, 98, 98})) << "two, one while it runs, one after";
    ExpectCallsTo(ModeWaitFrame_routine, {{98}, {98}, {98}, {98}});
    Call(MemFree_routine, {taken});
}

} // namespace
} // namespace entity_prompt_test
