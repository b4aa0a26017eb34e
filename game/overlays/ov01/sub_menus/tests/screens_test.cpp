// The list screen and the two menu screens on the real heap: their start,
// update and exit routines and the hand-over tables. The three screens'
// menus are the window module's real menus C, B and A, chosen by keys; the
// main program's requests are doubled by their contracts.
#include <map>

#include "game/overlays/ov01/tests/window_screens_fixture.h"

namespace sub_menus_test {
namespace {
using namespace ov01test;

constexpr u32 kListGlobal = kStatics + 0x60, kBGlobal = kStatics + 0x70, kAGlobal = kStatics + 0x78,
              kSeqGlobal = kStatics + 0x40;

template <class Base>
class SubMenuFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        this->PlantPools({0x02333754, 0x02333790, 0x02333828}, kListGlobal);
        this->PlantPools({0x023339EC, 0x02333A30, 0x02333BC8}, kBGlobal);
        this->PlantPools({0x02333C70, 0x02333CB4, 0x02333E48}, kAGlobal);
        this->Fill(kListGlobal, 8, 0x11);
        this->Fill(kBGlobal, 8, 0x11);
        this->Fill(kAGlobal, 8, 0x11);
        this->Plant32(kSeqDescriptorPool, 0x02372500);
        this->Plant32(kSeqRequestPool, kSeqGlobal);
        this->Returns(ProcRequest_routine.address, 1);
        this->Spy(Ovl0GameCall23_routine.address);
        this->Plant32(0x02333BCC, 0xB132);
        this->Plant32(0x02333E4C, 0xA132);
    }
    // With the work block gone an exit neither stores nor calls anything: the heap
    // takes a free of 0 silently, so only a recorded MemFree shows one.
    void ExpectASecondExitDoesNothing(const fen::Routine& exit) {
        this->Through(MemFree_routine.address, &MemFree);
        this->CallDoingNothing(exit, {});
    }
    // An exit's frees, through the real heap: the window's own as they came, then the work block.
    void FreeingThroughTheHeap() {
        this->Through(MemFree_routine.address, &MemFree);
        this->ForgetCalls();
    }
    void ExpectWorkFreedLast(u32 work) {
        const auto frees = this->CallsTo(MemFree_routine.address);
        ASSERT_FALSE(frees.empty());
        std::vector<fentest::ArgList> rows;
        for (size_t i = 0; i + 1 < frees.size(); i++) rows.push_back({frees[i].r0});
        rows.push_back({work});
        this->ExpectCallsTo(MemFree_routine.address, rows);
    }
    // A phase's whole effect: `rows()` (read after it) over what the window
    // system, the frames' scroll registers and the heap leave (the menu's
    // objects lie in the heap, so the work block's fields are rows after them).
    template <class Run, class Rows>
    void ExpectPhase(Run run, Rows rows) {
        std::vector<std::pair<u32, u32>> fields = StateFields(); // a work block freed by the phase
        fentest::MemoryWatch watch = this->WatchMemory();
        run();
        ov29services::ExpectChangesWithHeap(watch, this->WindowsAsLeft(watch, true, true) + rows());
        for (const auto& field : StateFields()) fields.push_back(field); // or taken by it
        ExpectFieldStores(watch, fields);
    }
    // Each screen's global holds the chosen value (+0: a byte of the list screen's, a word of the
    // menu screens') and its work block (+4), whose menu window id is the byte at +0 and state the
    // word at +4: each stored at its width, a small state over a small one showing its width only here.
    std::vector<std::pair<u32, u32>> StateFields() {
        std::vector<std::pair<u32, u32>> fields;
        for (u32 global : {kListGlobal, kBGlobal, kAGlobal}) {
            fields.push_back({global, global == kListGlobal ? 1u : 4u});
            fields.push_back({this->Peek32(global + 4), 1});
            fields.push_back({this->Peek32(global + 4) + 4, 4});
        }
        return fields;
    }
    static void ExpectFieldStores(fentest::MemoryWatch& watch, const std::vector<std::pair<u32, u32>>& fields) {
        watch.ExpectFieldWidths([&fields](u32 a) {
            for (auto [at, width] : fields)
                if (a == at) return width;
            return 0u;
        });
    }
    u32 SeqSelection() {
        return this->CallsTo(ProcRequest_routine.address).empty() ? ~0u : this->Peek32(kSeqGlobal + kSgSelection);
    }
};
class Ov1SubMenuTest : public SubMenuFixture<ScreensTest> {};
// The screens' menus are the window module's real menus.
class Ov1SubMenuWindowsTest : public SubMenuFixture<WindowScreensTest> {};

TEST_F(Ov1SubMenuWindowsTest, TheListScreenOpensItsCounterMenuAndReturnsToTheMainMenu) {
    // The counter menu: menu C at the screen's template, its rows from an
    // item text routine that names the row.
    constexpr u32 kListTemplate = kStatics + 0x4C00, kMenuCTemplate = kStatics + 0x4C20, kItemText = 0x02371500;
    Plant32(0x0202BBE8, Template(30, 20, 0, 0, 0, -1, 0, 0, kMenuCTemplate));
    Plant32(0x0202BBEC, MenuCUpdate_routine.address);
    Plant32(0x0202C1E0, 2);
    Plant32(0x0233375C, Template(2, 2, 20, 18, 0, -1, 0, 0, kListTemplate));
    Plant32(0x02333760, windows::kFlagConfirm | windows::kFlagCancel);
    Plant32(0x02333764, kItemText);
    Fake(kItemText, [](u32* r) {
        wintest::PutGuestText(r[0], "L" + std::to_string(r[1]));
        return r[0];
    });
    Spy(TallyRecount_routine.address);
    Plant32(0x02333758, 0x10042);
    const auto before = LiveBlocks();
    // The work block's parameter block is ParamBlockInit's (its bytes as left).
    ExpectPhase([this] { EXPECT_EQ(Call(Ov1ListStart_routine, {}).r0, 1u); },
                [this] {
                    const u32 work = Peek32(kListGlobal + 4);
                    return std::vector{fentest::At8(kListGlobal, 0), fentest::At32(kListGlobal + 4, work),
                                       fentest::At8(work, Peek8(work)), fentest::At32(work + 4, 0),
                                       fentest::ZerosAt(work + 300, 288)};
                });
    const u32 work = Peek32(kListGlobal + 4);
    ASSERT_TRUE(HeapHolds(work, 588, kWorkHeapKind));
    EXPECT_EQ(CallsTo(TallyRecount_routine.address).size(), 1u);
    EXPECT_EQ(Bytes(work + 300, 288), std::vector<u8>(288, 0));
    EXPECT_EQ(Peek32(work + 220 + 76), 0x60000u) << "the parameter block is initialised";
    EXPECT_EQ(Peek8(kListGlobal), 0u);
    const u32 menu = Peek8(work);
    ASSERT_LT(menu, windows::kSlotCount);
    EXPECT_EQ(Peek32(work + 4), 0u);
    const u32 object = Peek32(Slot(menu) + windows::kSlotObject);
    EXPECT_EQ(Peek8(Slot(menu) + windows::kSlotX), 2u) << "at the screen's template";
    EXPECT_EQ(Peek32(object + 408), kItemText);
    EXPECT_EQ(Peek32(object + windows::kObjList + windows::kListItemCount), 72u);
    EXPECT_EQ(Peek32(object + windows::kObjList + windows::kListRowsPerPage), 8u);

    // While the menu runs the screen waits; row 5 chosen, its low byte kept.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Call(Ov1ListUpdate_routine, {}).r0, 1u);
        Frame();
        EXPECT_EQ(Peek32(work + 4), 0u);
    }
    const std::vector<std::string> rows = TextsOf(menu);
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 8),
              (std::vector<std::string>{"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7"}))
        << "the first page drawn by the item routine";
    Choose(5);
    ExpectPhase(
        [this, work] {
            FramesUntil([this] { return Call(Ov1ListUpdate_routine, {}).r0; },
                        [this, work](u32) { return Peek32(work + 4) != 0; });
        },
        [work] {
            return std::vector{fentest::At8(kListGlobal, 5), fentest::At32(work + 4, 2)};
        });
    EXPECT_EQ(Peek8(kListGlobal), 5u) << "the chosen item's low byte";
    EXPECT_EQ(Peek32(work + 4), 2u);
    ExpectPhase([this] { EXPECT_EQ(Call(Ov1ListUpdate_routine, {}).r0, 4u); },
                [work] {
                    return std::vector{fentest::At32(work + 4, 3), fentest::At32(kSeqGlobal + kSgExitAction, 0),
                                       fentest::At32(kSeqGlobal + kSgSelection, 2)};
                });
    EXPECT_EQ(SlotState(menu), 0u) << "the menu closed";
    EXPECT_EQ(SeqSelection(), 2u);
    EXPECT_EQ(Peek32(work + 4), 3u);
    // Nothing after the hand-over, nor for a state word past a halfword whose low half is a state.
    for (u32 state : {3u, 0x10000u, 0x10002u}) {
        SCOPED_TRACE(state);
        Plant32(work + 4, state);
        EXPECT_EQ(CallDoingNothing(Ov1ListUpdate_routine, {}).r0, 1u);
    }
    Plant32(work + 4, 3);

    ExpectPhase([this] { Call(Ov1ListExit_routine, {}); },
                [] { return std::vector{fentest::At32(kListGlobal + 4, 0)}; });
    EXPECT_EQ(Peek32(kListGlobal + 4), 0u);
    EXPECT_EQ(LiveBlocks(), before) << "the work and the menu's blocks freed";
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "the exit only frees";
    ExpectASecondExitDoesNothing(Ov1ListExit_routine);
}

TEST_F(Ov1SubMenuTest, ListItemTextShowsACounterOrTheLockedText) {
    Plant32(0x02333964, 0x3FFF);
    Plant32(0x02333968, 0x10099); // the flags word whole
    u32 bit = 1;
    Fake(FlagBitTest_routine.address, [&](u32* r) {
        EXPECT_EQ(r[1], 0u);
        return bit;
    });
    const u32 getters[] = {TallyGet44_routine.address,        TallyGet48_routine.address, TallyGet52_routine.address,
                           TallyBits432Count_routine.address, TallyGet16_routine.address, TallyGet36_routine.address,
                           TallyGet20_routine.address,        TallyGet24_routine.address, TallyGet28_routine.address,
                           TallyGet40_routine.address,        TallyGet56_routine.address, TallyGet60_routine.address,
                           TallyGet64_routine.address};
    // Counts past a halfword: the value goes into the parameters whole.
    for (u32 i = 0; i < 13; i++) Returns(getters[i], 0x12300 + i);
    std::vector<std::vector<u32>> formats;
    Fake(TextFormatById_routine.address, [&](u32* r) {
        formats.push_back({r[0], r[1], r[2], r[3], RecompRead32(fen::StackArg(0) + 36)});
        return 0u;
    });
    for (u32 i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 71u, 0x105u}) {
        SCOPED_TRACE(i);
        for (u32 b : {1u, 0u}) {
            formats.clear();
            ForgetCalls();
            bit = b;
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Ov1ListItemText_routine, {0x02390000, i}).r0, 0x02390000u);
            watch.ExpectUnchanged(); // the text is the formatter's; the parameters live in the frame
            ExpectCallsTo(FlagBitTest_routine, {{i & 0xFF}});
            const u32 id = b ? (i + 0x3FEB) & 0xFFFF : 0x3FFF;
            EXPECT_EQ(formats,
                      (std::vector<std::vector<u32>>{{0x02390000, 1024, id, 0x10099, i < 13 ? 0x12300 + i : 0}}));
            // Whole, its parameter block just above the frame's two outgoing words.
            const auto texts = CallsTo(TextFormatById_routine.address);
            ASSERT_EQ(texts.size(), 1u);
            ExpectCallsTo(TextFormatById_routine, {{0x02390000, 1024, id, 0x10099, texts[0].sp + 8}});
            // The item's own counter and no other.
            for (u32 k = 0; k < 13; k++)
                ExpectCallsTo(getters[k],
                              k == i ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
        }
    }
}

TEST_F(Ov1SubMenuWindowsTest, TheKindBScreenHandsOverByItsChoice) {
    // The menu: menu B at the screen's template over its 15 descriptors
    // (text 0x400 + n, value n), 11 rows a page, so two pages.
    constexpr u32 kTemplateAt = kStatics + 0x4400, kDescriptors = kStatics + 0x4500;
    constexpr u32 kItems = 15, kCancelValue = 0x10002; // past a halfword: no item 2
    Plant32(0x0202B1A8, 0x404);
    Plant32(0x0202B488, MenuBUpdate_routine.address);
    Plant32(0x0202B48C, Template(30, 20, 0, 0, 0, -1, 0, 0, kStatics + 0x4420));
    Plant32(0x0202B930, 2);
    Plant32(0x023339F4, Template(2, 2, 0, 0, 0, -1, 0, 0, kTemplateAt));
    for (u32 i = 0; i < kItems; i++) {
        Put16(kDescriptors + 8 * i, 0x400 + i);
        Plant32(kDescriptors + 8 * i + 4, i);
    }
    Put16(kDescriptors + 8 * kItems, 0);
    Plant32(kDescriptors + 8 * kItems + 4, kCancelValue);
    Plant32(0x023339F0, kDescriptors);
    Plant32(0x02333C18, 0x02372600);
    Plant32(0x02333C1C, kStatics + 0x7C);
    Spy(0x022BE0B4);
    // The parameter block is on the caller's stack: its words as the
    // requests see them.
    std::map<u32, std::vector<u32>> blocks;
    for (u32 a : {ByteListDlgARequest_routine.address, ByteListDlgBRequest_routine.address})
        Spy(a, [&blocks, a](u32* r) { blocks[a] = {r[0], RecompRead32(r[1] + 132), RecompRead32(r[1] + 136)}; });

    const std::map<u32, u32> notified = {{2, 15}, {3, 14}, {4, 17}, {5, 16}, {6, 18}, {7, 19}, {9, 3}, {13, 20}};
    const auto before = LiveBlocks();
    // The real menu B, its creation compared: (template, option, layout none, item list; stack: rows per page).
    Through(MenuBCreate_routine.address, &MenuBCreate);
    // Every item, the last ones on the second page, and a cancel (the
    // terminator's value chosen: no hand-over).
    for (u32 c = 0; c <= kItems; c++) {
        SCOPED_TRACE(c);
        const size_t created = fentest::callLog.calls.size();
        ExpectPhase([this] { EXPECT_EQ(Call(Ov1SubMenuBStart_routine, {}).r0, 1u); },
                    [this] {
                        const u32 work = Peek32(kBGlobal + 4);
                        return std::vector{fentest::At32(kBGlobal, 0), fentest::At32(kBGlobal + 4, work),
                                           fentest::At8(work, Peek8(work)), fentest::At32(work + 4, 0)};
                    });
        ExpectCallsTo(MenuBCreate_routine, {{Peek32(0x023339F4), 19, 0, Peek32(0x023339F0), 11}}, created);
        const u32 work = Peek32(kBGlobal + 4);
        ASSERT_TRUE(HeapHolds(work, 8, kWorkHeapKind));
        EXPECT_EQ(Peek32(kBGlobal), 0u);
        const u32 menu = Peek8(work);
        ASSERT_LT(menu, windows::kSlotCount);
        const u32 object = Peek32(Slot(menu) + windows::kSlotObject);
        EXPECT_EQ(Peek8(Slot(menu) + windows::kSlotX), 2u) << "at the screen's template";
        EXPECT_EQ(Peek32(object + windows::kObjList + windows::kListItemCount), kItems);
        EXPECT_EQ(Peek32(object + windows::kObjList + windows::kListRowsPerPage), 11u);
        EXPECT_EQ(Peek32(object + windows::kObjFlags) & 0x13, 0x13u) << "confirm, cancel and sounds";
        if (c == 0) {
            // Nothing chosen yet: the screen waits on the menu's result.
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(Call(Ov1SubMenuBUpdate_routine, {}).r0, 1u);
                Frame();
            }
            EXPECT_EQ(Peek32(work + 4), 0u) << "still waiting for the choice";
        }
        ForgetCalls();
        // Down keys wrap within a page; the right key turns it (menu B
        // always pages).
        if (c >= kItems) {
            Cancel();
        } else if (c >= 11) {
            wintest::doubles.keys.push_back(windows::kInRight);
            Choose(c - 11);
        } else {
            Choose(c);
        }
        ExpectPhase(
            [this] {
                EXPECT_EQ(FramesUntil([this] { return Call(Ov1SubMenuBUpdate_routine, {}).r0; },
                                      [](u32 result) { return result == 4; }, 24),
                          4u)
                    << "handed over once the menu has closed";
            },
            [&] {
                std::vector rows{fentest::At32(kBGlobal, c < kItems ? c : kCancelValue), fentest::At32(work + 4, 3)};
                if (c == 1)
                    rows = rows + std::vector{fentest::At32(kSeqGlobal + kSgExitAction, 0),
                                              fentest::At32(kSeqGlobal + kSgSelection, 22)};
                if (c == 8) rows.push_back(fentest::At32(kStatics + 0x7C, 0)); // the hand-over's own request word
                return rows;
            });
        EXPECT_EQ(Peek32(kBGlobal), c < kItems ? c : kCancelValue);
        EXPECT_EQ(Peek32(work + 4), 3u);
        const auto it = notified.find(c);
        // (notification code); (descriptor)
        ExpectCallsTo(Ovl0GameCall23_routine, it == notified.end() ? std::vector<fentest::ArgList>{}
                                                                   : std::vector<fentest::ArgList>{{it->second}});
        ExpectCallsTo(ProcRequest_routine, c == 1   ? std::vector<fentest::ArgList>{{0x02372500}}
                                           : c == 8 ? std::vector<fentest::ArgList>{{0x02372600}}
                                                    : std::vector<fentest::ArgList>{});
        if (c == 1) {
            EXPECT_EQ(Peek32(kSeqGlobal + kSgSelection), 22u);
        }
        ExpectCallsTo(0x022BE0B4, std::vector<fentest::ArgList>(c == 10, fentest::ArgList{}));
        for (const auto& [choice, address] :
             {std::pair{11u, ByteListDlgARequest_routine.address}, {12u, ByteListDlgBRequest_routine.address}}) {
            // (parameter word, the block at the caller's SP)
            const auto calls = CallsTo(address);
            ASSERT_EQ(calls.size(), c == choice ? 1u : 0u);
            if (c == choice) {
                ExpectCallsTo(address, {{0x100, calls[0].sp}});
                EXPECT_EQ(blocks[address], (std::vector<u32>{0x100, 0xB132, 0}));
            }
        }
        // Nothing after the hand-over, nor for a state word past a halfword whose low half is a state.
        for (u32 state : {3u, 0x10000u, 0x10001u, 0x10002u}) {
            SCOPED_TRACE(state);
            Plant32(work + 4, state);
            EXPECT_EQ(CallDoingNothing(Ov1SubMenuBUpdate_routine, {}).r0, 1u);
        }
        Plant32(work + 4, 3);

        // The exit closes the menu and frees everything; a second does nothing.
        const u32 workBlock = Peek32(kBGlobal + 4);
        FreeingThroughTheHeap();
        ExpectPhase([this] { Call(Ov1SubMenuBExit_routine, {}); },
                    [this] { return std::vector{fentest::At32(kBGlobal + 4, 0)}; });
        ExpectWorkFreedLast(workBlock);
        EXPECT_EQ(Peek32(kBGlobal + 4), 0u);
        EXPECT_EQ(SlotState(menu), 0u) << "the menu's window closed";
        EXPECT_EQ(LiveBlocks(), before) << "the work and the menu's blocks freed";
        ExpectASecondExitDoesNothing(Ov1SubMenuBExit_routine);
        EXPECT_TRUE(ov29services::strayFrees.empty());
        Frame();
    }
}

TEST_F(Ov1SubMenuWindowsTest, TheKindAScreenHandsOverByItsChoice) {
    // The menu's template and its items (values 0 to 8, one a row).
    constexpr u32 kTemplateAt = kStatics + 0x4200, kItems = kStatics + 0x4300;
    Plant32(0x02333C78, Template(2, 2, 12, 18, 0, -1, 0, 0, kTemplateAt));
    Plant32(0x02333C74, PlantItems({0, 1, 2, 3, 4, 5, 6, 7, 8}, kItems));
    const u32 requests[] = {
        GameResetB_routine.address,        GameResetC_routine.address,       GameResetC_at_020485EC_routine.address,
        GameVarUpdatePair_routine.address, StateEntryCreate_routine.address, ProcParamSetDefault_routine.address,
        BackupToolRequest_routine.address};
    for (u32 a : requests) Spy(a);
    // The parameter blocks are on the caller's stack: their words as the
    // requests see them.
    std::vector<std::vector<u32>> params, backups;
    Spy(ProcParamSetDefault_routine.address, [&](u32* r) {
        params.push_back({r[0], r[1], RecompRead32(r[2] + 132), RecompRead32(r[2] + 136)});
    });
    Spy(BackupToolRequest_routine.address, [&](u32* r) {
        backups.push_back({r[0], r[1], RecompRead32(r[2] + 132)});
    });
    const auto before = LiveBlocks();
    for (u32 c = 0; c <= 8; c++) {
        SCOPED_TRACE(c);
        ExpectPhase([this] { EXPECT_EQ(Call(Ov1SubMenuAStart_routine, {}).r0, 1u); },
                    [this] {
                        const u32 work = Peek32(kAGlobal + 4);
                        return std::vector{fentest::At32(kAGlobal, 0), fentest::At32(kAGlobal + 4, work),
                                           fentest::At8(work, Peek8(work)), fentest::At32(work + 4, 0)};
                    });
        const u32 work = Peek32(kAGlobal + 4);
        ASSERT_TRUE(HeapHolds(work, 8, kWorkHeapKind));
        const u32 menu = Peek8(work);
        ASSERT_LT(menu, windows::kSlotCount);
        const u32 object = Peek32(Slot(menu) + windows::kSlotObject);
        EXPECT_EQ(Peek32(object + windows::kObjList + windows::kListItemCount), 9u) << "a menu of the nine items";
        EXPECT_EQ(Peek8(Slot(menu) + windows::kSlotX), 2u) << "at the screen's template";
        if (c == 0) {
            // Nothing chosen yet: the screen waits on the menu's result.
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(Call(Ov1SubMenuAUpdate_routine, {}).r0, 1u);
                Frame();
            }
            EXPECT_EQ(Peek32(work + 4), 0u) << "still waiting for the choice";
        }
        ForgetCalls();
        params.clear();
        backups.clear();
        Choose(c);
        ExpectPhase(
            [this] {
                EXPECT_EQ(FramesUntil([this] { return Call(Ov1SubMenuAUpdate_routine, {}).r0; },
                                      [](u32 result) { return result == 4; }),
                          4u)
                    << "handed over once the menu ends with a choice";
            },
            [&] {
                std::vector rows{fentest::At32(kAGlobal, c), fentest::At32(work + 4, 3)};
                if (c == 7)
                    rows = rows + std::vector{fentest::At32(kSeqGlobal + kSgExitAction, 0),
                                              fentest::At32(kSeqGlobal + kSgSelection, 0)};
                return rows;
            });
        std::vector<u32> expected;
        if (c == 1) expected = {GameResetB_routine.address};
        if (c == 2) expected = {GameResetC_routine.address};
        if (c == 3)
            expected = {GameResetC_at_020485EC_routine.address, GameVarUpdatePair_routine.address,
                        StateEntryCreate_routine.address, StateEntryCreate_routine.address,
                        StateEntryCreate_routine.address};
        if (c == 5 || c == 6) expected = {BackupToolRequest_routine.address};
        if (c == 7)
            expected = {ProcRequest_routine.address};
        else if (c != 5 && c != 6)
            expected.push_back(ProcParamSetDefault_routine.address);
        std::vector<u32> order;
        for (u32 a : Order())
            if (a == ProcRequest_routine.address ||
                std::find(std::begin(requests), std::end(requests), a) != std::end(requests))
                order.push_back(a);
        EXPECT_EQ(order, expected);
        for (const auto& p : params) EXPECT_EQ(p, (std::vector<u32>{3, 0x100, 0xA132, 0}));
        for (const auto& b : backups) EXPECT_EQ(b, (std::vector<u32>{c == 5 ? 0u : 1u, 0x100, 0xA132}));
        // Each request whole; the block a request is handed lies at the caller's SP.
        using Rows = std::vector<fentest::ArgList>;
        const auto block = [this](u32 callee) {
            const auto calls = CallsTo(callee);
            return calls.empty() ? 0u : calls[0].sp;
        };
        ExpectCallsTo(GameResetB_routine, Rows(c == 1, fentest::ArgList{}));
        ExpectCallsTo(GameResetC_routine, Rows(c == 2, fentest::ArgList{}));
        ExpectCallsTo(GameResetC_at_020485EC_routine, Rows(c == 3, fentest::ArgList{}));
        // (id, new element 0, new element 1)
        ExpectCallsTo(GameVarUpdatePair_routine, Rows(c == 3, fentest::ArgList{3, 28, 0}));
        // (kind, byte A, byte B, byte for +172), three entries
        ExpectCallsTo(StateEntryCreate_routine, Rows(c == 3 ? 3 : 0, fentest::ArgList{2, 6, 1, 10}));
        // (variant, parameter word, block)
        ExpectCallsTo(BackupToolRequest_routine,
                      c == 5 || c == 6 ? Rows{{c == 5 ? 0u : 1u, 0x100, block(BackupToolRequest_routine.address)}}
                                       : Rows{});
        ExpectCallsTo(ProcParamSetDefault_routine,
                      c < 5 || c == 8 ? Rows{{3, 0x100, block(ProcParamSetDefault_routine.address)}} : Rows{});
        if (c == 7) {
            EXPECT_EQ(Peek32(kSeqGlobal + kSgSelection), 0u);
        }

        // Nothing after the hand-over, nor for a state word past a halfword whose low half is a state.
        for (u32 state : {3u, 0x10000u, 0x10001u, 0x10002u}) {
            SCOPED_TRACE(state);
            Plant32(work + 4, state);
            EXPECT_EQ(CallDoingNothing(Ov1SubMenuAUpdate_routine, {}).r0, 1u);
        }
        Plant32(work + 4, 3);

        // The exit closes the menu and frees everything; a second does nothing.
        EXPECT_NE(SlotState(menu), 0u) << "still open before the exit";
        const u32 workBlock = Peek32(kAGlobal + 4);
        FreeingThroughTheHeap();
        ExpectPhase([this] { Call(Ov1SubMenuAExit_routine, {}); },
                    [this] { return std::vector{fentest::At32(kAGlobal + 4, 0)}; });
        ExpectWorkFreedLast(workBlock);
        EXPECT_EQ(Peek32(kAGlobal + 4), 0u);
        EXPECT_EQ(SlotState(menu), 0u) << "the menu's window closed";
        EXPECT_EQ(LiveBlocks(), before) << "the work and the menu's blocks freed";
        ExpectASecondExitDoesNothing(Ov1SubMenuAExit_routine);
        EXPECT_TRUE(ov29services::strayFrees.empty());
        Frame();
    }
}

} // namespace
} // namespace sub_menus_test
