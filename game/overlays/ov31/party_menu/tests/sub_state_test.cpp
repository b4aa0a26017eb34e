// The sub-screen state block's initialiser and closer, its title draw
// routine, the member picker's state, result and destroy routines and the
// holder test, and the hint box's create, mode and destroy routines.
#include <vector>

#include "game/overlays/ov31/tests/menus_fixture.h"

namespace sub_state_test {
namespace {
using namespace ov31test;

constexpr u32 kSubStateWord = 0x02270000, kHolder = 0x02270010;

class SubStateTest : public Ov31Test {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        Plant32(0x02388084, kSubStateWord);
        Plant32(kSubStateWord, 0);
        Spy(Ov31HintBoxOpen_routine.address); // untranslated: opens the box's window
    }
};

TEST_F(SubStateTest, HolderTest) {
    Plant32(kHolder, 0);
    Plant32(kHolder + 4, 0x02300000);
    EXPECT_EQ(CallChanging(Ov31HolderIsSet_routine, {0}, {}), 0u);
    Plant32(0, 0x02300000); // the null holder is not read
    EXPECT_EQ(CallChanging(Ov31HolderIsSet_routine, {0}, {}), 0u);
    EXPECT_EQ(CallChanging(Ov31HolderIsSet_routine, {kHolder}, {}), 0u);
    EXPECT_EQ(CallChanging(Ov31HolderIsSet_routine, {kHolder + 4}, {}), 1u);
}

TEST_F(SubStateTest, InitialiserSetsItsFieldsOnly) {
    const u32 s = kRecords;
    PlantDistinct(s, 0x7B0, 0x60);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov31SubStateInit_routine, {s});
    std::vector<fentest::ChangedBytes> changes{fentest::At8(s + kCsName, 0), fentest::At8(s + kCsDetail, 0)};
    for (u32 id : {kCsSecondMenu, kCsMenu, kCsHWindow, kCsDetailWindow, kCsSummaryWindow})
        changes.push_back(fentest::At8(s + id, 0xFE));
    for (u32 word : {kCsHintHolder, kCsPickerHolder, kCsWord76C, kCsWord770, kCsCursor})
        changes.push_back(fentest::At32(s + word, 0));
    watch.ExpectChanges(changes); // the texts' first bytes only, the rows and the leader kept
}

TEST_F(SubStateTest, CloserClosesWhatIsOpenAndFreesTheBlock) {
    struct Case {
        const char* name;
        u32 detail, summary, h;
        bool holders;
    } cases[] = {{"everything open", 0x05, 0x06, 0x07, true},
                 {"nothing open", 0xFE, 0xFE, 0xFE, false},
                 {"open, ids past the sign (-1 an id like any other)", 0x85, 0xFF, 0x87, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        const u32 s = Call(MemAlloc_routine, {0x7B0, 8}).r0;
        Call(Ov31SubStateInit_routine, {s});
        Plant32(kSubStateWord, s);
        Put8(s + kCsSecondMenu, 0x03), Put8(s + kCsMenu, 0x04);
        Put8(s + kCsDetailWindow, c.detail), Put8(s + kCsSummaryWindow, c.summary), Put8(s + kCsHWindow, c.h);
        u32 box = 0, picker = 0;
        if (c.holders) {
            box = Call(MemAlloc_routine, {2, 8}).r0;
            Put8(box + kHbWindow, 0x08);
            picker = Call(MemAlloc_routine, {0x6D4, 8}).r0;
            Put8(picker + kMmWindow, 0x09);
            Plant32(s + kCsHintHolder, box), Plant32(s + kCsPickerHolder, picker);
        }
        Spy(MenuC3F8Close_routine.address);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov31SubStateClose_routine, {});
        // In the block, before its free: the summary window's id byte alone;
        // the pointer word cleared last. The allocator's own stores apart.
        std::vector<fentest::BusStore> inBlock, stores = watch.Stores();
        for (const fentest::BusStore& st : stores)
            if (st.address >= s && st.address < s + 0x7B0) inBlock.push_back(st);
        if (c.summary != 0xFE) {
            ASSERT_FALSE(inBlock.empty());
            EXPECT_EQ(inBlock.front(), (fentest::BusStore{s + kCsSummaryWindow, 1, 0xFE}));
        }
        ASSERT_FALSE(stores.empty());
        EXPECT_EQ(stores.back(), (fentest::BusStore{kSubStateWord, 4, 0}));
        // The second menu, the windows still open, the hint box, the
        // picker's window, the menu (each by its id or its id byte's address).
        std::vector<fentest::CallRow> calls{{MenuCloseById_routine.address, {s + kCsSecondMenu}}};
        // The ids handed on as the signed bytes they are.
        if (c.detail != 0xFE) calls.push_back({WinKindIClose_routine.address, {Sx(c.detail)}});
        if (c.summary != 0xFE)
            calls.push_back({WinKindIClose_routine.address, {Sx(c.summary)}}),
                calls.push_back({MenuC3F8Close_routine.address, {}});
        if (c.h != 0xFE) calls.push_back({WinKindHClose_routine.address, {Sx(c.h)}});
        if (c.holders)
            calls.push_back({WinKindHCloseRedraw_routine.address, {0x08}}),
                calls.push_back({MenuCloseById_routine.address, {picker + kMmWindow}});
        calls.push_back({MenuCloseById_routine.address, {s + kCsMenu}});
        ExpectCallList(calls);
        EXPECT_TRUE(LiveBlocks().empty());
        EXPECT_EQ(Peek32(kSubStateWord), 0u);
    }
}

TEST_F(SubStateTest, TitleDrawUsesTheBlocksTextId) {
    const u32 s = kRecords;
    Plant32(kSubStateWord, s);
    Put16(s + kCsTitle, 0x8455);                                        // a title id with its top bit set
    Put16(ov29services::kTextRing + 4, 0);                              // the scratch ring from its first slot
    MainThrough(TextByIdToScratch_routine.address, &TextByIdToScratch); // its call recorded, the real one run
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov31SubTextDraw_routine, {0x0D});
    ExpectCallsTo(TextByIdToScratch_routine, {{0x8455}}); // (text id), the halfword read unsigned
    // Nothing but the text looked up, in the texts' own scratch ring.
    watch.ExpectChanges(watch.AsLeftWithin(
        {{ov29services::kTextRing, ov29services::kTextRing + 8},
         {ov29services::kTextScratch, ov29services::kTextScratch + 16 * ov29services::kTextSlotBytes}}));
    EXPECT_EQ(drawn, (std::vector<Drawn>{{0x0D, 2, 2, "T33877"}}));
    // (window, x, y, text): the id's copy in the ring's first slot
    ExpectCallsTo(TextDrawString_routine, {{0x0D, 2, 2, ov29services::kTextScratch}});
}

TEST_F(SubStateTest, PickerStateAndResult) {
    const u32 m = kRecords;
    struct Case {
        u32 state, chosen, result;
    } cases[] = {{0, 3, 0xFFFFFFFF},
                 {1, 3, 0xFFFFFFFF},
                 {2, 3, 3},
                 {3, 3, 3},
                 {4, 3, 0xFFFFFFFF},
                 {0xFFFFFFFF, 3, 0xFFFFFFFF},
                 // The chosen entry's value is a whole word: one below 0, one past a halfword.
                 {2, 0xFFFFFFFE, 0xFFFFFFFE},
                 {3, 0x00010003, 0x00010003}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(m + kMmState, c.state);
        Plant32(m + kMmResult, c.chosen);
        EXPECT_EQ(CallChanging(Ov31MemberMenuState_routine, {m}, {}), c.state);
        EXPECT_EQ(CallChanging(Ov31MemberMenuResult_routine, {m}, {}), c.result);
    }
}

TEST_F(SubStateTest, PickerDestroy) {
    Plant32(kHolder, 0);
    Call(Ov31MemberMenuDestroy_routine, {kHolder});
    EXPECT_TRUE(CallsTo(MenuCloseById_routine.address).empty()) << "nothing held";
    const u32 m = Call(MemAlloc_routine, {0x6D4, 8}).r0;
    Put8(m + kMmWindow, 0x0B);
    windows[0x0B] = Window{0x0B};
    Plant32(kHolder, m);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov31MemberMenuDestroy_routine, {kHolder});
    ExpectCallsTo(MenuCloseById_routine, {{m + kMmWindow}}); // (the id byte's address)
    const std::vector<fentest::BusStore> stores = watch.Stores();
    ASSERT_FALSE(stores.empty());
    EXPECT_EQ(stores.back(), (fentest::BusStore{kHolder, 4, 0})) << "the holder word, after the free";
    EXPECT_TRUE(windows.at(0x0B).closed);
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(Peek32(kHolder), 0u);
}

TEST_F(SubStateTest, HintBox) {
    fentest::MemoryWatch created = WatchMemory();
    const u32 box = Call(Ov31HintBoxCreate_routine, {0xFFFFFFFF, 40}).r0;
    // The block from the heap, its opening the opener's (recorded): nothing
    // else stored.
    ov29services::ExpectChangesWithHeap(created, {});
    const auto blocks = LiveBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].address, box);
    EXPECT_EQ(blocks[0].size, 2u);
    EXPECT_EQ(blocks[0].tag, 8u) << "from heap kind 8";
    ExpectCallsTo(Ov31HintBoxOpen_routine, {{box, 0xFFFFFFFFu, 40}}); // (box, x, y)

    // The mode byte alone; the redraw request (window id, signed) only
    // when asked, by any non-zero flag.
    Put8(box + kHbWindow, 0xF6);
    struct Mode {
        u32 mode, redraw;
    } modes[] = {{5, 0}, {11, 1}, {7, 2}};
    for (const Mode& c : modes) {
        SCOPED_TRACE(c.redraw);
        ForgetCalls();
        Put8(box + kHbMode, 0x3C);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov31HintBoxSetMode_routine, {box, c.mode, c.redraw});
        watch.ExpectChanges({fentest::At8(box + kHbMode, c.mode)});
        if (c.redraw)
            ExpectCallsTo(WinKindHSetB_routine, {{0xFFFFFFF6}});
        else
            ExpectCallsTo(WinKindHSetB_routine, {});
    }

    ForgetCalls();
    PlantDistinct(kHolder - 4, 12, 0x61);
    Plant32(kHolder, 0);
    fentest::MemoryWatch none = WatchMemory();
    Call(Ov31HintBoxDestroy_routine, {kHolder});
    none.ExpectUnchanged();
    ExpectCallsTo(WinKindHCloseRedraw_routine, {});
    Plant32(kHolder, box);
    fentest::MemoryWatch held = WatchMemory();
    Call(Ov31HintBoxDestroy_routine, {kHolder});
    ExpectCallsTo(WinKindHCloseRedraw_routine, {{0xFFFFFFF6}});
    EXPECT_TRUE(LiveBlocks().empty());
    const std::vector<fentest::BusStore> stores = held.Stores();
    ASSERT_FALSE(stores.empty());
    EXPECT_EQ(stores.back(), (fentest::BusStore{kHolder, 4, 0})) << "the holder word, after the free";
    for (const fentest::BusStore& st : stores)
        EXPECT_FALSE(st.address + st.width > kHolder - 4 && st.address < kHolder + 8 && st.address != kHolder)
            << "beside the holder: " << std::hex << st.address;
}

} // namespace
} // namespace sub_state_test
