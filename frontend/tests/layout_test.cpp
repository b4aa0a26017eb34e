// Screen layouts, window sizes, composition, the automatic screen choice and
// the save indicator, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/window.h"

namespace layout_test {
namespace {

bool operator==(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST(Resolutions, TableAndFallback) {
    const int expected[][2] = {{1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {1280, 720}};
    for (u32 i = 0; i < 6; i++) {
        EXPECT_EQ(ResolutionFor(i).width, expected[i][0]) << i;
        EXPECT_EQ(ResolutionFor(i).height, expected[i][1]) << i;
    }
}

TEST(Layouts, WidthStripOffsetAndHeight) {
    const struct {
        bool widescreen, twoScreen;
        int width, offset, height;
    } table[] = {
        {true, false, 342, 0, 192},
        {false, false, 256, 43, 192},
        {true, true, 342, 0, 384},
        {false, true, 256, 43, 384},
    };
    for (const auto& row : table) {
        const Layout layout = LayoutFor(row.widescreen, row.twoScreen);
        EXPECT_EQ(layout.width, row.width);
        EXPECT_EQ(layout.stripOffset, row.offset);
        EXPECT_EQ(layout.logicalHeight, row.height);
    }
}

TEST(WindowSizes, EveryResolutionAndLayoutOnLargeAndSmallDesktops) {
    const struct {
        int resolution;
        bool widescreen, twoScreen;
        int desktopWidth, desktopHeight;
        int width, height;
    } table[] = {
        // 1080 x 342 / 192 = 1923 is too wide: the width limits.
        {2, true, false, 2560, 1440, 1920, 1077},
        {2, false, false, 2560, 1440, 1440, 1080},
        {2, false, true, 2560, 1440, 720, 1080},
        {2, true, true, 2560, 1440, 961, 1080},
        // Height capped 60 rows short of the desktop.
        {2, true, false, 1920, 1080, 1816, 1020},
        {4, false, false, 1920, 1080, 1360, 1020},
        {0, true, false, 1920, 1080, 1280, 718},
        {0, false, false, 1920, 1080, 960, 720},
        {1, true, false, 1920, 1080, 1600, 898},
        {3, false, true, 1920, 1080, 680, 1020},
        {3, true, false, 3840, 2160, 2560, 1437},
        {4, true, true, 3840, 2160, 1870, 2100},
        // Desktops narrower than the picture at that height: the width fits too.
        {0, true, false, 1024, 768, 1024, 574},
        {4, true, false, 1280, 800, 1280, 718},
        // Desktop size unknown: no cap.
        {4, false, false, 0, 0, 2880, 2160},
    };
    for (const auto& row : table) {
        const WindowSize size = FitWindow(ResolutionFor(row.resolution), LayoutFor(row.widescreen, row.twoScreen),
                                          row.desktopWidth, row.desktopHeight);
        EXPECT_EQ(size.width, row.width) << row.resolution << " " << row.widescreen << row.twoScreen;
        EXPECT_EQ(size.height, row.height) << row.resolution << " " << row.widescreen << row.twoScreen;
    }
}

TEST(DrawPlans, ScreensAndInsetWhereTheLayoutPutsThem) {
    ViewState two;
    two.twoScreen = true;
    two.inset = true; // no inset with both screens shown
    DrawPlan plan = PlanDraw(LayoutFor(true, true), two, false);
    ASSERT_EQ(plan.blitCount, 2);
    EXPECT_EQ(plan.blits[0].screen, Screen_Top);
    EXPECT_TRUE(plan.blits[0].source == (SDL_Rect{0, 0, 342, 192}));
    EXPECT_TRUE(plan.blits[0].target == (SDL_Rect{0, 0, 342, 192}));
    EXPECT_EQ(plan.blits[1].screen, Screen_Bottom);
    EXPECT_TRUE(plan.blits[1].target == (SDL_Rect{0, 192, 342, 192}));
    EXPECT_FALSE(plan.inset);

    ViewState one;
    one.automaticChoice = 1;
    one.inset = true;
    plan = PlanDraw(LayoutFor(false, false), one, false);
    ASSERT_EQ(plan.blitCount, 1);
    EXPECT_EQ(plan.blits[0].screen, Screen_Top);
    EXPECT_TRUE(plan.blits[0].source == (SDL_Rect{43, 0, 256, 192}));
    EXPECT_TRUE(plan.blits[0].target == (SDL_Rect{0, 0, 256, 192}));
    ASSERT_TRUE(plan.inset);
    EXPECT_EQ(plan.insetBlit.screen, Screen_Bottom);
    EXPECT_TRUE(plan.insetFrame == (SDL_Rect{167, 3, 86, 65}));
    EXPECT_TRUE(plan.insetBlit.source == (SDL_Rect{43, 0, 256, 192})) << "the inset leaves the strips out";
    EXPECT_TRUE(plan.insetBlit.target == (SDL_Rect{168, 4, 84, 63}));

    // A filtered image covers the whole area; the inset still goes over it.
    plan = PlanDraw(LayoutFor(true, false), one, true);
    EXPECT_EQ(plan.blitCount, 0);
    EXPECT_TRUE(plan.inset);
    EXPECT_TRUE(plan.insetFrame == (SDL_Rect{253, 3, 86, 65}));
}

TEST(ShownScreen, AutomaticChoiceAndHeldOverride) {
    const struct {
        s32 override;
        u32 automatic;
        ScreenIndex shown;
    } table[] = {{-1, 0, Screen_Bottom}, {-1, 1, Screen_Top},   {0, 0, Screen_Top},
                 {0, 1, Screen_Top},     {1, 0, Screen_Bottom}, {1, 1, Screen_Bottom}};
    for (const auto& row : table) {
        ViewState view;
        view.screenOverride = row.override;
        view.automaticChoice = row.automatic;
        EXPECT_EQ(ShownScreen(view), row.shown) << row.override << " " << row.automatic;
    }
}

TEST(FilteredImages, Edge4xOnlyAtExactlyFourTimesTheLayout) {
    // clang-format off
    const struct {
        u32 filter;
        int width, height;
        bool widescreen, twoScreen;
        bool usable;
    } table[] = {
        {1, 1368, 768, true, false, true},   {1, 1368, 1536, true, true, true},  {1, 1024, 768, false, false, true},
        {1, 1368, 768, true, true, false},   {1, 1368, 768, false, false, false}, {2, 1918, 1077, true, false, true},
        {2, 0, 1077, true, false, false},    {3, 1918, 0, true, false, false},
    };
    // clang-format on
    for (const auto& row : table)
        EXPECT_EQ(FilteredImageUsable(row.filter, row.width, row.height, LayoutFor(row.widescreen, row.twoScreen)),
                  row.usable)
            << row.filter << " " << row.width << "x" << row.height;
}

std::vector<u32> Frame(u32 colour) { return std::vector<u32>(kScreenWidth * kScreenHeight, colour); }

// A black frame with `lit` of the sampled pixels (every seventh) bright.
std::vector<u32> FrameWithLitSamples(int lit) {
    std::vector<u32> frame = Frame(0xFF000000);
    for (int i = 0, n = 0; n < lit; i += 7, n++) frame[i] = 0xFFFFFFFF;
    return frame;
}

TEST(AutomaticChoice, DarkSamplesDecideBlank) {
    EXPECT_TRUE(ScreenIsBlank(FrameWithLitSamples(0).data()));
    EXPECT_TRUE(ScreenIsBlank(FrameWithLitSamples(7022 - 6812).data()));
    EXPECT_FALSE(ScreenIsBlank(FrameWithLitSamples(7022 - 6811).data()));
    // Channel sum 29 is dark, 30 is not.
    EXPECT_TRUE(ScreenIsBlank(Frame(0xFF0A0A09).data()));
    EXPECT_FALSE(ScreenIsBlank(Frame(0xFF0A0A0A).data()));
    // Pixels between the samples are not looked at.
    std::vector<u32> between = Frame(0xFFFFFFFF);
    for (size_t i = 0; i < between.size(); i += 7) between[i] = 0xFF000000;
    EXPECT_TRUE(ScreenIsBlank(between.data()));
}

TEST(AutomaticChoice, FourTopOnlyFramesToSwitchTwoOthersToReturn) {
    const std::vector<u32> black = Frame(0xFF000000), content = Frame(0xFF808080);
    AutomaticScreenChoice choice;
    for (int i = 0; i < 3; i++) EXPECT_EQ(choice.Update(content.data(), black.data()), 0u) << i;
    EXPECT_EQ(choice.Update(content.data(), black.data()), 1u);
    EXPECT_EQ(choice.Update(content.data(), content.data()), 1u);
    EXPECT_EQ(choice.Update(content.data(), black.data()), 1u) << "the run of other frames broke";
    EXPECT_EQ(choice.Update(black.data(), black.data()), 1u) << "both blank is not top-only";
    EXPECT_EQ(choice.Update(black.data(), black.data()), 0u);
    // Runs reset each other: three top-only, one other, three top-only stays on the bottom.
    for (int i = 0; i < 3; i++) choice.Update(content.data(), black.data());
    choice.Update(content.data(), content.data());
    for (int i = 0; i < 3; i++) EXPECT_EQ(choice.Update(content.data(), black.data()), 0u);
}

TEST(Composition, StripsAroundTheFrameOrBlackMargins) {
    std::vector<u32> frame(kScreenWidth * kScreenHeight), left(kStripColumns * kScreenHeight),
        right(kStripColumns * kScreenHeight);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = 0xFF000000 | static_cast<u32>(i);
    for (size_t i = 0; i < left.size(); i++) left[i] = 0xFF100000 | static_cast<u32>(i);
    for (size_t i = 0; i < right.size(); i++) right[i] = 0xFF200000 | static_cast<u32>(i);
    std::vector<u32> out(kComposedWidth * kScreenHeight, 0x12345678);
    ComposeScreen(frame.data(), left.data(), right.data(), 43, out.data());
    for (int y : {0, 1, 191})
        for (int x : {0, 42, 43, 298, 299, 341}) {
            u32 expected = x < 43 ? left[y * 43 + x] : x < 299 ? frame[y * 256 + x - 43] : right[y * 43 + x - 299];
            EXPECT_EQ(out[y * kComposedWidth + x], expected) << x << "," << y;
        }
    ComposeScreen(frame.data(), nullptr, nullptr, 0, out.data());
    for (int y : {0, 191}) {
        EXPECT_EQ(out[y * kComposedWidth + 0], 0u);
        EXPECT_EQ(out[y * kComposedWidth + 42], 0u);
        EXPECT_EQ(out[y * kComposedWidth + 43], frame[y * 256]);
        EXPECT_EQ(out[y * kComposedWidth + 299], 0u);
        EXPECT_EQ(out[y * kComposedWidth + 341], 0u);
    }
}

TEST(SaveIndicator, FadeAndTurn) {
    // clang-format off
    const struct {
        double t, opacity, angle;
    } table[] = {
        {0.0, 0.0, 0.0},
        {0.125, 0.5, 17.5 + 30 * std::sin(0.75)},
        {1.0, 1.0, 140 + 30 * std::sin(6.0)},
        {2.75, 1.0, 385.0},  // the wobble stops with the fade-out
        {3.0, 0.5, 420.0},
        {3.25, 0.0, 455.0},
    };
    // clang-format on
    for (const auto& row : table) {
        EXPECT_NEAR(SaveIndicatorOpacity(row.t), row.opacity, 1e-9) << row.t;
        EXPECT_NEAR(SaveIndicatorAngle(row.t), row.angle, 1e-9) << row.t;
    }
}

TEST(SaveIndicator, ShownAfterEachSaveAndRestartedByTheNext) {
    constexpr u64 kHz = 1000;
    SaveIndicator indicator;
    double t = -1;
    EXPECT_FALSE(SaveIndicatorStep(indicator, 0, 100, kHz, &t)) << "no save yet";
    EXPECT_TRUE(SaveIndicatorStep(indicator, 1, 5000, kHz, &t));
    EXPECT_EQ(t, 0.0);
    EXPECT_TRUE(SaveIndicatorStep(indicator, 1, 7000, kHz, &t));
    EXPECT_EQ(t, 2.0);
    EXPECT_TRUE(SaveIndicatorStep(indicator, 2, 7500, kHz, &t)) << "a second save restarts the timing";
    EXPECT_EQ(t, 0.0);
    EXPECT_TRUE(SaveIndicatorStep(indicator, 2, 10750, kHz, &t));
    EXPECT_EQ(t, 3.25);
    EXPECT_FALSE(SaveIndicatorStep(indicator, 2, 10800, kHz, &t)) << "faded out, still active";
    EXPECT_TRUE(indicator.active);
    EXPECT_FALSE(SaveIndicatorStep(indicator, 2, 11001, kHz, &t));
    EXPECT_FALSE(indicator.active);
    EXPECT_FALSE(SaveIndicatorStep(indicator, 2, 11002, kHz, &t));
}

TEST(SaveIndicator, GearIcon) {
    std::vector<u32> icon(kSaveIconSize * kSaveIconSize);
    GenerateSaveIcon(icon.data());
    auto at = [&](int x, int y) { return icon[y * kSaveIconSize + x]; };
    EXPECT_EQ(at(0, 0), 0u) << "corners are transparent black";
    EXPECT_EQ(at(127, 127), 0u);
    EXPECT_EQ(at(64, 64), 0xFFFAD75Au) << "hub centre in the hand colour";
    EXPECT_EQ(at(64, 64 - 12), 0xFF1E556Eu) << "hub rim (r about 0.19) in the edge colour";
    EXPECT_EQ(at(64 - 28, 64), 0xFF50BED2u) << "body (r about 0.43, left of the hub)";
    EXPECT_EQ(at(64, 64 - 22), 0xFFFAD75Au) << "the upward hand";
    EXPECT_EQ(at(64 + 20, 64), 0xFFFAD75Au) << "the rightward hand";
    // The outline is anti-aliased: partly covered pixels on the rim.
    int partial = 0;
    for (u32 pixel : icon) partial += (pixel >> 24) != 0 && (pixel >> 24) != 0xFF;
    EXPECT_GT(partial, 100);
}

} // namespace
} // namespace layout_test
