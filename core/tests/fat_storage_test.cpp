#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "core/fat/fat_storage.h"
#include "core/fat/fat_vol.h"
#include "core/tests/console_fixture.h"
#include "core/tests/fat_test_disk.h"

namespace Tessarin {
namespace fat_storage_test {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test with an image path and a host folder inside it.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("fen_storage_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "host");
        image = (root / "sd.img").string();
        host = (root / "host").string();
    }
    void TearDown() override {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(root, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    static void WriteHost(const fs::path& p, const std::string& content) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string ReadHost(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string Fetch(FATStorage& s, const std::string& path) {
        std::vector<u8> buf(1 << 20);
        u32 n = s.FetchFile(path, 0, u32(buf.size()), buf.data());
        return std::string(buf.begin(), buf.begin() + n);
    }

    fs::path root;
    std::string image, host;
};

// The storage's volume opened through the library, as emulated software
// would change it.
struct OpenVolume {
    explicit OpenVolume(FATStorage& s) {
        FatVolSetStorageCallbacks(s.FF_ReadStorage(), s.FF_WriteStorage(), u32(s.SectorCount()));
        result = FatVolMount(&volume, "0:", true);
    }
    ~OpenVolume() {
        FatVolMount(nullptr, "0:", false);
        FatVolClearStorageCallbacks();
    }
    bool Write(const std::string& path, const std::string& content) {
        FatVolFile f;
        if (FatVolOpen(&f, ("0:/" + path).c_str(), kFatWrite | kFatCreateAlways) != FatOk) return false;
        u32 n;
        bool ok = FatVolWrite(&f, content.data(), u32(content.size()), &n) == FatOk;
        return FatVolClose(&f) == FatOk && ok;
    }
    FatVolVolume volume;
    u32 result;
};

TEST_F(StorageTest, SectorsAreClippedToTheImage) {
    FATStorage s(image, 12 * 512, false);
    ASSERT_TRUE(s.HasImage());
    EXPECT_EQ(s.SectorCount(), 12u);
    std::vector<u8> buf(4 * 512, 0xEE);
    EXPECT_EQ(s.ReadSectors(10, 4, buf.data()), 2u);
    EXPECT_EQ(buf[0], 0) << "past the file's end the image reads as zeros";
    EXPECT_EQ(buf[2 * 512], 0xEE) << "nothing beyond the clipped count";
    EXPECT_EQ(s.ReadSectors(12, 1, buf.data()), 0u);
    std::vector<u8> data(512, 0x42);
    EXPECT_EQ(s.WriteSectors(11, 2, data.data()), 1u);
    EXPECT_EQ(fs::file_size(image), 12u * 512) << "writing the last sector grows the file";
    EXPECT_EQ(s.ReadSectors(11, 1, buf.data()), 1u);
    EXPECT_EQ(buf[511], 0x42);

    FATStorage ro(image, 12 * 512, true);
    EXPECT_EQ(ro.WriteSectors(0, 1, data.data()), 0u);
    EXPECT_EQ(ro.ReadSectors(11, 1, buf.data()), 1u);

    FATStorage missing((root / "no such dir" / "x.img").string(), 4096, false);
    EXPECT_FALSE(missing.HasImage());
    EXPECT_EQ(missing.ReadSectors(0, 1, buf.data()), 0u);
    EXPECT_FALSE(missing.StoreFile("a.txt", data.data(), 4));
}

TEST_F(StorageTest, NewImageSizesAndFormats) {
    {
        FATStorage s(image, 0, false);
        EXPECT_EQ(s.SectorCount(), 1048576u) << "512 MiB without a host folder";
        std::vector<u8> sector(512);
        ASSERT_EQ(s.ReadSectors(0, 1, sector.data()), 1u);
        EXPECT_EQ(sector[450], 0x06) << "partition of a FAT16 volume";
        ASSERT_EQ(s.ReadSectors(63, 1, sector.data()), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&sector[54]), 8), "FAT     ");
        EXPECT_EQ(sector[13], 16);
    }
    EXPECT_LT(fs::file_size(image), 1u << 20) << "unwritten sectors are not stored";
    std::ifstream idx(image + ".idx");
    std::string first;
    std::getline(idx, first);
    EXPECT_EQ(first, "SIZE 536870912");

    // From 1 GiB on the volume is FAT32.
    {
        FATStorage big((root / "big.img").string(), 1u << 30, false);
        std::vector<u8> sector(512);
        ASSERT_EQ(big.ReadSectors(0, 1, sector.data()), 1u);
        EXPECT_EQ(sector[450], 0x0C);
        ASSERT_EQ(big.ReadSectors(63, 1, sector.data()), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&sector[82]), 8), "FAT32   ");
        std::string text = "on a FAT32 card";
        ASSERT_TRUE(big.StoreFile("note.txt", reinterpret_cast<const u8*>(text.data()), u32(text.size())));
        EXPECT_EQ(Fetch(big, "note.txt"), text);
    }

    // A host folder adds 128 MiB of room, rounded up to a power of two.
    WriteHost(fs::path(host) / "a.bin", std::string(10000, 'a'));
    std::string image2 = (root / "sd2.img").string();
    FATStorage withHost(image2, 0, true, host);
    EXPECT_EQ(withHost.SectorCount() * 512, 256u << 20);

    // A requested size that differs from the index reformats and refills.
    {
        OpenVolume v(withHost);
        ASSERT_EQ(v.result, u32(FatOk));
        ASSERT_TRUE(v.Write("stray.txt", "gone after reformat"));
    }
    std::optional<FATStorage> again;
    again.emplace(image2, 300u << 20, true, host);
    EXPECT_EQ(again->SectorCount() * 512, 300u << 20);
    EXPECT_EQ(Fetch(*again, "a.bin"), std::string(10000, 'a'));
    EXPECT_EQ(Fetch(*again, "stray.txt"), "");
}

TEST_F(StorageTest, StoreAndFetch) {
    FATStorage s(image, 8u << 20, false);
    std::string text = "The quick brown fox jumps over the lazy dog";
    ASSERT_TRUE(s.StoreFile("fox text.txt", reinterpret_cast<const u8*>(text.data()), u32(text.size())));
    u8 buf[64] = {};
    EXPECT_EQ(s.FetchFile("fox text.txt", 4, 5, buf), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "quick");
    EXPECT_EQ(s.FetchFile("fox text.txt", 40, 64, buf), 3u);
    EXPECT_EQ(s.FetchFile("missing.txt", 0, 64, buf), 0u);
    ASSERT_TRUE(s.StoreFile("fox text.txt", reinterpret_cast<const u8*>("x"), 1));
    EXPECT_EQ(Fetch(s, "fox text.txt"), "x") << "an existing file is cut first";
    EXPECT_TRUE(s.FatStorageHasRoomFor(1 << 20));
    EXPECT_FALSE(s.FatStorageHasRoomFor(64u << 20));
}

TEST_F(StorageTest, HostFolderRoundTrip) {
    const fs::path h(host);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    WriteHost(h / "Readme First.txt", "hello from the host");
    WriteHost(h / "games" / "Demo Game.nds", std::string(100000, 'D'));
    WriteHost(h / "games" / "saves" / "slot 1.sav", "slot one");
    WriteHost(h / "locked.txt", "do not touch");
    WriteHost(h / "becomes dir", "a file for now");
    fs::create_directories(h / "empty dir");
    fs::permissions(h / "locked.txt", fs::perms::owner_write, fs::perm_options::remove);
    for (auto& e : fs::recursive_directory_iterator(h))
        if (e.is_regular_file()) fs::last_write_time(e.path(), old);

    std::optional<FATStorage> s;
    s.emplace(image, 0, false, host);
    EXPECT_EQ(Fetch(*s, "Readme First.txt"), "hello from the host");
    EXPECT_EQ(Fetch(*s, "games/Demo Game.nds"), std::string(100000, 'D'));
    EXPECT_EQ(Fetch(*s, "games/saves/slot 1.sav"), "slot one");
    EXPECT_EQ(s->DirectoryIndex().count("empty dir"), 1u);
    ASSERT_EQ(s->FileIndex().count("locked.txt"), 1u);
    EXPECT_TRUE(s->FileIndex().at("locked.txt").readOnly);
    {
        OpenVolume v(*s);
        FatVolEntryInfo info;
        ASSERT_EQ(FatVolStat("0:/locked.txt", &info), u32(FatOk));
        EXPECT_EQ(info.attributes & kFatAttrReadOnly, kFatAttrReadOnly);
        EXPECT_EQ(s->FileIndex().at("locked.txt").imageStamp, u32(info.date) << 16 | info.time);
    }

    // Destroying an unchanged storage leaves the host files as they were.
    std::optional<FATStorage> moved;
    moved.emplace(std::move(*s));
    s.reset(); // the moved-from storage has no image and carries nothing back
    moved.reset();
    moved.emplace(image, 0, false, host);
    EXPECT_EQ(fs::last_write_time(h / "Readme First.txt"), old);
    EXPECT_EQ(fs::last_write_time(h / "games" / "Demo Game.nds"), old);
    EXPECT_EQ(ReadHost(h / "games" / "saves" / "slot 1.sav"), "slot one");

    // The emulated software changes the volume.
    {
        OpenVolume v(*moved);
        ASSERT_EQ(v.result, u32(FatOk));
        ASSERT_TRUE(v.Write("games/saves/slot 2.sav", "slot two"));
        ASSERT_TRUE(v.Write("Readme First.txt", "edited in the volume"));
        ASSERT_EQ(FatVolUnlink("0:/games/Demo Game.nds"), u32(FatOk));
        ASSERT_EQ(FatVolMkdir("0:/New Folder"), u32(FatOk));
        ASSERT_TRUE(v.Write("New Folder/inside.txt", "inside"));
        ASSERT_EQ(FatVolUnlink("0:/empty dir"), u32(FatOk));
        ASSERT_TRUE(v.Write("empty dir", "now a file"));
        ASSERT_EQ(FatVolUnlink("0:/becomes dir"), u32(FatOk));
        ASSERT_EQ(FatVolMkdir("0:/becomes dir"), u32(FatOk));
        ASSERT_TRUE(v.Write("becomes dir/child.txt", "child"));
    }
    moved.reset();
    EXPECT_EQ(ReadHost(h / "games" / "saves" / "slot 2.sav"), "slot two");
    EXPECT_EQ(ReadHost(h / "Readme First.txt"), "edited in the volume");
    EXPECT_FALSE(fs::exists(h / "games" / "Demo Game.nds"));
    EXPECT_EQ(ReadHost(h / "New Folder" / "inside.txt"), "inside");
    EXPECT_TRUE(fs::is_regular_file(h / "empty dir"));
    EXPECT_EQ(ReadHost(h / "empty dir"), "now a file");
    EXPECT_EQ(ReadHost(h / "becomes dir" / "child.txt"), "child");
    EXPECT_EQ(fs::last_write_time(h / "games" / "saves" / "slot 1.sav"), old) << "unchanged files stay untouched";
    EXPECT_EQ(ReadHost(h / "locked.txt"), "do not touch");
    EXPECT_EQ(fs::status(h / "locked.txt").permissions() & fs::perms::owner_write, fs::perms::none);

    // Between runs the host changes: an edited file goes in again, a deleted
    // one leaves the volume, one with the same size and time is not copied.
    WriteHost(h / "Readme First.txt", "edited on the host, longer now");
    fs::remove(h / "games" / "saves" / "slot 1.sav");
    auto slot2Time = fs::last_write_time(h / "games" / "saves" / "slot 2.sav");
    WriteHost(h / "games" / "saves" / "slot 2.sav", "SLOT TWO");
    fs::last_write_time(h / "games" / "saves" / "slot 2.sav", slot2Time);
    moved.emplace(image, 0, false, host);
    EXPECT_EQ(Fetch(*moved, "Readme First.txt"), "edited on the host, longer now");
    EXPECT_EQ(Fetch(*moved, "games/saves/slot 1.sav"), "");
    EXPECT_EQ(moved->FileIndex().count("games/saves/slot 1.sav"), 0u);
    EXPECT_EQ(Fetch(*moved, "games/saves/slot 2.sav"), "slot two");
}

TEST_F(StorageTest, ReadOnlyStorageCarriesNothingBack) {
    WriteHost(fs::path(host) / "game.nds", "rom bytes");
    {
        FATStorage s(image, 0, true, host);
        EXPECT_EQ(Fetch(s, "game.nds"), "rom bytes") << "creation still fills the image";
        std::vector<u8> sector(512);
        EXPECT_EQ(s.WriteSectors(100, 1, sector.data()), 0u);
        OpenVolume v(s);
        ASSERT_TRUE(v.Write("made in volume.txt", "x"));
    }
    EXPECT_FALSE(fs::exists(fs::path(host) / "made in volume.txt"));
}

TEST_F(StorageTest, HostileIndexEntriesAreRefused) {
    const fs::path victim = root / "victim.txt";
    const fs::path absVictim = root / "abs victim.txt";
    WriteHost(victim, "must survive");
    WriteHost(absVictim, "must survive too");
    fs::create_directories(root / "outside");
    WriteHost(fs::path(host) / "keep.txt", "keep");
    { FATStorage s(image, 8u << 20, false, host); }

    {
        std::ofstream idx(image + ".idx", std::ios::app);
        idx << "FILE 0 12 0 0 ../victim.txt\n"
            << "FILE 0 16 0 0 " << absVictim.string() << "\n"
            << "DIR 0 ../outside\n"
            << "DIR 0 a/../b\n"
            << "DIR 0 ..\n"
            << "FILE 0 1 0 0 x/y.bin\n"
            << "FILE 0 1 0 0 dup.txt\n"
            << "FILE 1 2 7 9 dup.txt\n"
            << "BOGUS line\n"
            << "FILE 0 1\n";
    }
    {
        FATStorage s(image, 8u << 20, false, host);
        for (const auto& [key, e] : s.FileIndex()) EXPECT_EQ(key.find(".."), std::string::npos) << key;
        EXPECT_EQ(s.FileIndex().count(absVictim.string()), 0u);
        EXPECT_EQ(s.FileIndex().count("x/y.bin"), 0u) << "no directory line for x";
        EXPECT_EQ(s.DirectoryIndex().size(), 0u);
        ASSERT_EQ(s.FileIndex().count("dup.txt"), 1u);
        EXPECT_TRUE(s.FileIndex().at("dup.txt").readOnly) << "a later line replaces the earlier one";
        EXPECT_EQ(s.FileIndex().at("dup.txt").hostTime, 7);
        EXPECT_EQ(s.FileIndex().count("keep.txt"), 1u);
    }
    EXPECT_EQ(ReadHost(victim), "must survive");
    EXPECT_EQ(ReadHost(absVictim), "must survive too");
    EXPECT_TRUE(fs::is_directory(root / "outside"));
    EXPECT_EQ(ReadHost(fs::path(host) / "keep.txt"), "keep");
}

TEST_F(StorageTest, HostileVolumeNamesAndLinksStayInside) {
    const fs::path secret = root / "secret.txt";
    WriteHost(secret, "outside the folder");
    fs::create_symlink(secret, fs::path(host) / "link.txt");
    fs::create_directory_symlink(root, fs::path(host) / "up");

    FATStorage* s = new FATStorage(image, 8u << 20, false, host);
    EXPECT_EQ(Fetch(*s, "link.txt"), "") << "links are not followed into the volume";
    EXPECT_EQ(s->DirectoryIndex().count("up"), 0u);
    u32 rootSector;
    {
        OpenVolume v(*s);
        ASSERT_EQ(v.result, u32(FatOk));
        ASSERT_TRUE(v.Write("link.txt", "written through the link?"));
        ASSERT_EQ(FatVolMkdir("0:/up"), u32(FatOk));
        ASSERT_TRUE(v.Write("up/secret.txt", "replaced?"));
        ASSERT_TRUE(v.Write("Evil", "escaped?"));
        rootSector = v.volume.root;
    }
    // Turn the long name "Evil" into "../x" behind the library's back.
    std::vector<u8> sector(512);
    ASSERT_EQ(s->ReadSectors(rootSector, 1, sector.data()), 1u);
    bool patched = false;
    for (u32 i = 0; i + 64 <= 512; i += 32) {
        if (sector[i + 11] == kFatAttrLongName && std::memcmp(&sector[i + 32], "EVIL", 4) == 0) {
            const char name[4] = {'.', '.', '/', 'x'};
            for (int k = 0; k < 4; k++) sector[i + 1 + 2 * k] = u8(name[k]);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    ASSERT_EQ(s->WriteSectors(rootSector, 1, sector.data()), 1u);
    delete s;

    EXPECT_EQ(ReadHost(secret), "outside the folder");
    EXPECT_TRUE(fs::is_symlink(fs::path(host) / "link.txt"));
    EXPECT_FALSE(fs::exists(root / "x"));
}

TEST_F(StorageTest, DeepTreesStopAt32Levels) {
    fs::path deep(host);
    for (int i = 0; i < 34; i++) deep /= "d" + std::to_string(i);
    WriteHost(deep / "bottom.txt", "deep");
    std::optional<FATStorage> s;
    s.emplace(image, 16u << 20, false, host);
    std::string path;
    for (int i = 0; i < 34; i++) path += "d" + std::to_string(i) + "/";
    EXPECT_EQ(Fetch(*s, path + "bottom.txt"), "deep") << "copying in has no depth limit";
    {
        OpenVolume v(*s);
        std::string p;
        for (int i = 0; i < 33; i++) p += "d" + std::to_string(i) + "/";
        ASSERT_TRUE(v.Write(p + "new.txt", "too deep to come back"));
        ASSERT_TRUE(v.Write("d0/shallow.txt", "comes back"));
    }
    s.reset();
    EXPECT_EQ(ReadHost(fs::path(host) / "d0" / "shallow.txt"), "comes back");
    fs::path p(host);
    for (int i = 0; i < 33; i++) p /= "d" + std::to_string(i);
    EXPECT_FALSE(fs::exists(p / "new.txt"));
}

// Overwrites character `index` of the long name of the entry whose short
// name starts with `shortPrefix`, in one directory sector, behind the
// library's back.
bool PatchLongName(FATStorage& s, u32 sectorNumber, const char* shortPrefix, u32 index, char c) {
    static const u32 kCharOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::vector<u8> sector(512);
    if (s.ReadSectors(sectorNumber, 1, sector.data()) != 1) return false;
    for (u32 at = 0; at < 512; at += 32) {
        if (sector[at + 11] == kFatAttrLongName ||
            std::memcmp(&sector[at], shortPrefix, std::strlen(shortPrefix)) != 0)
            continue;
        for (u32 back = at; back >= 32 && sector[back - 32 + 11] == kFatAttrLongName; back -= 32) {
            u8* lfn = &sector[back - 32];
            if ((lfn[0] & 0x1F) != index / 13 + 1) continue;
            lfn[kCharOffsets[index % 13]] = u8(c);
            return s.WriteSectors(sectorNumber, 1, sector.data()) == 1;
        }
    }
    return false;
}

TEST_F(StorageTest, LoopsInTheVolumeStayWithinItsSize) {
    {
        SCOPED_TRACE("a folder entry pointing back at its own folder");
        std::optional<FATStorage> s;
        s.emplace(image, 1u << 20, false, host);
        u32 loop, sectorNumber;
        {
            OpenVolume v(*s);
            ASSERT_EQ(FatVolMkdir("0:/loop"), u32(FatOk));
            ASSERT_EQ(FatVolMkdir("0:/loop/a"), u32(FatOk));
            FatVolDir d;
            ASSERT_EQ(FatVolOpenDir(&d, "0:/loop"), u32(FatOk));
            loop = d.startCluster;
            FatVolCloseDir(&d);
            sectorNumber = FatVolClusterToSector(&v.volume, loop);
        }
        std::vector<u8> sector(512);
        ASSERT_EQ(s->ReadSectors(sectorNumber, 1, sector.data()), 1u);
        bool patched = false;
        for (u32 at = 0; at < 512; at += 32) {
            if (std::memcmp(&sector[at], "A          ", 11) != 0) continue;
            sector[at + 26] = u8(loop);
            sector[at + 27] = u8(loop >> 8);
            patched = true;
        }
        ASSERT_TRUE(patched);
        ASSERT_EQ(s->WriteSectors(sectorNumber, 1, sector.data()), 1u);
        s.reset();
        EXPECT_TRUE(fs::is_directory(fs::path(host) / "loop" / "a"));
        EXPECT_FALSE(fs::exists(fs::path(host) / "loop" / "a" / "a")) << "the folder is listed once";
    }
    {
        SCOPED_TRACE("a file whose cluster chain loops and whose size exceeds the volume");
        fs::remove_all(host);
        fs::create_directories(host);
        fs::remove(image);
        std::optional<FATStorage> s;
        s.emplace(image, 1u << 20, false, host);
        {
            OpenVolume v(*s);
            ASSERT_TRUE(v.Write("big.bin", std::string(100, 'b')));
            ASSERT_TRUE(v.Write("small.txt", "small"));
            FatVolFile f;
            ASSERT_EQ(FatVolOpen(&f, "0:/big.bin", kFatRead), u32(FatOk));
            ASSERT_EQ(FatVolWriteFatEntry(&v.volume, f.startCluster, f.startCluster), u32(FatOk));
            FatVolClose(&f);
            ASSERT_EQ(FatVolFlushVolume(&v.volume), u32(FatOk));
            std::vector<u8> sector(512);
            ASSERT_EQ(s->ReadSectors(v.volume.root, 1, sector.data()), 1u);
            bool patched = false;
            for (u32 at = 0; at < 512; at += 32) {
                if (std::memcmp(&sector[at], "BIG     BIN", 11) != 0) continue;
                const u32 size = 8u << 20;
                std::memcpy(&sector[at + 28], &size, 4);
                patched = true;
            }
            ASSERT_TRUE(patched);
            ASSERT_EQ(s->WriteSectors(v.volume.root, 1, sector.data()), 1u);
        }
        testing::StderrCapture capture;
        s.reset();
        const fs::path big = fs::path(host) / "big.bin";
        EXPECT_LE(fs::exists(big) ? fs::file_size(big) : 0, u64(1) << 20);
        EXPECT_NE(capture.Text().find("FATStorage: the volume lists more bytes than 1048576 bytes can hold"),
                  std::string::npos)
            << capture.Text();
    }
}

TEST_F(StorageTest, NamesTheIndexCannotHoldStayInTheVolume) {
    struct Case {
        const char* name;
        const char* shortPrefix;
        u32 index;
        char c;
        const char* logged;
    };
    const Case cases[] = {
        {"line-break.txt", "LINE-B", 4, '\n', "line\\x0Abreak.txt"},
        {"tab-is-here.txt", "TAB-IS", 3, '\t', "tab\\x09is-here.txt"},
        {"xleading-space.txt", "XLEADI", 0, ' ', " leading-space.txt"},
    };
    const std::string longName(240, 'n');
    std::string deep;
    for (int i = 0; i < 7; i++) deep += longName + "/";

    std::optional<FATStorage> s;
    s.emplace(image, 4u << 20, false, host);
    {
        OpenVolume v(*s);
        for (const Case& c : cases) ASSERT_TRUE(v.Write(c.name, c.name));
        ASSERT_TRUE(v.Write("fine.txt", "fine"));
        std::string dir;
        for (int i = 0; i < 7; i++) {
            dir += longName + "/";
            ASSERT_EQ(FatVolMkdir(("0:/" + dir).c_str()), u32(FatOk));
        }
        ASSERT_TRUE(v.Write(deep + "deep.txt", "deep"));
        for (const Case& c : cases)
            ASSERT_TRUE(PatchLongName(*s, v.volume.root, c.shortPrefix, c.index, c.c)) << c.name;
    }
    {
        testing::StderrCapture capture;
        s.reset();
        for (const Case& c : cases)
            EXPECT_NE(capture.Text().find(std::string("FATStorage: \"") + c.logged +
                                          "\" cannot be kept in the index, not synchronised\n"),
                      std::string::npos)
                << capture.Text();
    }
    std::ifstream index(image + ".idx");
    std::string line;
    while (std::getline(index, line)) {
        EXPECT_TRUE(line.rfind("SIZE ", 0) == 0 || line.rfind("DIR ", 0) == 0 || line.rfind("FILE ", 0) == 0) << line;
        EXPECT_LT(line.size(), 1535u);
    }
    EXPECT_EQ(ReadHost(fs::path(host) / "fine.txt"), "fine");
    for (const auto& e : fs::recursive_directory_iterator(host))
        EXPECT_EQ(e.path().filename().string().find_first_of("\n\t"), std::string::npos);

    // Loaded again, the storage keeps what it could not mirror.
    s.emplace(image, 4u << 20, false, host);
    EXPECT_EQ(Fetch(*s, deep + "deep.txt"), "deep");
    std::vector<std::string> names;
    {
        OpenVolume v(*s);
        FatVolDir d;
        ASSERT_EQ(FatVolOpenDir(&d, "0:/"), u32(FatOk));
        FatVolEntryInfo info;
        while (FatVolReadDir(&d, &info) == FatOk && info.longName[0]) names.push_back(info.longName);
        FatVolCloseDir(&d);
    }
    for (const Case& c : cases) {
        std::string name = c.name;
        name[c.index] = c.c;
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << c.name;
    }
    EXPECT_EQ(Fetch(*s, "fine.txt"), "fine");
}

} // namespace
} // namespace fat_storage_test
} // namespace Tessarin
