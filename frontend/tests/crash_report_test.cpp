#include "frontend/crash_report.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "frontend/frontend.h"
#include "frontend/replay.h"
#include "frontend/start_files.h"
#include "frontend/tests/test_files.h"

namespace crash_report_test {
namespace {

using fentest::ChildExit;
using fentest::ReadBytes;
using fentest::ReadText;
using fentest::RunInChild;
using fentest::ScratchFolder;

// A bound runtime: registers 0x10000000 + n, ring words 0xA0000000 + position.
u32 fakeRegisters[16];
u32 fakeRing[256];
s32 fakeRingIndex = 0;
s32 fakePostResetLines = 0;

const u32* FakeRegisters() { return fakeRegisters; }
const u32* FakeRing() { return fakeRing; }
s32 FakeRingIndex() { return fakeRingIndex; }
s32 FakePostResetLines() { return fakePostResetLines; }
void FakeStatus(std::FILE* out) { std::fprintf(out, "<status dump>\n"); }
void FakeArm7State(std::FILE* out) { std::fprintf(out, "<arm7 line>\n"); }
const u32* NoRegisters() { return nullptr; }

const RuntimeView kBound{FakeRegisters, FakeRing,      FakeRingIndex, FakePostResetLines,
                         FakeStatus,    FakeArm7State, nullptr};
const RuntimeView kUnbound{NoRegisters, FakeRing,      FakeRingIndex, FakePostResetLines,
                           FakeStatus,  FakeArm7State, nullptr};
const char* BadJumpReason() { return "[recomp] bad jump 00000009 from r[1] in GameRecFromPair at 0204C2A0"; }
const RuntimeView kBadJump{FakeRegisters, FakeRing,      FakeRingIndex, FakePostResetLines,
                           FakeStatus,    FakeArm7State, BadJumpReason};

void FillFakeRuntime(s32 ringIndex) {
    for (u32 n = 0; n < 16; n++) fakeRegisters[n] = 0x10000000 + n;
    for (u32 i = 0; i < 256; i++) fakeRing[i] = 0xA0000000 + i;
    fakeRingIndex = ringIndex;
}

// Captures what a block writes.
template <typename F>
std::string Written(F write) {
    std::FILE* file = std::tmpfile();
    write(file);
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

TEST(ReportBlocks, RegistersAreWrittenOnlyOnceBound) {
    FillFakeRuntime(0);
    EXPECT_EQ(Written([](std::FILE* f) { WriteRegistersBlock(f, kBound); }),
              "ARM9 regs: r0=10000000 r1=10000001 r2=10000002 r3=10000003 r4=10000004 r5=10000005 r6=10000006 "
              "r7=10000007 r8=10000008 r9=10000009 r10=1000000A r11=1000000B r12=1000000C r13=1000000D r14=1000000E "
              "r15=1000000F\n");
    EXPECT_EQ(Written([](std::FILE* f) { WriteRegistersBlock(f, kUnbound); }), "");
}

TEST(ReportBlocks, RingShowsTheNewest64OldestFirstEightPerLine) {
    FillFakeRuntime(10); // the newest 64 wrap around the end of the ring
    std::string expected = "last native functions:";
    for (int i = 0; i < 64; i++) {
        char word[16];
        std::snprintf(word, sizeof word, "%s%08X", i % 8 == 0 ? "\n " : " ", 0xA0000000 + ((10 - 64 + i) & 0xFF));
        expected += word;
    }
    EXPECT_EQ(Written([](std::FILE* f) { WriteRing64Block(f, kBound); }), expected);
    EXPECT_EQ(Written([](std::FILE* f) { WriteNewestRingWords(f, kBound, 3); }), " A0000007 A0000008 A0000009");
}

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
    return count;
}

TEST(Watchdog, ReportsAStallAtThreeSecondsThenAtFiveAndTenAtMostFiveTimes) {
    FillFakeRuntime(0);
    WatchdogState state;
    u64 frame = 0;
    std::vector<std::string> reportsByTick;
    auto run = [&](int ticks, bool framesRun) {
        for (int i = 0; i < ticks; i++) {
            if (framesRun) frame++;
            reportsByTick.push_back(Written([&](std::FILE* f) { WatchdogTick(state, frame, f, kBound); }));
        }
    };
    run(4, true);
    run(24, false); // stuck for 12 s
    const std::string firstStall = [&] {
        std::string s;
        for (auto& r : reportsByTick) s += r;
        return s;
    }();
    EXPECT_EQ(Count(firstStall, "*** WATCHDOG: no frame for 3s (frame 4)\nARM9 regs:"), 1);
    EXPECT_EQ(Count(firstStall, "*** still stuck; ring now:"), 2);
    EXPECT_EQ(Count(firstStall, "<status dump>"), 3);
    EXPECT_NE(reportsByTick[4 + 5], "") << "3 s after the last frame";
    EXPECT_NE(reportsByTick[4 + 9], "") << "5 s";
    EXPECT_NE(reportsByTick[4 + 19], "") << "10 s";
    EXPECT_EQ(reportsByTick[4 + 4], "");
    EXPECT_EQ(reportsByTick[4 + 23], "");

    run(2, true);
    run(60, false);
    std::string all;
    for (auto& r : reportsByTick) all += r;
    EXPECT_EQ(Count(all, "*** WATCHDOG"), 2);
    EXPECT_EQ(Count(all, "*** still stuck"), 3);
    EXPECT_EQ(state.reports, 5);
}

TEST(Watchdog, NeverReportsBeforeTheFirstFrame) {
    WatchdogState state;
    std::string all;
    for (int i = 0; i < 100; i++) all += Written([&](std::FILE* f) { WatchdogTick(state, 0, f, kBound); });
    EXPECT_EQ(all, "");
}

TEST(Watchdog, ThreadReportsAHangInTheLog) {
    ScratchFolder folder;
    ChildExit child = RunInChild([&] {
        RotateLog(folder.Base());
        FillFakeRuntime(0);
        SetReportRuntime(&kBound);
        FrameCounter = 42;
        SDL_DetachThread(SDL_CreateThread(WatchdogThread, "watchdog", nullptr));
        SDL_Delay(3 * 1000 + 3 * kWatchdogPeriodMs);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_NE(
        ReadText(folder / "recomp_log.txt").find("*** WATCHDOG: no frame for 3s (frame 42)\nARM9 regs: r0=10000000"),
        std::string::npos);
}

class FrameLines : public ::testing::Test {
protected:
    void SetUp() override {
        FrameCounter = 0;
        FramesSinceReset = 0;
        fakePostResetLines = 0;
        FillFakeRuntime(0);
    }
    void TearDown() override { SetUp(); }
    std::string RunFrames(int count) {
        return Written([&](std::FILE* f) {
            for (int i = 0; i < count; i++) {
                FrameCounter++;
                LogFrameDiagnostics(f, kBound);
            }
        });
    }
};

TEST_F(FrameLines, StatusEvery1800FramesAndNoPostResetLinesWithoutAReset) {
    const std::string log = RunFrames(3600);
    EXPECT_EQ(log, "[frame 1800] <status dump>\n[frame 3600] <status dump>\n");
}

TEST_F(FrameLines, PostResetLinesEveryThirtyFramesUpTo1171) {
    RunFrames(100);
    fakePostResetLines = 6000;
    std::string log = RunFrames(1);
    fakePostResetLines = 0; // the budget runs out; the count goes on to 1200
    log += RunFrames(1500);
    EXPECT_EQ(Count(log, "[post-reset] frame"), 40);
    EXPECT_NE(log.find("[post-reset] frame 101 (1 since reset) ring: A00000F8 "), std::string::npos);
    EXPECT_NE(log.find("[post-reset] frame 131 (31 since reset) ring:"), std::string::npos);
    EXPECT_NE(
        log.find("[post-reset] frame 1271 (1171 since reset) ring: A00000F8 A00000F9 A00000FA A00000FB A00000FC "
                 "A00000FD A00000FE A00000FF\n<arm7 line>\n"),
        std::string::npos);
    EXPECT_EQ(FramesSinceReset, 1200);
}

// The crash reports run in a child that logs into a scratch folder with a
// replay of 10 pending records, then fails as `fail` says.
ChildExit CrashChild(const ScratchFolder& folder, const RuntimeView* runtime, void (*fail)()) {
    return RunInChild([&] {
        RotateLog(folder.Base());
        InstallCrashReporters();
        FillFakeRuntime(64);
        SetReportRuntime(runtime);
        ReplayStart(folder.Base(), {});
        for (int frame = 0; frame < 10; frame++) ReplayAppend(frame, false, 0, 0);
        fail();
    });
}

// A page that is reserved but not accessible.
volatile int* NoAccessPage() {
    return static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
}
void WriteToForbiddenPage() { *NoAccessPage() = 1; }

volatile int recursionSink;
void Recurse(int depth) {
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    if (recursionSink >= 0) Recurse(depth + 1); // always: the sink is never negative
    recursionSink = frame[0];
}
void OverflowTheStack() { Recurse(0); }

volatile int dividend = 1000, zero = 0;
void DivideByZero() { recursionSink = dividend / zero; }

TEST(CrashReport, AccessViolationIsReportedWithRegistersRingAndStatusAndExitsWithFour) {
    ScratchFolder folder;
    ChildExit child = CrashChild(folder, &kBound, WriteToForbiddenPage);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.code, 4);
    const std::string log = ReadText(folder / "recomp_log.txt");
    EXPECT_TRUE(std::regex_search(
        log, std::regex("^Fen Recomp log\n\n\\*\\*\\* FATAL signal SIGSEGV at 0x[0-9a-f]+\n"
                        "\n\\*\\*\\* CRASH: SIGSEGV \\(Segmentation fault\\) at 0x[0-9a-f]+ "
                        "\\(access write 0x[0-9a-f]+\\)\n"
                        "ARM9 regs: r0=10000000 [^\n]* r15=1000000F\n"
                        "last native functions:\n A0000000 A0000001 [\\s\\S]* A000003F\n<status dump>\n$")))
        << log;
    EXPECT_EQ(ReadBytes(folder / "replay_last.rpl").size(), 16u + 10 * 6) << "the replay is flushed first";
}

TEST(CrashReport, CrashBeforeTheRuntimeIsBoundHasNoRegisters) {
    ScratchFolder folder;
    ChildExit child = CrashChild(folder, &kUnbound, WriteToForbiddenPage);
    EXPECT_EQ(child.code, 4);
    const std::string log = ReadText(folder / "recomp_log.txt");
    EXPECT_NE(log.find("*** CRASH: SIGSEGV"), std::string::npos);
    EXPECT_EQ(log.find("ARM9 regs:"), std::string::npos);
}

TEST(CrashReport, StackOverflowIsStillReported) {
    ScratchFolder folder;
    ChildExit child = CrashChild(folder, &kBound, OverflowTheStack);
    EXPECT_EQ(child.code, 4);
    EXPECT_NE(ReadText(folder / "recomp_log.txt").find("*** FATAL signal SIGSEGV"), std::string::npos);
}

TEST(CrashReport, OtherFaultsAreReportedAndEndTheProcessByTheirSignal) {
    ScratchFolder folder;
    ChildExit child = CrashChild(folder, &kBound, DivideByZero);
    EXPECT_FALSE(child.exited);
    EXPECT_EQ(child.signal, SIGFPE);
    const std::string log = ReadText(folder / "recomp_log.txt");
    EXPECT_NE(log.find("\n*** CRASH: SIGFPE (Floating point exception) at 0x"), std::string::npos);
    EXPECT_NE(log.find("<status dump>"), std::string::npos);
    EXPECT_EQ(log.find("FATAL"), std::string::npos);
    EXPECT_EQ(log.find("(access"), std::string::npos);
}

TEST(CrashReport, AbortFlushesTheReplayAndExitsWithThreeWithoutExitHandlers) {
    ScratchFolder folder;
    ChildExit child = CrashChild(folder, &kBound, [] { std::abort(); });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.code, 3);
    EXPECT_EQ(ReadText(folder / "recomp_log.txt"), "Fen Recomp log\n\n*** ABORT (see messages above)\n");
    EXPECT_EQ(ReadBytes(folder / "replay_last.rpl").size(), 16u + 10 * 6);
}

// The runtime's fatal error is named in the report, not only in the lines above it.
TEST(CrashReport, AbortRepeatsTheRuntimesFatalError) {
    ScratchFolder folder;
    ChildExit child = CrashChild(folder, &kBadJump, [] { std::abort(); });
    EXPECT_EQ(child.code, 3);
    EXPECT_EQ(ReadText(folder / "recomp_log.txt"),
              "Fen Recomp log\n\n*** ABORT (see messages above)\n"
              "*** [recomp] bad jump 00000009 from r[1] in GameRecFromPair at 0204C2A0\n");
}

TEST(CrashReport, NormalExitFlushesTheReplayAndSaysSo) {
    ScratchFolder folder;
    ChildExit child = CrashChild(folder, &kBound, [] { std::exit(0); });
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(ReadText(folder / "recomp_log.txt"), "Fen Recomp log\n[exit] program exited normally\n");
    EXPECT_EQ(ReadBytes(folder / "replay_last.rpl").size(), 16u + 10 * 6);
}

// The crash and abort dialogs, noted in a file instead of shown.
std::string dialogNote;
void NoteDialog(const char* title, const char* text) {
    fentest::WriteText(dialogNote, std::string(title) + "\n" + text);
}
// A user who reads the dialog longer than the watchdog waits for a frame.
void ReadDialogSlowly(const char* title, const char* text) {
    NoteDialog(title, text);
    SDL_Delay(3 * 1000 + 2 * kWatchdogPeriodMs);
}

struct DialogCase {
    const char* name;
    void (*fail)();
    int exitCode;
    const char* title;
    const char* reportEnd;
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class ReportWithDialogOpen : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ReportWithDialogOpen, StaysTheLastThingInTheLogAndNamesTheLogFile) {
    ScratchFolder folder;
    dialogNote = folder / "dialog";
    ChildExit child = RunInChild([&] {
        RotateLog(folder.Base());
        InstallCrashReporters();
        SetReportDialog(ReadDialogSlowly);
        FillFakeRuntime(64);
        SetReportRuntime(&kBound);
        FrameCounter = 42; // frames ran, then none: the watchdog is armed
        SDL_DetachThread(SDL_CreateThread(WatchdogThread, "watchdog", nullptr));
        SDL_Delay(2 * kWatchdogPeriodMs);
        GetParam().fail();
    });
    EXPECT_EQ(child.code, GetParam().exitCode);
    const std::string log = ReadText(folder / "recomp_log.txt");
    EXPECT_TRUE(log.ends_with(GetParam().reportEnd)) << log;
    EXPECT_EQ(log.find("WATCHDOG"), std::string::npos) << log;
    const std::string dialog = ReadText(dialogNote);
    EXPECT_EQ(dialog.rfind(std::string(GetParam().title) + "\n", 0), 0u) << dialog;
    EXPECT_NE(dialog.find(folder / "recomp_log.txt"), std::string::npos) << dialog;
    EXPECT_EQ(dialog.find(".exe"), std::string::npos) << dialog;
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportWithDialogOpen,
                         ::testing::Values(DialogCase{"Crash", WriteToForbiddenPage, 4, "Fen Recomp crashed",
                                                      "<status dump>\n"},
                                           DialogCase{"Abort", [] { std::abort(); }, 3, "Fen Recomp stopped",
                                                      "*** ABORT (see messages above)\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an edition checksum any image of the game's layout runs, and the
// translated code stops on one that is not the supported edition: the report
// says where to look.
TEST(CrashReport, AbortOfAnUncheckedImageSaysItMayNotBeTheSupportedEdition) {
    ScratchFolder folder;
    dialogNote = folder / "dialog";
    const std::string note = UncheckedEditionNote(FoundRom{"/games/my rom.nds", {}, 0x1234ABCD});
    EXPECT_NE(note.find("/games/my rom.nds (edition checksum CRC-32 1234ABCD)"), std::string::npos) << note;
    EXPECT_NE(note.find("never checked against the clean USA edition"), std::string::npos) << note;
    ChildExit child = RunInChild([&] {
        RotateLog(folder.Base());
        InstallCrashReporters();
        SetReportDialog(NoteDialog);
        SetReportRuntime(&kBadJump);
        SetReportNote(note);
        std::abort();
    });
    EXPECT_EQ(child.code, 3);
    EXPECT_EQ(ReadText(folder / "recomp_log.txt"),
              "Fen Recomp log\n\n*** ABORT (see messages above)\n"
              "*** [recomp] bad jump 00000009 from r[1] in GameRecFromPair at 0204C2A0\n*** " +
                  note + "\n");
    EXPECT_EQ(ReadText(dialogNote),
              "Fen Recomp stopped\n" + AbortDialogText(folder / "recomp_log.txt") + "\n\n" + note);
}

TEST(CrashReport, SignalFromAnotherProcessNamesTheSenderAndShowsNoDialog) {
    struct Case {
        int signal;
        std::string line;
    } cases[] = {
        {SIGSEGV, "\n*** CRASH: SIGSEGV sent by process " + std::to_string(getpid()) + " (user " +
                      std::to_string(getuid()) + "), not a fault in the program\nARM9 regs:"},
        {SIGBUS, "\n*** CRASH: SIGBUS sent by process " + std::to_string(getpid())},
        {SIGABRT, "\n*** ABORT: SIGABRT sent by process " + std::to_string(getpid()) + " (user " +
                      std::to_string(getuid()) + ")\n"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        dialogNote = folder / "dialog";
        const pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            RotateLog(folder.Base());
            InstallCrashReporters();
            SetReportDialog(NoteDialog);
            FillFakeRuntime(64);
            SetReportRuntime(&kBound);
            std::fprintf(stderr, "ready\n");
            for (;;) pause();
        }
        for (int i = 0; i < 500 && ReadText(folder / "recomp_log.txt").find("ready") == std::string::npos; i++)
            SDL_Delay(10);
        kill(pid, c.signal);
        ChildExit child = fentest::WaitChild(pid);
        EXPECT_EQ(child.signal, c.signal) << "ends by the signal it was sent";
        const std::string log = ReadText(folder / "recomp_log.txt");
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("(access"), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(dialogNote)) << strsignal(c.signal);
    }
}

TEST(LogFile, RotationKeepsOneEarlierRun) {
    ScratchFolder folder;
    for (int run = 1; run <= 3; run++) {
        RunInChild([&] {
            RotateLog(folder.Base());
            std::fprintf(stderr, "run %d\n", run);
        });
    }
    EXPECT_EQ(ReadText(folder / "recomp_log_previous.txt"), "Fen Recomp log\nrun 2\n");
    EXPECT_EQ(ReadText(folder / "recomp_log.txt"), "Fen Recomp log\nrun 3\n");
}

// A log left empty (a run on a full disk) is replaced, and the one before it
// stays where it was.
TEST(LogFile, EmptyLogPushesNoneOut) {
    ScratchFolder folder;
    fentest::WriteText(folder / "recomp_log_previous.txt", "Fen Recomp log\nthe run before\n");
    fentest::WriteText(folder / "recomp_log.txt", "");
    RunInChild([&] { RotateLog(folder.Base()); });
    EXPECT_EQ(ReadText(folder / "recomp_log_previous.txt"), "Fen Recomp log\nthe run before\n");
    EXPECT_EQ(ReadText(folder / "recomp_log.txt"), "Fen Recomp log\n");
}

TEST(LogFile, LogThatCannotBeCreatedLeavesTheStreamWhereItWas) {
    ScratchFolder folder;
    RunInChild([&] {
        std::freopen((folder / "elsewhere.txt").c_str(), "w", stderr);
        RotateLog(folder / "missing-folder/");
        std::fprintf(stderr, "still logged\n");
    });
    EXPECT_EQ(ReadText(folder / "elsewhere.txt"), "still logged\n") << "no log, no first line of one";
}

} // namespace
} // namespace crash_report_test
