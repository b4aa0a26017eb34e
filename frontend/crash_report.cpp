// Log rotation and the crash, abort, exit and watchdog reports. On this host
// POSIX signals stand in for the exception filters: SIGSEGV, SIGBUS and SIGILL
// play the fatal exceptions that the first-chance handler catches (exit code 4),
// any other fatal signal ends the process by that signal after the report.
#include "frontend/crash_report.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "frontend/frontend.h"
#include "frontend/host.h"
#include "frontend/replay.h"

namespace {

std::atomic<const RuntimeView*> reportRuntime{nullptr};
std::atomic<int> fatalSignalsSeen{0};

constexpr size_t kCrashStackSize = 0x20000;
alignas(16) char crashStack[kCrashStackSize];

constexpr int kFirstChanceExitCode = 4;
constexpr int kAbortExitCode = 3;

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

void CrashExceptionFilter(int signal, siginfo_t* info, void* context) {
    FlushReplayBuffer();
    const RuntimeView& runtime = ReportRuntime();
    std::fprintf(stderr, "\n*** CRASH: exception %08lX at %p", static_cast<unsigned long>(signal),
                 FaultingInstruction(context));
    if ((signal == SIGSEGV || signal == SIGBUS) && info)
        std::fprintf(stderr, " (access %s %p)", FaultWasWrite(context) ? "write" : "read", info->si_addr);
    std::fputc('\n', stderr);
    WriteRegistersBlock(stderr, runtime);
    WriteRing64Block(stderr, runtime);
    std::fputc('\n', stderr);
    if (runtime.printStatus) runtime.printStatus(stderr);
    std::fflush(stderr);
    ShowErrorBox("Fen Recomp crashed",
                 "Fen Recomp crashed. Details were written to recomp_log.txt next to FenRecomp.exe - send that file "
                 "to Orla.");
}

bool IsFirstChanceFatal(int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL; }

void FatalSignalHandler(int signal, siginfo_t* info, void* context) {
    if (IsFirstChanceFatal(signal) && fatalSignalsSeen.fetch_add(1) == 0) {
        std::fprintf(stderr, "\n*** FATAL (vectored) exception %08lX at %p\n", static_cast<unsigned long>(signal),
                     FaultingInstruction(context));
        CrashExceptionFilter(signal, info, context);
        _exit(kFirstChanceExitCode);
    }
    CrashExceptionFilter(signal, info, context);
    // End by the signal itself, as an unhandled fault would.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void AbortSignalHandler(int) {
    FlushReplayBuffer();
    std::fprintf(stderr, "\n*** ABORT (see messages above)\n");
    std::fflush(stderr);
    ShowErrorBox("Fen Recomp stopped",
                 "Fen Recomp hit an error it couldn't recover from. Details were written to recomp_log.txt next to "
                 "FenRecomp.exe - send that file to Orla.");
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

} // namespace

void RotateLog(const std::string& baseFolder) {
    const std::string current = baseFolder + "recomp_log.txt", previous = baseFolder + "recomp_log_previous.txt";
    std::remove(previous.c_str());
    std::rename(current.c_str(), previous.c_str());
    // Opened aside and then put in place, so a log that cannot be created leaves
    // the standard error stream where it was instead of closing it.
    const int log = open(current.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        std::fflush(stderr);
        dup2(log, STDERR_FILENO);
        close(log);
    }
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::fprintf(stderr, "Fen Recomp log\n");
}

void InstallCrashReporters() {
    stack_t altStack{};
    altStack.ss_sp = crashStack;
    altStack.ss_size = kCrashStackSize;
    sigaltstack(&altStack, nullptr);

    struct sigaction fatal{};
    fatal.sa_sigaction = FatalSignalHandler;
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signal, &fatal, nullptr);

    std::atexit(ExitLogger);

    struct sigaction abortAction{};
    abortAction.sa_handler = AbortSignalHandler;
    abortAction.sa_flags = SA_ONSTACK;
    sigemptyset(&abortAction.sa_mask);
    sigaction(SIGABRT, &abortAction, nullptr);
}

void SetReportRuntime(const RuntimeView* view) { reportRuntime.store(view, std::memory_order_release); }

void ExitLogger() {
    FlushReplayBuffer();
    std::fprintf(stderr, "[exit] program exited normally\n");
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
        std::fprintf(out, "\n*** WATCHDOG: no frame for 3s (frame %llu)\n", static_cast<unsigned long long>(frameCounter));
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
    WatchdogState state;
    for (;;) {
        SDL_Delay(kWatchdogPeriodMs);
        WatchdogTick(state, FrameCounter.load(std::memory_order_relaxed), stderr, ReportRuntime());
    }
}

void LogFrameDiagnostics(std::FILE* out, const RuntimeView& runtime) {
    const u64 frame = FrameCounter.load(std::memory_order_relaxed);
    const s32 budget = runtime.postResetLines ? runtime.postResetLines() : 0;
    if ((FramesSinceReset >= 1 && FramesSinceReset <= 1199) || budget > 0) {
        FramesSinceReset++;
        if (FramesSinceReset % 30 == 1) {
            std::fprintf(out, "[post-reset] frame %llu (%d since reset) ring:", static_cast<unsigned long long>(frame),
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
