// The list menu's create, refresh and close; the mark toggle's sounds and
// limits; the row text; the two window draws.
#include "game/main/scene/tests/scene_fixture.h"

namespace menu_test {
namespace {
using namespace scenetest;
using namespace scene;

constexpr u32 kCreate = MenuDCreate_routine.address, kSetArgs = MenuDSetDrawArgs_routine.address,
              kTouch = MenuDSetTouchSelectFirst_routine.address, kAControl = MenuDAControlEnable_routine.address,
              kRelist = MenuDRelist_routine.address, kReset = MenuDReset_routine.address,
              kErase = WindowEraseCells_routine.address, kClose = MenuDClose_routine.address,
              kGClose = WinKindGClose_routine.address, kSound = SndPlayFromIdTable_routine.address;
// Window ids are signed bytes; the created menu's has the top bit set.
constexpr u32 kMenuId = 0xFFFFFF85;

class SceneMenuTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseSceneAnchor({0x020692A8, 0x020692F8, 0x02069594, 0x0206965C, 0x020696E4, 0x02067520});
        Plant32(0x020692AC, 0x021107E0);
        Plant32(0x020692B0, 0x022207E1);
        Returns(kCreate, 0x185); // the id is kept as a signed byte
        for (u32 a : {kSetArgs, kTouch, kAControl, kRelist, kReset, kErase, kClose, kGClose, kSound}) Spy(a);
    }
};

TEST_F(SceneMenuTest, ShowCreatesOnceThenResetsOrRefills) {
    for (u32 marking : {0u, 1u}) {
        callLog.calls.clear();
        const u32 w = PutWork(4, 3);
        Put8(w + kWorkMenu, kNoWindow);
        Put8(w + kWorkSideWindow, kNoWindow); // beside the changed flag, a byte apart from it
        Put8(w + kWorkMarking, marking);
        // Whole words, each past a halfword.
        Plant32(w + kWorkCursor, 0x00020002);
        Plant32(w + kWorkRowCount, 0x00030003);
        Plant32(w + kWorkMenuWordA, 0x80A100A1);
        Plant32(w + kWorkMenuWordB, 0x80B200B2);
        Put8(w + kWorkRowsChanged, 1);
        {
            MemoryWatch watch = WatchMemory();
            Call(SceneCtlListMenuShow_routine, {});
            // The menu id as a byte, the view's first word from the cursor, the changed flag cleared.
            watch.ExpectChanges(
                {At8(w + kWorkMenu, 0x85), At32(w + kWorkListView, 0x00020002), At8(w + kWorkRowsChanged, 0)});
        }
        const fentest::Call c = CallsTo(kCreate)[0];
        EXPECT_EQ(c.r0, 0x021107E0u);
        EXPECT_EQ(c.r1, 0x022207E1u);
        EXPECT_EQ(c.r2, w + kWorkListView);
        EXPECT_EQ(c.r3, 0x80B200B2u);
        EXPECT_EQ(c.stack[0], 0x80A100A1u);
        EXPECT_EQ(c.stack[1], 0x00030003u);
        EXPECT_EQ(c.stack[2], 4u);
        // Created once, with its three stack words.
        ExpectCallsTo(kCreate, {{0x021107E0, 0x022207E1, w + kWorkListView, 0x80B200B2, 0x80A100A1, 0x00030003, 4}});
        ExpectCallsTo(kSetArgs, {{kMenuId, 0, 12}}); // the new menu
        ExpectCallsTo(kTouch, {{kMenuId, 1}});
        ExpectCallsTo(MenuDAControlEnable_routine,
                      marking ? std::vector<ArgList>{} : std::vector<ArgList>{{kMenuId, 1}});

        callLog.calls.clear();
        {
            MemoryWatch watch = WatchMemory();
            Call(SceneCtlListMenuShow_routine, {});
            watch.ExpectChanges({At8(w + kWorkRowsChanged, 0)}); // the flag is cleared on every path
        }
        ExpectCallList({{kReset, {kMenuId}}});
        Put8(w + kWorkRowsChanged, 1);
        callLog.calls.clear();
        Call(SceneCtlListMenuShow_routine, {});
        ExpectCallList({{kRelist, {kMenuId, 0x00030003, 4, 0}}});
        EXPECT_EQ(Peek8(w + kWorkRowsChanged), 0u);
    }
}

TEST_F(SceneMenuTest, ClosesDoNothingWithoutTheirWindow) {
    const u32 w = PutWork(9);
    Put8(w + kWorkMenu, kNoWindow);
    Put8(w + kWorkSideWindow, kNoWindow);
    Call(SceneCtlListMenuClose_routine, {});
    Call(SceneCtlInfoWindowClose_routine, {});
    EXPECT_TRUE(callLog.calls.empty());
    Put8(w + kWorkMenu, 0x83);
    Put8(w + kWorkSideWindow, 0x80);
    MemoryWatch watch = WatchMemory();
    Call(SceneCtlListMenuClose_routine, {});
    Call(SceneCtlInfoWindowClose_routine, {});
    watch.ExpectChanges({At8(w + kWorkMenu, kNoWindow), At8(w + kWorkSideWindow, kNoWindow)}); // the two ids alone
    ExpectCallList({{kErase, {0xFFFFFF83}}, {kClose, {0xFFFFFF83}}, {kGClose, {0xFFFFFF80}}});
}

TEST_F(SceneMenuTest, MarkToggleSoundsAndLimits) {
    struct Case {
        u32 pressed, highlighted, limit;
        std::vector<u32> marksBefore; // rows 0..3
        u32 result, sound;
        std::vector<u32> marksAfter;
        s32 aControl; // the argument of the menu call, -1 none
    } cases[] = {
        {0x001, 1, 0xFFFFFFFF, {0, 0, 0, 0}, 0, 0, {0, 0, 0, 0}, -1},
        {0x400, 2, 0xFFFFFFFF, {0, 0, 0, 0}, 0, 3, {0, 0, 0, 0}, -1},
        {0x401, 1, 0xFFFFFFFF, {1, 0, 1, 1}, 1, 6, {1, 1, 1, 1}, 1},
        {0x400, 1, 2, {1, 0, 1, 0}, 1, 2, {1, 0, 1, 0}, -1},
        {0x400, 1, 3, {1, 0, 1, 0}, 1, 6, {1, 1, 1, 0}, 1},
        {0x400, 1, 0x00010002, {1, 0, 1, 0}, 1, 6, {1, 1, 1, 0}, 1}, // the limit compared as a whole word
        {0x400, 1, 0, {0, 0, 0, 0}, 1, 2, {0, 0, 0, 0}, -1},
        {0x400, 1, 2, {1, 1, 1, 0}, 1, 6, {1, 0, 1, 0}, -1},
        {0x400, 1, 2, {0, 1, 0, 0}, 1, 6, {0, 0, 0, 0}, 0},
    };
    // The count runs for real, its calls recorded: it is asked after an unmark, or against a limit of 0 or
    // more, never against a negative one.
    Through(SceneCtlMarkCount_routine.address, &SceneCtlMarkCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pressed << " limit " << c.limit);
        callLog.calls.clear();
        const u32 w = PutWork(19, 4);
        Put8(w + kWorkMenu, 0x86);
        Plant32(w + kWorkCursor, 1);
        Plant32(w + kWorkValue, c.limit);
        for (u32 i = 0; i < 4; i++) Put8(w + kWorkMarks + i, c.marksBefore[i]);
        Returns(MenuDSelectedIndex_routine.address, c.highlighted);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SceneCtlMarkToggle_routine, {c.pressed}).r0, c.result);
        std::vector<ChangedBytes> marks;
        for (u32 i = 0; i < 4; i++) marks.push_back(At8(w + kWorkMarks + i, c.marksAfter[i]));
        watch.ExpectChanges(marks); // the marks alone
        ExpectCallsTo(MenuDSelectedIndex_routine,
                      c.pressed & 0x400 ? std::vector<ArgList>{{0xFFFFFF86}} : std::vector<ArgList>{});
        ExpectCallsTo(kSound, c.sound ? std::vector<ArgList>{{c.sound}} : std::vector<ArgList>{});
        ExpectCallsTo(kAControl, c.aControl < 0 ? std::vector<ArgList>{}
                                                : std::vector<ArgList>{{0xFFFFFF86, static_cast<u32>(c.aControl)}});
        const bool counted =
            (c.pressed & 0x400) && c.highlighted == 1 && (c.marksBefore[1] != 0 || static_cast<s32>(c.limit) >= 0);
        ExpectCallsTo(SceneCtlMarkCount_routine, counted ? std::vector<ArgList>{{}} : std::vector<ArgList>{});
    }
}

TEST_F(SceneMenuTest, RowDescribeChoosesTheFixedTextForKind14Variant2) {
    const u32 w = PutWork(14, 3);
    Put8(w + kWorkMarks + 1, 1);
    PutEntry(kScratch, {.state = 5, .kind = 14, .variant = 2});
    PutEntry(kScratch + 32, {.state = 5, .kind = 14, .variant = 1});
    Plant32(w + kWorkRows + 1 * kRowBytes + kViewEntry, kScratch);
    Plant32(w + kWorkRows + 2 * kRowBytes + kViewEntry, kScratch + 32);
    Spy(EntryViewFixedText_routine.address);
    Spy(EntryViewDescribe_routine.address);
    const u32 out = kScratch + 0x800;
    struct Case {
        u32 row, marked, fixed;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 0}};
    for (const Case& c : cases) {
        callLog.calls.clear();
        Plant32(out, 0x55555555); // the mark stored as a whole word
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlRowDescribe_routine, {0x02180000, c.row, out});
        watch.ExpectChanges({At32(out, c.marked)}); // the texts are the doubles'; the mark word alone
        ExpectCallsTo(EntryViewDescribe_routine,
                      c.fixed ? std::vector<ArgList>{}
                              : std::vector<ArgList>{{0x02180000, w + kWorkRows + c.row * kRowBytes}});
        ExpectCallsTo(EntryViewFixedText_routine,
                      c.fixed ? std::vector<ArgList>{{0x02180000}} : std::vector<ArgList>{});
    }
}

TEST_F(SceneMenuTest, WindowDrawsFormatTheirLine) {
    PlantAnchorPools({0x0205ED9C});
    Fill(kBlock, 0x400, 0);
    for (u32 i : {0u, 3u, 5u}) Put8(kBlock + 0x100 + 32 * i, 5);
    Plant32(0x0205EDA0, Entry32ArrayCountUsed_routine.address);
    Plant32(0x0206974C, 0x00A10321);
    Plant32(0x0206978C, 0x00A20322);
    Plant32(0x020258C0, 0x02310000);
    u32 values[2] = {};
    Fake<TextFormatById_routine.address>([&](u32* r) {
        const u32 block = fen::StackArg(0);
        values[0] = Peek32(block + 0x24);
        values[1] = Peek32(block + 0x28);
        PlantString(r[0], "count");
    });
    // The copy and the draw hand back other values in r0: the rewind must be given the window again.
    Fake(0x02310000, [this](u32* r) {
        PlantString(r[0], "fixed");
        return 0x6666u;
    });
    std::string drawn;
    Fake<TextDrawString_routine.address>([&](u32* r) {
        drawn = String(r[3]);
        return 0x7777u;
    });
    Spy(WindowRewind_routine.address);

    {
        MemoryWatch watch = WatchMemory();
        Call(SceneCtlCountWindowDraw_routine, {4});
        watch.ExpectUnchanged(); // its text and parameters are on the stack
        CheckStoreWidths(watch);
        // The count and the area's size, each a word of the block: 8 stored at a halfword over the cleared
        // block leaves the same bytes.
        const u32 block = CallsTo(TextFormatById_routine.address).at(0).stack[0];
        std::vector<BusStore> stored;
        for (const BusStore& st : watch.StackStores())
            if (st.address == block + 0x24 || st.address == block + 0x28) stored.push_back(st);
        // The block's own clearing comes first.
        ASSERT_GE(stored.size(), 2u);
        EXPECT_EQ(std::vector<BusStore>(stored.end() - 2, stored.end()),
                  (std::vector<BusStore>{{block + 0x24, 4, 3}, {block + 0x28, 4, 8}}));
    }
    EXPECT_EQ(values[0], 3u);
    EXPECT_EQ(values[1], 8u);
    // The text follows its block in the frame; the text drawn is the one formatted.
    ASSERT_EQ(CallsTo(TextFormatById_routine.address).size(), 1u);
    const u32 text = CallsTo(TextFormatById_routine.address)[0].r0;
    ExpectCallsTo(TextFormatById_routine, {{text, 256, 0x00A10321, 0, text - text::kParamBlockSize}});
    EXPECT_EQ(drawn, "count");
    ExpectCallsTo(TextDrawString_routine, {{4, 0, 3, text}});
    ExpectCallsTo(WindowRewind_routine, {{4}});
    callLog.calls.clear();

    CallChanging(SceneCtlTextWindowDraw_routine, {7}, {});
    ASSERT_EQ(CallsTo(0x02310000).size(), 1u);
    const u32 fixed = CallsTo(0x02310000)[0].r0;
    ExpectCallsTo(0x02310000, {{fixed, 0x00A20322}});
    EXPECT_EQ(drawn, "fixed");
    ExpectCallsTo(TextDrawString_routine, {{7, 0, 3, fixed}});
    ExpectCallsTo(WindowRewind_routine, {{7}});
}

} // namespace
} // namespace menu_test
