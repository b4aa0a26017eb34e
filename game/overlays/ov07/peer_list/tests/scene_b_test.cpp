// Scene B's step on its real block: the list over overlay 0's occupied slots,
// the per-entry menu with its unavailable item, sub-scene B, the removal with
// and without the link sequence (every slot put back when it does not
// confirm), the flag toggle and the commit and save. Overlay 0's slot
// routines run for real over its entry block (the system glue's handle kind
// and overlay 0's handle close doubled by their contracts, the routine the
// commit forwarder continues at doubled); its untranslated peer routines are
// doubled by their contracts; the per-entry panel is the prompt
// module's real panel H over a kind-H window of the real window module; the
// list menu is the window module's real menu D, chosen by keys; the choice
// prompts (their questions open the text box, whose printer these tests do
// not lay out) and the save writer of the main program are doubled; the link sequence runs for real over overlay 1's
// doubled session routines, sub-scene B runs for real to its results through its own states, and the save path runs
// the real sleep-mode switches and pointer sprite.
#include <deque>
#include <set>

#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov07/tests/window_peer_fixture.h"

namespace scene_b_test {
namespace {
using namespace ov07test;

// The states of the literal words past a halfword (but j, whose 0x1000 - j is the no-menu id): the states
// are stored and compared whole.
constexpr u32 kJ = 0x1002, kK = 0x25800, kL = 0x37802, kLeave = 0x49000;
constexpr u32 kForwardTarget = 0x02351300, kForwardPromptPool = 0x02046D28, kEntryTable = 0x02360000;
// Text words past a halfword: a text word is seen taken whole.
u32 TextOf(u32 pool) { return 0x15000 + (pool & 0xFFF); }

constexpr u32 kPanelTemplate = 0x02361400, kPanelDraw = 0x02361500, kKindHTemplate = 0x02361600;
// The list menu's template, item text routine and key routine behind the
// scene's literal words (test values), and menu D's default template.
constexpr u32 kListTemplate = 0x02361700, kItemText = 0x02361800, kListKeys = 0x02361810, kMenuDTemplate = 0x02361900;
// Overlay 0's start-up state and entry block, and the routine its commit forwarder continues at.
constexpr u32 kOvl0State = 0x02366000, kOvl0Params = 0x02366100, kOvl0CommitTarget = 0x02366400;
constexpr u32 kHandleKindShift = 11; // a handle's kind: bits 11 and 12 of its word
u32 EntryOf(u32 slot) { return kOvl0Params + ov00test::kOvl0PrmEntries + ov00test::kOvl0PrmEntryBytes * slot; }
u32 RecordOf(u32 slot) { return kOvl0Params + ov00test::kOvl0PrmRecords + ov00test::kOvl0PrmRecordBytes * slot; }

class Ov7SceneBTest : public WindowPeerTest {
protected:
    void SetUp() override {
        WindowPeerTest::SetUp();
        for (u32 pool = 0x0233D8E4; pool <= 0x0233D970; pool += 4) Plant32(pool, TextOf(pool));
        const std::pair<u32, u32> words[] = {
            {0x0233D8D8, kK},          {0x0233D8DC, kJ},          {0x0233D8E0, kL},     {0x0233D8E8, kJ - 1},
            {0x0233D924, kK - 0x2000}, {0x0233D93C, kK - 0x1000}, {0x0233D948, kK + 2}, {0x0233D94C, kK + 1},
            {0x0233D950, kK + 3},      {0x0233D960, kK + 0x1000}, {0x0233D968, kL - 1}, {0x0233D96C, kL + 1},
            {0x0233D900, kLeave},      {0x0233D914, kEntryTable}};
        for (const auto& [pool, value] : words) Plant32(pool, value);
        for (u32 i = 0; i < 8; i++) Plant32(kEntryTable + 8 * i, 0x1E000 + i); // words past a halfword
        Plant32(kForwardPromptPool, kForwardTarget);
        Spy(kForwardTarget);
        Spy(kMessageOpenRoutine);
        Spy(ChoicePromptInit_routine.address);
        Spy(ChoicePromptInitB_routine.address);
        Fake(ChoicePromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(choice, 0xFFFFFFFFu); });
        UseTextPrompt();
        Fake(kCursorRoutine, [](u32*) { return 0x2FDu; });
        // Overlay 0's peer table: its entry block, a slot in use while its
        // handle has a kind; a closed handle has none.
        PlantOverlaySignature(0);
        ov00test::PlantOvl0Params(*nds, kOvl0State, kOvl0Params, kOvl0CommitTarget, 0);
        Spy(kOvl0CommitTarget);
        Fake(SysgHandleKind_routine.address, [](u32* r) { return RecompRead32(r[0]) >> kHandleKindShift & 3; });
        Spy(Ovl0HandleClose_routine.address,
            [](u32* r) { RecompWrite32(r[0], RecompRead32(r[0]) & ~(3u << kHandleKindShift)); });
        Spy(kOvl0PeerRead);
        OverlayThrough(0, Ovl0CopyRecord16_routine.address, &Ovl0CopyRecord16);
        Fake(Ovl0PeerQuery_routine.address, [this](u32* r) { return needsLink.count(r[0]) ? 1u : 0u; });
        Fake(kOvl0PeerFlagGet, [this](u32*) { return flag; });
        Fake(kOvl0TextStored, [this](u32*) { return globalState; });
        // The list menu: the window module's real menu D at the scene's
        // template, its rows from an item text routine that names the row.
        Plant32(0x0202C5D4, 0);
        Plant32(0x0202C5D8, MenuDUpdate_routine.address);
        Plant32(0x0202C5DC, Template(28, 20, 0, 0, 0, -1, 0, 0, kMenuDTemplate));
        Plant32(0x0202CE9C, 2);
        Plant32(0x0233D8F4, Template(2, 2, 16, 10, 0, -1, 0, 0, kListTemplate));
        Plant32(0x0233D8F8, windows::kFlagConfirm | windows::kFlagCancel);
        Plant32(0x0233D8FC, kItemText);
        Plant32(0x0233D8F0, kListKeys);
        Fake(kItemText, [](u32* r) {
            wintest::PutGuestText(r[0], "E" + std::to_string(r[1]));
            RecompWrite32(r[2], 0);
            return r[0];
        });
        Returns(kListKeys, 0);
        // The per-entry panel: the prompt module's real panel H over a
        // kind-H window at the template and with the drawing routine behind
        // the scene's two words; kind H's default template and handler.
        Plant32(0x0233D90C, Template(2, 2, 12, 6, 0, -1, 0, 0, kPanelTemplate));
        Plant32(0x0233D910, kPanelDraw);
        Spy(kPanelDraw);
        Plant32(0x0202FA54, Template(4, 4, 8, 3, 0, -1, 0, 0, kKindHTemplate));
        Plant32(0x0202FA58, WinKindHHandler_routine.address);
        UseSavePath();
        // The translated blocks for real; the steps by their contracts.
        Through(Ov7Head_routine.address, &Ov7Head);
        Through(Ov7LinkStepFree_routine.address, &Ov7LinkStepFree);
        // The link sequence runs for real over overlay 1's session routines.
        Fake(Ov1LinkStatus_routine.address, [this](u32*) { return fentest::PopFront(linkStatus, 0u); });
        Fake(Ov1LinkFinalByte_routine.address, [this](u32*) { return linkByte; });
        for (u32 a : {Ov1LinkBegin_routine.address, Ov1LinkAck_routine.address, Ov1LinkEnd_routine.address}) Spy(a);
        Spy(Ovl0PeerCode_routine.address, [](u32* r) { r[0] = r[1] = 0; });
        Returns(Ovl0PeerName_routine.address, 0x02361100);
        Through(Ov7XferBCreate_routine.address, &Ov7XferBCreate);
        Through(Ov7XferBFree_routine.address, &Ov7XferBFree);
        Through(Ov7XferBChanged_routine.address, &Ov7XferBChanged);
        Through(Ov7XferBRun_routine.address, &Ov7XferBRun);
        PlantXferBWords();
        block = CreateCheckingFields(Ov7SceneBCreate_routine, {}, kSceneBPtr, kSceneBFields);
        ForgetCalls();
    }
    // The list menu's window id, its list.
    u32 ListMenu() { return Peek8(block + kSbMenuId); }
    u32 MenuList() { return Peek32(Slot(ListMenu()) + windows::kSlotObject) + windows::kObjList; }
    // Scene frames, each followed by the window manager's, until the state
    // leaves `state`; every one of them returns 0.
    void FramesFrom(u32 state) {
        for (int i = 0; i < 16 && Peek32(block) == state; i++) {
            EXPECT_EQ(CallCheckingFields(Ov7SceneBUpdate_routine, {}, block, kSceneBFields).r0, 0u);
            wintest::WindowTest::Frame();
        }
        EXPECT_NE(Peek32(block), state);
    }
    // The panel H object behind the block's word, its window.
    u32 Panel() { return Peek32(block + kSbPanel); }
    u32 PanelWindow() { return Peek8(Panel() + prompts::kPanelHWindow); }
    void Frame(u32 result, u32 state) {
        EXPECT_EQ(CallCheckingFields(Ov7SceneBUpdate_routine, {}, block, kSceneBFields).r0, result);
        EXPECT_EQ(Peek32(block), state);
    }
    void SetState(u32 s) { Plant32(block, s); }
    void PlantEntries(const std::vector<std::pair<u32, u32>>& entries) {
        Plant32(block + kSbEntryCount, static_cast<u32>(entries.size()));
        for (u32 i = 0; i < entries.size(); i++) {
            Put16(block + kSbEntries + 4 * i, entries[i].first);
            Put8(block + kSbEntries + 4 * i + kSbEntryMark, entries[i].second);
            Put8(block + kSbEntries + 4 * i + kSbEntryMark + 1, 0xA5); // not used: no part of the mark
        }
    }
    static u32 Count(u32 a) { return static_cast<u32>(CallsTo(a).size()); }
    static std::vector<std::pair<u32, u32>> Messages() {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : CallsTo(kMessageOpenRoutine)) out.push_back({c.r0, c.r1});
        return out;
    }
    static std::vector<u32> Words(const fentest::Call& c) { return {c.r0, c.r1, c.r2, c.r3}; }

    std::deque<u32> choice, linkStatus;
    // Overlay 0's slots in use: their handles of kind 1, every other slot's without a kind.
    void Occupy(const std::set<u32>& slots) {
        for (u32 s = 0; s < 16; s++) Plant32(EntryOf(s), slots.count(s) ? 1u << kHandleKindShift : 0);
    }
    std::set<u32> needsLink;
    u32 flag = 0, globalState = 1, linkByte = 1;
    u32 block = 0;
};

TEST_F(Ov7SceneBTest, TheListIsBuiltFromTheOccupiedSlotsOnceAndReusedAfter) {
    Frame(0, 1);
    EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0x1C, TextOf(0x0233D8E4)}}));
    Frame(0, 1);
    message = {1};
    Frame(0, 0x1000);
    Frame(0, kJ - 1);
    EXPECT_EQ(Count(kForwardTarget), 1u);
    Occupy({1, 4, 9});
    Plant32(block + kSbSelected, 0x00010002); // a whole word: the setup takes all of it
    Plant32(0x0233D8EC, 0x12345678);
    // Over entries of 0xA5: each found one a halfword slot and a mark byte, the
    // fourth byte and the entries after them left.
    Fill(block + kSbEntries, 16 * kSbEntryBytes, 0xA5);
    Fill(block + kSbMenuSetup, 16, 0xC3); // the setup record over stale bytes: each store's width shows
    OverlayThrough(0, Ovl0IndexCallA_routine.address, &Ovl0IndexCallA);
    Frame(0, kJ);
    std::vector<fentest::ArgList> asked; // slots 0..15, no further
    for (u32 s = 0; s < 16; s++) asked.push_back({s});
    ExpectCallsTo(Ovl0IndexCallA_routine, asked);
    EXPECT_EQ(Peek32(block + kSbEntryCount), 3u);
    std::vector<u8> entries(16 * kSbEntryBytes, 0xA5);
    for (u32 i = 0; i < 3; i++) {
        entries[4 * i] = static_cast<u8>((std::vector<u32>{1, 4, 9})[i]);
        entries[4 * i + 1] = 0;
        entries[4 * i + kSbEntryMark] = 0;
    }
    EXPECT_EQ(Bytes(block + kSbEntries, 16 * kSbEntryBytes), entries);
    EXPECT_EQ(Count(SysgHandleKind_routine.address), 16u) << "every slot asked once";
    const u32 setup = block + kSbMenuSetup;
    EXPECT_EQ((std::vector<u32>{Peek32(setup), Peek32(setup + 4), Peek16(setup + 8), Peek32(setup + 12)}),
              (std::vector<u32>{0x00010002, 13, 0x5678, 16}));
    EXPECT_EQ(Peek16(setup + 10), 0xC3C3u) << "the halfword at +8 is stored alone";
    // The menu: at the scene's template, three rows (all on its one page) by
    // its item routine, with its key routine.
    const u32 id = ListMenu();
    ASSERT_LT(id, windows::kSlotCount);
    EXPECT_EQ(Peek8(Slot(id) + windows::kSlotX), 2u);
    const u32 object = Peek32(Slot(id) + windows::kSlotObject);
    EXPECT_EQ((std::vector<u32>{Peek32(object + 408), Peek32(object + 412)}),
              (std::vector<u32>{kItemText, kListKeys}));
    EXPECT_EQ(Peek32(MenuList() + windows::kListItemCount), 3u);
    EXPECT_EQ(Peek32(MenuList() + windows::kListRowsPerPage), 3u);
    wintest::WindowTest::Frame();
    EXPECT_EQ(TextsOf(id), (std::vector<std::string>{"E0", "E1", "E2"}));
    // Put back into use: the same menu, reset, without a new list.
    ForgetCalls();
    SetState(kJ - 1);
    Plant32(object + 428, 6); // the menu's state as a choice leaves it: closed until the reset
    Frame(0, kJ);
    EXPECT_EQ(ListMenu(), id);
    EXPECT_EQ(Peek32(object + 428), 1u) << "this menu reset, its list running again";
    EXPECT_EQ(Call(MenuDIsOpen_routine, {id}).r0, 1u);
    EXPECT_EQ(Count(SysgHandleKind_routine.address), 0u);
}

TEST_F(Ov7SceneBTest, TheListsChoiceDependsOnTheMarks) {
    // The list menu over the occupied slots, opened by the scene on entry 0;
    // a row chosen by keys (-1: cancelled).
    struct Case {
        const char* what;
        s32 row;
        std::vector<u32> marks;
        u32 changed, state, selected;
    } cases[] = {
        {"left unchanged", -1, {0}, 0, kLeave, 0},   {"left after a change", -1, {0}, 1, 0x7000, 0},
        {"nothing marked", 1, {0, 0}, 0, 0x3000, 1}, {"one marked elsewhere", 0, {0, 1, 0}, 0, 0x3000, 1},
        {"two marked", 2, {1, 0, 1}, 0, 0x5000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<u32> slots;
        for (u32 i = 0; i < c.marks.size(); i++) slots.insert(1 + 4 * i);
        Occupy(slots);
        Plant32(block + kSbSelected, 0);
        Put8(block + kSbMenuId, kNoMenu);
        Put8(block + kSbMenuId + 1, 0x5A); // behind the menu id: no part of it
        SetState(kJ - 1);
        Frame(0, kJ);
        const u32 id = ListMenu();
        ASSERT_LT(id, windows::kSlotCount);
        // The byte after each mark is not the mark's.
        for (u32 i = 0; i < c.marks.size(); i++)
            Put16(block + kSbEntries + 4 * i + kSbEntryMark, 0x7700 | c.marks[i]);
        Put8(block + kSbChanged, c.changed);
        Put8(block + kSbRemovalConfirmed, 1); // beside the changed flag: the leaving reads the flag alone
        ForgetCalls();
        wintest::WindowTest::Frame();
        Frame(0, kJ) /* still choosing */;
        EXPECT_EQ(savedIndex[kSceneBListSlot], 0u) << "the cursor's entry, each frame";
        ExpectCallsTo(Ov1SavedIndexSetE_routine, {{kSceneBListSlot, 0}}); // (slot, value)
        Plant32(block + kSbSelected, 0x5A5A5A5A); // stale: the cursor's entry is stored whole each frame
        if (c.row < 0)
            Cancel();
        else
            Choose(static_cast<u32>(c.row));
        FramesFrom(kJ);
        EXPECT_EQ(Peek32(block), c.state);
        EXPECT_EQ(Peek32(block + kSbSelected), c.selected);
        EXPECT_EQ(ListMenu(), 0xFEu);
        EXPECT_EQ(Peek8(block + kSbMenuId + 1), 0x5Au) << "the menu id is stored as a byte, open and closed";
        EXPECT_EQ(SlotState(id), 0u) << "the menu's window closed";
        if (std::string(c.what) == "nothing marked") {
            EXPECT_EQ(Peek8(block + kSbEntries + 4 * 1 + kSbEntryMark), 1u) << "the chosen entry is marked";
        }
        for (u32 i = 0; i < c.marks.size(); i++)
            EXPECT_EQ(Peek8(block + kSbEntries + 4 * i + kSbEntryMark + 1), 0x77u);
        if (c.state == 0x5000) {
            const auto ask = CallsTo(ChoicePromptInitB_routine.address);
            ASSERT_EQ(ask.size(), 1u);
            EXPECT_EQ(Words(ask[0]), (std::vector<u32>{0, 0, TextOf(0x0233D904), TextOf(0x0233D908)}));
            EXPECT_EQ(ask[0].stack[0], 1u);
        }
    }
}

TEST_F(Ov7SceneBTest, ThePerEntryMenuOffersTheFlagItemOnlyWhenBothOverlayZeroTestsAllowIt) {
    struct Case {
        u32 global, needs, flag;
    } cases[] = {{1, 1, 0}, {0, 1, 3}, {1, 0, 3}};
    PlantEntries({{1, 0}, {6, 1}});
    Plant32(block + kSbSelected, 1);
    savedIndex[0] = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global * 10 + c.needs);
        ForgetCalls();
        SetState(0x3000);
        globalState = c.global;
        needsLink = c.needs ? std::set<u32>{6} : std::set<u32>{};
        Fill(block + kSbItemFlags, 5, 9); // the byte after them is the changed mark, kept
        Frame(0, kK - 0x2000);
        EXPECT_EQ(Bytes(block + kSbItemFlags, 5), (std::vector<u8>{0, 0, static_cast<u8>(c.flag), 0, 9}));
        // (slot): the selected entry's, asked only when overlay 0's global test allows.
        ExpectCallsTo(Ovl0PeerQuery_routine,
                      c.global ? std::vector<fentest::ArgList>{{6}} : std::vector<fentest::ArgList>{});
        // The panel: a kind-H window at the scene's template, drawn by its routine.
        ASSERT_TRUE(HeapHolds(Panel(), prompts::kPanelHBytes));
        ASSERT_LT(PanelWindow(), windows::kSlotCount);
        EXPECT_EQ(Peek8(Slot(PanelWindow()) + windows::kSlotY), 2u);
        EXPECT_EQ(Peek32(Peek32(Slot(PanelWindow()) + windows::kSlotObject) + windows::kPanDraw), kPanelDraw);
        EXPECT_EQ(static_cast<s32>(Peek32(Panel() + prompts::kPanelHResult)), -1);
        Call(WinHPanelClose_routine, {block + kSbPanel});
        EXPECT_EQ(Peek32(block + kSbPrompt), 0x1E003u);
        ExpectCallsTo(Ov1SavedIndexGetE_routine, {{0}}); // (slot): the per-entry menu's own
        const auto menu = CallsTo(ChoicePromptInit_routine.address);
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(Words(menu[0]), (std::vector<u32>{0, 0, TextOf(0x0233D920), block + kSbPrompt}));
        EXPECT_EQ((std::vector<u32>{menu[0].stack[0], menu[0].stack[1], menu[0].stack[2]}),
                  (std::vector<u32>{TextOf(0x0233D918), TextOf(0x0233D91C) & 0xFFFF, 0}));
    }
}

TEST_F(Ov7SceneBTest, ThePerEntryMenuItemsLeadOn) {
    PlantEntries({{1, 0}, {6, 1}});
    Plant32(block + kSbSelected, 1);
    struct Case {
        u32 choice, flag, state;
        bool closes;
    } cases[] = {{0xFFFFFFFF, 0, kK - 0x2000, false},
                 {10, 0, 0x4000, true},
                 {11, 0, 0x5000, true},
                 {12, 1, 0x6000, true},
                 {12, 0, 0x6000, true},
                 {0xFFFFFFFE, 0, 0x1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice * 10 + c.flag);
        ForgetCalls();
        SetState(kK - 0x2000);
        // An open panel whose window has been confirmed: the step's panel
        // update takes the window's answer (-3).
        if (Panel() == 0) Call(WinHPanelOpen_routine, {block + kSbPanel, kPanelTemplate, kPanelDraw});
        const u32 panel = Panel(), window = PanelWindow();
        Plant32(Slot(window) + windows::kSlotStatus, windows::kStatusChosen);
        choice = {c.choice};
        flag = c.flag;
        savedIndex[1] = 5;
        Frame(0, c.state);
        EXPECT_EQ(savedIndex[0], 0xFFFFFFFDu) << "the cursor byte, sign-extended";
        ExpectCallsTo(Ov1SavedIndexSetE_routine, {{0, 0xFFFFFFFDu}}); // (slot, value)
        if (c.closes) {
            EXPECT_EQ(Panel(), 0u) << "the panel closed";
            EXPECT_EQ(SlotState(window), 0u);
            for (const ov29services::Block& b : LiveBlocks()) EXPECT_NE(b.address, panel) << "and freed";
        } else {
            EXPECT_EQ(Panel(), panel);
            EXPECT_EQ(Peek32(panel + prompts::kPanelHResult), 0xFFFFFFFDu) << "updated: the window's answer taken";
        }
        if (c.state == 0x6000) {
            const auto ask = CallsTo(ChoicePromptInitB_routine.address);
            ASSERT_EQ(ask.size(), 1u);
            EXPECT_EQ(Words(ask[0]),
                      (std::vector<u32>{0, 8, TextOf(0x0233D938), TextOf(c.flag ? 0x0233D930 : 0x0233D934)}));
            EXPECT_EQ(ask[0].stack[0], 5u);
            ExpectCallsTo(kOvl0PeerFlagGet, {{6}});          // (slot): the selected entry's, once
            ExpectCallsTo(Ov1SavedIndexGetE_routine, {{1}}); // (slot): the flag menu's own
        }
    }
    // Sub-scene B for the selected peer, run for real: its first step
    // (a slot without a code goes straight to the name dialog); its change
    // flag reaches the scene when it ends (2 in its state S + 1, its message
    // over), and a save that ends it (3) ends the scene.
    ForgetCalls();
    SetState(0x4000);
    Frame(0, kK - 0x1000);
    const u32 xfer = Peek32(kXferBPtr);
    EXPECT_TRUE(HeapHolds(xfer, kXferBBytes));
    EXPECT_EQ(Peek32(xfer + kXbSlot), 6u);
    EXPECT_EQ(Peek32(xfer + kXbState), 0u) << "created, not yet stepped";
    Frame(0, kK - 0x1000);
    EXPECT_EQ(Peek32(xfer + kXbState), 0x2000u) << "its first step: the name dialog";
    EXPECT_EQ(Count(kForwardTarget), 1u);
    Plant32(xfer + kXbState, kXbS + 1);
    Put8(xfer + kXbChanged, 1);
    Frame(0, kK - 0x1000);
    EXPECT_EQ(Peek8(block + kSbChanged), 0u) << "its message is still showing";
    message = {1};
    Frame(0, 0x1000);
    EXPECT_EQ(Peek8(block + kSbChanged), 1u);
    EXPECT_EQ(Peek32(kXferBPtr), 0u) << "freed";
    SetState(0x4000);
    Frame(0, kK - 0x1000);
    Plant32(Peek32(kXferBPtr) + kXbState, kXbR);
    saveAnswer = 1;
    Frame(2, kK - 0x1000);
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_EQ(Peek32(kXferBPtr), 0u);
}

TEST_F(Ov7SceneBTest, ARemovalWithoutTheLinkClearsTheMarkedSlotsAndCommitsWhenNoneIsLeft) {
    PlantEntries({{1, 1}, {4, 0}, {9, 1}});
    // Past the last entry a marked one for slot 7: not part of the list.
    Put16(block + kSbEntries + 4 * 3, 7);
    Put8(block + kSbEntries + 4 * 3 + kSbEntryMark, 1);
    for (u32 leftAfter : {0u, 2u}) {
        SCOPED_TRACE(leftAfter);
        ForgetCalls();
        // The marked slots 1 and 9 in use, and as many others as stay.
        Occupy(leftAfter == 0 ? std::set<u32>{1, 9} : std::set<u32>{1, 4, 7, 9});
        for (u32 slot = 0; slot < 16; slot++) Fill(RecordOf(slot), ov00test::kOvl0PrmRecordBytes, 0x55);
        SetState(0x5000);
        choice = {1};
        Frame(0, kK + 2);
        // (slot, identity destination, name destination): every slot's copy first.
        std::vector<fentest::ArgList> reads;
        for (u32 s = 0; s < 16; s++) reads.push_back({s, block + 0x58 + 24 * s, block + 0x4C + 24 * s});
        ExpectCallsTo(kOvl0PeerRead, reads);
        ExpectCallsTo(Ovl0PeerQuery_routine, {{1}, {9}}); // (slot): the marked entries', to the last
        std::vector<u32> closed;
        for (const auto& c : CallsTo(Ovl0HandleClose_routine.address)) closed.push_back(c.r0);
        EXPECT_EQ(closed, (std::vector<u32>{EntryOf(1), EntryOf(9)}));
        for (u32 slot = 0; slot < 16; slot++)
            EXPECT_EQ(Bytes(RecordOf(slot), ov00test::kOvl0PrmRecordBytes),
                      std::vector<u8>(ov00test::kOvl0PrmRecordBytes, slot == 1 || slot == 9 ? 0 : 0x55))
                << slot;
        EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0x1C, TextOf(0x0233D944)}}));
        EXPECT_EQ(Count(Ov7Head_routine.address), 0u);
        message = {1};
        Frame(0, leftAfter == 0 ? 0x7000 : 0x1000);
        EXPECT_EQ(Peek8(block + kSbChanged), 1u);
        Put8(block + kSbChanged, 0);
    }
    SetState(0x5000);
    choice = {2};
    Frame(0, 0x1000);
}

TEST_F(Ov7SceneBTest, ARemovalTheLinkDoesNotConfirmPutsEverySlotBack) {
    PlantEntries({{1, 1}, {9, 1}});
    needsLink = {9};
    struct Case {
        const char* what;
        std::deque<u32> statuses; // one per frame after the sequence began
        u32 byte;
        bool confirmed;
    } cases[] = {
        {"ended, confirmed", {4, 6}, 1, true},
        {"ended, final byte 0", {4, 6}, 0, false},
        {"refused", {1}, 1, false},
        {"error", {4, 8}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        SetState(0x5000);
        choice = {1};
        Frame(0, kK);
        const u32 session = Peek32(kLinkStepPtr);
        EXPECT_TRUE(HeapHolds(session, kLinkStepBytes));
        EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0x1C, TextOf(0x0233D940)}}));
        message = {1};
        Frame(0, kK + 1);
        Frame(0, kK + 1) /* the sequence begins */;
        EXPECT_EQ(Count(Ov1LinkBegin_routine.address), 1u);
        linkStatus = c.statuses;
        linkByte = c.byte;
        for (size_t i = 1; i < c.statuses.size(); i++) Frame(0, kK + 1);
        // The scene's copy of every slot (record at +0x4C, handle at +0x58,
        // 24 bytes a slot), and overlay 0's table cleared meanwhile.
        for (u32 slot = 0; slot < 16; slot++)
            for (u32 i = 0; i < 24; i++) Put8(block + 0x4C + 24 * slot + i, 16 * slot + i);
        Fill(kOvl0Params, ov00test::kOvl0PrmBytes, 0);
        Frame(0, kK + 3);
        EXPECT_EQ(Count(Ov1LinkEnd_routine.address), 1u);
        EXPECT_EQ(Peek8(block + kSbRemovalConfirmed), c.confirmed ? 1u : 0u);
        EXPECT_EQ(Peek32(kLinkStepPtr), 0u) << "the link sequence's block is freed";
        if (c.confirmed) {
            EXPECT_EQ(Bytes(kOvl0Params, ov00test::kOvl0PrmBytes), std::vector<u8>(ov00test::kOvl0PrmBytes, 0));
            EXPECT_EQ(Messages().back().second, TextOf(0x0233D944));
        } else {
            for (u32 s = 0; s < 16; s++) {
                EXPECT_EQ(Bytes(EntryOf(s), 12), Bytes(block + 0x58 + 24 * s, 12)) << s;
                EXPECT_EQ(Bytes(RecordOf(s), 10), Bytes(block + 0x4C + 24 * s, 10)) << s;
            }
            EXPECT_EQ(Messages().back().second, TextOf(0x0233D954));
        }
        std::vector<fentest::ArgList> writes; // every slot written back, and only those
        if (!c.confirmed)
            for (u32 s = 0; s < 16; s++) writes.push_back({s, block + 0x58 + 24 * s, block + 0x4C + 24 * s});
        ExpectCallsTo(Ovl0CopyRecord16_routine, writes);
        message = {1};
        Frame(0, c.confirmed ? 0x7000 : 0x1000);
    }
}

TEST_F(Ov7SceneBTest, TheFlagToggleFlipsTheSelectedPeersFlag) {
    PlantEntries({{2, 0}, {5, 1}});
    Plant32(block + kSbSelected, 1);
    for (u32 before : {1u, 0u}) {
        SCOPED_TRACE(before);
        ForgetCalls();
        SetState(0x6000);
        Put8(block + kSbChanged, 0);
        Put8(block + kSbRemovalConfirmed, 1); // beside the changed flag, no part of it
        flag = before;
        choice = {1};
        Fill(kOvl0Params + ov00test::kOvl0PrmSlotBytes, 16, 0x77);
        fentest::MemoryWatch watch = WatchMemory();
        Frame(0, kK + 0x1000);
        // Slot 5's byte only, the changed flag and the state.
        watch.ExpectChanges({fentest::At8(kOvl0Params + ov00test::kOvl0PrmSlotBytes + 5, before ? 0 : 1),
                             fentest::At8(block + kSbChanged, 1), fentest::At32(block, kK + 0x1000)});
        ExpectFieldWidths(watch, block, kSceneBFields);
        EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0x1C, TextOf(before ? 0x0233D958 : 0x0233D95C)}}));
        ExpectCallsTo(kOvl0PeerFlagGet, {{5}});                       // (slot): the selected entry's
        ExpectCallsTo(Ov1SavedIndexSetE_routine, {{1, 0xFFFFFFFDu}}); // (slot, the cursor byte sign-extended)
        message = {1};
        Frame(0, 0x1000);
    }
    SetState(0x6000);
    choice = {0xFFFFFFFE};
    Frame(0, 0x1000);
}

TEST_F(Ov7SceneBTest, TheLeavingStateAndEachStateOneOffANamedOneFinishWithNothingElse) {
    for (u32 state :
         {kLeave,     2u,          0xFFFu,     kJ + 1,  0x2FFFu, 0x3001u, kK - 0x2001, kK - 0x1FFF, 0x3FFFu,
          0x4001u,    kK - 0x1001, kK - 0xFFF, 0x4FFFu, 0x5001u, kK - 1,  kK + 4,      0x5FFFu,     0x6001u,
          kK + 0xFFF, kK + 0x1001, 0x6FFFu,    0x7001u, kL - 2,  kL + 2,  0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        SetState(state);
        EXPECT_EQ(CallDoingNothing(Ov7SceneBUpdate_routine, {}).r0, 1u);
    }
}

TEST_F(Ov7SceneBTest, EachMessageStateWaitsWhileItsMessageShows) {
    for (u32 state : {1u, kK, kK + 2, kK + 3, kK + 0x1000, kL - 1, kL + 1}) {
        SCOPED_TRACE(state);
        SetState(state);
        Put8(block + kSbChanged, 0);
        Put8(block + kSbRemovalConfirmed, 1);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Frame(0, state);
        // Only the text prompt's step, over its own block: no pointer, no sleep switch, no flag.
        watch.ExpectChanges(watch.AsLeftWithin({{kPromptBlock, kPromptBlock + kPromptBlockBytes}}));
        ExpectCallList({{TextPromptUpdate_routine.address, {}}});
        EXPECT_FALSE(PointerShowing());
        EXPECT_TRUE(SleepAllowed());
    }
}

TEST_F(Ov7SceneBTest, TheCommitSavesAndLeaves) {
    struct Case {
        u32 save, result, state;
        std::pair<u32, u32> text;
    } cases[] = {{0, 0, kL + 1, {0x1C, 0x23C}}, {6, 0, kL + 1, {0x1C, TextOf(0x0233D970)}}, {1, 2, kL, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        ForgetCalls();
        SetState(0x7000);
        Put8(block + kSbChanged, 1);
        Put8(block + kSbRemovalConfirmed, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Frame(0, kL - 1);
        const auto commit = CallsTo(kOvl0CommitTarget);
        ASSERT_EQ(commit.size(), 1u) << "overlay 0's peer table committed";
        EXPECT_EQ(commit[0].r0, kOvl0Params);
        watch.ExpectChanges({fentest::At8(block + kSbChanged, 0), fentest::At8(block + kSbRemovalConfirmed, 0),
                             fentest::At32(block, kL - 1)});
        ExpectFieldWidths(watch, block, kSceneBFields); // each flag cleared as a byte, not over its neighbour
        EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0, TextOf(0x0233D964)}}));
        message = {1};
        Frame(0, kL);
        EXPECT_EQ(PointerPlace(), (std::vector<u32>{0xE0, 0x88, 1})) << "shown blinking";
        EXPECT_TRUE(PointerShowing());
        EXPECT_FALSE(SleepAllowed());
        ForgetCalls();
        saves.clear();
        saveAnswer = c.save;
        Frame(c.result, c.state);
        EXPECT_EQ(saves, (std::vector<Save>{{3, true, true}})) << "saved with sleep off and the pointer showing";
        EXPECT_TRUE(SleepAllowed());
        EXPECT_FALSE(PointerShowing());
        EXPECT_EQ(Count(LidMuteRestore_routine.address), 1u);
        if (c.result == 0) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{c.text}));
            message = {1};
            Frame(0, kLeave);
            Frame(1, kLeave);
        }
    }
}

} // namespace
} // namespace scene_b_test
