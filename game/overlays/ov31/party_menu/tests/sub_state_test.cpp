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
    EXPECT_EQ(Call(Ov31HolderIsSet_routine, {0}).r0, 0u);
    EXPECT_EQ(Call(Ov31HolderIsSet_routine, {kHolder}).r0, 0u);
    EXPECT_EQ(Call(Ov31HolderIsSet_routine, {kHolder + 4}).r0, 1u);
}

TEST_F(SubStateTest, InitialiserSetsItsFieldsOnly) {
    const u32 s = kRecords;
    Fill(s, 0x7B0, 0xEE);
    Call(Ov31SubStateInit_routine, {s});
    EXPECT_EQ(Peek8(s + kCsName), 0u);
    EXPECT_EQ(Peek8(s + kCsDetail), 0u);
    EXPECT_EQ(Peek8(s + kCsName + 1), 0xEEu) << "only the first byte";
    EXPECT_EQ(Bytes(s + kCsSecondMenu, 5), std::vector<u8>(5, 0xFE));
    for (u32 word : {kCsHintHolder, kCsPickerHolder, kCsWord76C, kCsWord770, kCsCursor})
        EXPECT_EQ(Peek32(s + word), 0u) << word;
    EXPECT_EQ(Peek32(s + kCsRows), 0xEEEEEEEEu);
    EXPECT_EQ(Peek32(s + kCsLeader), 0xEEEEEEEEu);
}

TEST_F(SubStateTest, CloserClosesWhatIsOpenAndFreesTheBlock) {
    struct Case {
        const char* name;
        u32 detail, summary, h;
        bool holders;
    } cases[] = {{"everything open", 0x05, 0x06, 0x07, true}, {"nothing open", 0xFE, 0xFE, 0xFE, false}};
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
        Call(Ov31SubStateClose_routine, {});
        const auto menus = IdsTo(MenuCloseById_routine.address);
        const std::vector<u32> closedIds = c.holders
                                               ? std::vector<u32>{s + kCsSecondMenu, picker + kMmWindow, s + kCsMenu}
                                               : std::vector<u32>{s + kCsSecondMenu, s + kCsMenu};
        EXPECT_EQ(menus, closedIds) << "the second menu, the picker's window, the menu";
        const std::vector<u32> kindI = c.detail == 0xFE ? std::vector<u32>{} : std::vector<u32>{c.detail, c.summary};
        EXPECT_EQ(IdsTo(WinKindIClose_routine.address), kindI);
        EXPECT_EQ(CallsTo(MenuC3F8Close_routine.address).size(), c.summary == 0xFE ? 0u : 1u);
        EXPECT_EQ(IdsTo(WinKindHClose_routine.address), c.h == 0xFE ? std::vector<u32>{} : std::vector<u32>{c.h});
        EXPECT_EQ(IdsTo(WinKindHCloseRedraw_routine.address), c.holders ? std::vector<u32>{0x08} : std::vector<u32>{})
            << "the hint box";
        EXPECT_TRUE(LiveBlocks().empty());
        EXPECT_EQ(Peek32(kSubStateWord), 0u);
    }
}

TEST_F(SubStateTest, TitleDrawUsesTheBlocksTextId) {
    const u32 s = kRecords;
    Plant32(kSubStateWord, s);
    Put16(s + kCsTitle, 0x455);
    Call(Ov31SubTextDraw_routine, {0x0D});
    EXPECT_EQ(drawn, (std::vector<Drawn>{{0x0D, 2, 2, "T1109"}}));
}

TEST_F(SubStateTest, PickerStateAndResult) {
    const u32 m = kRecords;
    struct Case {
        u32 state, result;
    } cases[] = {{0, 0xFFFFFFFF}, {1, 0xFFFFFFFF}, {2, 3}, {3, 3}, {4, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Plant32(m + kMmState, c.state);
        Plant32(m + kMmResult, 3);
        EXPECT_EQ(Call(Ov31MemberMenuState_routine, {m}).r0, c.state);
        EXPECT_EQ(Call(Ov31MemberMenuResult_routine, {m}).r0, c.result);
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
    Call(Ov31MemberMenuDestroy_routine, {kHolder});
    EXPECT_EQ(IdsTo(MenuCloseById_routine.address), std::vector<u32>{m + kMmWindow});
    EXPECT_TRUE(windows.at(0x0B).closed);
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(Peek32(kHolder), 0u);
}

TEST_F(SubStateTest, HintBox) {
    const u32 box = Call(Ov31HintBoxCreate_routine, {0xFFFFFFFF, 40}).r0;
    const auto blocks = LiveBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].address, box);
    EXPECT_EQ(blocks[0].size, 2u);
    const auto open = CallsTo(Ov31HintBoxOpen_routine.address);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].r0, box);
    EXPECT_EQ(open[0].r1, 0xFFFFFFFFu);
    EXPECT_EQ(open[0].r2, 40u);

    Put8(box + kHbWindow, 0xF6);
    Call(Ov31HintBoxSetMode_routine, {box, 5, 0});
    EXPECT_EQ(Peek8(box + kHbMode), 5u);
    EXPECT_TRUE(CallsTo(WinKindHSetB_routine.address).empty()) << "no redraw asked";
    Call(Ov31HintBoxSetMode_routine, {box, 11, 1});
    EXPECT_EQ(Peek8(box + kHbMode), 11u);
    const auto redraw = CallsTo(WinKindHSetB_routine.address);
    ASSERT_EQ(redraw.size(), 1u);
    EXPECT_EQ(redraw[0].r0, 0xFFFFFFF6u);
    EXPECT_EQ(redraw[0].r1, 11u);
    EXPECT_EQ(redraw[0].r2, 1u);

    Plant32(kHolder, 0);
    Call(Ov31HintBoxDestroy_routine, {kHolder});
    EXPECT_TRUE(CallsTo(WinKindHCloseRedraw_routine.address).empty());
    Plant32(kHolder, box);
    Call(Ov31HintBoxDestroy_routine, {kHolder});
    EXPECT_EQ(IdsTo(WinKindHCloseRedraw_routine.address), std::vector<u32>{0xFFFFFFF6});
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(Peek32(kHolder), 0u);
}

} // namespace
} // namespace sub_state_test
