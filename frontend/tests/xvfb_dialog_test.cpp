// The program's error dialog on a private Xvfb server.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "frontend/rom_search.h"
#include "frontend/tests/test_files.h"
#include "frontend/tests/tools/x11_probe.h"
#include "frontend/tests/xvfb_server.h"
#include "test_paths.h"

namespace xvfb_dialog_test {
namespace {

// A copy of the program started on a private Xvfb server; in a folder that
// holds no ROM it shows its refusal.
class XvfbDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fentest::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server.Start()) << "Xvfb did not start";
        std::filesystem::copy_file(FEN_PROGRAM_PATH, folder / "FenRecomp");
        std::filesystem::permissions(folder / "FenRecomp", std::filesystem::perms::owner_all);
    }
    void Launch() {
        program = fork();
        if (program == 0) {
            setenv("DISPLAY", server.Display().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::freopen("/dev/null", "w", stderr);
            const std::string path = folder / "FenRecomp";
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(121);
        }
    }
    void TearDown() override {
        if (program > 0 && !ended) EndsWithin(0);
    }

    // Waits for the dialog (closing it when `close`); true when it appeared.
    bool DialogShown(bool close) {
        const auto stop = [&] { return ended = waitpid(program, &status, WNOHANG) == program; };
        return close ? fentest::CloseWindowNamed(server.Display(), "Fen Recomp", 15000, stop)
                     : fentest::WaitForWindowNamed(server.Display(), "Fen Recomp", 15000, stop);
    }
    // Waits for the program to end by itself, up to `waitMs`, and ends it
    // when it does not; true when it ended by itself.
    bool EndsWithin(int waitMs) {
        for (int waited = 0; !ended && waited < waitMs; waited += 50) {
            ended = waitpid(program, &status, WNOHANG) == program;
            if (!ended) usleep(50000);
        }
        if (ended) return true;
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
        ended = true;
        return false;
    }

    fentest::XvfbServer server;
    fentest::ScratchFolder folder;
    pid_t program = -1;
    int status = 0;
    bool ended = false;
};

// SDL draws the dialog with the server's core fonts; on an X server without
// them no dialog appears at all and the user sees nothing.
TEST_F(XvfbDialog, RefusalIsShownInADialogThatCloses) {
    Launch();
    const bool shown = DialogShown(true);
    EXPECT_TRUE(EndsWithin(10000)) << "the dialog closed and the program ended";
    const std::string log = fentest::ReadText(folder / "recomp_log.txt");
    EXPECT_TRUE(shown) << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(log.find("Couldn't find your Gloamreach ROM."), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be shown in a dialog"), std::string::npos) << log;
}

// A refusal on the screen must not keep the program from ending when it is
// told to (a logout, or kill from a terminal): SIGTERM ends it at once.
TEST_F(XvfbDialog, TerminationEndsTheProgramWhileARefusalIsShown) {
    Launch();
    ASSERT_TRUE(DialogShown(false)) << fentest::ReadText(folder / "recomp_log.txt");
    kill(program, SIGTERM);
    EXPECT_TRUE(EndsWithin(5000)) << "still running 5 s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// Whether another copy could lock the program's folder now.
bool FolderFree(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return free;
}

std::vector<u8> GameRom() {
    fentest::SyntheticRom rom;
    if (EditionChecksum()) rom.ForgeChecksum(*EditionChecksum());
    return rom.WritingTheSave().bytes;
}

// A warning of the start (here: the save is read-only) ends with the program,
// however it ends, and never keeps the folder locked after it.
TEST_F(XvfbDialog, WarningOfTheStartEndsWithTheProgramAndHoldsNoLock) {
    for (const int signal : {SIGKILL, SIGTERM}) {
        fentest::WriteFile(folder / "Gloamreach_USA.nds", GameRom());
        fentest::WriteFile(folder / "Gloamreach_USA.sav", std::vector<u8>(0x20000, 0x11));
        chmod((folder / "Gloamreach_USA.sav").c_str(), 0444);
        ended = false;
        Launch();
        ASSERT_TRUE(DialogShown(false)) << fentest::ReadText(folder / "recomp_log.txt");
        kill(program, signal);
        EXPECT_TRUE(EndsWithin(5000)) << sigabbrev_np(signal) << ": still running 5 s after it";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << sigabbrev_np(signal);
        EXPECT_TRUE(fentest::WindowGoneWithin(server.Display(), "Fen Recomp", 5000))
            << sigabbrev_np(signal) << ": the dialog outlived the program";
        EXPECT_TRUE(FolderFree(folder.Base())) << sigabbrev_np(signal) << ": the folder is still locked";
    }
}

// The warning about a save that failed while the game runs leaves the game
// running, and the program still ends when told to.
TEST_F(XvfbDialog, SaveWarningInPlayLeavesTheGameRunning) {
    fentest::WriteFile(folder / "Gloamreach_USA.nds", GameRom());
    const std::string save = folder / "Gloamreach_USA.sav";
    Launch();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fentest::ReadBytes(save).empty() && std::chrono::steady_clock::now() < giveUp) usleep(50000);
    ASSERT_FALSE(fentest::ReadBytes(save).empty()) << fentest::ReadText(folder / "recomp_log.txt");
    chmod(save.c_str(), 0444); // the next save the game writes fails
    ASSERT_TRUE(DialogShown(false)) << fentest::ReadText(folder / "recomp_log.txt");
    const size_t replay = fentest::ReadBytes(folder / "replay_last.rpl").size();
    usleep(1500000);
    EXPECT_GE(fentest::ReadBytes(folder / "replay_last.rpl").size(), replay + 60 * 6)
        << "a second's frames while the warning is up";
    EXPECT_TRUE(fentest::WaitForWindowNamed(server.Display(), "Fen Recomp", 0, [] { return false; }))
        << "the warning is still up";
    kill(program, SIGTERM);
    EXPECT_TRUE(EndsWithin(5000)) << "still running 5 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fentest::WindowGoneWithin(server.Display(), "Fen Recomp", 5000));
    EXPECT_NE(fentest::ReadText(folder / "recomp_log.txt").find("Couldn't write the game's save to"),
              std::string::npos);
}

} // namespace
} // namespace xvfb_dialog_test
