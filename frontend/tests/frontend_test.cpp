#include "frontend/frontend.h"

#include <gtest/gtest.h>

namespace frontend_test {
namespace {

TEST(WindowTitle, NamesTheSlotAndTheSaveFile) {
    EXPECT_EQ(WindowTitle(2, false, "/games/Gloamreach_USA_slot2.sav"),
              "Gloamreach - Fen Recomp v0.6.6 - slot 2 - new save: Gloamreach_USA_slot2.sav");
    EXPECT_EQ(WindowTitle(1, true, "C:\\games\\Gloamreach_USA.sav"),
              "Gloamreach - Fen Recomp v0.6.6 - slot 1 - save loaded: Gloamreach_USA.sav");
    EXPECT_EQ(WindowTitle(3, true, "plain.sav"), "Gloamreach - Fen Recomp v0.6.6 - slot 3 - save loaded: plain.sav");
}

TEST(EmulatorArgs, BuiltInBiosGeneratedFirmwareAndNoRenderer) {
    Tessarin::NdsArgs args;
    MakeEmulatorArgs(args);
    ASSERT_EQ(args.arm9Bios.size(), Tessarin::kArm9BiosSize);
    ASSERT_EQ(args.arm7Bios.size(), Tessarin::kArm7BiosSize);
    std::vector<Tessarin::u8> arm9(Tessarin::kArm9BiosSize), arm7(Tessarin::kArm7BiosSize);
    Tessarin::BuiltinArm9Bios(arm9.data());
    Tessarin::BuiltinArm7Bios(arm7.data());
    EXPECT_EQ(args.arm9Bios, arm9);
    EXPECT_EQ(args.arm7Bios, arm7);
    Tessarin::FirmwareImage firmware;
    Tessarin::FirmwareGenerateDefault(&firmware, 0);
    EXPECT_EQ(args.firmware.data, firmware.data);
    EXPECT_EQ(args.cpuOptions.value, 32u);
    EXPECT_TRUE(args.cpuOptions.a && args.cpuOptions.b && args.cpuOptions.c && args.cpuOptions.present);
    EXPECT_EQ(args.soundOptionA, 0);
    EXPECT_EQ(args.soundOptionB, 0);
    EXPECT_EQ(args.outputSampleRate, 48000.0);
    EXPECT_FALSE(args.secondCpuOptions.present);
    EXPECT_EQ(args.renderer, nullptr);
}

} // namespace
} // namespace frontend_test
