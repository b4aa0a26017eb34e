// The line scrollers: a fresh scroller writes its first line at once; at one
// pixel a frame the lines go into the bands 192 pixels below the view every
// 16 frames, a blank line clears its band without a window, and twelve
// bands after the last line the visible map is cleared and the scroller
// reports the end; a speed that jumps over a 16-pixel step writes nothing
// until it lands on one, and a speed of 0 stays after the first line.
#include <vector>

#include "game/overlays/ov28/tests/scroll_screen_fixture.h"

namespace scroller_test {
namespace {
using namespace ov28test;

constexpr u32 kScroller = kWork + kBkScroller1, kScreen = 1, kMode = 2;
constexpr u32 kOnePixel = 0x10000;

class LineScrollerTest : public ScrollScreenTest {
protected:
    void Init(u32 screen) { Call(Ov28ScrollerInit_routine, {kScroller, screen}); }
    u32 Step() { return Call(Ov28ScrollerStep_routine, {kScroller}).r0; }
    u32 Y() { return Row(Peek32(kScroller + kScPosition)); }
    std::vector<u32> BandRowsCleared() const {
        std::vector<u32> out;
        for (const Rect& c : rects)
            if (c.w == 32 && c.h == 2) out.push_back(c.y);
        return out;
    }
};

TEST_F(LineScrollerTest, InitStartsAtTheModesFirstLine) {
    SetMode(kMode, 0x12340457, 0x460, kOnePixel);
    PlantDistinct(kScroller, 32, 71);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov28ScrollerInit_routine, {kScroller, 0x101}).r0, kScroller) << "r0 unchanged";
    // The text id is the low halfword; the blank-row count is not written.
    watch.ExpectChanges({fentest::At32(kScroller + kScState, kScrollWriteLine),
                         fentest::At32(kScroller + kScPosition, 0), fentest::At32(kScroller + kScLastRow, 0xFFFFFFFF),
                         fentest::At32(kScroller + kScScreen, 0x101), fentest::At32(kScroller + kScTitle, 0),
                         fentest::At16(kScroller + kScTextId, 0x0457)});
}

TEST_F(LineScrollerTest, OnePixelAFrameWritesALineEvery16FramesThenClearsTwelveBands) {
    SetMode(kMode, 100, 102, kOnePixel);
    PlantLine(0, "Alpha");
    PlantLine(1, "   ");
    PlantLine(2, "Gamma");
    Init(kScreen);
    // Frames 1 to 240 run; frame 241 clears the view and reports the end.
    for (u32 frame = 1; frame <= 240; frame++) ASSERT_EQ(Step(), 1u) << frame;
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(kScroller + kScState), kScrollFinished);

    ASSERT_EQ(windowsMade.size(), 2u) << "the blank line draws nothing";
    EXPECT_EQ(windowsMade[0].text, "Alpha");
    EXPECT_EQ(windowsMade[0].tileY, 24u) << "y 192: the band below the view";
    EXPECT_EQ(windowsMade[1].text, "Gamma");
    EXPECT_EQ(windowsMade[1].tileY, 28u) << "written at row 32: band 224";
    for (const LineWindow& w : windowsMade) {
        EXPECT_EQ(w.screen, kScreen);
        EXPECT_EQ(w.tileX, 2u);
        EXPECT_EQ(w.width, 27u);
        EXPECT_EQ(w.height, 2u);
    }
    // The three lines' bands, then the bands of rows 64, 80, .. 224 (the
    // twelfth step ends the tail without a band), then the whole view.
    std::vector<u32> bands{24, 26, 28};
    for (u32 row = 0; row <= 20; row += 2) bands.push_back(row);
    EXPECT_EQ(BandRowsCleared(), bands);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.back(), (Rect{kScreen, 0, 0, 32, 24}));
    for (const Rect& c : rects) EXPECT_EQ(c.screen, kScreen);
    // One scroll a frame, the row before the frame's step, x -4.
    ASSERT_EQ(scrolls.size(), 240u);
    for (u32 i = 0; i < scrolls.size(); i++) ASSERT_EQ(scrolls[i], (Scroll{kScreen, kScrollX, i})) << i;

    rects.clear();
    EXPECT_EQ(Step(), 0u) << "finished for good";
    EXPECT_EQ(rects, (std::vector<Rect>{{kScreen, 0, 0, 32, 24}}));
}

TEST_F(LineScrollerTest, ASpeedThatJumpsOver16PixelStepsWritesOnlyWhereItLands) {
    SetMode(kMode, 7, 9, 3 * kOnePixel); // rows 0, 3, 6, .. 45, 48: 16 and 32 are jumped over
    for (u32 k = 0; k < 3; k++) PlantLine(k, "line");
    Init(kScreen);
    for (u32 frame = 1; frame <= 16; frame++) Step();
    EXPECT_EQ(Y(), 48u);
    EXPECT_EQ(BandRowsCleared(), std::vector<u32>{24}) << "only the first line so far";
    Step();
    EXPECT_EQ(BandRowsCleared(), (std::vector<u32>{24, 30})) << "the second at row 48: band 240";
    EXPECT_EQ(Peek16(kScroller + kScTextId), 9u);
}

TEST_F(LineScrollerTest, ASpeedOfZeroStaysAfterTheFirstLine) {
    SetMode(kMode, 50, 60, 0);
    PlantLine(0, "still");
    Init(kScreen);
    for (int frame = 0; frame < 40; frame++) ASSERT_EQ(Step(), 1u);
    EXPECT_EQ(windowsMade.size(), 1u);
    EXPECT_EQ(Peek32(kScroller + kScState), kScrollToNextBand);
    EXPECT_EQ(Peek16(kScroller + kScTextId), 51u);
}

TEST_F(LineScrollerTest, AStateOutsideTheMachineOnlyRuns) {
    SetMode(kMode, 1, 1, kOnePixel);
    for (u32 state : {5u, 0x80000000u}) {
        Plant32(kScroller + kScState, state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(rects.empty());
        EXPECT_TRUE(scrolls.empty());
    }
}

} // namespace
} // namespace scroller_test
