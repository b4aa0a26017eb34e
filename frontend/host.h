// The few host services the front end needs beyond SDL, on Linux: the program's
// own path, folder listings, starting the program again, and error boxes.
#pragma once

#include <string>
#include <vector>

// Absolute path of the running executable (from /proc/self/exe); empty when unknown.
std::string ProgramPath();
// The file name part of `programPath`, or "FenRecomp" when it is empty: what
// the user types to start the program.
std::string ProgramName(const std::string& programPath);

// Names of the regular files in `folder` whose name ends in `suffix`, compared
// without regard to letter case, sorted by name so the search order is stable.
std::vector<std::string> ListFilesWithSuffix(const std::string& folder, const std::string& suffix);

// Starts `program` as a new process with `args` (args[0] included) and the
// current environment, without a shell. True when the process started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);

// The lock a running copy of the program holds on a folder for the rest of its
// life, so that another copy can tell that the folder's files are in use. It
// is taken on the folder itself (no lock file) and ends with the process;
// locks of this process on one folder are one lock, and no child process
// forked from it holds them (such a child also ends when the thread that
// forked it does). Files the program replaces in a locked folder are replaced
// in that folder from then on, wherever it is moved (PlatformHoldFolder).
// `waitMs` is how long to wait for a copy that holds it to end. Unreadable:
// the folder can't be opened to lock it (no read permission).
enum class FolderLock { Taken, HeldByAnother, Unreadable, Unsupported };
FolderLock LockFolderForLife(const std::string& folder, int waitMs, std::string* error = nullptr);

// Modal error and warning boxes; false when none could be shown (no display,
// or no font for it). While one is shown, SIGTERM and SIGINT end the program.
bool ShowErrorBox(const char* title, const char* text);
bool ShowWarningBox(const char* title, const char* text);
// A warning box shown on a thread of its own, so the game goes on meanwhile;
// when none can be shown, the log says so.
void ShowWarningBoxAside(const std::string& title, const std::string& text);
// Whether a box of ShowWarningBoxAside is still up: SDL must not be shut down
// under it.
bool BoxShownAside();

// Why no file can be created in `folder`; empty when one can.
std::string FolderWriteError(const std::string& folder);

// Opens /dev/null on any of the standard descriptors 0-2 that is closed (a
// start with "2>&-"), before anything else is opened: the log, a save or a
// socket would otherwise get that number and take what is meant for the stream.
void OpenClosedStandardStreams();
