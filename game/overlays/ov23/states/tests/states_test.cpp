// The storage dialogue's entry actions: every message state's text, flags,
// next state and panel variant (with the menu dismissed before it), the name
// messages, the confirmations in both modes (mode 1 moves the records at once
// through the chained state), the next state after a move, the menus with
// their attributes, the real record list and storage view, the description
// window, the states without an entry, and Ov23RunState over its own pool.
#include <string>
#include <vector>

#include "game/overlays/ov23/tests/storage_screen_fixture.h"

namespace ov23_states_test {
namespace {
// The follow-up word a state leaves alone, whole: a narrow store over it shows.
constexpr fen::u32 kNextKept = 0x77777777;
using namespace ov23test;

class Ov23StatesTest : public StorageScreenTest {
protected:
    void SetUp() override {
        StorageScreenTest::SetUp();
        w = Start();
        ReadText(Box());
        printed.clear();
    }
    // A confirmation menu open, as most entries find one.
    u32 OpenMenu() {
        Enter(37);
        return Menu();
    }
    std::vector<u32> Attributes(const Made& m) {
        std::vector<u32> out;
        for (const Item& i : m.items) out.push_back(i.attribute);
        return out;
    }
    u32 w = 0;
};

TEST_F(Ov23StatesTest, MessageStatesPrintTheirTextAndNameTheNextState) {
    struct Case {
        u32 state, text, flags, next, variant;
        bool dismisses;
    } cases[] = {
        {2, 811, kFlagsMessage, 1, 0, true},   {3, kTextLeave, kFlagsMessage, 4, 1, true},
        {5, 805, kFlagsMessage, 1, 0, true},   {6, kTextHeldFull, kFlagsMessage, 1, 0, true},
        {7, 807, kFlagsMessage, 1, 0, true},   {8, kTextStoreFull, kFlagsMessage, 1, 0, true},
        {10, 809, kFlagsMessage, 15, 0, true}, {11, 812, kFlagsMessage, 1, 0, true},
        {12, 795, kFlagsMessage, 14, 0, true}, {13, 796, kFlagsMessage, 15, 0, false},
        {23, 800, kFlagsMessage, 25, 0, true}, {24, 801, kFlagsMessage, 25, 0, true},
        {9, 808, kFlagsMessage, 15, 0, true},  {1, 793, kFlagsPrompt, kNextKept, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const u32 menu = OpenMenu();
        printed.clear();
        Plant32(w + kWNext, kNextKept);
        Put8(w + kWPanelVariant, 0x55);
        Plant32(w + kPWord0, 0);
        Put16(kListPosition, 0x7777);
        Put16(kG01 + 2, 0x6666);
        InHand(71, 4);
        fentest::MemoryWatch watch = WatchMemory();
        Enter(c.state);
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(w + kWState, c.state),
                                                   fentest::At32(w + kPWord0, kSpeakerPanel),
                                                   fentest::At8(w + kWPanelVariant, c.variant)};
        if (c.state != 1) rows.push_back(fentest::At32(w + kWNext, c.next));
        rows.push_back(fentest::At8(w + kWPanelDesc + 2, c.variant));
        if (c.dismisses) rows.push_back(fentest::At8(w + kWMenu, kNoWindow));
        if (c.state == 12) rows.push_back(fentest::At16(kListPosition, 0));
        if (c.state == 23) rows.push_back(fentest::At16(kG01 + 2, 0));
        if (c.state == 9)
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At32(w + kPString0, w + kWName),
                                                             {w + kWName, {'N', '7', '1', 0}}};
        watch.ExpectChangesWithin({{w, w + kWorkBytes}, {kListPosition, kListPosition + 2}, {kG01, kG01 + 4}}, rows);
        ExpectWorkWidths(watch);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, c.text);
        EXPECT_EQ(printed[0].flags, c.flags);
        EXPECT_EQ(printed[0].box, Box());
        EXPECT_EQ(printed[0].word0, kSpeakerPanel);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Peek8(w + kWPanelVariant), c.variant);
        EXPECT_EQ(Closed(menu), c.dismisses);
        EXPECT_EQ(Peek16(kListPosition), c.state == 12 ? 0u : 0x7777u) << "the held list's position";
        EXPECT_EQ(Peek16(kG01 + 2), c.state == 23 ? 0u : 0x6666u) << "the view's position";
        if (c.state == 9) {
            EXPECT_EQ(printed[0].string0, w + kWName) << "the record's name";
        }
        if (!c.dismisses) Call(Ov23MenuBDismiss_routine, {});
    }
}

TEST_F(Ov23StatesTest, ThePromptClearsBothListsMarks) {
    MarkHeld(3);
    MarkStored(999);
    Enter(kStatePrompt);
    EXPECT_EQ(Bytes(RecListMarks(), 200), std::vector<u8>(200, 0));
    EXPECT_EQ(Bytes(G01Marks(), 1000), std::vector<u8>(1000, 0));
}

TEST_F(Ov23StatesTest, ConfirmationsAskWithTheRecordsName) {
    struct Case {
        u32 state, text, menuState;
    } cases[] = {{19, 797, 39}, {20, kTextStoreMarked, 40}, {30, kTextTakeOne, 37}, {31, 803, 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        printed.clear();
        InHand(183, 6);
        Put8(w + kWPanelVariant, 1);
        Enter(c.state);
        EXPECT_EQ(State(), kStateQuiet);
        EXPECT_EQ(Next(), c.menuState);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, c.text);
        EXPECT_EQ(printed[0].flags, kFlagsPrompt);
        EXPECT_EQ(printed[0].string0, w + kWName);
        EXPECT_EQ(String(w + kWName), "N183");
        EXPECT_EQ(Peek8(w + kWPanelVariant), 0u);
        ReadText(Box());
    }
}

TEST_F(Ov23StatesTest, ModeOneMovesAtOnceThroughTheChainedState) {
    struct Case {
        u32 state, chained, next;
        std::vector<std::pair<s32, u32>> held, stored;
    } cases[] = {
        {19, 21, 13, {{30, 9}}, {{5, 1}, {20, 5}}},
        {20, 22, 1, {{30, 9}}, {{5, 1}, {20, 5}}},
        {30, 32, 1, {{20, 5}, {30, 9}, {5, 1}}, {}},
        {31, 33, 1, {{20, 5}, {30, 9}, {5, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        UseGameState();
        Plant32(w + kWMode, 1);
        Held(0, 20, 5);
        Held(1, 30, 9);
        Stored(0, 5, 1);
        InHand(c.state < 30 ? 20 : 5, c.state < 30 ? 5 : 1, 0, 0);
        Fill(RecListMarks(), 200, 0);
        Fill(G01Marks(), 1000, 0);
        if (c.state == 20) MarkHeld(0);
        if (c.state == 31) MarkStored(0);
        printed.clear();
        ForgetCalls();
        Enter(c.state);
        EXPECT_EQ(State(), c.chained);
        EXPECT_EQ(HeldRecords(), c.held);
        EXPECT_EQ(StoredList(), c.stored);
        EXPECT_EQ(Count(Ov11WorkFlagSet_routine.address), 1u) << "the chained entry ran";
        EXPECT_EQ(Next(), c.next);
        EXPECT_TRUE(printed.empty()) << "no question, and mode 1 prints nothing";
    }
}

TEST_F(Ov23StatesTest, AfterAMoveTheDialogueReturnsToTheListWhileThereIsMoreToMove) {
    struct Case {
        u32 state;
        bool held, storeFull;
        u32 next;
    } cases[] = {
        {21, true, false, 13}, {21, false, false, 1}, {21, true, true, 1},
        {22, true, false, 1},  {32, true, false, 24}, {32, true, true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.held ? " held" : "") + (c.storeFull ? " full" : ""));
        UseGameState();
        if (c.held) Held(0, 20, 5);
        Stored(0, 5, 1);
        storeCapacity = c.storeFull ? 1 : 1000;
        MarkHeld(1);
        MarkStored(2);
        printed.clear();
        ForgetCalls();
        Enter(c.state);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Count(Ov11WorkFlagSet_routine.address), 1u);
        EXPECT_EQ(Peek32(RecListMarks() + 4), 0u);
        EXPECT_EQ(Peek8(G01Marks() + 2), 0u);
        EXPECT_EQ(Peek8(w + kWPanelVariant), 1u);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, 799u + (c.state >= 32 ? 5 : 0));
        EXPECT_EQ(printed[0].flags, kFlagsMessage);
        ReadText(Box());
    }
}

TEST_F(Ov23StatesTest, AfterATakeTheDialogueReturnsToTheViewWhileThereIsMoreToTake) {
    // State 32 goes back to the view (24) only while the stored list holds
    // an id and a held record is free; 33 always returns to the prompt.
    struct Case {
        u32 state;
        bool stored;
        u32 heldCapacity, next;
    } cases[] = {{32, true, 50, 24}, {32, false, 50, 1}, {32, true, 1, 1}, {33, true, 50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        UseGameState();
        Held(0, 20, 5);
        if (c.stored) Stored(0, 5, 1);
        heldCapacity = c.heldCapacity;
        Enter(c.state);
        EXPECT_EQ(Next(), c.next);
        ReadText(Box());
    }
}

TEST_F(Ov23StatesTest, ActionMenusOfOneRecordRefuseTheSpecialIdsOnlyInModeOne) {
    struct Case {
        u32 mode, id, attribute;
    } cases[] = {{0, 183, 0}, {1, 183, 3}, {1, 0, 3}, {1, 178, 3}, {1, 187, 3}, {1, 10, 0}, {1, 184, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.id));
        Plant32(w + kWMode, c.mode);
        InHand(c.id, 1);
        Fill(w + kWAttributes, 3, 0x44);
        Enter(16);
        const Made m = LastMade(MenuBCreate_routine.address);
        EXPECT_EQ(Menu(), m.id);
        EXPECT_EQ(m.r0, kActionTemplate);
        EXPECT_EQ(m.r1, 0x213u);
        EXPECT_EQ(m.r3, kHeldItems);
        EXPECT_EQ(m.s0, 3u);
        EXPECT_EQ(Peek32(m.r2 + 96), w + kWAttributes) << "the attributes in the parameter record";
        EXPECT_EQ(Bytes(w + kWAttributes, 3), (std::vector<u8>{static_cast<u8>(c.attribute), 0, 0}));
        EXPECT_EQ(Attributes(m), (std::vector<u32>{c.attribute, 0}));
        Call(Ov23MenuBDismiss_routine, {});
    }
}

TEST_F(Ov23StatesTest, TheOtherMenusTakeTheirTemplatesItemsAndAttributes) {
    struct Case {
        u32 state, templ, flags, items, rows, attributes;
    } cases[] = {
        {17, kActionTemplate, 0x213, kHeldItems, 3, kMarkedAttributes},
        {28, kActionTemplate, 0x213, kStoredItems, 3, kStoredMarkedAttributes},
        {35, kMainTemplateB, kMenuFlags, kMainItemsB, 4, 0},
        {37, kConfirmTemplate, kMenuFlags, kConfirmItems, 2, 0},
        {38, kConfirmTemplate, kMenuFlags, kConfirmItems, 2, 0},
        {39, kConfirmTemplate, kMenuFlags, kConfirmItems, 2, 0},
        {40, kConfirmTemplate, kMenuFlags, kConfirmItems, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Enter(c.state);
        const Made m = LastMade(MenuBCreate_routine.address);
        EXPECT_EQ(Menu(), m.id);
        EXPECT_EQ(m.r0, c.templ);
        EXPECT_EQ(m.r1, c.flags);
        EXPECT_EQ(m.r3, c.items);
        EXPECT_EQ(m.s0, c.rows);
        if (c.attributes != 0) {
            EXPECT_EQ(Peek32(m.r2 + 96), c.attributes);
            EXPECT_EQ(Attributes(m), (std::vector<u32>{0, 3}));
        } else {
            EXPECT_EQ(m.r2, 0u);
        }
        Call(Ov23MenuBDismiss_routine, {});
    }
    // State 27's menu has no attribute record: flags 0x13 only.
    Enter(27);
    const Made m = LastMade(MenuBCreate_routine.address);
    EXPECT_EQ(m.r0, kActionTemplate);
    EXPECT_EQ(m.r1, 0x13u);
    EXPECT_EQ(m.r3, kStoredItems);
    EXPECT_EQ(m.s0, 3u);
}

TEST_F(Ov23StatesTest, ModeOnesMainMenuRefusesWhatCannotBeDone) {
    // Item 1 (store) is refused with nothing held or the stored list full;
    // item 2 (take) with nothing stored or the held records full.
    struct Case {
        u32 held, stored, heldCapacity, storeCapacity;
        u32 store, take;
    } cases[] = {
        {1, 1, 50, 1000, 0, 0}, {0, 1, 50, 1000, 3, 0}, {1, 1, 50, 1, 3, 0},
        {1, 0, 50, 1000, 0, 3}, {1, 1, 1, 1000, 0, 3},  {0, 0, 50, 1000, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + std::to_string(c.stored) + " " + std::to_string(c.heldCapacity) + " " +
                     std::to_string(c.storeCapacity));
        UseGameState();
        if (c.held) Held(0, 20, 5);
        if (c.stored) Stored(0, 5, 1);
        heldCapacity = c.heldCapacity;
        storeCapacity = c.storeCapacity;
        Plant32(w + kWMode, 1);
        Fill(w + kWAttributes, 5, 0x44);
        Enter(kStateMainMenu);
        const Made m = LastMade(MenuBCreate_routine.address);
        EXPECT_EQ(m.r0, kMainTemplateA);
        EXPECT_EQ(m.r1, 0x213u);
        EXPECT_EQ(m.r3, kMainItemsA);
        EXPECT_EQ(m.s0, 3u);
        EXPECT_EQ(Peek32(m.r2 + 96), w + kWAttributes);
        EXPECT_EQ(Attributes(m), (std::vector<u32>{c.store, c.take, 0}));
        EXPECT_EQ(Peek8(w + kWAttributes + 3), 0x44u) << "only three attributes written";
        Call(Ov23MenuBDismiss_routine, {});
    }
}

TEST_F(Ov23StatesTest, TheListOfHeldRecordsOpensOverAResetBox) {
    for (u32 state : {14u, 15u}) {
        SCOPED_TRACE(state);
        Held(0, 20, 5);
        Held(1, 30, 9);
        ForgetCalls();
        Enter(state);
        for (u32 step : {TextBoxStepC_routine.address, TextBoxStepA_routine.address}) {
            ASSERT_EQ(CallsTo(step).size(), 1u);
            EXPECT_EQ(CallsTo(step)[0].r0, Box());
        }
        EXPECT_TRUE(Before(TextBoxStepC_routine.address, TextBoxStepA_routine.address));
        EXPECT_EQ(Peek8(Object(Panel()) + windows::kPicShowRequest), 0u) << "the panel reset";
        // The record list of mode 3, two lines of eight a page, with its two panels.
        const Made list = LastMade(MenuDCreate_routine.address);
        EXPECT_EQ(Peek8(w + kWList), list.id);
        ASSERT_NE(RecListObject(), 0u);
        EXPECT_EQ(Peek32(RecListObject() + prompts::kRecListMode), 3u);
        EXPECT_EQ(list.s1, 2u) << "a line per held record";
        EXPECT_EQ(list.s2, 8u);
        EXPECT_NE(list.s0, 0u) << "the list has a key handler";
        EXPECT_EQ(MadeBy(WinKindHOpen_routine.address).size(), state == 14 ? 2u : 4u);
        Call(G01RecListDestroy_routine, {});
    }
}

TEST_F(Ov23StatesTest, TheStoredListsViewOpens) {
    Stored(0, 5, 1);
    Stored(1, 6, 2);
    struct Case {
        u32 state;
        bool reset;
        u32 next;
    } cases[] = {{26, true, kNextKept}, {43, false, kNextKept}, {25, true, 43}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(w + kWNext, kNextKept);
        Put8(w + kWView, kNoWindow);
        ForgetCalls();
        const size_t lists = MadeBy(MenuDCreate_routine.address).size();
        Enter(c.state);
        EXPECT_EQ(Count(TextBoxStepC_routine.address), c.reset ? 1u : 0u);
        EXPECT_EQ(Count(TextBoxStepA_routine.address), c.reset ? 1u : 0u);
        EXPECT_EQ(Next(), c.next);
        if (c.state == 25) {
            EXPECT_EQ(MadeBy(MenuDCreate_routine.address).size(), lists) << "no view yet";
            EXPECT_EQ(Peek8(w + kWView), kNoWindow);
            continue;
        }
        ASSERT_NE(G01Work(), 0u);
        EXPECT_EQ(Peek32(G01Work() + prompts::kWorkMode), 1u);
        const Made view = LastMade(MenuDCreate_routine.address);
        EXPECT_EQ(Peek8(w + kWView), view.id);
        EXPECT_EQ(view.s1, 2u) << "a line per stored entry";
        EXPECT_EQ(view.s2, 8u);
        Call(G01WorkDestroy_routine, {});
    }
}

TEST_F(Ov23StatesTest, DescriptionsFormatTheLineAndOpenTheWindow) {
    struct Case {
        u32 state, id, value, text;
    } cases[] = {{18, 183, 7, 0x29D1 + 183}, {29, 0xFFFF, 0x1234, 0x29D0}, {18, 0x8000, 0, 0xA9D1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        InHand(c.id, c.value);
        Plant32(w + kPRef2, 0x99999999); // whole words: a narrow store over them shows
        Plant32(w + kPValue2, 0x98989898);
        u32 formattedParams = 0, windowLine = 0, windowSpeaker = 0;
        onMade = [&](const Made& m) {
            if (m.creator != WinKindECreate_routine.address) return;
            windowLine = RecompRead32(m.s0 + 56);
            windowSpeaker = RecompRead32(m.s0 + 76);
        };
        MainThrough(TextTagFormat_routine.address, &TextTagFormat, [&](u32* r) {
            EXPECT_EQ(r[0], w + kWDescLine);
            EXPECT_EQ(r[1], kWDescLineBytes);
            EXPECT_EQ(r[2], kFormat);
            EXPECT_EQ(r[3], kDescFlags);
            formattedParams = fen::StackArg(0);
        });
        Enter(c.state);
        EXPECT_EQ(formattedParams, w + kWParams);
        EXPECT_EQ(String(w + kWDescLine), "description");
        EXPECT_EQ(Peek32(w + kPWord0), c.value);
        EXPECT_EQ(PeekS32(w + kPRef0), static_cast<s16>(c.id));
        EXPECT_EQ(Peek32(w + kPValue0), c.value);
        EXPECT_EQ(Peek32(w + kPRef2), c.state == 18 ? c.value + 188 : 0x99999999u);
        EXPECT_EQ(Peek32(w + kPValue2), c.state == 18 ? 0u : 0x98989898u);
        const Made e = LastMade(WinKindECreate_routine.address);
        EXPECT_EQ(Peek8(w + kWDesc), e.id);
        EXPECT_EQ(std::vector<u32>({e.r0, e.r1, e.r3}), std::vector<u32>({kDescArgA, kDescArgB, kDescArgD}));
        EXPECT_EQ(e.s1, c.text) << "the id's description text";
        EXPECT_EQ(e.s2, w + kWParams);
        EXPECT_EQ(windowLine, w + kWDescLine) << "the line in the window's own parameters";
        EXPECT_EQ(windowSpeaker, 0x60000u) << "initialised";
        Call(WinKindEClose_routine, {e.id});
    }
}

TEST_F(Ov23StatesTest, StatesWithoutAnEntryOnlyStoreTheState) {
    for (u32 state : {4u, 34u, 36u, 41u, 42u, 44u, 45u, 46u, 47u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        printed.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Enter(state);
        watch.ExpectChanges({fentest::At32(w + kWState, state)});
        ExpectWorkWidths(watch);
        EXPECT_TRUE(fentest::callLog.calls.empty());
        EXPECT_TRUE(printed.empty());
    }
}

TEST_F(Ov23StatesTest, RunStateRunsTheStoredStateOverItsOwnPool) {
    Plant32(0x0238B10C + kRunShift, 950);
    Plant32(0x0238B104 + kRunShift, 0x0C104);
    Plant32(w + kWState, 3);
    Plant32(w + kWNext, kNextKept);
    Put8(w + kWPanelVariant, 0x55);
    Plant32(w + kPWord0, 0);
    Put8(w + kWMenu, 0x44);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov23RunState_routine, {0x1234});
    // State 3's entry, the state word kept: r0 is not the state.
    watch.ExpectChangesWithin({{w, w + kWorkBytes}},
                              {fentest::At32(w + kPWord0, kSpeakerPanel), fentest::At8(w + kWPanelVariant, 1),
                               fentest::At32(w + kWNext, 4), fentest::At8(w + kWPanelDesc + 2, 1),
                               fentest::At8(w + kWMenu, kNoWindow)});
    ExpectWorkWidths(watch);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, 950u);
    EXPECT_EQ(printed[0].flags, 0x0C104u);
    EXPECT_EQ(Next(), 4u);
}

} // namespace
} // namespace ov23_states_test
