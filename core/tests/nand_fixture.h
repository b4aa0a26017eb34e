// A DSi NAND image built in a test: a sparse image file with the console
// footer, an enciphered partition table at offset 0 and a FAT volume
// formatted in the main partition through the image's own cipher.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/dsi/nand.h"
#include "core/fat/fat_vol.h"

namespace Tessarin::testing {

constexpr u8 kNandKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                             0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr u8 kNandCid[16] = {0x4E, 0x41, 0x4E, 0x44, 0x2D, 0x43, 0x49, 0x44,
                             0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
constexpr u64 kNandConsoleId = 0x08A1B2C3D4E5F607ull;
constexpr u64 kNandPartitionBytes = 8 << 20;

class NandImageFile {
public:
    explicit NandImageFile(const std::string& name, u64 partitionBytes = kNandPartitionBytes) {
        dir = std::filesystem::temp_directory_path() / ("fen_nand_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "nand.bin").string();
        imageLength = DSi_NAND::kFatPartitionOffset + partitionBytes;
        Build(partitionBytes);
    }
    ~NandImageFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    DSi_NAND::NANDImage Open() const {
        return DSi_NAND::NANDImage(PlatformOpenFile(path, kFileRead | kFileWrite), kNandKey);
    }
    std::string HostPath(const std::string& name) const { return (dir / name).string(); }
    u64 FileLength() const { return std::filesystem::file_size(path); }

    // Plain bytes of the image at an offset, through a fresh image object.
    std::vector<u8> Deciphered(u64 offset, u32 count) const {
        DSi_NAND::NANDImage image = Open();
        std::vector<u8> out(count);
        image.ReadBlock(offset, count, out.data());
        return out;
    }
    void Encipher(u64 offset, const std::vector<u8>& plain) const {
        DSi_NAND::NANDImage image = Open();
        image.WriteBlock(offset, plain.size(), plain.data());
    }

    std::filesystem::path dir;
    std::string path;
    u64 imageLength = 0;

private:
    void Build(u64 partitionBytes) {
        PlatformFile* f = PlatformOpenFile(path, kFileWrite);
        DSi_NAND::NANDImage::WriteFooter(f, imageLength, kNandCid, kNandConsoleId);
        PlatformCloseFile(f);

        DSi_NAND::NANDImage image = Open();
        u8 mbr[512] = {};
        u8* entry = mbr + 0x1BE;
        entry[4] = 0x06;
        StoreLE<u32>(entry + 8, u32(DSi_NAND::kFatPartitionOffset / 512));
        StoreLE<u32>(entry + 12, u32(partitionBytes / 512));
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        image.WriteBlock(0, 512, mbr);

        FatVolSetStorageCallbacks(
            [&image](u8* b, u32 first, u32 n) {
                return u32(image.ReadBlock(DSi_NAND::kFatPartitionOffset + u64(first) * 512, u64(n) * 512, b) / 512);
            },
            [&image](const u8* d, u32 first, u32 n) {
                return u32(image.WriteBlock(DSi_NAND::kFatPartitionOffset + u64(first) * 512, u64(n) * 512, d) / 512);
            },
            u32(partitionBytes / 512));
        FatVolFormatOptions options;
        options.kind = kFatFormatFat | kFatFormatNoPartition;
        options.fatCopies = 2;
        options.align = 1;
        options.rootEntries = 512;
        options.clusterSize = 512;
        u8 work[512];
        formatResult = FatVolFormat("0:", &options, work, sizeof work);
        FatVolClearStorageCallbacks();
    }

public:
    u32 formatResult = 0;
};

} // namespace Tessarin::testing
