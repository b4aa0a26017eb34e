#include <cstring>

#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace direct_boot_test {
namespace {

using test::MakeConsole;

// A small ROM image with a header built here: an ARM9 program whose size is
// not a multiple of 4 and an ARM7 program loaded into shared WRAM.
struct SyntheticRom {
    u32 arm9RomOffset = 0x400, arm9Entry = 0x02000800, arm9Ram = 0x02000000, arm9Size = 0x103;
    u32 arm7RomOffset = 0x1000, arm7Entry = 0x037F8000, arm7Ram = 0x037F8000, arm7Size = 0x40;
    u32 length = 0x2000;

    std::unique_ptr<NDSCart::CartCommon> Build() const { return NDSCart::ParseRom(Image(), length); }

    // The cartridge object without the ROM parser's checks, for headers the
    // parser would refuse.
    std::unique_ptr<NDSCart::CartCommon> BuildUnchecked() const {
        return std::make_unique<NDSCart::CartCommon>(Image(), length, 0x00001FC2, false, NDSCart::RomListEntry{},
                                                     NDSCart::CartType_Retail, nullptr);
    }

    std::unique_ptr<u8[]> Image() const {
        auto rom = std::make_unique<u8[]>(length);
        for (u32 i = 0; i < length; i++) rom[i] = u8(i * 31 + 7);
        auto put32 = [&](u32 off, u32 v) { std::memcpy(&rom[off], &v, 4); };
        std::memcpy(&rom[0], "GLOAMREACH  QF7E", 16);
        put32(0x20, arm9RomOffset);
        put32(0x24, arm9Entry);
        put32(0x28, arm9Ram);
        put32(0x2C, arm9Size);
        put32(0x30, arm7RomOffset);
        put32(0x34, arm7Entry);
        put32(0x38, arm7Ram);
        put32(0x3C, arm7Size);
        rom[0x6C] = 0x34;
        rom[0x6D] = 0x12;
        rom[0x15E] = 0xCD;
        rom[0x15F] = 0xAB;
        return rom;
    }
};

std::unique_ptr<NDS> Boot(const SyntheticRom& spec, bool unchecked = false) {
    auto n = MakeConsole();
    n->SetNdsCart(unchecked ? spec.BuildUnchecked() : spec.Build());
    EXPECT_NE(n->cartSlot->cart, nullptr);
    n->SetupDirectBoot("FenRecomp");
    return n;
}

TEST(DirectBoot, CopiesTheHeaderAndBootInformation) {
    SyntheticRom spec;
    auto n = Boot(spec);
    const u8* rom = n->cartSlot->cart->Rom();
    const u32 kChipId = n->cartSlot->cart->ChipId();
    for (u32 i = 0; i < 0x170; i++) ASSERT_EQ(n->ARM9Read8(0x027FFE00 + i), rom[i]) << i;
    EXPECT_EQ(n->ARM9Read8(0x027FFE00 + 0x170), 0u);

    struct Word {
        u32 addr, size, value;
    };
    // clang-format off
    const Word info[] = {
        {0x027FF800, 4, kChipId}, {0x027FF804, 4, kChipId}, {0x027FF808, 2, 0xABCD}, {0x027FF80A, 2, 0x1234},
        {0x027FF850, 2, 0x5835},  {0x027FFC00, 4, kChipId}, {0x027FFC04, 4, kChipId}, {0x027FFC08, 2, 0xABCD},
        {0x027FFC0A, 2, 0x1234},  {0x027FFC10, 2, 0x5835},  {0x027FFC30, 2, 0xFFFF},  {0x027FFC40, 2, 1},
    };
    // clang-format on
    for (const Word& w : info) {
        u32 got = w.size == 4 ? n->ARM9Read32(w.addr) : n->ARM9Read16(w.addr);
        EXPECT_EQ(got, w.value) << std::hex << w.addr;
    }
}

TEST(DirectBoot, LoadsBothProgramsInWholeWords) {
    SyntheticRom spec;
    auto n = Boot(spec);
    const u8* rom = n->cartSlot->cart->Rom();
    // 0x103 bytes: whole words up to offset 0x100, the last one included.
    for (u32 i = 0; i < 0x104; i++) ASSERT_EQ(n->ARM9Read8(spec.arm9Ram + i), rom[spec.arm9RomOffset + i]) << i;
    EXPECT_EQ(n->ARM9Read32(spec.arm9Ram + 0x104), 0u);
    // The ARM7 program went through the ARM7 bus into shared WRAM, now the ARM7's.
    for (u32 i = 0; i < spec.arm7Size; i++)
        ASSERT_EQ(n->ARM7Read8(spec.arm7Ram + i), rom[spec.arm7RomOffset + i]) << i;
    EXPECT_EQ(n->sharedWram[0], rom[spec.arm7RomOffset]);
}

TEST(DirectBoot, WithoutAnArm7ProgramNothingIsWrittenButTheArm7StillJumps) {
    SyntheticRom spec;
    spec.arm7Size = 0;
    auto n = Boot(spec);
    for (u32 i = 0; i < 0x40; i += 4) EXPECT_EQ(n->ARM7Read32(spec.arm7Ram + i), 0u);
    EXPECT_EQ(n->arm7.R[15], spec.arm7Entry + 4); // R15 runs ahead of the next instruction
}

TEST(DirectBoot, ProgramBeyondTheImageLoadsOnlyWhatTheImageHolds) {
    SyntheticRom spec;
    spec.arm9RomOffset = 0x1FF0;
    spec.arm9Size = 0xFFFFFFF0; // a corrupt header must not run away
    auto n = Boot(spec, true);
    const u8* rom = n->cartSlot->cart->Rom();
    for (u32 i = 0; i < 0x10; i++) EXPECT_EQ(n->ARM9Read8(spec.arm9Ram + i), rom[0x1FF0 + i]);
    EXPECT_EQ(n->ARM9Read32(spec.arm9Ram + 0x10), 0u);
}

TEST(DirectBoot, CpuRegisters) {
    SyntheticRom spec;
    auto n = Boot(spec);
    EXPECT_EQ(n->arm9.R[12], spec.arm9Entry);
    EXPECT_EQ(n->arm9.R[14], spec.arm9Entry);
    EXPECT_EQ(n->arm9.R[13], 0x03002F7Cu);
    EXPECT_EQ(n->arm9.R_IRQ[0], 0x03003F80u);
    EXPECT_EQ(n->arm9.R_SVC[0], 0x03003FC0u);
    EXPECT_EQ(n->arm9.R[15], spec.arm9Entry + 4); // R15 runs ahead of the next instruction
    EXPECT_EQ(n->arm7.R[12], spec.arm7Entry);
    EXPECT_EQ(n->arm7.R[14], spec.arm7Entry);
    EXPECT_EQ(n->arm7.R[13], 0x0380FD80u);
    EXPECT_EQ(n->arm7.R_IRQ[0], 0x0380FF80u);
    EXPECT_EQ(n->arm7.R_SVC[0], 0x0380FFC0u);
    EXPECT_EQ(n->arm7.R[15], spec.arm7Entry + 4);
}

TEST(DirectBoot, ConsoleRegisters) {
    SyntheticRom spec;
    auto n = Boot(spec);
    EXPECT_EQ(n->WRAMCNT, 3);
    EXPECT_EQ(n->ARM9Read32(0x03000000), 0u); // no ARM9 window
    EXPECT_EQ(n->arm7BiosProt, 0x1204);
    EXPECT_EQ(n->EXMEMCNT[0], 0xE880);
    EXPECT_EQ(n->EXMEMCNT[1], 0xE880);
    EXPECT_EQ(n->cartSlot->accessCpu, 1u);
    EXPECT_EQ(n->arm7Regions[0x08000000 >> 15], 0x100u); // the ARM7 owns the GBA slot
    EXPECT_EQ(n->arm9Regions[0x08000000 >> 14], 0u);
    EXPECT_EQ(n->POSTFLG9, 1);
    EXPECT_EQ(n->POSTFLG7, 1);
    EXPECT_EQ(n->POWCNT1, 0x820F);
    EXPECT_EQ(n->POWCNT2, 1);
    EXPECT_EQ(n->RCNT, 0x8000);
    EXPECT_EQ(n->cartSlot->ReadSpiCnt(0), 0x8000);
    EXPECT_EQ(n->cartSlot->ReadSpiCnt(1), 0x8000);
    EXPECT_EQ(n->cartSlot->ReadRomCnt(0), 0x20000000u);
    EXPECT_EQ(n->WIFIWAITCNT, 0x30);
    // Unpowered wireless keeps one cycle per access.
    const u8* t = n->arm7MemTimings[0x04800000 >> 15];
    EXPECT_EQ(t[0] + t[1] + t[2] + t[3], 4);
    // Code running from RAM sees the ARM7 BIOS as all ones.
    n->arm7.R[15] = 0x02380000;
    EXPECT_EQ(n->ARM7Read8(0x1000), 0xFFu);
}

TEST(DirectBoot, WithoutACartridgeNothingHappens) {
    auto n = MakeConsole();
    n->SetupDirectBoot("FenRecomp");
    EXPECT_EQ(n->WRAMCNT, 0);
    EXPECT_EQ(n->arm7BiosProt, 0);
}

} // namespace
} // namespace direct_boot_test
} // namespace Tessarin
