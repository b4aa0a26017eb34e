#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/io_common.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsi_console_test {
namespace {

using dsi_test::MakeCart;
using dsi_test::MakeDsi;
using dsi_test::MakeDsiArgs;
using dsi_test::MakeRomImage;
using dsi_test::PutWord;

// Stand-in BIOS images for the console's own: a tiny program at each reset
// vector that leaves a marker in main RAM and waits.
//   mov r0, #0x02000000; ldr r1, [pc, #4]; str r1, [r0, #off]; b .; .word marker
std::vector<u8> StandInBios(u32 storeOffset, u32 marker) {
    std::vector<u8> image(kDsiBiosSize, 0);
    const u32 words[] = {0xE3A00402, 0xE59F1004, 0xE5801000 | storeOffset, 0xEAFFFFFE, marker};
    std::memcpy(image.data(), words, sizeof(words));
    // Something in the protected upper half, as a complete image has.
    image[0x8000] = 0xA5;
    return image;
}

constexpr u32 kArm9Marker = 0x39494D42, kArm7Marker = 0x37494D42;

DsiBiosCrcs CrcsOf(const std::vector<u8>& arm9i, const std::vector<u8>& arm7i) {
    return {Crc32(arm9i.data(), 0x8000, 0), Crc32(arm9i.data(), kDsiBiosSize, 0), Crc32(arm7i.data(), 0x8000, 0),
            Crc32(arm7i.data(), kDsiBiosSize, 0), true};
}

TEST(DsiConsole, FullBiosBootDecision) {
    const std::vector<u8> arm9i = StandInBios(0, kArm9Marker), arm7i = StandInBios(4, kArm7Marker);
    std::vector<u8> arm9iDump = arm9i, arm7iDump = arm7i, other = arm9i;
    // Read out without their protected upper halves.
    std::fill(arm9iDump.begin() + 0x8000, arm9iDump.end(), 0);
    std::fill(arm7iDump.begin() + 0x8000, arm7iDump.end(), 0);
    other[0x10] ^= 1;
    struct Case {
        const char* what;
        const std::vector<u8>* arm9;
        const std::vector<u8>* arm7;
        bool known;
        bool full;
    };
    const Case cases[] = {
        {"complete images", &arm9i, &arm7i, true, true},
        {"ARM9i without its upper half", &arm9iDump, &arm7i, true, false},
        {"ARM7i without its upper half", &arm9i, &arm7iDump, true, false},
        {"images matching neither value", &other, &other, true, true},
        {"expected values unknown", &arm9iDump, &arm7iDump, false, true},
    };
    for (const Case& c : cases) {
        DSiArgs args = MakeDsiArgs();
        args.arm9iBios = *c.arm9;
        args.arm7iBios = *c.arm7;
        args.ownBiosCrcs = CrcsOf(arm9i, arm7i);
        args.ownBiosCrcs.known = c.known;
        auto d = MakeDsi(std::move(args));
        EXPECT_EQ(d->FullBiosBoot, c.full) << c.what;
        EXPECT_EQ(d->ScfgRomControl, c.full ? 0 : 0x0101) << c.what;
        EXPECT_EQ(d->arm7BiosProt, c.full ? 0 : 0x20) << c.what;
    }
}

TEST(DsiConsole, FullBiosBootRunsTheBiosImages) {
    DSiArgs args = MakeDsiArgs();
    args.arm9iBios = StandInBios(0, kArm9Marker);
    args.arm7iBios = StandInBios(4, kArm7Marker);
    args.ownBiosCrcs = CrcsOf(args.arm9iBios, args.arm7iBios);
    auto d = MakeDsi(std::move(args));
    ASSERT_TRUE(d->FullBiosBoot);
    EXPECT_EQ(d->arm9.R[15], 0xFFFF0000u + 4);
    d->Start();
    d->RunFrame();
    EXPECT_EQ(d->ARM9Read32(0x02000000), kArm9Marker);
    EXPECT_EQ(d->ARM9Read32(0x02000004), kArm7Marker);
}

TEST(DsiConsole, ShortBiosImagesAreNamedAndZeroFilled) {
    DSiArgs args = MakeDsiArgs();
    args.arm7iBios.assign(100, 0x5A);
    std::unique_ptr<DSi> d;
    std::string log = testing::Logged([&] { d = std::make_unique<DSi>(std::move(args)); });
    EXPECT_NE(log.find("the ARM7i BIOS image holds 100 bytes, not 65536"), std::string::npos) << log;
    EXPECT_EQ(d->Arm7iBios[99], 0x5A);
    EXPECT_EQ(d->Arm7iBios[100], 0);
}

TEST(DsiConsole, ResetState) {
    auto d = MakeDsi();
    EXPECT_EQ(d->consoleType, 1);
    EXPECT_EQ(d->ScfgClock9, 0x0187);
    EXPECT_EQ(d->arm9ClockShift, 2u);
    EXPECT_EQ(d->ScfgExt[0], 0x8307F100u);
    EXPECT_EQ(d->ScfgExt[1], 0x93FFFB06u);
    EXPECT_EQ(d->ScfgCardControl, 0x11) << "no cartridge";
    EXPECT_EQ(d->CardPowerOffDelay, 0xFFFF);
    EXPECT_EQ(d->keyInput & (1u << 22), 0u);
    EXPECT_EQ(d->gpu.DISPSTAT[0] & 0x40, 0x40);
    EXPECT_EQ(d->cartSlot2, &d->SecondCartSlot);
    EXPECT_EQ(d->WRAMCNT, 3);
    EXPECT_EQ(d->spu.applyBias, 0);
    EXPECT_EQ(d->SavestateConfigWord(), 1u);
    d->SetDspHle(true);
    EXPECT_EQ(d->SavestateConfigWord(), 0x10001u);
    EXPECT_TRUE(d->NeedsDirectBoot()) << "no NAND image";
}

TEST(DsiConsole, DsiModeDirectBoot) {
    std::vector<u8> image = MakeRomImage(true);
    image[0x1C] = 1; // DSi binaries present
    PutWord(image, 0x1C0, 0xC000);
    PutWord(image, 0x1C8, 0x02400000);
    PutWord(image, 0x1CC, 16);
    // The ARM7i binary claims more than the image holds.
    PutWord(image, 0x1D0, 0x1FFF8);
    PutWord(image, 0x1D8, 0x02500000);
    PutWord(image, 0x1DC, 0x100);
    for (u32 i = 0; i < 4; i++) PutWord(image, 0xC000 + 4 * i, 0x91000000 + i);
    PutWord(image, 0x1FFF8, 0x71000000);
    PutWord(image, 0x1FFFC, 0x71000001);
    // NWRAM: A bank 0 to the ARM9, its window at 0x03000000; shared WRAM 1.
    PutWord(image, 0x180, 0x00000080);
    PutWord(image, 0x194, 0x00403000);
    PutWord(image, 0x1AC, 0x01000000);

    auto d = MakeDsi();
    d->SetNdsCart(MakeCart(image));
    d->Reset();
    d->I2CBus.Bptwl().Registers[0x70] = 0x12;
    d->spi.firmware.data[0x1FD] = 1;
    std::string log = testing::Logged([&] { d->SetupDirectBoot("dsi.nds"); });
    EXPECT_NE(log.find("ARM7i program (ROM offset 0001FFF8, 256 bytes) lies beyond"), std::string::npos) << log;

    EXPECT_EQ(d->ScfgRomControl, 0x0101);
    EXPECT_EQ(d->ScfgExt[0], 0x8307F100u);
    EXPECT_EQ(d->ScfgExt[1], 0x93FBFB06u);
    EXPECT_EQ(d->mainRamMask, 0xFFFFFFu);
    EXPECT_EQ(d->WRAMCNT, 1);
    EXPECT_EQ(d->NwramMapA[0][0], d->NwramA);
    EXPECT_EQ(d->ARM9Read32(0x02000000), 0xC0DE0000u);
    EXPECT_EQ(d->ARM9Read32(0x02400004), 0x91000001u);
    EXPECT_EQ(d->ARM9Read32(0x02500004), 0x71000001u);
    EXPECT_EQ(d->ARM9Read32(0x02500008), 0u) << "nothing past the image";
    EXPECT_EQ(d->ARM7Read32(0x03800000), 0x7E570000u);
    // Header copies and boot words.
    EXPECT_EQ(d->ARM9Read32(0x02FFFA8C), BusLoad<u32>(image.data() + 0x0C));
    EXPECT_EQ(d->ARM9Read32(0x02FFE1B0), 1u);
    EXPECT_EQ(d->ARM9Read32(0x02FFFC00), d->ndsCartSlot.cart->ChipId());
    EXPECT_EQ(d->ARM9Read8(0x02FFFDFA), 0x92u);
    EXPECT_EQ(d->ARM9Read8(0x020005E0), 1u) << "the firmware's wireless board type";
    EXPECT_EQ(d->ARM9Read16(0x020005E2), 0xB57Eu);
    EXPECT_EQ(d->ARM9Read32(0x020005EC), 0x0002E000u);
    EXPECT_EQ(d->ScfgCardControl, 0x0018);
    EXPECT_EQ(d->I2S.SoundExtControl, 0x8008);
    EXPECT_EQ(d->arm7BiosProt, 0x20);
    EXPECT_EQ(static_cast<DSi_TSC*>(d->spi.GetTSC())->NativeMode, 0) << "header byte 0x1BF bit 0 clear";
    EXPECT_EQ(d->arm9.Cp15Read(0x910), 0x0E00000Au);
}

TEST(DsiConsole, DsModeDirectBootKeepsProtectedBanks) {
    auto d = MakeDsi();
    d->SetNdsCart(MakeCart(MakeRomImage(false)));
    d->Reset();
    d->WriteNwramBankByte(5, 0x81);
    d->WriteNwramProtection(1u << 9);
    std::string log = testing::Logged([&] { d->SetupDirectBoot("ds.nds"); });
    EXPECT_NE(log.find("trying to map NWRAM_B 1 to 00, but it is write-protected"), std::string::npos) << log;
    EXPECT_EQ(d->NwramBankByte(1, 1), 0x81);
    EXPECT_EQ(d->ScfgRomControl, 0x0303);
    EXPECT_EQ(d->ScfgExt[0], 0x02000000u);
    EXPECT_EQ(d->ScfgExt[1], 0x92A00000u);
    EXPECT_EQ(d->ScfgClock9, 0);
    EXPECT_EQ(d->arm9ClockShift, 1u);
    EXPECT_EQ(d->mainRamMask, 0x3FFFFFu);
    EXPECT_EQ(d->ARM9Read32(0x027FFC00), d->ndsCartSlot.cart->ChipId());
    EXPECT_EQ(d->ARM9Read16(0x027FFC10), 0x5835u);
    EXPECT_EQ(d->ARM9Read32(0x02000004), 0xC0DE0001u);
    // The DS BIOS answers at 0xFFFF0000.
    EXPECT_EQ(d->ARM9Read32(0xFFFF0000), BusLoad<u32>(d->arm9Bios));
}

TEST(DsiConsole, SoftResetRepeatsOnlyTheDsiSide) {
    auto d = MakeDsi();
    d->ARM9Write32(0x02000000, 0x600DF00D);
    d->ScfgExt[0] = 0;
    d->CardRegister12 = 0x1234;
    d->Port4C00[0] = 0x42;
    d->I2S.SoundExtControl = 0x8008;
    d->Ndma[0].SourceReg = 0x02000000;
    d->I2CBus.Bptwl().Registers[0x40] = 3;
    d->SoftReset();
    EXPECT_EQ(d->ARM9Read32(0x02000000), 0x600DF00Du);
    EXPECT_EQ(d->ScfgExt[0], 0x8307F100u);
    EXPECT_EQ(d->CardRegister12, 0x1234);
    EXPECT_EQ(d->Port4C00[0], 0x42);
    EXPECT_EQ(d->I2S.SoundExtControl, 0);
    EXPECT_EQ(d->Ndma[0].SourceReg, 0x02000000u);
    EXPECT_EQ(d->I2CBus.Bptwl().Volume(), 3);
    EXPECT_EQ(d->arm7.R[15], 0u + 4);
}

TEST(DsiConsole, SavestateRebuildsNwramAndKeepsTheState) {
    auto d = MakeDsi();
    d->WriteNwramBankByte(4, 0x81);  // B bank 0: the ARM7's slot 0
    d->WriteNwramBankByte(16, 0x84); // C bank 4: the ARM9's slot 1
    d->MapNwramRange(1, 1, 0x01403100);
    d->MapNwramRange(0, 2, 0x02403200);
    d->WriteNwramProtection(0x00010000);
    d->ARM7Write32(0x03100000, 0x0B0B0B0B);
    d->ARM9Write32(0x03208000, 0x0C0C0C0C);
    d->ScfgCardControl = 0x0018;
    d->I2S.WriteMicControl(0x8000, 0xFFFF);
    d->I2S.MicFifo.Push(0x12345678);
    d->Ndma[5].SourceReg = 0x02100000;
    d->I2CBus.Bptwl().SetVolume(7);
    std::vector<u8> state = dsi_test::Save(*d);

    auto other = MakeDsi();
    ASSERT_TRUE(dsi_test::Load(*other, state));
    EXPECT_EQ(other->ARM7Read32(0x03100000), 0x0B0B0B0Bu);
    EXPECT_EQ(other->ARM9Read32(0x03208000), 0x0C0C0C0Cu);
    EXPECT_EQ(other->NwramMapB[1][0], other->NwramB);
    EXPECT_EQ(other->NwramControl[1][6], 0x01403100u);
    EXPECT_EQ(other->NwramControl[0][6], 0u);
    EXPECT_EQ(other->NwramControl[1][8], 0x00010000u);
    EXPECT_EQ(other->NwramControl[1][3], d->NwramControl[0][3]) << "both copies of the bank bytes";
    EXPECT_EQ(other->ScfgCardControl, 0x0018);
    EXPECT_EQ(other->ARM7IORead32(0x04004604), 0x12345678u);
    EXPECT_EQ(other->Ndma[5].SourceReg, 0x02100000u);
    EXPECT_EQ(other->I2CBus.Bptwl().Volume(), 7);
}

TEST(DsiConsole, SavestateOfAnotherClockKeepsItsTimestamps) {
    auto d = MakeDsi();
    d->SetClock9(0);
    d->arm9Timestamp = 0x10000;
    d->arm9Target = 0x10000;
    std::vector<u8> state = dsi_test::Save(*d);
    auto other = MakeDsi();
    ASSERT_EQ(other->arm9ClockShift, 2u);
    ASSERT_TRUE(dsi_test::Load(*other, state));
    EXPECT_EQ(other->arm9ClockShift, 1u);
    EXPECT_EQ(other->arm9Timestamp, 0x10000u);
    EXPECT_EQ(other->ScfgClock9, 0);
}

TEST(DsiConsole, SavestatesOfTheOtherDspModeAreRefused) {
    auto d = MakeDsi();
    std::vector<u8> state = dsi_test::Save(*d);
    auto other = MakeDsi();
    other->SetDspHle(true);
    std::string log = testing::Logged([&] { EXPECT_FALSE(dsi_test::Load(*other, state)); });
    EXPECT_NE(log.find("Expected config word 00010001, got 00000001"), std::string::npos) << log;
}

TEST(DsiConsole, CorruptFifoPositionsInAStateStayInRange) {
    auto d = MakeDsi();
    d->I2S.MicFifo.count = 16;
    std::vector<u8> state = dsi_test::Save(*d);
    // The I2S section: its FIFO count and positions follow eight bytes.
    const u8 tag[4] = {'I', '2', 'S', 'i'};
    auto at = std::search(state.begin(), state.end(), tag, tag + 4);
    ASSERT_NE(at, state.end());
    const size_t fields = size_t(at - state.begin()) + 16 + 8;
    for (size_t i = 0; i < 12; i++) state[fields + i] = 0xFF;
    auto other = MakeDsi();
    ASSERT_TRUE(dsi_test::Load(*other, state));
    EXPECT_EQ(other->I2S.MicFifo.count, 16u);
    EXPECT_LT(other->I2S.MicFifo.readPos, 16u);
    EXPECT_LT(other->I2S.MicFifo.writePos, 16u);
    other->ARM7IORead32(0x04004604);
}

} // namespace
} // namespace dsi_console_test
} // namespace Tessarin
