// The firmware image: the contents of the console's serial flash (header with
// radio calibration, three access-point entries, two user-settings copies),
// the CRC-16 that guards each region, and the generated default image the
// console boots with when no firmware file is supplied.
#pragma once

#include <vector>

#include "core/platform.h"
#include "core/types.h"

namespace Tessarin {

struct FirmwareImage {
    std::vector<u8> data;
    u32 size = 0; // 0x20000, 0x40000 or 0x80000; 0 for an empty image
    u32 mask = 0; // size - 1

    FirmwareImage() = default;
    FirmwareImage(const FirmwareImage&) = default;
    FirmwareImage& operator=(const FirmwareImage&) = default;
    FirmwareImage(FirmwareImage&& other) noexcept;
    FirmwareImage& operator=(FirmwareImage&& other) noexcept;

    // The buffer is present and of the stated size (a size-only image has none).
    bool HasData() const { return size != 0 && data.size() == size; }
    u16 Read16(u32 offset) const { return u16(data[offset] | (data[offset + 1] << 8)); }
    void Write16(u32 offset, u16 value) {
        data[offset] = u8(value);
        data[offset + 1] = u8(value >> 8);
    }
};

// Image layout facts.
constexpr u32 kFirmwareUserSettingsPtr = 0x20; // u16: user-settings offset / 8
constexpr u32 kFirmwareWifiCrc = 0x2A;
constexpr u32 kFirmwareWifiLength = 0x2C;
constexpr u32 kFirmwareConsoleType = 0x1D;
constexpr u32 kFirmwareMac = 0x36;
constexpr u32 kFirmwareRadioBlock = 0x40;
constexpr u32 kFirmwareRadioBlockSize = 0x124;
constexpr u32 kFirmwareHeaderSize = 0x200;
constexpr u32 kFirmwareApSize = 0x100;
constexpr u32 kFirmwareUserSize = 0x100;
constexpr u32 kFirmwareUserCrc = 0x72;
constexpr u32 kFirmwareUserCounter = 0x70;
constexpr u32 kFirmwareUserExtCrc = 0xFE;
constexpr u32 kFirmwareApCrc = 0xFE;
constexpr u8 kFirmwareConsoleTypeDsi = 0x57;

// CRC-16 with the reflected polynomial 0xA001, no final XOR: CRC-16/ARC from
// initial 0, CRC-16/MODBUS from 0xFFFF.
u16 FirmwareCrc16(const u8* data, u32 length, u32 initial);

// A valid flash size for a file or buffer of `length` bytes.
u32 FirmwareCheckSize(u32 length);
// Image read from an open file (empty for a null or empty file).
FirmwareImage FirmwareLoadFile(PlatformFile* file);
// Image copied from memory; a null `bytes` only sets the size.
FirmwareImage FirmwareFromBuffer(const u8* bytes, u32 length);
void FirmwareFree(FirmwareImage& image);

bool FirmwareIsBootable(const FirmwareImage& image);
// The user-settings copy the console uses, or nullptr when the image cannot
// hold one.
const u8* FirmwareGetUserData(const FirmwareImage& image);
// Image offset of the user settings (both copies must fit), or 0 when the
// pointer at 0x20 leads outside the image.
u32 FirmwareUserSettingsOffset(const FirmwareImage& image);
void FirmwareUpdateChecksums(FirmwareImage& image);

// Record initialisers used by the generator; each ends with its own checksum.
void FirmwareInitEmptyAccessPoint(u8* entry);
void FirmwareInitDefaultAccessPoint(u8* entry, bool dsi);
void FirmwareInitExtendedAccessPoint(u8* entry);
void FirmwareInitHeader(u8* header, bool dsi);
void FirmwareInitUserSettings(u8* settings, bool dsi);

// The default image; console type 1 gives the DSi variant.
void FirmwareGenerateDefault(FirmwareImage* out, int consoleType);

} // namespace Tessarin
