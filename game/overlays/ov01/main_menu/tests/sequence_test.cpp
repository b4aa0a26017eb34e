// The main menu sequence frame by frame over a planted work block: the
// overlay's own panel, list and veneer routines run for real over planted
// records; its menus are the window module's real menus A and C, run by the
// window manager's frames and chosen by keys; the text box (it needs the text
// printer) and the game's queries are doubled by their contracts; the
// finishing step's hand-overs run for real against a refusing ProcRequest.
#include <algorithm>
#include <map>

#include "game/overlays/ov01/tests/window_screens_fixture.h"

namespace sequence_test {
namespace {
using namespace ov01test;

constexpr u32 kGlobal = kStatics + 0x40, kWork = kStatics + 0x1000, kRegistryVar = kStatics + 0x90,
              kRegistry = kStatics + 0xA0, kPanelVar = kStatics + 0x100, kHintVar = kStatics + 0x104;
constexpr u32 kVeneerW = 0x02370000, kVeneerC = 0x02370100, kNotify = 0x022BE4A8;
constexpr u32 kMain = 1, kListB = 2, kFixed = 3, kListC = 4, kTextBox = 5;
constexpr u32 kHelpFlags = 0x80010077, kMainTemplate = 0x0235F000, kMainOption = 0x123;

class SequenceFixture : public WindowScreensTest {
protected:
    // Help line n as printed: (window, format flags, text id, parameter block).
    std::vector<u32> HelpLine(size_t n) {
        const auto c = CallsTo(TextBoxPrintId_routine.address).at(n);
        return {c.r0, c.r1, c.r2, c.r3};
    }
    void SetUp() override {
        WindowScreensTest::SetUp();
        PlantPools({kSequencePool, kSeqListAPickPool, kSeqRequestPool}, kGlobal);
        Plant32(kGlobal + kSgWork, kWork);
        // Distinct bytes under every field the sequence stores (a narrow store
        // leaves them showing); the ones it reads before storing start at 0.
        PlantDistinct(kWork, kSeqWorkBytes, 41);
        for (u32 at : {kMwState, kMwPending, kMwHelpIndex, kMwDelay}) Plant32(kWork + at, 0);
        Put8(kWork + kMwSelCurrent, 0); // its three padding bytes stay distinct: a halfword access shows
        Fill(kWork + kMwListAAttrs, kMwListAHelp - kMwListAAttrs, 0);
        Fill(kWork + kMwListBAttrs, kMwListBHelp - kMwListBAttrs, 0);
        Fill(kWork + kMwListCAttrs, kMwDelay - kMwListCAttrs, 0);
        for (u32 slot = 0; slot < 5; slot++) Put8(kWork + slot, kNoWindow);
        // List A: 3, 10, 12, 25, 28; list B: 24, 16, 33; list C: 0, 2, -1.
        ListA({3, 10, 12, 25, 28});
        const u32 b[] = {24, 16, 33}, c[] = {0, 2, ~0u};
        Plant32(kWork + kMwListBCount, 3);
        for (u32 i = 0; i < 3; i++) {
            Put16(kWork + kMwListB + 8 * i, 0x720 + i);
            Plant32(kWork + kMwListB + 8 * i + 4, b[i]);
        }
        Plant32(kWork + kMwListCCount, 3);
        for (u32 i = 0; i < 3; i++) Plant32(kWork + kMwListC + 8 * i + 4, c[i]);
        // The registry idle, family C's panel absent, the hint 0.
        PlantPools({kRegistryBusyPool}, kRegistryVar);
        Plant32(kRegistryVar, kRegistry);
        Fill(kRegistry, 84, 0);
        Plant32(kPanelCPtrPool, kPanelVar);
        Plant32(kPanelVar, 0);
        Plant32(0x023375AC, kHintVar);
        Plant32(kHintVar, 0);
        Plant32(0x0232EDB8, kVeneerW);
        Plant32(0x0232F91C, kVeneerC);
        Spy(kVeneerW);
        Spy(kVeneerC);
        Plant32(0x02332518, kHelpFlags);
        Plant32(0x02332510, kMainTemplate);
        Plant32(0x02332514, kMainOption);
        Returns(TextBoxCreate_routine.address, kTextBox);
        Fake(TextBoxBusy_routine.address, [this](u32*) {
            if (busyScript.empty()) return textBusy;
            const u32 busy = busyScript.front();
            busyScript.erase(busyScript.begin());
            return busy;
        });
        Spy(TextBoxPrintId_routine.address);
        Spy(TextBoxClose_routine.address);
        Fake(GameVar4AGet_routine.address, [this](u32*) { return current; });
        Spy(GameVar49WordSet_routine.address);
        Fake(ProcRequest_routine.address, [](u32*) { return 0u; });
        Spy(kNotify);
    }
    void ListA(std::vector<u32> values) {
        Plant32(kWork + kMwListACount, static_cast<u32>(values.size()));
        for (u32 i = 0; i < values.size(); i++) {
            Put16(kWork + kMwListA + 8 * i, 0x700 + i);
            Plant32(kWork + kMwListA + 8 * i + 4, values[i]);
            Put16(kWork + kMwListAHelp + 2 * i, 0x500 + i);
        }
        Put16(kWork + kMwListA + 8 * static_cast<u32>(values.size()), 0);
    }
    // One frame of the sequence; outside a test's own watch, its stores to the work record's words and
    // window bytes checked at their widths (a small state or count over a small one shows its width
    // only there).
    u32 Frame() {
        if (nds->StoreLog()) return Call(Ov1Sequence_routine, {}).r0;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(Ov1Sequence_routine, {}).r0;
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 word : {kMwState, kMwDelay, kMwPending, kMwHelpIndex, kMwFixedValue})
                if (a == kWork + word) return 4;
            if (a == kGlobal + kSgExitAction) return 4;
            for (u32 window : {kMwTextBox, kMwMainMenu, kMwListBMenu, kMwFixedMenu, kMwListCMenu, kMwSelCurrent})
                if (a == kWork + window) return 1;
            return 0;
        });
        return r0;
    }
    void Enter(u32 state, u32 pending = 0, u32 delay = 0) {
        Plant32(kWork + kMwState, state);
        Plant32(kWork + kMwPending, pending);
        Plant32(kWork + kMwDelay, delay);
    }
    u32 State() { return Peek32(kWork + kMwState); }
    u32 Action() { return Peek32(kGlobal + kSgExitAction); }

    u32 textBusy = 0, current = ~0u;
    std::vector<u32> busyScript; // the text box's answers, call by call, before textBusy
};
// The menus as the window module's real menus A and C, chosen by keys; the
// text box stays a double (it needs the text printer).
class Ov1SequenceTest : public SequenceFixture {
protected:
    static constexpr u32 kTemplateAt = kStatics + 0x4000, kParams = kStatics + 0x4400, kItemText = 0x02371600;
    void SetUp() override {
        SequenceFixture::SetUp();
        Plant32(0x0202BBE8, Template(30, 20, 0, 0, 0, -1, 0, 0, kStatics + 0x4020));
        Plant32(0x0202BBEC, MenuCUpdate_routine.address);
        Plant32(0x0202C1E0, 2);
        Template(2, 2, 0, 0, 0, -1, 0, 0, kMainTemplate);
        Fill(kParams, windows::kParamsSize, 0);
        // List B's and list C's templates and flags, list C's rows named by
        // the item routine.
        Plant32(0x0233251C, Template(3, 3, 0, 0, 0, -1, 0, 0, kStatics + 0x4040));
        Plant32(0x02332520, kMenuFlags | windows::kFlagInitial);
        Plant32(0x02332530, 0xA5A58123); // list C's title id in its low half; the upper half not the record's
        Plant32(0x02332534, Template(4, 4, 0, 0, 0, -1, 0, 0, kStatics + 0x4060));
        Plant32(0x02332538, kMenuFlags | windows::kFlagInitial);
        Plant32(0x0233253C, kItemText);
        Plant32(0x02332540, 0x5A5A8123); // its low halfword the text id, past the sign bit
        Fake(kItemText, [](u32* r) {
            wintest::PutGuestText(r[0], "C" + std::to_string(r[1]));
            return r[0];
        });
    }
    // A menu A over one of the work's lists, and a menu C of `count` rows.
    u32 OpenA(u32 list) {
        return Call(MenuAOpenTextIds_routine,
                    {Template(2, 2, 0, 0, 0, -1, 0, 0, kTemplateAt), kMenuFlags, kParams, kWork + list})
            .r0;
    }
    u32 OpenC(u32 count) {
        return Call(MenuCCreate_routine,
                    {Template(2, 2, 0, 0, 0, -1, 0, 0, kTemplateAt), kMenuFlags, kParams, kItemText}, {count, count})
            .r0;
    }
    // Runs the sequence and the window manager frame by frame while the
    // state is `state`.
    void FramesIn(u32 state, int limit = 16) {
        for (int i = 0; i < limit && State() == state; i++) {
            Frame();
            WindowTest::Frame();
        }
    }
    // The menus' objects: the initial value, attribute bytes and the
    // values of the rows.
    u32 Object(u32 menu) { return Peek32(Slot(menu) + windows::kSlotObject); }
    std::vector<u32> RowValues(u32 menu) {
        std::vector<u32> out;
        const u32 object = Object(menu), entries = Peek32(object + 408);
        for (u32 i = 0; i < Peek32(object + windows::kObjList + windows::kListItemCount); i++)
            out.push_back(Peek32(entries + windows::kEntrySizeItem * i + windows::kEntryValue));
        return out;
    }
    // The value of the row the cursor is on.
    u32 CursorValue(u32 menu) {
        const u32 list = Object(menu) + windows::kObjList;
        const u32 row = Peek32(list + windows::kListPage) * Peek32(list + windows::kListRowsPerPage) +
                        Peek32(list + windows::kListCursor);
        const std::vector<u32> values = RowValues(menu);
        return row < values.size() ? values[row] : ~0u;
    }
    static constexpr u32 kMenuFlags = windows::kFlagConfirm | windows::kFlagCancel;
};

// The hint is the whole word its pool word names, read and nothing else.
TEST_F(SequenceFixture, MenuHintIsTheWordItsPoolNames) {
    for (u32 hint : {0u, 2u, 0x8001F0A5u}) {
        Plant32(kHintVar, hint);
        EXPECT_EQ(CallChanging(Ov1MenuHintGet_routine, {}, {}), hint);
    }
}

TEST_F(Ov1SequenceTest, StartOpensTheTextBoxAndTheMainMenuOnItsDefaultEntry) {
    ListA({3, 10, 12, 22, 25, 28});
    // The veneers' values and the text box's template, each its own.
    Plant32(0x0232EDBC, 0x5EED0001), Plant32(0x0232F920, 0x5EED0002), Plant32(0x0233250C, 0x0235F100);
    Put8(kRegistry + kPrPending, 1);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(State(), 0u) << "waits for the registry";
    Put8(kRegistry + kPrPending, 0);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(State(), 1u) << "no family C panel: the veneer runs first";
    ExpectCallsTo(kVeneerW, {{0x5EED0001}});
    EXPECT_TRUE(CallsTo(TextBoxCreate_routine.address).empty());
    EXPECT_EQ(Frame(), 1u);
    ExpectCallsTo(kVeneerC, {{0x5EED0002}});
    ExpectCallsTo(TextBoxCreate_routine.address, {{0x0235F100}});
    EXPECT_EQ(Peek8(kWork + kMwTextBox), kTextBox);
    const u32 main = Peek8(kWork + kMwMainMenu);
    ASSERT_LT(main, windows::kSlotCount);
    const u32 object = Object(main);
    EXPECT_EQ(Peek8(Slot(main) + windows::kSlotX), 2u) << "at the main menu's template";
    EXPECT_EQ(Peek32(object + windows::kObjFlags) & kMainOption, kMainOption);
    EXPECT_EQ(CursorValue(main), 22u) << "on the default entry";
    EXPECT_EQ(Peek32(object + windows::kObjAttributes), kWork + kMwListAAttrs);
    EXPECT_EQ(RowValues(main), (std::vector<u32>{3, 10, 12, 22, 25, 28}));
    EXPECT_EQ(State(), 3u);
}

TEST_F(Ov1SequenceTest, AnActivePanelRunsStatesZeroToTwoInOneFrame) {
    Plant32(kPanelVar, kStatics + 0x200);
    Fill(kStatics + 0x200, 12, 0);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(State(), 3u);
    EXPECT_LT(Peek8(kWork + kMwMainMenu), windows::kSlotCount);
    EXPECT_TRUE(CallsTo(kVeneerW).empty());
}

TEST_F(Ov1SequenceTest, TheHubPicksTheEntryToResumeAt) {
    struct Case {
        u32 pending, hint, select, pendingAfter, state;
    } cases[] = {
        {0, 0, 22, 0, 3},
        {0, 1, 12, 0, 3},
        {0, 2, 10, 0, 3},
        {28, 0, 28, 0, 3},
        {29, 0, 28, 0, 3},
        {7, 0, 7, 0, 3},
        {32, 0, 28, 32, 9},
        {16, 0, 25, 0, 5},
        // List B's values are whole words: 0x10007 is not 7, and a pending
        // 0x10020 found there is no 32 (list C); the entry past the count is
        // not searched.
        {0x10020, 0, 25, 0, 5},
        {12, 0, 12, 0, 3},
        {0x10009, 0, 0x10009, 0, 3},
    };
    // Every entry to resume at in list A, so that the cursor shows it.
    ListA({3, 7, 10, 12, 22, 25, 28, 0x10009});
    Plant32(kWork + kMwListB + 4, 0x10007);
    Plant32(kWork + kMwListB + 8 * 2 + 4, 0x10020);
    Plant32(kWork + kMwListB + 8 * 3 + 4, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pending << " hint " << c.hint);
        Plant32(kHintVar, c.hint);
        for (u32 slot = 0; slot < 4; slot++) Put8(kWork + slot, kNoWindow);
        // A delay below 0 holds nothing; going on to another menu clears the whole word.
        constexpr u32 kOldDelay = 0xFFFF0000;
        Enter(2, c.pending, kOldDelay);
        EXPECT_EQ(Frame(), kProcContinue);
        EXPECT_EQ(Peek32(kWork + kMwPending), c.pendingAfter);
        EXPECT_EQ(Peek32(kWork + kMwDelay), c.state == 3 ? kOldDelay : 0u);
        if (c.state == 3) {
            const u32 main = Peek8(kWork + kMwMainMenu);
            ASSERT_LT(main, windows::kSlotCount);
            EXPECT_EQ(CursorValue(main), c.select);
        }
        EXPECT_EQ(State(), c.state) << "the next menu opens in the same frame";
        if (c.state == 5) {
            EXPECT_LT(Peek8(kWork + kMwListBMenu), windows::kSlotCount);
        }
        if (c.state == 9) {
            EXPECT_LT(Peek8(kWork + kMwListCMenu), windows::kSlotCount);
        }
        for (u32 slot = 0; slot < 4; slot++)
            if (Peek8(kWork + slot) != kNoWindow) Call(MenuAClose_routine, {Peek8(kWork + slot)});
        WindowTest::Frame();
    }
    // Without entry 28 in list A the list C entries resume at 29.
    ListA({3, 25, 29});
    for (u32 slot = 0; slot < 4; slot++) Put8(kWork + slot, kNoWindow);
    Enter(2, 28);
    EXPECT_EQ(Frame(), kProcContinue);
    EXPECT_EQ(CursorValue(Peek8(kWork + kMwMainMenu)), 29u);
}

TEST_F(Ov1SequenceTest, TheHubClosesLeftMenusAndWaitsOutItsDelay) {
    const u32 listB = OpenA(kMwListB);
    Put8(kWork + kMwListBMenu, listB);
    // State 1 makes the text box and goes on to the hub, which the open menu holds.
    Enter(1, 0, 0x10000); // an old delay past a halfword: the whole word is cleared
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Peek32(kWork + kMwDelay), 0u);
    EXPECT_EQ(CallsTo(TextBoxCreate_routine.address).size(), 1u);
    // The real menu routines, their calls kept: list B is a menu A, asked and closed as one.
    const std::vector<u32> menuCalls = {MenuAIsOpen_routine.address, MenuCIsOpen_routine.address,
                                        MenuAClose_routine.address, MenuCClose_routine.address};
    Through(MenuAIsOpen_routine.address, &MenuAIsOpen);
    Through(MenuCIsOpen_routine.address, &MenuCIsOpen);
    Through(MenuAClose_routine.address, &MenuAClose);
    Through(MenuCClose_routine.address, &MenuCClose);
    Enter(2, 0, 2);
    ForgetCalls();
    EXPECT_EQ(Frame(), 1u);
    fentest::ExpectCallsAmong(menuCalls, {{MenuAIsOpen_routine.address, {listB}}});
    EXPECT_NE(SlotState(listB), 0u) << "still open";
    EXPECT_EQ(Peek8(kWork + kMwListBMenu), listB);
    Cancel();
    for (int i = 0; i < 16 && Call(MenuAIsOpen_routine, {listB}).r0; i++) WindowTest::Frame();
    ForgetCalls();
    Frame();
    fentest::ExpectCallsAmong(menuCalls,
                              {{MenuAIsOpen_routine.address, {listB}}, {MenuAClose_routine.address, {listB}}});
    EXPECT_EQ(SlotState(listB), 0u) << "closed once it ended";
    EXPECT_EQ(Peek8(kWork + kMwListBMenu), kNoWindow);
    EXPECT_EQ(Peek32(kWork + kMwDelay), 1u);
    EXPECT_EQ(Frame(), 1u) << "counting the delay down goes on";
    EXPECT_EQ(Peek32(kWork + kMwDelay), 0u);
    // The delay is a word: one past a halfword counts down whole.
    Plant32(kWork + kMwDelay, 0x10000);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(Peek32(kWork + kMwDelay), 0xFFFFu);
    Plant32(kWork + kMwDelay, 0);
    EXPECT_EQ(Peek8(kWork + kMwMainMenu), kNoWindow);
    Frame();
    const u32 main = Peek8(kWork + kMwMainMenu);
    ASSERT_LT(main, windows::kSlotCount);
    EXPECT_EQ(State(), 3u);
    // With the main menu still there, ended, it is only restarted.
    Choose(0);
    for (int i = 0; i < 16 && Peek8(Object(main) + 416) == 0; i++) WindowTest::Frame();
    ASSERT_EQ(Peek8(Object(main) + 416), 1u);
    const u32 object = Object(main);
    Enter(2, 0, 0xFFFFFFFF); // a delay below 0 holds nothing
    EXPECT_EQ(Frame(), kProcContinue);
    EXPECT_EQ(Peek8(kWork + kMwMainMenu), main);
    EXPECT_EQ(Object(main), object) << "the same menu";
    EXPECT_EQ(Peek8(object + 416), 0u) << "its outcome cleared";
    EXPECT_EQ(Peek32(object + 412), 1u) << "restarting from its delay";
    EXPECT_EQ(State(), 3u);
}

TEST_F(Ov1SequenceTest, TheMainMenuShowsHelpAndTheHeldLCells) {
    ListA({3, 10, 12, 25, 28});
    Put8(kWork + kMwTextBox, kTextBox);
    const u32 spare = OpenA(kMwListB); // slot 0 taken while the main menu opens, then let go
    Enter(2);
    EXPECT_EQ(Frame(), kProcContinue);
    const u32 main = Peek8(kWork + kMwMainMenu);
    ASSERT_LT(main, windows::kSlotCount);
    ASSERT_NE(main, spare);
    Call(MenuAClose_routine, {spare});
    const u32 listFlags = Object(main) + windows::kObjList + windows::kListFlags;
    const u32 normalFlags = Peek32(listFlags);
    const u32 right = Peek32(Object(main) + windows::kObjList + windows::kListRight);
    u32 held = 0x200;
    Fake(InputGetHeld_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], 0u);
        EXPECT_EQ(r[1], r[13] + 112) << "the held word's local in the sequence's frame";
        RecompWrite16(r[1], static_cast<fen::u16>(held));
        return 0u;
    });
    // The cursor two rows down.
    wintest::doubles.keys.push_back(windows::kInDown);
    wintest::doubles.keys.push_back(windows::kInDown);
    for (int i = 0; i < 8 && !wintest::doubles.keys.empty(); i++) WindowTest::Frame();
    Put16(kWork + kMwListAHelp + 4, 0x8502);   // a help text id past the sign bit is passed on unsigned
    Plant32(kWork + kMwHelpIndex, 0x00010002); // not cursor 2: the whole word differs
    ForgetCalls();
    EXPECT_EQ(Frame(), 1u);
    // The held word of channel 0 into the frame's local.
    const auto heldCalls = CallsTo(InputGetHeld_routine.address);
    ASSERT_EQ(heldCalls.size(), 1u);
    ExpectCallsTo(InputGetHeld_routine, {{0, heldCalls[0].sp + 112}});
    const auto help = CallsTo(TextBoxPrintId_routine.address);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ((std::vector<u32>{help[0].r0, help[0].r1, help[0].r2, help[0].r3}),
              (std::vector<u32>{kTextBox, kHelpFlags, 0x8502, 0}));
    EXPECT_EQ(Peek32(kWork + kMwHelpIndex), 2u);
    std::vector<u8> cells = {1, 1, 7, 7, 1};
    EXPECT_EQ(Bytes(kDisplayGrid, 5), cells) << "cells (0, 0), (1, 0) and (4, 0) of the display table";
    EXPECT_EQ(Bytes(kDisplayGrid + 5, 20), std::vector<u8>(20, 7));
    // Passive while L is held: the list refuses confirms, cursor and page
    // keys and plays no sounds; the list's rectangle untouched.
    EXPECT_EQ(Peek32(Object(main) + windows::kObjList + windows::kListRight), right);
    EXPECT_EQ(Peek32(listFlags), (normalFlags | 0x0B000000u) & ~windows::kFlagSounds);
    held = 0;
    Frame();
    EXPECT_EQ(CallsTo(TextBoxPrintId_routine.address).size(), 1u) << "same cursor, no new help";
    cells = {0, 0, 7, 7, 0};
    EXPECT_EQ(Bytes(kDisplayGrid, 5), cells);
    EXPECT_EQ(Peek32(listFlags), normalFlags | windows::kFlagSounds) << "active again once L is let go";
    EXPECT_EQ(State(), 3u);
}

TEST_F(Ov1SequenceTest, MainMenuChoicesOpenMenusOrRecordTheExitAction) {
    u32 code = 3;
    Spy(GameVarSlotCode_routine.address, [&code](u32* r) { RecompWrite8(r[0], static_cast<fen::u8>(code)); });
    const std::vector<u32> entries = {12, 25, 26, 27, 28, 29};
    ListA(entries);
    // Entry 27's action follows the slot code byte: 3 gives 6, any other 5.
    struct Case {
        u32 chosen, noCurrent, state, action, delay, code = 3;
    } cases[] = {{25, 0, 4, 0, 10}, {26, 0, 6, 0, 10},    {26, 1, 10, 5, 0},       {26, 0x80, 10, 5, 0},
                 {27, 0, 10, 6, 0}, {27, 0, 10, 5, 0, 2}, {27, 0, 10, 5, 0, 0x83}, {28, 0, 8, 0, 10},
                 {29, 0, 8, 0, 10}, {12, 0, 10, 12, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.chosen << " no current " << c.noCurrent << " code " << c.code);
        code = c.code;
        ForgetCalls();
        Put8(kWork + kMwMainMenu, kNoWindow);
        Put8(kWork + kMwTextBox, kTextBox);
        Put8(kWork + kMwNoCurrent, c.noCurrent);
        Plant32(kGlobal + kSgExitAction, 0);
        Enter(2);
        EXPECT_EQ(Frame(), kProcContinue);
        ASSERT_EQ(State(), 3u);
        // A delay below 0 and an old fixed value past a halfword: what the
        // choice stores replaces each whole word.
        constexpr u32 kOldDelay = 0xFFFF0000, kOldFixed = 0x00C30000;
        Plant32(kWork + kMwDelay, kOldDelay);
        Plant32(kWork + kMwFixedValue, kOldFixed);
        const u32 main = Peek8(kWork + kMwMainMenu);
        const u32 row = static_cast<u32>(std::find(entries.begin(), entries.end(), c.chosen) - entries.begin());
        // The cursor starts on the default entry, not in list A: row 0.
        Choose(row);
        for (int i = 0; i < 16 && State() == 3; i++) {
            EXPECT_EQ(Frame(), 1u);
            WindowTest::Frame();
        }
        EXPECT_EQ(State(), c.state) << "a menu to open waits for the main menu to close";
        EXPECT_EQ(Action(), c.action);
        EXPECT_EQ(Peek32(kWork + kMwDelay), c.delay ? c.delay : kOldDelay);
        EXPECT_EQ(Peek32(kWork + kMwFixedValue), c.chosen == 26 && !c.noCurrent ? 5u : kOldFixed);
        // Only entry 27 asks the slot code, into the frame's local byte.
        const auto slotCodes = CallsTo(GameVarSlotCode_routine.address);
        if (c.chosen == 27) {
            ASSERT_EQ(slotCodes.size(), 1u);
            ExpectCallsTo(GameVarSlotCode_routine, {{slotCodes[0].sp + 112}});
        } else {
            ExpectCallsTo(GameVarSlotCode_routine, {});
        }
        Call(MenuAClose_routine, {main});
        WindowTest::Frame();
    }
}

TEST_F(Ov1SequenceTest, ListBOpensAfterTheMainMenuClosedAndReturnsToEntry25) {
    ListA({3, 10, 25, 28});
    const std::vector<u32> b = {24, 0x10010, 33, 1, 8};
    Plant32(kWork + kMwListBCount, static_cast<u32>(b.size()));
    for (u32 i = 0; i < b.size(); i++) {
        Put16(kWork + kMwListB + 8 * i, 0x720 + i);
        Plant32(kWork + kMwListB + 8 * i + 4, b[i]);
        Put16(kWork + kMwListBHelp + 2 * i, 0x8600 + i); // past the sign bit: passed on unsigned
    }
    Put16(kWork + kMwListB + 8 * static_cast<u32>(b.size()), 0);
    // Rows 2 and 3 lead back to the main menu, row 4 is an exit action.
    for (u32 row : {2u, 3u, 4u}) {
        SCOPED_TRACE(b[row]);
        // The main menu ended (its choice made).
        const u32 main = OpenA(kMwListA);
        Choose(2);
        for (int i = 0; i < 16 && Call(MenuAIsOpen_routine, {main}).r0; i++) WindowTest::Frame();
        Put8(kWork + kMwMainMenu, main);
        Put8(kWork + kMwListBMenu, kNoWindow);
        Put8(kWork + kMwTextBox, kTextBox);
        Plant32(kWork + kMwHelpIndex, ~0u);
        Enter(4, 0x10010, 0);
        ForgetCalls();
        EXPECT_EQ(Frame(), 1u);
        EXPECT_EQ(Peek8(kWork + kMwMainMenu), kNoWindow) << "the main menu closed";
        const u32 listB = Peek8(kWork + kMwListBMenu);
        ASSERT_LT(listB, windows::kSlotCount);
        EXPECT_EQ(Peek8(Slot(listB) + windows::kSlotX), 3u) << "at list B's template";
        EXPECT_EQ(CursorValue(listB), 0x10010u) << "on the pending entry";
        EXPECT_EQ(Peek32(Object(listB) + windows::kObjAttributes), kWork + kMwListBAttrs);
        EXPECT_EQ(RowValues(listB), b);
        EXPECT_EQ(Peek32(kWork + kMwPending), 0u);
        EXPECT_EQ(State(), 5u);

        // The cursor's help line, then the choice. The old help index is
        // cursor 1 + 100 in its low half only; the pending word is stale.
        Plant32(kWork + kMwHelpIndex, 0x00010065);
        Plant32(kWork + kMwPending, 0xABCD0000);
        Plant32(kWork + kMwDelay, 0xFFFF8000);
        Frame();
        EXPECT_EQ(Peek32(kWork + kMwHelpIndex), 101u);
        const auto help = CallsTo(TextBoxPrintId_routine.address);
        ASSERT_FALSE(help.empty());
        EXPECT_EQ((std::vector<u32>{help.back().r0, help.back().r1, help.back().r2, help.back().r3}),
                  (std::vector<u32>{kTextBox, kHelpFlags, 0x8601, 0}));
        Choose(row - 1);
        for (int i = 0; i < 16 && State() == 5; i++) {
            Frame();
            WindowTest::Frame();
        }
        if (b[row] == 8) {
            EXPECT_EQ(Action(), 8u);
            EXPECT_EQ(State(), 10u);
            Call(MenuAClose_routine, {listB});
        } else {
            ASSERT_EQ(State(), 2u);
            EXPECT_EQ(Peek32(kWork + kMwDelay), 10u) << "the whole delay word, over one below 0";
            EXPECT_EQ(Peek32(kWork + kMwPending), 25u) << "entry 25 to resume at";
            // Back at the hub, which reopens the main menu on entry 25.
            for (int i = 0; i < 24 && State() != 3; i++) {
                Frame();
                WindowTest::Frame();
            }
            ASSERT_EQ(State(), 3u);
            EXPECT_EQ(Peek8(kWork + kMwListBMenu), kNoWindow) << "list B closed";
            EXPECT_EQ(CursorValue(Peek8(kWork + kMwMainMenu)), 25u);
            Call(MenuAClose_routine, {Peek8(kWork + kMwMainMenu)});
        }
        WindowTest::Frame();
    }
}

TEST_F(Ov1SequenceTest, TheFixedListKeepsItsLastValue) {
    // The fixed list (values 4, 5, 6, 33) behind its word.
    constexpr u32 kFixedList = 0x0235F200;
    const std::vector<u32> values = {4, 5, 6, 33};
    for (u32 i = 0; i < values.size(); i++) {
        Put16(kFixedList + 8 * i, 0x740 + i);
        Plant32(kFixedList + 8 * i + 4, values[i]);
    }
    Put16(kFixedList + 8 * static_cast<u32>(values.size()), 0);
    Plant32(0x02332524, kMenuFlags | windows::kFlagInitial);
    Plant32(0x02332528, kFixedList);
    Plant32(0x0233252C, 0x321);
    Put8(kWork + kMwTextBox, kTextBox);
    ListA({3, 25, 26, 28});
    for (u32 row : {2u, 3u}) {
        SCOPED_TRACE(values[row]);
        ForgetCalls();
        Plant32(kWork + kMwFixedValue, 5);
        Plant32(kGlobal + kSgExitAction, 0);
        Put8(kWork + kMwFixedMenu, kNoWindow);
        Enter(6);
        EXPECT_EQ(Frame(), kProcContinue);
        const u32 fixed = Peek8(kWork + kMwFixedMenu);
        ASSERT_LT(fixed, windows::kSlotCount);
        EXPECT_EQ(Peek8(Slot(fixed) + windows::kSlotX) + Peek8(Slot(fixed) + windows::kSlotWidth), 30u)
            << "at menu A's default template, anchored at its right edge";
        EXPECT_EQ(RowValues(fixed), values);
        EXPECT_EQ(CursorValue(fixed), 5u) << "on the last value";
        EXPECT_EQ(HelpLine(0), (std::vector<u32>{kTextBox, kHelpFlags, 0x321, 0}));
        EXPECT_EQ(Peek32(kWork + kMwHelpIndex), ~0u);
        EXPECT_EQ(State(), 7u);
        Choose(row - 1);
        FramesIn(7);
        if (values[row] == 6) {
            EXPECT_EQ(Peek32(kWork + kMwFixedValue), 6u);
            EXPECT_EQ(Action(), 6u);
            Call(MenuAClose_routine, {fixed});
        } else {
            EXPECT_EQ(Peek32(kWork + kMwFixedValue), 5u);
            EXPECT_EQ((std::vector<u32>{State(), Peek32(kWork + kMwPending), Peek32(kWork + kMwDelay)}),
                      (std::vector<u32>{2, 26, 10}))
                << "back to the hub, entry 26 to resume at after the delay";
            FramesIn(2, 24);
            EXPECT_EQ(Peek8(kWork + kMwFixedMenu), kNoWindow) << "the fixed list closed";
            EXPECT_EQ(CursorValue(Peek8(kWork + kMwMainMenu)), 26u) << "back on entry 26";
            Call(MenuAClose_routine, {Peek8(kWork + kMwMainMenu)});
            Put8(kWork + kMwMainMenu, kNoWindow);
        }
        WindowTest::Frame();
    }
}

TEST_F(Ov1SequenceTest, ListCChoosesAnEntryOrReturnsToEntry28) {
    Plant32(kWork + kMwListCCursor, 1);
    Put8(kWork + kMwTextBox, kTextBox);
    current = 2;
    // Keys after the cursor went to row 2: back up to row 1 and choose it,
    // choose the closing row, or cancel.
    enum Way { kEntry, kClosing, kCancel };
    // The real menu C, its creation compared: (template, flags, parameter record, item text routine;
    // stack: rows, rows per page), and the record as it gets it: (cursor, title id, word, attributes).
    std::vector<u32> record;
    Through(MenuCCreate_routine.address, &MenuCCreate, [&record](u32* r) {
        record = {RecompRead32(r[2] + kMpSelect), RecompRead16(r[2] + kMpHalf), RecompRead16(r[2] + kMpHalf + 2),
                  RecompRead32(r[2] + kMpWord), RecompRead32(r[2] + kMpAttrs)};
    });
    for (Way way : {kEntry, kClosing, kCancel}) {
        SCOPED_TRACE(way);
        ForgetCalls();
        Plant32(kGlobal + kSgExitAction, 0);
        Put8(kWork + kMwListCMenu, kNoWindow);
        Plant32(kWork + kMwHelpIndex, 0x10001); // a stale help index, reset as the list opens
        Enter(8);
        EXPECT_EQ(Frame(), kProcContinue);
        const auto created = CallsTo(MenuCCreate_routine.address);
        ASSERT_EQ(created.size(), 1u);
        ExpectCallsTo(MenuCCreate_routine,
                      {{Peek32(0x02332534), Peek32(0x02332538), created[0].r2, kItemText, 3, 10}});
        EXPECT_EQ(record, (std::vector<u32>{1, 0x8123, fentest::PoisonWord(created[0].r2 + kMpHalf) >> 16, 16,
                                            kWork + kMwListCAttrs}))
            << "the title a halfword over the frame's own bytes";
        EXPECT_EQ(Peek32(kWork + kMwHelpIndex), ~0u);
        const u32 listC = Peek8(kWork + kMwListCMenu);
        ASSERT_LT(listC, windows::kSlotCount);
        EXPECT_EQ(Peek8(Slot(listC) + windows::kSlotX), 4u) << "at list C's template";
        EXPECT_EQ(Peek32(Object(listC) + windows::kObjList + windows::kListItemCount), 3u);
        EXPECT_EQ(Call(MenuCSelectedIndex_routine, {listC}).r0, 1u) << "on the stored cursor";
        EXPECT_EQ(Peek8(kWork + kMwSelCurrent), 1u) << "the entry of value 2: current";
        EXPECT_EQ(HelpLine(0), (std::vector<u32>{kTextBox, kHelpFlags, 0x8123, 0}));
        EXPECT_EQ(State(), 9u);

        wintest::doubles.keys.push_back(windows::kInDown);
        for (int i = 0; i < 8 && !wintest::doubles.keys.empty(); i++) WindowTest::Frame();
        Frame();
        EXPECT_EQ(Peek8(kWork + kMwSelCurrent), 0u) << "the closing entry: not current";
        EXPECT_EQ(HelpLine(1), (std::vector<u32>{kTextBox, kHelpFlags, 488, 0}));
        Frame();
        EXPECT_EQ(CallsTo(TextBoxPrintId_routine.address).size(), 2u) << "same row, no new help";

        if (way == kEntry) {
            wintest::doubles.keys.push_back(windows::kInUp);
            Choose(0);
        } else if (way == kClosing) {
            Choose(0);
        } else {
            Cancel();
        }
        FramesIn(9);
        if (way != kEntry) {
            // Back to the hub with entry 28 to resume at, after its delay.
            EXPECT_EQ(State(), 2u);
            EXPECT_EQ(Peek32(kWork + kMwPending), 28u);
            EXPECT_EQ(Peek32(kWork + kMwDelay), 10u);
        }
        if (way == kEntry) {
            EXPECT_EQ(R0s(GameVar49WordSet_routine.address), std::vector<u32>{2});
            EXPECT_EQ(Action(), 4u);
            EXPECT_EQ(State(), 10u);
            Call(MenuCClose_routine, {listC});
        } else {
            EXPECT_TRUE(CallsTo(GameVar49WordSet_routine.address).empty());
            FramesIn(2, 24);
            EXPECT_EQ(Peek8(kWork + kMwListCMenu), kNoWindow) << "list C closed";
            EXPECT_EQ(CursorValue(Peek8(kWork + kMwMainMenu)), 28u) << "back on entry 28";
            Call(MenuAClose_routine, {Peek8(kWork + kMwMainMenu)});
            Put8(kWork + kMwMainMenu, kNoWindow);
        }
        WindowTest::Frame();
    }
}

TEST_F(Ov1SequenceTest, ClosingWaitsForEveryMenuAndThenTheTextBox) {
    // The fixed list and list C ended by a choice, the main menu still open.
    const u32 fixed = OpenA(kMwListB), listC = OpenC(3);
    Choose(0); // one key for each menu
    Choose(0);
    for (int i = 0; i < 8 && (Call(MenuAIsOpen_routine, {fixed}).r0 || Call(MenuCIsOpen_routine, {listC}).r0); i++)
        WindowTest::Frame();
    ASSERT_EQ(Call(MenuAIsOpen_routine, {fixed}).r0 | Call(MenuCIsOpen_routine, {listC}).r0, 0u);
    const u32 main = OpenA(kMwListA);
    PlantBytes(kWork, {static_cast<u8>(main), kNoWindow, static_cast<u8>(fixed), static_cast<u8>(listC), kTextBox});
    Enter(10);
    textBusy = 1;
    fentest::callLog.calls.clear();
    EXPECT_EQ(Frame(), kProcContinue);
    // Only the text box asked: no menu is asked about or closed while it prints.
    ExpectCallList({{TextBoxBusy_routine.address, {kTextBox}}});
    EXPECT_NE(SlotState(fixed), 0u) << "the help line is still printing";
    EXPECT_EQ(Peek8(kWork + kMwFixedMenu), fixed);
    textBusy = 0;
    Frame();
    EXPECT_EQ(SlotState(fixed), 0u);
    EXPECT_EQ(SlotState(listC), 0u);
    EXPECT_NE(SlotState(main), 0u);
    EXPECT_TRUE(CallsTo(TextBoxClose_routine.address).empty()) << "the main menu is still open";
    EXPECT_EQ(State(), 10u);
    Cancel();
    for (int i = 0; i < 8 && Call(MenuAIsOpen_routine, {main}).r0; i++) WindowTest::Frame();
    // The box busy again once the last menu closed: it stays, the state too.
    busyScript = {0, 1};
    ForgetCalls();
    Frame();
    EXPECT_EQ(SlotState(main), 0u);
    EXPECT_EQ(Peek8(kWork + kMwMainMenu), kNoWindow);
    ExpectCallsTo(TextBoxBusy_routine, {{kTextBox}, {kTextBox}});
    EXPECT_TRUE(CallsTo(TextBoxClose_routine.address).empty());
    EXPECT_EQ(Peek8(kWork + kMwTextBox), kTextBox);
    EXPECT_EQ(State(), 10u);
    ForgetCalls();
    Frame();
    ExpectCallsTo(TextBoxBusy_routine, {{kTextBox}, {kTextBox}});
    EXPECT_EQ(R0s(TextBoxClose_routine.address), std::vector<u32>{kTextBox});
    EXPECT_EQ(Bytes(kWork, 5), std::vector<u8>(5, kNoWindow));
    EXPECT_EQ(State(), 11u);
}

TEST_F(Ov1SequenceTest, ExitClosesEveryWindowLeftAndFreesTheWork) {
    const u32 main = OpenA(kMwListA), listB = OpenA(kMwListB), fixed = OpenA(kMwListB), listC = OpenC(3);
    PlantBytes(kWork, {static_cast<u8>(main), static_cast<u8>(listB), static_cast<u8>(fixed), static_cast<u8>(listC),
                       kTextBox});
    PlantPools({kSeqExitPool}, kGlobal);
    Spy(MemFree_routine.address);
    ForgetCalls();
    Call(Ov1SeqExit_routine, {});
    for (int i = 0; i < 8; i++) WindowTest::Frame();
    for (u32 window : {main, listB, fixed, listC}) EXPECT_EQ(SlotState(window), 0u) << window;
    ExpectCallsTo(TextBoxClose_routine, {{kTextBox}});
    // The windows free their own blocks as they close; the work block goes last, once.
    const auto frees = CallsTo(MemFree_routine.address);
    ASSERT_FALSE(frees.empty());
    EXPECT_EQ(frees.back().r0, kWork);
    EXPECT_EQ(std::count_if(frees.begin(), frees.end(), [](const fentest::Call& c) { return c.r0 == kWork; }), 1);
    EXPECT_EQ(Peek32(kGlobal + kSgWork), 0u);
    // Without a work block it does nothing.
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1SeqExit_routine, {});
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(MemFree_routine.address).empty());
}

TEST_F(Ov1SequenceTest, TheFinishingStepHandsOverByTheExitAction) {
    constexpr u32 kVeneer = 0x02371000;
    // Hand-over descriptors and veneer targets at planted words.
    const std::map<u32, u32> descriptorPools = {{2, 0x02333698}, {8, 0x023371D4}, {23, 0x02337610}, {0, 0x0233398C}};
    for (const auto& [action, pool] : descriptorPools) Plant32(pool, 0x02372000 + action);
    Plant32(0x023329C4, 0x02373000); // the information process
    const std::map<u32, u32> veneerPools = {
        {15, 0x02337598}, {16, 0x02337920}, {17, 0x02337640}, {18, 0x023375EC}, {19, 0x02337674}};
    for (const auto& [action, pool] : veneerPools) {
        Plant32(pool, kVeneer + 16 * action);
        Spy(kVeneer + 16 * action);
    }
    Spy(0x022BE0B4);
    Spy(0x022BE094);
    Spy(ValueByteDlgOpen_routine.address);
    Plant32(0x02332544, 0x00031111);
    Plant32(0x02332548, 0x00052222);
    struct Case {
        u32 action;
        u32 requested; // descriptor asked for, 0 none
        u32 notified;  // code, 0 none
        u32 called;    // address of a veneer target or overlay-0 routine, 0 none
        int mode = -1; // the information process's mode, -1 none
    } cases[] = {
        {0, 0x02372000, 0, 0},
        {1, 0x02372000, 0, 0},
        {21, 0x02372000, 0, 0},
        {25, 0x02372000, 0, 0},
        {0x10002, 0x02372000, 0, 0}, // the whole word: no action 2 in its low half
        {2, 0x02372002, 0, 0},
        {3, 0, 4, 0},
        {5, 0x02373000, 0, 0, 0},
        {6, 0x02373000, 0, 0, 1},
        {7, 0x02373000, 0, 0, 3},
        {10, 0x02373000, 0, 0, 0},
        {11, 0x02373000, 0, 0, 5},
        {13, 0x02373000, 0, 0, 2},
        {8, 0x02372008, 0, 0},
        {9, 0, 0, ValueByteDlgOpen_routine.address},
        {12, 0, 11, 0},
        {14, 0, 13, 0},
        {15, 0, 0, kVeneer + 16 * 15},
        {16, 0, 0, kVeneer + 16 * 16},
        {17, 0, 0, kVeneer + 16 * 17},
        {18, 0, 0, kVeneer + 16 * 18},
        {19, 0, 0, kVeneer + 16 * 19},
        {20, 0, 0, 0x022BE0B4},
        {23, 0x02372017, 0, 0},
        {24, 0, 0, 0x022BE094},
    };
    // The information start and hand-over B run for real, their calls compared: (mode) and (flag value).
    Through(Ov1InfoStart_routine.address, &Ov1InfoStart);
    Through(Ov1HandoverB_routine.address, &Ov1HandoverB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ForgetCalls();
        Plant32(kGlobal + kSgExitAction, c.action);
        Enter(12);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Frame(), 4u);
        // Every request is refused: the finished state is the one store.
        watch.ExpectChanges({fentest::At32(kWork + kMwState, 14)});
        std::vector<fentest::CallRow> calls;
        if (c.mode >= 0) calls.push_back({Ov1InfoStart_routine.address, {static_cast<u32>(c.mode)}});
        if (c.action == 8) calls.push_back({Ov1HandoverB_routine.address, {0}});
        if (c.requested) calls.push_back({ProcRequest_routine.address, {c.requested}});
        if (c.called == ValueByteDlgOpen_routine.address) {
            const u32 block = CallsTo(ValueByteDlgOpen_routine.address).at(0).r2;
            calls.push_back({c.called, {1, 0x100, block, 0x00052222}});
        } else if (c.called) {
            calls.push_back({c.called, {}});
        }
        if (c.notified) calls.push_back({kNotify, {c.notified}});
        ExpectCallList(calls);
        if (c.action == 9) {
            const auto dialog = CallsTo(ValueByteDlgOpen_routine.address).at(0);
            EXPECT_EQ(
                (std::vector<u32>{dialog.r0, dialog.r1, dialog.r3, Peek32(dialog.r2 + 132), Peek32(dialog.r2 + 136)}),
                (std::vector<u32>{1, 0x100, 0x00052222, 0x00052222, 0}))
                << "the block's word replaced for this request";
        }
    }
    // Action 4 without a current entry notifies 5; with one it starts the information process.
    for (u32 value : {~0u, 1u}) {
        ForgetCalls();
        current = value;
        Plant32(kGlobal + kSgExitAction, 4);
        Enter(12);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Frame(), 4u);
        watch.ExpectChanges({fentest::At32(kWork + kMwState, 14)});
        if (value == ~0u)
            ExpectCallList({{GameVar4AGet_routine.address, {}}, {kNotify, {5}}});
        else
            ExpectCallList({{GameVar4AGet_routine.address, {}},
                            {Ov1InfoStart_routine.address, {4}},
                            {ProcRequest_routine.address, {0x02373000}}});
    }
    // Finished, and a state word past a halfword whose low half is a state
    // that would run: both only return 1.
    for (u32 state : {14u, 0x10002u}) {
        ForgetCalls();
        Enter(state);
        fentest::MemoryWatch finished = WatchMemory();
        EXPECT_EQ(Frame(), 1u) << state;
        finished.ExpectUnchanged();
        EXPECT_TRUE(Order().empty()) << state;
    }
}

TEST_F(Ov1SequenceTest, PanelActionsWaitForTheRegistryOnceMore) {
    // The panel actions are 15 to 19 and 23; the ones beside them are not, nor a word whose low half is 17.
    for (const auto& [action, panel] : std::vector<std::pair<u32, bool>>{{14, false},
                                                                         {15, true},
                                                                         {16, true},
                                                                         {17, true},
                                                                         {18, true},
                                                                         {19, true},
                                                                         {20, false},
                                                                         {22, false},
                                                                         {23, true},
                                                                         {24, false},
                                                                         {7, false},
                                                                         {0x10011, false}}) {
        SCOPED_TRACE(action);
        ForgetCalls();
        Plant32(kGlobal + kSgExitAction, action);
        Enter(11);
        Put8(kRegistry + kPrBusy, 1);
        fentest::MemoryWatch busy = WatchMemory();
        EXPECT_EQ(Frame(), 1u);
        busy.ExpectUnchanged(); // still in state 11
        Put8(kRegistry + kPrBusy, 0);
        fentest::MemoryWatch idle = WatchMemory();
        EXPECT_EQ(Frame(), 1u);
        idle.ExpectChanges({fentest::At32(kWork + kMwState, panel ? 13u : 12u)});
        idle.ExpectStores({{kWork + kMwState, 4, panel ? 13u : 12u}}); // the state a whole word
        ExpectCallsTo(kVeneerW, panel ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
    }
    Put8(kRegistry + kPrBusy, 1);
    EXPECT_EQ(Frame(), 4u) << "state 12 finishes without asking the registry";
    EXPECT_EQ(State(), 14u);

    // State 13 waits for the registry, then hands over by the exit action as state 12 does.
    constexpr u32 kVeneer15 = 0x02371000 + 16 * 15;
    Plant32(0x02337598, kVeneer15);
    Spy(kVeneer15);
    Plant32(0x02337610, 0x02372017);
    struct Handover {
        u32 action;
        fentest::CallRow call;
    } handovers[] = {{15, {kVeneer15, {}}}, {23, {ProcRequest_routine.address, {0x02372017}}}};
    for (const Handover& h : handovers) {
        SCOPED_TRACE(h.action);
        ForgetCalls();
        Plant32(kGlobal + kSgExitAction, h.action);
        Enter(13);
        Put8(kRegistry + kPrBusy, 1);
        fentest::MemoryWatch busy = WatchMemory();
        EXPECT_EQ(Frame(), 1u);
        busy.ExpectUnchanged();
        ExpectCallList({});
        Put8(kRegistry + kPrBusy, 0);
        fentest::MemoryWatch idle = WatchMemory();
        EXPECT_EQ(Frame(), 4u);
        idle.ExpectChanges({fentest::At32(kWork + kMwState, 14)});
        ExpectCallList({h.call});
    }
}

TEST_F(Ov1SequenceTest, ListCTextAndTheCurrentSelection) {
    Plant32(0x02332630, 0xA0);
    Plant32(0x02332634, 0x0235F400);
    Plant32(0x02332638, 0xA1);
    Plant32(0x0233263C, 0xA2);
    Plant32(0x02332640, 0x0235F500);
    Plant32(0x02332644, 0x88);
    Put16(kWork + kMwListC + 8, 371);
    Put16(kWork + kMwListC + 16, 0x8312); // a text id past the sign bit goes on unsigned
    Put16(kWork + kMwListC, 0x0377);
    Plant32(kWork + kMwListC + 4, 0x10002); // a value past a halfword: not the current 2
    Fake(TextByIdToScratch_routine.address, [](u32* r) { return 0x02380000 + r[0]; });
    u32 defTest = 0, cTest = 0;
    Fake(GameVar4DTest_routine.address, [&](u32*) { return defTest; });
    Fake(GameVar4CTest_routine.address, [&](u32*) { return cTest; });
    const u32 values[] = {0x10002, 2, ~0u};
    std::vector<std::vector<u32>> formats;
    Fake(TextTagFormat_routine.address, [&](u32* r) {
        const u32 block = fen::StackArg(0);
        formats.push_back({r[0], r[1], r[2], r[3], RecompRead32(block + 56), RecompRead32(block + 60)});
        return 0u;
    });
    struct Case {
        u32 index, defTest, cTest, current, tag, format;
    } cases[] = {{1, 1, 0, 9, 0xA1, 0x0235F400},
                 {1, 0, 0, 9, 0xA2, 0x0235F400},
                 {1, 0, 1, 2, 0xA0, 0x0235F500},
                 {2, 1, 0, ~0u, 0xA0, 0x0235F400},
                 {0, 0, 1, 2, 0xA0, 0x0235F400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        formats.clear();
        ForgetCalls();
        defTest = c.defTest, cTest = c.cTest, current = c.current;
        // The text is the formatter's; the parameters live in the frame.
        EXPECT_EQ(CallChanging(Ov1SeqListCText_routine, {0x02390000, c.index}, {}), 0x02390000u);
        const u32 text = c.index == 0 ? 0x0377 : c.index == 1 ? 371 : 0x8312, v = values[c.index];
        EXPECT_EQ(formats,
                  (std::vector<std::vector<u32>>{{0x02390000, 1024, c.format, 0x88, c.tag, 0x02380000 + text}}));
        // The two tests take the entry's whole value; the -1 entry asks neither.
        ExpectCallsTo(GameVar4DTest_routine,
                      v == ~0u ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{v}});
        ExpectCallsTo(GameVar4CTest_routine,
                      v == ~0u || c.defTest ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{v}});
        ExpectCallsTo(TextByIdToScratch_routine, {{text}});
        ExpectCallsTo(GameVar4AGet_routine,
                      v == ~0u ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{}});
        // Whole, its parameter block just above the frame's outgoing word.
        const auto tags = CallsTo(TextTagFormat_routine.address);
        ASSERT_EQ(tags.size(), 1u);
        ExpectCallsTo(TextTagFormat_routine, {{0x02390000, 1024, c.format, 0x88, tags[0].sp + 4}});
    }
    // The selection test reads the cursor of the real list C menu.
    const u32 listC = OpenC(3);
    Put8(kWork + kMwListCMenu, listC);
    u32 row = 0;
    for (const auto& [index, value, expected] :
         std::vector<std::tuple<u32, u32, u32>>{{1, 2, 1}, {0, 2, 0}, {2, ~0u, 0}}) {
        for (; row != index; row = (row + 1) % 3) wintest::doubles.keys.push_back(windows::kInDown);
        for (int i = 0; i < 8 && !wintest::doubles.keys.empty(); i++) WindowTest::Frame();
        ASSERT_EQ(Call(MenuCSelectedIndex_routine, {listC}).r0, index);
        current = value;
        ForgetCalls();
        EXPECT_EQ(CallChanging(Ov1SeqSelIsCurrent_routine, {}, {}), expected) << index;
        ExpectCallsTo(GameVar4AGet_routine,
                      value == ~0u ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{}});
    }
}

} // namespace
} // namespace sequence_test
