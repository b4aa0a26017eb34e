// A cartridge image, optionally with a save image and an SD card, parsed,
// inserted, direct-booted and run for two frames.
//
// Input: one flag byte (bit 0: a save image follows, bit 1: an SD card is
// attached); with bit 0, a 16-bit length and that many save bytes; then the
// ROM, zero-padded to the parser's smallest size.
#include <filesystem>

#include "core/fuzz/fuzz_common.h"
#include "core/nds.h"

using namespace fenfuzz;

namespace {

constexpr u8 kWithSave = 1;
constexpr u8 kWithSdCard = 2;

Bytes Input(u8 flags, const Bytes& save, const Bytes& rom) {
    Bytes in{flags};
    if (flags & kWithSave) {
        in.push_back(u8(save.size()));
        in.push_back(u8(save.size() >> 8));
        in.insert(in.end(), save.begin(), save.end());
    }
    // Trailing zeros are the target's own padding.
    Bytes trimmed = rom;
    while (!trimmed.empty() && trimmed.back() == 0) trimmed.pop_back();
    in.insert(in.end(), trimmed.begin(), trimmed.end());
    return in;
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    Bytes save(512);
    for (size_t i = 0; i < save.size(); i++) save[i] = u8(i);
    WriteSeed(dir, "plain", Input(0, {}, SmallRom()));
    WriteSeed(dir, "save", Input(kWithSave, save, SmallRom()));
    WriteSeed(dir, "sd_dldi", Input(kWithSdCard, {}, SmallRom(true)));
    WriteSeed(dir, "save_sd", Input(kWithSave | kWithSdCard, save, SmallRom(true)));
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
    if (rom.size() < 0x1000) rom.resize(0x1000);

    std::string sd = scratch + "/sd.img";
    std::error_code ec;
    std::filesystem::remove(sd, ec);
    std::filesystem::remove(sd + ".idx", ec);
    auto nds = BootRom(rom, &save, (flags & kWithSdCard) ? &sd : nullptr);
    if (!nds) return 0;
    nds->RunFrame();
    nds->RunFrame();
    return 0;
}
