// The main loop opening a real X11 window on a private Xvfb server and the
// picture read back from it: both screens where the stacked layout puts them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/tests/main_loop_fixture.h"
#include "frontend/tests/xvfb_server.h"

namespace main_loop_xvfb_test {
namespace {

void ShowStackedScreensInARealWindow() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    {
        fentest::LoopSession fixture;
        ASSERT_NE(fixture.session.display.window, nullptr) << SDL_GetError();
        fentest::TestScreens screens;
        // F1 stacks the screens; Tab runs without waiting for frame deadlines.
        for (SDL_Keycode key : {SDLK_F1, SDLK_TAB}) {
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.keysym.sym = key;
            SDL_PushEvent(&event);
        }
        // Passes enough for the server to apply the new window size.
        constexpr u64 kPasses = 10;
        MainLoopHooks hooks;
        hooks.passLimit = kPasses;
        hooks.frameSource = screens.Source();
        u64 pass = 0;
        hooks.beforePresent = [&](Display& display) {
            if (++pass == kPasses) fentest::ExpectStackedTestScreens(display);
        };
        RunMainLoop(fixture.session, hooks);
        EXPECT_EQ(pass, kPasses);
        int width, height;
        SDL_GetWindowSize(fixture.session.display.window, &width, &height);
        EXPECT_EQ(std::make_pair(width, height), std::make_pair(641, 720))
            << "720 x 342 / 384 on a 1280x1024 desktop";
    }
    SDL_Quit();
}

TEST(XvfbWindow, ShowsBothScreensWhereTheStackedLayoutPutsThem) {
    if (!fentest::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    fentest::XvfbServer server;
    ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    // The window runs in a child that leaves with _exit: the X11 and GL
    // libraries keep allocations to the end of the process, which a leak
    // checker at exit would report against this test.
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ShowStackedScreensInARealWindow();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window's checks failed (messages above)";
}

} // namespace
} // namespace main_loop_xvfb_test
