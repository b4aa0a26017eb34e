#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/cart/nds_cart.h"
#include "core/fat/fat_vol.h"
#include "core/tests/console_fixture.h"
#include "core/tests/fat_test_disk.h"

namespace Tessarin {
namespace sd_cart_test {
namespace {

namespace fs = std::filesystem;
using namespace NDSCart;

void Put32(std::vector<u8>& b, u32 at, u32 v) { std::memcpy(&b[at], &v, 4); }
u32 Get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

constexpr u32 kArm9Offset = 0x200;

// A homebrew image: ARM9 binary at 0x200 loaded at 0x02000000.
std::vector<u8> HomebrewRom(u32 length = 0x20000, u32 arm9Size = 0x12345) {
    std::vector<u8> rom(length);
    std::memcpy(&rom[0], "HOMEBREW", 8);
    std::memcpy(&rom[0x0C], "####", 4);
    Put32(rom, 0x20, kArm9Offset);
    Put32(rom, 0x28, 0x02000000);
    Put32(rom, 0x2C, arm9Size);
    Put32(rom, 0x30, kArm9Offset + arm9Size);
    Put32(rom, 0x3C, 0x100);
    return rom;
}

// A DLDI stub as a homebrew program carries it, at `at` inside the ARM9 binary.
void PutDldiStub(std::vector<u8>& rom, u32 at, u32 dataStart, u8 space) {
    const u8 signature[12] = {0xED, 0xA5, 0x8D, 0xBF, ' ', 'V', 'o', 'r', 'l', 'e', 'k', 0};
    u8* t = &rom[kArm9Offset + at];
    std::memcpy(t, signature, 12);
    t[0x0D] = 15;
    t[0x0F] = space;
    std::memcpy(t + 0x10, "Default (No interface)", 22);
    Put32(rom, kArm9Offset + at + 0x40, dataStart);
    Put32(rom, kArm9Offset + at + 0x68, dataStart + 0x80);
}

class SdCartTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("fen_sdcart_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        image = (dir / "sd.img").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::optional<FATStorage> Card(bool readOnly = false, u64 size = 8u << 20) {
        std::optional<FATStorage> card;
        card.emplace(image, size, readOnly);
        return card;
    }

    fs::path dir;
    std::string image;
};

// Puts a cart into data mode the way direct boot does, without a console.
template <typename Cart>
struct InDataMode : Cart {
    using Cart::Cart;
    void Boot() {
        this->Reset();
        this->SetResetLine(false);
        this->commandMode = 2;
    }
    // Hands the ROM buffer back to a caller that did not get it from new[].
    u8* TakeRom() { return this->rom.release(); }
};

using TestHomebrew = InDataMode<CartHomebrew>;
using TestR4 = InDataMode<CartR4>;

void Command(CartCommon& cart, u8 code, u32 address) {
    u8 cmd[8] = {code, u8(address >> 24), u8(address >> 16), u8(address >> 8), u8(address), 0, 0, 0};
    cart.RomCommandStart(cmd);
}

TEST_F(SdCartTest, HomebrewReadsAndWritesSectors) {
    auto card = Card();
    std::vector<u8> sectors(1024);
    for (u32 i = 0; i < 1024; i++) sectors[i] = u8(i * 3 + 1);
    ASSERT_EQ(card->WriteSectors(5, 2, sectors.data()), 2u);
    std::vector<u8> rom = HomebrewRom();
    TestHomebrew cart(rom.data(), u32(rom.size()), 0xC2, RomListEntry{}, nullptr, std::move(card));
    EXPECT_FALSE(card.has_value());
    EXPECT_EQ(cart.TypeCode(), u32(CartType_Homebrew));
    cart.Boot();

    Command(cart, 0xC0, 5);
    for (u32 w = 0; w < 256; w++) ASSERT_EQ(cart.RomCommandReadWord(), Get32(&sectors[w * 4])) << "word " << w;
    cart.RomCommandEnd();

    ::testing::internal::CaptureStdout();
    Command(cart, 0xC1, 7);
    for (u32 w = 0; w < 128; w++) cart.RomCommandWriteWord(0x11111111u * (w & 0xF));
    cart.RomCommandEnd();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    std::vector<u8> back(512);
    ASSERT_EQ(cart.SdCard()->ReadSectors(7, 1, back.data()), 1u);
    EXPECT_EQ(Get32(&back[4 * 5]), 0x55555555u);

    ::testing::internal::CaptureStdout();
    Command(cart, 0xC1, 8);
    for (u32 w = 0; w < 64; w++) cart.RomCommandWriteWord(0xFFFFFFFF);
    cart.RomCommandEnd();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "incomplete SD write command?? len=256\n");
    ASSERT_EQ(cart.SdCard()->ReadSectors(8, 1, back.data()), 1u);
    EXPECT_EQ(back[0], 0) << "a partial sector is not written";

    // Outside its own commands the cart answers like any other.
    Command(cart, 0xB8, 0);
    EXPECT_EQ(cart.RomCommandReadWord(), 0xC2u);
}

TEST_F(SdCartTest, HomebrewWithoutOrWithReadOnlyCard) {
    std::vector<u8> rom = HomebrewRom();
    TestHomebrew bare(rom.data(), u32(rom.size()), 0xC2, RomListEntry{}, nullptr);
    bare.Boot();
    Command(bare, 0xC0, 0);
    EXPECT_EQ(bare.RomCommandReadWord(), 0u);
    Command(bare, 0xC1, 0);
    for (u32 w = 0; w < 128; w++) bare.RomCommandWriteWord(w);

    std::optional<FATStorage> ro = Card(true);
    TestHomebrew cart(rom.data(), u32(rom.size()), 0xC2, RomListEntry{}, nullptr, std::move(ro));
    cart.Boot();
    std::vector<u8> before(512), after(512);
    ASSERT_EQ(cart.SdCard()->ReadSectors(3, 1, before.data()), 1u);
    Command(cart, 0xC1, 3);
    for (u32 w = 0; w < 128; w++) cart.RomCommandWriteWord(0xDEADBEEF);
    ASSERT_EQ(cart.SdCard()->ReadSectors(3, 1, after.data()), 1u);
    EXPECT_EQ(before, after);
}

TEST_F(SdCartTest, DldiPatchRelocatesTheDriver) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only card" : "writable card");
        std::vector<u8> rom = HomebrewRom();
        const u32 at = 0x1000;
        PutDldiStub(rom, at, 0x02080000, 15);
        auto card = Card(readOnly);
        TestHomebrew cart(rom.data(), u32(rom.size()), 0xC2, RomListEntry{}, nullptr, std::move(card));
        cart.Boot();
        const u8* t = cart.Rom() + kArm9Offset + at;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 0x10)), "Tessarin DLDI driver");
        EXPECT_EQ(Get32(t + 0x40), 0x02080000u);
        EXPECT_EQ(Get32(t + 0x44), 0x02080224u);
        EXPECT_EQ(Get32(t + 0x68), 0x02080080u);
        EXPECT_EQ(Get32(t + 0x70), 0x020801ACu);
        EXPECT_EQ(Get32(t + 0x74), 0x020801E0u);
        EXPECT_EQ(Get32(t + 0x7C), 0x0208021Cu);
        EXPECT_EQ(std::memcmp(t + 0x80, DldiDriverImage() + 0x80, 0x1E0 - 0x80), 0) << "code copied unchanged";
        if (readOnly) {
            EXPECT_EQ(t[0x64], 0x21);
            EXPECT_EQ(Get32(t + 0x1E0), 0xE3A00000u);
            EXPECT_EQ(Get32(t + 0x1E4), 0xE12FFF1Eu);
        } else {
            EXPECT_EQ(t[0x64], 0x23);
            EXPECT_EQ(Get32(t + 0x1E0), Get32(DldiDriverImage() + 0x1E0));
        }

        // The patched structure now claims no space of its own.
        testing::StderrCapture capture;
        cart.Reset();
        EXPECT_NE(capture.Text().find("DLDI driver ain't gonna fit, sorry\n"), std::string::npos);
    }
}

TEST_F(SdCartTest, DldiPatchRefusals) {
    struct Case {
        const char* what;
        u32 at;
        u8 space;
        const char* message;
    };
    const Case cases[] = {
        {"stub too small", 0x1000, 9, "DLDI driver ain't gonna fit, sorry\n"},
        {"stub at the ROM's end", 0x20000 - kArm9Offset - 0x100, 15, "DLDI driver ain't gonna fit, sorry\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> rom = HomebrewRom(0x20000, 0x20000 - kArm9Offset);
        PutDldiStub(rom, c.at, 0x02080000, c.space);
        std::vector<u8> original = rom;
        testing::StderrCapture capture;
        TestHomebrew cart(rom.data(), u32(rom.size()), 0xC2, RomListEntry{}, nullptr, Card());
        cart.Boot();
        EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
        EXPECT_EQ(std::memcmp(cart.Rom(), original.data(), original.size()), 0);
    }
    std::vector<u8> rom = HomebrewRom();
    TestHomebrew cart(rom.data(), u32(rom.size()), 0xC2, RomListEntry{}, nullptr, Card());
    std::vector<u8> bad(548, 0);
    testing::StderrCapture capture;
    cart.ApplyDldiPatch(bad.data(), u32(bad.size()), false);
    EXPECT_EQ(capture.Text(), "bad DLDI patch\n");
}

TEST_F(SdCartTest, DldiSignatureInTheImagesLastBytes) {
    // The ARM9 area runs to the image's end and the signature fills its last
    // 12 bytes; the image ends where an unreadable page begins, so any look at
    // the stub's header past the signature faults in every build.
    constexpr u32 kLength = 0x1000;
    std::vector<u8> image = HomebrewRom(kLength, kLength - kArm9Offset);
    const u8 signature[12] = {0xED, 0xA5, 0x8D, 0xBF, ' ', 'V', 'o', 'r', 'l', 'e', 'k', 0};
    std::memcpy(&image[kLength - sizeof signature], signature, sizeof signature);

    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t mapped = (kLength + page - 1) / page * page + page;
    void* map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    u8* guard = static_cast<u8*>(map) + mapped - page;
    ASSERT_EQ(::mprotect(guard, page, PROT_NONE), 0);
    u8* rom = guard - kLength;
    std::memcpy(rom, image.data(), kLength);
    {
        TestHomebrew cart(std::unique_ptr<u8[]>(rom), kLength, 0xC2, RomListEntry{}, nullptr, Card());
        testing::StderrCapture capture;
        cart.Boot();
        EXPECT_NE(capture.Text().find("DLDI driver ain't gonna fit, sorry\n"), std::string::npos) << capture.Text();
        EXPECT_EQ(std::memcmp(cart.Rom(), image.data(), kLength), 0);
        cart.TakeRom();
    }
    ::munmap(map, mapped);
}

TEST_F(SdCartTest, HomebrewDirectBootPassesTheRomPath) {
    std::vector<u8> rom = HomebrewRom();
    auto cart = std::make_unique<CartHomebrew>(rom.data(), u32(rom.size()), 0xC2, RomListEntry{}, nullptr, Card());
    auto nds = testing::MakeConsole();
    cart->Reset();
    cart->SetupDirectBoot("game.nds", *nds);
    EXPECT_EQ(cart->CommandMode(), 2u);
    const u32 a = 0x02012350;
    EXPECT_EQ(nds->ARM9Read32(a), Get32(reinterpret_cast<const u8*>("fat:")));
    EXPECT_EQ(nds->ARM9Read32(a + 4), Get32(reinterpret_cast<const u8*>("/gam")));
    EXPECT_EQ(nds->ARM9Read32(a + 8), Get32(reinterpret_cast<const u8*>("e.nd")));
    EXPECT_EQ(nds->ARM9Read32(a + 12), u32('s'));
    EXPECT_EQ(nds->ARM9Read32(0x02FFFE70), 0x5F617267u);
    EXPECT_EQ(nds->ARM9Read32(0x02FFFE74), a);
    EXPECT_EQ(nds->ARM9Read32(0x02FFFE78), 14u);
    std::vector<u8> stored(rom.size());
    auto& card = const_cast<std::optional<FATStorage>&>(cart->SdCard());
    EXPECT_EQ(card->FetchFile("game.nds", 0, u32(stored.size()), stored.data()), rom.size());
    EXPECT_EQ(stored, rom);
}

// An unpartitioned 64 MiB FAT16 image with 16 sectors per cluster holding a save
// file of two clusters; returns the sector and byte of its directory entry.
struct R4Image {
    u32 entrySector = 0, entryOffset = 0, firstCluster = 0, secondCluster = 0, dataStart = 0;
};

R4Image MakeR4Image(const std::string& path, bool withMenu) {
    R4Image out;
    testing::MemoryDisk disk(131072);
    disk.Install();
    FatVolFormatOptions opt{0x01 | kFatFormatNoPartition, 1, 1, 512, 8192};
    u8 work[512];
    EXPECT_EQ(FatVolFormat("0:", &opt, work, sizeof work), u32(FatOk));
    FatVolVolume vol;
    EXPECT_EQ(FatVolMount(&vol, "0:", true), u32(FatOk));
    auto write = [](const char* name, u32 size) {
        FatVolFile f;
        EXPECT_EQ(FatVolOpen(&f, name, kFatWrite | kFatCreateAlways), u32(FatOk));
        std::vector<u8> data(size, 0x77);
        u32 n;
        FatVolWrite(&f, data.data(), size, &n);
        FatVolClose(&f);
    };
    write("0:/filler.bin", 3000);
    if (withMenu) write("0:/_DS_MENU.DAT", 1000);
    write("0:/save.sav", 16384);
    FatVolFlushVolume(&vol);
    out.dataStart = vol.dataStart;
    out.entrySector = vol.root;
    auto root = disk.Sector(vol.root);
    for (u32 i = 0; i < 512; i += 32) {
        if (std::memcmp(&root[i], "SAVE    SAV", 11) == 0) {
            out.entryOffset = i;
            out.firstCluster = u32(root[i + 26] | root[i + 27] << 8);
        }
    }
    out.secondCluster = FatVolReadFatEntry(&vol, out.firstCluster);
    FatVolMount(nullptr, "0:", false);
    FatVolClearStorageCallbacks();
    EXPECT_TRUE(disk.Export(path, 0));
    return out;
}

std::vector<u8> R4Rom() {
    std::vector<u8> rom(0x8000);
    std::memcpy(&rom[1], "SD/TF-NDS", 9);
    std::memcpy(&rom[0x0C], "AMSE", 4);
    Put32(rom, 0x20, 0x4000);
    Put32(rom, 0x2C, 0x100);
    Put32(rom, 0x30, 0x4100);
    Put32(rom, 0x3C, 0x100);
    for (u32 i = 0x4000; i < 0x8000; i++) rom[i] = u8(i);
    return rom;
}

TEST_F(SdCartTest, R4StatusWordAndRomReads) {
    struct Case {
        const char* what;
        bool card;
        bool menu;
        u32 status;
    };
    const Case cases[] = {
        {"menu file", true, true, 0x75A001F4},
        {"no menu file", true, false, 0x75A001F3},
        {"no card", false, false, 0x75A001F1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(image);
        fs::remove(image + ".idx");
        MakeR4Image(image, c.menu);
        std::vector<u8> rom = R4Rom();
        std::optional<FATStorage> card;
        if (c.card) card.emplace(image, 0, false);
        TestR4 cart(CopyBytes(rom.data(), u32(rom.size())), u32(rom.size()), 0x7FC2, RomListEntry{}, nullptr, 1, 58,
                    std::move(card));
        cart.Boot();
        Command(cart, 0xB0, 0);
        EXPECT_EQ(cart.RomCommandReadWord(), c.status);
        Command(cart, 0xB7, 0x4010 + 0x8000);
        EXPECT_EQ(cart.RomCommandReadWord(), 0x13121110u) << "wraps by the ROM mask";
        EXPECT_EQ(cart.RomCommandReadWord(), 0x13121110u) << "does not advance";
        Command(cart, 0xB7, 0x7FFE);
        EXPECT_EQ(cart.RomCommandReadWord(), 0x5300FFFEu) << "the ROM's last bytes wrap to its start";
    }
}

TEST_F(SdCartTest, R4SaveWritesFollowTheFileChain) {
    R4Image img = MakeR4Image(image, true);
    ASSERT_GE(img.firstCluster, 2u);
    ASSERT_GE(img.secondCluster, 2u);
    std::vector<u8> rom = R4Rom();
    std::optional<FATStorage> card;
    card.emplace(image, 0, false);
    TestR4 cart(CopyBytes(rom.data(), u32(rom.size())), u32(rom.size()), 0x7FC2, RomListEntry{}, nullptr, 1, 58,
                std::move(card));
    cart.Boot();
    Command(cart, 0xB4, img.entrySector * 512 + img.entryOffset + 1);
    EXPECT_EQ(cart.SaveFileCluster(), img.firstCluster);
    EXPECT_EQ(cart.RomFileCluster(), 0xFFFFFFFFu);

    struct Case {
        u32 offset;
        u32 sector;
    };
    const Case cases[] = {
        {0x400, img.dataStart + (img.firstCluster - 2) * 16 + 2},
        {0x2000, img.dataStart + (img.secondCluster - 2) * 16},
    };
    for (const Case& c : cases) {
        Command(cart, 0xBD, c.offset);
        for (u32 w = 0; w < 130; w++) cart.RomCommandWriteWord(c.offset + w);
        cart.RomCommandEnd();
        std::vector<u8> back(512);
        ASSERT_EQ(cart.SdCard()->ReadSectors(c.sector, 1, back.data()), 1u);
        EXPECT_EQ(Get32(&back[0]), c.offset);
        EXPECT_EQ(Get32(&back[508]), c.offset + 127) << "words past the sector are dropped";
    }
    EXPECT_EQ(cart.SaveFileOffset(img.firstCluster, 0x4000), 0xFFFFFFFFu) << "past the chain's end";
    EXPECT_EQ(cart.SaveFileOffset(1, 0), 0xFFFFFFFFu);

    // Sector reads into the second buffer.
    Command(cart, 0xB9, (img.dataStart + (img.firstCluster - 2) * 16 + 2) * 512);
    Command(cart, 0xBA, 0);
    EXPECT_EQ(cart.RomCommandReadWord(), 0x400u);

    // The savestate carries the clusters and the second buffer.
    Savestate state;
    ASSERT_TRUE(SavestateCreate(&state, 4096));
    cart.DoSavestate(&state);
    SavestateFinish(&state);
    TestR4 restored(rom.data(), u32(rom.size()), 0x7FC2, RomListEntry{}, nullptr, 1, 58);
    restored.Boot();
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, state.buffer, state.position, false));
    restored.DoSavestate(&load);
    EXPECT_FALSE(load.error);
    EXPECT_EQ(restored.SaveFileCluster(), img.firstCluster);
    EXPECT_EQ(restored.RomFileCluster(), 0xFFFFFFFFu);
    Command(restored, 0xBA, 0);
    EXPECT_EQ(restored.RomCommandReadWord(), 0x400u);
    SavestateDestroy(&state);
}

TEST_F(SdCartTest, R4OnAPartitionedImageDropsSaveWrites) {
    std::vector<u8> rom = R4Rom();
    TestR4 cart(rom.data(), u32(rom.size()), 0x7FC2, RomListEntry{}, nullptr, 1, 58, Card());
    cart.Boot();
    EXPECT_EQ(cart.SaveFileOffset(2, 0x400), 0xFFFFFFFFu);
}

TEST_F(SdCartTest, ParserChoosesTheSdKinds) {
    struct Case {
        const char* what;
        std::vector<u8> rom;
        bool r4;
    };
    std::vector<u8> homebrew = HomebrewRom();
    const Case cases[] = {{"homebrew", homebrew, false}, {"R4 menu", R4Rom(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NDSCartArgs args;
        args.sdCard = FatStorageParams{image, 8u << 20, false, std::nullopt};
        auto cart = ParseRomCopy(c.rom.data(), u32(c.rom.size()), nullptr, &args);
        ASSERT_NE(cart, nullptr);
        EXPECT_FALSE(args.sdCard.has_value());
        EXPECT_EQ(cart->TypeCode(), u32(CartType_Homebrew));
        auto* sd = dynamic_cast<CartSD*>(cart.get());
        ASSERT_NE(sd, nullptr);
        EXPECT_TRUE(sd->SdCard().has_value());
        EXPECT_EQ(dynamic_cast<CartR4*>(cart.get()) != nullptr, c.r4);
        EXPECT_EQ(dynamic_cast<CartHomebrew*>(cart.get()) != nullptr, !c.r4);
    }
    std::vector<u8> retail = R4Rom();
    retail[1] = 'X';
    auto cart = ParseRomCopy(retail.data(), u32(retail.size()));
    EXPECT_EQ(cart->TypeCode(), u32(CartType_Retail));
}

} // namespace
} // namespace sd_cart_test
} // namespace Tessarin
