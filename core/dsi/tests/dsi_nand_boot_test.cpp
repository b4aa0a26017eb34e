// Boot paths that read the NAND image: the boot-binary load at reset (with
// stand-in BIOS images and a NAND image built here, since the console's own
// cannot be used), the full BIOS boot's NAND step, and the system files a
// DSi-mode direct boot copies.
#include <gtest/gtest.h>

#include <cstring>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/io_common.h"
#include "core/tests/console_fixture.h"
#include "core/tests/nand_fixture.h"

namespace Tessarin {
namespace dsi_nand_boot_test {
namespace {

using dsi_test::MakeCart;
using dsi_test::MakeDsi;
using dsi_test::MakeDsiArgs;
using dsi_test::MakeRomImage;

// Boot binaries as the image stores them, at raw offsets.
constexpr u32 kArm9Offset = 0x10000, kArm7Offset = 0x10800;
constexpr u32 kArm9Ram = 0x02800000, kArm7Ram = 0x02900000;

void WriteBootInfo(DSi_NAND::NANDImage& nand, u32 arm9Aligned, u32 arm7Aligned) {
    const u32 boot[8] = {kArm9Offset, 0x40, kArm9Ram, arm9Aligned, kArm7Offset, 0x20, kArm7Ram, arm7Aligned};
    nand.WriteRaw(0x220, sizeof(boot), reinterpret_cast<const u8*>(boot));
    // A bank 1 to the ARM7 in slot 0, its window at 0x03000000; B bank 3
    // protected.
    const u32 nwram[12] = {0x00008100, 0, 0, 0, 0, 0, 0, 0, 0x00403000, 0, 0, 0x00000800};
    nand.WriteRaw(0x380, sizeof(nwram), reinterpret_cast<const u8*>(nwram));
    for (u32 i = 0; i < 0x200; i += 4) {
        u32 w9 = 0x99000000 + i, w7 = 0x77000000 + i;
        nand.WriteRaw(kArm9Offset + i, 4, reinterpret_cast<const u8*>(&w9));
        nand.WriteRaw(kArm7Offset + i, 4, reinterpret_cast<const u8*>(&w7));
    }
}

// A built image with the boot information written into it, closed again.
void PrepareBootNand(const testing::NandImageFile& file, u32 arm9Aligned) {
    DSi_NAND::NANDImage nand = file.Open();
    WriteBootInfo(nand, arm9Aligned, 0x20);
}

// BIOS images whose first halves match the console's own but whose upper
// halves are missing, so that the reset loads the boot binaries itself.
DSiArgs PartialBiosArgs() {
    DSiArgs args = MakeDsiArgs();
    std::vector<u8> complete9 = args.arm9iBios, complete7 = args.arm7iBios;
    complete9[0x9000] = complete7[0x9000] = 0xAA;
    args.ownBiosCrcs = {Crc32(complete9.data(), 0x8000, 0), Crc32(complete9.data(), kDsiBiosSize, 0),
                        Crc32(complete7.data(), 0x8000, 0), Crc32(complete7.data(), kDsiBiosSize, 0), true};
    return args;
}

TEST(DsiNandBoot, ResetLoadsTheBootBinaries) {
    testing::NandImageFile file("boot");
    PrepareBootNand(file, 0x14);
    DSiArgs args = PartialBiosArgs();
    args.nandImage = file.Open();
    std::unique_ptr<DSi> d;
    std::string log = testing::Logged([&] { d = MakeDsi(std::move(args)); });
    ASSERT_FALSE(d->FullBiosBoot);
    EXPECT_FALSE(d->NeedsDirectBoot());
    EXPECT_NE(log.find("ARM9: offset=00010000 size=00000040 RAM=02800000 size_aligned=00000014"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Console ID: 8a1b2c3d4e5f607"), std::string::npos) << log;

    // Whole 16-byte blocks: an aligned size of 0x14 copies 0x20 bytes.
    EXPECT_EQ(d->ARM9Read32(kArm9Ram), 0x99000000u);
    EXPECT_EQ(d->ARM9Read32(kArm9Ram + 0x1C), 0x9900001Cu);
    EXPECT_EQ(d->ARM9Read32(kArm9Ram + 0x20), 0u);
    EXPECT_EQ(d->ARM9Read32(kArm7Ram + 0x1C), 0x7700001Cu);
    EXPECT_EQ(d->arm9.R[15], kArm9Ram + 4);
    EXPECT_EQ(d->arm7.R[15], kArm7Ram + 4);
    // NWRAM from the image, protection last.
    EXPECT_EQ(d->NwramMapA[1][0], d->NwramA + 0x10000);
    EXPECT_EQ(d->NwramControl[1][5], 0x00403000u);
    EXPECT_EQ(d->NwramControl[0][8], 0x00000800u);
    EXPECT_EQ(d->ScfgExt[1] & (1u << 25), 1u << 25);
    // What the BIOS leaves for the binaries.
    EXPECT_EQ(d->ARM7Read32(0x03FFE6E4), BusLoad<u32>(testing::kNandCid));
    EXPECT_EQ(d->ARM7Read32(0x03FFE6F0), BusLoad<u32>(testing::kNandCid + 12));
    EXPECT_EQ(d->ARM7Read16(0x03FFE722), 0x40E0u);
    // The console ID registers.
    EXPECT_EQ(d->ARM7IORead32(0x04004D00), u32(testing::kNandConsoleId));
    EXPECT_EQ(d->ARM7IORead16(0x04004D06), u16(testing::kNandConsoleId >> 48));
    d->ARM7IOWrite16(0x04004000, 0x0400);
    EXPECT_EQ(d->ARM7IORead32(0x04004D00), 0u);
}

TEST(DsiNandBoot, FullBiosBootLeavesNwramToTheBios) {
    testing::NandImageFile file("full");
    PrepareBootNand(file, 0x20);
    DSiArgs args = MakeDsiArgs();
    args.nandImage = file.Open();
    auto d = MakeDsi(std::move(args));
    ASSERT_TRUE(d->FullBiosBoot);
    d->WriteNwramBankByte(0, 0x80);
    d->MapNwramRange(0, 0, 0x00403000);
    d->Reset();
    for (u32 i = 0; i < 20; i++) EXPECT_EQ(d->NwramBankByte(i < 4 ? 0 : i < 12 ? 1 : 2, i < 4 ? i : (i - 4) % 8), 0);
    EXPECT_EQ(d->NwramEnd[0][0], 0u);
    EXPECT_EQ(d->NwramControl[0][8], 0u);
    EXPECT_EQ(d->arm9.R[15], 0xFFFF0000u + 4);
    EXPECT_EQ(d->arm7.R[15], 0u + 4);
    EXPECT_EQ(d->ARM9Read32(kArm9Ram), 0u) << "nothing loaded";
}

TEST(DsiNandBoot, BadImagesAreRefusedWithAMessage) {
    struct Case {
        const char* what;
        u64 partition; // bytes of the FAT partition
        u32 arm9Aligned;
        const char* message;
        bool loaded;
    };
    const Case cases[] = {
        {"an image that ends before its FAT partition", 0, 0x20, "Failed to load DSi NAND", false},
        {"a boot binary past the image's end", testing::kNandPartitionBytes, 0xFFFFFFF0,
         "the ARM9 boot binary (offset 00010000, 4294967280 bytes) lies beyond the end of the image", true},
    };
    for (const Case& c : cases) {
        testing::NandImageFile file("bad", c.partition ? c.partition : testing::kNandPartitionBytes);
        if (!c.partition) {
            // Cut the image short and put the footer back on.
            std::filesystem::resize_file(file.path, 0x4000);
            PlatformFile* f = PlatformOpenFile(file.path, kFileRead | kFileWrite);
            DSi_NAND::NANDImage::WriteFooter(f, 0x4000, testing::kNandCid, testing::kNandConsoleId);
            PlatformCloseFile(f);
        }
        PrepareBootNand(file, c.arm9Aligned);
        const u64 length = file.FileLength();
        DSiArgs args = PartialBiosArgs();
        args.nandImage = file.Open();
        std::unique_ptr<DSi> d;
        std::string log = testing::Logged([&] { d = MakeDsi(std::move(args)); });
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(d->ARM9Read32(kArm9Ram) == 0x99000000u, c.loaded) << c.what;
        if (!c.loaded) {
            EXPECT_EQ(d->arm9.R[15], 0xFFFF0000u + 4) << c.what;
            EXPECT_EQ(d->NwramControl[1][5], 0u) << c.what;
        }
        EXPECT_EQ(file.FileLength(), length) << c.what << ": nothing written past the image";
    }
}

TEST(DsiNandBoot, DirectBootCopiesTheSystemFiles) {
    testing::NandImageFile file("files");
    std::vector<u8> settings(DSi_NAND::kUserSettingsLength), hwS(DSi_NAND::kHwInfoSLength),
        hwN(DSi_NAND::kHwInfoNLength);
    for (size_t i = 0; i < settings.size(); i++) settings[i] = u8(i);
    for (size_t i = 0; i < hwS.size(); i++) hwS[i] = u8(0x80 + i);
    for (size_t i = 0; i < hwN.size(); i++) hwN[i] = u8(0x40 + i);
    {
        DSi_NAND::NANDImage nand = file.Open();
        DSi_NAND::NANDMount mount(nand);
        ASSERT_TRUE(mount.IsUsable());
        FatVolMkdir("0:/shared1");
        FatVolMkdir("0:/sys");
        ASSERT_TRUE(mount.ImportFileFromMemory("0:/shared1/TWLCFG0.dat", settings.data(), u32(settings.size())));
        ASSERT_TRUE(mount.ImportFileFromMemory("0:/sys/HWINFO_S.dat", hwS.data(), u32(hwS.size())));
        ASSERT_TRUE(mount.ImportFileFromMemory("0:/sys/HWINFO_N.dat", hwN.data(), u32(hwN.size())));
    }
    DSiArgs args = MakeDsiArgs();
    args.nandImage = file.Open();
    auto d = MakeDsi(std::move(args));
    d->SetNdsCart(MakeCart(MakeRomImage(true)));
    d->Reset();
    d->SetupDirectBoot("dsi.nds");
    EXPECT_EQ(d->ARM9Read8(0x02000400), 0x88u);
    EXPECT_EQ(d->ARM9Read8(0x02000400 + 0x127), 0xAFu);
    EXPECT_EQ(d->ARM9Read8(0x02000600), u8(0x40 + 0x88));
    EXPECT_EQ(d->ARM9Read8(0x02000613), u8(0x40 + 0x9B));
    EXPECT_EQ(d->ARM9Read8(0x02FFFD68), u8(0x80 + 0x88));
    EXPECT_EQ(d->ARM9Read8(0x02FFFD7F), u8(0x80 + 0x9F));
    EXPECT_EQ(d->ARM9Read8(0x02FFFD80), 0u);
}

} // namespace
} // namespace dsi_nand_boot_test
} // namespace Tessarin
