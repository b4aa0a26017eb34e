#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/fat/fat_vol.h"
#include "core/tests/fat_test_disk.h"

namespace Tessarin {
namespace fat_files_test {
namespace {

using testing::MemoryDisk;

// A freshly formatted, mounted volume on a memory disk.
class FatVolumeFixture {
public:
    FatVolumeFixture(u32 sectors, u8 kind, u32 clusterBytes = 0) : disk(sectors) {
        disk.Install();
        FatVolFormatOptions opt;
        opt.kind = kind;
        opt.fatCopies = 1;
        opt.align = 1;
        opt.rootEntries = 512;
        opt.clusterSize = clusterBytes;
        u8 work[4096];
        formatResult = FatVolFormat("0:", &opt, work, sizeof work);
        mountResult = FatVolMount(&volume, "0:", true);
    }
    ~FatVolumeFixture() {
        FatVolMount(nullptr, "0:", false);
        FatVolClearStorageCallbacks();
    }

    // The 32-byte entries of the root directory, read raw from the disk.
    std::vector<std::array<u8, 32>> RootEntries() {
        FatVolFlushVolume(&volume);
        std::vector<std::array<u8, 32>> out;
        u32 first = volume.fatType == kFatType32 ? FatVolClusterToSector(&volume, volume.root) : volume.root;
        for (u32 s = 0; s < 4; s++) {
            auto sector = disk.Sector(first + s);
            for (u32 i = 0; i < 512; i += 32) {
                if (sector[i] == 0) return out;
                std::array<u8, 32> e;
                std::memcpy(e.data(), &sector[i], 32);
                out.push_back(e);
            }
        }
        return out;
    }

    MemoryDisk disk;
    FatVolVolume volume;
    u32 formatResult;
    u32 mountResult;
};

bool Create(const std::string& path, const std::string& content = "") {
    FatVolFile f;
    if (FatVolOpen(&f, path.c_str(), kFatWrite | kFatCreateNew) != FatOk) return false;
    u32 written;
    bool ok = FatVolWrite(&f, content.data(), u32(content.size()), &written) == FatOk && written == content.size();
    return FatVolClose(&f) == FatOk && ok;
}

std::string ReadAll(const std::string& path) {
    FatVolFile f;
    if (FatVolOpen(&f, path.c_str(), kFatRead) != FatOk) return "<no file>";
    std::string s(f.size, '\0');
    u32 read = 0;
    FatVolRead(&f, s.data(), f.size, &read);
    FatVolClose(&f);
    s.resize(read);
    return s;
}

std::vector<std::string> List(const std::string& path) {
    std::vector<std::string> names;
    FatVolDir d;
    if (FatVolOpenDir(&d, path.c_str()) != FatOk) return {"<no dir>"};
    FatVolEntryInfo info;
    while (FatVolReadDir(&d, &info) == FatOk && info.longName[0]) names.push_back(info.longName);
    FatVolCloseDir(&d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ShortName(const std::array<u8, 32>& e) {
    return std::string(reinterpret_cast<const char*>(e.data()), 11);
}

TEST(FatNames, ShortNamesAndLongNameEntries) {
    FatVolumeFixture v(8192, 0x01 | kFatFormatNoPartition);
    ASSERT_EQ(v.mountResult, u32(FatOk));
    struct Case {
        const char* name;
        const char* shortName;
        u8 caseBits;
        size_t longEntries;
    };
    const Case cases[] = {
        {"readme.txt", "README  TXT", 0x18, 0},
        {"Readme2.txt", "README2 TXT", 0x00, 1},
        {"a+b.txt", "A_B~1   TXT", 0x00, 1},
        {"NOTES", "NOTES      ", 0x00, 0},
        {"A rather long file name.bin", "ARATHE~1BIN", 0x00, 3},
        {".hidden", "HIDDEN~1   ", 0x00, 1},
    };
    for (const Case& c : cases) ASSERT_TRUE(Create(std::string("0:/") + c.name)) << c.name;
    auto entries = v.RootEntries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
            return e[11] != kFatAttrLongName && ShortName(e) == c.shortName;
        });
        ASSERT_NE(it, entries.end());
        EXPECT_EQ((*it)[12], c.caseBits);
        size_t longs = 0;
        for (auto p = it; p != entries.begin() && (*(p - 1))[11] == kFatAttrLongName; --p) longs++;
        EXPECT_EQ(longs, c.longEntries);
        if (longs) {
            EXPECT_EQ((*(it - longs))[0] & 0x40, 0x40) << "first physical entry carries the last flag";
            EXPECT_EQ((*(it - 1))[13], FatVolShortNameChecksum(it->data()));
        }
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(List("0:/"), expected) << "listing gives the long names back, case included";
}

TEST(FatNames, NumberedTailsTurnToHashes) {
    FatVolumeFixture v(8192, 0x01 | kFatFormatNoPartition);
    for (int i = 1; i <= 7; i++) ASSERT_TRUE(Create("0:/longfilename" + std::to_string(i) + ".txt"));
    std::vector<std::string> shorts;
    for (const auto& e : v.RootEntries())
        if (e[11] != kFatAttrLongName) shorts.push_back(ShortName(e));
    ASSERT_EQ(shorts.size(), 7u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(shorts[i], "LONGFI~" + std::to_string(i + 1) + "TXT");
    for (int i = 5; i < 7; i++) {
        EXPECT_EQ(shorts[i].substr(8), "TXT");
        EXPECT_EQ(shorts[i].find("~6"), std::string::npos) << shorts[i];
        EXPECT_NE(shorts[i].find('~'), std::string::npos) << shorts[i];
    }
    EXPECT_NE(shorts[5], shorts[6]);
}

TEST(FatNames, InvalidNamesAndPaths) {
    FatVolumeFixture v(8192, 0x01 | kFatFormatNoPartition);
    ASSERT_EQ(FatVolMkdir("0:/x"), u32(FatOk));
    FatVolFile f;
    struct Case {
        const char* path;
        u32 result;
    };
    // clang-format off
    const Case cases[] = {
        {"0:/nodir/y", FatNoPath},     {"0:/x", FatNoFile},        {"0:/", FatInvalidName},
        {"0:/a*b", FatInvalidName},    {"0:/..", FatInvalidName},  {"0:/x/../y", FatInvalidName},
        {"0:/\xC0\x80", FatInvalidName},  // overlong encoding
        {"0:/\xED\xA0\x80", FatInvalidName},  // a surrogate
        {"0:/\xFF", FatInvalidName},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(FatVolOpen(&f, c.path, kFatRead), c.result) << c.path;
    std::string tooLong = "0:/" + std::string(256, 'a');
    EXPECT_EQ(FatVolOpen(&f, tooLong.c_str(), kFatWrite | kFatCreateNew), u32(FatInvalidName));
    std::string longest = "0:/" + std::string(255, 'b');
    EXPECT_TRUE(Create(longest));
    EXPECT_TRUE(Create("0:/x//deep.txt  ..", "trailing dots and spaces go")) << "runs of separators count as one";
    EXPECT_EQ(ReadAll("0:/x/deep.txt"), "trailing dots and spaces go");
}

TEST(FatNames, NonAsciiNamesUseTheCodePageAndCaseTables) {
    EXPECT_EQ(FatVolUnicodeToCp932(0x3042), 0x82A0) << "hiragana a";
    EXPECT_EQ(FatVolCp932ToUnicode(0x82A0), 0x3042);
    EXPECT_EQ(FatVolUnicodeToCp932(0xFF71), 0xB1) << "half-width katakana a";
    EXPECT_EQ(FatVolCp932ToUnicode(0xB1), 0xFF71);
    EXPECT_EQ(FatVolUnicodeToCp932(0x00E9), 0) << "e acute has no code";
    EXPECT_EQ(FatVolUpcase(0x00E4), 0x00C4);
    EXPECT_EQ(FatVolUpcase(0x03B1), 0x0391) << "Greek alpha";
    EXPECT_EQ(FatVolUpcase(0xFF41), 0xFF21) << "full-width a";

    FatVolumeFixture v(8192, 0x01 | kFatFormatNoPartition);
    ASSERT_TRUE(Create("0:/\xC3\xA4rger.txt", "umlaut")); // ärger.txt
    EXPECT_EQ(ReadAll("0:/\xC3\x84RGER.TXT"), "umlaut") << "case folds beyond ASCII";
    ASSERT_TRUE(Create("0:/\xE3\x81\x82\xE3\x81\x84.txt", "kana")); // あい.txt
    ASSERT_TRUE(Create("0:/\xF0\x9F\x98\x80.txt", "emoji"));        // a surrogate pair
    auto entries = v.RootEntries();
    bool sawKana = false;
    for (const auto& e : entries)
        if (e[11] != kFatAttrLongName && e[0] == 0x82 && e[1] == 0xA0 && e[2] == 0x82 && e[3] == 0xA2) sawKana = true;
    EXPECT_TRUE(sawKana) << "the short name holds the code page 932 bytes";
    EXPECT_EQ(ReadAll("0:/\xF0\x9F\x98\x80.txt"), "emoji");
    auto names = List("0:/");
    EXPECT_NE(std::find(names.begin(), names.end(), "\xE3\x81\x82\xE3\x81\x84.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "\xF0\x9F\x98\x80.txt"), names.end());
}

TEST(FatFiles, WriteReadSeekTruncate) {
    FatVolumeFixture v(16384, 0x01 | kFatFormatNoPartition, 4096); // 8 sectors per cluster
    ASSERT_EQ(v.volume.sectorsPerCluster, 8);
    u32 freeBefore;
    FatVolVolume* vp;
    ASSERT_EQ(FatVolGetFree("0:", &freeBefore, &vp), u32(FatOk));

    FatVolFile f;
    ASSERT_EQ(FatVolOpen(&f, "0:/one.bin", kFatWrite | kFatRead | kFatCreateAlways), u32(FatOk));
    std::vector<u8> data(1000);
    for (size_t i = 0; i < data.size(); i++) data[i] = u8(i * 7);
    u32 n;
    ASSERT_EQ(FatVolWrite(&f, data.data(), 1000, &n), u32(FatOk));
    EXPECT_EQ(n, 1000u);
    ASSERT_EQ(FatVolFlushFile(&f), u32(FatOk));
    FatVolEntryInfo info;
    ASSERT_EQ(FatVolStat("0:/one.bin", &info), u32(FatOk));
    EXPECT_EQ(info.size, 1000u);
    EXPECT_EQ(info.attributes, kFatAttrArchive);
    u32 freeNow;
    FatVolGetFree("0:", &freeNow, &vp);
    EXPECT_EQ(freeBefore - freeNow, 1u) << "one cluster";

    // Across sectors and clusters, partial and whole.
    std::vector<u8> big(70000);
    for (size_t i = 0; i < big.size(); i++) big[i] = u8(i * 13 + (i >> 9));
    ASSERT_EQ(FatVolSeek(&f, 300), u32(FatOk));
    ASSERT_EQ(FatVolWrite(&f, big.data(), u32(big.size()), &n), u32(FatOk));
    EXPECT_EQ(f.size, 70300u);
    ASSERT_EQ(FatVolSeek(&f, 0), u32(FatOk));
    std::vector<u8> back(70300);
    ASSERT_EQ(FatVolRead(&f, back.data(), 80000, &n), u32(FatOk));
    EXPECT_EQ(n, 70300u) << "a read stops at the end";
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 300, back.begin()));
    EXPECT_TRUE(std::equal(big.begin(), big.end(), back.begin() + 300));

    ASSERT_EQ(FatVolSeek(&f, 5000), u32(FatOk));
    ASSERT_EQ(FatVolTruncate(&f), u32(FatOk));
    ASSERT_EQ(FatVolClose(&f), u32(FatOk));
    ASSERT_EQ(FatVolStat("0:/one.bin", &info), u32(FatOk));
    EXPECT_EQ(info.size, 5000u);
    FatVolGetFree("0:", &freeNow, &vp);
    EXPECT_EQ(freeBefore - freeNow, 2u) << "5000 bytes keep two 4 KiB clusters";

    // Seeking past the end: a writable empty file grows, a read-only one stops.
    ASSERT_EQ(FatVolOpen(&f, "0:/grow.bin", kFatWrite | kFatCreateNew), u32(FatOk));
    ASSERT_EQ(FatVolSeek(&f, 10000), u32(FatOk));
    EXPECT_EQ(f.size, 10000u);
    ASSERT_EQ(FatVolClose(&f), u32(FatOk));
    FatVolGetFree("0:", &freeNow, &vp);
    EXPECT_EQ(freeBefore - freeNow, 5u) << "three more clusters for 10000 bytes";
    ASSERT_EQ(FatVolOpen(&f, "0:/grow.bin", kFatRead), u32(FatOk));
    ASSERT_EQ(FatVolSeek(&f, 20000), u32(FatOk));
    EXPECT_EQ(f.position, 10000u);
    EXPECT_EQ(FatVolWrite(&f, data.data(), 1, &n), u32(FatDenied));
    ASSERT_EQ(FatVolClose(&f), u32(FatOk));

    // Appending mode starts at the end.
    ASSERT_EQ(FatVolOpen(&f, "0:/one.bin", kFatWrite | kFatOpenAppend), u32(FatOk));
    EXPECT_EQ(f.position, 5000u);
    ASSERT_EQ(FatVolWrite(&f, "tail", 4, &n), u32(FatOk));
    ASSERT_EQ(FatVolClose(&f), u32(FatOk));
    std::string all = ReadAll("0:/one.bin");
    EXPECT_EQ(all.size(), 5004u);
    EXPECT_EQ(all.substr(5000), "tail");
    EXPECT_EQ(u8(all[4999]), big[4699]);

    // Create-always cuts an existing file; create-new refuses it.
    EXPECT_EQ(FatVolOpen(&f, "0:/one.bin", kFatWrite | kFatCreateNew), u32(FatExists));
    ASSERT_EQ(FatVolOpen(&f, "0:/one.bin", kFatWrite | kFatCreateAlways), u32(FatOk));
    ASSERT_EQ(FatVolClose(&f), u32(FatOk));
    EXPECT_EQ(ReadAll("0:/one.bin"), "");
}

TEST(FatFiles, FullVolumeGivesShortWrites) {
    FatVolumeFixture v(400, 0x01 | kFatFormatNoPartition);
    u32 freeClusters;
    FatVolVolume* vp;
    ASSERT_EQ(FatVolGetFree("0:", &freeClusters, &vp), u32(FatOk));
    FatVolFile f;
    ASSERT_EQ(FatVolOpen(&f, "0:/fill.bin", kFatWrite | kFatCreateNew), u32(FatOk));
    std::vector<u8> data(400 * 512, 0xAB);
    u32 n;
    EXPECT_EQ(FatVolWrite(&f, data.data(), u32(data.size()), &n), u32(FatOk));
    EXPECT_EQ(n, freeClusters * 512u * v.volume.sectorsPerCluster);
    ASSERT_EQ(FatVolClose(&f), u32(FatOk));
    EXPECT_EQ(FatVolMkdir("0:/more"), u32(FatDenied));
}

TEST(FatFiles, DirectoriesRenameDeleteAndAttributes) {
    FatVolumeFixture v(8192, 0x01 | kFatFormatNoPartition);
    ASSERT_EQ(FatVolMkdir("0:/Saved Games"), u32(FatOk));
    EXPECT_EQ(FatVolMkdir("0:/saved games"), u32(FatExists));
    ASSERT_EQ(FatVolMkdir("0:/Saved Games/Slot One"), u32(FatOk));
    ASSERT_TRUE(Create("0:/Saved Games/Slot One/progress.dat", "level 3"));
    FatVolFile f;
    EXPECT_EQ(FatVolOpen(&f, "0:/Saved Games", kFatRead), u32(FatNoFile)) << "a directory is no file";
    EXPECT_EQ(List("0:/Saved Games"), std::vector<std::string>{"Slot One"}) << "no dot entries";
    FatVolDir d;
    EXPECT_EQ(FatVolOpenDir(&d, "0:/Saved Games/Slot One/progress.dat"), u32(FatNoPath));

    EXPECT_EQ(FatVolUnlink("0:/Saved Games/Slot One"), u32(FatDenied)) << "not empty";
    ASSERT_EQ(FatVolChmod("0:/Saved Games/Slot One/progress.dat", kFatAttrReadOnly, kFatAttrReadOnly), u32(FatOk));
    EXPECT_EQ(FatVolUnlink("0:/Saved Games/Slot One/progress.dat"), u32(FatDenied));
    EXPECT_EQ(FatVolOpen(&f, "0:/Saved Games/Slot One/progress.dat", kFatWrite), u32(FatDenied));

    // Rename within a directory and move to another one.
    ASSERT_EQ(FatVolChmod("0:/Saved Games/Slot One/progress.dat", 0, kFatAttrReadOnly), u32(FatOk));
    ASSERT_EQ(FatVolRename("0:/Saved Games/Slot One/progress.dat", "0:/Saved Games/Slot One/Progress Backup.dat"),
              u32(FatOk));
    EXPECT_EQ(ReadAll("0:/Saved Games/Slot One/Progress Backup.dat"), "level 3");
    ASSERT_TRUE(Create("0:/other.txt", "x"));
    EXPECT_EQ(FatVolRename("0:/other.txt", "0:/Saved Games/Slot One/Progress Backup.dat"), u32(FatExists));
    ASSERT_EQ(FatVolMkdir("0:/Archive"), u32(FatOk));
    ASSERT_EQ(FatVolRename("0:/Saved Games/Slot One", "Archive/Slot One Old"), u32(FatOk));
    EXPECT_EQ(List("0:/Saved Games"), std::vector<std::string>{});
    ASSERT_EQ(FatVolMkdir("0:/Archive/Slot One Old/Inner"), u32(FatOk));
    EXPECT_EQ(FatVolRename("0:/Archive", "0:/Archive/Slot One Old/Inner/Loop"), u32(FatDenied))
        << "a directory cannot move below itself";
    ASSERT_EQ(FatVolUnlink("0:/Archive/Slot One Old/Inner"), u32(FatOk));
    EXPECT_EQ(ReadAll("0:/Archive/Slot One Old/Progress Backup.dat"), "level 3");

    // The moved directory's ".." now names its new parent.
    ASSERT_EQ(FatVolStat("0:/Archive", nullptr), u32(FatOk));
    FatVolDir archive;
    ASSERT_EQ(FatVolOpenDir(&archive, "0:/Archive"), u32(FatOk));
    u32 archiveCluster = archive.startCluster;
    FatVolDir moved;
    ASSERT_EQ(FatVolOpenDir(&moved, "0:/Archive/Slot One Old"), u32(FatOk));
    u32 sector = FatVolClusterToSector(&v.volume, moved.startCluster);
    FatVolFlushVolume(&v.volume);
    auto raw = v.disk.Sector(sector);
    EXPECT_EQ(raw[32], '.');
    EXPECT_EQ(raw[33], '.');
    EXPECT_EQ(u32(raw[58] | raw[59] << 8), archiveCluster);

    // Set the time, then delete everything.
    FatVolEntryInfo stamp;
    stamp.date = u16((45 << 9) | (6 << 5) | 15);
    stamp.time = u16((12 << 11) | (30 << 5));
    ASSERT_EQ(FatVolSetTime("0:/other.txt", &stamp), u32(FatOk));
    FatVolEntryInfo info;
    ASSERT_EQ(FatVolStat("0:/other.txt", &info), u32(FatOk));
    EXPECT_EQ(info.date, stamp.date);
    EXPECT_EQ(info.time, stamp.time);
    EXPECT_EQ(FatVolStat("0:/", &info), u32(FatInvalidName)) << "the root has no entry";
    ASSERT_EQ(FatVolUnlink("0:/Archive/Slot One Old/Progress Backup.dat"), u32(FatOk));
    ASSERT_EQ(FatVolUnlink("0:/Archive/Slot One Old"), u32(FatOk));
    ASSERT_EQ(FatVolUnlink("0:/Archive"), u32(FatOk));
    EXPECT_EQ(FatVolStat("0:/Archive", &info), u32(FatNoFile));
}

TEST(FatFiles, ObjectsOfAnEarlierMountAreInvalid) {
    FatVolumeFixture v(8192, 0x01 | kFatFormatNoPartition);
    FatVolFile f;
    ASSERT_EQ(FatVolOpen(&f, "0:/a.txt", kFatWrite | kFatCreateNew), u32(FatOk));
    ASSERT_EQ(FatVolMount(&v.volume, "0:", true), u32(FatOk));
    u32 n;
    EXPECT_EQ(FatVolWrite(&f, "x", 1, &n), u32(FatInvalidObject));
    EXPECT_EQ(FatVolClose(&f), u32(FatInvalidObject));
}

// Values read from a damaged volume (cluster numbers, sizes, name entries)
// must give results, never reads or writes outside the library's buffers.
TEST(FatFiles, DamagedVolumesGiveResults) {
    u32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return seed >> 8;
    };
    for (u8 kind : {u8(0x01 | kFatFormatNoPartition), u8(0x02 | kFatFormatNoPartition)}) {
        for (int round = 0; round < 150; round++) {
            FatVolumeFixture v(kind == 0x01 ? 8192 : 140000, kind);
            ASSERT_EQ(v.mountResult, u32(FatOk));
            ASSERT_EQ(FatVolMkdir("0:/Some Directory"), u32(FatOk));
            for (int i = 0; i < 6; i++)
                ASSERT_TRUE(Create("0:/Some Directory/A file with a long name " + std::to_string(i),
                                   std::string(700u * i, 'z')));
            FatVolFlushVolume(&v.volume);
            // Damage bytes of the system area and the first data clusters.
            const u32 span = v.volume.dataStart + 64;
            for (int i = 0; i < 24; i++) {
                u32 sector = next() % span;
                auto bytes = v.disk.Sector(sector);
                bytes[next() % 512] = u8(next());
                std::memcpy(v.disk.data[sector].data(), bytes.data(), 512);
            }
            FatVolMount(&v.volume, "0:", false);
            for (const char* dir : {"0:/", "0:/Some Directory"}) {
                FatVolDir d;
                if (FatVolOpenDir(&d, dir) != FatOk) continue;
                FatVolEntryInfo info;
                for (int n = 0; n < 100 && FatVolReadDir(&d, &info) == FatOk && info.longName[0]; n++) {
                    std::string path = std::string(dir) + "/" + info.longName;
                    FatVolFile f;
                    if (FatVolOpen(&f, path.c_str(), kFatRead | kFatWrite) == FatOk) {
                        std::vector<u8> buf(8192);
                        u32 got;
                        FatVolRead(&f, buf.data(), u32(buf.size()), &got);
                        FatVolSeek(&f, 100000);
                        FatVolWrite(&f, buf.data(), 1000, &got);
                        FatVolTruncate(&f);
                        FatVolClose(&f);
                    }
                    FatVolUnlink(path.c_str());
                }
            }
            FatVolMkdir("0:/Some Directory/New");
            u32 freeClusters;
            FatVolVolume* vp;
            FatVolGetFree("0:", &freeClusters, &vp);
        }
    }
    SUCCEED();
}

// A scripted sequence on each FAT kind, then the volume must pass fsck.fat.
TEST(FatFiles, ScriptedSequencePassesFsck) {
    if (!testing::HaveFsck()) GTEST_SKIP() << "fsck.fat is not installed";
    struct Case {
        const char* what;
        u32 sectors;
        u8 kind;
        u8 type;
    };
    const Case cases[] = {
        {"FAT12", 8192, 0x01, kFatType12},
        {"FAT16", 65536, 0x01, kFatType16},
        {"FAT32", 140000, 0x02, kFatType32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image = testing::TempPath(std::string("fsck_") + c.what + ".img");
        {
            FatVolumeFixture v(c.sectors, c.kind);
            ASSERT_EQ(v.mountResult, u32(FatOk));
            ASSERT_EQ(v.volume.fatType, c.type);
            ASSERT_EQ(FatVolMkdir("0:/Music Library"), u32(FatOk));
            ASSERT_EQ(FatVolMkdir("0:/Music Library/Soundtrack Collection"), u32(FatOk));
            std::string song(30000, 's');
            for (int i = 0; i < 40; i++)
                ASSERT_TRUE(
                    Create("0:/Music Library/Soundtrack Collection/Track number " + std::to_string(i) + ".ogg",
                           song.substr(0, 1000u * i)));
            for (int i = 0; i < 40; i += 3)
                ASSERT_EQ(
                    FatVolUnlink(("0:/Music Library/Soundtrack Collection/Track number " + std::to_string(i) + ".ogg")
                                     .c_str()),
                    u32(FatOk));
            ASSERT_EQ(FatVolRename("0:/Music Library/Soundtrack Collection/Track number 5.ogg",
                                   "0:/Music Library/Favourite Track.ogg"),
                      u32(FatOk));
            FatVolFile f;
            ASSERT_EQ(FatVolOpen(&f, "0:/Music Library/Soundtrack Collection/Track number 7.ogg", kFatWrite),
                      u32(FatOk));
            ASSERT_EQ(FatVolSeek(&f, 1234), u32(FatOk));
            ASSERT_EQ(FatVolTruncate(&f), u32(FatOk));
            ASSERT_EQ(FatVolClose(&f), u32(FatOk));
            ASSERT_TRUE(Create("0:/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96.sav", "save")); // セーブ.sav
            ASSERT_EQ(FatVolMkdir("0:/Empty Then Gone"), u32(FatOk));
            ASSERT_EQ(FatVolUnlink("0:/Empty Then Gone"), u32(FatOk));
            ASSERT_EQ(FatVolFlushVolume(&v.volume), u32(FatOk));
            EXPECT_EQ(ReadAll("0:/Music Library/Favourite Track.ogg").size(), 5000u);
            ASSERT_TRUE(v.disk.Export(image, v.volume.volumeStart));
        }
        auto [status, output] = testing::RunFsck(image);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find(" files, "), std::string::npos) << output;
        std::filesystem::remove(image);
    }
    std::filesystem::remove_all(std::filesystem::path(testing::TempPath("x")).parent_path());
}

} // namespace
} // namespace fat_files_test
} // namespace Tessarin
