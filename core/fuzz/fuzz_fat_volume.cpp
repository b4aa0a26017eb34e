// A FAT volume image mounted by the core's FAT library: every directory is
// listed and every file read, then files and folders are made, written,
// renamed, cut and removed.
//
// Input: the first bytes of a 1 MiB disk image; the rest reads as zeros.
#include <cstring>
#include <string>
#include <vector>

#include "core/fat/fat_vol.h"
#include "core/fuzz/fuzz_common.h"

using namespace fenfuzz;
using namespace Tessarin;

namespace {

constexpr u32 kSectors = 2048;
constexpr u32 kMaxEntries = 4096;
constexpr u32 kMaxDepth = 8;
constexpr u32 kMaxRead = 16384;

struct Walk {
    std::vector<std::string> files, dirs;
    u32 entries = 0;

    void Dir(const std::string& path, u32 depth) {
        FatVolDir dir;
        if (FatVolOpenDir(&dir, path.c_str()) != FatOk) return;
        FatVolEntryInfo info;
        std::vector<std::string> below;
        while (entries < kMaxEntries && FatVolReadDir(&dir, &info) == FatOk && info.longName[0]) {
            entries++;
            std::string inner = path + "/" + info.longName;
            if (info.attributes & kFatAttrDirectory) {
                if (std::strcmp(info.longName, ".") && std::strcmp(info.longName, "..")) below.push_back(inner);
            } else {
                files.push_back(inner);
            }
        }
        FatVolCloseDir(&dir);
        for (const std::string& d : below) {
            dirs.push_back(d);
            if (depth + 1 < kMaxDepth) Dir(d, depth + 1);
        }
    }
};

void ReadFile(const std::string& path) {
    FatVolFile f;
    if (FatVolOpen(&f, path.c_str(), kFatRead) != FatOk) return;
    std::vector<u8> buffer(kMaxRead);
    u32 read = 0;
    FatVolRead(&f, buffer.data(), std::min(f.size, kMaxRead), &read);
    if (f.size > 600) {
        FatVolSeek(&f, f.size - 600);
        FatVolRead(&f, buffer.data(), 600, &read);
    }
    FatVolClose(&f);
}

void WriteVolumeFile(const char* path, u8 mode, u32 length) {
    FatVolFile f;
    if (FatVolOpen(&f, path, mode) != FatOk) return;
    std::vector<u8> data(length, 0x5A);
    u32 written = 0;
    FatVolWrite(&f, data.data(), length, &written);
    FatVolClose(&f);
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    WriteSeed(dir, "formatted", SmallFatImage(kSectors));
    WriteSeed(dir, "blank", {});
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    std::vector<u8> disk(size_t(kSectors) * 512);
    std::memcpy(disk.data(), data, std::min(size, disk.size()));
    InstallMemoryDisk(disk);
    FatVolVolume volume;
    if (FatVolMount(&volume, "0:", true) == FatOk) {
        Walk walk;
        walk.Dir("0:", 0);
        for (const std::string& f : walk.files) {
            FatVolEntryInfo info;
            FatVolStat(f.c_str(), &info);
            ReadFile(f);
        }
        u32 freeClusters;
        FatVolVolume* v;
        FatVolGetFree("0:", &freeClusters, &v);

        if (!walk.files.empty()) {
            WriteVolumeFile(walk.files[0].c_str(), kFatWrite | kFatOpenAppend, 700);
            FatVolFile f;
            if (FatVolOpen(&f, walk.files.back().c_str(), kFatWrite) == FatOk) {
                FatVolSeek(&f, f.size / 2);
                FatVolTruncate(&f);
                FatVolClose(&f);
            }
        }
        FatVolMkdir("0:/fuzz");
        WriteVolumeFile("0:/fuzz/A new file with a long name.bin", kFatWrite | kFatCreateAlways, 5000);
        FatVolRename("0:/fuzz/A new file with a long name.bin", "0:/renamed.bin");
        FatVolChmod("0:/renamed.bin", kFatAttrReadOnly, kFatAttrReadOnly);
        FatVolChmod("0:/renamed.bin", 0, kFatAttrReadOnly);
        FatVolUnlink("0:/renamed.bin");
        for (const std::string& f : walk.files) FatVolUnlink(f.c_str());
        for (auto it = walk.dirs.rbegin(); it != walk.dirs.rend(); ++it) FatVolUnlink(it->c_str());
        FatVolGetFree("0:", &freeClusters, &v);
    }
    FatVolMount(nullptr, "0:", false);
    FatVolClearStorageCallbacks();
    return 0;
}
