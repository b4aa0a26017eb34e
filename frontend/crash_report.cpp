// Log rotation and the crash, abort, exit and watchdog reports. On this host
// POSIX signals stand in for the exception filters: SIGSEGV, SIGBUS and SIGILL
// play the fatal exceptions that the first-chance handler catches (exit code 4),
// any other fatal signal ends the process by that signal after the report. A
// signal another process sent is logged with its sender and ends the process
// by that signal, with no dialog: nothing in the program failed.
#include "frontend/crash_report.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/platform.h"
#include "frontend/frontend.h"
#include "frontend/host.h"
#include "frontend/notices.h"
#include "frontend/replay.h"

namespace {

std::atomic<const RuntimeView*> reportRuntime{nullptr};
std::atomic<int> fatalSignalsSeen{0};
std::atomic<bool> fatalErrorSeen{false};

// Once a crash or abort report is written nothing may follow it in the log:
// the watchdog stops, and a report waits for one it is in the middle of.
std::atomic<bool> reportsClosed{false};
std::atomic<bool> watchdogWriting{false};
thread_local bool onWatchdogThread = false;

constexpr size_t kCrashStackSize = 0x20000;
alignas(16) char crashStack[kCrashStackSize];

constexpr int kFirstChanceExitCode = 4;
constexpr int kAbortExitCode = 3;

std::string logPath;
// Built before anything can crash: the handlers only read them.
std::string reportNote, crashDialogText, abortDialogText;
void ShowReportDialog(const char* title, const char* text) { ShowErrorBox(title, text); }
void (*reportDialog)(const char* title, const char* text) = ShowReportDialog;

const RuntimeView& ReportRuntime() {
    const RuntimeView* view = reportRuntime.load(std::memory_order_acquire);
    return view ? *view : LiveRuntimeView();
}

void* FaultingInstruction(void* context) {
    if (!context) return nullptr;
    return reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

bool FaultWasWrite(void* context) {
    // x86-64 page-fault error code: bit 1 set for a write.
    return context && (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
}

const char* SignalName(int signal) {
    static thread_local char name[16];
    const char* abbreviation = sigabbrev_np(signal);
    std::snprintf(name, sizeof name, "SIG%s", abbreviation ? abbreviation : "?");
    return name;
}

// kill and sigqueue carry the sender and no fault (si_code <= 0); abort() and
// raise() in this process look the same but name this process as the sender.
bool SentByAnotherProcess(const siginfo_t* info) { return info && info->si_code <= 0 && info->si_pid != getpid(); }

bool HasAccessAddress(int signal, const siginfo_t* info) {
    return info && (signal == SIGSEGV || signal == SIGBUS) && info->si_code > 0 && info->si_code != SI_KERNEL;
}

void CloseReports() {
    reportsClosed.store(true);
    if (onWatchdogThread) return;
    // Bounded: a watchdog stopped inside its write must not keep the report out.
    for (int waited = 0; watchdogWriting.load() && waited < 200; waited++) {
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
}

void TellTheUser(const char* title, const std::string& text) {
    WriteToStartingErrorOutput(text.c_str());
    reportDialog(title, text.c_str());
}

void WriteReportBlocks(const RuntimeView& runtime) {
    WriteRegistersBlock(stderr, runtime);
    WriteRing64Block(stderr, runtime);
    std::fputc('\n', stderr);
    if (runtime.printStatus) runtime.printStatus(stderr);
    std::fflush(stderr);
}

void CrashExceptionFilter(int signal, siginfo_t* info, void* context) {
    FlushReplayBuffer();
    CloseReports();
    const RuntimeView& runtime = ReportRuntime();
    if (SentByAnotherProcess(info)) {
        std::fprintf(stderr, "\n*** CRASH: %s sent by process %d (user %u), not a fault in the program\n",
                     SignalName(signal), static_cast<int>(info->si_pid), static_cast<unsigned>(info->si_uid));
        WriteReportBlocks(runtime);
        return;
    }
    std::fprintf(stderr, "\n*** CRASH: %s (%s) at %p", SignalName(signal), sigdescr_np(signal),
                 FaultingInstruction(context));
    if (HasAccessAddress(signal, info))
        std::fprintf(stderr, " (access %s %p)", FaultWasWrite(context) ? "write" : "read", info->si_addr);
    std::fputc('\n', stderr);
    if (!reportNote.empty()) std::fprintf(stderr, "*** %s\n", reportNote.c_str());
    WriteReportBlocks(runtime);
    TellTheUser("Fen Recomp crashed", crashDialogText);
}

bool IsFirstChanceFatal(int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL; }

void EndBySignal(int signal) {
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void FatalSignalHandler(int signal, siginfo_t* info, void* context) {
    if (!SentByAnotherProcess(info) && IsFirstChanceFatal(signal) && fatalSignalsSeen.fetch_add(1) == 0) {
        std::fprintf(stderr, "\n*** FATAL signal %s at %p\n", SignalName(signal), FaultingInstruction(context));
        CrashExceptionFilter(signal, info, context);
        _exit(kFirstChanceExitCode);
    }
    CrashExceptionFilter(signal, info, context);
    // End by the signal itself, as an unhandled fault or a kill would.
    EndBySignal(signal);
}

void AbortSignalHandler(int signal, siginfo_t* info, void*) {
    FlushReplayBuffer();
    CloseReports();
    if (SentByAnotherProcess(info)) {
        std::fprintf(stderr, "\n*** ABORT: %s sent by process %d (user %u)\n", SignalName(signal),
                     static_cast<int>(info->si_pid), static_cast<unsigned>(info->si_uid));
        EndBySignal(signal);
        return;
    }
    std::fprintf(stderr, "\n*** ABORT (see messages above)\n");
    // The runtime's own reason, repeated where the report is looked for.
    const RuntimeView& runtime = ReportRuntime();
    if (const char* reason = runtime.fatalReason ? runtime.fatalReason() : nullptr)
        std::fprintf(stderr, "*** %s\n", reason);
    if (!reportNote.empty()) std::fprintf(stderr, "*** %s\n", reportNote.c_str());
    std::fflush(stderr);
    TellTheUser("Fen Recomp stopped", abortDialogText);
    _exit(kAbortExitCode);
}

void WriteRingWords(std::FILE* out, const RuntimeView& runtime, int count, bool eightPerLine) {
    const u32* ring = runtime.nativeRing ? runtime.nativeRing() : nullptr;
    const s32 index = runtime.nativeRingIndex ? runtime.nativeRingIndex() : 0;
    for (int i = 0; i < count; i++) {
        const u32 word = ring ? ring[static_cast<u32>(index - count + i) & 0xFF] : 0;
        std::fprintf(out, "%s%08X", eightPerLine && i % 8 == 0 ? "\n " : " ", word);
    }
}

std::string WhereTheDetailsAre(const std::string& log) {
    if (log.empty()) return "Details were written to the program's error output (no log file could be created).";
    return "Details were written to " + log + " - please include that file when you report the problem.";
}

} // namespace

std::string CrashDialogText(const std::string& log, const std::string& note) {
    return "Fen Recomp crashed. " + WhereTheDetailsAre(log) + (note.empty() ? "" : "\n\n" + note);
}

std::string AbortDialogText(const std::string& log, const std::string& note) {
    return "Fen Recomp hit an error it couldn't recover from. " + WhereTheDetailsAre(log) +
           (note.empty() ? "" : "\n\n" + note);
}

void SetReportNote(const std::string& note) {
    reportNote = note;
    crashDialogText = CrashDialogText(logPath, reportNote);
    abortDialogText = AbortDialogText(logPath, reportNote);
}

const std::string& LogPath() { return logPath; }

void NoteFatalError() { fatalErrorSeen.store(true); }

void SetReportDialog(void (*show)(const char* title, const char* text)) { reportDialog = show; }

namespace {

// Whether the log holds a crash, abort or hang report: the lines these reports
// begin with, looked for in pieces so that a long log costs no memory.
bool HoldsReport(const std::string& path) {
    static const char* const kReportStarts[] = {"\n*** CRASH", "\n*** FATAL", "\n*** ABORT", "\n*** WATCHDOG"};
    constexpr size_t kOverlap = 16; // a start split between two pieces
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string piece;
    bool found = false;
    char buffer[1 << 16];
    for (ssize_t n; !found && (n = read(fd, buffer, sizeof buffer)) > 0;) {
        piece.append(buffer, static_cast<size_t>(n));
        for (const char* start : kReportStarts) found = found || piece.find(start) != std::string::npos;
        if (piece.size() > kOverlap) piece.erase(0, piece.size() - kOverlap);
    }
    close(fd);
    return found;
}

} // namespace

bool RotateLog(const std::string& baseFolder, std::string* problem) {
    const std::string current = baseFolder + "recomp_log.txt", previous = baseFolder + "recomp_log_previous.txt";
    // The new log is made aside and put in place once it holds its first
    // line: a log that can't be written (a full disk, another user's files)
    // must not push out the last run's, which may say why.
    static const char kFirstLine[] = "Fen Recomp log\n";
    const std::string fresh = current + "." + std::to_string(getpid()) + ".tmp";
    unlink(fresh.c_str());
    const int log = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::string error;
    if (log < 0 || !Tessarin::PlatformWriteAll(log, kFirstLine, sizeof kFirstLine - 1)) error = std::strerror(errno);
    const auto refusal = [](const std::string& path) {
        const int reason = errno;
        const std::string why = Tessarin::PlatformReplaceRefusal(path);
        return why.empty() ? std::string(std::strerror(reason)) : why;
    };
    struct stat info;
    // An empty log (a run that could write nothing) pushes none out.
    if (error.empty() && stat(current.c_str(), &info) == 0 && info.st_size > 0) {
        // A report the user was asked to send outlives the starts after it, be
        // they refused ones: the latest log with one stays as recomp_log_crash.txt.
        if (HoldsReport(previous))
            std::rename(previous.c_str(), (baseFolder + "recomp_log_crash.txt").c_str());
        else
            std::remove(previous.c_str());
        if (std::rename(current.c_str(), previous.c_str()) != 0) error = refusal(current);
    }
    if (error.empty() && std::rename(fresh.c_str(), current.c_str()) != 0) error = refusal(current);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    if (!error.empty()) {
        if (log >= 0) close(log);
        unlink(fresh.c_str());
        if (problem) *problem = error;
        return false;
    }
    std::fflush(stderr);
    // Messages for the user still reach the error output the program was
    // started with, be it a terminal, a pipe or a file.
    if (StartingErrorOutput() < 0) SetStartingErrorOutput(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    dup2(log, STDERR_FILENO);
    close(log);
    logPath = current;
    return true;
}

void KeepLogOutOfTheSavesRoom(u64 spared) {
    char why[256];
    if (logPath.empty() || !TakesTheSavesRoom(STDERR_FILENO, 0, spared, why, sizeof why)) return;
    std::fprintf(stderr, "[frontend] the log stops here: %s\n", why);
    // The rest goes where the program's messages went before the log took them.
    const int started = StartingErrorOutput();
    const int rest = started >= 0 ? started : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (rest >= 0) dup2(rest, STDERR_FILENO);
    if (started < 0 && rest >= 0) close(rest);
    SetStartingErrorOutput(-1);
    logPath.clear();
    crashDialogText = CrashDialogText(logPath, reportNote);
    abortDialogText = AbortDialogText(logPath, reportNote);
}

void InstallCrashReporters() {
    crashDialogText = CrashDialogText(logPath, reportNote);
    abortDialogText = AbortDialogText(logPath, reportNote);

    stack_t altStack{};
    altStack.ss_sp = crashStack;
    altStack.ss_size = kCrashStackSize;
    sigaltstack(&altStack, nullptr);

    struct sigaction fatal {};
    fatal.sa_sigaction = FatalSignalHandler;
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signal, &fatal, nullptr);

    std::atexit(ExitLogger);

    struct sigaction abortAction {};
    abortAction.sa_sigaction = AbortSignalHandler;
    abortAction.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&abortAction.sa_mask);
    sigaction(SIGABRT, &abortAction, nullptr);
}

void SetReportRuntime(const RuntimeView* view) { reportRuntime.store(view, std::memory_order_release); }

void ExitLogger() {
    FlushReplayBuffer();
    std::fputs(fatalErrorSeen.load() ? "[exit] program stopped after the error above\n"
                                     : "[exit] program exited normally\n",
               stderr);
}

void WriteRegistersBlock(std::FILE* out, const RuntimeView& runtime) {
    const u32* registers = runtime.guestRegisters ? runtime.guestRegisters() : nullptr;
    if (!registers) return;
    std::fprintf(out, "ARM9 regs:");
    for (int n = 0; n < 16; n++) std::fprintf(out, " r%d=%08X", n, registers[n]);
    std::fputc('\n', out);
}

void WriteRing64Block(std::FILE* out, const RuntimeView& runtime) {
    std::fprintf(out, "last native functions:");
    WriteRingWords(out, runtime, 64, true);
}

void WriteNewestRingWords(std::FILE* out, const RuntimeView& runtime, int count) {
    WriteRingWords(out, runtime, count, false);
}

void WatchdogTick(WatchdogState& state, u64 frameCounter, std::FILE* out, const RuntimeView& runtime) {
    state.stalledTicks++;
    if (frameCounter != state.lastSeenFrame || frameCounter == 0) {
        state.lastSeenFrame = frameCounter;
        state.stalledTicks = 0;
        return;
    }
    if (state.reports >= kWatchdogMaxReports) return;
    if (state.stalledTicks == 6) {
        std::fprintf(out, "\n*** WATCHDOG: no frame for 3s (frame %llu)\n",
                     static_cast<unsigned long long>(frameCounter));
        WriteRegistersBlock(out, runtime);
        WriteRing64Block(out, runtime);
    } else if (state.stalledTicks >= 7 && state.stalledTicks % 10 == 0) {
        std::fprintf(out, "*** still stuck; ring now:");
        WriteNewestRingWords(out, runtime, 16);
    } else {
        return;
    }
    std::fputc('\n', out);
    if (runtime.printStatus) runtime.printStatus(out);
    state.reports++;
}

int WatchdogThread(void*) {
    onWatchdogThread = true;
    WatchdogState state;
    for (;;) {
        SDL_Delay(kWatchdogPeriodMs);
        watchdogWriting.store(true);
        if (reportsClosed.load()) {
            watchdogWriting.store(false);
            return 0;
        }
        WatchdogTick(state, FrameCounter.load(std::memory_order_relaxed), stderr, ReportRuntime());
        watchdogWriting.store(false);
    }
}

void LogFrameDiagnostics(std::FILE* out, const RuntimeView& runtime) {
    const u64 frame = FrameCounter.load(std::memory_order_relaxed);
    const s32 budget = runtime.postResetLines ? runtime.postResetLines() : 0;
    if ((FramesSinceReset >= 1 && FramesSinceReset <= 1199) || budget > 0) {
        FramesSinceReset++;
        if (FramesSinceReset % 30 == 1) {
            std::fprintf(out,
                         "[post-reset] frame %llu (%d since reset) ring:", static_cast<unsigned long long>(frame),
                         FramesSinceReset);
            WriteNewestRingWords(out, runtime, 8);
            std::fputc('\n', out);
            if (runtime.printArm7State) runtime.printArm7State(out);
        }
    }
    if (frame % 1800 == 0) {
        std::fprintf(out, "[frame %llu] ", static_cast<unsigned long long>(frame));
        if (runtime.printStatus) runtime.printStatus(out);
    }
}
