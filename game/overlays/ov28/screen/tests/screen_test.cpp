// The scrolling-text screen's process: the start takes the work block and
// copies the mode's lines (ids cut to 16 bits, the range compared signed),
// the exit puts the maps and files back and frees the block, and the update
// hands the script its results in turn, waiting each time until it has
// taken the last, shows the title by mode, runs the real scrollers with
// scroller 1 held back by the mode's title phase, releases the line windows
// the window manager has finished with and ends once every scroller it
// stepped has finished.
#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov28/tests/scroll_screen_fixture.h"

namespace screen_test {
namespace {
using namespace ov28test;

constexpr u32 kFrameRecord = 0x02141000, kFontRecord = 0x02142000;
constexpr u32 kS0 = kWork + kBkScroller0, kS1 = kWork + kBkScroller1;
constexpr u32 kOnePixel = 0x10000;

class ScrollProcessTest : public ScrollScreenTest {
protected:
    void SetUp() override {
        ScrollScreenTest::SetUp();
        Plant32(0x0238A578, kWorkBytes);
        Plant32(0x0202717C, kFrameRecord);
        Plant32(0x02025B8C, kFontRecord);
        Spy(TextPaletteSwapLoad_routine.address);
        Spy(WindowRelease_routine.address);
    }
    u32 Update() { return Call(Ov28Update_routine, {}).r0; }
    u32 State() { return Peek32(kWork + kBkState); }
    // The script takes what the screen posted: the value, or none.
    std::vector<u32> taken;
    void ScriptTakes() {
        if (Peek8(kMailbox) == 0) return;
        taken.push_back(Peek32(kMailbox + 4));
        Put8(kMailbox, 0);
    }
    void SetScroller(u32 s, u32 state, u32 row, u32 title = 0) {
        Plant32(s + kScState, state);
        Plant32(s + kScPosition, row << 16);
        Plant32(s + kScLastRow, row);
        Plant32(s + kScTitle, title);
        Plant32(s + kScScreen, s == kS0 ? 0 : 1);
    }
};

TEST_F(ScrollProcessTest, StartCopiesTheModesLinesIntoTheWorkBlock) {
    struct Case {
        u32 first, last;
        std::vector<u32> ids;
    } cases[] = {
        {0x0001FFFE, 0x00020001, {0xFFFE, 0xFFFF, 0x0000, 0x0001}},
        {5, 5, {5}},
        {9, 8, {}},
        {0xFFFFFFFF, 1, {0xFFFF, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ForgetCalls();
        SetMode(3, c.first, c.last, kOnePixel);
        Plant32(kWorkPointer, 0);
        Fake(MemAlloc_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kWorkBytes) << "the pool's size word";
            EXPECT_EQ(r[1], 8u);
            Fill(kWork, kWorkBytes, 0xA5);
            return kWork;
        });
        std::vector<u32> ids;
        Fake(TextCopyByIdVeneer_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], kWork + kBkLines + kLineBytes * static_cast<u32>(ids.size())) << "64 bytes a line";
            ids.push_back(r[1]);
        });
        EXPECT_EQ(Call(Ov28Start_routine, {}).r0, 1u);
        EXPECT_EQ(Peek32(kWorkPointer), kWork);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(State(), kUpStart);
        EXPECT_EQ(Peek8(kWork + kBkNotice), 0u);
        for (u32 i = 0; i < kLineWindowSlots; i++) EXPECT_EQ(Peek8(kWork + kBkWindowIds + i), kNoWindow) << i;
        EXPECT_EQ(Peek8(kWork + kBkWindowIds + kLineWindowSlots), 0xA5u) << "twenty bytes only";
        for (u32 s : {kS0, kS1}) {
            EXPECT_EQ(Peek32(s + kScState), kScrollWriteLine);
            EXPECT_EQ(Peek32(s + kScLastRow), 0xFFFFFFFFu);
            EXPECT_EQ(Peek16(s + kScTextId), c.first & 0xFFFF);
        }
        EXPECT_EQ(Peek32(kS0 + kScScreen), 0u);
        EXPECT_EQ(Peek32(kS1 + kScScreen), 1u);
    }
}

TEST_F(ScrollProcessTest, StartWithoutABlockEndsAtOnce) {
    SetMode(0, 1, 3, kOnePixel);
    Plant32(kWorkPointer, 0x5A5A5A5A);
    Returns(MemAlloc_routine.address, 0);
    Spy(TextCopyByIdVeneer_routine.address);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov28Start_routine, {}).r0, 0u);
    watch.ExpectChanges({fentest::At32(kWorkPointer, 0)}); // the pointer word alone
    EXPECT_EQ(CallOrder(), std::vector<u32>{MemAlloc_routine.address});
}

TEST_F(ScrollProcessTest, ExitPutsTheMapsAndFilesBackAndFreesTheBlock) {
    Spy(TextPaletteSwapRestore_routine.address);
    Spy(TextFrameTilesLoad_routine.address);
    Spy(MemFree_routine.address);
    Put8(kFrameRecord + 2, 7);
    for (u32 block : {kWork, 0u}) {
        SCOPED_TRACE(block);
        ForgetCalls();
        rects.clear(), scrolls.clear();
        Put16(kTileNext, 500);
        Put16(kTileNext + 2, 600);
        Plant32(kWorkPointer, block);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov28Exit_routine, {});
        // Both layers' next tile back to 1 and the block's word cleared; the maps and files
        // are the doubles' to put back.
        std::vector<fentest::ChangedBytes> rows{fentest::At16(kTileNext, 1), fentest::At16(kTileNext + 2, 1)};
        if (block != 0) rows.push_back(fentest::At32(kWorkPointer, 0));
        watch.ExpectChanges(rows);
        EXPECT_EQ(rects, (std::vector<Rect>{{0, 0, 0, 32, 32}, {1, 0, 0, 32, 32}}));
        EXPECT_EQ(scrolls, (std::vector<Scroll>{{0, 0, 0}, {1, 0, 0}})) << "scrolled to x 0";
        std::vector<u32> order{TextPaletteSwapRestore_routine.address, TextFrameTilesLoad_routine.address};
        if (block != 0) order.push_back(MemFree_routine.address);
        std::vector<u32> after = CallOrder();
        std::erase_if(after, [](u32 a) {
            return a == WindowLayerClearRect_routine.address || a == WindowLayerSetScroll_routine.address;
        });
        EXPECT_EQ(after, order) << "after the maps' reset";
        EXPECT_EQ(CallsTo(TextFrameTilesLoad_routine.address).at(0).r0, 7u) << "the frame style's fixed file";
        if (block != 0) {
            EXPECT_EQ(CallsTo(MemFree_routine.address).at(0).r0, kWork);
        }
        EXPECT_EQ(Peek32(kWorkPointer), 0u);
    }
}

TEST_F(ScrollProcessTest, UpdateWaitsForTheScriptBetweenItsResultsAndShowsTheTitleByMode) {
    struct Case {
        u32 mode, file, titleScreen, titleTileY;
    } cases[] = {
        {0, 0, 1, 13}, {3, 3, 0, 12}, {5, 5, 0, 12}, {6, 0xFFFFFFFF, 0, 12}, {0xFFFFFFFF, 0xFFFFFFFF, 0, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ForgetCalls();
        taken.clear(), windowsMade.clear(), scrolls.clear();
        SetMode(c.mode, 1, 2, kOnePixel);
        PlantLine(0, "Title");
        Plant32(kWork + kBkState, kUpStart);
        EXPECT_EQ(Update(), 1u);
        EXPECT_EQ(scrolls, (std::vector<Scroll>{{0, kScrollX, 0}, {1, kScrollX, 0}})) << "maps reset at x -4";
        ASSERT_EQ(CallsTo(TextPaletteSwapLoad_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(TextPaletteSwapLoad_routine.address)[0].r0, c.file);
        struct Frame {
            bool scriptTakes;
            u32 state;
            std::vector<u32> taken;
            size_t windows;
        } frames[] = {
            {false, kUpTitle, {}, 0},      {true, kUpReportTitle, {0}, 1}, {false, kUpWaitTaken, {0}, 1},
            {false, kUpWaitTaken, {0}, 1}, {true, kUpPass, {0, 1}, 1},     {true, kUpScrolling, {0, 1}, 1},
        };
        EXPECT_EQ(State(), kUpTitle);
        for (const Frame& fr : frames) {
            if (fr.scriptTakes) ScriptTakes();
            EXPECT_EQ(Update(), 1u);
            EXPECT_EQ(State(), fr.state);
            EXPECT_EQ(taken, fr.taken);
            EXPECT_EQ(windowsMade.size(), fr.windows);
        }
        ASSERT_EQ(windowsMade.size(), 1u);
        EXPECT_EQ(windowsMade[0].text, "Title");
        EXPECT_EQ(windowsMade[0].screen, c.titleScreen);
        EXPECT_EQ(windowsMade[0].tileY, c.titleTileY) << "mode 0 at y 104, the others at 96";
        EXPECT_EQ(windowsMade[0].tileX, 2u);
    }
}

TEST_F(ScrollProcessTest, ScrollingReleasesTheLineWindowsTheManagerHasFinished) {
    SetMode(3, 1, 2, kOnePixel);
    SetScroller(kS0, kScrollToNextBand, 0);
    SetScroller(kS1, kScrollWriteLine, 0);
    struct Id {
        u32 index, id, slotByte, slotWord;
        bool released;
    } ids[] = {{0, 4, 2, 0, true}, {1, 5, 2, 1, false}, {2, 6, 3, 0, false}, {19, 7, 2, 0, true}};
    for (const Id& i : ids) {
        Put8(kWork + kBkWindowIds + i.index, i.id);
        Put8(kSlotBytes + windows::kSlotSize * i.id, i.slotByte);
        Plant32(kSlotWords + windows::kSlotSize * i.id, i.slotWord);
    }
    Plant32(kWork + kBkState, kUpScrolling);
    EXPECT_EQ(Update(), 1u);
    const auto released = CallsTo(WindowRelease_routine.address);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].r0, 4u);
    EXPECT_EQ(released[1].r0, 7u);
    for (const Id& i : ids) EXPECT_EQ(Peek8(kWork + kBkWindowIds + i.index), i.released ? kNoWindow : i.id) << i.id;
    EXPECT_EQ(State(), kUpScrolling) << "no scroller stepped below row 8: still running";
    EXPECT_EQ(scrolls, (std::vector<Scroll>{{0, kScrollX, 0}})) << "scroller 0's map rises with the title";
    EXPECT_EQ(Peek32(kS0 + kScPosition), kOnePixel);
}

TEST_F(ScrollProcessTest, ModeZeroHoldsScroller1UntilScroller0HasMovedAScreenHeight) {
    constexpr u32 kSpeed = 2 * kOnePixel;
    SetMode(0, 1, 2, kSpeed);
    Plant32(kWork + kBkState, kUpScrolling);
    struct Case {
        const char* what;
        u32 y0, title, y1;
        std::vector<Rect> rects;
        std::vector<Scroll> scrolls; // after scroller 0's own
        u32 titleAfter, positionAfter;
    } cases[] = {
        {"title on screen 1 rises", 100, 0, 136, {}, {{1, kScrollX, 136}}, 0, (136 << 16) + kSpeed},
        {"and is cleared past 136", 100, 0, 137, {{1, 0, 0, 32, 32}}, {{1, kScrollX, 137}}, 1, (137 << 16) + kSpeed},
        {"then held at its start", 100, 1, 150, {}, {{1, kScrollX, 0}}, 1, 0},
        {"another phase: nothing", 100, 2, 150, {}, {}, 2, 150 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rects.clear(), scrolls.clear();
        Put16(kTileNext + 2, 0x99);
        SetScroller(kS0, kScrollToNextBand, c.y0);
        SetScroller(kS1, kScrollWriteLine, c.y1, c.title);
        EXPECT_EQ(Update(), 1u);
        std::vector<Scroll> expected{{0, kScrollX, c.y0}};
        expected.insert(expected.end(), c.scrolls.begin(), c.scrolls.end());
        EXPECT_EQ(scrolls, expected);
        EXPECT_EQ(rects, c.rects);
        EXPECT_EQ(Peek32(kS1 + kScTitle), c.titleAfter);
        EXPECT_EQ(Peek32(kS1 + kScPosition), c.positionAfter);
        EXPECT_EQ(Peek16(kTileNext + 2), c.rects.empty() ? 0x99u : 1u) << "screen 1's counter with the clear";
        EXPECT_EQ(Peek32(kS1 + kScState), kScrollWriteLine);
        EXPECT_EQ(State(), kUpScrolling);
    }
    // From row 192 both are stepped; once both have finished the machine ends.
    rects.clear();
    SetScroller(kS0, kScrollFinished, 192);
    SetScroller(kS1, kScrollFinished, 10);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(rects, (std::vector<Rect>{{0, 0, 0, 32, 24}, {1, 0, 0, 32, 24}}));
    EXPECT_EQ(State(), kUpEnd);
}

TEST_F(ScrollProcessTest, OtherModesBringTheTitleIntoScreen1BeforeScroller1Writes) {
    constexpr u32 kSpeed = 3 * kOnePixel;
    SetMode(4, 1, 2, kSpeed);
    PlantLine(0, "Title");
    Plant32(kWork + kBkState, kUpScrolling);
    // Scroller 0 past its start (stepped, still running); scroller 1 by phase.
    SetScroller(kS0, kScrollToNextBand, 96);
    SetScroller(kS1, kScrollWriteLine, 0, 0);
    EXPECT_EQ(Update(), 1u);
    ASSERT_EQ(windowsMade.size(), 1u);
    EXPECT_EQ(windowsMade[0].screen, 1u);
    EXPECT_EQ(windowsMade[0].tileY, 0xF8u) << "y -64: above screen 1's view";
    EXPECT_EQ(windowsMade[0].text, "Title");
    EXPECT_EQ(Peek32(kS1 + kScTitle), 1u);

    scrolls.clear();
    SetScroller(kS0, kScrollToNextBand, 97);
    SetScroller(kS1, kScrollWriteLine, 103, 1);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(scrolls, (std::vector<Scroll>{{0, kScrollX, 97}, {1, kScrollX, 103}}));
    EXPECT_EQ(Peek32(kS1 + kScPosition), (103u << 16) + kSpeed);
    EXPECT_EQ(Peek32(kS1 + kScState), kScrollWriteLine) << "not stepped below row 104";

    SetScroller(kS0, kScrollFinished, 200);
    SetScroller(kS1, kScrollFinished, 104, 1);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(State(), kUpEnd) << "both stepped, both finished";
}

TEST_F(ScrollProcessTest, TheLastLinesResultGoesToTheScriptOnce) {
    SetMode(2, 1, 2, kOnePixel);
    Plant32(kWork + kBkState, kUpScrolling);
    SetScroller(kS1, kScrollWriteLine, 0);
    for (u32 state : {kScrollToNextBand, kScrollTail, kScrollClearBand}) {
        SetScroller(kS0, state, 20);
        Update();
        ScriptTakes();
    }
    EXPECT_EQ(taken, std::vector<u32>{kResultLastLine}) << "at the tail, and not again";
    EXPECT_EQ(Peek8(kWork + kBkNotice), 1u);
}

TEST_F(ScrollProcessTest, EndRestoresTheCountersAndTheFontModeAndPostsZero) {
    Plant32(kFontRecord + 8, 0x77);
    Put16(kTileNext, 300);
    Put16(kTileNext + 2, 400);
    Plant32(kMailbox + 4, 0x55);
    Plant32(kWork + kBkState, kUpEnd);
    Put8(kMailbox, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Update(), 4u);
    // Both tile counters, TextFontSelect(0)'s word and the ending posted.
    watch.ExpectChanges({fentest::At16(kTileNext, 1), fentest::At16(kTileNext + 2, 1),
                         fentest::At32(kFontRecord + 8, 0), fentest::At8(kMailbox, 1),
                         fentest::At32(kMailbox + 4, kResultEnded)});
    ScriptTakes();
    EXPECT_EQ(taken, std::vector<u32>{kResultEnded});
    for (u32 state : {7u, 0xFFFFFFFFu}) {
        ForgetCalls();
        Plant32(kWork + kBkState, state);
        fentest::MemoryWatch past = WatchMemory();
        EXPECT_EQ(Update(), 1u);
        past.ExpectUnchanged(); // the state kept, nothing posted
    }
}

TEST_F(ScrollProcessTest, TheScreenRunsFromStartToEnd) {
    constexpr u32 kSpeed = 8 * kOnePixel;
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        taken.clear(), windowsMade.clear();
        SetMode(mode, 40, 42, kSpeed);
        Fake(MemAlloc_routine.address, [](u32*) { return kWork; });
        Fake(TextCopyByIdVeneer_routine.address,
             [this](u32* r) { PlantString(r[0], r[1] == 41 ? " " : "text " + std::to_string(r[1])); });
        ASSERT_EQ(Call(Ov28Start_routine, {}).r0, 1u);
        int frames = 0;
        while (Update() != 4) {
            ScriptTakes();
            ASSERT_LT(++frames, 2000);
        }
        ScriptTakes();
        EXPECT_EQ(taken, (std::vector<u32>{0, 1, 2, 0}));
        EXPECT_EQ(Peek32(kS0 + kScState), kScrollFinished);
        EXPECT_EQ(Peek32(kS1 + kScState), kScrollFinished);
        // Each scroller writes lines 40 to 42 (41 blank: no window) on its own
        // screen; the title (line 40) is shown first on screen 1 in mode 0, on
        // both screens in the other modes.
        std::vector<std::string> screen0, screen1;
        for (const LineWindow& w : windowsMade) (w.screen == 0 ? screen0 : screen1).push_back(w.text);
        const std::vector<std::string> lines{"text 40", "text 42"}, titled{"text 40", "text 40", "text 42"};
        EXPECT_EQ(screen0, mode == 0 ? lines : titled);
        EXPECT_EQ(screen1, titled);
    }
}

} // namespace
} // namespace screen_test
