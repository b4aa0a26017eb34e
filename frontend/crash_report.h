// The log file and the reports that end up in it: crash, abort, normal exit,
// hangs (the watchdog) and the per-frame diagnostic lines of the main loop.
#pragma once

#include <cstdio>
#include <string>

#include "core/types.h"
#include "frontend/core_glue.h"

using Tessarin::s32;
using Tessarin::u64;

// Keeps the last run's log as recomp_log_previous.txt (the one before that as
// recomp_log_crash.txt when it holds a crash, abort or hang report) and points
// the standard error stream, unbuffered, at a fresh recomp_log.txt. False when the log could
// not be written (`problem` says why); the logs are then left as they were and the
// stream stays where it was. An empty recomp_log.txt is replaced, not kept.
bool RotateLog(const std::string& baseFolder, std::string* problem = nullptr);
// The log file's path; empty when RotateLog could not create it, or once the log stopped.
const std::string& LogPath();
// Stops the log, with a last line saying why, once it would leave less than
// the room of the game's saves (`spared` bytes less) on their disk: the rest
// of the run's messages are dropped.
void KeepLogOutOfTheSavesRoom(u64 spared);

// Crash reporting: handlers for fatal signals and SIGABRT on a 128 KiB
// alternate stack (so a stack overflow is still reported), and the exit logger.
// Call after RotateLog: the dialogs name the log file.
void InstallCrashReporters();

// The texts of the crash and abort dialogs for a log at `logPath` (empty:
// none), ending with `note` when there is one.
std::string CrashDialogText(const std::string& logPath, const std::string& note = {});
std::string AbortDialogText(const std::string& logPath, const std::string& note = {});
// A note the crash and abort reports add, in the log and in their dialogs.
void SetReportNote(const std::string& note);
// Replaces the error box the crash and abort reports show (tests).
void SetReportDialog(void (*show)(const char* title, const char* text));

// After this the exit logger says the program stopped on an error.
void NoteFatalError();

// The runtime the reports read (the live runtime unless a test stands in).
void SetReportRuntime(const RuntimeView* view);

// Registered with atexit: flushes the replay and writes the exit line.
void ExitLogger();

// Report blocks.
void WriteRegistersBlock(std::FILE* out, const RuntimeView& runtime);
void WriteRing64Block(std::FILE* out, const RuntimeView& runtime);
void WriteNewestRingWords(std::FILE* out, const RuntimeView& runtime, int count);

struct WatchdogState {
    s32 reports = 0;
    s32 stalledTicks = 0;
    u64 lastSeenFrame = 0;
};
constexpr int kWatchdogPeriodMs = 500;
constexpr s32 kWatchdogMaxReports = 5;

// One 500 ms step of the watchdog.
void WatchdogTick(WatchdogState& state, u64 frameCounter, std::FILE* out, const RuntimeView& runtime);
// Body of the "watchdog" SDL thread; runs until a crash or abort report.
int WatchdogThread(void* unused);

// Post-reset and periodic status lines, after the main loop counted a frame.
void LogFrameDiagnostics(std::FILE* out, const RuntimeView& runtime);
