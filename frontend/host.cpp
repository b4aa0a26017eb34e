// Linux stand-ins for the host services of the front end.
#include "frontend/host.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <thread>
#include <utility>

#include "core/platform.h"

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

struct LockedFolder {
    dev_t device;
    ino_t inode;
    int fd; // open for good: the lock lasts as long
};
std::vector<LockedFolder> lockedFolders;
pid_t forkingProcess = 0;

void BeforeFork() { forkingProcess = getpid(); }

// A forked child (SDL shows its dialogs in one) holds none of the locks, or a
// dialog left on the screen would keep the next start out; and it ends with
// the thread that forked it, be that killed.
void InForkedChild() {
    for (const LockedFolder& locked : lockedFolders) close(locked.fd);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != forkingProcess) _exit(1);
}

} // namespace

FolderLock LockFolderForLife(const std::string& folder, int waitMs, std::string* error) {
    static const bool childrenWatched = pthread_atfork(BeforeFork, nullptr, InForkedChild) == 0;
    (void)childrenWatched;
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        const int reason = errno;
        if (error) *error = std::strerror(reason);
        if (fd >= 0) close(fd);
        return reason == EACCES ? FolderLock::Unreadable : FolderLock::Unsupported;
    }
    // A second lock through another descriptor would wait for this process's own.
    for (const LockedFolder& locked : lockedFolders)
        if (locked.device == info.st_dev && locked.inode == info.st_ino) {
            close(fd);
            return FolderLock::Taken;
        }
    for (int waited = 0;; waited += 50) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockedFolders.push_back({info.st_dev, info.st_ino, fd});
            Tessarin::PlatformHoldFolder(folder, fd);
            return FolderLock::Taken;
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

namespace {

bool ShowModalBox(Uint32 flags, const char* title, const char* text) {
    // SDL's handlers only queue a quit event that nobody reads while the box
    // waits: a logout or a kill from a terminal must still end the program
    // (and with it the box).
    struct sigaction byDefault {};
    struct sigaction term {};
    struct sigaction interrupt {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGTERM, &byDefault, &term);
    sigaction(SIGINT, &byDefault, &interrupt);
    const bool shown = SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0;
    sigaction(SIGTERM, &term, nullptr);
    sigaction(SIGINT, &interrupt, nullptr);
    return shown;
}

std::atomic<int> boxesAside{0};

} // namespace

bool ShowErrorBox(const char* title, const char* text) { return ShowModalBox(SDL_MESSAGEBOX_ERROR, title, text); }

bool ShowWarningBox(const char* title, const char* text) { return ShowModalBox(SDL_MESSAGEBOX_WARNING, title, text); }

void ShowWarningBoxAside(const std::string& title, const std::string& text) {
    // A driver that shows no window shows no box either; a thread that would
    // only find that out later could outlive what it reports to.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
        std::fprintf(stderr,
                     "[frontend] the message above could not be shown in a dialog: the %s video driver "
                     "shows none\n",
                     driver);
        return;
    }
    boxesAside++;
    std::thread([title, text] {
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title.c_str(), text.c_str(), nullptr) != 0)
            std::fprintf(stderr, "[frontend] the message above could not be shown in a dialog: %s\n", SDL_GetError());
        boxesAside--;
    }).detach();
}

bool BoxShownAside() { return boxesAside.load() > 0; }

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
