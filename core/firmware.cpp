// Firmware image record, its checksums and the generated default image.
#include "core/firmware.h"

#include <algorithm>
#include <cstring>

namespace Tessarin {

namespace {

constexpr u32 kMinSize = 0x20000;
constexpr u32 kMaxSize = 0x80000;

// Radio calibration of the default image (bytes 0x40-0x163). It has no
// definition beyond the values a console ships with; the Wi-Fi controller reads
// the chip type (byte 0x40) and the per-channel values from 0x116-0x133.
// clang-format off
constexpr u8 kDefaultRadioBlock[kFirmwareRadioBlockSize] = {
    0x03, 0x94, 0x29, 0x02, 0x02, 0x00, 0x17, 0x00, 0x26, 0x00, 0x18, 0x18, 0x48, 0x00, 0x40, 0x48,
    0x58, 0x00, 0x42, 0x00, 0x46, 0x01, 0x64, 0x80, 0xE6, 0xE6, 0x43, 0x24, 0x0E, 0x00, 0x01, 0x00,
    0x01, 0x00, 0x02, 0x04, 0x03, 0x17, 0x40, 0x00, 0x1B, 0x6C, 0x48, 0x80, 0x38, 0x00, 0x35, 0x07,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC7,
    0xBB, 0x01, 0x24, 0x7F, 0x5A, 0x01, 0x3F, 0x01, 0x3F, 0x36, 0x1D, 0x00, 0x78, 0x35, 0x55, 0x12,
    0x34, 0x1C, 0x00, 0x01, 0x0E, 0x38, 0x03, 0x70, 0xC5, 0x2A, 0x0A, 0x08, 0x04, 0x01, 0x00, 0x00,
    0x00, 0xFF, 0xFF, 0xFE, 0xFE, 0xFE, 0xFE, 0xFC, 0xFC, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xF8, 0xF8,
    0xF6, 0x00, 0x12, 0x14, 0x12, 0x41, 0x23, 0x03, 0x04, 0x70, 0x35, 0x0E, 0x2C, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x12, 0x28, 0x1C, 0x00, 0x31, 0x4C,
    0x4F, 0x21, 0x00, 0x10, 0xB0, 0x08, 0xFA, 0x15, 0x26, 0xE6, 0xC1, 0x01, 0x0E, 0x50, 0x05, 0x00,
    0x6D, 0x12, 0x00, 0x00, 0x01, 0xFF, 0x0E, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06, 0x00,
    0x00, 0x00, 0x18, 0x00, 0x02, 0x00, 0x00, 0x02, 0x1E, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0E,
    0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x16, 0x26, 0x1C, 0x1C, 0x1C, 0x1D, 0x1D, 0x1D, 0x1E, 0x1E,
    0x1E, 0x1E, 0x1F, 0x1E, 0x1F, 0x18, 0x01, 0x4B, 0x4B, 0x4B, 0x4B, 0x4C, 0x4C, 0x4C, 0x4C, 0x4C,
    0x4C, 0x4C, 0x4D, 0x4D, 0x4D, 0x02, 0x6C, 0x71, 0x76, 0x5B, 0x40, 0x45, 0x4A, 0x2F, 0x34, 0x39,
    0x3E, 0x03, 0x08, 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0x00, 0x00,
};
// clang-format on

constexpr u8 kDefaultMac[6] = {0x00, 0x09, 0xBF, 0x11, 0x22, 0x33};
constexpr char kDefaultSsid[] = "TessaAP";
constexpr char16_t kDefaultNickname[] = u"Tessarin";

void put16(u8* p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}

u16 get16(const u8* p) { return u16(p[0] | (p[1] << 8)); }

bool regionFits(const FirmwareImage& image, u32 offset, u32 length) {
    u32 size = u32(image.data.size());
    return offset <= size && length <= size - offset;
}

// A user-settings copy is valid when its checksum matches and, for a DSi
// extension, the extension's checksum matches too.
bool userSettingsValid(const u8* copy) {
    if (FirmwareCrc16(copy, 0x70, 0xFFFF) != get16(copy + kFirmwareUserCrc)) return false;
    if (copy[0x74] == 1 && FirmwareCrc16(copy + 0x74, 0x8A, 0xFFFF) != get16(copy + kFirmwareUserExtCrc))
        return false;
    return true;
}

void setUserChecksums(u8* copy) {
    put16(copy + kFirmwareUserCrc, FirmwareCrc16(copy, 0x70, 0xFFFF));
    if (copy[0x74] == 1) put16(copy + kFirmwareUserExtCrc, FirmwareCrc16(copy + 0x74, 0x8A, 0xFFFF));
}

void setApChecksum(u8* entry) { put16(entry + kFirmwareApCrc, FirmwareCrc16(entry, 0xFE, 0)); }

} // namespace

FirmwareImage::FirmwareImage(FirmwareImage&& other) noexcept
    : data(std::move(other.data)), size(other.size), mask(other.mask) {
    other.data.clear();
    other.size = 0;
    other.mask = 0;
}

FirmwareImage& FirmwareImage::operator=(FirmwareImage&& other) noexcept {
    if (this != &other) {
        data = std::move(other.data);
        size = other.size;
        mask = other.mask;
        other.data.clear();
        other.size = 0;
        other.mask = 0;
    }
    return *this;
}

// A byte at a time: every console reset checks and rewrites the image's
// checksums, and a bit at a time made that a few percent of each short run.
struct Crc16Table {
    u16 entries[256];
};
constexpr Crc16Table kCrc16Table = [] {
    Crc16Table table{};
    for (u32 byte = 0; byte < 256; byte++) {
        u32 crc = byte;
        for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table.entries[byte] = u16(crc);
    }
    return table;
}();

u16 FirmwareCrc16(const u8* data, u32 length, u32 initial) {
    u32 crc = initial & 0xFFFF;
    for (u32 i = 0; i < length; i++) crc = (crc >> 8) ^ kCrc16Table.entries[(crc ^ data[i]) & 0xFF];
    return u16(crc);
}

u32 FirmwareCheckSize(u32 length) {
    if (length == 0x20000 || length == 0x40000 || length == 0x80000) return length;
    u32 size = kMinSize;
    while (size <= length && size < kMaxSize) size <<= 1;
    PlatformLog(LogWarn, "Bad firmware size %d, ", int(length));
    PlatformLog(LogDebug, "assuming %d\n", int(size));
    return size;
}

FirmwareImage FirmwareFromBuffer(const u8* bytes, u32 length) {
    FirmwareImage image;
    image.size = FirmwareCheckSize(length);
    image.mask = image.size - 1;
    if (bytes) {
        image.data.assign(image.size, 0);
        std::memcpy(image.data.data(), bytes, std::min(length, image.size));
    }
    return image;
}

FirmwareImage FirmwareLoadFile(PlatformFile* file) {
    FirmwareImage image;
    if (!file) return image;
    PlatformFileRewind(file);
    u64 length = PlatformFileLength(file);
    if (length == 0) return image;
    u32 size = FirmwareCheckSize(u32(std::min<u64>(length, 0xFFFFFFFF)));
    std::vector<u8> buffer(size, 0);
    u64 count = std::min<u64>(length, size);
    PlatformFileRewind(file);
    bool ok = PlatformFileRead(buffer.data(), count, 1, file) == 1;
    PlatformFileRewind(file);
    if (!ok) return image;
    image.data = std::move(buffer);
    image.size = size;
    image.mask = size - 1;
    return image;
}

void FirmwareFree(FirmwareImage& image) {
    image.data.clear();
    image.data.shrink_to_fit();
    image.size = 0;
    image.mask = 0;
}

bool FirmwareIsBootable(const FirmwareImage& image) {
    if (image.size == 0x20000) return false;
    if (image.data.size() < 0x0C) return false; // nothing to boot
    return std::memcmp(image.data.data() + 0x08, "TESS", 4) != 0;
}

u32 FirmwareUserSettingsOffset(const FirmwareImage& image) {
    if (image.data.size() < kFirmwareHeaderSize) return 0;
    u32 offset = u32(image.Read16(kFirmwareUserSettingsPtr)) * 8;
    return regionFits(image, offset, 2 * kFirmwareUserSize) ? offset : 0;
}

const u8* FirmwareGetUserData(const FirmwareImage& image) {
    u32 offset = FirmwareUserSettingsOffset(image);
    if (offset == 0) return nullptr;
    const u8* first = image.data.data() + offset;
    const u8* second = first + kFirmwareUserSize;
    bool firstValid = userSettingsValid(first);
    bool secondValid = userSettingsValid(second);
    if (firstValid && secondValid)
        return get16(first + kFirmwareUserCounter) < get16(second + kFirmwareUserCounter) ? second : first;
    if (secondValid) return second;
    return first;
}

void FirmwareUpdateChecksums(FirmwareImage& image) {
    if (image.data.size() < kFirmwareHeaderSize) return;
    u8* base = image.data.data();

    // The length field is stored data: keep the covered range inside the header.
    u32 wifiLength = std::min<u32>(image.Read16(kFirmwareWifiLength), kFirmwareHeaderSize - kFirmwareWifiLength);
    image.Write16(kFirmwareWifiCrc, FirmwareCrc16(base + kFirmwareWifiLength, wifiLength, 0));

    u32 user = FirmwareUserSettingsOffset(image);
    if (user == 0) return;
    if (user >= 0x400)
        for (u32 ap = user - 0x400; ap < user - 0x100; ap += kFirmwareApSize) setApChecksum(base + ap);

    if (base[kFirmwareConsoleType] == kFirmwareConsoleTypeDsi && user >= 0xA00) {
        u32 ext = (user - 0xA00) & ~7u;
        for (u32 half = 0; half < 6; half++) setApChecksum(base + ext + half * 0x100);
    }

    setUserChecksums(base + user);
    setUserChecksums(base + user + kFirmwareUserSize);
}

void FirmwareInitEmptyAccessPoint(u8* entry) {
    std::memset(entry, 0, kFirmwareApSize);
    entry[0xE7] = 0xFF; // not configured
    entry[0xEF] = 1;
    setApChecksum(entry);
}

void FirmwareInitDefaultAccessPoint(u8* entry, bool dsi) {
    std::memset(entry, 0, kFirmwareApSize);
    std::memcpy(entry + 0x40, kDefaultSsid, sizeof(kDefaultSsid) - 1);
    entry[0xE7] = 0; // configured
    entry[0xEF] = 1;
    if (dsi) put16(entry + 0xEA, 1400);
    setApChecksum(entry);
}

void FirmwareInitExtendedAccessPoint(u8* entry) {
    FirmwareInitEmptyAccessPoint(entry);
    std::memset(entry + 0x100, 0, 0x100);
    setApChecksum(entry + 0x100);
}

void FirmwareInitHeader(u8* header, bool dsi) {
    std::memset(header, 0, kFirmwareHeaderSize);
    std::memcpy(header + 0x08, "TESS", 4);
    header[kFirmwareConsoleType] = dsi ? kFirmwareConsoleTypeDsi : 0x20;
    put16(header + kFirmwareWifiLength, 0x0138);
    header[0x2E] = 0;
    header[0x2F] = dsi ? 15 : 6;
    std::memset(header + 0x30, 0xFF, 4);
    header[0x34] = 0xFF;
    header[0x35] = 0x00;
    std::memcpy(header + kFirmwareMac, kDefaultMac, sizeof(kDefaultMac));
    put16(header + 0x3C, 0x3FFE); // channels 1-13
    header[0x3E] = 0xFF;
    header[0x3F] = 0xFF;
    std::memcpy(header + kFirmwareRadioBlock, kDefaultRadioBlock, sizeof(kDefaultRadioBlock));
    if (dsi) {
        header[0x1FD] = 0x01;
        header[0x1FE] = 0x20;
    }
    put16(header + kFirmwareWifiCrc, FirmwareCrc16(header + kFirmwareWifiLength, 0x0138, 0));
}

void FirmwareInitUserSettings(u8* settings, bool dsi) {
    std::memset(settings, 0, kFirmwareUserSize);
    put16(settings + 0x00, 5); // version
    settings[0x03] = 1;        // birthday month
    settings[0x04] = 1;        // birthday day
    u32 length = sizeof(kDefaultNickname) / sizeof(char16_t) - 1;
    for (u32 i = 0; i < length; i++) put16(settings + 0x06 + i * 2, u16(kDefaultNickname[i]));
    put16(settings + 0x1A, u16(length));
    put16(settings + 0x64, 0x0031);
    if (dsi) {
        settings[0x74] = 0x01;
        settings[0x75] = 0x01;
        settings[0x76] = 0x7F;
    }
    setUserChecksums(settings);
}

void FirmwareGenerateDefault(FirmwareImage* out, int consoleType) {
    bool dsi = consoleType == 1;
    FirmwareImage image;
    image.size = kMinSize;
    image.mask = kMinSize - 1;
    image.data.assign(kMinSize, 0xFF);
    u8* base = image.data.data();

    FirmwareInitHeader(base, dsi);
    base[0x2FF] = 0x80;

    image.Write16(kFirmwareUserSettingsPtr, u16(((image.size - 1) >> 3) & 0xFFC0));
    u32 user = u32(image.Read16(kFirmwareUserSettingsPtr)) * 8;
    FirmwareInitUserSettings(base + user, dsi);
    FirmwareInitUserSettings(base + user + kFirmwareUserSize, dsi);

    FirmwareInitDefaultAccessPoint(base + user - 0x400, dsi);
    FirmwareInitEmptyAccessPoint(base + user - 0x300);
    FirmwareInitEmptyAccessPoint(base + user - 0x200);

    if (dsi)
        for (u32 i = 0; i < 3; i++) FirmwareInitExtendedAccessPoint(base + user - 0xA00 + i * 0x200);

    *out = std::move(image);
}

} // namespace Tessarin
