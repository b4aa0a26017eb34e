// The core's only window on the host: files, the log, threads, semaphores,
// mutexes, clocks, save-file writes and the host devices. Most host devices are
// absent in this program and report that nothing is there.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/types.h"

namespace Tessarin {

using PlatformFile = std::FILE;

enum : u32 {
    kFileRead = 1u << 0,
    kFileWrite = 1u << 1,
};

// Files. Paths are byte strings handed to the C library unchanged.
PlatformFile* PlatformOpenFile(const std::string& path, u32 mode);
PlatformFile* PlatformOpenFileAlt(const std::string& path, u32 mode);
bool PlatformFileExists(const std::string& path);
bool PlatformFileExistsAlt(const std::string& path);
bool PlatformCloseFile(PlatformFile* file);
bool PlatformFileEof(PlatformFile* file);
bool PlatformFileReadLine(char* buffer, int size, PlatformFile* file);
bool PlatformFileSeek(PlatformFile* file, s64 offset, int origin);
void PlatformFileRewind(PlatformFile* file);
u64 PlatformFileRead(void* buffer, u64 size, u64 count, PlatformFile* file);
bool PlatformFileFlush(PlatformFile* file);
u64 PlatformFileWrite(const void* data, u64 size, u64 count, PlatformFile* file);
int PlatformFilePrintf(PlatformFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
u64 PlatformFileLength(PlatformFile* file);
u64 PlatformFileTell(PlatformFile* file);

// Puts `size` bytes in place as the file `path`: the one way this program
// replaces a file. A link is followed to the file it names. The bytes go to a
// temporary file beside that file, named after this process (NAME.<pid>.tmp),
// flushed to the disk and renamed over the old file, so an interruption leaves
// the old file or the new one whole and two processes never share a temporary
// file. An existing file keeps its permissions and, where this process may set
// it, its owner. Blocks of zeros are left as holes, so that the copy of a
// sparse file stays sparse. Returns why nothing was written, empty on success.
std::string PlatformReplaceFile(const std::string& path, const void* data, size_t size);
// Why PlatformReplaceFile leaves `path` alone, checked without writing: a link
// that leads nowhere, no regular file, a read-only file (no write permission,
// or no write bit in its mode at all: root too leaves such a file alone), or
// "owned by another user" (writable by its owner only, not this user). Empty
// when it may be replaced; `target` then receives the file a write would replace.
std::string PlatformReplaceRefusal(const std::string& path, std::string* target = nullptr);
// Ties the folder `folder` (as the program names it, ending in '/') to the
// folder open as `fd`, which the caller keeps open for good: files named in it
// are replaced in that folder from now on, wherever it is moved, and never in
// another folder that takes its name.
void PlatformHoldFolder(const std::string& folder, int fd);
// Removes what interrupted replacements of `path` left beside its file: the
// temporary files of processes that are gone (or of this process, before it
// writes any) and the NAME.tmp that earlier versions used. Call it only while
// no other copy of the program can be writing there. Returns the files removed.
std::vector<std::string> PlatformRemoveStaleTemporaries(const std::string& path);

// Writes all `size` bytes to the descriptor, through interruptions and short
// writes; false on an error (errno says which). Only write(), so a signal
// handler may call it.
bool PlatformWriteAll(int fd, const void* data, size_t size);

// Log levels: 0 debug, 1 information, 2 warning, 3 error. Levels 0 and 1 reach
// the log only when REF_VERBOSE is set.
enum LogLevel : int { LogDebug = 0, LogInfo = 1, LogWarn = 2, LogError = 3 };
void PlatformLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Threads and synchronisation.
struct PlatformThread;
struct PlatformSemaphore;
struct PlatformMutex;
PlatformThread* PlatformThreadCreate(std::function<void()> func);
void PlatformThreadWait(PlatformThread* thread);
void PlatformThreadFree(PlatformThread* thread);
PlatformSemaphore* PlatformSemaphoreCreate();
void PlatformSemaphoreFree(PlatformSemaphore* sema);
void PlatformSemaphoreReset(PlatformSemaphore* sema);
void PlatformSemaphorePost(PlatformSemaphore* sema, int count = 1);
void PlatformSemaphoreWait(PlatformSemaphore* sema);
bool PlatformSemaphoreWaitTimeout(PlatformSemaphore* sema, int timeoutMs);
PlatformMutex* PlatformMutexCreate();
void PlatformMutexFree(PlatformMutex* mutex);
void PlatformMutexLock(PlatformMutex* mutex);
void PlatformMutexUnlock(PlatformMutex* mutex);
bool PlatformMutexTryLock(PlatformMutex* mutex);
void PlatformSleep(s64 usecs);
u64 PlatformGetMsCount();
u64 PlatformGetUsCount();

// Save and state hooks.
void PlatformWriteSave(const u8* data, u32 length, u32 writeOffset, u32 writeLength);
void PlatformWriteGbaSave(const u8* data, u32 length, u32 writeOffset, u32 writeLength);
void PlatformWriteFirmware(const void* firmware, u32 writeOffset, u32 writeLength);
void PlatformWriteDateTime(int year, int month, int day, int hour, int minute, int second);
void PlatformSignalStop(int reason, void* userData);

// Host devices. None is present here: each reports that nothing is there.
void PlatformMpBegin();
void PlatformMpEnd();
int PlatformMpSendPacket(const u8* data, int length, u64 timestamp, void* userData);
int PlatformMpSendCmd(const u8* data, int length, u64 timestamp, void* userData);
int PlatformMpSendReply(const u8* data, int length, u64 timestamp, u16 aid);
int PlatformMpSendAck(const u8* data, int length, u64 timestamp, void* userData);
int PlatformMpRecvPacket(u8* data, u64* timestamp);
int PlatformMpRecvHostPacket(u8* data, u64* timestamp, void* userData);
u16 PlatformMpRecvReplies(u8* data, u64 timestamp, u16 aidMask);
int PlatformNetSendPacket(const u8* data, int length, void* userData);
int PlatformNetRecvPacket(u8* data, void* userData);
void PlatformCameraStart(int num, void* userData);
void PlatformCameraStop(int num, void* userData);
void PlatformCameraCaptureFrame(int num, u32* frame, int width, int height, bool yuv, void* userData);
void PlatformMicStart(void* userData);
void PlatformMicStop(void* userData);
int PlatformMicReadInput(s16* data, int maxLength, void* userData);
struct PlatformAacDecoder;
PlatformAacDecoder* PlatformAacInit();
void PlatformAacFree(PlatformAacDecoder* decoder);
// One stream format (sample rate, 1 or 2 channels); a frame decodes into
// 1024 interleaved stereo pairs, left first.
bool PlatformAacConfigure(PlatformAacDecoder* decoder, int sampleRate, int channels);
bool PlatformAacDecodeFrame(PlatformAacDecoder* decoder, const u8* input, int length, s16* output, int outputSize);
bool PlatformAddonKeyDown(int key, void* userData);
void PlatformRumbleSet(bool state);
void PlatformRumbleStart(int durationMs, void* userData);
float PlatformMotionQuery(int query, void* userData);

// Save file beside the ROM and the count of completed writes (the save
// indicator watches it). Set by the front end.
extern std::string SavePath;
extern u32 SaveWriteCount;
// Save writes that wrote nothing, and why the latest write did not (empty
// once one succeeds): the front end tells the player.
extern u32 SaveWriteFailures;
extern std::string SaveWriteError;

} // namespace Tessarin
