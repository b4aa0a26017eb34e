// The DSi's internal NAND as an image file, and file-level access to its main
// FAT partition. The image is stored as the console stores it: every byte
// enciphered with AES-CTR under the console's NAND key, the counter of a
// 16-byte block being the first 16 bytes of the SHA-1 of the eMMC CID
// (little-endian) plus the block's index. The eMMC device moves blocks as
// stored; the file access here deciphers and enciphers on the way.
//
// The image file ends in a 64-byte footer that names the console: the text
// "DSi eMMC CID/CPU", the 16-byte CID and the 64-bit console ID
// (little-endian), then zeros. Nothing ever writes past the image proper.
#pragma once

#include <memory>
#include <string>

#include "core/fat/fat_vol.h"
#include "core/platform.h"
#include "core/types.h"

namespace Tessarin::DSi_NAND {

constexpr u64 kFatPartitionOffset = 0x10EE00;
constexpr u64 kFooterSize = 0x40;
constexpr char kFooterMagic[17] = "DSi eMMC CID/CPU";
constexpr u32 kHwInfoSLength = 0xA4;
constexpr u32 kHwInfoNLength = 0x9C;
constexpr u32 kUserSettingsLength = 0x1B0;

class NANDImage {
public:
    NANDImage() = default;
    // Takes the open file over; `key` is the NAND's AES key in register byte
    // order (as the console's AES unit holds it). Without a valid footer the
    // image logs why and holds no file.
    NANDImage(PlatformFile* file, const u8* key);
    NANDImage(NANDImage&& other) noexcept;
    NANDImage& operator=(NANDImage&& other) noexcept;
    NANDImage(const NANDImage&) = delete;
    NANDImage& operator=(const NANDImage&) = delete;
    ~NANDImage();

    PlatformFile* File() const { return file; }
    bool IsOpen() const { return file != nullptr; }
    const u8* Cid() const { return cid; }
    u64 ConsoleId() const { return consoleId; }
    // Bytes of the image proper (the footer excluded).
    u64 Length() const { return length; }

    // Image bytes as stored, at a byte offset; clipped at the image's end.
    // Both return the number of bytes moved.
    u64 ReadRaw(u64 offset, u64 count, u8* out);
    u64 WriteRaw(u64 offset, u64 count, const u8* data);
    bool Flush();
    // The same, deciphered on reading and enciphered on writing.
    u64 ReadBlock(u64 offset, u64 count, u8* out);
    u64 WriteBlock(u64 offset, u64 count, const u8* data);
    // XORs the keystream of the image bytes at `offset` into `data`.
    void ApplyKeystream(u64 offset, u8* data, u64 count) const;

    // Puts the footer on an image file (used when building images).
    static bool WriteFooter(PlatformFile* file, u64 imageLength, const u8* cid, u64 consoleId);

    PlatformFile* file = nullptr;
    u8 cid[16] = {};
    u64 consoleId = 0;
    u64 length = 0;

private:
    void Close();

    u8 roundKeys[176] = {};
    u8 counterBase[16] = {}; // little-endian 128-bit number
};

// Drive "0:" of the FAT library over the image's main partition, for as long
// as the object lives. Only one mount may exist at a time.
class NANDMount {
public:
    explicit NANDMount(NANDImage& image);
    ~NANDMount();
    NANDMount(const NANDMount&) = delete;
    NANDMount& operator=(const NANDMount&) = delete;

    // The console reads system files only from a usable mount.
    bool IsUsable() const { return Image.IsOpen() && Volume != nullptr; }

    bool ReadHardwareInfoS(u8* out);
    bool ReadHardwareInfoN(u8* out);
    void ReadHardwareInfo(u8* outS, u8* outN);
    bool ReadUserSettings(u8* out);
    bool WriteUserSettings(const u8* settings);

    u32 ListDirectory(const std::string& path);
    bool ImportFileFromMemory(const char* path, const u8* data, u32 length);
    bool ImportFile(const char* path, const std::string& hostPath);
    bool ExportFile(const char* path, const std::string& hostPath);
    u32 RemoveFile(const char* path);
    void RemoveDirectory(const std::string& path);

    NANDImage& Image;
    std::unique_ptr<FatVolVolume> Volume;

private:
    u32 ListDirectoryAt(const std::string& path, u32 depth);
    void RemoveDirectoryAt(const std::string& path, u32 depth);
};

// The system-file reads under the names the console's boot code uses.
inline bool NandReadHwInfoS(NANDMount& mount, u8* out) { return mount.ReadHardwareInfoS(out); }
inline bool NandReadHwInfoN(NANDMount& mount, u8* out) { return mount.ReadHardwareInfoN(out); }
inline bool NandReadSettings(NANDMount& mount, u8* out) { return mount.ReadUserSettings(out); }

// Creates (or truncates) a NAND file holding `length` bytes; the FAT
// library's result, FatDenied when the volume took fewer bytes. `opened`
// tells an open failure from a failed write.
u32 WriteNandFile(const char* path, const u8* data, u32 length, bool* opened = nullptr);

// SHA-1 of the settings (bytes 0x88-0x1AF) into the digest at offset 0.
void UpdateUserSettingsDigest(u8* record);

} // namespace Tessarin::DSi_NAND
