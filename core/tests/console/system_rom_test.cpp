// The system ROM: IPC between the CPUs under interrupts, timers, DMA and the
// maths units, checked by its own programs, and the timer rates it measured
// against the console's clock.
#include <iterator>

#include "core/tests/console/test_rom.h"

namespace Tessarin::console_test {
namespace system_rom_test {
namespace {

// In the order of the ARM9 program's check numbers.
constexpr const char* kArm9Checks[] = {
    "sync input",
    "sync irq",
    "fifo replies",
    "fifo reply value",
    "fifo empty error",
    "fifo error cleared",
    "fifo full",
    "fifo overflow error",
    "fifo full replies",
    "fifo full order",
    "timer cascade",
    "dma copy",
    "dma irq",
    "dma fill",
    "dma waits for vblank",
    "dma vblank copy",
    "div busy",
    "div quotient low",
    "div quotient high",
    "div remainder low",
    "div remainder high",
    "div by zero flag",
    "sqrt busy",
    "sqrt result",
};
constexpr const char* kArm7Checks[] = {"sync input", "sync irq", "fifo words", "dma copy"};

constexpr u32 AllOf(u32 count) { return count == 32 ? ~0u : (1u << count) - 1; }

constexpr u32 kFrames = 40;
constexpr double kSystemClock = 33513982.0;
constexpr double kFrameCycles = 560190.0;

class SystemRom : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rom_ = new TestRom("system");
        if (rom_->Booted()) rom_->RunFrames(kFrames);
    }
    static void TearDownTestSuite() {
        delete rom_;
        rom_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(rom_->Booted()) << "the system ROM did not build or boot"; }

    static TestRom* rom_;
};
TestRom* SystemRom::rom_ = nullptr;

TEST_F(SystemRom, Arm9ChecksPass) {
    RomResults r = rom_->Results(kArm9Results);
    ExpectAllPassed(r, AllOf(std::size(kArm9Checks)), kArm9Checks, std::size(kArm9Checks), "ARM9");
    EXPECT_EQ(r.values[1], 14u) << "divider cases";
    EXPECT_EQ(r.values[2], 22u) << "square-root cases";
}

TEST_F(SystemRom, Arm7ChecksPass) {
    RomResults r = rom_->Results(kArm7Results);
    ExpectAllPassed(r, AllOf(std::size(kArm7Checks)), kArm7Checks, std::size(kArm7Checks), "ARM7");
}

// Each program counted its timer against the vertical blanks: the counts
// follow from the frame length and the prescalers, not from the timer code.
TEST_F(SystemRom, TimersRunAtTheSystemClockAgainstTheFrame) {
    struct Case {
        const char* what;
        u32 base, value;
        double cyclesPerCount;
        u32 frames;
    } cases[] = {
        {"ARM9 timer 0 overflows (512 x 64 cycles)", kArm9Results, 0, 512.0 * 64.0, 10},
        {"ARM7 timer 0 ticks (1024 cycles)", kArm7Results, 0, 1024.0, 4},
    };
    for (const Case& c : cases) {
        double expected = c.frames * kFrameCycles / c.cyclesPerCount;
        u32 got = rom_->Results(c.base).values[c.value];
        EXPECT_NEAR(double(got), expected, 1.0) << c.what;
    }
    EXPECT_NEAR(kFrameCycles * 59.8261, kSystemClock, 100.0);
}

} // namespace
} // namespace system_rom_test
} // namespace Tessarin::console_test
