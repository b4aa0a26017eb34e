// Test storage for the FAT library: a sparse in-memory disk (unwritten
// sectors read as zeros, so volumes of a gigabyte cost only what is written),
// a scoped volume registration, and a check of a volume with fsck.fat.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/fat/fat_vol.h"

namespace Tessarin::testing {

struct MemoryDisk {
    explicit MemoryDisk(u32 count) : sectors(count) {}

    void Install(bool writable = true) {
        FatVolReadFn read = [this](u8* buffer, u32 first, u32 count) -> u32 {
            for (u32 i = 0; i < count; i++) {
                if (first + i >= sectors) return i;
                auto it = data.find(first + i);
                if (it == data.end())
                    std::memset(buffer + i * 512, 0, 512);
                else
                    std::memcpy(buffer + i * 512, it->second.data(), 512);
            }
            return count;
        };
        FatVolWriteFn write = [this](const u8* src, u32 first, u32 count) -> u32 {
            for (u32 i = 0; i < count; i++) {
                if (first + i >= sectors) return i;
                std::memcpy(data[first + i].data(), src + i * 512, 512);
                writes++;
            }
            return count;
        };
        FatVolSetStorageCallbacks(read, writable ? write : FatVolWriteFn(), sectors);
    }

    // The sector's bytes, zeros when never written.
    std::array<u8, 512> Sector(u32 s) const {
        auto it = data.find(s);
        if (it == data.end()) return {};
        return it->second;
    }
    u16 Get16(u32 s, u32 at) const {
        auto b = Sector(s);
        return u16(b[at] | b[at + 1] << 8);
    }
    u32 Get32(u32 s, u32 at) const { return Get16(s, at) | u32(Get16(s, at + 2)) << 16; }

    // Writes the volume that starts at `start` into a sparse host file.
    bool Export(const std::string& path, u32 start) const {
        u32 total = Get16(start, 19);
        if (total == 0) total = Get32(start, 32);
        int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        if (fd < 0) return false;
        bool ok = ::ftruncate(fd, off_t(total) * 512) == 0;
        for (const auto& [s, bytes] : data)
            if (s >= start && s < start + total)
                ok = ok && ::pwrite(fd, bytes.data(), 512, off_t(s - start) * 512) == 512;
        ::close(fd);
        return ok;
    }

    u32 sectors;
    u64 writes = 0;
    std::map<u32, std::array<u8, 512>> data;
};

// Registers a volume object for the test's lifetime.
struct ScopedVolume {
    ScopedVolume() { mountResult = FatVolMount(&volume, "0:", true); }
    ~ScopedVolume() {
        FatVolMount(nullptr, "0:", false);
        FatVolClearStorageCallbacks();
    }
    FatVolVolume volume;
    u32 mountResult;
};

inline bool HaveFsck() { return std::system("command -v fsck.fat >/dev/null 2>&1") == 0; }

// Runs fsck.fat -n (no changes) on an image file; the exit status and output.
inline std::pair<int, std::string> RunFsck(const std::string& path) {
    std::string cmd = "fsck.fat -n '" + path + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {-1, "popen failed"};
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

inline std::string TempPath(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("fen_fat_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

} // namespace Tessarin::testing
