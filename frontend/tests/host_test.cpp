#include "frontend/host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "frontend/tests/test_files.h"

namespace host_test {
namespace {

using fentest::ScratchFolder;

TEST(StartProgram, PassesArgumentsThroughWithoutAShell) {
    ScratchFolder folder;
    const std::string odd = folder / "a b;touch injected\"'$(x)";
    ASSERT_TRUE(StartProgram("/usr/bin/touch", {"touch", odd}));
    for (int i = 0; i < 200 && !std::filesystem::exists(odd); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(odd));
    EXPECT_FALSE(std::filesystem::exists(folder / "injected"));
    EXPECT_FALSE(StartProgram(folder / "no-such-program", {"x"}));
}

TEST(StartProgram, HandsOnOnlyTheStandardStreams) {
    ScratchFolder folder;
    const int held = open((folder / "held").c_str(), O_WRONLY | O_CREAT, 0600); // inheritable
    ASSERT_GE(held, 3);
    const std::string fdPath = "/proc/self/fd/" + std::to_string(held);
    // `cp` succeeds only if the new process still has the descriptor.
    ASSERT_TRUE(StartProgram("/usr/bin/cp", {"cp", fdPath, folder / "copy"}));
    ASSERT_TRUE(StartProgram("/usr/bin/touch", {"touch", folder / "done"}));
    for (int i = 0; i < 200 && !std::filesystem::exists(folder / "done"); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(folder / "copy"));
    close(held);
}

TEST(ProgramPath, IsThisExecutable) {
    EXPECT_EQ(std::filesystem::path(ProgramPath()).filename(), "fen_frontend_tests");
}

} // namespace
} // namespace host_test
