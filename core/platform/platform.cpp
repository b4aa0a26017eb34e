// Linux implementation of the platform layer.
#include "core/platform.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace Tessarin {

std::string SavePath;
u32 SaveWriteCount = 0;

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

// The new image goes to a temporary file that is flushed to disk before it
// replaces the old save in one atomic rename: a crash or a full disk at any
// point leaves either the old save or the new one, never a truncated file.
void PlatformWriteSave(const u8* data, u32 length, u32 writeOffset, u32 writeLength) {
    if (SavePath.empty()) return;
    std::string tmp = SavePath + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        PlatformLog(LogError, "Platform: could not create save file %s: %s\n", tmp.c_str(), std::strerror(errno));
        return;
    }
    bool ok = std::fwrite(data, 1, length, f) == length;
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(tmp.c_str());
        PlatformLog(LogError, "Platform: could not write save file %s\n", tmp.c_str());
        return;
    }
    if (std::rename(tmp.c_str(), SavePath.c_str()) != 0) {
        std::remove(tmp.c_str());
        PlatformLog(LogError, "Platform: could not replace save file %s\n", SavePath.c_str());
        return;
    }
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
