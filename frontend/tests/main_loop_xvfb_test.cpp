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

namespace main_loop_xvfb_test {
namespace {

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// An Xvfb server of our own; it picks a free display number and reports it
// through a pipe once it accepts clients.
class XvfbServer {
public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c;
        while (poll(&ready, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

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
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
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
