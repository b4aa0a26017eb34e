// The line windows and maps: a line's window runs from its pixel position,
// divided toward zero, to the right edge, two tiles high or three when it
// straddles a tile row, its text at the remainders; its id goes into the
// first free byte; the screen's window counter starts again at 1 when the
// window would take it to 768 tiles. The maps reset clears both screens'
// maps and scrolls them to (x, 0).
#include <vector>

#include "game/overlays/ov28/tests/scroll_screen_fixture.h"

namespace line_windows_test {
namespace {
using namespace ov28test;

constexpr u32 kText = 0x02140000;

class LineWindowsTest : public ScrollScreenTest {};

TEST_F(LineWindowsTest, TheWindowRunsFromThePositionToTheRightEdge) {
    struct Case {
        u32 screen, x, y;
        u32 tileX, tileY, width, height, textX, textY;
    } cases[] = {
        {0, 16, 96, 2, 12, 27, 2, 0, 0},
        {1, 16, 100, 2, 12, 27, 3, 0, 4},
        {1, 16, 0xFFFFFFC0, 2, 0xF8, 27, 2, 0, 0},          // y -64: tile row -8
        {0, 0xFFFFFFFD, 5, 0, 0, 29, 3, 0xFFFFFFFD, 5},     // x -3: tile 0, text at -3
        {1, 21, 0xFFFFFFF3, 2, 0xFF, 27, 3, 5, 0xFFFFFFFB}, // y -13: tile -1, text at -5
        {0, 0x7FFFFFFF, 8, 0xFF, 1, 30, 2, 7, 0},           // tile x 0x0FFFFFFF, width 29 - it as a byte
    };
    PlantString(kText, "a line");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        windowsMade.clear();
        ForgetCalls();
        Call(Ov28LineWindowDraw_routine, {c.screen, c.x, c.y, kText});
        ASSERT_EQ(windowsMade.size(), 1u);
        const LineWindow& w = windowsMade[0];
        EXPECT_EQ(w.screen, c.screen);
        EXPECT_EQ(w.tileX, c.tileX);
        EXPECT_EQ(w.tileY, c.tileY);
        EXPECT_EQ(w.width, c.width);
        EXPECT_EQ(w.height, c.height);
        EXPECT_EQ(w.textX, c.textX);
        EXPECT_EQ(w.textY, c.textY);
        EXPECT_EQ(w.text, "a line");
        ExpectCallsTo(TextDrawString_routine, {{w.id, c.textX, c.textY, kText}}); // (window, x, y, the caller's text)
        const auto open = CallsTo(kOpenRoutine);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].r0, w.id) << "WindowOpenVeneer on the new window";
        EXPECT_EQ(open[0].r1, 1u);
    }
}

TEST_F(LineWindowsTest, TheIdGoesIntoTheFirstFreeByte) {
    for (u32 i = 0; i < 5; i++) Put8(kWork + kBkWindowIds + i, 0x20 + i);
    Put8(kWork + kBkWindowIds + 7, 0x27);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov28LineWindowDraw_routine, {0, 16, 96, kText});
    Call(Ov28LineWindowDraw_routine, {0, 16, 112, kText});
    Call(Ov28LineWindowDraw_routine, {0, 16, 128, kText});
    // A used byte is passed over.
    watch.ExpectChanges({fentest::At8(kWork + kBkWindowIds + 5, kFirstWindowId),
                         fentest::At8(kWork + kBkWindowIds + 6, kFirstWindowId + 1),
                         fentest::At8(kWork + kBkWindowIds + 8, kFirstWindowId + 2)});
}

TEST_F(LineWindowsTest, TheScreensWindowCounterStartsAgainBeforeItWouldReach768) {
    struct Case {
        u32 screen, counter, y, after;
        u32 x = 16;
    } cases[] = {
        {1, 700, 100, 1},   // 700 + 27 x 3
        {1, 686, 100, 686}, // 686 + 81 = 767
        {0, 687, 100, 1},   // 768
        {0, 713, 96, 713},  // 713 + 27 x 2 = 767
        {0, 714, 96, 1},
        // x -1024: tile -128, a width of 157 whose byte reads negative if taken signed.
        {0, 500, 96, 1, 0xFFFFFC00}, // 500 + 157 x 2 = 814
    };
    for (const Case& c : cases) {
        Put16(kTileNext, 0x55);
        Put16(kTileNext + 2, 0x55);
        Put16(kTileNext + 2 * c.screen, c.counter);
        u32 counterAtCreation = 0;
        Fake(WindowSlotSetup_routine.address, [&](u32*) {
            counterAtCreation = Peek16(kTileNext + 2 * c.screen);
            windowsMade.push_back({9, 0, 0, 0, 0, 0, 0, 0, ""});
            return 9u;
        });
        Call(Ov28LineWindowDraw_routine, {c.screen, c.x, c.y, kText});
        EXPECT_EQ(counterAtCreation, c.after) << c.counter;
        EXPECT_EQ(Peek16(kTileNext + 2 * (1 - c.screen)), 0x55u) << "the other screen's counter";
    }
}

TEST_F(LineWindowsTest, LayersResetClearsAndScrollsBothMapsAndRestartsTheirCounters) {
    for (u32 x : {0xFFFFFFFCu, 0u, 0x12345u}) {
        rects.clear(), scrolls.clear();
        Put16(kTileNext, 300);
        Put16(kTileNext + 2, 400);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov28LayersReset_routine, {x});
        EXPECT_EQ(rects, (std::vector<Rect>{{0, 0, 0, 32, 32}, {1, 0, 0, 32, 32}}));
        EXPECT_EQ(scrolls, (std::vector<Scroll>{{0, x, 0}, {1, x, 0}}));
        watch.ExpectChanges({fentest::At16(kTileNext, 1), fentest::At16(kTileNext + 2, 1)});
    }
}

} // namespace
} // namespace line_windows_test
