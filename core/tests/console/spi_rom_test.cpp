// The SPI ROM: the ARM7 reads and sets the real-time clock over its serial
// port and samples the touch screen over SPI while the host presses it; the
// ARM9 waits for a two-button keypad interrupt while the host holds buttons.
#include <iterator>

#include "core/tests/console/test_rom.h"

namespace Tessarin::console_test {
namespace spi_rom_test {
namespace {

constexpr const char* kArm7Checks[] = {
    "power-on status", "status after read", "start date",           "start time",
    "written date",    "written time",      "date after month end", "time after month end",
};

struct TouchCase {
    const char* what;
    u32 fromFrame; // the host sets the pen before this frame
    bool pressed;
    u16 x, y;
};

// The ROM samples at vertical blanks 10, 30 and 50, well inside each phase.
constexpr TouchCase kTouchCases[] = {
    {"pressed in the middle", 0, true, 100, 150},
    {"pressed at the far corner", 20, true, 255, 191},
    {"released", 40, false, 0, 0},
};
// Key masks are active low: A (bit 0), then A, Start (bit 3) and X (bit 10).
struct KeyPhase {
    u32 fromFrame;
    u32 mask;
};
constexpr KeyPhase kKeyPhases[] = {{0, 0xFFF}, {60, 0xFFE}, {70, 0xBF6}};
constexpr const char* kArm9Checks[] = {"one keypad interrupt", "keys held at the interrupt"};
constexpr u32 kFrames = 200;

class SpiRom : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rom_ = new TestRom("spi");
        if (!rom_->Booted()) return;
        for (u32 f = 0; f < kFrames; f++) {
            for (const TouchCase& c : kTouchCases) {
                if (c.fromFrame != f) continue;
                if (c.pressed)
                    rom_->Console().TouchScreen(c.x, c.y);
                else
                    rom_->Console().ReleaseScreen();
            }
            for (const KeyPhase& k : kKeyPhases)
                if (k.fromFrame == f) rom_->Console().SetKeyMask(k.mask);
            rom_->RunFrames(1);
        }
    }
    static void TearDownTestSuite() { delete rom_; }
    void SetUp() override { ASSERT_TRUE(rom_->Booted()) << "the SPI ROM did not build or boot"; }

    static TestRom* rom_;
};
TestRom* SpiRom::rom_ = nullptr;

TEST_F(SpiRom, RtcChecksPass) {
    ExpectAllPassed(rom_->Results(kArm7Results), 0xFF, kArm7Checks, std::size(kArm7Checks), "ARM7");
}

// The converter works in sixteenths of a pixel; the ROM turns its readings
// back into pixels through the firmware's calibration points.
TEST_F(SpiRom, TouchSamplesFollowThePen) {
    RomResults r = rom_->Results(kArm7Results);
    for (u32 i = 0; i < std::size(kTouchCases); i++) {
        const TouchCase& c = kTouchCases[i];
        const u32* v = &r.values[i * 5];
        if (c.pressed) {
            EXPECT_EQ(v[0], c.x * 16u) << c.what << ": raw X";
            EXPECT_EQ(v[1], c.y * 16u) << c.what << ": raw Y";
            EXPECT_EQ(v[2], c.x) << c.what << ": pixel X";
            EXPECT_EQ(v[3], c.y) << c.what << ": pixel Y";
            EXPECT_EQ(v[4] & 0x40, 0u) << c.what << ": pen-down in KEYXY";
        } else {
            EXPECT_EQ(v[1], 4095u) << c.what << ": raw Y";
            EXPECT_EQ(v[4] & 0x40, 0x40u) << c.what << ": pen-up in KEYXY";
        }
    }
}

// A alone does not fire the AND-mode interrupt; A with Start does, as soon
// as the host sets them, after 70 frames with one vertical blank each.
TEST_F(SpiRom, KeypadInterruptWhenBothButtonsAreHeld) {
    RomResults r = rom_->Results(kArm9Results);
    ExpectAllPassed(r, 0x3, kArm9Checks, std::size(kArm9Checks), "ARM9");
    EXPECT_EQ(r.values[0], 70u) << "vertical blanks before the keypad interrupt";
}

TEST_F(SpiRom, Arm7SeesTheXButton) {
    u32 keyxy = rom_->Results(kArm7Results).values[15];
    EXPECT_EQ(keyxy & 0x3, 0x2u) << "X held (bit 0 low), Y released";
}

} // namespace
} // namespace spi_rom_test
} // namespace Tessarin::console_test
