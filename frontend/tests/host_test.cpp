#include "frontend/host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "frontend/tests/test_files.h"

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

TEST(ProgramPath, IsThisExecutable) {
    EXPECT_EQ(std::filesystem::path(ProgramPath()).filename(), "fen_frontend_tests");
}

} // namespace
