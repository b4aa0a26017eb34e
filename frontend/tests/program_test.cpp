// The program itself, run from a copy in a scratch folder (its base folder) with
// no display: start-up, fatal messages, the log, the settings file and the replay.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "core/platform.h"
#include "frontend/frontend.h"
#include "frontend/host.h"
#include "frontend/rom_search.h"
#include "frontend/tests/test_files.h"
#include "test_paths.h"

namespace program_test {
namespace {

using fentest::ChildExit;
using fentest::ReadBytes;
using fentest::ReadText;
using fentest::ScratchFolder;
using fentest::SyntheticRom;
using fentest::WaitChild;
using fentest::WriteFile;
using fentest::WriteText;

// A small disk for the full-disk cases: a tmpfs over the folder `at`, in a
// mount namespace of its own that a holder process keeps while the object
// lives. The test reaches its files through the holder's /proc root; a
// program started after Enter() sees it at `at`. Needs root.
class SmallDisk {
public:
    SmallDisk(const std::string& at, size_t bytes) : at_(at) {
        int ready[2];
        if (pipe(ready) != 0) return;
        holder_ = fork();
        if (holder_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const std::string options = "size=" + std::to_string(bytes);
            const char ok = unshare(CLONE_NEWNS) == 0 &&
                            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                            mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
            if (write(ready[1], &ok, 1) != 1 || !ok) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char ok = 0;
        mounted_ = read(ready[0], &ok, 1) == 1 && ok;
        close(ready[0]);
    }
    ~SmallDisk() {
        if (holder_ <= 0) return;
        kill(holder_, SIGKILL);
        waitpid(holder_, nullptr, 0);
    }
    bool Mounted() const { return mounted_; }
    // The disk's file `name` as the test reaches it.
    std::string operator/(const std::string& name) const {
        return "/proc/" + std::to_string(holder_) + "/root" + at_ + "/" + name;
    }
    // In the child that becomes the program.
    bool Enter() const {
        const int fd = open(("/proc/" + std::to_string(holder_) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 && setns(fd, CLONE_NEWNS) == 0;
    }
    size_t Free() const {
        struct statvfs disk;
        return statvfs((*this / "").c_str(), &disk) == 0 ? disk.f_bavail * disk.f_frsize : 0;
    }
    // Takes all but `bytes` of the free room with a file of its own.
    void LeaveFree(size_t bytes) {
        const int fd = open((*this / ("filler" + std::to_string(fillers_++))).c_str(), O_WRONLY | O_CREAT, 0600);
        const std::vector<char> zeros(4096);
        while (Free() > bytes && write(fd, zeros.data(), std::min(zeros.size(), Free() - bytes)) > 0) {
        }
        close(fd);
    }

private:
    std::string at_;
    pid_t holder_ = -1;
    bool mounted_ = false;
    int fillers_ = 0;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(FEN_PROGRAM_PATH, folder / "FenRecomp");
        std::filesystem::permissions(folder / "FenRecomp", std::filesystem::perms::owner_all);
    }

    // Starts the copy from another working folder, so only its own path can
    // tell it where its files are.
    pid_t Start(std::vector<std::string> args = {}, const char* videoDriver = "dummy",
                const std::function<void()>& beforeExec = {}) {
        args.insert(args.begin(), program);
        pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (videoDriver) {
                setenv("SDL_VIDEODRIVER", videoDriver, 1);
            } else { // SDL's own choice, on a machine without a display
                unsetenv("SDL_VIDEODRIVER");
                unsetenv("XDG_RUNTIME_DIR");
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (chdir("/") != 0) _exit(120);
            if (beforeExec) beforeExec();
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(121);
        }
        return pid;
    }

    // Waits (at most 20 s) until the replay holds `records` frames after a
    // header with a save of `saveBytes`, then closes the program as the
    // window's close button would.
    ChildExit CloseAfterFrames(pid_t pid, size_t records, size_t saveBytes = 0) {
        WaitForFrames(records, saveBytes);
        kill(pid, SIGTERM);
        return WaitChild(pid);
    }
    void WaitForFrames(size_t records, size_t saveBytes = 0) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadBytes(folder / "replay_last.rpl").size() < 16 + saveBytes + records * 6 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::string Log() { return ReadText(folder / "recomp_log.txt"); }

    struct Outcome {
        ChildExit exit;
        std::string out, err;
    };
    // Runs the copy to its end and collects its standard output and error
    // stream; with `terminal` the error stream is a pseudo-terminal, as when
    // the program is started from a shell.
    Outcome Run(std::vector<std::string> args, const char* videoDriver = "dummy", bool terminal = false,
                const std::function<void()>& beforeExec = {}) {
        int out[2], err[2];
        EXPECT_EQ(pipe(out), 0);
        if (terminal)
            EXPECT_EQ(openpty(&err[0], &err[1], nullptr, nullptr, nullptr), 0);
        else
            EXPECT_EQ(pipe(err), 0);
        const pid_t pid = Start(std::move(args), videoDriver, [&] {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
            if (beforeExec) beforeExec();
        });
        close(out[1]);
        close(err[1]);
        Outcome outcome;
        pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* texts[2] = {&outcome.out, &outcome.err};
        // A program that does not end by itself is stopped: a start meant to
        // be refused that runs instead must not hang the tests.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool killed = false;
        for (int open = 2; open > 0;) {
            if (poll(streams, 2, 1000) == 0 && !killed && std::chrono::steady_clock::now() > giveUp) {
                kill(pid, SIGKILL);
                killed = true;
            }
            for (int i = 0; i < 2; i++) {
                if (streams[i].fd < 0 || !streams[i].revents) continue;
                char buffer[4096];
                const ssize_t n = read(streams[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    texts[i]->append(buffer, static_cast<size_t>(n));
                } else { // end of a pipe; EIO once a terminal's last writer is gone
                    close(streams[i].fd);
                    streams[i].fd = -1;
                    open--;
                }
            }
        }
        outcome.exit = WaitChild(pid);
        // A terminal turns line feeds into carriage return and line feed.
        if (terminal) std::erase(outcome.err, '\r');
        return outcome;
    }

    // An image of the game that passes this build's checks.
    std::vector<u8> Rom() {
        SyntheticRom rom;
        if (EditionChecksum()) rom.ForgeChecksum(*EditionChecksum());
        return rom.bytes;
    }

    ScratchFolder folder;
    std::string program = folder / "FenRecomp"; // the copy Start runs
};

TEST_F(Program, WithoutARomItSaysSoAndExitsWithOneAfterRotatingTheLog) {
    WriteText(folder / "recomp_log.txt", "the run before\n");
    ChildExit result = WaitChild(Start());
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(ReadText(folder / "recomp_log_previous.txt"), "the run before\n");
    const std::vector<RefusedRom> refused = {{folder / "Gloamreach_USA.nds", "not found"}};
    const std::string log = Log();
    EXPECT_EQ(log.rfind("Fen Recomp log\n" +
                            RomNotFoundText(refused, folder / "FenRecomp", folder.Base(), folder / "recomp_log.txt") +
                            "\n[frontend] the message above could not be shown in a dialog: ",
                        0),
              0u)
        << log;
    EXPECT_TRUE(log.ends_with("\n[exit] program stopped after the error above\n")) << log;
}

// Started with closed standard streams (as "2>&-" does), the log still gets
// every line, and no file takes the place of a closed stream.
TEST_F(Program, ClosedStandardStreamsLeaveTheLogWhole) {
    const std::vector<RefusedRom> refused = {{folder / "Gloamreach_USA.nds", "not found"}};
    const std::string text = RomNotFoundText(refused, folder / "FenRecomp", folder.Base(), folder / "recomp_log.txt");
    for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
        ChildExit result = WaitChild(Start({}, "dummy", [&] {
            for (int fd : closed) close(fd);
        }));
        EXPECT_EQ(result.code, 1) << closed.size();
        const std::string log = Log();
        EXPECT_EQ(log.rfind("Fen Recomp log\n" + text + "\n", 0), 0u) << log;
        EXPECT_TRUE(log.ends_with("[exit] program stopped after the error above\n")) << log;
    }
}

// The log the crash dialog asked the user to send survives the starts after
// it, refused ones too; a log without a report goes as before.
TEST_F(Program, LogWithACrashAbortOrHangReportIsKeptThroughLaterStarts) {
    const char* const logs[] = {
        "Fen Recomp log\n\n*** CRASH: SIGSEGV (Segmentation fault) at 0x4011d0 (access read 0x8)\nARM9 regs:\n",
        "Fen Recomp log\n[recomp] stack ran out\n\n*** ABORT (see messages above)\n",
        "Fen Recomp log\n\n*** WATCHDOG: no frame for 3s (frame 120)\n[exit] program exited normally\n",
        "Fen Recomp log\n[exit] program exited normally\n",
    };
    for (const std::string log : logs) {
        for (const char* name : {"recomp_log.txt", "recomp_log_previous.txt", "recomp_log_crash.txt"})
            std::filesystem::remove(folder / name);
        WriteText(folder / "recomp_log.txt", log);
        for (int start = 0; start < 3; start++) EXPECT_EQ(WaitChild(Start()).code, 1);
        const bool report = log.find("\n*** ") != std::string::npos;
        EXPECT_EQ(std::filesystem::exists(folder / "recomp_log_crash.txt"), report) << log;
        if (report) {
            EXPECT_EQ(ReadText(folder / "recomp_log_crash.txt"), log);
        }
        EXPECT_NE(ReadText(folder / "recomp_log_previous.txt").find("Couldn't find your Gloamreach ROM."),
                  std::string::npos);
    }
}

TEST_F(Program, SdlFailureShowsSdlsReasonAndExitsWithOne) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom());
    ChildExit result = WaitChild(Start({}, "no-such-video-driver"));
    EXPECT_EQ(result.code, 1);
    const std::string log = Log();
    EXPECT_NE(log.find("Couldn't open a display: "), std::string::npos) << log;
    EXPECT_NE(log.find("no-such-video-driver"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("[exit] program stopped after the error above\n"));
    EXPECT_FALSE(std::filesystem::exists(folder / "FenRecomp.ini")) << "stopped before the settings";
}

// Images that pass the game's own checks but that the console can't make a
// cartridge of, and cut copies the console would pad and run, are refused
// before the settings, the replays or a save are touched.
TEST_F(Program, RomTheCartridgeReaderWouldRefuseOrACutCopyLeavesEveryFileAsItWas) {
    std::vector<u8> zeros(0x200);
    std::copy_n("QF7E", 4, zeros.begin() + 0x0C);
    std::vector<u8> noArm7 = Rom();
    fentest::PutU32(noArm7, 0x30, 0);
    std::vector<u8> cutOf4MiB = Rom();
    cutOf4MiB.resize(0x400000);
    fentest::PutU32(cutOf4MiB, 0x80, 0x400000);
    cutOf4MiB.resize(3080192);
    SyntheticRom arm7Last; // its ARM7 program at the end, as many dumps have it
    arm7Last.WritingTheSave();
    if (EditionChecksum()) arm7Last.ForgeChecksum(*EditionChecksum());
    std::vector<u8> cutInArm7 = arm7Last.bytes;
    cutInArm7.resize(cutInArm7.size() - 8);
    const std::string cutInArm7Sizes = "the file is " + std::to_string(cutInArm7.size()) +
                                       " bytes, and its header says the game uses " +
                                       std::to_string(arm7Last.bytes.size());
    struct Case {
        const char* name;
        std::vector<u8> image;
        std::string reason;
    } cases[] = {
        {"game code in 512 zeros", zeros,
         "too short for a cartridge image (512 bytes; the console reads at least 4096)"},
        {"no ARM7 program", noArm7, "not a complete DS image: its ARM7 program starts inside the header"},
        {"4 MiB image cut", cutOf4MiB,
         "cut short: the file is 3080192 bytes, and its header says the game uses 4194304; an incomplete copy or "
         "download"},
        {"cut inside its ARM7 program", cutInArm7,
         "cut short: " + cutInArm7Sizes + "; an incomplete copy or download"},
    };
    for (const Case& c : cases) {
        const std::string rom = folder / "Gloamreach_USA.nds";
        WriteFile(rom, c.image);
        const std::map<std::string, std::string> files = {
            {"FenRecomp.ini", "display = 1\n; kept as written\n"},
            {"replay_last.rpl", "the last run"},
            {"replay_previous.rpl", "the run before"},
            {"Gloamreach_USA.sav", std::string(0x30000, 'S')},
        };
        for (const auto& [name, text] : files) WriteText(folder / name, text);
        const Outcome outcome = Run({}); // stopped after a while if it runs
        EXPECT_EQ(outcome.exit.code, 1) << c.name;
        const std::string log = Log();
        EXPECT_NE(log.find("Couldn't find your Gloamreach ROM."), std::string::npos) << log;
        EXPECT_NE(log.find("\nTried:\n" + rom + ": " + c.reason + "\n"), std::string::npos) << log;
        EXPECT_NE(outcome.err.find(rom + ": " + c.reason + "\n"), std::string::npos) << outcome.err;
        for (const auto& [name, text] : files) EXPECT_EQ(ReadText(folder / name), text) << c.name << ": " << name;
        EXPECT_FALSE(std::filesystem::exists(folder / "Gloamreach_USA.sav.bak")) << c.name;
    }
}

TEST_F(Program, RunsFramesUntilClosedRecordingTheReplayAndRewritingTheSettings) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom());
    WriteText(folder / "FenRecomp.ini", "save_slot = 2\nfilter = 9\n");
    ChildExit result = CloseAfterFrames(Start(), 120);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, 0);

    const std::string log = Log();
    EXPECT_EQ(log.rfind("Fen Recomp log\n", 0), 0u);
    if (!EditionChecksum()) {
        EXPECT_NE(log.find("[rom] no edition checksum built in; accepting " + folder / "Gloamreach_USA.nds"),
                  std::string::npos);
    }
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
    const std::string unmounted = folder / "unmounted/Gloamreach_USA.sav";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {"larger than any save",
         [&] {
             WriteFile(save, {});
             ASSERT_EQ(truncate(save.c_str(), 0x20000001), 0);
         },
         "larger than any cartridge image: 536870913 bytes"},
        // A save on a drive that is not there: starting a new save would put
        // a plain file in place of the link at the first save.
        {"link that leads nowhere", [&] { std::filesystem::create_symlink(unmounted, save); },
         "a link to " + unmounted + ", which can't be reached: No such file or directory"},
        // No save could ever be kept in these, though their folder takes files.
        {"named pipe", [&] { ASSERT_EQ(mkfifo(save.c_str(), 0600), 0); }, "a named pipe, not a regular file"},
        {"link to a device", [&] { std::filesystem::create_symlink("/dev/null", save); },
         "a device, not a regular file"},
        {"folder", [&] { std::filesystem::create_directory(save); }, "is a folder"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(save);
        c.make();
        const auto before = std::filesystem::symlink_status(save).type();
        const auto target = std::filesystem::status(save).type();
        const ChildExit result = Run({}).exit; // stopped after a while if it runs
        EXPECT_EQ(result.code, 1) << c.name;
        EXPECT_NE(Log().find("Couldn't read the save file\n" + save + "\n(" + c.reason + ")"), std::string::npos)
            << Log();
        EXPECT_EQ(std::filesystem::symlink_status(save).type(), before) << c.name;
        EXPECT_EQ(std::filesystem::status(save).type(), target) << c.name;
        if (before == std::filesystem::file_type::regular) {
            EXPECT_EQ(std::filesystem::file_size(save), 0x20000001u) << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "replay_last.rpl")) << c.name;
    }
}

TEST_F(Program, RomGivenAsArgumentKeepsItsSavesBesideItAndTheLogsHere) {
    ScratchFolder games;
    WriteFile(games / "gloam.nds", Rom());
    WriteFile(games / "gloam.sav", std::vector<u8>(64, 0x77));
    ChildExit result = CloseAfterFrames(Start({games / "gloam.nds"}), 60);
    EXPECT_EQ(result.code, 0);
    if (!EditionChecksum()) {
        EXPECT_NE(Log().find("accepting " + games / "gloam.nds"), std::string::npos);
    }
    const std::vector<u8> replay = ReadBytes(folder / "replay_last.rpl");
    ASSERT_GE(replay.size(), 12u + 64);
    EXPECT_EQ(replay[8], 64) << "the replay starts from the save beside the ROM";
    EXPECT_EQ(replay[12], 0x77);
}

// A save left by another tool in the program's folder is copied beside the
// ROM when it has the size of the game's save memory, and never written.
TEST_F(Program, AnotherToolsSaveIsCopiedNeverTakenOver) {
    ScratchFolder games;
    WriteFile(games / "gloam.nds", Rom());
    const std::string other = folder / "OtherGame.sav";
    const std::string errors = folder / "errors.txt";
    for (const size_t size : {size_t{0x80000}, size_t{0x20000}}) {
        std::filesystem::remove(games / "gloam.sav");
        std::filesystem::remove(folder / "replay_last.rpl");
        std::vector<u8> bytes(size);
        for (size_t i = 0; i < size; i++) bytes[i] = static_cast<u8>(i * 31 + 7);
        WriteFile(other, bytes);
        const pid_t pid = Start({games / "gloam.nds"}, "dummy", [&] {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDERR_FILENO);
            close(fd);
        });
        EXPECT_EQ(CloseAfterFrames(pid, 1, size == 0x20000 ? size : 0).code, 0);
        EXPECT_EQ(ReadBytes(other), bytes) << "left byte for byte";
        const std::vector<u8> replay = ReadBytes(folder / "replay_last.rpl");
        ASSERT_GE(replay.size(), 12u);
        const u32 loaded = replay[8] | replay[9] << 8 | replay[10] << 16 | static_cast<u32>(replay[11]) << 24;
        const std::string told = size == 0x20000
                                     ? "[save] Slot 1 had no save: copied " + other +
                                           " (a save left by another tool) to " + games / "gloam.sav"
                                     : "[save] Not using " + other + " as slot 1's save: it is 524288 bytes";
        EXPECT_NE(Log().find(told), std::string::npos) << Log();
        EXPECT_EQ(ReadText(errors).rfind(told, 0), 0u) << ReadText(errors);
        if (size == 0x20000) {
            EXPECT_EQ(ReadBytes(games / "gloam.sav"), bytes);
            EXPECT_EQ(loaded, size);
        } else {
            EXPECT_FALSE(std::filesystem::exists(games / "gloam.sav"));
            EXPECT_EQ(loaded, 0u) << "a new save";
        }
    }
}

TEST_F(Program, SaveLongerThanTheSaveMemoryIsKeptWholeBesideIt) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom());
    std::vector<u8> longer(0x80000);
    for (size_t i = 0; i < longer.size(); i++) longer[i] = static_cast<u8>(i * 5 + 1);
    WriteFile(folder / "Gloamreach_USA.sav", longer);
    constexpr size_t kSaveLength = 0x20000;
    EXPECT_EQ(CloseAfterFrames(Start(), 1, kSaveLength).code, 0);
    EXPECT_EQ(ReadBytes(folder / "Gloamreach_USA.sav.bak"), longer);
    // The replay holds what the game started from, not the whole file.
    const std::vector<u8> replay = ReadBytes(folder / "replay_last.rpl");
    ASSERT_GE(replay.size(), 16 + kSaveLength);
    EXPECT_EQ(replay[8] | replay[9] << 8 | replay[10] << 16 | replay[11] << 24, static_cast<int>(kSaveLength));
    EXPECT_TRUE(std::equal(longer.begin(), longer.begin() + kSaveLength, replay.begin() + 12));
    EXPECT_EQ((replay.size() - 16 - kSaveLength) % 6, 0u);
    EXPECT_NE(Log().find("[save] " + folder / "Gloamreach_USA.sav" +
                         " is 524288 bytes, longer than the game's save memory (131072 bytes)"),
              std::string::npos)
        << Log();
}

// A second start where the game runs (a double click done twice, or the same
// ROM from another copy of the program) stops at once with a message, and the
// running copy's log, replay and save are left to it.
TEST_F(Program, SecondCopyStopsWhereTheGameRuns) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom());
    const pid_t first = Start();
    WaitForFrames(30);
    ScratchFolder other;
    std::filesystem::copy_file(FEN_PROGRAM_PATH, other / "FenRecomp");
    std::filesystem::permissions(other / "FenRecomp", std::filesystem::perms::owner_all);
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string told;
    } cases[] = {
        {"in the same folder",
         folder / "FenRecomp",
         {},
         "Fen Recomp is already running from its folder\n" + folder.Base() + "\n\n"},
        {"with the same save",
         other / "FenRecomp",
         {folder / "Gloamreach_USA.nds"},
         "Fen Recomp is already running with a save in the folder\n" + folder.Base() + "\n\n"},
    };
    for (const auto& c : cases) {
        const std::string logBefore = Log();
        program = c.program;
        const auto started = std::chrono::steady_clock::now();
        const Outcome second = Run(c.args);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
        EXPECT_EQ(second.exit.code, 1) << c.name;
        EXPECT_EQ(second.err.rfind(c.told, 0), 0u) << c.name << ": " << second.err;
        const std::string log = Log();
        EXPECT_EQ(log.rfind(logBefore, 0), 0u) << c.name << ": the running copy's log goes on";
        EXPECT_EQ(log.find("already running"), std::string::npos) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder / "recomp_log_previous.txt")) << c.name;
    }
    program = folder / "FenRecomp";
    EXPECT_EQ(CloseAfterFrames(first, 90).code, 0);
    EXPECT_TRUE(Log().ends_with("[exit] program exited normally\n")) << Log();
    const std::vector<u8> replay = ReadBytes(folder / "replay_last.rpl");
    ASSERT_GE(replay.size(), 16u + 90 * 6);
    EXPECT_EQ((replay.size() - 16) % 6, 0u) << "one run's records, whole";
}

// The new copy of a slot switch waits for the old one to end before it takes
// the folder: until then the old copy writes its settings, replay and log.
TEST_F(Program, RelaunchedCopyWaitsForTheOldOneToEnd) {
    const std::string errors = folder / "errors.txt";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t old = fork();
    if (old == 0) {
        close(ready[0]);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        if (LockFolderForLife(folder.Base(), 0) != FolderLock::Taken) _exit(2);
        if (!StartRelaunchedCopy(folder / "FenRecomp", {folder / "FenRecomp"})) _exit(3);
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the old copy holds the folder and started the new one";
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(std::filesystem::exists(folder / "recomp_log.txt")) << "the new copy waits";
    EXPECT_EQ(WaitChild(old).code, 0);
    // The new copy then starts in the folder (and finds no ROM there).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Log().ends_with("[exit] program stopped after the error above\n") &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(Log().find("Couldn't find your Gloamreach ROM."), std::string::npos) << Log();
    EXPECT_EQ(ReadText(errors).find("already running"), std::string::npos) << ReadText(errors);
}

// Temporary files of runs killed while they wrote are removed at the next
// start, once their process is gone; one of a process that still runs is left.
TEST_F(Program, TemporaryFilesOfKilledRunsAreRemovedAtStart) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom());
    const std::string save = folder / "Gloamreach_USA.sav";
    constexpr size_t kSaveLength = 0x20000;
    WriteFile(save, std::vector<u8>(kSaveLength, 1));
    std::string killedWrite;
    for (int attempt = 0; attempt < 100 && killedWrite.empty(); attempt++) {
        const pid_t writer = fork();
        if (writer == 0) {
            Tessarin::SavePath = save;
            const std::vector<u8> image(kSaveLength, 2);
            for (;;) Tessarin::PlatformWriteSave(image.data(), kSaveLength, 0, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + attempt % 7));
        kill(writer, SIGKILL);
        WaitChild(writer);
        const std::string left = save + "." + std::to_string(writer) + ".tmp";
        if (std::filesystem::exists(left)) killedWrite = left;
    }
    ASSERT_FALSE(killedWrite.empty()) << "no write was killed halfway";
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    WaitChild(gone);
    const pid_t running = fork();
    if (running == 0) {
        pause();
        _exit(0);
    }
    const std::string dead = std::to_string(gone);
    const std::vector<std::string> stale = {killedWrite, folder / ("FenRecomp.ini." + dead + ".tmp"),
                                            save + ".bak." + dead + ".tmp", save + ".tmp"};
    for (const std::string& path : stale) WriteFile(path, std::vector<u8>(1000, 3));
    const std::string inUse = save + "." + std::to_string(running) + ".tmp";
    WriteFile(inUse, {4});

    EXPECT_EQ(CloseAfterFrames(Start(), 1, kSaveLength).code, 0);
    for (const std::string& path : stale) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
        EXPECT_NE(Log().find("[frontend] removed " + path + ", left by a run"), std::string::npos) << Log();
    }
    EXPECT_TRUE(std::filesystem::exists(inUse)) << "its process still runs";
    EXPECT_EQ(ReadBytes(save), std::vector<u8>(kSaveLength, ReadBytes(save)[0])) << "the save is whole";
    kill(running, SIGKILL);
    WaitChild(running);
}

// The game's saves (here by an ARM7 program that writes the save chip)
// follow the rules of every file the program replaces: a link leads to its
// file, which keeps its mode; a read-only save, or one in a folder that can't
// be written, is said once at start and left as it is.
TEST_F(Program, GameSavesKeepToTheRulesOfReplacedFilesAndUnwritableOnesAreToldAtStart) {
    ScratchFolder games;
    const std::string save = folder / "Gloamreach_USA.sav";
    const std::vector<u8> old(0x20000, 0x11);
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        std::string rom;
        std::function<void()> make;
        bool asUser;
        std::string holder; // the file that holds the save
        bool written;
        mode_t mode;
        std::string problem; // what the start says; empty: nothing
    } cases[] = {
        {"link to a private save elsewhere", folder / "Gloamreach_USA.nds",
         [&] {
             WriteFile(games / "real.sav", old);
             chmod((games / "real.sav").c_str(), 0600);
             std::filesystem::create_symlink(games / "real.sav", save);
         },
         false, games / "real.sav", true, 0600, ""},
        {"read-only save", folder / "Gloamreach_USA.nds",
         [&] {
             WriteFile(save, old);
             chmod(save.c_str(), 0444);
         },
         false, save, false, 0444, "read-only"},
        {"ROM in a folder the user can't write", games / "gloam.nds", [&] { chmod(games.Base().c_str(), 0555); },
         true, games / "gloam.sav", false, 0, "its folder " + games.Base() + " can't be written: Permission denied"},
    };
    bool asUserImpossible = false;
    for (const Case& c : cases) {
        // The files of the run before, which another user could not replace.
        for (const char* name : {"Gloamreach_USA.sav", "FenRecomp.ini", "recomp_log.txt", "recomp_log_previous.txt",
                                 "replay_last.rpl", "replay_previous.rpl"})
            std::filesystem::remove(folder / name);
        std::filesystem::remove(games / "real.sav");
        WriteFile(c.rom, SyntheticRom().WritingTheSave().bytes);
        if (EditionChecksum()) {
            SyntheticRom rom;
            rom.ForgeChecksum(*EditionChecksum());
            WriteFile(c.rom, rom.WritingTheSave().bytes);
        }
        c.make();
        chmod(folder.Base().c_str(), 0777);
        chmod((folder / "FenRecomp").c_str(), 0755);
        const std::string errors = folder / "errors.txt";
        std::filesystem::remove(errors);
        std::vector<std::string> args;
        if (c.rom != folder / "Gloamreach_USA.nds") args.push_back(c.rom);
        const pid_t pid = Start(args, "dummy", [&] {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            dup2(fd, STDERR_FILENO);
            close(fd);
            if (c.asUser && root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(122);
        });
        // Frames enough for the ARM7 to have written the save more than once.
        const ChildExit result = CloseAfterFrames(pid, 60, std::filesystem::exists(c.holder) ? old.size() : 0);
        chmod(games.Base().c_str(), 0700);
        if (result.code == 122) {
            asUserImpossible = true; // root writes any folder: the case can't happen as root
            continue;
        }
        EXPECT_EQ(result.code, 0) << c.name << ": " << ReadText(errors);
        const std::string told = ReadText(errors);
        if (c.problem.empty()) {
            EXPECT_EQ(told.find("can't be written"), std::string::npos) << c.name << ": " << told;
        } else {
            const std::string said = "The game's saves can't be written to\n" +
                                     (c.asUser ? games / "gloam.sav" : save) + "\n(" + c.problem + ").";
            EXPECT_EQ(told.rfind(said, 0), 0u) << c.name << ": " << told;
            EXPECT_EQ(told.find("can't be written to", said.size()), std::string::npos) << c.name << ": once";
        }
        if (c.holder != save && !c.asUser) {
            EXPECT_TRUE(std::filesystem::is_symlink(save)) << c.name;
        }
        const std::vector<u8> now = ReadBytes(c.holder);
        if (c.asUser) {
            EXPECT_FALSE(std::filesystem::exists(c.holder)) << c.name;
        } else if (c.written) {
            ASSERT_EQ(now.size(), old.size()) << c.name;
            EXPECT_EQ(now[0], 0x5A) << c.name;
        } else {
            EXPECT_EQ(now, old) << c.name;
        }
        struct stat info;
        if (c.mode && stat(c.holder.c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
        }
    }
    if (asUserImpossible) GTEST_SKIP() << "cannot run as another user here, and root may write any folder";
}

// The ROM the user names is played or the start stops: never another ROM with
// another save. Nor is a ROM played that would be its own save file.
TEST_F(Program, NamedRomIsPlayedOrRefusedNeverSwappedAndNeverItsOwnSave) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom()); // what the search would find
    ScratchFolder games;
    std::vector<u8> other = Rom();
    other[0x0C] = 'Z';
    WriteFile(games / "other.nds", other);
    WriteFile(games / "gloam.sav", Rom());
    WriteFile(games / "rom.nds", Rom());
    std::filesystem::create_symlink(games / "rom.nds", games / "rom.sav");
    const struct {
        const char* name;
        std::string rom;
        std::string told;
    } cases[] = {
        {"mistyped", games / "glaom.nds", "Couldn't use the ROM\n" + games / "glaom.nds" + "\n(not found).\n"},
        {"another game", games / "other.nds",
         "Couldn't use the ROM\n" + games / "other.nds" +
             "\n(another game: game code ZF7E, this program needs QF7E)."},
        {"named like a save", games / "gloam.sav",
         "The save file of slot 1\n" + games / "gloam.sav" + "\nis the ROM itself\n" + games / "gloam.sav" + "\n"},
        {"its save a link to it", games / "rom.nds",
         "The save file of slot 1\n" + games / "rom.sav" + "\nis the ROM itself\n" + games / "rom.nds" + "\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Run({c.rom});
        EXPECT_EQ(outcome.exit.code, 1) << c.name;
        EXPECT_EQ(outcome.err.rfind(c.told, 0), 0u) << c.name << ": " << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "replay_last.rpl")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder / "Gloamreach_USA.sav")) << c.name;
    }
    EXPECT_EQ(ReadBytes(games / "gloam.sav"), Rom());
    EXPECT_EQ(ReadBytes(games / "rom.nds"), Rom());
}

TEST_F(Program, OptionsAreNeverRomPaths) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out; // the start of standard output
        std::string err; // the start of the error stream
    } cases[] = {
        {{"--help"}, 0, "Usage: FenRecomp [ROM]\n", ""},
        {{"--version"}, 0, "Fen Recomp v0.6.6\n", ""},
        {{"-h"}, 0, "Usage: FenRecomp [ROM]\n", ""},
        {{"--fullscreen"}, 2, "", "FenRecomp: unknown option '--fullscreen'\n\nUsage: FenRecomp [ROM]\n"},
        {{"-"}, 2, "", "FenRecomp: unknown option '-'\n\nUsage:"},
        {{"My", "Game.nds"}, 2, "", "FenRecomp: one ROM path only (a path with spaces needs quotes)\n\nUsage:"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.args);
        EXPECT_TRUE(outcome.exit.exited);
        EXPECT_EQ(outcome.exit.code, c.code) << c.args[0];
        EXPECT_EQ(outcome.out.rfind(c.out, 0), 0u) << outcome.out;
        EXPECT_EQ(outcome.err.rfind(c.err, 0), 0u) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "recomp_log.txt")) << "no run, no log: " << c.args[0];
    }
    const std::string usage = Run({"--help"}).out;
    for (const std::string& part :
         {folder.Base(), std::string("Gloamreach_USA.nds"), std::string("FenRecomp.ini"),
          std::string("recomp_log.txt"), std::string("recomp_log_crash.txt"), std::string("replay_last.rpl"),
          std::string("_slot2.sav"), std::string("NAME.sav.bak"), std::string("is copied to NAME.sav"),
          std::string("--version"), std::string("the only one tried"), std::string("REF_VERBOSE"),
          std::string("RECOMP_TRACE"), std::string("NOUNWIND")})
        EXPECT_NE(usage.find(part), std::string::npos) << part;

    // After "--" a name that starts with '-' is a ROM path.
    EXPECT_EQ(Run({"--", "-gloam.nds"}).exit.code, 1);
    EXPECT_NE(Log().find("Couldn't use the ROM\n-gloam.nds\n(not found)."), std::string::npos) << Log();
}

TEST_F(Program, FatalMessagesAlsoReachTheErrorOutputItWasStartedWith) {
    WriteFile(folder / "Gloamreach_USA.nds", Rom());
    const std::string save = folder / "Gloamreach_USA.sav";
    WriteFile(save, {});
    ASSERT_EQ(truncate(save.c_str(), 0x20000001), 0);
    struct Case {
        const char* videoDriver;
        std::function<void()> prepare;
        std::string text;
    } cases[] = {
        {"no-such-video-driver", [] {}, "Couldn't open a display: "},
        {nullptr, [] {}, "Couldn't open a display: no X11 or Wayland display found"},
        {"dummy", [&] {}, "Couldn't read the save file\n" + save + "\n"},
        {"dummy", [&] { std::filesystem::remove(folder / "Gloamreach_USA.nds"); },
         "Couldn't find your Gloamreach ROM.\n"},
    };
    for (const Case& c : cases) {
        c.prepare();
        // A terminal, or a pipe as in "run.sh 2>&1 | tee out".
        for (const bool terminal : {true, false}) {
            const Outcome outcome = Run({}, c.videoDriver, terminal);
            EXPECT_EQ(outcome.exit.code, 1);
            EXPECT_EQ(outcome.err.rfind(c.text, 0), 0u) << (terminal ? "terminal: " : "pipe: ") << outcome.err;
            EXPECT_NE(Log().find(c.text), std::string::npos) << "and the log has it too";
            EXPECT_EQ(outcome.err.find("Fen Recomp log"), std::string::npos) << "the rest goes to the log";
        }
    }
}

TEST_F(Program, FolderThatCannotBeWrittenGetsOneWarning) {
    // The program runs as an ordinary user in a folder it may only read.
    ASSERT_EQ(chmod(folder.Base().c_str(), 0555), 0);
    std::filesystem::permissions(folder / "FenRecomp",
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec | std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read);
    const bool root = geteuid() == 0;
    const Outcome outcome = Run({}, "dummy", false, [&] {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(122);
    });
    chmod(folder.Base().c_str(), 0700);
    if (outcome.exit.code == 122) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(outcome.exit.code, 1) << outcome.err;
    const std::string warning = "Fen Recomp can't write to its folder\n" + folder.Base() + "\n(Permission denied).";
    EXPECT_EQ(outcome.err.rfind(warning, 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find("Fen Recomp log"), std::string::npos) << "no log, no first line of one";
    EXPECT_EQ(outcome.err.find("can't write", warning.size()), std::string::npos) << "one warning only";
    EXPECT_NE(outcome.err.find("Couldn't find your Gloamreach ROM."), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "recomp_log.txt"));
}

// On a nearly full disk the player's saves come first: a replay that would
// take their room, or can't be written whole, is not started or stops (said
// once), and a log or replay that can't be written leaves the last run's as
// they were.
TEST_F(Program, OnANearlyFullDiskTheSavesComeBeforeTheReplayAndTheLogs) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    constexpr size_t kSaveLength = 0x20000, kKept = kSaveLength + 64 * 1024;
    struct Case {
        const char* name;
        size_t freeAtStart;
        size_t freeWhilePlaying;       // 0: left as it is
        bool saved;                    // the game's saves reach the disk
        std::string told;              // what the start or the run says
        size_t saveFile = kSaveLength; // a longer save is kept whole as the .bak first
    } cases[] = {
        {"room for the saves only", 200 * 1024, 0, true, "Fen Recomp can't write these files in its folder\n"},
        {"no room at all", 0, 0, false, "recomp_log.txt: No space left on device\nreplay_last.rpl: "},
        {"room running out while it plays", 600 * 1024, kKept - 24 * 1024, true,
         "[replay] replay_last.rpl stops after "},
        // The log goes on a little longer than the replay, then stops too.
        {"room nearly gone while it plays", 600 * 1024, kSaveLength + 16 * 1024, true,
         "[frontend] the log stops here: the disk has "},
        // The whole long save is kept without taking the saves' room.
        {"a long save and little room", 300 * 1024, 0, true, "Fen Recomp can't write these files in its folder\n",
         200000},
    };
    const std::map<std::string, std::string> before = {
        {"recomp_log.txt", "Fen Recomp log\nthe last run\n"},
        {"recomp_log_previous.txt", "Fen Recomp log\nthe run before\n"},
        {"replay_last.rpl", "FENRPL1 the last run's replay"},
        {"replay_previous.rpl", "FENRPL1 the replay of the run before"},
    };
    SyntheticRom rom;
    if (EditionChecksum()) rom.ForgeChecksum(*EditionChecksum());
    rom.WritingTheSave();
    for (const Case& c : cases) {
        const std::string at = folder / "disk";
        std::filesystem::create_directories(at);
        SmallDisk disk(at, 4 << 20);
        if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
        std::filesystem::copy_file(FEN_PROGRAM_PATH, disk / "FenRecomp");
        std::filesystem::permissions(disk / "FenRecomp", std::filesystem::perms::owner_all);
        WriteFile(disk / "Gloamreach_USA.nds", rom.bytes);
        WriteFile(disk / "Gloamreach_USA.sav", std::vector<u8>(c.saveFile, 0x11));
        for (const auto& [name, text] : before) WriteText(disk / name, text);
        disk.LeaveFree(c.freeAtStart);
        const std::string errors = folder / "errors.txt";
        program = at + "/FenRecomp";
        const pid_t pid = Start({}, "dummy", [&] {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDERR_FILENO);
            close(fd);
            if (!disk.Enter()) _exit(123);
        });
        const auto writes = [&] {
            const std::vector<u8> save = ReadBytes(disk / "Gloamreach_USA.sav");
            return save.size() == kSaveLength && save[0] == 0x5A ? save[1] : 0;
        };
        const auto waitFor = [](const std::function<bool()>& done) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return done();
        };
        if (c.freeWhilePlaying) {
            EXPECT_TRUE(waitFor([&] { return ReadBytes(disk / "replay_last.rpl").size() > 16 + kSaveLength; }))
                << c.name;
            disk.LeaveFree(c.freeWhilePlaying);
            const u8 writesBefore = writes();
            EXPECT_TRUE(waitFor([&] {
                return (ReadText(errors) + ReadText(disk / "recomp_log.txt")).find(c.told) != std::string::npos;
            })) << c.name;
            EXPECT_TRUE(waitFor([&] { return writes() > writesBefore + 2; })) << c.name << ": saves go on";
        } else if (c.saved) {
            EXPECT_TRUE(waitFor([&] { return writes() > 2; })) << c.name << ": " << ReadText(errors);
        } else {
            waitFor([&] { return ReadText(errors).find("Couldn't write the game's save") != std::string::npos; });
        }
        const size_t replayLength = ReadBytes(disk / "replay_last.rpl").size();
        // Time for another flush of the replay, which must not come.
        if (c.freeWhilePlaying) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        kill(pid, SIGTERM);
        EXPECT_EQ(WaitChild(pid).code, 0) << c.name;
        const std::string told = ReadText(errors);
        if (c.freeWhilePlaying) {
            const std::string log = ReadText(disk / "recomp_log.txt");
            const size_t stop = log.find(c.told);
            EXPECT_NE(stop, std::string::npos) << log;
            EXPECT_EQ(log.find(c.told, stop + 1), std::string::npos) << c.name << ": said once";
            const bool logStops = c.told.starts_with("[frontend] the log stops");
            if (logStops) {
                EXPECT_EQ(log.find('\n', stop) + 1, log.size()) << c.name << ": nothing after it: " << log;
                EXPECT_NE(told.find("[exit] program exited normally\n"), std::string::npos)
                    << c.name << ": the rest goes to the error output: " << told;
            } else {
                EXPECT_TRUE(log.ends_with("[exit] program exited normally\n")) << c.name << ": " << log;
            }
            const std::vector<u8> replay = ReadBytes(disk / "replay_last.rpl");
            EXPECT_EQ(replay.size(), replayLength) << c.name << ": nothing after the stop";
            EXPECT_EQ((replay.size() - 16 - kSaveLength) % 6, 0u) << c.name << ": whole records";
            EXPECT_EQ(ReadText(disk / "replay_previous.rpl"), before.at("replay_last.rpl")) << c.name;
        } else {
            EXPECT_NE(told.find(c.told), std::string::npos) << c.name << ": " << told;
            for (const auto& [name, text] : before) {
                if (name.starts_with("replay") || !c.saved) {
                    EXPECT_EQ(ReadText(disk / name), text) << c.name << ": " << name;
                }
            }
            if (c.saved) {
                EXPECT_EQ(ReadText(disk / "recomp_log_previous.txt"), before.at("recomp_log.txt")) << c.name;
                EXPECT_NE(told.find("replay_last.rpl: the disk has "), std::string::npos) << told;
                EXPECT_NE(told.find("and the game's saves need " + std::to_string(kKept) + " of them"),
                          std::string::npos)
                    << told;
            }
        }
        if (c.saveFile > kSaveLength) {
            EXPECT_EQ(ReadBytes(disk / "Gloamreach_USA.sav.bak"), std::vector<u8>(c.saveFile, 0x11)) << c.name;
        }
        for (const auto& entry : std::filesystem::directory_iterator(disk / ""))
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << c.name << ": " << entry.path();
        program = folder / "FenRecomp";
    }
}

// A copy run by a second user in a shared folder (sticky, as /tmp is) can't
// replace the first user's files: it says which and why, and leaves them.
TEST_F(Program, SecondUserInASharedFolderIsToldWhatIsNotWrittenAndWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    ASSERT_EQ(chmod(folder.Base().c_str(), 01777), 0);
    chmod((folder / "FenRecomp").c_str(), 0755);
    SyntheticRom rom;
    if (EditionChecksum()) rom.ForgeChecksum(*EditionChecksum());
    WriteFile(folder / "Gloamreach_USA.nds", rom.WritingTheSave().bytes);
    const std::map<std::string, std::string> files = {
        {"recomp_log.txt", "Fen Recomp log\nthe first user's run\n"},
        {"replay_last.rpl", "FENRPL1 the first user's replay"},
        {"FenRecomp.ini", "display = 1\n"},
        {"Gloamreach_USA.sav", std::string(0x20000, 'S')},
    };
    for (const auto& [name, text] : files) {
        WriteText(folder / name, text);
        chmod((folder / name).c_str(), 0644);
    }
    const std::string errors = folder / "errors.txt";
    const pid_t pid = Start({}, "dummy", [&] {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, STDERR_FILENO);
        close(fd);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(122);
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadText(errors).find("The game's saves can't be written") == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitChild(pid).code, 0);
    chmod(folder.Base().c_str(), 0700);
    const std::string told = ReadText(errors);
    EXPECT_NE(told.find("Fen Recomp can't write these files in its folder\n" + folder.Base() +
                        "\n\nrecomp_log.txt: owned by another user\nreplay_last.rpl: owned by another user\n"
                        "FenRecomp.ini: owned by another user\n"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("The game's saves can't be written to\n" + folder / "Gloamreach_USA.sav" +
                        "\n(owned by another user).\n\nThe game runs, but what you save in it is lost when the "
                        "program ends. Start the game as the user who owns the file"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("read-only"), std::string::npos) << told;
    for (const auto& [name, text] : files) EXPECT_EQ(ReadText(folder / name), text) << name;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Base()))
        EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
}

// A folder that can't be read can't be locked: where the program would write
// into it (its own folder, or its saves') it stops rather than let a second
// copy write over the same files.
TEST_F(Program, FolderThatCannotBeReadIsNeverRunUnlocked) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    ScratchFolder games;
    WriteFile(games / "gloam.nds", Rom());
    chmod((games / "gloam.nds").c_str(), 0644);
    chmod((folder / "FenRecomp").c_str(), 0755);
    struct Case {
        const char* name;
        std::string locked; // the folder made unreadable
        std::string told;
    } cases[] = {
        {"the saves' folder", games.Base(), "Fen Recomp can't lock the folder of the game's saves\n" + games.Base()},
        {"the program's folder", folder.Base(), "Fen Recomp can't lock its folder\n" + folder.Base()},
    };
    for (const Case& c : cases) {
        chmod(folder.Base().c_str(), 0777);
        chmod(games.Base().c_str(), 0777);
        chmod(c.locked.c_str(), 0333);
        const Outcome outcome = Run({games / "gloam.nds"}, "dummy", false, [] {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(122);
        });
        chmod(c.locked.c_str(), 0700);
        EXPECT_EQ(outcome.exit.code, 1) << c.name << ": " << outcome.err;
        EXPECT_EQ(outcome.err.rfind(c.told + "\n(it can't be read: Permission denied).\n", 0), 0u)
            << c.name << ": " << outcome.err;
        for (const std::string& written : {folder / "replay_last.rpl", folder / "FenRecomp.ini", games / "gloam.sav"})
            EXPECT_FALSE(std::filesystem::exists(written)) << c.name << ": " << written;
    }
    chmod(folder.Base().c_str(), 0700);
}

// The program's folder (here with the save in it) moved while the game runs
// keeps getting its files: the saves and the settings go where the folder
// went, never into a folder put in its old place.
TEST_F(Program, FolderMovedWhileItRunsKeepsItsFilesAndTheOneInItsPlaceIsLeftAlone) {
    const std::string at = folder / "games", moved = folder / "moved";
    std::filesystem::create_directory(at);
    program = at + "/FenRecomp";
    std::filesystem::copy_file(FEN_PROGRAM_PATH, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    SyntheticRom rom;
    if (EditionChecksum()) rom.ForgeChecksum(*EditionChecksum());
    WriteFile(at + "/Gloamreach_USA.nds", rom.WritingTheSave().bytes);
    const auto writes = [](const std::string& save) {
        const std::vector<u8> bytes = ReadBytes(save);
        return bytes.size() == 0x20000 && bytes[0] == 0x5A ? bytes[1] : 0;
    };
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    const pid_t pid = Start();
    ASSERT_TRUE(waitFor([&] { return writes(at + "/Gloamreach_USA.sav") > 0; })) << ReadText(at + "/recomp_log.txt");
    std::filesystem::rename(at, moved);
    std::filesystem::create_directory(at);
    const std::map<std::string, std::string> theirs = {
        {"Gloamreach_USA.sav", std::string(0x20000, 'X')},
        {"FenRecomp.ini", "display = 1\n"},
    };
    for (const auto& [name, text] : theirs) WriteText(at + "/" + name, text);
    const u8 before = writes(moved + "/Gloamreach_USA.sav");
    EXPECT_TRUE(waitFor([&] { return writes(moved + "/Gloamreach_USA.sav") > before + 2; }))
        << ReadText(moved + "/recomp_log.txt");
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitChild(pid).code, 0);
    for (const auto& [name, text] : theirs) EXPECT_EQ(ReadText(at + "/" + name), text) << name;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(at)) files += entry.exists();
    EXPECT_EQ(files, theirs.size()) << "nothing else was written there";
    EXPECT_EQ(ReadText(moved + "/FenRecomp.ini").rfind("; Fen Recomp settings", 0), 0u) << "written at exit";
    EXPECT_TRUE(ReadText(moved + "/recomp_log.txt").ends_with("[exit] program exited normally\n"));
}

} // namespace
} // namespace program_test
