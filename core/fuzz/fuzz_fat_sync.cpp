// An SD card image that mirrors a host folder: the storage is created over the
// image (which prunes it against the empty folder), the emulated software
// writes the image back over the volume, and destroying the storage carries
// the volume into the folder. What lands in the folder can never be more than
// the volume holds.
//
// Input: the first bytes of a 1 MiB disk image; the rest reads as zeros.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/fat/fat_storage.h"
#include "core/fuzz/fuzz_common.h"

using namespace fenfuzz;
using namespace Tessarin;
namespace fs = std::filesystem;

namespace {

constexpr u64 kImageSize = 1u << 20;

void WriteImage(const std::string& path, const u8* data, size_t size) {
    WriteFile(path, data, std::min<size_t>(size, kImageSize));
    fs::resize_file(path, kImageSize);
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    WriteSeed(dir, "formatted", SmallFatImage(kImageSize / 512));
    WriteSeed(dir, "blank", {});
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static const std::string scratch = FreshScratch("sync");
    const std::string host = scratch + "/host", image = scratch + "/sd.img";
    std::error_code ec;
    RemoveTree(host);
    fs::remove(image + ".idx", ec);
    fs::create_directories(host);
    WriteImage(image, data, size);
    {
        FATStorage card(image, kImageSize, false, host);
        // What the emulated software writes goes straight to the sectors.
        std::vector<u8> sectors(kImageSize);
        std::memcpy(sectors.data(), data, std::min<size_t>(size, kImageSize));
        card.WriteSectors(0, kImageSize / 512, sectors.data());
    }
    u64 entries = 0, bytes = 0;
    for (fs::recursive_directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        entries++;
        if (it->is_regular_file(ec)) bytes += it->file_size(ec);
    }
    if (entries > kImageSize / 32 || bytes > kImageSize) {
        std::fprintf(stderr, "a %llu-byte volume put %llu entries and %llu bytes into the host folder\n",
                     (unsigned long long)kImageSize, (unsigned long long)entries, (unsigned long long)bytes);
        std::abort();
    }
    return 0;
}
