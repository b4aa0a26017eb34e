// scripts/run.sh, run from a copy of the repository whose build steps and
// program are stand-ins: what matters is what the program is started with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "frontend/tests/test_files.h"
#include "test_paths.h"

namespace run_script_test {
namespace {

using fentest::ReadText;
using fentest::ScratchFolder;
using fentest::WriteText;

void WriteScript(const std::string& path, const std::string& text) {
    WriteText(path, "#!/bin/sh\n" + text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST(RunScript, RelativeRomPathMeansWhatItMeansInTheCallersFolder) {
    ScratchFolder repo, home;
    std::filesystem::create_directories(repo / "scripts");
    std::filesystem::create_directories(repo / "build");
    std::filesystem::create_directories(repo / "stubs");
    std::filesystem::copy_file(FEN_RUN_SCRIPT, repo / "scripts/run.sh");
    WriteText(repo / "CMakePresets.json", "{}");
    WriteScript(repo / "scripts/install-deps.sh", "exit 0\n");
    // cmake only works where the presets are.
    WriteScript(repo / "stubs/cmake", "[ -f CMakePresets.json ]\n");
    WriteScript(repo / "build/FenRecomp",
                "{ pwd; for a in \"$@\"; do if [ -f \"$a\" ]; then echo \"found $a\"; else echo \"missing $a\"; fi; "
                "done; } > \"$REPORT\"\n");
    std::filesystem::create_directories(home / "games");
    WriteText(home / "games/my rom.nds", "");

    const std::string command = "cd '" + home.Base() + "' && PATH='" + repo / "stubs" + "':\"$PATH\" REPORT='" +
                                home / "report" + "' bash '" + repo / "scripts/run.sh" + "' 'games/my rom.nds'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string folder = std::filesystem::canonical(home.Base()).string();
    EXPECT_EQ(ReadText(home / "report"), folder + "\nfound games/my rom.nds\n");
}

} // namespace
} // namespace run_script_test
