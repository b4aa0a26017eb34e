// The program's error dialog on a private Xvfb server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frontend/tests/test_files.h"
#include "frontend/tests/tools/x11_probe.h"
#include "frontend/tests/xvfb_server.h"
#include "test_paths.h"

namespace xvfb_dialog_test {
namespace {

// SDL draws the dialog with the server's core fonts; on an X server without
// them no dialog appears at all and the user sees nothing.
TEST(XvfbDialog, RefusalIsShownInADialogThatCloses) {
    if (!fentest::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    fentest::XvfbServer server;
    ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    fentest::ScratchFolder folder;
    std::filesystem::copy_file(FEN_PROGRAM_PATH, folder / "FenRecomp");
    std::filesystem::permissions(folder / "FenRecomp", std::filesystem::perms::owner_all);
    const pid_t program = fork();
    if (program == 0) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::freopen("/dev/null", "w", stderr);
        const std::string path = folder / "FenRecomp";
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    int status = 0;
    bool ended = false;
    const bool shown = fentest::CloseWindowNamed(
        server.Display(), "Fen Recomp", 15000, [&] { return ended = waitpid(program, &status, WNOHANG) == program; });
    for (int i = 0; i < 200 && !ended; i++) {
        ended = waitpid(program, &status, WNOHANG) == program;
        if (!ended) usleep(50000);
    }
    if (!ended) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    const std::string log = fentest::ReadText(folder / "recomp_log.txt");
    EXPECT_TRUE(shown) << log;
    EXPECT_TRUE(ended) << "the dialog closed and the program ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(log.find("Couldn't find your Gloamreach ROM."), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be shown in a dialog"), std::string::npos) << log;
}

// A refusal on the screen must not keep the program from ending when it is
// told to (a logout, or kill from a terminal): SIGTERM ends it at once.
TEST(XvfbDialog, TerminationEndsTheProgramWhileARefusalIsShown) {
    if (!fentest::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    fentest::XvfbServer server;
    ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    fentest::ScratchFolder folder;
    std::filesystem::copy_file(FEN_PROGRAM_PATH, folder / "FenRecomp");
    std::filesystem::permissions(folder / "FenRecomp", std::filesystem::perms::owner_all);
    const pid_t program = fork();
    if (program == 0) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::freopen("/dev/null", "w", stderr);
        const std::string path = folder / "FenRecomp";
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    int status = 0;
    bool ended = false;
    const bool shown = fentest::WaitForWindowNamed(
        server.Display(), "Fen Recomp", 15000, [&] { return ended = waitpid(program, &status, WNOHANG) == program; });
    ASSERT_TRUE(shown) << fentest::ReadText(folder / "recomp_log.txt");
    kill(program, SIGTERM);
    for (int i = 0; i < 100 && !ended; i++) {
        ended = waitpid(program, &status, WNOHANG) == program;
        if (!ended) usleep(50000);
    }
    if (!ended) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    EXPECT_TRUE(ended) << "still running 5 s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

} // namespace
} // namespace xvfb_dialog_test
