// A DSi console for tests. Its ARM9i and ARM7i BIOS images are stand-ins:
// the built-in DS BIOS images at the start of each 64 KiB, so that the
// BIOS's interrupt and call vectors work where a DSi program expects them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/cart/nds_cart.h"
#include "core/dsi/dsi.h"

namespace Tessarin::dsi_test {

inline DSiArgs MakeDsiArgs() {
    DSiArgs args;
    args.arm9Bios.assign(kArm9BiosSize, 0);
    args.arm7Bios.assign(kArm7BiosSize, 0);
    BuiltinArm9Bios(args.arm9Bios.data());
    BuiltinArm7Bios(args.arm7Bios.data());
    FirmwareGenerateDefault(&args.firmware, 1);
    args.arm9iBios = args.arm9Bios;
    args.arm9iBios.resize(kDsiBiosSize, 0);
    args.arm7iBios = args.arm7Bios;
    args.arm7iBios.resize(kDsiBiosSize, 0);
    return args;
}

inline std::unique_ptr<DSi> MakeDsi(DSiArgs args = MakeDsiArgs()) {
    auto dsi = std::make_unique<DSi>(std::move(args));
    dsi->Reset();
    return dsi;
}

inline std::vector<u8> Save(DSi& d) {
    Savestate s;
    EXPECT_TRUE(SavestateCreate(&s, 64 << 20));
    EXPECT_TRUE(d.DoSavestate(&s));
    std::vector<u8> bytes(s.buffer, s.buffer + s.position);
    SavestateDestroy(&s);
    return bytes;
}

inline bool Load(DSi& d, std::vector<u8>& bytes) {
    Savestate s;
    if (!SavestateOpen(&s, bytes.data(), u32(bytes.size()), false)) return false;
    const bool ok = d.DoSavestate(&s) && !s.error;
    SavestateDestroy(&s);
    return ok;
}

inline void PutWord(std::vector<u8>& image, u32 offset, u32 value) { std::memcpy(&image[offset], &value, 4); }

// A 128 KiB cartridge image: an ARM9 program of `arm9Words` at ROM 0x4000
// for 0x02000000, an ARM7 one at 0x8000 for 0x03800000, and program words
// that count up from 0xC0DE0000 (ARM9) and 0x7E570000 (ARM7).
inline std::vector<u8> MakeRomImage(bool dsiMode, u32 arm9Words = 16, u32 arm7Words = 16) {
    std::vector<u8> image(0x20000, 0);
    std::memcpy(&image[0x0C], "FDSI", 4);
    PutWord(image, 0x20, 0x4000);
    PutWord(image, 0x24, 0x02000000);
    PutWord(image, 0x28, 0x02000000);
    PutWord(image, 0x2C, arm9Words * 4);
    PutWord(image, 0x30, 0x8000);
    PutWord(image, 0x34, 0x03800000);
    PutWord(image, 0x38, 0x03800000);
    PutWord(image, 0x3C, arm7Words * 4);
    for (u32 i = 0; i < arm9Words; i++) PutWord(image, 0x4000 + 4 * i, 0xC0DE0000 + i);
    for (u32 i = 0; i < arm7Words; i++) PutWord(image, 0x8000 + 4 * i, 0x7E570000 + i);
    if (dsiMode) {
        image[0x12] = 0x02;
        PutWord(image, 0x1B0, 1);
    }
    return image;
}

inline std::unique_ptr<NDSCart::CartCommon> MakeCart(const std::vector<u8>& image) {
    return NDSCart::ParseRomCopy(image.data(), u32(image.size()));
}

} // namespace Tessarin::dsi_test
