// The display modes on SDL's dummy video driver (a 1024x768 desktop).
#include "frontend/window.h"

#include <gtest/gtest.h>

#include "core/platform.h"
#include "frontend/settings.h"

namespace window_test {
namespace {

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        SettingsBlock = Settings{};
        OpenDisplay(display, "window test");
        ASSERT_NE(display.window, nullptr) << SDL_GetError();
        ASSERT_NE(display.renderer, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        CloseDisplay(display);
        SettingsBlock = Settings{};
        Tessarin::SaveWriteCount = 0;
    }

    std::pair<int, int> WindowSize() {
        int w, h;
        SDL_GetWindowSize(display.window, &w, &h);
        return {w, h};
    }
    std::pair<int, int> LogicalSize() {
        int w, h;
        SDL_RenderGetLogicalSize(display.renderer, &w, &h);
        return {w, h};
    }

    Display display;
    ViewState view;
};

TEST_F(Window, OpensFittedToTheDesktopWithEveryTexture) {
    EXPECT_EQ(WindowSize(), std::make_pair(1024, 574)) << "1280x720 would not fit the desktop";
    EXPECT_EQ(display.desktopWidth, 1024);
    EXPECT_EQ(display.desktopHeight, 768);
    for (SDL_Texture* texture : {display.screens[0], display.screens[1], display.filter, display.saveIcon})
        ASSERT_NE(texture, nullptr);
    int w, h;
    SDL_QueryTexture(display.screens[1], nullptr, nullptr, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(342, 192));
    SDL_QueryTexture(display.filter, nullptr, nullptr, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(4096, 2160));
    ASSERT_EQ(display.composed[0].size(), 342u * 192);
    EXPECT_EQ(display.composed[0][0], 0u);
}

TEST_F(Window, WindowedModeFitsTheWindowToEachLayout) {
    // clang-format off
    const struct {
        u32 widescreen;
        bool twoScreen;
        int width, height, logicalWidth, logicalHeight;
    } table[] = {
        {1, false, 1024, 574, 342, 192},  // 1280x718 fits neither 708 rows nor 1024 columns: 1024 x 192 / 342
        {0, false, 944, 708, 256, 192},
        {1, true, 630, 708, 342, 384},
        {0, true, 472, 708, 256, 384},
    };
    // clang-format on
    for (const auto& row : table) {
        SettingsBlock.widescreen = row.widescreen;
        view.twoScreen = row.twoScreen;
        ApplyDisplayMode(display, view);
        EXPECT_EQ(LogicalSize(), std::make_pair(row.logicalWidth, row.logicalHeight));
        EXPECT_EQ(WindowSize(), std::make_pair(row.width, row.height)) << row.widescreen << row.twoScreen;
    }
}

TEST_F(Window, FullscreenKeepsItsSizeWhileTheLayoutChanges) {
    for (u32 mode : {1u, 2u}) {
        SettingsBlock.display = mode;
        ApplyDisplayMode(display, view);
        EXPECT_NE(SDL_GetWindowFlags(display.window) & SDL_WINDOW_FULLSCREEN, 0u) << mode;
        const auto size = WindowSize();
        view.twoScreen = !view.twoScreen;
        ResizeWindowForScreens(display, view);
        EXPECT_EQ(WindowSize(), size) << "F1 does not resize a fullscreen window";
        EXPECT_EQ(LogicalSize().second, view.twoScreen ? 384 : 192);
    }
    SettingsBlock.display = 0;
    view.twoScreen = false;
    ApplyDisplayMode(display, view);
    EXPECT_EQ(SDL_GetWindowFlags(display.window) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(WindowSize(), std::make_pair(1024, 574));
}

TEST_F(Window, InsetShowsTheOtherScreenInAWhiteFrame) {
    SettingsBlock.widescreen = 0;
    view.inset = true;
    ApplyDisplayMode(display, view);
    std::vector<u32> top(256 * 192, 0xFF0000FF), bottom(256 * 192, 0xFF00FF00);
    const u32* const strips[2][2] = {};
    UploadScreens(display, view, top.data(), bottom.data(), strips, 0);
    // Draw at one output pixel per logical pixel to read the picture back exactly.
    SDL_SetWindowSize(display.window, 256, 192);
    SDL_RenderSetLogicalSize(display.renderer, 256, 192);
    DrawScreens(display, view);
    std::vector<u32> pixels(256 * 192);
    ASSERT_EQ(SDL_RenderReadPixels(display.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 256 * 4), 0);
    auto at = [&](int x, int y) { return pixels[y * 256 + x] | 0xFF000000; };
    EXPECT_EQ(at(10, 10), 0xFF00FF00u) << "the bottom screen is shown";
    EXPECT_EQ(at(167, 3), 0xFFFFFFFFu) << "frame corner";
    EXPECT_EQ(at(252, 67), 0xFFFFFFFFu) << "frame corner";
    EXPECT_EQ(at(168, 4), 0xFF0000FFu) << "inset: the top screen";
    EXPECT_EQ(at(251, 66), 0xFF0000FFu);
    EXPECT_EQ(at(166, 3), 0xFF00FF00u) << "outside the frame";
    EXPECT_EQ(at(253, 68), 0xFF00FF00u);
}

} // namespace
} // namespace window_test
