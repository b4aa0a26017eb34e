// The DSi-mode ROM, direct-booted on a DSi console: its programs check the
// SCFG state, main RAM, NWRAM, the I2C bus and the new DMA from inside.
#include <iterator>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/console/test_rom.h"

namespace Tessarin::console_test {
namespace dsi_rom_test {
namespace {

// In the order of each program's check numbers.
constexpr const char* kArm9Checks[] = {
    "SCFG_EXT",       "ROM control",   "CLOCK9",           "16 MiB without mirror", "hidden main RAM word",
    "header copy",    "NWRAM-A bytes", "NWRAM-A",          "NWRAM-A empty slot",    "NWRAM-B shared slot",
    "protected bank", "new DMA fill",  "new DMA to NWRAM", "new DMA done",
};
constexpr const char* kArm7Checks[] = {
    "SCFG_EXT", "ROM control", "ROM control sticky", "sound extension", "I2C acknowledge", "power controller id",
    "NWRAM-A",  "NWRAM-B",     "IE2 mask",           "new DMA copy",    "console id",      "BIOS hidden",
};

constexpr u32 AllOf(u32 count) { return (1u << count) - 1; }

TEST(DsiRom, DirectBootedProgramsPassTheirChecks) {
    TestRom rom("dsi", std::make_unique<DSi>(dsi_test::MakeDsiArgs()));
    ASSERT_TRUE(rom.Booted()) << "the DSi ROM did not build or boot";
    auto& dsi = static_cast<DSi&>(rom.Console());
    EXPECT_EQ(dsi.ScfgRomControl, 0x0101);
    rom.RunFrames(10);
    ExpectAllPassed(rom.Results(kArm9Results), AllOf(std::size(kArm9Checks)), kArm9Checks, std::size(kArm9Checks),
                    "ARM9");
    ExpectAllPassed(rom.Results(kArm7Results), AllOf(std::size(kArm7Checks)), kArm7Checks, std::size(kArm7Checks),
                    "ARM7");
}

} // namespace
} // namespace dsi_rom_test
} // namespace Tessarin::console_test
