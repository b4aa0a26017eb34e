// Linux stand-ins for the host services of the front end.
#include "frontend/host.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

extern char** environ;

std::string ProgramPath() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return {};
    return std::string(path, static_cast<size_t>(length));
}

std::string ProgramName(const std::string& programPath) {
    if (programPath.empty()) return "FenRecomp";
    return programPath.substr(programPath.find_last_of('/') + 1);
}

namespace {

bool EndsWithIgnoringCase(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(
        suffix.begin(), suffix.end(), name.end() - static_cast<long>(suffix.size()), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

} // namespace

std::vector<std::string> ListFilesWithSuffix(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (!EndsWithIgnoringCase(name, suffix)) continue;
        struct stat info;
        if (stat((folder + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Only the standard streams are handed on: devices and files this process
    // holds open stay its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid;
    const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

namespace {

// The folders this process holds locked (device, inode), each open for good.
std::vector<std::pair<dev_t, ino_t>> lockedFolders;

} // namespace

FolderLock LockFolderForLife(const std::string& folder, int waitMs, std::string* error) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (error) *error = std::strerror(errno);
        if (fd >= 0) close(fd);
        return FolderLock::Unsupported;
    }
    // A second lock through another descriptor would wait for this process's own.
    for (const auto& [device, inode] : lockedFolders)
        if (device == info.st_dev && inode == info.st_ino) {
            close(fd);
            return FolderLock::Taken;
        }
    for (int waited = 0;; waited += 50) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockedFolders.emplace_back(info.st_dev, info.st_ino);
            return FolderLock::Taken; // the descriptor stays open: the lock lasts as long
        }
        if (errno != EWOULDBLOCK) break;
        if (waited >= waitMs) {
            close(fd);
            return FolderLock::HeldByAnother;
        }
        const timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
    }
    if (error) *error = std::strerror(errno);
    close(fd);
    return FolderLock::Unsupported;
}

bool ShowErrorBox(const char* title, const char* text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

bool ShowWarningBox(const char* title, const char* text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr) == 0;
}

std::string FolderWriteError(const std::string& folder) {
    std::string probe = (folder.empty() ? "./" : folder) + ".fenrecomp-write-test-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return std::strerror(errno);
    close(fd);
    unlink(probe.c_str());
    return {};
}

void OpenClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, as the lower ones are open by now.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}
