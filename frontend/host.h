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
// locks of this process on one folder are one lock. `waitMs` is how long to
// wait for a copy that holds it to end.
enum class FolderLock { Taken, HeldByAnother, Unsupported };
FolderLock LockFolderForLife(const std::string& folder, int waitMs, std::string* error = nullptr);

// Modal error and warning boxes; false when none could be shown (no display,
// or no font for it).
bool ShowErrorBox(const char* title, const char* text);
bool ShowWarningBox(const char* title, const char* text);

// Why no file can be created in `folder`; empty when one can.
std::string FolderWriteError(const std::string& folder);

// Opens /dev/null on any of the standard descriptors 0-2 that is closed (a
// start with "2>&-"), before anything else is opened: the log, a save or a
// socket would otherwise get that number and take what is meant for the stream.
void OpenClosedStandardStreams();
