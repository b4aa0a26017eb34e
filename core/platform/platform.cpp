// Linux implementation of the platform layer.
#include "core/platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace Tessarin {

std::string SavePath;
u32 SaveWriteCount = 0;
u32 SaveWriteFailures = 0;
std::string SaveWriteError;

namespace {

const char* OpenModeFor(u32 mode) {
    if (!(mode & kFileWrite)) return "rb";
    if (mode & kFileRead) return "r+b";
    return "wb";
}

bool Verbose() { return std::getenv("REF_VERBOSE") != nullptr; }

} // namespace

PlatformFile* PlatformOpenFile(const std::string& path, u32 mode) {
    return std::fopen(path.c_str(), OpenModeFor(mode));
}

PlatformFile* PlatformOpenFileAlt(const std::string& path, u32 mode) { return PlatformOpenFile(path, mode); }

bool PlatformFileExists(const std::string& path) {
    PlatformFile* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool PlatformFileExistsAlt(const std::string& path) { return PlatformFileExists(path); }

bool PlatformCloseFile(PlatformFile* file) { return std::fclose(file) == 0; }

bool PlatformFileEof(PlatformFile* file) { return std::feof(file) != 0; }

bool PlatformFileReadLine(char* buffer, int size, PlatformFile* file) {
    return std::fgets(buffer, size, file) != nullptr;
}

bool PlatformFileSeek(PlatformFile* file, s64 offset, int origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    return std::fseek(file, static_cast<long>(offset), whence) == 0;
}

void PlatformFileRewind(PlatformFile* file) { std::rewind(file); }

u64 PlatformFileRead(void* buffer, u64 size, u64 count, PlatformFile* file) {
    return std::fread(buffer, size, count, file);
}

bool PlatformFileFlush(PlatformFile* file) { return std::fflush(file) == 0; }

u64 PlatformFileWrite(const void* data, u64 size, u64 count, PlatformFile* file) {
    return std::fwrite(data, size, count, file);
}

int PlatformFilePrintf(PlatformFile* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(file, format, args);
    va_end(args);
    return n;
}

u64 PlatformFileLength(PlatformFile* file) {
    long pos = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    long len = std::ftell(file);
    std::fseek(file, pos, SEEK_SET);
    return len < 0 ? 0 : static_cast<u64>(len);
}

u64 PlatformFileTell(PlatformFile* file) {
    long pos = std::ftell(file);
    return pos < 0 ? 0 : static_cast<u64>(pos);
}

void PlatformLog(int level, const char* format, ...) {
    if (level < LogWarn && !Verbose()) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

struct PlatformThread {
    std::thread thread;
};

struct PlatformSemaphore {
    int count = 0;
    std::mutex mutex;
    std::condition_variable cond;
};

struct PlatformMutex {
    std::mutex mutex;
};

PlatformThread* PlatformThreadCreate(std::function<void()> func) {
    auto* t = new PlatformThread;
    try {
        t->thread = std::thread(std::move(func));
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "Platform: cannot start a thread: %s\n", e.what());
        std::abort();
    }
    return t;
}

void PlatformThreadWait(PlatformThread* thread) {
    if (thread->thread.joinable()) thread->thread.join();
}

void PlatformThreadFree(PlatformThread* thread) {
    if (thread->thread.joinable()) thread->thread.detach();
    delete thread;
}

PlatformSemaphore* PlatformSemaphoreCreate() { return new PlatformSemaphore; }

void PlatformSemaphoreFree(PlatformSemaphore* sema) { delete sema; }

void PlatformSemaphoreReset(PlatformSemaphore* sema) {
    std::lock_guard lock(sema->mutex);
    sema->count = 0;
}

void PlatformSemaphorePost(PlatformSemaphore* sema, int count) {
    {
        std::lock_guard lock(sema->mutex);
        sema->count += count;
    }
    sema->cond.notify_all();
}

void PlatformSemaphoreWait(PlatformSemaphore* sema) {
    std::unique_lock lock(sema->mutex);
    sema->cond.wait(lock, [sema] { return sema->count > 0; });
    sema->count--;
}

bool PlatformSemaphoreWaitTimeout(PlatformSemaphore* sema, int timeoutMs) {
    std::unique_lock lock(sema->mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!sema->cond.wait_until(lock, deadline, [sema] { return sema->count > 0; })) return false;
    sema->count--;
    return true;
}

PlatformMutex* PlatformMutexCreate() { return new PlatformMutex; }
void PlatformMutexFree(PlatformMutex* mutex) { delete mutex; }
void PlatformMutexLock(PlatformMutex* mutex) { mutex->mutex.lock(); }
void PlatformMutexUnlock(PlatformMutex* mutex) { mutex->mutex.unlock(); }
bool PlatformMutexTryLock(PlatformMutex* mutex) { return mutex->mutex.try_lock(); }

void PlatformSleep(s64 usecs) {
    if (usecs <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds((usecs + 999) / 1000));
}

u64 PlatformGetMsCount() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

u64 PlatformGetUsCount() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool PlatformWriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string TemporaryFor(const std::string& target, pid_t pid) { return target + "." + std::to_string(pid) + ".tmp"; }

// Writes `data` to a new, empty file, leaving each block of zeros as a hole:
// the copy of a sparse file (a save padded with zeros) takes no more disk
// than the file it copies.
bool WriteLeavingHoles(int fd, const u8* data, size_t size) {
    constexpr size_t kBlock = 4096;
    static const u8 kZeros[kBlock] = {};
    const auto zeroBlockAt = [&](size_t at) {
        return size - at >= kBlock && std::memcmp(data + at, kZeros, kBlock) == 0;
    };
    size_t done = 0;
    while (done < size) {
        size_t end = done;
        if (zeroBlockAt(done)) {
            while (zeroBlockAt(end)) end += kBlock;
            if (lseek(fd, static_cast<off_t>(end - done), SEEK_CUR) < 0) return false;
        } else {
            while (end < size && !zeroBlockAt(end)) end += std::min(kBlock, size - end);
            if (!PlatformWriteAll(fd, data + done, end - done)) return false;
        }
        done = end;
    }
    // A hole at the end is only there once the length says so.
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

struct HeldFolder {
    std::string name; // as the program names it, ending in '/'
    std::string open; // the same folder through its open descriptor
};
// Taken at start, before anything is written; only read after that.
std::vector<HeldFolder> heldFolders;

// `path` reached through the open folder when its folder is a held one: a
// folder moved while the program runs keeps its files, and one put in its
// old place gets none of them.
std::string ThroughHeldFolder(const std::string& path) {
    const std::string folder = FolderOf(path);
    for (const HeldFolder& held : heldFolders)
        if (held.name == folder) return held.open + path.substr(folder.size());
    return path;
}

// PlatformReplaceRefusal on the path as this layer reaches it; `target`
// receives the file to replace in the same terms.
std::string Refusal(const std::string& reached, std::string* target) {
    std::string file = reached;
    struct stat info;
    if (lstat(reached.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(reached.c_str(), resolved))
            return std::string("a link to a file that can't be reached: ") + std::strerror(errno);
        file = resolved;
    }
    if (target) *target = file;
    if (stat(file.c_str(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    // The mode bits are the user's word, also to root, whom access() lets
    // write anything; a folder that allows the rename would replace the file.
    if ((info.st_mode & 0222) == 0) return "read-only";
    if (access(file.c_str(), W_OK) != 0) {
        if (errno != EACCES) return std::strerror(errno);
        // Writable by its owner, who is someone else: not the file's fault.
        return info.st_uid != getuid() && (info.st_mode & 0200) ? "owned by another user" : "read-only";
    }
    return {};
}

} // namespace

void PlatformHoldFolder(const std::string& folder, int fd) {
    const std::string open = "/proc/self/fd/" + std::to_string(fd) + "/";
    struct stat named, reached;
    // Without /proc the files are reached by their names, as before.
    if (stat(open.c_str(), &reached) != 0 || stat(folder.c_str(), &named) != 0 || named.st_dev != reached.st_dev ||
        named.st_ino != reached.st_ino)
        return;
    heldFolders.push_back({folder.empty() ? "./" : folder, open});
}

std::string PlatformReplaceRefusal(const std::string& path, std::string* target) {
    const std::string reached = ThroughHeldFolder(path);
    std::string file;
    const std::string refusal = Refusal(reached, &file);
    if (target) *target = file == reached ? path : file;
    return refusal;
}

std::string PlatformReplaceFile(const std::string& path, const void* data, size_t size) {
    std::string target;
    std::string error = Refusal(ThroughHeldFolder(path), &target);
    if (!error.empty()) return error;
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;

    const std::string temporary = TemporaryFor(target, getpid());
    // Made anew, never opened through whatever lies at that name.
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    // Owner first: changing it may clear bits that the mode then restores.
    if (exists && (old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0)
        errno = 0; // only root may give a file away: anyone else's copy stays their own
    if (exists && fchmod(fd, old.st_mode & 07777) != 0)
        error = std::strerror(errno);
    else if (!WriteLeavingHoles(fd, static_cast<const u8*>(data), size))
        error = std::strerror(errno);
    else if (fsync(fd) != 0)
        error = std::strerror(errno);
    if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
    if (error.empty() && rename(temporary.c_str(), target.c_str()) != 0) error = std::strerror(errno);
    if (!error.empty()) {
        unlink(temporary.c_str());
        return error;
    }
    // The rename itself reaches the disk with the folder.
    const int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return {};
}

std::vector<std::string> PlatformRemoveStaleTemporaries(const std::string& path) {
    std::vector<std::string> removed;
    const std::string reached = ThroughHeldFolder(path);
    std::string target;
    Refusal(reached, &target);
    if (target.empty()) return removed;
    const size_t slash = target.find_last_of('/');
    const std::string folder = FolderOf(target),
                      name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Named in the caller's terms.
    const std::string shownFolder = target == reached ? FolderOf(path) : folder;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return removed;
    const std::string prefix = name + ".", suffix = ".tmp";
    while (dirent* entry = readdir(dir)) {
        const std::string found = entry->d_name;
        if (found != name + suffix) {
            if (found.size() <= prefix.size() + suffix.size() || found.compare(0, prefix.size(), prefix) != 0 ||
                !found.ends_with(suffix))
                continue;
            const std::string pid = found.substr(prefix.size(), found.size() - prefix.size() - suffix.size());
            if (pid.size() > 10 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const long number = std::strtol(pid.c_str(), nullptr, 10);
            if (number <= 0 || number > INT_MAX) continue;
            // A process that still runs may be writing it right now.
            if (number != getpid() && (kill(static_cast<pid_t>(number), 0) == 0 || errno != ESRCH)) continue;
        }
        const std::string stale = folder + found;
        struct stat info;
        if (lstat(stale.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(stale.c_str()) == 0)
            removed.push_back(shownFolder + found);
    }
    closedir(dir);
    std::sort(removed.begin(), removed.end());
    return removed;
}

// Every save goes through the one file writer: a crash or a full disk at any
// point leaves either the old save or the new one, never a truncated file.
void PlatformWriteSave(const u8* data, u32 length, u32, u32) {
    if (SavePath.empty()) return;
    const std::string error = PlatformReplaceFile(SavePath, data, length);
    if (!error.empty()) {
        SaveWriteFailures++;
        SaveWriteError = error;
        return;
    }
    SaveWriteError.clear();
    SaveWriteCount++;
}

void PlatformWriteGbaSave(const u8*, u32, u32, u32) {}
void PlatformWriteFirmware(const void*, u32, u32) {}
void PlatformWriteDateTime(int, int, int, int, int, int) {}
void PlatformSignalStop(int, void*) {}

void PlatformMpBegin() {}
void PlatformMpEnd() {}
int PlatformMpSendPacket(const u8*, int, u64, void*) { return 0; }
int PlatformMpSendCmd(const u8*, int, u64, void*) { return 0; }
int PlatformMpSendReply(const u8*, int, u64, u16) { return 0; }
int PlatformMpSendAck(const u8*, int, u64, void*) { return 0; }
int PlatformMpRecvPacket(u8*, u64*) { return 0; }
int PlatformMpRecvHostPacket(u8*, u64*, void*) { return 0; }
u16 PlatformMpRecvReplies(u8*, u64, u16) { return 0; }
int PlatformNetSendPacket(const u8*, int, void*) { return 0; }
int PlatformNetRecvPacket(u8*, void*) { return 0; }
void PlatformCameraStart(int, void*) {}
void PlatformCameraStop(int, void*) {}
void PlatformCameraCaptureFrame(int, u32*, int, int, bool, void*) {}
void PlatformMicStart(void*) {}
void PlatformMicStop(void*) {}
int PlatformMicReadInput(s16*, int, void*) { return 0; }
PlatformAacDecoder* PlatformAacInit() { return nullptr; }
void PlatformAacFree(PlatformAacDecoder*) {}
bool PlatformAacConfigure(PlatformAacDecoder*, int, int) { return false; }
bool PlatformAacDecodeFrame(PlatformAacDecoder*, const u8*, int, s16*, int) { return false; }
bool PlatformAddonKeyDown(int, void*) { return false; }
void PlatformRumbleSet(bool) {}
void PlatformRumbleStart(int, void*) {}
float PlatformMotionQuery(int, void*) { return 0.0f; }

} // namespace Tessarin
