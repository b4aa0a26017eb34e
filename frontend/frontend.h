// The program: start-up, shutdown and the state the rest of the front end shares.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/nds.h"

using Tessarin::s32;
using Tessarin::u32;
using Tessarin::u64;

// Frames run since start; the watchdog reads it from its own thread.
extern std::atomic<u64> FrameCounter;
extern s32 FramesSinceReset;
// 43 while widescreen is on, else 0; read by the widescreen hooks and the replay.
extern u32 WidescreenColumns;
constexpr u32 kWidescreenColumns = 43;

constexpr const char* kVersionText = "v0.6.6";

// The program's main function; returns the process exit code.
int FrontendMain(int argc, char** argv);

struct CommandLine {
    enum Action { Run, Help, Version, Wrong } action = Run;
    const char* rom = nullptr; // the ROM argument, if any
    std::string error;         // why the line is wrong
};
// Options start with '-' and are never taken for a ROM path; "--" ends them.
CommandLine ParseCommandLine(int argc, char** argv);
// The --help text for the program at `programPath` whose folder is `baseFolder`.
std::string UsageText(const std::string& programPath, const std::string& baseFolder);

// The program's folder, ending in '/': SDL's base path, or "./" without one.
std::string BaseFolder();

// Logs `text`, writes it to the error output the program was started with,
// shows it in an error box titled "Fen Recomp" and exits with code 1 (the exit
// logger still runs and says the program stopped on an error).
[[noreturn]] void FatalMessage(const char* text);

// Starts the program again with the same arguments (a slot switch).
void RelaunchProgram(int argc, char** argv);
// Starts `program` as the new copy of a slot switch: it waits (up to 10 s) for
// this copy to end and release its folders before it starts.
bool StartRelaunchedCopy(const std::string& program, const std::vector<std::string>& args);

std::string WindowTitle(u32 slot, bool saveLoaded, const std::string& savePath);

// The console's creation arguments: built-in BIOS images, generated firmware,
// 48 kHz output, no renderer.
void MakeEmulatorArgs(Tessarin::NdsArgs& args);
