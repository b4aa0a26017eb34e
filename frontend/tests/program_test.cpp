// The program itself, run from a copy in a scratch folder (its base folder) with
// no display: start-up, fatal messages, the log, the settings file and the replay.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "frontend/rom_search.h"
#include "frontend/tests/test_files.h"

namespace {

using fentest::ChildExit;
using fentest::ReadBytes;
using fentest::ReadText;
using fentest::ScratchFolder;
using fentest::SyntheticRom;
using fentest::WaitChild;
using fentest::WriteFile;
using fentest::WriteText;

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(FEN_PROGRAM_PATH, folder / "FenRecomp");
        std::filesystem::permissions(folder / "FenRecomp", std::filesystem::perms::owner_all);
    }

    // Starts the copy from another working folder, so only its own path can
    // tell it where its files are.
    pid_t Start(std::vector<std::string> args = {}, const char* videoDriver = "dummy") {
        args.insert(args.begin(), folder / "FenRecomp");
        pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_VIDEODRIVER", videoDriver, 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (chdir("/") != 0) _exit(120);
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(121);
        }
        return pid;
    }

    // Waits (at most 20 s) until the replay holds `records` frames, then closes
    // the program as the window's close button would.
    ChildExit CloseAfterFrames(pid_t pid, size_t records) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadBytes(folder / "replay_last.rpl").size() < 16 + records * 6 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, SIGTERM);
        return WaitChild(pid);
    }

    std::string Log() { return ReadText(folder / "recomp_log.txt"); }

    // An image of the game that passes this build's checks, long enough for
    // the cartridge reader.
    std::vector<u8> Rom() {
        SyntheticRom rom;
        if (EditionChecksum()) rom.ForgeChecksum(*EditionChecksum());
        rom.bytes.resize(0x2000);
        return rom.bytes;
    }

    ScratchFolder folder;
};

TEST_F(Program, WithoutARomItSaysSoAndExitsWithOneAfterRotatingTheLog) {
    WriteText(folder / "recomp_log.txt", "the run before\n");
    ChildExit result = WaitChild(Start());
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(ReadText(folder / "recomp_log_previous.txt"), "the run before\n");
    const std::vector<RefusedRom> refused = {{folder / "Gloamreach_USA.nds", "not found"}};
    EXPECT_EQ(Log(), "Fen Recomp log\n" + RomNotFoundText(refused, folder / "FenRecomp", folder.Base()) +
                         "\n[exit] program stopped after the error above\n");
}

TEST_F(Program, SdlFailureShowsSdlsReasonAndExitsWithOne) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom());
    ChildExit result = WaitChild(Start({}, "no-such-video-driver"));
    EXPECT_EQ(result.code, 1);
    const std::string log = Log();
    EXPECT_NE(log.find("no-such-video-driver"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("[exit] program stopped after the error above\n"));
    EXPECT_FALSE(std::filesystem::exists(folder / "FenRecomp.ini")) << "stopped before the settings";
}

TEST_F(Program, RomTheCartridgeReaderRefusesEndsTheStart) {
    std::vector<u8> rom = Rom();
    fentest::PutU32(rom, 0x30, 0);  // no ARM7 program
    WriteFile(folder / "Gloamreach_USA.nds", rom);
    ChildExit result = WaitChild(Start());
    EXPECT_EQ(result.code, 1);
    const std::string log = Log();
    EXPECT_TRUE(log.ends_with("Tessarin couldn't read the ROM.\n[exit] program stopped after the error above\n")) << log;
}

TEST_F(Program, RunsFramesUntilClosedRecordingTheReplayAndRewritingTheSettings) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom());
    WriteText(folder / "FenRecomp.ini", "save_slot = 2\nfilter = 9\n");
    ChildExit result = CloseAfterFrames(Start(), 120);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 0);

    const std::string log = Log();
    EXPECT_EQ(log.rfind("Fen Recomp log\n", 0), 0u);
    if (!EditionChecksum())
        EXPECT_NE(log.find("[rom] no edition checksum built in; accepting " + folder / "Gloamreach_USA.nds"),
                  std::string::npos);
    EXPECT_TRUE(log.ends_with("[exit] program exited normally\n")) << log;

    const std::string settings = ReadText(folder / "FenRecomp.ini");
    EXPECT_NE(settings.find("\nsave_slot = 2\n"), std::string::npos);
    EXPECT_NE(settings.find("\nfilter = 0   ;"), std::string::npos);

    const std::vector<u8> replay = ReadBytes(folder / "replay_last.rpl");
    ASSERT_GE(replay.size(), 16u + 120 * 6);
    EXPECT_EQ((replay.size() - 16) % 6, 0u) << "the exit logger wrote the last records whole";
    EXPECT_EQ(std::vector<u8>(replay.begin() + 16, replay.begin() + 22), (std::vector<u8>{0, 0, 2, 0, 0, 0x3F}));
    EXPECT_FALSE(std::filesystem::exists(folder / "Gloamreach_USA_slot2.sav")) << "no save written by starting";
}

TEST_F(Program, SaveThatCannotBeReadStopsTheStartAndIsLeftAlone) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom());
    const std::string save = folder / "Gloamreach_USA.sav";
    WriteFile(save, {});
    ASSERT_EQ(truncate(save.c_str(), 0x20000001), 0);
    ChildExit result = WaitChild(Start());
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(Log().find("Couldn't read the save file\n" + save), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(save), 0x20000001u);
}

TEST_F(Program, RomGivenAsArgumentKeepsItsSavesBesideItAndTheLogsHere) {
    ScratchFolder games;
    WriteFile(games / "gloam.nds", Rom());
    WriteFile(games / "gloam.sav", std::vector<u8>(64, 0x77));
    ChildExit result = CloseAfterFrames(Start({games / "gloam.nds"}), 60);
    EXPECT_EQ(result.code, 0);
    if (!EditionChecksum()) EXPECT_NE(Log().find("accepting " + games / "gloam.nds"), std::string::npos);
    const std::vector<u8> replay = ReadBytes(folder / "replay_last.rpl");
    ASSERT_GE(replay.size(), 12u + 64);
    EXPECT_EQ(replay[8], 64) << "the replay starts from the save beside the ROM";
    EXPECT_EQ(replay[12], 0x77);
}

} // namespace
