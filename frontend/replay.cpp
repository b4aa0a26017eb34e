// Replay files: header with the starting save image, then 6-byte frame records.
#include "frontend/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/platform.h"
#include "frontend/frontend.h"
#include "frontend/notices.h"
#include "frontend/settings.h"

std::FILE* ReplayFile = nullptr;
std::vector<u8> ReplayBuffer;

namespace {

// The disk that holds the save and the room its writes need there.
bool roomKept = false;
dev_t saveDisk = 0;
u64 saveRoom = 0;
// Set when this run's replay stopped short: nothing more is written to it.
bool replayStopped = false;
u64 recordsWritten = 0;

void PutU32(std::vector<u8>& bytes, u32 value) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<u8>(value >> (8 * i)));
}

} // namespace

bool TakesTheSavesRoom(int fd, u64 bytes, u64 spared, char* why, size_t whySize) {
    struct stat info;
    struct statfs disk;
    if (!roomKept || fstat(fd, &info) != 0 || info.st_dev != saveDisk || fstatfs(fd, &disk) != 0) return false;
    const u64 free = static_cast<u64>(disk.f_bavail) * static_cast<u64>(disk.f_bsize);
    const u64 kept = saveRoom > spared ? saveRoom - spared : 0;
    if (free >= bytes + kept) return false;
    std::snprintf(why, whySize, "the disk has %llu bytes free, and the game's saves need %llu of them",
                  static_cast<unsigned long long>(free), static_cast<unsigned long long>(kept));
    return true;
}

namespace {

void StopReplay(const char* why) {
    replayStopped = true;
    char text[512];
    std::snprintf(text, sizeof text, "[replay] replay_last.rpl stops after %llu frames: %s.",
                  static_cast<unsigned long long>(recordsWritten), why);
    std::fprintf(stderr, "%s\n", text);
    WriteToStartingErrorOutput(text);
}

} // namespace

void KeepRoomForSaves(const std::string& saveFolder, u64 bytes) {
    struct stat info;
    roomKept = stat(saveFolder.empty() ? "." : saveFolder.c_str(), &info) == 0;
    saveDisk = roomKept ? info.st_dev : 0;
    saveRoom = bytes;
}

std::string ReplayStart(const std::string& folder, const std::vector<u8>& saveImage) {
    replayStopped = false;
    recordsWritten = 0;
    const std::string last = folder + "replay_last.rpl", previous = folder + "replay_previous.rpl";
    std::vector<u8> header{'F', 'E', 'N', 'R', 'P', 'L', '1', 0};
    PutU32(header, static_cast<u32>(saveImage.size()));
    header.insert(header.end(), saveImage.begin(), saveImage.end());
    PutU32(header, 0);

    // The header is written whole under another name first: a replay that
    // can't be written must not push the last run's out.
    const std::string fresh = last + "." + std::to_string(getpid()) + ".tmp";
    unlink(fresh.c_str());
    // Close-on-exec: a relaunched program must not inherit this run's replay.
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::string problem;
    char why[256];
    if (fd < 0)
        problem = std::strerror(errno);
    else if (TakesTheSavesRoom(fd, header.size(), 0, why, sizeof why))
        problem = why;
    else if (!Tessarin::PlatformWriteAll(fd, header.data(), header.size()))
        problem = std::strerror(errno);
    if (problem.empty()) {
        // One without a whole header is no replay: it pushes none out.
        struct stat info;
        if (stat(last.c_str(), &info) == 0 && static_cast<u64>(info.st_size) >= kReplayHeaderBytes) {
            std::remove(previous.c_str());
            if (std::rename(last.c_str(), previous.c_str()) != 0) {
                const std::string refusal = Tessarin::PlatformReplaceRefusal(last);
                problem = refusal.empty() ? std::strerror(errno) : refusal;
            }
        }
        if (problem.empty() && std::rename(fresh.c_str(), last.c_str()) != 0) {
            const std::string refusal = Tessarin::PlatformReplaceRefusal(last);
            problem = refusal.empty() ? std::strerror(errno) : refusal;
        }
    }
    if (!problem.empty()) {
        if (fd >= 0) close(fd);
        unlink(fresh.c_str());
        return problem;
    }
    ReplayFile = fdopen(fd, "wb");
    if (!ReplayFile) {
        close(fd);
        return std::strerror(errno);
    }
    ReplayBuffer.reserve(kReplayFlushBytes + kReplayRecordSize);
    return {};
}

std::array<u8, kReplayRecordSize> MakeReplayRecord(u32 keys, bool touching, u32 touchX, u32 touchY) {
    const Settings& s = SettingsBlock;
    const u8 enhancements = (s.any_starter != 0) | (s.team_control != 0) << 1 | (s.gentle_hunger != 0) << 2 |
                            (s.keep_items != 0) << 3 | (s.iq_per_level != 0) << 4 | (s.team_exp != 0) << 5;
    return {static_cast<u8>(keys),
            static_cast<u8>((keys >> 8) & 0x0F),
            static_cast<u8>(touching | (WidescreenColumns != 0) << 1),
            static_cast<u8>(touchX),
            static_cast<u8>(touchY),
            enhancements};
}

void ReplayAppend(u32 keys, bool touching, u32 touchX, u32 touchY) {
    if (!ReplayFile || replayStopped) return;
    const auto record = MakeReplayRecord(keys, touching, touchX, touchY);
    ReplayBuffer.insert(ReplayBuffer.end(), record.begin(), record.end());
    if (ReplayBuffer.size() >= kReplayFlushBytes) FlushReplayBuffer();
}

void FlushReplayBuffer() {
    if (!ReplayFile || ReplayBuffer.empty()) return;
    if (replayStopped) {
        ReplayBuffer.clear();
        return;
    }
    const int fd = fileno(ReplayFile);
    char why[256];
    if (TakesTheSavesRoom(fd, ReplayBuffer.size(), 0, why, sizeof why)) {
        StopReplay(why);
    } else {
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (Tessarin::PlatformWriteAll(fd, ReplayBuffer.data(), ReplayBuffer.size())) {
            recordsWritten += ReplayBuffer.size() / kReplayRecordSize;
        } else {
            // Whole records only: what a full disk cut off goes.
            const int error = errno;
            if (end >= 0 && ftruncate(fd, end) == 0) lseek(fd, end, SEEK_SET);
            StopReplay(std::strerror(error));
        }
    }
    ReplayBuffer.clear();
}
