#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "core/dsi/aes_engine.h"
#include "core/dsi/nand.h"
#include "core/tests/console_fixture.h"
#include "core/tests/nand_fixture.h"

namespace Tessarin {
namespace nand_test {
namespace {

using namespace DSi_NAND;
using testing::NandImageFile;
using testing::StderrCapture;

std::vector<u8> Pattern(u32 length, u8 seed) {
    std::vector<u8> v(length);
    for (u32 i = 0; i < length; i++) v[i] = u8(i * 13 + seed + (i >> 8));
    return v;
}

std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteHost(const std::string& path, const std::vector<u8>& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

TEST(NandImage, FooterNamesTheConsoleAndTheImageIsStoredEnciphered) {
    NandImageFile file("footer");
    ASSERT_EQ(file.formatResult, u32(FatOk));
    NANDImage image = file.Open();
    ASSERT_TRUE(image.IsOpen());
    EXPECT_EQ(image.ConsoleId(), testing::kNandConsoleId);
    EXPECT_EQ(std::memcmp(image.Cid(), testing::kNandCid, 16), 0);
    EXPECT_EQ(image.Length(), file.imageLength);

    u8 raw[512], plain[512];
    ASSERT_EQ(image.ReadRaw(0, 512, raw), 512u);
    ASSERT_EQ(image.ReadBlock(0, 512, plain), 512u);
    EXPECT_EQ(plain[510] | plain[511] << 8, 0xAA55) << "the partition table deciphers";
    EXPECT_NE(raw[510] | raw[511] << 8, 0xAA55) << "and is not stored in the clear";
    EXPECT_EQ(LoadLE<u32>(plain + 0x1BE + 8), u32(kFatPartitionOffset / 512));
}

// The console's own software deciphers the NAND with the AES unit in CTR
// mode; the image's file access must agree with it byte for byte.
TEST(NandImage, AesUnitInCounterModeDeciphersWhatTheFileAccessReads) {
    NandImageFile file("aes");
    NANDImage image = file.Open();
    const u64 offset = kFatPartitionOffset; // the volume's boot sector
    u8 raw[64], plain[64];
    image.ReadRaw(offset, 64, raw);
    image.ReadBlock(offset, 64, plain);

    // Counter register: the first 16 bytes of SHA-1(CID) as a little-endian
    // number, plus the index of the 16-byte block.
    u8 digest[SHA_DIGEST_LENGTH];
    SHA1(testing::kNandCid, 16, digest);
    u8 counter[16];
    std::memcpy(counter, digest, 16);
    u64 add = offset / 16;
    for (int i = 0; i < 16 && add; i++) {
        u64 sum = counter[i] + (add & 0xFF);
        counter[i] = u8(sum);
        add = (add >> 8) + (sum >> 8);
    }

    auto nds = testing::MakeConsole();
    DSi_AESEngine aes(*nds);
    aes.Reset();
    for (u32 at = 0; at < 16; at += 4) {
        aes.WriteKeyNormal(0, at, LoadLE<u32>(testing::kNandKey + at), 0xFFFFFFFF);
        aes.WriteIv(at, LoadLE<u32>(counter + at), 0xFFFFFFFF);
    }
    aes.WriteBlockCount(4u << 16);
    aes.WriteControl(1u << 31 | 1u << 24 | 2u << 28);
    u8 out[64];
    u32 n = 0;
    for (u32 at = 0; at < 64; at += 4) {
        aes.WriteInputFifo(LoadLE<u32>(raw + at));
        while (aes.outputFifo.Level()) StoreLE<u32>(out + 4 * n++, aes.ReadOutputFifo());
    }
    ASSERT_EQ(n, 16u);
    EXPECT_EQ(std::vector<u8>(out, out + 64), std::vector<u8>(plain, plain + 64));
    EXPECT_EQ(plain[0], 0xEB) << "a FAT boot sector";
}

TEST(NandImage, MoveTakesTheFileOver) {
    NandImageFile file("move");
    NANDImage a = file.Open();
    PlatformFile* f = a.File();
    NANDImage b(std::move(a));
    EXPECT_EQ(a.File(), nullptr);
    EXPECT_EQ(b.File(), f);
    NANDImage c = file.Open();
    c = std::move(b); // closes c's own file first
    EXPECT_EQ(c.File(), f);
    EXPECT_EQ(b.File(), nullptr);
}

TEST(NandMount, FilesWrittenReadBackAfterARemount) {
    NandImageFile file("files");
    const std::vector<u8> hwS = Pattern(kHwInfoSLength, 1), hwN = Pattern(kHwInfoNLength, 2);
    {
        NANDImage image = file.Open();
        NANDMount mount(image);
        ASSERT_TRUE(mount.IsUsable());
        FatVolMkdir("0:/sys");
        EXPECT_TRUE(mount.ImportFileFromMemory("0:/sys/HWINFO_S.dat", hwS.data(), u32(hwS.size())));
        EXPECT_TRUE(mount.ImportFileFromMemory("0:/sys/HWINFO_N.dat", hwN.data(), u32(hwN.size())));
    }
    NANDImage image = file.Open();
    NANDMount mount(image);
    ASSERT_TRUE(mount.IsUsable());
    std::vector<u8> s(kHwInfoSLength), n(kHwInfoNLength);
    mount.ReadHardwareInfo(s.data(), n.data());
    EXPECT_EQ(s, hwS);
    EXPECT_EQ(n, hwN);
    EXPECT_FALSE(mount.ImportFileFromMemory("0:/sys/empty.dat", hwS.data(), 0));
}

TEST(NandMount, HostFilesTravelBothWays) {
    NandImageFile file("host");
    const std::vector<u8> data = Pattern(10000, 7); // two whole pieces and a short one
    WriteHost(file.HostPath("in.bin"), data);
    NANDImage image = file.Open();
    NANDMount mount(image);
    ASSERT_TRUE(mount.IsUsable());
    EXPECT_TRUE(mount.ImportFile("0:/blob.bin", file.HostPath("in.bin")));
    EXPECT_TRUE(mount.ExportFile("0:/blob.bin", file.HostPath("out.bin")));
    EXPECT_EQ(ReadHost(file.HostPath("out.bin")), std::string(data.begin(), data.end()));
    EXPECT_FALSE(mount.ImportFile("0:/x.bin", file.HostPath("missing.bin")));
    EXPECT_FALSE(mount.ExportFile("0:/missing.bin", file.HostPath("x.bin")));
}

TEST(NandMount, ImportReportsAFullVolume) {
    NandImageFile file("full");
    const std::vector<u8> big = Pattern(u32(testing::kNandPartitionBytes + 4096), 3);
    WriteHost(file.HostPath("big.bin"), big);
    NANDImage image = file.Open();
    NANDMount mount(image);
    StderrCapture err;
    EXPECT_FALSE(mount.ImportFile("0:/big.bin", file.HostPath("big.bin")));
    EXPECT_FALSE(mount.ImportFileFromMemory("0:/big2.bin", big.data(), u32(big.size())));
    EXPECT_NE(err.Text().find("NAND: writing 0:/big.bin failed"), std::string::npos);
}

struct SettingsCase {
    int counter0; // -1: file missing
    int counter1;
    int chosen; // -1: nothing read
};

TEST(NandMount, UserSettingsComeFromTheNewerCopy) {
    const SettingsCase cases[] = {{5, 6, 1}, {255, 0, 0}, {-1, 3, 1}, {4, -1, 0}, {7, 7, 0}, {-1, -1, -1}};
    NandImageFile file("settings");
    NANDImage image = file.Open();
    NANDMount mount(image);
    ASSERT_TRUE(mount.IsUsable());
    FatVolMkdir("0:/shared1");
    for (const SettingsCase& c : cases) {
        const int counters[2] = {c.counter0, c.counter1};
        for (int i = 0; i < 2; i++) {
            std::string path = "0:/shared1/TWLCFG" + std::to_string(i) + ".dat";
            mount.RemoveFile(path.c_str());
            if (counters[i] < 0) continue;
            std::vector<u8> record = Pattern(kUserSettingsLength, u8(0x40 + i));
            record[0x81] = u8(counters[i]);
            mount.ImportFileFromMemory(path.c_str(), record.data(), kUserSettingsLength);
        }
        std::vector<u8> out(kUserSettingsLength, 0xEE);
        EXPECT_EQ(mount.ReadUserSettings(out.data()), c.chosen >= 0) << c.counter0 << "/" << c.counter1;
        if (c.chosen < 0) {
            EXPECT_EQ(out, std::vector<u8>(kUserSettingsLength, 0xEE)) << "output untouched";
        } else {
            std::vector<u8> expect = Pattern(kUserSettingsLength, u8(0x40 + c.chosen));
            expect[0x81] = u8(counters[c.chosen]);
            EXPECT_EQ(out, expect) << c.counter0 << "/" << c.counter1;
        }
    }
}

TEST(NandMount, WritingSettingsWithOneCopyMissingStillWritesTheOther) {
    NandImageFile file("write_settings");
    NANDImage image = file.Open();
    NANDMount mount(image);
    FatVolMkdir("0:/shared1");
    std::vector<u8> old(kUserSettingsLength, 0);
    mount.ImportFileFromMemory("0:/shared1/TWLCFG0.dat", old.data(), kUserSettingsLength);

    std::vector<u8> record = Pattern(kUserSettingsLength, 9);
    UpdateUserSettingsDigest(record.data());
    u8 digest[SHA_DIGEST_LENGTH];
    SHA1(record.data() + 0x88, kUserSettingsLength - 0x88, digest);
    EXPECT_EQ(std::memcmp(record.data(), digest, 20), 0);

    StderrCapture err;
    EXPECT_FALSE(mount.WriteUserSettings(record.data()));
    std::string log = err.Text();
    EXPECT_NE(log.find("NAND: editing file 0:/shared1/TWLCFG1.dat failed: 4\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("TWLCFG0"), std::string::npos) << log;
    std::vector<u8> out(kUserSettingsLength);
    EXPECT_TRUE(mount.ReadUserSettings(out.data()));
    EXPECT_EQ(out, record);
}

TEST(NandMount, RemoveDirectoryTakesReadOnlyEntriesToo) {
    NandImageFile file("remove");
    NANDImage image = file.Open();
    NANDMount mount(image);
    ASSERT_TRUE(mount.IsUsable());
    FatVolMkdir("0:/tree");
    FatVolMkdir("0:/tree/a");
    FatVolMkdir("0:/tree/a/b");
    const u8 byte = 1;
    for (const char* p : {"0:/tree/top.bin", "0:/tree/a/mid.bin", "0:/tree/a/b/deep.bin"})
        mount.ImportFileFromMemory(p, &byte, 1);
    FatVolChmod("0:/tree/a/b/deep.bin", kFatAttrReadOnly, kFatAttrReadOnly);
    FatVolChmod("0:/tree/a", kFatAttrReadOnly, kFatAttrReadOnly);
    EXPECT_EQ(FatVolUnlink("0:/tree/a/b/deep.bin"), u32(FatDenied));

    mount.RemoveDirectory("0:/tree");
    EXPECT_EQ(FatVolStat("0:/tree", nullptr), u32(FatNoFile));
    EXPECT_EQ(mount.RemoveFile("0:/tree/top.bin"), u32(FatNoPath));
}

TEST(NandMount, NoFileMeansNoVolumeAndNoFatCall) {
    NANDImage none;
    FatVolSetStorageCallbacks(nullptr, nullptr, 0);
    NANDMount mount(none);
    EXPECT_FALSE(mount.IsUsable());
    EXPECT_EQ(mount.Volume, nullptr);
    // The callbacks set before are still in place: the mount made no call.
    EXPECT_EQ(FatVolStorageStatus() & 0x02, 0);
    FatVolClearStorageCallbacks();
}


// Outside input: images that are short, cut off or damaged.

std::vector<u8> FooterOf(const NandImageFile& file) {
    std::string all = ReadHost(file.path);
    return std::vector<u8>(all.end() - kFooterSize, all.end());
}

TEST(NandBadImage, NoFooterOrTooShortIsRefusedWithAMessage) {
    NandImageFile file("short");
    {
        StderrCapture err;
        std::filesystem::resize_file(file.path, 40);
        NANDImage image = file.Open();
        EXPECT_FALSE(image.IsOpen());
        EXPECT_NE(err.Text().find("NAND image has no CID footer (40 bytes)"), std::string::npos);
    }
    {
        StderrCapture err;
        std::filesystem::resize_file(file.path, 0x10000);
        PlatformFile* f = PlatformOpenFile(file.path, kFileRead | kFileWrite);
        NANDImage::WriteFooter(f, 0x10000, testing::kNandCid, 1);
        PlatformCloseFile(f);
        NANDImage image = file.Open();
        ASSERT_TRUE(image.IsOpen());
        NANDMount mount(image);
        EXPECT_FALSE(mount.IsUsable());
        EXPECT_NE(err.Text().find("NAND mounting failed: the image ends before its FAT partition (65536 bytes)"),
                  std::string::npos);
    }
}

TEST(NandBadImage, DamagedVolumeStartFailsTheMount) {
    struct Case {
        const char* what;
        std::vector<u8> sector;
    };
    std::vector<u8> garbage = Pattern(512, 0x5C);
    std::vector<u8> table(512, 0);
    StoreLE<u32>(table.data() + 0x1BE + 8, 0x7FFFFFF0); // a partition far past the end
    table[510] = 0x55;
    table[511] = 0xAA;
    std::vector<u8> badBpb = testing::NandImageFile("bpb_source").Deciphered(kFatPartitionOffset, 512);
    StoreLE<u16>(badBpb.data() + 22, 0xFFFF); // FAT area larger than the volume
    const Case cases[] = {{"garbage", garbage}, {"partition table", table}, {"boot sector", badBpb}};
    for (const Case& c : cases) {
        NandImageFile file(std::string("damaged_") + c.what);
        file.Encipher(kFatPartitionOffset, c.sector);
        StderrCapture err;
        NANDImage image = file.Open();
        NANDMount mount(image);
        EXPECT_FALSE(mount.IsUsable()) << c.what;
        EXPECT_NE(err.Text().find("NAND mounting failed: "), std::string::npos) << c.what;
        u8 out[kHwInfoSLength] = {};
        EXPECT_FALSE(mount.ReadHardwareInfoS(out)) << c.what;
    }
}

TEST(NandBadImage, CutOffImageFailsCleanlyAndNeverGrows) {
    NandImageFile file("cut");
    const std::vector<u8> data = Pattern(3 << 20, 5);
    {
        NANDImage image = file.Open();
        NANDMount mount(image);
        ASSERT_TRUE(mount.ImportFileFromMemory("0:/big.bin", data.data(), u32(data.size())));
    }
    // The volume still claims 8 MiB, but only 1 MiB of it is left.
    const u64 cut = kFatPartitionOffset + (1 << 20);
    std::filesystem::resize_file(file.path, cut);
    PlatformFile* f = PlatformOpenFile(file.path, kFileRead | kFileWrite);
    NANDImage::WriteFooter(f, cut, testing::kNandCid, testing::kNandConsoleId);
    PlatformCloseFile(f);
    const std::vector<u8> footer = FooterOf(file);

    StderrCapture err;
    {
        NANDImage image = file.Open();
        NANDMount mount(image);
        ASSERT_TRUE(mount.IsUsable());
        EXPECT_FALSE(mount.ExportFile("0:/big.bin", file.HostPath("big.out")));
        EXPECT_FALSE(mount.ImportFileFromMemory("0:/new.bin", data.data(), u32(data.size())));
        u8 past[512];
        EXPECT_EQ(image.WriteRaw(cut, 512, past), 0u);
        EXPECT_EQ(image.WriteRaw(cut - 100, 512, past), 100u);
        EXPECT_EQ(image.ReadRaw(cut - 16, 512, past), 16u);
    }
    EXPECT_EQ(file.FileLength(), cut + kFooterSize);
    EXPECT_EQ(FooterOf(file), footer);
}

TEST(NandBadImage, DamagedFatAndDirectoryLoopsEndInErrors) {
    NandImageFile file("fat");
    NANDImage image = file.Open();
    NANDMount mount(image);
    ASSERT_TRUE(mount.IsUsable());
    const std::vector<u8> data = Pattern(5000, 1);
    ASSERT_TRUE(mount.ImportFileFromMemory("0:/chain.bin", data.data(), u32(data.size())));
    FatVolMkdir("0:/loop");
    FatVolMkdir("0:/loop/self");

    FatVolVolume* v = mount.Volume.get();
    auto entryOf = [v](const char* path) {
        FatVolDir d;
        d.volume = v;
        EXPECT_EQ(FatVolResolvePath(&d, path), u32(FatOk)) << path;
        return d;
    };
    // The file's first cluster now leads past the volume's last cluster.
    u32 first = FatVolLoadCluster(v, entryOf("/chain.bin").entry);
    FatVolWriteFatEntry(v, first, v->fatEntries + 10);
    // The subdirectory now starts at its parent: a directory inside itself.
    u32 parent = FatVolLoadCluster(v, entryOf("/loop").entry);
    FatVolDir self = entryOf("/loop/self");
    FatVolStoreCluster(v, self.entry, parent);
    v->windowDirty = 1;
    FatVolFlushVolume(v);

    EXPECT_FALSE(mount.ExportFile("0:/chain.bin", file.HostPath("chain.out")));
    EXPECT_EQ(mount.ListDirectory("0:"), u32(FatOk));
    mount.RemoveDirectory("0:/loop"); // ends: the walk is bounded
}

} // namespace
} // namespace nand_test
} // namespace Tessarin
