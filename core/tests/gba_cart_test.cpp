#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cart/gba_cart.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace gba_cart_test {
namespace {

using namespace GBACart;

std::vector<u8> MakeGbaRom(const char* code, u32 length = 0x1000) {
    std::vector<u8> rom(length);
    for (u32 i = 0; i < length; i++) rom[i] = static_cast<u8>(i);
    std::memcpy(&rom[0xAC], code, 4);
    return rom;
}

TEST(GbaSlot, EmptySlotAnswersOpenBus) {
    auto nds = testing::MakeConsole();
    // The address bus ORed with the open-bus value of ROM wait setting 0 (0xFE08).
    EXPECT_EQ(nds->gbaCartSlot.RomRead(0x08000002) & 0xFFFF, 0xFE09u);
    EXPECT_EQ(nds->gbaCartSlot.SramRead(0x0A000000), 0xFF);
    EXPECT_EQ(nds->gbaCartSlot.SetInput(0, true), -1);
}

TEST(GbaGame, GpioReadsAsRomUntilEnabled) {
    auto rom = MakeGbaRom("AGBE");
    auto cart = LoadRomCopy(rom.data(), rom.size());
    ASSERT_EQ(cart->TypeCode(), u32(GbaCart_Game));
    EXPECT_EQ(cart->RomRead(0x080000C4), u16(0xC4 | 0xC5 << 8));
    cart->RomWrite(0x080000C8, 1);
    cart->RomWrite(0x080000C6, 0x5);
    cart->RomWrite(0x080000C4, 0xF);
    EXPECT_EQ(cart->RomRead(0x080000C4), 0x5) << "only output pins take the write";
    EXPECT_EQ(cart->RomRead(0x080000C6), 0x5);
    EXPECT_EQ(cart->RomRead(0x08001000), 0) << "past the ROM";
}

TEST(GbaGame, FlashIdProgramAndErase) {
    auto rom = MakeGbaRom("AGBE");
    std::vector<u8> save(0x10000, 0x77);
    auto cart = LoadRomCopy(rom.data(), rom.size(), save.data(), save.size());
    auto cmd = [&](u8 c) {
        cart->SramWrite(0x5555, 0xAA);
        cart->SramWrite(0x2AAA, 0x55);
        cart->SramWrite(0x5555, c);
    };
    cmd(0x90);
    EXPECT_EQ(cart->SramRead(0), 0x32);
    EXPECT_EQ(cart->SramRead(1), 0x1B);
    cmd(0xF0);
    cart->SramRead(0); // leaves ID mode
    EXPECT_EQ(cart->SramRead(0x123), 0x77);

    cmd(0xA0);
    cart->SramWrite(0x123, 0x42);
    EXPECT_EQ(cart->SramRead(0x123), 0x42);
    cart->SramWrite(0x124, 0x43);
    EXPECT_EQ(cart->SramRead(0x124), 0x77) << "each program needs the sequence again";

    cmd(0x80);
    cart->SramWrite(0x5555, 0xAA);
    cart->SramWrite(0x2AAA, 0x55);
    cart->SramWrite(0x1001, 0x30); // erase from an unaligned address
    EXPECT_EQ(cart->SramRead(0x1000), 0x77);
    EXPECT_EQ(cart->SramRead(0x1001), 0xFF);
    EXPECT_EQ(cart->SramRead(0x2000), 0xFF);
    EXPECT_EQ(cart->SramRead(0x2001), 0x77);
}

TEST(GbaGame, SramSaveAndBadLengths) {
    auto rom = MakeGbaRom("AGBE");
    std::vector<u8> save(0x8000, 0);
    auto cart = LoadRomCopy(rom.data(), rom.size(), save.data(), save.size());
    cart->SramWrite(0x0A000010, 9);
    EXPECT_EQ(cart->SramRead(0x0A000010), 9);

    testing::StderrCapture capture;
    std::vector<u8> odd(0x1234, 0);
    auto other = LoadRomCopy(rom.data(), rom.size(), odd.data(), odd.size());
    EXPECT_NE(capture.Text().find("!! BAD GBA SAVE LENGTH 4660"), std::string::npos);
    EXPECT_EQ(static_cast<CartGame*>(other.get())->SaveType(), u32(GbaSave_None));
}

TEST(GbaSolarSensor, ChosenByCodeAndThresholdFollowsLight) {
    std::vector<u8> rom = MakeGbaRom("\0\0\0\0");
    auto cart = LoadRomCopy(rom.data(), rom.size());
    ASSERT_EQ(cart->TypeCode(), u32(GbaCart_GameSolarSensor));
    auto* sensor = static_cast<CartGameSolarSensor*>(cart.get());
    for (int i = 0; i < 12; i++) sensor->SetInput(1, true);
    cart->RomWrite(0xC8, 1);
    cart->RomWrite(0xC6, 0x7);
    cart->RomWrite(0xC4, 0x2);
    EXPECT_EQ(sensor->Threshold(), 50) << "level 10";
    sensor->SetLightLevel(0);
    cart->RomWrite(0xC4, 0x2);
    EXPECT_EQ(sensor->Threshold(), 233);
    EXPECT_EQ(CreateSolarSensorStub("ZZZZ", nullptr), nullptr);
    EXPECT_NE(CreateSolarSensorStub("U3IE", nullptr), nullptr);
}

TEST(GbaAddons, RamExpansionEnableAndMotionPaks) {
    auto ram = CreateAddon(1);
    EXPECT_EQ(ram->RomRead(0x09000000), 0xFFFF);
    ram->RomWrite(0x09000000, 0x1234);
    EXPECT_EQ(ram->RomRead(0x09000000), 0x1234);
    EXPECT_EQ(ram->RomRead(0x080000B4), 0x2400);
    ram->RomWrite(0x08240000, 0);
    EXPECT_EQ(ram->RomRead(0x09000000), 0xFFFF);
    ram->RomWrite(0x09000000, 0);
    ram->RomWrite(0x08240000, 1);
    EXPECT_EQ(ram->RomRead(0x09000000), 0x1234) << "writes while disabled are dropped";

    auto retail = CreateAddon(7);
    std::vector<u8> stream;
    for (int i = 0; i < 5; i++) stream.push_back(retail->SramRead(0));
    EXPECT_EQ(stream, (std::vector<u8>{0, 3, 3, 3, 3}));
    // The platform reports no motion: each axis reads (0 / g + 0.5) x 256 = 128.
    std::vector<u8> axis;
    for (int i = 0; i < 4; i++) axis.push_back(retail->SramRead(0));
    EXPECT_EQ(axis, (std::vector<u8>{2, 0, 0, 0}));

    auto homebrew = CreateAddon(6);
    EXPECT_EQ(homebrew->SramRead(2), 0);
    EXPECT_EQ(homebrew->SramRead(0x20), 0x80);
    EXPECT_EQ(homebrew->SramRead(0x20), 0x00);

    testing::StderrCapture capture;
    EXPECT_EQ(CreateAddon(99), nullptr);
    EXPECT_NE(capture.Text().find("GBACart: !! invalid addon type 99"), std::string::npos);
}

} // namespace
} // namespace gba_cart_test
} // namespace Tessarin
