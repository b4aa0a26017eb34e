// A cartridge image, optionally with a save image and an SD card, parsed,
// inserted into one console kept for the whole run, reset, direct-booted and
// run for a few scanlines' worth of cycles.
//
// Input: one flag byte (bit 0: a save image follows, bit 1: an SD card is
// attached, bit 2: the ROM's bytes past its 0x200-byte header lie from 0x4000
// on, where a retail game's ARM9 program starts, so that small inputs make
// retail cartridges with their save chips too); with bit 0, a 16-bit length
// and that many save bytes; then the ROM, zero-padded to the parser's
// smallest size.
#include <cstring>
#include <filesystem>

#include "core/fuzz/fuzz_common.h"
#include "core/nds.h"

using namespace fenfuzz;

namespace {

constexpr u8 kWithSave = 1;
constexpr u8 kWithSdCard = 2;
constexpr u8 kRetailLayout = 4;
constexpr size_t kHeaderSize = 0x200;
constexpr size_t kRetailArm9 = 0x4000;
// Enough for the boot code and some of the program; a whole frame would cost
// the run most of its inputs.
constexpr u32 kCyclesPerInput = 40000;

Bytes Input(u8 flags, const Bytes& save, const Bytes& rom) {
    Bytes in{flags};
    if (flags & kWithSave) {
        in.push_back(u8(save.size()));
        in.push_back(u8(save.size() >> 8));
        in.insert(in.end(), save.begin(), save.end());
    }
    // Trailing zeros are the target's own padding, and so is the gap before
    // 0x4000 in the retail layout.
    Bytes trimmed = rom;
    if ((flags & kRetailLayout) && trimmed.size() > kRetailArm9)
        trimmed.erase(trimmed.begin() + kHeaderSize, trimmed.begin() + kRetailArm9);
    while (!trimmed.empty() && trimmed.back() == 0) trimmed.pop_back();
    in.insert(in.end(), trimmed.begin(), trimmed.end());
    return in;
}

// The small image moved to the retail layout under the game's code: a
// retail cartridge with the game's 128 KiB EEPROM.
Bytes RetailRom() {
    Bytes rom = SmallRom();
    std::memcpy(&rom[0x0C], "QF7E", 4);
    Bytes retail(rom.begin(), rom.begin() + kHeaderSize);
    retail.resize(kRetailArm9);
    retail.insert(retail.end(), rom.begin() + kHeaderSize, rom.end());
    // The programs keep their places relative to each other.
    Put32(retail, 0x20, 0x200 - kHeaderSize + kRetailArm9);
    Put32(retail, 0x30, 0x600 - kHeaderSize + kRetailArm9);
    return retail;
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    Bytes save(512);
    for (size_t i = 0; i < save.size(); i++) save[i] = u8(i);
    WriteSeed(dir, "plain", Input(0, {}, SmallRom()));
    WriteSeed(dir, "save", Input(kWithSave, save, SmallRom()));
    WriteSeed(dir, "sd_dldi", Input(kWithSdCard, {}, SmallRom(true)));
    WriteSeed(dir, "save_sd", Input(kWithSave | kWithSdCard, save, SmallRom(true)));
    WriteSeed(dir, "retail_save", Input(kRetailLayout | kWithSave, save, RetailRom()));
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static const std::string scratch = FreshScratch("rom");
    if (size < 1) return 0;
    const u8 flags = data[0];
    size_t at = 1;
    Bytes save;
    if (flags & kWithSave) {
        if (size < at + 2) return 0;
        size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        save.assign(data + at + 2, data + at + 2 + length);
        at += 2 + length;
    }
    Bytes rom(data + at, data + size);
    if ((flags & kRetailLayout) && rom.size() > kHeaderSize)
        rom.insert(rom.begin() + kHeaderSize, kRetailArm9 - kHeaderSize, 0);
    if (rom.size() < 0x1000) rom.resize(0x1000);

    std::string sd = scratch + "/sd.img";
    std::error_code ec;
    std::filesystem::remove(sd, ec);
    std::filesystem::remove(sd + ".idx", ec);
    auto cart = ParseCart(rom, &save, (flags & kWithSdCard) ? &sd : nullptr);
    if (!cart) return 0;
    BootShared(std::move(cart));
    RunCycles(SharedConsole(), kCyclesPerInput);
    // Freed within the input, as it was made: libFuzzer runs an input that
    // allocates more than it frees once more and then under the leak checker.
    // The SD card writes its image back as the cartridge goes.
    SharedConsole().EjectNdsCart();
    return 0;
}
