// The cartridge ROM: the game reads its data through the card registers, so
// a ROM reads its own header and program back through them and compares them
// with what direct boot placed in main RAM.
#include <iterator>

#include "core/cart/nds_cart.h"
#include "core/tests/console/test_rom.h"

namespace Tessarin::console_test {
namespace cart_rom_test {
namespace {

constexpr const char* kArm9Checks[] = {"header read back", "program read back", "transfer interrupts",
                                       "transfer ends"};

TEST(CartRom, ReadsItsOwnRomThroughTheCardRegisters) {
    TestRom rom("cart");
    ASSERT_TRUE(rom.Booted()) << "the cartridge ROM did not build or boot";
    rom.RunFrames(10);
    RomResults r = rom.Results(kArm9Results);
    ExpectAllPassed(r, 0xF, kArm9Checks, std::size(kArm9Checks), "ARM9");
    EXPECT_EQ(r.values[0], rom.Console().ndsCartSlot.cart->ChipId()) << "chip ID read with 0xB8";
}

} // namespace
} // namespace cart_rom_test
} // namespace Tessarin::console_test
