// Replay files: header with the starting save image, then 6-byte frame records.
#include "frontend/replay.h"

#include "frontend/frontend.h"
#include "frontend/settings.h"

std::FILE* ReplayFile = nullptr;
std::vector<u8> ReplayBuffer;

namespace {

void WriteU32(std::FILE* file, u32 value) {
    const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                         static_cast<u8>(value >> 24)};
    std::fwrite(bytes, 1, 4, file);
}

} // namespace

void ReplayStart(const std::string& folder, const std::vector<u8>& saveImage) {
    const std::string last = folder + "replay_last.rpl", previous = folder + "replay_previous.rpl";
    std::remove(previous.c_str());
    std::rename(last.c_str(), previous.c_str());
    // Close-on-exec: a relaunched program must not inherit this run's replay.
    ReplayFile = std::fopen(last.c_str(), "wbe");
    if (!ReplayFile) return;
    ReplayBuffer.reserve(kReplayFlushBytes + kReplayRecordSize);
    static const char kMagic[8] = "FENRPL1";
    std::fwrite(kMagic, 1, sizeof kMagic, ReplayFile);
    WriteU32(ReplayFile, static_cast<u32>(saveImage.size()));
    if (!saveImage.empty()) std::fwrite(saveImage.data(), 1, saveImage.size(), ReplayFile);
    WriteU32(ReplayFile, 0);
    std::fflush(ReplayFile);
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
    if (!ReplayFile) return;
    const auto record = MakeReplayRecord(keys, touching, touchX, touchY);
    ReplayBuffer.insert(ReplayBuffer.end(), record.begin(), record.end());
    if (ReplayBuffer.size() >= kReplayFlushBytes) FlushReplayBuffer();
}

void FlushReplayBuffer() {
    if (!ReplayFile || ReplayBuffer.empty()) return;
    std::fwrite(ReplayBuffer.data(), 1, ReplayBuffer.size(), ReplayFile);
    std::fflush(ReplayFile);
    ReplayBuffer.clear();
}
