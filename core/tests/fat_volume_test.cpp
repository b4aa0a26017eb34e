#include <gtest/gtest.h>

#include <vector>

#include "core/fat/fat_vol.h"
#include "core/tests/fat_test_disk.h"

namespace Tessarin {
namespace fat_volume_test {
namespace {

using testing::MemoryDisk;
using testing::ScopedVolume;

u32 Format(MemoryDisk& disk, u8 kind, u32 clusterBytes = 0, u8 copies = 1, u32 workLength = 512) {
    disk.Install();
    FatVolFormatOptions opt;
    opt.kind = kind;
    opt.fatCopies = copies;
    opt.align = 1;
    opt.rootEntries = 512;
    opt.clusterSize = clusterBytes;
    std::vector<u8> work(workLength);
    u32 r = FatVolFormat("0:", &opt, work.data(), workLength);
    FatVolClearStorageCallbacks();
    return r;
}

TEST(FatFormat, GeometryOfEachKind) {
    struct Case {
        const char* what;
        u32 sectors;
        u8 kind;
        u8 type;
        u32 volumeStart;
        u32 perCluster;
        u32 reserved;
        u32 fatSectors;
        u32 clusters;
        u8 partitionType;
    };
    const Case cases[] = {
        {"512 MiB FAT16", 1048576, 0x01, kFatType16, 63, 16, 1, 256, 65514, 0x06},
        {"1 GiB FAT32", 2097152, 0x02, kFatType32, 63, 16, 32, 1024, 131002, 0x0C},
        {"4 MiB FAT12", 8192, 0x01, kFatType12, 63, 2, 1, 12, 4042, 0x01},
        {"unpartitioned 16 MiB FAT16", 32768, 0x01 | kFatFormatNoPartition, kFatType16, 0, 4, 1, 33, 8175, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDisk disk(c.sectors);
        ASSERT_EQ(Format(disk, c.kind), u32(FatOk));
        const u32 b = c.volumeStart;
        auto boot = disk.Sector(b);
        EXPECT_EQ(boot[0], 0xEB);
        EXPECT_EQ(std::memcmp(&boot[3], "MSDOS5.0", 8), 0);
        EXPECT_EQ(disk.Get16(b, 11), 512);
        EXPECT_EQ(boot[13], c.perCluster);
        EXPECT_EQ(disk.Get16(b, 14), c.reserved);
        EXPECT_EQ(boot[16], 1);
        EXPECT_EQ(boot[21], 0xF8);
        EXPECT_EQ(disk.Get32(b, 28), c.volumeStart);
        EXPECT_EQ(disk.Get16(b, 510), 0xAA55);
        const u32 n = c.sectors - c.volumeStart;
        if (n <= 0xFFFF)
            EXPECT_EQ(disk.Get16(b, 19), n);
        else
            EXPECT_EQ(disk.Get32(b, 32), n);
        if (c.type == kFatType32) {
            EXPECT_EQ(disk.Get16(b, 17), 0);
            EXPECT_EQ(disk.Get32(b, 36), c.fatSectors);
            EXPECT_EQ(disk.Get32(b, 44), 2u);
            EXPECT_EQ(disk.Get16(b, 48), 1);
            EXPECT_EQ(disk.Get16(b, 50), 6);
            EXPECT_EQ(std::memcmp(&boot[82], "FAT32   ", 8), 0);
            EXPECT_EQ(disk.Sector(b + 6), boot) << "backup boot sector";
            EXPECT_EQ(disk.Get32(b + 1, 0), 0x41615252u);
            EXPECT_EQ(disk.Get32(b + 1, 488), c.clusters - 1);
            EXPECT_EQ(disk.Get32(b + 1, 492), 2u);
            EXPECT_EQ(disk.Sector(b + 7), disk.Sector(b + 1));
            EXPECT_EQ(disk.Get32(b + c.reserved, 8), 0x0FFFFFFFu) << "root cluster ends its chain";
        } else {
            EXPECT_EQ(disk.Get16(b, 17), 512);
            EXPECT_EQ(disk.Get16(b, 22), c.fatSectors);
            EXPECT_EQ(boot[38], 0x29);
            EXPECT_EQ(std::memcmp(&boot[54], "FAT     ", 8), 0);
            auto fat = disk.Sector(b + c.reserved);
            EXPECT_EQ(fat[0], 0xF8);
            EXPECT_EQ(fat[1], 0xFF);
            EXPECT_EQ(fat[2], 0xFF);
            EXPECT_EQ(fat[3], c.type == kFatType16 ? 0xFF : 0x00);
        }
        if (c.partitionType) {
            EXPECT_EQ(disk.Sector(0)[450], c.partitionType);
            EXPECT_EQ(disk.Get32(0, 454), 63u);
            EXPECT_EQ(disk.Get32(0, 458), n);
            EXPECT_EQ(disk.Get16(0, 510), 0xAA55);
        }

        disk.Install();
        ScopedVolume v;
        ASSERT_EQ(v.mountResult, u32(FatOk));
        EXPECT_EQ(v.volume.fatType, c.type);
        EXPECT_EQ(v.volume.fatEntries - 2, c.clusters);
        EXPECT_EQ(v.volume.volumeStart, c.volumeStart);
        u32 freeClusters = 0;
        FatVolVolume* vp;
        ASSERT_EQ(FatVolGetFree("0:", &freeClusters, &vp), u32(FatOk));
        EXPECT_EQ(freeClusters, c.type == kFatType32 ? c.clusters - 1 : c.clusters);
    }
}

TEST(FatFormat, SizeLimitsAndBadOptions) {
    struct Case {
        u32 sectors;
        u8 kind;
        u32 clusterBytes;
        u32 result;
    };
    // clang-format off
    const Case cases[] = {
        {191, 0x01, 0, FatOk},              // 128 sectors after the partition offset
        {190, 0x01, 0, FatFormatAborted},
        {100, 0x01 | 0x08, 0, FatFormatAborted},
        {127, 0x01 | 0x08, 0, FatFormatAborted},
        {32768, 0x02, 512, FatFormatAborted},  // too few clusters for FAT32, size fixed
        {32768, 0x02, 0, FatFormatAborted},    // halves down to one sector, still too few
        {32768, 0x00, 0, FatInvalidParameter},
    };
    // clang-format on
    for (const Case& c : cases) {
        MemoryDisk disk(c.sectors);
        EXPECT_EQ(Format(disk, c.kind, c.clusterBytes), c.result) << c.sectors << " kind " << int(c.kind);
    }
    MemoryDisk disk(4096);
    disk.Install();
    u8 small[511];
    EXPECT_EQ(FatVolFormat("0:", nullptr, small, sizeof small), u32(FatNoWorkBuffer));
    FatVolClearStorageCallbacks();
}

TEST(FatVolume, DrivePrefixes) {
    MemoryDisk disk(8192);
    ASSERT_EQ(Format(disk, 0x01), u32(FatOk));
    disk.Install();
    ScopedVolume v;
    FatVolEntryInfo info;
    EXPECT_EQ(FatVolStat("1:/x", &info), u32(FatInvalidDrive));
    EXPECT_EQ(FatVolStat("10:/x", &info), u32(FatInvalidDrive));
    EXPECT_EQ(FatVolStat("0:/x", &info), u32(FatNoFile));
    EXPECT_EQ(FatVolStat("/x", &info), u32(FatNoFile));
    EXPECT_EQ(FatVolStat(nullptr, &info), u32(FatInvalidDrive));
}

TEST(FatVolume, WithoutVolumeOrFilesystem) {
    MemoryDisk disk(8192);
    disk.Install();
    FatVolEntryInfo info;
    FatVolMount(nullptr, "0:", false);
    EXPECT_EQ(FatVolStat("0:/x", &info), u32(FatNoVolume));
    {
        ScopedVolume v;
        EXPECT_EQ(v.mountResult, u32(FatNoFilesystem)) << "a blank disk holds no volume";
    }
}

TEST(FatVolume, ReadOnlyStorageRefusesWrites) {
    MemoryDisk disk(8192);
    ASSERT_EQ(Format(disk, 0x01), u32(FatOk));
    disk.Install(false);
    u8 work[512];
    EXPECT_EQ(FatVolFormat("0:", nullptr, work, sizeof work), u32(FatWriteProtected));
    ScopedVolume v;
    EXPECT_EQ(v.mountResult, u32(FatOk));
    FatVolFile f;
    EXPECT_EQ(FatVolOpen(&f, "0:/a.txt", kFatWrite | kFatCreateAlways), u32(FatWriteProtected));
    EXPECT_EQ(FatVolMkdir("0:/d"), u32(FatWriteProtected));
    FatVolDir d;
    EXPECT_EQ(FatVolOpenDir(&d, "0:/"), u32(FatOk)) << "reading still works";
}

TEST(FatVolume, SecondFatMirrorsTheFirst) {
    MemoryDisk disk(8192);
    ASSERT_EQ(Format(disk, 0x01 | kFatFormatNoPartition, 0, 2), u32(FatOk));
    disk.Install();
    ScopedVolume v;
    ASSERT_EQ(v.mountResult, u32(FatOk));
    ASSERT_EQ(v.volume.fatCopies, 2);
    FatVolFile f;
    ASSERT_EQ(FatVolOpen(&f, "0:/data.bin", kFatWrite | kFatCreateAlways), u32(FatOk));
    std::vector<u8> bytes(20000, 0x5A);
    u32 written;
    ASSERT_EQ(FatVolWrite(&f, bytes.data(), u32(bytes.size()), &written), u32(FatOk));
    ASSERT_EQ(FatVolClose(&f), u32(FatOk));
    for (u32 s = 0; s < v.volume.fatSectors; s++)
        EXPECT_EQ(disk.Sector(v.volume.fatStart + s), disk.Sector(v.volume.fatStart + v.volume.fatSectors + s))
            << "FAT sector " << s;
}

TEST(FatVolume, ChainsAllocateAndFree) {
    MemoryDisk disk(8192);
    ASSERT_EQ(Format(disk, 0x01 | kFatFormatNoPartition), u32(FatOk));
    disk.Install();
    ScopedVolume v;
    FatVolVolume* vol = &v.volume;
    u32 before;
    ASSERT_EQ(FatVolGetFree("0:", &before, &vol), u32(FatOk));
    u32 a = FatVolAllocCluster(vol, 0);
    u32 b = FatVolAllocCluster(vol, a);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(FatVolAllocCluster(vol, a), b) << "an existing next cluster is returned";
    EXPECT_EQ(FatVolReadFatEntry(vol, a), b);
    EXPECT_GE(FatVolReadFatEntry(vol, b), 0xFF8u) << "FAT12 end of chain";
    EXPECT_EQ(vol->freeClusters, before - 2);
    EXPECT_EQ(FatVolFreeChain(vol, a, 0), u32(FatOk));
    EXPECT_EQ(vol->freeClusters, before);
    EXPECT_EQ(FatVolReadFatEntry(vol, a), 0u);
    EXPECT_EQ(FatVolReadFatEntry(vol, 1), 1u) << "out of range";
    EXPECT_EQ(FatVolFreeChain(vol, vol->fatEntries, 0), u32(FatInternalError));
}

TEST(FatVolume, CurrentTimeIsAFatStamp) {
    u32 t = FatVolCurrentTime();
    EXPECT_GE(t >> 25, 40u) << "year 2020 or later";
    u32 month = (t >> 21) & 15, day = (t >> 16) & 31;
    EXPECT_TRUE(month >= 1 && month <= 12);
    EXPECT_TRUE(day >= 1 && day <= 31);
    EXPECT_LT((t >> 11) & 31, 24u);
}

} // namespace
} // namespace fat_volume_test
} // namespace Tessarin
